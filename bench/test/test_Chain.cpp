// The example's chain from end to end, on the small detector.

#include "OstrelBench/Chain.h"
#include "OstrelBench/ImageQuality.h"

#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleTensor.h"
#include "OstrelAux/SimpleTensorSet.h"
#include "OstrelHost/Failure.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

namespace {

using Results = std::map<int, ITensorSet::pointer>;

/// The results of one stream, by ident.
Results image(const std::vector<IFrame::pointer>& frames)
{
    // Built on the first call and then shared by all tests here, so each stream runs through a
    // chain that may have handled others before.
    static Bench::Chain chain = [] {
        Configuration overlay = json(R"({'components': [
            {'id': 'AnodePlane'}, {'id': 'FrameQualityTagging', 'config': {'nticks': 1000, 'global_threshold': 0.5}}]})");
        // Index 0 must remain the AnodePlane entry of the list above, as its configuration is
        // filled in here.
        overlay["components"][0]["config"] = small_detector().config;
        return Bench::Chain(OSTREL_EXAMPLES_DIR "/imaging.json", overlay);
    }();
    Results results;
    auto next = frames.begin();
    // A null frame ends the stream. The iterator stays at the end, so asking again gives null
    // again.
    chain.run([&] { return next == frames.end() ? nullptr : *next++; },
              [&](const ITensorSet::pointer& result) {
                  // `emplace` refuses a key it already has, so two results with one ident fail the
                  // test.
                  EXPECT_TRUE(results.emplace(result->ident(), result).second);
              });
    return results;
}

/// The bytes of each tensor, by data path.
std::map<std::string, std::string> arrays(const ITensorSet::pointer& result)
{
    std::map<std::string, std::string> all;
    for (const ITensor::pointer& tensor : *result->tensors()) {
        // Built with an explicit length, so zero bytes don't cut the string short and a comparison
        // covers every byte.
        all[tensor->metadata()["datapath"].asString()] = {reinterpret_cast<const char*>(tensor->data()),
                                                          tensor->size()};
    }
    return all;
}

// The tensor named after the tree holds one int per node, the root included. `at` throws if the
// result lacks that tree.
size_t count_nodes(const ITensorSet::pointer& result, const std::string& tree)
{
    return arrays(result).at("clusters/" + tree).size() / sizeof(int);
}

TEST(Chain, PicturesASmallEventWithDeadChannels)
{
    const std::vector<Host::Track> tracks = {{{50, -250, 100}, {400, 200, 500}},
                                             {{500, -200, 700}, {100, 250, 1100}},
                                             {{80, 220, 150}, {480, 260, 1000}}};
    std::set<int> dead;
    // Three runs of 16 channels: 96 to 111, 560 to 575 and 1040 to 1055.
    for (const int first : {96, 560, 1040}) {
        for (int channel = first; channel < first + 16; ++channel) {
            dead.insert(channel);
        }
    }
    const Host::Event event = small_detector().simulate(tracks, dead, 7);
    // The frame was simulated with ident 7, and its result is looked up by the same ident; `at`
    // throws if the chain gave none.
    const ITensorSet::pointer result = image({event.frame}).at(7);

    Bench::ImageQuality quality;
    quality.add(*result, event.truth);
    // Accepts ratios from 0.95 to 1.02, so slightly more charge may be solved than was deposited.
    EXPECT_NEAR(quality.solved_over_deposited(), 0.985, 0.035);
    EXPECT_GE(quality.charge_on_tracks(), 0.995);
    EXPECT_GE(quality.length_found(), 0.98);
    EXPECT_EQ(quality.whole_tracks(), 1);
    EXPECT_EQ(quality.pure_tracks(), 1);
    // More than the root alone, so the dead channels did leave something in their own tree.
    EXPECT_GT(count_nodes(result, "dead"), 1);
}

