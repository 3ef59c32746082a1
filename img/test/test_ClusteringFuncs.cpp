/*
 * Checks the merging of clusters, the search for closest points and the passes that decide which
 * clusters belong together. Merging is tested on hand-made graphs. For the passes, adapters give
 * them one common signature, and tables hold pairs of scenes just inside and just outside a limit;
 * each scene becomes a tree, the pass runs on it, and the clusters left are counted. The remaining
 * tests cover what such pairs cannot show: options, clusters that may be used only once, and pair
 * tests called directly with arguments that a pass would not give them.
 */
#include "OstrelImg/ClusteringFuncs.h"

#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Scenes.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace {

using namespace Ostrel;
using namespace Ostrel::PointCloud::Facade;
using namespace Ostrel::Testing;
using testing::UnorderedElementsAre;

/// Clusters of one blob each, whose charge is their index.
std::unique_ptr<node_t> numbered_clusters(int count)
{
    // The index serves as charge, so that a merged cluster still shows which ones went into it.
    std::vector<TreeCluster> clusters;
    for (int index = 0; index < count; ++index) {
        clusters.push_back({live_blob({{0, 0, 10.0 * index}}, index)});
    }
    return make_tree(clusters);
}

// Keeps the order of the clusters and of the blobs in them, so a comparison of the result checks
// both orders as well as the contents.
std::vector<std::vector<double>> charges_of(const Grouping& grouping)
{
    std::vector<std::vector<double>> charges;
    for (const Cluster* cluster : grouping.children()) {
        charges.emplace_back();
        for (const Blob* blob : cluster->children()) {
            charges.back().push_back(blob->charge());
        }
    }
    return charges;
}

// The indices name clusters, while the edges name vertices by their position in the list. The two
// differ when the indices are not 0, 1, 2 and so on. An index of -1 stands for a vertex without a
// cluster.
cluster_connectivity_graph_t graph_of(const std::vector<int>& indices,
                                      const std::vector<std::pair<int, int>>& edges)
{
    cluster_connectivity_graph_t graph;
    for (const int index : indices) {
        boost::add_vertex(index, graph);
    }
    for (const auto& [from, to] : edges) {
        boost::add_edge(from, to, graph);
    }
    return graph;
}

TEST(MergeClusters, AppendsOneClusterForEachComponent)
{
    const auto tree = numbered_clusters(7);
    Grouping& live = grouping_of(*tree);
    // The set holds pointers to clusters that merging may replace. The check below therefore looks
    // the clusters up anew instead of keeping these pointers.
    cluster_set_t connected{live.children()[2], live.children()[4]};
    // The edge between 1 and 3 is given twice and must count once. The components are {0, 4, 6},
    // {1, 3}, {2} and {5}.
    auto graph = graph_of({0, 1, 2, 3, 4, 5, 6}, {{3, 1}, {1, 3}, {6, 4}, {0, 6}});

    merge_clusters(graph, live, connected);

    // The clusters that nothing joins come first, in their old order. The merged ones follow,
    // ordered by their lowest vertex.
    EXPECT_EQ(charges_of(live), (std::vector<std::vector<double>>{{2}, {5}, {0, 4, 6}, {1, 3}}));
    // Cluster 2 stays in the set, and the merger of 0, 4 and 6 takes the place of 4. The merger of
    // 1 and 3 enters although neither of them was in the set.
    EXPECT_THAT(connected, UnorderedElementsAre(live.children()[0], live.children()[2], live.children()[3]));
    EXPECT_EQ(live.children()[2]->npoints(), 3);
}

TEST(MergeClusters, SkipsVerticesWithoutClusterAndReportsAnEmptyResult)
{
    const auto tree = numbered_clusters(2);
    cluster_set_t connected;
    // Vertices 0 to 2 form a component through the vertex without a cluster, which adds nothing
    // itself, so clusters 1 and 0 merge in vertex order. Vertices 3 and 4 form a component without
    // any cluster. It still appends one, an empty one, and that causes the message.
    auto graph = graph_of({1, -1, 0, -1, -1}, {{0, 1}, {1, 2}, {3, 4}});

    testing::internal::CaptureStderr();
    merge_clusters(graph, grouping_of(*tree), connected);

    EXPECT_EQ(testing::internal::GetCapturedStderr(), "merge_clusters: empty live cluster on output!\n");
    EXPECT_EQ(charges_of(grouping_of(*tree)), (std::vector<std::vector<double>>{{1, 0}, {}}));
}

