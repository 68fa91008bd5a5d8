// The lake-chart card glue over the renderer stand-in, on temporary cards:
// the folder table and scan, the instance (open, close, re-target, heap and
// bitmap from the chart pool), the render request and the palette
// conversion, the store demonstration, the lake list and object texts, and
// a render beside the info-page reads from other tasks.
#include "chart/tests/chart_sources_world.h"

#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_renderer_standin.h"
#include "chart/u_chart_generic_select.h"
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "nav/data/u_nav_geometry.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

using namespace chartw;

// A lake-chart folder on a card: "Dorrim/setup.bin" below the folder (""
// for the card root), with extra lines.
void folder(U32 slot, const std::string& dir, const std::string& lines = "")
{
    chartt::putFile("/mnt/mmc" + std::to_string(slot) + "/" + dir + "Dorrim/setup.bin",
                    std::vector<U8>(lines.begin(), lines.end()));
}

void dorrimFile(U32 slot, const std::string& dir, const std::string& name, const std::string& text)
{
    chartt::putFile("/mnt/mmc" + std::to_string(slot) + "/" + dir + "Dorrim/" + name,
                    std::vector<U8>(text.begin(), text.end()));
}

std::string currentPath()
{
    char ac[8] = {};
    U_CHART_GENERIC_vGetCurrentPathName(ac);
    return std::string(ac, strnlen(ac, sizeof ac));
}

U32 ipcs()
{
    U32 v = 99;
    H_DATABASE_bFetchU32(FCID("IPCS"), &v, nullptr, nullptr);
    return v;
}

size_t countCalls(const std::string& prefix)
{
    const std::vector<std::string> calls = CL_STANDIN_vCalls();
    return (size_t)std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

class LakeGlue : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        U_CHART_GENERIC_vReset();
        T_CHART_vResetLakeSelection();
        T_CHART_vResetPool();
        CL_STANDIN_vForget();
        clearMedia();
    }
    void TearDown() override
    {
        U_CHART_GENERIC_vInstallTaskCalls(nullptr);
        U_CHART_GENERIC_vReset();
        T_CHART_vResetPool();
        clearMedia();
    }
};

TEST_F(LakeGlue, FolderScanCountsTheFoldersFoundAndSkipsTheSatelliteRepeats)
{
    folder(0, "");
    EXPECT_EQ(U_CHART_GENERIC_vScanMapfoldFolders(0), 0u) << "the base folder alone is no live-mapping card";
    EXPECT_FALSE(U_CHART_GENERIC_bIsFolderOnCard(0, 0, MAPFOLD_BASE));

    folder(0, "MF/");
    EXPECT_EQ(U_CHART_GENERIC_vScanMapfoldFolders(0), 2u);
    EXPECT_TRUE(U_CHART_GENERIC_bIsFolderOnCard(2, 0, MAPFOLD_MF));
    EXPECT_FALSE(U_CHART_GENERIC_bIsFolderOnCard(1, 0, MAPFOLD_MF)) << "only the first count folders";
    EXPECT_FALSE(U_CHART_GENERIC_bIsFolderOnCard(2, 1, MAPFOLD_MF)) << "the other slot";
    EXPECT_EQ(CL_STANDIN_nOpenFiles(), 0) << "every setup.bin found is closed";

    // Rows 37 and 38 name the folder of row 1 again: scanned once, and
    // never reported even when the folder is there.
    folder(0, "AER/");
    CL_STANDIN_vForget();
    EXPECT_EQ(U_CHART_GENERIC_vScanMapfoldFolders(0), 3u);
    EXPECT_EQ(countCalls("fopen " + chartt::rootPath() + "/mnt/mmc0/AER/"), 1u);
    EXPECT_EQ(countCalls("fopen "), MAX_MAPFOLD_DIR - 2);
    EXPECT_TRUE(U_CHART_GENERIC_bIsFolderOnCard(3, 0, MAPFOLD_SAT));
    EXPECT_FALSE(U_CHART_GENERIC_bIsFolderOnCard(3, 0, MAPFOLD_SAT_LAND));
    EXPECT_FALSE(U_CHART_GENERIC_bIsFolderOnCard(3, 0, MAPFOLD_SAT_CONTOUR));
}

