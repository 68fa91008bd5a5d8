// The group manager's duplicate, move, paste and group add/remove (see the
// header).
#include "nav/manager/t_nav_group_paste.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_task.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group_items.h"
#include "nav/manager/t_nav_group_share.h"
#include "nav/manager/t_nav_group_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Takes one highlighted item or the marked selection, lets the user browse to a container, and
// links the items in there. Taking records ids, their parents and the cut flag in the state behind
// st() and switches to paste mode; T_NAV_GROUP_vPasteSelectedItems then reads them back. A
// duplicate adds links to the same items, while a move also removes the old link and makes a copy
// where the item's not-shared flag differs from the target's. The last two functions start the
// editing of a group and remove items from it, noting removals in an undo list.
#define NAV_GROUP_PASTE_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
TEXT_TABLE Paste_here = NAV_GROUP_PASTE_ALL("Paste here");
TEXT_TABLE Select_Dir_Paste = NAV_GROUP_PASTE_ALL("Select Directory to Paste Items");
TEXT_TABLE Groups_will_not_be_bcopied = NAV_GROUP_PASTE_ALL("All items except groups will be copied");
TEXT_TABLE Total_items_copied = NAV_GROUP_PASTE_ALL("Total {XXX} items copied.");
TEXT_TABLE Total_items_moved = NAV_GROUP_PASTE_ALL("Total {XXX} items moved.");
TEXT_TABLE Move_cannot_be_performed = NAV_GROUP_PASTE_ALL("The items cannot be moved into the desired directory.");
TEXT_TABLE Edit_group = NAV_GROUP_PASTE_ALL("Edit Group");
} // namespace navgrp

using namespace navgrp;

namespace {

constexpr U16 NONE = 0xFFFF;
constexpr S32 PASTE_NOTE_S = 2;
// Marks a removal in the top bit of a 32-bit undo entry, clear of the 16-bit id: removing 0x0005
// is stored as 0x80000005.
constexpr U32 UNDO_REMOVED = 0x80000000u;

bool bOwnWaypointId(U16 id) { return id < NAV_WAYPOINT_SLOTS; }

void vNoteCount(const TEXT_TABLE& text, U32 n)
{
    char acCount[12];
    snprintf(acCount, sizeof acCount, "%u", (unsigned)n);
    T_NAV_vSetNavUINoteWithTimeout(&text, acCount, PASTE_NOTE_S, FALSE);
}

void vReenter(U16 container)
{
    if (T_NAV_GROUP_bIsRouteItem(container))
        T_NAV_GROUP_bEnterRoute(container, NONE);
    else
        T_NAV_GROUP_bEnterGroup(container, NONE);
}

// A take enters paste mode and chooses where.
void vEnterPasteMode(bool bCut)
{
    // Resets the highlight, so the highlighted item must have been read before this call. Callers
    // hold the lock.
    GROUP_MGR_STATE& s = st();
    snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s", T_NAV_GROUP_pcText(Paste_here));
    snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s", T_NAV_GROUP_pcText(Select_Dir_Paste));
    s.s_bCutSelectedItems = bCut ? TRUE : FALSE;
    s.s_GroupMgrMode = MODE_PASTE;
    s.s_u16HighlightIndex = 0;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
}

// Refuses an empty row and a waypoint with MOB status before anything is changed, so a refusal
// leaves the earlier state alone. Otherwise the item becomes a selection of one, with the
// container shown as its parent, which is the link a later move removes. The waypoint lookup is
// limited to waypoint ids.
void vTakeHighlighted(bool bCut, bool bUpdateHide)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    const WAYPOINT* w = bOwnWaypointId(id) ? T_NAV_GROUP_pItemWaypoint(id) : nullptr;
    if (id == NONE || (w != nullptr && w->u8Status == WP_STATUS_MOB)) {
        vBad();
        return;
    }
    GROUP_MGR_STATE& s = st();
    s.s_u16SelectedIDs[0] = id;
    s.s_u16SelectedIDParents[0] = s.s_u16CurrentGroupID;
    s.s_u16SelectedCount = 1;
    vEnterPasteMode(bCut);
    if (bUpdateHide)
        T_NAV_vActivateUpdateHideStatus();
}

