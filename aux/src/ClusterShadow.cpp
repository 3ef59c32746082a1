/*
 * Reduces shadows between blobs to shadows between clusters, a cluster being one group of
 * `blob_groups`. Both overloads of `shadow` number the groups, collect for each one the later
 * groups it meets and on which plane, and leave the building of the graph to `assemble`. A vertex
 * of the result has the number of its group, so the graph and the filled `clusters` belong
 * together, and `cluster_blobs` needs both from the same call.
 */
#include "OstrelAux/ClusterShadow.h"

#include "OstrelAux/ClusterHelpers.h"

#include <algorithm>

namespace Ostrel::Aux::ClusterShadow {

using GraphTools::mir;

namespace {

/// By cluster, each later cluster that it shadows with the packed id of the plane; in any order, with
/// repeats.
using rivals_t = std::vector<std::vector<std::pair<int, int>>>;

// `rivals` must have one list for each group, since its positions become the tails of edges.
// `clusters` is emptied first, so nothing from an earlier call stays in it.
graph_t assemble(const cluster_graph_t& cg, char view, const Components& groups, rivals_t rivals,
                 blob_cluster_map_t& clusters)
{
    graph_t shadows(groups.count, Graph{view});

    const std::vector<cluster_vertex_t> blobs = oftype(cg, 'b');
    clusters.clear();
    clusters.reserve(blobs.size());
    for (const cluster_vertex_t vertex : blobs) {
        const IBlob& blob = *cg[vertex].blob();
        const size_t cluster = groups.number[vertex];
        clusters.emplace(vertex, cluster);
        ++shadows[cluster].nblobs;
        shadows[cluster].value += {blob.value(), blob.uncertainty()};
    }

    for (size_t cluster = 0; cluster < rivals.size(); ++cluster) {
        auto& list = rivals[cluster];
        // Sorting puts repeats side by side, which `unique` needs, and also adds the edges by
        // ascending rival: (4,1), (2,1), (4,1) becomes (2,1), (4,1), hence two edges.
        std::ranges::sort(list);
        list.erase(std::unique(list.begin(), list.end()), list.end());
        for (const auto& [rival, plane] : list) {
            boost::add_edge(cluster, rival, Edge{WirePlaneId(plane)}, shadows);
        }
    }
    return shadows;
}

} // namespace

graph_t shadow(const cluster_graph_t& cg, const BlobShadow::graph_t& blob_shadows,
               blob_cluster_map_t& clusters)
{
    const Components groups = blob_groups(cg);
    rivals_t rivals(groups.count);
    for (const auto& edge : mir(boost::edges(blob_shadows))) {
        const int one = groups.number[blob_shadows[boost::source(edge, blob_shadows)].desc];
        const int two = groups.number[blob_shadows[boost::target(edge, blob_shadows)].desc];
        // Shadows within a cluster are dropped. The smaller number is the tail, so that 5-2 and
        // 2-5 reach the same list and count as repeats there.
        if (one != two) {
            rivals[std::min(one, two)].emplace_back(std::max(one, two), blob_shadows[edge].wpid.ident());
        }
    }
    return assemble(cg, blob_shadows[boost::graph_bundle].stype, groups, std::move(rivals), clusters);
}

graph_t shadow(const cluster_graph_t& cg, char view, blob_cluster_map_t& clusters)
{
    const Components groups = blob_groups(cg);
    rivals_t rivals(groups.count);
    // The overlaps are used as pairs of cluster numbers right away, so this way needs no graph of
    // blob shadows.
    BlobShadow::visit_overlaps(cg, view, groups.number, [&](const auto& overlaps) {
        for (const BlobShadow::Overlap& overlap : overlaps) {
            rivals[overlap.tail].emplace_back(overlap.head, overlap.plane);
        }
    });
    return assemble(cg, view, groups, std::move(rivals), clusters);
}

std::vector<std::vector<cluster_vertex_t>> cluster_blobs(const graph_t& shadows,
                                                         const blob_cluster_map_t& clusters)
{
    std::vector<std::vector<cluster_vertex_t>> blobs(boost::num_vertices(shadows));
    for (const auto& [blob, cluster] : clusters) {
        blobs.at(cluster).push_back(blob);
    }
    for (auto& list : blobs) {
        // The hash map yields its blobs in no fixed order; sorting makes the lists repeatable.
        std::ranges::sort(list);
    }
    return blobs;
}

} // namespace Ostrel::Aux::ClusterShadow
