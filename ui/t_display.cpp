// The display task (see t_display.h).
//
// Start-up: frame buffer and backlight up, "TDSP" published (a second owner
// is fatal), the POWER key and the "CCST" subscription made, "DSFB"
// published, the palette and 360-ping defaults set, then the ready
// semaphore 182 for the start-up task. The keyboard task starts after this
// one, so the POWER key registration normally fails at first: a 100 ms
// timer then repeats what is missing until both the key and the
// subscription are in place, and is released for good.
//
// The pop-up: closed, only POWER reaches the task and opens it (when the
// first-boot quick configuration is done); open, the task holds every key,
// POWER and EXIT close it, the cursor key moves the highlight (north, south)
// and changes the highlighted row's value (west down, east up). Every key
// gives a click: semaphore 102 when it did something, 103 when not. Every
// visible change asks the view task for a frame (semaphore 106).
#include "ui/t_display.h"

#include "graphics/color.h"
#include "graphics/g_buffers.h"
#include "ui/t_display_private.h"
#include "graphics/u_palette.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/h_backlight.h"
#include "platform/h_display.h"
#include "store/database_msg.h"
#include "store/h_database.h"

#include <cmath>

namespace t_display {

// A single loop, T_DISPLAY_vMain, waits for mail or a retry tick and hands each mail to
// vHandleMail, which sorts it into keys, data-store changes, bitmaps, reset and run. Key handling
// and store changes meet in this state: store mails set the motor and prop fields, and these
// decide which rows the cursor can reach and which motor commands are accepted. The selection
// records in it are changed under recordLock. Start-up must finish before the loop begins, while
// the run mail later loads the motor and prop fields and subscribes to their keys.
DISPLAY_STATE s_tDisplay;

// From 0 to 10 in steps of 0.5, so 21 settings. vStepThrust takes its limits and step from this
// row.
const MENU_LIMITS aThrustLimits[1] = {{U_NONE, 0.0f, 10.0f, 0.5f}};

// Tells which motor commands make sense in a state. A paused motor accepts both stow and deploy;
// one that is stowing accepts only pause. Rows that are not motor rows give false.
bool bMotorRowApplies(POWER_KEY_MENU_ITEMS eRow, STEVRIN_NG_STATE eState)
{
    switch (eRow) {
    case PwrMnu_Motor_Stow:
        return eState == NG_DEPLOYED || eState == NG_PAUSED;
    case PwrMnu_Motor_Deploy:
        return eState == NG_STOWED || eState == NG_PAUSED;
    case PwrMnu_Motor_Pause:
        // An error state offers pause, like a moving motor, and neither stow nor deploy.
        // eFirstMotorAction has to agree with this table.
        return eState == NG_DEPLOYING || eState == NG_STOWING || eState == NG_ERROR;
    default:
        return false;
    }
}

} // namespace t_display

using namespace t_display;

