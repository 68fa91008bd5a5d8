// What the history module offers the draw callbacks of sonar/screens/: its
// locks and sizes, the records of a window and a zoom picture, the view
// numbers, the copy and drawing helpers of the history bitmaps, and the few
// readings of the history's settings and beams a frame needs. The history's
// variables themselves stay behind t_n_history_state.h, which only the
// history task's own files (and tests that set its state up) include.
// The 360 picture's readings are in t_n_history_ppi.h.
//
// Locks, in the order they may be nested:
// - mutex 28 (RES_S_INFO): SonarViewInfo (ranges, layout, trigger flags),
//   the beam links and the settings the column adder reads; 98, 99 and 101
//   may be taken inside it;
// - mutex 27 (RES_TSU): the four column stores; taken inside 28 by the draw
//   callbacks, alone at start-up;
// - mutex 4 (RES_HISTORY): every window's SONAR_HISTORY; taken alone.
// A function below that hands out a pointer into the history's records
// (a column store, a fish history, a zoom picture, a colour table) takes
// no lock: the caller reads through it under the lock the record's comment
// names, as it did when it reached the record directly. The readings of
// single settings are atomic or plain copies and take no lock either.
#pragma once

#include "kernel/l_types.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_grayscale.h"
#include "sonar/dsp/s_tsu.h"
#include "sonar/dsp/s_types.h"
#include "ui/u_view.h"
#include "util/u_convert.h"
#include "util/u_pixels.h"

#include <atomic>

// ---- Locks ----

constexpr MUTEX RES_HISTORY = 4;
constexpr MUTEX RES_TSU = 27;
constexpr MUTEX RES_S_INFO = 28;
constexpr MUTEX RES_MSS = 98;
constexpr MUTEX RES_HISTORY_CONF = 99;
constexpr MUTEX RES_MSS_VIEW = 101;

// ---- Sizes ----

constexpr U32 SONAR_WINDOWS = 5;
constexpr U32 SONAR_BEAMS = 6;
constexpr U32 SONAR_STORED_BEAMS = 4; // beams 0-3 have a column store
constexpr BEAM SONAR_NO_BEAM = 0xFF;
constexpr U32 HISTORY_MEMORY_COLUMNS = 820;
constexpr U32 HISTORY_MEMORY_ROWS = 600;
constexpr U32 TSU_SLOT_BYTES = 2048;
constexpr U32 ZOOM_WINDOW_WIDTH = 400;
constexpr U32 ZOOM_WINDOW_HEIGHT = 300;

// ---- Records ----

// The colour to draw for one pixel of a beam's column in its blend window.
typedef COLOR BLENDING_FUNCTION(COLOR color, U32 u32SampleIndex, BOOLEAN bNoiseTooHighForBlend);

// The scrolling picture of one window.
typedef struct tag_SONAR_HISTORY {
    BITMAP* pBmp;          // over 820 x 600 pixels of static memory
    U16 u16NextFreeColumn; // the column the next display column goes to
    MUTEX Resource;        // RES_HISTORY for every window
} SONAR_HISTORY;

typedef struct tag_SONAR_WINDOW {
    BEAM Beam; // SONAR_NO_BEAM: shows nothing, receives no columns
    SONAR_HISTORY ScreenHistory;
    BOOLEAN bTriggerTotalScreenUpdate; // redraw the whole window from the column store
    BOOLEAN bManualDepthRange;
    float fUpperDisplayedMetres;
    float fLowerDisplayedMetres;
    U32 u32UpperDigits; // in the display unit, rounded
    U32 u32LowerDigits;
    U32 u32UpperSample;
    U32 u32LowerSample;
    U32 u32HistoryHeight;      // column length in pixels
    U32 u32DepthRangeLookback; // newest columns of the depth-range look-back
    BOOLEAN bVerticalScroll;   // columns drawn as rows (side-looking windows)
} SONAR_WINDOW;

typedef enum tag_QUAD_LAYOUT : int {
    QUAD_LAYOUT_VERTICAL = 0,
    QUAD_LAYOUT_HORIZONTAL = 1,
    QUAD_LAYOUT_3_PANE_FLAT = 2,
    QUAD_LAYOUT_3_PANE_SLANTED = 3
} QUAD_LAYOUT;

