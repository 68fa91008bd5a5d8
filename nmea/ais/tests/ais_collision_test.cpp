// Closest approach against double-precision geometry, the alarm decision
// under the user's limits, the 960 s time-out with the navigation's walk,
// and the ship-type and country texts.
#include "nmea/ais/ais_exe.h"
#include "nmea/ais/ais_regtbl.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nmea/ais/tests/ais_nav_calls.h"
#include "nmea/tests/nmea_world.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace nmeaw;

constexpr double LAT0 = 34.0;
constexpr double LON0 = -84.0;

// A key named at run time.
FOURCHARID key(const char* k)
{
    return (U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24;
}

std::vector<std::pair<U32, S32>> s_dropped; // the target list's removals

const NMEA_NAV_CALLS s_navCalls = aistest::navCalls([](U32 mmsi, S32 index) { s_dropped.push_back({mmsi, index}); });

// A boat in true nautical miles east and north of (LAT0, LON0).
struct Boat {
    double east, north, knots, course;
};

POSITION where(double east, double north)
{
    return {LAT0 + north / 60.0, LON0 + east / (60.0 * std::cos(LAT0 * M_PI / 180.0))};
}

// CPA (NM) and TCPA (minutes) on a flat sea, the closest point now when
// the boats close no more.
std::pair<double, double> reference(const Boat& own, const Boat& target)
{
    const double rx = target.east - own.east, ry = target.north - own.north;
    const auto v = [](const Boat& b, double (*f)(double)) { return b.knots / 60.0 * f(b.course * M_PI / 180.0); };
    const double vx = v(target, std::sin) - v(own, std::sin), vy = v(target, std::cos) - v(own, std::cos);
    const double e = vx * vx + vy * vy;
    const double t = e > 0.0 ? -(rx * vx + ry * vy) / e : 0.0;
    if (t <= 0.0)
        return {std::hypot(rx, ry), 0.0};
    return {std::hypot(rx + vx * t, ry + vy * t), t};
}

class AisCollision : public NmeaWorld {
protected:
    void SetUp() override
    {
        NmeaWorld::SetUp();
        T_NMEA_UPCALLS_vInstallNav(&s_navCalls);
        s_dropped.clear();
        L_MUTEX_LockWait(RES_AIS_DATA);
        T_NMEA_AIS_vLoadForTest(nullptr, 0);
        L_MUTEX_Unlock(RES_AIS_DATA);
        setF("SCPA", 1.0f);
        setU("STCP", 10);
    }
    void TearDown() override
    {
        T_NMEA_UPCALLS_vInstallNav(nullptr);
        NmeaWorld::TearDown();
    }

    static void setF(const char* k, float v)
    {
        H_DATABASE_bUpdateEverythingFloat(key(k), v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    static void setU(const char* k, U32 v)
    {
        H_DATABASE_bUpdateEverythingU32(key(k), v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    static void ownBoat(const Boat& b)
    {
        POINT pt;
        const POSITION pos = where(b.east, b.north);
        ASSERT_EQ(nv_DegrToMeter(&pos, &pt), NV_OK);
        H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingS32(FCID("ILON"), pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
        setF("ISOG", (float)dConvertToInternal(b.knots, D_SPEED, U_KNOTS));
        setF("IHDG", (float)b.course);
    }
    static ais_DeviceInfo target(U32 mmsi, const Boat& b, S32 heard = 0)
    {
        ais_DeviceInfo d{};
        d.aisInfo.validTarget = TRUE;
        d.aisInfo.MMSI = mmsi;
        const POSITION pos = where(b.east, b.north);
        d.aisInfo.Latitude = pos.lat;
        d.aisInfo.Longitude = pos.lon;
        d.aisInfo.Sog = b.knots;
        d.aisInfo.Cog = b.course;
        d.aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = TRUE;
        d.ReceiveLastTime = heard;
        return d;
    }
    static void load(const std::vector<ais_DeviceInfo>& pool)
    {
        L_MUTEX_LockWait(RES_AIS_DATA);
        T_NMEA_AIS_vLoadForTest(pool.data(), (U32)pool.size());
        L_MUTEX_Unlock(RES_AIS_DATA);
    }
    static aisTargetINFO at(S32 index)
    {
        ais_DeviceInfo* p = nullptr;
        EXPECT_TRUE(T_NMEA_bScanAisPoints(index, &p));
        return p != nullptr ? p->aisInfo : aisTargetINFO{};
    }
    static bool alarm(const ais_DeviceInfo& d)
    {
        load({d});
        ais_DeviceInfo* p = nullptr;
        EXPECT_TRUE(T_NMEA_bScanAisPoints(0, &p));
        return T_NMEA_bAisHasAlarm(p) != FALSE;
    }
    // The navigation's walk: a removed target makes it look at the same
    // index again. The MMSIs it looked at, in order.
    static std::vector<U32> walk(void)
    {
        std::vector<U32> seen;
        L_MUTEX_LockWait(RES_AIS_DATA);
        ais_DeviceInfo* p = nullptr;
        for (S32 i = 0; T_NMEA_bScanAisPoints(i, &p);) {
            seen.push_back(p->aisInfo.MMSI);
            if (!T_NMEA_bAisCheckTimeout(p, i))
                ++i;
        }
        L_MUTEX_Unlock(RES_AIS_DATA);
        return seen;
    }
};

TEST_F(AisCollision, ClosestApproachAgreesWithDoublePrecisionGeometry)
{
    struct Case {
        const char* name;
        Boat own, target;
        bool now; // the closest point is the present one: TCPA 0
    };
    const Case cases[] = {
        {"own boat at 0.2 kn, target heading at it", {0, 0, 0.2, 0}, {0, 2, 10, 180}, false},
        {"own boat stopped, target crossing ahead", {0, 0, 0, 0}, {-2, 1, 8, 90}, false},
        {"own boat stopped, target at anchor", {0, 0, 0, 0}, {0, 1.5, 0, 0}, true},
        {"parallel courses at equal speed", {0, 0, 8, 45}, {1, 0, 8, 45}, true},
        {"target past its closest point", {0, 0, 6, 0}, {0.5, -1, 12, 180}, true},
        {"crossing, target from the east", {0, 0, 10, 0}, {3, 2.5, 12, 270}, false},
        {"crossing, target from the north-west", {0, 0, 6, 90}, {-1, 4, 9, 150}, false},
        {"overtaking on the same course", {0, 0, 5, 30}, {-1.5, -2.0, 11, 31}, false},
        {"head on", {0, 0, 7, 200}, {-1.7, -4.7, 7, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ownBoat(c.own);
        load({target(366000001, c.target)});
        T_NMEA_vAisCalculateCollisionValue();
        const auto [cpa, tcpa] = reference(c.own, c.target);
        const aisTargetINFO t = at(0);
        if (c.now) {
            EXPECT_EQ(t.TCPA, 0.0);
            EXPECT_NEAR(t.CPA, std::hypot(c.target.east - c.own.east, c.target.north - c.own.north), 0.002)
                << "the present distance";
        } else {
            EXPECT_GT(tcpa, 0.0) << "a case that closes";
            EXPECT_NEAR(t.TCPA, tcpa, 0.02 * tcpa + 0.05);
            EXPECT_NEAR(t.CPA, cpa, 0.02 * std::hypot(c.target.east, c.target.north) + 0.01);
        }
    }
}

TEST_F(AisCollision, CompassHeadingLeadsAndMissingOwnDataChangesNothing)
{
    const Boat own = {0, 0, 10, 0}, other = {3, 2.5, 12, 270};
    ownBoat({0, 0, 10, 180}); // course over ground the other way
    setF("IHDC", 0.0f);
    load({target(366000001, other)});
    T_NMEA_vAisCalculateCollisionValue();
    EXPECT_NEAR(at(0).TCPA, reference(own, other).second, 0.3) << "\"IHDC\" is the heading";

    for (const char* name : {"ISOG", "IHDG", "ILAT", "ILON"}) {
        SCOPED_TRACE(name);
        SetUp();
        ownBoat(own);
        H_DATABASE_vDeleteEntry(key(name));
        ais_DeviceInfo d = target(366000001, other);
        d.aisInfo.CPA = 7.5;
        d.aisInfo.TCPA = 33.0;
        load({d});
        T_NMEA_vAisCalculateCollisionValue();
        EXPECT_EQ(at(0).CPA, 7.5);
        EXPECT_EQ(at(0).TCPA, 33.0);
    }
}

TEST_F(AisCollision, AlarmFollowsTheLimitsAndTheReckonedPositions)
{
    // "SCPA" 1.0 NM, "STCP" 10 minutes; the own boat stopped at the origin
    // unless a case moves it.
    struct Case {
        const char* name;
        Boat target;
        double cpa, tcpa;
        bool alarm;
    };
    const Case cases[] = {
        {"0.5 NM away, whatever its CPA and TCPA", {0.3, 0.4, 0, 0}, 9.0, -5.0, true},
        {"CPA beyond the limit", {0, 3, 12, 180}, 1.5, 5.0, false},
        {"TCPA 0", {0, 3, 12, 180}, 0.2, 0.0, false},
        {"TCPA below 0", {0, 3, 12, 180}, 0.2, -1.0, false},
        {"TCPA within the time", {0, 3, 12, 180}, 0.2, 8.0, true},
        {"TCPA 20, within the limit 10 minutes ahead", {0, 2.5, 12, 180}, 0.5, 20.0, true},
        {"TCPA 20, still apart 10 minutes ahead", {0, 5, 12, 180}, 0.5, 20.0, false},
    };
    ownBoat({0, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ais_DeviceInfo d = target(366000001, c.target);
        d.aisInfo.CPA = c.cpa;
        d.aisInfo.TCPA = c.tcpa;
        EXPECT_EQ(alarm(d), c.alarm);
    }

    // The own boat's run counts in the reckoning: a target abeam on the
    // same course at the same speed stays 2 NM away.
    ownBoat({0, 0, 12, 180});
    ais_DeviceInfo d = target(366000001, {0, 2.5, 12, 180});
    d.aisInfo.CPA = 0.5;
    d.aisInfo.TCPA = 20.0;
    EXPECT_FALSE(alarm(d)) << "both boats reckoned ahead";

    // Without a valid own position, a heading or the limits: no alarm.
    const ais_DeviceInfo close = target(366000001, {0.3, 0.4, 0, 0});
    for (const char* name : {"ILAT", "ILON", "IHDG", "SCPA", "STCP"}) {
        SCOPED_TRACE(name);
        SetUp();
        ownBoat({0, 0, 0, 0});
        H_DATABASE_vDeleteEntry(key(name));
        EXPECT_FALSE(alarm(close));
    }
    SetUp();
    ownBoat({0, 0, 0, 0});
    S32 y = 0;
    H_DATABASE_bFetchS32(FCID("ILAT"), &y, nullptr, nullptr);
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), y, P_NORMAL, D_POSITION_LAT_MM, nullptr, 4);
    EXPECT_TRUE(alarm(close)) << "a fresh position";
    L_CLOCK_vAdvanceTestClock(4001);
    EXPECT_FALSE(alarm(close)) << "the receiver fell silent: the position timed out";
    SetUp();
    ownBoat({0, 0, 0, 0});
    ais_DeviceInfo blind = close;
    blind.aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = FALSE;
    EXPECT_FALSE(alarm(blind)) << "a target without a position";
}

TEST_F(AisCollision, SilentTargetsLeaveAt960SecondsAndTheWalkGoesOn)
{
    constexpr U32 NOW = 1772366400; // 1 March 2026
    ownBoat({0, 0, 0, 0});
    const Boat sea = {2, 2, 0, 0};
    load({target(211000001, sea, NOW - 10), target(211000002, sea, NOW - 960), target(211000003, sea, NOW - 2000),
          target(211000004, sea, NOW - 959), target(211000005, sea, NOW - 960)});
    setU("IDTM", NOW);
    EXPECT_EQ(walk(), (std::vector<U32>{211000001, 211000002, 211000003, 211000004, 211000005}))
        << "each removal has the walk look at the target that moved into the index";
    ASSERT_EQ(T_NMEA_u32GetAisNumOfTargets(), 2u);
    EXPECT_EQ(at(0).MMSI, 211000001u);
    EXPECT_EQ(at(1).MMSI, 211000004u) << "959 s silent stays";
    EXPECT_EQ(s_dropped, (std::vector<std::pair<U32, S32>>{{211000002, 1}, {211000003, 1}, {211000005, 2}}));

    // One more second of the log's clock and the second one goes too.
    s_dropped.clear();
    setU("IDTM", NOW + 1);
    walk();
    ASSERT_EQ(T_NMEA_u32GetAisNumOfTargets(), 1u);
    EXPECT_EQ(s_dropped, (std::vector<std::pair<U32, S32>>{{211000004, 1}}));

    // Without "IDTM" nothing times out; an entry that is not the index's
    // is refused.
    H_DATABASE_vDeleteEntry(FCID("IDTM"));
    load({target(211000001, sea, 0), target(211000002, sea, 0)});
    EXPECT_EQ(walk().size(), 2u);
    setU("IDTM", NOW);
    ais_DeviceInfo* p = nullptr;
    ASSERT_TRUE(T_NMEA_bScanAisPoints(1, &p));
    EXPECT_FALSE(T_NMEA_bAisCheckTimeout(p, 0));
    EXPECT_FALSE(T_NMEA_bAisCheckTimeout(p, 2));
    EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), 2u);
}

// A replay that starts again sets "IDTM" back by its length: every target
// was then heard "later" than now. None may be dropped for it; each counts
// as heard at the new time and leaves 960 s on when it stays silent.
TEST_F(AisCollision, AClockSetBackDropsNoTargetAndTheirAgesStartAgain)
{
    constexpr U32 NOW = 1772366400; // 1 March 2026
    ownBoat({0, 0, 0, 0});
    const Boat sea = {2, 2, 0, 0};
    struct Case {
        const char* what;
        U32 back;        // seconds the clock goes back from NOW
        U32 after959;    // targets left 959 s after the change
    } const cases[] = {
        // Only the target heard at NOW lies ahead of the new time; the
        // others keep their ages and leave on them.
        {"one second", 1, 1},
        {"a replay of an hour", 3600, 3},
        {"a day", 86400, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_dropped.clear();
        load({target(211000001, sea, NOW - 10), target(211000002, sea, NOW), target(211000003, sea, NOW - 950)});
        setU("IDTM", NOW - c.back);
        walk();
        EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), 3u);
        EXPECT_TRUE(s_dropped.empty());
        setU("IDTM", NOW - c.back + 959);
        walk();
        EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), c.after959);
        // At 960 s those counted as heard at the change are gone too.
        setU("IDTM", NOW - c.back + 960);
        walk();
        EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), 0u);
    }
}

