// The trolling-motor link's menu entries that the link task offers and
// withdraws itself: the "Stevrin" sub menu of the "Accessories" tab with
// its navigation and automatic-upload switches once a remote was found,
// the chart panes' hot actions that follow the cursor and the track, and
// the "Record Rumbrel" action that follows the position fix. Every call
// sends menu mails from the link task's thread; the menu task applies them
// in order.
#pragma once

#include "kernel/l_types.h"
#include "store/lang.h"
#include "ui/u_menu_client.h"

constexpr MENU_PRIORITY MENU_SKELVIN_MARK_STAYVANE = (MENU_PRIORITY)130;
constexpr MENU_PRIORITY MENU_SKELVIN_STAYVANE_HERE = (MENU_PRIORITY)131;
constexpr MENU_PRIORITY MENU_SKELVIN_BACKTRACK = (MENU_PRIORITY)133;
constexpr MENU_PRIORITY MENU_STEVRIN_RECORD = (MENU_PRIORITY)248;
constexpr MENU_PRIORITY MENU_STEVRIN_STOP_RECORD = (MENU_PRIORITY)249;
constexpr MENU_PRIORITY MENU_STEVRIN = (MENU_PRIORITY)250;
constexpr MENU_PRIORITY MENU_STEVRIN_NAVIGATION = (MENU_PRIORITY)251;
constexpr MENU_PRIORITY MENU_STEVRIN_AUTO_UPLOAD = (MENU_PRIORITY)252;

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

// After a remote was found or lost: the "Stevrin" sub menu with "Stevrin
// Navigation" ("SINE") once a remote was ever found, "Auto upload Data"
// ("SIAU") while one is connected.
void T_STEVRIN_vRegisterLinkMenus(BOOLEAN bEverFound, BOOLEAN bFound);
// "BackTrack" on the twelve panes, or off them.
void T_STEVRIN_vOfferBackTrack(BOOLEAN bOffer);
// "Stayvane At Cursor" and, with bMark, "Mark Stayvane" on the twelve
// panes (bOffer), or off them.
void T_STEVRIN_vOfferStayvaneHere(BOOLEAN bOffer, BOOLEAN bMark);
// "Record Rumbrel" in the "Accessories" tab in place of "Stop Recording
// Rumbrel" (bOffer), or neither.
void T_STEVRIN_vOfferRecord(BOOLEAN bOffer);

// The menu actions (run in the menu task).
void T_STEVRIN_vStartBackTrack(void);
void T_STEVRIN_vStayvaneHere(void);
void T_STEVRIN_vMarkStayvane(void);
void T_STEVRIN_vStartRecord(void);
