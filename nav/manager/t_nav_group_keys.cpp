// The group manager's keys (see the header).
#include "nav/manager/t_nav_group_keys.h"
#include "nav/manager/t_nav_group_private.h"

#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include <string>
#include <vector>
#include "nav/core/u_nav_stevrin.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_route.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group_actions.h"
#include "nav/manager/t_nav_group_items.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_texts.h"
#include "nav/data/t_nav_link.h"

#include "graphics/g_string.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "ui/u_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace navgrp;

namespace {

// Stands for an empty field throughout these keys: no item, no highlighted row, no child to point
// at and an emptied selection slot.
constexpr U16 NONE = NAV_ID_NONE;
// The selection arrays are filled up to this count; vAddSelected drops what would come after it.
constexpr U32 SELECT_CAP = NAV_GROUP_LIST_MAX;
// Applied to waypoints and to rumbrels separately, so one run can hold up to 16 of each kind.
constexpr U16 EXPORT_TO_STEVRIN_CAP = 16;
// The stored zoom value is kept between these two bounds, both included.
constexpr S32 ZOOM_MIN = 8;
constexpr S32 ZOOM_MAX = 25;



const char* pcText(const TEXT_TABLE& t) { return T_NAV_GROUP_pcText(t); }

// Reads a flag with failure folded into the answer: a value that can't be fetched counts as FALSE,
// so a menu entry that depends on it is handled as if the flag were off.
BOOLEAN bFetchTrue(FOURCHARID fcid)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(fcid, &b, nullptr, nullptr) && b ? TRUE : FALSE;
}

// The confirmation's Yes and No, run under RES_NAV_DATA by the wrappers.
void (*s_pfnNavConfYes)(U32) = nullptr;
// Null when No needs no action of its own. Both pointers are set together and cleared together, so
// an old answer can't be paired with a new question.
void (*s_pfnNavConfNo)(U32) = nullptr;

// For questions where No has nothing to do: only the Yes action is handed over.
void vAsk(const TEXT_TABLE& question, void (*pfnYes)(U32)) { T_NAV_GROUP_vAskNavConf(question, pfnYes, nullptr); }

// Enters the current container again with the given child. Routes and groups have separate entry
// functions, so the kind of the current id decides which one is called.
void vShowContainer(U16 u16Child)
{
    const U16 c = st().s_u16CurrentGroupID;
    if (T_NAV_GROUP_bIsRouteItem(c))
        T_NAV_GROUP_bEnterRoute(c, u16Child);
    else
        T_NAV_GROUP_bEnterGroup(c, u16Child);
}

// Enters a group or route from its row. Entering changes the state's current container and rows,
// so the row count is read only afterwards to place the highlight.
void vOpenOneLevelDown(U16 u16Id)
{
    GROUP_MGR_STATE& s = st();
    // The depth stops at NAV_GROUP_PATH_LEVELS, though the container is still entered at that
    // point.
    if (s.s_u16CurrentGroupPathDepth < NAV_GROUP_PATH_LEVELS)
        ++s.s_u16CurrentGroupPathDepth;
    if (T_NAV_GROUP_bIsRouteItem(u16Id))
        T_NAV_GROUP_bEnterRoute(u16Id, NONE);
    else
        T_NAV_GROUP_bEnterGroup(u16Id, NONE);
    // An empty container has no row to stand on, so the highlight becomes NONE instead of 0.
    s.s_u16HighlightIndex = s.s_u16ShowItemsCount > 0 ? 0 : NONE;
}

// One level up: the parent group, or the route's parent; FALSE at the root.
BOOLEAN bLevelUp(void)
{
    GROUP_MGR_STATE& s = st();
    const U16 cur = s.s_u16CurrentGroupID;
    const U16 parent = s.s_u16ParentGroupID;
    // The parent must be of the group kind and also have a record; an id alone isn't enough to
    // enter it.
    const bool bParentGroup = T_NAV_GROUP_bIsGroupItem(parent) && T_NAV_GROUP_pItemGroup(parent) != nullptr;
    // The second way up is from a route to a parent that is itself a route. With neither, nothing
    // has been changed yet, so the caller can simply refuse the key.
    if (!bParentGroup && !(T_NAV_GROUP_bIsRouteItem(cur) && T_NAV_GROUP_bIsRouteItem(parent)))
        return FALSE;
    // Taken down only after the refusal above, and not below 0, so the depth stays matched to
    // moves that really happen.
    if (s.s_u16CurrentGroupPathDepth > 0)
        --s.s_u16CurrentGroupPathDepth;
    // The container being left is passed as the child, so the parent's list can be entered in
    // relation to it.
    if (bParentGroup)
        T_NAV_GROUP_bEnterGroup(parent, cur);
    else
        T_NAV_GROUP_bEnterRoute(parent, cur);
    return TRUE;
}

// ---- Menus ----

#define NAV_GROUP_LEAF(name, text, fn) \
    GROUP_MGR_MENU_ITEM name { GROUP_MGR_MENU_ITEM_STATE_IDLE, &text, nullptr, nullptr, fn, nullptr, nullptr }

// Options menu
NAV_GROUP_LEAF(o_New, New, nullptr);
NAV_GROUP_LEAF(o_NewGroup, New_Group, T_NAV_GROUP_vNewGroup);
NAV_GROUP_LEAF(o_NewWaypoint, New_Waypoint, T_NAV_GROUP_vNewWaypoint);
NAV_GROUP_LEAF(o_NewRoute, New_Route, T_NAV_GROUP_vNewRoute);
NAV_GROUP_LEAF(o_NewRumbrel, New_Rumbrel, T_NAV_GROUP_vNewRumbrel);
// An entry with no action serves as the head of a submenu: pSub gives it a first child, and EAST
// then expands it instead of running a function.
NAV_GROUP_LEAF(o_SelMulti, Select_Multiple, nullptr);
NAV_GROUP_LEAF(o_SmDelete, Delete, T_NAV_GROUP_vSelectMultipleAndDelete);
NAV_GROUP_LEAF(o_SmExport, Export, T_NAV_GROUP_vSelectMultipleAndExport);
NAV_GROUP_LEAF(o_SmDuplicate, Duplicate, T_NAV_GROUP_vSelectMultipleAndDuplicate);
NAV_GROUP_LEAF(o_SmMove, Move, T_NAV_GROUP_vSelectMultipleAndMove);
NAV_GROUP_LEAF(o_SmShow, Show, T_NAV_GROUP_vSelectMultipleAndShow);
NAV_GROUP_LEAF(o_SmHide, Hide, T_NAV_GROUP_vSelectMultipleAndHide);
NAV_GROUP_LEAF(o_SmStevrin, Export_To_Stevrin, T_NAV_GROUP_vSelectMultipleAndExportToStevrin);
NAV_GROUP_LEAF(o_SearchBy, Search_By, nullptr);
NAV_GROUP_LEAF(o_SbName, Name, T_NAV_GROUP_vSearchByName);
NAV_GROUP_LEAF(o_SbDistance, Distance, T_NAV_GROUP_vSearchByDistance);
NAV_GROUP_LEAF(o_SbDate, Date, T_NAV_GROUP_vSearchByDate);
NAV_GROUP_LEAF(o_SbIcon, Icon, T_NAV_GROUP_vSearchByIcon);
NAV_GROUP_LEAF(o_SbCategory, Icon_Category, T_NAV_GROUP_vSearchByIconCategory);
NAV_GROUP_LEAF(o_SelAll, Select_All, nullptr);
NAV_GROUP_LEAF(o_SaDelete, Delete, T_NAV_GROUP_vSelectAllAndDelete);
NAV_GROUP_LEAF(o_SaExport, Export, T_NAV_GROUP_vSelectAllAndExport);
NAV_GROUP_LEAF(o_SaShow, Show, T_NAV_GROUP_vSelectAllAndShow);
NAV_GROUP_LEAF(o_SaHide, Hide, T_NAV_GROUP_vSelectAllAndHide);
NAV_GROUP_LEAF(o_SetDefault, Set_As_Default, T_NAV_GROUP_vSetAsDefaultGroup);
NAV_GROUP_LEAF(o_BackTrack, BackTrack, T_NAV_GROUP_vBackTrack);
NAV_GROUP_LEAF(o_StopRumbrel, Stop_Recording_Rumbrel, T_NAV_GROUP_vStopRumbrelRecording);

// Group
NAV_GROUP_LEAF(g_Open, Open, T_NAV_GROUP_vOpenDirectory);
NAV_GROUP_LEAF(g_AddRemove, Add_Remove, T_NAV_GROUP_vAddRemoveGroup);
NAV_GROUP_LEAF(g_Edit, Edit, T_NAV_GROUP_vEditGroup);
NAV_GROUP_LEAF(g_Delete, Delete, T_NAV_GROUP_vDeleteGroupEX);
NAV_GROUP_LEAF(g_Move, Move, T_NAV_GROUP_vMoveGroup);

