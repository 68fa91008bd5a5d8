// Task 57, the radar view task (see the header).
#include "radar/t_radar_view.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav_conf.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_client.h"
#include "radar/t_radar_upcalls.h"
#include "radar/t_radar_data.h"
#include "radar/t_radar_menu.h"
#include "radar/t_radar_ppi.h"
#include "radar/t_radar_readout.h"
#include "radar/u_radar.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_info_bar.h"
#include "ui/t_info_task.h"
#include "ui/t_menu.h"
#include "ui/u_dialog.h"
#include "ui/u_menu_client.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

constexpr const char* SOURCE_NAME = "./Working/SOURCE/t_radar.c";
// A view argument meaning the current view.
constexpr LAYER_ID UNKNOWN_VIEW_ID = -3;
// These constants name data store keys. Some are subscribed to in T_RADAR_vInit and come back as
// CMD_ID_NEW_DATA mails; others are just fetched or written. A key handled in
// T_RADAR_vHandleNewData also has to be in the subscription list of T_RADAR_vInit, or its branch
// gets no mail.
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_CURSOR_ACTIVE = FCID("ICAC");
constexpr FOURCHARID KEY_SYSTEM_STATE = FCID("CCST");
constexpr FOURCHARID KEY_VIEW_SHOWN = FCID("SVRD");
constexpr FOURCHARID KEY_COMBO_SHOWN = FCID("SVRC");
constexpr FOURCHARID KEY_COMBO_SPLIT = FCID("SZRC");
constexpr FOURCHARID KEY_PALETTE = FCID("SRRC");
constexpr FOURCHARID KEY_ORIENTATION = FCID("SRRO");
constexpr FOURCHARID KEY_AIS_OVERLAY = FCID("SRAO");
constexpr FOURCHARID KEY_NAV_OVERLAY = FCID("SRWO");
constexpr FOURCHARID KEY_RANGE_RINGS = FCID("SRRR");
constexpr FOURCHARID KEY_BEARING_SCALE = FCID("SRBS");
constexpr FOURCHARID KEY_EBL[2] = {FCID("CRE1"), FCID("CRE2")};
constexpr FOURCHARID KEY_VRM[2] = {FCID("CRV1"), FCID("CRV2")};
constexpr U32 ZOOM_KEYS = KEY_ZOOM_IN | KEY_ZOOM_OUT;
// VIEW_KEYS is wider than what vViewChanged registers: it also holds INFO and EXIT, which
// vCursorKeys takes while the cursor is active. Leaving the radar view therefore releases those
// two as well, even if the cursor was still on.
constexpr U32 VIEW_KEYS = KEY_INFO | KEY_ZOOM_OUT | KEY_ZOOM_IN | KEY_CURSOR | KEY_EXIT;
constexpr U32 CURSOR_KEYS = KEY_INFO | KEY_EXIT;
// Writes of single settings in this task carry priority 2. T_RADAR_vSetDefaults uses 14 at the
// start and 2 for a factory reset, so a reset writes with the same weight as a change made by the
// user.
constexpr PRIORITY WRITER = 2;
constexpr PRIORITY DEFAULTS_WRITER = 14;
constexpr TICKS CONFIRMATION_MS = 20000;
constexpr TICKS BLINK_PERIOD_MS = 1000;
// Blink phases counted in timer periods: on while the count is up to 2, off
// up to 7.
constexpr U32 BLINK_ON_PERIODS = 2, BLINK_OFF_PERIODS = 7;

// The ranges of the zoom steps, nautical miles.
constexpr float RANGES[] = {0.125f, 0.25f, 0.5f, 0.75f, 1, 1.5f, 2, 3, 4, 6, 8, 12, 16, 24, 32, 36, 48};

// Puts one text into every language slot, so pcText gives the same words in whichever language is
// set. The list has to be as long as TEXT_TABLE: C++ fills missing entries with null pointers, and
// pcText hands out the entry unchecked.
#define RADAR_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE txtSimulation = RADAR_TEXT("Simulation");
TEXT_TABLE txtRadarStandby = RADAR_TEXT("Radar Standby");
TEXT_TABLE txtOptionalAccessory = RADAR_TEXT("Optional Accessory Required to Support This View");
TEXT_TABLE txtAutoTuneComplete = RADAR_TEXT("Auto tune complete.  Start radar transmission?");
TEXT_TABLE txtRadarWillTune = RADAR_TEXT("Transmission has been stopped while the radar is tuning");
TEXT_TABLE txtTransmissionStopped = RADAR_TEXT("Transmission has been stopped while the radar is tuning");
TEXT_TABLE txtRadarTuning = RADAR_TEXT("Radar Tuning");
TEXT_TABLE txtRadarReady = RADAR_TEXT("Radar Ready");
TEXT_TABLE txtRadarNotAllowed = RADAR_TEXT("Action is only allowed in Normal mode");
TEXT_TABLE txtRadarTuneFail =
    RADAR_TEXT("Radar tuning failed. Power cycle the RADAR before continuing to transmit");
TEXT_TABLE txtTriggerDelaySetup =
    RADAR_TEXT("For the best results, STC and FTC should be set to 0 before adjusting the Trigger Delay");
TEXT_TABLE txtRadarRestartTransmission = RADAR_TEXT("Radar communication stopped.  Restart Transmission.");

// The message texts by RADAR_DISPLAY_MSG.
const TEXT_TABLE* const s_apMessageTexts[] = {&txtRadarWillTune,   &txtTransmissionStopped, &txtRadarTuning,
                                              &txtRadarReady,      &txtRadarNotAllowed,     &txtRadarTuneFail,
                                              &txtTriggerDelaySetup, &txtRadarRestartTransmission};
// Derived from the table, so the bounds checks in T_RADAR_vShowMessage and T_RADAR_vDrawMessage
// follow when a text is added. A new RADAR_DISPLAY_MSG kind needs its text at the same index,
// since the kind is used directly as the subscript.
constexpr S32 MESSAGE_COUNT = (S32)(sizeof s_apMessageTexts / sizeof s_apMessageTexts[0]);

// Task state. The drawing and the callers of the task's functions read it
// in their own threads: each is one word.
struct State {
    std::atomic<U32> u32RadarState{RADAR_STATE_NOT_PRESENT};
    std::atomic<S32> s32CurrentView{NO_VIEW_PRIORITY};
    std::atomic<U32> u32Palette{RADAR_COLOR_PALETTE1};
    // True between the registration of the view layers and their removal in vUnitFound. It keeps
    // the setup from running again on later state changes, and a change of model rebuilds the
    // menus only while it is set.
    std::atomic<bool> bViewSetup{false};
    // Remembers that the zoom and cursor keys are held for the view, so repeated view changes
    // neither register them twice nor release keys that were not taken.
    bool bKeysRegistered = false;
    // The task's copy of "CRAT". It is set before the key is written in vStartAutoTune and
    // vStopAutoTune, which lets vRemoteAutoTune recognise the returning notification as an echo.
    std::atomic<U32> u32AutoTune{0};
    // Set when the tune was begun through the data store rather than on this unit. The end of such
    // a tune does not ask whether to start the transmission.
    std::atomic<bool> bRemoteStartedAutoTune{false};
    std::atomic<U32> u32ManualTune{0};
    std::atomic<U32> u32SystemState{0};
    std::atomic<bool> bRunSystemFlag{false};
    std::atomic<bool> bPosMode{false};
    // The message is kept by its kind, not by its text: the text is looked
    // up in the language of the moment, so a change of language neither
    // strands the message nor its timer.
    std::atomic<S32> s32MessageShowing{RADAR_NO_MSG};
    // While this is set, T_RADAR_vHandleKeys gives the keys to vMessageKey: EXIT closes the
    // message and other keys are refused. The auto tune failure flag below works the same way.
    std::atomic<bool> bTriggerDelayMsg{false};
    std::atomic<bool> bRestartTransmissionMsg{false};
    std::atomic<bool> bAutoTuneFailMsg{false};
    // The phase of the blink, not whether the box is loaded. A loaded box has this false during
    // its hidden phase; the existence of its timer tells that it is loaded. The simulation box
    // follows the same scheme.
    std::atomic<bool> bDisplayStandbyMessage{false};
    std::atomic<bool> bDisplaySimMessage{false};
    U32 u32StandbyBlink = 0;
    U32 u32SimBlink = 0;
    // The task's copies of the display settings the defaults write back.
    std::atomic<U32> u32Orientation{1};
    std::atomic<bool> bAisOverlay{true};
    std::atomic<bool> bNavOverlay{false};
    std::atomic<bool> bRangeRings{true};
    std::atomic<bool> bBearingScale{true};
};
State g;

// The picture, its background and the adjustments are changed by this
// task's mails and drawn in the view task: one at a time.
std::mutex& s_displayLock = *new std::mutex;

// The three timers, allocated when first started and released when
// cancelled; started and cancelled from several threads.
std::mutex& s_timerLock = *new std::mutex;
// This one timer serves the timed messages and the start question alike. vHandleTimer therefore
// has to look at the message showing and the queued question to tell what has expired.
TIMER_INFO* s_pUpdateTimer = nullptr;
TIMER_INFO* s_pStandbyMessageTimer = nullptr;
TIMER_INFO* s_pSimMessageTimer = nullptr;
std::mutex& s_blinkLock = *new std::mutex;

