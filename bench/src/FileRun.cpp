/*
 * Times the host program as a user would run it, on files. run_on_files() fills a temporary folder
 * with frames and a small graph file, starts the host as a child process, and adds up the times in
 * the table that it prints. The folder's object lives through all these steps and removes it at
 * the end, also when one of them throws.
 */
#include "OstrelBench/FileRun.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelUtil/Configuration.h"
#include "OstrelUtil/Dtype.h"
#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/tarstream/miniz.h"
#include "OstrelUtil/tarstream/npyhdr.h"

#include <json/writer.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Ostrel::Bench {

namespace {

namespace fs = std::filesystem;

/// A new folder, which goes with all that it holds.
class Scratch {
public:
    Scratch() : m_path(fs::temp_directory_path() / "ostrel-bench-XXXXXX")
    {
        // Replaces the X's in m_path itself, so the member then holds the real name.
        if (!mkdtemp(m_path.data())) {
            raise<RuntimeError>("can't make the folder %s: set TMPDIR to one that can be written", m_path);
        }
    }
    // A copy's destructor would remove the folder while the other still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    ~Scratch()
    {
        // With an error code remove_all() reports a failure there instead of throwing, which in a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }

    std::string operator/(const std::string& name) const { return m_path + '/' + name; }

private:
    std::string m_path;
};

void write_frame(const std::string& path, const IFrame::pointer& frame, bool compressed)
{
    constexpr int numpy_level = 6;
    tarstream::zip_writer zip(path);
    // The number of bytes comes from the header, and so from the shape, not from `values`. The
    // shape's product must therefore equal values.size().
    const auto add = [&]<typename T>(const std::string& name, const std::vector<T>& values,
                                     npyhdr::shape_t shape) {
        const npyhdr::Header header(npyhdr::native_descr(dtype<T>()), std::move(shape), false);
        zip.add(name + ".npy",
                {header.str(), {reinterpret_cast<const char*>(values.data()), header.data_size()}},
                compressed ? numpy_level : tarstream::zip_writer::stored);
    };
    for (const std::string& tag : frame->trace_tags()) {
        const ITrace::vector traces = Aux::tagged_traces(frame, tag);
        // The first trace sets the length for the whole tag, which is why the traces must all have
        // one. A tag without traces makes at(0) throw.
        const size_t nticks = traces.at(0)->size();
        std::vector<int> channels;
        std::vector<float> samples;
        samples.reserve(traces.size() * nticks);
        for (const ITrace::pointer& trace : traces) {
            channels.push_back(trace->channel());
            // One trace after the other, so that row i of the samples belongs to entry i of the
            // channels.
            samples.insert(samples.end(), trace->charge().begin(), trace->charge().end());
        }
        add("channels/" + tag, channels, {channels.size()});
        add("traces/" + tag, samples, {channels.size(), nticks});
        if (const auto& summary = frame->trace_summary(tag); !summary.empty()) {
            add("summary/" + tag, summary, {summary.size()});
        }
    }
    for (const auto& [name, mask] : frame->masks()) {
        std::vector<int> cells;
        for (const auto& [channel, ranges] : mask) {
            for (const auto& [first, end] : ranges) {
                // One row of three for each range: a channel with two ranges gives 6 cells and the
                // shape (2, 3).
                cells.insert(cells.end(), {channel, first, end});
            }
        }
        add("mask/" + name, cells, {cells.size() / 3, 3});
    }
    zip.finish();
}

/// Its standard output goes to the file.
void run_host(std::vector<std::string> arguments, const std::string& output)
{
    // Before the pointers below are taken, since inserting moves the strings. They are this
    // function's own copies because posix_spawn() wants pointers to writable text, with a null
    // after the last.
    arguments.insert(arguments.begin(), OSTREL_HOST);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t child = 0;
    const bool started = posix_spawn(&child, argv.front(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // If the start failed there is no child to wait for, and the test stops at `started`.
    // Otherwise anything but a normal exit with 0 counts as a failure.
    if (int status = -1; !started || waitpid(child, &status, 0) != child || status != 0) {
        raise<RuntimeError>("the run of %s on files failed", OSTREL_HOST);
    }
}

/// From the table of calls, seconds and nodes that the host prints last.
FileSeconds read_seconds(const std::string& output, int nframes)
{
    FileSeconds per_frame;
    std::ifstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        size_t calls = 0;
        double seconds = 0;
        std::string node;
        // Skips each line that doesn't begin with two numbers and a word, such as a heading. For 3
        // frames, "3 1.5 FrameFileSource" adds 1.5 / 3 = 0.5 s to the reading.
        if (!(std::istringstream(line) >> calls >> seconds >> node)) {
            continue;
        }
        if (node == "FrameFileSource") {
            per_frame.reading += seconds / nframes;
        } else if (node == "TensorFileSink") {
            per_frame.writing += seconds / nframes;
        } else {
            // Every node that isn't one of the two file nodes counts as imaging.
            per_frame.imaging += seconds / nframes;
        }
    }
    return per_frame;
}

} // namespace

FileSeconds run_on_files(const std::string& imaging_file, int nframes,
                         const std::function<IFrame::pointer(int)>& frame, bool compressed)
{
    const Scratch scratch;
    Configuration source, sink;
    source["id"] = "FrameFileSource";
    for (int number = 1; number <= nframes; ++number) {
        const std::string path = scratch / String::format("frame-%d.npz", number);
        // Makes, writes and drops one frame at a time, so that they needn't all fit into memory.
        write_frame(path, frame(number), compressed);
        source["config"]["files"].append(path);
    }
    sink["id"] = "TensorFileSink";
    // The %d stays in the name for the host; unlike the frames' names, this one isn't formatted
    // here.
    sink["config"]["filename"] = scratch / "clusters-%d.npz";
    Configuration document;
    document["components"] = json_array(std::array{source, sink});
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // when the host opens it.
    std::ofstream(scratch / "run.json") << document;

    run_host({OSTREL_EXAMPLES_DIR "/detector.json", imaging_file, OSTREL_EXAMPLES_DIR "/files.json",
              scratch / "run.json"},
             scratch / "output");
    return read_seconds(scratch / "output", nframes);
}

} // namespace Ostrel::Bench
