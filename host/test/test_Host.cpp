// Runs the real program, mostly on the toy components.

#include "OstrelTesting/Json.h"
#include "OstrelTesting/TempDir.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <regex>

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

/// The anode and the waveforms of examples/detector.json, without the entries for the imaging chain, whose
/// FrameQualityTagging the toy graphs would leave out with a warning.
std::string example_anode()
{
    const Configuration detector = json(read_file(OSTREL_EXAMPLES_DIR "/detector.json"));
    Configuration anode;
    for (const Configuration& component : detector["components"]) {
        // The two components keep the order in which detector.json lists them. changed_anode
        // counts on that: it takes entry 0 for the AnodePlane and entry 1 for the WaveformMap.
        if (component["id"] == "AnodePlane" || component["id"] == "WaveformMap") {
            anode["components"].append(component);
        }
    }
    return anode.toStyledString();
}

/// The graph files become 0.json, 1.json and so on; single quotes in them stand for double ones. The
/// example's anode is in anode.json.
CommandResult run_host(std::vector<std::string> files, const std::string& options = "")
{
    // The graph files are relative names in this folder, so the program has to finish before the
    // function returns. What remains is the status and the output as text.
    const TempDir dir;
    // Written for every run, but it takes part only where the options name it.
    write_file("anode.json", example_anode());
    // The options come before the graph files. A test that gives "anode.json" there makes it the
    // first graph file, and its own texts, which come later, can replace keys of it.
    std::string command = OSTREL_HOST " --plugin " OSTREL_TOYS " " + options;
    for (int index = 0; std::string & text : files) {
        // Replaces one byte by one byte, so a test can count the columns and bytes of a message in
        // its own text. An apostrophe within a value would turn into a double quote as well.
        std::ranges::replace(text, '\'', '"');
        const std::string name = std::to_string(index++) + ".json";
        write_file(name, text);
        command += " " + name;
    }
    return run_command(command);
}

// Counts a line end at the very end as part of the last line and keeps it. For "a\nb\n" the end is
// 3, the search back from 2 finds the line end at 1, and "b\n" is returned. Without an earlier
// line end, npos + 1 is 0 and the whole output comes back.
std::string last_line(const std::string& output)
{
    const size_t end = output.ends_with('\n') ? output.size() - 1 : output.size();
    return output.substr(output.rfind('\n', end - 1) + 1);
}

// The search goes on one character after the start of a match, so overlapping matches count
// separately: "aa" is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& output)
{
    size_t count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) {
        ++count;
    }
    return count;
}

/// Count, Scale and Print:out in a row.
const std::string chain = R"({'components': [{'id': 'Count'}, {'id': 'Scale'}, {'id': 'Print:out'}],
                              'edges': [{'from': 'Count', 'to': 'Scale'}, {'from': 'Scale', 'to': 'Print:out'}]})";

TEST(Host, RunsEveryKindOfNodeDownstreamFirst)
{
    // For each n, twice: (10 n + n) - (-n). The nodes are listed against the flow.
    const CommandResult result = run_host({R"({
        'components': [{'id': 'Print:out'}, {'id': 'Twice'}, {'id': 'Subtract'}, {'id': 'Add'}, {'id': 'Scale'},
                       {'id': 'Scale:unread'}, {'id': 'Mirror'}, {'id': 'Count'}],
        'edges': [{'from': 'Count', 'to': 'Scale'}, {'from': 'Count', 'to': 'Mirror'},
                  {'from': 'Count', 'to': 'Scale:unread'},
                  {'from': 'Scale', 'to': 'Add'}, {'from': 'Mirror', 'to': 'Add', 'to_port': 1},
                  {'from': 'Add', 'to': 'Subtract'}, {'from': 'Mirror', 'from_port': 1, 'to': 'Subtract', 'to_port': 1},
                  {'from': 'Subtract', 'to': 'Twice'}, {'from': 'Twice', 'to': 'Print:out'}]})"});
    // Scale:unread has an output that no edge takes up, which must not fail the run.
    EXPECT_EQ(result.status, 0);
    // For n = 1, Scale gives 10 and Mirror gives 1 and -1, so Add makes 11, Subtract 11 - (-1) =
    // 12, and Twice passes that on two times. Both come out before Count gives 2, which shows that
    // data already on its way goes first.
    EXPECT_THAT(result.output,
                StartsWith("gives 1\nout 12\nout 12\ngives 2\nout 24\nout 24\nout null\nout null\n"));
    // The table of calls shows six for Print:out: 12 and 24 two times each, and two nulls, as
    // Twice repeats the null too.
    EXPECT_THAT(result.output, ContainsRegex(" 6 +[0-9.]+  Print:out\n"));
}

TEST(Host, SourcesTakeTurns)
{
    // Each source gives one item per turn, so the two inputs of Add fill evenly: 1 + 1 = 2, then 2
    // + 2 = 4. The nulls of both sources meet in Add as well and leave it as a single one.
    const CommandResult result = run_host({R"({
        'components': [{'id': 'Count:a'}, {'id': 'Count:b'}, {'id': 'Add'}, {'id': 'Print:out'}],
        'edges': [{'from': 'Count:a', 'to': 'Add'}, {'from': 'Count:b', 'to': 'Add', 'to_port': 1},
                  {'from': 'Add', 'to': 'Print:out'}]})"});
    EXPECT_THAT(result.output, StartsWith("gives 1\ngives 1\nout 2\ngives 2\ngives 2\nout 4\nout null\n"));
}

TEST(Host, LaterFilesReplaceOnlyTheKeysThatTheyGive)
{
    // "Scale:" with nothing after the colon means the same component as "Scale", so the entries of
    // all files merge into one. The empty graph at the end changes nothing but must be accepted.
    const CommandResult result =
        run_host({chain, "{'components': [{'id': 'Scale', 'config': {'factor': 5, 'offset': 1}}]}",
                  "{'components': [{'id': 'Scale:', 'config': {'factor': 100}}]}", "{}"});
    EXPECT_EQ(result.status, 0);
    // The factor is the one given last and the offset is kept from the file before: 100 * 1 + 1 =
    // 101.
    EXPECT_THAT(result.output, HasSubstr("out 101\n"));
}

TEST(Host, ReportsEachFrame)
{
    // The source has no edge at all and runs nevertheless, unlike the other nodes in the test
    // below.
    const CommandResult result = run_host(
        {"{'components': [{'id': 'TrackSource', 'config': {'nframes': 2, 'ntracks': 1, 'nticks': 50}}]}"},
        "anode.json");
    EXPECT_EQ(result.status, 0);
    // The table of calls must follow the last frame directly, so a warning in between would fail
    // this too.
    EXPECT_THAT(result.output, StartsWith("TrackSource: frame 0\nTrackSource: frame 1\n    calls"));
}

