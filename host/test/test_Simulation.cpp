/*
 * Checks simulated events against what is known without the simulation: the charge of the tracks,
 * the place of one hand-placed track, and the same event without dead channels. Some checks pick a
 * trace by its position, so they rest on the frame's trace order.
 */
#include "OstrelHost/Simulation.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelTesting/Detectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace Ostrel;
using namespace Ostrel::Testing;

namespace {

std::vector<ITrace::ChargeSequence> samples(const IFrame::pointer& frame, const std::string& tag = "gauss")
{
    std::vector<ITrace::ChargeSequence> all;
    for (const ITrace::pointer& trace : Aux::tagged_traces(frame, tag)) {
        all.push_back(trace->charge());
    }
    return all;
}

TEST(Simulation, EveryPlaneSeesTheDepositedCharge)
{
    for (const Detector& detector : {small_detector(), wrapped_detector()}) {
        const Host::Event event = detector.simulate(6);
        double length = 0;
        for (const Host::Track& track : event.truth.tracks) {
            length += track.length();
        }
        EXPECT_NEAR(event.truth.charge / length, 5000, 1e-6);

        std::array<double, 3> seen{};
        for (const ITrace::pointer& trace : Aux::tagged_traces(event.frame, "gauss")) {
            // The anode maps channel to plane, so the sum holds for either detector's numbering;
            // at() throws for a plane index above 2.
            seen.at(detector.anode->channel_planeid(trace->channel()).index()) +=
                std::accumulate(trace->charge().begin(), trace->charge().end(), 0.0);
        }
        for (const double charge : seen) {
            EXPECT_NEAR(charge / event.truth.charge, 1, 0.01) << detector.tn;
        }
    }
}

TEST(Simulation, SignalLiesUnderTheTrack)
{
    // Along w wire 200 (z = 601.5 mm), 400.5 ticks of drift from the wires.
    const Host::Event event = small_detector().simulate({{{220.475, -50, 601.5}, {220.475, 50, 601.5}}});
    const auto all = samples(event.frame);
    // Wire 200 of the w plane is trace 952, since 752 traces come before that plane's first.
    const ITrace::ChargeSequence& under = all[752 + 200];

    // Tick 400 spans 400 to 401 and so holds 400.5. The 5e5 below is the track's 100 mm at 5000
    // per mm.
    EXPECT_EQ(std::ranges::max_element(under) - under.begin(), 400);
    // erf(1.5 mm / 1.2 mm / sqrt 2) of the charge falls on that wire.
    EXPECT_NEAR(std::accumulate(under.begin(), under.end(), 0.0) / 5e5, 0.7887, 0.005);
    EXPECT_EQ(std::ranges::count(all[752 + 203], 0.0f), 1000);
    EXPECT_TRUE(all == samples(event.frame, "wiener"));
}

TEST(Simulation, DeadChannelsAreEmptyAndMaskedAndChangeNothingElse)
{
    const Detector& detector = small_detector();
    const IFrame::pointer frame = detector.simulate(4, 7, 0.25).frame;
    const Waveform::ChannelRangeMap bad = frame->masks().at("bad");
    ASSERT_EQ(bad.size(), 1152 / 4);

    auto expected = samples(detector.simulate(4, 7).frame);
    for (const auto& [channel, ranges] : bad) {
        // Channels die in blocks of 16: for channel 37 this looks up 32 and 47, the ends of its
        // block.
        EXPECT_TRUE(bad.contains(channel / 16 * 16) && bad.contains(channel / 16 * 16 + 15));
        EXPECT_EQ(ranges, (Waveform::TickRangeList{{0, 1000}}));
        // Indexing by channel needs the traces to lie in channel order from 0.
        std::ranges::fill(expected[channel], 0.0f);
    }
    EXPECT_TRUE(samples(frame) == expected);
    EXPECT_FALSE(samples(detector.simulate(4, 7, 0.25, 1).frame) == expected);
}

} // namespace
