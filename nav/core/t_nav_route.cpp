// Navigation control: the current route, its start, destinations, arrival,
// skip and end (see t_nav_route.h).
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_task.h" // T_NAV_vStartAutoZoomClock

#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_state.h"

#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "nav/data/t_nav_link.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Texts -------------------------------------------------------------------

#define NAV_ROUTE_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

// Builds and steers the route being navigated, from its first leg through arrivals, skips and
// reversals to its end. Starting or travelling a route fills s_tNavRoute.CurrentRoute, whose entry
// 0 is the start, and a parallel list of leg points; the store key "INIP" holds the index of the
// present destination, with 0 for no navigation. Arrival and skip move that index or the entries
// behind it, and ending clears the keys, menu items and temporary waypoints. RES_NAV_DATA guards
// the shared state and is taken again in nested calls, which relies on it being recursive.
TEXT_TABLE Cancel_Navigation = NAV_ROUTE_TEXT("Cancel Navigation");
TEXT_TABLE Reset_XTE = NAV_ROUTE_TEXT("Reset XTE");
TEXT_TABLE Skip_Next_Waypoint = NAV_ROUTE_TEXT("Skip Next Waypoint");
TEXT_TABLE Save_Current_Route = NAV_ROUTE_TEXT("Save Current Route");
TEXT_TABLE Reverse = NAV_ROUTE_TEXT("Reverse");
TEXT_TABLE START_UC = NAV_ROUTE_TEXT("START");
TEXT_TABLE No_Waypoints = NAV_ROUTE_TEXT("No more waypoints can be saved. Out of waypoint memory.");
TEXT_TABLE No_Routes = NAV_ROUTE_TEXT("No more routes can be saved. Out of route memory.");
TEXT_TABLE Navigation_Started = NAV_ROUTE_TEXT("Navigation started toward waypoint {XXX}");
TEXT_TABLE Fix_Required = NAV_ROUTE_TEXT("GPS Fix required for this operation");
TEXT_TABLE Waypoint_Already_In_Route = NAV_ROUTE_TEXT("Waypoint {XXX} already in the current route");
TEXT_TABLE Max_Waypoints_in_Route = NAV_ROUTE_TEXT("No more waypoints can be added to the route");
TEXT_TABLE Waypoint_Added = NAV_ROUTE_TEXT("Waypoint {XXX} added to the current route");
TEXT_TABLE Route_Saved = NAV_ROUTE_TEXT("Route {XXX} Saved");
TEXT_TABLE Traveling_Route = NAV_ROUTE_TEXT("Navigation begun along route {XXX}");
TEXT_TABLE Traveling_Route_In_Reverse = NAV_ROUTE_TEXT("Navigation begun along route {XXX} in reverse");

// Constants ---------------------------------------------------------------

namespace {

// The "no waypoint" id. As an S16 it reads -1, so storing a failed id in s_s16RouteStartWPIndex
// leaves that variable at its own "none" value.
constexpr U16 NO_ID = 0xFFFF;

} // namespace

// Statics -----------------------------------------------------------------


namespace {

// The table id of the waypoint that stands for the start of the travel, or -1. It outlives one
// travel so that a reversed route can lead back to it.
S16 s_s16RouteStartWPIndex = -1;
// A copy of the start record, kept apart from the waypoint table because ending a route deletes
// its temporary waypoints; T_NAV_vReverseRoute adds the start again from here.
WAYPOINT s_RouteStartWaypoint;
// The index within the stored route at which travel from the cursor began, or -1 when the travel
// did not begin at a chosen point.
S32 s_s32MiddleWPIndex = -1;
// Set when a travel was built with fewer points than the whole route plus its start. The next
// T_NAV_vTravelMemoryRoute uses it to correct its start index.
BOOLEAN s_bShortenedRoute = FALSE;
BOOLEAN s_bInitialTravelBackwards = FALSE;
// The points of the stored route plus one for the start, set when travel begins from a chosen
// point.
S16 s_s16RouteWPCount = 0;
// Raised by T_NAV_vReverseRoute and lowered at the end of T_NAV_vTravelMemoryRoute, which uses it
// to tell a turn-round from a fresh travel in reverse.
BOOLEAN s_bReverse = FALSE;
BOOLEAN s_bUnifiedTempRoute = FALSE;

} // namespace

namespace {

// Static prototypes and helpers ---------------------------------------------

const char* pcText(const TEXT_TABLE* pText)
{
    const char* pc = (*pText)[nCurrentLanguage()];
    return pc != nullptr ? pc : "";
}

BOOLEAN bReadU32(FOURCHARID key, U32* pValue)
{
    return H_DATABASE_bFetchU32(key, pValue, nullptr, nullptr);
}

BOOLEAN bReadTrue(FOURCHARID key)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(key, &b, nullptr, nullptr) && b;
}

U32 u32Inip(void)
{
    // An unreadable key gives 0, which the callers take as not navigating.
    U32 u = 0;
    return bReadU32(FCID("INIP"), &u) ? u : 0;
}

void vWriteU32(FOURCHARID key, U32 value)
{
    H_DATABASE_bUpdateValueU32(key, value, P_NORMAL);
}

void vWriteWaypointKey(FOURCHARID key, U32 value)
{
    H_DATABASE_bUpdateEverythingU32(key, value, P_NORMAL, D_WAYPOINT, nullptr, DB_TIMEOUT_NEVER);
}

void vWriteBoolean(FOURCHARID key, BOOLEAN value)
{
    H_DATABASE_bUpdateValueBoolean(key, value, P_NORMAL);
}

// "IRT0" to "IRT4".
FOURCHARID fcidRouteSlot(S32 nSlot)
{
    // The slot has to be a single digit, since four characters go into the key. The first one
    // takes the lowest byte: slot 3 gives "IRT3", which is 0x33545249.
    char acKey[8];
    snprintf(acKey, sizeof acKey, "%s%d", "IRT", (int)nSlot);
    return (U32)(U8)acKey[0] | (U32)(U8)acKey[1] << 8 | (U32)(U8)acKey[2] << 16 | (U32)(U8)acKey[3] << 24;
}

void vClick(BOOLEAN bGood)
{
    L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
}

std::string sWaypointName(U32 id)
{
    char ac[WAYPOINT_NAME_CHARS + 1] = {};
    T_NAV_vCopyWaypointName(id, ac, sizeof ac);
    return ac;
}

// The course between two waypoints; FALSE when either has no record.
BOOLEAN bCourse(U32 from, U32 to, float* pf)
{
    POINT a;
    POINT b;
    // On FALSE *pf stays as it was, so the callers write "ITRK" only after TRUE.
    if (!T_NAV_bWaypointPosition(from, &a) || !T_NAV_bWaypointPosition(to, &b))
        return FALSE;
    *pf = (float)T_NAV_dBearing(&a, &b);
    return TRUE;
}

void vRemoveTarget(void)
{
    // An installed hook does the whole removal; without one, just the key is emptied. vRemoveGrid
    // and vUpdateCursorWaypoint follow the same pattern.
    const T_NAV_TWR_HOOKS* p = T_NAV_TWR_pGetHooks();
    if (p->pfnRemoveTarget != nullptr)
        p->pfnRemoveTarget();
    else
        vWriteU32(FCID("ITWP"), NO_ID);
}

void vRemoveGrid(void)
{
    const T_NAV_TWR_HOOKS* p = T_NAV_TWR_pGetHooks();
    if (p->pfnRemoveGrid != nullptr)
        p->pfnRemoveGrid();
    else
        vWriteU32(FCID("IGWP"), NO_ID);
}

void vUpdateCursorWaypoint(U16 id)
{
    const T_NAV_TWR_HOOKS* p = T_NAV_TWR_pGetHooks();
    if (p->pfnUpdateCursorWaypoint != nullptr)
        p->pfnUpdateCursorWaypoint(id);
    else
        vWriteU32(FCID("ICWP"), id);
}

U32 u32KeyOr(const char (&key)[5], U32 fallback)
{
    U32 u = fallback;
    return bReadU32(FCID(key), &u) ? u : fallback;
}