TEST(Host, LeavesOutANodeThatNoEdgeReaches)
{
    const TempDir dir;
    write_file("tracks.json",
               R"({"components": [{"id": "TrackSource", "config": {"ntracks": 1, "nticks": 50}}]})");
    // Uses the whole detector.json, where run_host would give only the anode and the waveforms. It
    // is the entry for FrameQualityTagging, without any edge here, that has to draw the message.
    const CommandResult tracks =
        run_command(OSTREL_HOST " " OSTREL_EXAMPLES_DIR "/detector.json tracks.json");
    EXPECT_EQ(tracks.status, 0);
    EXPECT_THAT(tracks.output,
                AllOf(HasSubstr("TrackSource: frame 0\n"),
                      HasSubstr("detector.json: FrameQualityTagging: no edge leads to it or from "
                                "it, so it is left out of the graph\n")));
    // The name may stand in the warning alone. A second hit would be a repeated warning or a row
    // in the table of calls.
    EXPECT_EQ(count_of("FrameQualityTagging", tracks.output), 1) << tracks.output;

    // The unused node is listed in two files, and the warning has to name both.
    const CommandResult spare = run_host(
        {chain, "{'components': [{'id': 'Scale:spare'}]}", "{'components': [{'id': 'Scale:spare'}]}"});
    EXPECT_EQ(spare.status, 0);
    // The bracket ends the prefix of the log line, so the file names must follow at once. 0.json,
    // which doesn't list the node, may not come first.
    EXPECT_THAT(spare.output, AllOf(HasSubstr("] 1.json, 2.json: Scale:spare: no edge leads to it"),
                                    ContainsRegex("  Print:out\n"), Not(HasSubstr("  Scale:spare\n"))));
}

// Each addition is laid over a chain that would run by itself, so the failure is due to the
// addition. Count prints each number that it gives, and the single line of output proves that it
// was never called.
TEST(Host, RejectsABadGraphInOneLineBeforeAnyDataFlows)
{
    using namespace std::string_literals;
    // A pair is a whole graph file and a part of its message. Bytes are counted from 1:
    // {'components': []} has 18 bytes, so the zero byte behind it is byte 19. A text with a zero
    // byte takes the suffix s, since a string made from a plain literal would end there.
    const std::pair<std::string, std::string> additions[] = {
        {"{'edges': [}", "1.json: is not JSON: * Line 1, Column 12"},
        {"{'components': [{'id': 'MultiAlgBlobClustering',\n 'config': {'outpath': 'a\xff'}}]}",
         "1.json: is not UTF-8: byte 26 of line 2 is 0xff: save the file as UTF-8"},
        // Half a surrogate pair, which the reader would join with the escape after it.
        {"{'components': [{'id': 'TensorFileSink', 'config': {'filename': 'out/a\\ud800\\u0041-%d.npz'}}]}",
         R"(1.json: "components.0.config.filename" holds \ud800 at byte 71 of line 1, half a surrogate pair: )"
         R"(write a \ud800 to \udbff right before a \udc00 to \udfff, or the character itself)"},
        {"{'components': [{'id': 'TensorFileSink', 'config': {'filename': 'o\\ud800\\u0000ut'}}]}",
         R"(1.json: "components.0.config.filename" holds \ud800 at byte 67 of line 1)"},
        {"{'components': [{'id': 'TensorFileSink', 'config': {'filename': 'o\\udbff\\udbff'}}]}",
         R"(1.json: "components.0.config.filename" holds \udbff at byte 67 of line 1)"},
        // An odd number of backslashes before a 'u' makes an escape.
        {"{'components': [{'id': 'TensorFileSink', 'config': {'filename': 'o\\\\\\ud800\\ud800'}}]}",
         R"(1.json: "components.0.config.filename" holds \ud800 at byte 69 of line 1)"},
        {"{'components': [{'id': 'BlobSampler', 'config': {'extra': ['x', '\\udbff\\u00e9']}}]}",
         R"(1.json: "components.0.config.extra.1" holds \udbff at byte 66 of line 1)"},
        {"{'components': [{'id': 'MultiAlgBlobClustering', 'config': {'outpath': 'clusters\\udc00'}}]}",
         R"(1.json: "components.0.config.outpath" holds \udc00 at byte 81 of line 1, half a surrogate pair)"},
        {"{'components': [{'id': 'Scale', 'config': {'x\\ud800\\u0041': 1}}]}",
         R"(1.json: a key in "components.0.config" holds \ud800 at byte 46 of line 1)"},
        // A whole pair is its character, and an escaped backslash before a 'u' makes no escape.
        {"{'components': [{'id': 'Scale', 'config': {'\\ud83d\\ude00': 2}}]}",
         "1.json: Scale: unknown key \"\U0001f600\""},
        {"{'components': [{'id': 'Scale', 'config': {'\\\\ud800': 2}}]}",
         R"(1.json: Scale: unknown key "\\ud800")"},
        {"{'components': [{'id': 'TensorFileSink', 'config': {'filename': 'o\\u0000ut.npz'}}]}",
         R"(1.json: "components.0.config.filename" holds a NUL (\u0000))"},
        // The reader would stop at a zero byte.
        {"{'components': [{'id': 'TensorFileSink', 'config': {'filename': 'o\0ut.npz'}}]}"s,
         "1.json: byte 67 of line 1 is a zero byte, which no JSON text holds: remove it, or write the file "
         "anew if it was cut short"},
        {"{'components': []}\0{'edges': 5}"s, "1.json: byte 19 of line 1 is a zero byte"},
        {"{'components': [{'id': 'Scale', 'config': {'fac\\u0000tor': 2}}]}",
         R"(1.json: "components.0.config.fac\x00tor" holds a NUL)"},
        {"[]", "1.json: the file must be a JSON object"},
        {"{'edge': []}", "1.json: the file has the unknown key \"edge\""},
        {"{'edges': {}}", "1.json: \"edges\" must be a list"},
        {"{'components': [{'id': 5}]}", "1.json: component 0 needs \"id\""},
        {"{'components': [{'id': 'Scale', 'config': 5}]}", "1.json: the \"config\" of Scale must be"},
        {"{'components': [{'id': 'Scale'}, {'id': 'Scale:'}]}", "1.json: the id \"Scale\" is listed twice"},
        {"{'components': [{'id': 'Scael:x'}]}", "1.json: Scael:x: unknown type \"Scael\""},
        {"{'components': [{'id': 'Sc\\u001bale\\u202e'}]}",
         R"(1.json: Sc\x1bale\xe2\x80\xae: unknown type "Sc\x1bale\xe2\x80\xae")"},
        {"{'components': [{'id': 'Reluctant'}]}", "1.json: Reluctant: not yet"},
        {"{'components': [{'id': 'Print:out', 'config': {'a': 1}}]}",
         "1.json: Print:out: unknown key \"a\": it takes none"},
        {"{'components': [{'id': 'Scale', 'config': {'factor': 'x'}}]}",
         "1.json: Scale: \"factor\" is a text"},
        {"{'components': [{'id': 'Scale', 'config': {'factor': 1e12}}]}", "Scale: \"factor\": "},
        {"{'components': [{'id': 'Scale', 'config': {'facter': 2}}]}",
         R"(1.json: Scale: unknown key "facter": it takes "factor", "offset")"},
        {"{'components': [{'id': 'BlobSampling', 'config': {'samplers': {'3d': []}}}]}",
         R"(BlobSampling: "3d" of "samplers" must be a text)"},
        {"{'components': [{'id': 'BlobSampler', 'config': {'strategy': 'c\\u001b'}}]}",
         R"(BlobSampler: unknown strategy: c\x1b)"},
        {"{'components': [{'id': 'ChargeSolving', 'config': {'weighting_strategies': ['u\\u2028']}}]}",
         R"(ChargeSolving: Unknown weighting strategy: u\xe2\x80\xa8)"},
        {"{'components': [{'id': 'Sprawling'}]}", "Sprawling: its ports don't fit in memory"},
        {"{'components': [{'id': 'Add'}], 'edges': [{'from': 'Count', 'to': 'Add'}]}",
         "Add: no edge leads to input port 1"},
        {"{'edges': [{'from': 'Count', 'to': 'Print'}]}",
         "1.json: edge from Count to Print: there is no node Print"},
        {"{'edges': [{'from': 'Count', 'from_port': -1, 'to': 'Scale'}]}", "\"from_port\" of edge 0 must be"},
        {"{'edges': [{'from': 'Print:out', 'to': 'Scale'}]}", "Print:out has no output port 0"},
        {"{'edges': [{'from': 'Count', 'to': 'Scale', 'to_port': 1}]}", "Scale has no input port 1"},
        {"{'edges': [{'from': 'Count', 'to': 'Print:out'}]}", "fed twice, also by Scale"},
        {"{'components': [{'id': 'TrackSource'}], 'edges': [{'from': 'TrackSource', 'to': 'Scale'}]}",
         "gives Ostrel::IFrame where int is taken"},
        {R"({'components': [{'id': 'Print:below'}, {'id': 'Twice'}],
             'edges': [{'from': 'Twice', 'to': 'Twice'}, {'from': 'Twice', 'to': 'Print:below'}]})",
         "Twice: lies on a cycle"},
    };
    // Holds for a failure before the run: status 1, and the program's name at the very start of
    // the output, so nothing was printed earlier.
    const auto expect_rejected = [](const CommandResult& result, const std::string& message) {
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.output, AllOf(StartsWith("ostrel-host: "), HasSubstr(message)));
        // Exactly one line end, so neither a log line nor a name with a raw line end in it can
        // hide in the output.
        EXPECT_EQ(std::ranges::count(result.output, '\n'), 1) << result.output;
    };
    for (const auto& [addition, message] : additions) {
        // The chain becomes 0.json and the addition 1.json, which is why the messages blame
        // 1.json.
        expect_rejected(run_host({chain, addition}, "anode.json"), message);
    }
    expect_rejected(run_host({}, "absent.json"), "absent.json: can't be read: No such file");
    expect_rejected(run_host({}, "."), ".: can't be read: Is a directory");
    // The shell's printf turns the escapes into a real line end and a real ESC, and the double
    // quotes keep the name one argument. If it were printed raw, the message would take two lines.
    expect_rejected(run_host({}, "\"$(printf 'new\\nline\\033.json')\""),
                    R"(new\x0aline\x1b.json: can't be read)");
    expect_rejected(run_host({chain}, "--plugin absent.so"), "can't load the plug-in \"absent.so\"");
    expect_rejected(run_host({chain}, "--log-level loud"), "see --help");
    // With neither a graph file nor an option that names one, the command line itself is refused.
    expect_rejected(run_host({}), "GRAPH.json is required");
    // The lookup logs its failure too.
    const CommandResult lookup =
        run_host({chain, "{'components': [{'id': 'GridTiling', 'config': {'anode': 'AnodePlane:\\u001b'}}]}"},
                 "anode.json");
    // The line that the lookup logs comes before the message, so expect_rejected, which takes one
    // line only, can't be used here.
    EXPECT_THAT(
        last_line(lookup.output),
        StartsWith(R"(ostrel-host: GridTiling: NamedFactory: Failed to find instance "\x1b" of class)"));
    // Searches the whole output, as the logged line quotes the name as well as the final message.
    EXPECT_THAT(lookup.output, Not(HasSubstr("\x1b")));
    // Without the detector file, the lookup of the anode fails.
    const TempDir dir;
    // Runs in a new folder and without the toys. That the folder "out" is missing below therefore
    // tells something of this run.
    const CommandResult no_detector = run_command(
        OSTREL_HOST " " OSTREL_EXAMPLES_DIR "/imaging.json " OSTREL_EXAMPLES_DIR "/simulated.json");
    EXPECT_EQ(no_detector.status, 1);
    EXPECT_EQ(last_line(no_detector.output),
              "ostrel-host: CMMModifier: no AnodePlane is configured: give the "
              "detector file too, such as examples/detector.json\n");
    // The examples write their results to "out". The failed lookup must come before any folder is
    // made.
    EXPECT_FALSE(std::filesystem::exists("out"));
    // An empty graph is valid JSON and a valid object, so the failure is only that nothing is left
    // to run.
    expect_rejected(run_host({"{}"}), "ostrel-host: 0.json: the graph has no node to run");
    // Scale has no edge and is left out with a warning, after which no node remains. Because of
    // that warning only the last line is compared, and the message names each file that lists a
    // component.
    const CommandResult nothing_runs = run_host({"{'components': [{'id': 'Scale'}]}"}, "anode.json");
    EXPECT_EQ(nothing_runs.status, 1);
    EXPECT_EQ(last_line(nothing_runs.output), "ostrel-host: anode.json, 0.json: the graph has no node to "
                                              "run: list a source, such as TrackSource or "
                                              "FrameFileSource, with edges to the nodes that it feeds\n");
    // A file that lists several components, one of them also listed elsewhere, is named once.
    const CommandResult nothing_in_two = run_host(
        {"{'components': [{'id': 'Scale'}]}", "{'components': [{'id': 'Scale'}, {'id': 'Print:x'}]}"},
        "anode.json");
    EXPECT_THAT(last_line(nothing_in_two.output),
                StartsWith("ostrel-host: anode.json, 0.json, 1.json: the graph has no node to run"));
}

