// The one-step commands: go-to of the cursor, of a waypoint and of a picked
// point, position hold with the motor, and target and grid.
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/tests/nav_goto_world.h"

#include "kernel/l_mutex.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/tests/lake_contour_card.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "store/h_system_state.h"

namespace {

using namespace navg;

// ---- Go-to ----

TEST_F(NavGoTo, GoToTheCursorMakesATemporaryWaypointThatNavigationEndDeletes)
{
    // Both cursor kinds run the same steps. SetUp is called again at the top of each pass so that
    // the sonar pass does not start with the waypoint and navigation state the chart pass left
    // behind.
    for (const bool sonarCursor : {false, true}) {
        SCOPED_TRACE(sonarCursor ? "sonar cursor view" : "chart cursor");
        SetUp();
        T_NAV_vSetSonarCursorView(sonarCursor ? TRUE : FALSE);
        const POINT cursor = at(300, 4000);
        // ICLT takes the point's y and ICLN its x. The same mapping is relied on below, where the
        // new waypoint's pt is compared with the cursor.
        setS("ICLT", cursor.y);
        setS("ICLN", cursor.x);
        T_NAV_vHandleGoTo_GoToCursorPosition();

        // The handler returns nothing, so the id of the waypoint it made is read back from the
        // current destination.
        const U16 id = (U16)*u("IDWP");
        const WAYPOINT made = waypoint(id);
        EXPECT_EQ(made.u8Status, WP_STATUS_TEMPORARY);
        EXPECT_EQ(made.pt.x, cursor.x);
        EXPECT_EQ(made.pt.y, cursor.y);
        // The length is bounded by the array, so a name that fills sName without a terminator is
        // still read correctly.
        const std::string name(made.sName, strnlen(made.sName, sizeof made.sName));
        EXPECT_TRUE(name.size() == 5 && name.rfind("WP", 0) == 0) << "a default name: " << name;
        EXPECT_EQ(*u("INIP"), 1u);
        // With the chart cursor the new waypoint also becomes the cursor's waypoint. In the sonar
        // cursor view ICWP stays NONE although the destination is set.
        EXPECT_EQ(*u("ICWP"), sonarCursor ? NONE : id);
        EXPECT_EQ(clicks(), GOOD);

        // Ending navigation frees the slot because the waypoint is still temporary. The id was
        // saved above, since IDWP cannot be relied on to name it afterwards.
        T_NAV_vStopNavigating(FALSE, nullptr);
        EXPECT_EQ(waypoint(id).u8Status, WP_STATUS_FREE) << "navigation's end deletes it";
        EXPECT_EQ(*u("ICWP"), NONE);
    }
}

// ICWP already names w[3], so the go-to must head there instead of making a waypoint. It must also
// drop the contour pick that was open, both the pointer and the menu flag.
TEST_F(NavGoTo, GoToTheCursorUsesItsWaypointAndDropsAContourPick)
{
    setU("ICWP", w[3]);
    ASSERT_NE(lakecard::openContourLake(), nullptr);
    // The count is taken after the lake is open and before the pick is made. Whatever the lake
    // allocated is therefore in both figures, and a difference at the end can come only from the
    // pick.
    const U32 units = ClHeapFigures().unNumAllocUnits;
    // Pointer and flag are set under one hold of the mutex, so another holder of it cannot see the
    // flag without the pick. It is released before the go-to runs.
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    s_tNavFtc.pContourAddr = DORRIMStevrinInit(lakecard::kE + 1050, lakecard::kN + 819, 20.0, 60, 8.0, nullptr,
                                               nullptr, nullptr, nullptr, nullptr);
    s_tNavFtc.bInGoToContourMenu = TRUE;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    // This has to stop the test: with a null pick the later check that the pointer was cleared
    // would pass without proving anything.
    ASSERT_NE(s_tNavFtc.pContourAddr, nullptr);

    T_NAV_vHandleGoTo_GoToCursorPosition();
    EXPECT_EQ(*u("IDWP"), w[3]);
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(s_tNavFtc.pContourAddr, nullptr);
    EXPECT_FALSE(s_tNavFtc.bInGoToContourMenu);
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, units) << "the pick is handed back";
}

