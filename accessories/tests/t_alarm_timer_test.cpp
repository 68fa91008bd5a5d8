// The alarm timer driven as the tasks drive it: its keys as the alarm task
// hands them on, its once-a-second check as the info task calls it, its
// screen drawn as the view task does, on a held test clock. Recording
// mailboxes stand as "TALR" (alarm mails), "TMNU" (menu items) and the
// view and keyboard tasks; the clicks are read off their semaphores.
#include "accessories/t_acc_upcalls.h"
#include "accessories/t_alarm_n2k.h"
#include "accessories/t_alarm_timer.h"

#include "graphics/tests/g_testing.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_task_runner.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the timer from the test's own thread, except in the one test that starts kernel tasks.
// Keys go in through key(), and time passes only when a test advances the held clock and calls the
// check. The results come back as mails in the recording mailboxes, as click semaphores and as the
// store's "STAW" (time saved) and "ITAW" (time left). Reading a mailbox empties it, so an
// expectation covers just what arrived since the last read, and some tests read once merely to
// discard. A second fixture adds the NMEA 2000 menus on top of the timer's.
constexpr MBOX ALARMS = 42, VIEW = 40, KEYBOARD = 41, MENU = 43;

TEXT_TABLE tabAlarms = {"Alarms", "Alarms", "Alarms", "Alarms", "Alarms", "Alarms", "Alarms", "Alarms",
                        "Alarms", "Alarms", "Alarms", "Alarms", "Alarms", "Alarms", "Alarms", "Alarms",
                        "Alarms", "Alarms", "Alarms", "Alarms", "Alarms", "Alarms"};

using Lines = std::vector<std::string>;

// The alarm mails since the last call: "raise 76", "clear 76".
Lines alarmMails()
{
    // Mails with other commands are freed without being listed. A raise is also checked on the
    // way: both tones set and no text, since the timer draws its own box.
    Lines out;
    while (MSGHEADER* p = L_MBOX_Receive(ALARMS)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_SET_ALARM) {
            const auto* s = reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
            EXPECT_EQ(s->InitialToneID, TONE_ALARM_ALERT);
            EXPECT_EQ(s->ReminderToneID, TONE_ALARM_ALERT);
            EXPECT_EQ(s->pMessageString, nullptr);
            out.push_back("raise " + std::to_string(s->Priority));
        } else if (g->Cmd == CMD_ID_CLEAR_ALARM) {
            out.push_back("clear " + std::to_string(reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p)->Priority));
        }
        H_MEMORY_vFree(p);
    }
    return out;
}

// The menu items added (+) and removed (-) since the last call, by name.
Lines menuMails()
{
    // A menu name is a table of texts; entry 0 stands for it here. Arrival order is kept, so a
    // swap reads as the removal followed by the addition.
    Lines out;
    while (MSGHEADER* p = L_MBOX_Receive(MENU)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM)
            out.push_back(std::string("+") + (*reinterpret_cast<const MSG_ADD_MENU_ITEM*>(p)->descriptor.pMenuName)[0]);
        else if (g->Cmd == CMD_ID_UNREGISTER_MENU_ITEM)
            out.push_back(std::string("-") + (*reinterpret_cast<const MSG_REMOVE_MENU*>(p)->pMenuName)[0]);
        H_MEMORY_vFree(p);
    }
    return out;
}

void drain(MBOX m)
{
    while (MSGHEADER* p = L_MBOX_Receive(m))
        H_MEMORY_vFree(p);
}

// The click the last action gave: +1 good, -1 bad, 0 none.
int click()
{
    // A wait that returns 0 has taken the signal, so a click is reported once. The one-tick limit
    // keeps an action without a click from blocking the test.
    if (L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0)
        return 1;
    if (L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0)
        return -1;
    return 0;
}

void forgetClicks()
{
    L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1);
    L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1);
}

// A key as the alarm task hands it on; its click.
int key(U32 k, CURSOR_POSITION c = CURSOR_UP)
{
    // A click left by an earlier action would otherwise be credited to this key.
    forgetClicks();
    // The handler is called directly and not through a mailbox, so the message can live on the
    // stack and nothing has to be freed.
    MSG_KEY_CHANGE m = {};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = k;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = c;
    T_ALARM_bHandleTimerKey(&m);
    return click();
}
int cursor(CURSOR_POSITION c) { return key(KEY_CURSOR, c); }
// Letting go is told by the cursor position CURSOR_UP; the key state stays KEY_DOWN even here.
int release() { return cursor(CURSOR_UP); }

