// Moon phases: the model against PyEphem, the searches around events, the
// date limits and the phase fraction.
#include "chart_sdk/tides/moon.h"

#include "chart_sdk/utilities/ut_dtime.h"
#include "testing/t_proc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

constexpr int64_t kUnix2000 = 946684800;
constexpr int64_t kFirstNewMoon = 947182448;  // 2000-01-06 18:14:08 UTC

TEST(MoonPhases, FirstEventIsTheNewMoonOfSixthJanuary2000)
{
    EXPECT_EQ(moon_event_time(0) + kUnix2000, kFirstNewMoon);
    // The table's first and last entries are the unit's own.
    EXPECT_EQ(moon_phase_correction[0], -2430);
    EXPECT_EQ(moon_phase_correction[7], 7790);
    EXPECT_EQ(moon_phase_correction[MOON_PHASE_EVENTS - 1], 1470);
}

TEST(MoonPhases, EveryEventLiesWithinAMinuteOfPyEphem)
{
    vt::ProcResult r = vt::runProcess(
        {"/usr/bin/python3", vt::sourcePath("tools/moon_phase_table.py"), "--events"}, {}, 120000);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    int64_t t = 0;
    int n = 0, worst_index = -1;
    int64_t worst = 0;
    for (; in >> t; ++n) {
        ASSERT_LT(n, MOON_PHASE_EVENTS);
        int64_t d = std::llabs(moon_event_time(n) + kUnix2000 - t);
        if (d > worst) {
            worst = d;
            worst_index = n;
        }
    }
    EXPECT_EQ(n, MOON_PHASE_EVENTS);
    EXPECT_LE(worst, 60) << "event " << worst_index;
}

TEST(MoonPhases, SearchesAroundEvents)
{
    int64_t event = 0;
    int phase = -1;
    ASSERT_EQ(TC_previous_moon_phase(kFirstNewMoon + 1, &event, &phase), MOON_OK);
    EXPECT_EQ(event, kFirstNewMoon);
    EXPECT_EQ(phase, MOON_NEW);
    ASSERT_EQ(TC_next_moon_phase(kFirstNewMoon - 1, &event, &phase), MOON_OK);
    EXPECT_EQ(event, kFirstNewMoon);

    // At an event the searches answer its neighbours, here and deep in the
    // table.
    for (int n : {0, 1, 1000, 2000, MOON_PHASE_EVENTS - 2}) {
        uint32_t at = static_cast<uint32_t>(moon_event_time(n));
        uint32_t e = 0;
        ASSERT_EQ(next_moon_phase(at, &e, &phase), MOON_OK) << n;
        EXPECT_EQ(e, static_cast<uint32_t>(moon_event_time(n + 1)));
        EXPECT_EQ(phase, (n + 1) & 3);
        if (n == 0)
            continue;
        ASSERT_EQ(previous_moon_phase(at, &e, &phase), MOON_OK) << n;
        EXPECT_EQ(e, static_cast<uint32_t>(moon_event_time(n - 1)));
        EXPECT_EQ(phase, (n - 1) & 3);
    }
}

TEST(MoonPhases, LocalDatesFromFebruary2000ToTheTablesEnd)
{
    const struct {
        UT_DATE date;
        uint32_t result;
    } cases[] = {
        {310100, MOON_BAD_DATE},   // 2000-01-31
        {10200, MOON_OK},          // 2000-02-01
        {200138, MOON_OK},         // 2038-01-20: past 32-bit seconds
        {10650, MOON_OK},          // 2050-06-01
        {10251, MOON_BAD_DATE},    // 2051-02-01: past the table
        {300200, MOON_BAD_CONVERSION},
    };
    for (const auto& c : cases) {
        UT_DATETIME dt{c.date, 120000};
        int phase = -1;
        EXPECT_EQ(tc_GetPrevMoonPhase(3600, &dt, &phase), c.result) << c.date;
    }

    // Springs and neaps: from a first-quarter interval back to its first
    // quarter, and from there back to the new moon; in the unit's zone.
    UT_DATETIME dt{200138, 0};  // 2038-01-20 00:00 at +01:00
    int phase = -1;
    ASSERT_EQ(tc_GetNextMoonPhase(3600, &dt, &phase), MOON_OK);
    int next_phase = phase;
    UT_DATETIME back = dt;
    ASSERT_EQ(tc_GetPrevMoonPhase(3600, &back, &phase), MOON_OK);
    EXPECT_EQ(phase, (next_phase + 3) & 3);
    UT_DATETIME again = dt;
    ASSERT_EQ(tc_GetNextMoonPhase(3600, &again, &phase), MOON_OK);
    EXPECT_EQ(phase, (next_phase + 1) & 3);
    EXPECT_TRUE(ut_dateisvalid(again.Date) == 0 && ut_timeisvalid(again.Time) == 0);
}

TEST(MoonPhases, FractionOfALunation)
{
    for (int lunation : {0, 10, 600}) {
        int full = 4 * lunation + 2;
        int64_t a = moon_event_time(full), b = moon_event_time(full + 1);
        fixed f = moon_phase_fraction(static_cast<uint32_t>((a + b) / 2));
        EXPECT_EQ(f >> 16, lunation);
        EXPECT_NEAR((f & 0xFFFF) / 65536.0, 0.625, 0.001) << lunation;
        // Exactly at an event the fraction is the event's own quarter.
        EXPECT_EQ(moon_phase_fraction(static_cast<uint32_t>(b)), int_to_fixed(full + 1) / 4);
    }
}

// The Julian-day series: the phases of January 2000 at their published
// times, and a lunation every few years to 2050 within half an hour of the
// table-corrected events (event 4m + kind is lunation 1237 + m since 1900).
TEST(MoonPhases, JulianDateSeriesFollowsTheEvents)
{
    const struct {
        int kind;
        double jd; // 2000-01-06 18:14, 14 Jan 13:34, 21 Jan 04:40, 28 Jan 07:57 UTC
    } january2000[] = {{MOON_NEW, 2451550.2597}, {MOON_FIRST_QUARTER, 2451558.0653},
                       {MOON_FULL, 2451564.6944}, {MOON_LAST_QUARTER, 2451571.8313}};
    for (const auto& c : january2000) {
        double jd = 0;
        ASSERT_EQ(tc_flmoon(1237, c.kind, &jd), MOON_OK);
        EXPECT_NEAR(jd, c.jd, 0.005) << c.kind;
    }
    constexpr double kJulianDate2000 = 2451544.5; // 2000-01-01 00:00 UTC
    for (int m = 0; 4 * m + 3 < MOON_PHASE_EVENTS; m += 37)
        for (int kind = MOON_NEW; kind <= MOON_LAST_QUARTER; ++kind) {
            double jd = 0;
            ASSERT_EQ(tc_flmoon(1237 + m, kind, &jd), MOON_OK);
            EXPECT_NEAR(jd, kJulianDate2000 + moon_event_time(4 * m + kind) / 86400.0, 0.02) << m << " " << kind;
        }
    double jd = 7;
    EXPECT_EQ(tc_flmoon(1237, 4, &jd), MOON_BAD_CONVERSION);
    EXPECT_EQ(tc_flmoon(1237, -1, &jd), MOON_BAD_CONVERSION);
    EXPECT_EQ(jd, 7);
    EXPECT_EQ(tc_flmoon(1237, MOON_NEW, nullptr), MOON_BAD_CONVERSION);
}

}  // namespace
