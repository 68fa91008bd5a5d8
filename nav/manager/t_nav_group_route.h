// The group manager's operations on one route: "Info" (a read-only window
// of its legs, each with length and bearing, the first line following the
// boat while its position is known), "Add/Remove" (route editing),
// "Reorder" and the moves it makes, and the route editor's "Delete". A
// route that shares a waypoint with the route being navigated is not
// edited: "The selected data is in use and cannot be edited".
//
// Menu actions and keys run in the navigation task; the info window's
// painter runs in the view task under the manager's painter lock and
// recomputes the legs only from the route's own points.
#pragma once

#include "kernel/l_types.h"
#include "nav/manager/t_nav_group.h"

constexpr U32 NAV_GROUP_ROUTE_LEGS = 50;

void T_NAV_GROUP_vRouteInfo(U32 u32Arg);
void T_NAV_GROUP_vRouteInfoWindowDraw(POPUP_WINDOW* pWin, BITMAP* pBitmap);
// The close key, and the cursor up and down scrolling; TRUE.
BOOLEAN T_NAV_GROUP_vRouteInfoHandleKeys(POPUP_WINDOW* pWin, const struct tag_MSG_KEY_CHANGE* pMsg);
void T_NAV_GROUP_vAddRemoveRoute(U32 u32Arg);
void T_NAV_GROUP_vRouteEditReorder(U32 u32Arg);
// Swaps point Index of the route shown with the one before (IsUp 1) or
// after (0); the ends do not move. The list is refilled, the rows kept.
void T_NAV_GROUP_vRouteEditChangeWaypointOrder(U32 u32Index, U32 u32IsUp);
void T_NAV_GROUP_vRouteEditDelete(U32 u32Arg);

// What the info window shows (RES_NAV_DATA held), for the tests and the
// painter.
typedef struct tag_NAV_GROUP_ROUTE_INFO {
    U16 u16Route; // the route shown
    U16 u16Count; // its points
    U16 u16Highlight;
    U16 u16First;
    U16 u16Shown; // leg rows shown
    U16 u16MaxShown;
    float afBearing[NAV_GROUP_ROUTE_LEGS]; // degrees, true or magnetic
    float afLength[NAV_GROUP_ROUTE_LEGS];  // metres
} NAV_GROUP_ROUTE_INFO;
const NAV_GROUP_ROUTE_INFO* T_NAV_GROUP_pRouteInfo(void);
