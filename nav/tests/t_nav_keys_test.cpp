// The navigation keys: where the cursor key works, snapping to a waypoint
// and resting on it, the edges of the world, the range steps of the zoom
// keys and the go-to refusals and menus.
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_mob.h"
#include "nav/tests/nav_chart_script.h"
#include "nav/tests/nav_core_world.h"
#include "nav/tests/nav_tables_util.h"

#include "nav/data/t_nav_link.h"
#include "store/database_msg.h"
#include "ui/u_view.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_wipe.h"
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_menus.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include <string>
#include <vector>
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"

#include <map>

namespace {

using namespace navw;

// Wraps POINT to give it the equality and printing that EXPECT_EQ needs. The constructor is
// implicit, so a POINT converts where a Pt is expected.
struct Pt {
    S32 x, y;
    Pt(POINT p) : x(p.x), y(p.y) {}
    bool operator==(const Pt&) const = default;
};
// gtest finds this by argument lookup, so it has to stay in the same namespace as Pt; otherwise a
// failure prints raw bytes.
void PrintTo(const Pt& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

// With one pixel to the metre, distances in pixels, such as the six-pixel snap rule, can be given
// in metres.
constexpr S32 ONE_PIXEL_PER_METRE = 1 << 20;

enum Click { NONE, GOOD, BAD };

// Reading a signal uses it up, so one call reports what happened since the last. Both are read
// before deciding, so that neither is left over for the next check. If both were given, the result
// is NONE, the same as for silence.
Click click()
{
    const bool good = signalled(SEMA_KEYCLICK_GOOD);
    const bool bad = signalled(SEMA_KEYCLICK_BAD);
    return good && !bad ? GOOD : bad && !good ? BAD : NONE;
}

// Calls the handler directly, so its effects can be checked on return. A count of 1 is a new
// press; 2 and up are repeats of a held key.
void key(U32 mask, U32 count = 1, CURSOR_POSITION cursor = CURSOR_UP, KEY_STATE state = KEY_DOWN)
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = mask;
    m.state = state;
    m.count = count;
    m.cursor = cursor;
    T_NAV_vHandleKeys(&m);
}

POINT cursorAt()
{
    return {*s("ICLN"), *s("ICLT")};
}

U16 addWaypoint(POINT pt)
{
    WAYPOINT w{};
    w.u8Status = WP_STATUS_PERMANENT;
    w.pt = pt;
    const S32 id = T_NAV_nAddWaypoint(&w, FALSE);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed add the cast turns a negative result into a large id, so the test goes on
    // with an invalid one.
    EXPECT_GE(id, 0);
    return (U16)id;
}

class NavKeys : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        // The snap count is kept by the navigation code and not by the fixture, so it has to be
        // reset between tests.
        T_NAV_vSetSnapCount(0);
        // With no cursor active, the first cursor press starts from the boat. At the origin and
        // heading 0, a press to the north raises y.
        boatAt(origin());
        setF("IHDG", 0.0f);
        setS("ICPM", ONE_PIXEL_PER_METRE);
        setU("SCOR", 0);
        setS("CVEW", CHART_VIEW_PRIORITY);
        setS("CVAS", SPLIT_FULL_WINDOW);
        // Discards any click left from setting up, so the first check in a test sees its own key.
        click();
    }
};

TEST_F(NavKeys, TheCursorKeyWorksOnlyInCursorPanes)
{
    // Which half takes the cursor depends on the view: the right one with the 2D sonar, the left
    // one with the PPI sonar.
    struct Case {
        LAYER_ID view;
        SPLIT_WINDOW_TYPE split;
        bool works;
    } cases[] = {
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, true},
        {CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, true},
        {CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, false}, // the sonar half
        {SONAR_PPI_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, true},
        {1, SPLIT_FULL_WINDOW, false}, // a sonar-only view
        {BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view << "/" << c.split);
        // Cleared for every case, so a working key has to switch the cursor on itself and a
        // refused one must leave it off.
        setB("ICAC", false);
        setS("CVEW", c.view);
        setS("CVAS", c.split);
        key(KEY_CURSOR, 1, CURSOR_NORTH);
        EXPECT_EQ(click(), c.works ? GOOD : BAD);
        EXPECT_EQ(*b("ICAC"), c.works);
    }
}

