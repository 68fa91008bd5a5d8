// The history's playback operations: the direction of each mode, turning
// the direction and the end fill, and the time stamps of the columns at
// the edge a playback continues from.
#include "sonar/tests/history_world.h"

#include "graphics/g_bmp.h"
#include "graphics/g_pixel.h"
#include "kernel/l_sema.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/ping/t_n_ping.h"
#include "ui/u_view.h"

using namespace history_test;
using namespace t_n_history;

namespace {

// Fixture for the tests that change the shared history state. The direction and the end fill live
// in that global state, so SetUp and TearDown both put them back to forward and no fill.
class HistoryPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldWithWindows();
        // This call can itself raise redraw triggers when the direction or fill differs from the
        // one before, so the flags are cleared after it and not before. anyTrigger then reports
        // only what the test caused.
        T_N_HISTORY_vSetReverseScroll(FALSE, FALSE);
        for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
            w.bTriggerTotalScreenUpdate = FALSE;
    }
    void TearDown() override { T_N_HISTORY_vSetReverseScroll(FALSE, FALSE); }

    static bool anyTrigger()
    {
        for (const SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
            if (w.bTriggerTotalScreenUpdate)
                return true;
        return false;
    }
};

TEST(HistoryPlaybackDirection, EachModeScrollsItsWay)
{
    // In the rows with a fixed direction, current is the opposite of the expected result, so
    // handing current back unchanged would fail them. Mode 6 appears with both values to show that
    // it really follows current.
    struct Case {
        U32 mode;
        BOOLEAN current;
        BOOLEAN reverse;
    } cases[] = {
        {6, FALSE, FALSE}, {6, TRUE, TRUE},   // paused: as it is
        {12, FALSE, TRUE},                    // end fill: reverse
        {13, TRUE, FALSE},                    // stop: forward
        {2, FALSE, TRUE},  {5, FALSE, TRUE},  // the reverse modes
        {7, TRUE, FALSE},  {10, TRUE, FALSE}, // the forward modes
        {1, TRUE, TRUE},   {11, FALSE, FALSE}, {14, TRUE, TRUE}, {15, TRUE, TRUE}, {16, FALSE, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T_N_PING_bReverseScrollForMode(c.mode, c.current), c.reverse) << "mode " << c.mode;
}

TEST_F(HistoryPlayback, SettingTheSameDirectionAndFillDoesNothing)
{
    // 77 is a marker: it survives only if the call publishes nothing.
    setU32("CTCU", 77);
    T_N_HISTORY_vSetReverseScroll(FALSE, FALSE);
    EXPECT_FALSE(anyTrigger());
    EXPECT_EQ(u32("CTCU"), 77u);
    T_N_HISTORY_vSetReverseScroll(TRUE, FALSE);
    EXPECT_TRUE(anyTrigger()) << "a turn redraws";
    // The turn has just raised triggers. Without clearing them the repeated call below could not
    // be shown to raise none.
    for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
        w.bTriggerTotalScreenUpdate = FALSE;
    T_N_HISTORY_vSetReverseScroll(TRUE, FALSE);
    EXPECT_FALSE(anyTrigger());
}

TEST_F(HistoryPlayback, EnteringTheEndFillPublishesZeroAndEmptiesThePictures)
{
    setU32("CTCU", 77);
    SONAR_WINDOW& w = s_tHistory.SonarViewInfo.Window[0];
    ASSERT_NE(w.ScreenHistory.pBmp, nullptr);
    G_BMP_vSet(w.ScreenHistory.pBmp, 0x1234);
    w.ScreenHistory.u16NextFreeColumn = 300;
    // With 5 as the next free column, column 4 is the newest one, and its stamp of 99 has to be
    // wiped together with the index.
    s_tHistory.TSUStore[0].u32NextFreeColumn = 5;
    s_tHistory.TSUStore[0].aTsuStore[4].u32TimeStamp = 99;
    // Takes a frame request left by the set up without waiting for one, so that the take after the
    // call can only succeed through the call itself.
    L_SEMA_WaitTicks(SEMA_VIEW_UPDATE, 0);
    T_N_HISTORY_vSetReverseScroll(TRUE, TRUE);
    EXPECT_EQ(u32("CTCU"), 0u);
    EXPECT_EQ(L_SEMA_WaitTicks(SEMA_VIEW_UPDATE, 0), 0) << "a frame is asked for";
    EXPECT_EQ(w.ScreenHistory.u16NextFreeColumn, 0);
    EXPECT_EQ(s_tHistory.TSUStore[0].u32NextFreeColumn, 0u);
    EXPECT_EQ(s_tHistory.TSUStore[0].aTsuStore[4].u32TimeStamp, 0u);
    EXPECT_EQ(*G_PIXEL_pcolLogical(w.ScreenHistory.pBmp, 10, 10), s_tHistory.BackGroundColor.load());
    EXPECT_EQ(*G_PIXEL_pcolLogical(w.ScreenHistory.pBmp, 700, 500), s_tHistory.BackGroundColor.load());
    EXPECT_TRUE(anyTrigger());
    T_N_HISTORY_vSetReverseScroll(FALSE, FALSE);
}

TEST_F(HistoryPlayback, TheLookUpTakesTheNewestColumnForwardAndTheOneAfterTheNextInReverse)
{
    for (U32 b = 0; b < SONAR_STORED_BEAMS; ++b) {
        // The columns form a ring. With 0 as the next free one, the newest is 0 - 1, which wraps
        // to 819, and the reverse look-up takes 0 + 1 = 1.
        s_tHistory.TSUStore[b].u32NextFreeColumn = 0;
        s_tHistory.TSUStore[b].aTsuStore[819].u32TimeStamp = 8190 + b;
        s_tHistory.TSUStore[b].aTsuStore[1].u32TimeStamp = 10 + b;
    }
    // Beam 2 covers the case without a wrap: 5 - 1 = 4 gives 444 forward and 5 + 1 = 6 gives 666
    // in reverse. Its own index also shows that the look-up works per beam.
    s_tHistory.TSUStore[2].u32NextFreeColumn = 5;
    s_tHistory.TSUStore[2].aTsuStore[4].u32TimeStamp = 444;
    s_tHistory.TSUStore[2].aTsuStore[6].u32TimeStamp = 666;
    U32 stamps[4] = {};
    T_N_HISTORY_vLookupColumnPingTimeStamps(FALSE, stamps);
    EXPECT_EQ(stamps[0], 8190u);
    EXPECT_EQ(stamps[1], 8191u);
    EXPECT_EQ(stamps[2], 444u);
    EXPECT_EQ(stamps[3], 8193u);
    T_N_HISTORY_vLookupColumnPingTimeStamps(TRUE, stamps);
    EXPECT_EQ(stamps[0], 10u);
    EXPECT_EQ(stamps[2], 666u);
    EXPECT_EQ(stamps[3], 13u);
}

} // namespace
