#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace Ostrel::Persist {

/// Creates the directory, with its parents, unless it exists. Raises `ValueError` if it can't.
void assuredir(const std::string& path);

/// The calls by which a complete file takes its name. Without replacing a file that has it: `renameat2` with
/// RENAME_NOREPLACE, and `link`; where the storage has neither, `replace` over an empty file that claims the
/// name. Replacing: `replace`, which is `rename`. Before either, where asked, `flush`, which is `fdatasync`,
/// puts the file's data on the disk. Each returns 0, or -1 and sets errno. Tests put storage that lacks
/// them, or fails, in their place.
struct RenameCalls {
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*replace)(const char* from, const char* to) = ::rename;
    int (*flush)(int descriptor) = ::fdatasync;

    static RenameCalls of_system();
};

/// A hidden file beside the target, which takes the target's place on `commit` and is otherwise removed, so
/// that no reader, and no job killed while it writes, leaves part of a file under the target's name. Its
/// name, marked with the job, holds as much of the target's as the folder's limit on a name's length leaves
/// room for. Throws `std::runtime_error` if the target exists and is no regular file: the renaming would not
/// write to a device or a pipe, but remove it; and `std::system_error` with ENAMETOOLONG for a target's name
/// over the limit.
class PendingFile {
public:
    explicit PendingFile(const std::filesystem::path& target);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    const std::filesystem::path& path() const { return m_path; }

    /// Gives the hidden file the target's name: with `overwrite`, in place of a file that has it; else only
    /// if no file has it, in one step where the storage allows, so that no other job can come between. With
    /// `flush`, the data is on the disk first, so that not even a power loss leaves the name on part of it;
    /// storage that can't flush goes without. Throws `std::system_error`, with EEXIST for a name that a file
    /// has.
    void commit(bool overwrite, const RenameCalls& calls, bool flush = false);

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
};

/// Why a file could not be written whole; `what()` tells, such as "No space left on device".
class WriteError : public std::runtime_error {
public:
    WriteError(const std::string& why, bool opened) : std::runtime_error(why), m_opened(opened) {}

    /// False if the file could not even be opened, and nothing was written.
    bool opened() const { return m_opened; }

private:
    bool m_opened;
};

/// Replaces the file at `path`, or creates it, with what `write` puts into the stream, through a
/// `PendingFile`. The directory must exist. Throws `WriteError`, and leaves the file as it was.
void write_whole(const std::string& path, const std::function<void(std::ostream&)>& write,
                 const RenameCalls& calls = RenameCalls::of_system());

} // namespace Ostrel::Persist
