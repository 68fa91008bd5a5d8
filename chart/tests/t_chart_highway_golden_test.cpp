// The perspective view as pictures: the harbour chart on a card drawn in
// perspective (land, coastlines, navaids, grid, sky, compass strip and the
// boat), and a 3D frame of a hill with its photo and overlay; the
// harbour's buoys stand where the perspective puts their positions.
#include "chart/tests/chart_3d_calls.h"
#include "chart/t_chart_3d.h"
#include "chart/t_chart_3d_task.h"
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include <string>
#include "chart/t_chart_highway.h"
#include "chart/t_chart_pane.h"
#include "chart/t_chart_settings.h"
#include "chart/tests/chart_cache_world.h"
#include "chart/tests/chart_sources_world.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "nav/core/g_nav_chart_resources.h"
#include "nav/core/t_nav.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/data/u_nav_geometry.h"
#include "platform/dd_lcd.h"
#include "platform/pixmap.h"
#include "platform/shader.h"
#include "render3d/ts_display.h"
#include "render3d/ts_gpu.h"
#include "terrain3d/dam_lib.h"
#include "testing/t_tool.h"
#include "tools/dam_writer.h"
#include "util/u_convert.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace chartw;

constexpr TASK VIEW_TASK = 5;
constexpr TASK CHART3D_TASK = 39;

class ChartHighwayGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshSources();
        clearMedia();
        freshRegistry();
        cardPresent(0, true);
        U_CHART_GENERIC_vReset();
        U_CONVERT_vInitialiseConversionUtility();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        G_NAV_vRegisterChartResources();
        T_NAV_TWR_vClearTables();
        T_CHART_SETTINGS_vReset();
        T_CHART_PANE_vReset();
        T_CHART_vInvalidateHighwayPane();
        chartt::install3DCalls();
        T_CHART_vLoadChartPalettes(0);
        // The chart symbols, as the platform installs them at start.
        static const bool s_bSymbols = plt_InstallPatternsAndBitmaps() == PL_OK;
        ASSERT_TRUE(s_bSymbols);
        gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
        cardChart(0, "H.NV2", vc::buildHarbourChart(vc::HarbourChart{16384, 16384, 8, true}));
        reload();
        H_DATABASE_bUpdateValueU32(FCID("IPFI"), 1, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILON"), 19584, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILAT"), 18784, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 45.0f, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SCSN"), 1, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), BIRDS_EYE_VIEW_PRIORITY, P_NORMAL);
    }
    void TearDown() override
    {
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        clearMedia();
        while (MSGHEADER* p = L_MBOX_Receive(13))
            H_MEMORY_vDumpMail(p);
    }
};