// The start question as it was queued: the queue knows a question by its
// text's address, which is that of the language of the moment.
std::atomic<const char*> s_pcConfirmQueued{nullptr};

// A value that is missing, not valid or stored as FALSE all give false, so callers cannot tell an
// absent switch from one that is off. Where absence means on, as for the range rings,
// vOverlaysChanged fetches the value itself and looks at the validity.
bool bFetchBool(FOURCHARID k)
{
    BOOLEAN b = FALSE, bValid = FALSE;
    return H_DATABASE_bFetchBoolean(k, &b, &bValid, nullptr) && bValid && b;
}

// False means the value could not be fetched or is not valid. Callers set their variable to a
// fallback beforehand or use it only after a true answer.
bool bFetchU32(FOURCHARID k, U32* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(k, p, &bValid, nullptr) && bValid;
}

bool bFetchFloat(FOURCHARID k, float* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(k, p, &bValid, nullptr) && bValid;
}

void vGood()
{
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}
void vBad()
{
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}
void vRedraw()
{
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Works from the view last reported to vViewChanged, but asks for the split at the moment of the
// call. In the radar-plus-chart view the radar counts as showing only while the right pane is the
// current one, so zoom, cursor and adjustments do not act when the chart pane has the focus.
bool bRadarViewShowing()
{
    const S32 view = g.s32CurrentView.load();
    return view == RADAR_VIEW_PRIORITY ||
           (view == RADAR_PLUS_CHART_VIEW_PRIORITY && U_VIEW_eCurrentSplit() == SPLIT_RIGHT_WINDOW);
}

// ---- Timers ----

TIMER_INFO** ppTimerOf(SEMA sema)
{
    switch (sema) {
    case SEMA_TIMER_RADAR_UPDATE:
        return &s_pUpdateTimer;
    case SEMA_TIMER_RADAR_STANDBY_MSG:
        return &s_pStandbyMessageTimer;
    case SEMA_TIMER_RADAR_SIM_MSG:
        return &s_pSimMessageTimer;
    // A semaphore without a timer gives null; the start then does nothing, the cancel answers
    // false and the existence test answers false.
    default:
        return nullptr;
    }
}

// Starts the timer belonging to the semaphore, reusing it when it was already allocated, so a
// later message or question takes over the same timer. Mail handlers come here holding
// s_displayLock, which makes the lock order display first, timer second: code holding s_timerLock
// must not take s_displayLock.
void vStartTimer(TICKS tFirst, TICKS tPeriod, SEMA sema)
{
    std::lock_guard<std::mutex> guard(s_timerLock);
    TIMER_INFO** pp = ppTimerOf(sema);
    if (pp == nullptr)
        return;
    if (*pp == nullptr)
        *pp = L_TIMER_Allocate();
    if (*pp == nullptr) {
        const char* pcWhat = sema == SEMA_TIMER_RADAR_UPDATE ? "T_RADAR_vStartTimer Update Timer- Out of timers"
                             : sema == SEMA_TIMER_RADAR_STANDBY_MSG
                                 ? "T_RADAR_vStartTimer Standby Msg Timer- Out of timers"
                                 : "T_RADAR_vStartTimer Simulation Msg Timer- Out of timers";
        // Without a timer a timed message would never close and a box would never blink, so
        // running out is treated as fatal: it is logged and the unit is reset.
        ERROR_error(SOURCE_NAME, __LINE__, pcWhat);
        U_RESET_vReset(FALSE, FALSE);
        return;
    }
    L_TIMER_Start(*pp, tFirst, tPeriod, sema);
}

// Stops and releases the timer; FALSE when there was none.
bool bCancelTimer(SEMA sema)
{
    // Finding, stopping, releasing and clearing the pointer happen under one lock, so of two
    // threads cancelling at once just one gets true and the timer is released once. vLoadBox
    // relies on that answer to take its layers down a single time.
    std::lock_guard<std::mutex> guard(s_timerLock);
    TIMER_INFO** pp = ppTimerOf(sema);
    if (pp == nullptr || *pp == nullptr)
        return false;
    L_TIMER_Stop(*pp);
    L_TIMER_Release(*pp);
    *pp = nullptr;
    return true;
}

bool bTimerExists(SEMA sema)
{
    std::lock_guard<std::mutex> guard(s_timerLock);
    TIMER_INFO** pp = ppTimerOf(sema);
    return pp != nullptr && *pp != nullptr;
}

const char* pcText(const TEXT_TABLE* pTable)
{
    return (*pTable)[nCurrentLanguage()];
}

} // namespace

float T_RADAR_fCalcPixelsPerMM(void)
{
    // The scale is found by projecting two points one radar range apart along the meridian and
    // dividing 240 pixels by their distance. A nautical mile is one minute of latitude, hence the
    // 1/60: a range of 6 moves the second point 0.1 degree north. Without a stored position the
    // calculation is made at latitude and longitude zero.
    POSITION p = {0.0, 0.0};
    float fLat = 0, fLon = 0;
    if (bFetchFloat(FCID("ILTD"), &fLat) && bFetchFloat(FCID("ILND"), &fLon))
        p = {fLat, fLon};
    float fRange = 0.125f;
    bFetchFloat(RADAR_KEY_RANGE, &fRange);
    const float fDegrees = (float)((double)fRange * (1.0 / 60.0));
    const POSITION q = {p.lat + fDegrees, p.lon};
    POINT a = {0, 0}, b = {0, 0};
    nv_DegrToMeter(&p, &a);
    nv_DegrToMeter(&q, &b);
    // The projected points are integers, so a very small step could give the same value twice.
    // That case answers 0 instead of dividing by zero, and the absolute value makes the direction
    // of the y axis irrelevant.
    const S32 dy = b.y - a.y;
    return dy == 0 ? 0.0f : std::fabs(240.0f / (float)dy);
}

