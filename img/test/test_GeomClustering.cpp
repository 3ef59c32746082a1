/*
 * Links blobs of neighbouring slices into clusters and checks the links that come out, both from
 * the nodes and from grouped_geom_clustering called directly on a graph. Blobs are mostly built by
 * hand with a chosen time and w range, so that a link depends on just those two. One test compares
 * a random graph with a brute-force search, edge by edge and in order. The rest cover blobs of two
 * faces, vertex numbering, when BlobClustering emits a cluster, the input it rejects, and how
 * global and local reclustering differ.
 */
#include "OstrelImg/BlobClustering.h"
#include "OstrelImg/GeomClusteringUtil.h"
#include "OstrelImg/GlobalGeomClustering.h"
#include "OstrelImg/InSliceDeghosting.h"
#include "OstrelImg/LocalGeomClustering.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/SimpleBlob.h"
#include "OstrelImg/ImgData.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Tiling.h"

#include <gmock/gmock.h>

#include <random>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

// Gaps between slices are counted in this unit: two slices from slice_at are as many spans apart
// as their arguments differ.
constexpr double span = 2000;

ISlice::pointer slice_at(double spans)
{
    // The frame is borrowed from a slice of the anode, since BlobClustering rejects a slice
    // without one.
    return std::make_shared<Img::Data::Slice>(make_slice(*small_detector().anode, 0)->frame(), 0,
                                              spans * span, span);
}

/// On the first wires of u and v.
IBlob::pointer blob_on(int ident, const ISlice::pointer& slice, WireRange w)
{
    // With u and v the same for all such blobs, whether two of them overlap depends on w alone.
    return make_blob(ident, 0, bare_shape({{{0, 1}, {0, 1}, w}}), slice, small_detector().face());
}

IBlobSet::pointer set_of(const ISlice::pointer& slice, IBlob::vector blobs = {})
{
    // The ident 99 turns up in the messages of the rejection test.
    return std::make_shared<Aux::SimpleBlobSet>(99, slice, std::move(blobs));
}

// One letter per vertex in the order of their numbers: "sbwww" is a slice, its blob and three
// wires.
std::string kinds(const cluster_graph_t& graph)
{
    std::string letters;
    for (const cluster_node_t& node : nodes_of(graph)) {
        letters += node.code();
    }
    return letters;
}

TEST(GeomClustering, EachPolicyLinksItsGapsWithItsTolerances)
{
    struct Case {
        const char* policy;
        double gap;
        /// How many of the blobs 0, 1, 2 and 3 wires aside are linked.
        size_t nlinks;
    };
    // The first blob covers {10, 11} and another lies at {10 + aside, 11 + aside}, so they link if
    // aside < 1 + tolerance: three links mean a tolerance of 2, two mean 1, and one means 0. The
    // gap is rounded to whole spans, so "zelmor" takes 1.49 as 1 with three links, 1.5 as 2 with
    // two links, and 2.5 as 3 with none.
    const Case cases[] = {{"simple", 1, 1},      {"simple", 2, 0},       {"zelmor", 0, 0},
                          {"zelmor", 1, 3},      {"zelmor", 1.49, 3},    {"zelmor", 1.5, 2},
                          {"zelmor", 2.5, 0},    {"zelmor_local", 1, 3}, {"zelmor_local", 2, 3},
                          {"zelmor_local", 3, 0}};
    for (const auto& [policy, gap, nlinks] : cases) {
        SCOPED_TRACE(testing::Message() << policy << " " << gap);
        IBlob::vector blobs = {blob_on(-1, slice_at(0), {10, 11})};
        const ISlice::pointer later = slice_at(gap);
        for (int aside = 0; aside < 4; ++aside) {
            blobs.push_back(blob_on(aside, later, {10 + aside, 11 + aside}));
        }
        const ICluster::pointer cluster = clustered(blobs, policy);
        EXPECT_EQ(blob_links(cluster->graph()).size(), nlinks);

        // Taking the links out and clustering the bare graph again, without groups, must give the
        // same links as the node did.
        cluster_graph_t again = Aux::without_blob_links(cluster->graph());
        Img::grouped_geom_clustering(again, policy);
        EXPECT_EQ(blob_links(again), blob_links(cluster->graph()));
    }
}

