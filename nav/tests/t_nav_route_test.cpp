// Navigation control: the current route step by step (keys, notes, hot
// menus), its ends and the save question, and the travel of stored routes.
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_sim_private.h"
#include "nav/tests/nav_core_world.h"
#include "store/h_system_state.h"
#include "testing/t_own_process.h"

#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "nav/core/t_nav_conf.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_link.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace navw;

// Marks an absent waypoint or route in the tests below, as an argument (a go-to with no waypoint,
// a travel without a stored slot) and as the failure value addRoute checks for.
constexpr U16 NONE = 0xFFFF;

// The hot-menu mails as "+Text" / "-Text" with how often each came.
std::map<std::string, int> menuLog()
{
    // Draining empties the menu box, so a call reports just the mails since the previous one.
    // Tests also call it bare to throw away mails they don't want to count.
    std::map<std::string, int> out;
    for (const Mail& m : drain(MENU_BOX)) {
        if (m.cmd == CMD_ID_REGISTER_MENU_ITEM)
            ++out[std::string("+") + (*m.as<MSG_ADD_MENU_ITEM>().descriptor.pMenuName)[0]];
        else if (m.cmd == CMD_ID_UNREGISTER_MENU_ITEM)
            ++out[std::string("-") + (*m.as<MSG_REMOVE_MENU>().pMenuName)[0]];
    }
    return out;
}

// The texts of the notes and errors raised since the last call.
std::vector<std::string> notes()
{
    // Alarm mails of another command or priority are taken out of the box too, but left out of the
    // result.
    std::vector<std::string> out;
    for (const AlarmMail& m : alarmMails())
        if (m.cmd == CMD_ID_SET_ALARM && m.priority == NAV_UI_ALARM)
            out.push_back(m.text);
    return out;
}

// Adds the waypoint through the real store and returns its slot, which the tests then use as its
// id. strncpy writes no terminator when the name fills sName, so keep test names shorter than that
// field.
U16 addWaypoint(POINT pt, const char* name, U8 status = WP_STATUS_PERMANENT)
{
    WAYPOINT w = {};
    w.u8Status = status;
    w.pt = pt;
    strncpy(w.sName, name, sizeof w.sName);
    const S32 id = T_NAV_nAddWaypoint(&w, TRUE);
    EXPECT_GE(id, 0);
    return (U16)id;
}

// Reads the slot's status back from the store; the tests use it to see whether ending a route has
// freed a waypoint or left it alone.
U8 status(U16 id)
{
    WAYPOINT w = {};
    T_NAV_vCopyWaypoint(id, &w);
    return w.u8Status;
}

// Stores a route of the given waypoints with the fixed date T0 and returns its slot. The ids are
// copied without a bound check, so pass at most the 50 points a route can hold; the largest caller
// passes exactly 50.
U16 addRoute(const std::vector<U16>& ids, const char* name)
{
    ROUTE r = {};
    r.nCount = (U32)ids.size();
    for (size_t i = 0; i < ids.size(); ++i)
        r.anWaypoint[i] = ids[i];
    strncpy(r.sName, name, sizeof r.sName);
    r.u32DateTime = T0;
    const U16 slot = T_NAV_u16RouteAdd(&r);
    EXPECT_NE(slot, NONE);
    return slot;
}

// Counts the origin at entry 0 as well, so a route to n destinations has n + 1 entries.
U32 entries()
{
    return s_tNavRoute.CurrentRoute.nCount;
}

// Gives each test an idle navigator, a boat away from the waypoints, and eight permanent waypoints
// in a line. Tests with several rows call SetUp again inside their loop, so it must be able to run
// repeatedly without a TearDown between.
class NavRoute : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        T_NAV_vInitNavControl();
        T_NAV_CONF_vReset(0);
        T_NAV_LINK_UNLINKED_vClearCalls();
        setU("CCST", STATE_NORMAL_RUN);
        setU("IDTM", T0);
        // With this key true, skipping, travelling and reversing go to the motor link instead of
        // changing the route here, so the tests of the local route need it false.
        setB("IPNE", false);
        // True would keep navigation running after arrival at the last destination.
        setB("IPNO", false);
        setU("INIP", 0);
        setS("CCRT", -1);
        // No fixture waypoint lies here, so the first go-to has to create a START waypoint as its
        // origin.
        boatAt(at(-500, -500));
        // The waypoints run due north, 1000 apart: w[0] lies at y = 1000 and w[7] at y = 8000.
        // Legs between neighbours therefore have a course of 0.
        for (int i = 0; i < 8; ++i)
            w[i] = addWaypoint(at(0, 1000.0 * (i + 1)), ("WP" + std::to_string(i)).c_str());
        // Throws away the mails of the set-up itself, so that a test sees just what its own steps
        // cause.
        menuLog();
        notes();
        // A semaphore set pending reads as not signalled, so a signal seen later comes from the
        // test's own steps.
        for (SEMA sema : {(SEMA)102, (SEMA)103})
            L_SEMA_SetPending(sema);
    }
    // Several tests end with the save question still open; the reset keeps it from reaching the
    // next test.
    void TearDown() override { T_NAV_CONF_vReset(0); }

    // Store ids of WP0 to WP7, in the order of their names.
    U16 w[8] = {};
};

