/*
 * Checks that the search for nonzero samples finds one odd value at each index of an otherwise
 * zero buffer.
 */
#include "OstrelUtil/Waveform.h"

#include <gtest/gtest.h>

#include <limits>

namespace Ostrel {
namespace {

TEST(Waveform, FindsALoneSampleWhereverItLies)
{
    using limits = std::numeric_limits<float>;
    constexpr size_t nsamples = 200;
    // Negative zero equals zero but has its sign bit set, so comparing raw bits would report it.
    std::vector<float> samples(nsamples, -0.0f);
    EXPECT_EQ(Waveform::find_nonzero(samples), nsamples);

    for (const float value : {-1.0f, limits::denorm_min(), limits::quiet_NaN()}) {
        for (size_t index = 0; index < nsamples; ++index) {
            samples[index] = value;
            EXPECT_EQ(Waveform::nonzero_runs(samples), (std::vector<Waveform::Run>{{index, index + 1}}));
            samples[index] = -0.0f;
        }
    }
}

} // namespace
} // namespace Ostrel
