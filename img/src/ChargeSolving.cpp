/*
 * Finds the charges of blobs in a cluster graph by solving it in subgraphs, each tied to one
 * slice, in rounds of one weighting strategy each. A round sets the blob weights, solves, and
 * prunes blobs by the charge threshold; its result is the input of the next round, so the order of
 * the strategies matters. configure() checks the strategy and solver names against the two tables
 * here, which lets operator() look them up without a further test. At the end the subgraphs are
 * put back together with the input graph into a new cluster of the same ident.
 */
#include "OstrelImg/ChargeSolving.h"

#include "OstrelAux/SimpleCluster.h"
#include "OstrelImg/CSGraph.h"
#include "OstrelImg/GraphLog.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/String.h"

#include <boost/container/flat_set.hpp>

#include <cmath>
#include <map>

OSTREL_FACTORY(ChargeSolving, Ostrel::Img::ChargeSolving, Ostrel::INamed, Ostrel::IClusterFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

/// That of a blob which nothing speaks for.
constexpr float full_weight = 9;

/// The weight of the blob at a vertex, which is fitted in the given slice.
using blob_weighting_t = float (*)(const cluster_graph_t&, cluster_vertex_t, const ISlice&);

float blob_weight_uniform(const cluster_graph_t& /*cgraph*/, cluster_vertex_t /*blob*/,
                          const ISlice& /*slice*/)
{
    return full_weight;
}

// Counts the distinct slices among the blob's own and those of its neighboring blobs: in slice 7
// with neighbors in 6, 8 and 8 the weight is 3, and a lone blob gets 1.
float blob_weight_simple(const cluster_graph_t& cgraph, cluster_vertex_t blob, const ISlice& slice)
{
    boost::container::flat_set<int> slice_idents{slice.ident()};
    for (const cluster_vertex_t other : neighbors_oftype<IBlob::pointer>(cgraph, blob)) {
        slice_idents.insert(cgraph[other].blob()->slice()->ident());
    }
    return static_cast<float>(slice_idents.size());
}

// Divides the full weight by 3 for a charged neighbor at an earlier time and by 3 again for one at
// a later time: 9 with none, 3 with one side, 1 with both. Several neighbors on one side count
// once, and those below least_charge or with the same start count for neither side.
float blob_weight_zelmor(const cluster_graph_t& cgraph, cluster_vertex_t blob, const ISlice& slice)
{
    constexpr float least_charge = 300;
    constexpr float reduction = 3;

    // Starts are compared in whole nanoseconds.
    const double cent_time = std::trunc(slice.start());
    bool prev_con = false;
    bool next_con = false;
    for (const cluster_vertex_t other : neighbors(cgraph, blob)) {
        const auto* neighbor = std::get_if<IBlob::pointer>(&cgraph[other].ptr);
        if (neighbor && (*neighbor)->value() >= least_charge) {
            const double time = std::trunc((*neighbor)->slice()->start());
            prev_con |= time < cent_time;
            next_con |= time > cent_time;
        }
    }
    return full_weight / (next_con ? reduction : 1) / (prev_con ? reduction : 1);
}

using blob_weighting_lut = std::map<std::string, blob_weighting_t>;

const blob_weighting_lut gStrategies = {
    {"uniform", blob_weight_uniform},
    {"simple", blob_weight_simple},
    {"zelmor", blob_weight_zelmor},
};

const std::map<std::string, CS::SolveParams::Config> gSolveParamsConfigMap = {
    {"simple", CS::SolveParams::simple},
    {"zelmor", CS::SolveParams::zelmor},
};

// The weight goes into the second place of the node's value, beside the charge, over whatever the
// last solve left there; measurements are not touched. It is worked out from the input graph
// through orig_desc, so charges solved in earlier rounds do not change it.
void set_weights(CS::graph_t& sg, const cluster_graph_t& cgraph, blob_weighting_t weight_of)
{
    for (CS::node_t& node : sg.nodes) {
        if (node.kind == CS::node_t::blob) {
            node.value = {node.value.value(), weight_of(cgraph, node.orig_desc, *sg.prop.islice)};
        }
    }
}

void dump_sg(const CS::graph_t& sg, const Log::logptr_t& log)
{
    // The sums below serve the log line alone, so they are skipped unless trace output is on.
    if (!log->should_log(spdlog::level::trace)) {
        return;
    }
    size_t nblob = 0;
    CS::value_t bval, mval;
    for (const CS::node_t& node : sg.nodes) {
        const bool is_blob = node.kind == CS::node_t::blob;
        nblob += is_blob;
        (is_blob ? bval : mval) += node.value;
    }
    log->trace("cs graph: slice={} index={} vertices={} edges={} nblob={} bval={} nmeas={} mval={}",
               sg.prop.islice->ident(), sg.prop.index, sg.nodes.size(), sg.edges.size(), nblob,
               fmt::streamed(bval), sg.nodes.size() - nblob, fmt::streamed(mval));
}

} // namespace

