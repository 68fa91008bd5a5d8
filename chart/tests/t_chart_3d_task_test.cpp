// The 3D chart task's neighbours: the screen capture of the display page
// and the image toolkit's start.
#include "chart/t_chart_3d_task.h"

#include "chart/iit_toolkit_standin.h"
#include "kernel/l_root.h"
#include "testing/t_root.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Chart3DTask, TheDumpReadsTheFirstPageOfTheFrameBufferAndNothingWithoutIt)
{
    (void)vt::processRoot();
    const std::string root = L_ROOT_pcGetRoot();
    if (root.empty())
        GTEST_SKIP() << "no unit root in this process";
    std::filesystem::create_directories(root + "/dev");
    const std::string fb = root + "/dev/fb0";
    // Two pages: the dump takes the first only.
    std::string bytes(2 * 960000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i < 960000 ? (i * 7) & 0xFF : 0xEE);
    ASSERT_TRUE(vt::writeFile(fb, bytes));
    std::vector<U32> buffer(960000 / 4 + 16, 0xA5A5A5A5u);
    T_CHART_3D_vDumpActiveDisplayBuffer(buffer.data());
    const U8* p = reinterpret_cast<const U8*>(buffer.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 960000), bytes.substr(0, 960000));
    EXPECT_EQ(buffer[960000 / 4], 0xA5A5A5A5u); // not a byte more

    std::filesystem::remove(fb);
    std::vector<U32> untouched(16, 0x5A5A5A5Au);
    T_CHART_3D_vDumpActiveDisplayBuffer(untouched.data());
    EXPECT_EQ(untouched[0], 0x5A5A5A5Au);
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
