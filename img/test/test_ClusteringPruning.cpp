// The passes skip the pairs that are out of reach. Here each runs beside a plain loop that tests every pair.

#include "OstrelImg/ClusteringFuncs.h"

#include "OstrelImg/PointTreeBuilding.h"
#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/Groupings.h"
#include "OstrelTesting/Sampling.h"
#include "OstrelTesting/Tiling.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace Ostrel;
using namespace Ostrel::PointCloud::Facade;
using namespace Ostrel::Testing;

// In radians, to be compared with the result of std::asin.
constexpr double five_degrees = 5 * tuned_pi / 180;

/// Finds the edges of one pass without any pruning.
class Unpruned {
public:
    // Takes a snapshot of the clusters. Both references must outlive this object.
    Unpruned(Grouping& live, cluster_set_t& connected)
        : m_live(live), m_connected(connected), m_clusters(live.children().begin(), live.children().end())
    {
        // Vertex i carries the index i and stands for m_clusters[i]. merge_clusters and join rely
        // on this match.
        for (size_t index = 0; index < m_clusters.size(); ++index) {
            boost::add_vertex(static_cast<int>(index), m_graph);
        }
    }

    // Has to come last: merging replaces the joined clusters, while m_clusters and m_used would
    // still point to the old ones.
    void merge() { merge_clusters(m_graph, m_live, m_connected); }

    void live_dead(const Grouping& dead_grouping)
    {
        // Sorted as a copy, since the order of m_clusters must keep matching the vertices.
        auto lives = m_clusters;
        auto deads = dead_grouping.children();
        sort_clusters(lives);
        sort_clusters(deads);
        const auto touch = [](const Cluster* live, const Cluster* dead) {
            return !live->is_connected(*dead, 2).empty();
        };
        // Orders the dead clusters by the first live cluster that touches each. A dead cluster
        // that none touches gets the end iterator and goes last, and ties keep their sorted order.
        // The order matters because two live clusters may share several dead ones, and the first
        // found decides which blob the pair test receives.
        std::ranges::stable_sort(deads, {}, [&](const Cluster* dead) {
            return std::ranges::find_if(lives, [&](const Cluster* live) { return touch(live, dead); });
        });

        for (auto a = lives.begin(); a != lives.end(); ++a) {
            for (auto b = a + 1; b != lives.end(); ++b) {
                const auto dead =
                    std::ranges::find_if(deads, [&](auto d) { return touch(*a, d) && touch(*b, d); });
                if (dead != deads.end()) {
                    // Recorded before the test, so a pair that shares a dead cluster counts as
                    // connected even if it is not joined.
                    m_connected.insert({*a, *b});
                    // front() is valid here, because touch has found the list not empty for this
                    // dead cluster.
                    if (Clustering_live_dead_pair(**a, **b, *(*a)->is_connected(**dead, 2).front())) {
                        join(*a, *b);
                    }
                }
            }
        }
    }

    /// A joined cluster shorter than `used_length` is not tried again.
    template <typename Test, typename... Args>
    void pairs(double min_length, double used_length, Test test, Args... args)
    {
        // Evaluated anew for each pair, because a join may use up the outer cluster while the
        // inner loop is still running.
        const auto usable = [&](const Cluster* c) {
            return c->get_length() >= min_length && !m_used.contains(c);
        };
        for (auto a = m_clusters.begin(); a != m_clusters.end(); ++a) {
            for (auto b = a + 1; b != m_clusters.end(); ++b) {
                if (usable(*a) && usable(*b) &&
                    test(**a, **b, (*a)->get_length(), (*b)->get_length(), args...)) {
                    join(*a, *b);
                    // Uses up at most one cluster. With a limit of 50, lengths 200 and 40 use up
                    // the second, and 30 and 40 only the first. A limit of 0 uses up none.
                    use((*a)->get_length() < used_length ? *a : *b, used_length);
                }
            }
        }
    }