TEST_F(ChartHighwayGolden, TheHarbourInPerspective)
{
    H_DATABASE_bUpdateValueS32(FCID("SNBS"), 16, P_NORMAL);
    gt::TestBitmap bmp(800, 600, 0);
    WINDOW_SPECIFICATION ws{BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
    vt::runInTask(VIEW_TASK, [&] { T_CHART_vDrawHighwayView(bmp, &ws); });
    gt::expectGolden(bmp, "chart/tests/golden", "highway_harbour");
}

TEST_F(ChartHighwayGolden, TheNavaidsInViewStandAtTheirBuoys)
{
    // Around the harbour centre: the channel entrance's red can 360 m west
    // and green cone 360 m east, each with its light; the north cardinal
    // and the lighthouse on the island to the south-east. Every other
    // navaid lies more than 1100 m from the centre and 2200 m from the
    // lighthouse's north. Scale 14 looks 1024 m ahead, 15 2048 m.
    constexpr POINT H{19584, 18784};
    constexpr POINT CAN{H.x - 360, H.y}, CONE{H.x + 360, H.y}, CARDINAL{H.x + 1680, H.y - 304},
        LIGHTHOUSE{H.x + 1680, H.y - 1040};
    const struct {
        S32 nScale;
        float fHeading;
        POINT ptBoat;
        std::vector<POINT> shown;
    } cases[] = {
        {16, 45.0f, H, {CAN, CONE}},
        {14, 90.0f, H, {CONE}}, // the can behind the near line
        {14, 270.0f, H, {CAN}},
        // Looking south from 1800 m north of the lighthouse: it lies beyond
        // three eye offsets ahead, within the horizon.
        {15, 180.0f, {LIGHTHOUSE.x, LIGHTHOUSE.y + 1800}, {CARDINAL, LIGHTHOUSE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.nScale << " heading " << c.fHeading);
        H_DATABASE_bUpdateValueS32(FCID("SNBS"), c.nScale, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("IHDG"), c.fHeading, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILON"), c.ptBoat.x, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILAT"), c.ptBoat.y, P_NORMAL);
        gt::TestBitmap with(800, 600, 0), without(800, 600, 0);
        WINDOW_SPECIFICATION ws{BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0},
                                FALSE, 0};
        H_DATABASE_bUpdateValueU32(FCID("SCSN"), 1, P_NORMAL);
        vt::runInTask(VIEW_TASK, [&] { T_CHART_vDrawHighwayView(with, &ws); });
        H_DATABASE_bUpdateValueU32(FCID("SCSN"), 0, P_NORMAL);
        vt::runInTask(VIEW_TASK, [&] { T_CHART_vDrawHighwayView(without, &ws); });

        // Where the perspective puts each navaid, with the view's published
        // parameters.
        S32 cx = 0, cy = 0, ppm = 0, eye = 0;
        ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("IBCX"), &cx, nullptr, nullptr));
        ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("IBCY"), &cy, nullptr, nullptr));
        ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("IBPM"), &ppm, nullptr, nullptr));
        ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("IBEO"), &eye, nullptr, nullptr));
        GP_ROTCONTEXT rot{};
        gr_ResetRotationContext(&rot);
        gr_SetRotationAngle(&rot, c.fHeading);
        const POINT centre{cx, cy};
        std::vector<POINT> spots;
        for (POINT p : c.shown) {
            POINT off{p.x - c.ptBoat.x, p.y - c.ptBoat.y};
            U_NAV_vConvertMMToHighwayViewPixel(&off, 0, &rot, &centre, ppm, eye);
            spots.push_back(off);
        }
        // A symbol lies within 32 x 33 pixels of its hot spot.
        std::vector<int> at(spots.size(), 0);
        int elsewhere = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                if (with.at(x, y) == without.at(x, y))
                    continue;
                bool bNear = false;
                for (size_t k = 0; k < spots.size(); ++k)
                    if (std::abs(x - spots[k].x) <= 16 && std::abs(y - spots[k].y) <= 33) {
                        ++at[k];
                        bNear = true;
                    }
                elsewhere += !bNear;
            }
        EXPECT_EQ(elsewhere, 0);
        for (size_t k = 0; k < spots.size(); ++k)
            EXPECT_GT(at[k], 40) << "navaid " << k << " on screen at " << spots[k].x << "," << spots[k].y;
    }
}

