/*
 * Holds the points and arrays that a blob sampler returns against values worked out by other
 * means. `sample` configures a new sampler and gives its cloud, `points_of` reduces that to
 * points, and `blob_of` and `triangle` supply blobs whose outline or strips are known. Outline
 * strategies are compared with the corners of a triangle, lattice strategies with crossings that
 * `meeting` solves from the axes of the planes. Further cases follow drift times, optional arrays
 * for each plane, blobs that lack parts, and configurations that are refused. A sampler adds
 * strategies with a further configuration instead of replacing them, so the tests start from new
 * samplers.
 */
#include "OstrelImg/BlobSampler.h"

#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Sampling.h"

#include <gmock/gmock.h>

#include <numbers>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using PointCloud::Dataset;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pointwise;
using testing::UnorderedPointwise;

// Leaves out x, which comes from the drift time and is checked on its own; `meeting` returns 0 for
// it.
MATCHER(SameYZ, "")
{
    const auto& [a, b] = arg;
    return std::hypot(a.y() - b.y(), a.z() - b.z()) < 1e-6;
}

Dataset sample(const std::string& cfg, const IBlob::pointer& blob, int blob_index = 0)
{
    Img::BlobSampler sampler;
    configure(sampler, cfg);
    return sampler.sample_blob(blob, blob_index);
}

// The points keep the order of the rows, so callers can compare sequences as well as sets.
std::vector<Point> points_of(const std::string& strategy, const IBlob::pointer& blob)
{
    const Dataset cloud = sample("{'strategy': " + strategy + "}", blob);
    const auto x = column<double>(cloud, "x"), y = column<double>(cloud, "y"), z = column<double>(cloud, "z");
    std::vector<Point> points;
    for (size_t row = 0; row < x.size(); ++row) {
        points.emplace_back(x[row], y[row], z[row]);
    }
    return points;
}

/// In slice 5, which starts at 10 µs.
IBlob::pointer blob_of(const RayGrid::Blob& shape, const Detector& detector = small_detector(), int face = 0,
                       const std::map<int, ISlice::value_t>& activity = {})
{
    return make_blob(42, 1, shape, make_slice(*detector.anode, 5, activity), detector.anode->faces()[face]);
}

/// A triangle with sides of 12 mm, whose corners in y and z are (-6, 600), (6, 600) and (0, 600 + 6√3).
IBlob::pointer triangle()
{
    // The u and v pitch is half of its height.
    static const Detector detector = make_detector("triangle", json(R"({'faces': [{
        'anode_x': 0, 'cathode_x': 550, 'y': [-300, 300], 'z': [0, 1200], 'planes': [
            {'angle': 1.0471975511965976, 'pitch': 5.196152422706632, 'nwires': 20, 'first_channel': 0},
            {'angle': -1.0471975511965976, 'pitch': 5.196152422706632, 'nwires': 20, 'first_channel': 20},
            {'angle': 0, 'pitch': 3, 'nwires': 400, 'first_channel': 40}]}]})"));
    // The w strip runs from 200 × 3 = 600 mm to 900 mm in z, so only its lower bound cuts the
    // triangle, as the base. The upper ends of the u and v strips form the other two sides.
    return blob_of(tiled_shape(*detector.face(), {{{0, 11}, {0, 11}, {200, 300}}}), detector);
}

TEST(BlobSampler, OutlineStrategiesOnATriangle)
{
    const IBlob::pointer blob = triangle();
    const Point a(0, -6, 600), b(0, 6, 600), c(0, 0, 600 + 6 * std::numbers::sqrt3);
    // Gives the point that lies `mm` along a side, counted from `from`; the 12 is the length of
    // each side of the triangle.
    const auto between = [](const Point& from, const Point& to, double mm) {
        return from + (to - from) * (mm / 12);
    };
    const auto at = [](std::vector<Point> points) { return UnorderedPointwise(SameYZ(), points); };

    EXPECT_THAT(points_of("'centers'", blob), at({(a + b + c) / 3}));
    EXPECT_THAT(points_of("'corner'", blob), at({a, b, c}));
    EXPECT_THAT(points_of("'edge'", blob), at({between(a, b, 6), between(b, c, 6), between(c, a, 6)}));
    // The steps are counted afresh from each corner, and the corner itself gives no point: 5 and
    // 10 fit on a side of 12, but 15 does not. `Pointwise` also fixes the order, once round the
    // outline.
    EXPECT_THAT(points_of("{'name': 'bounds', 'step': 5}", blob),
                Pointwise(SameYZ(), {between(a, b, 5), between(a, b, 10), between(b, c, 5), between(b, c, 10),
                                     between(c, a, 5), between(c, a, 10)}));
    // No side is as long as the step, so no point is left.
    EXPECT_THAT(points_of("{'name': 'bounds', 'step': 12.5}", blob), IsEmpty());
}

