/*
 * Compares the searches of a k-d tree that grows block by block with a plain sort over all points,
 * then covers searches that cannot find anything and blocks that are refused. Points go in as one
 * coordinate array per axis and come back as pairs of global index and squared distance. Both
 * sides see the points in the same order, which is what makes their indices comparable.
 */
#include "OstrelUtil/NFKDVec.h"

#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>

using namespace Ostrel;
using PointCloud::Array;
using PointCloud::Dataset;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using Testing::raises;

namespace {

using KdTree = NFKDVec::Tree<double>;

const std::vector<std::string> xyz{"x", "y", "z"};

Dataset cloud_of(const std::vector<Point>& points)
{
    Dataset cloud;
    for (size_t axis = 0; axis < 3; ++axis) {
        std::vector<double> values;
        for (const Point& point : points) {
            values.push_back(point[axis]);
        }
        cloud.add(xyz[axis], Array(values));
    }
    return cloud;
}

/// All points, nearest first.
KdTree::results_type by_distance(const std::vector<Point>& points, const Point& query)
{
    KdTree::results_type all;
    for (const Point& point : points) {
        // The first value is the index of the point, as the size is read before the entry is
        // added.
        all.emplace_back(all.size(), (point - query).dot(point - query));
    }
    std::ranges::sort(all, {}, &KdTree::result_type::second);
    return all;
}

TEST(NFKDVec, SearchesAgreeWithBruteForceAsBlocksAreAdded)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    const auto random_point = [&] {
        return Point{coordinate(random), coordinate(random), coordinate(random)};
    };

    KdTree tree(3);
    std::vector<Point> points;
    // The first block has enough points for the two neighbours asked for below; the empty one must
    // still count as a block.
    for (const size_t count : {3, 0, 40, 300}) {
        std::vector<Point> block(count);
        std::ranges::generate(block, random_point);
        tree.append(cloud_of(block).selection(xyz));
        points.insert(points.end(), block.begin(), block.end());

        for (int trial = 0; trial < 20; ++trial) {
            // Stretches the queries to 75 either way, so that some can lie outside the cloud.
            const Point query = random_point() * 1.5;
            const auto all = by_distance(points, query);
            EXPECT_EQ(tree.nearest(query), all.front());
            EXPECT_EQ(tree.knn(2, query), KdTree::results_type(all.begin(), all.begin() + 2));
            EXPECT_EQ(tree.knn(1000, query), all);

            // The point on the sphere itself is left out.
            const auto edge = all.begin() + all.size() / 2;
            // The radius is given squared, as the distances in the results are.
            EXPECT_THAT(tree.radius(edge->second, query),
                        testing::UnorderedElementsAreArray(all.begin(), edge));
        }
    }
    EXPECT_EQ(tree.nblocks(), 4u);
    // With blocks of 3, 0, 40 and 300 points, index 4 is row 4 - 3 - 0 = 1 of block 2.
    EXPECT_EQ(tree.major_index(4), 2);
    EXPECT_EQ(tree.minor_index(4), 1);
    EXPECT_EQ(tree.point3d(4), points[4]);
    EXPECT_THAT(tree.point(4), ElementsAre(points[4].x(), points[4].y(), points[4].z()));
    EXPECT_THROW(tree.point3d(points.size()), std::out_of_range);
}

TEST(NFKDVec, PointlessSearchesFindNothingAndBuildNothing)
{
    KdTree tree(3);
    EXPECT_THAT(tree.knn(1, {}), IsEmpty());
    EXPECT_THAT(tree.radius(1, {}), IsEmpty());
    EXPECT_FALSE(tree.nearest({}));

    tree.append(cloud_of({{0, 0, 0}}), xyz);
    EXPECT_THAT(tree.knn(0, {}), IsEmpty());
    EXPECT_THAT(tree.radius(0, {}), IsEmpty());
    // A count of 0 shows that neither the append nor the searches above had the tree read a point.
    EXPECT_EQ(tree.point_calls(), 0u);
    EXPECT_THAT(tree.radius(1, {}), ElementsAre(Pair(0, 0)));
    EXPECT_GT(tree.point_calls(), 0u);

    KdTree flat(2);
    flat.append(cloud_of({{0, 0, 0}}), {"x", "y"});
    EXPECT_THAT(flat.knn(1, {}), IsEmpty());
    EXPECT_THAT(flat.radius(1, {}), IsEmpty());
    EXPECT_TRUE(raises<LogicError>([&] { flat.point3d(0); }, "point3d requires 3 dimension, have 2"));
}

TEST(NFKDVec, ABadBlockChangesNothing)
{
    Dataset cloud = cloud_of({{1, 2, 3}});
    cloud.add("t", Array({1.0f}));
    auto uneven = cloud.selection(xyz);
    // Leaves one row in x and y but two in z.
    uneven.back() = std::make_shared<Array>(Array({1.0, 2.0}));

    KdTree tree(3);
    EXPECT_TRUE(raises<ValueError>(
        [&] {
            tree.append(cloud, {"x", "y", "t"});
        },
        "element size mismatch 8 != 4"));
    EXPECT_TRUE(raises<ValueError>([&] { tree.append(cloud, {"x", "y"}); }, "3 coordinate arrays"));
    EXPECT_TRUE(raises<ValueError>([&] { tree.append(uneven); }, "of one length"));
    for (const double bad : {NAN, -INFINITY}) {
        // The first point is sound, so a tree that stored points while checking them would be
        // caught below.
        const Dataset spoilt = cloud_of({{1, 2, 3}, {4, 5, bad}});
        EXPECT_TRUE(raises<ValueError>([&] { tree.append(spoilt, xyz); }, "coordinate 2 of point 1"));
    }
    EXPECT_EQ(tree.nblocks(), 0u);
    EXPECT_THAT(tree.points(), testing::Each(IsEmpty()));
}

} // namespace
