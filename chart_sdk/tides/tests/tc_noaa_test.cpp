// Harmonic station values, series, extremes, slacks and their records.
#include "chart_sdk/tides/tc_noaa.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Builds small tide and current stations in memory and checks series, event searches and root
// finding against constants, closed-form cosines or a second engine call. Each station hands the
// engine a pointer to its component list, and scratch buffers come from the caller. Calls prefixed
// TC_ take Unix seconds and give records in units 1000 times larger than the engine's integers.
// The other calls take engine seconds counted from TC_UNIX_2000, so tests cross over with
// tc_engine_time or by adding that constant. Two global counters record work done and must be
// zeroed just before the call being measured.
constexpr uint32_t kJan2025 = 1735689600u;  // 2025-01-01 00:00 in Unix seconds

// Owns the components that data points into, so it must outlive every use of data. Moving it keeps
// the vector's buffer and the pointer valid, but a plain copy would leave data pointing into the
// source's list.
struct Station {
    std::vector<tide_component> list;
    TIDE_DATA data{};
    explicit Station(std::vector<tide_component> l, int16_t datum = 2000, int32_t local = 0)
        : list(std::move(l))
    {
        data = {datum, static_cast<int32_t>(list.size()), list.data(), 0, local};
    }
};

// With node factors near 1 the amplitudes add up to 1650 about a datum of 2000, so heights stay
// roughly between 350 and 3650 and never reach zero.
Station main_port(int32_t local = 0)
{
    return Station({{0x1000, 1000, 0}, {0x3000, 300, 1}, {0x5000, 200, 2}, {0x7000, 150, 3}}, 2000, local);
}

// Scratch space left uninitialised on purpose of use: the engine writes it before the tests read
// anything from it, and one instance can serve several calls in turn.
struct Work {
    int32_t sint[TC_CHUNK];
    fixed ratios[512];
};

// A zero step never ages the node factors, so the preparation count shows the chunking alone: one
// for each chunk.
TEST(TideSeries, StepZeroFillsTwoChunksOfEqualFallingHeights)
{
    Station s = main_port();
    std::vector<TIDE> out(300);
    Work w;
    tc_series_preparations = 0;
    ASSERT_EQ(TC_compute_primary_tide_array(&s.data, kJan2025, 0, 300, out.data(), w.sint, w.ratios), TC_SUCCESS);
    EXPECT_EQ(tc_series_preparations, 2);  // chunks of 256 and 44
    for (int i = 0; i < 300; ++i) {
        // Equal neighbours count as FALLING, since only a greater height is a rise; the first
        // record follows the same rule.
        EXPECT_EQ(out[i].Type, FALLING) << i;
        EXPECT_EQ(out[i].Intensity, out[0].Intensity) << i;
        EXPECT_EQ(out[i].Time, static_cast<UT_TIMEOFS>(kJan2025));
    }
}

TEST(TideSeries, TrendsOfShortSeries)
{
    Station s = main_port();
    Work w;
    uint32_t start = tc_engine_time(&s.data, kJan2025);
    // Find a rising stretch and a high water.
    search_result high{};
    uint32_t t = start;
    // The bound ends the loop if no high water turns up, and the assertion after it then stops the
    // test before high.time is used.
    for (int i = 0; i < 4; ++i) {
        next_primary_tide(&high, &s.data, t, w.ratios);
        if (high.type == HIGH_TIDE)
            break;
        // Starting 600 s past the event keeps the search from returning the same one again.
        t = high.time + 600;
    }
    ASSERT_EQ(high.type, HIGH_TIDE);
    // Two hours before high water lies on the rising limb of this mainly semidiurnal station; the
    // next assertion confirms it with single values before the series is judged.
    uint32_t rising = high.time - 7200;
    ASSERT_LT(compute_primary_tide(&s.data, rising), compute_primary_tide(&s.data, rising + 600));

    TIDE two[2];
    // The search worked in engine seconds, while the TC_ call expects Unix seconds. The station's
    // local offset is 0, so adding the epoch is the whole conversion.
    uint32_t caller_rising = rising + TC_UNIX_2000;
    ASSERT_EQ(TC_compute_primary_tide_array(&s.data, caller_rising, 600, 2, two, w.sint, w.ratios), TC_SUCCESS);
    EXPECT_EQ(two[0].Type, RISING);
    EXPECT_EQ(two[1].Type, RISING);

    // One record just after a high water falls, though its height is far
    // above the zero that seeds longer series.
    TIDE one[1];
    ASSERT_EQ(TC_compute_primary_tide_array(&s.data, high.time + 300 + TC_UNIX_2000, 600, 1, one, w.sint, w.ratios),
              TC_SUCCESS);
    EXPECT_EQ(one[0].Type, FALLING);
    EXPECT_NEAR(one[0].Intensity, compute_primary_tide(&s.data, high.time + 300) * 0.001, 1e-9);
}

