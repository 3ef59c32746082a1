/*
 * Joins to each long cluster the clusters that carry it on past one of its ends or across a dead
 * region. One call makes one pass: `flag` picks the kind of end, a method of `Extension` goes
 * through the candidates for one long cluster, and a pair test judges those that are near enough
 * by distances, directions and wire views. Joins go to a `PassFrame`, which is merged once, after
 * the loops. `Extension` also keeps a set of used clusters through the whole pass, so what a
 * cluster can still win depends on the clusters that came before it.
 */
#include "clustering_util.h"

#include <algorithm>
#include <optional>

namespace Ostrel::PointCloud::Facade {

// ---- Prolonged and parallel ends

namespace {

/// Whether the point at `offset` from an end is on that end's line, ahead or behind.
bool on_line(const geo_point_t& offset, const geo_point_t& dir)
{
    // The sideways distance is the same whether the angle is taken from the line or from its
    // opposite, as both have the same sine. It is the more generous cut up to an offset of about
    // 115 cm, where 3 degrees amount to 6 cm: at 5 degrees off, a point 60 cm away misses by 5.2
    // cm and passes, one 100 cm away misses by 8.7 cm and fails.
    const double angle = off_opposite(offset, dir);
    return angle < 3 * degree || angle > 177 * degree || offset.magnitude() * std::sin(angle) < 6 * cm;
}

} // namespace

// The first cluster counts only through its tip and the direction there, so the caller must have
// measured both on that cluster.
bool Clustering_4th_prol(const Cluster& /*cluster_1*/, const Cluster& cluster_2, double length_2,
                         const geo_point_t& earliest_p, const geo_point_t& dir_earlp, double length_cut)
{
    // Their digits are not those of pi, but the cuts were tuned with them.
    constexpr double tuned_right_angle = 1.570963;
    constexpr double tuned_half_turn = 3.14151926;

    const geo_point_t p2 = closest_point(cluster_2, earliest_p);
    const geo_point_t gap = p2 - earliest_p;
    if (gap.magnitude() >= length_cut || !on_line(gap, dir_earlp)) {
        return false;
    }
    const double angle = direction(cluster_2, p2, 60 * cm).angle(dir_earlp);
    // A cluster under 10 cm passes at any angle below 60 or above 120 degrees, a longer one only
    // within about 5 degrees of the line. Either sense along the line will do.
    const bool stub_not_across = length_2 < 10 * cm && std::abs(angle - tuned_right_angle) > 30 * degree;
    return stub_not_across || tuned_half_turn - angle < 5 * degree || angle < 5 * degree;
}

bool Clustering_4th_para(const Cluster& /*cluster_1*/, const Cluster& cluster_2, double /*length_1*/,
                         double /*length_2*/, const geo_point_t& earliest_p, const geo_point_t& dir_earlp,
                         double length_cut)
{
    const double dis = (closest_point(cluster_2, earliest_p) - earliest_p).magnitude();
    return dis < length_cut && runs_along(cluster_2, {earliest_p, dir_earlp}, dis);
}

// ---- Regular ends

namespace {

/// Below this length, the second cluster is a fragment.
constexpr double fragment_length = 40 * cm;

// The pass filters candidates with this same function before the pair test applies it, so the two
// limits must stay equal. With a cut of 20 cm, a second cluster of 30 cm is accepted up to 40 cm
// away, one of 40 cm only up to 20 cm.
double regular_reach(double length_2, double length_cut)
{
    return length_2 < fragment_length ? 2 * length_cut : length_cut;
}

/// A long or sparse cluster takes its direction from further in.
End adaptive_end(const Cluster& cluster, double length, const geo_point_t& point)
{
    const geo_point_t centre = cluster.calc_ave_pos(point, 5 * cm);
    const bool short_and_dense = length < 120 * cm && cluster.nnearby(centre, 30 * cm) > 50;
    return {centre, direction(cluster, centre, short_and_dense ? 30 * cm : 80 * cm)};
}

/// Whether one cluster heads for the other, and that one runs along its line.
bool one_runs_into_other(const Encounter& pair)
{
    const End end1 = adaptive_end(pair.cluster1, pair.length_1, pair.p1);
    const End end2 = adaptive_end(pair.cluster2, pair.length_2, pair.p2);
    const geo_point_t gap = end2.pos - end1.pos;
    // Directions point from the end into the cluster. The gap runs from the first to the second,
    // so it must leave against the first direction and enter along the second, hence the opposite
    // comparisons.
    return (gap.angle(end1.dir) > right_angle && runs_along(pair.cluster2, end1, gap.magnitude())) ||
           (gap.angle(end2.dir) < right_angle && runs_along(pair.cluster1, end2, gap.magnitude()));
}

/// Whether the second cluster goes on within `cut`. A stub only must not lie across the gap.
bool second_goes_on(const Junction& junction, bool stub, double cut)
{
    // For a stub, the sense of its direction is ignored: a kink of 50 or of 130 degrees passes
    // even where `cut` is 25 degrees, while one of 70 fails.
    return (stub && std::abs(junction.kink2() - right_angle) > 30 * degree) || junction.kink2() < cut;
}

bool parallel_fragment_follows(const Encounter& pair)
{
    // One digit short of `right_angle`, as the cut was tuned.
    constexpr double tuned_right_angle = 1.570796;
    const auto level = [](const geo_point_t& dir) {
        return std::abs(dir.angle(drift_dir) - tuned_right_angle) < 10 * degree;
    };

    const Junction tips = pair.junction(60 * cm);
    return level(tips.dir1) && level(tips.dir2) && tips.kink1() < 30 * degree &&
           second_goes_on(tips, pair.length_2 < 12 * cm, 45 * degree);
}

bool prolonged_fragment_follows(const Encounter& pair, const WireViews& views)
{
    // More than 30 points within 15 cm are enough for a direction from the near charge alone. A
    // sparser tip needs 60 cm. Each tip chooses for itself, so the junction is put together here
    // and not by `pair.junction`, which takes one radius for both.
    const auto local_direction = [](const Cluster& cluster, const geo_point_t& tip) {
        return direction(cluster, tip, cluster.nnearby(tip, 15 * cm) > 30 ? 15 * cm : 60 * cm);
    };
    const Junction tips{local_direction(pair.cluster1, pair.p1), pair.gap(),
                        local_direction(pair.cluster2, pair.p2)};

    if (tips.kink1() < 25 * degree && second_goes_on(tips, pair.length_2 < 15 * cm, 25 * degree)) {
        return true;
    }
    // Gaps that tilt less than 5 degrees have gone to the parallel test, so between 5 and 7.5
    // degrees only the test in space above can accept.
    return tilt(tips.gap) > 7.5 * degree && views.kink1_within(tips, 10 * degree) &&
           ((pair.length_2 < 8 * cm && views.kink1_within(tips, 5 * degree)) ||
            views.kink2_within(tips, 10 * degree));
}

/// A fragment may be far away only in a direction in which tracks break up.
bool distant_fragment_follows(const Encounter& pair)
{
    // The two branches exclude each other: a gap this flat that fails the parallel test is not
    // tried in the wire views.
    if (tilt(pair.gap()) < 5 * degree) {
        return parallel_fragment_follows(pair);
    }
    const WireViews views(pair.cluster1);
    return views.prolonged_in_uv(pair.gap(), 7.5 * degree) && prolonged_fragment_follows(pair, views);
}

} // namespace

bool Clustering_4th_reg(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                        geo_point_t p1, double length_cut)
{
    Encounter pair{cluster_1, cluster_2, length_1, length_2};
    // The order matters: `p2` is sought from the tip, `p1` is then sought again from `p2`, and the
    // distance needs both. The new `p1` may lie far from the tip that was passed in.
    pair.p2 = closest_point(cluster_2, p1);
    pair.p1 = closest_point(cluster_1, pair.p2);
    pair.dis = pair.gap().magnitude();

    const bool touching = pair.dis < 3 * cm;
    // The clusters touch, yet the tip is far from the place: they meet along the first cluster and
    // not at its end. A tip 40 cm from `p2`, with the clusters 2 cm apart, is such a case.
    const bool far_from_end = (p1 - pair.p2).magnitude() > 15 * cm;
    if (touching && far_from_end && pair.both_longer_than(80 * cm)) {
        // Two tracks that cross.
        return false;
    }
    const bool fragment = length_2 < fragment_length;
    // A touching fragment is judged here like a long cluster and gets no second chance below. With
    // a cut of 20 cm, a fragment of 30 cm comes here at a distance of 2 cm, but goes to the
    // distant test at 5 cm.
    if (pair.dis < length_cut && (touching || !fragment)) {
        return one_runs_into_other(pair);
    }
    return fragment && pair.dis < regular_reach(length_2, length_cut) && distant_fragment_follows(pair);
}

// ---- Ends at dead regions

namespace {

// As with `regular_reach`, the filter in the pass and the pair test must agree on this limit. With
// a cut of 60 cm, a second cluster of 55 cm is sought up to 80 cm away, one of 50 cm up to 60 cm;
// a cut above 80 cm stays as it is.
double dead_reach(double length_2, double length_cut)
{
    return length_2 > 50 * cm ? std::max(length_cut, 80 * cm) : length_cut;
}

/// Two ends that may be the sides of one gap in a track.
class Bridge {
public:
    Bridge(const Encounter& pair, const End& end1, const End& end2)
        : m_pair(pair), m_junction{end1.dir, end2.pos - end1.pos + nudge, end2.dir},
          m_span((end1.pos - end2.pos).magnitude()), m_tilted(tilt(end1.pos - end2.pos) > 7.5 * degree)
    {
    }

