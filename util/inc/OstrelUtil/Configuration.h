#pragma once

#include <json/value.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrel {

using Configuration = Json::Value;

/// The value under a dotted path such as "a.b", or a null value. It lives as long as `cfg`.
const Configuration& branch(const Configuration& cfg, std::string_view dotpath);

/// `value` as a T, or `def` when it is null. jsoncpp throws for a value of the wrong kind, and a negative
/// size raises `ValueError`.
///
/// T is bool, int, size_t, float, double or string, or a vector of int, size_t, float, double or string. A
/// list of strings alone never keeps its default: null gives an empty list.
template <typename T>
T convert(const Configuration& value, const T& def = T());

/// Throws again, with the key in front of its message, the error of `convert` that is being handled.
[[noreturn]] void rethrow_for_key(const std::string& key);

/// The value under `dotpath` as a T, by the rules of `convert`. An error names the key.
template <typename T>
T get(const Configuration& cfg, const std::string& dotpath, const T& def = T())
{
    try {
        return convert<T>(branch(cfg, dotpath), def);
    } catch (const std::exception&) {
        rethrow_for_key(dotpath);
    }
}

/// As `get`, but raises `ValueError`, naming the key, for a value below `least`.
int get_at_least(const Configuration& cfg, const std::string& dotpath, int def, int least);

/// A JSON array of the values; empty, not null, when there are none.
template <typename Range>
Configuration json_array(const Range& values)
{
    Configuration array(Json::arrayValue);
    for (const auto& value : values) {
        array.append(value);
    }
    return array;
}

/// The path to `element` of the object or list `value`, which `path` leads to: "components.0" for the first
/// of the list at "components".
inline std::string element_path(const Configuration& value, const Configuration::const_iterator& element,
                                const std::string& path)
{
    const std::string step = value.isObject() ? element.name() : std::to_string(element.index());
    return path.empty() ? step : path + "." + step;
}

/// Calls `visit(text, path)` with each text in `value`, at any depth, where `path` leads to it from `value`,
/// as "components.0.id" does; with `keys`, also with each key of an object, whose path ends in the key.
template <typename Visit>
void for_each_text(const Configuration& value, Visit&& visit, bool keys = false, const std::string& path = "")
{
    if (value.isString()) {
        visit(value.asString(), path);
    }
    for (auto element = value.begin(); element != value.end(); ++element) {
        const std::string inner = element_path(value, element, path);
        if (keys && value.isObject()) {
            visit(element.name(), inner);
        }
        for_each_text(*element, visit, keys, inner);
    }
}

/// `base` with each key of the object `changes` replaced as a whole.
Configuration overlay(Configuration base, const Configuration& changes);

/// By key, the kind of its value. Numbers and truth values are one kind; `Json::nullValue` stands for any.
using KeyKinds = std::map<std::string, Json::ValueType>;

/// The keys of `defaults` with the kinds of their values, and the `further` ones.
KeyKinds key_kinds(const Configuration& defaults, KeyKinds further = {});

/// Raises `ValueError` unless `cfg` is null, or an object whose keys are all `known` and have values of the
/// right kind. Null passes for any kind but a list, which it could empty. `what` names a nested object in the
/// message.
void check_keys(const Configuration& cfg, const KeyKinds& known, const std::string& what = "");

} // namespace Ostrel
