// The group manager: the "Waypoints, Routes, Tracks" screen's model. It
// shows the content of one group or route of the navigation tables as a
// list of item ids, moves up and down the group tree, sorts the list, keeps
// the path of names from the root to the container shown, and answers the
// chart painters which waypoints lie in a visible group. It also keeps the
// notes that appear in front of its screen.
//
// It has no task: its operations run in the navigation task (keys, timers,
// refreshes) and in the menu task (opening, shutdown); its painter runs in
// the view task. Every operation that changes the state takes the
// navigation-data mutex (RES_NAV_DATA, recursive), and so does the painter,
// so the painter never sees a list half rebuilt. The visibility table is
// read without a lock.
//
// Every walk of the group tree stops at a body met before and enters no
// group twice: chains from flash or from other units may be damaged or
// cyclic.
#pragma once

#include "kernel/l_types.h"
#include "ui/u_view.h"

// Constants ---------------------------------------------------------------

constexpr LAYER_ID NAV_GROUP_MAIN_LAYER = 276;
// 3000 waypoint slots plus 50 routes, 50 tracks and 50 trolling-motor
// tracks.
constexpr U32 NAV_GROUP_LIST_MAX = 3150;
constexpr U32 NAV_GROUP_SHOW_MAX = 32;
constexpr U32 NAV_GROUP_PATH_LEVELS = 16;
constexpr U32 NAV_GROUP_PATH_CHARS = 20; // 19 and the terminator
constexpr U32 NAV_GROUP_INSTRUCTION_CHARS = 256;
constexpr U32 NAV_GROUP_BAR_CHARS = 64;
// The default group's names in the instruction line, "/" between them.
constexpr U32 NAV_GROUP_DEFAULT_PATH_CHARS = 127;
// The keys the manager takes while open: all but the cursor key, and the
// cursor key; closing gives back exactly these.
constexpr U32 NAV_GROUP_KEYS = 0xFFEF;
constexpr U32 NAV_GROUP_CURSOR_KEY = 0x0010;
// Icon keys of the kinds that have no icon, for the icon order.
constexpr U8 NAV_GROUP_ICON_GROUP = 200;
constexpr U8 NAV_GROUP_ICON_ROUTE = 201;
constexpr U8 NAV_GROUP_ICON_TRACK = 202;
constexpr U8 NAV_GROUP_ICON_RUMBREL = 203;
// A route without a waypoint of this unit's table is this far away (m).
constexpr double NAV_GROUP_FAR_AWAY = 40075004.0;
// The notes' box width.
constexpr U16 NAV_GROUP_NOTE_WIDTH = 533;

// Types -------------------------------------------------------------------

typedef enum tag_GROUP_MGR_MODE : U32 {
    MODE_INVALID = 0,
    MODE_BROWSE = 1,
    MODE_EDIT_GROUP = 2,
    MODE_EDIT_ROUTE = 3,
    MODE_MULTI_SELECT = 4,
    MODE_SEARCH = 5,
    MODE_PASTE = 6,
    MODE_WAYPOINTSETTINGS = 7,
    MODE_REORDER_WAYPOINT_IN_ROUTE = 8,
    MODE_RUMBREL_SETTINGS = 9
} GROUP_MGR_MODE;

typedef enum tag_GROUP_MGR_INPUT_STATE : U32 {
    STATE_SLEEP = 0,
    STATE_ITEM_LIST = 1,
    STATE_OPTIONS_MENU = 2,
    STATE_SORTBY_MENU = 3
} GROUP_MGR_INPUT_STATE;

typedef enum tag_SORTBY_ORDER : U32 {
    SORTBY_ATOZ = 0,
    SORTBY_ZTOA = 1,
    SORTBY_NEWEST = 2,
    SORTBY_OLDEST = 3,
    SORTBY_DISTANCE = 4,
    SORTBY_ICON = 5
} SORTBY_ORDER;
constexpr U32 NAV_GROUP_SORT_ORDERS = 6;

typedef enum tag_GROUP_MULTI_SELECT_MODE : U32 {
    GROUP_MULTI_SELECT_INVALID = 0,
    GROUP_MULTI_SELECT_DELETE = 1,
    GROUP_MULTI_SELECT_EXPORT = 2,
    GROUP_MULTI_SELECT_DUPLICATE = 3,
    GROUP_MULTI_SELECT_MOVE = 4,
    GROUP_MULTI_SELECT_SHARE = 5,
    GROUP_MULTI_SELECT_LOCK = 6,
    GROUP_MULTI_SELECT_SHOW = 7,
    GROUP_MULTI_SELECT_HIDE = 8,
    GROUP_MULTI_SELECT_SETWAYPOINTICON = 9,
    GROUP_MULTI_SELECT_EXPORT_TO_STEVRIN = 10
} GROUP_MULTI_SELECT_MODE;

