#include "OstrelImg/FrameQualityTagging.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Frames.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <climits>

namespace Ostrel {
namespace {

using namespace Testing;
using testing::ElementsAre;
using testing::IsEmpty;
using Ranges = Waveform::TickRangeList;

constexpr int nchannels = 1152;
constexpr int first_w_channel = 752;

/// A frame of the small detector in which the first `nrows` w channels are at 1 for some ticks.
std::shared_ptr<Aux::SimpleFrame> burst(int first_tick, int nticks, int nrows = 400,
                                        const Waveform::ChannelRangeMap& bad = {})
{
    ITrace::vector traces;
    for (int row = 0; row < nrows; ++row) {
        traces.push_back(make_trace(first_w_channel + row, first_tick, ITrace::ChargeSequence(nticks, 1)));
    }
    auto frame = tagged_frame({{"empty", {}}, {"wiener", traces}}, {{"bad", bad}});
    // Only when read by ident do these thresholds let the w channels fire.
    IFrame::trace_summary_t thresholds(nchannels, 3.9);
    std::fill_n(thresholds.begin(), first_w_channel, 100);
    frame->tag_traces("wiener", frame->tagged_traces("wiener"), thresholds);
    return frame;
}

/// The default cuts, but for a span of the regions that the small detector can reach.
IFrame::pointer graded(const IFrame::pointer& frame, const std::string& cfg = "{}")
{
    Img::FrameQualityTagging node;
    node.configure(overlay(json("{'anode': '" + small_detector().tn + "', 'n_cover_cut3': [999, 999, 100]}"),
                           json(cfg)));
    return filtered(node, frame);
}

TEST(FrameQualityTagging, GradesByNoisyWindowsAndBusyness)
{
    struct Case {
        const char* what;
        IFrame::pointer frame;
        int quality;
        std::string cfg = "{}";
    };
    // A burst in the ticks from 4000 up to 4056 is widened by a bin at each end, to those from 3996 up to
    // 4059.
    const std::vector<Case> cases = {
        {"no signal", burst(0, 0), 0},
        {"in the time of interest", burst(4000, 56), 2},
        {"ends where that begins", burst(4000, 56), 1, "{'min_time': 4059}"},
        {"ends a tick later", burst(4000, 56), 2, "{'min_time': 4058}"},
        {"begins where that ends", burst(4000, 56), 1, "{'max_time': 3996}"},
        {"begins a tick earlier", burst(4000, 56), 2, "{'max_time': 3997}"},
        {"that time counts from tick0", burst(4000, 56), 1, "{'tick0': 1000}"},
        {"six bins", burst(4000, 24), 2},
        {"five bins", burst(4000, 20), 0},
        {"thin, fourteen bins", burst(4000, 56), 2, "{'fire_threshold': 1}"},
        {"thin, thirteen bins", burst(4000, 52), 0, "{'fire_threshold': 1}"},
        {"181 rows", burst(4000, 56, 181), 2},
        {"180 rows", burst(4000, 56, 180), 0},
        {"below threshold", burst(4000, 56), 0, "{'nrebin': 3}"},
        {"busy without a window", burst(0, 2000, 100), 3},
        {"nearly busy", burst(0, 1800, 100), 0},
        {"busy and noisy", burst(4000, 500), 3},
        {"no bins", burst(0, 500), 0, "{'nticks': 3}"},
        {"more cells than a float can count", burst(0, 1000), 0,
         "{'nticks': 60000, 'nrebin': 1, 'global_threshold': 0.02}"},
    };
    for (const auto& [what, in, quality, cfg] : cases) {
        SCOPED_TRACE(what);
        const LogCapture log(spdlog::level::debug);
        const IFrame::pointer out = graded(in, cfg);
        if (quality < 2) {
            EXPECT_THAT(log.lines(),
                        testing::Contains(fmt::format("debug: good frame, pass through, flag {}", quality)));
            expect_same_but_for_masks(*in, *out);
            EXPECT_EQ(out->masks(), in->masks());
        } else {
            EXPECT_EQ(log.lines().back(),
                      fmt::format("warning: frame quality = {}, returning empty frame", quality));
            expect_same_but_for_masks(Aux::SimpleFrame(0, 0, ITrace::vector()), *out);
            EXPECT_THAT(out->masks(), IsEmpty());
        }
    }
}

TEST(FrameQualityTagging, MasksANoisyWindowInEveryChannelAtItsOwnTicks)
{
    const IFrame::pointer in = burst(1200, 56, 400, {{1, {{10, 20}, {5000, 5001}}}, {2, {}}});
    const Waveform::ChannelRangeMap bad = graded(in, "{'flag_corr': 1, 'tick0': 1000}")->masks().at("bad");
    EXPECT_EQ(bad.size(), nchannels);
    EXPECT_EQ(bad.at(1), (Ranges{{10, 1259}, {5000, 5001}}));
    for (const int channel : {0, 2, nchannels - 1}) {
        EXPECT_EQ(bad.at(channel), (Ranges{{1196, 1259}})) << channel;
    }

    // Widened, this window would end three ticks beyond the last that an int can hold.
    const IFrame::pointer late = graded(burst(INT_MAX - 56, 56), "{'flag_corr': 1, 'tick0': 2147483447}");
    EXPECT_EQ(late->masks().at("bad").at(0), (Ranges{{INT_MAX - 60, INT_MAX}}));
}

TEST(FrameQualityTagging, NeedsTheMaskAndAThresholdForEveryChannel)
{
    EXPECT_TRUE(
        raises<RuntimeError>([] { graded(burst(0, 1), "{'cm_tag': 'x'}"); }, "no ChannelMask with name x"));

    const auto frame = tagged_frame({}, {{"bad", {}}});
    const LogCapture log;
    EXPECT_TRUE(raises<RuntimeError>([&] { graded(frame); }, "wiener threshold trace summary is empty"));
    EXPECT_THAT(log.lines(), ElementsAre("error: wiener threshold trace summary is empty"));

    frame->tag_traces("wiener", {}, IFrame::trace_summary_t(nchannels - 1));
    EXPECT_TRUE(raises<std::out_of_range>(
        [&] { graded(frame); },
        String::format("channel %d has no entry in the wiener summary", nchannels - 1)));
}

TEST(FrameQualityTagging, RefusesKeysThatItCannotWorkWith)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nrebin", "0"}, {"nticks", "-1"}, {"n_cover_cut3", "[1, 2]"}, {"threshold2", "null"}};
    for (const auto& entry : cases) {
        const std::string cfg = "{'" + entry.first + "': " + entry.second + "}";
        EXPECT_TRUE(raises<ValueError>([&] { graded(burst(0, 1), cfg); }, entry.first));
    }
}

} // namespace
} // namespace Ostrel