namespace {

// The range in nautical miles and the index the picture is drawn at.
void vRangeChanged()
{
    // A missing index, or one at or beyond RADAR_RANGE_COUNT, falls back to 0 before it is used
    // for the lookup. The range looked up from the index is just a fallback: a stored range
    // replaces it, so the picture gets the stored distance together with the index. The scale is
    // recalculated last from the same stored range.
    U32 u32Idx = 0;
    if (!bFetchU32(RADAR_KEY_RANGE_INDEX, &u32Idx) || u32Idx >= RADAR_RANGE_COUNT)
        u32Idx = 0;
    float fRange = U_RADAR_fConvertIdxToRange(u32Idx);
    bFetchFloat(RADAR_KEY_RANGE, &fRange);
    T_RADAR_vSetRangeIdx(u32Idx, fRange);
    T_RADAR_vSetPixelsPerMM(T_RADAR_fCalcPixelsPerMM());
    vRedraw();
}

void vOverlaysChanged()
{
    // Rings and bearing scale count as on when their key is missing or not valid, which is why the
    // validity is tested after each fetch rather than going through bFetchBool. The copies kept in
    // g are what a factory reset writes back.
    BOOLEAN bRings = TRUE, bScale = TRUE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(KEY_RANGE_RINGS, &bRings, &bValid, nullptr);
    if (!bValid)
        bRings = TRUE;
    H_DATABASE_bFetchBoolean(KEY_BEARING_SCALE, &bScale, &bValid, nullptr);
    if (!bValid)
        bScale = TRUE;
    g.bRangeRings = bRings != FALSE;
    g.bBearingScale = bScale != FALSE;
    T_RADAR_vSetOverlays(bRings, bScale);
    vRedraw();
}

// The copies of the display settings the picture does not keep itself.
void vCopyBool(FOURCHARID k, std::atomic<bool>* pb)
{
    BOOLEAN b = FALSE, bValid = FALSE;
    if (H_DATABASE_bFetchBoolean(k, &b, &bValid, nullptr) && bValid)
        *pb = b != FALSE;
}

void vCopySettings()
{
    // Values that cannot be read leave the present copies alone. A palette outside the three known
    // ones is ignored too, so the value cast to RADAR_COLOR_PALETTE in frameNow is one of them.
    U32 u32 = 0;
    if (bFetchU32(KEY_ORIENTATION, &u32))
        g.u32Orientation = u32;
    if (bFetchU32(KEY_PALETTE, &u32) && u32 >= RADAR_COLOR_PALETTE1 && u32 <= RADAR_COLOR_PALETTE3)
        g.u32Palette = u32;
    vCopyBool(KEY_AIS_OVERLAY, &g.bAisOverlay);
    vCopyBool(KEY_NAV_OVERLAY, &g.bNavOverlay);
}

// ---- View keys and the cursor ----

void vCursorKeys(BOOLEAN bTake)
{
    if (bTake)
        U_KEYBOARD_bRegisterKeys(RADAR_VIEW_MBOX, CURSOR_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                                 REGISTER_VIEW);
    else
        U_KEYBOARD_bUnregisterKeys(RADAR_VIEW_MBOX, CURSOR_KEYS);
}

// Releases INFO and EXIT and clears the cursor switch, but only when the cursor is active. The
// test matters because an adjustment uses the same two keys: without an active cursor nothing is
// taken away.
void vEndCursor()
{
    if (bFetchBool(KEY_CURSOR_ACTIVE)) {
        vCursorKeys(FALSE);
        H_DATABASE_bUpdateValueBoolean(KEY_CURSOR_ACTIVE, FALSE, WRITER);
    }
}

// Takes the view's keys on entering the radar and releases them on leaving. The caller may pass
// UNKNOWN_VIEW_ID to mean the view of the moment; the resolved view is then what gets stored.
// Moving between the full radar view and the right pane of the combined view keeps the keys, since
// both count as the radar, but still ends the cursor.
void vViewChanged(S32 s32View)
{
    const S32 view = s32View == UNKNOWN_VIEW_ID ? U_VIEW_eCurrentView() : s32View;
    if (T_RADAR_bIsMyRadarView(view, U_VIEW_eCurrentSplit())) {
        if (!g.bKeysRegistered) {
            U_KEYBOARD_bRegisterKeys(RADAR_VIEW_MBOX, ZOOM_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                                     REGISTER_VIEW);
            U_KEYBOARD_bRegisterKeys(RADAR_VIEW_MBOX, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_8, REGISTER_VIEW);
            g.bKeysRegistered = true;
        }
    } else if (g.bKeysRegistered) {
        U_KEYBOARD_bUnregisterKeys(RADAR_VIEW_MBOX, VIEW_KEYS);
        g.bKeysRegistered = false;
    }
    // A view change always ends an active radar cursor.
    vEndCursor();
    g.s32CurrentView = s32View == UNKNOWN_VIEW_ID ? view : s32View;
}

// ---- Adjustments: the overlay layer and the keys they take ----

BOOLEAN bEnterAdjustment()
{
    // When the radar is not showing, FALSE goes back before anything is changed, so there is
    // nothing to undo. Otherwise the menus are hidden, the overlay layer is put up and the cursor,
    // INFO and EXIT keys are taken at menu level. vLeaveAdjustment is the counterpart and undoes
    // these steps.
    if (!bRadarViewShowing())
        return FALSE;
    U_MENU_vHideMenus();
    U_VIEW_bRegisterLayer(T_RADAR_vDrawRadarOverlayLayer, RADAR_OVERLAY_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    U_KEYBOARD_bRegisterKeys(RADAR_VIEW_MBOX, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_8, REGISTER_MENU);
    U_KEYBOARD_bRegisterKeys(RADAR_VIEW_MBOX, CURSOR_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_MENU);
    return TRUE;
}

void vLeaveAdjustment()
{
    // The release has to come before vViewChanged. With the flag cleared, vViewChanged registers
    // the view's keys afresh if the radar is still showing, and takes none if the user has moved
    // to another view meanwhile. It also ends an active cursor.
    U_KEYBOARD_bUnregisterKeys(RADAR_VIEW_MBOX, KEY_CURSOR | CURSOR_KEYS);
    U_VIEW_bUnRegisterLayer(RADAR_OVERLAY_LAYER);
    // The view's own keys again (the unregistration took them all).
    g.bKeysRegistered = false;
    vViewChanged(g.s32CurrentView.load());
    U_MENU_vRestoreMenus();
    vRedraw();
}

BOOLEAN bInRadarView()
{
    return bRadarViewShowing() ? TRUE : FALSE;
}

// The way back from the adjustment code into this task. T_RADAR_vHandleKeys calls that code with
// s_displayLock held, and the lock is not recursive, so a function put in this table must not take
// s_displayLock: it would block its own thread.
const RADAR_ADJUST_CALLS s_AdjustCalls = {
    .pfnEnterAdjustment = bEnterAdjustment,
    .pfnLeaveAdjustment = vLeaveAdjustment,
    .pfnSetupEblVrmMenus = T_RADAR_vSetupEblVrmMenus,
    .pfnClearMenus = U_MENU_vClearMenus,
    .pfnRedraw = vRedraw,
    .pfnCursorKeys = vCursorKeys,
    .pfnInRadarView = bInRadarView,
    .pfnUpdateCursorDistAndBearing = T_RADAR_vCursorToNavigation,
    .pfnUpdateCursorWaypoint = T_RADAR_vCursorWaypointToNavigation,
    .pfnClick = nullptr,
};

// ---- Radar found and lost ----

void vUnitFound(bool bFound)
{
    // Losing the radar takes down the accessory menu, both panes, both info layers and any message
    // on display. Clearing bViewSetup at the end lets the next appearance of the radar build
    // everything again.
    if (!bFound) {
        T_RADAR_vSetupAccessoryMenu(FALSE);
        U_VIEW_bUnRegisterLayerSplit(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
        U_VIEW_bUnRegisterLayerSplit(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW);
        U_VIEW_bUnRegisterLayer(INFO_CHART_RADAR_LAYER);
        U_VIEW_bUnRegisterLayer(RADAR_VIEW_PRIORITY);
        U_VIEW_bUnRegisterLayer(INFO_RADAR_LAYER);
        U_VIEW_bUnRegisterLayer(RADAR_LOAD_MESSAGE_LAYER);
        g.bViewSetup = false;
        return;
    }
    // vStateChanged comes here for each state above warm-up, so the usual case is a radar already
    // set up. This return avoids registering the layers and rebuilding the menus on each of those
    // changes.
    if (g.bViewSetup)
        return;
    H_DATABASE_bUpdateValueBoolean(KEY_VIEW_SHOWN, TRUE, WRITER);
    U_VIEW_bRegisterLayer(T_RADAR_vDrawView, RADAR_VIEW_PRIORITY, USED_BY_NONE, 0, KEY_VIEW_SHOWN, TRUE, nullptr,
                          &txtSimulation, &txtOptionalAccessory);
    U_VIEW_bRegisterLayer(T_RADAR_vDrawRadarInfoLayer, INFO_RADAR_LAYER, RADAR_VIEW_PRIORITY, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    H_DATABASE_bUpdateValueBoolean(KEY_COMBO_SHOWN, TRUE, WRITER);
    U_VIEW_bRegisterLayerSplit(T_RADAR_vDrawView, RADAR_PLUS_CHART_VIEW_PRIORITY, USED_BY_NONE, 0, KEY_COMBO_SHOWN,
                               TRUE, nullptr, nullptr, &txtOptionalAccessory, SPLIT_RIGHT_WINDOW, KEY_COMBO_SPLIT);
    // The left pane is asked for at this moment. With no chart installed it is not registered, and
    // a chart installed later appears only after the radar has been lost and found again.
    if (DRAW_FUNCTION* pfnChart = T_RADAR_UPCALLS_pfnChartPane())
        U_VIEW_bRegisterLayerSplit(pfnChart, RADAR_PLUS_CHART_VIEW_PRIORITY, USED_BY_NONE, 0, KEY_COMBO_SHOWN, TRUE,
                                   nullptr, nullptr, nullptr, SPLIT_LEFT_WINDOW, KEY_COMBO_SPLIT);
    U_VIEW_bRegisterLayer(T_RADAR_vDrawRadarInfoLayer, INFO_CHART_RADAR_LAYER, RADAR_PLUS_CHART_VIEW_PRIORITY, 0, 0,
                          TRUE, nullptr, nullptr, nullptr);
    U_MENU_bRegisterExpressMenu(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
    // A timed transmission stored as on while the transmission itself is off turns the
    // transmission on when the radar appears. A transmit key that is not valid counts as off, so
    // it is written too.
    BOOLEAN bTransmit = FALSE, bTimed = FALSE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(RADAR_KEY_TRANSMIT, &bTransmit, &bValid, nullptr);
    if (!bValid)
        bTransmit = FALSE;
    H_DATABASE_bFetchBoolean(RADAR_KEY_TIMED_TRANSMIT, &bTimed, &bValid, nullptr);
    if (bValid && bTimed && !bTransmit)
        H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TRANSMIT, TRUE, WRITER);
    T_RADAR_vSetupMenus();
    T_RADAR_vSetupEblVrmMenus();
    T_RADAR_vSetupAccessoryMenu(TRUE);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    vRangeChanged();
    g.bViewSetup = true;
}

// ---- Tuning ----

void vConfirmSelect()
{
    // An answer clears the queued question and stops its timer, so that a later expiry does not
    // remove a question or restore menus a second time. vConfirmCancel does the same without
    // starting the transmission.
    s_pcConfirmQueued = nullptr;
    bCancelTimer(SEMA_TIMER_RADAR_UPDATE);
    U_MENU_vRestoreMenus();
    T_RADAR_vToggleStartTransmission();
}

void vConfirmCancel()
{
    s_pcConfirmQueued = nullptr;
    bCancelTimer(SEMA_TIMER_RADAR_UPDATE);
    U_MENU_vRestoreMenus();
}

// After a local auto tune: start the transmission? The question goes
// after 20 s without an answer.
void vConfirmStartTransmission()
{
    // The text's address is stored before the question is queued, so an answer arriving at once
    // finds it to clear. The stored address is used again on time-out: looking the text up then
    // could give another address if the language had changed, and the question would not be found.
    s_pcConfirmQueued = pcText(&txtAutoTuneComplete);
    T_NAV_CONF_vSetup(s_pcConfirmQueued, vConfirmSelect, vConfirmCancel);
    vStartTimer(CONFIRMATION_MS, 0, SEMA_TIMER_RADAR_UPDATE);
}

bool bMessageShowing()
{
    return g.s32MessageShowing.load() != RADAR_NO_MSG;
}

void vStartAutoTune()
{
    // The announcement is skipped when a message is already showing, which covers the remote case
    // where vRemoteAutoTune has just put it up. The menus hidden here come back when the tune is
    // done, or when the user closes the failure message.
    if (g.u32RadarState.load() == RADAR_STATE_ACTIVE && !bMessageShowing())
        T_RADAR_vShowMessage(RADAR_AUTO_TUNE_MSG);
    // The copy is set before the key is written. In the other order the notification could be
    // handled against the old value and be taken for a request from another writer.
    g.u32AutoTune = 1;
    H_DATABASE_bUpdateValueU32(RADAR_KEY_AUTO_TUNE, 1, WRITER);
    U_MENU_vHideMenus();
    vGood();
}

void vStopAutoTune()
{
    g.u32AutoTune = 0;
    H_DATABASE_bUpdateValueU32(RADAR_KEY_AUTO_TUNE, 0, WRITER);
}

// "CRAT" changed by another writer (the remote, a peer through the client).
void vRemoteAutoTune(U32 u32Value)
{
    // Three cases follow from comparing with the copy. After a local start the copy is 1 and the
    // echoed 1 ends here. A different value while the copy is 1, such as 0, cancels the tune. Any
    // other value while the copy is 0 starts one, marked as remote.
    if (u32Value == g.u32AutoTune.load())
        return; // the echo of this task's own write
    if (g.u32AutoTune.load() != 0) {
        vStopAutoTune();
        return;
    }
    g.bRemoteStartedAutoTune = true;
    if (bFetchBool(RADAR_KEY_TRANSMIT) && !bMessageShowing())
        T_RADAR_vShowMessage(RADAR_AUTO_TUNE_MSG);
    vStartAutoTune();
}

void vStateChanged(U32 u32New)
{
    // The old state is read first because the messages depend on the step taken, not just on the
    // new state. The comparisons use the numeric order of RADAR_STATE, so inserting or reordering
    // states changes when the radar counts as found or ready.
    const U32 u32Old = g.u32RadarState.load();
    if (u32New > RADAR_STATE_WARMING_UP)
        vUnitFound(true);
    // The ready message belongs to the step from standby or below to a state above it; further
    // changes among the higher states do not repeat it. In point of sale it is left out.
    if (u32Old <= RADAR_STATE_STANDBY && u32New > RADAR_STATE_STANDBY && !g.bPosMode)
        T_RADAR_vShowMessage(RADAR_READY_MSG);
    if (u32Old != RADAR_STATE_NOT_PRESENT && u32New == RADAR_STATE_NOT_PRESENT)
        vUnitFound(false);
    g.u32RadarState = u32New;
    switch (u32New) {
    case RADAR_STATE_AUTO_TUNE:
        T_RADAR_vClearMessage(RADAR_AUTO_TUNE_MSG);
        T_RADAR_vShowMessage(RADAR_IS_TUNING_MSG);
        break;
    case RADAR_STATE_TUNING_DONE:
        T_RADAR_vClearMessage(RADAR_IS_TUNING_MSG);
        U_MENU_vRestoreMenus();
        // The question must be decided before the two resets below it: vStopAutoTune clears the
        // request and the next line the remote mark, and both are needed here. A tune that ends
        // without a request in the copy asks nothing.
        if (g.u32AutoTune.load() == 1) {
            if (!g.bRemoteStartedAutoTune)
                vConfirmStartTransmission();
            vStopAutoTune();
            g.bRemoteStartedAutoTune = false;
        }
        break;
    case RADAR_STATE_MANUAL_TUNE:
        // The manual tune request is finished once the radar reports this state, so copy and key
        // return to 0. That makes the next press of the menu item a new request instead of a
        // cancellation.
        g.u32ManualTune = 0;
        H_DATABASE_bUpdateValueU32(RADAR_KEY_MANUAL_TUNE, 0, WRITER);
        T_RADAR_vClearMessage(RADAR_MANUAL_TUNE_MSG);
        U_MENU_vRestoreMenus();
        break;
    case RADAR_STATE_TUNE_FAIL:
        // Only the key is cleared at this point. When its notification arrives with the copy still
        // set, vRemoteAutoTune sees a difference and clears the copy through vStopAutoTune. The
        // menus stay hidden until EXIT closes the failure message.
        H_DATABASE_bUpdateValueU32(RADAR_KEY_AUTO_TUNE, 0, WRITER);
        T_RADAR_vClearMessage(RADAR_IS_TUNING_MSG);
        T_RADAR_vShowMessage(RADAR_TUNE_FAIL);
        g.bAutoTuneFailMsg = true;
        break;
    default:
        break;
    }
    vRedraw();
}

// ---- Trigger delay and a restarted link ----

void vHandleTriggerDelays()
{
    float fRange = 0;
    U32 u32FTC = 0, u32STC = 0;
    const bool bRange = bFetchFloat(RADAR_KEY_RANGE, &fRange);
    bFetchU32(RADAR_KEY_FTC, &u32FTC);
    bFetchU32(RADAR_KEY_STC, &u32STC);
    // The trigger delay is adjusted at a quarter of a mile, so another range, or none, is replaced
    // by 0.25. The comparison is exact, which works because 0.25 has an exact binary form. The
    // hint about STC and FTC appears only if one of them is not 0.
    if (!bRange || fRange != 0.25f)
        H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 0.25f, WRITER);
    if (u32FTC != 0 || u32STC != 0)
        T_RADAR_vShowMessage(RADAR_TRIGGER_DELAY);
}

void vHandleRadarRestartTransmission()
{
    // The message is shown only if the radar was transmitting, but the transmission keys are
    // switched off in either case, so transmission resumes only on a new request.
    if (g.u32RadarState.load() == RADAR_STATE_ACTIVE)
        T_RADAR_vShowMessage(RADAR_RESTART_TRANSMISSION);
    T_RADAR_vToggleStopTransmission();
}

// ---- The message timer and the blinking boxes ----

void vCloseTimedMessage(RADAR_DISPLAY_MSG eMsg)
{
    // Unlike T_RADAR_vClearMessage, this also resets the flag by which the message owned the keys.
    // Were the trigger delay flag left set, T_RADAR_vHandleKeys would go on refusing keys for a
    // message no longer on the screen.
    g.s32MessageShowing = RADAR_NO_MSG;
    if (eMsg == RADAR_TRIGGER_DELAY || eMsg == RADAR_RESTART_TRANSMISSION)
        U_KEYBOARD_bUnregisterKeys(RADAR_VIEW_MBOX, KEY_EXIT);
    bCancelTimer(SEMA_TIMER_RADAR_UPDATE);
    U_VIEW_bUnRegisterLayer(RADAR_LOAD_MESSAGE_LAYER);
    if (eMsg == RADAR_TRIGGER_DELAY)
        g.bTriggerDelayMsg = false;
    if (eMsg == RADAR_RESTART_TRANSMISSION)
        g.bRestartTransmissionMsg = false;
    vRedraw();
}

void vHandleTimer()
{
    const S32 s32Msg = g.s32MessageShowing.load();
    switch (s32Msg) {
    case RADAR_READY_MSG:
    case RADAR_NOT_ALLOWED_MSG:
    case RADAR_TRIGGER_DELAY:
    case RADAR_RESTART_TRANSMISSION:
        vCloseTimedMessage((RADAR_DISPLAY_MSG)s32Msg);
        break;
    default:
        // The start question timed out. A late expiry of an earlier
        // message's timer while the tune's messages show is no time-out:
        // the menus the tune hid stay hidden.
        bCancelTimer(SEMA_TIMER_RADAR_UPDATE);
        // The exchange takes the address and clears it in one step, so an answer and a time-out
        // occurring together cannot both act on the question. Null means it was already answered
        // or never asked.
        if (const char* pc = s_pcConfirmQueued.exchange(nullptr)) {
            T_NAV_CONF_vRemoveAllMatching(pc);
            U_MENU_vRestoreMenus();
        }
        break;
    }
}

// One period of a box: shown while the count is up to 2, hidden up to 7.
void vBlink(std::atomic<bool>* pbShown, U32* pu32Count)
{
    std::lock_guard<std::mutex> guard(s_blinkLock);
    // With a period of one second a shown box survives the first two ticks and is hidden on the
    // third; it then stays hidden for seven ticks and returns on the eighth. A full cycle thus
    // takes 11 seconds, 3 shown and 8 hidden.
    ++*pu32Count;
    if (*pbShown && *pu32Count > BLINK_ON_PERIODS) {
        *pbShown = false;
        *pu32Count = 0;
        vRedraw();
    } else if (!*pbShown && *pu32Count > BLINK_OFF_PERIODS) {
        *pbShown = true;
        *pu32Count = 0;
        vRedraw();
    }
}

void vLoadBox(bool bShow, SEMA sema, LAYER_ID layer, LAYER_ID splitLayer, DRAW_FUNCTION* pfnDraw,
              std::atomic<bool>* pbShown)
{
    if (bShow) {
        // Loaded again while it blinks (the timed transmission's every
        // pause): the blink keeps its phase.
        if (bTimerExists(sema))
            return;
        // The timer stands for "loaded": its existence is what the test above and
        // T_RADAR_bStandbyMessageShown look at. Both the full view and the right pane get the
        // layer, so the box follows the radar when the user switches between them.
        vStartTimer(BLINK_PERIOD_MS, BLINK_PERIOD_MS, sema);
        U_VIEW_bRegisterLayer(pfnDraw, layer, RADAR_VIEW_PRIORITY, 0, 0, TRUE, nullptr, nullptr, nullptr);
        U_VIEW_bRegisterLayerSplit(pfnDraw, splitLayer, RADAR_PLUS_CHART_VIEW_PRIORITY, 0, 0, TRUE, nullptr, nullptr,
                                   nullptr, SPLIT_RIGHT_WINDOW, KEY_COMBO_SPLIT);
        *pbShown = true;
        vRedraw();
        return;
    }
    // Without a timer the box was not loaded, so there are no layers to remove and no redraw is
    // needed. This lets callers ask for hiding repeatedly.
    if (!bCancelTimer(sema))
        return;
    U_VIEW_bUnRegisterLayer(layer);
    U_VIEW_bUnRegisterLayerSplit(splitLayer, SPLIT_RIGHT_WINDOW);
    *pbShown = false;
    vRedraw();
}

// A box at its anchor, with its text 8 pixels in from the left edge.
void vDrawBox(BITMAP* pBitmap, const TEXT_TABLE* pText, bool bCentred, const WINDOW_SPECIFICATION* pWindowSpec)
{
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    if (pFont == nullptr)
        return;
    const BYTE* pc = (const BYTE*)pcText(pText);
    const S32 w = (S32)G_STRING_u32GetWidth(pFont, pc), h = (S32)G_STRING_u32GetHeight(pFont);
    // The frame adds 10 pixels to the width and 4 to the height of the text. By default the box
    // sits in the bottom right corner of the bitmap. Centring uses the visible window instead:
    // with clip edges 0 and 799 and a box 100 wide, the left edge is 0 + (800 - 100) / 2 = 350.
    const S32 W = (S32)(U16)(w + 10), H = (S32)(U16)(h + 4);
    S32 x0 = (S32)pBitmap->pixels_wide - W;
    if (bCentred) {
        const S32 L = std::max<S32>(0, pWindowSpec != nullptr ? pWindowSpec->drawWindow.s32ClipLeft
                                                              : pBitmap->s32ClipLeft);
        const S32 R = pWindowSpec != nullptr ? pWindowSpec->drawWindow.s32ClipRight : pBitmap->s32ClipRight;
        x0 = L + (R + 1 - L - W) / 2;
    }
    const S32 y0 = (S32)pBitmap->pixels_high - H;
    POINT a = {x0, y0};
    // Two nested outlines, one pixel apart, make a border two pixels thick, and the filled box
    // covers what is inside. The order counts, since the text is put on top of the fill. As the
    // width is the text plus 10, the text starts at x0 + 8; the limit at 0 applies when the box is
    // wider than the bitmap.
    G_BOX_vDrawRounded(pBitmap, gCOLOR_pcolColorTable[130], &a, (U32)W, (U32)H, 5);
    a = {x0 + 1, y0 + 1};
    G_BOX_vDrawRounded(pBitmap, gCOLOR_pcolColorTable[130], &a, (U32)(W - 2), (U32)(H - 2), 3);
    a = {x0 + 2, y0 + 2};
    G_BOX_vDrawRoundedFilled(pBitmap, gCOLOR_pcolColorTable[128], &a, (U32)(W - 4), (U32)(H - 4), 3);
    POINT t = {std::max<S32>(0, x0 + W - 2 - w), y0 + 5};
    G_STRING_vPut(pBitmap, gCOLOR_pcolColorTable[131], &t, pFont, pc);
}

// ---- The pane ----

S32 s32BarHeight()
{
    return (S32)T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_FULL_WINDOW);
}

// Gathers what the painter needs into one structure, so the picture and the overlay are drawn from
// values read together. Both drawing callers hold s_displayLock, which keeps the mails from
// changing the adjustments halfway through.
RADAR_PPI_FRAME frameNow()
{
    RADAR_PPI_FRAME f = {};
    f.s32BarHeight = s32BarHeight();
    f.eState = (RADAR_STATE)g.u32RadarState.load();
    f.bTimedTransmission = bFetchBool(RADAR_KEY_TIMED_TRANSMIT) ? TRUE : FALSE;
    f.ePalette = (RADAR_COLOR_PALETTE)g.u32Palette.load();
    f.u32SectorStart = T_RADAR_u32SectorStart();
    f.u32SectorEnd = T_RADAR_u32SectorEnd();
    f.bSectorAdjusting = T_RADAR_bSectorBlankingInProgress();
    for (U32 i = 0; i < 2; ++i) {
        f.afEbl[i] = T_RADAR_fEbl(i);
        f.afVrm[i] = T_RADAR_fVrm(i);
    }
    // 0 tells the painter that neither a bearing line nor a range marker is being edited. The
    // number of the edited one is passed on only while an adjustment is running.
    f.u8EblVrmInEdit = T_RADAR_bEblVrmInProgress() ? T_RADAR_u8EblVrmInEdit() : 0;
    T_RADAR_vReadOwnShip(&f);
    f.fPixelsPerMM = T_RADAR_fPixelsPerMM();
    BOOLEAN bxValid = FALSE, byValid = FALSE;
    // The cursor line needs an active cursor, the radar showing and both coordinates valid. The
    // tests run left to right, so the coordinates are not fetched at all for an inactive cursor.
    f.bCursorLine = bFetchBool(KEY_CURSOR_ACTIVE) && bRadarViewShowing() &&
                            H_DATABASE_bFetchS32(FCID("ICPX"), &f.ptCursor.x, &bxValid, nullptr) && bxValid &&
                            H_DATABASE_bFetchS32(FCID("ICPY"), &f.ptCursor.y, &byValid, nullptr) && byValid
                        ? TRUE
                        : FALSE;
    return f;
}

// A key while a message owns EXIT: EXIT closes it, any other key is
// refused.
void vMessageKey(U32 u32Key, RADAR_DISPLAY_MSG eMsg, std::atomic<bool>* pbFlag, const char* pcHandler)
{
    // A refused key leaves the message and its flag as they were, so the user has to acknowledge
    // with EXIT before zoom or cursor work again. The menus are restored only after a failed tune,
    // because starting the tune had hidden them.
    if (u32Key != KEY_EXIT) {
        log_me("%s bad\n", pcHandler);
        vBad();
        return;
    }
    T_RADAR_vClearMessage(eMsg);
    *pbFlag = false;
    if (eMsg == RADAR_TUNE_FAIL)
        U_MENU_vRestoreMenus();
    vGood();
    vRedraw();
}

// The sector's state between none and some: swap the menu item.
void vSectorKeysChanged()
{
    // The state is taken before and after the keys are read again, as the menu call swaps the item
    // rather than setting it. Calling it when the sector merely moved would show the wrong item.
    // Before the installation menu exists there is nothing to swap.
    const SECTOR_BLANKING_STATE eBefore = T_RADAR_eSectorBlankingState();
    T_RADAR_vSectorKeysChanged();
    const SECTOR_BLANKING_STATE eAfter = T_RADAR_eSectorBlankingState();
    const bool bNoneBefore = eBefore == SECTOR_BLANKING_STATE_NONE, bNoneAfter = eAfter == SECTOR_BLANKING_STATE_NONE;
    if (bNoneBefore != bNoneAfter && T_RADAR_bInstallationMenuSetup())
        T_RADAR_vToggleSectorBlankingMenu();
}

} // namespace

// ---- Task ----

void T_RADAR_vHandleZoomIn(void)
{
    float fRange = 0;
    // A range that cannot be read, or one already at the smallest step, is refused with the bad
    // click.
    if (!bFetchFloat(RADAR_KEY_RANGE, &fRange) || fRange <= RANGES[0]) {
        vBad();
        return;
    }
    const U32 n = T_RADAR_u32UsableRanges();
    // The stored range is located by exact comparison, which works because the table's values have
    // exact binary forms. Zooming in from 6 finds index 9 and writes index 8, which is 4. A range
    // not in the usable part of the table is left unchanged. The picture follows when the new
    // range comes back as a mail.
    for (U32 i = 1; i < n; ++i)
        if (RANGES[i] == fRange) {
            H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, RANGES[i - 1], WRITER);
            break;
        }
    vGood();
}

