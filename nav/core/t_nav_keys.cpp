/*
 * Turns key messages into cursor moves, range steps and go-to actions. The cursor itself lives in
 * the data store as a position in metres, a heading and an active flag, so a press reads it back,
 * moves it and publishes it again; it starts from the boat when it is not active. Between messages
 * this code itself keeps just the snap count, the last snapped point and the time a zoom key went
 * down. Go-to acts on what lies under an active cursor, or offers a list of points when there is
 * none. Key messages pass through open dialogs and previews before they reach the cursor, zoom and
 * go-to handlers.
 */
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/data/t_nav_upcalls.h"
#include "lake_chart/stevrin_contour.h"
#include "nav/core/t_nav_views.h"

#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "ui/u_view.h"
#include <ctime>
#include "store/database_msg.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_wipe.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_stevrin.h"
#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include <string>
#include <vector>
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "nav/data/u_nav_geometry.h"
#include "nav/core/u_nav_stevrin.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "util/datum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
S32 s_nSnapCount = 0;         // key repeats absorbed by the last snap (0: not snapped)
U32 s_u32ZoomKeyDownTime = 0; // free-running ms when a zoom key went down; 0 none
// The point the cursor last snapped to. It has meaning only while s_nSnapCount is not 0, when new
// targets are measured against it.
POINT s_ptLastSnap = {0, 0};
} // namespace

namespace {

// Puts the same text in each listed slot of the table, so the wording does not depend on the slot
// that is read.
#define NAV_KEYS_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE MOB_In_Progress = NAV_KEYS_TEXT("MOB navigation is in progress");
TEXT_TABLE No_Saved_Waypoints = NAV_KEYS_TEXT("No Saved Waypoints Available");
TEXT_TABLE Rumbrels_Not_Followed = NAV_KEYS_TEXT("Stevrin Navigation is off. Rumbrels cannot be followed.");
TEXT_TABLE Select_Point = NAV_KEYS_TEXT("Select Point to Go To");
TEXT_TABLE Go_To_Title = NAV_KEYS_TEXT("Go To");
TEXT_TABLE GoTo_Position = NAV_KEYS_TEXT("GoTo Position");
TEXT_TABLE Navigate_To_Start = NAV_KEYS_TEXT("Navigate to Start");
TEXT_TABLE Navigate_To_End = NAV_KEYS_TEXT("Navigate to End");

constexpr MENU_PRIORITY MENU_RUMBREL_NAV_TO_STOP = (MENU_PRIORITY)604;
constexpr S32 NOTE_MOB_SECONDS = 2;
constexpr S32 NOTE_STEVRIN_SECONDS = 3;
constexpr U32 ZOOM_NO_TIME = 0;
constexpr S64 ONE_PIXEL_SCALE = (S64)1 << 20; // "ICPM" of one pixel per metre

void vClick(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }
void vFrame(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// False both when the fetch fails and when the value is marked invalid. Callers that need a
// default must set it themselves after a false result, as the chart offsets do.
bool bFetchS32(FOURCHARID key, S32* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32(key, p, &bValid, nullptr) && bValid;
}

// The boat's valid fix, latitude and longitude read as one.
bool bFetchFix(S32* ps32Lat, S32* ps32Lon)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32Pair(FCID("ILAT"), ps32Lat, FCID("ILON"), ps32Lon, &bValid) && bValid;
}

bool bFetchFloat(FOURCHARID key, float* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(key, p, &bValid, nullptr) && bValid;
}

// A key that is missing or invalid counts as FALSE, so a feature flag has to be present and valid
// to switch anything on.
bool bTrue(FOURCHARID key)
{
    BOOLEAN b = FALSE, bValid = FALSE;
    return H_DATABASE_bFetchBoolean(key, &b, &bValid, nullptr) && bValid && b;
}

// Longitude goes to x and latitude to y, the same order and units as the cursor, so the result can
// serve directly as a starting cursor. Without a valid fix *p is left as it was.
bool bBoat(POINT* p)
{
    S32 y = 0, x = 0;
    if (!bFetchFix(&y, &x))
        return false;
    *p = {x, y};
    return true;
}

// x into +-20038300; TRUE when y had to be clamped.
bool bKeepOnTheWorld(POINT* p)
{
    // At most two world widths are taken off or added, so x must come in within that reach to end
    // up in range.
    for (int i = 0; i < 2 && p->x > NAV_CURSOR_MAX_X; ++i)
        p->x -= NAV_CURSOR_WORLD_X;
    for (int i = 0; i < 2 && p->x < -NAV_CURSOR_MAX_X; ++i)
        p->x += NAV_CURSOR_WORLD_X;
    // Latitude does not wrap as longitude does: it stops at the limit, and the result tells the
    // caller that the move was cut short.
    const S32 y = std::clamp<S32>(p->y, -NAV_CURSOR_MAX_Y, NAV_CURSOR_MAX_Y);
    const bool bClamped = y != p->y;
    p->y = y;
    return bClamped;
}

// Publishes the position in metres for the next move to read, and in degrees for display. Callers
// bring the point into the world's range first.
void vPublishCursor(const POINT& cursor)
{
    H_DATABASE_bUpdateEverythingS32(FCID("ICLT"), cursor.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ICLN"), cursor.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
    POSITION pos = {};
    nv_MeterToDegr(&cursor, &pos);
    double dLat = pos.lat, dLon = pos.lon;
    U32 u32Datum = 0;
    if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr)) {
        // The converted values go to separate variables, so a failed conversion, like a missing
        // SDTM, leaves the unconverted degrees to be published.
        double dLatDatum = dLat, dLonDatum = dLon;
        if (WGS84_2_Datum(pos.lat, pos.lon, &dLatDatum, &dLonDatum, (DATUM_PLANE)u32Datum)) {
            dLat = dLatDatum;
            dLon = dLonDatum;
        }
    }
    H_DATABASE_bUpdateEverythingFloat(FCID("ICTD"), (float)dLat, P_NORMAL, D_POSITION_LAT, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("ICND"), (float)dLon, P_NORMAL, D_POSITION_LON, nullptr, DB_TIMEOUT_NEVER);
    // Without a valid fix there is nothing to measure from, and distance and bearing are not
    // updated.
    POINT boat = {0, 0};
    if (bBoat(&boat))
        T_NAV_vUpdateCursorDistAndBearing(&boat, &cursor);
}

