/*
 * Checks that point trees, graphs and datasets survive the way into tensors and back, and that
 * tensors which contradict each other are refused. The hand-written small_tree is the reference:
 * by_path turns written tensors into the same form to compare with it, and by_hand turns it, whole
 * or with one array changed, into tensors to read. Comparing with fixed arrays as well as round
 * trips catches a mistake that the writer and the reader share.
 */
#include "OstrelAux/TensorDM.h"

#include "OstrelAux/SimpleTensor.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <numeric>

using namespace Ostrel;
using namespace Ostrel::Aux::TensorDM;
using PointCloud::Array;
using PointCloud::Dataset;
using PointCloud::Tree::node_t;
using PointCloud::Tree::Points;
using Testing::raises;

namespace {

using Arrays = std::map<std::string, Array>;

Dataset cloud(const Arrays& arrays)
{
    return Dataset(arrays);
}

Points holding(const std::string& name, const Arrays& arrays)
{
    return Points({{name, cloud(arrays)}});
}

// The word for a null tensor lets a table of lookups list its misses beside its hits.
std::string path_of(const ITensor::pointer& tensor)
{
    return tensor ? tensor->metadata()["datapath"].asString() : "nothing";
}

Arrays by_path(const ITensor::vector& tensors)
{
    Arrays arrays;
    for (const auto& tensor : tensors) {
        const Array array(tensor->dtype(), tensor->shape(), {tensor->data(), tensor->size()});
        // A failed emplace means that two tensors have one path, which a plain assignment to the
        // map would hide.
        EXPECT_TRUE(arrays.emplace(path_of(tensor), array).second) << path_of(tensor);
    }
    return arrays;
}

/// Tensors as a user would make them from the documented layout, for a tree at "t".
ITensor::vector by_hand(const Arrays& arrays)
{
    ITensor::vector tensors;
    for (const auto& [path, array] : arrays) {
        Configuration metadata;
        metadata["datapath"] = path;
        if (path == "t") {
            metadata["datatype"] = "pctree";
        }
        tensors.push_back(std::make_shared<Aux::SimpleTensor>(array, metadata));
    }
    return tensors;
}

// Goes down both trees together, so the order of children counts as well as their clouds. A null
// never equals anything, not even another null, so a read that gave no tree can't pass.
bool same_tree(const node_t* a, const node_t* b)
{
    return a && b && a->value.local_pcs() == b->value.local_pcs() &&
           std::ranges::equal(a->children(), b->children(), same_tree);
}

ITensor::vector joined(ITensor::vector head, const ITensor::vector& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// "t" lists each node's parent, depth first: 1 and 4 hang from the root, 2 and 3 from node 1. A
// cloud's own array, such as "t/3d", counts each node's rows, with -1 for a node that lacks the
// cloud and 0 for one whose cloud is empty. The arrays below it are the nodes' rows end to end, so
// "t/3d/x" has 2 + 0 + 1 = 3.
const Arrays small_tree{
    {"t", Array({-1, 0, 1, 1, 0})},        {"t/3d", Array({-1, -1, 2, 0, 1})},
    {"t/3d/x", Array({1.0, 2.0, 3.0})},    {"t/3d/t", Array({4.0f, 5.0f, 6.0f})},
    {"t/tag", Array({-1, 1, -1, -1, -1})}, {"t/tag/n", Array({7})},
};

TEST(TensorDM, ATreeHasTheDocumentedLayout)
{
    node_t root;
    node_t* const group = root.insert(holding("tag", {{"n", Array({7})}}));
    group->insert(holding("3d", {{"x", Array({1.0, 2.0})}, {"t", Array({4.0f, 5.0f})}}));
    // An empty cloud has to come back as one, so its count is 0 and not the -1 of a node without
    // it.
    group->insert(holding("3d", {{"x", Array(std::vector<double>())}, {"t", Array(std::vector<float>())}}));
    root.insert(holding("3d", {{"x", Array({3.0})}, {"t", Array({6.0f})}}));

    const ITensor::vector tensors = as_tensors(root, "t");
    EXPECT_EQ(by_path(tensors), small_tree);
    EXPECT_EQ(tensors.front()->metadata()["datatype"], "pctree");

    const auto read = as_pctree(by_hand(small_tree), "t");
    ASSERT_TRUE(same_tree(read.get(), &root));
    EXPECT_EQ(by_path(as_tensors(*read, "t")), small_tree);
}

TEST(TensorDM, CloudsThatDifferInTheirArraysComeBackUnchanged)
{
    const std::vector<int> numbers{1, 2, 3, 4, 5, 6};
    const Array matrix("i4", std::vector<size_t>{2, 3}, std::as_bytes(std::span(numbers)));

    // The clouds called "pc" differ in the names, types or shapes of their arrays, so their rows
    // can't all be joined into one set of arrays. The other names hold slashes, escapes,
    // layout-like words or nothing at all, and would clash with the paths if they were used as
    // they are.
    node_t root(holding("pc", {}));
    // The second round makes each layout come back after others have come between.
    for (int round = 0; round < 2; ++round) {
        root.insert(holding("pc", {{"x", Array({1.0 + round})}}));
        root.insert(holding("pc", {{"x", Array({round, 8})}}));
        root.insert(holding("pc", {{"x", matrix}}));
        root.insert(holding("pc", {{"x", Array({3.0})}, {"~layout", Array({4.0})}, {"~1/x", Array({5.0})}}));
        root.insert(holding("pc/x", {{"%2F", Array({round})}}));
        root.insert(holding("", {{"", Array({round})}}));
        root.insert(holding("bare", {}));
    }
    const ITensor::vector tensors = as_tensors(root, "t");
    EXPECT_TRUE(same_tree(as_pctree(tensors, "t").get(), &root));
    // The nodes with a lone "x" of doubles, one in each round, share the plain path: 1.0 + 0 and
    // 1.0 + 1.
    EXPECT_EQ(by_path(tensors).at("t/pc/x"), Array({1.0, 2.0}));

    const node_t alone;
    EXPECT_TRUE(same_tree(as_pctree(as_tensors(alone, ""), "").get(), &alone));
}

TEST(TensorDM, TensorsThatContradictEachOtherAreRefused)
{
    struct Case {
        std::string path;
        std::optional<Array> array; ///< None to leave the tensor out.
        std::string complaint;
    };
    // Each case puts one array in place of its namesake in the valid tree, or takes it out. In
    // {-1, 0, 0, 1, 0} node 2 is back under the root, which closes node 1, so node 3 can't hang
    // from it in depth-first order. The counts {-1, -1, 2, 1, 1} add up to 4 rows and {-1, -1, 1,
    // 0, 1} to 2, where "x" has 3. Without "t/tag/n" its cloud has no arrays, hence 0 rows to set
    // against the 1 counted.
    const Case cases[] = {
        {"t", Array(std::vector<int>()), "must start with its root"},
        {"t", Array({0, 0, 1, 1, 0}), "must start with its root"},
        {"t", Array({-1, -1, 1, 1, 0}), "node 1 has the parent -1"},
        {"t", Array({-1, 0, 2, 1, 0}), "node 2 has the parent 2"},
        {"t", Array({-1, 0, 0, 1, 0}), "node 3 has the parent 1"},
        {"t", Array({-1.0f, 0.0f}), "must be a list of \"i4\""},
        {"t/3d", Array({-1, -1, 2, 1}), "has 4 entries, but its tree has 5 nodes"},
        {"t/3d", Array({-1, -1, 2, 1, 1}), "counts more rows than the 3"},
        {"t/3d", Array({-1, -1, 1, 0, 1}), "counts fewer rows than the 3"},
        {"t/3d", Array({-1, -2, 2, 0, 1}), "node 1 -2 rows"},
        {"t/3d", Array({-1, -1, -1, -1, -1}), "belongs to no point cloud"},
        {"t/3d", std::nullopt, "belongs to no point cloud"},
        {"t/3d/x", Array({1.0, 2.0}), "\"x\" has 2 rows"},
        {"t/tag/n", std::nullopt, "counts more rows than the 0"},
        {"t/3d/~layout", Array({-1, -1, 0, -1, 0}), "node 3 0 rows of layout -1"},
        {"t/3d/~layout", Array({-1, -1, 0, 0, 1}), "counts more rows than the 0"},
    };
    for (const auto& [path, array, complaint] : cases) {
        Arrays arrays = small_tree;
        arrays.erase(path);
        if (array) {
            arrays.emplace(path, *array);
        }
        EXPECT_TRUE(raises<ValueError>([&] { as_pctree(by_hand(arrays), "t"); }, complaint)) << complaint;
    }
    const auto twice = joined(by_hand(small_tree), by_hand({{"t/tag/n", Array({8})}}));
    EXPECT_TRUE(raises<ValueError>([&] { as_pctree(twice, "t"); }, "two tensors have the data path"));
}

TEST(TensorDM, ATreeMayBeWideButNotAbsurdlyDeep)
{
    std::vector<int> parents(100000, 0);
    // Takes the parents by reference, so each call reads them as they are by then.
    const auto read = [&] { return as_pctree(by_hand({{"t", Array(parents)}}), "t"); };
    // Nodes 0 to 999 become a chain with the parents -1 to 998, and the other 99000 stay under the
    // root. With node 1 it has 99001 children.
    std::iota(parents.begin(), parents.begin() + 1000, -1);
    EXPECT_EQ(read()->nchildren(), 99001u);

    std::iota(parents.begin(), parents.end(), -1);
    EXPECT_TRUE(raises<ValueError>(read, "too deep at node 1000:"));
}

TEST(TensorDM, ALookupIsExactFirstThenAPatternAmongOneDatatype)
{
    const node_t tree(holding("live", {{"x", Array({1.0})}}));
    // The null at the head checks that both the index and the direct reads pass over it.
    ITensor::vector tensors{nullptr};
    for (const char* path :
         {"pointtrees/7", "pointtrees/7/dead", "pointtrees/8/live", "aXb", "a.b", "odd("}) {
        tensors = joined(tensors, as_tensors(tree, path));
    }
    const TensorIndex index(tensors);
    // Where several paths match a pattern, the first tensor wins, so "a.+b" finds "aXb" although
    // "a.b" matches too. The exact "a.b" still beats the earlier "aXb". "odd(" is no valid pattern
    // but is found exactly, and "even(" finds nothing rather than throwing. "live" fails because a
    // pattern has to match the whole path.
    const std::pair<const char*, const char*> cases[] = {
        {".*/live", "pointtrees/8/live"},
        {".*", "pointtrees/7"},
        {"a.b", "a.b"},
        {"a.+b", "aXb"},
        {"odd(", "odd("},
        {"even(", "nothing"},
        {"live", "nothing"},
    };
    for (const auto& [wanted, found] : cases) {
        EXPECT_EQ(path_of(index.get(wanted, "pctree")), found) << wanted;
    }
    // No tensor here has this datatype, so the third argument comes back.
    EXPECT_EQ(index.get(".*", "pcgraph", tensors.back()), tensors.back());

    // The tree that lies below this one's path is no cloud of it.
    EXPECT_TRUE(same_tree(as_pctree(tensors, "pointtrees/7").get(), &tree));
    EXPECT_FALSE(as_pctree(tensors, "live"));
    EXPECT_FALSE(as_pctree(ITensor::shared_vector(), ".*"));
}

TEST(TensorDM, GraphsAndDatasetsComeBackUnchanged)
{
    const Dataset nodes = cloud({{"x", Array({1.0, 2.0})}, {"a/b", Array({3.0f, 4.0f})}});
    const Dataset edges = cloud({{"tails", Array({0})}, {"heads", Array({1})}});
    // One graph lies at the empty path and the other at a path full of pattern characters. ".*"
    // matches both and takes the first, the one with edges.
    const TensorIndex index(
        joined(as_tensors(PointGraph(nodes, edges), ""), as_tensors(PointGraph(nodes), "g(1)/[a")));

    EXPECT_EQ(as_pointgraph(index, ".*").nodes(), nodes);
    EXPECT_EQ(as_pointgraph(index, ".*").edges(), edges);
    EXPECT_TRUE(as_pointgraph(index, "g.*").edges().empty());
    EXPECT_EQ(as_dataset(TensorIndex(as_tensors(nodes, "d")), "d"), nodes);

    EXPECT_TRUE(raises<ValueError>([&] { as_pointgraph(index, "h"); }, "\"pcgraph\" at \"h\""));
    EXPECT_TRUE(raises<ValueError>([&] { as_dataset(index, "h"); }, "\"pcdataset\" at \"h\""));
    // The last argument turns a missing dataset from an error into an empty one.
    EXPECT_TRUE(as_dataset(index, "h", true).empty());
}

} // namespace
