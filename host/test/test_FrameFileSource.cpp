/*
 * Has NumPy write frame files, sound and broken, and checks what FrameFileSource makes of them. A
 * test first makes a TempDir, since files go by relative names, then runs a Python script through
 * make_files and reads the result with read_frames. A sound file must give the frame that
 * python_tools describes, which expect_sound_frame compares in full. A broken one must raise a
 * ValueError that names the file and, where there is one, the member at fault. The last tests
 * replace or damage files while or before they are read, to show that no mixed or altered frame
 * gets through.
 */
#include "OstrelHost/FrameFileSource.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelHost/NpyReader.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/TempDir.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// `frame` is a sound one; `save` writes it with changes, in which None drops a member and bytes stand as
/// they are; `npy` makes such bytes from a shape and data; `claim` forges what the directory says of the last
/// member.
const std::string python_tools = R"(
import io, struct, zipfile
frame = {'traces/gauss': np.arange(6, dtype='f4').reshape(2, 3), 'channels/gauss': np.array([5, 3]),
         'summary/gauss': np.array([1.5, 2.5]), 'mask/bad': np.array([[3, 0, 2], [9, 1, 4], [3, 5, 6]]),
         'ident': 42, 'time': -250.0, 'tick': 400}

def save(name, changes={}, version=None, method=zipfile.ZIP_STORED, claim={}):
    members = {k: v for k, v in frame.items() if k not in changes} | changes
    with zipfile.ZipFile(name, 'w', method) as archive:
        for key, value in members.items():
            if isinstance(value, bytes):
                archive.writestr(key + '.npy', value)
            elif value is not None:
                with archive.open(key + '.npy', 'w') as member:
                    np.lib.format.write_array(member, np.asanyarray(value), version)
        for field, size in claim.items():
            setattr(archive.filelist[-1], field, size)

def npy(shape, data, fortran=False):
    text = "{'descr': '<f4', 'fortran_order': %s, 'shape': %s}" % (fortran, shape)
    return b'\x93NUMPY\1\0' + struct.pack('<H', 118) + text.ljust(118).encode() + data
)";

// Runs the script after python_tools, so that it can use frame, save and npy. Any output fails the
// check, an error message of Python included. ASSERT_EQ needs a function that returns void, and it
// leaves only this function, not the test that called it.
void make_files(const std::string& script)
{
    ASSERT_EQ(run_numpy(python_tools + script), "");
}

// Takes the source as an rvalue with a default, so that a test can hand in a subclass such as
// ReplacingSource.
std::vector<IFrame::pointer> read_frames(const std::vector<std::string>& files,
                                         Host::FrameFileSource&& source = Host::FrameFileSource())
{
    Configuration cfg;
    cfg["files"] = json_array(files);
    // Set so that the source takes a frame without comparing it with an anode plane: the small
    // frames here have two channels, far fewer than an anode.
    cfg["anode"] = "";
    source.configure(cfg);
    std::vector<IFrame::pointer> frames;
    // The source ends its stream with a null frame, so the loop tests the frame as well as the
    // returned flag. A returned false ends it likewise, and the frames so far are given back.
    for (IFrame::pointer frame; source(frame) && frame;) {
        frames.push_back(frame);
    }
    return frames;
}

using Traces = std::vector<std::pair<int, ITrace::ChargeSequence>>;

// Keeps the order of the traces, as a test compares it with the order of the rows in the file. The
// check of tbin is an EXPECT because ASSERT can't be used in a function that returns a value.
Traces traces(const IFrame::pointer& frame, const std::string& tag)
{
    Traces all;
    for (const ITrace::pointer& trace : Aux::tagged_traces(frame, tag)) {
        EXPECT_EQ(trace->tbin(), 0);
        all.emplace_back(trace->channel(), trace->charge());
    }
    return all;
}

