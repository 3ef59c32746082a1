#pragma once

#include "OstrelImg/PointCloudFacade.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

/// Hand-made point-cloud trees, in the geometry of the default `TPCParams`:
///
///     auto live = make_tree({blobs_along({0, 0, 0}, {0, 0, 200}), blobs_along({0, 0, 230}, {0, 0, 400})});
///     auto dead = make_tree({{dead_blob({-10, -10, 195}, {10, 10, 235})}});
///     Grouping& grouping = grouping_of(*live);
namespace Ostrel::Testing {

/// What a blob node holds. Ranges are without their ends.
struct TreeBlob {
    std::pair<int, int> ticks{};
    std::array<std::pair<int, int>, 3> wires{};
    double charge = 1;
    /// The "3d" cloud, whose mean is the centre. A blob without points is dead: it gets "corner" instead.
    std::vector<Point> points{};
    std::vector<Point> corners{};
};

using TreeCluster = std::vector<TreeBlob>;

/// A live blob over just the wires and ticks of these points.
TreeBlob live_blob(const std::vector<Point>& points, double charge = 1);

/// Live blobs of three points each. The points are about `spacing` apart, with one on either end.
TreeCluster blobs_along(const Point& from, const Point& to, double spacing = 1 * units::mm,
                        double charge = 1);

/// A dead blob over all wires and ticks of the box with these opposite corners.
TreeBlob dead_blob(const Point& corner, const Point& opposite);

PointCloud::Tree::Points blob_value(const TreeBlob& blob);

/// A root, with a node for each cluster and below it one for each blob.
std::unique_ptr<PointCloud::Tree::node_t> make_tree(const std::vector<TreeCluster>& clusters);

PointCloud::Facade::Grouping& grouping_of(PointCloud::Tree::node_t& root);

} // namespace Ostrel::Testing
