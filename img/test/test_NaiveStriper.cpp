/*
 * These tests check how the channels of one slice are grouped into stripes of neighbouring wires.
 * The helper striped builds a slice, runs the striper, checks order and charges, and returns plain
 * sets of channel idents to compare.
 */
#include "OstrelImg/NaiveStriper.h"

#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using Groups = std::set<std::set<int>>;

/// The channel idents of each stripe. Checks on the way that all keep the order of the slice's activity.
Groups striped(const Detector& detector, const std::vector<int>& channels, const std::string& keys = "{}")
{
    std::map<int, ISlice::value_t> activity;
    for (const int channel : channels) {
        // Ten times the ident, so that each value in a stripe can be traced back to its channel.
        activity[channel] = {10.0f * channel, 1};
    }
    const ISlice::pointer slice = make_slice(*detector.anode, 7, activity);
    const auto position = [&](const auto& value) {
        return std::distance(slice->activity().begin(), slice->activity().find(value.first));
    };

    Img::NaiveStriper striper;
    configure(striper, keys);
    IStripeSet::pointer set;
    EXPECT_TRUE(striper(slice, set));
    EXPECT_EQ(set->ident(), 7);
    EXPECT_TRUE(std::ranges::is_sorted(set->stripes(), {}, &IStripe::ident));

    Groups groups;
    for (const IStripe::pointer& stripe : set->stripes()) {
        // A stripe is named after the place of its first channel in the slice's activity. With
        // at(0), an empty stripe would throw.
        EXPECT_EQ(stripe->ident(), position(stripe->values().at(0)));
        EXPECT_TRUE(std::ranges::is_sorted(stripe->values(), {}, position));
        std::set<int> group;
        for (const auto& [channel, value] : stripe->values()) {
            EXPECT_EQ(value, 10 * channel->ident());
            group.insert(channel->ident());
        }
        groups.insert(group);
    }
    return groups;
}

// Without settings the result is that of a gap of 1. A gap of 2 also takes in 7, and -1 sets no
// limit, so even 300 joins. Channel 384 stays apart throughout, though its wire 8 would follow
// wire 7 if planes were ignored.
TEST(NaiveStriper, JoinsWiresOfOnePlaneAcrossTheGap)
{
    const Detector& detector = small_detector();
    // The last is wire 8 of the next plane.
    const std::vector<int> channels = {4, 5, 7, 300, 384};
    EXPECT_EQ(striped(detector, channels), (Groups{{4, 5}, {7}, {300}, {384}}));
    EXPECT_EQ(striped(detector, channels, "{'gap': 0}"), (Groups{{4}, {5}, {7}, {300}, {384}}));
    EXPECT_EQ(striped(detector, channels, "{'gap': 2}"), (Groups{{4, 5, 7}, {300}, {384}}));
    EXPECT_EQ(striped(detector, channels, "{'gap': -1}"), (Groups{{4, 5, 7, 300}, {384}}));
    EXPECT_EQ(striped(detector, {}), Groups());
}

// Distance is counted in wires, not idents: 0 and 149 join while 60 between them stays alone.
TEST(NaiveStriper, WrappedWiresMakeNeighboursButFacesDont)
{
    EXPECT_EQ(striped(wrapped_detector(), {0, 60, 149, 2010, 3011}),
              (Groups{{0, 149}, {60}, {2010}, {3011}}));
}

} // namespace