typedef struct tag_SONAR_VIEW_INFO {
    SONAR_WINDOW Window[SONAR_WINDOWS]; // window 0 carries the view's main range
    BEAM RTSBeam;                       // beam of the real-time strip; SONAR_NO_BEAM none
    U32 u32RTSWidth;                    // 0: the strip is off
    U32 u32DepthLines;
    U32 u32ZoomLevel; // index into u8ZoomLevelTable
    U32 u32ChartSpeed;
    POST_PROCESS_MODE BottomView;
    UNIT_TYPE unitsDepth; // U_METRES, U_FEET or U_FATHOMS
    float fMinDepthRangeDifference;
    BOOLEAN bFishID;
    BOOLEAN bColorIntensityBar;
    BOOLEAN bBottomLockZoom;
    float fBottomRange; // metres above the bottom in bottom-lock zoom
    QUAD_LAYOUT eQuadLayout;
} SONAR_VIEW_INFO;

typedef struct tag_BEAM_INFO {
    BOOLEAN bPinging;
    BEAM beamBlend; // the window that also receives this beam's columns; SONAR_NO_BEAM none
    BOOLEAN bFishListDirty;
    BLENDING_FUNCTION* pfBlend;
    SONAR_WINDOW* pMain;
    SONAR_WINDOW* pZoom;
    FULL_SCREEN_TSU* pTSUStore; // beams 0-3
    FISH_TARGET_LIST FishList;
    FISH_TARGET_HISTORY FishHistory;
    std::atomic<S8> s8Gain; // set by the history task, read by the view task's redraws
} BEAM_INFO;

// The Flankview and Keelview zoom pictures over the cursor.
typedef struct tag_FV_ZOOM_WINDOW_TYPE {
    BOOLEAN bActive;
    BOOLEAN bForceUpdate;
    S32 s32Width;
    S32 s32Height;
    S32 s32LeftEdge;
    S32 s32RightEdge;
    S32 s32TopEdge;
    S32 s32TopOffset;
    S32 s32BottomEdge;
    S32 s32ZoomWidth;
    S32 s32ZoomHeight;
    S32 s32ZoomFactor;
    POINT ptWindow;
    POINT ptCursor;
    BITMAP* pBitmap;
    LAYER_ID eView;
    GRAYSCALE_TABLE* pGrayScaleTable;
} FV_ZOOM_WINDOW_TYPE;

