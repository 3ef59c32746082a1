/*
 * Checks the facades that present the nodes of a point tree as groupings, clusters and blobs. A
 * test describes its tree in plain values, a Scene builds the nodes, and the facades then answer
 * questions about geometry, time, neighbours and direction votes. The answers are held against
 * numbers worked out by hand, or against slow and plain versions run on random blobs. Where a test
 * is about forgetting, it asks once before it changes the tree, because without that first
 * question there would be no old answer to get wrong.
 */
#include "OstrelImg/PointCloudFacade.h"

#include "OstrelTesting/Groupings.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <boost/histogram.hpp>
#include <gmock/gmock.h>

#include <numbers>
#include <random>
#include <set>

using namespace Ostrel;
using namespace Ostrel::PointCloud::Facade;
using namespace Ostrel::Testing;
using PointCloud::Array;
using PointCloud::Dataset;
using std::numbers::pi;
using testing::Contains;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;

namespace {

/// A tree that lives as long as this does.
struct Scene {
    // The references and pointers given out below point into this tree, so the Scene must outlive
    // them. A temporary Scene is enough for a question asked and answered within one expression.
    explicit Scene(const std::vector<TreeCluster>& clusters) : root(make_tree(clusters)) {}

    Grouping& grouping() const { return grouping_of(*root); }
    Cluster& cluster(size_t index = 0) const { return *grouping().children().at(index); }
    Blob* blob(size_t index) const { return cluster().children().at(index); }

