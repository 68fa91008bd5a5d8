// The 360 unit's actions and state: what deploy, retract and the sweep
// areas write for the unit, the statements they show, and the sweep mode
// that follows the view.
#include "sonar/history/t_n_history_mss.h"

#include "sonar/history/t_n_history_conf.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_ppi_private.h"
#include "sonar/history/t_n_history_sweep_private.h"
#include "sonar/tests/history_world.h"
#include "sonar/tests/transducer_mail_log.h"

#include "accessories/t_alarm.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"

#include <gtest/gtest.h>

namespace history_test {
namespace {

using namespace t_n_history;

// SetUp stores this number under both TVUE and TMNU, so view and menu mail land in one box. The
// menu checks read it, and flush empties it between steps.
constexpr MBOX VIEW_STANDIN = 61;
// What the u32 reader gives for a key without an entry. SetUp deletes the unit's keys, so a test
// that still reads this value shows that the action wrote nothing there.
constexpr U32 ABSENT = 0xDEADBEEF;

// Asking also consumes the signal, since a successful wait takes the semaphore. Asking twice after
// one key click therefore gives true and then false, and flush uses the same call just to discard
// leftovers.
bool signalled(SEMA sema) { return L_SEMA_WaitTicks(sema, 1) == 0; }

// Receiving hands over the message memory, so each one has to be freed here. The loop ends at the
// null that an empty box returns.
void drain(MBOX box)
{
    while (MSGHEADER* p = L_MBOX_Receive(box))
        H_MEMORY_vFree(p);
}

// Reads a signed entry, or the given default when there is none. The default is -99999 because -1,
// 0 and -1600 are real values in these tests. The array reference makes the compiler refuse a key
// literal that is not four characters long.
S32 s32(const char (&key)[5], S32 absent = -99999)
{
    S32 value = absent;
    H_DATABASE_bFetchS32(FCID(key), &value, nullptr, nullptr);
    return value;
}

// The keys the deploy, retract and sweep actions may write. SetUp deletes them and unitKeysWritten
// counts those that came back, so a test can also show that an action wrote nothing beyond what it
// names. A key left out of this table escapes that count.
const FOURCHARID UNIT_KEYS[] = {FCID("YMDR"), FCID("YMRR"), FCID("YSPL"), FCID("YASS"), FCID("YISS"), FCID("YISR"),
                                FCID("YISO"), FCID("YQSO"), FCID("YQSS"), FCID("YQSR"), FCID("MSSS"), FCID("MBMS"),
                                FCID("YHM1"), FCID("MHLE"), FCID("YSSR"), FCID("SSSR")};

// The history's state objects and the database are global and outlive a test, so the fixture puts
// the fields it uses back to a retracted, unconnected unit with no sweep area. Fields it does not
// assign, such as CurrentView and bSweepingUsedAsSide, are restored by the tests that change them.
class Mss : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldWithWindows();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        keyboardStandIn();
        setU32("TVUE", VIEW_STANDIN);
        setU32("TMNU", VIEW_STANDIN);
        T_N_HISTORY_CONF_vReset(0);
        for (FOURCHARID k : UNIT_KEYS)
            H_DATABASE_vDeleteEntry(k);
        // Cleared apart from UNIT_KEYS because these are inputs that tests set themselves. In the
        // table they would be counted as written by the action under test.
        H_DATABASE_vDeleteEntry(FCID("YST3"));
        H_DATABASE_vDeleteEntry(FCID("YMHL"));
        // Neither the quick menu (2) nor the main menu (3) is open, and the view is not a 360 one.
        // Tests that depend on a menu or on the 360 view set these keys again.
        setU32("CMNU", 0);
        setU32("CVEW", 1);
        // Ordinary operation. Tests switch to 4 for simulation and 11 for playback, where the
        // unit's reports and requests are handled differently.
        s_tHistory.u32SystemState = 3;
        s_tHistory.bMSSDeployed = FALSE;
        s_tHistory.bMSSConnected = FALSE;
        s_tHistory.bPodIsBowMounted = FALSE;
        s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
        s_MSSObject.SweepStatus = SWEEP_NO_PINGING;
        s_MSSObject.s32SweepStartSaved = -1;
        s_MSSObject.s32SweepRangeSaved = -1;
        s_MSSObject.bLastSonarIsSweepingView = FALSE;
        s_tPPI.u32360HeadingOffsetEnabled = 0;
        s_tPPI.bQuickSweepLeftEdgeSet = FALSE;
        // Comes last, because the resets above may themselves send mail or click, and a test must
        // begin with empty boxes and no pending signal.
        flush();
    }
    void TearDown() override
    {
        T_N_HISTORY_CONF_vReset(0);
        // The side source test arms both timers. Left running, they could fire during a later test
        // and change its sweep mode.
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_SIDE_POSITION_LOCK));
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_START_SWEEPING));
        s_tHistory.u32SystemState = 3;
        flush();
    }
    static void flush()
    {
        drain(KEYBOARD_STANDIN);
        drain(VIEW_STANDIN);
        drain(HISTORY_MAILBOX);
        // The answer is ignored on purpose: the wait is here to use up a click that is still
        // pending.
        signalled(SEMA_KEYCLICK_GOOD);
        signalled(SEMA_KEYCLICK_BAD);
    }
    static int unitKeysWritten()
    {
        int n = 0;
        // With null for the outputs, the fetch just tells whether the entry exists. A key written
        // as 0 therefore still counts as written.
        for (FOURCHARID k : UNIT_KEYS)
            n += H_DATABASE_bFetch(k, nullptr, nullptr, nullptr) ? 1 : 0;
        return n;
    }
};