// Deletes every temporary entry, dropping cursor, target and grid where
// they named one, then empties the record's points (flag bits kept).
void vClearCurrentRouteExcept(void)
{
    // The three keys are read once before the loop, so the deleted ids are compared with the
    // values from before the hooks ran.
    const U32 cursor = u32KeyOr("ICWP", NO_ID);
    const U32 target = u32KeyOr("ITWP", NO_ID);
    const U32 grid = u32KeyOr("IGWP", NO_ID);
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (U32 i = 0; i < s_tNavRoute.CurrentRoute.nCount; ++i) {
        const U16 id = s_tNavRoute.CurrentRoute.anWaypoint[i];
        if (id == NO_ID || !T_NAV_bDeleteTemporaryWaypoint(id))
            continue;
        if (id == cursor)
            vUpdateCursorWaypoint(NO_ID);
        if (id == target)
            vRemoveTarget();
        if (id == grid)
            vRemoveGrid();
    }
    s_tNavRoute.CurrentRoute.nCount = 0;
    memset(s_tNavRoute.CurrentRoute.sName, 0, sizeof s_tNavRoute.CurrentRoute.sName);
    s_tNavRoute.CurrentRoute.u32DateTime = 0;
    T_NAV_vClearRoutePoint();
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void vResetTravel(void)
{
    s_bShortenedRoute = FALSE;
    s_s32MiddleWPIndex = -1;
    s_bInitialTravelBackwards = FALSE;
    // The start has to be deleted while its id is still known. A start that is not temporary is
    // left to the table, and just the reference to it is dropped.
    if (s_s16RouteStartWPIndex >= 0)
        T_NAV_bDeleteTemporaryWaypoint((U32)s_s16RouteStartWPIndex);
    s_s16RouteStartWPIndex = -1;
}

BOOLEAN bAskToSave(void)
{
    U32 u32State = 0;
    // Two entries are the start and a single destination, which is not worth a saved route, so the
    // question needs at least three. An unreadable "CCST" also means no question.
    return s_tNavRoute.CurrentRoute.nCount > 2 && bReadU32(FCID("CCST"), &u32State) && u32State != STATE_POINT_OF_SALE;
}

// A waypoint moved to another slot: the route and the leg keys follow it.
void vFollowMove(U16 u16Old, U16 u16New)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (U32 i = 0; i < s_tNavRoute.CurrentRoute.nCount && i < ROUTE_MAX_POINTS; ++i)
        if (s_tNavRoute.CurrentRoute.anWaypoint[i] == u16Old)
            s_tNavRoute.CurrentRoute.anWaypoint[i] = u16New;
    // The sign is tested first because -1 cast to U16 is 0xFFFF and would otherwise match an old
    // id of that value.
    if (s_s16RouteStartWPIndex >= 0 && (U16)s_s16RouteStartWPIndex == u16Old)
        s_s16RouteStartWPIndex = (S16)u16New;
    U32 u = 0;
    if (bReadU32(FCID("IOWP"), &u) && u == u16Old)
        vWriteU32(FCID("IOWP"), u16New);
    if (bReadU32(FCID("IDWP"), &u) && u == u16Old)
        vWriteU32(FCID("IDWP"), u16New);
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void vDropFromCurrentRoute(U16 u16Id)
{
    // The search there begins at entry 1, so deleting a waypoint does not remove the start of the
    // route.
    T_NAV_vUpdateCurrentRouteArray(u16Id);
}

} // namespace

// Set-up ----------------------------------------------------------------------

void T_NAV_vResetNavControl(void)
{
    // Resets memory alone: store keys, menu items and waypoint records stay as they are. ROUTE{}
    // clears the flag bits too, so bRtNotShared has to be set again after it, here and wherever
    // else the record is wiped.
    L_MUTEX_LockWait(RES_NAV_DATA);
    s_tNavRoute.CurrentRoute = ROUTE{};
    s_tNavRoute.CurrentRoute.bRtNotShared = 1;
    s_tNavRoute.pCurrentRoute = nullptr;
    T_NAV_vClearRoutePoint();
    s_tNavRoute.bCurrentRouteHasChanged = FALSE;
    s_tNavRoute.bCurrentRouteIsInReverse = FALSE;
    s_tNavRoute.pEndNavigationComplete = nullptr;
    s_s16RouteStartWPIndex = -1;
    s_RouteStartWaypoint = WAYPOINT{};
    s_s32MiddleWPIndex = -1;
    s_bShortenedRoute = FALSE;
    s_bInitialTravelBackwards = FALSE;
    s_s16RouteWPCount = 0;
    s_bReverse = FALSE;
    s_tNavRoute.s16UnifiedRouteSave = NO_ID;
    s_bUnifiedTempRoute = FALSE;
    s_tNavRoute.bCurrentActiveRouteMenuCreated = FALSE;
    for (S32& n : s_tNavRoute.aRoutesUnderCursor)
        n = -1;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void T_NAV_vInitNavControl(void)
{
    // Starts from the hooks already installed and changes one entry, so that hooks set by other
    // modules survive the installation.
    T_NAV_TWR_HOOKS hooks = *T_NAV_TWR_pGetHooks();
    hooks.pfnDropFromCurrentRoute = vDropFromCurrentRoute;
    T_NAV_TWR_vInstallHooks(&hooks);
    T_NAV_TWR_bAddMoveFollower(vFollowMove);
}

// Shared steps --------------------------------------------------------------------

void T_NAV_vRestoreAutoZoom(void)
{
    T_NAV_vStartAutoZoomClock(5000, SEMA_NAV_AUTO_ZOOM);
}

void T_NAV_vReplaceRoutePoint(POINT pt)
{
    // Overwrites the point steered to and moves the target past it, while the number of used
    // points stays the same. With points S, A, B and target 1, a point P gives S, P, B and target
    // 2. T_NAV_ROUTE_vInsertRestartPoint is the variant that keeps A.
    if (s_tNavRoute.nRoutePointTarget < NAV_LEG_POINTS)
        s_tNavRoute.ptRoutePoint[s_tNavRoute.nRoutePointTarget++] = pt;
}

void T_NAV_vNextTarget(void)
{
    ++s_tNavRoute.nRoutePointTarget;
}

void T_NAV_vUnregister_Current_Traveling_Route_Menu(void)
{
    for (const VIEW_AND_SPLIT& v : s_aNavViews)
        U_MENU_bUnregisterHotMenuItem(&Reverse, v.eView, v.eSplit);
    L_MUTEX_LockWait(RES_NAV_DATA);
    s_tNavRoute.bCurrentActiveRouteMenuCreated = FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

U16 T_NAV_u16GetDepth(void)
{
    float fDepth = 0.0f;
    // The negated comparison also turns a NaN depth into 0.
    if (!H_DATABASE_bFetchFloat(FCID("IDEP"), &fDepth, nullptr, nullptr) || !(fDepth > 0.0f))
        return 0;
    // The result is in hundredths and 655.35 is the largest depth that fits: it gives 65535, and
    // anything deeper would overflow the U16. A depth of 3.274 gives 327.
    if (fDepth > 655.35f)
        fDepth = 655.35f;
    return (U16)std::lround(fDepth * 100.0f);
}

// Start and append ------------------------------------------------------------------

BOOLEAN T_NAV_bStartRouteWithWayptOrigin(U32 nIndex, POINT* ptOrigin)
{
    // "IAZR" is the inverse of "SARS"; a missing "SARS" reads as false and so gives TRUE.
    vWriteBoolean(FCID("IAZR"), bReadTrue(FCID("SARS")) ? FALSE : TRUE);

    L_MUTEX_LockWait(RES_NAV_DATA);
    U32 u32DateTime = 0;
    BOOLEAN bValid = FALSE;
    // Without a valid clock the start time is 0, which T_NAV_ROUTE_u32TakeNavStartTime treats as
    // not yet set and replaces by the first time it is given.
    if (!H_DATABASE_bFetchU32(FCID("IDTM"), &u32DateTime, &bValid, nullptr) || !bValid)
        u32DateTime = 0;
    s_tNavRoute.CurrentRoute.u32DateTime = u32DateTime;

    // A waypoint already at the origin is reused as the start. Otherwise a temporary one is made,
    // which is deleted again when the navigation ends.
    S32 nStart = T_NAV_nFindWaypointAtPosition(*ptOrigin, TRUE);
    if (nStart < 0 || nStart >= NO_ID) {
        WAYPOINT w = {};
        w.u8Status = WP_STATUS_TEMPORARY;
        w.pt = *ptOrigin;
        w.u16Depth = T_NAV_u16GetDepth();
        strncpy(w.sName, pcText(&START_UC), 11);
        nStart = T_NAV_nAddWaypoint(&w, TRUE);
    }
    const U16 u16Start = (nStart < 0 || nStart >= NO_ID) ? NO_ID : (U16)nStart;

    // The start is recorded only when none is held. During a turn-round T_NAV_vReverseRoute has
    // already set the index, so the first start of the travel is kept and not replaced by the
    // place where the boat turned.
    if (s_s16RouteStartWPIndex == -1) {
        s_RouteStartWaypoint.u8Status = WP_STATUS_TEMPORARY;
        s_RouteStartWaypoint.pt = *ptOrigin;
        s_RouteStartWaypoint.u16Depth = T_NAV_u16GetDepth();
        s_RouteStartWaypoint.u8Icon = FLAG_ICON;
        memset(s_RouteStartWaypoint.sName, 0, sizeof s_RouteStartWaypoint.sName);
        memcpy(s_RouteStartWaypoint.sName, "BEGIN", 5);
        s_s16RouteStartWPIndex = (S16)u16Start;
    }
    if (u16Start == NO_ID) {
        T_NAV_vSetNavUIError(&No_Waypoints);
        L_MUTEX_Unlock(RES_NAV_DATA);
        return FALSE;
    }
    const U16 u16Dest = T_NAV_TWR_u16MakeLocal((U16)nIndex);
    // A destination that cannot be given a local id ends the call before the current route and the
    // leg keys are touched.
    if (u16Dest == NO_ID) {
        T_NAV_vSetNavUIError(&No_Waypoints);
        L_MUTEX_Unlock(RES_NAV_DATA);
        return FALSE;
    }
    POINT ptDest = {0, 0};
    const BOOLEAN bDest = T_NAV_bWaypointPosition(u16Dest, &ptDest);
    if (bDest)
        T_NAV_vSetNavUINote(&Navigation_Started, sWaypointName(u16Dest).c_str(), TRUE);

    // From here the route entries, the leg points and "INIP" agree: index 0 is the start and index
    // 1 the destination. T_NAV_vClearRoutePoint sets the leg target to 1 for the same reason.
    s_tNavRoute.CurrentRoute.anWaypoint[0] = u16Start;
    s_tNavRoute.CurrentRoute.nCount = 1;
    T_NAV_vClearRoutePoint();
    POINT ptStart = *ptOrigin;
    T_NAV_bWaypointPosition(u16Start, &ptStart);
    T_NAV_vAddRoutePoint(ptStart);
    s_tNavRoute.CurrentRoute.anWaypoint[1] = u16Dest;
    s_tNavRoute.CurrentRoute.nCount = 2;
    T_NAV_vAddRoutePoint(ptDest);

    vWriteU32(FCID("INIP"), 1);
    vWriteBoolean(FCID("IARO"), FALSE);
    vWriteBoolean(FCID("IARA"), TRUE);
    vWriteWaypointKey(FCID("IOWP"), u16Start);
    POINT ptOwt;
    if (T_NAV_bWaypointPosition(u16Start, &ptOwt))
        s_tNavRoute.ptOWT = ptOwt;
    s_tNavRoute.u32TimeOWT = s_tNavRoute.u32NavStartTime = s_tNavRoute.CurrentRoute.u32DateTime;
    // -1 means that distance is not being counted yet; T_NAV_ROUTE_vStartDistance sets it to 0.
    s_tNavRoute.fDistTraveled = -1.0f;
    vWriteWaypointKey(FCID("IDWP"), u16Dest);
    H_DATABASE_bUpdateEverythingFloat(FCID("ITRK"), (float)T_NAV_dBearing(ptOrigin, &ptDest), P_NORMAL, D_HEADING,
                                      nullptr, DB_TIMEOUT_NEVER);

    // The two track items are withdrawn when no track is being recorded. T_NAV_vEndNavigationNow
    // registers them again under the opposite condition.
    for (const VIEW_AND_SPLIT& v : s_aNavViews) {
        if (T_NAV_TRACK_bIsRecording())
            break;
        U_MENU_bUnregisterHotMenuItem(&Clear_Current_Track, v.eView, v.eSplit);
        U_MENU_bUnregisterHotMenuItem(&Save_Current_Track, v.eView, v.eSplit);
    }
    // While "IPNE" is true this file sends travel, reverse and skip over T_NAV_LINK and leaves the
    // cancel item alone. The end of navigation makes the same test before it withdraws the item.
    if (!bReadTrue(FCID("IPNE")))
        U_MENU_bRegisterHotActionMenu(&Cancel_Navigation, nullptr, MENU_CANCEL_NAV, T_NAV_vCancelNavigation, TRUE,
                                      M_BASIC, USED_BY_ALL, SPLIT_FULL_WINDOW);
    U_MENU_bRegisterHotActionMenu(&Reset_XTE, nullptr, MENU_RESET_XTE, T_NAV_vResetXTE, FALSE, M_BASIC, USED_BY_ALL,
                                  SPLIT_FULL_WINDOW);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return TRUE;
}

BOOLEAN T_NAV_bStartCurrentRouteWithWaypt(U32 nIndex)
{
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid) || !bFixValid) {
        T_NAV_vSetNavUIError(&Fix_Required);
        return FALSE;
    }
    // A POINT holds longitude in x and latitude in y, the reverse of the order in which the pair
    // is fetched.
    POINT boat = {s32Lon, s32Lat};
    return T_NAV_bStartRouteWithWayptOrigin(nIndex, &boat);
}

