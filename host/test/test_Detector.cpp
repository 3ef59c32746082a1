/*
 * Checks the wire geometry of anode planes and the interpolation of waveforms against numbers that
 * can be worked out by hand. Some tests walk ready-made detectors, one of them with wrapped wires,
 * and compare what the plane's Pimpos, the face's ray grid and the channel lookup say of the same
 * wire. The others configure an AnodePlane or a WaveformMap of their own from small JSON texts.
 * For these, small_face gives a sound layout that a test changes before use, and a layout that is
 * refused must raise a ValueError whose message names the culprit.
 */
#include "OstrelHost/AnodePlane.h"
#include "OstrelHost/WaveformMap.h"

#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <climits>

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

namespace {

TEST(AnodePlane, WiresPimposAndRayGridAgree)
{
    for (const Detector& detector : {example_detector(), wrapped_detector()}) {
        for (const IAnodeFace::pointer& face : detector.anode->faces()) {
            const Point middle = (face->sensitive().min() + face->sensitive().max()) / 2;
            for (const IWirePlane::pointer& plane : face->planes()) {
                const Pimpos& pimpos = plane->pimpos();
                // Plane 0 is layer 2 of the ray grid and plane 2 is layer 4, so this offset has to
                // stay in step with the grid's numbering.
                const int layer = plane->planeid().index() + 2;
                const double pitch = face->raygrid().pitch_mags()[layer];
                EXPECT_GT(pimpos.distance(middle, 0), 0);
                // The wires fill the sensitive volume evenly along the pitch: 4 wires 3 apart
                // would put the middle at 3 * 4 / 2 = 6.
                EXPECT_NEAR(pimpos.distance(middle), pitch * plane->wires().size() / 2, 1e-9);
                EXPECT_EQ(pimpos.closest(-0.1), -1);

                for (const IWire::pointer& wire : plane->wires()) {
                    const double location = pimpos.distance(wire->center());
                    // Wire i lies in the middle of its own cell, so wire 0 is half a pitch from
                    // the edge. ASSERT ends the test at the first wire that is off, instead of
                    // repeating the failure for the rest.
                    ASSERT_NEAR(location, (wire->index() + 0.5) * pitch, 1e-9);
                    ASSERT_NEAR(face->raygrid().pitch_location(wire->center(), layer), location, 1e-9);
                    ASSERT_EQ(pimpos.closest(location), wire->index());
                    ASSERT_EQ(wire->planeid().face(), face->face_number());
                }
            }
        }
    }
}

TEST(AnodePlane, TheExampleHasItsWiresWhereTheyBelong)
{
    const IAnodeFace& face = *example_detector().face();
    const Pimpos& u = face.plane(0)->pimpos();
    EXPECT_NEAR((u.axis(1) - Vector(0, 0.5, std::sqrt(0.75))).magnitude(), 0, 1e-15);
    EXPECT_NEAR((u.axis(2) - Vector(0, -std::sqrt(0.75), 0.5)).magnitude(), 0, 1e-15);
    // Half of the pitch of 3, as the location of wire 0 is (0 + 0.5) * 3 = 1.5.
    EXPECT_EQ(face.plane(2)->wires().front()->center(), Point(0, 0, 1.5));
    EXPECT_EQ(face.plane(2)->wires().back()->channel(), 8191);
    EXPECT_TRUE(face.sensitive().inside(face.plane(0)->wires()[5]->center()));
}

TEST(AnodePlane, WrappedWiresShareTheirChannel)
{
    const IAnodePlane& anode = *wrapped_detector().anode;
    std::vector<std::pair<int, int>> segments;
    for (const IWire::pointer& wire : anode.channel(10)->wires()) {
        segments.emplace_back(wire->planeid().face(), wire->index());
    }
    // Plane 0 has 150 channels, so on face 0 the channel comes round again at wire 10 + 150 = 160.
    EXPECT_THAT(segments, ElementsAre(std::pair(0, 10), std::pair(0, 160), std::pair(1, 85)));
    EXPECT_EQ(anode.face(1)->plane(0)->channels().size(), 150);
    EXPECT_EQ(anode.channel(2000)->index(), 300);
    EXPECT_EQ(anode.channel_planeid(3000), WirePlaneId(kWlayer, 1));

    EXPECT_EQ(anode.face(2), nullptr);
    // Channel 150 is the first number after those of plane 0 and belongs to no plane. Lookups tell
    // this by a null or an index of -1 and don't throw.
    EXPECT_EQ(anode.channel(150), nullptr);
    EXPECT_EQ(anode.channel_planeid(150).index(), -1);
}

/// Three planes of two wires, with the channels 0 to 5.
Configuration small_face()
{
    // Planes 0 and 1 count up from a first channel and plane 2 lists its channels. The cases of
    // ABadLayoutIsNamed need both ways.
    return json(R"({'anode_x': 0, 'cathode_x': 9, 'y': [0, 9], 'z': [0, 9], 'planes': [
        {'angle': 1, 'pitch': 3, 'nwires': 2, 'first_channel': 0},
        {'angle': -1, 'pitch': 3, 'nwires': 2, 'first_channel': 2},
        {'angle': 0, 'pitch': 3, 'nwires': 2, 'channels': [4, 5]}]})");
}

