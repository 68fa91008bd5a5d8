// The group manager's route operations (see the header).
#include "nav/manager/t_nav_group_route.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_route.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/manager/t_nav_group_edit.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_save.h"
#include "nav/manager/t_nav_group_texts.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/u_keyboard.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Backs the group manager's commands on one route. Opening the info window copies the waypoint ids
// into s_au16InfoIds and computes the legs into s_tInfo; the key handler scrolls over that copy
// and the painter draws it. Add/Remove and Reorder only switch the manager's mode, while the swap
// and the delete change the live ROUTE and then refresh the list on screen. The menu and key
// functions take NavLock themselves; the painter takes no lock and relies on its caller holding
// it.
#define NAV_GROUP_ROUTE_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
// The macro repeats one string 22 times, so these labels read the same whichever entry is picked.
TEXT_TABLE Show_Route_Information = NAV_GROUP_ROUTE_ALL("Show Route Information");
TEXT_TABLE Route_Info = NAV_GROUP_ROUTE_ALL("Route Info");
TEXT_TABLE Current_Position = NAV_GROUP_ROUTE_ALL("Current Position");
TEXT_TABLE Waypoints_ = NAV_GROUP_ROUTE_ALL("Waypoints");
} // namespace navgrp

using namespace navgrp;

namespace {

// Marks an unused list slot, a missing highlight and an info window that has no route yet.
constexpr U16 NONE = 0xFFFF;
constexpr U32 U_DEG_MAGNETIC_UNIT = 31;



// Resolves a route item id; the low 11 bits are the route index. A record with no points and a
// zero u32DateTime is treated as absent, but an empty route with a date is still returned, so
// callers must cope with a count of 0.
ROUTE* pRouteOf(U16 id)
{
    if (!T_NAV_GROUP_bIsRouteItem(id))
        return nullptr;
    ROUTE* r = T_NAV_pGetRoute(id & 0x07FF);
    return r != nullptr && (r->nCount > 0 || r->u32DateTime != 0) ? r : nullptr;
}

// Caps the stored count, so that a larger value in the record cannot drive a copy or an index past
// ROUTE_MAX_POINTS.
U32 u32Points(const ROUTE* r) { return std::min<U32>(r->nCount, ROUTE_MAX_POINTS); }

// The mask keeps bits 12 and 13 along with the index, unlike pRouteOf, which passes the bare
// index.
bool bInUse(U16 id) { return T_NAV_bIsRouteActive(id & 0x37FF) != FALSE; }

// The common refusal for a route in use. Callers return right after it and have changed no state
// before it.
void vInUse(void)
{
    T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
    vBad();
}

// u16MaxShown starts at 8 so that the first opening has a row count before the painter has
// measured the window.
NAV_GROUP_ROUTE_INFO s_tInfo{NONE, 0, 0, 0, 0, 8, {}, {}};
// The waypoint ids as they were when the window opened. Names and legs are looked up through this
// copy, so a later reordering of the route does not reach an open window.
U16 s_au16InfoIds[NAV_GROUP_LIST_MAX];
POPUP_EDIT_WINDOW s_tInfoWindow{};

// True only when the heading unit is magnetic and IMGV holds a valid, finite value. The assignment
// sits at the end of the && chain, so *pfVariation stays untouched when a test fails and the
// caller keeps its bearings as computed.
bool bMagnetic(float* pfVariation)
{
    float v = 0.0f;
    BOOLEAN bValid = FALSE;
    return H_DATABASE_CurrentUnits(D_HEADING) == (UNIT_TYPE)U_DEG_MAGNETIC_UNIT &&
           H_DATABASE_bFetchFloat(FCID("IMGV"), &v, &bValid, nullptr) && bValid && std::isfinite(v) &&
           (*pfVariation = v, true);
}

// Leg k of the route in the info state: from its waypoint k to k + 1; a
// leg whose first waypoint is gone keeps its values.
void vComputeLegs(void)
{
    float fVariation = 0.0f;
    const bool bMag = bMagnetic(&fVariation);
    // n points make n - 1 legs: 5 points fill entries 0 to 3. The cap keeps k inside the result
    // arrays.
    const U32 n = std::min<U32>(s_tInfo.u16Count, NAV_GROUP_ROUTE_LEGS);
    for (U32 k = 0; k + 1 < n; ++k) {
        const WAYPOINT* a = T_NAV_pGetWaypoint(s_au16InfoIds[k]);
        const WAYPOINT* b = T_NAV_pGetWaypoint(s_au16InfoIds[k + 1]);
        if (a == nullptr || b == nullptr)
            continue;
        double bearing = 0.0, distance = 0.0;
        // The angle is taken from the chart points in metres, while the distance needs both ends
        // in degrees. The bearing has to come first because nv_CalcDistance takes it as an input.
        nv_RouteAngle(&a->pt, &b->pt, &bearing);
        POSITION pa{}, pb{};
        nv_MeterToDegr(&a->pt, &pa);
        nv_MeterToDegr(&b->pt, &pb);
        nv_CalcDistance(&pa, &pb, bearing, &distance);
        // Magnetic is true minus variation. Adding 360 first avoids a negative result: bearing 10
        // with variation 15 gives fmod(355, 360) = 355.
        if (bMag)
            bearing = (float)std::fmod(bearing + 360.0 - fVariation, 360.0);
        s_tInfo.afBearing[k] = (float)bearing;
        s_tInfo.afLength[k] = (float)dConvertToInternal(distance, D_DISTANCE, U_NAUT_MILES);
    }
}

// Leg rows to show from first on: 10 points from first 4 leave 5 legs. The arithmetic is signed
// because an empty route gives -1, which must become 0 rows; unsigned it would wrap and yield
// u16MaxShown.
U16 u16Shown(U32 first)
{
    const S32 left = (S32)s_tInfo.u16Count - (S32)first - 1;
    return (U16)std::max<S32>(0, std::min<S32>(left, s_tInfo.u16MaxShown));
}

// The position counts as known only when the integer pair and both floats are fetched and flagged
// valid. The values themselves are dropped.
bool bBoatKnown(void)
{
    S32 lat = 0, lon = 0;
    float flat = 0, flon = 0;
    BOOLEAN a = FALSE, c = FALSE, d = FALSE;
    return H_DATABASE_bFetchS32Pair(FCID("ILAT"), &lat, FCID("ILON"), &lon, &a) && a &&
           H_DATABASE_bFetchFloat(FCID("ILTD"), &flat, &c, nullptr) && c &&
           H_DATABASE_bFetchFloat(FCID("ILND"), &flon, &d, nullptr) && d;
}

// Drawing: the manager's colours.
enum : U32 { C_TEXT = 32, C_WHITE = 35, C_BODY = 129, C_OUTLINE = 130, C_VALUE = 131 };

COLOR col(U32 n) { return COLOR_colorRead(&gCOLOR_pcolColorTable[n]); }

void vRound(BITMAP* b, U32 c, S32 x, S32 y, S32 w, S32 h, bool bFill)
{
    // Must come before the U32 casts, where a negative size would turn into a huge one.
    if (w <= 0 || h <= 0)
        return;
    const POINT p{x, y};
    if (bFill)
        G_BOX_vDrawRoundedFilled(b, col(c), &p, (U32)w, (U32)h, 3);
    else
        G_BOX_vDrawRounded(b, col(c), &p, (U32)w, (U32)h, 3);
}

void vText(BITMAP* b, U32 c, S32 x, S32 y, const char* s)
{
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    if (f == nullptr || s == nullptr)
        return;
    POINT p{x, y};
    G_STRING_vPut(b, col(c), &p, f, (const BYTE*)s);
}

S32 nWidth(const char* s)
{
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    return f != nullptr && s != nullptr ? (S32)G_STRING_u32GetWidth(f, (const BYTE*)s) : 0;
}

// Right-aligns both numbers by subtracting their own widths. In the 480 wide window the length
// ends at x + 398 and the bearing at x + 468.
void vRowNumbers(BITMAP* b, S32 right, S32 y, U32 k)
{
    UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DISTANCE);
    char acLen[32] = "", acText[64] = "";
    T_INFO_vFormatDistance(s_tInfo.afLength[k], &unit, acLen);
    // The unit went to the formatter by address, so the suffix is looked up afterwards and matches
    // whatever unit is left in it.
    snprintf(acText, sizeof acText, "%s%s", acLen, H_DATABASE_pcUnitsString(unit, 0));
    vText(b, C_VALUE, right - 82 - nWidth(acText), y, acText);
    char acBrg[32] = "";
    // Whole degrees padded to three digits: 7.4 prints as 007.
    snprintf(acBrg, sizeof acBrg, "%03.0f%s", (double)s_tInfo.afBearing[k],
             H_DATABASE_pcUnitsString(H_DATABASE_CurrentUnits(D_HEADING), 0));
    vText(b, C_VALUE, right - 12 - nWidth(acBrg), y, acBrg);
}

} // namespace