TEST(FindClosestPoints, TakesTheBetterOfTheWalksFromBothEnds)
{
    // The ends of a V are 30 and 20 mm from a line, and its middle is far away. The later end is the nearer.
    TreeCluster vee = blobs_along({100, 30, 0}, {150, 120, 0});
    // The second leg starts where the first one ends, so the cluster is a single bent track with
    // its far point in the middle.
    std::ranges::copy(blobs_along({150, 120, 0}, {200, 20, 0}), std::back_inserter(vee));
    const auto tree = make_tree({vee, blobs_along({0, 0, 0}, {600, 0, 0})});
    const Cluster& shorter = *grouping_of(*tree).children()[0];
    const Cluster& longer = *grouping_of(*tree).children()[1];

    Point on_shorter;
    Point on_longer;
    // A walk from the first end would settle at 30, since moving along the V leads away from the
    // line at first. The answer of 20 needs the walk from the other end.
    EXPECT_DOUBLE_EQ(Find_Closest_Points(shorter, longer, 200, 600, 0, on_shorter, on_longer), 20);
    EXPECT_EQ(on_shorter, Point(200, 20, 0));
    // With the clusters swapped, the distance must stay the same, and the output points must
    // follow the order of the clusters.
    EXPECT_DOUBLE_EQ(Find_Closest_Points(longer, shorter, 600, 200, 0, on_longer, on_shorter), 20);
    EXPECT_EQ(on_shorter, Point(200, 20, 0));
    EXPECT_NEAR(on_longer.x(), 200, 1e-9);
}

TEST(ClusteringPasses, AnEmptyClusterIsAnErrorHoweverFarTheOthers)
{
    // An empty cluster has no position to compare with the cut, so no pass may silently skip it as
    // out of reach.
    const auto tree = make_tree({blobs_along({5000, 0, 0}, {5200, 0, 0}), {}});
    cluster_set_t connected;
    EXPECT_TRUE(raises<ValueError>([&] { clustering_parallel_prolong(grouping_of(*tree), connected, 350); },
                                   "Find_Closest_Points: given empty cluster"));
}

using Pass = std::function<void(Grouping& live, const Grouping& dead, cluster_set_t& connected)>;

// The adapters hide the differing parameters of the passes, so that one table can hold them all.
// This is the one pass here that reads the dead grouping. The limits in its rows, such as 600 mm
// for a line, belong to the pass and are not set by an argument.
Pass live_dead()
{
    return [](auto& live, auto& dead, auto& connected) { clustering_live_dead(live, dead, connected, 2); };
}

// The length cut is not the limit for every kind of pair. With a cut of 600, a prolonged line is
// joined at a gap of 590 and not at 610, but an oblique one stops between 240 and 260, and one of
// shorter pieces between 140 and 160. The values are captured by copy, since the lambda outlives
// this call.
Pass regular(double length_cut, bool extend)
{
    return
        [=](auto& live, auto&, auto& connected) { clustering_regular(live, connected, length_cut, extend); };
}

// The cut of 350 does not bound all gaps: long parallel tracks are still joined at 790. For a line
// along the w wires the limit follows the pieces. Three times 105 is 315, so a gap of 300 passes
// and one of 340 does not.
Pass parallel_prolong()
{
    return [](auto& live, auto&, auto& connected) { clustering_parallel_prolong(live, connected, 350); };
}

// The cut of 12 lets a stub join a track at 11 but not at 13. Other shapes have limits of their
// own: two stubs stop between 9 and 11, and a track that ends on another is joined up to 19.
Pass close()
{
    return [](auto& live, auto&, auto& connected) { clustering_close(live, connected, 12); };
}

