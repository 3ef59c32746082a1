/*
 * Checks the views that a tree of point clouds builds for a scope, meaning a cloud name, its
 * coordinates and a depth. A view lists the matching nodes and offers a k-d tree over their
 * points, with one block per node. Views are cached at the node they start from, and a node that
 * enters or leaves below drops them.
 */
#include "OstrelUtil/PointTree.h"

#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using namespace Ostrel::PointCloud;
using testing::ElementsAre;
using Testing::raises;
using testing::SizeIs;
using Tree::node_t;

namespace {

const Tree::Scope line{"line", {"x"}};

Tree::Points holding(const Dataset& cloud, const std::string& name = "line")
{
    return Tree::Points({{name, cloud}});
}

Dataset xs(const std::vector<double>& values, const std::string& name = "x")
{
    Dataset cloud;
    cloud.add(name, Array(values));
    return cloud;
}

TEST(PointTree, AViewHoldsTheScopesNodesDepthFirstOneBlockEach)
{
    node_t root(holding(xs({1})));
    node_t* const pointless = root.insert(holding(xs({})));
    node_t* const deep = pointless->insert(holding(xs({2, 3})));
    root.insert(holding(xs({9}), "other"));
    node_t* const arrayless = root.insert(holding({}));
    node_t* const last = root.insert(holding(xs({4})));

    auto& view = root.value.scoped_view(line);
    EXPECT_THAT(view.nodes(), ElementsAre(&root, pointless, deep, arrayless, last));
    EXPECT_EQ(view.npoints(), 4u);
    EXPECT_THAT(view.selections(), ElementsAre(SizeIs(1), SizeIs(1), SizeIs(1), SizeIs(0), SizeIs(1)));
    EXPECT_THAT(view.kd().points(), ElementsAre(ElementsAre(1, 2, 3, 4)));
    // The nodes without points take blocks 1 and 3, so a block number is also a place in the list
    // of nodes.
    EXPECT_THAT(view.kd().major_indices(), ElementsAre(0, 2, 2, 4));
    EXPECT_THAT(view.kd().minor_indices(), ElementsAre(0, 0, 1, 0));
    EXPECT_EQ(view.node_with_point(3), last);
    EXPECT_THROW(view.node_with_point(4), std::out_of_range);

    // Depth 2 stops at the children of the root, which leaves out deep.
    EXPECT_THAT(root.value.scoped_view({"line", {"x"}, 2}).nodes(),
                ElementsAre(&root, pointless, arrayless, last));
    // An equal scope finds the cached view; it need not be the same object.
    EXPECT_EQ(&root.value.scoped_view({"line", {"x"}}), &view);
}

TEST(PointTree, ViewsAreDroppedWhereANodeEntersOrLeaves)
{
    node_t root;
    node_t* const from = root.insert();
    node_t* const to = root.insert();
    node_t* const bystander = root.insert();
    node_t* const leaf = from->insert(holding(xs({1, 2})));
    for (node_t* node : {&root, from, to, bystander, leaf}) {
        node->value.scoped_view(line);
    }

    to->take_children(*from);
    EXPECT_FALSE(root.value.get_scoped(line));
    EXPECT_TRUE(bystander->value.get_scoped(line));
    // The subtree below leaf did not change, so its own view stays.
    EXPECT_TRUE(leaf->value.get_scoped(line));
    EXPECT_EQ(from->value.scoped_view(line).npoints(), 0u);
    EXPECT_EQ(to->value.scoped_view(line).npoints(), 2u);

    // A value that moves to another node must not point back to the old one.
    node_t elsewhere(std::move(leaf->value));
    EXPECT_THAT(elsewhere.value.scoped_view(line).nodes(), ElementsAre(&elsewhere));
}

TEST(PointTree, AMissingCoordinateFailsTheKdTreeEveryTimeButNotTheView)
{
    // The second cloud has no points either, which does not excuse the missing x.
    for (const Dataset& cloud : {xs({2}, "y"), xs({}, "y")}) {
        node_t root(holding(xs({1})));
        root.insert(holding(cloud));
        const auto& view = root.value.scoped_view(line);
        EXPECT_THAT(view.pcs(), ElementsAre(xs({1}), cloud));
        // The second attempt would show a half-built tree left over from the first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_TRUE(raises<ValueError>([&] { view.kd(); }, "no array \"x\""));
        }
    }
}

} // namespace
