// The blob and the grouping, the orderings and the angle tests. The cluster has sources of its own.

#include "OstrelImg/PointCloudFacade.h"

#include <boost/container_hash/hash.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>

namespace Ostrel::PointCloud::Facade {

namespace {

// Reads the one value that a blob keeps in a "scalar" array; further rows are ignored, and an
// array without rows raises.
template <typename T>
T first_element(const Dataset& scalar, std::string_view name)
{
    const auto values = scalar.elements<T>(name);
    if (values.empty()) {
        raise<ValueError>("array \"%s\" of a blob's \"scalar\" cloud has no row", name);
    }
    return values.front();
}

// The result depends on the order of the values, which is why the cluster and grouping hashes sort
// their children before combining them.
template <typename... Types>
size_t hash_of(const Types&... values)
{
    size_t seed = 0;
    (boost::hash_combine(seed, values), ...);
    return seed;
}

// Only makes a stream print the hash in the form of an address; the result must never be
// dereferenced.
const void* as_pointer(size_t hash)
{
    return reinterpret_cast<const void*>(hash);
}

// Sorting the reversed range in ascending order leaves the range itself descending: 1, 3, 2
// becomes 3, 2, 1. `less` stays a strict order this way, which a negated comparison would not be,
// as it would hold for equal elements.
template <typename Pointers, typename Less>
void sort_greatest_first(Pointers& pointers, Less less)
{
    std::sort(pointers.rbegin(), pointers.rend(), less);
}

} // namespace

CreationOrder::CreationOrder()
{
    static std::atomic<std::uint64_t> made = 0;
    // Relaxed ordering is enough, since nothing but the uniqueness and growth of the number is
    // needed. The number settles ties in blob_less() and cluster_less() without resorting to
    // addresses, which can change from run to run.
    m_serial = made.fetch_add(1, std::memory_order_relaxed);
}

// Copies the scalars into members, so the getters and orderings need no lookup by name. A later
// change to the node's "scalar" cloud does not reach these copies.
void Blob::on_construct(node_type* node)
{
    Facade::on_construct(node);
    const Dataset& scalar = node->value.local_pcs().at("scalar");
    charge_ = first_element<double>(scalar, "charge");
    center_x_ = first_element<double>(scalar, "center_x");
    center_y_ = first_element<double>(scalar, "center_y");
    center_z_ = first_element<double>(scalar, "center_z");
    npoints_ = first_element<int>(scalar, "npoints");
    slice_index_min_ = first_element<int>(scalar, "slice_index_min");
    slice_index_max_ = first_element<int>(scalar, "slice_index_max");
    u_wire_index_min_ = first_element<int>(scalar, "u_wire_index_min");
    u_wire_index_max_ = first_element<int>(scalar, "u_wire_index_max");
    v_wire_index_min_ = first_element<int>(scalar, "v_wire_index_min");
    v_wire_index_max_ = first_element<int>(scalar, "v_wire_index_max");
    w_wire_index_min_ = first_element<int>(scalar, "w_wire_index_min");
    w_wire_index_max_ = first_element<int>(scalar, "w_wire_index_max");
    // The only optional array: a blob without it counts as lying on face 0.
    face_ = scalar.get("face") ? first_element<int>(scalar, "face") : 0;
}

Cluster* Blob::cluster()
{
    return parent_facade<Cluster>();
}

const Cluster* Blob::cluster() const
{
    return parent_facade<Cluster>();
}

// Compares face and wires but not time, so a caller that cares about time must check the slices
// itself. Ranges that just touch count as near: [10,12) and [12,15) pass with offset 0, and
// [10,12) and [13,15) need an offset of 1. The wider offset type keeps the sums from overflowing.
bool Blob::overlap_fast(const Blob& b, int offset) const
{
    const auto near = [offset = std::int64_t{offset}](int min1, int max1, int min2, int max2) {
        return max2 + offset >= min1 && max1 + offset >= min2;
    };
    return face_ == b.face_ &&
           near(u_wire_index_min_, u_wire_index_max_, b.u_wire_index_min_, b.u_wire_index_max_) &&
           near(v_wire_index_min_, v_wire_index_max_, b.v_wire_index_min_, b.v_wire_index_max_) &&
           near(w_wire_index_min_, w_wire_index_max_, b.w_wire_index_min_, b.w_wire_index_max_);
}

const Dataset& Blob::cloud3d() const
{
    // Static because it is returned by reference and has to outlive the call. A blob without a
    // node thus reads as one with no points.
    static const Dataset none;
    return m_node ? m_node->value.local_pcs()[Cluster::scope.pcname] : none;
}

size_t Blob::nbpoints() const
{
    return cloud3d().size_major();
}

std::vector<geo_point_t> Blob::points() const
{
    const Dataset& cloud = cloud3d();
    // Leaves before the coordinate arrays are asked for, so a blob without points gives an empty
    // list.
    if (cloud.empty()) {
        return {};
    }
    const auto x = cloud.elements<double>("x");
    const auto y = cloud.elements<double>("y");
    const auto z = cloud.elements<double>("z");
    std::vector<geo_point_t> points(cloud.size_major());
    // The loop below indexes all three arrays without a bounds check, so their sizes must agree
    // first.
    if (x.size() != points.size() || y.size() != points.size() || z.size() != points.size()) {
        raise<ValueError>(
            "\"x\", \"y\" and \"z\" of a blob's \"3d\" cloud must hold one number for each point");
    }
    for (size_t row = 0; row < points.size(); ++row) {
        points[row] = {x[row], y[row], z[row]};
    }
    return points;
}

// Charge and face are left out, so blobs that differ in these alone have the same hash.
size_t Blob::hash() const
{
    return hash_of(npoints_, center_x_, center_y_, center_z_, slice_index_min_, slice_index_max_,
                   u_wire_index_min_, u_wire_index_max_, v_wire_index_min_, v_wire_index_max_,
                   w_wire_index_min_, w_wire_index_max_);
}

bool Blob::sanity(const Log::logptr_t& log) const
{
    // Compares the points in the cloud with the number that the scalars state. std::cmp_equal
    // keeps a negative `npoints_` from turning into a large unsigned number. `log` may be null, in
    // which case a mismatch is only returned.
    const bool sane = std::cmp_equal(nbpoints(), npoints_);
    if (!sane && log) {
        log->debug("blob sanity: blob points mismatch: {}", fmt::streamed(*this));
    }
    return sane;
}

size_t Cluster::hash() const
{
    // The length goes in without its fraction, so 12.3 and 12.9 both enter as 12. The blobs are
    // sorted in a copy, which leaves the children's own order untouched.
    size_t seed = hash_of(static_cast<size_t>(get_length()));
    children_type blobs = children();
    sort_blobs(blobs);
    for (const Blob* blob : blobs) {
        boost::hash_combine(seed, blob->hash());
    }
    return seed;
}

size_t Grouping::hash() const
{
    // The wire geometry is part of the hash, so equal clusters under different pitches or angles
    // give different values.
    size_t seed = hash_of(m_tp.pitch_u, m_tp.pitch_v, m_tp.pitch_w, m_tp.angle_u, m_tp.angle_v, m_tp.angle_w,
                          m_tp.tick_drift);
    children_type clusters = children();
    sort_clusters(clusters);
    for (const Cluster* cluster : clusters) {
        boost::hash_combine(seed, cluster->hash());
    }
    return seed;
}

std::ostream& operator<<(std::ostream& out, const Blob& blob)
{
    const auto range = [&](char axis, int min, int max) {
        out << " " << axis << "=[" << min << "," << max << "]";
    };
    out << "<Blob [" << as_pointer(blob.hash()) << "]: npts=" << blob.npoints() << " r=" << blob.center_pos()
        << " q=" << blob.charge();
    range('t', blob.slice_index_min(), blob.slice_index_max());
    range('u', blob.u_wire_index_min(), blob.u_wire_index_max());
    range('v', blob.v_wire_index_min(), blob.v_wire_index_max());
    range('w', blob.w_wire_index_min(), blob.w_wire_index_max());
    return out << ">";
}

std::ostream& operator<<(std::ostream& out, const Cluster& cluster)
{
    return out << "<Cluster [" << as_pointer(cluster.hash()) << "]: npts=" << cluster.npoints()
               << " nblobs=" << cluster.nchildren() << ">";
}

// Prints the address of the grouping and not its hash, which would have to visit every cluster and
// blob. The text therefore can differ between runs for the same content.
std::ostream& operator<<(std::ostream& out, const Grouping& grouping)
{
    return out << "<Grouping [" << &grouping << "]: nclusters=" << grouping.nchildren() << ">";
}

// Level 0 gives a single line without a line break, level 1 adds a line for each cluster, and any
// other level adds the blobs too. Children appear in their stored order, unsorted.
std::string dump(const Grouping& grouping, int level)
{
    std::ostringstream text;
    text << grouping;
    if (level == 0) {
        return text.str();
    }
    text << "\n";
    for (size_t icluster = 0; const Cluster* cluster : grouping.children()) {
        text << icluster++ << "\t" << *cluster << "\n";
        if (level == 1) {
            continue;
        }
        for (size_t iblob = 0; const Blob* blob : cluster->children()) {
            text << iblob++ << "\t\t" << *blob << "\n";
        }
    }
    return text.str();
}

// Compares the number of points first, then charge, then the slice and wire bounds; creation order
// settles what is still equal. Among blobs with equally many points, those with a NaN charge come
// after those with a number, and tie with each other on charge.
bool blob_less(const Blob* a, const Blob* b)
{
    const auto key = [](const Blob* blob) {
        // Unlike a NaN charge, these two keep the order total, which sorting needs.
        const bool no_number = std::isnan(blob->charge());
        return std::tuple(blob->npoints(), no_number, no_number ? 0 : blob->charge(), blob->slice_index_min(),
                          blob->slice_index_max(), blob->u_wire_index_min(), blob->v_wire_index_min(),
                          blob->w_wire_index_min(), blob->u_wire_index_max(), blob->v_wire_index_max(),
                          blob->w_wire_index_max());
    };
    const auto order = key(a) <=> key(b);
    return std::is_eq(order) ? a->made_before(*b) : std::is_lt(order);
}

bool cluster_less(const Cluster* a, const Cluster* b)
{
    // Spares measuring a cluster against itself, which could only end in a tie.
    if (a == b) {
        return false;
    }
    // Nearly always decides, and spares gathering the rest.
    if (a->get_length() != b->get_length()) {
        return a->get_length() < b->get_length();
    }
    const auto key = [](const Cluster* cluster) {
        return std::tuple(cluster->nchildren(), cluster->npoints(), cluster->get_uvwt_min(),
                          cluster->get_uvwt_max());
    };
    const auto order = key(a) <=> key(b);
    return std::is_eq(order) ? a->made_before(*b) : std::is_lt(order);
}

// Puts the blob with the most points first. Blobs that tie on all keys end up with the later made
// one in front.
void sort_blobs(std::vector<Blob*>& blobs)
{
    sort_greatest_first(blobs, blob_less);
}

void sort_blobs(std::vector<const Blob*>& blobs)
{
    sort_greatest_first(blobs, blob_less);
}

void sort_clusters(std::vector<Cluster*>& clusters)
{
    sort_greatest_first(clusters, cluster_less);
}

void sort_clusters(std::vector<const Cluster*>& clusters)
{
    sort_greatest_first(clusters, cluster_less);
}

// Compares two directions as one wire plane sees them: x is kept, and y and z are reduced to the
// one component across the wires. At a plane angle of 0 that component is z, so (1, 5, 0) and (1,
// -5, 0) both become (1, 0, 0) and differ by 0. `plane_angle` is in radians.
double cal_proj_angle_diff(const geo_vector_t& dir1, const geo_vector_t& dir2, double plane_angle)
{
    const double sine = std::sin(plane_angle);
    const double cosine = std::cos(plane_angle);
    const auto seen = [&](const geo_vector_t& dir) {
        return geo_vector_t(dir.x(), 0, -sine * dir.y() + cosine * dir.z());
    };
    return seen(dir1).angle(seen(dir2));
}

// Counts the planes in which the directions agree and asks for at least `num_cut` of the three.
// `angle_cut` is in degrees, the plane angles in radians. With `same_direction` false the
// directions should be opposite: a difference of 175 degrees leaves 5, which passes a cut of 10.
bool is_angle_consistent(const geo_vector_t& dir1, const geo_vector_t& dir2, bool same_direction,
                         double angle_cut, double angle_u, double angle_v, double angle_w, int num_cut)
{
    constexpr double degree = 0.017453292222222222; // tuned_pi / 180
    int agreeing = 0;
    for (const double plane_angle : {angle_u, angle_v, angle_w}) {
        const double difference = cal_proj_angle_diff(dir1, dir2, plane_angle);
        agreeing += (same_direction ? difference : tuned_pi - difference) <= angle_cut * degree;
    }
    return agreeing >= num_cut;
}

} // namespace Ostrel::PointCloud::Facade
