/*
 * Checks the files that the sink writes for sets of blobs: their content, their names and what is
 * left on disk when writing fails. `make_set` builds a set of three blobs, `write` passes a set
 * through a newly configured sink, and `written` also reads the result back. File names are
 * relative, so each writing test needs its temporary folder in place first.
 */
#include "OstrelImg/JsonBlobSetSink.h"

#include "OstrelAux/SimpleBlob.h"
#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelImg/ImgData.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/TempDir.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

const Point place(0, 50, 400);

/// Set 7, with the blobs 10, 11 and 12 around `place` on the faces 0, 1 and 0, in a frame at 500 ns.
IBlobSet::pointer make_set(double start = 2000, const ITrace::vector& traces = {})
{
    const auto frame = std::make_shared<Aux::SimpleFrame>(0, 500, traces);
    const auto slice = std::make_shared<Img::Data::Slice>(frame, 1, start, 2000);
    IBlob::vector blobs;
    for (const int ident : {10, 11, 12}) {
        const IAnodeFace::pointer face = wrapped_detector().anode->face(ident % 2);
        const RayGrid::Blob shape = tiled_shape(*face, wires_at(*face, place));
        blobs.push_back(std::make_shared<Aux::SimpleBlob>(ident, 2.5, 0.5, shape, slice, face));
    }
    return std::make_shared<Aux::SimpleBlobSet>(7, nullptr, blobs);
}

bool write(const IBlobSet::pointer& set, const std::string& keys = "{}")
{
    Img::JsonBlobSetSink sink;
    configure(sink, keys);
    return sink(set);
}

Json::Value written(const IBlobSet::pointer& set, const std::string& keys = "{}")
{
    // Made before the sink runs and kept until the file is read, as the default name,
    // `blobs-07.json` for set 7, is looked up in this folder.
    const TempDir dir;
    EXPECT_TRUE(write(set, keys));
    return json(read_file("blobs-07.json"))["blobs"];
}

TEST(JsonBlobSetSink, WritesTheCornersAndValuesOfOneFace)
{
    const IBlobSet::pointer set = make_set();
    const Json::Value blobs = written(set);
    // By default only face 0 is written, so blob 11 drops out and the second entry is blob 12, the
    // third in the set. With -1 the blobs of both faces are written. Face 2 has none, but a file
    // with an empty list still comes out.
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[1]["values"], json("{'charge': 2.5, 'uncert': 0.5, 'ident': 12, 'inset': 1}"));
    EXPECT_EQ(blobs[1]["points"].size(), set->blobs()[2]->shape().corners().size());
    for (const Json::Value& point : blobs[1]["points"]) {
        EXPECT_NEAR(point[1].asDouble(), place.y(), 10);
        EXPECT_NEAR(point[2].asDouble(), place.z(), 5);
    }
    EXPECT_EQ(written(set, "{'face': -1}").size(), 3u);
    EXPECT_EQ(written(set, "{'face': 2}"), json("[]"));
}

TEST(JsonBlobSetSink, XIsTheDriftDistanceBehindEitherKindOfSlicer)
{
    const IBlobSet::pointer masked = make_set(2000);
    const IBlobSet::pointer summed =
        make_set(2500, {std::make_shared<Aux::SimpleTrace>(0, 0, std::vector{1.f})});
    // The first set starts at 2000 ns, and 2000 times a default speed of 0.0016 mm/ns gives 3.2.
    // The second starts at 2500 ns in a frame with a trace, and there the frame's 500 ns are taken
    // off: 2000 * 0.001 = 2.
    EXPECT_DOUBLE_EQ(written(masked)[0]["points"][0][0].asDouble(), 3.2);
    EXPECT_DOUBLE_EQ(written(summed, "{'drift_speed': 0.001}")[0]["points"][0][0].asDouble(), 2);
}

TEST(JsonBlobSetSink, WritesNoFileWithoutBlobs)
{
    const TempDir dir;
    EXPECT_TRUE(write(std::make_shared<Aux::SimpleBlobSet>(7, nullptr)));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(JsonBlobSetSink, WritesAnyNameThatTheFolderTakes)
{
    const TempDir dir;
    // At 250 characters this is near the 255 bytes that common file systems allow, so a helper
    // file with more than five characters added to the name could not be opened.
    const std::string name = std::string(245, 'b') + ".json";
    EXPECT_TRUE(write(make_set(), "{'filename': '" + name + "'}"));
    EXPECT_EQ(json(read_file(name))["blobs"].size(), 2u);
    EXPECT_EQ(run_command("find . ! -type d").output, "./" + name + "\n");
}

TEST(JsonBlobSetSink, ReportsAFileThatCannotBeOpenedOrWrittenWhole)
{
    const TempDir dir;
    const LogCapture log;
    write_file("7.json", "from before");
    const std::string too_long(256, 'b');
    for (const std::string& filename :
         {std::string("missing/%d.json"), std::string("7.json/%d.json"), too_long}) {
        EXPECT_FALSE(write(make_set(), "{'filename': '" + filename + "'}"));
    }
    // The limit of 100 lasts as long as `disk`, so it is gone before the checks below. They expect
    // the old `7.json` to survive the failed attempt, with no partial file beside it.
    const auto write_on_full_disk = [] {
        const SmallDisk disk(100);
        return write(make_set(), "{'filename': '%d.json'}");
    };
    EXPECT_FALSE(write_on_full_disk());
    EXPECT_THAT(log.lines(),
                ElementsAre("error: Failed to open for writing: missing/7.json: No such file or directory",
                            "error: Failed to open for writing: 7.json/7.json: Not a directory",
                            "error: Failed to open for writing: " + too_long + ": File name too long",
                            "error: Failed to write: 7.json: File too large"));
    EXPECT_EQ(read_file("7.json"), "from before");
    EXPECT_EQ(run_command("find . ! -type d").output, "./7.json\n");
}

} // namespace
