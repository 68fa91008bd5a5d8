// The group manager's model: the lists it shows for groups and routes, the
// page and highlight, the path, the six orders, the distances, the
// waypoints' visibility by group, the notes' count-down, and walks over
// damaged trees that must end.
#include "nav/manager/t_nav_group.h"

#include "kernel/l_clock.h"
#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/tests/nav_group_manager_fixture.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace navgm;
using navgm::NONE;

// ---- Browsing ----

TEST_F(GroupManager, BrowsingListsPagesAndPaths)
{
    // An empty default group: no row, nothing highlighted.
    const U16 empty = group("Empty", ROOT, {});
    linkRoot({empty});
    T_NAV_GROUP_DATA_vSetDefaultGroupId(empty);
    T_NAV_GROUP_vRefreshData();
    EXPECT_EQ(st().s_u16CurrentGroupID, empty);
    EXPECT_EQ(st().s_u16ListCount, 0);
    EXPECT_EQ(st().s_u16ShowItemIDs[0], NONE);
    EXPECT_EQ(st().s_u16HighlightIndex, NONE);
    EXPECT_EQ(path(), (std::vector<std::string>{"Home", "Empty"}));
    EXPECT_STREQ(st().s_strInstructionText, "Default Group: Empty");

    // The root lists the peers' waypoints after its links, sorted with
    // them; a waypoint linked twice shows once; the separator is left out.
    SetUp();
    const U16 b = waypoint("B"), d = waypoint("D");
    linkRoot({d, NAV_ID_SEPARATOR, b, d});
    ASSERT_GE(addPeerRecord(4, wp(WP_STATUS_PERMANENT, 1, 1, "C"), 1), 0);
    ASSERT_GE(addPeerRecord(5, wp(WP_STATUS_PERMANENT, 1, 1, "A"), 1), 0);
    ASSERT_GE(addPeerRecord(6, wp(WP_STATUS_TEMPORARY, 1, 1, "AA"), 1), 0);
    T_NAV_GROUP_bEnterGroup(ROOT, NONE);
    EXPECT_EQ(list(), (std::vector<U16>{0x1005, b, 0x1004, d}));
    T_NAV_GROUP_vSetSortByOrder(SORTBY_ZTOA);
    T_NAV_GROUP_bEnterGroup(ROOT, NONE);
    EXPECT_EQ(list(), (std::vector<U16>{d, 0x1004, b, 0x1005}));

    // A child at position 23 of 30: rows 20-29, the highlight on row 3;
    // a refresh keeps the highlight on that item when one sorts before it.
    SetUp();
    std::vector<U16> ws;
    for (int i = 0; i < 30; ++i)
        ws.push_back(waypoint(("W" + std::to_string(10 + i)).c_str()));
    const U16 many = group("Many", ROOT, ws);
    linkRoot({many});
    T_NAV_GROUP_bEnterGroup(many, ws[23]);
    ASSERT_EQ(T_NAV_GROUP_u16RowsPerPage(), 10);
    EXPECT_EQ(st().s_u16FirstShowItemIndexInList, 20);
    EXPECT_EQ(st().s_u16ShowItemsCount, 10);
    EXPECT_EQ(st().s_u16HighlightIndex, 3);
    EXPECT_EQ(st().s_u16ShowItemIDs[3], ws[23]);
    const U32 last = (read(many & 0x3FFF).header.u16FirstBodyIndex & 0x3FFF) + 2;
    GROUP_SLOT tail = read(last);
    const U16 pushed = waypoint("A");
    tail.body.u16Item[6] = pushed;
    put(last, tail);
    T_NAV_GROUP_vRefreshDirectory();
    EXPECT_EQ(st().s_u16HighlightIndex, 4);
    EXPECT_EQ(st().s_u16ShowItemIDs[st().s_u16HighlightIndex], ws[23]);
    EXPECT_EQ(list().front(), pushed);

    // A route holding one waypoint twice lists it twice, in route order,
    // whatever the order; the path does not change under a route.
    SetUp();
    const U16 w1 = waypoint("Z1"), w2 = waypoint("A2");
    const U16 rt = routeItem(3, navr::route({w1, w2, w1}, false, 5000, "Trip"));
    linkRoot({rt});
    T_NAV_GROUP_vSetSortByOrder(SORTBY_ATOZ);
    T_NAV_GROUP_bEnterGroup(ROOT, NONE);
    T_NAV_GROUP_vOpenDirectory(0);
    EXPECT_EQ(st().s_u16CurrentGroupID, rt);
    EXPECT_EQ(st().s_u16ParentGroupID, ROOT);
    EXPECT_EQ(list(), (std::vector<U16>{w1, w2, w1}));
    EXPECT_STREQ(st().s_strHighSelectionBarText, "Reverse");
    EXPECT_EQ(path(), (std::vector<std::string>{"Home", "Trip"}));

    // A tree 20 levels deep: the innermost 16 names.
    SetUp();
    U16 parent = ROOT, inner = NONE;
    std::vector<U16> levels;
    for (int i = 0; i < 20; ++i) {
        inner = group(("L" + std::to_string(i)).c_str(), parent, {});
        levels.push_back(inner);
        parent = inner;
    }
    for (size_t i = 0; i + 1 < levels.size(); ++i) {
        GROUP_SLOT h = read(levels[i] & 0x3FFF);
        h.header.u16FirstBodyIndex = chain({levels[i + 1]});
        put(levels[i] & 0x3FFF, h);
    }
    T_NAV_GROUP_bEnterGroup(inner, NONE);
    const std::vector<std::string> p = path();
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(p.front(), "L4");
    EXPECT_EQ(p.back(), "L19");

    // Everything deleted while a group was shown: the default group again,
    // nothing highlighted.
    T_NAV_TWR_vClearTables();
    put(0, header("Home", NONE, NONE));
    T_NAV_GROUP_DATA_vSetDefaultGroupId(ROOT);
    T_NAV_GROUP_vRefreshData();
    EXPECT_EQ(st().s_u16CurrentGroupID, ROOT);
    EXPECT_EQ(st().s_u16HighlightIndex, NONE);
    EXPECT_EQ(list(), std::vector<U16>{});
}

