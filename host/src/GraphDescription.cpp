#include "OstrelHost/GraphDescription.h"

#include "OstrelHost/Failure.h"

#include <json/reader.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>

namespace Ostrel::Host {

namespace {

/// Names would otherwise reach the results, whose readers take them for UTF-8, as they are.
void require_utf8(const std::string& text)
{
    const size_t valid = String::utf8_prefix(text);
    if (valid < text.size()) {
        const std::string_view before = std::string_view(text).substr(0, valid);
        raise<ValueError>("is not UTF-8: byte %d of line %d is 0x%02x: save the file as UTF-8",
                          before.size() - before.rfind('\n'), std::ranges::count(before, '\n') + 1,
                          static_cast<int>(static_cast<unsigned char>(text[valid])));
    }
}

/// A NUL would cut a name short where the system reads it; a text that is no UTF-8 would reach the results,
/// whose readers take their names for UTF-8, and a JSON escape of half a surrogate pair makes one.
void require_names(const Configuration& document)
{
    for_each_text(
        document,
        [](const std::string& text, const std::string& path) {
            if (text.find('\0') != std::string::npos) {
                raise<ValueError>("\"%s\" holds a NUL (\\u0000 or a zero byte), which no name can: remove it",
                                  String::printable(path));
            }
            if (String::utf8_prefix(text) < text.size()) {
                raise<ValueError>("\"%s\" is not UTF-8 once its escapes are read: a \\udc00 to \\udfff must "
                                  "follow a \\ud800 to \\udbff; or write the character itself",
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
    require_utf8(text);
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
