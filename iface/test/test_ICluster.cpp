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

    IChannel::vector none;
};

TEST(ClusterGraph, NodesAreFoundByObjectAndNeighboursComeInVertexOrder)
{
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
    EXPECT_EQ(boost::num_edges(indexed.graph()), 3);
    EXPECT_THAT(indexed.neighbors(c), ElementsAre(a, b));
    EXPECT_THAT(indexed.neighbors(d), ElementsAre());

    cluster_indexed_graph_t copy(indexed.graph());
    copy.replace(a, d);
    EXPECT_THAT(neighbors_oftype<IMeasure::pointer>(copy, c), ElementsAre(d.measure(), b.measure()));
    EXPECT_THAT(neighbors_oftype<IBlob::pointer>(copy, c), ElementsAre());
    EXPECT_FALSE(indexed.has(d));
}

} // namespace
