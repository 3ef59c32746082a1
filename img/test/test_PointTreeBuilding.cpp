/*
 * Checks how clusters of blobs become point trees stored in a tensor set. Helpers make blobs of
 * known shape, join them into cluster graphs, run the node and read the trees back, so the tests
 * see what a later reader of the tensors would. The first input gives the live tree, with sampled
 * points, and the second the dead tree, with corners. Most expectations compare whole datasets
 * with one built from the shape's known numbers.
 */
#include "OstrelImg/PointTreeBuilding.h"

#include "OstrelAux/SimpleCluster.h"
#include "OstrelAux/TensorDM.h"
#include "OstrelImg/ImgData.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Groupings.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Sampling.h"
#include "OstrelUtil/NamedFactory.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using PointCloud::Array;
using PointCloud::Dataset;
using PointCloud::Tree::node_t;
using testing::ElementsAre;
using testing::Key;

/// The part of the small detector that the w wires 10 to 11 cover: y from -300 to 300, z from 30 to 36.
RayGrid::Blob band(const WireRange& u = {1, 2})
{
    // Corners are crossings of layers 0 and 4, so their place does not depend on u and v. The u
    // range can thus vary without moving the shape. A w wire is 3 wide in z: 10 * 3 = 30 and 12 *
    // 3 = 36.
    return {bare_shape({u, {3, 4}, {10, 12}}).strips(),
            {{{0, 0}, {4, 10}}, {{0, 1}, {4, 10}}, {{0, 1}, {4, 12}}, {{0, 0}, {4, 12}}}};
}

/// Its charge is its ident, and its slice lasts 1000 ns.
IBlob::pointer blob(int ident, const RayGrid::Blob& shape = band(), double start = 1250)
{
    // The slice runs from 1250 to 2250 ns, which becomes the slice indices 2 to 4 in
    // scalar_of_band.
    const auto slice = std::make_shared<Img::Data::Slice>(nullptr, 0, start, 1000);
    return make_blob(ident, static_cast<float>(ident), shape, slice, small_detector().face());
}

/// Each blob is linked to a first vertex that is no blob, and `links` join blobs by their positions.
ICluster::pointer cluster(const IBlob::vector& blobs, const std::vector<std::pair<int, int>>& links = {},
                          int ident = 7)
{
    cluster_graph_t graph;
    // All blobs are neighbours of this vertex. If links through it counted, each cluster would
    // come out as a single group.
    boost::add_vertex(cluster_node_t(make_slice(*small_detector().anode, 0)), graph);
    for (const IBlob::pointer& member : blobs) {
        boost::add_edge(0, boost::add_vertex(cluster_node_t(member), graph), graph);
    }
    for (const auto& [a, b] : links) {
        // Vertex 0 is taken by the slice, so the blob at position n is vertex n + 1.
        boost::add_edge(a + 1, b + 1, graph);
    }
    return std::make_shared<Aux::SimpleCluster>(std::move(graph), ident);
}

// The text in keys is put in front of the samplers as it stands, so unless empty it must end with
// a comma.
ITensorSet::pointer build(const Img::PointTreeBuilding::input_vector& clusters,
                          const std::string& sampler = "{}", const std::string& keys = "")
{
    Img::PointTreeBuilding node;
    configure(node, "{" + keys + "'samplers': {'3d': '" + make_sampler(sampler) + "'}}");
    ITensorSet::pointer out;
    EXPECT_TRUE(node(clusters, out));
    return out;
}

std::unique_ptr<node_t> tree(const ITensorSet::pointer& set, const std::string& datapath)
{
    // A missing tree comes back as null, and turning that into an error keeps the tests from
    // following a null pointer.
    auto root = Aux::TensorDM::as_pctree(set->tensors(), datapath);
    if (!root) {
        raise<ValueError>("no tree at \"%s\"", datapath);
    }
    return root;
}

