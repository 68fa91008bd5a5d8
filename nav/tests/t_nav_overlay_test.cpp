// The overlays: the chart overlay's order, locks and decisions with
// recording painters (duplicates, proximity flags, the travelled and
// highlighted route), the orientation mark, the mark position, the boat's
// icons, projections and markers, the highway compass and overlay, the
// sweep and radar overlays, and one chart and one highway picture with the
// real painters.
#include "nav/manager/t_nav_group.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/core/t_nav_stevrin_private.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_route_private.h"
#include "nav/tests/nav_chart_script.h"
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/core/t_nav_track_private.h"
#include "nav/tests/nav_core_world.h"
#include "nav/tests/nav_pane.h"

#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "nav/core/g_nav_boat_icons.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_system_state.h"

#include <atomic>
#include <initializer_list>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace pane;

namespace {

// ---- Recording painters ----

std::mutex s_logLock;
// One line of text for each painter call, in drawing order. Guarded by s_logLock because one test
// draws on a second thread while the main thread reads the log.
std::vector<std::string> s_log;
// Distances given to the flag painter, in drawing order. takeLog does not clear them, so a test
// that draws more than once has to do it.
std::vector<float> s_flagDistances;
bool s_bListProximity = false; // the waypoint recorder appends to the proximity list

void note(const std::string& s)
{
    std::lock_guard<std::mutex> g(s_logLock);
    s_log.push_back(s);
}

std::string b(BOOLEAN v)
{
    return v ? "1" : "0";
}

// Builds a painter table whose entries write a line to s_log instead of drawing. The lambdas
// capture nothing, since the table holds plain function pointers, and so what they share is at
// file scope. Flags are written as 0 or 1 in the order of the parameters, which lets a test
// compare a whole pass as a list of strings.
NAV_OVERLAY_RENDERERS recorders()
{
    NAV_OVERLAY_RENDERERS r{};
    r.pfnRenderAIS = [](ais_DeviceInfo* t, NAV_VIEW_INFO*, BOOLEAN bRadar) {
        note("ais " + std::to_string(t->aisInfo.MMSI) + " " + b(bRadar));
    };
    r.pfnRenderWaypointTarget = [](NAV_VIEW_INFO*, BOOLEAN bRadar) { note("target " + b(bRadar)); };
    r.pfnRenderWaypointGrid = [](NAV_VIEW_INFO*, BOOLEAN bRadar) { note("grid " + b(bRadar)); };
    r.pfnRenderPolyLineMM = [](POINT*, S32 n, NAV_VIEW_INFO*, BOOLEAN) { note("polyline " + std::to_string(n)); };
    r.pfnRenderAlarmLimits = [](NAV_VIEW_INFO*, BOOLEAN bRadar) { note("limits " + b(bRadar)); };
    r.pfnRenderRoute = [](ROUTE*, NAV_VIEW_INFO*, BOOLEAN bRadar) { note("route " + b(bRadar)); };
    r.pfnRenderTrack = [](TRACK*, NAV_VIEW_INFO*, BOOLEAN bCurrent, U32 style, U32 colour, BOOLEAN bRadar) {
        note("track " + b(bCurrent) + " " + std::to_string(style) + " " + std::to_string(colour) + " " + b(bRadar));
    };
    r.pfnRenderSavedRoute = [](ROUTE* p, NAV_VIEW_INFO*, BOOLEAN, BOOLEAN bHighlighted) {
        // The name fields need not end in a zero when they are full, so the length is limited to
        // the field.
        note("saved route " + std::string(p->sName, strnlen(p->sName, ROUTE_NAME_CHARS)) + " " + b(bHighlighted));
    };
    r.pfnRenderRouteForPopupWindow = [](ROUTE* p, NAV_VIEW_INFO*, BOOLEAN) {
        note("popup route " + std::string(p->sName, strnlen(p->sName, ROUTE_NAME_CHARS)));
    };
    r.pfnRenderWaypoint = [](S32 i, WAYPOINT*, NAV_VIEW_INFO*, S32 declutter, BOOLEAN bRadar, BOOLEAN bCheck) {
        // The fields are slot, room for the name, radar and duplicate check. "wp 2 160 0 1" is
        // slot 2 with room 160, not on radar, with the check; "-" stands for NAV_DECLUTTER_NONE.
        note("wp " + std::to_string(i) + " " + (declutter == NAV_DECLUTTER_NONE ? "-" : std::to_string(declutter)) +
             " " + b(bRadar) + " " + b(bCheck));
        // Listing from inside the waypoint painter puts the entries in the list during the pass,
        // in time for the flags drawn later in the same pass.
        if (s_bListProximity)
            T_NAV_vListProximityWaypoint((S16)i);
    };
    r.pfnRenderRumbrel = [](RUMBREL* p, NAV_VIEW_INFO*, BOOLEAN bRadar, BOOLEAN bStart, BOOLEAN bEnd,
                            BOOLEAN bMoveCopy) {
        // Four flags run together: radar, start, end and move copy. "0110" is a chart drawing with
        // both end marks that is not a move copy.
        note("rumbrel " + std::string(p->sName, strnlen(p->sName, RUMBREL_NAME_CHARS)) + " " + b(bRadar) + b(bStart) +
             b(bEnd) + b(bMoveCopy));
    };
    r.pfnRenderMoveCopyRumbrelOffsetArrow = [](NAV_VIEW_INFO*, BOOLEAN) { note("move arrow"); };
    r.pfnRenderFTCRumbrel = [](NAV_VIEW_INFO*, BOOLEAN) { note("ftc"); };
    r.pfnRenderRecordingRumbrel = [](NAV_VIEW_INFO*, BOOLEAN) { note("recording"); };
    r.pfnRenderRouteToRumbrel = [](NAV_VIEW_INFO*, BOOLEAN) { note("route to rumbrel"); };
    r.pfnDrawProximityFlag = [](NAV_VIEW_INFO*, POINT*, float d) {
        note("flag");
        // Taken only after note has returned, because note locks the same mutex and std::mutex
        // must not be locked twice by one thread.
        std::lock_guard<std::mutex> g(s_logLock);
        s_flagDistances.push_back(d);
    };
    r.pfnRenderCursorRumbrel = [](NAV_VIEW_INFO*, BOOLEAN bRadar) { note("cursor rumbrel " + b(bRadar)); };
    r.pfnRenderCursorWaypoint = [](NAV_VIEW_INFO*, BOOLEAN bRadar) { note("cursor wp " + b(bRadar)); };
    r.pfnRenderBoat = [](NAV_VIEW_INFO*) {
        // The suffix shows whether the main thread owned the navigation data at the moment the
        // boat was painted, so a comparison of lines also checks the locking.
        note(std::string("boat") + (L_MUTEX_GetOwnerTaskID(RES_NAV_DATA) == TASK_MAINTHREAD ? " locked" : ""));
    };
    r.pfnRenderNupArrow = [](NAV_VIEW_INFO*) { note("nup"); };
    r.pfnRenderPerspectiveTrack = [](TRACK*, NAV_VIEW_INFO*, BOOLEAN bCurrent, U32, U32) {
        note("p track " + b(bCurrent));
    };
    r.pfnRenderPerspectiveAis = [](ais_DeviceInfo*, NAV_VIEW_INFO*) { note("p ais"); };
    r.pfnRenderPerspectiveRumbrel = [](NAV_VIEW_INFO*, RUMBREL*, int s, int e, U32 c, U32, BOOLEAN, BOOLEAN) {
        note("p rumbrel " + std::to_string(s) + ".." + std::to_string(e) + " " + std::to_string(c));
    };
    r.pfnRenderPerspectivePolyLineMM = [](POINT*, S32 n, NAV_VIEW_INFO*) { note("p polyline " + std::to_string(n)); };
    r.pfnRenderPerspectiveSkipedLeg = [](ROUTE*, NAV_VIEW_INFO*) { note("p skipped"); };
    r.pfnRenderPerspectiveBoat = [](NAV_VIEW_INFO*) { note("p boat"); };
    return r;
}

// Hands over the lines and leaves the log empty, so each call gives just what was drawn since the
// last one. Called for its side effect, it throws old lines away.
std::vector<std::string> takeLog()
{
    std::lock_guard<std::mutex> g(s_logLock);
    std::vector<std::string> out;
    out.swap(s_log);
    return out;
}

// Keeps lines that start with the prefix, in their order. rfind with position 0 matches at the
// start alone, so "wp" does not pick up "cursor wp 0", nor "route 0" a "saved route" line.
std::vector<std::string> only(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (s.rfind(prefix, 0) == 0)
            out.push_back(s);
    return out;
}

// The array of five takes a literal of exactly four characters and its end zero; another length
// does not compile.
void setS32(const char (&key)[5], S32 v)
{
    H_DATABASE_bUpdateValueS32(FCID(key), v, P_NORMAL);
}

// Fills a slot of the route table directly and returns a reference to the slot itself, so later
// changes through it reach the table. Neither the name nor the number of points is checked against
// its field. The name is copied without an end zero and relies on the cleared slot for the rest.
// Dates rise with the slot: slot 3 gets 103.
ROUTE& route(U32 slot, const char* name, std::vector<U16> points, bool bHide = false)
{
    ROUTE* r = T_NAV_pGetRoute(slot);
    *r = ROUTE{};
    r->nCount = (U32)points.size();
    r->bHide = bHide ? 1 : 0;
    r->u32DateTime = 100 + slot;
    memcpy(r->sName, name, strlen(name));
    for (size_t i = 0; i < points.size(); ++i)
        r->anWaypoint[i] = points[i];
    return *r;
}

// Base of the overlay tests: installs the recorders and puts the shared navigation state to known
// values. Tests that need real pixels put the default table back after this set-up has run.
class Overlays : public Painters {
protected:
    void SetUp() override
    {
        Painters::SetUp();
        navw::publishNeighbourMailboxes();
        T_NAV_ALARM_vInit();
        navw::setAisTargets({});
        g_tNavOverlayRenderers = recorders();
        // Drops lines left by an earlier test.
        takeLog();
        s_flagDistances.clear();
        s_bListProximity = false;
        T_NAV_vSetMoveCopyRumbrelId(NAV_NO_MOVE_COPY_RUMBREL);
        *T_NAV_pMoveCopyRumbrel() = RUMBREL{};
        s_tNavFtc.tContourRumbrel = RUMBREL{};
        s_tNavRumbrelData = ST_NAV_RUMBREL_DATA{};
        // 0xFFFF means no waypoint. The 0 left by the line above would name slot 0.
        s_tNavRumbrelData.u16wpt = 0xFFFF;
        for (U32 i = 0; i < NAV_RUMBREL_SLOTS; ++i)
            *T_NAV_pGetRumbrel(i) = RUMBREL{};
        // No trolling-motor navigation, no drift circle, no track angle and
        // the route taken forward from its own leg, whatever other tests of
        // the program left: the limits would be drawn from the motor's
        // settings, a circle added, or the corridor turned or moved to a
        // recalculated origin.
        for (FOURCHARID key : {FCID("IPNO"), FCID("IPMD"), FCID("CNDA"), FCID("ITRK")})
            H_DATABASE_vDeleteEntry(key);
        s_tNavRoute.bCurrentRouteIsInReverse = FALSE;
        s_tNavRoute.bRecalculate = FALSE;
    }
    void TearDown() override
    {
        // The table is global, so leaving the recorders in it would make later tests of the
        // program draw nothing.
        g_tNavOverlayRenderers = g_ctNavDefaultOverlayRenderers;
        // Also drops pRumbrel, which a test may have pointed at a local of its own.
        s_tNavRumbrelData = ST_NAV_RUMBREL_DATA{};
        Painters::TearDown();
    }
    // The tests write the waypoint slots directly, so the hash table and the duplicate marks have
    // to be brought up to date by hand before a pass, the hash first.
    static void rehash()
    {
        T_NAV_TWR_vHashWaypoints();
        T_NAV_TWR_vDuplicateWaypointsScan();
    }
};

// ---- The chart overlay ----

TEST_F(Overlays, TheChartOverlayDrawsInItsFixedOrderWithTheBoatOutsideTheDataLock)
{
    Pane p;
    std::vector<ais_DeviceInfo> pool(2);
    pool[0].aisInfo.MMSI = 111;
    pool[1].aisInfo.MMSI = 222;
    navw::setAisTargets(pool);
    setBool("SAIS", true);
    setBool("ICAC", false);
    // These two values come back as style and colour in the line "track 1 3 9 0".
    setU32("SNCP", 3);
    setU32("SNCC", 9);
    place(0, p.mm(10, 0), "A", WP_STATUS_TEMPORARY);
    place(1, p.mm(20, 0), "Hold", WP_STATUS_TEMPORARY);
    place(2, p.mm(30, 0), "B", WP_STATUS_TEMPORARY);
    rehash();
    // Makes slot 1 the position hold waypoint. It leaves the ordinary waypoint pass and is drawn
    // after the rumbrels, without the duplicate check.
    setU32("IPSL", 1);
    // The two tables get different values so that the log shows which one was read: 160 is
    // expected here, and 170 would mean the wrong table.
    T_NAV_TWR_pGetDeclutterWaypointTable(FALSE)[2] = 160; // passed through
    T_NAV_TWR_pGetDeclutterWaypointTable(TRUE)[2] = 170;
    // With no saved route travelled and the cursor off, neither saved route is highlighted.
    setS32("CCRT", -1);
    route(0, "R0", {0, 2});
    // Hidden, so no "saved route" line may appear for it.
    route(1, "Hidden", {0, 2}, true);
    route(3, "R3", {2, 0});
    RUMBREL* r = T_NAV_pGetRumbrel(4);
    r->nCount = 2;
    r->u32Visible = 1;
    memcpy(r->sName, "T4", 2);
    setBool("SIUF", true);
    setBool("SNUP", true);
    setU32("SCOR", 0);

    T_NAV_vDrawChartOverlay(&p.nvi, TRUE, FALSE);

    // The order is part of the result: what comes later covers what came before. The boat's line
    // has no " locked", so RES_NAV_DATA had been given back by then.
    const std::vector<std::string> expected = {
        "ais 111 0", "ais 222 0", "target 0", "grid 0", "limits 0", "route 0", "track 1 3 9 0",
        "saved route R0 0", "saved route R3 0", "route 0",
        "wp 0 - 0 1", "wp 2 160 0 1",
        "rumbrel T4 0110",
        "wp 1 - 0 0",
        "cursor rumbrel 0", "cursor wp 0", "boat", "nup"};
    EXPECT_EQ(takeLog(), expected);
}

// Together with s_releaseAis this steps the test and the helper task through a fixed sequence: the
// task reports the lock as held, then waits until the test tells it to let go.
std::atomic<int> s_aisHolder{0}; // 1 held, 2 released
std::atomic<bool> s_releaseAis{false};
// Keeps RES_AIS_DATA from the moment it reports 1 until s_releaseAis is set, then ends its own
// task.
void aisHoldingTask()
{
    L_MUTEX_LockWait(RES_AIS_DATA);
    s_aisHolder = 1;
    while (!s_releaseAis.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    L_MUTEX_Unlock(RES_AIS_DATA);
    s_aisHolder = 2;
    L_TASK_Terminate(0);
}

// Hiding the targets skips their drawing but not their lock. The test shows this by holding the
// lock elsewhere and watching the pass stand still.
TEST_F(Overlays, HiddenAISStillTakesAndReleasesTheTargetLock)
{
    Pane p;
    std::vector<ais_DeviceInfo> pool(1);
    navw::setAisTargets(pool);
    setBool("SAIS", false);

    // Another task holds the targets: the pass waits for them before it
    // draws anything after the AIS step.
    const TASK_PARAM param = {16384, 98, aisHoldingTask};
    ASSERT_EQ(L_TASK_SetParams(62, &param), 0);
    ASSERT_EQ(L_TASK_Start(62), 0);
    // Without this wait the pass could reach the lock before the task does, and nothing would
    // block.
    while (s_aisHolder.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> bDone{false};
    // Drawn on its own thread, since the main thread has to stay free to see that the pass is
    // stuck and then to release it.
    std::thread pass([&] {
        T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
        bDone = true;
    });
    // Leaves a pass that does not wait for the lock enough time to finish, or at least to draw its
    // target line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(bDone.load());
    // takeLog also empties the log, so the single target line counted after the join was drawn
    // after the release.
    EXPECT_TRUE(only(takeLog(), "target").empty()) << "the pass went on without the lock";
    s_releaseAis = true;
    pass.join();
    const auto log = takeLog();
    EXPECT_TRUE(only(log, "ais").empty());
    EXPECT_EQ(only(log, "target").size(), 1u);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_AIS_DATA), 0) << "released";
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_NAV_DATA), 0) << "released";
}

