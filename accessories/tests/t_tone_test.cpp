// The tone task's player as a table: events in (mails, clicks, fish tones,
// timer expiries), beeper calls and timer lengths out.
#include "accessories/t_tone.h"
#include "accessories/t_acc_upcalls.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/h_options.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SEMA FISH_LARGE = 116, FISH_SMALL = 118;

// What the player did: "1010" a tone of that pitch, "-" silence, "t70" the
// timer started for 70 ms (on 78 after a tone, 79 otherwise).
struct Recorder {
    std::vector<std::string> log;
    SEMA pending = 0; // the semaphore the running timer will signal
    int historySounding = 0;
};
Recorder rec;

const TONE_DEVICE recordingDevice = {
    [](float f) { rec.log.push_back(std::to_string((int)f)); },
    [] { rec.log.push_back("-"); },
    [](TICKS t, SEMA s) {
        rec.log.push_back("t" + std::to_string(t));
        rec.pending = s;
    },
    [] { rec.pending = 0; },
};
const ACC_SONAR_CALLS calls = {[](BOOLEAN bComplete) { rec.historySounding += bComplete ? -1 : 1; },
                               nullptr, nullptr, nullptr, nullptr, nullptr};

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v)
        s += (s.empty() ? "" : " ") + e;
    return s;
}

void drainMailbox()
{
    while (MSGHEADER* p = L_MBOX_Receive(TONE_MAILBOX))
        T_TONE_vHandleMail(p);
}

void play(TONE_SEQUENCE id, const TONE_BURST* custom = nullptr, BOOLEAN alarm = FALSE)
{
    auto* m = static_cast<MSG_PLAY_TONE*>(H_MEMORY_pvMalloc(sizeof(MSG_PLAY_TONE)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_PLAY_TONE;
    m->StandardToneID = id;
    m->pCustomTone = custom;
    m->bAlarmTone = alarm;
    T_TONE_vHandleMail(&m->header.msghdr);
}

void setting(const char (&key)[5], U32 value)
{
    H_DATABASE_bUpdateValueU32(FCID(key), value, P_NORMAL);
    drainMailbox();
}

// Feeds timer expiries until the player stops its timer, at most n.
std::string run(int n = 1000)
{
    while (rec.pending != 0 && n-- > 0)
        T_TONE_vHandleEvent(rec.pending);
    std::string s = joined(rec.log);
    rec.log.clear();
    return s;
}

class TonePlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        L_MBOX_DefineSema(TONE_MAILBOX, SEMA_MBOX_TONE);
        rec = Recorder{};
        T_TONE_vInstallDevice(&recordingDevice);
        T_ACC_UPCALLS_vInstallSonar(&calls);
        T_TONE_vInit();
        drainMailbox();
    }
    void TearDown() override
    {
        T_TONE_vInstallDevice(nullptr);
        T_ACC_UPCALLS_vInstallSonar(nullptr);
        drainMailbox();
    }
};

TEST_F(TonePlayer, StartsWithTheStartToneAndTheDefaults)
{
    EXPECT_EQ(run(), "1000 t50 - t1");
    U32 v = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("STON"), &v, nullptr, nullptr));
    EXPECT_EQ(v, 2u);
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("STMD"), &v, nullptr, nullptr));
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(rec.historySounding, 0);
}

