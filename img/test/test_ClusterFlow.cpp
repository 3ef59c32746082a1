/*
 * Checks three nodes that filter, merge or unpack cluster graphs. The inputs are small chains, in
 * which a slice is vertex 0 and the blobs follow, so the expected vertices and edges can be
 * counted by hand. The tests also cover what becomes of idents, of graphs without blobs and of a
 * null input.
 */
#include "OstrelImg/BlobDeclustering.h"
#include "OstrelImg/DeadLiveMerging.h"
#include "OstrelImg/LCBlobRemoval.h"

#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

/// Ident 7: a slice, then a chain of blobs with these charges and descending idents.
ICluster::pointer chain(const std::vector<float>& charges)
{
    std::vector<cluster_node_t> nodes = {make_slice(*small_detector().anode, 0)};
    Edges edges;
    for (const float charge : charges) {
        // The edge goes in first, while the size is still the index of the coming blob. For one
        // charge this gives the edge 0-1 and a blob with ident 99.
        edges.emplace_back(nodes.size() - 1, nodes.size());
        nodes.emplace_back(
            make_blob(100 - static_cast<int>(nodes.size()), charge, {}, nodes[0].slice(), nullptr));
    }
    return make_cluster(nodes, edges, 7);
}

TEST(LCBlobRemoval, RemovesOnlyTheBlobsBelowTheThreshold)
{
    // A charge equal to the threshold stays, and so does NaN, which is not below anything.
    const ICluster::pointer in = chain({-1, 0, 9.5, 10, NAN});
    const std::vector<cluster_node_t> nodes = nodes_of(in->graph());
    EXPECT_THAT(nodes_of(filtered<Img::LCBlobRemoval>(in)->graph()),
                ElementsAre(nodes[0], nodes[2], nodes[3], nodes[4], nodes[5]));

    const ICluster::pointer out = filtered<Img::LCBlobRemoval>(in, "{'blob_value_threshold': 10}");
    EXPECT_THAT(nodes_of(out->graph()), ElementsAre(nodes[0], nodes[4], nodes[5]));
    EXPECT_EQ(edges_of(out->graph()), (Edges{{1, 2}}));
    EXPECT_EQ(out->ident(), 7);
}

TEST(DeadLiveMerging, PutsTheGraphsSideBySideUntilAnyPortEnds)
{
    Img::DeadLiveMerging node;
    configure(node, "{'multiplicity': 3}");
    EXPECT_TRUE(raises<ValueError>([&] { configure(node, "{'multiplicity': 0}"); },
                                   "DeadLiveMerging multiplicity must be > 0"));
    // The refused configuration has left the earlier multiplicity in force.
    EXPECT_EQ(node.input_types().size(), 3);

    const ICluster::pointer live = chain({1, 2}), dead = chain({4});
    ICluster::pointer out;
    // The graphs have 3, 2 and 2 vertices, so their edges shift by 0, 3 and 5. The repeated input
    // is copied twice: 3 + 4 + 4 = 11.
    node({live, dead, dead}, out);
    EXPECT_EQ(out->ident(), 0);
    EXPECT_EQ(edges_of(out->graph()), (Edges{{0, 1}, {1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(total_charge(out->graph()), 11);

    node({live, nullptr, dead}, out);
    EXPECT_EQ(out, nullptr);
}

TEST(BlobDeclustering, ListsTheBlobsInVertexOrder)
{
    Img::BlobDeclustering node;
    // A chain without blobs still yields a set, though an empty one.
    for (const ICluster::pointer& in : {chain({1, 2, 3}), chain({})}) {
        IBlobSet::pointer out;
        node(in, out);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->ident(), 7);
        EXPECT_EQ(out->slice(), nullptr);
        EXPECT_EQ(out->blobs(), blobs_of(in->graph()));
    }
}

} // namespace