BOOLEAN T_NAV_bWaypointToCurrentRoute(U32 nIndex)
{
    U32 u32State = 0;
    if (bReadU32(FCID("CCST"), &u32State) && u32State == STATE_PLAYBACK)
        return FALSE;
    L_MUTEX_LockWait(RES_NAV_DATA);
    POINT pt;
    if (nIndex == NO_ID || !T_NAV_bWaypointPosition(nIndex, &pt)) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        return FALSE;
    }
    // The first waypoint cannot simply be appended, because entry 0 has to be a start. The start
    // call makes entry 0 from the boat's position and puts this waypoint in entry 1, so it fails
    // without a valid fix.
    if (s_tNavRoute.CurrentRoute.nCount == 0) {
        const BOOLEAN b = T_NAV_bStartCurrentRouteWithWaypt(nIndex);
        L_MUTEX_Unlock(RES_NAV_DATA);
        return b;
    }
    // With two entries there is one destination and nothing to skip to. The skip and save items
    // are offered when a further waypoint is being added.
    if (s_tNavRoute.CurrentRoute.nCount == 2)
        for (const VIEW_AND_SPLIT& v : s_aNavViews) {
            U_MENU_bRegisterHotActionMenu(&Skip_Next_Waypoint, nullptr, MENU_SKIP_NEXT_WPT, T_NAV_vSkipNextWaypoint,
                                          TRUE, M_BASIC, v.eView, v.eSplit);
            U_MENU_bRegisterHotActionMenu(&Save_Current_Route, nullptr, MENU_SAVE_CROUTE, T_NAV_vSaveCurrentRoute,
                                          TRUE, M_BASIC, v.eView, v.eSplit);
        }
    // This blocks a waypoint that directly repeats the last entry, not one used earlier, so a
    // round trip A, B, A can be built. The repeat returns TRUE, which lets bAppendRange go on with
    // the next point.
    if (s_tNavRoute.CurrentRoute.anWaypoint[s_tNavRoute.CurrentRoute.nCount - 1] == nIndex) {
        T_NAV_vSetNavUINote(&Waypoint_Already_In_Route, sWaypointName(nIndex).c_str(), TRUE);
        L_MUTEX_Unlock(RES_NAV_DATA);
        return TRUE;
    }
    // The start takes one entry, so at most ROUTE_MAX_POINTS - 1 destinations fit.
    if (s_tNavRoute.CurrentRoute.nCount >= ROUTE_MAX_POINTS) {
        T_NAV_vSetNavUIError(&Max_Waypoints_in_Route);
        L_MUTEX_Unlock(RES_NAV_DATA);
        return FALSE;
    }
    const U16 u16Local = T_NAV_TWR_u16MakeLocal((U16)nIndex);
    if (u16Local == NO_ID) {
        T_NAV_vSetNavUIError(&No_Waypoints);
        L_MUTEX_Unlock(RES_NAV_DATA);
        return FALSE;
    }
    s_tNavRoute.CurrentRoute.anWaypoint[s_tNavRoute.CurrentRoute.nCount] = u16Local;
    s_tNavRoute.CurrentRoute.nCount = s_tNavRoute.CurrentRoute.nCount + 1;
    T_NAV_bWaypointPosition(u16Local, &pt);
    T_NAV_vAddRoutePoint(pt);
    T_NAV_vSetNavUINote(&Waypoint_Added, sWaypointName(u16Local).c_str(), TRUE);
    // Appending marks the route as changed, so the functions that build a route from a stored one
    // clear the flag once they have finished.
    s_tNavRoute.bCurrentRouteHasChanged = TRUE;
    L_MUTEX_Unlock(RES_NAV_DATA);
    return TRUE;
}

// Ending ----------------------------------------------------------------------------