// The seconds left. Once the timer is stopped or its box is gone this is the set time again, for
// example 20 after a 20 s timer is stopped at 5 s.
S32 remaining()
{
    DB_DATA_TYPE v = {};
    H_DATABASE_bFetch(FCID("ITAW"), &v, nullptr, nullptr);
    return v.s32Val;
}

class AlarmTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        // The first entry names std::tuple so that the braced ones after it can convert to the
        // same type.
        for (auto [m, s, k] : {std::tuple{ALARMS, 242, "TALR"}, {VIEW, 240, "TVUE"}, {KEYBOARD, 241, "TKBD"},
                               {MENU, 243, "TMNU"}}) {
            L_MBOX_DefineSema(m, (SEMA)s);
            drain(m);
            const char fc[5] = {k[0], k[1], k[2], k[3], 0};
            H_DATABASE_bUpdateEverythingU32(FCID(fc), m, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        }
        L_CLOCK_vResetTestClock();
        // Held, the clock moves only by explicit advances, which lets the tests tell the exact end
        // of a countdown from 1 ms past it.
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000);
        T_ALARM_vInitTimerState();
        T_ALARM_vRegisterTimerMenu(&tabAlarms);
        // Besides checking the two items, this read empties the menu mailbox, so a test's first
        // menuMails() shows only its own changes.
        EXPECT_EQ(menuMails(), (Lines{"+Timer Setup", "+Start Timer"}));
        forgetClicks();
    }
    void TearDown() override
    {
        T_ALARM_vRegisterTimerMenu(nullptr);
        T_ALARM_vInitTimerState();
        L_CLOCK_vResetTestClock();
        // Emptied after the calls above, so that mails they may send do not reach the next test.
        for (MBOX m : {ALARMS, VIEW, KEYBOARD, MENU})
            drain(m);
        forgetClicks();
    }
    // The clock held at so many ms of its count.
    static void clockAt(U64 ms)
    {
        // The clock can only be advanced by a distance, so it is reset and then moved by the
        // difference to the wanted count.
        L_CLOCK_vResetTestClock();
        L_CLOCK_vHoldTestClock(TRUE);
        const U64 now = L_CLOCK_qwGetTimeInMillis();
        // Both are unsigned: a target before the present count would wrap the subtraction into a
        // huge advance.
        ASSERT_GE(ms, now);
        L_CLOCK_vAdvanceTestClock(ms - now);
    }
    static void seconds(U32 n)
    {
        // The clock moves before the check, so check number n sees n seconds gone. A 60 s timer
        // therefore needs 61 of them to be past its end.
        for (U32 i = 0; i < n; ++i) {
            L_CLOCK_vAdvanceTestClock(1000);
            T_ALARM_vCheckTimer();
        }
    }
    // The screen open with h:m:s set by keys, left on "Time".
    static void setTime(U32 h, U32 m, U32 s)
    {
        // The saved time is zeroed before the state is set up again, so that the presses below
        // count from zero even when an earlier pass of a loop has saved a time.
        H_DATABASE_bUpdateValueU32(FCID("STAW"), 0, P_NORMAL);
        T_ALARM_vInitTimerState();
        T_ALARM_vInitTimer();
        cursor(CURSOR_EAST);
        // East steps from one field to the next and north adds one to the field. For 0, 1, 0 that
        // is east to the minutes, one north, east to the seconds. The last east leaves the
        // selection on the seconds, which is why a single EXIT then reaches "Time".
        for (U32 v : {h, m, s}) {
            for (U32 i = 0; i < v; ++i)
                cursor(CURSOR_NORTH);
            cursor(CURSOR_EAST);
        }
        key(KEY_EXIT); // back to "Time"
    }
    // Expects the open screen with "Time" selected: south moves to the start item and east carries
    // it out. A failed ASSERT leaves only this helper, and the calling test goes on.
    static void saveAndStart()
    {
        ASSERT_EQ(cursor(CURSOR_SOUTH), 1);
        ASSERT_EQ(T_ALARM_eTimerItem(), ITEM_SAVE_AND_START);
        ASSERT_EQ(cursor(CURSOR_EAST), 1);
    }
    gt::TestBitmap screen{800, 600, 0};
    // A held cursor repeats on redraws, not on clock time, so n here is the number of repeat
    // steps. The pixels are not looked at.
    void draw(int n)
    {
        for (int i = 0; i < n; ++i)
            T_ALARM_vDrawTimer(screen, nullptr);
    }
};

