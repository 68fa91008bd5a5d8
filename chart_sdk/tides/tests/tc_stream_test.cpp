// Admiralty tidal streams: the table placed on the standard port's high
// waters and between springs and neaps, and the day's events.
#include "chart_sdk/tides/moon.h"
#include "chart_sdk/tides/tc_xba.h"
#include "chart_sdk/tides/tests/tc_station_fixture.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "chart_sdk/utilities/ut_tofs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tc_test;

// Checks stream predictions on a made-up port and a thirteen-row table, one row for each hour from
// six before to six after high water. Stream loads the port from memory and ties port and table to
// one harmonic table. Tests usually ask it for the day's high waters, step a known number of hours
// away, and compare the predicted rate and direction with the rows they should come from. Other
// tests cover the springs and neaps weighting, the day's list of events, spans of samples and the
// refusals.
StandardPort semidiurnal()
{
    StandardPort p;
    p.g[0] = 120;
    p.h[0] = 1.4f;
    p.g[1] = 160;
    p.h[1] = 0.45f;
    return p;
}

// Only the last two constituents have an amplitude, which gives days with a single high water.
StandardPort diurnal()
{
    StandardPort p;
    p.g[2] = 80;
    p.h[2] = 0.9f;
    p.g[3] = 60;
    p.h[3] = 0.6f;
    return p;
}

// A flood from HW-5 to HW+0, ebb from HW+1 to HW+5, slacks between.
BA_CURRENT_STATION table(bool neaps_differ = true)
{
    const double spring[13] = {0.4, 0.2, 1.2, 2.4, 2.8, 2.0, 0.9, 0.1, 1.0, 2.2, 2.6, 1.6, 0.6};
    BA_CURRENT_STATION c{};
    for (int k = 0; k < 13; ++k) {
        // Row k is hour k - 6, so direction 90 covers -6 to 0 and 270 covers +1 to +6. With equal
        // rates the springs and neaps weighting has no effect, and a test can expect the spring
        // figures exactly.
        c.row[k] = {static_cast<double>(k - 6), k < 7 ? 90.0 : 270.0, spring[k], 0,
                    neaps_differ ? spring[k] / 2 : spring[k]};
    }
    return c;
}

struct Stream {
    Store store;
    std::unique_ptr<HARMONICINFOTABLE> t;
    BA_TIDE_STATION port{};
    BA_CURRENT_STATION current;

    // The harmonic table refers to the store member by address, so a Stream has to stay where it
    // was built.
    Stream(const StandardPort& sp, const BA_CURRENT_STATION& c) : current(c)
    {
        store.items[{13, 8}] = {0x80, sp.bytes()};
        t = table_for(store);
        port.table = current.table = t.get();
        uint16_t format = 0x80;
        EXPECT_EQ(tc_BATideDataLoad(&port, 13, 8, 0, 84, &format), TC_OK);
    }
    // Returns wall-clock seconds on the scale at() accepts, so a test can add hours to them
    // directly. The count n selects how many of the three outputs are real.
    std::vector<int64_t> high_waters(UT_DATE date)
    {
        BA_TIDE_PARAM param{};
        EXPECT_EQ(tc_GetTideParamByDate(&port, date, 0, &param), TC_OK);
        int n = 0;
        int64_t h[3] = {};
        EXPECT_EQ(tc_GetHWTides(&port, date, &n, &h[0], &h[1], &h[2]), TC_OK);
        return std::vector<int64_t>(h, h + n);
    }
    // The expected code is a parameter because a call can report an error and still fill in the
    // value.
    CURRENT at(int64_t wall, ERRORCODE expected = TC_OK)
    {
        UT_DATE d = 0;
        UT_TIME tm = 0;
        ut_time2date64(0, d, tm, wall);
        CURRENT out{};
        EXPECT_EQ(tc_BACurrent(&port, &current, d, tm, &out), expected);
        return out;
    }
};