// Waypoint (the route's reorder first when a route is shown; another
// unit's waypoint only the last four)
NAV_GROUP_LEAF(w_Reorder, Reorder, T_NAV_GROUP_vRouteEditReorder);
NAV_GROUP_LEAF(w_Edit, Edit, T_NAV_GROUP_vEditWaypoint);
NAV_GROUP_LEAF(w_Delete, Delete, nullptr);
NAV_GROUP_LEAF(w_DelSelected, Selected, T_NAV_GROUP_vDeleteWaypointEX);
NAV_GROUP_LEAF(w_DelAll, All_Instances, T_NAV_GROUP_vDeleteAllInstancesWaypoint);
NAV_GROUP_LEAF(w_Duplicate, Duplicate, T_NAV_GROUP_vCopyHighlightedItem);
NAV_GROUP_LEAF(w_SaveAs, Save_As, T_NAV_GROUP_vSaveAsWaypoint);
NAV_GROUP_LEAF(w_Move, Move, T_NAV_GROUP_vCutHighlightedItem);
NAV_GROUP_LEAF(w_CursorTo, Cursor_To, T_NAV_GROUP_vWaypointCursorTo);
NAV_GROUP_LEAF(w_GoTo, Go_To, T_NAV_GROUP_vWaypointGoTo);
NAV_GROUP_LEAF(w_Target, Target, T_NAV_GROUP_vWaypointTarget);
NAV_GROUP_LEAF(w_Grid, Grid, T_NAV_GROUP_vWaypointGrid);

// Route
NAV_GROUP_LEAF(r_Open, Open, T_NAV_GROUP_vOpenDirectory);
NAV_GROUP_LEAF(r_Travel, Travel, nullptr);
NAV_GROUP_LEAF(r_Forward, Forward, T_NAV_GROUP_vTravelRouteForward);
NAV_GROUP_LEAF(r_Reverse, Reverse_, T_NAV_GROUP_vTravelRouteReverse);
NAV_GROUP_LEAF(r_AddRemove, Add_Remove, T_NAV_GROUP_vAddRemoveRoute);
NAV_GROUP_LEAF(r_Edit, Edit, T_NAV_GROUP_vEditRoute);
NAV_GROUP_LEAF(r_Delete, Delete, nullptr);
NAV_GROUP_LEAF(r_DelSelected, Selected, T_NAV_GROUP_vDeleteRouteEX);
NAV_GROUP_LEAF(r_DelAll, All_Instances, T_NAV_GROUP_vDeleteAllInstancesRoute);
NAV_GROUP_LEAF(r_Duplicate, Duplicate, T_NAV_GROUP_vDupicateRoute);
NAV_GROUP_LEAF(r_SaveAs, Save_As, T_NAV_GROUP_vSaveAsRoute);
NAV_GROUP_LEAF(r_Move, Move, T_NAV_GROUP_vMoveRoute);
NAV_GROUP_LEAF(r_Info, Info, T_NAV_GROUP_vRouteInfo);

// Track of this unit
NAV_GROUP_LEAF(t_Edit, Edit, T_NAV_GROUP_vEditTrack);
NAV_GROUP_LEAF(t_Delete, Delete, nullptr);
NAV_GROUP_LEAF(t_DelSelected, Selected, T_NAV_GROUP_vDeleteTrackEX);
NAV_GROUP_LEAF(t_DelAll, All_Instances, T_NAV_GROUP_vDeleteAllInstancesTrack);
NAV_GROUP_LEAF(t_Duplicate, Duplicate, T_NAV_GROUP_vDupicateTrack);
NAV_GROUP_LEAF(t_SaveAs, Save_As, T_NAV_GROUP_vSaveAsTrack);
NAV_GROUP_LEAF(t_Move, Move, T_NAV_GROUP_vMoveTrack);

// Rumbrel
NAV_GROUP_LEAF(b_Edit, Edit, T_NAV_GROUP_vEditRumbrel);
NAV_GROUP_LEAF(b_NavStart, Nav_To_Rumbrel_Start, T_NAV_GROUP_vNavToRumbrelStart);
NAV_GROUP_LEAF(b_NavEnd, Nav_To_Rumbrel_End, T_NAV_GROUP_vNavToRumbrelEnd);
NAV_GROUP_LEAF(b_Delete, Delete, nullptr);
NAV_GROUP_LEAF(b_DelSelected, Selected, T_NAV_GROUP_vDeleteRumbrelEX);
NAV_GROUP_LEAF(b_DelAll, All_Instances, T_NAV_GROUP_vDeleteAllInstancesRumbrel);
NAV_GROUP_LEAF(b_Duplicate, Duplicate, T_NAV_GROUP_vDupicateRumbrel);
NAV_GROUP_LEAF(b_Move, Move, T_NAV_GROUP_vMoveRumbrel);
NAV_GROUP_LEAF(b_Info, Info, T_NAV_GROUP_vRumbrelInfo);

// Route edit, search, multi-select
NAV_GROUP_LEAF(e_Reorder, Reorder, T_NAV_GROUP_vRouteEditReorder);
NAV_GROUP_LEAF(e_Delete, Delete, T_NAV_GROUP_vRouteEditDelete);
NAV_GROUP_LEAF(s_JumpTo, Jump_To, T_NAV_GROUP_vSearchJumpTo);
NAV_GROUP_LEAF(s_Delete, Delete, T_NAV_GROUP_vSearchDeleteEX);
NAV_GROUP_LEAF(m_Open, Open, T_NAV_GROUP_vOpenDirectory);
// Select and Deselect run the same action, because T_NAV_GROUP_vSelectItem toggles; the two
// entries differ only in the text shown for the row's present state.
NAV_GROUP_LEAF(m_Select, Select, T_NAV_GROUP_vSelectItem);
NAV_GROUP_LEAF(m_Deselect, Deselect, T_NAV_GROUP_vSelectItem);

// Links one level of entries in order under the parent (null: the top
// level), every entry idle; the first entry, or null for none.
GROUP_MGR_MENU_ITEM* pLevel(GROUP_MGR_MENU_ITEM* pParent, std::initializer_list<GROUP_MGR_MENU_ITEM*> entries)
{
    GROUP_MGR_MENU_ITEM* prev = nullptr;
    GROUP_MGR_MENU_ITEM* first = nullptr;
    for (GROUP_MGR_MENU_ITEM* e : entries) {
        // Lets a caller write a condition in the middle of the list and pass null for what doesn't
        // apply. The neighbours on both sides are then linked to each other: A, null, C gives A
        // and C.
        if (e == nullptr)
            continue; // an optional entry left out
        // The entries are static and are used again at the next opening, so their state and links
        // are set afresh here. first_child is left alone, which keeps submenus that pSub linked
        // before this level was built.
        e->status = GROUP_MGR_MENU_ITEM_STATE_IDLE;
        e->parent = pParent;
        e->last = prev;
        e->next = nullptr;
        if (prev != nullptr)
            prev->next = e;
        else
            first = e;
        prev = e;
    }
    // With no entries left in the list this stores null, and the parent then behaves like a plain
    // entry.
    if (pParent != nullptr)
        pParent->first_child = first;
    return first;
}

// Links a submenu under its entry; returns the entry.
GROUP_MGR_MENU_ITEM* pSub(GROUP_MGR_MENU_ITEM* pEntry, std::initializer_list<GROUP_MGR_MENU_ITEM*> entries)
{
    pLevel(pEntry, entries);
    return pEntry;
}

// Builds the menu anew at each opening, so its optional entries follow the connection, recording
// and database flags of that moment. The pSub calls are evaluated as arguments and so link their
// submenus before the top level is linked.
GROUP_MGR_MENU_ITEM* pOptionsMenu(void)
{
    const BOOLEAN bEver = U_NAV_STEVRIN_bIsStevrinConnectedBefore();
    // New rumbrel needs this to be false and stop recording needs it to be true, so the two
    // entries can't appear in the same menu.
    const BOOLEAN bRecording = T_NAV_LINK_bIsRumbrelRecordActive();
    const BOOLEAN bNavEnabled = bFetchTrue(FCID("IPNE"));
    // Turns a false condition into the null entry that pLevel skips.
    auto opt = [](bool b, GROUP_MGR_MENU_ITEM* e) { return b ? e : nullptr; };
    return pLevel(
        nullptr,
        {pSub(&o_New, {&o_NewGroup, &o_NewWaypoint, &o_NewRoute,
                       opt(bEver && !bRecording && !bFetchTrue(FCID("IPNO")), &o_NewRumbrel)}),
         pSub(&o_SelMulti, {&o_SmDelete, &o_SmExport, &o_SmDuplicate, &o_SmMove, &o_SmShow, &o_SmHide,
                            opt(bNavEnabled, &o_SmStevrin)}),
         pSub(&o_SearchBy, {&o_SbName, &o_SbDistance, &o_SbDate, &o_SbIcon, &o_SbCategory}),
         pSub(&o_SelAll, {&o_SaDelete, &o_SaExport, &o_SaShow, &o_SaHide}), &o_SetDefault,
         opt(bEver && bNavEnabled && bFetchTrue(FCID("CTRE")), &o_BackTrack), opt(bEver && bRecording, &o_StopRumbrel)});
}