TEST_F(GroupManager, BrowseModeNamesTheDefaultGroupWithinItsLimit)
{
    // Innermost names first; the one that would pass 127 characters and
    // all above it are left out.
    U16 parent = ROOT;
    for (int i = 0; i < 14; ++i)
        parent = group(("Level" + std::to_string(100000 + i)).c_str(), parent, {});
    T_NAV_GROUP_DATA_vSetDefaultGroupId(parent);
    T_NAV_GROUP_vSwitchToBrowseMode();
    const std::string line = st().s_strInstructionText;
    ASSERT_EQ(line.rfind("Default Group: ", 0), 0u);
    const std::string names = line.substr(15);
    EXPECT_LE(names.size(), NAV_GROUP_DEFAULT_PATH_CHARS);
    EXPECT_EQ(names.substr(0, 12), "Level100004/") << "names of 11 characters and a slash: 10 of them fit";
    EXPECT_EQ(names.substr(names.size() - 11), "Level100013");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
    EXPECT_STREQ(st().s_strLowSelectionBarText, "Options");
}

// ---- Sorting ----

TEST_F(GroupManager, SortOrdersCompareNamesThreeWayAndKeepEqualsInLinkOrder)
{
    const U16 lower = waypoint("abc"), upper = waypoint("ABD");
    const U16 same1 = waypoint("SAME"), same2 = waypoint("SAME"), same3 = waypoint("SAME");
    const U16 noName = waypoint("");
    struct Case {
        SORTBY_ORDER order;
        std::vector<U16> in;
        std::vector<U16> out;
    };
    const Case cases[] = {
        {SORTBY_ATOZ, {lower, upper}, {upper, lower}},
        {SORTBY_ZTOA, {upper, lower}, {lower, upper}},
        {SORTBY_ATOZ, {same3, same1, same2}, {same3, same1, same2}},
        {SORTBY_ZTOA, {same2, same3, same1}, {same2, same3, same1}},
        // A free route slot has no key: it sorts as an empty name.
        {SORTBY_ATOZ, {lower, 0x8805, noName}, {0x8805, noName, lower}},
        {SORTBY_ZTOA, {0x8805, lower, noName}, {lower, 0x8805, noName}},
        // The root and its slot read as a waypoint leave the list.
        {SORTBY_ATOZ, {ROOT, upper, 0x0000}, {upper}},
    };
    for (const Case& c : cases) {
        std::vector<U16> ids = c.in;
        const U16 n = T_NAV_GROUP_u16SortIds(ids.data(), (U16)ids.size(), c.order);
        ids.resize(n);
        EXPECT_EQ(ids, c.out) << "order " << c.order;
    }
    EXPECT_LT(T_NAV_GROUP_iAlphabetCmp("ABD", "abc"), 0);
    EXPECT_GT(T_NAV_GROUP_iAlphabetCmp("abd", "ABC"), 0);
    EXPECT_LT(T_NAV_GROUP_iAlphabetCmp(nullptr, "a"), 0);
}