void T_NAV_vEndNavigationNow(void)
{
    // A save question still waiting belongs to the navigation that ends here; its answers would
    // end navigation a second time.
    T_NAV_CONF_vRemoveAllMatching(pcText(&Save_Current_Route));
    L_MUTEX_LockWait(RES_NAV_DATA);
    // "IPNE" and the old "INIP" are read before the key is cleared, because the menu steps below
    // depend on what was running.
    const BOOLEAN bIpne = bReadTrue(FCID("IPNE"));
    const U32 u32OldInip = u32Inip();
    vWriteU32(FCID("INIP"), 0);
    S32 s32OldRoute = -1;
    H_DATABASE_bFetchS32(FCID("CCRT"), &s32OldRoute, nullptr, nullptr);
    H_DATABASE_bUpdateValueS32(FCID("CCRT"), -1, P_NORMAL);

    if (s32OldRoute >= 0) {
        S32 s32View = NO_VIEW_PRIORITY;
        H_DATABASE_bFetchS32(FCID("CVEW"), &s32View, nullptr, nullptr);
        S32 s32Pane = SPLIT_FULL_WINDOW;
        if (s32View != CHART_VIEW_PRIORITY)
            H_DATABASE_bFetchS32(FCID("CVAS"), &s32Pane, nullptr, nullptr);
        // Finds the cursor slot that showed the route just ended and rebuilds its menu, now that
        // "CCRT" no longer names that route. The items come back only while a cursor waypoint is
        // set.
        for (S32 s = 0; s < (S32)NAV_ROUTES_UNDER_CURSOR; ++s) {
            if (s_tNavRoute.aRoutesUnderCursor[s] != s32OldRoute)
                continue;
            T_NAV_vUnregister_Routes_Under_Cursor_Menu((LAYER_ID)s32View, (SPLIT_WINDOW_TYPE)s32Pane, s);
            if (u32KeyOr("ICWP", NO_ID) != NO_ID)
                T_NAV_vRegister_Routes_Under_Cursor_Menu((LAYER_ID)s32View, (SPLIT_WINDOW_TYPE)s32Pane, s,
                                                         (U32)s32OldRoute);
            break;
        }
    }

    if (u32OldInip != 0 || bIpne) {
        if (u32OldInip != 0 && bIpne == FALSE)
            U_MENU_bUnregisterHotMenuItem(&Cancel_Navigation, USED_BY_ALL, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Reset_XTE, USED_BY_ALL, SPLIT_FULL_WINDOW);
        for (const VIEW_AND_SPLIT& v : s_aNavViews) {
            // While a MOB waypoint is set, the skip and save items are left as they are.
            if (T_NAV_u16GetMOBWaypoint() == NAV_NO_MOB_WAYPOINT) {
                U_MENU_bUnregisterHotMenuItem(&Skip_Next_Waypoint, v.eView, v.eSplit);
                U_MENU_bUnregisterHotMenuItem(&Save_Current_Route, v.eView, v.eSplit);
            }
            if (T_NAV_TRACK_bIsRecording()) {
                U_MENU_bRegisterHotActionMenu(&Clear_Current_Track, nullptr, MENU_CLEAR_CTRACK,
                                              T_NAV_vClearCurrentTrack, TRUE, M_BASIC, v.eView, v.eSplit);
                U_MENU_bRegisterHotActionMenu(&Save_Current_Track, nullptr, MENU_SAVE_CTRACK, T_NAV_vSaveCurrentTrack,
                                              TRUE, M_BASIC, v.eView, v.eSplit);
            }
        }
        // Runs while CurrentRoute still lists its waypoints; wiping the record first would leave
        // the temporary ones in the table with nothing pointing to them.
        vClearCurrentRouteExcept();
    }

    // The completion runs with RES_NAV_DATA held and before the record is wiped. Without a
    // completion vResetTravel is not called, and the travel functions rely on this: they stop with
    // a null completion and still need the middle index, the direction and the start id for the
    // route they build next.
    if (s_tNavRoute.pEndNavigationComplete != nullptr) {
        s_tNavRoute.pEndNavigationComplete();
        vResetTravel();
    }
    s_tNavRoute.CurrentRoute = ROUTE{};
    s_tNavRoute.CurrentRoute.bRtNotShared = 1;
    s_tNavRoute.pCurrentRoute = nullptr;
    s_tNavRoute.bCurrentRouteIsInReverse = FALSE;
    // Only a registered "Reverse" is withdrawn, so that an end while idle
    // sends the menu task nothing.
    if (s_tNavRoute.bCurrentActiveRouteMenuCreated)
        T_NAV_vUnregister_Current_Traveling_Route_Menu();
    H_DATABASE_bUpdateEverythingBoolean(FCID("CCNC"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);

    if (s_tNavRoute.s16UnifiedRouteSave != NO_ID) {
        // A temporary unified route is deleted together with its temporary waypoints. The
        // waypoints go first, as the route is the list that names them, and the loop reads a copy
        // so that it does not depend on the record during the deletions.
        if (s_bUnifiedTempRoute) {
            ROUTE* p = T_NAV_pGetRoute(s_tNavRoute.s16UnifiedRouteSave);
            if (p != nullptr) {
                const ROUTE r = *p;
                for (U32 i = 0; i < r.nCount && i < ROUTE_MAX_POINTS; ++i)
                    T_NAV_bDeleteTemporaryWaypoint(r.anWaypoint[i]);
            }
            T_NAV_bDeleteRoute(s_tNavRoute.s16UnifiedRouteSave, TRUE);
        }
        s_tNavRoute.s16UnifiedRouteSave = NO_ID;
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

namespace {

void vStopNavigating(BOOLEAN bAsk, NAV_COMPLETION_FN* pComplete)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    // The completion is stored before either branch, because T_NAV_vEndNavigationNow picks it up
    // from there. When the question is put, this function returns with navigation still running
    // and the completion waits for the answer, so callers cannot take the route as ended.
    s_tNavRoute.pEndNavigationComplete = pComplete;
    if (bAsk && bAskToSave())
        T_NAV_CONF_vSetup(pcText(&Save_Current_Route), T_NAV_vSaveRouteAndEndNavigation, T_NAV_vEndNavigationOnly);
    else
        T_NAV_vEndNavigationNow();
    L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_vRestoreAutoZoom();
}

} // namespace

void T_NAV_vStopNavigating(BOOLEAN bStopNavConfirm, NAV_COMPLETION_FN* pComplete)
{
    vStopNavigating(bStopNavConfirm, pComplete);
}

void T_NAV_vEndNavigationOnly(void)
{
    // This is the "no" answer. The parameter 0 tells the link that the route was not saved;
    // T_NAV_vSaveRouteAndEndNavigation sends NAV_ROUTE_SAVED_CONFIRM instead.
    if (bReadTrue(FCID("IPNE")))
        T_NAV_LINK_vSendCommandOneParam(ST_CMD_CLR_ROUTE_CONFIRM, 0);
    T_NAV_vEndNavigationNow();
    vClick(TRUE);
}

void T_NAV_vSaveRouteAndEndNavigation(void)
{
    if (bReadTrue(FCID("IPNE")))
        T_NAV_LINK_vSendCommandOneParam(ST_CMD_CLR_ROUTE_CONFIRM, NAV_ROUTE_SAVED_CONFIRM);
    // Saving has to come before the end, which empties CurrentRoute.
    T_NAV_vSaveCurrentRoute();
    T_NAV_vEndNavigationNow();
    vClick(TRUE);
}

void T_NAV_vCancelNavigation(void)
{
    T_NAV_vStopNavigating(TRUE, nullptr);
    L_MUTEX_LockWait(RES_NAV_DATA);
    s_tNavRoute.bRecalculate = FALSE;
    // The travel state is dropped here even if the save question is still open, because the stop
    // with a null completion does not do it.
    vResetTravel();
    L_MUTEX_Unlock(RES_NAV_DATA);
    vClick(TRUE);
}

void T_NAV_vSaveChangedRouteAndEndNav(BOOLEAN bConfirm, NAV_COMPLETION_FN* pComplete, U16 u16SaveIndex,
                                      BOOLEAN bTempRoute)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    // Both values are set before the stop, which may end navigation within this call and then uses
    // them to delete the temporary route. The question needs bConfirm, a changed route and more
    // than two entries.
    s_bUnifiedTempRoute = bTempRoute;
    s_tNavRoute.s16UnifiedRouteSave = u16SaveIndex;
    vStopNavigating(bConfirm && s_tNavRoute.bCurrentRouteHasChanged, pComplete);
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// Arrival and skip ---------------------------------------------------------------

void T_NAV_vOnArrival(NAV_COMPLETION_FN* pComplete)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    U32 n = 0;
    const BOOLEAN bRead = bReadU32(FCID("INIP"), &n);
    // Another waypoint follows when n + 1 is still a valid index. With entries S, A, B, C an
    // arrival at A has n = 1 and 2 < 4, so "INIP" becomes 2 and the leg runs from A to B. At C, n
    // = 3 and 4 < 4 fails, so the route ends.
    if (bRead && n != 0 && n + 1 < s_tNavRoute.CurrentRoute.nCount) {
        log_me("T_NAV_vOnArrival: INIP %u -> %u of %u", (unsigned)n, (unsigned)n + 1, (unsigned)s_tNavRoute.CurrentRoute.nCount);
        ++n;
        // The leg-point target moves together with "INIP"; the two are separate counters and may
        // already differ after a skip.
        T_NAV_vNextTarget();
        vWriteU32(FCID("INIP"), n);
        vWriteU32(FCID("IOWP"), s_tNavRoute.CurrentRoute.anWaypoint[n - 1]);
        S32 s32Lat = 0;
        S32 s32Lon = 0;
        H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, nullptr);
        // The leg starts where the boat is at arrival, although "IOWP" names the waypoint just
        // reached.
        s_tNavRoute.ptOWT = {s32Lon, s32Lat};
        U32 u32Time = 0;
        bReadU32(FCID("IDTM"), &u32Time);
        s_tNavRoute.u32TimeOWT = u32Time;
        vWriteU32(FCID("IDWP"), s_tNavRoute.CurrentRoute.anWaypoint[n]);
        float fCourse = 0.0f;
        if (bCourse(s_tNavRoute.CurrentRoute.anWaypoint[n - 1], s_tNavRoute.CurrentRoute.anWaypoint[n], &fCourse))
            H_DATABASE_bUpdateValueFloat(FCID("ITRK"), fCourse, P_NORMAL);
        if (pComplete != nullptr)
            pComplete();
        vWriteBoolean(FCID("IARO"), FALSE);
    } else if (!bReadTrue(FCID("IPNO"))) {
        log_me("T_NAV_vOnArrival: INIP %u, the end of %u", (unsigned)n, (unsigned)s_tNavRoute.CurrentRoute.nCount);
        // Here pComplete waits for the end of navigation, while the advance above calls it at
        // once.
        T_NAV_vStopNavigating(TRUE, pComplete);
    }
    // Still navigating (an advance, the motor going on, or the question
    // pending): the leg's course once more.
    n = u32Inip();
    float fCourse = 0.0f;
    // If the stop ended navigation, "INIP" is 0 and the index n - 1 must not be formed.
    if (n != 0 && n < s_tNavRoute.CurrentRoute.nCount &&
        bCourse(s_tNavRoute.CurrentRoute.anWaypoint[n - 1], s_tNavRoute.CurrentRoute.anWaypoint[n], &fCourse))
        H_DATABASE_bUpdateValueFloat(FCID("ITRK"), fCourse, P_NORMAL);
    s_tNavRoute.bRecalculate = FALSE;
    s_tNavRoute.bStartedRouteInMiddle = FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void T_NAV_vSkipCurrentRouteWaypoint(void)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    const U32 n = u32Inip();
    if (n == 0 || n >= s_tNavRoute.CurrentRoute.nCount) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        return;
    }
    // The last destination has no successor to move to, so skipping it ends navigation, with the
    // save question where that applies.
    if (n + 1 == (U32)s_tNavRoute.CurrentRoute.nCount) {
        T_NAV_vStopNavigating(TRUE, nullptr);
        s_tNavRoute.bRecalculate = FALSE;
        L_MUTEX_Unlock(RES_NAV_DATA);
        return;
    }
    const U16 id = s_tNavRoute.CurrentRoute.anWaypoint[n];
    if (T_NAV_bDeleteTemporaryWaypoint(id) && id == u32KeyOr("ICWP", NO_ID))
        vUpdateCursorWaypoint(NO_ID);
    // The later entries slide down onto the skipped one, so "INIP" keeps its value and already
    // points to the next waypoint. With S, A, B, C and "INIP" 1, skipping A gives S, B, C and
    // "IDWP" becomes B.
    for (U32 i = n; i + 1 < s_tNavRoute.CurrentRoute.nCount; ++i)
        s_tNavRoute.CurrentRoute.anWaypoint[i] = s_tNavRoute.CurrentRoute.anWaypoint[i + 1];
    s_tNavRoute.CurrentRoute.nCount = s_tNavRoute.CurrentRoute.nCount - 1;
    vWriteU32(FCID("IDWP"), s_tNavRoute.CurrentRoute.anWaypoint[n]);
    T_NAV_vRecalculate();
    // The leg points keep their number: the skipped waypoint's point becomes the place where the
    // new leg starts, and the target moves on to the next waypoint's point.
    T_NAV_vReplaceRoutePoint(s_tNavRoute.ptRecalculateOrigin);
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void T_NAV_vSkipNextWaypoint(void)
{
    if (u32Inip() == 0) {
        vClick(FALSE);
        return;
    }
    if (bReadTrue(FCID("IPNE")))
        T_NAV_LINK_vSkipNextRoutePt();
    else
        T_NAV_vSkipCurrentRouteWaypoint();
    vClick(TRUE);
}