void vPublishHeading(float fHeading)
{
    H_DATABASE_bUpdateEverythingFloat(FCID("ICHD"), fHeading, P_NORMAL, D_HEADING, nullptr, DB_TIMEOUT_NEVER);
}

bool bCursorActive(void) { return bTrue(FCID("ICAC")); }

// ---- Perspective panes ----

void vPerspectiveCursor(CURSOR_POSITION c, U32 u32Count, const POINT& boat, float fBoatHeading)
{
    // North and south keys move along the heading, east and west keys turn it, and diagonals do
    // both. An active cursor with position and heading all valid goes on from there; if one is
    // missing, the move starts from the boat and its heading.
    POINT cursor = boat;
    float fHeading = fBoatHeading;
    S32 y = 0, x = 0;
    float h = 0.0f;
    if (bCursorActive() && bFetchS32(FCID("ICLT"), &y) && bFetchS32(FCID("ICLN"), &x) &&
        bFetchFloat(FCID("ICHD"), &h)) {
        cursor = {x, y};
        fHeading = h;
    }
    S32 nScale = 0;
    if (!bFetchS32(FCID("IBPM"), &nScale) || nScale <= 0)
        nScale = 1;
    // The larger the scale, the shorter the step: 0x800000 is 8388608, so a scale of 1024 gives k
    // = 8192. Scales of 256 or less reach the cap of 32767, and so does a missing scale, which was
    // replaced by 1.
    const S64 k = std::clamp<S64>(0x800000 / nScale, 1, 32767);
    // The second modulo brings negative headings into 0 to 359: -10 becomes 350, and 359.6 rounds
    // to 360 and becomes 0.
    S32 nDegrees = ((S32)std::lround(fHeading) % 360 + 360) % 360;
    bool bChanged = false;
    // Adding 0x8000 before the shift rounds to the nearest unit instead of down. Both offsets are
    // taken before the heading turns below, so a diagonal key moves along the old heading.
    const S64 dx = (k * U_NAV_nIntSin(nDegrees) + 0x8000) >> 16;
    const S64 dy = (k * U_NAV_nIntCos(nDegrees) + 0x8000) >> 16;
    if (c == CURSOR_NORTH || c == CURSOR_NORTH_EAST || c == CURSOR_NORTH_WEST) {
        cursor.x += (S32)dx;
        cursor.y += (S32)dy;
        bChanged = true;
    } else if (c == CURSOR_SOUTH_EAST || c == CURSOR_SOUTH || c == CURSOR_SOUTH_WEST) {
        cursor.x -= (S32)dx;
        cursor.y -= (S32)dy;
        bChanged = true;
    }
    if (c == CURSOR_NORTH_EAST || c == CURSOR_EAST || c == CURSOR_SOUTH_EAST) {
        nDegrees = (nDegrees + 3) % 360;
        bChanged = true;
    } else if (c == CURSOR_SOUTH_WEST || c == CURSOR_WEST || c == CURSOR_NORTH_WEST) {
        // Adding 357 turns back by 3 degrees without going below zero: 1 becomes 358.
        nDegrees = (nDegrees + 357) % 360;
        bChanged = true;
    }
    // A code that is none of the eight directions must not activate the cursor, so this test comes
    // before anything is published.
    if (!bChanged)
        return;
    bKeepOnTheWorld(&cursor);
    T_NAV_vMakeCursorActive();
    vPublishCursor(cursor);
    vPublishHeading((float)nDegrees);
    vFrame();
    // Key repeats move the cursor silently; the first press alone clicks.
    if (u32Count == 1)
        vClick(true);
}

// ---- Chart panes ----

S32 nDirection(CURSOR_POSITION c)
{
    // Depends on the direction codes running clockwise in steps of one from 1: code 3 gives 90
    // degrees. A code outside the range gives 0.
    return c >= CURSOR_NORTH && c <= CURSOR_NORTH_WEST ? ((S32)c - 1) * 45 : 0;
}