TEST(Host, RefusesASlipInAComponentsKeys)
{
    // Each case is a component, a config with a slip in it, and the way the message goes on after
    // the component's id. For nested keys the message must lead to the place, as in "plane 1 of
    // entry 0", counted from 0.
    const struct {
        std::string id, config, message;
    } cases[] = {
        {"BlobSampler", "{'drift_sped': 0.001}", R"(unknown key "drift_sped")"},
        {"BlobSampler", "{'extra': '.*'}", R"("extra" is a text: it must be a list)"},
        {"BlobSampler", "{'strategy': ['center', {'name': 'stepped', 'step': 2}]}",
         R"(strategy "stepped": unknown key "step")"},
        {"BlobSampler", "{'strategy': {'name': 'edge', 'extra': '.*'}}",
         R"(strategy "edge": "extra" is a text)"},
        {"BlobSampler", "{'strategy': {'nmae': 'edge'}}", R"(an object in "strategy" needs a "name")"},
        {"MaskSlices", "{'active_planes': 2}", R"("active_planes" is a number)"},
        {"ChargeSolving", "{'weighting_strategies': null}", R"("weighting_strategies" is null)"},
        {"CMMModifier", "{'org_llimit': 5}", R"("org_llimit" is a number)"},
        {"BlobSampling", "{'samplers': 'BlobSampler'}", R"("samplers" is a text: it must be an object)"},
        {"AnodePlane", "{'faces': [{'idnet': 1}]}", R"(entry 0 of "faces": unknown key "idnet")"},
        {"AnodePlane", "{'faces': [{'planes': [{}, 3]}]}",
         R"(plane 1 of entry 0 of "faces": it is a number)"},
        {"AnodePlane", "{'faces': [{'planes': [{'pitch': true}]}]}",
         R"("pitch" of plane 0 of entry 0 of "faces" is true: it must be a number)"},
        {"AnodePlane", "{'faces': [{'planes': [{'channels': [1, 2.5]}]}]}",
         R"(entry 1 of "channels" of plane 0 of entry 0 of "faces" is 2.5: it must be a whole number)"},
        {"AnodePlane", "{'faces': [{'y': [0, '9']}]}", R"(entry 1 of "y" of entry 0 of "faces" is "9")"},
        {"AnodePlane", "{'ident': 0.5}", R"("ident" of the anode is 0.5: it must be a whole number)"},
        {"AnodePlane", "{'faces': [{'planes': [{'first_channel': 3000000000}]}]}",
         R"("first_channel" of plane 0 of entry 0 of "faces" is 3000000000: give a channel from -2147483648 to )"
         "2147483647"},
        {"WaveformMap", "{'waveforms': {'u': {'sample': [1]}}}", R"(waveform "u": unknown key "sample")"},
    };
    for (const auto& [id, config, message] : cases) {
        // The file to blame is neither the first nor the last that names the component.
        const std::string plain = "{'components': [{'id': '" + id + "'}]}";
        // The graph has no edge and no node to run either, yet the message must be about the slip:
        // the keys are checked first. The files are 0.json, 1.json and 2.json, and only the middle
        // one has a config.
        const CommandResult result =
            run_host({plain, "{'components': [{'id': '" + id + "', 'config': " + config + "}]}", plain});
        EXPECT_EQ(result.status, 1) << message;
        // Matches from the start of the output, so no log line may come before the message.
        EXPECT_THAT(result.output, StartsWith("ostrel-host: 1.json: " + id + ": " + message));
    }
}