// A pop-up of the manager: shown while active, drawn by its function; the
// open one (menu or edit window) takes the keys through its key function
// and, when it closes, runs its destroy function.
struct tag_MSG_KEY_CHANGE;
typedef struct tag_POPUP_WINDOW {
    BOOLEAN bActive;
    void (*pfnDraw)(struct tag_POPUP_WINDOW* pWindow, BITMAP* pBitmap);
    BOOLEAN (*pfnKeys)(struct tag_POPUP_WINDOW* pWindow, const struct tag_MSG_KEY_CHANGE* pMsg);
    void (*pfnDestroy)(struct tag_POPUP_WINDOW* pWindow);
    POINT ptAnchor;
} POPUP_WINDOW;

// A note: its text belongs to whoever put it up and outlives the note.
typedef struct tag_POPUP_ALARMWINDOW {
    POPUP_WINDOW parent;
    const char* pStrMessage;
    U32 nUINoteCountdown; // seconds; 0 and 65535 up: no time-out
    BOOLEAN (*pExitHandleFunc)(void);
} POPUP_ALARMWINDOW;

// The manager's state, one per unit. The painter and the other screens of
// the manager read it with RES_NAV_DATA held.
typedef struct tag_GROUP_MGR_STATE {
    GROUP_MGR_MODE s_GroupMgrMode;
    GROUP_MGR_INPUT_STATE s_InputState; // STATE_SLEEP: closed
    U16 s_u16CurrentGroupID;            // the container shown
    U16 s_u16ParentGroupID;
    U16 s_u16CurrentEditGroupID;
    U16 s_u16ListIDs[NAV_GROUP_LIST_MAX]; // 0xFFFF past the count
    U16 s_u16ListCount;
    U16 s_u16CurrentParentID[NAV_GROUP_LIST_MAX];      // search results
    U16 s_u16CurrentGrandParentID[NAV_GROUP_LIST_MAX]; // search results
    U16 s_u16MaxShowItems;                             // rows per page
    U16 s_u16FirstShowItemIndexInList;
    U16 s_u16ShowItemsCount;
    U16 s_u16ShowItemIDs[NAV_GROUP_SHOW_MAX]; // [0] 0xFFFF: no row
    U16 s_u16ShowCurrentParentID[NAV_GROUP_SHOW_MAX];
    U16 s_u16HighlightIndex; // row of the highlight; 0xFFFF none
    char s_strGroupPath[NAV_GROUP_PATH_LEVELS][NAV_GROUP_PATH_CHARS];
    U16 s_u16CurrentGroupPathDepth;
    char s_strInstructionText[NAV_GROUP_INSTRUCTION_CHARS];
    char s_strHighSelectionBarText[NAV_GROUP_BAR_CHARS];
    char s_strLowSelectionBarText[NAV_GROUP_BAR_CHARS];
    SORTBY_ORDER s_SortByOrder;
    S16 s_s16SortByMenuSelection;
    U16 s_u16SelectedCount;
    BOOLEAN s_bCutSelectedItems; // the taken items are moved (else duplicated)
    GROUP_MULTI_SELECT_MODE s_GroupMultiSelectMode;
    void (*s_FuncPtr_MultiSelectDone)(U32);
    U16 s_u16NewMarkedWpUid;
    POPUP_ALARMWINDOW* s_pPopupAlarmWindow; // the note shown, or null
    // The selection of a multi-select or paste run: the item, the container
    // it was selected in and that container's parent.
    U16 s_u16SelectedIDs[NAV_GROUP_LIST_MAX];
    U16 s_u16SelectedIDParents[NAV_GROUP_LIST_MAX];
    U16 s_u16SelectedIDGrandparents[NAV_GROUP_LIST_MAX];
    BOOLEAN s_bSelectedWaypointInRoute[50];
    U16 s_nWaypointsSelected; // the export to the trolling motor's counts
    U16 s_nRumbrelsSelected;
    U32 s_GroupEditUndoList[NAV_GROUP_LIST_MAX]; // links made in mode 2
    U32 s_u32GroupEditUndoListCount;
    POINT s_PtItemListRightClickMenu; // the item menu's anchor (the painter's)
    POPUP_WINDOW* s_pPopupWindow;     // the open pop-up, or null
} GROUP_MGR_STATE;

// Item ids --------------------------------------------------------------------

// The manager's kind tests: a waypoint of any bank, a group, a route, a
// saved track of this unit, a trolling-motor track (Rumbrel).
BOOLEAN T_NAV_GROUP_bIsWaypointItem(U16 u16Id);
BOOLEAN T_NAV_GROUP_bIsGroupItem(U16 u16Id);
BOOLEAN T_NAV_GROUP_bIsRouteItem(U16 u16Id);
BOOLEAN T_NAV_GROUP_bIsOwnTrackItem(U16 u16Id);
BOOLEAN T_NAV_GROUP_bIsRumbrelItem(U16 u16Id);

// State and lifecycle ---------------------------------------------------------

const GROUP_MGR_STATE* T_NAV_GROUP_pGetState(void);
// The same for the manager's own modules (keys, screen), which change it
// with RES_NAV_DATA held; the focus goes through the setter, which other
// tasks read without the lock.
GROUP_MGR_STATE* T_NAV_GROUP_pEditState(void);
void T_NAV_GROUP_vSetInputState(GROUP_MGR_INPUT_STATE e);
// Recopies the visible rows (and their parents) from the list after the
// first index or the list changed.
void T_NAV_GROUP_vCopyRows(void);
// Rows per page of the 11x14 font: (444 - 5h) / (h + 9).
U16 T_NAV_GROUP_u16RowsPerPage(void);

