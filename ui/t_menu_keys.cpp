// Menu key handling: what MENU, EXIT, the cursor key, GOTO and INFO do in
// each kind of open menu.
//
// MENU opens the hot menu (or the main menu), goes from the hot menu to
// the main menu and closes the main menu and its sub menus. EXIT steps
// back: a confirmation, then an open choice list, then a level, then the
// menu. North and south move the highlight; east and west change values
// (ui/t_menu_values.cpp), but only once more than 500 ms have passed since
// the menu opened or the highlight last moved, so that a press meant for
// the view underneath does not change the first item. A held cursor key
// repeats with a rising count: from count 20 on each event moves count - 19
// steps.
//
// Every key-down asks for a frame: at the view task's ordinary rate while
// a slider or angle adjuster is being moved, at once for everything else.
#include "ui/t_menu_private.h"

#include "kernel/l_clock.h"
#include "store/h_database.h"

#include <algorithm>

using namespace t_menu;

namespace {

// Compared with a strict greater-than in vCursorKey, so a press exactly 500 ms after the last
// restart of the timer is still dropped.
constexpr U64 HORIZONTAL_SETTLE_MS = 500;
constexpr U32 ROWS = 9;
constexpr U32 QUICK_ROWS = 3;
constexpr U32 FIRST_ACCELERATED_COUNT = 20;

bool bHorizontal(U32 u32Direction) { return u32Direction == CURSOR_EAST || u32Direction == CURSOR_WEST; }

// The window's rows, scrolled by the vertical keys.
U32 u32RowsOfOpenMenu(void) { return s_tMenu.eActiveMenu == QUICK_SETUP_MENU ? QUICK_ROWS : ROWS; }

// Shows the first rows of a list of n items: 12 items in 9 rows give top 0 and bottom 8, 4 items
// give 0 and 3. An empty list gives bottom -1, a window that holds no row.
void vWindowAtTop(S32 n, U32 u32Rows)
{
    *ps32WindowTop() = 0;
    *ps32WindowBottom() = std::min<S32>(n, (S32)u32Rows) - 1;
}

// Shows the last rows of a list of n items: 12 items in 9 rows give top 3 and bottom 11, while 4
// items fit whole and give 0 and 3. Both callers handle n == 0 before they get here.
void vWindowAtEnd(S32 n, U32 u32Rows)
{
    *ps32WindowBottom() = n - 1;
    *ps32WindowTop() = n > (S32)u32Rows ? n - (S32)u32Rows : 0;
}

// ---- MENU ----

void vMenuKey(void)
{
    switch (s_tMenu.eActiveMenu) {
    case NO_MENU:
        T_MENU_vActivateHotMenu();
        vGoodClick();
        break;
    case EXPRESS_MENU:
        // With a confirmation open over the hot menu, MENU closes everything instead of going on
        // to the main menu.
        if (s_tMenu.bConfirmActive)
            T_MENU_vDoRemoveMenus(FALSE);
        else
            T_MENU_vActivateMainMenu();
        vGoodClick();
        break;
    case MAIN_MENU:
    case EXPRESS_SUB_MENU:
    case MAIN_SUB_MENU:
    case MAIN_SUB_MENU_1:
    case MAIN_SUB_MENU_2:
    case MAIN_SUB_MENU_3:
        vResetReadoutSubMenuStatus();
        T_MENU_vDoRemoveMenus(FALSE);
        vGoodClick();
        break;
    case INFO_MENU:
    case FLOATING_MENU:
    case INFO_SUB_MENU:
        vBadClick();
        break;
    default:
        break;
    }
    // Runs after every case, the refused ones included, so a MENU press ends the readout mode
    // whatever menu was open.
    vResetReadoutSubMenuStatus();
    s_tMenu.bReadoutMenuActivate = FALSE;
}

// ---- EXIT ----

// Back from a sub-menu level to the menu that opened it. The way back to a
// hot or info menu highlights the item that opened the sub menu.
void vLeaveLevel(void)
{
    // The two kinds of record are indexed differently. The place in the calling menu is stored
    // under that menu's own level, its kind and calling item under the level being left: going
    // back from level 2 reads aMenuItemRange[1] but aeCallingMenu[2] and apSubMenuCallingItem[2].
    const S32 s32Level = s_tMenu.s32MenuLevel;
    // Keeps the table indexes below in range; outside levels 1 to 4 there is no calling menu to
    // return to, so everything closes.
    if (s32Level < 1 || s32Level > MAX_SUB_MENU_LEVELS) {
        T_MENU_vDoRemoveMenus(FALSE);
        return;
    }
    const MENU_ITEM_RANGE& calling = s_tMenu.aMenuItemRange[s32Level - 1];
    // Tests the level being left, so it has to come before vSetActiveMenu changes eActiveMenu.
    if (bIsMainSubMenuLevel(s_tMenu.eActiveMenu)) {
        s_tMenu.s32BottomMenuItem = calling.s32_BottomMenuItem;
        s_tMenu.s32TopSubMenuItem = calling.s32_TopMenuItem;
        // Leaving level 1 leads out of the sub menus, where the highlight is taken from
        // u32LastMainMenuIndex further down; without this copy that step would overwrite the
        // restored index with an older one.
        if (s32Level == 1)
            s_tMenu.u32LastMainMenuIndex = (U32)s_tMenu.aMenuItemRange[0].s32_LastActiveMenuIndex;
    }
    s_tMenu.s32ActiveMenuItemIndex = calling.s32_LastActiveMenuIndex;
    // Both are copied out before the level's records are cleared, as they are still needed to
    // reopen and highlight the calling menu.
    const ACTIVE_MENU eBack = s_tMenu.aeCallingMenu[s32Level];
    MENU_ITEM* pCalling = s_tMenu.apSubMenuCallingItem[s32Level];
    s_tMenu.aeCallingMenu[s32Level] = NO_MENU;
    s_tMenu.as32ActiveSubMenu[s32Level] = 0;
    s_tMenu.apSubMenuCallingItem[s32Level] = nullptr;
    s_tMenu.s32MenuLevel = s32Level - 1;
    vSetActiveMenu(eBack);
    // From level 2 to level 1 the sub-menu layer stays registered, since it still has a level to
    // show; it goes only when the menu returned to is not a sub menu.
    if (!bIsSubMenuLevel(eBack)) {
        U_VIEW_bUnRegisterLayer(SUB_MENU_LAYER);
        s_tMenu.s32ActiveMenuItemIndex = (S32)s_tMenu.u32LastMainMenuIndex;
    }
    if (eBack == EXPRESS_MENU || eBack == INFO_MENU)
        vRebuildKeeping(pCalling);
    else
        T_MENU_vUpdateActiveMenuList();
}

void vExitKey(void)
{
    // Cleared before anything else, so that whatever this press leaves open is drawn again. EXIT
    // is the only key T_MENU_vHandleKeys lets through while the menus are hidden.
    s_tMenu.bMenuHidden = FALSE;
    if (s_tMenu.eActiveMenu == QUICK_SETUP_MENU && s_tMenu.bQuickConfigMenuDisplayed) {
        vRemoveQuickConfigMenu();
        vGoodClick();
        vResetReadoutSubMenuStatus();
        return;
    }
    MENU_ITEM* pItem = pHighlightedItem();
    switch (s_tMenu.eActiveMenu) {
    case MAIN_MENU:
        // One press undoes one thing, the innermost first. From a plain highlighted item it takes
        // two presses to close the menu: the first hands the keys back to the tabs by clearing
        // bMenuItemActive, the second finds no active item and closes.
        if (s_tMenu.bConfirmActive) {
            vCancelConfirmation();
        } else if (!s_tMenu.bMenuItemActive) {
            T_MENU_vDoRemoveMenus(FALSE);
        } else if (pItem != nullptr && bChoiceListOpen(pItem)) {
            vCloseChoiceList(pItem);
        } else {
            s_tMenu.bMenuItemActive = FALSE;
            s_tMenu.s32ActiveMenuItemIndex = 0;
            s_tMenu.s32TopMenuItem = 0;
            s_tMenu.s32BottomMenuItem = std::min<S32>(s_tMenu.s16NumActiveMenuItems, ROWS) - 1;
        }
        break;
    case EXPRESS_SUB_MENU:
    case MAIN_SUB_MENU:
    case MAIN_SUB_MENU_1:
    case MAIN_SUB_MENU_2:
    case MAIN_SUB_MENU_3:
    case INFO_SUB_MENU:
        if (pItem != nullptr && pItem->control == M_SELECTION_BOX)
            s_tMenu.bReadoutMenuActivate = FALSE;
        // Decided and called before vLeaveLevel, while eActiveMenu still names the sub menu. It
        // also happens when the press only cancels a confirmation or closes a choice list.
        if (bIsMainSubMenuLevel(s_tMenu.eActiveMenu))
            T_UI_UPCALLS_vUpdateReadoutMenuItems();
        if (s_tMenu.bConfirmActive)
            vCancelConfirmation();
        else if (pItem != nullptr && bChoiceListOpen(pItem))
            vCloseChoiceList(pItem);
        else
            vLeaveLevel();
        break;
    case EXPRESS_MENU:
    case INFO_MENU:
    case FLOATING_MENU:
    case SINGLE_CENTERED_MENU:
        if (s_tMenu.bConfirmActive) {
            vCancelConfirmation();
        } else if (pItem != nullptr && bChoiceListOpen(pItem)) {
            vCloseChoiceList(pItem);
        } else {
            // Both are read before the menus close, because afterwards the state no longer tells
            // which floating menu was open. Its exit handler runs last, so a menu opened by the
            // handler is not closed again by this press.
            const bool bFloating = s_tMenu.eActiveMenu == FLOATING_MENU;
            const S32 s32Floating = s_tMenu.s32ActiveFloatingMenu;
            T_MENU_vDoRemoveMenus(FALSE);
            if (bFloating && s32Floating >= 0 && s32Floating < NUM_FLOATING_MENUS &&
                s_tMenu.aFloatingMenus[s32Floating].ExitKeyHandler != nullptr)
                s_tMenu.aFloatingMenus[s32Floating].ExitKeyHandler();
        }
        break;
    default:
        break;
    }
    vGoodClick();
    vResetReadoutSubMenuStatus();
}

// ---- Cursor ----

void vNextTab(bool bEast)
{
    // Steps round the tab table and skips inactive tabs: with last index 3, east from tab 3 tries
    // 0 and west from tab 0 tries 3. The pass count is bounded by the table size, so the search
    // ends even when no tab is active.
    S32 s32Tab = s_tMenu.s32ActiveTab;
    for (int i = 0; i < NUM_TAB_PRIORITIES; ++i) {
        if (bEast)
            s32Tab = s32Tab + 1 > s_tMenu.s32LastTabIndex ? 0 : s32Tab + 1;
        else
            s32Tab = s32Tab - 1 < 0 ? s_tMenu.s32LastTabIndex : s32Tab - 1;
        if (s32Tab >= 0 && s32Tab < NUM_TAB_PRIORITIES && s_tMenu.aMainMenuTabs[s32Tab].bTabActive) {
            s_tMenu.s32ActiveTab = s32Tab;
            vGoodClick();
            T_MENU_vUpdateActiveMenuList();
            return;
        }
    }
    // No tab is active: there is nowhere to go.
    vBadClick();
}

void vMoveInChoiceList(MENU_ITEM* pItem, bool bSouth)
{
    // The number of choices sits in a different parameter record for sub menus than for action
    // lists, so the control has to be checked before either is read.
    const U32 u32Choices = pItem->control == M_SUB_MENU || pItem->control == M_SUB_MENU_HOT
                               ? pItem->parameters.subMenu.numberChoices
                               : pItem->parameters.actionList.numberChoices;
    const U32 u32Value = pItem->value.u32Val;
    // Unlike the item lists, a choice list does not wrap: with 3 choices the value runs from 0 to
    // 2, and south at 2 or north at 0 is refused. Testing for 0 first also keeps the unsigned
    // subtraction below from wrapping.
    if (bSouth ? u32Value + 1 >= u32Choices : u32Value == 0) {
        vBadClick();
        return;
    }
    // Cleared as a whole first, so that nothing of the old value is left beyond the part u32Val
    // writes.
    pItem->value = {};
    pItem->value.u32Val = bSouth ? u32Value + 1 : u32Value - 1;
    vGoodClick();
}

// The tabs take part in the cycle as one more stop. With 3 items, south goes from the tabs to 0,
// 1, 2 and back to the tabs; north goes from the tabs to 2, 1, 0 and back.
void vMoveInMainMenu(bool bSouth)
{
    const S32 n = s_tMenu.s16NumActiveMenuItems;
    if (s_tMenu.bMenuItemActive) {
        if (bSouth && !T_MENU_bMoveDownMenuList(ROWS)) {
            s_tMenu.bMenuItemActive = FALSE;
            s_tMenu.s32ActiveMenuItemIndex = 0;
            vWindowAtTop(n, ROWS);
        } else if (!bSouth) {
            // The result is not needed: at the first item of the main menu this call itself
            // returns the keys to the tabs.
            T_MENU_bMoveUpMenuList(ROWS);
        }
        vGoodClick();
        return;
    }
    if (n == 0) {
        vBadClick();
        return;
    }
    s_tMenu.bMenuItemActive = TRUE;
    if (bSouth) {
        s_tMenu.s32ActiveMenuItemIndex = 0;
        vWindowAtTop(n, ROWS);
    } else {
        s_tMenu.s32ActiveMenuItemIndex = n - 1;
        vWindowAtEnd(n, ROWS);
    }
    vGoodClick();
}

// Moves in every list but the main menu's, wrapping at both ends. With 12 items in 9 rows, south
// from item 11 goes to item 0 with window 0 to 8, and north from item 0 goes to item 11 with
// window 3 to 11.
void vMoveInList(bool bSouth)
{
    const S32 n = s_tMenu.s16NumActiveMenuItems;
    const U32 u32Rows = u32RowsOfOpenMenu();
    if (bSouth) {
        if (n == 0) {
            vWindowAtTop(0, u32Rows);
        } else if (!T_MENU_bMoveDownMenuList(u32Rows)) {
            s_tMenu.s32ActiveMenuItemIndex = 0;
            vWindowAtTop(n, u32Rows);
        }
        vGoodClick();
        return;
    }
    if (n == 0) {
        vBadClick();
        return;
    }
    if (!T_MENU_bMoveUpMenuList(u32Rows)) {
        s_tMenu.s32ActiveMenuItemIndex = n - 1;
        vWindowAtEnd(n, u32Rows);
    }
    vGoodClick();
}

void vVertical(bool bSouth)
{
    // Restarted by every vertical press, refused ones too, so east and west are ignored for the
    // next 500 ms and cannot change an item the highlight has only just reached.
    s_tMenu.u64Timer = L_CLOCK_qwGetTimeInMillis();
    if (s_tMenu.bConfirmActive) {
        vBadClick();
    } else if (s_tMenu.eActiveMenu != SINGLE_CENTERED_MENU && s_tMenu.eActiveMenu != MAIN_GRP_MENU) {
        // A hot menu that shows only its highlighted row unfolds to the full list on the first
        // vertical press, which also moves the highlight.
        s_tMenu.bShowMenuList = TRUE;
        MENU_ITEM* pItem = pHighlightedItem();
        if (pItem != nullptr && bChoiceListOpen(pItem))
            vMoveInChoiceList(pItem, bSouth);
        else if (s_tMenu.eActiveMenu == MAIN_MENU)
            vMoveInMainMenu(bSouth);
        else
            vMoveInList(bSouth);
    }
    // Comes after the move, so that the readout is told the new index.
    if (s_tMenu.bReadoutMenuActivate)
        T_UI_UPCALLS_vRegisterReadoutSubMenuItems((U32)s_tMenu.s32ActiveMenuItemIndex);
}

void vHorizontal(bool bEast, U32 u32Steps, U32 u32EventCount)
{
    // Without an active item the tabs have the keys, so east and west change tab rather than a
    // value.
    if (s_tMenu.eActiveMenu == MAIN_MENU && !s_tMenu.bMenuItemActive) {
        vNextTab(bEast);
        return;
    }
    MENU_ITEM* pItem = pHighlightedItem();
    if (pItem == nullptr) {
        vBadClick();
        return;
    }
    vChangeValue(pItem, bEast, u32Steps, u32EventCount);
}

void vCursorKey(const MSG_KEY_CHANGE* pKey)
{
    const U32 u32Direction = (U32)pKey->cursor;
    MENU_ITEM* pItem = pHighlightedItem();

    // Hot actions and hot sub menus are finished here, before the repeat state and the settling
    // time come into play. They act on an east key-down at once; west and the key-up are swallowed
    // without a click.
    if (pItem != nullptr && (pItem->control == M_ACTION_HOT || pItem->control == M_SUB_MENU_HOT) &&
        bHorizontal(u32Direction)) {
        if (pKey->state != KEY_DOWN || u32Direction != CURSOR_EAST)
            return;
        if (pItem->control == M_ACTION_HOT) {
            // While the hot menu shows only its highlighted row the action is not run; the list
            // has to be unfolded first.
            if (s_tMenu.bShowMenuList && pItem->parameters.action.pt2Function != nullptr)
                pItem->parameters.action.pt2Function();
        } else {
            vHotSubMenuEast(pItem);
            vGoodClick();
        }
        return;
    }

    if (pKey->state == KEY_UP) {
        // The release ends a slider's movement, so this is where the value reached is written. The
        // last direction is checked because a release after north or south has changed no value.
        if (bHorizontal(s_tMenu.u32LastCursorDown) && bIsSlider(pItem))
            vWriteValue(pItem);
        s_tMenu.bRepeatActive = FALSE;
        return;
    }
    if (pKey->state != KEY_DOWN)
        return;

    // The direction changed without a release in between. The slider must be written now: after
    // east then south, for example, the highlight moves on and the release would find a vertical
    // direction and write nothing.
    if (s_tMenu.bRepeatActive && bHorizontal(s_tMenu.u32LastCursorDown) && u32Direction != s_tMenu.u32LastCursorDown &&
        bIsSlider(pItem))
        vWriteValue(pItem);
    // Comes before this event's own step, so it writes the value reached by the event before.
    if (pItem != nullptr && pItem->control == M_SLIDER_IMMEDIATE && bHorizontal(u32Direction))
        vWriteValue(pItem);
    // A press starts from the value in the store, as the menu shows it.
    if (!s_tMenu.bRepeatActive && pItem != nullptr)
        T_MENU_vUpdateDisplayStrings(pItem, FALSE);
    // Both are updated only after the checks above, which compare this event with the previous
    // one.
    s_tMenu.bRepeatActive = TRUE;
    s_tMenu.u32LastCursorDown = u32Direction;
    // The two ranges join without a jump: counts 19 and 20 both give 1 step, 21 gives 2 and 25
    // gives 6.
    const U32 u32Steps = pKey->count < FIRST_ACCELERATED_COUNT ? 1 : pKey->count - (FIRST_ACCELERATED_COUNT - 1);

    switch (u32Direction) {
    case CURSOR_NORTH:
    case CURSOR_SOUTH:
        vVertical(u32Direction == CURSOR_SOUTH);
        break;
    case CURSOR_EAST:
    case CURSOR_WEST:
        // A press that comes too early is dropped without a click, though it has already been
        // recorded as the last direction.
        if (L_CLOCK_qwGetTimeInMillis() - s_tMenu.u64Timer > HORIZONTAL_SETTLE_MS)
            vHorizontal(u32Direction == CURSOR_EAST, u32Steps, pKey->count);
        break;
    default:
        break;
    }
}

// ---- GOTO and INFO ----

void vGotoKey(void)
{
    if (s_tMenu.eActiveMenu == FLOATING_MENU) {
        const S32 s32Slot = s_tMenu.s32ActiveFloatingMenu;
        // A slot outside the table is treated like a menu without a handler and gets the bad
        // click. When there is a handler, the click is left to it.
        MENU_ACTION_FUNC* pfn =
            s32Slot >= 0 && s32Slot < NUM_FLOATING_MENUS ? s_tMenu.aFloatingMenus[s32Slot].GoToKeyHandler : nullptr;
        if (pfn != nullptr)
            pfn();
        else
            vBadClick();
        return;
    }
    // The priority serves as the mark of a destination entry: anything from MENU_GO_TO_WAYPOINT to
    // MENU_GOTO_ROUTE4 inclusive counts, so a new priority placed between the two would react to
    // GOTO as well.
    const MENU_ITEM* pItem = pHighlightedItem();
    if (s_tMenu.eActiveMenu == INFO_MENU && pItem != nullptr && pItem->priority >= MENU_GO_TO_WAYPOINT &&
        pItem->priority <= MENU_GOTO_ROUTE4) {
        T_UI_UPCALLS_vGoToWaypoint();
        U_MENU_vClearMenus();
        return;
    }
    vBadClick();
}

void vInfoKey(void)
{
    MENU_ITEM* pItem = pHighlightedItem();
    if (s_tMenu.eActiveMenu == INFO_MENU) {
        T_MENU_vDoRemoveMenus(FALSE);
        vGoodClick();
        return;
    }
    if (s_tMenu.eActiveMenu == FLOATING_MENU && pItem != nullptr && pItem->control == M_ANGLE_ADJUST) {
        // Copied before the menus are closed, so that the item is not read afterwards. The
        // callback runs last, and a menu it opens therefore stays open.
        MENU_ACTION_FUNC* pfn = pItem->parameters.angleAdjust.fnCbOnInfo;
        vGoodClick();
        T_MENU_vRemoveMenus();
        if (pfn != nullptr)
            pfn();
        return;
    }

    bool bGood = false;
    if (s_tMenu.bReadoutMenuActivate) {
        const bool bViewsHaveOne = T_UI_UPCALLS_bGetReadoutSubMenuStatus();
        if (!bViewsHaveOne) {
            // The highlight is saved before the sub menu opens, because vLeaveLevel takes it from
            // these two places on the way back.
            s_tMenu.u32LastMainMenuIndex = (U32)s_tMenu.s32ActiveMenuItemIndex;
            if (s_tMenu.s32MenuLevel >= 0 && s_tMenu.s32MenuLevel <= MAX_SUB_MENU_LEVELS)
                s_tMenu.aMenuItemRange[s_tMenu.s32MenuLevel].s32_LastActiveMenuIndex = s_tMenu.s32ActiveMenuItemIndex;
            const char* const(*pName)[DB_NUM_LANGUAGES] = nullptr;
            T_UI_UPCALLS_vGetCurrentItemName((U32)s_tMenu.s32ActiveMenuItemIndex, &pName);
            // The call that opens the sub menu returns nothing, so success is read from the level:
            // it differs only if a sub menu was really opened.
            const S32 s32LevelBefore = s_tMenu.s32MenuLevel;
            T_MENU_vActiveSubMenuByMenuName(pName);
            bGood = s_tMenu.s32MenuLevel != s32LevelBefore;
        } else if (pItem != nullptr && pItem->control == M_CHECK_LIST &&
                   pItem->parameters.checkList.setCheck != nullptr) {
            pItem->parameters.checkList.setCheck(pItem->parameters.checkList.context);
            bGood = true;
        }
    }

    // Looked up again, since a sub menu opened or a callback run above can have changed which item
    // is highlighted.
    pItem = pHighlightedItem();
    if (pItem != nullptr) {
        // Only a view of the parameters, bound before the control is known; its fields have a
        // meaning just for check lists and check boxes, which share this record.
        M_CHECK_LIST_PARAMETERS& check = pItem->parameters.checkList;
        switch (pItem->control) {
        case M_CHECK_LIST:
            // Applies outside the readout mode only, as the block above deals with check lists
            // while that mode is on.
            if (check.setCheck != nullptr && !s_tMenu.bReadoutMenuActivate &&
                !T_UI_UPCALLS_bGetReadoutSubMenuStatus()) {
                check.setCheck(check.context);
                bGood = true;
            }
            break;
        case M_ACTION_HOT:
            if (pItem->parameters.action.pt2Function != nullptr)
                pItem->parameters.action.pt2Function();
            bGood = true;
            break;
        case M_SUB_MENU_HOT:
            vHotSubMenuEast(pItem);
            bGood = true;
            break;
        case M_CHECK_BOX:
            if (check.setCheck != nullptr)
                check.setCheck(check.context);
            bGood = true;
            break;
        default:
            break;
        }
    }
    if (bGood)
        vGoodClick();
    else
        vBadClick();
}

} // namespace

