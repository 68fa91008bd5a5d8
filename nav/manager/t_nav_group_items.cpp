// What the group manager reads of an item (see the header).
#include "nav/manager/t_nav_group_items.h"

#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/manager/t_nav_group.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace {

// Turns 16-bit item ids into pointers to the stored records, copies their names and follows the
// links between groups. Each item lookup first tests the id's kind and then whether the record is
// in use, so an id left over from a removed item gives null. The name copy and both group walks
// build on these lookups. The walks mark the slots they visit, so damaged links that form a ring
// still end.
void vCopy(char* pcOut, size_t n, const char* pcName, size_t nMax)
{
    if (n == 0)
        return;
    // strnlen is bounded by the stored field, which may be full and lack a terminator. A
    // 40-character name put into 32 bytes keeps 31 characters.
    const size_t k = std::min(strnlen(pcName, nMax), n - 1);
    memcpy(pcOut, pcName, k);
    pcOut[k] = '\0';
}

const GROUP_BODY* pBody(U16 u16Id)
{
    const GROUP_SLOT* p = T_NAV_pGetGroupSlot(u16Id);
    // Headers and bodies share the slots; the status tells which of the two a slot holds.
    return p != nullptr && p->body.u8Status == WP_STATUS_GROUP_BODY ? &p->body : nullptr;
}

} // namespace

const GROUP_HEADER* T_NAV_GROUP_pItemGroup(U16 u16Id)
{
    if (!T_NAV_GROUP_bIsGroupItem(u16Id))
        return nullptr;
    const GROUP_SLOT* p = T_NAV_pGetGroupSlot(u16Id);
    return p != nullptr && p->header.u8Status == WP_STATUS_GROUP_HEADER ? &p->header : nullptr;
}

const WAYPOINT* T_NAV_GROUP_pItemWaypoint(U16 u16Id)
{
    if (!T_NAV_GROUP_bIsWaypointItem(u16Id))
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(u16Id);
    // The range test relies on the order of the status values: all from permanent to MOB count as
    // waypoints.
    return w != nullptr && w->u8Status >= WP_STATUS_PERMANENT && w->u8Status <= WP_STATUS_MOB ? w : nullptr;
}

const ROUTE* T_NAV_GROUP_pItemRoute(U16 u16Id)
{
    if (!T_NAV_GROUP_bIsRouteItem(u16Id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(u16Id & 0x07FF);
    // A route without points is still an item once it has a creation time; tracks and rumbrels
    // need at least one point.
    return r != nullptr && (r->nCount != 0 || r->u32DateTime != 0) ? r : nullptr;
}

const TRACK_HEADER* T_NAV_GROUP_pItemTrack(U16 u16Id)
{
    if (!T_NAV_GROUP_bIsOwnTrackItem(u16Id))
        return nullptr;
    const TRACK_HEADER* t = T_NAV_pGetTrackHeader(u16Id & 0x3F);
    return t != nullptr && t->u16Count != 0 ? t : nullptr;
}

const RUMBREL_HEADER* T_NAV_GROUP_pItemRumbrel(U16 u16Id)
{
    if (!T_NAV_GROUP_bIsRumbrelItem(u16Id))
        return nullptr;
    const RUMBREL_HEADER* h = T_NAV_pGetRumbrelHeader(u16Id & 0x3F);
    return h != nullptr && h->nCount != 0 ? h : nullptr;
}

BOOLEAN T_NAV_GROUP_bItemName(U16 u16Id, char* pcOut, size_t n)
{
    if (n == 0)
        return FALSE;
    // Ended first, so a caller that ignores FALSE still has an empty text.
    pcOut[0] = '\0';
    if (const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(u16Id))
        vCopy(pcOut, n, g->sName, GROUP_NAME_CHARS);
    else if (const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(u16Id))
        vCopy(pcOut, n, w->sName, WAYPOINT_NAME_CHARS);
    else if (const ROUTE* r = T_NAV_GROUP_pItemRoute(u16Id))
        vCopy(pcOut, n, r->sName, ROUTE_NAME_CHARS);
    else if (const TRACK_HEADER* t = T_NAV_GROUP_pItemTrack(u16Id))
        vCopy(pcOut, n, t->sName, TRACK_NAME_CHARS);
    else if (const RUMBREL_HEADER* h = T_NAV_GROUP_pItemRumbrel(u16Id))
        vCopy(pcOut, n, h->sName, RUMBREL_NAME_CHARS);
    else
        return FALSE;
    return TRUE;
}

std::vector<U16> T_NAV_GROUP_vGroupLinks(U16 u16Group)
{
    std::vector<U16> links;
    const GROUP_HEADER* h = T_NAV_GROUP_pItemGroup(u16Group);
    if (h == nullptr)
        return links;
    std::bitset<NAV_WAYPOINT_SLOTS> seen;
    // A missing body or a slot met twice ends the walk, and the links gathered so far are
    // returned.
    for (U16 id = h->u16FirstBodyIndex; id != NAV_ID_NONE;) {
        // The root's shared part goes on with its locked part.
        const U16 slotId = id == NAV_ID_SEPARATOR ? (U16)(NAV_ID_GROUP_TAG | NAV_ROOT_LOCKED_SLOT) : id;
        const GROUP_BODY* b = pBody(slotId);
        const size_t s = slotId & 0x0FFF;
        // The range is tested before the set, because bitset's test throws for a position past its
        // size.
        if (b == nullptr || s >= NAV_WAYPOINT_SLOTS || seen.test(s))
            break;
        seen.set(s);
        // Free places in a body are skipped, so the result has no gaps and keeps the stored order.
        for (U16 item : b->u16Item)
            if (item != NAV_ID_NONE)
                links.push_back(item);
        id = b->u16NextIndex;
    }
    return links;
}

std::vector<U16> T_NAV_GROUP_vAncestors(U16 u16Group)
{
    std::vector<U16> up;
    std::bitset<NAV_WAYPOINT_SLOTS> seen;
    const GROUP_HEADER* h = T_NAV_GROUP_pItemGroup(u16Group);
    // The group's own slot is marked too, so a parent chain leading back to it ends without
    // listing it.
    if (h != nullptr)
        seen.set(u16Group & 0x0FFF);
    for (U16 g = h != nullptr ? h->u16ParentIndex : NAV_ID_NONE; T_NAV_GROUP_bIsGroupItem(g);) {
        if (seen.test(g & 0x0FFF))
            break;
        seen.set(g & 0x0FFF);
        // Added before its header is looked up, so a parent whose record is missing is still the
        // last entry. The nearest parent comes first.
        up.push_back(g);
        const GROUP_HEADER* p = T_NAV_GROUP_pItemGroup(g);
        if (p == nullptr)
            break;
        g = p->u16ParentIndex;
    }
    return up;
}