// The fixture leaves the unit retracted, so this request has nothing to do: it gives the bad
// click, writes no key and puts up no notice. The main menu case below goes through instead.
TEST_F(Mss, RetractFromTheQuickMenuWhileRetractedIsRefused)
{
    setU32("CMNU", 2);
    T_N_HISTORY_vRetractAction();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(unitKeysWritten(), 0);
    EXPECT_FALSE(t_n_history_conf::sSnapshot().bUp);
}

// Retracting first drops the sweep areas, with 0 for the isolated area and -1 for the quick
// sweep's start and range, and then makes the request. YMDR and YMRR are opposite requests, so one
// is cleared as the other is set.
TEST_F(Mss, RetractFromTheMainMenuResetsTheAreaAndRequestsRetract)
{
    setU32("CMNU", 3);
    s_tHistory.bMSSConnected = TRUE;
    s_tHistory.bMSSDeployed = TRUE;
    T_N_HISTORY_vRetractAction();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(s32("YISR"), 0);
    EXPECT_EQ(s32("YISS"), 0);
    EXPECT_EQ(s32("YASS"), 0);
    EXPECT_EQ(u32("YQSO"), 0u);
    EXPECT_EQ(s32("YQSS"), -1);
    EXPECT_EQ(s32("YQSR"), -1);
    EXPECT_EQ(u32("YSPL"), 1u);
    EXPECT_EQ(u32("YMDR"), 0u);
    EXPECT_EQ(u32("YMRR"), 1u);
    EXPECT_EQ(u32("MSSS"), ABSENT) << "the unit reports its own state";
    EXPECT_TRUE(s_tPPI.bMSSRetracting.load());
    const auto s = t_n_history_conf::sSnapshot();
    EXPECT_TRUE(s.bUp) << "the retracting notice";
    EXPECT_EQ(s.u8Mode, 0);
    // A self-close time is set because this is a notice in mode 0, not a question that waits for
    // Yes or No.
    EXPECT_NE(s.u32SelfClose, 0u);
}

// Without a real unit nothing would answer a request, so the action writes the deployed state 2
// into MSSS itself. The count of 1 proves that YMDR, YMRR and YSPL stay untouched, unlike in the
// next test.
TEST_F(Mss, DeployInSimulationWritesOnlyTheUnitState)
{
    s_tHistory.u32SystemState = 4;
    s_tHistory.bMSSConnected = TRUE;
    T_N_HISTORY_vDeployAction();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(u32("MSSS"), 2u);
    EXPECT_EQ(unitKeysWritten(), 1);
    EXPECT_TRUE(s_tPPI.bAutoDeployUserCancelled.load());
}

TEST_F(Mss, DeployOfAConnectedUnitRequestsItAndSweepsForTheView)
{
    s_tHistory.bMSSConnected = TRUE;
    setU32("CVEW", 56);
    T_N_HISTORY_vDeployAction();
    EXPECT_EQ(u32("YMDR"), 1u);
    EXPECT_EQ(u32("YMRR"), 0u);
    EXPECT_EQ(u32("YSPL"), (U32)FULL_SWEEP);
    // Already deployed: refused unless from the main menu.
    flush();
    // The first deploy only wrote a request and left this flag alone, so the test sets it by hand
    // to play the unit's report. CMNU is still 0, so the second deploy does not count as coming
    // from the main menu.
    s_tHistory.bMSSDeployed = TRUE;
    T_N_HISTORY_vDeployAction();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
}

TEST_F(Mss, FindHomeOnlyWhileDeployed)
{
    T_N_HISTORY_vFindHome();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(u32("YHM1"), ABSENT);
    s_tHistory.bMSSDeployed = TRUE;
    T_N_HISTORY_vFindHome();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(u32("YHM1"), 1u);
}

