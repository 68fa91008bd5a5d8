// The chart cursor's items as the menu task holds them, and what their
// actions do to the navigation tables, the keys, the notes and the clicks.

#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/core/t_nav_stevrin_private.h"
#include "nav/tests/nav_chart_script.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/tests/nav_goto_world.h"
#include "nav/tests/nav_menu_registry.h"

#include "nav/tests/nav_manager_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace navg;
using namespace navr;
using V = std::vector<std::string>;

// SetUp writes this view and FULL to CVEW and CVAS, and items() reads the hot menu of the same
// pair, so the two must stay in step.
constexpr LAYER_ID CHART = CHART_VIEW_PRIORITY;
constexpr SPLIT_WINDOW_TYPE FULL = SPLIT_FULL_WINDOW;

// Walks slots 0 to 2999 and counts the permanent ones. Callers compare a count taken before an
// action with one taken after it, so whatever the base world holds already does not matter.
U32 ownWaypoints()
{
    U32 n = 0;
    for (U32 i = 0; i < 3000; ++i) {
        const WAYPOINT* p = T_NAV_pGetWaypoint(i);
        // The null test has to come first, since && then skips the status of an absent slot. The
        // bool adds 0 or 1.
        n += p != nullptr && p->u8Status == WP_STATUS_PERMANENT;
    }
    return n;
}

// Adds to the NavGoTo world the database keys and the menu registry that the cursor items depend
// on. The tests call the navigation functions directly and then read back tables, keys, menu
// items, notes, clicks and motor calls.
class CursorItems : public NavGoTo {
protected:
    void SetUp() override
    {
        NavGoTo::SetUp();
        // The chart tab has to be in the registry because the map offset test looks up its Set and
        // Clear items there.
        freshRegistry({{&Chart_Tab, CHART_TAB_PRIORITY}});
        setS("CVEW", CHART);
        setS("CVAS", FULL);
        setF("IPID", 0.0f);
        setF("IPIO", 0.0f);
    }
    void TearDown() override
    {
        // The track test leaves this pointing at its own static copy. Cleared here, no later test
        // starts with a track that counts as followed. The base world is taken down last, after
        // the state that lies on top of it.
        s_tNavRumbrelData.pRumbrel = nullptr;
        T_NAV_vResetMoveCopyRumbrel();
        T_MENU_vInitRegistry();
        NavGoTo::TearDown();
    }

    // The items of the chart view's hot menu with this title.
    static V items(const std::string& title)
    {
        // A title matches alone or followed by " [", so "Route" finds "Route [Edit, Delete*]" but
        // not a longer word that starts the same. Equal items are kept as duplicates, which the
        // test with two identical route items relies on.
        V out;
        for (const std::string& s : hotItems(CHART, FULL))
            if (s == title || s.rfind(title + " [", 0) == 0)
                out.push_back(s);
        return out;
    }

    // Writes a track straight into a table slot, past the normal add function, so that the test
    // chooses the slot. The list must hold at least one point, because points[0] starts the
    // bounding box, and must fit aTrackPoints.
    static U16 putRumbrel(U32 slot, const char* name, std::vector<POINT> points)
    {
        RUMBREL* p = T_NAV_pGetRumbrel(slot);
        // Clearing the record first pads a short name with zeros. A name that fills all
        // RUMBREL_NAME_CHARS gets no terminator from strncpy, which is why the tests read names
        // with strncmp or strnlen.
        memset(p, 0, sizeof *p);
        p->nCount = (U32)points.size();
        strncpy(p->sName, name, RUMBREL_NAME_CHARS);
        p->u32DateTime = T0;
        p->u32Visible = 1;
        p->u32DisplayedOnChart = 1;
        // Both corners start on the first point and the loop widens them one axis at a time.
        // Points (3,9) and (7,2) give the corners (3,2) and (7,9), neither of which is a point of
        // the track.
        p->ptLowerLeft = p->ptUpperRight = points[0];
        for (size_t i = 0; i < points.size(); ++i) {
            p->aTrackPoints[i] = points[i];
            p->ptLowerLeft = {std::min(p->ptLowerLeft.x, points[i].x), std::min(p->ptLowerLeft.y, points[i].y)};
            p->ptUpperRight = {std::max(p->ptUpperRight.x, points[i].x), std::max(p->ptUpperRight.y, points[i].y)};
        }
        return (U16)slot;
    }
};