// The result refers into the tree, so the root has to be kept alive while it is used. A position
// past the end throws.
const PointCloud::Tree::named_pointclouds_t& clouds(const node_t& root, int group, int member = 0)
{
    return root.children().at(group)->children().at(member)->value.local_pcs();
}

// The element types count in the comparison as well: charge and centre are doubles, the other
// columns ints. All bounds but those of u are fixed, as band fixes them.
Dataset scalar_of_band(double charge, const Point& center, int npoints, const WireRange& u = {1, 2})
{
    return Dataset({{"charge", Array{charge}},
                    {"center_x", Array{center.x()}},
                    {"center_y", Array{center.y()}},
                    {"center_z", Array{center.z()}},
                    {"npoints", Array{npoints}},
                    {"slice_index_min", Array{2}},
                    {"slice_index_max", Array{4}},
                    {"u_wire_index_min", Array{u.first}},
                    {"u_wire_index_max", Array{u.second}},
                    {"v_wire_index_min", Array{3}},
                    {"v_wire_index_max", Array{4}},
                    {"w_wire_index_min", Array{10}},
                    {"w_wire_index_max", Array{12}}});
}

TEST(PointTreeBuilding, GroupsAndBlobsComeInVertexOrder)
{
    IBlob::vector blobs;
    for (int ident = 0; ident < 300; ++ident) {
        blobs.push_back(blob(ident));
    }
    // The extra arrays put the ident and the index of its blob on each point, so that the tree can
    // be matched with the input.
    const auto out = build({cluster(blobs, {{5, 1}, {4, 0}, {3, 5}}), cluster({})}, "{'extra': ['blob_.*']}");
    const auto live = tree(out, "pointtrees/7/live");

    std::vector<std::vector<int>> groups;
    size_t next_index = 0;
    for (const node_t* group : live->children()) {
        std::vector<int>& idents = groups.emplace_back();
        for (const node_t* member : group->children()) {
            const auto& pcs = member->value.local_pcs();
            idents.push_back(column<int>(pcs.at("3d"), "blob_ident").at(0));
            // The index counts blobs in tree order, not in vertex order: blob 4 follows blob 0 in
            // the first group and so has index 1.
            EXPECT_THAT(column<size_t>(pcs.at("3d"), "blob_index"), ElementsAre(next_index++));
            EXPECT_THAT(column<double>(pcs.at("scalar"), "charge"), ElementsAre(idents.back()));
        }
    }
    // The links 5-1 and 3-5 join 1, 3 and 5 although 1 and 3 are not linked directly. Groups are
    // ordered by their lowest member, and members ascend whatever the order of the links.
    std::vector<std::vector<int>> expected = {{0, 4}, {1, 3, 5}, {2}};
    for (int ident = 6; ident < std::ssize(blobs); ++ident) {
        expected.push_back({ident});
    }
    EXPECT_EQ(groups, expected);
    // A dead cluster without blobs still gives a tree, with no children.
    EXPECT_EQ(tree(out, "pointtrees/7/dead")->nchildren(), 0u);
    EXPECT_EQ(out->ident(), 7);
    EXPECT_EQ(out->metadata(), json("{}"));
}