TEST_F(LakeGlue, PathStringsSplitIntoSlotAndRow)
{
    struct Case {
        const char* path;
        U32 slot, row;
    } cases[] = {
        {"0", 0, 0}, {"1", 1, 0}, {"1M2", 1, MAPFOLD_MF2}, {"0T0", 0, MAPFOLD_SAT}, {"020", 0, MAPFOLD_SAT_2020},
        {"1ZZ", 1, 77}, // an unknown code leaves the row as it was
    };
    for (const Case& c : cases) {
        U32 slot = 55, row = 77;
        U_CHART_GENERIC_vGetDeviceAndFolderPath(c.path, &slot, &row);
        EXPECT_EQ(slot, c.slot) << c.path;
        EXPECT_EQ(row, c.row) << c.path;
    }
    char code[4] = {};
    U_CHART_GENERIC_vGetFolderPathID(MAPFOLD_MF2, code);
    EXPECT_STREQ(code, "M2");
}

TEST_F(LakeGlue, OpenTakesHeapAndBitmapFromThePoolRaisesTheCloseScaleAndPublishesIPCS)
{
    folder(0, "");
    folder(0, "MF/");
    struct Case {
        S32 scale, expect;
    } cases[] = {{8, 9}, {9, 9}, {5, 6}};
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueS32(FCID("SNCS"), c.scale, P_NORMAL);
        U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
        S32 now = 0;
        H_DATABASE_bFetchS32(FCID("SNCS"), &now, nullptr, nullptr);
        EXPECT_EQ(now, c.expect) << "opened at " << c.scale;
    }
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    EXPECT_EQ(ipcs(), 1u);
    EXPECT_EQ(CL_STANDIN_nInstances(), 1) << "a second open closes the first";
    EXPECT_EQ(currentPath(), "0");
    // 7 x w x h of heap and w x h of bitmap reach 4 images down the pool,
    // once: a later open reuses them.
    EXPECT_EQ(T_CHART_nChartImageCount(), 24u - 4u);
    EXPECT_EQ(countCalls("heap-set " + std::to_string(7 * 1024 * 768)), 3u);

    // Re-targeting keeps the instance.
    U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(0, MAPFOLD_MF, 1024, 768);
    EXPECT_EQ(currentPath(), "0M0");
    EXPECT_EQ(CL_STANDIN_nInstances(), 1);
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    // A folder without a chart keeps it where it was (the renderer would
    // drop an instance it cannot re-target).
    U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(0, MAPFOLD_FV, 1024, 768);
    EXPECT_EQ(currentPath(), "0M0");
    EXPECT_EQ(CL_STANDIN_nInstances(), 1);

    U_CHART_GENERIC_vChartCardClose();
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartCardOpen());
    EXPECT_EQ(ipcs(), 0u);
    EXPECT_EQ(CL_STANDIN_nInstances(), 0);
    EXPECT_EQ(CL_STANDIN_pHeap(), nullptr);
}

TEST_F(LakeGlue, AFailedCreateGivesTheHeapBack)
{
    U_CHART_GENERIC_vChartCardOpen(1, MAPFOLD_BASE, 1024, 768);
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartCardOpen());
    EXPECT_EQ(ipcs(), 0u);
    EXPECT_EQ(CL_STANDIN_pHeap(), nullptr);
    EXPECT_EQ(countCalls("heap-release"), 1u);
    EXPECT_EQ(U_CHART_GENERIC_nLakeListGetNumberOfRecords(), 0u);
}

// ---- Render ----

struct Target {
    BITMAP* bmp = G_BUFFERS_pCreateBitmap(64, 48, nullptr, nullptr);
    NAV_VIEW_INFO nvi = {};
    Target()
    {
        nvi.pBitmap = bmp;
        nvi.nPixelsPerMMM = 1 << (32 - 14);
    }
    ~Target() { G_BUFFERS_vFreeBitmap(bmp); }
    COLOR at(S32 x, S32 y) const { return *G_PIXEL_pcolLogical(bmp, x, y); }
};

