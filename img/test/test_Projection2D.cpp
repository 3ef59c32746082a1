/*
 * Checks how blobs are grouped, how a cluster is projected onto cells of channel and slice for
 * each wire plane, and how two projections are judged to cover one another. Sketched clusters go
 * through project_all, whereas the judging tests bypass it and draw small maps from strings. Both
 * ways mark a dead cell by its charge alone, so they share one pair of constants.
 */
#include "OstrelImg/Projection2D.h"

#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Sketch.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using namespace Ostrel::Img::Projection2D;
using testing::Pair;
using testing::UnorderedElementsAre;

// The judges are given this cut but not dead_charge, so a dead cell has to stand out by size: its
// charge is ten times the cut, and negative.
constexpr double uncer_cut = 1e11;
constexpr double dead_charge = -1e12;

// Passes every vertex as one group, so blobs are projected together whether or not they are
// linked.
LayerProjection2DMap project_all(const ICluster::pointer& cluster, size_t nchan = 1152, size_t nslice = 10)
{
    const auto [first, last] = boost::vertices(cluster->graph());
    return get_projection(cluster->graph(), {first, last}, nchan, nslice, uncer_cut, dead_charge);
}

/// One cell for each character, three channels to a slice: a digit is its charge, 'x' is dead and '.' absent.
Projection2D drawn(std::string_view cells)
{
    Projection2D map(3, 20);
    for (int place = 0; place < std::ssize(cells); ++place) {
        if (cells[place] != '.') {
            // A '0' is stored as a zero, unlike a cell never inserted. Place 4, for instance, is
            // channel 1 of slice 1, and 60 places fit.
            map.m_proj.insert(place % 3, place / 3) =
                static_cast<float>(cells[place] == 'x' ? dead_charge : cells[place] - '0');
        }
    }
    return map;
}

TEST(Projection2D, GroupsBlobsByTheirLinksAlone)
{
    const Detector& detector = small_detector();
    const ISlice::pointer slice = make_slice(*detector.anode, 0);
    const auto blob = [&] { return make_blob(0, 0, {}, slice, detector.face()); };
    // Node 0 is the slice. The links 1-6 and 6-3 chain three blobs, while the slice that 1, 2 and
    // 4 share joins nothing, so blob 4 stays alone.
    const ICluster::pointer cluster = make_cluster({slice, blob(), blob(), blob(), blob(), blob(), blob()},
                                                   {{0, 1}, {0, 2}, {0, 4}, {5, 2}, {6, 3}, {1, 6}});
    using group_t = std::set<size_t>;
    EXPECT_THAT(get_geom_clusters(cluster->graph()),
                UnorderedElementsAre(Pair(0, group_t{1, 3, 6}), Pair(1, group_t{2, 5}), Pair(2, group_t{4})));
    EXPECT_TRUE(get_geom_clusters(make_cluster({slice}, {})->graph()).empty());
}

TEST(Projection2D, ProjectsEachCellOnce)
{
    // The first two share u wire 1, so their plane charges are (900, 600, dead) and (900, 300, dead).
    const LayerProjection2DMap result = project_all(sketched({{2, {{{0, 2}, {0, 1}, {0, 1}}}, 600, 2},
                                                              {2, {{{1, 2}, {5, 6}, {0, 1}}}, 300, 2},
                                                              {1, {{{3, 4}, {0, 1}, {0, 1}}}, 0, 2}}));
    // 600 over u wires 0 and 1 gives 300 each, and the second blob adds its 300 to wire 1, which
    // stays one cell.
    EXPECT_EQ(dump(result.m_layer_proj.at(kUlayer), true),
              "Projection2D: {3, 1}->0 {0, 2}->300 {1, 2}->600 #: 3");
    EXPECT_EQ(dump(result.m_layer_proj.at(kVlayer), false), "Projection2D: #: 3");
    EXPECT_EQ(dump(result.m_layer_proj.at(kWlayer), true),
              "Projection2D: {752, 1}->-1e+12 {752, 2}->-1e+12 #: 2");
    // The minimum adds up each blob's weakest live plane, 600 and 300; the total adds up the means
    // of the live planes, 1500 / 2 and 1200 / 2.
    EXPECT_EQ(result.m_estimated_minimum_charge, 600 + 300);
    EXPECT_EQ(result.m_estimated_total_charge, 750 + 450);
    EXPECT_EQ(result.m_number_blobs, 3);
    EXPECT_EQ(result.m_number_slices, 2);
    EXPECT_THAT(result.m_number_layer_slices, UnorderedElementsAre(Pair(kUlayer, 2), Pair(kVlayer, 2)));

    EXPECT_EQ(project_all(make_cluster({}, {})).m_layer_proj.size(), 3);
}

