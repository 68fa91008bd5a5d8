// The tone task: the beeper's player, a state machine on the task's one
// timer. A pulse sounds until SEMA_TIMER_TONE1, the silence after it (or
// between two repetitions) lasts until SEMA_TIMER_TONE2, which starts the
// next pulse. A play request replaces whatever plays; clicks and fish tones
// only start from idle. The player state belongs to the task's thread.
#include "accessories/t_tone.h"

#include "accessories/t_acc_upcalls.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/h_tone.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <algorithm>

namespace {

// Signalled by the fish alarms of the sonar side.
constexpr SEMA SEMA_FISH_ALARM_LARGE = 116;
constexpr SEMA SEMA_FISH_ALARM_MEDIUM = 117;
constexpr SEMA SEMA_FISH_ALARM_SMALL = 118;

// One text for every language slot. An array sized DB_NUM_LANGUAGES will not compile if it has
// fewer slots than this list, and gets null entries if it has more.
#define TONE_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

constexpr MENU_PRIORITY MENU_TONE_FREQUENCY = (MENU_PRIORITY)136;
constexpr MENU_PRIORITY MENU_TONE_MODE = (MENU_PRIORITY)146;

// The tables (frequencies high/normal/low in Hz, on ms, off ms).
constexpr TONE_BURST toneTestBurst = {
    3, 2, {{{2575, 1575, 875}, 100, 0}, {{1650, 650, 250}, 200, 100}, {{3500, 2500, 1500}, 100, 0}}, 1000};
// In these tables the pulse count comes first and the repetitions second, and the last number is
// the pause between repetitions. A start tone is thus one 50 ms pulse, played once.
constexpr TONE_BURST toneStartBurst = {1, 1, {{{1500, 1000, 500}, 50, 0}}, 0};
constexpr TONE_BURST toneKeyClickGood = {1, 1, {{{1390, 1010, 800}, 70, 0}}, 0};
constexpr TONE_BURST toneKeyClickBad = {2, 1, {{{1390, 1010, 830}, 70, 0}, {{1330, 990, 800}, 110, 0}}, 10};
constexpr TONE_BURST toneLargeFish = {1, 4, {{{4200, 2090, 1390}, 40, 20}}, 0};
constexpr TONE_BURST toneSmallFish = {1, 2, {{{3670, 1390, 810}, 40, 20}}, 0};
constexpr TONE_BURST toneGeneralAlert = {1, 3, {{{4140, 2070, 1380}, 150, 50}}, 0};
constexpr TONE_BURST toneAlarmAlert = {1, 1, {{{4140, 2070, 1380}, 150, 50}}, 0};

TEXT_TABLE s_textAlarmTone = TONE_TEXT("Alarm Tone");
TEXT_TABLE s_textSoundControl = TONE_TEXT("Sound Control");
TEXT_TABLE s_textHigh = TONE_TEXT("High");
TEXT_TABLE s_textMedium = TONE_TEXT("Medium");
TEXT_TABLE s_textLow = TONE_TEXT("Low");
TEXT_TABLE s_textNoSounds = TONE_TEXT("No Sounds");
TEXT_TABLE s_textAlarmsOnly = TONE_TEXT("Alarms Only");
TEXT_TABLE s_textAllSounds = TONE_TEXT("All Sounds");
// Texts and values are matched by index, so both arrays of a pair must keep the same order, and
// their length must agree with the 3 passed when the menus are registered.
const TEXT_TABLE* const s_apPitches[] = {&s_textHigh, &s_textMedium, &s_textLow};
const U32 s_au32Pitches[] = {PITCH_HIGH, PITCH_NORMAL, PITCH_LOW};
const TEXT_TABLE* const s_apModes[] = {&s_textNoSounds, &s_textAlarmsOnly, &s_textAllSounds};
const U32 s_au32Modes[] = {TONE_MODE_SILENT, TONE_MODE_ALARMS_ONLY, TONE_MODE_ALL};
// The keys' texts in the data store.
const char* s_apcStonText[DB_NUM_LANGUAGES] = TONE_TEXT("Alarm Tone");
const char* s_apcStmdText[DB_NUM_LANGUAGES] = TONE_TEXT("/Tone Mode");

// The list ends at the 0. An event handled in T_TONE_vHandleEvent must stand here too, or the task
// never wakes for it.
const SEMA s_aWaitList[] = {SEMA_MBOX_TONE,     SEMA_TIMER_TONE1,      SEMA_TIMER_TONE2,      SEMA_KEYCLICK_GOOD,
                            SEMA_KEYCLICK_BAD, SEMA_FISH_ALARM_LARGE, SEMA_FISH_ALARM_MEDIUM, SEMA_FISH_ALARM_SMALL,
                            0};

TIMER_INFO* s_pclkTimer1 = nullptr;

void vKernelTimerStart(TICKS ticks, SEMA sSema)
{
    // At least one tick, because the player only moves on when this timer signals. The large fish
    // tone has a pause of 0 between its repetitions, which becomes 1 tick here.
    if (s_pclkTimer1 != nullptr)
        L_TIMER_Start(s_pclkTimer1, std::max<TICKS>(ticks, 1), 0, sSema);
}
// A stopped timer may already have signalled: that expiry belonged to the
// pulse or space just replaced, and taken for the new one's it started the
// new sequence's first pulse twice (a reminder coming as the last one's
// sequence ended beeped twice at once).
void vKernelTimerStop(void)
{
    if (s_pclkTimer1 != nullptr)
        L_TIMER_Stop(s_pclkTimer1);
    // Cleared only after the timer is stopped; the other way round, an expiry between the two
    // steps would stay signalled.
    L_SEMA_SetPending(SEMA_TIMER_TONE1);
    L_SEMA_SetPending(SEMA_TIMER_TONE2);
}
constexpr TONE_DEVICE DEVICE_REAL = {H_TONE_vStartTone, H_TONE_vStopTone, vKernelTimerStart, vKernelTimerStop};
TONE_DEVICE s_device = DEVICE_REAL;

// The player.
const TONE_BURST* s_pCurrentBurst = nullptr;
// Index of the pulse that sounds or, during a space, of the one to come. The burst sequence counts
// the finished repetitions.
U32 s_u32PulseSequence = 0;
U32 s_u32BurstSequence = 0;
BOOLEAN s_bPulseSounding = FALSE;
TONE_PITCH s_eTonePitch = PITCH_NORMAL;
TONE_MODE s_eToneMode = TONE_MODE_ALL;
BOOLEAN s_bKeyclickOn = TRUE;

// A burst claims at most the five pulses it has room for.
U32 u32Pulses(const TONE_BURST* pBurst)
{
    return std::min(pBurst->u32NumPulses, TONE_BURST_PULSES);
}

// FALSE reports a pulse starting, TRUE a pulse ending, whether it ran its full time or was cut
// short.
void vTellHistory(BOOLEAN bComplete)
{
    T_ACC_UPCALLS_vUpdateToneState(bComplete);
}

void vSilencePulse(void)
{
    if (s_bPulseSounding) {
        s_device.pfnStopTone();
        vTellHistory(TRUE);
        s_bPulseSounding = FALSE;
    }
}

void T_TONE_vHandleTonePulseStart(void)
{
    // Stopping also clears both timer semaphores, so a sequence started from a mail or a key click
    // cannot be driven by an expiry of the one it replaces.
    s_device.pfnStopTimer();
    if (s_pCurrentBurst == nullptr)
        return;
    if (s_u32PulseSequence < u32Pulses(s_pCurrentBurst)) {
        const TONE_PULSE& p = s_pCurrentBurst->tone[s_u32PulseSequence];
        // The pitch is looked up for each pulse, so a changed setting is heard from the next pulse
        // on, even within a running sequence.
        const float f = s_eTonePitch == PITCH_HIGH ? p.sFreq.fHigh
                        : s_eTonePitch == PITCH_LOW ? p.sFreq.fLow
                                                    : p.sFreq.fNormal;
        s_device.pfnStartTone(f);
        s_bPulseSounding = TRUE;
        vTellHistory(FALSE);
        s_device.pfnStartTimer(p.ticksToneDuration, SEMA_TIMER_TONE1);
        return;
    }
    // Reached when the space after the last pulse has run out, which completes one repetition.
    s_u32PulseSequence = 0;
    ++s_u32BurstSequence;
    // A count of -1 repeats until something replaces or stops the sequence. With a count of 4, the
    // counter passes 1, 2 and 3, each followed by a pause, and at 4 the player goes idle, which
    // lets clicks and fish tones in again.
    if (s_pCurrentBurst->s32RepeatCount != -1 && s_u32BurstSequence == (U32)s_pCurrentBurst->s32RepeatCount) {
        s_pCurrentBurst = nullptr;
        return;
    }
    // The same semaphore as after a pulse: its expiry leads back into this function, now with the
    // pulse index at 0.
    s_device.pfnStartTimer(s_pCurrentBurst->ticksSpaceBetweenBurstDuration, SEMA_TIMER_TONE2);
}

void T_TONE_vHandleTonePulseCompletion(void)
{
    s_device.pfnStopTone();
    s_bPulseSounding = FALSE;
    vTellHistory(TRUE);
    s_device.pfnStopTimer();
    // Without a current burst there is nothing to continue; the tone has been stopped above in
    // either case.
    if (s_pCurrentBurst == nullptr || s_u32PulseSequence >= u32Pulses(s_pCurrentBurst))
        return;
    const TICKS space = s_pCurrentBurst->tone[s_u32PulseSequence].ticksSpaceDuration;
    // A space of 0 still goes through the timer, as 1 tick. The bad key click therefore runs 70
    // ms, 1 tick, 110 ms, 1 tick, and only then does the start handler find index 2 and end it.
    s_device.pfnStartTimer(space == 0 ? 1 : space, SEMA_TIMER_TONE2);
    ++s_u32PulseSequence;
}

// A new sequence replaces the one in progress, a pulse that sounds with it.
void vStartSequence(const TONE_BURST* pBurst)
{
    // Silenced first, while the flag still describes the old pulse, so that the history gets its
    // end before the new pulse's start.
    vSilencePulse();
    s_pCurrentBurst = pBurst;
    s_u32PulseSequence = 0;
    s_u32BurstSequence = 0;
    T_TONE_vHandleTonePulseStart();
}

void vStopSequence(void)
{
    s_device.pfnStopTimer();
    s_pCurrentBurst = nullptr;
    vSilencePulse();
}

void vPlayRequest(const MSG_PLAY_TONE* pMsg)
{
    // Left before anything is touched: in this mode an ordinary tone does not interrupt an alarm
    // that is playing.
    if (s_eToneMode == TONE_MODE_ALARMS_ONLY && !pMsg->bAlarmTone)
        return;
    const TONE_BURST* pBurst = T_TONE_pFindToneBurst(pMsg->StandardToneID);
    // The custom burst counts only when the ID has no table of its own. Its pointer is kept, not
    // copied, so the burst must stay valid until its sequence ends or is replaced.
    if (pBurst == nullptr)
        pBurst = pMsg->pCustomTone;
    if (s_eToneMode == TONE_MODE_SILENT)
        return;
    // A request with neither a known ID nor a custom burst is the way to stop the current
    // sequence.
    if (pBurst != nullptr)
        vStartSequence(pBurst);
    else
        vStopSequence();
}

void vNewData(const MESSAGE_NEW_DATA* pMsg)
{
    if (!pMsg->bValid)
        return;
    const U32 v = pMsg->dbValue.u32Val;
    if (pMsg->FourCharId == FCID("CKCK")) {
        s_bKeyclickOn = v != 0 ? TRUE : FALSE;
    } else if (pMsg->FourCharId == FCID("STON")) {
        // An out-of-range pitch is corrected in the store and not adopted here: 0 becomes
        // PITCH_HIGH, anything else PITCH_LOW.
        if (v < PITCH_HIGH || v > PITCH_LOW) {
            H_DATABASE_bUpdateValueU32(FCID("STON"), v == 0 ? (U32)PITCH_HIGH : (U32)PITCH_LOW, P_NORMAL);
            return;
        }
        // A report of the pitch already in use must not sound the test burst, which is meant to
        // let the user hear a change.
        if ((TONE_PITCH)v == s_eTonePitch)
            return;
        s_eTonePitch = (TONE_PITCH)v;
        if (s_eToneMode != TONE_MODE_SILENT)
            vStartSequence(&toneTestBurst);
    } else if (pMsg->FourCharId == FCID("STMD")) {
        s_eToneMode = (TONE_MODE)v;
    }
}

// Serves both the start and CMD_ID_RESET_POS, which differ only in the priority they write with.
void vWriteDefaults(U32 u32Priority)
{
    H_DATABASE_bUpdateEverythingU32(FCID("STON"), PITCH_NORMAL, u32Priority, D_UNKNOWN, &s_apcStonText,
                                    DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("STMD"), TONE_MODE_ALL, u32Priority, D_UNKNOWN, &s_apcStmdText,
                                    DB_TIMEOUT_NEVER);
}

} // namespace

