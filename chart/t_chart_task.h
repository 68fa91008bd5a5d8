// The chart task (task 13): it follows the chart settings and the card
// keys, reloads the chart sources when a card or the chart source changes,
// renders the chart images of the visible panes once a second, runs the
// auto-zoom and declutter timers, and lets the view task pause or stop a
// long detailed render at its checkpoints.
//
// Flags (written here, read by the render and the views) are atomics; the
// declutter and re-render calls run in the caller's task and only set flags
// or start a timer.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

constexpr MBOX CHART_MAILBOX = 13;
constexpr SEMA SEMA_CHART_MAILBOX = 31;
constexpr SEMA SEMA_CHART_RENDER = 193;      // 1 s re-render timer
constexpr SEMA SEMA_CHART_AUTO_ZOOM = 242;   // 1 s auto-zoom timer
constexpr SEMA SEMA_CHART_DECLUTTER = 244;   // the declutter's end
constexpr SEMA SEMA_CHART_PAUSE = 123;       // the view task asks the render to pause
constexpr SEMA SEMA_CHART_RESUME = 124;      // and lets it go on
constexpr TICKS CHART_PAUSE_LIMIT = 5000;
constexpr TICKS CHART_DECLUTTER_TICKS = 10000;
constexpr S32 CHART_AUTO_ZOOM_HANDBACK = 19; // seconds counted past the user's zoom

void T_CHART_vMain(void);
// The start-up of the task without its loop (tests).
void T_CHART_vInit(void);
// One event of the loop: the semaphore that fired, then the image reset a
// refresh asked for (tests drive the loop through it).
void T_CHART_vHandleEvent(SEMA sFired);
// Drains mailbox 13; bDetailedRenderInProgress while called from a
// render's checkpoint.
void T_CHART_vHandleMail(BOOLEAN bDetailedRenderInProgress);
// One mail of mailbox 13 (the caller frees it).
void T_CHART_vHandleMailMessage(MSGHEADER* pMail, BOOLEAN bDetailedRenderInProgress);

// TRUE: the detailed render must stop (mail made it obsolete, or the view
// task held it paused longer than 5000 ticks).
BOOLEAN T_CHART_bCheckpointDetailed(void);

// The hot menu's "Chart Declutter" and the navigation's zoom keys.
void T_CHART_vChartDeclutter(void);
void T_CHART_vChartDeclutterHandleZoom(void);
// Every image stale and both saved bitmaps invalid (drawn objects moved).
void T_CHART_vReRenderAll(void);
// Every chart image back to the free list, under mutex 21.
void T_CHART_vFreeAllImages(void);

BOOLEAN T_CHART_bAbortDetailedRender(void);
BOOLEAN T_CHART_bRendering(void);
void T_CHART_vSetRendering(BOOLEAN bRendering);
BOOLEAN T_CHART_bChartDeclutterEnabled(void);
// Reads and clears the auto-zoom request of the chart views.
BOOLEAN T_CHART_bTakeUpdateAutoZoomScale(void);
// The aerial-photo overlay style ("SPCO" as last seen).
U32 T_CHART_u32OverlayStyle(void);

// The saved-bitmap flags of the two chart panes (0 main, 1 left) that the
// chart views keep their last picture by: invalid (a setting changed the
// look) and update available (an image has new content). The take calls
// read and clear one pane's flag.
void T_CHART_vInvalidateSavedBitmaps(void);
void T_CHART_vSetBitmapUpdateAvailable(void);
BOOLEAN T_CHART_bTakeSavedBitmapInvalid(U32 u32Pane);
BOOLEAN T_CHART_bTakeBitmapUpdateAvailable(U32 u32Pane);

// The task's flags and timers as at power-up (tests; the timers released).
void T_CHART_TASK_vReset(void);
