// Merging grouped navigation data.
#include "nav/data/t_nav_group_merge.h"

#include "kernel/l_mutex.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_group_search.h"
#include "nav/data/t_nav_lock.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"

#include <cstring>
#include <vector>

namespace {

// Copies waypoints, routes and groups from a navigation data space into the local store and links
// them under a local group. The merge walks a group's body chain in the space, descends into
// sub-groups and finds or makes a local counterpart before linking; track ids alone are linked as
// they stand. The scan takes what is left over: it marks what the space's root reaches, adopts
// unmarked waypoints, then unmarked routes, whose points use the slot table filled by the waypoint
// pass. Both share one waypoint lookup, so an equal local waypoint is reused rather than added
// again.
constexpr U16 NONE = NAV_ID_NONE;
constexpr U16 SEP = NAV_ID_SEPARATOR;
constexpr U32 SLOTS = NAV_WAYPOINT_SLOTS;

bool isSpaceWaypointId(U16 id)
{
    // A waypoint id is its bare slot number, so the top four bits must be clear: 0x8803, which is
    // route 3, fails here.
    return (id & 0xF000) == 0 && id < SLOTS;
}

bool keptStatus(U32 s)
{
    // Every other status is refused, group headers and bodies among them, because those records
    // share the slot numbering with waypoints.
    return s == WP_STATUS_PERMANENT || s == WP_STATUS_MOB;
}

const WAYPOINT* spaceWaypoint(NAV_DATA_SPACE* pData, U16 id)
{
    // Ids come from the space's own records, so they are checked against the number of waypoints
    // the space holds before the lookup.
    if (!isSpaceWaypointId(id) || id >= pData->u16WaypointCount)
        return nullptr;
    return T_NAV_pGetWaypointEX(pData, id);
}

// The local waypoint equal to a space record: found, or added as a copy;
// NONE when the table is full.
U16 localWaypoint(const WAYPOINT* pSpace)
{
    // The source is brought into local form first, so that the search and the add both work on the
    // record as it would be stored here.
    WAYPOINT copy = T_NAV_GROUP_tLocalWaypointCopy(pSpace);
    const U16 found = T_NAV_TWR_pGetHooks()->pfnFindWaypoint(&copy);
    if (found != NONE)
        return found;
    const S32 n = T_NAV_nAddWaypoint(&copy, FALSE);
    return n < 0 ? NONE : (U16)n;
}

// Adds a local copy of a space route (header fields only) and links it
// into the parent; its points are appended as local waypoints, a point
// that cannot be resolved in the space is left out. FALSE when a table is
// full.
bool copyRoute(NAV_DATA_SPACE* pData, const ROUTE* pSpace, U16 parent)
{
    // The route starts with nCount 0, because the point numbers in the source are slots of the
    // space and mean nothing in the local store.
    ROUTE empty{};
    empty.bHide = pSpace->bHide;
    empty.bRtNotShared = pSpace->bRtNotShared;
    empty.u32DateTime = pSpace->u32DateTime;
    memcpy(empty.sName, pSpace->sName, ROUTE_NAME_CHARS);
    const S32 slot = T_NAV_nAddRoute(&empty);
    if (slot < 0 || slot >= (S32)NAV_ROUTE_SLOTS)
        return false;
    const U16 rid = (U16)(NAV_ID_ROUTE_TAG | slot);
    // A refused link is not a full table, so the result is still true and the caller goes on with
    // its next item; the points are not copied then.
    if (!T_NAV_GROUP_DATA_bAddLink(parent, rid))
        return true;
    for (U32 i = 0; i < pSpace->nCount && i < ROUTE_MAX_POINTS; ++i) {
        const WAYPOINT* w = spaceWaypoint(pData, pSpace->anWaypoint[i]);
        if (w == nullptr || !keptStatus(w->u8Status))
            continue;
        const U16 local = localWaypoint(w);
        if (local == NONE)
            return false;
        // rid is a route id, so the group call passes on to the route operation. Going through the
        // points in order keeps the sequence of the route.
        T_NAV_GROUP_DATA_bAddLink(rid, local);
    }
    return true;
}

// The merge worker; `path` holds the space groups being merged above this
// one, so a space group that contains itself is not entered again.
bool mergeGroup(NAV_DATA_SPACE* pData, const GROUP_HEADER* pHeader, U16 parent, std::vector<U16>& path)
{
    // Nothing to merge counts as success. False is kept for a local table that ran out, and it
    // ends the whole merge through every level of the recursion.
    if (pHeader == nullptr || pHeader->bWpNotShared)
        return true;
    std::vector<U16> visited;
    U16 cur = pHeader->u16FirstBodyIndex;
    while (cur != NONE) {
        GROUP_SLOT b{};
        // An unreadable slot or one that is no body ends this chain without failing the merge;
        // links made so far stay.
        if (!T_NAV_bReadGroupSlotEX(pData, cur, &b) || b.body.u8Status != WP_STATUS_GROUP_BODY)
            break;
        for (U16 v : visited)
            if (v == cur)
                return true; // a chain that loops ends here
        visited.push_back(cur);
        for (U16 id : b.body.u16Item) {
            if (id == NONE)
                continue;
            NAV_ITEM_ID it{};
            const UNIFIED_TWR_TYPE t = T_NAV_TWR_eDecodeId(id, &it);
            if (isSpaceWaypointId(id)) {
                const WAYPOINT* w = spaceWaypoint(pData, id);
                if (w == nullptr || w->bWpNotShared || !keptStatus(w->u8Status))
                    continue;
                // Only the parent is searched here. An equal waypoint elsewhere in the local store
                // is picked up by localWaypoint and linked without a second record.
                if (T_NAV_u16FindInGroup(FIND_WAYPOINT_IN_GROUP, w, parent) != NONE)
                    continue;
                const U16 local = localWaypoint(w);
                if (local == NONE)
                    return false;
                T_NAV_GROUP_DATA_bAddLink(parent, local);
            } else if (t == TWR_TYPE_GROUP && it.u8Bank == 0) {
                GROUP_SLOT sub{};
                if (!T_NAV_bReadGroupSlotEX(pData, id, &sub) || sub.header.u8Status != WP_STATUS_GROUP_HEADER ||
                    sub.header.bWpNotShared)
                    continue;
                // path holds just the groups above this one, not all groups seen, so a sub-group
                // linked from two different groups is merged in both places, while one that leads
                // back to itself is skipped.
                bool looped = false;
                for (U16 p : path)
                    looped = looped || p == id;
                if (looped)
                    continue;
                // When the parent already has a group with an equal header, the contents are
                // merged into that group instead of a second one of the same name.
                U16 target = T_NAV_u16FindInGroup(FIND_GROUPHEADER_IN_GROUP, &sub.header, parent);
                if (target == NONE) {
                    GROUP_SLOT h{};
                    h.header.u8Status = WP_STATUS_GROUP_HEADER;
                    h.header.bHide = sub.header.bHide;
                    h.header.u8Icon = sub.header.u8Icon;
                    h.header.u32DateTime = sub.header.u32DateTime;
                    h.header.u16ParentIndex = parent;
                    // The new group starts without bodies: the body index in the source header
                    // refers to a slot of the space. Its contents are linked one by one in the
                    // recursion below.
                    h.header.u16FirstBodyIndex = NONE;
                    memcpy(h.header.sName, sub.header.sName, GROUP_NAME_CHARS);
                    target = T_NAV_GROUP_DATA_nNewGroup(&h.header);
                    if (target == NONE)
                        return false;
                    T_NAV_GROUP_DATA_bAddLink(parent, target);
                }
                path.push_back(id);
                // The recursion reads from the space's header but links into the local target. The
                // push and pop around it must stay paired, or later siblings would be taken for
                // loops.
                const bool ok = mergeGroup(pData, &sub.header, target, path);
                path.pop_back();
                if (!ok)
                    return false;
            } else if (t == TWR_TYPE_ROUTE) {
                const ROUTE* r = it.u16Index < pData->u16RouteCount ? T_NAV_pGetRouteEX(pData, it.u16Index) : nullptr;
                // A route with date 0 or with more points than a route can hold is passed over,
                // and the merge continues.
                if (r == nullptr || r->bRtNotShared || r->u32DateTime == 0 || r->nCount > ROUTE_MAX_POINTS)
                    continue;
                if (T_NAV_bFindRouteInGroup(r, pData, parent))
                    continue;
                if (!copyRoute(pData, r, parent))
                    return false;
            } else if (t == TWR_TYPE_TRACK) {
                // No track record is copied, just the id is linked. An id carrying this unit's own
                // number is left out. The unit number is masked because the id has room for only
                // some of its bits.
                if (it.u16Unit != (T_NAV_GROUP_DATA_u16Getu7UnitID() & NAV_ID_TRACK_UNIT_MASK))
                    T_NAV_GROUP_DATA_bAddLink(parent, id);
            }
        }
        cur = b.body.u16NextIndex;
    }
    return true;
}

// Marks what the space's group g references, through 0xCFFF and into
// sub-groups, each group and body once.
void markReferences(NAV_DATA_SPACE* pData, U16 g, std::vector<bool>& wp, std::vector<bool>& rt)
{
    // One table of marks serves waypoints, group headers and bodies, by slot. The low twelve bits
    // are the slot, so an id ending in 0x005 marks slot 5; 0xCFFF has a slot of its own and cannot
    // be masked like the rest.
    const U16 gs = g == SEP ? (U16)NAV_ROOT_LOCKED_SLOT : (U16)(g & 0x0FFF);
    if (gs >= SLOTS || wp[gs])
        return;
    GROUP_SLOT h{};
    if (!T_NAV_bReadGroupSlotEX(pData, g, &h) || h.header.u8Status != WP_STATUS_GROUP_HEADER)
        return;
    // Marked before the chain is walked, so a sub-group that links back to this one returns at the
    // test above and the recursion ends.
    wp[gs] = true;
    U16 cur = h.header.u16FirstBodyIndex;
    while (cur != NONE) {
        const U16 bs = cur == SEP ? (U16)NAV_ROOT_LOCKED_SLOT : (U16)(cur & 0x0FFF);
        GROUP_SLOT b{};
        if (bs >= SLOTS || wp[bs] || !T_NAV_bReadGroupSlotEX(pData, cur, &b) ||
            b.body.u8Status != WP_STATUS_GROUP_BODY)
            return;
        wp[bs] = true;
        for (U16 id : b.body.u16Item) {
            NAV_ITEM_ID it{};
            const UNIFIED_TWR_TYPE t = T_NAV_TWR_eDecodeId(id, &it);
            if (isSpaceWaypointId(id)) {
                wp[id] = true;
            } else if (t == TWR_TYPE_GROUP && it.u8Bank == 0) {
                markReferences(pData, id, wp, rt);
            } else if (t == TWR_TYPE_ROUTE && it.u16Index < pData->u16RouteCount) {
                const ROUTE* r = T_NAV_pGetRouteEX(pData, it.u16Index);
                rt[it.u16Index] = true;
                // The points of a grouped route count as referenced too, so the scan does not link
                // them into the root group as loose waypoints.
                if (r != nullptr && r->nCount <= ROUTE_MAX_POINTS)
                    for (U32 i = 0; i < r->nCount; ++i)
                        if (isSpaceWaypointId(r->anWaypoint[i]))
                            wp[r->anWaypoint[i]] = true;
            }
        }
        if (b.body.u16NextIndex == cur)
            return;
        cur = b.body.u16NextIndex;
    }
}

} // namespace

