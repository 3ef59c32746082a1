#pragma once

/// The ray grid: layers of evenly spaced parallel rays in one plane of constant x.
///
/// Layers 0 and 1 have one cell each and bound the active area of an anode face; wire plane p is layer p + 2.
/// Ray i of a wire layer is the low edge of wire i's region, half a pitch before the wire, so the strip from
/// ray a to ray b is exactly the area of wires a to b - 1.

#include "OstrelUtil/D3Vector.h"

#include <utility>
#include <vector>

namespace Ostrel::RayGrid {

using layer_index_t = int;
using grid_index_t = int;

inline constexpr layer_index_t nbounds_layers = 2;

/// One ray.
struct coordinate_t {
    layer_index_t layer = 0;
    grid_index_t grid = 0;

    bool operator==(const coordinate_t&) const = default;
};

/// Two rays that cross.
using crossing_t = std::pair<coordinate_t, coordinate_t>;
using crossings_t = std::vector<crossing_t>;

struct Layer {
    /// Any point on ray 0.
    Point origin;
    /// The step from one ray to the next, at right angles to them. Its x is ignored.
    Vector pitch;
};

/// A value for each ordered pair of layers.
template <typename T>
class LayerTable {
public:
    explicit LayerTable(size_t nlayers) : m_nlayers(nlayers), m_cells(nlayers * nlayers) {}

    T& operator()(layer_index_t a, layer_index_t b) { return m_cells[a * m_nlayers + b]; }
    const T& operator()(layer_index_t a, layer_index_t b) const { return m_cells[a * m_nlayers + b]; }

private:
    size_t m_nlayers;
    std::vector<T> m_cells;
};

class Coordinates {
public:
    /// The rays lie at the x of the first layer's origin. Raises `ValueError` for a pitch of zero, and when
    /// the two bounding layers, or two wire layers, are parallel.
    explicit Coordinates(const std::vector<Layer>& layers);

    int nlayers() const { return static_cast<int>(m_pitch_mags.size()); }

    /// Raises `ValueError` if the rays are parallel or a layer doesn't exist.
    Point ray_crossing(const coordinate_t& a, const coordinate_t& b) const;

    /// How far (mm) a point lies beyond ray 0 of `layer`.
    double pitch_location(const Point& point, layer_index_t layer) const;

    /// How far (mm) the crossing of two rays lies beyond ray 0 of `layer`. Where three rays meet, rounding
    /// has no say: the result's `pitch_index` is that third ray's.
    double pitch_location(const coordinate_t& a, const coordinate_t& b, layer_index_t layer) const;

    /// The last ray at or before a pitch location, which is the wire whose region holds it.
    grid_index_t pitch_index(double pitch, layer_index_t layer) const;

    /// The spacing (mm) of each layer's rays.
    const std::vector<double>& pitch_mags() const { return m_pitch_mags; }

    /// (a, b) is the step along a ray of layer a from one ray of layer b to the next; zero if they are
    /// parallel.
    const LayerTable<Vector>& ray_jumps() const { return m_ray_jumps; }

    /// The corners' points in order around their centre.
    std::vector<Point> ring_points(const crossings_t& corners) const;

private:
    bool cross(layer_index_t a, layer_index_t b) const;

    std::vector<Point> m_origins;
    std::vector<Vector> m_pitch_dirs;
    std::vector<double> m_pitch_mags;
    LayerTable<Vector> m_ray_jumps;
    LayerTable<Point> m_zero_crossings;
};

} // namespace Ostrel::RayGrid
