#pragma once

#include "OstrelUtil/PointCloudArray.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrel::PointCloud {

/// A point cloud: named arrays with the same number of rows. Copies and slices are independent and allocate
/// nothing, so many small clouds of one layout are best cut from one large one.
class Dataset {
public:
    using array_ptr = std::shared_ptr<const Array>;
    using selection_t = std::vector<array_ptr>;
    /// In name order.
    using store_t = std::vector<std::pair<std::string, Array>>;

    Dataset() = default;

    /// Raises `ValueError` if the arrays differ in their numbers of rows.
    explicit Dataset(const std::map<std::string, Array>& arrays);

    /// Raises `ValueError`, and changes nothing, if the name is taken or the number of rows differs.
    void add(std::string name, Array array);

    /// Adds the other's rows. A dataset without arrays takes any other, and adds nothing to any other; else
    /// the names, types and row shapes must agree, or it raises `ValueError` and changes nothing.
    void append(const Dataset& other);

    /// What appending the parts one after the other would give, with each array allocated once. Neighbouring
    /// slices of one dataset are copied as one, or not at all if they are all there is.
    static Dataset join(std::span<const Dataset> parts);

    /// `count` rows of every array, from row `first` on. Raises `ValueError` if there are not that many.
    Dataset slice(size_t first, size_t count) const;

    /// The array of that name, or null. An array that is held doesn't change with a later `append`.
    array_ptr get(std::string_view name) const;

    /// The array of that name. Raises `ValueError`, naming it, if there is none.
    Array at(std::string_view name) const;

    /// The elements of `at(name)`, without making the array. Valid until the dataset is changed.
    template <typename T>
    std::span<const T> elements(std::string_view name) const
    {
        const Array& whole = required(name);
        whole.check_size<T>();
        const auto bytes = whole.row_bytes(m_first, m_nrows);
        return {reinterpret_cast<const T*>(bytes.data()), bytes.size() / sizeof(T)};
    }

    /// The named arrays in that order. Raises `ValueError`, naming it, if one is missing.
    selection_t selection(const std::vector<std::string>& names) const;

    /// All arrays, with their names.
    store_t store() const;

    /// Whether there are no arrays at all, not even ones without rows.
    bool empty() const { return !m_store; }

    /// The number of points.
    size_t size_major() const { return m_store ? m_nrows : 0; }

    /// Whether both have the same array names, with the same types and row shapes.
    bool same_layout(const Dataset& other) const;

    bool operator==(const Dataset& other) const { return store() == other.store(); }

private:
    const Array* find(std::string_view name) const;
    const Array& required(std::string_view name) const;

    /// Makes the store ours alone, holding just our rows.
    void unshare();

    // Our rows are `m_nrows` of the store's from `m_first` on. The store is null if there are no arrays.
    std::shared_ptr<store_t> m_store;
    size_t m_first = 0;
    size_t m_nrows = 0;
};

} // namespace Ostrel::PointCloud
