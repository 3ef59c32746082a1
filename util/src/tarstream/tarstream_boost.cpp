/*
 * Builds the output end of a tarstream from a file name. `output_filters` chooses by the name
 * whether the bytes are packed as tar, compressed or stored in a zip archive. `tar_writer` and
 * `miniz_sink` feed what they get to a parser and write a member once its body is complete. Both
 * run their work through a latch, so that after a failure later calls throw it again instead of
 * going on with a broken archive.
 */
#include "OstrelUtil/tarstream/tarstream_boost.h"

#include "output_file.h"

#include <boost/iostreams/filter/bzip2.hpp>
// GCC 12 imagines overlapping copies where the compressor appends to a string.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <boost/iostreams/filter/gzip.hpp>
#pragma GCC diagnostic pop

#include <filesystem>
#include <regex>
#include <stdexcept>

namespace tarstream {

namespace {

namespace fs = std::filesystem;
namespace io = boost::iostreams;

/// In front of each element of a chain. Boost's own 128 bytes would take a call for every 32 floats.
constexpr std::streamsize chain_buffer_size = 1 << 16;

/// Boost's `file_sink` reports no failure, neither to open nor to write.
class checked_file_sink {
public:
    using char_type = char;
    // Boost calls `close` and `flush` only on a device whose category has these tags.
    struct category : io::sink_tag, io::closable_tag, io::flushable_tag {};

    explicit checked_file_sink(const std::string& path)
        : m_path(path), m_file(std::make_shared<output_file>(path))
    {
        check("failed to open ");
    }

    std::streamsize write(const char* bytes, std::streamsize count)
    {
        m_file->write(bytes, count);
        check();
        return count;
    }

    bool flush()
    {
        m_file->flush();
        check();
        return true;
    }

    void close()
    {
        m_file->close();
        check();
    }

private:
    void check(const char* failure = "failed to write ") const
    {
        if (m_file->error()) {
            throw std::system_error(m_file->error(), failure + m_path);
        }
    }

    std::string m_path;
    // Boost copies a sink into its chain, and an `output_file` can't be copied, so the copies
    // share one.
    std::shared_ptr<output_file> m_file;
};

// One call may take only part of the bytes; the rest is offered again.
void write_all(const std::function<std::streamsize(std::string_view)>& output, std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::streamsize taken = output(bytes);
        // A sink in a chain blocks until it can write, so one that takes nothing never will.
        if (taken <= 0) {
            throw std::runtime_error("failed to write the tar archive");
        }
        bytes.remove_prefix(taken);
    }
}

// Looks at the file name alone, not at its directories. "run.tar.gz" is of the kinds "tar" and
// "gz", but "run.target" is not of the kind "tar", since a word must end there.
bool has_kind(const fs::path& path, const std::string& alternatives)
{
    return std::regex_search(path.filename().string(), std::regex("[_.](" + alternatives + ")\\b"));
}

} // namespace

void output_filters(io::filtering_ostream& out, std::string outname, int level)
{
    const fs::path path = outname;
    if (path.has_parent_path()) {
        // With the slash, a directory such as "run.1" has no extension.
        assuredir(path.parent_path().string() + "/");
    }

    // Bytes pass through the chain in the order of the pushes, so packing must come before
    // compressing.
    if (has_kind(path, "tar|tar.gz|tgz|tar.bz2|tbz|tbz2|tar.xz|txz|tar.pixz|tix|tpxz")) {
        out.push(tar_writer(), chain_buffer_size);
    }
    if (has_kind(path, "gz|tgz")) {
        out.push(io::gzip_compressor(level), chain_buffer_size);
    } else if (has_kind(path, "bz2|tbz|tbz2")) {
        out.push(io::bzip2_compressor(level), chain_buffer_size);
    } else if (has_kind(path, "zip|npz")) {
        out.push(miniz_sink(std::make_shared<zip_writer>(outname)), chain_buffer_size);
    }
    // The zip sink writes the file itself and completes the chain; otherwise the file sink has to
    // end it.
    if (!out.is_complete()) {
        out.push(checked_file_sink(outname), chain_buffer_size);
    }
    // Otherwise the stream would swallow what a filter or sink throws while writing and only set
    // its badbit.
    out.exceptions(std::ios::badbit);
}

// A last part with an extension counts as a file: "a/b.npy" makes "a", and "a/b" makes "a/b".
void assuredir(const std::string& path)
{
    const fs::path given = path;
    const fs::path directory = given.has_extension() ? given.parent_path() : given;
    if (!directory.empty()) {
        fs::create_directories(directory);
    }
}

// Closing a chain after a failed write comes here too, and then throws the first failure before
// `action` can end the archive as if it were whole.
void failure_latch::run(const std::function<void()>& action)
{
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    try {
        action();
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
}

void tar_writer::write_members(const output_t& output, const char* bytes, size_t count)
{
    latch.run([&] {
        parser.feed(bytes, count);
        parser.drain([&](const dictionary_t& params, const buffer_t& body) {
            // With the 512-byte blocks of tar, a body of 1000 bytes gets 24 zeros. The outer
            // modulo gives a body of 1024 none instead of a whole block.
            const size_t fill = (block_size - body.size() % block_size) % block_size;
            write_all(output, make_header(params).bytes());
            write_all(output, {body.data(), body.size()});
            write_all(output, std::string(fill, '\0'));
        });
    });
}

void tar_writer::write_end(const output_t& output)
{
    latch.run([&] {
        // The two zero blocks that end an archive go out before the check, so that the members
        // already written stay readable if it throws.
        write_all(output, std::string(2 * block_size, '\0'));
        parser.check_complete();
    });
}

std::streamsize miniz_sink::write(const char* bytes, std::streamsize count)
{
    constexpr int level = 1;
    latch.run([&] {
        parser.feed(bytes, count);
        parser.drain([&](const dictionary_t& params, const buffer_t& body) {
            zip->add(sval(params, "name"), {{body.data(), body.size()}}, level);
        });
    });
    // The parser keeps the bytes of an unfinished member, so all of them count as taken.
    return count;
}

void miniz_sink::close()
{
    latch.run([&] {
        // First the archive's directory, without which the complete members could not be found if
        // the check throws.
        zip->finish();
        parser.check_complete();
    });
}

} // namespace tarstream
