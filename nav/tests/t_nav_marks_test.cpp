// Marks and man overboard: where a mark is taken, its depth, one waypoint
// per spot, and the man-overboard waypoint's name and single start.
#include "nav/tests/nav_core_world.h"
#include "nav/data/t_nav_upcalls.h"

#include "nav/data/t_nav_link.h"
#include "store/database_msg.h"
#include "ui/u_view.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_wipe.h"
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_overlay.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_twr_waypoint.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace navw;

// A POINT with equality and a printer, so GoogleTest can compare two positions in one EXPECT_EQ
// and show both coordinates when they differ.
struct Pt {
    S32 x, y;
    Pt(POINT p) : x(p.x), y(p.y) {}
    bool operator==(const Pt&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Pt; elsewhere a failure would print raw bytes.
void PrintTo(const Pt& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

constexpr LAYER_ID SONAR_CURSOR_VIEW = 1;

// Stands in for the sonar side's answer. It looks at the view alone and ignores the pane, so a
// test turns the sonar cursor on by setting CVEW to SONAR_CURSOR_VIEW.
BOOLEAN sonarCursorView(LAYER_ID view, SPLIT_WINDOW_TYPE) { return view == SONAR_CURSOR_VIEW ? TRUE : FALSE; }

U32 waypointCount()
{
    // Walks the table by index and skips null and free slots. Any other status counts, so
    // permanent, temporary and man-overboard waypoints all add to the total.
    U32 n = 0;
    for (U16 i = 0; i < 3000; ++i) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(i);
        if (w != nullptr && w->u8Status != WP_STATUS_FREE)
            ++n;
    }
    return n;
}

// Returns the used slot with the lowest index, or null when there is none. It does not check that
// the slot is the only one, so assert waypointCount() == 1 before dereferencing the result.
const WAYPOINT* onlyWaypoint()
{
    for (U16 i = 0; i < 3000; ++i) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(i);
        if (w != nullptr && w->u8Status != WP_STATUS_FREE)
            return w;
    }
    return nullptr;
}

class NavMarks : public NavCore {
protected:
    void SetUp() override
    {
        // The base world comes first; the values below then describe a boat at the origin, a
        // full-window chart and no active cursor. Tests change just the keys that matter to them.
        NavCore::SetUp();
        // Static storage keeps the table valid after SetUp returns, while the installed calls are
        // still in use.
        static const NAV_SONAR_CALLS sonar = {sonarCursorView};
        T_NAV_UPCALLS_vInstallSonar(&sonar);
        boatAt(at(0, 0));
        setS("CVEW", CHART_VIEW_PRIORITY);
        setS("CVAS", SPLIT_FULL_WINDOW);
        setB("ICAC", false);
    }
    // Takes the fake out again so that it does not answer for tests of other fixtures.
    void TearDown() override { T_NAV_UPCALLS_vInstallSonar(nullptr); }
};

// Depth is stored in hundredths of a metre in 16 bits: 700 m would be 70000, which does not fit,
// so the stored value stops at 65535 instead of wrapping to 4464.
TEST_F(NavMarks, SevenHundredMetresIsStoredAsTheDeepestDepth)
{
    struct Case {
        const char* where;
        bool sonarCursor;
    } cases[] = {{"boat", false}, {"sonar cursor", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Both cases share one test, so the first case's waypoint must go or the count below would
        // be 2.
        T_NAV_TWR_vClearTables();
        // In the cursor case the boat's own depth is 3 m, which would be stored as 300. Reading
        // 65535 there proves that the depth came from ICDP.
        setF("IDEP", c.sonarCursor ? 3.0f : 700.0f);
        if (c.sonarCursor) {
            setS("CVEW", SONAR_CURSOR_VIEW);
            setB("ICAC", true);
            setB("ICLV", true);
            setF("ICDP", 700.0f);
            // The y coordinate goes under ICLT and the x coordinate under ICLN.
            setS("ICLT", at(0, 30).y);
            setS("ICLN", at(0, 30).x);
        }
        T_NAV_vHandleMark();
        ASSERT_EQ(waypointCount(), 1u);
        EXPECT_EQ(onlyWaypoint()->u16Depth, 65535);
        EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    }
}

// The boat still has its position from SetUp, so a count of zero also shows that a refused cursor
// does not fall back to a mark at the boat.
TEST_F(NavMarks, ACursorInAPaneThatTakesNoMarkClicksBad)
{
    setS("CVEW", CHART_PLUS_2D_VIEW_PRIORITY);
    setS("CVAS", SPLIT_LEFT_WINDOW);
    setB("ICAC", true);
    setS("ICLT", at(0, 30).y);
    setS("ICLN", at(0, 30).x);
    T_NAV_vHandleMark();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(waypointCount(), 0u);
}

TEST_F(NavMarks, MarkingTwiceAtOneSpotKeepsOneWaypoint)
{
    T_NAV_vHandleMark();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    // Empties the alarm mails of the first mark, so the check at the end sees just what the second
    // one posts.
    alarmMails();
    T_NAV_vHandleMark();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD)) << "the existing waypoint is no fault";
    EXPECT_EQ(waypointCount(), 1u);
    EXPECT_FALSE(alarmMails().empty()) << "the already-exists note";
}

TEST_F(NavMarks, NoFixNoMark)
{
    // Losing one coordinate is enough to refuse the mark.
    expire("ILAT");
    T_NAV_vHandleMark();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(waypointCount(), 0u);
}