TEST_F(GroupManager, DistanceIconAndDateOrders)
{
    // The boat at 0, 0; a point one minute of latitude north is 1 nm away.
    POSITION onePos{1.0 / 60.0, 0.0}, farPos{1.0, 0.0}, midPos{0.5, 0.0};
    POINT one{}, far{}, mid{};
    nv_DegrToMeter(&onePos, &one);
    nv_DegrToMeter(&farPos, &far);
    nv_DegrToMeter(&midPos, &mid);
    setU32(FCID("ILAT"), 0);
    setU32(FCID("ILON"), 0);
    struct Unit {
        U32 suds;
        double reads;
    };
    for (const Unit& u : {Unit{U_NAUT_MILES, 1.0}, Unit{U_KM, 1.852}, Unit{U_STAT_MILES, 1.15078}}) {
        setU32(FCID("SUDS"), u.suds);
        double d = 0;
        T_NAV_GROUP_vCalDistance(one, &d);
        EXPECT_NEAR(d, u.reads, 2e-3) << "SUDS " << u.suds;
    }
    setU32(FCID("SUDS"), U_NAUT_MILES);

    const U16 near = waypoint("near", 30, one, false, 71);
    const U16 farWp = waypoint("far", 10, far, false, 0);
    const U16 midWp = waypoint("mid", 20, mid, false, 5);
    const U16 sameDate = waypoint("same", 20, mid, false, 5);
    // A group as far as its farthest waypoint at any depth.
    const U16 inner = group("Inner", NONE, {farWp});
    const U16 outer = group("Outer", ROOT, {near, inner});
    setParent(inner, outer);
    double dOuter = -1, dFar = -1;
    T_NAV_GROUP_vCalGroupDistance(outer, &dOuter);
    T_NAV_GROUP_vCalDistance(far, &dFar);
    EXPECT_DOUBLE_EQ(dOuter, dFar);
    const U16 noPoints = routeItem(1, navr::route({}, false, 40, "Empty"));
    const U16 rt = routeItem(2, navr::route({midWp, farWp}, false, 50, "RT"));
    const U16 trk = trackItem(4, "Trk");
    const U16 rumA = rumbrelItem(7, "a"), rumB = rumbrelItem(8, "b");

    struct Case {
        SORTBY_ORDER order;
        std::vector<U16> in;
        std::vector<U16> out;
    };
    const Case cases[] = {
        // Tracks first (0), a route without a waypoint last.
        {SORTBY_DISTANCE, {noPoints, farWp, trk, midWp, near}, {trk, near, midWp, farWp, noPoints}},
        {SORTBY_DISTANCE, {outer, rt, near}, {near, rt, outer}},
        {SORTBY_ICON, {trk, near, rumB, farWp, rt, rumA, outer, midWp}, {rumA, rumB, trk, rt, outer, near, midWp, farWp}},
        {SORTBY_NEWEST, {farWp, near, midWp}, {near, midWp, farWp}},
        {SORTBY_OLDEST, {near, farWp, midWp}, {farWp, midWp, near}},
        // Equal dates keep their order in the list, either way round.
        {SORTBY_NEWEST, {midWp, sameDate, near}, {near, midWp, sameDate}},
        {SORTBY_NEWEST, {sameDate, farWp, midWp, near}, {near, sameDate, midWp, farWp}},
        {SORTBY_OLDEST, {sameDate, near, midWp, farWp}, {farWp, sameDate, midWp, near}},
    };
    for (const Case& c : cases) {
        std::vector<U16> ids = c.in;
        const U16 n = T_NAV_GROUP_u16SortIds(ids.data(), (U16)ids.size(), c.order);
        ids.resize(n);
        EXPECT_EQ(ids, c.out) << "order " << c.order;
    }

    // A list long enough for the sort's own partitioning, with few dates.
    std::vector<std::pair<U32, U16>> dated;
    for (U32 i = 0; i < 60; ++i) {
        const U32 date = 100 + (i * 7) % 4;
        dated.emplace_back(date, waypoint("d", date));
    }
    for (SORTBY_ORDER order : {SORTBY_NEWEST, SORTBY_OLDEST}) {
        std::vector<std::pair<U32, U16>> want = dated;
        std::stable_sort(want.begin(), want.end(), [order](const auto& a, const auto& b) {
            return order == SORTBY_NEWEST ? a.first > b.first : a.first < b.first;
        });
        std::vector<U16> ids;
        for (const auto& d : dated)
            ids.push_back(d.second);
        ASSERT_EQ(T_NAV_GROUP_u16SortIds(ids.data(), (U16)ids.size(), order), dated.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(ids[i], want[i].second) << "order " << order << " entry " << i;
    }
}

// ---- Visibility and notes ----

TEST_F(GroupManager, VisibilityFollowsHiddenGroupsAndVisibleRoutes)
{
    const U16 underHidden = waypoint("UH");
    const U16 inBoth = waypoint("B");
    const U16 hiddenInRoute = waypoint("HR", 1000, {0, 0}, true);
    const U16 hiddenAlone = waypoint("HA", 1000, {0, 0}, true);
    const U16 plain = waypoint("P");
    const U16 inHiddenRoute = waypoint("IHR");
    const U16 sub = group("Sub", NONE, {underHidden});
    const U16 hidden = group("Hidden", ROOT, {sub, inBoth}, true);
    setParent(sub, hidden);
    ROUTE r = navr::route({hiddenInRoute});
    const U16 rt = routeItem(0, r);
    r = navr::route({inHiddenRoute});
    r.bHide = 1;
    const U16 hiddenRt = routeItem(1, r);
    linkRoot({hidden, inBoth, rt, hiddenRt, hiddenAlone, plain});
    T_NAV_GROUP_vCheckWaypointInVisibleGroup();
    struct Case {
        U16 id;
        bool drawn;
    };
    for (const Case& c : {Case{underHidden, false}, Case{inBoth, true}, Case{hiddenInRoute, true},
                          Case{hiddenAlone, false}, Case{plain, true}, Case{inHiddenRoute, false}})
        EXPECT_EQ(T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(c.id) != FALSE, c.drawn) << c.id;
    EXPECT_FALSE(T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(3000));
    T_NAV_GROUP_vSetWaypointVisible(underHidden);
    EXPECT_TRUE(T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(underHidden)) << "a new waypoint at once";
}

// The notes' ticks, on a held kernel clock: each `ms` after the last.
class GroupNotes : public GroupManager {
protected:
    void SetUp() override
    {
        GroupManager::SetUp();
        L_CLOCK_vHoldTestClock(TRUE);
    }
    void TearDown() override
    {
        L_CLOCK_vResetTestClock();
        GroupManager::TearDown();
    }
    static void tickAfter(U64 ms)
    {
        L_CLOCK_vAdvanceTestClock(ms);
        T_NAV_vHandleUpdateNAVUITimer();
    }
    static void tick() { tickAfter(1000); }
};

TEST_F(GroupNotes, ANoteOfCountdownTwoGoesAtTheThirdTick)
{
    static const char text[] = "Added to group";
    const auto goesAtTheThirdTick = [](const char* what) {
        L_CLOCK_vAdvanceTestClock(300); // put up between two ticks
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(text, 2);
        tickAfter(700);
        tick();
        EXPECT_EQ(T_NAV_GROUP_pcNoteShown(), text) << what;
        tick();
        EXPECT_EQ(T_NAV_GROUP_pcNoteShown(), nullptr) << what;
    };
    goesAtTheThirdTick("the first note");
    // One closed by a key: the next times out as the first did.
    T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(text, 2);
    tick();
    EXPECT_TRUE(T_NAV_GROUP_vExitAlarmMessage());
    EXPECT_EQ(T_NAV_GROUP_pcNoteShown(), nullptr);
    goesAtTheThirdTick("a note after one closed by a key");
    // No time-out: it stays.
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(text, 0);
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(T_NAV_GROUP_pcNoteShown(), text);
}

// The navigation task's ticks come a second apart only on average: one
// that waited behind a busy task runs just before the next one. A note
// still stands its seconds on the clock, and the first tick after them
// closes it.
TEST_F(GroupNotes, ANoteStandsItsSecondsHoweverTheTicksBunch)
{
    static const char text[] = "CANNOT ADD this data!";
    const struct {
        const char* name;
        U32 seconds;
        std::vector<U64> gaps; // ms before each tick, the first from the put-up
        size_t closedBy;       // the tick that closes it (1-based)
    } rows[] = {
        {"a late tick at once, the next a third of a second on", 2, {0, 330, 670, 999, 1}, 5},
        {"ticks back to back behind a busy task", 2, {900, 10, 10, 1079, 1}, 5},
        {"put up just after a tick", 3, {999, 1000, 1000, 1}, 4},
        {"one tick long after the time", 2, {200, 5000}, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        T_NAV_GROUP_vExitAlarmMessage();
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(text, r.seconds);
        for (size_t i = 1; i <= r.gaps.size(); ++i) {
            tickAfter(r.gaps[i - 1]);
            EXPECT_EQ(T_NAV_GROUP_pcNoteShown() == nullptr, i >= r.closedBy) << "tick " << i;
        }
    }

    // A note put up over one counting down starts its own seconds.
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout("first", 2);
    tickAfter(1500);
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(text, 2);
    tickAfter(1000);
    EXPECT_EQ(T_NAV_GROUP_pcNoteShown(), text) << "the first note's time is up, not the second's";
    tickAfter(1000);
    EXPECT_EQ(T_NAV_GROUP_pcNoteShown(), nullptr);
}

// The damaged trees of the data's tests, entered, sorted by distance and
// walked for visibility from every group in them: every walk ends.
TEST_F(GroupManager, DamagedTreesEndEveryWalk)
{
    for (const DamagedTree& c : damagedTrees()) {
        SetUp();
        c.build();
        T_NAV_GROUP_DATA_vSetRootGroup(gid(0));
        T_NAV_GROUP_vSetSortByOrder(SORTBY_DISTANCE);
        T_NAV_GROUP_vCheckWaypointInVisibleGroup();
        for (U32 s = 0; s < 8; ++s) {
            T_NAV_GROUP_bEnterGroup(gid(s), NONE);
            EXPECT_LE(st().s_u16ListCount, NAV_GROUP_LIST_MAX) << c.what;
            double d = -1;
            T_NAV_GROUP_vCalGroupDistance(gid(s), &d);
        }
        T_NAV_GROUP_vSetSortByOrder(SORTBY_ATOZ);
        TearDown();
    }
}

} // namespace
