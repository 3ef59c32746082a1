#pragma once

#include "OstrelIface/ICluster.h"

#include <compare>
#include <functional>
#include <vector>

/// Two blobs of one slice shadow each other in a plane that can't tell them apart.
namespace Ostrel::Aux::BlobShadow {

struct Node {
    /// The blob's vertex in the cluster graph.
    cluster_vertex_t desc = 0;
};

struct Edge {
    /// The first run of wire indices, or of channel idents, that the blobs share; without `end`.
    int beg = 0;
    int end = 0;
    /// A channel may serve both faces, so the channel view gives the layer alone.
    WirePlaneId wpid;
};

struct Graph {
    /// The view letter.
    char stype = 0;
};

using graph_t =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, Node, Edge, Graph, arena_listS>;

/// One vertex for each blob, in their order, and one edge for each plane in which two blobs of one slice
/// share a wire (`view` 'w') or a channel ('c'). Another letter raises `ValueError`.
graph_t shadow(const cluster_graph_t& cg, char view);

/// Wires or channels from `beg` up to, but without, `end`, that blobs of two labels share in one slice.
struct Overlap {
    /// The lower and the higher label.
    int tail;
    int head;
    /// A packed `WirePlaneId`.
    int plane;
    int beg;
    int end;

    auto operator<=>(const Overlap&) const = default;
};

/// Calls `visit` with the overlaps of each slice, in no order; two labels may have many. `labels` holds one
/// for each blob, at its vertex number.
void visit_overlaps(const cluster_graph_t& cg, char view, const std::vector<int>& labels,
                    const std::function<void(std::vector<Overlap>)>& visit);

} // namespace Ostrel::Aux::BlobShadow