// Walks an isolated area through its life: laying out from the default, confirming, and clearing.
// While it is laid out the start is relative to the picture. On confirming it is turned into a
// motor position by adding the heading in YMHL.
TEST_F(Mss, IsolatedAreaStartsFromTheDefaultAndConfirmsAsMotorPosition)
{
    s_tHistory.bMSSDeployed = TRUE;
    T_N_HISTORY_vSetIsolateSweepArea();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(s_MSSObject.SweepingSetting, ISOLATE_SWEEP_SETTING);
    EXPECT_EQ(s_MSSObject.s32SweepStart, 222);
    EXPECT_EQ(s_MSSObject.s32SweepRange, 444);
    const auto keys = keyMails();
    EXPECT_TRUE(has(keys, CMD_ID_REGISTER_FOR_KEYS, KEY_EXIT));
    EXPECT_TRUE(has(keys, CMD_ID_REGISTER_FOR_KEYS, KEY_INFO));
    // A second start while laying out is refused.
    T_N_HISTORY_vSetIsolateSweepArea();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));

    // Stands in for the cursor keys with which the user would move and widen the area.
    s_MSSObject.s32SweepStart = 100;
    s_MSSObject.s32SweepRange = 200;
    setS32("YMHL", 10); // 44.5 sectors
    T_N_HISTORY_vCreateIsolateSweepArea();
    // The heading of 10 degrees gives 44.5 sectors, so the start 100 becomes 144 with the fraction
    // dropped. The range is a width and goes out unshifted as 200.
    EXPECT_EQ(s32("YISS"), 144);
    EXPECT_EQ(s32("YISR"), 200);
    EXPECT_EQ(s32("YISO"), 1);
    EXPECT_EQ(s32("YASS"), 4);
    // The saved start keeps the unshifted 100, because the shift belongs to the published key and
    // not to the area as drawn.
    EXPECT_EQ(s_MSSObject.s32SweepStartSaved, 100);

    T_N_HISTORY_vClearIsolateSweepArea();
    EXPECT_EQ(s32("YASS"), 0);
    EXPECT_EQ(s32("YISO"), 0);
    EXPECT_EQ(s_MSSObject.SweepingSetting, SWEEP_SETTING_OFF);
    EXPECT_EQ(s_MSSObject.s32SweepDisplayStart, -1600);
}

TEST_F(Mss, QuickSweepInsideAnAreaCarriesItsLeftEdge)
{
    // YASS packs the mode and the left edge into one number: the mode is the last digit, the edge
    // stands in the digits before it, and 100000 marks that an edge is present. Edge 300 with mode
    // 5 gives 100000 + 3000 + 5 = 103005. The marker keeps edge 0 (100005) apart from no edge (5).
    // A plain quick sweep ignores the edge and writes 2.
    const struct {
        SWEEPING_SETTING_STATUS setting;
        bool edgeSet;
        S32 edge;
        S32 yass;
    } cases[] = {
        {QUICK_SWEEP_IN_ISOLATE_SETTING, true, 300, 103005},
        {QUICK_SWEEP_IN_ISOLATE_SETTING, true, 0, 100005},
        {QUICK_SWEEP_IN_ISOLATE_SETTING, false, 300, 5},
        {QUICK_SWEEP_ON, true, 300, 2},
    };
    for (const auto& c : cases) {
        s_tPPI.bQuickSweepLeftEdgeSet = c.edgeSet;
        s_tPPI.s32QuickSweepLeftEdge = c.edge;
        T_N_HISTORY_vSetSweepingSetting(c.setting);
        EXPECT_EQ(s32("YASS"), c.yass) << c.setting << "/" << c.edge;
        EXPECT_EQ(s_MSSObject.SweepingSetting, c.setting);
    }
}

// Changing the view changes the sweep status in memory at once, but YSPL, which the unit follows,
// is written when a timer runs out. The test calls the timer's action directly instead of waiting.
TEST_F(Mss, SideSourcePublishesTheSideModeOnlyWhenTheLockTimerFires)
{
    setU32("YST3", 16);
    setU32("YSPL", 1);
    s_MSSObject.bLastSonarIsSweepingView = TRUE;
    // Removed so that a write by the view change itself would show up as something other than
    // ABSENT.
    H_DATABASE_vDeleteEntry(FCID("YSPL"));
    T_N_HISTORY_vHandleSweepingStatus(VIEW_SIDEVIEW);
    EXPECT_EQ(u32("YSPL"), ABSENT) << "nothing at once";
    EXPECT_EQ(s_tHistory.u32SweepStatus.load(), (U32)SIDE_SWEEP);
    EXPECT_GT(L_TIMER_GetRemaining(pHistoryTimer(HISTORY_TIMER_SIDE_POSITION_LOCK)), 0);
    EXPECT_TRUE(bFlankviewClearPending());
    vSemaphoreAction(254);
    EXPECT_EQ(u32("YSPL"), (U32)SIDE_SWEEP);

    // Back to the 360 view: nothing until the start-sweeping timer.
    T_N_HISTORY_vHandleSweepingStatus(VIEW_PPI_DISPLAY);
    EXPECT_EQ(u32("YSPL"), (U32)SIDE_SWEEP);
    EXPECT_GT(L_TIMER_GetRemaining(pHistoryTimer(HISTORY_TIMER_START_SWEEPING)), 0);
    // Going back must also stop the side timer. If it still fired, it would publish the side mode
    // while the 360 view is up.
    EXPECT_EQ(L_TIMER_GetRemaining(pHistoryTimer(HISTORY_TIMER_SIDE_POSITION_LOCK)), 0);
    vSemaphoreAction(267);
    EXPECT_EQ(u32("YSPL"), (U32)FULL_SWEEP);
}

