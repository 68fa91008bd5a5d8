// The radar's menus: the express items of the two radar panes (the
// transmission actions, STC, Gain, FTC, Range and the EBL/VRM actions), the
// "Radar" setup menu under the "Accessories" tab with its "Installation",
// "Tune", "Trigger Delay" and "Main Bang Suppression" sub menus, and the
// items that depend on the scanner's model, on AIS and on the blanked
// sector. Most items are bound to the radar's keys, so the menu task edits
// the settings and the radar server passes them on.
//
// The radar view task registers them when a radar is found and calls the
// model, AIS and sector steps when their keys change; the transmission
// toggles run in the server's, the client's and the menu task's threads.
// Removing an item that is not there does nothing, so every step first
// removes what it registers.
#pragma once

#include "kernel/l_types.h"
#include "store/lang.h"
#include "ui/u_view.h"

// One radar pane: the full radar view, then the radar pane of the split view.
typedef struct tag_RADAR_PANE {
    LAYER_ID view;
    SPLIT_WINDOW_TYPE split;
} RADAR_PANE;
extern const RADAR_PANE T_RADAR_aRadarViews[2];

// The sub menus the menu task asks the radar about before they open.
extern TEXT_TABLE txtRadarInstallation; // "Installation"
extern TEXT_TABLE txtRadarTriggerDelays; // "Trigger Delay"
extern TEXT_TABLE txtRadarManualTune;    // "Manual Tune"
extern TEXT_TABLE txtRadarTune;          // "Tune"
// The express items and the "Radar" setup menu with the items other
// subsystems open by name (a menu finds an item by its name's table).
extern TEXT_TABLE txtRange;                 // "Range", express
extern TEXT_TABLE txtGain;                  // "Gain", express
extern TEXT_TABLE txtSTC;                   // "STC", express
extern TEXT_TABLE txtFTC;                   // "FTC", express
extern TEXT_TABLE txtRadar;                 // "Radar", the setup menu
extern TEXT_TABLE txtInterferenceRejection; // "Interference Rejection", in "Radar"
extern TEXT_TABLE txtRadarColors;           // "Radar Colors", in "Radar"
extern TEXT_TABLE txtRangeRings;            // "Range Rings", in "Radar"

// The scanner's model code ("SRMC"): 10 has every range (17) and item, 14
// sixteen ranges and the manual tune and main-bang suppression, every other
// model fourteen ranges.
void T_RADAR_vSetModelCode(U32 u32ModelCode);
U32 T_RADAR_u32ModelCode(void);
U32 T_RADAR_u32UsableRanges(void);

// Express items of both panes for the transmission state in "CRXM".
void T_RADAR_vSetupMenus(void);
// The transmission items of both panes (and the main menu's stop item).
void T_RADAR_vTransmissionMenus(BOOLEAN bTransmitting);
void T_RADAR_vSetupEblVrmMenus(void);
// The "Radar" setup menu registered (TRUE) or removed (FALSE).
void T_RADAR_vSetupAccessoryMenu(BOOLEAN bSetup);
BOOLEAN T_RADAR_bInstallationMenuSetup(void);
void T_RADAR_vAddTuneMenu(void);
void T_RADAR_vAddMainBangSuppressionMenu(void);
void T_RADAR_vAddParkMenu(void);
// "Sector Blanking" or "Clear Blank Sector", by the blanked sector's state.
void T_RADAR_vToggleSectorBlankingMenu(void);
// "Ais Overlay" once AIS is connected and the own position is valid.
BOOLEAN T_RADAR_bAddAisMenu(void);
// The navigation tells whether an AIS receiver is connected.
void T_RADAR_vSetAisConnected(U32 u32Connected);
// Forgets the menu state (tests, start).
void T_RADAR_vResetMenuState(void);
