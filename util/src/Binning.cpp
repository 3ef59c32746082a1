/*
 * Turns value ranges into bin ranges clamped to the binning, and computes normal probabilities
 * from one shared error function term.
 */
#include "OstrelUtil/Binning.h"

#include <cmath>
#include <numbers>

namespace Ostrel {

namespace {

double normal_erf(double mean, double sigma, double x)
{
    return std::erf((x - mean) / (std::numbers::sqrt2 * sigma));
}

} // namespace

Binning subset(const Binning& bins, double xmin, double xmax)
{
    const auto [low, high] = std::minmax(xmin, xmax);
    const int first = std::max(0, bins.bin(low));
    // The bin that holds the upper bound is left out, unlike in `spread`: bounds in bins 2 and 5
    // give bins 2, 3 and 4.
    const int end = std::min(bins.nbins(), bins.bin(high));
    return end <= first ? Binning() : Binning(end - first, bins.edge(first), bins.edge(end));
}

double gcumulative(double mean, double sigma, double x)
{
    return 0.5 + 0.5 * normal_erf(mean, sigma, x);
}

double gbounds(double mu, double sigma, double xmin, double xmax)
{
    // Settled first, because with a sigma of 0 and both bounds at `mu` the difference below would
    // be NaN.
    if (xmin == xmax) {
        return 0;
    }
    const auto [low, high] = std::minmax(xmin, xmax);
    return 0.5 * (normal_erf(mu, sigma, high) - normal_erf(mu, sigma, low));
}

BinShares spread(const Binning& bins, double mean, double sigma, double nsigma)
{
    const double low = mean - nsigma * sigma;
    const double high = mean + nsigma * sigma;
    const int first = std::max(0, bins.bin(low));
    const int end = std::min(bins.nbins() - 1, bins.bin(high)) + 1;
    if (high < bins.min() || end <= first) {
        return {};
    }
    BinShares result{first, std::vector<double>(end - first, 1.0)};
    // With a sigma of 0, `low` equals `high`, so the one bin in range keeps the whole share of 1.
    if (sigma != 0) {
        gaussian(result.shares.begin(), Binning(end - first, bins.edge(first), bins.edge(end)), mean, sigma);
    }
    return result;
}

} // namespace Ostrel
