#include "OstrelUtil/Persist.h"

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/String.h"
#include "tarstream/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <ostream>
#include <random>
#include <string_view>
#include <system_error>

namespace Ostrel::Persist {

namespace {

namespace fs = std::filesystem;

/// The longest name, in bytes, that the folder of `target` takes.
size_t name_limit(const fs::path& target)
{
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

/// Jobs that share a folder from different machines or containers can have the same process id. Where the
/// target's name leaves too little room, it is cut between UTF-8 characters.
fs::path hidden_name(const fs::path& target, size_t limit)
{
    const std::string mark = String::format(".%d-%x.part", getpid(), std::random_device()());
    const std::string name = target.filename();
    const std::string_view kept = std::string_view(name).substr(0, limit - std::min(limit, mark.size() + 1));
    return target.parent_path() /
           ("." + std::string(kept.substr(0, kept.size() - String::cut_character(kept))) + mark);
}

[[noreturn]] void fail_with(int error)
{
    throw std::system_error(error, std::generic_category());
}

/// How `link` says that the storage has no hard links: EPERM on vfat and exFAT, the others on some FUSE and
/// network mounts.
bool lacks_links(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

/// For storage without either way: creating the name fails where a file has it, and the complete file then
/// takes the place of the empty one. A crash in between leaves the name empty, never holding a part.
void claim_and_rename(const fs::path& from, const fs::path& to, const RenameCalls& calls)
{
    const int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) {
        fail_with(errno);
    }
    close(claim);
    if (calls.replace(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        unlink(to.c_str());
        fail_with(error);
    }
}

void publish(const fs::path& from, const fs::path& to, const RenameCalls& calls)
{
    // Network file systems tend to lack the first way, and some others the second.
    if (calls.rename(from.c_str(), to.c_str()) == 0) {
        return;
    }
    if (errno == EEXIST) {
        fail_with(errno);
    }
    if (calls.link(from.c_str(), to.c_str()) == 0) {
        return;
    }
    const int error = errno;
    std::error_code ignored;
    // Over NFS, a link that the client sends again can fail for having succeeded.
    if (error == EEXIST && fs::equivalent(from, to, ignored)) {
        return;
    }
    if (!lacks_links(error)) {
        fail_with(error);
    }
    claim_and_rename(from, to, calls);
}

/// EINVAL and ENOTSUP, which is EOPNOTSUPP on Linux, are how storage says that it can't flush, such as
/// some FUSE mounts; it keeps the data as it can.
void flush_data(const fs::path& path, const RenameCalls& calls)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        fail_with(errno);
    }
    const int error = calls.flush(file) == 0 ? 0 : errno;
    close(file);
    if (error != 0 && error != EINVAL && error != EOPNOTSUPP) {
        fail_with(error);
    }
}

/// Collects what a stream writes into large pieces for the file, which keeps its first error.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(tarstream::output_file& file) : m_file(file) { restart(); }

protected:
    int_type overflow(int_type byte) override
    {
        drain();
        if (traits_type::eq_int_type(byte, traits_type::eof())) {
            return traits_type::not_eof(byte);
        }
        *pptr() = traits_type::to_char_type(byte);
        pbump(1);
        return m_file.error() ? traits_type::eof() : byte;
    }

    int sync() override
    {
        drain();
        return m_file.error() ? -1 : 0;
    }

private:
    void restart() { setp(m_bytes.data(), m_bytes.data() + m_bytes.size()); }
    void drain()
    {
        m_file.write(pbase(), static_cast<size_t>(pptr() - pbase()));
        restart();
    }

    tarstream::output_file& m_file;
    std::array<char, 1 << 16> m_bytes;
};

} // namespace

void assuredir(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        raise<ValueError>("can't create the directory \"%s\": %s", String::printable(path), error.message());
    }
}

RenameCalls RenameCalls::of_system()
{
    return {[](const char* from, const char* to) {
                return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
            },
            ::link, ::rename, ::fdatasync};
}

PendingFile::PendingFile(const fs::path& target) : m_target(target)
{
    std::error_code unknown;
    const fs::file_status status = fs::status(target, unknown);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        throw std::runtime_error("it exists and is no regular file");
    }
    // Else the whole file would be written before its name failed.
    const size_t limit = name_limit(target);
    if (target.filename().native().size() > limit) {
        fail_with(ENAMETOOLONG);
    }
    m_path = hidden_name(target, limit);
}

PendingFile::~PendingFile()
{
    std::error_code ignored;
    fs::remove(m_path, ignored);
}

void PendingFile::commit(bool overwrite, const RenameCalls& calls, bool flush)
{
    if (flush) {
        flush_data(m_path, calls);
    }
    if (!overwrite) {
        publish(m_path, m_target, calls);
    } else if (calls.replace(m_path.c_str(), m_target.c_str()) != 0) {
        fail_with(errno);
    }
}

void write_whole(const std::string& path, const std::function<void(std::ostream&)>& write,
                 const RenameCalls& calls)
{
    std::optional<PendingFile> file;
    try {
        file.emplace(path);
    } catch (const std::runtime_error& error) {
        throw WriteError(error.what(), false);
    }
    {
        tarstream::output_file output(file->path());
        if (output.error()) {
            throw WriteError(output.error().message(), false);
        }
        FileBuffer buffer(output);
        std::ostream stream(&buffer);
        write(stream);
        stream.flush();
        output.close();
        if (output.error()) {
            throw WriteError(output.error().message(), true);
        }
    }
    try {
        file->commit(true, calls);
    } catch (const std::system_error& error) {
        throw WriteError(error.code().message(), true);
    }
}

} // namespace Ostrel::Persist
