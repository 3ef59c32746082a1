#include "OstrelUtil/PointCloudDataset.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>

namespace Ostrel::PointCloud {

namespace {

/// For example "x:f8 y:f8".
std::string layout_text(const Dataset& dataset)
{
    std::string text;
    for (const auto& [name, array] : dataset.store()) {
        text += (text.empty() ? "" : " ") + name + ":" + array->dtype();
        for (const size_t extent : array->row_shape()) {
            text += String::format("[%d]", extent);
        }
    }
    return text;
}

/// The array for writing, copied first if anyone else holds it.
Array& unshared(Dataset::array_ptr& array)
{
    if (array.use_count() > 1) {
        array = std::make_shared<Array>(*array);
    }
    // Every stored array was made non-const.
    return const_cast<Array&>(*array);
}

} // namespace

Dataset::Dataset(const std::map<std::string, Array>& arrays)
{
    m_store.reserve(arrays.size());
    for (const auto& [name, array] : arrays) {
        add(name, array);
    }
}

void Dataset::add(std::string name, Array array)
{
    if (!empty() && array.size_major() != size_major()) {
        raise<ValueError>("array \"%s\" has %d rows, but its point cloud has %d", name, array.size_major(),
                          size_major());
    }
    const auto place = lower_bound(name);
    if (place != m_store.end() && place->first == name) {
        raise<ValueError>("the point cloud already has an array \"%s\"", name);
    }
    m_store.emplace(place, std::move(name), std::make_shared<Array>(std::move(array)));
}

void Dataset::append(const Dataset& other)
{
    if (other.empty()) {
        return;
    }
    if (empty()) {
        m_store = other.m_store;
        return;
    }
    if (!same_layout(other)) {
        raise<ValueError>("can't append a point cloud of (%s) to one of (%s)", layout_text(other),
                          layout_text(*this));
    }
    for (size_t index = 0; index < m_store.size(); ++index) {
        unshared(m_store[index].second).append(*other.m_store[index].second);
    }
}

Dataset::store_t::const_iterator Dataset::lower_bound(std::string_view name) const
{
    return std::ranges::lower_bound(m_store, name, {}, &store_t::value_type::first);
}

Dataset::array_ptr Dataset::get(std::string_view name) const
{
    const auto place = lower_bound(name);
    return place != m_store.end() && place->first == name ? place->second : nullptr;
}

const Dataset::array_ptr& Dataset::required(std::string_view name) const
{
    const auto place = lower_bound(name);
    if (place == m_store.end() || place->first != name) {
        raise<ValueError>("the point cloud has no array \"%s\", only (%s)", name, layout_text(*this));
    }
    return place->second;
}

const Array& Dataset::at(std::string_view name) const
{
    return *required(name);
}

Dataset::selection_t Dataset::selection(const std::vector<std::string>& names) const
{
    selection_t arrays;
    arrays.reserve(names.size());
    for (const std::string& name : names) {
        arrays.push_back(required(name));
    }
    return arrays;
}

bool Dataset::same_layout(const Dataset& other) const
{
    return std::ranges::equal(m_store, other.m_store, [](const auto& a, const auto& b) {
        return a.first == b.first && a.second->same_layout(*b.second);
    });
}

bool Dataset::operator==(const Dataset& other) const
{
    return std::ranges::equal(m_store, other.m_store, [](const auto& a, const auto& b) {
        return a.first == b.first && *a.second == *b.second;
    });
}

} // namespace Ostrel::PointCloud