// The main menu's "Waypoints, Routes, Tracks": menu context 13, browse mode,
// the default container, keys to the navigation mailbox, layer 276, the
// chart inset on, the good click.
void T_NAV_GROUP_vSetup(void);
// Closes the manager when the views or the settings are reset (the
// priority is the settings' writer priority; not used); nothing while
// closed. The tree's unlinked items are collected.
void T_NAV_GROUP_vReset(U32 u32Priority);
// Closes the manager at shutdown (RES_NAV_DATA held); nothing while closed.
void T_NAV_GROUP_vShutdown(void);
// The close of dialogs opened without the browse screen: keys and layer
// given back; whether the layer's removal was sent.
BOOLEAN T_NAV_GROUP_vExitDialog(void);
BOOLEAN T_NAV_GROUP_vWindowExist(void);
// TRUE only while the manager is closed.
BOOLEAN T_NAV_GROUP_vKeepInputStateMode(void);

// Browsing ------------------------------------------------------------------------

// Shows the group (its content sorted, the root with the peers' waypoints)
// or the route (its points in route order); the page holding the child is
// shown with it highlighted. TRUE.
BOOLEAN T_NAV_GROUP_bEnterGroup(U16 u16Group, U16 u16ChildToHighlight);
BOOLEAN T_NAV_GROUP_bEnterRoute(U16 u16Route, U16 u16ChildToHighlight);
// The highlighted group or route, one level down.
void T_NAV_GROUP_vOpenDirectory(U32 u32Unused);
void T_NAV_GROUP_vSwitchToBrowseMode(void);
void T_NAV_GROUP_vReturnToBrowseState(void);
// The list again after the data changed; the highlight follows its item.
void T_NAV_GROUP_vRefreshDirectory(void);
// The default container again, nothing highlighted.
void T_NAV_GROUP_vRefreshData(void);
void T_NAV_GROUP_vSetDirectoryForRender(void);
// The path of the highlighted search result.
void T_NAV_GROUP_vGetRootPath(void);
// The id the next rebuild after a mark highlights.
void T_NAV_GROUP_vSetCurrentHighlight(U16 u16Id);

// Sorting -------------------------------------------------------------------------

// The order of every group list from now on (the sort bar's choice).
void T_NAV_GROUP_vSetSortByOrder(SORTBY_ORDER order);
// Sorts the list shown in the order, without the root group.
void T_NAV_GROUP_vSortByOrder(SORTBY_ORDER order);
// Sorts u16Count ids in place the same way; the count kept. Orders compare
// three-way and keep equal entries in their order; an id without a record
// sorts as an empty name, date-time 0, distance 0 and icon 0.
U16 T_NAV_GROUP_u16SortIds(U16* pu16Ids, U16 u16Count, SORTBY_ORDER order);
// The letter-folding comparison of the Z-A order: the first position where
// the names differ decides, by letter, then upper case first.
int T_NAV_GROUP_iAlphabetCmp(const char* s1, const char* s2);
// The distance from the boat ("ILAT", "ILON"; 0, 0 without them) to a
// Mercator point, in the distance unit "SUDS" (nautical miles unless it is
// kilometres or statute miles).
void T_NAV_GROUP_vCalDistance(POINT ptWaypointMM, double* pfDistance);
// The distance of the group's farthest waypoint at any depth (its routes'
// points among them); 0 without waypoints; nothing written without a group.
void T_NAV_GROUP_vCalGroupDistance(U16 u16Group, double* pfDistance);

// Visibility --------------------------------------------------------------------

// Recomputes from the root which waypoints of this unit lie in a visible
// group (directly, or as a point of a visible route in one).
void T_NAV_GROUP_vCheckWaypointInVisibleGroup(void);
BOOLEAN T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(U32 u32Index);
void T_NAV_GROUP_vSetWaypointVisible(U32 u32Index);

// Notes ---------------------------------------------------------------------------

// The centred / left-justified note for u32Countdown seconds: it goes at the
// first tick at least that long after it went up on the kernel clock (the
// (n + 1)-th of ticks a second apart), or at the next key.
void T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(const char* pcText, U32 u32Countdown);
void T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(const char* pcText, U32 u32Countdown);
// Closes the note shown; TRUE.
BOOLEAN T_NAV_GROUP_vExitAlarmMessage(void);
// The notes' one-second tick.
void T_NAV_vHandleUpdateNAVUITimer(void);
void T_NAV_GROUP_vDrawAlarmMessage(POPUP_WINDOW* pNote, BITMAP* pBitmap);
void T_NAV_GROUP_vDrawAlarmMessageLeft(POPUP_WINDOW* pNote, BITMAP* pBitmap);
// The text of the note shown, or null.
const char* T_NAV_GROUP_pcNoteShown(void);

#include "nav/manager/t_nav_edit.h" // the title box and scroll tab other screens borrow
