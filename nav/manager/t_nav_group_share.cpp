// The group manager's share, lock, show and hide operations (see the
// header).
#include "nav/manager/t_nav_group_share.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_task.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group_items.h"
#include "nav/manager/t_nav_group_texts.h"

#include "kernel/l_clock.h"
#include "kernel/linux_fs.h"
#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "ui/t_view.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <vector>

// Moves items between the shared and the locked part of the navigation store, and shows or hides
// them. Changing part does not flip a flag: a twin of the group, waypoint or route is found or
// made in the other part, linked into the parent, and the original's link is removed. Hiding does
// change the flag of the stored item in place. Menu actions work either on the marked items or on
// everything linked in the root; both ways reach the same per-item functions. They hold
// RES_NAV_DATA, give it up briefly while the busy notice is put up, and return the manager to
// browse mode.
#define NAV_GROUP_SHARE_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
TEXT_TABLE Can_not_be_shared = NAV_GROUP_SHARE_ALL("Cannot be shared");
TEXT_TABLE can_not_be_locked = NAV_GROUP_SHARE_ALL("Cannot be locked");
TEXT_TABLE Out_of_waypoint_route_memory = NAV_GROUP_SHARE_ALL("Out of waypoint/route memory.");
TEXT_TABLE Select_Items_To = NAV_GROUP_SHARE_ALL("Select items to");
TEXT_TABLE Share_ = NAV_GROUP_SHARE_ALL("Share");
TEXT_TABLE Lock_ = NAV_GROUP_SHARE_ALL("Lock");
TEXT_TABLE Done_ = NAV_GROUP_SHARE_ALL("Done");
} // namespace navgrp

using namespace navgrp;