// Two ways for a go-to without a waypoint to fail: no cursor position to place one at, and no free
// slot to store it in. INIP must stay 0 in both.
TEST_F(NavGoTo, WithoutACursorPositionOrRoomNothingIsMadeAndTheClickIsBad)
{
    // No cursor position.
    T_NAV_vHandleGoTo_Waypoint(NONE, TRUE);
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(*u("INIP"), 0u);
    T_NAV_vHandleGoTo_Waypoint(NONE, FALSE);
    EXPECT_EQ(clicks(), SILENT) << "no click unless asked";

    // A full table: the error, a bad click, nothing navigated.
    setS("ICLT", at(0, 0).y);
    setS("ICLN", at(0, 0).x);
    WAYPOINT fill = {};
    fill.u8Status = WP_STATUS_PERMANENT;
    fill.pt = at(1, 1);
    strncpy(fill.sName, "FILL", sizeof fill.sName);
    // Each successful add takes one slot, so this many attempts fill the table whatever it held
    // before. A negative id or one from NONE upwards means the add failed, and the loop stops
    // there.
    for (U32 i = 0; i < NAV_WAYPOINT_SLOTS; ++i) {
        const S32 id = T_NAV_nAddWaypoint(&fill, TRUE);
        if (id < 0 || id >= NONE)
            break;
    }
    // Discards the notes left by filling the table, so that the comparison below sees just the
    // go-to's own message.
    notes();
    T_NAV_vHandleGoTo_Waypoint(NONE, TRUE);
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(notes(), std::vector<std::string>{"No more waypoints can be saved. Out of waypoint memory."});
    EXPECT_EQ(*u("INIP"), 0u);
}

// The same go-to is given twice. The repeat finds w[1] already in the route, posts a note instead
// of changing anything, and still gives the good click.
TEST_F(NavGoTo, GoToTheLastEntryOnlyNotesItAndCountsAsSuccess)
{
    setU("CLWC", w[1]);
    T_NAV_vGoToLastWaypoint();
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_TRUE(signalled(SEMA_VIEW_UPDATE));
    notes();
    T_NAV_vGoToLastWaypoint();
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(notes(), std::vector<std::string>{"Waypoint WP1 already in the current route"});
    // Counted after both calls, so an entry added by the repeat would show up here.
    EXPECT_EQ(routeEntries().size(), 2u);
}

// The route refuses to start while a recording plays. The refusal has to reach the user as a bad
// click, with INIP still 0.
TEST_F(NavGoTo, AGoToThatTheRouteRefusesClicksBad)
{
    setU("CCST", STATE_PLAYBACK); // a recording plays
    T_NAV_vGoToWaypoint(w[1]);
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(*u("INIP"), 0u);
}

// IPNE true puts the motor in charge. The go-to then becomes a link call whose last argument asks
// for a hold: 0 for the plain w[2], 1 for the waypoint with the hold icon.
TEST_F(NavGoTo, WithTheMotorInChargeGoToIsHandedOverAndHoldsOnlyAtAHoldPoint)
{
    setB("IPNE", true);
    const U16 hold = addWaypoint(at(0, 500), "HOLD", WP_STATUS_PERMANENT, STEVRIN_STAYVANE_ICON);
    T_NAV_vGoToWaypoint(w[2]);
    T_NAV_vGoToWaypoint(hold);
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(motorCalls(), (std::vector<MotorCall>{{"T_NAV_LINK_vGotoWaypoint", w[2], 0},
                                                    {"T_NAV_LINK_vGotoWaypoint", hold, 1}}));
    EXPECT_EQ(*u("INIP"), 0u) << "the motor navigates, the route follows its link";
}

// ---- Position hold ----

