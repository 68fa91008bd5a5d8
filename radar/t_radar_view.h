// Task 57, the radar view task (mailbox 59, key "TRDR"): shows the radar
// view (layer 65), the chart/radar split view (layer 66, the radar in the
// right pane) and their info layers once a radar is found ("CRSE" above 1)
// and removes them when the radar goes; takes ZOOM and CURSOR in a radar
// view, then INFO and EXIT while the radar cursor shows; steps the range;
// runs the auto and manual tune and the trigger-delay setup; starts and
// stops the transmission; shows one centred message at a time (layer 320)
// and the blinking "Radar Standby" and "Simulation" boxes; follows the
// display keys of the picture and hands keys to an adjustment in progress
// first. The picture itself is drawn by the PPI module from the data
// task's last image.
//
// The functions of the "Called by other tasks" group run in their callers'
// threads (radar server and client, menu, navigation and info tasks).
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/database_msg.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

constexpr TASK RADAR_VIEW_TASK = 57;
constexpr MBOX RADAR_VIEW_MBOX = 59;
constexpr SEMA SEMA_MBOX_RADAR = 221;
constexpr SEMA SEMA_TIMER_RADAR_UPDATE = 231;
constexpr SEMA SEMA_TIMER_RADAR_STANDBY_MSG = 233;
constexpr SEMA SEMA_TIMER_RADAR_SIM_MSG = 238;
constexpr LAYER_ID RADAR_VIEW_PRIORITY = 65;
constexpr LAYER_ID RADAR_OVERLAY_LAYER = 321;
constexpr LAYER_ID INFO_RADAR_LAYER = 260;
constexpr LAYER_ID INFO_CHART_RADAR_LAYER = 261;
constexpr LAYER_ID RADAR_LOAD_MESSAGE_LAYER = 320;
constexpr LAYER_ID RADAR_STANDBY_MESSAGE_LAYER = 322;
constexpr LAYER_ID RADAR_STANDBY_SPLIT_MESSAGE_LAYER = 323;
constexpr LAYER_ID RADAR_SIM_MESSAGE_LAYER = 324;
constexpr LAYER_ID RADAR_SIM_SPLIT_MESSAGE_LAYER = 325;

// The centred messages; one is up at a time.
typedef enum tag_RADAR_DISPLAY_MSG {
    RADAR_MANUAL_TUNE_MSG = 0,
    RADAR_AUTO_TUNE_MSG = 1,
    RADAR_IS_TUNING_MSG = 2,
    RADAR_READY_MSG = 3,
    RADAR_NOT_ALLOWED_MSG = 4,
    RADAR_TUNE_FAIL = 5,
    RADAR_TRIGGER_DELAY = 6,
    RADAR_RESTART_TRANSMISSION = 7,
    RADAR_NO_MSG = -1,
} RADAR_DISPLAY_MSG;
constexpr FOURCHARID RADAR_KEY_VIEW_MBOX = FCID("TRDR");

// ---- Task ----
void T_RADAR_vMain(void);
void T_RADAR_vInit(void);
// The view's side of the adjustments (installed by T_RADAR_vInit): its
// overlay layer, keys and menus, and the cursor's distance, bearing and
// waypoint told to the navigation.
void T_RADAR_vInstallViewAdjustCalls(void);
// The split view's chart pane is drawn by the chart's painter
// (radar/t_radar_upcalls.h); without it the pane stays empty.
// One mail of mailbox 59 (disposed of here).
void T_RADAR_vHandleMail(MSGHEADER* pMail);
// One of the other semaphores of the wait list: the timers (231, 233,
// 238), the trigger-delay setup (234) and the lost link restarted (239).
void T_RADAR_vHandleSemaphore(SEMA sema);
void T_RADAR_vHandleNewData(const MESSAGE_NEW_DATA* pNew);
void T_RADAR_vHandleKeys(const MSG_KEY_CHANGE* pKey);
// Range steps through the table of the scanner's model.
void T_RADAR_vHandleZoomIn(void);
void T_RADAR_vHandleZoomOut(void);

