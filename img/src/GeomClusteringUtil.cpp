/*
 * Links blobs that overlap on one face in slices close to each other in time. A policy name is
 * looked up as a list of tolerances, one for each gap between slices, and a pair of slices whose
 * gap has none is skipped. One entry point links the first of a run of blob sets to the later
 * ones; the other adds links to an existing graph, whose blobs it first collects by slice. Both
 * then share the same overlap search, which reports positions in parallel lists of shapes and
 * faces.
 */
#include "OstrelImg/GeomClusteringUtil.h"

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/RayClustering.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace Ostrel::Img {

namespace {

// How far apart two slices may be and how loosely their blobs may overlap. With tolerances {2, 1},
// a gap of 1 gets 2, a gap of 2 gets 1, and gaps of 0 or 3 aren't linked.
struct Policy {
    /// For the gaps 1, 2 and so on.
    std::vector<RayGrid::grid_index_t> tolerances;
    bool only_adjacent = false;

    int max_gap() const { return static_cast<int>(tolerances.size()); }

    /// None for a gap that isn't linked.
    std::optional<RayGrid::grid_index_t> tolerance(double gap) const
    {
        // Tested as a double before the cast: NaN and infinity both fail, so the index is always
        // in range.
        if (1 <= gap && gap <= max_gap()) {
            return tolerances[static_cast<size_t>(gap) - 1];
        }
        return std::nullopt;
    }
};

// The map is static, so callers may keep the reference. An unknown name raises ValueError.
const Policy& find_policy(const std::string& name)
{
    static const std::map<std::string, Policy> known_policies = {
        {"simple", {.tolerances = {0}}},
        {"zelmor", {.tolerances = {2, 1}}},
        {"zelmor_local", {.tolerances = {2, 2}, .only_adjacent = true}},
    };
    const auto found = known_policies.find(name);
    if (found == known_policies.end()) {
        raise<ValueError>("policy \"%s\" not implemented!", String::printable(name));
    }
    return found->second;
}

/// A whole number, left a double because a span of 0 gives one that no int can hold.
double gap_between(const ISlice& first, const ISlice& second)
{
    // Counted in spans of the first slice. Starts 0 and 8.2 with a span of 4 give 2.05, hence 2.
    return std::round(std::abs(second.start() - first.start()) / first.span());
}

struct TolerantVisitor {
    RayGrid::grid_index_t tolerance;

    RayGrid::blobvec_t operator()(const RayGrid::blobref_t& blob, const RayGrid::blobproj_t& proj,
                                  RayGrid::layer_index_t layer) const
    {
        return RayGrid::overlap(blob, proj, layer, tolerance);
    }
};

/// Calls `link(a, b)` with the positions of each two shapes that overlap on one face. The faces are those of
/// the shapes in the same positions: shapes of two faces lie in different ray grids, so they never overlap.
template <typename Link>
void for_each_overlap(const RayGrid::blobs_t& one, const std::vector<const IAnodeFace*>& one_faces,
                      const RayGrid::blobs_t& two, const std::vector<const IAnodeFace*>& two_faces,
                      RayGrid::grid_index_t tolerance, Link link)
{
    const auto with_positions = [&](const RayGrid::blobref_t& a, const RayGrid::blobref_t& b) {
        const size_t in_one = a - one.begin();
        const size_t in_two = b - two.begin();
        if (one_faces[in_one] == two_faces[in_two]) {
            link(in_one, in_two);
        }
    };
    RayGrid::associate(one, two, with_positions, TolerantVisitor{tolerance});
}

std::vector<const IAnodeFace*> faces_of(const IBlob::vector& blobs)
{
    std::vector<const IAnodeFace*> faces;
    faces.reserve(blobs.size());
    for (const IBlob::pointer& blob : blobs) {
        faces.push_back(blob->face().get());
    }
    return faces;
}

// The vectors run in parallel: one position stands for the same blob in all three. The pointers
// are borrowed from what the graph holds, so the graph must outlive them.
struct SliceBlobs {
    const ISlice* slice;
    std::vector<cluster_vertex_t> vertices;
    RayGrid::blobs_t shapes;
    std::vector<const IAnodeFace*> faces;
};

/// In vertex order.
std::vector<SliceBlobs> blobs_by_slice(const cluster_graph_t& graph)
{
    std::vector<SliceBlobs> slices;
    for (const cluster_vertex_t vertex : oftype(graph, 's')) {
        SliceBlobs& entry = slices.emplace_back();
        entry.slice = graph[vertex].slice().get();
        entry.vertices = neighbors_oftype<IBlob::pointer>(graph, vertex);
        entry.shapes.reserve(entry.vertices.size());
        entry.faces.reserve(entry.vertices.size());
        for (const cluster_vertex_t vertex : entry.vertices) {
            const IBlob& blob = *graph[vertex].blob();
            // Overlap is judged by the strips alone.
            entry.shapes.emplace_back(blob.shape().strips(), RayGrid::crossings_t());
            entry.faces.push_back(blob.face().get());
        }
    }
    return slices;
}

/// Finds slices by their starts.
class Timeline {
public:
    explicit Timeline(const std::vector<SliceBlobs>& slices)
    {
        for (size_t position = 0; position < slices.size(); ++position) {
            // NaN would break the ordering of the map. A slice left out here gets no links.
            if (const double start = slices[position].slice->start(); std::isfinite(start)) {
                m_positions.emplace(start, position);
            }
        }
    }

    /// The positions above `position` of the slices that start within `reach` of `time`, in ascending order.
    std::vector<size_t> near(double time, double reach, size_t position) const
    {
        std::vector<size_t> found;
        for (auto entry = m_positions.lower_bound(time - reach);
             entry != m_positions.end() && entry->first <= time + reach; ++entry) {
            // Each pair of slices is met once, from its lower position, and no slice is paired
            // with itself.
            if (entry->second > position) {
                found.push_back(entry->second);
            }
        }
        // The map yields the positions by start; sorting makes the new edges follow the vertex
        // order instead.
        std::ranges::sort(found);
        return found;
    }

    /// Whether two starts differ and no other lies between them.
    bool adjacent(double time1, double time2) const
    {
        // With starts 0, 4 and 8, the first start after 0 is 4, so 0 and 4 are adjacent but 0 and
        // 8 aren't.
        const auto next = m_positions.upper_bound(std::min(time1, time2));
        return next != m_positions.end() && next->first == std::max(time1, time2);
    }

private:
    std::multimap<double, size_t> m_positions;
};

bool same_group(const vertex_groups_t& groups, cluster_vertex_t u, cluster_vertex_t v)
{
    const auto of_u = groups.find(u);
    const auto of_v = groups.find(v);
    return of_u != groups.end() && of_v != groups.end() && of_u->second == of_v->second;
}

} // namespace

void check_clustering_policy(const std::string& policy)
{
    find_policy(policy);
}

// Only pairs with the first set are linked, not later sets with one another. The sets must be in
// time order, because the first one beyond the largest gap ends the search.
void geom_clustering(cluster_indexed_graph_t& grind, IBlobSet::vector::const_iterator beg,
                     IBlobSet::vector::const_iterator end, const std::string& policy)
{
    if (end - beg < 2) {
        return;
    }
    const Policy& rules = find_policy(policy);
    const IBlobSet& earlier = **beg;
    const RayGrid::blobs_t shapes = earlier.shapes();
    const std::vector<const IAnodeFace*> faces = faces_of(earlier.blobs());
    ListedVertices earlier_vertices(grind, earlier.blobs());

    for (auto test = beg + 1; test != end; ++test) {
        const IBlobSet& later = **test;
        const double gap = gap_between(*earlier.slice(), *later.slice());
        if (gap > rules.max_gap()) {
            break;
        }
        if (const auto tolerance = rules.tolerance(gap)) {
            ListedVertices later_vertices(grind, later.blobs());
            for_each_overlap(later.shapes(), faces_of(later.blobs()), shapes, faces, *tolerance,
                             [&](size_t a, size_t b) {
                                 // If both are new, the later blob gets its vertex first.
                                 const cluster_vertex_t tail = later_vertices[a];
                                 // C++ leaves the order in which arguments are evaluated open, so
                                 // the tail has to be fetched in a statement of its own.
                                 boost::add_edge(tail, earlier_vertices[b], grind.graph());
                             });
        }
    }
}

// Only adds edges, so old blob links must be stripped beforehand if they are to be replaced.
void grouped_geom_clustering(cluster_graph_t& cg, const std::string& policy, const vertex_groups_t& groups)
{
    const Policy& rules = find_policy(policy);
    const std::vector<SliceBlobs> slices = blobs_by_slice(cg);
    const Timeline timeline(slices);

    for (size_t position = 0; position < slices.size(); ++position) {
        const SliceBlobs& one = slices[position];
        const double start = one.slice->start();
        // Rounding accepts distances up to almost half a span above the largest gap, so one span
        // more is searched and `tolerance` decides. With a largest gap of 2 and a span of 4, the
        // reach is 12: starts 9 apart give 2.25 and are linked as gap 2, while 11 apart give 2.75,
        // hence 3, and are dropped.
        for (const size_t other : timeline.near(start, (rules.max_gap() + 1) * one.slice->span(), position)) {
            const SliceBlobs& two = slices[other];
            const auto tolerance = rules.tolerance(gap_between(*one.slice, *two.slice));
            if (!tolerance || (rules.only_adjacent && !timeline.adjacent(start, two.slice->start()))) {
                continue;
            }
            for_each_overlap(one.shapes, one.faces, two.shapes, two.faces, *tolerance,
                             [&](size_t a, size_t b) {
                                 // Empty groups mean no restriction; otherwise a blob without a
                                 // group gets no link.
                                 if (groups.empty() || same_group(groups, one.vertices[a], two.vertices[b])) {
                                     boost::add_edge(one.vertices[a], two.vertices[b], cg);
                                 }
                             });
        }
    }
}

} // namespace Ostrel::Img
