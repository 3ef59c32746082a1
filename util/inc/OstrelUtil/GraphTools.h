#pragma once

#include <utility>

namespace Ostrel::GraphTools {

template <typename Iterator>
struct IteratorRange {
    Iterator first;
    Iterator last;

    Iterator begin() const { return first; }
    Iterator end() const { return last; }
};

/// Makes a range of the pair of iterators that Boost.Graph returns: `for (auto v : mir(vertices(graph)))`.
template <typename Iterator>
IteratorRange<Iterator> mir(const std::pair<Iterator, Iterator>& pair)
{
    return {pair.first, pair.second};
}

} // namespace Ostrel::GraphTools