namespace t_menu {

void vHotSubMenuEast(MENU_ITEM* pItem)
{
    // Shared by the east key and INFO. The first press on an item with several choices opens its
    // choice list at the first choice, the next one opens the chosen sub menu; a single choice is
    // opened straight away. The item's function, if set, runs on each of these presses.
    M_SUB_MENU_PARAMETERS& sub = pItem->parameters.subMenu;
    if (sub.pt2Function != nullptr)
        sub.pt2Function();
    s_tMenu.bShowMenuList = TRUE;
    if (sub.numberChoices == 1) {
        T_MENU_vActivateSubMenu(sub.subMenuID);
    } else if (sub.bIsActive) {
        // The choice is added to the first slot, so the sub menus of one item must occupy
        // consecutive slots: subMenuID 6 with choice 2 opens slot 8.
        T_MENU_vActivateSubMenu(sub.subMenuID + (S32)pItem->value.u32Val);
    } else {
        sub.bIsActive = TRUE;
        pItem->value.RawSlot = 0;
    }
}

} // namespace t_menu

void T_MENU_vHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    if (pKey == nullptr)
        return;
    // Only the cursor key is also told about releases, which it needs to finish a slider's
    // movement; everything else acts on the press alone.
    const bool bDown = pKey->state == KEY_DOWN;
    if (s_tMenu.eActiveMenu == NO_MENU) {
        if (pKey->key == KEY_MENU && bDown)
            vMenuKey();
    } else if (s_tMenu.bMenuHidden) {
        if (pKey->key == KEY_EXIT && bDown)
            vExitKey();
    } else {
        switch (pKey->key) {
        case KEY_MENU:
            if (bDown)
                vMenuKey();
            break;
        case KEY_EXIT:
            if (bDown)
                vExitKey();
            break;
        case KEY_CURSOR:
            vCursorKey(pKey);
            break;
        case KEY_GOTO:
            if (bDown)
                vGotoKey();
            break;
        case KEY_INFO:
            if (bDown)
                vInfoKey();
            break;
        default:
            if (bDown)
                vBadClick();
            break;
        }
    }
    if (!bDown)
        return;
    // Looked up after the key was handled, so the item now highlighted decides: moving north onto
    // a plain slider also asks for the ordinary rate, while a variable-step slider does so only
    // for east and west.
    const MENU_ITEM* pItem = pHighlightedItem();
    const bool bMovedHorizontally = pKey->key == KEY_CURSOR && bHorizontal((U32)pKey->cursor);
    const bool bNormalRate =
        pItem != nullptr && (pItem->control == M_SLIDER || pItem->control == M_SLIDER_IMMEDIATE ||
                             pItem->control == M_ANGLE_ADJUST ||
                             (pItem->control == M_SLIDER_VARIABLE_STEP && bMovedHorizontally));
    vRequestFrame(!bNormalRate);
}

