/*
 * Runs the deghosting node on clusters built from columns of blobs, and then on a simulated frame.
 * The columns cover one another in some planes or lie just on either side of a charge cut, and the
 * surviving blobs show which clusters were kept. Other tests look at the dry run's log, the errors
 * and the configuration. The last one compares the blobs of a whole event with its true tracks,
 * before and after.
 */
#include "OstrelImg/ProjectionDeghosting.h"

#include "OstrelImg/InSliceDeghosting.h"
#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Sketch.h"
#include "OstrelTesting/Tiling.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using Img::ProjectionDeghosting;

/// A cluster of one blob in each of the slices from 0, all on the same wires.
struct Column {
    int nslices;
    WireRanges wires;
    float charge;
    int dead_plane = -1;
};

/// The first blob of a column has its position for an ident.
ICluster::pointer cluster_of(const std::vector<Column>& columns, const Detector& detector = small_detector())
{
    // The first blobs of all columns go in before any later ones, so that blob index, ident and
    // column position agree.
    std::vector<BlobSketch> blobs;
    for (const Column& column : columns) {
        blobs.push_back({0, column.wires, column.charge, column.dead_plane});
    }
    Links links;
    for (int index = 0; index < std::ssize(columns); ++index) {
        for (int slice = 1; slice < columns[index].nslices; ++slice) {
            // Linking each later blob to the first makes the column one cluster. The link is added
            // before the blob, while blobs.size() is still the index that the blob will get.
            links.emplace_back(index, blobs.size());
            blobs.push_back(blobs[index]);
            blobs.back().slice = slice;
        }
    }
    return sketched(blobs, links, detector);
}

// Ten wires each, with none in common, so columns on different ranges can't cover one another in
// that plane.
constexpr WireRange a{10, 20};
constexpr WireRange b{110, 120};
constexpr WireRange c{210, 220};

TEST(ProjectionDeghosting, KeepsTheClustersThatThePlanesNeed)
{
    // Survivors are positions in columns. The cut cases have pairs around a limit: with three live
    // planes and three slices, 2000 a blob stays and 1990 goes.
    const struct {
        const char* name;
        std::vector<Column> columns;
        std::vector<int> survivors;
    } cases[] = {
        {"cuts for three planes", {{3, {a, a, a}, 2000}, {3, {b, b, b}, 1990}, {1, {c, c, c}, 2800}}, {0}},
        {"short but bright", {{1, {a, a, a}, 2900}}, {0}},
        {"cuts for two", {{8, {a, a, a}, 4000, 0}, {8, {b, b, b}, 3990, 1}, {6, {c, c, c}, 5000, 2}}, {0}},
        {"cuts for one", {{9, {a, a, a}, 9000}, {8, {a, a, b}, 6000}, {8, {a, a, c}, 5990}}, {0, 1}},
        {"covered in each plane by another track",
         {{9, {a, a, a}, 9000}, {9, {b, b, b}, 9000}, {9, {c, c, c}, 9000}, {8, {a, b, c}, 0}},
         {0, 1, 2}},
        {"covered by tracks that come later",
         {{8, {a, b, c}, 0}, {9, {a, a, a}, 9000}, {9, {b, b, b}, 9000}, {9, {c, c, c}, 9000}},
         {1, 2, 3}},
        {"a two-view ghost beside a two-view track",
         {{9, {a, a, a}, 9000}, {8, {a, a, b}, 0, 2}, {8, {c, c, c}, 9000, 2}},
         {0, 2}},
        {"equals that nothing tells apart", {{9, {a, a, a}, 9000}, {9, {a, a, a}, 0}}, {0, 1}},
        {"the equal of one that more planes need", {{9, {a, a, b}, 0, 2}, {9, {a, a, a}, 9000}}, {1}},
        // In w the ghost has one wire of its own, which holds 1% of its charge there.
        {"nearly covered", {{9, {a, a, a}, 9000}, {8, {a, a, {10, 21}}, 1000}}, {0}},
        {"nearly covered by a later one", {{8, {a, a, {10, 21}}, 1000}, {9, {a, a, {5, 20}}, 15000}}, {1}},
        {"half covered", {{9, {a, a, a}, 9000}, {8, {a, a, {15, 25}}, 9000}}, {0, 1}},
    };
    // In the first nearly covered case the ghost's 1000 spreads over 11 w wires, so wire 20 holds
    // about 91 of the 10000 that the eleven measure together.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const ICluster::pointer in = cluster_of(test.columns);
        const ICluster::pointer out = filtered<ProjectionDeghosting>(in);

        std::vector<int> idents = blob_idents(out->graph());
        size_t nblobs = 0;
        for (const int survivor : test.survivors) {
            nblobs += test.columns[survivor].nslices;
        }
        EXPECT_EQ(idents.size(), nblobs);
        // Blobs of later slices have idents from the number of columns up. They are dropped only
        // after the count above, which shows that each survivor kept its blobs in all of its
        // slices.
        std::erase_if(idents, [&](int ident) { return ident >= std::ssize(test.columns); });
        EXPECT_EQ(idents, test.survivors);
        EXPECT_EQ(out->ident(), in->ident());
        EXPECT_EQ(oftype(out->graph(), 'm').size(), oftype(in->graph(), 'm').size());
    }
}