    // Each flag has its own least length for the starting cluster. A used cluster can still be a
    // starting one; it is only barred as a partner.
    void extend(int flag, double cut, double length_2_cut, int num_dead_try)
    {
        for (const Cluster* a : m_clusters) {
            const double length = a->get_length();
            if (flag == extend_prolonged && length > 200) {
                extend_along_drift(*a, cut);
            } else if (flag == extend_parallel && length > 400) {
                extend_level(*a, cut);
            } else if (flag == extend_regular && length > 400) {
                const auto span = [](const auto& ends) { return (ends.first - ends.second).magnitude(); };
                // Takes the pair of ends that lie farther apart, and the earliest and latest ones
                // on a tie. The second end is tried only if the first does not accept the partner.
                const auto ends = std::ranges::max(a->get_earliest_latest_points(),
                                                   a->get_highest_lowest_points(1), {}, span);
                partners(*a, 100, [&](const Cluster& b) {
                    return Clustering_4th_reg(*a, b, length, b.get_length(), ends.first, cut) ||
                           Clustering_4th_reg(*a, b, length, b.get_length(), ends.second, cut);
                });
            } else if (flag == extend_dead && length > 400 && m_connected.contains(a)) {
                // Marked before the search, whatever its length, so that no later cluster takes
                // this one as a partner.
                m_used.insert(a);
                partners(*a, 100, [&](const Cluster& b) {
                    return b.get_length() >= length_2_cut &&
                           Clustering_4th_dead(*a, b, length, b.get_length(), cut, num_dead_try);
                });
            }
        }
    }

private:
    void extend_along_drift(const Cluster& a, double cut)
    {
        const auto [earliest, latest] = a.get_earliest_latest_points();
        // Both tips are tried, each with the direction of the track near it.
        for (const Point& tip : {earliest, latest}) {
            const Vector dir = a.vhough_transform(tip, 600);
            const auto prolonged = [&](double angle) {
                return cal_proj_angle_diff(dir, {dir.x(), 0, 0}, angle) < five_degrees;
            };
            // One wire view is enough. In it, the projected direction must lie within five degrees
            // of the drift axis x.
            if (std::apply([&](auto... angles) { return (prolonged(angles) || ...); },
                           m_live.wire_angles())) {
                partners(a, 100, [&](const Cluster& b) {
                    return Clustering_4th_prol(a, b, b.get_length(), tip, dir, cut);
                });
            }
        }
    }

    void extend_level(const Cluster& a, double cut)
    {
        const auto from = [&](const Point& tip, double used_length) {
            const Point centre = a.calc_ave_pos(tip, 50);
            const Vector dir = a.vhough_transform(centre, 1000);
            // The arcsine of the x component is the tilt out of the wire planes, as dir is a unit
            // vector. Five degrees correspond to an x component of about 0.087.
            if (std::abs(std::asin(dir.x())) < five_degrees) {
                partners(a, used_length,
                         [&](const Cluster& b) { return Clustering_4th_para(a, b, 0, 0, centre, dir, cut); });
            }
        };
        const auto [highest, lowest] = a.get_highest_lowest_points(1);
        // The top end uses up partners shorter than 150 and skips used ones. The bottom end does
        // neither, so it can still take a cluster that the top end of another has used.
        from(highest, 150);
        from(lowest, 0);
    }

    /// A `used_length` of 0 ignores the used clusters.
    void partners(const Cluster& a, double used_length, const std::function<bool(const Cluster&)>& test)
    {
        for (const Cluster* b : m_clusters) {
            // Skips the cluster itself. A pair may be joined again from its other side, which only
            // adds a second edge and leaves the component as it is.
            if (b != &a && (used_length == 0 || !m_used.contains(b)) && test(*b)) {
                join(&a, b);
                use(b, used_length);
            }
        }
    }

    void use(const Cluster* cluster, double used_length)
    {
        // Strictly shorter, so a `used_length` of 0 never marks anything.
        if (cluster->get_length() < used_length) {
            m_used.insert(cluster);
        }
    }

    void join(const Cluster* a, const Cluster* b)
    {
        // Searches by pointer, since live_dead walks a sorted copy whose positions are not vertex
        // numbers.
        const auto index = [&](const Cluster* c) {
            return std::ranges::find(m_clusters, c) - m_clusters.begin();
        };
        boost::add_edge(index(a), index(b), m_graph);
    }

    Grouping& m_live;
    cluster_set_t& m_connected;
    // In the order of the grouping, which is also the order of the vertices.
    std::vector<const Cluster*> m_clusters;
    cluster_connectivity_graph_t m_graph;
    // Clusters that may not be taken as partners again. It starts empty, so each pass needs a new
    // object.
    cluster_set_t m_used;
};

/// Each cluster's hash, and whether it is connected to a dead region.
std::vector<std::pair<size_t, bool>> outcome(const Grouping& live, const cluster_set_t& connected)
{
    // The two trees hold different objects, so pointers cannot be compared between them; hashes
    // can. The order of the clusters counts as well.
    std::vector<std::pair<size_t, bool>> clusters;
    for (const Cluster* cluster : live.children()) {
        clusters.emplace_back(cluster->hash(), connected.contains(cluster));
    }
    return clusters;
}