/// A position in one plane, in pitches from the low edge of its wire 0.
struct Across {
    int plane;
    double pitches;
};

/// Works from the planes' own axes, without the ray grid.
Point meeting(const IAnodeFace& face, Across one, Across two)
{
    const Pimpos &p = face.plane(one.plane)->pimpos(), &q = face.plane(two.plane)->pimpos();
    // Taking off the distance of the origin turns r and s into the products of the wanted point
    // with the pitch axes m and n. These are two linear equations in y and z, solved below by
    // Cramer's rule. The two planes must not be parallel, or the determinant would be 0.
    const double r = one.pitches * p.region_binning().binsize() - p.distance(Point());
    const double s = two.pitches * q.region_binning().binsize() - q.distance(Point());
    const Vector &m = p.axis(2), &n = q.axis(2);
    const double determinant = m.y() * n.z() - m.z() * n.y();
    return {0, (r * n.z() - s * m.z()) / determinant, (s * m.y() - r * n.y()) / determinant};
}

TEST(BlobSampler, LatticeStrategiesOnFacesThatDriftEitherWay)
{
    struct Case {
        std::string strategy;
        std::array<int, 3> widths;
        /// The planes of the outer and the inner loop, and their steps in rays.
        int outer, inner, outer_step, inner_step;
        /// The first ray taken and the shift of the points, in rays.
        int first;
        // Has the opposite sign of the strategy's `offset`: an offset of -0.5 moves the points by
        // +0.5 rays.
        double shift;
    };
    // The stepped cases put the narrowest strip in the outer loop and the widest in the inner one;
    // three strips of equal width give planes 0 and 2. In the last case the inner step is 16 × 0.2
    // = 3.2, taken as 3 rays, while the outer 7 × 0.2 = 1.4 is raised to the minimum of 1.9 and
    // taken as 1 ray.
    const Case cases[] = {
        {"{'name': 'grid', 'planes': [0, 1]}", {6, 7, 5}, 0, 1, 1, 1, 0, 0},
        {"{'name': 'grid', 'planes': [2, 1]}", {6, 7, 5}, 2, 1, 1, 1, 0, 0},
        {"{'name': 'grid', 'planes': [0, 2], 'step': 0.5}", {6, 7, 5}, 0, 2, 1, 1, 1, 0},
        {"{'name': 'grid', 'planes': [1, 0], 'step': 2}", {6, 7, 5}, 1, 0, 1, 1, 1, 0},
        {"'stepped'", {12, 9, 7}, 2, 0, 3, 3, 0, -0.5},
        {"{'name': 'stepped', 'offset': -0.5}", {9, 9, 9}, 0, 2, 3, 3, 0, 0.5},
        {"{'name': 'stepped', 'offset': 0}", {14, 50, 37}, 0, 1, 3, 4, 0, 0},
        {"{'name': 'stepped', 'min_step_size': 1.9, 'max_step_fraction': 0.2}",
         {7, 9, 16},
         0,
         2,
         1,
         3,
         0,
         -0.5},
    };
    const Detector& detector = wrapped_detector();
    for (const int face_number : {0, 1}) {
        const IAnodeFace& face = *detector.anode->faces()[face_number];
        for (const Case& c : cases) {
            SCOPED_TRACE(c.strategy);
            WireRanges wires = wires_at(face, {0, 20, 250});
            for (int plane = 0; plane < 3; ++plane) {
                // The second bound is set from the moved first one, so odd widths hold as well: 7
                // wires run from 3 below the middle wire to 3 above it.
                wires[plane].first -= c.widths[plane] / 2;
                wires[plane].second = wires[plane].first + c.widths[plane];
            }
            // The plane numbers 0, 1 and 2 add up to 3, so this is the plane that neither loop
            // runs over.
            const int third = 3 - c.outer - c.inner;
            std::vector<Point> expected;
            for (int i = wires[c.outer].first + c.first; i < wires[c.outer].second; i += c.outer_step) {
                for (int j = wires[c.inner].first + c.first; j < wires[c.inner].second; j += c.inner_step) {
                    const Point crossing = meeting(face, {c.outer, 1.0 * i}, {c.inner, 1.0 * j});
                    // The third strip is tested at the crossing itself, before the shift. Testing
                    // the shifted point instead would choose other crossings near the edges of the
                    // strip.
                    const int wire = wires_at(face, crossing)[third].first;
                    if (wires[third].first <= wire && wire < wires[third].second) {
                        expected.push_back(meeting(face, {c.outer, i + c.shift}, {c.inner, j + c.shift}));
                    }
                }
            }
            // Without this, a blob that gives no crossings would pass the comparison with two
            // empty lists.
            ASSERT_GT(expected.size(), 3u);

            const auto points = points_of(c.strategy, blob_of(bare_shape(wires), detector, face_number));
            // The unaligned grid runs its loops the other way round.
            if (c.first == 0) {
                EXPECT_THAT(points, Pointwise(SameYZ(), expected));
            } else {
                EXPECT_THAT(points, UnorderedPointwise(SameYZ(), expected));
            }
            for (const Point& point : points) {
                // The slice starts at 10000 ns, which at 0.0016 mm/ns is a drift of 16 mm. It
                // leads away from x = 10 on the first face and from x = -10 on the second, hence
                // the two signs.
                EXPECT_DOUBLE_EQ(point.x(), face_number == 0 ? 10 + 16 : -10 - 16);
            }
        }
    }
}

