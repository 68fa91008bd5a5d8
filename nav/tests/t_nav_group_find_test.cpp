// The group manager's search: what each mode lists, with which parents, in
// which order, how the windows read their texts, and a tree that is too
// big or damaged.
#include "nav/tests/nav_group_manager_fixture.h"

#include "nav/manager/t_nav_group_actions.h"
#include "nav/manager/t_nav_group_edit.h"
#include "nav/manager/t_nav_group_items.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace navgm;

// Opens the manager at the root before a test body runs; the test then builds its items, links
// them into the root and searches. Results come back as two parallel arrays: list() holds the rows
// and parents() the group or route through which a row was reached.
class Search : public OpenGroupManager {
protected:
    void SetUp() override
    {
        OpenGroupManager::SetUp();
        H_DATABASE_bUpdateEverythingU32(FCID("SIDF"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        open(ROOT);
    }
    void TearDown() override
    {
        T_NAV_GROUP_vExitSearch();
        H_DATABASE_vDeleteEntry(FCID("SIDF"));
        OpenGroupManager::TearDown();
    }
    // Leaving out the criteria gives a zeroed struct. It is passed by value, so the search works
    // on a local copy and the caller's criteria stay unchanged for a second run.
    std::vector<U16> run(SEARCHBY_MENU_MODE mode, SEARCHBYMODE c = {})
    {
        T_NAV_GROUP_vRunSearch(&c, mode);
        EXPECT_EQ(st().s_GroupMgrMode, MODE_SEARCH);
        return list();
    }
    std::vector<U16> byName(const char* text)
    {
        SEARCHBYMODE c{};
        snprintf(c.sName, sizeof c.sName, "%s", text);
        return run(SEARCHBY_NAME, c);
    }
    std::vector<U16> parents()
    {
        return std::vector<U16>(st().s_u16CurrentParentID, st().s_u16CurrentParentID + st().s_u16ListCount);
    }
    // Uses the manager's own measure, so that a bound taken from it can meet an item's distance
    // exactly; the checks of the inclusive ends rely on that.
    static double distanceTo(POINT pt)
    {
        double d = 0;
        T_NAV_GROUP_vCalDistance(pt, &d);
        return d;
    }
};

// Root: group Fish [CRAB, Abalone], slab, Other, route Trip [CRAB, Other].
struct Tree {
    U16 fish, crab, abalone, slab, other, trip;
};

TEST_F(Search, NamesMatchAnywhereInAnyCaseOncePerLink)
{
    Tree t{};
    t.crab = waypoint("CRAB");
    t.abalone = waypoint("Abalone");
    t.slab = waypoint("slab");
    t.other = waypoint("Other");
    t.fish = group("Fish", ROOT, {t.crab, t.abalone});
    ROUTE r{};
    navt::setName(r.sName, "Trip");
    r.nCount = 2;
    r.anWaypoint[0] = t.crab;
    r.anWaypoint[1] = t.other;
    t.trip = routeItem(3, r);
    linkRoot({t.fish, t.slab, t.other, t.trip});

    // A row stands for a link, not for an item: CRAB is hit once through Fish and once through
    // Trip.
    EXPECT_EQ(byName("ab"), (std::vector<U16>{t.crab, t.abalone, t.slab, t.crab}));
    EXPECT_EQ(parents(), (std::vector<U16>{t.fish, t.fish, ROOT, t.trip})) << "a route's point has the route as parent";
    // An empty name matches everything, so this is the whole walk: a group or route comes first
    // and its contents follow before the next root item.
    EXPECT_EQ(byName(""), (std::vector<U16>{t.fish, t.crab, t.abalone, t.slab, t.other, t.trip, t.crab, t.other}));
    EXPECT_EQ(byName("zz"), std::vector<U16>{});
    EXPECT_EQ(std::string(st().s_strInstructionText), "Search Results");
    EXPECT_EQ(std::string(st().s_strLowSelectionBarText), "Done");

    SEARCHBYMODE c{};
    c.u8IconCategory = ICONCATEGORY_DEFAULT;
    EXPECT_EQ(run(SEARCHBY_ICON_CATEGORY, c), byName("")) << "\"All\" lists groups and routes too";
    c.u8Icon = 3; // the fixture's icon
    EXPECT_EQ(run(SEARCHBY_ICON, c), (std::vector<U16>{t.crab, t.abalone, t.slab, t.other, t.crab, t.other}))
        << "no group or route";
}

TEST_F(Search, StristrFindsTheFirstMatchAndAnEmptyPatternAtTheEnd)
{
    const char* s = "xCrAb";
    // The result points into the searched text: in xCrAb the A stands at index 3 and the C at
    // index 1. The empty pattern gives index 5, the terminator, where strstr would give the start.
    EXPECT_EQ(stristr(s, "ab"), s + 3);
    EXPECT_EQ(stristr(s, "CRAB"), s + 1);
    EXPECT_EQ(stristr(s, "crabs"), nullptr);
    EXPECT_EQ(stristr(s, ""), s + 5);
    // The first character folds through the C library's case, the rest by
    // bit 0x20 alone: '@' and '`' match after the first, never as it.
    EXPECT_EQ(stristr("@", "`"), nullptr);
    const char* at = "xa@";
    EXPECT_EQ(stristr(at, "A`"), at + 1);
}

TEST_F(Search, DistanceBoundsAndEachItemsOwnDistance)
{
    const U16 nearW = waypoint("N", 1000, {0, 20000}), midW = waypoint("M", 1000, {0, 60000}),
              farW = waypoint("F", 1000, {0, 150000});
    const double dN = distanceTo({0, 20000}), dM = distanceTo({0, 60000}), dF = distanceTo({0, 150000});
    ASSERT_LT(dN, dM);
    ASSERT_LT(dM, dF);
    ROUTE r{};
    navt::setName(r.sName, "R");
    r.nCount = 1;
    // F is linked from the route alone, so its rows below show that a route's points are measured
    // although the route itself is not listed.
    r.anWaypoint[0] = farW;
    const U16 route = routeItem(2, r);
    const U16 track = trackItem(4, "T");
    // The track starts where M lies and ends elsewhere. It is listed for the range N to M, so its
    // first point is what counts.
    T_NAV_pGetTrackHeader(4)->ptFirst = {0, 60000};
    T_NAV_pGetTrackHeader(4)->ptLast = {0, 300000};
    const U16 rumbrel = rumbrelItem(5, "B");
    static_cast<RUMBREL*>(T_NAV_pGetRumbrelHeader(5))->aTrackPoints[0] = {0, 150000};
    linkRoot({nearW, midW, route, track, rumbrel});

    struct Case {
        double min, max;
        std::vector<U16> expected;
    };
    // Bounds of 0 and 0 also mean no upper limit. The last case starts exactly at F, where the
    // rumbrel's first point lies too.
    for (const Case& c : {Case{0, 0, {nearW, midW, farW, track, rumbrel}},
                          Case{dM, dN, {midW, farW, track, rumbrel}}, // max not above min: from min up
                          Case{dN, dM, {nearW, midW, track}},         // both ends included
                          Case{dF, dF + 1, {farW, rumbrel}}}) {
        SEARCHBYMODE s{};
        s.uDsitanceMin = c.min;
        s.uDsitanceMax = c.max;
        EXPECT_EQ(run(SEARCHBY_DISTANCE, s), c.expected) << c.min << " to " << c.max;
    }
}

TEST_F(Search, DistanceTextsReadUpToTheirFirstSpace)
{
    struct Case {
        const char* text;
        double value;
    };
    // A leading space ends the text at once and gives 0, while in "12 34" the 34 is dropped. Eight
    // digits without a space are read to the end.
    for (const Case& c : {Case{"  12    ", 0}, Case{"0012    ", 12}, Case{"12 34   ", 12}, Case{"00000000", 0},
                          Case{"0       ", 0}, Case{"99999999", 99999999}})
        EXPECT_EQ(T_NAV_GROUP_fSearchDistance(c.text), c.value) << "'" << c.text << "'";
}

TEST_F(Search, TheWindowsRunTheirOwnModeOnly)
{
    const U16 w = waypoint("Abc", 1000, {0, 20000});
    linkRoot({w});
    // The distance window confirmed with its start values (0 and 0) while
    // the name window's text would list nothing.
    T_NAV_GROUP_vSearchByName(0);
    auto* win = reinterpret_cast<POPUP_EDIT_WINDOW*>(st().s_pPopupWindow);
    ASSERT_NE(win, nullptr);
    snprintf(win->pEditFields[0].value_string, 12, "zz         ");
    T_NAV_GROUP_vEditWindowSaveAndExit();
    EXPECT_EQ(list(), std::vector<U16>{});
    // Two zero bounds set no upper limit, so Abc must appear; a name text of zz still in force
    // would empty the list.
    T_NAV_GROUP_vSearchByDistance(0);
    T_NAV_GROUP_vEditWindowSaveAndExit();
    EXPECT_EQ(list(), std::vector<U16>{w}) << "the distance mode alone";
    T_NAV_GROUP_vSearchByName(0);
    win = reinterpret_cast<POPUP_EDIT_WINDOW*>(st().s_pPopupWindow);
    snprintf(win->pEditFields[0].value_string, 12, "bc         ");
    T_NAV_GROUP_vEditWindowSaveAndExit();
    EXPECT_EQ(list(), std::vector<U16>{w}) << "trailing spaces are not part of the name";
}

TEST_F(Search, AnImpossibleDateClicksBadAndListsNothing)
{
    const U16 w = waypoint("W");
    linkRoot({w});
    struct Case {
        const char* text;
        bool bBad;
    };
    // The valid 02/29/16 lists nothing either, because W does not match it, so the click and not
    // the list tells good input from bad. 2016 is a leap year, 2017 is not.
    for (const Case& c : {Case{"02/30/16", true}, Case{"13/01/16", true}, Case{"02/29/16", false},
                          Case{"02/29/17", true}}) {
        T_NAV_GROUP_vSearchByDate(0);
        auto* win = reinterpret_cast<POPUP_EDIT_WINDOW*>(st().s_pPopupWindow);
        ASSERT_NE(win, nullptr);
        snprintf(win->pEditFields[0].value_string, 9, "%s", c.text);
        // A click left over from earlier steps would otherwise be taken for the answer to this
        // date.
        drainClicks();
        T_NAV_GROUP_bUpdateSearchDate(win);
        EXPECT_EQ(L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0, c.bBad) << c.text;
        win->pSaveFunc(win->pData, win->u32Index);
        EXPECT_EQ(list(), std::vector<U16>{}) << c.text;
        // The save function was called directly and not through
        // T_NAV_GROUP_vEditWindowSaveAndExit, so the window is marked closed by hand before the
        // next case.
        win->parent.bActive = FALSE;
    }
}

TEST_F(Search, DeletingANavigatedWaypointFromTheResultsKeepsItAndDropsTheRow)
{
    const U16 a = waypoint("WA"), b = waypoint("WB");
    const U16 g = group("G", ROOT, {a, b});
    linkRoot({g});
    s_tNavRoute.CurrentRoute = ROUTE{};
    // Makes WA the one point of the navigated route, which is what keeps it from being deleted
    // below.
    s_tNavRoute.CurrentRoute.anWaypoint[s_tNavRoute.CurrentRoute.nCount++] = a;
    ASSERT_EQ(byName("W"), (std::vector<U16>{a, b}));
    ASSERT_EQ(highlighted(), a);
    T_NAV_GROUP_vSearchDelete(0);
    EXPECT_EQ(list(), std::vector<U16>{b}) << "the row goes";
    EXPECT_EQ(parents(), std::vector<U16>{g});
    const std::vector<U16> links = T_NAV_GROUP_vGroupLinks(g);
    EXPECT_NE(std::find(links.begin(), links.end(), a), links.end()) << "the waypoint stays";
    EXPECT_EQ(st().s_GroupMgrMode, MODE_SEARCH);
}

TEST_F(Search, AtMost3150ResultsInWalkOrder)
{
    std::vector<U16> ws;
    for (int i = 0; i < 200; ++i)
        ws.push_back(waypoint(("P" + std::to_string(i)).c_str()));
    std::vector<U16> groups;
    // A group takes 201 rows, its own and 200 waypoints, so 20 groups would give 4020 and the
    // limit cuts the walk.
    for (int g = 0; g < 20; ++g)
        groups.push_back(group(("G" + std::to_string(g)).c_str(), ROOT, ws));
    linkRoot(groups);
    const std::vector<U16> got = byName("");
    ASSERT_EQ(got.size(), NAV_GROUP_LIST_MAX);
    EXPECT_EQ(got[0], groups[0]);
    EXPECT_EQ(got[1], ws[0]);
    EXPECT_EQ(got[201], groups[1]);
    // With a limit of 3150 the last index is 3149; 3149 % 201 is 134, and less one for the group's
    // own row that is ws[133].
    EXPECT_EQ(got.back(), ws[(NAV_GROUP_LIST_MAX - 1) % 201 - 1]);
}

TEST_F(Search, ACyclicTreeEndsTheSearch)
{
    const U16 w = waypoint("W");
    const U16 a = group("A", ROOT, {});
    const U16 b = group("B", a, {a, w});
    // A and B need each other's id, so A is made empty first and its header rewritten once B
    // exists. B already lists A, which closes the loop.
    put(a & 0x3FFF, header("A", ROOT, chain({b})));
    linkRoot({a});
    EXPECT_EQ(byName(""), (std::vector<U16>{a, b, a, w})) << "each group is entered once";
}

} // namespace
