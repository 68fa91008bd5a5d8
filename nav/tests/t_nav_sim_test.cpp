// The boat simulation: the start, acceleration and steering, the square,
// steering for a destination with the rudder's jitter, the simulated clock,
// the start position taken from the cursor, and the frames it asks for.
//
// Each step is one navigation tick in the simulation state with the test
// clock moved on by a second (or as a row says). The clock is held, so the
// real time a step takes on a busy machine moves nothing: the boat's moves
// and speed follow the steps alone.
#include "nav/core/t_nav_sim_private.h"
#include "nav/tests/nav_core_world.h"
#include "store/h_system_state.h"

namespace {

using namespace navw;

// What the simulated clock shows after initialisation; each step adds one to it.
constexpr U32 SIM_DATE_TIME = 1213461000;

// Drives the simulation through the navigation tick and checks both its private state and the
// values it publishes in the store.
class BoatSimulation : public NavCore {
protected:
    // Some tests call this again for each row to get a fresh boat, so it must stay repeatable.
    void SetUp() override
    {
        NavCore::SetUp();
        L_CLOCK_vHoldTestClock(TRUE);
        setU("CCST", STATE_SIMULATION);
        T_NAV_vInitSimulation();
        start = s_tNavSim.ptSimulationStartPoint;
        // The time since the last step is measured from this stamp. Setting it to the held clock
        // makes the first step see exactly the milliseconds it is given.
        s_tNavSim.TimeStamp = (TICKS)L_CLOCK_qwGetTimeInTicks();
    }
    // Lets the clock run again, or later tests would find it standing still.
    void TearDown() override { L_CLOCK_vHoldTestClock(FALSE); }
    // The clock moves before the tick, so the tick sees ms as the time gone by.
    void step(U64 ms = 1000)
    {
        L_CLOCK_vAdvanceTestClock(ms);
        T_NAV_vHandleUpdateTimer();
    }
    // Reads the published position, not the simulation's own. Both entries must exist, since the
    // values are dereferenced unchecked.
    POINT boat() const { return {*s("ILON"), *s("ILAT")}; }
    POINT start;
};

// Latitude first, then longitude, converted with the navigation library's own function so that the
// rounding can be compared exactly.
POINT defaultStart()
{
    const POSITION p = {34.325, -83.95833333333333};
    POINT pt = {0, 0};
    nv_DegrToMeter(&p, &pt);
    return pt;
}

TEST_F(BoatSimulation, InitialisationPublishesAFixedBoatAtTheStart)
{
    const POINT d = defaultStart();
    EXPECT_TRUE(navt::same(start, d));
    EXPECT_TRUE(navt::same(boat(), d));
    EXPECT_EQ(*s("ICLT"), d.y) << "the cursor starts on the boat";
    EXPECT_EQ(*s("ICLN"), d.x);
    EXPECT_EQ(*u("IPFI"), 2u);
    EXPECT_EQ(*u("CGPS"), 7u);
    EXPECT_EQ(*u("ISA3"), 0xA6472B1Cu);
    EXPECT_EQ(*u("IDTM"), SIM_DATE_TIME);
    EXPECT_EQ(*f("ISOG"), 0.0f);
    EXPECT_NEAR(*f("ILTD"), 34.325, 1e-4);
    EXPECT_NEAR(*f("ILND"), -83.958333, 1e-4);
    EXPECT_EQ(s_tNavSim.BoatDescriptor.fHeadingDegrees, 90.0);
    // The boat starts heading east (90) while its first aim point lies 1000 due north, so the
    // first leg begins with a turn to port.
    EXPECT_TRUE(navt::same(s_tNavSim.ptAbsoluteAimPoint, POINT{d.x, d.y + 1000}));

    // A start point of its own, in the settings.
    const POINT mine = at(0, 0);
    setS("SNLT", mine.y);
    setS("SNLN", mine.x);
    // The start point is read during initialisation, so new settings need a second call to take
    // effect.
    T_NAV_vInitSimulation();
    EXPECT_TRUE(navt::same(boat(), mine));
    EXPECT_NEAR(*f("ILTD"), 34.0, 1e-4);
}

TEST_F(BoatSimulation, FromTheStartItAcceleratesAndTurnsToPortTowardsTheFirstCorner)
{
    step();
    EXPECT_NEAR(*f("ISOG"), 0.1, 1e-3);
    EXPECT_EQ(*f("IHDG"), 90.0f) << "at speed 0 the rudder stays amidships";
    EXPECT_EQ(s_tNavSim.BoatDescriptor.fRudderAngle, 0.0f);
    EXPECT_TRUE(navt::same(boat(), start)) << "the move uses the speed before the step";

    float previousHeading = 90.0f;
    U32 steps = 1;
    // Speed grows by 0.1 a step and reaches its limit of 2.5 at step 25. Forty steps are only an
    // upper bound; the loop ends once the bow points north.
    for (int n = 2; n <= 40; ++n) {
        SCOPED_TRACE(n);
        step();
        ++steps;
        EXPECT_NEAR(*f("ISOG"), std::min(0.1 * n, 2.5), 2e-3);
        const float heading = *f("IHDG");
        // Headings wrap at 360, so a turn to port may go from 3 to 357. Anything within 5 degrees
        // of north is kept out of the falling check for that reason.
        const bool north = heading < 5.0f || heading > 355.0f;
        if (!north) {
            EXPECT_LT(heading, previousHeading) << "turning to port";
        }
        previousHeading = heading;
        if (north)
            break;
    }
    EXPECT_TRUE(previousHeading < 5.0f || previousHeading > 355.0f) << "heading for the corner due north";
    // East of the start although the corner is due north, because the boat was still moving east
    // while it turned.
    EXPECT_GT(boat().x, start.x);
    EXPECT_GT(boat().y, start.y);
    EXPECT_EQ(*u("IDTM"), SIM_DATE_TIME + steps);
}

TEST_F(BoatSimulation, RudderIsLimitedTo20AndTurnsPerStep)
{
    // The rudder is the heading error divided by speed x 0.2, held within 20 either way, and a
    // step turns the boat by rudder x speed x 0.2. At 2.5 the factor is 0.5: full rudder turns 10
    // degrees (190 to 200), and an error of -4 gives rudder -8 and a turn of exactly -4.
    const struct {
        double heading;
        float speed;
        float rudder;
        double after;
    } rows[] = {
        {190, 2.5f, 20, 200},   // aim due north: 170 degrees to starboard
        {170, 2.5f, -20, 160},  // 170 degrees to port
        {10, 2.5f, -20, 0},     // small error: rudder -10/(2.5 x 0.2) = -20
        {4, 2.5f, -8, 0},
        {190, 0.0f, 0, 190},    // no speed, no rudder
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.heading << " at " << r.speed);
        SetUp();
        // Set after SetUp, which puts the heading back to 90. The aim point stays due north of the
        // boat.
        s_tNavSim.BoatDescriptor.fHeadingDegrees = r.heading;
        s_tNavSim.BoatDescriptor.fSpeedMetresPerSecond = r.speed;
        step();
        EXPECT_NEAR(s_tNavSim.BoatDescriptor.fRudderAngle, r.rudder, 0.01);
        EXPECT_NEAR(*f("IHDG"), r.after, 0.01);
    }
}