TEST(BlobSampler, RepeatsThePointsOfEachStrategyForEachTimeBin)
{
    // The null entry gives the default strategy with its one point, repeated for three time bins.
    // The second entry has settings of its own for the bins and the speed, and takes the others,
    // such as `tmin`, from the sampler.
    const Dataset cloud = sample(R"({'strategy': [null, {'name': 'corner', 'tbins': 1, 'drift_speed': 0.002}],
        'tbins': 3, 'tmin': 0.25, 'tmax': 1, 'time_offset': 1000, 'drift_speed': 0.001, 'prefix': 'p',
        'extra': ['sample_strategy']})",
                                 triangle());

    EXPECT_THAT(array_names(cloud), ElementsAre("psample_strategy", "pt", "px", "py", "pz"));
    EXPECT_THAT(column<size_t>(cloud, "psample_strategy"), ElementsAre(0, 0, 0, 1, 1, 1));
    // The span from 0.25 to 1 is cut into three bins, and each gives its lower edge: 10000 + 0.25
    // × 2000 = 10500, then 11000 and 11500. With a single bin only the edge at `tmin` remains, so
    // all three corners are at 10500.
    EXPECT_THAT(column<float>(cloud, "pt"), ElementsAre(10500, 11000, 11500, 10500, 10500, 10500));
    // The time offset enters x but not t: (10500 + 1000) × 0.001 = 11.5, and with the second
    // strategy's speed 11500 × 0.002 = 23.
    EXPECT_THAT(column<double>(cloud, "px"),
                Pointwise(DoubleNear(1e-9), {11.5, 12.0, 12.5, 23.0, 23.0, 23.0}));

    EXPECT_TRUE(sample("{'tbins': 0}", triangle()).empty());
    EXPECT_TRUE(sample("{'strategy': []}", triangle()).empty());
}