TEST(PointTreeBuilding, TheCloudsOfLiveAndDeadBlobs)
{
    // The strips are those of band, but the single corner is at w wire 1, hence z = 3 below.
    const RayGrid::Blob one_corner(band().strips(), {{{0, 1}, {4, 1}}});
    const auto out =
        build({cluster({blob(1), blob(2, band({5, 9}))}), cluster({blob(3, one_corner), blob(4)})},
              "{'strategy': 'corner', 'tbins': 2, 'drift_speed': 0.5}");

    const auto live = tree(out, "pointtrees/7/live");
    EXPECT_THAT(clouds(*live, 0), ElementsAre(Key("3d"), Key("scalar")));
    EXPECT_EQ(clouds(*live, 1).at("3d").size_major(), 8u);
    // Four corners in two time bins make 8 points. The bins start at 1250 and 1750 ns, so the mean
    // x is 1500 * 0.5 = 750, and z = 33 lies midway between 30 and 36.
    EXPECT_EQ(clouds(*live, 0).at("scalar"), scalar_of_band(1, {750, 0, 33}, 8));
    EXPECT_EQ(clouds(*live, 1).at("scalar"), scalar_of_band(2, {750, 0, 33}, 8, {5, 9}));

    const auto dead = tree(out, "pointtrees/7/dead");
    EXPECT_THAT(clouds(*dead, 1), ElementsAre(Key("corner"), Key("scalar")));
    // A dead blob is not sampled, so it has no points and its centre stays at zero, while its wire
    // and time bounds are filled in as for a live one.
    EXPECT_EQ(clouds(*dead, 1).at("scalar"), scalar_of_band(4, {}, 0));
    EXPECT_THAT(column<double>(clouds(*dead, 0).at("corner"), "z"), ElementsAre(3));
    const Dataset& corners = clouds(*dead, 1).at("corner");
    // Corners are stored in the order of the shape and carry no drift position.
    EXPECT_THAT(column<double>(corners, "x"), ElementsAre(0, 0, 0, 0));
    EXPECT_THAT(column<double>(corners, "y"), ElementsAre(-300, 300, 300, -300));
    EXPECT_THAT(column<double>(corners, "z"), ElementsAre(30, 30, 36, 36));
}

TEST(PointTreeBuilding, NamesTheFacesOnlyOfBlobsOnSeveralFaces)
{
    // A live and a dead blob on the same wires at the same time touch only if they lie on one face.
    const IAnodeFace::vector& faces = wrapped_detector().anode->faces();
    // Both blobs share this slice, so time cannot be what keeps them apart.
    const auto slice = std::make_shared<Img::Data::Slice>(nullptr, 0, 1250, 1000);
    for (const int dead_face : {0, 1}) {
        SCOPED_TRACE(dead_face);
        const auto out = build({cluster({make_blob(1, 1, band(), slice, faces[0])}),
                                cluster({make_blob(2, 2, band(), slice, faces[dead_face])})});
        const auto live = tree(out, "pointtrees/7/live");
        const auto dead = tree(out, "pointtrees/7/dead");
        for (const auto& [root, face] : {std::pair(live.get(), 0), std::pair(dead.get(), dead_face)}) {
            const Dataset& scalar = clouds(*root, 0).at("scalar");
            // The column must be absent, not merely zero, when all blobs lie on one face. Once two
            // faces occur across the live and dead inputs, both trees have it.
            EXPECT_EQ(scalar.get("face") ? column<int>(scalar, "face") : std::vector<int>(),
                      dead_face == 0 ? std::vector<int>() : std::vector<int>{face});
        }
        const auto& live_cluster = *grouping_of(*live).children().front();
        // Wires and times agree in both rounds, so the face alone turns the one connection into
        // none.
        EXPECT_EQ(live_cluster.is_connected(*grouping_of(*dead).children().front(), 2).size(),
                  dead_face == 0 ? 1u : 0u);
    }
}

TEST(PointTreeBuilding, AShapeWithoutAPlaneHasNoWireRangeForIt)
{
    // The shape has a strip for layer 4 alone, which is the w plane.
    const RayGrid::Blob only_w({{4, {20, 22}}}, band().corners());
    const auto out = build({cluster({blob(0), blob(1, only_w), blob(2)})}, "{}",
                           "'multiplicity': 1, 'datapath': 'fixed', ");

    // The configured path has no %d, so the ident does not appear in it.
    const auto live = tree(out, "fixed/live");
    EXPECT_FALSE(clouds(*live, 1).at("scalar").get("u_wire_index_min"));
    EXPECT_THAT(column<int>(clouds(*live, 1).at("scalar"), "w_wire_index_max"), ElementsAre(22));
    // The blob after the odd one has its full set of columns again, so a column missing from one
    // blob does not spread to others.
    EXPECT_EQ(clouds(*live, 2).at("scalar"), scalar_of_band(2, {2, 0, 33}, 1));
    // With one input there is no dead tree at all, unlike the empty one that an input without
    // blobs gives.
    EXPECT_FALSE(Aux::TensorDM::as_pctree(out->tensors(), "fixed/dead"));
}