namespace {

constexpr const char* SOURCE_FILE = "./Working/SOURCE/t_display.c";

// These codes must be compile-time constants with distinct values, because vHandleNewData uses
// several of them as case labels.
constexpr FOURCHARID KEY_TDSP = FCID("TDSP");
constexpr FOURCHARID KEY_DSFB = FCID("DSFB");
constexpr FOURCHARID KEY_SPAL = FCID("SPAL");
constexpr FOURCHARID KEY_MBMS = FCID("MBMS");
constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_CBAK = FCID("CBAK");
constexpr FOURCHARID KEY_CREV = FCID("CREV");
constexpr FOURCHARID KEY_SQCD = FCID("SQCD");
constexpr FOURCHARID KEY_IPNE = FCID("IPNE");
constexpr FOURCHARID KEY_IPPL = FCID("IPPL");
constexpr FOURCHARID KEY_IPMS = FCID("IPMS");
constexpr FOURCHARID KEY_IIMT = FCID("IIMT");
constexpr FOURCHARID KEY_IPPT = FCID("IPPT");
constexpr FOURCHARID KEY_IPCA = FCID("IPCA");

// The two masks differ by 0x10. Opening registers the keys of the narrower mask and the cursor key
// separately; closing releases both groups at once with the wider one.
constexpr U32 KEYS_ALL_BUT_POWER = 0xFFFE;
constexpr U32 KEYS_ALL_BUT_POWER_AND_CURSOR = 0xFFEE;
constexpr TICKS RETRY_PERIOD = 100;
constexpr U32 BACKLIGHT_FULL = 10;
constexpr U32 DEFAULT_PALETTE = 1; // white background

// One text per language, here the same for each. Too many texts would not compile, but too few
// would leave null pointers at the end of the table.
const char* Color_Palette[DB_NUM_LANGUAGES] = {
    "Color Palette", "Color Palette", "Color Palette", "Color Palette", "Color Palette", "Color Palette",
    "Color Palette", "Color Palette", "Color Palette", "Color Palette", "Color Palette", "Color Palette",
    "Color Palette", "Color Palette", "Color Palette", "Color Palette", "Color Palette", "Color Palette",
    "Color Palette", "Color Palette", "Color Palette", "Color Palette"};

// Decides how vHandleKey reads a key: FALSE, only POWER counts; TRUE, the key works on the pop-up.
// It changes together with the key and layer registrations.
std::atomic<BOOLEAN> s_bContrastMenuDisplayed{FALSE};
// Cleared at each opening and set by a backlight step. If it is still FALSE when a key closes the
// pop-up, the saved backlight is restored.
BOOLEAN s_bBacklightChanged = FALSE;
// Enable and lock-out are kept apart because their changes come in separate mails. When the lock
// goes, the remembered enable flag tells whether the prop rows come back.
BOOLEAN s_bPropMenuEnabled = FALSE;
BOOLEAN s_bPropLockedOut = FALSE;
// Null when no retry timer is held; vRetry relies on this to ignore a late tick.
TIMER_INFO* s_pA2DTimer = nullptr;
BOOLEAN alreadyRegistered = FALSE;   // the POWER key
BOOLEAN timerStarted = FALSE;        // the retry timer, once
BOOLEAN s_bAlreadyRegistered = FALSE; // the "CCST" subscription

void vGoodClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
void vBadClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }
void vRequestFrame(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// TRUE for a written, valid value.
bool bFetchU32(FOURCHARID key, U32* pu32Value)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(key, pu32Value, &bValid, nullptr) && bValid;
}

// A missing or invalid value counts as false, the same as a stored 0.
bool bKeyIsTrue(FOURCHARID key)
{
    U32 u32Value = 0;
    return bFetchU32(key, &u32Value) && u32Value != 0;
}

// ---- Start-up and the retry timer ----

void vApplyPaletteRule(U32 u32SystemState)
{
    // The store carries the state as U32; the cast lets it be compared as a signed number with the
    // state constants.
    switch ((S32)u32SystemState) {
    case STATE_POINT_OF_SALE:
        H_DATABASE_bUpdateValueU32(KEY_CBAK, BACKLIGHT_FULL, P_NORMAL);
        H_DATABASE_bUpdateValueU32(KEY_SPAL, DEFAULT_PALETTE, P_NORMAL);
        COLOR_vSetPOSPalette();
        break;
    case STATE_INLINE_TEST:
        H_DATABASE_bUpdateValueU32(KEY_CBAK, BACKLIGHT_FULL, P_NORMAL);
        H_DATABASE_bUpdateValueU32(KEY_SPAL, DEFAULT_PALETTE, P_NORMAL);
        COLOR_vSetStandardPalette();
        break;
    case STATE_BURN_IN:
        H_DATABASE_bUpdateValueU32(KEY_CBAK, BACKLIGHT_FULL, P_NORMAL);
        COLOR_vSetStandardPalette();
        H_DATABASE_bUpdateValueU32(KEY_SPAL, DEFAULT_PALETTE, P_NORMAL);
        break;
    default:
        // Other states get only the standard palette; the stored backlight and palette choice stay
        // as they are.
        COLOR_vSetStandardPalette();
        break;
    }
}

