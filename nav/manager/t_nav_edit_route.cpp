// The route editor and the route leg table.
//
// The editor works on a copy of one route: its name is stepped through the
// alphabet, its points are picked from the list of all waypoints ("All")
// into the route's list ("In Route"), where a small menu moves a point up
// or down or deletes it. A route holds at most ROUTE_MAX_POINTS points and
// never the same waypoint twice in a row; it is saved only with two points
// or more.
//
// The leg table lists a route's points with the length and bearing of each
// leg, computed once at opening, and a first row for the leg from the boat
// to the first point, computed at every frame while the boat's position is
// known.
#include "nav/manager/t_nav_edit.h"
#include "nav/manager/t_nav_edit_private.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_conf.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/manager/t_nav_group_edit.h" // Save_Changes

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/t_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Each screen keeps its state in one static struct, s_RteEdit or s_RteInfo, which its setup
// function clears and fills under RES_NAV_EDIT before T_NAV_EDIT_vOpen shows it. Key handlers then
// change that state and the painters only read it, so a key acts by moving eState, a highlight or
// a first shown row. Edits touch just the copied route, which goes back to the store through
// T_NAV_vERSave. The editor leaves through vClose, which resets the screen and then calls the save
// or cancel callback given at setup. The leg table has no callbacks and resets directly.
#define NAV_EDIT_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Txt_Name = NAV_EDIT_ALL("Name");
TEXT_TABLE Txt_Waypoints = NAV_EDIT_ALL("Waypoints");
TEXT_TABLE Txt_All = NAV_EDIT_ALL("All");
TEXT_TABLE Txt_In_Route = NAV_EDIT_ALL("In Route");
TEXT_TABLE Txt_Up = NAV_EDIT_ALL("Up");
TEXT_TABLE Txt_Down = NAV_EDIT_ALL("Down");
TEXT_TABLE Txt_Delete = NAV_EDIT_ALL("Delete");
TEXT_TABLE Txt_Save = NAV_EDIT_ALL("Save");
TEXT_TABLE Txt_Current_Position = NAV_EDIT_ALL("Current Position");
TEXT_TABLE Cant_Save_Incomplete_Route = NAV_EDIT_ALL("Can't Save Incomplete Route");
TEXT_TABLE Discard_Incomplete_Route = NAV_EDIT_ALL("Discard Incomplete Route?");

// Highest index the name cursor reaches, so a character written there still leaves index 19 for
// the terminator.
constexpr S32 NAME_LAST = 18; // names hold 19 characters and the terminator
constexpr S32 ROWS = 9;       // names shown per list

// Storage for the sorted waypoint ids; s_RteEdit.au16SortedIndexes points here and has to be set
// again after each clearing of s_RteEdit.
U16 s_au16Waypoints[NAV_EDIT_LIST_MAX];
// Declared ahead because vLegText uses it before its definition.
const char* pcUnits(UNIT_TYPE eUnits, U32 nLang);
NAV_RTE_EDIT s_RteEdit = {};
NAV_RTE_INFO s_RteInfo = {};

// Signed, so that tests such as position + 1 >= nPoints() compare signed with signed. The cast
// fits because setup empties a route with more than ROUTE_MAX_POINTS points and vAddHighlighted
// stops at that number.
S32 nPoints(void) { return (S32)s_RteEdit.Route.nCount; }

// Changes only the state and clicks; the positions stay as they are, so a caller that needs them
// at zero resets them itself.
void vGo(RTE_EDIT_STATE e)
{
    s_RteEdit.eState = e;
    T_NAV_EDIT_vClick(true);
}

// nPosition serves both as the cursor in the name and as the highlight in the "All" list. Clearing
// it on the way into the lists keeps a name cursor of, say, 7 from turning up as the eighth
// waypoint.
void vAllPositionsZero(void)
{
    s_RteEdit.nPosition = 0;
    s_RteEdit.nTop = 0;
    s_RteEdit.nRtePosition = 0;
    s_RteEdit.nRteTop = 0;
}

// Common way out of the editor. The index is read before the reset because the callback needs it
// afterwards, and the callback runs after the reset so that a screen it opens is not closed again
// by it. A null callback just closes.
void vClose(void (*pfn)(U32))
{
    const U32 nIndex = s_RteEdit.nIndex;
    T_NAV_EDIT_vResetState();
    if (pfn != nullptr)
        pfn(nIndex);
    T_NAV_EDIT_vClick(true);
}

// Moves a highlight one row within n rows, the first shown row following.
void vMoveIn(S32* pPos, S32* pTop, S32 n, bool bUp, U32 u32Count)
{
    // The highlight stops at both ends instead of wrapping. An empty list refuses both directions,
    // since 0 <= 0 and 0 + 1 >= 0 both hold.
    if (bUp ? *pPos <= 0 : *pPos + 1 >= n) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    *pPos += bUp ? -1 : 1;
    // Scrolls only as far as needed: with the first shown row at 0, a step from 8 to 9 sets it to
    // 9 - 9 + 1 = 1, so the highlight stays on the lowest row.
    if (*pPos < *pTop)
        *pTop = *pPos;
    else if (*pPos >= *pTop + ROWS)
        *pTop = *pPos - ROWS + 1;
    T_NAV_EDIT_vStepClick(true, u32Count);
}

// Name ------------------------------------------------------------------------------------

