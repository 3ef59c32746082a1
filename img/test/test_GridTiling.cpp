/*
 * Checks how slices of channel activity are tiled into blobs, with simulated events and with
 * slices made by hand. `slice_seeing` turns points on a face into active channels, `tiled` runs a
 * freshly configured `GridTiling` on them, and `holds` tells whether a blob lies over a point. For
 * whole frames, `share_of_depos_in_blobs` looks up each deposition in the set of its time slice.
 * The last test leaves tiling aside and checks which fault `BlobCategory` names for spoilt shapes.
 */
#include "OstrelImg/GridTiling.h"

#include "OstrelAux/BlobCategory.h"
#include "OstrelAux/SimpleBlob.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Tiling.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::IsEmpty;

// True if the point is in the face's sensitive volume and its wire in each of the three planes is
// in the blob's strip for that plane. The strips of planes 0, 1 and 2 are numbers 2, 3 and 4, two
// places after the plane's number.
bool holds(const IBlob& blob, const Point& point)
{
    if (!blob.face()->sensitive().inside(point)) {
        return false;
    }
    const WireRanges wires = wires_at(*blob.face(), point);
    const RayGrid::strips_t& strips = blob.shape().strips();
    return strips[2].in(wires[0].first) && strips[3].in(wires[1].first) && strips[4].in(wires[2].first);
}

// The sets must follow each other from time 0 without gaps and with equal spans, because a
// deposition finds its set by division: with a span of 2000, one at time 5000 gives 2.5, cut to
// set 2. A time past the last set makes `at` throw, and `sets` must not be empty, as the first one
// supplies the span.
double share_of_depos_in_blobs(const Host::Truth& truth, const IBlobSet::vector& sets)
{
    const IDepo::vector& depos = *truth.depos->depos();
    const auto is_covered = [&](const IDepo::pointer& depo) {
        const IBlobSet::pointer& set = sets.at(static_cast<size_t>(depo->time() / sets[0]->slice()->span()));
        return std::ranges::any_of(set->blobs(), [&](const auto& blob) { return holds(*blob, depo->pos()); });
    };
    return static_cast<double>(std::ranges::count_if(depos, is_covered)) / depos.size();
}

/// A slice with the channels under the points, in the given planes of the face.
ISlice::pointer slice_seeing(const Detector& detector, int face_ident, const std::vector<Point>& points,
                             const std::vector<int>& planes = {0, 1, 2}, ISlice::value_t value = {1000, 100})
{
    const IAnodeFace& face = *detector.anode->face(face_ident);
    std::map<int, ISlice::value_t> activity;
    for (const Point& point : points) {
        for (const int plane : planes) {
            activity[face.plane(plane)->wires()[wires_at(face, point)[plane].first]->channel()] = value;
        }
    }
    return make_slice(*detector.anode, 7, activity);
}

IBlobSet::pointer tiled(const Detector& detector, const ISlice::pointer& slice, const std::string& keys = "")
{
    Img::GridTiling tiling;
    // `keys` is pasted in ahead of the anode, so unless it is empty it must end in a comma, as in
    // "'threshold': 1,".
    configure(tiling, "{" + keys + "'anode': '" + detector.tn + "'}");
    IBlobSet::pointer set;
    EXPECT_TRUE(tiling(slice, set));
    return set;
}

const Point here(0, 50, 400);
const Point there(0, -120, 830);

TEST(GridTiling, BlobsCoverTheDepositions)
{
    const LogCapture warnings;
    for (const Detector* detector : {&small_detector(), &wrapped_detector()}) {
        const Host::Event event = detector->simulate(5);
        EXPECT_GE(share_of_depos_in_blobs(event.truth, tile_frame(*detector, event.frame)), 0.999);
    }
    EXPECT_THAT(warnings.lines(), IsEmpty());
}

TEST(GridTiling, MaskedChannelsBridgeADeadPlane)
{
    const Detector& detector = small_detector();
    const Host::Event event = detector.simulate(5, 1, 0.05);
    EXPECT_LT(share_of_depos_in_blobs(event.truth, tile_frame(detector, event.frame)), 0.95);
    EXPECT_GT(share_of_depos_in_blobs(event.truth, tile_frame(detector, event.frame, Views::two_or_three)),
              0.97);
}

