/*
 * Checks typed reading from JSON configurations by dotted keys: when a default is kept, how values
 * are converted and which ones raise errors.
 */
#include "OstrelUtil/Configuration.h"

#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

namespace {

using Strings = std::vector<std::string>;
using Sizes = std::vector<size_t>;

TEST(Configuration, AbsentOrNullKeepsTheDefaultExceptForListsOfStrings)
{
    for (const Configuration& cfg : {json("{}"), json("{'key': null}"), Configuration()}) {
        EXPECT_EQ(get(cfg, "key", 0.5), 0.5);
        // A path that leads through an absent or null value counts as absent too.
        EXPECT_EQ(get<std::string>(cfg, "key.deeper", "kept"), "kept");
        EXPECT_THAT(get<Sizes>(cfg, "key", {0, 1}), ElementsAre(0, 1));
        // A list of strings comes back empty, whatever the default.
        EXPECT_THAT(get<Strings>(cfg, "key", {"lost"}), ElementsAre());
    }
}

TEST(Configuration, ValuesAreConverted)
{
    const auto cfg =
        json("{'n': 2, 'x': 0.1, 'a': {'b': 7.9}, 'tags': ['x', null, 3], 'tag': 'x', 'sizes': [4, null]}");
    EXPECT_EQ(get(cfg, "n", 0.5), 2.0);
    EXPECT_EQ(get<float>(cfg, "x"), 0.1f);
    EXPECT_EQ(get<int>(cfg, "a.b"), 7);
    EXPECT_TRUE(get<bool>(cfg, "n"));
    // In a list of strings null becomes an empty text and a number its digits, while a lone string
    // is not taken for a list of one.
    EXPECT_THAT(get<Strings>(cfg, "tags"), ElementsAre("x", "", "3"));
    EXPECT_THAT(get<Strings>(cfg, "tag"), ElementsAre());
    EXPECT_THAT(get<Sizes>(cfg, "sizes"), ElementsAre(4, 0));
}

TEST(Configuration, WrongKindsAndNegativeSizesAreErrors)
{
    const auto cfg = json("{'text': 'x', 'size': -3, 'sizes': [1, -0.5]}");
    EXPECT_TRUE(raises<Json::Exception>([&] { get<int>(cfg, "text"); }, "\"text\": "));
    EXPECT_TRUE(raises<ValueError>([&] { get<size_t>(cfg, "size"); }, "\"size\": -3 is negative"));
    // Truncation would make -0.5 a 0, yet it is refused for its sign.
    EXPECT_TRUE(raises<ValueError>([&] { get<Sizes>(cfg, "sizes"); }, "is negative"));
}

} // namespace
