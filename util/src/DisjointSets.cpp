/*
 * Keeps disjoint sets as a forest in which each element points to a parent and a root to itself.
 * `join` hangs the larger root under the smaller, so a parent's index is never above its child's,
 * which lets `components` number the sets in one pass.
 */
#include "OstrelUtil/DisjointSets.h"

#include <algorithm>
#include <numeric>

namespace Ostrel {

DisjointSets::DisjointSets(size_t size) : m_parent(size)
{
    std::iota(m_parent.begin(), m_parent.end(), size_t{0});
}

size_t DisjointSets::add()
{
    return m_parent.emplace_back(m_parent.size());
}

size_t DisjointSets::root(size_t element)
{
    while (m_parent[element] != element) {
        // Skipping to the grandparent shortens the path for later calls.
        m_parent[element] = m_parent[m_parent[element]];
        element = m_parent[element];
    }
    return element;
}

void DisjointSets::join(size_t a, size_t b)
{
    const size_t root_a = root(a);
    const size_t root_b = root(b);
    m_parent[std::max(root_a, root_b)] = std::min(root_a, root_b);
}

Components DisjointSets::components() const
{
    Components result;
    result.number.reserve(m_parent.size());
    for (size_t element = 0; element < m_parent.size(); ++element) {
        const size_t parent = m_parent[element];
        // Parents {0, 0, 2, 1} give the numbers 0, 0, 1, 0.
        result.number.push_back(parent == element ? result.count++ : result.number[parent]);
    }
    return result;
}

} // namespace Ostrel
