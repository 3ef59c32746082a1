/*
 * Checks how a slice adds up and merges the values of its channels.
 */
#include "OstrelImg/ImgData.h"

#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelUtil/String.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Testing;

namespace {

TEST(Slice, SumsInQuadratureAndMergesWithoutOverwriting)
{
    const IAnodePlane& anode = *small_detector().anode;
    const IChannel::pointer twin = wrapped_detector().anode->channel(5);

    Img::Data::Slice slice(nullptr, 0, 0, 2000);
    slice.sum(anode.channel(5), {2, -3});
    // The twin is another object with the same number, and it lands in the same entry: 2 + 1 = 3,
    // with an uncertainty of the root of 9 + 16, or 5.
    slice.sum(twin, {1, 4});
    slice.merge(make_slice(anode, 0, {{5, {9, 9}}, {6, {1.5, 0.25}}}));

    ASSERT_EQ(slice.activity().size(), 2);
    EXPECT_EQ(slice.activity().at(anode.channel(5)), ISlice::value_t(3, 5));
    EXPECT_EQ(String::stringify(slice.activity().at(anode.channel(6))), "1.5(+/-0.25)");
}

} // namespace
