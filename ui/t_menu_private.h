// The menu task's tables and the state its files share, all guarded by
// RES_MENU.
//
// Every menu is a list linked through pNextMenu with its first and last
// item and a count. Invariants, kept by every handler:
// 1. An item belongs to exactly one list, and no two items of a list share
//    a title table.
// 2. Items with a priority other than NO_PRIORITY come first, in ascending
//    order; the NO_PRIORITY items follow in arrival order.
// 3. pLastItem is the last item reached from pFirstItem (both null when the
//    list is empty), and numMenuItems is the number of items listed.
// Items, sub-menu slots and the names they hold stay while registered; the
// texts, icons, arrays and callbacks they point to belong to the
// registering tasks.
//
// Private to the menu task's module; other tasks reach the menus through
// the mails of ui/u_menu_client.h. The task is one thread split into files
// by duty (loop, keys, values, registry, rows, layers), all under RES_MENU;
// what they share is the one record s_tMenu (defined in t_menu.cpp), which
// is why it is a variable and not functions. Included by the module's files
// ui/t_menu*.cpp (the drawing ones through ui/t_menu_draw.h) and by tests
// and benchmarks only: the menu tests, which set up and read the task's
// state; testing/t_menu_registry.h, through which other folders' tests
// read the menus their code registered as the task holds them; and
// bench/menu_width_bench.cpp and app/tests/a_hooks_test.cpp, which set up
// an open list.
#pragma once

#include "ui/t_menu.h"
#include "ui/t_ui_upcalls.h"

