#include "clustering_util.h"

#include <algorithm>
#include <iostream>

namespace Ostrel::PointCloud::Facade {

// ---- The pair test

namespace {

constexpr double reach = 60 * cm;

/// Seen from the centre, which lies inside the cluster, its charge may seem to lie outwards. The direction
/// from the tip tells which way is in.
End inward_end(const Cluster& cluster, const geo_point_t& tip)
{
    End end = averaged_end(cluster, tip, 30 * cm);
    if (end.dir.angle(direction(cluster, tip, 30 * cm)) > 120 * degree) {
        end.dir = end.dir * -1;
    }
    return end;
}

bool is_flat(const Junction& junction)
{
    return std::max({tilt(junction.dir1), tilt(junction.gap), tilt(junction.dir2)}) < 5 * degree;
}

bool is_parallel(const Junction& junction)
{
    const double tilt1 = tilt(junction.dir1);
    const double tilt_gap = tilt(junction.gap);
    const double tilt2 = tilt(junction.dir2);
    return tilt_gap < 7.5 * degree && (tilt1 < 7.5 * degree || tilt2 < 7.5 * degree) &&
           tilt1 + tilt_gap + tilt2 < 25 * degree;
}

/// Both clusters aim along the gap in two views; or one is a stub, and the other aims closely in all three.
bool in_line_in_views(const Encounter& pair, const Junction& junction, const WireViews& views)
{
    const auto stub_and_track = [](double stub, double track) { return stub < 6 * cm && track > 15 * cm; };

    return views.kinks_within(junction, 10 * degree) ||
           (stub_and_track(pair.length_1, pair.length_2) && views.kink2_within(junction, 5 * degree, 3)) ||
           (stub_and_track(pair.length_2, pair.length_1) && views.kink1_within(junction, 5 * degree, 3));
}

struct TurnCuts {
    double kink;
    double bend;
};

/// The wider the gap, the straighter the track must be.
struct LengthClass {
    TurnCuts within_5_cm;
    TurnCuts within_15_cm;
    TurnCuts anywhere;
};

constexpr TurnCuts in_degrees(double kink, double bend)
{
    return {kink * degree, bend * degree};
}

constexpr LengthClass both_short{in_degrees(30, 45), in_degrees(15, 20), in_degrees(5, 10)};
constexpr LengthClass one_long{in_degrees(30, 60), in_degrees(20, 40), in_degrees(10, 15)};
constexpr LengthClass both_long{in_degrees(30, 45), in_degrees(20, 30), in_degrees(10, 15)};

bool in_line_in_space(const Encounter& pair, const Junction& junction, bool parallel)
{
    const bool long1 = pair.length_1 > 12 * cm;
    const bool long2 = pair.length_2 > 12 * cm;
    const double kink1 = junction.kink1();
    // Not `junction.kink2()`: where the centres coincide, neither cluster may count as aiming.
    const double kink2 = off_opposite(junction.dir2, junction.gap * -1);
    const double lesser_kink = std::min(kink1, kink2);
    const double bend = junction.bend();

    if (pair.dis <= 3 * cm) {
        // Beside a long cluster, the aim of a short second one counts here; that of a short first never.
        const double kink = !long1 && long2 ? kink2 : lesser_kink;
        if ((kink <= 45 * degree && bend < 60 * degree) ||
            (parallel && lesser_kink <= 90 * degree && bend < 120 * degree)) {
            return true;
        }
    }

    // Otherwise, of a long and a short cluster, only the long one's aim counts.
    const double kink = long1 == long2 ? lesser_kink : long1 ? kink1 : kink2;
    const LengthClass& cuts = long1 != long2 ? one_long : long1 ? both_long : both_short;
    return (pair.dis <= 5 * cm && kink <= cuts.within_5_cm.kink && bend < cuts.within_5_cm.bend) ||
           (pair.dis <= 15 * cm && kink <= cuts.within_15_cm.kink && bend < cuts.within_15_cm.bend) ||
           (kink < cuts.anywhere.kink && bend < cuts.anywhere.bend);
}

} // namespace

bool Clustering_live_dead_pair(const Cluster& cluster_1, const Cluster& cluster_2, const Blob& contact)
{
    const auto [start, start_blob] = cluster_1.get_closest_point_blob(contact.center_pos());
    const Approach closest = walk_to_closest(cluster_1, cluster_2, {start, start_blob});
    const Encounter pair{cluster_1,  cluster_2,  cluster_1.get_length(), cluster_2.get_length(),
                         closest.p1, closest.p2, closest.distance()};
    if (pair.dis >= reach) {
        return false;
    }

    const End end1 = inward_end(cluster_1, pair.p1);
    const End end2 = inward_end(cluster_2, pair.p2);
    const Junction junction{end1.dir, end2.pos - end1.pos, end2.dir};
    const WireViews views(cluster_1);
    const bool parallel = is_parallel(junction);

    return (is_flat(junction) && pair.dis < 10 * cm) ||
           (parallel ? views.kinks_within(junction, 15 * degree, 3)
                     : in_line_in_views(pair, junction, views)) ||
           in_line_in_space(pair, junction, parallel);
}

// ---- The pass

namespace {

/// A live cluster at a dead one, with the first of its blobs that touches it.
struct Contact {
    Candidate live;
    const Blob* blob;
};

std::vector<const Cluster*> longest_first(const Grouping& grouping)
{
    std::vector<const Cluster*> clusters(grouping.children().begin(), grouping.children().end());
    sort_clusters(clusters);
    return clusters;
}

/// The contacts of each dead cluster that has any, longest live cluster first. The dead clusters come in the
/// order of their first contacts, and longest first among equals.
std::vector<std::vector<Contact>> find_contacts(const Grouping& live_grouping, const Grouping& dead_grouping,
                                                int offset)
{
    const auto dead_clusters = longest_first(dead_grouping);
    std::vector<std::vector<Contact>> contacts;
    std::unordered_map<const Cluster*, size_t> dead_cluster_order;

    for (const Cluster* live : longest_first(live_grouping)) {
        for (const Cluster* dead : dead_clusters) {
            const auto blobs = live->is_connected(*dead, offset);
            if (blobs.empty()) {
                continue;
            }
            const auto [entry, first_contact] = dead_cluster_order.try_emplace(dead, contacts.size());
            if (first_contact) {
                contacts.emplace_back();
            }
            contacts[entry->second].push_back({Candidate(*live), blobs.front()});
        }
    }
    return contacts;
}

} // namespace

void clustering_live_dead(Grouping& live_grouping, const Grouping& dead_grouping,
                          cluster_set_t& cluster_connected_dead, int dead_live_overlap_offset)
{
    const auto contacts_by_dead = find_contacts(live_grouping, dead_grouping, dead_live_overlap_offset);
    if (contacts_by_dead.empty()) {
        std::cerr << "WARNING: clustering_live: empty dead live cluster mapping,"
                  << " ndead=" << dead_grouping.nchildren() << " nlive=" << live_grouping.nchildren() << "\n";
    }

    PassFrame frame(live_grouping);
    // Two clusters come in the same order at every dead cluster.
    std::set<std::pair<const Cluster*, const Cluster*>> tested_pairs;

    for (const auto& contacts : contacts_by_dead) {
        if (contacts.size() < 2) {
            continue;
        }
        for (auto first = contacts.begin(); first != contacts.end(); ++first) {
            const Cluster* cluster_1 = first->live.cluster;
            cluster_connected_dead.insert(cluster_1);
            for (auto second = first + 1; second != contacts.end(); ++second) {
                const Cluster* cluster_2 = second->live.cluster;
                if (first->live.may_reach(second->live, reach) &&
                    tested_pairs.emplace(cluster_1, cluster_2).second &&
                    Clustering_live_dead_pair(*cluster_1, *cluster_2, *first->blob)) {
                    frame.join(cluster_1, cluster_2);
                }
            }
        }
    }
    std::move(frame).merge(cluster_connected_dead);
}

} // namespace Ostrel::PointCloud::Facade