TEST_F(Overlays, ARouteTravelledAndStartingAtTheCursorWaypointIsDrawnActiveAndHighlighted)
{
    Pane p;
    place(0, p.mm(10, 0), "A", WP_STATUS_TEMPORARY);
    place(1, p.mm(20, 0), "B", WP_STATUS_TEMPORARY);
    rehash();
    route(0, "Other", {1, 0});
    // Starts at slot 0, the cursor waypoint set below. "Other" contains slot 0 as well, but as its
    // last point, and must stay unhighlighted.
    route(2, "Travelled", {0, 1});
    setS32("CCRT", 2);
    setS32("ICWP", 0);
    T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
    const auto log = takeLog();
    EXPECT_EQ(only(log, "saved route"),
              (std::vector<std::string>{"saved route Other 0", "saved route Travelled 1"}));
    EXPECT_EQ(only(log, "route 0").size(), 2u) << "the travelled route before and after the saved routes";
}

// Twelve listed waypoints 100 .. 1200 m east of the centre; the boat 5 km
// north. Only the ten nearest get flags, drawn farthest first.
TEST_F(Overlays, TheTenNearestListedWaypointsGetFlagsTheNearestDrawnLast)
{
    struct Case {
        bool bCursor;
        const char* what;
    };
    for (const Case c : {Case{true, "centre"}, Case{false, "boat"}}) {
        SCOPED_TRACE(c.what);
        Pane p;
        // Moves the boat far from the centre so that the two ways of measuring differ clearly: the
        // waypoint 1000 m east is 1000 m from the centre but about 5099 m from the boat.
        p.nvi.ptBoatMM = p.mm(0, 5000);
        T_NAV_TWR_vClearTables();
        // Distances fall as the slots rise: slot 0 is at 1200 m and slot 11 at 100 m. Slots 0 and
        // 1 are therefore the two that get no flag.
        for (U16 i = 0; i < 12; ++i)
            place(i, p.mm(100 * (12 - i), 0), "W", WP_STATUS_TEMPORARY);
        rehash();
        // With the cursor active, distances are measured from the centre of the view, otherwise
        // from the boat.
        setBool("ICAC", c.bCursor);
        s_bListProximity = true;
        // Needed for the second case, which would otherwise see the ten distances of the first as
        // well.
        s_flagDistances.clear();
        T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
        ASSERT_EQ(s_flagDistances.size(), 10u);
        EXPECT_EQ(T_NAV_u32ProximityCount(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            // The first flag drawn is the one at 1000 m and the last the one at 100 m.
            const float east = 100.0f * (10 - i);
            const float expected = c.bCursor ? east : std::hypot(east, 5000.0f);
            EXPECT_NEAR(s_flagDistances[i], expected, expected * 0.01f) << i;
        }
        // Seen from the boat the distances run only from about 5099 m to 5001 m, and the one per
        // cent allowed above is about as wide as the gaps between them. This comparison settles
        // the direction of the order there.
        EXPECT_LT(s_flagDistances.back(), s_flagDistances.front());
    }
}

// A duplicate whose twin is permanent and in no visible group is drawn
// without the duplicate check, on all three panes; the next waypoint is
// checked again.
TEST_F(Overlays, ADuplicateWhoseTwinIsHiddenByGroupsSkipsTheCheckOnEveryPane)
{
    Pane p;
    place(0, p.mm(10, 0), "Same", WP_STATUS_PERMANENT);
    place(1, p.mm(10, 0), "Same", WP_STATUS_TEMPORARY);
    place(2, p.mm(40, 0), "Next", WP_STATUS_TEMPORARY);
    rehash();
    // Both conditions of the special case are checked first: slot 1 counts as a duplicate, and its
    // twin is in no visible group. If either failed, the lines below would say nothing about the
    // rule.
    ASSERT_TRUE(T_NAV_TWR_bIsDuplicateWaypoint(1));
    ASSERT_FALSE(T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(0));

    T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
    EXPECT_EQ(only(takeLog(), "wp"), (std::vector<std::string>{"wp 1 - 0 0", "wp 2 - 0 1"}))
        << "the twin itself is a local permanent waypoint outside every visible group";
    T_NAV_vDrawRadarOverlay(&p.nvi, FALSE, FALSE);
    // Radar and sweep do not apply the group rule to the twin, so slot 0 is drawn here, yet slot 1
    // still goes without its check.
    EXPECT_EQ(only(takeLog(), "wp"), (std::vector<std::string>{"wp 0 - 1 1", "wp 1 - 1 0", "wp 2 - 1 1"}));
    T_NAV_vDrawSweepOverlay(&p.nvi, FALSE, FALSE);
    EXPECT_EQ(only(takeLog(), "wp"), (std::vector<std::string>{"wp 0 - 1 1", "wp 1 - 1 0", "wp 2 - 1 1"}));

    // A temporary twin keeps the check.
    T_NAV_pGetWaypoint(0)->u8Status = WP_STATUS_TEMPORARY;
    T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
    EXPECT_EQ(only(takeLog(), "wp"), (std::vector<std::string>{"wp 0 - 0 1", "wp 1 - 0 1", "wp 2 - 0 1"}));
}

// Permanent local waypoints show on the chart only inside a visible group
// (directly, nested, or as a point of a route linked in one); a hidden group
// hides what it holds; temporary waypoints show whatever their groups.
TEST_F(Overlays, PermanentWaypointsShowOnlyInsideAVisibleGroup)
{
    Pane p;
    for (U32 i = 0; i < 6; ++i)
        place(i, p.mm(10 * (i + 1), 0), "W", i == 5 ? WP_STATUS_TEMPORARY : WP_STATUS_PERMANENT);
    // Groups are kept in the waypoint table: a header or body is converted and written over an
    // ordinary waypoint slot. The test uses slots from 100 up, clear of the six real waypoints.
    const auto put = [](U32 s, const GROUP_SLOT& g) { T_NAV_GROUP_vToWaypoint(&g, T_NAV_TWR_pGetNetworkWaypoint(s, 0)); };
    // A link to a group is 0xC000 with its slot in the low bits: slot 100 becomes 0xC064.
    const auto gid = [](U32 s) { return (U16)(0xC000 | s); };
    const auto header = [](U16 parent, U16 firstBody, bool hide) {
        GROUP_SLOT g{};
        g.header.u8Status = WP_STATUS_GROUP_HEADER;
        g.header.bHide = hide ? 1 : 0;
        g.header.u16ParentIndex = parent;
        g.header.u16FirstBodyIndex = firstBody;
        return g;
    };
    // Unused places must hold 0xFFFF, because 0 is a valid link to waypoint 0. The number of links
    // is not checked against the size of the body.
    const auto body = [](std::initializer_list<U16> links) {
        GROUP_SLOT g{};
        g.body.u8Status = WP_STATUS_GROUP_BODY;
        g.body.u16NextIndex = 0xFFFF;
        for (U16& l : g.body.u16Item)
            l = 0xFFFF;
        U32 i = 0;
        for (U16 l : links)
            g.body.u16Item[i++] = l;
        return g;
    };
    // Root {0, visible {2}, hidden {1, 5}, route 0 through 3}; 4 nowhere.
    route(0, "R", {3});
    put(100, header(0xFFFF, gid(101), false));
    // The body of the root links waypoint 0, the groups in slots 102 and 104, and saved route 0,
    // written as 0x8800.
    put(101, body({0, gid(102), gid(104), 0x8800}));
    put(102, header(gid(100), gid(103), false));
    put(103, body({2}));
    put(104, header(gid(100), gid(105), true));
    // This group is hidden. It holds waypoint 1, which must vanish, and waypoint 5, which is
    // temporary and stays.
    put(105, body({1, 5}));
    rehash();
    T_NAV_GROUP_DATA_vSetRootGroup(gid(100));

    T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
    std::vector<std::string> drawn;
    // Cuts each line at its flags, "wp 3 - 0 1" to "wp 3", since only the choice of waypoints
    // matters here.
    for (const std::string& line : only(takeLog(), "wp"))
        drawn.push_back(line.substr(0, line.find(" - ")));
    // Waypoint 0 is linked directly, 2 through the nested group, 3 as a point of the route, and 5
    // shows because it is temporary. Waypoint 1 is in the hidden group and 4 in none.
    EXPECT_EQ(drawn, (std::vector<std::string>{"wp 0", "wp 2", "wp 3", "wp 5"}));

    // The group manager's table as the composition root installs it: the
    // same waypoints once its table was recomputed.
    static const NAV_MANAGER_CALLS manager = {
        .pfnCheckWaypointInVisibleGroup = T_NAV_GROUP_vCheckWaypointInVisibleGroup,
        .pfnIsWaypointInVisibleGroup = T_NAV_GROUP_bCheckWaypointIsInVisibleGroup};
    T_NAV_UPCALLS_vInstallManager(&manager);
    T_NAV_UPCALLS_vCheckWaypointInVisibleGroup();
    T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
    drawn.clear();
    for (const std::string& line : only(takeLog(), "wp"))
        drawn.push_back(line.substr(0, line.find(" - ")));
    EXPECT_EQ(drawn, (std::vector<std::string>{"wp 0", "wp 2", "wp 3", "wp 5"}));
    // The installed table and the root group are global, so both are taken back before the next
    // test.
    T_NAV_UPCALLS_vInstallManager(nullptr);
    T_NAV_GROUP_DATA_vSetRootGroup(0xFFFF);
}

// The three drawings exclude one another. The type selects FTC or recording; a regular track is
// drawn only with a waypoint to go to, and a backtrack gives none of them even with one.
TEST_F(Overlays, TheTrollingMotorTracksAreDrawnByTypeOnlyOnceARemoteWasConnected)
{
    Pane p;
    RUMBREL nav{};
    nav.nCount = 3;
    // Points the shared data at a local track, so the pointer has to be cleared before the test
    // returns.
    s_tNavRumbrelData.pRumbrel = &nav;
    struct Case {
        RUMBREL_TYPE eType;
        U16 wpt;
        const char* expected; // "" none
    };
    const Case cases[] = {
        {RUMBREL_TYPE_FTC, 0xFFFF, "ftc"},
        {RUMBREL_TYPE_RECORDING, 0xFFFF, "recording"},
        {RUMBREL_TYPE_REGULAR, 5, "route to rumbrel"},
        {RUMBREL_TYPE_REGULAR, 0xFFFF, ""},
        {RUMBREL_TYPE_BACKTRACK, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        s_tNavRumbrelData.eRumbrelType = c.eType;
        s_tNavRumbrelData.u16wpt = c.wpt;
        setBool("SIUF", true);
        T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
        auto log = takeLog();
        // Adds up the lines of all three painters, so a second drawing beside the expected one is
        // noticed as well.
        const size_t n = only(log, "ftc").size() + only(log, "recording").size() + only(log, "route to").size();
        EXPECT_EQ(n, c.expected[0] ? 1u : 0u);
        if (c.expected[0]) {
            EXPECT_EQ(only(log, c.expected).size(), 1u);
        }
        // The same case with SIUF off must draw none of them, whatever the type.
        setBool("SIUF", false);
        T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);
        log = takeLog();
        EXPECT_EQ(only(log, "ftc").size() + only(log, "recording").size() + only(log, "route to").size(), 0u);
    }
    s_tNavRumbrelData.pRumbrel = nullptr;
}

// ---- Orientation mark ----

struct OrientationCase {
    U32 u32Orientation;
    // Whether IHDC still counts as valid. It matters to orientation 1, which reads "H-up" with a
    // compass and "COG" without.
    bool bCompassValid;
    LAYER_ID view;
    const char* text; // nullptr: no label
};

TEST_F(Overlays, TheOrientationLabelFollowsTheSettingAndSitsAtTheChartPanesRightEdge)
{
    // Empty painters for the box and the boat leave the label as the only thing on the pane, so
    // its pixels can be compared with a label drawn by hand.
    g_tNavOverlayRenderers.pfnRenderNupArrow = [](NAV_VIEW_INFO*) {};
    g_tNavOverlayRenderers.pfnRenderBoat = [](NAV_VIEW_INFO*) {};
    const OrientationCase cases[] = {
        {0, true, CHART_VIEW_PRIORITY, "N-up"},
        {1, true, CHART_VIEW_PRIORITY, "H-up"},
        {1, false, CHART_VIEW_PRIORITY, "COG"},
        {2, false, RADAR_PLUS_CHART_VIEW_PRIORITY, "C-up"},
        {0, false, SONAR_PPI_PLUS_CHART_VIEW_PRIORITY, "N-up"},
        {3, true, CHART_VIEW_PRIORITY, nullptr},
    };
    const S32 w = (S32)G_ICON_u32GetWidth(&NupBox);
    const S32 h = (S32)G_ICON_u32GetHeight(&NupBox);
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "none");
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, 12, 0, 400, 300);
        setBool("SNUP", true);
        setU32("SCOR", c.u32Orientation);
        setFloat("IHDC", 10.0f);
        // The heading keeps its number, but without an owner it no longer counts as valid.
        if (!c.bCompassValid)
            H_DATABASE_vRelinquishOwnership(FCID("IHDC"));
        setS32("CVEW", c.view);
        T_NAV_vDrawChartOverlay(&p.nvi, FALSE, FALSE);

        Pane q(POINT{0, EXACT_Y}, PX_PER_M_1, 12, 0, 400, 300);
        if (c.text) {
            const bool bSplit = c.view != CHART_VIEW_PRIORITY;
            // The label ends four pixels inside the chart pane: at 800 - 4 = 796 when the chart is
            // alone, and at 400 - 4 in a split view. Its left edge is one box width before that.
            POINT at = {bSplit ? 400 - w - 4 : 796 - w, 126 + h / 2 - 6};
            G_STRING_vPut(q.bitmap(), entry(32), &at, labelFont(), (const BYTE*)c.text);
        }
        // A case without a label compares two empty sets, so a stray label would fail it too.
        EXPECT_EQ(p.drawn(), q.drawn());
    }
}

