#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelUtil/DisjointSets.h"

#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Aux {

using vertex_predicate_t = std::function<bool(cluster_vertex_t)>;
using edge_predicate_t = std::function<bool(cluster_vertex_t, cluster_vertex_t)>;

/// A copy with only the vertices that `keep_vertex` accepts, and of the edges between them only those that
/// `keep_edge` accepts. Both are given the input's vertex numbers; an empty predicate accepts all. Vertices
/// and edges keep their order, so the n-th vertex accepted becomes vertex n.
cluster_graph_t filter_graph(const cluster_graph_t& graph, const vertex_predicate_t& keep_vertex,
                             const edge_predicate_t& keep_edge = {});

/// As `filter_graph`, leaving out the edges that join two blobs.
cluster_graph_t without_blob_links(const cluster_graph_t& graph, const vertex_predicate_t& keep_vertex = {});

/// The graphs one after another. An object that two of them hold gets two vertices.
cluster_graph_t merge_graphs(const std::vector<std::reference_wrapper<const cluster_graph_t>>& graphs);

/// The groups of blobs that blob-blob edges connect, numbered by smallest vertex. `number` is by vertex, and
/// -1 for one that is not a blob.
Components blob_groups(const cluster_graph_t& graph);

/// A new blob like the given one but for its charge.
IBlob::pointer with_charge(const IBlob& blob, float value, float uncertainty = 0);

struct GraphSummary {
    size_t nvertices = 0;
    size_t nedges = 0;
    size_t nchannels = 0;
    size_t nwires = 0;
    size_t nblobs = 0;
    size_t nslices = 0;
    size_t nmeasures = 0;
    /// Summed in vertex order.
    Measurement::float32 blob_charge;
};

/// Walks all vertices: call it only for a log line that will be written.
GraphSummary summarize(const cluster_graph_t& graph);

/// The summary as one line.
std::string dumps(const cluster_graph_t& graph);

} // namespace Ostrel::Aux