// Null for an ID without a table; the callers then turn to the custom burst.
const TONE_BURST* T_TONE_pFindToneBurst(TONE_SEQUENCE tone_sequence)
{
    switch (tone_sequence) {
    case TONE_TEST: return &toneTestBurst;
    case TONE_START: return &toneStartBurst;
    case TONE_KEYCLICK_GOOD: return &toneKeyClickGood;
    case TONE_KEYCLICK_BAD: return &toneKeyClickBad;
    case TONE_LARGE_FISH: return &toneLargeFish;
    case TONE_MEDIUM_FISH:
    case TONE_SMALL_FISH: return &toneSmallFish;
    case TONE_GENERAL_ALERT: return &toneGeneralAlert;
    case TONE_ALARM_ALERT: return &toneAlarmAlert;
    default: return nullptr;
    }
}

U32 T_TONE_u32CalculateToneLength(TONE_SEQUENCE tone_sequence, const TONE_BURST* ptone_burst)
{
    const TONE_BURST* pBurst = T_TONE_pFindToneBurst(tone_sequence);
    if (pBurst == nullptr)
        pBurst = ptone_burst;
    if (pBurst == nullptr)
        return 0;
    U32 u32Burst = pBurst->ticksSpaceBetweenBurstDuration;
    // The pause is counted with every repetition, the last included. For the test tone that is
    // 1000 + 100 + 300 + 100 = 1500, doubled to 3000 for its two repetitions.
    for (U32 i = 0; i < u32Pulses(pBurst); ++i)
        u32Burst += pBurst->tone[i].ticksToneDuration + pBurst->tone[i].ticksSpaceDuration;
    return u32Burst * (U32)pBurst->s32RepeatCount;
}