void expect_sound_frame(const IFrame::pointer& frame)
{
    // Row 0 of the array belongs to channel 5 and row 1 to channel 3, as "channels/gauss" is [5,
    // 3]. The order of the file is kept and not sorted by channel.
    EXPECT_EQ(traces(frame, "gauss"), (Traces{{5, {0, 1, 2}}, {3, {3, 4, 5}}}));
    EXPECT_THAT(frame->trace_summary("gauss"), ElementsAre(1.5, 2.5));
    // A mask row is a channel, a first tick and an end. The rows [3, 0, 2] and [3, 5, 6] are
    // gathered under channel 3, although the row of channel 9 lies between them.
    EXPECT_EQ(frame->masks(), (Waveform::ChannelMaskMap{{"bad", {{3, {{0, 2}, {5, 6}}}, {9, {{1, 4}}}}}}));
    EXPECT_EQ(frame->ident(), 42);
    EXPECT_EQ(frame->time(), -250);
    EXPECT_EQ(frame->tick(), 400);
}

TEST(FrameFileSource, ReadsAFrameHoweverNumPyWroteIt)
{
    const TempDir dir;
    // Each file holds the same values in another encoding. "narrow" brings integers and floats
    // down to 4 bytes, and "unsigned" changes the integers alone, as the time of -250 is a float
    // and keeps its sign. The lowered ZIP64_LIMIT makes Python write the 64-bit size records that
    // otherwise appear only in huge archives. It changes the module for all later writes, so it
    // comes last.
    make_files(R"(
arrays = {k: np.asarray(v) for k, v in frame.items()}
np.savez('plain', **frame)
np.savez_compressed('compressed', **frame)
np.savez('fortran', **{k: np.array(v, order='F') for k, v in arrays.items()})
np.savez('big-endian', **{k: v.astype(v.dtype.newbyteorder('>')) for k, v in arrays.items()})
np.savez('narrow', **{k: v.astype(v.dtype.kind + '4') for k, v in arrays.items()})
np.savez('unsigned', **{k: v.astype('u8') if v.dtype.kind == 'i' else v for k, v in arrays.items()})
save('version2.npz', version=(2, 0))
save('version3.npz', version=(3, 0))
zipfile.ZIP64_LIMIT = 10
np.savez('zip64', **frame)
)");
    for (const std::string name : {"plain", "compressed", "fortran", "big-endian", "narrow", "unsigned",
                                   "version2", "version3", "zip64"}) {
        SCOPED_TRACE(name);
        // A missing frame makes at(0) throw, where an index would read past the end.
        expect_sound_frame(read_frames({name + ".npz"}).at(0));
    }
}

