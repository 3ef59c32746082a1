// Measures the example chain on simulated frames: how true its images are, how fast it is, and how much
// memory it takes. It prints figures beside their goals and judges nothing.

#include "OstrelBench/Chain.h"
#include "OstrelBench/FileRun.h"
#include "OstrelBench/ImageQuality.h"
#include "OstrelUtil/Logging.h"
#include "OstrelUtil/NamedFactory.h"

#include <CLI/CLI.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

using namespace Ostrel;

namespace {

// 628,621,312 bytes. It is both the size of the timed copy and the unit in which peak memory is
// given.
constexpr size_t frame_bytes = size_t{2} * 8192 * 9592 * sizeof(float);

struct Scenario {
    const char* title;
    int ntracks;
    double dead_fraction;
};

// The order matters beyond this table. The memory and file runs take the first entry and call it
// 30 tracks in their texts, and the goals in print_quality() and print_speed() are listed by
// position.
constexpr std::array scenarios = {Scenario{"30 tracks", 30, 0}, Scenario{"120 tracks", 120, 0},
                                  Scenario{"30, 5% dead", 30, 0.05}};

struct Outcome {
    Bench::ImageQuality quality;
    /// Per frame.
    std::vector<Host::NodeStats> nodes;
    // Per frame: the sum over `nodes`, which leaves out the source, the counter and the sink.
    double seconds = 0;
    /// Per frame, as tiled, with the ghosts.
    double nblobs = 0;
};
using Outcomes = std::array<Outcome, scenarios.size()>;

// Finds the anode in the factory, so a Chain must have been made first: its constructor loads the
// plugins and sets up the components. One seed gives the same event each time.
Host::Event simulate(const Scenario& scenario, int seed)
{
    const auto anode = Factory::lookup<IAnodePlane>("AnodePlane");
    return Host::simulate(*anode, {scenario.ntracks, seed, scenario.dead_fraction}, seed);
}

/// One stream, with a frame for each seed from 1.
Outcome run(Bench::Chain& chain, const Scenario& scenario, int nframes)
{
    // Each truth waits here, by seed, until the result of its frame arrives. Erasing it then keeps
    // the map small, and what is left at the end shows which frames got lost.
    std::map<int, Host::Truth> truths;
    int seed = 0;
    Outcome outcome;

    const auto source = [&]() -> IFrame::pointer {
        // With 5 frames, calls 1 to 5 give the seeds 1 to 5 and the sixth ends the stream.
        if (++seed > nframes) {
            return nullptr;
        }
        Host::Event event = simulate(scenario, seed);
        truths[seed] = std::move(event.truth);
        return event.frame;
    };
    const auto sink = [&](const ITensorSet::pointer& result) {
        // Relies on a result having its frame's seed as its ident. A result with an unknown ident,
        // or a second one for the same frame, makes at() throw.
        outcome.quality.add(*result, truths.at(result->ident()));
        truths.erase(result->ident());
    };
    outcome.nodes = chain.run(source, sink);
    // Only after the run, which sets the count to 0 before it starts.
    outcome.nblobs = 1.0 * chain.nblobs() / nframes;
    if (!truths.empty()) {
        raise<RuntimeError>("frame %d of \"%s\" gave no result", truths.begin()->first, scenario.title);
    }
    // The chain reports sums over the stream. Each is divided before it is added, so `seconds` is
    // per frame too.
    for (Host::NodeStats& node : outcome.nodes) {
        node.seconds /= nframes;
        outcome.seconds += node.seconds;
    }
    return outcome;
}

/// The fastest of a few copies of a frame's samples into memory already touched.
double copy_seconds()
{
    const std::vector<char> from(frame_bytes, 1);
    std::vector<char> to(frame_bytes, 2);
    // Through a pointer that the compiler can't see through, so that no copy is optimised away.
    void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;

    // An hour is longer than any trial will take, so the first one replaces it. The least time is
    // kept because other work on the machine can only slow a copy down.
    std::chrono::duration<double> best = std::chrono::hours(1);
    for (int trial = 0; trial < 5; ++trial) {
        const auto start = std::chrono::steady_clock::now();
        copy(to.data(), from.data(), frame_bytes);
        best = std::min<decltype(best)>(best, std::chrono::steady_clock::now() - start);
    }
    return best.count();
}

/// The peak resident memory of a child process that runs some 30-track frames.
double peak_bytes(Bench::Chain& chain, int nframes)
{
    // Or the child would print again what is still buffered.
    std::fflush(stdout);
    // A process's peak never falls again, so each figure needs a process of its own. The child has
    // a copy of the chain, and nothing that it does there changes the parent's.
    const pid_t child = fork();
    if (child == 0) {
        // If this throws, the error climbs to the handler in the child's own main(), which returns
        // 1, and the parent sees that as a failed run.
        run(chain, scenarios.front(), nframes);
        // Leaves at once, without the destructors and exit handlers that belong to the parent.
        _exit(0);
    }
    int status = -1;
    rusage usage{};
    // The status is 0 only after a normal exit with 0; a child killed by a signal, say for want of
    // memory, fails here as well. wait4() gives the usage of this child alone.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || status != 0) {
        raise<RuntimeError>("the run of %d frames that measures memory failed", nframes);
    }
    // Linux counts ru_maxrss in units of 1024 bytes.
    return usage.ru_maxrss * 1024.0;
}

