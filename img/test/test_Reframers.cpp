/*
 * Turns blobs back into frames with two reframers and compares the traces as text. BlobSetReframer
 * spreads a blob's charge, or its slice's activity, over the channels of its wires and the ticks
 * of its slice. BlobReframer goes through the blobs of a cluster to their slices and adds up the
 * slices' activity by channel. The helpers build blobs and slices directly, so each expected
 * sample can be worked out by hand.
 */
#include "OstrelAux/FrameTools.h"
#include "OstrelAux/SimpleBlob.h"
#include "OstrelAux/SimpleCluster.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelImg/BlobReframer.h"
#include "OstrelImg/BlobSetReframer.h"
#include "OstrelImg/ImgData.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"

#include <fmt/ranges.h>
#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::IsEmpty;

/// Each as "channel@tbin: samples".
std::vector<std::string> traces_of(const IFrame::pointer& frame, const std::string& tag = "")
{
    std::vector<std::string> texts;
    for (const ITrace::pointer& trace : Aux::tagged_traces(frame, tag)) {
        texts.push_back(
            fmt::format("{}@{}: {}", trace->channel(), trace->tbin(), fmt::join(trace->charge(), " ")));
    }
    return texts;
}

std::tuple<int, double, double> ident_time_tick(const IFrame::pointer& frame)
{
    return {frame->ident(), frame->time(), frame->tick()};
}

/// Of charge 24 ± 48. By default on the channels 1, 2, 376 and 752 of the small detector.
IBlob::pointer blob_on(const ISlice::pointer& slice,
                       const IAnodeFace::pointer& face = small_detector().face(),
                       const WireRanges& wires = {{{1, 3}, {0, 1}, {0, 1}}})
{
    return std::make_shared<Aux::SimpleBlob>(0, 24, 48, bare_shape(wires), slice, face);
}

IFrame::pointer reframe_set(const IBlob::vector& blobs, const std::string& keys = "{}")
{
    Img::BlobSetReframer reframer;
    configure(reframer, keys);
    IFrame::pointer frame;
    EXPECT_TRUE(reframer(std::make_shared<Aux::SimpleBlobSet>(7, nullptr, blobs), frame));
    return frame;
}

TEST(BlobSetReframer, SpreadsTheChosenMeasureOfTheChosenSource)
{
    const IBlob::pointer blob = blob_on(
        make_slice(*small_detector().anode, 5, {{1, {2, 20}}, {2, {4, 40}}, {376, {6, 60}}, {752, {8, 80}}}));
    // The slice spans four ticks of 500. In u, 24 is shared by two channels and four ticks, 3
    // each; v and w have one channel, so 6.
    EXPECT_THAT(traces_of(reframe_set({blob})),
                ElementsAre("1@0: 3 3 3 3", "2@0: 3 3 3 3", "376@0: 6 6 6 6", "752@0: 6 6 6 6"));
    EXPECT_THAT(traces_of(reframe_set({blob}, "{'tick': 2000, 'measure': 'error'}")),
                ElementsAre("1@0: 24", "2@0: 24", "376@0: 48", "752@0: 48"));
    // A slice of 2000 covers 1.8 ticks of 1100 and gets two. Activity belongs to its channel, so
    // it is divided by the ticks but not among the channels: 2 becomes 1 and 1.
    EXPECT_THAT(traces_of(reframe_set({blob}, "{'tick': 1100, 'source': 'activity', 'measure': ''}")),
                ElementsAre("1@0: 1 1", "2@0: 2 2", "376@0: 3 3", "752@0: 4 4"));
    EXPECT_THAT(traces_of(reframe_set({blob}, "{'tick': 2000, 'source': 'act', 'measure': 'uncertainty'}")),
                ElementsAre("1@0: 20", "2@0: 40", "376@0: 60", "752@0: 80"));
}