// With 600 s steps, the record exactly 1800 s after a preparation still uses it and the next one
// renews it. Preparations therefore fall on records 0, 4, 8 and 12: 4 records need one, 5 need
// two, 9 need three and 13 need four. An empty series needs none.
TEST(TideSeries, NodeFactorsAreRefreshedEvery1800Seconds)
{
    Station s = main_port();
    int32_t out[20];
    struct Case {
        int n;
        int preparations;
    } cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}, {13, 4}};
    for (const Case& c : cases) {
        tc_series_preparations = 0;
        compute_primary_tide_array(&s.data, 1000000, 600, c.n, out);
        EXPECT_EQ(tc_series_preparations, c.preparations) << c.n;
    }
    // The series agrees with single values within the refresh's lag.
    compute_primary_tide_array(&s.data, 1000000, 600, 13, out);
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR(out[i], compute_primary_tide(&s.data, 1000000 + 600 * i), 1) << i;
}

// With no components the current equals its level, which isolates the rules for type and
// direction. The sign picks flood or ebb, and a direction is given only from a magnitude of 100
// upwards: 99 reports 0, while 100 reports the flood direction.
TEST(TideSeries, CurrentRecordsTypesAndDirections)
{
    struct Case {
        int16_t level;
        uint8_t type;
        double direction;
    } cases[] = {
        {-50, EBB_CURRENT, 0}, {-100, EBB_CURRENT, 9000}, {99, FLOOD_CURRENT, 0}, {100, FLOOD_CURRENT, 1800},
    };
    for (const Case& c : cases) {
        CURRENT_DATA d{{c.level, 0, nullptr, 0, 0}, 1800, 9000, 0};
        CURRENT out[3];
        int32_t work[TC_CHUNK];
        ASSERT_EQ(TC_compute_primary_current_array(&d, kJan2025, 600, 3, out, work), TC_SUCCESS);
        EXPECT_EQ(out[0].Type, c.type) << c.level;
        EXPECT_DOUBLE_EQ(out[0].Intensity, c.level * 0.001);
        EXPECT_EQ(out[0].Direction, c.direction) << c.level;
        // After the call the work buffer holds magnitudes, so the sign survives only in the
        // record's type and intensity.
        EXPECT_EQ(work[0], std::abs(c.level));
    }
}

TEST(TideSeries, HydraulicCurrentIsTheSignedSquareRoot)
{
    tide_component none[] = {{0, 0, 65}};
    CURRENT_DATA d{{0, 1, none, 0, 0}, 0, 0, 1};
    // Amplitudes are 16.16 fixed point: 10486 / 65536 is 0.16. The phase 0x8000 is half a turn,
    // which makes the cosine -1.
    prepared_component c[1] = {{10486, 0x8000}};  // a sum of -0.16
    // The root of 0.16 is 0.4; scaled by 100 and given the sum's sign, it becomes -40.
    EXPECT_EQ(round_fixed_to_int(evaluate_primary_current(&d, nullptr, c, 5000)), -40);
    tide_component unit[] = {{0x8000, 1, 65}};  // a sum of -1.0
    CURRENT_DATA e{{0, 1, unit, 0, 0}, 0, 0, 1};
    EXPECT_EQ(compute_primary_current(&e, 5000), -100);
    e.hydraulic = 0;
    // Without the hydraulic flag the same sum of -1.0 comes back unrooted and unscaled.
    EXPECT_EQ(compute_primary_current(&e, 5000), -1);
}

// An offset of 36000 s exceeds 32767, the largest signed 16-bit value. Moving the caller's time by
// the same amount cancels the offset, so both stations are computed at one engine instant: heights
// and types must match exactly, and only the returned times differ, by 36000.
TEST(TideSeries, LocalOffsetsBeyondNineHoursConvertTimes)
{
    Station here = main_port(0);
    Station west = main_port(36000);  // ten hours between unit and station
    Work w;
    TIDE a[4], b[4];
    ASSERT_EQ(TC_next_primary_tides(&here.data, kJan2025, a, 4, w.ratios), TC_SUCCESS);
    ASSERT_EQ(TC_next_primary_tides(&west.data, kJan2025 + 36000, b, 4, w.ratios), TC_SUCCESS);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i].Type, b[i].Type);
        EXPECT_EQ(b[i].Time, a[i].Time + 36000);
        EXPECT_EQ(a[i].Intensity, b[i].Intensity);
    }
    TIDE sa[3], sb[3];
    ASSERT_EQ(TC_compute_primary_tide_array(&here.data, kJan2025, 3600, 3, sa, w.sint, w.ratios), TC_SUCCESS);
    ASSERT_EQ(TC_compute_primary_tide_array(&west.data, kJan2025 + 36000, 3600, 3, sb, w.sint, w.ratios),
              TC_SUCCESS);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sa[i].Intensity, sb[i].Intensity);
}

