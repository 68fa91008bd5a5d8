// The navigation alarms, errors and notes, seen as the mails the alarm task
// receives from a run of updates ("TALR" names a mailbox the test reads).
// The kernel clock is held: each update comes a second after the last one,
// as the navigation's timer gives them, unless a test moves it otherwise.
#include "nav/tests/nav_core_world.h"

#include "kernel/l_mutex.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace navw;

// Five updates, as the tests below count it. Some of them write the 5 out in their step tables and
// loops, so a change of NAV_ALARM_EXPIRY_TICKS has to be carried over there too.
constexpr S32 EXPIRY = NAV_ALARM_EXPIRY_TICKS;

// The arrival function of the tests: counts its calls and keeps the
// completion callback, which the test runs when it wants.
std::atomic<U32> s_arrivals{0};
// Atomic, like the count, because in the racing test either the expiry thread or the dismissal
// thread may make the call that sets it.
std::atomic<NAV_COMPLETION_FN*> s_completion{nullptr};

// Does not run the callback itself. That leaves the alarm waiting for completion, a state several
// tests look at before they call s_completion.
void arrival(NAV_COMPLETION_FN* pfnComplete)
{
    ++s_arrivals;
    s_completion = pfnComplete;
}

// Holds the kernel clock for the length of a test, so time passes only where a test advances it.
// Many tests call SetUp again between their cases without a TearDown, so SetUp has to bring
// everything back to the start by itself.
class NavAlarms : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        L_CLOCK_vHoldTestClock(TRUE);
        s_arrivals = 0;
        s_completion = nullptr;
    }
    void TearDown() override
    {
        // The hold applies to the whole process, so it is released before the base fixture is torn
        // down.
        L_CLOCK_vHoldTestClock(FALSE);
        NavCore::TearDown();
    }
};

// One update, `ms` after the last one.
void updateAfter(U64 ms, bool off, bool drift, bool past, bool arrive, NAV_ARRIVAL_FN* fn = arrival)
{
    // The clock moves first, so the update already sees the new time. With ms 0 the update runs at
    // the same instant as the one before.
    L_CLOCK_vAdvanceTestClock(ms);
    T_NAV_vUpdateAlarms(off ? TRUE : FALSE, drift ? TRUE : FALSE, past ? TRUE : FALSE, arrive ? TRUE : FALSE, fn);
}

// The normal step of one second. Each update also hands over the arrival function, which a later
// dismissal then uses; passing nullptr takes it away.
void update(bool off, bool drift, bool past, bool arrive, NAV_ARRIVAL_FN* fn = arrival)
{
    updateAfter(1000, off, drift, past, arrive, fn);
}

// Updates with no condition true. They let the countdowns run, but they also make a standing
// off-course or drift condition fall, which sends its clear mail.
void idle(int updates = 1)
{
    for (int i = 0; i < updates; ++i)
        update(false, false, false, false);
}

// ---- The mails ----