// Every standard tone at every pitch, pulse by pulse.
TEST_F(TonePlayer, EachStandardToneAtEachPitch)
{
    run();
    struct Row {
        TONE_SEQUENCE id;
        const char* high;
        const char* normal;
        const char* low;
    };
    // One burst's pulses, then (after "|") what follows between repetitions.
    const Row rows[] = {
        {TONE_TEST, "2575 t100 - t1 1650 t200 - t100 3500 t100 - t1 t1000 2575 t100 - t1 1650 t200 - t100 3500 t100 - t1",
         "1575 t100 - t1 650 t200 - t100 2500 t100 - t1 t1000 1575 t100 - t1 650 t200 - t100 2500 t100 - t1",
         "875 t100 - t1 250 t200 - t100 1500 t100 - t1 t1000 875 t100 - t1 250 t200 - t100 1500 t100 - t1"},
        {TONE_START, "1500 t50 - t1", "1000 t50 - t1", "500 t50 - t1"},
        {TONE_KEYCLICK_GOOD, "1390 t70 - t1", "1010 t70 - t1", "800 t70 - t1"},
        {TONE_KEYCLICK_BAD, "1390 t70 - t1 1330 t110 - t1", "1010 t70 - t1 990 t110 - t1",
         "830 t70 - t1 800 t110 - t1"},
        {TONE_LARGE_FISH, "4200 t40 - t20 t0 4200 t40 - t20 t0 4200 t40 - t20 t0 4200 t40 - t20",
         "2090 t40 - t20 t0 2090 t40 - t20 t0 2090 t40 - t20 t0 2090 t40 - t20",
         "1390 t40 - t20 t0 1390 t40 - t20 t0 1390 t40 - t20 t0 1390 t40 - t20"},
        {TONE_MEDIUM_FISH, "3670 t40 - t20 t0 3670 t40 - t20", "1390 t40 - t20 t0 1390 t40 - t20",
         "810 t40 - t20 t0 810 t40 - t20"},
        {TONE_SMALL_FISH, "3670 t40 - t20 t0 3670 t40 - t20", "1390 t40 - t20 t0 1390 t40 - t20",
         "810 t40 - t20 t0 810 t40 - t20"},
        {TONE_GENERAL_ALERT, "4140 t150 - t50 t0 4140 t150 - t50 t0 4140 t150 - t50",
         "2070 t150 - t50 t0 2070 t150 - t50 t0 2070 t150 - t50",
         "1380 t150 - t50 t0 1380 t150 - t50 t0 1380 t150 - t50"},
        {TONE_ALARM_ALERT, "4140 t150 - t50", "2070 t150 - t50", "1380 t150 - t50"},
    };
    for (U32 pitch : {1u, 2u, 3u}) {
        // The pitch change itself previews the test tone (not from 2 to 2).
        H_DATABASE_bUpdateValueU32(FCID("STON"), pitch, P_NORMAL);
        drainMailbox();
        run();
        for (const Row& r : rows) {
            play(r.id);
            const char* want = pitch == 1 ? r.high : pitch == 2 ? r.normal : r.low;
            EXPECT_EQ(run(), want) << "tone " << r.id << " pitch " << pitch;
            EXPECT_EQ(rec.historySounding, 0);
        }
    }
}

TEST(ToneLength, StandardAndCustomBursts)
{
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_ALARM_ALERT, nullptr), 200u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_GENERAL_ALERT, nullptr), 600u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_TEST, nullptr), 3000u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, nullptr), 0u);
    const TONE_BURST custom = {2, 3, {{{1, 2, 3}, 10, 5}, {{1, 2, 3}, 20, 0}}, 100};
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, &custom), 3u * 135u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength((TONE_SEQUENCE)12, &custom), 3u * 135u); // above 9: the burst
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_ALARM_ALERT, &custom), 200u);       // the standard wins
    // More pulses claimed than a burst holds count as five.
    TONE_BURST many = {};
    many.u32NumPulses = 1000000;
    many.s32RepeatCount = 1;
    for (TONE_PULSE& p : many.tone)
        p.ticksToneDuration = 10;
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, &many), 50u);
}

TEST_F(TonePlayer, AlarmsOnlyLetsAlarmAndFishTonesThrough)
{
    run();
    setting("STMD", TONE_MODE_ALARMS_ONLY);
    play(TONE_ALARM_ALERT); // not an alarm request
    EXPECT_EQ(run(), "");
    play(TONE_ALARM_ALERT, nullptr, TRUE);
    EXPECT_EQ(run(), "2070 t150 - t50");
    T_TONE_vHandleEvent(FISH_LARGE);
    EXPECT_EQ(run(), "2090 t40 - t20 t0 2090 t40 - t20 t0 2090 t40 - t20 t0 2090 t40 - t20");
    T_TONE_vHandleEvent(SEMA_KEYCLICK_GOOD);
    T_TONE_vHandleEvent(SEMA_KEYCLICK_BAD);
    EXPECT_EQ(run(), "");
}

TEST_F(TonePlayer, NoSoundsPlaysNothingNotEvenThePreview)
{
    run();
    setting("STMD", TONE_MODE_SILENT);
    play(TONE_ALARM_ALERT, nullptr, TRUE);
    T_TONE_vHandleEvent(FISH_SMALL);
    T_TONE_vHandleEvent(SEMA_KEYCLICK_GOOD);
    setting("STON", PITCH_LOW);
    EXPECT_EQ(run(), "");
    setting("STMD", TONE_MODE_ALL); // the pitch took effect all the same
    play(TONE_KEYCLICK_GOOD);
    EXPECT_EQ(run(), "800 t70 - t1");
}