// The values of MSSS used here are 0 for no unit, 1 for connected but retracted and 2 for
// deployed. One mail is reused with different values, as if the unit reported again and again.
TEST_F(Mss, UnitStateTwoAndOneAskToDeployOverA360View)
{
    // Connected and retracted over the 360 view: the deploy question,
    // whose "Yes" deploys.
    setU32("CVEW", 56);
    // The history's record of the view is set along with CVEW, so that both agree that a 360 view
    // is up.
    s_tHistory.CurrentView = VIEW_PPI_DISPLAY;
    MESSAGE_NEW_DATA mail{};
    mail.FourCharId = FCID("MSSS");
    mail.dbValue.u32Val = 1;
    mail.bValid = TRUE;
    vHandle360State(&mail);
    EXPECT_TRUE(s_tHistory.bMSSConnected.load());
    EXPECT_FALSE(s_tHistory.bMSSDeployed.load());
    EXPECT_TRUE(bMSSWaitingForConfirm());
    auto s = t_n_history_conf::sSnapshot();
    EXPECT_TRUE(s.bUp);
    EXPECT_EQ(s.u8Mode, 1);
    flush();
    // Cursor right is the answer "Yes" in this question. It must write the deploy request and also
    // take the question down.
    MSG_KEY_CHANGE right{};
    right.header.Cmd = CMD_ID_KEY_CHANGE;
    right.key = KEY_CURSOR;
    right.state = KEY_DOWN;
    right.cursor = CURSOR_EAST;
    EXPECT_TRUE(T_N_HISTORY_CONF_bHandleKeys(&right));
    EXPECT_EQ(u32("YMDR"), 1u);
    EXPECT_FALSE(t_n_history_conf::sSnapshot().bUp);

    flush();
    mail.dbValue.u32Val = 2;
    vHandle360State(&mail);
    EXPECT_TRUE(s_tHistory.bMSSDeployed.load());
    int menuMails = 0;
    while (MSGHEADER* p = L_MBOX_Receive(VIEW_STANDIN)) {
        ++menuMails;
        H_MEMORY_vFree(p);
    }
    EXPECT_GE(menuMails, 8) << "Retract in five panes, Isolate Sweep Area in three";
    // Repeating the same state must add nothing, since the unit may report it more than once and
    // the menu entries would otherwise pile up.
    vHandle360State(&mail);
    EXPECT_EQ(L_MBOX_Receive(VIEW_STANDIN), nullptr) << "the menus go up once";
    EXPECT_EQ(u32("MBMS"), 1u);
    EXPECT_EQ(u32("YSPL"), (U32)FULL_SWEEP);

    // Playback ignores a retracted unit; no unit at all in simulation too.
    s_tHistory.u32SystemState = 11;
    mail.dbValue.u32Val = 1;
    vHandle360State(&mail);
    EXPECT_TRUE(s_tHistory.bMSSDeployed.load());
    s_tHistory.u32SystemState = 4;
    mail.dbValue.u32Val = 0;
    vHandle360State(&mail);
    EXPECT_TRUE(s_tHistory.bMSSConnected.load());
    // SetUp does not assign this field, so it is put back here for the tests that follow.
    s_tHistory.CurrentView = NO_VIEW_PRIORITY;
}