TEST_F(NavAlarms, EachKindRaisesItsTextTonesAndCancelCallback)
{
    // The two tone columns go together: TONE_USE_CUSTOM comes with a burst, TONE_GENERAL_ALERT
    // with null ones.
    const struct {
        ALARM_PRIORITY priority;
        const char* text;
        TONE_SEQUENCE initial;
        const TONE_BURST* initialBurst;
        const TONE_BURST* reminderBurst;
        ALARM_FUNCTION* cancel;
    } rows[] = {
        {NAV_OFF_COURSE_ALARM, "Off Course Alarm", TONE_USE_CUSTOM, &OffCourseTone, &OffCourseReminderTone,
         T_NAV_vOffCourseAlarmCancelled},
        {NAV_ST_OFFCOURSE_ALARM, "Stevrin Off Course Alarm", TONE_USE_CUSTOM, &OffCourseTone,
         &OffCourseReminderTone, T_NAV_vStOffCourseAlarmCancelled},
        {NAV_PAST_WAYPOINT_ALARM, "Past Waypoint", TONE_GENERAL_ALERT, nullptr, nullptr,
         T_NAV_vPastWaypointAlarmCancelled},
        {NAV_ARRIVAL_ALARM, "Arrival Alarm", TONE_GENERAL_ALERT, nullptr, nullptr, T_NAV_vArrivalAlarmCancelled},
        {NAV_ST_ARRIVAL_ALARM, "Nearing Stevrin End", TONE_GENERAL_ALERT, nullptr, nullptr,
         T_NAV_vStArrivalAlarmCancelled},
        {NAV_DRIFT_ALARM, "Drift Alarm", TONE_USE_CUSTOM, &OffCourseTone, &OffCourseReminderTone,
         T_NAV_vDriftAlarmCancelled},
        {AIS_CPA_ALARM, "the caller's text", TONE_GENERAL_ALERT, nullptr, nullptr, T_NAV_vAisAlarmCancelled},
    };
    static const char callerText[] = "the caller's text";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.priority);
        // The same text is passed for each kind, but only the AIS row expects to see it; the other
        // kinds show their own fixed text.
        T_NAV_vSetAlarm(r.priority, callerText);
        const auto mails = alarmMails();
        ASSERT_EQ(mails.size(), 1u);
        const AlarmMail& m = mails[0];
        EXPECT_EQ(m.cmd, CMD_ID_SET_ALARM);
        EXPECT_EQ(m.mailPriority, 3);
        EXPECT_EQ(m.sema, 0) << "nobody waits for the alarm task";
        const ALARM_SET_MESSAGE& s = m.set;
        EXPECT_EQ(s.Priority, r.priority);
        EXPECT_EQ(s.pLeftIcon, nullptr);
        EXPECT_EQ(s.pRightIcon, nullptr);
        EXPECT_EQ(m.text, r.text);
        EXPECT_EQ(s.pLeftChoice, nullptr);
        EXPECT_EQ(s.pRightChoice, nullptr);
        EXPECT_EQ(s.pFunctionCbLeftKeyAction, nullptr);
        EXPECT_EQ(s.pFunctionCbRightKeyAction, nullptr);
        EXPECT_EQ(s.InitialToneID, r.initial);
        EXPECT_EQ(s.pInitialCustomTone, r.initialBurst);
        // The reminder tone is TONE_USE_CUSTOM for each kind, also for those whose reminder burst
        // is null.
        EXPECT_EQ(s.ReminderToneID, TONE_USE_CUSTOM);
        EXPECT_EQ(s.pReminderCustomTone, r.reminderBurst);
        EXPECT_EQ(s.pFunctionAlarmCancel, r.cancel);
    }
    // T_NAV_vSetAlarm has no alarm for these priorities and must send nothing, even though a text
    // is given.
    for (ALARM_PRIORITY other : {NAV_UI_ALARM, FATAL_ETHERNET_ERROR_ALARM, GATEWAY_UI_ALARM}) {
        T_NAV_vSetAlarm(other, callerText);
        EXPECT_TRUE(alarmMails().empty()) << other;
    }
}

TEST_F(NavAlarms, ClearMailCarriesOnlyThePriority)
{
    update(true, false, false, false);
    // Takes the raise out of the mailbox, so the list read after the next update holds only the
    // clear.
    alarmMails();
    update(false, false, false, false);
    const auto mails = alarmMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_CLEAR_ALARM);
    EXPECT_EQ(mails[0].priority, NAV_OFF_COURSE_ALARM);
    EXPECT_EQ(mails[0].mailPriority, 3);
    EXPECT_EQ(mails[0].sema, 0);
}

// ---- Off course and drift: edges and dismissal ----