TEST_F(Overlays, TheOrientationBoxSitsTenPixelsInsideASplitChartPane)
{
    for (LAYER_ID view : {CHART_VIEW_PRIORITY, RADAR_PLUS_CHART_VIEW_PRIORITY, SONAR_PPI_PLUS_CHART_VIEW_PRIORITY}) {
        SCOPED_TRACE(view);
        setS32("CVEW", view);
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, 12, 0, 800, 600);
        // The window width is 400 in each case, but only the split views use it: with the chart
        // alone the box is placed from the full 800 pixels, at 790 minus its width.
        p.nvi.nWindowWidth = 400;
        T_NAV_vRenderNupArrow(&p.nvi);
        const gt::PixelSet drawn = p.drawn();
        ASSERT_FALSE(drawn.empty());
        // Start values outside the pane, so that the first drawn pixel replaces both.
        S32 minX = 10000, maxX = -1;
        for (const auto& px : drawn) {
            minX = std::min<S32>(minX, px.first);
            maxX = std::max<S32>(maxX, px.first);
        }
        const S32 w = (S32)G_ICON_u32GetWidth(&NupBox);
        EXPECT_EQ(minX, view == CHART_VIEW_PRIORITY ? 790 - w : 400 - 10 - w);
        EXPECT_GE(maxX, minX + w - 1);
    }
}