TEST_F(NavMarks, TheManOverboardNameUsesTheLocalTime)
{
    // 2021-03-09 18:07:00 UTC.
    setU("IDTM", 1615313220);
    // The offset is in minutes: 18:07 UTC less 300 minutes is 13:07, and daylight saving adds an
    // hour, giving 14:07. The name is MOB, then month, day, hour and minute: 03 09 14 07.
    setS("SLTZ", -300);
    setB("SDST", true);
    char name[16] = {};
    T_NAV_vCreateMOBName(name, sizeof name);
    EXPECT_STREQ(name, "MOB03091407") << "four hours behind";
    expire("IDTM");
    // The buffer still holds the dated name, so this also checks that the short name is terminated
    // after its three letters.
    T_NAV_vCreateMOBName(name, sizeof name);
    EXPECT_STREQ(name, "MOB");
}

TEST_F(NavMarks, ManOverboardStoresOneWaypointAndNavigatesToIt)
{
    setF("IDEP", 4.5f);
    setU("IDTM", 1615313220); // 2021-03-09 18:07:00 UTC
    setS("SLTZ", -300);
    setB("SDST", true);
    T_NAV_vStartMOB();
    // Stops the test here if no waypoint was made, because the index is used for a lookup whose
    // result is dereferenced.
    ASSERT_NE(T_NAV_u16GetMOBWaypoint(), NAV_NO_MOB_WAYPOINT);
    const WAYPOINT* w = T_NAV_pGetWaypoint(T_NAV_u16GetMOBWaypoint());
    // The comparison is bounded by the array size, so it does not rely on a terminator inside
    // sName.
    EXPECT_EQ(std::string(w->sName, strnlen(w->sName, sizeof w->sName)), "MOB03091407") << "local time";
    EXPECT_EQ(w->u8Status, WP_STATUS_MOB);
    EXPECT_EQ(w->u8Icon, 30);
    // 4.5 m in hundredths of a metre.
    EXPECT_EQ(w->u16Depth, 450);
    EXPECT_EQ(Pt(w->pt), Pt(at(0, 0)));
    EXPECT_EQ(*u("INIP"), 1u);
    EXPECT_TRUE(f("MOBX").has_value());
    const U16 first = T_NAV_u16GetMOBWaypoint();
    // The boat moves before the second signal, so an unchanged waypoint cannot be explained by the
    // rule of one waypoint per spot.
    boatAt(at(0, 500));
    T_NAV_vStartMOB();
    EXPECT_EQ(T_NAV_u16GetMOBWaypoint(), first);
    EXPECT_EQ(waypointCount(), 1u) << "a second signal is ignored";
}

// A waypoint the trolling motor sends is kept like a mark: in the default
// group, which is what the chart and the group manager show. One sent only
// to be navigated to (temporary) joins no group.
TEST_F(NavMarks, AWaypointFromTheMotorJoinsTheDefaultGroupUnlessTemporary)
{
    T_NAV_TWR_vClearTables();
    ASSERT_TRUE(T_NAV_GROUP_DATA_bBuildRootGroup()); // the unit's "Home", the default group
    WAYPOINT w = {};
    w.u8Status = WP_STATUS_PERMANENT;
    w.u32DateTime = 1000; // a dated waypoint, as the remote sends it
    w.pt = at(100, 100);
    strncpy(w.sName, "REMOTE", WAYPOINT_NAME_CHARS - 1);
    const U16 u16Kept = T_NAV_u16SaveWaypointFromStevrin(&w);
    // A valid result is a table index below 3000.
    ASSERT_LT(u16Kept, 3000);
    U32 u32Loops = 0;
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInGroup(T_NAV_GROUP_DATA_nGetDefaultGroup(), u16Kept, &u32Loops));

    w.u8Status = WP_STATUS_TEMPORARY;
    // A new spot, so this save cannot be matched with the waypoint stored above.
    w.pt = at(200, 200);
    const U16 u16Temporary = T_NAV_u16SaveWaypointFromStevrin(&w);
    ASSERT_LT(u16Temporary, 3000);
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyGroup(u16Temporary));

    T_NAV_GROUP_DATA_vSetRootGroup(0xFFFF); // no group tree, as the other tests expect
    T_NAV_GROUP_DATA_vSetDefaultGroupId(0xFFFF);
}

// A mark taken once the receiver gives a position but not yet the date (or
// on a unit that never learns it) is still an item of the default group:
// the group manager lists it, and the collection that runs when the manager
// closes, and at every start, keeps it.
TEST_F(NavMarks, AMarkMadeBeforeTheDateIsKnownStaysInTheDefaultGroup)
{
    struct Case {
        const char* date;
        bool set;
    } cases[] = {{"no date yet", false}, {"a date of zero", true}};
    // The order of the cases matters: nothing in the loop removes IDTM, so the case without a date
    // has to run before the one that stores zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        T_NAV_TWR_vClearTables();
        ASSERT_TRUE(T_NAV_GROUP_DATA_bBuildRootGroup());
        if (c.set)
            setU("IDTM", 0);
        T_NAV_vHandleMark();
        const auto marks = [] {
            std::vector<U16> ids;
            for (U16 i = 0; i < 3000; ++i)
                if (T_NAV_pGetWaypoint(i)->u8Status == WP_STATUS_PERMANENT)
                    ids.push_back(i);
            return ids;
        };
        ASSERT_EQ(marks().size(), 1u);
        // The index is kept so that the check after the collection compares the very same slot,
        // not just the number of marks.
        const U16 id = marks()[0];
        U32 u32Loops = 0;
        EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInGroup(T_NAV_GROUP_DATA_nGetDefaultGroup(), id, &u32Loops));
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
        EXPECT_EQ(marks(), std::vector<U16>{id}) << "the mark was collected";
        // Done inside the loop so that the next case builds its group tree from nothing and later
        // tests find none.
        T_NAV_GROUP_DATA_vSetRootGroup(0xFFFF);
        T_NAV_GROUP_DATA_vSetDefaultGroupId(0xFFFF);
    }
}

} // namespace
