#include "OstrelImg/PointCloudFacade.h"

#include <boost/histogram/axis/regular.hpp>

#include <bit>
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

/// The polar and the azimuth bin.
using Cell = std::pair<int, int>;

/// atan2 in degrees, good to 0.001 of one, by a polynomial from Abramowitz and Stegun.
inline double rough_atan2(double y, double x)
{
    const double t = std::min(std::abs(x), std::abs(y)) / std::max(std::abs(x), std::abs(y));
    const double s = t * t;
    const double radians =
        t * (0.9998660 + s * (-0.3302995 + s * (0.1801410 + s * (-0.0851330 + s * 0.0208351))));
    // From the first octant to the right one, without branches, which would be mispredicted.
    const double in_quadrant = 45 - std::copysign(45 - radians * (180 / pi), std::abs(x) - std::abs(y));
    return std::copysign(90 - std::copysign(90 - in_quadrant, x), y);
}

/// The `theta_phi` cell of a step, at a fraction of the cost of acos and atan2. None if the step is so near
/// to an edge that only these can tell.
std::optional<Cell> quick_cell(const geo_vector_t& step)
{
    static_assert(polar_bins == 180 && azimuth_bins == 360, "a bin is one degree");
    const double theta = rough_atan2(std::sqrt(step.x() * step.x() + step.y() * step.y()), step.z());
    const double phi = rough_atan2(step.y(), step.x()) + 180;
    const auto clear_of_edges = [](double degrees) {
        constexpr double margin = 0.002;
        return degrees > margin && static_cast<int>(degrees - margin) == static_cast<int>(degrees + margin);
    };
    if (clear_of_edges(theta) && clear_of_edges(phi)) {
        return Cell(static_cast<int>(theta), static_cast<int>(phi));
    }
    return std::nullopt;
}

/// The cells of one parameter space.
class Grid {
public:
    explicit Grid(Cluster::HoughParamSpace space)
        : m_by_angle(space == Cluster::theta_phi),
          m_polar(m_by_angle ? Axis(polar_bins, 0, pi) : Axis(polar_bins, -1, 1))
    {
    }

    /// None for a direction beyond the axes.
    std::optional<Cell> cell(const geo_vector_t& step) const
    {
        if (const auto quick = m_by_angle ? quick_cell(step) : std::nullopt) {
            return quick;
        }
        const geo_vector_t dir = step.norm();
        const auto polar_bin = m_polar.bin(m_by_angle ? std::acos(dir.z()) : dir.z());
        // Not plain coordinates: the products decide the sign of a zero, which atan2 heeds.
        const auto azimuth_bin = m_azimuth.bin(std::atan2(dir.dot({0, 1, 0}), dir.dot({1, 0, 0})));
        return polar_bin && azimuth_bin ? std::optional(Cell(*polar_bin, *azimuth_bin)) : std::nullopt;
    }

    std::pair<double, double> center(const Cell& cell) const
    {
        return {m_polar.center(cell.first), m_azimuth.center(cell.second)};
    }

private:
    bool m_by_angle;
    Axis m_polar;
    Axis m_azimuth{azimuth_bins, -pi, pi};
};

} // namespace

const std::vector<double>& Cluster::vote_weights() const
{
    const sv3d_t& view = sv3d();
    std::vector<double>& known = view_cache().vote_weights;
    if (known.size() != view.nodes().size()) {
        std::vector<double> weights(view.nodes().size());
        for (size_t block = 0; block < weights.size(); ++block) {
            const Blob& blob = required_blob(view, block);
            weights[block] = blob.charge() < 0 ? 0 : blob.weight() / blob.npoints();
        }
        known = std::move(weights);
    }
    return known;
}

std::pair<double, double> Cluster::count_votes(const geo_point_t& origin, double dis,
                                               HoughParamSpace space) const
{
    const kd_results_t results = kd_radius(dis, origin);
    if (results.empty()) {
        return {0, 0};
    }
    const Grid grid(space);
    thread_local Votes reused;
    Votes& votes = reused;
    votes.clear();

    const points_type& xyz = points();
    const auto& blocks = kd3d().major_indices();
    const std::vector<double>& weights = vote_weights();
    for (const auto& [index, distance_squared] : results) {
        const geo_point_t point(xyz[0][index], xyz[1][index], xyz[2][index]);
        if (const auto cell = grid.cell(point - origin)) {
            votes.add(cell->first, cell->second, weights[blocks[index]]);
        }
    }
    return grid.center(votes.fullest());
}

std::pair<double, double> Cluster::hough_transform(const geo_point_t& origin, double dis,
                                                   HoughParamSpace space) const
{
    const auto query = std::bit_cast<hough_query_t>(
        std::array{origin.x(), origin.y(), origin.z(), dis, static_cast<double>(space)});
    auto& answers = view_cache().hough_answers;
    auto known = answers.find(query);
    if (known == answers.end()) {
        known = answers.emplace(query, count_votes(origin, dis, space)).first;
    }
    return known->second;
}

geo_vector_t Cluster::vhough_transform(const geo_point_t& origin, double dis, HoughParamSpace space) const
{
    const auto [first, phi] = hough_transform(origin, dis, space);
    const double cos_theta = space == theta_phi ? std::cos(first) : first;
    const double sin_theta = space == theta_phi ? std::sin(first) : std::sqrt(1 - first * first);
    return {sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta};
}

} // namespace Ostrel::PointCloud::Facade
