// The state of the route being navigated: the route and the leg it is on,
// the leg point list drawn for it, the leg's start and the distance
// travelled. It is owned by the route module: t_nav_route.cpp with
// t_nav_route_link.cpp (the trolling-motor link's changes to the route) and
// t_nav_route_save.cpp (saving the route). Only those files and the tests
// include this header; the update, the man-overboard start, the painters,
// the menus and the task go through T_NAV_pGetCurrentRoute and the
// T_NAV_ROUTE_ calls of t_nav_route.h.
//
// The navigation task owns all of it. Other tasks read the route and the
// leg point list only with RES_NAV_DATA held, so the navigation task changes
// them only with that mutex held; the calls that reach them expect their
// caller to hold it. The leg's start, the navigation's start and the
// distance travelled are the navigation task's alone.
#pragma once

#include "kernel/l_types.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_route.h"
#include "nav/data/t_nav_record.h"

typedef struct tag_NAV_ROUTE_STATE {
    // Entry 0 is where the travel began, entries 1 .. nCount-1 the
    // destinations; with INIP = "INIP" the current leg runs from entry
    // INIP-1 to entry INIP. Cleared (all zero, then bRtNotShared set) when
    // the process starts.
    ROUTE CurrentRoute;
    // The stored route being travelled, null when none.
    ROUTE* pCurrentRoute = nullptr;
    // The polyline drawn for the current route: nRoutePointUsed points, the
    // boat heading for the one at nRoutePointTarget.
    POINT ptRoutePoint[NAV_LEG_POINTS] = {};
    U32 nRoutePointUsed = 0;
    U32 nRoutePointTarget = 1;
    BOOLEAN bStartedRouteInMiddle = FALSE;
    // The current leg was restarted at ptRecalculateOrigin.
    BOOLEAN bRecalculate = FALSE;
    POINT ptRecalculateOrigin = {};
    POINT ptOWT = {};              // where the current leg began
    U32 u32TimeOWT = 0;            // "IDTM" when it began
    U32 u32NavStartTime = 0;       // start of the navigation; 0: take it at the next tick
    float fDistTraveled = -1.0f;   // metres while navigating; -1: not counting
    BOOLEAN bCurrentRouteHasChanged = FALSE;  // the user appended since the start
    BOOLEAN bCurrentRouteIsInReverse = FALSE; // the stored route runs end to start
    NAV_COMPLETION_FN* pEndNavigationComplete = nullptr;
    U16 s16UnifiedRouteSave = 0xFFFF; // none
    BOOLEAN bCurrentActiveRouteMenuCreated = FALSE;
    S32 aRoutesUnderCursor[NAV_ROUTES_UNDER_CURSOR] = {-1, -1, -1, -1, -1}; // -1 none
} NAV_ROUTE_STATE;

extern NAV_ROUTE_STATE s_tNavRoute;