TEST_F(NavAlarms, OffCourseAndDriftRaiseOnTheRisingEdgeOnly)
{
    struct Step {
        bool condition;
        bool dismissFirst; // the user acknowledges the alarm before this update
        int raises;
        int clears;
    };
    const Step steps[] = {
        {true, false, 1, 0},  {true, false, 0, 0}, {true, false, 0, 0}, // steady: one alarm
        {false, false, 0, 1},                                            // falls: cleared
        {true, false, 1, 0},                                             // a new edge
        {true, true, 0, 0},   {true, false, 0, 0},                       // dismissed: not again
        {false, false, 0, 0},                                            // falls: no clear after a dismissal
        {true, false, 1, 0},                                             // a new edge
    };
    // Each entry drives its own condition and leaves the other three false, so the same steps
    // serve both kinds.
    const struct {
        ALARM_PRIORITY priority;
        ALARM_FUNCTION* cancel;
        void (*run)(bool);
    } kinds[] = {
        {NAV_OFF_COURSE_ALARM, T_NAV_vOffCourseAlarmCancelled, [](bool c) { update(c, false, false, false); }},
        {NAV_DRIFT_ALARM, T_NAV_vDriftAlarmCancelled, [](bool c) { update(false, c, false, false); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.priority);
        SetUp();
        for (size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(i);
            if (steps[i].dismissFirst)
                kind.cancel();
            // The dismissal, if any, comes before this update and after the mails of the last step
            // were read, so the mails below belong to this step alone.
            kind.run(steps[i].condition);
            const auto mails = alarmMails();
            EXPECT_EQ(raised(mails, kind.priority), (size_t)steps[i].raises);
            EXPECT_EQ(cleared(mails, kind.priority), (size_t)steps[i].clears);
            EXPECT_EQ(mails.size(), (size_t)(steps[i].raises + steps[i].clears)) << "nothing else";
        }
    }
}

// ---- Past waypoint and arrival ----

TEST_F(NavAlarms, ArrivalIsClearedByTheFifthUpdateWhichRunsTheArrivalFunctionOnce)
{
    const struct {
        const char* name;
        bool past;
        ALARM_PRIORITY priority;
        NAV_COMPLETION_FN* complete;
    } kinds[] = {
        {"arrival", false, NAV_ARRIVAL_ALARM, T_NAV_vArrivalAlarmCancelledComplete},
        {"past waypoint", true, NAV_PAST_WAYPOINT_ALARM, T_NAV_vPastWaypointAlarmCancelledComplete},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        SetUp();
        // Exactly one of the two conditions holds: past waypoint when k.past is set, arrival when
        // it is not. It stays true through the countdown, which must neither raise the alarm again
        // nor put off its end.
        update(false, false, k.past, !k.past); // update n
        EXPECT_EQ(raised(alarmMails(), k.priority), 1u);
        // With EXPIRY at 5 this covers updates n + 1 to n + 4, which must stay silent.
        for (int i = 1; i < EXPIRY; ++i) {
            update(false, false, k.past, !k.past);
            EXPECT_TRUE(alarmMails().empty()) << "update n + " << i;
        }
        EXPECT_EQ(s_arrivals, 0u);
        // The countdown ends here: the clear mail goes out and the arrival function is called in
        // the same update.
        update(false, false, k.past, !k.past); // update n + 5
        auto mails = alarmMails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(cleared(mails, k.priority), 1u);
        EXPECT_EQ(s_arrivals, 1u);
        EXPECT_EQ(s_completion.load(), k.complete);

        // Until the arrival function completes, the slot stays taken.
        for (int i = 0; i < 2 * EXPIRY; ++i)
            update(false, false, true, true);
        EXPECT_TRUE(alarmMails().empty());
        EXPECT_EQ(s_arrivals, 1u);
        // Plays the part of the navigation after it has moved the route on. Only this call frees
        // the slot.
        s_completion.load()();
        // Arrival is used for both kinds on purpose: after a past-waypoint alarm it shows that the
        // two share one slot and that the slot is free.
        update(false, false, false, true);
        EXPECT_EQ(raised(alarmMails(), NAV_ARRIVAL_ALARM), 1u) << "free again";
    }
}

TEST_F(NavAlarms, AnEarlierDismissalRunsTheArrivalFunctionAtOnceAndNeverAgain)
{
    const struct {
        bool past;
        ALARM_FUNCTION* cancel;
        NAV_COMPLETION_FN* complete;
    } kinds[] = {
        {false, T_NAV_vArrivalAlarmCancelled, T_NAV_vArrivalAlarmCancelledComplete},
        {true, T_NAV_vPastWaypointAlarmCancelled, T_NAV_vPastWaypointAlarmCancelledComplete},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.past);
        SetUp();
        update(false, false, k.past, !k.past);
        // A second update puts the dismissal in the middle of the countdown, well before the
        // expiry at update n + 5.
        update(false, false, k.past, !k.past);
        alarmMails();
        k.cancel();
        // The count is already 1 here with no update in between, so the dismissal itself calls the
        // arrival function.
        EXPECT_EQ(s_arrivals, 1u);
        EXPECT_EQ(s_completion.load(), k.complete);
        k.cancel();
        // Ten updates run past the point where the alarm would have expired. The condition still
        // holds, but the completion callback has not been run, so the slot stays taken and nothing
        // is raised.
        for (int i = 0; i < 2 * EXPIRY; ++i)
            update(false, false, k.past, !k.past);
        EXPECT_EQ(s_arrivals, 1u);
        EXPECT_TRUE(alarmMails().empty()) << "no clear mail at the expiry: the user took it away";
    }
}

TEST_F(NavAlarms, PastWaypointWhileArrivalIsActiveRaisesNothing)
{
    update(false, false, false, true);
    EXPECT_EQ(raised(alarmMails(), NAV_ARRIVAL_ALARM), 1u);
    // First the past-waypoint condition alone, then both together: neither may replace the arrival
    // alarm that holds the slot.
    update(false, false, true, false);
    update(false, false, true, true);
    EXPECT_TRUE(alarmMails().empty());

    // The arrival alarm still holds the slot, so the case with both conditions at once needs a
    // fresh start.
    SetUp();
    update(false, false, true, true);
    const auto mails = alarmMails();
    EXPECT_EQ(raised(mails, NAV_PAST_WAYPOINT_ALARM), 1u) << "passing wins when both come at once";
    EXPECT_EQ(raised(mails, NAV_ARRIVAL_ALARM), 0u);
}

// Without an arrival function nobody would run the completion callback,
// and the shared slot would stay taken for good.
TEST_F(NavAlarms, WithoutAnArrivalFunctionTheAlarmEndsAtExpiryOrDismissal)
{
    update(false, false, false, true, nullptr);
    // The condition is false from here on, yet the clear comes only with the expiry: unlike off
    // course, an arrival alarm does not end when its condition falls.
    for (int i = 0; i < EXPIRY; ++i)
        update(false, false, false, false, nullptr);
    EXPECT_EQ(cleared(alarmMails(), NAV_ARRIVAL_ALARM), 1u);
    // No completion callback was run, so this raise shows that the expiry itself freed the slot.
    update(false, false, false, true, nullptr);
    EXPECT_EQ(raised(alarmMails(), NAV_ARRIVAL_ALARM), 1u);

    // The dismissal has to free the slot in the same way, which the past-waypoint raise after it
    // proves.
    T_NAV_vArrivalAlarmCancelled();
    update(false, false, true, false, nullptr);
    EXPECT_EQ(raised(alarmMails(), NAV_PAST_WAYPOINT_ALARM), 1u);
}

