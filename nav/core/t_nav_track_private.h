// The current track and its recording state, owned by the track module
// (t_nav_track.cpp). Only the navigation core's files that record, clear,
// draw or save the current track, and their tests, include this header.
//
// Other tasks read the current track only with RES_NAV_DATA held, so the
// navigation task changes it only with that mutex held.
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
