// minizip's reader won't do: version 1.1 misreads the zip64 fields of archives over 2 GiB, rejects an archive
// without members, and copies a stored member byte by byte.

#include "OstrelHost/ZipReader.h"

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/String.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace Ostrel::Host {

namespace {

/// Fits the cache, and is well above the 32 KiB of history that the inflater copies in every call.
constexpr size_t chunk_size = 1 << 19;

#ifdef __x86_64__
[[gnu::target("avx")]] void zero_upper_halves()
{
    _mm256_zeroupper();
}
#endif

/// ISA-L 2.30 returns with the upper halves of the AVX registers in use. Until they are cleared, the SSE code
/// that follows, the imaging included, can run seven times slower.
void clear_vector_registers()
{
#ifdef __x86_64__
    if (__builtin_cpu_supports("avx")) {
        zero_upper_halves();
    }
#endif
}

void require(bool sound)
{
    if (!sound) {
        raise<ValueError>("its directory of members is corrupt");
    }
}

/// Some bytes of an archive, taken apart from the front.
class Record {
public:
    explicit Record(std::string bytes) : m_bytes(std::move(bytes)) {}

    bool at_end() const { return m_next == m_bytes.size(); }

    std::string text(size_t length)
    {
        require(length <= m_bytes.size() - m_next);
        return m_bytes.substr(std::exchange(m_next, m_next + length), length);
    }

    uint64_t number(size_t nbytes) { return little_endian(text(nbytes)); }
    void skip(size_t nbytes) { text(nbytes); }

private:
    std::string m_bytes;
    size_t m_next = 0;
};

/// The bytes of `length` from `offset` on, which the file must hold.
std::string read_bytes(InputFile& file, uint64_t offset, uint64_t length)
{
    require(offset <= file.size() && length <= file.size() - offset);
    std::string bytes(length, '\0');
    if (!file.read(offset, std::as_writable_bytes(std::span(bytes)))) {
        raise<ValueError>("it is shorter than it was when it was opened");
    }
    return bytes;
}

/// The end record is the last thing in an archive, but for a comment of less than 64 KiB.
constexpr size_t end_record_size = 22;

uint64_t find_end_record(InputFile& file)
{
    const uint64_t length = std::min<uint64_t>(file.size(), end_record_size + UINT16_MAX);
    const uint64_t start = file.size() - length;
    const size_t found = length < end_record_size
                             ? std::string::npos
                             : read_bytes(file, start, length).rfind("PK\5\6", length - end_record_size);
    if (found == std::string::npos) {
        raise<ValueError>("it is no zip archive, or it is truncated");
    }
    return start + found;
}

struct DirectoryPlace {
    uint64_t nentries;
    uint64_t size;
    uint64_t offset;
};

DirectoryPlace find_directory(InputFile& file)
{
    constexpr size_t zip64_locator_size = 20;
    constexpr size_t zip64_end_record_size = 56;

    const uint64_t end_offset = find_end_record(file);
    if (end_offset >= zip64_locator_size) {
        Record locator(read_bytes(file, end_offset - zip64_locator_size, zip64_locator_size));
        if (locator.text(4) == "PK\6\7") {
            locator.skip(4); // disk number
            Record end(read_bytes(file, locator.number(8), zip64_end_record_size));
            require(end.text(4) == "PK\6\6");
            end.skip(28); // record size, versions, and what concerns disks
            return {.nentries = end.number(8), .size = end.number(8), .offset = end.number(8)};
        }
    }
    Record end(read_bytes(file, end_offset, end_record_size));
    end.skip(10); // signature, and what concerns disks
    return {.nentries = end.number(2), .size = end.number(4), .offset = end.number(4)};
}

/// A size or offset that 32 bits can't hold stands in the entry's zip64 field.
void widen(ZipEntry& entry, Record extra_fields)
{
    constexpr uint64_t zip64_id = 1;
    while (!extra_fields.at_end()) {
        const uint64_t id = extra_fields.number(2);
        Record field(extra_fields.text(extra_fields.number(2)));
        for (uint64_t* value : {&entry.size, &entry.packed_size, &entry.offset}) {
            if (id == zip64_id && *value == UINT32_MAX) {
                *value = field.number(8);
            }
        }
    }
}

/// Where the data behind a member's own header begins.
uint64_t skip_member_header(InputFile& file, uint64_t offset, const std::string& name)
{
    constexpr size_t fixed_size = 30;
    Record header(read_bytes(file, offset, fixed_size + name.size()));
    header.skip(fixed_size - 4); // what the directory tells too
    const uint64_t name_size = header.number(2);
    const uint64_t extra_size = header.number(2);
    // No checksum covers a name, so only this second copy can show damage to it.
    if (name_size != name.size() || header.text(name_size) != name) {
        raise<ValueError>("member \"%s\" is corrupt: its header contradicts the directory",
                          String::printable(name));
    }
    return offset + fixed_size + name_size + extra_size;
}

ZipDirectory::value_type next_entry(Record& directory, InputFile& file)
{
    constexpr uint64_t stored = 0, deflated = 8;
    ZipEntry entry;
    require(directory.text(4) == "PK\1\2");
    directory.skip(4); // versions
    const bool encrypted = directory.number(2) & 1;
    const uint64_t method = directory.number(2);
    directory.skip(4); // time and date
    entry.crc = static_cast<uint32_t>(directory.number(4));
    entry.packed_size = directory.number(4);
    entry.size = directory.number(4);
    const uint64_t name_size = directory.number(2);
    const uint64_t extra_size = directory.number(2);
    const uint64_t comment_size = directory.number(2);
    directory.skip(8); // disk number and attributes
    entry.offset = directory.number(4);
    const std::string name = directory.text(name_size);
    widen(entry, Record(directory.text(extra_size)));
    directory.skip(comment_size);

    entry.deflated = method == deflated;
    if (encrypted || (method != stored && !entry.deflated)) {
        raise<ValueError>("member \"%s\" is neither plainly stored nor deflated: write it with numpy.savez",
                          String::printable(name));
    }
    entry.offset = skip_member_header(file, entry.offset, name);
    return {name, entry};
}

} // namespace

InputFile::InputFile(const std::string& path)
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    : m_descriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    struct stat status {};
    const bool opened = m_descriptor >= 0 && fstat(m_descriptor, &status) == 0;
    const int error = errno;
    if (opened && S_ISREG(status.st_mode)) {
        fcntl(m_descriptor, F_SETFL, fcntl(m_descriptor, F_GETFL) & ~O_NONBLOCK);
        m_size = static_cast<uint64_t>(status.st_size);
        m_modified = status.st_mtim;
        return;
    }
    if (m_descriptor >= 0) {
        close(m_descriptor);
    }
    if (!opened) {
        raise<ValueError>("it can't be opened: %s", std::strerror(error));
    }
    raise<ValueError>(S_ISDIR(status.st_mode) ? "it is a directory: name the files in it"
                                              : "it is no regular file, but a pipe, a socket or a device");
}

