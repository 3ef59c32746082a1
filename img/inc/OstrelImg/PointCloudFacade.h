#pragma once

#include "OstrelUtil/BoundingBox.h"
#include "OstrelUtil/Logging.h"
#include "OstrelUtil/PointTree.h"
#include "OstrelUtil/Units.h"

#include <boost/container/flat_map.hpp>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

/// The three levels of a point-cloud tree as the clustering sees them: a `Grouping` of `Cluster`s of `Blob`s.
///
///     Grouping& grouping = *root->value.facade<Grouping>();
///
/// Lengths are in mm. Queries fill caches, so even the const ones must not run on one tree in two threads.
namespace Ostrel::PointCloud::Facade {

using points_t = Tree::Points;
using node_t = Tree::node_t;
using geo_point_t = D3Vector<double>;
using geo_vector_t = D3Vector<double>;

class Cluster;
class Grouping;

/// The detector numbers that turn wire and tick counts into lengths.
struct TPCParams {
    double pitch_u = 3 * units::mm;
    double pitch_v = 3 * units::mm;
    double pitch_w = 3 * units::mm;
    // In radians. The cuts were tuned with these decimals, not with pi / 3.
    double angle_u = 1.0472;
    double angle_v = -1.0472;
    double angle_w = 0;
    /// The drift distance of one tick.
    double tick_drift = 0.5505 * units::mm;
};

/// Settles ties where an address would differ from run to run.
class CreationOrder {
public:
    CreationOrder();
    bool made_before(const CreationOrder& other) const { return m_serial < other.m_serial; }

private:
    std::uint64_t m_serial;
};

/// A leaf of the tree. Its numbers are copied from the node's "scalar" cloud once, as it is attached: that
/// throws `std::out_of_range` if there is no such cloud, and `ValueError` if a number is missing.
class Blob : public NaryTree::Facade<points_t>, public CreationOrder {
public:
    void on_construct(node_type* node) override;

    /// Null if the node has no parent, or one with another kind of facade.
    Cluster* cluster();
    const Cluster* cluster() const;

    double charge() const { return charge_; }
    /// What the blob counts for in averages and votes: its charge, or 1 if that is 0.
    double weight() const { return charge_ == 0 ? 1 : charge_; }
    double center_x() const { return center_x_; }
    double center_y() const { return center_y_; }
    double center_z() const { return center_z_; }
    geo_point_t center_pos() const { return {center_x_, center_y_, center_z_}; }

    /// As recorded in the "scalar" cloud.
    int npoints() const { return npoints_; }

    // Each range runs from its minimum up to, but without, its maximum. Slice indices count ticks.
    int slice_index_min() const { return slice_index_min_; }
    int slice_index_max() const { return slice_index_max_; }
    int u_wire_index_min() const { return u_wire_index_min_; }
    int u_wire_index_max() const { return u_wire_index_max_; }
    int v_wire_index_min() const { return v_wire_index_min_; }
    int v_wire_index_max() const { return v_wire_index_max_; }
    int w_wire_index_min() const { return w_wire_index_min_; }
    int w_wire_index_max() const { return w_wire_index_max_; }

    /// Whether the two blobs lie on one face, and in every plane at most `offset` wires lie between them.
    /// Time is not compared.
    bool overlap_fast(const Blob& b, int offset) const;

    /// The rows of the "3d" cloud. Like `points`, it gives a node that lacks that cloud an empty one.
    size_t nbpoints() const;
    std::vector<geo_point_t> points() const;

    /// Of all the numbers but the charge.
    size_t hash() const;

    /// Whether the "3d" cloud has `npoints` rows. `log` may be null.
    bool sanity(const Log::logptr_t& log = nullptr) const;

private:
    const Dataset& cloud3d() const;

    double charge_ = 0;
    double center_x_ = 0;
    double center_y_ = 0;
    double center_z_ = 0;
    int npoints_ = 0;
    int slice_index_min_ = 0;
    int slice_index_max_ = 0;
    int u_wire_index_min_ = 0;
    int u_wire_index_max_ = 0;
    int v_wire_index_min_ = 0;
    int v_wire_index_max_ = 0;
    int w_wire_index_min_ = 0;
    int w_wire_index_max_ = 0;
    /// From the array "face"; without one, all blobs lie on one face.
    int face_ = 0;
};

/// A set of blobs. Its points are those of their "3d" clouds, numbered blob after blob.
///
/// All that it caches, and every reference that it has returned, lasts until its blobs change through
/// `make_child`, `take_children` or `remove_child`. A change made on the nodes directly renews the points,
/// their bounding box and the directions, but not `children`, `npoints`, the length, or the time and wires.
class Cluster : public NaryTree::FacadeParent<Blob, points_t>, public CreationOrder {
public:
    using sv3d_t = Tree::ScopedView<double>;
    using kd3d_t = sv3d_t::nfkd_t;
    using points_type = kd3d_t::points_type;
    /// Point indices with squared distances.
    using kd_results_t = kd3d_t::results_type;
    using time_blob_map_t = boost::container::flat_multimap<int, const Blob*>;
    /// One number for each wire plane, then one for time.
    using uvwt_t = std::tuple<int, int, int, int>;

