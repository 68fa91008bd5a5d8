// The depth and speed alarms as tables of readings on a held test clock,
// with a recording mailbox standing as "TALR": what each reading mails, and
// what the user's answers (the callbacks the mails carry) change.
#include "accessories/s_depthalarm.h"
#include "accessories/s_speedalarm.h"
#include "accessories/t_acc_upcalls.h"
#include "accessories/t_alarm.h"

#include "graphics/tests/g_testing.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds depth and speed readings straight into the alarm compare functions and checks the mails
// they post. SetUp stores mailbox 42 in the database as the alarm task's, so raises and clears
// land where mails() can drain them. The clock moves only when a test advances it, which lets the
// 5 s and 10 s waits be checked to the millisecond. The alarms remember their state from one
// reading to the next, so the steps of a table depend on their order, and the mailbox is drained
// before the next step is judged.
constexpr MBOX RECORDER = 42;
// Factor from miles per hour to the m/s the readings use: 5 * MPH is 2.2352 m/s.
constexpr float MPH = 0.44704f; // m/s

// One drain of the mailbox. In a line, the first number is the alarm's own priority and the number
// after "p" is the mail's. The pointers come from the last raise drained and stay null when there
// was none.
struct Mails {
    std::vector<std::string> lines; // "raise 3 p3 Depth Alarm", "clear 13 p2"
    ALARM_FUNCTION* pLastCancel = nullptr;
    const TONE_BURST* pInitial = nullptr;
    const TONE_BURST* pReminder = nullptr;
};

// Every mail since the last call.
Mails mails()
{
    Mails m;
    while (MSGHEADER* p = L_MBOX_Receive(RECORDER)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        const std::string prio = " p" + std::to_string(p->MsgPriority);
        if (g->Cmd == CMD_ID_SET_ALARM) {
            const auto* s = reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
            m.lines.push_back("raise " + std::to_string(s->Priority) + prio + " " + s->pMessageString);
            // The bursts are played for this id; a standard tone id would sound that tone instead
            // of the burst checked later.
            EXPECT_EQ(s->InitialToneID, TONE_USE_CUSTOM);
            EXPECT_EQ(s->ReminderToneID, TONE_USE_CUSTOM);
            m.pLastCancel = s->pFunctionAlarmCancel;
            m.pInitial = s->pInitialCustomTone;
            m.pReminder = s->pReminderCustomTone;
        } else if (g->Cmd == CMD_ID_CLEAR_ALARM) {
            m.lines.push_back("clear " + std::to_string(reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p)->Priority) +
                              prio);
        } else {
            // A command of another kind becomes a line too, so a test that expects an exact list
            // fails on it.
            m.lines.push_back("cmd " + std::to_string(g->Cmd));
        }
        // The receiver frees the mail. The text has been copied into the line by now, and the
        // pointers kept in m refer to a function and to bursts, not into the mail.
        H_MEMORY_vFree(p);
    }
    return m;
}

using Lines = std::vector<std::string>;

class ReadingAlarms : public ::testing::Test {
protected:
    // The order matters: the database is initialised before "TALR" is stored in it, and the alarms
    // are reset once the clock stands at its starting time. The final drain drops mails left from
    // before, so a test starts with an empty mailbox.
    void SetUp() override
    {
        H_DATABASE_vInit();
        L_MBOX_DefineSema(RECORDER, 242);
        H_DATABASE_bUpdateEverythingU32(FCID("TALR"), RECORDER, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        L_CLOCK_vResetTestClock();
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000); // well away from the clock's start
        S_DEPTHALARM_vReset();
        S_SPEEDALARM_vReset();
        // Static, because the hook is called from the test body after SetUp has returned. The
        // third entry is the retract call.
        static const ACC_SONAR_CALLS sonar = {nullptr, nullptr, onRetract, nullptr, nullptr, nullptr};
        T_ACC_UPCALLS_vInstallSonar(&sonar);
        retracts = 0;
        mails();
    }
    void TearDown() override
    {
        T_ACC_UPCALLS_vInstallSonar(nullptr);
        S_DEPTHALARM_vReset();
        S_SPEEDALARM_vReset();
        L_CLOCK_vResetTestClock();
        mails();
    }
    static void after(U64 ms) { L_CLOCK_vAdvanceTestClock(ms); }
    // Depth and set point are in metres. Source 0 is the local sounder; other numbers count as the
    // remote one.
    static void depth(float d, float setPoint = 3.0f, U32 source = 0)
    {
        S_DEPTHALARM_vCompareNewDepthAgainstAlarmSetPoint(source, d, setPoint);
    }
    static void speed(float v, float setPoint = 5 * MPH, U32 source = 0)
    {
        S_SPEEDALARM_vCompareNewSpeedAgainstAlarmSetPoint(source, v, setPoint);
    }
    // A plain function pointer carries no fixture object, so the counter is static and SetUp has
    // to zero it.
    static void onRetract() { ++retracts; }
    static int retracts;
};
int ReadingAlarms::retracts = 0;

