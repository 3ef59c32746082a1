#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/ICluster.h"
#include "OstrelTesting/Json.h"

#include <string>
#include <utility>
#include <vector>

namespace Ostrel::Testing {

/// What `BlobClustering` makes of the blob sets of one frame.
ICluster::pointer clustered(const IBlobSet::vector& sets, const std::string& policy = "zelmor");

/// The same for hand-made blobs of one frame, with one set for each of their slices. A wire has its channel
/// in the graph only if that channel is active in one of the slices.
ICluster::pointer clustered(const IBlob::vector& blobs, const std::string& policy = "zelmor");

/// The output of a new cluster filter with this configuration.
template <typename Filter>
ICluster::pointer filtered(const ICluster::pointer& cluster, const std::string& config = "{}")
{
    Filter filter;
    configure(filter, config);
    ICluster::pointer out;
    filter(cluster, out);
    return out;
}

/// After `BlobGrouping`.
ICluster::pointer grouped(const ICluster::pointer& cluster);

/// After `BlobGrouping` and then `ChargeSolving` with this configuration.
ICluster::pointer solved(const ICluster::pointer& cluster, const std::string& config = "{}");

using Edges = std::vector<std::pair<cluster_vertex_t, cluster_vertex_t>>;

/// A cluster with exactly these vertices and edges.
ICluster::pointer make_cluster(const std::vector<cluster_node_t>& nodes, const Edges& edges, int ident = 0);

/// The values of all vertices, in their order.
std::vector<cluster_node_t> nodes_of(const cluster_graph_t& graph);

/// All edges in the order added, each with its smaller vertex first.
Edges edges_of(const cluster_graph_t& graph);

/// In vertex order.
IBlob::vector blobs_of(const cluster_graph_t& graph);

/// The idents of each two blobs that an edge joins, the smaller first, in ascending order.
std::vector<std::pair<int, int>> blob_links(const cluster_graph_t& graph);

/// Of all blobs, in electrons.
double total_charge(const cluster_graph_t& graph);

} // namespace Ostrel::Testing