namespace {

// Marks "no item" in links and results; functions that return an id use it to report failure.
constexpr U16 NONE = 0xFFFF;
constexpr U16 ROOT_LOCKED_PART = 0xCFFF;
constexpr S32 OUT_OF_MEMORY_NOTE_S = 5;

// The copy most recently made directly below the root; NONE until there has been one.
U16 s_nFirstChildGroupIndex = NONE;
// Sleep before each item of a whole-group share or lock, in milliseconds; 0 turns it off. At 3, a
// group of 200 items takes at least 600 ms longer, and the lock stays held during the sleep.
U32 s_u32PauseMs = 3;

using GroupSet = std::bitset<NAV_WAYPOINT_SLOTS>;

// Waypoint ids are plain slot numbers without a tag, so the range test is enough to tell them from
// tagged ids.
bool bOwnWaypointId(U16 id) { return id < NAV_WAYPOINT_SLOTS; }

// The reverse is id & 0x07FF, used below wherever a route's slot is needed.
U16 u16RouteId(U32 slot) { return (U16)(NAV_ID_ROUTE_TAG | slot); }

bool bValidRouteSlot(U32 slot) { return slot < NAV_ROUTE_SLOTS; }

// Limits the stored count to the array, so a damaged record cannot lead the loops past its points.
U32 u32Points(const ROUTE* r) { return std::min<U32>(r->nCount, ROUTE_MAX_POINTS); }

// The part's copy of a route's header: flags, date-time and name; no points.
ROUTE tRouteHeader(const ROUTE* r, BOOLEAN bNotShared)
{
    // The count starts at 0. The callers add the points themselves, since they differ in which
    // ones they take.
    ROUTE n{};
    n.bRtNotShared = bNotShared ? 1 : 0;
    n.bHide = r->bHide;
    n.u32DateTime = r->u32DateTime;
    std::memcpy(n.sName, r->sName, sizeof n.sName);
    return n;
}

// The part's copy of one point: a waypoint normalised into the part, found
// or added; any other id kept. NONE when the waypoint could not be stored.
U16 u16PointInPart(U16 point, BOOLEAN bNotShared)
{
    const WAYPOINT* w = bOwnWaypointId(point) ? T_NAV_GROUP_pItemWaypoint(point) : nullptr;
    if (w == nullptr)
        return point;
    // The twin is built in a local copy, so the record pointer is not needed any more once the
    // store is changed.
    const WAYPOINT c = T_NAV_GROUP_tNormalisedWaypoint(w, bNotShared);
    return T_NAV_GROUP_u16FindOrAddWaypoint(&c);
}

U16 u16CopyGroup(U16 from, U16 to, BOOLEAN bNotShared, GroupSet& visited);

// A route of a group being copied, in the part with its points at their
// positions; linked into the copy, or left out when it cannot be stored.
void vCopyRouteIntoGroup(const ROUTE* r, U16 group, BOOLEAN bNotShared)
{
    ROUTE n = tRouteHeader(r, bNotShared);
    n.nCount = u32Points(r);
    for (U32 i = 0; i < n.nCount; ++i) {
        // One point that cannot be stored gives up the whole route, so no route with a gap is
        // linked into the copy.
        n.anWaypoint[i] = u16PointInPart(r->anWaypoint[i], bNotShared);
        if (n.anWaypoint[i] == NONE)
            return;
    }
    // A route of the same content already in the part is linked instead of being stored a second
    // time.
    const U16 found = T_NAV_u16FindRoute(&n);
    if (bValidRouteSlot(found)) {
        T_NAV_GROUP_DATA_bAddLink(group, u16RouteId(found));
        return;
    }
    const S32 slot = T_NAV_nAddRoute(&n);
    if (slot < 0 || !bValidRouteSlot((U32)slot))
        return;
    // Saved only after the link succeeded; a route that could not be linked is not written here.
    if (T_NAV_GROUP_DATA_bAddLink(group, u16RouteId((U32)slot)))
        T_NAV_bSaveRoute((U32)slot, &n, FALSE);
}

// The copy of group `from` below `to`: its id, NONE when none was made.
U16 u16CopyGroup(U16 from, U16 to, BOOLEAN bNotShared, GroupSet& visited)
{
    const GROUP_HEADER* src = T_NAV_GROUP_pItemGroup(from);
    // A group met before in this copy yields NONE, which ends the recursion when groups link each
    // other in a circle.
    if (src == nullptr || visited.test(from & 0x0FFF))
        return NONE;
    visited.set(from & 0x0FFF);
    GROUP_HEADER_V1 h{};
    h.u8Status = WP_STATUS_GROUP_HEADER;
    h.bWpNotShared = bNotShared ? 1 : 0;
    h.bHide = src->bHide;
    h.u8Icon = src->u8Icon;
    h.u32DateTime = src->u32DateTime;
    std::memcpy(h.sName, src->sName, sizeof h.sName);
    // The new group names its parent and starts without a body; its links are added one by one
    // below.
    h.u16ParentIndex = to;
    h.u16FirstBodyIndex = NONE;
    const U16 id = T_NAV_GROUP_DATA_nNewGroup(&h);
    if (id == NONE)
        return NONE;
    // The copy is a group of its own: never copied again below itself.
    visited.set(id & 0x0FFF);
    // The role of default group moves to the copy, also for groups nested inside the one being
    // copied.
    if (from == T_NAV_GROUP_DATA_nGetDefaultGroup())
        T_NAV_GROUP_DATA_bSetDefaultGroup(id);
    if (to == T_NAV_GROUP_DATA_nGetRootGroup())
        s_nFirstChildGroupIndex = id;
    T_NAV_GROUP_DATA_bAddLink(to, id);
    for (const U16 item : T_NAV_GROUP_vGroupLinks(from)) {
        if (const WAYPOINT* w = bOwnWaypointId(item) ? T_NAV_GROUP_pItemWaypoint(item) : nullptr) {
            const WAYPOINT c = T_NAV_GROUP_tNormalisedWaypoint(w, bNotShared);
            const U16 wid = T_NAV_GROUP_u16FindOrAddWaypoint(&c);
            // A waypoint that finds no room is left out and the copy goes on, so a full store can
            // yield a copy with fewer items.
            if (wid != NONE)
                T_NAV_GROUP_DATA_bAddLink(id, wid);
        } else if (T_NAV_GROUP_bIsGroupItem(item)) {
            // The result is not needed: the nested copy links itself below `id`, and one that
            // fails is left out.
            u16CopyGroup(item, id, bNotShared, visited);
        } else if (const ROUTE* r = T_NAV_GROUP_pItemRoute(item)) {
            vCopyRouteIntoGroup(r, id, bNotShared);
        } else if (T_NAV_GROUP_pItemTrack(item) != nullptr || T_NAV_GROUP_pItemRumbrel(item) != nullptr) {
            // Tracks and rumbrels are not duplicated; the copy links the same item as the source.
            T_NAV_GROUP_DATA_bAddLink(id, item);
        }
    }
    return id;
}

// Returns 1 when the group was moved or nothing had to be done, and -1 when no copy could be made;
// the waypoint and route versions below follow the same rule. The flags are compared as truth
// values, so any nonzero value counts as locked.
S32 s32ShareLockGroup(U16 id, U16 parent, BOOLEAN bDest)
{
    const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(id);
    if (g == nullptr || (bool)g->bWpNotShared == (bool)bDest)
        return 1;
    // Asked before copying, because the copy takes over the default role on its way and the old id
    // would no longer be recognised.
    const bool bDefault = id == T_NAV_GROUP_DATA_nGetDefaultGroup();
    const U16 copy = T_NAV_GROUP_u16CopySelectedGroupContent(id, parent, bDest);
    if (copy == NONE)
        return -1;
    if (bDefault)
        T_NAV_GROUP_DATA_bSetDefaultGroup(copy);
    // The original is only unlinked here; both share and lock runs scan the tree for garbage
    // afterwards.
    T_NAV_GROUP_DATA_bRemoveLink(parent, id);
    return 1;
}

S32 s32ShareLockWaypoint(U16 id, U16 parent, BOOLEAN bDest)
{
    const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id);
    if (w == nullptr || (bool)w->bWpNotShared == (bool)bDest)
        return 1;
    const WAYPOINT c = T_NAV_GROUP_tNormalisedWaypoint(w, bDest);
    // The twin is secured before any link is touched, so a full store leaves the original linked
    // as it was.
    const U16 twin = T_NAV_GROUP_u16FindOrAddWaypoint(&c);
    if (twin == NONE)
        return -1;
    T_NAV_GROUP_DATA_bRemoveLink(parent, id);
    T_NAV_GROUP_DATA_bAddLink(parent, twin);
    // An original still linked in another group stays. If groups A and B both link it and it is
    // moved from A, then A gets the twin and B keeps the old waypoint.
    if (!T_NAV_GROUP_DATA_bIsInAnyGroup(id))
        T_NAV_bDeleteWaypoint(id, FALSE);
    return 1;
}