// ---- The current route ----

TEST_F(NavRoute, AGoToGrowsIntoARouteAndEndsAfterTheSaveQuestion)
{
    // The first go-to makes two entries: the origin at entry 0 and WP1 at entry 1.
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[1]));
    const U16 start = s_tNavRoute.CurrentRoute.anWaypoint[0];
    EXPECT_EQ(status(start), WP_STATUS_TEMPORARY) << "a START waypoint where the boat is";
    // "INIP" is the index of the entry being steered to. "IDWP" names the waypoint of that entry
    // and "IOWP" the one before it, so index 1 means START to WP1.
    EXPECT_EQ(*u("INIP"), 1u);
    EXPECT_EQ(*u("IOWP"), start);
    EXPECT_EQ(*u("IDWP"), w[1]);
    // The leg goes 500 east and 2500 north, so the course lies a little east of north.
    EXPECT_NEAR(*f("ITRK"), bearing(at(-500, -500), at(0, 2000)), 1e-3);
    EXPECT_FALSE(*b("IARO"));
    EXPECT_TRUE(*b("IARA"));
    EXPECT_EQ(notes(), std::vector<std::string>{"Navigation started toward waypoint WP1"});
    // Reading the log here also empties it, which the first step below relies on when it compares
    // its own menu mails exactly.
    EXPECT_EQ(menuLog(), (std::map<std::string, int>{{"+Cancel Navigation", 1}, {"+Reset XTE", 1}}));

    // The steps run in order on one growing route, so entries is the running total and a new row
    // changes what the rows after it must expect.
    struct Step {
        const char* what;
        U16 id;
        bool result;
        U32 entries;
        const char* note;
        std::map<std::string, int> menus;
    };
    // Just the last entry counts as a repeat: WP2 straight after WP2 succeeds without growing the
    // route, while WP1 is added again because WP2 stands between. The Skip and Save items come
    // with the third entry and are not sent again for the fourth.
    const Step steps[] = {
        {"the third entry", w[2], true, 3, "Waypoint WP2 added to the current route",
         {{"+Skip Next Waypoint", 12}, {"+Save Current Route", 12}}},
        {"the last entry again", w[2], true, 3, "Waypoint WP2 already in the current route", {}},
        {"an entry further back", w[1], true, 4, "Waypoint WP1 added to the current route", {}},
        {"no waypoint", NONE, false, 4, nullptr, {}},
        {"a free slot", 2000, false, 4, nullptr, {}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        EXPECT_EQ(T_NAV_bWaypointToCurrentRoute(st.id) != FALSE, st.result);
        EXPECT_EQ(entries(), st.entries);
        // The two refused steps must raise no note at all, hence the comparison with an empty
        // list.
        EXPECT_EQ(notes(), st.note ? std::vector<std::string>{st.note} : std::vector<std::string>{});
        EXPECT_EQ(menuLog(), st.menus);
        EXPECT_EQ(*u("INIP"), 1u);
    }

    // Arrival moves on a leg.
    T_NAV_vOnArrival(nullptr);
    // The route is now START, WP1, WP2, WP1, and the arrival at entry 1 makes entry 2 the
    // destination.
    EXPECT_EQ(*u("INIP"), 2u);
    EXPECT_EQ(*u("IOWP"), w[1]);
    EXPECT_EQ(*u("IDWP"), w[2]);
    EXPECT_NEAR(*f("ITRK"), 0.0, 0.01) << "due north from WP1 to WP2";

    // Skipping drops WP2: the fourth entry (WP1 again) is next.
    T_NAV_vSkipNextWaypoint();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    // The index stays 2 while the count falls from 4 to 3: the entry behind the dropped one slides
    // into its place and becomes the destination.
    EXPECT_EQ(entries(), 3u);
    EXPECT_EQ(*u("INIP"), 2u);
    EXPECT_EQ(*u("IDWP"), w[1]);
    EXPECT_TRUE(s_tNavRoute.bRecalculate);

    // Cancel asks first; navigation goes on until the answer.
    T_NAV_vCancelNavigation();
    EXPECT_EQ(*u("INIP"), 2u);
    // No item may be withdrawn while the question is open, since the user can still decline.
    EXPECT_EQ(menuLog(), (std::map<std::string, int>{}));
    // Called directly in place of answering the dialog; this is the ending that stores nothing.
    T_NAV_vEndNavigationOnly();
    EXPECT_EQ(*u("INIP"), 0u);
    EXPECT_EQ(*s("CCRT"), -1);
    EXPECT_FALSE(*b("CCNC"));
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.bRtNotShared, 1u);
    EXPECT_EQ(status(start), WP_STATUS_FREE) << "the temporary START goes";
    EXPECT_EQ(status(w[1]), WP_STATUS_PERMANENT);
    // Each item added since the start is withdrawn as often as it was added, 1 or 12 times, and
    // the two track items are offered in their place.
    EXPECT_EQ(menuLog(), (std::map<std::string, int>{{"-Cancel Navigation", 1},
                                                     {"-Reset XTE", 1},
                                                     {"-Skip Next Waypoint", 12},
                                                     {"-Save Current Route", 12},
                                                     {"+Clear Current Track", 12},
                                                     {"+Save Current Track", 12}}));
}