TEST(GridTiling, AChannelCountsWhateverItsValue)
{
    const Detector& detector = small_detector();
    // A channel counts by being in the activity, so a zero or negative charge serves as well as
    // 1000. The first element spells out the type that the bare pairs after it are built as.
    for (const ISlice::value_t value : {ISlice::value_t(1000, 100), {0, 1e12f}, {-5, 0}}) {
        const ISlice::pointer slice = slice_seeing(detector, 0, {here}, {0, 1, 2}, value);
        const IBlobSet::pointer set = tiled(detector, slice);
        ASSERT_EQ(set->blobs().size(), 1u);
        const IBlob& blob = *set->blobs()[0];
        EXPECT_EQ(blob.shape(), tiled_shape(*detector.face(), wires_at(*detector.face(), here)));
        EXPECT_EQ(blob.slice(), slice);
        EXPECT_EQ(blob.face(), detector.face());
        EXPECT_EQ(blob.value(), 0);
    }
}

// Even without blobs a set comes out, with the slice and its ident. The third slice is active at
// both points, which is no help while plane 2 has no channel.
TEST(GridTiling, ASliceThatCannotHoldABlobGivesAnEmptySet)
{
    const Detector& detector = small_detector();
    for (const ISlice::pointer& slice :
         {slice_seeing(detector, 0, {}), slice_seeing(detector, 0, {here}, {0, 2}),
          slice_seeing(detector, 0, {here, there}, {0, 1})}) {
        const IBlobSet::pointer set = tiled(detector, slice);
        EXPECT_EQ(set->ident(), 7);
        EXPECT_EQ(set->slice(), slice);
        EXPECT_THAT(set->blobs(), IsEmpty());
    }
}

// The count has to be above the threshold, not equal to it: a single active wire per plane counts
// 1, which passes 0.5 and fails 1.
TEST(GridTiling, ThresholdIsComparedWithWireCounts)
{
    const Detector& detector = small_detector();
    const ISlice::pointer slice = slice_seeing(detector, 0, {here, there});
    EXPECT_EQ(tiled(detector, slice, "'threshold': 0.5,")->blobs().size(), 2u);
    EXPECT_EQ(tiled(detector, slice, "'threshold': 1,")->blobs().size(), 0u);

    // Even a count of 0 passes, up to the last active wire of each plane.
    WireRanges wires = wires_at(*detector.face(), there);
    // `there` has the higher wires of the two points, so its ranges, stretched down to wire 0,
    // take in those of `here` and one blob is left.
    for (WireRange& range : wires) {
        range.first = 0;
    }
    EXPECT_THAT(tiled(detector, slice, "'threshold': -1,")->shapes(),
                ElementsAre(tiled_shape(*detector.face(), wires)));
}

MATCHER(SamePoint, "")
{
    const auto& [a, b] = arg;
    return (a - b).magnitude() < 1e-9;
}

TEST(GridTiling, TheFirstAndTheLastWireOfEachPlaneTile)
{
    // A face of 20 by 20 mm around y = z = 0, with so few wires that their blobs are worked out by hand. The
    // first ones lie at y from 0 to 8 mm (u), where y + z is from -12 to -4 mm (v) and at z from -8 to 0 mm
    // (w); the last ones lie opposite them, across the centre.
    const Detector detector = make_detector("tiny", json(R"({'faces': [{
        'anode_x': 0, 'cathode_x': 100, 'y': [-10, 10], 'z': [-10, 10], 'planes': [
            {'angle': 1.5707963267948966, 'pitch': 8, 'nwires': 2, 'first_channel': 0},
            {'angle': -0.7853981633974483, 'pitch': 5.656854249492381, 'nwires': 3, 'first_channel': 10},
            {'angle': 0, 'pitch': 8, 'nwires': 2, 'first_channel': 20}]}]})"));
    // One v wire spans its pitch times root 2, or 8 mm, of y + z. In the first case y >= 0, z >=
    // -8 and y + z <= -4 leave a triangle with its corners at (y, z) = (0, -8), (0, -4) and (4,
    // -8). Channels count up from each plane's first one, so 12 is v wire 2, the last.
    const struct {
        std::map<int, ISlice::value_t> activity;
        WireRanges wires;
        std::vector<Point> corners;
    } cases[] = {
        {{{0, {1, 1}}, {10, {1, 1}}, {20, {1, 1}}},
         {{{0, 1}, {0, 1}, {0, 1}}},
         {{0, 0, -8}, {0, 0, -4}, {0, 4, -8}}},
        {{{1, {1, 1}}, {12, {1, 1}}, {21, {1, 1}}},
         {{{1, 2}, {2, 3}, {1, 2}}},
         {{0, 0, 8}, {0, 0, 4}, {0, -4, 8}}},
    };
    for (const auto& [activity, wires, corners] : cases) {
        const IBlob::vector blobs = tiled(detector, make_slice(*detector.anode, 0, activity))->blobs();
        ASSERT_EQ(blobs.size(), 1u) << "u wire " << wires[0].first;
        EXPECT_EQ(blobs[0]->shape().strips(), bare_shape(wires).strips());
        EXPECT_THAT(detector.face()->raygrid().ring_points(blobs[0]->shape().corners()),
                    testing::UnorderedPointwise(SamePoint(), corners));
    }
}

