#pragma once

#include "OstrelImg/PointCloudFacade.h"
#include "OstrelUtil/SortedGraph.h"

#include <set>

/// The passes that merge the clusters of a live grouping, and the tests by which they judge a pair.
///
/// A pass tries pairs of clusters, changes nothing meanwhile, and ends with one `merge_clusters`. It skips
/// the pairs that are plainly too far apart for its test to accept, which changes no result. The
/// tests are not symmetric in their two clusters. All lengths are in mm; `length_1` and `length_2` are the
/// clusters' `get_length()`, and `length_cut` is the widest gap that a test bridges, unless it says more.
namespace Ostrel::PointCloud::Facade {

/// Ordered by address: look clusters up in it, but don't walk it.
using cluster_set_t = std::set<const Cluster*>;

/// A vertex holds the index of a cluster among the grouping's children, or a negative number for none. An
/// edge says that two clusters belong together.
using cluster_connectivity_graph_t = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, int>;

/// Replaces each connected component of two or more vertices by one cluster that holds its members' blobs, in
/// vertex order. The new clusters follow the untouched ones, in the order of their first vertices. Each
/// enters `cluster_connected_dead`, whether or not one of its members was there; the members leave it.
void merge_clusters(cluster_connectivity_graph_t& g, Grouping& live_grouping,
                    cluster_set_t& cluster_connected_dead);

/// The distance between two clusters, with a point of each that lie so far apart. It is the better of two
/// local minima, reached from the first and from the last blob of the shorter cluster. Raises `ValueError`
/// for a cluster without blobs. `length_cut` has no effect.
double Find_Closest_Points(const Cluster& cluster1ref, const Cluster& cluster2ref, double length_1,
                           double length_2, double length_cut, geo_point_t& p1_save, geo_point_t& p2_save);

// ---- Across dead regions

/// Joins the pieces of tracks that dead regions have cut. Where a dead cluster touches two or more live ones,
/// give or take `dead_live_overlap_offset` wires, these enter `cluster_connected_dead` and are paired.
void clustering_live_dead(Grouping& live_grouping, const Grouping& dead_grouping,
                          cluster_set_t& cluster_connected_dead, int dead_live_overlap_offset);

/// Whether two clusters less than 60 cm apart continue each other through the dead region that `contact`, a
/// blob of the first, touches.
bool Clustering_live_dead_pair(const Cluster& cluster_1, const Cluster& cluster_2, const Blob& contact);

// ---- Extending long clusters

/// The values of the `flag` of `clustering_extend`.
enum ExtendMode : int {
    /// From an end that runs along the drift in one wire plane's view.
    extend_prolonged = 1,
    /// From a top or bottom end that runs parallel to the wire planes.
    extend_parallel = 2,
    /// From the two ends that lie farthest apart.
    extend_regular = 3,
    /// From a cluster in `cluster_connected_dead`, to those at least `length_2_cut` long.
    extend_dead = 4,
};

/// Joins each cluster longer than 40 cm (20 cm for `extend_prolonged`), plus 10 cm for each `num_try`, with
/// those that continue it. A `flag` that is no `ExtendMode` joins nothing.
void clustering_extend(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, int flag,
                       double length_cut, int num_try, double length_2_cut, int num_dead_try);

/// Whether `cluster_2` lies on the line through `earliest_p`, an end of `cluster_1`, along `dir_earlp`.
bool Clustering_4th_prol(const Cluster& cluster_1, const Cluster& cluster_2, double length_2,
                         const geo_point_t& earliest_p, const geo_point_t& dir_earlp, double length_cut);

/// Whether `cluster_2` runs along the line that leaves `earliest_p`, an end of `cluster_1`, against
/// `dir_earlp`.
bool Clustering_4th_para(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                         const geo_point_t& earliest_p, const geo_point_t& dir_earlp, double length_cut);

/// Whether `cluster_2` continues `cluster_1` from its end `p1`. One under 40 cm may be twice `length_cut`
/// away.
bool Clustering_4th_reg(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                        geo_point_t p1, double length_cut);

/// Whether `cluster_2` continues `cluster_1` beyond a gap; one over 50 cm may be 80 cm away. Up to
/// `num_dead_try` of three places are tried: the closest approach, where the first cluster points, and where
/// the second does.
bool Clustering_4th_dead(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                         double length_cut, int num_dead_try);

// ---- Pairs at their closest approach. The cluster that comes first among the children is `cluster1`.

/// Joins clusters of at least 10 cm (15 cm with `flag_enable_extend`) whose ends meet.
void clustering_regular(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, double length_cut,
                        bool flag_enable_extend);

/// Whether the ends meet in a line, or lie in one plane parallel to the wires. `flag_enable_extend` also
/// admits weaker matches, if one cluster runs along the line of the other.
bool Clustering_1st_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut, bool flag_enable_extend);

/// Joins tracks that were broken in the directions in which wires see them badly.
void clustering_parallel_prolong(Grouping& live_grouping, cluster_set_t& cluster_connected_dead,
                                 double length_cut);

/// Whether the clusters continue each other parallel to the wire planes and across the u or v wires, or along
/// the drift in one plane's view. Two clusters over 15 cm, and over 50 cm together, may be 80 cm apart.
bool Clustering_2nd_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut);

/// Joins clusters of at least 1.5 cm that almost touch. One under 5 cm is joined only once.
void clustering_close(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, double length_cut);

/// Whether the clusters touch, or one ends on the other. Whatever `length_cut`, a gap under 5 mm is always
/// bridged, one under 2 cm may be, and a wider one never is.
bool Clustering_3rd_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut);

} // namespace Ostrel::PointCloud::Facade
