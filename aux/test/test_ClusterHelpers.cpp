/*
 * Checks the helpers for cluster graphs and the two ways to construct a `SimpleCluster` on small
 * graphs written as a string of kinds and a list of edges. Idents equal the vertex numbers at
 * first, so after filtering or merging they tell where each vertex came from, while `edge_list`
 * shows the new numbers in stored order.
 */
#include "OstrelAux/ClusterHelpers.h"

#include "OstrelAux/SimpleCluster.h"
#include "OstrelAux/SimpleMeasure.h"
#include "OstrelTesting/Blobs.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using testing::ElementsAre;

namespace {

using Edges = std::vector<std::pair<size_t, size_t>>;

/// Vertex i holds a blob ('b') or a measure ('m') of ident i.
cluster_graph_t make_graph(std::string_view kinds, const Edges& edges)
{
    cluster_graph_t graph;
    for (int ident = 0; const char kind : kinds) {
        boost::add_vertex(kind == 'b' ? cluster_node_t(Testing::make_blob(ident, 10, {}, nullptr, nullptr))
                                      : cluster_node_t(std::make_shared<Aux::SimpleMeasure>(ident)),
                          graph);
        ++ident;
    }
    for (const auto& [tail, head] : edges) {
        boost::add_edge(tail, head, graph);
    }
    return graph;
}

std::vector<int> idents(const cluster_graph_t& graph)
{
    std::vector<int> all;
    for (const auto vertex : GraphTools::mir(boost::vertices(graph))) {
        all.push_back(graph[vertex].ident());
    }
    return all;
}

Edges edge_list(const cluster_graph_t& graph)
{
    Edges all;
    for (const auto& edge : GraphTools::mir(boost::edges(graph))) {
        all.emplace_back(boost::source(edge, graph), boost::target(edge, graph));
    }
    return all;
}

TEST(ClusterHelpers, FilteringAndMergingKeepTheOrderOfVerticesAndEdges)
{
    // The edge 2-3 repeats 3-2 the other way round, and the graph keeps only the first.
    const auto graph = make_graph("bmbb", {{3, 2}, {0, 1}, {3, 1}, {2, 3}, {0, 2}});
    const auto not_first = [](cluster_vertex_t vertex) { return vertex != 0; };

    const auto filtered = Aux::filter_graph(graph, not_first);
    EXPECT_THAT(idents(filtered), ElementsAre(1, 2, 3));
    // Without vertex 0, the vertices 1, 2, 3 become 0, 1, 2. So 3-2 turns into 2-1 and 3-1 into
    // 2-0, and the edges at 0 are gone.
    EXPECT_EQ(edge_list(filtered), (Edges{{2, 1}, {2, 0}}));
    EXPECT_EQ(edge_list(Aux::without_blob_links(graph)), (Edges{{0, 1}, {3, 1}}));

    const auto merged = Aux::merge_graphs({filtered, graph});
    EXPECT_THAT(idents(merged), ElementsAre(1, 2, 3, 0, 1, 2, 3));
    // The second graph's vertices move up by the 3 of the first: its edge 3-2 becomes 6-5 and 0-1
    // becomes 3-4.
    EXPECT_EQ(edge_list(merged), (Edges{{2, 1}, {2, 0}, {6, 5}, {3, 4}, {6, 4}, {3, 5}}));
}

TEST(ClusterHelpers, OnlyBlobLinksMakeGroupsAndTheSmallestVertexNumbersThem)
{
    // Vertex 2 is a measure; if its edges counted, blob 4 would join the group of blob 0.
    const Components groups =
        Aux::blob_groups(make_graph("bbmbbbb", {{6, 3}, {5, 1}, {6, 0}, {2, 0}, {2, 4}}));
    EXPECT_EQ(groups.count, 3);
    // The groups are 0-3-6, 1-5 and 4 alone, numbered by their smallest vertices, and the measure
    // has -1.
    EXPECT_THAT(groups.number, ElementsAre(0, 1, -1, 0, 2, 1, 0));
}

TEST(SimpleCluster, CopiesAGraphOrTakesItWithoutACopy)
{
    auto graph = make_graph("bbm", {{2, 0}, {1, 0}});
    // A move keeps the vertices at their address, which tells it from a copy; adding an edge does
    // not move them.
    const cluster_node_t* storage = &graph[0];

    const Aux::SimpleCluster copy(graph, 1);
    boost::add_edge(1, 2, graph);
    // The edge added to the original afterwards must not show up in the copy.
    EXPECT_EQ(boost::num_edges(copy.graph()), 2);

    const Aux::SimpleCluster taken(std::move(graph), 2);
    EXPECT_EQ(&taken.graph()[0], storage);
    EXPECT_EQ(edge_list(taken.graph()), (Edges{{2, 0}, {1, 0}, {1, 2}}));
    EXPECT_THAT(neighbors_oftype<IBlob::pointer>(taken.graph(), 2), ElementsAre(0, 1));
    // Added as 1-0, but found from either end.
    EXPECT_TRUE(boost::edge(0, 1, taken.graph()).second);
}

} // namespace
