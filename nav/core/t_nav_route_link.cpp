// Current-route updates from the trolling-motor link (see
// t_nav_route_link.h).
#include "nav/core/t_nav_route_link.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_state.h"

#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"

#include <cstring>

namespace {

// "INIP", 0 when absent.
U32 u32Inip(void)
{
    U32 u = 0;
    // An absent key reads as 0, the idle value, so the operations below refuse the change just as
    // they do with no navigation running.
    return H_DATABASE_bFetchU32(FCID("INIP"), &u, nullptr, nullptr) ? u : 0;
}

void vWriteU32(FOURCHARID key, U32 value)
{
    H_DATABASE_bUpdateValueU32(key, value, P_NORMAL);
}

// The route's new entries and destination; the leg point list is the
// caller's.
void vInstall(const U16* pu16List, U32 u32Count, U32 u32Inip)
{
    // The caller holds RES_NAV_DATA and has checked that u32Count fits anWaypoint and that u32Inip
    // is below u32Count; neither is tested here. The entries go in before "INIP" and "IDWP", so
    // the index names an entry of the new route. The list is copied, so the caller may free it
    // afterwards.
    s_tNavRoute.CurrentRoute.nCount = u32Count;
    memcpy(s_tNavRoute.CurrentRoute.anWaypoint, pu16List, u32Count * sizeof(U16));
    vWriteU32(FCID("INIP"), u32Inip);
    vWriteU32(FCID("IDWP"), s_tNavRoute.CurrentRoute.anWaypoint[u32Inip]);
    T_NAV_vRecalculate();
}

void vAppendPosition(U16 id)
{
    POINT pt;
    // An id without a known position adds no point.
    if (T_NAV_bWaypointPosition(id, &pt))
        T_NAV_vAddRoutePoint(pt);
}

} // namespace

BOOLEAN T_NAV_bReverseCurrentRoute(void)
{
    const U32 inip = u32Inip();
    if (inip == 0)
        return FALSE;
    // On the first leg the only entry behind the boat is the start, so there is no earlier
    // destination to turn back to.
    if (inip == 1) {
        T_NAV_vStopNavigating(TRUE, nullptr);
        s_tNavRoute.bRecalculate = FALSE;
        return FALSE;
    }
    auto* pList = static_cast<U16*>(H_MEMORY_pvMalloc(ROUTE_MAX_POINTS * sizeof(U16)));
    if (pList == nullptr)
        return FALSE;
    L_MUTEX_LockWait(RES_NAV_DATA);
    const U32 count = s_tNavRoute.CurrentRoute.nCount;
    // The count is read under the mutex and tested against the index fetched earlier. This also
    // keeps the copy inside pList, which has room for ROUTE_MAX_POINTS ids.
    if (inip >= count || count > ROUTE_MAX_POINTS) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        H_MEMORY_vFree(pList);
        return FALSE;
    }
    pList[0] = s_tNavRoute.CurrentRoute.anWaypoint[0];
    // Entry 0 stays and entry j takes old entry count - j. With count 4 and inip 2, new entries 1,
    // 2, 3 are old 3, 2, 1, and newInip is 4 - 2 + 1 = 3, which is old entry 1. As inip is at
    // least 2 here, newInip never passes count - 1.
    for (U32 j = 1; j < count; ++j)
        pList[j] = s_tNavRoute.CurrentRoute.anWaypoint[count - j];
    // The old destination lands at count - inip; the boat heads back to the
    // origin of the leg it was on.
    const U32 newInip = count - inip + 1;

    WAYPOINT w = {};
    T_NAV_vCopyWaypoint(pList[0], &w);
    // Both values begin as the start waypoint's own position, then the boat's "ILAT" and "ILON"
    // are fetched over them. In a POINT, x is the longitude and y the latitude.
    S32 s32Lat = w.pt.y;
    S32 s32Lon = w.pt.x;
    H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, nullptr);
    w.pt = {s32Lon, s32Lat};
    T_NAV_vSaveWaypoint(pList[0], &w, TRUE, FALSE);

    // T_NAV_vUnifiedNextRouteWaypoint reads this flag at the route's end to choose the direction
    // of the next run.
    s_tNavRoute.bCurrentRouteIsInReverse = !s_tNavRoute.bCurrentRouteIsInReverse;
    vInstall(pList, count, newInip);
    // Comes after vInstall, whose last step is T_NAV_vRecalculate, so the restart point is read
    // once the leg has been recalculated.
    T_NAV_vReplaceRoutePoint(s_tNavRoute.ptRecalculateOrigin);
    H_MEMORY_vFree(pList);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return TRUE;
}

BOOLEAN T_NAV_bUpdateCurrentRoute(ROUTE* pUpdatedRoute, U16 NewIndex, BOOLEAN bReversed)
{
    if (u32Inip() == 0)
        return FALSE;
    const U32 n = pUpdatedRoute != nullptr ? pUpdatedRoute->nCount : 0;
    // Forward indexes count from 1 and reversed ones from 0. With n = 3, forward takes 1 to 3 and
    // reversed 0 to 2. An empty or null route has n = 0 and fails both tests.
    const BOOLEAN bIndexOk = bReversed ? NewIndex < n : NewIndex >= 1 && NewIndex <= n;
    if (pUpdatedRoute == nullptr || n > NAV_LINK_MAX_POINTS || !bIndexOk) {
        log_me("motor route refused: %u points, index %u%s", (unsigned)n, (unsigned)NewIndex,
               bReversed ? " reversed" : "");
        return FALSE;
    }
    // One entry more than the motor's route, for the start. With n at most 49 the list holds at
    // most 50 ids, which fits the current route.
    auto* pList = static_cast<U16*>(H_MEMORY_pvMalloc((n + 1) * sizeof(U16)));
    if (pList == nullptr)
        return FALSE;
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_vClearRoutePoint();
    pList[0] = s_tNavRoute.CurrentRoute.anWaypoint[0];
    s_tNavRoute.nRoutePointUsed = 1; // the start stays
    for (U32 i = 1; i <= n; ++i) {
        // Reversed, motor point p lands at entry n - p, which is why newInip is n - NewIndex. With
        // n = 3 and NewIndex 2, entry 1 takes motor point 2 and newInip is 1. Forward, entry i
        // takes motor point i - 1.
        pList[i] = bReversed ? pUpdatedRoute->anWaypoint[n - i] : pUpdatedRoute->anWaypoint[i - 1];
        vAppendPosition(pList[i]);
    }
    const U32 newInip = bReversed ? n - NewIndex : NewIndex;
    s_tNavRoute.bCurrentRouteIsInReverse = bReversed;
    s_tNavRoute.nRoutePointTarget = newInip;
    vInstall(pList, n + 1, newInip);
    s_tNavRoute.bCurrentRouteHasChanged = TRUE;
    H_MEMORY_vFree(pList);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return TRUE;
}