TEST(FrameFileSource, LongTracesArriveWholeAndWithoutSpareMemory)
{
    const TempDir dir;
    // A trace takes 300001 * 4 bytes, about 1.2 MB. One file stores the rows one after the other,
    // and the other is compressed and stored by columns, so that each trace has to be gathered
    // from the whole array.
    make_files(R"(
samples = np.arange(2 * 300001, dtype='f4').reshape(2, -1)
np.savez('rows', **frame | {'traces/gauss': samples})
np.savez_compressed('columns', **frame | {'traces/gauss': np.asfortranarray(samples)})
)");
    Traces expected = {{5, ITrace::ChargeSequence(300'001)}, {3, ITrace::ChargeSequence(300'001)}};
    std::iota(expected[0].second.begin(), expected[0].second.end(), 0);
    // The second row goes on where the first ended, at 300'001. All values are below 2^24, so a
    // float holds each exactly.
    std::iota(expected[1].second.begin(), expected[1].second.end(), 300'001);
    for (const std::string name : {"rows.npz", "columns.npz"}) {
        const IFrame::pointer frame = read_frames({name}).at(0);
        // Compared within EXPECT_TRUE, as EXPECT_EQ would print the sequences on a failure.
        EXPECT_TRUE(traces(frame, "gauss") == expected) << name;
        EXPECT_EQ(frame->traces()->back()->charge().capacity(), 300'001u) << name;
    }
}

TEST(FrameFileSource, ManyTracesKeepTheirOrder)
{
    // The last block of rows is short, and the compressed data takes several reads.
    const TempDir dir;
    // The array has 301 * 1001 floats, about 1.2 MB, and random values hardly compress. NumPy's
    // tofile writes by rows whatever the order in memory, so one file of raw samples serves for
    // both archives.
    make_files(R"(
samples = np.random.default_rng(1).random((301, 1001), 'f4')
samples.tofile('samples')
for name, order in ('rows', 'C'), ('columns', 'F'):
    np.savez_compressed(name, **{'traces/gauss': np.array(samples, order=order), 'channels/gauss': np.arange(301)})
)");
    for (const std::string name : {"rows.npz", "columns.npz"}) {
        std::string bytes;
        for (const auto& [channel, samples] : traces(read_frames({name}).at(0), "gauss")) {
            bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
        }
        // The rows joined in the order of the traces must equal the raw file byte for byte, so a
        // swapped, missing or shifted row shows.
        EXPECT_TRUE(bytes == read_file("samples")) << name;
    }
}

TEST(FrameFileSource, OptionalEmptyAndUnknownMembers)
{
    const TempDir dir;
    make_files(R"(
np.savez('nothing')
for name in 'a', 'b':
    np.savez(name, **{'traces/wiener': np.float32([[1, 2]]), 'channels/wiener': [8], 'summary/wiener': [7],
                      'traces/gauss': np.float32([[3]]), 'channels/gauss': [9],
                      'traces/none': np.zeros((0, 5), 'f4'), 'channels/none': [], 'mask/bad': [], 'run': 'x'})
)");
    // Has to exist before the files are read, as it checks the log lines of that reading.
    const LogCapture log;
    const auto frames = read_frames({"nothing.npz", "a.npz", "b.npz"});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0]->traces()->empty());

    const IFrame::pointer frame = frames[2];
    // Without an "ident" a frame takes the place of its file in the list: "b.npz" is entry 2. The
    // time and the tick below are defaults too.
    EXPECT_EQ(frame->ident(), 2);
    EXPECT_EQ(frame->time(), 0);
    EXPECT_EQ(frame->tick(), 500);
    // The tags come sorted, although the file holds "wiener" first, and "none" keeps its tag
    // without having a single trace.
    EXPECT_THAT(frame->trace_tags(), ElementsAre("gauss", "none", "wiener"));
    EXPECT_EQ(traces(frame, "gauss"), (Traces{{9, {3}}}));
    EXPECT_EQ(traces(frame, "none"), Traces());
    EXPECT_EQ(traces(frame, "wiener"), (Traces{{8, {1, 2}}}));
    EXPECT_THAT(frame->trace_summary("gauss"), ElementsAre());
    EXPECT_THAT(frame->trace_summary("wiener"), ElementsAre(7));
    EXPECT_EQ(frame->masks(), (Waveform::ChannelMaskMap{{"bad", {}}}));
    // Both "a.npz" and "b.npz" have the member "run", but it is reported just once, for the first
    // of them.
    EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("ignoring \"run.npy\" in \"a.npz\"")));
}

TEST(FrameFileSource, AMaskRowMayBeEmpty)
{
    // CMMModifier writes such rows, as its "start" and "end" are both 0 by default. A row that ends before
    // its first tick is refused: see below.
    const TempDir dir;
    make_files("save('empty.npz', {'mask/bad': [[3, 0, 0], [5, 7, 7], [3, 1, 4]]})");
    // The empty ranges 0 to 0 and 7 to 7 are kept as they are and not dropped.
    EXPECT_EQ(read_frames({"empty.npz"}).at(0)->masks(),
              (Waveform::ChannelMaskMap{{"bad", {{3, {{0, 0}, {1, 4}}}, {5, {{7, 7}}}}}}));
}

