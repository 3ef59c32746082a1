/*
 * Gives tests a scratch directory, a cap on file sizes, and helpers for files and shell commands.
 * The directory and the cap change the state of the whole process, and their destructors put it
 * back, so nested ones must end in reverse order.
 */
#include "OstrelTesting/TempDir.h"

#include "OstrelUtil/Exceptions.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Ostrel::Testing {

namespace fs = std::filesystem;

TempDir::TempDir() : m_outer(fs::current_path())
{
    // `mkdtemp` overwrites the six X in place, so this string holds the real path afterwards.
    std::string name = fs::temp_directory_path() / "ostrel-test-XXXXXX";
    if (!mkdtemp(name.data())) {
        raise<RuntimeError>("can't make the directory %s", name);
    }
    m_path = name;
    fs::current_path(m_path);
}

TempDir::~TempDir()
{
    // Errors go into a code, since an exception from a destructor would end the program.
    std::error_code ignored;
    fs::current_path(m_outer, ignored);
    fs::remove_all(m_path, ignored);
}

// By default the signal SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG
// instead.
SmallDisk::SmallDisk(rlim_t size) : m_handler(std::signal(SIGXFSZ, SIG_IGN))
{
    getrlimit(RLIMIT_FSIZE, &m_outer);
    // Only the soft limit changes, as an unprivileged process couldn't raise a lowered hard limit
    // again.
    const rlimit limit = {size, m_outer.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

SmallDisk::~SmallDisk()
{
    setrlimit(RLIMIT_FSIZE, &m_outer);
    std::signal(SIGXFSZ, m_handler);
}

std::string read_file(const fs::path& path)
{
    const std::ifstream file(path, std::ios::binary);
    if (!file) {
        raise<RuntimeError>("can't read %s", path);
    }
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void write_file(const fs::path& path, const std::string& content)
{
    // The flush brings a write error to light here, while the stream's state can still be tested.
    if (!(std::ofstream(path, std::ios::binary) << content << std::flush)) {
        raise<RuntimeError>("can't write %s", path);
    }
}

CommandResult run_command(const std::string& command)
{
    // The `exec` redirects the shell itself, so the errors of all commands in the line reach the
    // pipe.
    FILE* pipe = popen(("exec 2>&1; " + command).c_str(), "r");
    if (!pipe) {
        raise<RuntimeError>("can't run %s", command);
    }
    std::string output;
    for (int character = 0; (character = std::fgetc(pipe)) != EOF;) {
        output += static_cast<char>(character);
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string run_numpy(const std::string& script)
{
    // The quotes around END keep the shell from expanding `$` and backticks in the script.
    return run_command("/usr/bin/python3 - <<'END'\nimport numpy as np\n" + script + "\nEND").output;
}

} // namespace Ostrel::Testing
