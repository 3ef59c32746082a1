#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Ostrel::Host {

/// The number in up to 8 bytes, the least significant first.
uint64_t little_endian(std::string_view bytes);

/// A regular file open for reading. Anything else raises `ValueError` before a byte is read: a pipe would
/// keep its reader waiting for a writer.
///
/// All that is read comes from the file that had the name when it was opened, so a copy that takes the name
/// meanwhile, by a rename, doesn't mix with it.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    uint64_t size() const { return m_size; }

    /// Fills `bytes` from `offset` on. False if the file ends first; `ValueError` if it can't be read.
    bool read(uint64_t offset, std::span<std::byte> bytes);

    /// Whether the file's size or the time it was last written differs from when it was opened: something
    /// wrote to it meanwhile.
    bool changed() const;

private:
    int m_descriptor;
    uint64_t m_size = 0;
    timespec m_modified{};
};

/// What a zip archive's directory claims of one member.
struct ZipEntry {
    /// Of its data in the file.
    uint64_t offset;
    uint64_t packed_size;
    uint64_t size;
    uint32_t crc;
    bool deflated;
};

/// By member name.
using ZipDirectory = std::map<std::string, ZipEntry>;

/// Raises `ValueError` unless the file is a zip archive of stored or deflated members with distinct names.
ZipDirectory read_zip_directory(InputFile& file);

/// Reads one member from its start to its end, without holding it in memory.
class ZipReader {
public:
    /// The file must outlive the reader.
    ZipReader(InputFile& file, const ZipEntry& entry);
    ~ZipReader();

    /// The bytes not yet read, if the directory is to be believed.
    uint64_t remaining() const { return m_remaining; }

    /// Fills `bytes`. Raises `ValueError` if the data runs out or is corrupt; the checksum is tested when the
    /// last byte is read.
    void read(std::span<std::byte> bytes);

    /// Reads what is left, so that the checksum is tested.
    void read_to_end();

private:
    struct Inflater;

    void read_packed(std::span<std::byte> bytes);
    void read_deflated(std::span<std::byte> bytes);

    InputFile& m_file;
    /// Of the next packed byte.
    uint64_t m_offset;
    /// Null for a stored member.
    std::unique_ptr<Inflater> m_inflater;
    uint64_t m_packed_remaining;
    uint64_t m_remaining;
    uint32_t m_expected_crc;
    uint32_t m_crc = 0;
};

} // namespace Ostrel::Host
