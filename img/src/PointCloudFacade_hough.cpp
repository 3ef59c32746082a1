#include "OstrelImg/PointCloudFacade.h"

#include <boost/histogram/axis/regular.hpp>

#include <cmath>
#include <numbers>

namespace Ostrel::PointCloud::Facade {

namespace {

using std::numbers::pi;

constexpr int polar_bins = 180;
constexpr int azimuth_bins = 360;

/// Equal bins, each with its lower edge and without its upper one.
class Axis {
public:
    Axis(int nbins, double min, double max) : m_bins(nbins, min, max), m_min(min), m_span(max - min) {}

    std::optional<int> bin(double value) const
    {
        const int index = m_bins.index(value);
        return 0 <= index && index < m_bins.size() ? std::optional(index) : std::nullopt;
    }

    double center(int bin) const { return m_min + (bin + 0.5) * m_span / m_bins.size(); }

private:
    boost::histogram::axis::regular<> m_bins;
    double m_min;
    double m_span;
};

/// Sums of weights by cell. A vote fills few of the 64,800 cells, so only those are searched and cleared.
class Votes {
public:
    void clear()
    {
        for (const int cell : m_filled) {
            m_sums[cell] = 0;
        }
        m_filled.clear();
    }

    void add(int polar, int azimuth, double weight)
    {
        const int cell = azimuth * polar_bins + polar;
        if (m_sums[cell] == 0) {
            m_filled.push_back(cell);
        }
        m_sums[cell] += weight;
    }

    /// The polar and the azimuth bin. A tie goes to the lower azimuth, then to the lower polar bin.
    std::pair<int, int> fullest() const
    {
        int best = 0;
        for (const int cell : m_filled) {
            if (m_sums[cell] > m_sums[best] || (m_sums[cell] == m_sums[best] && cell < best)) {
                best = cell;
            }
        }
        return {best % polar_bins, best / polar_bins};
    }

private:
    std::vector<double> m_sums = std::vector<double>(polar_bins * azimuth_bins);
    std::vector<int> m_filled;
};

} // namespace

std::pair<double, double> Cluster::hough_transform(const geo_point_t& origin, double dis,
                                                   HoughParamSpace space) const
{
    const kd_results_t results = kd_radius(dis, origin);
    if (results.empty()) {
        return {0, 0};
    }
    const Axis polar = space == theta_phi ? Axis(polar_bins, 0, pi) : Axis(polar_bins, -1, 1);
    const Axis azimuth(azimuth_bins, -pi, pi);
    thread_local Votes reused;
    Votes& votes = reused;
    votes.clear();

    const sv3d_t& view = sv3d();
    const kd3d_t& kd = view.kd();
    for (const auto& [index, distance_squared] : results) {
        const Blob& blob = required_blob(view, kd.major_index(index));
        if (blob.charge() < 0) {
            continue;
        }
        const geo_vector_t dir = (kd.point3d(index) - origin).norm();
        const auto polar_bin = polar.bin(space == theta_phi ? std::acos(dir.z()) : dir.z());
        // Not plain coordinates: the products decide the sign of a zero, which atan2 heeds.
        const auto azimuth_bin = azimuth.bin(std::atan2(dir.dot({0, 1, 0}), dir.dot({1, 0, 0})));
        if (polar_bin && azimuth_bin) {
            votes.add(*polar_bin, *azimuth_bin, blob.weight() / blob.npoints());
        }
    }
    const auto [polar_bin, azimuth_bin] = votes.fullest();
    return {polar.center(polar_bin), azimuth.center(azimuth_bin)};
}

geo_vector_t Cluster::vhough_transform(const geo_point_t& origin, double dis, HoughParamSpace space) const
{
    const auto [first, phi] = hough_transform(origin, dis, space);
    const double cos_theta = space == theta_phi ? std::cos(first) : first;
    const double sin_theta = space == theta_phi ? std::sin(first) : std::sqrt(1 - first * first);
    return {sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta};
}

} // namespace Ostrel::PointCloud::Facade
