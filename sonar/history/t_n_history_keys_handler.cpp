// The keys the history task takes while a sonar view is on screen: zoom
// levels, EXIT, the cursor key (dialogs, sonar cursor, 360 sweep-area and
// heading-offset edits) and INFO on the 360 views. Runs in the history task;
// the 360 state it changes is also changed by menu actions without a lock.
#include "sonar/history/t_n_history_cursor.h"

#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_conf.h"
#include "sonar/history/t_n_history_mss.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_ppi_private.h"
#include "sonar/history/t_n_history_sweep_private.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/history/t_n_history_dialogs.h"
#include "sonar/history/t_n_history_upcalls.h"

#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "platform/h_ppi_motor.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/u_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

using namespace t_n_history;

namespace {

constexpr S32 TURN = 1600;       // sectors of a full turn
constexpr S32 MIN_AREA = 44;     // narrowest sweep area, sectors
constexpr S32 MAX_AREA = 798;    // widest sweep area, sectors
// Caps the key count taken from one message: sectors in vSweepAreaEdit, degrees in
// vHeadingOffsetEdit.
constexpr S32 MAX_EDIT_STEP = 80;
// In degrees, to either side of zero, unlike the sector limits above.
constexpr S32 MAX_HEADING_OFFSET = 30;
constexpr U32 MAX_CURSOR_ZOOM = 3;
constexpr U32 MAX_PPI_ZOOM = 8;
constexpr U32 PPI_ZOOM_PIXELS = 72; // ring growth per 360 zoom level
constexpr U32 MAX_360_STEP = 5;

void vGood(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
void vBad(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }

// Where this holds, sweep areas are handed straight to the H_PPI_MOTOR calls; the other branch,
// where there is one, writes database keys instead.
bool bSimulated(void)
{
    return s_tHistory.u32SystemState == STATE_SIMULATION || s_tHistory.u32SystemState == STATE_POINT_OF_SALE;
}

// Diagonals count as sideways, so a north-east press shifts an area or an angle and does not
// resize it.
bool bEast(CURSOR_POSITION c) { return c == CURSOR_NORTH_EAST || c == CURSOR_EAST || c == CURSOR_SOUTH_EAST; }
bool bWest(CURSOR_POSITION c) { return c == CURSOR_NORTH_WEST || c == CURSOR_WEST || c == CURSOR_SOUTH_WEST; }

bool bIn(LAYER_ID v, std::initializer_list<LAYER_ID> views)
{
    return std::find(views.begin(), views.end(), v) != views.end();
}

// The view alone does not name a pane in the split views, so the split decides: in
// VIEW_KEELVIEW_PLUS_FLANKVIEW the right window matches here and the left one matches
// bKeelviewPane. vZoom picks the database key from the answer.
bool bFlankviewPane(LAYER_ID v, SPLIT_WINDOW_TYPE s)
{
    return v == VIEW_SIDEVIEW || (v == VIEW_CHART_PLUS_FLANKVIEW && s == SPLIT_LEFT_WINDOW) ||
           (bIn(v, {VIEW_KEELVIEW_PLUS_FLANKVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, VIEW_FLANKVIEW_PLUS_2D}) &&
            s == SPLIT_RIGHT_WINDOW);
}

bool bKeelviewPane(LAYER_ID v, SPLIT_WINDOW_TYPE s)
{
    return v == VIEW_KEELVIEW ||
           (bIn(v, {VIEW_CHART_PLUS_KEELVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D}) &&
            s == SPLIT_LEFT_WINDOW) ||
           (v == VIEW_KEELVIEW_PLUS_2D && s == SPLIT_RIGHT_WINDOW);
}

// The full view matches whatever the split is; the combined views match only in their right
// window.
bool b360Pane(LAYER_ID v, SPLIT_WINDOW_TYPE s)
{
    return v == VIEW_PPI_DISPLAY || (bIn(v, {VIEW_PPI_PLUS_2D, VIEW_PPI_PLUS_CHART}) && s == SPLIT_RIGHT_WINDOW);
}

// The heading offset in sectors: "YMHL" degrees x 4.45, a missing key 0.
S32 s32HeadingOffsetSectors(void)
{
    S32 s32Degrees = 0;
    if (!H_DATABASE_bFetchS32(FCID("YMHL"), &s32Degrees, nullptr, nullptr))
        s32Degrees = 0;
    // The cast cuts towards zero: 10 degrees give 44.5 and so 44 sectors, -10 degrees give -44.
    return (S32)((double)s32Degrees * 4.45);
}

// The % operator keeps the sign of its left side, hence the second round: -10 stays -10, becomes
// 1590 after adding a turn and stays 1590, while 1610 ends as 10. The result is in 0..1599.
S32 s32Wrap(S32 s) { return ((s % TURN) + TURN) % TURN; }

// Called as a quick sweep begins to be placed, so that EXIT reaches vExit and can cancel it; the
// key is given back once the sweep is confirmed or dropped.
void vTakeExit(void)
{
    U_KEYBOARD_bRegisterKeys(HISTORY_MAILBOX, KEY_EXIT, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
}

// The 360 unit turns and its picture is fresh: deployed, not on its way up.
bool bMSSReady(void) { return s_tHistory.bMSSDeployed && !s_tPPI.bMSSRetracting.load(); }

// The heading offset edit needs EXIT as well, so a sweep that ends while that edit is enabled must
// leave the key registered.
void vReleaseExitUnlessHeadingOffset(void)
{
    if (s_tPPI.u32360HeadingOffsetEnabled.load() == 0)
        U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_EXIT);
}

// The flag makes T_N_HISTORY_vSetSweepingSetting pack the edge into "YASS", so one left set would
// put an old edge into a later write. -TURN lies outside 0..1599 and cannot be taken for a sector.
void vClearLeftEdge(void)
{
    s_tPPI.bQuickSweepLeftEdgeSet = FALSE;
    s_tPPI.s32QuickSweepLeftEdge = -TURN;
}

// ---- Zoom ----

// Steps a level within 0..u32Max; an unreadable level ends silently. The
// level, changed or not, is written back.
void vStep(FOURCHARID fcid, U32 u32Key, U32 u32Max, bool bNeedValid, bool bRefuseIn = false,
           std::atomic<U32>* pMirror = nullptr)
{
    U32 u32Level = 0;
    BOOLEAN bValid = FALSE;
    // With bNeedValid false, a level that was fetched but is marked invalid is still stepped. The
    // early return also leaves the mirror as it was.
    if (!H_DATABASE_bFetchU32(fcid, &u32Level, &bValid, nullptr) || (bNeedValid && !bValid))
        return;
    bool bChanged = false;
    // bRefuseIn blocks only this direction, so a picture that has grown too big can still be
    // zoomed out. With a maximum of 3, zooming in at level 3 gives the bad click and keeps 3.
    if (u32Key == KEY_ZOOM_IN && u32Level < u32Max && !bRefuseIn) {
        ++u32Level;
        bChanged = true;
    } else if (u32Key == KEY_ZOOM_OUT && u32Level > 0) {
        --u32Level;
        bChanged = true;
    }
    if (bChanged)
        vGood();
    else
        vBad();
    H_DATABASE_bUpdateValueU32(fcid, u32Level, P_NORMAL);
    // Keeps the in-memory copy equal to the database level; only the 360 zoom passes one.
    if (pMirror != nullptr)
        *pMirror = u32Level;
}

// Read under mutex 28, as the view task lays the windows out under it.
bool bBottomLockZoom(void)
{
    L_MUTEX_LockWait(RES_S_INFO);
    // Copied out so that the mutex is free again before the caller clicks or writes to the
    // database.
    const bool b = s_tHistory.SonarViewInfo.bBottomLockZoom != FALSE;
    L_MUTEX_Unlock(RES_S_INFO);
    return b;
}

// The order of the tests picks the level: with the cursor active the flankview and keelview panes
// have their own zoom, a 360 pane uses "PPIZ" with or without a cursor, and what is left shares
// "SSZL", which bottom lock zoom blocks. A flankview pane without an active cursor therefore ends
// at "SSZL".
void vZoom(const MSG_KEY_CHANGE* pMsg, LAYER_ID v, SPLIT_WINDOW_TYPE s)
{
    if (s_tHistory.bCursorActive && bFlankviewPane(v, s)) {
        vStep(FCID("ISIZ"), pMsg->key, MAX_CURSOR_ZOOM, false);
    } else if (b360Pane(v, s)) {
        const SWEEPING_SETTING_STATUS e = s_MSSObject.SweepingSetting;
        // Zoom is refused while an area is still being placed, and also during QUICK_SWEEP_ON.
        if (!bMSSReady() || !(e == SWEEP_SETTING_OFF || e == ISOLATE_SWEEP_ON || e == QUICK_SWEEP_IN_ISOLATE_ON)) {
            vBad();
            return;
        }
        U32 u32Level = 0;
        H_DATABASE_bFetchU32(FCID("PPIZ"), &u32Level, nullptr, nullptr);
        // Judged on the level before the step: at level 3 the ring has grown by 3 x 72 = 216
        // pixels, and zooming in is refused if that plus the display width reaches
        // PPI_MAX_SAMPLES.
        const bool bTooBig = u32Level * PPI_ZOOM_PIXELS + s_tPPI.PPIDisplayDescriptor.u32Width >= PPI_MAX_SAMPLES;
        vStep(FCID("PPIZ"), pMsg->key, MAX_PPI_ZOOM, false, bTooBig, &s_tPPI.u32PPIZoom);
    } else if (s_tHistory.bCursorActive && bKeelviewPane(v, s)) {
        vStep(FCID("IDIZ"), pMsg->key, MAX_CURSOR_ZOOM, false);
    } else if (bBottomLockZoom()) {
        vBad();
    } else {
        vStep(FCID("SSZL"), pMsg->key, MAX_CURSOR_ZOOM, true);
    }
}

// ---- Exit ----

void vExit(void)
{
    MSS_STATUS_DESCRIPTOR& m = s_MSSObject;
    if (m.SweepingSetting == ISOLATE_SWEEP_SETTING) {
        // T_N_HISTORY_vCreateIsolateSweepArea clears this flag and
        // T_N_HISTORY_vClearIsolateSweepArea sets it, so a cleared flag means there is a confirmed
        // area to fall back on.
        if (!m.bIsLastSweepFull) {
            // Back to the isolated area that was in force before.
            m.SweepingSetting = ISOLATE_SWEEP_ON;
            // Both values must be restored before the create call below, which copies the live
            // start and range into the saved ones; the other way round the abandoned edit would
            // become the saved area.
            m.s32SweepStart = m.s32SweepStartSaved;
            m.s32SweepRange = m.s32SweepRangeSaved;
            T_N_HISTORY_vCreateIsolateSweepArea();
            if (bSimulated())
                H_PPI_MOTOR_vSetSweepArea(m.s32SweepStart, m.s32SweepRange);
        } else {
            // No area was in force before the edit, so cancelling it goes back to the full sweep.
            T_N_HISTORY_vClearIsolateSweepArea();
        }
        vReleaseExitUnlessHeadingOffset();
    } else if (m.SweepingSetting == QUICK_SWEEP_SETTING) {
        m.SweepingSetting = SWEEP_SETTING_OFF;
        H_DATABASE_bUpdateValueS32(FCID("YASS"), 0, P_NORMAL);
        // -TURN is no valid sector and stands for "no start".
        m.s32SweepStart = -TURN;
        H_DATABASE_bUpdateValueBoolean(FCID("YQSO"), FALSE, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("YQSS"), -1, P_NORMAL);
        m.s32SweepRange = 0;
        if (bSimulated())
            H_PPI_MOTOR_vReturnFullSweep();
        vReleaseExitUnlessHeadingOffset();
    } else if (m.SweepingSetting == QUICK_SWEEP_IN_ISOLATE_SETTING) {
        // Only the inner quick sweep is cancelled; the isolated area around it stays in force and
        // is restored from the saved values.
        m.SweepingSetting = ISOLATE_SWEEP_ON;
        H_DATABASE_bUpdateValueS32(FCID("YASS"), ISOLATE_SWEEP_ON, P_NORMAL);
        m.s32SweepStart = m.s32SweepStartSaved;
        m.s32SweepRange = m.s32SweepRangeSaved;
        m.s32QuickSweepRangeInIsolate = 0;
        // The saved start is without the heading offset, which is added here: 1590 with an offset
        // of 44 sectors gives 3234 and wraps to 34.
        const S32 start = s32Wrap(m.s32SweepStartSaved + TURN + s32HeadingOffsetSectors());
        if (bSimulated()) {
            H_PPI_MOTOR_vSetSweepArea(start, m.s32SweepRange);
        } else {
            H_DATABASE_bUpdateValueS32(FCID("YQSS"), start, P_NORMAL);
            H_DATABASE_bUpdateValueS32(FCID("YQSR"), m.s32SweepRange, P_NORMAL);
        }
        vClearLeftEdge();
        vReleaseExitUnlessHeadingOffset();
    } else if (s_tEnhanceDialogs.bSweepEnhanceDialogActive) {
        g_sHistoryScreensCalls.pfnDestroySweepEnhanceDialog();
        vGood();
    } else if (s_tPPI.u32360HeadingOffsetEnabled.load() != 0) {
        // The unconfirmed angle is dropped; the confirmed one stays.
        H_DATABASE_bUpdateEverythingU32(FCID("MHLE"), 0, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
        S32 s32Confirmed = 0;
        // If the confirmed angle cannot be read, the edited one is left in place.
        if (H_DATABASE_bFetchS32(FCID("YMHL"), &s32Confirmed, nullptr, nullptr))
            s_tPPI.s32HeadingOffsetDegrees = s32Confirmed;
        T_N_HISTORY_vClearIsolateSweepArea();
        H_DATABASE_bUpdateValueS32(FCID("YQSS"), -1, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("YQSR"), -1, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("YQSO"), FALSE, P_NORMAL);
        // These are the two keys that T_N_HISTORY_vSetHeadingOffsetStartArea took. EXIT is
        // released directly, since vReleaseExitUnlessHeadingOffset would hold on to it while the
        // enabled flag still reads nonzero.
        U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_INFO);
        U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_EXIT);
    } else if (s_tEnhanceDialogs.bFvEnhanceDialogActive) {
        g_sHistoryScreensCalls.pfnDestroyFvEnhanceDialog();
        vGood();
    } else if (s_tEnhanceDialogs.bKvEnhanceDialogActive) {
        g_sHistoryScreensCalls.pfnDestroyKvEnhanceDialog();
        vGood();
    } else {
        vMakeCursorInactive();
        s_tHistory.bForceResample = TRUE;
        vGood();
    }
}

// ---- Cursor key ----

void vDialog(const MSG_KEY_CHANGE* pMsg, std::atomic<S32>& active, S32 n, const FOURCHARID* pKeys,
             FOURCHARID fcidContour)
{
    // Items count from 1 and index pKeys directly, so the table must have entries 1 to n. North
    // and south move between items without wrapping; east and west change the value of the current
    // one.
    const S32 d = active.load();
    switch (pMsg->cursor) {
    case CURSOR_NORTH:
        if (d > 1) {
            active = d - 1;
            vGood();
        } else {
            vBad();
        }
        return;
    case CURSOR_SOUTH:
        if (d < n) {
            active = d + 1;
            vGood();
        } else {
            vBad();
        }
        return;
    case CURSOR_EAST:
    case CURSOR_WEST:
        break;
    default:
        // Diagonal presses are dropped without a click.
        return;
    }
    // Guards the table access below against an item number outside 1..n.
    if (d < 1 || d > n) {
        vBad();
        return;
    }
    const bool bUp = pMsg->cursor == CURSOR_EAST;
    U32 v = 0;
    // An unreadable value counts as 0: for item 1 east then stores 1, while west is refused.
    H_DATABASE_bFetchU32(pKeys[d], &v, nullptr, nullptr);
    FOURCHARID fcid = pKeys[d];
    bool bOk = false;
    if (d == 1 || d == 2) {
        // The test is on the old value, so these two items move within 1..20: 19 may go up to 20,
        // 2 may go down to 1.
        bOk = bUp ? v <= 19 : v >= 2;
        v = bUp ? v + 1 : v - 1;
    } else if (d == 3) {
        // This item moves within 0..3. Going down from 0 wraps v to a huge number, but bOk is
        // false then and nothing is written.
        bOk = bUp ? v <= 2 : v >= 1;
        v = bUp ? v + 1 : v - 1;
    } else if (d == 4 && fcidContour != 0) {
        // An on/off item: east works only while the low byte is 0 and west only while it is not.
        // The state is read from pKeys[4], but the new 0 or 1 is stored under fcidContour.
        bOk = bUp ? (v & 0xFF) == 0 : (v & 0xFF) != 0;
        v = bUp ? 1 : 0;
        fcid = fcidContour;
    }
    if (!bOk) {
        vBad();
        return;
    }
    H_DATABASE_bUpdateValueU32(fcid, v, P_NORMAL);
    vGood();
}

// An area runs from its start towards lower sector numbers. North narrows it and south widens it
// about its middle, east and west turn it. Outside simulation only s_MSSObject changes here; the
// unit gets the area once INFO confirms it.
void vSweepAreaEdit(const MSG_KEY_CHANGE* pMsg)
{
    MSS_STATUS_DESCRIPTOR& m = s_MSSObject;
    const S32 s = std::min<S32>((S32)std::min<U32>(pMsg->count, (U32)MAX_EDIT_STEP), MAX_EDIT_STEP);
    const CURSOR_POSITION c = pMsg->cursor;
    if (c == CURSOR_NORTH) {
        // Start 500 and range 444 cover 500 down to 56; a step of 10 gives start 490 and range
        // 424, so 490 down to 66, and both edges have moved in by 10. A range that hits the limit
        // leaves the start alone: 60 becomes 44 here.
        m.s32SweepRange -= 2 * s;
        if (m.s32SweepRange < MIN_AREA)
            m.s32SweepRange = MIN_AREA;
        else
            m.s32SweepStart -= s;
    } else if (c == CURSOR_SOUTH) {
        m.s32SweepRange += 2 * s;
        // The same at the upper end: 790 plus 20 is cut to 798 and the start stays.
        if (m.s32SweepRange >= MAX_AREA)
            m.s32SweepRange = MAX_AREA;
        else
            m.s32SweepStart += s;
    } else if (bEast(c)) {
        m.s32SweepStart += s;
    } else if (bWest(c)) {
        m.s32SweepStart -= s;
    }
    // Turning past sector 0 in either direction comes back into 0..1599.
    m.s32SweepStart = s32Wrap(m.s32SweepStart);
    if (bSimulated())
        H_PPI_MOTOR_vSetSweepArea(m.s32SweepStart, m.s32SweepRange);
}

void vHeadingOffsetEdit(const MSG_KEY_CHANGE* pMsg)
{
    const S32 s = (S32)std::min<U32>(pMsg->count, (U32)MAX_EDIT_STEP);
    // Stays set until INFO confirms the angle in vInfo.
    s_tPPI.bMSSDataLocked = TRUE;
    // The work is done on a copy and stored once, already clamped, so other tasks never read an
    // angle beyond the limit from this edit. With 25 degrees a step of 10 gives 35 and stores 30.
    // "YMHL" is untouched until INFO.
    S32 o = s_tPPI.s32HeadingOffsetDegrees.load();
    if (bEast(pMsg->cursor))
        o += s;
    else if (bWest(pMsg->cursor))
        o -= s;
    s_tPPI.s32HeadingOffsetDegrees = std::clamp(o, -MAX_HEADING_OFFSET, MAX_HEADING_OFFSET);
    if (bSimulated())
        H_PPI_MOTOR_vSetSweepArea(s_MSSObject.s32SweepStart, s_MSSObject.s32SweepRange);
}

// An open dialog takes the key in whatever view is shown. On a 360 pane the two edits come next,
// and they do not ask whether the unit is ready, while the ordinary 360 cursor does.
void vCursor(const MSG_KEY_CHANGE* pMsg, LAYER_ID v, SPLIT_WINDOW_TYPE s)
{
    if (s_tEnhanceDialogs.bFvEnhanceDialogActive) {
        vDialog(pMsg, s_tEnhanceDialogs.s32ActiveDialogItem, 4, s_fcidFvEnhanceId, FCID("SITM"));
    } else if (s_tEnhanceDialogs.bSweepEnhanceDialogActive) {
        vDialog(pMsg, s_tEnhanceDialogs.s32ActiveSweepDialogItem, 4, s_fcidSweepEnhanceId, FCID("SMTM"));
    } else if (s_tEnhanceDialogs.bKvEnhanceDialogActive) {
        // This dialog has three items and no contour key.
        vDialog(pMsg, s_tEnhanceDialogs.s32KvActiveDialogItem, 3, s_fcidKvEnhanceId, 0);
    } else if (!b360Pane(v, s)) {
        vCursorKey(pMsg);
    } else if (s_MSSObject.SweepingSetting == ISOLATE_SWEEP_SETTING) {
        vSweepAreaEdit(pMsg);
    } else if (s_tPPI.u32360HeadingOffsetEnabled.load() != 0) {
        vHeadingOffsetEdit(pMsg);
    } else if (s_MSSObject.SweepingSetting == QUICK_SWEEP_SETTING ||
               s_MSSObject.SweepingSetting == QUICK_SWEEP_IN_ISOLATE_SETTING) {
        // A quick sweep takes its edges from the sweep line through INFO, so the cursor has
        // nothing to move meanwhile.
        vBad();
    } else if (!bMSSReady()) {
        vBad();
    } else {
        v360CursorKey(pMsg);
    }
}

// ---- Info (360 views) ----

void vQuickSweepKeys(S32 start, S32 range)
{
    // Start and range go in before "YQSO", so they are in place when the quick sweep is switched
    // on.
    H_DATABASE_bUpdateValueS32(FCID("YQSS"), start, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("YQSR"), range, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("YQSO"), 1, P_NORMAL);
}

// Used while the sweep is still being placed, which is why "YQSO" is not written, unlike in
// vQuickSweepKeys.
void vSendQuickSweep(S32 start, S32 range)
{
    if (bSimulated()) {
        H_PPI_MOTOR_vSetSweepArea(start, range);
    } else {
        H_DATABASE_bUpdateValueS32(FCID("YQSS"), start, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("YQSR"), range, P_NORMAL);
    }
}

// The sweep line P becomes one edge of a quick sweep inside the isolated
// area, the area's edge the transducer came from the other; narrower than
// MIN_AREA is refused (unless the line sits on the area's start).
void vQuickSweepInIsolate(S32 P, S32 o)
{
    MSS_STATUS_DESCRIPTOR& m = s_MSSObject;
    const S32 S = m.s32SweepStart, R = m.s32SweepRange;
    if (s_tPPI.bClockwise.load()) {
        // The area runs from S down to S - R, and Q is the part from P to its far edge. With S
        // 100, R 444 and P 1500 the area crosses sector 0: 1500 + 444 - 100 = 1844, less a turn is
        // 244.
        S32 Q = P + R - S;
        if (S < P)
            Q -= TURN;
        if (S != P && Q < MIN_AREA) {
            vBad();
            return;
        }
        vTakeExit();
        // The display start is kept without the heading offset; only the value sent below includes
        // it.
        m.s32SweepDisplayStart = s32Wrap(P);
        log_me("quick sweep in isolated area: start %d range %d\n", (int)m.s32SweepDisplayStart, (int)Q);
        m.s32QuickSweepRangeInIsolate = Q;
        T_N_HISTORY_vSetSweepingSetting(QUICK_SWEEP_IN_ISOLATE_SETTING);
        vSendQuickSweep(s32Wrap(m.s32SweepDisplayStart + TURN + o), Q);
        vClearLeftEdge();
    } else {
        // The other part, from S down to P. The same numbers give 100 - 1500 + 1600 = 200, and 200
        // + 244 is the full 444.
        S32 Q = S - P;
        if (S < P)
            Q += TURN;
        if (S != P && Q < MIN_AREA) {
            vBad();
            return;
        }
        vTakeExit();
        // INFO accepts the sweep only when this range exceeds MIN_AREA, so an older range must not
        // survive here.
        m.s32SweepDisplayRange = 0;
        s_tPPI.s32QuickSweepLeftEdge = P;
        m.s32SweepDisplayStart = S;
        m.s32QuickSweepRangeInIsolate = Q;
        // Edge and flag must be set before T_N_HISTORY_vSetSweepingSetting, which packs the edge
        // into "YASS".
        s_tPPI.bQuickSweepLeftEdgeSet = TRUE;
        log_me("quick sweep in isolated area: range %d\n", (int)Q);
        T_N_HISTORY_vSetSweepingSetting(QUICK_SWEEP_IN_ISOLATE_SETTING);
        vSendQuickSweep(s32Wrap(S + TURN + o), Q);
    }
}

// INFO steps through the settings. From the full sweep it starts a quick sweep, then confirms it,
// then ends it. From an isolated area it does the same with an inner quick sweep and returns to
// the area. During an area edit it confirms the area.
void vInfo(void)
{
    MSS_STATUS_DESCRIPTOR& m = s_MSSObject;
    if (!s_tHistory.bMSSDeployed) {
        vBad();
        return;
    }
    if (s_tPPI.u32360HeadingOffsetEnabled.load() != 0) {
        const S32 o = s_tPPI.s32HeadingOffsetDegrees.load();
        H_DATABASE_bUpdateValueS32(FCID("YMHL"), o, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("SMHL"), o, P_NORMAL);
        s_tPPI.bMSSDataLocked = FALSE;
        log_me("heading offset confirmed: %d degrees\n", (int)o);
        vGood();
        // Returns before the switch, so confirming an angle changes neither the sweep setting nor
        // "YSPL". The edit stays enabled until EXIT ends it.
        return;
    }
    const S32 o = s32HeadingOffsetSectors();
    // Read once, so the refusal test and the stored edge use the same position of a line that
    // keeps moving.
    const S32 P = s_tPPI.s32PPISector.load();
    switch (m.SweepingSetting) {
    case SWEEP_SETTING_OFF:
        vTakeExit();
        m.SweepingSetting = QUICK_SWEEP_SETTING;
        m.s32SweepRange = 0;
        m.s32SweepStart = s32Wrap(P + TURN + o);
        H_DATABASE_bUpdateValueS32(FCID("YASS"), QUICK_SWEEP_SETTING, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("YQSS"), m.s32SweepStart, P_NORMAL);
        if (bSimulated())
            H_PPI_MOTOR_vSweepAreaStart();
        break;
    case QUICK_SWEEP_SETTING:
        // Exactly 44 sectors is still refused; the setting then stays as it is and INFO can be
        // pressed again later.
        if (m.s32SweepRange > MIN_AREA) {
            m.SweepingSetting = QUICK_SWEEP_ON;
            m.SweepStatus = SWEEP_IN_AREA;
            H_DATABASE_bUpdateValueS32(FCID("YASS"), QUICK_SWEEP_ON, P_NORMAL);
            const S32 start = s32Wrap(m.s32SweepStart + TURN + o);
            // States other than STATE_NORMAL_RUN go to the motor call here, a wider set than
            // bSimulated covers.
            if (s_tHistory.u32SystemState == STATE_NORMAL_RUN)
                vQuickSweepKeys(start, m.s32SweepRange);
            else
                H_PPI_MOTOR_vSetSweepArea(start, m.s32SweepRange);
            U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_EXIT);
        } else {
            vBad();
        }
        break;
    case QUICK_SWEEP_ON:
        m.SweepStatus = FULL_SWEEP;
        m.SweepingSetting = SWEEP_SETTING_OFF;
        H_DATABASE_bUpdateValueS32(FCID("YASS"), 0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("YQSS"), -1, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("YQSR"), -1, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("YQSO"), FALSE, P_NORMAL);
        m.s32SweepRange = 0;
        s_tHistory.u32PPIViewOffset = s_tHistory.u32PPIViewOffsetSaved.load();
        m.s32SweepDisplayRange = 0;
        m.s32SweepStart = -TURN;
        m.s32SweepDisplayStart = -TURN;
        if (bSimulated())
            H_PPI_MOTOR_vReturnFullSweep();
        break;
    case QUICK_SWEEP_IN_ISOLATE_SETTING:
        // The inner sweep is measured by the display range, because s32SweepRange still holds the
        // isolated area around it.
        if (m.s32SweepDisplayRange > MIN_AREA) {
            m.SweepingSetting = QUICK_SWEEP_IN_ISOLATE_ON;
            H_DATABASE_bUpdateValueS32(FCID("YASS"), QUICK_SWEEP_IN_ISOLATE_ON, P_NORMAL);
            const S32 start = s32Wrap(m.s32SweepDisplayStart + TURN + o);
            if (s_tHistory.u32SystemState == STATE_NORMAL_RUN)
                vQuickSweepKeys(start, m.s32SweepDisplayRange);
            else
                H_PPI_MOTOR_vSetSweepArea(start, m.s32SweepDisplayRange);
            vClearLeftEdge();
            U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_EXIT);
        } else {
            vBad();
        }
        break;
    case QUICK_SWEEP_IN_ISOLATE_ON:
        m.SweepingSetting = ISOLATE_SWEEP_ON;
        H_DATABASE_bUpdateValueS32(FCID("YASS"), ISOLATE_SWEEP_ON, P_NORMAL);
        // The saved values are those of the last confirmed area, so the isolated sweep resumes
        // exactly as it was.
        m.s32SweepStart = m.s32SweepStartSaved;
        m.s32SweepRange = m.s32SweepRangeSaved;
        m.s32QuickSweepRangeInIsolate = 0;
        vClearLeftEdge();
        if (bSimulated()) {
            H_PPI_MOTOR_vSetSweepArea(s32Wrap(m.s32SweepStartSaved + TURN + o), m.s32SweepRangeSaved);
        } else {
            H_DATABASE_bUpdateValueS32(FCID("YQSS"), -1, P_NORMAL);
            H_DATABASE_bUpdateValueS32(FCID("YQSR"), -1, P_NORMAL);
            H_DATABASE_bUpdateValueBoolean(FCID("YQSO"), FALSE, P_NORMAL);
        }
        break;
    case ISOLATE_SWEEP_SETTING:
        m.SweepStatus = SWEEP_IN_AREA;
        // Saves the edited area as the one in force and writes its keys; EXIT has nothing left to
        // cancel after that.
        T_N_HISTORY_vCreateIsolateSweepArea();
        U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_EXIT);
        break;
    case ISOLATE_SWEEP_ON:
        vQuickSweepInIsolate(P, o);
        break;
    default:
        break;
    }
    // Reached after a refused press too, in which case the unchanged status is written again.
    H_DATABASE_bUpdateValueU32(FCID("YSPL"), (U32)m.SweepStatus, P_NORMAL);
}

} // namespace

namespace t_n_history {

void vHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    // A statement on screen answers first to the keys it owns.
    if (T_N_HISTORY_CONF_bHandleKeys(pMsg))
        return;
    // View and split are read once, so the pane tests further down work on one pair of values.
    const LAYER_ID v = U_VIEW_eCurrentView();
    const SPLIT_WINDOW_TYPE s = U_VIEW_eCurrentSplit();
    switch (pMsg->key) {
    case KEY_ZOOM_IN:
    case KEY_ZOOM_OUT:
        vZoom(pMsg, v, s);
        break;
    case KEY_EXIT:
        vExit();
        break;
    case KEY_CURSOR:
        vCursor(pMsg, v, s);
        break;
    case KEY_INFO:
        vInfo();
        break;
    default:
        break;
    }
}

} // namespace t_n_history