BOOLEAN T_NAV_GROUP_DATA_vDoMergeGroupedNavDataToLocal(NAV_DATA_SPACE* pDataForMerge, GROUP_HEADER_V1* pGroupHeader,
                                                       U16 u16ParentIndex)
{
    // A null space gives FALSE, whereas a null header gives TRUE, as mergeGroup has nothing to do
    // then.
    if (pDataForMerge == nullptr)
        return FALSE;
    NavLock lock;
    std::vector<U16> path;
    return mergeGroup(pDataForMerge, pGroupHeader, u16ParentIndex, path) ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(NAV_DATA_SPACE* pDataForMerge, GROUP_HEADER_V1* pGroupHeader,
                                                     U16 u16ParentIndex)
{
    // The worker takes the lock again on the same thread, so the mutex has to allow nested entry.
    NavLock lock;
    return T_NAV_GROUP_DATA_vDoMergeGroupedNavDataToLocal(pDataForMerge, pGroupHeader, u16ParentIndex);
}

void T_NAV_GROUP_DATA_vScanGroupForAddLinkIndependentNavData(U16 groupID, NAV_DATA_SPACE* pDataForAdd)
{
    if (pDataForAdd == nullptr || groupID == NONE || groupID != T_NAV_GROUP_DATA_nGetRootGroup())
        return;
    NavLock lock;
    std::vector<bool> wp(SLOTS, false);
    std::vector<bool> rt(NAV_ROUTE_SLOTS, false);
    // A space without a root group leaves both tables unmarked, and all its usable waypoints and
    // routes are then treated as independent.
    const U16 spaceRoot = T_NAV_vGetRootGroupIDEx(pDataForAdd);
    if (spaceRoot != NONE)
        markReferences(pDataForAdd, spaceRoot, wp, rt);

    // Space slot -> local waypoint, for the routes adopted below.
    std::vector<U16> local(SLOTS, NONE);
    const U32 nSlots = pDataForAdd->u16WaypointCount < SLOTS ? pDataForAdd->u16WaypointCount : SLOTS;
    for (U32 s = 0; s < nSlots; ++s) {
        const WAYPOINT* w = T_NAV_pGetWaypointEX(pDataForAdd, s);
        if (w == nullptr || !keptStatus(w->u8Status) || wp[s])
            continue;
        const U16 id = localWaypoint(w);
        // The slot is remembered even though the link may be refused, since a route can use a
        // waypoint that is not linked into the group.
        local[s] = id;
        if (id != NONE)
            T_NAV_GROUP_DATA_bAddLink(groupID, id);
    }
    // Fills in slots the first pass skipped because a group references them. Such a waypoint
    // becomes a local record for the route but is not linked into the root group. Slots beyond the
    // space's count give NONE.
    auto resolve = [&](U16 sp) -> U16 {
        if (sp >= nSlots)
            return NONE;
        if (local[sp] == NONE) {
            const WAYPOINT* w = T_NAV_pGetWaypointEX(pDataForAdd, sp);
            if (w != nullptr && keptStatus(w->u8Status))
                local[sp] = localWaypoint(w);
        }
        return local[sp];
    };
    const U32 nRoutes = pDataForAdd->u16RouteCount < NAV_ROUTE_SLOTS ? pDataForAdd->u16RouteCount : NAV_ROUTE_SLOTS;
    for (U32 i = 0; i < nRoutes; ++i) {
        const ROUTE* r = T_NAV_pGetRouteEX(pDataForAdd, i);
        if (r == nullptr || rt[i] || r->nCount == 0 || r->nCount > ROUTE_MAX_POINTS || r->u32DateTime == 0)
            continue;
        // Must compare the untranslated route, because the search looks up its points in the
        // space.
        if (T_NAV_bFindRouteInGroup(r, pDataForAdd, groupID))
            continue;
        // Points are the space's slots: each becomes the local waypoint
        // found or made for it, and one that has none is dropped.
        ROUTE copy = *r;
        // Kept points close up: with points 7, 9 and 12, where 9 has no local waypoint, the copy
        // holds the local ids for 7 and 12 and nCount is 2.
        copy.nCount = 0;
        for (U32 p = 0; p < r->nCount; ++p) {
            const U16 sp = r->anWaypoint[p];
            const U16 id = resolve(sp);
            if (id != NONE)
                copy.anWaypoint[copy.nCount++] = id;
        }
        // The struct copy brought the space's slot numbers along, so the positions behind the last
        // kept point are cleared.
        for (U32 p = copy.nCount; p < ROUTE_MAX_POINTS; ++p)
            copy.anWaypoint[p] = 0;
        const S32 slot = T_NAV_nAddRoute(&copy);
        // Nothing is reported when no route slot is free; the loop just tries the next route.
        if (slot < 0 || slot >= (S32)NAV_ROUTE_SLOTS)
            continue;
        T_NAV_GROUP_DATA_bAddLink(groupID, (U16)(NAV_ID_ROUTE_TAG | slot));
    }
}

WAYPOINT T_NAV_GROUP_tLocalWaypointCopy(const WAYPOINT* pSource)
{
    // Starts from zero, so fields not set below stay zero. pSource is read without a check and
    // must not be null.
    WAYPOINT copy{};
    copy.u8Status = pSource->u8Status == WP_STATUS_MOB ? WP_STATUS_MOB : WP_STATUS_PERMANENT;
    copy.bHide = pSource->bHide;
    copy.bWpNotShared = pSource->bWpNotShared;
    copy.u8Icon = pSource->u8Icon;
    copy.u16Depth = pSource->u16Depth;
    copy.u32DateTime = pSource->u32DateTime;
    copy.pt = pSource->pt;
    memcpy(copy.sName, pSource->sName, WAYPOINT_NAME_CHARS);
    return copy;
}