TEST_F(LakeGlue, PaletteIndexesBecomeRgb565Exactly)
{
    U8 palette[256][3] = {};
    palette[1][0] = 255, palette[1][1] = 255, palette[1][2] = 255;
    palette[2][0] = 0xF8, palette[2][1] = 0, palette[2][2] = 0;
    palette[3][0] = 7, palette[3][1] = 0xFC, palette[3][2] = 7;
    palette[4][0] = 0x12, palette[4][1] = 0x34, palette[4][2] = 0x56;
    const U8 image[2][3] = {{1, 2, 3}, {4, 0, 1}};
    BITMAP* bmp = G_BUFFERS_pCreateBitmap(3, 2, nullptr, nullptr);
    U_CHART_GENERIC_vPaletteToRgb565(&image[0][0], 3, 2, palette, bmp);
    const COLOR expect[2][3] = {{0xFFFF, 0xF800, 0x07E0}, {(0x12 / 8) << 11 | (0x34 / 4) << 5 | 0x56 >> 3, 0, 0xFFFF}};
    for (S32 y = 0; y < 2; ++y)
        for (S32 x = 0; x < 3; ++x)
            EXPECT_EQ(*G_PIXEL_pcolLogical(bmp, x, y), expect[y][x]) << x << "," << y;
    // A clip box narrower than the image: nothing outside it is written.
    bmp->s32ClipRight = 1;
    *G_PIXEL_pcolLogical(bmp, 2, 0) = 0x1234;
    U_CHART_GENERIC_vPaletteToRgb565(&image[0][0], 3, 2, palette, bmp);
    EXPECT_EQ(*G_PIXEL_pcolLogical(bmp, 2, 0), 0x1234);
    G_BUFFERS_vFreeBitmap(bmp);
}

TEST_F(LakeGlue, TheRenderRequestFollowsTheSettings)
{
    folder(0, "");
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    Target t;
    struct Case {
        const char* what;
        std::function<void()> set;
        S32 rotation;
        std::function<void(const ClRenderChartParams&)> check;
    } cases[] = {
        {"nothing set", [] {}, 0,
         [](const ClRenderChartParams& p) {
             EXPECT_EQ(p.iWantContourLines, 1);
             EXPECT_EQ(p.iWantDepthColors, 4);
             EXPECT_EQ(p.bIsNorthUp, 1);
             EXPECT_EQ(p.bShowSafetyDepths, 0);
             EXPECT_EQ(p.iSafetyDepth, 0);
         }},
        {"contours off, colours 2, course up", [] {
             H_DATABASE_bUpdateValueBoolean(FCID("SCCL"), FALSE, P_NORMAL);
             H_DATABASE_bUpdateValueU32(FCID("SCDC"), 2, P_NORMAL);
             H_DATABASE_bUpdateValueU32(FCID("SCOR"), 2, P_NORMAL);
         }, 0,
         [](const ClRenderChartParams& p) {
             EXPECT_EQ(p.iWantContourLines, 0);
             EXPECT_EQ(p.iWantDepthColors, 2);
             EXPECT_EQ(p.bIsNorthUp, 0);
         }},
        {"heading up at rotation 0", [] { H_DATABASE_bUpdateValueU32(FCID("SCOR"), 1, P_NORMAL); }, 0,
         [](const ClRenderChartParams& p) { EXPECT_EQ(p.bIsNorthUp, 0); }},
        {"north up turned", [] { H_DATABASE_bUpdateValueU32(FCID("SCOR"), 0, P_NORMAL); }, 30,
         [](const ClRenderChartParams& p) {
             EXPECT_EQ(p.bIsNorthUp, 0);
             EXPECT_EQ(p.iHeadingRotation, 30);
         }},
        {"safety depth 0", [] { H_DATABASE_bUpdateValueFloat(FCID("SCHZ"), 0.0f, P_NORMAL); }, 0,
         [](const ClRenderChartParams& p) { EXPECT_EQ(p.bShowSafetyDepths, 0); }},
        {"depths in feet", [] {
             H_DATABASE_bUpdateValueFloat(FCID("SCHZ"), 3.0f, P_NORMAL);
             H_DATABASE_bUpdateValueFloat(FCID("SCHD"), 1.0f, P_NORMAL);
         }, 0,
         [](const ClRenderChartParams& p) {
             EXPECT_EQ(p.bShowSafetyDepths, 1);
             EXPECT_EQ(p.iSafetyDepth, 10) << "9.84 ft rounded";
             EXPECT_EQ(p.iHighlightDepth, 3) << "3.28 ft rounded";
         }},
    };
    for (const Case& c : cases) {
        c.set();
        t.nvi.nChartRotation = c.rotation;
        t.nvi.nPixelsPerMMM = 1 << (32 - 14);
        EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x80000000u) << c.what;
        SCOPED_TRACE(c.what);
        c.check(CL_STANDIN_tLastParams());
    }
}

