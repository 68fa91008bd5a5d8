// The trolling-motor link's menu entries that the link task offers and
// withdraws itself: the "Stevrin" sub menu of the "Accessories" tab with
// its navigation and automatic-upload switches once a remote was found and
// the motor's seven settings while navigation through it is allowed, the
// chart panes' hot actions, the record actions, and the unit's own
// "Continuous Navigation Mode" while the motor cannot navigate. Every call
// sends menu mails from the link task's thread; the menu task applies them
// in order.
#pragma once

#include "kernel/l_types.h"
#include "nav/core/t_nav.h" // MENU_CANCEL_NAV, the chart views
#include "store/lang.h"
#include "ui/menu_types.h"
#include "ui/u_menu_client.h"

constexpr MENU_PRIORITY MENU_SKELVIN_RESUME_NAV = (MENU_PRIORITY)3;
constexpr MENU_PRIORITY MENU_SKELVIN_CANCEL_AP = (MENU_PRIORITY)4;
constexpr MENU_PRIORITY MENU_SKELVIN_REVERSE = (MENU_PRIORITY)46;
constexpr MENU_PRIORITY MENU_SKELVIN_STOP_RECORD = (MENU_PRIORITY)47;
constexpr MENU_PRIORITY MENU_SKELVIN_STAYVANE = (MENU_PRIORITY)129;
constexpr MENU_PRIORITY MENU_SKELVIN_MARK_STAYVANE = (MENU_PRIORITY)130;
constexpr MENU_PRIORITY MENU_SKELVIN_STAYVANE_HERE = (MENU_PRIORITY)131;
constexpr MENU_PRIORITY MENU_SKELVIN_SAVE_STAYVANE = (MENU_PRIORITY)132;
constexpr MENU_PRIORITY MENU_SKELVIN_BACKTRACK = (MENU_PRIORITY)133;
constexpr MENU_PRIORITY MENU_SKELVIN_AUTOPILOT = (MENU_PRIORITY)134;
constexpr MENU_PRIORITY MENU_SKELVIN_OFFSET_AP = (MENU_PRIORITY)135;
constexpr MENU_PRIORITY MENU_SKELVIN_OFFSET_FTC = (MENU_PRIORITY)687;
constexpr MENU_PRIORITY MENU_STEVRIN_RECORD = (MENU_PRIORITY)248;
constexpr MENU_PRIORITY MENU_STEVRIN_STOP_RECORD = (MENU_PRIORITY)249;
constexpr MENU_PRIORITY MENU_STEVRIN = (MENU_PRIORITY)250;
constexpr MENU_PRIORITY MENU_STEVRIN_NAVIGATION = (MENU_PRIORITY)251;
constexpr MENU_PRIORITY MENU_STEVRIN_AUTO_UPLOAD = (MENU_PRIORITY)252;
constexpr MENU_PRIORITY MENU_STEVRIN_AUTO_PROP = (MENU_PRIORITY)253;
constexpr MENU_PRIORITY MENU_STEVRIN_NAVCOMPLETE = (MENU_PRIORITY)254;
constexpr MENU_PRIORITY MENU_STEVRIN_AUTOPILOT_MODE = (MENU_PRIORITY)255;
constexpr MENU_PRIORITY MENU_STEVRIN_HEADING_LINE = (MENU_PRIORITY)256;
constexpr MENU_PRIORITY MENU_STEVRIN_BACKTRACK = (MENU_PRIORITY)257;
constexpr MENU_PRIORITY MENU_STALARM_RUMBREL_END = (MENU_PRIORITY)601;
constexpr MENU_PRIORITY MENU_STALARM_OFF_COURSE = (MENU_PRIORITY)602;

// The motor's end-of-navigation behaviours ("SINC").
typedef enum tag_STEVRIN_TERMINATION_OPTIONS {
    STOPT_NO_TERMINATION = 0,
    STOPT_ENDWITH_STOP = 1,
    STOPT_ENDWITH_STAYVANE = 2,
    STOPT_ENDWITH_AUTOPILOT = 3
} STEVRIN_TERMINATION_OPTIONS;

// The chart panes of the hot actions: twelve rows of view and pane.
constexpr int STEVRIN_HOT_PANES = 12;
typedef struct tag_STEVRIN_PANE {
    LAYER_ID view;
    SPLIT_WINDOW_TYPE split;
} STEVRIN_PANE;
extern const STEVRIN_PANE T_STEVRIN_aReqSkelvinViews[STEVRIN_HOT_PANES];

