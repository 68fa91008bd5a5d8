// The depth alarm (see the header). Each source keeps one state word;
// the time of the last reading inside the alarm zone is shared by both
// sources, as the hold after a shallow reading is one for the boat.
#include "accessories/s_depthalarm.h"

#include "accessories/t_alarm.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "store/lang.h"

#include <atomic>
#include <cstring>

#define DEPTH_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

constexpr float HYST = 3.048f;       // 10 feet in metres
constexpr U64 HOLD_MS = 5000;        // deeper than the set point this long ends the alarm

TEXT_TABLE s_textDepthAlarm = DEPTH_TEXT("Depth Alarm");
TEXT_TABLE s_textRemoteDepthAlarm = DEPTH_TEXT("Remote Depth Alarm");
TEXT_TABLE s_textShallowWater2 = DEPTH_TEXT("Shallow Water2");
TEXT_TABLE s_textDeepWater = DEPTH_TEXT("Deep Water");

std::atomic<int> s_bAlarmActive[2] = {DEPTH_ALARM_CLEARED, DEPTH_ALARM_CLEARED};
std::atomic<U64> TimeLastTriggered{0};

U32 u32Index(U32 eDepthSource)
{
    return eDepthSource == DEPTH_SOURCE_LOCAL_DEPTH ? 0 : 1;
}

U64 u64Now(void)
{
    return L_CLOCK_qwGetTimeInMillis();
}

void vAlarmCancelledCallback(void)
{
    s_bAlarmActive[0] = DEPTH_ALARM_MANUALLY_CANCELLED;
}

void vRemoteAlarmCancelledCallback(void)
{
    s_bAlarmActive[1] = DEPTH_ALARM_MANUALLY_CANCELLED;
}

void vSend(MSGHEADER* pMail)
{
    U32 u32Mailbox = 0;
    if (!H_DATABASE_bFetchU32(FCID("TALR"), &u32Mailbox, nullptr, nullptr) ||
        L_MBOX_Send((MBOX)u32Mailbox, pMail, ALARM_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// pText null: the source's own text.
void vRaise(U32 u32Index, const TEXT_TABLE* pText)
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_SET_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    if (pText == nullptr)
        pText = u32Index == 0 ? &s_textDepthAlarm : &s_textRemoteDepthAlarm;
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = u32Index == 0 ? DEPTH_ALARM : REMOTE_DEPTH_ALARM;
    m->pMessageString = (*pText)[nCurrentLanguage()];
    m->InitialToneID = TONE_USE_CUSTOM;
    m->pInitialCustomTone = &g_tDepthAlarmTone;
    m->ReminderToneID = TONE_USE_CUSTOM;
    m->pReminderCustomTone = &g_tDepthAlarmReminderTone;
    m->pFunctionAlarmCancel = u32Index == 0 ? vAlarmCancelledCallback : vRemoteAlarmCancelledCallback;
    vSend(&m->header.msghdr);
}

void vClear(U32 u32Index)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_CLEAR_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    m->Priority = u32Index == 0 ? DEPTH_ALARM : REMOTE_DEPTH_ALARM;
    vSend(&m->header.msghdr);
}

// Which limit raised a source's alarm: with two limits each one ends or
// re-arms only its own alarm, else a deep alarm would be cleared by the
// shallow limit's "deeper than me" and raised again at every reading.
enum LIMIT : int { LIMIT_SHALLOW = 0, LIMIT_DEEP = 1 };
std::atomic<int> s_eRaisedBy[2] = {LIMIT_SHALLOW, LIMIT_SHALLOW};

// An active source goes back to cleared, with its clear mail.
void vEnd(U32 i, LIMIT eLimit)
{
    if (s_eRaisedBy[i].load() != eLimit)
        return;
    int expected = DEPTH_ALARM_ACTIVE;
    if (s_bAlarmActive[i].compare_exchange_strong(expected, DEPTH_ALARM_CLEARED))
        vClear(i);
}

// A reading inside the zone; TRUE when it raised the alarm.
BOOLEAN bInZone(U32 i, LIMIT eLimit, const TEXT_TABLE* pText)
{
    TimeLastTriggered = u64Now();
    int expected = DEPTH_ALARM_CLEARED;
    if (!s_bAlarmActive[i].compare_exchange_strong(expected, DEPTH_ALARM_ACTIVE))
        return FALSE;
    s_eRaisedBy[i] = eLimit;
    vRaise(i, pText);
    return TRUE;
}

// A reading outside the zone, fBeyond metres past its limit.
void vOutOfZone(U32 i, LIMIT eLimit, float fBeyond)
{
    if (s_eRaisedBy[i].load() != eLimit)
        return;
    int expected = DEPTH_ALARM_MANUALLY_CANCELLED;
    if (s_bAlarmActive[i].compare_exchange_strong(expected, DEPTH_ALARM_CLEARED))
        return; // re-armed, nothing to send
    if (fBeyond > HYST || u64Now() - TimeLastTriggered.load() > HOLD_MS)
        vEnd(i, eLimit);
}

// TRUE when the reading raised the alarm.
BOOLEAN bCompareShallow(U32 i, float fDepth, float fSetPoint, const TEXT_TABLE* pText)
{
    if (fSetPoint == 0.0f) {
        vEnd(i, LIMIT_SHALLOW);
        return FALSE;
    }
    if (fDepth <= fSetPoint)
        return bInZone(i, LIMIT_SHALLOW, pText);
    vOutOfZone(i, LIMIT_SHALLOW, fDepth - fSetPoint);
    return FALSE;
}

} // namespace

const TONE_BURST g_tDepthAlarmTone = {1, 2, {{{3500, 2500, 1500}, 400, 50}}, 0};
const TONE_BURST g_tDepthAlarmReminderTone = {1, 1, {{{3500, 2500, 1500}, 400, 1500}}, 0};

void S_DEPTHALARM_vInitDepthAlarms(void) {}

void S_DEPTHALARM_vCompareNewDepthAgainstAlarmSetPoint(U32 eDepthSource, float fCurrentDepth, float fAlarmSetPoint)
{
    bCompareShallow(u32Index(eDepthSource), fCurrentDepth, fAlarmSetPoint, nullptr);
}

void S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(U32 eDepthSource, float fCurrentDepth,
                                                        float fShallowAlarmSetPoint, float fDeepAlarmSetPoint)
{
    const U32 i = u32Index(eDepthSource);
    if (bCompareShallow(i, fCurrentDepth, fShallowAlarmSetPoint, &s_textShallowWater2))
        return;
    if (fDeepAlarmSetPoint == 0.0f) {
        vEnd(i, LIMIT_DEEP);
        return;
    }
    if (fCurrentDepth >= fDeepAlarmSetPoint)
        bInZone(i, LIMIT_DEEP, &s_textDeepWater);
    else
        vOutOfZone(i, LIMIT_DEEP, fDeepAlarmSetPoint - fCurrentDepth);
}

DEPTH_ALARM_STATE S_DEPTHALARM_eState(U32 eDepthSource)
{
    return (DEPTH_ALARM_STATE)s_bAlarmActive[u32Index(eDepthSource)].load();
}

void S_DEPTHALARM_vReset(void)
{
    for (auto& s : s_bAlarmActive)
        s = DEPTH_ALARM_CLEARED;
    for (auto& r : s_eRaisedBy)
        r = LIMIT_SHALLOW;
    TimeLastTriggered = 0;
}