TEST_F(NavRoute, TheSaveQuestionComesFromThreeEntriesOnAndNeverAtThePointOfSale)
{
    // The count of entries is destinations + 1. One destination makes 2 entries and ends at once;
    // two make 3 and bring up the question, except in state 6, where even 3 entries end without
    // asking.
    const struct {
        U32 destinations;
        U32 state;
        bool asks;
    } rows[] = {{1, 3, false}, {2, 3, true}, {2, 6, false}, {5, 3, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.destinations << " destinations, state " << r.state);
        // A fresh world for each row. It also puts "CCST" back, so the row's state has to be set
        // after it.
        SetUp();
        setU("CCST", r.state);
        for (U32 i = 0; i < r.destinations; ++i)
            ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[i + 1]));
        T_NAV_vCancelNavigation();
        // An index still above 0 after the cancel means that the question is open; 0 means
        // navigation has already ended.
        EXPECT_EQ(*u("INIP") != 0, r.asks);
        if (r.asks) {
            // Yes stores entries 1 onward and ends.
            T_NAV_vSaveRouteAndEndNavigation();
            EXPECT_EQ(*u("INIP"), 0u);
            // The save leaves the slot of the new route in "CLRT".
            const ROUTE* saved = T_NAV_pGetRoute(*u("CLRT"));
            ASSERT_NE(saved, nullptr);
            // The origin at entry 0 is not stored, so 3 entries give a saved route of 2 points
            // that begins with w[1].
            EXPECT_EQ(saved->nCount, r.destinations);
            EXPECT_EQ(saved->anWaypoint[0], w[1]);
            // Both asking rows expect the same generated name, which holds because SetUp starts
            // each one without the route saved before.
            EXPECT_STREQ(saved->sName, "RT001");
        }
    }
}

TEST_F(NavRoute, EndingKeepsTheRouteItemsWhileAManOverboardWaypointExists)
{
    // Two destinations make three entries, enough for the Skip and Save items to have been added;
    // without them the check below would prove nothing.
    for (int i = 1; i <= 2; ++i)
        T_NAV_bWaypointToCurrentRoute(w[i]);
    menuLog();
    // w[7] is not in the route, so the man overboard waypoint matters here by existing, not by
    // being travelled to.
    T_NAV_vSetMOBWaypoint(w[7]);
    T_NAV_vStopNavigating(FALSE, nullptr);
    // Kept in a variable because a second menuLog call would find the box already empty.
    const auto log = menuLog();
    EXPECT_EQ(log.count("-Skip Next Waypoint"), 0u);
    EXPECT_EQ(log.count("-Save Current Route"), 0u);
    EXPECT_EQ(log.at("-Cancel Navigation"), 1);
}

TEST_F(NavRoute, TheFiftiethEntryIsRefused)
{
    std::vector<U16> ids;
    // The fixture has just eight waypoints, so fifty distinct ones are made here, well away from
    // the boat so that none serves as the origin.
    for (int i = 0; i < 50; ++i)
        ids.push_back(addWaypoint(at(100.0 * i, -3000), ("R" + std::to_string(i)).c_str()));
    for (int i = 0; i < 49; ++i)
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(ids[i])) << i;
    // START takes entry 0, so 49 destinations fill the 50 entries. The refused one is the fiftieth
    // destination, not the fiftieth entry.
    EXPECT_EQ(entries(), 50u);
    // Drops the notes of the 49 successful additions so that the refusal's note stands alone.
    notes();
    EXPECT_FALSE(T_NAV_bWaypointToCurrentRoute(ids[49]));
    EXPECT_EQ(entries(), 50u);
    EXPECT_EQ(notes(), std::vector<std::string>{"No more waypoints can be added to the route"});
    EXPECT_EQ(s_tNavRoute.nRoutePointUsed, 50u);
}

TEST_F(NavRoute, StartingOnAWaypointUsesItAndEndingDeletesItOnlyWhenTemporary)
{
    for (U8 st : {WP_STATUS_PERMANENT, WP_STATUS_TEMPORARY}) {
        SCOPED_TRACE((int)st);
        SetUp();
        // Lies exactly where SetUp puts the boat, so the first go-to takes it as entry 0 instead
        // of creating a START.
        const U16 here = addWaypoint(at(-500, -500), "HERE", st);
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[1]));
        EXPECT_EQ(s_tNavRoute.CurrentRoute.anWaypoint[0], here) << "no START waypoint";
        T_NAV_vStopNavigating(FALSE, nullptr);
        // Ending frees a temporary origin even though it was the test, not the go-to, that created
        // it; a permanent one stays.
        EXPECT_EQ(status(here), st == WP_STATUS_PERMANENT ? WP_STATUS_PERMANENT : WP_STATUS_FREE);
    }
}