TEST_F(NavAlarms, ADismissalOfAnAlarmNotUpMovesNoRoute)
{
    // Without these updates the counts of 0 below could come merely from there being no function
    // to call.
    idle(3); // the update has given its arrival function
    T_NAV_vArrivalAlarmCancelled();
    T_NAV_vPastWaypointAlarmCancelled();
    EXPECT_EQ(s_arrivals, 0u);

    update(false, false, false, true);
    // An arrival alarm is up, so dismissing the past-waypoint kind must leave it alone although
    // both use the same slot. The next dismissal, of the right kind, still finds it there.
    T_NAV_vPastWaypointAlarmCancelled(); // the other kind
    EXPECT_EQ(s_arrivals, 0u);
    T_NAV_vArrivalAlarmCancelled();
    EXPECT_EQ(s_arrivals, 1u);
}

// ---- The trolling motor's alarms ----

TEST_F(NavAlarms, TrollingMotorAlarmsShowForFiveUpdatesAndRiseAgainOnlyAfterFalling)
{
    struct Step {
        bool condition;
        bool dismissFirst;
        int raises;
        int clears;
    };
    const std::vector<Step> shown = {
        {true, false, 1, 0}, {true, false, 0, 0}, {true, false, 0, 0}, {true, false, 0, 0}, {true, false, 0, 0},
        {true, false, 0, 1}, // five updates after the raise
        {true, false, 0, 1}, // and again on every update while it holds
        {false, false, 0, 1}, {false, false, 0, 0}, {true, false, 1, 0},
    };
    // This run has no clear at all. The dismissal before step 1 silences both the expiry, which
    // the shown run has at step 5, and the fall at step 7. Holding the condition does not bring
    // the alarm back; the new rise at step 8 does.
    const std::vector<Step> dismissed = {
        {true, false, 1, 0}, {true, true, 0, 0}, {true, false, 0, 0}, {true, false, 0, 0},
        {true, false, 0, 0}, {true, false, 0, 0}, {true, false, 0, 0}, {false, false, 0, 0},
        {true, false, 1, 0},
    };
    const struct {
        ALARM_PRIORITY priority;
        ALARM_FUNCTION* cancel;
        bool arrival;
    } kinds[] = {
        {NAV_ST_ARRIVAL_ALARM, T_NAV_vStArrivalAlarmCancelled, true},
        {NAV_ST_OFFCOURSE_ALARM, T_NAV_vStOffCourseAlarmCancelled, false},
    };
    for (const auto& kind : kinds) {
        // Each kind goes through both runs, four in all, each from a fresh SetUp. The loop takes
        // pointers, so the trace can tell the runs apart by address.
        for (const auto* run : {&shown, &dismissed}) {
            SCOPED_TRACE(testing::Message() << kind.priority << (run == &shown ? " shown" : " dismissed"));
            SetUp();
            for (size_t i = 0; i < run->size(); ++i) {
                SCOPED_TRACE(i);
                const Step& st = (*run)[i];
                if (st.dismissFirst)
                    kind.cancel();
                // As the navigation update calls them: the count first.
                idle();
                // Only the condition of the kind under test is passed on. Since the count runs
                // before the raise, the idle update of step 0 does not count for the alarm raised
                // in that step. Those of steps 1 to 5 do, which puts the first clear at step 5.
                T_NAV_vUpdateStevrinAlarms(kind.arrival && st.condition, !kind.arrival && st.condition);
                const auto mails = alarmMails();
                EXPECT_EQ(raised(mails, kind.priority), (size_t)st.raises);
                EXPECT_EQ(cleared(mails, kind.priority), (size_t)st.clears);
                EXPECT_EQ(mails.size(), (size_t)(st.raises + st.clears));
            }
        }
    }
}

// ---- AIS ----