TEST(AnodePlane, ChannelsMayEndAtTheLargestInt)
{
    Configuration cfg;
    cfg["faces"].append(small_face());
    cfg["faces"][0]["planes"][1]["first_channel"] = INT_MAX - 1;
    Host::AnodePlane anode;
    anode.configure(cfg);
    EXPECT_EQ(anode.face(0)->plane(1)->wires().back()->channel(), INT_MAX);
    // The idents are in ascending order, although plane 1, which has the largest, comes before
    // plane 2.
    EXPECT_THAT(anode.channel_idents(), ElementsAre(0, 1, 4, 5, INT_MAX - 1, INT_MAX));
}

TEST(AnodePlane, ABadLayoutIsNamed)
{
    const Configuration face = small_face();
    // Each case holds a change to the face, a change to its plane 2 and a part of the message. An
    // angle of 1 repeats that of plane 0, and channel 3 is already the last of plane 1.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"{'anode_x': null}", "{}", "face 0 lacks the key \"anode_x\""},
        {"{'cathode_x': 0}", "{}", "no drift volume"},
        {"{'z': [9, 0]}", "{}", "\"z\" of face 0"},
        {"{'planes': []}", "{}", "give three"},
        {"{}", "{'pitch': 0}", "plane 2 of face 0 has the \"pitch\" 0"},
        {"{}", "{'nwires': 3}", "lists 2 \"channels\""},
        {"{}", "{'first_channel': 4}", "plane 2 of face 0 gives both \"first_channel\" and \"channels\""},
        {"{}", "{'channels': [3, 4]}", "channel 3 reads wires of both V and W"},
        {"{}", "{'angle': 1}", "parallel"},
        {"{}", "{'angle': 60}", "plane 2 of face 0 has the \"angle\" 60: give it in radians, from -pi to pi"},
        {"{}", "{'angle': -3.1416}", "\"angle\" -3.1416: give it in radians"},
    };
    for (const auto& [face_change, w_change, message] : cases) {
        Configuration changed = face;
        changed["planes"][2] = overlay(face["planes"][2], json(w_change));
        Configuration cfg;
        cfg["faces"].append(overlay(changed, json(face_change)));
        EXPECT_TRUE(raises<ValueError>([&] { Host::AnodePlane().configure(cfg); }, message));
    }
}

TEST(WaveformMap, InterpolatesAndHoldsItsEnds)
{
    Host::WaveformMap map;
    configure(map, "{'waveforms': {'u': {'period': 2000, 'samples': [10, 30, 20]}}}");
    // Seven bins of 1000 are sampled at their lower edges, from -1000 to 5000. The waveform has 10
    // at 0, 30 at 2000 and 20 at 4000, so 1000 gives (10 + 30) / 2 = 20 and 3000 gives 25, while
    // times outside take the nearest end.
    EXPECT_THAT(map.waveform("u")->samples(Binning(7, -1000, 6000)), ElementsAre(10, 10, 20, 30, 25, 20, 20));
    EXPECT_EQ(map.waveform("v"), nullptr);
    EXPECT_TRUE(raises<ValueError>([&] { configure(map, "{'waveforms': {'v': {'period': 5}}}"); }, "\"v\""));
}

} // namespace
