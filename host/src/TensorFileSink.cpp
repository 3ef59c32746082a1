#include "OstrelHost/TensorFileSink.h"

#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/tarstream/miniz.h"
#include "OstrelUtil/tarstream/npyhdr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

OSTREL_FACTORY(TensorFileSink, Ostrel::Host::TensorFileSink, Ostrel::INamed, Ostrel::ITensorSetSink,
               Ostrel::IConfigurable)

namespace Ostrel::Host {

namespace {

namespace fs = std::filesystem;

struct Member {
    std::string name;
    npyhdr::Header header;
    /// The tensor's own memory.
    std::string_view data;
};

Member as_member(const ITensor& tensor, int ident)
{
    const std::string datapath = get<std::string>(tensor.metadata(), "datapath");
    const size_t start = datapath.find_first_not_of('/');
    if (start == std::string::npos) {
        raise<ValueError>("a tensor of set %d has the data path \"%s\": it needs one that can name it", ident,
                          String::printable(datapath));
    }
    npyhdr::Header header(npyhdr::native_descr(tensor.dtype()), tensor.shape(), false);
    if (header.data_size() != tensor.size()) {
        raise<ValueError>("tensor \"%s\" of set %d holds %d bytes, but its type and shape take %d",
                          String::printable(datapath), ident, tensor.size(), header.data_size());
    }
    return {datapath.substr(start) + ".npy",
            std::move(header),
            {reinterpret_cast<const char*>(tensor.data()), tensor.size()}};
}

std::vector<Member> as_members(const ITensor::vector& tensors, int ident)
{
    std::vector<Member> members;
    std::set<std::string> names;
    for (const ITensor::pointer& tensor : tensors) {
        if (!tensor) {
            raise<ValueError>("tensor %d of set %d is null", members.size(), ident);
        }
        members.push_back(as_member(*tensor, ident));
        if (!names.insert(members.back().name).second) {
            raise<ValueError>(
                "two tensors of set %d would be stored as \"%s\": give them distinct data paths", ident,
                String::printable(members.back().name));
        }
    }
    return members;
}

/// Jobs that share a folder from different machines or containers can have the same process id.
fs::path hidden_name(const fs::path& target)
{
    return target.parent_path() /
           String::format(".%s.%d-%x.part", target.filename().string(), getpid(), std::random_device()());
}

[[noreturn]] void fail_to_publish(int error)
{
    if (error == EEXIST) {
        throw std::runtime_error(
            "it exists already: give each frame its own ident, or set \"overwrite\" to true");
    }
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
void claim_and_rename(const fs::path& from, const fs::path& to, const NoReplaceCalls& calls)
{
    const int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) {
        fail_to_publish(errno);
    }
    close(claim);
    if (calls.replace(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        unlink(to.c_str());
        fail_to_publish(error);
    }
}

/// Gives a file the name `to` unless that is taken, in one step where the storage allows, so that no other
/// job can come between.
void publish(const fs::path& from, const fs::path& to, const NoReplaceCalls& calls)
{
    // Network file systems tend to lack the first way, and some others the second.
    if (calls.rename(from.c_str(), to.c_str()) == 0) {
        return;
    }
    if (errno == EEXIST) {
        fail_to_publish(errno);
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
        fail_to_publish(error);
    }
    claim_and_rename(from, to, calls);
}

/// A hidden file beside the target, which takes the target's place on `commit` and is otherwise removed.
class PendingFile {
public:
    explicit PendingFile(const fs::path& target) : m_target(target), m_path(hidden_name(target))
    {
        // The renaming would not write to a device or a pipe, but remove it.
        if (fs::exists(target) && !fs::is_regular_file(target)) {
            throw std::runtime_error("it exists and is no regular file");
        }
        if (target.has_parent_path()) {
            fs::create_directories(target.parent_path());
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    ~PendingFile()
    {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }

    const fs::path& path() const { return m_path; }
    void commit(bool overwrite, const NoReplaceCalls& calls)
    {
        overwrite ? fs::rename(m_path, m_target) : publish(m_path, m_target, calls);
    }

private:
    fs::path m_target;
    fs::path m_path;
};

void write_npz(const std::string& filename, const std::vector<Member>& members, bool overwrite,
               const NoReplaceCalls& calls)
{
    try {
        PendingFile file(filename);
        tarstream::zip_writer zip(file.path());
        for (const Member& member : members) {
            // Deflating would halve the file, but take 15 times as long.
            zip.add(member.name, {member.header.str(), member.data}, tarstream::zip_writer::stored);
        }
        zip.finish();
        file.commit(overwrite, calls);
    } catch (const tarstream::zip_error& error) {
        raise<RuntimeError>("can't write \"%s\": %s (%s)", String::printable(filename),
                            error.cause().message(), error.what());
    } catch (const std::runtime_error& error) {
        raise<RuntimeError>("can't write \"%s\": %s", String::printable(filename), error.what());
    }
}

bool is_filename_pattern(const std::string& pattern)
{
    try {
        return fs::path(String::with_ident(pattern, 0)).has_filename();
    } catch (const boost::io::format_error&) {
        return false;
    }
}

} // namespace

NoReplaceCalls NoReplaceCalls::of_system()
{
    return {[](const char* from, const char* to) {
                return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
            },
            ::link, ::rename};
}

TensorFileSink::TensorFileSink(NoReplaceCalls calls) : Aux::Logger("TensorFileSink", "io"), m_calls(calls) {}

Configuration TensorFileSink::default_configuration() const
{
    Configuration cfg;
    cfg["filename"] = m_filename;
    cfg["overwrite"] = m_overwrite;
    return cfg;
}

void TensorFileSink::configure(const Configuration& cfg)
{
    const std::string filename = get(cfg, "filename", m_filename);
    if (!is_filename_pattern(filename)) {
        raise<ValueError>("\"filename\" is \"%s\": it must name a file, with at most one \"%%d\"",
                          String::printable(filename));
    }
    m_overwrite = get(cfg, "overwrite", m_overwrite);
    m_filename = filename;
    m_written.clear();
}

bool TensorFileSink::operator()(const ITensorSet::pointer& in)
{
    if (!in) {
        return true;
    }
    const std::string filename = String::with_ident(m_filename, in->ident());
    if (m_written.contains(filename)) {
        raise<ValueError>("tensor set %d would overwrite \"%s\", which this run wrote: put \"%%d\" in "
                          "\"filename\" and give each set its own ident",
                          in->ident(), String::printable(filename));
    }
    const ITensor::shared_vector tensors = in->tensors();
    const std::vector<Member> members = tensors ? as_members(*tensors, in->ident()) : std::vector<Member>();
    write_npz(filename, members, m_overwrite, m_calls);
    m_written.insert(filename);
    log->debug("wrote {} tensors to {}", members.size(), String::printable(filename));
    return true;
}

} // namespace Ostrel::Host
