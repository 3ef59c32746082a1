/*
 * Tests `fill` with overlapping, cut off, unlisted and wholly outside traces on three rows of
 * three ticks, 10 to 12.
 */
#include "OstrelAux/FrameTools.h"
#include "OstrelTesting/Frames.h"

#include <gtest/gtest.h>

namespace Ostrel {
namespace {

using Testing::make_trace;

TEST(FrameTools, FillAddsUpTheTracesOfListedChannelsWithinTheArray)
{
    const ITrace::vector traces = {make_trace(3, 8, {1, 2, 3, 4}), make_trace(3, 11, {10, 20, 30, 40}),
                                   make_trace(5, 10, {9}),         make_trace(7, 12, {5}),
                                   make_trace(7, 20, {9}),         make_trace(7, 0, {9})};
    std::vector<float> array(9);
    Aux::fill(array, traces, std::vector{7, 4, 3}, 10);
    // Channel 3 has the last row: 3 from the first trace, then 4 + 10 where both overlap, then 20.
    EXPECT_EQ(array, (std::vector<float>{0, 0, 5, 0, 0, 0, 3, 14, 20}));
}

} // namespace
} // namespace Ostrel