/// With the first cluster connected to a dead region.
Pass extend(int flag, double length_cut, int num_dead_try = 3)
{
    // The cluster is inserted when the pass runs, because it does not exist before. Swapping a
    // scene thus also changes which cluster counts as connected, and extend_dead starts from
    // connected clusters only. The 30 is the least length of a partner for extend_dead.
    return [=](Grouping& live, auto&, auto& connected) {
        connected.insert(live.children().front());
        clustering_extend(live, connected, flag, length_cut, 0, 30, num_dead_try);
    };
}

size_t count_after(const Pass& pass, const std::vector<TreeCluster>& clusters,
                   const std::vector<TreeCluster>& dead_clusters = {})
{
    // Both trees must stay alive until the count is taken, because the groupings and the pointers
    // in the set refer into them.
    const auto live = make_tree(clusters);
    const auto dead = make_tree(dead_clusters);
    cluster_set_t connected;
    pass(grouping_of(*live), grouping_of(*dead), connected);
    return grouping_of(*live).nchildren();
}

bool joins(const Pass& pass, const Scene& scene)
{
    // A scene has two live clusters, so a count of one means that they were joined. Its dead blobs
    // form a single dead cluster.
    return count_after(pass, scene.live(), {scene.dead()}) == 1;
}

// The order can matter in two ways: a pass may treat the first cluster of a pair differently, and
// extend marks the first one as connected.
bool joins_swapped(const Pass& pass, const Scene& scene)
{
    auto clusters = scene.live();
    std::ranges::reverse(clusters);
    return count_after(pass, clusters, {scene.dead()}) == 1;
}

// A pair of scenes that encloses one limit of a pass. A scene gives the first track, the gap and
// the second track, with lengths in millimetres. In {300, 4, 138} the length is followed by the
// tilt out of the wire planes and the direction within them, both in degrees. The second argument
// of a helper such as oblique turns the leg, so oblique(200, 25) bends by 25 degrees.
struct Case {
    // Starts with the pass and the rule that the case covers. It is printed on failure, and a
    // table row has no other label.
    const char* name;
    // Held by value, so one case can carry its own cuts. The rows for one pass may differ in them,
    // as the regular ones do with 600 and 300.
    Pass pass;
    // Lies just inside the limit. For a parallel line in the regular pass, three times the longer
    // piece of 140 is 420, and the gap here is 410.
    Scene joined;
    // Changes as little as possible from the other scene, so that the named rule alone explains
    // the difference. In the example with the limit of 420 only the gap grows, from 410 to 440. If
    // several values change at once, another rule could be what keeps the clusters apart.
    Scene apart;
};

