/*
 * Checks the error estimator against values worked out by hand. The fixture registers two error
 * waveforms before each test, so that a configuration can name them, and a node is configured
 * before it is asked for errors. Errors are read either straight from a list of traces or from a
 * filtered frame, where they follow the input traces under a tag of their own. The last two tests
 * separate the settings refused by configure from those refused once a trace needs them.
 */
#include "OstrelAux/FrameTools.h"
#include "OstrelImg/ChargeErrorFrameEstimator.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Frames.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelUtil/NamedFactory.h"

#include <gmock/gmock.h>

#include <cmath>

namespace Ostrel {
namespace {

using namespace Testing;
using testing::ElementsAre;

constexpr int u_channel = 0;
constexpr int w_channel = 6000;

class ChargeErrorFrameEstimator : public testing::Test {
protected:
    /// With the default "tick" and "rebin", the waveform "ramp" gives a run of L samples the error 100 + L.
    void SetUp() override
    {
        example_detector();
        // The first test names this object in "errors", so it must exist before the node is
        // configured.
        Factory::lookup_tn<IConfigurable>("WaveformMap:ramp", true)->configure(json(R"({'waveforms': {
            'ramp': {'period': 2000, 'samples': [200, 208, 216, 224]},
            'flat': {'period': 1000, 'samples': [6]}}})"));
    }

    Img::ChargeErrorFrameEstimator node;
};

TEST_F(ChargeErrorFrameEstimator, GivesEachRunTheErrorOfItsLengthAndPlane)
{
    const LogCapture log;
    configure(node, R"({'errors': 'WaveformMap:ramp', 'planes': ['ramp', 'ramp', 'flat'],
                        'fudge_factors': [1, 9, 0.5], 'time_limits': [2.9, 4.9]})");
    // Four ticks of 500 make 2000, the period of "ramp" but not of "flat". The mismatch is logged,
    // and "flat" is still used.
    EXPECT_THAT(log.lines(), ElementsAre("error: Rebin 4 does not match with Error Data period length 1000 "
                                         "with tick length 500"));

    // Only a zero ends a run, so 5, -5 and NaN form one run of 3. The limits act as 2 and 4: the
    // run of 5 gets 104, and the lone 7 gets 102. For the w channel, 6 * 0.5 is halved to 1.5,
    // just as the sample 208 gives 104. Channel 99999 gets zeros, not an exception.
    const std::vector<std::tuple<int, ITrace::ChargeSequence, ITrace::ChargeSequence>> cases = {
        {u_channel, {5, -5, NAN, 0, 1, 1, 1, 1, 0}, {103, 103, 103, 0, 104, 104, 104, 104, 0}},
        {u_channel, {0, 1, 1, 1, 1, 1, 0, 0, 7}, {0, 104, 104, 104, 104, 104, 0, 0, 102}},
        {u_channel, {0, 0}, {0, 0}},
        {u_channel, {}, {}},
        {w_channel, {0, 1, 1}, {0, 1.5, 1.5}},
        {99999, {1, 1}, {0, 0}},
    };
    for (const auto& [channel, charge, expected] : cases) {
        const ITrace::pointer error = node.error_traces({make_trace(channel, 17, charge)}).at(0);
        EXPECT_EQ(error->channel(), channel);
        EXPECT_EQ(error->tbin(), 17);
        // Access by index and access to the whole sequence must agree.
        ITrace::ChargeSequence one_by_one;
        for (size_t index = 0; index < error->size(); ++index) {
            one_by_one.push_back(error->sample(index));
        }
        EXPECT_EQ(one_by_one, expected);
        EXPECT_EQ(error->charge(), expected);
    }
}

TEST_F(ChargeErrorFrameEstimator, AppendsTheErrorsAndCarriesTheTagsThatHaveTraces)
{
    const ITrace::pointer a = make_trace(1, 0, {1}), b = make_trace(2, 0, {0}), c = make_trace(3, 0, {1});
    const auto in =
        tagged_frame({{"empty", {}}, {"gauss", {a, b}}, {"raw", {c}}}, {{"bad", {{1, {{0, 1}}}}}});
    in->tag_traces("raw", {2}, {0.5});
    configure(node);
    // Created after configure, so that it holds the messages of the filtering alone.
    const LogCapture log;
    const IFrame::pointer out = filtered(node, in);

    EXPECT_THAT(*out->traces(), ElementsAre(a, b, c, testing::_, testing::_));
    EXPECT_THAT(out->trace_tags(), ElementsAre("gauss", "gauss_error", "raw"));
    EXPECT_THAT(out->tagged_traces("gauss_error"), ElementsAre(3, 4));
    EXPECT_THAT(out->traces()->at(3)->charge(), ElementsAre(100));
    EXPECT_THAT(out->trace_summary("raw"), ElementsAre(0.5));
    EXPECT_EQ(out->frame_tags(), in->frame_tags());
    EXPECT_EQ(out->masks(), in->masks());
    EXPECT_THAT(log.lines(), ElementsAre("warning: no traces for requested tag \"empty\""));

    // The output tag now collides with an input tag. The carried tag wins, so "raw" still means c
    // and not the errors.
    configure(node, "{'outtag': 'raw'}");
    EXPECT_THAT(Aux::tagged_traces(filtered(node, in), "raw"), ElementsAre(c));
}

TEST_F(ChargeErrorFrameEstimator, RefusesKeysThatItCannotWorkWith)
{
    // The second string must occur in the message. 2147483647 is the largest int, which leaves no
    // room for one more bin.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{'time_limits': [12, 800, 5]}", "Formot of TIME LIMITS is Wrong!"},
        {"{'time_limits': [-1, 800]}", "time_limits"},
        {"{'time_limits': [12, 1002]}", "time_limits"},
        {"{'nbins': 799}", "time_limits"},
        {"{'nbins': 2147483647}", "\"nbins\" is 2147483647: it must be at most 2147483646"},
        {"{'rebin': 0}", "rebin"},
        {"{'planes': ['u', 'x', 'w']}", "planes"},
    };
    for (const auto& entry : cases) {
        // A new node for each case, so that no refused configuration can affect the next.
        Img::ChargeErrorFrameEstimator fresh;
        EXPECT_TRUE(raises<ValueError>([&] { configure(fresh, entry.first); }, entry.second));
    }
    configure(node, "{'time_limits': [1001, 1001]}");
    EXPECT_THAT(node.error_traces({make_trace(u_channel, 0, {1})}).at(0)->charge(), ElementsAre(100));
}

TEST_F(ChargeErrorFrameEstimator, RefusesAChannelWhosePlaneIsNotProvidedFor)
{
    // Configuring with two planes succeeds. The exception comes when a trace of the third plane
    // needs its entry.
    const auto estimate = [&] { filtered(node, tagged_frame({{"gauss", {make_trace(w_channel, 0, {1})}}})); };
    configure(node, "{'planes': ['u', 'v']}");
    EXPECT_TRUE(raises<ValueError>(estimate, "planes"));

    configure(node, "{'fudge_factors': [1, 2]}");
    EXPECT_TRUE(raises<ValueError>(estimate, "fudge_factors"));
    EXPECT_EQ(node.default_configuration()["fudge_factors"], json("[1.0, 2.0]"));
}

} // namespace
} // namespace Ostrel
