/*
 * Checks an element type code against a fixed list and reads the element's size in bytes from the
 * code itself.
 */
#include "OstrelUtil/Dtype.h"

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/String.h"

#include <algorithm>
#include <array>

namespace Ostrel {

size_t dtype_size(std::string_view code)
{
    static constexpr std::array<std::string_view, 10> known = {"f8", "f4", "i4", "u8", "i8",
                                                               "u4", "i2", "u2", "i1", "u1"};
    if (std::ranges::find(known, code) == known.end()) {
        raise<ValueError>("unknown element type \"%s\": use f4, f8, or i or u with 1, 2, 4 or 8",
                          String::printable(code));
    }
    // Each listed code is a letter and one digit, so "f8" gives '8' - '0' = 8.
    return code[1] - '0';
}

} // namespace Ostrel