TEST_F(NavRoute, ArrivalAtTheLastDestinationEndsUnlessTheMotorNavigates)
{
    for (bool ipno : {false, true}) {
        SCOPED_TRACE(ipno);
        SetUp();
        setB("IPNO", ipno);
        T_NAV_bWaypointToCurrentRoute(w[1]);
        int completions = 0;
        // The arrival routine is a plain function pointer, so the lambda can't capture the local
        // counter and reaches it through this static. It is set again on each pass because
        // completions is a new variable each time.
        static int* s_pCount;
        s_pCount = &completions;
        T_NAV_vOnArrival([] { ++*s_pCount; });
        // The route has 2 entries, so index 1 is already the last. With "IPNO" true the index
        // stays there and the completion routine is not called.
        EXPECT_EQ(*u("INIP"), ipno ? 1u : 0u);
        EXPECT_EQ(completions, ipno ? 0 : 1) << "the routine runs when navigation ends";
    }
}

TEST_F(NavRoute, SkippingTheLastDestinationActsAsCancel)
{
    for (int i = 1; i <= 2; ++i)
        T_NAV_bWaypointToCurrentRoute(w[i]);
    // Moves to index 2, the last of three entries, so that the skip has no entry to go on to.
    T_NAV_vOnArrival(nullptr);
    ASSERT_EQ(*u("INIP"), 2u);
    T_NAV_vSkipNextWaypoint();
    EXPECT_EQ(*u("INIP"), 2u) << "the save question is pending";
    T_NAV_vEndNavigationOnly();
    EXPECT_EQ(*u("INIP"), 0u);

    // Not navigating: a bad click.
    L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
    T_NAV_vSkipNextWaypoint();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
}

TEST_F(NavRoute, EndingWhileIdleClearsTheRecordAndKeysButNoMenu)
{
    // Plants leftovers in an idle record: a temporary waypoint at entry 0, a name and a date. The
    // end must clear the name and date but not free the waypoint, as no navigation was using it.
    const U16 temp = addWaypoint(at(5, 5), "TMP", WP_STATUS_TEMPORARY);
    s_tNavRoute.CurrentRoute.anWaypoint[0] = temp;
    strcpy(s_tNavRoute.CurrentRoute.sName, "LEFT");
    s_tNavRoute.CurrentRoute.u32DateTime = 7;
    setS("CCRT", -1);
    // Set against its cleared value so that the check at the end shows the idle path writing it
    // too.
    setB("CCNC", true);
    setU("INIP", 0);
    menuLog();
    T_NAV_vEndNavigationNow();
    EXPECT_EQ(menuLog(), (std::map<std::string, int>{}));
    EXPECT_EQ(status(temp), WP_STATUS_TEMPORARY);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.sName[0], 0);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.u32DateTime, 0u);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.bRtNotShared, 1u);
    EXPECT_EQ(*u("INIP"), 0u);
    EXPECT_EQ(*s("CCRT"), -1);
    EXPECT_FALSE(*b("CCNC"));
}

TEST_F(NavRoute, WithTheMotorInChargeNoCancelItemAndTheLinkIsAsked)
{
    // Set before the first go-to, because the choice of menu items is made when navigation starts.
    setB("IPNE", true);
    T_NAV_bWaypointToCurrentRoute(w[1]);
    T_NAV_bWaypointToCurrentRoute(w[2]);
    const auto log = menuLog();
    EXPECT_EQ(log.count("+Cancel Navigation"), 0u);
    EXPECT_EQ(log.at("+Reset XTE"), 1);

    T_NAV_vSkipNextWaypoint();
    // The skip changes nothing locally. The test link records the call but doesn't send a
    // shortened route back, so the count stays at 3.
    EXPECT_EQ(entries(), 3u) << "the link skips, then mirrors it back";
    T_NAV_vCancelNavigation();
    T_NAV_vSaveRouteAndEndNavigation();
    // An assertion, since the lines below index calls 0 and 1 and would read past the end of a
    // shorter list.
    ASSERT_GE(T_NAV_LINK_UNLINKED_u32CallCount(), 2u);
    EXPECT_STREQ(T_NAV_LINK_UNLINKED_pcCall(0), "T_NAV_LINK_vSkipNextRoutePt");
    EXPECT_STREQ(T_NAV_LINK_UNLINKED_pcCall(1), "T_NAV_LINK_vSendCommandOneParam");
    const auto req = T_NAV_LINK_UNLINKED_vRequests();
    // The requests share the index of the calls. Cancel and the yes answer together must reach the
    // link as a clear-route command carrying the saved confirmation.
    EXPECT_EQ(req[1].u32Command, (U32)ST_CMD_CLR_ROUTE_CONFIRM);
    EXPECT_EQ(req[1].u32ItemIndex, NAV_ROUTE_SAVED_CONFIRM);
}

TEST_F(NavRoute, ADeletedOrMovedWaypointIsFollowedIntoTheRoute)
{
    // The route is START, WP1, WP2, WP3, with WP1 as the destination at index 1.
    for (int i = 1; i <= 3; ++i)
        T_NAV_bWaypointToCurrentRoute(w[i]);
    // Clearing a slot outright drops it from the route first.
    T_NAV_vDeleteGpWpSlot(w[2]);
    ASSERT_EQ(entries(), 3u);
    // WP3 closes the gap: it moves from entry 3 to entry 2, while WP1 before the gap keeps its
    // place.
    EXPECT_EQ(s_tNavRoute.CurrentRoute.anWaypoint[1], w[1]);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.anWaypoint[2], w[3]);

    // Compaction moves a waypoint: the route and the leg keys follow.
    const U16 moved = T_NAV_u16MoveWaypoint(w[1]);
    ASSERT_NE(moved, NONE);
    // If the waypoint kept its slot, the checks below would pass without the route having followed
    // anything.
    ASSERT_NE(moved, w[1]);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.anWaypoint[1], moved);
    // WP1 is still the destination, so the key has to name its new slot as well as the route
    // entry.
    EXPECT_EQ(*u("IDWP"), moved);
}