TEST(BlobSampler, ExtraSelectsArraysByTheirWholeNames)
{
    const auto names = [](const std::string& extra) {
        return array_names(sample("{'extra': " + extra + "}", triangle()));
    };
    // Each expression has to match a name from end to end, so `blob` does not select `blob_ident`,
    // nor does `wire_index` select `uwire_index`.
    EXPECT_THAT(names("['blob', 'u_wire_index', 'wire_index']"), ElementsAre("t", "x", "y", "z"));
    EXPECT_THAT(names("['blob_.*', 'wcharge_val']"),
                ElementsAre("blob_ident", "blob_index", "t", "wcharge_val", "x", "y", "z"));
    // These are t, x, y and z, the strategy index, two arrays of the blob, three of the slice, and
    // seven for each of the three planes: 4 + 1 + 2 + 3 + 21 = 31.
    EXPECT_EQ(names("['.*']").size(), 31u);
}

TEST(BlobSampler, ExtraArraysDescribeTheNearestWiresOfEachFace)
{
    const Detector& detector = wrapped_detector();
    Img::BlobSampler sampler;
    configure(sampler, "{'extra': ['.*']}");

    // The wires u 100, v 98 and w 74 meet on both faces, where other channels read them.
    const std::array<int, 3> wires = {100, 98, 74};
    const std::array<int, 3> channels[] = {{100, 1098, 2074}, {25, 1138, 3074}};
    for (const int face : {0, 1}) {
        const IAnodeFace& iface = *detector.anode->faces()[face];
        const RayGrid::Blob shape = tiled_shape(iface, {{{100, 101}, {98, 99}, {74, 75}}});
        // The v channel is given no activity, so its charge and uncertainty must come out as 0.
        const auto blob =
            blob_of(shape, detector, face, {{channels[face][0], {7, 2}}, {channels[face][2], {9, 3}}});
        const Dataset cloud = sampler.sample_blob(blob, 17);

        EXPECT_THAT(column<int>(cloud, "blob_ident"), ElementsAre(42));
        EXPECT_THAT(column<size_t>(cloud, "blob_index"), ElementsAre(17));
        EXPECT_THAT(column<int>(cloud, "slice_ident"), ElementsAre(5));
        EXPECT_THAT(column<double>(cloud, "slice_start"), ElementsAre(10000));
        EXPECT_THAT(column<double>(cloud, "slice_span"), ElementsAre(2000));
        for (int plane = 0; plane < 3; ++plane) {
            const std::string letter(1, "uvw"[plane]);
            EXPECT_THAT(column<int>(cloud, letter + "wire_index"), ElementsAre(wires[plane]));
            EXPECT_THAT(column<int>(cloud, letter + "channel_ident"), ElementsAre(channels[face][plane]));
            // This is a position in the plane's own list of channels, so it is the same on both
            // faces although the idents differ.
            EXPECT_THAT(column<int>(cloud, letter + "channel_attach"), ElementsAre(wires[plane]));
            EXPECT_THAT(column<double>(cloud, letter + "charge_val"),
                        ElementsAre(std::array{7, 0, 9}[plane]));
            EXPECT_THAT(column<double>(cloud, letter + "charge_unc"),
                        ElementsAre(std::array{2, 0, 3}[plane]));
        }
        // The w wires are upright, and the plane's origin is at y = z = 0.
        EXPECT_THAT(column<double>(cloud, "wwire_coord"),
                    Pointwise(DoubleNear(1e-9), column<double>(cloud, "y")));
        EXPECT_THAT(column<double>(cloud, "wpitch_coord"),
                    Pointwise(DoubleNear(1e-9), column<double>(cloud, "z")));
    }
}