// The item menu of the highlighted row in browse mode; null for a kind
// without one.
GROUP_MGR_MENU_ITEM* pItemMenu(U16 id)
{
    const GROUP_MGR_STATE& s = st();
    if (T_NAV_GROUP_bIsGroupItem(id))
        return pLevel(nullptr, {&g_Open, &g_AddRemove, &g_Edit, &g_Delete, &g_Move});
    // Asks for the record rather than the kind, so a waypoint id without a record matches nothing
    // here and goes on to the tests below.
    if (const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id)) {
        // Either of bits 12 and 13 marks another unit's waypoint: 0x1005 & 0x3000 is 0x1000, so it
        // gets the short menu, while 0x0005 gives 0 and gets the full one.
        if ((id & 0x3000) != 0 || w == nullptr) // another unit's bank
            return pLevel(nullptr, {&w_CursorTo, &w_GoTo, &w_Target, &w_Grid});
        // Reorder makes sense only for a position in a route, so it depends on the container shown
        // and not on the waypoint.
        const bool bInRoute = T_NAV_GROUP_bIsRouteItem(s.s_u16CurrentGroupID);
        return pLevel(nullptr, {bInRoute ? &w_Reorder : nullptr, &w_Edit,
                                pSub(&w_Delete, {&w_DelSelected, &w_DelAll}), &w_Duplicate, &w_SaveAs, &w_Move,
                                &w_CursorTo, &w_GoTo, &w_Target, &w_Grid});
    }
    if (T_NAV_GROUP_bIsRouteItem(id))
        return pLevel(nullptr, {&r_Open, pSub(&r_Travel, {&r_Forward, &r_Reverse}), &r_AddRemove, &r_Edit,
                                pSub(&r_Delete, {&r_DelSelected, &r_DelAll}), &r_Duplicate, &r_SaveAs, &r_Move,
                                &r_Info});
    if (T_NAV_GROUP_bIsOwnTrackItem(id))
        return pLevel(nullptr, {&t_Edit, pSub(&t_Delete, {&t_DelSelected, &t_DelAll}), &t_Duplicate, &t_SaveAs,
                                &t_Move});
    if (T_NAV_GROUP_bIsRumbrelItem(id)) {
        const bool bNav = bFetchTrue(FCID("IPNE"));
        return pLevel(nullptr, {&b_Edit, bNav ? &b_NavStart : nullptr, bNav ? &b_NavEnd : nullptr,
                                pSub(&b_Delete, {&b_DelSelected, &b_DelAll}), &b_Duplicate, &b_Move, &b_Info});
    }
    // vListRight answers a null menu with the refusal sound and opens nothing.
    return nullptr;
}

// The two windows are static because the state keeps a pointer to the open one after the function
// that opened it has returned.
POPUP_MENU_WINDOW s_tOptionsWindow{};
POPUP_MENU_WINDOW s_tItemWindow{};

// Fills the window and makes it the one that receives keys. The caller holds the lock and passes
// the first entry of a level fresh from pLevel, where all entries are idle.
void vOpenMenu(POPUP_MENU_WINDOW& w, GROUP_MGR_MENU_ITEM* pFirst, POINT ptAnchor, BOOLEAN bCentred)
{
    if (pFirst == nullptr)
        return;
    w.parent.bActive = TRUE;
    w.parent.pfnDraw = T_NAV_GROUP_vMenuWindowDraw;
    w.parent.pfnKeys = T_NAV_GROUP_bMenuWindowHandleKeys;
    w.parent.pfnDestroy = nullptr;
    w.parent.ptAnchor = ptAnchor;
    w.pMenu = pFirst;
    w.bVeticalCentered = bCentred;
    w.pData = nullptr;
    // The key handler finds its place by looking for the highlighted entry, so exactly one must be
    // marked before the window gets its first key.
    pFirst->status = GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED;
    // Set last, once the window is filled in. T_NAV_GROUP_bHandleKeys sends keys to this window
    // while it is active.
    st().s_pPopupWindow = &w.parent;
}

void vOpenItemMenu(GROUP_MGR_MENU_ITEM* pFirst) { vOpenMenu(s_tItemWindow, pFirst, st().s_PtItemListRightClickMenu, TRUE); }

// The actions after which the tree is collected from the root.
bool bCollectsAfter(void (*pfn)(U32))
{
    // Matched by function address, so any menu entry that runs one of these four actions gets the
    // collection, whatever its text or menu.
    static void (*const collecting[])(U32) = {T_NAV_GROUP_vRouteEditDelete, T_NAV_GROUP_vDeleteAllInstancesTrack,
                                             T_NAV_GROUP_vSelectAllAndShow, T_NAV_GROUP_vSelectAllAndHide};
    return std::find(std::begin(collecting), std::end(collecting), pfn) != std::end(collecting);
}

// Ends a menu without clearing the state's window pointer: the key hand-over tests bActive, so an
// inactive window gets no more keys.
void vCloseMenu(POPUP_MENU_WINDOW* w)
{
    NavLock lock;
    // Walks the top level only. Submenu entries are set idle again when their entry is expanded or
    // the menu is rebuilt.
    for (GROUP_MGR_MENU_ITEM* e = w->pMenu; e != nullptr; e = e->next)
        e->status = GROUP_MGR_MENU_ITEM_STATE_IDLE;
    if (w->parent.pfnDestroy != nullptr)
        w->parent.pfnDestroy(&w->parent);
    w->parent.bActive = FALSE;
}

// ---- Selection ----

void vCompactSelection(void)
{
    GROUP_MGR_STATE& s = st();
    U16 n = 0;
    // Closes the gaps in place and keeps the order. The write position n can't pass the read
    // position i, so nothing is overwritten before it is read: ids 5, NONE, 7 become 5, 7 with n
    // ending at 2.
    for (U16 i = 0; i < s.s_u16SelectedCount; ++i)
        if (s.s_u16SelectedIDs[i] != NONE) {
            s.s_u16SelectedIDs[n] = s.s_u16SelectedIDs[i];
            s.s_u16SelectedIDParents[n] = s.s_u16SelectedIDParents[i];
            s.s_u16SelectedIDGrandparents[n] = s.s_u16SelectedIDGrandparents[i];
            ++n;
        }
    // Blanks the freed tail in all three arrays, which must stay in step because one index
    // describes one selected item.
    for (U16 i = n; i < s.s_u16SelectedCount; ++i)
        s.s_u16SelectedIDs[i] = s.s_u16SelectedIDParents[i] = s.s_u16SelectedIDGrandparents[i] = NONE;
    s.s_u16SelectedCount = n;
}

// Appends an item with the container it was picked in and the container above that. The same id
// may be selected in two containers, so the pair of id and container tells the entries apart.
void vAddSelected(U16 id, U16 container, U16 grand)
{
    GROUP_MGR_STATE& s = st();
    if (s.s_u16SelectedCount >= SELECT_CAP)
        return; // the selection is full: dropped
    s.s_u16SelectedIDs[s.s_u16SelectedCount] = id;
    s.s_u16SelectedIDParents[s.s_u16SelectedCount] = container;
    s.s_u16SelectedIDGrandparents[s.s_u16SelectedCount] = grand;
    ++s.s_u16SelectedCount;
}

// The container shown and, up from it, every group that holds it: for a
// route first the group it was opened from.
std::vector<U16> vContainerChain(void)
{
    const GROUP_MGR_STATE& s = st();
    // Element 0 is the container shown, and callers rely on it being there even when nothing lies
    // above it.
    std::vector<U16> chain{s.s_u16CurrentGroupID};
    U16 g = s.s_u16CurrentGroupID;
    if (T_NAV_GROUP_bIsRouteItem(g)) {
        // The links upward are followed through groups, so for a route the walk has to start from
        // the group it was opened from. If that isn't a group, the chain is the route alone.
        g = s.s_u16ParentGroupID;
        if (!T_NAV_GROUP_bIsGroupItem(g))
            return chain;
        chain.push_back(g);
    }
    for (U16 a : T_NAV_GROUP_vAncestors(g))
        chain.push_back(a);
    return chain;
}