// ---- The mark position ----

TEST_F(Overlays, AMarkWithoutAFixOrCursorIsRefusedWithTheFixError)
{
    // Empties the mailbox, so the alarm read below can only come from the refused call.
    navw::alarmMails();
    for (SEMA sema : {(SEMA)102, (SEMA)103})
        L_SEMA_SetPending(sema);
    // With the cursor off the position comes from the boat's fix, which is not set yet at this
    // point.
    setBool("ICAC", false);
    POINT pt{1, 2};
    EXPECT_FALSE(T_NAV_vGetPosBeforeMark(&pt));
    EXPECT_TRUE(navw::signalled(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(navw::lastRaise(navw::alarmMails(), NAV_UI_ALARM).text, "GPS Fix required for this operation");
    // A refusal has no position to deliver, so a null pointer is accepted there.
    EXPECT_FALSE(T_NAV_vGetPosBeforeMark(nullptr));

    // Latitude goes to y and longitude to x. The two values differ in sign, so swapping them would
    // show.
    setS32("ILAT", 700);
    setS32("ILON", -300);
    ASSERT_TRUE(T_NAV_vGetPosBeforeMark(&pt));
    EXPECT_EQ(pt.x, -300);
    EXPECT_EQ(pt.y, 700);

    // The cursor in a chart view; a view with no cursor of its own refuses.
    setBool("ICAC", true);
    // The same mapping as for the fix, from the cursor's own entries. The values differ from the
    // fix, which shows that an active cursor is used instead.
    setS32("ICLT", 50);
    setS32("ICLN", 60);
    setS32("CVEW", CHART_VIEW_PRIORITY);
    ASSERT_TRUE(T_NAV_vGetPosBeforeMark(&pt));
    EXPECT_EQ(pt.x, 60);
    EXPECT_EQ(pt.y, 50);
    setS32("CVEW", CHART_PLUS_2D_VIEW_PRIORITY);
    // In a split view the active window decides: the left one has no position to offer here, the
    // right one is the chart and has the cursor.
    setS32("CVAS", SPLIT_LEFT_WINDOW);
    EXPECT_FALSE(T_NAV_vGetPosBeforeMark(&pt));
    EXPECT_TRUE(navw::signalled(SEMA_KEYCLICK_BAD));
    setS32("CVAS", SPLIT_RIGHT_WINDOW);
    EXPECT_TRUE(T_NAV_vGetPosBeforeMark(&pt));

    // A sonar cursor view needs a valid sonar cursor with its depth.
    static const NAV_SONAR_CALLS sonar = {
        [](LAYER_ID view, SPLIT_WINDOW_TYPE) -> BOOLEAN { return view == 10 ? TRUE : FALSE; }};
    T_NAV_UPCALLS_vInstallSonar(&sonar);
    setS32("CVEW", 10);
    // A depth alone is not enough; the cursor's own valid flag decides.
    setBool("ICLV", false);
    setFloat("ICDP", 3.0f);
    EXPECT_FALSE(T_NAV_vGetPosBeforeMark(&pt));
    setBool("ICLV", true);
    EXPECT_TRUE(T_NAV_vGetPosBeforeMark(&pt));
    // Neither a chart view nor one the callback accepts, so it is refused even though the sonar
    // cursor is valid.
    setS32("CVEW", 11);
    EXPECT_FALSE(T_NAV_vGetPosBeforeMark(&pt));
    T_NAV_UPCALLS_vInstallSonar(nullptr);
}

// ---- The boat ----

TEST(BoatIcons, TheHeadingPicksAPictureAndItsQuarterTurns)
{
    struct Case {
        float fHeading;
        U32 icon;
        U32 turns;
    };
    // The values fit nine pictures at steps of 10 degrees, turned by quarters, with halves rounded
    // up. 95 rounds to step 10, which is one turn of nine steps and picture 1. 84 rounds to step 8
    // and needs no turn, 85 to step 9 and so one turn. 356 rounds to step 36, a full circle, and
    // comes back to 0.
    const Case cases[] = {{95.0f, 1, 1}, {356.0f, 0, 0}, {0.0f, 0, 0},   {84.0f, 8, 0},
                          {85.0f, 0, 1}, {175.0f, 0, 2}, {270.0f, 0, 3}, {354.0f, 8, 3}};
    for (const Case& c : cases) {
        // Start values that are no valid result, so an output left unwritten is noticed.
        U32 icon = 99, turns = 99;
        T_NAV_vBoatIconOfHeading(c.fHeading, &icon, &turns);
        EXPECT_EQ(icon, c.icon) << c.fHeading;
        EXPECT_EQ(turns, c.turns) << c.fHeading;
    }
}

class Boat : public Overlays {
protected:
    void SetUp() override
    {
        Overlays::SetUp();
        // These tests compare pixels, so the real painters replace the recorders that the base
        // set-up installed.
        g_tNavOverlayRenderers = g_ctNavDefaultOverlayRenderers;
        setU32("SCCP", 2);
        setU32("SCOR", 0);
    }
};

TEST_F(Boat, BelowWalkingPaceAnOrdinaryReceiverShowsTheStationaryIconAndACompassTurnsTheIcon)
{
    setFloat("ISOG", 0.2f);
    setU32("GPSC", 1);
    Pane p;
    // This heading must have no effect in the first part: the stationary icon is drawn upright.
    p.nvi.fBoatHeading = 95.0f;
    T_NAV_vRenderBoat(&p.nvi);
    Pane q;
    const POINT B = q.nvi.CenterOffset;
    POINT at = {B.x - 16 / 2 - 1, B.y - 16 / 2};
    G_ICON_vPut(q.bitmap(), &boat_icon_stationary, &at);
    EXPECT_EQ(p.drawn(), q.drawn()) << "the icon alone: no projection line";

    setU32("GPSC", GPS_TYPE_COMPASS);
    // At the same low speed a compass receiver still has a usable heading, so the boat gets its
    // ordinary icon. 95 degrees means picture 1 with one quarter turn.
    setFloat("IHDC", 95.0f);
    Pane c;
    c.nvi.fBoatHeading = 200.0f; // the compass wins
    T_NAV_vRenderBoat(&c.nvi);
    Pane e;
    const ICON* icon = g_NAV_BoatIcons[1];
    // After a quarter turn width and height change places, so half the height is taken off x and
    // half the width is added to y.
    POINT a = {B.x - icon->nHeight / 2, B.y + icon->nWidth / 2 - 1};
    G_ICON_vPutRotated(e.bitmap(), icon, &a, G_ICON_ROTATE_90);
    EXPECT_EQ(c.drawn(), e.drawn());
}

TEST_F(Boat, TheIconSizeFollowsTheScale)
{
    setFloat("ISOG", 3.0f);
    // Takes the projection away, so the icon is all there is to compare.
    setU32("SCCP", 0);
    struct Case {
        S32 scale;
        const ICON* icon;
    };
    // The cases stand on both sides of each change of size: 13 is the last with the large icon, 14
    // to 21 use the medium one, and 22 is the first with the small one.
    for (const Case c : {Case{13, g_NAV_BoatIcons[0]}, Case{14, g_NAV_BoatIconsMedium[0]},
                         Case{21, g_NAV_BoatIconsMedium[0]}, Case{22, g_NAV_BoatIconsSmall[0]}}) {
        // Halves the pixels per metre for each step of scale above 12, so the view agrees with the
        // scale number.
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1 >> (c.scale - 12), c.scale);
        T_NAV_vRenderBoat(&p.nvi);
        Pane q;
        const POINT B = q.nvi.CenterOffset;
        POINT at = {B.x + 1 - c.icon->nWidth / 2, B.y - c.icon->nHeight / 2};
        G_ICON_vPut(q.bitmap(), c.icon, &at);
        EXPECT_EQ(p.drawn(), q.drawn()) << c.scale;
    }
}

TEST_F(Boat, ABoatOutsideTheBoxDrawsOnlyTheCursorLineTowardIt)
{
    setFloat("ISOG", 3.0f);
    Pane p;
    p.nvi.ptBoatMM = p.mm(5000, 0); // 5000 pixels east
    T_NAV_vRenderBoat(&p.nvi);
    // The pane stays empty here, so the second drawing can go onto it without a clear.
    EXPECT_TRUE(p.drawn().empty());
    p.nvi.bCursorActive = TRUE;
    T_NAV_vRenderBoat(&p.nvi);
    EXPECT_EQ(p.count(AHEAD), p.drawn().size()) << "only the cursor line's colour";
    // The boat is due east, so the line is level. It runs from the centre at (400, 300) to the
    // right edge, and the point two rows lower proves that it is a thin line and not a filled
    // area.
    EXPECT_EQ(p.at(799, 300), AHEAD);
    EXPECT_EQ(p.at(400, 300), AHEAD);
    EXPECT_NE(p.at(400, 302), AHEAD);
}

TEST_F(Boat, MarkersAtAScaleOfSevenOrLessStandOnTheBoat)
{
    setFloat("ISOG", 3.0f);
    setU32("SCCP", 3);
    // The ticks are found again by their colour alone, so their table entry is changed for the
    // test.
    const COLOR tick = 0x07FF; // a colour nothing else on the pane has
    COLOR saved = 0;
    COLOR_vFetchColorTableSection(32, 1, &saved);
    COLOR_vSetColorTableSection(32, 1, &tick);
    // The colour table is shared by the whole program. The destructor puts the entry back on each
    // way out of the test.
    struct Restore {
        COLOR c;
        ~Restore() { COLOR_vSetColorTableSection(32, 1, &c); }
    } restore{saved};
    for (S32 scale : {7, 12}) {
        // Both cases use the same pixels per metre. The scale number is the one difference, so it
        // must be what moves the ticks.
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1 / 8, scale);
        p.nvi.fBoatHeading = 0.0f;
        T_NAV_vRenderBoat(&p.nvi);
        // Greatest distance of a tick pixel from the boat's row, 300. At heading 0 the ticks
        // spread upward, so the vertical distance is enough.
        S32 far = 0;
        for (const auto& px : p.drawn())
            if (p.at(px.first, px.second) == tick)
                far = std::max<S32>(far, std::abs(px.second - 300));
        if (scale == 7)
            EXPECT_LE(far, 2) << "every tick crosses the boat";
        else
            EXPECT_GT(far, 10) << "ticks stand ahead of the boat";
    }
}

