/*
 * These tests feed small hand-made frames to the slicing code and compare the charge of each slice
 * with sums worked out by hand or by a slow, direct rule. Signals become a tagged frame in
 * make_frame, sliced configures a slicer and runs it once, and history_of then reduces the slices
 * to one channel's charge by slice ident. The random test checks the selection rule as a whole,
 * while the others each pin down ranges, thresholds, masks, dummy planes or errors. Two of them
 * slice a frame for a whole detector instead.
 */
#include "OstrelImg/MaskSlice.h"

#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Tiling.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using Samples = ITrace::ChargeSequence;
using Charge = ISlice::value_t;

// Of the small detector.
constexpr int u_channel = 5, v_channel = 400, w_channel = 800, unknown_channel = 99999;

// The input for one channel, from which make_frame makes three traces with the same channel and
// first tick. The sample vectors may differ in length from signal to signal, but must agree within
// one, or the slicer throws.
struct Signal {
    int channel;
    int tbin;
    Samples gauss;
    Samples wiener;
    Samples error;
    // Multiplied by the plane's factor in 'nthreshold' to give the threshold. A noise of 0 selects
    // the plane's default threshold instead.
    double noise = 100;
};

/// Well above the threshold throughout.
Signal flat(int channel, int tbin, size_t nsamples)
{
    return {channel, tbin, Samples(nsamples, 1000), Samples(nsamples, 1000), Samples(nsamples, 0)};
}

/// Frame 3, at 7000 ns. Its traces are the gauss, wiener and error traces of one signal after another.
std::shared_ptr<Aux::SimpleFrame> make_frame(const std::vector<Signal>& signals,
                                             Waveform::ChannelRangeMap bad = {})
{
    ITrace::vector traces;
    IFrame::trace_list_t gauss, wiener, error;
    IFrame::trace_summary_t summary;
    for (const Signal& signal : signals) {
        // The index is taken before the trace is appended, so it is the position the trace is
        // about to get. Signal number i thus has its gauss trace at 3i, its wiener trace at 3i + 1
        // and its error trace at 3i + 2, which the tests that retag traces count on.
        const auto add = [&](IFrame::trace_list_t& tagged, const Samples& samples) {
            tagged.push_back(traces.size());
            traces.push_back(std::make_shared<Aux::SimpleTrace>(signal.channel, signal.tbin, samples));
        };
        add(gauss, signal.gauss);
        add(wiener, signal.wiener);
        add(error, signal.error);
        summary.push_back(signal.noise);
    }
    auto frame =
        std::make_shared<Aux::SimpleFrame>(3, 7000, traces, 500, Waveform::ChannelMaskMap{{"bad", bad}});
    frame->tag_traces("gauss", gauss);
    // Only this tag carries the summary, with one noise value per trace in the order of the trace
    // list.
    frame->tag_traces("wiener", wiener, summary);
    frame->tag_traces("gauss_error", error);
    return frame;
}

// The keys are pasted in front of 'anode', so a string that isn't empty has to end with a comma.
ISlice::vector sliced(const IFrame::pointer& frame, const std::string& keys = "")
{
    Img::MaskSlices slicer;
    configure(slicer, "{" + keys + "'anode': '" + small_detector().tn + "'}");
    Img::MaskSlices::output_queue queue;
    EXPECT_TRUE(slicer(frame, queue));
    return {queue.begin(), queue.end()};
}

/// By slice ident.
using History = std::map<int, Charge>;

History history_of(int channel, const ISlice::vector& slices)
{
    History history;
    for (const ISlice::pointer& slice : slices) {
        // A slice without the channel adds no entry, so a comparison of histories tells a missing
        // channel from one with zero charge.
        if (const auto found = slice->activity().find(channel); found != slice->activity().end()) {
            history[slice->ident()] = found->second;
        }
    }
    return history;
}