// The move's target check: a moved group must not be the target, nor lie
// above it (the whole parent chain is walked), nor be the parent the
// target was entered from.
bool bMoveRefused(U16 target)
{
    const GROUP_MGR_STATE& s = st();
    // A paste must run this check before it switches to browse mode, since in any other mode
    // nothing is refused.
    if (s.s_GroupMgrMode != MODE_PASTE && s.s_GroupMgrMode != MODE_MULTI_SELECT)
        return false;
    const std::vector<U16> above = T_NAV_GROUP_vAncestors(target);
    for (U32 i = 0; i < s.s_u16SelectedCount && i < NAV_GROUP_LIST_MAX; ++i) {
        const U16 id = s.s_u16SelectedIDs[i];
        if (id == NONE || s.s_u16SelectedIDParents[i] == NONE)
            continue;
        if (id == s.s_u16ParentGroupID || (id == target && s.s_u16SelectedIDParents[i] == s.s_u16ParentGroupID))
            return true;
        // If A holds B and B holds C, the ancestors of C include A, so moving A into C is refused;
        // it would make the group contain itself.
        if (T_NAV_GROUP_bIsGroupItem(id) &&
            (id == target || std::find(above.begin(), above.end(), id) != above.end()))
            return true;
    }
    return false;
}

// A move of one waypoint into the target's part: the waypoint itself, or
// its plain copy found or stored (*pbCopied); NONE when none can be had.
U16 u16MovedWaypoint(U16 id, BOOLEAN bState, bool bRoot, bool* pbCopied)
{
    const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id);
    if (w == nullptr)
        return NONE;
    // The root takes items of either state, so they keep their id there. The casts compare truth
    // values, as the flag and the BOOLEAN need not use the same nonzero number.
    if (bRoot || (bool)w->bWpNotShared == (bool)bState)
        return id;
    WAYPOINT plain = *w;
    plain.bWpNotShared = bState ? 1 : 0;
    const U16 c = T_NAV_GROUP_u16FindOrAddWaypoint(&plain);
    *pbCopied = *pbCopied || c != NONE;
    return c;
}

U16 u16MovedRoute(U16 id, BOOLEAN bState, bool bRoot, bool* pbCopied)
{
    const ROUTE* r = T_NAV_GROUP_pItemRoute(id);
    if (r == nullptr)
        return NONE;
    if (bRoot || (bool)r->bRtNotShared == (bool)bState)
        return id;
    ROUTE c = *r;
    c.bRtNotShared = bState ? 1 : 0;
    // An equal route that already has the wanted flag is reused; a result of NAV_ROUTE_SLOTS or
    // more means there is none.
    const U16 found = T_NAV_u16FindRoute(&c);
    if (found < NAV_ROUTE_SLOTS) {
        *pbCopied = true;
        return (U16)(NAV_ID_ROUTE_TAG | found);
    }
    // No route slot: the route stays where it was, as a waypoint does.
    const S32 added = T_NAV_nAddRoute(&c);
    if (added < 0 || added >= (S32)NAV_ROUTE_SLOTS)
        return NONE;
    const U32 slot = (U32)added;
    *pbCopied = true;
    ROUTE stored = *T_NAV_pGetRoute(slot);
    // The new route still points at waypoints of the old state, so each such point is exchanged
    // for its twin in a local copy. Points that are not waypoints, or already match, stay. If a
    // twin cannot be had, the new route is deleted and NONE makes the caller leave the original in
    // place; *pbCopied is already true, so the clean-up after the move still runs.
    for (U32 i = 0; i < std::min<U32>(stored.nCount, ROUTE_MAX_POINTS); ++i) {
        const U16 p = stored.anWaypoint[i];
        const WAYPOINT* w = bOwnWaypointId(p) ? T_NAV_GROUP_pItemWaypoint(p) : nullptr;
        if (w == nullptr || (bool)w->bWpNotShared == (bool)bState)
            continue;
        WAYPOINT plain = *w;
        plain.bWpNotShared = bState ? 1 : 0;
        const U16 twin = T_NAV_GROUP_u16FindOrAddWaypoint(&plain);
        if (twin == NONE) {
            T_NAV_bDeleteRoute(slot, FALSE);
            return NONE;
        }
        stored.anWaypoint[i] = twin;
    }
    T_NAV_bSaveRoute(slot, &stored, FALSE);
    return (U16)(NAV_ID_ROUTE_TAG | slot);
}

