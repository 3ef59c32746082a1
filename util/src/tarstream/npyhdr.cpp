/*
 * Composes the header of an NPY file from a dtype, a shape and the element order, and computes how
 * many bytes of elements belong to it. The constructor calls `update`, which renders the header
 * into `header_string_`, while `data_size` works from the fields when asked.
 */
#include "OstrelUtil/tarstream/npyhdr.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace npyhdr {

size_t dtype_size(const std::string& descr)
{
    if (descr.empty()) {
        throw std::domain_error("npyhdr::dtype_size: empty dtype string");
    }
    if (descr == "c") {
        return 1;
    }
    const size_t digits = descr.find_first_of("0123456789");
    if (digits == std::string::npos) {
        throw std::domain_error("npyhdr::dtype_size: unknown dtype");
    }
    // The number ends the text, so "<f4" gives 4.
    return std::stoul(descr.substr(digits));
}

std::string native_descr(std::string_view code)
{
    return fmt::format("{}{}", std::endian::native == std::endian::little ? '<' : '>', code);
}

std::string shape_text(const shape_t& shape)
{
    // One dimension needs the comma of a Python tuple, as in "(3,)".
    return fmt::format("({}{})", fmt::join(shape, ", "), shape.size() == 1 ? "," : "");
}

Header::Header(std::string descr, shape_t shape, bool fortran_order)
    : descr_(std::move(descr)), shape_(std::move(shape)), fortran_order_(fortran_order)
{
    update();
}

size_t Header::data_size() const
{
    size_t size = dtype_size(descr_);
    for (const size_t extent : shape_) {
        if (__builtin_mul_overflow(size, extent, &size)) {
            throw std::overflow_error(fmt::format("no array can have the shape {}", shape_text(shape_)));
        }
    }
    return size;
}

void Header::update()
{
    constexpr size_t alignment = 64;
    constexpr size_t preamble_size = 10;

    std::string text = fmt::format("{{'descr': '{}', 'fortran_order': {}, 'shape': {}, }}", descr_,
                                   fortran_order_ ? "True" : "False", shape_text(shape_));
    // Preamble, text and line end fill a multiple of 64 bytes: 60 characters make 70 with the
    // preamble, so 57 spaces and the line end give 128.
    text.append(alignment - 1 - (preamble_size + text.size()) % alignment, ' ');
    text += '\n';
    if (text.size() > UINT16_MAX) {
        throw std::length_error(fmt::format("no NPY header holds {} dimensions", shape_.size()));
    }

    header_string_ = magic;
    // Format version 1.0, then the text's length in two bytes, the low one first, hence the limit
    // above.
    header_string_ += {1, 0, static_cast<char>(text.size() & 0xff), static_cast<char>(text.size() >> 8)};
    header_string_ += text;
}

} // namespace npyhdr