TEST_F(NavAlarms, AisAlarmNamesTheTargetAndDismissalMarksEveryActiveTarget)
{
    std::vector<ais_DeviceInfo> pool(3);
    // The last number is the largest a U32 can hold, ten digits, to make the longest text.
    const U32 mmsi[] = {366123456, 999999999, 4294967295u};
    for (size_t i = 0; i < pool.size(); ++i) {
        pool[i].aisInfo.MMSI = mmsi[i];
        // A marker to show any write to this field. It holds 21 bytes, while "AIS Alarm for
        // <366123456>" alone is already 25 characters, so the text has to be built somewhere else.
        strcpy(pool[i].sAlarmString, "untouched");
    }
    // The first sent no name; the second's is padded as its messages carry
    // it; the third's name, MMSI and CPA are as long as they come.
    memcpy(pool[1].aisInfo.Name, "SEA WITCH@@@@@@@@@@@", 20);
    // The name is shown only when this flag is set. The first target leaves it unset, and its text
    // goes straight to the MMSI. The padding signs after the name are not shown.
    pool[1].aisInfo.validityFlag[NAME_FLAG_INDEX] = TRUE;
    pool[1].aisInfo.CPA = 0.434;
    // TCPA is given in minutes and shown as minutes and seconds, so 7.5 reads 07:30. The CPA above
    // is rounded to two places, 0.434 to 0.43.
    pool[1].aisInfo.TCPA = 7.5;
    memcpy(pool[2].aisInfo.Name, "WWWWWWWWWWWWWWWWWWWW", 20);
    pool[2].aisInfo.validityFlag[NAME_FLAG_INDEX] = TRUE;
    pool[2].aisInfo.CPA = 12345.678;
    // 5000 minutes do not fit the three digits of the display, which stops at 999:59.
    pool[2].aisInfo.TCPA = 5000.0;
    navw::setAisTargets(pool);
    // The pointers fetched next lead into the pool itself, not into the local vector, so they are
    // used with the pool's mutex held. The flags checked later are read through them.
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_DeviceInfo* t[3];
    for (S32 i = 0; i < 3; ++i)
        ASSERT_TRUE(T_NMEA_bScanAisPoints(i, &t[i]));

    // The unit's walk holds the pool's mutex; the alarm takes it again.
    const std::string texts[] = {"AIS Alarm for <366123456> CPA 0.00NM TCPA 00:00",
                                 "AIS Alarm for SEA WITCH <999999999> CPA 0.43NM TCPA 07:30"};
    for (S32 i = 0; i < 3; ++i) {
        // The third target gets FALSE and stays inactive, so its first raise can be checked
        // separately below.
        T_NAV_vUpdateAisAlarm(i < 2 ? TRUE : FALSE, t[i]);
        if (i < 2) {
            const auto mails = alarmMails();
            ASSERT_EQ(raised(mails, AIS_CPA_ALARM), 1u);
            EXPECT_EQ(lastRaise(mails, AIS_CPA_ALARM).text, texts[i]);
        }
    }
    T_NAV_vUpdateAisAlarm(TRUE, t[0]);
    EXPECT_TRUE(alarmMails().empty()) << "an active alarm is not raised again";
    T_NAV_vUpdateAisAlarm(TRUE, t[2]);
    EXPECT_EQ(lastRaise(alarmMails(), AIS_CPA_ALARM).text,
              "AIS Alarm for WWWWWWWWWWWWWWWWWWWW <4294967295> CPA 12345.68NM TCPA 999:59");
    for (ais_DeviceInfo* p : t)
        EXPECT_STREQ(p->sAlarmString, "untouched") << "the 21-byte field is never written";

    // The dismissal comes from the alarm task, which does not hold the mutex.
    T_NAV_vUpdateAisAlarm(FALSE, t[2]);
    alarmMails();
    // Given up for the call and taken again before the targets' flags are read.
    L_MUTEX_Unlock(RES_AIS_DATA);
    T_NAV_vAisAlarmCancelled();
    L_MUTEX_LockWait(RES_AIS_DATA);
    EXPECT_TRUE(t[0]->bAisAlarmCleared);
    EXPECT_TRUE(t[1]->bAisAlarmCleared);
    EXPECT_FALSE(t[2]->bAisAlarmCleared) << "not active";

    // When the danger ends after a dismissal, both flags go back to FALSE and no mail is sent.
    T_NAV_vUpdateAisAlarm(FALSE, t[0]);
    EXPECT_TRUE(alarmMails().empty()) << "dismissed: no clear mail";
    EXPECT_FALSE(t[0]->bAisAlarmActive);
    EXPECT_FALSE(t[0]->bAisAlarmCleared);
    // Takes the mark off by hand. The second target is then an active alarm that nobody dismissed,
    // and its end does send the clear mail.
    t[1]->bAisAlarmCleared = FALSE;
    T_NAV_vUpdateAisAlarm(FALSE, t[1]);
    EXPECT_EQ(cleared(alarmMails(), AIS_CPA_ALARM), 1u);
    L_MUTEX_Unlock(RES_AIS_DATA);
}

// ---- Errors and notes ----

