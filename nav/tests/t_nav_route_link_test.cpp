// The current route as the trolling-motor link changes it: reversal in
// place, the motor's route and id list, the moved go-to destination and the
// next-point step that turns back at the end.
#include "nav/core/t_nav_route_private.h"
#include "nav/tests/nav_goto_world.h"

#include "kernel/h_memory.h"
#include "nav/core/t_nav_route_link.h"

namespace {

using namespace navg;

// Adds to the go-to world a running route of three destinations, the state most link changes start
// from.
class NavRouteLink : public NavGoTo {
protected:
    // [start, A, B, C] heading for entry inip; start is a temporary
    // waypoint at the boat's first position.
    void travel(U32 inip)
    {
        // The first call starts a go-to from the boat and the next two append, giving four
        // entries. A failing ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[1]));
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[2]));
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[3]));
        // An arrival moves INIP on by one, starting at 1: travel(1) needs none, travel(2) one.
        for (U32 i = 1; i < inip; ++i)
            T_NAV_vOnArrival(nullptr);
        ASSERT_EQ(*u("INIP"), inip);
        // The route code chooses the id of the start waypoint, so it is read back rather than
        // assumed.
        start = s_tNavRoute.CurrentRoute.anWaypoint[0];
        // Reads and discards what building the route produced, so a test sees only what its own
        // calls cause.
        notes();
        menuLog();
    }

    // Stays NONE until travel() has run.
    U16 start = NONE;
};

TEST_F(NavRouteLink, ReversingInPlaceHeadsBackToTheLegOriginFromTheBoat)
{
    // Entries are [start, w1, w2, w3] with the boat on the leg from w1 to w2. Reversed they are
    // [start, w3, w2, w1], and the new target is w1, the origin of that leg: 4 entries - INIP 2 +
    // 1 = entry 3.
    travel(2);
    const POINT boat = at(100, 1500);
    boatAt(boat);
    // Compared with its former value because the flag is toggled; a second reversal would have to
    // put it back.
    const bool before = s_tNavRoute.bCurrentRouteIsInReverse;
    ASSERT_TRUE(T_NAV_bReverseCurrentRoute());
    EXPECT_EQ(routeEntries(), (std::vector<U16>{start, w[3], w[2], w[1]}));
    EXPECT_EQ(*u("INIP"), 3u);
    EXPECT_EQ(*u("IDWP"), w[1]);
    EXPECT_NE((bool)s_tNavRoute.bCurrentRouteIsInReverse, before);
    const WAYPOINT moved = waypoint(start);
    // Entry 0 keeps its id but its waypoint is moved to the boat, so the new first point is where
    // the turn was made.
    EXPECT_EQ(moved.pt.x, boat.x);
    EXPECT_EQ(moved.pt.y, boat.y);
    EXPECT_EQ(moved.u8Status, WP_STATUS_PERMANENT) << "stored as a permanent waypoint";
    EXPECT_NEAR(*f("ITRK"), bearing(boat, at(0, 2000)), 1e-2) << "the leg restarts at the boat";
}

TEST_F(NavRouteLink, ReversingOnTheFirstLegEndsNavigationAndReturnsFalse)
{
    // Three destinations: the save question comes and navigation waits for it.
    travel(1);
    // On the first leg there is no earlier destination to go back to, so the call ends navigation
    // instead of reversing. INIP stays set until the save question is settled.
    EXPECT_FALSE(T_NAV_bReverseCurrentRoute());
    EXPECT_NE(*u("INIP"), 0u) << "the question is pending";
    T_NAV_vEndNavigationOnly();
    EXPECT_EQ(*u("INIP"), 0u);

    // A go-to ends at once; idle the call does nothing.
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[4]));
    EXPECT_FALSE(T_NAV_bReverseCurrentRoute());
    EXPECT_EQ(*u("INIP"), 0u);
    // INIP is already 0 from the call above, so this one covers the idle case.
    EXPECT_FALSE(T_NAV_bReverseCurrentRoute());
}