    // A gap that tilts 7.5 degrees or less can only pass in space.
    bool in_line() const { return (m_tilted && in_line_in_views()) || in_line_in_space(); }

    /// Whether `probe` runs along the line of `end`, one of the two.
    bool carries(const End& end, const Cluster& probe) const
    {
        return m_tilted && m_span < 30 * cm && runs_along(probe, end, m_span);
    }

private:
    /// The direction of a short second cluster is not asked, if the first aims at it all the better.
    bool in_line_in_views() const
    {
        const WireViews views(m_pair.cluster1);
        return views.kink1_within(m_junction, 10 * degree) &&
               ((m_pair.length_2 < 8 * cm && views.kink1_within(m_junction, 5 * degree)) ||
                (m_pair.length_2 < 15 * cm && views.kink1_within(m_junction, 7.5 * degree)) ||
                views.kink2_within(m_junction, 10 * degree));
    }

    bool in_line_in_space() const
    {
        const double kink1 = m_junction.kink1();
        const double kink2 = m_junction.kink2();
        if (m_pair.length_2 <= 10 * cm) {
            return kink1 < 15 * degree && (kink2 < 60 * degree || m_pair.length_2 < 5 * cm);
        }
        const double bend = m_junction.bend();
        // Over a narrow gap, a small sideways step turns the gap a good deal though the track is
        // straight. A step of 1 cm over 3 cm makes both kinks about 18 degrees, too much for the
        // first rule, but their sum of 37 and a bend near zero pass this one.
        return (kink1 < 15 * degree && kink2 < 15 * degree && bend < 25 * degree) ||
               (bend < 10 * degree && kink1 + kink2 < 45 * degree && m_pair.dis < 5 * cm);
    }

