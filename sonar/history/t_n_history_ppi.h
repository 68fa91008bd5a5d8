// The 360 picture: a polar image of 1600 sectors (the rotating transducer's
// stepper positions, 0.225 degrees each, sector 0 straight up on the
// display, numbers growing clockwise) by up to 976 samples from the centre
// outwards, held as ready colours. The processing task writes pings into
// it; the view task draws it through a pixel map (sonar/screens/).
//
// The image is rebuilt from the processing module's raw 360 store whenever
// a display setting changes; the raw store and the image are guarded by
// mutex 98 (RES_MSS), which is taken after mutex 28 (RES_S_INFO) when both
// are needed. Every writer of the image (the ping processing, the rebuild)
// holds 28 and then 98, so a frame never sees a row half written.
#pragma once

#include "graphics/g_icon.h"
#include "kernel/l_types.h"
#include "platform/h_recselect.h" // BEAM
#include "sonar/dsp/s_grayscale.h"
#include "ui/u_view.h"
#include "util/u_pixels.h"

#include <atomic>

// ---- Sizes ----

constexpr U32 PPI_SECTORS = 1600;
constexpr U32 PPI_MAX_SAMPLES = 976;
constexpr U32 PPI_MAX_STEPS = 16; // interpolated rows per ping
constexpr U32 PPI_FRAME_WIDTH = 800;
constexpr U32 PPI_FRAME_HEIGHT = 600;

// ---- Records ----

// Geometry of the 360 picture, written by the draw callback.
typedef struct tag_PPI_DISPLAY_DESCRIPTOR {
    PIXEL CenterX; // y counts up from the bottom row
    PIXEL CenterY;
    PIXEL IsolateCenterX;
    PIXEL IsolateCenterY;
    U16 u32CenterRadius; // the empty disc around the centre; always 2
    U16 u32Width;        // from that disc to the outer edge
    U16 u32MaxSamples;   // display samples per sector row: u32Width + 11, at most 976
    POINT s32CursorOffset;
    POINT s32IsolateCursorOffset;
    S32 u8ZoomLevel; // "PPIZ" of the last geometry
    BOOLEAN bRotated90;
    const ICON* pIcon;
} PPI_DISPLAY_DESCRIPTOR;

typedef enum tag_SWEEP_STATUS : int {
    SWEEP_NO_PINGING = 0,
    FULL_SWEEP = 1,
    SIDE_SWEEP = 2,
    SWEEP_IN_AREA = 3
} SWEEP_STATUS;

typedef enum tag_SWEEPING_SETTING_STATUS : int {
    SWEEP_SETTING_OFF = 0,
    QUICK_SWEEP_SETTING = 1,
    QUICK_SWEEP_ON = 2,
    ISOLATE_SWEEP_SETTING = 3,
    ISOLATE_SWEEP_ON = 4,
    QUICK_SWEEP_IN_ISOLATE_SETTING = 5,
    QUICK_SWEEP_IN_ISOLATE_ON = 6,
    SWEEP_NUM_ITEMS = 7
} SWEEPING_SETTING_STATUS;

// The sweep state of the 360 unit. An area runs from s32SweepStart -
// s32SweepRange up to s32SweepStart (sectors), across sector 0 when needed.
typedef struct tag_MSS_STATUS_DESCRIPTOR {
    SWEEP_STATUS SweepStatus; // published as "YSPL"
    BOOLEAN bMSSEnabled;
    U8 u8CurrentTransducer;
    U32 u8LocalTransducer;
    BOOLEAN bSweep_Navigation;
    SWEEPING_SETTING_STATUS SweepingSetting; // published as "YASS"
    S32 bIsLastSweepFull;
    S32 s32SweepStart;
    S32 s32SweepRange;
    S32 s32QuickSweepRangeInIsolate;
    S32 s32SweepDisplayStart; // the shown part of a quick sweep inside an isolated area
    S32 s32SweepDisplayRange;
    S32 s32SweepStartSaved; // the isolated area kept for re-use
    S32 s32SweepRangeSaved;
    BOOLEAN bPassedZero;
    BOOLEAN bMSSDeployed;
    U32 u32PPISectorStepFactor;
    S32 s32PPISector;
    U32 u32PPIViewOffset;
    U32 u32PPIViewOffsetSaved;
    BOOLEAN bLastSonarIsSweepingView;
} MSS_STATUS_DESCRIPTOR;

// ---- Calls of the other tasks ----

