/*
 * Checks how the charges of blobs are fitted to the measures they touch, in two cluster filters
 * and in the functions that split a cluster into pieces and fit one piece. `Sketch` collects
 * vertices and edges by hand and builds a new cluster from them for each solve. Expected charges
 * are worked out by hand: a mean of the measures, less a penalty of weight times lambda. Where
 * lambda is quoted, it equals 1.5 times the scale (1000 unless set) over the summed charge of the
 * piece's measures. One test near the end uses simulated tracks instead.
 */
#include "OstrelImg/BlobSolving.h"
#include "OstrelImg/CSGraph.h"
#include "OstrelImg/ChargeSolving.h"

#include "OstrelAux/SimpleMeasure.h"
#include "OstrelImg/BlobDepoFill.h"
#include "OstrelImg/ImgData.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Clusters.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Tiling.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::FloatNear;
using testing::IsEmpty;
using testing::Pointwise;
namespace CS = Img::CS;

/// Builds a cluster of ident 3 from slices, measures and blobs. Blobs and measures have their vertices as
/// idents.
struct Sketch {
    cluster_vertex_t slice(int ident = 0, double first_start = 0)
    {
        // The start follows from the ident, so consecutive slices abut, and two slices with one
        // ident cover the same time although they are separate objects.
        return add(std::make_shared<Img::Data::Slice>(nullptr, ident, first_start + 2000.0 * ident, 2000));
    }

    cluster_vertex_t measure(float value, float uncertainty = 1)
    {
        // The arguments are evaluated before `add` runs, so the ident equals the vertex that the
        // measure is about to get.
        return add(std::make_shared<Aux::SimpleMeasure>(next_ident(), WirePlaneId(),
                                                        CS::value_t(value, uncertainty)));
    }

    // Links a new blob to its slice and to `others`, which may be measures or blobs of other
    // slices. Measures made within the argument list come before the blob: after one slice,
    // `s.blob(0, {s.measure(100)})` gives measure 1 and blob 2.
    cluster_vertex_t blob(cluster_vertex_t slice, const std::vector<cluster_vertex_t>& others,
                          float value = 0)
    {
        const cluster_vertex_t vertex =
            add(make_blob(next_ident(), value, {}, nodes[slice].slice(), nullptr));
        edges.emplace_back(slice, vertex);
        for (const cluster_vertex_t other : others) {
            edges.emplace_back(other, vertex);
        }
        return vertex;
    }

    int next_ident() const { return static_cast<int>(nodes.size()); }

    cluster_vertex_t add(const cluster_node_t& node)
    {
        nodes.push_back(node);
        return nodes.size() - 1;
    }

    ICluster::pointer cluster() const { return make_cluster(nodes, edges, 3); }

    ICluster::pointer solve(const std::string& config = "{}") const
    {
        return filtered<Img::ChargeSolving>(cluster(), config);
    }

    CS::graph_vector_t pieces() const
    {
        CS::graph_vector_t found;
        // Usable measures have a value of at least 10 and an uncertainty of at most 1e9, both
        // bounds included.
        CS::unpack(cluster()->graph(), std::back_inserter(found), {10, 1e9});
        return found;
    }

    std::vector<cluster_node_t> nodes;
    Edges edges;
};

std::vector<float> charges(const ICluster::pointer& cluster)
{
    std::vector<float> values;
    for (const IBlob::pointer& blob : blobs_of(cluster->graph())) {
        values.push_back(blob->value());
    }
    return values;
}

auto are_near(const std::vector<float>& expected)
{
    // `Pointwise` compares the lengths too, so a dropped blob also fails the match. The tolerance
    // is absolute: floats near 50000 are about 0.004 apart, so a much tighter one would fail on
    // rounding.
    return Pointwise(FloatNear(0.01f), expected);
}

std::vector<int> idents(const ICluster::pointer& cluster)
{
    std::vector<int> found;
    for (const cluster_node_t& node : nodes_of(cluster->graph())) {
        found.push_back(node.ident());
    }
    return found;
}

