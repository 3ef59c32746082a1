/*
 * Wraps a C stream so that a caller can make many calls and ask for `error` afterwards. Writing,
 * flushing, seeking and telling go through `attempt`, which skips them once an error is kept and
 * otherwise passes their outcome to `note`.
 */
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace tarstream {

/// A file opened for writing. It keeps its first error, that of opening included, and then writes no more.
class output_file {
public:
    explicit output_file(const std::string& path) : m_file(std::fopen(path.c_str(), "wb"))
    {
        note(m_file != nullptr);
    }
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() { close(); }

    std::error_code error() const { return m_error; }

    void write(const void* bytes, size_t count)
    {
        attempt([&] { return std::fwrite(bytes, 1, count, m_file) == count; });
    }

    void flush()
    {
        attempt([&] { return std::fflush(m_file) == 0; });
    }

    /// To `offset` bytes from the start.
    void seek(off_t offset)
    {
        attempt([&] { return fseeko(m_file, offset, SEEK_SET) == 0; });
    }

    // 0 if an earlier error keeps it from asking the stream.
    off_t tell()
    {
        off_t offset = 0;
        attempt([&] { return (offset = ftello(m_file)) >= 0; });
        return offset;
    }

    // Runs even after an error, so that the handle is freed. Buffered bytes may fail to be written
    // only here. A second call does nothing.
    void close()
    {
        if (m_file) {
            note(std::fclose(m_file) == 0);
            m_file = nullptr;
        }
    }

private:
    template <typename Operation>
    void attempt(Operation operation)
    {
        if (!m_error) {
            // What `note` records if the file is already closed and the operation is not run.
            errno = EBADF;
            note(m_file && operation());
        }
    }

    void note(bool succeeded)
    {
        if (!succeeded && !m_error) {
            m_error.assign(errno, std::generic_category());
        }
    }

    std::FILE* m_file;
    std::error_code m_error;
};

} // namespace tarstream
