// The 3D chart task: the perspective view where there is no terrain, one
// uncached tile built a frame, the keys of a bird's-eye cursor view, the
// freeze mail, and the 3D layer's frame and loading screen; its
// neighbours: the screen capture of the display page and the image
// toolkit's start.
#include "chart/tests/chart_3d_calls.h"
#include "chart/t_chart_3d_task.h"

#include "image_codecs/iit_cache.h"
#include "chart/t_chart.h"
#include "chart/t_chart_3d.h"
#include "chart/t_chart_highway.h"
#include "chart/t_chart_pane.h"
#include "chart/t_chart_settings.h"
#include "chart/tests/chart_cache_world.h"
#include "chart_sdk/graphics/gr_context.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "nav/core/t_nav.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_upcalls.h"
#include "render3d/ts_display.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "terrain3d/dam_lib.h"
#include "testing/t_root.h"
#include "testing/t_task_runner.h"
#include "tools/dam_writer.h"
#include "util/u_convert.h"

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
    ASSERT_EQ(gTileCacheArrCount, 3);
    const S32 SIZES[3] = {256, 128, 64}, COUNTS[3] = {64, 128, 256};
    for (int i = 0; i < 3; ++i) {
        const IitTileCache* c = FindTileCache(SIZES[i]);
        ASSERT_NE(c, nullptr) << SIZES[i];
        EXPECT_EQ(c->count, COUNTS[i]);
    }
    T_CHART_3D_vShutdownImageToolkit();
    EXPECT_EQ(gTileCacheArrCount, 0);
    EXPECT_EQ(FindTileCache(256), nullptr);
}

// ---- The task ----

constexpr TASK CHART3D_TASK = 39;
constexpr TASK VIEW_TASK = 5;
constexpr S32 TILE = 2048, WEST = -200000, SOUTH = 6500000, SIDE = 8 * TILE; // 8 x 8 tiles
constexpr S32 BOAT_X = WEST + SIDE / 2 + 1000, BOAT_Y = SOUTH + SIDE / 2 + 1000;

COLOR at(const BITMAP* b, S32 x, S32 y) { return *G_PIXEL_pcolPhysical(b, x, G_PIXEL_nRowOf(b, y)); }
COLOR entry(U32 u32Entry) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Entry]); }
U32 u32Key(const char (&key)[5])
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

int cachedTiles(void)
{
    int n = 0;
    for (const tsTileCache& slot : g_TileCache)
        n += slot.active != 0;
    return n;
}

MESSAGE_NEW_DATA newData(const char (&key)[5])
{
    MESSAGE_NEW_DATA m{};
    m.Header.Cmd = CMD_ID_NEW_DATA;
    m.FourCharId = FCID(key);
    m.bValid = TRUE;
    return m;
}

class Chart3DTaskPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        T_NAV_TWR_vClearTables();
        T_CHART_SETTINGS_vReset();
        T_CHART_PANE_vReset();
        L_MBOX_DefineSema(CHART3D_MAILBOX, SEMA_CHART3D_MAILBOX);
        chartt::install3DCalls(); // the painters reach the 3D camera through the chart table
        const std::string folder = chartt::rootPath() + "/mnt/mmc0/ORVANE/CHARTS/";
        vt::makeDirs(folder);
        // A hill over 8 x 8 tiles of 2048 m, without textures of its own; its
        // photo's regions (128 pixels) are of no size the task draws.
        DamGenSpec spec;
        spec.shape = DAMGEN_HILL;
        spec.columns = spec.rows = 8;
        spec.tileMetres = TILE;
        spec.originX = WEST;
        spec.originY = SOUTH;
        spec.rgbCodec = 0;
        spec.heightAndShading = false;
        spec.validityMap = false;
        ASSERT_EQ(DAMGEN_sWrite(spec, folder, "HARBOUR"), "");
        tsDisplay_vSetTileReleaser(ReleaseTile); // as the application installs it
        vt::writeFile(folder + "NOTES.DDS", "not a dataset\n"); // no extents: not listed
        for (FOURCHARID k : {FCID("CSD0"), FCID("SP3E"), FCID("IPFI")})
            H_DATABASE_bUpdateValueU32(k, 1, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SCSL"), 0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), BIRDS_EYE_VIEW_PRIORITY, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILON"), BOAT_X, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILAT"), BOAT_Y, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 30.0f, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("SNBS"), 16, P_NORMAL);
        bmp = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
        ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
        ws.drawWindow = {0, 599, 799, 0};
        vt::runInTask(CHART3D_TASK, [] {
            T_CHART_3D_vResetTask();
            T_CHART_3D_vInit();
            L_SEMA_Signal(SEMA_CHART3D_SETUP); // the chart task's set-up has ended
            T_CHART_3D_vSetup3dCharts();
        });
    }
    void TearDown() override
    {
        vt::runInTask(CHART3D_TASK, [] { T_CHART_3D_vResetTask(); });
        while (MSGHEADER* p = L_MBOX_Receive(CHART3D_MAILBOX))
            H_MEMORY_vDumpMail(p);
        L_SEMA_SetPending(SEMA_CHART3D_MAILBOX);
        G_BUFFERS_vFreeBitmap(bmp);
    }
    static BOOLEAN beginPass()
    {
        BOOLEAN b = FALSE;
        vt::runInTask(CHART3D_TASK, [&] { b = T_CHART_3D_bBeginPass(); });
        return b;
    }
    static void frame()
    {
        vt::runInTask(CHART3D_TASK, [] { T_CHART_3D_vRenderFrame(T_CHART_3D_pTopView()); });
    }
    static void mail(MESSAGE_NEW_DATA m)
    {
        vt::runInTask(CHART3D_TASK, [&] { T_CHART_3D_vHandleMailMessage(reinterpret_cast<MSGHEADER*>(&m)); });
    }
    void layer()
    {
        G_BOX_vDrawFilled(bmp, 0x1234, &origin, 800, 600);
        vt::runInTask(VIEW_TASK, [&] { T_CHART_3D_vDrawVuruzave(bmp, &ws); });
    }

    BITMAP* bmp = nullptr;
    WINDOW_SPECIFICATION ws{};
    const POINT origin{0, 0};
};