TEST_F(ReadingAlarms, DepthAlarmEndsTenFeetDeeperOrAfterFiveSecondsDeeper)
{
    struct Step {
        U64 afterMs;
        float depth;
        Lines expected;
    };
    // Two ways out of the alarm, with a set point of 3.0 m. By time: the last shallow reading is
    // at 0 ms, 3.5 m at 5000 ms is still too early, and at 5001 ms it clears. By depth: 10 feet
    // are 3.048 m, so the band ends at 6.048 m; 6.0 m stays inside and 6.1 m clears at once.
    const Step steps[] = {
        {0, 3.5f, {}},
        {0, 2.9f, {"raise 3 p3 Depth Alarm"}},
        {0, 3.0f, {}},      // at the set point: still in the zone
        {1000, 3.5f, {}},   // inside the band, 1 s after the last shallow reading
        {4000, 3.5f, {}},   // 5 s: not yet more than 5 s
        {1, 3.5f, {"clear 3 p3"}},
        {0, 2.5f, {"raise 3 p3 Depth Alarm"}},
        {0, 6.0f, {}},      // 3.0 below the set point: inside the 3.048 m band
        {0, 6.1f, {"clear 3 p3"}},
        {0, 6.1f, {}},
    };
    for (const Step& s : steps) {
        after(s.afterMs);
        depth(s.depth);
        EXPECT_EQ(mails().lines, s.expected) << "depth " << s.depth;
    }
}

TEST_F(ReadingAlarms, DismissedDepthAlarmReArmsOnlyDeeperThanTheSetPoint)
{
    depth(2.9f);
    Mails m = mails();
    ASSERT_EQ(m.lines, Lines{"raise 3 p3 Depth Alarm"});
    ASSERT_NE(m.pLastCancel, nullptr);
    m.pLastCancel(); // the user dismissed it
    EXPECT_EQ(S_DEPTHALARM_eState(0), DEPTH_ALARM_MANUALLY_CANCELLED);
    // The mailbox is not looked at until after the 60 s below, so these three readings and the one
    // after the wait are judged together.
    for (float d : {2.0f, 2.9f, 3.0f})
        depth(d);
    // Far longer than the 5 s that end an active alarm: time alone does not re-arm a dismissed
    // one.
    after(60000);
    depth(2.9f);
    EXPECT_EQ(mails().lines, Lines{}) << "still shallow: no new alarm";
    // 3.1 m is well inside the 10-foot band, yet it re-arms: after a dismissal, being deeper than
    // the set point is enough.
    depth(3.1f); // re-armed, nothing sent
    EXPECT_EQ(mails().lines, Lines{});
    depth(2.9f);
    EXPECT_EQ(mails().lines, Lines{"raise 3 p3 Depth Alarm"});
}

TEST_F(ReadingAlarms, DepthSetPointZeroClearsAnAlarmButNotADismissedOne)
{
    depth(2.0f);
    Mails m = mails();
    // The depth is unchanged and still shallow; the set point of 0 is what ends the alarm. The
    // repeat below sends nothing, as the alarm is already cleared.
    depth(2.0f, 0.0f);
    EXPECT_EQ(mails().lines, Lines{"clear 3 p3"});
    depth(2.0f, 0.0f);
    EXPECT_EQ(mails().lines, Lines{});
    depth(2.0f);
    m = mails();
    m.pLastCancel();
    depth(2.0f, 0.0f);
    EXPECT_EQ(mails().lines, Lines{}) << "dismissed: nothing to clear";
}

TEST_F(ReadingAlarms, RemoteDepthHasItsOwnAlarmTextAndCallback)
{
    depth(2.0f, 3.0f, 1);
    Mails m = mails();
    EXPECT_EQ(m.lines, Lines{"raise 4 p3 Remote Depth Alarm"});
    depth(2.0f, 3.0f, 0);
    EXPECT_EQ(mails().lines, Lines{"raise 3 p3 Depth Alarm"});
    // m still holds the callback of the first, remote mail, because the second drain went into a
    // temporary.
    m.pLastCancel(); // the remote one dismissed; the local stays up
    EXPECT_EQ(S_DEPTHALARM_eState(1), DEPTH_ALARM_MANUALLY_CANCELLED);
    EXPECT_EQ(S_DEPTHALARM_eState(0), DEPTH_ALARM_ACTIVE);
    depth(7.0f, 3.0f, 7); // any other source is the remote one: re-armed
    EXPECT_EQ(S_DEPTHALARM_eState(1), DEPTH_ALARM_CLEARED);
    EXPECT_EQ(mails().lines, Lines{});
}

