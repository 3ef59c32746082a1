/*
 * Replaces the blob links of a cluster graph with ones found from geometry. Each input graph is
 * copied without its blob links, the copy is linked anew under the configured policy, and the
 * result goes out as a new cluster with the ident of the input. A null input marks the end of the
 * stream and yields a null output.
 */
#include "OstrelImg/GlobalGeomClustering.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/SimpleCluster.h"
#include "OstrelImg/GeomClusteringUtil.h"
#include "OstrelImg/GraphLog.h"
#include "OstrelUtil/NamedFactory.h"

#include <json/writer.h>

OSTREL_FACTORY(GlobalGeomClustering, Ostrel::Img::GlobalGeomClustering, Ostrel::INamed,
               Ostrel::IClusterFilter, Ostrel::IConfigurable)

namespace Ostrel::Img {

GlobalGeomClustering::GlobalGeomClustering() : Aux::Logger("GlobalGeomClustering", "img") {}

void GlobalGeomClustering::configure(const Configuration& cfg)
{
    log->debug("{}", fmt::streamed(cfg));
    // The name is looked up only when a graph is clustered, so an unknown one raises ValueError
    // there and not here.
    m_clustering_policy = get(cfg, "clustering_policy", m_clustering_policy);
}

Configuration GlobalGeomClustering::default_configuration() const
{
    Configuration cfg;
    cfg["clustering_policy"] = m_clustering_policy;
    return cfg;
}

bool GlobalGeomClustering::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS");
        return true;
    }
    const auto dump = [this](const cluster_graph_t& graph) { dump_cg(graph, log, "#blob"); };

    const cluster_graph_t& in_graph = in->graph();
    dump(in_graph);
    log->debug("in #clusters {}", Log::lazy(count_blob_groups, in_graph));

    cluster_graph_t cg_new_bb = Aux::without_blob_links(in_graph);
    log->debug("rm bb:");
    dump(cg_new_bb);

    grouped_geom_clustering(cg_new_bb, m_clustering_policy);
    log->debug("out #clusters {}", Log::lazy(count_blob_groups, cg_new_bb));
    log->debug("in_graph:");
    dump(in_graph);
    log->debug("out:");
    dump(cg_new_bb);

    // The graph is moved away here, so it must be counted and dumped before.
    out = std::make_shared<Aux::SimpleCluster>(std::move(cg_new_bb), in->ident());
    return true;
}

} // namespace Ostrel::Img