BOOLEAN bRegisterPowerKey(void)
{
    return U_KEYBOARD_bRegisterKeys(DISPLAY_MAILBOX, KEY_POWER, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_CONTRAST);
}

// The current state is applied at once rather than left to the next change mail. The flag is set
// only after the registration succeeds, so a failed attempt is repeated by the timer. A missing
// state does not count as failure.
bool bSubscribeSystemState(void)
{
    if (!H_DATABASE_bRegisterForDataWithConditions(KEY_CCST, DISPLAY_MAILBOX, TRUE, FALSE, FALSE))
        return false;
    U32 u32State = 0;
    if (bFetchU32(KEY_CCST, &u32State))
        vApplyPaletteRule(u32State);
    s_bAlreadyRegistered = TRUE;
    return true;
}

void vStartRetryTimer(void)
{
    if (timerStarted)
        return;
    // If no timer can be had, timerStarted stays FALSE, so the second call in vStartUp tries
    // again.
    s_pA2DTimer = L_TIMER_Allocate();
    if (s_pA2DTimer == nullptr) {
        log_me("%s: no timer for the key and state retries", SOURCE_FILE);
        return;
    }
    L_TIMER_Start(s_pA2DTimer, RETRY_PERIOD, RETRY_PERIOD, SEMA_DISPLAY_RETRY);
    timerStarted = TRUE;
}

void vRetry(void)
{
    // A tick signalled before the timer was released can still wake the task afterwards; it ends
    // here.
    if (s_pA2DTimer == nullptr)
        return;
    // The key comes first: while it cannot be registered, the subscription is not tried. Each flag
    // keeps a step that succeeded from being made again on the next tick.
    if (!alreadyRegistered) {
        alreadyRegistered = bRegisterPowerKey();
        if (!alreadyRegistered)
            return;
    }
    if (!s_bAlreadyRegistered && !bSubscribeSystemState())
        return;
    // Reached only with both registrations in place, so the layer is taken away once POWER can
    // reach this task.
    U_VIEW_bUnRegisterLayer(PRESS_POWER_LAYER);
    L_TIMER_Stop(s_pA2DTimer);
    L_TIMER_Release(s_pA2DTimer);
    // Cleared after the release so that no later tick can stop or release the timer a second time.
    s_pA2DTimer = nullptr;
}

void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error(SOURCE_FILE, u32Line, pcText);
    U_RESET_vReset(0, 0);
}

void vStartUp(void)
{
    H_DISPLAY_vInitScreen(DISPLAY_MAILBOX);
    H_BACKLIGHT_vSetup(DISPLAY_MAILBOX);

    // A TRUE result is taken to mean that the key was already there, hence a second owner.
    if (H_DATABASE_bUpdateEverythingU32(KEY_TDSP, (U32)DISPLAY_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER))
        vFatal(412, "Somebody else registered the Display Task Maibox");

    alreadyRegistered = bRegisterPowerKey();
    if (!alreadyRegistered)
        vStartRetryTimer();
    if (!s_bAlreadyRegistered && !bSubscribeSystemState())
        vStartRetryTimer();

    if (H_DATABASE_bUpdateEverythingVoidPointer(KEY_DSFB, H_DISPLAY_psbGetFrameBufferPointer(), P_NORMAL,
                                                D_POINTER, nullptr, DB_TIMEOUT_NEVER))
        vFatal(430, "Somebody else registered the Screen Frame Buffer Pointer");

    DB_DATA_TYPE dbPalette = {};
    dbPalette.u32Val = DEFAULT_PALETTE;
    DB_ATTRIBUTES paletteAttributes = {D_UNKNOWN, &Color_Palette, DB_TIMEOUT_NEVER};
    H_DATABASE_vReadOrSetDefault(KEY_SPAL, &dbPalette, P_DEFAULT_SETTING, &paletteAttributes);
    // Zero-initialised, so the default written for MBMS is 0.
    DB_DATA_TYPE dbPing = {};
    DB_ATTRIBUTES pingAttributes = {D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER};
    H_DATABASE_vReadOrSetDefault(KEY_MBMS, &dbPing, P_DEFAULT_SETTING, &pingAttributes);

    // Signalled last, so a task waiting for it finds the mailbox and the frame buffer published.
    // The POWER key and the subscription may still be waiting for the retry timer.
    L_SEMA_Signal(SEMA_DISPLAY_READY);
}

