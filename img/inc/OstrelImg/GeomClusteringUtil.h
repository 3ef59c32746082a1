#pragma once

/// Links blobs of one face in nearby slices whose shapes overlap. The shapes of two faces lie in different
/// ray grids, so blobs of two faces are never linked.
///
/// The gap between two slices is the distance of their starts in spans of the first, rounded. A policy says
/// which gaps are linked, and by how many wires a strip is widened for each:
///
///     policy           gap 1   gap 2
///     "simple"           0       -
///     "zelmor"           2       1
///     "zelmor_local"     2       2

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/ICluster.h"

#include <string>
#include <unordered_map>

namespace Ostrel::Img {

/// Raises `ValueError` unless there is a policy of this name.
void check_clustering_policy(const std::string& policy);

/// Links the blobs of the set at `beg` to those of the later sets, which must be sorted by their slices'
/// starts. A blob that has no vertex gets one with its first link.
void geom_clustering(cluster_indexed_graph_t& grind, IBlobSet::vector::const_iterator beg,
                     IBlobSet::vector::const_iterator end, const std::string& policy);

/// A group number for each of some blob vertices.
using vertex_groups_t = std::unordered_map<cluster_vertex_t, int>;

/// Links the blobs of all slices of a graph; unless `groups` is empty, only those that it puts in one group.
/// Here "zelmor_local" never links across the start of a third slice.
void grouped_geom_clustering(cluster_graph_t& cg, const std::string& policy,
                             const vertex_groups_t& groups = {});

} // namespace Ostrel::Img