// The step is in pixels with y growing to the north. A diagonal moves s on both axes, so it covers
// more ground than a straight step. An unknown code gives no movement.
POINT ptStep(CURSOR_POSITION c, S32 s)
{
    switch (c) {
    case CURSOR_NORTH:
        return {0, s};
    case CURSOR_NORTH_EAST:
        return {s, s};
    case CURSOR_EAST:
        return {s, 0};
    case CURSOR_SOUTH_EAST:
        return {s, -s};
    case CURSOR_SOUTH:
        return {0, -s};
    case CURSOR_SOUTH_WEST:
        return {-s, -s};
    case CURSOR_WEST:
        return {-s, 0};
    case CURSOR_NORTH_WEST:
        return {-s, s};
    default:
        return {0, 0};
    }
}

// nScale is pixels per metre times 2^20, so at 524288, half a pixel per metre, a distance of 100
// gives 50 pixels.
double dPixelsBetween(const POINT& a, const POINT& b, S32 nScale)
{
    return (double)nScale / (double)ONE_PIXEL_SCALE * T_NAV_fDistanceBetweenPoints(&a, &b);
}

// The range is checked before the cast to unsigned, so a negative id is refused instead of turning
// into a large one.
bool bWaypointPosition(S32 id, POINT* p)
{
    if (id < 0 || id >= (S32)NAV_ID_NONE)
        return false;
    return T_NAV_bWaypointPosition((U32)id, p) != FALSE;
}

