#include "OstrelUtil/PointCloudArray.h"

#include "OstrelUtil/Exceptions.h"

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
        overflow |= __builtin_mul_overflow(expected, extent, &expected);
    }
    if (overflow || expected != bytes.size()) {
        raise<ValueError>("%d bytes are not the %d rows of \"%s\" that their shape says", bytes.size(),
                          shape.front(), m_dtype);
    }
    m_nrows = shape.front();
    m_row_shape.assign(shape.begin() + 1, shape.end());
    m_store.assign(bytes.begin(), bytes.end());
}

Array::shape_t Array::shape() const
{
    shape_t whole = m_row_shape;
    whole.insert(whole.begin(), m_nrows);
    return whole;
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
    // Not an insert, which may not read from its own vector.
    const size_t had = m_store.size();
    const size_t added = other.m_store.size();
    m_store.resize(had + added);
    std::copy_n(other.m_store.data(), added, m_store.data() + had);
    m_nrows += other.m_nrows;
}

void Array::fail_size(size_t wanted) const
{
    raise<ValueError>("element size mismatch %d != %d", wanted, m_ele_size);
}

void Array::fail_index(size_t index) const
{
    raise<ValueError>("no element %d in an array of %d", index, m_store.size() / m_ele_size);
}

} // namespace Ostrel::PointCloud
