/*
 * Joins pairs of clusters that look like parts of one track, with special care for gaps parallel
 * to the wire planes and gaps prolonged in a wire view. The pass goes through all pairs, drops
 * those that are too short or too far apart, and hands the rest to `Clustering_2nd_round`. That
 * test first tries a flat gap against the u and the v wires, then falls back on how well the ends
 * aim along the gap. Joins are collected in a `PassFrame` and merged after the loops.
 */
#include "clustering_util.h"

#include <algorithm>

namespace Ostrel::PointCloud::Facade {

namespace {

/// Below this length, a cluster is a stub, whose direction means little.
constexpr double stub_length = 10 * cm;

bool both_stubs(double length_1, double length_2)
{
    return length_1 < stub_length && length_2 < stub_length;
}

// Both lengths must pass on their own: 30 and 25 cm reach at least 80 cm, but 40 and 12 cm only
// `length_cut`, though they add up to 52. The pass and the pair test share this limit and must go
// on doing so.
double reach(double length_1, double length_2, double length_cut)
{
    const bool long_pair = length_1 + length_2 > 50 * cm && length_1 > 15 * cm && length_2 > 15 * cm;
    return long_pair ? std::max(length_cut, 80 * cm) : length_cut;
}

// ---- Parallel tracks

/// The direction of a narrow gap is known less well, so it may tilt more.
bool gap_is_parallel(const Encounter& pair)
{
    const double tilt_cut = pair.dis > 10 * cm ? 10 * degree : pair.dis > 3 * cm ? 20 * degree : 45 * degree;
    // The line between the centres of charge must be flat within 5 degrees at any distance. It
    // checks the generous cut on the tips: a 2 cm gap may tilt by 30 degrees, but only if the
    // charge around it lies level.
    return tilt(pair.gap()) < tilt_cut && tilt(pair.cluster2.calc_ave_pos(pair.p2, 10 * cm) -
                                               pair.cluster1.calc_ave_pos(pair.p1, 10 * cm)) < 5 * degree;
}

bool ends_are_parallel(const Junction& tips)
{
    const double tilt1 = tilt(tips.dir1);
    const double tilt2 = tilt(tips.dir2);
    // One end must be quite flat to excuse the other: tilts of 4 and 18 degrees pass, 6 and 6 do
    // not.
    return (tilt1 < 5 * degree && tilt2 < 20 * degree) || (tilt1 < 20 * degree && tilt2 < 5 * degree);
}

/// Judges two clusters that meet in a plane parallel to the wires by how their gap crosses the u or the v
/// wires. The two planes were tuned apart, and their cuts differ.
class ParallelPair {
public:
    ParallelPair(const Encounter& pair, const Junction& tips, double length_cut)
        : m_pair(pair), m_tips(tips), m_views(pair.cluster1), m_length_cut(length_cut)
    {
    }

    bool joins_across_u() const
    {
        const double skew = off_perpendicular(m_tips.gap, m_views.u_dir());
        if (!crosses_wires(skew)) {
            return false;
        }
        if (m_pair.dis < 3 * cm || short_piece_nearby(skew)) {
            return true;
        }
        // This branch gives the final answer, so a pair that fails in it does not get the wider
        // cuts below.
        if (skew < 2.5 * degree && ends_tilt_little()) {
            if (m_pair.either_shorter_than(60 * cm)) {
                return m_views.kinks_within(m_tips, 15 * degree);
            }
            return m_pair.dis < 5 * cm || turns_under(30 * degree) ||
                   m_views.kinks_within(m_tips, 10 * degree);
        }
        const bool in_line = turns_under(30 * degree) || (ends_tilt_little() && turns_under(45 * degree));
        return (m_pair.dis < 20 * cm && in_line) || m_views.kinks_within(m_tips, 10 * degree);
    }

    bool joins_across_v() const
    {
        const double skew = off_perpendicular(m_tips.gap, m_views.v_dir());
        if (!crosses_wires(skew)) {
            return false;
        }
        if (m_pair.dis < 2 * cm || short_piece_nearby(skew)) {
            return true;
        }
        if (skew < 2.5 * degree && ends_tilt_little()) {
            return m_views.kinks_within(m_tips, 15 * degree);
        }
        // Unlike across the u wires, there is no limit of 20 cm here. A gap of 25 cm whose turns
        // are all 20 degrees passes here, but across u it would need the views.
        const bool in_line = turns_under(30 * degree) || (ends_tilt_little() && turns_under(60 * degree));
        return in_line || m_views.kinks_within(m_tips, 10 * degree);
    }

private:
    /// `skew` is how far the gap is from crossing a plane's wires at a right angle.
    bool crosses_wires(double skew) const
    {
        // A skew of 10 degrees is accepted at 5 cm but not at 8 cm. Distances beyond `length_cut`
        // do occur, since `reach` lets long pairs come from further away; they then need more than
        // 100 cm of track in all.
        return (skew < 7.5 * degree || (skew < 15 * degree && m_pair.dis < 6 * cm)) &&
               (m_pair.dis < m_length_cut || m_pair.length_1 + m_pair.length_2 > 100 * cm) &&
               m_pair.both_longer_than(15 * cm);
    }

