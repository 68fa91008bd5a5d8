// The sonar cursor and the history task's key handling, driven as the task
// drives them: key mails into vHandleKeys with the view, pane and stores set
// up as the screens leave them.
#include "sonar/history/t_n_history_cursor.h"

#include "kernel/l_sema.h"
#include "sonar/history/t_n_history_conf.h"
#include "sonar/history/t_n_history_mss.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_ppi_private.h"
#include "sonar/history/t_n_history_sweep_private.h"
#include "sonar/sonar_neighbours.h"
#include "sonar/screens/t_n_history_frame.h"
#include "sonar/screens/t_n_history_imaging.h"
#include "sonar/tests/history_world.h"
#include "store/h_system_state.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace t_n_history;
using namespace history_test;

namespace {

// Records whether at least one click of each kind was waiting. The number of clicks is lost, so a
// test can tell that a key was accepted or refused but not how many times.
struct Clicks {
    bool good;
    bool bad;
};

// Takes both click semaphores with a zero wait until neither has anything left. Reading therefore
// also clears: a second call straight after reports nothing, and tests call it and drop the result
// to discard clicks from earlier keys before the step they want to judge.
Clicks clicks()
{
    Clicks c{false, false};
    while (L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 0) == 0)
        c.good = true;
    while (L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 0) == 0)
        c.bad = true;
    return c;
}

// The array parameter accepts only a four-letter key plus its terminator, so a key of the wrong
// length fails to compile. The result starts as the absent value, so a fetch that writes nothing
// shows up as -99999 and not as a plausible zero.
S32 s32(const char (&key)[5], S32 absent = -99999)
{
    S32 v = absent;
    H_DATABASE_bFetchS32(FCID(key), &v, nullptr, nullptr);
    return v;
}

bool boolean(const char (&key)[5])
{
    BOOLEAN v = FALSE;
    H_DATABASE_bFetchBoolean(FCID(key), &v, nullptr, nullptr);
    return v != FALSE;
}

// Builds a key-down message. The cursor direction matters only to KEY_CURSOR presses, and count
// stands for the repeat count of a held key, which the cursor code uses as its step size.
MSG_KEY_CHANGE key(U32 u32Key, CURSOR_POSITION c = CURSOR_UP, U32 count = 1)
{
    MSG_KEY_CHANGE m{};
    m.key = u32Key;
    m.state = KEY_DOWN;
    m.count = count;
    m.cursor = c;
    return m;
}

// Calls the handler directly on the test's own thread, so database values, clicks and mails can be
// checked as soon as it returns.
void press(U32 u32Key, CURSOR_POSITION c = CURSOR_UP, U32 count = 1)
{
    const MSG_KEY_CHANGE m = key(u32Key, c, count);
    vHandleKeys(&m);
}

// Gives each test a full-window sonar view, an inactive cursor and two filled ping stores. The
// history state is global and outlives a test, so whatever a test changes must be set again in
// SetUp or put back by the test itself or by TearDown.
class Cursor : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldWithWindows();
        keyboardStandIn();
        setView(VIEW_SONAR, SPLIT_FULL_WINDOW);
        vMakeCursorInactive();
        keyMails();
        s_tHistory.u32SystemState = 3;
        s_tPPI.u32PPIZoom = 0;
        s_tHistory.SonarViewInfo.Window[0].Beam = 0;
        s_tHistory.SonarViewInfo.bBottomLockZoom = FALSE;
        // A store pointer left by earlier code is kept; only a null one is pointed at the beam's
        // own store, because the loop below writes through both pointers.
        if (s_tHistory.sBeamInfo[0].pTSUStore == nullptr)
            s_tHistory.sBeamInfo[0].pTSUStore = &s_tHistory.TSUStore[0];
        if (s_tHistory.sBeamInfo[1].pTSUStore == nullptr)
            s_tHistory.sBeamInfo[1].pTSUStore = &s_tHistory.TSUStore[1];
        pStore = s_tHistory.sBeamInfo[0].pTSUStore;
        for (U32 i = 0; i < TSU_STORE_COLUMNS; ++i) {
            TSU_STORE_COLUMN& c = pStore->aTsuStore[i];
            c.fDepthMetres = (float)i; // the depth names the column
            c.HeadingSource = HEADING_SOURCE_GPS;
            c.fHeadingTrueDegrees = 0.0f;
            c.Location = SONAR_PING_LOCATION{TRUE, 1000, 2000};
            // The second beam gets the same columns, so a test that reads either beam starts from
            // the same depths, headings and positions.
            s_tHistory.sBeamInfo[1].pTSUStore->aTsuStore[i] = c;
        }
        // The pane spans x 0 to 795 and y 0 to 400, so its centre in whole pixels is 397, 200.
        // Several expected positions below derive from these numbers.
        CursorWindow = WINDOW_LOCATION{};
        CursorWindow.s32ClipLeft = 0;
        CursorWindow.s32ClipRight = 795;
        CursorWindow.s32ClipBottom = 0;
        CursorWindow.s32ClipTop = 400;
        s_tEnhanceDialogs.bFvEnhanceDialogActive = FALSE;
        s_tEnhanceDialogs.bKvEnhanceDialogActive = FALSE;
        s_tEnhanceDialogs.bSweepEnhanceDialogActive = FALSE;
        // Discards clicks raised so far, so the first check in a test sees only the clicks of its
        // own keys.
        clicks();
    }
    void TearDown() override
    {
        vMakeCursorInactive();
        // The installed navigation table is global. Removing it here keeps it from placing the
        // cursor in the next test, even when a test stops before its own removal.
        SONAR_NEIGHBOURS_vInstallNav(nullptr);
        s_tHistory.u32SystemState = 3;
    }
    // Writes the view and the split to the database, where the key handling finds them. It does
    // not reset the cursor, so a test that changes view with a cursor up makes it inactive first
    // if it wants the next key to centre.
    static void setView(LAYER_ID view, SPLIT_WINDOW_TYPE split)
    {
        setS32("CVEW", view);
        setS32("CVAS", split);
    }
    FULL_SCREEN_TSU* pStore = nullptr;
};