TEST_F(NavAlarms, NoteReplacesTheFirstBracesWithTheParameter)
{
    // A null parameter counts as an empty text, and only the first pair of braces is replaced.
    // When the brace is not closed, everything from it to the end is replaced: "Never closed {XXX"
    // with "P" gives "Never closed P".
    const struct {
        const char* text;
        const char* param;
        const char* shown;
    } rows[] = {
        {"Navigation started toward waypoint {XXX}", "WPT 007", "Navigation started toward waypoint WPT 007"},
        {"Navigation started toward waypoint {XXX}", nullptr, "Navigation started toward waypoint "},
        {"Total {XXX} items moved.", "12", "Total 12 items moved."},
        {"Waypoint {XXX} added to the current route", "", "Waypoint  added to the current route"},
        {"{XXX} at the start, {YYY} kept", "A", "A at the start, {YYY} kept"},
        {"No placeholder", "ignored", "No placeholder"},
        {"Never closed {XXX", "P", "Never closed P"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // All 22 language entries are the same, so the test does not depend on the language set.
        const TEXT_TABLE table = {r.text, r.text, r.text, r.text, r.text, r.text, r.text, r.text,
                                  r.text, r.text, r.text, r.text, r.text, r.text, r.text, r.text,
                                  r.text, r.text, r.text, r.text, r.text, r.text};
        T_NAV_vSetNavUINote(&table, r.param, TRUE);
        const auto mails = alarmMails();
        ASSERT_EQ(mails.size(), 1u);
        const AlarmMail& m = mails[0];
        EXPECT_EQ(m.priority, NAV_UI_ALARM);
        EXPECT_EQ(m.text, r.shown);
        // Compares addresses, not characters: the mail must not point at the language entry, even
        // when there was nothing to replace.
        EXPECT_NE(m.set.pMessageString, r.text) << "a composed copy";
        EXPECT_EQ(m.set.InitialToneID, TONE_USE_CUSTOM);
        EXPECT_EQ(m.set.pInitialCustomTone, nullptr);
        EXPECT_EQ(m.set.pReminderCustomTone, nullptr);
        EXPECT_EQ(m.set.pFunctionAlarmCancel, T_NAV_vUINoteCancelled);
    }
}

// The alarm task reads a note's text only when its mail comes up: notes
// raised in a quick run must each still read as sent, not as the last one.
TEST_F(NavAlarms, AQuickRunOfNotesKeepsEachText)
{
    static const char* const text = "Waypoint {XXX} Created";
    const TEXT_TABLE table = {text, text, text, text, text, text, text, text, text, text, text,
                              text, text, text, text, text, text, text, text, text, text, text};
    const char* const names[] = {"WP001", "WP002", "WP003", "WP004"};
    // The mailbox is not read between the raises. With a single shared buffer all four mails would
    // read "Waypoint WP004 Created".
    for (const char* name : names)
        T_NAV_vSetNavUINote(&table, name, TRUE);
    std::vector<std::string> shown;
    for (const AlarmMail& m : alarmMails())
        if (m.cmd == CMD_ID_SET_ALARM && m.priority == NAV_UI_ALARM)
            shown.push_back(m.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"Waypoint WP001 Created", "Waypoint WP002 Created",
                                               "Waypoint WP003 Created", "Waypoint WP004 Created"}));
}

TEST_F(NavAlarms, NoteLongerThanTheBufferIsCut)
{
    const std::string head(200, 'h');
    const std::string text = head + " {XXX} tail";
    const char* pc = text.c_str();
    const TEXT_TABLE table = {pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc, pc};
    const std::string param(100, 'p');
    T_NAV_vSetNavUINote(&table, param.c_str(), FALSE);
    // 255 characters are left: the 200 of the head, one space and 54 of the 100 from the
    // parameter. The tail is lost.
    EXPECT_EQ(lastRaise(alarmMails(), NAV_UI_ALARM).text, (head + " " + param).substr(0, 255));

    // A raw note has no braces to replace but is cut at the same length.
    const std::string raw(400, 'r');
    T_NAV_ALARM_vSetNavUIRawNote(raw.c_str());
    EXPECT_EQ(lastRaise(alarmMails(), NAV_UI_ALARM).text, raw.substr(0, 255));
}