TEST_F(CursorItems, RoutesThroughTheCursorWaypointGetOneItemEach)
{
    // w[1] ends A and starts B, so a cursor on it touches both routes.
    const U16 a = addRoute({w[0], w[1]}, "A");
    addRoute({w[1], w[2]}, "B");
    const std::string full = "Route [Travel Forward, Travel Reverse, Edit, Delete*]";

    T_NAV_vUpdateCursorWaypoint(w[1]);
    EXPECT_EQ(items("Route"), (V{full, full}));
    // IRT0 holds the slot of the first route item, here A because it was added first. It goes back
    // to -1 when the cursor leaves the waypoint.
    EXPECT_EQ(s("IRT0"), (S32)a);

    // The route being travelled offers only Edit and Delete.
    setS("CCRT", a);
    // The cursor is taken off and put back so that the items are built again with CCRT naming
    // route A.
    T_NAV_vUpdateCursorWaypoint(NONE);
    EXPECT_EQ(items("Route"), V{}) << "the cursor left the waypoint";
    EXPECT_EQ(s("IRT0"), -1);
    T_NAV_vUpdateCursorWaypoint(w[1]);
    EXPECT_EQ(items("Route"), (V{"Route [Edit, Delete*]", full}));

    // Deleting one leaves the other; deleting that one leaves none.
    setS("CCRT", -1);
    // The same call runs twice on purpose: once A is gone, B moves up to be the first item, so the
    // second call deletes B.
    T_NAV_vDeleteCursoredRoute0();
    EXPECT_EQ(items("Route"), V{full});
    T_NAV_vDeleteCursoredRoute0();
    EXPECT_EQ(items("Route"), V{});
    EXPECT_EQ(T_NAV_pGetRoute(a)->nCount, 0u);
}

TEST_F(CursorItems, WaypointItemsByOwnerMotorNavigationAndIcon)
{
    // Apart from its place and name, the icon is what distinguishes this point from the other own
    // waypoints. With motor navigation on, its item must still lack Stayvane.
    const U16 stayvane = addWaypoint(at(0, 9000), "HOLD", WP_STATUS_PERMANENT, NAV_STAYVANE_ICON);
    // A waypoint of the first peer, lying on nothing of ours.
    WAYPOINT* peer = T_NAV_TWR_pGetNetworkWaypoint(5, 1);
    *peer = WAYPOINT{};
    peer->u8Status = WP_STATUS_PERMANENT;
    peer->pt = at(0, 9500);
    // This is 0x1005: slot 5 in the low bits and peer 1 above them, the same slot and peer that
    // were passed to T_NAV_TWR_pGetNetworkWaypoint.
    const U32 peerId = 0x1000 | 5;
    addRoute({w[3], w[4]}, "C");

    // The expected list holds the waypoint item first and then the route items, in the order the
    // loop below joins them. Only w[3] lies on a route, so only its cases expect one.
    struct Case {
        const char* name;
        U32 id;
        bool motor;
        V expected;
    };
    const Case cases[] = {
        {"own", w[3], false, {"Waypoint [Edit, Delete*, Target, Grid]", "Route [Travel Forward, Travel Reverse, Edit, Delete*]"}},
        {"own, motor navigation", w[3], true,
         {"Waypoint [Edit, Delete*, Target, Grid, Stayvane]", "Route [Travel Forward, Travel Reverse, Edit, Delete*]"}},
        {"own position-hold point", stayvane, true, {"Waypoint [Edit, Delete*, Target, Grid]"}},
        {"another unit's", peerId, false, {"Waypoint [Target, Grid]"}},
        {"another unit's, motor navigation", peerId, true, {"Waypoint [Target, Grid, Stayvane]"}},
    };
    for (const Case& c : cases) {
        setB("IPNE", c.motor);
        T_NAV_vUpdateCursorWaypoint(c.id);
        V got = items("Waypoint");
        for (const std::string& r : items("Route"))
            got.push_back(r);
        EXPECT_EQ(got, c.expected) << c.name;
        // Leaving the waypoint must remove its item, and it also gives the next case an empty menu
        // to start from.
        T_NAV_vUpdateCursorWaypoint(NONE);
        EXPECT_EQ(items("Waypoint"), V{}) << c.name;
    }

    // The last created waypoint's item in every chart pane: Stayvane under
    // the same rule.
    for (bool motor : {false, true}) {
        setB("IPNE", motor);
        setU("CLWC", w[2]);
        // Unregistering first makes the item be built again from the present IPNE and CLWC. The
        // check below expects exactly one item, so one left from the previous pass would fail it.
        T_NAV_vUnregister_Last_Waypoint_Menu();
        T_NAV_vRegister_Last_Waypoint_Menu();
        const std::string base = "Waypoint [Edit, Delete*, Go To, Target, Grid";
        EXPECT_EQ(items("Waypoint"), V{base + (motor ? ", Stayvane]" : "]")}) << motor;
        EXPECT_EQ(hotItem(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, "Waypoint"),
                  base + (motor ? ", Stayvane]" : "]"));
    }
    setU("CLWC", stayvane);
    T_NAV_vUnregister_Last_Waypoint_Menu();
    T_NAV_vRegister_Last_Waypoint_Menu();
    EXPECT_EQ(items("Waypoint"), V{"Waypoint [Edit, Delete*, Go To, Target, Grid]"});
}