void vDuplicate(U16 target, bool bRouteTarget)
{
    GROUP_MGR_STATE& s = st();
    bool bGroupMet = false;
    U32 n = 0;
    for (U32 i = 0; i < s.s_u16SelectedCount && i < NAV_GROUP_LIST_MAX; ++i) {
        const U16 id = s.s_u16SelectedIDs[i];
        if (id == NONE || s.s_u16SelectedIDParents[i] == NONE)
            continue;
        // Groups are tested before the route rule, so they raise their note for a route target
        // too. The flag keeps that note to one per paste.
        if (T_NAV_GROUP_bIsGroupItem(id)) {
            if (!bGroupMet)
                T_NAV_vSetNavUINoteWithTimeout(&Groups_will_not_be_bcopied, nullptr, PASTE_NOTE_S, FALSE);
            bGroupMet = true;
            continue;
        }
        if (bRouteTarget && !bOwnWaypointId(id))
            continue;
        if (T_NAV_GROUP_DATA_bAddLink(target, id))
            ++n;
    }
    // A waypoint, a group and a route pasted into a group add up to two links, but the group note
    // stands and no count is shown.
    if (!bGroupMet)
        vNoteCount(Total_items_copied, n);
}

void vMove(U16 target, bool bRouteTarget, BOOLEAN bState)
{
    GROUP_MGR_STATE& s = st();
    // Checked before any link changes, so one forbidden entry stops the whole move instead of
    // leaving it half done.
    if (bMoveRefused(target)) {
        T_NAV_vSetNavUINoteWithTimeout(&Move_cannot_be_performed, nullptr, PASTE_NOTE_S, FALSE);
        return;
    }
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    const bool bRoot = target == root;
    bool bCopied = false;
    U32 n = 0;
    for (U32 i = 0; i < s.s_u16SelectedCount && i < NAV_GROUP_LIST_MAX; ++i) {
        const U16 id = s.s_u16SelectedIDs[i], parent = s.s_u16SelectedIDParents[i];
        if (id == NONE || parent == NONE)
            continue;
        U16 link = NONE;
        if (bRouteTarget) {
            if (!bOwnWaypointId(id))
                continue;
            link = u16MovedWaypoint(id, bState, false, &bCopied);
        } else if (bOwnWaypointId(id)) {
            link = u16MovedWaypoint(id, bState, bRoot, &bCopied);
        } else if (T_NAV_GROUP_bIsRouteItem(id)) {
            link = u16MovedRoute(id, bState, bRoot, &bCopied);
        } else if (const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(id)) {
            // A group whose flag differs is replaced by a copy of its content. Since that copy
            // needs no further link, this branch unlinks the original itself and skips the common
            // step below; if the copy fails, the original stays.
            if (!bRoot && (bool)g->bWpNotShared != (bool)bState) {
                // The copy is linked into the target already.
                if (T_NAV_GROUP_u16CopySelectedGroupContent(id, target, bState) != NONE) {
                    T_NAV_GROUP_DATA_bRemoveLink(parent, id);
                    bCopied = true;
                    ++n;
                }
                continue;
            }
            link = id;
        } else if (T_NAV_GROUP_pItemTrack(id) != nullptr || T_NAV_GROUP_pItemRumbrel(id) != nullptr) {
            link = id;
        }
        // The new link is made first, so an item whose link fails stays in its old parent. The old
        // link is removed by id, not by link, because link may name a copy.
        if (link != NONE && T_NAV_GROUP_DATA_bAddLink(target, link)) {
            T_NAV_GROUP_DATA_bRemoveLink(parent, id);
            ++n;
        }
    }
    vNoteCount(Total_items_moved, n);
    // What the copies replaced is linked nowhere any more.
    if (bCopied)
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(root);
}

} // namespace

// Taking -----------------------------------------------------------------------------