S32 s32ShareLockRoute(U16 id, U16 parent, BOOLEAN bDest)
{
    const ROUTE* r = T_NAV_GROUP_pItemRoute(id);
    if (r == nullptr || (bool)r->bRtNotShared == (bool)bDest)
        return 1;
    ROUTE n = tRouteHeader(r, bDest);
    // Only the waypoints come along; the count is what was taken.
    for (U32 i = 0; i < u32Points(r); ++i) {
        const U16 p = r->anWaypoint[i];
        if (!bOwnWaypointId(p) || T_NAV_GROUP_pItemWaypoint(p) == nullptr)
            continue;
        const U16 c = u16PointInPart(p, bDest);
        if (c == NONE)
            return -1;
        // Points that are not stored waypoints are skipped and the rest close up: of three points
        // whose middle one is no waypoint, the new route has the first and third twins at 0 and 1,
        // and a count of 2.
        n.anWaypoint[n.nCount] = c;
        n.nCount = n.nCount + 1;
    }
    U16 slot = T_NAV_u16FindRoute(&n);
    bool bStored = false;
    if (slot != NONE) {
        // A match outside the route slots cannot be linked as a route, so the original is left in
        // place.
        if (!bValidRouteSlot(slot))
            return 1;
    } else {
        const S32 added = T_NAV_nAddRoute(&n);
        if (added < 0 || !bValidRouteSlot((U32)added))
            return -1;
        slot = (U16)added;
        // Remembers that the route is new: one that was found is already in the store and needs no
        // save here.
        bStored = true;
    }
    T_NAV_GROUP_DATA_bRemoveLink(parent, id);
    const BOOLEAN bLinked = T_NAV_GROUP_DATA_bAddLink(parent, u16RouteId(slot));
    if (!T_NAV_GROUP_DATA_bIsInAnyGroup(id))
        T_NAV_bDeleteRoute(id & 0x07FF, FALSE);
    // The save comes after the old route may have been deleted and the new one linked, and is left
    // out if the link failed.
    if (bStored && bLinked)
        T_NAV_bSaveRoute(slot, &n, FALSE);
    return 1;
}

