/*
 * Checks that a cluster's child blobs, its scoped nodes and its k-d tree describe the same points.
 * Cluster::sanity goes from simple counts to a comparison point by point and returns false at the
 * first check that fails, so the later steps can rely on the earlier ones. A missing scoped view
 * or a different order of blobs is logged but does not change the result.
 */
#include "OstrelImg/PointCloudFacade.h"

#include <algorithm>

namespace Ostrel::PointCloud::Facade {

namespace {

/// Logs if there is a logger. Returns false, the result of a failed check.
template <typename... Args>
bool report(const Log::logptr_t& log, fmt::format_string<Args...> form, Args&&... args)
{
    if (log) {
        log->debug(form, std::forward<Args>(args)...);
    }
    return false;
}

// Returns nothing because a different order is no failure: the points are later matched through
// the blob that the k-d tree names, not through a child's position.
void report_other_order(const Cluster& cluster, const Log::logptr_t& log)
{
    const std::vector<const Blob*> viewed = cluster.kd_blobs();
    // The sizes of these two lists have not been compared with each other, so the shorter one
    // bounds the index.
    for (size_t index = 0; index < std::min(viewed.size(), cluster.children().size()); ++index) {
        const Blob* const child = cluster.children()[index];
        if (child == viewed[index]) {
            continue;
        }
        report(log, "cluster sanity: scoped node facade Blob differs from cluster child at {}", index);
        report(log, "cluster sanity: \tscoped blob: {}", fmt::streamed(*child));
        // An entry may be null, in which case just the child is logged.
        if (viewed[index]) {
            report(log, "cluster sanity: \tfacade blob: {}", fmt::streamed(*viewed[index]));
        }
    }
}

bool kd_points_match_blobs(const Cluster& cluster, const Log::logptr_t& log)
{
    const Cluster::kd3d_t& kd = cluster.kd3d();
    const Blob* previous = nullptr;
    std::vector<geo_point_t> points;
    for (size_t index = 0; index < kd.npoints(); ++index) {
        const int major = kd.major_index(index);
        const size_t minor = kd.minor_index(index);
        const Blob* const blob = cluster.blob_with_point(index);
        if (!blob) {
            return report(log, "cluster sanity: scoped node facade not a Blob at majind={}", major);
        }
        // The blob's points are fetched again just when the blob changes, so a run of points from
        // one blob costs one fetch. Interleaved blobs would still be checked correctly, only more
        // slowly.
        if (std::exchange(previous, blob) != blob) {
            points = blob->points();
        }
        // Must come before points[minor] is read below, which has no bounds check of its own.
        if (minor >= points.size()) {
            return report(log,
                          "cluster sanity: minind={} is beyond scoped blob npts={} majind={}, blob is: {}",
                          minor, points.size(), major, fmt::streamed(*blob));
        }
        const geo_point_t point = kd.point3d(index);
        if (points[minor] != point) {
            return report(
                log,
                "cluster sanity: scoped point mismatch at minind={} majind={} spt={} kdpt={}, blob is: {}",
                minor, major, fmt::streamed(points[minor]), fmt::streamed(point), fmt::streamed(*blob));
        }
    }
    return true;
}

} // namespace

bool Cluster::sanity(const Log::logptr_t& log) const
{
    // The result of report is dropped on purpose: this is a note, and the checks go on.
    if (!m_node || !m_node->value.get_scoped(scope)) {
        report(log, "cluster sanity: note, not yet a scoped view {}", fmt::streamed(scope));
    }
    if (nchildren() == 0) {
        return report(log, "cluster sanity: no children blobs");
    }
    const size_t nnodes = sv3d().nodes().size();
    if (nnodes == 0) {
        return report(log, "cluster sanity: no scoped nodes");
    }
    if (sv3d().npoints() == 0) {
        return report(log, "cluster sanity: no scoped points");
    }
    const size_t nblocks = kd3d().nblocks();
    if (!std::ranges::all_of(children(), [&](const Blob* blob) { return blob->sanity(log); })) {
        return false;
    }
    // Together with the next check this leaves the blocks, the scoped nodes and the children equal
    // in number.
    if (nblocks != nnodes) {
        return report(log, "cluster sanity: k-d blocks={} scoped nodes={}", nblocks, nnodes);
    }
    if (nnodes != nchildren()) {
        return report(log, "cluster sanity: k-d blocks={} cluster blobs={}", nblocks, nchildren());
    }
    report_other_order(*this, log);
    return kd_points_match_blobs(*this, log);
}

} // namespace Ostrel::PointCloud::Facade
