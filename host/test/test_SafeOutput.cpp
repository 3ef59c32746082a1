/*
 * Checks that a stream is filtered only while a SafeOutput on it lives, and takes raw bytes again
 * afterwards.
 */
#include "OstrelHost/SafeOutput.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Ostrel;

namespace {

TEST(SafeOutput, EscapesWhatIsUnsafeAndHoldsACharacterUntilItIsWhole)
{
    std::ostringstream stream;
    {
        const Host::SafeOutput safe(stream);
        stream << "a\x1b[2J \"\\x1b\"\t\n";
        // The flush after each byte must not push out part of a character.
        for (const char byte : std::string("\u00b5\u202e")) {
            stream << byte << std::flush;
        }
        stream << "\xe2\x80";
        EXPECT_EQ(stream.str(), "a\\x1b[2J \"\\x1b\"\t\n\u00b5\\xe2\\x80\\xae");
    }
    // What was cut off at the end is no character.
    EXPECT_EQ(stream.str(), "a\\x1b[2J \"\\x1b\"\t\n\u00b5\\xe2\\x80\\xae\\xe2\\x80");
    stream << "\a";
    EXPECT_EQ(stream.str().back(), '\a');
}

} // namespace
