#pragma once

#include "OstrelUtil/Dtype.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

namespace Ostrel::PointCloud {

/// Numbers of one type, in row-major order, with one row for each point. Copies and slices are cheap
/// and independent: they share their elements until one of them is appended to.
class Array {
public:
    using shape_t = std::vector<size_t>;

    template <typename T>
    explicit Array(std::span<const T> values)
        : m_dtype(Ostrel::dtype<T>()), m_ele_size(sizeof(T)), m_nrows(values.size()),
          m_store(std::make_shared<store_t>(std::as_bytes(values).begin(), std::as_bytes(values).end())),
          m_bytes(*m_store)
    {
    }

    template <typename T>
    explicit Array(const std::vector<T>& values) : Array(std::span<const T>(values))
    {
    }

    template <typename T>
    explicit Array(std::initializer_list<T> values) : Array(std::span<const T>(values.begin(), values.size()))
    {
    }

    /// Raises `ValueError` unless `bytes` are exactly the elements of that type and shape.
    Array(std::string dtype, std::span<const size_t> shape, std::span<const std::byte> bytes);

    const std::string& dtype() const { return m_dtype; }

    /// The number of points.
    size_t size_major() const { return m_nrows; }

    /// The number of points, then the shape of one point's row.
    shape_t shape() const;

    /// Empty for a one-dimensional array.
    const shape_t& row_shape() const { return m_row_shape; }

    std::span<const std::byte> bytes() const { return m_bytes; }

    /// Raises `ValueError` if a T differs in size from the elements.
    template <typename T>
    void check_size() const
    {
        if (sizeof(T) != m_ele_size) {
            fail_size(sizeof(T));
        }
    }

    /// All elements, after `check_size`. Valid until the array is appended to.
    template <typename T>
    std::span<const T> elements() const
    {
        check_size<T>();
        return {reinterpret_cast<const T*>(m_bytes.data()), m_bytes.size() / sizeof(T)};
    }

    /// One element, after `check_size`. Raises `ValueError` if there is no such element.
    template <typename T>
    T element(size_t index) const
    {
        const auto all = elements<T>();
        if (index >= all.size()) {
            fail_index(index);
        }
        return all[index];
    }

    /// `count` rows from row `first` on. Raises `ValueError` if there are not that many.
    Array slice(size_t first, size_t count) const;

    /// Whether the other's rows have the type and shape of ours.
    bool same_layout(const Array& other) const;

    /// Raises `ValueError`, and changes nothing, unless the layouts are the same.
    void append(const Array& other);

    bool operator==(const Array& other) const;

private:
    friend class Dataset;
    using store_t = std::vector<std::byte>;

    size_t row_size() const
    {
        return std::accumulate(m_row_shape.begin(), m_row_shape.end(), m_ele_size, std::multiplies());
    }

    std::span<const std::byte> row_bytes(size_t first, size_t count) const
    {
        return m_bytes.subspan(first * row_size(), count * row_size());
    }

    /// Moves to a store of our own that has room for that many rows in all.
    void reserve(size_t nrows);

    /// The rows must not lie in a store that this array alone holds.
    void append_rows(std::span<const std::byte> bytes, size_t count);

    [[noreturn]] void fail_size(size_t wanted) const;
    [[noreturn]] void fail_index(size_t index) const;

    std::string m_dtype;
    size_t m_ele_size;
    // The shape is held in two parts so that the millions of 1-D arrays of a frame allocate nothing for it.
    size_t m_nrows;
    shape_t m_row_shape;
    std::shared_ptr<store_t> m_store;
    /// Our part of the store.
    std::span<const std::byte> m_bytes;
};

} // namespace Ostrel::PointCloud