char* pcName(void) { return s_RteEdit.Route.sName; }
// The bound keeps the count inside the array even if the terminator were lost.
S32 nNameLen(void) { return (S32)strnlen(pcName(), ROUTE_NAME_CHARS - 1); }

// Up and down step the character under the cursor, right and left move the cursor. The reference p
// writes straight into nPosition, so it has to be put right before any change of state that leaves
// the field.
void vNameKey(CURSOR_POSITION e, U32 u32Count)
{
    char* pc = pcName();
    S32& p = s_RteEdit.nPosition;
    if (e == CURSOR_NORTH || e == CURSOR_SOUTH) {
        // At the end of the name there is no character to step from, so the alphabet is entered
        // with '\0' and a new terminator is written behind the result. In an empty name with the
        // cursor at 0, the character goes to index 0 and the terminator to index 1.
        const bool bEnd = p >= nNameLen();
        const char c = bEnd ? '\0' : pc[p];
        pc[p] = e == CURSOR_NORTH ? T_NAV_cNextCharInAlphabet(s_RteEdit.nLang, c)
                                  : T_NAV_cPrevCharInAlphabet(s_RteEdit.nLang, c);
        if (bEnd)
            pc[p + 1] = '\0';
        s_RteEdit.bDirty = TRUE;
        T_NAV_EDIT_vStepClick(true, u32Count);
        return;
    }
    if (e == CURSOR_EAST) {
        // Right on the last possible character leaves the field for the Save row, passing over the
        // Waypoints row. The cursor is cleared first because the field is entered again at 0.
        if (p >= NAME_LAST) {
            p = 0;
            vGo(RTE_EDIT_SAVE);
            return;
        }
        ++p;
        // Stepping past the end makes room with a blank: "AB" with the cursor going from 1 to 2
        // gets a blank at 2 and the terminator at 3.
        if (p >= nNameLen()) {
            pc[p] = ' ';
            pc[p + 1] = '\0';
        }
        T_NAV_EDIT_vStepClick(true, u32Count);
        return;
    }
    // Moving left off a blank at the very end removes it, so the room made by a step to the right
    // does not stay in the name: "AB " with the cursor at 2 becomes "AB" with the cursor at 1.
    // Blanks inside the name fail the length test and stay. This comes before the test for 0, so a
    // name of one blank becomes empty.
    if (p < nNameLen() && pc[p] == ' ' && p + 1 == nNameLen())
        pc[p] = '\0';
    if (p == 0) {
        vGo(RTE_EDIT_NAME);
        return;
    }
    --p;
    T_NAV_EDIT_vStepClick(true, u32Count);
}

// Points ---------------------------------------------------------------------------------

void vAddHighlighted(void)
{
    ROUTE& r = s_RteEdit.Route;
    // Also covers an empty waypoint list, where position 0 has no entry behind it.
    if (s_RteEdit.nCount == 0 || s_RteEdit.nPosition < 0 || (U32)s_RteEdit.nPosition >= s_RteEdit.nCount) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    const U16 u16Id = s_RteEdit.au16SortedIndexes[s_RteEdit.nPosition];
    const U32 n = r.nCount;
    // Only the last point is compared, because a new point is appended at the end. A, B, A can be
    // entered, A, A cannot.
    if (n >= ROUTE_MAX_POINTS || (n > 0 && r.anWaypoint[n - 1] == u16Id)) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    r.anWaypoint[n] = u16Id;
    r.nCount = n + 1;
    s_RteEdit.bDirty = TRUE;
    // The state is set without vGo so that the whole action gives one click. Control passes to the
    // route's list with the new point highlighted; left and right again then return to adding only
    // by way of the Waypoints row or the menu's emptying of the route.
    s_RteEdit.eState = RTE_EDIT_WPTS_RTE;
    s_RteEdit.nRtePosition = (S32)n;
    // Shows the new point on the lowest row once the list is full: 9 points give a first row of 0,
    // 10 points give 1.
    s_RteEdit.nRteTop = n + 1 > 8 ? (S32)(n + 1) - ROWS : 0;
    T_NAV_EDIT_vClick(true);
}

// Picks the topmost item the menu shows for the highlighted point. A lone point has only Delete,
// the first of several starts at Down, and the others start at Up. The conditions have to agree
// with those in T_NAV_EDIT_vRouteRender, or the highlight would stand on an item that is not
// drawn.
RTE_EDIT_STATE eMenuFirst(void)
{
    const bool bFirst = s_RteEdit.nRtePosition == 0;
    const bool bLast = s_RteEdit.nRtePosition + 1 >= nPoints();
    if (!bFirst)
        return RTE_EDIT_MENU_UP;
    return bLast ? RTE_EDIT_MENU_DEL : RTE_EDIT_MENU_DOWN;
}

// Does not check its indexes; the callers test the end of the list first.
void vSwap(S32 a, S32 b)
{
    std::swap(s_RteEdit.Route.anWaypoint[a], s_RteEdit.Route.anWaypoint[b]);
    s_RteEdit.bDirty = TRUE;
}

// Swaps the point with its predecessor and lets the highlight follow it, so repeated presses carry
// the same point further up.
void vMoveUp(void)
{
    S32& p = s_RteEdit.nRtePosition;
    if (p <= 0) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    vSwap(p, p - 1);
    --p;
    s_RteEdit.nRteTop = std::min(s_RteEdit.nRteTop, p);
    // At the top the Up item disappears from the menu, so the highlight passes to Down, which
    // exists because the swap needed two points.
    if (p == 0)
        s_RteEdit.eState = RTE_EDIT_MENU_DOWN;
    T_NAV_EDIT_vClick(true);
}

