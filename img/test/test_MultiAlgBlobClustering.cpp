/*
 * These tests run the clustering node on trees of live and dead clusters and look at the tree of
 * live clusters that comes out. Trees are packed into a tensor set by tensors_of, passed through a
 * freshly configured node by run, and unpacked again to compare blobs or merely count clusters. A
 * count that drops by one means that one join took place. The remaining tests cover missing input,
 * the display files and the limit on repeated passes.
 */
#include "OstrelImg/MultiAlgBlobClustering.h"

#include "OstrelAux/SimpleTensorSet.h"
#include "OstrelAux/TensorDM.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Scenes.h"
#include "OstrelTesting/TempDir.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <regex>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using namespace Ostrel::Aux::TensorDM;
using PointCloud::Tree::named_pointclouds_t;
using PointCloud::Tree::node_t;
using testing::Contains;
using testing::HasSubstr;

// Replaces %d in the configured paths and names the display files. The literal 7 in the tensor
// paths has to match it.
constexpr int ident = 7;

// A track that only the dead region at z from 300 to 600 mm ties together, and one that crosses near it.
const TreeCluster before_gap = blobs_along({100, 0, 100}, {200, 20, 300}, 5);
const TreeCluster after_gap = blobs_along({350, 50, 600}, {425, 65, 750}, 5);
const TreeCluster unrelated = blobs_along({100, 300, 400}, {500, -100, 300}, 5);
const TreeCluster dead_region{dead_blob({0, -10, 300}, {1000, 60, 600})};

// Both trees travel in one tensor set and are told apart only by the end of their paths.
ITensorSet::pointer tensors_of(const std::vector<TreeCluster>& live, const std::vector<TreeCluster>& dead)
{
    ITensor::vector tensors = as_tensors(*make_tree(live), "pointtrees/7/live");
    std::ranges::copy(as_tensors(*make_tree(dead), "pointtrees/7/dead"), std::back_inserter(tensors));
    return as_tensorset(tensors, ident);
}

ITensorSet::pointer run(const ITensorSet::pointer& in, const std::string& config = "{}")
{
    Img::MultiAlgBlobClustering node;
    configure(node, config);
    ITensorSet::pointer out;
    EXPECT_TRUE(node(in, out));
    return out;
}

/// The clouds of each blob of each cluster.
std::vector<std::vector<named_pointclouds_t>> contents(const std::unique_ptr<node_t>& root)
{
    std::vector<std::vector<named_pointclouds_t>> clusters;
    for (const node_t* cluster : root->children()) {
        // An entry is made even for a cluster without blobs. Order is kept on both levels, so
        // comparing two results also compares the order of clusters and blobs.
        clusters.emplace_back();
        for (const node_t* blob : cluster->children()) {
            clusters.back().push_back(blob->value.local_pcs());
        }
    }
    return clusters;
}

// The joined cluster is expected behind the untouched one, with the blobs of the first piece
// before those of the second. Turning on 'perf' must not change the result.
TEST(MultiAlgBlobClustering, MendsATrackAcrossADeadRegionAndKeepsEveryBlob)
{
    TreeCluster mended = before_gap;
    std::ranges::copy(after_gap, std::back_inserter(mended));
    const auto in = tensors_of({before_gap, unrelated, after_gap}, {dead_region});

    for (const std::string perf : {"false", "true"}) {
        const auto out = run(in, "{'inpath': 'pointtrees/%d', 'outpath': 'out/%d', 'perf': " + perf + "}");
        EXPECT_EQ(out->ident(), ident);
        EXPECT_EQ(out->metadata(), json("{}"));
        EXPECT_TRUE(contents(as_pctree(out->tensors(), "out/7/live")) ==
                    contents(make_tree({unrelated, mended})));
        EXPECT_TRUE(contents(as_pctree(out->tensors(), "out/7/dead")) == contents(make_tree({dead_region})));
    }

    // With this offset the dead region no longer ties the two pieces together, so all three
    // clusters remain.
    EXPECT_EQ(as_pctree(run(in, "{'dead_live_overlap_offset': -50}")->tensors(), "/live")->nchildren(), 3);
}

