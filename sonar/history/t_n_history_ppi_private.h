// The 360 picture's working state, private to the history module: the
// history task's files that fill and steer the picture (sonar/history/),
// with their tests and benchmarks. Everyone else, the draw callback that
// shows the picture (sonar/screens/) included, goes through
// sonar/history/t_n_history_ppi.h, which hands the callback the picture,
// its display record and classes as pointers read under mutex 98.
//
// The picture, its display classes and the 360 cursor and deployment
// state are one record (s_tPPI) rather than functions because the
// processing task writes a sector per ping and the view task reads the
// whole picture every frame under mutex 98; a call per pixel or per sector
// would cost the frame rate. The flags
// are atomics read without the lock. The sweep state (which sectors the
// picture shows) is the history task's own (t_n_history_sweep_private.h);
// the draw callback reads a copy of it.
#pragma once

#include "sonar/history/t_n_history_cursor.h"
#include "sonar/history/t_n_history_ppi.h"

namespace t_n_history {

// ---- The 360 state ----

// The picture and the state the history task's files share about it, in
// one record (s_tPPI, t_n_history_ppi.cpp).
typedef struct tag_HISTORY_PPI_STATE {
    // The picture (process lifetime), under mutex 98.
    COLOR aPPIColorData[PPI_SECTORS][PPI_MAX_SAMPLES];
    // Display class per sector, recomputed every frame: 0 normal, 1 shaded, 2 blank.
    U8 u8PPIAlphaBlending[PPI_SECTORS];
    PPI_DISPLAY_DESCRIPTOR PPIDisplayDescriptor;
    // Shared with the display and the unit control.
    std::atomic<S32> s32PPISector{400}; // sector of the sweep line
    std::atomic<BOOLEAN> bClockwise{FALSE}; // direction of the last ping
    std::atomic<BOOLEAN> bMSSSweepLineHide{FALSE};
    std::atomic<BOOLEAN> bMSSDataLocked{FALSE}; // frozen: zoomed with the cursor active
    std::atomic<BOOLEAN> bLockedPosValid{FALSE};
    float fLockedHeading = 0.0f;
    POINT ptLockedPosition = {0, 0};
    float fLockedLat = 0.0f;
    float fLockedLon = 0.0f;
    std::atomic<BOOLEAN> bClearMSSBuffer{FALSE};
    std::atomic<BOOLEAN> bQuickSweepLeftEdgeSet{FALSE};
    std::atomic<S32> s32QuickSweepLeftEdge{-1600};
    std::atomic<U32> u32PPIZoom{0}; // the zoom level the keys set
    std::atomic<BOOLEAN> bCursorInitWithNoMove{FALSE}; // the cursor was placed, not moved
    std::atomic<U32> u32360HeadingOffsetEnabled{0}; // "MHLE"
    std::atomic<S32> s32HeadingOffsetDegrees{0}; // "SMHL", "YMHL"
    POINT ptCursorWaypoint = {0, 0};
    // The 360 cursor (t_n_history_cursor.cpp): the waypoint under it (mutex
    // 101; NO_CURSOR_WAYPOINT none), its working offset from the centre
    // (centre minus cursor), and the picture's pixels per Mercator metre as
    // its last frame drew it (the view task sets it; 0 before that frame).
    U32 u32CursorWaypoint = NO_CURSOR_WAYPOINT;
    POINT pt360CursorOffset = {0, 0};
    std::atomic<float> fPPIPixelsPerMM{0.0f};
    // The 360 unit's deployment (t_n_history_mss.cpp): retracting, the user
    // cancelled the automatic deployment, the maintenance warning was
    // acknowledged.
    std::atomic<BOOLEAN> bMSSRetracting{FALSE};
    std::atomic<BOOLEAN> bAutoDeployUserCancelled{FALSE};
    std::atomic<BOOLEAN> bMaintWarningAck{FALSE};
} HISTORY_PPI_STATE;

extern HISTORY_PPI_STATE s_tPPI;

// Start values of the 360 state, the empty picture and pixel map
// (start-up of the history task; tests).
void vInit360(void);

} // namespace t_n_history
