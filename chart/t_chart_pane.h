// The 2D chart view and the pop-up chart inset: the layer draw callback that
// composes one chart pane (full screen, or the left or right pane of a
// split view) per frame in the view task, and the inset the navigation
// group manager shows in its pop-up windows.
//
// A pane is cut from the best chart image the chart task has rendered in
// the background; while none covers it, a fast map is sketched in slices
// across frames, the chart task's render paused meanwhile (semaphores 123,
// 124) and woken afterwards (CMD_ID_CHART_WAKE_UP) to render the detailed
// image. The finished pane is kept in one 800 x 600 saved buffer at its
// screen position, so that a frame in which nothing moved costs one copy.
//
// Each pane keeps a saved-bitmap state (CHART_BITMAP_STATE): its
// RENDERING_STATE is the view task's; the two flags are also set from the
// chart task (an image has new content; the look of the chart changed) and
// from the pop-up switch, so they are atomic. The inset shares the saved
// buffer and the main pane's state with the 2D view: switching it on or off
// invalidates both panes.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/geodesy/mapcontext2.h"
#include "chart/u_chart_cache.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"
#include "ui/u_view.h"

#include <atomic>

typedef enum tag_RENDERING_STATE : U8 {
    SBS_NONE = 0,
    SBS_FAST_IN_PROGRESS = 1,
    SBS_FAST_COMPLETE = 2,
    SBS_PARTIAL_PLUS_FAST_IN_PROGRESS = 3,
    SBS_PARTIAL_PLUS_FAST_COMPLETE = 4,
    SBS_COMPLETE = 5,
} RENDERING_STATE;

typedef struct bitmap_state_tag {
    std::atomic<BOOLEAN> bInvalidateSavedBitmap{FALSE}; // discard the saved pane at the next frame
    std::atomic<RENDERING_STATE> eSavedBitmapState{SBS_NONE};
    std::atomic<BOOLEAN> bBitmapUpdateAvailable{FALSE}; // a background render has new content
} CHART_BITMAP_STATE;

constexpr S32 CHART_SAVED_PANE_WIDTH = 800;
constexpr S32 CHART_SAVED_PANE_HEIGHT = 600;
constexpr SEMA SEMA_CHART_PAUSE_REQUEST = 123; // the view asks the render to pause at its checkpoint
constexpr SEMA SEMA_CHART_PAUSE_RELEASE = 124; // and lets it go on
constexpr U32 CHART_MAIN_GRP_MENU = 13;        // "CMNU" while the group manager's main menu is open

// The layer draw callback of the chart views.
void T_CHART_vDrawChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

// The pop-up inset: the switch (off invalidates both panes and every
// chart image), and its drawing around pChartCenterPosition with the
// selected items pTwrItemsToShow (the navigation's id list) over it.
void T_CHART_vEnableChartInPopupWindow(BOOLEAN bEnable);
BOOLEAN T_CHART_PANE_bHasChartInPopupWindow(void);
POINT T_CHART_ptChartInPopupWindowCenter(void);
void T_CHART_vDrawChartInPopupWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec,
                                     POINT* pChartCenterPosition, const U16* pTwrItemsToShow);

// The saved-bitmap state of the main (full-screen or right) or left pane.
CHART_BITMAP_STATE* T_CHART_pSavedBitmapState(BOOLEAN bLeftPane);
// Both panes: compose anew at the next frame; new content is available.
void T_CHART_PANE_vInvalidateSavedBitmaps(void);
void T_CHART_PANE_vSetBitmapUpdateAvailable(void);
// One-shot permission for the speed-driven auto zoom to set the scale
// (the chart task's auto-zoom timer gives it).
void T_CHART_PANE_vSetUpdateAutoZoomScale(void);

// What the composition calls of the image pool, the view choice, the fast
// map and the chart sources; the real ones unless a test installs others.
typedef struct tag_CHART_PANE_CALLS {
    BOOLEAN (*pfnRenderingAvailable)(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom,
                                     BOOLEAN* pbCovered, BOOLEAN* pbComplete, BOOLEAN bHasOffset, S32 nLeftPane);
    ERRORCODE (*pfnChooseView)(CHART_FILETYPE eChartFileType, S32 nChartScale, const POINT* pptCenterMM,
                               MAPCONTEXT2* pMapContext, POINT* pptCenterRel, S32 nAllowedOverzoomLevels,
                               S32* pnSuitability, BOOLEAN* pbCovered);
    ERRORCODE (*pfnRenderFastMap)(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI, BOOLEAN bContinue);
    void (*pfnRenderMapBorders)(NAV_VIEW_INFO* pNVI);
    void (*pfnRenderLatLonLines)(NAV_VIEW_INFO* pNVI, BOOLEAN bHasCartography);
    BOOLEAN (*pfnChartsAvailable)(void);
    BOOLEAN (*pfnIsChartCardOpen)(void);
} CHART_PANE_CALLS;
// Null puts the real ones back. Kept by reference.
void T_CHART_PANE_vInstallCalls(const CHART_PANE_CALLS* pCalls);

// Both states, the saved pane, the inset and every remembered frame as at
// power-up (tests).
void T_CHART_PANE_vReset(void);