// ---- Rows and the highlight ----

// The first motor row for the state, PwrMnu_Last_Item when none applies.
POWER_KEY_MENU_ITEMS eFirstMotorAction(STEVRIN_NG_STATE eState)
{
    // Picks one row where bMotorRowApplies may allow two: for NG_PAUSED both stow and deploy
    // apply, and stow is chosen. Callers must handle PwrMnu_Last_Item, which is not a row.
    switch (eState) {
    case NG_DEPLOYING:
    case NG_STOWING:
    case NG_ERROR:
        return PwrMnu_Motor_Pause;
    case NG_DEPLOYED:
    case NG_PAUSED:
        return PwrMnu_Motor_Stow;
    case NG_STOWED:
        return PwrMnu_Motor_Deploy;
    default:
        return PwrMnu_Last_Item;
    }
}

bool bIsPropRow(POWER_KEY_MENU_ITEMS eRow) { return eRow == PwrMnu_Prop_Control || eRow == PwrMnu_Prop_Thrust; }

bool bIsMotorRow(POWER_KEY_MENU_ITEMS eRow)
{
    return eRow == PwrMnu_Motor_Stow || eRow == PwrMnu_Motor_Deploy || eRow == PwrMnu_Motor_Pause;
}

bool bMotorRowShown(POWER_KEY_MENU_ITEMS eRow)
{
    // Both conditions are needed: another motor type shows no motor rows, whatever its state.
    return s_tDisplay.eMotorType == ST_MT_QUENBY && bMotorRowApplies(eRow, s_tDisplay.eMotorState);
}

// Whether the row takes part in the highlight's order. The last four
// always do, also the 360-ping row when it is not drawn.
bool bRowInOrder(POWER_KEY_MENU_ITEMS eRow)
{
    switch (eRow) {
    case PwrMnu_Prop_Control:
        return s_tDisplay.bPropMenuActive;
    case PwrMnu_Prop_Thrust:
        // IPCA is read from the store on each call, since vHandleNewData does not follow its
        // changes.
        return s_tDisplay.bPropMenuActive && !bKeyIsTrue(KEY_IPCA);
    case PwrMnu_Motor_Stow:
    case PwrMnu_Motor_Deploy:
    case PwrMnu_Motor_Pause:
        return bMotorRowShown(eRow);
    default:
        return true;
    }
}

void vHighlightDown(void)
{
    const POWER_KEY_MENU_ITEMS eFrom = s_tDisplay.eActiveMenuItem;
    // This jump does not ask bRowInOrder, so the highlight can land on a motor row that is not
    // shown; bChangeValue then refuses to command the motor from it.
    if (eFrom == PwrMnu_Prop_Control && bKeyIsTrue(KEY_IPCA)) {
        s_tDisplay.eActiveMenuItem = PwrMnu_Motor_Stow;
        return;
    }
    // Looks for the next row in order below the present one; the second loop wraps round and
    // starts from the top. Rows under the default of bRowInOrder always qualify, so a row is
    // found.
    for (int i = eFrom + 1; i < PwrMnu_Last_Item; ++i)
        if (bRowInOrder((POWER_KEY_MENU_ITEMS)i)) {
            s_tDisplay.eActiveMenuItem = (POWER_KEY_MENU_ITEMS)i;
            return;
        }
    for (int i = 0; i < PwrMnu_Last_Item; ++i)
        if (bRowInOrder((POWER_KEY_MENU_ITEMS)i)) {
            s_tDisplay.eActiveMenuItem = (POWER_KEY_MENU_ITEMS)i;
            return;
        }
}

