/*
 * Checks how a node edits the channel mask "bad" of a frame. `edited` runs one configuration on
 * one mask and returns the result, so most cases are a mask before and a mask after. The edits are
 * filling gaps between masked channels, vetoing ranges of channels, masking groups with too little
 * signal, and snapping tick ranges to boundaries. Each edit works on groups given by a count and
 * by lists of lower and upper limits.
 */
#include "OstrelImg/CMMModifier.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Frames.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <climits>

namespace Ostrel {
namespace {

using namespace Testing;
using Mask = Waveform::ChannelRangeMap;
using Ranges = Waveform::TickRangeList;

Mask edited(const std::string& cfg, const Mask& mask, const ITrace::vector& traces = {})
{
    // Called for what it sets up, as the result is not used; it has to come before `configure`.
    example_detector();
    Img::CMMModifier node;
    configure(node, cfg);
    return filtered(node, tagged_frame({{"gauss", traces}}, {{"bad", mask}}))->masks().at("bad");
}

TEST(CMMModifier, ByDefaultOnlyCreatesAMissingMask)
{
    // Overlapping ranges and an empty list show that the default settings do not tidy a mask
    // either.
    const Mask untidy = {{0, {{30, 40}, {10, 35}}}, {3, {}}};
    EXPECT_EQ(edited("{}", untidy), untidy);

    Img::CMMModifier node;
    configure(node);
    const auto in = tagged_frame({{"empty", {}}, {"gauss", {make_trace(0, 0, {1})}}}, {{"other", untidy}});
    in->tag_traces("wiener", {0}, {2.5});
    const LogCapture log;
    const IFrame::pointer out = filtered(node, in);
    expect_same_but_for_masks(*in, *out);
    EXPECT_EQ(out->masks(), (Waveform::ChannelMaskMap{{"bad", {}}, {"other", untidy}}));
    EXPECT_THAT(log.lines(),
                testing::ElementsAre("warning: no ChannelMask with name \"bad\", will create one"));
}

TEST(CMMModifier, FillsGapsOfExactlyTwoChannelsWithinItsGroups)
{
    // Between 10 and 13, channel 11 takes the ranges of its lower neighbour and 12 those of the
    // upper one. Gaps of one channel (20 to 22) and of three (30 to 34) stay. Channel 41 stays
    // unmasked because upper limits are exclusive, while 42 belongs to the second group. The third
    // group lies beyond the count of 2, so the gap after 50 stays too.
    const Ranges low = {{1, 2}, {5, 6}}, high = {{3, 4}};
    const Mask before = {{10, low},  {13, high}, {20, low},  {22, high}, {30, low},
                         {34, high}, {40, low},  {43, high}, {50, low},  {53, high}};
    Mask after = before;
    after.insert({{11, low}, {12, high}, {42, high}});
    EXPECT_EQ(edited("{'ncount_cont_ch': 2, 'cont_ch_llimit': [0, 42, 50], 'cont_ch_hlimit': [41, 43, 60]}",
                     before),
              after);
}

TEST(CMMModifier, AGapDoesNotWrapRoundTheLimitsOfAnInt)
{
    const Ranges own = {{7, 8}};
    const std::string cfg = R"({'ncount_cont_ch': 2, 'cont_ch_llimit': [-2147483648, 2147483646],
                                'cont_ch_hlimit': [-2147483646, 2147483647]})";
    // With wrapping arithmetic, INT_MAX + 3 would be INT_MIN + 2, and INT_MAX - 2 + 3 would be
    // INT_MIN. Each pair would then look like a gap of two channels.
    for (const Mask& mask :
         {Mask{{INT_MAX, own}, {INT_MIN + 2, own}}, Mask{{INT_MAX - 2, own}, {INT_MIN, own}}}) {
        EXPECT_EQ(edited(cfg, mask), mask);
    }
}

TEST(CMMModifier, VetoesWhatIsNotMaskedOrShortedAlready)
{
    const Ranges own = {{7, 8}};
    const LogCapture log(spdlog::level::debug);
    // Gaps are filled before the veto, so 7 and 8 take the ranges of their neighbours. The veto
    // covers 5 to 10 and adds its own range only to 5 and 10, which are still unmasked.
    EXPECT_EQ(edited(R"({'start': 1, 'end': 100, 'veto_ch_llimit': [5], 'veto_ch_hlimit': [11],
                         'cont_ch_hlimit': [20]})",
                     {{6, own}, {9, own}}),
              (Mask{{5, {{1, 100}}}, {6, own}, {7, own}, {8, own}, {9, own}, {10, {{1, 100}}}}));
    EXPECT_THAT(log.lines(), testing::IsSupersetOf(
                                 {"debug: (Shorted) 7 added to the bad channel list",
                                  "debug: (Veto) 5, added to the bad channel list with range (1, 100) "}));
}

