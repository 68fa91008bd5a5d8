// The group manager's deletions, the default group and the discard of an
// edit (see t_nav_group_actions.h).
//
// Deleting removes links; what no group links any more is erased by the
// garbage collection from the root, which also fills the trolling-motor
// deletion lists. Every deletion that collects clears the lists first and
// sends them after the collection, so the motor hears of each waypoint and
// track the unit erased. Items in use by navigation or by the motor are
// refused and nothing changes.
#include "nav/manager/t_nav_group_actions.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/core/t_nav_task.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/manager/t_nav_group_items.h"
#include "nav/manager/t_nav_group_keys.h"
#include "nav/manager/t_nav_group_save.h"
#include "nav/manager/t_nav_group_texts.h"

#include "kernel/l_clock.h"
#include "store/h_database.h"

#include <algorithm>
#include <vector>

// Puts one text into each listed entry, so these messages read the same whichever of those entries
// is picked. Should a table grow beyond the list, its further entries would be zero-initialized,
// so the list has to grow with it.
#define NAV_GROUP_DELETE_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
TEXT_TABLE Delete_Group = NAV_GROUP_DELETE_ALL("Delete Group?");
TEXT_TABLE Delete_All_Waypoint_Instances = NAV_GROUP_DELETE_ALL("Delete All Waypoint Instances?");
TEXT_TABLE Delete_All_Route_Instances = NAV_GROUP_DELETE_ALL("Delete All Route Instances ?");
TEXT_TABLE Delete_All_Rumbrel_Instances = NAV_GROUP_DELETE_ALL("Delete All Rumbrel Instances ?");
TEXT_TABLE Are_you_sure_to_delete = NAV_GROUP_DELETE_ALL("Confirm deletion");
TEXT_TABLE Cannot_delete_used_waypoint =
    NAV_GROUP_DELETE_ALL("Waypoint cannot be deleted because it is used in a route");
TEXT_TABLE Route_Del_Canceled_By_Nav = NAV_GROUP_DELETE_ALL("This Route is in use and cannot be deleted");
TEXT_TABLE Rumbrel_Del_Canceled_By_Nav = NAV_GROUP_DELETE_ALL("This Rumbrel is in use and cannot be deleted");
TEXT_TABLE MultiDelete_Canceled_By_Nav =
    NAV_GROUP_DELETE_ALL("Some of the selected data is in use and cannot be deleted");
TEXT_TABLE Delete_Default_Group = NAV_GROUP_DELETE_ALL("The default group will be deleted and reset to Home.");
TEXT_TABLE Only_Group_Set_As_Default = NAV_GROUP_DELETE_ALL("Only groups can be set as the default");
} // namespace navgrp

using namespace navgrp;

