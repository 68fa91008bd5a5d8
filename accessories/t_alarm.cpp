// The alarm task: one slot per alarm kind, the most important stored alarm
// in the box on the alarm layer, its initial tone once and its reminder
// back to back through the tone task. The slots, their count and the alarm
// shown are changed in the task's thread under RES_ALARMLIST, which the
// view task's draw callback takes too; the kernel's mutexes nest, so a
// raiser's callback, run with it held, may itself call in.
//
// A key answers what the person sees. The alarm's keys are taken when the
// box of the alarm shown has been drawn (the draw callback takes them, in
// the view task), not when the alarm is stored: until then a key goes on
// to whatever is on the screen. Once taken they stay until the last alarm
// goes; when another alarm comes to the front, a key that arrives before
// its box has been drawn was pressed over the box before it, and is freed
// without effect. An alarm without a text draws no box and takes the keys
// as soon as it is shown.
#include "accessories/t_alarm.h"

#include "accessories/s_speedalarm.h"
#include "accessories/t_acc_upcalls.h"
#include "accessories/t_alarm_n2k.h"
#include "accessories/t_alarm_timer.h"

#include "gmsg/u_alarm.h"
#include "gmsg/u_gmsg.h"
#include "gmsg/u_net_hooks.h"
#include "gmsg/u_networkdest.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/t_view_capture.h" // ALARM_LAYER
#include "ui/u_dialog.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

#define ALARM_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE s_textLostSource = ALARM_TEXT("Lost Source");

const SEMA s_aWaitList[] = {SEMA_MBOX_ALARM, SEMA_TIMER_ALARM, SEMA_CLEAR_ALARMS, 0};

constexpr U16 BOX_WIDTH = 533;
constexpr U32 TTON_WAIT_MS = 2000;

TIMER_INFO* s_pReminderToneTimer = nullptr;
void vKernelTimerStart(TICKS ticks)
{
    if (s_pReminderToneTimer != nullptr)
        L_TIMER_Start(s_pReminderToneTimer, ticks == 0 ? 1 : ticks, 0, SEMA_TIMER_ALARM);
}
void vKernelTimerStop(void)
{
    if (s_pReminderToneTimer != nullptr)
        L_TIMER_Stop(s_pReminderToneTimer);
}
constexpr ALARM_TIMER TIMER_REAL = {vKernelTimerStart, vKernelTimerStop};
ALARM_TIMER s_timer = TIMER_REAL;

ALARM_SET_MESSAGE* pAlarmSetMessageList[NUMBER_OF_SUPPORTED_ALARMS];
U32 s_u32ActiveAlarmsInList = 0;
S32 s_CurrentAlarmMessageBeingDisplayed = -1;
MBOX s_ToneMailbox = 0;
BOOLEAN bTaskRunning = FALSE;
// The keys are registered with the keyboard task; the alarm whose box was
// drawn since it came to the front, -1 for none: the one they answer.
BOOLEAN s_bKeysHeld = FALSE;
S32 s_s32KeysAnswer = -1;

