/*
 * Builds frames with a burst of known size and place, and checks the grade from 0 to 3 that the
 * node gives them. Grades 0 and 1 let the frame through, while 2 and 3 replace it with an empty
 * one. The grade itself is read from the log, as the returned frame doesn't tell 0 from 1 or 2
 * from 3. Later tests cover the masking of a noisy window, the matching of thresholds to channels,
 * and refused input.
 */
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
    // Tagging again attaches the summary, one threshold per trace in the traces' order. With 3.9 a
    // bin of four samples of 1 passes and a bin of three doesn't, which the case with 'nrebin' 3
    // relies on.
    frame->tag_traces("wiener", frame->tagged_traces("wiener"), IFrame::trace_summary_t(nrows, 3.9));
    return frame;
}

/// The default cuts, but for a span of the regions that the small detector can reach.
IFrame::pointer graded(const IFrame::pointer& frame, const std::string& cfg = "{}")
{
    Img::FrameQualityTagging node;
    // The cuts are in the planes' order u, v, w, and 999 is more wires than a plane here has, so a
    // burst can reach the cut for w alone. The keys in cfg are laid on top and may replace these
    // too.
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
            // The replacement has ident 0, time 0 and no traces, whatever the input had.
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
    // The window is 1200 - 4 = 1196 up to 1256 + 4 - 1 = 1259, in the frame's ticks although tick0
    // is 1000. Channel 1's first range runs on to the window's end, and its range beyond the
    // window stays apart.
    EXPECT_EQ(bad.at(1), (Ranges{{10, 1259}, {5000, 5001}}));
    for (const int channel : {0, 2, nchannels - 1}) {
        EXPECT_EQ(bad.at(channel), (Ranges{{1196, 1259}})) << channel;
    }

    // Widened, this window would end three ticks beyond the last that an int can hold.
    const IFrame::pointer late = graded(burst(INT_MAX - 56, 56), "{'flag_corr': 1, 'tick0': 2147483447}");
    // tick0 is INT_MAX - 200, so the burst starts 144 ticks after it, on a bin's edge. One bin of
    // four more ticks puts the start at INT_MAX - 60, and the end is held at INT_MAX instead of
    // overflowing.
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

    // The length is compared with the number of traces, none here, and not with the number of
    // channels.
    frame->tag_traces("wiener", {}, IFrame::trace_summary_t(nchannels - 1));
    EXPECT_TRUE(raises<RuntimeError>(
        [&] { graded(frame); }, "the summary of \"wiener\" has 1151 entries for 0 traces: give it one for "
                                "each trace, in the order of the traces"));
}

/// A frame of 100 ticks with a wiener trace for every channel, in the order of their idents or in the
/// reverse: the first 200 u wires at 10 over a noise of 1, the other u wires quiet over 1, and the other
/// channels quiet over 1000.
IFrame::pointer noisy_u_wires(const Detector& detector, bool reversed)
{
    std::vector<int> idents = detector.anode->channel_idents();
    std::ranges::sort(idents);
    if (reversed) {
        std::ranges::reverse(idents);
    }
    const IChannel::vector& u_channels = detector.face()->planes()[0]->channels();
    ITrace::vector traces;
    IFrame::trace_summary_t noise;
    for (const int ident : idents) {
        // This is the wire's position in the plane, not its ident. For a channel of another plane,
        // find returns the end and the position equals the plane's size, which the next line
        // tests.
        const auto u_wire = std::ranges::find(u_channels, ident, &IChannel::ident) - u_channels.begin();
        const bool is_u = u_wire < std::ssize(u_channels);
        traces.push_back(make_trace(ident, 0, ITrace::ChargeSequence(100, is_u && u_wire < 200 ? 10 : 0)));
        // The noise of 1000 catches a mix-up: if a firing wire at 10 were judged by the entry of a
        // v or w channel, it would drop out of the burst.
        noise.push_back(is_u ? 1 : 1000);
    }
    auto frame = tagged_frame({{"wiener", traces}}, {{"bad", {}}});
    frame->tag_traces("wiener", frame->tagged_traces("wiener"), noise);
    return frame;
}

TEST(FrameQualityTagging, JudgesEachChannelByItsOwnNoiseAndItsNeighbouringWires)
{
    // From 1000, in the planes' order v, w, u, and with each plane's wires in a random order.
    static const Detector scrambled =
        renumbered(small_detector(), "scrambled", renumbering(small_detector(), 1000, {1, 2, 0}, 3));
    for (const Detector* detector : {&small_detector(), &scrambled}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(detector->tn + (reversed ? ", reversed" : ""));
            Img::FrameQualityTagging node;
            // The burst fills ticks 0 to 99, so the time of interest has to begin at 0 for it to
            // count.
            node.configure(json("{'anode': '" + detector->tn +
                                "', 'nticks': 100, 'min_time': 0, 'global_threshold': 3.5, "
                                "'n_cover_cut3': [100, 100, 100]}"));
            const LogCapture log(spdlog::level::warn);
            filtered(node, noisy_u_wires(*detector, reversed));
            EXPECT_THAT(log.lines(), ElementsAre("warning: frame quality = 2, returning empty frame"));
        }
    }
}

TEST(FrameQualityTagging, RefusesKeysThatItCannotWorkWith)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nrebin", "0"}, {"nticks", "-1"}, {"n_cover_cut3", "[1, 2]"}, {"threshold2", "null"}};
    for (const auto& entry : cases) {
        const std::string cfg = "{'" + entry.first + "': " + entry.second + "}";
        // The expected text is the key's name, so each refusal has to say which key is at fault.
        EXPECT_TRUE(raises<ValueError>([&] { graded(burst(0, 1), cfg); }, entry.first));
    }
}

} // namespace
} // namespace Ostrel
