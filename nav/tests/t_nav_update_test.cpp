// The navigation update: readouts of one tick, the arrival, passing,
// off-course and drift decisions handed to the alarms, the AIS walk, the
// leg restart and the cursor readouts.
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_mob.h"
#include "nav/tests/nav_core_world.h"

#include "kernel/l_mutex.h"
#include "store/h_system_state.h"

#include <string>
#include <utility>

namespace {

using namespace navw;

// The three points lie on one meridian, so every leg runs due north. at() takes metres east and
// north, which makes a positive east value an offset to the right of the course.
const POINT A = at(0, 0);
const POINT B = at(0, 2000); // 2 km north of A
const POINT C = at(0, 4000);

// Runs one update on the calling thread. Tests that need time to pass advance the test clock
// themselves before calling it.
void tick()
{
    T_NAV_vHandleUpdateTimer();
}

// ---- Readouts ----

TEST_F(NavCore, ReadoutsFollowTheBoatAgainstTheLeg)
{
    struct Row {
        const char* name;
        double east, north; // boat
        float heading;
        double xte;  // expected, metres
        bool closing;
    };
    const Row rows[] = {
        {"on the leg line", 0, 500, 0, 0, true},
        {"right of the leg course", 100, 500, 0, 100, true},
        {"left of the leg course", -100, 500, 0, -100, true},
        {"heading away from the destination", 0, 500, 180, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The framework has already run SetUp once before the body. Calling it again gives each
        // row a fresh world, so nothing written by the row before can satisfy a check here.
        SetUp();
        navigate({A, B});
        const POINT boat = at(r.east, r.north);
        boatAt(boat);
        setF("IHDG", r.heading);
        tick();

        EXPECT_NEAR(*f("IBRG"), bearing(boat, B), 1e-4);
        EXPECT_NEAR(*f("IDTG"), distance(boat, B), 0.01);
        EXPECT_NEAR(*f("IXTE"), r.xte, 1.5);
        // The 1.5 m tolerance serves the 100 m offsets. On the line the error must stay within 5
        // cm.
        if (r.xte == 0) {
            EXPECT_NEAR(*f("IXTE"), 0.0, 0.05);
        }
        if (r.closing) {
            // The boat's speed is 5. In the offset rows it is 100 m off the line with 1500 m to
            // go, so the course to B differs from the heading by about 3.8 degrees and the closing
            // speed is 5 * cos(3.8°), about 4.99.
            EXPECT_GT(*f("IDCV"), 4.9f);
            // The arrival time is checked against the time to go that was read back, not a
            // recomputed one, so the two readouts must agree to the second.
            const S32 ttg = *s("ITTG");
            EXPECT_NEAR(ttg, distance(boat, B) / *f("IDCV"), 1.0);
            EXPECT_EQ(*u("IETA"), T0 + (U32)ttg);
            EXPECT_EQ(*s("ITTF"), ttg) << "one leg: the final point is the destination";
        } else {
            EXPECT_LT(*f("IDCV"), -4.9f);
            // A boat that is opening the distance has no time to go. The signed readouts then hold
            // -1 and the unsigned arrival times hold the same bit pattern, all ones.
            EXPECT_EQ(*s("ITTG"), -1);
            EXPECT_EQ(*u("IETA"), 0xFFFFFFFFu);
            EXPECT_EQ(*s("ITTF"), -1);
            EXPECT_EQ(*u("IETF"), 0xFFFFFFFFu);
        }
    }
}

TEST_F(NavCore, TimeToGoEndsJustShortOfOneHundredHours)
{
    // One hundred hours are 360000 s. 359940 s is 99 h 59 min and already counts as no time, so
    // 359939 s is the longest time reported.
    const struct {
        U32 seconds;
        S32 ttg;
    } rows[] = {{359939, 359939}, {359940, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seconds);
        SetUp();
        navigate({A, B});
        const POINT boat = at(0, 500);
        boatAt(boat);
        // Heading straight for B makes the closing speed equal to the speed over ground. Setting
        // the speed to distance / seconds then yields the wanted time to go, for example 1500 m /
        // 359940 s, about 0.0042 m/s.
        setF("IHDG", (float)bearing(boat, B));
        setF("ISOG", (float)(distance(boat, B) / r.seconds));
        tick();
        EXPECT_EQ(*s("ITTG"), r.ttg);
        EXPECT_EQ(*u("IETA"), r.ttg == -1 ? 0xFFFFFFFFu : T0 + (U32)r.ttg);
    }
}

TEST_F(NavCore, DistanceTravelledStartsAtTheFirstNavigatingTick)
{
    navigate({A, B});
    boatAt(at(0, 500));
    tick();
    EXPECT_FALSE(f("IDST")) << "the first tick only starts the count";
    boatAt(at(0, 600));
    tick();
    EXPECT_NEAR(*f("IDST"), 100.0, 1.0);
    boatAt(at(0, 650));
    tick();
    EXPECT_NEAR(*f("IDST"), 150.0, 1.5);

    // Navigation ends: the readout keeps its value; the next one starts anew.
    setU("INIP", 0);
    // These 250 m are covered while not navigating and must not enter either count.
    boatAt(at(0, 900));
    tick();
    EXPECT_NEAR(*f("IDST"), 150.0, 1.5);
    // With the old value removed, an entry found after the next tick could only have been written
    // by that tick.
    H_DATABASE_vDeleteEntry(FCID("IDST"));
    setU("INIP", 1);
    tick();
    EXPECT_FALSE(f("IDST"));
    // The new count started at 900 m, so 1000 m gives 100. A count that had carried on would show
    // 150 + 250 + 100 = 500.
    boatAt(at(0, 1000));
    tick();
    EXPECT_NEAR(*f("IDST"), 100.0, 1.0);
}

TEST_F(NavCore, SpeedMadeGoodNeedsSixSecondsAndMoreThanFiveMetres)
{
    // The rows straddle both limits: 5 s against 6 s, and 4 m against 7 m. The last row is 50 m
    // from A but on the wrong side of it, so the distance has to be made towards the destination.
    const struct {
        U32 legSeconds;
        double made; // metres along the leg
        bool written;
    } rows[] = {{5, 100, false}, {6, 100, true}, {100, 4, false}, {100, 7, true}, {100, -50, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.legSeconds << " s, " << r.made << " m");
        SetUp();
        navigate({A, B});
        // Backdating the leg start makes the leg legSeconds old without moving the clock.
        s_tNavRoute.u32TimeOWT = T0 - r.legSeconds;
        // The stale value shows that a tick which cannot give a speed removes the entry instead of
        // leaving the old one standing.
        setF("ISMG", 99.0f);
        boatAt(at(0, r.made));
        tick();
        ASSERT_EQ(f("ISMG").has_value(), r.written);
        if (r.written) {
            // For the second row this is 100 m / 6 s, about 16.7 m/s.
            const double expected = distance(A, at(0, r.made)) / r.legSeconds;
            EXPECT_NEAR(*f("ISMG"), expected, 0.01 * expected);
        }
        // The elapsed time counts from the first navigating tick, so the backdated leg start must
        // not show in it.
        EXPECT_EQ(*s("IETM"), 0) << "the navigation started this tick";
    }
}

TEST_F(NavCore, NoPositionDoesNothingAtAll)
{
    // Each spoil step takes away one thing a usable position needs. A coordinate of exactly 0
    // counts as no position, even though the entry is present and valid.
    const struct {
        const char* name;
        void (*spoil)();
    } rows[] = {
        {"latitude missing", [] { H_DATABASE_vDeleteEntry(FCID("ILAT")); }},
        {"longitude missing", [] { H_DATABASE_vDeleteEntry(FCID("ILON")); }},
        {"latitude not valid", [] { expire("ILAT"); }},
        {"x exactly 0", [] { setS("ILON", 0); }},
        {"y exactly 0", [] { setS("ILAT", 0); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        navigate({A, B});
        setU("CCST", STATE_SIMULATION); // the simulation would move the boat
        // An active cursor with a position would produce ICBH and ICBD if the tick got that far,
        // so their absence below means something.
        setB("ICAC", true);
        setS("ICLT", B.y);
        setS("ICLN", B.x);
        r.spoil();
        T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("probe", 1); // the next counted tick clears it
        // Reading the mails empties the queue, so the mail from setting the note is not taken for
        // one sent by the tick.
        alarmMails();
        tick();
        EXPECT_TRUE(alarmMails().empty()) << "the alarms must not count this tick";
        for (const char* key : {"IBRG", "IDTG", "IXTE", "ICBH", "ICBD", "IETM"})
            EXPECT_FALSE(f(key)) << key;
        EXPECT_EQ(*u("IDTM"), T0);
        EXPECT_EQ(*f("ISOG"), 5.0f);
    }
}

// ---- Decisions ----

TEST_F(NavCore, ContinuousNavigationLatchesAtTheLastPointAndRaisesNoArrival)
{
    // The steps of a run share one world, without SetUp in between. That is what shows the latch:
    // once CCNC is set it stays set when the boat is back at 1500 m or 500 m.
    struct Step {
        double north;
        bool reached; // CCNC
        bool off;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } runs[] = {
        {"entering the radius", {{500, false, false}, {1990, true, false}, {1500, true, false}, {2030, true, false},
                                 {2100, true, true}}},
        {"passing without entering it", {{2030, true, false}, {500, true, false}}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        SetUp();
        navigate({A, B});
        setB("SNCM", true);
        for (const Step& st : run.steps) {
            SCOPED_TRACE(st.north);
            boatAt(at(0, st.north));
            tick();
            EXPECT_EQ(*b("CCNC"), st.reached);
            // Collected at every step, so each count covers the mails of a single tick.
            const auto mails = alarmMails();
            EXPECT_EQ(raised(mails, NAV_ARRIVAL_ALARM), 0u);
            EXPECT_EQ(raised(mails, NAV_PAST_WAYPOINT_ALARM), 0u);
            EXPECT_EQ(raised(mails, NAV_OFF_COURSE_ALARM), st.off ? 1u : 0u);
            // b() yields an optional and is not dereferenced here. The check is that the entries
            // were not written at all, not that they are false.
            EXPECT_FALSE(b("IACE"));
            EXPECT_FALSE(b("IPPD"));
        }
    }
}

TEST_F(NavCore, OrdinaryNavigationArrivesInsideTheRadiusAndPassesBehindThePoint)
{
    // The positions sit 10 m and 30 m from B, on either side of the arrival radius. At 2010 m the
    // boat is both inside the radius and beyond the point, which is the row where both decisions
    // hold.
    const struct {
        double north;
        bool arrival, past, off;
    } rows[] = {{1500, false, false, false}, {1990, true, false, false}, {2010, true, true, false},
                {2030, false, true, false}, {2100, false, true, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.north);
        SetUp();
        navigate({A, B, C});
        boatAt(at(0, r.north));
        tick();
        // Passing wins the shared slot when both hold.
        const auto mails = alarmMails();
        EXPECT_EQ(raised(mails, NAV_PAST_WAYPOINT_ALARM), r.past ? 1u : 0u);
        EXPECT_EQ(raised(mails, NAV_ARRIVAL_ALARM), r.arrival && !r.past ? 1u : 0u);
        EXPECT_EQ(raised(mails, NAV_OFF_COURSE_ALARM), r.off ? 1u : 0u)
            << "past the point is only off course at the last point";
        // The raise mail carries its cancel callback, and calling it does what dismissing the
        // alarm would do.
        if (r.arrival || r.past) {
            // Dismissing it runs the route's step to the next leg.
            lastRaise(mails, r.past ? NAV_PAST_WAYPOINT_ALARM : NAV_ARRIVAL_ALARM).set.pFunctionAlarmCancel();
            EXPECT_EQ(*u("INIP"), 2u) << "the route moved on to its next leg";
        }
        // The flags record both conditions separately. At 2010 m both are true although only the
        // passing alarm was raised.
        EXPECT_EQ(*b("IACE"), r.arrival);
        EXPECT_EQ(*b("IPPD"), r.past);
        // Distance to the final point is the way to B plus the remaining leg. At 1500 m that is
        // 500 + 2000 = 2500 m.
        EXPECT_NEAR(*f("IDTF"), distance(at(0, r.north), B) + distance(B, C), 1.0);
    }
}

TEST_F(NavCore, TrollingMotorRouteArrivesOnlyAtTheLastPointAndNeverPasses)
{
    // inip is the index of the point steered for, so 2 is the last one, C. The fourth row is 30 m
    // beyond C: outside the 20 m radius, yet within the 50 m off-course limit.
    const struct {
        U32 inip;
        double east, north;
        bool arrival, off;
    } rows[] = {
        {1, 0, 1990, false, false}, // inside, but not the last point
        {1, 0, 2030, false, false}, // past: never a passing alarm
        {2, 0, 3990, true, false},
        {2, 0, 4030, false, false},
        {2, 200, 3000, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.inip << " " << r.east << "/" << r.north);
        SetUp();
        navigate({A, B, C}, r.inip);
        setB("IPNO", true);
        setF("SIOC", 50.0f);
        setF("SIAA", 20.0f);
        // If these zeros were used, the off-course row would stay silent, because a limit of 0
        // switches that alarm off.
        setF("SNAO", 0.0f); // the unit's own limits must not count
        setF("SNAA", 0.0f);
        boatAt(at(r.east, r.north));
        tick();
        const auto mails = alarmMails();
        EXPECT_EQ(raised(mails, NAV_ARRIVAL_ALARM), 0u);
        EXPECT_EQ(raised(mails, NAV_PAST_WAYPOINT_ALARM), 0u);
        EXPECT_EQ(raised(mails, NAV_OFF_COURSE_ALARM), 0u);
        EXPECT_EQ(raised(mails, NAV_ST_ARRIVAL_ALARM), r.arrival ? 1u : 0u);
        EXPECT_EQ(raised(mails, NAV_ST_OFFCOURSE_ALARM), r.off ? 1u : 0u);
        EXPECT_EQ(*b("IPPD"), false);
        EXPECT_FALSE(f("IDST")) << "distance travelled counts only for the unit's own navigation";
    }
}

TEST_F(NavCore, OffCourseByCrossTrackErrorOrShortOfTheLegOrigin)
{
    // Being short of the origin counts by its distance along the leg: 100 m before A raises the
    // alarm with no cross-track error at all, while 30 m does not.
    const struct {
        const char* name;
        double east, north;
        bool off;
    } rows[] = {
        {"on the line, between the points", 0, 500, false},
        {"short of the origin by more than the limit", 0, -100, true},
        {"short of the origin within the limit", 0, -30, false},
        {"beyond the limit to the right", 70, 500, true},
        {"beyond the limit to the left", -70, 500, true},
        {"within the limit to the left", -30, 500, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        navigate({A, B});
        boatAt(at(r.east, r.north));
        tick();
        EXPECT_EQ(raised(alarmMails(), NAV_OFF_COURSE_ALARM), r.off ? 1u : 0u);
    }
    SetUp();
    navigate({A, B});
    setF("SNAO", 0.0f);
    boatAt(at(500, 500));
    tick();
    EXPECT_EQ(raised(alarmMails(), NAV_OFF_COURSE_ALARM), 0u) << "a limit of 0 switches the alarm off";
}

TEST_F(NavCore, ManOverboardCountsTimeAndRaisesOnlyDrift)
{
    // In ordinary navigation these positions would lead to arrival, passing and off-course
    // decisions.
    const struct {
        const char* name;
        double east, north;
    } rows[] = {{"inside the radius", 0, 1995}, {"past the point", 0, 2200}, {"far off the line", 300, 1000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        navigate({A, B});
        T_NAV_vSetMOBWaypoint(1);
        s_tNavRoute.u32TimeOWT = T0 - 42;
        // The drift reference is A and the limit is 10 m. Every row is at least 1000 m from A, so
        // the drift alarm is due each time.
        setF("CNDA", 10.0f);
        setS("IDLT", A.y);
        setS("IDLN", A.x);
        boatAt(at(r.east, r.north));
        tick();
        EXPECT_EQ(*f("IVMG"), 0.0f);
        EXPECT_EQ(*u("MOBT"), 42u);
        const auto mails = alarmMails();
        // Checking the total number of mails rules out every other alarm at once, and the assert
        // guards the access to mails[0].
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].cmd, CMD_ID_SET_ALARM);
        EXPECT_EQ(mails[0].priority, NAV_DRIFT_ALARM);
    }
}

TEST_F(NavCore, EveryTickWithAPositionUpdatesTheAlarmsOnceWithTheDrift)
{
    // Each arrange step makes the update take a different way through, most of them cutting it
    // short. The drift check and the note countdown must be reached in all of them.
    const struct {
        const char* name;
        void (*arrange)();
    } rows[] = {
        {"not navigating", [] { setU("INIP", 0); }},
        {"speed missing", [] { H_DATABASE_vDeleteEntry(FCID("ISOG")); }},
        {"heading not valid", [] { expire("IHDG"); }},
        {"continuous-navigation flag missing", [] { H_DATABASE_vDeleteEntry(FCID("CCNC")); }},
        {"destination waypoint missing", [] { T_NAV_pGetWaypoint(1)->u8Status = WP_STATUS_FREE; }},
        {"man overboard", [] { T_NAV_vSetMOBWaypoint(1); }},
        {"navigating", [] {}},
        {"trolling motor navigating", [] { setB("IPNO", true); setF("SIOC", 50); setF("SIAA", 20); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        navigate({A, B});
        setF("CNDA", 50.0f);
        const POINT anchor = at(0, 300);
        setS("IDLT", anchor.y);
        setS("IDLN", anchor.x);
        boatAt(at(0, 400)); // 100 m from the anchor
        r.arrange();
        // A note of two seconds, which the tick a second on leaves and the
        // next one clears: both ticks reach the alarms.
        T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("probe", 2);
        alarmMails();
        L_CLOCK_vAdvanceTestClock(1000);
        tick();
        auto mails = alarmMails();
        EXPECT_EQ(raised(mails, NAV_DRIFT_ALARM), 1u);
        // The note still standing here shows that one tick counts it down once. Two alarm updates
        // in this tick would have cleared it already.
        EXPECT_EQ(cleared(mails, NAV_UI_ALARM), 0u);
        // The boat stays 100 m from the anchor. Raising the limit from 50 m to 150 m is what ends
        // the drift.
        setF("CNDA", 150.0f);
        L_CLOCK_vAdvanceTestClock(1000);
        tick();
        mails = alarmMails();
        EXPECT_EQ(cleared(mails, NAV_DRIFT_ALARM), 1u);
        EXPECT_EQ(cleared(mails, NAV_UI_ALARM), 1u);
    }
}

TEST_F(NavCore, MissingInputsOrDestinationWriteNoReadout)
{
    navigate({A, B});
    T_NAV_pGetWaypoint(1)->u8Status = WP_STATUS_FREE;
    boatAt(at(0, 500));
    tick();
    for (const char* key : {"IBRG", "IDTG", "IXTE", "IDCV"})
        EXPECT_FALSE(f(key)) << key;
    EXPECT_FALSE(s("ITTG"));
}

TEST_F(NavCore, AisTargetTimingOutMidWalkDoesNotHideTheNextOne)
{
    setU("IDTM", T0);
    setB("SAIS", true);
    boatAt(A);
    const S32 fresh = (S32)T0 - 10;
    const S32 stale = (S32)T0 - 2000;
    const S32 edge = (S32)T0 - 959; // kept: one second short of the time-out
    const S32 gone = (S32)T0 - 960; // silent for the whole time-out
    struct Target {
        U32 mmsi;
        S32 lastTime;
    };
    // Order matters. Once target 2 is removed, target 4 sits at index 2, and removing it moves
    // target 5 to index 2. A walk that stepped on regardless would look at 6 next and leave 5 in
    // the list.
    std::vector<ais_DeviceInfo> pool;
    for (const Target& t : {Target{1, fresh}, Target{2, stale}, Target{3, edge}, Target{4, gone},
                            Target{5, stale}, Target{6, fresh}}) {
        ais_DeviceInfo d{};
        d.aisInfo.MMSI = t.mmsi;
        d.ReceiveLastTime = t.lastTime;
        pool.push_back(d);
    }
    // Lists the surviving targets in index order. The scan hands out pointers to shared data, so
    // the values are copied while the mutex is held.
    const auto kept = [] {
        std::vector<std::pair<U32, S32>> v;
        L_MUTEX_LockWait(RES_AIS_DATA);
        ais_DeviceInfo* pTarget = nullptr;
        for (S32 i = 0; T_NMEA_bScanAisPoints(i, &pTarget); ++i)
            v.push_back({pTarget->aisInfo.MMSI, pTarget->ReceiveLastTime});
        L_MUTEX_Unlock(RES_AIS_DATA);
        return v;
    };

    // Two stale targets in a row: the second takes the first's index and
    // is still looked at, as is the fresh one after them.
    navw::setAisTargets(pool);
    tick();
    const std::vector<std::pair<U32, S32>> expected = {{1, fresh}, {3, edge}, {6, fresh}};
    EXPECT_EQ(kept(), expected);
    EXPECT_EQ(raised(alarmMails(), AIS_CPA_ALARM), 0u) << "no target is dangerous yet";

    // The tick above removed three targets, so the full list is put back first.
    navw::setAisTargets(pool);
    setB("SAIS", false);
    tick();
    EXPECT_EQ(kept().size(), pool.size()) << "the walk is off";
}

// ---- The leg restart, the cursor, the zoom hold ----

TEST_F(NavCore, ResetXteMakesTheBoatTheLegStartUnlessTheListIsFull)
{
    // 49 points is the largest list that still takes another one, and 50 is full.
    const struct {
        U32 used;
        bool inserted;
    } rows[] = {{3, true}, {49, true}, {50, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.used);
        SetUp();
        navigate({A, B, C});
        // Distinct values in every slot make a wrong shift or an overwritten entry visible.
        for (U32 i = 0; i < NAV_LEG_POINTS; ++i)
            s_tNavRoute.ptRoutePoint[i] = {(S32)i, -(S32)i};
        s_tNavRoute.nRoutePointUsed = r.used;
        // The boat goes in at the target's index and the points from there on move up one. The
        // target index becomes 2 so that it still names the same point.
        s_tNavRoute.nRoutePointTarget = 1;
        POINT before[NAV_LEG_POINTS];
        memcpy(before, s_tNavRoute.ptRoutePoint, sizeof before);
        const POINT boat = at(300, 700);
        boatAt(boat);

        T_NAV_vResetXTE();

        EXPECT_NEAR(*f("ITRK"), bearing(boat, B), 1e-4) << "the leg course is recalculated in every case";
        EXPECT_TRUE(s_tNavRoute.bRecalculate);
        EXPECT_TRUE(signalled(102));
        if (!r.inserted) {
            EXPECT_EQ(s_tNavRoute.nRoutePointUsed, 50u);
            EXPECT_EQ(s_tNavRoute.nRoutePointTarget, 1u);
            EXPECT_EQ(memcmp(before, s_tNavRoute.ptRoutePoint, sizeof before), 0);
            continue;
        }
        EXPECT_EQ(s_tNavRoute.nRoutePointUsed, r.used + 1);
        EXPECT_EQ(s_tNavRoute.nRoutePointTarget, 2u);
        EXPECT_TRUE(navt::same(s_tNavRoute.ptRoutePoint[0], before[0]));
        EXPECT_TRUE(navt::same(s_tNavRoute.ptRoutePoint[1], boat));
        // With three points used, the old entries 1 and 2 must now be at 2 and 3.
        for (U32 i = 1; i < r.used; ++i)
            EXPECT_TRUE(navt::same(s_tNavRoute.ptRoutePoint[i + 1], before[i])) << i;
    }
}

TEST_F(NavCore, CursorReadoutsFollowAnActiveCursor)
{
    boatAt(A);
    setS("ICLT", B.y);
    setS("ICLN", B.x);
    // No route is set up, so the cursor readouts depend only on the boat, the cursor position and
    // this flag.
    setB("ICAC", false);
    tick();
    EXPECT_FALSE(f("ICBD"));
    setB("ICAC", true);
    tick();
    EXPECT_NEAR(*f("ICBD"), 2000.0, 20.0);
    EXPECT_NEAR(*f("ICBH"), bearing(A, B), 1e-4);
}

TEST_F(NavCore, ZoomKeyHeldLongerThan1799MsIsReportedOnce)
{
    T_NAV_vSetZoomKeyDownTime(H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
    L_CLOCK_vAdvanceTestClock(1500);
    tick();
    EXPECT_FALSE(b("KZHD"));
    // 1500 + 400 = 1900 ms, past the limit of 1799 ms.
    L_CLOCK_vAdvanceTestClock(400);
    tick(); // no position: the hold is still seen
    EXPECT_TRUE(*b("KZHD"));
    // The stored key time is reset with the report, which keeps later ticks from reporting the
    // same hold again.
    EXPECT_EQ(T_NAV_u32ZoomKeyDownTime(), 0u);
}

TEST_F(NavCore, TargetBearingNeedsABoatARouteAndTheWaypoint)
{
    EXPECT_EQ(T_NAV_vGetTargetBearing(1), 0.0f) << "no boat";
    // 0 is also the answer when no bearing can be given. From 100 m east of A the bearing to B is
    // about 2.9 degrees west of north, so a real result cannot be mistaken for that 0.
    boatAt(at(100, 0));
    EXPECT_EQ(T_NAV_vGetTargetBearing(1), 0.0f) << "empty route";
    navigate({A, B});
    boatAt(at(100, 0));
    EXPECT_NEAR(T_NAV_vGetTargetBearing(1), bearing(at(100, 0), B), 1e-4);
    // The route has two points, so 2 is the first index outside it.
    EXPECT_EQ(T_NAV_vGetTargetBearing(2), 0.0f) << "past the route's end";
    T_NAV_pGetWaypoint(1)->u8Status = WP_STATUS_FREE;
    EXPECT_EQ(T_NAV_vGetTargetBearing(1), 0.0f);
}

} // namespace
