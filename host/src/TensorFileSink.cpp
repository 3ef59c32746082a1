/*
 * Stores each incoming tensor set as one uncompressed zip archive of .npy members, under a file
 * name made from the configured pattern and the set's ident. The set is first turned into a full
 * list of checked members, so a bad tensor is refused before anything is written. The list then
 * goes to a pending file, which is committed to its final name once the archive is finished. The
 * names written since the last configuration are kept, and a second set that leads to one of them
 * is refused even if overwriting is allowed.
 */
#include "OstrelHost/TensorFileSink.h"

#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/Persist.h"
#include "OstrelUtil/tarstream/miniz.h"
#include "OstrelUtil/tarstream/npyhdr.h"

#include <filesystem>
#include <system_error>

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

// The result views the tensor's memory, so the tensor must outlive it. Only leading slashes are
// dropped: "//a/b" becomes "a/b.npy", while "" and "/" leave nothing to name a member and are
// refused.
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
            // Each earlier tensor added one member, so the size is the index of the null one.
            raise<ValueError>("tensor %d of set %d is null", members.size(), ident);
        }
        members.push_back(as_member(*tensor, ident));
        // The final names are compared, not the data paths: "/a" and "a" both become "a.npy" and
        // so collide.
        if (!names.insert(members.back().name).second) {
            raise<ValueError>(
                "two tensors of set %d would be stored as \"%s\": give them distinct data paths", ident,
                String::printable(members.back().name));
        }
    }
    return members;
}

/// Without `overwrite`, finding a file of the name is the user's to mend. A result is flushed, as a job that
/// finds its name takes it for complete.
void publish(Persist::PendingFile& file, bool overwrite, const Persist::RenameCalls& calls)
{
    try {
        file.commit(overwrite, calls, true);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::file_exists) {
            throw std::runtime_error(
                "it exists already: give each frame its own ident, or set \"overwrite\" to true");
        }
        throw;
    }
}

void write_npz(const std::string& filename, const std::vector<Member>& members, bool overwrite,
               const Persist::RenameCalls& calls)
{
    // Filesystem errors derive from std::runtime_error, so a failure to make the directories or to
    // commit is reported with the file's name too.
    try {
        Persist::PendingFile file(filename);
        // A bare name such as "out.npz" has no parent, and then there is no directory to make.
        if (fs::path(filename).has_parent_path()) {
            fs::create_directories(fs::path(filename).parent_path());
        }
        tarstream::zip_writer zip(file.path());
        for (const Member& member : members) {
            // Deflating would halve the file, but take 15 times as long.
            zip.add(member.name, {member.header.str(), member.data}, tarstream::zip_writer::stored);
        }
        // The archive must be complete before publish() gives it its final name.
        zip.finish();
        publish(file, overwrite, calls);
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
        // The pattern is tried with ident 0. One that ends in a slash gives no file name, and one
        // that the formatter rejects counts as no pattern.
        return fs::path(String::with_ident(pattern, 0)).has_filename();
    } catch (const boost::io::format_error&) {
        return false;
    }
}

} // namespace

TensorFileSink::TensorFileSink(Persist::RenameCalls calls)
    : Aux::Logger("TensorFileSink", "io"), m_calls(calls)
{
}

Configuration TensorFileSink::default_configuration() const
{
    Configuration cfg;
    cfg["filename"] = m_filename;
    cfg["overwrite"] = m_overwrite;
    return cfg;
}

void TensorFileSink::configure(const Configuration& cfg)
{
    // Held in a local until it is checked, so a refused pattern leaves the former settings and the
    // record of written names as they were.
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
    // A pattern without "%d" gives each set the same name, so its second set stops here.
    if (m_written.contains(filename)) {
        raise<ValueError>("tensor set %d would overwrite \"%s\", which this run wrote: put \"%%d\" in "
                          "\"filename\" and give each set its own ident",
                          in->ident(), String::printable(filename));
    }
    const ITensor::shared_vector tensors = in->tensors();
    // A set without a tensor list still gets its file, an archive without members.
    const std::vector<Member> members = tensors ? as_members(*tensors, in->ident()) : std::vector<Member>();
    write_npz(filename, members, m_overwrite, m_calls);
    // Recorded only after the writing succeeded, so a set that failed can be tried again under the
    // same name.
    m_written.insert(filename);
    log->debug("wrote {} tensors to {}", members.size(), String::printable(filename));
    return true;
}

} // namespace Ostrel::Host
