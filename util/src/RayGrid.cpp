/*
 * Works out where the evenly spaced rays of several layers cross in the y-z plane. The constructor
 * tabulates, for each pair of layers that cross, where their rays 0 meet and the jump from one ray
 * to the next, so a crossing later costs only a linear sum. Projecting a point on a layer's pitch
 * direction gives its distance from ray 0, from which the ray index follows.
 */
#include "OstrelUtil/RayGrid.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace Ostrel::RayGrid {

namespace {

/// Layers are parallel when the sine of the angle between them is below this.
constexpr double parallel_sine = 1e-9;

/// In pitches: far above the rounding error of a crossing, far below anything physical.
constexpr double coincidence = 1e-9;

Vector along_rays(const Vector& pitch_dir)
{
    return {0, pitch_dir.z(), -pitch_dir.y()};
}

} // namespace

Coordinates::Coordinates(const std::vector<Layer>& layers)
    : m_ray_jumps(layers.size()), m_zero_crossings(layers.size())
{
    for (const Layer& layer : layers) {
        const Vector pitch(0, layer.pitch.y(), layer.pitch.z());
        // Negated so that NaN is refused too. As x was dropped, a pitch along x alone also fails.
        if (!(pitch.magnitude() > 0)) {
            raise<ValueError>("ray layer %d needs a pitch above 0", m_origins.size());
        }
        // Sharing the first layer's x puts all crossings in one plane.
        m_origins.emplace_back(layers.front().origin.x(), layer.origin.y(), layer.origin.z());
        m_pitch_dirs.push_back(pitch.norm());
        m_pitch_mags.push_back(pitch.magnitude());
    }

    // Needs the origins and pitches of all layers, hence the second pass.
    for (layer_index_t a = 0; a < nlayers(); ++a) {
        const Vector along = along_rays(m_pitch_dirs[a]);
        for (layer_index_t b = 0; b < nlayers(); ++b) {
            const double sine = along.dot(m_pitch_dirs[b]);
            if (std::abs(sine) >= parallel_sine) {
                // The step along a ray of `a` that gets from one ray of `b` to the next: with a
                // pitch of 3 and a sine of 0.5, it is 6 long.
                m_ray_jumps(a, b) = along * (m_pitch_mags[b] / sine);
                m_zero_crossings(a, b) = m_origins[a] - along * (pitch_location(m_origins[a], b) / sine);
            } else if (a != b && (a < nbounds_layers) == (b < nbounds_layers)) {
                // A bounding layer may be parallel to one that isn't; `cross` then reports false
                // for the pair.
                raise<ValueError>("ray layers %d and %d are parallel: give them different angles", a, b);
            }
        }
    }
}

bool Coordinates::cross(layer_index_t a, layer_index_t b) const
{
    // The range checks must come first, as they guard the table lookup. A jump left at its initial
    // value marks a pair that doesn't cross.
    return std::min(a, b) >= 0 && std::max(a, b) < nlayers() && m_ray_jumps(a, b) != Vector();
}

Point Coordinates::ray_crossing(const coordinate_t& a, const coordinate_t& b) const
{
    if (!cross(a.layer, b.layer)) {
        raise<ValueError>("rays of layers %d and %d don't cross in this grid of %d layers", a.layer, b.layer,
                          nlayers());
    }
    // Each jump is scaled by the index of the other layer's ray. With pitches of 3 along y and 5
    // along z and origins at 0, rays 2 and 4 meet at y 6, z 20.
    return m_zero_crossings(a.layer, b.layer) + m_ray_jumps(a.layer, b.layer) * b.grid +
           m_ray_jumps(b.layer, a.layer) * a.grid;
}

double Coordinates::pitch_location(const Point& point, layer_index_t layer) const
{
    return (point - m_origins.at(layer)).dot(m_pitch_dirs[layer]);
}

double Coordinates::pitch_location(const coordinate_t& a, const coordinate_t& b, layer_index_t layer) const
{
    const double location = pitch_location(ray_crossing(a, b), layer);
    const double pitch = m_pitch_mags[layer];
    // Rounding may put a crossing just below a ray it lies on, and `pitch_index` would then give
    // the ray before. With a pitch of 3, a location a hair under 12 becomes 12, and so index 4
    // instead of 3.
    const double nearest_ray = std::round(location / pitch);
    if (std::abs(location / pitch - nearest_ray) > coincidence) {
        return location;
    }
    const double on_ray = nearest_ray * pitch;
    // Even the product may divide back to less than the index, so it is raised by one step.
    return on_ray / pitch < nearest_ray ? std::nextafter(on_ray, HUGE_VAL) : on_ray;
}

grid_index_t Coordinates::pitch_index(double pitch, layer_index_t layer) const
{
    // Floor, not truncation: with a pitch of 3, a location of -1 belongs to ray -1.
    return static_cast<grid_index_t>(std::floor(pitch / m_pitch_mags.at(layer)));
}

std::vector<Point> Coordinates::ring_points(const crossings_t& corners) const
{
    std::vector<Point> points;
    points.reserve(corners.size());
    Point center;
    for (const auto& [a, b] : corners) {
        center += points.emplace_back(ray_crossing(a, b)) / corners.size();
    }
    // The mean lies inside a convex outline, so sorting by angle around it gives the corners in
    // ring order.
    std::ranges::stable_sort(points, {}, [&](const Point& point) {
        return std::atan2(point.z() - center.z(), point.y() - center.y());
    });
    return points;
}

} // namespace Ostrel::RayGrid
