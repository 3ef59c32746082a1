/*
 * Chooses sample points for a blob by one of six strategies, picked by the configured name.
 * check_sampling_strategy vets the keys, and make_sampling_strategy finds the entry in the same
 * table, then builds and configures the sampler. Its sample method needs the blob that
 * begin_sample sets; it works out points from the blob's strips (Grid and Stepped) or corners (the
 * others) and passes them to intern, which writes the rows.
 */
#include "OstrelImg/SamplingStrategies.h"

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/String.h"

#include <algorithm>
#include <cmath>

namespace Ostrel::Img {

namespace {

using PointCloud::Dataset;
using RayGrid::Strip;
using Sampler = BlobSampler::Sampler;

constexpr size_t nplanes = 3;
constexpr size_t nlayers = RayGrid::nbounds_layers + nplanes;

/// Strip k is that of layer k.
std::array<Strip, nlayers> strips_by_layer(const IBlob& blob)
{
    const RayGrid::strips_t& strips = blob.shape().strips();
    std::array<Strip, nlayers> by_layer;
    for (int layer = 0; layer < std::ssize(by_layer); ++layer) {
        // The strips are searched by layer so that their order in the shape doesn't matter.
        // Callers index the result without a check, so a missing layer has to stop here.
        const auto found = std::ranges::find(strips, layer, &Strip::layer);
        if (found == strips.end()) {
            raise<ValueError>(
                "blob %d has no strip of layer %d: its shape needs one for each of the %d layers",
                blob.ident(), layer, nlayers);
        }
        by_layer[layer] = *found;
    }
    return by_layer;
}

/// Every `step`-th ray of a strip, from its first.
struct Rays {
    Strip strip;
    int step = 1;
};

/// The crossings of two sets of rays that lie in a strip of a third layer.
std::vector<Point> crossings_within(const RayGrid::Coordinates& coords, const Rays& outer, const Rays& inner,
                                    const Strip& third)
{
    std::vector<Point> points;
    // The bounds are half open: 10 to 17 with a step of 3 takes rays 10, 13 and 16. A step of 0
    // would never leave a strip that has rays.
    for (int i = outer.strip.bounds.first; i < outer.strip.bounds.second; i += outer.step) {
        for (int j = inner.strip.bounds.first; j < inner.strip.bounds.second; j += inner.step) {
            const RayGrid::coordinate_t a{outer.strip.layer, i}, b{inner.strip.layer, j};
            if (third.in(coords.pitch_index(coords.pitch_location(a, b, third.layer), third.layer))) {
                points.push_back(coords.ray_crossing(a, b));
            }
        }
    }
    return points;
}

/// Calls `visit` with the two ends of each side of a blob's outline, in order around it.
template <typename Visit>
void for_each_side(const IBlob& blob, Visit visit)
{
    const std::vector<Point> ring = blob.face()->raygrid().ring_points(blob.shape().corners());
    for (size_t index = 0; index < ring.size(); ++index) {
        // The modulo closes the ring: four points give the sides 0-1, 1-2, 2-3 and 3-0. An empty
        // ring gives no call at all.
        visit(ring[index], ring[(index + 1) % ring.size()]);
    }
}

class Center : public Sampler {
public:
    using Sampler::Sampler;

    void sample(Dataset& ds) override
    {
        // center_point divides by the number of corners, so a blob without corners is passed over
        // and adds no rows.
        if (const RayGrid::crossings_t& corners = iblob->shape().corners(); !corners.empty()) {
            intern(ds, {center_point(corners)});
        }
    }
};

class Corner : public Sampler {
public:
    using Sampler::Sampler;

    void configure(const Configuration& cfg) override { span = get(cfg, "span", span); }

    void sample(Dataset& ds) override
    {
        std::vector<Point> points;
        for (const RayGrid::crossing_t& corner : iblob->shape().corners()) {
            points.push_back(crossing_point(corner));
        }
        if (!points.empty()) {
            intern(ds, std::move(points));
        }
    }

private:
    int span = -1;
};

class Edge : public Sampler {
public:
    using Sampler::Sampler;

    void sample(Dataset& ds) override
    {
        std::vector<Point> points;
        for_each_side(*iblob,
                      [&](const Point& from, const Point& to) { points.push_back((from + to) * 0.5); });
        intern(ds, std::move(points));
    }
};

class Bounds : public Sampler {
public:
    using Sampler::Sampler;