TEST(Projection2D, JudgesByLiveCells)
{
    // A zero is live here, and a dead cell counts as absent: "1.2x" and "5x0." are both live in
    // cells 0 and 2 alone, hence equal.
    const std::tuple<const char*, const char*, Coverage> cases[] = {
        {"1234", "9..9", REF_COVERS_TAR},
        {"...1", "1..0", TAR_COVERS_REF},
        {"1.2x", "5x0.", REF_EQ_TAR},
        {"12..", ".23.", OTHER},
        {"1x", "x1", OTHER},
        {"xx", "x.", BOTH_EMPTY},
        {"0", "", REF_COVERS_TAR},
        {"x", ".1", TAR_COVERS_REF},
    };
    for (const auto& [ref, tar, expected] : cases) {
        EXPECT_EQ(judge_coverage(drawn(ref), drawn(tar), uncer_cut), expected) << ref << " against " << tar;
    }
}

TEST(Projection2D, JudgesByChargeWithTolerances)
{
    // Here a zero counts as no charge, so "103" has two cells. One cell in ten with 1 of 82 in
    // charge passes the cuts of 0.15 and 0.05; two in ten fail, though they hold just 2 of 74.
    const std::tuple<const char*, const char*, Coverage> cases[] = {
        {"0x", "", TAR_COVERS_REF},
        {"12", "34", TAR_COVERS_REF},
        {"123", "103", REF_COVERS_TAR},
        {"11..", "..11", OTHER},
        // A tenth of the cells and of the charge is uncovered: too much charge, unless dead cells excuse it.
        {"1111111111", ".11111111111111", OTHER},
        {"1111111111.....xxxxxxxxxxxxxxxxxxxx", ".11111111111111", TAR_COVERS_REF},
        {".11111111111111", "1111111111.....xxxxxxxxxxxxxxxxxxxx", REF_COVERS_TAR},
        // Little charge is uncovered: in few cells, then in too many.
        {"1999999999", ".11111111111111", TAR_COVERS_REF},
        {"1199999999", "..1111111111111", OTHER},
        // No number of dead cells excuses more than a third.
        {"11111.xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "..11111111", OTHER},
        // On a tie the target is the smaller, and the shared charge is still the reference's.
        {".2222222222", "1111111111.", REF_COVERS_TAR},
        {".1111111111", "1999999999.", OTHER},
    };
    // In the last two cases one target cell is uncovered. The reference's 18 in the shared cells
    // outweighs the target's whole 10, but its 9 falls far short of 82.
    for (const auto& [ref, tar, expected] : cases) {
        EXPECT_EQ(judge_coverage_alt(drawn(ref), drawn(tar), {0.05, 0.33, 0.15, 0.33}, uncer_cut), expected)
            << ref << " against " << tar;
    }
}

TEST(Projection2D, RejectsWhatDoesNotFit)
{
    const auto blob_in = [](int slice) { return sketched({{slice, {{{0, 1}, {0, 1}, {0, 1}}}}}); };
    // The blob's w wire is channel 752, so 753 channels are the fewest that hold it.
    EXPECT_NO_THROW(project_all(blob_in(9), 753, 10));
    EXPECT_TRUE(raises<ValueError>([&] { project_all(blob_in(9), 752, 10); }, "raise \"nchan\" (now 752)"));
    EXPECT_TRUE(raises<ValueError>([&] { project_all(blob_in(10)); },
                                   "slice index 10 is outside the projection: raise \"nslice\" (now 10)"));
    EXPECT_TRUE(raises<ValueError>([&] { project_all(blob_in(-1)); }, "nslice"));

    const Projection2D map = drawn("1");
    EXPECT_TRUE(raises<ValueError>([&] { judge_coverage(map, {3, 21}, uncer_cut); }, "different sizes"));
    EXPECT_TRUE(raises<ValueError>(
        [&] {
            judge_coverage_alt(map, {4, 20}, {1, 1, 1, 1}, uncer_cut);
        },
        "different sizes"));
    EXPECT_TRUE(raises<ValueError>(
        [&] {
            judge_coverage_alt(map, map, {1, 1, 1}, uncer_cut);
        },
        "four cut values"));
}

} // namespace