const NAV_GROUP_ROUTE_INFO* T_NAV_GROUP_pRouteInfo(void) { return &s_tInfo; }

// Info ----------------------------------------------------------------------------------

void T_NAV_GROUP_vRouteInfo(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    ROUTE* r = pRouteOf(id);
    if (r == nullptr)
        return;
    const U32 n = u32Points(r);
    std::memcpy(s_au16InfoIds, r->anWaypoint, n * sizeof(U16));
    s_tInfo.u16Count = (U16)n;
    s_tInfo.u16Route = id;
    s_tInfo.u16Highlight = 0;
    s_tInfo.u16First = 0;
    // Depends on u16Count, set above, and on u16MaxShown as the last painting left it.
    s_tInfo.u16Shown = u16Shown(0);
    vComputeLegs();

    const S32 h = T_NAV_GROUP_nFontHeight();
    POPUP_EDIT_WINDOW& w = s_tInfoWindow;
    // Resets the whole static window, so nothing from an earlier opening survives in the members
    // not set below.
    w = POPUP_EDIT_WINDOW{};
    w.strTitle = &Show_Route_Information;
    w.nWidth = 480;
    w.nHeight = 5 * h + 277;
    w.parent.ptAnchor = POINT{160, T_NAV_GROUP_nEditWindowBottom(w.nHeight)};
    w.parent.pfnDraw = T_NAV_GROUP_vRouteInfoWindowDraw;
    w.parent.pfnKeys = T_NAV_GROUP_vRouteInfoHandleKeys;
    w.u32Index = NONE;
    w.parent.bActive = TRUE;
    st().s_pPopupWindow = &w.parent;
}