TEST_F(NavRouteLink, TheNextPointStepMovesOnAndTurnsBackAtTheRouteEnd)
{
    const U16 route = addRoute({w[1], w[2], w[3], w[4]}, "R");
    const POINT boat = at(50, 4100);
    const struct {
        const char* what;
        bool reverse;
        // The point just headed for is left out after the turn: going forward on the leg from w3
        // to w4, the way back begins with w3. Four destinations therefore become three.
        std::vector<U16> after; // destinations after the start
        bool headsForFirst;
    } rows[] = {{"forward travel turns to reverse", false, {w[3], w[2], w[1]}, true},
                {"reverse travel turns to forward", true, {w[2], w[3], w[4]}, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The reverse row starts at the far end of the saved route, so the first step leads to w3
        // instead of w2.
        T_NAV_vTravelSavedRoute(route, 0, r.reverse);
        // Onto the last leg step by step.
        T_NAV_vUnifiedNextRouteWaypoint(route);
        EXPECT_EQ(*u("IDWP"), r.reverse ? w[3] : w[2]) << "the next destination";
        T_NAV_vUnifiedNextRouteWaypoint(route);
        // Third step: from entry 1 to entry 4, the last of five. The step after this one has
        // nowhere further to go and must turn round.
        T_NAV_vUnifiedNextRouteWaypoint(route);
        ASSERT_EQ(*u("INIP"), s_tNavRoute.CurrentRoute.nCount - 1) << "on the last leg";
        boatAt(boat);
        T_NAV_vUnifiedNextRouteWaypoint(route);
        const auto entries = routeEntries();
        ASSERT_EQ(entries.size(), r.after.size() + 1);
        EXPECT_EQ(std::vector<U16>(entries.begin() + 1, entries.end()), r.after);
        EXPECT_EQ(waypoint(entries[0]).pt.x, boat.x) << "from the boat";
        EXPECT_EQ((bool)s_tNavRoute.bCurrentRouteIsInReverse, !r.reverse);
        EXPECT_EQ(*u("INIP"), 1u);
        // The turned route still counts as the saved one, although it no longer has all of its
        // points.
        EXPECT_EQ(*s("CCRT"), (S32)route);
        // Ends the travel so that the next row starts its route from idle.
        T_NAV_vEndNavigationNow();
    }
}

TEST_F(NavRouteLink, AGoToDestinationMovesOnlyOnTheFirstLeg)
{
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[1]));
    // A copy of another waypoint's data, so the entry, the stored coordinates and the bearing all
    // have to change.
    WAYPOINT moved = waypoint(w[5]);
    EXPECT_TRUE(T_NAV_bUpdateCurrentGoToWayPt(&moved, w[5]));
    EXPECT_EQ(routeEntries()[1], w[5]);
    EXPECT_EQ(s_tNavRoute.ptRoutePoint[1].y, moved.pt.y);
    EXPECT_NEAR(*f("ITRK"), bearing(at(-500, -500), moved.pt), 1e-2);
    EXPECT_EQ(*u("IDWP"), w[1]) << "the link moves the waypoint entry 1 names";

    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[2]));
    // Arriving at w1 puts the route on its second leg, where the same call must refuse and leave
    // the entries alone.
    T_NAV_vOnArrival(nullptr);
    ASSERT_EQ(*u("INIP"), 2u);
    const auto before = routeEntries();
    EXPECT_FALSE(T_NAV_bUpdateCurrentGoToWayPt(&moved, w[6]));
    EXPECT_EQ(routeEntries(), before);
}

TEST_F(NavRouteLink, TheMotorsRouteReplacesTheEntriesAfterTheStart)
{
    ROUTE motor = {};
    motor.nCount = 3;
    motor.anWaypoint[0] = w[5];
    motor.anWaypoint[1] = w[6];
    motor.anWaypoint[2] = w[7];
    // The index counts differently by direction. Forward it is the entry in the current route, so
    // 2 means INIP 2, w6. Reversed it is the 0-based place in the motor's own list, so INIP is 3 -
    // index: 0 gives entry 3, w5, and 2 gives entry 1, w7.
    const struct {
        const char* what;
        U16 index;
        bool reversed;
        std::vector<U16> after;
        U32 inip;
    } rows[] = {{"forward", 2, false, {w[5], w[6], w[7]}, 2},
                {"reversed", 0, true, {w[7], w[6], w[5]}, 3},
                {"reversed, last point", 2, true, {w[7], w[6], w[5]}, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        T_NAV_vEndNavigationNow();
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[1]));
        // Read again for each row, because the go-to just made sets its own start, and that entry
        // must survive the replacement.
        const U16 first = s_tNavRoute.CurrentRoute.anWaypoint[0];
        // Cleared first, since only then does finding it set below show that the update set it.
        s_tNavRoute.bCurrentRouteHasChanged = FALSE;
        ASSERT_TRUE(T_NAV_bUpdateCurrentRoute(&motor, r.index, r.reversed));
        std::vector<U16> want = {first};
        want.insert(want.end(), r.after.begin(), r.after.end());
        EXPECT_EQ(routeEntries(), want);
        EXPECT_EQ(*u("INIP"), r.inip);
        EXPECT_EQ(*u("IDWP"), want[r.inip]);
        EXPECT_EQ(s_tNavRoute.nRoutePointTarget, r.inip);
        // The start plus the motor's three points. The coordinates are kept beside the ids and
        // have to be replaced together with them.
        EXPECT_EQ(s_tNavRoute.nRoutePointUsed, 4u);
        EXPECT_EQ(s_tNavRoute.ptRoutePoint[1].y, waypoint(want[1]).pt.y);
        EXPECT_TRUE(s_tNavRoute.bCurrentRouteHasChanged);
        EXPECT_EQ((bool)s_tNavRoute.bCurrentRouteIsInReverse, r.reversed);
    }
}