TEST_F(NavKeys, HeldTowardAWaypointTheCursorSnapsRestsFourRepeatsAndMovesOn)
{
    const POINT wp = at(0, 8);
    const U16 id = addWaypoint(wp);
    // A free step here is one metre, so reaching the waypoint 8 m away on the first press shows a
    // snap and not a move.
    key(KEY_CURSOR, 1, CURSOR_NORTH);
    EXPECT_EQ(Pt(cursorAt()), Pt(wp));
    EXPECT_EQ(*u("ICWP"), id);
    EXPECT_EQ(click(), GOOD);
    // Repeats 2 to 5 are the four that rest on the waypoint; the sixth moves off it and clears the
    // waypoint id.
    for (U32 n = 2; n <= 5; ++n) {
        key(KEY_CURSOR, n, CURSOR_NORTH);
        EXPECT_EQ(Pt(cursorAt()), Pt(wp)) << "repeat " << n;
    }
    EXPECT_EQ(click(), NONE) << "repeats are silent";
    key(KEY_CURSOR, 6, CURSOR_NORTH);
    EXPECT_GT(cursorAt().y, wp.y);
    EXPECT_EQ(*u("ICWP"), NAV_ID_NONE);
    // A new press forgets the snap.
    key(KEY_CURSOR, 1, CURSOR_SOUTH);
    // The cursor is now just north of the waypoint, well within six pixels. If the last snap were
    // still remembered, the waypoint would be passed over instead of taken again.
    EXPECT_EQ(T_NAV_nSnapCount(), 1) << "back onto the waypoint just behind";
    EXPECT_EQ(Pt(cursorAt()), Pt(wp));
}

TEST_F(NavKeys, ASnapCandidateWithinSixPixelsOfTheLastSnapIsPassedOver)
{
    for (S32 gap : {5, 7}) {
        SCOPED_TRACE(gap);
        // Both rounds start alike: an empty table, no active cursor, so that the press starts at
        // the boat again, and no snap remembered.
        T_NAV_TWR_vClearTables();
        setB("ICAC", false);
        T_NAV_vSetSnapCount(0);
        const POINT first = at(0, 8);
        addWaypoint(first);
        const POINT second = at(0, 8 + gap); // the rule counts true metres

        addWaypoint(second);
        key(KEY_CURSOR, 1, CURSOR_NORTH);
        ASSERT_EQ(Pt(cursorAt()), Pt(first));
        // Repeats 2 to 5 rest on the first waypoint, so the sixth is the one that has to choose
        // what comes next.
        for (U32 n = 2; n <= 6; ++n)
            key(KEY_CURSOR, n, CURSOR_NORTH);
        // At a gap of 7 the cursor jumps from 8 m to the second waypoint at 15 m. At 5 that one is
        // too close to the last snap, so the cursor takes a plain step to 9 m.
        if (gap > 6)
            EXPECT_EQ(Pt(cursorAt()), Pt(second));
        else
            EXPECT_EQ(Pt(cursorAt()), Pt((POINT{first.x, first.y + 1}))) << "one free step";
    }
}

TEST_F(NavKeys, TheCursorStopsAtTheNorthEdgeAndWrapsEastWest)
{
    // At the north and south limits the cursor stays put with a bad click. To the east it goes one
    // step past the limit and has the width of the world taken off, landing at the western end
    // with a good click; to the west the width is added.
    struct Case {
        POINT from;
        CURSOR_POSITION dir;
        POINT to;
        Click click;
    } cases[] = {
        {{0, NAV_CURSOR_MAX_Y}, CURSOR_NORTH, {0, NAV_CURSOR_MAX_Y}, BAD},
        {{0, -NAV_CURSOR_MAX_Y}, CURSOR_SOUTH, {0, -NAV_CURSOR_MAX_Y}, BAD},
        {{NAV_CURSOR_MAX_X, 0}, CURSOR_EAST, {NAV_CURSOR_MAX_X + 1 - NAV_CURSOR_WORLD_X, 0}, GOOD},
        {{-NAV_CURSOR_MAX_X, 0}, CURSOR_WEST, {-NAV_CURSOR_MAX_X - 1 + NAV_CURSOR_WORLD_X, 0}, GOOD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y);
        // With the cursor already active, the press starts from the position set below and not
        // from the boat.
        setB("ICAC", true);
        setS("ICLT", c.from.y);
        setS("ICLN", c.from.x);
        setF("ICHD", 0.0f);
        key(KEY_CURSOR, 1, c.dir);
        EXPECT_EQ(Pt(cursorAt()), Pt(c.to));
        EXPECT_EQ(click(), c.click);
    }
}