TEST_F(CursorItems, TrackItemsAndTheTrackTheMotorFollows)
{
    const U16 slot = putRumbrel(2, "LAKE LOOP", {at(0, 0), at(50, 0), at(50, 50)});
    struct Case {
        const char* name;
        bool motor, followed;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", false, false, "Rumbrel [Edit, Delete*, Move, Copy]"},
        {"motor navigation", true, false, "Rumbrel [Edit, Delete*, Navigate to Start, Navigate to End, Move, Copy]"},
        {"followed", true, true, "Rumbrel [Edit, Delete*, Navigate to Start, Navigate to End]"},
    };
    // The motor's track is a copy at another address than the table slot, so the code under test
    // must recognise it by its contents and not by its pointer. It is static because TearDown
    // clears the pointer only after the test body has ended.
    static RUMBREL held;
    held = *T_NAV_pGetRumbrel(slot);
    for (const Case& c : cases) {
        setB("IPNE", c.motor);
        // This is set before the cursor update because the items are built during that update. A
        // followed track loses Move and Copy but keeps both Navigate items.
        s_tNavRumbrelData.pRumbrel = c.followed ? &held : nullptr;
        s_tNavRumbrelData.eRumbrelType = RUMBREL_TYPE_REGULAR;
        T_NAV_vUpdateCursorRumbrel(slot);
        EXPECT_EQ(items("Rumbrel"), V{c.expected}) << c.name;
    }

    // The followed track is neither edited nor deleted.
    clicks();
    // Reading the clicks and notes also empties them, so these two calls throw away what the
    // updates above produced. Other tests do the same before the action they check.
    notes();
    // The last case of the table left the track followed, which is why both the edit and the
    // deletion are refused here.
    T_NAV_vEditCursorRumbrel();
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(notes(), V{"The selected data is in use and cannot be edited"});
    T_NAV_vDeleteCursorRumbrel();
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(notes(), V{"This Rumbrel is in use and cannot be deleted"});
    EXPECT_EQ(T_NAV_pGetRumbrel(slot)->nCount, 3u);
    // A refused deletion must not reach the motor either, or the motor would lose a track that the
    // table still holds.
    EXPECT_EQ(motorCalls(), std::vector<MotorCall>{});

    // Once the motor lets go it is deleted, on the motor too.
    s_tNavRumbrelData.pRumbrel = nullptr;
    T_NAV_vDeleteCursorRumbrel();
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(T_NAV_pGetRumbrel(slot)->nCount, 0u);
    // The cursor key must let go of the slot, since a new track may take that slot later.
    EXPECT_EQ(u("ICIT"), (U32)NONE);
    EXPECT_EQ(items("Rumbrel"), V{});
    ASSERT_EQ(motorCalls().size(), 1u);
}

