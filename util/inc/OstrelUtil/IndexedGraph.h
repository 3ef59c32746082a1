#pragma once

#include "OstrelUtil/GraphTools.h"
#include "OstrelUtil/SortedGraph.h"

#include <limits>
#include <unordered_map>
#include <vector>

namespace Ostrel {

/// A graph whose vertices can be found by the values that they hold.
template <typename VertexType>
class IndexedGraph {
public:
    using graph_t = SortedGraph<VertexType>;
    using vdesc_t = typename graph_t::vertex_descriptor;
    using edesc_t = typename graph_t::edge_descriptor;

    IndexedGraph() = default;

    /// Copies the graph. Of vertices that hold equal values, the last is the one found.
    explicit IndexedGraph(const graph_t& graph) : m_graph(graph)
    {
        m_index.reserve(boost::num_vertices(m_graph));
        for (const vdesc_t vertex : GraphTools::mir(boost::vertices(m_graph))) {
            m_index[m_graph[vertex]] = vertex;
        }
    }

    /// Makes room for this many vertices in all.
    void reserve(size_t nvertices)
    {
        m_graph.m_vertices.reserve(nvertices);
        m_index.reserve(nvertices);
    }

    bool has(const VertexType& node) const { return m_index.contains(node); }

    /// The node's vertex, added if it has none.
    vdesc_t vertex(const VertexType& node)
    {
        if (const auto found = m_index.find(node); found != m_index.end()) {
            return found->second;
        }
        return m_index[node] = boost::add_vertex(node, m_graph);
    }

    /// The edge between two nodes. Whatever is missing is added: `a`, then `b`, then the edge.
    edesc_t edge(const VertexType& a, const VertexType& b)
    {
        const vdesc_t tail = vertex(a);
        const vdesc_t head = vertex(b);
        return boost::add_edge(tail, head, m_graph).first;
    }

    /// In vertex order; none for a node that isn't in the graph.
    std::vector<VertexType> neighbors(const VertexType& node) const
    {
        std::vector<VertexType> nodes;
        if (const auto found = m_index.find(node); found != m_index.end()) {
            for (const vdesc_t other : GraphTools::mir(boost::adjacent_vertices(found->second, m_graph))) {
                nodes.push_back(m_graph[other]);
            }
        }
        return nodes;
    }

    /// Gives the vertex of `old_node`, with all its edges, to `new_node`.
    vdesc_t replace(const VertexType& old_node, const VertexType& new_node)
    {
        const vdesc_t replaced = vertex(old_node);
        m_index.erase(old_node);
        m_index[new_node] = replaced;
        m_graph[replaced] = new_node;
        return replaced;
    }

    graph_t& graph() { return m_graph; }
    const graph_t& graph() const { return m_graph; }

private:
    graph_t m_graph;
    std::unordered_map<VertexType, vdesc_t> m_index;
};

/// The vertices of a list of nodes, by position, for those who ask for each many times. Like
/// `IndexedGraph::vertex`, it adds a node when that is first asked for. The graph and the list must outlive
/// it.
template <typename VertexType, typename Node>
class ListedVertices {
public:
    ListedVertices(IndexedGraph<VertexType>& graph, const std::vector<Node>& nodes)
        : m_graph(graph), m_nodes(nodes), m_vertices(nodes.size(), unknown)
    {
    }

    size_t size() const { return m_nodes.size(); }

    size_t operator[](size_t position)
    {
        if (m_vertices[position] == unknown) {
            m_vertices[position] = m_graph.vertex(m_nodes[position]);
        }
        return m_vertices[position];
    }

private:
    static constexpr size_t unknown = std::numeric_limits<size_t>::max();

    IndexedGraph<VertexType>& m_graph;
    const std::vector<Node>& m_nodes;
    std::vector<size_t> m_vertices;
};

} // namespace Ostrel