// The 360 view on screen, but the history's own record of the view left
// on the side view before it by a frame of that view drawn late (as a busy
// unit draws it after the view changed): the unit retracted, or slowed down
// with the automatic deploy set, still asks to deploy over the 360 picture.
TEST_F(Mss, The360QuestionsFollowTheViewOnScreenNotALateFrameOfTheViewBefore)
{
    setU32("CVEW", VIEW_PPI_DISPLAY);
    s_tHistory.bMSSConnected = TRUE;
    // Makes the record stale: CVEW says 360 while CurrentView says side view. The settings are
    // updated with RES_S_INFO held. A failing ASSERT inside the lambda leaves just the lambda, and
    // the test goes on.
    const auto lateFrame = [] {
        L_MUTEX_LockWait(RES_S_INFO);
        vVerifyAndUpdateWindowSettings(VIEW_SIDEVIEW);
        L_MUTEX_Unlock(RES_S_INFO);
        ASSERT_EQ(s_tHistory.CurrentView, VIEW_SIDEVIEW);
    };

    lateFrame();
    MESSAGE_NEW_DATA mail{};
    mail.FourCharId = FCID("MSSS");
    mail.dbValue.u32Val = 1;
    mail.bValid = TRUE;
    vHandle360State(&mail);
    auto s = t_n_history_conf::sSnapshot();
    EXPECT_TRUE(s.bUp) << "retracted over the 360 view: no question";
    EXPECT_EQ(s.u8Mode, 1);

    // The question from the case before has to go first, or bUp would be true without the next
    // report doing anything. The stale record is then made anew, so each case starts from the same
    // mismatch.
    T_N_HISTORY_CONF_vReset(0);
    flush();
    lateFrame();
    vForgetSpeed();
    MESSAGE_NEW_DATA m{};
    m.FourCharId = FCID("SADS");
    m.dbValue.fVal = 2.0f;
    vHandleAutoDeploySpeed(&m);
    s = t_n_history_conf::sSnapshot();
    EXPECT_TRUE(s.bUp) << "automatic deploy set over the 360 view: no question";
    EXPECT_EQ(s.u8Mode, 1);

    T_N_HISTORY_CONF_vReset(0);
    flush();
    lateFrame();
    m.FourCharId = FCID("ISPD");
    // Below the 2.0 just set through SADS, so this counts as slowing down. Over the 360 view the
    // question has mode 1, while the same step in a 2D view gives mode 2.
    m.dbValue.fVal = 1.0f;
    vHandleISPD(&m);
    s = t_n_history_conf::sSnapshot();
    EXPECT_TRUE(s.bUp) << "slowed down over the 360 view: no question";
    EXPECT_EQ(s.u8Mode, 1);
    s_tHistory.CurrentView = NO_VIEW_PRIORITY;
}

// Builds a valid report with a signed value. Float keys such as SADS, ISPD and YASR are filled in
// by hand, because their handlers are given fVal.
MESSAGE_NEW_DATA report(const char (&key)[5], S32 value)
{
    MESSAGE_NEW_DATA m{};
    m.FourCharId = FCID(key);
    m.dbValue.s32Val = value;
    m.bValid = TRUE;
    return m;
}

// The reverse of the actions above: the unit reports its area and the history takes it over,
// unpacking YASS and turning motor positions back into picture positions.
TEST_F(Mss, SweepAreaReportsFollowTheUnit)
{
    // The last digit 3 is the mode, here an area being laid out. Of the 123456 before it, the
    // lower four digits are the left edge, 3456, and the rest marks that an edge is present.
    MESSAGE_NEW_DATA m = report("YASS", 1234563);
    vHandleYASS(&m);
    EXPECT_TRUE(s_tPPI.bQuickSweepLeftEdgeSet.load());
    EXPECT_EQ(s_tPPI.s32QuickSweepLeftEdge.load(), 3456);
    EXPECT_EQ(s_MSSObject.SweepingSetting, ISOLATE_SWEEP_SETTING);

    s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
    m = report("YASS", 4);
    vHandleYASS(&m);
    EXPECT_EQ(s_MSSObject.SweepingSetting, ISOLATE_SWEEP_ON);
    EXPECT_TRUE(bResumeFullRegistered()) << "Resume Full Sweep offered";
    // A plain 4 carries no edge, so the 3456 from the report before must not linger and is
    // replaced by -1600.
    EXPECT_EQ(s_tPPI.s32QuickSweepLeftEdge.load(), -1600);
    m = report("YASS", 0);
    vHandleYASS(&m);
    EXPECT_FALSE(bResumeFullRegistered());
    EXPECT_EQ(s_MSSObject.SweepingSetting, SWEEP_SETTING_OFF);
    EXPECT_EQ(s_MSSObject.s32SweepStart, -1);
    EXPECT_EQ(s_MSSObject.s32SweepDisplayStart, -1600);

    setS32("YMHL", 90); // 400.5 sectors: k = 400
    m = report("YISS", 10);
    vHandleYISS(&m);
    // The heading is taken off again: 10 - 400 = -390, which wraps round the 1600 sectors of a
    // full turn to 1210. Without the wrap the start would be negative.
    EXPECT_EQ(s_MSSObject.s32SweepStart, 1210);
    EXPECT_EQ(s_MSSObject.s32SweepStartSaved, 1210);
    m = report("YISR", 300);
    vHandleYISR(&m);
    // The range is a width, so the heading does not touch it.
    EXPECT_EQ(s_MSSObject.s32SweepRangeSaved, 300);
}

TEST_F(Mss, RetractedReportEndsTheRetractionAndClearsItsAlarm)
{
    // flush does not cover this box, so an alarm mail from earlier could otherwise be taken for
    // the one expected below.
    drain(20);
    MESSAGE_NEW_DATA m = report("YMSE", 2);
    vHandleYMSE(&m);
    // The report is used up: YMSS records the retracted state, the request in YMRR ends, and YMSE
    // goes back to 0 ready for the next event.
    EXPECT_EQ(u32("YMSS"), 1u);
    EXPECT_EQ(u32("YMRR"), 0u);
    EXPECT_EQ(u32("YMSE"), 0u);
    MSGHEADER* p = L_MBOX_Receive(20);
    ASSERT_NE(p, nullptr);
    const auto* clear = reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p);
    EXPECT_EQ(clear->header.Cmd, CMD_ID_CLEAR_ALARM);
    EXPECT_EQ(clear->Priority, RETRACTION_ALARM);
    // Freed after the checks, because the clear pointer looks into the same memory.
    H_MEMORY_vFree(p);
    drain(20);
}

