// The 360 picture's working state and helpers, private to the history
// module: the history task's files that fill and steer the picture
// (sonar/history/) and the draw callback that shows it (sonar/screens/),
// with their tests and benchmarks. Everyone else goes through
// sonar/history/t_n_history_ppi.h.
//
// The picture, its display classes and the 360 cursor state are variables
// rather than functions because the processing task writes a sector per
// ping and the view task reads the whole picture every frame under mutex
// 98 (see t_n_history_ppi.h); a call per pixel or per sector would cost
// the frame rate. The flags are atomics read without the lock. The sweep
// state (which sectors the picture shows) is the history task's own
// (t_n_history_sweep_private.h); the draw callback reads a copy of it.
#pragma once

#include "sonar/history/t_n_history_ppi.h"

namespace t_n_history {

// ---- The picture (process lifetime) ----

extern COLOR s_aPPIColorData[PPI_SECTORS][PPI_MAX_SAMPLES];
// Display class per sector, recomputed every frame: 0 normal, 1 shaded, 2 blank.
extern U8 s_u8PPIAlphaBlending[PPI_SECTORS];
extern PPI_DISPLAY_DESCRIPTOR s_PPIDisplayDescriptor;

// A copy of the 360 unit's sweep state, taken under mutex 28, under which
// the history task's keys, menus and settings change it and the processing
// task lays a quick sweep out. The caller holds no mutex other than 28.
MSS_STATUS_DESCRIPTOR tReadSweepState(void);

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

// Whether a (heading-corrected) ping position belongs to the picture under
// the current sweep setting. Keeps state across calls (the quick-sweep
// lay-out drops pings until the start edge comes round); takes mutex 28.
BOOLEAN bIsSectorInSweepArea(S32 S32CurrentPos, BOOLEAN bClockwise, U32 u32TargetFactor);

// Start values of the 360 state, the empty picture and pixel map
// (start-up of the history task; tests).
void vInit360(void);

// The pixel map (sonar/screens/): for each frame pixel the image entry
// shown there as sector << 10 | sample, or PPI_NO_PIXEL.
constexpr U32 PPI_NO_PIXEL = 0xFFFFFFFFu;
constexpr U32 PPI_SAMPLE_BITS = 10;
// Empties the map (start-up, tests); the next frame builds it again.
void vResetPixelMap(void);
// The entry of frame pixel (x, y); PPI_NO_PIXEL outside the frame.
U32 u32PixelMapEntry(S32 x, S32 y);
// Pixels written by the last map build (each pixel of the circle once).
U32 u32PixelMapWrites(void);
// Builds the map for the descriptor's centre and radii, limited to the
// bitmap's clip box (caller holds mutex 98).
void vRebuildPixelMap(const BITMAP* pBitmap);
// The 1600 display classes for the current sweep setting.
void vComputeDisplayClasses(void);
// Copies the image through the map into the window's clip rectangle;
// bBackground paints only the shaded, blank and empty pixels.
void vDrawPPIPixels(const BITMAP* pDest, const WINDOW_SPECIFICATION* psWindowSpec, BOOLEAN bBackground);
// The pan offset scaled from one outer radius to another (zoom steps).
POINT ptScaleCursorOffset(POINT ptOffset, U32 u32OldOuterRadius, U32 u32NewOuterRadius);

} // namespace t_n_history
