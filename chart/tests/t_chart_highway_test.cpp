// The perspective view: its parameters and their publication, the limits
// of map lines in the visible wedge, and the pane without chart data.
#include "chart/t_chart.h"
#include "chart/t_chart_highway.h"

#include "chart/t_chart_pane.h"
#include "chart/t_chart_settings.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/u_fonts.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/u_nav_geometry.h"
#include "store/h_database.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr TASK VIEW_TASK = 5; // the display task, which draws the panes

constexpr LAYER_ID BIRDS_EYE = 23;

S32 s32Key(const char (&key)[5])
{
    S32 v = -1;
    H_DATABASE_bFetchS32(FCID(key), &v, nullptr, nullptr);
    return v;
}

COLOR entry(U32 u32Entry) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Entry]); }

COLOR at(const BITMAP* b, S32 x, S32 y) { return *G_PIXEL_pcolPhysical(b, x, G_PIXEL_nRowOf(b, y)); }

TEST(ChartHighway, TheStandardFactorPutsTheCentreOnRow174AndFourEyeOffsetsAheadOnRow507)
{
    H_DATABASE_vInit();
    // (At smaller scales the projection's whole metres round the rows.)
    for (S32 scale : {16, 18, 21}) {
        NAV_VIEW_INFO nvi{};
        nvi.nChartScale = scale;
        gr_ResetRotationContext(&nvi.RotContext);
        T_CHART_vCalculateHighwayParameters(&nvi, 0, 799, BIRDS_EYE);
        EXPECT_EQ(nvi.CenterOffset.x, 400);
        EXPECT_EQ(nvi.CenterOffset.y, 590);
        EXPECT_EQ(nvi.nEyeOffsetMM, 1 << (scale - 6));
        EXPECT_EQ(nvi.nPixelsPerMMM, 13 << (32 - scale));
        EXPECT_EQ(s32Key("IBEO"), nvi.nEyeOffsetMM);
        EXPECT_EQ(s32Key("IBPM"), nvi.nPixelsPerMMM);
        EXPECT_EQ(s32Key("IBCX"), 400);
        EXPECT_EQ(s32Key("IBCY"), 590);
        EXPECT_EQ(s32Key("IBCR"), 799);
        POINT centre{0, 0}, far{0, 4 * nvi.nEyeOffsetMM};
        U_NAV_vConvertMMToHighwayViewPixel(&centre, 0, &nvi.RotContext, &nvi.CenterOffset, nvi.nPixelsPerMMM,
                                           nvi.nEyeOffsetMM);
        U_NAV_vConvertMMToHighwayViewPixel(&far, 0, &nvi.RotContext, &nvi.CenterOffset, nvi.nPixelsPerMMM,
                                           nvi.nEyeOffsetMM);
        EXPECT_EQ(centre.y, 174) << scale;
        EXPECT_EQ(far.y, 507) << scale;
    }
    // A split pane: the centre column is the middle of the pane.
    NAV_VIEW_INFO nvi{};
    nvi.nChartScale = 16;
    T_CHART_vCalculateHighwayParameters(&nvi, 400, 799, 25);
    EXPECT_EQ(nvi.CenterOffset.x, 599);
    T_CHART_vCalculateHighwayParameters(&nvi, -5, 399, 25);
    EXPECT_EQ(nvi.CenterOffset.x, 199);
}

bool bVisible(const GP_ROTCONTEXT& r, POINT p, S32 E)
{
    POINT v = p;
    U_NAV_vRotatePoint(&r, &p, &v);
    const S64 x = v.x, y = v.y;
    return 2 * x - y <= E && 2 * x + y >= -E && 2 * y >= -E && std::hypot((double)p.x, (double)p.y) <= 4.0 * E;
}

TEST(ChartHighway, LimitsOfMapLinesAreWhereTheyEnterAndLeaveTheWedge)
{
    constexpr S32 E = 1024;
    GP_ROTCONTEXT north;
    gr_ResetRotationContext(&north);
    S32 lo = 0, hi = 0;
    // Heading north, a line E ahead: the sides cut it at -E and E.
    ASSERT_TRUE(T_CHART_bPerspectiveLimitsX(E, &lo, &hi, &north, E));
    EXPECT_EQ(lo, -E);
    EXPECT_EQ(hi, E);
    // Behind the near line, beyond the horizon circle: nothing.
    EXPECT_FALSE(T_CHART_bPerspectiveLimitsX(-E, &lo, &hi, &north, E));
    EXPECT_FALSE(T_CHART_bPerspectiveLimitsX(4 * E + 1, &lo, &hi, &north, E));
    EXPECT_FALSE(T_CHART_bPerspectiveLimitsY(3 * E, &lo, &hi, &north, E));

    struct Case {
        float fHeading;
        S32 nOffset;
        bool bX; // a latitude line (limits in x) or a longitude line
    };
    const Case cases[] = {{0, 2 * E, true},   {0, 300, false},   {30, E, true},     {30, -E, false},
                          {90, E / 2, false}, {90, -E, true},    {200, -2 * E, true}, {200, 500, false},
                          {315, 3 * E, true}, {315, -3 * E, false}};
    for (const Case& c : cases) {
        GP_ROTCONTEXT r;
        gr_ResetRotationContext(&r);
        gr_SetRotationAngle(&r, c.fHeading);
        const BOOLEAN b = c.bX ? T_CHART_bPerspectiveLimitsX(c.nOffset, &lo, &hi, &r, E)
                               : T_CHART_bPerspectiveLimitsY(c.nOffset, &lo, &hi, &r, E);
        auto point = [&](S32 t) { return c.bX ? POINT{t, c.nOffset} : POINT{c.nOffset, t}; };
        // The visible stretch found by walking the line metre by metre.
        S32 first = INT32_MAX, last = INT32_MIN;
        for (S32 t = -5 * E; t <= 5 * E; ++t)
            if (bVisible(r, point(t), E)) {
                first = std::min(first, t);
                last = std::max(last, t);
            }
        EXPECT_EQ(b != FALSE, first < last) << c.fHeading << " " << c.nOffset;
        if (first < last && b) {
            // The rotation's rounding allows a few metres.
            EXPECT_NEAR(lo, first, 4) << c.fHeading << " " << c.nOffset;
            EXPECT_NEAR(hi, last, 4) << c.fHeading << " " << c.nOffset;
        }
    }
}

class ChartHighwayPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        T_NAV_TWR_vClearTables();
        T_CHART_SETTINGS_vReset();
        T_CHART_PANE_vReset();
        // No charts loaded and no saved pane, whatever a test before left:
        // with charts loaded a frame reads them, which only the chart
        // tasks may do.
        T_CHART_vResetSources();
        T_CHART_vInvalidateHighwayPane();
        bmp = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
        H_DATABASE_bUpdateValueU32(FCID("IPFI"), 1, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILON"), 1000000, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILAT"), 6000000, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 20.0f, P_NORMAL);
        ws.currentLayer = BIRDS_EYE;
        ws.drawWindow = {0, 599, 799, 0};
    }
    void TearDown() override
    {
        T_CHART_vEnableChartInPopupWindow(FALSE);
        G_BUFFERS_vFreeBitmap(bmp);
    }
    void frame()
    {
        G_BOX_vDrawFilled(bmp, 0x1234, &origin, 800, 600);
        // In the view task, as the unit draws it (a chart read needs the
        // reading task's recovery point).
        vt::runInTask(VIEW_TASK, [&] { T_CHART_vDrawHighwayView(bmp, &ws); });
    }
    // Pixels of the ground (below the sky band) that are neither ground nor sky.
    int drawnOnGround() const
    {
        int n = 0;
        for (S32 y = 180; y < 490; ++y)
            for (S32 x = 0; x < 800; ++x) {
                const COLOR c = at(bmp, x, y);
                n += c != entry(CHART_HIGHWAY_ENTRY_GROUND) && c != entry(CHART_HIGHWAY_ENTRY_SKY);
            }
        return n;
    }

    BITMAP* bmp = nullptr;
    WINDOW_SPECIFICATION ws{};
    const POINT origin{0, 0};
};

TEST_F(ChartHighwayPane, BelowScale8OnlyTheGridSkyAndOverlaysAreDrawnWithTheScale8Spacing)
{
    // Scale 7 (no chart data is asked for) and scale 8: the same grid.
    H_DATABASE_bUpdateValueS32(FCID("SNBS"), 8, P_NORMAL);
    frame();
    EXPECT_EQ(at(bmp, 5, 599), entry(CHART_HIGHWAY_ENTRY_SKY));
    EXPECT_EQ(at(bmp, 400, 520), entry(CHART_HIGHWAY_ENTRY_SKY));
    EXPECT_EQ(at(bmp, 5, 495), entry(CHART_HIGHWAY_ENTRY_SKY)); // the horizon curves down at the sides
    const int atEight = drawnOnGround();
    H_DATABASE_bUpdateValueS32(FCID("SNBS"), 7, P_NORMAL);
    frame();
    EXPECT_EQ(at(bmp, 5, 599), entry(CHART_HIGHWAY_ENTRY_SKY));
    const int atSeven = drawnOnGround();
    EXPECT_GT(atSeven, 100); // grid lines
    // Half the eye offset, twice the lines in view: more grid, not none.
    EXPECT_GT(atSeven, atEight / 2);
}

TEST_F(ChartHighwayPane, WithThePopUpInsetOnlyTheBackgroundIsDrawn)
{
    H_DATABASE_bUpdateValueS32(FCID("SNBS"), 12, P_NORMAL);
    T_CHART_vEnableChartInPopupWindow(TRUE);
    frame();
    for (POINT p : {POINT{0, 0}, POINT{400, 174}, POINT{799, 599}, POINT{400, 550}})
        EXPECT_EQ(at(bmp, p.x, p.y), entry(CHART_HIGHWAY_ENTRY_ERROR));
    // Without a perspective scale likewise.
    T_CHART_vEnableChartInPopupWindow(FALSE);
    H_DATABASE_vDeleteEntry(FCID("SNBS"));
    frame();
    EXPECT_EQ(at(bmp, 400, 550), entry(CHART_HIGHWAY_ENTRY_ERROR));
}

} // namespace