ChargeSolving::ChargeSolving() : Aux::Logger("ChargeSolving", "img") {}

void ChargeSolving::configure(const Configuration& cfg)
{
    m_meas_thresh = {get(cfg, "meas_value_threshold", m_meas_thresh.value()),
                     get(cfg, "meas_error_threshold", m_meas_thresh.uncertainty())};
    m_blob_thresh = {get(cfg, "blob_value_threshold", m_blob_thresh.value()),
                     get(cfg, "blob_error_threshold", m_blob_thresh.uncertainty())};
    m_lasso_tolerance = get(cfg, "lasso_tolerance", m_lasso_tolerance);
    m_lasso_minnorm = get(cfg, "lasso_minnorm", m_lasso_minnorm);

    m_weighting_strategies = get<std::vector<std::string>>(cfg, "weighting_strategies");
    for (const std::string& strategy : m_weighting_strategies) {
        if (!gStrategies.contains(strategy)) {
            raise<ValueError>("Unknown weighting strategy: %s", String::printable(strategy));
        }
    }
    for (const std::string& strategy : m_weighting_strategies) {
        log->debug("weighting strategy: {}", strategy);
    }

    m_solve_config = get(cfg, "solve_config", m_solve_config);
    if (!gSolveParamsConfigMap.contains(m_solve_config)) {
        raise<ValueError>("Unknown SolveParams::Config: %s", String::printable(m_solve_config));
    }
    log->debug("SolveParams::Config: {}", m_solve_config);
    m_whiten = get(cfg, "whiten", m_whiten);
}

Configuration ChargeSolving::default_configuration() const
{
    Configuration cfg;
    cfg["meas_value_threshold"] = m_meas_thresh.value();
    cfg["meas_error_threshold"] = m_meas_thresh.uncertainty();
    cfg["blob_value_threshold"] = m_blob_thresh.value();
    cfg["blob_error_threshold"] = m_blob_thresh.uncertainty();
    cfg["lasso_tolerance"] = m_lasso_tolerance;
    cfg["lasso_minnorm"] = m_lasso_minnorm;
    for (const std::string& strategy : m_weighting_strategies) {
        cfg["weighting_strategies"].append(strategy);
    }
    cfg["solve_config"] = m_solve_config;
    cfg["whiten"] = m_whiten;
    return cfg;
}

bool ChargeSolving::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS at call={}", m_count++);
        return true;
    }
    const cluster_graph_t& in_graph = in->graph();
    dump_cg(in_graph, log);

    CS::graph_vector_t sgs;
    CS::unpack(in_graph, std::back_inserter(sgs), m_meas_thresh);

    const CS::SolveParams sparams{.config = gSolveParamsConfigMap.at(m_solve_config), .whiten = m_whiten};
    // With an empty list of strategies the subgraphs reach repack() unsolved and unpruned.
    for (const std::string& strategy : m_weighting_strategies) {
        log->debug("cluster: {} strategy={}", in->ident(), strategy);
        const blob_weighting_t weight_of = gStrategies.at(strategy);
        for (CS::graph_t& sg : sgs) {
            set_weights(sg, in_graph, weight_of);
            // A blob pruned here is no longer there for the strategies that follow.
            sg = CS::prune(CS::solve(sg, sparams), m_blob_thresh.value());
        }
    }
    for (const CS::graph_t& sg : sgs) {
        dump_sg(sg, log);
    }
    log->debug("count={} cluster={} solved nsubclusters={} over nstrategies={}", m_count, in->ident(),
               sgs.size(), m_weighting_strategies.size());

    out = std::make_shared<Aux::SimpleCluster>(CS::repack(in_graph, sgs), in->ident());
    // Raises the counter once for the whole call, after the line above has logged the same number.
    // The end of the stream counts as a call too.
    log->debug("call={} cluster={} nvertices={} nedges={}", m_count++, in->ident(),
               boost::num_vertices(out->graph()), boost::num_edges(out->graph()));
    return true;
}

} // namespace Ostrel::Img
