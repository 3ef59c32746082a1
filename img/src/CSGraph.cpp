/*
 * Turns a cluster graph into small graphs of blobs and measures, solves each for its blob charges,
 * and writes the result back. unpack sorts blobs and usable measures by slice and splits each
 * slice graph into connected pieces; solve fits one piece, prune drops weak blobs, and repack
 * builds a cluster graph from the pieces handed to it. Nodes are named by their position in a
 * graph, so a step that selects or reorders nodes also renumbers the edges. orig_desc keeps the
 * cluster vertex, so repack needs a cluster graph with the same vertex numbers as the one
 * unpacked.
 */
#include "OstrelImg/CSGraph.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/IndexedSet.h"
#include "OstrelUtil/Logging.h"
#include "OstrelUtil/Ress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace Ostrel::Img::CS {

namespace {

// Marks an entry that has no number yet; no real position reaches this value.
constexpr vdesc_t absent = std::numeric_limits<vdesc_t>::max();

vdesc_t add_node(graph_t& graph, const node_t& node)
{
    graph.nodes.push_back(node);
    return graph.nodes.size() - 1;
}

/// Sorts a cluster's blobs and their usable measures into one graph per slice.
class SliceGraphs {
public:
    // Slices are numbered before blobs are placed, since add_blob finds the graph of its slice by
    // that number. Slice vertices that share one slice object share one graph.
    SliceGraphs(const cluster_graph_t& cgraph, const value_t& meas_thresh)
        : m_cgraph(cgraph), m_meas_thresh(meas_thresh), m_c2slg(boost::num_vertices(cgraph), absent)
    {
        IndexedSet<slice_t> slices;
        for (const cluster_vertex_t vertex : oftype(cgraph, 's')) {
            m_c2slg[vertex] = slices(cgraph[vertex].slice());
        }
        for (const slice_t& slice : slices.collection) {
            m_graphs.emplace_back().prop.islice = slice;
        }
        for (const cluster_vertex_t vertex : oftype(cgraph, 'b')) {
            add_blob(vertex);
        }
    }

    const graph_vector_t& graphs() const { return m_graphs; }

private:
    // Measures go in before their blob, because its edges need their node numbers. A blob whose
    // measures all fail the thresholds gets no node, while one with no slice or no measure at all
    // raises.
    void add_blob(cluster_vertex_t bvtx)
    {
        graph_t* slg = nullptr;
        m_measures.clear();
        for (const cluster_vertex_t other : neighbors(m_cgraph, bvtx)) {
            if (const char code = m_cgraph[other].code(); code == 'm') {
                m_measures.push_back(other);
            } else if (code == 's') {
                slg = &m_graphs[m_c2slg[other]];
            }
        }
        if (!slg) {
            raise<ValueError>("Slice graph has no slice");
        }
        if (m_measures.empty()) {
            raise<ValueError>("Blob has no measures");
        }

        for (const cluster_vertex_t mvtx : m_measures) {
            add_measure(mvtx, *slg);
        }
        std::erase_if(m_measures, [&](cluster_vertex_t mvtx) { return m_c2slg[mvtx] == absent; });
        if (!m_measures.empty()) {
            // The value 0 and uncertainty 1 are starting values: System reads them as the source
            // and weight of the blob's column.
            const vdesc_t blob = add_node(*slg, {bvtx, node_t::blob, m_cgraph[bvtx].ident(), {0, 1}});
            for (const cluster_vertex_t mvtx : m_measures) {
                slg->edges.push_back({blob, m_c2slg[mvtx]});
            }
        }
    }

    /// Unless it is there already, or fails the thresholds.
    void add_measure(cluster_vertex_t mvtx, graph_t& slg)
    {
        const IMeasure& measure = *m_cgraph[mvtx].measure();
        if (const vdesc_t known = m_c2slg[mvtx]; known != absent) {
            // A measure has one number for the whole cluster graph. If it was placed in another
            // slice's graph, that number is past the end here or belongs to a different vertex: a
            // measure stored as node 5 elsewhere cannot be found in a graph of 3 nodes.
            if (known >= slg.nodes.size() || slg.nodes[known].orig_desc != mvtx) {
                raise<ValueError>("measure %d has blobs in two slices: group the blobs anew",
                                  measure.ident());
            }
            return;
        }
        const value_t msum = measure.signal();
        // Values equal to the thresholds pass. A measure that fails stays `absent`, by which
        // add_blob knows to leave it out.
        if (msum.value() < m_meas_thresh.value() || msum.uncertainty() > m_meas_thresh.uncertainty()) {
            return;
        }
        // The negated test also catches NaN, which gets through the comparison above. A whitened
        // fit divides by the uncertainty.
        if (!(msum.uncertainty() > 0)) {
            raise<ValueError>("uncertainty %d <=0", msum.uncertainty());
        }
        m_c2slg[mvtx] = add_node(slg, {mvtx, node_t::meas, measure.ident(), msum});
    }

