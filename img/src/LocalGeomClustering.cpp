/*
 * Redoes the blob links of a cluster graph while taking account of the group each blob was in
 * before. The call operator numbers the groups of the input, makes a copy without blob links, lets
 * grouped_geom_clustering work on that copy under the configured policy, and passes input, copy
 * and dry-run flag to filter_output. A null input marks the end of the stream and gives a null
 * output.
 */
#include "OstrelImg/LocalGeomClustering.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelImg/DryRun.h"
#include "OstrelImg/GeomClusteringUtil.h"
#include "OstrelImg/GraphLog.h"
#include "OstrelUtil/NamedFactory.h"

#include <json/writer.h>

OSTREL_FACTORY(LocalGeomClustering, Ostrel::Img::LocalGeomClustering, Ostrel::INamed, Ostrel::IClusterFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

vertex_groups_t by_blob_vertex(const Components& groups)
{
    vertex_groups_t map;
    map.reserve(groups.number.size());
    for (cluster_vertex_t vertex = 0; vertex < groups.number.size(); ++vertex) {
        // A negative number means that the vertex is in no group, so it gets no entry: numbers {0,
        // -1, 1} give the map {0: 0, 2: 1}.
        if (groups.number[vertex] >= 0) {
            map.emplace(vertex, groups.number[vertex]);
        }
    }
    return map;
}

} // namespace

LocalGeomClustering::LocalGeomClustering() : Aux::Logger("LocalGeomClustering", "img") {}

void LocalGeomClustering::configure(const Configuration& cfg)
{
    log->debug("{}", fmt::streamed(cfg));
    m_dryrun = get(cfg, "dryrun", m_dryrun);
    m_clustering_policy = get(cfg, "clustering_policy", m_clustering_policy);
}

Configuration LocalGeomClustering::default_configuration() const
{
    Configuration cfg;
    cfg["dryrun"] = m_dryrun;
    cfg["clustering_policy"] = m_clustering_policy;
    return cfg;
}

bool LocalGeomClustering::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS");
        return true;
    }
    const cluster_graph_t& in_graph = in->graph();
    log->debug("in_graph: {}", Log::lazy(Aux::dumps, in_graph));
    const Components clusters = Aux::blob_groups(in_graph);
    log->debug("in #clusters {}", clusters.count);

    cluster_graph_t cg_new_bb = Aux::without_blob_links(in_graph);
    log->debug("rm bb: {}", Log::lazy(Aux::dumps, cg_new_bb));

    // The map's keys are vertices of in_graph but are used on the copy, so both graphs must number
    // their vertices alike.
    grouped_geom_clustering(cg_new_bb, m_clustering_policy, by_blob_vertex(clusters));
    log->debug("out #clusters {}", Log::lazy(count_blob_groups, cg_new_bb));
    log->debug("in: {}", Log::lazy(Aux::dumps, in_graph));
    log->debug("out: {}", Log::lazy(Aux::dumps, cg_new_bb));

    // The graph is moved from here, so anything that logs it has to come before.
    out = filter_output(*in, std::move(cg_new_bb), m_dryrun);
    return true;
}

} // namespace Ostrel::Img