TEST(BoatMarkers, TimesAndDistancesOfTheMarkers)
{
    // There is no fixture here, so the test brings up the database and the unit conversion itself
    // before the first call.
    navt::unitRoot();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    char text[16];
    // 1 statute mile at 1 m/s: 26.8 minutes.
    T_NAV_vFormatMarkerTime(1.0f, 1.0f, text, sizeof text);
    // 1609.344 m at 1 m/s is 1609 seconds, and divided by 60 that is 26.8.
    EXPECT_STREQ(text, "26.8");
    T_NAV_vFormatMarkerTime(1.0f, 0.0f, text, sizeof text);
    // A speed of zero is caught and gives "0.0" instead of a division by zero.
    EXPECT_STREQ(text, "0.0");
    // 1400 minutes at 0.3 m/s: 15.66 miles.
    T_NAV_vFormatMarkerTime(15.7f, 0.3f, text, sizeof text);
    // 15.7 miles at 0.3 m/s come to about 1404 minutes, past the limit of 1400; 15.6 miles are
    // 1394.8 and still printed as a number.
    EXPECT_STREQ(text, ">1 Day");
    T_NAV_vFormatMarkerTime(15.6f, 0.3f, text, sizeof text);
    EXPECT_STREQ(text, "1394.8");
    T_NAV_vFormatMarkerTime(4 * 500.0f, 3.0f, text, sizeof text);
    EXPECT_STREQ(text, ">1 Day");

    struct Case {
        U32 units;
        float d;
        float step;
        const char* value;
        const char* unit;
    };
    // Distances go in as statute miles whatever the unit setting is. 0.0625 miles are 330 ft or
    // 100.6 m, shown as 101; 2 miles are 1.74 nm, shown as 1.7; 60 miles with a step of 15 are
    // 96.6 km, shown as 97 without a decimal. An unknown unit leaves the number as it is.
    const Case cases[] = {
        {U_STAT_MILES, 0.0625f, 0.0625f, "330", "ft"}, {U_STAT_MILES, 2.0f, 1.0f, "2.0", "sm"},
        {U_NAUT_MILES, 2.0f, 1.0f, "1.7", "nm"},       {U_NAUT_MILES_FT, 0.0625f, 0.0625f, "330", "ft"},
        {U_KM, 0.0625f, 0.0625f, "101", "m"},          {U_KM, 60.0f, 15.0f, "97", "km"},
        {U_NAUT_MILES_M, 0.0625f, 0.0625f, "101", "m"}, {99, 3.0f, 1.0f, "3.0", "Unknown"},
    };
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueU32(FCID("SUDS"), c.units, P_NORMAL);
        // Reset for each case, so a unit text from the case before cannot be taken for this one's.
        const char* unit = nullptr;
        T_NAV_vFormatMarkerDistance(c.d, c.step, text, sizeof text, &unit);
        EXPECT_STREQ(text, c.value) << c.units;
        EXPECT_STREQ(unit, c.unit) << c.units;
    }
}