// Whether a container is the given group or lies somewhere inside it, found by looking for the
// group among the container's ancestors. A container that isn't a group can only match itself.
bool bBelow(U16 container, U16 group)
{
    if (container == group)
        return true;
    if (!T_NAV_GROUP_bIsGroupItem(container))
        return false;
    for (U16 a : T_NAV_GROUP_vAncestors(container))
        if (a == group)
            return true;
    return false;
}

// Splits the selected container chain[k] around the highlighted item.
void vSplit(U16 u16Selected, size_t k, const std::vector<U16>& chain, U16 h)
{
    GROUP_MGR_STATE& s = st();
    // Example: chain {A, B, root} with B selected, so k is 1, and row x of A highlighted. First
    // A's links other than x are selected, then B's links other than A, and last B itself is
    // removed. What stays selected is everything B covered except x.
    const U16 c = chain[0];
    size_t from = 0;
    if (T_NAV_GROUP_bIsRouteItem(c)) {
        const U16 p = s.s_u16ParentGroupID;
        // The route's points come from its record and not from the list on screen. Each point
        // equal to h is left out, so a waypoint that occurs twice in the route is deselected at
        // both places.
        if (const ROUTE* r = T_NAV_GROUP_pItemRoute(c))
            for (U32 i = 0; i < std::min<U32>(r->nCount, ROUTE_MAX_POINTS); ++i)
                if (r->anWaypoint[i] != h && r->anWaypoint[i] != NONE) {
                    // The route is stored as the container and its group as the grandparent;
                    // T_NAV_GROUP_vSelectItem later needs that group, since a route has no group
                    // chain of its own.
                    vAddSelected(r->anWaypoint[i], c, p);
                    // The flag marks the position in the route, which an id alone can't tell when
                    // a waypoint occurs more than once.
                    if (i < 50)
                        s.s_bSelectedWaypointInRoute[i] = TRUE;
                }
        // The route level is done, so the group loop starts one step up, with the route now the
        // link to leave out. If the route itself was the selected container, k is 0 and the loop
        // doesn't run.
        from = 1;
        h = c;
    }
    // Up from the container to the selected one: every other link of each
    // group on the way.
    for (size_t i = from; i <= k && i < chain.size(); ++i) {
        const U16 g = chain[i];
        const GROUP_HEADER* gh = T_NAV_GROUP_pItemGroup(g);
        const U16 gp = gh != nullptr ? gh->u16ParentIndex : NONE;
        for (U16 link : T_NAV_GROUP_vGroupLinks(g))
            if (link != h)
                vAddSelected(link, g, gp);
        // One level up, the group just handled is the link to leave out, because its contents have
        // already been selected one by one.
        h = g;
    }
    // The container's own entry goes last, after its contents have taken its place; left in, it
    // would still cover the highlighted item.
    for (U16 i = 0; i < s.s_u16SelectedCount; ++i)
        if (s.s_u16SelectedIDs[i] == u16Selected && (size_t)i < s.s_u16SelectedCount)
            s.s_u16SelectedIDs[i] = NONE;
    vCompactSelection();
}

// Whether a multi-select run refuses the item.
bool bSelectionRefused(U16 id)
{
    const GROUP_MULTI_SELECT_MODE run = st().s_GroupMultiSelectMode;
    if (run == GROUP_MULTI_SELECT_SETWAYPOINTICON && (T_NAV_GROUP_bIsOwnTrackItem(id) || T_NAV_GROUP_bIsRumbrelItem(id)))
        return true;
    // Holds for every run: another unit's waypoint can't be selected.
    if (T_NAV_GROUP_bIsWaypointItem(id) && (id & 0x3000) != 0)
        return true;
    const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id);
    // This is a range test on the enum, so it depends on the order of the run values from
    // DUPLICATE to SETWAYPOINTICON; a new value placed between them falls under it too.
    if (w != nullptr && w->u8Status == WP_STATUS_MOB && run >= GROUP_MULTI_SELECT_DUPLICATE &&
        run <= GROUP_MULTI_SELECT_SETWAYPOINTICON)
        return true;
    if ((run == GROUP_MULTI_SELECT_SHARE || run == GROUP_MULTI_SELECT_LOCK) && T_NAV_GROUP_bIsRumbrelItem(id))
        return true;
    // This run takes waypoints and rumbrels only, the two kinds vMultiSelectRight keeps counts
    // for.
    if (run == GROUP_MULTI_SELECT_EXPORT_TO_STEVRIN && !T_NAV_GROUP_bIsWaypointItem(id) &&
        !T_NAV_GROUP_bIsRumbrelItem(id))
        return true;
    return false;
}

// ---- Notes of the edits ----

char s_acGroupNote[64];
// Both note buffers are static, so their text stays in place after the function that built it
// returns. Longer notes are cut by vJoin.
char s_acRouteNote[128];

// Builds a note from parts with one space between them. An empty first part leaves no leading
// space, but an empty part in the middle leaves two spaces: A, empty, C gives A, two spaces, C.
void vJoin(char* pcOut, size_t n, std::initializer_list<const char*> parts)
{
    std::string line;
    for (const char* p : parts) {
        if (!line.empty())
            line += ' ';
        line += p;
    }
    // Cuts the line to the buffer and terminates it. The text goes through a fixed format, so a
    // percent sign in an item's name is printed as it stands.
    snprintf(pcOut, n, "%s", line.c_str());
}

// Waypoint is the answer for whatever is not a route, an own track or a rumbrel, so callers deal
// with groups beforehand.
const char* pcKindWord(U16 id)
{
    if (T_NAV_GROUP_bIsRouteItem(id))
        return pcText(Route);
    if (T_NAV_GROUP_bIsOwnTrackItem(id))
        return pcText(Track);
    if (T_NAV_GROUP_bIsRumbrelItem(id))
        return pcText(Rumbrel_);
    return pcText(Waypoint);
}

// ---- The list ----

void vListUp(void)
{
    GROUP_MGR_STATE& s = st();
    // The waypoint is moved before the highlight, because the position handed over is the one it
    // has now: first row 3 plus highlight 2 is list position 5.
    if (s.s_GroupMgrMode == MODE_REORDER_WAYPOINT_IN_ROUTE)
        T_NAV_GROUP_vRouteEditChangeWaypointOrder((U32)s.s_u16FirstShowItemIndexInList + s.s_u16HighlightIndex, 1);
    if (s.s_u16HighlightIndex != NONE && s.s_u16HighlightIndex > 0) {
        --s.s_u16HighlightIndex;
    } else if (s.s_u16FirstShowItemIndexInList > 0) {
        // The highlight is on the top row but the list goes on above, so the window slides up one
        // and the highlight stays on its screen row.
        --s.s_u16FirstShowItemIndexInList;
        T_NAV_GROUP_vCopyRows();
    } else if (s.s_GroupMgrMode != MODE_REORDER_WAYPOINT_IN_ROUTE) {
        // At the very top, UP leaves the list for the options bar. While reordering this is
        // skipped, so the waypoint in hand keeps the focus.
        s.s_u16HighlightIndex = NONE;
        T_NAV_GROUP_vSetInputState(STATE_OPTIONS_MENU);
    }
    T_NAV_GROUP_vComputeChartScale();
    vGood();
    // In a search the rows can come from different places, so the path is worked out again for the
    // row now highlighted.
    if (s.s_GroupMgrMode == MODE_SEARCH && s.s_InputState == STATE_ITEM_LIST)
        T_NAV_GROUP_vGetRootPath();
}

void vListDown(void)
{
    GROUP_MGR_STATE& s = st();
    if (s.s_GroupMgrMode == MODE_REORDER_WAYPOINT_IN_ROUTE)
        T_NAV_GROUP_vRouteEditChangeWaypointOrder((U32)s.s_u16FirstShowItemIndexInList + s.s_u16HighlightIndex, 0);
    // Widened to 32 bits so that the sum can't wrap when the highlight is NONE; that case is
    // refused by the next test.
    const U32 at = (U32)s.s_u16FirstShowItemIndexInList + s.s_u16HighlightIndex;
    // The last item has nowhere to go: first row 3, highlight 4 and a list of 8 give 7, and 7 + 1
    // reaches 8.
    if (s.s_u16HighlightIndex == NONE || at + 1 >= s.s_u16ListCount) {
        vBad();
        return;
    }
    if (s.s_u16HighlightIndex + 1 < s.s_u16ShowItemsCount) {
        ++s.s_u16HighlightIndex;
    } else {
        ++s.s_u16FirstShowItemIndexInList;
        T_NAV_GROUP_vCopyRows();
        // After the scroll fewer rows may be shown than before, so the highlight is pulled back to
        // the last one.
        s.s_u16HighlightIndex = (U16)std::min<U32>(s.s_u16HighlightIndex, s.s_u16ShowItemsCount - 1u);
    }
    T_NAV_GROUP_vComputeChartScale();
    vGood();
    if (s.s_GroupMgrMode == MODE_SEARCH && s.s_InputState == STATE_ITEM_LIST)
        T_NAV_GROUP_vGetRootPath();
}

