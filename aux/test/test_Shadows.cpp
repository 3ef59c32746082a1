/*
 * Compares the shadow graphs of blobs and clusters with a slow count over all pairs of blobs, on
 * simulated events with wrapped wires. `brute_force` gives the expected blob shadows directly, and
 * the cluster test derives its own expectation from them through the group numbers. Blobs are
 * named by their position in the list of `oftype`, not by their vertex in the cluster graph.
 */
#include "OstrelAux/ClusterShadow.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Tiling.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Ostrel;
using namespace Ostrel::Aux;
using namespace Ostrel::Testing;
using GraphTools::mir;

/// Two vertices, the smaller first, and a packed plane id.
using shadows_t = std::multiset<std::tuple<size_t, size_t, int>>;

// A multiset keeps repeated edges, so a graph with one too many fails. The ends are not put in
// order either, so the source must be the smaller one.
template <typename Graph>
shadows_t shadows_in(const Graph& graph)
{
    shadows_t shadows;
    for (const auto& edge : mir(boost::edges(graph))) {
        shadows.emplace(boost::source(edge, graph), boost::target(edge, graph), graph[edge].wpid.ident());
    }
    return shadows;
}

/// Compares every wire of every blob with every wire of every other.
shadows_t brute_force(const cluster_graph_t& cg, char view)
{
    const std::vector<cluster_vertex_t> blobs = oftype(cg, 'b');
    // A set, because two blobs that have several wires of a plane in common still make only one
    // shadow there.
    std::set<shadows_t::value_type> shadows;
    for (size_t one = 0; one < blobs.size(); ++one) {
        for (size_t two = one + 1; two < blobs.size(); ++two) {
            // Only blobs of the same slice can shadow each other.
            if (cg[blobs[one]].blob()->slice()->ident() != cg[blobs[two]].blob()->slice()->ident()) {
                continue;
            }
            for (const cluster_vertex_t a : neighbors_oftype<IWire::pointer>(cg, blobs[one])) {
                for (const cluster_vertex_t b : neighbors_oftype<IWire::pointer>(cg, blobs[two])) {
                    const WirePlaneId plane = cg[a].wire()->planeid();
                    // By wire, both blobs must have the very same vertex, and the whole plane id
                    // counts. By channel, different wires will do, and only the layer is kept.
                    if (view == 'w' && a == b) {
                        shadows.emplace(one, two, plane.ident());
                    } else if (view == 'c' && cg[a].wire()->channel() == cg[b].wire()->channel()) {
                        shadows.emplace(one, two, plane.layer());
                    }
                }
            }
        }
    }
    return {shadows.begin(), shadows.end()};
}

ICluster::pointer wrapped_event()
{
    const Detector& detector = wrapped_detector();
    return clustered(tile_frame(detector, detector.simulate(4).frame));
}

TEST(BlobShadow, AgreesWithBruteForceOnWrappedWires)
{
    const ICluster::pointer cluster = wrapped_event();
    const cluster_graph_t& cg = cluster->graph();

    const shadows_t by_wire = shadows_in(BlobShadow::shadow(cg, 'w'));
    const shadows_t by_channel = shadows_in(BlobShadow::shadow(cg, 'c'));
    EXPECT_EQ(by_wire, brute_force(cg, 'w'));
    EXPECT_EQ(by_channel, brute_force(cg, 'c'));
    // Makes sure that the event is rich enough for the comparisons above to mean something.
    EXPECT_GT(by_wire.size(), 100);
    // Blobs with a common wire also share its channel, while a wrapped channel can join blobs that
    // have no wire in common.
    EXPECT_GT(by_channel.size(), by_wire.size());

    EXPECT_TRUE(raises<ValueError>([&] { BlobShadow::shadow(cg, 'x'); }, "unknown shadow view 'x'"));
}

TEST(ClusterShadow, JoinsDifferentClustersOncePerPlane)
{
    const ICluster::pointer cluster = wrapped_event();
    const cluster_graph_t& cg = cluster->graph();
    const std::vector<cluster_vertex_t> blobs = oftype(cg, 'b');
    const Components groups = blob_groups(cg);

    std::set<shadows_t::value_type> expected;
    for (const auto& [one, two, plane] : brute_force(cg, 'w')) {
        // `minmax` returns references, which stay valid because both numbers are elements of
        // `groups`.
        const auto [first, second] = std::minmax(groups.number[blobs[one]], groups.number[blobs[two]]);
        if (first != second) {
            // Many pairs of blobs can lead to the same two clusters and plane; the set leaves one
            // of them.
            expected.emplace(first, second, plane);
        }
    }
    ASSERT_GT(expected.size(), 5);

    ClusterShadow::blob_cluster_map_t clusters;
    const ClusterShadow::graph_t shadows = ClusterShadow::shadow(cg, BlobShadow::shadow(cg, 'w'), clusters);
    EXPECT_EQ(shadows_in(shadows), shadows_t(expected.begin(), expected.end()));
    ClusterShadow::blob_cluster_map_t direct_clusters;
    // The way straight from the cluster graph must give the same edges and the same map as the one
    // through blob shadows.
    EXPECT_EQ(shadows_in(ClusterShadow::shadow(cg, 'w', direct_clusters)), shadows_in(shadows));
    EXPECT_EQ(direct_clusters, clusters);
    EXPECT_EQ(boost::num_vertices(shadows), groups.count);
    for (const cluster_vertex_t blob : blobs) {
        ASSERT_EQ(clusters.at(blob), groups.number[blob]);
    }
    // Edges are added by ascending rival, so the neighbours of each cluster must come out sorted.
    for (const size_t vertex : mir(boost::vertices(shadows))) {
        const auto [first, last] = boost::adjacent_vertices(vertex, shadows);
        EXPECT_TRUE(std::is_sorted(first, last));
    }
}

} // namespace
