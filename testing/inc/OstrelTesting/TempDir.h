#pragma once

#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace Ostrel::Testing {

/// A new, empty directory that is the working directory while it lives, and is then removed.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_outer;
};

/// While it lives, writing beyond that many bytes of any file fails with EFBIG, as a full disk would with
/// ENOSPC.
class SmallDisk {
public:
    explicit SmallDisk(rlim_t size);
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();

private:
    void (*m_handler)(int);
    rlimit m_outer;
};

/// A rename or a link that fails with `error`, as storage does that lacks the way or fails.
template <int error>
int lacking(const char*, const char*)
{
    errno = error;
    return -1;
}

/// A flush that fails with `error`, as storage does that can't flush or fails.
template <int error>
int lacking(int)
{
    errno = error;
    return -1;
}

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

struct CommandResult {
    /// The exit status; -1 if a signal ended it.
    int status;
    /// The standard output and the standard error stream together.
    std::string output;
};

/// Runs a command line in the shell.
CommandResult run_command(const std::string& command);

/// What a Python script prints, errors included. NumPy is there as `np`.
std::string run_numpy(const std::string& script);

} // namespace Ostrel::Testing