    // Held by reference, so the cluster graph must outlive this object.
    const cluster_graph_t& m_cgraph;
    value_t m_meas_thresh;
    graph_vector_t m_graphs;
    /// By cluster vertex: a slice's position in `m_graphs`, a measure's node in its slice's graph.
    std::vector<size_t> m_c2slg;
    /// Of the blob at hand.
    std::vector<cluster_vertex_t> m_measures;
};

/// The listed nodes in that order, and the edges between them.
graph_t subgraph(const graph_t& graph, const std::vector<vdesc_t>& kept)
{
    graph_t out{graph.prop, {}, {}};
    out.nodes.reserve(kept.size());
    out.edges.reserve(graph.edges.size());
    std::vector<vdesc_t> renumbered(graph.nodes.size(), absent);
    for (const vdesc_t vertex : kept) {
        renumbered[vertex] = add_node(out, graph.nodes[vertex]);
    }
    for (const edge_t& edge : graph.edges) {
        // Both ends must be kept. With `kept` {4, 1}, node 4 becomes 0 and node 1 stays 1, so an
        // edge {4, 1} turns into {0, 1}, and an edge to node 2 is dropped.
        if (renumbered[edge.blob] != absent && renumbered[edge.meas] != absent) {
            out.edges.push_back({renumbered[edge.blob], renumbered[edge.meas]});
        }
    }
    return out;
}

/// For a piece that has its blobs first: turns reversed edges round, and drops those within one kind.
void orient(std::vector<edge_t>& edges, size_t nblob)
{
    // With two blobs, {3, 1} becomes {1, 3}, while {0, 1} and {2, 3} are dropped. System relies on
    // this: an edge within one kind would give it a row or column outside the matrix.
    for (edge_t& edge : edges) {
        edge = {std::min(edge.blob, edge.meas), std::max(edge.blob, edge.meas)};
    }
    std::erase_if(edges, [nblob](const edge_t& edge) { return edge.blob >= nblob || edge.meas < nblob; });
}

/// The nodes of a piece that has its blobs first: a column of the fit for each, and a row for each measure.
struct PieceNodes {
    std::span<node_t> blobs;
    std::span<const node_t> measures;
};

float variance(const node_t& measure)
{
    return measure.value.uncertainty() * measure.value.uncertainty();
}

template <typename T>
T total_charge(std::span<const node_t> measures)
{
    T total = 0;
    for (const node_t& measure : measures) {
        total += measure.value.value();
    }
    return total;
}

/// The linear system of a piece. Its coefficients are charges in units of the scale.
struct System {
    System(const PieceNodes& nodes, const std::vector<edge_t>& edges, const SolveParams& params)
        : R_mat(Ress::matrix_t::Zero(std::ssize(nodes.measures), std::ssize(nodes.blobs))),
          m_vec(R_mat.rows()), source(R_mat.cols()), weight(R_mat.cols())
    {
        // Whitening divides a row by its uncertainty: a charge of 100 with uncertainty 5 enters as
        // 20, and its coefficients as scale / 5.
        const auto row_factor = [&](size_t row) {
            return params.whiten ? std::sqrt(1.0 / variance(nodes.measures[row])) : 1.0;
        };
        for (size_t column = 0; column < nodes.blobs.size(); ++column) {
            source[column] = nodes.blobs[column].value.value();
            weight[column] = nodes.blobs[column].value.uncertainty();
        }
        for (size_t row = 0; row < nodes.measures.size(); ++row) {
            m_vec[row] = row_factor(row) * nodes.measures[row].value.value();
        }
        for (const edge_t& edge : edges) {
            // Measures follow the blobs in the node list, so with 2 blobs node 3 is row 1. The
            // coefficient is assigned, not added, so a repeated edge counts once.
            const size_t row = edge.meas - nodes.blobs.size();
            R_mat(row, edge.blob) = params.scale * row_factor(row);
        }
    }

