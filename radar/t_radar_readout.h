// The radar readout boxes in the lower corners of the radar pane: gain and
// orientation, range and ring interval, and one box per EBL/VRM pair. The
// info task draws them in its own layouts through the same call, after
// telling the radar pane to leave them out of that frame.
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_types.h"

constexpr U32 RADAR_READOUT_MIN_WIDTH = 133;
constexpr U32 RADAR_READOUT_LOWER_HEIGHT = 49;

typedef enum tag_READOUT_BOX_POSITION { LEFT_READOUTBOX = 0, RIGHT_READOUTBOX = 1 } READOUT_BOX_POSITION;

// Lays out and draws the boxes with the left column at x and their bottom
// at y (-1: the top of the pane's instrument bar); the left column's height
// (0, 49 or 94).
U32 T_RADAR_vDrawReadoutInfoBox(BITMAP* pBitmap, S32 x, S32 y);
// The info task draws the boxes this frame: the radar pane leaves them out.
void T_RADAR_vSetReadoutBoxDrawing(void);
// Whether the radar pane draws the boxes this frame (clears the info
// task's claim).
BOOLEAN T_RADAR_bTakeReadoutBoxDrawing(void);
// The split view's right pane is drawn (instrument bar of split 3).
void T_RADAR_vSetReadoutSplitPane(BOOLEAN bRightPane);
void T_RADAR_vSetTopGrayBorder(BOOLEAN bShow);
// Widths in pixels, never below 133.
U32 T_RADAR_vComputeRadarRangeWidth(void);
U32 T_RADAR_vComputeRingIntervalWidth(void);
U32 T_RADAR_vComputeVRMWidth(BOOLEAN bSecond);
// Forgets the info task's claim and the pane settings (tests).
void T_RADAR_vResetReadouts(void);
