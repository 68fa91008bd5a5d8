// The menu task (see ui/t_menu.h): its loop, the requests of other tasks,
// opening and closing menus, and the list of the open menu's visible items.
//
// Keys. From the start of normal operation the task holds MENU for good.
// While a menu is open it also holds every key but POWER, MENU and the zoom
// keys, the cursor with repeats (the quick-setup menu: every key but POWER).
// The keyboard task keeps every registration it is sent, and a key
// registered twice stays with this task after one release, dead to the
// views; so the keys held are counted here and never registered twice.
//
// EXIT. Closing keeps EXIT for 400 ms, so that a burst of EXIT presses
// closes only the menu; any other key, or a menu opening, ends the hold.
// The exit timer is a kernel timer, and kernel timers belong to the task
// that takes them: only this task starts and stops it, and a close made in
// another task's thread lets EXIT go at once.
//
// Locking: mails are handled with RES_MENU held; the entry points other
// tasks call take it too (it nests for its owner), so that a long VIEW
// press in the keyboard task or the start-up task's quick setup never
// races the menu task.
#include "store/h_system_state.h"
#include "ui/t_menu_private.h"

#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "ui/t_view.h"

#include <algorithm>
#include <cstring>

namespace t_menu {

// The state behind all menus: the registered hot menus, tabs and sub menus, which of them is open,
// the highlight and the list of visible entries. The code in this file changes it with RES_MENU
// held. eActiveMenu is the switch that matters most: it decides which registered list
// vRebuildKeeping reads and which window variables ps32WindowTop and ps32WindowBottom give out, so
// it has to be set before the list is rebuilt.
MENU_STATE s_tMenu;

static S32 s_currentTopOffset = 0; // highlighted row's distance from its window's first row
static S32 s_currentSubMenuTopOffset = 0;
static S32 s_currentInfoMenuTopOffset = 0;
static S32 s_currentFloatingMenuTopOffset = 0;
static S32 s_currentSingleCenteredMenuTopOffset = 0;

} // namespace t_menu

using namespace t_menu;