// clang-format off
const Case symmetric_cases[] = {
    {"live-dead: a line, up to 60 cm", live_dead(),
     {oblique(300), oblique(590), oblique(200)}, {oblique(300), oblique(610), oblique(200)}},
    {"live-dead: any turn within the wire planes, up to 10 cm", live_dead(),
     {across_u(300), across_u(90), across_u(200, 80)}, {across_u(300), across_u(110), across_u(200, 80)}},
    {"live-dead: a track aims at a stub", live_dead(),
     {oblique(300), oblique(500), oblique(45, -70)}, {oblique(300), oblique(500), oblique(70, -70)}},
    {"live-dead: a bend of 25 degrees between tracks, but not between short pieces", live_dead(),
     {oblique(300), oblique(100), oblique(200, 25)}, {oblique(100), oblique(100), oblique(90, 25)}},
    {"live-dead: a bend of 52 degrees, up to 3 cm", live_dead(),
     {oblique(300), oblique(25), oblique(200, 52)}, {oblique(300), oblique(35), oblique(200, 52)}},
    {"live-dead: a bend of 100 degrees nearly within the wire planes, up to 3 cm", live_dead(),
     {across_u(300), across_u(25), {200, 7, 250}}, {across_u(300), across_u(35), {200, 7, 250}}},
    {"live-dead: a turn within the wire planes, unless it passes the direction of the v wires", live_dead(),
     {{300, 0.2, 90}, {200, 0.2, 90}, {200, 0.2, 110}}, {{300, 0.2, 110}, {200, 0.2, 110}, {200, 0.2, 130}}},

    {"regular: a line, up to 25 cm", regular(600, false),
     {oblique(400), oblique(240), oblique(400)}, {oblique(400), oblique(260), oblique(400)}},
    {"regular: a line of shorter pieces, up to 15 cm", regular(600, false),
     {oblique(400), oblique(140), oblique(200)}, {oblique(400), oblique(160), oblique(200)}},
    {"regular: a prolonged line, up to the cut", regular(600, false),
     {prolonged_w(200), prolonged_w(590), prolonged_w(200)}, {prolonged_w(200), prolonged_w(610), prolonged_w(200)}},
    {"regular: it is enough that one track aims along the gap", regular(600, false),
     {oblique(400), oblique(100, 6), oblique(400, -6)}, {oblique(400), oblique(100, 15), oblique(400, -6)}},
    {"regular: abutting ends bend by up to 18 degrees", regular(600, false),
     {oblique(300), oblique(25, 30), oblique(300, 15)}, {oblique(300), oblique(25, 30), oblique(300, 21)}},
    {"regular: a turn within the wire planes", regular(600, false),
     {across_u(300), across_u(100), across_u(300, 25)}, {across_u(300), across_u(100), across_u(300, 35)}},
    {"regular: a turn nearly within the wire planes, if one track tilts as the gap does", regular(600, false),
     {{300, 4, 138}, {100, 4, 150}, {300, -4, 162}}, {{300, -4, 138}, {100, 4, 150}, {300, -4, 162}}},
    {"regular: a parallel line, up to three times the longer piece", regular(600, false),
     {across_u(125), across_u(410), across_u(140)}, {across_u(125), across_u(440), across_u(140)}},
    {"regular: extension takes a sharper turn of a short piece", regular(300, true),
     {across_v(300), across_v(200), {300, 8, 80}}, {across_v(400), across_v(200), {400, 8, 80}}},
    {"regular: extension scans along a line", regular(300, true),
     {oblique(300), oblique(60), oblique(300, 17)}, {oblique(300), oblique(60), oblique(300, 55)}},
    {"regular: the w view opens no scan", regular(300, true),
     {prolonged_u(300), prolonged_u(120), prolonged_u(300, 17)}, {prolonged_w(300), prolonged_w(120), prolonged_w(300, 17)}},
    {"regular: long tracks in one plane are scanned without extension", regular(600, false),
     {{300, 0.2, 100}, {60, 0.2, 100}, {300, 0.2, 117}}, {{240, 0.2, 100}, {60, 0.2, 100}, {300, 0.2, 117}}},

    {"parallel: 25 mm is near enough across u, but not across v", parallel_prolong(),
     {across_u(700), across_u(25), {700, 7, 220}}, {across_v(700), across_v(25), {700, 7, 100}}},
    {"parallel: any turn across v, up to 2 cm", parallel_prolong(),
     {across_v(700), across_v(19), {700, 7, 100}}, {across_v(700), across_v(21), {700, 7, 100}}},
    {"parallel: a turn of 50 degrees passes across v, but not across u", parallel_prolong(),
     {{700, -4, 30}, {100, -4, 34}, {700, 4, 84}}, {{700, -4, 150}, {100, -4, 154}, {700, 4, 204}}},
    {"parallel: long tracks, up to 80 cm", parallel_prolong(),
     {across_u(700), across_u(790), across_u(700)}, {across_u(700), across_u(810), across_u(700)}},
    {"parallel: a short piece nearby may turn anywhere, across u", parallel_prolong(),
     {across_u(700), across_u(100), {500, 7, 230}}, {across_u(700), across_u(100), {700, 7, 230}}},
    {"parallel: a short piece nearby may turn anywhere, across v", parallel_prolong(),
     {across_v(700), across_v(100), {500, 7, 110}}, {across_v(700), across_v(100), {700, 7, 110}}},
    {"parallel: one track must tilt by less than 5 degrees", parallel_prolong(),
     {{200, 3, 150}, across_u(140), {200, -10, 200}}, {{200, 7, 150}, across_u(140), {200, -10, 200}}},
    {"parallel: the other may tilt by up to 20 degrees", parallel_prolong(),
     {across_u(200), {140, -3, 150}, {200, 17, 200}}, {across_u(200), {140, -3, 150}, {200, 23, 200}}},
    {"parallel and prolonged: a line along the w wires, up to three times its pieces", parallel_prolong(),
     {{105, 4, 0}, {300, 4, 0}, {105, 4, 0}}, {{105, 4, 0}, {340, 4, 0}, {105, 4, 0}}},
    {"prolonged: a track aims at a stub", parallel_prolong(),
     {prolonged_w(300), prolonged_w(300), prolonged_w(50, 40)}, {prolonged_w(300), prolonged_w(300, 10), prolonged_w(50, 40)}},
    {"neither: a line, up to 5 cm", parallel_prolong(),
     {oblique(300), oblique(45), oblique(300)}, {oblique(300), oblique(55), oblique(300)}},

    {"close: stubs, up to 1 cm", close(),
     {oblique(100), oblique(9), oblique(100, 60)}, {oblique(100), oblique(11), oblique(100, 60)}},
    {"close: a track ends on another, up to 2 cm", close(),
     {oblique(300), oblique(19), oblique(600, -90), 300}, {oblique(300), oblique(21), oblique(600, -90), 300}},
    {"close: a stub at a track, up to the cut", close(),
     {oblique(300), oblique(11, 90), oblique(60, 60)}, {oblique(300), oblique(13, 90), oblique(60, 60)}},
    {"close: the charge of a short track must face the gap", close(),
     {oblique(700), oblique(11, 90), oblique(200, 130)}, {oblique(700), oblique(11, 90), oblique(200, 90)}},
    {"close: a stub, unless most of it is a clump at its far end", close(),
     {oblique(102), oblique(11), oblique(200), 0, oblique(10)},
     {oblique(102), oblique(11), oblique(200), 0, oblique(10).spaced(0.1)}},
    {"close: a line, unless a track has few points near the gap", close(),
     {oblique(500).spaced(3), oblique(11), oblique(200)}, {oblique(500).spaced(5), oblique(11), oblique(200)}},
    {"close: a step aside, unless a long track is thin", close(),
     {oblique(700), oblique(11, 90), oblique(200)}, {oblique(700).spaced(3), oblique(11, 90), oblique(200)}},
    {"close: a slanted gap, with a bend of up to 30 degrees", close(),
     {oblique(700), oblique(11, 55), oblique(200, 27)}, {oblique(700), oblique(11, 55), oblique(200, 33)}},
    {"close: a step aside, with a bend of up to 25 degrees", close(),
     {oblique(700), oblique(7, 75), oblique(200, 19)}, {oblique(700), oblique(7, 75), oblique(200, 28)}},
    {"close: a branch beside a track, at up to 15 degrees", close(),
     {oblique(700), oblique(28, 90), oblique(200, 10).spaced(3), 100},
     {oblique(700), oblique(45, 90), oblique(200, 20).spaced(3), 100}},
    {"close: a right-angled corner, up to 6 mm", close(),
     {oblique(700), oblique(5.5), oblique(200, 90)}, {oblique(700), oblique(6.5), oblique(200, 90)}},

    {"extend prolonged: a line, up to the cut", extend(extend_prolonged, 1500),
     {prolonged_u(250), prolonged_u(1490), prolonged_u(150)}, {prolonged_u(250), prolonged_u(1510), prolonged_u(150)}},
    {"extend prolonged: only a stub may be askew", extend(extend_prolonged, 1500),
     {prolonged_u(250), prolonged_u(500), prolonged_u(80, 20)}, {prolonged_u(250), prolonged_u(500), prolonged_u(120, 20)}},
    {"extend prolonged: a track 15 cm along, up to 6 cm beside the end's line", extend(extend_prolonged, 1500),
     {prolonged_u(250), prolonged_u(160, 20), prolonged_u(300)}, {prolonged_u(250), prolonged_u(160, 24), prolonged_u(300)}},
    {"extend parallel: only from a level end", extend(extend_parallel, 300),
     {{500, 3, 30}, {200, 3, 30}, {100, 3, 30}}, {{500, 7, 30}, {200, 7, 30}, {100, 7, 30}}},
    {"extend parallel: from the bottom, and from over 40 cm", extend(extend_parallel, 300),
     {across_u(420), across_u(200), across_u(100)}, {across_u(380), across_u(200), across_u(100)}},
    {"extend regular: a track runs along the line", extend(extend_regular, 150),
     {oblique(500), oblique(140), oblique(500)}, {oblique(500), oblique(140), oblique(500, 60)}},
    {"extend regular: a parallel fragment, up to twice the cut", extend(extend_regular, 150),
     {across_u(500), across_u(290), across_u(200, 40)}, {across_u(500), across_u(310), across_u(200, 40)}},
    {"extend regular: a fragment prolonged in u, but not in w", extend(extend_regular, 150),
     {prolonged_u(500), prolonged_u(200), prolonged_u(200)}, {prolonged_w(500), prolonged_w(200), prolonged_w(200)}},
    {"extend regular: a fragment prolonged in v, up to twice the cut", extend(extend_regular, 150),
     {prolonged_v(500), prolonged_v(290), prolonged_v(200)}, {prolonged_v(500), prolonged_v(310), prolonged_v(200)}},
    {"extend regular: from the top of a bent track, unless its start and its knee lie farther apart", extend(extend_regular, 150),
     {{300, -40, 0}, {60, -40, 0}, {380, -57, 0}, 340, Leg{800, 20, 0}},
     {{300, -40, 0}, {60, -40, 0}, {380, -57, 0}, 340, Leg{800, 80, 0}}},
    {"extend regular: likewise from the latest end", extend(extend_regular, 150),
     {{300, 50, 180}, {60, 50, 180}, {380, 33, 180}, 340, Leg{800, 70, 0}},
     {{300, 50, 180}, {60, 50, 180}, {380, 33, 180}, 340, Leg{800, 10, 0}}},
};

