/*
 * Writes two JSON views of a point-cloud tree whose root holds clusters, which in turn hold blobs.
 * dump_vistel gathers the 3d points of the clusters into parallel arrays and streams them as text,
 * while dumpe_deadarea turns dead blobs that start at slice 0 into polygons. Both collect their
 * data before Persist::write_whole is called, and write coordinates in cm. A failed write raises
 * ValueError from the first, but is just printed by the second.
 */
#include "OstrelImg/Vistel.h"

#include "OstrelUtil/Configuration.h"
#include "OstrelUtil/Logging.h"
#include "OstrelUtil/Persist.h"
#include "OstrelUtil/String.h"
#include "OstrelUtil/Units.h"

#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace Ostrel::Img {

namespace {

using PointCloud::Dataset;
using PointCloud::Tree::node_t;

// Shared by both outputs, so that their coordinates are rounded alike: 1234.567 mm is written as
// 123.457 cm.
constexpr unsigned significant_digits = 6;

/// Says whether the file could be opened at all, and why it could not be written, on one line whatever the
/// name holds.
std::string failure(const std::string& fn, const Persist::WriteError& error)
{
    return String::format("Failed to %s file: %s: %s", error.opened() ? "write" : "open",
                          String::printable(fn), error.what());
}

// ---- Clusters

/// In mm.
struct ClusterPoints {
    // Entry i of each array, cluster_id included, belongs to the same point.
    std::vector<double> x, y, z;
    std::vector<int> cluster_id;
};

ClusterPoints gather_points(const node_t& root)
{
    const PointCloud::Tree::Scope scope{"3d", {"x", "y", "z"}};
    const auto append = [](std::vector<double>& all, std::span<const double> values) {
        all.insert(all.end(), values.begin(), values.end());
    };

    ClusterPoints points;
    int cid = 0;
    for (const node_t* cluster : root.children()) {
        for (const Dataset& cloud : cluster->value.scoped_view(scope).pcs()) {
            if (!cloud.get("x")) {
                Log::default_logger()->debug("No x in point cloud, skip");
                continue;
            }
            append(points.x, cloud.elements<double>("x"));
            append(points.y, cloud.elements<double>("y"));
            append(points.z, cloud.elements<double>("z"));
        }
        // resize() fills just the new tail with this cluster's id: 3 points from the first cluster
        // and 2 from the second give 0 0 0 1 1. The id advances even if a cluster added no points,
        // so it stays equal to the cluster's position under the root.
        points.cluster_id.resize(points.x.size(), cid++);
    }
    return points;
}

template <typename Value, typename ToText>
void write_array(std::ostream& out, const char* key, const std::vector<Value>& values, ToText to_text)
{
    out << "    \"" << key << "\" : ";
    const char* separator = "\n    [\n        ";
    for (const Value value : values) {
        // The first value takes the opening bracket and leaves the comma for those that follow.
        // With no values the bracket is never written, which is why the closing line prints a
        // whole "[]" instead.
        out << std::exchange(separator, ",\n        ") << to_text(value);
    }
    out << (values.empty() ? "[]" : "\n    ]");
}

/// Gives the very text of jsoncpp's stream writer. A `Json::Value` would hold each of a million numbers in a
/// map node of its own, and take longer to build than the frame takes to image.
void write_points(std::ostream& out, const ClusterPoints& points)
{
    const auto in_cm = [](double mm) { return Json::valueToString(mm / units::cm, significant_digits); };

    out << "{\n";
    // Keys go out in alphabetical order, as jsoncpp would sort them, so a new key has to be put in
    // its place by hand.
    write_array(out, "cluster_id", points.cluster_id, [](int cid) { return std::to_string(cid); });
    out << ",\n    \"eventNo\" : 0,\n    \"geom\" : \"zelmor\",\n";
    // The x values serve just to count the points, as each one gets the same charge.
    write_array(out, "q", points.x, [](double) { return "1.0"; });
    out << ",\n    \"runNo\" : 0,\n    \"subRunNo\" : 0,\n    \"type\" : \"cluster\",\n";
    write_array(out, "x", points.x, in_cm);
    out << ",\n";
    write_array(out, "y", points.y, in_cm);
    out << ",\n";
    write_array(out, "z", points.z, in_cm);
    out << "\n}";
}

// ---- Dead areas

/// A corner's y and z, in cm.
struct Point2D {
    float x;
    float y;
};

/// Points within `tolerance` of each other in x and in y count as one. In a chain of such points, the order
/// of `points` decides which are left.
std::vector<Point2D> unique(const std::vector<Point2D>& points, float tolerance)
{
    // x decides unless the two are within tolerance, and then y does. With a tolerance of 0.1, (1,
    // 2) and (1.05, 2.05) are equivalent, while (1, 2) and (1.05, 2.2) are ordered by y.
    const auto less = [tolerance](const Point2D& a, const Point2D& b) {
        if (std::abs(a.x - b.x) > tolerance) {
            return a.x < b.x;
        }
        return std::abs(a.y - b.y) > tolerance && a.y < b.y;
    };
    std::set<Point2D, decltype(less)> distinct(less);
    for (const Point2D& point : points) {
        // An equivalent point already in the set stays, so the first one met is kept.
        distinct.insert(point);
    }
    return {distinct.begin(), distinct.end()};
}

bool angular_less(const Point2D& a, const Point2D& b, const Point2D& center)
{
    return std::atan2(a.y - center.y, a.x - center.x) < std::atan2(b.y - center.y, b.x - center.x);
}

/// Counter-clockwise around their centroid, from the angle -pi.
std::vector<Point2D> sort_angular(const std::vector<Point2D>& points)
{
    Point2D sum{0, 0};
    for (const Point2D& point : points) {
        sum = {sum.x + point.x, sum.y + point.y};
    }
    // The caller passes at least three points, so the divisions below are never by zero.
    const auto count = static_cast<float>(points.size());
    const Point2D centroid{sum.x / count, sum.y / count};

    std::vector<Point2D> sorted = points;
    // For the unit square the centroid is (0.5, 0.5) and the corner angles are -135, -45, 45 and
    // 135 degrees, giving the order (0, 0), (1, 0), (1, 1), (0, 1).
    std::ranges::sort(sorted,
                      [&](const Point2D& a, const Point2D& b) { return angular_less(a, b, centroid); });
    return sorted;
}

bool starts_at_zero(const node_t& blob)
{
    const auto starts = blob.value.local_pcs().at("scalar").elements<int>("slice_index_min");
    // Has to come before front(), which is undefined on an empty span.
    if (starts.empty()) {
        raise<ValueError>("a dead blob's \"slice_index_min\" is empty: it must hold one value");
    }
    return starts.front() == 0;
}

std::vector<Point2D> corners(const node_t& blob)
{
    const Dataset& corner = blob.value.local_pcs().at("corner");
    const auto y = corner.elements<double>("y");
    const auto z = corner.elements<double>("z");
    // The loop below runs to the size of y but also indexes z, so the sizes have to agree first.
    if (y.size() != z.size()) {
        raise<ValueError>("a dead blob's corners have %d \"y\" but %d \"z\": they must have one of each",
                          y.size(), z.size());
    }

    constexpr float cm = units::cm;
    std::vector<Point2D> points;
    for (size_t i = 0; i < y.size(); ++i) {
        points.push_back({static_cast<float>(y[i]) / cm, static_cast<float>(z[i]) / cm});
    }
    return points;
}

/// Null for fewer than three distinct corners.
Json::Value polygon_of(const node_t& blob)
{
    constexpr float tolerance_cm = 0.1F;

    Json::Value polygon;
    const auto points = unique(corners(blob), tolerance_cm);
    // Counted after near-equal corners are merged, so a blob with four corners may still give no
    // polygon.
    if (points.size() >= 3) {
        for (const Point2D& point : sort_angular(points)) {
            polygon.append(json_array(std::array{point.x, point.y}));
        }
    }
    return polygon;
}

Json::Value dead_polygons(const node_t& root)
{
    // Stays a JSON null, not an empty array, if no blob yields a polygon.
    Json::Value polygons;
    for (const node_t* cluster : root.children()) {
        for (const node_t* blob : cluster->children()) {
            Json::Value polygon = starts_at_zero(*blob) ? polygon_of(*blob) : Json::Value();
            if (!polygon.isNull()) {
                polygons.append(std::move(polygon));
            }
        }
    }
    return polygons;
}

} // namespace

void dump_vistel(const node_t& root, const std::string& fn, const Persist::RenameCalls& calls)
{
    const ClusterPoints points = gather_points(root);
    try {
        Persist::write_whole(
            fn, [&](std::ostream& out) { write_points(out, points); }, calls);
    } catch (const Persist::WriteError& error) {
        // The message is passed as an argument, since a percent sign in the file name would be
        // read as a directive if it were the format itself.
        raise<ValueError>("%s", failure(fn, error));
    }
}

void dumpe_deadarea(const node_t& root, const std::string& fn, const Persist::RenameCalls& calls)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "    ";
    writer["precision"] = significant_digits;
    // The whole text is built before the file is touched and outside the try block, so a
    // ValueError from a malformed blob reaches the caller.
    const std::string text = Json::writeString(writer, dead_polygons(root));

    try {
        Persist::write_whole(
            fn, [&](std::ostream& out) { out << text; }, calls);
    } catch (const Persist::WriteError& error) {
        // The function then returns normally, so the printed line is the caller's one sign of the
        // failure.
        std::cout << failure(fn, error) << std::endl;
    }
}

} // namespace Ostrel::Img