// A sample counts if its own wiener value is above the threshold, or if the window just before or
// after its own has a mean above the threshold and the sample's gauss value exceeds a third of
// that mean. Windows are span samples long and start at the trace's first sample, not at a slice
// border.
bool counts_by_the_plain_rule(const Signal& signal, int qind, int span, double threshold)
{
    const int nq = std::ssize(signal.wiener);
    const auto is_tail_of_window_at = [&](int start) {
        double mean = 0;
        // A window that starts at 0, before the trace or past its end keeps a mean of 0. Under a
        // threshold of -150 that mean still passes, and then a gauss value above 0 is enough.
        if (0 < start && start < nq) {
            // The last window may be cut short, and its mean is taken over the samples it has.
            const int end = std::min(start + span, nq);
            for (int index = start; index < end; ++index) {
                mean += signal.wiener[index];
            }
            mean /= end - start;
        }
        return signal.gauss[qind] > mean / 3 && mean > threshold;
    };
    // For qind 9 and a span of 4 the next window starts at 12 and the one before at 4. For qind 5
    // the window before starts at 0, which the lambda leaves out.
    const int next = (qind / span + 1) * span;
    return signal.wiener[qind] > threshold || is_tail_of_window_at(next) ||
           is_tail_of_window_at(next - 2 * span);
}

/// Pulses of any length on a baseline of 0 or below, some of them at or next to the threshold.
Signal random_signal(std::mt19937& random, double threshold)
{
    // Taking the remainder of the raw engine output keeps the numbers independent of the standard
    // library, whose distributions may differ. Both ends can be reached.
    const auto uniform = [&](float low, float high) {
        return low + (high - low) * (random() % 10000) / 9999;
    };
    const size_t length = random() % 400;
    // The threshold goes in as the noise, so with factors of 1 the slicer arrives at this very
    // threshold. The length may be 0.
    Signal signal{u_channel,       static_cast<int>(random() % 30),
                  Samples(length), Samples(length, random() % 2 ? 0 : -2000),
                  Samples(length), threshold};
    for (size_t index = 0; index < length; ++index) {
        signal.gauss[index] = uniform(-200, 700);
        signal.error[index] = uniform(-50, 150);
    }
    const float edge = static_cast<float>(threshold);
    for (int npulses = random() % 6; npulses > 0 && length > 0; --npulses) {
        const size_t start = random() % length;
        const size_t end = std::min<size_t>(length, start + 1 + random() % 20);
        // A pulse can sit exactly at the float nearest to the threshold, one step above it, or be
        // NaN, which fails each comparison. For 1e-60 the edge is 0, and the next float, about
        // 1.4e-45, is already above the threshold.
        const std::array levels = {edge, std::nextafter(edge, HUGE_VALF), NAN};
        const size_t kind = random() % 8;
        for (size_t index = start; index < end; ++index) {
            signal.wiener[index] = kind < levels.size() ? levels[kind] : uniform(-300, 2500);
        }
    }
    return signal;
}

// Both signals lie on the same channel, so their charges have to add up wherever their ticks share
// a slice.
TEST(MaskSlice, EqualsThePlainRuleOnRandomTraces)
{
    const LogCapture quiet;
    std::mt19937 random(1);
    for (int trial = 0; trial < 1000; ++trial) {
        // As floats, 360.1 rounds up and 360.3 down.
        const double threshold = std::array{360.0, 360.1, 360.3, 1e-60, -150.0}[trial % 5];
        const int span = std::array{1, 2, 3, 4, 7, 50}[random() % 6];
        // The wide range holds each trace whole, since the last possible tick is 29 + 398. The
        // narrow one cuts into many of them.
        const auto [min_tbin, max_tbin] = trial % 3 ? std::pair(0, 1000) : std::pair(42, 251);
        const std::vector signals = {random_signal(random, threshold), random_signal(random, threshold)};

        History expected;
        for (const Signal& signal : signals) {
            for (int qind = 0; qind < std::ssize(signal.gauss); ++qind) {
                const int tick = signal.tbin + qind;
                // The range drops samples by tick only. Windows still start at the trace's first
                // sample and average over samples outside the range.
                if (min_tbin <= tick && tick < max_tbin &&
                    counts_by_the_plain_rule(signal, qind, span, threshold)) {
                    // Slices count from tick 0 and windows from the start of the trace. With a
                    // span of 4 and a tbin of 3, qind 5 is in window 1 but in slice 8 / 4 = 2.
                    expected[tick / span] += {signal.gauss[qind], signal.error[qind]};
                }
            }
        }
        const std::string keys =
            fmt::format("'nthreshold': [1, 1, 1], 'tick_span': {}, 'min_tbin': {}, 'max_tbin': {},", span,
                        min_tbin, max_tbin);
        ASSERT_EQ(history_of(u_channel, sliced(make_frame(signals), keys)), expected) << "trial " << trial;
    }
}