TEST_F(Chart3DTaskPass, OnlyAReadableDatasetIsListedAndOpensWhereTheBoatIs)
{
    EXPECT_EQ(T_CHART_3D_tState().u32Datasets, 1u);
    ASSERT_TRUE(beginPass());
    const CHART3D_STATE s = T_CHART_3D_tState();
    EXPECT_EQ(s.nCurrentDataset, 0);
    EXPECT_EQ(s.u32DatasetTiles, 64u);
    EXPECT_GT(s.u32RenderTiles, 0u);
    EXPECT_TRUE(s.b3DDataAvailable);
    char acDataPath[260] = {};
    GetDataPath(acDataPath);
    EXPECT_STREQ(acDataPath, (chartt::rootPath() + "/mnt/mmc0/ORVANE/CHARTS/3D/").c_str());
    // The tile bounds for the perspective view's outlines, in Mercator metres.
    std::vector<BOX_BOUNDS> bounds(64);
    U32 n = 0;
    T_CHART_3D_vGetTilesInCurrentDataset(bounds.data(), 64, &n);
    ASSERT_EQ(n, 64u);
    EXPECT_EQ(bounds[0].s32West, WEST);
    EXPECT_EQ(bounds[0].s32South, SOUTH);
    EXPECT_EQ(bounds[63].s32East, WEST + SIDE);
    // The perspective view outlines the tiles in custom colour entry 179.
    gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
    H_DATABASE_bUpdateValueU32(FCID("SCMB"), 1, P_NORMAL);
    auto outlined = [&] {
        G_BOX_vDrawFilled(bmp, 0x1234, &origin, 800, 600);
        // Drawn in the view task, as the unit draws it: with charts left
        // loaded by an earlier test the view's map choice reads them, and a
        // read needs the reading task's recovery point.
        vt::runInTask(VIEW_TASK, [&] { T_CHART_vDrawHighwayView(bmp, &ws); });
        int n = 0;
        for (S32 y = 100; y < 500; ++y)
            for (S32 x = 0; x < 800; ++x)
                n += at(bmp, x, y) == 0xC5F7;
        return n;
    };
    EXPECT_GT(outlined(), 200);
    // Out of every dataset: closed, and no outlines left.
    H_DATABASE_bUpdateValueS32(FCID("ILON"), WEST - 5000, P_NORMAL);
    EXPECT_FALSE(beginPass());
    EXPECT_EQ(outlined(), 0);
    EXPECT_EQ(T_CHART_3D_tState().nCurrentDataset, -1);
    T_CHART_3D_vGetTilesInCurrentDataset(bounds.data(), 64, &n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(DatasetIsOpen(), 0);
}

TEST_F(Chart3DTaskPass, ScalesOutside16To21GiveThePerspectiveViewWithoutTerrain)
{
    struct Case {
        S32 nScale;
        bool bTerrain;
    };
    for (const Case c : {Case{15, false}, Case{16, true}, Case{21, true}, Case{22, false}}) {
        H_DATABASE_bUpdateValueS32(FCID("SNBS"), c.nScale, P_NORMAL);
        EXPECT_EQ(beginPass() != FALSE, c.bTerrain) << c.nScale;
        layer();
        EXPECT_EQ(u32Key("IBP3"), c.bTerrain ? 1u : 0u) << c.nScale;
        if (!c.bTerrain) {
            // The perspective view: its sky over the ground.
            EXPECT_EQ(at(bmp, 5, 599), entry(CHART_HIGHWAY_ENTRY_SKY)) << c.nScale;
            EXPECT_EQ(at(bmp, 400, 300), entry(CHART_HIGHWAY_ENTRY_GROUND)) << c.nScale;
        } else {
            // No finished frame yet: the loading screen.
            EXPECT_EQ(at(bmp, 5, 5), T_CHART_colHighwayCustomColor(6)) << c.nScale;
        }
    }
}

TEST_F(Chart3DTaskPass, APassBuildsOneUncachedTileAFrameAndShowsEachFrame)
{
    ASSERT_TRUE(beginPass());
    const U32 u32Tiles = T_CHART_3D_tState().u32RenderTiles;
    ASSERT_GE(u32Tiles, 3u);
    for (int f = 1; f <= 3; ++f) {
        frame();
        EXPECT_EQ(cachedTiles(), f);
        EXPECT_EQ(T_CHART_3D_tState().u32TilesBuilt, (U32)f);
        EXPECT_TRUE(T_CHART_3D_tState().bActiveBufferValid);
    }
    // The three built, and the centre tile for the height under the camera.
    EXPECT_GE(GetLoadedTiles(nullptr, 0), 3);
    EXPECT_LE(GetLoadedTiles(nullptr, 0), 4);
    // The finished frame fills the pane: the 3D sky band at its sides, the
    // colour key where the terrain goes.
    layer();
    EXPECT_EQ(u32Key("IBP3"), 1u);
    EXPECT_EQ(at(bmp, 2, 599), entry(CHART_HIGHWAY_ENTRY_SKY));
    EXPECT_EQ(at(bmp, 400, 300), TS_COLOR_KEY);
    // A narrower pane than the frame was made for: the loading screen.
    ws.drawWindow = {0, 599, 399, 0};
    layer();
    EXPECT_EQ(at(bmp, 5, 5), T_CHART_colHighwayCustomColor(6));
    ws.drawWindow = {0, 599, 799, 0};
    // The rest of the tiles, one a frame, and the pass ends with the last.
    for (U32 f = 4; f <= u32Tiles; ++f)
        frame();
    EXPECT_EQ(T_CHART_3D_tState().u32TilesBuilt, u32Tiles);
    EXPECT_FALSE(T_CHART_3D_tState().bRenderInProgress);
    // The next pass draws from the cache and builds nothing.
    ASSERT_TRUE(beginPass());
    frame();
    EXPECT_EQ(T_CHART_3D_tState().u32TilesBuilt, u32Tiles);
    EXPECT_FALSE(T_CHART_3D_tState().bRenderInProgress);
}

TEST_F(Chart3DTaskPass, CursorAndZoomKeysOfABirdsEyeCursorViewStartGuiActivityWithoutTileBuilds)
{
    struct Case {
        LAYER_ID eView;
        const char* pcKey;
        bool bGui;
    };
    const Case cases[] = {{BIRDS_EYE_VIEW_PRIORITY, "ICLT", true},
                          {BIRDS_EYE_VIEW_PRIORITY, "SNBS", true},
                          {CHART_VIEW_PRIORITY, "ICLN", false}};
    for (const Case& c : cases) {
        vt::runInTask(CHART3D_TASK, [] {
            T_CHART_3D_vResetTask();
            T_CHART_3D_vInit();
            L_SEMA_Signal(SEMA_CHART3D_SETUP);
            T_CHART_3D_vSetup3dCharts();
        });
        ASSERT_TRUE(beginPass());
        frame();
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), c.eView, P_NORMAL);
        T_CHART_3D_vSetReload(FALSE);
        const std::string key = c.pcKey;
        MESSAGE_NEW_DATA m = newData("ICLT");
        m.FourCharId = (FOURCHARID)((U32)(U8)key[0] | (U32)(U8)key[1] << 8 | (U32)(U8)key[2] << 16 | (U32)(U8)key[3] << 24);
        mail(m);
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), BIRDS_EYE_VIEW_PRIORITY, P_NORMAL);
        const CHART3D_STATE s = T_CHART_3D_tState();
        EXPECT_EQ(s.bGuiActivity != FALSE, c.bGui) << key;
        EXPECT_EQ(s.bRenderInProgress == FALSE, c.bGui) << key << ": a key of the cursor view ends the pass";
        if (!c.bGui)
            continue;
        EXPECT_EQ(s.bReload != FALSE, key == "SNBS") << key;
        frame();
        EXPECT_EQ(T_CHART_3D_tState().u32TilesBuilt, 1u) << key << ": no tile built while keys are in use";
        EXPECT_EQ(T_CHART_3D_tState().u32Frames, 2u) << key;
        // The end of the activity comes by semaphore 140 after 500 ticks.
        EXPECT_EQ(L_SEMA_WaitTicks(SEMA_CHART3D_GUI, 3000), 0) << key;
    }
}