TEST_F(AlarmTimer, FieldsStopAtTheirLimitsByPressAndByHold)
{
    struct Field {
        int eastPresses;
        U32 unit, max;
    };
    // East presses from "Time", seconds per step and highest digit. At their limits the fields
    // give 82800, 3540 and 59 seconds.
    for (const Field& f : {Field{1, 3600, 23}, Field{2, 60, 59}, Field{3, 1, 59}}) {
        SCOPED_TRACE(f.unit);
        T_ALARM_vInitTimerState();
        T_ALARM_vInitTimer();
        for (int i = 0; i < f.eastPresses; ++i)
            cursor(CURSOR_EAST);
        // Counts on the hours, minutes and seconds items following ITEM_TIME in that order.
        ASSERT_EQ(T_ALARM_eTimerItem(), ITEM_TIME + f.eastPresses);
        // A field does not wrap: below 0 and above its maximum the press is refused with the bad
        // click and the value stays.
        EXPECT_EQ(cursor(CURSOR_SOUTH), -1) << "already 0";
        EXPECT_EQ(T_ALARM_u32TimerValue(), 0u);
        for (U32 i = 0; i < f.max; ++i)
            EXPECT_EQ(cursor(CURSOR_NORTH), 1);
        EXPECT_EQ(cursor(CURSOR_NORTH), -1);
        EXPECT_EQ(T_ALARM_u32TimerValue(), f.max * f.unit);
        for (U32 i = 0; i < f.max; ++i)
            cursor(CURSOR_SOUTH);
        EXPECT_EQ(T_ALARM_u32TimerValue(), 0u);
        // Held north: three redraws change nothing, then 1 + steps / 5 a
        // redraw: 1 by the press, +1 at the 4th, +2 at the 5th.
        cursor(CURSOR_NORTH);
        draw(3);
        EXPECT_EQ(T_ALARM_u32TimerValue(), 1 * f.unit);
        draw(2);
        // 1 by the press, 1 at the fourth redraw and 2 at the fifth make 4.
        EXPECT_EQ(T_ALARM_u32TimerValue(), 4 * f.unit);
        // The growing step must not jump over the limit. At the rate above, the hours stand at 21
        // after the 12th redraw and a step of 3 would give 24, yet they have to stop at 23.
        draw(200);
        EXPECT_EQ(T_ALARM_u32TimerValue(), f.max * f.unit);
        release();
        cursor(CURSOR_SOUTH);
        draw(200);
        EXPECT_EQ(T_ALARM_u32TimerValue(), 0u);
        release();
        cursor(CURSOR_NORTH);
        release();
        draw(20);
        EXPECT_EQ(T_ALARM_u32TimerValue(), 1 * f.unit) << "released: no more repeats";
    }
}

TEST_F(AlarmTimer, ExitOnTimeWithAChangeAsksAndNoRestores)
{
    setTime(0, 0, 30); // the last EXIT took the seconds field back to "Time"
    ASSERT_EQ(T_ALARM_eTimerItem(), ITEM_TIME);
    ASSERT_FALSE(T_ALARM_bTimerExitWarning());
    ASSERT_EQ(T_ALARM_u32TimerValue(), 30u);
    EXPECT_EQ(key(KEY_EXIT), 1);
    EXPECT_TRUE(T_ALARM_bTimerExitWarning());
    EXPECT_TRUE(T_ALARM_bTimerScreenShown());
    // The question blocks north, south and EXIT; other keys are refused.
    EXPECT_EQ(cursor(CURSOR_NORTH), -1);
    EXPECT_EQ(cursor(CURSOR_SOUTH), -1);
    EXPECT_EQ(key(KEY_EXIT), -1);
    EXPECT_EQ(key(KEY_MENU), -1);
    EXPECT_EQ(T_ALARM_u32TimerValue(), 30u);
    EXPECT_EQ(cursor(CURSOR_WEST), 1); // "No"
    EXPECT_FALSE(T_ALARM_bTimerExitWarning());
    EXPECT_FALSE(T_ALARM_bTimerScreenShown());
    EXPECT_EQ(T_ALARM_u32TimerValue(), 0u);
    // Starts at 99 so that a 0 read from the store differs from a variable that was never written.
    U32 stored = 99;
    H_DATABASE_bFetchU32(FCID("STAW"), &stored, nullptr, nullptr);
    EXPECT_EQ(stored, 0u) << "nothing saved";
    // Opened again, the restored value shows in its fields.
    T_ALARM_vInitTimer();
    cursor(CURSOR_EAST);
    cursor(CURSOR_EAST);
    cursor(CURSOR_EAST);
    // The refused press shows that the digit itself was restored, and not only the total that
    // T_ALARM_u32TimerValue() returns.
    EXPECT_EQ(cursor(CURSOR_SOUTH), -1) << "seconds are back at 0";
}

