// The radar picture as a plan position indicator: the boat in the middle of
// the radar pane above its instrument bar, range rings, heading line and
// bearing scale pre-drawn in a background bitmap, the echoes of the last picture in one
// of three palettes, the blanked-sector bounds, the EBL/VRM pairs and the
// translucent fill of a sector being adjusted. One image pixel is one
// screen pixel; the range spans 240 pixels from the centre.
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "radar/t_radar_data.h"
#include "radar/u_radar.h"

constexpr U32 RADAR_RANGE_PIXELS = 240;
constexpr COLOR RADAR_RING_COLOR = 0x8618;
constexpr COLOR RADAR_HEADING_LINE_COLOR = 0x0700;
constexpr COLOR RADAR_BEARING_SCALE_COLOR = 0xAD55;
constexpr U32 RADAR_SECTOR_LINE_ENTRY = 36; // shared colour-table entry
constexpr S32 RADAR_CURSOR_LINE_CHART_COLOUR = 21; // chart palette entry of the cursor line

typedef enum tag_RADAR_COLOR_PALETTE : U32 {
    RADAR_COLOR_PALETTE1 = 1,
    RADAR_COLOR_PALETTE2 = 2,
    RADAR_COLOR_PALETTE3 = 3,
} RADAR_COLOR_PALETTE;

// What one frame of the radar pane shows.
typedef struct tag_RADAR_PPI_FRAME {
    S32 s32BarHeight;            // instrument bar at the bottom of the pane
    RADAR_STATE eState;
    BOOLEAN bTimedTransmission;  // "CRXT"
    RADAR_COLOR_PALETTE ePalette;
    U32 u32SectorStart, u32SectorEnd; // 1024ths of a turn from the top
    BOOLEAN bSectorAdjusting;
    float afEbl[2], afVrm[2];   // 999 = none
    U8 u8EblVrmInEdit;          // that pair is not drawn here (1 or 2)
    // The own ship the AIS targets are placed around: Mercator metres and
    // the heading that is up on the pane; without it no target is drawn.
    BOOLEAN bOwnShipValid;
    POINT ptBoatMM;
    float fHeading;
    BOOLEAN bAisOverlay;        // "SRAO"
    float fPixelsPerMM;         // the range north of the boat spans 240 pixels
    // The radar cursor in a radar view ("ICAC", at "ICPX", "ICPY"): a line
    // from the centre to it, under the AIS targets.
    BOOLEAN bCursorLine;
    POINT ptCursor;
} RADAR_PPI_FRAME;

// Rings per range index; 0 beyond the table.
U8 T_RADAR_u8RangeRings(U32 u32RangeIdx);
// Range index and range in nautical miles: rings, ring interval, and the
// background redrawn.
void T_RADAR_vSetRangeIdx(U32 u32RangeIdx, float fRangeInNM);
float T_RADAR_fRingInterval(void);
void T_RADAR_vSetOverlays(BOOLEAN bRangeRings, BOOLEAN bBearingScale);
// Redraws the background around the centre of the pane last drawn.
void T_RADAR_vPreDrawView(void);
// Takes the data task's last picture.
void T_RADAR_vCopyImage(void);
// The PPI centre of a pane (clip box of pBitmap) over its instrument bar.
POINT T_RADAR_ptCentre(const BITMAP* pBitmap, S32 s32BarHeight);
// The own ship of a frame from the store: "ILAT", "ILON" and "IHDG" all
// valid ("IHDC", once written, in place of the heading), else not valid
// at (0, 0) heading 0; and the AIS overlay setting "SRAO" (on unless it
// reads FALSE).
void T_RADAR_vReadOwnShip(RADAR_PPI_FRAME* pFrame);
// One frame of the pane: the clip box of pBitmap is the pane.
void T_RADAR_vDrawPPI(BITMAP* pBitmap, const RADAR_PPI_FRAME* pFrame);
// The adjustment overlay (layer 321) of the pane: the heading-line marker,
// the pair being edited as dashes, the sector being adjusted with its fill,
// the key legends and the readouts; nothing while no adjustment runs.
void T_RADAR_vDrawRadarOverlay(BITMAP* pBitmap, const RADAR_PPI_FRAME* pFrame);
// Alpha of the sector fill for the display palette (86, or 140 in palettes
// 2 and 3).
constexpr U32 RADAR_SECTOR_ALPHA_VECTOR = 0x8C8C56;
// Translucent white over the disc of the range between bearings lo and hi
// (1024ths, clockwise).
void T_RADAR_vFillArc(BITMAP* pBitmap, POINT ptCentre, U32 u32Lo, U32 u32Hi, U8 u8Alpha);
// The colour of an echo level; levels above 8 as 8.
COLOR T_RADAR_colEcho(RADAR_COLOR_PALETTE ePalette, U8 u8Level);
// Forgets the background and the picture (tests).
void T_RADAR_vResetPPI(void);