TEST_F(NavKeys, ZoomStepsOnReleaseWithinTheRangeLimits)
{
    // The smallest range step is 9 with a chart card open and 8 without; the largest is 25. At a
    // limit the value stays and the click is bad.
    struct Case {
        U32 key;
        S32 from;
        BOOLEAN card;
        S32 to;
        Click click;
    } cases[] = {
        {KEY_ZOOM_IN, 9, TRUE, 9, BAD},   {KEY_ZOOM_IN, 9, FALSE, 8, GOOD}, {KEY_ZOOM_IN, 8, FALSE, 8, BAD},
        {KEY_ZOOM_OUT, 25, FALSE, 25, BAD}, {KEY_ZOOM_OUT, 24, FALSE, 25, GOOD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.from << " card " << (int)c.card);
        navchart::install();
        navchart::script().cardOpen.store(c.card);
        setS("SNCS", c.from);
        // The press only arms the key, and the step is taken on the release. Checking the click
        // here also uses it up, so the later check sees the release alone.
        key(c.key, 1, CURSOR_UP, KEY_DOWN);
        EXPECT_EQ(*s("SNCS"), c.from) << "nothing on the press";
        EXPECT_EQ(click(), NONE);
        key(c.key, 1, CURSOR_UP, KEY_UP);
        EXPECT_EQ(*s("SNCS"), c.to);
        EXPECT_EQ(click(), c.click);
    }
    // A release whose press was not seen changes nothing.
    setS("SNCS", 12);
    // The release in the last case above has used up its press, so none is pending here.
    key(KEY_ZOOM_IN, 1, CURSOR_UP, KEY_UP);
    EXPECT_EQ(*s("SNCS"), 12);
    EXPECT_EQ(click(), NONE);
}

TEST_F(NavKeys, GoToDuringManOverboardIsRefused)
{
    // The man overboard waypoint is 50 m north and the cursor is put at 100 m, so the refusal is
    // not about the cursor being on that waypoint.
    T_NAV_vSetMOBWaypoint(addWaypoint(at(0, 50)));
    setB("ICAC", true);
    setS("ICLT", at(0, 100).y);
    setS("ICLN", at(0, 100).x);
    key(KEY_GOTO);
    EXPECT_EQ(click(), BAD);
    EXPECT_EQ(s_tNavRoute.CurrentRoute.nCount, 0u) << "no go-to started";
    // Other mail is filtered out and the whole list compared, so the alarm must be raised exactly
    // once and with this text.
    std::vector<std::string> texts;
    for (const AlarmMail& m : alarmMails())
        if (m.cmd == CMD_ID_SET_ALARM)
            texts.push_back(m.text);
    EXPECT_EQ(texts, std::vector<std::string>{"MOB navigation is in progress"});
}

TEST_F(NavKeys, GoToOnAWaypointInSeveralRoutesListsAtMostFiveOfThem)
{
    for (U32 routes : {1u, 3u, 7u}) {
        SCOPED_TRACE(routes);
        T_NAV_TWR_vClearTables();
        const U16 a = addWaypoint(at(0, 8));
        const U16 b2 = addWaypoint(at(0, 80));
        for (U32 r = 0; r < routes; ++r) {
            // The times differ, which gives otherwise equal routes an age.
            ROUTE rt = navr::route({a, b2}, false, 5000 + r);
            ASSERT_NE(T_NAV_u16RouteAdd(&rt), NAV_ID_NONE);
        }
        setB("ICAC", true);
        setS("ICLT", at(0, 8).y);
        setS("ICLN", at(0, 8).x);
        // Tells the handler which waypoint the cursor rests on. A cursor key would set this when
        // snapping, but here the cursor is placed by hand.
        setU("ICWP", a);
        setS("CCRT", -1);
        // Empties the mailbox before the key, so that only the menu this press opens is counted.
        drain(MENU_BOX);
        key(KEY_GOTO);
        EXPECT_EQ(click(), GOOD);
        U32 items = 0;
        for (const Mail& m : drain(MENU_BOX))
            if (m.cmd == CMD_ID_ACTIVATE_INFO_MENU)
                items = m.as<MSG_ACTIVATE_INFO_MENU>().u8numActiveMenus;
        // A single route gets its choices listed directly, five items. With several there is one
        // item per route, five at most, plus the plain go-to: 4 items for 3 routes and 6 for 7.
        EXPECT_EQ(items, routes == 1 ? 5u : std::min(routes, 5u) + 1);
    }
}