// Mirror of vMoveUp: the highlight follows the point towards the end.
void vMoveDown(void)
{
    S32& p = s_RteEdit.nRtePosition;
    if (p + 1 >= nPoints()) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    vSwap(p, p + 1);
    ++p;
    // 8 is ROWS - 1, the offset of the lowest shown row. One step of scrolling is enough because
    // the point moved by one.
    if (p > s_RteEdit.nRteTop + 8)
        ++s_RteEdit.nRteTop;
    // The last point has no Down item; Up exists because the point has just left a row above.
    if (p + 1 == nPoints())
        s_RteEdit.eState = RTE_EDIT_MENU_UP;
    T_NAV_EDIT_vClick(true);
}

// Removes the highlighted point and stays on the menu's Delete item, so further presses delete the
// points that move into its place. Once the route is empty, control goes to the "All" list, since
// the route's list and its menu need a highlighted point.
void vDelete(void)
{
    ROUTE& r = s_RteEdit.Route;
    const S32 p = s_RteEdit.nRtePosition;
    if (p < 0 || p >= nPoints()) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    // nPoints() has to return the old count here, so the count is lowered only after the gap is
    // closed.
    for (S32 i = p; i + 1 < nPoints(); ++i)
        r.anWaypoint[i] = r.anWaypoint[i + 1];
    r.nCount = r.nCount - 1;
    s_RteEdit.bDirty = TRUE;
    if (r.nCount == 0) {
        s_RteEdit.nRtePosition = 0;
        s_RteEdit.nRteTop = 0;
        vGo(RTE_EDIT_WPTS_ALL);
        return;
    }
    // Deleting the last of three points, index 2, leaves two and moves the highlight to 1.
    s_RteEdit.nRtePosition = std::min(p, nPoints() - 1);
    s_RteEdit.nRteTop = std::min(s_RteEdit.nRteTop, s_RteEdit.nRtePosition);
    T_NAV_EDIT_vClick(true);
}

// Without changes this closes through the cancel callback and writes nothing. An incomplete route
// is refused with a note and the editor stays open with its edits.
void vSaveKey(void)
{
    if (!s_RteEdit.bDirty) {
        vClose(s_RteEdit.pCancel);
        return;
    }
    if (nPoints() >= 2) {
        T_NAV_vERSave();
        return;
    }
    T_NAV_vSetNavUINote(&Cant_Save_Incomplete_Route, nullptr, FALSE);
    T_NAV_EDIT_vClick(false);
}

// Exit from the editor's rows. A changed route with two points or more gets the question about
// saving, with the save and cancel functions as its two callbacks; a shorter one cannot be saved,
// so the question is about discarding and passes only the cancel function.
void vExitRow(void)
{
    if (!s_RteEdit.bDirty) {
        vClose(s_RteEdit.pCancel);
        return;
    }
    if (nPoints() >= 2)
        T_NAV_CONF_vSetup(T_NAV_EDIT_pcText(&navgrp::Save_Changes, s_RteEdit.nLang), T_NAV_vERSave, T_NAV_vERCancel);
    else
        T_NAV_CONF_vSetup(T_NAV_EDIT_pcText(&Discard_Incomplete_Route, s_RteEdit.nLang), T_NAV_vERCancel, nullptr);
    T_NAV_EDIT_vClick(true);
}