TEST(BlobSetReframer, StartsWithTheEarliestSliceAndTagsByAnode)
{
    const Detector other = make_detector("reframed", json(R"({"ident": 2, "faces": [{
        "anode_x": 0, "cathode_x": 9, "y": [0, 9], "z": [0, 9], "planes": [
            {"angle": 1, "pitch": 3, "nwires": 3, "first_channel": 10},
            {"angle": -1, "pitch": 3, "nwires": 3, "first_channel": 20},
            {"angle": 0, "pitch": 3, "nwires": 3, "first_channel": 30}]}]})"));
    // The later slice is listed first. The frame still starts with slice 5, at 10000, and slice 8
    // begins at 16000, three ticks of 2000 later.
    const IFrame::pointer frame = reframe_set(
        {blob_on(make_slice(*other.anode, 8), other.face()), blob_on(make_slice(*small_detector().anode, 5))},
        "{'tick': 2000, 'frame_tag': 'blobs'}");
    EXPECT_EQ(ident_time_tick(frame), std::tuple(7, 10000, 2000));
    EXPECT_THAT(frame->frame_tags(), ElementsAre("blobs"));
    EXPECT_THAT(traces_of(frame, "anode2"), ElementsAre("11@3: 12", "12@3: 12", "20@3: 24", "30@3: 24"));
    // Traces keep the order of the blobs: the first blob took indices 0 to 3.
    EXPECT_THAT(frame->tagged_traces("anode0"), ElementsAre(4, 5, 6, 7));

    // Without blobs there is no slice to take a time from, so the frame starts at 0.
    const IFrame::pointer empty = reframe_set({});
    EXPECT_EQ(ident_time_tick(empty), std::tuple(7, 0, 500));
    EXPECT_THAT(empty->frame_tags(), IsEmpty());
    EXPECT_THAT(empty->trace_tags(), IsEmpty());
}

TEST(BlobSetReframer, RejectsBadSettingsAndBlobs)
{
    for (const auto& bad :
         std::map<std::string, std::string>{{"{'measure': 'charge'}", "unknown type of measure: charge"},
                                            {"{'source': 'blobs'}", "unknown type of source: blobs"},
                                            {"{'tick': 0}", "\"tick\" is 0"}}) {
        EXPECT_TRUE(raises<ValueError>([&] { reframe_set({}, bad.first); }, bad.second));
    }
    const ISlice::pointer slice = make_slice(*small_detector().anode, 0);
    // Ranges exclude their end, so 370 to 377 runs one wire past the last, 375.
    for (const WireRange& outside : {WireRange(-1, 2), WireRange(370, 377)}) {
        EXPECT_TRUE(
            raises<ValueError>([&] { reframe_set({blob_on(slice, small_detector().face(), {outside})}); },
                               "of plane 0, which has 376"));
    }
    // This slice was made without activity, so there is none to find for the blob's channels.
    EXPECT_THROW(reframe_set({blob_on(slice)}, "{'source': 'activity'}"), std::out_of_range);
}

/// Frame 3, with one trace over the given ticks if there are any.
IFrame::pointer source_frame(double time, double tick, int tbin = 0, size_t nticks = 0)
{
    ITrace::shared_vector traces;
    if (nticks > 0) {
        // The samples are zero, so the trace contributes only its extent, from tbin to tbin +
        // nticks.
        traces = std::make_shared<ITrace::vector>(
            1, std::make_shared<Aux::SimpleTrace>(0, tbin, std::vector<float>(nticks)));
    }
    return std::make_shared<Aux::SimpleFrame>(3, time, traces, tick);
}

ISlice::pointer slice_of(const IFrame::pointer& frame, double start, double span,
                         const std::map<int, float>& charges = {{5, 6}})
{
    auto slice = std::make_shared<Img::Data::Slice>(frame, 0, start, span);
    for (const auto& [channel, charge] : charges) {
        slice->assign(small_detector().anode->channel(channel), {charge, 1});
    }
    return slice;
}