// Besides drawing, this measures u16MaxShown, which the key handler uses when it scrolls, and may
// recompute the legs. If the route has gone, the rows are still drawn from the copied ids, with an
// empty name and no footer.
void T_NAV_GROUP_vRouteInfoWindowDraw(POPUP_WINDOW* pWin, BITMAP* pBitmap)
{
    if (pWin == nullptr || pBitmap == nullptr)
        return;
    const POPUP_EDIT_WINDOW* w = reinterpret_cast<const POPUP_EDIT_WINDOW*>(pWin);
    const ROUTE* r = pRouteOf(s_tInfo.u16Route);
    const S32 h = T_NAV_GROUP_nFontHeight();
    const S32 x = pWin->ptAnchor.x, y = pWin->ptAnchor.y, W = w->nWidth, H = w->nHeight;
    vRound(pBitmap, C_OUTLINE, x, y, W, H, false);
    vRound(pBitmap, C_BODY, x + 1, y + 1, W - 2, H - 2, true);
    // Title.
    char acTitle[64] = "";
    // The extra byte stays zero and ends even a name that fills all ROUTE_NAME_CHARS.
    char acName[ROUTE_NAME_CHARS + 1] = "";
    if (r != nullptr)
        std::memcpy(acName, r->sName, ROUTE_NAME_CHARS);
    snprintf(acTitle, sizeof acTitle, "%s: %s", T_NAV_GROUP_pcText(Route_Info), acName);
    // y grows upwards: the title sits near y + H and each row below it subtracts pitch.
    const S32 ty = y + H - h - 12;
    vRound(pBitmap, C_OUTLINE, x + 4, ty - 4, W - 8, h + 10, false);
    vRound(pBitmap, C_WHITE, x + 5, ty - 3, W - 10, h + 8, true);
    vText(pBitmap, C_TEXT, x + (W - nWidth(acTitle)) / 2, ty, acTitle);
    // Rows from the top down, the first one the boat.
    const S32 pitch = h + 6;
    const S32 listTop = ty - 12;
    const S32 listBottom = y + 2 * pitch + 12;
    // With h = 22 the pitch is 28, listTop is y + 341 and listBottom y + 68: 273 / 28 gives 9
    // rows, less one for the Current Position line, so 8 legs. At least one is kept in a small
    // window.
    const U16 maxRows = (U16)std::max<S32>(1, (listTop - listBottom) / pitch - 1);
    s_tInfo.u16MaxShown = maxRows;
    S32 ry = listTop - pitch;
    vText(pBitmap, C_TEXT, x + 12, ry, T_NAV_GROUP_pcText(Current_Position));
    // Without a position the line has no numbers and the legs keep their last computed values.
    if (bBoatKnown()) {
        vComputeLegs();
        if (s_tInfo.u16Count > 1)
            vRowNumbers(pBitmap, x + W, ry, 0);
    }
    for (U32 i = 0; i < s_tInfo.u16Shown; ++i) {
        const U32 k = s_tInfo.u16First + i;
        if (k + 1 >= s_tInfo.u16Count || k >= NAV_GROUP_ROUTE_LEGS)
            break;
        ry -= pitch;
        // The highlight counts from the first visible row, not from the start of the route.
        if (i == s_tInfo.u16Highlight) {
            vRound(pBitmap, C_OUTLINE, x + 6, ry - 4, W - 12, pitch, false);
            vRound(pBitmap, C_WHITE, x + 7, ry - 3, W - 14, pitch - 2, true);
        }
        const WAYPOINT* p = T_NAV_pGetWaypoint(s_au16InfoIds[k]);
        char acWp[WAYPOINT_NAME_CHARS + 1] = "";
        if (p != nullptr)
            std::memcpy(acWp, p->sName, WAYPOINT_NAME_CHARS);
        vText(pBitmap, C_VALUE, x + 12, ry, acWp);
        vRowNumbers(pBitmap, x + W, ry, k);
    }
    // Footer.
    if (r != nullptr) {
        char acTime[48] = "", acDate[48] = "", acLine[128];
        T_INFO_vFormatTime((time_t)r->u32DateTime, TRUE, TRUE, acTime, acDate, nullptr);
        snprintf(acLine, sizeof acLine, "%s: %s %s", T_NAV_GROUP_pcText(Created), acTime, acDate);
        vText(pBitmap, C_TEXT, x + 12, y + pitch + 6, acLine);
        snprintf(acLine, sizeof acLine, "%d %s", (int)s_tInfo.u16Count, T_NAV_GROUP_pcText(Waypoints_));
        vText(pBitmap, C_TEXT, x + 12, y + 6, acLine);
    }
}