TEST_F(AisCollision, TheModulesOwnCalculationFollowsTheRelativeMotion)
{
    // Own boat north at 10 kn; one target dead ahead on the reciprocal
    // course, one abeam to port on a parallel course, one astern running
    // away, and the record after the last valid one left alone.
    aisTargetINFO t[4] = {};
    const Boat boats[3] = {{0, 4, 8, 180}, {-1, 0, 10, 0}, {0, -2, 5, 180}};
    for (int i = 0; i < 3; ++i) {
        const ais_DeviceInfo d = target(1 + i, boats[i]);
        t[i] = d.aisInfo;
    }
    t[3].CPA = 42.0;
    const POSITION own = where(0, 0);
    EXPECT_EQ(ais_Calculate_CollisionValue(0.0, 10.0, own.lat, own.lon, t, 4), AIS_OK);
    EXPECT_NEAR(t[0].CPA, 0.0, 0.01);
    EXPECT_NEAR(t[0].TCPA, 4.0 / 18.0 * 60.0, 0.2);
    EXPECT_NEAR(t[1].CPA, 1.0, 0.01);
    EXPECT_EQ(t[1].TCPA, 0.0) << "no relative motion";
    EXPECT_EQ(t[2].TCPA, 0.0) << "past its closest point";
    EXPECT_NEAR(t[2].CPA, 2.0, 0.01) << "the present distance";
    EXPECT_EQ(t[3].CPA, 42.0);
    EXPECT_EQ(ais_Calculate_CollisionValue(0.0, 10.0, own.lat, own.lon, nullptr, 4), AIS_ERR_NULL);
}

