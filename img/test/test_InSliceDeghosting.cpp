/*
 * Checks which blobs the deghosting tags, removes and links in its three rounds. The tables of the
 * first tests describe blobs by wire ranges and charge; `expect_tags` turns them into a cluster,
 * runs the tagging steps directly and compares the tags of the first blob. Later tests send whole
 * clusters through the configured node with `filtered` and compare the blobs and links that
 * remain. The last one takes a simulated frame through tiling, clustering, solving and all three
 * rounds in `imaged`, and expects the same result after channels are renumbered and traces
 * shuffled.
 */
#include "OstrelImg/InSliceDeghosting.h"

#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Frames.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Sketch.h"
#include "OstrelTesting/Tiling.h"

#include <gmock/gmock.h>

#include <tuple>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using Img::InSliceDeghosting;

constexpr int w_dead = 2;

// A blob's tags are bits, and the node's enumerators give their positions. A good blob is expected
// to bear the potentially good bit as well, so this mask has two.
constexpr int good = 1 << InSliceDeghosting::GOOD | 1 << InSliceDeghosting::POTENTIAL_GOOD;
constexpr int potential_good = 1 << InSliceDeghosting::POTENTIAL_GOOD;
constexpr int potential_bad = 1 << InSliceDeghosting::POTENTIAL_BAD;
constexpr int removed = 1 << InSliceDeghosting::TO_BE_REMOVED;

// With the default ranges, a `two_view` and a `three_view` blob share all their u and v wires but
// no w wire: the dead range is 50 to 60, and the other begins at 100.
BlobSketch two_view(float charge, WireRange u = {10, 18}, WireRange v = {30, 40}, int slice = 0)
{
    return {slice, {u, v, {50, 60}}, charge, w_dead};
}

BlobSketch three_view(float charge, WireRange u = {10, 18}, WireRange v = {30, 40}, WireRange w = {100, 110})
{
    return {0, {u, v, w}, charge};
}

// On the same u and v wires as `two_view`, at either edge of the dead w wires.
const BlobSketch before_gap = three_view(1000, {10, 18}, {30, 40}, {40, 50});
const BlobSketch after_gap = three_view(1000, {10, 18}, {30, 40}, {60, 70});

struct TagCase {
    const char* name;
    std::vector<BlobSketch> blobs;
    /// Of the first blob.
    int tags;
    Links links = {};
};

// The blobs' quality has to be tagged first, since the step of either round builds on those tags.
// The node isn't configured, so its default limits apply. Only the blob listed first is checked;
// the others are there to act on it.
void expect_tags(int round, const std::vector<TagCase>& cases, const Detector& detector = small_detector())
{
    const InSliceDeghosting node;
    for (const TagCase& test : cases) {
        const ICluster::pointer cluster = sketched(test.blobs, test.links, detector);
        const cluster_graph_t& graph = cluster->graph();
        InSliceDeghosting::vertex_tags_t tags;
        node.blob_quality_ident(graph, tags);
        if (round == 1) {
            node.local_deghosting(graph, tags);
        } else {
            node.local_deghosting1(graph, tags);
        }
        EXPECT_EQ(tags[oftype(graph, 'b').front()], test.tags) << test.name;
    }
}

// To be removed, a two-view blob with a charge of at most 300 must share its u and v channels with
// a good blob of its slice and have no link to a good one. Neighbours at both edges of its dead
// range spare it, as a track that crosses the gap would have them.
TEST(InSliceDeghosting, Round1TagsFaintBlobsThatGoodOnesExplain)
{
    const BlobSketch faint = two_view(0);
    const BlobSketch elsewhere = three_view(1000);
    // Wires 14 to 22 share 14 to 18 with the good blob, so 4 of 8 are the blob's own and it is
    // just potentially bad. With 15 to 23 it is 5 of 8, and it gets no tag. A neighbour must touch
    // in w alone: u wires 18 to 25 touch 10 to 18 at the edge too, so that blob doesn't count.
    expect_tags(1, {
                       {"alone", {faint}, 0},
                       {"explained", {faint, elsewhere}, removed},
                       {"charge at the threshold", {two_view(300), elsewhere}, removed},
                       {"charge above it", {two_view(301), elsewhere}, good},
                       {"linked to a good blob",
                        {faint, elsewhere, two_view(301, {10, 18}, {30, 40}, 1)},
                        potential_good,
                        {{0, 2}}},
                       {"explained by a faint blob", {faint, three_view(300)}, 0},
                       {"explained in one plane", {faint, three_view(1000, {10, 18}, {80, 90})}, 0},
                       {"explained in another slice", {two_view(0, {10, 18}, {30, 40}, -1), elsewhere}, 0},
                       {"three views", {three_view(0, {10, 18}, {30, 40}, {100, 110}), elsewhere}, 0},
                       {"one neighbour", {faint, before_gap}, removed},
                       {"two neighbours", {faint, before_gap, after_gap}, 0},
                       {"second touches in two planes",
                        {faint, before_gap, three_view(1000, {18, 25}, {30, 40}, {60, 70})},
                        removed},
                       {"second is a wire off",
                        {faint, before_gap, three_view(1000, {10, 18}, {30, 40}, {61, 70})},
                        removed},
                       {"half of its channels its own", {two_view(0, {14, 22}), elsewhere}, potential_bad},
                       {"more than half", {two_view(0, {15, 23}), elsewhere}, 0},
                       {"all shared with a twin", {faint, faint}, potential_bad},
                   });
}

