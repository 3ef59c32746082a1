/*
 * Checks that the samples of a frame are summed by channel into slices of a fixed number of ticks.
 * `run` configures and calls either of two slicers, one that fills a queue and one that returns a
 * slice frame, and `describe` turns the slices of both into text, so that the same expectations
 * serve for both. With the frame of `make_frame` and the default span of 4 ticks, slice n starts
 * at 100 + 200 * n ns.
 */
#include "OstrelImg/SumSlice.h"

#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::IsEmpty;

/// Frame 9, at 100 ns with ticks of 50 ns.
std::shared_ptr<Aux::SimpleFrame> make_frame(const std::vector<Aux::SimpleTrace>& traces)
{
    ITrace::vector shared;
    for (const Aux::SimpleTrace& trace : traces) {
        shared.push_back(std::make_shared<Aux::SimpleTrace>(trace));
    }
    return std::make_shared<Aux::SimpleFrame>(9, 100, shared, 50);
}

/// Each as "ident@start+span channel=charge ...".
std::vector<std::string> describe(const auto& slices)
{
    std::vector<std::string> texts;
    for (const ISlice::pointer& slice : slices) {
        if (!slice) {
            texts.push_back("null");
            continue;
        }
        // The map sorts the channels, so the text does not depend on the order of the activity.
        std::map<int, float> by_channel;
        for (const auto& [channel, charge] : slice->activity()) {
            by_channel[channel->ident()] = charge.value();
            EXPECT_EQ(charge.uncertainty(), 0);
        }
        texts.push_back(fmt::format("{}@{}+{}", slice->ident(), slice->start(), slice->span()));
        for (const auto& [channel, value] : by_channel) {
            texts.back() += fmt::format(" {}={}", channel, value);
        }
    }
    return texts;
}

template <typename Slicer, typename Output>
Output run(const IFrame::pointer& frame, const std::string& keys)
{
    Slicer slicer;
    // The anode's key follows `keys` directly, so `keys` has to be empty or end with a comma.
    configure(slicer, "{" + keys + "'anode': '" + small_detector().tn + "'}");
    Output output;
    EXPECT_TRUE(slicer(frame, output));
    return output;
}

std::vector<std::string> queued(const IFrame::pointer& frame, const std::string& keys = "")
{
    return describe(run<Img::SumSlices, Img::SumSlices::output_queue>(frame, keys));
}

ISliceFrame::pointer framed(const IFrame::pointer& frame, const std::string& keys = "")
{
    return run<Img::SumSlicer, ISliceFrame::pointer>(frame, keys);
}

TEST(SumSlice, SumsEverySampleThatIsNotZero)
{
    ITrace::ChargeSequence sparse(200);
    sparse[10] = 1;
    sparse[100] = 2;
    sparse[199] = NAN;
    // Tick 3 + 10 = 13 falls into slice 3 together with ticks 14 and 15, which gives 1 + 10 + 20 =
    // 31, and tick 16 goes to slice 4. NaN differs from 0 and is summed too. Channel 99999 yields
    // no slice.
    const auto frame = make_frame({{5, 3, sparse}, {5, 14, {10, 20, -7}}, {6, 12, {4, -4}}, {99999, 0, {1}}});
    frame->tag_traces("second", {1});

    // Channel 6 stays with a sum of 0, because its samples 4 and -4 are not zero themselves.
    const auto all =
        ElementsAre("3@700+200 5=31 6=0", "4@900+200 5=-7", "25@5100+200 5=2", "50@10100+200 5=nan");
    EXPECT_THAT(queued(frame), all);
    // The tag selects the trace with index 1 alone, whose ticks 14 to 16 all lie in slice 1 of 10
    // ticks.
    EXPECT_THAT(queued(frame, "'tag': 'second', 'tick_span': 10,"), ElementsAre("1@600+500 5=23"));

    const ISliceFrame::pointer out = framed(frame);
    EXPECT_THAT(describe(out->slices()), all);
    EXPECT_EQ(std::pair(out->ident(), out->time()), std::pair(9, 100.0));
    EXPECT_EQ(out->slices().at(0)->frame(), frame);
}

TEST(SumSlice, AFrameWithoutChargeIsPaddedOnlyInAStream)
{
    const IFrame::pointer frame = make_frame({{5, 0, {0, 0}}});
    const LogCapture log;
    EXPECT_THAT(framed(frame)->slices(), IsEmpty());
    // The padding slice starts at 0, not at the frame's 100 ns.
    EXPECT_THAT(queued(frame), ElementsAre("0@0+200"));
    // One line after two calls: only one of the slicers warns.
    EXPECT_THAT(log.lines(), ElementsAre("warning: frame=9 time=0.0001 ms, made no slices"));
    EXPECT_THAT(queued(frame, "'pad_empty': false,"), IsEmpty());
    EXPECT_THAT(queued(frame, "'slice_eos': true,"), ElementsAre("0@0+200", "null"));
}

TEST(SumSlice, SliceEosEndsEachFrameWithOneNull)
{
    const IFrame::pointer frame = make_frame({{5, 0, {1}}});
    const std::string keys = "'slice_eos': true,";
    EXPECT_THAT(queued(frame, keys), ElementsAre("0@100+200 5=1", "null"));
    EXPECT_THAT(describe(framed(frame, keys)->slices()), ElementsAre("0@100+200 5=1", "null"));
    // A null frame gives one null as well, without a padding slice before it.
    EXPECT_THAT(queued(nullptr, keys), ElementsAre("null"));
}

TEST(SumSlice, RejectsNegativeTicksAndAnEmptySpan)
{
    // Integer division takes -1 / 4 to 0, so an unchecked tick -1 could pass for part of slice 0.
    EXPECT_TRUE(raises<ValueError>([] { queued(make_frame({{5, -1, {1, 1}}})); }, "tick -1"));
    // The span is rejected even when there is no frame to slice.
    EXPECT_TRUE(raises<ValueError>([] { queued(nullptr, "'tick_span': 0,"); }, "tick_span"));
}

} // namespace