TEST_F(NavRoute, ARouteIsActiveWhileOneOfItsPointsIsInTheCurrentRoute)
{
    const U16 r = addRoute({w[5], w[6]}, "R");
    EXPECT_FALSE(T_NAV_bIsRouteActive(r));
    // A go-to to one shared point is enough: R counts as active although it was never travelled
    // itself.
    T_NAV_bWaypointToCurrentRoute(w[6]);
    EXPECT_TRUE(T_NAV_bIsRouteActive(r));
    EXPECT_FALSE(T_NAV_bIsRouteActive(49)) << "a free slot";
}

TEST_F(NavRoute, TheLinksTemporaryRouteGoesWithItsEndAndAChangedRouteIsOfferedForSaving)
{
    for (bool temp : {false, true}) {
        SCOPED_TRACE(temp ? "temporary" : "kept");
        SetUp();
        const U16 t1 = addWaypoint(at(50, 50), "T1", WP_STATUS_TEMPORARY);
        const U16 t2 = addWaypoint(at(60, 60), "T2", WP_STATUS_TEMPORARY);
        const U16 linkRoute = addRoute({t1, t2}, "MOTOR");
        // A copy of the record, so the travel and the later end work apart from the stored route
        // that pcRoute checks read back.
        ROUTE r = *T_NAV_pGetRoute(linkRoute);
        T_NAV_vTravelRoute(&r, NONE, 0, FALSE, nullptr);
        // The origin and the two temporary points.
        ASSERT_EQ(entries(), 3u);
        // Unchanged by the user: no question even with confirmation asked.
        T_NAV_vSaveChangedRouteAndEndNav(TRUE, nullptr, linkRoute, temp ? TRUE : FALSE);
        EXPECT_EQ(*u("INIP"), 0u);
        // A count of 0 shows the slot of the route itself has been freed; the flag passed as the
        // last argument decides that.
        EXPECT_EQ(T_NAV_pGetRoute(linkRoute)->nCount, temp ? 0u : 2u);
        EXPECT_EQ(status(t1), WP_STATUS_FREE) << "a temporary point of the current route goes in any case";
        EXPECT_EQ(s_tNavRoute.s16UnifiedRouteSave, NONE);
    }
    // Changed by the user: asked.
    SetUp();
    ROUTE r = *T_NAV_pGetRoute(addRoute({w[1], w[2]}, "MOTOR"));
    T_NAV_vTravelRoute(&r, NONE, 0, FALSE, nullptr);
    // This mark is what brings up the question: the loop above asked for confirmation as well, but
    // ended at once without it.
    T_NAV_vSetRouteHasChanged();
    T_NAV_vSaveChangedRouteAndEndNav(TRUE, nullptr, NONE, FALSE);
    EXPECT_EQ(*u("INIP"), 1u) << "the question is pending";
}

TEST_F(NavRoute, AnEditedStoredRouteOfTheSameLengthReplacesThePoints)
{
    // The travelled route becomes START, WP1, TMP. Stored point i sits at entry i + 1, so the edit
    // of point 1 shows up at entry 2.
    const U16 temp = addWaypoint(at(70, 70), "TMP", WP_STATUS_TEMPORARY);
    ROUTE r = *T_NAV_pGetRoute(addRoute({w[1], temp}, "EDIT"));
    T_NAV_vTravelMemoryRoute(&r, 0, FALSE);
    ROUTE edited = r;
    edited.anWaypoint[1] = w[3];
    edited.u32DateTime = T0 + 5;
    T_NAV_vUpdateCurrentRoute(&edited);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.anWaypoint[2], w[3]);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.u32DateTime, T0 + 5);
    // The replaced point was temporary and the edit took it out of the route, so its slot is
    // freed.
    EXPECT_EQ(status(temp), WP_STATUS_FREE);

    edited.nCount = 3; // another length: nothing
    edited.anWaypoint[2] = w[4];
    T_NAV_vUpdateCurrentRoute(&edited);
    // The edited route has 3 points where the current one has 2 besides its origin. The update is
    // ignored, so the entries stay at 3.
    EXPECT_EQ(entries(), 3u);
}

// ---- Route travel ----

class NavTravel : public NavRoute {
protected:
    void SetUp() override
    {
        NavRoute::SetUp();
        // Stored point i is w[i], so in forward travel entry i + 1 holds w[i] and the route has 6
        // entries with its origin.
        route = addRoute({w[0], w[1], w[2], w[3], w[4]}, "LAKE");
        menuLog();
        notes();
    }
    // Arrivals until the route is on leg p.
    void toLeg(U32 p)
    {
        // Each arrival raises the index by one. Navigation must be running and p must be an entry
        // of the route: an arrival at the last one could end navigation, put the index back to 0
        // and keep the loop from finishing.
        while (*u("INIP") < p)
            T_NAV_vOnArrival(nullptr);
    }
    U16 route = NONE;
};