TEST_F(Mss, BowMountedPodHasNoSpeedAlarm)
{
    setFloat("SSAS", 5.0f);
    MESSAGE_NEW_DATA m = report("YBMT", 1);
    vHandleYBMT(&m);
    EXPECT_TRUE(s_tHistory.bPodIsBowMounted.load());
    EXPECT_EQ(f32("SSAS"), 0.0f);
    m = report("YBMT", 255);
    vHandleYBMT(&m);
    EXPECT_TRUE(s_tHistory.bPodIsBowMounted.load()) << "255 is not a report";
}

// Follows one question through to its timeout. Rendering notices that the time is up but does not
// close the question itself: it posts a key to the history's mailbox, and handling that key
// cancels the automatic deploy.
TEST_F(Mss, SlowingDownInA2DViewAsksToDeployAndTheQuestionAnswersItself)
{
    s_tHistory.bMSSConnected = TRUE;
    s_tPPI.bAutoDeployUserCancelled = FALSE;
    s_tHistory.CurrentView = 1;
    vForgetSpeed();
    MESSAGE_NEW_DATA m{};
    m.FourCharId = FCID("SADS");
    m.dbValue.fVal = 2.0f;
    vHandleAutoDeploySpeed(&m);
    T_N_HISTORY_CONF_vReset(0); // the question of the setting itself
    flush();

    // Starts the test clock afresh before the question goes up, so the advance below is measured
    // from a known point.
    L_CLOCK_vResetTestClock();
    m.FourCharId = FCID("ISPD");
    m.dbValue.fVal = 1.0f;
    vHandleISPD(&m);
    auto s = t_n_history_conf::sSnapshot();
    ASSERT_TRUE(s.bUp);
    EXPECT_EQ(s.u8Mode, 2);
    EXPECT_FALSE(s_tPPI.bAutoDeployUserCancelled.load());

    // Far enough to pass the question's self-close time without a real wait.
    L_CLOCK_vAdvanceTestClock(31000);
    gt::TestBitmap frame(800, 600, 0);
    T_N_HISTORY_CONF_vRender(frame, nullptr);
    MSGHEADER* p = L_MBOX_Receive(HISTORY_MAILBOX);
    ASSERT_NE(p, nullptr) << "the self-close key";
    // Hands the posted key on by hand, since no history task is reading the mailbox in this test.
    EXPECT_TRUE(T_N_HISTORY_CONF_bHandleKeys(reinterpret_cast<MSG_KEY_CHANGE*>(p)));
    H_MEMORY_vFree(p);
    EXPECT_TRUE(s_tPPI.bAutoDeployUserCancelled.load()) << "nobody answered: cancelled";
    EXPECT_FALSE(t_n_history_conf::sSnapshot().bUp);
    EXPECT_EQ(u32("YMDR"), ABSENT) << "no deploy";
    L_CLOCK_vResetTestClock();
    s_tHistory.CurrentView = NO_VIEW_PRIORITY;
}

// YASR is copied to YSSR while the 360 unit feeds the side view. Before that YSSR has no entry, as
// SetUp deleted it, and f32 reads -1.
TEST_F(Mss, The360RangeBecomesTheSideRangeOnlyWhileItIsTheSideSource)
{
    MESSAGE_NEW_DATA m{};
    m.FourCharId = FCID("YASR");
    m.dbValue.fVal = 40.0f;
    s_tHistory.bSweepingUsedAsSide = FALSE;
    vHandleYASR(&m);
    EXPECT_EQ(f32("YSSR"), -1.0f);
    s_tHistory.bSweepingUsedAsSide = TRUE;
    vHandleYASR(&m);
    EXPECT_EQ(f32("YSSR"), 40.0f);
    s_tHistory.bSweepingUsedAsSide = FALSE;
}

// The alarm mails waiting for the alarm task, as "set N text" / "clear N".
std::vector<std::string> alarmMails()
{
    std::vector<std::string> out;
    while (MSGHEADER* p = L_MBOX_Receive(ALARM_MAILBOX)) {
        // The command is read through the common header first, because it decides which of the two
        // message layouts the mail has.
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_CLEAR_ALARM) {
            out.push_back("clear " + std::to_string(reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p)->Priority));
        } else {
            const auto* a = reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
            // "ask" marks an alarm that wants an answer, as opposed to a plain "set". A null text
            // is shown as "-", since a string must not be built from a null pointer.
            std::string l = std::string(g->Cmd == CMD_ID_SET_EXT_ALARM ? "ask " : "set ") +
                            std::to_string(a->Priority) + " " + (a->pMessageString ? a->pMessageString : "-");
            if (a->pRightChoice != nullptr)
                l += std::string(" [") + a->pRightChoice + "]";
            // Checked in the helper, so each set or ask mail read by any caller has to carry the
            // alert tone and no cancel function. EXPECT is used because ASSERT cannot leave a
            // function that returns a value.
            EXPECT_EQ(a->InitialToneID, TONE_ALARM_ALERT);
            EXPECT_EQ(a->pFunctionAlarmCancel, nullptr);
            out.push_back(l);
        }
        H_MEMORY_vFree(p);
    }
    return out;
}