// RIGHT on a row while a group is edited. A group row is opened; a row of the edited group itself
// is offered for removal; a row from anywhere else is linked into the edited group.
void vEditGroupRight(U16 id)
{
    GROUP_MGR_STATE& s = st();
    const U16 edited = s.s_u16CurrentEditGroupID;
    if (T_NAV_GROUP_bIsGroupItem(id)) {
        T_NAV_GROUP_vOpenDirectory(0);
        vGood();
        return;
    }
    if (s.s_u16CurrentGroupID == edited) {
        const TEXT_TABLE* q = T_NAV_GROUP_bIsRouteItem(id)      ? &Delete_Route
                              : T_NAV_GROUP_bIsOwnTrackItem(id) ? &Delete_Track
                              : T_NAV_GROUP_bIsRumbrelItem(id)  ? &Delete_Rumbrel
                                                                : &Delete_Waypoint;
        // Removal waits for the user's Yes, while adding a link below happens at once.
        vAsk(*q, T_NAV_GROUP_vRemoveItemConfirm);
        vGood();
        return;
    }
    const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id);
    // Another unit's waypoints and MOB waypoints can't be linked into a group.
    if ((T_NAV_GROUP_bIsWaypointItem(id) && (id & 0x3000) != 0) || (w != nullptr && w->u8Status == WP_STATUS_MOB)) {
        vBad();
        return;
    }
    const BOOLEAN bLinked = T_NAV_GROUP_DATA_bAddLink(edited, id);
    // Recorded only when a link was really made; an item that was there before the edit stays out
    // of the undo list.
    if (bLinked && s.s_u32GroupEditUndoListCount < NAV_GROUP_LIST_MAX)
        s.s_GroupEditUndoList[s.s_u32GroupEditUndoListCount++] = id;
    char name[32], group[32];
    T_NAV_GROUP_bItemName(id, name, sizeof name);
    T_NAV_GROUP_bItemName(edited, group, sizeof group);
    // A failed link is reported as already in the group. The kind word comes first, then the
    // item's name, the result and the group's name.
    vJoin(s_acGroupNote, sizeof s_acGroupNote,
          {pcKindWord(id), name, pcText(bLinked ? Added_To_Group : Already_In_Group), group});
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(s_acGroupNote, 2);
    vGood();
}

// RIGHT on a row while a route is edited. Groups and routes are opened to look for waypoints, a
// point of the edited route gets the reorder and delete menu, and a waypoint from elsewhere is
// appended.
void vEditRouteRight(U16 id)
{
    GROUP_MGR_STATE& s = st();
    const U16 edited = s.s_u16CurrentEditGroupID;
    if (T_NAV_GROUP_bIsGroupItem(id) || T_NAV_GROUP_bIsRouteItem(id)) {
        vOpenOneLevelDown(id);
        vGood();
        return;
    }
    if (!T_NAV_GROUP_bIsWaypointItem(id)) {
        vBad();
        return;
    }
    if (s.s_u16CurrentGroupID == edited) {
        vOpenItemMenu(pLevel(nullptr, {&e_Reorder, &e_Delete}));
        vGood();
        return;
    }
    const ROUTE* r = T_NAV_GROUP_pItemRoute(edited);
    const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id);
    // Everything that can refuse the point is tested here, before the old route is stored and a
    // local copy of the waypoint is asked for.
    if (r == nullptr || r->nCount >= ROUTE_MAX_POINTS || w == nullptr || w->u8Status == WP_STATUS_MOB) {
        vBad();
        return;
    }
    // The route is stored as it is before the link is added. The mask keeps the low eleven bits of
    // the id as the route's index: 0x0805 gives 5.
    T_NAV_bStoreOldRoute(edited & 0x07FF);
    // The route links the id returned here, not the highlighted one, which may belong to another
    // unit. NONE means there is no local waypoint to link, and the && below then leaves the route
    // untouched.
    const U16 local = T_NAV_TWR_u16CopyLocal(id);
    const BOOLEAN bAdded = local != NONE && T_NAV_GROUP_DATA_bRouteAddLink(edited, local);
    char name[32], route[32];
    T_NAV_GROUP_bItemName(id, name, sizeof name);
    T_NAV_GROUP_bItemName(edited, route, sizeof route);
    if (bAdded)
        vJoin(s_acRouteNote, sizeof s_acRouteNote, {pcText(Waypoint), name, pcText(Added_To_Route), route});
    else
        vJoin(s_acRouteNote, sizeof s_acRouteNote, {pcText(Waypoint), name, pcText(last_added_select_different)});
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(s_acRouteNote, 2);
    bAdded ? vGood() : vBad();
}

// RIGHT on a row during a multi-select run. Containers are opened or offered a small menu, and
// other items are toggled directly unless the run refuses them.
void vMultiSelectRight(U16 id)
{
    GROUP_MGR_STATE& s = st();
    const GROUP_MULTI_SELECT_MODE run = s.s_GroupMultiSelectMode;
    if (T_NAV_GROUP_bIsGroupItem(id) || T_NAV_GROUP_bIsRouteItem(id)) {
        // These runs work on single items, so a container can only be opened and not selected.
        if (run == GROUP_MULTI_SELECT_SETWAYPOINTICON || run == GROUP_MULTI_SELECT_EXPORT_TO_STEVRIN) {
            vOpenOneLevelDown(id);
            vGood();
            return;
        }
        GROUP_MGR_MENU_ITEM* sel = T_NAV_GROUP_bIsRowSelected(s.s_u16HighlightIndex) ? &m_Deselect : &m_Select;
        const bool bShareLock = run == GROUP_MULTI_SELECT_SHARE || run == GROUP_MULTI_SELECT_LOCK;
        const bool bDupGroup = run == GROUP_MULTI_SELECT_DUPLICATE && T_NAV_GROUP_bIsGroupItem(id);
        // Share and lock runs can't open a container, and a duplicate run can't select a group.
        // pLevel drops the null entry, so at least one choice is left in each case.
        vOpenItemMenu(pLevel(nullptr, {bShareLock ? nullptr : &m_Open, bDupGroup ? nullptr : sel}));
        vGood();
        return;
    }
    if (bSelectionRefused(id)) {
        vBad();
        return;
    }
    if (run == GROUP_MULTI_SELECT_EXPORT_TO_STEVRIN) {
        // Points at the count for this kind, so the code below serves both. Only waypoints and
        // rumbrels get this far in this run.
        U16* count = T_NAV_GROUP_bIsWaypointItem(id) ? &s.s_nWaypointsSelected : &s.s_nRumbrelsSelected;
        // Read before the toggle below, while the row still shows its old state: a selected row is
        // about to be deselected, so its count goes down. Containers can't be selected in this
        // run, so a selected row was picked itself.
        if (T_NAV_GROUP_bIsRowSelected(s.s_u16HighlightIndex)) {
            if (*count > 0)
                --*count;
        } else if (*count >= EXPORT_TO_STEVRIN_CAP) {
            // Leaves before the toggle, so the count and the selection stay in step at the limit.
            vBad();
            return;
        } else {
            ++*count;
        }
    }
    T_NAV_GROUP_vSelectItem(0);
    vGood();
}

void vFinishReorder(void)
{
    GROUP_MGR_STATE& s = st();
    char route[32];
    // The texts name the route being edited. Without a name the old texts stay, but the mode below
    // changes all the same.
    if (T_NAV_GROUP_bItemName(s.s_u16CurrentEditGroupID, route, sizeof route)) {
        snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s: %s, %s %s", pcText(Edit_Route), route,
                 pcText(Then_select), pcText(Save));
        snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s %s", pcText(Save), route);
    }
    s.s_GroupMgrMode = MODE_EDIT_ROUTE;
}

