#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace Ostrel {

/// NumPy's code of a number type, without the byte order: "f8", "f4", "i4", "u8" and so on.
template <typename T>
requires std::is_arithmetic_v<T> &&(sizeof(T) <= 8) std::string dtype()
{
    const char kind = std::is_floating_point_v<T> ? 'f' : std::is_signed_v<T> ? 'i' : 'u';
    return {kind, static_cast<char>('0' + sizeof(T))};
}

/// The bytes in an element of that type. Raises `ValueError` for a code that `dtype` never gives.
size_t dtype_size(std::string_view code);

} // namespace Ostrel
