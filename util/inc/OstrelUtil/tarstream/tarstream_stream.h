#pragma once

// The member stream: named members, one after the other, each
//
//     name NAME\n
//     KEYWORD VALUE\n     any number of these: mode, mtime, uid, gid, uname or gname
//     body SIZE\n
//
// and then SIZE bytes. Numbers are decimal, the mode too. The archive writers take this stream apart.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarstream {

/// The lines of a member's header. Of two lines with one key, the first counts.
using dictionary_t = std::map<std::string, std::string>;
using buffer_t = std::vector<char>;
using parsed_t = std::vector<std::pair<dictionary_t, buffer_t>>;

std::string get(const dictionary_t& params, const std::string& key, const std::string& def);
bool has(const dictionary_t& params, const std::string& key);
/// Empty for an absent key.
std::string sval(const dictionary_t& params, const std::string& key);
/// The number that the value begins with, else 0. One beyond the type's range gives the nearest limit.
long lval(const dictionary_t& params, const std::string& key);
int ival(const dictionary_t& params, const std::string& key);

/// Writes the header of a member without options. Throws `std::runtime_error`, and writes nothing, for a
/// name that is empty or holds a newline.
void write_header(std::ostream& out, const std::string& name, size_t body_size);

/// Parses the header at `first` into `vars` and moves `first` past it. For a header that is incomplete or
/// malformed, changes neither and returns false.
bool parse_vars(const char*& first, const char* last, dictionary_t& vars);

template <std::contiguous_iterator Iterator>
bool parse_vars(Iterator& first, Iterator last, dictionary_t& vars)
{
    const char* const begin = std::to_address(first);
    const char* next = begin;
    const bool parsed = parse_vars(next, begin + (last - first), vars);
    first += next - begin;
    return parsed;
}

/// Puts members together again from bytes that arrive cut anywhere.
struct stream_parser {
    enum State { inhead, inbody };
    using handler_t = std::function<void(const dictionary_t& params, const buffer_t& body)>;

    /// Received and not yet consumed.
    buffer_t buf;
    /// Of the member being read.
    dictionary_t params;
    size_t body_size = 0;
    State state = inhead;
    /// Complete members that nobody has taken yet, in stream order.
    parsed_t collected;

    void feed(const char* bytes, size_t count);

    /// Consumes one header or one body; false if there is no whole one. Throws `std::runtime_error` for a
    /// negative body size.
    bool proc();

    /// Gives `handle` every member that the bytes fed so far complete.
    void drain(const handler_t& handle);

    /// Throws `std::runtime_error` unless the bytes fed so far end with a whole member.
    void check_complete() const;
};

} // namespace tarstream