// Each plane sees the same electrons, so each has to sum to the full charge within 5 percent, not
// to a third of it.
TEST(MaskSlice, EachPlaneHoldsTheDepositedCharge)
{
    const Host::Event event = small_detector().simulate(5);
    std::array<double, 3> by_plane{};
    for (const ISlice::pointer& slice : slice_frame(small_detector(), event.frame)) {
        for (const auto& [channel, charge] : slice->activity()) {
            by_plane.at(channel->planeid().index()) += charge.value();
        }
    }
    EXPECT_THAT(by_plane, testing::Each(testing::DoubleNear(event.truth.charge, 0.05 * event.truth.charge)));
}

TEST(MaskSlice, EveryBinOfTheTracesGetsASliceThatLetsGoOfThem)
{
    // Tick 1002 falls in slice 1002 / 4 = 250 and tick 1009 in slice 252. The unknown channel
    // stretches the range of slices but adds no activity, and slice 251 between them exists
    // although no trace touches it.
    IFrame::pointer frame = make_frame({flat(u_channel, 1002, 1), flat(unknown_channel, 1009, 1)});
    Img::MaskSlicer slicer;
    configure(slicer, "{'anode': '" + small_detector().tn + "'}");
    ISliceFrame::pointer out;
    ASSERT_TRUE(slicer(frame, out));
    EXPECT_EQ(frame.use_count(), 1);
    EXPECT_EQ(std::pair(out->ident(), out->time()), std::pair(3, 7000.0));

    std::vector<std::tuple<int, double, double, size_t>> found;
    for (const ISlice::pointer& slice : out->slices()) {
        found.emplace_back(slice->ident(), slice->start(), slice->span(), slice->activity().size());
    }
    // Slice 250 starts at 250 * 4 * 500 = 500000 ns. The frame's own time of 7000 isn't added.
    EXPECT_EQ(found,
              (decltype(found){{250, 500000, 2000, 1}, {251, 502000, 2000, 0}, {252, 504000, 2000, 0}}));
    const IFrame& stand_in = *out->slices().at(0)->frame();
    EXPECT_EQ(std::tuple(stand_in.ident(), stand_in.time(), stand_in.tick()), std::tuple(3, 7000, 500));
    EXPECT_EQ(stand_in.traces(), nullptr);

    EXPECT_THAT(sliced(make_frame({})), IsEmpty());
}

TEST(MaskSlice, ATraceThatOverhangsTheRangeKeepsItsSamplesInside)
{
    const LogCapture log;
    const ISlice::vector slices = sliced(make_frame({flat(u_channel, 50, 100), flat(v_channel, 102, 7)}),
                                         "'min_tbin': 102, 'max_tbin': 109,");
    // Ticks 102 and 103 are in slice 25, 104 to 107 in slice 26 and 108 in slice 27, at 1000 each.
    // The end of the range, 109, is exclusive.
    const History expected = {{25, {2000, 0}}, {26, {4000, 0}}, {27, {1000, 0}}};
    EXPECT_EQ(slices.size(), 3u);
    EXPECT_EQ(history_of(u_channel, slices), expected);
    EXPECT_EQ(history_of(v_channel, slices), expected);
    // The second trace fills ticks 102 to 108 exactly and so causes no warning.
    EXPECT_THAT(log.lines(), ElementsAre("warning: trace 5 50 exceeds given range [102,109), breaking."));
}

