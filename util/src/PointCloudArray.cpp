/*
 * Holds rows of fixed-size elements as raw bytes. `m_store` owns the bytes and can be shared
 * between arrays, while `m_bytes` is this array's view of its own rows in it. Copies and slices
 * share the store; `append_rows` first moves to a store of its own where adding in place would
 * affect others or land after foreign rows.
 */
#include "OstrelUtil/PointCloudArray.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>

namespace Ostrel::PointCloud {

Array::Array(std::string dtype, std::span<const size_t> shape, std::span<const std::byte> bytes)
    : m_dtype(std::move(dtype)), m_ele_size(dtype_size(m_dtype))
{
    if (shape.empty()) {
        raise<ValueError>("an array needs at least one dimension");
    }
    size_t expected = m_ele_size;
    bool overflow = false;
    for (const size_t extent : shape) {
        // Shape {2, 3} of "f8" needs 8 * 2 * 3 = 48 bytes. Without the flag, a product that
        // wrapped around could match the size by chance.
        overflow |= __builtin_mul_overflow(expected, extent, &expected);
    }
    if (overflow || expected != bytes.size()) {
        raise<ValueError>("%d bytes are not the %d rows of \"%s\" that their shape says", bytes.size(),
                          shape.front(), m_dtype);
    }
    m_nrows = shape.front();
    m_row_shape.assign(shape.begin() + 1, shape.end());
    m_store = std::make_shared<store_t>(bytes.begin(), bytes.end());
    m_bytes = *m_store;
}

Array::shape_t Array::shape() const
{
    shape_t whole = m_row_shape;
    whole.insert(whole.begin(), m_nrows);
    return whole;
}

Array Array::slice(size_t first, size_t count) const
{
    // Written as a subtraction because `first + count` could overflow.
    if (first > m_nrows || count > m_nrows - first) {
        raise<ValueError>("no %d rows from row %d on in an array of %d", count, first, m_nrows);
    }
    Array part = *this;
    part.m_nrows = count;
    part.m_bytes = row_bytes(first, count);
    return part;
}

bool Array::same_layout(const Array& other) const
{
    return m_dtype == other.m_dtype && m_row_shape == other.m_row_shape;
}

void Array::append(const Array& other)
{
    if (!same_layout(other)) {
        raise<ValueError>("can't append \"%s\" rows to \"%s\" rows: their types or shapes differ",
                          other.m_dtype, m_dtype);
    }
    // Held, since `other` may be this array.
    const auto source = other.m_store;
    // When `other` is this array, the held store raises the use count, so `append_rows` copies to
    // a new store while the old bytes stay alive to be read.
    append_rows(other.m_bytes, other.m_nrows);
}

void Array::reserve(size_t nrows)
{
    auto store = std::make_shared<store_t>();
    store->reserve(nrows * row_size());
    store->assign(m_bytes.begin(), m_bytes.end());
    // Replaced only after the copy, since `m_bytes` views the old store until then.
    m_store = std::move(store);
    m_bytes = *m_store;
}

void Array::append_rows(std::span<const std::byte> bytes, size_t count)
{
    // Inserting into a shared store could move the bytes under other arrays' views. If the view is
    // only part of the store, the new rows would not follow this array's last row.
    if (m_store.use_count() != 1 || m_bytes.size() != m_store->size()) {
        reserve(m_nrows + count);
    }
    m_store->insert(m_store->end(), bytes.begin(), bytes.end());
    // The insertion may have moved the bytes, so the view is renewed.
    m_bytes = *m_store;
    m_nrows += count;
}

bool Array::operator==(const Array& other) const
{
    // Compares bytes, not numbers: 0.0 and -0.0 differ, while NaNs with the same bits are equal.
    return same_layout(other) && m_nrows == other.m_nrows && std::ranges::equal(m_bytes, other.m_bytes);
}

void Array::fail_size(size_t wanted) const
{
    raise<ValueError>("element size mismatch %d != %d", wanted, m_ele_size);
}

void Array::fail_index(size_t index) const
{
    raise<ValueError>("no element %d in an array of %d", index, m_bytes.size() / m_ele_size);
}

} // namespace Ostrel::PointCloud