TEST_F(ReadingAlarms, DepthBurstsAreTwoShortBeepsThenOneEveryNineteenHundredMs)
{
    depth(1.0f);
    const Mails m = mails();
    // Asserted, not expected: the pointers are dereferenced further down.
    ASSERT_EQ(m.pInitial, &g_tDepthAlarmTone);
    ASSERT_EQ(m.pReminder, &g_tDepthAlarmReminderTone);
    // The lengths include the silences. Two beeps of 400 ms leave 100 ms of silence in 900 ms; one
    // beep leaves 1500 ms in 1900 ms.
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, m.pInitial), 900u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, m.pReminder), 1900u);
    for (const TONE_BURST* b : {m.pInitial, m.pReminder}) {
        EXPECT_EQ(b->tone[0].ticksToneDuration, 400u);
        EXPECT_EQ(b->tone[0].sFreq.fHigh, 3500.0f);
        EXPECT_EQ(b->tone[0].sFreq.fNormal, 2500.0f);
        EXPECT_EQ(b->tone[0].sFreq.fLow, 1500.0f);
    }
}

// The deep limit mirrors the shallow one: its zone starts at 20.0 m itself, and its band reaches
// 3.048 m up to 16.952 m. So 18.0 m needs more than 5 s to clear, while 16.9 m clears at once.
// Both texts use the same alarm priority, 3 for source 0.
TEST_F(ReadingAlarms, TwoLimitsRaiseShallowAndDeepEachOnce)
{
    struct Step {
        U64 afterMs;
        float depth;
        Lines expected;
    };
    // Shallow 3 m, deep 20 m.
    const Step steps[] = {
        {0, 10.0f, {}},
        {0, 20.0f, {"raise 3 p3 Deep Water"}},
        {0, 25.0f, {}}, // stays up: the shallow limit does not end the deep alarm
        {0, 25.0f, {}},
        {0, 18.0f, {}},                // inside the band above the deep limit
        {6000, 18.0f, {"clear 3 p3"}}, // more than 5 s out of the zone
        {0, 2.0f, {"raise 3 p3 Shallow Water2"}},
        {0, 6.1f, {"clear 3 p3"}},
        {0, 30.0f, {"raise 3 p3 Deep Water"}},
        {0, 16.9f, {"clear 3 p3"}}, // more than 10 feet above the deep limit
    };
    for (const Step& s : steps) {
        after(s.afterMs);
        S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(0, s.depth, 3.0f, 20.0f);
        EXPECT_EQ(mails().lines, s.expected) << "depth " << s.depth;
    }
    // A dismissed deep alarm is not raised again while still deep.
    S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(1, 21.0f, 3.0f, 20.0f);
    Mails m = mails();
    // The table used source 0, so source 1 has no alarm up yet and raises at its own priority, 4.
    ASSERT_EQ(m.lines, Lines{"raise 4 p3 Deep Water"});
    m.pLastCancel();
    S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(1, 22.0f, 3.0f, 20.0f);
    S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(1, 23.0f, 3.0f, 20.0f);
    EXPECT_EQ(mails().lines, Lines{});
}

TEST_F(ReadingAlarms, SpeedYesRetractsAndHoldsOffTenSeconds)
{
    speed(5.5f * MPH);
    const Mails m = mails();
    EXPECT_EQ(m.lines, Lines{"raise 13 p3 360 Sonar Speed Alarm has been reached."});
    EXPECT_EQ(m.pInitial, &SpeedAlarmTone);
    EXPECT_EQ(m.pReminder, &SpeedAlarmReminderTone);
    // Mails are next checked after the loop, so the empty list there also shows that "Yes" posts
    // no clear.
    S_SPEEDALARM_bHandleKeys(nullptr); // "Yes"
    EXPECT_EQ(retracts, 1);
    EXPECT_EQ(S_SPEEDALARM_eState(0), SPEED_ALARM_CLEARED);
    // Readings at 0, 1000 and so on to 9000 ms after the answer; the loop leaves the clock at
    // 10000 ms. The alarm comes back at 10001 ms.
    for (int s = 0; s < 10; ++s) {
        speed(6.0f * MPH);
        after(1000);
    }
    EXPECT_EQ(mails().lines, Lines{}) << "none within 10 s of the answer";
    speed(6.0f * MPH); // 10 s have passed, but not more
    EXPECT_EQ(mails().lines, Lines{});
    after(1);
    speed(6.0f * MPH);
    EXPECT_EQ(mails().lines, Lines{"raise 13 p3 360 Sonar Speed Alarm has been reached."});
}