TEST_F(NavGoTo, StayvaneFromTheCursorAlwaysHoldsFromTheLastWaypointOnlyAtAHoldPoint)
{
    // The waypoints are placed around the motor's reach of a quarter mile, about 402 m. NEAR is
    // 100 m off on both axes, about 141 m away, and NHLD about 71 m, so both are within it.
    const POINT boat = at(-500, -500);
    const U16 near = addWaypoint(at(-400, -400), "NEAR");
    const U16 nearHold = addWaypoint(at(-450, -450), "NHLD", WP_STATUS_PERMANENT, STEVRIN_STAYVANE_ICON);
    const U16 far = addWaypoint(at(-500, 0), "FAR"); // 500 m: beyond a quarter mile
    // The cursor command asks the motor to hold whatever the icon is, while the last-waypoint
    // command holds only with the hold icon. The cursor command clicks good or bad, and the
    // last-waypoint command stays silent even when it fails. Having no waypoint at all is reported
    // like one that is too far.
    const struct {
        const char* what;
        bool motor;
        bool fromCursor;
        U16 id;
        std::vector<MotorCall> calls;
        Clicks click;
        bool note;
        U32 inip;
    } rows[] = {
        {"cursor, plain icon", true, true, near, {{"T_NAV_LINK_vGotoWaypoint", near, 1}}, GOOD, false, 0},
        {"cursor, hold icon", true, true, nearHold, {{"T_NAV_LINK_vGotoWaypoint", nearHold, 1}}, GOOD, false, 0},
        {"last, plain icon", true, false, near, {{"T_NAV_LINK_vGotoWaypoint", near, 0}}, SILENT, false, 0},
        {"last, hold icon", true, false, nearHold, {{"T_NAV_LINK_vGotoWaypoint", nearHold, 1}}, SILENT, false, 0},
        {"cursor, too far", true, true, far, {}, BAD, true, 0},
        {"last, too far", true, false, far, {}, SILENT, true, 0},
        {"cursor, no motor", false, true, near, {}, GOOD, false, 1},
        {"last, no motor", false, false, near, {}, SILENT, false, 1},
        {"cursor, no waypoint", true, true, NONE, {}, BAD, true, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A row without the motor leaves route navigation running, which would spoil the INIP
        // check of the row after it.
        T_NAV_vEndNavigationNow();
        boatAt(boat);
        setB("IPNE", r.motor);
        setU(r.fromCursor ? "ICWP" : "CLWC", r.id);
        // Reading a log empties it. These calls throw away what the set-up of the row produced, so
        // that the checks see just the command under test.
        notes();
        clicks();
        drain(MENU_BOX);
        if (r.fromCursor)
            T_NAV_vStayvaneCursorWaypoint();
        else
            T_NAV_vStayvaneLastWaypoint();
        EXPECT_EQ(motorCalls(), r.calls);
        EXPECT_EQ(clicks(), r.click);
        const auto n = notes();
        if (r.note)
            EXPECT_EQ(n, std::vector<std::string>{"Selected location is too far for Stevrin navigation"});
        else
            EXPECT_EQ(*u("INIP"), r.inip);
    }
}

// NEAR would be within reach, as in the test above. With the latitude expired no distance can be
// worked out, and the command must refuse instead of using an old position.
TEST_F(NavGoTo, WithoutABoatPositionNothingIsCloseEnoughForTheMotor)
{
    setB("IPNE", true);
    const U16 near = addWaypoint(at(-400, -400), "NEAR");
    expire("ILAT");
    setU("ICWP", near);
    T_NAV_vStayvaneCursorWaypoint();
    EXPECT_TRUE(motorCalls().empty());
    EXPECT_EQ(clicks(), BAD);
}

// ---- Picked points ----

TEST_F(NavGoTo, APickedRouteStartTravelsForwardAndItsEndInReverse)
{
    // The route runs w[1], w[2], w[3]. Picking its end makes w[3] the first destination and sets
    // the reverse flag. Picking the start, or the route as a whole with 0, begins at w[1].
    const U16 route = addRoute({w[1], w[2], w[3]}, "R");
    const struct {
        const char* what;
        U32 startEnd;
        bool reverse;
        U16 firstDestination;
    } rows[] = {{"start", 1, false, w[1]}, {"end", 2, true, w[3]}, {"whole", 0, false, w[1]}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row needs navigation stopped, or the direction and destination of the row before
        // would carry over. The clicks are emptied next because ending navigation may add its own.
        T_NAV_vEndNavigationNow();
        clicks();
        ST_POINT_TYPE_INDEX pick = {};
        pick.nType = TWR_POINT_TYPE_ROUTE;
        pick.nIndex = route;
        pick.nRouteStartEnd = r.startEnd;
        T_NAV_vGoToPoint(&pick);
        EXPECT_EQ(*s("CCRT"), (S32)route);
        EXPECT_EQ((bool)s_tNavRoute.bCurrentRouteIsInReverse, r.reverse);
        EXPECT_EQ(*u("IDWP"), r.firstDestination);
        EXPECT_EQ(clicks(), GOOD) << "the travel's own click";
        EXPECT_TRUE(signalled(SEMA_VIEW_UPDATE));
    }
}

TEST_F(NavGoTo, APickedPointWithTheMotorGoesToTheLinkAndOtherTypesAreRefused)
{
    const U16 route = addRoute({w[1], w[2]}, "R");
    RUMBREL track = {};
    track.nCount = 2;
    track.u32DateTime = T0;
    track.aTrackPoints[0] = at(-450, -450);
    track.aTrackPoints[1] = at(-450, 3000);
    const U16 nearTrack = T_NAV_u16RumbrelAdd(&track);
    // Only the first point changes. The second stays at y 3000, so this track has no point left
    // near the boat, whereas the first track starts close to it.
    track.aTrackPoints[0] = at(3000, 3000);
    const U16 farTrack = T_NAV_u16RumbrelAdd(&track);
    const U16 near = addWaypoint(at(-400, -400), "NEAR");

    // Zeroes the whole pick first, so the start/end field of the other type stays 0 unless a row
    // sets it.
    auto pick = [](U32 type, U32 index, U32 routeEnd, U32 trackEnd) {
        ST_POINT_TYPE_INDEX p = {};
        p.nType = type;
        p.nIndex = index;
        p.nRouteStartEnd = routeEnd;
        p.nRumbrelStartEnd = trackEnd;
        return p;
    };
    // The link's last argument runs opposite ways for routes and tracks. A route picked at its
    // start gives 0 and at its end 1, while a track picked at its start gives 1 and at its end 0.
    // Type 3 is refused with or without the motor, and a track is refused without it.
    const struct {
        const char* what;
        bool motor;
        ST_POINT_TYPE_INDEX p;
        std::vector<MotorCall> calls;
        Clicks click;
    } rows[] = {
        {"route start", true, pick(2, route, 1, 0), {{"T_NAV_LINK_vFollowRoute", route, 0}}, GOOD},
        {"route end", true, pick(2, route, 2, 0), {{"T_NAV_LINK_vFollowRoute", route, 1}}, GOOD},
        {"track start", true, pick(1, nearTrack, 0, 1), {{"T_NAV_LINK_vFollowRumbrel", nearTrack, 1}}, GOOD},
        {"track end", true, pick(1, nearTrack, 0, 2), {{"T_NAV_LINK_vFollowRumbrel", nearTrack, 0}}, GOOD},
        {"far track", true, pick(1, farTrack, 0, 1), {}, BAD},
        {"near waypoint", true, pick(0, near, 0, 0), {{"T_NAV_LINK_vGotoWaypoint", near, 0}}, GOOD},
        {"far waypoint", true, pick(0, w[7], 0, 0), {}, BAD},
        {"type 3", true, pick(3, 0, 0, 0), {}, BAD},
        {"track without the motor", false, pick(1, nearTrack, 0, 1), {}, BAD},
        {"type 3 without the motor", false, pick(3, 0, 0, 0), {}, BAD},
    };
    // The row is copied because the table is const and T_NAV_vGoToPoint takes a pointer to a pick
    // that is not.
    for (auto r : rows) {
        SCOPED_TRACE(r.what);
        setB("IPNE", r.motor);
        clicks();
        T_NAV_vGoToPoint(&r.p);
        EXPECT_EQ(motorCalls(), r.calls);
        EXPECT_EQ(clicks(), r.click);
    }
    // Deciding whether the track is near enough fills in its header. Point 0 is the one beside the
    // boat, so it must be the closest, at under 100.
    EXPECT_EQ(T_NAV_pGetRumbrelHeader(nearTrack)->u32ClosestTP, 0u) << "the closest point was computed";
    EXPECT_LT(T_NAV_pGetRumbrelHeader(nearTrack)->u32ClosestDTG, 100u);
}

// The motor is not in charge here, so the pick goes to the route, and the waypoint becomes the
// destination with the usual good click.
TEST_F(NavGoTo, APickedWaypointWithoutTheMotorIsAGoTo)
{
    ST_POINT_TYPE_INDEX p = {};
    p.nType = TWR_POINT_TYPE_WPT;
    p.nIndex = w[5];
    T_NAV_vGoToPoint(&p);
    EXPECT_EQ(*u("IDWP"), w[5]);
    EXPECT_EQ(clicks(), GOOD);
}

// ---- Target and grid ----

TEST_F(NavGoTo, TargetAndGridReplaceEachOtherSilently)
{
    // The boat can have a target or a grid, not both. Setting one clears the other's key and swaps
    // the menu items, and the click is given only when nothing was replaced.
    const struct {
        const char* what;
        bool target;     // set the target, else the grid
        bool otherIsSet; // the other one names a waypoint before
    } rows[] = {{"target alone", true, false},
                {"target over a grid", true, true},
                {"grid alone", false, false},
                {"grid over a target", false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        const char* key = r.target ? "ITWP" : "IGWP";
        const char* other = r.target ? "IGWP" : "ITWP";
        const std::string menu = r.target ? "Remove Target" : "Remove Grid";
        const std::string otherMenu = r.target ? "Remove Grid" : "Remove Target";
        if (r.otherIsSet) {
            // Sets the opposite kind on w[4], a different waypoint from the w[2] used below, then
            // empties both logs so that this preparation is not counted.
            r.target ? T_NAV_vAddWaypointGrid(w[4]) : T_NAV_vAddWaypointTarget(w[4]);
            menuLog();
            clicks();
        }
        r.target ? T_NAV_vAddWaypointTarget(w[2]) : T_NAV_vAddWaypointGrid(w[2]);
        EXPECT_EQ(*u(key), w[2]);
        EXPECT_EQ(*u(other), NONE);
        EXPECT_EQ(clicks(), r.otherIsSet ? SILENT : GOOD);
        // The log maps an item to the number of times it was sent, with + for added and - for
        // removed. Each change has to reach every navigation view once, hence NAV_VIEW_COUNT.
        std::map<std::string, int> want = {{"+" + menu, (int)NAV_VIEW_COUNT}};
        if (r.otherIsSet)
            want["-" + otherMenu] = (int)NAV_VIEW_COUNT;
        EXPECT_EQ(menuLog(), want);
    }
}

TEST_F(NavGoTo, TheCursorAndLastWaypointWrappersAndTheRemovals)
{
    // Cursor and last waypoint differ, so the value found in ITWP or IGWP shows which source a
    // wrapper read. The four calls alternate between target and grid, and each therefore also
    // replaces the one before.
    setU("ICWP", w[1]);
    setU("CLWC", w[2]);
    T_NAV_vTargetCursorWaypoint();
    EXPECT_EQ(*u("ITWP"), w[1]);
    T_NAV_vGridLastWaypoint();
    EXPECT_EQ(*u("IGWP"), w[2]);
    EXPECT_EQ(*u("ITWP"), NONE);
    T_NAV_vTargetLastWaypoint();
    EXPECT_EQ(*u("ITWP"), w[2]);
    T_NAV_vGridCursorWaypoint();
    EXPECT_EQ(*u("IGWP"), w[1]);
    menuLog();
    clicks();

    // Unlike a replacement, an explicit removal clicks, and it takes the menu item out of every
    // view.
    T_NAV_vRemoveGrid();
    EXPECT_EQ(*u("IGWP"), NONE);
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(menuLog(), (std::map<std::string, int>{{"-Remove Grid", (int)NAV_VIEW_COUNT}}));
}

// A target must not go on naming a deleted waypoint, whose slot can be used again. Deletion
// therefore clears ITWP and withdraws the menu item, without a click of its own.
TEST_F(NavGoTo, DeletingTheTargetedWaypointRemovesTheTargetAndItsMenu)
{
    T_NAV_vAddWaypointTarget(w[6]);
    menuLog();
    clicks();
    ASSERT_TRUE(T_NAV_bDeleteWaypoint(w[6], TRUE));
    EXPECT_EQ(*u("ITWP"), NONE);
    EXPECT_EQ(menuLog(), (std::map<std::string, int>{{"-Remove Target", (int)NAV_VIEW_COUNT}}));
    EXPECT_EQ(clicks(), SILENT);
}

} // namespace
