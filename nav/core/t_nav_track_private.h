// The current track and its recording state, owned by the track module,
// which is t_nav_track.cpp alone. Only that file and the tests include this
// header; the rest of the navigation core goes through the T_NAV_TRACK_...
// calls of t_nav.h.
//
// Other tasks read the current track only with RES_NAV_DATA held, so the
// navigation task changes it only with that mutex held; the calls that
// touch the track's points expect their caller to hold it. The recording
// flags are the navigation task's own, except the contour-following flag,
// which is atomic because the track drawing reads it without the mutex.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"

#include <atomic>

typedef struct tag_NAV_TRACK_STATE {
    TRACK CurrentTrack;
    BOOLEAN bTrackEnable = TRUE;                 // points are added only while TRUE
    U32 nTrackTickCounter = 0;                   // ticks since the last attempt that reached the lock
    BOOLEAN bAddPowerOnGapPoint = TRUE;          // the next point starts a segment
    std::atomic<BOOLEAN> bFTCNavOn{FALSE};       // the motor follows a contour: no points
    BOOLEAN bTrackingMemoryWarning = FALSE;      // given for the current shortage
    BOOLEAN bTrackingMemoryWarningDisplayed = FALSE; // on screen
    U8 u8TrackingMemoryWarningTime = 0;          // recording steps on screen
} NAV_TRACK_STATE;

extern NAV_TRACK_STATE s_tNavTrack;