TEST_F(AlarmTimer, ExitOnADigitFieldReturnsToTimeAndYesSaves)
{
    T_ALARM_vInitTimer();
    cursor(CURSOR_EAST);
    cursor(CURSOR_EAST); // minutes
    cursor(CURSOR_NORTH);
    ASSERT_EQ(T_ALARM_eTimerItem(), ITEM_MINUTES);
    // On a digit field EXIT only goes back to "Time" and keeps the changed minute. The question
    // comes with the second EXIT, pressed on "Time".
    EXPECT_EQ(key(KEY_EXIT), 1);
    EXPECT_EQ(T_ALARM_eTimerItem(), ITEM_TIME);
    EXPECT_FALSE(T_ALARM_bTimerExitWarning());
    EXPECT_TRUE(T_ALARM_bTimerScreenShown());
    EXPECT_EQ(key(KEY_EXIT), 1);
    EXPECT_TRUE(T_ALARM_bTimerExitWarning());
    EXPECT_EQ(cursor(CURSOR_EAST), 1); // "Yes"
    EXPECT_FALSE(T_ALARM_bTimerScreenShown());
    U32 stored = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("STAW"), &stored, nullptr, nullptr));
    EXPECT_EQ(stored, 60u);
    // Saving also sets the time left, though the countdown has not been started.
    EXPECT_EQ(remaining(), 60);
    // Opened again without a change, EXIT closes at once.
    T_ALARM_vInitTimer();
    EXPECT_EQ(key(KEY_EXIT), 1);
    EXPECT_FALSE(T_ALARM_bTimerScreenShown());
}

TEST_F(AlarmTimer, SaveAndStartAtZeroIsRefusedAndTheScreenStays)
{
    T_ALARM_vInitTimer();
    cursor(CURSOR_SOUTH);
    ASSERT_EQ(T_ALARM_eTimerItem(), ITEM_SAVE_AND_START);
    EXPECT_EQ(cursor(CURSOR_EAST), -1);
    EXPECT_TRUE(T_ALARM_bTimerScreenShown());
    EXPECT_FALSE(T_ALARM_bTimerRunning());
    // Discards what SetUp and the screen may have left, so the empty list below proves that the
    // refused start swapped no menu item.
    menuMails();
    T_ALARM_vStartTimer(); // from the menu too
    EXPECT_EQ(click(), -1);
    EXPECT_FALSE(T_ALARM_bTimerRunning());
    EXPECT_EQ(menuMails(), Lines{});
}

TEST_F(AlarmTimer, CountdownExpiresOnTimeAcrossTheMillisecondWrap)
{
    // 2^32 ms, where a 32-bit count of milliseconds returns to 0.
    const U64 WRAP = 0x100000000ull;
    // With a 5 s countdown the starts give: no wrap at all, a wrap 2 s in, an end exactly on the
    // wrap, an end 500 ms before it, and the second wrap 100 ms in.
    for (U64 start : {U64{200000}, WRAP - 2000, WRAP - 5000, WRAP - 5500, 2 * WRAP - 100}) {
        SCOPED_TRACE(start);
        clockAt(start);
        setTime(0, 0, 5);
        saveAndStart();
        EXPECT_TRUE(T_ALARM_bTimerRunning());
        EXPECT_EQ(menuMails(), (Lines{"-Start Timer", "+Stop Timer"}));
        seconds(2);
        EXPECT_EQ(remaining(), 3);
        seconds(3); // exactly at the end: not yet past it
        EXPECT_TRUE(T_ALARM_bTimerRunning());
        EXPECT_EQ(alarmMails(), Lines{});
        // The end has to be passed, not just reached, so a single millisecond decides between
        // running and raised.
        L_CLOCK_vAdvanceTestClock(1);
        T_ALARM_vCheckTimer();
        EXPECT_FALSE(T_ALARM_bTimerRunning());
        EXPECT_TRUE(T_ALARM_bTimerWarningShown());
        EXPECT_EQ(alarmMails(), Lines{"raise 76"});
        cursor(CURSOR_WEST); // "Clear"
        EXPECT_EQ(alarmMails(), Lines{"clear 76"});
        EXPECT_EQ(menuMails(), (Lines{"-Stop Timer", "+Start Timer"}));
        L_CLOCK_vAdvanceTestClock(10000);
    }
}