TEST(Chain, AFrameGivesTheSameArraysWhateverCameBeforeAndOddFramesPutNothingOutOfStep)
{
    const Detector& detector = small_detector();
    const IFrame::pointer last = detector.simulate(8, 3, 0.05, 5).frame;
    // The reference: the same frame sent as a stream of its own, before it is sent again behind
    // four others.
    const auto alone = arrays(image({last}).at(5));

    const IFrame::pointer first = detector.simulate(5, 2, 0.1, 1).frame;
    const IFrame::pointer all_zero = detector.simulate(0, 1, 0, 2).frame;
    // With 150 tracks this frame is expected to yield no result at all, which is why ident 3 is
    // absent from the keys below. The frames after it must still come out under their own idents.
    const IFrame::pointer too_busy = detector.simulate(150, 1, 0, 3).frame;
    const IFrame::pointer all_dead = detector.simulate(5, 1, 1, 4).frame;
    const Results results = image({first, all_zero, too_busy, all_dead, last});

    // The map sorts by ident, so this checks which results exist, not the order in which they
    // arrived.
    EXPECT_THAT(results, ElementsAre(testing::Key(1), testing::Key(2), testing::Key(4), testing::Key(5)));
    // Compares data paths and bytes exactly, with no tolerance for rounding.
    EXPECT_TRUE(arrays(results.at(5)) == alone);
    EXPECT_GT(count_nodes(results.at(5), "live"), 100);
    // A tree without clusters is just its root.
    EXPECT_EQ(count_nodes(results.at(2), "live"), 1);
    EXPECT_EQ(count_nodes(results.at(2), "dead"), 1);
    EXPECT_EQ(count_nodes(results.at(4), "live"), 1);
    // With every channel dead, nothing is live, but the dead tree has more than its root.
    EXPECT_GT(count_nodes(results.at(4), "dead"), 1);
}

TEST(Chain, AFrameWithoutAWienerSummaryIsAnError)
{
    const IFrame::pointer frame = small_detector().simulate(1).frame;
    // Rebuilt from the parts of a good frame, so that the lack of a summary is its only intended
    // difference.
    auto bare = std::make_shared<Aux::SimpleFrame>(0, 0, frame->traces(), frame->tick(), frame->masks());
    for (const std::string tag : {"gauss", "wiener"}) {
        // Both tags are present, but no summary is passed with them, so the check for the summary
        // is what must fail.
        bare->tag_traces(tag, frame->tagged_traces(tag));
    }
    EXPECT_TRUE(raises<Host::Failure>([&] { image({bare}); },
                                      "FrameQualityTagging: wiener threshold trace summary is empty"));
}

TEST(ImageQuality, CountsWhatCanBeCountedByHand)
{
    // Two tracks of 100 mm along z, at y = 0 and y = 500. Each blob has one point, its centre. Cluster 1
    // finds 40 mm of the first track; cluster 4 finds 20 mm of the first and 20 of the second, and holds a
    // ghost.
    const std::vector<double> y = {0, 0, 0, 500, 250}, z = {10, 30, 90, 50, 50}, x(5, 0.0);
    // Node 0 is the root, nodes 1 and 4 are clusters, and the other five are blobs: 2 and 3 belong
    // to cluster 1, and 5 to 7 to cluster 4. The `/3d/` and `/scalar/` arrays have one row for
    // each blob, in node order.
    const std::map<std::string, PointCloud::Array> tree = {
        {"", PointCloud::Array({-1, 0, 1, 1, 0, 4, 4, 4})},
        {"/3d", PointCloud::Array({-1, -1, 1, 1, -1, 1, 1, 1})},
        {"/3d/x", PointCloud::Array(x)},
        {"/3d/y", PointCloud::Array(y)},
        {"/3d/z", PointCloud::Array(z)},
        {"/scalar/center_x", PointCloud::Array(x)},
        {"/scalar/center_y", PointCloud::Array(y)},
        {"/scalar/center_z", PointCloud::Array(z)},
        {"/scalar/charge", PointCloud::Array({20.0, 20.0, 10.0, 22.0, 8.0})},
    };
    auto tensors = std::make_shared<ITensor::vector>();
    for (const auto& [name, array] : tree) {
        tensors->push_back(
            std::make_shared<Aux::SimpleTensor>(array, json("{'datapath': 'clusters/live" + name + "'}")));
    }
    Bench::ImageQuality quality;
    // The truth is the two tracks, no depositions, and a deposited charge of 100.
    quality.add(Aux::SimpleTensorSet(0, {}, tensors),
                {{{{0, 0, 0}, {0, 0, 100}}, {{0, 500, 0}, {0, 500, 100}}}, nullptr, 100});

    // The blobs hold 20 + 20 + 10 + 22 + 8 = 80 of the 100 deposited.
    EXPECT_DOUBLE_EQ(quality.solved_over_deposited(), 0.8);
    // The ghost's 8 lies 250 mm from either track, which leaves 72 of 80.
    EXPECT_DOUBLE_EQ(quality.charge_on_tracks(), 0.9);
    // Each point on a track covers 10 mm to either side, so 60 mm and 20 mm are found of 200 mm in
    // all.
    EXPECT_DOUBLE_EQ(quality.length_found(), 0.4);
    // Cluster 1 has 40 of the 60 mm found on the first track, short of 0.9; cluster 4 has all 20
    // mm found on the second.
    EXPECT_EQ(quality.whole_tracks(), 0.5);
    // Cluster 1 lies wholly on the first track. Cluster 4 has only 22 of its 40 on the second.
    EXPECT_EQ(quality.pure_tracks(), 0.5);
}

} // namespace
