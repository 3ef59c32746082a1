/*
 * Exercises the shadow code on each incoming graph and records the outcome for inspection. Blob
 * shadows for the 'w' view lead to cluster shadows, whose edges are written to a file in the
 * working directory together with the blobs at both ends. Related counts then go to the debug log,
 * and the output is a cluster made from the input's graph and ident. A null input marks the end of
 * the stream and gives a null output.
 */
#include "OstrelImg/TestClusterShadow.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/ClusterShadow.h"
#include "OstrelAux/SimpleCluster.h"
#include "OstrelImg/GraphLog.h"
#include "OstrelUtil/NamedFactory.h"

#include <fstream>

OSTREL_FACTORY(TestClusterShadow, Ostrel::Img::TestClusterShadow, Ostrel::INamed, Ostrel::IClusterFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

namespace ClusterShadow = Aux::ClusterShadow;

constexpr const char* file_name = "TestClusterShadow.log";

void write_edges(const ClusterShadow::graph_t& shadows, const ClusterShadow::blob_cluster_map_t& clusters,
                 spdlog::logger& log)
{
    // Lists the blobs of each cluster, the reverse of the blob-to-cluster map. Cluster 0 with
    // blobs 3 and 7 is then printed as "0 {3 7 } ".
    const auto c2b = ClusterShadow::cluster_blobs(shadows, clusters);
    // Opening truncates the file, so it keeps just the edges of the latest graph.
    std::ofstream file(file_name);
    const auto write_cluster = [&](size_t cluster) {
        file << cluster << " {";
        for (const cluster_vertex_t blob : c2b[cluster]) {
            file << blob << ' ';
        }
        file << "} ";
    };

    for (const auto& edge : GraphTools::mir(boost::edges(shadows))) {
        const size_t tail = boost::source(edge, shadows);
        const size_t head = boost::target(edge, shadows);
        log.debug("tail: {}, head: {}", tail, head);
        write_cluster(tail);
        file << shadows[edge].wpid.layer() << "-> ";
        write_cluster(head);
        file << '\n';
    }
    file.close();
    // Tested after close(), which flushes the buffer, so a late write error shows up here as well
    // as a failed open.
    if (!file) {
        log.error("failed to write \"{}\" in the working directory", file_name);
    }
}

} // namespace

TestClusterShadow::TestClusterShadow() : Aux::Logger("TestClusterShadow", "img") {}

bool TestClusterShadow::operator()(const ICluster::pointer& in, ICluster::pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS");
        return true;
    }
    const cluster_graph_t& cg = in->graph();
    dump_cg(cg, log);

    const auto blob_shadows = Aux::BlobShadow::shadow(cg, 'w');
    ClusterShadow::blob_cluster_map_t clusters;
    const auto cluster_shadows = ClusterShadow::shadow(cg, blob_shadows, clusters);
    log->debug("clusters.size(): {} ", clusters.size());

    write_edges(cluster_shadows, clusters, *log);

    // Puts blob counts reached by different routes side by side: vertices of the shadow graph,
    // entries in the cluster map, and 'b' vertices of the input graph.
    const std::pair<const char*, size_t> counters[] = {{"cs_edges", boost::num_edges(cluster_shadows)},
                                                       {"cs_vertices", boost::num_vertices(cluster_shadows)},
                                                       {"nblobs", boost::num_vertices(blob_shadows)},
                                                       {"nblobs_clusters", clusters.size()},
                                                       {"nblobs_clusters_tmp", Aux::blob_groups(cg).count},
                                                       {"nblobs_filter", oftype(cg, 'b').size()}};
    for (const auto& [name, count] : counters) {
        log->debug("{} : {} ", name, count);
    }
    dump_cg(cg, log);

    out = std::make_shared<Aux::SimpleCluster>(cg, in->ident());
    return true;
}

} // namespace Ostrel::Img
