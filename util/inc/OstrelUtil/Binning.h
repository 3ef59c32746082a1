#pragma once

#include <algorithm>
#include <limits>
#include <vector>

namespace Ostrel {

/// Bins of equal size between a minimum and a maximum.
class Binning {
public:
    Binning() = default;
    Binning(int nbins, double minval, double maxval) { set(nbins, minval, maxval); }

    void set(int nbins, double minval, double maxval)
    {
        m_nbins = nbins;
        m_minval = minval;
        m_maxval = maxval;
        m_binsize = (maxval - minval) / nbins;
    }

    int nbins() const { return m_nbins; }
    double min() const { return m_minval; }
    double max() const { return m_maxval; }
    double binsize() const { return m_binsize; }

    /// Truncated toward zero and not held to the range, so values less than one bin below the minimum still
    /// give bin 0. A bin that no int can hold gives the nearest that one can.
    int bin(double x) const
    {
        using limits = std::numeric_limits<int>;
        const double position = (x - m_minval) / m_binsize;
        return position > limits::min() ? static_cast<int>(std::min<double>(position, limits::max()))
                                        : limits::min();
    }

    double edge(int bin) const { return m_minval + bin * m_binsize; }
    double center(int bin) const { return m_minval + (bin + 0.5) * m_binsize; }

private:
    int m_nbins = 0;
    double m_minval = 0;
    double m_maxval = 0;
    double m_binsize = 0;
};

/// The bins from the one that holds the lower bound up to, but without, the one that holds the upper.
Binning subset(const Binning& bins, double xmin, double xmax);

/// The mass of a normal distribution below `x`.
double gcumulative(double mean, double sigma, double x);

/// The mass of a normal distribution between two bounds, given in either order.
double gbounds(double mu, double sigma, double xmin, double xmax);

/// Writes the mass of a normal distribution in each bin, and returns their sum.
template <typename OutputIterator>
double gaussian(OutputIterator out, const Binning& bins, double mean, double sigma)
{
    double total = 0;
    double below = gcumulative(mean, sigma, bins.edge(0));
    for (int bin = 0; bin < bins.nbins(); ++bin) {
        const double through = gcumulative(mean, sigma, bins.edge(bin + 1));
        *out++ = through - below;
        total += through - below;
        below = through;
    }
    return total;
}

/// The shares of a distribution in consecutive bins.
struct BinShares {
    int first = 0;
    std::vector<double> shares;

    int end() const { return first + static_cast<int>(shares.size()); }
    double of(int bin) const { return shares[bin - first]; }
};

/// The mass of a normal distribution in each bin that comes within `nsigma` standard deviations of its mean.
/// With a `sigma` of 0 all of it lies in the bin of the mean.
BinShares spread(const Binning& bins, double mean, double sigma, double nsigma);

} // namespace Ostrel
