#pragma once

#include <boost/format.hpp>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace Ostrel::String {

/// Feeds the values into the format, one after the other.
template <typename... Types>
boost::format& format_flatten(boost::format& form, const Types&... values)
{
    return (form % ... % values);
}

/// printf-style formatting of anything with a stream operator. Throws one of Boost.Format's errors when
/// the directives and the values don't match.
template <typename... Types>
std::string format(const std::string& form, const Types&... values)
{
    boost::format formatter(form);
    return format_flatten(formatter, values...).str();
}

/// A file name or data path for one datum: `pattern` formatted with `ident` if it holds a '%', else as it is.
std::string with_ident(const std::string& pattern, int ident);

template <typename T>
std::string stringify(const T& object)
{
    std::ostringstream text;
    text << object;
    return text.str();
}

/// `text` fit for a message in quotes: a backslash, a double quote and any byte that is no printable ASCII
/// nor part of a printable UTF-8 character (a format character, such as U+202E, or a line or paragraph
/// separator is none) become escapes such as "\\x1b", so that nothing in it can move the terminal, end a C
/// string or hide what follows.
std::string printable(std::string_view text);

/// `text` fit for a terminal, with what `printable` escapes escaped likewise except for backslashes, double
/// quotes, tabs and line ends, which stay. A text that `printable` made comes out unchanged.
std::string terminal_safe(std::string_view text);

/// `text` fit for a line of its own: escaped as `terminal_safe` does, and its tabs and line ends too.
std::string one_line(std::string_view text);

/// The number of bytes (0 to 3) at the end of `text` that begin a UTF-8 character whose rest is missing.
size_t cut_character(std::string_view text);

/// The length of the longest start of `text` that is UTF-8; `text.size()` if all of it is.
size_t utf8_prefix(std::string_view text);

/// The parts before and after the first delimiter. Without one, the second part is empty.
std::pair<std::string, std::string> parse_pair(const std::string& text, const std::string& delimiter = ":");

inline bool startswith(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix);
}

} // namespace Ostrel::String