    // Must stay ahead of the vectors: the constructor sizes them from it, and members are
    // initialised in order of declaration.
    Ress::matrix_t R_mat;
    Ress::vector_t m_vec;
    Ress::vector_t source;
    Ress::vector_t weight;
};

/// None where the measures hold no charge to derive them from.
std::optional<Ress::Params> solver_params(const PieceNodes& nodes, const SolveParams& params)
{
    Ress::Params rparams;
    if (params.config == SolveParams::zelmor) {
        const double total_wire_charge = total_charge<double>(nodes.measures);
        if (total_wire_charge <= 0) {
            return std::nullopt;
        }
        // For a total of 6000, a scale of 1000 and 2 blobs, lambda is 3 / 6000 * 0.5 * 1000 = 0.25
        // and the tolerance 6000 / 3 / 1000 / 2 * 0.005 = 0.005. Both divide by the total or
        // shrink with it, hence the early return above.
        rparams.lambda = 3.0 / total_wire_charge * 0.5 * params.scale;
        rparams.tolerance = total_wire_charge / 3.0 / params.scale / std::ssize(nodes.blobs) * 0.005;
    } else if (params.config != SolveParams::simple) {
        raise<ValueError>("SolveParams config %s not defined", static_cast<unsigned>(params.config));
    }
    return rparams;
}

void log_fit(const System& system, const SolveParams& params, const Ress::Params& rparams)
{
    const Log::logptr_t log = Log::default_logger();
    log->info("CS params {} {}", params.scale, params.whiten);
    log->info("ress param {} {}", rparams.lambda, rparams.tolerance);
    log->info("R_mat \n{}", String::stringify(system.R_mat));
    log->info("m_vec \n{}", String::stringify(system.m_vec));
    log->info("source \n{}", String::stringify(system.source));
    log->info("weight \n{}", String::stringify(system.weight));
}

void fit(graph_t& piece, const PieceNodes& nodes, const SolveParams& params, bool verbose)
{
    const System system(nodes, piece.edges, params);
    const std::optional<Ress::Params> rparams = solver_params(nodes, params);
    if (!rparams) {
        for (node_t& blob : nodes.blobs) {
            blob.value = {};
        }
        // With every blob at zero nothing is predicted, so the whole of m_vec remains as the
        // misfit.
        piece.prop.chi2_base = system.m_vec.squaredNorm();
        piece.prop.chi2_l1 = 0;
        return;
    }

    if (verbose) {
        log_fit(system, params, *rparams);
    }
    const Ress::vector_t solution =
        Ress::solve(system.R_mat, system.m_vec, *rparams, system.source, system.weight);
    if (verbose) {
        Log::default_logger()->info("solution {}", String::stringify(solution));
    }

    piece.prop.chi2_base = Ress::chi2_base(system.m_vec, system.R_mat * solution);
    piece.prop.chi2_l1 = Ress::chi2_l1(system.m_vec, solution, rparams->lambda);
    for (size_t column = 0; column < nodes.blobs.size(); ++column) {
        // The solution is in units of the scale: at a scale of 1000, 5 means a charge of 5000. The
        // uncertainty becomes 0, which a second solve would read as the weight unless the caller
        // sets a new one.
        nodes.blobs[column].value = {static_cast<float>(solution[column] * params.scale), 0};
    }
}

} // namespace

void unpack(const cluster_graph_t& cgraph, graph_inserter_t subgraphs, const value_t& meas_thresh)
{
    const SliceGraphs slices(cgraph, meas_thresh);
    for (const graph_t& slice_graph : slices.graphs()) {
        connected_subgraphs(slice_graph, subgraphs);
    }
}

// Pieces are numbered from 0 within the slice, and nodes keep their relative order inside a piece.
// A node without edges forms a piece of its own.
void connected_subgraphs(const graph_t& slice_graph, graph_inserter_t subgraphs_out)
{
    if (!slice_graph.prop.islice) {
        raise<ValueError>("Slice graph has no slice");
    }
    DisjointSets sets(slice_graph.nodes.size());
    for (const edge_t& edge : slice_graph.edges) {
        sets.join(edge.blob, edge.meas);
    }
    const Components components = sets.components();

    graph_vector_t pieces(components.count);
    for (size_t index = 0; index < pieces.size(); ++index) {
        pieces[index].prop = {slice_graph.prop.islice, index};
    }
    std::vector<vdesc_t> renumbered(slice_graph.nodes.size());
    for (vdesc_t vertex = 0; vertex < renumbered.size(); ++vertex) {
        renumbered[vertex] = add_node(pieces[components.number[vertex]], slice_graph.nodes[vertex]);
    }
    for (const edge_t& edge : slice_graph.edges) {
        // The joins above put both ends of an edge in one piece, so the blob's piece serves for
        // both.
        pieces[components.number[edge.blob]].edges.push_back({renumbered[edge.blob], renumbered[edge.meas]});
    }
    std::ranges::move(pieces, subgraphs_out);
}