// A blob is explained through shared channels, which the two faces have in common here, but spared
// only by neighbours on its own face. So the same pair of blobs saves it from face 0 and condemns
// it from face 1.
TEST(InSliceDeghosting, OnlyBlobsOfItsOwnFaceSpareABlob)
{
    // Two faces back to back, whose wires of each position are read by one channel.
    static const Detector mirrored = [] {
        Configuration cfg;
        for (const int side : {1, -1}) {
            Configuration face = json(R"({'y': [-300, 300], 'z': [0, 1200], 'planes': [
                {'angle': 1.0471975511965976, 'pitch': 3, 'nwires': 376, 'first_channel': 0},
                {'angle': -1.0471975511965976, 'pitch': 3, 'nwires': 376, 'first_channel': 376},
                {'angle': 0, 'pitch': 3, 'nwires': 400, 'first_channel': 752}]})");
            face["anode_x"] = side * 10;
            face["cathode_x"] = side * 560;
            cfg["faces"].append(face);
        }
        return make_detector("mirrored", cfg);
    }();
    const auto on_face = [](BlobSketch sketch, int face) {
        sketch.face = face;
        return sketch;
    };
    const BlobSketch faint = on_face(two_view(0), 0);
    expect_tags(1,
                {
                    {"neighbours on its face", {faint, on_face(before_gap, 0), on_face(after_gap, 0)}, 0},
                    {"on the other", {faint, on_face(before_gap, 1), on_face(after_gap, 1)}, removed},
                },
                mirrored);
}

TEST(InSliceDeghosting, Round2TagsBlobsCoveredInBothLivePlanes)
{
    const BlobSketch bright = two_view(1000);
    // Too faint to be good. Two of these on the same wires cover nothing until one is linked to a
    // good blob in the next slice and so becomes potentially good.
    const BlobSketch dim = three_view(100);
    const BlobSketch on_u = three_view(1000, {10, 18}, {80, 90});
    const BlobSketch on_v = three_view(1000, {80, 90}, {30, 40}, {200, 210});
    // The limit is 3/4 for both measures, but charge must exceed it while range may equal it.
    // Against a charge of 1000, 751 covers and 750 doesn't. Of the 8 wires from 10 to 18, the
    // range 12 to 20 covers 6, which is enough, and 13 to 20 covers 5, which isn't. A blob tagged
    // for removal keeps its good bits.
    expect_tags(2, {
                       {"alone", {bright}, good},
                       {"covered", {bright, three_view(751)}, good | removed},
                       {"by just 3/4 of the charge", {bright, three_view(750)}, good},
                       {"over just 3/4 of the range", {bright, three_view(1000, {12, 20})}, good | removed},
                       {"over less", {bright, three_view(1000, {13, 20})}, good},
                       {"in one plane", {bright, on_u}, good},
                       {"by one blob in each plane", {bright, on_u, on_v}, good | removed},
                       {"between two neighbours", {bright, before_gap, after_gap}, good},
                       {"by a two-view blob with nothing of its own", {bright, bright}, good},
                       {"by one with many channels of its own",
                        {bright, two_view(1000, {10, 18}, {30, 70})},
                        good | removed},
                       {"by a three-view blob with nothing of its own", {two_view(0), dim, dim}, 0},
                       {"by the same, if it is potentially good",
                        {two_view(0), dim, dim, two_view(1000, {10, 18}, {30, 40}, 1)},
                        removed,
                        {{1, 3}}},
                       {"three views", {three_view(1000), three_view(2000)}, good},
                   });
}

