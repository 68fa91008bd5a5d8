// The group manager's entry points for the navigation and the charts: the
// one-item editors and the mark's icon chooser opened without the manager's
// screen, the item menus' hand-overs to the navigation core ("Go To",
// "Target", "Grid", "Cursor To", "Travel", "BackTrack"), the default names
// of new waypoints and routes, and the manager's share of a data-store
// change.
//
// All run in the navigation task. The hand-overs close the manager when it
// is open; none of them takes RES_NAV_DATA itself but through the calls it
// makes.
#pragma once

#include "kernel/l_types.h"
#include "store/database_msg.h"

// The MARK key while the icon of a new mark is chosen each time: the icon
// chooser alone at the mark's position (the cursor in a chart pane, else
// the boat); the bad click and nothing when there is no such position.
void T_NAV_GROUP_vSelectWaypointIconForMark(void);

// Item menu actions on the highlighted waypoint (any bank) or route.
void T_NAV_GROUP_vWaypointGoTo(U32 u32Arg);
void T_NAV_GROUP_vWaypointTarget(U32 u32Arg);
void T_NAV_GROUP_vWaypointGrid(U32 u32Arg);
// Also shows the chart ("CVEW" 28).
void T_NAV_GROUP_vWaypointCursorTo(U32 u32Arg);
// Refused with "MOB navigation is in progress" while a man overboard is
// navigated.
void T_NAV_GROUP_vTravelRouteForward(U32 u32Arg);
void T_NAV_GROUP_vTravelRouteReverse(U32 u32Arg);
// A trolling-motor track from the current track, a point every 10 m; the
// manager stays as it is.
void T_NAV_GROUP_vBackTrack(U32 u32Arg);

// "WP" and the next number after the highest in use ("SWID" and the
// default names stored), at least three digits, 99999 at most; the number
// is stored in "SWID" and the one before kept for a window that is not
// saved. The text lives until the next call.
const char* T_NAV_GROUP_pGetDefaultWaypointName(void);
// The same into a buffer of its own.
char* T_NAV_GROUP_pGetDefaultWaypointNameForUNICODE(void);
// "RT" and the first free route slot plus one; null when every slot is used.
char* T_NAV_GROUP_pGetDefaultRouteName(void);
// One more group name used: "SGID" (1 when missing) + 1.
void T_NAV_GROUP_vUpdateGroupNameCounter(void);

// A data-store change: closes the manager's note; a new waypoint ("CLWC")
// is listed and highlighted in the container shown.
void T_NAV_GROUP_vHandleNewData(const MESSAGE_NEW_DATA* pMessage);

// Closes the manager when it is open, as leaving it does: the tree
// collected, the chart inset off, the keys taken back, the layer and the
// menu context gone.
void T_NAV_GROUP_vCloseManager(void);