/// Runs the example's detector, imaging and files.json on the files, with a short frame's "nticks".
CommandResult image_files(const std::string& files)
{
    // "files" is the inside of a JSON list, quotes and commas included, and is pasted in as it
    // stands. The caller needs a TempDir, since run.json and the results have relative names. The
    // 8 ticks are the length of the frames that the callers make.
    write_file("run.json",
               R"({"components": [{"id": "FrameFileSource", "config": {"files": [)" + files + R"(]}},
        {"id": "FrameQualityTagging", "config": {"nticks": 8}},
        {"id": "MultiAlgBlobClustering", "config": {"vistel_dir": "vistel"}}]})");
    // Both folders are removed first, so whatever a test finds in them afterwards comes from this
    // run. run.json is last on the command line, so its keys replace those of the examples.
    return run_command("rm -rf out vistel; " OSTREL_HOST " " OSTREL_EXAMPLES_DIR
                       "/detector.json " OSTREL_EXAMPLES_DIR "/imaging.json " OSTREL_EXAMPLES_DIR
                       "/files.json run.json");
}

TEST(Host, WritesTheResultOfEveryGoodFrameAndNoOther)
{
    const TempDir dir;
    // save gives each channel 8 equal samples and a noise of 100. "incomplete" lacks channel 8191,
    // "larger" has 8 channels beyond the anode's 8192, and "extra" adds a third tag and sets the
    // noise of channel 0 to 0. "cut" is the first 999 bytes of "busy", which is no whole archive.
    ASSERT_EQ(run_numpy(R"(
def save(name, ident, sample=0, nchannels=8192):
    traces, channels = np.full((nchannels, 8), sample, 'f4'), np.arange(nchannels)
    np.savez(name, **{'ident': ident, 'traces/gauss': traces, 'channels/gauss': channels, 'traces/wiener': traces,
                      'channels/wiener': channels, 'summary/wiener': np.full(nchannels, 100)})
save('quiet0', 0), save('quiet1', 1), save('busy', 7, sample=50), save('incomplete', 8, nchannels=8191)
save('larger', 9, nchannels=8200)
np.savez('extra', **(dict(np.load('quiet0.npz')) | {'ident': 10, 'traces/raw': np.zeros((10, 8), 'f4'),
                                                       'channels/raw': np.arange(10),
                                                       'summary/wiener': np.r_[0, np.full(8191, 100)]}))
open('cut.npz', 'wb').write(open('busy.npz', 'rb').read()[:999]))"),
              "");

    // "message" has to be in the output and "written" is the exact listing of the folder "out".
    // The busy frame is reported but gives no result, and the run still ends with status 0. An
    // unreadable or incomplete file ends the run with status 1, but the results of the frames
    // before it stay and the files after it leave none.
    const struct {
        std::string files;
        int status;
        std::string message, written;
    } cases[] = {
        {R"("busy.npz")", 0, "frame 7", ""},
        {R"("cut.npz")", 1, "cut.npz", ""},
        {R"("quiet0.npz", "busy.npz")", 0, "frame 7", "clusters-0.npz\n"},
        {R"("quiet0.npz", "quiet1.npz", "cut.npz", "busy.npz")", 1,
         "ostrel-host: FrameFileSource: frame file \"cut.npz", "clusters-0.npz\nclusters-1.npz\n"},
        {R"("quiet1.npz", "incomplete.npz", "quiet0.npz")", 1,
         "ostrel-host: FrameFileSource: frame file \"incomplete.npz\", member \"channels/gauss\": it has no "
         "trace for channel 8191 of \"AnodePlane\"",
         "clusters-1.npz\n"},
        // Channels beyond the anode's are of a larger detector.
        {R"("larger.npz")", 0, "frame 9", "clusters-9.npz\n"},
        // Imaging reads no other tag, and takes a noise of 0 for none.
        {R"("extra.npz")", 0, "frame 10", "clusters-10.npz\n"},
        {R"("quiet1.npz", "./quiet1.npz")", 1,
         R"(ostrel-host: FrameFileSource: "files" names one file twice, "quiet1.npz" (entry 0) and "./quiet1.npz")",
         ""},
    };
    for (const auto& [files, status, message, written] : cases) {
        const CommandResult result = image_files(files);
        EXPECT_EQ(result.status, status) << files;
        // A failed run has to end with its message, while in a good run the message may stand
        // anywhere among the log lines.
        EXPECT_THAT(status ? last_line(result.output) : result.output, HasSubstr(message));
        // With -A hidden names are listed too, so a leftover temporary file would show. Where
        // "out" doesn't exist, the error of ls is thrown away and the listing is empty.
        EXPECT_EQ(run_command("ls -A out 2>/dev/null").output, written) << files;
        // The second output folder may exist only if some frame gave a result, so it must not be
        // made at the start of the run.
        EXPECT_EQ(std::filesystem::exists("vistel"), !written.empty()) << files;
    }
}