TEST_F(NavRouteLink, AnIdListReloadsTheRouteAndIsFreedOnSuccessOnly)
{
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[1]));
    const U16 first = s_tNavRoute.CurrentRoute.anWaypoint[0];
    // Must come from H_MEMORY_pvMalloc because a successful reload frees it. Nothing may touch the
    // pointer after that.
    auto* list = static_cast<U16*>(H_MEMORY_pvMalloc(4 * sizeof(U16)));
    const U16 ids[4] = {first, w[4], w[5], w[6]};
    memcpy(list, ids, sizeof ids);
    s_tNavRoute.bCurrentRouteHasChanged = FALSE;
    // The list holds the start as its first id, but the count leaves it out: four ids are passed
    // as 3. Index 2 therefore names w5.
    ASSERT_TRUE(T_NAV_bReLoadCurrentRoute(list, 2, 3)); // the list is freed here
    EXPECT_EQ(routeEntries(), (std::vector<U16>{first, w[4], w[5], w[6]}));
    EXPECT_EQ(*u("INIP"), 2u);
    EXPECT_EQ(*u("IDWP"), w[5]);
    EXPECT_EQ(s_tNavRoute.nRoutePointUsed, 4u);
    EXPECT_FALSE(s_tNavRoute.bCurrentRouteHasChanged) << "a reload is not a change to save";
}

// The values come from the remote's message: what does not fit the current
// route is refused and the route stays as it was.
TEST_F(NavRouteLink, OversizedRoutesAndIndexesOutsideTheRouteChangeNothing)
{
    travel(2);
    const auto before = routeEntries();
    const U32 pointsBefore = s_tNavRoute.nRoutePointUsed;
    ROUTE big = {};
    big.nCount = ROUTE_MAX_POINTS;
    // A full route is already too long here: the start takes entry 0, so 50 points would need 51
    // entries.
    for (U32 i = 0; i < ROUTE_MAX_POINTS; ++i)
        big.anWaypoint[i] = w[i % 8];
    ROUTE three = {};
    three.nCount = 3;
    three.anWaypoint[0] = w[5];
    three.anWaypoint[1] = w[6];
    three.anWaypoint[2] = w[7];
    // One step outside each range. For three points, forward indexes run from 1 to 3 and reversed
    // ones from 0 to 2, which makes 0, 4 and reversed 3 the nearest wrong values.
    const struct {
        const char* what;
        ROUTE* route;
        U16 index;
        bool reversed;
    } updates[] = {{"50 points", &big, 1, false}, {"forward index 0", &three, 0, false},
                   {"forward index past the end", &three, 4, false}, {"reversed index n", &three, 3, true},
                   {"no route", nullptr, 1, false}};
    for (const auto& r : updates) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(T_NAV_bUpdateCurrentRoute(r.route, r.index, r.reversed));
        EXPECT_EQ(routeEntries(), before);
        EXPECT_EQ(*u("INIP"), 2u);
        EXPECT_EQ(s_tNavRoute.nRoutePointUsed, pointsBefore);
    }

    // Twice the maximum is allocated, so the 50-point case describes ids that really exist and is
    // refused for its length alone.
    auto* list = static_cast<U16*>(H_MEMORY_pvMalloc(ROUTE_MAX_POINTS * 2 * sizeof(U16)));
    for (U32 i = 0; i < ROUTE_MAX_POINTS * 2; ++i)
        list[i] = w[i % 8];
    const struct {
        const char* what;
        U16 index;
        U32 count;
    } reloads[] = {{"50 points", 1, 50}, {"index 0", 0, 3}, {"index past the list", 4, 3}};
    // The same list serves all rows, which works only because a refusal does not free it.
    for (const auto& r : reloads) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(T_NAV_bReLoadCurrentRoute(list, r.index, r.count));
        EXPECT_EQ(routeEntries(), before);
        EXPECT_EQ(*u("INIP"), 2u);
    }
    H_MEMORY_vFree(list); // a refused list stays the caller's

    T_NAV_vEndNavigationNow();
    // The same route and index 1 would fit a running route; only the lack of navigation makes this
    // fail.
    EXPECT_FALSE(T_NAV_bUpdateCurrentRoute(&three, 1, false)) << "idle";
}

} // namespace
