// Group and route links.
#include "nav/data/t_nav_group_link.h"

#include "kernel/l_mutex.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_search.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_lock.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_upcalls.h"

#include <vector>

namespace {

// Adds, removes and replaces links in groups, which keep them in chains of bodies, and in routes,
// which keep them in a point array. The public functions check the ids, take NavLock and read the
// group header; then they choose the body to start from and leave the walk to placeLink,
// removeFromChain or replaceInChain. Slots are read into copies, and a change counts only once the
// copy is written back. A null NAV_DATA_SPACE stands for the unit's own store, which follows
// stricter rules than a space being built.
constexpr U16 NONE = NAV_ID_NONE;
// Has two uses. As an id it names the root group's first locked body; as the next index of a
// shared body it ends the shared part and leads on to the locked one.
constexpr U16 SEP = NAV_ID_SEPARATOR;
constexpr U32 ROUTE_NOTE_SECONDS = 2;

bool isRouteId(U16 id)
{
    return (id & 0xFF00) == NAV_ID_ROUTE_TAG && (id & 0xFF) < NAV_ROUTE_SLOTS;
}
bool isSavedTrackId(U16 id)
{
    return (id & 0xFFC0) == NAV_ID_TRACK_TAG && (id & 0x3F) < NAV_TRACK_SLOTS;
}
bool isRumbrelId(U16 id)
{
    return (id & 0xFFC0) == NAV_ID_RUMBREL_TAG && (id & 0x3F) < NAV_RUMBREL_SLOTS;
}
// An own waypoint: bank 0, slot 0-2999.
bool isOwnWaypointId(U16 id)
{
    return (id & 0xF000) == 0 && id < NAV_WAYPOINT_SLOTS;
}

bool readBody(NAV_DATA_SPACE* pData, U16 id, GROUP_SLOT* pSlot)
{
    return T_NAV_bReadGroupSlotEX(pData, id, pSlot) && pSlot->body.u8Status == WP_STATUS_GROUP_BODY;
}
bool readHeader(NAV_DATA_SPACE* pData, U16 id, GROUP_SLOT* pSlot)
{
    return T_NAV_bReadGroupSlotEX(pData, id, pSlot) && pSlot->header.u8Status == WP_STATUS_GROUP_HEADER;
}

GROUP_SLOT newBody(U16 link, bool bLocked, U16 next)
{
    GROUP_SLOT b{};
    b.body.u8Status = WP_STATUS_GROUP_BODY;
    b.body.bWpNotShared = bLocked ? 1 : 0;
    b.body.u16NextIndex = next;
    // An empty position holds NONE and not 0, because 0 is the id of the waypoint in slot 0.
    for (U16& l : b.body.u16Item)
        l = NONE;
    b.body.u16Item[0] = link;
    return b;
}

// Only a group has a parent, so other links are passed over. The root is skipped as well: the
// start-up recognises it by its missing parent. Links to the child in other groups are not
// touched.
void setParent(NAV_DATA_SPACE* pData, U16 link, U16 indexGroup, U16 root)
{
    if (!T_NAV_GROUP_bIsGroupId(link) || link == root)
        return;
    GROUP_SLOT child{};
    if (!readHeader(pData, link, &child))
        return;
    child.header.u16ParentIndex = indexGroup;
    T_NAV_bSetGroupSlotEX(pData, link, &child);
}

// PRESENT is kept apart from FAILED because T_NAV_GROUP_DATA_bAddLinks goes on after it, while the
// functions that add a single link return FALSE for both.
enum class Place { PLACED, PRESENT, FAILED };

// Puts one link into the chain starting at `start` (0xFFFF: the group has
// no body yet): into the first free position, else into a new body chained
// at the end. bCut: a body met twice cuts the chain there (building a
// space) instead of refusing to extend it.
Place placeLink(NAV_DATA_SPACE* pData, U16 indexGroup, GROUP_SLOT* pHeader, U16 start, U16 link, bool bCut)
{
    U16 freeBody = NONE;
    U32 freePos = 0;
    U16 last = NONE;
    GROUP_SLOT lastBody{};
    bool damaged = false;
    if (start != NONE) {
        // Has to come before the first T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX call, which
        // tells whether this walk has met a body before.
        T_NAV_GROUP_DATA_vStartBodyWalk(start);
        U16 cur = start;
        for (;;) {
            GROUP_SLOT b{};
            if (!readBody(pData, cur, &b)) {
                damaged = true;
                break;
            }
            for (U32 i = 0; i < GROUP_BODY_LINKS; ++i) {
                if (b.body.u16Item[i] == link)
                    return Place::PRESENT;
                // The first gap is only remembered. The walk goes on to the end, because the link
                // may already stand in a later body.
                if (b.body.u16Item[i] == NONE && freeBody == NONE) {
                    freeBody = cur;
                    freePos = i;
                }
            }
            last = cur;
            lastBody = b;
            const U16 next = b.body.u16NextIndex;
            // Stopping at SEP keeps a shared link out of the locked bodies. A walk that starts at
            // SEP runs through the locked part until NONE.
            if (next == NONE || next == SEP)
                break;
            if (next == cur || !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(pData, next)) {
                // The cut is made in lastBody too, so a new body hung on below follows a chain
                // that now ends properly. Without bCut the stored chain stays as it is and only a
                // gap already found can take the link.
                if (bCut) {
                    lastBody.body.u16NextIndex = NONE;
                    T_NAV_bSetGroupSlotEX(pData, last, &lastBody);
                } else {
                    damaged = true;
                }
                break;
            }
            cur = next;
        }
    }
    // A gap is used even in a damaged chain, since its body was reached. The body is read again
    // because the cut may have just rewritten it, and an older copy would bring the loop back.
    if (freeBody != NONE) {
        GROUP_SLOT b{};
        readBody(pData, freeBody, &b);
        b.body.u16Item[freePos] = link;
        return T_NAV_bSetGroupSlotEX(pData, freeBody, &b) ? Place::PLACED : Place::FAILED;
    }
    // A chain that cannot be followed to its end is not extended: a body
    // hung after a broken link would be unreachable.
    if (damaged && last == NONE && start != NONE)
        return Place::FAILED;
    if (damaged)
        return Place::FAILED;
    // A new body belongs to the same part as the body before it. With no body yet the group's
    // header decides, and after the SEP body it is locked in any case.
    const bool bLocked = last == SEP ? true : (last != NONE ? lastBody.body.bWpNotShared : pHeader->header.bWpNotShared);
    const U16 fresh = T_NAV_nAllocGroupSlotEX(pData, bLocked ? TRUE : FALSE);
    if (fresh == NONE)
        return Place::FAILED;
    U16 next = NONE;
    if (last == NONE) {
        pHeader->header.u16FirstBodyIndex = fresh;
        T_NAV_bSetGroupSlotEX(pData, indexGroup, pHeader);
    } else {
        // The new body takes over the SEP mark: a shared part A, SEP becomes A, fresh, SEP. If the
        // mark were lost, the walk from the shared part would no longer lead to the locked bodies.
        next = lastBody.body.u16NextIndex == SEP ? SEP : NONE;
        lastBody.body.u16NextIndex = fresh;
        T_NAV_bSetGroupSlotEX(pData, last, &lastBody);
    }
    const GROUP_SLOT b = newBody(link, bLocked, next);
    return T_NAV_bSetGroupSlotEX(pData, fresh, &b) ? Place::PLACED : Place::FAILED;
}

// The first body of the walk for a link of part bLinkLocked, making the
// root group's first shared body when it has none (bMakeShared).
U16 chainStart(NAV_DATA_SPACE* pData, U16 indexGroup, GROUP_SLOT* pHeader, bool bRoot, bool bLinkLocked,
               bool bMakeShared, bool* pbFailed)
{
    *pbFailed = false;
    // The root's locked part has a fixed first body, so its header is not needed to find it.
    if (bRoot && bLinkLocked)
        return SEP;
    if (bRoot && bMakeShared && pHeader->header.u16FirstBodyIndex == SEP) {
        const U16 b = T_NAV_nAllocGroupSlotEX(pData, FALSE);
        if (b == NONE) {
            *pbFailed = true;
            return NONE;
        }
        // The new body is empty and points to SEP, so the locked part still follows it. It is
        // written before the header refers to it.
        GROUP_SLOT body = newBody(NONE, false, SEP);
        T_NAV_bSetGroupSlotEX(pData, b, &body);
        // This changes the caller's copy too, so the next link of T_NAV_GROUP_DATA_bAddLinks finds
        // this body and does not make another.
        pHeader->header.u16FirstBodyIndex = b;
        T_NAV_bSetGroupSlotEX(pData, indexGroup, pHeader);
    }
    // A root whose shared part is empty keeps 0xCFFF as its first body; a
    // shared link then has no shared chain to walk.
    if (bRoot && pHeader->header.u16FirstBodyIndex == SEP) {
        *pbFailed = true;
        return NONE;
    }
    return pHeader->header.u16FirstBodyIndex;
}

// Shifts a route's points down over position `pos`.
void dropPoint(ROUTE* pRoute, U32 pos)
{
    // Dropping position 1 from 10, 11, 12 leaves 10, 12 and a count of 2; the old last entry stays
    // behind the count. The callers pass a position below nCount, so the count is at least 1.
    const U32 n = pRoute->nCount;
    for (U32 i = pos; i + 1 < n && i + 1 < ROUTE_MAX_POINTS; ++i)
        pRoute->anWaypoint[i] = pRoute->anWaypoint[i + 1];
    pRoute->nCount = n - 1;
}

// For a waypoint of the other part than the route: a copy of it in the
// route's part; NONE when it cannot be had.
U16 copyForRoute(const ROUTE* pRoute, U16 indexWaypoint)
{
    const WAYPOINT* pW = T_NAV_pGetWaypoint(indexWaypoint);
    if (pW == nullptr)
        return NONE;
    if (pW->bWpNotShared == pRoute->bRtNotShared)
        return indexWaypoint;
    // The original stays as it is, and the route gets a waypoint with its own part flag. Callers
    // have to go on with the returned id, which may differ from the one they passed.
    WAYPOINT copy = *pW;
    copy.bWpNotShared = pRoute->bRtNotShared;
    const S32 n = T_NAV_nAddWaypoint(&copy, FALSE);
    return n < 0 ? NONE : (U16)n;
}

// A waypoint that cannot be had counts as not differing here; copyForRoute then refuses it with
// NONE.
bool partsDiffer(const ROUTE* pRoute, U16 indexWaypoint)
{
    const WAYPOINT* pW = T_NAV_pGetWaypoint(indexWaypoint);
    return pW != nullptr && pW->bWpNotShared != pRoute->bRtNotShared;
}

} // namespace

