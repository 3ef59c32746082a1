/*
 * Checks the path from a text stream of members to archives on disk, where a member is a few
 * header lines, the last of them giving the body's byte count, and then the body. Most tests build
 * such a stream, push it through the filters that output_filters picks by file name, and read the
 * result back with command-line tools or byte by byte. Others call the parser, the tar header or
 * the npy code directly. Tests that write files keep a TempDir alive while they use relative
 * names.
 */
#include "OstrelUtil/Stream.h"

#include "OstrelTesting/Raises.h"
#include "OstrelTesting/TempDir.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <ctime>
#include <random>
#include <sstream>

using namespace Ostrel;
using namespace Ostrel::Testing;
using namespace std::string_literals;
using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;
using boost::iostreams::filtering_ostream;

// The options are whole header lines, each with its own newline. They go before the body line
// because that line ends the header: member("a", "xy") gives "name a\nbody 2\nxy".
std::string member(const std::string& name, const std::string& body, const std::string& options = "")
{
    return "name " + name + "\n" + options + "body " + std::to_string(body.size()) + "\n" + body;
}

/// Bytes that don't compress.
std::string noise(size_t size)
{
    std::mt19937 random(1);
    std::string bytes(size, '\0');
    std::ranges::generate(bytes, [&] { return static_cast<char>(random()); });
    return bytes;
}

void write_stream(const std::string& filename, const std::string& stream, bool flush = false)
{
    filtering_ostream out;
    tarstream::output_filters(out, filename, 1);
    out << stream;
    if (flush) {
        out.flush();
    }
    // Closing the chain here, not in the destructor of out, lets a failure to write the last
    // buffers reach the caller as an exception.
    out.reset();
}

TEST(MemberStream, MembersAreCompleteWithTheirLastByteWhereverTheStreamIsCut)
{
    // The first of two equal keys wins, so mode stays 420. One space ends a key and a second
    // belongs to the value. The body is the 7 bytes "name x\n", which must not be taken for
    // another header.
    const std::string first = "name a b\xc3\xa9\nmode 420\nmode 1\nmtime  7 s\nbody 7 bytes\nname x\n";
    const std::string stream = first + "name empty\nbody none\n";
    const tarstream::parsed_t expected = {
        {{{"name", "a b\xc3\xa9"}, {"mode", "420"}, {"mtime", " 7 s"}, {"body", "7 bytes"}},
         {'n', 'a', 'm', 'e', ' ', 'x', '\n'}},
        {{{"name", "empty"}, {"body", "none"}}, {}}};

    for (const size_t step : {size_t{1}, size_t{5}, stream.size()}) {
        tarstream::stream_parser parser;
        for (size_t fed = 0; fed < stream.size();) {
            const size_t count = std::min(step, stream.size() - fed);
            parser.feed(stream.data() + fed, count);
            fed += count;
            // One feed can complete several members, so proc is called until it has nothing more
            // to do.
            while (parser.proc()) {
            }
            // A member without a body is complete with its header's newline. The count is thus 0
            // before first.size() bytes, 1 from there on and 2 at the end of the stream.
            ASSERT_EQ(parser.collected.size(), size_t{fed >= first.size()} + (fed == stream.size()));
        }
        EXPECT_EQ(parser.collected, expected);
        EXPECT_NO_THROW(parser.check_complete());
    }
}

TEST(MemberStream, WhatIsNoHeaderIsNotConsumed)
{
    // In order: no name before the body line, an unknown key, two empty values, a leading space, a
    // capital letter, a repeated name, a body line without its newline, and no text.
    for (const std::string text :
         {"body 1\nname a\n", "name a\nsize 1\nbody 1\n", "name \nbody 1\n", "name a\nuid \nbody 1\n",
          " name a\nbody 1\n", "Name a\nbody 1\n", "name a\nname b\nbody 1\n", "name a\nbody 1", ""}) {
        auto first = text.begin();
        tarstream::dictionary_t vars;
        EXPECT_FALSE(tarstream::parse_vars(first, text.end(), vars)) << text;
        // A refused header leaves both arguments untouched, so a caller can try again from the
        // same place once more bytes have come.
        EXPECT_TRUE(first == text.begin() && vars.empty()) << text;
    }
}

