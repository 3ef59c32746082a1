#include "OstrelUtil/String.h"

#include <algorithm>
#include <utility>

namespace Ostrel::String {

std::string with_ident(const std::string& pattern, int ident)
{
    return pattern.find('%') == std::string::npos ? pattern : format(pattern, ident);
}

namespace {

/// The format characters of Unicode 15 (category Cf), which are invisible, and some of which reorder or hide
/// what follows, and the line and paragraph separators; ranges include both ends.
constexpr std::pair<char32_t, char32_t> unprintable_ranges[] = {
    {0xad, 0xad},       {0x600, 0x605},     {0x61c, 0x61c},     {0x6dd, 0x6dd},     {0x70f, 0x70f},
    {0x890, 0x891},     {0x8e2, 0x8e2},     {0x180e, 0x180e},   {0x200b, 0x200f},   {0x2028, 0x202e},
    {0x2060, 0x2064},   {0x2066, 0x206f},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
    {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
    {0xe0020, 0xe007f},
};

bool is_unprintable(char32_t code)
{
    return std::ranges::any_of(
        unprintable_ranges, [&](const auto& range) { return range.first <= code && code <= range.second; });
}

/// The length of a UTF-8 character whose first byte is `lead`, if it is one.
size_t utf8_length(unsigned char lead)
{
    return lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
}

/// The length of the UTF-8 character at the start of `text`, 0 if it starts with none, and its code point.
/// Overlong forms, surrogates and code points beyond U+10FFFF are no characters.
std::pair<size_t, char32_t> utf8_character(std::string_view text)
{
    const auto byte = [&](size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(0);
    const size_t length = utf8_length(lead);
    if (lead >= 0xf5 || (lead & 0xc0) == 0x80 || length > text.size()) {
        return {0, 0};
    }
    char32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xc0) != 0x80) {
            return {0, 0};
        }
        code = code << 6 | (byte(index) & 0x3f);
    }
    constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    if (code < shortest[length] || surrogate || code > 0x10ffff) {
        return {0, 0};
    }
    return {length, code};
}

/// The length of the character of more than one byte at the start of `text` if it is a printable one, else 0.
/// The C1 controls (U+0080 to U+009F) act on some terminals.
size_t printable_character(std::string_view text)
{
    const auto [length, code] = utf8_character(text);
    return length > 1 && code >= 0xa0 && !is_unprintable(code) ? length : 0;
}

/// `text` with each byte that is no printable ASCII, nor part of a printable character of more than one
/// byte, written as "\\x1b", but for tabs and line ends unless `one_line`; with `quoting`, a backslash and a
/// double quote get a backslash before them.
std::string escaped(std::string_view text, bool quoting, bool one_line)
{
    std::string result;
    result.reserve(text.size());
    for (size_t next = 0; next < text.size();) {
        const char byte = text[next];
        if (quoting && (byte == '\\' || byte == '"')) {
            result += {'\\', byte};
        } else if ((byte >= ' ' && byte <= '~') || (!one_line && (byte == '\t' || byte == '\n'))) {
            result += byte;
        } else if (const size_t length = printable_character(text.substr(next)); length > 0) {
            result += text.substr(next, length);
            next += length;
            continue;
        } else {
            result += format("\\x%02x", static_cast<int>(static_cast<unsigned char>(byte)));
        }
        ++next;
    }
    return result;
}

} // namespace

std::string printable(std::string_view text)
{
    return escaped(text, true, true);
}

std::string terminal_safe(std::string_view text)
{
    return escaped(text, false, false);
}

std::string one_line(std::string_view text)
{
    return escaped(text, false, true);
}

size_t cut_character(std::string_view text)
{
    for (size_t cut = 1; cut <= std::min<size_t>(3, text.size()); ++cut) {
        const auto lead = static_cast<unsigned char>(text[text.size() - cut]);
        if ((lead & 0xc0) != 0x80) {
            const bool can_lead = lead >= 0xc2 && lead < 0xf5;
            return can_lead && utf8_length(lead) > cut ? cut : 0;
        }
    }
    return 0;
}

size_t utf8_prefix(std::string_view text)
{
    size_t next = 0;
    while (next < text.size()) {
        const size_t length = utf8_character(text.substr(next)).first;
        if (length == 0) {
            break;
        }
        next += length;
    }
    return next;
}

std::pair<std::string, std::string> parse_pair(const std::string& text, const std::string& delimiter)
{
    const size_t split = text.find(delimiter);
    if (split == std::string::npos) {
        return {text, ""};
    }
    return {text.substr(0, split), text.substr(split + delimiter.size())};
}

} // namespace Ostrel::String