TEST(MaskSlice, EachTraceUnderTheGivenTagsHasItsOwnNoiseTimesItsPlanesFactor)
{
    // The charge counts the samples above the threshold.
    const auto ramp = [](int channel, double noise) {
        // Eight samples in a span of 8 make a single window, so no neighbouring window can add
        // samples below the threshold.
        return Signal{channel,       0,    Samples(8, 1), {150, 250, 350, 450, 550, 650, 750, 850},
                      Samples(8, 0), noise};
    };
    const auto frame = make_frame(
        {ramp(w_channel, 100), ramp(u_channel, 700), ramp(v_channel, 200), ramp(u_channel + 1, 200)});
    // The traces move to new tags and the old ones are emptied, so a slicer that ignored the
    // configured tags would find nothing. The copy has to come before the emptying.
    for (const std::string tag : {"gauss", "wiener", "gauss_error"}) {
        frame->tag_traces(tag + "2", frame->tagged_traces(tag), frame->trace_summary(tag));
        frame->tag_traces(tag, {});
    }
    const ISlice::vector slices =
        sliced(frame, "'nthreshold': [1, 2, 3], 'tick_span': 8, 'charge_tag': 'gauss2', "
                      "'wiener_tag': 'wiener2', 'error_tag': 'gauss_error2',");
    // The thresholds are 100 * 3 = 300, 700 * 1 = 700, 200 * 2 = 400 and 200 * 1 = 200, in the
    // order of these checks. Above 300, for instance, lie the six samples from 350 to 850.
    EXPECT_EQ(history_of(w_channel, slices)[0].value(), 6);
    EXPECT_EQ(history_of(u_channel, slices)[0].value(), 2);
    EXPECT_EQ(history_of(v_channel, slices)[0].value(), 5);
    EXPECT_EQ(history_of(u_channel + 1, slices)[0].value(), 7);
}

TEST(MaskSlice, WithoutNoiseEachPlaneHasItsDefaultThreshold)
{
    std::vector<Signal> signals;
    for (const int channel : {u_channel, v_channel, w_channel}) {
        // The charges 1, 10 and 100 show in the sum which samples passed: 110 means that 2300
        // failed while 2400 and 3400 passed.
        signals.push_back({channel, 0, {1, 10, 100}, {2300, 2400, 3400}, {0, 0, 0}, 0});
    }
    const ISlice::vector slices = sliced(make_frame(signals));
    EXPECT_EQ(history_of(u_channel, slices)[0].value(), 110);
    EXPECT_EQ(history_of(v_channel, slices)[0].value(), 100);
    EXPECT_EQ(history_of(w_channel, slices)[0].value(), 111);
}

TEST(MaskSlice, MaskedOverridesDummyOverridesActive)
{
    // The last tick of a bad range counts as bad, so {8, 12} masks slices 2 and 3. The range {-9,
    // -1} must mask nothing, though -1 / 4 is 0 in C++. The range up to 900 ends with the traces,
    // in slice 4, and the unknown channel is passed over.
    const IFrame::pointer frame =
        make_frame({flat(u_channel, 0, 20), flat(v_channel, 0, 20), flat(w_channel, 0, 20)},
                   {{u_channel, {{-9, -1}, {8, 12}}},
                    {u_channel + 1, {{-3, 0}, {17, 900}}},
                    {v_channel, {{0, 20}}},
                    {w_channel, {{0, 0}}},
                    {unknown_channel, {{0, 20}}}});
    const ISlice::vector slices =
        sliced(frame, "'active_planes': [0, 2], 'dummy_planes': [2], 'masked_planes': "
                      "[0, 2], 'masked_charge': 1, 'masked_error': -2,");
    // The negative 'masked_error' comes out as an error of 2.
    const Charge summed(4000, 0), dummy(0, 1e12f), masked(1, 2);
    EXPECT_EQ(history_of(u_channel, slices),
              (History{{0, summed}, {1, summed}, {2, masked}, {3, masked}, {4, summed}}));
    // This channel has no trace at all, yet its bad ranges still give it masked charge.
    EXPECT_THAT(history_of(u_channel + 1, slices), ElementsAre(Pair(0, masked), Pair(4, masked)));
    // Plane 1 is neither active, dummy nor masked here, so its traces and its bad range both leave
    // nothing.
    EXPECT_THAT(history_of(v_channel, slices), IsEmpty());
    EXPECT_EQ(history_of(w_channel, slices),
              (History{{0, masked}, {1, dummy}, {2, dummy}, {3, dummy}, {4, dummy}}));
}

