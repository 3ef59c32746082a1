/*
 * Tests the tiling of a rectangular face by three planes of parallel wires against a slow,
 * independent calculation. Random runs of active wires are turned into blobs by make_blobs, and
 * every triple of runs is also clipped as a polygon; strips, areas and corners must agree. Layers
 * 0 and 1 are the two sides of the face, so wire plane p is layer p + 2. Further tests cover the
 * nudge, the geometry of single crossings, rejected input and the association of blobs between two
 * slices.
 */
#include "OstrelUtil/RayClustering.h"

#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <numbers>
#include <random>

using namespace Ostrel;
using namespace Ostrel::RayGrid;
using Testing::raises;

namespace {

constexpr double height = 90;
constexpr double width = 120;
constexpr double degree = std::numbers::pi / 180;

/// Wires centred on a face that runs from (0, 0) to (height, width) in y and z.
struct Plane {
    double angle;
    double pitch;
    int nwires;

    Vector direction() const { return {0, -std::sin(angle), std::cos(angle)}; }
    // Steps back from the centre of the face by half the width of the plane. At angle 0, 40 wires
    // of pitch 3 reach 60 to either side, so ray 0 is at z = 0 and ray 40 at z = 120.
    Point origin() const { return Point(0, height / 2, width / 2) - direction() * (pitch * nwires / 2); }
    /// In pitches from ray 0.
    double position(const Point& point) const { return (point - origin()).dot(direction()) / pitch; }
};
using Planes = std::array<Plane, 3>;

// In the first, three rays meet at every crossing. The last has wires along the other edge of the face, and
// a plane that covers only a part of it.
const Planes geometries[] = {
    {{{60 * degree, 3, 48}, {-60 * degree, 3, 48}, {0, 3, 40}}},
    {{{35.7 * degree, 4.669, 33}, {-35.7 * degree, 4.3, 36}, {0, 4.8, 25}}},
    {{{90 * degree, 5, 18}, {-17 * degree, 2.1, 50}, {141 * degree, 6, 27}}},
};

Coordinates make_grid(const Planes& planes)
{
    // The pitch of these two layers is a whole side of the face, which gives each a single strip,
    // 0 to 1.
    std::vector<Layer> layers = {{{}, {0, height, 0}}, {{}, {0, 0, width}}};
    for (const Plane& plane : planes) {
        layers.push_back({plane.origin(), plane.direction() * plane.pitch});
    }
    return Coordinates(layers);
}

using Polygon = std::vector<Point>;
using Range = std::pair<int, int>;

/// Sutherland and Hodgman's clipping to the wires of a range, without any tolerance.
Polygon clip(Polygon polygon, const Plane& plane, Range wires)
{
    // The sign turns the upper bound around, so that points to keep have a distance of zero or
    // more in both passes.
    for (const auto& [bound, sign] : {std::pair{wires.first, 1}, {wires.second, -1}}) {
        Polygon kept;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            const double da = sign * (plane.position(a) - bound), db = sign * (plane.position(b) - bound);
            if (da >= 0) {
                kept.push_back(a);
            }
            if ((da >= 0) != (db >= 0)) {
                // Just one of the distances is negative here, so the divisor is not zero. With da
                // = 3 and db = -1 the new point lies 3/4 of the way from a to b.
                kept.push_back(a + (b - a) * (da / (da - db)));
            }
        }
        polygon = kept;
    }
    return polygon;
}

double area(const Polygon& polygon)
{
    // Sums the cross products of a fan of triangles from the first corner. An empty polygon never
    // enters the loop and has area 0.
    double twice = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vector a = polygon[i] - polygon[0], b = polygon[(i + 1) % polygon.size()] - polygon[0];
        twice += a.y() * b.z() - a.z() * b.y();
    }
    return std::abs(twice) / 2;
}

bool has_area(const Polygon& polygon)
{
    return area(polygon) > 1e-11;
}

Polygon distinct(const Polygon& points)
{
    Polygon result;
    for (const Point& point : points) {
        if (std::ranges::none_of(result,
                                 [&](const Point& other) { return (point - other).magnitude() < 1e-7; })) {
            result.push_back(point);
        }
    }
    return result;
}

/// Without the twins and the points in mid-edge that rounding leaves where a ray runs along the face's edge.
Polygon vertices(const Polygon& outline)
{
    const Polygon ring = distinct(outline);
    Polygon result;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        if (has_area({ring[(i + n - 1) % n], ring[i], ring[(i + 1) % n]})) {
            result.push_back(ring[i]);
        }
    }
    return result;
}

struct Expected {
    std::array<Range, 3> wires;
    Polygon outline;
};