// Only the first cluster is connected to a dead region.
const Case one_way_cases[] = {
    {"extend dead: only a long track is reached beyond the cut", extend(extend_dead, 600, 1),
     {oblique(500), oblique(790), oblique(550)}, {oblique(500), oblique(790), oblique(450)}},
    {"extend dead: only a stub may lie across", extend(extend_dead, 600),
     {across_u(500), across_u(200), across_u(40, 80)}, {across_u(500), across_u(200), across_u(70, 80)}},
    {"extend dead: the first track must aim too", extend(extend_dead, 600, 1),
     {oblique(500, 12), oblique(200), oblique(300)}, {oblique(500, 25), oblique(200), oblique(300)}},
    {"extend dead: a turn that two views hardly see, unless the gap is parallel", extend(extend_dead, 600, 1),
     {{500, 10, 90}, {200, 10, 90}, {300, 10, 115}}, {{500, 5, 90}, {200, 5, 90}, {300, 5, 115}}},
    {"extend dead: a track aims at a piece that lies askew, of up to 15 cm", extend(extend_dead, 600, 1),
     {oblique(500), oblique(200), oblique(130, 40)}, {oblique(500), oblique(200), oblique(170, 40)}},
};
// clang-format on

TEST(ClusteringPasses, JoinAPairAndLeaveItsNearMiss)
{
    // Both halves are needed. A pass that joins everything would satisfy the first, and one that
    // joins nothing the second. The checks do not stop at a failure, so one run reports all the
    // cases that fail.
    const auto check = [](const Case& c, const auto& join, const char* order) {
        EXPECT_TRUE(join(c.pass, c.joined)) << c.name << order;
        EXPECT_FALSE(join(c.pass, c.apart)) << c.name << order;
    };
    for (const Case& c : symmetric_cases) {
        check(c, joins, "");
        check(c, joins_swapped, " (swapped)");
    }
    // Not run swapped: the other cluster would then be the connected one, and a different track
    // would have to satisfy the conditions on length and aim.
    for (const Case& c : one_way_cases) {
        check(c, joins, "");
    }
}