TEST(Archives, TheUsualToolsReadEveryKind)
{
    const TempDir dir;
    // This is 390 tar blocks of 512 bytes and 321 bytes more, so the next header is found only if
    // the body is padded.
    const std::string big = noise(200'001);
    const std::string stream = member("d/big", big) + member("empty", "") + member("last", "end");
    const std::string bodies = big + "end";
    // Through a pipe, tar does not decompress of its own accord.
    const struct {
        // Only the end of the last path component counts: run_gz/a.tar is a plain tar and
        // run.tar/a is the bare stream. The xz and pixz names also get an uncompressed tar.
        std::vector<std::string> names;
        std::string reader;
        const std::string& expected;
    } kinds[] = {
        {{"a.tar", "a.tar.xz", "a.txz", "a.tar.pixz", "a.tix", "a.tpxz", "run_gz/a.tar", "out.zip/a.tar"},
         "cat $f | tar xO",
         bodies},
        {{"new/dirs/a.tar.gz", "a.tgz"}, "gzip -dc <$f | tar xO", bodies},
        {{"a.tar.bz2", "a.tbz", "a.tbz2"}, "bzip2 -dc <$f | tar xO", bodies},
        {{"a.zip", "a.npz"}, "unzip -p $f", bodies},
        {{"a.gz", "data.gz.npy", "a_gz"}, "gzip -dc <$f", stream},
        {{"a.bz2"}, "bzip2 -dc <$f", stream},
        {{"a.npy", "a.gzip", "results/proj", "run.tar/a"}, "cat $f", stream},
    };
    for (const auto& [names, reader, expected] : kinds) {
        for (const std::string& name : names) {
            write_stream(name, stream);
            const CommandResult result = run_command("f=" + name + "; " + reader);
            EXPECT_EQ(result.status, 0) << name;
            // EXPECT_EQ would print some 200 kB of binary data on a failure.
            EXPECT_TRUE(result.output == expected) << name << ": " << result.output.substr(0, 100);
        }
    }
    EXPECT_EQ(run_command("tar tf a.tar").output, "d/big\nempty\nlast\n");
    EXPECT_EQ(run_command("unzip -Z1 a.zip").output, "d/big\nempty\nlast\n");
}

TEST(Archives, TarBlocksHaveTheirLayout)
{
    const TempDir dir;
    const std::time_t before = std::time(nullptr);
    write_stream("a.tar", member("a", std::string(1000, 'x')));
    const std::string tar = read_file("a.tar");
    // 512 bytes of header, 1000 of body, 24 of padding and 1024 of closing zeros make 2560. The
    // size field holds 1000 in octal, 1750.
    ASSERT_EQ(tar.size(), 2560u);
    EXPECT_EQ(tar.substr(100, 8), "0000644\0"s);
    EXPECT_EQ(std::stoul(tar.substr(108, 8), nullptr, 8), geteuid());
    EXPECT_EQ(tar.substr(124, 12), "00000001750\0"s);
    EXPECT_GE(std::stol(tar.substr(136, 12), nullptr, 8), before);
    EXPECT_EQ(tar.substr(257, 8), "ustar  \0"s);
    EXPECT_EQ(tar.substr(1512), std::string(24 + 1024, '\0'));
    if (const CommandResult user = run_command("id -un"); user.status == 0) {
        EXPECT_EQ(tar.substr(265, 32).c_str() + "\n"s, user.output);
    }

    write_stream("whole.tar", member("a", std::string(512, 'x')) + member("b", ""));
    // Two headers, one full body block and two closing blocks: a body of exactly 512 bytes gets no
    // padding, and an empty one no block.
    EXPECT_EQ(fs::file_size("whole.tar"), 5 * 512u);

    // Sums of up to five octal digits are written as six digits, a NUL and a space; one of six
    // digits takes all eight bytes.
    for (const auto& [sum, field] :
         {std::pair(07123, "007123\0 "s), std::pair(012345, "012345\0 "s), std::pair(0123456, "00123456"s)}) {
        std::string encoded(8, '?');
        tarstream::encode_chksum(encoded.data(), sum);
        EXPECT_EQ(encoded, field);
    }
}

TEST(Archives, TarSeesTheOptionsAndLongTextsCut)
{
    const TempDir dir;
    // High bytes, for a checksum of six digits.
    const std::string name(120, '\xfe');
    // The 100 bytes kept of the name and the 32 kept of the group alone sum to 33496, above 32768,
    // which is 0100000 in octal.
    const std::string group(40, '\xfd');
    // Header values are decimal: 493 is 0755, and 2097151 is 07777777, the largest uid that seven
    // octal digits hold.
    write_stream(
        "a.tar",
        member(name, "x", "mode 493\nmtime 86400\nuid 2097151\ngid 7\nuname u\ngname " + group + "\n"));
    const std::string list = "LC_ALL=C tar tvf a.tar --utc --quoting-style=literal";
    EXPECT_THAT(run_command(list + " --numeric-owner | tr -s ' '").output,
                "-rwxr-xr-x 2097151/7 1 1970-01-02 00:00 " + name.substr(0, 100) + "\n");
    // The user name is filled up with NULs to 32 bytes, while the cut group name takes its whole
    // field and leaves no room for a NUL.
    EXPECT_EQ(read_file("a.tar").substr(265, 65), "u" + std::string(31, '\0') + group.substr(0, 32) + '\0');
}

TEST(Archives, NumbersThatDoNotFitATarHeaderThrow)
{
    const TempDir dir;
    // The uid and the mtime are one past seven and eleven octal digits. The mode is 2^32 + 420,
    // which would pass as 420 if it were cut to 32 bits.
    for (const std::string option : {"uid 2097152", "gid -1", "mtime 8589934592", "mode 4294967716"}) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { write_stream("a.tar", member("a", "", option + "\n")); },
                                               "does not fit"))
            << option;
    }
    EXPECT_THROW(tarstream::Header("a", 8589934592), std::runtime_error);
}

