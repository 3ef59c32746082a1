/*
 * Masks small hand-made frames and compares the traces that come out with those that went in, by
 * value and by pointer. A trace that the mask doesn't change must come out as the same object, and
 * a changed one as a new object on the same channel and first tick. The other tests cover the
 * choice of tags and the failures on a missing anode or mask.
 */
#include "OstrelImg/FrameMasking.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Frames.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"
#include "OstrelUtil/NamedFactory.h"

#include <gmock/gmock.h>

#include <climits>

namespace Ostrel {
namespace {

using namespace Testing;
using testing::ElementsAre;
using testing::IsEmpty;

class FrameMasking : public testing::Test {
protected:
    void SetUp() override { example_detector(); }

    Img::FrameMasking node;
};

TEST_F(FrameMasking, ZeroesTheMaskedTicksAndCopiesOnlyWhatChanges)
{
    const ITrace::ChargeSequence samples = {1, 2, 0, 0, 5};
    // The samples sit at ticks 10 to 14 and a range excludes its end, so {11, 14} zeroes ticks 11,
    // 12 and 13. Ranges that are empty, reversed or outside the trace do nothing, and {12, 14}
    // meets samples that are zero already, so these leave the trace as it was.
    const std::vector<std::pair<Waveform::TickRangeList, ITrace::ChargeSequence>> cases = {
        {{{11, 14}}, {1, 0, 0, 0, 5}},
        {{{14, 99}, {0, 11}}, {0, 2, 0, 0, 0}},
        {{{INT_MIN, INT_MAX}}, {0, 0, 0, 0, 0}},
        {{{0, 10}, {15, 20}, {11, 11}, {15, 10}}, samples},
        {{{12, 14}}, samples},
        {{}, samples},
    };
    configure(node);
    for (const auto& [ranges, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(ranges));
        const ITrace::vector traces = {make_trace(7, 10, samples), make_trace(8, 10, samples)};
        // Channel 8 is masked under "other" alone, which the node must ignore.
        const auto in =
            tagged_frame({{"gauss", traces}}, {{"bad", {{7, ranges}}}, {"other", {{8, {{0, 99}}}}}});
        const IFrame::pointer out = filtered(node, in);

        const ITrace::pointer masked = out->traces()->at(0);
        EXPECT_EQ(masked->charge(), expected);
        EXPECT_EQ(masked->channel(), 7);
        EXPECT_EQ(masked->tbin(), 10);
        EXPECT_EQ(masked == traces[0], expected == samples);
        EXPECT_EQ(out->traces()->at(1), traces[1]);
        EXPECT_EQ(out->masks(), in->masks());
    }
}

TEST_F(FrameMasking, KeepsTheListedTagsOnceEachInTheListsOrder)
{
    const ITrace::pointer a = make_trace(0, 0, {1}), b = make_trace(1, 0, {2}), c = make_trace(2, 0, {3});
    const auto in = tagged_frame({{"gauss", {a, b}}, {"raw", {c}}}, {{"noisy", {}}});
    in->tag_traces("wiener", {2, 0}, {30, 10});
    configure(node, "{'cm_tag': 'noisy', 'trace_tags': ['wiener', 'gauss', 'wiener', 'absent']}");
    const IFrame::pointer out = filtered(node, in);

    // "wiener" comes first in the list and brings c and a with 30 and 10; "gauss" then adds a and
    // b, so a appears twice. The second "wiener" adds nothing, "absent" becomes a tag, and c is
    // here through "wiener", not "raw".
    EXPECT_THAT(*out->traces(), ElementsAre(c, a, a, b));
    EXPECT_THAT(out->trace_tags(), ElementsAre("absent", "gauss", "wiener"));
    EXPECT_THAT(out->tagged_traces("wiener"), ElementsAre(0, 1));
    EXPECT_THAT(out->trace_summary("wiener"), ElementsAre(30, 10));
    EXPECT_THAT(out->tagged_traces("gauss"), ElementsAre(2, 3));
    EXPECT_EQ(out->frame_tags(), in->frame_tags());
    EXPECT_EQ(node.default_configuration()["trace_tags"], json("['wiener']"));

    configure(node, "{'trace_tags': null}");
    EXPECT_THAT(*filtered(node, in)->traces(), IsEmpty());
    EXPECT_EQ(node.default_configuration()["trace_tags"], json("[]"));
}

TEST_F(FrameMasking, NeedsAnAnodeAndTheMask)
{
    EXPECT_TRUE(raises<FactoryException>([&] { node.configure(json("{}")); }, "Empty type:name string"));

    configure(node);
    const IFrame::pointer in = tagged_frame({});
    // Starting from a non-null output shows that the failing call clears it.
    IFrame::pointer out = in;
    EXPECT_TRUE(raises<RuntimeError>([&] { node(in, out); }, "no ChannelMask with name bad"));
    EXPECT_EQ(out, nullptr);
}

} // namespace
} // namespace Ostrel
