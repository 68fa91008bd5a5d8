// The 360 picture's working state, private to the history module: the
// history task's files that fill and steer the picture (sonar/history/),
// with their tests and benchmarks. Everyone else, the draw callback that
// shows the picture (sonar/screens/) included, goes through
// sonar/history/t_n_history_ppi.h, which hands the callback the picture,
// its display record and classes as pointers read under mutex 98.
//
// The picture, its display classes and the 360 cursor state are variables
// rather than functions because the processing task writes a sector per
// ping and the view task reads the whole picture every frame under mutex
// 98; a call per pixel or per sector would cost the frame rate. The flags
// are atomics read without the lock. The sweep state (which sectors the
// picture shows) is the history task's own (t_n_history_sweep_private.h);
// the draw callback reads a copy of it.
#pragma once

#include "sonar/history/t_n_history_ppi.h"

namespace t_n_history {

// ---- The picture (process lifetime) ----

extern COLOR s_aPPIColorData[PPI_SECTORS][PPI_MAX_SAMPLES];
// Display class per sector, recomputed every frame: 0 normal, 1 shaded, 2 blank.
extern U8 s_u8PPIAlphaBlending[PPI_SECTORS];
extern PPI_DISPLAY_DESCRIPTOR s_PPIDisplayDescriptor;

// ---- State shared with the display and the unit control ----

extern std::atomic<S32> s_s32PPISector;        // sector of the sweep line
extern std::atomic<BOOLEAN> s_bClockwise;      // direction of the last ping
extern std::atomic<BOOLEAN> s_bMSSSweepLineHide;
extern std::atomic<BOOLEAN> s_bMSSDataLocked; // frozen: zoomed with the cursor active
extern std::atomic<BOOLEAN> s_bLockedPosValid;
extern float s_fLockedHeading;
extern POINT s_ptLockedPosition;
extern float s_fLockedLat, s_fLockedLon;
extern std::atomic<BOOLEAN> s_bClearMSSBuffer;
extern std::atomic<BOOLEAN> s_bQuickSweepLeftEdgeSet;
extern std::atomic<S32> s_s32QuickSweepLeftEdge;
extern std::atomic<U32> s_u32PPIZoom;              // the zoom level the keys set
extern std::atomic<BOOLEAN> s_bCursorInitWithNoMove; // the cursor was placed, not moved
extern std::atomic<U32> s_u32360HeadingOffsetEnabled; // "MHLE"
extern std::atomic<S32> s_s32HeadingOffsetDegrees;    // "SMHL", "YMHL"
extern POINT s_ptCursorWaypoint;


// Start values of the 360 state, the empty picture and pixel map
// (start-up of the history task; tests).
void vInit360(void);

} // namespace t_n_history
