// The share, lock and paste tests' store: the manager's fixture with a
// root group as the start-up builds it (shared body, locked part in slot
// 2999), items made through the store's own calls so that each lands in
// its part, and the manager installed for the copies the group store asks
// of it.
#pragma once

#include "nav/manager/t_nav_group_paste.h"
#include "nav/manager/t_nav_group_share.h"

#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_core_world.h"
#include "nav/tests/nav_group_manager_fixture.h"
#include "nav/tests/nav_group_tree_check.h"

#include <cstring>
#include <string>
#include <vector>

namespace navshare {

using namespace navgm;
using navgm::NONE;

// Tests build a tree on the manager's global state and then run the share, lock and paste code
// over it. SetUp needs the base fixture's root group before it can add the share and lock bodies,
// and it opens the manager on the root last. addWaypoint and addRoute only store an item, so a
// test must link it itself, while addGroup and fillRoutes also link. The global hooks, manager
// calls and mailbox entries changed here are put back or removed in TearDown.
class ShareStore : public OpenGroupManager {
protected:
    void SetUp() override
    {
        OpenGroupManager::SetUp();
        H_DATABASE_bUpdateEverythingU32(FCID("TALR"), navw::ALARM_BOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER);
        // Reading the box empties it, so mail from an earlier test is not taken for a note of this
        // one.
        navw::alarmMails();
        savedHooks = *T_NAV_TWR_pGetHooks();
        // Starting from the installed hooks keeps the others in force; only the waypoint search is
        // replaced.
        T_NAV_TWR_HOOKS h = savedHooks;
        h.pfnFindWaypoint = T_NAV_GROUP_u16FindWaypoint;
        T_NAV_TWR_vInstallHooks(&h);
        // Static, because the store is handed the table's address and SetUp returns before the
        // test uses it.
        static NAV_MANAGER_CALLS manager{};
        manager.pfnCopyContentForAddLink = T_NAV_GROUP_u16CopyContentForAddLink;
        T_NAV_UPCALLS_vInstallManager(&manager);
        T_NAV_GROUP_vSetChangeAllPauseMs(0);
        T_NAV_TWR_bDisableShareLockSeperator(FALSE);
        T_NAV_TWR_vHashWaypoints();
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        // A failed assertion leaves SetUp at once, so the manager is not opened on a root without
        // its separator.
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddShareLockBody(ROOT));
        // The base fixture's reset leaves these two fields alone, so a cut in one test would
        // otherwise carry over into the next.
        T_NAV_GROUP_pEditState()->s_bCutSelectedItems = FALSE;
        T_NAV_GROUP_pEditState()->s_u16ParentGroupID = NONE;
        open(ROOT);
    }
    void TearDown() override
    {
        T_NAV_GROUP_vSetChangeAllPauseMs(3);
        T_NAV_UPCALLS_vInstallManager(nullptr);
        T_NAV_TWR_vInstallHooks(&savedHooks);
        T_NAV_TWR_bDisableShareLockSeperator(FALSE);
        H_DATABASE_vDeleteEntry(FCID("TALR"));
        H_DATABASE_vDeleteEntry(FCID("TVUE"));
        // The boxes are emptied after their entries are deleted, so that leftover mail does not
        // reach the next test.
        navw::alarmMails();
        navw::drain(navw::VIEW_BOX);
        OpenGroupManager::TearDown();
    }

    // A waypoint stored in its part; its content is its name.
    U16 addWaypoint(const char* name, bool locked, U8 status = WP_STATUS_PERMANENT)
    {
        // The low 16 bits of the name's hash give the position: 0x0010 gives (16, -16). Equal
        // names therefore give equal points, and different names still differ by name if their
        // points meet.
        const S32 x = (S32)(std::hash<std::string>{}(name) & 0xFFFF);
        WAYPOINT w = wp(status, x, -x, name, locked, 1000);
        const S32 id = T_NAV_nAddWaypoint(&w, FALSE);
        EXPECT_GE(id, 0) << name;
        EXPECT_LT(id, (S32)NAV_WAYPOINT_SLOTS) << name;
        // The checks above do not stop the test, so a failed add of -1 comes back as 0xFFFF, which
        // equals NONE.
        return (U16)id;
    }