TEST(CSGraph, SplitsSlicesIntoPiecesOfUsableMeasures)
{
    Sketch s;
    const auto first = s.slice(0), second = s.slice(1);                                      // 0, 1
    // `faint` is below the bound for values and `dead` above the one for uncertainties, while
    // `barely` sits on both and stays usable.
    const auto faint = s.measure(9), dead = s.measure(50, 2e9), barely = s.measure(10, 1e9); // 2, 3, 4
    s.blob(second, {s.measure(20)});                                                         // 5, 6
    s.blob(first, {faint, barely});                                                          // 7
    s.blob(first, {faint, dead, s.measure(30)});                                             // 8, 9
    s.blob(first, {faint, dead});                                                            // 10
    s.blob(first, {barely});                                                                 // 11

    std::vector<std::string> found;
    for (const CS::graph_t& piece : s.pieces()) {
        found.push_back(String::format("%d.%d:", piece.prop.islice->ident(), piece.prop.index));
        for (const CS::edge_t& edge : piece.edges) {
            found.back() +=
                String::format(" %d-%d", piece.nodes[edge.blob].orig_desc, piece.nodes[edge.meas].orig_desc);
        }
    }
    // Blobs 7 and 11 share measure 4 and form one piece. Blobs 7 and 9 share only `faint`, which
    // does not join them, and blob 10 has no usable measure, so it is in no piece. The index
    // restarts in each slice.
    EXPECT_THAT(found, ElementsAre("0.0: 7-4 11-4", "0.1: 9-8", "1.0: 6-5"));

    const ICluster::pointer out = s.solve();
    EXPECT_EQ(out->ident(), 3);
    // The idents are the old vertices, so the gaps show what was dropped: measures 2 and 3 and
    // blob 10. The edges below use the new vertices, where the old 4 has become 2 and the old 11
    // has become 8.
    EXPECT_THAT(idents(out), ElementsAre(0, 1, 4, 5, 6, 7, 8, 9, 11));
    EXPECT_EQ(edges_of(out->graph()),
              (Edges{{1, 4}, {3, 4}, {0, 5}, {2, 5}, {0, 7}, {6, 7}, {0, 8}, {2, 8}}));
}

TEST(CSGraph, RejectsGraphsThatCannotBeSolved)
{
    // Each function spoils a sketch that can be solved, with slice 0, measure 1 and blob 2. The
    // last one ties measure 1 to a blob of a second slice.
    const std::pair<const char*, void (*)(Sketch&)> cases[] = {
        {"Blob has no measures", [](Sketch& s) { s.blob(0, {}); }},
        {"Slice graph has no slice", [](Sketch& s) { s.add(make_blob(0, 0, {}, nullptr, nullptr)); }},
        {"uncertainty 0 <=0", [](Sketch& s) { s.blob(0, {s.measure(10, 0)}); }},
        {"measure 1 has blobs in two slices", [](Sketch& s) { s.blob(s.slice(1), {1}); }},
    };
    for (const auto& [text, spoil] : cases) {
        Sketch s;
        s.slice();
        s.blob(0, {s.measure(100)});
        spoil(s);
        EXPECT_TRUE(raises<ValueError>([&] { s.solve(); }, text));
    }
}

TEST(CSGraph, ReportsTheFitOfAPiece)
{
    Sketch s;
    s.slice();
    s.blob(0, {s.measure(100, 2), s.measure(200, 2)});
    const CS::graph_t piece = s.pieces().at(0);

    // Lambda is 5, and the weight 1: the coefficient of 0.15 shrinks to nothing.
    const LogCapture capture(spdlog::level::info);
    // With the blob at 0, the residuals are the whole measures in units of their uncertainty: 100
    // / 2 and 200 / 2.
    EXPECT_DOUBLE_EQ(CS::solve(piece, {}, true).prop.chi2_base, 50 * 50 + 100 * 100);
    EXPECT_THAT(capture.lines(), testing::Contains("info: ress param 5 0.0005"));

    // Lambda is 0.05, so the blob gets 149.5.
    const CS::graph_t fitted = CS::solve(piece, {.scale = 10});
    // The blob is at the mean, 150, less 0.05 * 10 for lambda times the scale. It misses the
    // measures by 49.5 and 50.5, and the squares are divided by the variance of 4. The L1 term
    // takes the charge in units of the scale, 14.95.
    EXPECT_NEAR(fitted.prop.chi2_base, (49.5 * 49.5 + 50.5 * 50.5) / 4, 1e-9);
    EXPECT_NEAR(fitted.prop.chi2_l1, 2 * 0.05 * 14.95 * 2, 1e-9);

    EXPECT_TRUE(raises<ValueError>([&] { CS::solve(piece, {.config = CS::SolveParams::Config{7}}); },
                                   "SolveParams config 7 not defined"));
}

