// The lake-chart card glue over the lake-chart library, on small fixture cards:
// the folder table and scan, the instance (open, close, re-target, heap and
// bitmap from the chart pool), the render request and the palette
// conversion, the store demonstration, the lake list and object texts, and
// a render beside the info-page reads from other tasks.
#include "chart/tests/chart_sources_world.h"

#include "chart/u_chart_generic.h"
#include "chart/tests/lake_chart_calls.h"
#include "chart/u_chart_generic_select.h"
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/stevrin_contour.h"
#include "lake_chart/tests/lake_contour_card.h"
#include "lake_chart/fs.h"
#include "lake_chart/latlong_utm.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "nav/data/u_nav_geometry.h"
#include "store/h_system_state.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace {

using namespace chartw;

// A small lake chart in a folder of a card ("" for the card root).
void folder(U32 slot, const std::string& dir, bool metric = false)
{
    lakeFolder(slot, dir, smallLake("LAKES", metric));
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
    const std::vector<std::string> calls = LAKE_CALLS_vCalls();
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
        LAKE_CALLS_vForget();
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
    EXPECT_EQ(g_dbStats.nOpenFiles, 0) << "every setup.bin found is closed";

    // Rows 37 and 38 name the folder of row 1 again: scanned once, and
    // never reported even when the folder is there.
    folder(0, "AER/");
    EXPECT_EQ(U_CHART_GENERIC_vScanMapfoldFolders(0), 3u);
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
    U32 units = 0;
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueS32(FCID("SNCS"), c.scale, P_NORMAL);
        U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
        S32 now = 0;
        H_DATABASE_bFetchS32(FCID("SNCS"), &now, nullptr, nullptr);
        EXPECT_EQ(now, c.expect) << "opened at " << c.scale;
        // A second open closes the first: the heap holds one instance.
        if (units == 0)
            units = ClHeapFigures().unNumAllocUnits;
        EXPECT_EQ(ClHeapFigures().unNumAllocUnits, units);
    }
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    EXPECT_EQ(ipcs(), 1u);
    EXPECT_EQ(currentPath(), "0");
    // 7 x w x h of heap and w x h of bitmap reach 4 images down the pool,
    // once: a later open reuses them.
    EXPECT_EQ(T_CHART_nChartImageCount(), 24u - 4u);
    EXPECT_EQ((size_t)(ClHeapFigures().heapEnd - ClHeapFigures().heapStart), (size_t)7 * 1024 * 768);

    // Re-targeting keeps the instance.
    U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(0, MAPFOLD_MF, 1024, 768);
    EXPECT_EQ(currentPath(), "0M0");
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    // A folder without a chart keeps it where it was (the renderer would
    // drop an instance it cannot re-target).
    U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(0, MAPFOLD_FV, 1024, 768);
    EXPECT_EQ(currentPath(), "0M0");
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());

    U_CHART_GENERIC_vChartCardClose();
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartCardOpen());
    EXPECT_EQ(ipcs(), 0u);
    EXPECT_EQ(ClHeapFigures().heap, nullptr);
}

TEST_F(LakeGlue, AFailedCreateGivesTheHeapBack)
{
    U_CHART_GENERIC_vChartCardOpen(1, MAPFOLD_BASE, 1024, 768);
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartCardOpen());
    EXPECT_EQ(ipcs(), 0u);
    EXPECT_EQ(ClHeapFigures().heap, nullptr);
    EXPECT_EQ(U_CHART_GENERIC_nLakeListGetNumberOfRecords(), 0u);
}

// ---- Render ----

struct Target {
    BITMAP* bmp = G_BUFFERS_pCreateBitmap(64, 48, nullptr, nullptr);
    NAV_VIEW_INFO nvi = {};
    // Centred on the lake at about 20 m a pixel: its contour rings cross
    // the view.
    Target()
    {
        nvi.pBitmap = bmp;
        POSITION lake = {};
        lake.lat = 50.680929;
        lake.lon = -1.052964;
        nv_DegrToMeter(&lake, &nvi.ptOffsetCenterMM);
        nvi.ptCenterMM = nvi.ptOffsetCenterMM;
        nvi.nPixelsPerMMM = (S32)(b() / 20.0);
    }
    double b() const { return 1024.0 / U_NAV_u16ScalingMMPerKm(nvi.ptCenterMM.y) * 1048576.0; }
    ~Target() { G_BUFFERS_vFreeBitmap(bmp); }
    COLOR at(S32 x, S32 y) const { return *G_PIXEL_pcolLogical(bmp, x, y); }
};