TEST_F(ReadingAlarms, SpeedNoWaitsForTheSpeedToFallClearAndFiveSeconds)
{
    const float set = 5 * MPH;
    speed(set); // at the set point: raised
    Mails m = mails();
    ASSERT_EQ(m.lines.size(), 1u);
    m.pLastCancel(); // "No"
    EXPECT_EQ(retracts, 0);
    struct Step {
        U64 afterMs;
        float speed;
        Lines expected;
    };
    // The set point is 5 mph and re-arming needs less than 4.8: 4.85 mph is not enough, 4.75 is.
    // The "+ 1" is in m/s, about 7.2 mph in all. The 6000 ms use up the 5 s wait early, so the
    // last step depends on the re-arming alone.
    const Step steps[] = {
        {0, set + 1, {}},
        {6000, set + 1, {}},            // still dismissed
        {0, set - 0.15f * MPH, {}},     // below, but not 0.2 mph below
        {0, set + 1, {}},
        {0, set - 0.25f * MPH, {}},     // re-armed
        {0, set + 1, {"raise 13 p3 360 Sonar Speed Alarm has been reached."}},
    };
    for (const Step& s : steps) {
        after(s.afterMs);
        speed(s.speed);
        EXPECT_EQ(mails().lines, s.expected) << "speed " << s.speed / MPH << " mph";
    }
}

TEST_F(ReadingAlarms, SpeedNoHoldsOffFiveSecondsEvenWhenReArmed)
{
    speed(6 * MPH);
    Mails m = mails();
    m.pLastCancel();
    speed(1 * MPH); // re-armed at once
    // Re-armed and above the set point, but no time has passed since "No": both conditions must
    // hold before a new raise. It is still held at 5000 ms and comes at 5001 ms.
    speed(6 * MPH);
    after(5000);
    speed(6 * MPH);
    EXPECT_EQ(mails().lines, Lines{});
    after(1);
    speed(6 * MPH);
    EXPECT_EQ(mails().lines, Lines{"raise 13 p3 360 Sonar Speed Alarm has been reached."});
}

TEST_F(ReadingAlarms, SpeedClearsAtOnceBelowTheSetPointAndWhenSwitchedOff)
{
    const float set = 5 * MPH;
    struct Step {
        U32 source;
        float speed, setPoint;
        Lines expected;
    };
    // Unlike the depth alarm, the speed alarm has no band or wait when it ends, and its clear goes
    // out with mail priority 2 instead of 3.
    const Step steps[] = {
        {0, set, set, {"raise 13 p3 360 Sonar Speed Alarm has been reached."}},
        {0, set - 0.01f, set, {"clear 13 p2"}}, // no band
        {1, set + 1, set, {"raise 14 p3 Remote Speed Alarm"}},
        {1, set + 1, 0.09f, {"clear 14 p2"}}, // below 0.1: off
        {1, set + 1, 0.09f, {}},
    };
    for (const Step& s : steps) {
        speed(s.speed, s.setPoint, s.source);
        EXPECT_EQ(mails().lines, s.expected);
    }
    // Switched off while dismissed: a clear all the same.
    speed(set + 1);
    Mails m = mails();
    m.pLastCancel();
    // This differs from the depth alarm, which sends no clear for a dismissed alarm when its set
    // point goes to 0.
    speed(set + 1, 0.0f);
    EXPECT_EQ(mails().lines, Lines{"clear 13 p2"});
}

TEST_F(ReadingAlarms, WithoutTheAlarmMailboxNothingIsSentButTheStateStands)
{
    // Empties the database, so "TALR" no longer leads to a mailbox. The alarms' states are kept
    // outside it.
    H_DATABASE_vInit();
    depth(1.0f);
    // In m/s, about 22 mph, so above the default set point.
    speed(10.0f);
    EXPECT_EQ(mails().lines, Lines{});
    EXPECT_EQ(S_DEPTHALARM_eState(0), DEPTH_ALARM_ACTIVE);
    EXPECT_EQ(S_SPEEDALARM_eState(0), SPEED_ALARM_ACTIVE);
}

TEST_F(ReadingAlarms, TheSpeedAlarmBox)
{
    gt::TestBitmap screen(800, 600, 0x1234);
    // Drawn without a reading first: the picture does not need an alarm to be up.
    S_SPEEDALARM_vRender(screen, nullptr);
    gt::expectGolden(screen, "accessories/tests/golden", "speed_alarm_box");
}

} // namespace