TEST_F(NavTravel, AStoredRouteIsTravelledForwardOrInReverse)
{
    T_NAV_vTravelSavedRoute(route, 0, FALSE);
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    // The slot of the travelled route; it reads -1 when no stored route is being followed.
    EXPECT_EQ(*s("CCRT"), (S32)route);
    ASSERT_EQ(entries(), 6u);
    for (U32 i = 1; i <= 5; ++i)
        EXPECT_EQ(s_tNavRoute.CurrentRoute.anWaypoint[i], w[i - 1]);
    EXPECT_EQ(*u("INIP"), 1u);
    EXPECT_STREQ(s_tNavRoute.CurrentRoute.sName, "LAKE");
    EXPECT_EQ(notes().back(), "Navigation begun along route LAKE");

    // Started while the forward travel still runs, so the new travel must replace the old route
    // and not append to it.
    T_NAV_vTravelSavedRoute(route, 0, TRUE);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.anWaypoint[1], w[4]);
    EXPECT_EQ(*u("IDWP"), w[4]);
    EXPECT_EQ(notes().back(), "Navigation begun along route LAKE in reverse");

    L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
    // Slot 48 holds no route in this world.
    T_NAV_vTravelSavedRoute(48, 0, FALSE);
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD)) << "no such route";
}

TEST_F(NavTravel, ReversingHeadsBackToTheLegOrigin)
{
    // Forward, leg 3 runs from w[1] to w[2], so reversing steers to w[1]. In reverse, leg 3 runs
    // from w[3] to w[2], so turning round steers to w[3]. On leg 1 the origin is START, which is
    // no stored point, and navigation ends.
    const struct {
        bool reverse; // the travel reversed
        U32 leg;
        int expect;   // stored point now steered to; -1 navigation ended
    } rows[] = {
        {false, 1, -1}, {false, 2, 4}, {false, 3, 1}, {false, 4, 2}, {true, 2, 4}, {true, 3, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.reverse ? "reverse" : "forward") << " leg " << r.leg);
        SetUp();
        T_NAV_vTravelSavedRoute(route, 0, r.reverse);
        toLeg(r.leg);
        T_NAV_vReverseRoute();
        if (r.expect < 0) {
            EXPECT_EQ(*u("INIP"), 0u);
            continue;
        }
        EXPECT_EQ(*u("IDWP"), w[r.expect]);
        EXPECT_EQ(s_tNavRoute.bCurrentRouteIsInReverse, !r.reverse);
        // Reversing stays on the same stored route, so the key keeps its slot while the direction
        // flag flips.
        EXPECT_EQ(*s("CCRT"), (S32)route);
    }
}