BOOLEAN T_NAV_GROUP_vRouteInfoHandleKeys(POPUP_WINDOW*, const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return TRUE;
    NavLock lock;
    NAV_GROUP_ROUTE_INFO& s = s_tInfo;
    if (pMsg->key == KEY_EXIT) {
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        if (st().s_pPopupWindow != nullptr)
            st().s_pPopupWindow->bActive = FALSE;
        st().s_pPopupWindow = nullptr;
        vGood();
    } else if (pMsg->key == KEY_CURSOR) {
        if (pMsg->cursor == CURSOR_NORTH) {
            // The highlight moves first; the list scrolls only once it is on the top row.
            if (s.u16Highlight > 0) {
                --s.u16Highlight;
                vGood();
            } else if (s.u16First > 0) {
                --s.u16First;
                s.u16Shown = u16Shown(s.u16First);
                vGood();
            } else {
                vBad();
            }
        } else if (pMsg->cursor == CURSOR_SOUTH) {
            if (s.u16Highlight + 1 < s.u16Shown) {
                ++s.u16Highlight;
                vGood();
            } else if (s.u16First + s.u16Shown + 1 < s.u16Count) {
                ++s.u16First;
                s.u16Shown = u16Shown(s.u16First);
                vGood();
            } else {
                vBad();
            }
        } else if (pMsg->cursor == CURSOR_EAST || pMsg->cursor == CURSOR_WEST) {
            vBad();
        }
    } else {
        vBad();
    }
    return TRUE;
}

// Editing -------------------------------------------------------------------------------

void T_NAV_GROUP_vAddRemoveRoute(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    if (!T_NAV_GROUP_bIsRouteItem(id))
        return;
    if (bInUse(id)) {
        vInUse();
        return;
    }
    const ROUTE* r = pRouteOf(id);
    if (r == nullptr)
        return;
    GROUP_MGR_STATE& s = st();
    // The length is bounded because the name is a fixed field that may have no terminator; %.*s
    // then prints no more than that.
    const int n = (int)strnlen(r->sName, ROUTE_NAME_CHARS);
    snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s %.*s", T_NAV_GROUP_pcText(Save), n,
             r->sName);
    snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s: %.*s, %s %s",
             T_NAV_GROUP_pcText(Edit_Route), n, r->sName, T_NAV_GROUP_pcText(Then_select), T_NAV_GROUP_pcText(Save));
    s.s_u16CurrentEditGroupID = id;
    s.s_GroupMgrMode = MODE_EDIT_ROUTE;
    NAV_GROUP_SAVE_BACKUPS* b = T_NAV_GROUP_pSaveBackups();
    // A full copy of the route and its id, taken before the edit mode changes anything, keeps the
    // state from before the edit available.
    b->s_RouteBackupForEdit = *r;
    b->s_u16RouteIndexBackupForEdit = id;
}