TEST(ClusteringPasses, OptionsWidenWhatIsJoined)
{
    // The same scene as in the table row on scanning along a line, where extension is on and the
    // clusters are joined.
    const Scene bent{oblique(300), oblique(60), oblique(300, 17)};
    EXPECT_FALSE(joins(regular(300, false), bent));

    // The first cluster aims at the middle of the second, which only the second try looks at.
    const Scene grazing{oblique(500), oblique(250), oblique(450, 25), 200};
    // With one try, the point examined on the second cluster is not the one that the first aims
    // at.
    EXPECT_FALSE(joins(extend(extend_dead, 600, 1), grazing));
    // More tries than needed do no harm, even far more than three.
    for (const int num_dead_try : {2, 3, 100}) {
        EXPECT_TRUE(joins(extend(extend_dead, 600, num_dead_try), grazing)) << num_dead_try;
    }
    // The other way round, it takes the third try.
    EXPECT_FALSE(joins_swapped(extend(extend_dead, 600, 2), grazing));
    EXPECT_TRUE(joins_swapped(extend(extend_dead, 600, 3), grazing));

    // Straight, long and with a small gap, so nothing in the geometry keeps the clusters apart.
    // What prevents the join below is in turn no tries, a flag that selects no kind of extension,
    // and an empty set of connected clusters.
    const Scene line{oblique(500), oblique(50), oblique(500)};
    EXPECT_FALSE(joins(extend(extend_dead, 600, 0), line));
    EXPECT_FALSE(joins(extend(5, 600), line));
    EXPECT_FALSE(joins(
        [](auto& live, auto&, auto& none) { clustering_extend(live, none, extend_dead, 600, 0, 30, 3); },
        line));
}