TEST(CSGraph, SolvesWithEdgesInEitherOrderAndIgnoresThoseWithinOneKind)
{
    using Node = CS::node_t;
    // The first edge names its blob first, the second its measure. The last two join blob to blob
    // and measure to measure, and have no part in the fit.
    const CS::graph_t piece{.prop = {},
                            .nodes = {{0, Node::meas, 0, {5e4, 1}},
                                      {1, Node::blob, 0, {0, 1}},
                                      {2, Node::meas, 1, {2e4, 1}},
                                      {3, Node::blob, 1, {0, 1}}},
                            .edges = {{1, 0}, {2, 3}, {1, 3}, {0, 2}}};
    const CS::graph_t solved = CS::solve(piece, {.config = CS::SolveParams::simple});
    // The solved piece lists its blobs before its measures, and its edges name the blob first,
    // whatever the order was in the input.
    EXPECT_THAT(solved.edges, ElementsAre(testing::FieldsAre(0, 2), testing::FieldsAre(1, 3)));
    // Each blob gets its measure less the penalty, of 1000 electrons.
    EXPECT_FLOAT_EQ(solved.nodes[0].value.value(), 49000);
    EXPECT_FLOAT_EQ(solved.nodes[1].value.value(), 19000);
}

TEST(ChargeSolving, ABlobOnItsOwnGetsTheMeanOfItsMeasuresLessThePenalty)
{
    Sketch s;
    s.slice();
    s.blob(0, {s.measure(10000, 100), s.measure(20000, 200)});
    // The weight of 9 times a lambda of 0.05, in units of 1000 electrons.
    constexpr float penalty = 450;
    // Whitening weighs each measure by the inverse of its variance: (10000 / 100² + 20000 / 200²)
    // / (1 / 100² + 1 / 200²) = 1.5 / 0.000125 = 12000. Without it, both count alike and the mean
    // is 15000.
    EXPECT_THAT(charges(s.solve()), are_near({12000 - penalty}));
    EXPECT_THAT(charges(s.solve("{'whiten': false}")), are_near({15000 - penalty}));
    EXPECT_THAT(charges(s.solve("{'solve_config': 'simple'}")), are_near({15000}));
    // Without the less certain measure, lambda is three times as large.
    EXPECT_THAT(charges(s.solve("{'meas_error_threshold': 150}")), are_near({10000 - 3 * penalty}));
}

TEST(Solving, AGhostAtTheCrossingOfTwoBlobsWiresGetsNothing)
{
    Sketch s;
    s.slice();
    const auto u1 = s.measure(5e4), v1 = s.measure(5e4), u2 = s.measure(2e4), v2 = s.measure(2e4);
    const auto w1 = s.measure(5e4), w2 = s.measure(2e4);
    s.blob(0, {u1, v1, w1});
    s.blob(0, {u1, v2, w2});
    s.blob(0, {u2, v2, w2});
    // The outer two blobs explain all six measures with 50000 and 20000, which leaves nothing for
    // the middle one. The weight of 9 then costs each of them 9000 electrons here, but only 9 in
    // `BlobSolving`.
    EXPECT_THAT(charges(s.solve("{'solve_config': 'simple'}")), are_near({41000, 0, 11000}));
    EXPECT_THAT(charges(filtered<Img::BlobSolving>(s.cluster())), are_near({49991, 0, 19991}));
}