TEST_F(CursorItems, NoTrackUnderTheCursor)
{
    setU("ICIT", NONE);
    clicks();
    T_NAV_vEditCursorRumbrel();
    // With no track to edit the call makes no sound, whereas asking to navigate along one gives
    // the bad click.
    EXPECT_EQ(clicks(), SILENT);
    T_NAV_vNavigateToStartCursorRumbrel();
    EXPECT_EQ(clicks(), BAD);

    // The copy menu still opens, without a working copy, and starts from
    // direction 0 and 3 m.
    setF("IPID", 45.0f);
    // 45 and 12 differ from the 0 and 3 expected below, so the check proves that opening the menu
    // resets both values.
    setF("IPIO", 12.0f);
    drain(MENU_BOX);
    T_NAV_vShowCopyCursorRumbrelMenu();
    EXPECT_EQ(f("IPID"), 0.0f);
    EXPECT_EQ(f("IPIO"), 3.0f);
    EXPECT_EQ(T_NAV_u32MoveCopyRumbrelId(), (U32)NONE);
    // The working copy can be read even when there is none: its pointer stays valid and its point
    // count is 0.
    EXPECT_EQ(T_NAV_pMoveCopyRumbrel()->nCount, 0u);
    size_t floating = 0, activated = 0;
    for (const Mail& m : drain(MENU_BOX)) {
        floating += m.cmd == CMD_ID_REGISTER_FLOATING_MENU_ITEM;
        activated += m.cmd == CMD_ID_ACTIVATE_FLOATING_MENU;
    }
    EXPECT_EQ(floating, 3u) << "direction, distance and the action";
    EXPECT_EQ(activated, 1u);
}

TEST_F(CursorItems, FollowingATrackTooFarAwayOnlyShowsANote)
{
    // The whole track lies thousands of units from the boat, so the request must end in a note and
    // never become a motor call.
    const U16 slot = putRumbrel(4, "FAR", {at(5000, 5000), at(6000, 6000)});
    setU("ICIT", slot);
    clicks();
    alarmMails();
    T_NAV_vNavigateToEndCursorRumbrel();
    EXPECT_EQ(clicks(), BAD);
    const std::vector<AlarmMail> mails = alarmMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].text, "Selected location is too far for Stevrin navigation");
    // Shown for 3 s: of updates a second apart, the third clears it.
    for (int tick = 1; tick <= 3; ++tick) {
        // The clock has to move before the update that looks at it. The updates see 1000, 2000 and
        // 3000 ms, and the note goes at the last.
        L_CLOCK_vAdvanceTestClock(1000);
        T_NAV_vUpdateAlarms(FALSE, FALSE, FALSE, FALSE, nullptr);
        EXPECT_EQ(cleared(alarmMails(), NAV_UI_ALARM), tick == 3 ? 1u : 0u) << tick;
    }
    EXPECT_EQ(motorCalls(), std::vector<MotorCall>{});

    // A track near the boat is followed toward the end asked for.
    const U16 near = putRumbrel(5, "NEAR", {at(-500, -450), at(-500, -300)});
    setU("ICIT", near);
    T_NAV_vNavigateToEndCursorRumbrel();
    EXPECT_EQ(clicks(), GOOD);
    const auto calls = motorCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The motor call names the track by its table slot.
    EXPECT_EQ(calls[0].item, (U32)near);
}

TEST_F(CursorItems, CopyingNamesTheCopyAfterTheFreeNumber)
{
    // This name takes number 1, and SIID is set to 1 below. The copy must therefore be called
    // RUMBREL0002, and SIID must then stand at 2.
    putRumbrel(0, "RUMBREL0001", {at(0, 0), at(10, 10)});
    const U16 source = putRumbrel(1, "SHORE", {at(100, 0), at(110, 10), at(120, 0)});
    setU("SIID", 1);
    setU("ICIT", source);
    T_NAV_vShowCopyCursorRumbrelMenu();
    EXPECT_EQ(T_NAV_pMoveCopyRumbrel()->nCount, 3u);
    // The working copy carries no name while the menu is open; the new name is given when the copy
    // is stored.
    EXPECT_EQ(T_NAV_pMoveCopyRumbrel()->sName[0], '\0');
    T_NAV_vCopyCursorRumbrel();
    EXPECT_EQ(u("SIID"), 2u);
    int copies = 0;
    for (U32 i = 0; i < 50; ++i) {
        const RUMBREL* p = T_NAV_pGetRumbrel(i);
        if (p->nCount != 0 && strncmp(p->sName, "RUMBREL0002", RUMBREL_NAME_CHARS) == 0) {
            ++copies;
            EXPECT_EQ(p->nCount, 3u);
            // The working copy is not shifted in this test, so the stored copy keeps the corners
            // of the source.
            EXPECT_EQ(p->ptLowerLeft.x, at(100, 0).x);
            EXPECT_EQ(p->ptUpperRight.y, at(110, 10).y);
        }
    }
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(T_NAV_pGetRumbrel(source)->nCount, 3u) << "the source stays";
    EXPECT_EQ(T_NAV_u32MoveCopyRumbrelId(), (U32)NONE);
    EXPECT_EQ(f("IPIO"), 3.0f);
}

