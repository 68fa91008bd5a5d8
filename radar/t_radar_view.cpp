// Task 57, the radar view task (see the header).
#include "radar/t_radar_view.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/color.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_ppi.h"
#include "radar/t_radar_readout.h"
#include "radar/t_radar_view_standin.h"
#include "radar/u_radar.h"
#include "store/h_database.h"
#include "ui/t_info_bar.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

constexpr const char* SOURCE_NAME = "./Working/SOURCE/t_radar.c";
// A view argument meaning the current view.
constexpr LAYER_ID UNKNOWN_VIEW_ID = -3;
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_CURSOR_ACTIVE = FCID("ICAC");
constexpr FOURCHARID KEY_VIEW_SHOWN = FCID("SVRD");
constexpr FOURCHARID KEY_PALETTE = FCID("SRRC");
constexpr FOURCHARID KEY_RANGE_RINGS = FCID("SRRR");
constexpr FOURCHARID KEY_BEARING_SCALE = FCID("SRBS");
constexpr U32 ZOOM_KEYS = KEY_ZOOM_IN | KEY_ZOOM_OUT;
constexpr U32 VIEW_KEYS = KEY_INFO | KEY_ZOOM_OUT | KEY_ZOOM_IN | KEY_CURSOR | KEY_EXIT;
constexpr U32 CURSOR_KEYS = KEY_INFO | KEY_EXIT;
constexpr MENU_PRIORITY PRIORITY_START = (MENU_PRIORITY)86, PRIORITY_START_TIMED = (MENU_PRIORITY)87,
                        PRIORITY_STOP = (MENU_PRIORITY)88;
constexpr U32 MODEL_ALL_RANGES = 10, MODEL_LONG_RANGES = 14;
constexpr PRIORITY WRITER = 2;

// The ranges of the zoom steps, nautical miles.
constexpr float RANGES[] = {0.125f, 0.25f, 0.5f, 0.75f, 1, 1.5f, 2, 3, 4, 6, 8, 12, 16, 24, 32, 36, 48};

#define RADAR_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE txtStartTransmission = RADAR_TEXT("Start Transmission");
TEXT_TABLE txtStartTimedTransmission = RADAR_TEXT("Start Timed Transmission");
TEXT_TABLE txtStopTransmission = RADAR_TEXT("Stop Radar Transmission");
TEXT_TABLE txtSimulation = RADAR_TEXT("Simulation");
TEXT_TABLE txtOptionalAccessory = RADAR_TEXT("Optional Accessory Required to Support This View");

// Task state. The drawing reads the display copies in the view task's
// thread while this task writes them: each is one word.
struct State {
    std::atomic<U32> u32RadarState{RADAR_STATE_NOT_PRESENT};
    std::atomic<S32> s32CurrentView{NO_VIEW_PRIORITY};
    std::atomic<U32> u32Palette{RADAR_COLOR_PALETTE1};
    std::atomic<bool> bViewSetup{false};
    bool bKeysRegistered = false;
    U32 u32ModelCode = 0;
};
State g;

// The picture, its background and the adjustments are changed by this
// task's mails and drawn in the view task: one at a time.
std::mutex& s_displayLock = *new std::mutex;

bool bFetchBool(FOURCHARID k)
{
    BOOLEAN b = FALSE, bValid = FALSE;
    return H_DATABASE_bFetchBoolean(k, &b, &bValid, nullptr) && bValid && b;
}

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

bool bRadarViewShowing()
{
    return g.s32CurrentView.load() == RADAR_VIEW_PRIORITY;
}

} // namespace

float T_RADAR_fCalcPixelsPerMM(void)
{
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
    const S32 dy = b.y - a.y;
    return dy == 0 ? 0.0f : std::fabs(240.0f / (float)dy);
}