// RIGHT on the highlighted row, handled according to the mode. The modes that edit or select have
// functions of their own, which also give the key sound.
void vListRight(void)
{
    GROUP_MGR_STATE& s = st();
    const U16 id = u16Highlighted();
    switch (s.s_GroupMgrMode) {
    case MODE_BROWSE: {
        GROUP_MGR_MENU_ITEM* m = pItemMenu(id);
        if (m == nullptr) {
            vBad();
            return;
        }
        vOpenItemMenu(m);
        vGood();
        return;
    }
    case MODE_EDIT_GROUP:
        vEditGroupRight(id);
        return;
    case MODE_EDIT_ROUTE:
        vEditRouteRight(id);
        return;
    case MODE_MULTI_SELECT:
        vMultiSelectRight(id);
        return;
    case MODE_SEARCH:
        if (T_NAV_GROUP_bIsWaypointItem(id) || T_NAV_GROUP_bIsGroupItem(id) || T_NAV_GROUP_bIsRouteItem(id) ||
            T_NAV_GROUP_bIsOwnTrackItem(id) || T_NAV_GROUP_bIsRumbrelItem(id)) {
            vOpenItemMenu(pLevel(nullptr, {&s_JumpTo, &s_Delete}));
            vGood();
        } else {
            vBad();
        }
        return;
    case MODE_PASTE:
        // The first selected item can't be opened when it is a group, which keeps the user from
        // pasting it inside itself.
        if (T_NAV_GROUP_bIsGroupItem(id) && !(s.s_u16SelectedCount > 0 && s.s_u16SelectedIDs[0] == id)) {
            T_NAV_GROUP_vOpenDirectory(0);
            vGood();
        } else if (T_NAV_GROUP_bIsRouteItem(id)) {
            vOpenOneLevelDown(id);
            vGood();
        } else {
            vBad();
        }
        return;
    case MODE_WAYPOINTSETTINGS:
        T_NAV_GROUP_vEditWaypointSettingsDiag(0);
        return;
    case MODE_REORDER_WAYPOINT_IN_ROUTE:
        vFinishReorder();
        vGood();
        return;
    default:
        return;
    }
}

void vListKeys(CURSOR_POSITION cursor)
{
    switch (cursor) {
    case CURSOR_NORTH:
        vListUp();
        return;
    case CURSOR_SOUTH:
        vListDown();
        return;
    case CURSOR_WEST: {
        const GROUP_MGR_MODE m = st().s_GroupMgrMode;
        // Search results and a route being reordered have no level to go up to. The test order
        // matters: bLevelUp changes the container, so it is called only when the mode allows it.
        if (m == MODE_SEARCH || m == MODE_REORDER_WAYPOINT_IN_ROUTE || !bLevelUp()) {
            vBad();
            return;
        }
        T_NAV_GROUP_vComputeChartScale();
        vGood();
        return;
    }
    case CURSOR_EAST:
        vListRight();
        return;
    default:
        vBad();
        return;
    }
}

// ---- The upper bar ----

void vReverseRoute(void)
{
    GROUP_MGR_STATE& s = st();
    const U16 id = s.s_u16CurrentGroupID;
    const U32 index = id & 0x07FF;
    if (s.s_GroupMgrMode == MODE_SEARCH) {
        vBad();
        return;
    }
    // A route being travelled isn't changed: the user gets a note, and neither the list nor the
    // record has been touched yet.
    if (T_NAV_bIsRouteActive(index)) {
        T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
        vBad();
        return;
    }
    const ROUTE* stored = T_NAV_GROUP_pItemRoute(id);
    if (stored == nullptr) {
        vBad();
        return;
    }
    // Works on the whole list, not just the rows on screen, which are then copied again: 5, 7, 9
    // becomes 9, 7, 5.
    std::reverse(s.s_u16ListIDs, s.s_u16ListIDs + s.s_u16ListCount);
    T_NAV_GROUP_vCopyRows();
    // The old route must be stored before the save below replaces it.
    T_NAV_bStoreOldRoute(index);
    // Starts from the stored record so that fields other than the points keep their values; the
    // record itself is read through a const pointer.
    ROUTE r = *stored;
    // Keeps the copy inside the record's point array if the list is ever longer.
    const U32 n = std::min<U32>(s.s_u16ListCount, ROUTE_MAX_POINTS);
    for (U32 i = 0; i < n; ++i)
        r.anWaypoint[i] = s.s_u16ListIDs[i];
    T_NAV_bSaveRoute(index, &r, FALSE);
    vGood();
}

// Moves the sort order by one step, +1 or -1, without wrapping: a step before the first order or
// past the last is refused.
void vStepOrder(int step)
{
    GROUP_MGR_STATE& s = st();
    const S32 next = s.s_s16SortByMenuSelection + step;
    if (s.s_GroupMgrMode == MODE_SEARCH || next < 0 || next >= (S32)NAV_GROUP_SORT_ORDERS) {
        vBad();
        return;
    }
    s.s_s16SortByMenuSelection = (S16)next;
    // The bar's position and the order are separate fields moved by the same step. The position
    // was checked above; the order is clamped on its own.
    const SORTBY_ORDER order = (SORTBY_ORDER)std::clamp<S32>((S32)s.s_SortByOrder + step, 0, NAV_GROUP_SORT_ORDERS - 1);
    T_NAV_GROUP_vSetSortByOrder(order);
    T_NAV_GROUP_vSortByOrder(order);
    // After sorting, the old scroll position and row mean other items, so the list starts again at
    // the top with nothing highlighted.
    s.s_u16FirstShowItemIndexInList = 0;
    T_NAV_GROUP_vCopyRows();
    s.s_u16HighlightIndex = NONE;
    vGood();
}

void vUpperBarKeys(CURSOR_POSITION cursor)
{
    GROUP_MGR_STATE& s = st();
    const bool bRoute = T_NAV_GROUP_bIsRouteItem(s.s_u16CurrentGroupID);
    switch (cursor) {
    case CURSOR_SOUTH:
        T_NAV_GROUP_vSetInputState(STATE_OPTIONS_MENU);
        vGood();
        return;
    case CURSOR_EAST:
        // The bar has two uses: over a route, RIGHT reverses it and LEFT is refused; over a group,
        // both step through the sort orders.
        bRoute ? vReverseRoute() : vStepOrder(+1);
        return;
    case CURSOR_WEST:
        bRoute ? vBad() : vStepOrder(-1);
        return;
    default:
        vBad();
        return;
    }
}

// ---- Keys of every focus ----

// EXIT; FALSE when the manager is to be closed (outside the lock).
BOOLEAN bExit(bool* pbAskDiscard)
{
    GROUP_MGR_STATE& s = st();
    if (s.s_InputState == STATE_ITEM_LIST) {
        s.s_u16HighlightIndex = NONE;
        T_NAV_GROUP_vSetInputState(STATE_OPTIONS_MENU);
        // The call restores the edit texts but also ends the reorder mode, so the mode is set
        // again: EXIT moves just the focus here, and SOUTH on the lower bar goes back to
        // reordering.
        if (s.s_GroupMgrMode == MODE_REORDER_WAYPOINT_IN_ROUTE) {
            vFinishReorder();
            s.s_GroupMgrMode = MODE_REORDER_WAYPOINT_IN_ROUTE;
        }
        vGood();
        return TRUE;
    }
    switch (s.s_GroupMgrMode) {
    case MODE_BROWSE:
        // The one case that returns FALSE; the caller then closes the manager.
        return FALSE;
    case MODE_SEARCH:
        T_NAV_GROUP_vExitSearch();
        return TRUE;
    case MODE_EDIT_GROUP:
    case MODE_EDIT_ROUTE:
    case MODE_REORDER_WAYPOINT_IN_ROUTE:
        *pbAskDiscard = true;
        // The question is left to the caller, who asks it after the lock is released.
        return TRUE;
    default:
        break;
    }
    const U16 c = s.s_u16CurrentGroupID;
    // Gives up a multi-select or paste run. The run and its done function are cleared so that a
    // later run can't finish with the old action.
    if (T_NAV_GROUP_bIsGroupItem(c) || T_NAV_GROUP_bIsRouteItem(c)) {
        s.s_GroupMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
        s.s_FuncPtr_MultiSelectDone = nullptr;
        T_NAV_GROUP_vReturnToBrowseState();
    }
    vGood();
    return TRUE;
}

// Steps the stored zoom value by one. An unreadable value is refused, as there is nothing to count
// from.
void vZoom(S32 step)
{
    S32 zoom = 0;
    const bool bRead = H_DATABASE_bFetchS32(FCID("INCN"), &zoom, nullptr, nullptr) != FALSE;
    // Tests the value before the step: 9 may go down to 8, but 8 may not go lower; 24 may go up to
    // 25, but 25 may not go higher.
    if (!bRead || (step < 0 && zoom < ZOOM_MIN + 1) || (step > 0 && zoom > ZOOM_MAX - 1)) {
        vBad();
        return;
    }
    H_DATABASE_bUpdateValueS32(FCID("INCN"), zoom + step, P_NORMAL);
    vGood();
}

} // namespace

// ---- The lower bar ----

