// A checker of the group tree's invariants, for the tests that change
// links: every link names an item that exists, no group is entered twice
// (no cycle, one parent each, the parent recorded), and no group or route
// but the root holds items of the other part; the root's shared links come
// before its separator and its locked links after it.
#pragma once

#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_items.h"

#include <bitset>
#include <string>
#include <vector>

namespace navtree {

// The part of an item that has one: 0 shared, 1 locked, -1 none.
inline int partOf(U16 id)
{
    // Waypoint ids lie below NAV_WAYPOINT_SLOTS, so larger ids go straight to the group and route
    // lookups. Tracks and rumbrels end at -1, and so does an id that names nothing, which is why
    // callers test existence first.
    if (const WAYPOINT* w = id < NAV_WAYPOINT_SLOTS ? T_NAV_GROUP_pItemWaypoint(id) : nullptr)
        return w->bWpNotShared;
    if (const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(id))
        return g->bWpNotShared;
    if (const ROUTE* r = T_NAV_GROUP_pItemRoute(id))
        return r->bRtNotShared;
    return -1;
}

inline bool exists(U16 id)
{
    return (id < NAV_WAYPOINT_SLOTS && T_NAV_GROUP_pItemWaypoint(id) != nullptr) ||
           T_NAV_GROUP_pItemGroup(id) != nullptr || T_NAV_GROUP_pItemRoute(id) != nullptr ||
           T_NAV_GROUP_pItemTrack(id) != nullptr || T_NAV_GROUP_pItemRumbrel(id) != nullptr;
}

// Walks the tree depth first from the root. visit reads a group's whole body chain, then checks
// the routes and enters the groups it found. m_groups is shared by the nested visits to catch
// repeated groups, and m_faults gathers their findings.
class TreeCheck {
public:
    // "" when the tree from the root is sound, else the first faults found.
    std::string run()
    {
        m_faults.clear();
        m_groups.reset();
        const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
        // visit reads the group's header without a test, so a missing root has to end the run
        // here.
        if (T_NAV_GROUP_pItemGroup(root) == nullptr)
            return "no root group";
        visit(root, root);
        return m_faults;
    }

private:
    void fault(const std::string& f)
    {
        // The length is tested before adding, so the text may pass 600 by one fault: at 590 one
        // more is taken, and later ones are dropped.
        if (m_faults.size() < 600)
            m_faults += f + "; ";
    }

    void visit(U16 group, U16 root)
    {
        // Marked before its links are followed, so a link back to a group still being visited is
        // caught. 0xC005 marks bit 5.
        m_groups.set(group & 0x0FFF);
        const GROUP_HEADER* h = T_NAV_GROUP_pItemGroup(group);
        const bool bRoot = group == root;
        bool bLockedPart = false;
        std::bitset<NAV_WAYPOINT_SLOTS> bodies;
        std::vector<U16> links;
        for (U16 next = h->u16FirstBodyIndex; next != 0xFFFF;) {
            // 0xCFFF is the separator's id, allowed only in the root. Links from this body onward
            // count as locked.
            if (next == 0xCFFF) {
                if (!bRoot) {
                    fault("separator outside the root in " + std::to_string(group));
                    break;
                }
                bLockedPart = true;
            }
            const GROUP_SLOT* b = T_NAV_pGetGroupSlot(next);
            // The separator's low bits do not give its slot, so it is mapped to the last one;
            // 0xC005 gives slot 5.
            const U32 slot = next == 0xCFFF ? NAV_WAYPOINT_SLOTS - 1 : (U32)(next & 0x0FFF);
            if (b == nullptr || b->body.u8Status != WP_STATUS_GROUP_BODY) {
                fault("missing body " + std::to_string(next) + " of " + std::to_string(group));
                // Leaving the chain here still lets the links gathered so far be checked below.
                break;
            }
            // A chain such as 5, 6, 5 would never reach 0xFFFF; the second 5 ends it.
            if (bodies.test(slot)) {
                fault("body chain of " + std::to_string(group) + " loops");
                break;
            }
            bodies.set(slot);
            for (U16 id : b->body.u16Item) {
                if (id == 0xFFFF)
                    continue;
                if (!exists(id)) {
                    fault("dangling link " + std::to_string(id) + " in " + std::to_string(group));
                    continue;
                }
                const int part = partOf(id);
                // The root may hold both parts, so the side of the separator decides: a locked
                // waypoint (1) met before it is compared with 0 and reported. Items without a part
                // (-1) pass.
                if (bRoot && part >= 0 && part != (bLockedPart ? 1 : 0))
                    fault("root link " + std::to_string(id) + " on the wrong side of the separator");
                if (!bRoot && part >= 0 && part != h->bWpNotShared)
                    fault("group " + std::to_string(group) + " holds " + std::to_string(id) + " of the other part");
                // A link in the wrong part is still kept, so the group behind it is checked too.
                links.push_back(id);
            }
            next = b->body.u16NextIndex;
        }
        for (U16 id : links) {
            if (const ROUTE* r = T_NAV_GROUP_pItemRoute(id)) {
                // The second bound keeps a damaged count from reading past the point array.
                for (U32 i = 0; i < r->nCount && i < ROUTE_MAX_POINTS; ++i) {
                    const U16 p = r->anWaypoint[i];
                    if (p >= NAV_WAYPOINT_SLOTS || T_NAV_GROUP_pItemWaypoint(p) == nullptr)
                        fault("route " + std::to_string(id) + " point " + std::to_string(p) + " dangles");
                    else if (partOf(p) != r->bRtNotShared)
                        fault("route " + std::to_string(id) + " holds " + std::to_string(p) + " of the other part");
                }
            }
            if (T_NAV_GROUP_pItemGroup(id) == nullptr)
                continue;
            // Not entering the group again is what ends the recursion on a cycle. A group linked
            // under two parents is reported at the second.
            if (m_groups.test(id & 0x0FFF)) {
                fault("group " + std::to_string(id) + " entered twice (cycle or two parents)");
                continue;
            }
            if (T_NAV_GROUP_pItemGroup(id)->u16ParentIndex != group)
                fault("group " + std::to_string(id) + " does not name its parent " + std::to_string(group));
            visit(id, root);
        }
    }

    std::string m_faults;
    std::bitset<NAV_WAYPOINT_SLOTS> m_groups;
};

inline std::string check(void) { return TreeCheck().run(); }

} // namespace navtree
