/*
 * Checks the measures that grouping adds to a cluster graph, by turning each one into a line of
 * text. Small graphs of slices, blobs and channels are built by hand and passed through `grouped`,
 * and `describe_measures` then lists the measures of the result in the order in which the graph
 * yields them. The cases cover blobs that share channels within a slice, a channel read on both
 * faces of an anode, and the refusal of a channel without a plane.
 */
#include "OstrelImg/BlobGrouping.h"

#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

/// Each measure as its ident, plane, signal and neighbours.
std::vector<std::string> describe_measures(const cluster_graph_t& graph)
{
    std::vector<std::string> lines;
    for (const cluster_vertex_t vertex : oftype(graph, 'm')) {
        const IMeasure& measure = *graph[vertex].measure();
        // The set sorts the neighbours as text, so a line does not depend on the order of the
        // edges.
        std::set<std::string> members;
        for (const cluster_vertex_t other : neighbors(graph, vertex)) {
            members.insert(String::format(" %c%d", graph[other].code(), graph[other].ident()));
        }
        lines.push_back(
            String::format("%d %s %s", measure.ident(), measure.planeid().layer(), measure.signal()));
        for (const std::string& member : members) {
            lines.back() += member;
        }
    }
    return lines;
}

TEST(BlobGrouping, SumsTheChannelsThatBlobsShareInEachSliceAndPlane)
{
    const Detector& detector = small_detector();
    const ISlice::pointer first = make_slice(
        *detector.anode, 0, {{1, {5, 3}}, {2, {7, 4}}, {376, {8, 1}}, {377, {9, 2}}, {752, {6, 1}}}, 4);
    const ISlice::pointer second = make_slice(*detector.anode, 1, {{1, {20, 2}}}, 4);
    const ICluster::pointer in =
        clustered({make_blob(0, 0, bare_shape({{{1, 3}, {1, 2}, {0, 1}}}), first, detector.face()),
                   make_blob(1, 0, bare_shape({{{2, 3}, {0, 1}, {9, 10}}}), first, detector.face()),
                   make_blob(2, 0, bare_shape({{{1, 3}, {0, 1}, {9, 10}}}), second, detector.face())});

    const ICluster::pointer out = grouped(in);
    EXPECT_EQ(out->ident(), 4);
    // Blobs 0 and 1 share u wire 2, so one measure takes channels 1 and 2: 5 + 7 = 12, with √(3² +
    // 4²) = 5 as uncertainty. Their v wires differ, which gives two measures. In the second slice
    // channel 2 has no activity and adds nothing, yet stays linked. A "?" marks a measure without
    // channels, as for w wire 9.
    EXPECT_THAT(describe_measures(out->graph()),
                ElementsAre("0 U 12(+/-5) b0 b1 c1 c2", "1 V 9(+/-2) b0 c377", "2 V 8(+/-1) b1 c376",
                            "3 W 6(+/-1) b0 c752", "4 ? 0(+/-0) b1", "5 U 20(+/-2) b2 c1 c2",
                            "6 V 0(+/-0) b2 c376", "7 ? 0(+/-0) b2"));

    // A second pass must neither add nor renumber measures.
    const ICluster::pointer again = grouped(out);
    EXPECT_EQ(describe_measures(again->graph()), describe_measures(out->graph()));
    EXPECT_EQ(edges_of(again->graph()), edges_of(out->graph()));
}

TEST(BlobGrouping, AWrappedChannelJoinsTheBlobsOfBothFaces)
{
    const IAnodePlane& anode = *wrapped_detector().anode;
    const ISlice::pointer slice = make_slice(anode, 0, {{80, {50, 1}}});
    // Channel 80 reads wire 80 on one face and wire 5 on the other, so its 50 counts once for both
    // blobs.
    const ICluster::pointer out = grouped(
        clustered({make_blob(0, 0, bare_shape({{{80, 81}, {0, 1}, {0, 1}}}), slice, anode.faces()[0]),
                   make_blob(1, 0, bare_shape({{{5, 6}, {0, 1}, {0, 1}}}), slice, anode.faces()[1])}));
    EXPECT_EQ(describe_measures(out->graph()).front(), "0 U 50(+/-1) b0 b1 c80");
}

TEST(BlobGrouping, RejectsAChannelOfNoPlane)
{
    struct StrayChannel : IChannel {
        int ident() const override { return 17; }
        int index() const override { return 0; }
        const IWire::vector& wires() const override { return none; }
        WirePlaneId planeid() const override { return WirePlaneId(); }
        IWire::vector none;
    };
    const Detector& detector = small_detector();
    const ISlice::pointer slice = make_slice(*detector.anode, 0);
    // The edges go by position in the list of vertices and form a chain from slice to blob, wire
    // and channel.
    const ICluster::pointer in =
        make_cluster({slice, make_blob(0, 0, {}, slice, detector.face()),
                      detector.face()->plane(0)->wires()[0], std::make_shared<StrayChannel>()},
                     {{0, 1}, {1, 2}, {2, 3}});
    EXPECT_TRUE(raises<ValueError>([&] { grouped(in); }, "channel 17 has the plane index -1"));
}

} // namespace