// One ping of beam 2 or 3 at a stepper position, N steps since the last
// one, turning clockwise or not (runs in the processing task). Other beams
// are dropped.
void T_N_HISTORY_vProcessPPISonar(S32 s32CurrentPosition, BEAM Beam, U32 u32TargetFactor, BOOLEAN bClockwise);
// Rebuilds all 1600 rows from the raw store; nothing while the transducer
// is retracted or the unit not connected.
void T_N_HISTORY_vRecalculateMSSData(void);
// FALSE below ISOLATE_SWEEP_ON; otherwise TRUE, and the pan offset is taken
// off the point unless the picture is zoomed or the cursor was placed
// without moving.
BOOLEAN T_N_HISTORY_bMSSCursorOffset(POINT* pPoint);
BOOLEAN T_N_HISTORY_bCursoredWaypointInMSS(void);
void T_N_HISTORY_vUpdateMSSCurosrWaypoint(POINT ptCursor);
// The 360 layers' draw callback (layers 56-59, sonar/screens/).
void T_N_HISTORY_vDrawPPIDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// The sweep line (colour 35) or an area edge (colour 36) at a sector.
void T_N_HISTORY_vDrawPPISweepLine(BITMAP* pBitmap, S32 SweepPosition, COLOR LineColor);
void T_N_HISTORY_vDrawSweepInfoBox(BITMAP* pBitmap, U32 u32WindowLeft);
void T_N_HISTORY_vUpdateFVKVMSSiconDataboxOffset(U32 u32Offset);

// ---- What the 360 picture's draw callback (sonar/screens/) reads ----
// (pointers taken without a lock: the callback reads through them under
// the lock each names, as the history's own files do)

// The picture's display record, under mutex 98.
PPI_DISPLAY_DESCRIPTOR* T_N_HISTORY_pGetPPIDisplay(void);
// The picture: PPI_SECTORS rows of PPI_MAX_SAMPLES colours, under mutex 98.
const COLOR* T_N_HISTORY_pGetPPIImage(void);
// The PPI_SECTORS display classes the frame computes (0 normal, 1 shaded,
// 2 blank); the cursor reads them.
U8* T_N_HISTORY_pGetPPIDisplayClasses(void);
S32 T_N_HISTORY_s32GetPPISector(void); // the sweep line's sector
BOOLEAN T_N_HISTORY_bGetClockwise(void);
BOOLEAN T_N_HISTORY_bGetSweepLineHidden(void);
U32 T_N_HISTORY_u32GetSectorStepFactor(void); // "SSPS", plain
U32 T_N_HISTORY_u32GetPPIViewOffset(void);
S32 T_N_HISTORY_s32GetHeadingOffsetDegrees(void);
BOOLEAN T_N_HISTORY_bGetHeadingOffsetEnabled(void); // "MHLE"
BOOLEAN T_N_HISTORY_bGetMSSDeployed(void);
BOOLEAN T_N_HISTORY_bGetPodBowMounted(void);
// The buffer is to be emptied by the next frame, which clears the request.
BOOLEAN T_N_HISTORY_bGetClearMSSBuffer(void);
void T_N_HISTORY_vClearMSSBufferDone(void);
// The isolate sweep's set-up count, which the frame advances and resets.
U8 T_N_HISTORY_u8GetIsolateSweepSetup(void);
void T_N_HISTORY_vSetIsolateSweepSetup(U8 u8Count);
// The frozen picture (zoomed with the cursor active) and the boat's
// position and heading when it froze (plain); the frame thaws it.
BOOLEAN T_N_HISTORY_bGetMSSDataLocked(void);
BOOLEAN T_N_HISTORY_bGetLockedPosValid(void);
void T_N_HISTORY_vUnlockMSSData(void);
POINT T_N_HISTORY_ptGetLockedPosition(void);
float T_N_HISTORY_fGetLockedHeading(void);
void T_N_HISTORY_vGetLockedLatLon(float* pfLat, float* pfLon);
// Pixels per Mercator metre as the frame drew the picture (for the cursor).
void T_N_HISTORY_vSetPPIPixelsPerMM(float fPixelsPerMM);

namespace t_n_history {

// A copy of the 360 unit's sweep state, taken under mutex 28, under which
// the history task's keys, menus and settings change it and the processing
// task lays a quick sweep out. The caller holds no mutex other than 28.
MSS_STATUS_DESCRIPTOR tReadSweepState(void);
// Whether a (heading-corrected) ping position belongs to the picture under
// the current sweep setting. Keeps state across calls (the quick-sweep
// lay-out drops pings until the start edge comes round); takes mutex 28.
BOOLEAN bIsSectorInSweepArea(S32 S32CurrentPos, BOOLEAN bClockwise, U32 u32TargetFactor);
// The pixel map, built by the draw callback (sonar/screens/) and read by
// the 360 cursor: for each frame pixel the image entry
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