BOOLEAN T_NAV_GROUP_bLowSelectionBarHandleKeys(U32 key, CURSOR_POSITION cursor)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    // Other keys are taken and refused, so a GOTO sent here with nothing to go to gets the refusal
    // sound.
    if (key != KEY_CURSOR) {
        vBad();
        return TRUE;
    }
    switch (cursor) {
    case CURSOR_NORTH:
        T_NAV_GROUP_vSetInputState(STATE_SORTBY_MENU);
        vGood();
        break;
    case CURSOR_SOUTH:
        // The focus must not enter a list without a row to highlight.
        if (s.s_u16ShowItemsCount == 0 || s.s_u16ShowItemIDs[0] == NONE) {
            vBad();
            break;
        }
        s.s_u16HighlightIndex = 0;
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        T_NAV_GROUP_vComputeChartScale();
        // The reorder texts are put up on entering the list, since leaving it with EXIT puts the
        // route edit texts back.
        if (s.s_GroupMgrMode == MODE_REORDER_WAYPOINT_IN_ROUTE) {
            snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s", pcText(Route_Edit_Recoder_Note));
            snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s", pcText(Options_));
        }
        vGood();
        break;
    case CURSOR_WEST:
        if (s.s_GroupMgrMode == MODE_REORDER_WAYPOINT_IN_ROUTE || !bLevelUp()) {
            vBad();
            break;
        }
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        // Entering the parent may already have set a highlight; the first row is used only if it
        // hasn't.
        if (s.s_u16ShowItemsCount > 0 && s.s_u16HighlightIndex == NONE)
            s.s_u16HighlightIndex = 0;
        vGood();
        break;
    case CURSOR_EAST:
        switch (s.s_GroupMgrMode) {
        case MODE_BROWSE: {
            const FONT_DEF* f = T_NAV_GROUP_pFont();
            const S32 h = T_NAV_GROUP_nFontHeight();
            // The menu opens 12 pixels right of the bar's text and three font heights above 573: a
            // text width of 100 and a height of 20 give the point 112, 513.
            const POINT anchor{(S32)G_STRING_u32GetWidth(f, (const BYTE*)s.s_strLowSelectionBarText) + 12, 573 - 3 * h};
            vOpenMenu(s_tOptionsWindow, pOptionsMenu(), anchor, FALSE);
            vGood();
            break;
        }
        case MODE_EDIT_GROUP:
            // The links were added as the rows were chosen, so finishing a group edit only has to
            // change the mode.
            T_NAV_GROUP_vSwitchToBrowseMode();
            vGood();
            break;
        case MODE_EDIT_ROUTE:
        case MODE_REORDER_WAYPOINT_IN_ROUTE: {
            const U16 edited = s.s_u16CurrentEditGroupID;
            // A route that no longer has a record is skipped, but the edit still ends. The save
            // gets a copy because the record is read through a const pointer.
            if (const ROUTE* r = T_NAV_GROUP_pItemRoute(edited)) {
                ROUTE copy = *r;
                T_NAV_bSaveRoute(edited & 0x07FF, &copy, FALSE);
            }
            T_NAV_GROUP_vSwitchToBrowseMode();
            vGood();
            break;
        }
        case MODE_MULTI_SELECT: {
            // Read before the done function runs, which may change the state; the test for pasting
            // below must see the run that was started.
            const GROUP_MULTI_SELECT_MODE run = s.s_GroupMultiSelectMode;
            if (s.s_FuncPtr_MultiSelectDone != nullptr) {
                // With no waypoint chosen there is nothing to set an icon on, so the run ends
                // without calling its action.
                if (run == GROUP_MULTI_SELECT_SETWAYPOINTICON && s.s_u16SelectedCount == 0)
                    T_NAV_GROUP_vReturnToBrowseState();
                else
                    s.s_FuncPtr_MultiSelectDone(0);
                // Duplicate and move have two halves: the done function comes first, then the
                // paste.
                if (run == GROUP_MULTI_SELECT_DUPLICATE || run == GROUP_MULTI_SELECT_MOVE)
                    T_NAV_GROUP_vPasteSelectedItems(0);
            }
            s.s_GroupMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
            s.s_FuncPtr_MultiSelectDone = nullptr;
            vGood();
            break;
        }
        case MODE_SEARCH:
            T_NAV_GROUP_vExitSearch();
            vGood();
            break;
        case MODE_PASTE:
            T_NAV_GROUP_vPasteSelectedItems(0);
            vGood();
            break;
        default:
            break;
        }
        break;
    default:
        vBad();
        break;
    }
    return TRUE;
}

// ---- The key hand-over ----