void T_RADAR_vHandleZoomOut(void)
{
    float fRange = 0;
    // The upper limit depends on how many ranges are usable, not on the table's length. With 13
    // usable ranges the last is 16, so zooming out at 16 is refused although larger entries
    // follow. The count must be at least 1 and no more than the table holds, as it is used as an
    // index.
    const U32 n = T_RADAR_u32UsableRanges();
    if (!bFetchFloat(RADAR_KEY_RANGE, &fRange) || RANGES[n - 1] <= fRange) {
        vBad();
        return;
    }
    for (U32 i = 0; i + 1 < n; ++i)
        if (RANGES[i] == fRange) {
            H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, RANGES[i + 1], WRITER);
            break;
        }
    vGood();
}

void T_RADAR_vHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    if (!bRadarViewShowing())
        return;
    // The cursor direction is read only from a cursor key's mail. For other keys CURSOR_UP is
    // passed merely to fill the argument.
    const CURSOR_POSITION eCursor = pKey->key == KEY_CURSOR ? pKey->cursor : CURSOR_UP;
    const S32 nCount = (S32)pKey->count;
    // An adjustment in progress takes every key first.
    if (T_RADAR_bHeadingLineInProgress()) {
        T_RADAR_bHandleHeadingLineAdjustmentKeys(pKey->key, eCursor, nCount);
        return;
    }
    if (T_RADAR_bSectorBlankingInProgress()) {
        T_RADAR_bHandleSectorBlankingKeys(pKey->key, eCursor, nCount);
        return;
    }
    if (T_RADAR_bEblVrmInProgress()) {
        T_RADAR_bHandleEblVrmKeys(pKey->key, eCursor, nCount);
        return;
    }
    // Then a message that owns EXIT.
    if (g.bAutoTuneFailMsg) {
        vMessageKey(pKey->key, RADAR_TUNE_FAIL, &g.bAutoTuneFailMsg, "T_RADAR_bHandleAutoTuneFailKeys");
        return;
    }
    if (g.bTriggerDelayMsg) {
        vMessageKey(pKey->key, RADAR_TRIGGER_DELAY, &g.bTriggerDelayMsg, "T_RADAR_bHandleTriggerDelayMessageKeys");
        return;
    }
    switch (pKey->key) {
    case KEY_EXIT:
        vEndCursor();
        vGood();
        vRedraw();
        break;
    case KEY_CURSOR:
        T_RADAR_vHandleCursor(eCursor, nCount, TRUE);
        vRedraw();
        break;
    case KEY_ZOOM_IN:
        T_RADAR_vHandleZoomIn();
        break;
    case KEY_ZOOM_OUT:
        T_RADAR_vHandleZoomOut();
        break;
    case KEY_INFO:
        T_RADAR_vHandleCheck();
        vRedraw();
        break;
    default:
        break;
    }
}

