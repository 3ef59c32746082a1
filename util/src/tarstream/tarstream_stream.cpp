/*
 * Reads and writes the tarstream format, in which a member is a text header of lines with a key
 * and a value, from "name" to "body", and then as many raw bytes as "body" says. `feed` appends
 * bytes to `buf`, and `proc` takes a header or a body off its front, whichever `state` expects.
 * `drain` repeats this while it succeeds and hands over finished members. `check_complete` belongs
 * after the last `feed` and `drain`.
 */
#include "OstrelUtil/tarstream/tarstream_stream.h"

#include <boost/fusion/include/std_pair.hpp>
#include <boost/spirit/include/qi.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

namespace tarstream {

namespace {

namespace qi = boost::spirit::qi;

// "name" must come first and "body" last, since raw bytes follow it; the other keys may stand
// between them in any order. A value runs to the line end, so it may hold spaces but not be empty.
struct parser : qi::grammar<const char*, dictionary_t()> {
    parser() : base_type(header)
    {
        header = ini >> *opt >> fin;
        ini = qi::string("name") >> ' ' >> value >> '\n';
        opt = keyword >> ' ' >> value >> '\n';
        fin = qi::string("body") >> ' ' >> value >> '\n';
        // `lit` yields no attribute, so `raw` supplies the matched text as the key.
        keyword = qi::raw[qi::lit("mode") | "mtime" | "uid" | "gid" | "uname" | "gname"];
        value = +~qi::char_('\n');
    }

    qi::rule<const char*, dictionary_t()> header;
    qi::rule<const char*, std::pair<std::string, std::string>()> ini, opt, fin;
    qi::rule<const char*, std::string()> keyword, value;
};

bool take_header(stream_parser& stream)
{
    auto next = stream.buf.begin();
    // An unfinished header and a malformed one look alike here. Both stay in `buf` to be tried
    // again with more bytes, and `check_complete` reports what is left.
    if (!parse_vars(next, stream.buf.end(), stream.params)) {
        return false;
    }
    const long size = lval(stream.params, "body");
    if (size < 0) {
        throw std::runtime_error("member " + sval(stream.params, "name") + " has the negative body size " +
                                 sval(stream.params, "body"));
    }
    stream.body_size = size;
    stream.buf.erase(stream.buf.begin(), next);
    stream.state = stream_parser::inbody;
    return true;
}

// A body of 0 bytes is complete at once, even if `buf` is empty.
bool take_body(stream_parser& stream)
{
    if (stream.buf.size() < stream.body_size) {
        return false;
    }
    // The body may be huge, so it keeps the storage and what follows it is copied.
    buffer_t body = std::move(stream.buf);
    // With 8 bytes in the buffer and a body of 5, the last 3 start the next header.
    stream.buf.assign(body.begin() + stream.body_size, body.end());
    body.resize(stream.body_size);
    stream.collected.emplace_back(std::exchange(stream.params, {}), std::move(body));
    stream.body_size = 0;
    stream.state = stream_parser::inhead;
    return true;
}

} // namespace

std::string get(const dictionary_t& params, const std::string& key, const std::string& def)
{
    const auto found = params.find(key);
    return found == params.end() ? def : found->second;
}

bool has(const dictionary_t& params, const std::string& key)
{
    return params.contains(key);
}

std::string sval(const dictionary_t& params, const std::string& key)
{
    return get(params, key, "");
}

// An absent key or a text without a leading number gives 0, and "12x" gives 12.
long lval(const dictionary_t& params, const std::string& key)
{
    return std::strtol(sval(params, key).c_str(), nullptr, 10);
}

int ival(const dictionary_t& params, const std::string& key)
{
    // Clamped, since a bare cast would turn a value beyond `int` into an unrelated one.
    return static_cast<int>(std::clamp<long>(lval(params, key), INT_MIN, INT_MAX));
}

void write_header(std::ostream& out, const std::string& name, size_t body_size)
{
    // The parser could not read such a name back: a value needs at least one character and ends at
    // the line end.
    if (name.empty() || name.find('\n') != std::string::npos) {
        throw std::runtime_error("\"" + name + "\" can't name a member: use one line that is not empty");
    }
    // Unformatted, so that the stream's number base, width and locale have no say.
    const std::string header = "name " + name + "\nbody " + std::to_string(body_size) + "\n";
    out.write(header.data(), std::ssize(header));
}

bool parse_vars(const char*& first, const char* last, dictionary_t& vars)
{
    static const parser grammar;
    // A failed parse may leave some pairs behind, so `vars` is replaced only after success.
    dictionary_t parsed;
    if (!qi::parse(first, last, grammar, parsed)) {
        return false;
    }
    vars = std::move(parsed);
    return true;
}

void stream_parser::feed(const char* bytes, size_t count)
{
    buf.insert(buf.end(), bytes, bytes + count);
}

// False means that more bytes are needed.
bool stream_parser::proc()
{
    return state == inhead ? take_header(*this) : take_body(*this);
}

void stream_parser::drain(const handler_t& handle)
{
    while (proc()) {
        // `collected` is emptied before the handler runs, so a member whose handler throws is not
        // handed over twice. After a header step there is nothing in it.
        for (const auto& [member_params, body] : std::exchange(collected, {})) {
            handle(member_params, body);
        }
    }
}

void stream_parser::check_complete() const
{
    // Within a body `buf` holds only what has arrived of it, so its size is the count to report.
    if (state == inbody) {
        throw std::runtime_error("member " + sval(params, "name") + " ends after " +
                                 std::to_string(buf.size()) + " of its " + std::to_string(body_size) +
                                 " bytes");
    }
    if (!buf.empty()) {
        throw std::runtime_error("malformed member header: the last " + std::to_string(buf.size()) +
                                 " bytes of the stream were not written");
    }
}

} // namespace tarstream
