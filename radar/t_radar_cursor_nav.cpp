// The radar cursor told to the navigation: its distance and bearing from
// the boat and the waypoint under it, as the sonar cursor tells them.
#include "radar/t_radar_adjust.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_cursor_items.h"

void T_RADAR_vCursorToNavigation(const POINT* pptBoatMM, const POINT* pptCursorMM)
{
    T_NAV_vUpdateCursorDistAndBearing(pptBoatMM, pptCursorMM);
}

void T_RADAR_vCursorWaypointToNavigation(U32 u32Id) { T_NAV_vUpdateCursorWaypoint(u32Id); }
