/*
 * Feeds one blob set and then a null to a fanout, expecting that same pointer on each output port,
 * and checks that a multiplicity below one is refused, with the log lines compared along with the
 * results.
 */
#include "OstrelAux/SimpleBlob.h"
#include "OstrelImg/BlobSetFanout.h"
#include "OstrelImg/ClusterFanout.h"
#include "OstrelImg/SliceFanout.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

TEST(Fanout, EveryPortGetsTheInputItself)
{
    const IBlobSet::pointer set = std::make_shared<Aux::SimpleBlobSet>(7, nullptr);
    const LogCapture log(spdlog::level::debug);
    Img::BlobSetFanout fanout(2);
    // Five elements go in and two come out, so the node must fit the vector to its multiplicity.
    IBlobSet::vector outv(5);
    EXPECT_TRUE(fanout(set, outv));
    EXPECT_THAT(outv, ElementsAre(set, set));
    EXPECT_TRUE(fanout(nullptr, outv));
    EXPECT_THAT(outv, ElementsAre(nullptr, nullptr));

    // Configuring again changes the number of ports but not the call count, which goes on to 2.
    configure(fanout, "{'multiplicity': 3}");
    fanout(set, outv);
    EXPECT_THAT(outv, ElementsAre(set, set, set));
    EXPECT_THAT(log.lines(), ElementsAre("debug: call=0 fanout blob set 7 with 0", "debug: EOS at call=1",
                                         "debug: call=2 fanout blob set 7 with 0"));
}

TEST(Fanout, NeedsAPositiveMultiplicity)
{
    const LogCapture log;
    Img::SliceFanout slices;
    Img::BlobSetFanout sets(2);
    Img::ClusterFanout clusters;
    EXPECT_TRUE(raises<ValueError>([&] { configure(slices); }, "SliceFanout multiplicity must be positive"));
    EXPECT_TRUE(raises<ValueError>([&] { configure(sets, "{'multiplicity': -1}"); },
                                   "BlobSetFanout multiplicity must be positive"));
    EXPECT_TRUE(raises<ValueError>([&] { configure(clusters); }, "multiplicity must be positive"));
    // The refused -1 leaves the constructor's multiplicity of 2 in force.
    EXPECT_EQ(sets.output_types().size(), 2u);
    EXPECT_THAT(log.lines(), ElementsAre("critical: multiplicity must be positive",
                                         "critical: multiplicity must be positive, got -1"));
}

} // namespace
