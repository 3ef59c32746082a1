/*
 * Keeps named arrays of equal row count as a point cloud. Each dataset is a window, `m_first` and
 * `m_nrows`, on a store of whole arrays sorted by name, so copies and slices share it without
 * copying rows. Methods that modify the store call `unshare` first, so that other datasets don't
 * see the change. `find` and `required` return whole arrays, which `get`, `at` and `store` cut to
 * the window.
 */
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
        text += (text.empty() ? "" : " ") + name + ":" + array.dtype();
        // Further dimensions follow in brackets: rows of three "f4" named "c" give "c:f4[3]".
        for (const size_t extent : array.row_shape()) {
            text += String::format("[%d]", extent);
        }
    }
    return text;
}

// Gives the first array whose name is not less than `name`, so it is both where to look and where
// to insert. It needs the store sorted by name.
auto place_of(const Dataset::store_t& store, std::string_view name)
{
    return std::ranges::lower_bound(store, name, {}, &Dataset::store_t::value_type::first);
}

} // namespace

Dataset::Dataset(const std::map<std::string, Array>& arrays)
{
    for (const auto& [name, array] : arrays) {
        add(name, array);
    }
}

void Dataset::add(std::string name, Array array)
{
    // The first array sets the row count that all later ones must have.
    if (empty()) {
        constexpr size_t usual_arrays = 4;
        m_store = std::make_shared<store_t>();
        m_store->reserve(usual_arrays);
        m_first = 0;
        m_nrows = array.size_major();
    }
    if (array.size_major() != m_nrows) {
        raise<ValueError>("array \"%s\" has %d rows, but its point cloud has %d", name, array.size_major(),
                          m_nrows);
    }
    if (find(name)) {
        raise<ValueError>("the point cloud already has an array \"%s\"", name);
    }
    unshare();
    // Looked up after `unshare`, which may replace the store, and before `name` is moved from.
    const auto place = place_of(*m_store, name);
    m_store->emplace(place, std::move(name), std::move(array));
}

void Dataset::append(const Dataset& other)
{
    if (other.empty()) {
        return;
    }
    if (empty()) {
        *this = other;
        return;
    }
    if (!same_layout(other)) {
        raise<ValueError>("can't append a point cloud of (%s) to one of (%s)", layout_text(other),
                          layout_text(*this));
    }
    // A copy, since `other` may be this dataset.
    const Dataset tail = other;
    // If `other` is this dataset, `tail` shares the store, so this one gets a new store and `tail`
    // keeps the old rows.
    unshare();
    // Equal positions hold equal names, since both stores are sorted and `same_layout` has
    // compared them pair by pair.
    for (size_t index = 0; index < m_store->size(); ++index) {
        const Array& source = (*tail.m_store)[index].second;
        (*m_store)[index].second.append_rows(source.row_bytes(tail.m_first, tail.m_nrows), tail.m_nrows);
    }
    m_nrows += tail.m_nrows;
}

Dataset Dataset::join(std::span<const Dataset> parts)
{
    std::vector<Dataset> runs;
    size_t nrows = 0;
    for (const Dataset& part : parts) {
        nrows += part.size_major();
        // Parts that follow each other in one store become one run: rows 0 to 2 and rows 3 to 4
        // merge into a run of 5 rows, with nothing copied.
        if (!runs.empty() && runs.back().m_store == part.m_store &&
            runs.back().m_first + runs.back().m_nrows == part.m_first) {
            runs.back().m_nrows += part.m_nrows;
        } else if (!part.empty()) {
            runs.push_back(part);
        }
    }
    if (runs.size() <= 1) {
        // A single run is returned as it is and still shares its store.
        return runs.empty() ? Dataset() : runs.front();
    }

    // A slice of no rows keeps the names and types. With its own store and room for all rows, each
    // `append` below adds in place, so the rows are copied once.
    Dataset whole = runs.front().slice(0, 0);
    whole.unshare();
    for (auto& [name, array] : *whole.m_store) {
        array.reserve(nrows);
    }
    for (const Dataset& run : runs) {
        whole.append(run);
    }
    return whole;
}

// Afterwards this dataset alone owns its store, whose arrays hold just its own rows. Only the list
// of arrays is made anew; the arrays still share their bytes until `append_rows` or `reserve`
// separates them. `m_store` must not be null.
void Dataset::unshare()
{
    const bool all_rows = m_store->empty() || m_store->front().second.size_major() == m_nrows;
    if (m_store.use_count() > 1 || !all_rows) {
        m_store = std::make_shared<store_t>(store());
        m_first = 0;
    }
}

Dataset Dataset::slice(size_t first, size_t count) const
{
    if (first > size_major() || count > size_major() - first) {
        raise<ValueError>("no %d rows from row %d on in a point cloud of %d", count, first, size_major());
    }
    Dataset part = *this;
    // Added rather than set, since this may itself be a slice: `slice(2, 3)` of one that starts at
    // row 10 starts at row 12 of the store.
    part.m_first += first;
    part.m_nrows = count;
    return part;
}

const Array* Dataset::find(std::string_view name) const
{
    if (empty()) {
        return nullptr;
    }
    const auto place = place_of(*m_store, name);
    return place != m_store->end() && place->first == name ? &place->second : nullptr;
}

const Array& Dataset::required(std::string_view name) const
{
    const Array* const whole = find(name);
    if (!whole) {
        raise<ValueError>("the point cloud has no array \"%s\", only (%s)", name, layout_text(*this));
    }
    return *whole;
}

Dataset::array_ptr Dataset::get(std::string_view name) const
{
    const Array* const whole = find(name);
    // A missing name gives null here, whereas `at` raises an error that lists the arrays there
    // are.
    return whole ? std::make_shared<const Array>(whole->slice(m_first, m_nrows)) : nullptr;
}

Array Dataset::at(std::string_view name) const
{
    return required(name).slice(m_first, m_nrows);
}

Dataset::selection_t Dataset::selection(const std::vector<std::string>& names) const
{
    selection_t arrays;
    arrays.reserve(names.size());
    for (const std::string& name : names) {
        arrays.push_back(std::make_shared<const Array>(at(name)));
    }
    return arrays;
}

Dataset::store_t Dataset::store() const
{
    store_t arrays;
    if (!empty()) {
        arrays.reserve(m_store->size());
        for (const auto& [name, whole] : *m_store) {
            arrays.emplace_back(name, whole.slice(m_first, m_nrows));
        }
    }
    return arrays;
}

// Compares names, element types and row shapes but not row counts. Datasets that share a store, or
// both have none, match without a look at the arrays.
bool Dataset::same_layout(const Dataset& other) const
{
    const auto alike = [](const auto& a, const auto& b) {
        return a.first == b.first && a.second.same_layout(b.second);
    };
    return m_store == other.m_store ||
           (m_store && other.m_store && std::ranges::equal(*m_store, *other.m_store, alike));
}

} // namespace Ostrel::PointCloud