TEST_F(CursorItems, MapOffsetWrapsAcrossTheDateLine)
{
    setB("ICAC", true);
    setS("ICLN", 20000000);
    setS("ICLT", 1000);
    setS("ILON", -20000000);
    setS("ILAT", 400);
    clicks();
    T_NAV_vSetMapOffset();
    EXPECT_EQ(clicks(), GOOD);
    // The plain difference of the longitudes is 40000000. The expected value is that less one full
    // turn of 40076600, so the offset goes the short way across the date line. The latitude needs
    // no wrap: 1000 - 400 = 600.
    EXPECT_EQ(s("SCON"), -76600);
    EXPECT_EQ(s("SCOT"), 600);
    // Setting the offset puts the cursor away. The last part of this test relies on that when it
    // asks for an offset without a cursor.
    EXPECT_EQ(b("ICAC"), false);
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Clear Map Offset"), "Clear Map Offset");
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Set Map Offset"), "");

    T_NAV_vClearMapOffset();
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(s("SCON"), 0);
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Set Map Offset"), "Set Map Offset");
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Clear Map Offset"), "");

    // Without the cursor only a hint.
    notes();
    T_NAV_vSetMapOffset();
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(notes().size(), 1u);
    EXPECT_EQ(s("SCON"), 0);
}

TEST_F(CursorItems, MarkingWhereAnOwnWaypointLiesNamesIt)
{
    const U32 before = ownWaypoints();
    // With the cursor off, the mark is placed at the boat, which now lies exactly on w[2].
    boatAt(waypoint(w[2]).pt);
    setB("ICAC", false);
    notes();
    clicks();
    T_NAV_vHandleNamedMarkWithIcon("NEW", 0);
    // Nothing is added, yet the click below is the good one: the user gets the name of the
    // waypoint that is already there.
    EXPECT_EQ(ownWaypoints(), before);
    EXPECT_EQ(notes(), V{"Waypoint WP2 already exists at this location"});
    EXPECT_EQ(clicks(), GOOD);

    // Elsewhere a waypoint is made, at the cursor when it is shown.
    setB("ICAC", true);
    const POINT there = at(2000, 2000);
    setS("ICLT", there.y);
    setS("ICLN", there.x);
    T_NAV_vHandleNamedMarkWithIcon("SPOT", NAV_STAYVANE_ICON);
    // The first mark added nothing, so the count taken at the start still serves as the base.
    EXPECT_EQ(ownWaypoints(), before + 1);
    EXPECT_EQ(notes(), V{"Stayvane SPOT Created"});
    // The new waypoint becomes the cursor waypoint, so its id can be read from ICWP.
    const U32 id = *u("ICWP");
    EXPECT_EQ(waypoint((U16)id).pt.x, there.x);
    EXPECT_EQ(waypoint((U16)id).u8Icon, NAV_STAYVANE_ICON);
}

