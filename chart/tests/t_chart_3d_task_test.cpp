// The 3D chart task's neighbours: the screen capture of the display page
// and the image toolkit's start.
#include "chart/t_chart_3d_task.h"

#include "chart/iit_toolkit_standin.h"
#include "testing/t_root.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// 0 when the dump under the root reads the first page exactly, and
// nothing once the device is gone.
int nDumpUnderRoot(const std::string& root)
{
    std::filesystem::create_directories(root + "/dev");
    const std::string fb = root + "/dev/fb0";
    // Two pages: the dump takes the first only.
    std::string bytes(2 * 960000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i < 960000 ? (i * 7) & 0xFF : 0xEE);
    if (!vt::writeFile(fb, bytes))
        return 2;
    std::vector<U32> buffer(960000 / 4 + 16, 0xA5A5A5A5u);
    T_CHART_3D_vDumpActiveDisplayBuffer(buffer.data());
    if (std::string(reinterpret_cast<const char*>(buffer.data()), 960000) != bytes.substr(0, 960000))
        return 3;
    if (buffer[960000 / 4] != 0xA5A5A5A5u) // not a byte more
        return 4;
    std::filesystem::remove(fb);
    std::vector<U32> untouched(16, 0x5A5A5A5Au);
    T_CHART_3D_vDumpActiveDisplayBuffer(untouched.data());
    return untouched[0] == 0x5A5A5A5Au ? 0 : 5;
}

TEST(Chart3DTask, TheDumpReadsTheFirstPageOfTheFrameBufferAndNothingWithoutIt)
{
    // A fresh process with a root of its own: the unit reads its root once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vt::TempRoot root;
    const std::string path = root.path();
    EXPECT_EXIT(
        {
            setenv("VONDREL_ROOT", path.c_str(), 1);
            std::exit(nDumpUnderRoot(path));
        },
        testing::ExitedWithCode(0), "");
}

TEST(Chart3DTask, TheImageToolkitStartsWithThreeTileCaches)
{
    T_CHART_3D_vInitImageToolkit();
    const IIT_STANDIN_STATE s = IIT_STANDIN_tState();
    EXPECT_TRUE(s.bStarted);
    EXPECT_EQ(s.u32LoadBufferSize, 3145728u);
    EXPECT_EQ(s.u32NumSizes, 3u);
    EXPECT_EQ(s.au32TileSizes[0], 256u);
    EXPECT_EQ(s.au32TileSizes[2], 64u);
    EXPECT_EQ(s.au32TileNum[0], 64u);
    EXPECT_EQ(s.au32TileNum[2], 256u);
    T_CHART_3D_vShutdownImageToolkit();
    EXPECT_FALSE(IIT_STANDIN_tState().bStarted);
}

} // namespace