// Builds one broken file per case and then reads it once for each part that the message must
// contain.
TEST(FrameFileSource, AnErrorNamesTheFileAndTheMember)
{
    // "value" is a Python expression that replaces the member and "options" are further arguments
    // of save. For the forged sizes, two rows of 2^31 - 1 floats take 2^34 - 8 bytes, and the
    // header that npy writes takes 6 + 2 + 2 + 118 = 128, which makes the claimed 2^34 + 120. The
    // transposed arrays are stored by columns, yet the message must give row and column.
    const struct {
        std::string member, value, problem, options = "";
    } cases[] = {
        {"traces/gauss", "None", "missing"},
        {"channels/gauss", "None", "missing"},
        {"traces/gauss", "np.zeros((2, 3))", "type \"<f8\""},
        {"traces/gauss", "np.zeros((2, 3), 'f4,f4')", "records"},
        {"traces/gauss", "np.zeros(2, 'f4')", "shape (2,)"},
        {"traces/gauss", "np.zeros((3, 2), 'f4')", "shape (3, 2)"},
        {"traces/gauss", "np.float32([[0, 0, 0], [0, 0, np.nan]])", "[1, 2] is nan"},
        {"traces/gauss", "np.float32([[0, 0], [-np.inf, 0]]).T", "[0, 1] is -inf"},
        {"traces/gauss", "np.float32([[0] * 99999, [0] * 99998 + [np.inf]])", "[1, 99998] is inf"},
        {"traces/gauss", "np.float32([[0, 0]] * 99 + [[0, np.inf]]).T", "[1, 99] is inf"},
        {"channels/gauss", "[5.0, 3.0]", "type \"<f8\""},
        {"channels/gauss", "[5, None]", "type \"|O\""},
        {"channels/gauss", "[[5, 3]]", "shape (1, 2)"},
        {"channels/gauss", "[5, 2**31]", "2147483648"},
        {"summary/gauss", "[1.0]", "shape (1,)"},
        {"summary/gauss", "[1.0, np.nan]", "not finite"},
        {"mask/bad", "[[1, 2]]", "shape (1, 2)"},
        {"mask/bad", "[[1, 5, 4]]", "row 0 ends at tick 4"},
        {"ident", "1.0", "type"},
        {"ident", "np.zeros(0, int)", "shape (0,)"},
        {"time", "np.inf", "not finite"},
        {"tick", "0", "positive"},
        {"tick", "b''", "ends too early"},
        {"tick", "b'not an array'", "no NPY array"},
        {"tick", R"(b'\x93NUMPY\4\0')", "version 4.0"},
        {"tick", R"(b'\x93NUMPY\2\0\xff\xff\xff\xff')", "4294967295 bytes"},
        {"traces/gauss", "npy('(2, -3)', bytes(24))", "malformed"},
        {"traces/gauss", "npy('(2, 3)', bytes(23))", "takes 24 bytes, but it holds 23"},
        {"traces/gauss", "npy('(2, 3)', bytes(28))", "takes 24 bytes, but it holds 28"},
        {"traces/gauss", "npy((2, 2**63), b'')", "shape"},
        // The directory bears out 16 GiB, and only the data doesn't.
        {"traces/gauss", "npy((2, 2**31 - 1), bytes(9999))", "shorter", "claim={'file_size': 2**34 + 120}"},
        {"traces/gauss", "npy((2, 2**31 - 1), bytes(9999), True)", "shorter",
         "method=zipfile.ZIP_DEFLATED, claim={'file_size': 2**34 + 120}"},
        {"traces/gauss", "npy((2, 2**31 - 1), bytes(9999))", "shorter",
         "claim={'file_size': 2**34 + 120, 'compress_size': 2**34 + 120}"},
        {"traces/gauss", "b''", "neither plainly stored nor deflated",
         "claim={'compress_type': zipfile.ZIP_BZIP2}"},
    };
    const TempDir dir;
    // All files are made by one script, so that Python starts once and not once per case.
    std::string script;
    for (size_t index = 0; const auto& [member, value, problem, options] : cases) {
        // save writes the replaced member last, so a "claim" in the options falls on it. The
        // file's number is the index of its case, which the loop below counts in the same way.
        script += String::format("save('%d.npz', {'%s': %s}, %s)\n", index++, member, value, options);
    }
    make_files(script);

    for (size_t index = 0; const auto& [member, value, problem, options] : cases) {
        const std::string file = String::format("%d.npz", index++);
        // The member's closing quote is left out of the text, so a longer member name would match
        // as well.
        for (const std::string& text : {'"' + file + '"', "member \"" + member, problem}) {
            EXPECT_TRUE(raises<ValueError>([&] { read_frames({file}); }, text)) << value;
        }
    }
}

