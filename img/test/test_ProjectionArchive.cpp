/*
 * Writes small projections to archives and checks that NumPy reads back a dense array, that
 * directories in the name are handled, and that failures throw instead of passing unnoticed. The
 * tests use relative names, with a TempDir alive throughout.
 */
#include "OstrelImg/Projection2D.h"

#include "OstrelTesting/Raises.h"
#include "OstrelTesting/TempDir.h"

using namespace Ostrel;
using namespace Ostrel::Testing;
namespace P2D = Img::Projection2D;

namespace {

TEST(ProjectionArchive, NumPyReadsTheWholeMap)
{
    const TempDir dir;
    P2D::Projection2D map(2, 3);
    EXPECT_TRUE(P2D::write(map, "empty.npz"));
    map.m_proj.insert(0, 2) = 1.5;
    map.m_proj.insert(1, 0) = -4;
    EXPECT_TRUE(P2D::write(map, "out/map.tar.gz"));

    // Unpacks the array into the working directory, where the NumPy script below expects it.
    EXPECT_EQ(run_command("tar xvzf out/map.tar.gz").output, "proj2d_0.npy\n");
    EXPECT_EQ(run_numpy("for a in np.load('empty.npz')['proj2d_0'], np.load('proj2d_0.npy'):\n"
                        "    print(a.dtype, np.isfortran(a), a.tolist())"),
              "float32 True [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]]\n"
              "float32 True [[0.0, 0.0, 1.5], [-4.0, 0.0, 0.0]]\n");
}

TEST(ProjectionArchive, ItsDirectoryMayBeNamedByDots)
{
    const TempDir dir;
    std::filesystem::create_directory("below");
    // One level down, '..' leads back to where the test began. The directory run.1 doesn't exist
    // yet, so write has to create it.
    std::filesystem::current_path("below");
    for (const char* name : {"./a.tar", "../a.npz", "../run.1/./a.tgz"}) {
        EXPECT_TRUE(P2D::write({2, 3}, name));
        EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
    }
}

TEST(ProjectionArchive, FailuresReachTheCaller)
{
    const TempDir dir;
    for (const auto& [name, message] : {std::pair("full.tgz", "failed to write full.tgz: No space left"),
                                        std::pair("full.npz", "failed to write proj2d_0.npy")}) {
        // /dev/full can be opened but refuses what is written, so the error shows up only after
        // the archive is open.
        std::filesystem::create_symlink("/dev/full", name);
        EXPECT_TRUE(raises<std::runtime_error>([&] { P2D::write({2, 3}, name); }, message));
    }

    P2D::Projection2D resized(2, 3);
    // Contradicts the matrix, which still has 3 columns.
    resized.m_nslice = 2;
    EXPECT_TRUE(raises<ValueError>([&] { P2D::write(resized, "a.npz"); }, "a matrix of 2 by 3"));
}

} // namespace
