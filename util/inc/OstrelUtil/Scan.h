#pragma once

#include <cstddef>
#include <span>

namespace Ostrel {

/// The first index from `from` on whose value passes `test`, or the size if there is none.
///
/// For long arrays in which few values pass: it tries whole blocks without a branch, which the compiler turns
/// into vector code if `test` is a plain comparison.
template <typename T, typename Test>
size_t find_rare(std::span<const T> values, size_t from, Test test)
{
    constexpr size_t block = 32;
    for (; from + block <= values.size(); from += block) {
        int npassed = 0;
#pragma GCC unroll 8
        for (size_t offset = 0; offset < block; ++offset) {
            npassed += test(values[from + offset]);
        }
        if (npassed > 0) {
            break;
        }
    }
    for (; from < values.size(); ++from) {
        if (test(values[from])) {
            return from;
        }
    }
    return values.size();
}

} // namespace Ostrel
