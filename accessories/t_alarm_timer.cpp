// The alarm timer (see the header). Times are milliseconds of the kernel
// clock taken modulo 2^32, as the free-running counter gives them, so the
// expiry test copes with an end time that wrapped past zero.
#include "accessories/t_alarm_timer.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

// Runs a countdown that the user sets on a setup screen and that ends in an alarm box. Key mails
// edit the set time or answer a prompt, vLaunch turns that time into a start and an end on the
// clock, and repeated calls of T_ALARM_vCheckTimer publish the seconds left, raise the alarm at
// the end and withdraw it if nobody answers. The drawing functions are layer callbacks that read
// the same atomic state as the key handling. T_ALARM_vInitTimerState loads the stored time and has
// to come before the rest.
#define TIMER_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

TEXT_TABLE s_textTimerSetup = TIMER_TEXT("Timer Setup");
TEXT_TABLE s_textStartTimer = TIMER_TEXT("Start Timer");
TEXT_TABLE s_textStopTimer = TIMER_TEXT("Stop Timer");
TEXT_TABLE s_textTimer = TIMER_TEXT("Timer");
TEXT_TABLE s_textTime = TIMER_TEXT("Time");
TEXT_TABLE s_textHr = TIMER_TEXT("hr");
TEXT_TABLE s_textMin = TIMER_TEXT("min");
TEXT_TABLE s_textSec = TIMER_TEXT("sec");
TEXT_TABLE s_textSaveAndStart = TIMER_TEXT("Save and Start");
TEXT_TABLE s_textSaveAndClose = TIMER_TEXT("Save and Close");
TEXT_TABLE s_textConfirm = TIMER_TEXT("Confirm:");
TEXT_TABLE s_textSaveChanges = TIMER_TEXT("Save Changes?");
TEXT_TABLE s_textNo = TIMER_TEXT("No");
TEXT_TABLE s_textYes = TIMER_TEXT("Yes");
TEXT_TABLE s_textTimerAlarm = TIMER_TEXT("Timer Alarm");
TEXT_TABLE s_textClear = TIMER_TEXT("Clear");
TEXT_TABLE s_textRepeat = TIMER_TEXT("Repeat");

constexpr U32 TIMER_KEYS_DOWN = 0x3EE; // VIEW, MENU, EXIT, ZOOM IN/OUT, MARK, GOTO, INFO
// The longest time is 23:59:59, or 86399 seconds. In milliseconds that is 86,399,000, which fits a
// U32, so the multiplication in vLaunch does not overflow.
constexpr U32 MAX_HOURS = 23, MAX_MINUTES = 59, MAX_SECONDS = 59;
constexpr U32 REPEAT_FROM_STEP = 4;
constexpr U16 MAX_SCREEN_WIDTH = 798;

// The set time in seconds. It must equal the three fields below: vSplit updates them from it,
// vJoin updates it from them.
std::atomic<U32> s_u32TimerValue{0};
std::atomic<U32> s_u32TimerValueHours{0}, s_u32TimerValueMinutes{0}, s_u32TimerValueSeconds{0};
// The set time as it was when the setup screen opened; EXIT compares with it and "No" restores it.
std::atomic<U32> s_u32TimerValueOld{0};
std::atomic<U32> s_u32StartTimer{0}, s_u32ExceedTimer{0};
std::atomic<BOOLEAN> s_bTimerLaunched{FALSE};
std::atomic<BOOLEAN> s_bTimerDisplayed{FALSE};
std::atomic<BOOLEAN> s_bExitWarning{FALSE};
std::atomic<BOOLEAN> s_bTimerToConfirm{FALSE};
// Counts calls of T_ALARM_vCheckTimer since the expiry, not milliseconds.
std::atomic<U32> ConfirmTimer{0};
// Held as an int because the key handlers step it by 1. They rely on the items being consecutive
// in the order save and close, save and start, time, hours, minutes, seconds.
std::atomic<int> s_u8TimerHighlightItem{ITEM_TIME};
std::atomic<int> s_cpCursorPosition{CURSOR_ILLEGAL};
std::atomic<BOOLEAN> s_bCursorPressed{FALSE};
std::atomic<U32> u8steps{0};
// The tab that holds the timer's menu items; while it is null, vMenuShows does nothing.
std::atomic<const TEXT_TABLE*> s_pTab{nullptr};

