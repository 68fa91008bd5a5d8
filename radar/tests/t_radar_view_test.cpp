// The radar view task's reactions, its handlers called as its mails would:
// the range steps by scanner model with their clicks, keys outside the
// radar view, a view change ending the radar cursor, the view set up when
// a radar is found and taken down when it goes, and the cursor's icon where
// the cursor keys put it.
#include "radar/t_radar_view.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "kernel/l_sema.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_ppi.h"
#include "radar/u_radar.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/t_info_bar.h"
#include "ui/t_info_icons.h"
#include "ui/t_ui_upcalls.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

void newData(FOURCHARID k, U32 v)
{
    MESSAGE_NEW_DATA n{};
    n.Header.Cmd = CMD_ID_NEW_DATA;
    n.FourCharId = k;
    n.bValid = TRUE;
    n.dbValue.u32Val = v;
    T_RADAR_vHandleNewData(&n);
}

void forgetClicks()
{
    L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1);
    L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1);
}

// The click a key gave: +1 good, -1 bad, 0 none.
int key(U32 k, CURSOR_POSITION eCursor = CURSOR_UP, U32 u32Count = 1)
{
    forgetClicks();
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = k;
    m.state = KEY_DOWN;
    m.count = u32Count;
    m.cursor = eCursor;
    T_RADAR_vHandleKeys(&m);
    if (L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0)
        return 1;
    if (L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0)
        return -1;
    return 0;
}

float range()
{
    float f = 0;
    BOOLEAN b = FALSE;
    H_DATABASE_bFetchFloat(RADAR_KEY_RANGE, &f, &b, nullptr);
    return f;
}

class RadarView : public ::testing::Test {
protected:
    void SetUp() override
    {
        T_RADAR_vResetViewState();
        T_RADAR_vResetAdjustState();
        T_RADAR_vResetPPI();
        H_DATABASE_bUpdateEverythingFloat(RADAR_KEY_RANGE, 0.125f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingBoolean(FCID("ICAC"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        newData(FCID("CVEW"), (U32)RADAR_VIEW_PRIORITY);
    }
    void TearDown() override
    {
        for (FOURCHARID k : {RADAR_KEY_RANGE, FCID("ICAC"), FCID("SVRD"), RADAR_KEY_RANGE_INDEX})
            H_DATABASE_vDeleteEntry(k);
        T_RADAR_vResetViewState();
        T_RADAR_vResetAdjustState();
        T_RADAR_vResetPPI();
        forgetClicks();
    }
};

TEST_F(RadarView, ZoomStepsThroughTheRangesOfTheScannersModel)
{
    struct Case {
        U32 model;
        float from;
        U32 key;
        float to;
        int click;
    };
    const Case cases[] = {
        {12, 0.125f, KEY_ZOOM_IN, 0.125f, -1}, // the shortest range
        {12, 3.0f, KEY_ZOOM_IN, 2.0f, 1},
        {12, 3.0f, KEY_ZOOM_OUT, 4.0f, 1},
        {10, 24.0f, KEY_ZOOM_OUT, 32.0f, 1},
        {14, 24.0f, KEY_ZOOM_OUT, 32.0f, 1},
        {12, 24.0f, KEY_ZOOM_OUT, 24.0f, -1}, // the longest range of the model
        {14, 36.0f, KEY_ZOOM_OUT, 36.0f, -1},
        {10, 36.0f, KEY_ZOOM_OUT, 48.0f, 1},
        {10, 48.0f, KEY_ZOOM_OUT, 48.0f, -1},
        {10, 2.5f, KEY_ZOOM_IN, 2.5f, 1}, // no such range: nothing written, still taken
    };
    for (const Case& k : cases) {
        newData(RADAR_KEY_MODEL, k.model);
        H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, k.from, P_NORMAL);
        EXPECT_EQ(key(k.key), k.click) << k.model << " " << k.from;
        EXPECT_EQ(range(), k.to) << k.model << " " << k.from;
    }
}

TEST_F(RadarView, KeysOutsideTheRadarViewAreLeftAlone)
{
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 3.0f, P_NORMAL);
    newData(FCID("CVEW"), 28);
    EXPECT_FALSE(T_RADAR_bRadarViewShowing());
    EXPECT_EQ(key(KEY_ZOOM_IN), 0);
    EXPECT_EQ(range(), 3.0f);
    newData(FCID("CVEW"), (U32)RADAR_VIEW_PRIORITY);
    EXPECT_EQ(key(KEY_ZOOM_IN), 1);
    EXPECT_EQ(range(), 2.0f);
}

TEST_F(RadarView, AViewChangeEndsTheRadarCursor)
{
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
    newData(FCID("CVEW"), 28);
    BOOLEAN b = TRUE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(FCID("ICAC"), &b, &bValid, nullptr);
    EXPECT_FALSE(b);
    // EXIT in the radar view ends it too.
    newData(FCID("CVEW"), (U32)RADAR_VIEW_PRIORITY);
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
    EXPECT_EQ(key(KEY_EXIT), 1);
    H_DATABASE_bFetchBoolean(FCID("ICAC"), &b, &bValid, nullptr);
    EXPECT_FALSE(b);
}

TEST_F(RadarView, TheViewComesWithAFoundRadarAndGoesWithIt)
{
    struct Step {
        U32 state;
        bool setUp;
    };
    const Step steps[] = {
        {RADAR_STATE_WARMING_UP, false}, {RADAR_STATE_STANDBY, true}, {RADAR_STATE_ACTIVE, true},
        {RADAR_STATE_NOT_PRESENT, false}, {RADAR_STATE_READY, true},
    };
    for (const Step& s : steps) {
        newData(RADAR_KEY_STATE, s.state);
        EXPECT_EQ(T_RADAR_bViewSetup() != FALSE, s.setUp) << s.state;
    }
    // The view shows by default once set up.
    BOOLEAN b = FALSE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(FCID("SVRD"), &b, &bValid, nullptr);
    EXPECT_TRUE(bValid && b);
}

TEST_F(RadarView, TheRangeNorthOfTheBoatSpans240Pixels)
{
    // Without a position the boat is taken at the equator, where a
    // nautical mile is some 1852 Mercator metres.
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 1.0f, P_NORMAL);
    const float fEquator = T_RADAR_fCalcPixelsPerMM();
    EXPECT_NEAR(fEquator, 240.0f / 1852.0f, 0.002f);
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 2.0f, P_NORMAL);
    EXPECT_NEAR(T_RADAR_fCalcPixelsPerMM(), fEquator / 2, 0.001f);
    // At 60 degrees north the chart's metres are twice as long.
    H_DATABASE_bUpdateEverythingFloat(FCID("ILTD"), 60.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("ILND"), 10.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 1.0f, P_NORMAL);
    EXPECT_NEAR(T_RADAR_fCalcPixelsPerMM(), fEquator / 2, fEquator * 0.01f);
    H_DATABASE_vDeleteEntry(FCID("ILTD"));
    H_DATABASE_vDeleteEntry(FCID("ILND"));
}