// The flag change of one item, without telling the chart.
void vSetHidden(U16 id, bool bHide)
{
    if (id == NONE)
        return;
    // The stored record is never edited through the pointer: a copy gets the new flag and goes
    // back through the store's own save function.
    if (const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(id)) {
        GROUP_HEADER h = *g;
        h.bHide = bHide ? 1 : 0;
        T_NAV_GROUP_DATA_bModifyGroup(id, &h);
    } else if (const WAYPOINT* w = bOwnWaypointId(id) ? T_NAV_GROUP_pItemWaypoint(id) : nullptr) {
        WAYPOINT c = *w;
        c.bHide = bHide ? 1 : 0;
        T_NAV_vSaveWaypoint(id, &c, FALSE, FALSE);
    } else if (const ROUTE* r = T_NAV_GROUP_pItemRoute(id)) {
        const U32 slot = id & 0x07FF;
        ROUTE c = *r;
        c.bHide = bHide ? 1 : 0;
        // The route as it was is put aside first, since the save on the next line overwrites it.
        T_NAV_bStoreOldRoute(slot);
        T_NAV_bSaveRoute(slot, &c, FALSE);
    } else if (T_NAV_GROUP_pItemTrack(id) != nullptr) {
        const U32 slot = id & 0x3F;
        // Visibility is the opposite of hidden, so equal values mean that a change is due. To hide
        // a visible track, TRUE equals TRUE and it is set to FALSE; if it is already invisible the
        // values differ and nothing is written.
        if ((bool)T_NAV_bGetTrackVisibility(slot) == bHide)
            T_NAV_vSetTrackVisibility(slot, bHide ? FALSE : TRUE);
    } else if (T_NAV_GROUP_pItemRumbrel(id) != nullptr) {
        const U32 slot = id & 0x3F;
        if ((bool)T_NAV_bGetRumbrelVisibility(slot) == bHide)
            T_NAV_vSetRumbrelVisibility(slot, bHide ? FALSE : TRUE);
    }
}

// Common body of the two "Done" functions for marked items; bDest TRUE locks and FALSE shares.
void vMarkedShareOrLock(BOOLEAN bDest)
{
    NavLock lock;
    T_NAV_GROUP_vStartBusyUnlocked();
    GROUP_MGR_STATE& s = st();
    bool bFailed = false;
    // The selection is read after the busy call, which lets go of the lock for a moment. The
    // second limit keeps a wrong count inside the arrays.
    for (U32 i = 0; i < s.s_u16SelectedCount && i < NAV_GROUP_LIST_MAX; ++i) {
        const U16 id = s.s_u16SelectedIDs[i], parent = s.s_u16SelectedIDParents[i];
        if (id == NONE || parent == NONE)
            continue;
        // The first item that finds no room ends the run. Items handled before it keep their new
        // part.
        if (T_NAV_GROUP_s32HandleShareLockSelectedItem(id, parent, bDest) < 0) {
            bFailed = true;
            break;
        }
    }
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    // Runs after a failure too, since originals may already have lost their links by then.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(root);
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    T_NAV_GROUP_vSwitchToBrowseMode();
    // The manager returns to the root because the group shown before may have been replaced by its
    // copy.
    T_NAV_GROUP_bEnterGroup(root, NONE);
    s.s_u16SelectedCount = 0;
    T_NAV_vStopBusy();
    // The note is put up after the busy notice has ended, so the two are not up together.
    if (bFailed) {
        T_NAV_vSetNavUINoteWithTimeout(&Out_of_waypoint_route_memory, nullptr, OUT_OF_MEMORY_NOTE_S, FALSE);
        T_VIEW_vRequestExpeditedViewUpdate();
    }
}

void vMarkedShowOrHide(bool bHide)
{
    NavLock lock;
    T_NAV_GROUP_vStartBusyUnlocked();
    GROUP_MGR_STATE& s = st();
    for (U32 i = 0; i < s.s_u16SelectedCount && i < NAV_GROUP_LIST_MAX; ++i)
        if (s.s_u16SelectedIDs[i] != NONE && s.s_u16SelectedIDParents[i] != NONE)
            vSetHidden(s.s_u16SelectedIDs[i], bHide);
    T_NAV_GROUP_vSwitchToBrowseMode();
    s.s_u16SelectedCount = 0;
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_vStopBusy();
}