// Handles a press in three stages: it may be absorbed while the cursor rests on a waypoint, then a
// target ahead is looked for, and only without one does the cursor take a plain step. u32Count is
// 1 for a fresh press and grows with key repeats.
void vChartCursor(CURSOR_POSITION c, U32 u32Count, const POINT& boat)
{
    S32 nScale = 0;
    // The scale is a divisor further down, so a missing or non-positive one is refused before the
    // cursor is activated.
    if (!bFetchS32(FCID("ICPM"), &nScale) || nScale <= 0) {
        vClick(false);
        return;
    }
    if (c == CURSOR_ILLEGAL)
        return;
    POINT cursor = boat;
    float fPicture = 0.0f;
    S32 y = 0, x = 0;
    if (bCursorActive() && bFetchS32(FCID("ICLT"), &y) && bFetchS32(FCID("ICLN"), &x) &&
        bFetchFloat(FCID("ICHD"), &fPicture)) {
        cursor = {x, y};
    } else {
        // The cursor starts at the boat with the picture's heading, or 0 if that cannot be read.
        // The heading is published as well because the next press accepts the stored position only
        // together with a valid ICHD.
        fPicture = 0.0f;
        H_DATABASE_bFetchFloat(FCID("ICHH"), &fPicture, nullptr, nullptr);
        T_NAV_vMakeCursorActive();
        vPublishHeading(fPicture);
    }

    // Snap hold.
    S32 nCount = 1;
    if (u32Count <= 1) {
        s_nSnapCount = 0;
    } else {
        // nCount is the number of repeats since the last snap. With a snap on the first press and
        // a hold of H repeats, counts 2 to H+1 are dropped and H+2 goes on. Setting the snap count
        // to u32Count - 1 then makes nCount 1, so the speed builds up again from a single step.
        nCount = (S32)u32Count - s_nSnapCount;
        U32 u32Snapped = NAV_ID_NONE;
        const bool bOnWaypoint = H_DATABASE_bFetchU32(FCID("ICWP"), &u32Snapped, nullptr, nullptr) &&
                                 u32Snapped < NAV_ID_NONE;
        if (s_nSnapCount != 0 && bOnWaypoint) {
            if (nCount <= NAV_SNAP_HOLD_REPEATS)
                return;
            s_nSnapCount = (S32)u32Count - 1;
            nCount = 1;
        }
    }

    // Search ahead.
    U32 u32Orientation = 0;
    // With a non-zero SCOR the picture is turned, so the key's direction is combined with the
    // picture's heading; the plain step below is rotated for the same reason.
    H_DATABASE_bFetchU32(FCID("SCOR"), &u32Orientation, nullptr, nullptr);
    U16 u16Direction = (U16)nDirection(c);
    const S32 nPictureDegrees = ((S32)std::lround(fPicture) % 360 + 360) % 360;
    if (u32Orientation != 0)
        u16Direction = U_NAV_nHeadingSum(u16Direction, (S16)nPictureDegrees);
    // 0xA00000 is 10 times 2^20, so the width is 10 pixels expressed in metres, but at least 5: a
    // scale of 524288 gives 20.
    const S32 nWidth = std::max<S32>(5, 0xA00000 / nScale);
    const S32 nLength = nWidth + nCount / nScale;
    POINT ptTrackEnd = {0, 0};
    const U16 u16Track = T_NAV_nFindNearbyRumbrelStartEnd(cursor, nWidth, nLength, u16Direction, &ptTrackEnd);
    // Rumbrel ends go first: waypoints are searched only when no rumbrel was found, so at most one
    // of the two ids is set from here on.
    const S32 nWaypoint = u16Track == NAV_ID_NONE ? T_NAV_nFindNearbyWaypoint(cursor, nWidth, nLength, u16Direction)
                                                  : (S32)NAV_ID_NONE;
    const U16 u16Waypoint = nWaypoint >= 0 && nWaypoint < (S32)NAV_ID_NONE ? (U16)nWaypoint : (U16)NAV_ID_NONE;
    POINT ptWaypoint = {0, 0};
    const bool bWaypoint = bWaypointPosition(u16Waypoint, &ptWaypoint);

    bool bSnapped = false;
    // No snap has happened since the press began, so whatever target was found is taken, however
    // near it is.
    if (s_nSnapCount == 0) {
        T_NAV_vUpdateCursorWaypoint(u16Waypoint);
        T_NAV_vUpdateCursorRumbrel(u16Track);
        if (u16Track != NAV_ID_NONE || bWaypoint) {
            cursor = u16Track != NAV_ID_NONE ? ptTrackEnd : ptWaypoint;
            // The count becomes that of the present key repeat, so the next repeat starts again at
            // nCount 1: a snap at repeat 7 after an earlier one at 3 adds 4 and gives 7.
            s_nSnapCount += nCount;
            s_ptLastSnap = cursor;
            bSnapped = true;
        }
    } else {
        // After a snap, a target must lie more than NAV_SNAP_MIN_PIXELS from the last one.
        // Otherwise the point just left would be found again and the cursor could not move away
        // from it.
        const bool bTrackCounts =
            u16Track != NAV_ID_NONE && dPixelsBetween(ptTrackEnd, s_ptLastSnap, nScale) > NAV_SNAP_MIN_PIXELS;
        const bool bWaypointCounts =
            bWaypoint && dPixelsBetween(ptWaypoint, s_ptLastSnap, nScale) > NAV_SNAP_MIN_PIXELS;
        if (bTrackCounts) {
            T_NAV_vUpdateCursorWaypoint(u16Waypoint);
            T_NAV_vUpdateCursorRumbrel(u16Track);
            cursor = ptTrackEnd;
        } else {
            // A target too close to count is also dropped as the item under the cursor, since the
            // cursor is about to step off it.
            T_NAV_vUpdateCursorWaypoint(bWaypointCounts ? u16Waypoint : (U16)NAV_ID_NONE);
            T_NAV_vUpdateCursorRumbrel(NAV_ID_NONE);
            if (bWaypointCounts)
                cursor = ptWaypoint;
        }
        if (bTrackCounts || bWaypointCounts) {
            s_nSnapCount += nCount;
            s_ptLastSnap = cursor;
            bSnapped = true;
        }
    }

    bool bClamped = false;
    if (!bSnapped) {
        // The step grows by two pixels for each repeat: 1, 3, 5 and so on.
        S32 s = nCount == 1 ? 1 : 2 * nCount - 1;
        // Above one pixel per metre a single pixel would truncate to no movement at all, as the
        // position is in whole metres. The step is raised to at least one metre: at three pixels
        // per metre s is at least 3.
        if (nScale > ONE_PIXEL_SCALE)
            s = std::max<S32>(s, (S32)((nScale + ONE_PIXEL_SCALE - 1) / ONE_PIXEL_SCALE));
        POINT step = ptStep(c, s);
        // The factor of 1024 keeps fractions of a pixel through the rotation.
        S64 dx = (S64)step.x * 1024, dy = (S64)step.y * 1024;
        if (u32Orientation != 0) {
            GP_ROTCONTEXT rot;
            gr_ResetRotationContext(&rot);
            gr_SetRotationAngle(&rot, (DOUBLE)nPictureDegrees);
            SINT rx = 0, ry = 0;
            gr_PutStraightPoint(&rot, (SINT)dx, (SINT)dy, &rx, &ry);
            dx = rx;
            dy = ry;
        }
        // A second 1024 completes the 2^20 of the scale and turns pixels into metres: 3 pixels at
        // 524288 give 3072 * 1024 / 524288 = 6.
        const S64 mx = dx * 1024 / nScale, my = dy * 1024 / nScale;
        // The sum is made in 64 bits and held to half the 32-bit range, so the wrap that follows
        // cannot overflow.
        cursor.x = (S32)std::clamp<S64>((S64)cursor.x + mx, INT32_MIN / 2, INT32_MAX / 2);
        cursor.y = (S32)std::clamp<S64>((S64)cursor.y + my, INT32_MIN / 2, INT32_MAX / 2);
    }
    // Snapped points pass through here too. Reaching the latitude limit gives the bad click on
    // each repeat, while the good click is kept for the first step of a press or after a snap.
    bClamped = bKeepOnTheWorld(&cursor);
    vPublishCursor(cursor);
    vFrame();
    if (bClamped)
        vClick(false);
    else if (nCount == 1)
        vClick(true);
}

// ---- Zoom ----