TEST(BlobSampler, APointOutsideAPlaneHasNoWireThere)
{
    // Each corner is a pair of rays, given as layer and ray number. Layers 0 and 1 are not wire
    // planes, and layer 4 is w, so with a pitch of 3 mm its rays -2 and 402 lie at z = -6 and
    // 1206, on either side of the wires. The pitch coordinate is still reported there, while the
    // wire and channel arrays get -1.
    const RayGrid::Blob shape({}, {{{0, 0}, {4, -2}}, {{0, 0}, {4, 402}}});
    // Has to exist before the sampling whose debug lines it collects.
    const LogCapture capture(spdlog::level::debug);
    const Dataset cloud = sample("{'strategy': 'corner', 'extra': ['w.*']}", blob_of(shape));

    for (const char* name : {"wwire_index", "wchannel_ident", "wchannel_attach"}) {
        EXPECT_THAT(column<int>(cloud, name), ElementsAre(-1, -1));
    }
    EXPECT_THAT(column<double>(cloud, "wpitch_coord"), ElementsAre(-6, 1206));
    EXPECT_THAT(capture.lines(),
                ElementsAre("debug: sampler=0, point=0 cartesian=(16 -300 -6) pimpos=(16 -300 -6)",
                            "debug: sampler=0, point=1 cartesian=(16 -300 1206) pimpos=(16 -300 1206)"));
}

/// A plane that lists only its first channel, as one might whose other wires are read from the other face.
class ShortPlane : public IWirePlane {
public:
    explicit ShortPlane(IWirePlane::pointer plane) : m_plane(plane), m_channels{plane->channels().front()} {}

    const Pimpos& pimpos() const override { return m_plane->pimpos(); }
    const IWire::vector& wires() const override { return m_plane->wires(); }
    // Only this list is cut short. The wires still lead to channels that it lacks, which is the
    // case under test.
    const IChannel::vector& channels() const override { return m_channels; }
    WirePlaneId planeid() const override { return m_plane->planeid(); }

private:
    IWirePlane::pointer m_plane;
    IChannel::vector m_channels;
};

// Passes on another face with its w plane wrapped in a `ShortPlane`. The planes are copied first,
// so the wrapped face keeps its own list, and `plane` and `planes` read the same changed copy.
class ShortFace : public IAnodeFace {
public:
    explicit ShortFace(IAnodeFace::pointer face) : m_face(face), m_planes(face->planes())
    {
        m_planes[2] = std::make_shared<ShortPlane>(m_planes[2]);
    }

    int ident() const override { return 0; }
    int face_number() const override { return 0; }
    int anode_ident() const override { return 0; }
    int nplanes() const override { return 3; }
    IWirePlane::pointer plane(int index) const override { return m_planes[index]; }
    const IWirePlane::vector& planes() const override { return m_planes; }
    const BoundingBox& sensitive() const override { return m_face->sensitive(); }
    const RayGrid::Coordinates& raygrid() const override { return m_face->raygrid(); }

private:
    IAnodeFace::pointer m_face;
    IWirePlane::vector m_planes;
};

TEST(BlobSampler, AChannelThatItsPlaneDoesNotListKeepsItsOwnCharge)
{
    const Detector& detector = small_detector();
    const RayGrid::Blob shape = tiled_shape(*detector.face(), wires_at(*detector.face(), {0, 10, 301}));
    // At z = 301 the w wire is 301 / 3, rounded down to 100, and its channel is 752 + 100 = 852.
    // Channel 752, the only one that the short plane lists, gets another charge, so a lookup that
    // fell back on the list would show 1 instead of 5.
    const auto slice = make_slice(*detector.anode, 0, {{752, {1, 1}}, {852, {5, 2}}});
    const Dataset cloud = sample("{'extra': ['w.*']}",
                                 make_blob(0, 0, shape, slice, std::make_shared<ShortFace>(detector.face())));

    EXPECT_THAT(column<int>(cloud, "wchannel_ident"), ElementsAre(852));
    EXPECT_THAT(column<int>(cloud, "wchannel_attach"), ElementsAre(-1));
    EXPECT_THAT(column<double>(cloud, "wcharge_val"), ElementsAre(5));
}

