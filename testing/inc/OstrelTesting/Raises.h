/*
 * Runs an action and turns what it throws into a gtest result, so that a failed expectation tells
 * a missing exception from a wrong message.
 */
#pragma once

#include "OstrelUtil/Exceptions.h"

#include <gtest/gtest.h>

#include <string_view>

namespace Ostrel::Testing {

/// Whether `action` throws an `Err` whose message holds `text`:
///
///     EXPECT_TRUE(raises<ValueError>([&] { node.configure(cfg); }, "tick_span"));
template <typename Err, typename Action>
testing::AssertionResult raises(Action action, std::string_view text = "")
{
    // An exception that is not an `Err` isn't caught, and leaves the function.
    try {
        action();
    } catch (const Err& error) {
        const std::string message = errstr(error);
        // An empty `text` is found in any message, so then the type alone decides.
        if (message.find(text) == std::string::npos) {
            return testing::AssertionFailure() << "the message \"" << message << "\" lacks \"" << text << '"';
        }
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "nothing was thrown";
}

} // namespace Ostrel::Testing