void T_NAV_GROUP_vCopyHighlightedItem(U32) { vTakeHighlighted(false, false); }
void T_NAV_GROUP_vDupicateRoute(U32) { vTakeHighlighted(false, false); }
void T_NAV_GROUP_vDupicateTrack(U32) { vTakeHighlighted(false, false); }
void T_NAV_GROUP_vDupicateRumbrel(U32) { vTakeHighlighted(false, false); }
void T_NAV_GROUP_vCutHighlightedItem(U32) { vTakeHighlighted(true, false); }
void T_NAV_GROUP_vMoveTrack(U32) { vTakeHighlighted(true, false); }
void T_NAV_GROUP_vMoveRumbrel(U32) { vTakeHighlighted(true, false); }
// Route and group moves also ask for the hide status update, which the other takes from a
// highlighted row do not.
void T_NAV_GROUP_vMoveRoute(U32) { vTakeHighlighted(true, true); }
void T_NAV_GROUP_vMoveGroup(U32) { vTakeHighlighted(true, true); }

// The marks made in the multi-select run, with their parents, are already the selection, so just
// the mode and the texts change.
void T_NAV_GROUP_vCopySelectedItems(U32)
{
    NavLock lock;
    vEnterPasteMode(false);
}

void T_NAV_GROUP_vCutSelectedItems(U32)
{
    NavLock lock;
    vEnterPasteMode(true);
}

// Pasting ----------------------------------------------------------------------------

void T_NAV_GROUP_vPasteSelectedItems(U32)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    const U16 target = s.s_u16CurrentGroupID;
    BOOLEAN bState = FALSE;
    bool bRouteTarget = false;
    if (const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(target)) {
        bState = g->bWpNotShared;
    } else if (const ROUTE* r = T_NAV_GROUP_pItemRoute(target)) {
        bState = r->bRtNotShared;
        bRouteTarget = true;
    } else {
        // A container that is neither group nor route ends the call with paste mode and the
        // selection intact.
        return;
    }
    T_NAV_GROUP_vStartBusyUnlocked();
    if (s.s_bCutSelectedItems)
        vMove(target, bRouteTarget, bState);
    else
        vDuplicate(target, bRouteTarget);
    // Comes after the move because bMoveRefused looks at the mode, and the count below is cleared
    // once the items have been processed.
    T_NAV_GROUP_vSwitchToBrowseMode();
    s.s_u16HighlightIndex = 0;
    s.s_u16SelectedCount = 0;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    vReenter(target);
    T_NAV_vStopBusy();
}

// Group add/remove ---------------------------------------------------------------------

void T_NAV_GROUP_vAddRemoveGroup(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(id);
    if (g == nullptr) {
        vBad();
        return;
    }
    GROUP_MGR_STATE& s = st();
    // The name may fill its GROUP_NAME_CHARS without a terminator, so its length is bounded here
    // and passed to %.*s.
    const int n = (int)strnlen(g->sName, GROUP_NAME_CHARS);
    snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s %.*s", T_NAV_GROUP_pcText(Save), n,
             g->sName);
    snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s: %.*s, %s %s", T_NAV_GROUP_pcText(Edit_group),
             n, g->sName, T_NAV_GROUP_pcText(Then_select), T_NAV_GROUP_pcText(Save));
    s.s_GroupMgrMode = MODE_EDIT_GROUP;
    s.s_u16CurrentEditGroupID = id;
    s.s_u32GroupEditUndoListCount = 0;
}

void T_NAV_GROUP_vRemoveItemConfirm(U32)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    const U16 id = u16Highlighted();
    // The removal runs first, and an undo entry is written only if it succeeded and the list has
    // room, which keeps the index inside the array.
    if (id != NONE && T_NAV_GROUP_DATA_bRemoveLink(s.s_u16CurrentEditGroupID, id) &&
        s.s_u32GroupEditUndoListCount < NAV_GROUP_LIST_MAX)
        s.s_GroupEditUndoList[s.s_u32GroupEditUndoListCount++] = UNDO_REMOVED | id;
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
    // Enters the container shown, which need not be the group being edited, so the user stays in
    // place.
    vReenter(s.s_u16CurrentGroupID);
}