// Both ends are checked for each public call. The long series begins 200000 s before the end with
// hourly steps, so record 55 (198000 s) is still inside and record 56 (201600 s) is not; one late
// record is enough to refuse the whole call.
TEST(TideSeries, DatesOutsideTheTablesAreRefused)
{
    Station s = main_port();
    Work w;
    TIDE out[300];
    CURRENT cur[2];
    // Copies the station's header but shares its component list, which s keeps alive.
    CURRENT_DATA c{s.data, 0, 0, 0};
    const uint32_t feb_2051 = 2559513600u;  // 2051-02-10, past the tables' end
    const uint32_t dec_1999 = 944006400u;
    for (uint32_t when : {feb_2051, dec_1999}) {
        EXPECT_EQ(TC_compute_primary_tide_array(&s.data, when, 600, 2, out, w.sint, w.ratios), TC_BAD_DATE);
        EXPECT_EQ(TC_compute_primary_current_array(&c, when, 600, 2, cur, w.sint), TC_BAD_DATE);
        EXPECT_EQ(TC_next_primary_tides(&s.data, when, out, 2, w.ratios), TC_BAD_DATE);
        EXPECT_EQ(TC_next_primary_currents(&c, when, cur, 2, w.ratios), TC_BAD_DATE);
    }
    // A series that starts inside but runs out of the tables.
    EXPECT_EQ(TC_compute_primary_tide_array(&s.data, TC_UNIX_2000 + TC_TABLES_END - 200000, 3600, 100, out, w.sint,
                                            w.ratios),
              TC_BAD_DATE);
    // December 2050 still computes.
    EXPECT_EQ(TC_next_primary_tides(&s.data, 2554329600u, out, 4, w.ratios), TC_SUCCESS);
    // The fourth slot holding a real event shows that the search did not run dry near the end of
    // the tables.
    EXPECT_NE(out[3].Type, NOTIDE);
}

// High and low waters of a station with M2 alone against the analytic
// maxima and minima of its cosine.
TEST(TideExtremes, NextAndPreviousExtremesOfASingleConstituent)
{
    Station s({{0x2345, 1500, 0}}, 3000);
    Work w;
    uint32_t t0 = tc_engine_time(&s.data, kJan2025);
    prepared_component c[1];
    compute_local_tide_data(&s.data, c, t0);
    // The table stores the period as a scaled integer, N / 2^e seconds.
    double period = static_cast<double>(constituent_table[0].N) / (1u << constituent_table[0].e);
    double phase = c[0].phase / 65536.0;
    // cos(2 pi (t / period + phase)) is highest where t / period + phase is whole.
    double k = std::ceil(t0 / period + phase);
    // The first maximum at or after t0, because k was rounded up to the next whole turn.
    double high = (k - phase) * period;
    search_result r{};
    next_primary_tide(&r, &s.data, t0, w.ratios);
    // A low water lies half a period from the high. If the one before that high is already past,
    // the next is a full period later.
    double expect_t = r.type == HIGH_TIDE ? high : high - period / 2;
    if (expect_t < t0)
        expect_t += period;
    EXPECT_NEAR(static_cast<double>(r.time), expect_t, 30.0);
    search_result back{};
    // Looking back from 600 s after the event must find that same event, not the one before it.
    previous_primary_tide(&back, &s.data, r.time + 600, w.ratios);
    EXPECT_EQ(back.type, r.type);
    EXPECT_NEAR(static_cast<double>(back.time), static_cast<double>(r.time), 2.0);

    TIDE events[6];
    ASSERT_EQ(TC_next_primary_tides(&s.data, kJan2025, events, 6, w.ratios), TC_SUCCESS);
    for (int i = 1; i < 6; ++i) {
        EXPECT_NE(events[i].Type, events[i - 1].Type);
        EXPECT_NEAR(events[i].Time - events[i - 1].Time, period / 2, 60.0);
    }
    EXPECT_NEAR(events[0].Time, expect_t + TC_UNIX_2000, 30.0);

    EXTREME e{};
    search_next_tide_extreme(&e, &s.data, t0, w.ratios);
    EXPECT_EQ(static_cast<uint32_t>(e.time), r.time);
    // On a primary station no correction applies, so both times agree.
    EXPECT_EQ(e.secondary_time, e.time);
    // The prepared amplitude already includes the node factor, so the expected extreme is the
    // datum plus or minus this value, not plus or minus 1500.
    double range = c[0].amplitude / 65536.0;  // f * H
    EXPECT_NEAR(e.value, r.type == HIGH_TIDE ? 3000 + range : 3000 - range, 2.0);
}