namespace t_n_history {

// ---- View numbers ----

// A view test given this view takes the current one (UNKNOWN_SPLIT for panes).
constexpr LAYER_ID UNKNOWN_VIEW = -3;

constexpr LAYER_ID VIEW_DIAGNOSTIC_A_SCOPE = 4;
constexpr LAYER_ID VIEW_CHART_PLUS_KEELVIEW = 33;
constexpr LAYER_ID VIEW_CHART_PLUS_2D = 35;
constexpr LAYER_ID VIEW_CHART_PLUS_FV = 36;
constexpr LAYER_ID VIEW_CHART_PLUS_FLANKVIEW = 38;
constexpr LAYER_ID VIEW_KEELVIEW = 39;
constexpr LAYER_ID VIEW_KEELVIEW_PLUS_FLANKVIEW = 40;
constexpr LAYER_ID VIEW_KEELVIEW_PLUS_2D = 41;
constexpr LAYER_ID VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D = 42;
constexpr LAYER_ID VIEW_SIDEVIEW_AND_DOWN = 46;
constexpr LAYER_ID VIEW_SIDEVIEW = 47;
constexpr LAYER_ID VIEW_2D_PLUS_FV = 48;
constexpr LAYER_ID VIEW_SONAR = 49;
constexpr LAYER_ID VIEW_SONAR_ZOOM = 50;
constexpr LAYER_ID VIEW_DUAL_BEAM = 51;
constexpr LAYER_ID VIEW_FLANKVIEW_PLUS_2D = 52;
constexpr LAYER_ID VIEW_MEGA_DIGIT = 53;
constexpr LAYER_ID VIEW_FLASHER = 55;
constexpr LAYER_ID VIEW_PPI_DISPLAY = 56;
constexpr LAYER_ID VIEW_PPI_PLUS_2D = 57;
constexpr LAYER_ID VIEW_PPI_PLUS_CHART = 58;
constexpr LAYER_ID VIEW_SONAR_3D_PLUS_2D = 60;

// The side views "SSWV" chooses.
constexpr U32 SIDE_BEAM_LEFT = 1;
constexpr U32 SIDE_BEAM_RIGHT = 2;
constexpr U32 SIDE_BEAM_BOTH = 3;

// The transducer choices (T_N_HISTORY_u32GetTransducerSelect).
constexpr U32 SELECT_2D = 0;
constexpr U32 SELECT_IMAGING = 1;
constexpr U32 SELECT_360 = 2;

// ---- Requests and readings the draw callbacks take (atomic) ----

// How far the 360 unit's icon moves down in the side views (set by the
// view check).
U32 u32MSSIconYoffset(void);
// A 360 reset (vReset360) waits for the 360 picture's next frame, which
// clears it once rebuilt.
BOOLEAN b360ResetPending(void);
void vClear360Reset(void);
// The Flankview's column stores are to be emptied by its next frame.
BOOLEAN bFlankviewClearPending(void);
void vSetFlankviewClear(BOOLEAN bClear);
// The 360 picture has a heading to turn by (set by its draw callback).
void vSetCompassReady(BOOLEAN bReady);
// The lower edge of window 0's automatic range, metres, as last laid out.
float fCurrentDisplayedLowerRange(void);

// ---- Window copies and the history bitmaps ----

// A copy of a window for the draw callbacks, taken under mutex 28 while the
// column adder may be moving the history's next free column (under mutex 4
// only): that one field is read atomically, as the adder writes it.
SONAR_WINDOW tCopyWindow(const SONAR_WINDOW& Window);
// What the draw callbacks read of the layout and display settings for a
// frame: SonarViewInfo copied under mutex 28, each window as tCopyWindow
// copies it. With bTakeRebuilds the rebuild requests of the windows in
// u32WindowMask (bit n: window n) are taken over: cleared in the record,
// kept in the copy. The caller holds no mutex but 28.
SONAR_VIEW_INFO tReadViewInfo(U32 u32WindowMask, BOOLEAN bTakeRebuilds);
// The zoom view's unzoomed pane width ("SSZW"), under mutex 28.
U32 u32ReadUnZoomedWidth(void);
// The view check: lays the windows out again for a view other than the
// one laid out. Takes mutex 28 itself.
void vVerifyAndUpdateWindowSettings(LAYER_ID view);
// The split views' depth ranges laid out again; the caller holds mutex 28.
void vSetSplitSonarRange(void);
// The newest u32DestinationWidthInPixels columns of a horizontally
// scrolling history, the newest at x = u32XOffset; under the history's mutex.
void vCopyHistoryToBitmap(BITMAP* pBmp, SONAR_HISTORY* pHistory, U32 u32DestinationWidthInPixels, U32 u32XOffset);
// Pixel by pixel between the young (newest, shallow) and deep corners, in
// either scroll direction; a cancelled frame ends it.
void vCopyHistoryToBitmapGeneric(BITMAP* pBmp, const SONAR_WINDOW* pWindow, const POINT* pDeepOldest,
                                 const POINT* pShallowYoungest);
void vDrawDepthLines(BITMAP* pBitmap, U32 u32DepthLines, U32 u32LeftPixel, U32 u32RightPixel, U32 u32Height,
                     U32 u32TopOffset, U32 u32UpperDigits, U32 u32LowerDigits);
void vDrawDepthLinesWhite(BITMAP* pBitmap, U32 u32DepthLines, U32 u32LeftPixel, U32 u32RightPixel, U32 u32Height,
                          U32 u32TopOffset, U32 u32UpperDigits, U32 u32LowerDigits);
void vDrawDepthScale(BITMAP* pBitmap, U32 u32RightPixel, U32 u32UpperDigits, U32 u32LowerDigits, U32 u32Height,
                     U32 u32TopOffset, BOOLEAN bManualFlag, BOOLEAN bSuppressDivider);
void vDrawSonarWindow(BITMAP* pBitmap, SONAR_WINDOW* pWindow, U32 u32LeftPixel, U32 u32RightPixel, U32 u32Height,
                      UNIT_TYPE unitsDepth, U32 u32DepthLines, BOOLEAN bFishID, BOOLEAN bDrawScale);
// Depth of line k of n (1 the shallowest) in tenths of a display unit.
U32 u32DepthLineTenths(U32 k, U32 n, U32 upper, U32 lower, U32 height);
// The label text of a depth in tenths ("225" -> "22.5", "230" -> "23",
// "5" -> "0.5").
void vDepthLabel(U32 u32Tenths, char* pszOut, U32 u32Size);
// Rebuilds the newest u32Width columns of a window (a copy taken by the
// caller) from the column stores.
void vTotalScreenUpdate(const SONAR_WINDOW* pSonarWindow, U32 u32ScreenHeight, U32 u32Width,
                        POST_PROCESS_MODE BottomView, BOOLEAN bBottomLockZoom);

} // namespace t_n_history