// One step of the editor's state machine: eState says which row, list or menu item has the
// highlight, and the key picks the next. Left has no flag of its own and is what remains in the
// final else branches.
void vCursor(CURSOR_POSITION e, U32 u32Count)
{
    const bool bUp = e == CURSOR_NORTH, bRight = e == CURSOR_EAST, bDown = e == CURSOR_SOUTH;
    const bool bFirst = s_RteEdit.nRtePosition == 0;
    const bool bLast = s_RteEdit.nRtePosition + 1 >= nPoints();
    switch (s_RteEdit.eState) {
    case RTE_EDIT_NAME:
        if (bRight) {
            s_RteEdit.nPosition = 0;
            vGo(RTE_EDIT_NAME_VALUE);
        } else if (bDown) {
            vGo(RTE_EDIT_WPTS);
        } else {
            T_NAV_EDIT_vClick(true);
        }
        return;
    case RTE_EDIT_NAME_VALUE:
        vNameKey(e, u32Count);
        return;
    case RTE_EDIT_WPTS:
        if (bRight) {
            vAllPositionsZero();
            // The route's list is entered only when it holds a point, otherwise the user starts in
            // the list to pick from.
            vGo(nPoints() > 0 ? RTE_EDIT_WPTS_RTE : RTE_EDIT_WPTS_ALL);
        } else {
            vGo(bDown ? RTE_EDIT_SAVE : RTE_EDIT_NAME);
        }
        return;
    case RTE_EDIT_WPTS_ALL:
        if (bUp || bDown)
            vMoveIn(&s_RteEdit.nPosition, &s_RteEdit.nTop, (S32)s_RteEdit.nCount, bUp, u32Count);
        else if (bRight)
            vAddHighlighted();
        else {
            vAllPositionsZero();
            vGo(RTE_EDIT_WPTS);
        }
        return;
    // This state and the menu states rely on the route having at least one point: entry from the
    // Waypoints row tests for it, adding creates one, and vDelete leaves when the last is gone.
    case RTE_EDIT_WPTS_RTE:
        if (bUp || bDown)
            vMoveIn(&s_RteEdit.nRtePosition, &s_RteEdit.nRteTop, nPoints(), bUp, u32Count);
        else if (bRight)
            vGo(eMenuFirst());
        else
            vGo(RTE_EDIT_WPTS_ALL);
        return;
    // Moving within the menu skips items that are not shown: for the last point, down goes from Up
    // straight to Delete.
    case RTE_EDIT_MENU_UP:
        if (bRight)
            vMoveUp();
        else if (bDown)
            vGo(!bLast ? RTE_EDIT_MENU_DOWN : RTE_EDIT_MENU_DEL);
        else if (bUp)
            T_NAV_EDIT_vClick(false);
        else
            vGo(RTE_EDIT_WPTS_RTE);
        return;
    case RTE_EDIT_MENU_DOWN:
        if (bRight)
            vMoveDown();
        else if (bDown)
            vGo(RTE_EDIT_MENU_DEL);
        else if (bUp) {
            if (!bFirst)
                vGo(RTE_EDIT_MENU_UP);
            else
                T_NAV_EDIT_vClick(false);
        } else
            vGo(RTE_EDIT_WPTS_RTE);
        return;
    case RTE_EDIT_MENU_DEL:
        if (bRight)
            vDelete();
        else if (bDown)
            T_NAV_EDIT_vClick(false);
        else if (bUp) {
            // The way back up skips the same items; for a lone point Delete is the only item and
            // the key is refused.
            if (!bLast)
                vGo(RTE_EDIT_MENU_DOWN);
            else if (!bFirst)
                vGo(RTE_EDIT_MENU_UP);
            else
                T_NAV_EDIT_vClick(false);
        } else
            vGo(RTE_EDIT_WPTS_RTE);
        return;
    case RTE_EDIT_SAVE:
        if (bRight)
            vSaveKey();
        else if (bDown)
            T_NAV_EDIT_vClick(true);
        else
            vGo(RTE_EDIT_WPTS);
        return;
    default:
        T_NAV_EDIT_vClick(false);
        return;
    }
}

// The leg table ------------------------------------------------------------------------------

bool bMagneticVariation(float* pfVariation)
{
    float v = 0.0f;
    BOOLEAN bValid = FALSE;
    // A missing, invalid or non-finite variation leaves the output untouched. A NaN let through
    // here would spread into the bearing.
    if (!H_DATABASE_bFetchFloat(FCID("IMGV"), &v, &bValid, nullptr) || !bValid || !std::isfinite(v))
        return false;
    *pfVariation = v;
    return true;
}

// Bearing (degrees, in the table's heading unit) and internal distance of
// the leg between two Mercator points.
void vLeg(const POINT& a, const POINT& b, double* pdBearing, double* pdDistance)
{
    double dBearing = 0.0, dDistance = 0.0;
    // The bearing comes first because nv_CalcDistance takes it as an input, and that function
    // wants the points in degrees, hence the two conversions.
    nv_RouteAngle(&a, &b, &dBearing);
    POSITION pa{}, pb{};
    nv_MeterToDegr(&a, &pa);
    nv_MeterToDegr(&b, &pb);
    nv_CalcDistance(&pa, &pb, dBearing, &dDistance);
    float fVariation = 0.0f;
    // The variation is taken off only after the distance was computed from the unshifted bearing.
    // The added 360 keeps the result from going negative: 10 with a variation of 15 gives 355, and
    // 350 with -15 gives 725, which wraps to 5.
    if (s_RteInfo.unitsBRG == U_DEG_MAGNETIC && bMagneticVariation(&fVariation))
        dBearing = std::fmod(dBearing + 360.0 - fVariation, 360.0);
    *pdBearing = dBearing;
    *pdDistance = dConvertToInternal(dDistance, D_DISTANCE, U_NAUT_MILES);
}

// An unknown waypoint gives an empty name. The extra zero byte ends a name that fills all its
// characters.
std::string sWaypointName(U16 u16Id)
{
    char ac[WAYPOINT_NAME_CHARS + 1] = {};
    const WAYPOINT* p = T_NAV_pGetWaypoint(u16Id);
    if (p != nullptr)
        memcpy(ac, p->sName, WAYPOINT_NAME_CHARS);
    return ac;
}

// The list box of the point list and the leg table.
void vListBox(BITMAP* pBitmap)
{
    T_NAV_EDIT_vBox(pBitmap, 128, 209, 109, 382, 296, 6, true);
    T_NAV_EDIT_vBox(pBitmap, 131, 210, 110, 380, 294, 5, false);
    T_NAV_EDIT_vBox(pBitmap, 129, 212, 112, 376, 290, 3, true);
}

// Both texts are right-aligned, the distance ending at x 515 and the bearing at x 585, so their
// columns line up whatever the number of digits.
void vLegText(BITMAP* pBitmap, S32 y, double dBearing, double dDistance)
{
    const FONT_DEF* pFont = T_NAV_EDIT_pFont11();
    char acValue[32] = {};
    // A local copy is passed by address and read again for the suffix, so the unit text matches
    // the unit the formatter leaves there.
    UNIT_TYPE eUnits = s_RteInfo.unitsDTG;
    T_INFO_vFormatDistance(dDistance, &eUnits, acValue);
    char ac[64];
    snprintf(ac, sizeof ac, "%s%s", acValue, pcUnits(eUnits, s_RteInfo.nLang));
    T_NAV_EDIT_vText(pBitmap, 131, 515 - (S32)T_NAV_EDIT_u32Width(pFont, ac), y, pFont, ac);
    snprintf(ac, sizeof ac, "%03.0f%s", dBearing, pcUnits(s_RteInfo.unitsBRG, s_RteInfo.nLang));
    T_NAV_EDIT_vText(pBitmap, 131, 585 - (S32)T_NAV_EDIT_u32Width(pFont, ac), y, pFont, ac);
}