/// The edges of "zelmor_local", by comparing all slices and all their blobs.
Edges local_links_by_brute_force(const cluster_graph_t& graph, const Img::vertex_groups_t& groups)
{
    const auto linked = [&](cluster_vertex_t u, cluster_vertex_t v) {
        const auto overlap = [&](int layer) {
            const WireRange a = graph[u].blob()->shape().strips()[layer].bounds;
            const WireRange b = graph[v].blob()->shape().strips()[layer].bounds;
            // Ranges exclude their end, and the tolerance is two wires: {10, 11} links with {12,
            // 13}, as 12 < 13, but not with {13, 14}.
            return a.first - 2 < b.second && b.first < a.second + 2;
        };
        // Layers 2 to 4 are the three wire planes. No groups at all means no restriction, but once
        // there are groups, a blob that has none links to nothing.
        return overlap(2) && overlap(3) && overlap(4) &&
               (groups.empty() || (groups.contains(u) && groups.contains(v) && groups.at(u) == groups.at(v)));
    };
    const std::vector<cluster_vertex_t> slices = oftype(graph, 's');
    Edges edges;
    for (auto i = slices.begin(); i != slices.end(); ++i) {
        for (auto j = i + 1; j != slices.end(); ++j) {
            const double t1 = graph[*i].slice()->start(), t2 = graph[*j].slice()->start();
            // The gap is measured in the span of whichever slice comes first in the list, even if
            // it starts later. This matters as the random slices have unequal spans.
            const long gap = std::lround(std::abs(t1 - t2) / graph[*i].slice()->span());
            const auto between = [&](cluster_vertex_t k) {
                // The product is negative only for a start strictly between the two, so slices
                // that start together don't block each other. With starts at 0, 1 and 2 spans, the
                // first and last aren't compared, even if the middle slice has no blobs.
                return (graph[k].slice()->start() - t1) * (graph[k].slice()->start() - t2) < 0;
            };
            if (gap < 1 || gap > 2 || std::ranges::any_of(slices, between)) {
                continue;
            }
            for (const cluster_vertex_t u : neighbors(graph, *i)) {
                for (const cluster_vertex_t v : neighbors(graph, *j)) {
                    if (linked(u, v)) {
                        edges.emplace_back(u, v);
                    }
                }
            }
        }
    }
    return edges;
}

TEST(GeomClustering, FindsTheEdgesOfASearchOfAllPairsInItsOrder)
{
    // Slices out of order, with gaps, equal starts and unequal spans.
    std::mt19937 engine(1);
    // The standard fixes the numbers that mt19937 yields but not those of its distributions, so a
    // plain remainder gives the same graph with any standard library.
    const auto below = [&](int count) { return static_cast<int>(engine() % count); };
    std::vector<cluster_node_t> nodes;
    Edges edges;
    Img::vertex_groups_t some_groups;
    for (int count = 0; count < 60; ++count) {
        // An index stays good while the vector grows, which a reference would not. It is also the
        // vertex number that the edges use.
        const cluster_vertex_t slice = nodes.size();
        nodes.emplace_back(
            std::make_shared<Img::Data::Slice>(nullptr, 0, below(80) * span, (1 + below(2)) * span));
        for (int left = below(5); left > 0; --left) {
            const int wire = below(12);
            // The blob isn't in the vector yet, so the size is the number it is about to get.
            edges.emplace_back(slice, nodes.size());
            // About one blob in five is left without a group, to cover blobs that may not link at
            // all.
            if (below(5) > 0) {
                some_groups[nodes.size()] = below(2);
            }
            nodes.emplace_back(blob_on(0, nodes[slice].slice(), {wire, wire + 2}));
        }
    }
    const ICluster::pointer cluster = make_cluster(nodes, edges);

    for (const Img::vertex_groups_t& groups : {Img::vertex_groups_t(), some_groups}) {
        cluster_graph_t graph = cluster->graph();
        Img::grouped_geom_clustering(graph, "zelmor_local", groups);
        const Edges all = edges_of(graph);
        // Guards against a graph so sparse that two empty lists would agree.
        EXPECT_GT(all.size(), edges.size() + 10);
        // New edges are appended after those of the input, so the tail holds the links alone.
        // Comparing lists and not sets pins their order too.
        EXPECT_EQ(Edges(all.begin() + edges.size(), all.end()),
                  local_links_by_brute_force(cluster->graph(), groups));
    }
}

TEST(GeomClustering, AnUnknownPolicyIsRejected)
{
    // BlobClustering has to refuse the policy as early as its configuration.
    const std::string text = "policy \"best\" not implemented!";
    Img::BlobClustering clustering;
    EXPECT_TRUE(raises<ValueError>([&] { configure(clustering, "{'policy': 'best'}"); }, text));
    EXPECT_TRUE(raises<ValueError>(
        [] { filtered<Img::GlobalGeomClustering>(make_cluster({}, {}), "{'clustering_policy': 'best'}"); },
        text));
}