// The cursor keys move the radar cursor from the boat; the radar's info
// layer then shows the cursor icon centred on the pixel the keys reached
// (the info task told which view is the radar's, as the unit's hooks tell
// it), and no icon once EXIT has ended the cursor.
TEST_F(RadarView, TheCursorIconSitsWhereTheCursorKeysMovedIt)
{
    static const UI_RADAR_CALLS infoRadar = {
        .pfnIsMyRadarInfoView = [](LAYER_ID v) -> BOOLEAN { return v == RADAR_VIEW_PRIORITY ? TRUE : FALSE; }};
    T_UI_UPCALLS_vInstallRadar(&infoRadar);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    RADAR_ADJUST_CALLS calls{};
    calls.pfnInRadarView = []() -> BOOLEAN { return TRUE; };
    T_RADAR_vInstallAdjustCalls(&calls);
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), 3482189, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ILON"), -8905559, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), 30.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_RADAR_vSetPixelsPerMM(0.25f);

    BITMAP* frame = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
    BITMAP* icon = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
    WINDOW_SPECIFICATION spec{};
    spec.currentLayer = RADAR_VIEW_PRIORITY;
    spec.activeWindow = SPLIT_FULL_WINDOW;
    auto drawLayers = [&] {
        G_BMP_vSet(frame, 0);
        T_RADAR_vDrawView(frame, &spec);
        T_RADAR_vDrawRadarInfoLayer(frame, &spec);
    };
    // The pane is known once drawn.
    drawLayers();
    const POINT c = T_RADAR_ptCentre(frame, (S32)T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_FULL_WINDOW));

    // One step east of a pixel, five held of six, four held north.
    EXPECT_EQ(key(KEY_CURSOR, CURSOR_EAST, 1), 1);
    for (int i = 0; i < 5; ++i)
        key(KEY_CURSOR, CURSOR_EAST, 2);
    for (int i = 0; i < 4; ++i)
        key(KEY_CURSOR, CURSOR_NORTH, 2);
    S32 x = 0, y = 0;
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("ICPX"), &x, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("ICPY"), &y, nullptr, nullptr));
    EXPECT_EQ(x, c.x + 31);
    EXPECT_EQ(y, c.y + 24);

    // The icon's own pixels, put alone on black centred on that pixel.
    G_BMP_vSet(icon, 0);
    const S32 w = (S32)G_ICON_u32GetWidth(&RadarCursor_icon), h = (S32)G_ICON_u32GetHeight(&RadarCursor_icon);
    const POINT corner = {x - w / 2, y - h / 2};
    G_ICON_vPut(icon, &RadarCursor_icon, &corner);
    auto iconPixelsShown = [&] {
        int shown = 0, drawn = 0;
        for (S32 j = corner.y - 2; j < corner.y + h + 2; ++j)
            for (S32 i = corner.x - 2; i < corner.x + w + 2; ++i) {
                const COLOR want = *G_PIXEL_pcolLogical(icon, i, j);
                if (want == 0)
                    continue;
                ++drawn;
                shown += *G_PIXEL_pcolLogical(frame, i, j) == want ? 1 : 0;
            }
        return std::pair<int, int>{shown, drawn};
    };
    drawLayers();
    const auto [shown, drawn] = iconPixelsShown();
    EXPECT_GT(drawn, 20);
    EXPECT_EQ(shown, drawn);

    // EXIT ends the cursor: no icon.
    EXPECT_EQ(key(KEY_EXIT), 1);
    drawLayers();
    EXPECT_LT(iconPixelsShown().first, drawn / 2);

    G_BUFFERS_vFreeBitmap(icon);
    G_BUFFERS_vFreeBitmap(frame);
    for (FOURCHARID k : {FCID("ILAT"), FCID("ILON"), FCID("IHDG"), FCID("ICHD"), FCID("ICLN"), FCID("ICLT"),
                         FCID("ICTD"), FCID("ICND"), FCID("ICLV"), FCID("ICPX"), FCID("ICPY")})
        H_DATABASE_vDeleteEntry(k);
    T_RADAR_vInstallAdjustCalls(nullptr);
    T_UI_UPCALLS_vInstallRadar(nullptr);
    G_ICON_vSetIconPalette(nullptr);
}