void T_NAV_vCancelMOB(void)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    const BOOLEAN bIpne = bReadTrue(FCID("IPNE"));
    const U32 u32Old = u32Inip();
    // "INIP" is zeroed before the stop, so T_NAV_vEndNavigationNow finds 0 and, with "IPNE" false,
    // passes over its menu and temporary-waypoint steps. The old value is kept for the test of the
    // MOB menu item.
    vWriteU32(FCID("INIP"), 0);
    if (u32Old != 0 || bIpne)
        U_MENU_bUnregisterHotMenuItem(&Cancel_MOB, USED_BY_ALL, SPLIT_FULL_WINDOW);
    T_NAV_vStopNavigating(FALSE, nullptr);
    vRemoveTarget();
    T_NAV_vSetMOBWaypoint(NAV_NO_MOB_WAYPOINT);
    L_MUTEX_Unlock(RES_NAV_DATA);
    vClick(TRUE);
}

// The record and stored routes -----------------------------------------------------

void T_NAV_vUpdateCurrentRouteArray(U16 uCheckWptIndex)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    // Entry 0, the start, is not examined, and the search ends at the first match, so a later
    // repeat of the waypoint stays in the route.
    for (U32 i = 1; i < s_tNavRoute.CurrentRoute.nCount; ++i) {
        if (s_tNavRoute.CurrentRoute.anWaypoint[i] != uCheckWptIndex)
            continue;
        for (U32 j = i; j + 1 < s_tNavRoute.CurrentRoute.nCount; ++j)
            s_tNavRoute.CurrentRoute.anWaypoint[j] = s_tNavRoute.CurrentRoute.anWaypoint[j + 1];
        s_tNavRoute.CurrentRoute.nCount = s_tNavRoute.CurrentRoute.nCount - 1;
        break;
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void T_NAV_vUpdateCurrentRoute(ROUTE* pRoute)
{
    if (pRoute == nullptr)
        return;
    L_MUTEX_LockWait(RES_NAV_DATA);
    // A stored route has no start entry, so the current one must be exactly one longer: four
    // entries match a stored route of three, with entry i taking stored point i - 1. On other
    // lengths nothing changes. Clearing the temporary mark keeps the end of navigation from
    // deleting the waypoints replaced here.
    if (s_tNavRoute.CurrentRoute.nCount == pRoute->nCount + 1) {
        s_tNavRoute.CurrentRoute.u32DateTime = pRoute->u32DateTime;
        for (U32 i = 1; i < s_tNavRoute.CurrentRoute.nCount; ++i) {
            T_NAV_bClearTemporaryWaypoint(s_tNavRoute.CurrentRoute.anWaypoint[i]);
            s_tNavRoute.CurrentRoute.anWaypoint[i] = pRoute->anWaypoint[i - 1];
        }
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

BOOLEAN T_NAV_bIsRouteActive(U32 u32RteId)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    BOOLEAN b = FALSE;
    const ROUTE* p = T_NAV_pGetRoute(u32RteId);
    if (p != nullptr)
        for (U32 i = 0; i < p->nCount && i < ROUTE_MAX_POINTS && !b; ++i)
            b = T_NAV_bWaypointUsedInRoute(p->anWaypoint[i], &s_tNavRoute.CurrentRoute);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return b;
}

ROUTE* T_NAV_vGetCurrentRoute(void)
{
    // This is the live record and not a copy, so hold RES_NAV_DATA while using it.
    // T_NAV_pGetCurrentRoute returns the same pointer.
    return &s_tNavRoute.CurrentRoute;
}

ROUTE* T_NAV_pGetCurrentRoute(void)
{
    return &s_tNavRoute.CurrentRoute;
}

BOOLEAN T_NAV_ROUTE_bStartsAt(U16 u16Waypoint)
{
    // This and the accessors below, up to T_NAV_ROUTE_bRouteUnderCursorIn, take no mutex; a caller
    // that needs values that belong together has to hold RES_NAV_DATA around the calls.
    return s_tNavRoute.CurrentRoute.nCount > 0 && s_tNavRoute.CurrentRoute.anWaypoint[0] == u16Waypoint;
}

BOOLEAN T_NAV_ROUTE_bLegRestartedAt(POINT* pptOrigin)
{
    // On FALSE *pptOrigin is left untouched.
    if (!s_tNavRoute.bRecalculate)
        return FALSE;
    *pptOrigin = s_tNavRoute.ptRecalculateOrigin;
    return TRUE;
}

U32 T_NAV_ROUTE_u32CopyLegPoints(POINT apt[NAV_LEG_POINTS], U32* pu32Target)
{
    // The target can lie past the points returned: after T_NAV_vClearRoutePoint it is 1 with no
    // points used. Compare it with the returned count before using it as an index.
    const U32 u32Used = std::min<U32>(s_tNavRoute.nRoutePointUsed, NAV_LEG_POINTS);
    std::copy(s_tNavRoute.ptRoutePoint, s_tNavRoute.ptRoutePoint + u32Used, apt);
    *pu32Target = s_tNavRoute.nRoutePointTarget;
    return u32Used;
}

ROUTE* T_NAV_ROUTE_pTravelledStoredRoute(void)
{
    return s_tNavRoute.pCurrentRoute;
}

BOOLEAN T_NAV_ROUTE_bStartedInMiddle(void)
{
    return s_tNavRoute.bStartedRouteInMiddle;
}

void T_NAV_ROUTE_vRestartLegAt(POINT pt)
{
    s_tNavRoute.ptRecalculateOrigin = pt;
    s_tNavRoute.bRecalculate = TRUE;
}

void T_NAV_ROUTE_vInsertRestartPoint(void)
{
    if (s_tNavRoute.nRoutePointUsed >= NAV_LEG_POINTS)
        return;
    // Copies from the top down so that no point is overwritten before it has moved. With S, A, B,
    // C and target 2, a restart at P gives S, A, P, B, C and target 3, so B is still the point
    // steered to. A full list is left unchanged.
    for (U32 i = s_tNavRoute.nRoutePointUsed; i > s_tNavRoute.nRoutePointTarget; --i)
        s_tNavRoute.ptRoutePoint[i] = s_tNavRoute.ptRoutePoint[i - 1];
    ++s_tNavRoute.nRoutePointUsed;
    if (s_tNavRoute.nRoutePointTarget < NAV_LEG_POINTS) {
        s_tNavRoute.ptRoutePoint[s_tNavRoute.nRoutePointTarget] = s_tNavRoute.ptRecalculateOrigin;
        ++s_tNavRoute.nRoutePointTarget;
    }
}

void T_NAV_ROUTE_vMakeMOBRoute(U16 u16Waypoint, U32 u32DateTime, const POINT* pptWaypoint)
{
    s_tNavRoute.CurrentRoute.u32DateTime = u32DateTime;
    T_NAV_vClearRoutePoint();
    // The MOB waypoint fills both the start and the destination entry, which gives the route the
    // usual shape with its destination at index 1. Without a position the leg-point list stays
    // empty.
    for (U32 i = 0; i < 2; ++i) {
        s_tNavRoute.CurrentRoute.anWaypoint[i] = u16Waypoint;
        s_tNavRoute.CurrentRoute.nCount = i + 1;
        if (pptWaypoint != nullptr)
            T_NAV_vAddRoutePoint(*pptWaypoint);
    }
}

void T_NAV_ROUTE_vInitCurrentRoute(void)
{
    s_tNavRoute.CurrentRoute = ROUTE{};
    s_tNavRoute.CurrentRoute.bRtNotShared = 1;
}

BOOLEAN T_NAV_ROUTE_bActiveRouteMenuCreated(void)
{
    return s_tNavRoute.bCurrentActiveRouteMenuCreated;
}

void T_NAV_ROUTE_vNoteActiveRouteMenuCreated(void)
{
    s_tNavRoute.bCurrentActiveRouteMenuCreated = TRUE;
}

POINT T_NAV_ROUTE_ptLegStart(void)
{
    return s_tNavRoute.ptOWT;
}

U32 T_NAV_ROUTE_u32LegStartTime(void)
{
    return s_tNavRoute.u32TimeOWT;
}

U32 T_NAV_ROUTE_u32TakeNavStartTime(U32 u32Now)
{
    // The first call with a nonzero time fixes the start, and later calls return that time
    // whatever they pass. A time of 0 leaves it open for the next call.
    if (s_tNavRoute.u32NavStartTime == 0)
        s_tNavRoute.u32NavStartTime = u32Now;
    return s_tNavRoute.u32NavStartTime;
}

void T_NAV_ROUTE_vSetLegStart(const POINT* pptStart, U32 u32Time, BOOLEAN bNavStart)
{
    // A null start keeps the previous point and updates the time alone.
    if (pptStart != nullptr)
        s_tNavRoute.ptOWT = *pptStart;
    s_tNavRoute.u32TimeOWT = u32Time;
    if (bNavStart)
        s_tNavRoute.u32NavStartTime = u32Time;
}

void T_NAV_ROUTE_vRestartNavigation(const POINT* pptStart, U32 u32Time)
{
    T_NAV_ROUTE_vSetLegStart(pptStart, u32Time, TRUE);
    s_tNavRoute.fDistTraveled = -1.0f;
}

void T_NAV_ROUTE_vForgetNavStart(void)
{
    s_tNavRoute.u32NavStartTime = 0;
    s_tNavRoute.fDistTraveled = -1.0f;
}

BOOLEAN T_NAV_ROUTE_bCountingDistance(void)
{
    // The exact comparison holds because -1.0f is assigned as a marker and not computed.
    return s_tNavRoute.fDistTraveled != -1.0f;
}

void T_NAV_ROUTE_vStartDistance(void)
{
    s_tNavRoute.fDistTraveled = 0.0f;
}

float T_NAV_ROUTE_fAddDistance(float fMetres)
{
    // Call T_NAV_ROUTE_vStartDistance first. Added to the marker -1, 5 metres would give 4, which
    // then reads as a distance being counted.
    s_tNavRoute.fDistTraveled += fMetres;
    return s_tNavRoute.fDistTraveled;
}

void T_NAV_ROUTE_vStopDistance(void)
{
    s_tNavRoute.fDistTraveled = -1.0f;
}

void T_NAV_ROUTE_vDropEndCompletion(void)
{
    s_tNavRoute.pEndNavigationComplete = nullptr;
}

void T_NAV_ROUTE_vSetRouteUnderCursor(S32 nSlot, S32 s32Route)
{
    // The slot is used directly as an index and has to lie in 0 .. NAV_ROUTES_UNDER_CURSOR - 1. An
    // empty slot holds -1.
    s_tNavRoute.aRoutesUnderCursor[nSlot] = s32Route;
}

BOOLEAN T_NAV_ROUTE_bRouteUnderCursorIn(S32 nSlot, S32 s32Route)
{
    return s_tNavRoute.aRoutesUnderCursor[nSlot] == s32Route;
}

void T_NAV_vSetRouteHasChanged(void)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    s_tNavRoute.bCurrentRouteHasChanged = TRUE;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// Route travel -----------------------------------------------------------------------

namespace {

void vTravelNote(const ROUTE* pRoute, BOOLEAN bReverse)
{
    // The buffer is one byte longer than the name field and zeroed, so a name that fills the field
    // still ends with a terminator.
    char acName[ROUTE_NAME_CHARS + 1] = {};
    memcpy(acName, pRoute->sName, ROUTE_NAME_CHARS);
    T_NAV_vSetNavUINote(bReverse ? &Traveling_Route_In_Reverse : &Traveling_Route, acName, FALSE);
}

// Appends R(from) .. R(to) stepping by one in either direction; FALSE at the
// first refusal.
BOOLEAN bAppendRange(const ROUTE& r, S32 from, S32 to)
{
    const S32 step = from <= to ? 1 : -1;
    // Both ends are included: the end test comes after the append, so from == to adds one point.
    // Signed indices let the downward walk finish at 0. Points added before a refusal stay in the
    // current route.
    for (S32 i = from;; i += step) {
        log_me("T_NAV_vTravelMemoryRoute: add point %d (%u)", (int)i, (unsigned)r.anWaypoint[i]);
        if (!T_NAV_bWaypointToCurrentRoute(r.anWaypoint[i]))
            return FALSE;
        if (i == to)
            return TRUE;
    }
}

U32 u32SlotRoute(S32 nSlot)
{
    U32 u = 0xFFFFFFFF;
    return H_DATABASE_bFetchU32(fcidRouteSlot(nSlot), &u, nullptr, nullptr) ? u : 0xFFFFFFFF;
}

void vLogTravel(S32 nLine, const char* pcFunc, FOURCHARID key, U32 u32Route, BOOLEAN bReverse, BOOLEAN bPartial)
{
    log_me("[%d]%s: (%c%c%c%c) travel route %d %s%s\n", (int)nLine, pcFunc, (char)(key & 0xFF), (char)(key >> 8 & 0xFF),
           (char)(key >> 16 & 0xFF), (char)(key >> 24 & 0xFF), (int)u32Route, bPartial ? "(partial) " : "",
           bReverse ? "reverse" : "forward");
}

void vTravelSlot(S32 nLine, const char* pcFunc, S32 nSlot, BOOLEAN bReverse)
{
    const U32 u32Route = u32SlotRoute(nSlot);
    vLogTravel(nLine, pcFunc, fcidRouteSlot(nSlot), u32Route, bReverse, FALSE);
    T_NAV_vTravelSavedRoute(u32Route, 0, bReverse);
}

void vFromPointSlot(S32 nLine, const char* pcFunc, S32 nSlot, BOOLEAN bReverse)
{
    vLogTravel(nLine, pcFunc, fcidRouteSlot(nSlot), u32SlotRoute(nSlot), bReverse, TRUE);
    T_NAV_vTravelCursoredRouteFromPoint((U32)nSlot, bReverse);
}

void vTravelLastSaved(S32 nLine, const char* pcFunc, BOOLEAN bReverse)
{
    const U32 u32Route = u32KeyOr("CLRT", 0xFFFFFFFF);
    vLogTravel(nLine, pcFunc, FCID("CLRT"), u32Route, bReverse, FALSE);
    T_NAV_vTravelSavedRoute(u32Route, 0, bReverse);
}

} // namespace

void T_NAV_vTravelSavedRoute(U32 nIndex, U32 u32StartAt, BOOLEAN bReverse)
{
    // The null completion leaves the start point and direction set by
    // T_NAV_vTravelCursoredRouteFromPoint or T_NAV_vReverseRoute in place for
    // T_NAV_vTravelMemoryRoute.
    T_NAV_vStopNavigating(FALSE, nullptr);
    T_NAV_vUnregister_Current_Traveling_Route_Menu();
    L_MUTEX_LockWait(RES_NAV_DATA);
    ROUTE* pRoute = T_NAV_pGetRoute(nIndex);
    if (pRoute == nullptr) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        vClick(FALSE);
        return;
    }
    if (bReadTrue(FCID("IPNE"))) {
        const BOOLEAN bPoints = pRoute->nCount != 0;
        if (bPoints)
            T_NAV_LINK_vFollowRouteFromPt(nIndex, u32StartAt, bReverse);
        L_MUTEX_Unlock(RES_NAV_DATA);
        if (bPoints)
            H_DATABASE_bUpdateValueS32(FCID("CCRT"), (S32)nIndex, P_NORMAL);
        vClick(bPoints);
        return;
    }
    // The result is inverted: TRUE means that the route could not be built. "CCRT" is written
    // after the call because the stop inside it resets the key to -1.
    const BOOLEAN bBad = T_NAV_vTravelMemoryRoute(pRoute, u32StartAt, bReverse);
    if (!bBad)
        H_DATABASE_bUpdateValueS32(FCID("CCRT"), (S32)nIndex, P_NORMAL);
    L_MUTEX_Unlock(RES_NAV_DATA);
    vClick(!bBad);
}

void T_NAV_vTravelSelectedRoute(U32 nIndex, U32 u32StartAt, BOOLEAN bReverse)
{
    T_NAV_vTravelSavedRoute(nIndex, u32StartAt, bReverse);
}

BOOLEAN T_NAV_vTravelMemoryRoute(ROUTE* pRoute, U32 u32StartAt, BOOLEAN bReverse)
{
    T_NAV_vStopNavigating(FALSE, nullptr);
    T_NAV_vUnregister_Current_Traveling_Route_Menu();
    L_MUTEX_LockWait(RES_NAV_DATA);
    log_me("T_NAV_vTravelMemoryRoute: start %u, middle %d, reverse %d, shortened %d, backwards %d",
           (unsigned)u32StartAt, (int)s_s32MiddleWPIndex, (int)bReverse, (int)s_bShortenedRoute,
           (int)s_bInitialTravelBackwards);
    // Makes up for the missing points when a shortened route is turned round again. Take points W0
    // .. W3 started forward at W2 and reversed to the start: the second turn arrives with index 1,
    // which would steer to W1. Raised to 2, it gives target 3, which is W2.
    if (s_bShortenedRoute && !s_bInitialTravelBackwards) {
        ++u32StartAt;
        s_bShortenedRoute = FALSE;
    }
    if (pRoute == nullptr || pRoute->nCount == 0) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        return TRUE;
    }
    // The stored route may change under a later call; travel a copy.
    const ROUTE r = *pRoute;
    const S32 n = (S32)std::min<U32>(r.nCount, ROUTE_MAX_POINTS);
    // Copies the name and flags but sets the count to 0, so that T_NAV_bWaypointToCurrentRoute
    // takes the first point as a new route and puts a start in front of it.
    s_tNavRoute.CurrentRoute = r;
    s_tNavRoute.CurrentRoute.nCount = 0;
    s_tNavRoute.bCurrentRouteIsInReverse = bReverse;
    s_tNavRoute.pCurrentRoute = pRoute;
    s_tNavRoute.s16UnifiedRouteSave = NO_ID;
    T_NAV_vClearRoutePoint();

    BOOLEAN bOk = TRUE;
    const S32 k = s_s32MiddleWPIndex;
    // A travel that began forward at point k turns round: it goes back to k at the farthest and
    // then to the recorded start. With points W0 .. W3 and k = 2 the route becomes boat, W3, W2,
    // start. W1 and W0 are left out because the boat did not pass them.
    if (bReverse && k != -1 && s_bReverse && !s_bInitialTravelBackwards) {
        if (k <= n - 1)
            bOk = bAppendRange(r, n - 1, k);
        // If the start could not be added again, its index -1 becomes 0xFFFF here, the append
        // refuses it and the travel reports failure.
        if (bOk)
            bOk = T_NAV_bWaypointToCurrentRoute((U16)s_s16RouteStartWPIndex);
    } else if (bReverse) {
        bOk = bAppendRange(r, n - 1, 0);
    } else if (k >= 0 && s_bReverse && s_bInitialTravelBackwards) {
        // The mirror case: travel began in reverse at k and now runs forward. With k = 2 it
        // becomes boat, W0, W1, W2, start.
        bOk = bAppendRange(r, 0, std::min(k, n - 1));
        if (bOk)
            bOk = T_NAV_bWaypointToCurrentRoute((U16)s_s16RouteStartWPIndex);
    } else {
        bOk = bAppendRange(r, 0, n - 1);
    }
    vTravelNote(&r, bReverse);

    if (u32StartAt != 0) {
        if ((S32)s_tNavRoute.CurrentRoute.nCount < s_s16RouteWPCount) {
            s_bShortenedRoute = TRUE;
            log_me("T_NAV_vTravelMemoryRoute: shortened route = TRUE");
        }
        // Converts the stored index into one of the built route, whose entry 0 is the boat. For
        // four points, index 2 forward gives target 3, and boat, W0, W1, W2 has W2 there. In
        // reverse it gives 4 - 2 = 2, and boat, W3, W2 again has W2.
        const U32 target = bReverse ? (U32)n - u32StartAt : u32StartAt + 1;
        // A start past the points built cannot be steered to; the route
        // then runs from its first destination.
        if (target >= 1 && target < s_tNavRoute.CurrentRoute.nCount) {
            s_tNavRoute.nRoutePointTarget = target;
            vWriteU32(FCID("INIP"), target);
            vWriteU32(FCID("IDWP"), s_tNavRoute.CurrentRoute.anWaypoint[target]);
            T_NAV_vRecalculate();
        }
    }
    // The appends above set the changed flag, but a route just copied from the store has nothing
    // to save.
    s_tNavRoute.bCurrentRouteHasChanged = FALSE;
    s_bReverse = FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
    return !bOk;
}