std::vector<std::string> menuLines()
{
    // Empties the box in order of arrival, so each call returns what was sent since the last one.
    // A call whose result is ignored simply discards the mail so far.
    std::vector<std::string> out;
    while (MSGHEADER* p = L_MBOX_Receive(VIEW_STANDIN)) {
        out.push_back(sonar_test::line(reinterpret_cast<const GENERIC_MESSAGE*>(p)));
        H_MEMORY_vFree(p);
    }
    return out;
}

size_t count(const std::vector<std::string>& lines, std::initializer_list<std::string> parts)
{
    return sonar_test::linesWith(lines, parts).size();
}

// The values of YMSE used here are 1 for a deployment error, 2 for retracted and 3 for a stall.
// Alarm 16 belongs to deploying and 15 to retracting, and the mails are compared whole, so their
// order counts too.
TEST_F(Mss, TheUnitsReportsRaiseAndClearItsAlarms)
{
    const std::string partialDeploy =
        "360 sonar deployed partially.  Please retract and re-deploy to reach requested depth.";
    const std::string partialRetract =
        "The 360 unit has not fully retracted. Check for obstructions and retract again.";
    drain(ALARM_MAILBOX);

    // A deployment error: raised at once, cleared when its 5 s timer fires.
    MESSAGE_NEW_DATA m = report("YMSE", 1);
    vHandleYMSE(&m);
    EXPECT_EQ(alarmMails(), std::vector<std::string>{"set 16 " + partialDeploy});
    EXPECT_EQ(u32("YMSE"), 0u);
    const TICKS deploymentWait = L_TIMER_GetRemaining(pHistoryTimer(HISTORY_TIMER_DEPLOYMENT_MESSAGE));
    // A range rather than exactly 5000, because time passes between starting the timer and reading
    // it.
    EXPECT_GT(deploymentWait, 4000);
    EXPECT_LE(deploymentWait, 5000);
    vSemaphoreAction(270);
    EXPECT_EQ(alarmMails(), std::vector<std::string>{"clear 16"});

    // A stall: the old retraction alarm goes and a new one comes at once.
    m = report("YMSE", 3);
    vHandleYMSE(&m);
    EXPECT_EQ(alarmMails(), (std::vector<std::string>{"clear 15", "set 15 " + partialRetract}));
    EXPECT_EQ(u32("YMRR"), 0u);

    // A retract request of a connected transom pod waits 7 s for the report.
    s_tHistory.bMSSConnected = TRUE;
    m = report("YMRR", 1);
    vHandleYMRR(&m);
    const TICKS retractWait = L_TIMER_GetRemaining(pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE));
    EXPECT_GT(retractWait, 6000);
    EXPECT_LE(retractWait, 7000);
    EXPECT_TRUE(alarmMails().empty()) << "nothing before the wait is over";
    vSemaphoreAction(269);
    EXPECT_EQ(alarmMails(), std::vector<std::string>{"set 15 " + partialRetract});
    EXPECT_EQ(L_TIMER_GetRemaining(pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE)), 0);

    // The report of the retraction stops the wait.
    vHandleYMRR(&m);
    m = report("YMSE", 2);
    vHandleYMSE(&m);
    EXPECT_EQ(L_TIMER_GetRemaining(pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE)), 0);
    EXPECT_EQ(alarmMails(), std::vector<std::string>{"clear 15"});
}

