// The speed alarm (see the header). Each source keeps one state word; the
// time before which no alarm is raised is shared by both sources.
#include "accessories/s_speedalarm.h"

#include "accessories/t_acc_upcalls.h"
#include "accessories/t_alarm.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "ui/u_menu.h"

#include <atomic>
#include <cstring>

// Compares boat speeds with a set point, mails set and clear requests to the mailbox stored under
// TALR, and draws the local alarm's box. A comparison changes a source's state word atomically and
// builds a mail only when that succeeds, so repeated readings on one side of the set point send
// nothing more. The user's answer comes back through the cancel callbacks or the key handler,
// which write the state directly; the local ones also move the shared hold time, which later
// comparisons check before raising.
#define SPEED_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

constexpr float OFF_BELOW = 0.1f;
constexpr float HYST = 0.2f * 0.44704f; // 0.2 mph in m/s
constexpr U64 NO_HOLD_MS = 5000;
constexpr U64 YES_HOLD_MS = 10000;
constexpr PRIORITY CLEAR_MAIL_PRIORITY = 2;
constexpr size_t MAX_LINE = 100;

TEXT_TABLE s_textSpeedAlarm = SPEED_TEXT("360 Sonar Speed Alarm has been reached.");
TEXT_TABLE s_textRemoteSpeedAlarm = SPEED_TEXT("Remote Speed Alarm");
TEXT_TABLE s_textRetract = SPEED_TEXT("Retract Sweeping Sonar?");
TEXT_TABLE s_textNo = SPEED_TEXT("No");
TEXT_TABLE s_textYes = SPEED_TEXT("Yes");

std::atomic<int> s_bAlarmActive[2] = {SPEED_ALARM_CLEARED, SPEED_ALARM_CLEARED};
std::atomic<U64> s_u64SpeedAlarmNextAvailableTime{0};

// Every value but the local one maps to 1, so the index stays inside the two-entry state arrays.
U32 u32Index(U32 eSpeedSource)
{
    return eSpeedSource == SPEED_SOURCE_LOCAL_SPEED ? 0 : 1;
}

U64 u64Now(void)
{
    return L_CLOCK_qwGetTimeInMillis();
}

// "No" on the local box, or the local alarm dismissed.
void vAlarmCancelledCallback(void)
{
    s_bAlarmActive[0] = SPEED_ALARM_MANUALLY_CANCELLED;
    s_u64SpeedAlarmNextAvailableTime = u64Now() + NO_HOLD_MS;
}

// Sets no hold time: the cancelled state alone keeps this source quiet, since only a cleared one
// can raise.
void vRemoteAlarmCancelledCallback(void)
{
    s_bAlarmActive[1] = SPEED_ALARM_MANUALLY_CANCELLED;
}

// Takes over the mail: it is freed here if no mailbox is stored or the send fails, so callers must
// not touch it afterwards.
void vSend(MSGHEADER* pMail, PRIORITY priority)
{
    U32 u32Mailbox = 0;
    if (!H_DATABASE_bFetchU32(FCID("TALR"), &u32Mailbox, nullptr, nullptr) ||
        L_MBOX_Send((MBOX)u32Mailbox, pMail, priority, 0) != 0)
        H_MEMORY_vFree(pMail);
}

void vRaise(U32 i)
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_SET_MESSAGE)));
    if (m == nullptr)
        return;
    // Fields not set below go out as zero.
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = i == 0 ? SPEED_ALARM : REMOTE_SPEED_ALARM;
    m->pMessageString = (i == 0 ? s_textSpeedAlarm : s_textRemoteSpeedAlarm)[nCurrentLanguage()];
    m->InitialToneID = TONE_USE_CUSTOM;
    m->pInitialCustomTone = &SpeedAlarmTone;
    m->ReminderToneID = TONE_USE_CUSTOM;
    m->pReminderCustomTone = &SpeedAlarmReminderTone;
    m->pFunctionAlarmCancel = i == 0 ? vAlarmCancelledCallback : vRemoteAlarmCancelledCallback;
    vSend(&m->header.msghdr, ALARM_MAIL_PRIORITY);
}

void vClear(U32 i)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_CLEAR_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    // Must pick the same priority as vRaise, as it is all that tells the two sources' alarms apart
    // in this mail.
    m->Priority = i == 0 ? SPEED_ALARM : REMOTE_SPEED_ALARM;
    vSend(&m->header.msghdr, CLEAR_MAIL_PRIORITY);
}

COLOR colorAt(U32 u32Index)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]);
}

// At most MAX_LINE characters of a text.
void vCut(char (&acOut)[MAX_LINE + 1], const char* pcText)
{
    // The limit of 100 leaves the last of the 101 bytes for the terminator.
    const size_t n = strnlen(pcText, MAX_LINE);
    memcpy(acOut, pcText, n);
    acOut[n] = '\0';
}

const BYTE* bytes(const char* pc)
{
    return reinterpret_cast<const BYTE*>(pc);
}

} // namespace

const TONE_BURST SpeedAlarmTone = {1, 2, {{{3500, 2500, 1500}, 400, 50}}, 0};
const TONE_BURST SpeedAlarmReminderTone = {1, 1, {{{3500, 2500, 1500}, 400, 1500}}, 0};

void S_SPEEDALARM_vInitSpeedAlarms(void) {}