void vHighlightUp(void)
{
    const POWER_KEY_MENU_ITEMS eFrom = s_tDisplay.eActiveMenuItem;
    // The index is an int so that it can reach -1 and end the loop, also when the highlight is on
    // row 0.
    for (int i = (int)eFrom - 1; i >= 0; --i)
        if (bRowInOrder((POWER_KEY_MENU_ITEMS)i)) {
            s_tDisplay.eActiveMenuItem = (POWER_KEY_MENU_ITEMS)i;
            return;
        }
    // The wrap to the bottom needs no test: this row falls under the default of bRowInOrder and is
    // always in order.
    s_tDisplay.eActiveMenuItem = PwrMnu_BowMounted_Adj;
}

// ---- Values ----

bool bStepSelection(M_SELECTION_BOX_PARAMETERS& rRecord, bool bUp)
{
    // Key and value are copied out under the lock and written to the store after it is released,
    // so the lock is not held during the store call.
    FOURCHARID key;
    U32 u32Value;
    {
        std::lock_guard<std::mutex> guard(s_tDisplay.recordLock);
        // A record no frame has filled yet has no choices to step through.
        if (rRecord.numberSelections == 0 || rRecord.pSelectionValueArray == nullptr)
            return false;
        // The choices do not wrap. With three of them, a step up from index 2 is refused because 2
        // + 1 >= 3, and a step down from index 0 is refused too.
        if (bUp ? rRecord.CurSelection + 1u >= rRecord.numberSelections : rRecord.CurSelection == 0)
            return false;
        rRecord.CurSelection = (U8)(bUp ? rRecord.CurSelection + 1 : rRecord.CurSelection - 1);
        key = rRecord.FourCharId;
        // The store gets the value listed for the choice, not its index.
        u32Value = rRecord.pSelectionValueArray[rRecord.CurSelection];
    }
    H_DATABASE_bUpdateValueU32(key, u32Value, P_NORMAL);
    return true;
}

void vStepThrust(bool bUp)
{
    const MENU_LIMITS& limits = aThrustLimits[0];
    float fValue = 0.0f;
    H_DATABASE_bFetchFloat(KEY_IPPT, &fValue, nullptr, nullptr);
    // Rounds to the nearest whole step first, so a value off the grid returns to it: 3.3 gives 7
    // steps, then 4.0 up or 3.0 down. A tie such as 2.25, 4.5 steps, goes to 4, then 2.5 or 1.5.
    const float fSteps = std::nearbyint(fValue / limits.fIncrement); // ties to even
    float fNew;
    if (bUp) {
        fNew = fValue >= limits.fMaximum ? limits.fMaximum : (fSteps + 1.0f) * limits.fIncrement;
        // Rounding can carry a value past the limit: 9.8 gives 20 steps, and the next, 10.5, is
        // cut to 10. A value already above the range comes back to 10.
        if (fNew > limits.fMaximum)
            fNew = limits.fMaximum;
    } else {
        fNew = fValue <= limits.fMinimum ? limits.fMinimum : (fSteps - 1.0f) * limits.fIncrement;
        // The same at the bottom: 0.2 rounds to 0 steps, one less is -0.5, and 0 is stored.
        if (fNew < limits.fMinimum)
            fNew = limits.fMinimum;
    }
    H_DATABASE_bUpdateValueFloat(KEY_IPPT, fNew, P_NORMAL);
}

