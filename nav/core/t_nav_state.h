// The helpers the navigation task's files share, and what is left of the
// task's shared state. The route being navigated and its leg belong to the
// route module (reached through t_nav_route.h), the current track to the track
// module (t_nav_track.cpp, reached through t_nav.h), the simulated boat to
// the simulation (t_nav_sim_private.h).
//
// One variable stays here, read and written by the navigation task alone:
// the boat position of the previous counted tick (the update counts the
// distance from it, the man-overboard start resets it). The man-overboard
// waypoint is the MOB module's (t_nav_mob.h), the time a zoom key went down
// the key handler's (t_nav_keys.h).
#pragma once

#include "kernel/l_types.h"
#include "nav/core/t_nav.h"
#include "nav/data/t_nav_record.h"

// Target index 1, no points.
void T_NAV_vClearRoutePoint(void);
// Appends while fewer than NAV_LEG_POINTS are in use.
void T_NAV_vAddRoutePoint(POINT pt);

// The leg ------------------------------------------------------------------

extern POINT ptPrevBoatMM;        // boat position at the previous counted tick

// Helpers of the navigation files -------------------------------------------

// Rhumb-line bearing, degrees 0 to 360 (0 for coinciding points).
double T_NAV_dBearing(const POINT* pFrom, const POINT* pTo);
// A waypoint's position, under RES_NAV_DATA; FALSE unless the id names a
// waypoint slot that holds a waypoint (status 1 to 3).
BOOLEAN T_NAV_bWaypointPosition(U32 u32Id, POINT* pPoint);

// The simulation step of the update: moves the boat and writes it out.
// *pBoat becomes the new position when the boat moved.
void T_NAV_vSimulationStep(U32 u32DateTime, POINT* pBoat);
// The recording step of the update, with the boat position and the system
// state of the tick.
void T_NAV_vRecordTrackStep(POINT ptBoat, U32 u32State);