std::vector<vdesc_t> select_ordered(const graph_t& csg, node_t::Kind kind)
{
    std::vector<vdesc_t> selected;
    selected.reserve(csg.nodes.size());
    for (vdesc_t vertex = 0; vertex < csg.nodes.size(); ++vertex) {
        if (csg.nodes[vertex].kind == kind) {
            selected.push_back(vertex);
        }
    }
    // The vertex number breaks ties, so nodes of equal `ordering` come out in a fixed order.
    std::ranges::sort(selected, {},
                      [&](vdesc_t vertex) { return std::pair(csg.nodes[vertex].ordering, vertex); });
    return selected;
}

// Reorders the piece to have its blobs first, each kind by `ordering`, and then takes one of three
// ways: no fit, a plain mean, or the full fit. A piece that lacks blobs or measures comes back
// with its properties only.
graph_t solve(const graph_t& csg, const SolveParams& params, bool verbose)
{
    std::vector<vdesc_t> order = select_ordered(csg, node_t::blob);
    const std::vector<vdesc_t> meas_descs = select_ordered(csg, node_t::meas);
    const size_t nblob = order.size();
    if (nblob == 0 || meas_descs.empty()) {
        return {csg.prop, {}, {}};
    }
    order.insert(order.end(), meas_descs.begin(), meas_descs.end());
    graph_t csg_out = subgraph(csg, order);
    orient(csg_out.edges, nblob);
    // These are views into csg_out.nodes: writing through them changes the result, and the node
    // vector must not be resized while they are in use.
    const PieceNodes nodes{std::span(csg_out.nodes).first(nblob), std::span(csg_out.nodes).subspan(nblob)};

    const auto is_exact = [](const node_t& measure) { return variance(measure) == 0; };
    // Without any variance there is nothing to whiten by, so the nodes go out with the values they
    // came with and no edges.
    if (params.whiten && std::ranges::all_of(nodes.measures, is_exact)) {
        csg_out.edges.clear();
    } else if (params.config == SolveParams::simple && nblob == 1) {
        // A single blob takes the mean of its measures, so 90, 100 and 110 give 100. The edges are
        // then rebuilt to link it to each of them.
        nodes.blobs[0].value = {total_charge<float>(nodes.measures) / std::ssize(nodes.measures), 0};
        csg_out.edges.clear();
        for (vdesc_t meas = 1; meas < csg_out.nodes.size(); ++meas) {
            csg_out.edges.push_back({0, meas});
        }
    } else {
        fit(csg_out, nodes, params, verbose);
    }
    return csg_out;
}

graph_t prune(const graph_t& csg, float threshold)
{
    std::vector<vdesc_t> kept;
    kept.reserve(csg.nodes.size());
    for (vdesc_t vertex = 0; vertex < csg.nodes.size(); ++vertex) {
        const node_t& node = csg.nodes[vertex];
        // Only blobs can be dropped; one exactly at the threshold stays, and so does a NaN. The
        // order of the rest is unchanged, and subgraph removes the edges of the dropped blobs.
        if (!(node.kind == node_t::blob && node.value.value() < threshold)) {
            kept.push_back(vertex);
        }
    }
    return subgraph(csg, kept);
}

// Blobs and measures that appear in none of the graphs are left out; vertices of other kinds stay.
// Blobs that remain take the value and uncertainty of their node.
cluster_graph_t repack(const cluster_graph_t& cgin, const graph_vector_t& csgs)
{
    std::vector<const node_t*> live(boost::num_vertices(cgin));
    for (const graph_t& csg : csgs) {
        for (const node_t& node : csg.nodes) {
            // `at` throws if a node points past the end of this cluster graph.
            live.at(node.orig_desc) = &node;
        }
    }
    const auto is_kept = [&](cluster_vertex_t vertex) {
        const char code = cgin[vertex].code();
        return live[vertex] || (code != 'b' && code != 'm');
    };

    cluster_graph_t cgout = Aux::filter_graph(cgin, is_kept);
    cluster_vertex_t new_vertex = 0;
    for (const cluster_vertex_t vertex : GraphTools::mir(boost::vertices(cgin))) {
        if (const node_t* node = live[vertex]; node && node->kind == node_t::blob) {
            cgout[new_vertex] =
                Aux::with_charge(*cgin[vertex].blob(), node->value.value(), node->value.uncertainty());
        }
        // Counts the kept vertices, on the basis that filter_graph numbers them in their old
        // order: if 0 and 2 of three are kept, 2 becomes 1. It must advance for each kept vertex,
        // not just for blobs.
        new_vertex += is_kept(vertex);
    }
    return cgout;
}

} // namespace Ostrel::Img::CS