void T_RADAR_vHandleNewData(const MESSAGE_NEW_DATA* pNew)
{
    // Runs with s_displayLock held by T_RADAR_vHandleMail, so the steps called from here may
    // change the picture and the adjustments but must not take that lock. A key without a branch
    // is ignored.
    const FOURCHARID k = pNew->FourCharId;
    const U32 v = pNew->dbValue.u32Val;
    if (k == KEY_CVEW) {
        vViewChanged((S32)v);
    } else if (k == RADAR_KEY_STATE) {
        vStateChanged(v);
    } else if (k == RADAR_KEY_AUTO_TUNE) {
        vRemoteAutoTune(v);
    } else if (k == RADAR_KEY_IMAGE_READY) {
        if (pNew->bValid) {
            // The image is copied even while another view is showing, so the radar has a current
            // picture as soon as the user returns to it. The redraw is saved in that case. A
            // notification without a valid value copies nothing.
            T_RADAR_vCopyImage();
            if (bRadarViewShowing())
                vRedraw();
        }
    } else if (k == RADAR_KEY_MODEL) {
        T_RADAR_vSetModelCode(v);
        T_RADAR_vAddTuneMenu();
        T_RADAR_vAddMainBangSuppressionMenu();
        T_RADAR_vAddParkMenu();
        if (g.bViewSetup)
            T_RADAR_vSetupMenus(); // the range selector of the model
    } else if (k == RADAR_KEY_RANGE_INDEX || k == RADAR_KEY_RANGE) {
        vRangeChanged();
    } else if (k == KEY_PALETTE || k == KEY_ORIENTATION || k == KEY_AIS_OVERLAY || k == KEY_NAV_OVERLAY) {
        vCopySettings();
    } else if (k == KEY_RANGE_RINGS || k == KEY_BEARING_SCALE) {
        vOverlaysChanged();
    } else if (k == RADAR_KEY_SECTOR_START || k == RADAR_KEY_SECTOR_END) {
        vSectorKeysChanged();
    } else if (k == FCID("ILAT") || k == FCID("ILON")) {
        T_RADAR_bAddAisMenu();
    }
}