// Pixels per Mercator metre: the range north of the boat ("ILTD", "ILND";
// the equator without them) spans 240 pixels; 0 when it spans no metre.
float T_RADAR_fCalcPixelsPerMM(void);

// ---- Drawing ----
// Draw callback of layer 65: the PPI, the cursor line and the readouts.
void T_RADAR_vDrawView(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec);
// Draw callback of the radar view's info layer (260): the instrument boxes
// and, while the radar cursor shows, the cursor's box.
void T_RADAR_vDrawRadarInfoLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec);
// Draw callback of layer 321 while an adjustment runs.
void T_RADAR_vDrawRadarOverlayLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec);

// ---- Messages ----
void T_RADAR_vShowMessage(RADAR_DISPLAY_MSG eMsg);
void T_RADAR_vClearMessage(RADAR_DISPLAY_MSG eMsg);
// Draw callback of layer 320.
void T_RADAR_vDrawMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec);
// Draw callbacks of the blinking boxes.
void T_RADAR_vDrawStandbyMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec);
void T_RADAR_vDrawSimMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindowSpec);

// ---- Defaults ----
// The radar view's default settings, at the defaults' priority at the
// start and at the user's priority for a factory reset; then the task's
// copies are read again.
void T_RADAR_vSetDefaults(BOOLEAN bFactoryReset);

// ---- Called by other tasks ----
// Transmission on (the menus' stop items, "CRXM" TRUE), off (the start
// items, "CRXM" and "CRXT" FALSE) and timed ("CRXT" TRUE).
void T_RADAR_vToggleStartTransmission(void);
void T_RADAR_vToggleStopTransmission(void);
void T_RADAR_vToggleTimedTransmission(void);
// The blinking boxes shown or removed: 3 s on, 8 s off.
void T_RADAR_vLoadStandbyMessageLayer(BOOLEAN bShow);
void T_RADAR_vLoadSimMessageLayer(BOOLEAN bShow);
// The menu action "Auto Tune": a second press cancels.
void T_RADAR_vHandleAutoTune(void);
// Before the "Tune" sub menu opens: TRUE in normal run, otherwise a note
// and the bad click.
BOOLEAN T_RADAR_bHandleTune(void);
// When the "Manual Tune" sub menu opens: manual tuning on or off.
void T_RADAR_vHandleManualTune(void);
// The navigation's once-a-second refresh of an active radar cursor.
void T_RADAR_vUpdateCursorPosition(void);
// (a x b) / 100, truncated toward zero: the split view's left pane width.
S32 T_RADAR_s32CalculateSplitPosition(S32 s32A, S32 s32B);

// ---- Which views are the radar's ----
// Whether the view and pane (-3 and UNKNOWN_SPLIT: the current
// ones) show the radar: the full radar view, or the radar pane (the
// right) of the radar split view.
BOOLEAN T_RADAR_bIsMyRadarView(LAYER_ID view, SPLIT_WINDOW_TYPE split);
// Whether it is the radar pane of the split view.
BOOLEAN T_RADAR_bIsMyRadarSplitView(LAYER_ID view, SPLIT_WINDOW_TYPE split);
// Whether the view's (-3: the current one's) info boxes are the
// radar's, in the black style: the full radar view, or the split view
// while its radar pane is the current one.
BOOLEAN T_RADAR_bIsMyRadarInfoView(LAYER_ID view);

// ---- What the task shows (tests) ----
// Whether a radar view is showing ("CVEW" 65, or 66 with its right pane
// active).
BOOLEAN T_RADAR_bRadarViewShowing(void);
BOOLEAN T_RADAR_bViewSetup(void);
RADAR_DISPLAY_MSG T_RADAR_eMessageShowing(void);
// The message timer's time left in ms, 0 when none runs.
TICKS T_RADAR_tMessageTimerLeft(void);
// Whether the box is loaded, and whether it is in its visible phase.
BOOLEAN T_RADAR_bStandbyMessageShown(void);
BOOLEAN T_RADAR_bStandbyBoxVisible(void);
BOOLEAN T_RADAR_bSimMessageShown(void);
BOOLEAN T_RADAR_bSimBoxVisible(void);
// Forgets everything (tests).
void T_RADAR_vResetViewState(void);
