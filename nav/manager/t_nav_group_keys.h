// The group manager's keys: the focus on the list, the upper (sort or
// reverse) bar and the lower (options or confirm) bar, the pop-up menus
// from which its operations start, the few operations that live in the key
// handling itself (adding to an edited group or route, reversing a route,
// toggling the selection of a multi-select run, the preview's zoom), and
// the menus' windows.
//
// Keys arrive in the navigation task one at a time. The handling changes
// what the painter reads with RES_NAV_DATA held; it calls out (closing,
// questions, marks, go to) without it. A menu's action and its window's
// destroy function run with RES_NAV_DATA held.
#pragma once

#include "kernel/l_types.h"
#include "nav/manager/t_nav_group.h"
#include "store/lang.h"
#include "ui/u_keyboard.h"

typedef enum tag_GROUP_MGR_MENU_ITEM_STATE : U32 {
    GROUP_MGR_MENU_ITEM_STATE_IDLE = 0,
    GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED = 1,
    GROUP_MGR_MENU_ITEM_STATE_EXPANDED = 2 // its submenu is open
} GROUP_MGR_MENU_ITEM_STATE;

// One entry of a pop-up menu. The entries of a level are chained by last
// and next; optional entries are linked in or out when the menu opens.
typedef struct tag_GROUP_MGR_MENU_ITEM {
    GROUP_MGR_MENU_ITEM_STATE status;
    const TEXT_TABLE* strName;
    struct tag_GROUP_MGR_MENU_ITEM* parent;      // null on the top level
    struct tag_GROUP_MGR_MENU_ITEM* first_child; // null for a leaf
    void (*p2Function)(U32);                     // a leaf's action (argument 0)
    struct tag_GROUP_MGR_MENU_ITEM* last;
    struct tag_GROUP_MGR_MENU_ITEM* next;
} GROUP_MGR_MENU_ITEM;

// A menu on screen: the window (its anchor the menu's) and the first entry
// of its top level.
typedef struct tag_POPUP_MENU_WINDOW {
    POPUP_WINDOW parent;
    GROUP_MGR_MENU_ITEM* pMenu;
    BOOLEAN bVeticalCentered; // centred on the anchor row, else growing up
    void* pData;
} POPUP_MENU_WINDOW;

// The navigation task's key hand-over: TRUE when the manager used the key
// (FALSE while it is closed or when an open pop-up declined it).
BOOLEAN T_NAV_GROUP_bHandleKeys(const MSG_KEY_CHANGE* pMsg);
// Keys while the focus is on the lower bar; TRUE.
BOOLEAN T_NAV_GROUP_bLowSelectionBarHandleKeys(U32 key, CURSOR_POSITION cursor);
// The key function of every menu window; FALSE when no entry is highlighted.
BOOLEAN T_NAV_GROUP_bMenuWindowHandleKeys(POPUP_WINDOW* pWindow, const MSG_KEY_CHANGE* pMsg);
// Toggles the selection of the highlighted row (the argument is ignored).
void T_NAV_GROUP_vSelectItem(U32 u32Unused);
// Whether the row's item counts as selected: an entry of the selection is
// the container shown, or is the item recorded with that container, or is
// the container's parent or another ancestor.
BOOLEAN T_NAV_GROUP_bIsRowSelected(U16 u16Row);
// Asks the question; its answers run the actions (either may be null)
// under RES_NAV_DATA through the two callbacks below.
void T_NAV_GROUP_vAskNavConf(const TEXT_TABLE& question, void (*pfnYes)(U32), void (*pfnNo)(U32));
// The Yes of the manager's questions: the stored action under RES_NAV_DATA.
void T_NAV_GROUP_vNavConfYes(void);
void T_NAV_GROUP_vNavConfNo(void);