void T_NAV_GROUP_vRouteEditReorder(U32)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    // Works on the route whose points are listed, not on the highlighted row, which is a waypoint
    // here.
    const U16 id = s.s_u16CurrentGroupID;
    const ROUTE* r = pRouteOf(id);
    if (r == nullptr)
        return;
    if (bInUse(id)) {
        vInUse();
        return;
    }
    s.s_u16CurrentEditGroupID = id;
    // With 0 or 1 points there is nothing to reorder: the key is accepted but the mode stays as it
    // was.
    if (u32Points(r) <= 1) {
        vGood();
        return;
    }
    snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s", T_NAV_GROUP_pcText(Route_Edit_Recoder_Note));
    s.s_GroupMgrMode = MODE_REORDER_WAYPOINT_IN_ROUTE;
}

// Swaps in the live record, then rebuilds the list from it even if the swap did not apply. The
// highlight is not moved here.
void T_NAV_GROUP_vRouteEditChangeWaypointOrder(U32 u32Index, U32 u32IsUp)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    ROUTE* r = pRouteOf(s.s_u16CurrentGroupID);
    if (r == nullptr)
        return;
    const U32 n = u32Points(r);
    if (n >= 2) {
        // With 4 points, index 3 can go up but not down, as 3 + 1 < 4 fails. A u32IsUp other than
        // 0 or 1 swaps nothing.
        if (u32IsUp == 1 && u32Index > 0 && u32Index < n)
            std::swap(r->anWaypoint[u32Index], r->anWaypoint[u32Index - 1]);
        else if (u32IsUp == 0 && u32Index + 1 < n)
            std::swap(r->anWaypoint[u32Index], r->anWaypoint[u32Index + 1]);
    }
    // The deepest path level carries the route's name. The lower bound of 1 keeps depth - 1 from
    // wrapping when the depth is 0.
    const U32 depth = std::clamp<U32>(s.s_u16CurrentGroupPathDepth, 1, NAV_GROUP_PATH_LEVELS);
    std::memset(s.s_strGroupPath[depth - 1], 0, NAV_GROUP_PATH_CHARS);
    // Copies at most one byte less than the field, so a zero from the memset ends the text.
    std::memcpy(s.s_strGroupPath[depth - 1], r->sName, std::min<U32>(ROUTE_NAME_CHARS, NAV_GROUP_PATH_CHARS - 1));
    // Slots past the last point get NONE, so ids of a longer list do not linger.
    for (U32 i = 0; i < NAV_GROUP_LIST_MAX; ++i)
        s.s_u16ListIDs[i] = i < n ? r->anWaypoint[i] : NONE;
    s.s_u16ListCount = (U16)n;
    const S32 left = (S32)n - (S32)s.s_u16FirstShowItemIndexInList;
    // 30 points with the first row at 25 leave 5 rows; a first row past the end gives 0.
    s.s_u16ShowItemsCount = (U16)std::max<S32>(0, std::min<S32>(left, s.s_u16MaxShowItems));
    T_NAV_GROUP_vCopyRows();
}

void T_NAV_GROUP_vRouteEditDelete(U32)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    const U16 route = s.s_u16CurrentGroupID;
    const U16 id = u16Highlighted();
    if (!T_NAV_GROUP_bIsRouteItem(route) || id == NONE)
        return;
    // The row is noted before the link is removed, because the new highlight is worked out from
    // the old position.
    const U16 row = s.s_u16HighlightIndex;
    T_NAV_GROUP_DATA_bRouteRemoveLink(route, id);
    // The row of the removed point stays highlighted: the next point
    // moves into it (or the one before, at the end).
    const ROUTE* r = pRouteOf(route);
    const U32 n = r != nullptr ? u32Points(r) : 0;
    // Index in the route of the removed point. First row 4 and row 2 give 6, where the next point
    // now stands; if only 6 points remain, the clamp picks index 5, the last one.
    const U32 at = (U32)s.s_u16FirstShowItemIndexInList + row;
    const U16 next = n == 0 ? NONE : r->anWaypoint[std::min<U32>(at, n - 1)];
    T_NAV_GROUP_bEnterRoute(route, next);
}
