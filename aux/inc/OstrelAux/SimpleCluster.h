#pragma once

#include "OstrelIface/ICluster.h"

namespace Ostrel::Aux {

class SimpleCluster : public ICluster {
public:
    /// Copies the graph.
    SimpleCluster(const cluster_graph_t& graph, int ident) : m_ident(ident), m_graph(graph) {}

    /// Takes the graph in constant time, and leaves an empty one behind.
    SimpleCluster(cluster_graph_t&& graph, int ident) : m_ident(ident) { swap_graphs(m_graph, graph); }

    int ident() const override { return m_ident; }
    const cluster_graph_t& graph() const override { return m_graph; }

private:
    int m_ident;
    cluster_graph_t m_graph;
};

} // namespace Ostrel::Aux