BOOLEAN T_NAV_GROUP_bHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    POPUP_WINDOW* pWindow = nullptr;
    GROUP_MGR_MODE mode;
    GROUP_MGR_INPUT_STATE focus;
    {
        // Decides under the lock where the key goes and takes copies of the mode and focus. The
        // lock is released before the key is handled, because windows, questions and closing the
        // manager are run outside it.
        NavLock lock;
        GROUP_MGR_STATE& s = st();
        // Any key closes a note; the key then goes on.
        POPUP_ALARMWINDOW* pNote = s.s_pPopupAlarmWindow;
        if (pNote != nullptr && pNote->parent.bActive && pNote->pExitHandleFunc != nullptr)
            pNote->pExitHandleFunc();
        // A sleeping manager doesn't take the key, but a note left open has still been closed
        // above.
        if (s.s_InputState == STATE_SLEEP)
            return FALSE;
        if (s.s_pPopupWindow != nullptr && s.s_pPopupWindow->bActive && s.s_pPopupWindow->pfnKeys != nullptr)
            pWindow = s.s_pPopupWindow;
        mode = s.s_GroupMgrMode;
        focus = s.s_InputState;
    }
    // An open window gets the key ahead of everything below, EXIT included, so that EXIT closes
    // the window and not the manager.
    if (pWindow != nullptr) {
        const BOOLEAN b = pWindow->pfnKeys(pWindow, pMsg);
        // The view is redrawn only if the window took the key.
        if (b)
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return b;
    }

    const U32 key = pMsg->key;
    if (key == KEY_EXIT) {
        bool bAskDiscard = false;
        BOOLEAN bStay;
        {
            NavLock lock;
            bStay = bExit(&bAskDiscard);
        }
        if (!bStay) {
            T_NAV_GROUP_vReset(P_NORMAL);
            vGood();
        } else if (bAskDiscard) {
            vAsk(Exit_and_Discard, T_NAV_GROUP_vDiscardChangesConfirm);
            vGood();
        }
    } else if (key == KEY_ZOOM_IN || key == KEY_ZOOM_OUT) {
        // Zooming in lowers the stored value and zooming out raises it.
        vZoom(key == KEY_ZOOM_IN ? -1 : +1);
    } else if (key == KEY_MARK) {
        // Search is left first, so that the new mark is shown in a container and not in the
        // results.
        if (mode == MODE_SEARCH)
            T_NAV_GROUP_vExitSearch();
        if (bFetchTrue(FCID("ICAC")))
            H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), FALSE, P_NORMAL);
        T_NAV_vHandleMark();
        NavLock lock;
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        // The container is entered after the mark is made, with the new waypoint's id as the
        // child.
        vShowContainer(st().s_u16NewMarkedWpUid);
    } else if (key == KEY_GOTO) {
        bool bWaypoint = false;
        U16 id = NONE;
        {
            NavLock lock;
            // In the other modes the id stays NONE, which names no waypoint, so GOTO can't break
            // into an edit or a selection run.
            if (mode == MODE_BROWSE || mode == MODE_SEARCH)
                id = u16Highlighted();
            bWaypoint = T_NAV_GROUP_pItemWaypoint(id) != nullptr;
        }
        if (bWaypoint) {
            // Runs with the lock released, and the manager closes after the goto is started.
            T_NAV_vGoToWaypoint(id);
            T_NAV_GROUP_vReset(P_NORMAL);
            vGood();
        } else if (focus == STATE_OPTIONS_MENU) {
            T_NAV_GROUP_bLowSelectionBarHandleKeys(key, pMsg->cursor);
        } else {
            vBad();
        }
    } else {
        if (focus == STATE_OPTIONS_MENU) {
            T_NAV_GROUP_bLowSelectionBarHandleKeys(key, pMsg->cursor);
        } else if (key != KEY_CURSOR) {
            vBad();
        } else {
            // The list and upper bar functions take no lock themselves and count on this one.
            NavLock lock;
            if (focus == STATE_ITEM_LIST)
                vListKeys(pMsg->cursor);
            else
                vUpperBarKeys(pMsg->cursor);
        }
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

// ---- Menu windows ----

BOOLEAN T_NAV_GROUP_bMenuWindowHandleKeys(POPUP_WINDOW* pWindow, const MSG_KEY_CHANGE* pMsg)
{
    POPUP_MENU_WINDOW* w = reinterpret_cast<POPUP_MENU_WINDOW*>(pWindow);
    if (w == nullptr || pMsg == nullptr)
        return FALSE;
    GROUP_MGR_MENU_ITEM* cur = nullptr;
    {
        NavLock lock;
        GROUP_MGR_MENU_ITEM* level = w->pMenu;
        // Follows expanded entries down to the highlighted one. It enters a child level without
        // coming back, so the open path must end in a highlighted entry; if it doesn't, the key is
        // not taken.
        for (GROUP_MGR_MENU_ITEM* e = level; e != nullptr && cur == nullptr;) {
            if (e->status == GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED)
                cur = e;
            else if (e->status == GROUP_MGR_MENU_ITEM_STATE_EXPANDED && e->first_child != nullptr)
                e = e->first_child;
            else
                e = e->next;
        }
    }
    if (cur == nullptr)
        return FALSE;
    // Clears the old entry before marking the new one, so that the search above finds a single
    // highlighted entry at the next key.
    auto move = [](GROUP_MGR_MENU_ITEM* from, GROUP_MGR_MENU_ITEM* to) {
        NavLock lock;
        from->status = GROUP_MGR_MENU_ITEM_STATE_IDLE;
        to->status = GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED;
    };
    if (pMsg->key == KEY_EXIT) {
        vCloseMenu(w);
        vGood();
        return TRUE;
    }
    if (pMsg->key != KEY_CURSOR) {
        vBad();
        return TRUE;
    }
    switch (pMsg->cursor) {
    case CURSOR_NORTH:
    case CURSOR_SOUTH: {
        // To the neighbour, else round to the other end of the level.
        const bool bUp = pMsg->cursor == CURSOR_NORTH;
        GROUP_MGR_MENU_ITEM* to = bUp ? cur->last : cur->next;
        if (to == nullptr) {
            // Walks away from the missing neighbour to the far end: UP on the first of five
            // entries follows next to the fifth. A level with one entry yields null and the key is
            // refused.
            for (GROUP_MGR_MENU_ITEM* e = bUp ? cur->next : cur->last; e != nullptr; e = bUp ? e->next : e->last)
                to = e;
        }
        if (to == nullptr) {
            vBad();
            return TRUE;
        }
        move(cur, to);
        vGood();
        return TRUE;
    }
    case CURSOR_EAST:
        if (cur->first_child != nullptr) {
            NavLock lock;
            // An expanded entry is the signpost the search above follows into the submenu, so it
            // must be marked along with the child.
            cur->status = GROUP_MGR_MENU_ITEM_STATE_EXPANDED;
            for (GROUP_MGR_MENU_ITEM* c = cur->first_child; c != nullptr; c = c->next)
                c->status = GROUP_MGR_MENU_ITEM_STATE_IDLE;
            cur->first_child->status = GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED;
            vGood();
            return TRUE;
        }
        // Closed before the action runs, so the action may open a window or ask a question of its
        // own. The entry is static and can still be read after the close.
        vCloseMenu(w);
        vGood();
        if (cur->p2Function != nullptr) {
            NavLock lock;
            cur->p2Function(0);
            // Runs inside the same lock as the action, so the collection sees the tree just as the
            // action left it.
            if (bCollectsAfter(cur->p2Function))
                T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
        }
        return TRUE;
    case CURSOR_WEST:
        // In a submenu LEFT goes back to its entry, which turns from expanded to highlighted and
        // so hides the level; at the top it closes the menu.
        if (cur->parent != nullptr) {
            move(cur, cur->parent);
        } else {
            vCloseMenu(w);
        }
        vGood();
        return TRUE;
    default:
        vBad();
        return TRUE;
    }
}

// ---- The selection ----

BOOLEAN T_NAV_GROUP_bIsRowSelected(U16 u16Row)
{
    // vMultiSelectRight calls this with the lock already held, so NavLock has to allow nesting.
    NavLock lock;
    const GROUP_MGR_STATE& s = st();
    if (u16Row >= s.s_u16ShowItemsCount)
        return FALSE;
    const U16 h = s.s_u16ShowItemIDs[u16Row];
    const std::vector<U16> chain = vContainerChain();
    for (U16 i = 0; i < s.s_u16SelectedCount; ++i) {
        const U16 sel = s.s_u16SelectedIDs[i];
        if (sel == NONE)
            continue;
        // The container has to match as well: the same waypoint picked in another group doesn't
        // make this row selected.
        if (sel == h && s.s_u16SelectedIDParents[i] == chain[0])
            return TRUE;
        // A row also counts as selected when the container shown, or a group above it, is selected
        // as a whole.
        if (std::find(chain.begin(), chain.end(), sel) != chain.end())
            return TRUE;
    }
    return FALSE;
}

// Toggles the highlighted item and keeps the selection free of overlaps: a selected container
// stands for its contents. The tests run from the item itself, through the containers around it,
// to the items inside it.
void T_NAV_GROUP_vSelectItem(U32)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    const U16 h = u16Highlighted();
    if (h == NONE)
        return;
    // The flags describe one split of one route; vSplit sets them again if this toggle splits a
    // route.
    std::fill(std::begin(s.s_bSelectedWaypointInRoute), std::end(s.s_bSelectedWaypointInRoute), FALSE);
    const std::vector<U16> chain = vContainerChain();
    const U16 c = chain[0];
    // Selected in this container: deselected.
    for (U16 i = 0; i < s.s_u16SelectedCount; ++i)
        if (s.s_u16SelectedIDs[i] == h && s.s_u16SelectedIDParents[i] == c) {
            s.s_u16SelectedIDs[i] = NONE;
            vCompactSelection();
            return;
        }
    // Inside a selected container: that container is split around it.
    for (size_t k = 0; k < chain.size(); ++k)
        for (U16 i = 0; i < s.s_u16SelectedCount; ++i)
            if (s.s_u16SelectedIDs[i] == chain[k]) {
                // Deselecting one item inside a selected container leaves its other contents
                // selected one by one. The search goes upward from the container shown, so the
                // nearest selected one is split.
                vSplit(chain[k], k, chain, h);
                return;
            }
    // Selected: whatever it covers is dropped first.
    for (U16 i = 0; i < s.s_u16SelectedCount; ++i) {
        const U16 container = s.s_u16SelectedIDParents[i];
        // An item picked in a route has the route as its container, which has no place in the
        // group tree, so the route's group is used to find out where it lies.
        const U16 where = T_NAV_GROUP_bIsGroupItem(container) ? container : s.s_u16SelectedIDGrandparents[i];
        // Example: with a waypoint in subgroup B selected, selecting the group A that holds B
        // drops the waypoint, since A covers it. For a route, just the points picked in that route
        // are dropped.
        if ((T_NAV_GROUP_bIsGroupItem(h) && bBelow(where, h)) || (T_NAV_GROUP_bIsRouteItem(h) && container == h))
            s.s_u16SelectedIDs[i] = NONE;
    }
    vCompactSelection();
    // Added after the covered entries are gone, so their slots are free again when the selection
    // was full.
    vAddSelected(h, c, s.s_u16ParentGroupID);
}

// ---- The questions' answers ----

void T_NAV_GROUP_vAskNavConf(const TEXT_TABLE& question, void (*pfnYes)(U32), void (*pfnNo)(U32))
{
    {
        // Both actions are stored before the question is put up, so an answer finds them ready. A
        // new question replaces the actions of one still unanswered.
        NavLock lock;
        s_pfnNavConfYes = pfnYes;
        s_pfnNavConfNo = pfnNo;
    }
    // The wrappers are handed over instead of the actions, as they add the lock and the argument
    // the actions expect.
    T_NAV_CONF_vSetup(pcText(question), T_NAV_GROUP_vNavConfYes, T_NAV_GROUP_vNavConfNo);
}

// Each answer is taken once and both are forgotten before the action runs:
// an action may ask the next question.
void T_NAV_GROUP_vNavConfYes(void)
{
    // Held while the action runs, so actions may use the shared state without locking it first.
    NavLock lock;
    void (*pfn)(U32) = s_pfnNavConfYes;
    s_pfnNavConfYes = nullptr;
    s_pfnNavConfNo = nullptr;
    if (pfn != nullptr)
        pfn(0);
}

// Clears the Yes action too, even when No has nothing to run, so a refused action can't be started
// later.
void T_NAV_GROUP_vNavConfNo(void)
{
    NavLock lock;
    void (*pfn)(U32) = s_pfnNavConfNo;
    s_pfnNavConfYes = nullptr;
    s_pfnNavConfNo = nullptr;
    if (pfn != nullptr)
        pfn(0);
}
