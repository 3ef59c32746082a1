#pragma once

#include "OstrelUtil/ArenaAllocator.h"

#include <boost/graph/adjacency_list.hpp>

#include <algorithm>
#include <list>
#include <vector>

namespace Ostrel {

/// A vertex's out-edges as a sorted vector, with what Boost.Graph asks of a set.
template <typename Value>
struct OutEdgeSet : std::vector<Value> {
    /// Seeks the place from the end, since neighbours arrive almost in order.
    std::pair<typename OutEdgeSet::iterator, bool> insert(const Value& value)
    {
        auto place = this->end();
        while (place != this->begin() && value < place[-1]) {
            --place;
        }
        if (place != this->begin() && place[-1] == value) {
            return {place - 1, false};
        }
        return {std::vector<Value>::insert(place, value), true};
    }

    typename OutEdgeSet::iterator find(const Value& value)
    {
        const auto place = std::lower_bound(this->begin(), this->end(), value);
        return place != this->end() && *place == value ? place : this->end();
    }

    using std::vector<Value>::erase;
    void erase(const Value& value)
    {
        if (const auto place = find(value); place != this->end()) {
            erase(place);
        }
    }
};

/// Makes Boost.Graph insert as into a set. In this namespace it is found whatever the order of the includes.
template <typename Value>
boost::graph_detail::set_tag container_category(const OutEdgeSet<Value>& /*set*/)
{
    return {};
}

/// Selects a sorted vector for a vertex's out-edges. It keeps the order and uniqueness of `boost::setS` in
/// half the memory, and is walked some twenty times faster.
struct flat_setS {};

/// Selects a list in an arena for a graph's edges. With `boost::listS`, allocating, walking and freeing the
/// edges one by one would take most of the time of every cluster filter.
struct arena_listS {};

} // namespace Ostrel

template <typename Value>
struct boost::container_gen<Ostrel::flat_setS, Value> {
    using type = Ostrel::OutEdgeSet<Value>;
};

template <typename Value>
struct boost::container_gen<Ostrel::arena_listS, Value> {
    using type = std::list<Value, Ostrel::ArenaAllocator<Value>>;
};

template <>
struct boost::parallel_edge_traits<Ostrel::flat_setS> {
    using type = boost::disallow_parallel_edge_tag;
};

namespace boost {

/// Boost's own, which `remove_in_edge_if` calls too, erases as it walks, and only a real set survives that.
template <typename Config, typename Predicate>
requires std::is_same_v<typename Config::OutEdgeList, Ostrel::OutEdgeSet<typename Config::StoredEdge>>
void remove_out_edge_if(typename Config::vertex_descriptor u, Predicate pred,
                        undirected_graph_helper<Config>& helper)
{
    auto& graph = static_cast<typename Config::graph_type&>(helper);
    const auto [first, last] = out_edges(u, graph);
    for (const auto& edge : std::vector<typename Config::edge_descriptor>(first, last)) {
        if (pred(edge)) {
            remove_edge(edge, graph);
        }
    }
}

} // namespace boost

namespace Ostrel {

/// An undirected graph without parallel edges. Vertices are numbered from 0, and edges listed, in the order
/// added; a vertex's neighbours come in ascending number.
///
/// Adding or removing an edge invalidates the iterators over the neighbours of its ends: collect first and
/// change after.
template <typename Vertex, typename GraphProperty = boost::no_property>
using SortedGraph = boost::adjacency_list<flat_setS, boost::vecS, boost::undirectedS, Vertex,
                                          boost::no_property, GraphProperty, arena_listS>;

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