size_t count_after_chain(const std::vector<TreeCluster>& live, const std::vector<TreeCluster>& dead)
{
    return as_pctree(run(tensors_of(live, dead))->tensors(), "/live")->nchildren();
}

// Whether the scene's dead region is handed to the node or the gap is left as plain empty space.
enum class Gap { empty, dead };

/// A pair that only one pass of the chain joins, and a width of its gap that is just beyond that pass.
struct Link {
    // Printed when a check fails, to tell which pass lost its pair or reached too far.
    const char* name;
    // Not to be confused with scene.gap, which holds the length of the gap.
    Gap gap;
    Scene scene;
    // Replaces the length of the gap in the second run. In the first entry 590 is joined and 610
    // is not, which pins the reach of that pass between the two.
    double too_wide;
};

// clang-format off
const Link chain[] = {
    {"live-dead: a line of short pieces", Gap::dead,
     {oblique(300), oblique(590), oblique(200)}, 610},
    {"first extend dead: only the last 12 cm of a bent track aim at the other", Gap::dead,
     {oblique(120, 12), oblique(590), oblique(200, -12), 0, oblique(700, 32)}, 610},
    {"regular: a prolonged line of short pieces", Gap::empty,
     {prolonged_w(130), prolonged_w(590), prolonged_w(130)}, 610},
    {"regular with extension: a sharp turn nearly within the wire planes", Gap::empty,
     {across_v(300), across_v(290), {300, 8, 80}}, 310},
    {"parallel prolong: a short prolonged track aims at a stub", Gap::empty,
     {prolonged_w(180), prolonged_w(340), prolonged_w(50, 40)}, 360},
    {"close: a stub at a track", Gap::empty,
     {oblique(300), oblique(11), oblique(60, 60)}, 13},
    {"extend prolonged: a prolonged line", Gap::empty,
     {prolonged_u(250), prolonged_u(1490), prolonged_u(150)}, 1510},
    // Its 30 cm count from the centre of the track's last 5 cm.
    {"extend parallel: a nearly upright line within the wire planes", Gap::empty,
     {{500, 0.2, 10}, {265, 0.2, 10}, {500, 0.2, 10}}, 285},
    {"extend regular: two long tracks at a slight bend", Gap::empty,
     {oblique(500), oblique(140), oblique(500, 17)}, 160},
    {"last extend dead: all but the last 12 cm of a bent track aim at a short piece that lies askew", Gap::dead,
     {oblique(120, -18), oblique(590), oblique(100, 40), 0, oblique(700, 2)}, 610},
};
// clang-format on

TEST(MultiAlgBlobClustering, EachPassJoinsAPairOfItsOwnUpToItsReach)
{
    // Each scene runs through the whole chain, so the near miss has to stay out of reach of all
    // the passes, not just the one it is named for.
    for (const Link& link : chain) {
        const auto count = [&](const Scene& scene) {
            std::vector<TreeCluster> dead;
            if (link.gap == Gap::dead) {
                dead.push_back(scene.dead());
            }
            return count_after_chain(scene.live(), dead);
        };
        // A copy, since the table is constant. The dead region is asked for only after the change,
        // from the altered scene.
        Scene near_miss = link.scene;
        near_miss.gap.length = link.too_wide;
        EXPECT_EQ(count(link.scene), 1) << link.name;
        EXPECT_EQ(count(near_miss), 2) << link.name;
    }
}

// Four clusters go in, so 2 left means two joins and 3 means one.
TEST(MultiAlgBlobClustering, ALaterRoundExtendsAMendedTrackIfItIsLongerAndLessFar)
{
    // A track and two pieces of its line, of which the far one is in reach only from the near one. A speck
    // shares the track's dead region, which would not count otherwise, and stays apart.
    const auto count = [](double near_length, double second_gap) {
        const Leg track = oblique(420);
        const Scene near{track, oblique(400), oblique(near_length)};
        // The far piece is placed from the track's end, so its gap includes the near piece. In the
        // last case that gap is 400 + 50 + 340 = 790, less than the 840 of the first, and still
        // the piece stays out because the near one is too short.
        const Scene far{track, oblique(400 + near_length + second_gap), oblique(100)};
        const Scene speck{track, oblique(100, 60), oblique(20, 90)};
        // All the scenes begin with the same track, which therefore goes in once; index 1 picks
        // the other piece of each.
        return count_after_chain({near.live()[0], near.live()[1], far.live()[1], speck.live()[1]},
                                 {speck.dead()});
    };
    EXPECT_EQ(count(100, 340), 2);
    EXPECT_EQ(count(100, 360), 3);
    EXPECT_EQ(count(50, 340), 3);
}