// West (down) or east (up) on the highlighted row; FALSE when refused.
bool bChangeValue(bool bUp)
{
    const POWER_KEY_MENU_ITEMS eRow = s_tDisplay.eActiveMenuItem;
    switch (eRow) {
    case PwrMnu_Prop_Control:
        return bStepSelection(s_tDisplay.sPropOnOffParams, bUp);
    case PwrMnu_Sonar_Control:
        return bStepSelection(s_tDisplay.sSonarOnOffParams, bUp);
    case PwrMnu_Contrast_Adj:
        return bStepSelection(s_tDisplay.sBoxParameters, bUp);
    case PwrMnu_BowMounted_Adj:
        return bStepSelection(s_tDisplay.sBMTStartStopParams, bUp);
    case PwrMnu_Prop_Thrust:
        vStepThrust(bUp);
        // Counts as done even at a limit, where the limit is simply written again; the selection
        // rows refuse there instead.
        return true;
    case PwrMnu_Backlight_Adj:
        // Set before the result is known, so even a refused step keeps the closing key from
        // restoring the saved level.
        s_bBacklightChanged = TRUE;
        return H_BACKLIGHT_bChange(bUp ? 1 : -1);
    case PwrMnu_Motor_Stow:
    case PwrMnu_Motor_Deploy:
    case PwrMnu_Motor_Pause:
        // The highlight can rest on a motor row that is no longer shown;
        // the motor is only commanded from a row the user can see.
        if (!bUp || !bMotorRowShown(eRow))
            return false;
        // Only the command goes out here. The highlight moves on when the new motor state arrives
        // as an IPMS change.
        if (eRow == PwrMnu_Motor_Stow)
            U_STEVRIN_vStowMotor();
        else if (eRow == PwrMnu_Motor_Deploy)
            U_STEVRIN_vDeployMotor();
        else
            U_STEVRIN_vPauseMotor();
        return true;
    default:
        return false;
    }
}

// ---- Opening and closing ----

void vOpenPopUp(void)
{
    vGoodClick();
    // Saved before the user can change anything, so that closing can return to this level.
    H_BACKLIGHT_vSave();
    if (s_tDisplay.eMotorType == ST_MT_QUENBY) {
        // With the prop rows active the highlight stays where it was last time. Without them it
        // goes to the motor command that fits the state, such as stow for NG_DEPLOYED, or to the
        // sonar row if none fits.
        if (!s_tDisplay.bPropMenuActive) {
            const POWER_KEY_MENU_ITEMS eFirst = eFirstMotorAction(s_tDisplay.eMotorState);
            s_tDisplay.eActiveMenuItem = eFirst != PwrMnu_Last_Item ? eFirst : PwrMnu_Sonar_Control;
        }
    } else {
        s_tDisplay.eActiveMenuItem = s_tDisplay.bPropMenuActive ? PwrMnu_Prop_Control : PwrMnu_Sonar_Control;
    }
    if (bKeyIsTrue(KEY_SQCD)) {
        U_KEYBOARD_bRegisterKeys(DISPLAY_MAILBOX, KEYS_ALL_BUT_POWER_AND_CURSOR, KEY_DOWN, FALSE, FALSE, CURSOR_4,
                                 REGISTER_CONTRAST);
        // Registered apart from the other keys because its first flag differs, TRUE instead of
        // FALSE.
        U_KEYBOARD_bRegisterKeys(DISPLAY_MAILBOX, KEY_CURSOR, KEY_DOWN, TRUE, FALSE, CURSOR_4, REGISTER_CONTRAST);
        U_VIEW_bRegisterLayer(T_DISPLAY_vDrawLayer, CONTRAST_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                              nullptr);
        s_bContrastMenuDisplayed = TRUE;
        vRequestFrame();
    }
    s_bBacklightChanged = FALSE;
}

void vClosePopUp(void)
{
    // POWER stays registered, otherwise the pop-up could not be opened again.
    U_KEYBOARD_bUnregisterKeys(DISPLAY_MAILBOX, KEYS_ALL_BUT_POWER);
    U_VIEW_bUnRegisterLayer(CONTRAST_LAYER);
    s_bContrastMenuDisplayed = FALSE;
    vRequestFrame();
}