TEST_F(Chart3DTaskPass, InTheChartAndBirdsEyeViewTheFrameIsMadeForTheLeftPane)
{
    // The left pane of the split (percent of 800 columns less the divider):
    // the perspective centre on its middle column, the frame as wide as it.
    struct Case {
        S32 nSplit;
        S32 nCentreX, nClipRight;
    };
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, P_NORMAL);
    ws.currentLayer = CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY;
    ws.activeWindow = SPLIT_LEFT_WINDOW;
    for (const Case c : {Case{30, 118, 237}, Case{50, 198, 397}, Case{70, 278, 557}}) {
        SCOPED_TRACE(testing::Message() << "split " << c.nSplit);
        H_DATABASE_bUpdateValueS32(FCID("SZCB"), c.nSplit, P_NORMAL);
        ASSERT_TRUE(beginPass());
        S32 x = -1, y = -1, right = -1, ppm = -1;
        H_DATABASE_bFetchS32(FCID("IBCX"), &x, nullptr, nullptr);
        H_DATABASE_bFetchS32(FCID("IBCY"), &y, nullptr, nullptr);
        H_DATABASE_bFetchS32(FCID("IBCR"), &right, nullptr, nullptr);
        H_DATABASE_bFetchS32(FCID("IBPM"), &ppm, nullptr, nullptr);
        EXPECT_EQ(x, c.nCentreX);
        EXPECT_EQ(y, 590);
        EXPECT_EQ(right, c.nClipRight);
        EXPECT_EQ(ppm, 13 << 16); // the standard factor at scale 16
        EXPECT_EQ(T_CHART_3D_pTopView()->nWindowWidth, c.nClipRight + 1);
        frame();
        // The left pane shows the frame; the chart pane beside it is not
        // touched.
        ws.drawWindow = {0, 599, c.nClipRight, 0};
        layer();
        EXPECT_EQ(u32Key("IBP3"), 1u);
        EXPECT_EQ(at(bmp, c.nCentreX, 300), TS_COLOR_KEY);
        EXPECT_EQ(at(bmp, 1, 599), entry(CHART_HIGHWAY_ENTRY_SKY));
        EXPECT_EQ(at(bmp, c.nClipRight + 3, 300), 0x1234);
    }
}