TEST_F(TonePlayer, PitchOutOfRangeIsCorrectedAndPreviewed)
{
    run();
    setting("STON", 7);
    U32 v = 0;
    H_DATABASE_bFetchU32(FCID("STON"), &v, nullptr, nullptr);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(run(), "875 t100 - t1 250 t200 - t100 1500 t100 - t1 t1000 875 t100 - t1 250 t200 - t100 1500 t100 - t1");
    setting("STON", 0);
    H_DATABASE_bFetchU32(FCID("STON"), &v, nullptr, nullptr);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(run().substr(0, 9), "2575 t100");
    setting("STON", 1); // the same pitch again: no preview
    EXPECT_EQ(run(), "");
}

TEST_F(TonePlayer, ClicksGiveWayToAlarmTonesNotTheOtherWay)
{
    run();
    play(TONE_ALARM_ALERT, nullptr, TRUE);
    T_TONE_vHandleEvent(SEMA_KEYCLICK_GOOD); // dropped: a tone plays
    EXPECT_EQ(run(), "2070 t150 - t50");
    T_TONE_vHandleEvent(SEMA_KEYCLICK_BAD);
    ASSERT_EQ(joined(rec.log), "1010 t70");
    play(TONE_ALARM_ALERT, nullptr, TRUE); // replaces the sounding click
    EXPECT_EQ(run(), "1010 t70 - 2070 t150 - t50");
    EXPECT_EQ(rec.historySounding, 0);
    // Keys clicks off: none.
    H_DATABASE_bUpdateValueBoolean(FCID("CKCK"), FALSE, P_NORMAL);
    drainMailbox();
    T_TONE_vHandleEvent(SEMA_KEYCLICK_GOOD);
    EXPECT_EQ(run(), "");
}

TEST_F(TonePlayer, EndlessBurstPlaysUntilReplacedAndNoBurstSilences)
{
    run();
    static const TONE_BURST endless = {1, -1, {{{100, 200, 300}, 30, 10}}, 5};
    play(TONE_USE_CUSTOM, &endless, TRUE);
    EXPECT_EQ(run(9), "200 t30 - t10 t5 200 t30 - t10 t5 200 t30 - t10 t5 200 t30");
    ASSERT_NE(rec.pending, 0); // still going
    // A request without a burst ends it, the sounding pulse with it.
    play(TONE_USE_CUSTOM, nullptr, TRUE);
    EXPECT_EQ(run(), "-");
    EXPECT_EQ(rec.pending, 0);
    EXPECT_EQ(rec.historySounding, 0);
    // More than five pulses claimed: five play.
    static const TONE_BURST wide = {9, 1, {{{0, 1, 0}, 1, 0}, {{0, 2, 0}, 1, 0}, {{0, 3, 0}, 1, 0},
                                          {{0, 4, 0}, 1, 0}, {{0, 5, 0}, 1, 0}}, 0};
    play(TONE_USE_CUSTOM, &wide, TRUE);
    EXPECT_EQ(run(), "1 t1 - t1 2 t1 - t1 3 t1 - t1 4 t1 - t1 5 t1 - t1");
}

TEST_F(TonePlayer, ShutdownSilencesAndEndsTheSequence)
{
    static const TONE_BURST endless = {1, -1, {{{100, 200, 300}, 30, 10}}, 5};
    run();
    play(TONE_USE_CUSTOM, &endless, TRUE);
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Cmd = CMD_ID_SHUTDOWN;
    T_TONE_vHandleMail(&m->msghdr);
    EXPECT_EQ(rec.pending, 0);
    EXPECT_EQ(run(), "200 t30 - -"); // the pulse silenced, the beeper off
    EXPECT_EQ(rec.historySounding, 0);
}

} // namespace

// With the kernel's timer: an expiry the replaced sequence's timer already
// signalled is forgotten when the new sequence starts its own, so the task
// does not take it for the new sequence's (a reminder coming as the last
// one ended sounded its first pulse twice).
TEST_F(TonePlayer, AnExpiryLeftByTheReplacedSequenceIsForgotten)
{
    run();
    const BOOLEAN bQuiet = opt_notone;
    opt_notone = TRUE;
    T_TONE_vInstallDevice(nullptr);
    for (SEMA stale : {SEMA_TIMER_TONE1, SEMA_TIMER_TONE2}) {
        SCOPED_TRACE(stale);
        L_SEMA_Signal(stale);
        play(TONE_ALARM_ALERT, nullptr, TRUE);
        EXPECT_NE(L_SEMA_WaitTicks(SEMA_TIMER_TONE2, 1), 0) << "the old silence's end is still there";
        play(TONE_USE_CUSTOM); // silence, and the timer stopped
        EXPECT_NE(L_SEMA_WaitTicks(SEMA_TIMER_TONE1, 1), 0) << "the old pulse's end is still there";
    }
    opt_notone = bQuiet;
}