TEST(Archives, ABrokenStreamThrowsAndNoMemberIsWrittenTwice)
{
    const TempDir dir;
    const std::pair<std::string, std::string> endings[] = {
        {"name b\nbody 5\nabc", "member b ends after 3 of its 5 bytes"},
        {"name b\nbody 5\n", "member b ends after 0 of its 5 bytes"},
        {"body 1\nname b\nx" + member("c", "lost"), "malformed member header"},
        {"name b\nbody -1\n", "negative body size -1"},
    };
    for (const auto& [ending, message] : endings) {
        const std::string stream = member("a", "kept") + ending;
        EXPECT_TRUE(raises<std::runtime_error>([&] { write_stream("a.zip", stream); }, message));
        EXPECT_TRUE(raises<std::runtime_error>([&] { write_stream("a.tar", stream); }, message));
        // The member before the fault must be there once, and nothing from after it, such as c
        // behind the malformed header.
        EXPECT_EQ(run_command("tar xOf a.tar").output, "kept") << message;
    }
}

TEST(Archives, AFileThatCannotBeOpenedThrows)
{
    const TempDir dir;
    for (const auto& [name, message] : {std::pair("a.tar", "failed to open a.tar: Is a directory"),
                                        std::pair("a.npy", "failed to open a.npy"),
                                        std::pair("a.npz", "failed to initialize miniz writing to a.npz")}) {
        // A directory in the file's place makes opening fail even for root, whom permission bits
        // would not stop.
        fs::create_directory(name);
        filtering_ostream out;
        EXPECT_TRUE(raises<std::runtime_error>([&] { tarstream::output_filters(out, name, 1); }, message));
    }
    write_file("file", "");
    EXPECT_THROW(write_stream("file/a.tar", ""), std::runtime_error);
}

