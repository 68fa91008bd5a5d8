// The group manager's test fixture: a store with the root group "Home" in
// slot 0 as the default group, and items and groups built slot by slot.
#pragma once

#include "nav/manager/t_nav_group.h"

#include "nav/core/chart_menu_standins.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/tests/nav_group_util.h"

#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navgm {

using namespace navg;

constexpr U16 ROOT = 0xC000; // slot 0
constexpr U16 NONE = 0xFFFF;

inline std::vector<U16> list(void)
{
    const GROUP_MGR_STATE* s = T_NAV_GROUP_pGetState();
    return std::vector<U16>(s->s_u16ListIDs, s->s_u16ListIDs + s->s_u16ListCount);
}

inline std::vector<std::string> path(void)
{
    const GROUP_MGR_STATE* s = T_NAV_GROUP_pGetState();
    std::vector<std::string> p;
    for (U32 i = 0; i < s->s_u16CurrentGroupPathDepth; ++i)
        p.emplace_back(s->s_strGroupPath[i]);
    return p;
}

class GroupManager : public GroupStore {
protected:
    void SetUp() override
    {
        GroupStore::SetUp();
        U_CONVERT_vInitialiseConversionUtility();
        NAV_CHART_STANDIN_vSetStevrinConnectedBefore(FALSE);
        T_NAV_GROUP_vSetSortByOrder(SORTBY_ATOZ);
        nextSlot = 1;
        put(0, header("Home", NONE, NONE));
        T_NAV_GROUP_DATA_vSetRootGroup(ROOT);
        T_NAV_GROUP_DATA_vSetDefaultGroupId(ROOT);
    }
    void TearDown() override
    {
        T_NAV_GROUP_vExitAlarmMessage();
        GroupStore::TearDown();
    }

    U32 nextSlot = 1;

    // A waypoint in the next free own slot.
    U16 waypoint(const char* name, U32 dateTime = 1000, POINT pt = {0, 0}, bool hidden = false, U8 icon = 3)
    {
        const U32 s = nextSlot++;
        WAYPOINT w = wp(WP_STATUS_PERMANENT, pt.x, pt.y, name, false, dateTime);
        w.bHide = hidden ? 1 : 0;
        w.u8Icon = icon;
        slot(0, s) = w;
        return (U16)s;
    }

    // The links of a group: its bodies, 12 links each, in the next slots.
    U16 chain(const std::vector<U16>& links)
    {
        if (links.empty())
            return NONE;
        const U32 bodies = ((U32)links.size() + GROUP_BODY_LINKS - 1) / GROUP_BODY_LINKS;
        const U32 first = nextSlot;
        nextSlot += bodies;
        for (U32 b = 0; b < bodies; ++b) {
            GROUP_SLOT g = body({}, b + 1 < bodies ? gid(first + b + 1) : NONE);
            for (U32 i = 0; i < GROUP_BODY_LINKS && b * GROUP_BODY_LINKS + i < links.size(); ++i)
                g.body.u16Item[i] = links[b * GROUP_BODY_LINKS + i];
            put(first + b, g);
        }
        return gid(first);
    }

    U16 group(const char* name, U16 parent, const std::vector<U16>& links, bool hidden = false)
    {
        const U32 s = nextSlot++;
        put(s, header(name, parent, chain(links), hidden));
        return gid(s);
    }

    void linkRoot(const std::vector<U16>& links) { put(0, header("Home", NONE, chain(links))); }

    // Re-parents a group made before its parent.
    void setParent(U16 g, U16 parent)
    {
        GROUP_SLOT h = read(g & 0x3FFF);
        h.header.u16ParentIndex = parent;
        put(g & 0x3FFF, h);
    }

    U16 routeItem(U32 s, const ROUTE& r)
    {
        *T_NAV_pGetRoute(s) = r;
        return (U16)(0x8800 | s);
    }

    U16 trackItem(U32 s, const char* name)
    {
        TRACK_HEADER* t = T_NAV_pGetTrackHeader(s);
        t->u16Count = 2;
        t->u32DateTime = 1;
        navt::setName(t->sName, name);
        return (U16)(0x8000 | T_NAV_GROUP_DATA_u16Getu7UnitID() | s);
    }

    U16 rumbrelItem(U32 s, const char* name)
    {
        RUMBREL_HEADER* h = T_NAV_pGetRumbrelHeader(s);
        h->nCount = 1;
        navt::setName(h->sName, name);
        return (U16)(0x4C00 | s);
    }

    const GROUP_MGR_STATE& st() { return *T_NAV_GROUP_pGetState(); }
};

} // namespace navgm