// The cast keeps the low 32 bits, so the value wraps to zero about every 49.7 days.
U32 u32Now(void)
{
    return (U32)L_CLOCK_qwGetTimeInMillis();
}

void vGood(void)
{
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void vBad(void)
{
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

// 3725 seconds become 1 hour, 2 minutes and 5 seconds. The hours are not limited here;
// T_ALARM_vInitTimerState caps the stored value first.
void vSplit(U32 u32Value)
{
    s_u32TimerValueHours = u32Value / 3600;
    s_u32TimerValueMinutes = u32Value / 60 % 60;
    s_u32TimerValueSeconds = u32Value % 60;
}

void vJoin(void)
{
    s_u32TimerValue = s_u32TimerValueHours * 3600 + s_u32TimerValueMinutes * 60 + s_u32TimerValueSeconds;
}

// "ITAW" carries the seconds left during a countdown and goes back to the full set time when the
// timer is stopped.
void vPublishRemaining(S32 s32Seconds)
{
    H_DATABASE_bUpdateValueS32(FCID("ITAW"), s32Seconds, P_NORMAL);
}

// Called only on the two saving paths, so an edit in progress does not reach "STAW".
void vWriteSetTime(void)
{
    H_DATABASE_bUpdateEverythingU32(FCID("STAW"), s_u32TimerValue.load(), P_NORMAL, D_TIME, nullptr,
                                    DB_TIMEOUT_NEVER);
}

// Start and Stop share one menu place with the same priority, so the item that no longer applies
// is removed before the other is registered with its matching action.
void vMenuShows(BOOLEAN bRunning)
{
    const TEXT_TABLE* pTab = s_pTab.load();
    if (pTab == nullptr)
        return;
    U_MENU_bUnregisterMainMenuItem(bRunning ? &s_textStartTimer : &s_textStopTimer, pTab);
    U_MENU_bRegisterMainActionMenu(bRunning ? &s_textStopTimer : &s_textStartTimer, pTab,
                                   (MENU_PRIORITY)MENU_ALARM_TIMER_START,
                                   bRunning ? T_ALARM_vClearTimer : T_ALARM_vStartTimer, FALSE, M_BASIC);
}

// Sends the timer's raise or clear mail to the mailbox published under "TALR". With no such key or
// no free memory the mail is silently dropped, and the caller carries on with its own box and
// state.
void vTimerMail(BOOLEAN bRaise)
{
    U32 u32Mailbox = 0;
    if (!H_DATABASE_bFetchU32(FCID("TALR"), &u32Mailbox, nullptr, nullptr))
        return;
    MSGHEADER* pMail = nullptr;
    if (bRaise) {
        auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_SET_MESSAGE)));
        if (m == nullptr)
            return;
        // Whatever is not set below stays zero, so pMessageString is null and the raise carries no
        // text.
        memset(static_cast<void*>(m), 0, sizeof *m);
        m->header.Cmd = CMD_ID_SET_ALARM;
        m->Priority = TIMER_ALARM;
        m->InitialToneID = TONE_ALARM_ALERT;
        m->ReminderToneID = TONE_ALARM_ALERT;
        pMail = &m->header.msghdr;
    } else {
        auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_CLEAR_MESSAGE)));
        if (m == nullptr)
            return;
        memset(static_cast<void*>(m), 0, sizeof *m);
        m->header.Cmd = CMD_ID_CLEAR_ALARM;
        m->Priority = TIMER_ALARM;
        pMail = &m->header.msghdr;
    }
    // A result of 0 hands the mail over to the receiver; otherwise it is still ours and has to be
    // freed.
    if (L_MBOX_Send((MBOX)u32Mailbox, pMail, ALARM_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

void vReleaseKeys(void)
{
    U_KEYBOARD_bUnregisterKeys(ALARM_MAILBOX, ALARM_KEYS);
}

// The expiry box takes key-down events only; unlike the setup screen it has no use for a cursor
// release.
void vTakeKeysForBox(void)
{
    U_KEYBOARD_bRegisterKeys(ALARM_MAILBOX, ALARM_KEYS, KEY_DOWN, FALSE, FALSE, CURSOR_8, REGISTER_ALARM);
}

// The countdown from now, without a click.
void vLaunch(void)
{
    const U32 u32Start = u32Now();
    s_u32StartTimer = u32Start;
    // A set time of 90 seconds started at 10,000 ends at 100,000. The sum may wrap past zero,
    // which T_ALARM_vCheckTimer allows for.
    s_u32ExceedTimer = u32Start + s_u32TimerValue.load() * 1000u;
    vMenuShows(TRUE);
    // Set last, so that a check which sees the timer launched also finds the new start and end.
    s_bTimerLaunched = TRUE;
}

// Leaves the set time and "STAW" as they are; restoring or saving is up to the caller.
void vCloseScreen(void)
{
    s_bTimerDisplayed = FALSE;
    U_VIEW_bUnRegisterLayer(ALARM_TIMER_LAYER);
    vReleaseKeys();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void vSaveAndClose(void)
{
    s_bTimerDisplayed = FALSE;
    s_bExitWarning = FALSE;
    vPublishRemaining((S32)s_u32TimerValue.load());
    vWriteSetTime();
    U_VIEW_bUnRegisterLayer(ALARM_TIMER_LAYER);
    vReleaseKeys();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    vGood();
}

void vDropWarning(void)
{
    U_VIEW_bUnRegisterLayer(ALARM_TIMER_WARNING_LAYER);
    vReleaseKeys();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Null means that the item is not a digit field, and callers use it as that test.
std::atomic<U32>* pField(int item)
{
    switch (item) {
    case ITEM_HOURS:
        return &s_u32TimerValueHours;
    case ITEM_MINUTES:
        return &s_u32TimerValueMinutes;
    case ITEM_SECONDS:
        return &s_u32TimerValueSeconds;
    default:
        return nullptr;
    }
}

U32 u32FieldMax(int item)
{
    return item == ITEM_HOURS ? MAX_HOURS : item == ITEM_MINUTES ? MAX_MINUTES : MAX_SECONDS;
}

// The selected field moved by u32Units up or down within its limits;
// TRUE when it changed.
BOOLEAN bStepField(int item, BOOLEAN bUp, U32 u32Units)
{
    std::atomic<U32>* p = pField(item);
    if (p == nullptr)
        return FALSE;
    const U32 u32Old = p->load();
    // Stops at the limits without wrapping or carrying: 58 minutes plus 3 gives 59, and 2 minus 3
    // gives 0, because the amount taken off is capped at the old value.
    const U32 u32New = bUp ? std::min(u32Old + u32Units, u32FieldMax(item)) : u32Old - std::min(u32Old, u32Units);
    *p = u32New;
    // The total follows each step, so the EXIT comparison sees edits that are not yet saved.
    vJoin();
    return u32New != u32Old;
}

void vKeyNorthSouth(BOOLEAN bNorth)
{
    if (s_bTimerToConfirm || s_bExitWarning) {
        vBad();
        return;
    }
    const int item = s_u8TimerHighlightItem.load();
    BOOLEAN bChanged = FALSE;
    if (pField(item) != nullptr) {
        bChanged = bStepField(item, bNorth, 1);
    } else if (bNorth && (item == ITEM_SAVE_AND_CLOSE || item == ITEM_SAVE_AND_START)) {
        // A higher item number lies further up the screen, hence plus 1 for north.
        s_u8TimerHighlightItem = item + 1;
        bChanged = TRUE;
    } else if (!bNorth && (item == ITEM_SAVE_AND_START || item == ITEM_TIME)) {
        s_u8TimerHighlightItem = item - 1;
        bChanged = TRUE;
    }
    bChanged ? vGood() : vBad();
}

// The order of the tests matters: the expiry box is answered first, even with the setup screen
// open, then the save prompt, and only then does the key act on the selected item.
void vKeyEast(void)
{
    if (s_bTimerToConfirm) { // "Repeat"
        vDropWarning();
        // The old alarm is withdrawn before the new countdown starts, so its next expiry raises a
        // fresh one.
        vTimerMail(FALSE);
        if (s_u32TimerValue.load() > 0) {
            vGood();
            vLaunch();
        } else {
            vBad();
        }
        s_bTimerToConfirm = FALSE;
        return;
    }
    if (!s_bTimerDisplayed) {
        vBad();
        return;
    }
    if (s_bExitWarning) { // "Yes"
        vSaveAndClose();
        return;
    }
    switch (s_u8TimerHighlightItem.load()) {
    case ITEM_SAVE_AND_CLOSE:
        vSaveAndClose();
        break;
    case ITEM_SAVE_AND_START:
        // Checked before the screen closes: T_ALARM_vStartTimer refuses 0 too, but by then the
        // user could no longer correct the time.
        if (s_u32TimerValue.load() == 0) {
            vBad();
            break;
        }
        vCloseScreen();
        T_ALARM_vStartTimer();
        vWriteSetTime();
        break;
    case ITEM_TIME:
    case ITEM_HOURS:
    case ITEM_MINUTES:
        s_u8TimerHighlightItem = s_u8TimerHighlightItem.load() + 1;
        vGood();
        break;
    default:
        vBad();
        break;
    }
}

void vKeyWest(void)
{
    if (s_bTimerToConfirm) { // "Clear"
        T_ALARM_vClearTimer();
        return;
    }
    if (!s_bTimerDisplayed) {
        vBad();
        return;
    }
    if (s_bExitWarning) { // "No"
        s_u32TimerValue = s_u32TimerValueOld.load();
        // The fields must be restored along with the total, or the next vJoin would bring the
        // discarded edits back.
        vSplit(s_u32TimerValue.load());
        s_bExitWarning = FALSE;
        vCloseScreen();
        vGood();
        return;
    }
    switch (s_u8TimerHighlightItem.load()) {
    case ITEM_SAVE_AND_CLOSE:
        s_u8TimerHighlightItem = ITEM_SAVE_AND_START;
        break;
    case ITEM_SAVE_AND_START:
        s_u8TimerHighlightItem = ITEM_TIME;
        break;
    case ITEM_HOURS:
        s_u8TimerHighlightItem = ITEM_TIME;
        break;
    case ITEM_MINUTES:
    case ITEM_SECONDS:
        s_u8TimerHighlightItem = s_u8TimerHighlightItem.load() - 1;
        break;
    default:
        vBad();
        return;
    }
    vGood();
}

// Backs out one level at a time: from a digit field to the time label, and from there out of the
// screen. A changed time brings up the save prompt first; since totals are compared, stepping up
// and back down counts as unchanged. EXIT does not dismiss the expiry box.
void vKeyExit(void)
{
    if (s_bTimerToConfirm)
        return;
    if (s_bExitWarning) {
        vBad();
        return;
    }
    vGood();
    if (pField(s_u8TimerHighlightItem.load()) != nullptr)
        s_u8TimerHighlightItem = ITEM_TIME;
    else if (s_u32TimerValue.load() != s_u32TimerValueOld.load())
        s_bExitWarning = TRUE;
    else
        vCloseScreen();
}

// ---- Drawing ----

COLOR colorAt(U32 u32Index)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]);
}

const BYTE* bytes(const char* pc)
{
    return reinterpret_cast<const BYTE*>(pc);
}

S32 s32Width(const FONT_DEF* pFont, const char* pc)
{
    return (S32)G_STRING_u32GetWidth(pFont, bytes(pc));
}

void vText(BITMAP* pBitmap, COLOR c, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    POINT at = {x, y};
    G_STRING_vPut(pBitmap, c, &at, pFont, bytes(pc));
}

// A row or field, highlighted when selected.
void vHighlight(BITMAP* pBitmap, BOOLEAN bSelected, S32 x, S32 y, S32 w, S32 h)
{
    if (!bSelected)
        return;
    POINT at = {x, y};
    G_BOX_vDrawRounded(pBitmap, colorAt(67), &at, (U32)w, (U32)h, 3);
    // A second outline one pixel further in makes the frame thicker.
    at = {x + 1, y + 1};
    G_BOX_vDrawRounded(pBitmap, colorAt(67), &at, (U32)(w - 2), (U32)(h - 2), 3);
}

// Hold to repeat: at each redraw while the cursor is held north or south
// on a digit field.
void vRepeatHeldKey(void)
{
    const int cursor = s_cpCursorPosition.load();
    const int item = s_u8TimerHighlightItem.load();
    if (!s_bCursorPressed || (cursor != CURSOR_NORTH && cursor != CURSOR_SOUTH) || pField(item) == nullptr ||
        s_bExitWarning || s_bTimerToConfirm) {
        // Starting again from zero gives each new hold the full delay.
        u8steps = 0;
        return;
    }
    // The key press itself has already made one step, so the first three redraws do nothing.
    // Redraw 4 moves the field by 1, redraws 5 to 9 by 2 each, redraw 10 by 3, and so on. The pace
    // therefore follows the redraw rate.
    const U32 u32Steps = ++u8steps;
    if (u32Steps >= REPEAT_FROM_STEP)
        bStepField(item, cursor == CURSOR_NORTH, 1 + u32Steps / 5);
}

} // namespace