TEST(BaStreams, HoursAfterHighWaterReadTheirRows)
{
    BA_CURRENT_STATION c = table(false);  // springs = neaps: no moon in the way
    // Indexes 8 and 9 are hours +2 and +3. A plain mean of 350 and 10 would be 180, so this pair
    // shows whether the shorter way round is taken.
    c.row[8].direction = 350;
    c.row[9].direction = 10;
    Stream s(semidiurnal(), c);
    std::vector<int64_t> hw = s.high_waters(100325);
    ASSERT_FALSE(hw.empty());
    const int64_t h1 = hw[0];
    const struct {
        int64_t after;
        double rate, direction;
    } cases[] = {
        {2 * 3600, 1.0, 350},
        {2 * 3600 + 1800, 1.6, 0},  // the mean of rows +2 and +3, across north
        {-3 * 3600, 2.4, 90},
        {0, 0.9, 90},
    };
    for (const auto& k : cases) {
        CURRENT cur = s.at(h1 + k.after);
        EXPECT_NEAR(cur.Intensity, k.rate, 1e-9) << k.after;
        // A direction of 360 counts as 0 here.
        EXPECT_NEAR(std::fmod(cur.Direction, 360.0), k.direction, 1e-9) << k.after;
        EXPECT_EQ(cur.Type, UNDIRECT_CURRENT);
    }
}

TEST(BaStreams, FiveAndAHalfHoursAfterTheDaysOnlyHighWater)
{
    Stream s(diurnal(), table(false));
    UT_DATE date = 0;
    std::vector<int64_t> hw;
    for (int day = 1; day <= 28; ++day) {
        // Dates are packed as day, month, year: day 7 gives 70325, 7 March 2025.
        date = static_cast<UT_DATE>(day * 10000 + 325);
        hw = s.high_waters(date);
        // A high water before noon keeps the moment 5.5 hours later on the same day, so no other
        // day's high water is involved in the choice of date.
        if (hw.size() == 1 && hw[0] % 86400 < 12 * 3600)
            break;
    }
    ASSERT_EQ(hw.size(), 1u);
    CURRENT cur = s.at(hw[0] + 5 * 3600 + 1800);
    // Halfway between rows +5 and +6, (1.6 + 0.6) / 2 = 1.1.
    EXPECT_NEAR(cur.Intensity, (1.6 + 0.6) / 2, 1e-9);
    EXPECT_NEAR(cur.Direction, 270, 1e-9);
}

TEST(BaStreams, NewMoonDayBeforeAFirstQuarterIsSprings)
{
    BA_CURRENT_STATION c = table();
    // Event numbers run through four phases, so a multiple of four is a new moon. The constant
    // 946684800 moves seconds counted from 2000 to the 1970 scale, and 600 puts the time just
    // after the event.
    int n = 4 * 200;  // a new moon
    int64_t wall = moon_event_time(n) + 946684800 + 600;
    UT_DATE d = 0;
    UT_TIME t = 0;
    ut_time2date64(0, d, t, wall);
    int kind = -1;
    double q = 0;
    ASSERT_EQ(tc_DaySpringNeapRatio(&c, d, t, &kind, &q), TC_OK);
    EXPECT_EQ(kind, MOON_FIRST_QUARTER);
    // q is the weight of the spring rate, close to one this soon after a new moon.
    EXPECT_GT(q, 0.85);
    CURRENT row{};
    tc_BADayCurrent(&c, -2, kind, q, &row);
    // Row -2 holds 2.8 at springs and 1.4 at neaps; q = 0.9 would give 2.52 + 0.14 = 2.66.
    EXPECT_NEAR(row.Intensity, 2.8 * q + 1.4 * (1 - q), 1e-9);
}

TEST(BaStreams, EqualSpringRatesGiveNoEvents)
{
    BA_CURRENT_STATION c = table();
    for (BA_CURRENT_ROW& r : c.row)
        r.spring_rate = 1.5;
    Stream s(semidiurnal(), c);
    DAILY_CURRENTS d{};
    // Slots are marked empty beforehand, so the check after the call shows that a refused day
    // leaves no event behind.
    for (CURRENT& cur : d.Curr)
        cur.Type = NOCURR;
    EXPECT_EQ(tc_BADailyCurrents(&s.port, &s.current, 100325, &d), TC_SPRINGS_EQUAL);
    for (const CURRENT& cur : d.Curr)
        EXPECT_EQ(cur.Type, NOCURR);
    // The single value is still computed.
    std::vector<int64_t> hw = s.high_waters(100325);
    CURRENT cur = s.at(hw[0] + 3600, TC_SPRINGS_EQUAL);
    EXPECT_GT(cur.Intensity, 0);
}