TEST(ClusteringPasses, AShortClusterTiesNoTwoTogether)
{
    // Cuts a piece out of one straight line, between two distances in millimetres from the origin.
    // The leg passed in has length 1, so its step is the unit of both.
    const auto piece = [](const Leg& leg, double from, double to) {
        return blobs_along(leg.step() * from, leg.step() * to, 2);
    };

    const Leg any = oblique(1);
    // The gaps are 3 mm, well within the cut. The middle piece of 40 mm is below 50, so its first
    // join uses it up and the third piece stays alone. The outer two are 46 mm apart and cannot
    // join directly.
    EXPECT_EQ(count_after(close(), {piece(any, 0, 200), piece(any, 203, 243), piece(any, 246, 400)}), 2);
    // The same with the short piece first, so that it is the first member of both pairs rather
    // than the second of one.
    EXPECT_EQ(count_after(close(), {piece(any, 203, 243), piece(any, 0, 200), piece(any, 246, 400)}), 2);
    // At 60 mm the middle piece is no longer short. It joins both neighbours, and one cluster
    // remains.
    EXPECT_EQ(count_after(close(), {piece(any, 0, 200), piece(any, 203, 263), piece(any, 266, 400)}), 1);

    const Leg along = prolonged_u(1);
    const Pass pass = extend(extend_prolonged, 300);
    // Here the limit is 100 mm. The first piece takes the one of 80 mm, which is then lost to the
    // third. From the first to the third the gap is 480, beyond the cut of 300.
    EXPECT_EQ(count_after(pass, {piece(along, 0, 300), piece(along, 500, 580), piece(along, 780, 1100)}), 2);
    // At 120 mm the middle piece can be taken from both sides.
    EXPECT_EQ(count_after(pass, {piece(along, 0, 300), piece(along, 500, 620), piece(along, 780, 1100)}), 1);

    // Only a top end uses a cluster up, and only a top end heeds that.
    const Leg up = across_v(1);
    // The middle piece of 100 mm is short enough to be used up, yet all three join, because one
    // neighbour reaches it from its top and the other from its bottom.
    EXPECT_EQ(count_after(extend(extend_parallel, 300),
                          {piece(up, 0, 500), piece(up, 700, 800), piece(up, 1000, 1500)}),
              1);
}

