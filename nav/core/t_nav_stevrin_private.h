// The track the motor follows or records, owned by the contour module
// (t_nav_stevrin.cpp), under RES_NAV_DATA. Shared with the navigation
// core's files that start, steer along, request and draw that track (the
// task, the requests, the highway, the overlays, the track painter) and
// their tests; outside nav/core it is reached through T_NAV_bCopyNavRumbrel.
#pragma once

#include "nav/core/t_nav_stevrin.h"

extern ST_NAV_RUMBREL_DATA s_tNavRumbrelData;