void T_TONE_vInstallDevice(const TONE_DEVICE* pDevice)
{
    // The table is copied, so the caller's may go away. The player calls all four functions
    // without checking them, so each must be set.
    s_device = pDevice != nullptr ? *pDevice : DEVICE_REAL;
}

void T_TONE_vInit(void)
{
    s_pCurrentBurst = nullptr;
    s_u32PulseSequence = s_u32BurstSequence = 0;
    s_bPulseSounding = FALSE;
    H_TONE_vInit();
    // A TRUE result is taken to mean that the key was there already, so another task claims to be
    // the tone task and the unit is reset.
    if (H_DATABASE_bUpdateEverythingU32(FCID("TTON"), (U32)TONE_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Somebody else registered the Tone Task Maibox");
        U_RESET_vReset(0, 0);
    }
    vWriteDefaults(P_DEFAULT_SETTING);
    U32 v = PITCH_NORMAL;
    H_DATABASE_bFetchU32(FCID("STON"), &v, nullptr, nullptr);
    // Read before registering, so that a first report of the same value finds the pitch unchanged.
    s_eTonePitch = (TONE_PITCH)v;
    H_DATABASE_bRegisterForDataWithConditions(FCID("STON"), TONE_MAILBOX, TRUE, FALSE, TRUE);
    v = TONE_MODE_ALL;
    if (!H_DATABASE_bFetchU32(FCID("STMD"), &v, nullptr, nullptr))
        H_DATABASE_bUpdateValueU32(FCID("STMD"), TONE_MODE_ALL, P_NORMAL);
    s_eToneMode = (TONE_MODE)v;
    H_DATABASE_bRegisterForDataWithConditions(FCID("STMD"), TONE_MAILBOX, TRUE, FALSE, TRUE);
    s_bKeyclickOn = TRUE;
    H_DATABASE_bUpdateValueBoolean(FCID("CKCK"), TRUE, P_NORMAL);
    H_DATABASE_bRegisterForDataWithConditions(FCID("CKCK"), TONE_MAILBOX, TRUE, FALSE, TRUE);
    // The pitch menu belongs on the alarms tab and is left out when there is none.
    if (const TEXT_TABLE* pAlarms = T_ACC_UPCALLS_pAlarmsTab())
        U_MENU_bRegisterMainSelectorMenu(&s_textAlarmTone, pAlarms, MENU_TONE_FREQUENCY,
                                         FCID("STON"), 3, s_apPitches, s_au32Pitches, M_BASIC);
    U_MENU_bRegisterMainSelectorMenu(&s_textSoundControl, T_MENU_pSetupTabName, MENU_TONE_MODE, FCID("STMD"), 3,
                                     s_apModes, s_au32Modes, M_BASIC);
    // Must come before the start tone: without a timer, starting it does nothing, and the first
    // pulse would never be ended. A repeated init keeps the timer it has.
    if (s_pclkTimer1 == nullptr)
        s_pclkTimer1 = L_TIMER_Allocate();
    if (s_eToneMode == TONE_MODE_ALL)
        vStartSequence(&toneStartBurst);
}

void T_TONE_vHandleMail(MSGHEADER* pHeader)
{
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        vStopSequence();
        // Stops the beeper even when no pulse is marked as sounding, since vStopSequence leaves it
        // alone then.
        s_device.pfnStopTone();
        break;
    case CMD_ID_NEW_DATA:
        vNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader));
        break;
    case CMD_ID_RESET_POS:
        vWriteDefaults(P_NORMAL);
        break;
    case CMD_ID_PLAY_TONE:
        vPlayRequest(reinterpret_cast<const MSG_PLAY_TONE*>(pHeader));
        break;
    default:
        break;
    }
    // Freed last, as the handlers read straight from the mail; they must neither free it nor keep
    // a pointer to it.
    H_MEMORY_vDumpMail(pHeader);
}