TEST(Solving, WeightsFollowTheNeighboursInOtherSlices)
{
    struct Case {
        /// Slice and charge; the blob itself is in slice 5.
        std::vector<std::pair<int, float>> neighbors;
        // The weights expected from two strategies of `ChargeSolving` and from `BlobSolving`.
        float zelmor, simple, blob_solving;
    };
    // In these cases `zelmor` starts at 9 and is divided by 3 for an earlier neighbour and again
    // for a later one, where 300 electrons count and 299 do not. `simple` is 1 plus the number of
    // different other slice times, so two blobs in slice 6 count once and one in slice 5 not at
    // all. `BlobSolving` disregards the charge and divides 9 by 3 for each different slice,
    // another one at the blob's own time included, but stops at 1.
    const Case cases[] = {
        {{}, 9, 1, 9},
        {{{4, 299}, {6, 299}}, 9, 3, 1},
        {{{6, 300}, {6, 300}}, 3, 2, 3},
        {{{3, 300}, {4, 300}}, 3, 3, 1},
        {{{4, 300}, {5, 300}}, 3, 2, 1},
        {{{3, 0}, {4, 300}, {7, 300}}, 1, 4, 1},
    };
    // Far more nanoseconds than an int can hold.
    constexpr double late = 1e12;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.neighbors));
        Sketch s;
        const cluster_vertex_t own = s.slice(5, late);
        const cluster_vertex_t blob = s.blob(own, {s.measure(15000)});
        for (const auto& [slice, charge] : c.neighbors) {
            // Each neighbour gets a slice vertex of its own, even for an ident used before.
            // Whether the slice or the measure is made first is unspecified, so nothing may rely
            // on their vertices.
            s.blob(s.slice(slice, late), {blob, s.measure(100)}, charge);
        }
        // Lambda is 0.1, in units of 1000 electrons.
        const auto weight = [&](const std::string& strategy) {
            // A unit of weight costs 0.1 * 1000 = 100 electrons, so a charge of 14100 means a
            // weight of 9. The blob under test was added before its neighbours, so its charge is
            // the first.
            return (15000 - charges(s.solve("{'weighting_strategies': ['" + strategy + "']}")).front()) / 100;
        };
        EXPECT_FLOAT_EQ(weight("uniform"), 9);
        EXPECT_FLOAT_EQ(weight("zelmor"), c.zelmor);
        EXPECT_FLOAT_EQ(weight("simple"), c.simple);
        // Here a unit of weight costs a single electron, so the difference is the weight itself.
        EXPECT_FLOAT_EQ(15000 - charges(filtered<Img::BlobSolving>(s.cluster())).front(), c.blob_solving);
    }
}

TEST(ChargeSolving, EachStrategyWorksOnWhatTheOneBeforeHasLeft)
{
    Sketch s;
    s.slice();
    s.blob(0, {s.measure(15000)}); // 1, 2
    s.blob(0, {s.measure(3000)});  // 3, 4: nothing is left of it with the weight 9.

    const std::string config = "{'blob_value_threshold': 100, 'weighting_strategies': ";
    // Each blob is a piece with its own lambda, 0.1 and 0.5, which gives 15000 - 100 and 3000 -
    // 500. With the weight 9 the second would lose 4500, so it ends at 0, below the threshold, and
    // is dropped while its measure 3 stays.
    EXPECT_THAT(charges(s.solve(config + "['simple']}")), are_near({14900, 2500}));
    EXPECT_THAT(idents(s.solve(config + "['uniform']}")), ElementsAre(0, 1, 2, 3));
    // The second strategy fits the measures afresh, hence 14900 and not 14100 - 100. It also drops
    // measure 3, which has lost its blob.
    const ICluster::pointer twice = s.solve(config + "['uniform', 'simple']}");
    EXPECT_THAT(idents(twice), ElementsAre(0, 1, 2));
    EXPECT_THAT(charges(twice), are_near({14900}));
    EXPECT_EQ(blobs_of(twice->graph())[0]->uncertainty(), 0);

    // Without its key the list is empty, and nothing is solved.
    Img::ChargeSolving node;
    node.configure(json("{}"));
    ICluster::pointer out;
    node(s.cluster(), out);
    EXPECT_THAT(charges(out), ElementsAre(0, 0));
    EXPECT_EQ(blobs_of(out->graph())[0]->uncertainty(), 1);
}