void T_NAV_vTravelCursoredRouteFromPoint(U32 u32Index, BOOLEAN bReverse)
{
    const U32 u32Cursor = u32KeyOr("ICWP", NO_ID);
    const U32 u32Route = u32Index < NAV_ROUTES_UNDER_CURSOR ? u32SlotRoute((S32)u32Index) : 0xFFFFFFFF;
    L_MUTEX_LockWait(RES_NAV_DATA);
    const ROUTE* p = T_NAV_pGetRoute(u32Route);
    S32 k = -1;
    // Takes the first point that is the cursor's waypoint. If the route does not contain it, the
    // call returns without a travel or a click.
    if (p != nullptr)
        for (U32 i = 0; i < p->nCount && i < ROUTE_MAX_POINTS && k < 0; ++i)
            if (p->anWaypoint[i] == u32Cursor)
                k = (S32)i;
    if (k < 0) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        return;
    }
    s_s32MiddleWPIndex = k;
    s_tNavRoute.bStartedRouteInMiddle = TRUE;
    // One more than the stored points, because the built route also holds the start; a smaller
    // count later marks a shortened route.
    s_s16RouteWPCount = (S16)(p->nCount + 1);
    if (bReverse)
        s_bInitialTravelBackwards = TRUE;
    L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_vTravelSavedRoute(u32Route, (U32)k, bReverse);
}

