#include "OstrelAux/BlobShadow.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <compare>

namespace Ostrel::Aux::BlobShadow {

namespace {

/// Consecutive wires or channels that one blob has in one plane, from `beg` up to, but without, `end`.
struct Run {
    /// A packed `WirePlaneId`.
    int plane;
    int beg;
    int end;
    size_t blob;

    auto operator<=>(const Run&) const = default;
};

struct Overlap {
    size_t tail;
    size_t head;
    int plane;
    int beg;
    int end;

    auto operator<=>(const Overlap&) const = default;
};

/// The plane of a wire, and its number there.
std::pair<int, int> address(const IWire& wire, char view)
{
    if (view == 'w') {
        return {wire.planeid().ident(), wire.index()};
    }
    return {WirePlaneId(wire.planeid().layer(), 0).ident(), wire.channel()};
}

/// The runs of the slice's blobs, which are named by `shadow_vertex`. In ascending order.
std::vector<Run> runs_of_slice(const cluster_graph_t& cg, cluster_vertex_t slice, char view,
                               const std::vector<size_t>& shadow_vertex)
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

        const size_t nbefore = runs.size();
        for (const auto& [plane, number] : addresses) {
            if (runs.size() > nbefore && runs.back().plane == plane && number <= runs.back().end) {
                runs.back().end = number + 1;
            } else {
                runs.push_back({plane, number, number + 1, shadow_vertex[blob]});
            }
        }
    }
    std::ranges::sort(runs);
    return runs;
}

/// The first overlap of each pair of blobs in each plane, in ascending order.
std::vector<Overlap> overlaps_of(const std::vector<Run>& runs)
{
    std::vector<Overlap> overlaps;
    for (auto one = runs.begin(); one != runs.end(); ++one) {
        for (auto two = one + 1; two != runs.end() && two->plane == one->plane && two->beg < one->end;
             ++two) {
            const auto [tail, head] = std::minmax(one->blob, two->blob);
            overlaps.push_back({tail, head, one->plane, two->beg, std::min(one->end, two->end)});
        }
    }
    std::ranges::sort(overlaps);
    const auto repeats = std::ranges::unique(overlaps, [](const Overlap& a, const Overlap& b) {
        return a.tail == b.tail && a.head == b.head && a.plane == b.plane;
    });
    overlaps.erase(repeats.begin(), repeats.end());
    return overlaps;
}

} // namespace

graph_t shadow(const cluster_graph_t& cg, char view)
{
    if (view != 'w' && view != 'c') {
        raise<ValueError>("unknown shadow view '%s': use 'w' for wires or 'c' for channels",
                          view == '\0' ? std::string() : std::string(1, view));
    }

    const std::vector<cluster_vertex_t> blobs = oftype(cg, 'b');
    graph_t shadows(blobs.size(), Graph{view});
    std::vector<size_t> shadow_vertex(boost::num_vertices(cg));
    for (size_t vertex = 0; vertex < blobs.size(); ++vertex) {
        shadows[vertex].desc = blobs[vertex];
        shadow_vertex[blobs[vertex]] = vertex;
    }

    std::vector<size_t> degree(blobs.size());
    for (const cluster_vertex_t slice : oftype(cg, 's')) {
        const std::vector<Overlap> overlaps = overlaps_of(runs_of_slice(cg, slice, view, shadow_vertex));
        for (const Overlap& overlap : overlaps) {
            ++degree[overlap.tail];
            ++degree[overlap.head];
        }
        for (const Overlap& overlap : overlaps) {
            shadows.out_edge_list(overlap.tail).reserve(degree[overlap.tail]);
            shadows.out_edge_list(overlap.head).reserve(degree[overlap.head]);
            boost::add_edge(overlap.tail, overlap.head,
                            Edge{overlap.beg, overlap.end, WirePlaneId(overlap.plane)}, shadows);
        }
    }
    return shadows;
}

} // namespace Ostrel::Aux::BlobShadow
