/*
 * Reads typed values out of JSON trees and checks such trees against the keys and kinds they may
 * hold. A dotted path leads to a value, or to null where it breaks off, and the conversion then
 * replaces null by the caller's default for all types but one. The kinds taken from an object of
 * defaults tell the key check what to accept. Bad values surface as exceptions, which can be
 * raised again with the key in front.
 */
#include "OstrelUtil/Configuration.h"

#include "OstrelUtil/Exceptions.h"

#include <fmt/format.h>

#include <ranges>
#include <type_traits>

namespace Ostrel {

namespace {

template <typename T>
T as(const Configuration& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value.asBool();
    } else if constexpr (std::is_same_v<T, int>) {
        return value.asInt();
    } else if constexpr (std::is_same_v<T, size_t>) {
        // Caught before `asUInt64`, so that a negative number, even -0.5, is reported as a
        // `ValueError` that states the rule.
        if (value.isNumeric() && value.asDouble() < 0) {
            raise<ValueError>("%s is negative: a size or an index must be 0 or more", value.asString());
        }
        return value.asUInt64();
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(value.asDouble());
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value.asString();
    } else {
        T list;
        for (const Configuration& element : value) {
            list.push_back(as<typename T::value_type>(element));
        }
        return list;
    }
}

// `is_of_kind` compares these texts, so kinds that share one are interchangeable there: 3 passes
// where the default is 2.5 or true.
std::string_view kind_name(Json::ValueType type)
{
    switch (type) {
    case Json::nullValue:
        return "null";
    case Json::stringValue:
        return "a text";
    case Json::arrayValue:
        return "a list";
    case Json::objectValue:
        return "an object";
    default:
        return "a number or a truth value";
    }
}

// A wanted kind of null accepts any value. A null value passes for every kind except a list.
bool is_of_kind(const Configuration& value, Json::ValueType kind)
{
    return kind == Json::nullValue || kind_name(value.type()) == kind_name(kind) ||
           (value.isNull() && kind != Json::arrayValue);
}

} // namespace

// For "a.b", takes the member "a" and looks up "b" in it. The result refers into `cfg` or to the
// shared null, so it must not outlive `cfg`. A key that itself contains a dot can't be reached.
const Configuration& branch(const Configuration& cfg, std::string_view dotpath)
{
    const size_t dot = dotpath.find('.');
    const std::string_view key = dotpath.substr(0, dot);
    const Configuration* member = cfg.isObject() ? cfg.find(key.data(), key.data() + key.size()) : nullptr;
    if (!member) {
        return Configuration::nullSingleton();
    }
    return dot == std::string_view::npos ? *member : branch(*member, dotpath.substr(dot + 1));
}

template <typename T>
T convert(const Configuration& value, const T& def)
{
    // A null list of strings becomes an empty list instead of the default, since `as` finds no
    // elements to loop over.
    constexpr bool keeps_default = !std::is_same_v<T, std::vector<std::string>>;
    return keeps_default && value.isNull() ? def : as<T>(value);
}

// The template's body is in this source file, so a further type needs its own line here before
// other sources can link to it.
template bool convert(const Configuration&, const bool&);
template int convert(const Configuration&, const int&);
template size_t convert(const Configuration&, const size_t&);
template float convert(const Configuration&, const float&);
template double convert(const Configuration&, const double&);
template std::string convert(const Configuration&, const std::string&);
template std::vector<int> convert(const Configuration&, const std::vector<int>&);
template std::vector<size_t> convert(const Configuration&, const std::vector<size_t>&);
template std::vector<float> convert(const Configuration&, const std::vector<float>&);
template std::vector<double> convert(const Configuration&, const std::vector<double>&);
template std::vector<std::string> convert(const Configuration&, const std::vector<std::string>&);

// Call it only inside a catch block: without a current exception, the bare `throw` ends the
// program. Exceptions of other types pass through unchanged.
void rethrow_for_key(const std::string& key)
{
    try {
        throw;
    } catch (const Json::LogicError& error) {
        throw Json::LogicError(String::format("\"%s\": %s", key, error.what()));
    } catch (const ValueError& error) {
        raise<ValueError>("\"%s\": %s", key, errstr(error));
    }
}

int get_at_least(const Configuration& cfg, const std::string& dotpath, int def, int least)
{
    const int value = get(cfg, dotpath, def);
    // Tests the default as well, so a `def` below `least` throws when the key is absent.
    if (value < least) {
        raise<ValueError>("\"%s\" is %d: it must be %d or more", dotpath, value, least);
    }
    return value;
}

// Replaces whole top-level members: {"a": {"x": 1, "y": 2}} changed by {"a": {"x": 3}} loses "y".
// A null in `changes` overwrites too.
Configuration overlay(Configuration base, const Configuration& changes)
{
    for (const std::string& key : changes.getMemberNames()) {
        base[key] = changes[key];
    }
    return base;
}

KeyKinds key_kinds(const Configuration& defaults, KeyKinds further)
{
    for (const std::string& key : defaults.getMemberNames()) {
        // An entry already in `further` wins over the kind of the default.
        further.try_emplace(key, defaults[key].type());
    }
    return further;
}

void check_keys(const Configuration& cfg, const KeyKinds& known, const std::string& what)
{
    const std::string where = what.empty() ? "" : what + ": ";
    // Must precede the loop, as `getMemberNames` fails on a list or a number. Null passes and has
    // no members to check. Nested objects are checked for their kind only, not for their keys.
    if (!is_of_kind(cfg, Json::objectValue)) {
        raise<ValueError>("%sit is %s: it must be an object", where, kind_name(cfg.type()));
    }
    for (const std::string& key : cfg.getMemberNames()) {
        const auto found = known.find(key);
        if (found == known.end()) {
            const std::string keys = fmt::format("\"{}\"", fmt::join(std::views::keys(known), "\", \""));
            raise<ValueError>("%sunknown key \"%s\": it takes %s", where, String::printable(key),
                              known.empty() ? "none" : keys);
        }
        if (!is_of_kind(cfg[key], found->second)) {
            raise<ValueError>("%s\"%s\" is %s: it must be %s", where, key, kind_name(cfg[key].type()),
                              kind_name(found->second));
        }
    }
}

} // namespace Ostrel
