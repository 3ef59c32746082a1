/*
 * Runs TensorFileSink on real files in a temporary folder and reads the archives back with unzip
 * and NumPy. A set is written to a hidden file, flushed and only then given its name, and the
 * tests replace single storage calls through RenameCalls to make one of these steps fail. After a
 * failure they check the error, the files of others and that nothing is left over. A sink also
 * remembers the names it wrote, so tests that play several jobs make a new sink for each.
 */
#include "OstrelHost/TensorFileSink.h"

#include "OstrelAux/SimpleTensor.h"
#include "OstrelAux/SimpleTensorSet.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/TempDir.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::MatchesRegex;

namespace {

// The shape must fit the number of values, as the default of one value in shape {1} does. The sink
// takes the member's name from the "datapath" metadata.
template <typename T = int>
ITensor::pointer tensor(const std::string& datapath, const std::vector<T>& values = {1},
                        const std::vector<size_t>& shape = {1})
{
    Configuration metadata;
    metadata["datapath"] = datapath;
    return std::make_shared<Aux::SimpleTensor>(
        PointCloud::Array(dtype<T>(), shape, std::as_bytes(std::span(values))), metadata);
}

ITensorSet::pointer tensor_set(int ident, const ITensor::vector& tensors)
{
    return std::make_shared<Aux::SimpleTensorSet>(ident, Configuration(),
                                                  std::make_shared<const ITensor::vector>(tensors));
}

// Lists hidden files too, so a leftover .part file fails the comparisons. Folders are left out,
// and sorting makes the order fixed.
std::string all_files()
{
    return run_command("find . ! -type d | sort").output;
}

TEST(TensorFileSink, NumPyFindsEachTensorUnderItsPath)
{
    const TempDir dir;
    Host::TensorFileSink sink;
    configure(sink, "{'filename': 'out/%d/clusters.npz'}");
    // The ident 7 replaces %d, and the folders on the way are made. A leading slash is dropped
    // from a member's name, so "/live" is read back as "live".
    EXPECT_TRUE(sink(tensor_set(7, {tensor<int>("/live", {-1, 0}, {2}),
                                    tensor<double>("/live/3d/x", {1, 2, 3, 4, 5, 6.5}, {2, 3}),
                                    tensor<float>("dead/none", {}, {0, 3}), tensor<uint8_t>("b", {200})})));
    // A set without tensors still gives a readable archive, while the null pointer after it gives
    // no file and no error.
    EXPECT_TRUE(sink(std::make_shared<Aux::SimpleTensorSet>(8)));
    EXPECT_TRUE(sink(ITensorSet::pointer()));

    EXPECT_EQ(all_files(), "./out/7/clusters.npz\n./out/8/clusters.npz\n");
    EXPECT_EQ(run_command("unzip -tqq out/7/clusters.npz").status, 0);
    EXPECT_EQ(
        run_numpy(
            "for k, a in np.load('out/7/clusters.npz').items(): print(k, a.dtype, a.shape, a.tolist())\n"
            "print(np.load('out/8/clusters.npz').files)"),
        "live int32 (2,) [-1, 0]\n"
        "live/3d/x float64 (2, 3) [[1.0, 2.0, 3.0], [4.0, 5.0, 6.5]]\n"
        "dead/none float32 (0, 3) []\n"
        "b uint8 (1,) [200]\n"
        "[]\n");
}

TEST(TensorFileSink, WritesNoNameTwiceInARun)
{
    const TempDir dir;
    // Two ways to reach one name: the same ident twice with %d, or two idents where the name has
    // no %d.
    for (const auto& [filename, second_ident] : {std::pair("a%d.npz", 1), std::pair("a1.npz", 2)}) {
        write_file("a1.npz", "from an earlier run");
        Host::TensorFileSink sink;
        // Overwriting covers the file of the earlier run, but not one that this sink wrote itself.
        configure(sink, String::format("{'filename': '%s', 'overwrite': true}", filename));
        sink(tensor_set(1, {tensor("first")}));
        // A null between the sets must not make the sink forget the names it has used.
        sink(ITensorSet::pointer());
        EXPECT_TRUE(raises<ValueError>([&] { sink(tensor_set(second_ident, {tensor("second")})); },
                                       "would overwrite \"a1.npz\""));
        EXPECT_EQ(run_command("unzip -Z1 a1.npz").output, "first.npy\n");
    }
}

TEST(TensorFileSink, KeepsTheFileOfAnotherJob)
{
    const TempDir dir;
    Host::TensorFileSink sink;
    configure(sink, "{'filename': '%d.npz'}");
    write_file("1.npz", "another job's");
    EXPECT_TRUE(
        raises<RuntimeError>([&] { sink(tensor_set(1, {tensor("a")})); }, "\"1.npz\": it exists already"));
    EXPECT_EQ(read_file("1.npz"), "another job's");
    EXPECT_EQ(all_files(), "./1.npz\n");
}

TEST(TensorFileSink, WritesAndKeepsFilesWhereTheStorageHasNoLinks)
{
    const TempDir dir;
    // exFAT and vfat; some FUSE and network mounts.
    const Persist::RenameCalls storages[] = {{lacking<EINVAL>, lacking<EPERM>},
                                             {lacking<ENOSYS>, lacking<EOPNOTSUPP>},
                                             {lacking<EINVAL>, lacking<ENOSYS>}};
    for (const Persist::RenameCalls& calls : storages) {
        // Without this, the first write of the next round would be refused because of the last
        // round's file.
        std::filesystem::remove("1.npz");
        // Each a job of its own.
        const auto write = [&](const std::string& datapath) {
            // A sink that had written the name itself would raise ValueError from its own memory.
            // A new one has to find the file on the storage, which gives the RuntimeError expected
            // below.
            Host::TensorFileSink sink(calls);
            configure(sink, "{'filename': '%d.npz'}");
            sink(tensor_set(1, {tensor(datapath)}));
        };
        write("first");
        EXPECT_TRUE(raises<RuntimeError>([&] { write("second"); }, "\"1.npz\": it exists already"));
        EXPECT_EQ(run_command("unzip -Z1 1.npz").output, "first.npy\n");
        EXPECT_EQ(all_files(), "./1.npz\n");
    }
}

TEST(TensorFileSink, ANameClaimedInVainIsGivenBack)
{
    const TempDir dir;
    // The last of these errors is no lack of support, so the write has to fail. A file left under
    // the claimed name would make a later job stop with "it exists already".
    Host::TensorFileSink sink({lacking<EINVAL>, lacking<EPERM>, lacking<EIO>});
    configure(sink, "{'filename': '%d.npz'}");
    EXPECT_TRUE(raises<RuntimeError>([&] { sink(tensor_set(1, {tensor("a")})); },
                                     "can't write \"1.npz\": Input/output error"));
    EXPECT_EQ(all_files(), "");
}

TEST(TensorFileSink, ALinkThatFailsForHavingSucceededWrote)
{
    const TempDir dir;
    // As over NFS, when the answer to the first try was lost.
    const auto link_twice = [](const char* from, const char* to) {
        // The link is really made, yet the caller is told EEXIST. The sink has to find out that
        // the file under the name is its own.
        return link(from, to) == 0 ? lacking<EEXIST>(from, to) : -1;
    };
    Host::TensorFileSink sink({lacking<EINVAL>, link_twice});
    configure(sink, "{'filename': '%d.npz'}");
    sink(tensor_set(1, {tensor("a")}));
    EXPECT_EQ(run_command("unzip -Z1 1.npz").output, "a.npy\n");
    EXPECT_EQ(all_files(), "./1.npz\n");

    // Neither another job's file, nor an error other than the lack of links.
    write_file("2.npz", "another job's");
    // Here link() itself fails with EEXIST, the same error as above, but the file is another job's
    // and must stay as it is.
    EXPECT_TRUE(raises<RuntimeError>([&] { sink(tensor_set(2, {tensor("a")})); }, "it exists already"));
    EXPECT_EQ(read_file("2.npz"), "another job's");
    // EACCES doesn't mean that links are lacking, so it is reported instead of leading to another
    // way of naming the file.
    Host::TensorFileSink denied({lacking<EINVAL>, lacking<EACCES>});
    configure(denied, "{'filename': '%d.npz'}");
    EXPECT_TRUE(raises<RuntimeError>([&] { denied(tensor_set(3, {tensor("a")})); }, "Permission denied"));
    EXPECT_EQ(all_files(), "./1.npz\n./2.npz\n");
}

/// What the storage was asked to do, in order, with the file's name.
std::vector<std::string> asked;

// Does the real work of the system's calls but notes each of these three before it is made. The
// notes pile up in `asked`, so a test clears it before it uses a new sink.
Persist::RenameCalls noting_calls()
{
    Persist::RenameCalls calls = Persist::RenameCalls::of_system();
    calls.rename = [](const char* from, const char* to) {
        asked.push_back(std::string("rename ") + from);
        return Persist::RenameCalls::of_system().rename(from, to);
    };
    calls.replace = [](const char* from, const char* to) {
        asked.push_back(std::string("replace ") + from);
        // Plain rename() replaces an existing target, which is what overwriting needs.
        return rename(from, to);
    };
    calls.flush = [](int descriptor) {
        asked.emplace_back("flush");
        return fdatasync(descriptor);
    };
    return calls;
}

TEST(TensorFileSink, AResultIsOnTheDiskBeforeItHasItsName)
{
    const TempDir dir;
    for (const std::string overwrite : {"false", "true"}) {
        asked.clear();
        Host::TensorFileSink sink(noting_calls());
        configure(sink, "{'filename': '%d.npz', 'overwrite': " + overwrite + "}");
        sink(tensor_set(1, {tensor("a")}));
        const std::string naming = overwrite == "true" ? "replace" : "rename";
        // The flush has to come first, or a crash could leave the final name on a file whose data
        // never reached the disk. ElementsAre also rules out any further noted call.
        EXPECT_THAT(asked, ElementsAre("flush", MatchesRegex(naming + " \\.1\\.npz\\..*\\.part")));
    }

    // Storage that can't flush, such as some FUSE mounts, keeps the data as it can.
    const std::pair<int (*)(int), bool> flushes[] = {
        {lacking<EINVAL>, true}, {lacking<EOPNOTSUPP>, true}, {lacking<EIO>, false}};
    // EIO is a real failure to store the data, unlike the other two, so the result must not get
    // its name and the hidden file has to go as well.
    for (const auto& [flush, written] : flushes) {
        std::filesystem::remove("1.npz");
        Persist::RenameCalls calls = Persist::RenameCalls::of_system();
        calls.flush = flush;
        Host::TensorFileSink sink(calls);
        configure(sink, "{'filename': '%d.npz'}");
        const auto write = [&] { sink(tensor_set(1, {tensor("a")})); };
        if (written) {
            write();
            EXPECT_EQ(run_command("unzip -Z1 1.npz").output, "a.npy\n");
        } else {
            EXPECT_TRUE(raises<RuntimeError>(write, "can't write \"1.npz\": Input/output error"));
            EXPECT_EQ(all_files(), "");
        }
    }
}

TEST(TensorFileSink, WritesAnyNameThatTheFolderTakes)
{
    const TempDir dir;
    // 250 bytes, which leave no room for the hidden file's mark; its name is cut among characters of three
    // bytes, within one for at least one of them.
    for (const std::string start : {"", "a", "aa"}) {
        std::string name = start;
        for (int count = 0; count < 80; ++count) {
            name += "\u20ac";
        }
        // For "aa" this is 2 + 80 * 3 = 242 bytes, then four x and ".npz", which makes 250. The
        // hidden name's leading dot and ".part" alone would bring that to 256, over the usual
        // limit of 255.
        name += std::string(246 - name.size(), 'x') + ".npz";
        SCOPED_TRACE(name);
        asked.clear();
        Host::TensorFileSink sink(noting_calls());
        configure(sink, "{'filename': '" + name + "'}");
        sink(tensor_set(1, {tensor("a")}));
        EXPECT_EQ(run_command("unzip -Z1 " + name).output, "a.npy\n");
        EXPECT_EQ(all_files(), "./" + name + "\n");
        // Stops the test here if a call is missing, since asked[1] is read next.
        ASSERT_EQ(asked.size(), 2u);
        const std::string hidden = asked[1].substr(std::string("rename ").size());
        EXPECT_LE(hidden.size(), 255u);
        // The longest prefix of whole characters is the entire name, so no character was cut in
        // two.
        EXPECT_EQ(String::utf8_prefix(hidden), hidden.size());
        EXPECT_THAT(hidden,
                    MatchesRegex(String::format("\\.%s(\u20ac)+\\.%d-[0-9a-f]+\\.part", start, getpid())));
        std::filesystem::remove(name);
    }

    Host::TensorFileSink sink;
    // One byte over the limit. Only the hidden name may be shortened; a final name that is too
    // long is an error.
    configure(sink, "{'filename': '" + std::string(256, 'n') + "'}");
    EXPECT_TRUE(raises<RuntimeError>([&] { sink(tensor_set(1, {tensor("a")})); }, "File name too long"));
    EXPECT_EQ(all_files(), "");
}

TEST(TensorFileSink, RejectsWhatItCannotName)
{
    const TempDir dir;
    Host::TensorFileSink sink;
    // No name at all, a folder without a file name, two places for one ident, and a lone percent
    // sign.
    for (const std::string filename : {"", "out/", "%d-%d.npz", "100%"}) {
        EXPECT_TRUE(
            raises<ValueError>([&] { configure(sink, "{'filename': '" + filename + "'}"); }, "filename"))
            << filename;
    }
    // Both paths become "a.npy" once the slash is dropped, and an archive must not hold one name
    // twice.
    EXPECT_TRUE(raises<ValueError>([&] { sink(tensor_set(0, {tensor("/a"), tensor("a")})); }, "\"a.npy\""));
    EXPECT_TRUE(raises<ValueError>([&] { sink(tensor_set(0, {tensor("")})); }, "data path"));
    EXPECT_TRUE(raises<ValueError>([&] { sink(tensor_set(0, {nullptr})); }, "null"));
    EXPECT_EQ(all_files(), "");
}

TEST(TensorFileSink, AFailedWriteLeavesNoFile)
{
    const TempDir dir;
    Host::TensorFileSink sink;
    configure(sink, "{'filename': '%d.npz'}");
    const auto set = [](int ident) {
        // 9000 ints are 36000 bytes of data, far more than the 1000 bytes of room in the first
        // round below. The content doesn't depend on the ident, so the size of 0.npz also holds
        // for 1.npz.
        return tensor_set(ident, {tensor("a", std::vector<int>(9000), {9000})});
    };
    sink(set(0));
    const std::string complete = read_file("0.npz");

    // Full within the member, and at the archive's very last byte.
    for (const size_t room : {size_t{1000}, complete.size() - 1}) {
        const auto write = [&] {
            // Lives only within this call, so the limit is gone before the files are checked and
            // the last write is made.
            const SmallDisk disk(room);
            sink(set(1));
        };
        EXPECT_TRUE(raises<RuntimeError>(write, "can't write \"1.npz\": File too large"));
        EXPECT_EQ(all_files(), "./0.npz\n");
    }
    // The same sink may write the name now: a failed write doesn't count as having used it.
    sink(set(1));
    EXPECT_TRUE(read_file("1.npz") == complete);

    // A link to a device is refused with a message of its own, not as a file that exists already.
    std::filesystem::create_symlink("/dev/null", "2.npz");
    EXPECT_TRUE(raises<RuntimeError>([&] { sink(set(2)); }, "no regular file"));
}

} // namespace
