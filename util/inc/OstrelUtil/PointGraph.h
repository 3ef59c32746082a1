#pragma once

#include "OstrelUtil/PointCloudDataset.h"

#include <utility>

namespace Ostrel {

/// A graph as two point clouds, with one row for each node and one for each edge. Which arrays they hold,
/// and which of them name an edge's ends, is agreed between those who fill and read the graph.
class PointGraph {
public:
    PointGraph() = default;
    explicit PointGraph(PointCloud::Dataset nodes, PointCloud::Dataset edges = {})
        : m_nodes(std::move(nodes)), m_edges(std::move(edges))
    {
    }

    PointCloud::Dataset& nodes() { return m_nodes; }
    const PointCloud::Dataset& nodes() const { return m_nodes; }

    PointCloud::Dataset& edges() { return m_edges; }
    const PointCloud::Dataset& edges() const { return m_edges; }

private:
    PointCloud::Dataset m_nodes;
    PointCloud::Dataset m_edges;
};

} // namespace Ostrel
