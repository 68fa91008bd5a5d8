// Task 57, the radar view task (mailbox 59, key "TRDR"): shows the radar
// view (layer 65) and its info layer once a radar is found ("CRSE" above 1) and removes it when
// the radar goes; takes ZOOM and CURSOR in the radar view, then INFO and
// EXIT while the radar cursor shows; steps the range; starts and stops the
// transmission from the view's hot menu; follows the display keys of the
// picture and hands keys to an adjustment in progress first. The picture
// itself is drawn by the PPI module from the data task's last image.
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
constexpr LAYER_ID RADAR_VIEW_PRIORITY = 65;
constexpr LAYER_ID RADAR_PLUS_CHART_VIEW_PRIORITY = 66;
constexpr LAYER_ID RADAR_OVERLAY_LAYER = 321;
constexpr LAYER_ID INFO_RADAR_LAYER = 260;
constexpr FOURCHARID RADAR_KEY_VIEW_MBOX = FCID("TRDR");

// ---- Task ----
void T_RADAR_vMain(void);
void T_RADAR_vInit(void);
// The view's side of the adjustments (installed by T_RADAR_vInit): its
// overlay layer, keys and menus, and the cursor's distance, bearing and
// waypoint told to the navigation.
void T_RADAR_vInstallViewAdjustCalls(void);
// One mail of mailbox 59 (disposed of here).
void T_RADAR_vHandleMail(MSGHEADER* pMail);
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

// ---- Which views are the radar's ----
// Whether the view and pane (-3 and UNKNOWN_SPLIT: the current
// ones) show the radar: the full radar view, or the radar pane (the
// right) of the radar split view.
BOOLEAN T_RADAR_bIsMyRadarView(LAYER_ID view, SPLIT_WINDOW_TYPE split);
// Whether the view's (-3: the current one's) info boxes are the
// radar's, in the black style: the full radar view, or the split view
// while its radar pane is the current one.
BOOLEAN T_RADAR_bIsMyRadarInfoView(LAYER_ID view);

// ---- What the task shows (tests) ----
// Whether a radar view is showing ("CVEW" 65).
BOOLEAN T_RADAR_bRadarViewShowing(void);
BOOLEAN T_RADAR_bViewSetup(void);
// Forgets everything (tests).
void T_RADAR_vResetViewState(void);
