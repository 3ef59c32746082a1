#include "OstrelUtil/String.h"

#include <gtest/gtest.h>

using namespace Ostrel;

namespace {

TEST(String, PrintableEscapesWhatCouldActOnATerminalOrEndAMessage)
{
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"traces/gauss ~!", "traces/gauss ~!"},
        {"tra\0ces"s, R"(tra\x00ces)"},
        {"\x1b[2J\r\n\t\x7f", R"(\x1b[2J\x0d\x0a\x09\x7f)"},
        {R"(a"b\c)", R"(a\"b\\c)"},
        // Printable characters of two, three and four bytes.
        {"\u00b5s \u00e9t\u00e9 \u20ac \U0001f600", "\u00b5s \u00e9t\u00e9 \u20ac \U0001f600"},
        // A C1 control (U+009B opens a command), a lone continuation byte, a cut character, an overlong '/',
        // a surrogate and a code point beyond U+10FFFF.
        {"\xc2\x9b", R"(\xc2\x9b)"},
        {"\x80z", R"(\x80z)"},
        {"\xe2\x82", R"(\xe2\x82)"},
        {"\xc0\xaf", R"(\xc0\xaf)"},
        {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
        {"\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
        // Format characters, U+202E among them, which turns what follows around, and the line and paragraph
        // separators; the characters around them stay.
        {"a\u202eb\u00adc", R"(a\xe2\x80\xaeb\xc2\xadc)"},
        {"\u200b\ufeff\u2066\U000e0041", R"(\xe2\x80\x8b\xef\xbb\xbf\xe2\x81\xa6\xf3\xa0\x81\x81)"},
        {"\u2028\u2029\u2027\u202f", R"(\xe2\x80\xa8\xe2\x80\xa9)"
                                     "\u2027\u202f"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(String::printable(text), expected) << expected;
    }
}

TEST(String, TerminalSafeEscapesLikePrintableButLeavesQuotesBackslashesTabsAndLineEnds)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a \"b\"\\c\td\n", "a \"b\"\\c\td\n"},
        {"\x1b[2J\r\a\x7f\xc2\x85\xff \u00b5s", R"(\x1b[2J\x0d\x07\x7f\xc2\x85\xff )"
                                                "\u00b5s"},
        {"a\u202eb\u2066\u2028", R"(a\xe2\x80\xaeb\xe2\x81\xa6\xe2\x80\xa8)"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(String::terminal_safe(text), expected) << expected;
        // A message that quotes a name escaped is left as it is.
        const std::string message = "name \"" + String::printable(text) + "\"";
        EXPECT_EQ(String::terminal_safe(message), message);
    }
}

TEST(String, FindsWhereATextStopsBeingUtf8AndACharacterCutOffAtItsEnd)
{
    using namespace std::string_literals;
    const struct {
        std::string text;
        size_t utf8, cut;
    } cases[] = {
        {"plain\ttext\0"s, 11, 0}, {"\u00b5s \u20ac\U0001f600\u202e", 14, 0},
        {"ab\xff", 2, 0},          {"ab\xe2\x82", 2, 2},
        {"ab\xf0\x9f\x98", 2, 3},  {"ab\xc3", 2, 1},
        {"ab\x80", 2, 0},          {"\xc0\xaf", 0, 0},
        {"\xed\xa0\x80", 0, 0},    {"", 0, 0},
        {"\xe9\xe9\xe9", 0, 1}, // Latin-1, whose high bytes are no continuation bytes
    };
    for (const auto& [text, utf8, cut] : cases) {
        EXPECT_EQ(String::utf8_prefix(text), utf8) << String::printable(text);
        EXPECT_EQ(String::cut_character(text), cut) << String::printable(text);
    }
}

} // namespace