/// `cell` gives the text under each scenario's position.
void print_row(const std::string& label, const std::function<std::string(size_t)>& cell,
               const std::string& goal = "")
{
    // The widths 46 and 13 are also those of the table in print_file_speed(), which has its own
    // format.
    fmt::print("{:46}", label);
    for (size_t index = 0; index < scenarios.size(); ++index) {
        fmt::print("{:>13}", cell(index));
    }
    fmt::print("{}{}\n", goal.empty() ? "" : "   ", goal);
}

void print_heading(const std::string& title, const std::string& goal = "")
{
    fmt::print("\n");
    print_row(
        title, [](size_t index) { return scenarios[index].title; }, goal);
}

std::string percent(double share)
{
    return fmt::format("{:.2f}%", 100 * share);
}

void print_quality(const Outcomes& outcomes)
{
    using Bench::ImageQuality;
    // `figure` is the getter to call on each scenario's quality, so one lambda serves all the
    // rows.
    const auto row = [&](const char* label, double (ImageQuality::*figure)() const, const char* goal) {
        print_row(
            label, [&](size_t index) { return percent((outcomes[index].quality.*figure)()); }, goal);
    };
    print_heading("IMAGES", "goals");
    row("solved over deposited charge", &ImageQuality::solved_over_deposited, "95, 93, 90 to 102");
    row("solved charge on a track", &ImageQuality::charge_on_tracks, "99.5, 97.5, 98");
    row("track length within 10 mm of a point", &ImageQuality::length_found, "98, 97, 95");
    row("tracks with 90% of their length in a cluster", &ImageQuality::whole_tracks, "90, 90, 80");
    row("tracks with 90% of their cluster's charge", &ImageQuality::pure_tracks, "90, -, -");
}

