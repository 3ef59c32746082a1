#include "clustering_util.h"

#include <algorithm>

namespace Ostrel::PointCloud::Facade {

namespace {

/// Below this length, a cluster is a stub, whose direction means little.
constexpr double stub_length = 12 * cm;

/// What kind of gap lies between two clusters. It is measured twice, between the closest points (the tips)
/// and between the centres of the charge around them, and either may make it parallel or prolonged.
struct Gap {
    geo_point_t centre1;
    geo_point_t centre2;
    /// Unit vectors.
    geo_point_t between_tips;
    geo_point_t between_centres;

    bool parallel = false;
    /// Parallel, and at a right angle to the u or the v wires.
    bool across_u_or_v = false;
    /// Not parallel, but prolonged in the u or the v view.
    bool prolonged_uv = false;
    /// Not parallel, but prolonged in any view.
    bool prolonged = false;
};

Gap classify_gap(const Encounter& pair, const WireViews& views)
{
    Gap gap;
    gap.centre1 = pair.cluster1.calc_ave_pos(pair.p1, 5 * cm);
    gap.centre2 = pair.cluster2.calc_ave_pos(pair.p2, 5 * cm);
    const geo_point_t centre_gap = gap.centre2 - gap.centre1;
    gap.between_tips = (pair.gap() + nudge).norm();
    gap.between_centres = (centre_gap + nudge).norm();

    const auto perpendicular_to = [&](const geo_point_t& axis, double cut) {
        return off_perpendicular(gap.between_tips, axis) < cut ||
               off_perpendicular(gap.between_centres, axis) < cut;
    };
    gap.parallel =
        perpendicular_to(drift_dir, 7.5 * degree) && pair.dis < 45 * cm && pair.both_longer_than(stub_length);

    if (gap.parallel) {
        const double cut = pair.dis < 6 * cm ? 15 * degree : 7.5 * degree;
        gap.across_u_or_v = perpendicular_to(views.u_dir(), cut) || perpendicular_to(views.v_dir(), cut);
    } else {
        const double cut = 15 * degree;
        gap.prolonged_uv = views.prolonged_in_uv(pair.gap(), cut) || views.prolonged_in_uv(centre_gap, cut);
        gap.prolonged = views.prolonged_in_uvw(pair.gap(), cut) || views.prolonged_in_uvw(centre_gap, cut);
    }
    return gap;
}

/// Whether a gap is narrow enough to be tried in any direction.
bool is_regular(const Encounter& pair)
{
    return pair.dis <= 15 * cm || (pair.both_longer_than(30 * cm) && pair.dis <= 25 * cm);
}

/// Negative towards the drift.
double signed_tilt(const geo_point_t& dir)
{
    return dir.angle(drift_dir) - right_angle;
}

/// The angles of a junction that the cuts ask for. The steps are the changes of tilt at the two kinks.
struct Angles {
    double kink1, kink2, bend;
    double tilt1, tilt_gap, tilt2;
    double step1, step2;
};

Angles angles_of(const Junction& junction)
{
    const double tilt1 = signed_tilt(junction.dir1);
    const double tilt_gap = signed_tilt(junction.gap);
    const double tilt2 = signed_tilt(junction.dir2);
    return {.kink1 = junction.kink1(),
            .kink2 = junction.kink2(),
            .bend = junction.bend(),
            .tilt1 = std::abs(tilt1),
            .tilt_gap = std::abs(tilt_gap),
            .tilt2 = std::abs(tilt2),
            .step1 = std::abs(tilt1 + tilt_gap),
            .step2 = std::abs(tilt2 - tilt_gap)};
}

Angles smaller_of_each(const Angles& a, const Angles& b)
{
    return {.kink1 = std::min(a.kink1, b.kink1),
            .kink2 = std::min(a.kink2, b.kink2),
            .bend = std::min(a.bend, b.bend),
            .tilt1 = std::min(a.tilt1, b.tilt1),
            .tilt_gap = std::min(a.tilt_gap, b.tilt_gap),
            .tilt2 = std::min(a.tilt2, b.tilt2),
            .step1 = std::min(a.step1, b.step1),
            .step2 = std::min(a.step2, b.step2)};
}

/// Judges a pair by its directions, measured from the tips and from the centres. Most cuts take the better
/// of the two measurements.
class Alignment {
public:
    Alignment(const Encounter& pair, const Gap& gap)
        : m_pair(pair), m_gap(gap), m_end1{gap.centre1, unit_direction(pair.cluster1, gap.centre1)},
          m_end2{gap.centre2, unit_direction(pair.cluster2, gap.centre2)},
          m_centres(angles_of({m_end1.dir, gap.between_centres, m_end2.dir})),
          m_tips(angles_of({unit_direction(pair.cluster1, pair.p1), gap.between_tips,
                            unit_direction(pair.cluster2, pair.p2)})),
          m_best(smaller_of_each(m_centres, m_tips))
    {
    }

