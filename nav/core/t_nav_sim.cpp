// The boat simulation: in the simulation and point-of-sale states the
// navigation task moves a simulated boat once a second and writes its
// speed, heading and position at writer priority 2, stronger than every
// GPS source, so that the rest of the system sees an ordinary boat.
//
// Without navigation the boat sails a 1000-metre square from its start
// point; the first navigation switches the square off until the process
// restarts, and from then on the boat steers for the last aim point. While
// navigating it holds 2.5 m/s towards the destination with a rudder that
// wanders in the first 4 s of every 20 s.
//
// The move uses the real time since the previous step, the turn does not:
// it is per step. The simulated clock ("IDTM") runs one second per step.
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include <string>
#include <vector>
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/core/t_nav_sim_private.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_views.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/error.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "nav/data/u_nav.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_display.h"
#include "util/datum.h"
#include "util/magvar.h"

#include <algorithm>
#include <cmath>

// The simulated boat -------------------------------------------------------

const SIMULATION_STEP s_BoatSimulatorAimPoints[NAV_SIMULATION_STEPS] = {
    {0.1f, 2.5f, {0, 1000}},
    {-0.05f, 2.0f, {-1000, 1000}},
    {0.1f, 2.5f, {-1000, 0}},
    {-0.1f, 2.5f, {0, 0}},
};

// Degrees of rudder, negative to port. The index moves on before it is used, so the first entry
// taken is 1. With about four steps in a window, the first window gives -7, -15, -7, 0 and the
// next 7, 15, 7, 0; a full round adds up to zero.
static const S32 s_as32RudderAdjustment[NAV_RUDDER_ADJUSTMENTS] = {0, -7, -15, -7, 0, 7, 15, 7};

// Lives for the whole process. Initialisation rewrites the boat, the start point and the aim
// point, but leaves the square switch, the jitter index and the time stamp as they are.
NAV_SIM_STATE s_tNavSim;

// Constants ---------------------------------------------------------------

namespace {

constexpr double DEG_TO_RAD = M_PI / 180.0;
// Used when the stored start point "SNLT"/"SNLN" is missing in whole or in part.
constexpr double DEFAULT_START_LAT = 34.325;
constexpr double DEFAULT_START_LON = -83.95833333333333;
constexpr float START_HEADING = 90.0f;
constexpr float START_SPEED_LIMIT = 2.5f;
constexpr float TURN_GAIN = 0.2f;
constexpr float START_ACCELERATION = 0.1f;
// The same offset as the first corner in s_BoatSimulatorAimPoints; the two have to agree, because
// initialisation sets the first aim from here and not from the table.
constexpr S32 FIRST_AIM_NORTH = 1000;
// Must stay well above the distance covered in one step (about 2.5 m), or the boat could jump over
// the circle and never count as arrived.
constexpr double AIM_REACHED_METRES = 15.0;
// Limits the steering only. The jitter is added afterwards, so the rudder can reach 20 + 15 = 35
// degrees.
constexpr float RUDDER_LIMIT = 20.0f;
// The window is taken from the free-running timer, so its phase has nothing to do with the moment
// navigation starts.
constexpr U32 JITTER_PERIOD_MS = 20000;
constexpr U32 JITTER_WINDOW_MS = 4000;
constexpr U32 SIMULATED_DATE_TIME = 1213461000; // 14 June 2008, 16:30:00 UTC
constexpr U32 ID_INTERNAL_GPS = 7;

// The satellites 4, 7, 28, 24, 20, 9, 5, 2 and 8 in the GPS code's layout;
// all but 9 and 2 used in the fix.
constexpr U32 SATELLITES[9] = {0xA67B4804, 0xA60DBF07, 0xA6472B1C, 0xA873A618, 0xA51B1814,
                               0x23911609, 0x9F9E8805, 0x002B0A02, 0xA89F3B08};

} // namespace

// Static functions ----------------------------------------------------------