// Titles (a menu entry is known by the address of its table).
extern TEXT_TABLE Stevrin;
extern TEXT_TABLE Stevrin_Navigation;
extern TEXT_TABLE Auto_upload_Data;
extern TEXT_TABLE BackTrack;
extern TEXT_TABLE Stayvane_At_Cursor;
extern TEXT_TABLE Mark_Stayvane;
extern TEXT_TABLE Record_Rumbrel;
extern TEXT_TABLE Stop_Rumbrel_Record;
extern TEXT_TABLE Cancel_Stevrin_Navigation;
extern TEXT_TABLE Resume_Navigation;
extern TEXT_TABLE Cancel_AutoPilot;
extern TEXT_TABLE Reverse_Navigation;
extern TEXT_TABLE Stayvane_At_Vessel;
extern TEXT_TABLE Save_Stayvane;
extern TEXT_TABLE AutoPilot;
extern TEXT_TABLE AutoPilot_Adjust;
extern TEXT_TABLE FollowContour_Offset;
extern TEXT_TABLE Stevrin_PreArrival_Alarm;
extern TEXT_TABLE Stevrin_OffCourse_Alarm;
extern TEXT_TABLE Prop_Auto_On;
extern TEXT_TABLE Arrival_Mode;
extern TEXT_TABLE AutoPilot_Mode;
extern TEXT_TABLE AutoPilot_Heading_Line;
extern TEXT_TABLE BackTrack_Distance;

// The limits of the sliders, one row per display unit (the last row for any
// other unit).
extern const MENU_LIMITS T_STEVRIN_asAlarmLimits[3];
extern const MENU_LIMITS T_STEVRIN_asBackTrackLimits[5];
extern const MENU_LIMITS T_STEVRIN_asContourOffsetLimits[4];

// After a remote was found or lost: the "Stevrin" sub menu with "Stevrin
// Navigation" ("SINE") once a remote was ever found, "Auto upload Data"
// ("SIAU") while one is connected.
void T_STEVRIN_vRegisterLinkMenus(BOOLEAN bEverFound, BOOLEAN bFound);
// Rebuilds the entries that depend on whether navigation through the motor
// is allowed (bNavAllowed) and whether a motor was ever found
// (bPreviouslyFound); the transient quick items are withdrawn, the motor's
// next status changes bring back what applies.
void T_STEVRIN_vRebuildMenus(BOOLEAN bNavAllowed, BOOLEAN bPreviouslyFound);
// The item groups: "AutoPilot" (inactive) or "Cancel AutoPilot" and
// "AutoPilot Adjust" (bActive) on the twelve panes, or none (bRemove).
void T_STEVRIN_vRegister_AutoPilot_Skelvin(BOOLEAN bRemove, BOOLEAN bActive);
// "Contour Offset" (when this unit started the contour following),
// "Reverse Navigation" and "Cancel Stevrin Navigation" (bActive), or none
// (bRemove); neither flag changes nothing.
void T_STEVRIN_vRegister_FTContour_Skelvin(BOOLEAN bRemove, BOOLEAN bActive);
// "Record Rumbrel" (bStartNotStop) or "Stop Recording Rumbrel" in the
// "Accessories" tab, never both; none with bRemove.
void T_STEVRIN_vRegister_Record_Menu(BOOLEAN bRemove, BOOLEAN bStartNotStop);
// The factory reset withdraws the "Stevrin" entry of a motor no longer
// present.
void T_STEVRIN_vWithdrawLinkMenus(void);
// Whether the contour following running now was started by this unit.
BOOLEAN T_STEVRIN_bFTCinitiator(void);

// "BackTrack" on the twelve panes, or off them.
void T_STEVRIN_vOfferBackTrack(BOOLEAN bOffer);
// "Stayvane At Cursor" and, with bMark, "Mark Stayvane" on the twelve
// panes (bOffer), or off them.
void T_STEVRIN_vOfferStayvaneHere(BOOLEAN bOffer, BOOLEAN bMark);
// "Record Rumbrel" in the "Accessories" tab in place of "Stop Recording
// Rumbrel" (bOffer), or neither.
void T_STEVRIN_vOfferRecord(BOOLEAN bOffer);

// The single items the motor's status changes offer (bOffer) or withdraw:
// "Cancel Stevrin Navigation" and the "Stop Recording Rumbrel" quick item on
// every view, the others on the twelve panes.
void T_STEVRIN_vOfferCancelNavigation(BOOLEAN bOffer);
void T_STEVRIN_vOfferReverse(BOOLEAN bOffer);
void T_STEVRIN_vOfferStayvaneAtVessel(BOOLEAN bOffer);
void T_STEVRIN_vOfferSaveStayvane(BOOLEAN bOffer);
void T_STEVRIN_vOfferResume(BOOLEAN bOffer);
void T_STEVRIN_vOfferStopRecordQuick(BOOLEAN bOffer);

// The menu actions (run in the menu task).
void T_STEVRIN_vCancelNavigation(void);
void T_STEVRIN_vResumeNavigation(void);
void T_STEVRIN_vCancelAutoPilot(void);
void T_STEVRIN_vReverseNavigation(void);
void T_STEVRIN_vStartStayvane(void);
void T_STEVRIN_vStartAutoPilot(void);
void T_STEVRIN_vStartBackTrack(void);
void T_STEVRIN_vStayvaneHere(void);
void T_STEVRIN_vMarkStayvane(void);
void T_STEVRIN_vSaveStayvane(void);
void T_STEVRIN_vStartRecord(void);
void T_STEVRIN_vStopRecord(void);
// The Bluetooth remote's hold key: ends a position hold, or starts one.
void T_STEVRIN_vBluetoothRemoteStayvane(void);
