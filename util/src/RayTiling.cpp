#include "OstrelUtil/RayTiling.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ostrel::RayGrid {

namespace {

/// In pitches. With less, rounding alone would make slivers where three rays meet.
constexpr double least_nudge = 1e-9;

struct Vertex {
    Point point;
    crossing_t corner;
    /// The ray along which the outline goes on to the next vertex.
    coordinate_t edge;
};

/// Convex, with its vertices in order around it; empty if it has no area.
using Polygon = std::vector<Vertex>;

enum class Keep { above = 1, below = -1 };

/// Cuts an area by the runs of one layer after another, trying only the runs that reach it.
class Tiler {
public:
    Tiler(const Coordinates& coords, const activities_t& activities, double nudge)
        : m_coords(coords), m_activities(activities), m_nudge(std::max(least_nudge, nudge)),
          m_runs(activities.size()), m_areas(activities.size())
    {
    }

    blobs_t tile() &&
    {
        for (const Strip& one : m_activities[0].strips()) {
            for (const Strip& two : m_activities[1].strips()) {
                m_runs[0] = one;
                m_runs[1] = two;
                narrow(parallelogram(one, two), nbounds_layers);
            }
        }
        return std::move(m_blobs);
    }

private:
    Vertex vertex(const coordinate_t& incoming, const coordinate_t& outgoing) const
    {
        return {m_coords.ray_crossing(incoming, outgoing), {incoming, outgoing}, outgoing};
    }

    Polygon parallelogram(const Strip& one, const Strip& two) const
    {
        const coordinate_t a{one.layer, one.bounds.first}, b{two.layer, two.bounds.first};
        const coordinate_t c{one.layer, one.bounds.second}, d{two.layer, two.bounds.second};
        return {vertex(a, b), vertex(b, c), vertex(c, d), vertex(d, a)};
    }

    /// In pitches from ray 0.
    double position(const Vertex& vertex, layer_index_t layer) const
    {
        return m_coords.pitch_location(vertex.point, layer) / m_coords.pitch_mags()[layer];
    }

    /// The wires of a layer that cross an area, and don't merely touch it.
    Strip crossed(const Polygon& area, layer_index_t layer) const
    {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const Vertex& vertex : area) {
            const double here = position(vertex, layer);
            low = std::min(low, here);
            high = std::max(high, here);
        }
        const auto ray = [](double index) { return static_cast<grid_index_t>(std::clamp(index, -1e9, 1e9)); };
        return {layer, {ray(std::floor(low + m_nudge)), ray(std::ceil(high - m_nudge))}};
    }

    /// The part of `area` on one side of a ray. A vertex within the nudge of the ray counts as on it, and
    /// serves as the end of the new edge instead of getting a twin.
    void clip(const Polygon& area, const coordinate_t& ray, Keep keep, Polygon& part) const
    {
        const auto side = [&](const Vertex& vertex) {
            const double depth = static_cast<int>(keep) * (position(vertex, ray.layer) - ray.grid);
            return (depth > m_nudge) - (depth < -m_nudge);
        };
        constexpr int inside = 1, outside = -1;

        part.clear();
        bool has_area = false;
        int here = area.empty() ? outside : side(area.front());
        for (size_t index = 0; index < area.size(); ++index) {
            const Vertex& from = area[index];
            const int next = side(area[(index + 1) % area.size()]);
            if (here != outside) {
                part.push_back(from);
            }
            if (here == inside && next == outside) {
                part.push_back(vertex(from.edge, ray));
            } else if (here == outside && next == inside) {
                part.push_back(vertex(ray, from.edge));
            } else if (here != outside && next == outside) {
                part.back().edge = ray;
            }
            has_area |= here == inside;
            here = next;
        }
        if (!has_area) {
            part.clear();
        }
    }

    void narrow(const Polygon& area, layer_index_t layer)
    {
        if (layer == m_coords.nlayers()) {
            emit(area);
            return;
        }
        const auto [low, high] = crossed(area, layer).bounds;
        const strips_t& runs = m_activities[layer].strips();
        auto run =
            std::ranges::upper_bound(runs, low, {}, [](const Strip& strip) { return strip.bounds.second; });
        for (; run != runs.end() && run->bounds.first < high; ++run) {
            Polygon& part = m_areas[layer];
            clip(area, {layer, run->bounds.first}, Keep::above, m_scratch);
            clip(m_scratch, {layer, run->bounds.second}, Keep::below, part);
            if (!part.empty()) {
                m_runs[layer] = *run;
                narrow(part, layer + 1);
            }
        }
    }

    void emit(const Polygon& area)
    {
        strips_t strips = m_runs;
        for (layer_index_t layer = nbounds_layers; layer < m_coords.nlayers(); ++layer) {
            const auto [low, high] = crossed(area, layer).bounds;
            auto& [first, second] = strips[layer].bounds;
            first = std::max(first, low);
            second = std::min(second, high);
            if (first >= second) {
                return;
            }
        }
        crossings_t corners(area.size());
        std::ranges::transform(area, corners.begin(), &Vertex::corner);
        m_blobs.emplace_back(std::move(strips), std::move(corners));
    }

    const Coordinates& m_coords;
    const activities_t& m_activities;
    double m_nudge;
    /// By layer: the run being tried, and the area that is left after it.
    strips_t m_runs;
    std::vector<Polygon> m_areas;
    Polygon m_scratch;
    blobs_t m_blobs;
};

} // namespace

Activity::Activity(layer_index_t layer, std::span<const double> values, grid_index_t offset, double threshold)
    : m_layer(layer)
{
    const auto active = [threshold](double value) { return value > threshold; };
    const auto ray = [&](auto place) { return offset + static_cast<grid_index_t>(place - values.begin()); };

    auto first = std::find_if(values.begin(), values.end(), active);
    while (first != values.end()) {
        const auto last = std::find_if_not(first, values.end(), active);
        m_strips.push_back({layer, {ray(first), ray(last)}});
        first = std::find_if(last, values.end(), active);
    }
}

blobs_t make_blobs(const Coordinates& coords, const activities_t& activities, double nudge)
{
    if (coords.nlayers() < nbounds_layers || std::ssize(activities) != coords.nlayers()) {
        raise<ValueError>(
            "%d activities for %d ray layers: tiling needs one for each, bounding layers included",
            activities.size(), coords.nlayers());
    }
    for (layer_index_t layer = 0; layer < coords.nlayers(); ++layer) {
        if (activities[layer].layer() != layer) {
            raise<ValueError>("activity %d is that of layer %d: give them in layer order", layer,
                              activities[layer].layer());
        }
    }
    return Tiler(coords, activities, nudge).tile();
}

} // namespace Ostrel::RayGrid
