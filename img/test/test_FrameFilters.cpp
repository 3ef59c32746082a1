/*
 * Runs small-detector frames through the frame filters, one node after another, and checks what is
 * left for the slicer. The first two tests go through conditioned_slices, where each filter takes
 * the frame that the one before returned. The last feeds a frame without a trace list to each
 * filter separately, to see which accept it.
 */
#include "OstrelImg/CMMModifier.h"
#include "OstrelImg/ChargeErrorFrameEstimator.h"
#include "OstrelImg/FrameMasking.h"
#include "OstrelImg/FrameQualityTagging.h"
#include "OstrelImg/MaskSlice.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Frames.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

namespace Ostrel {
namespace {

using namespace Testing;
using testing::IsEmpty;

constexpr int first_v_channel = 376;

// The keys go in front of the anode's, so a non-empty string must end in a comma: "'end': 1000,"
// becomes {'end': 1000,'anode': ...}.
template <typename Node>
Node configured(const std::string& keys = "")
{
    example_detector(); // for its waveform map
    Node node;
    configure(node, "{" + keys + "'anode': '" + small_detector().tn + "'}");
    return node;
}

template <typename Filter>
IFrame::pointer through(const IFrame::pointer& frame, const std::string& keys = "")
{
    auto filter = configured<Filter>(keys);
    return filtered(filter, frame);
}

/// What the slicer makes of the frame after the four filters, which veto the u plane.
IFrameSlices::output_queue conditioned_slices(IFrame::pointer frame)
{
    frame = through<Img::CMMModifier>(frame, "'end': 1000, 'veto_ch_hlimit': [376],");
    // FrameMasking keeps just the tags listed here, and the quality tagging that follows throws
    // without the summary of "wiener".
    frame = through<Img::FrameMasking>(frame, "'trace_tags': ['gauss', 'wiener'],");
    frame = through<Img::FrameQualityTagging>(frame, "'nticks': 1000,");
    frame = through<Img::ChargeErrorFrameEstimator>(frame);
    IFrameSlices::output_queue slices;
    configured<Img::MaskSlices>()(frame, slices);
    return slices;
}

TEST(FrameFilters, PrepareAFrameForTheSlicer)
{
    const Host::Event event = small_detector().simulate({Host::Track{{100, -50, 300}, {300, 50, 600}}});
    double charge = 0;
    for (const ISlice::pointer& slice : conditioned_slices(event.frame)) {
        for (const auto& [channel, signal] : slice->activity()) {
            charge += signal.value();
            ASSERT_GE(channel->ident(), first_v_channel);
            // One to four samples, each with an error of 100.
            const double nsamples = std::pow(signal.uncertainty() / 100, 2);
            // Independent errors add in quadrature, so n samples give 100 * sqrt(n): an
            // uncertainty of 200 means 4 samples. Five would be clamped to 4 and miss by 1.
            ASSERT_NEAR(nsamples, std::clamp(std::round(nsamples), 1.0, 4.0), 1e-4);
        }
    }
    EXPECT_NEAR(charge / event.truth.charge, 2, 0.1) << "two planes see all of it";
}

TEST(FrameFilters, LeaveNothingToSliceOfABusyFrame)
{
    const LogCapture log;
    EXPECT_THAT(conditioned_slices(small_detector().simulate(20).frame), IsEmpty());
    // Grade 3 swaps in an empty frame, which the error estimator and the slicer must still accept.
    EXPECT_THAT(log.lines(), testing::ElementsAre("warning: frame quality = 3, returning empty frame"));
}

TEST(FrameFilters, TakeANullTraceListAsAnEmptyOne)
{
    // The default shared_vector is a null pointer, not a pointer to an empty list.
    const auto frame = std::make_shared<Aux::SimpleFrame>(1, 0, ITrace::shared_vector(), Aux::default_tick,
                                                          Waveform::ChannelMaskMap{{"bad", {}}});
    frame->tag_traces("wiener", {}, IFrame::trace_summary_t(small_detector().anode->channel_idents().size()));
    const LogCapture quiet;
    for (const IFrame::pointer& out : {through<Img::CMMModifier>(frame), through<Img::FrameMasking>(frame),
                                       through<Img::ChargeErrorFrameEstimator>(frame)}) {
        // Pointee fails on null, so each filter must return a real list.
        EXPECT_THAT(out->traces(), testing::Pointee(IsEmpty()));
    }
    // It counts no traces, and so finds the summary too long.
    EXPECT_TRUE(raises<RuntimeError>([&] { through<Img::FrameQualityTagging>(frame); },
                                     "has 1152 entries for 0 traces"));
}

} // namespace
} // namespace Ostrel