// ---- The highway compass and overlay ----

class Highway : public Overlays {
protected:
    void SetUp() override
    {
        Overlays::SetUp();
        // The boat's model is projected with the chart's perspective scale.
        navchart::install();
        g_tNavOverlayRenderers = g_ctNavDefaultOverlayRenderers;
        // The pane is built with the fixture, before SetUp, so the view is filled in here. Eye
        // offset and pixels per metre come from the same scale number and have to change together
        // with it.
        p.nvi.nChartScale = 12;
        p.nvi.nEyeOffsetMM = navfake3d::eyeOffsetMM(12);
        p.nvi.nPixelsPerMMM = navfake3d::pixelsPerMMM(12);
        p.nvi.nHorizonMM = 4 * p.nvi.nEyeOffsetMM;
        p.nvi.CenterOffset = {400, 450};
    }
    Pane p;
};

TEST_F(Highway, AtHeadingZeroThePostsRunFrom320To40WithTheNorthLetter)
{
    NAV_COMPASS_POST posts[NAV_COMPASS_POSTS];
    T_NAV_vHighwayCompassPosts(&p.nvi, posts);
    std::vector<std::string> labels;
    for (U32 i = 0; i < NAV_COMPASS_POSTS; ++i) {
        // Post 0 is at 320 and each next one 5 degrees on. Post 8 would be 360 and wraps to 0;
        // post 16 is at 40.
        EXPECT_EQ(posts[i].nLabelAngle, (320 + 5 * (S32)i) % 360);
        EXPECT_EQ(posts[i].nTrueBearing, posts[i].nLabelAngle);
        // Large posts stand at multiples of 15 degrees and carry a text, with the letter "N" in
        // place of a number at 0.
        if (posts[i].bLarge)
            labels.push_back(posts[i].acLabel);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"330", "345", "N", "015", "030"}));
    EXPECT_TRUE(posts[8].bVisible) << "the post ahead";
    EXPECT_FALSE(posts[0].bVisible) << "40 degrees off lies outside the side lines";

    // Magnetic with 10 degrees east: labels in magnetic, posts at true.
    setU32("SUHD", U_DEG_MAGNETIC);
    setFloat("IMGV", 10.0f);
    // The heading is true: 10 degrees true with 10 degrees east is 0 magnetic, so the post ahead
    // is labelled north and has the true bearing 10.
    p.nvi.fHeading = 10.0f;
    T_NAV_vHighwayCompassPosts(&p.nvi, posts);
    EXPECT_EQ(posts[8].nLabelAngle, 0);
    EXPECT_STREQ(posts[8].acLabel, "N");
    EXPECT_EQ(posts[8].nTrueBearing, 10);
    EXPECT_EQ(posts[0].nLabelAngle, 320);
    EXPECT_EQ(posts[0].nTrueBearing, 330);
}

TEST_F(Highway, HiddenWaypointsShowInPerspectiveOnlyWhileTemporary)
{
    // Distances are given in eye offsets, which puts E ahead of the viewer and -10 * E well behind
    // at whatever scale is used.
    const S32 E = p.nvi.nEyeOffsetMM;
    struct Case {
        const char* name;
        S32 north;
        U8 status;
        bool hidden;
        bool shown;
    };
    const Case cases[] = {
        {"HidPerm", E, WP_STATUS_PERMANENT, true, false}, {"HidTemp", E, WP_STATUS_TEMPORARY, true, true},
        {"Temp", E, WP_STATUS_TEMPORARY, false, true},    {"Behind", -10 * E, WP_STATUS_TEMPORARY, false, false},
        {"NoGroup", E, WP_STATUS_PERMANENT, false, false},
    };
    // One at a time, so that no name is drawn over another: found once in
    // the picture in the temporary pins' colour, or nowhere in either pin
    // colour.
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    for (const Case& c : cases) {
        T_NAV_TWR_vClearTables();
        // The hidden flag is set on the placed waypoint before the hash is built.
        place(0, p.mm(0, c.north), c.name, c.status).bHide = c.hidden;
        rehash();
        p.bitmap().clear();
        T_NAV_vDrawHighwayOverlay(&p.nvi);
        if (c.shown) {
            // Exactly one match: the name is drawn, and not drawn twice.
            EXPECT_EQ(anchorsShowing(p, c.name, font, entry(99)).size(), 1u) << c.name;
            continue;
        }
        // A name painted in the other pin colour would be wrong as well, so absence is tested in
        // both.
        for (COLOR colour : {entry(98), entry(99)})
            EXPECT_TRUE(anchorsShowing(p, c.name, font, colour).empty()) << c.name;
    }
}

TEST_F(Highway, NoArrivalCircleOrCorridorWhileAManOverboardWaypointExists)
{
    const S32 E = p.nvi.nEyeOffsetMM;
    // The leg begins behind the boat and ends two eye offsets ahead, so it passes through the
    // view.
    place(0, p.mm(0, -E / 4), "From", WP_STATUS_TEMPORARY);
    place(1, p.mm(0, 2 * E), "To", WP_STATUS_TEMPORARY);
    rehash();
    s_tNavRoute.CurrentRoute.nCount = 2;
    s_tNavRoute.CurrentRoute.anWaypoint[0] = 0;
    s_tNavRoute.CurrentRoute.anWaypoint[1] = 1;
    setU32("INIP", 1);
    setFloat("SNAO", 10.0f);
    setFloat("SNAA", 10.0f);
    setBool("CCNC", false);
    T_NAV_vDrawHighwayOverlay(&p.nvi);
    // This first picture shows that the limits are drawn at all; without it the 0 further down
    // would prove nothing.
    EXPECT_GT(p.count(FINAL), 50u) << "circle and corridor in the limits' colour";

    Pane q = Pane();
    q.nvi = p.nvi;
    // The copied view still points into p's bitmap, and so does its graphics context. Both must be
    // directed to q's own, or the overlay would be painted on p and the count of 0 would hold for
    // a pane nobody drew on.
    q.nvi.pBitmap = q.bitmap();
    gr_InitGC(&q.nvi.GrContext, PIXELDIM{800, 600}, (VSCREENPTR)q.bitmap()->pBuffer);
    T_NAV_vSetMOBWaypoint(1);
    T_NAV_vDrawHighwayOverlay(&q.nvi);
    EXPECT_EQ(q.count(FINAL), 0u);
    // The mark is shared navigation state and would suppress the limits in later tests.
    T_NAV_vSetMOBWaypoint(NAV_NO_MOB_WAYPOINT);
}