TEST_F(LakeGlue, AMetricChartTakesQuarterMetresAndTheImageShowsTheFolderAndItsRing)
{
    folder(0, "", "metric\n");
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    H_DATABASE_bUpdateValueFloat(FCID("SCHZ"), 2.3f, P_NORMAL);
    Target t;
    ASSERT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x80000000u);
    EXPECT_EQ(CL_STANDIN_tLastParams().iSafetyDepth, 9) << "4 x 2.3 truncated";
    // The stand-in's palette: index i is (i, 255 - i, 37 i).
    const U8 fill = CL_STANDIN_u8FolderColour((chartt::rootPath() + "/mnt/mmc0/").c_str());
    const COLOR expect = (COLOR)((fill / 8) << 11 | ((255 - fill) / 4) << 5 | ((fill * 37) & 0xFF) >> 3);
    EXPECT_EQ(t.at(0, 0), expect);
    EXPECT_EQ(t.at(63, 47), expect);
    const U8 ring = CL_STANDIN_RING_COLOUR;
    EXPECT_EQ(t.at(32 + 12, 24), (COLOR)((ring / 8) << 11 | ((255 - ring) / 4) << 5 | ((ring * 37) & 0xFF) >> 3));
    // The scale drawn (a power of two) comes back as nPixelsPerMMM.
    const double b = 1024.0 / U_NAV_u16ScalingMMPerKm(0) * 1048576.0;
    const double drawn = CL_STANDIN_tLastParams().dblScale;
    EXPECT_EQ(drawn, std::exp2(std::round(std::log2(b / (1 << 18)))));
    EXPECT_EQ(t.nvi.nPixelsPerMMM, (S32)std::lround(b / drawn));
}

TEST_F(LakeGlue, RenderStopsClosedAbortedAndForTargetsLargerThanTheImage)
{
    Target t;
    EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x8100u) << "nothing open";
    folder(0, "");
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 32, 32);
    EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x8100u) << "64 x 48 does not fit 32 x 32";
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);

    // The chart task asks to abort once the render is under way; its
    // checkpoint runs before the render reports the stop.
    static std::atomic<int> s_nCheckpoints{0}, s_nRowsAtCheckpoint{-1};
    static const U_CHART_GENERIC_TASK_CALLS calls = {
        []() -> BOOLEAN { return CL_STANDIN_nRowsDone() >= 1 ? TRUE : FALSE; },
        []() -> BOOLEAN {
            s_nRowsAtCheckpoint.store(CL_STANDIN_nRowsDone());
            ++s_nCheckpoints;
            return TRUE;
        }};
    U_CHART_GENERIC_vInstallTaskCalls(&calls);
    EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x8100u);
    EXPECT_EQ(s_nCheckpoints.load(), 1);
    EXPECT_GT(s_nRowsAtCheckpoint.load(), 0);
    EXPECT_LT(s_nRowsAtCheckpoint.load(), 48);
    EXPECT_EQ(countCalls("abort"), 1u);
}

TEST_F(LakeGlue, StoreDemoMailsTheBitmapToTheCardTask)
{
    constexpr MBOX CARD_BOX = 60;
    while (MSGHEADER* m = L_MBOX_Receive(CARD_BOX))
        H_MEMORY_vFree(m);
    Target t;
    H_DATABASE_bUpdateValueU32(FCID("CCST"), 6, P_NORMAL);
    U_CHART_GENERIC_vSetPOSMode(TRUE);
    EXPECT_TRUE(U_CHART_GENERIC_bIsPOSMode());
    EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x8100u) << "no card task";
    H_DATABASE_bUpdateValueU32(FCID("TMMC"), CARD_BOX, P_NORMAL);
    EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x80000000u);
    MSGHEADER* m = L_MBOX_Receive(CARD_BOX);
    ASSERT_NE(m, nullptr);
    const auto* mail = reinterpret_cast<const MSG_LOAD_DORRIM_IMAGE*>(m);
    EXPECT_EQ(mail->Cmd, CMD_ID_LOAD_DORRIM_IMAGE);
    EXPECT_EQ(mail->pBitmap, t.bmp);
    H_MEMORY_vFree(m);
    // Outside the point-of-sale state the flag cannot be set.
    H_DATABASE_bUpdateValueU32(FCID("CCST"), 3, P_NORMAL);
    U_CHART_GENERIC_vSetPOSMode(TRUE);
    H_DATABASE_bUpdateValueU32(FCID("CCST"), 6, P_NORMAL);
    EXPECT_FALSE(U_CHART_GENERIC_bIsPOSMode());
}

