/*
 * Logs a one-line summary of a cluster graph and counts its groups of blobs.
 */
#include "OstrelImg/GraphLog.h"

#include "OstrelAux/ClusterHelpers.h"

namespace Ostrel::Img {

void dump_cg(const cluster_graph_t& graph, const Log::logptr_t& log, std::string_view blob_label)
{
    // Summing up a graph takes work, so it is skipped when the line wouldn't be logged.
    if (log->should_log(spdlog::level::debug)) {
        const Aux::GraphSummary summary = Aux::summarize(graph);
        log->debug("cluster graph: vertices={} edges={} {}={} bval={} #meas={}", summary.nvertices,
                   summary.nedges, blob_label, summary.nblobs, fmt::streamed(summary.blob_charge),
                   summary.nmeasures);
    }
}

int count_blob_groups(const cluster_graph_t& graph)
{
    return Aux::blob_groups(graph).count;
}

} // namespace Ostrel::Img