void print_speed(const Outcomes& outcomes, double copy)
{
    // `unit` is what one counts in, in seconds. At 2 s per frame, a unit of 1 prints 2.00 and a
    // copy of 0.1 s prints 20.00, which depends less on the machine.
    const auto row = [&](const std::string& label, double unit, const char* goal) {
        print_row(
            label, [&](size_t index) { return fmt::format("{:.2f}", outcomes[index].seconds / unit); }, goal);
    };
    print_heading("TIME PER FRAME, FROM SOURCE TO SINK", "goals");
    row("seconds", 1, "");
    row(fmt::format("copies of its samples ({:.3f} s each)", copy), copy, "50 at most, 20 aimed at, -, -");
    print_row("live blobs, ghosts included",
              [&](size_t index) { return fmt::format("{:.0f}", outcomes[index].nblobs); });
    // Both figures are per frame, so the frames cancel: 2 s for 10000 blobs is 200.0 microseconds.
    print_row("microseconds for each", [&](size_t index) {
        return fmt::format("{:.1f}", 1e6 * outcomes[index].seconds / outcomes[index].nblobs);
    });

    print_heading("SHARE OF THE TIME");
    // Takes the names from the first scenario and the times by position. This holds because all
    // the scenarios run on one chain, whose nodes stay the same.
    for (size_t node = 0; node < outcomes.front().nodes.size(); ++node) {
        print_row(outcomes.front().nodes[node].id, [&](size_t index) {
            return percent(outcomes[index].nodes[node].seconds / outcomes[index].seconds);
        });
    }
}

void print_file_speed(const std::string& imaging_file, int nseeds)
{
    // Stored, they take 629 MB of the disk each.
    const int nframes = std::min(nseeds, 5);
    // Simulates anew on each call, so no more than the frame being written has to be in memory.
    // The numbers 1 to nframes serve as seeds.
    const auto frame = [](int seed) { return simulate(scenarios.front(), seed).frame; };

    constexpr const char* columns = "{:46}{:>13.2f}{:>13.2f}{:>13.2f}{:>13.2f}\n";
    fmt::print("\n{:46}{:>13}{:>13}{:>13}{:>13}\n", "SECONDS PER 30-TRACK FRAME, FROM FILE TO FILE",
               "reading", "imaging", "writing", "in all");
    for (const bool compressed : {true, false}) {
        const auto [reading, imaging, writing] =
            Bench::run_on_files(imaging_file, nframes, frame, compressed);
        fmt::print(columns, compressed ? "compressed" : "stored", reading, imaging, writing,
                   reading + imaging + writing);
    }
}

void print_memory(Bench::Chain& chain)
{
    // Two lengths tell a steady need from a growing one: if the chain held on to its frames, the
    // peak of 10 would be well above that of 3.
    for (const int nframes : {3, 10}) {
        const double peak = peak_bytes(chain, nframes);
        fmt::print(
            "PEAK MEMORY in {:2} frames of 30 tracks: {:.0f} MB, {:.2f} times a frame's samples (goal: 3)\n",
            nframes, peak / 1e6, peak / frame_bytes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int nseeds = 5;
    std::string imaging_file = OSTREL_EXAMPLES_DIR "/imaging.json";
    bool skip_memory = false;

    CLI::App app("Measures the images, the speed and the memory of the example chain.", "ostrel-bench");
    app.add_option("--seeds", nseeds, "Frames for each scenario")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--imaging", imaging_file, "A graph file to measure in place of examples/imaging.json");
    app.add_flag("--no-memory", skip_memory, "Leave out the runs that measure memory");
    // On --help or a bad option this returns from main() itself, before any component is made.
    CLI11_PARSE(app, argc, argv);

    try {
        // The one chain of this process, used by the memory runs and all the scenarios. It is made
        // inside the try so that a graph file that can't be used ends in a message and the code 1.
        Bench::Chain chain(imaging_file);
        // First, while this process is still small: a child starts with its parent's pages.
        if (!skip_memory) {
            print_memory(chain);
        }
        const double copy = copy_seconds();
        Outcomes outcomes;
        // Runs one scenario after the other and keeps their order, since the tables find an
        // outcome by its scenario's position.
        std::ranges::transform(scenarios, outcomes.begin(),
                               [&](const Scenario& scenario) { return run(chain, scenario, nseeds); });
        print_quality(outcomes);
        print_speed(outcomes, copy);
        print_file_speed(imaging_file, nseeds);
    } catch (const std::exception& error) {
        std::cerr << "ostrel-bench: " << errstr(error) << '\n';
        return 1;
    }
}