TEST(AisTexts, CountryOfTheMmsiAndTheShipTypeText)
{
    const std::pair<U32, const char*> countries[] = {
        {366123456, "USA"},     {211234567, "Germany"}, {351000001, "Panama"}, {357999999, "Panama"},
        {201000000, "Albania"}, {775000000, "Venezuela"}, {111222333, "UnKnown"}, {970123456, "UnKnown"},
        {12, "UnKnown"},        {0, "UnKnown"},
    };
    for (const auto& [mmsi, name] : countries)
        EXPECT_STREQ(GetRegInfoFromMMSI(mmsi), name) << mmsi;
    EXPECT_EQ(regTable[AIS_REG_TABLE_ROWS - 1].mid, 1000);
    for (U32 i = 0; i + 1 < AIS_REG_TABLE_ROWS; ++i)
        ASSERT_LT(regTable[i].mid, regTable[i + 1].mid) << "row " << i;

    const std::pair<U32, const char*> types[] = {
        {0, " "},           {19, " "},         {20, "Wing in ground"}, {37, "Passenger"}, {51, " "},
        {54, "Vessel with antipollution"}, {65, "Passenger"}, {99, "Unknown"}, {100, " "}, {255, " "},
    };
    for (const auto& [type, text] : types) {
        // A buffer exactly the promised size, guarded on both sides.
        char buffer[AIS_SHIP_TYPE_TEXT_CHARS + 2];
        memset(buffer, '#', sizeof buffer);
        for (U32 language : {0u, 21u, 22u, 0xFFFFFFFFu}) {
            T_NMEA_vGetShipTypeStr(type, language, buffer + 1);
            EXPECT_STREQ(buffer + 1, text) << type << " in language " << language;
            EXPECT_EQ(buffer[0], '#');
            EXPECT_EQ(buffer[sizeof buffer - 1], '#');
        }
    }

    const struct {
        S32 value, radix;
        const char* text;
    } numbers[] = {{0, 10, "0"},          {-42, 10, "-42"},  {366123456, 10, "366123456"},
                   {255, 16, "ff"},       {-1, 16, "ffffffff"}, {5, 2, "101"},
                   {(S32)0x80000000, 10, "-2147483648"}};
    for (const auto& n : numbers) {
        char buffer[34];
        ASSERT_EQ(ut_ltoa(n.value, buffer, n.radix), buffer);
        EXPECT_STREQ(buffer, n.text);
    }
    char untouched[34] = "kept";
    EXPECT_EQ(ut_ltoa(7, untouched, 8), nullptr);
    EXPECT_STREQ(untouched, "kept");
}

} // namespace

