#pragma once

#include "OstrelUtil/tarstream/miniz.h"
#include "OstrelUtil/tarstream/tarstream.h"

#include <boost/iostreams/concepts.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/iostreams/write.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarstream {

/// Makes the parent directory of `outname`, and completes the chain of `out` so that a member stream written
/// to it becomes the kind of file that the name's last component asks for:
///
///     .tar                    a tar archive; so do .tar.xz, .txz, .tar.pixz, .tix and .tpxz, uncompressed
///     .tar.gz .tgz            a tar archive in gzip
///     .tar.bz2 .tbz .tbz2     a tar archive in bzip2
///     .zip .npz               a zip archive
///     .gz .bz2                the member stream itself, compressed
///     anything else           the member stream itself
///
/// Such a word counts wherever it follows a dot or an underscore, so "run_gz" is compressed too. `level` is
/// gzip's compression level, or bzip2's block size in 100 kB.
///
/// End with `out.reset()`, which completes the file. Every failure throws a `std::runtime_error`: here, from
/// a write to `out`, or at the latest from `reset`. The stream's destructor completes the file too, but it
/// can't report.
void output_filters(boost::iostreams::filtering_ostream& out, std::string outname, int level);

/// Makes a directory with its parents: the one that `path` lies in if it has an extension, else `path`.
void assuredir(const std::string& path);

/// When Boost flushes a chain, it swallows what an element throws and later offers it the same bytes again.
/// An element that works through this latch takes nothing twice, and fails again when it is closed.
class failure_latch {
public:
    /// Runs `action`; or, if an earlier one threw, throws the same again.
    void run(const std::function<void()>& action);

private:
    std::exception_ptr m_failure;
};

/// A filter that turns a member stream into a tar archive.
class tar_writer : public boost::iostreams::multichar_output_filter {
public:
    template <typename Sink>
    std::streamsize write(Sink& sink, const char* bytes, std::streamsize count)
    {
        write_members(output_to(sink), bytes, count);
        return count;
    }

    /// Ends the archive after the last whole member, and then throws if the stream went on beyond that.
    template <typename Sink>
    void close(Sink& sink)
    {
        write_end(output_to(sink));
    }

private:
    /// Returns how many of the bytes it took, or -1.
    using output_t = std::function<std::streamsize(std::string_view)>;

    template <typename Sink>
    static output_t output_to(Sink& sink)
    {
        return [&sink](std::string_view bytes) {
            return boost::iostreams::write(sink, bytes.data(), std::ssize(bytes));
        };
    }

    void write_members(const output_t& output, const char* bytes, size_t count);
    void write_end(const output_t& output);

    stream_parser parser;
    failure_latch latch;
};

/// A sink that turns a member stream into a zip archive, deflated at level 1. It ignores members' options.
class miniz_sink : public boost::iostreams::sink {
public:
    explicit miniz_sink(std::shared_ptr<zip_writer> archive) : zip(std::move(archive)) {}

    std::streamsize write(const char* bytes, std::streamsize count);

    /// Ends the archive after the last whole member, and then throws if the stream went on beyond that.
    void close();

private:
    stream_parser parser;
    std::shared_ptr<zip_writer> zip;
    failure_latch latch;
};

} // namespace tarstream