namespace {

// The range in nautical miles and the index the picture is drawn at.
void vRangeChanged()
{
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
    BOOLEAN bRings = TRUE, bScale = TRUE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(KEY_RANGE_RINGS, &bRings, &bValid, nullptr);
    if (!bValid)
        bRings = TRUE;
    H_DATABASE_bFetchBoolean(KEY_BEARING_SCALE, &bScale, &bValid, nullptr);
    if (!bValid)
        bScale = TRUE;
    T_RADAR_vSetOverlays(bRings, bScale);
    vRedraw();
}

// ---- Hot menu of the radar view: the transmission items ----

void vTransmissionMenus(bool bTransmitting)
{
    if (bTransmitting) {
        U_MENU_bRegisterHotActionMenu(&txtStopTransmission, nullptr, PRIORITY_STOP, T_RADAR_vToggleStopTransmission,
                                      FALSE, M_BASIC, RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&txtStartTransmission, RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&txtStartTimedTransmission, RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    } else {
        U_MENU_bRegisterHotActionMenu(&txtStartTransmission, nullptr, PRIORITY_START,
                                      T_RADAR_vToggleStartTransmission, FALSE, M_BASIC, RADAR_VIEW_PRIORITY,
                                      SPLIT_FULL_WINDOW);
        U_MENU_bRegisterHotActionMenu(&txtStartTimedTransmission, nullptr, PRIORITY_START_TIMED,
                                      T_RADAR_vToggleTimedTransmission, FALSE, M_BASIC, RADAR_VIEW_PRIORITY,
                                      SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&txtStopTransmission, RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    }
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

void vEndCursor()
{
    if (bFetchBool(KEY_CURSOR_ACTIVE)) {
        vCursorKeys(FALSE);
        H_DATABASE_bUpdateValueBoolean(KEY_CURSOR_ACTIVE, FALSE, WRITER);
    }
}

void vViewChanged(S32 s32View)
{
    const S32 view = s32View == -3 ? U_VIEW_eCurrentView() : s32View;
    if (view == RADAR_VIEW_PRIORITY) {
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
    vEndCursor();
    g.s32CurrentView = s32View == -3 ? view : s32View;
}

// ---- Adjustments: the overlay layer and the keys they take ----

BOOLEAN bEnterAdjustment()
{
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

const RADAR_ADJUST_CALLS s_AdjustCalls = {
    .pfnEnterAdjustment = bEnterAdjustment,
    .pfnLeaveAdjustment = vLeaveAdjustment,
    .pfnSetupEblVrmMenus = nullptr,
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
    if (!bFound) {
        U_VIEW_bUnRegisterLayer(RADAR_VIEW_PRIORITY);
        U_VIEW_bUnRegisterLayer(INFO_RADAR_LAYER);
        g.bViewSetup = false;
        return;
    }
    if (g.bViewSetup)
        return;
    H_DATABASE_bUpdateValueBoolean(KEY_VIEW_SHOWN, TRUE, WRITER);
    U_VIEW_bRegisterLayer(T_RADAR_vDrawView, RADAR_VIEW_PRIORITY, USED_BY_NONE, 0, KEY_VIEW_SHOWN, TRUE, nullptr,
                          &txtSimulation, &txtOptionalAccessory);
    U_VIEW_bRegisterLayer(T_RADAR_vDrawRadarInfoLayer, INFO_RADAR_LAYER, RADAR_VIEW_PRIORITY, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    BOOLEAN bTransmit = FALSE, bTimed = FALSE, bValid = FALSE;
    H_DATABASE_bFetchBoolean(RADAR_KEY_TRANSMIT, &bTransmit, &bValid, nullptr);
    if (!bValid)
        bTransmit = FALSE;
    H_DATABASE_bFetchBoolean(RADAR_KEY_TIMED_TRANSMIT, &bTimed, &bValid, nullptr);
    if (bValid && bTimed && !bTransmit) {
        H_DATABASE_bUpdateValueBoolean(RADAR_KEY_TRANSMIT, TRUE, WRITER);
        bTransmit = TRUE;
    }
    vTransmissionMenus(bTransmit != FALSE);
    vRangeChanged();
    g.bViewSetup = true;
}

void vStateChanged(U32 u32New)
{
    const U32 u32Old = g.u32RadarState.load();
    if (u32New > RADAR_STATE_WARMING_UP)
        vUnitFound(true);
    if (u32Old != RADAR_STATE_NOT_PRESENT && u32New == RADAR_STATE_NOT_PRESENT)
        vUnitFound(false);
    g.u32RadarState = u32New;
    vRedraw();
}

U32 u32UsableRanges()
{
    if (g.u32ModelCode == MODEL_ALL_RANGES)
        return 17;
    if (g.u32ModelCode == MODEL_LONG_RANGES)
        return 16;
    return 14;
}

// ---- The pane ----

S32 s32BarHeight()
{
    return (S32)T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_FULL_WINDOW);
}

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
    f.u8EblVrmInEdit = T_RADAR_bEblVrmInProgress() ? T_RADAR_u8EblVrmInEdit() : 0;
    T_RADAR_vReadOwnShip(&f);
    f.fPixelsPerMM = T_RADAR_fPixelsPerMM();
    BOOLEAN bxValid = FALSE, byValid = FALSE;
    f.bCursorLine = bFetchBool(KEY_CURSOR_ACTIVE) && bRadarViewShowing() &&
                            H_DATABASE_bFetchS32(FCID("ICPX"), &f.ptCursor.x, &bxValid, nullptr) && bxValid &&
                            H_DATABASE_bFetchS32(FCID("ICPY"), &f.ptCursor.y, &byValid, nullptr) && byValid
                        ? TRUE
                        : FALSE;
    return f;
}

} // namespace

// ---- Task ----

void T_RADAR_vHandleZoomIn(void)
{
    float fRange = 0;
    if (!bFetchFloat(RADAR_KEY_RANGE, &fRange) || fRange <= RANGES[0]) {
        vBad();
        return;
    }
    const U32 n = u32UsableRanges();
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
    const U32 n = u32UsableRanges();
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
    const FOURCHARID k = pNew->FourCharId;
    const U32 v = pNew->dbValue.u32Val;
    if (k == KEY_CVEW) {
        vViewChanged((S32)v);
    } else if (k == RADAR_KEY_STATE) {
        vStateChanged(v);
    } else if (k == RADAR_KEY_IMAGE_READY) {
        if (pNew->bValid) {
            T_RADAR_vCopyImage();
            if (bRadarViewShowing())
                vRedraw();
        }
    } else if (k == RADAR_KEY_MODEL) {
        g.u32ModelCode = v;
    } else if (k == RADAR_KEY_RANGE_INDEX || k == RADAR_KEY_RANGE) {
        vRangeChanged();
    } else if (k == KEY_PALETTE) {
        if (v >= RADAR_COLOR_PALETTE1 && v <= RADAR_COLOR_PALETTE3)
            g.u32Palette = v;
    } else if (k == KEY_RANGE_RINGS || k == KEY_BEARING_SCALE) {
        vOverlaysChanged();
    } else if (k == RADAR_KEY_SECTOR_START || k == RADAR_KEY_SECTOR_END) {
        T_RADAR_vSectorKeysChanged();
    } else if (k == RADAR_KEY_TRANSMIT) {
        if (g.bViewSetup)
            vTransmissionMenus(pNew->bValid && v != 0);
    }
}

void T_RADAR_vHandleMail(MSGHEADER* pMail)
{
    const GENERIC_MESSAGE* pGeneric = (const GENERIC_MESSAGE*)pMail;
    std::lock_guard<std::mutex> lock(s_displayLock);
    switch (pGeneric->Cmd) {
    case CMD_ID_NEW_DATA:
        T_RADAR_vHandleNewData((const MESSAGE_NEW_DATA*)pMail);
        break;
    case CMD_ID_KEY_CHANGE:
        T_RADAR_vHandleKeys((const MSG_KEY_CHANGE*)pMail);
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMail);
}

void T_RADAR_vInit(void)
{
    if (H_DATABASE_bUpdateEverythingU32(RADAR_KEY_VIEW_MBOX, RADAR_VIEW_MBOX, WRITER, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(SOURCE_NAME, 500, "Somebody else registered the Radar Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
    for (FOURCHARID k : {KEY_CVEW, KEY_CURSOR_ACTIVE, RADAR_KEY_IMAGE_READY, KEY_PALETTE, RADAR_KEY_STATE,
                         RADAR_KEY_RANGE_INDEX, RADAR_KEY_MODEL, KEY_RANGE_RINGS, KEY_BEARING_SCALE,
                         RADAR_KEY_SECTOR_START, RADAR_KEY_SECTOR_END, RADAR_KEY_RANGE, RADAR_KEY_TRANSMIT})
        H_DATABASE_bRegisterForDataWithConditions(k, RADAR_VIEW_MBOX, TRUE, FALSE, FALSE);
    T_RADAR_vInstallViewAdjustCalls();
}

void T_RADAR_vInstallViewAdjustCalls(void) { T_RADAR_vInstallAdjustCalls(&s_AdjustCalls); }

void T_RADAR_vMain(void)
{
    T_RADAR_vInit();
    const SEMA aWaitList[] = {SEMA_MBOX_RADAR, 0};
    for (;;) {
        if (L_SEMA_WaitMultiple(aWaitList) == SEMA_MBOX_RADAR)
            while (MSGHEADER* pMail = L_MBOX_Receive(RADAR_VIEW_MBOX))
                T_RADAR_vHandleMail(pMail);
    }
}

// ---- Drawing ----

void T_RADAR_vDrawView(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec)
{
    (void)pWindowSpec;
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
    if (view == UNKNOWN_VIEW_ID)
        view = U_VIEW_eCurrentView();
    if (split == UNKNOWN_SPLIT)
        split = U_VIEW_eCurrentSplit();
    return view == RADAR_VIEW_PRIORITY || (view == RADAR_PLUS_CHART_VIEW_PRIORITY && split == SPLIT_RIGHT_WINDOW)
               ? TRUE
               : FALSE;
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

void T_RADAR_vResetViewState(void)
{
    g.u32RadarState = RADAR_STATE_NOT_PRESENT;
    g.s32CurrentView = NO_VIEW_PRIORITY;
    g.u32Palette = RADAR_COLOR_PALETTE1;
    g.bViewSetup = false;
    g.bKeysRegistered = false;
    g.u32ModelCode = 0;
}