    void configure(const Configuration& cfg) override
    {
        step = get(cfg, "step", step);
        // Written as a negation so that NaN is refused too. With a step of 0 or less, the walk in
        // sample would not reach the end of a side.
        if (!(step > 0)) {
            raise<ValueError>("\"step\" of the bounds strategy is %g: it must be above 0", step);
        }
    }

    void sample(Dataset& ds) override
    {
        std::vector<Point> points;
        for_each_side(*iblob, [&](const Point& from, const Point& to) {
            const double length = (to - from).magnitude();
            const Vector direction = (to - from).norm();
            // Starts one step in and stops short of the far end, so the corners themselves are
            // left out. With a step of 1, a side of 3.5 gives points at 1, 2 and 3, and a side of
            // 3 gives 1 and 2.
            for (double distance = step; distance < length; distance += step) {
                points.push_back(from + direction * distance);
            }
        });
        intern(ds, std::move(points));
    }

private:
    double step = 1 * units::mm;
};

class Grid : public Sampler {
public:
    using Sampler::Sampler;

    void configure(const Configuration& cfg) override
    {
        step = get(cfg, "step", step);
        planes = get(cfg, "planes", planes);
        if (planes.size() != 2) {
            raise<ValueError>("illegal size Grid.planes");
        }
        if (planes[0] == planes[1] || std::max(planes[0], planes[1]) >= nplanes) {
            raise<ValueError>("\"planes\" of the grid strategy are %d and %d: name two of 0, 1 and 2",
                              planes[0], planes[1]);
        }
        // The three indices add up to 3, so planes 0 and 2 leave 1. This holds only because the
        // checks above ensure two different values below 3.
        planes.push_back(0 + 1 + 2 - planes[0] - planes[1]);
    }

    void sample(Dataset& ds) override
    {
        const auto strips = strips_by_layer(*iblob);
        // Takes a position in planes, not a plane number: if planes is {0, 2, 1}, strip(1) is the
        // strip of plane 2.
        const auto strip = [&](size_t which) { return strips[RayGrid::nbounds_layers + planes[which]]; };
        intern(ds,
               step == 1 ? aligned(strip(0), strip(1), strip(2)) : unaligned(strip(0), strip(1), strip(2)));
    }

private:
    std::vector<Point> aligned(const Strip& one, const Strip& two, const Strip& third) const
    {
        return crossings_within(anodeface->raygrid(), {one}, {two}, third);
    }

    /// Walks the lattice by distance, from one jump beyond the crossing of the strips' first rays to the last
    /// whole mm of their lengths.
    std::vector<Point> unaligned(const Strip& one, const Strip& two, const Strip& third) const
    {
        const RayGrid::Coordinates& coords = anodeface->raygrid();
        const Pimpos& third_axes = pimpos(planes[2]);
        const Vector jump_a = coords.ray_jumps()(one.layer, two.layer);
        const Vector jump_b = coords.ray_jumps()(two.layer, one.layer);
        const double step_a = jump_a.magnitude(), step_b = jump_b.magnitude();
        const Vector along_a = jump_a.norm(), along_b = jump_b.norm();
        // The walk along a is bounded by the width of strip two, and the walk along b by that of
        // strip one. Example: a width of 5 and a jump of 3.3 give 16.5, cut to 16, so a takes 3.3,
        // 6.6, 9.9 and 13.2.
        const double limit_a = std::trunc(two.width() * step_a), limit_b = std::trunc(one.width() * step_b);
        const Point origin =
            coords.ray_crossing({one.layer, one.bounds.first}, {two.layer, two.bounds.first});

        std::vector<Point> points;
        for (double a = step_a; a < limit_a; a += step_a) {
            for (double b = step_b; b < limit_b; b += step_b) {
                const Point point = origin + along_a * a + along_b * b;
                if (third.in(coords.pitch_index(third_axes.distance(point), third.layer))) {
                    points.push_back(point);
                }
            }
        }
        return points;
    }

    double step = 1;
    /// Once configured, the two whose rays are crossed and then the third.
    std::vector<size_t> planes = {0, 1, 2};
};

class Stepped : public Sampler {
public:
    using Sampler::Sampler;