TEST(FrameFileSource, AMessageShowsAllOfANameAndNothingThatActsOnATerminal)
{
    // Python's zipfile cuts a name at a NUL.
    const TempDir dir;
    // The name is written with plain characters first and changed in the bytes of the archive
    // afterwards. Both forms of the four characters are 4 bytes long, so the offsets and sizes in
    // the archive stay right.
    make_files(R"(
save('odd.npz', {'traces/a@b#[2J': np.zeros((2, 3), 'f4')})
content = open('odd.npz', 'rb').read()
open('odd.npz', 'wb').write(content.replace(b'a@b#', b'a\0b\x1b'))
)");
    EXPECT_TRUE(raises<ValueError>([] { read_frames({"odd.npz"}); },
                                   R"("odd.npz", member "channels/a\x00b\x1b[2J": it is missing)"));

    // In the names of files, whether they can be read or not.
    const std::string odd_name = "odd\x1b[2J\n\u202e.npz";
    std::filesystem::create_symlink("odd.npz", odd_name);
    const std::string escaped = R"("odd\x1b[2J\x0a\xe2\x80\xae.npz")";
    // The prefix "absent" moves the opening quote, so substr(1) takes it off the escaped name.
    EXPECT_TRUE(raises<ValueError>([&] { read_frames({"absent" + odd_name}); },
                                   R"(frame file "absent)" + escaped.substr(1) + ": it can't be opened"));
    EXPECT_TRUE(raises<ValueError>([&] { read_frames({odd_name}); }, "frame file " + escaped + ", member"));
    EXPECT_TRUE(raises<ValueError>(
        [&] {
            // The odd name is a link to "odd.npz", so the list names one file twice.
            read_frames({"odd.npz", odd_name});
        },
        "\"odd.npz\" (entry 0) and " + escaped + " (entry 1)"));
}

TEST(FrameFileSource, RejectsFilesThatHoldNoNewFrame)
{
    const TempDir dir;
    // "tock" and "tick" are equally long, so the swap leaves the archive whole but with two
    // members called "tick.npy". NumPy calls an array without a name "arr_0".
    make_files(R"(
np.savez('other', np.zeros(3))
np.save('array', np.zeros(3))
save('twice.npz', {'tock': 1})
content = open('twice.npz', 'rb').read()
open('twice.npz', 'wb').write(content.replace(b'tock', b'tick'))
save('one.npz', {'ident': 1})
save('unnumbered.npz', {'ident': None})
)");
    // Opening a pipe to read it would block until someone opens it to write, so the source has to
    // notice the pipe without waiting.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    std::filesystem::create_hard_link("unnumbered.npz", "hard.npz");
    std::filesystem::create_symlink("unnumbered.npz", "soft.npz");
    // Should the source wait for a writer, this ends the test sooner than the time limit of the run.
    alarm(60);
    // Each case is a list of files with a part of its message. "one.npz" has the ident 1, and
    // "unnumbered.npz" as entry 1 gets the same one from its place, which is why the pair is
    // refused. The doubled names include a hard link, a soft link and two spellings of a file that
    // doesn't exist.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"absent.npz"}, "\"absent.npz\": it can't be opened: No such file"},
        {{"."}, "\".\": it is a directory"},
        {{"pipe"}, "\"pipe\": it is no regular file"},
        {{"array.npy"}, "no zip archive"},
        {{"twice.npz"}, "\"tick.npy\" occurs twice"},
        {{"other.npz"}, "\"arr_0.npy\" is no part of a frame"},
        {{"one.npz", "unnumbered.npz"}, "\"unnumbered.npz\", member \"ident\": \"one.npz\" had the ident 1"},
        // Before any is read.
        {{"unnumbered.npz", "absent.npz", "hard.npz"},
         R"("files" names one file twice, "unnumbered.npz" (entry 0) and "hard.npz" (entry 2): list each file once)"},
        {{"soft.npz", "./unnumbered.npz"}, R"("soft.npz" (entry 0) and "./unnumbered.npz" (entry 1))"},
        {{"absent.npz", "./absent.npz"}, R"("absent.npz" (entry 0) and "./absent.npz" (entry 1))"},
    };
    for (const auto& [files, message] : cases) {
        EXPECT_TRUE(raises<ValueError>([&] { read_frames(files); }, message));
    }
    // Cancels the alarm, which would otherwise kill the tests that run after this one in the same
    // process.
    alarm(0);

    // Through a link to a folder elsewhere, ".." leads into the folder above that one.
    std::filesystem::create_directories("elsewhere/folder");
    std::filesystem::copy_file("one.npz", "elsewhere/unnumbered.npz");
    std::filesystem::create_directory_symlink("elsewhere/folder", "link");
    // The second path leads to "elsewhere/unnumbered.npz", a different file with the ident 1.
    // Shortening the path as mere text would make both names equal and refuse the list.
    EXPECT_EQ(read_frames({"unnumbered.npz", "link/../unnumbered.npz"}).size(), 2);

    Host::FrameFileSource source;
    EXPECT_TRUE(raises<ValueError>([&] { configure(source, "{'files': 'one.npz'}"); }, "must be a list"));
}

TEST(FrameFileSource, ChecksEachFrameAgainstTheAnodePlaneUnlessToldNot)
{
    // The result is dropped: the call is here for the anode plane that it sets up, with which the
    // source compares the frame.
    example_detector();
    const TempDir dir;
    make_files("save('frame.npz')");
    Host::FrameFileSource source;
    configure(source, "{'files': ['frame.npz']}");
    IFrame::pointer frame;
    // The frame has traces for the channels 5 and 3 alone, but row 1 of its mask is [9, 1, 4].
    EXPECT_TRUE(raises<ValueError>([&] { source(frame); },
                                   "member \"mask/bad\": row 1 is for channel 9, which has no trace"));
    EXPECT_EQ(read_frames({"frame.npz"}).size(), 1);
}

TEST(FrameFileSource, DamageIsToldAsDamageWhereItLooksLikeASample)
{
    // In the first of several blocks, which is checked before the last one completes the checksum.
    const TempDir dir;
    // The "-damaged" files get their NaN by a change to the stored bytes, so the checksum in the
    // archive still belongs to 12345. The "-nan" files were saved with the NaN, so their checksum
    // agrees and the element itself is to blame.
    make_files(R"(
for name, order in ('rows', 'C'), ('columns', 'F'):
    samples = np.zeros((2, 300001), 'f4', order=order)
    samples[0, 10] = np.nan
    save(name + '-nan.npz', {'traces/gauss': samples})
    samples[0, 10] = 12345
    save(name + '.npz', {'traces/gauss': samples})
    content = open(name + '.npz', 'rb').read()
    open(name + '-damaged.npz', 'wb').write(content.replace(struct.pack('<f', 12345), struct.pack('<f', np.nan)))
)");
    for (const std::string name : {"rows", "columns"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(raises<ValueError>([&] { read_frames({name + "-damaged.npz"}); },
                                       "member \"traces/gauss\": it is corrupt: its checksum is wrong"));
        EXPECT_TRUE(raises<ValueError>([&] { read_frames({name + "-nan.npz"}); }, "element [0, 10] is nan"));
    }
}

TEST(FrameFileSource, NoDamageToAFileGoesUnnoticed)
{
    const TempDir dir;
    make_files("np.savez('plain', **frame); np.savez_compressed('compressed', **frame)");
    for (const std::string name : {"plain.npz", "compressed.npz"}) {
        const std::string sound = read_file(name);
        // Damages every byte in turn, one bit at a time, and expects either the sound frame or a
        // ValueError that names the file. Any other exception or a changed value fails.
        for (size_t place = 0; place < sound.size(); ++place) {
            SCOPED_TRACE(name + " at byte " + std::to_string(place));
            std::string damaged = sound;
            // The remainder is taken before the shift, so the bit moves on with the place: byte 13
            // has bit 5 flipped.
            damaged[place] ^= static_cast<char>(1 << place % 8);
            std::filesystem::remove("damaged.npz"); // overwriting would wait for the disk
            write_file("damaged.npz", damaged);
            try {
                // Some bytes, such as those of the dates, don't matter.
                expect_sound_frame(read_frames({"damaged.npz"}).at(0));
            } catch (const ValueError& error) {
                EXPECT_THAT(errstr(error), HasSubstr("damaged.npz"));
            }
        }
        // An empty file, one cut in half, and one 10 bytes short, which cuts into the 22-byte
        // record that ends a zip archive.
        for (const size_t length : {size_t{0}, sound.size() / 2, sound.size() - 10}) {
            write_file("cut.npz", sound.substr(0, length));
            EXPECT_TRUE(raises<ValueError>([] { read_frames({"cut.npz"}); }, "cut.npz")) << length;
        }
    }
}

TEST(FrameFileSource, AFileReplacedWhileItIsReadIsReadAsItWasOpened)
{
    // As a copy tool refreshes a file: a whole copy, here stored another way, takes its name.
    const TempDir dir;
    make_files("np.savez('frame', **frame); np.savez_compressed('copy', **frame)");
    const std::string sound = read_file("frame.npz");
    Host::InputFile file("frame.npz");
    // The directory belongs to the file as opened. The compressed copy has its members at other
    // offsets, so a reader that opened the name again would find other bytes there.
    const Host::ZipDirectory members = Host::read_zip_directory(file);
    EXPECT_THAT(Host::NpyReader(file, members.at("ident.npy")).integers(), ElementsAre(42));
    // The rename gives the name to another file, while the open one keeps its contents for as long
    // as it is open.
    std::filesystem::rename("copy.npz", "frame.npz");
    EXPECT_THAT(Host::NpyReader(file, members.at("traces/gauss.npy")).rows(),
                ElementsAre(ElementsAre(0, 1, 2), ElementsAre(3, 4, 5)));
    EXPECT_FALSE(file.changed());

    // Written in place, it can be told from a damaged one.
    Host::InputFile copy("frame.npz");
    // This writes into the very file that is open, so its contents change under the reader, unlike
    // after the rename.
    write_file("frame.npz", sound);
    EXPECT_TRUE(copy.changed());
}

/// Gives "frame.npz" the file "copy.npz" by a rename, once the first member is read.
class ReplacingSource : public Host::FrameFileSource {
    void member_read(const std::string& /*member*/) override
    {
        // Once renamed, "copy.npz" is gone, so the later calls do nothing and the swap happens
        // only once.
        if (std::filesystem::exists("copy.npz")) {
            std::filesystem::rename("copy.npz", "frame.npz");
        }
    }
};

TEST(FrameFileSource, AFileReplacedBetweenTwoMembersIsReadAsItWasOpened)
{
    const TempDir dir;
    // The copy differs in "ident" and "time", so a frame put together from both files can't pass
    // for the sound one.
    make_files("np.savez('frame', **frame); np.savez('copy', **(frame | {'ident': 43, 'time': 0.0}))");
    expect_sound_frame(read_frames({"frame.npz"}, ReplacingSource()).at(0));
    // Proves that the swap took place; otherwise the frame above would have been read undisturbed
    // and the test would show nothing.
    EXPECT_FALSE(std::filesystem::exists("copy.npz"));
}

} // namespace