/// Of the blob-blob edges, how many join blobs of one face and how many those of two.
std::pair<int, int> links_within_and_across_faces(const cluster_graph_t& graph)
{
    // The pair's default constructor sets both counts to zero.
    std::pair<int, int> counts;
    for (const auto& edge : boost::make_iterator_range(boost::edges(graph))) {
        const cluster_node_t& one = graph[boost::source(edge, graph)];
        const cluster_node_t& two = graph[boost::target(edge, graph)];
        if (one.code() == 'b' && two.code() == 'b') {
            ++(one.blob()->face() == two.blob()->face() ? counts.first : counts.second);
        }
    }
    return counts;
}

TEST(GeomClustering, NeverLinksBlobsOfTwoFaces)
{
    // Tracks before face 0, and their mirror images before face 1: at the same times, on the same wires.
    const Detector& detector = wrapped_detector();
    std::vector<Host::Track> tracks;
    for (const Host::Track& track :
         {Host::Track{{450, -250, 50}, {540, 250, 550}}, Host::Track{{500, 200, 100}, {460, -200, 500}}}) {
        tracks.push_back(track);
        tracks.push_back({{-track.start.x(), track.start.y(), track.start.z()},
                          {-track.end.x(), track.end.y(), track.end.z()}});
    }
    // Mirroring in x alone keeps times and wires the same, so a blob and its image would link if
    // the faces weren't compared.
    const ICluster::pointer cluster = clustered(tile_frame(detector, detector.simulate(tracks).frame));
    const struct {
        const char* what;
        ICluster::pointer out;
    } cases[] = {
        {"BlobClustering", cluster},
        {"GlobalGeomClustering", filtered<Img::GlobalGeomClustering>(cluster)},
        {"InSliceDeghosting", filtered<Img::InSliceDeghosting>(solved(cluster), "{'config_round': 1}")},
    };
    for (const auto& [what, out] : cases) {
        SCOPED_TRACE(what);
        const auto [within, across] = links_within_and_across_faces(out->graph());
        // Without plenty of links inside the faces, finding none across them would prove nothing.
        EXPECT_GT(within, 100);
        EXPECT_EQ(across, 0);
    }
}

TEST(BlobClustering, NumbersVerticesInTimeOrderWhateverTheOrderOfArrival)
{
    const IAnodePlane& anode = *small_detector().anode;
    const ISlice::pointer first = make_slice(anode, 0, {{752 + 398, {1, 1}}});
    const ISlice::pointer second = make_slice(anode, 1, {{752 + 398, {1, 1}}, {5, {1, 1}}});
    // The plane's last wire is 399.
    const IBlob::vector blobs = {blob_on(0, first, {398, 405}), blob_on(1, second, {398, 399})};

    for (const IBlob::vector& arrival : {blobs, IBlob::vector{blobs[1], blobs[0]}}) {
        const ICluster::pointer cluster = clustered(arrival);
        // Blob 3 spans {398, 405}, but just wires 398 and 399 exist: vertices 1 and 6. Vertices 4
        // and 5 are its u and v wires. Blob 7 of the second slice reuses wires 1, 4 and 5, which
        // gives the last three edges, and that slice adds only channel 5 with its wire, vertices 8
        // and 9. Numbers follow time, so both orders of arrival must give this string.
        EXPECT_EQ(kinds(cluster->graph()), "cwsbwwwbcws");
        EXPECT_EQ(blobs_of(cluster->graph()), blobs);
        EXPECT_EQ(cluster->graph()[6].wire()->index(), 399);
        EXPECT_EQ(edges_of(cluster->graph()), (Edges{{0, 1},
                                                     {2, 3},
                                                     {3, 4},
                                                     {3, 5},
                                                     {1, 3},
                                                     {3, 6},
                                                     {3, 7},
                                                     {8, 9},
                                                     {7, 10},
                                                     {4, 7},
                                                     {5, 7},
                                                     {1, 7}}));
    }
}