TEST_F(Highway, TheOverlayHoldsTheDataLockUntilTheBoat)
{
    // recorders() fills the whole table, so the two painters that also report the lock have to be
    // set after it.
    g_tNavOverlayRenderers = recorders();
    g_tNavOverlayRenderers.pfnRenderPerspectiveBoat = [](NAV_VIEW_INFO*) {
        note(std::string("p boat") + (L_MUTEX_GetOwnerTaskID(RES_NAV_DATA) == TASK_MAINTHREAD ? " locked" : ""));
    };
    g_tNavOverlayRenderers.pfnRenderPerspectiveTrack = [](TRACK*, NAV_VIEW_INFO*, BOOLEAN bCurrent, U32, U32) {
        note(std::string("p track ") + (bCurrent ? "1" : "0") +
             (L_MUTEX_GetOwnerTaskID(RES_NAV_DATA) == TASK_MAINTHREAD ? " locked" : ""));
    };
    T_NAV_vDrawHighwayOverlay(&p.nvi);
    const auto log = takeLog();
    // back() on an empty vector is undefined, so the test stops here if nothing was drawn.
    ASSERT_FALSE(log.empty());
    // The boat is the last line and lacks " locked", while the track line below has it: the lock
    // is given back between the two.
    EXPECT_EQ(log.back(), "p boat");
    EXPECT_EQ(only(log, "p track"), (std::vector<std::string>{"p track 1 locked"}));
}

// ---- Sweep and radar ----

TEST_F(Overlays, OnRadarThePositionHoldWaypointNeedsAConnectedRemote)
{
    Pane p;
    place(0, p.mm(10, 0), "A", WP_STATUS_TEMPORARY);
    place(1, p.mm(20, 0), "Hold", WP_STATUS_TEMPORARY);
    rehash();
    setU32("IPSL", 1);
    for (bool bRemote : {false, true}) {
        setBool("SIUF", bRemote);
        T_NAV_vDrawRadarOverlay(&p.nvi, TRUE, FALSE);
        const auto log = takeLog();
        // Slot 1 is missing from the ordinary pass in both rounds. With the remote connected it
        // comes once, after the others and without the duplicate check.
        std::vector<std::string> expected = {"wp 0 - 1 1"};
        if (bRemote)
            expected.push_back("wp 1 - 1 0");
        EXPECT_EQ(only(log, "wp"), expected) << bRemote;
        EXPECT_EQ(only(log, "cursor"), (std::vector<std::string>{"cursor rumbrel 1", "cursor wp 1"}));
        // The radar overlay starts with the target; AIS on radar has a pass of its own.
        EXPECT_EQ(log.front(), "target 1");
    }
}

TEST_F(Overlays, TheRadarAisOverlayTakesTheLockAndDrawsOnlyWhenShown)
{
    Pane p;
    std::vector<ais_DeviceInfo> pool(2);
    pool[0].aisInfo.MMSI = 5;
    pool[1].aisInfo.MMSI = 6;
    navw::setAisTargets(pool);
    setBool("SAIS", true);
    T_NAV_vDrawRadarAisOverlay(&p.nvi);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"ais 5 1", "ais 6 1"}));
    setBool("SAIS", false);
    T_NAV_vDrawRadarAisOverlay(&p.nvi);
    EXPECT_TRUE(takeLog().empty());
}

TEST(RadarDistance, EqualPointsAreZeroApartAndAKilometreIsAKilometre)
{
    U_CONVERT_vInitialiseConversionUtility();
    const POINT a = {100000, 6000000};
    // Compared exactly: for equal points the result must be 0 itself and not a small rounding
    // remainder.
    EXPECT_EQ(T_NAV_fRadarDistanceBetweenPoints(&a, &a), 0.0f);
    POSITION pos;
    nv_MeterToDegr(&a, &pos);
    // The step is made in degrees, so its length on the ground is known without the function under
    // test: a minute of latitude is about 1852 m. The tolerance covers how that length varies with
    // latitude.
    pos.lat += 1.0 / 60.0; // one nautical mile north
    POINT c;
    nv_DegrToMeter(&pos, &c);
    EXPECT_NEAR(T_NAV_fRadarDistanceBetweenPoints(&a, &c), 1852.0f, 10.0f);
}

// ---- Pictures with the real painters ----

TEST_F(Overlays, AChartPaneLooksRight)
{
    g_tNavOverlayRenderers = g_ctNavDefaultOverlayRenderers;
    setU32("SUDS", U_KM);
    setBool("SNWP", true);
    setFloat("ISPD", 2.0f);
    setFloat("ISOG", 2.0f);
    setU32("SCCP", 3);
    setU32("SCOR", 0);
    setBool("SNUP", true);
    setBool("ICAC", false);
    setBool("SCTV", true);
    setU32("SNCP", TRACK_STYLE_WIDE_LINE);
    setU32("SNCC", 7);
    // Half a pixel per metre, so the positions below, up to 600 m from the centre, still fall on
    // the pane.
    Pane p(POINT{0, EXACT_Y}, PX_PER_M_1 / 2, 12);
    p.nvi.ptBoatMM = p.mm(-300, -250);
    p.nvi.fBoatHeading = 45.0f;
    place(0, p.mm(-150, -100), "Start", WP_STATUS_PERMANENT);
    place(1, p.mm(150, 50), "Point", WP_STATUS_TEMPORARY);
    place(2, p.mm(300, 300), "Reef", WP_STATUS_TEMPORARY);
    place(3, p.mm(-400, 250), "Stump", WP_STATUS_TEMPORARY);
    rehash();
    route(0, "Loop", {3, 1});
    // The current track is shared state: emptied here to start clean, and again after the drawing
    // so that its points do not reach other tests.
    U_NAV_vClearTrack(&s_tNavTrack.CurrentTrack);
    // A track with a slight zigzag that comes up to the boat: the last point is (-300, -230), 20 m
    // north of it.
    for (S32 i = 0; i < 6; ++i)
        U_NAV_vAddTrackPoint(&s_tNavTrack.CurrentTrack, p.mm(-600 + 60 * i, -500 + 50 * i + (i % 2) * 20), 0, FALSE);
    s_tNavRoute.CurrentRoute.nCount = 3;
    s_tNavRoute.CurrentRoute.anWaypoint[0] = 0;
    s_tNavRoute.CurrentRoute.anWaypoint[1] = 1;
    s_tNavRoute.CurrentRoute.anWaypoint[2] = 2;
    // The route's waypoint slots and its list of points are stored separately, so the points are
    // entered again at the same positions and in the same order.
    T_NAV_vClearRoutePoint();
    T_NAV_vAddRoutePoint(p.mm(-150, -100));
    T_NAV_vAddRoutePoint(p.mm(150, 50));
    T_NAV_vAddRoutePoint(p.mm(300, 300));
    // Index 1 is the second point, so the leg being travelled is the one from "Start" to "Point".
    s_tNavRoute.nRoutePointTarget = 1;
    setU32("INIP", 1);
    T_NAV_vDrawChartOverlay(&p.nvi, TRUE, FALSE);
    U_NAV_vClearTrack(&s_tNavTrack.CurrentTrack);
    expectGolden(p.bitmap(), "nav_chart_overlay");
}

TEST_F(Highway, APerspectivePaneLooksRight)
{
    const S32 E = p.nvi.nEyeOffsetMM;
    setU32("SPAL", 0);
    place(0, p.mm(-E / 2, -E / 4), "From", WP_STATUS_TEMPORARY);
    place(1, p.mm(E / 2, 2 * E), "Marker", WP_STATUS_TEMPORARY);
    place(2, p.mm(-E, E), "Rock", WP_STATUS_TEMPORARY);
    rehash();
    s_tNavRoute.CurrentRoute.nCount = 2;
    s_tNavRoute.CurrentRoute.anWaypoint[0] = 0;
    s_tNavRoute.CurrentRoute.anWaypoint[1] = 1;
    T_NAV_vClearRoutePoint();
    // The same two positions as waypoints 0 and 1, since the point list is not derived from the
    // slots here.
    T_NAV_vAddRoutePoint(p.mm(-E / 2, -E / 4));
    T_NAV_vAddRoutePoint(p.mm(E / 2, 2 * E));
    s_tNavRoute.nRoutePointTarget = 1;
    setU32("INIP", 1);
    setFloat("SNAO", 5.0f);
    setFloat("SNAA", 0.0f);
    setBool("CCNC", false);
    // The compass goes first, so whatever the overlay draws covers it.
    T_NAV_vDrawHighwayCompass(&p.nvi);
    T_NAV_vDrawHighwayOverlay(&p.nvi);
    expectGolden(p.bitmap(), "nav_highway_overlay");
}

} // namespace