// Not through the pass, which would go on to join the two from the end of the branch.
TEST(ClusteringExtend, ALongTrackTakesNoOtherThatMeetsItFarFromItsEnd)
{
    // Builds a track of 900 mm that starts at the origin, and a branch that leaves it at 10
    // degrees, `from_end` millimetres along. The test is asked about the end at the origin, with a
    // cut of 150.
    const auto takes_branch = [](double length, double from_end) {
        const Point end(0, 0, 0);
        const Point fork = end + oblique(from_end).step();
        const auto tree = make_tree({blobs_along(end, end + oblique(900).step(), 2),
                                     blobs_along(fork, fork + oblique(length, 10).step(), 2)});
        // The lengths are passed separately and must belong to the clusters in the same order.
        const Cluster& track = *grouping_of(*tree).children()[0];
        const Cluster& branch = *grouping_of(*tree).children()[1];
        return Clustering_4th_reg(track, branch, track.get_length(), branch.get_length(), end, 150);
    };
    // The branch is long and starts 170 mm from the end, so it is refused. The next two lines each
    // relax one condition: a start at 130 mm, or a branch of 750 mm.
    EXPECT_FALSE(takes_branch(850, 170));
    EXPECT_TRUE(takes_branch(850, 130));
    EXPECT_TRUE(takes_branch(750, 170));
}

// Not through the pass, which always puts the longer cluster first.
TEST(ClusteringLiveDead, TheShorterClusterMayComeFirst)
{
    // The third argument is the blob at which the first cluster meets the dead region. The first
    // leg is laid out towards the gap, so this is its last blob.
    const auto accepts = [](const Scene& scene) {
        const auto tree = make_tree(scene.live());
        const auto& clusters = grouping_of(*tree).children();
        return Clustering_live_dead_pair(*clusters[0], *clusters[1], *clusters[0]->children().back());
    };
    // A track aims at a stub.
    EXPECT_TRUE(accepts({oblique(45, -70), oblique(500), oblique(300)}));
    // At 70 mm the first cluster is too long to count as a stub, so its direction matters again.
    EXPECT_FALSE(accepts({oblique(70, -70), oblique(500), oblique(300)}));
    // Only the aim of the longer one counts.
    EXPECT_TRUE(accepts({oblique(100, 35), oblique(100), oblique(300)}));
    // Now the longer cluster is the one turned away by 35 degrees, and the aim of the shorter one
    // does not make up for it.
    EXPECT_FALSE(accepts({oblique(100), oblique(100), oblique(300, 35)}));
}

TEST(ClusteringLiveDead, RecordsTheClustersThatShareADeadOne)
{
    // Two unrelated tracks at one dead region, and a third alone at another.
    const auto live =
        make_tree({blobs_along({0, 0, 0}, {200, 0, 100}), blobs_along({250, 0, 400}, {100, 300, 400}),
                   blobs_along({900, 0, 2000}, {1000, 0, 2100})});
    // The first dead blob spans z from 100 to 400, where the first track ends and the second
    // begins. The other one starts at 2100, where the third track ends.
    const auto dead = make_tree(
        {{dead_blob({0, -10, 100}, {1000, 10, 400})}, {dead_blob({0, -10, 2100}, {1000, 10, 2200})}});
    // A copy of the list, made before the pass, so that the comparison below would notice a
    // cluster that was replaced or moved.
    const auto clusters = grouping_of(*live).children();
    cluster_set_t connected;

    clustering_live_dead(grouping_of(*live), grouping_of(*dead), connected, 2);
    EXPECT_EQ(grouping_of(*live).children(), clusters);
    // Sharing a dead cluster is enough to be recorded, even if the two are not joined. The third
    // track touches a dead cluster too, but shares it with no other, and stays out.
    EXPECT_THAT(connected, UnorderedElementsAre(clusters[0], clusters[1]));

    testing::internal::CaptureStderr();
    // The temporary dead tree lives until the end of this statement, which is long enough for the
    // call.
    clustering_live_dead(grouping_of(*live), grouping_of(*make_tree({})), connected, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: clustering_live: empty dead live cluster mapping, ndead=0 nlive=3\n");
}

} // namespace
