#pragma once

#include <boost/container/flat_set.hpp>

// Boost.Graph searches a container by the overloads of this function that it has seen, so this header must
// come before any of Boost.Graph's.
namespace boost::graph_detail {
struct set_tag;
template <typename Value>
set_tag container_category(const container::flat_set<Value>& set);
} // namespace boost::graph_detail

#include <boost/graph/adjacency_list.hpp>

namespace Ostrel {

/// Selects a sorted vector for a vertex's out-edges. It keeps the order and uniqueness of `boost::setS` in
/// half the memory, and is walked some twenty times faster.
struct flat_setS {};

} // namespace Ostrel

template <typename Value>
struct boost::container_gen<Ostrel::flat_setS, Value> {
    using type = boost::container::flat_set<Value>;
};

template <>
struct boost::parallel_edge_traits<Ostrel::flat_setS> {
    using type = boost::disallow_parallel_edge_tag;
};

template <typename Value>
boost::graph_detail::set_tag
boost::graph_detail::container_category(const container::flat_set<Value>& /*set*/)
{
    return {};
}

namespace Ostrel {

/// An undirected graph without parallel edges. Vertices are numbered from 0, and edges listed, in the order
/// added; a vertex's neighbours come in ascending number.
///
/// Adding an edge invalidates the iterators over the neighbours of its ends: collect first and add after.
template <typename Vertex, typename GraphProperty = boost::no_property>
using SortedGraph = boost::adjacency_list<flat_setS, boost::vecS, boost::undirectedS, Vertex,
                                          boost::no_property, GraphProperty>;

/// Exchanges two graphs in constant time. `boost::adjacency_list` can't be moved: `std::move` and its own
/// `swap` both copy it.
template <typename Vertex, typename GraphProperty>
void swap_graphs(SortedGraph<Vertex, GraphProperty>& one, SortedGraph<Vertex, GraphProperty>& two)
{
    // Out-edges point into the edge list, whose nodes stay where they are.
    one.m_vertices.swap(two.m_vertices);
    one.m_edges.swap(two.m_edges);
    one.m_property.swap(two.m_property);
}

} // namespace Ostrel