TEST_F(CursorItems, AWaypointInARouteIsNotDeleted)
{
    addRoute({w[5], w[6]}, "D");
    // The key also selects the function: ICWP goes with deleting the cursor waypoint, CLWC with
    // deleting the last created one. Both must apply the same rule about routes.
    struct Case {
        const char* name;
        const char* key;
        U16 id;
        bool deleted;
    };
    const Case cases[] = {
        {"cursor waypoint in a stored route", "ICWP", w[5], false},
        {"last waypoint in a stored route", "CLWC", w[6], false},
        {"cursor waypoint in no route", "ICWP", w[7], true},
    };
    for (const Case& c : cases) {
        setU(c.key, c.id);
        clicks();
        notes();
        // Motor calls left from earlier cases are dropped so that the count below belongs to this
        // deletion alone.
        motorCalls();
        std::string(c.key) == "ICWP" ? T_NAV_vDeleteCursorWaypoint() : T_NAV_vDeleteLastWaypoint();
        EXPECT_EQ(waypoint(c.id).u8Status == WP_STATUS_FREE, c.deleted) << c.name;
        EXPECT_EQ(clicks(), c.deleted ? GOOD : BAD) << c.name;
        EXPECT_EQ(notes(), c.deleted ? V{} : V{"Waypoint cannot be deleted because it is used in a route"}) << c.name;
        EXPECT_EQ(motorCalls().size(), c.deleted ? 1u : 0u) << c.name;
    }
}

TEST_F(CursorItems, SavingTheCurrentRouteLeavesOutItsStart)
{
    // The route being travelled is filled in directly. Its entry 0 is the start, so saving {w0,
    // w1, w2} must store {w1, w2}.
    s_tNavRoute.CurrentRoute.nCount = 3;
    s_tNavRoute.CurrentRoute.anWaypoint[0] = w[0];
    s_tNavRoute.CurrentRoute.anWaypoint[1] = w[1];
    s_tNavRoute.CurrentRoute.anWaypoint[2] = w[2];
    clicks();
    T_NAV_vSaveCurrentRoute();
    EXPECT_EQ(clicks(), GOOD);
    int saved = 0;
    for (U32 i = 0; i < 50; ++i) {
        const ROUTE* r = T_NAV_pGetRoute(i);
        if (r != nullptr && r->nCount != 0) {
            ++saved;
            EXPECT_EQ(std::vector<U16>(r->anWaypoint, r->anWaypoint + r->nCount), (std::vector<U16>{w[1], w[2]}));
        }
    }
    EXPECT_EQ(saved, 1);
}

TEST_F(CursorItems, MovingATrackReplacesItUnderItsName)
{
    const U16 source = putRumbrel(3, "BAY", {at(0, 0), at(20, 20)});
    setU("ICIT", source);
    // Opening the menu makes the working copy that the loop below shifts, so it has to come first.
    T_NAV_vShowMoveCursorRumbrelMenu();
    // The working copy moved by the direction and distance chosen.
    for (U32 i = 0; i < T_NAV_pMoveCopyRumbrel()->nCount; ++i)
        T_NAV_pMoveCopyRumbrel()->aTrackPoints[i].x += 30;
    motorCalls();
    T_NAV_vMoveCursorRumbrel();
    std::vector<std::string> names;
    for (U32 i = 0; i < 50; ++i) {
        const RUMBREL* p = T_NAV_pGetRumbrel(i);
        if (p->nCount != 0) {
            names.push_back(std::string(p->sName, strnlen(p->sName, RUMBREL_NAME_CHARS)));
            EXPECT_EQ(p->aTrackPoints[0].x, at(0, 0).x + 30);
            // The loop shifted the points of the working copy but not its corners. The value 20 +
            // 30 therefore shows that the move works out the box again.
            EXPECT_EQ(p->ptUpperRight.x, at(20, 20).x + 30);
        }
    }
    EXPECT_EQ(names, V{"BAY"}) << "one track, the moved one";
    EXPECT_EQ(motorCalls().size(), 1u) << "the motor forgets the old one";
    EXPECT_EQ(u("ICIT"), (U32)NONE);
    EXPECT_EQ(T_NAV_u32MoveCopyRumbrelId(), (U32)NONE);
}

