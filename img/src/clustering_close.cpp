#include "clustering_util.h"

namespace Ostrel::PointCloud::Facade {

namespace {

constexpr double reach = 2 * cm;

/// Below this length, a cluster is a stub.
constexpr double stub_length = 12 * cm;

/// Whether the closest point of one of the clusters is its very end, with next to no points behind it.
bool one_ends_here(const Encounter& pair)
{
    const Junction tips = pair.junction(50 * cm);
    const auto [ahead1, behind1] = pair.cluster1.ndipole(pair.p1, tips.dir1);
    const auto [ahead2, behind2] = pair.cluster2.ndipole(pair.p2, tips.dir2);

    const bool both_nearly_end =
        (behind1 < 0.02 * ahead1 || behind1 <= 3) && (behind2 < 0.02 * ahead2 || behind2 <= 3);
    // Only the first cluster is allowed one point behind, whatever its size.
    const bool first_ends = behind1 <= 1 || behind1 < 0.005 * ahead1;
    const bool second_ends = behind2 < 0.005 * ahead2;
    return both_nearly_end || first_ends || second_ends;
}

/// How much of a cluster lies within 10 cm of its closest point.
struct Presence {
    double length;
    int nearby;
    int total;

    Presence(const Cluster& cluster, double cluster_length, const geo_point_t& point)
        : length(cluster_length), nearby(cluster.nnearby(point, 10 * cm)), total(cluster.npoints())
    {
    }

    bool stub_mostly_here() const { return length < stub_length && nearby > 0.5 * total; }
    bool stub_mostly_elsewhere() const { return length < stub_length && nearby < 0.5 * total; }
    bool substantial(int npoints) const { return nearby > npoints || nearby > 0.25 * total; }
    bool long_but_thin() const { return length >= 60 * cm && nearby <= 40; }
};

/// Whether the charge on both sides lies across the gap, judged by `offset`, the angle between the gap at the
/// closest points and that between the centres around them. The denser the clusters, the wider it may be.
bool face_each_other(double offset, const Presence& first, const Presence& second)
{
    const bool dense = first.nearby > 50 && second.nearby > 50 && (first.nearby > 75 || second.nearby > 75);
    return offset < 30 * degree || (offset < right_angle && dense);
}

bool in_line(const Junction& junction, double bend_cut, double kink_cut)
{
    return (junction.bend() < bend_cut && junction.kink1() < kink_cut && junction.kink2() < kink_cut) ||
           junction.bend() < 15 * degree;
}

bool one_aims_at_other(const Junction& junction)
{
    return (junction.kink1() < 45 * degree && junction.kink2() < 90 * degree) ||
           (junction.kink1() < 90 * degree && junction.kink2() < 45 * degree);
}

/// Judges a close pair by the points around the gap, and then by its directions.
bool merge_into_each_other(const Encounter& pair)
{
    const Presence first(pair.cluster1, pair.length_1, pair.p1);
    const Presence second(pair.cluster2, pair.length_2, pair.p2);
    if ((first.stub_mostly_here() && second.substantial(50)) ||
        (second.stub_mostly_here() && first.substantial(50))) {
        return true;
    }
    if (first.stub_mostly_elsewhere() || second.stub_mostly_elsewhere()) {
        return false;
    }
    if (!first.substantial(25) || !second.substantial(25)) {
        return false;
    }

    const geo_point_t centre1 = pair.cluster1.calc_ave_pos(pair.p1, 10 * cm);
    const geo_point_t centre2 = pair.cluster2.calc_ave_pos(pair.p2, 10 * cm);
    const geo_point_t centre_gap = centre2 - centre1;
    if (pair.either_shorter_than(60 * cm) && face_each_other(pair.gap().angle(centre_gap), first, second)) {
        return true;
    }
    if (first.long_but_thin() || second.long_but_thin()) {
        return false;
    }

    if (in_line(pair.junction(50 * cm), 30 * degree, 60 * degree)) {
        return true;
    }
    const Junction centres{direction(pair.cluster1, centre1, 50 * cm), centre_gap,
                           direction(pair.cluster2, centre2, 50 * cm)};
    return in_line(centres, 25 * degree, 15 * degree) || (pair.dis < 0.6 * cm && one_aims_at_other(centres));
}

} // namespace

bool Clustering_3rd_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut)
{
    const auto pair = Encounter::find(cluster1, cluster2, length_1, length_2);
    if (pair.dis < 0.5 * cm) {
        return true;
    }
    if (length_1 < stub_length && length_2 < stub_length) {
        return pair.dis < 1 * cm;
    }
    if (pair.dis >= reach) {
        return false;
    }
    return (pair.both_longer_than(25 * cm) && one_ends_here(pair)) ||
           (pair.dis < length_cut && merge_into_each_other(pair));
}

void clustering_close(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, double length_cut)
{
    // A cluster shorter than this is joined only once, lest it tie two others together.
    constexpr double speck_length = 5 * cm;

    PassFrame frame(live_grouping);
    const auto clusters = frame.live_clusters(1.5 * cm);
    cluster_set_t used_clusters;

    for (auto first = clusters.begin(); first != clusters.end(); ++first) {
        if (used_clusters.contains(first->cluster)) {
            continue;
        }
        for (auto second = first + 1; second != clusters.end(); ++second) {
            if (!first->may_reach(*second, reach) || used_clusters.contains(second->cluster) ||
                !Clustering_3rd_round(*first->cluster, *second->cluster, first->length, second->length,
                                      length_cut)) {
                continue;
            }
            frame.join(first->cluster, second->cluster);
            if (first->length < speck_length) {
                break;
            }
            if (second->length < speck_length) {
                used_clusters.insert(second->cluster);
            }
        }
    }
    std::move(frame).merge(cluster_connected_dead);
}

} // namespace Ostrel::PointCloud::Facade