void T_NAV_vReverseRoute(void)
{
    if (bReadTrue(FCID("IPNE"))) {
        T_NAV_LINK_vReverseRoute();
        return;
    }
    S32 s32Route = -1;
    // Without a stored route in "CCRT" there is nothing to build the opposite direction from.
    if (!H_DATABASE_bFetchS32(FCID("CCRT"), &s32Route, nullptr, nullptr) || s32Route < 0)
        return;
    L_MUTEX_LockWait(RES_NAV_DATA);
    const U32 p = u32Inip();
    // The start is added anew under its own id because ending the old route deletes the temporary
    // waypoints listed there. This id is not in that list, so it survives the stop.
    const S32 nId = T_NAV_nAddWaypoint(&s_RouteStartWaypoint, TRUE);
    s_s16RouteStartWPIndex = (nId < 0 || nId >= NO_ID) ? (S16)-1 : (S16)nId;
    s_bReverse = TRUE;
    // On the way to the first destination no waypoint of the route lies behind the boat, so a
    // reversal just ends the navigation.
    if (p < 2) {
        T_NAV_vStopNavigating(FALSE, nullptr);
        s_tNavRoute.bRecalculate = FALSE;
        L_MUTEX_Unlock(RES_NAV_DATA);
        return;
    }
    // The count and direction are copied now because the travel call stops navigation and wipes
    // the record that holds them.
    const U32 count = s_tNavRoute.CurrentRoute.nCount;
    const BOOLEAN bWasReverse = s_tNavRoute.bCurrentRouteIsInReverse;
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Both expressions pick the waypoint just passed. Going forward through W0 .. W3 toward W2,
    // "INIP" is 3, so index 1 is sent and reverse target 4 - 1 = 3 is W1. Turning again with five
    // entries and "INIP" 3 sends 5 - 3 = 2, and forward target 3 is W2.
    if (bWasReverse)
        T_NAV_vTravelSavedRoute((U32)s32Route, count - p, FALSE);
    else
        T_NAV_vTravelSavedRoute((U32)s32Route, p - 2, TRUE);
}

