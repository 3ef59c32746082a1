/*
 * Checks how `Binning` assigns values to bins and cuts subsets, and compares Gaussian masses with
 * known values.
 */
#include "OstrelUtil/Binning.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using testing::DoubleNear;
using testing::ElementsAre;

namespace {

TEST(Binning, BinsTruncateTowardZeroAndSubsetsLeaveOutTheUpperBin)
{
    const Binning bins(10, 0, 100);
    // Bins are 10 wide, so -5 is -0.5 and truncates to 0; huge values stop at the limits of `int`.
    for (const auto& [x, bin] :
         {std::pair{-5.0, 0}, {-15, -1}, {100, 10}, {1e300, INT_MAX}, {-1e300, INT_MIN}}) {
        EXPECT_EQ(bins.bin(x), bin) << x;
    }
    // The bounds may be reversed: 12 and 35 lie in bins 1 and 3, leaving bins 1 and 2.
    const Binning part = subset(bins, 35, 12);
    EXPECT_EQ(std::tuple(part.nbins(), part.min(), part.max()), std::tuple(2, 10, 30));
    EXPECT_EQ(subset(bins, 200, 300).nbins(), 0);
    EXPECT_EQ(subset(bins, 12, 18).nbins(), 0);
}

TEST(Binning, GaussianMassesAreThoseOfTheTables)
{
    EXPECT_NEAR(gbounds(5, 2, 7, 3), 0.682689, 1e-6);
    EXPECT_EQ(gbounds(2, 0, 2, 2), 0);

    std::vector<double> masses;
    EXPECT_NEAR(gaussian(std::back_inserter(masses), Binning(2, 5, 9), 5, 2), 0.477250, 1e-6);
    EXPECT_THAT(masses, ElementsAre(DoubleNear(0.341345, 1e-6), DoubleNear(0.135905, 1e-6)));
}

} // namespace
