#pragma once

#include <json/value.h>

#include <cstddef>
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

/// The value under `dotpath` as a T, by the rules of `convert`.
template <typename T>
T get(const Configuration& cfg, const std::string& dotpath, const T& def = T())
{
    return convert<T>(branch(cfg, dotpath), def);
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

/// `base` with each key of the object `changes` replaced as a whole.
Configuration overlay(Configuration base, const Configuration& changes);

} // namespace Ostrel