void vSelectAllShareOrLock(CHANGE_ITEM_MODE mode)
{
    NavLock lock;
    // The multi-waypoint flag spans the change, the garbage scan and both counts, and is cleared
    // after the last of them. There is no early return in between, so a failed change clears it as
    // well.
    T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
    T_NAV_GROUP_vStartBusyUnlocked();
    // The separator is switched off just for the change itself and must be on again before the
    // stores are counted.
    T_NAV_TWR_bDisableShareLockSeperator(TRUE);
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    const S32 result = T_NAV_GROUP_s32ChangeAllItemShareOrHide(root, mode);
    T_NAV_TWR_bDisableShareLockSeperator(FALSE);
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    T_NAV_TWR_vStatisticRouteStore(TRUE);
    T_NAV_vStopBusy();
    if (result < 0) {
        T_NAV_vSetNavUINoteWithTimeout(&Out_of_waypoint_route_memory, nullptr, OUT_OF_MEMORY_NOTE_S, FALSE);
        T_VIEW_vRequestExpeditedViewUpdate();
    }
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(root);
    // Counted a second time because the scan may have removed items since the first count.
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    T_NAV_TWR_vStatisticRouteStore(TRUE);
    T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    T_NAV_GROUP_vSwitchToBrowseMode();
    T_NAV_GROUP_bEnterGroup(root, NONE);
}

// The container shown: 1 shared, 0 locked (the root counts as shared), -1
// gone or no container.
int nShownPart(bool* pbRoot)
{
    const U16 c = st().s_u16CurrentGroupID;
    *pbRoot = c == T_NAV_GROUP_DATA_nGetRootGroup();
    if (const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(c))
        return *pbRoot || !g->bWpNotShared ? 1 : 0;
    if (const ROUTE* r = T_NAV_GROUP_pItemRoute(c))
        return r->bRtNotShared ? 0 : 1;
    return -1;
}

void vStartShareLockRun(bool bLock)
{
    NavLock lock;
    bool bRoot = false;
    const int part = nShownPart(&bRoot);
    // Locking is refused in a shared group or route but allowed in the root; sharing is allowed
    // only where the container counts as shared. So in the root both can start, in a locked group
    // only locking, and in a shared group only sharing.
    const bool bRefused = bLock ? part == 1 && !bRoot : part != 1;
    if (bRefused) {
        T_NAV_vSetNavUINote(bLock ? &can_not_be_locked : &Can_not_be_shared, nullptr, FALSE);
        vBad();
        return;
    }
    GROUP_MGR_STATE& s = st();
    // Starts with no marks, so items marked in an earlier run are not taken along.
    s.s_u16SelectedCount = 0;
    s.s_u16HighlightIndex = 0;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    s.s_GroupMgrMode = MODE_MULTI_SELECT;
    snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s", T_NAV_GROUP_pcText(Done_));
    snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s %s", T_NAV_GROUP_pcText(Select_Items_To),
             T_NAV_GROUP_pcText(bLock ? Lock_ : Share_));
    // Nothing is changed yet: this function does the work on the marked items once the user is
    // done selecting.
    s.s_FuncPtr_MultiSelectDone = bLock ? T_NAV_GROUP_vNoShareSelectedItems : T_NAV_GROUP_vShareSelectedItems;
    s.s_GroupMultiSelectMode = bLock ? GROUP_MULTI_SELECT_LOCK : GROUP_MULTI_SELECT_SHARE;
}

void vSelectAllShowOrHide(CHANGE_ITEM_MODE mode)
{
    NavLock lock;
    T_NAV_GROUP_vStartBusyUnlocked();
    // The result can be ignored, since -1 is returned for share and lock changes only.
    T_NAV_GROUP_s32ChangeAllItemShareOrHide(T_NAV_GROUP_DATA_nGetRootGroup(), mode);
    T_NAV_vStopBusy();
    T_NAV_GROUP_vSwitchToBrowseMode();
}

// A bulk scope of the file layer held for a scope.
class FileBulk {
public:
    // Begin and end are tied to the scope, so an early return cannot leave the bulk open. Copying
    // is forbidden because a second object would end the same bulk again.
    FileBulk() { FS_vBeginBulk(); }
    ~FileBulk() { FS_vEndBulk(); }
    FileBulk(const FileBulk&) = delete;
    FileBulk& operator=(const FileBulk&) = delete;
};

} // namespace

// Finding and copying -------------------------------------------------------------

U16 T_NAV_GROUP_u16FindWaypoint(const WAYPOINT* pWaypoint)
{
    return T_NAV_TWR_u16FindKeptWaypoint(pWaypoint);
}

