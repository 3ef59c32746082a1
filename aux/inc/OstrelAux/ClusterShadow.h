#pragma once

#include "OstrelAux/BlobShadow.h"

#include <unordered_map>
#include <vector>

/// A cluster is a group of blobs that blob-blob edges connect. Two clusters shadow each other in a plane if
/// any of their blobs do.
namespace Ostrel::Aux::ClusterShadow {

struct Node {
    int nblobs = 0;
    /// The summed charge of the blobs.
    Measurement::float32 value;
};

struct Edge {
    WirePlaneId wpid;
};

using Graph = BlobShadow::Graph;
using graph_t =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, Node, Edge, Graph, arena_listS>;

/// From a blob's vertex in the cluster graph to its cluster's vertex in the shadow graph.
using blob_cluster_map_t = std::unordered_map<size_t, size_t>;

/// One vertex for each cluster, in the order of their first blobs, and one edge for each plane in which two
/// different clusters shadow each other. The edges, and those of any one vertex, ascend by cluster number.
/// `blob_shadows` must have been made from `cg`.
graph_t shadow(const cluster_graph_t& cg, const BlobShadow::graph_t& blob_shadows,
               blob_cluster_map_t& clusters);

/// The same without the detour through the blobs' shadow graph, which has a million edges in a crowded frame.
graph_t shadow(const cluster_graph_t& cg, char view, blob_cluster_map_t& clusters);

/// By cluster, its blobs in ascending order.
std::vector<std::vector<cluster_vertex_t>> cluster_blobs(const graph_t& shadows,
                                                         const blob_cluster_map_t& clusters);

} // namespace Ostrel::Aux::ClusterShadow