namespace {

constexpr const char* SOURCE_FILE = "./Working/SOURCE/t_menu.c";

constexpr FOURCHARID KEY_TMNU = FCID("TMNU");
constexpr FOURCHARID KEY_CMNU = FCID("CMNU");
constexpr FOURCHARID KEY_CUSR = FCID("CUSR");
constexpr FOURCHARID KEY_SUSR = FCID("SUSR");
constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_SLNG = FCID("SLNG");
constexpr FOURCHARID KEY_CVEW = FCID("CVEW");
constexpr FOURCHARID KEY_CVAS = FCID("CVAS");
constexpr FOURCHARID KEY_IPCS = FCID("IPCS");

// The masks differ in two bits. Opening (0xFB8A) contains 0x08, EXIT, but not 0x10, CURSOR,
// because the cursor is registered apart with repeats. Closing (0xFB92) contains CURSOR but not
// EXIT, because EXIT may have to outlive the menu for the hold.
constexpr U32 KEYS_MENU_OPEN = 0xFB8A;  // all but POWER, MENU, CURSOR, the zoom keys and 0x400
constexpr U32 KEYS_MENU_CLOSE = 0xFB92; // all but POWER, MENU, EXIT and the zoom keys
constexpr U32 KEYS_QUICK_MENU = 0xFFEE; // all but POWER and CURSOR
// KEYS_QUICK_MENU plus the cursor bit (0xFFEE | 0x10 = 0xFFFE): the cursor is taken in a call of
// its own but let go together with the rest.
constexpr U32 KEYS_QUICK_MENU_REMOVED = 0xFFFE;
constexpr TICKS EXIT_HOLD_TICKS = 400;
constexpr int HOT_MENU_ROWS = 9;
constexpr int QUICK_MENU_ROWS = 3;
constexpr U32 NAV_NOTE_TIME_OUT = 5;
constexpr LAYER_ID FIRST_GAUGE_VIEW = 67; // the engine and gauge views, 67-70
constexpr LAYER_ID LAST_GAUGE_VIEW = 70;

#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
// The address of a table doubles as the identity of a menu or tab. The searches below compare
// pointers, not text, so a title must always be passed as the same table object, and a second
// table with equal words would not be found.
TEXT_TABLE Setup_Tab = ALL_LANGUAGES("Setup");
TEXT_TABLE Hidden_Text = ALL_LANGUAGES("Hidden");
TEXT_TABLE User_Mode = ALL_LANGUAGES("User Mode");
TEXT_TABLE User_Mode_Normal = ALL_LANGUAGES("Normal");
TEXT_TABLE User_Mode_Advanced = ALL_LANGUAGES("Advanced");
TEXT_TABLE Radar_Installation_Note = ALL_LANGUAGES("Change to a radar view before adjusting the installation settings");
// Runs parallel to User_Mode_Values: the choice at an index is stored as the value at the same
// index. vRunSystem passes the two arrays with a count of 2, so they have to grow together with
// that count.
const TEXT_TABLE* const User_Mode_Choices[2] = {&User_Mode_Normal, &User_Mode_Advanced};
const U32 User_Mode_Values[2] = {M_BASIC, M_ADVANCED};


// Keys registered by opening menus and not released since.
U32 s_u32KeysHeld = 0;
// The running exit timer, or null. Disowned: a close in another task's
// thread let EXIT go already, and the timer only has to be given back.
TIMER_INFO* s_pExitTimer = nullptr;
bool s_bExitTimerDisowned = false;

// Tells whether the caller runs in the thread that may start and stop the exit timer. The
// functions below are also reached from other tasks through the entry points, so they can't assume
// it.
bool bInMenuTask(void) { return L_TASK_GetID(0) == MENU_TASK; }

// ---- Keys ----

void vTakeKeys(U32 u32Mask, KEY_STATE state, BOOLEAN bRepeat, BOOLEAN bAccelerate, CURSOR_MODE mode,
               KEY_USAGE usage)
{
    // Only keys not yet held are asked for. With EXIT (0x08) still held after a close, opening
    // with 0xFB8A registers 0xFB82. A refused registration leaves the count unchanged, so the next
    // opening asks again.
    const U32 u32New = u32Mask & ~s_u32KeysHeld;
    if (u32New == 0)
        return;
    if (U_KEYBOARD_bRegisterKeys(MENU_MAILBOX, u32New, state, bRepeat, bAccelerate, mode, usage))
        s_u32KeysHeld |= u32New;
}

// Lets go of the part of the mask this task has counted as held, so a caller may pass a wide mask
// without knowing what was registered. Keys registered outside vTakeKeys, such as MENU in
// vRunSystem, are not counted and stay.
void vReleaseKeys(U32 u32Mask)
{
    const U32 u32Held = u32Mask & s_u32KeysHeld;
    if (u32Held == 0)
        return;
    U_KEYBOARD_bUnregisterKeys(MENU_MAILBOX, u32Held);
    s_u32KeysHeld &= ~u32Held;
}

// Ends the hold without touching the EXIT registration, which is the caller's business. In another
// task the timer can't be stopped, so it is only marked as disowned and runs on; the menu task
// gives it back when it fires or when it next drops the timer.
void vDropExitTimer(void)
{
    if (s_pExitTimer == nullptr)
        return;
    if (!bInMenuTask()) {
        s_bExitTimerDisowned = true;
        return;
    }
    L_TIMER_Stop(s_pExitTimer);
    L_TIMER_Release(s_pExitTimer);
    s_pExitTimer = nullptr;
    s_bExitTimerDisowned = false;
    // Comes after the stop and the release. A signal left over from the old timer would let
    // T_MENU_vExitTimerFired end a hold started just afterwards before its 400 ms are over.
    L_SEMA_SetPending(SEMA_TIMER_MENU_EXIT);
}

// A menu opening while EXIT is held after a close keeps it.
void vKeepExitKey(void) { vDropExitTimer(); }

// Called when a menu closes, with EXIT possibly still registered. Each path either starts the
// timer that will release EXIT later or releases it here, so that the key is not kept from the
// views for good.
void vStartExitHold(void)
{
    // A second close while the first hold still runs ends the hold instead of prolonging it.
    if (bExitHoldRunning()) {
        vReleaseExitKeyNow();
        return;
    }
    if (!bInMenuTask()) {
        vReleaseKeys(KEY_EXIT);
        return;
    }
    // At this point a timer that still exists can only be a disowned one. It must be given back
    // before the pointer is overwritten, or it would be lost.
    vDropExitTimer();
    s_pExitTimer = L_TIMER_Allocate();
    // Without a free timer nothing would release EXIT later, so the hold is given up and the key
    // goes now.
    if (s_pExitTimer == nullptr) {
        vReleaseKeys(KEY_EXIT);
        return;
    }
    L_TIMER_Start(s_pExitTimer, EXIT_HOLD_TICKS, 0, SEMA_TIMER_MENU_EXIT);
}

void vTakeMenuKeys(void)
{
    // Must come first: a timer still running from the last close would otherwise release EXIT
    // while the new menu is open. EXIT then stays counted as held, and vTakeKeys leaves it out.
    vKeepExitKey();
    vTakeKeys(KEYS_MENU_OPEN, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_MENU);
    vTakeKeys(KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_4, REGISTER_MENU);
}

// ---- Layers ----

void vRegisterLayer(DRAW_FUNCTION* pfnDraw, LAYER_ID layer)
{
    U_VIEW_bRegisterLayer(pfnDraw, layer, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
}

// ---- Data store ----

U32 u32Fetch(FOURCHARID key, U32 u32Default)
{
    U32 u32Value = 0;
    BOOLEAN bValid = FALSE;
    // A failed fetch and a value marked as not valid are treated alike: both give the caller's
    // default.
    if (!H_DATABASE_bFetchU32(key, &u32Value, &bValid, nullptr) || !bValid)
        return u32Default;
    return u32Value;
}

// An unreadable level shows what the advanced level shows, the level the
// task itself starts with when none was kept.
U32 u32UserLevel(void) { return u32Fetch(KEY_CUSR, M_ADVANCED); }

// ---- The visible list ----

void vList(MENU_ITEM* pFirst, bool bByLevel, U32 u32Level, bool bActiveOnly)
{
    // Appends to the list and does not clear it, so the caller sets the count to 0 first. Entries
    // beyond MAX_ACTIVE_MENU_ITEMS are dropped without notice, which keeps the array within its
    // bounds.
    for (MENU_ITEM* p = pFirst; p != nullptr && s_tMenu.s16NumActiveMenuItems < MAX_ACTIVE_MENU_ITEMS;
         p = p->pNextMenu) {
        // An entry is shown when its level is at or below the user's, so the advanced level also
        // shows the basic entries provided M_BASIC is the smaller value.
        if (bByLevel && (U32)p->activeLevel > u32Level)
            continue;
        if (bActiveOnly && !p->bActive)
            continue;
        s_tMenu.apActiveMenuList[s_tMenu.s16NumActiveMenuItems++] = p;
    }
}

// Finds an entry by its address without reading through the pointer, so an entry remembered from
// an earlier list may be passed even if it no longer appears. Gives -1 for null or not found.
S32 s32Position(const MENU_ITEM* pItem)
{
    if (pItem == nullptr)
        return -1;
    for (S32 i = 0; i < s_tMenu.s16NumActiveMenuItems; ++i)
        if (s_tMenu.apActiveMenuList[i] == pItem)
            return i;
    return -1;
}

// A tab is active when it has a title and the user's level reaches its own. The last active index
// is collected in the same pass; it is 0 when no tab is active, so it does not by itself prove
// that tab 0 can be shown.
void vRecomputeTabs(U32 u32Level)
{
    s_tMenu.s32LastTabIndex = 0;
    for (int i = 0; i < NUM_TAB_PRIORITIES; ++i) {
        MENU_TAB& tab = s_tMenu.aMainMenuTabs[i];
        tab.bTabActive = tab.pTabTitle != nullptr && u32Level >= (U32)tab.activeLevel;
        if (tab.bTabActive)
            s_tMenu.s32LastTabIndex = i;
    }
}

// The window never runs past the visible entries: a list that fits the
// window shows from its first entry, and one that does not ends its window
// at its last entry at the latest.
void vFitWindow(void)
{
    const S32 n = s_tMenu.s16NumActiveMenuItems;
    if (s_tMenu.eActiveMenu == QUICK_SETUP_MENU) {
        s_tMenu.s32TopMenuItem = 0;
        // The quick-setup menu has three rows and doesn't scroll. An empty list gives a bottom of
        // -1, so a loop from top to bottom draws nothing.
        s_tMenu.s32BottomMenuItem = std::min<S32>(n, QUICK_MENU_ROWS) - 1;
        return;
    }
    S32* pTop = ps32WindowTop();
    if (n == 0) {
        s_tMenu.s32BottomMenuItem = *pTop;
    } else if (n <= HOT_MENU_ROWS) {
        *pTop = 0;
        s_tMenu.s32BottomMenuItem = n - 1;
    } else {
        *pTop = std::max<S32>(*pTop, 0);
        // The longer list shows nine rows from the top. With 12 entries and a top of 5 the bottom
        // would be 13, past the last index 11; the bottom then becomes 11 and the top 12 - 9 = 3,
        // which again makes nine rows.
        s_tMenu.s32BottomMenuItem = *pTop + HOT_MENU_ROWS - 1;
        if (s_tMenu.s32BottomMenuItem > n - 1) {
            s_tMenu.s32BottomMenuItem = n - 1;
            *pTop = n - HOT_MENU_ROWS;
        }
    }
}

// The bound is the size of the array and not the number of visible entries, so the result may be
// left over from an earlier list. That is enough for vRebuildKeeping, which only looks for the
// address in the new list; use pHighlightedItem for an entry that is to be read or changed.
const MENU_ITEM* pListEntryAtHighlight(void)
{
    const S32 i = s_tMenu.s32ActiveMenuItemIndex;
    return i >= 0 && i < MAX_ACTIVE_MENU_ITEMS ? s_tMenu.apActiveMenuList[i] : nullptr;
}

// ---- Opening ----

S32 s32FindHotMenu(LAYER_ID view, SPLIT_WINDOW_TYPE pane, bool bFullWindowToo)
{
    // The first slot that fits wins. When a full-window menu is accepted too, slot order decides
    // between it and one made for the pane: a full-window menu in slot 2 is taken before an exact
    // match in slot 5. View 0 marks an empty slot and never matches.
    for (S32 i = 0; i < NUM_HOT_MENUS; ++i) {
        const HOT_MENU& hot = s_tMenu.aHotMenus[i];
        if (hot.view == view && hot.view != 0 &&
            (hot.type == pane || (bFullWindowToo && hot.type == SPLIT_FULL_WINDOW)))
            return i;
    }
    return -1;
}

// Renews the display strings of a whole chain of entries, including those the user's level hides,
// because it follows the registered chain and not the visible list.
void vRefreshAll(MENU_ITEM* pFirst)
{
    for (MENU_ITEM* p = pFirst; p != nullptr; p = p->pNextMenu)
        T_MENU_vUpdateDisplayStrings(p, TRUE);
}

// The caller checks the slot and takes the keys. The slot and the active menu are set before the
// list is rebuilt, because the rebuild reads both to find the chain to show.
void vOpenHotMenu(S32 s32Slot, bool bRefresh)
{
    HOT_MENU& hot = s_tMenu.aHotMenus[s32Slot];
    s_tMenu.s32ActiveHotMenu = s32Slot;
    s_tMenu.s32ActiveMenuItemIndex = hot.lastUsedMenuItem;
    vSetActiveMenu(EXPRESS_MENU);
    T_MENU_vUpdateActiveMenuList();
    if (bRefresh)
        vRefreshAll(hot.pFirstItem);
    vRegisterLayer(T_MENU_vDrawHotMenuLayer, EXPRESS_MENU_LAYER);
}

// Cmd 27's opening half, and Cmd 28's: the single-centred menu just built.
void vOpenSingleCenteredMenu(BOOLEAN bDisplayMenu, BOOLEAN bLoopSelection)
{
    // The wish is kept in the menu itself as well, because each rebuild sets bLoopSelections to
    // FALSE and restores it from there for this kind of menu.
    s_tMenu.aSingleCenteredMenus[0].bLoopSelection = bLoopSelection;
    s_tMenu.bLoopSelections = bLoopSelection;
    s_tMenu.s32MenuLevel = 0;
    s_tMenu.s32ActiveSingleCenteredMenu = 0;
    s_tMenu.s32TopSingleCenteredMenuItem = 0;
    s_currentSingleCenteredMenuTopOffset = 0;
    vSetActiveMenu(SINGLE_CENTERED_MENU);
    s_tMenu.s32ActiveMenuItemIndex = 0;
    T_MENU_vUpdateActiveMenuList();
    // The menu can be open without being drawn. Then no layer is registered, and only the
    // highlighted entry's string is renewed, so that its value is current for a reader such as
    // T_MENU_vGetSelection.
    if (bDisplayMenu) {
        vRegisterLayer(T_MENU_vDrawSubMenuLayer, SUB_MENU_LAYER);
    } else if (MENU_ITEM* pItem = pHighlightedItem()) {
        T_MENU_vUpdateDisplayStrings(pItem, TRUE);
    }
}

MENU_ITEM* pFindByTitle(MENU_ITEM* pFirst, const TEXT_TABLE* pTitle)
{
    for (MENU_ITEM* p = pFirst; p != nullptr; p = p->pNextMenu)
        if (p->pMenuTitle == pTitle)
            return p;
    return nullptr;
}

// Finds the registered entry from which the single-centred menu is built. With no location it
// looks through the non-empty hot menus of the given view, whatever their pane; otherwise the
// location names a tab or a registered sub menu, tabs first.
MENU_ITEM* pFindSingleCenteredSource(const MSG_ACTIVATE_SINGLE_CENTERED_MENU* pMsg)
{
    const TEXT_TABLE* pName = pMsg->pSingleCenteredMenuName;
    if (pName == nullptr)
        return nullptr;
    if (pMsg->pMenuLocation == nullptr) {
        for (HOT_MENU& hot : s_tMenu.aHotMenus) {
            if (hot.view == 0 || hot.view != pMsg->eCurrentView || hot.numMenuItems <= 0)
                continue;
            if (MENU_ITEM* p = pFindByTitle(hot.pFirstItem, pName))
                return p;
        }
        return nullptr;
    }
    // The first tab or sub menu bearing the location's name settles the search. If the entry is
    // not in it the result is null, and later ones are not tried.
    for (MENU_TAB& tab : s_tMenu.aMainMenuTabs)
        if (tab.pTabTitle == pMsg->pMenuLocation)
            return pFindByTitle(tab.pFirstItem, pName);
    for (int i = 0; i <= s_tMenu.s32SubMenuIndex && i < NUM_SUB_MENUS; ++i)
        if (s_tMenu.aSubMenus[i].menuRegistered && s_tMenu.aSubMenus[i].pSubMenuName == pMsg->pMenuLocation)
            return pFindByTitle(s_tMenu.aSubMenus[i].pFirstItem, pName);
    return nullptr;
}

void vActivateSingleCenteredMenu(const MSG_ACTIVATE_SINGLE_CENTERED_MENU* pMsg)
{
    // A request that comes while such a menu is open does not replace it, and one whose source
    // can't be found opens nothing. Both still ask for a frame.
    if (s_tMenu.eActiveMenu != SINGLE_CENTERED_MENU) {
        if (const MENU_ITEM* pSource = pFindSingleCenteredSource(pMsg)) {
            T_MENU_vBuildSingleCenteredMenu(pSource);
            vOpenSingleCenteredMenu(pMsg->bDisplayMenu, pMsg->bLoopSelection);
        }
    }
    vRequestFrame(false);
}

// Opens a floating menu by name. An unknown name or a menu without entries leaves the open menu,
// the keys and the layers as they are; a request while a floating menu is open is dropped
// altogether.
void vActivateFloatingMenu(const MSG_ACTIVATE_FLOATING_MENU* pMsg)
{
    if (s_tMenu.eActiveMenu == FLOATING_MENU)
        return;
    int nSlot = -1;
    for (int i = 0; i < NUM_FLOATING_MENUS && nSlot < 0; ++i)
        if (pMsg->pFloatingMenuName != nullptr &&
            s_tMenu.aFloatingMenus[i].pFloatingMenuName == pMsg->pFloatingMenuName)
            nSlot = i;
    if (nSlot >= 0 && s_tMenu.aFloatingMenus[nSlot].numMenuItems > 0) {
        s_tMenu.s32ActiveFloatingMenu = nSlot;
        s_currentFloatingMenuTopOffset = 0;
        s_tMenu.s32TopFloatingMenuItem = 0;
        vSetActiveMenu(FLOATING_MENU);
        s_tMenu.s32MenuLevel = 0;
        s_tMenu.s32ActiveMenuItemIndex = 0;
        s_tMenu.bMenuItemActive = TRUE;
        // Must follow vSetActiveMenu and s32ActiveFloatingMenu, which tell the rebuild what to
        // list. It always puts a floating menu's highlight and window back to the first row.
        T_MENU_vUpdateActiveMenuList();
        vTakeMenuKeys();
        vRegisterLayer(T_MENU_vDrawSubMenuLayer, SUB_MENU_LAYER);
    }
    vRequestFrame(false);
}

// An info menu that is not registered has nothing to show and no name to
// head it with: the request changes nothing.
void vActivateInfoMenu(const MSG_ACTIVATE_INFO_MENU* pMsg)
{
    if (s_tMenu.eActiveMenu == INFO_MENU)
        return;
    S32 s32Slot = -1;
    for (S32 i = 0; i <= s_tMenu.s32InfoMenuIndex && i < NUM_INFO_MENUS && s32Slot < 0; ++i)
        if (pMsg->pInfoMenuName != nullptr && s_tMenu.aInfoMenus[i].pInfoMenuName == pMsg->pInfoMenuName)
            s32Slot = i;
    if (s32Slot < 0)
        return;
    // A null title list counts as empty whatever number came with it, so the loop below never
    // reads through a null pointer.
    const U32 u32Listed = pMsg->pActiveMenus != nullptr ? pMsg->u8numActiveMenus : 0;
    s_tMenu.s32ActiveInfoMenu = s32Slot;
    // A first value from the number of titles asked for, which the rebuild lowers to what is
    // really listed. Five titles with only three visible entries give 4 here and 2 afterwards.
    s_tMenu.s32BottomInfoMenuItem = (S32)u32Listed - 1;
    // Every entry's flag is set anew, so none stays on from an earlier request. This has to happen
    // before the list is rebuilt, because info menus list only entries whose flag is set.
    for (MENU_ITEM* p = s_tMenu.aInfoMenus[s32Slot].pFirstItem; p != nullptr; p = p->pNextMenu) {
        p->bActive = FALSE;
        for (U32 i = 0; i < u32Listed; ++i)
            if (pMsg->pActiveMenus[i] == p->pMenuTitle)
                p->bActive = TRUE;
    }
    vSetActiveMenu(INFO_MENU);
    s_tMenu.s32MenuLevel = 0;
    s_currentInfoMenuTopOffset = 0;
    s_tMenu.s32TopInfoMenuItem = 0;
    s_tMenu.s32ActiveMenuItemIndex = 0;
    s_tMenu.bMenuItemActive = TRUE;
    T_MENU_vUpdateActiveMenuList();
    vTakeMenuKeys();
    vRegisterLayer(T_MENU_vDrawSubMenuLayer, SUB_MENU_LAYER);
    vRequestFrame(false);
}

// ---- Closing ----

// The confirmation's layer is taken away only while it is up: closing the
// menus must not cost a layer mail for nothing.
void vDropConfirmation(void)
{
    if (s_tMenu.bConfirmActive)
        U_VIEW_bUnRegisterLayer(CONFIRM_MENU_LAYER);
    s_tMenu.bConfirmActive = FALSE;
}

// The common way to close. With bWillPopNewMenu the active menu is left as it was, and the caller
// must set the next one itself; this spares the data store a passing NO_MENU. With bExitAtOnce the
// EXIT key goes immediately instead of after the hold.
void vCloseMenus(BOOLEAN bWillPopNewMenu, bool bExitAtOnce)
{
    vDropConfirmation();
    U_VIEW_bUnRegisterLayer(SUB_MENU_LAYER);
    U_VIEW_bUnRegisterLayer(MAIN_MENU_LAYER);
    U_VIEW_bUnRegisterLayer(EXPRESS_MENU_LAYER);
    // EXIT is not in this mask. The branch below decides whether it goes now or with the timer.
    vReleaseKeys(KEYS_MENU_CLOSE);
    if (bExitAtOnce)
        vReleaseExitKeyNow();
    else
        vStartExitHold();
    // The highlight is saved and the open choice list closed while eActiveMenu still names the
    // closing menu. Once it is NO_MENU, pHighlightedItem returns null and the choice list would
    // stay marked as open.
    if (s_tMenu.eActiveMenu == EXPRESS_MENU && s_tMenu.s32ActiveHotMenu >= 0 &&
        s_tMenu.s32ActiveHotMenu < NUM_HOT_MENUS)
        s_tMenu.aHotMenus[s_tMenu.s32ActiveHotMenu].lastUsedMenuItem = s_tMenu.s32ActiveMenuItemIndex;
    if (MENU_ITEM* pItem = pHighlightedItem(); pItem != nullptr && bChoiceListOpen(pItem))
        vCloseChoiceList(pItem);
    s_tMenu.bRepeatActive = FALSE;
    if (!bWillPopNewMenu)
        vSetActiveMenu(NO_MENU);
    s_tMenu.bConfirmActive = FALSE;
    for (MENU_ITEM*& pCalling : s_tMenu.apSubMenuCallingItem)
        pCalling = nullptr;
    s_tMenu.s32MenuLevel = 0;
}

// ---- Mails ----

void vHandleNewData(const MESSAGE_NEW_DATA* pData)
{
    switch (pData->FourCharId) {
    case KEY_SLNG:
    // A new user level changes which entries and tabs may be seen, so the list must be built
    // again. The entry under the highlight is passed along so that the rebuild can keep it where
    // the menu's kind allows.
    case KEY_CUSR:
        T_MENU_vUpdateActiveMenuList();
        break;
    case KEY_CVEW:
    case KEY_CVAS:
        if (s_tMenu.eActiveMenu == EXPRESS_MENU) {
            // The hot menu of the new view and pane, exactly; without one
            // slot 0 is shown. The item highlighted before belongs to the
            // other menu, so the new one shows its own last highlight.
            const S32 s32Slot = s32FindHotMenu(currentView(), currentPane(), false);
            s_tMenu.s32ActiveHotMenu = s32Slot >= 0 ? s32Slot : 0;
            s_tMenu.bShowMenuList = TRUE;
            s_tMenu.s32TopMenuItem = 0;
            // Null, because no entry of the old menu is to be kept. The rebuild puts the highlight
            // at 0, and only afterwards is the new menu's own last position checked against the
            // new count; a position that is no longer listed becomes 0.
            vRebuildKeeping(nullptr);
            const S32 s32Last = s_tMenu.aHotMenus[s_tMenu.s32ActiveHotMenu].lastUsedMenuItem;
            s_tMenu.s32ActiveMenuItemIndex = s32Last >= 0 && s32Last < s_tMenu.s16NumActiveMenuItems ? s32Last : 0;
            vFitWindow();
        }
        break;
    case KEY_IPCS:
        if (T_UI_UPCALLS_bGPSDetected())
            L_SEMA_Signal(SEMA_GPS_DETECTED);
        T_MENU_vUpdateActiveMenuList();
        break;
    default:
        break;
    }
}

// Keeps the user level under SUSR, from where vRunSystem takes it at the next start. Anything but
// advanced, including an unreadable level, is stored as basic. MENU is released by name because it
// is not among the counted keys.
void vShutdown(void)
{
    H_DATABASE_bUpdateValueU32(KEY_SUSR, u32Fetch(KEY_CUSR, M_BASIC) == M_ADVANCED ? M_ADVANCED : M_BASIC,
                               P_NORMAL);
    T_MENU_vDoRemoveMenus(FALSE);
    U_KEYBOARD_bUnregisterKeys(MENU_MAILBOX, KEY_MENU);
}

// Goes back to the first tab that is active, or tab 0 if none is, and to the advanced level. An
// open quick-setup menu is left alone; other menus are closed.
void vResetPos(void)
{
    s_tMenu.s32ActiveTab = 0;
    for (int i = 0; i < NUM_TAB_PRIORITIES; ++i)
        if (s_tMenu.aMainMenuTabs[i].bTabActive) {
            s_tMenu.s32ActiveTab = i;
            break;
        }
    H_DATABASE_bUpdateValueU32(KEY_CUSR, M_ADVANCED, P_NORMAL);
    if (s_tMenu.eActiveMenu != QUICK_SETUP_MENU)
        T_MENU_vDoRemoveMenus(FALSE);
}

// Start of normal operation. The point-of-sale state always begins at the advanced level and
// ignores the kept one; otherwise the kept level applies, or advanced if it can't be fetched.
void vRunSystem(void)
{
    U32 u32Level = M_ADVANCED;
    if (u32Fetch(KEY_CCST, 0) != STATE_POINT_OF_SALE) {
        U32 u32Kept = 0;
        if (H_DATABASE_bFetchU32(KEY_SUSR, &u32Kept, nullptr, nullptr))
            u32Level = u32Kept;
    }
    H_DATABASE_bUpdateValueU32(KEY_CUSR, u32Level, P_NORMAL);
    H_DATABASE_bRegisterForDataWithConditions(KEY_CUSR, MENU_MAILBOX, TRUE, FALSE, FALSE);
    // Registered directly and not through vTakeKeys, so it stays out of s_u32KeysHeld and closing
    // a menu does not release it.
    U_KEYBOARD_bRegisterKeys(MENU_MAILBOX, KEY_MENU, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_EXCLUSIVE);
    U_MENU_bRegisterMainSelectorMenu(&User_Mode, T_MENU_pSetupTabName, MENU_USER_MODE, KEY_CUSR, 2,
                                     User_Mode_Choices, User_Mode_Values, M_BASIC);
}

void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error(SOURCE_FILE, u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

// Prepares the state at the task's start. The held keys and the exit timer are only forgotten
// here, not given back, so it must not run once a key or a timer has been taken.
void vResetState(void)
{
    s_tMenu.s16NumActiveMenuItems = 0;
    memset(static_cast<void*>(s_tMenu.apActiveMenuList), 0, sizeof s_tMenu.apActiveMenuList);
    s_tMenu.bMenuItemActive = FALSE;
    s_tMenu.s32ActiveHotMenu = 0;
    s_tMenu.s32TopMenuItem = s_tMenu.s32BottomMenuItem = s_tMenu.s32TopSubMenuItem = 0;
    s_tMenu.s32TopInfoMenuItem = s_tMenu.s32BottomInfoMenuItem = 0;
    s_tMenu.s32TopFloatingMenuItem = s_tMenu.s32TopSingleCenteredMenuItem = 0;
    s_currentTopOffset = s_currentSubMenuTopOffset = s_currentInfoMenuTopOffset = 0;
    s_currentFloatingMenuTopOffset = s_currentSingleCenteredMenuTopOffset = 0;
    s_tMenu.s32MenuLevel = 0;
    // Runs up to and including MAX_SUB_MENU_LEVELS: level 0 is the menu opened first, and the sub
    // menus use the levels from 1 to the maximum.
    for (int i = 0; i <= MAX_SUB_MENU_LEVELS; ++i) {
        s_tMenu.aeCallingMenu[i] = NO_MENU;
        s_tMenu.as32ActiveSubMenu[i] = 0;
        s_tMenu.apSubMenuCallingItem[i] = nullptr;
        s_tMenu.aMenuItemRange[i] = {};
    }
    s_tMenu.s32ActiveInfoMenu = -1;
    s_tMenu.s32ActiveSingleCenteredMenu = 0;
    s_tMenu.bConfirmActive = s_tMenu.bRepeatActive = s_tMenu.bShowMenuList = s_tMenu.bMenuHidden = FALSE;
    s_tMenu.bQuickConfigMenuDisplayed = s_tMenu.bReadoutMenuActivate = FALSE;
    s_tMenu.bLoopSelections = s_tMenu.bActivatingMainMenu = FALSE;
    s_tMenu.u32LastMainMenuIndex = 0;
    s_tMenu.u64Timer = 0;
    s_tMenu.u32LastCursorDown = CURSOR_UP;
    s_u32KeysHeld = 0;
    s_pExitTimer = nullptr;
    s_bExitTimerDisowned = false;
}

} // namespace

const TEXT_TABLE* const T_MENU_pSetupTabName = &Setup_Tab;
const TEXT_TABLE* const T_MENU_pHiddenSuffix = &Hidden_Text;

// ---- Shared helpers ----

namespace t_menu {

void vGoodClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
void vBadClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }

void vRequestFrame(bool bExpedited)
{
    if (bExpedited)
        T_VIEW_vRequestExpeditedViewUpdate();
    else
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Changes the active menu and publishes it as CMNU in one step, so that readers of the data store
// see the same menu as this task.
void vSetActiveMenu(ACTIVE_MENU eMenu)
{
    s_tMenu.eActiveMenu = eMenu;
    H_DATABASE_bUpdateValueU32(KEY_CMNU, (U32)eMenu, P_NORMAL);
}

// The range test relies on the order of ACTIVE_MENU: the hot menu's sub menu and the main menu's
// four sub-menu levels must stay next to each other. The info menu's sub menu lies outside the
// range and is tested on its own.
bool bIsSubMenuLevel(ACTIVE_MENU eMenu)
{
    return (eMenu >= EXPRESS_SUB_MENU && eMenu <= MAIN_SUB_MENU_3) || eMenu == INFO_SUB_MENU;
}

bool bIsMainSubMenuLevel(ACTIVE_MENU eMenu) { return eMenu >= MAIN_SUB_MENU && eMenu <= MAIN_SUB_MENU_3; }

// The entry that keys and values act on, or null when there is none. In the main menu the
// highlight can be on the tabs; bMenuItemActive is then FALSE and the index means nothing. The
// index is checked against the visible count, so leftover pointers behind the list are never
// returned.
MENU_ITEM* pHighlightedItem(void)
{
    if (s_tMenu.eActiveMenu == NO_MENU || s_tMenu.eActiveMenu == MAIN_GRP_MENU ||
        (s_tMenu.eActiveMenu == MAIN_MENU && !s_tMenu.bMenuItemActive))
        return nullptr;
    const S32 i = s_tMenu.s32ActiveMenuItemIndex;
    return i >= 0 && i < s_tMenu.s16NumActiveMenuItems ? s_tMenu.apActiveMenuList[i] : nullptr;
}

void vResetReadoutSubMenuStatus(void)
{
    T_UI_UPCALLS_vResetReadoutSubMenuStatus();
}

LAYER_ID currentView(void)
{
    // Starts at 0, the view number s32FindHotMenu never matches, so a view that can't be read
    // leads to no hot menu rather than to a wrong one.
    S32 s32View = 0;
    H_DATABASE_bFetchS32(KEY_CVEW, &s32View, nullptr, nullptr);
    return s32View;
}

SPLIT_WINDOW_TYPE currentPane(void)
{
    S32 s32Pane = SPLIT_FULL_WINDOW;
    H_DATABASE_bFetchS32(KEY_CVAS, &s32Pane, nullptr, nullptr);
    return (SPLIT_WINDOW_TYPE)s32Pane;
}

void vShowConfirmation(void)
{
    s_tMenu.bConfirmActive = TRUE;
    vRegisterLayer(T_MENU_vDrawConfirmMenuLayer, CONFIRM_MENU_LAYER);
}

void vCancelConfirmation(void)
{
    s_tMenu.bConfirmActive = FALSE;
    U_VIEW_bUnRegisterLayer(CONFIRM_MENU_LAYER);
}

// The control type decides which member of the parameters is read. Types without a choice list
// always count as closed.
bool bChoiceListOpen(const MENU_ITEM* pItem)
{
    switch (pItem->control) {
    case M_SUB_MENU:
    case M_SUB_MENU_HOT:
        return pItem->parameters.subMenu.bIsActive;
    case M_ACTION_LIST:
    case M_ACTION_LIST_SHRUNKEN:
        return pItem->parameters.actionList.bIsActive;
    default:
        return false;
    }
}

void vCloseChoiceList(MENU_ITEM* pItem)
{
    switch (pItem->control) {
    case M_SUB_MENU:
    case M_SUB_MENU_HOT:
        pItem->parameters.subMenu.bIsActive = FALSE;
        break;
    case M_ACTION_LIST:
    case M_ACTION_LIST_SHRUNKEN:
        pItem->parameters.actionList.bIsActive = FALSE;
        break;
    // Returns before the line that clears the value: for other controls the value is not a
    // position in a list and must survive.
    default:
        return;
    }
    pItem->value.RawSlot = 0;
}

// Builds the visible list of the active menu from its registered chain. Hot and info menus follow
// the entry pKeep to its new position; main and sub menus keep the index as long as it is still in
// range; floating and single-centred menus start again at the first row. With no menu open the
// list is simply empty.
void vRebuildKeeping(const MENU_ITEM* pKeep)
{
    // Taken before the cases below change the index; the info menu needs the old row to work out
    // its window.
    const S32 s32PrevIndex = s_tMenu.s32ActiveMenuItemIndex;
    s_tMenu.s16NumActiveMenuItems = 0;
    s_tMenu.bLoopSelections = FALSE;
    const U32 u32Level = u32UserLevel();
    switch (s_tMenu.eActiveMenu) {
    case QUICK_SETUP_MENU:
        // The only list built without regard to the user's level: the quick-setup menu shows all
        // its entries to everyone.
        vList(s_tMenu.tQuickMenu.pFirstItem, false, 0, false);
        s_tMenu.s32TopMenuItem = 0;
        break;
    case EXPRESS_MENU: {
        if (s_tMenu.s32ActiveHotMenu >= 0 && s_tMenu.s32ActiveHotMenu < NUM_HOT_MENUS)
            vList(s_tMenu.aHotMenus[s_tMenu.s32ActiveHotMenu].pFirstItem, true, u32Level, false);
        const S32 s32Pos = s32Position(pKeep);
        s_tMenu.s32ActiveMenuItemIndex = s32Pos >= 0 ? s32Pos : 0;
        break;
    }
    case MAIN_MENU:
        vRecomputeTabs(u32Level);
        if (s_tMenu.s32ActiveTab >= 0 && s_tMenu.s32ActiveTab < NUM_TAB_PRIORITIES &&
            s_tMenu.aMainMenuTabs[s_tMenu.s32ActiveTab].bTabActive)
            vList(s_tMenu.aMainMenuTabs[s_tMenu.s32ActiveTab].pFirstItem, true, u32Level, false);
        // An index still in range stays, even if another entry now stands there. When it is out of
        // range, for instance because the tab became inactive and lists nothing, the highlight
        // goes back to the tabs.
        if (s_tMenu.s32ActiveMenuItemIndex >= 0 && s_tMenu.s32ActiveMenuItemIndex < s_tMenu.s16NumActiveMenuItems) {
            if (s_tMenu.s16NumActiveMenuItems <= HOT_MENU_ROWS)
                s_tMenu.s32TopMenuItem = 0;
        } else {
            s_tMenu.bMenuItemActive = FALSE;
            s_tMenu.s32ActiveMenuItemIndex = 0;
            s_tMenu.s32TopMenuItem = 0;
        }
        break;
    case EXPRESS_SUB_MENU:
    case MAIN_SUB_MENU:
    case MAIN_SUB_MENU_1:
    case MAIN_SUB_MENU_2:
    case MAIN_SUB_MENU_3:
    case INFO_SUB_MENU: {
        // The slot comes from the current level's record, so the level and as32ActiveSubMenu must
        // be set before a sub menu is rebuilt. A level out of range gives -1 and an empty list.
        const S32 s32Slot = s_tMenu.s32MenuLevel >= 0 && s_tMenu.s32MenuLevel <= MAX_SUB_MENU_LEVELS
                                ? s_tMenu.as32ActiveSubMenu[s_tMenu.s32MenuLevel]
                                : -1;
        if (s32Slot >= 0 && s32Slot < NUM_SUB_MENUS)
            vList(s_tMenu.aSubMenus[s32Slot].pFirstItem, true, u32Level, false);
        if (s_tMenu.s32ActiveMenuItemIndex < 0 || s_tMenu.s32ActiveMenuItemIndex >= s_tMenu.s16NumActiveMenuItems) {
            s_tMenu.s32ActiveMenuItemIndex = 0;
            s_tMenu.s32TopSubMenuItem = 0;
        }
        break;
    }
    case INFO_MENU: {
        if (s_tMenu.s32ActiveInfoMenu >= 0 && s_tMenu.s32ActiveInfoMenu < NUM_INFO_MENUS)
            vList(s_tMenu.aInfoMenus[s_tMenu.s32ActiveInfoMenu].pFirstItem, true, u32Level, true);
        const S32 s32Pos = s32Position(pKeep);
        if (s32Pos >= 0) {
            // Keeps the entry on the same screen row. With the highlight at 11 and the top at 8 it
            // is three rows down; if the entry moves to 10 the top becomes 7. When the new
            // position leaves no room for that distance the window starts at 0, and vFitWindow
            // still has the last word.
            const S32 s32Distance = s32PrevIndex - s_tMenu.s32TopInfoMenuItem;
            s_tMenu.s32TopInfoMenuItem = s32Distance >= 0 && s32Distance < s32Pos ? s32Pos - s32Distance : 0;
            s_tMenu.s32ActiveMenuItemIndex = s32Pos;
        } else {
            s_tMenu.s32ActiveMenuItemIndex = 0;
            s_tMenu.s32TopInfoMenuItem = 0;
        }
        // Titles asked for that are not listed leave no rows behind.
        s_tMenu.s32BottomInfoMenuItem = std::min<S32>(s_tMenu.s32BottomInfoMenuItem, s_tMenu.s16NumActiveMenuItems - 1);
        // The lowered bottom can be -1 for an empty list; the inner maximum stops the top from
        // following it below 0.
        s_tMenu.s32TopInfoMenuItem =
            std::min<S32>(s_tMenu.s32TopInfoMenuItem, std::max<S32>(s_tMenu.s32BottomInfoMenuItem, 0));
        break;
    }
    case FLOATING_MENU:
        if (s_tMenu.s32ActiveFloatingMenu >= 0 && s_tMenu.s32ActiveFloatingMenu < NUM_FLOATING_MENUS)
            vList(s_tMenu.aFloatingMenus[s_tMenu.s32ActiveFloatingMenu].pFirstItem, true, u32Level, true);
        s_tMenu.s32ActiveMenuItemIndex = 0;
        s_tMenu.s32TopFloatingMenuItem = 0;
        s_currentFloatingMenuTopOffset = 0;
        break;
    case SINGLE_CENTERED_MENU:
        vList(s_tMenu.aSingleCenteredMenus[0].pFirstItem, true, u32Level, true);
        s_tMenu.s32ActiveMenuItemIndex = 0;
        s_tMenu.s32TopSingleCenteredMenuItem = 0;
        s_currentSingleCenteredMenuTopOffset = 0;
        s_tMenu.bLoopSelections = s_tMenu.aSingleCenteredMenus[0].bLoopSelection;
        break;
    default:
        break;
    }
    // Last, because it needs the final count and the top chosen above.
    vFitWindow();
}

// Gives the address of the variable, so that callers such as vFitWindow can move the window of
// whichever menu is active. The pointer is right only until eActiveMenu changes.
S32* ps32WindowTop(void)
{
    switch (s_tMenu.eActiveMenu) {
    case INFO_MENU:
        return &s_tMenu.s32TopInfoMenuItem;
    case FLOATING_MENU:
        return &s_tMenu.s32TopFloatingMenuItem;
    case SINGLE_CENTERED_MENU:
        return &s_tMenu.s32TopSingleCenteredMenuItem;
    default:
        return bIsSubMenuLevel(s_tMenu.eActiveMenu) ? &s_tMenu.s32TopSubMenuItem : &s_tMenu.s32TopMenuItem;
    }
}

// Only the info menu has a bottom of its own, because its length also depends on the titles asked
// for. The other kinds share one.
S32* ps32WindowBottom(void)
{
    return s_tMenu.eActiveMenu == INFO_MENU ? &s_tMenu.s32BottomInfoMenuItem : &s_tMenu.s32BottomMenuItem;
}

// Without a start-up task to do it, the menu task lets the quick-setup
// menu's keys and layer go itself.
void vRemoveQuickConfigMenu(void)
{
    if (!T_UI_UPCALLS_bRemoveQuickConfigMenu()) {
        U_KEYBOARD_bUnregisterKeys(MENU_MAILBOX, KEYS_QUICK_MENU_REMOVED);
        U_VIEW_bUnRegisterLayer(QUICK_CONFIGURE_LAYER);
        vRequestFrame(false);
    }
    // Done on both paths: whoever released the keys, they are gone, and a count left standing
    // would stop vTakeKeys from registering them for the next menu.
    s_u32KeysHeld &= ~KEYS_QUICK_MENU_REMOVED;
    s_tMenu.bQuickConfigMenuDisplayed = FALSE;
    s_tMenu.eActiveMenu = NO_MENU;
}

// A disowned timer still exists but holds nothing any more, so it doesn't count as a running hold.
bool bExitHoldRunning(void) { return s_pExitTimer != nullptr && !s_bExitTimerDisowned; }

// Ends the hold early from any thread. In another task the key goes now, while the timer is only
// disowned and is given back later by the menu task.
void vReleaseExitKeyNow(void)
{
    vReleaseKeys(KEY_EXIT);
    vDropExitTimer();
}

} // namespace t_menu

// ---- Set-up and the loop ----

void T_MENU_vInit(void)
{
    // The registry comes first, then the state and the hooks under the lock, and only then the
    // mailbox is published and data registered for, so other tasks find the menus ready to use.
    T_MENU_vInitRegistry();
    L_MUTEX_LockWait(RES_MENU);
    vResetState();
    // Static, so that the table outlives this call. Through it the registry reaches the functions
    // here that rebuild the list, renew strings and open the single-centred menu.
    static const T_MENU_REGISTRY_HOOKS hooks = {T_MENU_vUpdateActiveMenuList, T_MENU_vUpdateDisplayStrings,
                                                vOpenSingleCenteredMenu};
    T_MENU_vInstallRegistryHooks(&hooks);
    L_MUTEX_Unlock(RES_MENU);

    // A true result means the entry could not be claimed for this task. Without its mailbox entry
    // the task can't be reached, so the unit is reset.
    if (H_DATABASE_bUpdateEverythingU32(KEY_TMNU, (U32)MENU_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER))
        vFatal(6349, "Somebody else registered the Menu Task Maibox");
    for (FOURCHARID key : {KEY_SLNG, KEY_CVEW, KEY_CVAS, KEY_IPCS})
        H_DATABASE_bRegisterForDataWithConditions(key, MENU_MAILBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bUpdateValueU32(KEY_CMNU, NO_MENU, P_DEFAULT_SETTING);
}

void T_MENU_vHandleMail(MSGHEADER* pHeader)
{
    GENERIC_MESSAGE* pMsg = reinterpret_cast<GENERIC_MESSAGE*>(pHeader);
    L_MUTEX_LockWait(RES_MENU);
    // The registry sees each mail first, and only what it doesn't handle reaches the switch. CUSR
    // notices arrive only after vRunSystem has registered for them.
    if (!T_MENU_bHandleRegistryMail(pMsg)) {
        switch (pMsg->Cmd) {
        case CMD_ID_SHUTDOWN:
            vShutdown();
            break;
        case CMD_ID_NEW_DATA:
            vHandleNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pMsg));
            break;
        case CMD_ID_RESET_POS:
            vResetPos();
            break;
        case CMD_ID_ACTIVATE_FLOATING_MENU:
            vActivateFloatingMenu(reinterpret_cast<const MSG_ACTIVATE_FLOATING_MENU*>(pMsg));
            break;
        case CMD_ID_ACTIVATE_SINGLE_CENTERED_MENU:
            vActivateSingleCenteredMenu(reinterpret_cast<const MSG_ACTIVATE_SINGLE_CENTERED_MENU*>(pMsg));
            break;
        case CMD_ID_ACTIVATE_INFO_MENU:
            vActivateInfoMenu(reinterpret_cast<const MSG_ACTIVATE_INFO_MENU*>(pMsg));
            break;
        case CMD_ID_CLEAR_MENU:
            T_MENU_vDoRemoveMenus(FALSE);
            T_UI_UPCALLS_vNavGroupShutdown();
            break;
        case CMD_ID_HIDE_MENU:
            s_tMenu.bMenuHidden = TRUE;
            break;
        case CMD_ID_RESTORE_MENU:
            s_tMenu.bMenuHidden = FALSE;
            break;
        case CMD_ID_KEY_CHANGE: {
            const MSG_KEY_CHANGE* pKey = reinterpret_cast<const MSG_KEY_CHANGE*>(pMsg);
            if (pKey->key == KEY_EXIT && bExitHoldRunning())
                break; // the rest of a burst of EXIT presses that closed the menus
            // Any key that gets this far while a timer exists ends the hold first and is then
            // handled as usual, so the key press itself is not lost.
            if (s_pExitTimer != nullptr) {
                vReleaseExitKeyNow();
                L_SEMA_SetPending(SEMA_TIMER_MENU_EXIT);
            }
            T_MENU_vHandleKeys(pKey);
            break;
        }
        case CMD_ID_RUN_SYSTEM:
            vRunSystem();
            break;
        default:
            break;
        }
    }
    L_MUTEX_Unlock(RES_MENU);
    // The mail is released once, here, for every command. Handlers must not release it, nor keep a
    // pointer into it after they return.
    H_MEMORY_vDumpMail(pHeader);
}

void T_MENU_vExitTimerFired(void)
{
    L_MUTEX_LockWait(RES_MENU);
    // The signal may arrive after the timer was already dropped; then there is nothing to do. A
    // disowned timer is only given back, and EXIT is left alone because a menu opened since may be
    // using it.
    if (s_pExitTimer != nullptr && bInMenuTask()) {
        if (!s_bExitTimerDisowned)
            vReleaseKeys(KEY_EXIT);
        L_TIMER_Release(s_pExitTimer);
        s_pExitTimer = nullptr;
        s_bExitTimerDisowned = false;
    }
    L_MUTEX_Unlock(RES_MENU);
}

void T_MENU_vMain(void)
{
    static const SEMA waitList[] = {SEMA_MBOX_MENU, SEMA_TIMER_MENU_EXIT, 0};
    T_MENU_vInit();
    for (;;) {
        const SEMA fired = L_SEMA_WaitMultiple(waitList);
        if (fired == SEMA_TIMER_MENU_EXIT) {
            T_MENU_vExitTimerFired();
        } else if (fired == SEMA_MBOX_MENU) {
            // Empties the mailbox before waiting again, so that several mails behind one signal
            // are all handled. An exit timer firing meanwhile is dealt with after the last of
            // them.
            while (MSGHEADER* pHeader = L_MBOX_Receive(MENU_MAILBOX))
                T_MENU_vHandleMail(pHeader);
        }
    }
}

// ---- Entry points of other tasks ----

void T_MENU_vRemoveMenus(void)
{
    L_MUTEX_LockWait(RES_MENU);
    T_MENU_vDoRemoveMenus(FALSE);
    L_MUTEX_Unlock(RES_MENU);
}

// Only records which menu is active; the caller provides the list, the layer and the keys. For
// NO_MENU nothing is closed: layers and held keys stay as they are.
void T_MENU_vUpdateActivateMenu(ACTIVE_MENU activeMenu)
{
    L_MUTEX_LockWait(RES_MENU);
    if (activeMenu != NO_MENU)
        T_MENU_vDoRemoveMenus(TRUE);
    vSetActiveMenu(activeMenu);
    L_MUTEX_Unlock(RES_MENU);
}

// Sets the state, builds the list and registers the layer before taking the keys. The lock is held
// throughout, so a key mail arriving early waits until the menu is complete.
void T_MENU_vActivateQuickMenu(void)
{
    L_MUTEX_LockWait(RES_MENU);
    s_tMenu.s32MenuLevel = 0;
    s_tMenu.s32ActiveMenuItemIndex = 0;
    vSetActiveMenu(QUICK_SETUP_MENU);
    s_tMenu.bShowMenuList = TRUE;
    s_tMenu.bQuickConfigMenuDisplayed = TRUE;
    s_tMenu.bMenuItemActive = TRUE;
    T_MENU_vUpdateActiveMenuList();
    vRegisterLayer(T_MENU_vDrawQuickMenuLayer, QUICK_CONFIGURE_LAYER);
    vKeepExitKey();
    vTakeKeys(KEYS_QUICK_MENU, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_CONTRAST);
    // Separate from the mask above because the cursor also needs its release and repeats reported,
    // while the other keys report only being pressed.
    vTakeKeys(KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_4, REGISTER_MENU);
    L_MUTEX_Unlock(RES_MENU);
}

// A view without a hot menu with items leaves the menus closed: an open
// menu is closed, and no key is kept for a menu that is not there.
void T_MENU_vActivateSpecifiedHotMenu(LAYER_ID view)
{
    L_MUTEX_LockWait(RES_MENU);
    s_tMenu.u64Timer = L_CLOCK_qwGetTimeInMillis();
    const SPLIT_WINDOW_TYPE pane = currentPane();
    const bool bWasOpen = s_tMenu.eActiveMenu != NO_MENU;
    // VIEW and EXIT are released here and registered afresh by vTakeMenuKeys if a menu opens
    // below. If none does they are already gone, which is why the closing branch needs no EXIT
    // hold.
    if (bWasOpen)
        vReleaseKeys(KEY_VIEW | KEY_EXIT);
    vDropConfirmation();
    U_VIEW_bUnRegisterLayer(SUB_MENU_LAYER);
    U_VIEW_bUnRegisterLayer(MAIN_MENU_LAYER);
    U_VIEW_bUnRegisterLayer(EXPRESS_MENU_LAYER);
    s_tMenu.bRepeatActive = FALSE;
    s_tMenu.bConfirmActive = FALSE;
    for (int i = 0; i <= MAX_SUB_MENU_LEVELS; ++i) {
        s_tMenu.aeCallingMenu[i] = NO_MENU;
        s_tMenu.apSubMenuCallingItem[i] = nullptr;
    }
    s_tMenu.s32MenuLevel = 0;
    s_tMenu.bShowMenuList = TRUE;
    const S32 s32Slot = s32FindHotMenu(view, pane, true);
    if (s32Slot >= 0 && s_tMenu.aHotMenus[s32Slot].numMenuItems > 0) {
        vTakeMenuKeys();
        vOpenHotMenu(s32Slot, false);
    } else if (bWasOpen) {
        vReleaseKeys(KEYS_MENU_CLOSE);
        vSetActiveMenu(NO_MENU);
    }
    L_MUTEX_Unlock(RES_MENU);
}

// The buffer must have room for MENU_VALUE_STRING_SIZE bytes, because strncpy fills the unused
// rest with zeros. It stays untouched when another menu or another entry is active, so the caller
// should put a default in it beforehand.
void T_MENU_vGetSelection(const TEXT_TABLE* pTitle, char* pcBuffer)
{
    if (pcBuffer == nullptr)
        return;
    L_MUTEX_LockWait(RES_MENU);
    MENU_ITEM* pItem = s_tMenu.eActiveMenu == SINGLE_CENTERED_MENU ? pHighlightedItem() : nullptr;
    if (pItem != nullptr && pItem->pMenuTitle == pTitle) {
        // The string is renewed first, because a menu opened without being shown is not kept
        // current by drawing.
        T_MENU_vUpdateDisplayStrings(pItem, TRUE);
        strncpy(pcBuffer, pItem->value_string, MENU_VALUE_STRING_SIZE - 1);
        pcBuffer[MENU_VALUE_STRING_SIZE - 1] = '\0';
    }
    L_MUTEX_Unlock(RES_MENU);
}

// Closes whichever menu is open, not only a single-centred one, and gives EXIT back immediately
// instead of holding it.
void T_MENU_vDoRemoveSingleCenteredMenu(void)
{
    L_MUTEX_LockWait(RES_MENU);
    vCloseMenus(FALSE, true);
    L_MUTEX_Unlock(RES_MENU);
}

void T_MENU_vRemoveHotMenuListIfActive(const TEXT_TABLE* pTitle)
{
    L_MUTEX_LockWait(RES_MENU);
    const MENU_ITEM* pItem = pHighlightedItem();
    // Acts only while the hot menu's list is hidden and the named entry is the highlighted one;
    // with the list on show the menu stays open.
    if (s_tMenu.eActiveMenu == EXPRESS_MENU && !s_tMenu.bShowMenuList && pItem != nullptr &&
        pItem->pMenuTitle == pTitle)
        T_MENU_vDoRemoveMenus(FALSE);
    L_MUTEX_Unlock(RES_MENU);
}

// ---- Opening, closing and the visible list ----

void T_MENU_vActivateHotMenu(void)
{
    s_tMenu.u64Timer = L_CLOCK_qwGetTimeInMillis();
    const LAYER_ID view = currentView();
    const SPLIT_WINDOW_TYPE pane = currentPane();
    s_tMenu.s32ActiveHotMenu = 0;
    s_tMenu.bShowMenuList = TRUE;
    s_tMenu.s32MenuLevel = 0;
    const S32 s32Slot = s32FindHotMenu(view, pane, true);
    // Taken before the choice, because neither vOpenHotMenu nor T_MENU_vActivateMainMenu takes
    // keys itself.
    vTakeMenuKeys();
    if (s32Slot >= 0 && s_tMenu.aHotMenus[s32Slot].numMenuItems > 0)
        vOpenHotMenu(s32Slot, true);
    else
        T_MENU_vActivateMainMenu();
}

// The hot menu's last highlight is kept only when the main menu opens from
// it: opened directly, no hot menu was shown.
void T_MENU_vActivateMainMenu(void)
{
    // Read before vSetActiveMenu overwrites it. The highlight must likewise be saved before it is
    // set to 0 further down.
    const bool bFromHotMenu = s_tMenu.eActiveMenu == EXPRESS_MENU;
    vSetActiveMenu(MAIN_MENU);
    s_tMenu.s32MenuLevel = 0;
    s_tMenu.s32TopMenuItem = 0;
    if (bFromHotMenu && s_tMenu.s32ActiveHotMenu >= 0 && s_tMenu.s32ActiveHotMenu < NUM_HOT_MENUS)
        s_tMenu.aHotMenus[s_tMenu.s32ActiveHotMenu].lastUsedMenuItem = s_tMenu.s32ActiveMenuItemIndex;
    s_tMenu.bActivatingMainMenu = TRUE;
    U_VIEW_bUnRegisterLayer(EXPRESS_MENU_LAYER);
    s_tMenu.bMenuItemActive = FALSE;
    s_tMenu.s32ActiveMenuItemIndex = 0;
    if (s_tMenu.s32ActiveTab >= 0 && s_tMenu.s32ActiveTab < NUM_TAB_PRIORITIES)
        vRefreshAll(s_tMenu.aMainMenuTabs[s_tMenu.s32ActiveTab].pFirstItem);
    vRegisterLayer(T_MENU_vDrawMainMenuLayer, MAIN_MENU_LAYER);
}

// Opens a registered sub menu one level below the current menu. The checks that can refuse it come
// before the level and the active menu change, so after a refusal the calling menu is still open
// and usable.
void T_MENU_vActivateSubMenu(S32 s32Slot)
{
    if (s32Slot < 0 || s32Slot >= NUM_SUB_MENUS || s_tMenu.aSubMenus[s32Slot].numMenuItems <= 0 ||
        !s_tMenu.aSubMenus[s32Slot].menuRegistered) {
        vBadClick();
        vResetReadoutSubMenuStatus();
        return;
    }
    // The per-level arrays end at MAX_SUB_MENU_LEVELS, and the level is raised before they are
    // written, so at the maximum there is no place left.
    if (s_tMenu.s32MenuLevel >= MAX_SUB_MENU_LEVELS) {
        vBadClick();
        return;
    }
    SUB_MENU& sub = s_tMenu.aSubMenus[s32Slot];
    const LAYER_ID view = currentView();
    // Has to be fetched now: after vSetActiveMenu and the reset of the index it would be an entry
    // of the new sub menu.
    MENU_ITEM* pCalling = pHighlightedItem();
    if (view >= FIRST_GAUGE_VIEW && view <= LAST_GAUGE_VIEW && pCalling != nullptr &&
        T_UI_UPCALLS_pSelectReadouts() != nullptr && pCalling->pMenuTitle == T_UI_UPCALLS_pSelectReadouts())
        s_tMenu.bReadoutMenuActivate = TRUE;

    const TEXT_TABLE* pName = sub.pSubMenuName;
    // Some radar sub menus need work done before they open, and are recognised by their name
    // table. The null test comes first so that a name the radar side doesn't supply can't match a
    // sub menu without a name.
    if (T_UI_UPCALLS_pRadarInstallation() != nullptr && pName == T_UI_UPCALLS_pRadarInstallation()) {
        if (!T_UI_UPCALLS_bIsMyRadarView(UNKNOWN_SPLIT, UNKNOWN_SPLIT)) {
            vBadClick();
            T_UI_UPCALLS_vNavNote(&Radar_Installation_Note, NAV_NOTE_TIME_OUT);
            return;
        }
    } else if (T_UI_UPCALLS_pRadarTriggerDelay() != nullptr && pName == T_UI_UPCALLS_pRadarTriggerDelay()) {
        L_SEMA_Signal(SEMA_RADAR_TRIGGER_DELAY);
    } else if (T_UI_UPCALLS_pRadarManualTune() != nullptr && pName == T_UI_UPCALLS_pRadarManualTune()) {
        T_UI_UPCALLS_vHandleManualTune();
    } else if (T_UI_UPCALLS_pRadarTune() != nullptr && pName == T_UI_UPCALLS_pRadarTune()) {
        if (!T_UI_UPCALLS_bHandleTune())
            return;
    }

    vRefreshAll(sub.pFirstItem);

    const ACTIVE_MENU eCalling = s_tMenu.eActiveMenu;
    // Raised before the records are written, so each level stores where it was called from: a
    // first sub menu of the main menu is level 1 with MAIN_MENU as its caller.
    ++s_tMenu.s32MenuLevel;
    s_tMenu.aeCallingMenu[s_tMenu.s32MenuLevel] = eCalling;
    ACTIVE_MENU eNew = eCalling;
    switch (eCalling) {
    case EXPRESS_MENU:
        eNew = EXPRESS_SUB_MENU;
        if (s_tMenu.s32ActiveHotMenu >= 0 && s_tMenu.s32ActiveHotMenu < NUM_HOT_MENUS)
            s_tMenu.aHotMenus[s_tMenu.s32ActiveHotMenu].lastUsedMenuItem = s_tMenu.s32ActiveMenuItemIndex;
        break;
    case MAIN_MENU:
        eNew = MAIN_SUB_MENU;
        break;
    case MAIN_SUB_MENU:
        eNew = MAIN_SUB_MENU_1;
        break;
    case MAIN_SUB_MENU_1:
        eNew = MAIN_SUB_MENU_2;
        break;
    case MAIN_SUB_MENU_2:
        eNew = MAIN_SUB_MENU_3;
        break;
    case INFO_MENU:
        eNew = INFO_SUB_MENU;
        break;
    // Callers without a sub-menu stage of their own keep their active-menu value, and only the
    // level tells that a sub menu is open.
    default:
        break;
    }
    vSetActiveMenu(eNew);

    s_currentTopOffset = s_tMenu.s32ActiveMenuItemIndex - s_tMenu.s32TopMenuItem;
    s_currentSubMenuTopOffset = 0;
    s_tMenu.s32TopSubMenuItem = 0;
    s_tMenu.as32ActiveSubMenu[s_tMenu.s32MenuLevel] = s32Slot;
    s_tMenu.apSubMenuCallingItem[s_tMenu.s32MenuLevel] = pCalling;
    s_tMenu.s32ActiveMenuItemIndex = 0;
    T_MENU_vUpdateActiveMenuList();
    // Only the first sub menu registers the layer. Deeper ones are drawn by the layer already up,
    // which follows the current level.
    if (eCalling == EXPRESS_MENU || eCalling == MAIN_MENU || eCalling == INFO_MENU)
        vRegisterLayer(T_MENU_vDrawSubMenuLayer, SUB_MENU_LAYER);
}

// Finds the sub menu by its name table and opens it. A null or unregistered name opens nothing and
// only resets the readout state.
void T_MENU_vActiveSubMenuByMenuName(const TEXT_TABLE* pName)
{
    for (S32 i = 0; pName != nullptr && i <= s_tMenu.s32SubMenuIndex && i < NUM_SUB_MENUS; ++i)
        if (s_tMenu.aSubMenus[i].menuRegistered && s_tMenu.aSubMenus[i].pSubMenuName == pName) {
            T_MENU_vActivateSubMenu(i);
            return;
        }
    vResetReadoutSubMenuStatus();
}

void T_MENU_vDoRemoveMenus(BOOLEAN bWillPopNewMenu) { vCloseMenus(bWillPopNewMenu, false); }

// The highlighted entry is looked up before vRebuildKeeping starts to overwrite the list, which is
// what lets the highlight follow its entry to a new position.
void T_MENU_vUpdateActiveMenuList(void) { vRebuildKeeping(pListEntryAtHighlight()); }
