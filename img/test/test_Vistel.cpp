/*
 * Checks two writers of JSON files: `dump_vistel` for the points of live blobs and
 * `dumpe_deadarea` for the outlines of dead ones. The tests build small trees of clusters and
 * blobs, alter the point clouds of the first blob where needed, and compare the files byte for
 * byte with jsoncpp's output. On a failed write the first raises an error and the second prints
 * the same text, and both must leave an existing file alone. The file names are relative, so each
 * test that writes makes its `TempDir` first.
 */
#include "OstrelImg/Vistel.h"

#include "OstrelTesting/Groupings.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/StreamCapture.h"
#include "OstrelTesting/TempDir.h"

#include <gmock/gmock.h>
#include <json/writer.h>

#include <iostream>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using PointCloud::Array;
using PointCloud::Dataset;

/// What jsoncpp's stream writer makes of a value.
std::string written(const Configuration& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "    ";
    writer["precision"] = 6;
    return Json::writeString(writer, value);
}

std::string cluster_file(const std::string& arrays)
{
    // jsoncpp keeps the keys of an object sorted, so their order here does not matter.
    return written(json("{'runNo': 0, 'subRunNo': 0, 'eventNo': 0, 'geom': 'zelmor', 'type': 'cluster', " +
                        arrays + "}"));
}

// The point clouds of the first cluster's first blob, by reference, so that a test can replace
// them in the tree. That cluster must have a blob.
PointCloud::Tree::named_pointclouds_t& first_clouds(PointCloud::Tree::node_t& root)
{
    return root.children().front()->children().front()->value.local_pcs();
}

TreeBlob outline(int first_tick, const std::vector<Point>& corners)
{
    return {.ticks = {first_tick, first_tick + 100}, .corners = corners};
}

TEST(Vistel, WritesPointsInCentimetresAsJsoncppWould)
{
    const TempDir dir;
    const auto tree =
        make_tree({{live_blob({{9, 9, 9}}), live_blob({{1234.5, -20, 1.23456789}, {0, 1e-5, 1e8}})},
                   {},
                   {live_blob({{10, 20, 30}}, 77)}});
    // This cloud has no x, so the point (9, 9, 9) is skipped with a debug message and is missing
    // from the file.
    first_clouds(*tree)["3d"] = Dataset({{"y", Array({1.0})}});

    const LogCapture log(spdlog::level::debug);
    Img::dump_vistel(*tree, "points.json");
    // Millimetres become centimetres with six significant digits: 1.23456789 is written as
    // 0.123457. The empty cluster still takes up the number 1, so the last point belongs to
    // cluster 2.
    EXPECT_EQ(read_file("points.json"),
              cluster_file("'x': [123.45, 0.0, 1.0], 'y': [-2.0, 1e-6, 2.0], 'z': [0.123457, 1e7, 3.0], "
                           "'q': [1.0, 1.0, 1.0], 'cluster_id': [0, 0, 2]"));
    EXPECT_THAT(log.lines(), testing::ElementsAre("debug: No x in point cloud, skip"));

    Img::dump_vistel(*make_tree({}), "points.json");
    EXPECT_EQ(read_file("points.json"), cluster_file("'x': [], 'y': [], 'z': [], 'q': [], 'cluster_id': []"));
}

TEST(Vistel, DrawsTheDeadBlobsThatStartAtZero)
{
    const TempDir dir;
    // The corners are out of order and (0.5, 0.5) lies inside, so only the four outer ones may
    // remain, in order around the square.
    const std::vector<Point> square{{0, 10, 10}, {0, 0, 0}, {0, 0.5, 0.5}, {0, 10, 0}, {0, 0, 10}};
    // All three corners lie on one line, so there is no area to draw.
    const std::vector<Point> sliver{{0, 0, 0}, {0, 0.9, 0}, {0, 50, 0}};

    Img::dumpe_deadarea(*make_tree({{outline(100, square), outline(0, sliver)}, {outline(0, square)}}),
                        "dead.json");
    // Only the square starting at tick 0 is left, with y and z in centimetres. The clusters do not
    // show in the file.
    EXPECT_EQ(read_file("dead.json"), written(json("[[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]]]")));

    Img::dumpe_deadarea(*make_tree({{outline(100, square)}}), "dead.json");
    // Without an outline the file holds `null`, not an empty list.
    EXPECT_EQ(read_file("dead.json"), "null");
}