// ---- Saved tracks and the selection preview ----

namespace {

// Tracks of a few metre steps from `from`, stored with their file.
S32 storeTrack(POINT from, const char* name)
{
    auto t = std::make_unique<TRACK>();
    U_NAV_vClearTrack(t.get());
    for (S32 i = 0; i < 5; ++i)
        U_NAV_vAddTrackPoint(t.get(), {from.x + 10 * i, from.y + 5 * i}, 0, FALSE);
    // Returns the slot the track was stored in. The callers check it, because their later calls
    // address the track by that number.
    return T_NAV_nAddTrack(t.get(), 1000, name, TRUE);
}

class StoredOverlays : public Overlays {
protected:
    void SetUp() override
    {
        Overlays::SetUp();
        // Makes the item folders, without which the tracks could not be written to their files.
        T_NAV_NVRAM_vInit();
        // A recorder that also gives the track's name and adds " loaded" while the main thread
        // holds RES_LOADED_TRACK. That suffix tells a track drawn from the shared load buffer from
        // one drawn from a kept copy.
        g_tNavOverlayRenderers.pfnRenderTrack = [](TRACK* t, NAV_VIEW_INFO*, BOOLEAN bCurrent, U32 style, U32 colour,
                                                   BOOLEAN bRadar) {
            note("track " + std::string(t->sName, strnlen(t->sName, TRACK_NAME_CHARS)) + " " + b(bCurrent) + " " +
                 std::to_string(style) + " " + std::to_string(colour) + " " + b(bRadar) +
                 (L_MUTEX_GetOwnerTaskID(RES_LOADED_TRACK) == TASK_MAINTHREAD ? " loaded" : ""));
        };
    }
};

} // namespace

// Follows one cache through its life: the first pass loads, a repeated pass uses the kept decode,
// and a rename or a new track in the same slot makes it load again.
TEST_F(StoredOverlays, TheSavedTrackPassLoadsDrawsAndReleasesEachVisibleTrackNearTheView)
{
    Pane p;
    ASSERT_EQ(storeTrack(p.mm(10, 10), "Near"), 0);
    ASSERT_EQ(storeTrack(p.mm(-20, 0), "Hidden"), 1);
    ASSERT_EQ(storeTrack(p.mm(100000, 0), "Far"), 2);
    ASSERT_EQ(storeTrack(p.mm(0, -300), "South"), 3);
    // Four tracks, two of which are left out: slot 1 because it is hidden and slot 2 because it is
    // 100 km away.
    T_NAV_vSetTrackVisibility(1, FALSE);
    ASSERT_TRUE(T_NAV_bSetTrackStyle(3, TRACK_STYLE_THIN_LINE));
    ASSERT_TRUE(T_NAV_bSetTrackColor(3, 5));
    ASSERT_TRUE(T_NAV_bSetTrackStyle(0, TRACK_STYLE_SHORT_DASHED_LINE));
    ASSERT_TRUE(T_NAV_bSetTrackColor(0, 9));

    T_NAV_vRenderSavedTracks(&p.nvi, FALSE);
    // Both were loaded under the lock, each with the style and colour set for its own slot.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"track Near 0 1 9 0 loaded", "track South 0 2 5 0 loaded"}));
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_LOADED_TRACK), 0) << "released";
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_NAV_DATA), 0);

    // Radar limits by its float scale: 800 pixels at 4 pixels a metre
    // leaves the track 300 m south out. A track drawn before is drawn from
    // its kept decode, without loading it again.
    p.nvi.fPixelsPerMM = 4.0f;
    T_NAV_vRenderSavedTracks(&p.nvi, TRUE);
    // The missing " loaded" shows that the file was not read again.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"track Near 0 1 9 1"}));

    // A changed track (here renamed) is loaded afresh.
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL); // the rename reaches the file
    T_NAV_vRenameTrack(0, "Renamed");
    T_NAV_vRenderSavedTracks(&p.nvi, TRUE);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"track Renamed 0 1 9 1 loaded"}));
    // So is a track whose slot was emptied and filled again.
    T_NAV_vDeleteTrack(0, TRUE);
    // The new track gets slot 0 again, so a copy kept by slot number alone would show the deleted
    // one.
    ASSERT_EQ(storeTrack(p.mm(12, 10), "Again"), 0);
    T_NAV_vRenderSavedTracks(&p.nvi, TRUE);
    EXPECT_EQ(takeLog().size(), 1u);
    T_NAV_vRenderSavedTracks(&p.nvi, TRUE);
    const auto again = takeLog();
    ASSERT_EQ(again.size(), 1u);
    // Only the start of the line is compared: the name must be the new track's, while the rest of
    // the line is left open here.
    EXPECT_EQ(again[0].rfind("track Again", 0), 0u);

    // Nothing in the store demonstration.
    navchart::install();
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_POINT_OF_SALE, P_NORMAL);
    setBool("IPCG", true);
    T_NAV_vRenderSavedTracks(&p.nvi, FALSE);
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(StoredOverlays, TheSelectionPreviewDrawsTheBoatThenEachKnownItemOfTheList)
{
    Pane p;
    // Permanent and in no group, so the chart overlay would leave it out; the preview draws it
    // because it is in the list.
    place(7, p.mm(10, 0), "W7", WP_STATUS_PERMANENT);
    rehash();
    route(2, "R2", {7});
    ASSERT_EQ(storeTrack(p.mm(0, 0), "T0"), 0);
    ASSERT_TRUE(T_NAV_bSetTrackStyle(0, TRACK_STYLE_WIDE_LINE));
    ASSERT_TRUE(T_NAV_bSetTrackColor(0, 11));
    RUMBREL* r = T_NAV_pGetRumbrel(3);
    r->nCount = 2;
    memcpy(r->sName, "M3", 2);
    // The unit id is already in its place within a track link, from bit 6 up, so adding 64 gives
    // the id of another unit.
    const U16 unit = T_NAV_GROUP_DATA_u16Getu7UnitID();
    // The high bits give the kind of item: none for a waypoint, 0x8800 for a route, 0x8000 with
    // the unit id for a track and 0x4C00 for a rumbrel. 0xFFFF ends the list, so the route after
    // it must not be drawn a second time.
    const U16 list[] = {7,
                        0x8800 | 2,
                        (U16)(0x8000 | unit | 0),
                        (U16)(0x8000 | ((unit + 64) & 0x17C0) | 0), // another unit's track
                        0x4C00 | 3,
                        2999 + 1, // past the waypoint slots
                        0x8800 | 50,
                        0xC005,   // a group
                        0xFFFF,
                        0x8800 | 2};
    T_NAV_vDrawChartTwrSelected(&p.nvi, list);
    // The waypoint without a neighbour's room ("-"): its name is never cut
    // short in the preview.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"boat locked", "wp 7 - 0 0", "popup route R2",
                                                   "track T0 0 3 11 0 loaded", "rumbrel M3 0110"}));
    T_NAV_vDrawChartTwrSelected(&p.nvi, nullptr);
    // Without a list the boat is still drawn, and unlike in the chart overlay it is painted while
    // the data lock is held.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"boat locked"}));
}

TEST_F(Overlays, DeletingTheTravelledRouteFromTheMenuEndsNavigation)
{
    Pane p;
    place(0, p.mm(10, 0), "A", WP_STATUS_TEMPORARY);
    place(1, p.mm(20, 0), "B", WP_STATUS_TEMPORARY);
    rehash();
    ROUTE& travelled = route(0, "Trip", {0, 1});
    // The same two waypoints in reverse, so neither their number nor the set of them is enough to
    // take this route for the travelled one.
    ROUTE& other = route(1, "Other", {1, 0});
    // Navigation works on its own copy of the route, not on the slot, so the deletion has to
    // recognise the copy.
    s_tNavRoute.CurrentRoute = travelled;
    setU32("INIP", 1);
    // Starts at 0, so a failed first fetch cannot pass for the expected 1. The second fetch starts
    // from that 1 in the same way and expects 0.
    U32 inip = 0;
    T_NAV_vDeleteRouteMenuInSkelvinMenu(&other);
    H_DATABASE_bFetchU32(FCID("INIP"), &inip, nullptr, nullptr);
    EXPECT_EQ(inip, 1u) << "another route leaves navigation alone";
    T_NAV_vDeleteRouteMenuInSkelvinMenu(&travelled);
    H_DATABASE_bFetchU32(FCID("INIP"), &inip, nullptr, nullptr);
    EXPECT_EQ(inip, 0u);
}