TEST(ChargeSolving, APieceWithoutNetChargeGetsNone)
{
    // The measures sum to 0 and to -1000, for which a lambda that goes with the inverse of the sum
    // would be infinite or negative. The whitened mean would be about 4999, so the 0 does not come
    // from the fit. The lowered threshold is what lets the negative measure in.
    for (const float negative : {-5000.f, -6000.f}) {
        Sketch s;
        s.slice();
        s.blob(0, {s.measure(5000, 1), s.measure(negative, 100)});
        EXPECT_THAT(charges(s.solve("{'meas_value_threshold': -1e6}")), ElementsAre(0));
    }
}

TEST(ChargeSolving, RejectsUnknownNames)
{
    // An empty sketch is enough, so names are checked even when there is nothing to solve.
    EXPECT_TRUE(raises<ValueError>([] { Sketch().solve("{'weighting_strategies': ['uniform', 'best']}"); },
                                   "Unknown weighting strategy: best"));
    EXPECT_TRUE(raises<ValueError>([] { Sketch().solve("{'solve_config': 'best'}"); },
                                   "Unknown SolveParams::Config: best"));
}

TEST(BlobSolving, WeighsMeasuresByTheirChargeAndKeepsEveryVertex)
{
    Sketch s;
    s.slice(0);
    s.slice(1);
    // The charge itself serves as the variance, so the uncertainty of 1e12 has no effect, and 0
    // and -50 are left out.
    s.blob(0, {s.measure(100, 1e12), s.measure(400), s.measure(0), s.measure(-50)});
    // Without measures this blob loses its 70, while the next one, which has no slice, keeps its
    // 80.
    s.blob(0, {}, 70);
    s.add(make_blob(9, 80, {}, nullptr, nullptr));

    const ICluster::pointer out = filtered<Img::BlobSolving>(s.cluster());
    // The harmonic mean of 100 and 400 is 160.
    EXPECT_THAT(charges(out), are_near({160 - 9, 0, 80}));
    EXPECT_EQ(out->ident(), 0);
    EXPECT_EQ(idents(out), idents(s.cluster()));
    EXPECT_EQ(edges_of(out->graph()), s.edges);
}

TEST(Solving, RecoversTheChargeOfThirtyTracks)
{
    const Host::Event event = example_detector().simulate(30);
    const ICluster::pointer in = grouped(clustered(tile_frame(example_detector(), event.frame)));
    const auto share = [&](const ICluster::pointer& out) {
        return total_charge(out->graph()) / event.truth.charge;
    };

    const LogCapture capture;
    EXPECT_NEAR(share(filtered<Img::ChargeSolving>(in)), 1, 0.05);
    EXPECT_NEAR(share(filtered<Img::BlobSolving>(in)), 1, 0.05);
    // This comes before the fill, so only the two solvers have to be silent.
    EXPECT_THAT(capture.lines(), IsEmpty());

    Img::BlobDepoFill fill;
    configure(fill, String::format("{'speed': %g}", Host::simulated_drift_speed));
    ICluster::pointer filled;
    fill({in, event.truth.depos}, filled);
    // The band runs from 0.92 to 1: some charge may be lost in the fill, but none gained.
    EXPECT_NEAR(share(filled), 0.96, 0.04);
}

TEST(ChargeSolving, ChargesDoNotDependOnBlobIdents)
{
    // Four blobs on two by two measures, which any number of solutions fit equally well.
    Sketch s;
    s.slice();
    const auto u1 = s.measure(3e4), u2 = s.measure(3e4), v1 = s.measure(3e4), v2 = s.measure(3e4);
    const std::vector<cluster_vertex_t> blobs = {s.blob(0, {u1, v1}), s.blob(0, {u1, v2}),
                                                 s.blob(0, {u2, v1}), s.blob(0, {u2, v2})};
    const std::vector<float> expected = charges(s.solve());
    // The order advances before each pass, so the body runs for the 23 orders other than the
    // ascending one, and the loop ends when the order wraps around.
    for (std::array order{0, 1, 2, 3}; std::ranges::next_permutation(order).found;) {
        for (size_t position = 0; position < blobs.size(); ++position) {
            // Only the ident changes. Vertex, slice and edges stay, so the charges can be compared
            // position by position, and exactly.
            s.nodes[blobs[position]] = make_blob(order[position], 0, {}, s.nodes[0].slice(), nullptr);
        }
        EXPECT_EQ(charges(s.solve()), expected);
    }
}

} // namespace