    /// The first angle of a direction: its polar angle from +z, or the cosine of that.
    enum HoughParamSpace { costh_phi = 0, theta_phi = 1 };

    /// The "x", "y" and "z" of all "3d" clouds.
    static const Tree::Scope scope;

    /// Null if the node has no parent, or one with another kind of facade.
    Grouping* grouping();
    const Grouping* grouping() const;

    void invalidate_children() override;

    // Points. An index beyond the last throws `std::out_of_range`.

    const sv3d_t& sv3d() const;
    const kd3d_t& kd3d() const { return sv3d().kd(); }
    /// The x, the y and the z of all points.
    const points_type& points() const { return kd3d().points(); }
    geo_point_t point3d(size_t index) const { return kd3d().point3d(index); }
    int npoints() const;
    /// The sum over the blobs, counted anew.
    size_t nbpoints() const;
    /// Empty for a cluster without points.
    const BoundingBox& bounding_box() const;

    /// The blobs that have a "3d" cloud, in the order of their points.
    std::vector<Blob*> kd_blobs();
    std::vector<const Blob*> kd_blobs() const;
    Blob* blob_with_point(size_t index);
    const Blob* blob_with_point(size_t index) const;

    // Searches.

    /// The `k` nearest points, nearest first.
    kd_results_t kd_knn(int k, const geo_point_t& query) const;
    /// The points strictly within `radius`, unsorted.
    kd_results_t kd_radius(double radius, const geo_point_t& query) const;
    int nnearby(const geo_point_t& point, double radius) const;

    /// The point, and the blob, of each result.
    std::vector<geo_point_t> kd_points(const kd_results_t& results) const;
    std::vector<Blob*> blobs_with_points(const kd_results_t& results);
    std::vector<const Blob*> blobs_with_points(const kd_results_t& results) const;

    /// (0, 0, 0) and null for a cluster without points.
    std::pair<geo_point_t, const Blob*> get_closest_point_blob(const geo_point_t& point) const;

    /// For each blob with a point within `radius`, the nearest one. The map's order follows addresses.
    std::map<const Blob*, geo_point_t> get_closest_blob(const geo_point_t& point, double radius) const;

    /// Steps from `p_test1` by `dis_step` times `dir`, up to `test_dis` times `dir`, looking for a point that
    /// is nearer to the step than `dis_cut` and than a cone of `angle_cut` degrees is wide there. Gives the
    /// first within 3 cm of its step, or else the nearest to its step, with its distance from `p_test1`;
    /// `p_test1` and 1e9 if there is none.
    std::pair<geo_point_t, double> get_closest_point_along_vec(const geo_point_t& p_test1,
                                                               const geo_vector_t& dir, double test_dis,
                                                               double dis_step, double angle_cut,
                                                               double dis_cut) const;

    /// The mean of the centres of the blobs with a point within `dis`, by their `weight`. (0, 0, 0) if the
    /// weights add up to 0.
    geo_point_t calc_ave_pos(const geo_point_t& origin, double dis) const;

    /// The direction from `origin` in which the most charge within `dis` lies: the centre of the fullest of
    /// 180 x 360 cells, as (first angle, azimuth from +x towards +y). (0, 0) if no point is that near.
    std::pair<double, double> hough_transform(const geo_point_t& origin, double dis,
                                              HoughParamSpace space = theta_phi) const;
    /// The same as a unit vector.
    geo_vector_t vhough_transform(const geo_point_t& origin, double dis,
                                  HoughParamSpace space = theta_phi) const;

    // Extremes and counts. Among equal points the first wins; a cluster without points gives (0, 0, 0).

    /// The points with the greatest and the least coordinate on an axis (0 to 2).
    std::pair<geo_point_t, geo_point_t> get_highest_lowest_points(size_t axis = 1) const;
    /// The points with the least and the greatest x.
    std::pair<geo_point_t, geo_point_t> get_earliest_latest_points() const;
    /// How many points lie ahead of `point` or level with it, looking along `dir`, and how many behind.
    std::pair<int, int> ndipole(const geo_point_t& point, const geo_vector_t& dir) const;

    // Time and wires.

    /// The blobs by `slice_index_min`, equal ones in child order.
    const time_blob_map_t& time_blob_map() const { return extent().time_blob_map; }
    /// The ends of `time_blob_map`. Both raise `ValueError` for a cluster without blobs.
    const Blob* get_first_blob() const;
    const Blob* get_last_blob() const;

