#include "OstrelUtil/tarstream/miniz.h"

#include "output_file.h"

#include <minizip/zip.h>

#include <sys/stat.h>

#include <cstdint>
#include <utility>

namespace tarstream {

namespace {

output_file& file_of(void* stream)
{
    return *static_cast<output_file*>(stream);
}

/// minizip forgets some of the write errors that it is told of. So it is told of none, and `file` keeps them.
zipFile open_zip(output_file& file)
{
    zlib_filefunc64_def io{};
    io.opaque = &file;
    io.zopen64_file = [](void* opaque, const void*, int) { return opaque; };
    io.zclose_file = [](void*, void*) { return 0; };
    io.ztell64_file = [](void*, void* stream) -> ZPOS64_T { return file_of(stream).tell(); };
    io.zwrite_file = [](void*, void* stream, const void* bytes, uLong count) {
        file_of(stream).write(bytes, count);
        return count;
    };
    // In a new archive it seeks only from the start.
    io.zseek64_file = [](void*, void* stream, ZPOS64_T offset, int) {
        file_of(stream).seek(static_cast<off_t>(offset));
        return 0L;
    };
    return zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
}

bool open_member(zipFile zip, const std::string& name, size_t size, int level)
{
    constexpr uLong made_on_unix = 3 << 8 | 20;
    constexpr uLong utf8_name = 1 << 11;
    // Short of 4 GiB, since deflating can make a member a little longer.
    constexpr size_t zip64_size = 0xf000'0000;

    if (name.empty() || name.size() > UINT16_MAX || name.find('\0') != std::string::npos) {
        return false;
    }
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    info.external_fa = uLong{S_IFREG | 0644} << 16;
    const int method = level == zip_writer::stored ? 0 : Z_DEFLATED;
    return zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level,
                                   0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, made_on_unix,
                                   utf8_name, size >= zip64_size) == ZIP_OK;
}

bool write_piece(zipFile zip, std::string_view piece)
{
    constexpr size_t max_count = 1 << 30; // minizip counts in 32 bits
    for (size_t start = 0; start < piece.size(); start += max_count) {
        const std::string_view part = piece.substr(start, max_count);
        if (zipWriteInFileInZip(zip, part.data(), static_cast<unsigned>(part.size())) != ZIP_OK) {
            return false;
        }
    }
    return true;
}

void check(bool accepted, const output_file& file, const std::string& message)
{
    if (file.error()) {
        throw zip_error(message, file.error());
    }
    if (!accepted) {
        throw zip_error(message, std::make_error_code(std::errc::invalid_argument));
    }
}

} // namespace

zip_writer::zip_writer(const std::string& path) : m_path(path), m_file(std::make_unique<output_file>(path))
{
    if (!m_file->error()) {
        m_zip = open_zip(*m_file);
    }
    // Not `check`: a handle that exists must reach the destructor, and `add` reports the file's error.
    if (!m_zip) {
        throw zip_error("failed to initialize miniz writing to " + path, m_file->error());
    }
}

zip_writer::~zip_writer()
{
    // minizip frees its handle only by writing the directory, which must not reach the file.
    m_file->close();
    if (m_zip) {
        zipClose(m_zip, nullptr);
    }
}

void zip_writer::add(const std::string& name, std::initializer_list<std::string_view> pieces, int level)
{
    size_t size = 0;
    for (const std::string_view piece : pieces) {
        size += piece.size();
    }
    bool accepted = open_member(m_zip, name, size, level);
    for (const std::string_view piece : pieces) {
        accepted = accepted && write_piece(m_zip, piece);
    }
    accepted = accepted && zipCloseFileInZip(m_zip) == ZIP_OK;
    check(accepted, *m_file, "failed to write " + name);
}

void zip_writer::finish()
{
    const bool accepted = zipClose(std::exchange(m_zip, nullptr), nullptr) == ZIP_OK;
    m_file->close();
    check(accepted, *m_file, "failed to finish the zip archive " + m_path);
}

} // namespace tarstream
