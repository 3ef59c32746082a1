/*
 * Checks how a `BlobDepoFill` node shares the charge of depositions among blobs, by time slice and
 * by wires. Most tests build blobs around a point of a test detector, pass them with a few
 * depositions through `fill`, which configures and runs a fresh node, and compare the charges that
 * come back, one per blob. The last two drive the node where a stream ends and where its
 * configuration or a blob is unusable.
 */
#include "OstrelImg/BlobDepoFill.h"

#include "OstrelAux/SimpleDepo.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <random>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using Aux::SimpleDepo;
using testing::ElementsAre;
using testing::FloatNear;

/// Within 3 standard deviations.
constexpr double three_sigma = 0.9973002;

IDepoSet::pointer set_of(const std::vector<SimpleDepo>& depos)
{
    // The set's ident is 2, which the end-of-stream warning below quotes.
    IDepo::vector pointers;
    for (const SimpleDepo& depo : depos) {
        pointers.push_back(std::make_shared<SimpleDepo>(depo));
    }
    return std::make_shared<Aux::SimpleDepoSet>(2, pointers);
}

/// The blobs' charges, at a drift speed of 1 mm per 1000 ns.
std::vector<float> fill(const IBlob::vector& blobs, const std::vector<SimpleDepo>& depos,
                        const std::string& keys = "")
{
    Img::BlobDepoFill node;
    // `keys` is pasted in front of the speed, so a non-empty one must end with a comma.
    configure(node, "{" + keys + "'speed': 0.001}");
    ICluster::pointer out;
    node({make_cluster({blobs.begin(), blobs.end()}, {}, 6), set_of(depos)}, out);
    EXPECT_EQ(out->ident(), 6);

    std::vector<float> charges;
    for (const IBlob::pointer& blob : blobs_of(out->graph())) {
        charges.push_back(blob->value());
    }
    return charges;
}

/// Ten wires to each side of the point in every plane, in the slice from 2000 ns times `bin`.
IBlob::pointer blob_around(const Point& point, int bin, const Detector& detector = small_detector(),
                           int face = 0)
{
    const IAnodeFace::pointer& seeing = detector.anode->faces()[face];
    // Eleven wires from the point's own one upwards; lowering the start by ten then makes 21 with
    // the point's wire in the middle.
    WireRanges wires = wires_at(*seeing, point, 11);
    for (WireRange& range : wires) {
        range.first -= 10;
    }
    return make_blob(0, 55, tiled_shape(*seeing, wires), make_slice(*detector.anode, bin), seeing);
}

const Point place(100, 1, 601.5);

// The slices run from 8000 to 10000 ns and from 10000 to 12000 ns, and the third blob lies 150 mm
// beside the second. A slice owns its start but not its end, so of the four points only the one at
// 10000 ns counts. Their charges 1, 2, 4 and 8 have distinct sums, so a wrong result shows which
// points got in.
TEST(BlobDepoFill, SharesADepositionAmongSlicesAndIgnoresItBesideOrOutside)
{
    // A width of 0.1 mm lasts 100 ns at this speed, so a time of 9000 ns is ten standard
    // deviations from either end of the first slice. With the offset of 900 ns it becomes 9900 ns,
    // one before the boundary, which splits the charge 84.13 to 15.87 percent. The negative charge
    // in the first case must come out positive.
    const IBlob::vector blobs = {blob_around(place, 4), blob_around(place, 5),
                                 blob_around(place + Vector(0, 150, 0), 5)};
    const auto near = [](double charge) { return FloatNear(static_cast<float>(charge), 0.01f); };

    // Its windows lie inside one slice and one wire, whose bins count in full.
    EXPECT_THAT(fill(blobs, {{place, 9000, -1000, 0.1, 0.1}}), ElementsAre(near(1000 * three_sigma), 0, 0));
    // One standard deviation before the slices' boundary.
    EXPECT_THAT(fill(blobs, {{place, 9000, 1000, 0.1, 0.1}}, "'time_offset': 900, "),
                ElementsAre(near(841.3447 * three_sigma), near(158.6553 * three_sigma), 0));
    // One standard deviation to each side holds 68.27 percent. The cut enters the expected charge
    // once, though the deposition is spread both along and across the drift.
    EXPECT_THAT(fill(blobs, {{place, 9000, 1000, 0.1, 0.1}}, "'nsigma': 1, "),
                ElementsAre(near(682.6895), 0, 0));
    // Points: in the second slice, just before the first, just after the last, and beyond the cathode.
    EXPECT_THAT(
        fill(blobs,
             {{place, 10000, 1}, {place, 7999, 2}, {place, 12000, 4}, {place + Vector(500, 0, 0), 9000, 8}}),
        ElementsAre(0, 1, 0));
}

