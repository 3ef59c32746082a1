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

/// The length of the UTF-8 character at the start of `text` if it is a printable one, else 0. The C1 controls
/// (U+0080 to U+009F) act on some terminals, and overlong forms, surrogates and code points beyond U+10FFFF
/// are no characters.
size_t printable_character(std::string_view text)
{
    const auto byte = [&](size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(0);
    const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (lead >= 0xf5 || length == 1 || length > text.size()) {
        return 0;
    }
    char32_t code = lead & (0x7f >> length);
    for (size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(index) & 0x3f);
    }
    constexpr char32_t shortest[] = {0, 0, 0xa0, 0x800, 0x10000};
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    return code >= shortest[length] && !surrogate && code <= 0x10ffff && !is_unprintable(code) ? length : 0;
}

} // namespace

std::string printable(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t next = 0; next < text.size();) {
        const char byte = text[next];
        if (byte == '\\' || byte == '"') {
            escaped += {'\\', byte};
        } else if (byte >= ' ' && byte <= '~') {
            escaped += byte;
        } else if (const size_t length = printable_character(text.substr(next)); length > 0) {
            escaped += text.substr(next, length);
            next += length;
            continue;
        } else {
            escaped += format("\\x%02x", static_cast<int>(static_cast<unsigned char>(byte)));
        }
        ++next;
    }
    return escaped;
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
