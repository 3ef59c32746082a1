/*
 * Measures how two clusters meet and merges the clusters that a pass has joined.
 * `Find_Closest_Points` walks between two clusters to a pair of close points, `Encounter` keeps
 * that pair and derives a `Junction` of directions from it, and `WireViews` holds such directions
 * against angle cuts as the wire planes see them. A `PassFrame` numbers the live clusters when it
 * is built, collects accepted pairs as graph edges, and finally hands the graph to
 * `merge_clusters`. The grouping's children must not change between those two moments, since the
 * graph knows them by index only.
 */
#include "clustering_util.h"

#include "OstrelUtil/DisjointSets.h"
#include "OstrelUtil/GraphTools.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace Ostrel::PointCloud::Facade {

// Drops the part of `dir` along the wires and measures the angle of the rest from the drift. With
// wires along z, (1, 1, 0) gives 45 degrees and (1, 0, 1) gives 0. The absolute x makes opposite
// directions give the same angle, so the result stays between 0 and a right angle.
double view_angle(const geo_point_t& dir, const geo_point_t& wire_dir)
{
    const geo_point_t transverse(0, dir.y(), dir.z());
    const double across_wires = transverse.magnitude() * std::sin(transverse.angle(wire_dir));
    return geo_point_t(std::abs(dir.x()), across_wires, 0).angle(drift_dir);
}

WireViews::WireViews(const Cluster& cluster) : m_params(cluster.grouping()->get_params()) {}

bool WireViews::prolonged_in_uv(const geo_point_t& dir, double cut) const
{
    return view_angle(dir, u_dir()) < cut || view_angle(dir, v_dir()) < cut;
}

bool WireViews::prolonged_in_uvw(const geo_point_t& dir, double cut) const
{
    return prolonged_in_uv(dir, cut) || view_angle(dir, w_dir()) < cut;
}

bool WireViews::kink1_within(const Junction& junction, double cut, int nviews) const
{
    // Cuts are in radians here but go out in degrees, so 10 * degree is passed as 10. The flag is
    // false since `dir1` points against the gap on a straight track; `kink2_within` passes true,
    // as `dir2` points along it.
    return is_angle_consistent(junction.dir1, junction.gap, false, cut / degree, m_params.angle_u,
                               m_params.angle_v, m_params.angle_w, nviews);
}

bool WireViews::kink2_within(const Junction& junction, double cut, int nviews) const
{
    return is_angle_consistent(junction.dir2, junction.gap, true, cut / degree, m_params.angle_u,
                               m_params.angle_v, m_params.angle_w, nviews);
}

bool WireViews::kinks_within(const Junction& junction, double cut, int nviews) const
{
    return kink1_within(junction, cut, nviews) && kink2_within(junction, cut, nviews);
}

End averaged_end(const Cluster& cluster, const geo_point_t& point, double radius)
{
    const geo_point_t centre = cluster.calc_ave_pos(point, 5 * cm);
    return {centre, direction(cluster, centre, radius)};
}

bool runs_along(const Cluster& probe, const End& end, double base, int last_step)
{
    // Without a hit the difference at the end is minus infinity, and with a single one it is 0, so
    // both fail the cut.
    double nearest = std::numeric_limits<double>::infinity();
    double farthest = -nearest;
    for (int step = -10; step <= last_step; step += 2) {
        // `end.dir` points into the cluster, hence the minus to go outwards. With a `base` of 20
        // cm and the default last step, the tries lie 10, 12, ... 38 cm from the end.
        const geo_point_t on_line = end.pos - end.dir * (base + step * cm);
        const geo_point_t on_probe = closest_point(probe, on_line);
        if ((on_probe - on_line).magnitude() < 1.5 * cm) {
            // The spread is taken over the probe's own points, so several tries that find the same
            // point add no length.
            const double outwards = -(on_probe - end.pos).dot(end.dir);
            nearest = std::min(nearest, outwards);
            farthest = std::max(farthest, outwards);
        }
    }
    return farthest - nearest > 2.5 * cm;
}

Approach walk_to_closest(const Cluster& cluster1, const Cluster& cluster2, Approach start)
{
    // The distance never grows, so only exact ties can keep a walk going for this long.
    constexpr int max_steps = 10000;

    // `before` begins with null blobs, so `start` must name a blob, or the loop ends at once and
    // `start` comes back unchanged.
    Approach now = start;
    Approach before;
    for (int step = 0; step < max_steps && (now.mcell1 != before.mcell1 || now.mcell2 != before.mcell2);
         ++step) {
        before = now;
        std::tie(now.p2, now.mcell2) = cluster2.get_closest_point_blob(now.p1);
        std::tie(now.p1, now.mcell1) = cluster1.get_closest_point_blob(now.p2);
    }
    return now;
}

double Find_Closest_Points(const Cluster& cluster1ref, const Cluster& cluster2ref, double length_1,
                           double length_2, double /*length_cut*/, geo_point_t& p1_save, geo_point_t& p2_save)
{
    if (cluster1ref.nchildren() == 0 || cluster2ref.nchildren() == 0) {
        raise<ValueError>("Find_Closest_Points: given empty cluster");
    }
    // Equal lengths count as swapped too. The walk's `p1` lies on the shorter cluster, so the
    // points are exchanged again below to fit the caller's order.
    const bool swapped = !(length_1 < length_2);
    const Cluster& shorter = swapped ? cluster2ref : cluster1ref;
    const Cluster& longer = swapped ? cluster1ref : cluster2ref;

    double dis_save = 1e9;
    Approach approach;
    // A walk may end at a pair that is only locally the closest, so it is tried from the first and
    // the last blob. On a tie the first walk's points stay.
    for (const Blob* start : {shorter.get_first_blob(), shorter.get_last_blob()}) {
        // The second walk keeps the first one's `mcell2`, and may stop a step sooner for it.
        approach.p1 = start->center_pos();
        approach.mcell1 = start;
        approach = walk_to_closest(shorter, longer, approach);
        if (approach.distance() < dis_save) {
            dis_save = approach.distance();
            p1_save = swapped ? approach.p2 : approach.p1;
            p2_save = swapped ? approach.p1 : approach.p2;
        }
        if (shorter.nchildren() == 1) {
            // The second walk would only retrace the first.
            break;
        }
    }
    return dis_save;
}