// Stops at the last item and leaves it to the caller what happens there: the main menu returns to
// its tabs, other lists wrap to the top.
BOOLEAN T_MENU_bMoveDownMenuList(U32 u32Rows)
{
    const S32 n = s_tMenu.s16NumActiveMenuItems;
    if (n == 0 || s_tMenu.s32ActiveMenuItemIndex >= n - 1)
        return FALSE;
    S32* pTop = ps32WindowTop();
    S32* pBottom = ps32WindowBottom();
    ++s_tMenu.s32ActiveMenuItemIndex;
    // The window follows the highlight by one row: with 9 rows and window 0 to 8, moving to item 9
    // gives 1 to 9. The maximum matters for a window shorter than u32Rows: 0 to 3 becomes 1 to 4
    // instead of getting a negative top.
    if (s_tMenu.s32ActiveMenuItemIndex > *pBottom) {
        *pBottom = s_tMenu.s32ActiveMenuItemIndex;
        *pTop = std::max<S32>(*pTop + 1, *pBottom - (S32)u32Rows + 1);
    }
    return TRUE;
}

BOOLEAN T_MENU_bMoveUpMenuList(U32 u32Rows)
{
    // At the first item the main menu gives the keys back to its tabs, which counts as a move;
    // elsewhere FALSE tells the caller to wrap to the end.
    if (s_tMenu.s32ActiveMenuItemIndex <= 0) {
        if (s_tMenu.eActiveMenu != MAIN_MENU)
            return FALSE;
        s_tMenu.bMenuItemActive = FALSE;
        s_tMenu.s32ActiveMenuItemIndex = 0;
        vWindowAtTop(s_tMenu.s16NumActiveMenuItems, u32Rows);
        return TRUE;
    }
    S32* pTop = ps32WindowTop();
    S32* pBottom = ps32WindowBottom();
    --s_tMenu.s32ActiveMenuItemIndex;
    // The mirror of moving down: with 9 rows and window 3 to 11, moving to item 2 gives 2 to 10.
    // The minimum makes a shorter window keep its size instead of reaching past the rows it had.
    if (s_tMenu.s32ActiveMenuItemIndex < *pTop) {
        *pTop = s_tMenu.s32ActiveMenuItemIndex;
        *pBottom = std::min<S32>(*pBottom - 1, *pTop + (S32)u32Rows - 1);
    }
    return TRUE;
}