TEST_F(NavTravel, TravelFromTheCursorWaypointStartsAtItsFirstOccurrence)
{
    // TWICE is w0, w5, w1, w5, w2. Forward, its first w5 is entry 2. In reverse the entries are
    // w2, w5, w1, w5, w0, and that same stored point is entry 4, not the w5 at entry 2.
    const struct {
        const char* what;
        bool twice; // the route with WP5 twice, else the plain one
        U16 cursor;
        bool reverse;
        int inip; // 0: nothing happened
        U16 dest;
    } rows[] = {
        {"twice, forward", true, w[5], false, 2, w[5]},
        {"twice, reverse", true, w[5], true, 4, w[5]},
        {"the first point, forward", false, w[0], false, 1, w[0]},
        {"the first point, reverse", false, w[0], true, 1, w[4]},
        {"off the route", false, w[7], false, 0, 0},
        {"no cursor waypoint", false, NONE, false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        // Made anew in each row, because SetUp has just started an empty world.
        const U16 twice = addRoute({w[0], w[5], w[1], w[5], w[2]}, "TWICE");
        setU("IRT0", r.twice ? twice : route);
        setU("ICWP", r.cursor);
        r.reverse ? T_NAV_vReverseFromPoint0() : T_NAV_vForwardFromPoint0();
        EXPECT_EQ(*u("INIP"), (U32)r.inip);
        if (r.inip == 0) {
            // A cursor off the route is ignored silently: neither the good nor the bad click may
            // sound.
            EXPECT_FALSE(signalled(SEMA_KEYCLICK_GOOD));
            EXPECT_FALSE(signalled(SEMA_KEYCLICK_BAD));
            continue;
        }
        EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
        EXPECT_EQ(*u("IDWP"), r.dest);
        // Points before the start are built too; travel just begins at a later index.
        EXPECT_EQ(entries(), 6u) << "the whole route is built";
    }
}

TEST_F(NavTravel, AFiftyPointRouteStopsAfterFortyNine)
{
    std::vector<U16> ids;
    for (int i = 0; i < 50; ++i)
        ids.push_back(addWaypoint(at(100.0 * i, -3000), ("R" + std::to_string(i)).c_str()));
    const U16 big = addRoute(ids, "BIG");
    notes();
    // T_NAV_vTravelForward takes its route from this key.
    setU("CLRT", big);
    T_NAV_vTravelForward();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(entries(), 50u);
    // Entry 0 is the origin, so entry 49 holds the 49th point, ids[48], and ids[49] finds no room.
    EXPECT_EQ(s_tNavRoute.CurrentRoute.anWaypoint[49], ids[48]);
    // A route that was cut short is not recorded as the stored route being travelled.
    EXPECT_EQ(*s("CCRT"), -1);
    EXPECT_EQ(*u("INIP"), 1u) << "navigation toward the points added runs";
    const auto n = notes();
    // Searched for, since other notes may follow it.
    EXPECT_NE(std::find(n.begin(), n.end(), "No more waypoints can be added to the route"), n.end());
}

TEST_F(NavTravel, TheRecordFormInReverseFromZeroOrOneStartsAtTheLastPoint)
{
    // The start is a position counted from 1, so 3 stands for w[2]. In reverse, 0 and 1 both take
    // the whole route from its last point, w[4].
    for (U16 start : {0, 1, 3}) {
        SCOPED_TRACE(start);
        SetUp();
        ROUTE r = *T_NAV_pGetRoute(route);
        POINT none = {0, 0};
        T_NAV_vTravelRoute(&r, NONE, start, TRUE, &none);
        EXPECT_EQ(*u("IDWP"), start <= 1 ? w[4] : w[start - 1]);
        // The record was passed without a slot, so the route is not tied to a stored one.
        EXPECT_EQ(s_tNavRoute.pCurrentRoute, nullptr);
    }
    // From a given origin: entry 0 is a START at that origin.
    SetUp();
    ROUTE r = *T_NAV_pGetRoute(route);
    POINT origin = at(300, 300);
    T_NAV_vTravelRoute(&r, route, 0, FALSE, &origin);
    WAYPOINT first = {};
    T_NAV_vCopyWaypoint(s_tNavRoute.CurrentRoute.anWaypoint[0], &first);
    EXPECT_TRUE(navt::same(first.pt, origin));
    EXPECT_EQ(entries(), 6u);
    // Here the slot was passed along with the record, and the key takes it.
    EXPECT_EQ(*s("CCRT"), (S32)route);
}

TEST_F(NavTravel, WithTheMotorInChargeTheLinkTravels)
{
    setB("IPNE", true);
    // T_NAV_vTravelReverseRoute2 reads its route from this key.
    setU("IRT2", route);
    T_NAV_vTravelReverseRoute2();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    // The good click and the route key are set at once, without waiting for the link; the index is
    // left alone.
    EXPECT_EQ(*s("CCRT"), (S32)route);
    EXPECT_EQ(*u("INIP"), 0u) << "the link mirrors the motor's travel back";
    ASSERT_EQ(T_NAV_LINK_UNLINKED_u32CallCount(), 1u);
    EXPECT_STREQ(T_NAV_LINK_UNLINKED_pcCall(0), "T_NAV_LINK_vFollowRouteFromPt");
    T_NAV_vReverseRoute();
    EXPECT_STREQ(T_NAV_LINK_UNLINKED_pcCall(1), "T_NAV_LINK_vReverseRoute");
}

} // namespace

// ---- Travel under the simulated boat ----

namespace {

using namespace navw;

// The confirmation dialog's layer was registered since the last call.
bool questionShown()
{
    // Goes through the whole box and keeps a match once found. The command is tested first, so the
    // body is read as a layer registration just for mails of that kind.
    bool shown = false;
    for (const Mail& m : drain(VIEW_BOX))
        shown |= m.cmd == CMD_ID_REGISTER_LAYER && m.as<MSG_REGISTER_LAYER>().layer == NAV_CONF_LAYER;
    return shown;
}

TEST_F(NavRoute, TheSimulatedBoatTravelsAStoredRouteLegByLegAndIsAskedToSaveIt)
{
    setU("CCST", STATE_SIMULATION);
    T_NAV_vInitSimulation();
    // Starts the simulation's clock at the present, so the first update covers the one second
    // advanced below and not the time since zero.
    s_tNavSim.TimeStamp = (TICKS)L_CLOCK_qwGetTimeInTicks();
    const POINT start = s_tNavSim.ptSimulationStartPoint;
    // Turns metres into the map units of a POINT, so the three points lie 200, 400 and 600 metres
    // from the start along y.
    const double s = mercatorPerMetre();
    std::vector<U16> ids;
    for (int i = 1; i <= 3; ++i)
        ids.push_back(addWaypoint({start.x, start.y + (S32)std::lround(200.0 * i * s)}, "SIM"));
    const U16 r = addRoute(ids, "SIMRT");
    setF("SNAO", 100.0f);
    setF("SNAA", 25.0f);
    setB("SNCM", false);
    setB("CCNC", false);
    T_NAV_vTravelSavedRoute(r, 0, FALSE);
    ASSERT_EQ(*u("INIP"), 1u);
    // Drops the layer mails of the start, so that questionShown reports just what happens during
    // the travel.
    drain(VIEW_BOX);

    // Collects the index each time it changes, so a skipped, repeated or reset leg shows up in the
    // comparison at the end.
    std::vector<U32> legs = {1};
    bool asked = false;
    // Runs for at most 1200 simulated seconds, so a boat that never arrives fails the checks
    // instead of looping forever.
    for (int second = 0; second < 1200 && !asked; ++second) {
        L_CLOCK_vAdvanceTestClock(1000);
        T_NAV_vHandleUpdateTimer();
        // Emptied each second so that mails don't pile up in boxes that no task reads here.
        alarmMails();
        drain(MENU_BOX);
        const U32 inip = *u("INIP");
        if (inip != legs.back())
            legs.push_back(inip);
        asked = questionShown();
    }
    EXPECT_EQ(legs, (std::vector<U32>{1, 2, 3}));
    EXPECT_TRUE(asked) << "arrival at the last point asks whether to save the route";
    EXPECT_EQ(*u("INIP"), 3u) << "navigation goes on until the answer";
}

} // namespace