    // Only a reference is kept, so the pair must outlive the bridge.
    const Encounter& m_pair;
    Junction m_junction;
    // The distance between the two ends as given, which may be centres of charge or a point that
    // was aimed at. It can differ from `m_pair.dis`, the distance between the closest points.
    double m_span;
    bool m_tilted;
};

/// Where the line that leaves `end` meets `target`, if it does within twice the distance `dis`.
std::optional<End> end_aimed_at(const Cluster& target, const End& end, double dis)
{
    constexpr double step = 5 * cm;
    constexpr double cone_degrees = 15;
    constexpr double max_miss = 10 * cm;

    // Directions point into their cluster, so the search has to go the other way to leave it.
    const geo_point_t outwards = end.dir.norm() * -1;
    const auto [point, distance] =
        target.get_closest_point_along_vec(end.pos, outwards, 2 * dis, step, cone_degrees, max_miss);
    // So large a distance is taken as a miss, and the callers then give up on this aim.
    if (distance >= 100 * cm) {
        return std::nullopt;
    }
    return averaged_end(target, point, 80 * cm);
}

bool joins_where_first_aims(const Encounter& pair, const End& end1)
{
    const auto end2 = end_aimed_at(pair.cluster2, end1, pair.dis);
    if (!end2) {
        return false;
    }
    // The second end is now where the first one's line arrives, not the point closest to the first
    // cluster, so the bridge is measured anew.
    const Bridge bridge(pair, end1, *end2);
    return bridge.in_line() || bridge.carries(end1, pair.cluster2);
}

bool joins_where_second_aims(const Encounter& pair, const End& end2)
{
    const auto end1 = end_aimed_at(pair.cluster1, end2, pair.dis);
    if (!end1) {
        return false;
    }
    // The ends stay in the order first, second even though the second aims, because the bridge
    // applies its rules for a short cluster to the second one.
    const Bridge bridge(pair, *end1, end2);
    return bridge.in_line() || bridge.carries(end2, pair.cluster1);
}

} // namespace

// Each higher `num_dead_try` opens more ways to join: 1 compares the closest ends, 2 adds the aim
// of the first cluster, 3 that of the second, and below 1 nothing joins. The radius also grows
// from 20 to 80 cm after the first try, so a higher try does not repeat the lower one.
bool Clustering_4th_dead(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                         double length_cut, int num_dead_try)
{
    const auto pair = Encounter::find(cluster_1, cluster_2, length_1, length_2);
    if (num_dead_try < 1 || pair.dis >= dead_reach(length_2, length_cut)) {
        return false;
    }

    const double radius = num_dead_try == 1 ? 20 * cm : 80 * cm;
    const End end1 = averaged_end(cluster_1, pair.p1, radius);
    const End end2 = averaged_end(cluster_2, pair.p2, radius);
    if (Bridge(pair, end1, end2).in_line()) {
        return true;
    }

    // These clusters had their chance in the direct test above. They are only kept from the aimed
    // searches, which can settle on another point than the closest.
    const bool passing_track = length_2 > 150 * cm && pair.dis < 15 * cm;
    if (length_2 < 15 * cm || passing_track) {
        return false;
    }
    return (num_dead_try >= 2 && joins_where_first_aims(pair, end1)) ||
           (num_dead_try >= 3 && joins_where_second_aims(pair, end2));
}

// ---- The pass

namespace {

/// Looks for the partners of one long cluster after the other, among all clusters. A short partner is used up
/// when it is joined, lest it tie two tracks together.
class Extension {
public:
    Extension(PassFrame& frame, const std::vector<Candidate>& clusters, double length_cut)
        : m_frame(frame), m_clusters(clusters), m_length_cut(length_cut)
    {
    }