void vHandleKey(const MSG_KEY_CHANGE* pKey)
{
    if (!s_bContrastMenuDisplayed) {
        // A key mail that was on its way when the pop-up closed and let the
        // other keys go must not open it again.
        if (pKey->key == KEY_POWER)
            vOpenPopUp();
        return;
    }
    bool bDone;
    switch (pKey->key) {
    case KEY_POWER:
    case KEY_EXIT:
        vGoodClick();
        vClosePopUp();
        // Restoring is done here and not in vClosePopUp, so a close from vReset leaves the
        // backlight alone.
        if (!s_bBacklightChanged)
            H_BACKLIGHT_vRestore();
        return;
    case KEY_CURSOR:
        switch (pKey->cursor) {
        case CURSOR_NORTH:
            vHighlightUp();
            bDone = true;
            break;
        case CURSOR_SOUTH:
            vHighlightDown();
            bDone = true;
            break;
        case CURSOR_WEST:
            bDone = bChangeValue(false);
            break;
        case CURSOR_EAST:
            bDone = bChangeValue(true);
            break;
        // Any other cursor direction does nothing and gets the refusing click.
        default:
            bDone = false;
            break;
        }
        break;
    default:
        bDone = false;
        break;
    }
    if (bDone) {
        vGoodClick();
        vRequestFrame();
    } else {
        vBadClick();
    }
}

// ---- Data-store changes, reset and run ----

void vLeavePropRows(void)
{
    if (bIsPropRow(s_tDisplay.eActiveMenuItem))
        s_tDisplay.eActiveMenuItem = PwrMnu_Motor_Stow;
}

void vHandleNewData(const MESSAGE_NEW_DATA* pData)
{
    const U32 u32Value = pData->dbValue.u32Val;
    switch (pData->FourCharId) {
    case KEY_CBAK:
        H_BACKLIGHT_vChangeIntensity((DISPLAY_BACKLIGHT)u32Value);
        break;
    case KEY_CCST:
        vApplyPaletteRule(u32Value);
        break;
    case KEY_CREV:
        H_BACKLIGHT_vProcessRevisionBits(u32Value);
        H_BACKLIGHT_vChangeIntensity((DISPLAY_BACKLIGHT)BACKLIGHT_FULL);
        break;
    case KEY_IIMT:
        s_tDisplay.eMotorType = (STEVRIN_MOTOR_TYPE)u32Value;
        break;
    case KEY_IPNE:
        s_bPropMenuEnabled = u32Value != 0;
        // Worked out from both flags on either mail, so the order in which the two changes arrive
        // does not matter.
        s_tDisplay.bPropMenuActive = s_bPropMenuEnabled && !s_bPropLockedOut;
        vLeavePropRows();
        break;
    case KEY_IPPL:
        s_bPropLockedOut = u32Value != 0;
        s_tDisplay.bPropMenuActive = s_bPropMenuEnabled && !s_bPropLockedOut;
        // A lock-out takes the highlight off a prop row to the motor command for the current
        // state; a highlight elsewhere stays put.
        if (s_bPropLockedOut && bIsPropRow(s_tDisplay.eActiveMenuItem)) {
            const POWER_KEY_MENU_ITEMS eFirst = eFirstMotorAction(s_tDisplay.eMotorState);
            s_tDisplay.eActiveMenuItem = eFirst != PwrMnu_Last_Item ? eFirst : PwrMnu_Motor_Stow;
        }
        break;
    case KEY_IPMS: {
        s_tDisplay.eMotorState = (STEVRIN_NG_STATE)u32Value;
        const POWER_KEY_MENU_ITEMS eFirst = eFirstMotorAction(s_tDisplay.eMotorState);
        // Keeps a motor highlight on a command that fits: when NG_DEPLOYING becomes NG_DEPLOYED,
        // it moves from pause to stow. A state with no command leaves it where it is.
        if (bIsMotorRow(s_tDisplay.eActiveMenuItem) && eFirst != PwrMnu_Last_Item)
            s_tDisplay.eActiveMenuItem = eFirst;
        break;
    }
    default:
        break;
    }
}

void vReset(void)
{
    U32 u32State = 0;
    if (bFetchU32(KEY_CCST, &u32State) && u32State == (U32)STATE_POINT_OF_SALE)
        H_DATABASE_bUpdateValueU32(KEY_CBAK, BACKLIGHT_FULL, P_NORMAL);
    if (s_bContrastMenuDisplayed)
        vClosePopUp();
    H_DATABASE_bUpdateValueU32(KEY_SPAL, DEFAULT_PALETTE, P_NORMAL);
}