    std::unique_ptr<node_t> root;
};

/// Blobs with random ranges and charges, and points on a lattice, so that ties are common.
TreeCluster random_blobs(std::mt19937& random, size_t count)
{
    // Both ends are included: draw(-1, 2) gives one of -1, 0, 1 and 2.
    const auto draw = [&](int least, int most) {
        return least + static_cast<int>(random() % (most - least + 1));
    };
    // The length may be 0, so empty ranges, with first equal to second, are among the results.
    const auto range = [&](int latest, int longest) {
        const int first = draw(-5, latest);
        return std::pair(first, first + draw(0, longest));
    };
    TreeCluster blobs(count);
    for (TreeBlob& blob : blobs) {
        // About one blob in ten may last up to 40 ticks, the others at most 4. A long blob among
        // short ones still reaches others that start much later, which a search in time order must
        // not miss.
        blob.ticks = range(60, draw(0, 9) == 0 ? 40 : 4);
        blob.wires = {range(20, 6), range(20, 6), range(20, 6)};
        // The charge is -2, 0, 2 or 4, so shared between one or two points it gives weights that
        // doubles hold exactly. Sums of them are then equal whatever the order of adding, and ties
        // are true ties.
        blob.charge = 2 * draw(-1, 2);
        blob.points.resize(draw(1, 2));
        for (Point& point : blob.points) {
            point = Point(draw(-4, 4), draw(-4, 4), draw(-4, 4));
        }
    }
    return blobs;
}

TEST(BlobFacade, ShowsItsNodesClouds)
{
    // The values are the ticks, the wire ranges of the three planes, the charge and the points.
    // The mean of the two points is (1 2 3), which is the r in the text below.
    const TreeBlob live{{8, 12}, {{{1, 2}, {3, 4}, {5, 6}}}, 2.5, {{0, 2, 4}, {2, 2, 2}}};
    TreeBlob recharged = live;
    // Charge is not part of a blob's hash, while moving one wire bound by one, as in the next
    // blob, changes it.
    recharged.charge = 7;
    TreeBlob shifted = live;
    shifted.wires[2].second += 1;
    const Scene scene({{live, recharged, shifted, dead_blob({0, 0, 0}, {9, 9, 9})}});

    const Blob& blob = *scene.blob(0);
    EXPECT_THAT(String::stringify(blob),
                testing::MatchesRegex(R"(<Blob \[0x[0-9a-f]+\]: npts=2 r=\(1 2 3\) q=2.5 )"
                                      R"(t=\[8,12\] u=\[1,2\] v=\[3,4\] w=\[5,6\]>)"));
    EXPECT_EQ(blob.points(), live.points);
    EXPECT_EQ(blob.cluster(), &scene.cluster());
    EXPECT_EQ(blob.hash(), scene.blob(1)->hash());
    EXPECT_NE(blob.hash(), scene.blob(2)->hash());

    EXPECT_EQ(scene.blob(3)->nbpoints(), 0u);
    EXPECT_THAT(scene.blob(3)->points(), IsEmpty());
    // The dead blob's node does have a "3d" cloud, so having no points must not be taken to mean
    // that the key is absent.
    EXPECT_TRUE(scene.blob(3)->node()->value.local_pcs().contains("3d"));
}

TEST(BlobFacade, RefusesANodeWithoutItsNumbers)
{
    node_t node(blob_value(live_blob({{0, 0, 0}})));
    auto& clouds = node.value.local_pcs();
    // The facade is made on request and its making reads the clouds. Each attempt below throws, so
    // the next one starts anew and meets the next defect.
    const auto attach = [&] { node.value.facade<Blob>(); };

    // This keeps the arrays but leaves them without rows, which is told apart from an array that
    // is absent.
    clouds["scalar"] = clouds["scalar"].slice(0, 0);
    EXPECT_TRUE(raises<ValueError>(attach, "\"charge\" of a blob's \"scalar\" cloud has no row"));
    clouds["scalar"] = Dataset({{"charge", Array({1.0})}});
    EXPECT_TRUE(raises<ValueError>(attach, "no array \"center_x\""));
    // A float array has elements of 4 bytes where doubles of 8 are wanted, and it is refused
    // rather than converted.
    clouds["scalar"] = Dataset({{"charge", Array({1.0f})}});
    EXPECT_TRUE(raises<ValueError>(attach, "element size mismatch 8 != 4"));
    // A missing cloud, unlike a missing array, shows up as std::out_of_range.
    clouds.erase("scalar");
    EXPECT_TRUE(raises<std::out_of_range>(attach));
}

TEST(BlobFacade, OverlapsWhenEveryPlaneIsWithinTheOffset)
{
    for (size_t plane = 0; plane < 3; ++plane) {
        const TreeBlob near{{0, 1}, {{{10, 12}, {10, 12}, {10, 12}}}};
        TreeBlob far = near;
        // The blobs are far apart in time, yet they overlap below: overlap_fast compares wires
        // alone, and callers must compare times themselves.
        far.ticks = {100, 101};
        // In this one plane the gap is 14 - 12 = 2 wires, so an offset of 1 is too small and 2 is
        // just enough. The other two planes agree fully, which shows that one plane can refuse the
        // pair.
        far.wires[plane] = {14, 20};
        const Scene scene({{near, far}});
        // The answer must be the same whichever blob is asked.
        for (const auto& [a, b] : {std::pair(0, 1), std::pair(1, 0)}) {
            EXPECT_FALSE(scene.blob(a)->overlap_fast(*scene.blob(b), 1));
            EXPECT_TRUE(scene.blob(a)->overlap_fast(*scene.blob(b), 2));
        }
    }
}

TEST(ClusterFacade, FindsPointsAndTheirBlobs)
{
    // Points are numbered through the blobs in child order: 0 and 1 in the first, none in the dead
    // one, 2 to 4 in the third and 5 in the last. The charges are 0, 2 and -3, and a charge of 0
    // weighs as 1.
    const Scene scene({{live_blob({{-1, 5, 0}, {1, -5, 0}}, 0), dead_blob({0, 0, 0}, {1, 1, 1}),
                        live_blob({{3, 5, 0}, {3, -1, 0}, {3, -4, 0}}, 2), live_blob({{50, 0, 7}}, -3)}});
    const Cluster& cluster = scene.cluster();
    EXPECT_EQ(cluster.npoints(), 6);
    // The dead blob has no points and so no place here; positions in kd_blobs are therefore not
    // positions among the children.
    EXPECT_THAT(cluster.kd_blobs(), ElementsAre(scene.blob(0), scene.blob(2), scene.blob(3)));
    EXPECT_EQ(cluster.bounding_box().min(), Point(-1, -5, 0));
    EXPECT_EQ(cluster.bounding_box().max(), Point(50, 5, 7));

    // Each pair is a point's number and its squared distance: (3, -4, 0) is 2 away and is listed
    // with 4.
    const auto nearest = cluster.kd_knn(2, {1, -4, 0});
    EXPECT_THAT(nearest, ElementsAre(Pair(1, 1), Pair(4, 4)));
    EXPECT_THAT(cluster.kd_points(nearest), ElementsAre(Point(1, -5, 0), Point(3, -4, 0)));
    EXPECT_THAT(cluster.blobs_with_points(nearest), ElementsAre(scene.blob(0), scene.blob(2)));
    // The six points are numbered 0 to 5, so 6 is the first number past the end.
    EXPECT_THROW(cluster.blob_with_point(6), std::out_of_range);
    // The radius is a plain distance and excludes its bound: the point exactly 2 away is counted
    // at 2.1 but not at 2.
    EXPECT_EQ(cluster.nnearby({1, -4, 0}, 2), 1);
    EXPECT_EQ(cluster.nnearby({1, -4, 0}, 2.1), 2);

    EXPECT_THAT(cluster.get_closest_point_blob({40, 0, 0}), Pair(Point(50, 0, 7), scene.blob(3)));
    // Each blob within the radius appears once, with its own nearest point. Blob 2 offers points
    // at distances 1, 2 and 8, and the one at 1 is given.
    EXPECT_THAT(cluster.get_closest_blob({3, -3, 0}, 10),
                testing::UnorderedElementsAre(Pair(scene.blob(0), Point(1, -5, 0)),
                                              Pair(scene.blob(2), Point(3, -4, 0))));
    // Each blob counts once, with the weights 1 and 2; with the -3 of the last they cancel.
    EXPECT_EQ(cluster.calc_ave_pos({0, 0, 0}, 10), Point(2, 0, 0));
    // The blob centres have x = 0 and x = 3, so the nearer two give (0 * 1 + 3 * 2) / 3 = 2 above.
    // Here the weights 1 + 2 - 3 add up to 0, and the origin is returned instead of a division by
    // zero.
    EXPECT_EQ(cluster.calc_ave_pos({0, 0, 0}, 100), Point());

    // Two points share the highest y of 5, and the one with the lower number is given.
    EXPECT_THAT(cluster.get_highest_lowest_points(1), Pair(Point(-1, 5, 0), Point(1, -5, 0)));
    // Earliest and latest go by x: -1 is the least and 50 the greatest.
    EXPECT_THAT(cluster.get_earliest_latest_points(), Pair(Point(-1, 5, 0), Point(50, 0, 7)));
    // The axis must be 0, 1 or 2.
    EXPECT_THROW(cluster.get_highest_lowest_points(3), std::out_of_range);
    // Points are counted ahead of and behind the plane x = 3. The three points lying on it count
    // as ahead, which with x = 50 makes 4, and x = -1 and x = 1 make the 2 behind.
    EXPECT_THAT(cluster.ndipole({3, 0, 0}, {1, 0, 0}), Pair(4, 2));
}

TEST(ClusterFacade, AveragesBlobsInTheirOrderInTheView)
{
    // Only between the two huge terms are all the small ones lost to rounding.
    TreeCluster blobs;
    for (int y = 0; y < 30; ++y) {
        blobs.push_back(live_blob({Point(1, y, 0)}));
    }
    // Doubles near 1e17 are 16 apart, so adding a term smaller than 8 changes nothing. The huge
    // terms, at x = 1 and x = -1, then cancel to exactly 0, whereas a small term added after both
    // would remain in the sum.
    blobs.front().charge = 1e17;
    blobs.back() = live_blob({{-1, 15, 0}}, 1e17);
    EXPECT_EQ(Scene({blobs}).cluster().calc_ave_pos({0, 15, 0}, 100).x(), 0);
}

TEST(ClusterFacade, WithoutBlobsGivesZerosOrAClearError)
{
    // This is a grouping with one cluster that has no blobs, not a grouping without clusters.
    const Scene scene({TreeCluster()});
    const Cluster& cluster = scene.cluster();
    EXPECT_THAT(cluster.get_closest_point_blob({1, 2, 3}), Pair(Point(), nullptr));
    EXPECT_EQ(cluster.calc_ave_pos({1, 2, 3}, 10), Point());
    EXPECT_THAT(cluster.get_highest_lowest_points(1), Pair(Point(), Point()));
    EXPECT_TRUE(cluster.bounding_box().empty());
    EXPECT_EQ(cluster.get_uvwt_min(), std::tuple(0, 0, 0, 0));
    EXPECT_EQ(cluster.get_length(), 0);
    EXPECT_THAT(cluster.is_connected(cluster, 2), IsEmpty());
    // There is no blob to stand for "none" here, so these two throw where the questions above give
    // zeros.
    EXPECT_TRUE(raises<ValueError>([&] { cluster.get_first_blob(); }, "empty cluster has no first blob"));
    EXPECT_TRUE(raises<ValueError>([&] { cluster.get_last_blob(); }, "empty cluster has no last blob"));

    // The length needs the pitches and the drift per tick, which the grouping holds. A cluster
    // without a parent therefore throws, though an empty one inside a grouping has length 0.
    node_t orphan;
    EXPECT_TRUE(
        raises<ValueError>([&] { orphan.value.facade<Cluster>()->get_length(); }, "outside a grouping"));
}

TEST(ClusterFacade, LooksForAPointAlongADirection)
{
    struct Case {
        std::vector<Point> points;
        // The cut is in degrees and is scaled by the distance from the start. The point (0, 75,
        // 100) is 75 from its step and 125 from the start: 125 * tan(31) = 75.1 lets it in, 125 *
        // tan(30) = 72.2 does not.
        double angle_cut;
        // The distance from a step must be strictly less than this, so a point 75 away is refused
        // by a cut of 75.
        double dis_cut;
        // The distance given with the point is measured from the start, not from the step that
        // found it.
        std::pair<Point, double> expected;
    };
    const std::pair<Point, double> none{{0, 0, 0}, 1e9};
    // The steps are at z = 0, 100, ... 400.
    const Case cases[] = {
        {{{0, 75, 100}, {0, 0, 440}, {0, 50, 300}}, 60, 100, {{0, 0, 440}, 440}}, // nearest to its step
        {{{0, 0, 125}, {0, 0, 300}}, 60, 100, {{0, 0, 125}, 125}},                // the first within 3 cm
        {{{0, 75, 100}}, 31, 100, {{0, 75, 100}, 125}},
        {{{0, 75, 100}}, 30, 100, none},
        {{{0, 75, 100}}, 60, 75, none},
        {{{0, 0, 500}}, 60, 100, none},
    };
    for (const auto& [points, angle_cut, dis_cut, expected] : cases) {
        const Scene scene({{live_blob(points)}});
        // The direction has length 2 and is used as it is, so a step of 50 moves by 100. The count
        // 249 / 50 = 4.98 is rounded to 5 steps, the last at z = 400. The point at z = 500 is thus
        // 100 away and just outside the cut, where a sixth step would have hit it.
        EXPECT_EQ(scene.cluster().get_closest_point_along_vec({}, {0, 0, 2}, 249, 50, angle_cut, dis_cut),
                  expected)
            << points.front() << " " << angle_cut << " " << dis_cut;
    }
}

TEST(ClusterFacade, MeasuresItsWiresAndTicks)
{
    const Scene scene({{{{8, 12}, {{{12, 15}, {7, 9}, {1, 2}}}},
                        {{0, 4}, {{{10, 13}, {0, 1}, {1, 2}}}},
                        {{8, 10}, {{{11, 12}, {3, 3}, {2, 5}}}},
                        {{0, 2}, {{{11, 12}, {7, 8}, {1, 2}}}}}});
    // Lengths come from these factors, so they have to be set before get_length is asked.
    scene.grouping().set_params({.pitch_u = 3, .pitch_v = 2, .pitch_w = 1, .tick_drift = 0.5});
    const Cluster& cluster = scene.cluster();
    // These count distinct values, not the span from least to greatest. In v the ranges cover 7, 8
    // and 0, while [3, 3) is empty, which gives 3 although the bounds below are 0 and 9.
    EXPECT_EQ(cluster.get_uvwt_range(), std::tuple(5, 3, 4, 8));
    EXPECT_EQ(cluster.get_uvwt_min(), std::tuple(10, 0, 1, 0));
    EXPECT_EQ(cluster.get_uvwt_max(), std::tuple(15, 9, 5, 12));
    // The extents are 5 * 3 = 15, 3 * 2 = 6 and 4 * 1 = 4 across the wires, and 8 * 0.5 = 4 along
    // the drift.
    EXPECT_DOUBLE_EQ(cluster.get_length(), std::sqrt((15 * 15 + 6 * 6 + 4 * 4) * 2 / 3.0 + 4 * 4));
    // Blobs 1 and 3 both start at tick 0, and the earlier child is the first.
    EXPECT_EQ(cluster.get_first_blob(), scene.blob(1));
    // Last means starting last, not ending last. Blobs 0 and 2 both start at 8, and the later
    // child is given although blob 0 ends later.
    EXPECT_EQ(cluster.get_last_blob(), scene.blob(2));
}

TEST(ClusterFacade, CountsTheSameTicksAsASet)
{
    std::mt19937 random(2);
    for (size_t count = 1; count < 30; ++count) {
        const TreeCluster blobs = random_blobs(random, count);
        std::set<int> ticks;
        for (const TreeBlob& blob : blobs) {
            // The upper tick is excluded, so a blob whose range is empty adds nothing.
            for (int tick = blob.ticks.first; tick < blob.ticks.second; ++tick) {
                ticks.insert(tick);
            }
        }
        EXPECT_EQ(std::get<3>(Scene({blobs}).cluster().get_uvwt_range()), std::ssize(ticks));
    }
}

TEST(ClusterFacade, IsConnectedAsIfItTriedAllPairs)
{
    // The sort is stable because blobs that start together must stay in child order, and the
    // result is compared with its order included.
    const auto in_time_order = [](const Cluster& cluster) {
        std::vector<Blob*> blobs = cluster.children();
        std::ranges::stable_sort(blobs, {}, &Blob::slice_index_min);
        return blobs;
    };
    std::mt19937 random(3);
    std::vector<TreeCluster> clusters;
    for (size_t index = 0; index < 60; ++index) {
        // Every sixth cluster has 40 blobs and the others 1 to 3, so large meets large, large
        // meets small, and small meets small.
        clusters.push_back(random_blobs(random, index % 6 == 0 ? 40 : 1 + index % 3));
    }
    const Scene scene(clusters);
    for (const Cluster* ours : scene.grouping().children()) {
        for (const Cluster* theirs : scene.grouping().children()) {
            // Offsets run from -1 to 6. A negative one asks for more than ranges that merely
            // touch.
            const int offset = static_cast<int>(random() % 8) - 1;
            const auto our_blobs = in_time_order(*ours);
            std::vector<const Blob*> expected;
            for (const Blob* b : in_time_order(*theirs)) {
                // For each of their blobs, all of ours that match are listed, so one of ours can
                // appear several times. The time test is not symmetric: ours at [0, 4] matches
                // theirs at [4, 6], but ours at [4, 6] does not match theirs at [0, 4].
                std::ranges::copy_if(our_blobs, std::back_inserter(expected), [&](const Blob* a) {
                    return a->slice_index_max() >= b->slice_index_min() &&
                           a->slice_index_min() < b->slice_index_max() && a->overlap_fast(*b, offset);
                });
            }
            ASSERT_EQ(ours->is_connected(*theirs, offset), expected);
        }
    }
}

TEST(ClusterFacade, ForgetsEverythingWhenItsBlobsChange)
{
    // Calling this also makes the cluster work out these answers, which is what could go stale
    // afterwards.
    const auto summary = [](const Cluster& cluster) {
        return std::tuple(cluster.get_length(), cluster.npoints(), cluster.points(), cluster.get_uvwt_max(),
                          cluster.time_blob_map().size(), cluster.bounding_box().max(),
                          cluster.hough_transform({15, 1, 20}, 50));
    };
    const TreeBlob a = live_blob({{0, 0, 0}});
    const TreeBlob b = live_blob({{20, 0, 30}, {21, 0, 30}}, 5);
    // These never change and hold the expected states: both blobs, the first blob alone, and none.
    const Scene fresh({{a, b}, {a}, {}});

    // The notify flag must make no difference to what is forgotten.
    for (const bool notify : {true, false}) {
        const Scene scene({{a}, {b}});
        Cluster& taker = scene.cluster(0);
        Cluster& giver = scene.cluster(1);
        EXPECT_NE(summary(taker), summary(giver));

        // The giver has to forget as well, since it is left without blobs.
        taker.take_children(giver, notify);
        EXPECT_EQ(summary(taker), summary(fresh.cluster(0)));
        EXPECT_EQ(summary(giver), summary(fresh.cluster(2)));

        taker.remove_child(*taker.children().back(), notify);
        EXPECT_EQ(summary(taker), summary(fresh.cluster(1)));

        // No blob can be made of an empty node.
        EXPECT_THROW(taker.make_child(notify), std::out_of_range);
        // The failed child must leave no trace, so the cluster still reads as one with a single
        // blob.
        EXPECT_EQ(summary(taker), summary(fresh.cluster(1)));
    }
}

TEST(ClusterFacade, ForgetsWhatItMadeOfThePointsWhenItsNodesChange)
{
    const auto summary = [](const Cluster& cluster) {
        return std::pair(cluster.bounding_box().max(), cluster.hough_transform({}, 50));
    };
    const TreeBlob heavy = live_blob({{1, 0, 10}}, 9);
    const TreeBlob light = live_blob({{0, 10, 1}}, 1);
    const TreeBlob middling = live_blob({{10, 0, 1}}, 5);
    const Scene scene({{heavy, light}});
    node_t& node = *scene.cluster().node();
    // The first answer has to be taken before the nodes change. What follows works on the node
    // itself and calls no method of the cluster that changes its children.
    const auto before = summary(scene.cluster());

    // As many blobs as before, whose old weights would let the light one win.
    node.remove(node.children().front());
    // The light blob is now first and the new one second. With the old weights 9 and 1 by position
    // the light one would win; with the right ones, 1 and 5, the new one does.
    node.insert(blob_value(middling));
    EXPECT_NE(summary(scene.cluster()), before);
    EXPECT_EQ(summary(scene.cluster()), summary(Scene({{light, middling}}).cluster()));
}

TEST(ClusterFacade, SanityNamesWhatIsWrong)
{
    const TreeBlob good = live_blob({{1, 2, 3}, {4, 5, 6}});
    // The check runs once with a logger and once with none. Where the whole list of lines is
    // compared, this also shows that the run without a logger writes nothing.
    const auto complaints = [](const Scene& scene) {
        const LogCapture capture(spdlog::level::debug);
        EXPECT_FALSE(scene.cluster().sanity(Log::default_logger()));
        EXPECT_FALSE(scene.cluster().sanity(nullptr));
        return capture.lines();
    };
    EXPECT_THAT(complaints(Scene({TreeCluster()})),
                ElementsAre(HasSubstr("not yet a scoped view"), HasSubstr("no children blobs")));
    EXPECT_THAT(complaints(Scene({{TreeBlob()}})), Contains(HasSubstr("no scoped nodes")));
    EXPECT_THAT(complaints(Scene({{good, TreeBlob()}})), Contains(HasSubstr("k-d blocks=1 cluster blobs=2")));

    const Scene scene({{good, good}});
    // A first check that passes also builds the k-d tree from the present points, which the
    // changed cloud is compared with next.
    EXPECT_TRUE(scene.cluster().sanity());
    Dataset& cloud = scene.blob(1)->node()->value.local_pcs().at("3d");
    // The number of points stays the same and one coordinate moves from 6 to 7, so a comparison of
    // counts would not notice.
    cloud = blob_value(live_blob({{1, 2, 3}, {4, 5, 7}})).local_pcs().at("3d");
    EXPECT_THAT(complaints(scene),
                ElementsAre(HasSubstr("point mismatch at minind=1 majind=1 spt=(4 5 7) kdpt=(4 5 6)")));
    // The blob was made with two points and its cloud now has one. Its own check fails, and that
    // is the single complaint.
    cloud = cloud.slice(0, 1);
    EXPECT_THAT(complaints(scene), ElementsAre(HasSubstr("blob sanity: blob points mismatch: <Blob")));
}

/// The vote in a fresh histogram of all cells, over all points.
std::pair<double, double> plain_hough(const TreeCluster& blobs, const Point& origin, double dis, bool cosine)
{
    namespace bh = boost::histogram;
    using Axis = bh::axis::regular<>;
    // Values on the upper edge of an axis, such as an azimuth of exactly pi, fall into the
    // overflow bin, which the search below does not visit.
    auto votes = bh::make_histogram_with(std::vector<double>(), cosine ? Axis(180, -1, 1) : Axis(180, 0, pi),
                                         Axis(360, -pi, pi));
    for (const TreeBlob& blob : blobs) {
        for (const Point& point : blob.points) {
            const Vector dir = (point - origin).norm();
            // Blobs of negative charge do not vote, and the radius excludes its bound.
            if (blob.charge >= 0 && (point - origin).magnitude() < dis) {
                // A blob's charge is shared evenly among its points, so a charge of 4 on two
                // points gives 2 to each. A charge of 0 votes as 1.
                votes(cosine ? dir.z() : std::acos(dir.z()), std::atan2(dir.y(), dir.x()),
                      bh::weight((blob.charge == 0 ? 1 : blob.charge) / blob.points.size()));
            }
        }
    }
    std::pair<int, int> best{0, 0};
    // With phi in the outer loop and a strict comparison, a tie goes to the lowest phi and then to
    // the lowest first coordinate. Without votes the first cell stays best.
    for (int phi = 0; phi < 360; ++phi) {
        for (int first = 0; first < 180; ++first) {
            if (votes.at(first, phi) > votes.at(best.first, best.second)) {
                best = {first, phi};
            }
        }
    }
    return {votes.axis<0>().bin(best.first).center(), votes.axis<1>().bin(best.second).center()};
}

TEST(Hough, AgreesWithAPlainHistogramTiesIncluded)
{
    std::mt19937 random(4);
    for (size_t trial = 0; trial < 30; ++trial) {
        // The number of blobs grows from 1 to 211, so both sparse and crowded histograms occur.
        const TreeCluster blobs = random_blobs(random, 1 + trial * trial / 4);
        // The origin is itself one of the points, so a point at distance zero is among the cases.
        const Point origin = blobs.front().points.front();
        // Squared distances on the lattice are whole numbers and the square of such a radius never
        // is, so no point lies on the bound where rounding would decide.
        const double dis = 1.5 + trial % 7;
        const bool cosine = trial % 2;
        const auto [first, phi] = plain_hough(blobs, origin, dis, cosine);
        const auto space = cosine ? Cluster::costh_phi : Cluster::theta_phi;
        EXPECT_THAT(Scene({blobs}).cluster().hough_transform(origin, dis, space),
                    Pair(DoubleNear(first, 1e-12), DoubleNear(phi, 1e-12)))
            << trial;
    }
}

TEST(Hough, BinsADirectionRightHoweverNearToAnEdge)
{
    const Scene scene({{live_blob({{0, 0, 0}})}});
    std::mt19937 random(5);
    // Picks an inner bin edge and steps off it by 0.00001 to 0.32 of a bin to either side. The
    // right bin is then known from floor, however small the step.
    const auto near_an_edge = [&](int nbins) {
        const double offset = std::pow(10, std::uniform_real_distribution(-5.0, -0.5)(random));
        return 1 + random() % (nbins - 1) + (random() % 2 ? offset : -offset);
    };
    constexpr double degree = pi / 180;
    for (int trial = 0; trial < 5000; ++trial) {
        const double theta = near_an_edge(180);
        const double phi = near_an_edge(360) - 180;
        const Vector dir(std::sin(theta * degree) * std::cos(phi * degree),
                         std::sin(theta * degree) * std::sin(phi * degree), std::cos(theta * degree));
        // Seen from -dir, the single point at the origin lies in the direction dir at distance 1.
        // For theta = 89.99999 degrees the bin is 89 and the expected centre 89.5.
        ASSERT_THAT(scene.cluster().hough_transform(dir * -1, 2),
                    Pair(DoubleNear((std::floor(theta) + 0.5) * degree, 1e-9),
                         DoubleNear((std::floor(phi) + 0.5) * degree, 1e-9)));
    }
}

TEST(Hough, RemembersAnAnswerForEachRadius)
{
    const Scene scene({{live_blob({{10, 0, 0}}, 1), live_blob({{0, 30, 0}}, 5)}});
    // Within 20 there is just the blob on the x axis. Within 40 the heavier one on the y axis
    // wins, so an answer kept without its radius would give x again.
    EXPECT_NEAR(scene.cluster().vhough_transform({}, 20).x(), 1, 1e-3);
    EXPECT_NEAR(scene.cluster().vhough_transform({}, 40).y(), 1, 1e-3);
}

TEST(Hough, PointsAlongATrackAndHasAnswersForNoVotes)
{
    const Vector along(30, -40, 120);
    // The first cluster is a track of length 130 from the origin. The other two have a point
    // within reach of the origin that casts no vote.
    const Scene scene({blobs_along({}, along), {live_blob({{1, 1, 1}}, -5)}, {live_blob({{-1, 0, 0}})}});
    for (const auto space : {Cluster::theta_phi, Cluster::costh_phi}) {
        const Vector back = scene.cluster().vhough_transform(along, 50, space);
        EXPECT_NEAR(back.magnitude(), 1, 1e-12);
        // Seen from its end the track points backwards. The tolerance allows for the wider cells
        // in the cosine: half a bin is 1 / 180, which at sin(theta) = 50 / 130 is about 0.0144
        // radians.
        EXPECT_NEAR(back.angle(along), pi, 0.02);
    }
    // No point is within the radius, and the answer is the direction for two zeros: theta = 0 is
    // the z axis, while cos(theta) = 0 with phi = 0 is the x axis.
    EXPECT_EQ(scene.cluster().vhough_transform({500, 0, 0}, 1, Cluster::theta_phi), Vector(0, 0, 1));
    EXPECT_EQ(scene.cluster().vhough_transform({500, 0, 0}, 1, Cluster::costh_phi), Vector(1, 0, 0));

    // Neither a negative charge nor an azimuth of exactly pi is counted.
    const auto first_cell = Pair(DoubleNear(pi / 360, 1e-12), DoubleNear(pi / 360 - pi, 1e-12));
    // Here points are within the radius but none votes, so the answer is the centre of the first
    // cell, at 0.5 and -179.5 degrees, and not a pair of zeros.
    EXPECT_THAT(scene.cluster(1).hough_transform({}, 5), first_cell);
    EXPECT_THAT(scene.cluster(2).hough_transform({}, 5), first_cell);
}

TEST(FacadeOrder, EachKeyOfABlobOutranksThoseAfterIt)
{
    // Blob k is greater than the others in key k alone. The last two are alike.
    TreeCluster blobs(12, live_blob({{0, 0, 0}}));
    blobs[0].points.emplace_back();
    ++blobs[1].charge;
    ++blobs[2].ticks.first;
    ++blobs[3].ticks.second;
    // All three lower wire bounds come before any of the upper ones, not plane by plane.
    for (size_t plane = 0; plane < 3; ++plane) {
        ++blobs[4 + plane].wires[plane].first;
        ++blobs[7 + plane].wires[plane].second;
    }
    const Scene scene({blobs});
    // Against child order, so that it is the order of making that settles the tie.
    scene.cluster().node()->children().back()->value.facade<Blob>();

    std::vector<Blob*> sorted = scene.cluster().children();
    std::ranges::shuffle(sorted, std::mt19937(5));
    sort_blobs(sorted);
    // The greatest comes first, so the expected order is that of the children. Of the two alike,
    // the one made earlier counts as the lesser and ends up last.
    EXPECT_EQ(sorted, scene.cluster().children());
    // A blob must not be less than itself, or the comparison would be no valid order for sorting.
    EXPECT_FALSE(blob_less(sorted[0], sorted[0]));
}

TEST(FacadeOrder, EachKeyOfAClusterOutranksThoseAfterIt)
{
    const auto blob = [](std::pair<int, int> ticks, int wire = 0, size_t npoints = 1) {
        return TreeBlob{ticks, {{{wire, wire + 1}, {0, 1}, {0, 1}}}, 1, std::vector<Point>(npoints)};
    };
    const TreeCluster plain{blob({0, 1}), blob({1, 2})};
    // The clusters lead in turn by length, number of blobs, number of points, lowest wire, lowest
    // tick and highest tick. The pair at ticks 0 and 8 is no longer than the plain one, because
    // length counts the distinct ticks.
    const Scene scene({{blob({0, 3})},
                       {blob({0, 1}), blob({1, 2}), blob({1, 2})},
                       {blob({0, 1}), blob({1, 2}, 0, 9)},
                       {blob({0, 1}, 1), blob({1, 2}, 1)},
                       {blob({1, 2}), blob({2, 3})},
                       {blob({0, 1}), blob({8, 9})},
                       plain,
                       plain});
    // As with the blobs, the last cluster is made first, so that the tie between the two plain
    // ones is not settled by child order.
    scene.root->children().back()->value.facade<Cluster>();

    std::vector<Cluster*> sorted = scene.grouping().children();
    std::ranges::shuffle(sorted, std::mt19937(6));
    sort_clusters(sorted);
    EXPECT_EQ(sorted, scene.grouping().children());
}

TEST(GroupingFacade, HashesItsContentWhateverTheOrder)
{
    const TreeBlob a = live_blob({{0, 0, 0}});
    const TreeBlob b = live_blob({{9, 0, 0}});
    const TreeBlob c = live_blob({{0, 9, 0}});
    const size_t hash = Scene({{a, b}, {c}}).grouping().hash();
    // The blobs are the same but are divided differently, so the hash must depend on which blobs
    // share a cluster.
    EXPECT_NE(Scene({{a, c}, {b}}).grouping().hash(), hash);

    const Scene shuffled({{c}, {b, a}});
    EXPECT_EQ(shuffled.grouping().hash(), hash);
    // The hash has been asked for already, so this also shows that a changed parameter is not
    // hidden by an earlier answer.
    shuffled.grouping().m_tp.angle_w = 0.1;
    EXPECT_NE(shuffled.grouping().hash(), hash);
}

TEST(GroupingFacade, DumpsDownToTheLevelAskedFor)
{
    const TreeBlob blob = live_blob({{0, 0, 0}, {1, 0, 0}});
    const Scene scene({{blob}, {blob}});
    const std::string top = R"(<Grouping \[0x[0-9a-f]+\]: nclusters=2>)";
    const std::string cluster = "\t<Cluster \\[0x[0-9a-f]+\\]: npts=2 nblobs=1>\n";
    // A line has the position among its siblings, then one tab for each level. Excluding line
    // breaks keeps this pattern from swallowing the lines after it.
    const std::string leaf = "0\t\t<Blob [^\n]*>\n";
    using testing::MatchesRegex;
    // The pattern must match the whole text, so an extra line for a cluster would fail here.
    EXPECT_THAT(dump(scene.grouping(), 0), MatchesRegex(top));
    EXPECT_THAT(dump(scene.grouping(), 1), MatchesRegex(top + "\n0" + cluster + "1" + cluster));
    EXPECT_THAT(dump(scene.grouping(), 2), MatchesRegex(top + "\n0" + cluster + leaf + "1" + cluster + leaf));
}

TEST(ViewAngles, CountThePlanesThatAgree)
{
    const Vector drift(1, 0, 0);
    // The planes at +60, -60 and 0 degrees see this 60, 0 and 60 degrees off the drift.
    const Vector tilted(1, -1, std::sqrt(3));
    EXPECT_NEAR(cal_proj_angle_diff(drift, tilted, pi / 3), pi / 3, 1e-12);
    // An angle near zero is poorly fixed by its cosine: a rounding of 1e-16 there moves the angle
    // by about 1e-8, hence the wider tolerance.
    EXPECT_NEAR(cal_proj_angle_diff(drift, tilted, -pi / 3), 0, 1e-7);

    // Finds the greatest number of planes that can be demanded. It ends because a demand for 0
    // planes is always met. The cut is in degrees, while the plane angles are in radians.
    const auto agreeing = [&](const Vector& dir, bool same_direction, double cut) {
        int planes = 3;
        while (!is_angle_consistent(drift, dir, same_direction, cut, pi / 3, -pi / 3, 0, planes)) {
            --planes;
        }
        return planes;
    };
    EXPECT_EQ(agreeing(tilted, true, 59.9), 1);
    EXPECT_EQ(agreeing(tilted, true, 60.1), 3);
    // Opposite directions are wanted here, and none of the planes sees the two nearly opposite.
    EXPECT_EQ(agreeing(tilted, false, 60.1), 0);
    EXPECT_EQ(agreeing(tilted * -1, false, 59.9), 1);
    // The directions are exactly opposite, and a cut of 0 still accepts them, so the bound is
    // included.
    EXPECT_EQ(agreeing(drift * -1, false, 0), 3);
}

} // namespace