/// Tries every triple of runs, and then every wire of each.
std::vector<Expected> brute_force(const Planes& planes, const std::array<std::vector<Range>, 3>& runs)
{
    const Polygon face = {{0, 0, 0}, {0, height, 0}, {0, height, width}, {0, 0, width}};
    std::vector<Expected> blobs;
    for (const Range& u : runs[0]) {
        for (const Range& v : runs[1]) {
            for (const Range& w : runs[2]) {
                const Polygon outline = clip(clip(clip(face, planes[0], u), planes[1], v), planes[2], w);
                if (!has_area(outline)) {
                    continue;
                }
                Expected& blob = blobs.emplace_back(Expected{{u, v, w}, vertices(outline)});
                for (int p = 0; p < 3; ++p) {
                    auto& [first, end] = blob.wires[p];
                    // Trims the run to the wires that the outline covers. A wire that is only
                    // touched gives a clip without area and is dropped, from the front and then
                    // from the back.
                    while (!has_area(clip(outline, planes[p], {first, first + 1}))) {
                        ++first;
                    }
                    while (!has_area(clip(outline, planes[p], {end - 1, end}))) {
                        --end;
                    }
                }
            }
        }
    }
    return blobs;
}

struct RandomSlice {
    RandomSlice(const Planes& planes, double occupancy, std::mt19937& random)
    {
        activities = {{0, std::vector{1.0}}, {1, std::vector{1.0}}};
        for (int p = 0; p < 3; ++p) {
            std::vector<double> values;
            for (int wire = 0; wire < planes[p].nwires; ++wire) {
                const bool active = random() < occupancy * random.max();
                // An idle wire sits exactly on the threshold.
                values.push_back(active ? 3 : 2);
                // Extends the last run if it ended at this wire: active wires 4, 5 and 6 give the
                // one run (4, 7).
                if (active && !runs[p].empty() && runs[p].back().second == wire) {
                    ++runs[p].back().second;
                } else if (active) {
                    runs[p].emplace_back(wire, wire + 1);
                }
            }
            activities.emplace_back(p + 2, values, 0, 2);
        }
    }

    activities_t activities;
    std::array<std::vector<Range>, 3> runs;
};

TEST(RayGrid, TilingAgreesWithPolygonClipping)
{
    std::mt19937 random(1);
    size_t nblobs = 0;
    for (const Planes& planes : geometries) {
        const Coordinates grid = make_grid(planes);
        for (int trial = 0; trial < 40; ++trial) {
            const RandomSlice slice(planes, 0.025 * (trial + 1), random);
            const std::vector<Expected> expected = brute_force(planes, slice.runs);
            // Only where rays meet exactly is the result the same for every nudge.
            const double nudge = &planes == geometries && trial % 2 ? 1e-3 : 0;
            const blobs_t blobs = make_blobs(grid, slice.activities, nudge);
            // The blobs are matched by position from here on, so make_blobs must list them in the
            // order of the loops over u, v and w.
            ASSERT_EQ(blobs.size(), expected.size());

            for (size_t i = 0; i < blobs.size(); ++i, ++nblobs) {
                const auto& [u, v, w] = expected[i].wires;
                ASSERT_EQ(blobs[i].strips(), (strips_t{{0, {0, 1}}, {1, {0, 1}}, {2, u}, {3, v}, {4, w}}));

                Polygon ring = grid.ring_points(blobs[i].corners());
                ASSERT_NEAR(area(ring), area(expected[i].outline), 1e-8);
                ASSERT_EQ(ring.size(), expected[i].outline.size());
                // Pools both sets of corners: a ring of n distinct corners keeps the count at n
                // only if each has a partner.
                ring.insert(ring.end(), expected[i].outline.begin(), expected[i].outline.end());
                ASSERT_EQ(distinct(ring).size(), expected[i].outline.size());
            }
        }
    }
    // Keeps the test from passing on slices that gave too few blobs to compare.
    EXPECT_GT(nblobs, 1000);
}

TEST(RayGrid, TheNudgeDecidesWhatIsOnlyATouch)
{
    // The rhombus of u wire 24 and v wire 24 spans w wires 20 and 21. With the w plane moved by a hundredth
    // of a pitch, its tip reaches into wire 19.
    std::vector<Layer> layers = {{{}, {0, height, 0}}, {{}, {0, 0, width}}};
    for (const Plane& plane : geometries[0]) {
        layers.push_back({plane.origin() + Vector(0, 0, plane.angle == 0 ? 0.03 : 0), plane.direction() * 3});
    }
    const Coordinates grid(layers);
    const auto w_strips = [&](int nwires_from_19, double nudge) {
        const std::vector one = {1.0};
        std::vector<Range> found;
        for (const Blob& blob : make_blobs(
                 grid,
                 {{0, one}, {1, one}, {2, one, 24}, {3, one, 24}, {4, std::vector(nwires_from_19, 1.0), 19}},
                 nudge)) {
            found.push_back(blob.strips()[4].bounds);
        }
        return found;
    };
    // The tip reaches 0.01 of a pitch into wire 19: more than a nudge of 0.001, so it counts, but
    // less than one of 0.02, so it is only a touch.
    EXPECT_THAT(w_strips(1, 0.001), testing::ElementsAre(Range(19, 20)));
    EXPECT_THAT(w_strips(1, 0.02), testing::IsEmpty());
    // With wires 19 to 23 active, the strip shrinks to what the rhombus covers; the end is
    // exclusive, so 22 means up to wire 21.
    EXPECT_THAT(w_strips(5, 0.001), testing::ElementsAre(Range(19, 22)));
    EXPECT_THAT(w_strips(5, 0.02), testing::ElementsAre(Range(20, 22)));
}