TEST(Vistel, RefusesMalformedDeadBlobs)
{
    const TempDir dir;
    const auto tree = make_tree({{outline(0, {{0, 0, 0}})}});
    const auto dump = [&] { Img::dumpe_deadarea(*tree, "dead.json"); };

    const std::array<double, 2> two{};
    // Two values in a single row: the first dimension is 1, like the length of z, so only a count
    // of all elements reveals the mismatch.
    const Array wide("f8", std::array<size_t, 2>{1, 2}, std::as_bytes(std::span(two)));
    first_clouds(*tree)["corner"] = Dataset({{"y", wide}, {"z", Array({1.0})}});
    EXPECT_TRUE(raises<ValueError>(dump, "2 \"y\" but 1 \"z\""));

    first_clouds(*tree)["scalar"] = Dataset({{"slice_index_min", Array(std::vector<int>())}});
    // The corners are still malformed, so this error shows that the slice index is looked at
    // before them.
    EXPECT_TRUE(raises<ValueError>(dump, "slice_index_min"));
}

TEST(Vistel, AFileThatCannotBeWrittenWholeIsLeftAsItWas)
{
    const TempDir dir;
    // The triangle has an area, so its outline takes more than the 10 bytes of the small disk. A
    // bare `null` would fit.
    const auto tree = make_tree({{outline(0, {{0, 0, 0}, {0, 10, 0}, {0, 0, 10}})}});
    const Persist::RenameCalls system = Persist::RenameCalls::of_system();
    Persist::RenameCalls failing_rename = system;
    failing_rename.replace = lacking<EIO>;

    struct Case {
        std::string path;
        rlim_t room;
        Persist::RenameCalls calls;
        std::string line;
    };
    const Case cases[] = {
        {"missing/file.json", RLIM_INFINITY, system,
         "Failed to open file: missing/file.json: No such file or directory"},
        {"x\n[02:00:00.000] critical [ostrel] all frames written/file.json", RLIM_INFINITY, system,
         "Failed to open file: x\\x0a[02:00:00.000] critical [ostrel] all frames written/file.json: "
         "No such file or directory"},
        {"/dev/full", RLIM_INFINITY, system,
         "Failed to open file: /dev/full: it exists and is no regular file"},
        {"file.json", 10, system, "Failed to write file: file.json: File too large"},
        {"file.json", RLIM_INFINITY, failing_rename, "Failed to write file: file.json: Input/output error"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.line);
        write_file("file.json", "from before");
        const auto fail = [&] {
            // The limit lasts only for the call, so that the test's own files and output are not
            // subject to it.
            const SmallDisk disk(each.room);
            Img::dump_vistel(*tree, each.path, each.calls);
        };
        EXPECT_TRUE(raises<ValueError>(fail, each.line));

        const StreamCapture out(std::cout);
        {
            const SmallDisk disk(each.room);
            // This one must not throw: the failure is reported on standard output.
            Img::dumpe_deadarea(*tree, each.path, each.calls);
        }
        EXPECT_EQ(out.text(), each.line + "\n");
        EXPECT_EQ(read_file("file.json"), "from before");
        // No temporary file may be left behind either, whichever step failed.
        EXPECT_EQ(run_command("find . ! -type d").output, "./file.json\n");
    }
    // After all the failures the same file can still be replaced, again without leftovers.
    Img::dumpe_deadarea(*make_tree({}), "file.json");
    EXPECT_EQ(read_file("file.json"), "null");
    EXPECT_EQ(run_command("find . ! -type d").output, "./file.json\n");
}

} // namespace