// At 5000 deployments alarm 11 is raised, and a second report of 5000 stays silent. By 5800 the
// overdue alarm 12 comes with every report until it is acknowledged. 4999 and 5749 check the
// silent side of the two limits.
TEST_F(Mss, TheDeploymentCounterWarnsOnceThenAtEveryReportUntilAcknowledged)
{
    drain(ALARM_MAILBOX);
    s_tPPI.bMaintWarningAck = FALSE;
    struct {
        S32 count;
        size_t warnings; // alarm mails after the report
        const char* kind;
    } const cases[] = {
        {4999, 0, ""}, {5000, 1, "set 11 "}, {5000, 0, ""}, {5749, 0, ""},
        {5800, 1, "ask 12 "}, {5801, 1, "ask 12 "},
    };
    for (const auto& c : cases) {
        MESSAGE_NEW_DATA m = report("YMSM", c.count);
        vHandleYMSM(&m);
        const auto mails = alarmMails();
        // Must be an ASSERT, because mails[0] is read below and would not exist if the expected
        // mail had not come.
        ASSERT_EQ(mails.size(), c.warnings) << c.count;
        if (c.warnings != 0) {
            EXPECT_EQ(mails[0].rfind(c.kind, 0), 0u) << mails[0];
        }
    }
    // The overdue warning carries "OK", whose answer stops it.
    MESSAGE_NEW_DATA m = report("YMSM", 5900);
    vHandleYMSM(&m);
    MSGHEADER* p = L_MBOX_Receive(ALARM_MAILBOX);
    ASSERT_NE(p, nullptr);
    const auto* ask = reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
    EXPECT_STREQ(ask->pRightChoice, "OK");
    ASSERT_NE(ask->pFunctionCbRightKeyAction, nullptr);
    // Called as the alarm task would on the right key, and before the mail is freed, since ask
    // points into it. It sets the flag that silences the same report of 5900 below.
    ask->pFunctionCbRightKeyAction();
    H_MEMORY_vFree(p);
    EXPECT_TRUE(s_tPPI.bMaintWarningAck.load());
    vHandleYMSM(&m);
    EXPECT_TRUE(alarmMails().empty());
    s_tPPI.bMaintWarningAck = FALSE;
}

// One unit goes from deployed on a transom pod to bow-mounted, stopped and gone. Since menuLines
// empties the box, each check sees the menu changes of its own step.
TEST_F(Mss, TheConnectionMenusFollowTheUnitAndThePodsMounting)
{
    MESSAGE_NEW_DATA state{};
    state.FourCharId = FCID("MSSS");
    state.bValid = TRUE;
    // Beginning from no unit makes the next report a real change. The menus go up once per change,
    // so without this the deployed report might add nothing.
    state.dbValue.u32Val = 0; // from no unit on
    vHandle360State(&state);
    menuLines();

    // A transom pod: deploy and retract in the main menu, "Retract" in
    // the 360 panes while deployed.
    state.dbValue.u32Val = 2;
    vHandle360State(&state);
    auto lines = menuLines();
    EXPECT_EQ(count(lines, {"+item tab \"Accessories\" \"Deploy 360 Sonar\" prio=341"}), 1u);
    EXPECT_EQ(count(lines, {"+item tab \"Accessories\" \"Retract 360 Sonar\" prio=342"}), 1u);
    EXPECT_EQ(count(lines, {"+item hot", "\"Retract\" prio=0"}), 5u);
    EXPECT_EQ(count(lines, {"Ping"}), 0u);

    // Reported bow-mounted while deployed: no retracting anywhere, "Stop
    // 360 Ping" in the three 360 panes instead.
    MESSAGE_NEW_DATA bow = report("YBMT", 1);
    vHandleYBMT(&bow);
    lines = menuLines();
    EXPECT_EQ(count(lines, {"-item tab \"Alarms\" \"360 Retract Alarm\""}), 1u);
    EXPECT_EQ(count(lines, {"-item hot", "\"Retract\""}), 5u);
    EXPECT_EQ(count(lines, {"-item tab \"Accessories\" \"Deploy 360 Sonar\""}), 1u);
    EXPECT_EQ(count(lines, {"-item tab \"Accessories\" \"Retract 360 Sonar\""}), 1u);
    for (const char* pane : {"hot 56/full", "hot 57/right", "hot 58/right"})
        EXPECT_EQ(count(lines, {"+item " + std::string(pane) + " \"Stop 360 Ping\" prio=0"}), 1u) << pane;
    // The closing quote in the pattern limits it to labels that end in Retract, so a hot entry of
    // that name would be caught if it were added again.
    EXPECT_EQ(count(lines, {"+item", "Retract\""}), 0u);
    EXPECT_EQ(f32("SSAS"), 0.0f);

    // Retracted (stopped): "Start 360 Ping" takes the place of "Stop".
    state.dbValue.u32Val = 1;
    vHandle360State(&state);
    lines = menuLines();
    for (const char* pane : {"hot 56/full", "hot 57/right", "hot 58/right"}) {
        // At least one, because removing an entry more than once does no harm. The new "Start"
        // entry must come exactly once per pane.
        EXPECT_GE(count(lines, {"-item " + std::string(pane) + " \"Stop 360 Ping\""}), 1u) << pane;
        EXPECT_EQ(count(lines, {"+item " + std::string(pane) + " \"Start 360 Ping\" prio=0"}), 1u) << pane;
    }
    EXPECT_EQ(count(lines, {"+item", "Retract\""}), 0u);

    // The unit gone: every 360 item goes.
    s_tHistory.u32SystemState = 3;
    state.dbValue.u32Val = 0;
    vHandle360State(&state);
    lines = menuLines();
    EXPECT_EQ(count(lines, {"-item hot 56/full \"Start 360 Ping\""}), 1u);
    EXPECT_EQ(count(lines, {"+item"}), 0u);
    s_tHistory.bPodIsBowMounted = FALSE;
}

} // namespace
} // namespace history_test
