/*
 * Runs two diagnostic nodes over a small cluster graph and checks what they log or write, and that
 * the cluster is passed on. One just logs sizes; the other writes the shadows between groups of
 * linked blobs to a file in the working directory, starting it afresh for each cluster.
 */
#include "OstrelImg/ShadowGhosting.h"
#include "OstrelImg/TestClusterShadow.h"

#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Sketch.h"
#include "OstrelTesting/TempDir.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

/// Blobs 0 and 2 are linked; 0 shares a v wire with 1.
ICluster::pointer two_clusters()
{
    // Blobs 0 and 1 meet on v wire 1 of slice 0. Blob 2 has the same u wires as 1 but lies in
    // another slice, so there is one shadow, between the groups {0, 2} and {1}.
    return sketched(
        {{0, {{{0, 2}, {0, 2}, {0, 2}}}}, {0, {{{2, 4}, {1, 3}, {9, 10}}}}, {1, {{{2, 4}, {0, 2}, {0, 2}}}}},
        {{0, 2}});
}

TEST(ShadowGhosting, LogsSizesAndPassesItsInputOn)
{
    const ICluster::pointer in = two_clusters();
    Img::ShadowGhosting node;
    const LogCapture capture(spdlog::level::debug);
    ICluster::pointer out;
    node(in, out);
    EXPECT_EQ(out, in);
    node(nullptr, out);
    EXPECT_THAT(capture.lines(),
                ElementsAre("debug: nblobs=3", "debug: nclusters=2", "debug: EOS at call=1"));

    configure(node, "{'shadow_type': ''}");
    // configure accepts the setting, and the error comes with the next cluster.
    EXPECT_TRUE(raises<ValueError>([&] { node(in, out); }, "unknown shadow view"));
}

TEST(TestClusterShadow, RewritesItsFileForEachCluster)
{
    const TempDir dir;
    const ICluster::pointer in = two_clusters();
    const LogCapture capture(spdlog::level::debug);
    const ICluster::pointer out = filtered<Img::TestClusterShadow>(in);
    EXPECT_EQ(out->ident(), in->ident());
    EXPECT_EQ(edges_of(out->graph()), edges_of(in->graph()));
    EXPECT_THAT(
        capture.lines(),
        testing::IsSupersetOf({"debug: tail: 0, head: 1", "debug: cs_edges : 1 ", "debug: cs_vertices : 2 ",
                               "debug: nblobs_clusters : 3 ", "debug: nblobs_clusters_tmp : 2 "}));

    // A null input leaves the file from the previous call in place, and that is what is read next.
    filtered<Img::TestClusterShadow>(nullptr);
    const std::vector<cluster_vertex_t> blobs = oftype(in->graph(), 'b');
    // The numbers in braces are graph vertices, not blob idents.
    EXPECT_EQ(read_file("TestClusterShadow.log"),
              String::format("0 {%d %d } V-> 1 {%d } \n", blobs[0], blobs[2], blobs[1]));

    // A cluster without blobs does rewrite the file, leaving nothing of the earlier shadow.
    filtered<Img::TestClusterShadow>(make_cluster({}, {}));
    EXPECT_EQ(read_file("TestClusterShadow.log"), "");
}

TEST(TestClusterShadow, ReportsAFileThatFailsAndGoesOn)
{
    // The first can't be opened, and the second can't be written.
    for (const char* target : {".", "/dev/full"}) {
        const TempDir dir;
        // The node's file name is fixed, so a link of that name steers it to a target that fails.
        // The cluster still comes out, and one error is logged.
        std::filesystem::create_symlink(target, "TestClusterShadow.log");
        const LogCapture capture;
        EXPECT_TRUE(filtered<Img::TestClusterShadow>(two_clusters()));
        EXPECT_THAT(capture.lines(),
                    ElementsAre(testing::StartsWith("error: failed to write \"TestClusterShadow.log\"")));
    }
}

} // namespace
