// The group manager's pop-up edit windows: a titled box with a column of
// labelled fields described by a static table, a footer, and the dialog's
// functions that check, save, cancel and close. The new and edit dialogs,
// the waypoint-settings dialog and the icon choosers are all built on it.
//
// At most one pop-up is open: the manager's s_pPopupWindow. Keys reach the
// window in the navigation task through the manager's key hand-over; the
// update, save and destroy functions run with RES_NAV_DATA held, the
// cancel function without it. The painter runs in the view task under the
// manager's painter lock and reads only bytes and fixed text buffers.
//
// Nothing here allocates: windows, tables, texts and records are statics
// of the dialogs, kept between openings.
//
// Three read-only choice lists stay visible (icon categories, share-lock and
// show-hide icons): the manager's entry, search, multi-select, dialog and
// rumbrel files offer the same choices.
#pragma once

#include "graphics/g_icon.h"
#include "kernel/l_types.h"
#include "nav/manager/t_nav_group.h"
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

// Field kinds; the same characters name the value set of one position of a
// text field's mask.
typedef enum tag_GROUP_MGR_EDIT_TYPE : U8 {
    EDIT_TYPE_INVALID = 0,
    EDIT_TYPE_SAVE = 10,
    EDIT_TYPE_STATIC = ' ',
    EDIT_TYPE_00 = '0', // " 0123456789"
    EDIT_TYPE_01 = '1',
    EDIT_TYPE_03 = '3',
    EDIT_TYPE_05 = '5',
    EDIT_TYPE_07 = '7',
    EDIT_TYPE_09 = '9',
    EDIT_TYPE_ICON_ARRAY = 'A', // index into a list of U16 icon numbers
    EDIT_TYPE_YESNO = 'B',
    EDIT_TYPE_CHAR = 'C', // the language's alphabet
    EDIT_TYPE_ICON = 'I', // icon number 0..71
    EDIT_TYPE_STRING_LIST = 'L',
    EDIT_TYPE_MIXED_CHAR = 'M',
    EDIT_TYPE_COLOR = 'O',        // track colour 0..15
    EDIT_TYPE_RUMBRELSTYLE = 'P', // 0..1
    EDIT_TYPE_RUMBRELCOLOR = 'R', // 0..16
    EDIT_TYPE_NS = 'S',
    EDIT_TYPE_TRACKSTYLE = 'T', // 0..3
    EDIT_TYPE_ICON_VAR = 'V',   // index into a list of ICON pointers
    EDIT_TYPE_EW = 'W',
} GROUP_MGR_EDIT_TYPE;

// One field. highlight: -1 not the cursor, 0 the field selected as a
// whole, n >= 1 being edited with the cursor on character n - 1. The
// one-value kinds have string_len 1, a mask of their own kind and
// value_string pointing at a U8.
typedef struct tag_EDIT_FIELD {
    const TEXT_TABLE* name; // null ends the table
    S16 highlight;
    GROUP_MGR_EDIT_TYPE type;
    U16 string_len;
    char* value_string; // string_len + 1 bytes for a text
    const char* candidate_mask;
    S16 left_part_percent; // 0: 40; -1: the value right-aligned
    BOOLEAN bInactive;     // neither drawn nor reachable
    void (*pHookDataFunc)(void* pEditWin);
    // TEXT_TABLE* entries (STRING_LIST), U16 icon numbers (ICON_ARRAY) or
    // const ICON* entries (ICON_VAR).
    const void* pDisplayList;
    U16 nDisplayList;
    BOOLEAN bDisabled; // greyed and not reachable
} EDIT_FIELD;

// An edit window: the manager's pop-up head (open while bActive; its
// destroy function runs when it closes) and the dialog's part.
typedef struct tag_POPUP_EDIT_WINDOW {
    POPUP_WINDOW parent;
    const TEXT_TABLE* strTitle;
    S32 nWidth;
    S32 nHeight;
    const char* const* ppStrFooter; // null-terminated, line 0 lowest; null: none
    EDIT_FIELD* pEditFields;
    BOOLEAN bDirty; // a value was stepped since the window opened
    BOOLEAN (*pUpdateDataFunc)(struct tag_POPUP_EDIT_WINDOW* pEditWin);
    void (*pSaveFunc)(void* pData, U16 nIndex);
    void (*pCancelFunc)(U16 nIndex);
    void* pData;
    U16 u32Index; // the edited item's id; 0xFFFF for a new one
    BOOLEAN bOutside; // tall title bar
} POPUP_EDIT_WINDOW;

typedef struct tag_WAYPOINT_SETTINGS {
    U8 u8DefaultWaypointIcon;
    BOOLEAN s_bTurnOnSelection;
} WAYPOINT_SETTINGS;

typedef struct tag_WAYPOINT_ICON {
    U8 u8WaypointIconUsed;
} WAYPOINT_ICON;