WAYPOINT T_NAV_GROUP_tNormalisedWaypoint(const WAYPOINT* pWaypoint, BOOLEAN bNotShared)
{
    WAYPOINT c{};
    // A man-overboard mark keeps its status; any other status becomes permanent. Fields not set
    // here stay zero, so the result depends on nothing else in the source record.
    c.u8Status = pWaypoint->u8Status == WP_STATUS_MOB ? WP_STATUS_MOB : WP_STATUS_PERMANENT;
    c.bHide = pWaypoint->bHide;
    c.bWpNotShared = bNotShared ? 1 : 0;
    c.u8Icon = pWaypoint->u8Icon;
    c.u16Depth = pWaypoint->u16Depth;
    c.u32DateTime = pWaypoint->u32DateTime;
    c.pt = pWaypoint->pt;
    std::memcpy(c.sName, pWaypoint->sName, sizeof c.sName);
    return c;
}

U16 T_NAV_GROUP_u16FindOrAddWaypoint(const WAYPOINT* pWaypoint)
{
    NavLock lock;
    // Searching first keeps repeated moves from filling the store with equal waypoints. NONE means
    // that there was no match and no usable free slot.
    const U16 found = T_NAV_GROUP_u16FindWaypoint(pWaypoint);
    if (found != NONE)
        return found;
    const S32 n = T_NAV_nAddWaypoint(pWaypoint, FALSE);
    return n < 0 || n >= (S32)NAV_WAYPOINT_SLOTS ? NONE : (U16)n;
}

// Chooses the handler by the kind of id. Tracks and rumbrels have no twin in another part, so they
// fall through to 1 and keep their link.
S32 T_NAV_GROUP_s32HandleShareLockSelectedItem(U16 u16Id, U16 u16Parent, BOOLEAN bDestNotShared)
{
    NavLock lock;
    if (T_NAV_GROUP_bIsGroupItem(u16Id))
        return s32ShareLockGroup(u16Id, u16Parent, bDestNotShared);
    if (bOwnWaypointId(u16Id))
        return s32ShareLockWaypoint(u16Id, u16Parent, bDestNotShared);
    if (T_NAV_GROUP_bIsRouteItem(u16Id))
        return s32ShareLockRoute(u16Id, u16Parent, bDestNotShared);
    return 1;
}

U16 T_NAV_GROUP_u16CopySelectedGroupContent(U16 u16FromGroup, U16 u16ToParent, BOOLEAN bNotShared)
{
    NavLock lock;
    // A copy never goes below the group it copies.
    if (u16ToParent == u16FromGroup)
        return NONE;
    // With A holding B and B holding C, copying A into C is refused, because A is among the
    // ancestors of C; the copy would otherwise lie inside its own source.
    for (const U16 a : T_NAV_GROUP_vAncestors(u16ToParent))
        if (a == u16FromGroup)
            return NONE;
    // A new set for each copy: the marks are meant to stop circles within one run, not to block
    // later copies of the same group.
    GroupSet visited;
    return u16CopyGroup(u16FromGroup, u16ToParent, bNotShared, visited);
}

U16 T_NAV_GROUP_u16FirstChildGroupIndex(void) { return s_nFirstChildGroupIndex; }

U16 T_NAV_GROUP_u16CopyRouteContent(const ROUTE* pEditRoute)
{
    if (pEditRoute == nullptr)
        return NONE;
    NavLock lock;
    ROUTE n = tRouteHeader(pEditRoute, pEditRoute->bRtNotShared);
    T_NAV_vActivateUpdateHideStatus();
    // The route is added without points. Linking the waypoints to its id below builds the point
    // list in the store.
    const S32 added = T_NAV_nAddRoute(&n);
    if (added < 0 || !bValidRouteSlot((U32)added))
        return NONE;
    const U32 slot = (U32)added;
    const U16 id = u16RouteId(slot);
    for (U32 i = 0; i < u32Points(pEditRoute); ++i) {
        const U16 p = pEditRoute->anWaypoint[i];
        const WAYPOINT* w = bOwnWaypointId(p) ? T_NAV_GROUP_pItemWaypoint(p) : nullptr;
        if (w == nullptr)
            continue;
        U16 c = p;
        // Waypoints already in the route's part are linked as they are; the others are exchanged
        // for a twin in that part. Points that are not stored waypoints were skipped above.
        if ((bool)w->bWpNotShared != (bool)n.bRtNotShared) {
            WAYPOINT plain = *w;
            plain.bWpNotShared = n.bRtNotShared;
            c = T_NAV_GROUP_u16FindOrAddWaypoint(&plain);
        }
        if (c == NONE || !T_NAV_GROUP_DATA_bAddLink(id, c))
            return NONE;
    }
    const ROUTE* stored = T_NAV_pGetRoute(slot);
    // The local record still has a count of 0, so the list built in the store is read back first;
    // saving without this would write an empty route.
    n.nCount = stored->nCount;
    std::memcpy(n.anWaypoint, stored->anWaypoint, sizeof n.anWaypoint);
    T_NAV_bSaveRoute(slot, &n, FALSE);
    return id;
}