TEST_F(Cursor, FirstKeyCentresLaterKeysMoveByTheRepeatCountWithinThePane)
{
    // The first key only brings the cursor up: despite CURSOR_EAST it lands on the centre, 795 / 2
    // = 397 and 400 / 2 = 200, and asks for KEY_EXIT so that the user can leave it.
    press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(s_tHistory.bCursorActive.load());
    EXPECT_TRUE(boolean("ICAC"));
    EXPECT_EQ(s32("ICPX"), 397);
    EXPECT_EQ(s32("ICPY"), 200);
    EXPECT_TRUE(clicks().good);
    EXPECT_TRUE(has(keyMails(), CMD_ID_REGISTER_FOR_KEYS, KEY_EXIT));

    // The count of 500 is cut to 200, giving 397 - 200 = 197.
    press(KEY_CURSOR, CURSOR_WEST, 500); // held: at most 200 a step, no click
    EXPECT_EQ(s32("ICPX"), 197);
    EXPECT_FALSE(clicks().good);
    // A diagonal moves both axes by the step and each is clamped on its own: x 197 - 200 stops at
    // 0, y 200 + 200 reaches 400. Y grows upwards, so north adds to it.
    press(KEY_CURSOR, CURSOR_NORTH_WEST, 500);
    EXPECT_EQ(s32("ICPX"), 0); // clamped to the pane
    EXPECT_EQ(s32("ICPY"), 400);
    press(KEY_CURSOR, CURSOR_SOUTH_EAST, 3);
    EXPECT_EQ(s32("ICPX"), 3);
    EXPECT_EQ(s32("ICPY"), 397);
}