namespace t_menu {

constexpr int NUM_HOT_MENUS = 48;
constexpr int NUM_SUB_MENUS = 70;
constexpr int NUM_INFO_MENUS = 4;
constexpr int NUM_FLOATING_MENUS = 4;
constexpr int NUM_SINGLE_CENTERED_MENUS = 1;

// A main-menu tab; its slot is its TAB_PRIORITY. A removed tab keeps its
// items, hidden, until its slot is registered again.
typedef struct tag_MENU_TAB {
    const TEXT_TABLE* pTabTitle;
    MENU_USER_LEVEL activeLevel;
    const ICON* pTabIcon;
    S16 numMenuItems;
    BOOLEAN bTabActive;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
} MENU_TAB;

// The hot menu of one view and pane; view 0 marks a free slot.
typedef struct tag_HOT_MENU {
    LAYER_ID view;
    SPLIT_WINDOW_TYPE type;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
    S32 lastUsedMenuItem; // highlighted when the menu last closed
} HOT_MENU;

// The master copies of the items registered for every view, which seed the
// hot menus registered later.
typedef struct tag_USED_BY_ALL_HOT_MENUS {
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
} USED_BY_ALL_HOT_MENUS;

typedef struct tag_QUICK_MENU {
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
} QUICK_MENU;

typedef struct tag_SUB_MENU {
    const TEXT_TABLE* pSubMenuName;
    const ICON* pHelperIcon;
    BOOLEAN menuRegistered;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
    S32 lastUsedMenuItem;
} SUB_MENU;

// A null name marks a free slot.
typedef struct tag_INFO_MENU_TYPE {
    const TEXT_TABLE* pInfoMenuName;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
} INFO_MENU_TYPE;

// A null name marks a free slot.
typedef struct tag_FLOATING_MENU_TYPE {
    const TEXT_TABLE* pFloatingMenuName;
    char aStrAltName[MENU_ALT_NAME_SIZE];
    BOOLEAN bDisplayAltName;
    MENU_ACTION_FUNC* GoToKeyHandler;
    MENU_ACTION_FUNC* ExitKeyHandler;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
} FLOATING_MENU_TYPE;

// One item, whose title is the menu's name.
typedef struct tag_SINGLE_CENTERED_MENU_TYPE {
    const TEXT_TABLE* pSingleCenteredMenuName;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
    BOOLEAN bLoopSelection;
} SINGLE_CENTERED_MENU_TYPE;

// A level's window and highlight, kept for the way back up.
typedef struct tag_MENU_ITEM_RANGE {
    S32 s32_BottomMenuItem;
    S32 s32_TopMenuItem;
    S32 s32_LastActiveMenuIndex;
} MENU_ITEM_RANGE;

// Everything the task's files share, under RES_MENU.
typedef struct tag_MENU_STATE {
    // ---- The tables (t_menu_registry.cpp keeps them) ----
    MENU_TAB aMainMenuTabs[NUM_TAB_PRIORITIES] = {};
    S32 s32LastTabIndex = 0; // the highest tab slot registered
    HOT_MENU aHotMenus[NUM_HOT_MENUS] = {};
    USED_BY_ALL_HOT_MENUS tSavedHotMenuItems = {};
    QUICK_MENU tQuickMenu = {};
    SUB_MENU aSubMenus[NUM_SUB_MENUS] = {};
    S32 s32SubMenuIndex = 0; // the highest sub-menu slot used
    INFO_MENU_TYPE aInfoMenus[NUM_INFO_MENUS] = {};
    S32 s32InfoMenuIndex = 0; // the highest info-menu slot used
    FLOATING_MENU_TYPE aFloatingMenus[NUM_FLOATING_MENUS] = {};
    SINGLE_CENTERED_MENU_TYPE aSingleCenteredMenus[NUM_SINGLE_CENTERED_MENUS] = {};

    // What the registry reads of the open menu.
    ACTIVE_MENU eActiveMenu = NO_MENU; // mirrored in "CMNU"
    S32 s32ActiveMenuItemIndex = 0;    // the highlighted entry of the visible list
    S32 s32ActiveTab = 0;              // the main-menu tab shown
    S32 s32ActiveFloatingMenu = 0;     // the floating-menu slot shown

    // ---- The open menu ----
    //
    // Windows are ranges of entries of the visible list: the first entry
    // shown (a "top") and s32BottomMenuItem, the last. The hot, main and
    // quick-setup menus scroll s32TopMenuItem, the sub-menu levels
    // s32TopSubMenuItem; the info, floating and single-centred menus have
    // tops of their own.

    // Entries past s16NumActiveMenuItems are left as they were; they are
    // only ever compared, never followed.
    MENU_ITEM* apActiveMenuList[MAX_ACTIVE_MENU_ITEMS] = {};
    S16 s16NumActiveMenuItems = 0;
    BOOLEAN bMenuItemActive = FALSE; // main menu: the highlight is on an item, not on the tab bar
    S32 s32ActiveHotMenu = 0;        // hot-menu slot shown
    S32 s32TopMenuItem = 0;
    S32 s32BottomMenuItem = 0;
    S32 s32TopSubMenuItem = 0;
    S32 s32TopInfoMenuItem = 0;
    S32 s32BottomInfoMenuItem = 0;
    S32 s32TopFloatingMenuItem = 0;
    S32 s32TopSingleCenteredMenuItem = 0;

    // The sub-menu levels: level 0 is a top-level menu; the per-level
    // records are indexed by level, so every level 0-4 has each of them.
    S32 s32MenuLevel = 0;
    ACTIVE_MENU aeCallingMenu[MAX_SUB_MENU_LEVELS + 1] = {};        // the kind to return to
    S32 as32ActiveSubMenu[MAX_SUB_MENU_LEVELS + 1] = {};            // the sub-menu slot shown
    MENU_ITEM* apSubMenuCallingItem[MAX_SUB_MENU_LEVELS + 1] = {}; // the item that opened it
    MENU_ITEM_RANGE aMenuItemRange[MAX_SUB_MENU_LEVELS + 1] = {};

    S32 s32ActiveInfoMenu = -1; // -1: none
    S32 s32ActiveSingleCenteredMenu = 0;
    BOOLEAN bConfirmActive = FALSE;       // the Yes/No confirmation is shown
    BOOLEAN bRepeatActive = FALSE;        // a cursor key is held: items keep their unwritten values
    BOOLEAN bShowMenuList = FALSE;        // a hot menu shows its whole list, not only the highlighted row
    BOOLEAN bMenuHidden = FALSE;          // hidden for another screen: only EXIT is taken
    BOOLEAN bQuickConfigMenuDisplayed = FALSE;
    BOOLEAN bReadoutMenuActivate = FALSE; // a readout-selection sub menu is open
    BOOLEAN bLoopSelections = FALSE;      // the single-centred menu's selections wrap
    BOOLEAN bActivatingMainMenu = FALSE;  // the main menu's first drawing rebuilds its list
    U32 u32LastMainMenuIndex = 0;         // the top-level highlight when a sub menu was opened
    U64 u64Timer = 0;                     // kernel-clock milliseconds of the last opening or vertical move
    U32 u32LastCursorDown = CURSOR_UP;    // the direction of the last cursor event

    // ---- What the row drawing (t_menu_rows.cpp) records for the layers ----
    U32 u32MinMenuWidth = 0;      // the open menu's row width
    POINT tActiveItemAnchor = {}; // lower-left corner of the highlighted row
} MENU_STATE;

// Defined in t_menu.cpp.
extern MENU_STATE s_tMenu;

// ---- What the task's files share (RES_MENU held) ----

void vGoodClick(void);
void vBadClick(void);
// A frame at the view task's ordinary rate, or at once.
void vRequestFrame(bool bExpedited);
// s_tMenu.eActiveMenu and "CMNU".
void vSetActiveMenu(ACTIVE_MENU eMenu);
bool bIsSubMenuLevel(ACTIVE_MENU eMenu);     // 4-8 and 12
bool bIsMainSubMenuLevel(ACTIVE_MENU eMenu); // 5-8
// The highlighted entry of the visible list; null when there is none, in
// the main menu while the highlight is on the tab bar, and while the group
// manager's screen (which has no list here) is up.
MENU_ITEM* pHighlightedItem(void);
void vResetReadoutSubMenuStatus(void);
// The current view ("CVEW") and its active pane ("CVAS").
LAYER_ID currentView(void);
SPLIT_WINDOW_TYPE currentPane(void);
// The Yes/No confirmation (layer 293).
void vShowConfirmation(void);
void vCancelConfirmation(void);
// The choice list of a sub-menu, hot sub-menu or action-list item.
bool bChoiceListOpen(const MENU_ITEM* pItem);
void vCloseChoiceList(MENU_ITEM* pItem);
// The visible-list rebuild, keeping pKeep highlighted where the open menu
// keeps an item (the hot and info menus).
void vRebuildKeeping(const MENU_ITEM* pKeep);
// The open menu's window: its first entry (the kind's own top) and its
// last (s_tMenu.s32BottomInfoMenuItem for the info menu,
// s_tMenu.s32BottomMenuItem else).
S32* ps32WindowTop(void);
S32* ps32WindowBottom(void);
// EXIT on the start-up quick-setup menu: the start-up task takes it away
// (its keys and layer with it) and no menu is open.
void vRemoveQuickConfigMenu(void);
// EXIT held after the menus closed: let it go now, with its timer.
bool bExitHoldRunning(void);
void vReleaseExitKeyNow(void);

// East (bEast) or west on the item, u32Steps increments at a time;
// u32EventCount is the key event's repeat count (1 for a fresh press).
void vChangeValue(MENU_ITEM* pItem, bool bEast, U32 u32Steps, U32 u32EventCount);
// The item's value to its key, at writer priority 2.
void vWriteValue(const MENU_ITEM* pItem);
bool bIsSlider(const MENU_ITEM* pItem); // slider, variable-step or immediate
// The storage format of a bound key's data type. Keys of the types the data
// store has no format for (unsigned, fixed point, position, waypoint) exist
// and menus bind items to them; they are taken as signed, never as the
// store's fatal error.
DATA_FORMAT eDataFormat(DATA_TYPE type);
// East on a hot sub-menu item: its function, the whole list, then its sub
// menu or its choice list. No click.
void vHotSubMenuEast(MENU_ITEM* pItem);

} // namespace t_menu