// A constant height has no extreme, so the search gives up after 144000 s (40 hours) and reports
// that end time. Backwards, a start of 143999 is one second short of that span and comes back
// unchanged.
TEST(TideExtremes, NoConstituentsAndEarlyTimesFindNothing)
{
    Station empty({}, 1000);
    Work w;
    search_result r{};
    next_primary_tide(&r, &empty.data, 5000000, w.ratios);
    EXPECT_EQ(r.type, NOTIDE);
    EXPECT_EQ(r.time, 5000000u + 144000u);
    Station s = main_port();
    previous_primary_tide(&r, &s.data, 143999, w.ratios);
    EXPECT_EQ(r.type, NOTIDE);
    EXPECT_EQ(r.time, 143999u);
    CURRENT_DATA c{{0, 0, nullptr, 0, 0}, 0, 0, 0};
    next_primary_current(&r, &c, 5000000, w.ratios);  // ends instead of stepping for ever
    EXPECT_EQ(r.type, NOCURR);
    TIDE more[2];
    // Finding no event is still a success, so callers must look at Type before using a record.
    ASSERT_EQ(TC_next_primary_tides(&empty.data, kJan2025, more, 2, w.ratios), TC_SUCCESS);
    EXPECT_EQ(more[0].Type, NOTIDE);
    EXPECT_EQ(more[1].Type, NOTIDE);
}

TEST(TideExtremes, ExactZeroAtABracketPointIsReturnedAsFound)
{
    // S2 alone (period 43200 s) with the rate exactly 0 three hours on.
    Station s({{0x4000, 1000, 1}}, 0);
    Work w;
    search_result r{};
    // A lag of 0x4000 is a quarter turn, and 43200 / 4 puts the high water at 10800 s; the match
    // is exact, with no tolerance.
    next_primary_tide(&r, &s.data, 0, w.ratios);
    EXPECT_EQ(r.type, HIGH_TIDE);
    EXPECT_EQ(r.time, 10800u);
}

int g_evaluations = 0;
// Ignores its arguments, so search_zero can be run with null station data, and counts how often
// the root finder asks for a value.
fixed counting_value(const void*, const fixed*, const prepared_component*, uint32_t)
{
    ++g_evaluations;
    return 0x1000;
}
void no_prepare(const void*, const fixed*, prepared_component*, uint32_t) {}

TEST(TideExtremes, ANarrowBracketEndsOnItsSecantPoint)
{
    g_evaluations = 0;
    // The values 1 and -3 put the crossing at 1 / (1 + 3) of the 50 s bracket: 12.5 s, rounded to
    // 13. The counter stays at 0 because the secant uses only the end values passed in.
    EXPECT_EQ(search_zero(nullptr, nullptr, nullptr, 0, 1000, 1050, 0x10000, -0x30000, no_prepare, counting_value),
              1000u + 13u);  // a quarter of the way, rounded
    EXPECT_EQ(g_evaluations, 0);
}

// Values of opposite sign so far apart that their 32-bit difference wraps:
// the secant point fell outside the bracket, and a forward search that got
// back a time before its start searched from there again, for ever.
TEST(TideExtremes, TheSecantPointStaysInsideItsBracketWhenTheValuesWrap)
{
    // The first pair differs by 0xC0000000, beyond the signed 32-bit range, and INT32_MIN with 1
    // passes it by just one. The last pair does not wrap and serves as an ordinary case.
    const struct {
        fixed y1, y2;
    } cases[] = {
        {0x60000000, -0x60000000},
        {-0x60000000, 0x60000000},
        {INT32_MAX, INT32_MIN},
        {INT32_MIN, 1},
        {0x10000, -0x30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y1 << " " << c.y2);
        for (uint32_t t2 : {1050u, 1060u}) {
            const uint32_t t = search_zero(nullptr, nullptr, nullptr, 0, 1000, t2, c.y1, c.y2, no_prepare,
                                           counting_value);
            EXPECT_GE(t, 1000u);
            EXPECT_LE(t, t2);
        }
    }
}