// The cursor tells the navigation where it is from the boat: its bearing
// ("ICBH", head-up with the boat heading north) and its distance ("ICBD",
// in proportion to the pixels it moved), and that no waypoint is under it.
TEST_F(RadarView, TheCursorTellsTheNavigationItsBearingAndDistanceFromTheBoat)
{
    U_CONVERT_vInitialiseConversionUtility(); // as the unit does at its start
    T_RADAR_vInstallViewAdjustCalls();
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), 3482189, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ILON"), -8905559, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), 0.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    for (FOURCHARID k : {FCID("ICBH"), FCID("ICBD"), FCID("ICWP")})
        H_DATABASE_vDeleteEntry(k);
    T_RADAR_vSetPixelsPerMM(0.25f);
    BITMAP* frame = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
    WINDOW_SPECIFICATION spec{};
    spec.currentLayer = RADAR_VIEW_PRIORITY;
    spec.activeWindow = SPLIT_FULL_WINDOW;
    T_RADAR_vDrawView(frame, &spec); // the pane is known once drawn

    auto fetch = [](FOURCHARID k) {
        float v = -1.0f;
        H_DATABASE_bFetchFloat(k, &v, nullptr, nullptr);
        return v;
    };
    EXPECT_EQ(key(KEY_CURSOR, CURSOR_EAST, 1), 1);
    EXPECT_NEAR(fetch(FCID("ICBH")), 90.0f, 0.5f);
    const float fOnePixel = fetch(FCID("ICBD"));
    EXPECT_GT(fOnePixel, 0.0f);
    U32 u32Waypoint = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("ICWP"), &u32Waypoint, nullptr, nullptr));
    EXPECT_EQ(u32Waypoint, 0xFFFFu);

    // 31 pixels east and 24 north, as in the icon's test.
    for (int i = 0; i < 5; ++i)
        key(KEY_CURSOR, CURSOR_EAST, 2);
    for (int i = 0; i < 4; ++i)
        key(KEY_CURSOR, CURSOR_NORTH, 2);
    EXPECT_NEAR(fetch(FCID("ICBH")), std::atan2(31.0, 24.0) * 180.0 / M_PI, 1.0);
    EXPECT_NEAR(fetch(FCID("ICBD")) / fOnePixel, std::hypot(31.0, 24.0), 1.5);

    G_BUFFERS_vFreeBitmap(frame);
    for (FOURCHARID k : {FCID("ILAT"), FCID("ILON"), FCID("IHDG"), FCID("ICHD"), FCID("ICLN"), FCID("ICLT"),
                         FCID("ICTD"), FCID("ICND"), FCID("ICLV"), FCID("ICPX"), FCID("ICPY"), FCID("ICBH"),
                         FCID("ICBD"), FCID("ICWP")})
        H_DATABASE_vDeleteEntry(k);
    T_RADAR_vInstallAdjustCalls(nullptr);
}

} // namespace
