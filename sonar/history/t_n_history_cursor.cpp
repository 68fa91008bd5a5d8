// The sonar cursor of the scrolling panes (see the header). The 360 picture
// has its own cursor with a radius limit; it is not handled here.
#include "sonar/history/t_n_history_cursor.h"

#include "sonar/dsp/s_types.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_ppi_private.h"
#include "sonar/history/t_n_history_sweep_private.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/sonar_neighbours.h"
#include "sonar/ping/t_n_ping.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "kernel/error.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_info_bar.h"
#include "ui/u_view.h"
#include "util/datum.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace t_n_history {
// Top is the larger number of the two vertical edges, since y counts up. Until a draw callback has
// written the edges they are all zero, and an activation then puts the cursor at 0, 0.
CURSOR_WINDOW CursorWindow;
// Frame pixels, y counting up from the bottom row.
static POINT s_CurrentCursorPosition = {0, 0};
// The playback mode put aside while the cursor holds the playback.
static U32 s_u32OldPlaybackMode = PLAYBACK_MODE_FORWARD;

// Without this, a later vMakeCursorInactive during playback would bring back the mode saved by an
// earlier activation.
void vForgetOldPlaybackMode(void) { s_u32OldPlaybackMode = PLAYBACK_MODE_FORWARD; }
} // namespace t_n_history

using namespace t_n_history;

