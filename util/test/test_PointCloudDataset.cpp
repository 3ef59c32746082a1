/*
 * Checks typed arrays, datasets of named arrays with equal row counts, and slices of them. Copies
 * and slices have to behave as values: growing one must not show in another, or in an array handed
 * out before. Failed calls are followed by a comparison with the untouched content.
 */
#include "OstrelUtil/PointCloudDataset.h"

#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using namespace Ostrel::PointCloud;
using testing::ElementsAre;
using Testing::raises;

namespace {

Dataset two_points()
{
    return Dataset({{"x", Array({1.5, 2.5})}, {"n", Array({1, 2})}});
}

std::vector<double> xs(const Array& array)
{
    return {array.elements<double>().begin(), array.elements<double>().end()};
}

TEST(Array, ChecksItsReadsAndItsBytes)
{
    const Array none(std::vector<size_t>{});
    EXPECT_EQ(none.dtype(), "u8");
    EXPECT_THAT(none.shape(), ElementsAre(0));

    const Array ints({1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(raises<ValueError>([&] { ints.elements<double>(); }, "element size mismatch 8 != 4"));
    EXPECT_TRUE(raises<ValueError>([&] { ints.element<int>(6); }, "no element 6"));

    EXPECT_THAT(Array("i4", Array::shape_t{2, 3}, ints.bytes()).shape(), ElementsAre(2, 3));
    // The second would wrap around to the right size.
    for (const Array::shape_t& shape : {Array::shape_t{2, 2}, {(size_t{1} << 62) + 6}, {}}) {
        // With 4-byte elements, 2^62 + 6 rows need 2^64 + 24 bytes, which wraps to the 24 bytes of
        // the six ints.
        EXPECT_THROW(Array("i4", shape, ints.bytes()), ValueError);
    }
}

TEST(Dataset, AppendingGrowsOnlyThatDataset)
{
    Dataset cloud;
    cloud.append(two_points());
    const Dataset copy = cloud;
    const Dataset::array_ptr held = cloud.get("x");
    // Source and target are one, so only the two rows held at the start may be copied.
    cloud.append(cloud);
    cloud.append(Dataset());

    EXPECT_THAT(xs(cloud.at("x")), ElementsAre(1.5, 2.5, 1.5, 2.5));
    EXPECT_EQ(cloud.size_major(), 4);
    EXPECT_THAT(xs(*held), ElementsAre(1.5, 2.5));
    EXPECT_TRUE(copy == two_points());
    EXPECT_EQ(cloud.get("y"), nullptr);
}

TEST(Dataset, WhatDoesNotFitRaisesAndChangesNothing)
{
    Dataset cloud = two_points();
    EXPECT_TRUE(raises<ValueError>([&] { cloud.add("y", Array({1.0})); }, "\"y\" has 1 rows"));
    EXPECT_TRUE(raises<ValueError>([&] { cloud.add("x", Array({1.0, 2.0})); }, "already has"));
    EXPECT_TRUE(raises<ValueError>([&] { cloud.selection({"x", "y"}); }, "no array \"y\""));
    // In turn: x is missing, y stands in for it, x has another type. n fits each time, so a
    // partial append would leave a longer n.
    for (const Dataset& misfit :
         {Dataset({{"n", Array({3})}}), Dataset({{"n", Array({3})}, {"y", Array({1.0})}}),
          Dataset({{"n", Array({3})}, {"x", Array({size_t{1}})}})}) {
        EXPECT_TRUE(raises<ValueError>([&] { cloud.append(misfit); }, "can't append"));
    }
    EXPECT_TRUE(cloud == two_points());
}

TEST(PointCloudDataset, SlicesChangeIndependentlyOfTheirSource)
{
    const auto numbers = [](const std::vector<int>& values) { return Dataset({{"n", Array(values)}}); };
    const Dataset whole = numbers({0, 1, 2, 3, 4});

    // A slice takes a start and a count: rows 1 to 3, and of these the second, which leaves the
    // value 2.
    Dataset appended = whole.slice(1, 3).slice(1, 1);
    appended.append(whole.slice(0, 2));
    appended.append(appended);
    EXPECT_EQ(appended, numbers({2, 0, 1, 2, 0, 1}));

    Dataset widened = whole.slice(3, 2);
    widened.add("m", Array({8, 9}));
    EXPECT_EQ(widened, Dataset({{"m", Array({8, 9})}, {"n", Array({3, 4})}}));
    EXPECT_EQ(whole, numbers({0, 1, 2, 3, 4}));

    // The last holder of the arrays, but not of all their rows.
    Dataset survivor = numbers({0, 1, 2}).slice(0, 2);
    // The row with value 2 was in the source array but is outside the slice, so 4 must follow 1.
    survivor.append(whole.slice(4, 1));
    EXPECT_EQ(survivor, numbers({0, 1, 4}));

    const Dataset parts[] = {{}, whole.slice(2, 1), whole.slice(3, 2),
                             {}, whole.slice(0, 1), survivor.slice(1, 2)};
    EXPECT_EQ(Dataset::join(parts), numbers({2, 3, 4, 0, 1, 4}));

    EXPECT_THROW(whole.slice(4, 2), ValueError);
    // A start beyond the end is refused even for no rows.
    EXPECT_THROW(whole.at("n").slice(6, 0), ValueError);
}

} // namespace
