/*
 * Finds blobs of one slice that overlap in a plane, by sweeping over sorted intervals. For each
 * slice, the wires next to each blob are condensed into runs of consecutive numbers, and
 * overlapping runs of different labels are handed to a visitor. `shadow` is such a visitor: it
 * labels each blob with its own shadow vertex and turns the overlaps into edges.
 */
#include "OstrelAux/BlobShadow.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>

namespace Ostrel::Aux::BlobShadow {

namespace {

/// Consecutive wires or channels that one blob has in one plane, from `beg` up to, but without, `end`.
struct Run {
    /// A packed `WirePlaneId`.
    int plane;
    int beg;
    int end;
    int label;

    // Compares the members in the order declared, plane first and then `beg`; the sweep in
    // `overlaps_of` depends on that order.
    auto operator<=>(const Run&) const = default;
};

/// The plane of a wire, and its number there.
std::pair<int, int> address(const IWire& wire, char view)
{
    if (view == 'w') {
        return {wire.planeid().ident(), wire.index()};
    }
    // Only the layer enters the plane, so wires of both faces that lead to one channel get equal
    // addresses.
    return {WirePlaneId(wire.planeid().layer(), 0).ident(), wire.channel()};
}

/// The runs of the slice's blobs, in ascending order.
std::vector<Run> runs_of_slice(const cluster_graph_t& cg, cluster_vertex_t slice, char view,
                               const std::vector<int>& labels)
{
    std::vector<Run> runs;
    std::vector<std::pair<int, int>> addresses;
    for (const cluster_vertex_t blob : neighbors_oftype<IBlob::pointer>(cg, slice)) {
        addresses.clear();
        for (const cluster_vertex_t other : neighbors(cg, blob)) {
            if (cg[other].code() == 'w') {
                addresses.push_back(address(*cg[other].wire(), view));
            }
        }
        std::ranges::sort(addresses);

        // Keeps a blob's first run from being merged into the last run of the blob before it.
        const size_t nbefore = runs.size();
        for (const auto& [plane, number] : addresses) {
            // `<=` also absorbs repeats, as when two wires share a channel: 4, 5, 5, 8 become the
            // runs 4 to 6 and 8 to 9, ends excluded.
            if (runs.size() > nbefore && runs.back().plane == plane && number <= runs.back().end) {
                runs.back().end = number + 1;
            } else {
                runs.push_back({plane, number, number + 1, labels[blob]});
            }
        }
    }
    std::ranges::sort(runs);
    return runs;
}

// Needs sorted runs: once a run starts at or past the end of `one`, so do all later ones in that
// plane, and the inner loop may stop. Runs 2 to 6 and 4 to 9 of two labels give the overlap 4 to
// 6.
std::vector<Overlap> overlaps_of(const std::vector<Run>& runs)
{
    std::vector<Overlap> overlaps;
    for (auto one = runs.begin(); one != runs.end(); ++one) {
        for (auto two = one + 1; two != runs.end() && two->plane == one->plane && two->beg < one->end;
             ++two) {
            if (const auto [tail, head] = std::minmax(one->label, two->label); tail != head) {
                overlaps.push_back({tail, head, one->plane, two->beg, std::min(one->end, two->end)});
            }
        }
    }
    return overlaps;
}

/// Leaves the first overlap of each pair of labels in each plane, in ascending order.
void keep_first(std::vector<Overlap>& overlaps)
{
    // `unique` drops only adjacent repeats, so sorting must come first; it also puts the lowest
    // `beg` of each pair in front, which is the one kept.
    std::ranges::sort(overlaps);
    const auto repeats = std::ranges::unique(overlaps, [](const Overlap& a, const Overlap& b) {
        return a.tail == b.tail && a.head == b.head && a.plane == b.plane;
    });
    overlaps.erase(repeats.begin(), repeats.end());
}

} // namespace

void visit_overlaps(const cluster_graph_t& cg, char view, const std::vector<int>& labels,
                    const std::function<void(std::vector<Overlap>)>& visit)
{
    // Must be checked here, because `address` takes any letter but 'w' to mean channels.
    if (view != 'w' && view != 'c') {
        raise<ValueError>("unknown shadow view '%s': use 'w' for wires or 'c' for channels",
                          view == '\0' ? std::string() : std::string(1, view));
    }
    for (const cluster_vertex_t slice : oftype(cg, 's')) {
        visit(overlaps_of(runs_of_slice(cg, slice, view, labels)));
    }
}

graph_t shadow(const cluster_graph_t& cg, char view)
{
    const std::vector<cluster_vertex_t> blobs = oftype(cg, 'b');
    graph_t shadows(blobs.size(), Graph{view});
    // Indexed by cluster vertex. Entries of other vertices stay 0, which does no harm since labels
    // are read only for blobs.
    std::vector<int> shadow_vertex(boost::num_vertices(cg));
    for (int vertex = 0; vertex < std::ssize(blobs); ++vertex) {
        shadows[vertex].desc = blobs[vertex];
        shadow_vertex[blobs[vertex]] = vertex;
    }

    visit_overlaps(cg, view, shadow_vertex, [&](std::vector<Overlap> overlaps) {
        keep_first(overlaps);
        for (const auto& [tail, head, plane, beg, end] : overlaps) {
            boost::add_edge(tail, head, Edge{beg, end, WirePlaneId(plane)}, shadows);
        }
    });
    return shadows;
}

} // namespace Ostrel::Aux::BlobShadow