// Groups ---------------------------------------------------------------------

BOOLEAN T_NAV_GROUP_DATA_bAddLink(U16 indexGroup, U16 indexLinkToAdd)
{
    if (isRouteId(indexGroup)) {
        const WAYPOINT* pW = T_NAV_pGetWaypoint(indexLinkToAdd);
        // Group headers and bodies share the waypoint slots, so an id in the right range is not
        // enough and the status is tested too.
        if (!isOwnWaypointId(indexLinkToAdd) || pW == nullptr || pW->u8Status == WP_STATUS_FREE ||
            T_NAV_GROUP_bIsGroupStatus(pW->u8Status))
            return FALSE;
        return T_NAV_GROUP_DATA_bRouteAddLink(indexGroup, indexLinkToAdd);
    }
    if (!T_NAV_GROUP_bIsGroupId(indexGroup))
        return FALSE;
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    if (!T_NAV_GROUP_DATA_bIsValidGroupNavData(indexLinkToAdd) || indexLinkToAdd == root ||
        indexLinkToAdd == indexGroup ||
        T_NAV_bHasSameContentLinkInTargetGroup(indexGroup, indexLinkToAdd))
        return FALSE;

    NavLock lock;
    GROUP_SLOT h{};
    if (!readHeader(nullptr, indexGroup, &h))
        return FALSE;
    const bool bRoot = indexGroup == root;
    U16 link = indexLinkToAdd;
    bool bLocked = T_NAV_bIsNotSharedLink(link);
    // The root holds both parts and takes links as they are. Any other group has one part, so the
    // upcall may hand back the id of a copy that fits the group.
    if (!bRoot && !isSavedTrackId(link) && !isRumbrelId(link)) {
        const U16 c = T_NAV_UPCALLS_u16CopyContentForAddLink(h.header.bWpNotShared, indexGroup, link);
        if (c == NONE)
            return FALSE;
        // The function ends here without touching the chain, so TRUE does not always mean that
        // this call placed a link. The casts to bool let two flags compare equal when both are set
        // but their values differ.
        if ((T_NAV_GROUP_bIsGroupId(link) && c != link) ||
            (bool)T_NAV_bIsNotSharedLink(c) != (bool)h.header.bWpNotShared)
            return TRUE;
        link = c;
        bLocked = T_NAV_bIsNotSharedLink(link);
    }
    bool bFailed = false;
    const U16 start = chainStart(nullptr, indexGroup, &h, bRoot, bLocked, true, &bFailed);
    if (bFailed)
        return FALSE;
    // A link that is already present gives FALSE here. The parent is set only after a placement,
    // so a refused child group keeps the parent it had.
    if (placeLink(nullptr, indexGroup, &h, start, link, false) != Place::PLACED)
        return FALSE;
    setParent(nullptr, link, indexGroup, root);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_DATA_bAddLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToAdd)
{
    // Without a space the result of T_NAV_GROUP_DATA_bAddLink is dropped: TRUE says only that the
    // call was passed on.
    if (pData == nullptr) {
        T_NAV_GROUP_DATA_bAddLink(indexGroup, indexLinkToAdd);
        return TRUE;
    }
    if (isRouteId(indexGroup))
        return T_NAV_GROUP_DATA_bRouteAddLinkEX(pData, indexGroup, indexLinkToAdd);
    if (!T_NAV_GROUP_bIsGroupId(indexGroup) || indexLinkToAdd == NONE)
        return FALSE;
    NavLock lock;
    GROUP_SLOT h{};
    if (!readHeader(pData, indexGroup, &h))
        return FALSE;
    const bool bRoot = indexGroup == T_NAV_vGetRootGroupIDEx(pData);
    const bool bLocked = T_NAV_bIsNotSharedLinkEX(pData, indexLinkToAdd);
    U16 start = (bRoot && bLocked) ? SEP : h.header.u16FirstBodyIndex;
    if (start != NONE && start != SEP) {
        GROUP_SLOT b{};
        if (!readBody(pData, start, &b)) {
            // A missing first body: the new body becomes the group's first.
            h.header.u16FirstBodyIndex = NONE;
            start = NONE;
        }
    }
    // Walking from SEP would put a shared link into the locked part, so it is refused while the
    // root has no shared body.
    if (bRoot && !bLocked && start == SEP)
        return FALSE;
    return placeLink(pData, indexGroup, &h, start, indexLinkToAdd, true) == Place::PLACED ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_DATA_bAddLinks(U16 indexGroup, const U16* pLinksToAdd, U32 nLinksToAdd)
{
    if (pLinksToAdd == nullptr || nLinksToAdd == 0)
        return FALSE;
    if (isRouteId(indexGroup)) {
        // Stops at the first point that is refused; the points before it stay in the route.
        for (U32 i = 0; i < nLinksToAdd; ++i)
            if (!T_NAV_GROUP_DATA_bRouteAddLink(indexGroup, pLinksToAdd[i]))
                return FALSE;
        return TRUE;
    }
    if (!T_NAV_GROUP_bIsGroupId(indexGroup))
        return FALSE;
    NavLock lock;
    GROUP_SLOT h{};
    if (!readHeader(nullptr, indexGroup, &h))
        return FALSE;
    // An id twice in the list is added once.
    std::vector<U16> links;
    for (U32 i = 0; i < nLinksToAdd; ++i) {
        const U16 l = pLinksToAdd[i];
        // NONE marks an empty position, so placeLink would find it in the first gap and report it
        // as present.
        if (l == NONE || l == SEP)
            continue;
        bool seen = false;
        for (U16 k : links)
            seen = seen || k == l;
        if (!seen)
            links.push_back(l);
    }
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    const bool bRoot = indexGroup == root;
    // Links go in one by one and are not taken back when a later one fails. Unlike
    // T_NAV_GROUP_DATA_bAddLink, this loop checks no validity, copies no content and sets no
    // parent, so the caller has to pass links that fit the group.
    for (U16 l : links) {
        const bool bLocked = T_NAV_bIsNotSharedLink(l);
        bool bFailed = false;
        // The start is chosen anew for each link, as a list for the root may mix shared and locked
        // ones.
        const U16 start = chainStart(nullptr, indexGroup, &h, bRoot, bLocked, true, &bFailed);
        if (bFailed)
            return FALSE;
        const Place p = placeLink(nullptr, indexGroup, &h, start, l, true);
        if (p == Place::FAILED)
            return FALSE;
    }
    return TRUE;
}

namespace {

// Removes the first occurrence of `link` from the chain from `start`.
// bLocal: the local store's rules: the walk stops at 0xCFFF, the body
// ending the shared part and the first locked body are never freed, and a
// link to a group that no longer exists is cleared wherever it stands
// (reported as FALSE). A body met twice cuts the chain there.
BOOLEAN removeFromChain(NAV_DATA_SPACE* pData, U16 indexGroup, GROUP_SLOT* pHeader, U16 start, U16 link,
                        bool bLocal)
{
    if (start == NONE)
        return FALSE;
    // For such a link the walk does not stop at the first hit: it clears each one it meets, frees
    // no body and ends with FALSE.
    const bool bVanished = bLocal && T_NAV_GROUP_bIsGroupId(link) && T_NAV_pGetGroupSlotEX(pData, link) == nullptr;
    U16 prev = NONE;
    GROUP_SLOT prevBody{};
    U16 cur = start;
    T_NAV_GROUP_DATA_vStartBodyWalk(start);
    for (;;) {
        GROUP_SLOT b{};
        if (!readBody(pData, cur, &b))
            return FALSE;
        for (U32 i = 0; i < GROUP_BODY_LINKS; ++i) {
            if (b.body.u16Item[i] != link)
                continue;
            b.body.u16Item[i] = NONE;
            if (bVanished) {
                T_NAV_bSetGroupSlotEX(pData, cur, &b);
                continue;
            }
            bool bEmpty = true;
            for (U16 l : b.body.u16Item)
                bEmpty = bEmpty && l == NONE;
            const bool bKeep = bLocal && (cur == SEP || b.body.u16NextIndex == SEP);
            if (bEmpty && !bKeep) {
                // The body is taken out of the chain before its slot is freed, so nothing leads to
                // a free slot. With A, B, C and B emptied, A points to C; when the only body is
                // emptied, the header gets NONE.
                if (prev == NONE) {
                    pHeader->header.u16FirstBodyIndex = b.body.u16NextIndex;
                    T_NAV_bSetGroupSlotEX(pData, indexGroup, pHeader);
                } else {
                    prevBody.body.u16NextIndex = b.body.u16NextIndex;
                    T_NAV_bSetGroupSlotEX(pData, prev, &prevBody);
                }
                T_NAV_vFreeGroupSlotEX(pData, cur);
            } else {
                T_NAV_bSetGroupSlotEX(pData, cur, &b);
            }
            return TRUE;
        }
        const U16 next = b.body.u16NextIndex;
        // In a space the walk passes SEP and goes on into the locked bodies, so one call covers
        // both parts.
        if (next == NONE || (bLocal && next == SEP))
            return FALSE;
        if (next == cur || !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(pData, next)) {
            b.body.u16NextIndex = NONE;
            T_NAV_bSetGroupSlotEX(pData, cur, &b);
            return FALSE;
        }
        prev = cur;
        prevBody = b;
        cur = next;
    }
}

// Changes the first match only and passes SEP, so it covers both parts of the root. A body met
// twice ends the search without a cut, and newLink is not compared with the links already there.
BOOLEAN replaceInChain(NAV_DATA_SPACE* pData, U16 start, U16 oldLink, U16 newLink)
{
    if (start == NONE)
        return FALSE;
    U16 cur = start;
    T_NAV_GROUP_DATA_vStartBodyWalk(start);
    for (;;) {
        GROUP_SLOT b{};
        if (!readBody(pData, cur, &b))
            return FALSE;
        for (U16& l : b.body.u16Item) {
            if (l == oldLink) {
                l = newLink;
                return T_NAV_bSetGroupSlotEX(pData, cur, &b);
            }
        }
        const U16 next = b.body.u16NextIndex;
        if (next == NONE || next == cur || !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(pData, next))
            return FALSE;
        cur = next;
    }
}

} // namespace

BOOLEAN T_NAV_GROUP_DATA_bRemoveLink(U16 indexGroup, U16 indexLinkToRemove)
{
    if (isRouteId(indexGroup))
        return T_NAV_GROUP_DATA_bRouteRemoveLink(indexGroup, indexLinkToRemove);
    if (!T_NAV_GROUP_bIsGroupId(indexGroup) || indexLinkToRemove == NONE)
        return FALSE;
    NavLock lock;
    GROUP_SLOT h{};
    if (!readHeader(nullptr, indexGroup, &h))
        return FALSE;
    const bool bRoot = indexGroup == T_NAV_GROUP_DATA_nGetRootGroup();
    const U16 start = (bRoot && T_NAV_bIsNotSharedLink(indexLinkToRemove)) ? SEP : h.header.u16FirstBodyIndex;
    // The root has no shared body in this case, so there is no shared link to remove.
    if (start == SEP && !(bRoot && T_NAV_bIsNotSharedLink(indexLinkToRemove)))
        return FALSE;
    return removeFromChain(nullptr, indexGroup, &h, start, indexLinkToRemove, true);
}

BOOLEAN T_NAV_GROUP_DATA_bRemoveLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToRemove)
{
    if (pData == nullptr) {
        T_NAV_GROUP_DATA_bRemoveLink(indexGroup, indexLinkToRemove);
        return FALSE;
    }
    if (isRouteId(indexGroup))
        return T_NAV_GROUP_DATA_bRouteRemoveLinkEX(pData, indexGroup, indexLinkToRemove);
    if (!T_NAV_GROUP_bIsGroupId(indexGroup) || indexLinkToRemove == NONE)
        return FALSE;
    NavLock lock;
    GROUP_SLOT h{};
    if (!readHeader(pData, indexGroup, &h))
        return FALSE;
    return removeFromChain(pData, indexGroup, &h, h.header.u16FirstBodyIndex, indexLinkToRemove, false);
}