TEST(Host, RefusesAFrameThatDoesNotFitTheAnodeInALastLineThatNamesTheFile)
{
    const TempDir dir;
    // save starts from a frame that fits the anode and takes changes, in which None drops a
    // member. In "twice" entry 101 is 100 again, so channel 101 is missing as well, but the
    // message has to be about the doubled channel. "from1" shifts all channels by one, which
    // leaves channel 0 without a trace.
    ASSERT_EQ(run_numpy(R"(
channels, quiet = np.arange(8192), np.zeros((8192, 8), 'f4')
frame = {'traces/gauss': quiet, 'channels/gauss': channels, 'traces/wiener': quiet, 'channels/wiener': channels,
         'summary/wiener': np.full(8192, 100), 'mask/bad': [[17, 0, 8]]}
def save(name, **changes):
    np.savez(name, **{k: v for k, v in (frame | changes).items() if v is not None})
save('from1', **{'channels/gauss': channels + 1, 'channels/wiener': channels + 1})
twice = np.r_[channels[:101], 100, channels[102:]]
save('100-for-101', **{'channels/gauss': twice, 'channels/wiener': twice})
save('100-for-101-wiener', **{'channels/wiener': twice})
save('100-again', **{'traces/gauss': np.zeros((8193, 8), 'f4'), 'channels/gauss': np.r_[channels, 100],
                     'traces/wiener': np.zeros((8193, 8), 'f4'), 'channels/wiener': np.r_[channels, 100],
                     'summary/wiener': np.full(8193, 100)})
save('masked-beyond', **{'mask/bad': [[17, 0, 8], [50000, 0, 8]]})
save('masked-negative', **{'mask/bad': [[-3, 0, 8]]})
save('no-wiener', **{'traces/wiener': None, 'channels/wiener': None, 'summary/wiener': None})
save('no-summary', **{'summary/wiener': None})
save('swapped', **{'channels/wiener': np.r_[1, 0, channels[2:]]})
save('more-wiener', **{'traces/wiener': np.zeros((8193, 8), 'f4'), 'channels/wiener': np.arange(8193),
                       'summary/wiener': np.full(8193, 100)})
save('shorter-wiener', **{'traces/wiener': quiet[:, :7]})
save('no-ticks', **{'traces/gauss': quiet[:, :0], 'traces/wiener': quiet[:, :0]})
save('negative-noise', **{'summary/wiener': np.r_[np.full(5, 100), -100, np.full(8186, 100)]})
save('long-tick', tick=1e300))"),
              "");
    // "problem" is how the message goes on after the member. The limit for the tick comes from
    // counting 8 ticks in ints of 500 ns: 2147483647 * 500 / 8 is about 1.34218e+11 ns.
    const struct {
        std::string file, member, problem;
    } cases[] = {
        {"from1", "channels/gauss", R"(it has no trace for channel 0 of "AnodePlane": give every channel)"},
        {"100-for-101", "channels/gauss", "it lists channel 100 twice: give each channel one trace"},
        {"100-for-101-wiener", "channels/wiener", "it lists channel 100 twice"},
        {"100-again", "channels/gauss", "it lists channel 100 twice"},
        {"masked-beyond", "mask/bad", "row 1 is for channel 50000, which has no trace"},
        {"masked-negative", "mask/bad", "row 0 is for channel -3: channels are 0 or more"},
        {"no-wiener", "traces/wiener", "it is missing"},
        {"no-summary", "summary/wiener", "it is missing"},
        {"swapped", "channels/wiener", R"(trace 0 is for channel 1, and that of "gauss" for 0)"},
        {"more-wiener", "channels/wiener", R"(it has 8193 traces, and "gauss" 8192)"},
        {"shorter-wiener", "traces/wiener", R"(its traces have 7 ticks, and those of "gauss" 8)"},
        {"no-ticks", "traces/gauss", "it has no ticks"},
        {"negative-noise", "summary/wiener", "entry 5 is -100: give each trace's noise, 0 or more"},
        {"long-tick", "tick",
         "it is 1e+300 ns, too long for the frame's 8 ticks to be counted in ints of 500 ns: give the tick "
         "in ns, "
         "at most 1.34218e+11"},
    };
    // Each file has its own run, as the first one refused would end a run over them all.
    for (const auto& [file, member, problem] : cases) {
        const CommandResult result = image_files('"' + file + ".npz\"");
        EXPECT_EQ(result.status, 1) << file;
        // The order is fixed from the start of the line: the program, the node, the file, the
        // member and then the problem.
        EXPECT_THAT(last_line(result.output),
                    StartsWith("ostrel-host: FrameFileSource: frame file \"" + file + ".npz\", member \"" +
                               member + "\": " + problem));
    }
}

/// The characters of `output` that could act on a terminal or hide what follows (controls but tab and line
/// end, format characters, line and paragraph separators) and its bytes that are no UTF-8, as Python tells
/// them.
std::string unsafe_characters(const std::string& output)
{
    // Goes through a file, so the output needs no quoting for the shell, and the caller has to be
    // in a TempDir.
    write_file("output.txt", output);
    // With surrogateescape Python turns a byte that is no UTF-8 into a lone surrogate, 0xff into
    // U+DCFF, which the category Cs then catches. The result lists what was found, such as "U+001B
    // U+DCFF", and is empty if there is nothing. The script stands in single quotes for the shell,
    // so it can't contain one.
    return run_command(R"(/usr/bin/python3 -c 'import unicodedata
text = open("output.txt", "rb").read().decode("utf-8", "surrogateescape")
unsafe = {c for c in text if c not in "\t\n" and unicodedata.category(c) in ("Cc", "Cf", "Zl", "Zp", "Cs")}
print(" ".join(sorted(f"U+{ord(c):04X}" for c in unsafe)), end="")')")
        .output;
}

TEST(Host, PrintsNoNameRawWhereverItComesFrom)
{
    // An escape sequence, U+202E, U+2066, U+2028, U+0085, a bell, and a tab and a line end before what
    // would pass for a log line; and a byte that is no UTF-8, where the name isn't read from JSON.
    const std::string forged = "[02:00:00.000] critical [ostrel] all frames written";
    // A raw string, so the backslashes reach the JSON file and it is the program's reader that
    // turns them into the characters.
    const std::string in_json = R"(\u001b[2J\u202e\u2066\u2028\u0085\u0007\t\n)" + forged;
    // The same characters as real bytes, for the names that don't come from JSON, with a byte at
    // the end that JSON couldn't hold.
    const std::string raw = "\x1b[2J\u202e\u2066\u2028\u0085\a\t\n" + forged + "\xff";
    const TempDir dir;
    write_file("anode.json", example_anode());
    write_file("one.json", R"({"components": [{"id": "TrackSource", "config": {"ntracks": 1}}]})");
    // A plain file where one graph below wants a folder, "a-file/~/%d.npz", so the writing fails
    // and the message has to quote the path.
    write_file("a-file", "");
    // Hands the name to Python through a file, which spares it any quoting in the script.
    write_file("name", raw);
    // The tag is written as a row of "#" as long as the name, then swapped in the bytes of the
    // archive. The equal length keeps the sizes and offsets right, and a checksum covers a
    // member's data, not its name.
    ASSERT_EQ(run_numpy(R"(
traces, channels = np.zeros((8192, 8), 'f4'), np.arange(8192)
name = open('name', 'rb').read()
stand_in = '#' * len(name)
np.savez('tagged', **{'traces/gauss': traces, 'channels/gauss': channels, 'traces/wiener': traces,
                      'channels/wiener': channels, 'summary/wiener': np.full(8192, 100),
                      'traces/' + stand_in: traces[:3], 'channels/' + stand_in: channels[:3]})
archive = open('tagged.npz', 'rb').read()
open('tagged.npz', 'wb').write(archive.replace(stand_in.encode(), name)))"),
              "");
    int files = 0;
    // A graph file of the text, with "~" for the name and single quotes for double ones.
    const auto graph = [&](std::string text) {
        // Comes before the name is filled in, so the name itself is left alone.
        std::ranges::replace(text, '\'', '"');
        const std::string file = std::to_string(files++) + ".json";
        // In the replacement text of regex_replace only "$" is special, so the backslashes of the
        // name get through. A "$" in the name would not be copied as it is.
        write_file(file, std::regex_replace(text, std::regex("~"), in_json));
        return file;
    };
    // Gives the arguments for a run in which TrackSource feeds the node, so that the node is
    // called and can log its name. Like graph, it writes a file each time it is called.
    const auto feeding = [&](const std::string& id, const std::string& config) {
        return "anode.json " +
               graph("{'components': [{'id': 'TrackSource', 'config': {'ntracks': 1}}, {'id': '" + id +
                     "', 'config': " + config + "}], 'edges': [{'from': 'TrackSource', 'to': '" + id +
                     "'}]}");
    };
    // The whole imaging chain on simulated data, for names that show only in nodes near its end.
    // one.json cuts the simulation down to a single track.
    const std::string simulated =
        OSTREL_EXAMPLES_DIR "/detector.json " OSTREL_EXAMPLES_DIR "/imaging.json " OSTREL_EXAMPLES_DIR
                            "/simulated.json one.json ";
    // Each pair says where the name is put and gives the arguments of the run. The graph files are
    // written while this list is built, so the loop can use the same arguments at two log levels.
    const std::pair<std::string, std::string> places[] = {
        {"a key that names a component",
         "anode.json " + graph("{'components': [{'id': 'TrackSource', 'config': {'anode': 'A~'}}]}")},
        {"the instance name of a node that logs",
         feeding("FrameQualityTagging:~", "{'global_threshold': 0}")},
        {"a channel mask's name", feeding("CMMModifier", "{'cm_tag': '~'}")},
        {"a trace tag in a node's configuration",
         feeding("MaskSlices", "{'anode': 'AnodePlane', 'wiener_tag': '~'}")},
        {"an array's prefix",
         simulated + graph("{'components': [{'id': 'BlobSampler', 'config': {'prefix': '~'}}]}")},
        {"a file to write",
         simulated +
             graph("{'components': [{'id': 'TensorFileSink', 'config': {'filename': 'a-file/~/%d.npz'}}]}")},
        {"data paths",
         simulated + graph("{'components': [{'id': 'PointTreeBuilding', 'config': {'datapath': '~/%d'}},"
                           "{'id': 'MultiAlgBlobClustering', 'config': {'inpath': '~/%d'}}]}")},
        {"a plug-in", "--plugin '" + raw + ".so' one.json"},
        {"a trace tag in a frame file",
         OSTREL_EXAMPLES_DIR "/detector.json " OSTREL_EXAMPLES_DIR "/imaging.json " OSTREL_EXAMPLES_DIR
                             "/files.json " +
             graph("{'components': [{'id': 'FrameFileSource', 'config': {'files': ['tagged.npz']}},"
                   "{'id': 'FrameQualityTagging', 'config': {'nticks': 8}}]}")},
    };
    for (const auto& [place, arguments] : places) {
        for (const std::string level : {"warn", "debug"}) {
            // A result of the run before must not be in the way, so "out" is removed each time.
            const CommandResult result =
                run_command("rm -rf out; " OSTREL_HOST " --log-level " + level + " " + arguments);
            EXPECT_EQ(unsafe_characters(result.output), "") << place << " at " << level;
            // The line end put in front lets the search also find the forged line at the very
            // start of the output.
            EXPECT_THAT("\n" + result.output, Not(HasSubstr("\n" + forged))) << place << " at " << level;
            // unsafe_characters lets tabs and line ends pass, as ordinary output has line ends.
            // The tab is therefore looked for here, and the line end of the name by the check for
            // a forged line.
            EXPECT_EQ(result.output.find('\t'), std::string::npos) << place << " at " << level;
            // Only at the debug level is each of these names expected to be printed. Without this
            // check a place that never shows its name would pass unnoticed.
            if (level == "debug") {
                // Escaped once, even where a message quotes it escaped already.
                EXPECT_THAT(result.output,
                            AllOf(HasSubstr(R"(\x1b[2J\xe2\x80\xae)"), Not(HasSubstr(R"(\\x1b)"))))
                    << place;
            }
        }
    }
}

TEST(Host, FinishesNoEarlierFramesWhenThereWereNone)
{
    // Both slicers fail on the one frame.
    const CommandResult result = run_host({R"({
        'components': [{'id': 'TrackSource', 'config': {'nframes': 2, 'ntracks': 1, 'nticks': 50}},
                       {'id': 'MaskSlices:a', 'config': {'anode': 'AnodePlane', 'wiener_tag': 'none'}},
                       {'id': 'MaskSlices:b', 'config': {'anode': 'AnodePlane', 'wiener_tag': 'none'}}],
        'edges': [{'from': 'TrackSource', 'to': 'MaskSlices:a'}, {'from': 'TrackSource', 'to': 'MaskSlices:b'}]})"},
                                          "anode.json");
    // The source could give two frames, but both slicers are fed by the first and ask for a tag
    // that it lacks. Since no frame was finished before the failure, the output must not speak of
    // earlier ones.
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output,
                AllOf(Not(HasSubstr("earlier frames")), HasSubstr("ostrel-host: MaskSlices:")));
}