/// Gives only the odd blobs an array "odd".
struct UnevenSampler : IBlobSampler {
    Dataset sample_blob(const IBlob::pointer&, int blob_index) override
    {
        // The blob itself is not looked at, so a null pointer will do when the test calls this
        // directly for its expected value.
        Dataset cloud({{"x", Array{1.0 * blob_index}}, {"y", Array{0.0}}, {"z", Array{0.0}}});
        if (blob_index % 2) {
            cloud.add("odd", Array{blob_index});
        }
        return cloud;
    }
};

TEST(PointTreeBuilding, StoresWhateverASamplerReturns)
{
    // The node finds samplers by name, so this instance has to be made before it is configured.
    static_cast<INamedFactory*>(make_named_factory_factory<UnevenSampler, IBlobSampler>("Uneven"))->create();
    Img::PointTreeBuilding node;
    configure(node, "{'samplers': {'3d': 'Uneven'}}");

    const auto live = node.sample_live(cluster({blob(0), blob(1), blob(2)}));
    for (int index = 0; index < 3; ++index) {
        // Blobs 0 and 2 must come without the array "odd", not with a filled-in one.
        EXPECT_EQ(clouds(*live, index).at("3d"), UnevenSampler().sample_blob(nullptr, index));
    }
}

TEST(PointTreeBuilding, RefusesBadInput)
{
    const ICluster::pointer good = cluster({blob(0)});
    const ICluster::pointer cornerless = cluster({blob(0, {band().strips(), {}})});
    // Each case spoils one thing in an input that is otherwise good. A shape without corners gives
    // the sampler nothing to place points on, and the prefix renames the coordinates that the node
    // looks for. A slice at 2e12 ns would need an index above 3e9, more than an int holds.
    const struct {
        Img::PointTreeBuilding::input_vector clusters;
        std::string sampler;
        std::string message;
    } cases[] = {
        {{good, nullptr}, "{}", "missing 1 input tensors "},
        {{good}, "{}", "unexpected multiplicity got 1 want 2"},
        {{good, cluster({}, {}, 8)}, "{}", "ident mismatch between live and dead clusters"},
        {{cornerless, good}, "{'strategy': 'center'}", "empty point cloud"},
        {{cornerless, good}, "{'strategy': 'edge'}", "empty point cloud"},
        {{good, good}, "{'prefix': 'p'}", "no array \"x\""},
        {{good, cluster({blob(0, band(), 2e12)})}, "{}", "slice time 2e+12 ns"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(raises<ValueError>([&] { build(c.clusters, c.sampler); }, c.message));
    }
    // No input at all is not an error: the call succeeds and the output is null.
    EXPECT_FALSE(build({}));
}

TEST(PointTreeBuilding, NeedsOneOrTwoPortsAndA3dSampler)
{
    const std::string sampler = make_sampler("{}");
    const std::string other = "{'samplers': {'other': '" + sampler + "'}}";
    Img::PointTreeBuilding node;
    EXPECT_TRUE(raises<ValueError>([&] { configure(node, "{'multiplicity': 3}"); }, "must be 1 or 2"));
    // No "3d" sampler has been given up to this point, so the same text that is accepted further
    // down is refused here.
    EXPECT_TRUE(raises<ValueError>([&] { configure(node, other); }, "m_samplers must have \"3d\" sampler"));

    configure(node, "{'multiplicity': 1, 'samplers': {'3d': '" + sampler + "'}}");
    // Settings left out keep their earlier values: the "3d" sampler is still there, so this does
    // not throw, and the node still has one port.
    configure(node, other);
    EXPECT_EQ(node.input_types().size(), 1u);
}

} // namespace