BOOLEAN T_NAV_GROUP_DATA_bRemoveLinks(U16, const U16*, U32)
{
    return FALSE;
}

BOOLEAN T_NAV_GROUP_DATA_bReplaceLink(U16 indexGroup, U16 indexLinkToRemove, U16 indexLinkToAdd)
{
    return T_NAV_GROUP_DATA_bReplaceLinkEX(nullptr, indexGroup, indexLinkToRemove, indexLinkToAdd);
}

BOOLEAN T_NAV_GROUP_DATA_bReplaceLinkEX(NAV_DATA_SPACE* pData, U16 indexGroup, U16 indexLinkToRemove,
                                        U16 indexLinkToAdd)
{
    if (!T_NAV_GROUP_bIsGroupId(indexGroup) || indexLinkToRemove == NONE)
        return FALSE;
    NavLock lock;
    GROUP_SLOT h{};
    if (!readHeader(pData, indexGroup, &h))
        return FALSE;
    // NONE as the new link clears the position, and the body stays in the chain even if that
    // empties it. No parent index is changed.
    return replaceInChain(pData, h.header.u16FirstBodyIndex, indexLinkToRemove, indexLinkToAdd);
}

// Routes ---------------------------------------------------------------------

BOOLEAN T_NAV_GROUP_DATA_bRouteAddLink(U16 indexRoute, U16 indexWaypointToAdd)
{
    if (!isRouteId(indexRoute) || !isOwnWaypointId(indexWaypointToAdd))
        return FALSE;
    const U32 r = indexRoute & 0xFF;
    {
        const ROUTE* pRoute = T_NAV_pGetRoute(r);
        // Asked only when the waypoint would have to be copied into the route's part, so that
        // adding it again does not make another copy.
        if (pRoute != nullptr && partsDiffer(pRoute, indexWaypointToAdd) &&
            T_NAV_bHasSameContentLinkInTargetRoute(indexRoute, indexWaypointToAdd))
            return FALSE;
    }
    NavLock lock;
    const ROUTE* pStored = T_NAV_pGetRoute(r);
    if (pStored == nullptr || pStored->nCount >= ROUTE_MAX_POINTS)
        return FALSE;
    ROUTE route = *pStored;
    const U16 id = copyForRoute(&route, indexWaypointToAdd);
    if (id == NONE)
        return FALSE;
    const WAYPOINT* pNew = T_NAV_pGetWaypoint(id);
    if (route.nCount > 0) {
        // Only the last point is compared, so within one part a route may return to a point: A, B,
        // A is accepted and A, B, B refused.
        const WAYPOINT* pLast = T_NAV_pGetWaypoint(route.anWaypoint[route.nCount - 1]);
        if (pLast != nullptr && pNew != nullptr && T_NAV_bWaypointCompare(pLast, pNew))
            return FALSE;
    }
    route.anWaypoint[route.nCount] = id;
    route.nCount = route.nCount + 1;
    return T_NAV_bSaveRoute(r, &route, FALSE);
}

