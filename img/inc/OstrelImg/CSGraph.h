#pragma once

/// Charge solving. A cluster is unpacked into pieces, each a connected set of one slice's blobs and measures;
/// each piece is fitted so that the blobs of every measure add up to its charge; and the pieces are packed
/// into a cluster again.

#include "OstrelIface/ICluster.h"

#include <iterator>
#include <vector>

namespace Ostrel::Img::CS {

using value_t = Measurement::float32;
using slice_t = ISlice::pointer;

struct node_t {
    enum Kind : unsigned { unknown, meas, blob };

    /// Its vertex in the cluster graph.
    cluster_vertex_t orig_desc = 0;
    Kind kind = unknown;
    /// The ident of the blob or measure.
    int ordering = 0;
    /// A measure's signal, or a blob's charge. `solve` reads a blob's uncertainty as the weight of its
    /// penalty.
    value_t value;
};

/// A position in a graph's `nodes`.
using vdesc_t = size_t;

struct edge_t {
    vdesc_t blob;
    vdesc_t meas;
};

struct graphprop_t {
    slice_t islice;
    /// Numbers the pieces of one slice from 0.
    size_t index = 0;
    /// `Ress::chi2_base` and `Ress::chi2_l1` of the latest fit.
    double chi2_base = 0;
    double chi2_l1 = 0;
};

/// Two plain lists: a frame has tens of thousands of these, most of them with a single blob.
struct graph_t {
    graphprop_t prop;
    std::vector<node_t> nodes;
    std::vector<edge_t> edges;
};
using graph_vector_t = std::vector<graph_t>;
using graph_inserter_t = std::back_insert_iterator<graph_vector_t>;

struct SolveParams {
    enum Config : unsigned {
        /// The penalty falls as the piece's measured charge grows.
        zelmor = 42,
        /// A fixed penalty; a blob on its own gets the mean of its measures.
        simple = 43,
    };

    Config config = zelmor;
    /// The unit of the fitted coefficients, in electrons.
    double scale = 1000;
    /// Whether each measure is weighted by its uncertainty.
    bool whiten = true;
};

/// Appends the pieces of all slices, in vertex order, each blob with charge 0 and weight 1. Left out are the
/// measures with less charge or more uncertainty than `meas_thresh`, and the blobs that have no others.
///
/// Raises `ValueError` for a blob without a slice or without measures, and for a measure that takes part with
/// no uncertainty or in two slices.
void unpack(const cluster_graph_t& cgraph, graph_inserter_t subgraphs, const value_t& meas_thresh);

/// Appends the connected pieces of a graph, in the order of their first nodes.
void connected_subgraphs(const graph_t& slice_graph, graph_inserter_t subgraphs_out);

/// The nodes of one kind by ascending `ordering`; of equals, the earlier first.
std::vector<vdesc_t> select_ordered(const graph_t& csg, node_t::Kind kind);

/// The piece with its blobs' fitted charges, of uncertainty 0: first the blobs, then the measures, each as
/// `select_ordered` lists them. Without blobs or without measures nothing is left of it. An edge may have its
/// ends in either order; one that doesn't join a blob to a measure is dropped. With `verbose`, the system and
/// its solution are logged.
graph_t solve(const graph_t& csg, const SolveParams& params, bool verbose = false);

/// The piece without the blobs whose charge is below `threshold`.
graph_t prune(const graph_t& csg, float threshold);

/// `cgin` with only those blobs and measures that are in a piece, and the blobs' charges from there.
cluster_graph_t repack(const cluster_graph_t& cgin, const graph_vector_t& csgs);

} // namespace Ostrel::Img::CS