TEST_F(AlarmTimer, UnansweredBoxGoesAfterTheThirtyFirstCheck)
{
    setTime(0, 1, 0);
    saveAndStart();
    // The check at 60 s finds the timer exactly at its end; the 61st raises the alarm.
    seconds(61);
    ASSERT_EQ(alarmMails(), Lines{"raise 76"});
    menuMails();
    seconds(30);
    EXPECT_TRUE(T_ALARM_bTimerWarningShown());
    EXPECT_EQ(alarmMails(), Lines{});
    seconds(1);
    EXPECT_FALSE(T_ALARM_bTimerWarningShown());
    EXPECT_FALSE(T_ALARM_bTimerRunning());
    EXPECT_EQ(alarmMails(), Lines{"clear 76"});
    EXPECT_EQ(menuMails(), (Lines{"-Stop Timer", "+Start Timer"}));
    // Timing out counts as "Clear", not as "Repeat": the set time is back and the next 100 checks
    // start nothing.
    EXPECT_EQ(remaining(), 60);
    seconds(100);
    EXPECT_EQ(alarmMails(), Lines{});
}

TEST_F(AlarmTimer, RepeatRestartsTheSameTimeAndClearStops)
{
    setTime(0, 0, 10);
    saveAndStart();
    seconds(11);
    ASSERT_EQ(alarmMails(), Lines{"raise 76"});
    EXPECT_EQ(cursor(CURSOR_EAST), 1); // "Repeat"
    EXPECT_EQ(alarmMails(), Lines{"clear 76"});
    EXPECT_TRUE(T_ALARM_bTimerRunning());
    EXPECT_FALSE(T_ALARM_bTimerWarningShown());
    // The repeat counts a full 10 s from the answer, not from the first expiry, so ten checks are
    // quiet again and the eleventh raises.
    seconds(10);
    EXPECT_EQ(alarmMails(), Lines{});
    seconds(1);
    EXPECT_EQ(alarmMails(), Lines{"raise 76"});
    EXPECT_EQ(cursor(CURSOR_WEST), 1); // "Clear"
    EXPECT_EQ(alarmMails(), Lines{"clear 76"});
    EXPECT_FALSE(T_ALARM_bTimerRunning());
    seconds(60);
    EXPECT_EQ(alarmMails(), Lines{});
    EXPECT_EQ(T_ALARM_u32TimerValue(), 10u);
}

TEST_F(AlarmTimer, TheMenuStopsARunningTimer)
{
    setTime(0, 0, 20);
    key(KEY_EXIT);
    cursor(CURSOR_EAST); // "Yes": saved, not started
    menuMails();
    // The menu's start works without the screen, on the time saved by "Yes" above.
    T_ALARM_vStartTimer();
    EXPECT_EQ(click(), 1);
    EXPECT_EQ(menuMails(), (Lines{"-Start Timer", "+Stop Timer"}));
    seconds(5);
    T_ALARM_vClearTimer();
    EXPECT_FALSE(T_ALARM_bTimerRunning());
    EXPECT_EQ(remaining(), 20);
    seconds(60);
    EXPECT_EQ(alarmMails(), Lines{}) << "stopped before it ran out: no alarm, no clear";
}

