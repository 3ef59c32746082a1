#pragma once

#include "OstrelUtil/PointCloudArray.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrel::PointCloud {

/// A point cloud: named arrays with the same number of rows. Copies are cheap and independent.
class Dataset {
public:
    using array_ptr = std::shared_ptr<const Array>;
    using selection_t = std::vector<array_ptr>;
    /// In name order.
    using store_t = std::vector<std::pair<std::string, array_ptr>>;

    Dataset() = default;

    /// Raises `ValueError` if the arrays differ in their numbers of rows.
    explicit Dataset(const std::map<std::string, Array>& arrays);

    /// Raises `ValueError`, and changes nothing, if the name is taken or the number of rows differs.
    void add(std::string name, Array array);

    /// Adds the other's rows. A dataset without arrays takes any other, and adds nothing to any other; else
    /// the names, types and row shapes must agree, or it raises `ValueError` and changes nothing.
    void append(const Dataset& other);

    /// The array of that name, or null. An array that is held doesn't change with a later `append`.
    array_ptr get(std::string_view name) const;

    /// The array of that name. Raises `ValueError`, naming it, if there is none.
    const Array& at(std::string_view name) const;

    /// The named arrays in that order. Raises `ValueError`, naming it, if one is missing.
    selection_t selection(const std::vector<std::string>& names) const;

    const store_t& store() const { return m_store; }

    /// Whether there are no arrays at all, not even ones without rows.
    bool empty() const { return m_store.empty(); }

    /// The number of points.
    size_t size_major() const { return m_store.empty() ? 0 : m_store.front().second->size_major(); }

    /// Whether both have the same array names, with the same types and row shapes.
    bool same_layout(const Dataset& other) const;

    bool operator==(const Dataset& other) const;

private:
    store_t::const_iterator lower_bound(std::string_view name) const;
    const array_ptr& required(std::string_view name) const;

    // Copies share their arrays until one of them appends.
    store_t m_store;
};

} // namespace Ostrel::PointCloud
