// The follow-the-contour state, owned by the contour module
// (t_nav_stevrin_ftc.cpp). Only the navigation core's files that start,
// steer or draw the followed contour, and their tests, include this header.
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