U16 T_NAV_GROUP_u16CopyContentForAddLink(BOOLEAN bDestNotShared, U16 u16ToParent, U16 u16Item)
{
    NavLock lock;
    const GROUP_MGR_MODE mode = st().s_GroupMgrMode;
    // In other modes no copy is made and the item's own id is handed back for linking.
    if (mode != MODE_BROWSE && mode != MODE_EDIT_GROUP && mode != MODE_EDIT_ROUTE && mode != MODE_PASTE)
        return u16Item;
    if (bOwnWaypointId(u16Item)) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(u16Item);
        if (w == nullptr)
            return NONE;
        if ((bool)w->bWpNotShared == (bool)bDestNotShared)
            return u16Item;
        WAYPOINT plain = *w;
        plain.bWpNotShared = bDestNotShared ? 1 : 0;
        // Adds a new waypoint without looking for an equal one, unlike
        // T_NAV_GROUP_u16FindOrAddWaypoint.
        const S32 n = T_NAV_nAddWaypoint(&plain, FALSE);
        return n < 0 || n >= (S32)NAV_WAYPOINT_SLOTS ? NONE : (U16)n;
    }
    if (T_NAV_GROUP_bIsRouteItem(u16Item)) {
        const ROUTE* r = T_NAV_GROUP_pItemRoute(u16Item);
        if (r == nullptr)
            return NONE;
        if ((bool)r->bRtNotShared == (bool)bDestNotShared)
            return u16Item;
        ROUTE c = *r;
        // The copying function takes the target part from the record's own flag, so it is set in
        // the local copy first.
        c.bRtNotShared = bDestNotShared ? 1 : 0;
        return T_NAV_GROUP_u16CopyRouteContent(&c);
    }
    if (const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(u16Item)) {
        if ((bool)g->bWpNotShared == (bool)bDestNotShared)
            return u16Item;
        return T_NAV_GROUP_u16CopySelectedGroupContent(u16Item, u16ToParent, bDestNotShared);
    }
    return u16Item;
}

// Changing every item of a group --------------------------------------------------

void T_NAV_GROUP_vSetChangeAllPauseMs(U32 u32Ms) { s_u32PauseMs = u32Ms; }

// Works through the bodies of one group. A subgroup is treated as a single item: sharing or
// locking copies its contents, while showing or hiding changes just the subgroup's own flag.
S32 T_NAV_GROUP_s32ChangeAllItemShareOrHide(U16 u16Group, CHANGE_ITEM_MODE changeMode)
{
    NavLock lock;
    // Every item's copies, saves and removals leave their syncs to the end
    // of the change, which syncs once before it returns.
    FileBulk bulk;
    const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(u16Group);
    if (g == nullptr)
        return 1;
    const bool bShareLock = changeMode == CHANGE_ITEM_TO_SHARE || changeMode == CHANGE_ITEM_TO_LOCK;
    const BOOLEAN bDest = changeMode == CHANGE_ITEM_TO_LOCK ? TRUE : FALSE;
    std::bitset<NAV_WAYPOINT_SLOTS> bodiesSeen;
    U16 next = g->u16FirstBodyIndex;
    while (next != NONE) {
        const GROUP_SLOT* p = T_NAV_pGetGroupSlot(next);
        // The low twelve bits of this id would give 4095, so it is given the last slot instead,
        // which keeps it inside the set of bodies seen.
        const U32 slot = next == ROOT_LOCKED_PART ? NAV_WAYPOINT_SLOTS - 1 : (U32)(next & 0x0FFF);
        if (p == nullptr || p->body.u8Status != WP_STATUS_GROUP_BODY || slot >= NAV_WAYPOINT_SLOTS ||
            bodiesSeen.test(slot))
            break;
        // A body met a second time ends the loop, so a chain that leads back to itself cannot run
        // forever.
        bodiesSeen.set(slot);
        // The body may change under the items' handling: its links and its
        // successor are taken first.
        U16 items[GROUP_BODY_LINKS];
        std::memcpy(items, p->body.u16Item, sizeof items);
        next = p->body.u16NextIndex;
        for (const U16 id : items) {
            if (id == NONE)
                continue;
            const WAYPOINT* w = bOwnWaypointId(id) ? T_NAV_GROUP_pItemWaypoint(id) : nullptr;
            // A man-overboard mark is passed over in all four modes, and the loop goes on with the
            // next item.
            if (w != nullptr && w->u8Status == WP_STATUS_MOB) {
                vBad();
                continue;
            }
            const bool bRumbrel = T_NAV_GROUP_bIsRumbrelItem(id);
            if (!bOwnWaypointId(id) && !T_NAV_GROUP_bIsGroupItem(id) && !T_NAV_GROUP_bIsRouteItem(id) &&
                !T_NAV_GROUP_bIsOwnTrackItem(id) && !bRumbrel)
                continue;
            if (bShareLock) {
                if (s_u32PauseMs != 0)
                    L_CLOCK_Sleep(s_u32PauseMs);
                // Stops at the first item without room. Items already moved stay moved, and the
                // caller reports the failure.
                if (T_NAV_GROUP_s32HandleShareLockSelectedItem(id, u16Group, bDest) < 0)
                    return -1;
            } else if (changeMode == CHANGE_ITEM_TO_HIDE) {
                T_NAV_GROUP_vHideOneItem(id);
            } else if (changeMode == CHANGE_ITEM_TO_SHOW) {
                T_NAV_GROUP_vShowOneItem(id);
            }
            // The item is looked up again before it is saved, because the handling above may have
            // changed the store.
            if (bRumbrel && T_NAV_GROUP_pItemRumbrel(id) != nullptr)
                T_NAV_NVRAM_vSaveRumbrel(T_NAV_pGetRumbrel(id & 0x3F), id & 0x3F, FALSE);
        }
    }
    return 1;
}

