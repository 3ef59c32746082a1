#include "OstrelAux/ClusterShadow.h"

#include "OstrelAux/ClusterHelpers.h"

#include <algorithm>

namespace Ostrel::Aux::ClusterShadow {

using GraphTools::mir;

namespace {

/// By cluster, each later cluster that it shadows with the packed id of the plane; ascending, without
/// repeats.
std::vector<std::vector<std::pair<int, int>>> later_rivals(const BlobShadow::graph_t& blob_shadows,
                                                           const Components& groups)
{
    std::vector<std::vector<std::pair<int, int>>> rivals(groups.count);
    for (const auto& edge : mir(boost::edges(blob_shadows))) {
        const int one = groups.number[blob_shadows[boost::source(edge, blob_shadows)].desc];
        const int two = groups.number[blob_shadows[boost::target(edge, blob_shadows)].desc];
        if (one != two) {
            rivals[std::min(one, two)].emplace_back(std::max(one, two), blob_shadows[edge].wpid.ident());
        }
    }
    for (auto& list : rivals) {
        std::ranges::sort(list);
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return rivals;
}

} // namespace

graph_t shadow(const cluster_graph_t& cg, const BlobShadow::graph_t& blob_shadows,
               blob_cluster_map_t& clusters)
{
    const Components groups = blob_groups(cg);
    graph_t shadows(groups.count, blob_shadows[boost::graph_bundle]);

    clusters.clear();
    clusters.reserve(boost::num_vertices(blob_shadows));
    for (const cluster_vertex_t vertex : oftype(cg, 'b')) {
        const IBlob& blob = *cg[vertex].blob();
        const size_t cluster = groups.number[vertex];
        clusters.emplace(vertex, cluster);
        ++shadows[cluster].nblobs;
        shadows[cluster].value += {blob.value(), blob.uncertainty()};
    }

    const auto rivals = later_rivals(blob_shadows, groups);
    for (size_t cluster = 0; cluster < rivals.size(); ++cluster) {
        for (const auto& [rival, plane] : rivals[cluster]) {
            boost::add_edge(cluster, rival, Edge{WirePlaneId(plane)}, shadows);
        }
    }
    return shadows;
}

std::vector<std::vector<cluster_vertex_t>> cluster_blobs(const graph_t& shadows,
                                                         const blob_cluster_map_t& clusters)
{
    std::vector<std::vector<cluster_vertex_t>> blobs(boost::num_vertices(shadows));
    for (const auto& [blob, cluster] : clusters) {
        blobs.at(cluster).push_back(blob);
    }
    for (auto& list : blobs) {
        std::ranges::sort(list);
    }
    return blobs;
}

} // namespace Ostrel::Aux::ClusterShadow