namespace {

constexpr const char* SOURCE = "t_n_history_cursor";

// Caps a single move: a repeat count of 350 moves the cursor 200 pixels. It also keeps the
// unsigned count small enough for the cast to S32.
constexpr U32 MAX_STEP = 200;
constexpr S32 MERCATOR_HALF_WORLD = 20038300; // Mercator metres east or west of Greenwich
// One full turn round the earth, twice the half world; added or subtracted once to bring a
// position back over the 180 degree meridian.
constexpr S32 MERCATOR_WORLD = 40076600;
constexpr U32 U32_FLANKVIEW_ZOOM_KEYS = KEY_ZOOM_IN | KEY_ZOOM_OUT;

// Callers use the store pointer straight after their null check with no else branch, so they
// depend on the noreturn promise.
[[noreturn]] void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error(SOURCE, u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

LAYER_ID eView(void) { return U_VIEW_eCurrentView(); }
SPLIT_WINDOW_TYPE eSplit(void) { return U_VIEW_eCurrentSplit(); }

bool bIn(LAYER_ID v, std::initializer_list<LAYER_ID> views)
{
    return std::find(views.begin(), views.end(), v) != views.end();
}

// The view alone does not decide it: in a combined view the answer depends on which half is
// current. The side-looking pane is the left half beside the chart but the right half beside
// Keelview or 2D.
bool bFlankviewPane(void)
{
    const LAYER_ID v = eView();
    const SPLIT_WINDOW_TYPE s = eSplit();
    return v == VIEW_SIDEVIEW || (v == VIEW_CHART_PLUS_FLANKVIEW && s == SPLIT_LEFT_WINDOW) ||
           (bIn(v, {VIEW_KEELVIEW_PLUS_FLANKVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, VIEW_FLANKVIEW_PLUS_2D}) &&
            s == SPLIT_RIGHT_WINDOW);
}

// Keelview is the left half except beside 2D alone, where it is the right. For one view and split
// at most one of this test and bFlankviewPane is true.
bool bKeelviewPane(void)
{
    const LAYER_ID v = eView();
    const SPLIT_WINDOW_TYPE s = eSplit();
    return v == VIEW_KEELVIEW ||
           (bIn(v, {VIEW_CHART_PLUS_KEELVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D}) &&
            s == SPLIT_LEFT_WINDOW) ||
           (v == VIEW_KEELVIEW_PLUS_2D && s == SPLIT_RIGHT_WINDOW);
}

// The side-looking panes scroll downwards.
bool bVerticalPane(void) { return bFlankviewPane(); }

void vClick(const MSG_KEY_CHANGE* pMsg)
{
    // A held key arrives with a growing repeat count, so the click sounds on the first press and
    // not on the repeats.
    if (pMsg->count == 1)
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// The store of a window's beam: beams 0-3 their own; Keelview (5) beam 3's
// with the single-element side transducer, else beam 2's; a blend the first
// of beams 0-3 blending into it that has one.
FULL_SCREEN_TSU* pStoreOfBeam(BEAM beam)
{
    if (beam < SONAR_STORED_BEAMS)
        return s_tHistory.sBeamInfo[beam].pTSUStore;
    if (beam == CH_BEAM_KEELVIEW)
        return s_tHistory.sBeamInfo[s_tHistory.db_TransducerSelectArray[1].load() == 15 ? 3 : 2].pTSUStore;
    // A beam that blends into the wanted one but has no store is passed over, so a later beam can
    // still supply it.
    for (BEAM b = 0; b < SONAR_STORED_BEAMS; ++b)
        if (s_tHistory.sBeamInfo[b].beamBlend == beam && s_tHistory.sBeamInfo[b].pTSUStore != nullptr)
            return s_tHistory.sBeamInfo[b].pTSUStore;
    // Null is a possible answer, and the horizontal mapping treats it as fatal.
    return nullptr;
}

// The ring index of the column d pings back from the newest.
U32 u32ColumnBack(U32 u32NextFree, S32 d)
{
    // The newest ping sits just before the next free column: with 5 as next free, d = 0 gives
    // index 4 and d = 4 gives index 0.
    S32 index = (S32)u32NextFree - 1 - d;
    // True exactly when the index has gone below zero. With 5 as next free and d = 7 the index is
    // -3 and becomes TSU_STORE_COLUMNS - 3, the ring's older end.
    if ((S32)u32NextFree - d <= 0)
        index += (S32)TSU_STORE_COLUMNS;
    // The wrap above is done once, so a distance of more than a whole lap would still be negative;
    // the clamp keeps every result inside the array.
    return (U32)std::clamp<S32>(index, 0, (S32)TSU_STORE_COLUMNS - 1);
}

// What the mappings read of the windows, copied under mutex 28: the view
// task lays the windows out again under it.
struct WINDOWS_READ {
    BEAM Beam0;
    float fLower[SONAR_WINDOWS];
    float fUpper[SONAR_WINDOWS];
    BOOLEAN bBottomLockZoom;
};

// Returning a copy keeps the lock short: it is released before the callers do their arithmetic or
// write to the data store, and the limits they use all come from one layout.
WINDOWS_READ tReadWindows(void)
{
    WINDOWS_READ w{};
    L_MUTEX_LockWait(RES_S_INFO);
    w.Beam0 = s_tHistory.SonarViewInfo.Window[0].Beam;
    for (U32 n = 0; n < SONAR_WINDOWS; ++n) {
        w.fLower[n] = s_tHistory.SonarViewInfo.Window[n].fLowerDisplayedMetres;
        w.fUpper[n] = s_tHistory.SonarViewInfo.Window[n].fUpperDisplayedMetres;
    }
    w.bBottomLockZoom = s_tHistory.SonarViewInfo.bBottomLockZoom;
    L_MUTEX_Unlock(RES_S_INFO);
    return w;
}

// The readouts format these by their type, which the first write sets.
void vPublishFloat(FOURCHARID fcid, float fValue, DATA_TYPE eType)
{
    H_DATABASE_bUpdateEverythingFloat(fcid, fValue, P_NORMAL, eType, nullptr, DB_TIMEOUT_NEVER);
}

// Must run before vUpdateCursorDepthHorizScroll, which reads the row back from "ICPY" and not from
// the variable.
void vPublishPixel(void)
{
    H_DATABASE_bUpdateValueS32(FCID("ICPX"), s_CurrentCursorPosition.x, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ICPY"), s_CurrentCursorPosition.y, P_NORMAL);
}

// Shared by activation and movement, so each press republishes everything under the cursor. The
// horizontal mapping is told where the newest column is; the vertical one takes its newest row
// from CursorWindow itself.
void vMapAndPublish(void)
{
    if (bVerticalPane())
        vUpdateSonarCursorPositionVerticalScroll();
    else
        vUpdateSonarCursorPositionHorizScroll((U32)CursorWindow.s32ClipRight.load());
}

// Three flags share one registration of the zoom keys. The test has to come before the caller
// raises its own flag, or the keys would not be registered at all.
void vTakeZoomKeys(void)
{
    if (!bKeysHeld(KEYS_HELD_ZOOM) && !bKeysHeld(KEYS_HELD_FV_ZOOM) && !bKeysHeld(KEYS_HELD_KV_ZOOM))
        U_KEYBOARD_bRegisterKeys(HISTORY_MAILBOX, U32_FLANKVIEW_ZOOM_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                                 REGISTER_VIEW);
}

void vActivate(const MSG_KEY_CHANGE* pMsg)
{
    const WINDOW_LOCATION w = CursorWindow.tGet();
    // The mean of the edges in whole pixels: edges 0 and 797 give 398. The position is set before
    // the mapping below, which reads it.
    s_CurrentCursorPosition.x = (w.s32ClipLeft + w.s32ClipRight) / 2;
    s_CurrentCursorPosition.y = (w.s32ClipTop + w.s32ClipBottom) / 2;
    vMapAndPublish();
    U_KEYBOARD_bRegisterKeys(HISTORY_MAILBOX, KEY_EXIT, KEY_DOWN, TRUE, TRUE, CURSOR_8, REGISTER_VIEW);
    s_tHistory.bCursorActive = TRUE;
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
    if (s_tHistory.u32SystemState == STATE_PLAYBACK) {
        U32 u32Mode = 0;
        // If the fetch fails the mode saved before stays, which is forward unless an earlier
        // activation changed it. The save has to precede the write of the paused mode, or that
        // would be what is restored later.
        if (H_DATABASE_bFetchU32(FCID("CPSP"), &u32Mode, nullptr, nullptr))
            s_u32OldPlaybackMode = u32Mode;
        H_DATABASE_bUpdateValueU32(FCID("CPSP"), PLAYBACK_MODE_PAUSED, P_NORMAL);
    }
    H_DATABASE_bUpdateValueU32(FCID("ISIZ"), 0, P_NORMAL);
    if (bFlankviewPane()) {
        vTakeZoomKeys();
        // The flag records that the cursor wants the zoom keys, which is how vMakeCursorInactive
        // knows to give them back.
        vSetKeysHeld(KEYS_HELD_FV_ZOOM, TRUE);
    }
    H_DATABASE_bUpdateValueU32(FCID("IDIZ"), 0, P_NORMAL);
    if (bKeelviewPane()) {
        vTakeZoomKeys();
        vSetKeysHeld(KEYS_HELD_KV_ZOOM, TRUE);
    }
    vClick(pMsg);
}

void vMove(const MSG_KEY_CHANGE* pMsg)
{
    const S32 step = (S32)std::min(pMsg->count, MAX_STEP);
    // A reference, so the steps below change the shared position in place; it may lie outside the
    // window until the clamps near the end.
    POINT& p = s_CurrentCursorPosition;
    switch (pMsg->cursor) {
    case CURSOR_NORTH: case CURSOR_NORTH_EAST: case CURSOR_NORTH_WEST: p.y += step; break;
    case CURSOR_SOUTH: case CURSOR_SOUTH_EAST: case CURSOR_SOUTH_WEST: p.y -= step; break;
    default: break;
    }
    // The direction is kept apart from the step because the jumps over the divider below need to
    // know which way the cursor was going.
    int dx = 0;
    switch (pMsg->cursor) {
    case CURSOR_NORTH_EAST: case CURSOR_EAST: case CURSOR_SOUTH_EAST: dx = 1; break;
    case CURSOR_NORTH_WEST: case CURSOR_WEST: case CURSOR_SOUTH_WEST: dx = -1; break;
    default: break;
    }
    p.x += dx * step;
    const LAYER_ID v = eView();
    // Steps over the divider between the zoomed and unzoomed halves. With an unzoomed width of 400
    // the gap is 397 to 399: moving right from 396 by 1 lands on 400, moving left lands on 396,
    // the zoomed half's newest column in the mapping.
    if (v == VIEW_SONAR_ZOOM && dx != 0) {
        const S32 lo = 796 - (S32)s_tHistory.u32UnZoomedWidth, hi = 800 - (S32)s_tHistory.u32UnZoomedWidth;
        if (p.x > lo && p.x < hi)
            p.x = dx > 0 ? hi : lo;
    } else if (v == VIEW_DUAL_BEAM && dx != 0 && p.x >= 398 && p.x <= 400) {
        // The same jump for the two beams: 398 to 400 are the divider, and 397 is the right edge
        // that the mapping uses for the left beam.
        p.x = dx > 0 ? 401 : 397;
    }
    const WINDOW_LOCATION w = CursorWindow.tGet();
    // std::clamp needs its low limit not above its high one, and the edges may come from two
    // different frames, so the high limit is raised to the low one where they cross.
    p.x = std::clamp(p.x, w.s32ClipLeft, std::max(w.s32ClipLeft, w.s32ClipRight));
    // Bottom is the low limit here because y counts up from the bottom row.
    p.y = std::clamp(p.y, w.s32ClipBottom, std::max(w.s32ClipBottom, w.s32ClipTop));
    vMapAndPublish();
    vClick(pMsg);
}

// "ICMD" and "ICMB" from the working offset's length and the accepted
// offset's direction (degrees clockwise from the top of the picture).
void vPublish360RangeAndBearing(void)
{
    const PPI_DISPLAY_DESCRIPTOR& d = s_tPPI.PPIDisplayDescriptor;
    const double r = std::hypot((double)s_tPPI.pt360CursorOffset.x, (double)s_tPPI.pt360CursorOffset.y);
    float fRange = 0.0f, fBearing = 0.0f;
    // Inside twice the centre radius both readouts stay zero. The width is tested because it is
    // the divisor below.
    if (r > 2.0 * d.u32CenterRadius && d.u32Width != 0) {
        // Range starts at the rim of the centre circle. With a centre radius of 10, a width of 200
        // and a lower limit of 50 m, a length of 110 gives 100 * 50 / 200 = 25 m.
        fRange = (float)std::fabs((r - d.u32CenterRadius) * tReadWindows().fLower[4] / d.u32Width);
        const double x = d.s32CursorOffset.x, y = d.s32CursorOffset.y;
        // The offset is centre minus cursor, so up and right are negative. Offset (-10, -10) is up
        // and right and gives 45; (-10, 10) gives -45, then 135 by the last correction; (10, -10)
        // gets both corrections and ends at 315. A zero y would divide by zero, so it starts from
        // 90.
        double a = y == 0 ? 90.0 : std::atan(x / y) * 180.0 / M_PI;
        if (x > 0 || (x == 0 && y > 0))
            a += 180.0;
        if (x * y < 0)
            a += 180.0;
        fBearing = (float)std::fabs(a);
    }
    vPublishFloat(FCID("ICMD"), fRange, D_DEPTH);
    vPublishFloat(FCID("ICMB"), fBearing, D_HEADING);
}

bool bFetchValidFloat(FOURCHARID fcid, float* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(fcid, p, &bValid, nullptr) && bValid;
}

// Under mutex 101, as the 360 drawing reads it.
void vClearCursorWaypoint(void)
{
    L_MUTEX_LockWait(RES_MSS_VIEW);
    s_tPPI.u32CursorWaypoint = NO_CURSOR_WAYPOINT;
    SONAR_NEIGHBOURS_vUpdateCursorWaypoint(NO_CURSOR_WAYPOINT);
    L_MUTEX_Unlock(RES_MSS_VIEW);
}

// The chart position under the 360 cursor, when the picture is laid over
// the boat's surroundings ("SNIM"): the accepted offset turned from the
// heading-up picture to north-up and scaled from pixels to Mercator metres
// round the boat (or round the frozen picture's boat).
void vPublish360Position(void)
{
    BOOLEAN bNavIn360 = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("SNIM"), &bNavIn360, nullptr, nullptr) || !bNavIn360)
        return;
    const bool bSimulated = s_tHistory.u32SystemState == STATE_SIMULATION ||
        s_tHistory.u32SystemState == STATE_POINT_OF_SALE;
    POINT ptBoat{0, 0};
    BOOLEAN bFixValid = FALSE;
    // Latitude goes to y and longitude to x. A pair that was fetched but is not valid counts as no
    // boat position.
    const bool bBoat = H_DATABASE_bFetchS32Pair(FCID("ILAT"), &ptBoat.y, FCID("ILON"), &ptBoat.x, &bFixValid) &&
                       bFixValid;
    float fCompass = 0.0f;
    const bool bCompass = bFetchValidFloat(FCID("IHDC"), &fCompass);
    // The frozen picture's boat was written before the flag was raised.
    const bool bLocked = s_tPPI.bLockedPosValid.load() != FALSE;
    // A live position needs a fix and a compass heading, though a simulated one does without the
    // compass; a frozen picture needs neither.
    if (!((bBoat && (bCompass || bSimulated)) || bLocked))
        return;
    // A failed fetch leaves FALSE, so the cursor then counts as inactive and its waypoint is
    // cleared. The position is still published below.
    BOOLEAN bActive = FALSE;
    H_DATABASE_bFetchBoolean(FCID("ICAC"), &bActive, nullptr, nullptr);
    s_tHistory.bCursorActive = bActive;
    if (!bActive)
        vClearCursorWaypoint();
    float fHeading = fCompass;
    if (bSimulated)
        H_DATABASE_bFetchFloat(FCID("IHDG"), &fHeading, nullptr, nullptr);
    // Comes last so that the frozen heading and position replace the live or simulated ones
    // together; mixing them would turn the offset about the wrong boat.
    if (bLocked) {
        fHeading = s_tPPI.fLockedHeading;
        ptBoat = s_tPPI.ptLockedPosition;
    }
    const float fPixelsPerMM = s_tPPI.fPPIPixelsPerMM.load();
    if (!(fPixelsPerMM > 0.0f))
        return; // no picture drawn yet: no scale to measure with
    GP_ROTCONTEXT rc{};
    // Turning by 360 minus the heading undoes the heading-up picture: a heading of 90 gives an
    // angle of 270.
    gr_SetRotationAngle(&rc, 360.0 - (double)fHeading);
    const POINT o = s_tPPI.PPIDisplayDescriptor.s32CursorOffset;
    SINT rx = 0, ry = 0;
    gr_RotatePoint(&rc, o.x, o.y, &rx, &ry);
    // Pixels divided by pixels per metre: 50 pixels at 0.5 give 100 m.
    const S32 dx = (S32)((float)rx / fPixelsPerMM + 0.5f);
    const S32 dy = (S32)((float)ry / fPixelsPerMM + 0.5f);
    // Subtracted because the offset is centre minus cursor. The sum is 64-bit and is wrapped
    // before the cast: a boat at 20038000 with dx = -500 gives 20038500, past the half world, and
    // becomes -20038100.
    S64 x = (S64)ptBoat.x - dx;
    if (x > MERCATOR_HALF_WORLD)
        x -= MERCATOR_WORLD;
    else if (x < -MERCATOR_HALF_WORLD)
        x += MERCATOR_WORLD;
    const S32 y = ptBoat.y - dy;
    H_DATABASE_bUpdateValueS32(FCID("ICLN"), (S32)x, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ICLT"), y, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("ICLV"), TRUE, P_NORMAL);
}

void v360Activate(const MSG_KEY_CHANGE* pMsg)
{
    PPI_DISPLAY_DESCRIPTOR& d = s_tPPI.PPIDisplayDescriptor;
    s_tPPI.pt360CursorOffset = POINT{0, 0};
    H_DATABASE_bUpdateValueS32(FCID("ICPX"), d.CenterX, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ICPY"), d.CenterY, P_NORMAL);
    if (s_MSSObject.SweepingSetting > ISOLATE_SWEEP_SETTING && s_tPPI.u32PPIZoom.load() != 0)
        d.s32CursorOffset = POINT{0, 0};
    else
        d.s32CursorOffset = POINT{d.CenterX, d.CenterY};
    // Stays set until the first v360Move clears it.
    s_tPPI.bCursorInitWithNoMove = TRUE;
    U_KEYBOARD_bRegisterKeys(HISTORY_MAILBOX, KEY_EXIT, KEY_DOWN, TRUE, TRUE, CURSOR_8, REGISTER_VIEW);
    s_tHistory.bCursorActive = TRUE;
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
    vClick(pMsg);
}

void v360Move(const MSG_KEY_CHANGE* pMsg)
{
    PPI_DISPLAY_DESCRIPTOR& d = s_tPPI.PPIDisplayDescriptor;
    const U32 u32Zoom = s_tPPI.u32PPIZoom.load();
    // The zoom level is added after the cap: a count of 9 at zoom 2 moves 5 + 2 = 7 pixels.
    const S32 step = (S32)(std::min<U32>(pMsg->count, 5) + u32Zoom);
    if (u32Zoom != 0)
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    s_tPPI.bCursorInitWithNoMove = FALSE;
    const CURSOR_POSITION c = pMsg->cursor;
    // The working offset is moved first and tested afterwards; the accepted one in the descriptor
    // changes only after the tests. Signs run against the key because the published pixel is
    // centre minus offset, so north lowers y.
    POINT& o = s_tPPI.pt360CursorOffset;
    if (c == CURSOR_NORTH || c == CURSOR_NORTH_EAST || c == CURSOR_NORTH_WEST)
        o.y -= step;
    if (c == CURSOR_SOUTH || c == CURSOR_SOUTH_EAST || c == CURSOR_SOUTH_WEST)
        o.y += step;
    if (c == CURSOR_NORTH_EAST || c == CURSOR_EAST || c == CURSOR_SOUTH_EAST)
        o.x -= step;
    if (c == CURSOR_NORTH_WEST || c == CURSOR_WEST || c == CURSOR_SOUTH_WEST)
        o.x += step;
    // The picture's outer radius: the centre circle plus the band of samples round it.
    const double R = (double)d.u32CenterRadius + d.u32Width;
    const double r = std::hypot((double)o.x, (double)o.y);
    if (r >= R) {
        // Back onto the picture's edge.
        o.x = (S32)(o.x * R / r);
        // Uses the length measured before x was changed, so both parts shrink in the same ratio
        // and the direction is kept. With R = 300, an offset of (0, -303) becomes (0, -300); the
        // cast drops fractions towards zero, so rounding cannot push it outwards.
        o.y = (S32)(o.y * R / r);
        d.s32CursorOffset = o;
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
    } else {
        bool bBlanked = false;
        if (s_MSSObject.SweepingSetting > ISOLATE_SWEEP_SETTING) {
            const U32 u32Entry = g_sHistoryScreensCalls.pfnPixelMapEntry(d.CenterX - o.x, d.CenterY - o.y);
            // The entry without its sample bits is the sector, and the remainder keeps it within
            // the blending table. Points with no picture entry are tested first and count as not
            // blanked.
            bBlanked = u32Entry != PPI_NO_PIXEL &&
                s_tPPI.u8PPIAlphaBlending[(u32Entry >> PPI_SAMPLE_BITS) % PPI_SECTORS] == 2;
        }
        if (bBlanked) {
            // Takes the working offset back to the last accepted one; otherwise the refused steps
            // would add up and the next press would start inside the blanked sector.
            o = d.s32CursorOffset;
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        } else {
            d.s32CursorOffset = o;
        }
        vClick(pMsg);
    }
    H_DATABASE_bUpdateValueS32(FCID("ICPX"), d.CenterX - o.x, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ICPY"), d.CenterY - o.y, P_NORMAL);
    vPublish360Position();
}

} // namespace


namespace t_n_history {

void vCursorKey(const MSG_KEY_CHANGE* pMsg)
{
    if (!s_tHistory.bCursorActive)
        vActivate(pMsg);
    else
        vMove(pMsg);
}

void v360CursorKey(const MSG_KEY_CHANGE* pMsg)
{
    if (!s_tHistory.bCursorActive)
        v360Activate(pMsg);
    else
        v360Move(pMsg);
    // Runs after activation too: the working offset is then zero, so both readouts are set to zero
    // instead of keeping the last cursor's values.
    vPublish360RangeAndBearing();
}

void vUpdateSonarCursorPositionHorizScroll(U32 u32Right)
{
    const LAYER_ID v = eView();
    // Each half of a divided picture has its newest ping at its own right edge. With an unzoomed
    // width of 400 the zoomed half ends at 396, so a cursor at 390 is 6 pings back.
    const S32 zoomRight = 796 - (S32)s_tHistory.u32UnZoomedWidth;
    S32 right = (S32)u32Right;
    if (v == VIEW_SONAR_ZOOM && s_CurrentCursorPosition.x <= zoomRight)
        right = zoomRight;
    else if (v == VIEW_DUAL_BEAM && s_CurrentCursorPosition.x <= 397)
        right = 397;
    FULL_SCREEN_TSU* pStore = pStoreOfBeam(tReadWindows().Beam0);
    if (pStore == nullptr)
        vFatal(__LINE__, "No s_tHistory.TSUStore for Window 0");
    vPublishPixel();
    L_MUTEX_LockWait(RES_TSU);
    const U32 n = pStore->u32NextFreeColumn;
    // The column is copied whole under the lock, together with the ring position it was found
    // from, so a new ping cannot change it while the values are published.
    const TSU_STORE_COLUMN col = pStore->aTsuStore[u32ColumnBack(n, right - s_CurrentCursorPosition.x)];
    L_MUTEX_Unlock(RES_TSU);
    vUpdateCursorDepthHorizScroll();
    vUpdateCursorNavData(POINT{col.Location.s32LongitudeMM, col.Location.s32LatitudeMM});
    // This is the depth stored with the ping, while "ICCD" is the depth of the row the cursor is
    // on.
    vPublishFloat(FCID("ICDP"), col.fDepthMetres, D_DEPTH);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void vUpdateCursorDepthHorizScroll(void)
{
    S32 y = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID("ICPY"), &y, &bValid, nullptr))
        return;
    // The zoomed half is on the left and is described by window 1; everything else uses window 0.
    const bool bZoomWindow =
        eView() == VIEW_SONAR_ZOOM && s_CurrentCursorPosition.x <= 796 - (S32)s_tHistory.u32UnZoomedWidth;
    const WINDOWS_READ win = tReadWindows();
    const U32 n = bZoomWindow ? 1 : 0;
    const float b = (float)T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_FULL_WINDOW);
    const float T = (float)CursorWindow.s32ClipTop.load();
    // The height is the divisor in both formulas below.
    if (T == b)
        return; // no rows to scale over
    const float lower = win.fLower[n], upper = win.fUpper[n];
    float fDepth;
    // With the bottom locked the scale runs from minus the lower limit at the bottom row to the
    // upper limit at the top: limits of 5 and 15 give -5, 5 half way up, and 15.
    if (win.bBottomLockZoom && bZoomWindow)
        fDepth = ((float)y - b) * (lower + upper) / (T - b) - lower;
    else
        fDepth = ((float)y - b) * (upper - lower) / (T - b) + lower;
    vPublishFloat(FCID("ICCD"), fDepth, D_DEPTH);
}

void vUpdateSonarCursorPositionVerticalScroll(void)
{
    const WINDOWS_READ wr = tReadWindows();
    // The low-frequency beam uses beam 0's store and anything else beam 1's, without the lookup
    // that the horizontal panes use.
    FULL_SCREEN_TSU* pStore = s_tHistory.sBeamInfo[wr.Beam0 == CH_BEAM_LF ? 0 : 1].pTSUStore;
    if (pStore == nullptr)
        vFatal(__LINE__, "No s_tHistory.TSUStore for Window 0");
    const WINDOW_LOCATION win = CursorWindow.tGet();
    vPublishPixel();
    L_MUTEX_LockWait(RES_TSU);
    const U32 n = pStore->u32NextFreeColumn;
    // The newest ping is the top row, so the rows down from the top are the pings to go back.
    const TSU_STORE_COLUMN col = pStore->aTsuStore[u32ColumnBack(n, win.s32ClipTop - s_CurrentCursorPosition.y)];
    L_MUTEX_Unlock(RES_TSU);
    // A column without heading data publishes just the pixel; the depth and position keys keep
    // what they held.
    if (col.HeadingSource == HEADING_SOURCE_NO_DATA) {
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    const POINT ptPing{col.Location.s32LongitudeMM, col.Location.s32LatitudeMM};
    // Without a valid position there is nothing to offset from, so the stored position is passed
    // on unchanged and no range is worked out.
    if (!col.Location.bPositionValid) {
        vUpdateCursorNavData(ptPing);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    const float left = (float)win.s32ClipLeft, right = (float)win.s32ClipRight;
    const float x = (float)s_CurrentCursorPosition.x;
    const float w = right - left;
    // The limits are those of window 1, although the store was chosen by the beam of window 0.
    const float U = wr.fUpper[1], L = wr.fLower[1];
    float r;
    // A setting other than 1-3 (or a pane of no width) publishes no range:
    // nothing is known about which side the cursor looks at.
    if (w <= 0.0f || s_tHistory.db_u32SideBeamView < SIDE_BEAM_LEFT || s_tHistory.db_u32SideBeamView > SIDE_BEAM_BOTH) {
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    // The range is signed, negative to the left. With a width of 400 and limits 0 to 80, 100
    // pixels from the left edge means -60 on the left setting, 20 on the right one, and -40 with
    // both sides shown, where zero is in the middle.
    if (s_tHistory.db_u32SideBeamView == SIDE_BEAM_LEFT)
        r = -((right - x) * (L - U) / w + U);
    else if (s_tHistory.db_u32SideBeamView == SIDE_BEAM_RIGHT)
        r = (x - left) * (L - U) / w + U;
    else
        r = (x - left - w / 2.0f) * 2.0f * (L - U) / w + U;
    const float D = col.fDepthMetres;
    vPublishFloat(FCID("ICCD"), std::fabs(r), D_DEPTH);
    // The ping's depth is shown within 2 m of the centre line; further out it is published as
    // zero.
    vPublishFloat(FCID("ICDP"), std::fabs(r) <= 2.0f ? D : 0.0f, D_DEPTH);
    // The range is measured along the beam, so the distance over the bottom is the other side of a
    // right triangle: range 50 at depth 30 gives 40. A range no longer than the depth has not
    // reached the bottom and keeps zero, leaving the cursor at the ping's position.
    float g = 0.0f;
    if (D < std::fabs(r))
        g = std::copysign(std::sqrt(r * r - D * D), r);
    // The scale is taken at the ping's latitude because Mercator metres stretch away from the
    // equator.
    const S32 m = (S32)(g / 1024.0f * (float)SONAR_NEIGHBOURS_u32ScalingMMPerKm(ptPing.y) + 0.5f);
    const S32 h = (S32)std::lround(col.fHeadingTrueDegrees);
    POINT ptCursor;
    // The offset is square to the heading, positive to its right: at heading 0 all of it goes
    // east, at 90 all of it goes south. The product is 64-bit because an offset of 32768 times
    // 65536 would already overflow 32 bits.
    ptCursor.x = ptPing.x + (S32)((S64)m * SONAR_NEIGHBOURS_nIntCos(h) / 65536);
    ptCursor.y = ptPing.y - (S32)((S64)m * SONAR_NEIGHBOURS_nIntSin(h) / 65536);
    vUpdateCursorNavData(ptCursor);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void vUpdateCursorNavData(POINT ptMercator)
{
    H_DATABASE_bUpdateValueS32(FCID("ICLN"), ptMercator.x, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ICLT"), ptMercator.y, P_NORMAL);
    POINT ptBoat{0, 0};
    H_DATABASE_bFetchS32Pair(FCID("ILAT"), &ptBoat.y, FCID("ILON"), &ptBoat.x, nullptr);
    SONAR_NEIGHBOURS_vUpdateCursorDistAndBearing(&ptBoat, &ptMercator);
    POSITION pos{};
    nv_MeterToDegr(&ptMercator, &pos);
    U32 u32Datum = 0;
    // Datum 0 and numbers off the end of the list leave the degrees as converted. Just the degrees
    // change; the Mercator keys above are not shifted.
    if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr) && u32Datum != 0 &&
        u32Datum < (U32)NO_MORE_DATUMS)
        WGS84_2_Datum(pos.lat, pos.lon, &pos.lat, &pos.lon, (DATUM_PLANE)u32Datum);
    vPublishFloat(FCID("ICTD"), (float)pos.lat, D_POSITION_LAT);
    vPublishFloat(FCID("ICND"), (float)pos.lon, D_POSITION_LON);
    // Raised after the position keys are written, so a reader that waits for it finds them filled.
    H_DATABASE_bUpdateValueBoolean(FCID("ICLV"), TRUE, P_NORMAL);
}

void vMakeCursorInactive(void)
{
    // Makes a repeated call harmless: the saved playback mode is not written again and no keys are
    // given back twice.
    if (!s_tHistory.bCursorActive)
        return;
    U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_EXIT);
    // The mode is put back only if playback is still the state; after a change of state the saved
    // mode no longer applies.
    if (s_tHistory.u32SystemState == STATE_PLAYBACK)
        H_DATABASE_bUpdateValueU32(FCID("CPSP"), s_u32OldPlaybackMode, P_NORMAL);
    s_tPPI.PPIDisplayDescriptor.s32CursorOffset = POINT{0, 0};
    if (s_tPPI.u32PPIZoom.load() != 0)
        s_tHistory.u8IsolateSweepSetuped = 0;
    vClearCursorWaypoint();
    // The zoom keys are kept while KEYS_HELD_ZOOM is set, as that holder shares the registration.
    // This must be tested before the two flags are cleared below, or the keys would stay
    // registered.
    if ((bKeysHeld(KEYS_HELD_FV_ZOOM) || bKeysHeld(KEYS_HELD_KV_ZOOM)) && !bKeysHeld(KEYS_HELD_ZOOM))
        U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, U32_FLANKVIEW_ZOOM_KEYS);
    vSetKeysHeld(KEYS_HELD_FV_ZOOM, FALSE);
    vSetKeysHeld(KEYS_HELD_KV_ZOOM, FALSE);
    s_tHistory.bCursorActive = FALSE;
    H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), FALSE, P_NORMAL);
}

} // namespace t_n_history

// Resets variables in memory and nothing else: no keys are unregistered, "ICAC" is not written and
// the active flag is not touched. vMakeCursorInactive does those.
void t_n_history::vResetCursorState(void)
{
    s_CurrentCursorPosition = {0, 0};
    s_tPPI.u32CursorWaypoint = NO_CURSOR_WAYPOINT;
    s_tPPI.pt360CursorOffset = {0, 0};
    // A zero scale makes vPublish360Position return without publishing until a scale above zero is
    // set.
    s_tPPI.fPPIPixelsPerMM = 0.0f;
    s_u32OldPlaybackMode = PLAYBACK_MODE_FORWARD;
    CursorWindow = WINDOW_LOCATION{0, 0, 0, 0};
}