// The Go To menu's items as the menu task would list them: the title and,
// for a route slot, the key it is bound to and how many choices it offers.
TEST_F(NavKeys, GoToOnTheTravelledRouteOffersOnlyForwardAndReverseFromThePoint)
{
    // Makes the navigation register its menu items. This has to come before the cases, because
    // each of them empties the same mailbox.
    T_NAV_vHandleRunSystem();
    std::map<const TEXT_TABLE*, std::string> registered;
    for (const Mail& m : drain(MENU_BOX)) {
        if (m.cmd != CMD_ID_REGISTER_MENU_ITEM)
            continue;
        const MENU_DESCRIPTOR& d = m.as<MSG_ADD_MENU_ITEM>().descriptor;
        std::string s = (*d.pMenuName)[0];
        if (d.control == M_ACTION_LIST) {
            const FOURCHARID k = d.parameters.actionList.FourCharId;
            // The key is four characters with no terminator, so the length is given.
            s += " " + std::string(reinterpret_cast<const char*>(&k), 4) + " x" +
                 std::to_string(d.parameters.actionList.numberChoices);
        }
        // Items are identified by the address of their name table, the same pointer the menu
        // message carries. The x4 and x2 forms of a slot therefore need separate name tables, or
        // one would replace the other here.
        registered[d.pMenuName] = s;
    }
    using V = std::vector<std::string>;
    // Routes are made oldest first; the slots list them newest first.
    struct Case {
        // A travelled route of age t is in slot routes - 1 - t, and that slot offers two choices
        // instead of four. With 7 routes, age 5 is slot 1. Age 0 would be slot 6, past the five
        // shown, so every slot keeps four.
        U32 routes;
        S32 travelled; // the route being travelled, by age; -1 none
        V items;
    } cases[] = {
        {1, -1, {"Go To Point", "Forward from Point", "Reverse from Point", "Travel Forward", "Travel Reverse"}},
        {1, 0, {"Go To Point", "Forward from Point", "Reverse from Point"}},
        {3, -1, {"Go To Point", "Route IRT0 x4", "Route IRT1 x4", "Route IRT2 x4"}},
        {3, 0, {"Go To Point", "Route IRT0 x4", "Route IRT1 x4", "Route IRT2 x2"}},
        {3, 2, {"Go To Point", "Route IRT0 x2", "Route IRT1 x4", "Route IRT2 x4"}},
        {7, 5, {"Go To Point", "Route IRT0 x4", "Route IRT1 x2", "Route IRT2 x4", "Route IRT3 x4", "Route IRT4 x4"}},
        {7, 0, {"Go To Point", "Route IRT0 x4", "Route IRT1 x4", "Route IRT2 x4", "Route IRT3 x4", "Route IRT4 x4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.routes << " routes, travelled " << c.travelled);
        T_NAV_TWR_vClearTables();
        const U16 a = addWaypoint(at(0, 8));
        const U16 b2 = addWaypoint(at(0, 80));
        S32 travelled = -1;
        for (U32 r = 0; r < c.routes; ++r) {
            ROUTE rt = navr::route({a, b2}, false, 5000 + r);
            const U16 id = T_NAV_u16RouteAdd(&rt);
            ASSERT_NE(id, NAV_ID_NONE);
            // The cases name the route by age, but CCRT takes the id that the add returned, so it
            // is looked up here.
            if ((S32)r == c.travelled)
                travelled = id;
        }
        setB("ICAC", true);
        setS("ICLT", at(0, 8).y);
        setS("ICLN", at(0, 8).x);
        setU("ICWP", a);
        setS("CCRT", travelled);
        drain(MENU_BOX);
        key(KEY_GOTO);
        EXPECT_EQ(click(), GOOD);
        V items;
        for (const Mail& m : drain(MENU_BOX))
            if (m.cmd == CMD_ID_ACTIVATE_INFO_MENU) {
                const MSG_ACTIVATE_INFO_MENU& shown = m.as<MSG_ACTIVATE_INFO_MENU>();
                // An item that was not registered becomes "?", so the comparison fails visibly.
                for (U32 i = 0; i < shown.u8numActiveMenus; ++i)
                    items.push_back(registered.count(shown.pActiveMenus[i]) ? registered[shown.pActiveMenus[i]]
                                                                            : "?");
            }
        EXPECT_EQ(items, c.items);
    }
}

} // namespace
