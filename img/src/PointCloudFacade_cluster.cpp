/*
 * Answers questions about a cluster of blobs from two sources: the points of all its blobs, joined
 * in one k-d tree view, and the wire and time ranges of the blobs themselves. Neighbor searches go
 * through the view, whose point indices lead back to blobs by way of the block that holds the
 * point. Extent, length and contact with another cluster come from the ranges and need no points.
 * Results are kept between calls, so a change to the children has to pass through
 * invalidate_children() before the next question.
 */
#include "OstrelImg/PointCloudFacade.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ranges>

namespace Ostrel::PointCloud::Facade {

namespace {

/// From the first index up to, but without, the second.
using Range = std::pair<int, int>;

/// In u, v, w and time.
std::array<Range, 4> ranges_of(const Blob& blob)
{
    // The order matters: measure_extent() and get_uvwt_range() address the axes by these
    // positions.
    return {{{blob.u_wire_index_min(), blob.u_wire_index_max()},
             {blob.v_wire_index_min(), blob.v_wire_index_max()},
             {blob.w_wire_index_min(), blob.w_wire_index_max()},
             {blob.slice_index_min(), blob.slice_index_max()}}};
}

/// Counts the distinct indices in a number of ranges.
class Coverage {
public:
    void add(const Range& range)
    {
        // An empty or reversed range covers no index, and must not widen the range that it would
        // be merged into.
        if (range.first >= range.second) {
            return;
        }
        // A blob mostly touches the one before it, which leaves little to sort.
        if (m_ranges.empty() || range.first > m_ranges.back().second ||
            range.second < m_ranges.back().first) {
            m_ranges.push_back(range);
        } else {
            // Only the last range is tried, so the list can still hold overlaps; count() deals
            // with those. Adding [5,8) after [3,5) leaves [3,8).
            Range& last = m_ranges.back();
            last = {std::min(last.first, range.first), std::max(last.second, range.second)};
        }
    }