namespace {

// This and the two helpers below pass the data type and "no timeout" along with the value; the
// step later hands over only value and priority.
void vWriteEverythingU32(FOURCHARID key, U32 u32Value, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingU32(key, u32Value, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
}

void vWriteEverythingS32(FOURCHARID key, S32 s32Value, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingS32(key, s32Value, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
}

// Narrows to single precision. Near 84 degrees neighbouring floats lie about 0.0000076 degrees
// apart, some 0.8 m of latitude, so the whole-metre keys are not derived from these.
void vWriteEverythingFloat(FOURCHARID key, double dValue, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingFloat(key, (float)dValue, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
}

// Latitude and longitude in the map datum "SDTM" when it is set.
void vToMapDatum(POSITION* pPos)
{
    // Without "SDTM", or with a number outside the datum list, the position is left as it came in;
    // the range test has to precede the cast to DATUM_PLANE.
    U32 u32Datum = 0;
    if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr) && u32Datum < (U32)NO_MORE_DATUMS)
        WGS84_2_Datum(pPos->lat, pPos->lon, &pPos->lat, &pPos->lon, (DATUM_PLANE)u32Datum);
}

// The sums are made in 64 bits so that a point near the edge of the 32-bit range cannot overflow
// before x is wrapped and y is clamped.
POINT ptOffset(POINT base, POINT offset)
{
    POINT p;
    p.x = U_NAV_s32NormaliseX((S64)base.x + offset.x);
    p.y = U_NAV_s32ClampY((S64)base.y + offset.y);
    return p;
}

// Rounds a copy to whole metres. The descriptor keeps its fractions, otherwise slow movement would
// be lost to rounding at every step.
POINT ptBoat(const BOAT_DESCRIPTOR& boat)
{
    POINT p;
    p.x = U_NAV_s32NormaliseX(std::llrint(boat.CurrentPositionDoubleMM.dX));
    p.y = U_NAV_s32ClampY(std::llrint(boat.CurrentPositionDoubleMM.dY));
    return p;
}

// fmod keeps the sign of its argument, hence the correction: -10 becomes 350, and 725 becomes 5.
double dDegrees360(double d)
{
    double r = std::fmod(d, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

} // namespace

// Public functions -----------------------------------------------------------

void T_NAV_vInitSimulation(void)
{
    // Needed for the magnetic variation below; stays 0 when no date has been stored.
    U32 u32DateTime = 0;
    H_DATABASE_bFetchU32(FCID("IDTM"), &u32DateTime, nullptr, nullptr);

    POINT start;
    POSITION pos = {DEFAULT_START_LAT, DEFAULT_START_LON};
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    // Both halves must be present, since one stored coordinate alone would be combined with a
    // default one. Whichever branch runs, start (metres) and pos (degrees) describe the same place
    // afterwards.
    if (H_DATABASE_bFetchS32(FCID("SNLN"), &s32Lon, nullptr, nullptr) &&
        H_DATABASE_bFetchS32(FCID("SNLT"), &s32Lat, nullptr, nullptr)) {
        start.x = s32Lon;
        start.y = s32Lat;
        nv_MeterToDegr(&start, &pos);
    } else {
        start = {0, 0};
        nv_DegrToMeter(&pos, &start);
    }
    // The corners of the square are offsets from this point, so it has to be set before any aim
    // point is derived.
    s_tNavSim.ptSimulationStartPoint = start;

    BOAT_DESCRIPTOR& boat = s_tNavSim.BoatDescriptor;
    // The boat starts at rest facing east. At 0.1 m/s per second it needs about 25 s to reach the
    // 2.5 m/s limit.
    boat.fHeadingDegrees = START_HEADING;
    boat.fSpeedMetresPerSecond = 0.0f;
    boat.fSpeedLimitMetresPerSecond = START_SPEED_LIMIT;
    boat.fTurnGain = TURN_GAIN;
    boat.fRudderAngle = 0.0f;
    boat.fAccelerationMetresPerSecondPerSecond = START_ACCELERATION;
    boat.CurrentPositionDoubleMM.dX = start.x;
    boat.CurrentPositionDoubleMM.dY = start.y;
    s_tNavSim.ptAbsoluteAimPoint = ptOffset(start, POINT{0, FIRST_AIM_NORTH});

    // From here on pos is in the map datum, which the degree keys receive; the metre keys keep
    // using start.
    vToMapDatum(&pos);

    // The fix quality, satellites, accuracy and altitude are written once here and not refreshed
    // by the step, which is why they must not time out.
    vWriteEverythingU32(FCID("IPFI"), 2, D_UNKNOWN);
    static const FOURCHARID satelliteKeys[9] = {FCID("ISA1"), FCID("ISA2"), FCID("ISA3"),
                                                FCID("ISA4"), FCID("ISA5"), FCID("ISA6"),
                                                FCID("ISA7"), FCID("ISA8"), FCID("ISA9")};
    // Key and satellite are matched by index, so both arrays need nine entries in the same order.
    for (U32 i = 0; i < 9; ++i)
        vWriteEverythingU32(satelliteKeys[i], SATELLITES[i], D_UNKNOWN);
    vWriteEverythingU32(FCID("IGSM"), 3, D_UNKNOWN);
    vWriteEverythingFloat(FCID("IHDP"), 1.0, D_FLOAT);
    vWriteEverythingFloat(FCID("IEPE"), 5.3, D_DISTANCE);
    vWriteEverythingFloat(FCID("IALT"), 330.0, D_DEPTH);
    H_DATABASE_bUpdateEverythingS32Pair(FCID("ILAT"), start.y, D_POSITION_LAT_MM, FCID("ILON"), start.x,
                                        D_POSITION_LON_MM, P_NORMAL, DB_TIMEOUT_NEVER);
    vWriteEverythingU32(FCID("CGPS"), ID_INTERNAL_GPS, D_UNKNOWN);
    vWriteEverythingFloat(FCID("ILTD"), pos.lat, D_POSITION_LAT);
    vWriteEverythingFloat(FCID("ILND"), pos.lon, D_POSITION_LON);
    // The chart cursor starts on the boat.
    vWriteEverythingS32(FCID("ICLT"), start.y, D_POSITION_LAT_MM);
    vWriteEverythingS32(FCID("ICLN"), start.x, D_POSITION_LON_MM);
    vWriteEverythingFloat(FCID("ICTD"), pos.lat, D_POSITION_LAT);
    vWriteEverythingFloat(FCID("ICND"), pos.lon, D_POSITION_LON);
    // T_NAV_vSimulationStep does nothing unless "ISOG", "IHDG" and "IDTM" can be fetched; these
    // writes and the date at the end provide them.
    vWriteEverythingFloat(FCID("IHDG"), 0.0, D_HEADING);
    vWriteEverythingFloat(FCID("ISOG"), 0.0, D_SPEED);
    vWriteEverythingFloat(FCID("IMGV"), dMagneticVariation(0.0, pos.lat, pos.lon, u32DateTime), D_UNKNOWN);
    vWriteEverythingU32(FCID("IDTM"), SIMULATED_DATE_TIME, D_DATETIME);
}

// Stores the chart cursor as the start point. In the two simulated states the boat moves there at
// once; in others the stored point waits for the next initialisation.
void T_NAV_vSetBoatSimulationStartPosition(void)
{
    BOOLEAN bCursor = FALSE;
    // A failed fetch counts as no cursor: the user gets the note and the bad click, and the old
    // start point stays.
    if (!H_DATABASE_bFetchBoolean(FCID("ICAC"), &bCursor, nullptr, nullptr) || !bCursor) {
        T_NAV_vSetNavUINote(&Position_Cursor_First, nullptr, FALSE);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    if (!H_DATABASE_bFetchS32(FCID("ICLT"), &s32Lat, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID("ICLN"), &s32Lon, nullptr, nullptr)) {
        // The cursor task writes both before it makes the cursor active.
        ERROR_error(__FILE__, __LINE__, "Cursor position unknown");
        U_RESET_vReset(0, 0);
    }
    // These are the keys T_NAV_vInitSimulation reads, so they have to be written before it is
    // called below.
    H_DATABASE_bUpdateValueS32(FCID("SNLT"), s32Lat, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SNLN"), s32Lon, P_NORMAL);
    U32 u32State = 0;
    H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr);
    // The restart also puts the boat back to rest on its starting heading, but does not bring the
    // square back once navigation has switched it off.
    if (u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE)
        T_NAV_vInitSimulation();
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// Chooses the aim, sets the rudder, moves, turns, changes speed and then publishes. *pBoat is
// written only when the step completes, so the caller must give it a value beforehand. u32DateTime
// serves the magnetic variation alone.
void T_NAV_vSimulationStep(U32 u32DateTime, POINT* pBoat)
{
    // Speed and heading are fetched only to see that they exist; the motion is computed from the
    // descriptor. Of the three values only the date is used further on.
    float fSog = 0.0f;
    float fHdg = 0.0f;
    U32 u32Dtm = 0;
    if (!H_DATABASE_bFetchFloat(FCID("ISOG"), &fSog, nullptr, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID("IHDG"), &fHdg, nullptr, nullptr) ||
        !H_DATABASE_bFetchU32(FCID("IDTM"), &u32Dtm, nullptr, nullptr))
        return;

    BOAT_DESCRIPTOR& boat = s_tNavSim.BoatDescriptor;
    // The position before the move, used for both the arrival test and the bearing.
    const POINT here = ptBoat(boat);

    U32 u32Inip = 0;
    const bool bNavigating = H_DATABASE_bFetchU32(FCID("INIP"), &u32Inip, nullptr, nullptr) && u32Inip != 0;
    if (bNavigating) {
        // Looked up at every step, so a new destination or a moved waypoint is followed at once.
        // If either lookup fails, the previous aim stays.
        U32 u32Destination = 0;
        POINT aim;
        if (H_DATABASE_bFetchU32(FCID("IDWP"), &u32Destination, nullptr, nullptr) &&
            T_NAV_bWaypointPosition(u32Destination, &aim))
            s_tNavSim.ptAbsoluteAimPoint = aim;
        // Speed and limit are made equal with no acceleration, so the limiting at the end changes
        // nothing. The values remain after navigation ends and the boat keeps going at this speed.
        boat.fSpeedMetresPerSecond = NAV_SIMULATION_SPEED;
        boat.fSpeedLimitMetresPerSecond = NAV_SIMULATION_SPEED;
        boat.fAccelerationMetresPerSecondPerSecond = 0.0f;
        s_tNavSim.bSimulatingSquare = FALSE;
    } else if (s_tNavSim.bSimulatingSquare && T_NAV_fDistanceBetweenPoints(&here, &s_tNavSim.ptAbsoluteAimPoint) < AIM_REACHED_METRES) {
        // After the last corner, 3 + 1 = 4 wraps to 0. Arriving at the first corner (0, 1000)
        // selects entry 1, so the next leg runs west to (-1000, 1000).
        const U32 u32Next = s_tNavSim.u32IndexInAimpointList + 1;
        s_tNavSim.u32IndexInAimpointList = u32Next >= NAV_SIMULATION_STEPS ? 0 : u32Next;
        const SIMULATION_STEP& step = s_BoatSimulatorAimPoints[s_tNavSim.u32IndexInAimpointList];
        s_tNavSim.ptAbsoluteAimPoint = ptOffset(s_tNavSim.ptSimulationStartPoint, step.ptAimpoint);
        // Each leg brings its own speed change: entry 1 slows from 2.5 to 2.0 m/s at 0.05 per
        // second, which takes about 10 s.
        boat.fAccelerationMetresPerSecondPerSecond = step.fAcceleration;
        boat.fSpeedLimitMetresPerSecond = step.fSpeedLimit;
    }

    // Rudder.
    double dError = T_NAV_dBearing(&here, &s_tNavSim.ptAbsoluteAimPoint) - boat.fHeadingDegrees;
    // Brings the difference to the shorter way round: bearing 350 with heading 10 gives 340,
    // corrected to -20, a turn to port. One correction is enough while both angles lie within 0 to
    // 360.
    if (dError > 180.0)
        dError -= 360.0;
    else if (dError < -180.0)
        dError += 360.0;
    // A boat at rest cannot turn, and the division below would be by zero. Otherwise the rudder is
    // the one that closes the error in a single step: at 2.5 m/s an error of 5 degrees needs 5 /
    // 0.5 = 10, while 30 would need 60 and is cut to 20.
    if (boat.fSpeedMetresPerSecond == 0.0f)
        boat.fRudderAngle = 0.0f;
    else
        boat.fRudderAngle = std::clamp((float)(dError / (boat.fSpeedMetresPerSecond * boat.fTurnGain)),
                                       -RUDDER_LIMIT, RUDDER_LIMIT);
    if (bNavigating && H_TICK_u32ReadFreeRunningTimerInMilliSeconds() % JITTER_PERIOD_MS < JITTER_WINDOW_MS) {
        s_tNavSim.u32RudderAdjustmentIndex =
            s_tNavSim.u32RudderAdjustmentIndex + 1 >= NAV_RUDDER_ADJUSTMENTS ? 0 : s_tNavSim.u32RudderAdjustmentIndex + 1;
        boat.fRudderAngle += (float)s_as32RudderAdjustment[s_tNavSim.u32RudderAdjustmentIndex];
    }

    // Move with the speed before this step's change, then turn.
    const float fDt = (float)L_TIMER_GetElapsed(&s_tNavSim.TimeStamp) * 0.001f;
    // The scale depends on latitude, so y is clamped to the valid range before the lookup.
    const S32 s32Y = U_NAV_s32ClampY(std::llrint(boat.CurrentPositionDoubleMM.dY));
    // Turns metres over ground into Mercator metres. A scale of 1024 means one to one; 1280 would
    // make 2.5 m/s over one second 1280 x 2.5 / 1024 = 3.125.
    const float fD = (float)U_NAV_u16ScalingMMPerKm(s32Y) * (boat.fSpeedMetresPerSecond / 1024.0f) * fDt;
    // Taken before the turn. Heading counts clockwise from north, so sine goes with x and cosine
    // with y: 90 degrees moves the boat along x only.
    const double dHeading = boat.fHeadingDegrees * DEG_TO_RAD;
    boat.CurrentPositionDoubleMM.dX += fD * std::sin(dHeading);
    boat.CurrentPositionDoubleMM.dY += fD * std::cos(dHeading);
    boat.fHeadingDegrees = (float)dDegrees360(boat.fHeadingDegrees + 360.0 +
                                              boat.fSpeedMetresPerSecond * boat.fTurnGain * boat.fRudderAngle);

    boat.fSpeedMetresPerSecond += boat.fAccelerationMetresPerSecondPerSecond * fDt;
    // The limit is a ceiling while speeding up and a floor otherwise: slowing from 2.02 by 0.05
    // gives 1.97, which is raised to 2.0.
    if (boat.fAccelerationMetresPerSecondPerSecond > 0.0f)
        boat.fSpeedMetresPerSecond = std::min(boat.fSpeedMetresPerSecond, boat.fSpeedLimitMetresPerSecond);
    else
        boat.fSpeedMetresPerSecond = std::max(boat.fSpeedMetresPerSecond, boat.fSpeedLimitMetresPerSecond);

    H_DATABASE_bUpdateValueFloat(FCID("ISOG"), boat.fSpeedMetresPerSecond, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IHDG"), (float)boat.fHeadingDegrees, P_NORMAL);

    const POINT moved = ptBoat(boat);
    // Latitude comes from y and longitude from x; both go out in one call.
    DB_KEY_VALUE fix[2] = {};
    fix[0].FourCharId = FCID("ILAT");
    fix[0].dbValue.s32Val = moved.y;
    fix[1].FourCharId = FCID("ILON");
    fix[1].dbValue.s32Val = moved.x;
    H_DATABASE_bUpdateSeveral(fix, 2, P_NORMAL, FALSE);
    *pBoat = moved;

    POSITION pos = {0.0, 0.0};
    nv_MeterToDegr(&moved, &pos);
    // The variation takes the position before the datum shift below changes pos in place, so these
    // two must not be swapped.
    H_DATABASE_bUpdateValueFloat(FCID("IMGV"), (float)dMagneticVariation(0.0, pos.lat, pos.lon, u32DateTime),
                                 P_NORMAL);
    vToMapDatum(&pos);
    H_DATABASE_bUpdateValueFloat(FCID("ILTD"), (float)pos.lat, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("ILND"), (float)pos.lon, P_NORMAL);
    // One simulated second per completed step, however much real time has passed; a step that
    // returned early does not advance the clock.
    H_DATABASE_bUpdateValueU32(FCID("IDTM"), u32Dtm + 1, P_NORMAL);

    if (T_NAV_bIsMyChartView(UNKNOWN_VIEW) || T_NAV_bIsMyBirdsEyeView(UNKNOWN_VIEW))
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // The radar cursor is moved first so that the redraw signalled after it already finds the new
    // position.
    if (T_NAV_UPCALLS_bIsMyRadarView(UNKNOWN_VIEW, UNKNOWN_SPLIT)) {
        T_NAV_UPCALLS_vUpdateRadarCursorPosition();
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
}