// The info, menu, view and alarm tasks on the timer at once; the TSan
// tree reports any unguarded sharing. Each runs as its own kernel task:
// plain threads would all be one owner to the store's and the menus'
// mutexes and walk into each other's writes of the remaining time.
TEST_F(AlarmTimer, TasksDrivingTheTimerTogether)
{
    H_DATABASE_vInit(); // no mailboxes: the tasks share only the timer
    L_CLOCK_vResetTestClock();
    constexpr TASK VIEW_TASK = 5, INFO_TASK = 10, MENU_TASK = 15, ALARM_TASK = 20;
    // Gives each body 300 turns in the kernel task named. The tasks are not kept in step, so their
    // order differs from run to run.
    auto loop = [](TASK task, auto body) {
        vt::startInTask(task, [body] {
            for (int i = 0; i < 300; ++i)
                body(i);
        });
    };
    loop(INFO_TASK, [](int) { T_ALARM_vCheckTimer(); });
    // Opening, starting and stopping take turns, so the other tasks meet the timer in changing
    // states.
    loop(MENU_TASK, [](int i) {
        if (i % 3 == 0)
            T_ALARM_vInitTimer();
        else if (i % 3 == 1)
            T_ALARM_vStartTimer();
        else
            T_ALARM_vClearTimer();
    });
    loop(VIEW_TASK, [](int) {
        gt::TestBitmap bmp(800, 600, 0);
        T_ALARM_vDrawTimer(bmp, nullptr);
        T_ALARM_vDrawTimerWarning(bmp, nullptr);
    });
    loop(ALARM_TASK, [](int i) {
        static const CURSOR_POSITION cs[] = {CURSOR_NORTH, CURSOR_EAST, CURSOR_SOUTH, CURSOR_WEST, CURSOR_UP};
        MSG_KEY_CHANGE m = {};
        // The cycles of 7 and 5 share no factor, so EXIT falls on a different place in the cursor
        // cycle each time, and the cursor moves do not settle into one short pattern.
        m.key = i % 7 == 0 ? KEY_EXIT : KEY_CURSOR;
        m.cursor = cs[i % 5];
        T_ALARM_bHandleTimerKey(&m);
    });
    // Waits for the four tasks to finish before the value is read, so this last read races with
    // none of them.
    for (TASK t : {INFO_TASK, MENU_TASK, VIEW_TASK, ALARM_TASK})
        vt::waitTask(t);
    // The final time depends on how the tasks interleaved, so only its range can be checked: at
    // most 23:59:59, which is 86399 seconds.
    EXPECT_LE(T_ALARM_u32TimerValue(), 23u * 3600 + 59 * 60 + 59);
}

// ---- The NMEA 2000 alarm settings ----

class Nmea2kAlarmSettings : public AlarmTimer {
protected:
    void SetUp() override
    {
        // The base goes first because it sets up the store and the mailboxes that the steps below
        // use.
        AlarmTimer::SetUp();
        T_ALARM_vResetNmea2kMenus();
        // Static, so that the table outlives SetUp: the install call is given its address, and
        // TearDown takes it back with a null pointer.
        static const ACC_SONAR_CALLS sonar = {nullptr, nullptr, nullptr, nullptr, &tabAlarms, nullptr};
        T_ACC_UPCALLS_vInstallSonar(&sonar);
        H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
        menuMails();
    }
    void TearDown() override
    {
        T_ACC_UPCALLS_vInstallSonar(nullptr);
        T_ALARM_vResetNmea2kMenus();
        AlarmTimer::TearDown();
    }
    // Keeps only the three submenus out of the menu mails, in the order they came. Each line
    // begins with its sign, which substr(1) cuts off before the names are compared.
    static Lines subMenus()
    {
        Lines subs;
        for (const std::string& l : menuMails())
            for (const char* name : {"NMEA2K Engine", "NMEA2K Environment", "NMEA2K Depth"})
                if (l.substr(1) == name)
                    subs.push_back(l);
        return subs;
    }
};