    // Walks the sorted ranges and adds only what lies beyond the furthest end so far. For [3,8),
    // [6,10) and [12,13) that is 5 + 2 + 1 = 8. The sums are 64 bits wide, as the difference of
    // two ints may not fit in an int.
    int count()
    {
        std::ranges::sort(m_ranges);
        std::int64_t covered = 0;
        std::int64_t reached = std::numeric_limits<int>::min();
        for (const auto& [first, end] : m_ranges) {
            if (end > reached) {
                covered += end - std::max<std::int64_t>(first, reached);
                reached = end;
            }
        }
        return static_cast<int>(covered);
    }

private:
    std::vector<Range> m_ranges;
};

/// The entries whose keys lie from `first` up to, but without, `end`.
auto starting_in(const Cluster::time_blob_map_t& blobs, std::int64_t first, std::int64_t end)
{
    const auto before = [](std::int64_t key) {
        return [key](const auto& entry) { return entry.first < key; };
    };
    // A binary search, which relies on the map being ordered by key. The second search begins
    // where the first ended, so an `end` at or below `first` gives an empty range and not a
    // reversed one.
    const auto from = std::partition_point(blobs.begin(), blobs.end(), before(first));
    return std::ranges::subrange(from, std::partition_point(from, blobs.end(), before(end)));
}

/// Whether in every plane at most `offset` wires lie between the clusters' outermost wires.
bool wires_within_reach(const Cluster& a, const Cluster& b, std::int64_t offset)
{
    // The offset is 64 bits wide, so the sums cannot overflow an int. Time is unpacked but not
    // compared; is_connected() handles it.
    const auto reaches = [offset](const Cluster& low, const Cluster& high) {
        const auto [umax, vmax, wmax, tmax] = low.get_uvwt_max();
        const auto [umin, vmin, wmin, tmin] = high.get_uvwt_min();
        return umax + offset >= umin && vmax + offset >= vmin && wmax + offset >= wmin;
    };
    return reaches(a, b) && reaches(b, a);
}

Blob* blob_of_block(const Cluster::sv3d_t& view, size_t block)
{
    return view.nodes().at(block)->value.facade<Blob>();
}

template <typename BlobType>
std::vector<BlobType*> blobs_of_view(const Cluster::sv3d_t& view)
{
    // The index in the result is the block number in the view, the same number that major_index()
    // gives for a point.
    std::vector<BlobType*> blobs(view.nodes().size());
    for (size_t block = 0; block < blobs.size(); ++block) {
        blobs[block] = blob_of_block(view, block);
    }
    return blobs;
}

// Gives one blob for each result, in the order of the results, so a blob with several of the
// points appears several times.
template <typename BlobType>
std::vector<BlobType*> blobs_of_results(const Cluster::sv3d_t& view, const Cluster::kd_results_t& results)
{
    std::vector<BlobType*> blobs;
    blobs.reserve(results.size());
    for (const auto& [index, distance_squared] : results) {
        blobs.push_back(blob_of_block(view, view.kd().major_index(index)));
    }
    return blobs;
}

} // namespace

const Tree::Scope Cluster::scope{"3d", {"x", "y", "z"}};

Grouping* Cluster::grouping()
{
    return parent_facade<Grouping>();
}

const Grouping* Cluster::grouping() const
{
    return parent_facade<Grouping>();
}

// Forgets all that was worked out from the old children. Zero stands for "not known" in the number
// of points, so resetting it makes npoints() count again.
void Cluster::invalidate_children()
{
    FacadeParent::invalidate_children();
    m_extent.reset();
    m_length = 0;
    m_npoints = 0;
    // The change may come without a notification.
    if (m_node) {
        m_node->value.drop_views();
    }
}

const Cluster::sv3d_t& Cluster::sv3d() const
{
    return m_node->value.scoped_view<double>(scope);
}

// Holds values worked out from the present view and is emptied once that view is gone. The weak
// pointer notices this without keeping the old view alive. A fresh cache counts as expired too, so
// the first call fills it in.
Cluster::ViewCache& Cluster::view_cache() const
{
    if (m_view_cache.view.expired()) {
        m_view_cache = {};
        m_view_cache.view = sv3d().weak_from_this();
    }
    return m_view_cache;
}

int Cluster::npoints() const
{
    // A cluster without points keeps the value 0 and so asks the view at each call.
    if (m_npoints == 0) {
        m_npoints = static_cast<int>(sv3d().npoints());
    }
    return m_npoints;
}

// Adds up the blobs' own clouds, whereas npoints() asks the joined view.
size_t Cluster::nbpoints() const
{
    size_t count = 0;
    for (const Blob* blob : children()) {
        count += blob->nbpoints();
    }
    return count;
}

const BoundingBox& Cluster::bounding_box() const
{
    // Lives in the view cache, so the box is built once for each view and goes with it. Callers
    // should not hold the returned reference across a change to the cluster.
    std::optional<BoundingBox>& known = view_cache().bounding_box;
    if (!known) {
        const points_type& xyz = points();
        BoundingBox box;
        for (size_t index = 0; index < xyz[0].size(); ++index) {
            box.add({xyz[0][index], xyz[1][index], xyz[2][index]});
        }
        known = box;
    }
    return *known;
}

std::vector<Blob*> Cluster::kd_blobs()
{
    return blobs_of_view<Blob>(sv3d());
}

std::vector<const Blob*> Cluster::kd_blobs() const
{
    return blobs_of_view<const Blob>(sv3d());
}

Blob* Cluster::blob_with_point(size_t index)
{
    // Removing the const is allowed here, because this overload is called on a cluster that is not
    // const itself.
    return const_cast<Blob*>(std::as_const(*this).blob_with_point(index));
}

const Blob* Cluster::blob_with_point(size_t index) const
{
    return sv3d().node_with_point(index)->value.facade<Blob>();
}

// For callers that go on to use the blob: a node whose facade is no Blob raises here instead of
// giving null.
const Blob& Cluster::required_blob(const sv3d_t& view, size_t block)
{
    const Blob* const blob = blob_of_block(view, block);
    if (!blob) {
        raise<TypeError>("type mismatch in facade tree node");
    }
    return *blob;
}

Cluster::kd_results_t Cluster::kd_knn(int k, const geo_point_t& query) const
{
    return kd3d().knn(k, query);
}

Cluster::kd_results_t Cluster::kd_radius(double radius, const geo_point_t& query) const
{
    // The tree works with squared distances, so the radius is squared here, and the distances in
    // the results are squares as well.
    return kd3d().radius(radius * radius, query);
}

int Cluster::nnearby(const geo_point_t& point, double radius) const
{
    return static_cast<int>(kd_radius(radius, point).size());
}

std::vector<geo_point_t> Cluster::kd_points(const kd_results_t& results) const
{
    const kd3d_t& kd = kd3d();
    std::vector<geo_point_t> found;
    found.reserve(results.size());
    for (const auto& [index, distance_squared] : results) {
        found.push_back(kd.point3d(index));
    }
    return found;
}

std::vector<Blob*> Cluster::blobs_with_points(const kd_results_t& results)
{
    return blobs_of_results<Blob>(sv3d(), results);
}

std::vector<const Blob*> Cluster::blobs_with_points(const kd_results_t& results) const
{
    return blobs_of_results<const Blob>(sv3d(), results);
}

// A cluster without points gives a null blob along with a default point, so test the blob before
// using the point.
std::pair<geo_point_t, const Blob*> Cluster::get_closest_point_blob(const geo_point_t& point) const
{
    const sv3d_t& view = sv3d();
    const kd3d_t& kd = view.kd();
    const auto nearest = kd.nearest(point);
    if (!nearest) {
        return {geo_point_t(), nullptr};
    }
    return {kd.point3d(nearest->first), blob_of_block(view, kd.major_index(nearest->first))};
}

std::map<const Blob*, geo_point_t> Cluster::get_closest_blob(const geo_point_t& point, double radius) const
{
    kd_results_t results = kd_radius(radius, point);
    // With the nearest results first, try_emplace() keeps the closest point of each blob and
    // ignores the rest. If a blob has points at squared distances 4 and 1, the one at 1 is
    // entered. The map itself is ordered by blob address, not by distance.
    std::ranges::stable_sort(results, {}, &kd3d_t::result_type::second);
    std::map<const Blob*, geo_point_t> closest;
    for (const auto& [index, distance_squared] : results) {
        closest.try_emplace(blob_with_point(index), point3d(index));
    }
    return closest;
}

// Probes the line from `p_test1` at steps of `dis_step` and looks for the cluster point nearest to
// each probe. `dir` is not normalized here, so the step is a true distance only for a unit vector.
// `angle_cut` is in degrees. If no point qualifies, the result is `p_test1` with a distance of
// 1e9.
std::pair<geo_point_t, double> Cluster::get_closest_point_along_vec(const geo_point_t& p_test1,
                                                                    const geo_vector_t& dir, double test_dis,
                                                                    double dis_step, double angle_cut,
                                                                    double dis_cut) const
{
    constexpr double nowhere = 1e9;
    constexpr double close_enough = 3 * units::cm;
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (!(dis_step > 0)) {
        raise<ValueError>("the step along a direction must be positive, not %g", dis_step);
    }
    const kd3d_t& kd = kd3d();
    const double cone_slope = std::tan(angle_cut / 180 * tuned_pi);
    // A whole number kept as a double, so a huge ratio needs no cast to int. For 10 cm in steps of
    // 3 cm it is 3, which gives probes at 0, 3, 6 and 9 cm.
    const double last_step = std::trunc(test_dis / dis_step);

    std::pair<geo_point_t, double> best{p_test1, nowhere};
    double best_miss = nowhere;
    for (int step = 0; step <= last_step; ++step) {
        const geo_point_t probe = p_test1 + dir * (step * dis_step);
        const auto nearest = kd.nearest(probe);
        const geo_point_t found = nearest ? kd.point3d(nearest->first) : geo_point_t();
        const double miss = (probe - found).magnitude();
        const double from_start = (p_test1 - found).magnitude();
        // A point must lie within `dis_cut` of the probe and inside a cone that opens from the
        // start. At step 0 both distances are the same, so a point passes only if the slope is
        // above 1, that is, for an angle above 45 degrees.
        if (!(miss < std::min(dis_cut, cone_slope * from_start))) {
            continue;
        }
        // Ends at the first probe with a point this close, even if a later probe would come
        // closer.
        if (miss < close_enough) {
            return {found, from_start};
        }
        if (miss < best_miss) {
            best_miss = miss;
            best = {found, from_start};
        }
    }
    return best;
}

// Averages the centers of the blobs that have a point within `dis`, by weight. Each blob counts
// once, however many of its points are in range. Without any such blob, or with a total weight of
// 0, the result is a default point.
geo_point_t Cluster::calc_ave_pos(const geo_point_t& origin, double dis) const
{
    const sv3d_t& view = sv3d();
    std::vector<int> blocks;
    for (const auto& [index, distance_squared] : kd_radius(dis, origin)) {
        const int block = view.kd().major_index(index);
        // Drops repeats that follow each other right away, which leaves less to sort. Blocks 2, 2,
        // 5, 2 are stored as 2, 5, 2, and the sort and unique() below make that 2, 5.
        if (blocks.empty() || blocks.back() != block) {
            blocks.push_back(block);
        }
    }
    std::ranges::sort(blocks);
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

    geo_point_t sum;
    double total = 0;
    for (const int block : blocks) {
        const Blob& blob = required_blob(view, block);
        sum += blob.center_pos() * blob.weight();
        total += blob.weight();
    }
    return total != 0 ? sum / total : geo_point_t();
}

std::pair<geo_point_t, geo_point_t> Cluster::get_highest_lowest_points(size_t axis) const
{
    const kd3d_t& kd = kd3d();
    if (kd.npoints() == 0) {
        return {};
    }
    size_t highest = 0;
    size_t lowest = 0;
    for (size_t index = 1; index < kd.npoints(); ++index) {
        const std::vector<double>& values = kd.points().at(axis);
        // Strict comparisons keep the first of several equal points in both directions.
        highest = values[index] > values[highest] ? index : highest;
        lowest = values[index] < values[lowest] ? index : lowest;
    }
    return {kd.point3d(highest), kd.point3d(lowest)};
}

std::pair<geo_point_t, geo_point_t> Cluster::get_earliest_latest_points() const
{
    // Time is read off x: the lowest x is the earliest point and the highest the latest, hence the
    // swap.
    const auto [latest, earliest] = get_highest_lowest_points(0);
    return {earliest, latest};
}

std::pair<int, int> Cluster::ndipole(const geo_point_t& point, const geo_vector_t& dir) const
{
    const points_type& xyz = points();
    const int count = static_cast<int>(xyz[0].size());
    int ahead = 0;
    for (int index = 0; index < count; ++index) {
        // Splits the points by the plane through `point` across `dir`. A point on the plane itself
        // counts as ahead.
        ahead += (geo_point_t(xyz[0][index], xyz[1][index], xyz[2][index]) - point).dot(dir) >= 0;
    }
    return {ahead, count - ahead};
}

Cluster::Extent Cluster::measure_extent() const
{
    Extent extent;
    if (children().empty()) {
        return extent;
    }
    std::vector<std::pair<int, const Blob*>> by_time;
    by_time.reserve(children().size());
    // Starts from a real blob and not from zeros, which would otherwise stretch the hull to index
    // 0.
    std::array<Range, 4> hull = ranges_of(*children().front());
    for (const Blob* blob : children()) {
        by_time.emplace_back(blob->slice_index_min(), blob);
        extent.longest_blob =
            std::max(extent.longest_blob, std::int64_t{blob->slice_index_max()} - blob->slice_index_min());
        for (size_t axis = 0; const auto& [first, end] : ranges_of(*blob)) {
            hull[axis] = {std::min(hull[axis].first, first), std::max(hull[axis].second, end)};
            ++axis;
        }
    }
    // The insertion below promises sorted input, so this sort cannot be dropped. Being stable, it
    // keeps blobs with the same start in the order of the children.
    std::ranges::stable_sort(by_time, {}, &std::pair<int, const Blob*>::first);
    extent.time_blob_map.insert(boost::container::ordered_range, by_time.begin(), by_time.end());
    const auto& [u, v, w, t] = hull;
    extent.uvwt_min = {u.first, v.first, w.first, t.first};
    extent.uvwt_max = {u.second, v.second, w.second, t.second};
    return extent;
}

const Blob* Cluster::get_first_blob() const
{
    if (time_blob_map().empty()) {
        raise<ValueError>("empty cluster has no first blob");
    }
    return time_blob_map().begin()->second;
}

// The blob that starts last, which need not be the one that ends last.
const Blob* Cluster::get_last_blob() const
{
    if (time_blob_map().empty()) {
        raise<ValueError>("empty cluster has no last blob");
    }
    return time_blob_map().rbegin()->second;
}

// Counts the indices that blobs really cover, so gaps are left out: wires [0,5) and [10,12) make
// 7, not 12.
Cluster::uvwt_t Cluster::get_uvwt_range() const
{
    std::array<Coverage, 4> covered;
    for (const Blob* blob : children()) {
        for (size_t axis = 0; const Range& range : ranges_of(*blob)) {
            covered[axis++].add(range);
        }
    }
    return {covered[0].count(), covered[1].count(), covered[2].count(), covered[3].count()};
}

double Cluster::measure_length() const
{
    if (!grouping()) {
        raise<ValueError>("a cluster outside a grouping has no length: the grouping holds the wire pitches");
    }
    const TPCParams& tp = grouping()->get_params();
    const auto [nu, nv, nw, nt] = get_uvwt_range();
    const double u = nu * tp.pitch_u;
    const double v = nv * tp.pitch_v;
    const double w = nw * tp.pitch_w;
    // With projections of 3, 1.5 and 1.5 the squares add up to 13.5, and two thirds of that is 9.
    // A drift of 4 adds 16, which gives a length of 5.
    const double drift = nt * tp.tick_drift;
    // On three axes 60 degrees apart, the squares of a line's projections add up to 3/2 of its own.
    return std::sqrt(2.0 / 3.0 * (u * u + v * v + w * w) + drift * drift);
}

// Returns blobs of this cluster, not of `c`. One that touches several blobs of `c` is listed once
// for each of them. `offset` widens the wire ranges only, not the time.
std::vector<const Blob*> Cluster::is_connected(const Cluster& c, int offset) const
{
    std::vector<const Blob*> touching;
    // A cheap test on the outermost wires, which spares the search through the time maps for
    // clusters that lie far apart.
    if (!wires_within_reach(*this, c, offset)) {
        return touching;
    }
    // The maps are ordered by start, so the length of the longest blob says how far back one must look.
    const Extent& ours = extent();
    const Extent& theirs = c.extent();
    const std::int64_t begin = std::get<3>(ours.uvwt_min);
    const std::int64_t end = std::get<3>(ours.uvwt_max);
    for (const auto& [start, b] : starting_in(theirs.time_blob_map, begin - theirs.longest_blob, end + 1)) {
        // If our longest blob spans 4 slices and `b` starts at 20, the search begins at 16: a blob
        // that starts at 15 ends at 19 at the latest.
        const auto near = starting_in(ours.time_blob_map, start - ours.longest_blob, b->slice_index_max());
        for (const auto& [key, a] : near) {
            // The start of `a` is settled by the search, but its end is not, as most blobs may be
            // shorter than the longest. overlap_fast() does not look at time, so the end is tested
            // here.
            if (a->slice_index_max() >= start && a->overlap_fast(*b, offset)) {
                touching.push_back(a);
            }
        }
    }
    return touching;
}

} // namespace Ostrel::PointCloud::Facade