TEST(MaskSlice, ADummyPlaneCoversAllFaces)
{
    const IFrame::pointer frame = make_frame({flat(0, 0, 4)});
    const LogCapture log(spdlog::level::debug);
    const ISlice::vector slices = slice_frame(wrapped_detector(), frame, "{'dummy_planes': [0, 2]}");
    // Plane 0 adds 150 channels once, and plane 2 adds 125 for each of the two faces.
    EXPECT_EQ(slices.at(0)->activity().size(), 150u + 2 * 125);
    EXPECT_THAT(log.lines(), testing::Contains("debug: dummy plane: 0 size 150"));
}

TEST(MaskSlice, RejectsTagsThatDontMatch)
{
    // One retagging of a good frame, and part of the message it has to raise.
    struct Case {
        std::string tag;
        IFrame::trace_list_t traces;
        size_t nsummary;
        std::string message;
    };
    // With four signals the gauss traces are 0, 3, 6 and 9. Putting 4 first pairs channel 5 with
    // channel 400, 8 first pairs tbin 0 with tbin 8, and 10 or 11 first pairs four samples with
    // two.
    const std::vector<Case> cases = {
        {"wiener", {}, 0, "charge_traces.size()!=wiener_traces.size()"},
        {"wiener", {1, 4, 7, 10}, 3, "size unmatched"},
        {"gauss_error", {2}, 0, "charge_traces.size()!=charge_err_traces.size()"},
        {"wiener", {4, 1, 7, 10}, 4, "tbin != wiener_trace->tbin()"},
        {"gauss_error", {8, 5, 2, 11}, 0, "tbin != err_trace->tbin()"},
        {"wiener", {10, 4, 7, 1}, 4, "charge.size() != wiener_charge.size()"},
        {"gauss_error", {11, 5, 8, 2}, 0, "charge.size() != error.size()"},
    };
    const LogCapture log;
    for (const Case& bad : cases) {
        const auto frame = make_frame(
            {flat(u_channel, 0, 4), flat(v_channel, 0, 4), flat(u_channel, 8, 4), flat(u_channel, 0, 2)});
        frame->tag_traces(bad.tag, bad.traces, IFrame::trace_summary_t(bad.nsummary));
        EXPECT_TRUE(raises<RuntimeError>([&] { sliced(frame); }, bad.message));
    }
    // Just the three mismatches in size are logged; the mismatches between paired traces only
    // throw.
    EXPECT_THAT(
        log.lines(),
        ElementsAre(
            "error: trace size mismatch: gauss: 4 and wiener: 0",
            "error: size unmatched for tag \"wiener\", trace: 4, summary: 3. needed for threshold calc.",
            "error: trace size mismatch: gauss: 4 and gauss_error: 1"));
}

TEST(MaskSlice, RejectsNegativeTicksAndBadSettings)
{
    for (const char* keys : {"", "'max_tbin': 8,"}) {
        EXPECT_TRUE(
            raises<ValueError>([&] { sliced(make_frame({flat(u_channel, -2, 4)}), keys); }, "tick -2"));
    }
    for (const std::string setting :
         {"'tick_span': 0", "'min_tbin': -4", "'max_tbin': -4", "'max_tbin': 4, 'min_tbin': 8",
          "'nthreshold': [1, 1]", "'default_threshold': []", "'active_planes': [3]",
          "'active_planes': [-1]"}) {
        // Cuts out the first quoted key, for instance tick_span, which the error message has to
        // mention.
        const std::string key = setting.substr(1, setting.find('\'', 1) - 1);
        // There is no frame to slice, so the error has to come from the setting itself.
        EXPECT_TRUE(raises<ValueError>([&] { sliced(nullptr, setting + ","); }, key));
    }
}

TEST(MaskSlice, OnlyActivePlanesNeedThresholds)
{
    Img::MaskSlicer slicer;
    // One factor is enough because one plane is active, whereas two factors for three active
    // planes are refused above.
    configure(slicer, "{'active_planes': [0], 'nthreshold': [2.5], 'anode': '" + small_detector().tn + "'}");
    EXPECT_EQ(slicer.default_configuration()["nthreshold"], json("[2.5]"));
}

} // namespace
