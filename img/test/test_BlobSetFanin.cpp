/*
 * Tests two nodes that join several blob sets into one: `BlobSetSync` passes the blobs on as they
 * are, while `BlobSetMerge` remakes them on a slice that unites the activity of the inputs.
 * `make_set` builds each input and `joined` runs a node on them. What both nodes have in common,
 * such as the end of the stream and inputs without a slice, is checked by one template.
 */
#include "OstrelAux/SimpleBlob.h"
#include "OstrelImg/BlobSetMerge.h"
#include "OstrelImg/BlobSetSync.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

/// With one blob, whose ident is 1 and whose shape and charge go by `mark`.
IBlobSet::pointer make_set(int bin, int mark = 0, const std::map<int, ISlice::value_t>& activity = {})
{
    const Detector& detector = small_detector();
    const ISlice::pointer slice = make_slice(*detector.anode, bin, activity);
    const auto blob = std::make_shared<Aux::SimpleBlob>(1, mark, mark + 1, bare_shape({{{0, mark}}}), slice,
                                                        detector.face());
    // The ident of -1 differs from each slice ident in use, so an output ident of 10 or 3 can only
    // come from the slice.
    return std::make_shared<Aux::SimpleBlobSet>(-1, slice, IBlob::vector{blob});
}

IBlobSet::pointer joined(IBlobSetFanin&& fanin, const IBlobSet::vector& inputs)
{
    // Starts with a set in place, so a null result shows that the node has written it.
    IBlobSet::pointer out = make_set(99);
    EXPECT_TRUE(fanin(inputs, out));
    return out;
}

TEST(BlobSetSync, KeepsTheBlobsAndTakesTheEarliestSlice)
{
    // Two sets share the earliest start, and the slice of the first of them is expected. The blobs
    // keep the order of the ports, not that of time.
    const IBlobSet::vector sets = {make_set(20), make_set(10), make_set(10)};
    const IBlobSet::pointer out = joined(Img::BlobSetSync(), sets);
    EXPECT_EQ(out->ident(), 10);
    EXPECT_EQ(out->slice(), sets[1]->slice());
    EXPECT_THAT(out->blobs(), ElementsAre(sets[0]->blobs()[0], sets[1]->blobs()[0], sets[2]->blobs()[0]));
}

TEST(BlobSetMerge, RemakesTheBlobsOnTheUnionOfTheSlices)
{
    const IBlobSet::vector sets = {make_set(3, 10, {{5, {1, 1}}}),
                                   make_set(3, 20, {{5, {2, 2}}, {6, {3, 3}}})};
    const IBlobSet::pointer out = joined(Img::BlobSetMerge(), sets);
    const ISlice& slice = *out->slice();
    EXPECT_EQ(std::tuple(out->ident(), slice.ident(), slice.start(), slice.span()),
              std::tuple(3, 3, 6000, 2000));
    EXPECT_EQ(slice.frame(), sets[0]->slice()->frame());
    // Channel 5 is active in both inputs and keeps the value of the first port, 1 ± 1; the values
    // are not added. Channel 6 comes from the second port alone.
    EXPECT_EQ(slice.activity(),
              make_slice(*small_detector().anode, 3, {{5, {1, 1}}, {6, {3, 3}}})->activity());

    const auto content = [](const IBlob::pointer& blob) {
        return std::tuple(blob->ident(), blob->value(), blob->uncertainty(), blob->shape(), blob->face());
    };
    ASSERT_EQ(out->blobs().size(), 2u);
    for (const size_t port : {0, 1}) {
        EXPECT_EQ(content(out->blobs()[port]), content(sets[port]->blobs()[0]));
        EXPECT_EQ(out->blobs()[port]->slice(), out->slice());
    }
}

TEST(BlobSetMerge, RejectsSlicesThatStartApart)
{
    EXPECT_TRUE(raises<RuntimeError>(
        [] {
            // The null input comes last and does not hide the mismatch: the error is expected, not
            // an end of stream.
            joined(Img::BlobSetMerge(), {make_set(0), make_set(1), nullptr});
        },
        "blobs not in sync'ed slices"));
}

template <typename Fanin>
void expect_odd_inputs_handled(const std::string& name)
{
    // One null input ends the stream for all ports: the call still returns true, with a null
    // output.
    EXPECT_EQ(joined(Fanin(), {make_set(0), nullptr}), nullptr);
    // No inputs at all give a set without a slice, not a null set.
    EXPECT_EQ(joined(Fanin(), {})->slice(), nullptr);
    const auto sliceless = std::make_shared<Aux::SimpleBlobSet>(4, nullptr);
    EXPECT_TRUE(raises<ValueError>(
        [&] {
            joined(Fanin(), {make_set(0), sliceless});
        },
        "port 1 has no slice"));
    EXPECT_TRUE(raises<ValueError>([] { Fanin().configure({}); }, name + " multiplicity must be positive"));
}

TEST(BlobSetFanin, EndsWithAnyPortAndNeedsSlices)
{
    expect_odd_inputs_handled<Img::BlobSetSync>("BlobSetSync");
    expect_odd_inputs_handled<Img::BlobSetMerge>("BlobSetMerge");
}

} // namespace