    /// How many distinct wires and ticks the blobs cover.
    uvwt_t get_uvwt_range() const;
    /// The least of the blobs' minima and the greatest of their maxima; zeros without blobs.
    uvwt_t get_uvwt_min() const { return extent().uvwt_min; }
    uvwt_t get_uvwt_max() const { return extent().uvwt_max; }

    /// Estimated from `get_uvwt_range`. Raises `ValueError` for a cluster outside a grouping.
    double get_length() const
    {
        if (m_length == 0) {
            m_length = measure_length();
        }
        return m_length;
    }

    /// For each blob of `c` in time order, our blobs in time order that begin before it ends, don't end
    /// before it begins, and pass `overlap_fast`. A blob of ours is listed once for each blob that it meets.
    std::vector<const Blob*> is_connected(const Cluster& c, int offset) const;

    /// Of the length and the blobs, whatever their order.
    size_t hash() const;

    /// Whether there are points, and the blobs, the view and the k-d tree agree on them. `log` may be null.
    bool sanity(const Log::logptr_t& log = nullptr) const;

private:
    /// Where the blobs lie in time and wires.
    struct Extent {
        time_blob_map_t time_blob_map;
        uvwt_t uvwt_min;
        uvwt_t uvwt_max;
        std::int64_t longest_blob = 0; ///< In ticks.
    };

    const Extent& extent() const
    {
        if (!m_extent) {
            m_extent = measure_extent();
        }
        return *m_extent;
    }
    Extent measure_extent() const;
    double measure_length() const;

    /// The blob of one of the view's nodes. Raises `TypeError` if that has another kind of facade.
    static const Blob& required_blob(const sv3d_t& view, size_t block);

    /// What each point of a block counts for in the Hough transform.
    const std::vector<double>& vote_weights() const;
    std::pair<double, double> count_votes(const geo_point_t& origin, double dis, HoughParamSpace space) const;

    /// The bits of the arguments of `hough_transform`.
    using hough_query_t = std::array<std::uint64_t, 5>;

    /// What has been worked out from one view of the points.
    struct ViewCache {
        std::weak_ptr<const Tree::ScopedBase> view;
        // The clustering asks for the direction at the same few ends for partner after partner.
        std::map<hough_query_t, std::pair<double, double>> hough_answers;
        std::vector<double> vote_weights;
        std::optional<BoundingBox> bounding_box;
    };

    /// Emptied first if its view is gone.
    ViewCache& view_cache() const;

    mutable ViewCache m_view_cache;
    mutable std::optional<Extent> m_extent;
    // 0 until they are asked for.
    mutable double m_length = 0;
    mutable int m_npoints = 0;
};

/// The root of the tree.
class Grouping : public NaryTree::FacadeParent<Cluster, points_t> {
public:
    TPCParams m_tp;

    /// Lengths that the clusters have cached stay as they are.
    void set_params(const TPCParams& tp) { m_tp = tp; }
    const TPCParams& get_params() const { return m_tp; }

    /// Of the u, v and w wires, in radians.
    std::tuple<double, double, double> wire_angles() const
    {
        return {m_tp.angle_u, m_tp.angle_v, m_tp.angle_w};
    }

    /// Of the parameters and the clusters, whatever their order.
    size_t hash() const;
};

std::ostream& operator<<(std::ostream& out, const Blob& blob);
std::ostream& operator<<(std::ostream& out, const Cluster& cluster);
std::ostream& operator<<(std::ostream& out, const Grouping& grouping);

/// The grouping alone for `level` 0, with a line for each cluster for 1, else also one for each blob.
std::string dump(const Grouping& grouping, int level = 0);

/// By point count, charge, time and wires. Of two that are alike, the one made first is less.
bool blob_less(const Blob* a, const Blob* b);
/// By length, blob count, point count, wires and time. Of two that are alike, the one made first is less.
bool cluster_less(const Cluster* a, const Cluster* b);

/// Greatest first.
void sort_blobs(std::vector<Blob*>& blobs);
void sort_blobs(std::vector<const Blob*>& blobs);
void sort_clusters(std::vector<Cluster*>& clusters);
void sort_clusters(std::vector<const Cluster*>& clusters);

/// The angle, in radians, between two directions as seen by the wire plane at `plane_angle`.
double cal_proj_angle_diff(const geo_vector_t& dir1, const geo_vector_t& dir2, double plane_angle);

/// Whether at least `num_cut` of the three planes see the directions as parallel, or without
/// `same_direction` as opposite, to within `angle_cut` degrees. The planes' angles are in radians.
bool is_angle_consistent(const geo_vector_t& dir1, const geo_vector_t& dir2, bool same_direction,
                         double angle_cut, double angle_u, double angle_v, double angle_w, int num_cut);

/// The cuts of the clustering were tuned with this value of pi; a better one would move pairs across them.
inline constexpr double tuned_pi = 3.1415926;

} // namespace Ostrel::PointCloud::Facade