    void from_prolonged_ends(const Candidate& first)
    {
        const Cluster& cluster_1 = *first.cluster;
        const auto [earliest_p, latest_p] = cluster_1.get_earliest_latest_points();
        for (const geo_point_t& tip : {earliest_p, latest_p}) {
            const geo_point_t dir = direction(cluster_1, tip, 60 * cm);
            // Each tip is judged alone, so one may be skipped while the other still looks for
            // partners.
            if (!WireViews(cluster_1).prolonged_in_uvw(dir, 5 * degree)) {
                continue;
            }
            for (const Candidate& second : m_clusters) {
                if (second.may_reach(tip, m_length_cut) && available(first, second) &&
                    Clustering_4th_prol(cluster_1, *second.cluster, second.length, tip, dir, m_length_cut)) {
                    join(first, second, 10 * cm);
                }
            }
        }
    }

    void from_parallel_ends(const Candidate& first)
    {
        const Cluster& cluster_1 = *first.cluster;
        const auto runs_on = [&](const End& end, const Candidate& second) {
            return Clustering_4th_para(cluster_1, *second.cluster, first.length, second.length, end.pos,
                                       end.dir, m_length_cut);
        };
        const auto [highest_p, lowest_p] = cluster_1.get_highest_lowest_points(vertical_axis);

        if (const End top = averaged_end(cluster_1, highest_p, 100 * cm); tilt(top.dir) < 5 * degree) {
            for (const Candidate& second : m_clusters) {
                if (second.may_reach(top.pos, m_length_cut) && available(first, second) &&
                    runs_on(top, second)) {
                    // The limit for using up a partner is 15 cm here, against 10 cm for the other
                    // kinds of ends.
                    join(first, second, 15 * cm);
                }
            }
        }
        // The bottom end neither heeds the used clusters nor adds to them.
        if (const End bottom = averaged_end(cluster_1, lowest_p, 100 * cm); tilt(bottom.dir) < 5 * degree) {
            for (const Candidate& second : m_clusters) {
                // Without `available`, the cluster itself has to be ruled out here.
                if (second.may_reach(bottom.pos, m_length_cut) && second.cluster != first.cluster &&
                    runs_on(bottom, second)) {
                    m_frame.join(first.cluster, second.cluster);
                }
            }
        }
    }