TEST(CMMModifier, MasksGroupsWithTooFewLargeSamples)
{
    // Group 0 has its two large samples, though only with those of channel 1, which are thus lost to group 1.
    const ITrace::vector traces = {make_trace(1, 0, {11}), make_trace(1, 5, {11}), make_trace(1, 9, {11, 11}),
                                   make_trace(2, 0, {11, 10, -50}), make_trace(4, 0, {11, 11})};
    // Group 1 covers channels 1 to 3 and finds one large sample, the 11 of channel 2: a value has
    // to be above 10, and -50 does not count by its size. Channel 4 is the exclusive upper limit,
    // so its samples do not help. Channel 3 is masked already and keeps its range.
    EXPECT_EQ(edited(R"({'end': 9, 'dead_ch_ncount': 2, 'dead_ch_charge': 10, 'ncount_dead_ch': 2,
                         'dead_ch_llimit': [0, 1], 'dead_ch_hlimit': [2, 4]})",
                     {{3, {{4, 5}}}}, traces),
              (Mask{{1, {{0, 9}}}, {2, {{0, 9}}}, {3, {{4, 5}}}}));
}

TEST(CMMModifier, SnapsRangesToBoundariesAndJoinsThem)
{
    // These limits move no range of the cases below, which leaves only the sorting and joining to
    // be seen.
    const std::string unmoved = "{'ncount_org': 1, 'org_llimit': [1000], 'org_hlimit': [5]}";
    const std::string hundreds =
        "{'ncount_org': 2, 'org_llimit': [0, 100, 110], 'org_hlimit': [100, 200, 300]}";
    // In the first case 30 to 60 grows to 0 to 100. The start at 120 moves to 100, but the end at
    // 250 lies in neither group and stays, and the two ranges then join. A boundary such as 100
    // belongs to the group above it as a start and to the group below it as an end. Ranges that
    // touch are joined, and empty or reversed ones are dropped, though the channel stays in the
    // mask.
    const std::vector<std::tuple<std::string, Ranges, Ranges>> cases = {
        {hundreds, {{30, 60}, {120, 250}}, {{0, 250}}},
        {hundreds, {{100, 101}}, {{100, 200}}},
        {hundreds, {{-9, 100}}, {{-9, 100}}},
        {hundreds, {}, {}},
        {unmoved, {{10, 20}, {15, 30}}, {{10, 30}}},
        {unmoved, {{25, 30}, {10, 20}}, {{10, 20}, {25, 30}}},
        {unmoved, {{20, 30}, {10, 20}}, {{10, 30}}},
        {unmoved, {{0, 100}, {10, 20}, {30, 40}}, {{0, 100}}},
        {unmoved, {{50, 50}, {70, 60}}, {}},
    };
    for (const auto& [cfg, before, after] : cases) {
        EXPECT_EQ(edited(cfg, {{1, before}}), (Mask{{1, after}})) << testing::PrintToString(before);
    }
}

TEST(CMMModifier, RefusesGroupsThatItsListsDoNotHold)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{'ncount_cont_ch': -1}", "ncount_cont_ch"},
        {"{'ncount_veto_ch': 2, 'veto_ch_llimit': [0, 0]}", "ncount_veto_ch"},
        {"{'ncount_org': 1, 'org_llimit': null}", "ncount_org"},
        {"{'dead_ch_llimit': [5], 'dead_ch_hlimit': [4]}", "dead_ch_hlimit"},
    };
    for (const auto& entry : cases) {
        EXPECT_TRUE(raises<ValueError>([&] { edited(entry.first, {}); }, entry.second));
    }
}

TEST(CMMModifier, ReportsOnlyTheLimitsInUse)
{
    example_detector();
    Img::CMMModifier node;
    // Only one veto group is in use by default, so the second pair is left out of the report, and
    // its reversed limits, 9 and 3, are not refused.
    configure(node, "{'veto_ch_llimit': [1, 9], 'veto_ch_hlimit': [2, 3]}");
    const Configuration cfg = node.default_configuration();
    EXPECT_EQ(cfg["veto_ch_llimit"], json("[1]"));
    EXPECT_FALSE(cfg.isMember("org_llimit"));
}

} // namespace
} // namespace Ostrel