TEST_F(Nmea2kAlarmSettings, SubmenusOnlyWithASourceOrInSimulationOrDemo)
{
    const Lines shown = {"+NMEA2K Engine", "+NMEA2K Environment", "+NMEA2K Depth"};
    const Lines hidden = {"-NMEA2K Engine", "-NMEA2K Environment", "-NMEA2K Depth"};
    struct Step {
        U32 state, seen;
        Lines expected;
    };
    // The rows run in order on one menu state, and each lists only the change it causes. The
    // second simulation row is empty because the submenus are already up; the sixth is empty
    // because the source keeps up what the demo had shown.
    const Step steps[] = {
        {STATE_NORMAL_RUN, 0, {}},       {STATE_SIMULATION, 0, shown}, {STATE_SIMULATION, 0, {}},
        {STATE_NORMAL_RUN, 0, hidden},   {STATE_POINT_OF_SALE, 0, shown}, {STATE_NORMAL_RUN, 1, {}},
        {STATE_NORMAL_RUN, 0, hidden},   {STATE_NORMAL_RUN, 1, shown},
    };
    for (const Step& s : steps) {
        H_DATABASE_bUpdateValueU32(FCID("CCST"), s.state, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SNID"), s.seen, P_NORMAL);
        T_ALARM_vRegisterMenu();
        EXPECT_EQ(subMenus(), s.expected) << "state " << s.state << " SNID " << s.seen;
    }
}

TEST_F(Nmea2kAlarmSettings, ShownTheDepthAndTemperatureKeysGetTheirDataType)
{
    // Stored beforehand with an unknown type, this key must keep its 20 degrees and gain only the
    // type. The other three are not written by the test and are expected to appear as 0 with
    // theirs.
    H_DATABASE_bUpdateEverythingFloat(FCID("SATP"), 20.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateValueU32(FCID("SNID"), 1, P_NORMAL);
    T_ALARM_vRegisterMenu();
    struct Want {
        FOURCHARID key;
        float value;
        DATA_TYPE type;
    };
    for (const Want& w : {Want{FCID("SATP"), 20.0f, D_TEMPERATURE}, Want{FCID("SWTP"), 0.0f, D_TEMPERATURE},
                          Want{FCID("SDA1"), 0.0f, D_DEPTH}, Want{FCID("SDA2"), 0.0f, D_DEPTH}}) {
        // Starts at -1, a value none of the keys is expected to hold.
        float f = -1;
        DB_ATTRIBUTES a = {};
        ASSERT_TRUE(H_DATABASE_bFetchFloat(w.key, &f, nullptr, &a));
        EXPECT_EQ(f, w.value);
        EXPECT_EQ(a.DataType, w.type);
    }
}

// A unit whose store has no air limit yet (its settings came from
// elsewhere) gets the limit's "Off" step, not a limit of 0 degrees that a
// mild day's air passes and that raises the alarm at start.
TEST_F(Nmea2kAlarmSettings, AMissingAirLimitIsWrittenAsItsOffStep)
{
    H_DATABASE_bUpdateValueU32(FCID("SNID"), 1, P_NORMAL);
    T_ALARM_vRegisterMenu();
    float f = 0;
    DB_ATTRIBUTES a = {};
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("SATP"), &f, nullptr, &a));
    EXPECT_EQ(f, -41.0f);
    EXPECT_EQ(a.DataType, D_TEMPERATURE);
}

TEST_F(Nmea2kAlarmSettings, FactoryResetWritesEveryDefault)
{
    // Set to 1 first, so that the 0 found afterwards must have been written by the reset.
    for (const char* k : {"SAI2", "SAI4", "SAI5", "SAI6", "SAI7", "SAI8", "SAI9", "SAIA", "SAIC"}) {
        const char fc[5] = {k[0], k[1], k[2], k[3], 0};
        H_DATABASE_bUpdateValueU32(FCID(fc), 1, P_NORMAL);
    }
    H_DATABASE_bUpdateValueU32(FCID("STAW"), 300, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("SATP"), 30.0f, P_NORMAL);
    // No source is stored here, so it is the simulation state that brings up the submenus expected
    // at the end.
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_SIMULATION, P_NORMAL);
    T_ALARM_vSetDefaultSettings();
    float f = 0;
    DB_ATTRIBUTES a = {};
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("SATP"), &f, nullptr, &a));
    // The reset replaces the 30 degrees with the limit's "Off" step, whereas the limits read
    // further down go to 0.
    EXPECT_EQ(f, -41.0f);
    EXPECT_EQ(a.DataType, D_TEMPERATURE);
    for (const char* k : {"SAI2", "SAI4", "SAI5", "SAI6", "SAI7", "SAI8", "SAI9", "SAIA", "SAIC", "STAW"}) {
        const char fc[5] = {k[0], k[1], k[2], k[3], 0};
        U32 v = 9;
        ASSERT_TRUE(H_DATABASE_bFetchU32(FCID(fc), &v, nullptr, nullptr)) << k;
        EXPECT_EQ(v, 0u) << k << " is \"Off\"";
    }
    for (const char* k : {"SDA1", "SDA2", "SWTP", "SAI1"}) {
        const char fc[5] = {k[0], k[1], k[2], k[3], 0};
        ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID(fc), &f, nullptr, nullptr)) << k;
        EXPECT_EQ(f, 0.0f) << k;
    }
    EXPECT_EQ(subMenus(), (Lines{"+NMEA2K Engine", "+NMEA2K Environment", "+NMEA2K Depth"}))
        << "the menu check runs after the defaults";
}

} // namespace