// A stored unit beyond the table shows no unit text.
const char* pcUnits(UNIT_TYPE eUnits, U32 nLang)
{
    return (U32)eUnits < NUMBER_OF_UNIT_TYPES ? H_DATABASE_pcUnitsString(eUnits, nLang) : "";
}

} // namespace

// The editor ----------------------------------------------------------------------------------

void T_NAV_EDIT_vEditRouteSetup(U32 nIndex, void (*pSave)(U32), void (*pCancel)(U32), const TEXT_TABLE* pTitle)
{
    // Held until the screen is open, so that nobody who takes the lock meets half-filled state.
    L_MUTEX_LockWait(RES_NAV_EDIT);
    s_RteEdit = {};
    s_RteEdit.eState = RTE_EDIT_NAME;
    U32 u32Sort = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID("SNWS"), &u32Sort, &bValid, nullptr) || !bValid)
        u32Sort = 0;
    // Limits the stored sort order to 0 to 3, so a stored 7 is used as 3.
    s_RteEdit.eSortBy = (NAV_WPT_SORT_ORDER)std::min<U32>(u32Sort, 3);
    s_RteEdit.au16SortedIndexes = s_au16Waypoints;
    T_NAV_vGetSortedWaypoints(s_RteEdit.eSortBy, &s_RteEdit.nCount, s_au16Waypoints, FALSE, TRUE);
    // Key handling and painting index the list by this count, so it must not exceed the array.
    s_RteEdit.nCount = std::min<U32>(s_RteEdit.nCount, NAV_EDIT_LIST_MAX);
    T_NAV_vCopyRoute(nIndex, &s_RteEdit.Route);
    // An impossible count would lead reads past the point array; such a route is opened empty, not
    // cut short.
    if (s_RteEdit.Route.nCount > ROUTE_MAX_POINTS)
        s_RteEdit.Route.nCount = 0;
    s_RteEdit.Route.sName[ROUTE_NAME_CHARS - 1] = '\0';
    s_RteEdit.nIndex = nIndex;
    s_RteEdit.nLang = nCurrentLanguage();
    s_RteEdit.pSave = pSave;
    s_RteEdit.pCancel = pCancel;
    T_NAV_EDIT_vOpen(NAV_EDIT_ROUTE, pTitle, T_NAV_EDIT_vRender);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

// Gives the live state, not a copy, so what it shows changes with the next key or setup.
const NAV_RTE_EDIT* T_NAV_EDIT_pRouteEdit(void) { return &s_RteEdit; }
const NAV_RTE_INFO* T_NAV_EDIT_pRouteInfo(void) { return &s_RteInfo; }

// Returns TRUE for keys it has used, which are the cursor and Exit. Exit goes back one level at a
// time: from the menu to the route's list, from either list to the Waypoints row, from the name's
// characters to the Name row, and from the rows out of the editor.
BOOLEAN T_NAV_vEditRouteHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg->key == KEY_CURSOR) {
        vCursor(pMsg->cursor, pMsg->count);
        return TRUE;
    }
    if (pMsg->key != KEY_EXIT)
        return FALSE;
    switch (s_RteEdit.eState) {
    case RTE_EDIT_NAME_VALUE:
        s_RteEdit.nPosition = 0;
        vGo(RTE_EDIT_NAME);
        break;
    case RTE_EDIT_WPTS_ALL:
    case RTE_EDIT_WPTS_RTE:
        vAllPositionsZero();
        vGo(RTE_EDIT_WPTS);
        break;
    case RTE_EDIT_MENU_UP:
    case RTE_EDIT_MENU_DOWN:
    case RTE_EDIT_MENU_DEL:
        vGo(RTE_EDIT_WPTS_RTE);
        break;
    default:
        vExitRow();
        break;
    }
    return TRUE;
}