TEST_F(Cursor, GapsBetweenPanesAreJumped)
{
    setView(VIEW_SONAR_ZOOM, SPLIT_FULL_WINDOW);
    s_tHistory.u32UnZoomedWidth = 400; // zoom window up to 396, main from 400
    CursorWindow.s32ClipLeft = 390;
    CursorWindow.s32ClipRight = 795;
    press(KEY_CURSOR);
    for (int i = 0; i < 300; ++i) {
        press(KEY_CURSOR, i < 150 ? CURSOR_WEST : CURSOR_EAST);
        const S32 x = s32("ICPX");
        EXPECT_FALSE(x > 396 && x < 400) << x;
    }
    // Without this the cursor would still be active and the next key would move it from its old
    // place instead of centring it in the dual-beam pane.
    vMakeCursorInactive();

    setView(VIEW_DUAL_BEAM, SPLIT_FULL_WINDOW);
    CursorWindow.s32ClipLeft = 0;
    CursorWindow.s32ClipRight = 795;
    press(KEY_CURSOR); // x 397
    // One step east from 397 lands on 401, and one step west from there returns to 397, so the
    // cursor never rests on 398 to 400 between the two beams.
    press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(s32("ICPX"), 401);
    press(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(s32("ICPX"), 397);
}

TEST_F(Cursor, HorizontalPanesMapToTheStoredPingAcrossTheRingWrap)
{
    // The next free column is 10, so the newest ping sits in column 9. Since each column's depth
    // equals its index, the published depth tells which column the cursor picked.
    pStore->u32NextFreeColumn = 10;
    press(KEY_CURSOR);
    // From 397 the two steps give 597 and then 797, which is clamped to the right edge at 795.
    press(KEY_CURSOR, CURSOR_EAST, 200);
    press(KEY_CURSOR, CURSOR_EAST, 200); // right edge: the newest ping
    EXPECT_EQ(s32("ICPX"), 795);
    EXPECT_FLOAT_EQ(f32("ICDP"), 9.0f);
    for (int i = 0; i < 4; ++i)
        press(KEY_CURSOR, CURSOR_WEST, 200);
    EXPECT_EQ(s32("ICPX"), 0); // 795 columns back: 10 - 1 - 795 + 820
    EXPECT_FLOAT_EQ(f32("ICDP"), 34.0f);
    // The position comes from the chosen column's own Location, which SetUp filled with a valid
    // 1000, 2000.
    EXPECT_TRUE(boolean("ICLV"));
    EXPECT_EQ(s32("ICLN"), 1000);
    EXPECT_EQ(s32("ICLT"), 2000);
}

TEST_F(Cursor, SidePaneRangeBottomDepthAndMissingNavigation)
{
    // With both sides shown, the pane's centre is range zero and range grows towards either edge.
    // The pane is 400 wide here, so the centre is x 200 and a step of 200 west reaches the left
    // edge at 40 m.
    setView(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW);
    s_tHistory.db_u32SideBeamView = SIDE_BEAM_BOTH;
    s_tHistory.SonarViewInfo.Window[1].fUpperDisplayedMetres = 0.0f;
    s_tHistory.SonarViewInfo.Window[1].fLowerDisplayedMetres = 40.0f;
    CursorWindow.s32ClipLeft = 0;
    CursorWindow.s32ClipRight = 400;
    FULL_SCREEN_TSU* pSide = s_tHistory.sBeamInfo[0].pTSUStore;
    pSide->u32NextFreeColumn = 300;
    // One depth in all columns makes the bottom depth independent of which ping the cursor falls
    // on.
    for (U32 i = 0; i < TSU_STORE_COLUMNS; ++i)
        pSide->aTsuStore[i].fDepthMetres = 1.5f;
    press(KEY_CURSOR); // centre: range 0, on the track
    EXPECT_FLOAT_EQ(f32("ICCD"), 0.0f);
    EXPECT_FLOAT_EQ(f32("ICDP"), 1.5f);
    press(KEY_CURSOR, CURSOR_WEST, 200); // left edge: port, 40 m
    EXPECT_FLOAT_EQ(f32("ICCD"), 40.0f);
    EXPECT_FLOAT_EQ(f32("ICDP"), 0.0f); // off the track
    EXPECT_LT(s32("ICLN"), 1000); // to port (west) of a ping heading north

    // A ping without heading publishes nothing but a frame request.
    for (U32 i = 0; i < TSU_STORE_COLUMNS; ++i)
        pSide->aTsuStore[i].HeadingSource = HEADING_SOURCE_NO_DATA;
    // A range is not negative, so -5 serves as a marker: if it is still there after a key, no
    // range was published. The later steps of this test rely on the same marker.
    setFloat("ICCD", -5.0f);
    press(KEY_CURSOR, CURSOR_EAST, 100);
    EXPECT_FLOAT_EQ(f32("ICCD"), -5.0f);
    // A ping without a position publishes only that position.
    for (U32 i = 0; i < TSU_STORE_COLUMNS; ++i) {
        pSide->aTsuStore[i].HeadingSource = HEADING_SOURCE_GPS;
        pSide->aTsuStore[i].Location = SONAR_PING_LOCATION{FALSE, 7000, 8000};
    }
    // The position is published even though the ping marks it as not valid, while the range keeps
    // its marker.
    press(KEY_CURSOR, CURSOR_EAST, 10);
    EXPECT_FLOAT_EQ(f32("ICCD"), -5.0f);
    EXPECT_EQ(s32("ICLN"), 7000);
    EXPECT_EQ(s32("ICLT"), 8000);
    for (U32 i = 0; i < TSU_STORE_COLUMNS; ++i)
        pSide->aTsuStore[i].Location = SONAR_PING_LOCATION{TRUE, 1000, 2000};
    // An unknown side setting publishes no range and is not fatal.
    for (U32 i = 0; i < TSU_STORE_COLUMNS; ++i)
        pSide->aTsuStore[i].HeadingSource = HEADING_SOURCE_GPS;
    s_tHistory.db_u32SideBeamView = 0;
    press(KEY_CURSOR, CURSOR_EAST, 10);
    EXPECT_FLOAT_EQ(f32("ICCD"), -5.0f);
    s_tHistory.db_u32SideBeamView = SIDE_BEAM_BOTH;
}

// The navigation's geometry, once installed, places the side cursor, and
// the navigation hears the boat and the cursor; removed, the cursor is
// placed by the sonar's own geometry again and nothing is heard.
TEST_F(Cursor, TheNavigationsTablePlacesTheSideCursorAndHearsItUntilRemoved)
{
    // Holds what the navigation callback last received. The call count separates "not called" from
    // "called with zeros".
    struct Heard {
        int calls = 0;
        POINT boat{};
        POINT cursor{};
    };
    // Static because the callbacks are plain function pointers: a lambda that captured a local
    // could not be converted to one.
    static Heard s_heard;
    s_heard = Heard{};
    // Static storage keeps the table alive beyond the test body, until TearDown has removed it.
    // The fixed sine of 0 and cosine of 65536 describe a heading of north whatever angle is asked
    // for, so the side cursor shifts only in x.
    static const SONAR_NAV_CALLS nav = {
        .pfnUpdateCursorDistAndBearing =
            [](const POINT* pBoat, const POINT* pCursor) {
                ++s_heard.calls;
                s_heard.boat = *pBoat;
                s_heard.cursor = *pCursor;
            },
        .pfnIntSin = [](S32) -> S32 { return 0; },
        .pfnIntCos = [](S32) -> S32 { return 65536; },
        .pfnScalingMMPerKm = [](S32) -> U16 { return 2048; }, // twice the sonar's own scale here
    };
    setView(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW);
    s_tHistory.db_u32SideBeamView = SIDE_BEAM_BOTH;
    s_tHistory.SonarViewInfo.Window[1].fUpperDisplayedMetres = 0.0f;
    s_tHistory.SonarViewInfo.Window[1].fLowerDisplayedMetres = 40.0f;
    CursorWindow.s32ClipRight = 400;
    pStore->u32NextFreeColumn = 300;
    for (U32 i = 0; i < TSU_STORE_COLUMNS; ++i)
        pStore->aTsuStore[i].fDepthMetres = 1.5f;
    // The boat's own position, deliberately different from the ping's 1000, 2000, so the callback
    // checks can tell boat and cursor apart.
    setS32("ILON", 500);
    setS32("ILAT", 600);

    // The left edge: 40 m to port of a ping heading north at (1000, 2000).
    SONAR_NEIGHBOURS_vInstallNav(&nav);
    press(KEY_CURSOR);
    // Centring puts x at 200 and this step takes it to 0, the 40 m edge. At the doubled scale that
    // is close to 80 units west, and the code yields 79.
    press(KEY_CURSOR, CURSOR_WEST, 200);
    EXPECT_EQ(s32("ICLN"), 1000 - 79);
    EXPECT_EQ(s32("ICLT"), 2000);
    EXPECT_GE(s_heard.calls, 1);
    EXPECT_EQ(s_heard.boat.x, 500);
    EXPECT_EQ(s_heard.boat.y, 600);
    EXPECT_EQ(s_heard.cursor.x, 1000 - 79);
    EXPECT_EQ(s_heard.cursor.y, 2000);

    SONAR_NEIGHBOURS_vInstallNav(nullptr);
    // Clears the record after removal, so the final count covers only the two keys that follow.
    s_heard = Heard{};
    // The cursor goes from x 0 to 1 and back to 0, so it is placed afresh at the same edge. Only
    // the geometry differs: 39 units west instead of 79.
    press(KEY_CURSOR, CURSOR_EAST, 1);
    press(KEY_CURSOR, CURSOR_WEST, 200);
    EXPECT_EQ(s32("ICLN"), 1000 - 39);
    EXPECT_EQ(s32("ICLT"), 2000);
    EXPECT_EQ(s_heard.calls, 0);
}

TEST_F(Cursor, The360CursorStaysInsideThePictureAndReadsBearings)
{
    setView(VIEW_PPI_DISPLAY, SPLIT_FULL_WINDOW);
    s_tHistory.bMSSDeployed = TRUE;
    s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
    s_tPPI.u32360HeadingOffsetEnabled = 0;
    s_tPPI.u32PPIZoom = 0;
    s_tPPI.PPIDisplayDescriptor.CenterX = 400;
    s_tPPI.PPIDisplayDescriptor.CenterY = 300;
    // Centre radius 2 plus width 100 gives a picture radius of 102 pixels, the limit checked at
    // the end of this test.
    s_tPPI.PPIDisplayDescriptor.u32CenterRadius = 2;
    s_tPPI.PPIDisplayDescriptor.u32Width = 100;
    press(KEY_CURSOR);
    EXPECT_TRUE(boolean("ICAC"));
    EXPECT_EQ(s32("ICPX"), 400);
    struct Case {
        CURSOR_POSITION dir;
        float bearing;
    } cases[] = {{CURSOR_NORTH, 0.0f}, {CURSOR_EAST, 90.0f}, {CURSOR_SOUTH, 180.0f}, {CURSOR_WEST, 270.0f}};
    for (const Case& c : cases) {
        // Each direction starts from the middle again; otherwise the offset left by the previous
        // one would skew the bearing. Ten presses of 5 then put the cursor 50 pixels out.
        s_tPPI.pt360CursorOffset = POINT{0, 0};
        for (int i = 0; i < 10; ++i)
            press(KEY_CURSOR, c.dir, 5);
        EXPECT_NEAR(f32("ICMB"), c.bearing, 0.01f) << c.dir;
        // The fallback of -1 would fail this check, so it proves that a distance was published.
        EXPECT_GT(f32("ICMD", -1.0f), -0.5f);
    }
    clicks();
    // Unchecked, 30 diagonal steps of 5 would reach 150 on each axis, about 212 pixels out. The
    // cursor has to stop within 102, and the refused steps give the bad click.
    for (int i = 0; i < 30; ++i)
        press(KEY_CURSOR, CURSOR_NORTH_EAST, 5);
    const POINT o = s_tPPI.PPIDisplayDescriptor.s32CursorOffset;
    EXPECT_LE(std::hypot((double)o.x, (double)o.y), 102.0);
    EXPECT_TRUE(clicks().bad);
}

// Adds the state of a deployed 360 unit on top of the base fixture. The base SetUp must run first,
// because it selects the sonar view that this one replaces.
class Cursor360 : public Cursor {
protected:
    void SetUp() override
    {
        Cursor::SetUp();
        setView(VIEW_PPI_DISPLAY, SPLIT_FULL_WINDOW);
        s_tHistory.bMSSDeployed = TRUE;
        s_tPPI.bMSSRetracting = FALSE;
        s_tPPI.bLockedPosValid = FALSE;
        s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
        s_tPPI.u32360HeadingOffsetEnabled = 0;
        s_tPPI.PPIDisplayDescriptor.CenterX = 400;
        s_tPPI.PPIDisplayDescriptor.CenterY = 300;
        s_tPPI.PPIDisplayDescriptor.u32CenterRadius = 2;
        s_tPPI.PPIDisplayDescriptor.u32Width = 300;
        // This scale turns 50 pixels into 50 / 0.1 = 500 m.
        s_tPPI.fPPIPixelsPerMM = 0.1f; // 10 Mercator metres a pixel
        setS32("YMHL", 0);
        H_DATABASE_bUpdateEverythingBoolean(FCID("SNIM"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    void TearDown() override
    {
        // The base class clears the cursor and navigation first; the lines after it reset the
        // sweep, offset, retract and lock flags, which would otherwise change how keys are handled
        // in tests that use the plain fixture.
        Cursor::TearDown();
        s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
        s_tPPI.u32360HeadingOffsetEnabled = 0;
        s_tPPI.bMSSRetracting = FALSE;
        s_tPPI.bMSSDataLocked = FALSE;
    }
};

TEST_F(Cursor360, TheCursorsPositionTurnsWithTheHeadingAroundTheBoat)
{
    s_tHistory.u32SystemState = STATE_SIMULATION; // "IHDG" without a compass
    // Each row rotates the same upward offset by the heading: at 90 degrees the 500 m ahead
    // becomes 500 m east. In the last row 20038000 + 500 passes the date line, so one full
    // circumference of 40076600 is subtracted.
    struct Case {
        float heading;
        S32 boatX;
        S32 wantX, wantY; // 50 pixels straight up the picture is 500 m ahead
    } cases[] = {
        {0.0f, 1000, 1000, 2500},
        {90.0f, 1000, 1500, 2000},
        {180.0f, 1000, 1000, 1500},
        {270.0f, 1000, 500, 2000},
        {90.0f, 20038000, 20038500 - 40076600, 2000}, // east across the date line
    };
    for (const Case& c : cases) {
        // Makes the first key of each case centre the cursor on the boat, so offsets do not add up
        // from case to case.
        vMakeCursorInactive();
        setS32("ILON", c.boatX);
        setS32("ILAT", 2000);
        setFloat("IHDG", c.heading);
        // A marker that no expected value equals, so a position left over from the previous case
        // cannot pass.
        setS32("ICLN", -1);
        press(KEY_CURSOR);
        for (int i = 0; i < 10; ++i)
            press(KEY_CURSOR, CURSOR_NORTH, 5);
        EXPECT_NEAR(s32("ICLN"), c.wantX, 1) << c.heading << " " << c.boatX;
        EXPECT_NEAR(s32("ICLT"), c.wantY, 1) << c.heading << " " << c.boatX;
        EXPECT_TRUE(boolean("ICLV"));
    }

    // Outside simulation the compass is needed; without it (and without a
    // frozen picture) the position is not touched.
    s_tHistory.u32SystemState = 3;
    H_DATABASE_vDeleteEntry(FCID("IHDC"));
    setS32("ICLN", -1);
    // This key still moves the cursor, from 50 to 55 pixels up, although no position is published
    // for it.
    press(KEY_CURSOR, CURSOR_NORTH, 5);
    EXPECT_EQ(s32("ICLN"), -1);
    // The frozen picture's boat and heading stand in for the live ones.
    s_tPPI.ptLockedPosition = POINT{5000, 6000};
    s_tPPI.fLockedHeading = 0.0f;
    s_tPPI.bLockedPosValid = TRUE;
    // Brings the offset from 55 back to 50 pixels up, which is 500 m ahead. With the locked
    // heading of 0 that gives y 6000 + 500 = 6500.
    press(KEY_CURSOR, CURSOR_SOUTH, 5);
    EXPECT_NEAR(s32("ICLN"), 5000, 1);
    EXPECT_NEAR(s32("ICLT"), 6500, 1);
    s_tPPI.bLockedPosValid = FALSE;
}

TEST_F(Cursor360, ARetractingUnitRefusesTheCursorAndTheZoom)
{
    s_tPPI.bMSSRetracting = TRUE;
    setU32("PPIZ", 1);
    for (U32 k : {KEY_CURSOR, KEY_ZOOM_IN}) {
        // Emptied for each key, so the bad click of the first cannot pass for the second's.
        clicks();
        press(k);
        EXPECT_TRUE(clicks().bad) << k;
    }
    EXPECT_FALSE(s_tHistory.bCursorActive.load());
    EXPECT_EQ(u32("PPIZ"), 1u);
    // Clearing the flag is enough for the cursor to be accepted again; the refused keys left no
    // state behind that blocks it.
    s_tPPI.bMSSRetracting = FALSE;
    press(KEY_CURSOR);
    EXPECT_TRUE(s_tHistory.bCursorActive.load());
}

TEST_F(Cursor360, ExitLeavesAnAreaLayoutAndTheHeadingOffsetSetting)
{
    MSS_STATUS_DESCRIPTOR& m = s_MSSObject;
    // An area laid out while another was in force goes back to that one.
    m.SweepingSetting = ISOLATE_SWEEP_SETTING;
    m.bIsLastSweepFull = FALSE;
    m.s32SweepStartSaved = 300;
    m.s32SweepRangeSaved = 100;
    m.s32SweepStart = 900;
    m.s32SweepRange = 400;
    keyMails();
    press(KEY_EXIT);
    EXPECT_EQ(m.SweepingSetting, ISOLATE_SWEEP_ON);
    EXPECT_EQ(m.s32SweepStart, 300);
    EXPECT_EQ(m.s32SweepRange, 100);
    EXPECT_EQ(s32("YASS"), (S32)ISOLATE_SWEEP_ON);
    EXPECT_EQ(s32("YISR"), 100);
    EXPECT_TRUE(has(keyMails(), CMD_ID_UNREGISTER_FOR_KEYS, KEY_EXIT));
    // After the full circle it goes back to the full circle.
    m.SweepingSetting = ISOLATE_SWEEP_SETTING;
    m.bIsLastSweepFull = TRUE;
    press(KEY_EXIT);
    EXPECT_EQ(m.SweepingSetting, SWEEP_SETTING_OFF);
    EXPECT_EQ(s32("YASS"), 0);

    // The heading-offset setting ends without keeping the unconfirmed angle.
    s_tPPI.u32360HeadingOffsetEnabled = 1;
    setU32("MHLE", 1);
    setS32("YMHL", 12);
    // The angle being edited is 25 while the stored one is 12. Leaving must bring the live value
    // back to 12.
    s_tPPI.s32HeadingOffsetDegrees = 25;
    setS32("YQSS", 77);
    keyMails();
    clicks();
    press(KEY_EXIT);
    EXPECT_EQ(u32("MHLE"), 0u);
    EXPECT_EQ(s_tPPI.s32HeadingOffsetDegrees.load(), 12);
    EXPECT_EQ(s32("YQSS"), -1);
    EXPECT_EQ(s32("YQSR"), -1);
    const auto mails = keyMails();
    EXPECT_TRUE(has(mails, CMD_ID_UNREGISTER_FOR_KEYS, KEY_INFO));
    EXPECT_TRUE(has(mails, CMD_ID_UNREGISTER_FOR_KEYS, KEY_EXIT));
    // Leaving the heading-offset setting is silent: neither click is given.
    const Clicks c = clicks();
    EXPECT_FALSE(c.good || c.bad);
}

TEST_F(Cursor360, InfoConfirmsAnAreaAndLaysAQuickSweepInsideIt)
{
    MSS_STATUS_DESCRIPTOR& m = s_MSSObject;
    m.SweepingSetting = ISOLATE_SWEEP_SETTING;
    // Starts from the full sweep, so the published SWEEP_IN_AREA must come from the confirmation.
    m.SweepStatus = FULL_SWEEP;
    m.s32SweepStart = 500;
    m.s32SweepRange = 200;
    keyMails();
    press(KEY_INFO);
    EXPECT_EQ(m.SweepingSetting, ISOLATE_SWEEP_ON);
    EXPECT_EQ(u32("YSPL"), (U32)SWEEP_IN_AREA);
    EXPECT_TRUE(has(keyMails(), CMD_ID_UNREGISTER_FOR_KEYS, KEY_EXIT));

    // The area runs from 300 up to 500; the sweep line is one edge of the
    // quick sweep, the area's edge the transducer came from the other.
    struct Case {
        BOOLEAN clockwise;
        S32 line;
        bool taken;
        S32 wantStart, wantRange;
    } cases[] = {
        {FALSE, 470, false, 0, 0},  // 30 sectors before the clockwise edge
        {FALSE, 400, true, 500, 100},
        {TRUE, 320, false, 0, 0},   // 20 sectors past the counter-clockwise edge
        {TRUE, 350, true, 350, 50},
    };
    for (const Case& c : cases) {
        m.SweepingSetting = ISOLATE_SWEEP_ON;
        m.SweepStatus = SWEEP_IN_AREA;
        m.s32SweepStart = 500;
        m.s32SweepRange = 200;
        s_tPPI.bClockwise = c.clockwise;
        s_tPPI.s32PPISector = c.line;
        setS32("YQSS", -1);
        setS32("YQSR", -1);
        // The status marker is overwritten in refused cases too, because the key publishes the
        // sweep status either way.
        setU32("YSPL", 99);
        keyMails();
        clicks();
        press(KEY_INFO);
        EXPECT_EQ(u32("YSPL"), (U32)SWEEP_IN_AREA) << c.line;
        if (!c.taken) {
            EXPECT_TRUE(clicks().bad) << c.line;
            EXPECT_EQ(m.SweepingSetting, ISOLATE_SWEEP_ON) << c.line;
            EXPECT_EQ(s32("YQSS"), -1) << c.line;
            continue;
        }
        EXPECT_EQ(m.SweepingSetting, QUICK_SWEEP_IN_ISOLATE_SETTING) << c.line;
        EXPECT_EQ(m.s32QuickSweepRangeInIsolate, c.wantRange) << c.line;
        EXPECT_EQ(s32("YQSS"), c.wantStart) << c.line;
        EXPECT_EQ(s32("YQSR"), c.wantRange) << c.line;
        EXPECT_TRUE(has(keyMails(), CMD_ID_REGISTER_FOR_KEYS, KEY_EXIT)) << c.line;
        // The left edge is recorded only for the counter-clockwise sweep, where it is the sweep
        // line itself.
        EXPECT_EQ(s_tPPI.bQuickSweepLeftEdgeSet.load() != FALSE, !c.clockwise) << c.line;
        if (!c.clockwise) {
            EXPECT_EQ(s_tPPI.s32QuickSweepLeftEdge.load(), c.line);
        }
    }
}

TEST_F(Cursor, AStatementOnScreenTakesTheKeyFirst)
{
    T_N_HISTORY_CONF_vSetup("Note", nullptr, nullptr, 0, 0);
    // The notice consumes this key whole, so it takes a second press to bring the cursor up.
    press(KEY_CURSOR);
    EXPECT_FALSE(s_tHistory.bCursorActive.load()); // the key removed the notice
    EXPECT_FALSE(t_n_history_conf::sSnapshot().bUp);
    press(KEY_CURSOR);
    EXPECT_TRUE(s_tHistory.bCursorActive.load());
}

TEST_F(Cursor, LeavingTheCursorDuringPlaybackRestoresThePlaybackMode)
{
    s_tHistory.u32SystemState = 11;
    setU32("CPSP", 2);
    // Bringing the cursor up during playback switches the mode from 2 to 6, and the earlier mode
    // has to be remembered for KEY_EXIT to put back.
    press(KEY_CURSOR);
    EXPECT_EQ(u32("CPSP"), 6u);
    press(KEY_EXIT);
    EXPECT_EQ(u32("CPSP"), 2u);
    EXPECT_FALSE(boolean("ICAC"));
    EXPECT_TRUE(has(keyMails(), CMD_ID_UNREGISTER_FOR_KEYS, KEY_EXIT));
}

// ---- Keys ----

TEST_F(Cursor, ZoomKeysStepTheirLevelOrAreRefused)
{
    setView(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW);
    s_tHistory.db_u32SideBeamView = SIDE_BEAM_BOTH;
    press(KEY_CURSOR);
    // Level 3 is the top for the side view: zooming in leaves it unchanged with a bad click, while
    // zooming out still works.
    setU32("ISIZ", 3);
    clicks();
    press(KEY_ZOOM_IN);
    EXPECT_EQ(u32("ISIZ"), 3u);
    EXPECT_TRUE(clicks().bad);
    press(KEY_ZOOM_OUT);
    EXPECT_EQ(u32("ISIZ"), 2u);
    EXPECT_TRUE(clicks().good);
    vMakeCursorInactive();

    setView(VIEW_PPI_DISPLAY, SPLIT_FULL_WINDOW);
    s_tHistory.bMSSDeployed = TRUE;
    s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
    s_tPPI.PPIDisplayDescriptor.u32Width = 840;
    setU32("PPIZ", 2);
    press(KEY_ZOOM_IN); // 2 x 72 + 840 = 984 is not below 976
    EXPECT_EQ(u32("PPIZ"), 2u);
    EXPECT_TRUE(clicks().bad);
    // With the narrower picture 2 x 72 + 800 = 944 is below 976, so the step is taken. The new
    // level must reach both the database and the drawing state.
    s_tPPI.PPIDisplayDescriptor.u32Width = 800;
    press(KEY_ZOOM_IN);
    EXPECT_EQ(u32("PPIZ"), 3u);
    EXPECT_EQ(s_tPPI.u32PPIZoom.load(), 3u);

    setView(VIEW_SONAR_ZOOM, SPLIT_FULL_WINDOW);
    setU32("SSZL", 1);
    // While the zoom is locked to the bottom, the zoom key is refused and the level stays at 1.
    s_tHistory.SonarViewInfo.bBottomLockZoom = TRUE;
    clicks();
    press(KEY_ZOOM_IN);
    EXPECT_EQ(u32("SSZL"), 1u);
    EXPECT_TRUE(clicks().bad);
    s_tHistory.SonarViewInfo.bBottomLockZoom = FALSE;
    press(KEY_ZOOM_IN);
    EXPECT_EQ(u32("SSZL"), 2u);
    press(KEY_CURSOR);
    press(KEY_ZOOM_OUT); // the cursor does not take the zoom view's keys
    EXPECT_EQ(u32("SSZL"), 1u);
}

TEST_F(Cursor, ExitWithNothingActiveResamplesAndClicks)
{
    // Cleared first, so the flag found set afterwards was raised by this key.
    s_tHistory.bForceResample = FALSE;
    s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
    press(KEY_EXIT);
    EXPECT_TRUE(s_tHistory.bForceResample.load());
    EXPECT_TRUE(clicks().good);
}

TEST_F(Cursor, SweepAreaAndHeadingOffsetEdits)
{
    setView(VIEW_PPI_DISPLAY, SPLIT_FULL_WINDOW);
    s_tPPI.u32360HeadingOffsetEnabled = 0;
    s_MSSObject.SweepingSetting = ISOLATE_SWEEP_SETTING;
    // North and south move both edges by the step, so the range changes by twice that: 100 becomes
    // 80 and the start 390. At the limits the range stops at 44 or 798 and the start stays put.
    // East and west turn the area without resizing it, and the start wraps at 1600: 1595 + 10
    // becomes 5.
    struct Case {
        S32 start, range;
        CURSOR_POSITION dir;
        U32 step;
        S32 wantStart, wantRange;
    } cases[] = {
        {400, 50, CURSOR_NORTH, 10, 400, 44},
        {400, 790, CURSOR_SOUTH, 5, 400, 798},
        {1595, 200, CURSOR_EAST, 10, 5, 200},
        {5, 200, CURSOR_WEST, 10, 1595, 200},
        {400, 100, CURSOR_NORTH, 10, 390, 80},
    };
    for (const Case& c : cases) {
        s_MSSObject.s32SweepStart = c.start;
        s_MSSObject.s32SweepRange = c.range;
        press(KEY_CURSOR, c.dir, c.step);
        EXPECT_EQ(s_MSSObject.s32SweepStart, c.wantStart) << c.start << " " << c.range;
        EXPECT_EQ(s_MSSObject.s32SweepRange, c.wantRange) << c.start << " " << c.range;
    }

    s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
    s_tPPI.u32360HeadingOffsetEnabled = 1;
    s_tPPI.s32HeadingOffsetDegrees = 28;
    // 28 + 5 is cut to 30, and a further step east stays there.
    press(KEY_CURSOR, CURSOR_EAST, 5);
    EXPECT_EQ(s_tPPI.s32HeadingOffsetDegrees.load(), 30);
    press(KEY_CURSOR, CURSOR_EAST, 5);
    EXPECT_EQ(s_tPPI.s32HeadingOffsetDegrees.load(), 30);
    s_tPPI.u32360HeadingOffsetEnabled = 0;
    s_tPPI.bMSSDataLocked = FALSE;
}

TEST_F(Cursor, InfoOnANarrowQuickSweepIsRefusedAndStillPublishesTheStatus)
{
    setView(VIEW_PPI_DISPLAY, SPLIT_FULL_WINDOW);
    s_tHistory.bMSSDeployed = TRUE;
    s_tPPI.u32360HeadingOffsetEnabled = 0;
    s_MSSObject.SweepingSetting = QUICK_SWEEP_SETTING;
    s_MSSObject.SweepStatus = FULL_SWEEP;
    // 44 is the widest range still refused and 45 the narrowest accepted, so the two halves of the
    // test pin the limit from both sides.
    s_MSSObject.s32SweepRange = 44;
    // A marker value: the refused key must still replace it with the current sweep status.
    setU32("YSPL", 99);
    press(KEY_INFO);
    EXPECT_TRUE(clicks().bad);
    EXPECT_EQ(s_MSSObject.SweepingSetting, QUICK_SWEEP_SETTING);
    EXPECT_EQ(u32("YSPL"), (U32)FULL_SWEEP);
    s_MSSObject.s32SweepRange = 45;
    press(KEY_INFO);
    EXPECT_EQ(s_MSSObject.SweepingSetting, QUICK_SWEEP_ON);
    EXPECT_EQ(u32("YSPL"), (U32)SWEEP_IN_AREA);
    s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
}

TEST_F(Cursor, KeelviewDialogStopsAtItsLastItemAndItsTopValue)
{
    // Raising the flag and choosing an item is enough to route cursor keys to the dialog: south
    // moves down the items and east or west changes the selected item's value.
    s_tEnhanceDialogs.bKvEnhanceDialogActive = TRUE;
    s_tEnhanceDialogs.s32KvActiveDialogItem = 1;
    press(KEY_CURSOR, CURSOR_SOUTH);
    press(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_EQ(s_tEnhanceDialogs.s32KvActiveDialogItem.load(), 3);
    clicks();
    press(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_EQ(s_tEnhanceDialogs.s32KvActiveDialogItem.load(), 3);
    EXPECT_TRUE(clicks().bad);
    // Item 3 is put at its top value, so east is refused and leaves 3 in place. West then lowers
    // it to 2, which also shows that the refused key changed nothing.
    H_DATABASE_bUpdateEverythingU32(s_fcidKvEnhanceId[3], 3, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(clicks().bad);
    press(KEY_CURSOR, CURSOR_WEST);
    EXPECT_TRUE(clicks().good);
    U32 v = 0;
    H_DATABASE_bFetchU32(s_fcidKvEnhanceId[3], &v, nullptr, nullptr);
    EXPECT_EQ(v, 2u);
    press(KEY_EXIT);
    EXPECT_FALSE(s_tEnhanceDialogs.bKvEnhanceDialogActive.load());
}

} // namespace