    void configure(const Configuration& cfg) override
    {
        min_step_size = get(cfg, "min_step_size", min_step_size);
        max_step_fraction = get(cfg, "max_step_fraction", max_step_fraction);
        offset = get(cfg, "offset", offset);
        // A minimum of 1 keeps rays_of from rounding down to a step of 0 for a strip that has
        // rays. The negation refuses NaN as well.
        if (!(min_step_size >= 1)) {
            raise<ValueError>("\"min_step_size\" is %g: it must be 1 or more", min_step_size);
        }
    }

    void sample(Dataset& ds) override
    {
        // The bounding strips are one ray wide, so they stay in front.
        auto strips = strips_by_layer(*iblob);
        // Equal widths are ordered by layer, so a plane's strip that is also one ray wide still
        // comes after the bounding ones. That makes entries 2 to 4 the strips of the three planes.
        std::ranges::sort(strips, {},
                          [](const Strip& strip) { return std::pair(strip.width(), strip.layer); });
        const Strip &narrow = strips[2], &middle = strips[3], &wide = strips[4];

        const RayGrid::Coordinates& coords = anodeface->raygrid();
        // With an offset of 0.5 this is half the way from the crossing of the two rays 1 to that
        // of the two rays 0. It is added after the points are chosen, so a moved point isn't
        // tested against the middle strip again.
        const Vector delta = offset * (coords.ray_crossing({narrow.layer, 0}, {wide.layer, 0}) -
                                       coords.ray_crossing({narrow.layer, 1}, {wide.layer, 1}));
        std::vector<Point> points = crossings_within(coords, rays_of(narrow), rays_of(wide), middle);
        for (Point& point : points) {
            point += delta;
        }
        intern(ds, std::move(points));
    }

private:
    // With the default settings a width of 66 gives 5.5, cut to 5; a width of 24 gives 2, raised
    // to the minimum of 3; a width of 2 gives 3, lowered to 2, which takes the first ray alone.
    Rays rays_of(const Strip& strip) const
    {
        // A step beyond the strip's width takes only its first ray, and might not fit an int.
        const double step = std::max(min_step_size, strip.width() * max_step_fraction);
        return {strip, static_cast<int>(std::min<double>(step, strip.width()))};
    }

    double min_step_size = 3;
    double max_step_fraction = 1.0 / 12;
    double offset = 0.5;
};

template <typename Strategy>
std::unique_ptr<Sampler> make(const Configuration& cfg, size_t ident)
{
    auto strategy = std::make_unique<Strategy>(cfg, ident);
    // Called once the object is complete, because a virtual call from the base class constructor
    // would not reach the strategy's own configure.
    strategy->configure(cfg);
    return strategy;
}

struct Kind {
    std::string_view keyword;
    decltype(&make<Center>) maker;
    KeyKinds own_keys;
};

const Kind& kind_named(const Configuration& cfg)
{
    constexpr Json::ValueType number = Json::realValue;
    static const Kind kinds[] = {
        {"center", make<Center>, {}},
        {"corner", make<Corner>, {{"span", number}}},
        {"edge", make<Edge>, {}},
        {"grid", make<Grid>, {{"step", number}, {"planes", Json::arrayValue}}},
        {"bound", make<Bounds>, {{"step", number}}},
        {"stepped",
         make<Stepped>,
         {{"min_step_size", number}, {"max_step_fraction", number}, {"offset", number}}},
    };
    const auto name = get<std::string>(cfg, "name");
    for (const Kind& kind : kinds) {
        // The name only has to begin with the keyword, so "bounds" finds "bound". The first match
        // wins: a new keyword that begins with an existing one must stand ahead of it.
        if (String::startswith(name, kind.keyword)) {
            return kind;
        }
    }
    raise<ValueError>("unknown strategy: %s", String::printable(name));
}

} // namespace

std::unique_ptr<Sampler> make_sampling_strategy(const Configuration& cfg, size_t ident)
{
    return kind_named(cfg).maker(cfg, ident);
}

void check_sampling_strategy(const Configuration& cfg, const Configuration& common)
{
    if (!cfg["name"].isString()) {
        raise<ValueError>("an object in \"strategy\" needs a \"name\", such as \"center\"");
    }
    KeyKinds known = key_kinds(common, kind_named(cfg).own_keys);
    // Set last, so that it holds whatever the common keys say about "name".
    known["name"] = Json::stringValue;
    check_keys(cfg, known, "strategy \"" + cfg["name"].asString() + '"');
}

} // namespace Ostrel::Img