// The closest approach and the name as the target list and the alarm's box
// read them.
TEST(AisTexts, ClosestApproachAndNameAsThePersonReadsThem)
{
    const struct {
        double minutes;
        const char* text;
    } tcpa[] = {
        {0.0, "00:00"},      {-4.0, "00:00"},     {std::nan(""), "00:00"}, {0.5, "00:30"},
        {0.999, "00:59"},    {9.5, "09:30"},      {12.25, "12:15"},        {99.99, "99:59"},
        {100.0, "100:00"},   {5000.0, "999:59"},  {HUGE_VAL, "999:59"},
    };
    for (const auto& c : tcpa) {
        char ac[AIS_APPROACH_TEXT_CHARS];
        T_NMEA_vAisFormatTCPA(c.minutes, ac, sizeof ac);
        EXPECT_STREQ(ac, c.text) << c.minutes << " minutes";
    }
    const struct {
        double miles;
        const char* text;
    } cpa[] = {
        {0.0, "0.00NM"}, {0.054, "0.05NM"}, {12.3456, "12.35NM"}, {99999.99, "99999.99NM"},
        {std::nan(""), "---NM"}, {-1.0, "---NM"}, {HUGE_VAL, "---NM"},
    };
    for (const auto& c : cpa) {
        char ac[AIS_APPROACH_TEXT_CHARS];
        T_NMEA_vAisFormatCPA(c.miles, ac, sizeof ac);
        EXPECT_STREQ(ac, c.text) << c.miles << " NM";
    }
    char small[4];
    T_NMEA_vAisFormatCPA(12.5, small, sizeof small);
    EXPECT_STREQ(small, "12.") << "cut to the buffer";

    const struct {
        const char* name; // 21 bytes as received
        bool valid;
        const char* text;
    } names[] = {
        {"ALONGSIDE@@@@@@@@@@@", true, "ALONGSIDE"},
        {"BEARING DOWN        ", true, "BEARING DOWN"},
        {"@@@@@@@@@@@@@@@@@@@@", true, ""},
        {"ALONGSIDE", false, ""},
        {"ABCDEFGHIJKLMNOPQRSTU", true, "ABCDEFGHIJKLMNOPQRST"}, // no NUL: the buffer's 20
    };
    for (const auto& c : names) {
        aisTargetINFO info{};
        memcpy(info.Name, c.name, std::min(strlen(c.name), sizeof info.Name));
        info.validityFlag[NAME_FLAG_INDEX] = c.valid ? TRUE : FALSE;
        char ac[AIS_NAME_TEXT_CHARS];
        T_NMEA_vAisName(&info, ac, sizeof ac);
        EXPECT_STREQ(ac, c.text) << c.name;
    }
}