TEST_F(LakeGlue, LakeListTextsAndChartScale)
{
    folder(0, "");
    dorrimFile(0, "", "lakelist.txt",
               "Clear Lake|Lake|1200|Survey|1|HDX|45.5|-93.25|8000|3000\n"
               "Pond|Small|0||0||45|-93|1|1\n"
               "#Broken\n");
    EXPECT_EQ(U_CHART_GENERIC_pcLakeListGetInfo1(0), nullptr) << "not open";
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    ASSERT_EQ(U_CHART_GENERIC_nLakeListGetNumberOfRecords(), 3u);
    EXPECT_STREQ(U_CHART_GENERIC_pcLakeListGetName(0), "Clear Lake");
    EXPECT_STREQ(U_CHART_GENERIC_pcLakeListGetInfo1(0), "Lake County");
    EXPECT_STREQ(U_CHART_GENERIC_pcLakeListGetInfo2(0), "Survey, 1200 Acres");
    EXPECT_STREQ(U_CHART_GENERIC_pcLakeListGetHiDefCode(0), "HD");
    EXPECT_STREQ(U_CHART_GENERIC_pcLakeListGetInfo1(1), "Small");
    EXPECT_STREQ(U_CHART_GENERIC_pcLakeListGetInfo2(1), "");
    EXPECT_FALSE(U_CHART_GENERIC_bLakeListIsRecordValid(2));
    EXPECT_DOUBLE_EQ(U_CHART_GENERIC_fLakeListGetLatitude(0), 45.5);
    // 8000 m wide: 10 m a pixel, x 565.6 = 5656, log2 12, + 4.
    EXPECT_EQ(U_CHART_GENERIC_fLakeListGetChartScale(0), 16);
    EXPECT_EQ(U_CHART_GENERIC_fLakeListGetChartScale(1), 8) << "at least 8";
}

TEST_F(LakeGlue, ObjectTextsSplitAtTabsAndNewlinesAndStopAt512Characters)
{
    folder(0, "");
    const std::string longText(600, 'x');
    dorrimFile(0, "", "objects.txt", "Depth 12 ft\\tBottom: Sand\\nRocks\r\n" + longText + "\n");
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    ASSERT_TRUE(U_CHART_GENERIC_bEnumChartInfoBegin(45.0, -93.0));
    std::vector<std::string> got;
    while (const char* pc = U_CHART_GENERIC_pcEnumChartInfoNext())
        got.push_back(pc);
    U_CHART_GENERIC_pcEnumChartInfoEnd();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "Depth 12 ft");
    EXPECT_EQ(got[1], "Bottom: Sand");
    EXPECT_EQ(got[2], "Rocks");
    EXPECT_EQ(got[3], std::string(512, 'x'));
    EXPECT_EQ(countCalls("enum-begin 20.000000 0.000000"), 1u) << "20 m without the pane's scale";
}

// A render from the chart task beside lake-list and object-text reads from
// the chart-info and navigation tasks (ThreadSanitizer tree too).
TEST_F(LakeGlue, RenderBesideInfoReadsFromOtherTasks)
{
    folder(0, "");
    folder(0, "MF/");
    dorrimFile(0, "", "lakelist.txt", "Clear Lake|Lake|1200|Survey|1|HDX|45.5|-93.25|8000|3000\n");
    dorrimFile(0, "", "objects.txt", "Depth\\tSand\n");
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0}, lakes{0}, texts{0};
    vt::startInTask(32, [&] {
        while (!stop.load()) {
            if (U_CHART_GENERIC_nLakeListGetNumberOfRecords() > 0 && U_CHART_GENERIC_pcLakeListGetInfo2(0) != nullptr)
                ++lakes;
        }
    });
    vt::startInTask(16, [&] {
        while (!stop.load()) {
            if (U_CHART_GENERIC_bEnumChartInfoBegin(45.0, -93.0))
                while (U_CHART_GENERIC_pcEnumChartInfoNext() != nullptr)
                    ++texts;
            U_CHART_GENERIC_pcEnumChartInfoEnd();
        }
    });
    vt::runInTask(13, [&] {
        Target t;
        for (int i = 0; i < 20; ++i) {
            L_MUTEX_LockWait(RES_DORRIM_RETARGET);
            if (U_CHART_GENERIC_vRenderChart(&t.nvi) == 0x80000000u)
                ++renders;
            L_MUTEX_Unlock(RES_DORRIM_RETARGET);
            U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(0, i % 2 == 0 ? MAPFOLD_MF : MAPFOLD_BASE, 1024, 768);
        }
    });
    stop.store(true);
    vt::waitTask(32);
    vt::waitTask(16);
    EXPECT_EQ(renders.load(), 20);
    EXPECT_GT(lakes.load() + texts.load(), 0);
}

} // namespace