TEST(MultiAlgBlobClustering, NeedsBothTrees)
{
    const LogCapture log;
    // An empty live tree is accepted, so the error is about the dead tree that isn't there.
    const auto live_alone = as_tensorset(as_tensors(*make_tree({}), "trees/live"));
    EXPECT_TRUE(
        raises<ValueError>([&] { run(live_alone); }, "Failed to get dead point cloud tree from \".*\""));
    // Both trees are missing here, and the live one is reported.
    EXPECT_TRUE(
        raises<ValueError>([&] { run(std::make_shared<Aux::SimpleTensorSet>(ident), "{'inpath': 'p%d'}"); },
                           "Failed to get live point cloud tree from \"p7\""));
    EXPECT_THAT(log.lines(),
                testing::ElementsAre("error: Failed to get dead point cloud tree from \".*/dead\"",
                                     "error: Failed to get live point cloud tree from \"p7/live\""));
}

TEST(MultiAlgBlobClustering, WritesDisplayFilesBeforeAndAfter)
{
    const TempDir dir;
    const auto in = tensors_of({before_gap, unrelated, after_gap}, {dead_region});
    // Cluster ids count from 0, so the last one is the number of clusters less one: 2 for the
    // three clusters before and 1 for the two after.
    const auto last_cluster = [](const std::string& file) {
        const Configuration ids = json(read_file(file))["cluster_id"];
        return ids[ids.size() - 1].asInt();
    };

    run(in, "{'vistel_dir': 'a/b'}");
    EXPECT_EQ(last_cluster("a/b/7/7-img.json"), 2);
    EXPECT_EQ(last_cluster("a/b/7/7-dead-live.json"), 1);
    // Has to be checked before the next run, which writes this file into the same directory.
    EXPECT_FALSE(std::filesystem::exists("a/b/7/7-channel-deadarea.json"));

    run(in, "{'vistel_dir': 'a/b', 'save_deadarea': true}");
    EXPECT_EQ(json(read_file("a/b/7/7-channel-deadarea.json")).size(), 1);

    // A plain file stands where the output directory should go, so taken/7 can't be created.
    write_file("taken", "");
    EXPECT_TRUE(raises<ValueError>([&] { run(in, "{'vistel_dir': 'taken'}"); }, "taken/7"));
}

TEST(MultiAlgBlobClustering, ExtendsACrowdedFrameOnlyOnce)
{
    // The limit lies between these two numbers: 1100 clusters still get three rounds, and 1101 get
    // one.
    for (const auto& [nclusters, repetitions] : {std::pair{1100, 3}, {1101, 1}}) {
        std::vector<TreeCluster> specks;
        for (int index = 0; index < nclusters; ++index) {
            specks.push_back({live_blob({{0, 0, 10.0 * index}})});
        }
        // The lines counted below are debug messages, so the level has to be lowered before the
        // node runs.
        const LogCapture log(spdlog::level::debug);
        run(tensors_of(specks, {dead_region}), "{'perf': true}");

        const auto lines = log.lines();
        EXPECT_THAT(lines, Contains(HasSubstr("debug: clustering extend 4 grouping <")).Times(repetitions));
        // The summary is one line, its own line ends escaped.
        const auto summary = std::ranges::find_if(lines, [](const std::string& line) {
            return line.starts_with(R"(debug: MultiAlgBlobClustering performance summary:\x0a)");
        });
        // Stops the test here, because the iterator is dereferenced below.
        ASSERT_NE(summary, lines.end());
        const std::regex entry(R"(\): clustering extend 4)");
        EXPECT_EQ(std::distance(std::sregex_iterator(summary->begin(), summary->end(), entry),
                                std::sregex_iterator()),
                  repetitions);
    }
}

} // namespace