void T_NAV_vTravelRoute(ROUTE* pRoute, U16 u16RouteNdx, U16 u16StartNdx, BOOLEAN bReverse, POINT* ptStart)
{
    if (pRoute == nullptr)
        return;
    T_NAV_vStopNavigating(FALSE, nullptr);
    L_MUTEX_LockWait(RES_NAV_DATA);
    const ROUTE r = *pRoute;
    const U32 n = std::min<U32>(r.nCount, ROUTE_MAX_POINTS);
    s_tNavRoute.CurrentRoute = r;
    s_tNavRoute.CurrentRoute.nCount = 0;
    s_tNavRoute.bCurrentRouteIsInReverse = bReverse;
    s_tNavRoute.s16UnifiedRouteSave = NO_ID;
    if (u16RouteNdx == NO_ID) {
        s_tNavRoute.pCurrentRoute = nullptr;
    } else {
        s_tNavRoute.pCurrentRoute = T_NAV_pGetRoute(u16RouteNdx);
        H_DATABASE_bUpdateValueS32(FCID("CCRT"), (S32)u16RouteNdx, P_NORMAL);
    }
    T_NAV_vClearRoutePoint();
    // A zero in either coordinate counts as no origin, and the route then starts from the boat's
    // position.
    const BOOLEAN bOrigin = ptStart != nullptr && ptStart->x != 0 && ptStart->y != 0;
    BOOLEAN bFirst = TRUE;
    // The origin applies to the first point alone, since that call creates the start entry; later
    // points are appended to the route it made.
    auto add = [&](U16 id) {
        const BOOLEAN b = bFirst && bOrigin ? T_NAV_bStartRouteWithWayptOrigin(id, ptStart)
                                            : T_NAV_bWaypointToCurrentRoute(id);
        bFirst = FALSE;
        return b;
    };
    if (bReverse) {
        // u16StartNdx counts from 1, and 0 and 1 both mean the whole route. With five points and
        // 3, reverse adds the third, second and first point, while forward below adds the third,
        // fourth and fifth.
        U32 start = u16StartNdx <= 1 ? n : std::min<U32>(u16StartNdx, n);
        for (U32 i = start; i >= 1; --i)
            if (!add(r.anWaypoint[i - 1]))
                break;
    } else {
        U32 start = u16StartNdx != 0 ? u16StartNdx - 1u : 0u;
        for (U32 i = start; i < n; ++i)
            if (!add(r.anWaypoint[i]))
                break;
    }
    vTravelNote(&r, bReverse);
    s_tNavRoute.bCurrentRouteHasChanged = FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// The menu actions take no arguments, so each slot and direction has its own function. __LINE__
// and __func__ are expanded here so that the log names the action chosen and not the shared
// helper.
void T_NAV_vTravelForwardRoute0(void) { vTravelSlot(__LINE__, __func__, 0, FALSE); }
void T_NAV_vTravelForwardRoute1(void) { vTravelSlot(__LINE__, __func__, 1, FALSE); }
void T_NAV_vTravelForwardRoute2(void) { vTravelSlot(__LINE__, __func__, 2, FALSE); }
void T_NAV_vTravelForwardRoute3(void) { vTravelSlot(__LINE__, __func__, 3, FALSE); }
void T_NAV_vTravelForwardRoute4(void) { vTravelSlot(__LINE__, __func__, 4, FALSE); }
void T_NAV_vTravelReverseRoute0(void) { vTravelSlot(__LINE__, __func__, 0, TRUE); }
void T_NAV_vTravelReverseRoute1(void) { vTravelSlot(__LINE__, __func__, 1, TRUE); }
void T_NAV_vTravelReverseRoute2(void) { vTravelSlot(__LINE__, __func__, 2, TRUE); }
void T_NAV_vTravelReverseRoute3(void) { vTravelSlot(__LINE__, __func__, 3, TRUE); }
void T_NAV_vTravelReverseRoute4(void) { vTravelSlot(__LINE__, __func__, 4, TRUE); }
// These start at the cursor's waypoint within the slot's route, where the group above starts at
// the end of the route.
void T_NAV_vForwardFromPoint0(void) { vFromPointSlot(__LINE__, __func__, 0, FALSE); }
void T_NAV_vForwardFromPoint1(void) { vFromPointSlot(__LINE__, __func__, 1, FALSE); }
void T_NAV_vForwardFromPoint2(void) { vFromPointSlot(__LINE__, __func__, 2, FALSE); }
void T_NAV_vForwardFromPoint3(void) { vFromPointSlot(__LINE__, __func__, 3, FALSE); }
void T_NAV_vForwardFromPoint4(void) { vFromPointSlot(__LINE__, __func__, 4, FALSE); }
void T_NAV_vReverseFromPoint0(void) { vFromPointSlot(__LINE__, __func__, 0, TRUE); }
void T_NAV_vReverseFromPoint1(void) { vFromPointSlot(__LINE__, __func__, 1, TRUE); }
void T_NAV_vReverseFromPoint2(void) { vFromPointSlot(__LINE__, __func__, 2, TRUE); }
void T_NAV_vReverseFromPoint3(void) { vFromPointSlot(__LINE__, __func__, 3, TRUE); }
void T_NAV_vReverseFromPoint4(void) { vFromPointSlot(__LINE__, __func__, 4, TRUE); }
// These two take the route from "CLRT" and not from a cursor slot.
void T_NAV_vTravelForward(void) { vTravelLastSaved(__LINE__, __func__, FALSE); }
void T_NAV_vTravelReverse(void) { vTravelLastSaved(__LINE__, __func__, TRUE); }

// The route being navigated -------------------------------------------------

namespace {

// Lets the static state below begin with bRtNotShared set, as it is after
// T_NAV_ROUTE_vInitCurrentRoute.
ROUTE routeCleared()
{
    ROUTE r = {};
    r.bRtNotShared = 1;
    return r;
}

} // namespace

// The initializer names the route alone. The -1 markers of the cursor slots and the NO_ID of
// s16UnifiedRouteSave come from T_NAV_vResetNavControl.
NAV_ROUTE_STATE s_tNavRoute = {.CurrentRoute = routeCleared()};

void T_NAV_vClearRoutePoint(void)
{
    // The target is 1 even for an empty list, because point 0 is the start and the first
    // destination follows it.
    s_tNavRoute.nRoutePointTarget = 1;
    s_tNavRoute.nRoutePointUsed = 0;
}

void T_NAV_vAddRoutePoint(POINT pt)
{
    // Points past NAV_LEG_POINTS are dropped without a sign to the caller, while the route entries
    // have their own limit.
    if (s_tNavRoute.nRoutePointUsed < NAV_LEG_POINTS)
        s_tNavRoute.ptRoutePoint[s_tNavRoute.nRoutePointUsed++] = pt;
}