TEST_F(Chart3DTaskPass, AFrozenLayerKeepsItsFrameWhileMailIsHandled)
{
    ASSERT_TRUE(beginPass());
    frame();
    // The freeze mail from the view task, delivered while the task reads
    // its mailbox.
    vt::startInTask(CHART3D_TASK, [] {
        L_SEMA_WaitTicks(SEMA_CHART3D_MAILBOX, 5000);
        T_CHART_3D_vHandleMail();
    });
    vt::runInTask(VIEW_TASK, [] { T_CHART_3D_vToggleDisplayUpdateFreeze(TRUE); });
    vt::waitTask(CHART3D_TASK);
    ASSERT_TRUE(T_CHART_3D_tState().bFreezeLayer);
    // Frozen, a pass draws no frame; a key's mail is still handled (it
    // stops the pass) and the layer still shows the frame.
    auto* p = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
    *p = newData("SPVT");
    L_MBOX_Send(CHART3D_MAILBOX, &p->Header.msghdr, 3, 0);
    vt::runInTask(CHART3D_TASK, [] { T_CHART_3D_vRunPass(); });
    CHART3D_STATE s = T_CHART_3D_tState();
    EXPECT_EQ(s.u32Frames, 1u);
    EXPECT_TRUE(s.bReload) << "the mail was handled";
    EXPECT_FALSE(s.bRenderInProgress);
    layer();
    EXPECT_EQ(at(bmp, 400, 300), TS_COLOR_KEY);
    EXPECT_EQ(u32Key("IBP3"), 1u);
    // Thawed, the next pass draws again.
    MSG_FREEZE_3D_LAYER thaw{};
    thaw.Header.Cmd = CMD_ID_FREEZE_3D_LAYER;
    thaw.bFreeze = FALSE;
    vt::runInTask(CHART3D_TASK, [&] { T_CHART_3D_vHandleMailMessage(reinterpret_cast<MSGHEADER*>(&thaw)); });
    ASSERT_TRUE(beginPass());
    frame();
    EXPECT_EQ(T_CHART_3D_tState().u32Frames, 2u);
}

} // namespace