TEST_F(BoatSimulation, SquareCornersSetSpeedAndNextAimPoint)
{
    // After corner 0 the boat slows by 0.05 a step, from 2.5 to 2.0 in ten steps. After corner 1
    // it gains 0.1 a step and is back at 2.5 in five. Corner 3 is the start itself, and from there
    // the index wraps to 0.
    const struct {
        U32 corner;     // the step whose aim point the boat reaches
        float speed;    // when it gets there
        U32 next;
        POINT aim;      // the next aim point, from the start
        std::vector<float> speeds; // after each of the following steps
    } rows[] = {
        {0, 2.5f, 1, {-1000, 1000}, {2.45f, 2.40f, 2.35f, 2.30f, 2.25f, 2.20f, 2.15f, 2.10f, 2.05f, 2.0f, 2.0f, 2.0f}},
        {1, 2.0f, 2, {-1000, 0}, {2.1f, 2.2f, 2.3f, 2.4f, 2.5f, 2.5f, 2.5f}},
        {2, 2.5f, 3, {0, 0}, {2.5f, 2.5f, 2.5f}},
        {3, 2.5f, 0, {0, 1000}, {2.5f, 2.5f}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.corner);
        SetUp();
        const POINT reached = {start.x + s_BoatSimulatorAimPoints[r.corner].ptAimpoint.x,
                               start.y + s_BoatSimulatorAimPoints[r.corner].ptAimpoint.y};
        // Index, aim point and position have to agree, or the step would not find the boat at this
        // corner.
        s_tNavSim.u32IndexInAimpointList = r.corner;
        s_tNavSim.ptAbsoluteAimPoint = reached;
        // About 7 away from the corner, 5 on each axis: being close counts as reaching it. The
        // next corner is 1000 off, too far to be reached within the steps of a row.
        s_tNavSim.BoatDescriptor.CurrentPositionDoubleMM = {reached.x + 5.0, reached.y - 5.0};
        s_tNavSim.BoatDescriptor.fSpeedMetresPerSecond = r.speed;
        for (size_t i = 0; i < r.speeds.size(); ++i) {
            SCOPED_TRACE(i);
            step();
            EXPECT_EQ(s_tNavSim.u32IndexInAimpointList, r.next);
            EXPECT_TRUE(navt::same(s_tNavSim.ptAbsoluteAimPoint, POINT{start.x + r.aim.x, start.y + r.aim.y}));
            EXPECT_NEAR(*f("ISOG"), r.speeds[i], 2e-3);
        }
    }
}

