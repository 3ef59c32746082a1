/*
 * Copies, merges, groups and sums up cluster graphs without changing the inputs. Filtering and
 * merging share one routine that appends vertices to an output graph, notes their new numbers and
 * then adds the edges between them. Grouping instead joins linked blobs in disjoint sets and
 * reports a number for each vertex.
 */
#include "OstrelAux/ClusterHelpers.h"

#include "OstrelAux/SimpleBlob.h"
#include "OstrelUtil/String.h"

#include <limits>

namespace Ostrel::Aux {

using GraphTools::mir;

namespace {

bool is_blob(const cluster_graph_t& graph, cluster_vertex_t vertex)
{
    return graph[vertex].code() == 'b';
}

// Adds to whatever `out` already holds, which is what lets `merge_graphs` call it repeatedly:
// after a graph of 5 vertices, the next one's vertices 0, 1, 2 become 5, 6, 7.
void append_graph(cluster_graph_t& out, const cluster_graph_t& in, const vertex_predicate_t& keep_vertex = {},
                  const edge_predicate_t& keep_edge = {})
{
    constexpr cluster_vertex_t dropped = std::numeric_limits<cluster_vertex_t>::max();

    std::vector<cluster_vertex_t> renumbered(boost::num_vertices(in), dropped);
    out.m_vertices.reserve(boost::num_vertices(out) + boost::num_vertices(in));
    for (const cluster_vertex_t vertex : mir(boost::vertices(in))) {
        if (!keep_vertex || keep_vertex(vertex)) {
            renumbered[vertex] = boost::add_vertex(in[vertex], out);
            // The degree in the input is an upper bound, since edges may be dropped but none are
            // added.
            out.out_edge_list(renumbered[vertex]).reserve(boost::out_degree(vertex, in));
        }
    }
    // Edges wait until all vertices are numbered, as either end may come late in the vertex order.
    for (const auto& edge : mir(boost::edges(in))) {
        const cluster_vertex_t tail = boost::source(edge, in);
        const cluster_vertex_t head = boost::target(edge, in);
        if (renumbered[tail] != dropped && renumbered[head] != dropped &&
            (!keep_edge || keep_edge(tail, head))) {
            boost::add_edge(renumbered[tail], renumbered[head], out);
        }
    }
}

} // namespace

cluster_graph_t filter_graph(const cluster_graph_t& graph, const vertex_predicate_t& keep_vertex,
                             const edge_predicate_t& keep_edge)
{
    cluster_graph_t kept;
    append_graph(kept, graph, keep_vertex, keep_edge);
    return kept;
}

cluster_graph_t without_blob_links(const cluster_graph_t& graph, const vertex_predicate_t& keep_vertex)
{
    // The test treats both ends alike, so the direction in which an edge is listed doesn't matter.
    // An edge with a blob at just one end stays.
    return filter_graph(graph, keep_vertex, [&graph](cluster_vertex_t tail, cluster_vertex_t head) {
        return !(is_blob(graph, tail) && is_blob(graph, head));
    });
}

cluster_graph_t merge_graphs(const std::vector<std::reference_wrapper<const cluster_graph_t>>& graphs)
{
    cluster_graph_t merged;
    for (const cluster_graph_t& graph : graphs) {
        append_graph(merged, graph);
    }
    return merged;
}

Components blob_groups(const cluster_graph_t& graph)
{
    // `number` first holds each blob's element in `sets`, then its group.
    std::vector<int> number(boost::num_vertices(graph), -1);
    DisjointSets sets;
    const std::vector<cluster_vertex_t> blobs = oftype(graph, 'b');
    for (const cluster_vertex_t blob : blobs) {
        number[blob] = static_cast<int>(sets.add());
        for (const cluster_vertex_t other : neighbors(graph, blob)) {
            // Skips vertices that aren't blobs and blobs not yet visited; the latter make the join
            // when their own turn comes. With blobs 2, 5 and 7 and an edge from 2 to 7, the join
            // happens at 7, and the groups are 0, 1 and 0.
            if (number[other] >= 0) {
                sets.join(number[blob], number[other]);
            }
        }
    }
    const Components groups = sets.components();
    for (const cluster_vertex_t blob : blobs) {
        // Reads the element and overwrites it with the group. Each blob is visited once, so a
        // group number is never mistaken for an element.
        number[blob] = groups.number[number[blob]];
    }
    return {std::move(number), groups.count};
}

IBlob::pointer with_charge(const IBlob& blob, float value, float uncertainty)
{
    // The ident stays the same, so it can't tell the new blob from the old one. The old
    // uncertainty is not carried over: leaving out the argument gives 0.
    return std::make_shared<SimpleBlob>(blob.ident(), value, uncertainty, blob.shape(), blob.slice(),
                                        blob.face());
}

GraphSummary summarize(const cluster_graph_t& graph)
{
    GraphSummary summary;
    summary.nvertices = boost::num_vertices(graph);
    summary.nedges = boost::num_edges(graph);
    for (const cluster_vertex_t vertex : mir(boost::vertices(graph))) {
        const cluster_node_t& node = graph[vertex];
        summary.nchannels += node.code() == 'c';
        summary.nwires += node.code() == 'w';
        summary.nslices += node.code() == 's';
        summary.nmeasures += node.code() == 'm';
        if (node.code() == 'b') {
            ++summary.nblobs;
            // Floating-point sums depend on the order of their terms, so walking by vertex number
            // keeps the result repeatable for a given graph.
            summary.blob_charge += {node.blob()->value(), node.blob()->uncertainty()};
        }
    }
    return summary;
}

std::string dumps(const cluster_graph_t& graph)
{
    const GraphSummary s = summarize(graph);
    return String::format(
        "vertices=%d edges=%d channels=%d wires=%d blobs=%d slices=%d measures=%d charge=%s", s.nvertices,
        s.nedges, s.nchannels, s.nwires, s.nblobs, s.nslices, s.nmeasures, s.blob_charge);
}

} // namespace Ostrel::Aux