Encounter Encounter::find(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2)
{
    Encounter pair{cluster1, cluster2, length_1, length_2};
    // The 0 goes to an unnamed parameter and has no effect. An empty cluster raises a ValueError
    // here.
    pair.dis = Find_Closest_Points(cluster1, cluster2, length_1, length_2, 0, pair.p1, pair.p2);
    return pair;
}

Junction Encounter::junction(double radius) const
{
    return {direction(cluster1, p1, radius), gap(), direction(cluster2, p2, radius)};
}

// The k-d tree is pointed at, not copied, so a candidate must not be used once its cluster has
// been merged away.
Candidate::Candidate(const Cluster& live)
    : cluster(&live), length(live.get_length()), m_box(live.bounding_box()), m_kd(&live.kd3d())
{
}

bool Candidate::comes_near(const BoundingBox& box, double reach) const
{
    constexpr double rounding_allowance = 1 * units::mm;
    const geo_point_t half_diagonal = (box.max() - box.min()) / 2;
    // A sphere around the box's centre that encloses everything within `reach` of the box, so a
    // miss is certain while a hit may still be too far. Half diagonal (30, 40, 0) mm and a reach
    // of 20 mm give 50 + 20 + 1 = 71 mm.
    const double radius = half_diagonal.magnitude() + reach + rounding_allowance;
    return m_kd->any_within(radius * radius, box.min() + half_diagonal);
}

PassFrame::PassFrame(Grouping& live_grouping) : m_live_grouping(live_grouping)
{
    for (const Cluster* cluster : live_grouping.children()) {
        const int index = static_cast<int>(m_cluster_index.size());
        // The vertex carries the child's index, by which `merge_clusters` finds the cluster again.
        m_cluster_index[cluster] = boost::add_vertex(index, m_graph);
    }
}

std::vector<Candidate> PassFrame::live_clusters(double min_length) const
{
    std::vector<Candidate> candidates;
    for (const Cluster* cluster : m_live_grouping.children()) {
        if (cluster->get_length() >= min_length) {
            candidates.emplace_back(*cluster);
        }
    }
    return candidates;
}

void PassFrame::join(const Cluster* cluster_1, const Cluster* cluster_2)
{
    // `at` throws for a cluster that was no child when the frame was built. Joins chain: A with B
    // and B with C make one cluster of three.
    boost::add_edge(m_cluster_index.at(cluster_1), m_cluster_index.at(cluster_2), m_graph);
}

// Needs an rvalue, as in `std::move(frame).merge(set)`, because the frame's indices no longer fit
// the children afterwards.
void PassFrame::merge(cluster_set_t& cluster_connected_dead) &&
{
    merge_clusters(m_graph, m_live_grouping, cluster_connected_dead);
}

namespace {

/// The vertices of each connected component, ascending; the components in the order of their first vertices.
std::vector<std::vector<size_t>> component_vertices(const cluster_connectivity_graph_t& g)
{
    // Edges 0-3 and 3-1 among four vertices give {0, 1, 3} and {2}.
    DisjointSets sets(boost::num_vertices(g));
    for (const auto edge : GraphTools::mir(boost::edges(g))) {
        sets.join(boost::source(edge, g), boost::target(edge, g));
    }
    const Components components = sets.components();

    std::vector<std::vector<size_t>> vertices(components.count);
    for (size_t vertex = 0; vertex < components.number.size(); ++vertex) {
        vertices[components.number[vertex]].push_back(vertex);
    }
    return vertices;
}

void report_broken_clusters(const Grouping& live_grouping)
{
    for (const Cluster* cluster : live_grouping.children()) {
        if (!cluster) {
            std::cerr << "merge_clusters: null live cluster on output!\n";
        } else if (cluster->nchildren() == 0) {
            std::cerr << "merge_clusters: empty live cluster on output!\n";
        } else {
            for (const Blob* blob : cluster->children()) {
                if (!blob) {
                    std::cerr << "merge_clusters: null live blob on output!\n";
                }
            }
        }
    }
}

} // namespace

void merge_clusters(cluster_connectivity_graph_t& g, Grouping& live_grouping,
                    cluster_set_t& cluster_connected_dead)
{
    // A copy, since the vertices index the children as they are now.
    const std::vector<Cluster*> live_clusters = live_grouping.children();

    for (const auto& vertices : component_vertices(g)) {
        // A cluster that was joined to nothing stays as it is, and so does its place in
        // `cluster_connected_dead`.
        if (vertices.size() < 2) {
            continue;
        }
        Cluster& fresh_cluster = live_grouping.make_child();
        for (const size_t vertex : vertices) {
            if (g[vertex] < 0) {
                continue;
            }
            Cluster* live = live_clusters.at(g[vertex]);
            // The order matters: the set must forget the pointer, and the blobs must move out,
            // before the old cluster is removed.
            cluster_connected_dead.erase(live);
            fresh_cluster.take_children(*live, true);
            live_grouping.remove_child(*live);
        }
        // The merged cluster enters the set even if none of its parts was in it.
        cluster_connected_dead.insert(&fresh_cluster);
    }
    report_broken_clusters(live_grouping);
}

} // namespace Ostrel::PointCloud::Facade
