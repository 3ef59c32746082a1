#include "OstrelHost/GraphDescription.h"

#include "OstrelHost/Failure.h"

#include <json/reader.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string_view>

namespace Ostrel::Host {

namespace {

/// "byte B of line L", both counted from 1, for the byte at `at`.
std::string position(std::string_view text, size_t at)
{
    const std::string_view before = text.substr(0, at);
    const size_t line_start = before.rfind('\n') + 1; // 0 on the first line, as npos + 1 is
    return String::format("byte %d of line %d", at - line_start + 1, std::ranges::count(before, '\n') + 1);
}

/// Names would otherwise reach the results, whose readers take them for UTF-8, as they are; and the JSON
/// reader stops at a zero byte, so that nothing after one would be read.
void require_json_bytes(const std::string& text)
{
    const size_t valid = String::utf8_prefix(text);
    if (const size_t zero = text.find('\0'); zero < valid) {
        raise<ValueError>("%s is a zero byte, which no JSON text holds: remove it, or write the file anew if "
                          "it was cut short",
                          position(text, zero));
    }
    if (valid < text.size()) {
        raise<ValueError>("is not UTF-8: %s is 0x%02x: save the file as UTF-8", position(text, valid),
                          static_cast<int>(static_cast<unsigned char>(text[valid])));
    }
}

/// The code of the escape "\uXXXX" at `at`, if one stands there.
std::optional<unsigned> escape_at(std::string_view text, size_t at)
{
    constexpr size_t length = 6;
    if (text.size() < at + length || text.compare(at, 2, "\\u") != 0) {
        return std::nullopt;
    }
    unsigned code = 0;
    const char* const end = text.data() + at + length;
    const auto [last, error] = std::from_chars(text.data() + at + 2, end, code, 16);
    return error == std::errc() && last == end ? std::optional(code) : std::nullopt;
}

/// Where the first escape of half a surrogate pair stands in the JSON `text`, whose backslashes all stand
/// in texts. The reader would join a high half with whatever escape follows it.
std::optional<size_t> find_half_pair(std::string_view text)
{
    const auto in = [](std::optional<unsigned> code, unsigned first, unsigned last) {
        return code && first <= *code && *code <= last;
    };
    for (size_t at = text.find('\\'); at < text.size(); at = text.find('\\', at)) {
        const std::optional<unsigned> code = escape_at(text, at);
        if (in(code, 0xd800, 0xdbff)) {
            if (!in(escape_at(text, at + 6), 0xdc00, 0xdfff)) {
                return at;
            }
            at += 12;
        } else if (in(code, 0xdc00, 0xdfff)) {
            return at;
        } else {
            at += 2; // past the escaped character, so that the 'u' of "\\u" starts no escape
        }
    }
    return std::nullopt;
}

/// What holds the byte at `offset` of the file that `value` was read from: the text at a key path, or a key.
std::string holder(const Configuration& value, ptrdiff_t offset, const std::string& path = "")
{
    if (value.isString()) {
        return '"' + String::printable(path) + '"';
    }
    for (auto element = value.begin(); element != value.end(); ++element) {
        if (element->getOffsetStart() <= offset && offset < element->getOffsetLimit()) {
            return holder(*element, offset, element_path(value, element, path));
        }
    }
    return path.empty() ? "a key of the file" : "a key in \"" + String::printable(path) + '"';
}

/// The reader would turn half a surrogate pair into a character that the file doesn't hold.
void require_whole_pairs(const std::string& text, const Configuration& document)
{
    if (const std::optional<size_t> at = find_half_pair(text)) {
        raise<ValueError>(
            "%s holds %s at %s, half a surrogate pair: write a \\ud800 to \\udbff right before a "
            "\\udc00 to \\udfff, or the character itself",
            holder(document, static_cast<ptrdiff_t>(*at)), text.substr(*at, 6), position(text, *at));
    }
}

/// A NUL would cut a name short where the system reads it.
void require_names(const Configuration& document)
{
    for_each_text(
        document,
        [](const std::string& text, const std::string& path) {
            if (text.find('\0') != std::string::npos) {
                raise<ValueError>("\"%s\" holds a NUL (\\u0000), which no name can: remove it",
                                  String::printable(path));
            }
        },
        true);
}

Configuration parse_file(const std::string& file)
{
    std::ifstream stream(file);
    if (!stream || std::filesystem::is_directory(file)) {
        raise<ValueError>("can't be read: %s", std::strerror(stream ? EISDIR : errno));
    }
    const std::string text{std::istreambuf_iterator<char>(stream), {}};
    require_json_bytes(text);
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    Configuration document;
    std::string errors;
    if (!std::unique_ptr<Json::CharReader>(builder.newCharReader())
             ->parse(text.data(), text.data() + text.size(), &document, &errors)) {
        // The reader's report takes several lines.
        static const std::regex line_breaks(R"(\s*\n\s*)");
        raise<ValueError>("is not JSON: %s", std::regex_replace(errors, line_breaks, " "));
    }
    require_whole_pairs(text, document);
    require_names(document);
    return document;
}

/// A misspelt key would otherwise pass for one that was left out.
void require_object(const Configuration& value, const std::string& what, const std::set<std::string>& keys)
{
    if (!value.isObject()) {
        raise<ValueError>("%s must be a JSON object", what);
    }
    for (const std::string& key : value.getMemberNames()) {
        if (!keys.contains(key)) {
            raise<ValueError>("%s has the unknown key \"%s\"", what, String::printable(key));
        }
    }
}

const Configuration& optional_list(const Configuration& document, const std::string& key)
{
    const Configuration& list = document[key];
    if (!list.isNull() && !list.isArray()) {
        raise<ValueError>("\"%s\" must be a list", key);
    }
    return list;
}

/// "type" and "type:" are one instance, so they get one id.
std::string read_id(const Configuration& entry, const std::string& key, const std::string& what)
{
    const std::string text = entry[key].isString() ? entry[key].asString() : "";
    const auto [type, name] = String::parse_pair(text);
    if (type.empty()) {
        raise<ValueError>("%s needs \"%s\": a text \"type\" or \"type:name\"", what, key);
    }
    return name.empty() ? type : text;
}

GraphDescription::Port read_port(const Configuration& edge, const std::string& end, const std::string& what)
{
    const Configuration& port = edge[end + "_port"];
    if (!port.isNull() && !port.isUInt()) {
        raise<ValueError>("\"%s_port\" of %s must be a whole number from 0", end, what);
    }
    return {read_id(edge, end, what), port.asUInt()};
}

} // namespace

void GraphDescription::read(const std::string& file)
{
    add(blaming(file, [&] { return parse_file(file); }), file);
}

void GraphDescription::add(const Configuration& document, const std::string& file)
{
    files.push_back(file);
    blaming(file, [&] {
        require_object(document, "the file", {"components", "edges"});

        std::set<std::string> ids;
        for (const Configuration& entry : optional_list(document, "components")) {
            const std::string what = String::format("component %d", ids.size());
            require_object(entry, what, {"id", "config"});
            const std::string id = read_id(entry, "id", what);
            if (!ids.insert(id).second) {
                raise<ValueError>("the id \"%s\" is listed twice", String::printable(id));
            }
            const Configuration& config = entry["config"];
            if (!config.isNull() && !config.isObject()) {
                raise<ValueError>("the \"config\" of %s must be a JSON object", String::printable(id));
            }
            const auto earlier = std::ranges::find(components, id, &Component::id);
            if (earlier == components.end()) {
                components.push_back({id, {{file, config}}});
            } else {
                earlier->entries.push_back({file, config});
            }
        }

        for (int position = 0; const Configuration& entry : optional_list(document, "edges")) {
            const std::string what = String::format("edge %d", position++);
            require_object(entry, what, {"from", "from_port", "to", "to_port"});
            edges.push_back({read_port(entry, "from", what), read_port(entry, "to", what), file});
        }
    });
}

} // namespace Ostrel::Host