TEST(BlobDepoFill, APointFillsABlobExactlyIfItIsOnTheBlobsWires)
{
    const IAnodeFace::pointer& face = small_detector().face();
    const WireRanges wires = wires_at(*face, place);
    const IBlob::pointer blob =
        make_blob(0, 0, tiled_shape(*face, wires), make_slice(*small_detector().anode, 0), face);

    std::mt19937 engine(1);
    // Uniform from -4 up to but not including 4 mm, since the engine yields 32 bits. Its sequence
    // is fixed by the standard, so the seed gives the same points on every platform.
    const auto jitter = [&] { return 8 * std::ldexp(engine(), -32) - 4; };
    std::vector<SimpleDepo> depos;
    float ninside = 0;
    for (int count = 0; count < 1000; ++count) {
        depos.emplace_back(place + Vector{0, jitter(), jitter()}, 1000, 1);
        // Adds 1 if the point has the blob's wire in all three planes. Each deposition has charge
        // 1, so this count is the charge expected, and a float holds it exactly.
        ninside += wires_at(*face, depos.back().pos()) == wires;
    }
    // Guards against a test that passes because hardly any point hits the blob.
    ASSERT_GT(ninside, 10);
    // The result must not depend on which plane is selected.
    for (const char* keys : {"'pindex': 0, ", "'pindex': 1, ", "'pindex': 2, "}) {
        EXPECT_THAT(fill({blob}, depos, keys), ElementsAre(ninside)) << keys;
    }
}

TEST(BlobDepoFill, ClipsADepositionAtTheBlobsEndsAlongTheWire)
{
    // Two blobs on the same w wires that meet at a u ray, which runs through the deposition.
    const IAnodeFace::pointer& face = small_detector().face();
    const auto [u, v, w] = wires_at(*face, place);
    const ISlice::pointer slice = make_slice(*small_detector().anode, 0);
    const WireRange all_v(v.first - 20, v.first + 20);
    // The blobs differ only in their u wires, to either side of `u.first`, so just the cut along
    // the shared w wires can divide the charge.
    const IBlob::vector blobs = {
        make_blob(0, 0, bare_shape({{{u.first - 9, u.first}, all_v, w}}), slice, face),
        make_blob(1, 0, bare_shape({{{u.first, u.first + 9}, all_v, w}}), slice, face)};
    const Point on_ray = face->raygrid().ray_crossing({2, u.first}, {4, w.first}) + Vector(100, 0, 1.5);

    const auto half = FloatNear(500 * three_sigma, 0.01f);
    EXPECT_THAT(fill(blobs, {{on_ray, 1000, 1000, 0, 0.2}}), ElementsAre(half, half));
}

TEST(BlobDepoFill, FacesThatDriftEitherWayEachGetTheirOwnDepositions)
{
    const Point right(100, 0, 300), left(-100, 0, 300);
    const IBlob::vector blobs = {blob_around(right, 0, wrapped_detector(), 0),
                                 blob_around(left, 0, wrapped_detector(), 1)};
    // The charges differ, so faces that got each other's deposition would show.
    EXPECT_THAT(fill(blobs, {{right, 1000, 3}, {left, 1000, 5}}), ElementsAre(3, 5));
}

TEST(BlobDepoFill, WarnsOfAStreamThatEndsAlone)
{
    Img::BlobDepoFill node;
    const LogCapture capture;
    const ICluster::pointer cluster = make_cluster({blob_around(place, 0)}, {}, 6);
    // The first element spells out the type that the braces after it take on. The third holds two
    // null pointers, a proper end of both streams, and adds no warning.
    for (const auto& in :
         {Img::BlobDepoFill::input_tuple_type(nullptr, set_of({})), {cluster, nullptr}, {}}) {
        // Starts out non-null, so the check proves that the node resets it.
        ICluster::pointer out = cluster;
        node(in, out);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_THAT(capture.lines(),
                ElementsAre("warning: join node got non-EOS IDepoSet 2 with 0 depos on EOS",
                            "warning: join node got non-EOS ICluster 6 with 1 blobs on EOS"));
}

TEST(BlobDepoFill, RejectsWhatItCannotFill)
{
    Img::BlobDepoFill node;
    EXPECT_TRUE(raises<ValueError>([&] { configure(node); }, "no speed provided"));
    EXPECT_TRUE(
        raises<ValueError>([] { fill({blob_around(place, 0)}, {}, "'pindex': 3, "); }, "\"pindex\" is 3"));
    // There are no depositions here, so a blob without a face is refused even when there is
    // nothing to fill.
    EXPECT_TRUE(
        raises<ValueError>([] { fill({make_blob(4, 0, {}, nullptr, nullptr)}, {}); }, "blob 4 needs a face"));
}

} // namespace
