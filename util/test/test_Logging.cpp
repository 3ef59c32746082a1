#include "OstrelUtil/Logging.h"

#include "OstrelTesting/LogCapture.h"

#include <gmock/gmock.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

using namespace Ostrel;

namespace {

TEST(Logging, StartsAtWarnAndWorksOutLazyArgumentsOnlyForLinesThatAreWritten)
{
    const Log::logptr_t log = Log::logger("test", false);
    EXPECT_EQ(log->level(), spdlog::level::warn);

    int calls = 0;
    const auto costly = [&](int value) { return value + ++calls; };
    const Testing::LogCapture capture(spdlog::level::info);
    log->debug("{}", Log::lazy(costly, 10));
    log->info("{}", Log::lazy(costly, 20));
    EXPECT_THAT(capture.lines(), testing::ElementsAre("info: 21"));
}

TEST(Logging, ReportsALineThatCanNotBeMadeOnTheStandardErrorStream)
{
    const Log::logptr_t log = Log::logger("test", false);
    std::ostringstream errors;
    std::streambuf* const terminal = std::cerr.rdbuf(errors.rdbuf());
    log->warn("{}", Log::lazy([] {
                  throw std::runtime_error("no value");
                  return 0;
              }));
    std::cerr.rdbuf(terminal);
    EXPECT_EQ(errors.str(), "error [test] a log line could not be made: no value\n");
}

} // namespace