// Takes over the mail and disposes of it at the end, whatever its command. The lock covers just
// the inner block: T_RADAR_vSetDefaults takes s_displayLock itself, and calling it inside would
// block this task for good. The mail must not be used after the disposal.
void T_RADAR_vHandleMail(MSGHEADER* pMail)
{
    const GENERIC_MESSAGE* pGeneric = (const GENERIC_MESSAGE*)pMail;
    {
        std::lock_guard<std::mutex> lock(s_displayLock);
        switch (pGeneric->Cmd) {
        case CMD_ID_SHUTDOWN:
            bCancelTimer(SEMA_TIMER_RADAR_UPDATE);
            break;
        case CMD_ID_NEW_DATA:
            T_RADAR_vHandleNewData((const MESSAGE_NEW_DATA*)pMail);
            break;
        case CMD_ID_KEY_CHANGE:
            T_RADAR_vHandleKeys((const MSG_KEY_CHANGE*)pMail);
            break;
        case CMD_ID_RUN_SYSTEM: {
            // The system state is read once, when the system starts to run. In point of sale the
            // mode is remembered so that vStateChanged leaves out the ready message; it goes back
            // to false in T_RADAR_vInit or T_RADAR_vResetViewState.
            g.bRunSystemFlag = true;
            U32 u32State = 0;
            bFetchU32(KEY_SYSTEM_STATE, &u32State);
            g.u32SystemState = u32State;
            if (u32State == STATE_POINT_OF_SALE)
                g.bPosMode = true;
            break;
        }
        default:
            break;
        }
    }
    // The defaults write keys this task reads while holding the lock.
    if (pGeneric->Cmd == CMD_ID_RESET_POS)
        T_RADAR_vSetDefaults(TRUE);
    H_MEMORY_vDumpMail(pMail);
}

// Unlike the mails, these handlers run without s_displayLock. They deal with messages, timers and
// data store keys; a handler added here that touches the picture or the adjustments has to take
// the lock itself.
void T_RADAR_vHandleSemaphore(SEMA sema)
{
    switch (sema) {
    case SEMA_TIMER_RADAR_UPDATE:
        vHandleTimer();
        break;
    case SEMA_TIMER_RADAR_STANDBY_MSG:
        vBlink(&g.bDisplayStandbyMessage, &g.u32StandbyBlink);
        break;
    case SEMA_TIMER_RADAR_SIM_MSG:
        vBlink(&g.bDisplaySimMessage, &g.u32SimBlink);
        break;
    case SEMA_RADAR_TRIGGER_DELAY:
        vHandleTriggerDelays();
        break;
    case SEMA_RADAR_RESTART_TRANSMIT:
        vHandleRadarRestartTransmission();
        break;
    default:
        break;
    }
}

