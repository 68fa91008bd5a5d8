// STAND-INS for the calls the GPS-detected registrations make of modules
// not built yet: the Nav tab's waypoint and route items.
//
// Each keeps the name and arguments of the real call; delete it when the
// real module arrives. Every call is recorded as a line of text for the
// tests to read; the answers are scriptable. Safe from any thread.
#pragma once

#include "kernel/l_types.h"

#include <string>
#include <vector>

// "waypoint-route-items": the Nav tab's "Waypoints" and "Routes" items
// are taken away.
void T_NAV_vRegisterWaypointAndRouteMenuItems(void);

std::vector<std::string> NAV_GPS_STANDIN_vCalls(void);
void NAV_GPS_STANDIN_vForget(void);