TEST_F(BoatSimulation, NavigatingHoldsTwoAndAHalfAndTheRudderWandersEveryTwentySeconds)
{
    const POINT target = at(600, 900);
    putWaypoint(1, target);
    setU("INIP", 1);
    setU("IDWP", 1);
    // The first step lands 500 ms into a 20 s period.
    const U32 phase = (U32)((L_CLOCK_qwGetTimeInMillis() + 1000) % 20000);
    L_CLOCK_vAdvanceTestClock((20000 + 500 - phase) % 20000);

    // Each step inside the window moves the index on before using it, so the first rudder is -7
    // and not 0.
    const float table[8] = {0, -7, -15, -7, 0, 7, 15, 7};
    U32 expectedIndex = 0;
    for (int n = 1; n <= 22; ++n) {
        SCOPED_TRACE(n);
        // Point the bow at the target so the rudder shows only the jitter.
        const POINT here = {U_NAV_s32NormaliseX(std::llrint(s_tNavSim.BoatDescriptor.CurrentPositionDoubleMM.dX)),
                            U_NAV_s32ClampY(std::llrint(s_tNavSim.BoatDescriptor.CurrentPositionDoubleMM.dY))};
        s_tNavSim.BoatDescriptor.fHeadingDegrees = (float)bearing(here, target);
        step();
        // Step n lands at n - 0.5 seconds. Steps 1 to 4 fall into the first seconds of the period,
        // and step 21, at 20.5 s, opens the next one. Between them the index rests at 4 and the
        // rudder is 0; step 21 goes on with index 5.
        const bool inWindow = n <= 4 || n >= 21;
        if (inWindow)
            expectedIndex = (expectedIndex + 1) % 8;
        EXPECT_EQ(s_tNavSim.u32RudderAdjustmentIndex, expectedIndex);
        EXPECT_NEAR(s_tNavSim.BoatDescriptor.fRudderAngle, inWindow ? table[expectedIndex] : 0.0f, 0.01);
        EXPECT_EQ(*f("ISOG"), 2.5f) << "2.5 m/s from the first navigating step";
        EXPECT_TRUE(navt::same(s_tNavSim.ptAbsoluteAimPoint, target));
    }
    EXPECT_FALSE(s_tNavSim.bSimulatingSquare);

    // Navigation over: the boat keeps steering for the last destination.
    setU("INIP", 0);
    step();
    EXPECT_FALSE(s_tNavSim.bSimulatingSquare);
    EXPECT_TRUE(navt::same(s_tNavSim.ptAbsoluteAimPoint, target));
}

TEST_F(BoatSimulation, SimulatedClockRunsOneSecondPerStepWhateverTheRealTime)
{
    // Already at full speed and pointing at the first corner, so neither acceleration nor steering
    // affects the distance.
    s_tNavSim.BoatDescriptor.fSpeedMetresPerSecond = 2.5f;
    s_tNavSim.BoatDescriptor.fHeadingDegrees = 0.0;
    const U64 gaps[] = {1000, 5000, 200, 1000};
    U32 dtm = SIM_DATE_TIME;
    for (U64 ms : gaps) {
        SCOPED_TRACE(ms);
        const POINT before = boat();
        step(ms);
        EXPECT_EQ(*u("IDTM"), ++dtm);
        // Heading north at 2.5 m/s: the move is the real time's.
        EXPECT_NEAR(distance(before, boat()), 2.5 * ms / 1000.0, 0.02 * 2.5 * ms / 1000.0 + 1.0);
    }
}