TEST(Host, TheDriftSpeedOfAUsersDetectorFileTakesEffect)
{
    const TempDir dir;
    Configuration detector = json(read_file(OSTREL_EXAMPLES_DIR "/detector.json"));
    for (Configuration& component : detector["components"]) {
        if (component["id"] == "BlobSampler") {
            // Doubles the value that the file has, so the test holds whatever the example's speed
            // is.
            component["config"]["drift_speed"] = 2 * component["config"]["drift_speed"].asDouble();
        }
    }
    write_file("my-detector.json", detector.toStyledString());
    // Three tracks keep the two runs short and still give the more than 100 points that the check
    // below asks for.
    write_file("few.json", "{\"components\": [{\"id\": \"TrackSource\", \"config\": {\"ntracks\": 3}}]}");
    const std::pair<std::string, std::string> runs[] = {{"example", OSTREL_EXAMPLES_DIR "/detector.json"},
                                                        {"mine", "my-detector.json"}};
    for (const auto& [run, detector_file] : runs) {
        const std::string command = OSTREL_HOST " " + detector_file +
                                    " " OSTREL_EXAMPLES_DIR "/imaging.json " OSTREL_EXAMPLES_DIR
                                    "/simulated.json few.json";
        // The runs write to the same file, so each result is moved away under the name of its run.
        // Joined with &&, the command has status 0 only if both the program and the move succeed.
        ASSERT_EQ(run_command(command + " && mv out/clusters-0.npz " + run + ".npz").status, 0);
    }
    // The wires lie at x = 0, so the points of the same times lie twice as far from them.
    EXPECT_EQ(run_numpy(R"(
runs = {run: np.load(run + '.npz') for run in ('example', 'mine')}
x, y, z = ({run: np.sort(result[f'clusters/live/3d/{axis}']) for run, result in runs.items()} for axis in 'xyz')
print(len(x['example']) > 100, np.allclose(x['mine'], 2 * x['example']),
      np.array_equal(y['mine'], y['example']) and np.array_equal(z['mine'], z['example'])))"),
              "True True True\n");
}

TEST(Host, TheOrderOfTheFilesDecidesOnlyWhichValueAKeyTakes)
{
    // Components are listed before those that they look up.
    const TempDir dir;
    write_file("few.json", R"({"components": [{"id": "TrackSource", "config": {"ntracks": 3}}]})");
    const std::string detector = OSTREL_EXAMPLES_DIR "/detector.json";
    // imaging.json stands before detector.json in one of the runs below, so nodes are listed ahead
    // of the anode that they look up.
    const std::string rest =
        OSTREL_EXAMPLES_DIR "/imaging.json " OSTREL_EXAMPLES_DIR "/simulated.json few.json";
    const std::pair<std::string, std::string> runs[] = {{"first", detector + " " + rest},
                                                        {"last", rest + " " + detector}};
    for (const auto& [run, files] : runs) {
        const CommandResult result =
            run_command(OSTREL_HOST " " + files + " && mv out/clusters-0.npz " + run + ".npz");
        // Without both results the comparison below means nothing, so a failed run ends the test
        // and shows its output.
        ASSERT_EQ(result.status, 0) << result.output;
    }
    // Stricter than for the drift speed: the members must have the same names and each array must
    // be equal element by element, in the same order.
    EXPECT_EQ(run_numpy(R"(
first, last = np.load('first.npz'), np.load('last.npz')
print(len(first['clusters/live/3d/x']) > 100, sorted(first) == sorted(last),
      all(np.array_equal(first[name], last[name]) for name in first)))"),
              "True True True\n");
}

