#pragma once

#include "OstrelImg/ClusteringFuncs.h"
#include "OstrelUtil/BoundingBox.h"
#include "OstrelUtil/Units.h"

#include <cmath>
#include <unordered_map>
#include <vector>

/// What the clustering passes share: their frame, and the geometry in which their cuts are written.
///
/// Wires see two kinds of track badly, and imaging breaks them up. A *parallel* track lies in a plane
/// parallel to the wire planes, so that all of it arrives at once. A *prolonged* one runs along the drift in
/// the view of one wire plane, so that it stays on a few of its wires.
namespace Ostrel::PointCloud::Facade {

using units::cm;

// ---- Angles, all in radians

constexpr double degree = tuned_pi / 180;
constexpr double right_angle = 90 * degree;
static_assert(right_angle == 1.5707963 && 5 * degree == 0.08726646111111111);

constexpr geo_point_t drift_dir{1, 0, 0};

/// Added to a gap that may be zero, to leave it a direction.
constexpr geo_point_t nudge{1e-9, 1e-9, 1e-9};

inline double off_opposite(const geo_point_t& a, const geo_point_t& b)
{
    return tuned_pi - a.angle(b);
}

inline double off_perpendicular(const geo_point_t& a, const geo_point_t& b)
{
    return std::abs(a.angle(b) - right_angle);
}

/// How far a direction leaves the plane of the wires: 0 for a parallel track.
inline double tilt(const geo_point_t& dir)
{
    return off_perpendicular(dir, drift_dir);
}

/// The angle between a direction and the drift as seen along `wire_dir`: 0 for a prolonged track.
double view_angle(const geo_point_t& dir, const geo_point_t& wire_dir);

/// The directions where two clusters meet. For two pieces of one straight track, all three angles are 0.
///
///     <-- dir1 --o   -- gap -->   o-- dir2 -->
struct Junction {
    geo_point_t dir1;
    geo_point_t gap;
    geo_point_t dir2;

    /// The turn from the first cluster into the gap.
    double kink1() const { return off_opposite(dir1, gap); }
    /// The turn from the gap into the second cluster.
    double kink2() const { return dir2.angle(gap); }
    /// The turn from the first cluster into the second.
    double bend() const { return off_opposite(dir1, dir2); }
};

/// The three wire planes of a cluster's grouping.
class WireViews {
public:
    explicit WireViews(const Cluster& cluster);

    /// Along the wires.
    geo_point_t u_dir() const { return wire_dir(m_params.angle_u); }
    geo_point_t v_dir() const { return wire_dir(m_params.angle_v); }
    geo_point_t w_dir() const { return wire_dir(m_params.angle_w); }

    /// Whether the view angle is below `cut` in one of these planes.
    bool prolonged_in_uv(const geo_point_t& dir, double cut) const;
    bool prolonged_in_uvw(const geo_point_t& dir, double cut) const;

    /// Whether that kink, as the planes see it, is at most `cut` in `nviews` of them or more.
    bool kink1_within(const Junction& junction, double cut, int nviews = 2) const;
    bool kink2_within(const Junction& junction, double cut, int nviews = 2) const;
    bool kinks_within(const Junction& junction, double cut, int nviews = 2) const;

private:
    static geo_point_t wire_dir(double angle) { return {0, std::cos(angle), std::sin(angle)}; }

    const TPCParams& m_params;
};

// ---- Probing clusters

inline geo_point_t closest_point(const Cluster& cluster, const geo_point_t& point)
{
    return cluster.get_closest_point_blob(point).first;
}

/// The unit vector from `origin` towards most of the cluster's charge within `radius`.
inline geo_point_t direction(const Cluster& cluster, const geo_point_t& origin, double radius)
{
    return cluster.vhough_transform(origin, radius, Cluster::HoughParamSpace::theta_phi);
}

/// Where a cluster ends, and the unit vector from there into it.
struct End {
    geo_point_t pos;
    geo_point_t dir;
};

/// The end at the centre of the charge within 5 cm of `point`, with the direction within `radius` of that.
End averaged_end(const Cluster& cluster, const geo_point_t& point, double radius);

/// The spread scan: whether `probe` follows, for more than 2.5 cm, the line that leaves `end` outwards. The
/// line is tried every 2 cm, from 10 cm before the distance `base` to `last_step` cm beyond it.
bool runs_along(const Cluster& probe, const End& end, double base, int last_step = 18);

/// A point on each of two clusters, with the blobs that hold them.
struct Approach {
    geo_point_t p1;
    const Blob* mcell1 = nullptr;
    geo_point_t p2 = {};
    const Blob* mcell2 = nullptr;

    double distance() const { return (p1 - p2).magnitude(); }
};

/// From `start.p1`, hops to the nearest point of the other cluster and back until neither blob changes.
Approach walk_to_closest(const Cluster& cluster1, const Cluster& cluster2, Approach start);

/// Two clusters where they come closest.
struct Encounter {
    const Cluster& cluster1;
    const Cluster& cluster2;
    double length_1;
    double length_2;
    geo_point_t p1 = {};
    geo_point_t p2 = {};
    /// From `p1` to `p2`.
    double dis = 0;

    /// By `Find_Closest_Points`.
    static Encounter find(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2);

    geo_point_t gap() const { return p2 - p1; }

    /// With the clusters' directions within `radius` of `p1` and `p2`.
    Junction junction(double radius) const;

    bool both_longer_than(double length) const { return length_1 > length && length_2 > length; }
    bool either_shorter_than(double length) const { return length_1 < length || length_2 < length; }
    bool gap_dwarfs_both() const { return dis >= 3 * length_1 && dis >= 3 * length_2; }
};

// ---- The frame of a pass

/// A live cluster, with what the loops over pairs ask of it at hand.
class Candidate {
public:
    const Cluster* cluster;
    double length;

    explicit Candidate(const Cluster& live);

    /// False only if none of the cluster's points is within `reach` of that point, or of the other's points.
    /// A cluster without points is never ruled out.
    bool may_reach(const geo_point_t& point, double reach) const
    {
        return m_box.empty() || m_box.distance({point, point}) <= reach;
    }
    bool may_reach(const Candidate& other, double reach) const
    {
        if (m_box.empty() || other.m_box.empty()) {
            return true;
        }
        return m_box.distance(other.m_box) <= reach &&
               (length < other.length ? other.comes_near(m_box, reach) : comes_near(other.m_box, reach));
    }

private:
    /// The box of a slanted track is mostly empty, so its points are asked too, by one short search.
    bool comes_near(const BoundingBox& box, double reach) const;

    BoundingBox m_box;
    const Cluster::kd3d_t* m_kd;
};

/// Collects the pairs that a pass accepts, and merges them at its end.
class PassFrame {
public:
    explicit PassFrame(Grouping& live_grouping);

    /// The clusters at least `min_length` long, in child order.
    std::vector<Candidate> live_clusters(double min_length = 0) const;

    void join(const Cluster* cluster_1, const Cluster* cluster_2);

    /// Destroys the clusters that were joined.
    void merge(cluster_set_t& cluster_connected_dead) &&;

private:
    Grouping& m_live_grouping;
    /// Vertex k stands for child k.
    cluster_connectivity_graph_t m_graph;
    std::unordered_map<const Cluster*, size_t> m_cluster_index;
};

} // namespace Ostrel::PointCloud::Facade