TEST(TideExtremes, SlackBeforeMaximumInOneHour)
{
    // S2 current: the flood maximum at 25 degrees after t = 0, the slack
    // at 5 degrees after, both within the first hour's step.
    tide_component s2[] = {{4551, 1000, 1}};  // 25 degrees of phase lag
    // The level is about -940, so the current is zero where the cosine equals cos 20 degrees: 20
    // degrees either side of the maximum, at 5 and 45 degrees, or 600 s and 5400 s. Flood runs
    // only between them.
    int16_t level = static_cast<int16_t>(-std::lround(1000 * std::cos(20 * M_PI / 180)));
    CURRENT_DATA d{{level, 1, s2, 0, 0}, 600, 11400, 0};
    fixed ratios[512];
    search_result r{};
    next_primary_current(&r, &d, 0, ratios);
    EXPECT_EQ(r.type, SLACK_BEFORE_FLOOD);
    EXPECT_NEAR(static_cast<double>(r.time), 5.0 / 360 * 43200, 60.0);
    // Starting near 4200 s skips the maximum at 3000 s and leaves the slack at 5400 s as the next
    // event.
    next_primary_current(&r, &d, r.time + 3600, ratios);
    EXPECT_EQ(r.type, SLACK_BEFORE_EBB);

    CURRENT events[4];
    ASSERT_EQ(TC_next_primary_currents(&d, TC_UNIX_2000, events, 4, ratios), TC_SUCCESS);
    EXPECT_EQ(events[0].Type, SLACK_BEFORE_FLOOD);
    EXPECT_EQ(events[0].Direction, 0);

    // Without the offset the maximum comes first.
    d.tide.zero_level = 0;
    // With no level the slack moves to 90 degrees after the maximum, at 13800 s, well behind the
    // maximum at 3000 s.
    next_primary_current(&r, &d, 0, ratios);
    EXPECT_EQ(r.type, MAX_FLOOD);
    EXPECT_NEAR(static_cast<double>(r.time), 25.0 / 360 * 43200, 60.0);
    EXTREME e{};
    search_next_current_extreme(&e, &d, 0, ratios);
    EXPECT_EQ(e.type, MAX_FLOOD);
    EXPECT_NEAR(e.value, 1000, 2);
}

TEST(TideExtremes, CurrentEventsFollowTheTidalCycle)
{
    // S2 alone: flood maximum, slack before ebb, ebb maximum, slack before
    // flood, three hours apart, with the station's directions.
    tide_component s2[] = {{0x1000, 1500, 1}};
    CURRENT_DATA d{{0, 1, s2, 0, 0}, 600, 11400, 0};
    fixed ratios[512];
    CURRENT events[8];
    ASSERT_EQ(TC_next_primary_currents(&d, TC_UNIX_2000 + 100000, events, 8, ratios), TC_SUCCESS);
    const uint8_t cycle[] = {MAX_FLOOD, SLACK_BEFORE_EBB, MAX_EBB, SLACK_BEFORE_FLOOD};
    int first = 0;
    // Finds where in the cycle the series begins. By the phase, the start is 13600 s into a
    // period, 100 s past the slack before ebb at 13500 s, so an ebb maximum should lead.
    while (first < 4 && events[0].Type != cycle[first])
        ++first;
    ASSERT_LT(first, 4);
    for (int i = 0; i < 8; ++i) {
        uint8_t type = cycle[(first + i) % 4];
        EXPECT_EQ(events[i].Type, type) << i;
        if (i > 0) {
            EXPECT_NEAR(events[i].Time - events[i - 1].Time, 10800, 60) << i;
        }
        if (type == MAX_FLOOD) {
            EXPECT_NEAR(events[i].Intensity, 1.5, 0.002);
            EXPECT_EQ(events[i].Direction, 600);
        } else if (type == MAX_EBB) {
            EXPECT_NEAR(events[i].Intensity, -1.5, 0.002);
            EXPECT_EQ(events[i].Direction, 11400);
        } else {
            // The current changes by about 0.0002 per second at slack, so this tolerance is far
            // looser than the 60 s allowed for the spacing.
            EXPECT_NEAR(events[i].Intensity, 0.0, 0.1);
            EXPECT_EQ(events[i].Direction, 0);
        }
    }
}

}  // namespace