// ---- The trolling-motor link's task beside the navigation task ----

namespace {

using namespace navw;

// Under the navigation-data mutex: at most 50 entries, and "INIP" 0 or an
// entry of the route.
bool consistent()
{
    // Both values are read under one lock. Read apart, the other task could end the route in
    // between, and a sound state would look broken.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const U32 count = s_tNavRoute.CurrentRoute.nCount;
    U32 inip = 0;
    H_DATABASE_bFetchU32(FCID("INIP"), &inip, nullptr, nullptr);
    L_MUTEX_Unlock(RES_NAV_DATA);
    // The index must be below the count: with 3 entries, 2 is the last valid one.
    return count <= ROUTE_MAX_POINTS && (inip == 0 || inip < count);
}

// Two kernel tasks (a mutex is owned by a task, not a thread).
constexpr TASK NAV_TASK = 60;
constexpr TASK LINK_TASK = 61;
constexpr int ROUNDS = 10000;
// Both tasks add to it and the test thread reads it, so it must be atomic.
std::atomic<int> s_bad{0};
std::atomic<bool> s_navDone{false};
std::atomic<bool> s_linkDone{false};
// Task routines take no arguments and can't reach the fixture, so the test copies its waypoints
// here before starting them.
U16 s_race[8];
U16 s_raceRoute;

// Grows and replaces the route while linkTask advances and shortens it. Every fifth round starts
// the stored route anew: round 0 from start 0 forward, round 5 from start 2 in reverse, round 10
// from start 1 forward.
void navigationTask()
{
    for (int i = 0; i < ROUNDS; ++i) {
        T_NAV_bWaypointToCurrentRoute(s_race[i % 8]);
        if (i % 5 == 0)
            T_NAV_vTravelSavedRoute(s_raceRoute, (U32)(i % 3), (i & 1) ? TRUE : FALSE);
        if (i % 11 == 0)
            T_NAV_vStopNavigating(FALSE, nullptr);
        s_bad += consistent() ? 0 : 1;
    }
    // Set before the task ends itself, as nothing after the termination can be relied on to run.
    s_navDone = true;
    L_TASK_Terminate(0);
}

// Works against navigationTask by arriving and skipping. It stops every 7th round and the other
// every 11th, so ends hit the route at shifting points of the other task's work.
void linkTask()
{
    for (int i = 0; i < ROUNDS; ++i) {
        T_NAV_vOnArrival(nullptr);
        T_NAV_vSkipCurrentRouteWaypoint();
        if (i % 7 == 0)
            T_NAV_vStopNavigating(FALSE, nullptr);
        s_bad += consistent() ? 0 : 1;
    }
    s_linkDone = true;
    L_TASK_Terminate(0);
}

TEST_F(NavRoute, TheMotorLinkAndTheNavigationTaskShareTheRouteSafely)
{
    VT_NEEDS_OWN_PROCESS(); // the navigation task runs until the process ends
    s_raceRoute = addRoute({w[0], w[1], w[2], w[3], w[4], w[5]}, "RACE");
    std::copy(std::begin(w), std::end(w), s_race);
    // No menu, alarm, view or keyboard task: the mails of 10,000 rounds
    // would pile up.
    for (const char* key : {"TMNU", "TALR", "TVUE", "TKBD"})
        H_DATABASE_vDeleteEntry(k(key));
    // Otherwise arrivals at the last entry would keep ending navigation and leave the tasks less
    // of a route to contend for.
    setB("IPNO", true); // an arrival at the end keeps navigating

    const TASK_PARAM nav = {16384, 98, navigationTask};
    const TASK_PARAM link = {16384, 98, linkTask};
    // Both tasks are set up before either starts, and the shared route and waypoints are filled in
    // before that.
    ASSERT_EQ(L_TASK_SetParams(NAV_TASK, &nav), 0);
    ASSERT_EQ(L_TASK_SetParams(LINK_TASK, &link), 0);
    ASSERT_EQ(L_TASK_Start(NAV_TASK), 0);
    ASSERT_EQ(L_TASK_Start(LINK_TASK), 0);
    // A deadlock between the tasks then shows as a failed check after 240 seconds and not as a
    // test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while ((!s_navDone || !s_linkDone) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stops here if a task is stuck, since it might still hold the mutex that the calls below
    // need.
    ASSERT_TRUE(s_navDone && s_linkDone) << "stuck";
    EXPECT_EQ(s_bad.load(), 0);
    EXPECT_TRUE(consistent());
    T_NAV_vStopNavigating(FALSE, nullptr);
    EXPECT_EQ(*u("INIP"), 0u);
}

} // namespace