    /// Across a gap this narrow the kinks mean little, and the bend decides.
    bool abut() const
    {
        return m_pair.dis <= 3 * cm && m_best.bend < 1.5 * angle_cut() &&
               (m_best.kink1 < 4.5 * angle_cut() || m_pair.length_1 < stub_length) &&
               (m_best.kink2 < 4.5 * angle_cut() || m_pair.length_2 < stub_length);
    }

    bool in_line() const
    {
        const bool short_piece_follows = 5 * cm < m_pair.dis && m_pair.dis < 15 * cm &&
                                         m_best.bend < 2 * angle_cut() && m_pair.either_shorter_than(15 * cm);
        const bool follows = m_best.bend < angle_cut() || short_piece_follows;
        return (first_aims() && (follows || adjacent_stub(m_pair.length_2))) ||
               (second_aims() && (follows || adjacent_stub(m_pair.length_1)));
    }

    /// Within the plane of the wires, directions are known badly and may differ more.
    bool in_line_in_plane() const
    {
        const bool follows = m_best.bend < para_angle_cut();
        return (first_aims_in_plane() && (follows || adjacent_stub(m_pair.length_2))) ||
               (second_aims_in_plane() && (follows || adjacent_stub(m_pair.length_1)));
    }

    /// A short piece at the end of a gap that squarely crosses the u or the v wires.
    bool loosely_in_line_in_plane(const WireViews& views) const
    {
        const bool square =
            m_gap.across_u_or_v && (off_perpendicular(m_gap.between_tips, views.u_dir()) < 5 * degree ||
                                    off_perpendicular(m_gap.between_tips, views.v_dir()) < 5 * degree);
        const bool level_gap = m_tips.tilt_gap < 5 * degree && m_centres.tilt_gap < 5 * degree;
        const bool level_ends = m_best.tilt1 < 10 * degree && m_best.tilt2 < 10 * degree;
        const bool no_step = (m_centres.step1 < 5 * degree && m_tips.step1 < 5 * degree) ||
                             (m_centres.step2 < 5 * degree && m_tips.step2 < 5 * degree);
        // A parallel pair has no stubs, so all three turns count.
        const bool onwards =
            m_best.kink1 < 60 * degree && m_best.kink2 < 60 * degree && m_best.bend < 90 * degree;

        return square && level_gap && level_ends && no_step && onwards && m_pair.dis < 35 * cm &&
               m_pair.either_shorter_than(35 * cm);
    }

    /// Whether any one sign speaks for the pair.
    bool hints_at_extension() const
    {
        const bool nearly_abut =
            m_pair.dis <= 3 * cm && std::min({m_best.kink1, m_best.kink2, m_best.bend}) < 1.5 * angle_cut();
        const bool long_neighbours =
            m_gap.across_u_or_v && m_pair.dis < 5 * cm && m_pair.both_longer_than(25 * cm);
        return nearly_abut || long_neighbours || first_aims() || second_aims() || first_aims_in_plane() ||
               second_aims_in_plane();
    }