BOOLEAN T_NAV_GROUP_DATA_bRouteAddLinkOnline(U16 indexRoute, U16 indexWaypointToAdd, U32 nCount, U32* pIndex,
                                             U16* pLastIndex)
{
    if (!isOwnWaypointId(indexWaypointToAdd)) {
        T_NAV_UPCALLS_vGroupNote("CANNOT ADD this data!", ROUTE_NOTE_SECONDS);
        return FALSE;
    }
    if (!isRouteId(indexRoute) || pIndex == nullptr || pLastIndex == nullptr || *pIndex >= ROUTE_MAX_POINTS)
        return FALSE;
    const U32 r = indexRoute & 0xFF;
    NavLock lock;
    const ROUTE* pStored = T_NAV_pGetRoute(r);
    if (pStored == nullptr)
        return FALSE;
    ROUTE route = *pStored;
    if (partsDiffer(&route, indexWaypointToAdd) &&
        T_NAV_bHasSameContentLinkInTargetRoute(indexRoute, indexWaypointToAdd))
        return FALSE;
    const U16 id = copyForRoute(&route, indexWaypointToAdd);
    if (id == NONE)
        return FALSE;
    // 0 marks the first point, for which *pLastIndex holds nothing to compare with.
    if (nCount != 0) {
        const WAYPOINT* pLast = T_NAV_pGetWaypoint(*pLastIndex);
        const WAYPOINT* pNew = T_NAV_pGetWaypoint(id);
        if (pLast != nullptr && pNew != nullptr && T_NAV_bWaypointCompare(pLast, pNew)) {
            // This function never raises nCount, so the count has to cover the incoming points
            // beforehand. A point equal to the one before it is left out and lowers it, from 5 to
            // 4 for instance, while *pIndex and *pLastIndex stay for the next point.
            if (route.nCount != 0) {
                route.nCount = route.nCount - 1;
                T_NAV_vRouteStore(r, &route, FALSE, FALSE);
            }
            return FALSE;
        }
    }
    route.anWaypoint[*pIndex] = id;
    *pIndex += 1;
    *pLastIndex = id;
    T_NAV_vRouteStore(r, &route, FALSE, FALSE);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_DATA_bRouteAddLinkEX(NAV_DATA_SPACE* pData, U16 indexRoute, U16 indexWaypointToAdd)
{
    if (pData == nullptr) {
        T_NAV_GROUP_DATA_bRouteAddLink(indexRoute, indexWaypointToAdd);
        return TRUE;
    }
    if (!isRouteId(indexRoute))
        return FALSE;
    NavLock lock;
    // The pointer leads into the space itself, so the changes below take effect at once without a
    // save.
    ROUTE* pRoute = T_NAV_pGetRouteEX(pData, indexRoute & 0xFF);
    if (pRoute == nullptr || pRoute->nCount >= ROUTE_MAX_POINTS)
        return FALSE;
    // Stricter than the own store: a waypoint may stand only once in the route, wherever its
    // position.
    for (U32 i = 0; i < pRoute->nCount; ++i)
        if (pRoute->anWaypoint[i] == indexWaypointToAdd)
            return FALSE;
    // An id that is not an own waypoint still takes a position and is counted, but is held as
    // NONE.
    pRoute->anWaypoint[pRoute->nCount] = isOwnWaypointId(indexWaypointToAdd) ? indexWaypointToAdd : NONE;
    pRoute->nCount = pRoute->nCount + 1;
    return TRUE;
}

BOOLEAN T_NAV_GROUP_DATA_bRouteRemoveLink(U16 indexRoute, U16 indexWaypointToRemove)
{
    if (!isRouteId(indexRoute))
        return FALSE;
    const U32 r = indexRoute & 0xFF;
    NavLock lock;
    const ROUTE* pStored = T_NAV_pGetRoute(r);
    if (pStored == nullptr || pStored->nCount == 0)
        return FALSE;
    ROUTE route = *pStored;
    // Only the first occurrence goes: removing A from A, B, A leaves B, A. The waypoint itself
    // stays in the store.
    for (U32 i = 0; i < route.nCount && i < ROUTE_MAX_POINTS; ++i) {
        if (route.anWaypoint[i] == indexWaypointToRemove) {
            dropPoint(&route, i);
            return T_NAV_bSaveRoute(r, &route, FALSE);
        }
    }
    return FALSE;
}

BOOLEAN T_NAV_GROUP_DATA_bRouteRemoveLinkEX(NAV_DATA_SPACE* pData, U16 indexRoute, U16 indexWaypointToRemove)
{
    if (pData == nullptr) {
        T_NAV_GROUP_DATA_bRouteRemoveLink(indexRoute, indexWaypointToRemove);
        return FALSE;
    }
    if (!isRouteId(indexRoute))
        return FALSE;
    ROUTE* pRoute = T_NAV_pGetRouteEX(pData, indexRoute & 0xFF);
    if (pRoute == nullptr)
        return FALSE;
    // The count is tested against the array size as well, so a count that is too large cannot lead
    // the search past the end.
    for (U32 i = 0; i < pRoute->nCount && i < ROUTE_MAX_POINTS; ++i) {
        if (pRoute->anWaypoint[i] == indexWaypointToRemove) {
            dropPoint(pRoute, i);
            return TRUE;
        }
    }
    return FALSE;
}
