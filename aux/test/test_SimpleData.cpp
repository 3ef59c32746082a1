/*
 * Checks the plain frame, measure and slice helpers on tiny inputs made by hand. The tests share
 * no state; where one needs geometry, it takes the anode of the small test detector.
 */
#include "OstrelAux/FrameTools.h"
#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleMeasure.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelAux/SliceTools.h"

#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

namespace {

TEST(SimpleFrame, TagsSelectTracesInTheOrderOfTheirLists)
{
    ITrace::vector traces;
    for (int channel = 0; channel < 3; ++channel) {
        traces.push_back(std::make_shared<Aux::SimpleTrace>(channel, 0, ITrace::ChargeSequence()));
    }
    const auto frame = std::make_shared<Aux::SimpleFrame>(1, 0, traces);
    frame->tag_traces("wiener", {1}, {5});
    frame->tag_traces("broken", {3});
    // A second call for a tag replaces its first list, and the summary with it: {1} and {5} are
    // gone, and the tag now gives traces 2 and 0 in that order.
    frame->tag_traces("wiener", {2, 0});

    EXPECT_THAT(frame->trace_tags(), ElementsAre("broken", "wiener"));
    EXPECT_THAT(frame->trace_summary("wiener"), ElementsAre());
    EXPECT_THAT(Aux::tagged_traces(frame, "wiener"), ElementsAre(traces[2], traces[0]));
    EXPECT_THAT(Aux::tagged_traces(frame, "absent"), ElementsAre());
    EXPECT_EQ(Aux::tagged_traces(frame, ""), traces);
    // Tagging took the index 3 although the traces end at 2, so the error comes only when the tag
    // is looked up.
    EXPECT_TRUE(raises<ValueError>([&] { Aux::tagged_traces(frame, "broken"); }, "lists trace 3"));
}

TEST(SimpleMeasure, WithoutAnIdentOfItsOwnTakesItsSmallestChannels)
{
    const IAnodePlane& anode = *small_detector().anode;
    const IChannel::vector channels = {anode.channel(12), anode.channel(5), anode.channel(9)};
    // Both -1 and INT_MAX count as having no ident. The smallest of 12, 5 and 9 then stands in.
    for (const auto& [id, ident] : {std::pair{7, 7}, {-1, 5}, {INT_MAX, 5}}) {
        EXPECT_EQ(Aux::SimpleMeasure(id, WirePlaneId(), {}, channels).ident(), ident);
    }
    EXPECT_EQ(Aux::SimpleMeasure(-1).ident(), INT_MAX);
}

TEST(SliceTools, BinningCoversTheStartsInBinsOfOneSpan)
{
    const IAnodePlane& anode = *small_detector().anode;
    const ISlice::vector slices = {make_slice(anode, 5), make_slice(anode, 2), make_slice(anode, 3)};
    const Binning bins = Aux::binning(slices.begin(), slices.end());
    // Each bin spans (12000 - 4000) / 4 = 2000. Slices 2, 3 and 5 start in the first, second and
    // fourth bins, and the gap at 4 keeps a bin of its own.
    EXPECT_EQ(std::tuple(bins.nbins(), bins.min(), bins.max()), std::tuple(4, 4000, 12000));
    EXPECT_EQ(Aux::binning(slices.end(), slices.end()).nbins(), 0);
}

} // namespace
