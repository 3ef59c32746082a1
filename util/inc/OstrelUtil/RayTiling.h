#pragma once

#include "OstrelUtil/RayGrid.h"

#include <span>
#include <utility>
#include <vector>

namespace Ostrel::RayGrid {

/// The area between two rays of a layer.
struct Strip {
    layer_index_t layer = 0;
    /// The wires from the first up to, but without, the second.
    std::pair<grid_index_t, grid_index_t> bounds;

    bool in(grid_index_t index) const { return bounds.first <= index && index < bounds.second; }
    int width() const { return bounds.second - bounds.first; }

    bool operator==(const Strip&) const = default;
};
using strips_t = std::vector<Strip>;

/// Which rays of one layer are active.
class Activity {
public:
    /// `values[i]` belongs to ray `offset` + i, which is active if the value exceeds `threshold`.
    Activity(layer_index_t layer, std::span<const double> values, grid_index_t offset = 0,
             double threshold = 0);

    layer_index_t layer() const { return m_layer; }

    /// The maximal runs of active rays, in ascending order.
    const strips_t& strips() const { return m_strips; }

private:
    layer_index_t m_layer;
    strips_t m_strips;
};
using activities_t = std::vector<Activity>;

/// The convex area that one strip of each layer has in common.
class Blob {
public:
    Blob() = default;
    Blob(strips_t strips, crossings_t corners) : m_strips(std::move(strips)), m_corners(std::move(corners)) {}

    /// Strip k is that of layer k.
    const strips_t& strips() const { return m_strips; }

    /// The vertices of the outline, each once.
    const crossings_t& corners() const { return m_corners; }

    bool operator==(const Blob&) const = default;

private:
    strips_t m_strips;
    crossings_t m_corners;
};
using blobs_t = std::vector<Blob>;

/// One blob for each choice of one run of active rays per layer whose strips share an area, in ascending
/// order of the runs, layer by layer. Its strips are trimmed to the wires that cross that area.
///
/// `activities` holds one entry for each layer of `coords`, in layer order; else it raises `ValueError`.
/// An area that reaches no more than `nudge` pitches across a ray only touches it: that makes no blob and
/// widens no strip.
blobs_t make_blobs(const Coordinates& coords, const activities_t& activities, double nudge = 1e-3);

} // namespace Ostrel::RayGrid
