/*
 * Turns a command line into one run of a graph. The parsed options set the log level and load the
 * plug-ins, the graph files are then read in order into one description, and the graph built from
 * it runs while a callback prints a line for each frame. Failures travel as exceptions up to main,
 * which turns them into a one-line message and the exit status. The wrappers around both output
 * streams are made first in main, so that they cover all that is printed later.
 */
#include "OstrelHost/Graph.h"
#include "OstrelHost/SafeOutput.h"
#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/Logging.h"
#include "OstrelUtil/String.h"

#include <CLI/CLI.hpp>

#include <iostream>

using namespace Ostrel;

namespace {

constexpr const char* purpose = "Runs a graph of Ostrel imaging components, on one thread.";

constexpr const char* manual = R"(A graph file is JSON:

  {"components": [{"id": "GridTiling:uvw", "config": {"anode": "AnodePlane"}}],
   "edges": [{"from": "MaskSlices:uvw", "from_port": 0,
              "to": "GridTiling:uvw", "to_port": 0}]}

An id is "type" or "type:name". Either list, "config" and the ports (0) may be
left out. The files' lists are joined in order; a later file may name an id
again, and its "config" then replaces those keys; null puts a key back to its
default. All components are created, then configured, each with its defaults
overlaid by its "config", and each after the components that its keys name, in
whatever order the files list them. A key that a component doesn't know, or a
value of another kind than the key's default, is an error; but most components
take a truth value for a number (true is 1), and cut a fraction towards 0 where
a whole number is wanted.

A node that no edge leads to or from, other than a source, is left out, with a
warning; a graph with no node left is an error. Any other node needs exactly one
edge on every input port. An output may feed several inputs, or none. Fan-ins
and joins take one item from each port. A null ends a stream and travels like
any datum. At the end of a stream that held nothing but that end, a node that
may give any number of outputs for each input, such as BlobClustering, passes
on only the null. The run ends when every source has given its null.

The types are those of libOstrelImg, of any further plug-ins, and the host's:
  AnodePlane       the detector's faces, wires and channels
  WaveformMap      named waveforms, for charge errors
  TrackSource      simulated frames of straight tracks
  FrameFileSource  frames from .npz files
  TensorFileSink   tensor sets to .npz files
docs/components.md gives each type's ports and keys.

It prints a line for each frame, and at the end each node's calls and seconds.
Any failure prints a line that names the file or node, and gives exit status 1;
at log level debug the stack trace follows. A frame that can't be read ends the
run, once the frames before it are finished and written.)";

struct Options {
    std::vector<std::string> plugins;
    std::string log_level = "warn";
    std::vector<std::string> graph_files;
};

// CLI11 keeps references to the fields of `options` and fills them in during the parse, so the
// object must outlive the parse, and its fields hold their defaults until then.
void declare(CLI::App& app, Options& options)
{
    // A vector option would otherwise take all the words after it: in `--plugin a.so graph.json`
    // the graph file would count as a second plug-in.
    app.add_option("--plugin", options.plugins, "Load this library too; may be repeated")
        ->type_name("FILE")
        ->allow_extra_args(false);
    // spdlog's from_str gives `off` for a name that it doesn't know, so this check keeps a
    // mistyped level from silencing the log.
    app.add_option("--log-level", options.log_level, "What to log on the standard error stream")
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}))
        ->capture_default_str();
    app.add_option("GRAPH.json", options.graph_files, "The graph files")->required();
    app.footer(manual);
}

void print_progress(const std::string& source, int frame_ident)
{
    // std::endl flushes, so that progress shows at once even where the output goes to a pipe or a
    // file.
    std::cout << String::printable(source) << ": frame " << frame_ident << std::endl;
}

void print_stats(const std::vector<Host::NodeStats>& nodes)
{
    std::cout << fmt::format("{:>9} {:>9}  node\n", "calls", "seconds");
    for (const Host::NodeStats& node : nodes) {
        std::cout << fmt::format("{:9} {:9.3f}  {}\n", node.calls, node.seconds, String::printable(node.id));
    }
}

// The order matters: the level comes first so that it holds while plug-ins load, and the plug-ins
// come before the graph, whose components may be of their types.
void run(const Options& options)
{
    Log::set_level(spdlog::level::from_str(options.log_level));
    Host::load_plugins(options.plugins);

    Host::GraphDescription description;
    for (const std::string& file : options.graph_files) {
        description.read(file);
    }
    print_stats(Host::Graph(description).run(print_progress));
}

/// At debug level, the full description of the innermost exception: where it was thrown, and the stack.
void log_origin(const std::exception& error)
{
    try {
        // Throws the nested cause, if there is one, and the catch below goes one level deeper. For
        // an error A caused by B, itself caused by C, two such steps lead to C, which has no cause
        // and so reaches the log line.
        std::rethrow_if_nested(error);
        Log::default_logger()->debug("{}", Log::lazy(&std::exception::what, error));
    } catch (const std::exception& cause) {
        log_origin(cause);
    }
}

int report(const std::exception& error)
{
    std::cerr << "ostrel-host: " << String::one_line(errstr(error)) << '\n';
    log_origin(error);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The loggers write to the standard error stream too.
    const Host::SafeOutput safe_output(std::cout), safe_errors(std::cerr);
    Options options;
    CLI::App app(purpose, "ostrel-host");
    try {
        declare(app, options);
        app.parse(argc, argv);
        run(options);
        return 0;
    } catch (const CLI::Success& help) {
        // A request for help arrives as an exception too. Success derives from ParseError, so its
        // handler must stand before that one, or --help would be reported as a failure.
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // Rewrapped so that a usage error gets the same one-line form and exit status 1 as other
        // failures, in place of CLI11's own codes.
        return report(std::invalid_argument(std::string(error.what()) + "; see --help"));
    } catch (const std::exception& error) {
        return report(error);
    }
}
