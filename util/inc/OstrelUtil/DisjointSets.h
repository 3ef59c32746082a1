#pragma once

#include <cstddef>
#include <vector>

namespace Ostrel {

/// Which connected component each element lies in. Components are numbered from 0 in the order of their
/// smallest elements, as a depth-first search in element order would number them.
struct Components {
    /// By element.
    std::vector<int> number;
    int count = 0;
};

/// Finds connected components from the edges alone, without building a graph.
class DisjointSets {
public:
    /// The elements 0 to `size` - 1, each in a set of its own.
    explicit DisjointSets(size_t size = 0);

    /// Adds an element in a set of its own, and returns it.
    size_t add();

    void join(size_t a, size_t b);

    Components components() const;

private:
    size_t root(size_t element);

    /// No element is smaller than its parent, so a set's root is its smallest element.
    std::vector<size_t> m_parent;
};

} // namespace Ostrel