BOOLEAN T_NAV_bReLoadCurrentRoute(U16* pNewIndexArray, U16 NewIndex, U32 nNewCnt)
{
    if (u32Inip() == 0)
        return FALSE;
    // nNewCnt leaves out entry 0, so the list holds one id more than it says. Every refusal
    // returns before the list is touched, which leaves it with the caller.
    if (pNewIndexArray == nullptr || nNewCnt > NAV_LINK_MAX_POINTS || NewIndex < 1 || NewIndex > nNewCnt) {
        log_me("motor route list refused: %u points, index %u", (unsigned)nNewCnt, (unsigned)NewIndex);
        return FALSE;
    }
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_vClearRoutePoint();
    s_tNavRoute.nRoutePointUsed = 1;
    // Starts at 1 because point 0 of the leg point list is kept as the start. Entry 0 of the ids
    // does come from the new list, through vInstall.
    for (U32 i = 1; i <= nNewCnt; ++i)
        vAppendPosition(pNewIndexArray[i]);
    s_tNavRoute.nRoutePointTarget = NewIndex;
    vInstall(pNewIndexArray, nNewCnt + 1, NewIndex);
    H_MEMORY_vFree(pNewIndexArray);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return TRUE;
}

BOOLEAN T_NAV_bUpdateCurrentGoToWayPt(WAYPOINT* pWaypt, U16 WayptIndex)
{
    if (pWaypt == nullptr || u32Inip() != 1)
        return FALSE;
    L_MUTEX_LockWait(RES_NAV_DATA);
    if (s_tNavRoute.CurrentRoute.nCount < 2) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        return FALSE;
    }
    s_tNavRoute.CurrentRoute.anWaypoint[1] = WayptIndex;
    s_tNavRoute.ptRoutePoint[1] = pWaypt->pt;
    // Point 1 now holds the destination, so the list must count at least two points; a longer list
    // keeps its length.
    if (s_tNavRoute.nRoutePointUsed < 2)
        s_tNavRoute.nRoutePointUsed = 2;
    POINT start;
    // The course runs from the route's start to the new position. When the start has no position,
    // "ITRK" keeps its old value.
    if (T_NAV_bWaypointPosition(s_tNavRoute.CurrentRoute.anWaypoint[0], &start))
        H_DATABASE_bUpdateValueFloat(FCID("ITRK"), (float)T_NAV_dBearing(&start, &pWaypt->pt), P_NORMAL);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return TRUE;
}

void T_NAV_vUnifiedNextRouteWaypoint(U16 u16RteNdx)
{
    const U32 inip = u32Inip();
    if (inip == 0)
        return;
    L_MUTEX_LockWait(RES_NAV_DATA);
    const U32 count = s_tNavRoute.CurrentRoute.nCount;
    if (inip >= count) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        return;
    }
    if (inip == count - 1) {
        S32 s32Lat = 0;
        S32 s32Lon = 0;
        H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, nullptr);
        POINT start = {s32Lon, s32Lat};
        const ROUTE* pRoute = T_NAV_pGetRoute(u16RteNdx);
        if (pRoute != nullptr) {
            // Ending the old travel may delete a temporary stored route:
            // travel a copy.
            ROUTE r = *pRoute;
            // The direction flips: a reversed run goes forward from index 2, a forward run goes
            // back from nCount - 1, which is 4 for a route of 5 points. The mutex stays held
            // across the call, which works because it is recursive.
            if (s_tNavRoute.bCurrentRouteIsInReverse)
                T_NAV_vTravelRoute(&r, u16RteNdx, 2, FALSE, &start);
            else
                T_NAV_vTravelRoute(&r, u16RteNdx, (U16)(r.nCount - 1), TRUE, &start);
        }
        L_MUTEX_Unlock(RES_NAV_DATA);
        return;
    }
    // Removes the current destination and closes the gap, so "INIP" can stay as it is and names
    // the next one. [S, A, B, C] with inip 1 becomes [S, B, C], heading for B. The last leg was
    // handled above, so inip is still inside the shorter route.
    for (U32 i = inip; i + 1 < count; ++i)
        s_tNavRoute.CurrentRoute.anWaypoint[i] = s_tNavRoute.CurrentRoute.anWaypoint[i + 1];
    s_tNavRoute.CurrentRoute.nCount = count - 1;
    vWriteU32(FCID("IDWP"), s_tNavRoute.CurrentRoute.anWaypoint[inip]);
    T_NAV_vRecalculate();
    T_NAV_vReplaceRoutePoint(s_tNavRoute.ptRecalculateOrigin);
    L_MUTEX_Unlock(RES_NAV_DATA);
}