// The key's valid value, or 0 written as its value when it has none; the
// task follows its changes from then on.
U32 u32FollowLinkKey(FOURCHARID key)
{
    U32 u32Value = 0;
    if (!bFetchU32(key, &u32Value)) {
        // Set again because a fetch that fails on validity may already have filled in a value; the
        // result must match the 0 written to the store.
        u32Value = 0;
        H_DATABASE_bUpdateEverythingU32(key, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    H_DATABASE_bRegisterForDataWithConditions(key, DISPLAY_MAILBOX, TRUE, FALSE, FALSE);
    return u32Value;
}

void vRunSystem(void)
{
    U_PALETTE_vRegisterMenuItem();
    float fThrust = 0.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(KEY_IPPT, &fThrust, &bValid, nullptr) || !bValid)
        H_DATABASE_bUpdateEverythingFloat(KEY_IPPT, 0.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    s_bPropMenuEnabled = u32FollowLinkKey(KEY_IPNE) != 0;
    s_bPropLockedOut = u32FollowLinkKey(KEY_IPPL) != 0;
    s_tDisplay.eMotorState = (STEVRIN_NG_STATE)u32FollowLinkKey(KEY_IPMS);
    s_tDisplay.eMotorType = (STEVRIN_MOTOR_TYPE)u32FollowLinkKey(KEY_IIMT);
    // Computed after both flags are loaded; later changes are handled by vHandleNewData.
    s_tDisplay.bPropMenuActive = s_bPropMenuEnabled && !s_bPropLockedOut;
}

void vHandleMail(MSGHEADER* pHeader)
{
    // Cmd is read through the generic layout and then selects the real mail type, so a sender must
    // pair each command with its matching struct.
    const GENERIC_MESSAGE* pMsg = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    switch (pMsg->Cmd) {
    case CMD_ID_SHUTDOWN:
        H_DISPLAY_vPowerDown();
        break;
    case CMD_ID_NEW_DATA:
        vHandleNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader));
        break;
    case CMD_ID_RESET_POS:
        vReset();
        break;
    case CMD_ID_DISPLAY_SCREEN: {
        BITMAP* pBitmap = reinterpret_cast<MSG_DISPLAY_SCREEN*>(pHeader)->pBitmap;
        H_DISPLAY_vDisplayBitmap(pBitmap);
        // The bitmap header is given back once the picture has been displayed, so the sender must
        // not use it after posting. The mail itself is freed by the main loop.
        G_BUFFERS_vFreeFullScreenBitmapHeader(pBitmap);
        break;
    }
    case CMD_ID_KEY_CHANGE:
        vHandleKey(reinterpret_cast<const MSG_KEY_CHANGE*>(pHeader));
        break;
    case CMD_ID_RUN_SYSTEM:
        vRunSystem();
        break;
    default:
        break;
    }
}

} // namespace

void T_DISPLAY_vMain(void)
{
    static const SEMA waitList[] = {SEMA_DISPLAY_MAIL, SEMA_DISPLAY_RETRY, SEMA_DISPLAY_UNUSED, 0};
    vStartUp();
    for (;;) {
        const SEMA fired = L_SEMA_WaitMultiple(waitList);
        if (fired == SEMA_DISPLAY_MAIL) {
            // Empties the mailbox on each wake-up, since several mails may be waiting. A later
            // signal for a mail already taken finds nothing and does no harm.
            while (MSGHEADER* pHeader = L_MBOX_Receive(DISPLAY_MAILBOX)) {
                vHandleMail(pHeader);
                // Frees each mail after its handler returns, unknown commands included, so a
                // handler must not keep a pointer into it.
                H_MEMORY_vDumpMail(pHeader);
            }
        } else if (fired == SEMA_DISPLAY_RETRY) {
            vRetry();
        }
    }
}