TEST_F(BoatSimulation, StepIsSkippedWithoutSpeedHeadingOrClock)
{
    for (const char* key : {"ISOG", "IHDG", "IDTM"}) {
        SCOPED_TRACE(key);
        // Also brings back the entry that the previous row deleted.
        SetUp();
        s_tNavSim.BoatDescriptor.fSpeedMetresPerSecond = 2.5f;
        // Shows that the boat does move with all entries present, so standing still later is due
        // to the missing one.
        step(); // moves
        const POINT before = boat();
        const U32 dtm = *u("IDTM");
        T_NAV_ALARM_vSetNavUIRawNoteWithTimeout("probe", 1); // the next counted tick clears it
        // Empties the mail queue of the probe's own message, so that only what the next step sends
        // is counted.
        alarmMails();
        H_DATABASE_vDeleteEntry(k(key));
        step();
        EXPECT_TRUE(navt::same(boat(), before));
        // In the clock's own row the entry is gone, so there is no value to read.
        if (std::string(key) != "IDTM") {
            EXPECT_EQ(*u("IDTM"), dtm);
        }
        EXPECT_EQ(cleared(alarmMails(), NAV_UI_ALARM), 1u) << "the rest of the update goes on";
    }
}

TEST_F(BoatSimulation, StepsAskForFramesInChartViews)
{
    // The pane matters as well as the view: 58 asks for a frame with pane 2 but not with pane 3.
    const struct {
        S32 view;
        S32 pane;
        bool frame;
    } rows[] = {{28, 1, true}, {23, 1, true}, {26, 3, true}, {58, 2, true}, {58, 3, false}, {12, 1, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.view << "/" << r.pane);
        setS("CVEW", r.view);
        setS("CVAS", r.pane);
        // Clears any earlier signal, so a signalled semaphore can only come from this step.
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        step();
        EXPECT_EQ(signalled(SEMA_VIEW_UPDATE), r.frame);
    }
}

TEST_F(BoatSimulation, StartPositionComesFromTheActiveCursor)
{
    const POINT cursor = at(-3000, 2500);
    const struct {
        const char* name;
        int cursorActive; // -1 missing
        U32 state;
        bool taken;
        bool moved;
    } rows[] = {
        {"no cursor", -1, 4, false, false},
        {"cursor not active", 0, 4, false, false},
        {"cursor active, simulating", 1, 4, true, true},
        {"cursor active, point of sale", 1, 6, true, true},
        {"cursor active, normal run", 1, 3, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        // Overrides the simulation state that SetUp has just set.
        setU("CCST", r.state);
        // For -1 the entry is not written at all, which is a different case from an inactive
        // cursor but must end the same way.
        if (r.cursorActive >= 0)
            setB("ICAC", r.cursorActive == 1);
        setS("ICLT", cursor.y);
        setS("ICLN", cursor.x);
        L_SEMA_SetPending(102);
        L_SEMA_SetPending(103);
        T_NAV_vSetBoatSimulationStartPosition();
        // Exactly one of the two semaphores is signalled: 102 when the position was taken, 103
        // when it was refused.
        EXPECT_EQ(signalled(102), r.taken);
        EXPECT_EQ(signalled(103), !r.taken);
        EXPECT_EQ(s("SNLT").has_value(), r.taken);
        if (r.taken) {
            EXPECT_EQ(*s("SNLT"), cursor.y);
            EXPECT_EQ(*s("SNLN"), cursor.x);
        } else {
            // A refusal stores nothing and posts a single note telling the user to position the
            // cursor first.
            const auto mails = alarmMails();
            ASSERT_EQ(mails.size(), 1u);
            EXPECT_EQ(mails[0].priority, NAV_UI_ALARM);
            EXPECT_EQ(mails[0].text, Position_Cursor_First[0]);
            EXPECT_EQ(mails[0].set.pFunctionAlarmCancel, T_NAV_vUINoteCancelled);
        }
        // In a normal run the position is only stored, for the next initialisation to use; in
        // states 4 and 6 the boat also moves there at once.
        EXPECT_EQ(navt::same(boat(), cursor), r.moved);
    }
}

} // namespace