TEST_F(ChartHighwayGolden, AFrameOfAPhotoTexturedHillWithItsOverlay)
{
    // A hill of 8 x 8 tiles around the boat on the card, its photo linked
    // at resolution 2.
    constexpr S32 TILE = 2048, SIDE = 8 * TILE, WEST = 19584 - SIDE / 2 - 1000, SOUTH = 18784 - SIDE / 2 - 1000;
    const std::string folder = chartt::rootPath() + "/mnt/mmc0/ORVANE/CHARTS/";
    vt::makeDirs(folder);
    DamGenSpec spec;
    spec.shape = DAMGEN_HILL;
    spec.columns = spec.rows = 8;
    spec.tileMetres = TILE;
    spec.originX = WEST;
    spec.originY = SOUTH;
    spec.rgbCodec = 0;
    spec.heightAndShading = true;
    spec.greySide = 512;
    spec.validityMap = false;
    spec.photoSide = 256;
    ASSERT_EQ(DAMGEN_sWrite(spec, folder, "H"), "");
    tsDisplay_vSetTileReleaser(ReleaseTile);
    // The terrain is drawn as in the unit: on the display output's GPU
    // context (Mesa, surfaceless), each frame read back into pixmap 0.
    TS_GPU_vUseGles2(DD_LCD_vInitGraphicsLib, [] { return (U32)g_texturedShader.program; },
                     [] { (void)read_back_pixmap_surface(); });
    for (FOURCHARID k : {FCID("CSD0"), FCID("SP3E"), FCID("SP3O")})
        H_DATABASE_bUpdateValueU32(k, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SCSL"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SNBS"), 16, P_NORMAL);
    L_MBOX_DefineSema(CHART3D_MAILBOX, SEMA_CHART3D_MAILBOX);
    BOOLEAN bPass = FALSE, bGpu = FALSE;
    CHART3D_STATE state{};
    T_CHART_3D_vInitImageToolkit(); // the photos are read through it
    vt::runInTask(CHART3D_TASK, [&] {
        T_CHART_3D_vResetTask();
        T_CHART_3D_vInit();
        bGpu = DD_LCD_bBlendPixmapsReady() && g_texturedShader.program != 0;
        L_SEMA_Signal(SEMA_CHART3D_SETUP);
        T_CHART_3D_vSetup3dCharts();
        bPass = T_CHART_3D_bBeginPass();
        // One new tile a frame: the pass ends once every tile of the view
        // is drawn.
        for (int f = 0; f < 200 && bPass && T_CHART_3D_tState().bRenderInProgress; ++f)
            T_CHART_3D_vRenderFrame(T_CHART_3D_pTopView());
        state = T_CHART_3D_tState();
    });
    gt::TestBitmap bmp(800, 600, 0);
    if (bPass && bGpu) {
        WINDOW_SPECIFICATION ws{BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
        vt::runInTask(VIEW_TASK, [&] { T_CHART_3D_vDrawVuruzave(bmp, &ws); });
        // What the screen shows: the picture of pixmap 0 in the frame's
        // key pixels, as the display output lays it in.
        ASSERT_EQ(bmp->__u32PixelWidthOfBuffer, 800u);
        Neon_ChromaBlit16(static_cast<U16*>(static_cast<void*>(bmp->pBuffer)),
                          static_cast<const U16*>(g_pixmaps[0].pixmap.lAddress), 800 * 600, DD_LCD_COLOR_KEY);
    }
    vt::runInTask(CHART3D_TASK, [] {
        T_CHART_3D_vResetTask();
        DD_LCD_vCloseGraphicsLib();
    });
    T_CHART_3D_vShutdownImageToolkit();
    // The slots' GPU names belonged to the context just closed.
    std::memset(g_TileCache, 0, sizeof(g_TileCache));
    TS_GPU_vInstall(nullptr);
    while (MSGHEADER* p = L_MBOX_Receive(CHART3D_MAILBOX))
        H_MEMORY_vDumpMail(p);
    if (!bGpu)
        VT_SKIP_WITHOUT_TOOL("no OpenGL ES 2.0 on Mesa's surfaceless EGL platform; the terrain is not drawn");
    ASSERT_TRUE(bPass);
    EXPECT_FALSE(state.bRenderInProgress) << state.nIterTile << " of " << state.u32RenderTiles << " tiles drawn";
    EXPECT_EQ(state.u32TilesBuilt, state.u32RenderTiles);
    // Nothing of the frame is left to the key colour: the terrain and the
    // sky cover every pixel the overlay leaves.
    EXPECT_EQ(bmp.count(DD_LCD_COLOR_KEY), 0u);
    gt::expectGolden(bmp, "chart/tests/golden", "chart3d_frame");
}

} // namespace