TEST(BaStreams, DailyEventsNeverRepeatATypeAndMarkTheTable)
{
    Stream s(semidiurnal(), table());
    int events = 0;
    for (int day = 1; day <= 10; ++day) {
        UT_DATE date = static_cast<UT_DATE>(day * 10000 + 325);
        DAILY_CURRENTS d{};
        for (CURRENT& cur : d.Curr)
            cur.Type = NOCURR;
        ASSERT_EQ(tc_BADailyCurrents(&s.port, &s.current, date, &d), TC_OK) << day;
        // The list ends at the first NOCURR or after eleven slots.
        for (int i = 0; i < 11 && d.Curr[i].Type != NOCURR; ++i) {
            ++events;
            EXPECT_LE(d.Curr[i].Type, MAX_EBB + 2);
            if (i > 0) {
                EXPECT_NE(d.Curr[i].Type, d.Curr[i - 1].Type) << day << " slot " << i;
                EXPECT_GT(ut_timeofstosecs(d.Curr[i].Time), ut_timeofstosecs(d.Curr[i - 1].Time));
            }
            if (d.Curr[i].Type == MAX_FLOOD) {
                EXPECT_NEAR(d.Curr[i].Direction, 90, 1e-9);
            }
            if (d.Curr[i].Type == MAX_EBB) {
                EXPECT_NEAR(d.Curr[i].Direction, 270, 1e-9);
            }
        }
    }
    // Sixty in ten days is six a day, a floor below the usual eight that still catches a mostly
    // empty list.
    EXPECT_GE(events, 60) << "about eight events a day";
}

TEST(BaStreams, EventHoursOfTheTable)
{
    BA_CURRENT_STATION c = table(false);
    int s1 = 0, m1 = 0, s2 = 0, m2 = 0;
    ASSERT_EQ(tc_FindBACurrentOffsets(&c, 0, 0.5, &s1, &m1, &s2, &m2), TC_OK);
    // The offsets are hours from high water: the low rates 0.2 at -5 and 0.1 at +1, and the peaks
    // 2.8 at -2 and 2.6 at +4.
    EXPECT_EQ(s1, -5);
    EXPECT_EQ(m1, -2);
    EXPECT_EQ(s2, 1);
    EXPECT_EQ(m2, 4);
}

TEST(BaStreams, WholeHourSpanSamplesCarryTableValues)
{
    Stream s(semidiurnal(), table(false));
    std::vector<int64_t> hw = s.high_waters(100325);
    int64_t start = hw[0] - 2 * 3600;
    UT_DATE d = 0;
    UT_TIME t = 0;
    ut_time2date64(0, d, t, start);
    CURRENT span[16];
    ASSERT_EQ(tc_BACurrents(&s.port, &s.current, d, t, 4, 5, span), TC_OK);  // every 15 minutes
    const double rows[5] = {2.8, 2.0, 0.9, 0.1, 1.0};  // HW-2 .. HW+2 at a whole hour
    // Four samples make an hour, so 4h falls on a row and 4h + 2 halfway to the next: sample 2 is
    // (2.8 + 2.0) / 2 = 2.4.
    for (int h = 0; h < 4; ++h) {
        EXPECT_NEAR(span[4 * h].Intensity, rows[h], 1e-9) << h;
        EXPECT_NEAR(span[4 * h + 2].Intensity, (rows[h] + rows[h + 1]) / 2, 1e-9) << h;
    }
    EXPECT_EQ(span[0].Type, FLOOD_CURRENT);
    // Sample 12 is HW+1, the first row with the ebb direction.
    EXPECT_EQ(span[12].Type, EBB_CURRENT);
}

TEST(BaStreams, AStreamStationWithoutStandardPortIsRefused)
{
    Stream s(semidiurnal(), table());
    // Cleared after a good load, so the refusal comes from the prediction calls themselves, and
    // all three entry points must give it.
    s.port.standard_format = 0;
    CURRENT one{};
    DAILY_CURRENTS day{};
    CURRENT span[4];
    EXPECT_EQ(tc_BACurrent(&s.port, &s.current, 100325, 120000, &one), TC_MISSING);
    EXPECT_EQ(tc_BADailyCurrents(&s.port, &s.current, 100325, &day), TC_MISSING);
    EXPECT_EQ(tc_BACurrents(&s.port, &s.current, 100325, 0, 1, 5, span), TC_MISSING);
}

}  // namespace