    bool long_and_in_one_plane() const
    {
        return m_gap.parallel && m_best.tilt1 < 2.5 * degree && m_best.tilt_gap < 2.5 * degree &&
               m_best.tilt2 < 2.5 * degree && m_pair.both_longer_than(25 * cm);
    }

    bool one_runs_along_other() const
    {
        constexpr int last_step = 10;
        const double ave_dis = (m_end1.pos - m_end2.pos).magnitude();
        return runs_along(m_pair.cluster2, m_end1, ave_dis, last_step) ||
               runs_along(m_pair.cluster1, m_end2, ave_dis, last_step);
    }

private:
    static geo_point_t unit_direction(const Cluster& cluster, const geo_point_t& origin)
    {
        return direction(cluster, origin, 30 * cm).norm();
    }

    double angle_cut() const
    {
        return m_pair.dis < 5 * cm ? 12 * degree : m_pair.dis < 15 * cm ? 7.5 * degree : 5 * degree;
    }

    double para_angle_cut() const
    {
        return m_pair.dis > 45 * cm   ? 5 * degree
               : m_pair.dis > 15 * cm ? 15 * degree
               : m_pair.dis > 5 * cm  ? 30 * degree
                                      : 60 * degree;
    }

    bool adjacent_stub(double length) const { return length < stub_length && m_pair.dis < 2 * cm; }

    bool first_aims() const { return m_best.kink1 < angle_cut(); }
    bool second_aims() const { return m_best.kink2 < angle_cut(); }

    bool first_aims_in_plane() const { return aims_in_plane(m_best.tilt1, m_best.step1, m_best.kink1); }
    bool second_aims_in_plane() const { return aims_in_plane(m_best.tilt2, m_best.step2, m_best.kink2); }

    bool aims_in_plane(double end_tilt, double step, double kink) const
    {
        return m_gap.across_u_or_v && end_tilt < 5 * degree && m_best.tilt_gap < 5 * degree &&
               step < 2.5 * degree && kink < para_angle_cut();
    }

    const Encounter& m_pair;
    const Gap& m_gap;
    /// At the centres.
    End m_end1;
    End m_end2;
    Angles m_centres;
    Angles m_tips;
    Angles m_best;
};

} // namespace

bool Clustering_1st_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut, bool flag_enable_extend)
{
    const auto pair = Encounter::find(cluster1, cluster2, length_1, length_2);
    if (pair.dis >= length_cut) {
        return false;
    }
    const WireViews views(cluster1);
    const Gap gap = classify_gap(pair, views);
    if (gap.parallel && pair.gap_dwarfs_both()) {
        return false;
    }
    if (!gap.across_u_or_v && !gap.prolonged && !is_regular(pair)) {
        return false;
    }

    const Alignment alignment(pair, gap);
    if (alignment.abut() || alignment.in_line() || alignment.in_line_in_plane() ||
        (flag_enable_extend && alignment.loosely_in_line_in_plane(views))) {
        return true;
    }

    const bool extend =
        (flag_enable_extend && alignment.hints_at_extension()) || alignment.long_and_in_one_plane();
    // A gap that is prolonged only in the w view earns no scan.
    const bool worth_a_scan = gap.parallel || gap.prolonged_uv || pair.dis < 10 * cm;
    return extend && worth_a_scan && alignment.one_runs_along_other();
}

void clustering_regular(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, double length_cut,
                        bool flag_enable_extend)
{
    PassFrame frame(live_grouping);
    const double internal_length_cut = flag_enable_extend ? 15 * cm : 10 * cm;
    const auto clusters = frame.live_clusters(internal_length_cut);

    for (auto first = clusters.begin(); first != clusters.end(); ++first) {
        for (auto second = first + 1; second != clusters.end(); ++second) {
            if (first->may_reach(*second, length_cut) &&
                Clustering_1st_round(*first->cluster, *second->cluster, first->length, second->length,
                                     length_cut, flag_enable_extend)) {
                frame.join(first->cluster, second->cluster);
            }
        }
    }
    std::move(frame).merge(cluster_connected_dead);
}

} // namespace Ostrel::PointCloud::Facade
