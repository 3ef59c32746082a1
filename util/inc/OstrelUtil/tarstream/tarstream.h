#pragma once

#include "OstrelUtil/tarstream/tarstream_stream.h"

#include <cstddef>
#include <string_view>

namespace tarstream {

inline constexpr size_t block_size = 512;

/// The block in front of each member of a tar archive: the ustar layout, with the GNU magic.
struct TarHeader {
    char name_[100];
    char mode_[8];
    char uid_[8];
    char gid_[8];
    char size_[12];
    char mtime_[12];
    char chksum_[8];
    char typeflag_;
    char linkname_[100];
    char magic_[6];
    char version_[2];
    char uname_[32];
    char gname_[32];
    char devmajor_[8];
    char devminor_[8];
    char prefix_[155];
    char padding_[12];
};

/// A text too long for its field is cut; a number that doesn't fit throws `std::runtime_error`.
class Header : public TarHeader {
public:
    Header(std::string_view name, long size) { init(name, size); }

    /// A regular file with the permissions 644, made now by the effective user and group.
    void init(std::string_view name, long size);

    // These leave the stored checksum stale: call `set_chksum` last.
    void set_name(std::string_view name);
    void set_mode(int mode);
    /// In seconds since the Unix epoch.
    void set_mtime(long mtime);
    void set_uid(long uid);
    void set_gid(long gid);
    void set_uname(std::string_view uname);
    void set_gname(std::string_view gname);

    /// The sum of the block's bytes, with blanks in place of the checksum field.
    long checksum() const;
    void set_chksum(long sum);

    std::string_view bytes() const { return {reinterpret_cast<const char*>(this), block_size}; }
};

static_assert(sizeof(Header) == block_size);

/// The block for a member, with its options in place of the defaults.
Header make_header(const dictionary_t& params);

/// Writes `width` - 1 octal digits and a zero byte. Throws `std::runtime_error` if they can't hold `value`.
void encode_null(char* field, long value, size_t width);

/// Writes the 8 bytes of the checksum field.
void encode_chksum(char* field, long sum);

} // namespace tarstream
