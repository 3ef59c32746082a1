#include "OstrelUtil/D3Vector.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace Ostrel;

namespace {

TEST(D3Vector, AnglesAndNormsAreSafeAtTheirLimits)
{
    // The cosine of this vector with itself rounds to just above 1.
    const Vector diagonal(1, 1, 1);
    EXPECT_EQ(diagonal.angle(diagonal), 0);
    EXPECT_EQ(diagonal.angle(-1 * diagonal), std::numbers::pi);
    EXPECT_EQ(diagonal.angle({}), 0);
    EXPECT_EQ(Vector(1, 0, 0).angle({0, 2, 0}), std::numbers::pi / 2);

    EXPECT_EQ(Vector().norm(), Vector());
    EXPECT_EQ(Vector(3, 0, 4).norm(), Vector(0.6, 0, 0.8));
}

} // namespace