void S_SPEEDALARM_vCompareNewSpeedAgainstAlarmSetPoint(U32 eSpeedSource, float fCurrentSpeed, float fAlarmSetPoint)
{
    const U32 i = u32Index(eSpeedSource);
    if (fAlarmSetPoint < OFF_BELOW) {
        // A clear goes out even for a dismissed alarm.
        if (s_bAlarmActive[i].exchange(SPEED_ALARM_CLEARED) != SPEED_ALARM_CLEARED)
            vClear(i);
        return;
    }
    // An active alarm ends at any speed below the set point, but a dismissed one needs the extra
    // margin. At a set point of 5 m/s, a reading of 4.95 clears the first and leaves the second
    // dismissed.
    if (fCurrentSpeed < fAlarmSetPoint) {
        int expected = SPEED_ALARM_MANUALLY_CANCELLED;
        if (fCurrentSpeed < fAlarmSetPoint - HYST &&
            s_bAlarmActive[i].compare_exchange_strong(expected, SPEED_ALARM_CLEARED))
            return; // re-armed, nothing to send
        // A failed exchange overwrites expected with the state it found, so it has to be set
        // again.
        expected = SPEED_ALARM_ACTIVE;
        if (s_bAlarmActive[i].compare_exchange_strong(expected, SPEED_ALARM_CLEARED))
            vClear(i);
        return;
    }
    // A held-off reading leaves the state alone, so the first one after the hold can still raise.
    if (u64Now() <= s_u64SpeedAlarmNextAvailableTime.load())
        return;
    int expected = SPEED_ALARM_CLEARED;
    if (s_bAlarmActive[i].compare_exchange_strong(expected, SPEED_ALARM_ACTIVE))
        vRaise(i);
}

BOOLEAN S_SPEEDALARM_bHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    (void)pMsg;
    T_ACC_UPCALLS_vRetract();
    // Cleared, not cancelled: if the speed is still at the set point after the hold, the alarm is
    // raised again without having to drop first.
    s_bAlarmActive[0] = SPEED_ALARM_CLEARED;
    s_u64SpeedAlarmNextAvailableTime = u64Now() + YES_HOLD_MS;
    return FALSE;
}

void S_SPEEDALARM_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    // Tested before the lock is taken, so this early return has nothing to unlock.
    if (pBitmap == nullptr)
        return;
    L_MUTEX_LockWait(RES_SPEED_ALARM_BOX);
    const FONT_DEF* pFont = &vondrel_16x17_font_def;
    const U32 u32Language = nCurrentLanguage();
    char acTitle[MAX_LINE + 1];
    char acQuestion[MAX_LINE + 1];
    vCut(acTitle, s_textSpeedAlarm[u32Language]);
    vCut(acQuestion, s_textRetract[u32Language]);
    const S32 W = (S32)G_STRING_u32GetWidth(pFont, bytes(acTitle));
    // Signed arithmetic lets a box wider than the bitmap start left of it: 640 pixels and W = 700
    // give x0 = -37.
    const S32 x0 = ((S32)pBitmap->pixels_wide - (W + 15)) / 2;
    const S32 y0 = ((S32)pBitmap->pixels_high - 113) / 2;
    const COLOR frame = colorAt(67), fill = colorAt(35), ink = colorAt(68);
    POINT at = {x0, y0};
    // Each of the three shapes sits one pixel further in on every side, leaving a two-pixel frame
    // around the fill.
    G_BOX_vDrawRounded(pBitmap, frame, &at, (U32)(W + 15), 113, 5);
    at = {x0 + 1, y0 + 1};
    G_BOX_vDrawRounded(pBitmap, frame, &at, (U32)(W + 13), 111, 3);
    at = {x0 + 2, y0 + 2};
    G_BOX_vDrawRoundedFilled(pBitmap, fill, &at, (U32)(W + 11), 109, 3);
    at = {x0 + 10, y0 + 86};
    G_STRING_vPut(pBitmap, ink, &at, pFont, bytes(acTitle));
    at = {x0 + 10 + (W - (S32)G_STRING_u32GetWidth(pFont, bytes(acQuestion))) / 2, y0 + 59};
    G_STRING_vPut(pBitmap, ink, &at, pFont, bytes(acQuestion));
    U_MENU_vDrawArrowLeft(pBitmap, POINT{x0 + 23, y0 + 5}, 26, ink);
    at = {x0 + 31, y0 + 9};
    G_STRING_vPut(pBitmap, ink, &at, pFont, bytes(s_textNo[u32Language]));
    U_MENU_vDrawArrowRight(pBitmap, POINT{x0 + W - 9, y0 + 5}, 26, ink);
    const char* pcYes = s_textYes[u32Language];
    // Right-aligned, so the word ends 4 pixels before the arrow's x whatever its width in the
    // current language.
    at = {x0 + W - 9 - 4 - (S32)G_STRING_u32GetWidth(pFont, bytes(pcYes)), y0 + 9};
    G_STRING_vPut(pBitmap, ink, &at, pFont, bytes(pcYes));
    L_MUTEX_Unlock(RES_SPEED_ALARM_BOX);
}

SPEED_ALARM_STATE S_SPEEDALARM_eState(U32 eSpeedSource)
{
    return (SPEED_ALARM_STATE)s_bAlarmActive[u32Index(eSpeedSource)].load();
}

// Sends no clear mail, so an alarm already raised is not withdrawn by this.
void S_SPEEDALARM_vReset(void)
{
    for (auto& s : s_bAlarmActive)
        s = SPEED_ALARM_CLEARED;
    s_u64SpeedAlarmNextAvailableTime = 0;
}
