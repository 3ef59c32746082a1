/*
 * Checks the starting level, lazy arguments and the report of a failing argument, reading the
 * output back through captures of the log and of std::cerr.
 */
#include "OstrelUtil/Logging.h"

#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/StreamCapture.h"

#include <gmock/gmock.h>

#include <iostream>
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
    // The debug line is dropped before costly runs, so the info line makes the first call: 20 + 1
    // = 21.
    EXPECT_THAT(capture.lines(), testing::ElementsAre("info: 21"));
}

TEST(Logging, ReportsALineThatCanNotBeMadeOnTheStandardErrorStream)
{
    const Log::logptr_t log = Log::logger("test", false);
    const Testing::StreamCapture errors(std::cerr);
    log->warn("{}", Log::lazy([] {
                  throw std::runtime_error("no value");
                  // Gives the lambda a return type of int; a void result could not be formatted.
                  return 0;
              }));
    EXPECT_EQ(errors.text(), "error [test] a log line could not be made: no value\n");
}

} // namespace
