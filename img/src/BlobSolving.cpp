/*
 * Solves for blob charges slice by slice and sends on a new graph in which the blobs carry the
 * solved values. The slice idents of the blobs are gathered once; each slice is then fitted as a
 * linear system with its distinct measures as rows and its blobs as columns, starting from the
 * charges the blobs came with. A null input marks the end of the stream and yields a null output.
 */
#include "OstrelImg/BlobSolving.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/SimpleBlob.h"
#include "OstrelAux/SimpleCluster.h"
#include "OstrelUtil/IndexedSet.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/Ress.h"

#include <cmath>
#include <optional>

OSTREL_FACTORY(BlobSolving, Ostrel::Img::BlobSolving, Ostrel::INamed, Ostrel::IClusterFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

/// By vertex: the idents of the slices that a blob hangs on; none for any other vertex.
using SliceIdents = std::vector<std::vector<int>>;

SliceIdents slice_idents(const cluster_graph_t& graph)
{
    SliceIdents idents(boost::num_vertices(graph));
    for (const cluster_vertex_t slice : oftype(graph, 's')) {
        for (const cluster_vertex_t blob : neighbors_oftype<IBlob::pointer>(graph, slice)) {
            idents[blob].push_back(graph[slice].ident());
        }
    }
    return idents;
}

// Only blobs have idents here, so edges to slices and measures have no effect. With no
// neighbouring blob the weight is 9, with neighbours in slices of one ident it is 3, and once a
// second ident turns up it is 9 / 3 / 3 = 1.
double blob_weight(const cluster_graph_t& graph, cluster_vertex_t blob, const SliceIdents& idents)
{
    constexpr double default_weight = 9;
    constexpr double reduction = 3;

    std::optional<int> seen;
    for (const cluster_vertex_t other : neighbors(graph, blob)) {
        for (const int ident : idents[other]) {
            if (seen && *seen != ident) {
                return default_weight / reduction / reduction;
            }
            seen = ident;
        }
    }
    return seen ? default_weight / reduction : default_weight;
}

/// The charges of the blobs of one slice, in their order.
Ress::vector_t fit(const cluster_graph_t& graph, const std::vector<cluster_vertex_t>& blobs,
                   const SliceIdents& idents)
{
    IndexedSet<const IMeasure*> measures;
    std::vector<std::pair<int, size_t>> cells;
    Ress::vector_t init(blobs.size());
    Ress::vector_t weight(blobs.size());
    for (size_t column = 0; column < blobs.size(); ++column) {
        init[column] = graph[blobs[column]].blob()->value();
        weight[column] = blob_weight(graph, blobs[column], idents);
        for (const cluster_vertex_t measure : neighbors_oftype<IMeasure::pointer>(graph, blobs[column])) {
            // Rows are numbered as measures are first met, so the matrix size is known only after
            // the loop; until then the cells hold the places to fill.
            cells.emplace_back(measures(graph[measure].measure().get()), column);
        }
    }

    Ress::vector_t meas = Ress::vector_t::Zero(measures.size());
    Ress::matrix_t geom = Ress::matrix_t::Zero(measures.size(), blobs.size());
    for (const auto& [row, column] : cells) {
        // Each row is divided by the square root of its charge: 100 gives a sigma of 10, a right
        // side of 10 and coefficients of 0.1. Without a positive charge the row stays zero, which
        // avoids a division by zero.
        if (const double charge = measures.collection[row]->signal().value(); charge > 0) {
            const double sigma = std::sqrt(charge);
            meas[row] = charge / sigma;
            geom(row, column) = 1 / sigma;
        }
    }
    return Ress::solve(geom, meas, Ress::Params(), init, weight);
}

void solve_slice(cluster_graph_t& graph, cluster_vertex_t slice, const SliceIdents& idents)
{
    const std::vector<cluster_vertex_t> blobs = neighbors_oftype<IBlob::pointer>(graph, slice);
    const Ress::vector_t solved = fit(graph, blobs, idents);
    for (size_t column = 0; column < blobs.size(); ++column) {
        const IBlob& blob = *graph[blobs[column]].blob();
        // The new blob is complete before the assignment replaces the old one, which `blob` still
        // refers to.
        graph[blobs[column]] =
            std::make_shared<Aux::SimpleBlob>(blob.ident(), static_cast<float>(solved[column]), 0,
                                              blob.shape(), graph[slice].slice(), blob.face());
    }
}

} // namespace

BlobSolving::BlobSolving() : Aux::Logger("BlobSolving", "img") {}

bool BlobSolving::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS");
        return true;
    }
    cluster_graph_t graph = Aux::filter_graph(in->graph(), {});
    const SliceIdents idents = slice_idents(graph);
    for (const cluster_vertex_t slice : oftype(graph, 's')) {
        solve_slice(graph, slice, idents);
    }
    log->debug("send graph with {}", boost::num_vertices(graph));
    out = std::make_shared<Aux::SimpleCluster>(std::move(graph), 0);
    return true;
}

} // namespace Ostrel::Img