void vZoom(bool bIn, KEY_STATE state)
{
    // Pressing only notes the time; the range changes on release, and any state other than
    // KEY_DOWN is handled as one. The time is raised to at least 1 because 0 means that no zoom
    // key is down.
    if (state == KEY_DOWN) {
        s_u32ZoomKeyDownTime = std::max<U32>(1, H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
        T_NAV_UPCALLS_vChartDeclutterHandleZoom();
        return;
    }
    H_DATABASE_bUpdateValueBoolean(FCID("KZHD"), FALSE, P_NORMAL);
    // A release with no press on record changes no range. Clearing the time through
    // T_NAV_vSetZoomKeyDownTime while the key is held therefore cancels the step.
    if (s_u32ZoomKeyDownTime == ZOOM_NO_TIME) {
        T_NAV_UPCALLS_vChartDeclutterHandleZoom();
        return;
    }
    const LAYER_ID view = T_NAV_eShownView();
    const SPLIT_WINDOW_TYPE split = T_NAV_eShownSplit();
    // Each kind of pane has its own range: SNBS for perspective, SNCL for the left pane of the two
    // listed splits, SNCS otherwise.
    FOURCHARID key = FCID("SNCS");
    if (T_NAV_bIsPerspectiveCursorPane(view, split))
        key = FCID("SNBS");
    else if ((view == CHART_PLUS_CHART_VIEW_PRIORITY || view == SONAR_PPI_PLUS_CHART_VIEW_PRIORITY) &&
             split == SPLIT_LEFT_WINDOW)
        key = FCID("SNCL");
    S32 nRange = 0;
    bool bStepped = false;
    if (H_DATABASE_bFetchS32(key, &nRange, nullptr, nullptr)) {
        if (bIn) {
            // Zooming in lowers the range number, and its lower limit depends on whether a chart
            // card is open. At a limit, or when the range cannot be read, nothing is written and
            // the bad click sounds.
            const S32 nMin = T_NAV_UPCALLS_bIsChartCardOpen() ? NAV_RANGE_MIN_WITH_CARD : NAV_RANGE_MIN;
            if (nRange > nMin) {
                H_DATABASE_bUpdateValueS32(key, nRange - 1, P_NORMAL);
                // Stepping in also resets the three companion values of the pane's range. Stepping
                // out leaves them alone, and the perspective range has none here.
                if (key == FCID("SNCS")) {
                    H_DATABASE_bUpdateValueS32(FCID("KZMC"), 1, P_NORMAL);
                    H_DATABASE_bUpdateValueFloat(FCID("KSMC"), 0.0f, P_NORMAL);
                    H_DATABASE_bUpdateValueS32(FCID("KTMC"), 0, P_NORMAL);
                } else if (key == FCID("SNCL")) {
                    H_DATABASE_bUpdateValueS32(FCID("KZLC"), 1, P_NORMAL);
                    H_DATABASE_bUpdateValueFloat(FCID("KSLC"), 0.0f, P_NORMAL);
                    H_DATABASE_bUpdateValueS32(FCID("KTLC"), 0, P_NORMAL);
                }
                bStepped = true;
            }
        } else if (nRange < NAV_RANGE_MAX) {
            H_DATABASE_bUpdateValueS32(key, nRange + 1, P_NORMAL);
            bStepped = true;
        }
    }
    if (bStepped) {
        if (T_INFO_bFCIDNonZero(FCID("INIP")))
            H_DATABASE_bUpdateValueBoolean(FCID("IARO"), TRUE, P_NORMAL);
        vClick(true);
    } else {
        vClick(false);
    }
    // Forgetting the press makes a second release without a new press harmless to the range.
    s_u32ZoomKeyDownTime = ZOOM_NO_TIME;
    T_NAV_UPCALLS_vChartDeclutterHandleZoom();
}

// ---- Go to ----

void vOpenRumbrelMenu(U16 u16Track)
{
    T_NAV_vUpdateCursorRumbrel(u16Track);
    char acName[RUMBREL_NAME_CHARS + 1] = {};
    // The low six bits select the rumbrel: 0x45 selects 5. If it is not found, the menu opens with
    // an empty name.
    RUMBREL* pRumbrel = T_NAV_pGetRumbrel(u16Track & 0x3F);
    // The buffer is zeroed and one character longer than the name, so the text is terminated even
    // if the name fills its field.
    if (pRumbrel != nullptr)
        memcpy(acName, pRumbrel->sName, RUMBREL_NAME_CHARS);
    U_MENU_bRegisterFloatingMenu(&Navigate_Rumbrel, T_NAV_vHandleGoTo_GoToCursorPosition, nullptr, TRUE, acName);
    U_MENU_bRegisterFloatingMenuActionExtItem(&Navigate_Rumbrel, &Navigate_To_Start, nullptr, FALSE, FALSE,
                                              MENU_RUMBREL_NAV_TO_START, T_NAV_vGoToCursorRumbrel_NavToStart, FALSE,
                                              M_BASIC);
    U_MENU_bRegisterFloatingMenuActionExtItem(&Navigate_Rumbrel, &Navigate_To_End, nullptr, FALSE, FALSE,
                                              MENU_RUMBREL_NAV_TO_STOP, T_NAV_vGoToCursorRumbrel_NavToEnd, FALSE,
                                              M_BASIC);
    U_MENU_bRegisterFloatingMenuActionExtItem(&Navigate_Rumbrel, &GoTo_Position, nullptr, FALSE, FALSE,
                                              MENU_FOLLOW_CONTOUR, T_NAV_vHandleGoTo_GoToCursorPosition, FALSE,
                                              M_BASIC);
    U_MENU_ActivateFloatingMenu(&Navigate_Rumbrel);
}

// A contour under the cursor, else the cursor position.
void vGoToContourOrPosition(LAYER_ID view, SPLIT_WINDOW_TYPE split, const POINT& cursor, bool bStevrinNav)
{
    // The lock covers the whole search, pick and menu set-up, and is released before the plain
    // go-to below, which runs without it.
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    bool bContour = false;
    // Contours are tried only off the sonar panes, with SCCL set and Stevrin navigation on; in
    // other cases the cursor position is the target.
    if (!T_NAV_bIsSonarCursorView(view, split) && bTrue(FCID("SCCL")) && bStevrinNav) {
        T_NAV_STEVRIN_vReleasePick();
        vClick(true);
        char aacPaths[8][9] = {};
        const S32 nPaths = T_NAV_UPCALLS_s32GetFTCPaths(aacPaths, 8);
        S32 nOffsetX = 0, nOffsetY = 0;
        if (!bFetchS32(FCID("SCON"), &nOffsetX))
            nOffsetX = 0;
        if (!bFetchS32(FCID("SCOT"), &nOffsetY))
            nOffsetY = 0;
        bool bPicked = false;
        // The paths are tried in the order given, and the search ends at the first compatible one
        // with a contour at the cursor. Only that path is copied to sMapfoldStevrinPath.
        for (S32 i = 0; i < nPaths && !bPicked; ++i) {
            T_NAV_UPCALLS_vSetStevrinPath(aacPaths[i]);
            if (!IsFTCCompatible())
                continue;
            // The chart offsets, 0 when not valid, are added in metres, before the conversion to
            // degrees.
            const POINT at = {cursor.x + nOffsetX, cursor.y + nOffsetY};
            POSITION pos = {};
            nv_MeterToDegr(&at, &pos);
            bPicked = T_NAV_STEVRIN_bPickContour(pos.lat, pos.lon) != FALSE;
            if (bPicked)
                memcpy(sMapfoldStevrinPath, aacPaths[i], sizeof sMapfoldStevrinPath);
        }
        if (bPicked) {
            T_NAV_STEVRIN_vPickInGoToMenu();
            U_MENU_bRegisterFloatingMenu(&Go_To_Title, T_NAV_vHandleGoTo_GoToCursorPosition, T_NAV_vClearContour,
                                         FALSE, nullptr);
            U_MENU_bRegisterFloatingMenuActionExtItem(&Go_To_Title, &Follow_the_Contour, nullptr, FALSE, FALSE,
                                                      MENU_FOLLOW_CONTOUR, T_NAV_vHandleGoTo_ShowFollowContour,
                                                      FALSE, M_BASIC);
            U_MENU_bRegisterFloatingMenuActionExtItem(&Go_To_Title, &GoTo_Position, nullptr, FALSE, FALSE,
                                                      MENU_FOLLOW_CONTOUR, T_NAV_vHandleGoTo_GoToCursorPosition,
                                                      FALSE, M_BASIC);
            U_MENU_ActivateFloatingMenu(&Go_To_Title);
            bContour = true;
        }
    }
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    // NAV_ID_NONE stands for no waypoint, which makes the cursor position the target.
    if (!bContour)
        T_NAV_vHandleGoTo_Waypoint(NAV_ID_NONE, TRUE);
}

void vGoToWaypointUnderCursor(U32 u32Waypoint, LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    // -1 marks an unused slot. The lock is needed only while the routes are read; the menus are
    // built from this local copy.
    S32 anSlots[NAV_ROUTES_USING_WAYPOINT] = {-1, -1, -1, -1, -1};
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_vGetRoutesUsingWaypoint(u32Waypoint, anSlots);
    L_MUTEX_Unlock(RES_NAV_DATA);
    U32 u32Routes = 0;
    // The old entries are removed before new ones are added. Used slots are packed together: -1,
    // 4, -1, 7, -1 registers routes 4 and 7 as entries 0 and 1.
    T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, -1);
    for (S32 s = 0; s < (S32)NAV_ROUTES_USING_WAYPOINT; ++s)
        if (anSlots[s] >= 0)
            T_NAV_vRegister_Routes_Under_Cursor_Menu(view, split, (S32)u32Routes++, (U32)anSlots[s]);
    if (u32Routes == 0) {
        T_NAV_vHandleGoTo_Waypoint(u32Waypoint, TRUE);
        return;
    }
    S32 s32Travelled = -1;
    H_DATABASE_bFetchS32(FCID("CCRT"), &s32Travelled, nullptr, nullptr);
    // Finds which menu entry is the route being travelled; it stays -1 when CCRT names none or
    // that route does not use this waypoint.
    S32 s32TravelledSlot = -1;
    for (S32 s = 0; s < (S32)u32Routes && s32Travelled >= 0; ++s)
        if (T_NAV_ROUTE_bRouteUnderCursorIn(s, s32Travelled))
            s32TravelledSlot = s;
    T_NAV_vActivateGoToMenu(u32Routes, s32TravelledSlot);
    vClick(true);
}

} // namespace