void T_RADAR_vInit(void)
{
    // A TRUE answer is treated as a sign that the key already belongs to someone else. Two owners
    // of the mailbox would split the mails between them, so the unit is reset.
    if (H_DATABASE_bUpdateEverythingU32(RADAR_KEY_VIEW_MBOX, RADAR_VIEW_MBOX, WRITER, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(SOURCE_NAME, 500, "Somebody else registered the Radar Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
    // The subscriptions come before T_RADAR_vSetDefaults at the end of this function, so changes
    // made by the defaults can already be reported to this mailbox.
    for (FOURCHARID k :
         {KEY_CVEW, KEY_CURSOR_ACTIVE, KEY_SYSTEM_STATE, RADAR_KEY_IMAGE_READY, KEY_PALETTE, RADAR_KEY_STATE,
          RADAR_KEY_RANGE_INDEX, RADAR_KEY_MODEL, KEY_ORIENTATION, FCID("SRCO"), KEY_AIS_OVERLAY, FCID("ILAT"),
          FCID("ILON"), KEY_NAV_OVERLAY, KEY_RANGE_RINGS, KEY_BEARING_SCALE, RADAR_KEY_SECTOR_START,
          RADAR_KEY_SECTOR_END, KEY_EBL[0], KEY_EBL[1], KEY_VRM[0], KEY_VRM[1], RADAR_KEY_GAIN, RADAR_KEY_STC,
          RADAR_KEY_AUTO_TUNE, RADAR_KEY_MANUAL_TUNE, RADAR_KEY_RANGE})
        H_DATABASE_bRegisterForDataWithConditions(k, RADAR_VIEW_MBOX, TRUE, FALSE, FALSE);
    g.bRunSystemFlag = false;
    g.bPosMode = false;
    T_RADAR_vInstallViewAdjustCalls();
    T_RADAR_vSetDefaults(FALSE);
}

void T_RADAR_vInstallViewAdjustCalls(void) { T_RADAR_vInstallAdjustCalls(&s_AdjustCalls); }


void T_RADAR_vMain(void)
{
    T_RADAR_vInit();
    const SEMA aWaitList[] = {SEMA_MBOX_RADAR,
                              SEMA_TIMER_RADAR_UPDATE,
                              SEMA_TIMER_RADAR_STANDBY_MSG,
                              SEMA_TIMER_RADAR_SIM_MSG,
                              SEMA_RADAR_TRIGGER_DELAY,
                              SEMA_RADAR_RESTART_TRANSMIT,
                              0};
    for (;;) {
        const SEMA sema = L_SEMA_WaitMultiple(aWaitList);
        if (sema == SEMA_MBOX_RADAR) {
            // The mailbox is emptied on each wake-up, so mails that arrived together are handled
            // even if the semaphore wakes the task just once for them. The wait list ends with 0.
            while (MSGHEADER* pMail = L_MBOX_Receive(RADAR_VIEW_MBOX))
                T_RADAR_vHandleMail(pMail);
        } else {
            T_RADAR_vHandleSemaphore(sema);
        }
    }
}

// ---- Defaults ----

namespace {

#define RADAR_VIEW_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Radar_View = RADAR_VIEW_TEXT("Radar View");
TEXT_TABLE Chart_Radar_Combo_View = RADAR_VIEW_TEXT("Chart/Radar Combo View");

// A text table as the data store takes a key's name.
const char* (*ppcKeyText(const TEXT_TABLE& t))[DB_NUM_LANGUAGES]
{
    return const_cast<const char* (*)[DB_NUM_LANGUAGES]>(&t);
}

} // namespace

void T_RADAR_vSetDefaults(BOOLEAN bFactoryReset)
{
    // The priority is the one difference between the start and a factory reset; the list of keys
    // is the same. This function takes s_displayLock further down, so it must be called without
    // it.
    const PRIORITY p = bFactoryReset ? WRITER : DEFAULTS_WRITER;
    auto vBool = [p](FOURCHARID k, bool b) {
        H_DATABASE_bUpdateEverythingBoolean(k, b ? TRUE : FALSE, p, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    };
    // The two views' switches and the split carry the views' names.
    H_DATABASE_bUpdateEverythingBoolean(KEY_VIEW_SHOWN, TRUE, p, D_UNKNOWN, ppcKeyText(Radar_View), DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(KEY_COMBO_SHOWN, TRUE, p, D_UNKNOWN, ppcKeyText(Chart_Radar_Combo_View),
                                        DB_TIMEOUT_NEVER);
    // The split of 40 and the first palette are fixed defaults, so a factory reset discards the
    // user's choice of these two. The overlays, the orientation, the bearing lines and the range
    // markers below are written from the values in use.
    H_DATABASE_bUpdateEverythingS32(KEY_COMBO_SPLIT, 40, p, D_UNKNOWN, ppcKeyText(Radar_View), DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(KEY_PALETTE, RADAR_COLOR_PALETTE1, p, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // The task's own copies: a factory reset writes back the values in use.
    vBool(KEY_AIS_OVERLAY, g.bAisOverlay.load());
    H_DATABASE_bUpdateEverythingU32(KEY_ORIENTATION, g.u32Orientation.load(), p, D_UNKNOWN, nullptr,
                                    DB_TIMEOUT_NEVER);
    vBool(KEY_RANGE_RINGS, g.bRangeRings.load());
    vBool(KEY_BEARING_SCALE, g.bBearingScale.load());
    vBool(KEY_NAV_OVERLAY, g.bNavOverlay.load());
    for (U32 i = 0; i < 2; ++i) {
        H_DATABASE_bUpdateEverythingFloat(KEY_EBL[i], T_RADAR_fEbl(i), p, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingFloat(KEY_VRM[i], T_RADAR_fVrm(i), p, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    // Read the copies again.
    std::lock_guard<std::mutex> lock(s_displayLock);
    // From here the task takes over what the data store holds after the writes, which need not be
    // what was just written. The model code is passed on only when one is stored.
    U32 u32Model = 0;
    if (bFetchU32(RADAR_KEY_MODEL, &u32Model))
        T_RADAR_vSetModelCode(u32Model);
    vCopySettings();
    vOverlaysChanged();
    vRangeChanged();
    T_RADAR_vSectorKeysChanged();
}

// ---- Messages ----

void T_RADAR_vShowMessage(RADAR_DISPLAY_MSG eMsg)
{
    U_VIEW_bRegisterLayer(T_RADAR_vDrawMessage, RADAR_LOAD_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
    if ((S32)eMsg < 0 || (S32)eMsg >= MESSAGE_COUNT)
        return;
    // One message shows at a time: a new kind replaces the old on the same layer. The tuning
    // messages have no timer and stay until vStateChanged clears them; ready and not allowed close
    // after 3 seconds, the trigger delay hint after 5 and the restart message after 10.
    g.s32MessageShowing = eMsg;
    // These kinds take the EXIT key at dialog level, and it has to be released when they close.
    // For the tune failure the ownership flag is set by vStateChanged rather than here.
    if (eMsg == RADAR_TUNE_FAIL || eMsg == RADAR_TRIGGER_DELAY || eMsg == RADAR_RESTART_TRANSMISSION) {
        U_KEYBOARD_bRegisterKeys(RADAR_VIEW_MBOX, KEY_EXIT, KEY_DOWN, TRUE, TRUE, NOT_CURSOR_KEY,
                                 REGISTER_DIALOG_BOX);
        if (eMsg == RADAR_TRIGGER_DELAY)
            g.bTriggerDelayMsg = true;
        if (eMsg == RADAR_RESTART_TRANSMISSION)
            g.bRestartTransmissionMsg = true;
    }
    switch (eMsg) {
    case RADAR_READY_MSG:
    case RADAR_NOT_ALLOWED_MSG:
        vStartTimer(3000, 0, SEMA_TIMER_RADAR_UPDATE);
        break;
    case RADAR_TRIGGER_DELAY:
        vStartTimer(5000, 0, SEMA_TIMER_RADAR_UPDATE);
        break;
    case RADAR_RESTART_TRANSMISSION:
        vStartTimer(10000, 0, SEMA_TIMER_RADAR_UPDATE);
        break;
    default:
        break;
    }
    vRedraw();
}

// The message showing is taken down whichever kind is passed; the argument only selects the keys
// and timer to release. Callers must therefore pass the kind that is on display, or its EXIT key
// or timer stays behind. The flags that own the keys are not touched: vMessageKey resets them.
void T_RADAR_vClearMessage(RADAR_DISPLAY_MSG eMsg)
{
    g.s32MessageShowing = RADAR_NO_MSG;
    switch (eMsg) {
    case RADAR_READY_MSG:
    case RADAR_NOT_ALLOWED_MSG:
        bCancelTimer(SEMA_TIMER_RADAR_UPDATE);
        break;
    case RADAR_TUNE_FAIL:
        U_KEYBOARD_bUnregisterKeys(RADAR_VIEW_MBOX, KEY_EXIT);
        break;
    case RADAR_TRIGGER_DELAY:
    case RADAR_RESTART_TRANSMISSION:
        U_KEYBOARD_bUnregisterKeys(RADAR_VIEW_MBOX, KEY_EXIT);
        bCancelTimer(SEMA_TIMER_RADAR_UPDATE);
        break;
    default:
        break;
    }
    U_VIEW_bUnRegisterLayer(RADAR_LOAD_MESSAGE_LAYER);
    vRedraw();
}

void T_RADAR_vDrawMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec)
{
    (void)pWindowSpec;
    // The kind is read once, because another thread may close the message while it is being drawn.
    // The text is looked up at each drawing, so a change of language shows at the next redraw.
    const S32 s32Msg = g.s32MessageShowing.load();
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    if (s32Msg < 0 || s32Msg >= MESSAGE_COUNT || pFont == nullptr)
        return;
    U_DIALOG_vDrawDialog(pBitmap, pcText(s_apMessageTexts[s32Msg]), pFont, 2, 533, nullptr, nullptr,
                         JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

void T_RADAR_vDrawStandbyMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec)
{
    if (g.bDisplayStandbyMessage)
        vDrawBox(pBitmap, &txtRadarStandby, false, pWindowSpec);
}

void T_RADAR_vDrawSimMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec)
{
    if (g.bDisplaySimMessage)
        vDrawBox(pBitmap, &txtSimulation, true, pWindowSpec);
}

// ---- Called by other tasks ----

void T_RADAR_vToggleStartTransmission(void)
{
    // Despite its name this sets the transmission on, whatever it was before, and does not look at
    // the present state. Calling it twice leaves it on.
    T_RADAR_vTransmissionMenus(TRUE);
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TRANSMIT, TRUE, WRITER);
}

// The timed transmission is switched off along with the transmission itself. Left on, it would
// make vUnitFound turn the transmission on again when the radar next appears.
void T_RADAR_vToggleStopTransmission(void)
{
    T_RADAR_vTransmissionMenus(FALSE);
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TRANSMIT, FALSE, WRITER);
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TIMED_TRANSMIT, FALSE, WRITER);
}

void T_RADAR_vToggleTimedTransmission(void)
{
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TIMED_TRANSMIT, TRUE, WRITER);
}

void T_RADAR_vLoadStandbyMessageLayer(BOOLEAN bShow)
{
    vLoadBox(bShow != FALSE, SEMA_TIMER_RADAR_STANDBY_MSG, RADAR_STANDBY_MESSAGE_LAYER,
             RADAR_STANDBY_SPLIT_MESSAGE_LAYER, T_RADAR_vDrawStandbyMessage, &g.bDisplayStandbyMessage);
}

void T_RADAR_vLoadSimMessageLayer(BOOLEAN bShow)
{
    vLoadBox(bShow != FALSE, SEMA_TIMER_RADAR_SIM_MSG, RADAR_SIM_MESSAGE_LAYER, RADAR_SIM_SPLIT_MESSAGE_LAYER,
             T_RADAR_vDrawSimMessage, &g.bDisplaySimMessage);
}

void T_RADAR_vHandleAutoTune(void)
{
    if (g.u32AutoTune.load() != 0) {
        vStopAutoTune(); // a second press cancels
        return;
    }
    vStartAutoTune();
}

// Tuning is allowed only in the normal running state. A state that cannot be read is refused just
// like point of sale or another mode, with a message that closes by itself after 3 seconds. The
// caller starts the tune only after TRUE.
BOOLEAN T_RADAR_bHandleTune(void)
{
    U32 u32State = 0;
    if (bFetchU32(KEY_SYSTEM_STATE, &u32State) && u32State == STATE_NORMAL_RUN)
        return TRUE;
    T_RADAR_vShowMessage(RADAR_NOT_ALLOWED_MSG);
    vBad();
    return FALSE;
}

void T_RADAR_vHandleManualTune(void)
{
    // A second press while a request is open withdraws it. Otherwise the message appears and the
    // menus hide only if the radar is transmitting; the request itself is written in any state.
    // vStateChanged clears it when the radar reports the manual tune.
    if (g.u32ManualTune.load() != 0) {
        g.u32ManualTune = 0;
        H_DATABASE_bUpdateValueU32(RADAR_KEY_MANUAL_TUNE, 0, WRITER);
        return;
    }
    if (g.u32RadarState.load() == RADAR_STATE_ACTIVE) {
        T_RADAR_vShowMessage(RADAR_MANUAL_TUNE_MSG);
        U_MENU_vHideMenus();
    }
    vGood();
    g.u32ManualTune = 1;
    H_DATABASE_bUpdateValueU32(RADAR_KEY_MANUAL_TUNE, 1, WRITER);
}

void T_RADAR_vUpdateCursorPosition(void)
{
    // These tests need no lock and return early in the usual case of no active cursor. The handler
    // is then called with a count of 0 and FALSE, where a key press passes its count and TRUE.
    if (!bFetchBool(KEY_CURSOR_ACTIVE) || !bRadarViewShowing())
        return;
    // The navigation task's thread: the cursor is the task's keys' and the
    // drawing's too.
    std::lock_guard<std::mutex> lock(s_displayLock);
    T_RADAR_vHandleCursor(CURSOR_UP, 0, FALSE);
}

S32 T_RADAR_s32CalculateSplitPosition(S32 s32A, S32 s32B)
{
    // Takes one argument as a percentage of the other: 800 and 40 give 320. The product is formed
    // in 64 bits, as two large 32-bit values would overflow, and the division drops the fraction.
    // The order of the arguments does not matter.
    return (S32)(((S64)s32A * (S64)s32B) / 100);
}

// ---- Drawing ----

void T_RADAR_vDrawView(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec)
{
    (void)pWindowSpec;
    // The lock is held for the whole drawing, so a mail handler waits until the picture is
    // finished. The cursor limits are set from the bitmap's clip edges before painting, which
    // keeps them in step with the pane when the split moves.
    std::lock_guard<std::mutex> lock(s_displayLock);
    const RADAR_PPI_FRAME f = frameNow();
    T_RADAR_vSetCursorWindow(pBitmap->s32ClipLeft, pBitmap->s32ClipBottom, pBitmap->s32ClipRight,
                             pBitmap->s32ClipTop, f.s32BarHeight);
    T_RADAR_vDrawPPI(pBitmap, &f);
}

void T_RADAR_vDrawRadarInfoLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec)
{
    T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView(pBitmap, pWindowSpec);
    if (bFetchBool(KEY_CURSOR_ACTIVE) && bRadarViewShowing())
        T_INFO_vDrawInfoLayer_ActiveCursor(pBitmap, pWindowSpec, POINT{0, 0});
}

void T_RADAR_vDrawRadarOverlayLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec)
{
    (void)pWindowSpec;
    std::lock_guard<std::mutex> lock(s_displayLock);
    const RADAR_PPI_FRAME f = frameNow();
    T_RADAR_vDrawRadarOverlay(pBitmap, &f);
}

// ---- What the task shows ----

BOOLEAN T_RADAR_bIsMyRadarView(LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    // The two unknown values stand for the view and split of the moment. Unlike bRadarViewShowing,
    // this works from the view passed in or asked for now, not from the one the task last stored,
    // so vViewChanged can test a view before it stores it.
    if (view == UNKNOWN_VIEW_ID)
        view = U_VIEW_eCurrentView();
    if (split == UNKNOWN_SPLIT)
        split = U_VIEW_eCurrentSplit();
    return view == RADAR_VIEW_PRIORITY || (view == RADAR_PLUS_CHART_VIEW_PRIORITY && split == SPLIT_RIGHT_WINDOW)
               ? TRUE
               : FALSE;
}

BOOLEAN T_RADAR_bIsMyRadarSplitView(LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    if (view == UNKNOWN_VIEW_ID)
        view = U_VIEW_eCurrentView();
    if (split == UNKNOWN_SPLIT)
        split = U_VIEW_eCurrentSplit();
    return view == RADAR_PLUS_CHART_VIEW_PRIORITY && split == SPLIT_RIGHT_WINDOW ? TRUE : FALSE;
}

BOOLEAN T_RADAR_bIsMyRadarInfoView(LAYER_ID view)
{
    return T_RADAR_bIsMyRadarView(view, UNKNOWN_SPLIT);
}

BOOLEAN T_RADAR_bRadarViewShowing(void)
{
    return bRadarViewShowing() ? TRUE : FALSE;
}

BOOLEAN T_RADAR_bViewSetup(void)
{
    return g.bViewSetup.load() ? TRUE : FALSE;
}

RADAR_DISPLAY_MSG T_RADAR_eMessageShowing(void)
{
    return (RADAR_DISPLAY_MSG)g.s32MessageShowing.load();
}

TICKS T_RADAR_tMessageTimerLeft(void)
{
    std::lock_guard<std::mutex> guard(s_timerLock);
    // 0 means there is no timer, either because the message has none or because it has been
    // closed. The lock keeps the timer from being released by another thread during the query. The
    // start question uses this timer as well.
    return s_pUpdateTimer != nullptr ? L_TIMER_GetRemaining(s_pUpdateTimer) : 0;
}

// Tells whether the box is loaded, also during the hidden phase of its blink.
// T_RADAR_bStandbyBoxVisible answers whether it is on the screen at this moment. The simulation
// box has the same pair.
BOOLEAN T_RADAR_bStandbyMessageShown(void)
{
    return bTimerExists(SEMA_TIMER_RADAR_STANDBY_MSG) ? TRUE : FALSE;
}

BOOLEAN T_RADAR_bStandbyBoxVisible(void)
{
    return g.bDisplayStandbyMessage ? TRUE : FALSE;
}

BOOLEAN T_RADAR_bSimMessageShown(void)
{
    return bTimerExists(SEMA_TIMER_RADAR_SIM_MSG) ? TRUE : FALSE;
}

BOOLEAN T_RADAR_bSimBoxVisible(void)
{
    return g.bDisplaySimMessage ? TRUE : FALSE;
}

void T_RADAR_vResetViewState(void)
{
    // The timers are cancelled first, so that they do not expire against the cleared state. The
    // State fields then get the values of their declarations, so a new field needs its line here
    // as well. Layers and keys registered with the view and keyboard code are not released by this
    // call.
    for (SEMA s : {SEMA_TIMER_RADAR_UPDATE, SEMA_TIMER_RADAR_STANDBY_MSG, SEMA_TIMER_RADAR_SIM_MSG})
        bCancelTimer(s);
    g.u32RadarState = RADAR_STATE_NOT_PRESENT;
    g.s32CurrentView = NO_VIEW_PRIORITY;
    g.u32Palette = RADAR_COLOR_PALETTE1;
    g.bViewSetup = false;
    g.bKeysRegistered = false;
    g.u32AutoTune = 0;
    g.bRemoteStartedAutoTune = false;
    g.u32ManualTune = 0;
    g.u32SystemState = 0;
    g.bRunSystemFlag = false;
    g.bPosMode = false;
    g.s32MessageShowing = RADAR_NO_MSG;
    g.bTriggerDelayMsg = false;
    g.bRestartTransmissionMsg = false;
    g.bAutoTuneFailMsg = false;
    g.bDisplayStandbyMessage = false;
    g.bDisplaySimMessage = false;
    g.u32StandbyBlink = 0;
    g.u32SimBlink = 0;
    s_pcConfirmQueued = nullptr;
    g.u32Orientation = 1;
    g.bAisOverlay = true;
    g.bNavOverlay = false;
    g.bRangeRings = true;
    g.bBearingScale = true;
    T_RADAR_vResetMenuState();
}