// The done functions and the menu actions ------------------------------------------

void T_NAV_GROUP_vStartBusyUnlocked(void)
{
    // Every level this task holds is given up: the view task draws the
    // manager under the same lock while it puts the notice up.
    const TASK me = L_TASK_GetID(0);
    U32 held = 0;
    // Counts how often this task holds the lock and stops when the owner changes, or at 32. Held
    // twice, it is released twice and taken twice again, so the callers' own unlocks still match.
    // Other tasks can change the data in between, so no record pointer may be kept across this
    // call.
    while (held < 32 && L_MUTEX_GetOwnerTaskID(RES_NAV_DATA) == me) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        ++held;
    }
    T_NAV_vStartBusy();
    for (; held > 0; --held)
        L_MUTEX_LockWait(RES_NAV_DATA);
}

// The argument is the locked flag wanted: FALSE moves the marked items to the shared part, TRUE in
// the next function to the locked one.
void T_NAV_GROUP_vShareSelectedItems(U32) { vMarkedShareOrLock(FALSE); }
void T_NAV_GROUP_vNoShareSelectedItems(U32) { vMarkedShareOrLock(TRUE); }
void T_NAV_GROUP_vShowSelectedItems(U32) { vMarkedShowOrHide(false); }
void T_NAV_GROUP_vHideSelectedItems(U32) { vMarkedShowOrHide(true); }

void T_NAV_GROUP_vSelectMultipleAndShare(U32) { vStartShareLockRun(false); }
void T_NAV_GROUP_vSelectMultipleAndLock(U32) { vStartShareLockRun(true); }

void T_NAV_GROUP_vSelectAllAndShare(U32) { vSelectAllShareOrLock(CHANGE_ITEM_TO_SHARE); }
void T_NAV_GROUP_vSelectAllAndLock(U32) { vSelectAllShareOrLock(CHANGE_ITEM_TO_LOCK); }
void T_NAV_GROUP_vSelectAllAndShow(U32) { vSelectAllShowOrHide(CHANGE_ITEM_TO_SHOW); }
void T_NAV_GROUP_vSelectAllAndHide(U32) { vSelectAllShowOrHide(CHANGE_ITEM_TO_HIDE); }

// Changes one item and asks for the chart update at once; the lock may already be held, as it is
// when a whole group is changed.
void T_NAV_GROUP_vHideOneItem(U16 u16Id)
{
    NavLock lock;
    vSetHidden(u16Id, true);
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vShowOneItem(U16 u16Id)
{
    NavLock lock;
    vSetHidden(u16Id, false);
    T_NAV_vActivateUpdateHideStatus();
}