    U16 addGroup(const char* name, U16 parent, bool locked)
    {
        GROUP_SLOT h = header(name, parent, NONE, false, locked);
        h.header.u32DateTime = 777;
        const U16 id = T_NAV_GROUP_DATA_nNewGroup(&h.header);
        EXPECT_NE(id, NONE) << name;
        // The header already names the parent; this adds the link the other way, and the tree
        // check wants both.
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(parent, id)) << name;
        return id;
    }

    U16 addRoute(const char* name, const std::vector<U16>& points, bool locked)
    {
        ROUTE r{};
        r.bRtNotShared = locked ? 1 : 0;
        r.u32DateTime = 4000;
        navt::setName(r.sName, name);
        // The list is copied without a bound, so it must fit the route's point array.
        for (U16 p : points)
            r.anWaypoint[r.nCount++] = p;
        const S32 slot = T_NAV_nAddRoute(&r);
        EXPECT_GE(slot, 0) << name;
        EXPECT_LT(slot, (S32)NAV_ROUTE_SLOTS) << name;
        return (U16)(NAV_ID_ROUTE_TAG | slot);
    }

    // Routes of one point in the part until the part has no slot left,
    // each linked in the root.
    std::vector<U16> fillRoutes(const char* prefix, U16 point, bool locked)
    {
        std::vector<U16> ids;
        // One pass per slot is enough to fill the part; the loop normally ends earlier, at the
        // first add that returns no valid slot.
        for (U32 i = 0; i < NAV_ROUTE_SLOTS; ++i) {
            ROUTE r{};
            r.bRtNotShared = locked ? 1 : 0;
            r.u32DateTime = 4000;
            navt::setName(r.sName, (prefix + std::to_string(i)).c_str());
            r.anWaypoint[r.nCount++] = point;
            const S32 slot = T_NAV_nAddRoute(&r);
            if (slot < 0 || slot >= (S32)NAV_ROUTE_SLOTS)
                break;
            ids.push_back((U16)(NAV_ID_ROUTE_TAG | slot));
            EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(ROOT, ids.back()));
        }
        return ids;
    }

    // A failed assertion returns from this helper only, and the test itself runs on.
    void link(U16 group, U16 id) { ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, id)) << group << " <- " << id; }

    std::vector<U16> links(U16 group) { return T_NAV_GROUP_vGroupLinks(group); }

    bool linked(U16 group, U16 id)
    {
        const std::vector<U16> l = links(group);
        return std::find(l.begin(), l.end(), id) != l.end();
    }

    // The link of the group named so; NONE when none.
    U16 linkNamed(U16 group, const char* name)
    {
        for (U16 id : links(group)) {
            char n[32];
            // Links whose name cannot be read are passed over, and the first match in link order
            // wins.
            if (T_NAV_GROUP_bItemName(id, n, sizeof n) && std::string(n) == name)
                return id;
        }
        return NONE;
    }

    bool waypointExists(U16 id) { return T_NAV_GROUP_pItemWaypoint(id) != nullptr; }

    std::vector<std::string> notes()
    {
        // Reading takes the mails out of the box, so a second call gives only what was raised in
        // between.
        std::vector<std::string> out;
        for (const navw::AlarmMail& m : navw::alarmMails())
            if (m.cmd == CMD_ID_SET_ALARM)
                out.push_back(m.text);
        return out;
    }

    void select(const std::vector<std::pair<U16, U16>>& items)
    {
        GROUP_MGR_STATE& s = *T_NAV_GROUP_pEditState();
        s.s_u16SelectedCount = 0;
        for (const auto& [id, parent] : items) {
            // Item and parent share one index, so the count moves on only after both are written.
            // An empty list clears the selection.
            s.s_u16SelectedIDs[s.s_u16SelectedCount] = id;
            s.s_u16SelectedIDParents[s.s_u16SelectedCount++] = parent;
        }
    }

    int badClicks()
    {
        int n = 0;
        // Each successful wait takes a signal, so the loop leaves none pending for the next call.
        while (L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0)
            ++n;
        return n;
    }

    T_NAV_TWR_HOOKS savedHooks{};
};

} // namespace navshare