TEST_F(NavAlarms, NoteCountdownClearsTheSlotOnItsLastUpdate)
{
    // Static, so the lambdas below can use it without a capture; a lambda with a capture would not
    // convert to the plain function pointer in the table.
    static const TEXT_TABLE note = {"n", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n",
                                    "n", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n"};
    const struct {
        const char* name;
        void (*show)();
        int updates; // the update that clears it
    } rows[] = {
        {"countdown 3", [] { T_NAV_vSetNavUINoteWithTimeout(&note, nullptr, 3, FALSE); }, 3},
        {"plain note", [] { T_NAV_vSetNavUINote(&note, nullptr, FALSE); }, 5},
        {"countdown 1", [] { T_NAV_vSetNavUINoteWithTimeout(&note, nullptr, 1, FALSE); }, 1},
        {"raw note", [] { T_NAV_ALARM_vSetNavUIRawNote("raw"); }, 5},
        {"raw with countdown 2", [] { T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("raw", 2); }, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        r.show();
        alarmMails();
        // Checks that the updates before the last one are silent. For a countdown of 1 the loop
        // does not run, and the very next update clears the note.
        for (int i = 1; i < r.updates; ++i) {
            idle();
            EXPECT_TRUE(alarmMails().empty()) << "update " << i;
        }
        idle();
        EXPECT_EQ(cleared(alarmMails(), NAV_UI_ALARM), 1u);
        idle(10);
        EXPECT_TRUE(alarmMails().empty()) << "counted down once";
    }
    SetUp();
    // Zero and negative times both mean no countdown, so ten updates, twice the normal expiry,
    // bring no clear mail.
    T_NAV_vSetNavUINoteWithTimeout(&note, nullptr, 0, FALSE);
    T_NAV_vSetNavUINoteWithTimeout(&note, nullptr, -4, FALSE);
    alarmMails();
    idle(10);
    EXPECT_TRUE(alarmMails().empty()) << "no countdown: the note stays until replaced";
}

// The navigation's updates come a second apart only on average: one that
// waited behind a busy task (a paste, a redraw) runs just before the next
// one. The note still stands its seconds on the clock, and the first
// update after them clears it.
TEST_F(NavAlarms, ANoteStandsItsSecondsHoweverTheUpdatesBunch)
{
    static const TEXT_TABLE note = {"n", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n",
                                    "n", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n"};
    // The gaps add up to the note's time. In the first row the updates come at 0, 330, 1000, 1999
    // and 2000 ms, so the fourth is one millisecond early and the fifth clears. In the last row
    // the second update comes at 5200 ms, far past 3000, and clears at once. Counting updates
    // would end the first two rows too early and the last too late.
    const struct {
        const char* name;
        S32 seconds;
        std::vector<U64> gaps; // ms before each update, the first from the raise
        size_t clearedBy;      // the update that clears it (1-based)
    } rows[] = {
        {"a late update at once, the next a third of a second on", 2, {0, 330, 670, 999, 1}, 5},
        {"updates back to back behind a busy task", 2, {900, 10, 10, 1079, 1}, 5},
        {"a raise just after an update", 3, {999, 1000, 1000, 1}, 4},
        {"one update long after the time", 3, {200, 5000}, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        T_NAV_vSetNavUINoteWithTimeout(&note, nullptr, r.seconds, FALSE);
        alarmMails();
        for (size_t i = 1; i <= r.gaps.size(); ++i) {
            updateAfter(r.gaps[i - 1], false, false, false, false);
            // Checked at each update and not just the last, so a clear that comes too early fails
            // as well.
            EXPECT_EQ(cleared(alarmMails(), NAV_UI_ALARM), i == r.clearedBy ? 1u : 0u) << "update " << i;
        }
    }

    // A note raised over one counting down starts its own seconds.
    SetUp();
    // The first note is due at 2000 ms. The second is raised at 1500 and due at 3500, so the
    // update at 2500 must leave it and the one at 3500 clears it.
    T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("first", 2);
    updateAfter(1500, false, false, false, false);
    T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("second", 2);
    alarmMails();
    updateAfter(1000, false, false, false, false);
    EXPECT_EQ(cleared(alarmMails(), NAV_UI_ALARM), 0u) << "the first note's time is up, not the second's";
    updateAfter(1000, false, false, false, false);
    EXPECT_EQ(cleared(alarmMails(), NAV_UI_ALARM), 1u);
}

TEST_F(NavAlarms, NoteCountIsWhatIsOnShowAndLeavesWithDismissalOrExpiry)
{
    static const TEXT_TABLE note = {"n", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n",
                                    "n", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n"};
    // The return value is the number of notes on show, this one included.
    EXPECT_EQ(T_NAV_vSetNavUINote(&note, nullptr, FALSE), 1);
    EXPECT_EQ(T_NAV_vSetNavUINoteWithTimeout(&note, nullptr, 2, FALSE), 2);
    // Two notes were counted, so it takes two dismissals to reach zero.
    T_NAV_vUINoteCancelled();
    T_NAV_vUINoteCancelled();
    alarmMails();
    idle(5);
    EXPECT_TRUE(alarmMails().empty()) << "the last dismissal stopped the countdown";
    T_NAV_vUINoteCancelled(); // a stray one
    // Returns 1, so the stray dismissal did not take the count below zero.
    EXPECT_EQ(T_NAV_vSetNavUINote(&note, nullptr, FALSE), 1);
    idle(5);
    EXPECT_EQ(T_NAV_vSetNavUINote(&note, nullptr, FALSE), 1) << "the expiry emptied the count";
}

TEST_F(NavAlarms, ErrorReplacesTheErrorOnShowAndANoteExpiryClearsIt)
{
    // Only the first language entry has a text, the one the unit shows in these tests. An error is
    // sent by pointer and not copied as a note is, so the table has to outlive the mail.
    static const TEXT_TABLE fix = {"GPS Fix required for this operation", "", "", "", "", "", "", "", "", "", "",
                                   "", "", "", "", "", "", "", "", "", "", ""};
    T_NAV_vSetNavUIError(&fix);
    auto mails = alarmMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].priority, NAV_UI_ALARM);
    EXPECT_EQ(mails[0].set.pMessageString, fix[0]) << "the language entry itself";
    EXPECT_EQ(mails[0].set.pFunctionAlarmCancel, T_NAV_vUIErrorCancelled);
    EXPECT_EQ(mails[0].set.pInitialCustomTone, nullptr);

    // The first error was not dismissed, so the second one sends a clear before its own raise, in
    // that order.
    T_NAV_vSetNavUIError(&fix);
    mails = alarmMails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_CLEAR_ALARM);
    EXPECT_EQ(mails[1].cmd, CMD_ID_SET_ALARM);

    T_NAV_vUIErrorCancelled();
    T_NAV_vSetNavUIError(&fix);
    EXPECT_EQ(alarmMails().size(), 1u) << "dismissed: nothing to clear first";

    // Clearing from the program, unlike the user's dismissal, sends the clear mail.
    T_NAV_vClearNavUIError();
    EXPECT_EQ(cleared(alarmMails(), NAV_UI_ALARM), 1u);

    // The error is raised over a note that is still counting down. Both use NAV_UI_ALARM, and the
    // error does not stop the countdown, so two updates later the clear takes the error off the
    // screen.
    T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("note", 2);
    T_NAV_vSetNavUIError(&fix);
    alarmMails();
    idle(2);
    EXPECT_EQ(cleared(alarmMails(), NAV_UI_ALARM), 1u) << "one slot: the note's expiry takes the error";
}

// ---- Without the alarm task ----

TEST_F(NavAlarms, WithoutTalrNothingIsSentAndTheStateStillChanges)
{
    // Without this key there is no mailbox to send to.
    H_DATABASE_vDeleteEntry(FCID("TALR"));
    static const TEXT_TABLE note = {"n", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n",
                                    "n", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n"};
    update(true, false, false, true); // off course and arrival, unseen
    EXPECT_EQ(T_NAV_vSetNavUINoteWithTimeout(&note, nullptr, 3, FALSE), 1);
    T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("raw", 1); // not sent: not counted
    // Returns 2 and not 3: the raw note in between was not counted. Its countdown of 1 is replaced
    // by the 3 given here.
    EXPECT_EQ(T_NAV_vSetNavUINoteWithTimeout(&note, nullptr, 3, FALSE), 2);
    // Four more updates. The note's countdown of 3 runs out among them, while the arrival alarm
    // still has one update to go.
    for (int i = 1; i < EXPIRY; ++i)
        update(true, false, false, false);
    EXPECT_EQ(s_arrivals, 0u);

    // The mailbox is back before the arrival alarm expires, so its clear mail is the first that
    // can be seen. The raises made without it are not sent afterwards.
    H_DATABASE_bUpdateEverythingU32(FCID("TALR"), ALARM_BOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    update(true, false, false, false);
    auto mails = alarmMails();
    EXPECT_EQ(cleared(mails, NAV_ARRIVAL_ALARM), 1u);
    EXPECT_EQ(s_arrivals, 1u);
    EXPECT_EQ(cleared(mails, NAV_UI_ALARM), 0u) << "the note's countdown ran out unseen";
    update(true, false, false, false);
    EXPECT_TRUE(alarmMails().empty()) << "off course is active already";
    update(false, false, false, false);
    EXPECT_EQ(cleared(alarmMails(), NAV_OFF_COURSE_ALARM), 1u);
}

// ---- Threads ----

// The alarm task's dismissal and the navigation task's expiry race for the
// same alarm: between them the route moves on once.
TEST_F(NavAlarms, DismissalRacingExpiryRunsTheArrivalFunctionOncePerRound)
{
    // Nobody reads the mailbox in this test, so without the key no mails pile up over the thousand
    // rounds.
    H_DATABASE_vDeleteEntry(FCID("TALR"));
    constexpr U32 ROUNDS = 1000;
    for (U32 round = 0; round < ROUNDS; ++round) {
        update(false, false, false, true);
        // Uses up four of the five updates, so the one in the expiry thread is the one that ends
        // the alarm.
        idle(EXPIRY - 1);
        // Each thread adds itself and waits until both have arrived, so the two calls start as
        // close together as possible. Without this, the thread created first would mostly finish
        // before the other began.
        std::atomic<int> ready{0};
        auto go = [&ready] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
        };
        std::thread expiry([&] {
            go();
            idle();
        });
        std::thread dismissal([&] {
            go();
            T_NAV_vArrivalAlarmCancelled();
        });
        // Both threads must be done before the count and the callback are read.
        expiry.join();
        dismissal.join();
        // The count runs on over the rounds, so after round 0 it is 1, after round 1 it is 2. A
        // lower number means that neither side moved the route on, a higher one that both did.
        ASSERT_EQ(s_arrivals, round + 1) << "round " << round;
        // Frees the slot; otherwise the update at the start of the next round could not raise the
        // alarm.
        s_completion.load()();
    }
}

} // namespace