/// Of cluster 8, which has one blob for each entry.
IFrame::pointer reframe_cluster(const ISlice::vector& slices)
{
    // The graph holds blobs alone, with neither slice nodes nor edges, so the slices have to be
    // reached through the blobs. A slice given twice makes two blobs that share it.
    cluster_graph_t graph;
    for (const ISlice::pointer& slice : slices) {
        boost::add_vertex(blob_on(slice), graph);
    }
    IFrame::pointer frame;
    EXPECT_TRUE(Img::BlobReframer()(std::make_shared<Aux::SimpleCluster>(graph, 8), frame));
    EXPECT_THAT(frame->frame_tags(), ElementsAre("reframe"));
    return frame;
}

TEST(BlobReframer, SpreadsEachSliceOnceInChannelOrder)
{
    const IFrame::pointer source = source_frame(0, 500, 0, 6);
    const ISlice::pointer first = slice_of(source, 500, 1000, {{40, 8}, {2, 0}, {17, 2}});
    const IFrame::pointer frame = reframe_cluster(
        {first, slice_of(source, 1000, 1000, {{40, 2}}), first, slice_of(source, 0, 400, {{3, 9}})});
    // The slice "first" covers ticks 1 and 2 and counts once: 8 / 2 = 4 each on channel 40. The
    // second adds 1 to ticks 2 and 3, making 4 5 1. A span of 400 holds no whole tick, so channel
    // 3 gets a trace of zeros.
    EXPECT_THAT(traces_of(frame), ElementsAre("2@0: 0 0 0 0 0 0", "3@0: 0 0 0 0 0 0", "17@0: 0 1 1 0 0 0",
                                              "40@0: 0 4 5 1 0 0"));
}

TEST(BlobReframer, PlacesTheSlicesOfEitherKindOfSlicer)
{
    struct Case {
        const char* what;
        ISlice::pointer slice;
        std::string trace;
    };
    // A frame with traces has its time subtracted, (8000 - 7000) / 500 = tick 2; one without has
    // not, 1000 / 500 = 2. The new traces start at 0 and reach the end of the source traces or of
    // the slice, whichever is later. In floating point 0.3 / 0.1 falls just below 3, so plain
    // truncation would lose a tick.
    const std::vector<Case> cases = {
        {"summed, with the frame's time", slice_of(source_frame(7000, 500, 0, 5), 8000, 1000),
         "5@0: 0 0 3 3 0"},
        {"past the end of the traces", slice_of(source_frame(0, 500, 0, 3), 1000, 1000), "5@0: 0 0 3 3"},
        {"traces that start late", slice_of(source_frame(0, 500, 3, 2), 1000, 1000), "5@0: 0 0 3 3 0"},
        {"just short of whole ticks", slice_of(source_frame(0.4, 0.1, 0, 1), 0.7, 0.3), "5@0: 0 0 0 2 2 2"},
        {"masked, without the frame's time", slice_of(source_frame(7000, 500), 1000, 1000), "5@0: 0 0 3 3"},
    };
    for (const auto& [what, slice, trace] : cases) {
        const IFrame::pointer frame = reframe_cluster({slice});
        EXPECT_THAT(traces_of(frame), ElementsAre(trace)) << what;
        // Ident, time and tick come from the frame behind the slice, not from the cluster, whose
        // ident is 8.
        EXPECT_EQ(ident_time_tick(frame), ident_time_tick(slice->frame())) << what;
    }
    // -1000 / 500 is tick -2, before the frame begins, and is rejected even though the slice
    // reaches into tick 1.
    EXPECT_TRUE(raises<ValueError>([] { reframe_cluster({slice_of(source_frame(0, 500), -1000, 2000)}); },
                                   "tick -2"));
}

TEST(BlobReframer, AClusterWithoutBlobsGivesAFrameWithoutTraces)
{
    // With no slice there is no source frame, so the cluster's ident serves, with time 0 and a
    // tick of 500.
    const IFrame::pointer frame = reframe_cluster({});
    EXPECT_EQ(ident_time_tick(frame), std::tuple(8, 0, 500));
    EXPECT_THAT(traces_of(frame), IsEmpty());
}

} // namespace