TEST_F(CursorItems, TheInfoKeyAndTheCursorToList)
{
    // Puts a recording chart in place of the real calls. The last line of the test takes it out
    // again, so that later tests do not reach it.
    navchart::install();
    navchart::forget();
    // Without the cursor: the chart info menu, which needs a position.
    setB("ICAC", false);
    clicks();
    T_NAV_vHandleInfo();
    EXPECT_EQ(clicks(), GOOD);
    // An expired latitude stands for a lost position, and that alone turns the same key press into
    // a refusal.
    expire("ILAT");
    T_NAV_vHandleInfo();
    EXPECT_EQ(clicks(), BAD);
    EXPECT_EQ(notes(), V{"GPS Fix required for this operation"});

    // With the cursor: a track near it, else the port information there.
    boatAt(at(-500, -500));
    const U16 slot = putRumbrel(6, "NEAR", {at(0, 0), at(0, 100)});
    setB("ICAC", true);
    // The cursor stands at (0,50), halfway along the track's one segment from (0,0) to (0,100).
    // ICIT is NONE, so the track has to be found by its distance from the cursor.
    setS("ICLT", at(0, 50).y);
    setS("ICLN", at(0, 50).x);
    setF("ICTD", 34.0f);
    setF("ICND", -84.0f);
    setS("ICPM", 4096);
    setU("ICIT", NONE);
    {
        // The block ends the recorder's life before the next key press, which goes to the chart
        // and not to the manager.
        navt::ManagerRecorder manager;
        T_NAV_vHandleInfo();
        EXPECT_EQ(manager.calls(), V{"rumbrel-info " + std::to_string(slot) + " 0"})
            << "the track's info, the manager opened for it alone";
    }
    // Only x changes, which takes the cursor about 5000 units off the track, so the port
    // information is asked for instead.
    setS("ICLN", at(5000, 50).x);
    T_NAV_vHandleInfo();
    EXPECT_EQ(navchart::infoCalls().back(), "port-info " + std::to_string(at(5000, 50).x) + " " +
                                                std::to_string(at(0, 50).y));
    EXPECT_EQ(clicks(), GOOD);

    // A point picked from the list: a waypoint or a track's first point;
    // anything else is refused.
    setF("IHDG", 10.0f);
    ST_POINT_TYPE_INDEX pick = {};
    // Type 1 takes nIndex as a track slot and type 0 takes it as a waypoint; 5 is neither and must
    // be refused.
    pick.nType = 1;
    pick.nIndex = slot;
    T_NAV_vCursorToTWRPoint(&pick);
    EXPECT_EQ(s("ICLT"), at(0, 0).y);
    EXPECT_EQ(u("ICIT"), (U32)slot);
    pick.nType = 0;
    pick.nIndex = w[4];
    T_NAV_vCursorToTWRPoint(&pick);
    EXPECT_EQ(s("ICLT"), waypoint(w[4]).pt.y);
    EXPECT_EQ(u("ICWP"), (U32)w[4]);
    clicks();
    pick.nType = 5;
    T_NAV_vCursorToTWRPoint(&pick);
    EXPECT_EQ(clicks(), BAD);
    T_NAV_UPCALLS_vInstallChart(nullptr);
}

TEST_F(CursorItems, CursorKeysFollowThePane)
{
    std::vector<std::string> log;
    // Turns the waiting keyboard mails into text, "+" for keys taken and "-" for keys released, in
    // the order sent. Draining the box means each call shows just what the last step caused.
    auto keys = [&] {
        V out;
        for (const Mail& m : drain(KEYBOARD_BOX))
            out.push_back(m.cmd == CMD_ID_REGISTER_FOR_KEYS ? "+" + std::to_string(m.as<MSG_REGISTER_FOR_KEYS>().keys)
                                                            : "-" + std::to_string(m.as<MSG_UNREGISTER_FOR_KEYS>().keys));
        return out;
    };
    drain(KEYBOARD_BOX);
    T_NAV_vCheckKeyRegistration(CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_LEFT_WINDOW);
    EXPECT_EQ(keys(), V{}) << "the sonar pane";
    T_NAV_vCheckKeyRegistration(CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
    EXPECT_EQ(keys(), (V{"+96", "+512", "+16"}));
    T_NAV_vCheckKeyRegistration(CHART, FULL);
    EXPECT_EQ(keys(), V{}) << "already held";
    T_NAV_vCheckKeyRegistration(1, FULL);
    // The three masks taken one by one are released in a single message: 96 + 512 + 16 = 624.
    EXPECT_EQ(keys(), V{"-624"});
}

} // namespace