TEST_F(LakeGlue, ARetargetTheRendererRefusesClosesTheChart)
{
    folder(0, "");
    // Set up, but without its grid file: the renderer cannot open it and
    // drops the instance it was asked to re-target.
    vt::lake::Card broken = smallLake();
    broken.gridFile = false;
    lakeFolder(0, "MF/", broken);
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    ASSERT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(0, MAPFOLD_MF, 1024, 768);
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartCardOpen());
    EXPECT_EQ(ipcs(), 0u);
    Target t;
    EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x8100u) << "nothing left to render with";
    EXPECT_EQ(U_CHART_GENERIC_nLakeListGetNumberOfRecords(), 0u);
}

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
        t.nvi.nPixelsPerMMM = (S32)(t.b() / 20.0);
        EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x80000000u) << c.what;
        SCOPED_TRACE(c.what);
        c.check(U_CHART_GENERIC_tLastRenderRequest());
    }
}

TEST_F(LakeGlue, AMetricChartTakesQuarterMetresAndTheImageShowsTheLake)
{
    folder(0, "", true);
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    H_DATABASE_bUpdateValueFloat(FCID("SCHZ"), 2.3f, P_NORMAL);
    Target t;
    const double b = t.b();
    ASSERT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x80000000u);
    EXPECT_EQ(U_CHART_GENERIC_tLastRenderRequest().iSafetyDepth, 9) << "4 x 2.3 truncated";
    // The depth band fills the view; its contour crosses it.
    std::map<COLOR, int> colours;
    for (S32 y = 0; y < 48; ++y)
        for (S32 x = 0; x < 64; ++x)
            ++colours[t.at(x, y)];
    EXPECT_GE(colours.size(), 2u) << "band and contour";
    // The scale drawn comes back as nPixelsPerMMM.
    const double drawn = U_CHART_GENERIC_tLastRenderRequest().dblScale;
    EXPECT_GT(drawn, 0.0);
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
    static std::atomic<int> s_nPolls{0};
    static const U_CHART_GENERIC_TASK_CALLS calls = {
        []() -> BOOLEAN { return ++s_nPolls >= 1 ? TRUE : FALSE; },
        []() -> BOOLEAN {
            s_nRowsAtCheckpoint.store(s_nPolls.load());
            ++s_nCheckpoints;
            return TRUE;
        }};
    U_CHART_GENERIC_vInstallTaskCalls(&calls);
    EXPECT_EQ(U_CHART_GENERIC_vRenderChart(&t.nvi), 0x8100u);
    EXPECT_EQ(s_nCheckpoints.load(), 1);
    EXPECT_GT(s_nRowsAtCheckpoint.load(), 0) << "the render asked before it stopped";
    EXPECT_EQ(countCalls("abort"), 1u);
}

TEST_F(LakeGlue, StoreDemoMailsTheBitmapToTheCardTask)
{
    constexpr MBOX CARD_BOX = 60;
    while (MSGHEADER* m = L_MBOX_Receive(CARD_BOX))
        H_MEMORY_vFree(m);
    Target t;
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_POINT_OF_SALE, P_NORMAL);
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
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    U_CHART_GENERIC_vSetPOSMode(TRUE);
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_POINT_OF_SALE, P_NORMAL);
    EXPECT_FALSE(U_CHART_GENERIC_bIsPOSMode());
}

TEST_F(LakeGlue, LakeListTextsAndChartScale)
{
    folder(0, "");
    dorrimFile(0, "", "lakelist.txt",
               "NAME\tCOUNTY\tLAT\tLON\tWIDTH\tHEIGHT\tACRES\tEDITION\n"
               "CLEAR LAKE\tLake\t45.5\t-93.25\t8000\t3000\t1200\tSV\n"
               "POND\tSmall\t45\t-93\t1\t1\t0\t\n");
    EXPECT_EQ(U_CHART_GENERIC_pcLakeListGetInfo1(0), nullptr) << "not open";
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    ASSERT_EQ(U_CHART_GENERIC_nLakeListGetNumberOfRecords(), 2u);
    EXPECT_STREQ(U_CHART_GENERIC_pcLakeListGetName(0), "Clear Lake");
    EXPECT_STREQ(U_CHART_GENERIC_pcLakeListGetInfo1(0), "Lake County");
    EXPECT_NE(std::string(U_CHART_GENERIC_pcLakeListGetInfo2(0)).find("1200 Acres"), std::string::npos);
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
    // The run lake with depths from its second grid, two symbols at the
    // middle of its 10 to 15 feet area, told by their type names: one with
    // a tab and a line end in it, one of 600 characters.
    vt::lake::Card c = smallLake();
    c.depthLayer = 1;
    const S32 x = 637578, y = 5616153;
    vt::lake::PointObject a;
    a.x = x + 2;
    a.y = y + 2;
    a.value = 7;
    vt::lake::PointObject b = a;
    b.x = x - 2;
    b.value = 8;
    c.points = {a, b};
    c.objectNames = "|7,Bottom: Sand\tRocks\nWeeds\r\n|8," + std::string(600, 'x') + "\r\n";
    lakeFolder(0, "", c);
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    DPOINT ll{(double)x, (double)y};
    ConvertUTMtoLatLon(&ll, 30, 1); // zone 30, north
    // No pane scale: radius 20 m, scale 0 (the finest grid).
    ASSERT_TRUE(U_CHART_GENERIC_bEnumChartInfoBegin(ll.y, ll.x));
    std::vector<std::string> got;
    while (const char* pc = U_CHART_GENERIC_pcEnumChartInfoNext())
        got.push_back(pc);
    U_CHART_GENERIC_pcEnumChartInfoEnd();
    ASSERT_EQ(got.size(), 5u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0], "10 feet ") << "no pane scale: the nearest contour within the tile";
    EXPECT_EQ(got[1], "Bottom: Sand");
    EXPECT_EQ(got[2], "Rocks");
    EXPECT_EQ(got[3], "Weeds");
    EXPECT_EQ(got[4], std::string(512, 'x'));
}