TEST(BlobSampler, BlobsWithoutCornersOrStrips)
{
    // The strips are given as layer and range. Layer 3, the v plane, is left out, and the list of
    // corners is empty.
    const IBlob::pointer blob = blob_of({{{0, {0, 1}}, {1, {0, 1}}, {2, {5, 6}}, {4, {5, 6}}}, {}});
    EXPECT_TRUE(sample("{'strategy': ['center', 'corner']}", blob).empty());
    EXPECT_THAT(points_of("['edge', 'bound']", blob), IsEmpty());

    // The grid names planes 0 and 2 only, yet it needs the strip of plane 1 as well, since that
    // one limits which crossings are kept.
    for (const std::string strategy : {"'stepped'", "{'name': 'grid', 'planes': [0, 2]}"}) {
        Img::BlobSampler sampler;
        configure(sampler, "{'strategy': " + strategy + "}");
        EXPECT_TRUE(raises<ValueError>([&] { sampler.sample_blob(blob, 0); }, "no strip of layer 3"));
        // The sampler is still alive here, so a count of 1 shows that it holds no reference to the
        // blob after the exception.
        EXPECT_EQ(blob.use_count(), 1);
    }
    EXPECT_TRUE(raises<ValueError>([] { sample("{}", nullptr); }, "can not sample null blob"));
}

TEST(BlobSampler, AFaultyStrategyIsNotAdded)
{
    const std::pair<std::string, std::string> cases[] = {
        {"3", "unsupported strategy type"},
        {"'cent'", "unknown strategy: cent"},
        {"{'step': 1}", "unknown strategy: "},
        {"{'name': 'edge', 'tbins': -1}", "\"tbins\" is -1"},
        {"'grid'", "illegal size Grid.planes"},
        {"{'name': 'grid', 'planes': [1, 1]}", "are 1 and 1"},
        {"{'name': 'grid', 'planes': [0, 3]}", "are 0 and 3"},
        {"{'name': 'bounds', 'step': 0}", "must be above 0"},
        {"{'name': 'stepped', 'min_step_size': 0.9}", "\"min_step_size\" is 0.9"},
    };
    // The valid 'center' comes before the faulty entry and stays in the sampler when `configure`
    // throws. The next call adds 'corner' after it, hence one point of strategy 0 and three of
    // strategy 1. If the faulty entry had been added, the corners would have index 2. The `extra`
    // setting of the refused configuration also stays in force, or the column would be missing.
    for (const auto& [strategy, message] : cases) {
        Img::BlobSampler sampler;
        const std::string cfg = "{'extra': ['sample_strategy'], 'strategy': ['center', " + strategy + "]}";
        EXPECT_TRUE(raises<ValueError>([&] { configure(sampler, cfg); }, message));

        configure(sampler, "{'strategy': 'corner'}");
        EXPECT_THAT(column<size_t>(sampler.sample_blob(triangle(), 0), "sample_strategy"),
                    ElementsAre(0, 1, 1, 1));
    }
}

TEST(BlobSampler, AnExpressionThatDoesNotCompileChangesNothing)
{
    Img::BlobSampler sampler;
    const Configuration before = sampler.default_configuration();
    EXPECT_EQ(before, json(R"({'time_offset': 0.0, 'drift_speed': 0.0016, 'prefix': '', 'tbins': 1,
                               'tmin': 0.0, 'tmax': 1.0, 'extra': [], 'strategy': 'center'})"));

    // The prefix is valid and stands before the faulty expression, but it must not be taken over
    // either. `default_configuration` reports the current settings, which is why comparing it with
    // `before` shows this.
    EXPECT_THROW(configure(sampler, "{'prefix': 'p', 'extra': ['(']}"), std::regex_error);
    EXPECT_EQ(sampler.default_configuration(), before);
}

TEST(BlobSampler, RefusesADriftSpeedThatNoDetectorHas)
{
    // Of the sampler, and of a strategy of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"{'drift_speed': 0}", "\"drift_speed\" is 0: give the speed in mm/ns, above 0, such as 0.0016"},
        {"{'strategy': {'name': 'edge', 'drift_speed': -0.0016}}", "\"drift_speed\" is -0.0016"},
    };
    for (const auto& [cfg, message] : cases) {
        Img::BlobSampler sampler;
        EXPECT_TRUE(raises<ValueError>([&] { configure(sampler, cfg); }, message));
        // The speed of the sampler itself is still the default, whether the refused value was its
        // own or that of a strategy.
        EXPECT_EQ(sampler.default_configuration()["drift_speed"], 0.0016);
    }
}

} // namespace