namespace {

constexpr U16 NONE = NAV_ID_NONE;
constexpr U32 IN_USE_NOTE_S = 5;
constexpr U32 DEFAULT_NOTE_S = 2;
// Bound for the slot in a group id. The slot is the low 14 bits and could reach 16383, so it is
// compared with this before it indexes the visited flags.
constexpr U32 GROUP_SLOTS = 3000;

// The item a question was asked about: the highlight cannot move while the
// question is up, but the answer must not depend on it.
U16 s_u16Asked = NONE;

const char* pcText(const TEXT_TABLE& t) { return T_NAV_GROUP_pcText(t); }

U16 u16Root(void) { return T_NAV_GROUP_DATA_nGetRootGroup(); }

// Enters the container shown once more after its links have changed. Routes and groups have
// separate entry functions, so the kind of the current id decides. The deletions pass NONE, since
// the item they worked on may be gone.
void vEnterAgain(U16 u16Child)
{
    const U16 c = st().s_u16CurrentGroupID;
    if (T_NAV_GROUP_bIsRouteItem(c))
        T_NAV_GROUP_bEnterRoute(c, u16Child);
    else
        T_NAV_GROUP_bEnterGroup(c, u16Child);
}

// Looks in the current route of the navigation and no other. A waypoint that is merely a point of
// some other stored route is not held back by this test.
bool bWaypointInNavigatedRoute(U16 id)
{
    return T_NAV_bWaypointUsedInRoute(id, T_NAV_pGetCurrentRoute()) != FALSE;
}

// The masks drop the bits that tell the kind of item, so the kind must be tested on the full id
// first. For a route id ending in 0xC05 the slot is 0x405; for a rumbrel id ending in 0x45 the
// index is 5.
U32 u32RouteSlot(U16 id) { return id & 0x07FFu; }
U32 u32RumbrelIndex(U16 id) { return id & 0x3Fu; }

// Shows the note and makes the root the default. The deletions call this before the group's link
// goes, so the default does not name a group that is already unlinked.
void vResetDefaultToRoot(void)
{
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(pcText(Delete_Default_Group), DEFAULT_NOTE_S);
    T_NAV_GROUP_DATA_bSetDefaultGroup(u16Root());
}

// Has to follow the removal of the links, since the collection judges by what the root still
// reaches. An item linked in two groups therefore keeps its record when one of the two links is
// deleted.
void vCollect(void) { T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(u16Root()); }

// Unlinks the item from the container shown; with bCollect the tree is
// collected between the lists' clear and their send.
void vUnlinkShown(U16 id, bool bCollect)
{
    T_NAV_GROUP_vInitStevrinDeleteData();
    // The result is not looked at: if the removal fails, the list is still entered again and shows
    // the link that remained.
    T_NAV_GROUP_DATA_bRemoveLink(st().s_u16CurrentGroupID, id);
    if (bCollect)
        vCollect();
    // Entered after the collection, so that the list is built from the records that are left.
    vEnterAgain(NONE);
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_GROUP_vSendNavDataBeingDeletedToStevrin();
}

// Same order as vUnlinkShown, but the links go from the whole tree. The walk refreshes the hide
// status itself, so there is no call for it here.
void vAllInstances(U16 id)
{
    T_NAV_GROUP_vInitStevrinDeleteData();
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(u16Root(), id);
    vCollect();
    vEnterAgain(NONE);
    T_NAV_GROUP_vSendNavDataBeingDeletedToStevrin();
}

// Every occurrence of the item in a route's points; bounded by the
// route's length, since each pass removes one.
void vRemoveFromRoute(U16 route, U16 item)
{
    // One pass more than the route can have points: with a limit of 3, three passes may each
    // remove a point and the fourth finds none and returns.
    for (U32 guard = 0; guard <= ROUTE_MAX_POINTS; ++guard) {
        // Fetched anew in each pass, because the removal at the end of the previous pass changed
        // the route.
        const ROUTE* r = T_NAV_GROUP_pItemRoute(route);
        if (r == nullptr)
            return;
        // The stored count is capped, so a count beyond the limit cannot lead the search past the
        // array.
        const U32 n = std::min<U32>(r->nCount, ROUTE_MAX_POINTS);
        if (std::find(r->anWaypoint, r->anWaypoint + n, item) == r->anWaypoint + n)
            return;
        // Without this return a point that cannot be removed would be found again in each
        // remaining pass.
        if (!T_NAV_GROUP_DATA_bRemoveLink(route, item))
            return;
    }
}

// Depth-first walk. The visited flags are shared by all levels of the recursion, so a group linked
// from several places is handled once and a cycle of groups comes to an end.
void vDeleteAllBelow(U16 group, U16 item, std::vector<bool>& visited)
{
    // The range test stands before visited[slot] in the condition, so an id with a slot of 3000 or
    // more never reaches the flags.
    const U32 slot = group & 0x3FFFu;
    if (!T_NAV_GROUP_bIsGroupItem(group) || slot >= GROUP_SLOTS || visited[slot])
        return;
    // Marked before its links are walked: a link below that leads back to this group then returns
    // at once.
    visited[slot] = true;
    // The walk starts again after each removal that took place, since the
    // bodies may have been freed; a removal that failed is passed over.
    bool bAgain = true;
    // With links A, X, B, X and X the item, the first pass walks A and removes an X, then breaks.
    // The next pass skips through A, if it is a group, by its visited flag, and goes on to the
    // rest. The loop ends with a pass that removes nothing.
    while (bAgain) {
        bAgain = false;
        for (U16 link : T_NAV_GROUP_vGroupLinks(group)) {
            if (link == item) {
                if (T_NAV_GROUP_DATA_bRemoveLink(group, item)) {
                    bAgain = true;
                    break;
                }
            } else if (T_NAV_GROUP_bIsGroupItem(link)) {
                // Needs no restart: the walk below changes the lists of other groups, while this
                // group, already marked, keeps its own.
                vDeleteAllBelow(link, item, visited);
            } else if (T_NAV_GROUP_bIsRouteItem(link)) {
                vRemoveFromRoute(link, item);
            }
        }
    }
}

// Climbs from the default group instead of searching down from the given one. If the default D
// lies in B and B in A, deleting A finds A among the ancestors of D.
bool bDefaultAtOrBelow(U16 group)
{
    const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
    if (def == group)
        return true;
    // A default that is no group has no chain of parents to climb.
    if (!T_NAV_GROUP_bIsGroupItem(def))
        return false;
    const std::vector<U16> up = T_NAV_GROUP_vAncestors(def);
    return std::find(up.begin(), up.end(), group) != up.end();
}

// The multi-select run goes on with its marks.
void vRearmDeleteRun(void)
{
    // The marked ids and their count are not touched here, so setting the done function and the
    // mode is enough to continue the run.
    GROUP_MGR_STATE& s = st();
    s.s_FuncPtr_MultiSelectDone = T_NAV_GROUP_vDeleteSelectedConfirm;
    s.s_GroupMultiSelectMode = GROUP_MULTI_SELECT_DELETE;
}

// Routes and waypoints count as in use while the unit navigates, rumbrel tracks while the motor
// follows one. The first hit ends the search, because a single one is enough to refuse the whole
// deletion.
bool bMarkedInUse(void)
{
    const GROUP_MGR_STATE& s = st();
    const bool bMotor = U_NAV_STEVRIN_bIsRumbrelNavActive() != FALSE;
    U32 u32Inip = 0;
    // A failed read counts as not navigating, as does a stored value of 0.
    const bool bNavigating = H_DATABASE_bFetchU32(FCID("INIP"), &u32Inip, nullptr, nullptr) && u32Inip != 0;
    if (!bMotor && !bNavigating)
        return false;
    for (U16 i = 0; i < s.s_u16SelectedCount; ++i) {
        const U16 id = s.s_u16SelectedIDs[i];
        if (bNavigating && T_NAV_GROUP_bIsRouteItem(id) && T_NAV_bIsRouteActive(u32RouteSlot(id)))
            return true;
        if (bNavigating && T_NAV_GROUP_bIsWaypointItem(id) && bWaypointInNavigatedRoute(id))
            return true;
        if (bMotor && T_NAV_GROUP_bIsRumbrelItem(id) &&
            T_NAV_STEVRIN_bIsRumbrelUnderNavigation(u32RumbrelIndex(id)))
            return true;
    }
    return false;
}

// Ids and parents are parallel arrays: entry i of the one belongs to entry i of the other. Each
// item is unlinked from the parent kept with its mark and not from the container shown.
void vRemoveMarked(void)
{
    const GROUP_MGR_STATE& s = st();
    for (U16 i = 0; i < s.s_u16SelectedCount; ++i) {
        const U16 id = s.s_u16SelectedIDs[i];
        const U16 parent = s.s_u16SelectedIDParents[i];
        // Asked for each entry, since the reset changes the default while the loop runs.
        if (id != NONE && id == T_NAV_GROUP_DATA_nGetDefaultGroup())
            vResetDefaultToRoot();
        if (id != NONE && parent != NONE)
            T_NAV_GROUP_DATA_bRemoveLink(parent, id);
    }
}

// Must follow vRemoveMarked, which reads the count that is set to 0 here. The highlight goes back
// to the first line because its old index may lie beyond the shortened list.
void vEndRun(void)
{
    GROUP_MGR_STATE& s = st();
    T_NAV_GROUP_vSwitchToBrowseMode();
    s.s_u16HighlightIndex = 0;
    s.s_u16SelectedCount = 0;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    vEnterAgain(NONE);
}

} // namespace