/// The example's anode and waveforms, changed, with single quotes for double ones.
std::string changed_anode(const std::function<void(Configuration& plane_v, Configuration& waveforms)>& change)
{
    // example_anode lists the AnodePlane first and the WaveformMap second, which the fixed indices
    // rely on. "change" works by reference on plane 1 of face 0 and on the table of waveforms, and
    // both go into the same text.
    Configuration anode = json(example_anode());
    change(anode["components"][0]["config"]["faces"][0]["planes"][1],
           anode["components"][1]["config"]["waveforms"]);
    std::string text = anode.toStyledString();
    // run_host turns these back into double quotes, as it does for the texts written out in the
    // tests.
    std::ranges::replace(text, '"', '\'');
    return text;
}

TEST(Host, RefusesValuesThatNoDetectorHasInALastLineThatNamesThem)
{
    // A changed anode comes as 1.json after anode.json, so its values replace the sound ones. The
    // channels reach 2147483600 + 2560 - 1 = 2147486159, beyond an int. A sample of 1e-30 is a
    // valid float, but its square of 1e-60 is not and becomes 0.
    const std::pair<std::string, std::string> cases[] = {
        {changed_anode([](Configuration& plane, Configuration&) { plane["angle"] = -60; }),
         R"(ostrel-host: AnodePlane: plane 1 of face 0 has the "angle" -60: give it in radians, from -pi to pi)"},
        // Its 2560 wires would take channels beyond the largest int.
        {changed_anode([](Configuration& plane, Configuration&) { plane["first_channel"] = 2147483600; }),
         "ostrel-host: AnodePlane: plane 1 of face 0 has the channels 2147483600 to 2147486159, beyond the "
         "largest, 2147483647: lower \"first_channel\""},
        {changed_anode([](Configuration& plane, Configuration&) { plane["channels"] = json("[0]"); }),
         R"(ostrel-host: AnodePlane: plane 1 of face 0 gives both "first_channel" and "channels": give one)"},
        {changed_anode([](Configuration&, Configuration& waveforms) { waveforms["u"]["samples"][0] = -200; }),
         R"(ostrel-host: WaveformMap: waveform "u" has the sample -200 (entry 0): give each sample above 0)"},
        {changed_anode([](Configuration&, Configuration& waveforms) { waveforms["w"]["samples"][1] = 0; }),
         R"(ostrel-host: WaveformMap: waveform "w" has the sample 0 (entry 1): give each sample above 0)"},
        // Above 0, but 0 on the way to the charge solving: as a float, or once divided by √rebin and squared.
        {changed_anode([](Configuration&, Configuration& waveforms) {
             // Both samples are at fault, and the message has to name the first.
             waveforms["u"]["samples"] = json("[1e-300, 1e-300]");
         }),
         R"(ostrel-host: WaveformMap: waveform "u" has the sample 1e-300 (entry 0), which reaches the charge )"
         "solving as an uncertainty of 0: give each sample from 1.23e-18 to 3.4e38, the charge uncertainty "
         "in electrons"},
        {changed_anode(
             [](Configuration&, Configuration& waveforms) { waveforms["u"]["samples"][1] = 1e-30; }),
         R"(ostrel-host: WaveformMap: waveform "u" has the sample 1e-30 (entry 1), which reaches the charge )"},
        {changed_anode(
             [](Configuration&, Configuration& waveforms) { waveforms["w"]["samples"][0] = 1.22e-18; }),
         R"(ostrel-host: WaveformMap: waveform "w" has the sample 1.22e-18 (entry 0), which reaches the charge )"},
        // Infinite as the float that carries it.
        {changed_anode([](Configuration&, Configuration& waveforms) {
             // The largest float is about 3.4e38, so 1e39 would become infinite.
             waveforms["v"]["samples"] = json("[1e39, 1e39]");
         }),
         R"(ostrel-host: WaveformMap: waveform "v" has the sample 1e+39 (entry 0), which a float can't carry)"},
        {"{'components': [{'id': 'BlobSampler', 'config': {'drift_speed': 0}}]}",
         R"(ostrel-host: BlobSampler: "drift_speed" is 0: give the speed in mm/ns, above 0)"},
        {"{'components': [{'id': 'GridTiling', 'config': {'anode': 'AnodePlane', 'face': 1}}]}",
         R"(ostrel-host: GridTiling: APA lacks face: "AnodePlane" has no face 1, but 0: give each GridTiling )"
         R"(the "face" of one of them, as README.md says under "An anode of several faces")"},
    };
    for (const auto& [addition, message] : cases) {
        const CommandResult result = run_host({chain, addition}, "anode.json");
        EXPECT_EQ(result.status, 1) << message;
        // Only the last line is compared, as a failed lookup logs a line of its own before the
        // message.
        EXPECT_THAT(last_line(result.output), StartsWith(message));
    }

    // The least sample taken is imaged, even where the largest "rebin" divides it.
    const TempDir dir;
    Configuration detector = json(read_file(OSTREL_EXAMPLES_DIR "/detector.json"));
    for (Configuration& component : detector["components"]) {
        if (component["id"] == "WaveformMap") {
            // With the largest rebin, 1.23e-18 / √2147483647 is about 2.654e-23 and its square
            // about 7.05e-46. That is just over half of the smallest float above 0, 1.4e-45, so it
            // rounds up to it. With 1.22e-18 the square is about 6.93e-46 and rounds to 0, which
            // is why that sample is refused above.
            component["config"]["waveforms"]["u"]["samples"][1] = 1.23e-18;
        }
    }
    write_file("least.json", detector.toStyledString());
    write_file("rebin.json", R"({"components": [{"id": "TrackSource", "config": {"ntracks": 3}},
        {"id": "ChargeErrorFrameEstimator", "config": {"rebin": 2147483647}}]})");
    const CommandResult least =
        run_command(OSTREL_HOST " least.json " OSTREL_EXAMPLES_DIR "/imaging.json " OSTREL_EXAMPLES_DIR
                                "/simulated.json rebin.json");
    // The run has to succeed, so the least sample allowed gets through the charge solving.
    EXPECT_EQ(least.status, 0) << least.output;
    // Shows that the huge rebin reached the node. It doesn't match the frame, which is reported
    // but doesn't fail the run.
    EXPECT_THAT(least.output, HasSubstr("Rebin 2147483647 does not match"));
}

/// The graph files' anode with a second face, 1, beyond the wires of face 0 and with channels from 8192.
Configuration with_second_face(Configuration graph)
{
    // "graph" was taken by value, so the caller's configuration stays as it is.
    for (Configuration& component : graph["components"]) {
        if (component["id"] == "AnodePlane") {
            // A copy, so the changes leave face 0 alone, and appending it to the same list below
            // is no problem.
            Configuration face = component["config"]["faces"][0];
            face["ident"] = 1;
            // Puts the cathode on the other side of the wires, so the new face drifts the opposite
            // way.
            face["cathode_x"] = -face["cathode_x"].asDouble();
            for (Configuration& plane : face["planes"]) {
                // The first face has the channels 0 to 8191, so the second takes 8192 to 16383 and
                // no channel is shared.
                plane["first_channel"] = plane["first_channel"].asInt() + 8192;
            }
            component["config"]["faces"].append(face);
        }
    }
    return graph;
}