// Loads the set time from "STAW", with 0 for a missing key, and puts the rest of the state to
// idle. A stored 100000 is cut to 86399. Only the set time comes back; a countdown that was
// running does not resume.
void T_ALARM_vInitTimerState(void)
{
    U32 u32Value = 0;
    if (!H_DATABASE_bFetchU32(FCID("STAW"), &u32Value, nullptr, nullptr))
        u32Value = 0;
    // A stored time past 23:59:59 is not one the screen can show.
    u32Value = std::min<U32>(u32Value, MAX_HOURS * 3600 + MAX_MINUTES * 60 + MAX_SECONDS);
    s_u32TimerValue = u32Value;
    vSplit(u32Value);
    s_u32TimerValueOld = u32Value;
    s_bTimerLaunched = FALSE;
    s_bTimerDisplayed = FALSE;
    s_bExitWarning = FALSE;
    s_bTimerToConfirm = FALSE;
    ConfirmTimer = 0;
    s_u8TimerHighlightItem = ITEM_TIME;
    s_cpCursorPosition = CURSOR_ILLEGAL;
    s_bCursorPressed = FALSE;
    u8steps = 0;
    vPublishRemaining((S32)u32Value);
}

// The tab is kept even when null, since vMenuShows later swaps Start and Stop in it.
void T_ALARM_vRegisterTimerMenu(const TEXT_TABLE* pTab)
{
    s_pTab = pTab;
    if (pTab == nullptr)
        return;
    U_MENU_bRegisterMainActionMenu(&s_textTimerSetup, pTab, (MENU_PRIORITY)MENU_ALARM_TIMER_SETUP, T_ALARM_vInitTimer,
                                   FALSE, M_BASIC);
    U_MENU_bRegisterMainActionMenu(s_bTimerLaunched ? &s_textStopTimer : &s_textStartTimer, pTab,
                                   (MENU_PRIORITY)MENU_ALARM_TIMER_START,
                                   s_bTimerLaunched ? T_ALARM_vClearTimer : T_ALARM_vStartTimer, FALSE, M_BASIC);
}