TEST(RayGrid, CrossingsLieOnBothRaysAndJumpsLeadToTheNext)
{
    for (const Planes& planes : geometries) {
        const Coordinates grid = make_grid(planes);
        for (const auto& [a, b, c] : {std::array{2, 3, 4}, {3, 4, 2}, {4, 2, 3}, {3, 2, 4}}) {
            const Point point = grid.ray_crossing({a, 7}, {b, 11});
            EXPECT_NEAR(planes[a - 2].position(point), 7, 1e-10);
            EXPECT_NEAR(planes[b - 2].position(point), 11, 1e-10);
            EXPECT_NEAR(grid.pitch_location({a, 7}, {b, 11}, c) / planes[c - 2].pitch,
                        planes[c - 2].position(point), 1e-10);

            // The jump follows the ray of a, whose position stays 7, to the next ray of b, from 11
            // to 12.
            const Point next = point + grid.ray_jumps()(a, b);
            EXPECT_NEAR(planes[a - 2].position(next), 7, 1e-10);
            EXPECT_NEAR(planes[b - 2].position(next), 12, 1e-10);
        }
    }
}

TEST(RayGrid, WhereThreeRaysMeetRoundingDoesNotPickTheWire)
{
    const Coordinates grid = make_grid({{{60 * degree, 4.7, 48}, {-60 * degree, 4.7, 48}, {0, 4.7, 40}}});
    for (int u = 0; u < 48; ++u) {
        for (int v = 0; v < 48; ++v) {
            // The pitch directions at 60 and -60 degrees add up to that of layer 4. The centre of
            // the face is at positions 24, 24 and 20, so the crossing is at (u - 24) + (v - 24) +
            // 20. It lies exactly on a ray, where rounding down a slightly low value would give
            // the wire before. Indices run from -28 to 66.
            ASSERT_EQ(grid.pitch_index(grid.pitch_location({2, u}, {3, v}, 4), 4), u + v - 28);
        }
    }
}

TEST(RayGrid, ParallelRaysAndMissingLayersAreErrors)
{
    const Coordinates grid = make_grid(geometries[0]);
    EXPECT_TRUE(raises<ValueError>([&] { grid.ray_crossing({1, 0}, {4, 3}); }, "don't cross"));
    // The grid has layers 0 to 4; a layer beyond them is reported in the same way as parallel
    // rays.
    EXPECT_TRUE(raises<ValueError>([&] { grid.ray_crossing({2, 0}, {5, 3}); }, "don't cross"));
    EXPECT_TRUE(raises<ValueError>([&] { make_blobs(grid, {}); }, "0 activities for 5"));
    EXPECT_TRUE(raises<ValueError>(
        [] {
            // Angles 0 and 180 degrees count in opposite directions along the same axis. Two such
            // wire planes are refused when the grid is made, not at the first crossing.
            make_grid({{{1, 3, 9}, {0, 3, 9}, {180 * degree, 2, 9}}});
        },
        "3 and 4 are parallel"));
}

TEST(RayGrid, AssociationAgreesWithTryingAllPairs)
{
    std::mt19937 random(2);
    const Planes& planes = geometries[1];
    const Coordinates grid = make_grid(planes);
    const blobs_t one = make_blobs(grid, RandomSlice(planes, 0.4, random).activities);
    const blobs_t two = make_blobs(grid, RandomSlice(planes, 0.7, random).activities);

    for (const int tolerance : {0, 1, 2}) {
        std::vector<std::pair<blobref_t, blobref_t>> expected, found;
        for (auto a = one.begin(); a != one.end(); ++a) {
            for (auto b = two.begin(); b != two.end(); ++b) {
                const auto near = [&](int layer) {
                    const auto [first, end] = a->strips()[layer].bounds;
                    bool shared = false;
                    // Widens the strip of a by the tolerance at both ends: (5, 7) with tolerance 1
                    // tries wires 4 to 7.
                    for (int wire = first - tolerance; wire < end + tolerance; ++wire) {
                        shared |= b->strips()[layer].in(wire);
                    }
                    return shared;
                };
                if (near(2) && near(3) && near(4)) {
                    expected.emplace_back(a, b);
                }
            }
        }
        associate(
            one, two, [&](const blobref_t& a, const blobref_t& b) { found.emplace_back(a, b); },
            [&](const blobref_t& blob, const blobproj_t& proj, int layer) {
                return overlap(blob, proj, layer, tolerance);
            });
        EXPECT_FALSE(expected.empty());
        // Compares order as well as content, so the pairs have to come by a first and then by b.
        EXPECT_TRUE(found == expected) << tolerance;
    }
}

} // namespace
