#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace npyhdr {

/// Rows first, whatever the order in memory.
using shape_t = std::vector<size_t>;

/// What every NPY file begins with.
inline constexpr std::string_view magic = "\x93NUMPY";

/// The bytes in an element of a type such as "<f4". Throws `std::domain_error` if it names no size.
size_t dtype_size(const std::string& descr);

/// The descriptor of a type code such as "f4" in this machine's byte order.
std::string native_descr(std::string_view code);

/// As Python writes a tuple: "()", "(3,)" or "(3, 4)".
std::string shape_text(const shape_t& shape);

/// What precedes an array's elements in NumPy's file format, version 1.0.
class Header {
public:
    Header() { update(); }
    Header(std::string descr, shape_t shape, bool fortran_order);

    const std::string& descr() const { return descr_; }
    const shape_t& shape() const { return shape_; }
    /// Whether the elements run column by column.
    bool fortran_order() const { return fortran_order_; }

    /// The encoded header, a multiple of 64 bytes long.
    const std::string& str() const { return header_string_; }

    /// The bytes of all elements. Throws `std::overflow_error` if that is more than a `size_t` holds.
    size_t data_size() const;

    /// Encodes the header anew.
    void update();

private:
    std::string descr_;
    shape_t shape_;
    bool fortran_order_ = false;
    std::string header_string_;
};

} // namespace npyhdr