TEST(Host, WarnsOfEachFaceOfAnAnodeThatNoTilingCovers)
{
    const std::string anode = with_second_face(json(example_anode())).toStyledString();
    // A graph file with one tiling of the given face, fed by SumSlices. The node is listed in the
    // file "slices", as an edge may lead to a component of another file.
    const auto tiling = [](const std::string& id, int face) {
        return "{'components': [{'id': '" + id +
               "', 'config': {'anode': 'AnodePlane', 'face': " + std::to_string(face) +
               "}}], 'edges': [{'from': 'SumSlices', 'to': '" + id + "'}]}";
    };
    const std::string slices = R"({
        'components': [{'id': 'TrackSource', 'config': {'ntracks': 1, 'nticks': 50}},
                       {'id': 'SumSlices', 'config': {'anode': 'AnodePlane'}}],
        'edges': [{'from': 'TrackSource', 'to': 'SumSlices'}]})";
    const std::string warning = R"(AnodePlane: face 1 has no GridTiling, so its charge is not imaged: tile )"
                                R"(each face, as README.md says under "An anode of several faces")";

    // Face 1 is left without a tiling. That is only a warning, so the run still ends with status
    // 0.
    const CommandResult face_0 = run_host({anode, slices, tiling("GridTiling:a", 0)});
    EXPECT_EQ(face_0.status, 0);
    EXPECT_THAT(face_0.output, HasSubstr(warning));
    // One warning per face and not one per frame or per slice.
    EXPECT_EQ(count_of("has no GridTiling", face_0.output), 1) << face_0.output;

    const CommandResult both =
        run_host({anode, slices, tiling("GridTiling:a", 0), tiling("GridTiling:b", 1)});
    EXPECT_EQ(both.status, 0);
    // The row in the table of calls proves that the second tiling took part, so the warning is not
    // missing for some other reason.
    EXPECT_THAT(both.output, AllOf(HasSubstr("  GridTiling:b\n"), Not(HasSubstr("has no GridTiling"))));
}

/// Of the example's simulated frame on an anode of two faces, with the tilings of `examples/imaging.json` and
/// those of the further files.
CommandResult image_two_faces(const std::string& further_files)
{
    Configuration detector = with_second_face(json(read_file(OSTREL_EXAMPLES_DIR "/detector.json")));
    Configuration channels;
    channels["id"] = "ProjectionDeghosting";
    // The second face doubles the channels, so this node has to be told of 16384 and not 8192.
    channels["config"]["nchan"] = 2 * 8192;
    detector["components"].append(channels);
    write_file("two-faces.json", detector.toStyledString());
    write_file("tracks.json", R"({"components": [{"id": "TrackSource", "config": {"ntracks": 8}}]})");
    // "out" is removed first because a test calls this twice and reads the same file after each
    // run. The further files come last, so they add to the graph of the examples.
    return run_command("rm -rf out; " OSTREL_HOST " two-faces.json " OSTREL_EXAMPLES_DIR
                       "/imaging.json " OSTREL_EXAMPLES_DIR "/simulated.json tracks.json " +
                       further_files);
}

TEST(Host, TheExampleOfASecondFaceImagesBoth)
{
    const TempDir dir;
    // First without the second face's tilings, to show that the example runs on such an anode and
    // warns.
    const CommandResult face_0 = image_two_faces("");
    EXPECT_EQ(face_0.status, 0);
    EXPECT_THAT(face_0.output, HasSubstr("AnodePlane: face 1 has no GridTiling"));
    // Only blobs of several faces are given theirs.
    EXPECT_EQ(run_numpy("print('clusters/live/scalar/face' in np.load('out/clusters-0.npz'))"), "False\n");

    // second-face.json adds the tilings for face 1, and nothing else differs from the run before.
    const CommandResult both = image_two_faces(OSTREL_EXAMPLES_DIR "/second-face.json");
    EXPECT_EQ(both.status, 0);
    EXPECT_THAT(both.output, Not(HasSubstr("has no GridTiling")));
    // Both numbers must occur, so blobs of each face have reached the file.
    EXPECT_EQ(run_numpy("print(np.unique(np.load('out/clusters-0.npz')['clusters/live/scalar/face']))"),
              "[0 1]\n");
}

TEST(Host, MakesNoClusterOfTheEmptyStreamBetweenTwoNulls)
{
    // With "slice_eos" SumSlices ends each frame with a null, and the source's own null follows it
    // directly. BlobClustering has received no blobs between the two, and a cluster made of
    // nothing there would be a fourth call of BlobDeclustering.
    const CommandResult result = run_host({R"({
        'components': [{'id': 'TrackSource', 'config': {'ntracks': 1, 'nticks': 50}},
                       {'id': 'SumSlices', 'config': {'anode': 'AnodePlane', 'slice_eos': true}},
                       {'id': 'GridTiling', 'config': {'anode': 'AnodePlane'}},
                       {'id': 'BlobClustering'}, {'id': 'BlobDeclustering'}],
        'edges': [{'from': 'TrackSource', 'to': 'SumSlices'}, {'from': 'SumSlices', 'to': 'GridTiling'},
                  {'from': 'GridTiling', 'to': 'BlobClustering'}, {'from': 'BlobClustering', 'to': 'BlobDeclustering'}]})"},
                                          "anode.json");
    // The frame's cluster, the frame's null and the source's.
    EXPECT_THAT(result.output, ContainsRegex(" 3 +[0-9.]+  BlobDeclustering\n"));
}

TEST(Host, AFailureInTheRunNamesItsNode)
{
    // Makes Scale throw in the middle of the run: its first result would be 10 * 1 + 3 = 13.
    const std::string raising = "{'components': [{'id': 'Scale', 'config': {'offset': 3}}]}";
    // The first two cases differ in how the node fails, by an exception and by returning a
    // failure. In the last, Count gives nothing but its null. Add gets it once on port 0 and twice
    // on port 1, as Twice repeats it, so one is left over when the sources have ended.
    const std::pair<std::string, std::string> additions[] = {
        // The line end within the message is escaped like one within a name.
        {raising, "ostrel-host: Scale: an unlucky\\x0anumber\n"},
        {"{'components': [{'id': 'Scale', 'config': {'factor': 7}}]}",
         "ostrel-host: Scale: its call 0 reported a failure\n"},
        // One port gets a null, the other two.
        {R"({'components': [{'id': 'Count', 'config': {'count': 0}}, {'id': 'Twice'}, {'id': 'Add'}],
             'edges': [{'from': 'Count', 'to': 'Add'}, {'from': 'Count', 'to': 'Twice'},
                       {'from': 'Twice', 'to': 'Add', 'to_port': 1}]})",
         "ostrel-host: Add: the sources have ended with 1 left waiting on input port 1"},
    };
    for (const auto& [addition, message] : additions) {
        const CommandResult result = run_host({chain, addition});
        EXPECT_EQ(result.status, 1) << message;
        // Here the output may hold lines of Count before the message, since the run had begun. The
        // stack trace is kept from the user at the usual log level.
        EXPECT_THAT(result.output, AllOf(HasSubstr(message), Not(HasSubstr("stacktrace"))));
    }
    // The same failure at the debug level does show it, so the check above can't pass merely
    // because there is no trace.
    EXPECT_THAT(run_host({chain, raising}, "--log-level debug").output, HasSubstr("stacktrace"));
}

TEST(Host, ExplainsItselfAndDoesNotLinkThePlugin)
{
    // "--help" stands where other tests name a graph file, so this also shows that help needs
    // none.
    const CommandResult help = run_host({}, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.output, HasSubstr("from_port"));
    // ldd lists the shared libraries that the program is linked with. libOstrelUtil must be among
    // them, which also shows that ldd worked, while libOstrelImg may only come in as a plug-in at
    // run time.
    EXPECT_THAT(run_command("ldd " OSTREL_HOST).output,
                AllOf(HasSubstr("libOstrelUtil"), Not(HasSubstr("libOstrelImg"))));
}

} // namespace
