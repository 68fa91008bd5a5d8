// The follow-the-contour state, kept by t_nav_stevrin_ftc.cpp. The contour
// module is t_nav_stevrin_ftc.cpp with t_nav_stevrin.cpp, which takes the
// motor's notifications about the followed contour; only those files and
// the tests include this header. The keys, the Go-To menu, the new-data
// handlers, the requests, the overlays and the task reach the state
// through the T_NAV_STEVRIN_ calls of t_nav_stevrin.h, each of which says
// the mutex its caller holds: RES_DORRIM_QUELLMARIMAGE for the pick and the
// followed library state, RES_NAV_DATA for the contour track. The offset
// delay is the navigation task's own.
#pragma once

#include "nav/core/t_nav_stevrin.h"

typedef struct tag_NAV_FTC_STATE {
    FTCDATA_STRUCT tFTCData = {};
    // The followed contour as a track in Mercator metres, in the library's
    // order; drawn while u32Visible is set. RES_NAV_DATA.
    RUMBREL tContourRumbrel = {};
    // The pick the cursor's Go-To action made (RES_DORRIM_QUELLMARIMAGE).
    StevrinState* pContourAddr = nullptr;
    char achPickText[FTC_PICK_TEXT_CHARS] = {};
    S32 nPickDepthActual = 0;
    S32 anAzimuthFromStart[2] = {0, 0}; // degrees, the two directions along the contour
    S32 anDeeperFlag[2] = {1, 1};       // +1 or -1: the deeper side of each direction
    BOOLEAN bInGoToContourMenu = FALSE;
    BOOLEAN bChartRefreshReqd = FALSE; // the pick's directions are on the chart
    // Seconds until an offset change goes to the motor; -1 idle (navigation
    // task).
    S32 nOffsetRumbrelTimeout = -1;
} NAV_FTC_STATE;

extern NAV_FTC_STATE s_tNavFtc;