// The contour pick through the glue on the contour lake: the search
// reaches as far as the view's scale says, 20 m a pixel without a view.
TEST_F(LakeGlue, ContourPickSearchesByTheViewsMetresPerPixel)
{
    lakeFolder(0, "", lakecard::contourLake());
    U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
    // ICPM for a view of about 5 m a pixel at the lake.
    DPOINT mid{lakecard::kE + 1050, lakecard::kN + 1000};
    ConvertUTMtoLatLon(&mid, 15, 1);
    POSITION pos = {mid.y, mid.x};
    POINT merc = {0, 0};
    nv_DegrToMeter(&pos, &merc);
    const S32 icpmFiveMetres = (S32)(1024.0 / U_NAV_u16ScalingMMPerKm(merc.y) * 1048576.0 / 5.0);
    struct Case {
        const char* what;
        S32 icpm;         // 0: no view
        double north;     // cursor, metres north of the lake's origin
        bool found;
    } cases[] = {
        {"no view, 6 m from the ring", 0, 819, true},
        {"no view, 35 m from the ring", 0, 790, true},
        {"5 m a pixel, 6 m from the ring", icpmFiveMetres, 819, true},
        {"5 m a pixel, 35 m from the ring", icpmFiveMetres, 790, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.icpm > 0)
            H_DATABASE_bUpdateValueS32(FCID("ICPM"), c.icpm, P_NORMAL);
        else
            H_DATABASE_vDeleteEntry(FCID("ICPM"));
        DPOINT ll{lakecard::kE + 1050, lakecard::kN + c.north};
        ConvertUTMtoLatLon(&ll, 15, 1);
        void* pv = reinterpret_cast<void*>(1);
        char text[32];
        memset(text, 'u', sizeof text);
        S32 depth = -77, azimuth[2] = {-77, -77}, deeper[2] = {-77, -77}, user[2] = {-77, -77};
        U_CHART_GENERIC_vDORRIMStevrinInit(&pv, ll.y, ll.x, 60, 8.0f, text, &depth, azimuth, deeper, user);
        if (!c.found) {
            EXPECT_EQ(pv, nullptr);
            EXPECT_EQ(depth, -77);
            EXPECT_EQ(azimuth[0], -77);
            continue;
        }
        ASSERT_NE(pv, nullptr);
        EXPECT_EQ(depth, 10);
        EXPECT_STREQ(text, "10 feet");
        EXPECT_NE(azimuth[0], -77);
        EXPECT_NE(deeper[0], -77);
        L_MUTEX_LockWait(RES_DORRIM_INSTANCE);
        DORRIMStevrinClear(static_cast<StevrinState*>(pv));
        L_MUTEX_Unlock(RES_DORRIM_INSTANCE);
    }
}

// A render from the chart task beside lake-list and object-text reads from
// the chart-info and navigation tasks (ThreadSanitizer tree too).
TEST_F(LakeGlue, RenderBesideInfoReadsFromOtherTasks)
{
    vt::lake::Card c = smallLake();
    c.depthLayer = 1; // depth texts at the finest grid
    lakeFolder(0, "", c);
    folder(0, "MF/");
    DPOINT ll{637578, 5616153}; // the lake's middle
    ConvertUTMtoLatLon(&ll, 30, 1);
    dorrimFile(0, "", "lakelist.txt", "Clear Lake|Lake|1200|Survey|1|HDX|45.5|-93.25|8000|3000\n");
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
            if (U_CHART_GENERIC_bEnumChartInfoBegin(ll.y, ll.x))
                while (U_CHART_GENERIC_pcEnumChartInfoNext() != nullptr)
                    ++texts;
            U_CHART_GENERIC_pcEnumChartInfoEnd();
        }
    });
    vt::runInTask(13, [&] {
        // The renders start once the readers read: on a busy host the
        // readers' tasks may not have run before twenty renders are done.
        for (int wait = 0; wait < 1000 && lakes.load() + texts.load() == 0; ++wait)
            L_CLOCK_Sleep(10);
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
