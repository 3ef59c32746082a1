/*
 * Fills tar member headers: texts are copied into fixed fields, numbers become octal digits, and
 * the checksum comes last because it covers the other fields. `Header::init` takes its defaults
 * from the running process and the clock, and `make_header` replaces those for which the
 * parameters have a value.
 */
#include "OstrelUtil/tarstream/tarstream.h"

#include <fmt/format.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <numeric>
#include <span>
#include <stdexcept>

namespace tarstream {

namespace {

/// No terminator follows a text that fills the field.
void encode_text(std::span<char> field, std::string_view text)
{
    std::ranges::fill(field, '\0');
    // Of a text longer than the field, only the start that fits is kept; behind a shorter one the
    // zeros remain.
    text.copy(field.data(), field.size());
}

/// The name of a user or a group, by `getpwuid_r` or `getgrgid_r`; empty if there is no such entry.
template <typename Entry, typename Lookup, typename Id>
std::string account_name(Lookup lookup, Id id, char* Entry::*name)
{
    Entry entry;
    Entry* found = nullptr;
    std::vector<char> strings(1024);
    // ERANGE means that the buffer is too small for the entry's strings, so it is doubled until
    // they fit. The entry points into that buffer, hence the result is a copy.
    while (lookup(id, &entry, strings.data(), strings.size(), &found) == ERANGE) {
        strings.resize(2 * strings.size());
    }
    return found ? found->*name : "";
}

long byte_sum(std::string_view bytes)
{
    // The lambda takes unsigned bytes, since a plain `char` above 0x7f may be negative and would
    // lower the sum.
    return std::accumulate(bytes.begin(), bytes.end(), 0L,
                           [](long sum, unsigned char byte) { return sum + byte; });
}

} // namespace

// The last byte of the field stays a NUL, so 0644 in a field of 8 is written as "0000644". A
// negative value or one with too many digits throws rather than being cut.
void encode_null(char* field, long value, size_t width)
{
    const std::string digits = fmt::format("{:0{}o}", value, width - 1);
    if (value < 0 || digits.size() >= width) {
        throw std::runtime_error(
            fmt::format("{} does not fit a tar header field of {} octal digits: write a zip archive instead",
                        value, width - 1));
    }
    encode_text({field, width}, digits);
}

// A sum of 5000 is 11610 in octal and becomes "011610", a NUL and a space.
void encode_chksum(char* field, long sum)
{
    constexpr size_t width = sizeof(TarHeader::chksum_);
    std::string text = fmt::format("{:o}", sum);
    if (text.front() != '0' && text.size() < width) {
        text.insert(text.begin(), '0');
    }
    if (text.size() % 2 == 1) {
        text.insert(text.begin(), '0');
    }
    text += '\0';
    text.resize(width, ' ');
    text.copy(field, width);
}

void Header::init(std::string_view name, long size)
{
    static_cast<TarHeader&>(*this) = {};
    set_name(name);
    set_mode(0644);
    set_uid(geteuid());
    set_gid(getegid());
    encode_null(size_, size, sizeof size_);
    set_mtime(std::time(nullptr));
    typeflag_ = '0';
    // With the version below this makes the magic of GNU tar: "ustar", two spaces and a NUL.
    encode_text(magic_, "ustar ");
    encode_text(version_, " ");
    set_uname(account_name(getpwuid_r, geteuid(), &passwd::pw_name));
    set_gname(account_name(getgrgid_r, getegid(), &group::gr_name));
    set_chksum(checksum());
}

void Header::set_name(std::string_view name)
{
    encode_text(name_, name);
}

void Header::set_mode(int mode)
{
    encode_null(mode_, mode, sizeof mode_);
}

void Header::set_mtime(long mtime)
{
    encode_null(mtime_, mtime, sizeof mtime_);
}

void Header::set_uid(long uid)
{
    encode_null(uid_, uid, sizeof uid_);
}

void Header::set_gid(long gid)
{
    encode_null(gid_, gid, sizeof gid_);
}

void Header::set_uname(std::string_view uname)
{
    encode_text(uname_, uname);
}

void Header::set_gname(std::string_view gname)
{
    encode_text(gname_, gname);
}

// The tar format counts the checksum field as if it held spaces. Whatever it holds is subtracted
// and 32 added for each of its bytes, so the result is the same before and after `set_chksum`.
long Header::checksum() const
{
    const std::string_view field(chksum_, sizeof chksum_);
    return byte_sum(bytes()) - byte_sum(field) + ' ' * std::ssize(field);
}

void Header::set_chksum(long sum)
{
    encode_chksum(chksum_, sum);
}

// The fields are independent: a "uid" without a "uname" leaves the user's name as it was.
Header make_header(const dictionary_t& params)
{
    Header header(sval(params, "name"), lval(params, "body"));
    if (has(params, "mode")) {
        header.set_mode(ival(params, "mode"));
    }
    if (has(params, "mtime")) {
        header.set_mtime(lval(params, "mtime"));
    }
    if (has(params, "uid")) {
        header.set_uid(lval(params, "uid"));
    }
    if (has(params, "gid")) {
        header.set_gid(lval(params, "gid"));
    }
    if (has(params, "uname")) {
        header.set_uname(sval(params, "uname"));
    }
    if (has(params, "gname")) {
        header.set_gname(sval(params, "gname"));
    }
    // The setters above don't touch the checksum, so it must be computed again after the last of
    // them.
    header.set_chksum(header.checksum());
    return header;
}

} // namespace tarstream