TEST(BlobClustering, EmitsOneClusterPerRunOfAFrameAndOneAtEveryEndOfStream)
{
    const IAnodePlane& anode = *small_detector().anode;
    const ISlice::pointer of_frame_7 = make_slice(anode, 3, {}, 7);
    Img::BlobClustering node;
    Img::BlobClustering::output_queue out;

    node(set_of(of_frame_7, {blob_on(0, of_frame_7, {0, 1})}), out);
    // Same frame, so the node goes on collecting and emits nothing.
    node(set_of(make_slice(anode, 4, {}, 7)), out);
    EXPECT_THAT(out, IsEmpty());

    // The first set of another frame releases the cluster of frame 7 and starts the run of frame
    // 8.
    node(set_of(make_slice(anode, 0, {}, 8)), out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0]->ident(), 7);
    // There is one slice vertex for two sets: the slice that came without blobs leaves none.
    EXPECT_EQ(kinds(out[0]->graph()), "sbwww");

    // The first null ends the run of frame 8, which had no blobs. The second comes with nothing
    // collected and still yields an empty cluster, with ident 0, before the null that marks the
    // end of the stream.
    for (const int ident : {8, 0}) {
        out.clear();
        node(nullptr, out);
        ASSERT_THAT(out, ElementsAre(testing::NotNull(), nullptr));
        EXPECT_EQ(out[0]->ident(), ident);
        EXPECT_EQ(kinds(out[0]->graph()), "");
    }
}

TEST(BlobClustering, RejectsASetWithoutAFrameAndCarriesOn)
{
    Img::BlobClustering node;
    Img::BlobClustering::output_queue out;
    const auto frameless = std::make_shared<Img::Data::Slice>(nullptr, 0, 0, span);
    EXPECT_TRUE(raises<ValueError>([&] { node(set_of(nullptr), out); }, "blob set 99 has no slice"));
    EXPECT_TRUE(raises<ValueError>([&] { node(set_of(frameless), out); }, "blob set 99 has no frame"));
    // The rejected sets must not spoil the node: it still answers with a cluster and the closing
    // null.
    node(nullptr, out);
    EXPECT_EQ(out.size(), 2);
}

TEST(BlobClustering, RejectsABlobWithoutAFace)
{
    // The slice does have a frame, so it isn't the check for one that fails here.
    const IBlob::vector blobs = {make_blob(4, 0, bare_shape({}), slice_at(0), nullptr)};
    EXPECT_TRUE(raises<ValueError>([&] { clustered(blobs); }, "blob 4 needs a face"));
}

TEST(Reclustering, GlobalMayMergeGroupsWhileLocalOnlySplitsThem)
{
    // 0 and 1 overlap and are linked, 1 and 2 overlap but aren't, 2 and 3 are linked but far apart.
    std::vector<cluster_node_t> nodes;
    // Slice i becomes vertex 2i and its blob vertex 2i + 1, one span after the last. The input
    // links {1, 3} and {5, 7} thus join blobs 0 with 1 and 2 with 3.
    for (int ident = 0; ident < 4; ++ident) {
        nodes.emplace_back(slice_at(ident));
        nodes.emplace_back(
            blob_on(ident, nodes.back().slice(), ident < 3 ? WireRange(0, 2) : WireRange(50, 52)));
    }
    const ICluster::pointer in = make_cluster(nodes, {{0, 1}, {1, 3}, {2, 3}, {4, 5}, {5, 7}, {6, 7}}, 5);

    const LogCapture capture(spdlog::level::debug);
    const ICluster::pointer global = filtered<Img::GlobalGeomClustering>(in);
    // The old links are dropped and made anew: 0, 1 and 2 overlap within two spans and all link,
    // across the input's groups, while 3 is left alone.
    EXPECT_THAT(blob_links(global->graph()), ElementsAre(Pair(0, 1), Pair(0, 2), Pair(1, 2)));
    EXPECT_THAT(capture.lines(),
                testing::Contains("debug: cluster graph: vertices=8 edges=7 #blob=4 bval=0(+/-0) #meas=0"));

    const ICluster::pointer local = filtered<Img::LocalGeomClustering>(in);
    // Only blobs of one input group may link, so 0 and 1 stay joined, 2 gains no link to them, and
    // 2 and 3 part as they are too far from each other. That leaves three clusters.
    EXPECT_EQ(edges_of(local->graph()), (Edges{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {1, 3}}));
    EXPECT_THAT(capture.lines(), testing::Contains("debug: out #clusters 3"));

    // A dry run returns the links of the input, even the one between 2 and 3 that the policy would
    // not make.
    const ICluster::pointer dry = filtered<Img::LocalGeomClustering>(in, "{'dryrun': true}");
    EXPECT_EQ(edges_of(dry->graph()), edges_of(in->graph()));

    for (const ICluster::pointer& out : {global, local, dry}) {
        EXPECT_EQ(out->ident(), 5);
        EXPECT_EQ(nodes_of(out->graph()), nodes);
    }
}

} // namespace
