// The track the motor follows or records, kept by t_nav_stevrin.cpp under
// RES_NAV_DATA. The contour module is t_nav_stevrin.cpp with
// t_nav_stevrin_ftc.cpp, which follows the contour that track comes from;
// only those files and the tests include this header. The task, the requests,
// the highway, the overlays and the track painter reach the state through
// T_NAV_STEVRIN_pHeldRumbrel, T_NAV_STEVRIN_vCopyNavRumbrelState and
// T_NAV_STEVRIN_vInitNavRumbrel with RES_NAV_DATA held; code outside
// nav/core through T_NAV_bCopyNavRumbrel, which takes the mutex itself.
#pragma once

#include "nav/core/t_nav_stevrin.h"

extern ST_NAV_RUMBREL_DATA s_tNavRumbrelData;
