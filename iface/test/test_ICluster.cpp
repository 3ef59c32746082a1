// First, as a plug-in may have it: the graph must not depend on the order.
#include <boost/graph/adjacency_list.hpp>

#include "OstrelIface/ICluster.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using testing::ElementsAre;

namespace {

struct Measure : IMeasure {
    int ident() const override { return 7; }
    value_t signal() const override { return {}; }
    WirePlaneId planeid() const override { return WirePlaneId(); }
    const IChannel::vector& channels() const override { return none; }

    // A member, because `channels()` returns a reference that must live as long as the object.
    IChannel::vector none;
};

TEST(ClusterGraph, NodesAreFoundByObjectAndNeighboursComeInVertexOrder)
{
    // All four nodes report ident 7, so only the identity of the held object can tell them apart.
    const auto make = [] { return cluster_node_t(std::make_shared<Measure>()); };
    const cluster_node_t a = make(), b = make(), c = make(), d = make();
    EXPECT_EQ(a.code(), 'm');
    EXPECT_EQ(a.ident(), 7);
    EXPECT_THROW(a.blob(), std::bad_variant_access);

    cluster_indexed_graph_t indexed;
    indexed.edge(a, b);
    indexed.edge(c, b);
    indexed.edge(c, a);
    indexed.edge(a, c);
    EXPECT_THAT(oftype<IMeasure::pointer>(indexed), ElementsAre(a.measure(), b.measure(), c.measure()));
    // Four calls make three edges: a to c repeats c to a, as the graph is undirected.
    EXPECT_EQ(boost::num_edges(indexed.graph()), 3);
    // c was linked to b first, yet a comes first because its vertex is the lower one.
    EXPECT_THAT(indexed.neighbors(c), ElementsAre(a, b));
    EXPECT_THAT(indexed.neighbors(d), ElementsAre());

    cluster_indexed_graph_t copy(indexed.graph());
    copy.replace(a, d);
    // d takes over a's vertex and its edges, so it comes before b, just as a did.
    EXPECT_THAT(neighbors_oftype<IMeasure::pointer>(copy, c), ElementsAre(d.measure(), b.measure()));
    EXPECT_THAT(neighbors_oftype<IBlob::pointer>(copy, c), ElementsAre());
    // The copy has its own graph, so replacing a node there leaves the first one alone.
    EXPECT_FALSE(indexed.has(d));
}

/// Each vertex's neighbours, then the list of edges.
std::string drawn(const cluster_graph_t& graph)
{
    std::string text;
    for (const cluster_vertex_t vertex : GraphTools::mir(boost::vertices(graph))) {
        for (const cluster_vertex_t other : neighbors(graph, vertex)) {
            // Written without a separator, so vertex numbers must stay single digits for the text
            // to be clear.
            text += std::to_string(other);
        }
        text += "|";
    }
    for (const auto edge : GraphTools::mir(boost::edges(graph))) {
        text += " " + std::to_string(source(edge, graph)) + std::to_string(target(edge, graph));
    }
    return text;
}

TEST(ClusterGraph, BoostAddsAndRemovesAsWithSets)
{
    using Graph = cluster_graph_t;
    // Static, so the captureless lambdas below can use it and still convert to plain function
    // pointers.
    static const auto is_not_to_3 = [](const Graph::edge_descriptor& edge) { return edge.m_target != 3; };
    // The first two changes do nothing: 3-0 is already there as 0-3, and 1-2 never was. In the
    // last, removing vertex 1 renumbers 2 and 3 to 1 and 2, so the edges 03 and 02 become 02 and
    // 01.
    const std::pair<void (*)(Graph&), const char*> cases[] = {
        {[](Graph& g) { boost::add_edge(3, 0, g); }, "123|03|0|01| 03 01 02 31"},
        {[](Graph& g) { boost::remove_edge(1, 2, g); }, "123|03|0|01| 03 01 02 31"},
        {[](Graph& g) { boost::remove_edge(1, 0, g); }, "23|3|0|01| 03 02 31"},
        {[](Graph& g) { boost::remove_out_edge_if(0, is_not_to_3, g); }, "3|3||01| 03 31"},
        {[](Graph& g) { boost::clear_vertex(1, g); }, "23||0|0| 03 02"},
        {[](Graph& g) { boost::clear_vertex(1, g), boost::remove_vertex(1, g); }, "12|0|0| 02 01"},
    };
    for (const auto& [change, expected] : cases) {
        // Built afresh for each case, so that no change carries over into the next.
        Graph graph(4);
        // The second 0-3 adds nothing. The edge list keeps the order and direction of first
        // insertion (03 01 02 31), while neighbours are sorted by vertex.
        for (const auto& [tail, head] : {std::pair(0, 3), {0, 1}, {0, 3}, {0, 2}, {3, 1}}) {
            boost::add_edge(tail, head, graph);
        }
        change(graph);
        EXPECT_EQ(drawn(graph), expected);
    }
}

} // namespace