    void from_farthest_ends(const Candidate& first)
    {
        const auto ends = farthest_ends(*first.cluster);
        for (const Candidate& second : m_clusters) {
            // The second tip is tried only if the first fails, so a pair is joined once at most in
            // this loop.
            const auto continues = [&](const geo_point_t& tip) {
                return Clustering_4th_reg(*first.cluster, *second.cluster, first.length, second.length, tip,
                                          m_length_cut);
            };
            if (first.may_reach(second, regular_reach(second.length, m_length_cut)) &&
                available(first, second) && (continues(ends.first) || continues(ends.second))) {
                join(first, second, 10 * cm);
            }
        }
    }

    void across_dead_regions(const Candidate& first, double length_2_cut, int num_dead_try)
    {
        // The cluster counts as used before its search begins, so no later one can take it as a
        // partner. Two long clusters at dead regions are thus tested once, from the side of the
        // one that comes first.
        m_used_clusters.insert(first.cluster);
        for (const Candidate& second : m_clusters) {
            if (second.length >= length_2_cut &&
                first.may_reach(second, dead_reach(second.length, m_length_cut)) &&
                available(first, second) &&
                Clustering_4th_dead(*first.cluster, *second.cluster, first.length, second.length,
                                    m_length_cut, num_dead_try)) {
                join(first, second, 10 * cm);
            }
        }
    }

private:
    static constexpr size_t vertical_axis = 1;

    /// The highest and the lowest point, or the earliest and the latest if these are as far apart.
    static std::pair<geo_point_t, geo_point_t> farthest_ends(const Cluster& cluster)
    {
        const auto in_height = cluster.get_highest_lowest_points(vertical_axis);
        const auto in_time = cluster.get_earliest_latest_points();
        const geo_point_t height_span = in_height.first - in_height.second;
        const geo_point_t time_span = in_time.first - in_time.second;
        return height_span.dot(height_span) > time_span.dot(time_span) ? in_height : in_time;
    }

    bool available(const Candidate& first, const Candidate& second) const
    {
        return second.cluster != first.cluster && !m_used_clusters.contains(second.cluster);
    }

    void join(const Candidate& first, const Candidate& second, double used_if_shorter_than)
    {
        m_frame.join(first.cluster, second.cluster);
        if (second.length < used_if_shorter_than) {
            m_used_clusters.insert(second.cluster);
        }
    }

    PassFrame& m_frame;
    // The list belongs to the caller and must outlive this object.
    const std::vector<Candidate>& m_clusters;
    double m_length_cut;
    // Never cleared: a short partner won by one cluster stays out of reach for those that follow.
    cluster_set_t m_used_clusters;
};

} // namespace

void clustering_extend(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, int flag,
                       double length_cut, int num_try, double length_2_cut, int num_dead_try)
{
    PassFrame frame(live_grouping);
    const auto clusters = frame.live_clusters();
    Extension extension(frame, clusters, length_cut);
    // Each further try asks for a longer first cluster. With `num_try` at 2, it must exceed 40 cm
    // for prolonged ends and 60 cm for the other kinds.
    const double length_1_cut = (flag == extend_prolonged ? 20 * cm : 40 * cm) + num_try * (10 * cm);

    for (const Candidate& first : clusters) {
        if (first.length <= length_1_cut) {
            continue;
        }
        if (flag == extend_prolonged) {
            extension.from_prolonged_ends(first);
        } else if (flag == extend_parallel) {
            extension.from_parallel_ends(first);
        } else if (flag == extend_regular) {
            extension.from_farthest_ends(first);
        } else if (flag == extend_dead && cluster_connected_dead.contains(first.cluster)) {
            extension.across_dead_regions(first, length_2_cut, num_dead_try);
        }
    }
    // Merging has to wait until here, as the loops work with the candidates' pointers to the
    // clusters.
    std::move(frame).merge(cluster_connected_dead);
}

} // namespace Ostrel::PointCloud::Facade