/// A track (0, 1, 2) that lies over dead channels in slice 1, where it is too faint to be good. It leaves a
/// faint ghost (3) and a bright one (4) in slice 0. Blobs 5 and 6 are faint and alone; 6 is close to the
/// track's end.
ICluster::pointer track_with_ghosts()
{
    // Ghosts 3 and 4 repeat the u and v wires of blob 0 with other w wires. Its charge of 5000 is
    // well above 3/4 of 2000, so round 2 can remove the bright one too. No link joins 1 and 2
    // here, so one in the output was made by the node.
    return sketched({{0, {{{10, 18}, {30, 40}, {40, 50}}}, 5000},
                     {1, {{{12, 20}, {32, 42}, {50, 60}}}, 200, w_dead},
                     {2, {{{14, 22}, {34, 44}, {60, 70}}}, 5000},
                     {0, {{{10, 18}, {30, 40}, {200, 210}}}, 0, w_dead},
                     {0, {{{10, 18}, {30, 40}, {300, 310}}}, 2000, w_dead},
                     {2, {{{200, 210}, {200, 210}, {200, 210}}}, 100},
                     {3, {{{14, 22}, {34, 44}, {60, 70}}}, 100}},
                    {{0, 1}, {0, 4}});
}

TEST(InSliceDeghosting, RoundsRemoveGhostsAndKeepATrackOverDeadChannels)
{
    const ICluster::pointer in = track_with_ghosts();
    // Round 1 makes the links afresh: 1 to 2 appears and 0 to 4 goes, while the 'simple' policy
    // yields none here. Rounds 2 and 3 keep the given links between surviving blobs. Round 3 drops
    // faint blobs without a link to a good one; with the limit at 50, blobs 5 and 6 stay with
    // their charge of 100, while 3 goes with its 0.
    const struct {
        const char* config;
        std::vector<int> blobs;
        Links links;
    } cases[] = {
        {"{'config_round': 1}", {0, 1, 2, 4, 5, 6}, {{0, 1}, {1, 2}}},
        {"{'config_round': 1, 'clustering_policy': 'simple'}", {0, 1, 2, 4, 5, 6}, {}},
        {"{'config_round': 2, 'clustering_policy': 'unused'}", {0, 1, 2, 5, 6}, {{0, 1}}},
        {"{'config_round': 2, 'deghost_th': 1}", {0, 1, 2, 3, 4, 5, 6}, {{0, 1}, {0, 4}}},
        {"{'config_round': 3}", {0, 1, 2, 4}, {{0, 1}, {0, 4}}},
        {"{'config_round': 3, 'good_blob_charge_th': 50}", {0, 1, 2, 4, 5, 6}, {{0, 1}, {0, 4}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.config);
        const ICluster::pointer out = filtered<InSliceDeghosting>(in, test.config);
        EXPECT_EQ(out->ident(), in->ident());
        EXPECT_EQ(blob_idents(out->graph()), test.blobs);
        EXPECT_EQ(blob_links(out->graph()), test.links);
        // As many nodes vanish as blobs, so nothing else in the graph is lost.
        EXPECT_EQ(boost::num_vertices(in->graph()) - boost::num_vertices(out->graph()),
                  7 - test.blobs.size());
    }
}

TEST(InSliceDeghosting, Round1LinksPotentiallyBadBlobsOnlyToEachOther)
{
    // All are faint and on the same wires. The twins are potentially bad; the one between them is not.
    const auto faint = [](int slice) { return two_view(0, {10, 18}, {30, 40}, slice); };
    // Links reach from slice 0 to slice 2, from each twin to both on the other side. The blob in
    // slice 1 has no twin in its own slice, so it isn't tagged and gets no link.
    const ICluster::pointer in = sketched({faint(0), faint(0), faint(1), faint(2), faint(2)});
    EXPECT_EQ(blob_links(filtered<InSliceDeghosting>(in)->graph()), (Links{{0, 3}, {0, 4}, {1, 3}, {1, 4}}));
}

TEST(InSliceDeghosting, DryRunLogsTheWorkAndChangesNothing)
{
    const ICluster::pointer in = track_with_ghosts();
    const LogCapture capture(spdlog::level::debug);
    // A dry run also accepts round 4, which is refused otherwise.
    for (const char* config : {"{'dryrun': true}", "{'dryrun': true, 'config_round': 4}"}) {
        const ICluster::pointer out = filtered<InSliceDeghosting>(in, config);
        EXPECT_EQ(nodes_of(out->graph()), nodes_of(in->graph()));
        EXPECT_EQ(edges_of(out->graph()), edges_of(in->graph()));
    }
    // The numbers after `blob_tags` fit pairs of a tag and a count of blobs: 3 good ones (0, 2 and
    // 4), 4 potentially good ones, as blob 1 is linked to 0, and after step 2 one to be removed,
    // which is blob 3.
    EXPECT_THAT(capture.lines(),
                testing::IsSupersetOf({"debug: conf 1 step 1 blob_tags  0 3 2 4",
                                       "debug: conf 1 step 2 blob_tags  0 3 2 4 4 1",
                                       "debug: group_sizes: 0 4", "debug: group_sizes: 2 2"}));
}

TEST(InSliceDeghosting, RejectsBadRoundsPoliciesAndGraphs)
{
    const auto raises_on = [](const ICluster::pointer& in, const char* config, const char* text) {
        return raises<ValueError>([&] { filtered<InSliceDeghosting>(in, config); }, text);
    };
    EXPECT_TRUE(raises_on(nullptr, "{'config_round': 0}", "\"config_round\" is 0"));
    EXPECT_TRUE(raises_on(nullptr, "{'config_round': 4}", "\"config_round\" is 4"));
    EXPECT_TRUE(raises_on(make_cluster({}, {}), "{'clustering_policy': 'none'}", "policy \"none\""));

    const Detector& detector = small_detector();
    // A slice joined straight to a wire, a pair that both rounds refuse to handle.
    const ICluster::pointer miswired =
        make_cluster({make_slice(*detector.anode, 0), detector.face()->plane(0)->wires()[0]}, {{0, 1}});
    EXPECT_TRUE(raises_on(miswired, "{'config_round': 1}", "'s' node connnected to 'w' not implemented!"));
    EXPECT_TRUE(raises_on(miswired, "{'config_round': 2}", "'s' node connnected to 'w' not implemented!"));
}

/// What the example's chain keeps of a frame's blobs up to the point trees, in vertex order: each blob's
/// slice, face, strips and charge, and the positions of the blobs that edges join.
struct Imaged {
    std::vector<std::tuple<double, int, std::vector<std::pair<int, int>>>> places;
    std::vector<float> charges;
    std::vector<std::pair<size_t, size_t>> links;
};

Imaged imaged(const Detector& detector, const IFrame::pointer& frame)
{
    ICluster::pointer cluster = solved(clustered(tile_frame(detector, frame, Views::two_or_three)));
    for (const char* round : {"{'config_round': 1}", "{'config_round': 2}", "{'config_round': 3}"}) {
        cluster = filtered<InSliceDeghosting>(cluster, round);
    }
    const cluster_graph_t& graph = cluster->graph();
    Imaged result;
    // Vertices are replaced by their blob's position in `places`, so that the links of two graphs
    // can be compared.
    std::map<cluster_vertex_t, size_t> position;
    for (const cluster_vertex_t vertex : oftype(graph, 'b')) {
        const IBlob& blob = *graph[vertex].blob();
        std::vector<std::pair<int, int>> strips;
        for (const RayGrid::Strip& strip : blob.shape().strips()) {
            strips.push_back(strip.bounds);
        }
        position[vertex] = result.places.size();
        result.places.emplace_back(blob.slice()->start(), blob.face()->ident(), strips);
        result.charges.push_back(blob.value());
    }
    // Edges that lead to nodes other than blobs find no position and are dropped. The two ends are
    // put in order, so (7, 3) becomes (3, 7), and the list is sorted below, so that the order in
    // which the graph yields its edges doesn't matter.
    for (const auto& edge : boost::make_iterator_range(boost::edges(graph))) {
        const auto one = position.find(boost::source(edge, graph));
        const auto two = position.find(boost::target(edge, graph));
        if (one != position.end() && two != position.end()) {
            result.links.emplace_back(std::minmax(one->second, two->second));
        }
    }
    std::ranges::sort(result.links);
    return result;
}

TEST(InSliceDeghosting, KeepsTheSameBlobsWhateverTheChannelsNumbersAndTheTracesOrder)
{
    const Detector& plain = small_detector();
    const Host::Event event = plain.simulate(6, 5, 0.05);
    const Imaged expected = imaged(plain, event.frame);
    // Without enough blobs, the comparisons below would prove little.
    ASSERT_GT(expected.places.size(), 500);

    const struct {
        const char* what;
        Renumbering renumbering;
        unsigned shuffle = 0;
    } cases[] = {
        {"from 1000", renumbering(plain, 1000)},
        {"from 20000, the planes' blocks in the order w, u, v", renumbering(plain, 20000, {2, 0, 1})},
        {"the planes' blocks in the order v, w, u", renumbering(plain, 0, {1, 2, 0})},
        {"wires in a random order", renumbering(plain, 0, {0, 1, 2}, 7)},
        {"the traces shuffled", renumbering(plain, 0), 11},
        {"all of it", renumbering(plain, 5000, {1, 2, 0}, 13), 17},
    };
    for (int number = 0; const auto& [what, renumbering, shuffle] : cases) {
        SCOPED_TRACE(what);
        // The detector and the frame need the same renumbering, or the charge would land on other
        // wires. The counter gives each detector a name of its own.
        const Detector detector = renumbered(plain, "renumbered" + std::to_string(number++), renumbering);
        const Imaged found = imaged(detector, Testing::renumbered(*event.frame, renumbering, shuffle));
        EXPECT_EQ(found.places, expected.places);
        EXPECT_EQ(found.links, expected.links);
        // The sums of floats come out the same only if they are made in the same order.
        EXPECT_EQ(found.charges, expected.charges);
    }
}

} // namespace