// Called from the Save row and also passed as a callback to the confirmation, so it takes the lock
// itself. If the store refuses the route, the editor stays open with the edits intact.
void T_NAV_vERSave(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    if (!T_NAV_bSaveRoute(s_RteEdit.nIndex, &s_RteEdit.Route, FALSE)) {
        T_NAV_EDIT_vClick(false);
        L_MUTEX_Unlock(RES_NAV_EDIT);
        return;
    }
    vClose(s_RteEdit.pSave);
    L_MUTEX_Unlock(RES_NAV_EDIT);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Closes without writing, so the edited copy is dropped and the stored route keeps its content.
void T_NAV_vERCancel(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    vClose(s_RteEdit.pCancel);
    L_MUTEX_Unlock(RES_NAV_EDIT);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Draws the page from the state without changing it. The y axis points upwards: the header stands
// at y 530 and the Save row at y 5.
void T_NAV_EDIT_vRouteRender(BITMAP* pBitmap)
{
    const U32 nLang = s_RteEdit.nLang;
    const RTE_EDIT_STATE e = s_RteEdit.eState;
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    // The background in colour 129, only where the header and the lists'
    // panel leave it showing: the same page for a third of the fill.
    const COLOR background = COLOR_colorRead(&gCOLOR_pcolColorTable[129]);
    // The bands fill around the lists' panel (x 2 to 798, y 70 to 440) and below the header at y
    // 530. Moving either means changing these numbers too, or unpainted strips remain.
    const struct {
        POINT at;
        U32 w, h;
    } aBands[4] = {{{0, 0}, 800, 70}, {{0, 440}, 800, 90}, {{0, 70}, 2, 370}, {{798, 70}, 2, 370}};
    for (const auto& band : aBands)
        G_BOX_vDrawFilled(pBitmap, background, &band.at, band.w, band.h);
    // Header with the title.
    T_NAV_EDIT_vBox(pBitmap, 128, 0, 530, 800, 70, 0, true);
    T_NAV_EDIT_vBox(pBitmap, 131, 1, 531, 798, 68, 0, false);
    const char* pcTitle = T_NAV_EDIT_pcText(g_navEdit.pTitle, nLang);
    T_NAV_EDIT_vText(pBitmap, 131, (800 - (S32)T_NAV_EDIT_u32Width(pFont, pcTitle)) / 2, 560, pFont, pcTitle);

    // Name.
    const char* pcName = T_NAV_EDIT_pcText(&Txt_Name, nLang);
    const S32 wName = (S32)T_NAV_EDIT_u32Width(pFont, pcName);
    if (e == RTE_EDIT_NAME) {
        T_NAV_EDIT_vBox(pBitmap, 130, 10, 475, (U32)(wName + 9), 27, 3, false);
        T_NAV_EDIT_vBox(pBitmap, 128, 11, 476, (U32)(wName + 7), 25, 3, true);
    }
    T_NAV_EDIT_vText(pBitmap, 131, 15, 480, pFont, pcName);
    // The value box starts 15 pixels after the label and ends at x 790: a label 50 wide puts it at
    // 80 with a width of 710.
    const S32 xBox = 15 + wName + 15;
    T_NAV_EDIT_vBox(pBitmap, 130, xBox, 475, (U32)(790 - xBox), 27, 3, false);
    char acName[ROUTE_NAME_CHARS + 1] = {};
    memcpy(acName, s_RteEdit.Route.sName, ROUTE_NAME_CHARS - 1);
    if (e == RTE_EDIT_NAME_VALUE) {
        T_NAV_EDIT_vBox(pBitmap, 128, xBox, 476, (U32)(790 - xBox), 25, 3, true);
        T_NAV_EDIT_vEditedValue(pBitmap, xBox + 5, 480, acName, ROUTE_NAME_CHARS, s_RteEdit.nPosition);
    } else {
        T_NAV_EDIT_vText(pBitmap, 131, xBox + 5, 480, pFont, acName);
    }

    // The two lists.
    T_NAV_EDIT_vBox(pBitmap, 128, 2, 70, 796, 370, 6, true);
    T_NAV_EDIT_vBox(pBitmap, 131, 3, 71, 794, 368, 5, false);
    const char* pcWaypoints = T_NAV_EDIT_pcText(&Txt_Waypoints, nLang);
    if (e == RTE_EDIT_WPTS) {
        const S32 w = (S32)T_NAV_EDIT_u32Width(pFont, pcWaypoints);
        T_NAV_EDIT_vBox(pBitmap, 130, 12, 426, (U32)(w + 30), 27, 3, false);
        T_NAV_EDIT_vRightArrow(pBitmap, 17 + w + 5, 431);
    }
    T_NAV_EDIT_vText(pBitmap, 131, 17, 431, pFont, pcWaypoints);
    // The route's list counts as active while its menu is open, so the point being worked on stays
    // highlighted. That range test depends on the enum keeping the menu states between
    // RTE_EDIT_WPTS_RTE and RTE_EDIT_MENU_DEL.
    const struct {
        S32 x;
        S32 xLabelEnd;
        S32 xArrow;
        const TEXT_TABLE* pLabel;
        bool bActive;
        S32 nTop;
        S32 nPos;
        S32 nCount;
        bool bRoute;
    } aLists[2] = {{70, 318, 325, &Txt_All, e == RTE_EDIT_WPTS_ALL, s_RteEdit.nTop, s_RteEdit.nPosition,
                    (S32)s_RteEdit.nCount, false},
                   {420, 668, 646, &Txt_In_Route, e >= RTE_EDIT_WPTS_RTE && e <= RTE_EDIT_MENU_DEL,
                    s_RteEdit.nRteTop, s_RteEdit.nRtePosition, nPoints(), true}};
    for (const auto& l : aLists) {
        T_NAV_EDIT_vBox(pBitmap, 131, l.x, 85, 250, 253, 3, false);
        T_NAV_EDIT_vBox(pBitmap, 129, l.x + 1, 86, 248, 251, 3, true);
        const char* pcLabel = T_NAV_EDIT_pcText(l.pLabel, nLang);
        T_NAV_EDIT_vText(pBitmap, 131, l.xLabelEnd - (S32)T_NAV_EDIT_u32Width(pFont, pcLabel), 340, pFont, pcLabel);
        for (S32 row = 0; row < ROWS && l.nTop + row < l.nCount; ++row) {
            const S32 i = l.nTop + row;
            const S32 y = 315 - 28 * row;
            const U16 u16Id = l.bRoute ? s_RteEdit.Route.anWaypoint[i] : s_RteEdit.au16SortedIndexes[i];
            if (l.bActive && i == l.nPos) {
                T_NAV_EDIT_vBox(pBitmap, 130, l.x + 3, y - 4, 244, 23, 3, false);
                T_NAV_EDIT_vBox(pBitmap, 128, l.x + 4, y - 3, 242, 21, 3, true);
                T_NAV_EDIT_vRightArrow(pBitmap, l.xArrow, y - 1);
            }
            T_NAV_EDIT_vText(pBitmap, 131, l.x + 6, y, pFont, sWaypointName(u16Id).c_str());
        }
    }

    // The point menu beside the highlighted route point.
    if (e >= RTE_EDIT_MENU_UP && e <= RTE_EDIT_MENU_DEL) {
        const bool bFirst = s_RteEdit.nRtePosition == 0;
        const bool bLast = s_RteEdit.nRtePosition + 1 >= nPoints();
        struct Item {
            const TEXT_TABLE* p;
            RTE_EDIT_STATE e;
        } aItems[3];
        // One to three items are collected, in the order in which vCursor steps through them.
        S32 n = 0;
        if (!bFirst)
            aItems[n++] = {&Txt_Up, RTE_EDIT_MENU_UP};
        if (!bLast)
            aItems[n++] = {&Txt_Down, RTE_EDIT_MENU_DOWN};
        aItems[n++] = {&Txt_Delete, RTE_EDIT_MENU_DEL};
        // Each item takes 22 pixels plus 3 for the frame: 25, 47 or 69 for one, two or three
        // items.
        const S32 h = 47 + 22 * (n - 2);
        // Centres the menu on the highlighted row, then keeps it within the height of the list.
        // For the first point on the top row with two items, 323 - 23 = 300 is lowered to 336 - 47
        // = 289.
        S32 top = 323 + 28 * (s_RteEdit.nRteTop - s_RteEdit.nRtePosition) - h / 2;
        top = std::max<S32>(87, std::min<S32>(top, 336 - h));
        S32 w = 0;
        for (S32 i = 0; i < n; ++i)
            w = std::max(w, (S32)T_NAV_EDIT_u32Width(pFont, T_NAV_EDIT_pcText(aItems[i].p, nLang)));
        w += 34;
        // A menu wider than 133 pixels moves left so that its right edge stays at 798.
        const S32 x = std::min<S32>(665, 798 - w);
        T_NAV_EDIT_vBox(pBitmap, 129, x, top, (U32)w, (U32)h, 3, true);
        T_NAV_EDIT_vBox(pBitmap, 131, x, top, (U32)w, (U32)h, 3, false);
        for (S32 i = 0; i < n; ++i) {
            const S32 y = top + h - 4 - 22 * (i + 1);
            if (aItems[i].e == e) {
                T_NAV_EDIT_vBox(pBitmap, 128, x + 2, y - 1, (U32)(w - 4), 21, 2, true);
                T_NAV_EDIT_vRightArrow(pBitmap, x + w - 14, y + 1);
            }
            T_NAV_EDIT_vText(pBitmap, 131, x + 6, y + 2, pFont, T_NAV_EDIT_pcText(aItems[i].p, nLang));
        }
    }

    // Save.
    const char* pcSave = T_NAV_EDIT_pcText(&Txt_Save, nLang);
    const S32 wSave = (S32)T_NAV_EDIT_u32Width(pFont, pcSave);
    if (e == RTE_EDIT_SAVE) {
        T_NAV_EDIT_vBox(pBitmap, 128, 10, 6, (U32)(wSave + 28), 25, 3, true);
        T_NAV_EDIT_vRightArrow(pBitmap, 15 + wSave + 6, 10);
    }
    T_NAV_EDIT_vBox(pBitmap, 130, 10, 5, (U32)(wSave + 30), 27, 3, false);
    T_NAV_EDIT_vText(pBitmap, 131, 15, 10, pFont, pcSave);
}

// The leg table -------------------------------------------------------------------------------

void T_NAV_EDIT_vRouteInfoSetup(U32 nIndex, const TEXT_TABLE* pTitle)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    s_RteInfo = {};
    // Row -1 is the leg from the boat, and the points follow from 0.
    s_RteInfo.nRteTop = -1;
    s_RteInfo.nIndex = nIndex;
    s_RteInfo.nLang = nCurrentLanguage();
    T_NAV_vCopyRoute(nIndex, &s_RteInfo.Route);
    if (s_RteInfo.Route.nCount > ROUTE_MAX_POINTS)
        s_RteInfo.Route.nCount = 0;
    // The units must be known before the legs are computed, because vLeg decides by unitsBRG
    // whether to apply the variation. They then stay fixed while the table is open.
    s_RteInfo.unitsBRG = H_DATABASE_CurrentUnits(D_HEADING);
    s_RteInfo.unitsDTG = H_DATABASE_CurrentUnits(D_DISTANCE);
    // Held while the waypoint pointers are in use. It is taken inside RES_NAV_EDIT; code that
    // needs both locks has to keep this order, or two tasks could block each other.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const U32 n = s_RteInfo.Route.nCount;
    // Entry k is the leg from point k to point k + 1. Written as k + 1 < n because n - 1 would
    // wrap around for an empty route.
    for (U32 k = 0; k + 1 < n; ++k) {
        const WAYPOINT* a = T_NAV_pGetWaypoint(s_RteInfo.Route.anWaypoint[k]);
        const WAYPOINT* b = T_NAV_pGetWaypoint(s_RteInfo.Route.anWaypoint[k + 1]);
        // A leg with an unknown waypoint keeps the zeros from the clearing above.
        if (a == nullptr || b == nullptr)
            continue;
        vLeg(a->pt, b->pt, &s_RteInfo.fBRG[k], &s_RteInfo.fDTG[k]);
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_EDIT_vOpen(NAV_EDIT_ROUTE_INFO, pTitle, T_NAV_EDIT_vRender);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

BOOLEAN T_NAV_EDIT_bBoatLeg(double* pdBearing, double* pdDistance)
{
    S32 lat = 0, lon = 0;
    float flat = 0, flon = 0;
    BOOLEAN a = FALSE, c = FALSE, d = FALSE;
    // The two floats are fetched only for their validity; the leg itself is computed from the
    // integer pair. On any failure the outputs stay untouched.
    if (!(H_DATABASE_bFetchS32Pair(FCID("ILAT"), &lat, FCID("ILON"), &lon, &a) && a &&
          H_DATABASE_bFetchFloat(FCID("ILTD"), &flat, &c, nullptr) && c &&
          H_DATABASE_bFetchFloat(FCID("ILND"), &flon, &d, nullptr) && d))
        return FALSE;
    if (s_RteInfo.Route.nCount == 0)
        return FALSE;
    const WAYPOINT* p = T_NAV_pGetWaypoint(s_RteInfo.Route.anWaypoint[0]);
    if (p == nullptr)
        return FALSE;
    // Longitude is the x coordinate and comes first.
    const POINT boat = {lon, lat};
    vLeg(boat, p->pt, pdBearing, pdDistance);
    return TRUE;
}

// Scrolls the first shown row between -1 and the point where the last waypoint is on the lowest
// row.
void T_NAV_EDIT_vRouteInfoKey(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg->key == KEY_EXIT) {
        T_NAV_EDIT_vResetState();
        T_NAV_EDIT_vClick(true);
        return;
    }
    const S32 n = (S32)s_RteInfo.Route.nCount;
    switch (pMsg->cursor) {
    case CURSOR_NORTH:
        if (s_RteInfo.nRteTop <= -1) {
            T_NAV_EDIT_vClick(false);
            return;
        }
        --s_RteInfo.nRteTop;
        T_NAV_EDIT_vStepClick(true, pMsg->count);
        return;
    case CURSOR_SOUTH:
        // With 12 points the list stops at 3, showing points 3 to 11. With 8 points it does not
        // scroll, since the boat's row and the 8 points fill the nine rows.
        if (s_RteInfo.nRteTop + ROWS >= n) {
            T_NAV_EDIT_vClick(false);
            return;
        }
        ++s_RteInfo.nRteTop;
        T_NAV_EDIT_vStepClick(true, pMsg->count);
        return;
    default:
        T_NAV_EDIT_vClick(false);
        return;
    }
}

void T_NAV_vRouteInfoRender(BITMAP* pBitmap)
{
    const U32 nLang = s_RteInfo.nLang;
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    const S32 n = (S32)s_RteInfo.Route.nCount;
    vListBox(pBitmap);
    T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, nLang);
    const POINT anchor = {589, 110};
    // The two flags use the same limits as the key handler, so an end is marked as open only where
    // a key would scroll.
    T_NAV_vDrawScrollTab(pBitmap, &anchor, s_RteInfo.nRteTop != -1, s_RteInfo.nRteTop + ROWS < n);
    // Covers the whole loop, because both the names and the boat's leg are read from the waypoint
    // store.
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (S32 row = 0; row < ROWS; ++row) {
        const S32 i = s_RteInfo.nRteTop + row;
        if (i >= n)
            break;
        const S32 y = T_NAV_EDIT_s32ListRowBaseline(row);
        if (i < 0) {
            T_NAV_EDIT_vText(pBitmap, 131, 216, y, pFont, T_NAV_EDIT_pcText(&Txt_Current_Position, nLang));
            double dBearing = 0.0, dDistance = 0.0;
            // The leg text stands 16 pixels lower, half a row, and so appears between the two
            // points it joins. Without a position or a first waypoint, the row shows only its
            // label.
            if (n > 0 && T_NAV_EDIT_bBoatLeg(&dBearing, &dDistance))
                vLegText(pBitmap, y - 16, dBearing, dDistance);
            continue;
        }
        T_NAV_EDIT_vText(pBitmap, 131, 216, y, pFont, sWaypointName(s_RteInfo.Route.anWaypoint[i]).c_str());
        // The leg after the lowest row would stand below the list, over its
        // frame; it shows once the list moves its point up.
        if (i + 1 < n && row + 1 < ROWS)
            vLegText(pBitmap, y - 16, s_RteInfo.fBRG[i], s_RteInfo.fDTG[i]);
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Footer.
    T_NAV_EDIT_vBox(pBitmap, 128, 209, 7, 382, 78, 6, true);
    T_NAV_EDIT_vBox(pBitmap, 131, 210, 8, 380, 76, 5, false);
    T_NAV_EDIT_vCreatedLine(pBitmap, 230, 22, s_RteInfo.Route.u32DateTime, nLang);
    char ac[64];
    snprintf(ac, sizeof ac, "%d %s", n, T_NAV_EDIT_pcText(&Txt_Waypoints, nLang));
    T_NAV_EDIT_vText(pBitmap, 131, 230, 52, pFont, ac);
}