// ---- Cursor activation ----

void T_NAV_vMakeCursorActive(void)
{
    // The early return keeps KEY_EXIT from being registered again on each cursor press. The flag
    // and the key registration have to change together.
    if (bCursorActive())
        return;
    H_DATABASE_bUpdateEverythingBoolean(FCID("ICAC"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, KEY_EXIT, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
}

// The stored position is left in place, but the cursor handlers ignore it once the flag is FALSE,
// so the next cursor press starts from the boat again.
void T_NAV_vMakeCursorInactive(void)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID("ICAC"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    U_KEYBOARD_bUnregisterKeys(NAV_MAILBOX, KEY_EXIT);
    T_NAV_vUpdateCursorWaypoint(NAV_ID_NONE);
    T_NAV_vUpdateCursorRumbrel(NAV_ID_NONE);
}

// ---- Panes ----

BOOLEAN T_NAV_bIsPerspectiveCursorPane(LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    return view == BIRDS_EYE_VIEW_PRIORITY ||
                   (view == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY && split == SPLIT_LEFT_WINDOW)
               ? TRUE
               : FALSE;
}

BOOLEAN T_NAV_bIsCursorPane(LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    return T_NAV_bIsMyChartCursorView(view, split) || T_NAV_bIsPerspectiveCursorPane(view, split) ? TRUE : FALSE;
}

// ---- Keys ----

void T_NAV_vHandleCursor(CURSOR_POSITION eCursor, U32 u32Count)
{
    const LAYER_ID view = T_NAV_eShownView();
    const SPLIT_WINDOW_TYPE split = T_NAV_eShownSplit();
    POINT boat = {0, 0};
    float fHeading = 0.0f;
    // A valid fix is required even when the cursor is already active. IHDG only has to be
    // readable, as its validity is not asked for.
    if (!T_NAV_bIsCursorPane(view, split) || !bBoat(&boat) ||
        !H_DATABASE_bFetchFloat(FCID("IHDG"), &fHeading, nullptr, nullptr)) {
        vClick(false);
        return;
    }
    // A valid IHDC takes precedence over IHDG as the boat's heading.
    float fSensor = 0.0f;
    if (bFetchFloat(FCID("IHDC"), &fSensor))
        fHeading = fSensor;
    if (T_NAV_bIsPerspectiveCursorPane(view, split))
        vPerspectiveCursor(eCursor, u32Count, boat, fHeading);
    else
        vChartCursor(eCursor, u32Count, boat);
}

void T_NAV_vHandleZoomIn(KEY_STATE state) { vZoom(true, state); }

void T_NAV_vHandleZoomOut(KEY_STATE state) { vZoom(false, state); }

// Works through a chain of refusals, each ending with the bad click, before it looks at a target.
// The order decides which message the user sees: a running MOB navigation is reported before a
// missing fix.
void T_NAV_vHandleGoTo(void)
{
    const bool bStevrinNav = bTrue(FCID("IPNE"));
    const bool bStevrinFlag = bTrue(FCID("IPUF"));
    if (T_INFO_bIsMssView()) {
        vClick(false);
        return;
    }
    if (T_NAV_u16GetMOBWaypoint() != NAV_NO_MOB_WAYPOINT) {
        T_NAV_vSetNavUINoteWithTimeout(&MOB_In_Progress, nullptr, NOTE_MOB_SECONDS, FALSE);
        vClick(false);
        return;
    }
    POINT boat = {0, 0};
    if (!bBoat(&boat)) {
        T_NAV_vSetNavUIError(&Fix_Required);
        vClick(false);
        return;
    }
    const LAYER_ID view = T_NAV_eShownView();
    const SPLIT_WINDOW_TYPE split = T_NAV_eShownSplit();
    // This has to be set before bCursorPane is worked out, which reads it back through
    // T_NAV_bSonarCursorView.
    T_NAV_vSetSonarCursorView(T_NAV_bIsSonarCursorView(view, split));
    const bool bCursorPane =
        T_NAV_bIsMyChartCursorView(view, split) || T_NAV_bSonarCursorView() || T_NAV_UPCALLS_bIsMyRadarView(view, split);
    if (!bCursorPane || !bCursorActive()) {
        if (T_NAV_bWaypointsExist() || (U_NAV_STEVRIN_bIsStevrinConnectedBefore() && T_NAV_TWR_bRumbrelExist())) {
            T_NAV_UPCALLS_bSelectTWRPointSetup([](const ST_POINT_TYPE_INDEX* p) {
                // The callback receives a const point, so a local copy is made for
                // T_NAV_vGoToPoint.
                ST_POINT_TYPE_INDEX chosen = *p;
                T_NAV_vGoToPoint(&chosen);
            }, nullptr, &Select_Point, TRUE, TRUE);
            vClick(true);
        } else {
            T_NAV_vSetNavUIError(&No_Saved_Waypoints);
            vClick(false);
        }
        return;
    }
    S32 y = 0, x = 0;
    if (!H_DATABASE_bFetchS32(FCID("ICLT"), &y, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID("ICLN"), &x, nullptr, nullptr)) {
        vClick(false);
        return;
    }
    const POINT cursor = {x, y};
    // On a sonar pane both ids stay at NAV_ID_NONE, so the go-to ends up at the cursor position.
    U32 u32Waypoint = NAV_ID_NONE;
    U32 u32Track = NAV_ID_NONE;
    if (!T_NAV_bSonarCursorView()) {
        if (bStevrinFlag)
            u32Track = T_NAV_nNearByCursorRumbrel();
        if (!H_DATABASE_bFetchU32(FCID("ICWP"), &u32Waypoint, nullptr, nullptr))
            u32Waypoint = NAV_ID_NONE;
    }
    // A rumbrel without a waypoint is judged by the rumbrel's own distance. Any other target is
    // judged by the cursor point, and only while INIP is zero.
    if (bStevrinNav) {
        if (u32Track != NAV_ID_NONE && u32Waypoint == NAV_ID_NONE) {
            if (!U_NAV_STEVRIN_bIsRumbrelCloseForStevrinNav(u32Track)) {
                T_NAV_vSetNavUINoteWithTimeout(&Far_for_Stevrin_Navigation, nullptr, NOTE_STEVRIN_SECONDS, FALSE);
                vClick(false);
                return;
            }
        } else if (!T_INFO_bFCIDNonZero(FCID("INIP")) && !U_NAV_STEVRIN_bIsCursorPointCloseForStevrinNav()) {
            T_NAV_vSetNavUINoteWithTimeout(&Far_for_Stevrin_Navigation, nullptr, NOTE_STEVRIN_SECONDS, FALSE);
            vClick(false);
            return;
        }
    } else if (u32Track != NAV_ID_NONE && bStevrinFlag) {
        // This refusal applies even if a waypoint also lies under the cursor, because it is tested
        // before the target is chosen.
        T_NAV_vSetNavUINoteWithTimeout(&Rumbrels_Not_Followed, nullptr, NOTE_STEVRIN_SECONDS, FALSE);
        vClick(false);
        return;
    }
    // A waypoint wins over a rumbrel, and a rumbrel over a contour or the bare position.
    if (u32Waypoint != NAV_ID_NONE) {
        vGoToWaypointUnderCursor(u32Waypoint, view, split);
    } else if (u32Track != NAV_ID_NONE) {
        vClick(true);
        vOpenRumbrelMenu((U16)u32Track);
    } else {
        vGoToContourOrPosition(view, split, cursor, bStevrinNav);
    }
    vFrame();
}

void T_NAV_vHandleKeys(MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return;
    // Any key closes the warning and is used up by doing so, without a click.
    if (T_NAV_TRACK_bMemoryWarningShown()) {
        T_NAV_bCloseTrackMemoryWarning();
        return;
    }
    // The first handler to return true consumes the key, and the ones after it are not asked;
    // their order is therefore their precedence.
    if (T_NAV_CONF_bHandleKeys(pMsg) || T_NAV_UPCALLS_bGroupHandleKeys(pMsg) || T_NAV_UPCALLS_bEditHandleKeys(pMsg) ||
        T_NAV_UPCALLS_bInfoHandleKeys(pMsg))
        return;
    // While the preview is shown, KEY_EXIT closes it and all other keys are swallowed with the bad
    // click.
    if (T_NAV_bSnapshotPreviewShown()) {
        const bool bExit = pMsg->key == KEY_EXIT;
        if (bExit)
            T_NAV_vUnRegisterSnapshotPreviewLayer();
        vClick(bExit);
        return;
    }
    switch (pMsg->key) {
    case KEY_EXIT:
        if (bCursorActive()) {
            T_NAV_vMakeCursorInactive();
            vClick(true);
        } else {
            vClick(false);
        }
        break;
    case KEY_CURSOR:
        T_NAV_vHandleCursor(pMsg->cursor, pMsg->count);
        break;
    case KEY_ZOOM_IN:
        T_NAV_vHandleZoomIn(pMsg->state);
        break;
    case KEY_ZOOM_OUT:
        T_NAV_vHandleZoomOut(pMsg->state);
        break;
    case KEY_MARK: {
        // This runs before either way of marking, whether the icon is chosen first (STOS equal to
        // 1) or the mark is made directly.
        T_NAV_vOnMarkedWaypoint(TRUE);
        U32 u32Choose = 0;
        if (H_DATABASE_bFetchU32(FCID("STOS"), &u32Choose, nullptr, nullptr) && u32Choose == 1)
            T_NAV_UPCALLS_vSelectIconForMark();
        else
            T_NAV_vHandleMark();
        break;
    }
    case KEY_GOTO:
        T_NAV_vHandleGoTo();
        break;
    case KEY_INFO:
        if (T_NAV_bSnapshotThumbnailShown()) {
            T_NAV_vActivateWaypointInfoMenu();
            vClick(true);
        } else {
            T_NAV_vHandleInfo();
        }
        break;
    default:
        vClick(false);
        break;
    }
}

S32 T_NAV_nSnapCount(void)
{
    return s_nSnapCount;
}

// Only the count changes. After a non-zero value, new targets are still compared with the previous
// s_ptLastSnap; 0 makes the next search accept any target.
void T_NAV_vSetSnapCount(S32 nCount)
{
    s_nSnapCount = nCount;
}

U32 T_NAV_u32ZoomKeyDownTime(void)
{
    return s_u32ZoomKeyDownTime;
}

// A value of 0 makes the coming release do nothing to the range; any other value lets it step.
void T_NAV_vSetZoomKeyDownTime(U32 u32Ms)
{
    s_u32ZoomKeyDownTime = u32Ms;
}
