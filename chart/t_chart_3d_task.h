// The 3D chart task (task 39, mailbox 40, "TC3D"): it finds the 3D dataset
// on the chart cards under the bird's-eye view, lists the terrain tiles
// around the view centre, builds one uncached tile a frame (texture, mesh)
// and draws the tiles into an off-screen 800 x 600 frame with the
// perspective overlay over it. The view task shows the last finished frame
// through the 3D layer callback, which draws the plain perspective view
// while no terrain is available.
//
// States: idle (no data: waits 1000 ticks at a time on its mailbox) ->
// pass (progressive frames for up to 1000 ticks) -> idle or the next pass;
// keys, a change of view or of card end a pass early. Shutdown is final:
// the task then only drains its mailbox.
//
// Locks: mutex 42 the finished frame and its copies, 44 the image toolkit,
// 45 the dataset's tile list (read by the perspective view). Semaphores:
// 32 mail, 139 the pass timer, 140 the end of GUI activity, 141 the chart
// task's set-up done (waited on before the dataset directory is rebuilt),
// 181 the delivery of the freeze mail.
//
// Also here: the image toolkit's start and release and the screen capture
// of the display page.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"
#include "ui/u_view.h"

constexpr MBOX CHART3D_MAILBOX = 40;
constexpr SEMA SEMA_CHART3D_MAILBOX = 32;
constexpr SEMA SEMA_CHART3D_PASS = 139;
constexpr SEMA SEMA_CHART3D_GUI = 140;
constexpr SEMA SEMA_CHART3D_FREEZE = 181;
constexpr TICKS CHART3D_PASS_TICKS = 1000;
constexpr TICKS CHART3D_GUI_TICKS = 500;
constexpr U32 CHART3D_MAX_DATASETS = 64;
constexpr U32 CHART3D_MAX_DATASET_TILES = 16384;
constexpr U32 CHART3D_MAX_VIEW_TILES = 64;
constexpr S32 CHART3D_FRAME_WIDTH = 800;
constexpr S32 CHART3D_FRAME_HEIGHT = 600;

// Mercator metres.
typedef struct tag_BOX_BOUNDS {
    S32 s32South;
    S32 s32West;
    S32 s32North;
    S32 s32East;
} BOX_BOUNDS;

typedef struct tag_MSG_FREEZE_3D_LAYER {
    GENERIC_MESSAGE Header; // CMD_ID_FREEZE_3D_LAYER
    BOOLEAN bFreeze;
} MSG_FREEZE_3D_LAYER;

void T_CHART_3D_vMain(void);

// The 3D view's layer callback (view task): the finished frame, its
// loading screen, or the perspective view while there is no terrain.
void T_CHART_3D_vDrawVuruzave(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// The pane in custom colour 6 with "Loading Charts" in custom colour 7.
void T_CHART_3D_vChartLoading(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// Sends the freeze mail to mailbox 40 and waits for its delivery.
void T_CHART_3D_vToggleDisplayUpdateFreeze(BOOLEAN bFreeze);
// The current dataset's tile bounds, copied under mutex 45 (at most
// u32Capacity of them); *pnCount the dataset's tile count.
void T_CHART_3D_vGetTilesInCurrentDataset(BOX_BOUNDS* pBounds, U32 u32Capacity, U32* pnCount);

// The image tile toolkit over its load buffer (3 MB) and three tile caches
// (256, 128 and 64 pixels; 64, 128 and 256 tiles), under mutex 44.
void T_CHART_3D_vInitImageToolkit(void);
void T_CHART_3D_vShutdownImageToolkit(void);
// The first 960000 bytes (800 x 600 RGB565) of /dev/fb0 into the buffer;
// nothing when the device does not open.
void T_CHART_3D_vDumpActiveDisplayBuffer(U32* pu32Buffer);

// ---- The task's steps, for tests (task 39's thread) ----
// The start: "TC3D", keys, timers, dataset library, display, colour map.
void T_CHART_3D_vInit(void);
// Steps of the loop before a pass: TRUE when a pass starts.
BOOLEAN T_CHART_3D_bBeginPass(void);
// One frame of the pass on the top of the view stack.
void T_CHART_3D_vRenderFrame(NAV_VIEW_INFO* pNVI);
// The pass's frames until it ends.
void T_CHART_3D_vRunPass(void);
// Drains mailbox 40; one mail (the caller disposes of it).
void T_CHART_3D_vHandleMail(void);
void T_CHART_3D_vHandleMailMessage(MSGHEADER* pMail);
// Rebuilds the dataset directory from the cards.
void T_CHART_3D_vSetup3dCharts(void);

typedef struct tag_CHART3D_STATE {
    U32 u32Datasets;       // entries of the directory
    S32 nCurrentDataset;   // -1: none open
    U32 u32DatasetTiles;   // tiles of the open dataset
    U32 u32RenderTiles;    // tiles of the render list
    S32 nIterTile;         // next position of the render list
    BOOLEAN bRenderInProgress;
    BOOLEAN b3DDataAvailable;
    BOOLEAN bActiveBufferValid;
    BOOLEAN bGuiActivity;
    BOOLEAN bFreezeLayer;
    BOOLEAN bReload;
    BOOLEAN bShutdown;
    U32 u32Frames;         // frames rendered
    U32 u32TilesBuilt;     // uncached tiles built
} CHART3D_STATE;
CHART3D_STATE T_CHART_3D_tState(void);
// Back to the state before the start (tests).
void T_CHART_3D_vResetTask(void);