void T_TONE_vHandleEvent(SEMA sEvent)
{
    switch (sEvent) {
    case SEMA_TIMER_TONE1:
        T_TONE_vHandleTonePulseCompletion();
        break;
    case SEMA_TIMER_TONE2:
        T_TONE_vHandleTonePulseStart();
        break;
    case SEMA_KEYCLICK_GOOD:
    case SEMA_KEYCLICK_BAD:
        // A click that comes while something plays is dropped, not queued.
        if (s_pCurrentBurst == nullptr && s_bKeyclickOn && s_eToneMode == TONE_MODE_ALL)
            vStartSequence(sEvent == SEMA_KEYCLICK_GOOD ? &toneKeyClickGood : &toneKeyClickBad);
        break;
    case SEMA_FISH_ALARM_LARGE:
    case SEMA_FISH_ALARM_MEDIUM:
    case SEMA_FISH_ALARM_SMALL:
        // Fish tones count as alarms, so they also sound in the alarms-only mode. Medium and small
        // fish share one tone.
        if (s_pCurrentBurst == nullptr && s_eToneMode != TONE_MODE_SILENT)
            vStartSequence(sEvent == SEMA_FISH_ALARM_LARGE ? &toneLargeFish : &toneSmallFish);
        break;
    default:
        break;
    }
}

void T_TONE_vMain(void)
{
    T_TONE_vInit();
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(s_aWaitList);
        if (s == SEMA_MBOX_TONE) {
            // Emptied completely on each wake-up, so mails that came together do not wait for
            // another signal.
            while (MSGHEADER* pMail = L_MBOX_Receive(TONE_MAILBOX))
                T_TONE_vHandleMail(pMail);
        } else if (s > 0) {
            T_TONE_vHandleEvent(s);
        }
    }
}