    bool short_piece_nearby(double skew) const
    {
        const bool flat = tilt(m_tips.dir1) < 1 * degree && tilt(m_tips.dir2) < 1 * degree;
        // The longer the shorter piece, the stricter the rule: at 12 cm and a skew of 4 degrees,
        // 20 cm pass as they are, 40 cm only with flat ends, and 55 cm not at all.
        return (m_pair.either_shorter_than(25 * cm) && skew < 5 * degree && m_pair.dis < 15 * cm) ||
               (m_pair.either_shorter_than(50 * cm) && skew < 5 * degree && m_pair.dis < 20 * cm && flat) ||
               (m_pair.either_shorter_than(60 * cm) && skew < 2.5 * degree && m_pair.dis < 15 * cm);
    }

    bool ends_tilt_little() const
    {
        // The second cut was tuned as 5 degrees of a pi of 3.141592.
        constexpr double tuned_5_degrees = 0.08726644444444444;
        return tilt(m_tips.dir1) < 5 * degree && tilt(m_tips.dir2) < tuned_5_degrees;
    }

    bool turns_under(double cut) const
    {
        return m_tips.bend() < cut && m_tips.kink1() < cut && m_tips.kink2() < cut;
    }

    const Encounter& m_pair;
    const Junction& m_tips;
    WireViews m_views;
    double m_length_cut;
};

// ---- Prolonged and other tracks

/// The wider the gap, the better the clusters must aim along it.
bool prolong_each_other(const Encounter& pair)
{
    if (pair.length_1 <= stub_length && pair.length_2 <= stub_length) {
        return false;
    }
    const Junction tips = pair.junction(60 * cm);
    const double kink1 = tips.kink1();
    const double kink2 = tips.kink2();
    const double cut = pair.dis < 5 * cm ? 25 * degree : pair.dis < 15 * cm ? 15 * degree : 7.5 * degree;

    // A stub's own kink is ignored, but one cluster is longer than a stub, so at least one aim
    // counts. The second rule helps only across wide gaps: at 20 cm, kinks of 9 and 5 degrees fail
    // the cut of 7.5 but pass with their sum of 14.
    return ((kink1 < cut || pair.length_1 < stub_length) && (kink2 < cut || pair.length_2 < stub_length)) ||
           (kink1 + kink2 < 15 * degree && kink1 < 10 * degree && kink2 < 10 * degree);
}

bool close_and_in_line(const Encounter& pair)
{
    if (pair.dis >= 5 * cm || !pair.both_longer_than(stub_length)) {
        return false;
    }
    const Junction tips = pair.junction(30 * cm);
    return tips.kink1() < 15 * degree && tips.kink2() < 15 * degree;
}

} // namespace

bool Clustering_2nd_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut)
{
    if (both_stubs(length_1, length_2)) {
        return false;
    }
    const auto pair = Encounter::find(cluster1, cluster2, length_1, length_2);
    if (pair.dis >= reach(length_1, length_2, length_cut)) {
        return false;
    }

    if (pair.both_longer_than(stub_length) && gap_is_parallel(pair)) {
        const Junction tips = pair.junction(60 * cm);
        if (ends_are_parallel(tips)) {
            // This ends the whole test, so such a pair is not tried as prolonged either. A pair
            // that merely fails the tests across the wires goes on below.
            if (pair.gap_dwarfs_both()) {
                return false;
            }
            const ParallelPair parallel(pair, tips, length_cut);
            if (parallel.joins_across_u() || parallel.joins_across_v()) {
                return true;
            }
        }
    }
    const bool prolonged = WireViews(cluster1).prolonged_in_uvw(pair.gap(), 7.5 * degree);
    return prolonged ? prolong_each_other(pair) : close_and_in_line(pair);
}

void clustering_parallel_prolong(Grouping& live_grouping, cluster_set_t& cluster_connected_dead,
                                 double length_cut)
{
    PassFrame frame(live_grouping);
    const auto clusters = frame.live_clusters();

    for (auto first = clusters.begin(); first != clusters.end(); ++first) {
        // Starting after `first` tests each pair once and never a cluster with itself. The earlier
        // cluster is `cluster1`, from which the wire views are taken.
        for (auto second = first + 1; second != clusters.end(); ++second) {
            if (!both_stubs(first->length, second->length) &&
                first->may_reach(*second, reach(first->length, second->length, length_cut)) &&
                Clustering_2nd_round(*first->cluster, *second->cluster, first->length, second->length,
                                     length_cut)) {
                frame.join(first->cluster, second->cluster);
            }
        }
    }
    std::move(frame).merge(cluster_connected_dead);
}

} // namespace Ostrel::PointCloud::Facade