void T_ALARM_vInitTimer(void)
{
    U_MENU_vClearMenus();
    s_u8TimerHighlightItem = ITEM_TIME;
    s_u32TimerValueOld = s_u32TimerValue.load();
    s_bTimerDisplayed = TRUE;
    U_VIEW_bRegisterLayer(T_ALARM_vDrawTimer, ALARM_TIMER_LAYER, -1, 0, 0, TRUE, nullptr, nullptr, nullptr);
    vGood();
    U_KEYBOARD_bRegisterKeys(ALARM_MAILBOX, TIMER_KEYS_DOWN, KEY_DOWN, FALSE, FALSE, CURSOR_8, REGISTER_ALARM);
    // The cursor is registered for changes, not just presses, so that its release arrives as
    // CURSOR_UP and ends a held repeat.
    U_KEYBOARD_bRegisterKeys(ALARM_MAILBOX, KEY_CURSOR, KEY_CHANGE, FALSE, FALSE, CURSOR_8, REGISTER_ALARM);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_ALARM_vStartTimer(void)
{
    if (s_u32TimerValue.load() == 0) {
        vBad();
        return;
    }
    vGood();
    vLaunch();
}

// Serves both as the "Stop Timer" action and as the "Clear" answer. The flag is tested before it
// is reset, so a clear mail goes out only when an alarm had been raised.
void T_ALARM_vClearTimer(void)
{
    vGood();
    vPublishRemaining((S32)s_u32TimerValue.load());
    vDropWarning();
    vMenuShows(FALSE);
    if (s_bTimerToConfirm)
        vTimerMail(FALSE);
    s_bTimerToConfirm = FALSE;
    s_bTimerLaunched = FALSE;
}

// Does one step per call and relies on being called regularly: publish the time left, or handle
// the expiry, or count towards giving up on an unanswered box.
void T_ALARM_vCheckTimer(void)
{
    if (s_bTimerLaunched) {
        const U32 now = u32Now();
        const U32 start = s_u32StartTimer.load(), end = s_u32ExceedTimer.load();
        // Without a wrap, the time is up past the end, or below the start once the clock itself
        // has wrapped. With a wrapped end it is up only between end and start: started at
        // 4,294,960,000 for 10 seconds the end is 2,704, so 4,294,965,000 still counts down and
        // 3,000 has expired.
        const BOOLEAN bExpired = end > start ? (now > end || now < start) : (now > end && now < start);
        if (bExpired) {
            s_bTimerLaunched = FALSE;
            ConfirmTimer = 0;
            U_VIEW_bRegisterLayer(T_ALARM_vDrawTimerWarning, ALARM_TIMER_WARNING_LAYER, -1, 0, 0, TRUE, nullptr,
                                  nullptr, nullptr);
            vTakeKeysForBox();
            s_bTimerToConfirm = TRUE;
            vTimerMail(TRUE);
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
        } else {
            // The unsigned difference holds across the wrap: 2,704 minus 4,294,965,000 gives
            // 5,000, so 5 seconds are left. Part seconds are dropped.
            vPublishRemaining((S32)((end - now) / 1000));
        }
        return;
    }
    if (!s_bTimerToConfirm)
        return;
    // The box stays for TIMER_GIVE_UP_CHECKS calls; the call after them cleans up as "Clear" does,
    // but without a key click.
    if (ConfirmTimer.load() < TIMER_GIVE_UP_CHECKS) {
        ++ConfirmTimer;
        return;
    }
    vPublishRemaining((S32)s_u32TimerValue.load());
    vDropWarning();
    vMenuShows(FALSE);
    vTimerMail(FALSE);
    s_bTimerToConfirm = FALSE;
    s_bTimerLaunched = FALSE;
    ConfirmTimer = 0;
}

BOOLEAN T_ALARM_bHandleTimerKey(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    if (pMsg->key == KEY_EXIT) {
        vKeyExit();
    } else if (pMsg->key != KEY_CURSOR) {
        vBad();
    } else {
        const int c = pMsg->cursor;
        const BOOLEAN bStraight = c == CURSOR_NORTH || c == CURSOR_EAST || c == CURSOR_SOUTH || c == CURSOR_WEST;
        s_bCursorPressed = TRUE;
        // A diagonal is stored as CURSOR_ILLEGAL, so holding one does not repeat.
        s_cpCursorPosition = bStraight ? c : CURSOR_ILLEGAL;
        switch (c) {
        case CURSOR_NORTH:
        case CURSOR_SOUTH:
            vKeyNorthSouth(c == CURSOR_NORTH);
            break;
        case CURSOR_EAST:
            vKeyEast();
            break;
        case CURSOR_WEST:
            vKeyWest();
            break;
        case CURSOR_UP:
            s_bCursorPressed = FALSE;
            break;
        default:
            break;
        }
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return FALSE;
}

BOOLEAN T_ALARM_bTimerScreenShown(void)
{
    return s_bTimerDisplayed.load();
}

BOOLEAN T_ALARM_bTimerWarningShown(void)
{
    return s_bTimerToConfirm.load();
}

U32 T_ALARM_u32TimerValue(void)
{
    return s_u32TimerValue.load();
}

BOOLEAN T_ALARM_bTimerRunning(void)
{
    return s_bTimerLaunched.load();
}

TIMER_ITEM T_ALARM_eTimerItem(void)
{
    return (TIMER_ITEM)s_u8TimerHighlightItem.load();
}

BOOLEAN T_ALARM_bTimerExitWarning(void)
{
    return s_bExitWarning.load();
}

// Besides drawing, each call advances the held-key repeat, so an extra redraw can change the set
// time. The rows are placed by subtracting from the top edge y0 + h, with y growing upwards.
void T_ALARM_vDrawTimer(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    if (pBitmap == nullptr)
        return;
    vRepeatHeldKey();
    const U32 lang = nCurrentLanguage();
    const FONT_DEF* pBig = &f18x32_font_def;
    const FONT_DEF* pMid = &vondrel_16x17_font_def;
    const FONT_DEF* pSmall = &vondrel_11x14_font_def;
    const COLOR ink = colorAt(68), frame = colorAt(67), fill = colorAt(35);
    const BOOLEAN bWarning = s_bExitWarning.load();
    const S32 w = std::min<S32>(MAX_SCREEN_WIDTH, 420);
    // The extra 70 pixels make room for the save prompt at the bottom, below the last action row.
    const S32 h = bWarning ? 290 : 220;
    const S32 x0 = ((S32)pBitmap->pixels_wide - w) / 2;
    const S32 y0 = ((S32)pBitmap->pixels_high - h) / 2;
    POINT at = {x0, y0};
    G_BOX_vDrawRoundedFilled(pBitmap, frame, &at, (U32)w, (U32)h, 5);
    at = {x0 + 2, y0 + 2};
    G_BOX_vDrawRoundedFilled(pBitmap, fill, &at, (U32)(w - 4), (U32)(h - 4), 5);
    const S32 top = y0 + h;
    vText(pBitmap, ink, x0 + (w - s32Width(pMid, s_textTimer[lang])) / 2, top - 28, pMid, s_textTimer[lang]);

    const int item = s_u8TimerHighlightItem.load();
    // The time row: label, then the three fields with their units.
    const S32 rowY = top - 90;
    vHighlight(pBitmap, item == ITEM_TIME, x0 + 8, rowY - 6, 70, 44);
    vText(pBitmap, ink, x0 + 14, rowY + 8, pMid, s_textTime[lang]);
    const U32 au32Field[3] = {s_u32TimerValueHours.load(), s_u32TimerValueMinutes.load(),
                              s_u32TimerValueSeconds.load()};
    const char* apcUnit[3] = {s_textHr[lang], s_textMin[lang], s_textSec[lang]};
    for (int f = 0; f < 3; ++f) {
        const S32 x = x0 + 100 + f * 100;
        char acDigits[12];
        snprintf(acDigits, sizeof acDigits, "%02u", (unsigned)std::min<U32>(au32Field[f], 99));
        // Relies on hours, minutes and seconds being consecutive items, in the order of au32Field.
        vHighlight(pBitmap, item == ITEM_HOURS + f, x - 4, rowY - 6, 48, 44);
        vText(pBitmap, ink, x, rowY, pBig, acDigits);
        vText(pBitmap, ink, x + 46, rowY + 4, pSmall, apcUnit[f]);
    }
    // The two action rows, each with its arrow.
    const TEXT_TABLE* apRow[2] = {&s_textSaveAndStart, &s_textSaveAndClose};
    const int aItem[2] = {ITEM_SAVE_AND_START, ITEM_SAVE_AND_CLOSE};
    for (int r = 0; r < 2; ++r) {
        const S32 y = top - 140 - r * 40;
        vHighlight(pBitmap, item == aItem[r], x0 + 8, y - 8, w - 16, 32);
        vText(pBitmap, ink, x0 + 14, y, pMid, (*apRow[r])[lang]);
        U_MENU_vDrawArrowRight(pBitmap, POINT{x0 + w - 30, y}, 17, ink);
    }
    if (bWarning) {
        const S32 y = y0 + 12;
        POINT p = {x0 + 8, y - 4};
        G_BOX_vDrawRounded(pBitmap, frame, &p, (U32)(w - 16), 60, 3);
        vText(pBitmap, ink, x0 + 16, y + 30, pSmall, s_textConfirm[lang]);
        vText(pBitmap, ink, x0 + 16 + s32Width(pSmall, s_textConfirm[lang]) + 8, y + 30, pSmall,
              s_textSaveChanges[lang]);
        // Left is "No" and right is "Yes", matching vKeyWest and vKeyEast.
        U_MENU_vDrawArrowLeft(pBitmap, POINT{x0 + 30, y + 4}, 17, ink);
        vText(pBitmap, ink, x0 + 36, y + 6, pSmall, s_textNo[lang]);
        U_MENU_vDrawArrowRight(pBitmap, POINT{x0 + w - 30, y + 4}, 17, ink);
        vText(pBitmap, ink, x0 + w - 36 - s32Width(pSmall, s_textYes[lang]), y + 6, pSmall, s_textYes[lang]);
    }
}

void T_ALARM_vDrawTimerWarning(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    if (pBitmap == nullptr)
        return;
    const U32 lang = nCurrentLanguage();
    const FONT_DEF* pFont = &vondrel_11x14_font_def;
    // The box grows with the translated texts plus 100 pixels for spacing; the cap below keeps the
    // cast to U16 from wrapping.
    const S32 w = s32Width(pFont, s_textTimerAlarm[lang]) + s32Width(pFont, s_textClear[lang]) +
                  s32Width(pFont, s_textRepeat[lang]) + 100;
    U_DIALOG_vDrawDialogWithConfirm(pBitmap, s_textTimerAlarm[lang], pFont, 2, (U16)std::min<S32>(w, 0xFFFF),
                                    s_textClear[lang], s_textRepeat[lang], JUSTIFICATION_CENTER,
                                    JUSTIFICATION_CENTER, TRUE, TRUE);
}