// The editing state shared by the dialogs (RES_NAV_DATA held).
typedef struct tag_NAV_GROUP_EDIT_STATE {
    BOOLEAN s_bMarkFlag; // MARK confirms the open window
    BOOLEAN s_bNewGroupCreated;
    BOOLEAN s_bNewWaypointCreated;
    BOOLEAN s_bNewRouteCreated;
    S32 s_s32OldGroupCount2Name;
    S32 s_s32OldWaypointCount2Name;
    U8 s_u8DefaultWaypointIcon;
    BOOLEAN s_bTurnOnSelectionForMark;
    POINT posSavedBeforeMark; // the mark's point the icon chooser saves
} NAV_GROUP_EDIT_STATE;
NAV_GROUP_EDIT_STATE* T_NAV_GROUP_pEditWindowState(void);

// Icon categories ---------------------------------------------------------

typedef enum tag_ICONCATEGORY_MENU : U8 {
    ICONCATEGORY_DEFAULT = 0,
    ICONCATEGORY_ENVIRONMENT = 1,
    ICONCATEGORY_FISH = 2,
    ICONCATEGORY_RECREATION = 3,
    ICONCATEGORY_NAVIGATION = 4,
    ICONCATEGORY_SUPPLIES = 5,
    ICONCATEGORY_ALERTS = 6,
    ICONCATEGORY_GEOMETRY = 7,
} ICONCATEGORY_MENU;
constexpr U32 NAV_GROUP_ICON_CATEGORIES = 8;
constexpr U8 NAV_GROUP_MOB_ICON = 30;

// The icon numbers of a category (null past the last) and their count.
const U16* T_NAV_GROUP_pIconCategoryList(U32 u32Category, U16* pu16Count);
extern const U16 ICONCATEGORY_MOB_ARRAY[1];
// The first category of Environment .. Geometry holding the icon, else All.
U32 T_NAV_GROUP_u32IconCategory(U8 u8Icon);
// The icon's index in the list; 0 when it is not in it.
U16 T_NAV_GROUP_u16IconIndex(const U16* pList, U16 u16Count, U8 u8Icon);

// The shared value lists.
extern const TEXT_TABLE* const s_StringListIconCategory[NAV_GROUP_ICON_CATEGORIES];
extern const ICON* const s_IconListShareLock[2];
extern const ICON* const s_IconListShowHide[2];

// The framework ---------------------------------------------------------------

// The key function of every edit window; TRUE (it takes every key).
BOOLEAN T_NAV_GROUP_bEditWindowHandleKeys(POPUP_WINDOW* pWin, const MSG_KEY_CHANGE* pMsg);
// The next (forward) or previous value of one position of the mask kind.
char T_NAV_GROUP_cEditWindowStepValue(const EDIT_FIELD* pEditField, char oldValue, GROUP_MGR_EDIT_TYPE type,
                                      BOOLEAN bForward);
// The painter of every edit window.
void T_NAV_GROUP_vEditWindowDraw(POPUP_WINDOW* pWin, BITMAP* pBitmap);
// Yes and No to "Save Changes?" on the open window (RES_NAV_DATA held).
void T_NAV_GROUP_vEditWindowSaveAndExit(void);
void T_NAV_GROUP_vEditWindowCancelAndExit(void);
// Opens a filled window: the first field the cursor, the others not,
// clean, active, the manager's pop-up.
void T_NAV_GROUP_vEditWindowOpen(POPUP_EDIT_WINDOW* pEditWin);
// The window's lower edge for its height: (495 - height) / 2 + 105.
S32 T_NAV_GROUP_nEditWindowBottom(S32 nHeight);

// Field hooks.
void T_NAV_GROUP_vEditIconCategoryChange(void* pEditWin);
void T_NAV_GROUP_vEditTrackStyleChange(void* pEditWin);

// Waypoint settings -------------------------------------------------------------

// The main menu's "Waypoint Settings": the dialog alone, over the view.
void T_NAV_GROUP_vWaypointSettings_Setup(void);
void T_NAV_GROUP_vEditWaypointSettingsDiag(U32 u32Arg);
BOOLEAN T_NAV_GROUP_bEditWaypointSettingsWindowHandleKeys(POPUP_WINDOW* pWin, const MSG_KEY_CHANGE* pMsg);
// Layer 276 while a pop-up is shown without the manager's screen: the note,
// then the pop-up over it.
void T_NAV_GROUP_vWaypointSettingsRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
BOOLEAN T_NAV_GROUP_vUpdateEditWaypointSettings(POPUP_EDIT_WINDOW* pEditWin);
void T_NAV_GROUP_vSaveWaypointSettings(void* pData, U16 nIndex);

// The icon choosers' update and the mark chooser's save.
BOOLEAN T_NAV_GROUP_vUpdateEditWaypointIcon(POPUP_EDIT_WINDOW* pEditWin);
void T_NAV_GROUP_vSaveWaypointIcon(void* pData, U16 nIndex);

// Texts of the edit windows.
namespace navgrp {
extern TEXT_TABLE Alphabet;
extern TEXT_TABLE Save_Changes;
extern TEXT_TABLE Yes;
extern TEXT_TABLE No;
extern TEXT_TABLE Waypoint_Settings;
extern TEXT_TABLE Default_waypoint_icon;
extern TEXT_TABLE New_Waypoint_Icon;
extern TEXT_TABLE Default_;
extern TEXT_TABLE Select_;
extern TEXT_TABLE Shared;
} // namespace navgrp