TEST(GridTiling, EachFaceIsTiledFromItsOwnWireSegments)
{
    // The key gives a face's ident, but its wires bear its number, which is here the other face's ident.
    Configuration cfg = wrapped_detector().config;
    cfg["faces"][0]["ident"].swap(cfg["faces"][1]["ident"]);
    const Detector detector = make_detector("swapped", cfg);
    for (const int face : {0, 1}) {
        // After the swap, the face with ident 0 is the one at negative x. The side matters because
        // `holds` first asks whether the point is in the face's sensitive volume.
        const Point point(face == 0 ? -100 : 100, 50, 400);
        const ISlice::pointer slice = slice_seeing(detector, face, {point});
        const IBlob::vector own = tiled(detector, slice, fmt::format("'face': {},", face))->blobs();
        ASSERT_EQ(own.size(), 1u);
        EXPECT_TRUE(holds(*own[0], point));
        EXPECT_THAT(tiled(detector, slice, fmt::format("'face': {},", 1 - face))->blobs(), IsEmpty());
    }
}

TEST(GridTiling, IdentsRunOnUntilTheStreamEnds)
{
    const Detector& detector = small_detector();
    Img::GridTiling tiling;
    configure(tiling, "{'anode': '" + detector.tn + "'}");
    const ISlice::pointer slice = slice_seeing(detector, 0, {here, there});
    std::vector<int> idents;
    // Each slice gives two blobs. Their numbers run from 0 to 3 over the first two slices, and the
    // null that ends the stream sets the count back to 0. The count lives in the node, so one
    // `tiling` has to take all four inputs.
    for (const ISlice::pointer& input : {slice, slice, ISlice::pointer(), slice}) {
        IBlobSet::pointer set;
        tiling(input, set);
        for (const IBlob::pointer& blob : set ? set->blobs() : IBlob::vector()) {
            idents.push_back(blob->ident());
        }
    }
    EXPECT_THAT(idents, ElementsAre(0, 1, 2, 3, 0, 1));
}

TEST(GridTiling, RejectsAFaceThatTheAnodeLacks)
{
    const LogCapture log;
    EXPECT_TRUE(raises<ValueError>([] { tiled(small_detector(), nullptr, "'face': 1,"); }, "APA lacks face"));
    EXPECT_THAT(log.lines(), ElementsAre("error: no such face: 1"));
}

TEST(BlobCategory, NamesWhatIsWrong)
{
    const Detector& detector = small_detector();
    const auto category = [&](const RayGrid::Blob& shape) {
        return Aux::BlobCategory(make_blob(0, 0, shape, make_slice(*detector.anode, 0), detector.face()))
            .name();
    };
    const RayGrid::Blob sound = tiled_shape(*detector.face(), wires_at(*detector.face(), here));
    EXPECT_EQ(category(sound), "okay");
    EXPECT_EQ(Aux::BlobCategory(nullptr).name(), "null");
    EXPECT_EQ(category({}), "nostrips");
    // Ranges are half open, so {3, 3} holds no wire.
    EXPECT_EQ(category(bare_shape({{{1, 2}, {3, 3}, {4, 5}}})), "nowidth");
    EXPECT_EQ(category({sound.strips(), {}}), "nocorners");
    EXPECT_EQ(category({sound.strips(), {sound.corners()[0], sound.corners()[1]}}), "novolume");
}

} // namespace
