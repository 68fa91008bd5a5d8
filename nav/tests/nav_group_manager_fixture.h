// The group manager's test fixture: a store with the root group "Home" in
// slot 0 as the default group, and items and groups built slot by slot.
#pragma once

#include "nav/manager/t_nav_group.h"
#include "nav/core/t_nav_mob.h"

#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_state.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/manager/t_nav_group_keys.h"
#include "nav/manager/t_nav_group_texts.h"
#include "nav/tests/nav_group_util.h"

#include "kernel/l_sema.h"
#include "store/h_database.h"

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
        vStopNavigation();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_bUpdateEverythingBoolean(FCID("SIUF"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        T_NAV_GROUP_vSetSortByOrder(SORTBY_ATOZ);
        nextSlot = 1;
        put(0, header("Home", NONE, NONE));
        T_NAV_GROUP_DATA_vSetRootGroup(ROOT);
        T_NAV_GROUP_DATA_vSetDefaultGroupId(ROOT);
    }
    void TearDown() override
    {
        T_NAV_GROUP_vExitAlarmMessage();
        vStopNavigation();
        GroupStore::TearDown();
    }

    // No route navigated and no man overboard: the manager refuses to edit
    // what the navigation uses, so a route left by an earlier test would
    // refuse the waypoints of this one.
    static void vStopNavigation()
    {
        s_tNavRoute.CurrentRoute = ROUTE{};
        s_tNavRoute.pCurrentRoute = nullptr;
        T_NAV_vSetMOBWaypoint(NAV_NO_MOB_WAYPOINT);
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

constexpr CURSOR_POSITION UP = CURSOR_NORTH, DOWN = CURSOR_SOUTH, LEFT = CURSOR_WEST, RIGHT = CURSOR_EAST;

// The manager opened on a container, keys pressed with their clicks read
// back, and the manager's run state cleared between tests.
class OpenGroupManager : public GroupManager {
protected:
    void SetUp() override
    {
        GroupManager::SetUp();
        vResetManager();
        H_DATABASE_bUpdateEverythingS32(FCID("INCN"), 16, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        drainClicks();
    }
    void TearDown() override
    {
        vResetManager();
        T_NAV_CONF_vReset(0);
        s_tNavRoute.CurrentRoute = ROUTE{};
        GroupManager::TearDown();
    }
    static void vResetManager()
    {
        GROUP_MGR_STATE& s = *T_NAV_GROUP_pEditState();
        T_NAV_GROUP_vSetInputState(STATE_SLEEP);
        s.s_pPopupWindow = nullptr;
        s.s_u16SelectedCount = 0;
        s.s_u32GroupEditUndoListCount = 0;
        s.s_GroupMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
        s.s_nWaypointsSelected = s.s_nRumbrelsSelected = 0;
        s.s_s16SortByMenuSelection = 0;
        s.s_u16CurrentEditGroupID = NONE;
    }
    static void drainClicks()
    {
        for (SEMA sema : {(SEMA)SEMA_KEYCLICK_GOOD, (SEMA)SEMA_KEYCLICK_BAD})
            while (L_SEMA_WaitTicks(sema, 1) == 0) {
            }
    }

    // Opens the manager on the container in a mode.
    void open(U16 container, GROUP_MGR_MODE mode = MODE_BROWSE, U16 child = NONE)
    {
        T_NAV_GROUP_vSwitchToBrowseMode();
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        if (T_NAV_GROUP_bIsRouteItem(container))
            T_NAV_GROUP_bEnterRoute(container, child);
        else
            T_NAV_GROUP_bEnterGroup(container, child);
        T_NAV_GROUP_pEditState()->s_GroupMgrMode = mode;
    }

    // One key: "good", "bad" or "" by the click it gave.
    std::string press(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
    {
        drainClicks();
        MSG_KEY_CHANGE m{};
        m.key = key;
        m.state = KEY_DOWN;
        m.count = 1;
        m.cursor = cursor;
        EXPECT_TRUE(T_NAV_GROUP_bHandleKeys(&m));
        const bool good = L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0;
        const bool bad = L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0;
        return bad ? "bad" : good ? "good" : "";
    }
    std::string cursor(CURSOR_POSITION c) { return press(KEY_CURSOR, c); }

    U16 highlighted() { return st().s_u16HighlightIndex < 32 ? st().s_u16ShowItemIDs[st().s_u16HighlightIndex] : NONE; }
    std::vector<U16> selection()
    {
        return std::vector<U16>(st().s_u16SelectedIDs, st().s_u16SelectedIDs + st().s_u16SelectedCount);
    }
    S32 zoom()
    {
        S32 z = 0;
        H_DATABASE_bFetchS32(FCID("INCN"), &z, nullptr, nullptr);
        return z;
    }
    // The text of the highlighted entry of the open menu, at any depth; ""
    // while no menu is open (an edit window or a note is no menu).
    std::string menuEntry()
    {
        const POPUP_WINDOW* w = st().s_pPopupWindow;
        if (w == nullptr || !w->bActive || w->pfnKeys != T_NAV_GROUP_bMenuWindowHandleKeys)
            return "";
        for (const GROUP_MGR_MENU_ITEM* e = reinterpret_cast<const POPUP_MENU_WINDOW*>(w)->pMenu; e != nullptr;) {
            if (e->status == GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED)
                return T_NAV_GROUP_pcText(*e->strName);
            e = e->status == GROUP_MGR_MENU_ITEM_STATE_EXPANDED ? e->first_child : e->next;
        }
        return "";
    }
    std::vector<U16> waypoints(int n, const char* prefix = "W")
    {
        std::vector<U16> ws;
        for (int i = 0; i < n; ++i)
            ws.push_back(waypoint((std::string(prefix) + std::to_string(10 + i)).c_str()));
        return ws;
    }
};

} // namespace navgm