/// Tracks of all kinds, cut to pieces by dead wires.
IFrame::pointer broken_tracks(const Detector& detector)
{
    std::vector<Host::Track> tracks = detector.simulate(5, 3).truth.tracks;
    // Two more tracks by hand: one nearly along y, and a long one that changes in all three
    // coordinates.
    tracks.push_back({{100, -290, 1140}, {130, 290, 1160}});
    tracks.push_back({{10, -200, 300}, {540, 100, 820}});
    std::set<int> dead_channels;
    // The end of each range is excluded, so the first one kills the 12 channels 150 to 161.
    for (const auto& [first, end] : {std::pair{150, 162}, {520, 523}, {590, 600}, {945, 950}, {1040, 1062}}) {
        for (int channel = first; channel < end; ++channel) {
            dead_channels.insert(channel);
        }
    }
    // The first simulation only supplied tracks. This one simulates them again together with the
    // added ones, now with the dead channels.
    return detector.simulate(tracks, dead_channels).frame;
}

TEST(ClusteringPruning, ChangesNoResultOnASimulatedEvent)
{
    const Detector& detector = small_detector();
    const IFrame::pointer frame = broken_tracks(detector);
    Img::PointTreeBuilding builder;
    configure(builder, "{'samplers': {'3d': '" +
                           make_sampler("{'drift_speed': 0.001101, 'strategy': 'center'}") + "'}}");
    const ICluster::pointer live_blobs = clustered(tile_frame(detector, frame));
    const auto dead_tree = builder.sample_dead(clustered(
        tile_slices(detector, slice_frame(detector, frame,
                                          "{'tick_span': 500, 'active_planes': [], 'masked_planes': [2], "
                                          "'dummy_planes': [0, 1]}"))));
    const Grouping& dead = grouping_of(*dead_tree);

    // Summed over the cuts, so a pass may join nothing at one cut as long as it does at another.
    std::map<std::string, size_t> njoined;
    // Every pass starts from the unmerged pieces, so that each has something to join.
    const auto compare = [&](const std::string& name, auto pass, auto plain_loop) {
        // Two separate trees of the same blobs, since each side changes its own.
        const auto pruned_tree = builder.sample_live(live_blobs);
        const auto plain_tree = builder.sample_live(live_blobs);
        Grouping& pruned = grouping_of(*pruned_tree);
        Grouping& plain = grouping_of(*plain_tree);
        const size_t npieces = plain.nchildren();
        cluster_set_t pruned_connected;
        cluster_set_t plain_connected;
        // Marks every other piece, at the same positions in both trees, so that the passes meet
        // connected and unconnected clusters alike.
        for (size_t index = 0; index < npieces; index += 2) {
            pruned_connected.insert(pruned.children()[index]);
            plain_connected.insert(plain.children()[index]);
        }

        // The pass merges by itself. The plain loop only collects edges, so merge has to follow
        // it.
        pass(pruned, pruned_connected);
        Unpruned unpruned(plain, plain_connected);
        plain_loop(unpruned);
        unpruned.merge();

        EXPECT_EQ(outcome(pruned, pruned_connected), outcome(plain, plain_connected)) << name;
        // Each join of two components removes one cluster, so the difference counts the joins that
        // had an effect.
        njoined[name] += npieces - plain.nchildren();
    };

    compare(
        "live-dead", [&](auto& live, auto& set) { clustering_live_dead(live, dead, set, 2); },
        [&](Unpruned& loop) { loop.live_dead(dead); });
    // Pieces under 15 are ignored, and those under 50 can be joined only once.
    compare(
        "close", [](auto& live, auto& set) { clustering_close(live, set, 12); },
        [](Unpruned& loop) { loop.pairs(15, 50, Clustering_3rd_round, 12.0); });

    // Pruning can only go wrong for a gap just below the cut, so the cut sweeps over the gaps.
    for (const double cut : {12, 25, 50, 100, 200}) {
        // The names below do not contain the cut, so a failure needs this trace to tell which one
        // it was.
        SCOPED_TRACE(cut);
        compare(
            "regular", [=](auto& live, auto& set) { clustering_regular(live, set, cut, false); },
            [=](Unpruned& loop) { loop.pairs(100, 0, Clustering_1st_round, cut, false); });
        compare(
            "parallel-prolong", [=](auto& live, auto& set) { clustering_parallel_prolong(live, set, cut); },
            [=](Unpruned& loop) { loop.pairs(0, 0, Clustering_2nd_round, cut); });
        for (const int flag : {extend_prolonged, extend_parallel, extend_regular, extend_dead}) {
            compare(
                "extend " + std::to_string(flag),
                [=](auto& live, auto& set) { clustering_extend(live, set, flag, cut, 0, 30, 3); },
                [=](Unpruned& loop) { loop.extend(flag, cut, 30, 3); });
        }
    }
    for (const auto& [name, count] : njoined) {
        // Without this check, the comparison would also succeed if neither side ever joined
        // anything.
        EXPECT_GT(count, 0) << name << " had nothing to join";
    }
}

} // namespace