// ---- Selected instance ----

void T_NAV_GROUP_vDeleteWaypointEX(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    if (!T_NAV_GROUP_bIsWaypointItem(id))
        return;
    if (bWaypointInNavigatedRoute(id)) {
        T_NAV_vSetNavUIError(&Cannot_delete_used_waypoint);
        vBad();
        return;
    }
    // Kept for the yes, which works on this id and does not read the highlight again.
    s_u16Asked = id;
    T_NAV_GROUP_vAskNavConf(Delete_Waypoint, T_NAV_GROUP_vDeleteWaypoint, nullptr);
    vGood();
}

// The waypoint is collected at once, so that the trolling motor hears of
// its deletion with this send and not at some later collection.
void T_NAV_GROUP_vDeleteWaypoint(U32)
{
    NavLock lock;
    if (T_NAV_GROUP_bIsWaypointItem(s_u16Asked))
        vUnlinkShown(s_u16Asked, true);
    s_u16Asked = NONE;
}

void T_NAV_GROUP_vDeleteRouteEX(U32)
{
    NavLock lock;
    // Neither the kind nor the use is tested before the question; the yes checks both.
    s_u16Asked = u16Highlighted();
    T_NAV_GROUP_vAskNavConf(Delete_Route, T_NAV_GROUP_vDeleteRoute, nullptr);
    vGood();
}