TEST(ProjectionDeghosting, RemovesAGhostOnASecondFace)
{
    // Bright enough to stay, were it not covered.
    const ICluster::pointer in = cluster_of({{2, {a, a, a}, 9000}, {1, {a, a, a}, 9000}}, wrapped_detector());
    // Idents 0 and 2 are the first column in slices 0 and 1; the ghost is ident 1.
    EXPECT_THAT(blob_idents(filtered<ProjectionDeghosting>(in)->graph()), testing::ElementsAre(0, 2));
}

TEST(ProjectionDeghosting, DryRunLogsTheWorkAndChangesNothing)
{
    // The longest evicts the one before it in the first pass; in w, the one after it goes in the second.
    const ICluster::pointer in =
        cluster_of({{7, {a, a, a}, 0}, {9, {a, a, a}, 9000}, {8, {a, a, {10, 21}}, 1000}});
    const LogCapture capture(spdlog::level::debug);
    const ICluster::pointer out = filtered<ProjectionDeghosting>(in, "{'dryrun': true}");

    EXPECT_EQ(nodes_of(out->graph()), nodes_of(in->graph()));
    EXPECT_EQ(edges_of(out->graph()), edges_of(in->graph()));
    // The three sizes are the clusters still kept in u, v and w after a pass. The tagged blobs are
    // the 7 and 8 of the two losers, which the dry run counts but leaves in place.
    EXPECT_THAT(capture.lines(),
                testing::IsSupersetOf({"debug: c2b.size(): 3 ", "debug: 2D --> 3D size: 1 1 2",
                                       "debug: 2D --> 3D size: 1 1 1", "debug: tagged_bs.size(): 15"}));
}

TEST(ProjectionDeghosting, ReportsMissingCutsAndCellsOutOfRange)
{
    const ICluster::pointer in = cluster_of({{9, {a, a, a}, 9000}, {8, {a, a, b}, 6000}});
    // Triples start at 0, n and 2n, so n = 4 reaches entry 10 and needs 11 entries.
    EXPECT_TRUE(raises<std::out_of_range>(
        [&] { filtered<ProjectionDeghosting>(in, "{'global_deghosting_cut_nparas': 4}"); },
        "\"global_deghosting_cut_values\" has 9 entries: it needs 11, for the triples that start at entries "
        "0, 4 "
        "and 8"));
    EXPECT_TRUE(raises<std::out_of_range>(
        [&] { filtered<ProjectionDeghosting>(in, "{'global_deghosting_cut_nparas': -1}"); },
        "\"global_deghosting_cut_nparas\" is -1"));
    // The first column reaches slice 8, which takes 9 slices. The second's w wires start at
    // channel 752 + 110 = 862, beyond the 800 tried next.
    EXPECT_TRUE(raises<ValueError>([&] { filtered<ProjectionDeghosting>(in, "{'nslice': 8}"); }, "nslice"));
    EXPECT_TRUE(raises<ValueError>([&] { filtered<ProjectionDeghosting>(in, "{'nchan': 800}"); }, "nchan"));

    ProjectionDeghosting node;
    configure(node, "{'global_deghosting_cut_values': [1.5, 2.5], 'judge_alt_cut_values': [0.5]}");
    EXPECT_EQ(node.default_configuration()["global_deghosting_cut_values"], json("[1.5, 2.5]"));
    EXPECT_EQ(node.default_configuration()["judge_alt_cut_values"], json("[0.5]"));
}

// Averages the corners for the position across the wires, then replaces x by the drift distance
// for the middle of the slice: a start of 2000 and a span of 1000 give the time 2500. The blob
// needs at least one corner, as the sum is divided by their number.
Point center_of(const IBlob& blob)
{
    const RayGrid::crossings_t& corners = blob.shape().corners();
    Point sum;
    for (const auto& [one, two] : corners) {
        sum = sum + blob.face()->raygrid().ray_crossing(one, two);
    }
    Point center = sum / static_cast<double>(corners.size());
    center.x((blob.slice()->start() + blob.slice()->span() / 2) * Host::simulated_drift_speed);
    return center;
}

// A blob counts as a ghost when its center is more than 10 mm from every true track, whatever its
// charge.
struct Census {
    double charge_on_tracks = 0;
    int nghosts = 0;
};

Census census_of(const ICluster& cluster, const std::vector<Host::Track>& tracks)
{
    Census census;
    for (const IBlob::pointer& blob : blobs_of(cluster.graph())) {
        const Point center = center_of(*blob);
        const auto is_near = [&](const Host::Track& track) {
            return track.distance(center) <= 10 * units::mm;
        };
        if (std::ranges::any_of(tracks, is_near)) {
            census.charge_on_tracks += blob->value();
        } else {
            ++census.nghosts;
        }
    }
    return census;
}

TEST(Deghosting, KeepsTheTracksOfAFullFrameAndRemovesMostGhosts)
{
    const Detector& detector = example_detector();
    const Host::Event event = detector.simulate(30);
    const ICluster::pointer in = solved(clustered(tile_frame(detector, event.frame)));
    const ICluster::pointer out =
        filtered<ProjectionDeghosting>(filtered<Img::InSliceDeghosting>(in, "{'config_round': 3}"));

    const Census before = census_of(*in, event.truth.tracks);
    const Census after = census_of(*out, event.truth.tracks);
    // Both limits are relative to the cluster before either deghosting step. The second divides
    // integers: 101 ghosts before allow at most 49 after.
    EXPECT_GT(after.charge_on_tracks, 0.98 * before.charge_on_tracks);
    EXPECT_LT(after.nghosts, before.nghosts / 2);
}

} // namespace