TEST(Archives, AFullDiskThrowsButNotFromADestructor)
{
    const TempDir dir;
    for (const std::string name : {"a.tar", "a.tgz", "a.tbz", "a.gz", "a.bz2", "a.npy", "a.zip"}) {
        SCOPED_TRACE(name);
        // The device accepts being opened but fails each write with ENOSPC.
        fs::create_symlink("/dev/full", name);
        const std::string message = name == "a.zip" ? "failed to write m" : "No space left on device";
        // The small one fails only when the buffers are emptied.
        for (const std::string& stream : {member("m", "x"), member("m", noise(300'000))}) {
            EXPECT_TRUE(raises<std::runtime_error>([&] { write_stream(name, stream); }, message));
            EXPECT_THROW(write_stream(name, stream, true), std::runtime_error);
        }
        // This chain is destroyed at the end of the round with its data still to be written; an
        // exception leaving the destructor would end the test program.
        filtering_ostream never_closed;
        tarstream::output_filters(never_closed, name, 1);
        never_closed << member("m", "x");
    }
    // The link a.zip is left from the last round. With no member to write, the error can only come
    // from finishing the archive.
    EXPECT_TRUE(raises<std::runtime_error>([] { write_stream("a.zip", ""); }, "failed to finish"));
}

TEST(Archives, AnUnfinishedZipIsNoArchive)
{
    const TempDir dir;
    // The temporary dies at the end of this statement without being finished, so unzip must find
    // no valid archive.
    tarstream::zip_writer("a.zip").add("a", {"body"}, 1);
    EXPECT_NE(run_command("unzip -t a.zip").status, 0);
}

TEST(Npy, AMemberHasItsExactBytes)
{
    Eigen::ArrayXXf array(2, 3);
    array << 1, 2, 3, 4, 5, 6;
    const float by_columns[] = {1, 4, 2, 5, 3, 6};
    std::ostringstream out;
    // The caller's number format must not leak into the member header: the body size stays 152,
    // not 98.
    out << std::hex;
    Stream::write(out, "a.npy", array);
    // The body is 128 bytes of header and 24 of floats. The header is 10 bytes up to and including
    // its length field, then 0x76 = 118 bytes: 58 of dictionary, 59 spaces and a newline.
    EXPECT_EQ(out.str(), "name a.npy\nbody 152\n\x93NUMPY\1\0\x76\0"s +
                             "{'descr': '<f4', 'fortran_order': True, 'shape': (2, 3), }" +
                             std::string(59, ' ') + "\n" +
                             std::string(reinterpret_cast<const char*>(by_columns), sizeof by_columns));
}

TEST(Npy, TheHeaderIsPaddedTo64Bytes)
{
    // Dictionary texts of 53 and 54 bytes.
    EXPECT_THAT(npyhdr::Header("c", {}, false).str(),
                testing::AllOf(testing::SizeIs(64), HasSubstr("(), }\n")));
    // With the 10 leading bytes and the newline, 53 bytes of text make exactly 64, while 54 make
    // 65 and need 63 spaces to reach 128.
    EXPECT_THAT(npyhdr::Header("c", {7}, true).str(),
                testing::AllOf(testing::SizeIs(128), HasSubstr("(7,), }" + std::string(63, ' ') + "\n")));
}

TEST(Npy, ElementSizes)
{
    EXPECT_EQ(npyhdr::dtype_size("c"), 1u);
    EXPECT_EQ(npyhdr::dtype_size("<c16"), 16u);
    EXPECT_TRUE(raises<std::domain_error>([] { npyhdr::dtype_size(""); }, "empty dtype string"));
    EXPECT_TRUE(raises<std::domain_error>([] { npyhdr::dtype_size("<f"); }, "unknown dtype"));
}

TEST(Npy, NumPyLoadsTheArrays)
{
    const TempDir dir;
    filtering_ostream out;
    tarstream::output_filters(out, "a.npz", 1);
    Stream::write(out, "matrix.npy", Eigen::ArrayXXf{{1, 2, 3}, {4, 5, 6}});
    Stream::write(out, "row.npy", Eigen::ArrayXXf{{7, 8}});
    Stream::write(out, "none.npy", Eigen::ArrayXXf(0, 4));
    // The archive is complete only once the chain is closed, so this has to come before NumPy
    // reads it.
    out.reset();
    EXPECT_EQ(run_numpy("for k, a in np.load('a.npz').items(): print(k, a.dtype, a.shape, a.tolist())"),
              "matrix float32 (2, 3) [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]\n"
              "row float32 (1, 2) [[7.0, 8.0]]\n"
              "none float32 (0, 4) []\n");
}

TEST(Npy, ANameThatWouldBreakTheHeaderThrows)
{
    // The second name would add a mode line of its own to the header. Both must be refused before
    // a byte is written, or the stream would be left with half a member.
    for (const std::string name : {"", "a\nmode 511"}) {
        std::ostringstream out;
        EXPECT_THROW(Stream::write(out, name, Eigen::ArrayXXf::Zero(1, 1)), std::runtime_error);
        EXPECT_EQ(out.str(), "");
    }
}

} // namespace