void T_NAV_GROUP_vDeleteRoute(U32)
{
    NavLock lock;
    const U16 id = s_u16Asked;
    // Taken and cleared before the checks, so that none of the early returns leaves an id behind
    // for a later answer.
    s_u16Asked = NONE;
    if (!T_NAV_GROUP_bIsRouteItem(id))
        return;
    // Tested at the answer, so what counts is whether the route is active at the moment of
    // deletion, not when the question came up.
    if (T_NAV_bIsRouteActive(u32RouteSlot(id))) {
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(pcText(Route_Del_Canceled_By_Nav), IN_USE_NOTE_S);
        vBad();
        return;
    }
    vUnlinkShown(id, true);
}

void T_NAV_GROUP_vDeleteTrackEX(U32)
{
    NavLock lock;
    s_u16Asked = u16Highlighted();
    T_NAV_GROUP_vAskNavConf(Delete_Track, T_NAV_GROUP_vDeleteTrack, nullptr);
    vGood();
}

void T_NAV_GROUP_vDeleteTrack(U32)
{
    NavLock lock;
    const U16 id = s_u16Asked;
    s_u16Asked = NONE;
    if (!T_NAV_GROUP_bIsOwnTrackItem(id))
        return;
    // Just the link goes: a track's deletion neither collects nor touches the trolling-motor
    // lists. The record is left to a later collection.
    T_NAV_GROUP_DATA_bRemoveLink(st().s_u16CurrentGroupID, id);
    vEnterAgain(NONE);
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vDeleteRumbrelEX(U32)
{
    NavLock lock;
    s_u16Asked = u16Highlighted();
    T_NAV_GROUP_vAskNavConf(Delete_Rumbrel, T_NAV_GROUP_vDeleteRumbrel, nullptr);
    vGood();
}

void T_NAV_GROUP_vDeleteRumbrel(U32)
{
    NavLock lock;
    const U16 id = s_u16Asked;
    s_u16Asked = NONE;
    if (!T_NAV_GROUP_bIsRumbrelItem(id))
        return;
    // As with routes, the use is judged at the yes, before the lists are cleared or a link is
    // touched.
    if (T_NAV_STEVRIN_bIsRumbrelUnderNavigation(u32RumbrelIndex(id))) {
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(pcText(Rumbrel_Del_Canceled_By_Nav), IN_USE_NOTE_S);
        vBad();
        return;
    }
    vUnlinkShown(id, true);
}

void T_NAV_GROUP_vDeleteGroupEX(U32)
{
    NavLock lock;
    s_u16Asked = u16Highlighted();
    T_NAV_GROUP_vAskNavConf(Delete_Group, T_NAV_GROUP_vDeleteGroup, nullptr);
    vGood();
}

void T_NAV_GROUP_vDeleteGroup(U32)
{
    NavLock lock;
    const U16 id = s_u16Asked;
    s_u16Asked = NONE;
    if (!T_NAV_GROUP_bIsGroupItem(id) || T_NAV_GROUP_pItemGroup(id) == nullptr)
        return;
    T_NAV_GROUP_vInitStevrinDeleteData();
    // Covers a default inside the deleted group as well as the group itself, and is tested while
    // the parents still lead from the default up to it.
    if (bDefaultAtOrBelow(id)) {
        vResetDefaultToRoot();
        T_NAV_GROUP_vSwitchToBrowseMode();
    }
    T_NAV_GROUP_DATA_bRemoveLink(st().s_u16CurrentGroupID, id);
    // The record still exists after the unlinking, as nothing has been collected yet. Its parent
    // is set to NONE through a changed copy of the header, so the chain of ancestors no longer
    // leads from this group to the root.
    if (const GROUP_HEADER* h = T_NAV_GROUP_pItemGroup(id)) {
        GROUP_HEADER_V1 detached = *h;
        detached.u16ParentIndex = NONE;
        T_NAV_GROUP_DATA_bModifyGroup(id, &detached);
        // Checks the default against the changed chain. If it was already reset above, it equals
        // the root and the call returns at once.
        T_NAV_GROUP_vUpdateDefaultGroup();
    }
    vCollect();
    vEnterAgain(NONE);
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_GROUP_vSendNavDataBeingDeletedToStevrin();
}

// ---- All instances ----

void T_NAV_GROUP_vDeleteAllInstancesFromGroup(U16 u16GroupID, U16 u16ItemID)
{
    NavLock lock;
    if (!T_NAV_GROUP_bIsGroupItem(u16GroupID) || (u16GroupID & 0x3FFFu) >= GROUP_SLOTS ||
        T_NAV_GROUP_bIsGroupItem(u16ItemID))
        return;
    // Fresh flags for each call; flags kept from an earlier walk would make this one pass over
    // groups that may hold the item again.
    std::vector<bool> visited(GROUP_SLOTS, false);
    vDeleteAllBelow(u16GroupID, u16ItemID, visited);
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vDeleteAllInstancesWaypoint(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    if (!T_NAV_GROUP_bIsWaypointItem(id))
        return;
    if (bWaypointInNavigatedRoute(id)) {
        T_NAV_vSetNavUIError(&Cannot_delete_used_waypoint);
        vBad();
        return;
    }
    s_u16Asked = id;
    // This question calls back a function without arguments, unlike T_NAV_GROUP_vAskNavConf, whose
    // answers take a U32. No function is given for the no, so the kept id simply stays until the
    // next question overwrites it.
    T_NAV_CONF_vSetup(pcText(Delete_All_Waypoint_Instances), T_NAV_GROUP_vDeleteAllInstancesWaypointMsgConfirm,
                      nullptr);
    vGood();
}

void T_NAV_GROUP_vDeleteAllInstancesWaypointMsgConfirm(void)
{
    NavLock lock;
    const U16 id = s_u16Asked;
    s_u16Asked = NONE;
    if (T_NAV_GROUP_bIsWaypointItem(id))
        vAllInstances(id);
}

void T_NAV_GROUP_vDeleteAllInstancesRoute(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    if (!T_NAV_GROUP_bIsRouteItem(id))
        return;
    s_u16Asked = id;
    T_NAV_CONF_vSetup(pcText(Delete_All_Route_Instances), T_NAV_GROUP_vDeleteAllInstancesRouteMsgConfirm, nullptr);
    vGood();
}

void T_NAV_GROUP_vDeleteAllInstancesRouteMsgConfirm(void)
{
    NavLock lock;
    const U16 id = s_u16Asked;
    s_u16Asked = NONE;
    if (!T_NAV_GROUP_bIsRouteItem(id))
        return;
    // Refused before the first link goes, so a route being navigated keeps all its links in the
    // tree.
    if (T_NAV_bIsRouteActive(u32RouteSlot(id))) {
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(pcText(Route_Del_Canceled_By_Nav), IN_USE_NOTE_S);
        vBad();
        return;
    }
    vAllInstances(id);
}

void T_NAV_GROUP_vDeleteAllInstancesTrack(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    if (!T_NAV_GROUP_bIsOwnTrackItem(id))
        return;
    // Runs directly from the menu without a kept id. As with the single track there is no
    // collection here, so the links disappear now and the record later.
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(u16Root(), id);
    vEnterAgain(NONE);
}

void T_NAV_GROUP_vDeleteAllInstancesRumbrel(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    if (!T_NAV_GROUP_bIsRumbrelItem(id))
        return;
    s_u16Asked = id;
    T_NAV_GROUP_vAskNavConf(Delete_All_Rumbrel_Instances, T_NAV_GROUP_vDeleteAllInstancesRumbrelMsgConfirm, nullptr);
    vGood();
}

void T_NAV_GROUP_vDeleteAllInstancesRumbrelMsgConfirm(U32)
{
    NavLock lock;
    const U16 id = s_u16Asked;
    s_u16Asked = NONE;
    if (!T_NAV_GROUP_bIsRumbrelItem(id))
        return;
    if (T_NAV_STEVRIN_bIsRumbrelUnderNavigation(u32RumbrelIndex(id))) {
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(pcText(Rumbrel_Del_Canceled_By_Nav), IN_USE_NOTE_S);
        vBad();
        return;
    }
    vAllInstances(id);
}

// ---- The multi-select delete ----

void T_NAV_GROUP_vDeleteSelectedConfirm(U32)
{
    // This is the done function of the delete run. The marks are not copied for the question; the
    // yes reads them from the manager's state.
    T_NAV_GROUP_vAskNavConf(Are_you_sure_to_delete, T_NAV_GROUP_vDeleteSelectedItemsEx,
                            T_NAV_GROUP_vCancelDeleteSelectedItemsEx);
    vGood();
}

void T_NAV_GROUP_vCancelDeleteSelectedItemsEx(U32)
{
    NavLock lock;
    vRearmDeleteRun();
    vGood();
}

void T_NAV_GROUP_vDeleteSelectedItemsEx(U32)
{
    NavLock lock;
    // Comes before the lists are cleared and the first link is removed, so a refusal leaves the
    // data whole.
    if (bMarkedInUse()) {
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(pcText(MultiDelete_Canceled_By_Nav), IN_USE_NOTE_S);
        vBad();
        vRearmDeleteRun();
        return;
    }
    T_NAV_GROUP_vInitStevrinDeleteData();
    T_NAV_GROUP_vStartBusyUnlocked();
    vRemoveMarked();
    vCollect();
    // Ends the run after the collection, since it enters the list again and drops the marks. The
    // busy state covers removal, collection and this rebuild, and the motor's lists are sent last.
    vEndRun();
    T_NAV_vStopBusy();
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_GROUP_vSendNavDataBeingDeletedToStevrin();
}

// Leaves out the use test, the collection and the motor's lists. The unlinked records remain until
// a later collection.
void T_NAV_GROUP_vDeleteSelectedItems(U32)
{
    NavLock lock;
    vRemoveMarked();
    vEndRun();
}

// ---- The default group ----

void T_NAV_GROUP_vSetAsDefaultGroup(U32)
{
    NavLock lock;
    const U16 c = st().s_u16CurrentGroupID;
    // Works on the container shown, not on the highlighted item. A container that is neither a
    // group within the range nor a route is passed over without a note.
    if (T_NAV_GROUP_bIsGroupItem(c) && (c & 0x3FFFu) < GROUP_SLOTS) {
        T_NAV_GROUP_DATA_bSetDefaultGroup(c);
        T_NAV_GROUP_vSwitchToBrowseMode();
    } else if (T_NAV_GROUP_bIsRouteItem(c)) {
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(pcText(Only_Group_Set_As_Default), DEFAULT_NOTE_S);
        L_CLOCK_Sleep(250);
        vBad();
    }
}

void T_NAV_GROUP_vUpdateDefaultGroup(void)
{
    NavLock lock;
    const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
    const U16 root = u16Root();
    if (def == root)
        return;
    // The ancestors are walked once each: a cyclic chain ends the walk.
    const std::vector<U16> up = T_NAV_GROUP_vAncestors(def);
    // The default stays if its record exists and its chain of parents ends at the root. For a
    // default D in B in the root, the ancestors are B and the root, so the last one matches; an
    // orphaned or cyclic chain ends elsewhere and leads to the reset.
    if (T_NAV_GROUP_pItemGroup(def) != nullptr && !up.empty() && up.back() == root)
        return;
    vResetDefaultToRoot();
    T_NAV_GROUP_vRefreshData();
}

// ---- Discarding an edit ----

void T_NAV_GROUP_vDiscardChangesConfirm(U32)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    NAV_GROUP_SAVE_BACKUPS* b = T_NAV_GROUP_pSaveBackups();
    // Read before the undo, which changes the list the highlight points into.
    const U16 highlighted = u16Highlighted();
    // The mode decides which edit is taken back; in modes other than these group and route ones
    // nothing is changed.
    if (s.s_GroupMgrMode == MODE_EDIT_GROUP) {
        const U16 edited = s.s_u16CurrentEditGroupID;
        // Undone from the newest entry to the oldest, so each step meets the links as they were
        // right after it. The test i-- > 0 compares before it decrements, so a count of 0 skips
        // the loop although i is unsigned.
        for (U32 i = std::min<U32>(s.s_u32GroupEditUndoListCount, NAV_GROUP_LIST_MAX); i-- > 0;) {
            const U32 e = s.s_GroupEditUndoList[i];
            // The top bit marks a link the edit removed, which is added back; an entry without it
            // was added and is removed. After adding 5 and removing 7 the list is 5, 0x80000007:
            // first 7 returns, then 5 goes.
            if ((e & 0x80000000u) != 0)
                T_NAV_GROUP_DATA_bAddLink(edited, (U16)(e & 0xFFFFu));
            else
                T_NAV_GROUP_DATA_bRemoveLink(edited, (U16)e);
        }
        // Emptied so that the same steps cannot be undone a second time.
        s.s_u32GroupEditUndoListCount = 0;
        const U16 made = b->s_u16GroupIndexBackupForDelete;
        if (made != NONE && T_NAV_GROUP_bIsGroupItem(made)) {
            if (made == T_NAV_GROUP_DATA_nGetDefaultGroup())
                vResetDefaultToRoot();
            const GROUP_HEADER* h = T_NAV_GROUP_pItemGroup(made);
            // The parent is copied out before the link is removed, because it is needed again
            // below to leave a group that was shown itself.
            const U16 parent = h != nullptr ? h->u16ParentIndex : NONE;
            if (parent != NONE)
                T_NAV_GROUP_DATA_bRemoveLink(parent, made);
            T_NAV_GROUP_vSwitchToBrowseMode();
            T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
            if (made == s.s_u16CurrentGroupID && parent != NONE)
                T_NAV_GROUP_bEnterGroup(parent, NONE);
            else
                vEnterAgain(NONE);
            T_NAV_vActivateUpdateHideStatus();
            b->s_u16GroupIndexBackupForDelete = NONE;
        }
        vEnterAgain(highlighted);
        T_NAV_GROUP_vSwitchToBrowseMode();
    } else if (s.s_GroupMgrMode == MODE_EDIT_ROUTE || s.s_GroupMgrMode == MODE_REORDER_WAYPOINT_IN_ROUTE) {
        const U16 edited = b->s_u16RouteIndexBackupForEdit;
        if (edited != NONE && T_NAV_GROUP_bIsRouteItem(edited)) {
            // A local copy is handed to the save, which takes a pointer it may write through, so
            // the backup itself is not exposed to it.
            ROUTE old = b->s_RouteBackupForEdit;
            T_NAV_bStoreOldRoute(u32RouteSlot(edited));
            T_NAV_bSaveRoute(u32RouteSlot(edited), &old, FALSE);
        }
        const U16 made = b->s_u16RouteIndexBackupForDelete;
        const U16 madeIn = b->s_u16NewAddedItemParentGroupID;
        if (made != NONE && T_NAV_GROUP_bIsRouteItem(made)) {
            if (madeIn != NONE)
                T_NAV_GROUP_DATA_bRemoveLink(madeIn, made);
            // The new route's record is deleted directly after its link, without a collection.
            // This happens even when no parent was noted for it.
            T_NAV_bDeleteRoute(u32RouteSlot(made), FALSE);
        }
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        // If the route shown is the one just deleted, it cannot be entered again, so the container
        // it was made in is shown instead. That may be a route or a group.
        if (made != NONE && made == s.s_u16CurrentGroupID && madeIn != NONE) {
            if (T_NAV_GROUP_bIsRouteItem(madeIn))
                T_NAV_GROUP_bEnterRoute(madeIn, NONE);
            else
                T_NAV_GROUP_bEnterGroup(madeIn, NONE);
        } else {
            vEnterAgain(highlighted);
        }
        // All three are cleared, so a later discard does not restore or delete by the ids of this
        // edit.
        b->s_u16RouteIndexBackupForEdit = NONE;
        b->s_u16RouteIndexBackupForDelete = NONE;
        b->s_u16NewAddedItemParentGroupID = NONE;
        T_NAV_GROUP_vSwitchToBrowseMode();
    }
}