// ---- The records a frame reads (pointers: see the file head) ----

// A beam's column store (beams 0-3; null for the others or before the
// stores exist), read under mutex 27.
FULL_SCREEN_TSU* T_N_HISTORY_pGetColumnStore(BEAM beam);
// A beam's fish history, drawn over its window.
FISH_TARGET_HISTORY* T_N_HISTORY_pGetFishHistory(BEAM beam);
// A beam's gain as the history task last set it.
S8 T_N_HISTORY_s8GetBeamGain(BEAM beam);
// The window that shows a beam's columns; null none.
const SONAR_WINDOW* T_N_HISTORY_pGetBeamWindow(BEAM beam);
// The Flankview and Keelview magnifiers' pictures.
FV_ZOOM_WINDOW_TYPE* T_N_HISTORY_pGetFvZoomWindow(void);
FV_ZOOM_WINDOW_TYPE* T_N_HISTORY_pGetKvZoomWindow(void);

// The colour tables of the pictures, rebuilt by the history task.
typedef enum tag_HISTORY_GRAYSCALE : int {
    HISTORY_GRAYSCALE_2D = 0,    // 2D beams 0, 1 and 4
    HISTORY_GRAYSCALE_FLANKVIEW, // side-looking imaging
    HISTORY_GRAYSCALE_KEELVIEW,  // down-looking imaging
    HISTORY_GRAYSCALE_360        // the 360 picture
} HISTORY_GRAYSCALE;
GRAYSCALE_TABLE* T_N_HISTORY_pGetGrayScaleTable(HISTORY_GRAYSCALE eTable);

// ---- Settings a frame reads ----

COLOR T_N_HISTORY_colorGetBackground(void);
COLOR T_N_HISTORY_colorGetFrequencyIndicator(void);
// The view the history laid its windows out for.
LAYER_ID T_N_HISTORY_eGetLaidOutView(void);
BOOLEAN T_N_HISTORY_bGetTemperatureOverlay(void); // "SSTO"
U32 T_N_HISTORY_u32GetSideBeamView(void);         // SIDE_BEAM_*
// The 360 unit stands in for the side-looking transducer.
BOOLEAN T_N_HISTORY_bGetSweepingUsedAsSide(void);
BOOLEAN T_N_HISTORY_bGetTerrainMode(void);  // "SITM"
U32 T_N_HISTORY_u32GetFVColor(void);        // "SSSC"
U32 T_N_HISTORY_u32GetKVColor(void);        // "SDSC"
U32 T_N_HISTORY_u32GetFlankviewFilter(void); // "SSSL"
U32 T_N_HISTORY_u32GetKeelviewFilter(void);  // "SDSL"
// The transducer chosen for one of SELECT_2D, SELECT_IMAGING, SELECT_360.
U32 T_N_HISTORY_u32GetTransducerSelect(U32 u32Select);
// Playback runs backwards.
BOOLEAN T_N_HISTORY_bGetReverseScroll(void);
// Playback reached the end of the recording and fills with nothing.
BOOLEAN T_N_HISTORY_bGetEndFill(void);
BOOLEAN T_N_HISTORY_bGetSelectTvgView(void); // "YTVG"