class ListLock {
public:
    ListLock() { L_MUTEX_LockWait(RES_ALARMLIST); }
    ~ListLock() { L_MUTEX_Unlock(RES_ALARMLIST); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
};

BOOLEAN bValidPriority(S32 s32Priority)
{
    return s32Priority >= 0 && s32Priority < NUMBER_OF_SUPPORTED_ALARMS;
}

BOOLEAN bHasTone(TONE_SEQUENCE id, const TONE_BURST* pCustom)
{
    return id != TONE_USE_CUSTOM || pCustom != nullptr;
}

void vPlayTone(TONE_SEQUENCE id, const TONE_BURST* pCustom)
{
    if (s_ToneMailbox == 0) {
        U32 u32Mbox = 0;
        if (!H_DATABASE_bFetchU32(FCID("TTON"), &u32Mbox, nullptr, nullptr))
            return;
        s_ToneMailbox = (MBOX)u32Mbox;
    }
    auto* m = static_cast<MSG_PLAY_TONE*>(H_MEMORY_pvMalloc(sizeof(MSG_PLAY_TONE)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_PLAY_TONE;
    m->u32Priority = 0;
    m->StandardToneID = id;
    m->pCustomTone = pCustom;
    m->bAlarmTone = TRUE;
    if (L_MBOX_Send(s_ToneMailbox, &m->header.msghdr, TONE_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

// With mutex 13 held (the registration mails then reach the keyboard task
// in the order of the changes, from whichever task made them).
void vTakeKeysFor(S32 s32Alarm)
{
    s_s32KeysAnswer = s32Alarm;
    if (!s_bKeysHeld)
        s_bKeysHeld =
            U_KEYBOARD_bRegisterKeys(ALARM_MAILBOX, ALARM_KEYS, KEY_DOWN, FALSE, FALSE, CURSOR_8, REGISTER_ALARM);
}

void vReleaseKeys(void)
{
    s_s32KeysAnswer = -1;
    if (!s_bKeysHeld)
        return;
    U_KEYBOARD_bUnregisterKeys(ALARM_MAILBOX, ALARM_KEYS);
    s_bKeysHeld = FALSE;
}

// The alarm's box is drawn by the layer: the speed alarm's own, or one with
// its text. Without a text nothing is drawn, and the keys are the alarm's
// all the same.
BOOLEAN bDrawsABox(S32 s32Alarm, const ALARM_SET_MESSAGE* p)
{
    return s32Alarm == SPEED_ALARM || p->pMessageString != nullptr;
}

void vRegisterLayer(void)
{
    U_VIEW_bRegisterLayer(T_ALARM_vDrawCurrentAlarm, ALARM_LAYER, -1, 0, 0, TRUE, nullptr, nullptr, nullptr);
}

void vReleaseLayerAndKeys(void)
{
    U_VIEW_bUnRegisterLayer(ALARM_LAYER);
    vReleaseKeys();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// With mutex 13 held.
void vGetHighestPriorityAlarm(void)
{
    S32 s32Found = -1;
    for (S32 i = 0; i < NUMBER_OF_SUPPORTED_ALARMS && s32Found < 0; ++i)
        if (pAlarmSetMessageList[i] != nullptr)
            s32Found = i;
    if (s32Found < 0) {
        s_CurrentAlarmMessageBeingDisplayed = -1;
        s_u32ActiveAlarmsInList = 0;
        vReleaseLayerAndKeys();
        s_timer.pfnStop();
        return;
    }
    if (s32Found == s_CurrentAlarmMessageBeingDisplayed)
        return;
    s_CurrentAlarmMessageBeingDisplayed = s32Found;
    s_timer.pfnStop();
    ALARM_SET_MESSAGE* p = pAlarmSetMessageList[s32Found];
    if (bDrawsABox(s32Found, p))
        s_s32KeysAnswer = -1; // until its box has been drawn
    else
        vTakeKeysFor(s32Found);
    const BOOLEAN bReminder = bHasTone(p->ReminderToneID, p->pReminderCustomTone);
    if (bHasTone(p->InitialToneID, p->pInitialCustomTone)) {
        vPlayTone(p->InitialToneID, p->pInitialCustomTone);
        if (bReminder) {
            const U32 u32Delay = s32Found == TIMER_ALARM
                                     ? T_TONE_u32CalculateToneLength(p->ReminderToneID, p->pReminderCustomTone)
                                     : T_TONE_u32CalculateToneLength(p->InitialToneID, p->pInitialCustomTone) + 1000;
            s_timer.pfnStart(u32Delay);
        }
        p->InitialToneID = TONE_USE_CUSTOM;
        p->pInitialCustomTone = nullptr;
    } else if (bReminder) {
        s_timer.pfnStart(1000);
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// With mutex 13 held. Calls none of the alarm's callbacks.
void vClearAlarm(S32 s32Priority)
{
    if (!bValidPriority(s32Priority) || pAlarmSetMessageList[s32Priority] == nullptr)
        return;
    H_MEMORY_vDumpMail(&pAlarmSetMessageList[s32Priority]->header.msghdr);
    pAlarmSetMessageList[s32Priority] = nullptr;
    if (s32Priority == s_CurrentAlarmMessageBeingDisplayed)
        s_timer.pfnStop();
    if (s_u32ActiveAlarmsInList > 0)
        --s_u32ActiveAlarmsInList;
    if (s_u32ActiveAlarmsInList == 0) {
        s_CurrentAlarmMessageBeingDisplayed = -1;
        vReleaseLayerAndKeys();
    } else {
        vGetHighestPriorityAlarm();
    }
}

// Under mutex 13: every slot emptied, nothing shown, layer, keys and
// reminder released. No callback runs and no peer is told.
void vClearAll(void)
{
    ListLock lock;
    for (S32 i = 0; i < NUMBER_OF_SUPPORTED_ALARMS; ++i)
        vClearAlarm(i);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void* networkDestinations = nullptr;
BOOLEAN s_bNetworkSetUp = FALSE;
U32 s_u32DroppedPeerMessages = 0;

void vTellPeers(BOOLEAN bActivate, S32 s32Priority)
{
    T_ALARM_bSendToNetworkDestinations(bActivate, (U32)s32Priority);
}

// A peer added to or removed from the destination table, on the alarm
// service's port whatever port it came from; a line when the table changed.
BOOLEAN bRegisterPeer(const GMSG_ADDRESS& address, BOOLEAN bAdd, U32 u32UserData)
{
    GMSG_ADDRESS a = address;
    a.uAddr.Socket.u32Port = ALARM_SERVICE_PORT;
    const int nBefore = T_ALARM_nNetworkDestinations();
    const BOOLEAN bDone = U_NETWORKDEST_bRegisterNetworkDestination(networkDestinations, &a, bAdd, u32UserData);
    if (T_ALARM_nNetworkDestinations() != nBefore)
        log_me("alarm peer %08X %s", (unsigned)a.uAddr.Socket.u32Address, bAdd ? "added" : "removed");
    return bDone;
}

void vAddPeer(const ALARM_NETWORK_PEER_ADD_MSG* pMsg)
{
    if (networkDestinations == nullptr)
        networkDestinations = U_NETWORKDEST_pvNew();
    bRegisterPeer(pMsg->gmsgAddress, pMsg->bAdd, 0);
}

// Only the end of a connection with a peer's alarm service names a peer:
// the address of any other (a connection that never named itself, or one
// whose messages came from another port of the peer's) says nothing of
// whether the peer's alarm service is still there.
BOOLEAN T_ALARM_bHandlePeerDisconnect(const MSG_GMSG_DISCONNECT* pMsg)
{
    if (networkDestinations == nullptr || pMsg == nullptr ||
        pMsg->Address.uAddr.Socket.u32Port != ALARM_SERVICE_PORT || pMsg->Address.uAddr.Socket.u32Address == 0)
        return FALSE;
    return bRegisterPeer(pMsg->Address, FALSE, NETWORKDEST_ANY_USER_DATA);
}

const G_DATA_TYPE* const s_NetworkAlarmMembers[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};

// Takes the mail (stores or frees it).
void vAddAlarm(ALARM_SET_MESSAGE* pMsg, BOOLEAN bExtended)
{
    if (!bValidPriority(pMsg->Priority)) {
        log_me("alarm %d dropped: no such alarm", (int)pMsg->Priority);
        H_MEMORY_vDumpMail(&pMsg->header.msghdr);
        return;
    }
    if (pMsg->pMessageString != nullptr)
        log_me("alarm %d raised: \"%s\"", (int)pMsg->Priority, pMsg->pMessageString);
    else
        log_me("alarm %d raised", (int)pMsg->Priority);
    U32 u32State = 0;
    if (!H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr)) {
        H_MEMORY_vDumpMail(&pMsg->header.msghdr);
        return;
    }
    if (u32State == STATE_INLINE_TEST) {
        if (pMsg->pFunctionAlarmCancel != nullptr)
            pMsg->pFunctionAlarmCancel();
        H_MEMORY_vDumpMail(&pMsg->header.msghdr);
        return;
    }
    ListLock lock;
    if (ALARM_SET_MESSAGE* pOld = pAlarmSetMessageList[pMsg->Priority]) {
        if (pOld->pFunctionAlarmCancel != nullptr)
            pOld->pFunctionAlarmCancel();
        vClearAlarm(pMsg->Priority);
    }
    pMsg->bExtended = bExtended;
    if (!bExtended) {
        pMsg->pLeftChoice = pMsg->pRightChoice = nullptr;
        pMsg->pFunctionCbLeftKeyAction = pMsg->pFunctionCbRightKeyAction = nullptr;
    }
    pAlarmSetMessageList[pMsg->Priority] = pMsg;
    if (s_u32ActiveAlarmsInList == 0 && s_CurrentAlarmMessageBeingDisplayed != TIMER_ALARM)
        vRegisterLayer();
    ++s_u32ActiveAlarmsInList;
    vGetHighestPriorityAlarm();
}

// The user's answer to the alarm shown: the callback, then its slot
// cleared (looked up again: a callback may have changed the list) and the
// peers told.
void vAnswer(ALARM_FUNCTION* ALARM_SET_MESSAGE::* pCallback, S32 s32Shown)
{
    {
        ListLock lock;
        ALARM_SET_MESSAGE* p = bValidPriority(s32Shown) ? pAlarmSetMessageList[s32Shown] : nullptr;
        if (p != nullptr)
            log_me("alarm %d acknowledged", (int)s32Shown);
        if (p != nullptr && pCallback != nullptr && p->*pCallback != nullptr)
            (p->*pCallback)();
        vClearAlarm(s_CurrentAlarmMessageBeingDisplayed);
    }
    vTellPeers(FALSE, s32Shown);
}

// Whether the keys answer the alarm shown: its box has been drawn since it
// came to the front (or it draws none). A key that comes before was pressed
// over something else, and is freed without effect.
BOOLEAN bAnswersShown(S32 s32Shown, const MSG_KEY_CHANGE* pKey)
{
    ListLock lock;
    if (s_s32KeysAnswer == s32Shown)
        return TRUE;
    log_me("alarm %d: key 0x%X before its box was drawn, dropped", (int)s32Shown, (unsigned)pKey->key);
    return FALSE;
}

void vHandleKey(const MSG_KEY_CHANGE* pKey)
{
    const S32 d = s_CurrentAlarmMessageBeingDisplayed;
    const BOOLEAN bWest = pKey->key == KEY_CURSOR && pKey->cursor == CURSOR_WEST;
    const BOOLEAN bEast = pKey->key == KEY_CURSOR && pKey->cursor == CURSOR_EAST;
    if (d == TIMER_ALARM || d == -1) {
        const BOOLEAN bScreen = T_ALARM_bTimerScreenShown();
        const BOOLEAN bWarning = d == TIMER_ALARM && T_ALARM_bTimerWarningShown();
        if (bScreen || bWarning)
            T_ALARM_bHandleTimerKey(pKey);
        return;
    }
    if (!bAnswersShown(d, pKey))
        return;
    if (d == SPEED_ALARM) {
        if (bEast) {
            S_SPEEDALARM_bHandleKeys(pKey);
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            vAnswer(nullptr, SPEED_ALARM);
        } else if (bWest) {
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            vAnswer(&ALARM_SET_MESSAGE::pFunctionAlarmCancel, SPEED_ALARM);
        } else {
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        }
        return;
    }
    BOOLEAN bExtended = FALSE;
    {
        ListLock lock;
        bExtended = pAlarmSetMessageList[d] != nullptr && pAlarmSetMessageList[d]->bExtended;
    }
    if (!bExtended) {
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        vAnswer(&ALARM_SET_MESSAGE::pFunctionAlarmCancel, d);
    } else if (bWest || bEast) {
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        vAnswer(bWest ? &ALARM_SET_MESSAGE::pFunctionCbLeftKeyAction : &ALARM_SET_MESSAGE::pFunctionCbRightKeyAction,
                d);
    } else {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
    }
}

void vReminder(void)
{
    ListLock lock;
    const S32 d = s_CurrentAlarmMessageBeingDisplayed;
    const ALARM_SET_MESSAGE* p = bValidPriority(d) ? pAlarmSetMessageList[d] : nullptr;
    if (p == nullptr || !bHasTone(p->ReminderToneID, p->pReminderCustomTone))
        return;
    vPlayTone(p->ReminderToneID, p->pReminderCustomTone);
    s_timer.pfnStart(T_TONE_u32CalculateToneLength(p->ReminderToneID, p->pReminderCustomTone));
}

// Every stored alarm freed with nothing left that a redraw or the reminder
// could still reach.
void vShutdown(void)
{
    ListLock lock;
    for (ALARM_SET_MESSAGE*& p : pAlarmSetMessageList)
        if (p != nullptr) {
            H_MEMORY_vDumpMail(&p->header.msghdr);
            p = nullptr;
        }
    const BOOLEAN bHeld = s_u32ActiveAlarmsInList != 0;
    s_u32ActiveAlarmsInList = 0;
    s_CurrentAlarmMessageBeingDisplayed = -1;
    s_timer.pfnStop();
    if (bHeld)
        vReleaseLayerAndKeys();
    bTaskRunning = FALSE;
}

COLOR colorAt(U32 u32Index)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]);
}

void vDrawLostSource(BITMAP* pBitmap, const char* pcMessage)
{
    const FONT_DEF* pTitleFont = &vondrel_16x17_font_def;
    const FONT_DEF* pTextFont = &vondrel_11x14_font_def;
    const auto* pcTitle = reinterpret_cast<const BYTE*>(s_textLostSource[nCurrentLanguage()]);
    const S32 w = (S32)G_STRING_u32GetWidth(pTitleFont, pcTitle) * 2;
    const S32 h = (S32)G_STRING_u32GetHeight(pTitleFont) * 5 / 2;
    const S32 x0 = (800 - w) / 2;
    const S32 y0 = (600 - h) / 2;
    POINT at = {x0, y0};
    G_BOX_vDrawRoundedFilled(pBitmap, colorAt(67), &at, (U32)w, (U32)h, 5);
    at = {x0 + 2, y0 + 2};
    G_BOX_vDrawRoundedFilled(pBitmap, colorAt(35), &at, (U32)(w - 4), (U32)(h - 4), 5);
    for (S32 y : {299, 300}) {
        POINT a = {x0 + 11, y};
        POINT b = {x0 + w - 11, y};
        G_LINE_vDraw(pBitmap, colorAt(32), &a, &b);
    }
    at = {(800 - (S32)G_STRING_u32GetWidth(pTitleFont, pcTitle)) / 2, 305};
    G_STRING_vPut(pBitmap, colorAt(32), &at, pTitleFont, pcTitle);
    const auto* pcText = reinterpret_cast<const BYTE*>(pcMessage);
    at = {(800 - (S32)G_STRING_u32GetWidth(pTextFont, pcText)) / 2, y0 + 11};
    G_STRING_vPut(pBitmap, colorAt(32), &at, pTextFont, pcText);
}

} // namespace

void T_ALARM_vInstallTimer(const ALARM_TIMER* pTimer)
{
    s_timer = pTimer != nullptr ? *pTimer : TIMER_REAL;
}

S32 T_ALARM_s32Displayed(void)
{
    ListLock lock;
    return s_CurrentAlarmMessageBeingDisplayed;
}

U32 T_ALARM_u32ActiveAlarms(void)
{
    ListLock lock;
    return s_u32ActiveAlarmsInList;
}

void T_ALARM_vDrawCurrentAlarm(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    ListLock lock;
    const S32 d = s_CurrentAlarmMessageBeingDisplayed;
    const ALARM_SET_MESSAGE* p = bValidPriority(d) ? pAlarmSetMessageList[d] : nullptr;
    if (p == nullptr || !bDrawsABox(d, p))
        return;
    // The box goes into this frame: from now on the keys answer it.
    if (s_s32KeysAnswer != d) {
        vTakeKeysFor(d);
        log_me("alarm %d drawn: the keys answer it", (int)d);
    }
    if (d == SPEED_ALARM)
        S_SPEEDALARM_vRender(pBitmap, nullptr);
    else if (d >= DATASOURCE_ALARM_ENGINE && d <= DATASOURCE_ALARM_TANK2)
        vDrawLostSource(pBitmap, p->pMessageString);
    else if (p->bExtended)
        U_DIALOG_vDrawDialogWithConfirm(pBitmap, p->pMessageString, &vondrel_11x14_font_def, 2, BOX_WIDTH,
                                        p->pLeftChoice, p->pRightChoice, JUSTIFICATION_CENTER,
                                        JUSTIFICATION_CENTER, p->pFunctionCbLeftKeyAction != nullptr,
                                        p->pFunctionCbRightKeyAction != nullptr);
    else
        U_DIALOG_vDrawDialog(pBitmap, p->pMessageString, &vondrel_11x14_font_def, 2, BOX_WIDTH, p->pLeftIcon,
                             p->pRightIcon, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

void T_ALARM_vInit(void)
{
    {
        ListLock lock;
        for (ALARM_SET_MESSAGE*& p : pAlarmSetMessageList)
            p = nullptr; // a fresh start (tests): the mails went with the last run
        s_u32ActiveAlarmsInList = 0;
        s_CurrentAlarmMessageBeingDisplayed = -1;
        s_bKeysHeld = FALSE;
        s_s32KeysAnswer = -1;
    }
    if (H_DATABASE_bUpdateEverythingU32(FCID("TALR"), (U32)ALARM_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Somebody else registered the Alarm Task Maibox");
        U_RESET_vReset(0, 0);
    }
    // The tone task publishes its mailbox at its start; a unit run without
    // it still shows alarms, silently.
    s_ToneMailbox = 0;
    for (U32 i = 0; i < TTON_WAIT_MS; ++i) {
        U32 u32Mbox = 0;
        if (H_DATABASE_bFetchU32(FCID("TTON"), &u32Mbox, nullptr, nullptr)) {
            s_ToneMailbox = (MBOX)u32Mbox;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (s_pReminderToneTimer == nullptr) {
        s_pReminderToneTimer = L_TIMER_Allocate();
        if (s_pReminderToneTimer == nullptr) {
            ERROR_error(__FILE_NAME__, __LINE__, "Unable to allocate an Alarm Timer");
            U_RESET_vReset(0, 0);
        }
    }
    T_ALARM_vInitTimerState();
    T_ALARM_vResetNmea2kMenus();
    H_DATABASE_bRegisterForDataWithConditions(FCID("SNID"), ALARM_MAILBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("CCST"), ALARM_MAILBOX, TRUE, FALSE, FALSE);
    // The unit's address coming up wakes the loop, which then sets up the
    // alarm service.
    H_DATABASE_bRegisterForDataWithConditions(FCID("IERD"), ALARM_MAILBOX, TRUE, FALSE, FALSE);
    L_SEMA_Signal(SEMA_CLEAR_ALARMS);
    bTaskRunning = TRUE;
}

void T_ALARM_vHandleMail(MSGHEADER* pHeader)
{
    auto* g = reinterpret_cast<GENERIC_MESSAGE*>(pHeader);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        vShutdown();
        break;
    case CMD_ID_SET_ALARM:
    case CMD_ID_SET_EXT_ALARM:
        if (bTaskRunning) {
            vAddAlarm(reinterpret_cast<ALARM_SET_MESSAGE*>(pHeader), g->Cmd == CMD_ID_SET_EXT_ALARM);
            return; // stored or freed
        }
        break;
    case CMD_ID_CLEAR_ALARM:
        if (bTaskRunning) {
            const S32 s32Priority = reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(pHeader)->Priority;
            if (s32Priority != -1 && !bValidPriority(s32Priority)) {
                log_me("alarm %d clear dropped: no such alarm", (int)s32Priority);
                break;
            }
            // A clear that finds its slot empty changes nothing here and
            // has nothing to tell: the peers are not to drop an alarm of
            // theirs that this unit never showed (alarm 31, the
            // navigation's notes, is cleared so whether shown or not).
            bool bCleared = false;
            {
                ListLock lock;
                bCleared = bValidPriority(s32Priority) && pAlarmSetMessageList[s32Priority] != nullptr;
                vClearAlarm(s32Priority);
            }
            if (bCleared) {
                log_me("alarm %d cleared", (int)s32Priority);
                vTellPeers(FALSE, s32Priority);
            }
        }
        break;
    case CMD_ID_GMSG_RECEIVE:
        if (bTaskRunning) {
            U_GMSG_bHandleReceive(reinterpret_cast<MSG_GMSG_RECEIVE*>(pHeader));
            return; // the fabric's mail, freed by the call
        }
        break;
    case CMD_ID_GMSG_DISCONNECT:
        if (bTaskRunning)
            T_ALARM_bHandlePeerDisconnect(reinterpret_cast<const MSG_GMSG_DISCONNECT*>(pHeader));
        break;
    case CMD_ID_ALARM_ADD_PEER:
        if (bTaskRunning)
            vAddPeer(reinterpret_cast<const ALARM_NETWORK_PEER_ADD_MSG*>(pHeader));
        break;
    case CMD_ID_RUN_SYSTEM:
        if (bTaskRunning) {
            T_ALARM_vRegisterTimerMenu(T_ACC_UPCALLS_pAlarmsTab());
            T_ALARM_vRegisterMenu();
        }
        break;
    case CMD_ID_RESET_POS:
        if (bTaskRunning)
            T_ALARM_vSetDefaultSettings();
        break;
    case CMD_ID_NEW_DATA: {
        const FOURCHARID id = reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader)->FourCharId;
        if (bTaskRunning && (id == FCID("SNID") || id == FCID("CCST")))
            T_ALARM_vRegisterMenu();
        break;
    }
    case CMD_ID_KEY_CHANGE:
        if (bTaskRunning)
            vHandleKey(reinterpret_cast<const MSG_KEY_CHANGE*>(pHeader));
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pHeader);
}

void T_ALARM_vHandleEvent(SEMA sEvent)
{
    if (sEvent == SEMA_TIMER_ALARM && bTaskRunning)
        vReminder();
    else if (sEvent == SEMA_CLEAR_ALARMS)
        vClearAll();
}

const G_DATA_TYPE DT_NETWORK_ALARM_MESSAGE = DATATYPE_Standard("DT_NETWORK_ALARM_MESSAGE", G_DF_STRUCT,
                                                               (int)sizeof(NETWORK_ALARM_MESSAGE),
                                                               s_NetworkAlarmMembers, 1);

const GMSG_MAP_INFO s_ALARM_MsgMapInfo[] = {
    {GMSG_ID_ALARM_RECEIVE_DATA, T_ALARM_bHandleDataRecieve, &DT_NETWORK_ALARM_MESSAGE, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

BOOLEAN T_ALARM_bHandleDataRecieve(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* p = static_cast<const NETWORK_ALARM_MESSAGE*>(pMsgInfo != nullptr ? pMsgInfo->pStructMsg : nullptr);
    if (p == nullptr) {
        ++s_u32DroppedPeerMessages;
        return FALSE;
    }
    if (p->activate != 0 || p->priority == 0xFFFFFFFFu)
        return TRUE;
    if (!bValidPriority((S32)p->priority) || p->priority >= (U32)NUMBER_OF_SUPPORTED_ALARMS) {
        ++s_u32DroppedPeerMessages;
        log_me("alarm %u from a peer dropped: no such alarm", (unsigned)p->priority);
        return TRUE;
    }
    log_me("alarm %u acknowledged by a peer", (unsigned)p->priority);
    ListLock lock;
    vClearAlarm((S32)p->priority);
    return TRUE;
}

U32 T_ALARM_u32DroppedPeerMessages(void)
{
    return s_u32DroppedPeerMessages;
}

BOOLEAN T_ALARM_bSendToNetworkDestinations(BOOLEAN bActivate, U32 u32Priority)
{
    if (networkDestinations == nullptr)
        return FALSE;
    NETWORK_ALARM_MESSAGE m = {bActivate ? 1u : 0u, u32Priority};
    int index = 0;
    U32 u32User = 0;
    while (const GMSG_ADDRESS* pTo = U_NETWORKDEST_gapNext(networkDestinations, &index, &u32User)) {
        const GMSG_ADDRESS to = *pTo;
        U_GMSG_bSendMsgNoReply(ALARM_MAILBOX, &to, GMSG_ID_ALARM_RECEIVE_DATA, &DT_NETWORK_ALARM_MESSAGE, &m, 0);
    }
    return TRUE;
}

int T_ALARM_nNetworkDestinations(void)
{
    int n = 0, index = 0;
    U32 u32User = 0;
    while (networkDestinations != nullptr && U_NETWORKDEST_gapNext(networkDestinations, &index, &u32User) != nullptr)
        ++n;
    return n;
}

BOOLEAN T_ALARM_SetupNetworkInterface(void)
{
    if (s_bNetworkSetUp)
        return TRUE;
    U32 u32FabricMailbox = 0;
    if (!H_DATABASE_bFetchU32(FCID("TMSG"), &u32FabricMailbox, nullptr, nullptr) || !U_NET_bIsAddressReady())
        return FALSE;
    s_bNetworkSetUp = TRUE; // once: a port that cannot be had now is not asked for again
    if (!U_GMSG_bRegisterMailbox(ALARM_MAILBOX, RES_ALARM, SEMA_GMSG_ALARM, s_ALARM_MsgMapInfo, ALARM_SERVICE_PORT))
        log_me("the alarm service could not be registered on port %u", (unsigned)ALARM_SERVICE_PORT);
    if (networkDestinations == nullptr)
        networkDestinations = U_NETWORKDEST_pvNew();
    return TRUE;
}

void T_ALARM_vMain(void)
{
    T_ALARM_vInit();
    for (;;) {
        T_ALARM_SetupNetworkInterface();
        const SEMA s = L_SEMA_WaitMultiple(s_aWaitList);
        if (s == SEMA_MBOX_ALARM) {
            while (MSGHEADER* pMail = L_MBOX_Receive(ALARM_MAILBOX))
                T_ALARM_vHandleMail(pMail);
        } else if (s == SEMA_TIMER_ALARM || s == SEMA_CLEAR_ALARMS) {
            T_ALARM_vHandleEvent(s);
        } else {
            ERROR_error(__FILE_NAME__, __LINE__, "Invalid event");
            U_RESET_vReset(0, 0);
        }
    }
}