InputFile::~InputFile()
{
    close(m_descriptor);
}

bool InputFile::read(uint64_t offset, std::span<std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = pread(m_descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            raise<ValueError>("it can't be read: %s", std::strerror(errno));
        }
        if (count == 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<size_t>(count));
        offset += static_cast<uint64_t>(count);
    }
    return true;
}

bool InputFile::changed() const
{
    // Not the status change time: the file's name taken by another changes that too.
    struct stat status {};
    return fstat(m_descriptor, &status) != 0 || static_cast<uint64_t>(status.st_size) != m_size ||
           status.st_mtim.tv_sec != m_modified.tv_sec || status.st_mtim.tv_nsec != m_modified.tv_nsec;
}

uint64_t little_endian(std::string_view bytes)
{
    return std::accumulate(bytes.rbegin(), bytes.rend(), uint64_t{0},
                           [](uint64_t value, unsigned char byte) { return value << 8 | byte; });
}

ZipDirectory read_zip_directory(InputFile& file)
{
    const DirectoryPlace place = find_directory(file);
    Record entries(read_bytes(file, place.offset, place.size));
    ZipDirectory directory;
    while (!entries.at_end()) {
        const auto [entry, is_new] = directory.insert(next_entry(entries, file));
        if (!is_new) {
            raise<ValueError>("member \"%s\" occurs twice", String::printable(entry->first));
        }
    }
    require(directory.size() == place.nentries);
    return directory;
}

/// ISA-L's, which is six times as fast as zlib's on frames.
struct ZipReader::Inflater {
    Inflater() { isal_inflate_init(&stream); }

    inflate_state stream{};
    std::vector<std::byte> input;
};

ZipReader::ZipReader(InputFile& file, const ZipEntry& entry)
    : m_file(file), m_offset(entry.offset),
      m_inflater(entry.deflated ? std::make_unique<Inflater>() : nullptr),
      m_packed_remaining(entry.packed_size), m_remaining(entry.size), m_expected_crc(entry.crc)
{
}

ZipReader::~ZipReader() = default;

void ZipReader::read(std::span<std::byte> bytes)
{
    if (bytes.size() > m_remaining) {
        raise<ValueError>("it ends too early");
    }
    // In chunks, so that each is summed while it is still in the cache.
    for (size_t start = 0; start < bytes.size(); start += chunk_size) {
        const auto chunk = bytes.subspan(start, std::min(chunk_size, bytes.size() - start));
        if (m_inflater) {
            read_deflated(chunk);
        } else {
            read_packed(chunk);
        }
        m_crc = crc32_gzip_refl(m_crc, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        clear_vector_registers();
    }
    m_remaining -= bytes.size();
    if (m_remaining == 0 && m_crc != m_expected_crc) {
        raise<ValueError>("it is corrupt: its checksum is wrong");
    }
}

void ZipReader::read_to_end()
{
    std::vector<std::byte> rest(std::min<uint64_t>(chunk_size, m_remaining));
    while (m_remaining > 0) {
        read(std::span(rest).first(std::min<uint64_t>(rest.size(), m_remaining)));
    }
}

void ZipReader::read_packed(std::span<std::byte> bytes)
{
    if (bytes.size() > m_packed_remaining || !m_file.read(m_offset, bytes)) {
        raise<ValueError>("its data is shorter than its stated size");
    }
    m_packed_remaining -= bytes.size();
    m_offset += bytes.size();
}

void ZipReader::read_deflated(std::span<std::byte> bytes)
{
    auto& [stream, input] = *m_inflater;
    stream.next_out = reinterpret_cast<uint8_t*>(bytes.data());
    stream.avail_out = static_cast<uint32_t>(bytes.size());
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0) {
            input.resize(std::min<uint64_t>(chunk_size, m_packed_remaining));
            read_packed(input);
            stream.next_in = reinterpret_cast<uint8_t*>(input.data());
            stream.avail_in = static_cast<uint32_t>(input.size());
        }
        const auto before = std::pair(stream.avail_in, stream.avail_out);
        if (isal_inflate(&stream) != ISAL_DECOMP_OK) {
            raise<ValueError>("it is corrupt: its data can't be inflated");
        }
        if (before == std::pair(stream.avail_in, stream.avail_out)) {
            raise<ValueError>("its data is shorter than its stated size");
        }
    }
}

} // namespace Ostrel::Host
