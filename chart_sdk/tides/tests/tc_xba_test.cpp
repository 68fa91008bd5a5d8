// Admiralty standard and secondary ports: the harmonic engine's groups and
// searches, the day's high and low waters, and the secondary differences.
#include "chart_sdk/tides/moon.h"
#include "chart_sdk/tides/tc_xba.h"
#include "chart_sdk/tides/tests/tc_station_fixture.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "chart_sdk/utilities/ut_tofs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tc_test;

// Tests tide prediction from the engine up. The lowest tests fill a BA_TIDE_PARAM by hand and call
// the engine for levels and for the next high or low water. Above them, Port loads a station from
// memory, forms the parameters for a date and asks for the day's events or the height at a moment.
// The remaining tests cover secondary ports, whose events are a standard port's events shifted by
// time and height differences, as well as the mean level table and missing values.
constexpr uint32_t kJune2025 = 802656000u;  // 2025-06-07 00:00, engine seconds

// Heights in the parameters are whole thousandths, so 2500 is a mean level of 2.5. The other pairs
// keep zero amplitude.
BA_TIDE_PARAM only_m2(uint16_t h, fixed g = 0)
{
    BA_TIDE_PARAM p{};
    p.mean_level = 2500;
    p.pair[0] = {g, h};
    return p;
}

// A standard port loaded from its item, with the unit at local_offset.
struct Port {
    Store store;
    std::unique_ptr<HARMONICINFOTABLE> table;
    BA_TIDE_STATION station{};
    BA_TIDE_PARAM param{};

    // The station holds a plain pointer to the table, and the table one to the store, so a Port is
    // used where it was built.
    explicit Port(const StandardPort& p, SLONG local_offset = 0)
    {
        store.items[{13, 8}] = {0x80, p.bytes()};
        table = table_for(store, local_offset);
        station.table = table.get();
        uint16_t format = 0x80;
        EXPECT_EQ(tc_BATideDataLoad(&station, 13, 8, 0, 84, &format), TC_OK);
    }
    // The parameters are formed for the same date first, which shows that the station has every
    // value the prediction needs.
    DAILY_TIDES day(UT_DATE date, int primary = 1)
    {
        DAILY_TIDES d{};
        EXPECT_EQ(tc_GetTideParamByDate(&station, date, 0, &param), TC_OK);
        EXPECT_EQ(tc_BADailyTides(&station, primary, date, &d), TC_OK);
        return d;
    }
    // Adding to the day's first second lets the argument run off either end: -1200 becomes 23:40
    // of the previous date. The parameters are formed again for whichever date results.
    double height(UT_DATE date, int seconds)
    {
        int64_t w = 0;
        tc_wall_seconds(date, 0, &w);
        UT_DATE d = 0;
        UT_TIME t = 0;
        ut_time2date64(0, d, t, w + seconds);
        TIDE out{};
        EXPECT_EQ(tc_GetTideParamByDate(&station, d, t, &param), TC_OK);
        EXPECT_EQ(tc_BATide(&station, 1, d, t, &out), TC_OK);
        return out.Intensity;
    }
};

StandardPort semidiurnal()
{
    StandardPort p;
    p.g[0] = 120;
    p.h[0] = 1.4f;
    p.g[1] = 160;
    p.h[1] = 0.45f;
    p.g[2] = 20;
    p.h[2] = 0.08f;
    p.g[3] = 10;
    p.h[3] = 0.06f;
    return p;
}

// The last two amplitudes outweigh the first, so the port has about one high and one low water a
// day.
StandardPort diurnal()
{
    StandardPort p;
    p.g[2] = 80;
    p.h[2] = 0.9f;
    p.g[3] = 60;
    p.h[3] = 0.6f;
    p.g[0] = 30;
    p.h[0] = 0.05f;
    return p;
}

int seconds_of(const TIDE& t) { return ut_timeofstosecs(t.Time); }

TEST(BaEngine, WithoutConstituentsTheLevelIsFlatAndNoEventIsFound)
{
    BA_TIDE_PARAM p{};
    p.mean_level = 2500;
    p.seasonal = -120;
    // The seasonal correction is added to the mean level: 2500 - 120 = 2380 at any time.
    for (uint32_t t : {kJune2025, kJune2025 + 7777, kJune2025 + 86400 * 30})
        EXPECT_EQ(ba_compute_primary_tide(&p, t), 2380);
    search_result r{};
    ba_next_primary_tide(&r, &p, kJune2025);
    EXPECT_EQ(r.type, NOTIDE);
    // A search without a result still returns a time, 144000 seconds or 40 hours past its start,
    // from which a caller can go on.
    EXPECT_EQ(r.time, kJune2025 + 144000);
}

TEST(BaEngine, TheM2GroupFollowsTheM2Amplitude)
{
    for (uint16_t h : {1000, 1234, 3001}) {
        BA_TIDE_PARAM p = only_m2(h);
        ba_lists l;
        ba_build_lists(&l, &p);
        EXPECT_EQ(l.a[0].amplitude, h);
        EXPECT_EQ(l.a[3].index, 12);  // N2
        // The product is rounded, not cut off: for 3001 it is 574.6, stored as 575.
        EXPECT_EQ(l.a[3].amplitude, static_cast<uint16_t>(std::lround(h * 12548.0 / 65536)));
        // Only the first pair has an amplitude, so nothing may leak into this group.
        for (const tide_component& c : l.b)
            EXPECT_EQ(c.amplitude, 0);
        EXPECT_EQ(l.list_c.zero_level, 2500);
    }
}

TEST(BaEngine, ASearchFromAHighWaterFindsTheNextLowWater)
{
    BA_TIDE_PARAM p = only_m2(1500, 0x2000);
    search_result r{};
    uint32_t t = kJune2025;
    // Walks from event to event until a high water, restarting ten minutes past each one so that
    // the same event isn't met again.
    do {
        ba_next_primary_tide(&r, &p, t);
        t = r.time + 600;
    } while (r.type != HIGH_TIDE);
    const uint32_t high = r.time;
    const int32_t hh = ba_compute_primary_tide(&p, high);
    // An extreme: the neighbours ten minutes away are not higher.
    EXPECT_LE(ba_compute_primary_tide(&p, high - 600), hh + 1);
    EXPECT_LE(ba_compute_primary_tide(&p, high + 600), hh + 1);
    // Starting exactly on the high water must not return that same event.
    ba_next_primary_tide(&r, &p, high);
    EXPECT_EQ(r.type, LOW_TIDE);
    // Half of the 12.42-hour M2 period is 6.21 hours; 900 seconds allow for the smaller companions
    // that move the extremes.
    EXPECT_NEAR(static_cast<double>(r.time - high), 6.21 * 3600, 900);
    // An amplitude of 1500 swings by about 3000 from high to low, so a drop of 2000 leaves ample
    // margin.
    EXPECT_LT(ba_compute_primary_tide(&p, r.time), hh - 2000);
}

TEST(BaEngine, SeriesAndEventRecordsOnTheUnitsClock)
{
    // The unit 10 hours east of the port: beyond 16 bits of offset.
    BA_TIDE_PARAM p = only_m2(1500, 0x2000);
    p.zone = 0;
    // 36000 is above 32767, so a signed 16-bit field anywhere on the way would spoil the result.
    p.local_offset = 36000;
    // The wall time is engine time plus the epoch difference plus the unit's offset; the array and
    // event calls must undo both additions before they reach the engine.
    const uint32_t wall = kJune2025 + TC_UNIX_2000 + 36000;
    TIDE series[3];
    int32_t work[TC_CHUNK];
    TC_ba_compute_primary_tide_array(&p, wall, 1800, 3, series, work);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(series[i].Time, static_cast<UT_TIMEOFS>(wall + 1800u * i));
        // The records carry heights scaled by 0.001, while the engine returns whole units.
        EXPECT_DOUBLE_EQ(series[i].Intensity, ba_compute_primary_tide(&p, kJune2025 + 1800u * i) * 0.001);
    }
    TIDE e{};
    TC_ba_next_primary_tides(&p, wall, &e, 1);
    search_result r{};
    ba_next_primary_tide(&r, &p, kJune2025);
    // Times go back out on the same wall clock, so the engine's own answer needs both terms added
    // again.
    EXPECT_EQ(static_cast<uint32_t>(e.Time), r.time + TC_UNIX_2000 + 36000);
}

TEST(BaDailyTides, ADayOfThreeEventsLeavesTheLastSlotsEmpty)
{
    Port port(semidiurnal());
    int three = 0;
    // Two days of three events are enough, and the search ends early once it has them.
    for (int day = 1; day <= 28 && three < 2; ++day) {
        DAILY_TIDES d = port.day(static_cast<UT_DATE>(day * 10000 + 725));
        int n = 0;
        // Counts the leading filled slots; the loop after it shows that no event follows an empty
        // one.
        while (n < 5 && d.Tide[n].Type != NOTIDE)
            ++n;
        for (int i = n; i < 5; ++i)
            EXPECT_EQ(d.Tide[i].Type, NOTIDE);
        for (int i = 1; i < n; ++i) {
            EXPECT_NE(d.Tide[i].Type, d.Tide[i - 1].Type) << day;
            EXPECT_GT(seconds_of(d.Tide[i]), seconds_of(d.Tide[i - 1]));
        }
        // Events lie about 6.2 hours apart, and 24 / 6.2 is 3.9, so a day holds four or, now and
        // then, three.
        EXPECT_TRUE(n == 3 || n == 4) << day;
        if (n == 3)
            ++three;
    }
    EXPECT_GT(three, 0) << "no day of three events in a month";
}

TEST(BaDailyTides, EventsAreExtremesOnTheUnitsClock)
{
    // Runs each port with the unit at the port's own time and ten hours east, because a day's
    // events are picked by the unit's midnight.
    for (SLONG unit : {0, 36000}) {
        for (const StandardPort& sp : {semidiurnal(), diurnal()}) {
            Port port(sp, unit);
            for (UT_DATE date : {100325u, 110325u}) {
                DAILY_TIDES d = port.day(date);
                ASSERT_NE(d.Tide[0].Type, NOTIDE);
                for (const TIDE& t : d.Tide) {
                    if (t.Type == NOTIDE)
                        break;
                    int s = seconds_of(t);
                    double h = port.height(date, s);
                    // Event times are in whole minutes, so the height at the listed time can
                    // differ slightly from the height in the event.
                    EXPECT_NEAR(t.Intensity, h, 0.002);
                    // Twenty minutes to either side must not be higher than a high water or lower
                    // than a low one. Near midnight the neighbour falls on another date, which
                    // height() handles.
                    for (int away : {-1200, 1200}) {
                        double n = port.height(date, s + away);
                        if (t.Type == HIGH_TIDE)
                            EXPECT_LE(n, h + 0.001) << date << " " << s;
                        else
                            EXPECT_GE(n, h - 0.001) << date << " " << s;
                    }
                }
            }
        }
    }
    // The same port seen from 10 hours east: its events move by 10 hours.
    Port utc(semidiurnal(), 0), east(semidiurnal(), 36000);
    DAILY_TIDES a = utc.day(100325), b = east.day(100325);
    int j = 0;
    // Ten hours later an event must still fall before midnight, so only those before 13:59:30 are
    // followed; the 30 seconds leave room for rounding to the minute.
    while (j < 5 && a.Tide[j].Type != NOTIDE && seconds_of(a.Tide[j]) + 36000 < 86400 - 30) {
        // Events of the UTC day still on the eastern day.
        bool found = false;
        // Times match to 60 seconds because both lists are rounded to the minute on their own.
        for (const TIDE& t : b.Tide)
            if (t.Type == a.Tide[j].Type && std::abs(seconds_of(t) - seconds_of(a.Tide[j]) - 36000) <= 60)
                found = true;
        EXPECT_TRUE(found) << j;
        ++j;
    }
    // Shows that at least one event was compared.
    EXPECT_GT(j, 0);
}

// Stands in for the engine's search: the first event strictly after the given time. The list must
// be in time order, and once it runs out the answer is NOTIDE 40 hours on, as the engine gives.
BA_EVENT scripted(const void* context, int64_t wall)
{
    const std::vector<BA_EVENT>& events = *static_cast<const std::vector<BA_EVENT>*>(context);
    for (const BA_EVENT& e : events)
        if (e.time > wall)
            return e;
    return {NOTIDE, wall + 144000, 0};
}

TEST(BaDailyTides, ADoubleHighWaterCountsOnceAtItsHigherCrest)
{
    const int64_t h = 3600;
    // Each case pairs the events the search offers with the slots expected. In the first, highs of
    // 1.5 at 10:00 and 1.8 at 13:00 follow each other without a low between, and only the higher
    // is kept; the second has the higher crest first. In the last, 30 seconds round down and 31
    // round up.
    const struct {
        std::vector<BA_EVENT> events;
        std::vector<BA_EVENT> slots;
    } cases[] = {
        {{{LOW_TIDE, 4 * h, 0.2}, {HIGH_TIDE, 10 * h, 1.5}, {HIGH_TIDE, 13 * h, 1.8}, {LOW_TIDE, 18 * h, 0.3}},
         {{LOW_TIDE, 4 * h, 0.2}, {HIGH_TIDE, 13 * h, 1.8}, {LOW_TIDE, 18 * h, 0.3}}},
        {{{HIGH_TIDE, 10 * h, 1.8}, {HIGH_TIDE, 13 * h, 1.5}, {LOW_TIDE, 18 * h, 0.3}},
         {{HIGH_TIDE, 10 * h, 1.8}, {LOW_TIDE, 18 * h, 0.3}}},
        // A lower high water more than six hours on is an event of its own.
        {{{HIGH_TIDE, 2 * h, 1.8}, {HIGH_TIDE, 9 * h, 1.5}, {LOW_TIDE, 15 * h, 0.3}},
         {{HIGH_TIDE, 2 * h, 1.8}, {HIGH_TIDE, 9 * h, 1.5}, {LOW_TIDE, 15 * h, 0.3}}},
        // Times round to the minute.
        {{{HIGH_TIDE, 3 * h + 30, 1.8}, {LOW_TIDE, 9 * h + 31, 0.4}},
         {{HIGH_TIDE, 3 * h, 1.8}, {LOW_TIDE, 9 * h + 60, 0.4}}},
    };
    for (const auto& c : cases) {
        BA_EVENT slot[5];
        // The return value is the number of slots filled, and only those are compared below.
        int n = tc_BAEventSlots(scripted, &c.events, 0, -7200, 86400, slot);
        ASSERT_EQ(n, static_cast<int>(c.slots.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(slot[i].type, c.slots[i].type) << i;
            EXPECT_EQ(slot[i].time, c.slots[i].time) << i;
            // Heights pass through untouched, so exact equality is right here.
            EXPECT_EQ(slot[i].height, c.slots[i].height) << i;
        }
    }
}

TEST(BaSecondary, InterpolatedTimeDifferences)
{
    BA_TIDE_STATION s{};
    // The difference is 1800 seconds for a high water at 00:00 and 3600 at 06:00, and the pattern
    // repeats every twelve hours. At 03:00 it is halfway, 2700; at 09:00 it is halfway back
    // towards 12:00, again 2700; at 12:00 it is 1800.
    s.hw_standard[0] = 0;
    s.hw_standard[1] = 21600;
    s.hw_difference[0] = 1800;
    s.hw_difference[1] = 3600;
    const struct {
        int64_t at, shifted;
    } cases[] = {
        {3 * 3600, 3 * 3600 + 2700}, {9 * 3600, 9 * 3600 + 2700}, {12 * 3600, 12 * 3600 + 1800},
        {-3 * 3600, -3 * 3600 + 2700},  // the previous evening, 21:00
        {27 * 3600, 27 * 3600 + 2700},
    };
    for (const auto& c : cases) {
        BA_EVENT e{HIGH_TIDE, c.at, 1.0};
        // The event keeps its own time, and the shifted time comes back through t.
        int64_t t = c.at;
        ASSERT_EQ(tc_GetBASecWaterTime(&s, &e, &t, 1), TC_OK);
        EXPECT_EQ(t, c.shifted) << c.at;
        EXPECT_EQ(e.type, HIGH_TIDE);
    }
    s.hw_difference[1] = tc_missing();
    BA_EVENT e{HIGH_TIDE, 3600, 1.0};
    int64_t t = 3600;
    EXPECT_EQ(tc_GetBASecWaterTime(&s, &e, &t, 1), TC_OK);
    // A missing difference isn't an error of the call: it returns TC_OK and marks the event
    // NOTIDE, so a caller has to look at the type.
    EXPECT_EQ(e.type, NOTIDE);
}

TEST(BaSecondary, SpringsDifferencesAloneConvertBothKinds)
{
    Store store;
    std::vector<uint8_t> b(64, 0);
    // Pairs of time and difference, two for high water and two for low. Both differences in a pair
    // are equal, so the shift is 20 minutes or -15 at any hour.
    const float times[8] = {0, 20, 360, 20, 0, -15, 360, -15};  // minutes
    for (int i = 0; i < 8; ++i)
        put_float(b, 16 + 4 * i, times[i]);
    put_float(b, 48, 0.4f);           // at MHWS
    put_raw(b, 52, kMissingBits);     // MHWN
    put_raw(b, 56, kMissingBits);     // MLWN
    put_float(b, 60, -0.1f);          // at MLWS
    // The secondary item names item 13, offset 8 as its standard port, so the store needs both
    // records for the load.
    store.items[{13, 64}] = {0x20, b, 13, 8};
    store.items[{13, 8}] = {0x80, semidiurnal().bytes()};
    auto t = table_for(store);
    BA_TIDE_STATION s{};
    s.table = t.get();
    uint16_t format = 0x20;
    ASSERT_EQ(tc_BATideDataLoad(&s, 13, 64, 8, 64, &format), TC_OK);
    EXPECT_EQ(s.port_format, 0x20);
    EXPECT_EQ(s.standard_format, 0x80);
    // With neaps missing, one line runs from -0.1 at 0.5 to +0.4 at 4.5 and serves both kinds. At
    // 2.5 it gives +0.15, hence 2.65.
    const struct {
        int type;
        double height, expected;
    } cases[] = {
        {HIGH_TIDE, 4.5, 4.9}, {HIGH_TIDE, 0.5, 0.4}, {HIGH_TIDE, 2.5, 2.65},
        {LOW_TIDE, 0.5, 0.4},  {LOW_TIDE, 4.5, 4.9},
    };
    for (const auto& c : cases) {
        BA_EVENT e{c.type, 6 * 3600, c.height};
        tc_SetBASecHeight(&s, &e);
        ASSERT_EQ(tc_GetBABigSec(&s, 100325, &e), TC_OK);
        EXPECT_EQ(e.type, c.type);
        EXPECT_NEAR(e.height, c.expected, 1e-6);
        // 20 minutes are 1200 seconds and -15 minutes are -900.
        EXPECT_EQ(e.time, 6 * 3600 + (c.type == HIGH_TIDE ? 1200 : -900));
    }

    // The day's secondary events, and a height between them.
    BA_TIDE_PARAM param{};
    ASSERT_EQ(tc_GetTideParamByDate(&s, 100325, 0, &param), TC_OK);
    DAILY_TIDES d{};
    ASSERT_EQ(tc_BADailyTides(&s, 0, 100325, &d), TC_OK);
    ASSERT_NE(d.Tide[0].Type, NOTIDE);
    ASSERT_NE(d.Tide[1].Type, NOTIDE);
    // Halfway between the first two events the height must lie strictly between theirs.
    int mid = (seconds_of(d.Tide[0]) + seconds_of(d.Tide[1])) / 2;
    TIDE h{};
    ASSERT_EQ(tc_BATide(&s, 0, 100325, static_cast<UT_TIME>(ut_secstotimeofs(mid)), &h), TC_OK);
    double lo = std::min(d.Tide[0].Intensity, d.Tide[1].Intensity);
    double hi = std::max(d.Tide[0].Intensity, d.Tide[1].Intensity);
    EXPECT_GT(h.Intensity, lo);
    EXPECT_LT(h.Intensity, hi);
    // Four hours at 12-minute steps make 20 samples. The last is 228 minutes after 22:00, which is
    // 01:48, written 14800.
    TIDE series[20];
    ASSERT_EQ(tc_BATides(&s, 0, 100325, 220000, 4, 4, series), TC_OK);
    EXPECT_EQ(series[19].Time, 14800) << "the secondary series wraps at midnight";
}

TEST(BaSecondary, MissingNeapsDifferencesMarkHighWatersUnusable)
{
    BA_TIDE_STATION s{};
    s.height_difference[0] = 0.4;
    // One neaps difference is missing while the other is present. The high water needs the missing
    // one and is marked, but the low water works from the last two values and stays usable.
    s.height_difference[1] = tc_missing();
    s.height_difference[2] = 0.1;
    s.height_difference[3] = -0.1;
    BA_EVENT high{HIGH_TIDE, 0, 4.0}, low{LOW_TIDE, 0, 1.0};
    tc_SetBASecHeight(&s, &high);
    tc_SetBASecHeight(&s, &low);
    EXPECT_EQ(high.type, NOTIDE);
    EXPECT_EQ(low.type, LOW_TIDE);
}

TEST(BaMeanLevel, SpringNeapTableByDaysFromSprings)
{
    // A full moon and its date at UTC; the level at 00:00 of that day.
    int full = 4 * 300 + 2;
    UT_DATE date = 0;
    UT_TIME time = 0;
    ut_time2date64(0, date, time, moon_event_time(full) + 946684800);
    int64_t w = 0;
    tc_wall_seconds(date, 0, &w);
    // The early case is only meaningful if midnight comes strictly before the full moon.
    ASSERT_LT(w, moon_event_time(full) + 946684800);
    UT_DATE after_date = 0;
    UT_TIME after_time = 0;
    // An hour after the event may already be the next date, so date and time are both taken from
    // the conversion.
    ut_time2date64(0, after_date, after_time, moon_event_time(full) + 946684800 + 3600);
    // The first entry is the shift in days and the others are levels. On the day of springs a
    // shift of 0 reads table[2], 1 reads table[3], and 8 gives the 1.0 of table[1].
    double table[10] = {0, 1.0, 2.0, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7};
    const struct {
        bool after;
        double shift, level;
    } cases[] = {
        {false, 0, 2.0}, {false, -2, 2.0},  // a shift before springs counts as their day
        {true, 0, 2.0},  {true, 1, 2.1},   {true, 8, 1.0},
    };
    for (const auto& c : cases) {
        table[0] = c.shift;
        double level = 0;
        ASSERT_EQ(tc_BA_Mean_Level(0, c.after ? after_date : date, c.after ? after_time : 0, table, &level), TC_OK);
        EXPECT_EQ(level, c.level) << c.after << " " << c.shift;
    }
    table[0] = 0;
    // The entry this date reads is the missing one, so the call reports it and gives no level.
    table[2] = tc_missing();
    double level = 0;
    EXPECT_EQ(tc_BA_Mean_Level(0, date, 0, table, &level), TC_MISSING);
}

TEST(BaParameters, MissingValuesAreReportedByThePrediction)
{
    std::vector<uint8_t> b(32, 0);
    // Blocks follow a 32-byte head: a count byte, then that many floats. Writing at b.size()
    // appends, and an empty block is a value the station lacks.
    auto block = [&](std::vector<float> v) {
        b.push_back(static_cast<uint8_t>(v.size()));
        for (float x : v)
            put_float(b, b.size(), x);
    };
    block({2.0f});
    block({10.0f});
    block({1.0f});
    block({});  // S2 phase
    block({0.2f});
    for (int k = 0; k < 9; ++k)
        block({0.0f});
    Store store;
    store.items[{13, 8}] = {0x90, b};
    auto t = table_for(store);
    BA_TIDE_STATION s{};
    s.table = t.get();
    uint16_t format = 0x90;
    // The load accepts the gap; it's only reported once parameters are formed from it.
    ASSERT_EQ(tc_BATideDataLoad(&s, 13, 8, 0, static_cast<SINT>(b.size()), &format), TC_OK);
    BA_TIDE_PARAM p{};
    EXPECT_EQ(tc_GetTideParamByDate(&s, 100325, 0, &p), TC_MISSING);
    // A zero amplitude makes the phase irrelevant, and the same date now succeeds.
    s.amplitude[0][1] = 0;  // no S2: its phase is not needed
    EXPECT_EQ(tc_GetTideParamByDate(&s, 100325, 0, &p), TC_OK);
    EXPECT_EQ(p.mean_level, 2000);
    EXPECT_EQ(p.pair[0].amplitude, 1000);
    // A full circle is 65536 units, so 10 degrees are 10 * 65536 / 360 = 1820.4, kept as 1820.
    EXPECT_EQ(p.pair[0].phase, 1820);  // 10 degrees
}

}  // namespace

namespace {

TEST(BaSecondary, EventsAroundATimeAtADiurnalPort)
{
    // One high and one low water a day: often no event in the 12 hours
    // before a time, so the search reaches further back.
    Port port(diurnal());
    BA_TIDE_PARAM param{};
    ASSERT_EQ(tc_GetTideParamByDate(&port.station, 100325, 0, &param), TC_OK);
    int further_back = 0;
    for (int hour = 0; hour < 24; hour += 2) {
        BA_EVENT before{}, after{};
        // Event times are seconds from the date's midnight, so one on the previous day is
        // negative.
        ASSERT_EQ(tc_GetBABigEvents(&param, 100325, static_cast<UT_TIME>(hour * 10000), &before, &after), TC_OK)
            << hour;
        // The bounds differ: an event exactly at the time asked for counts as the one after, never
        // as the one before.
        EXPECT_LT(before.time, hour * 3600);
        EXPECT_GE(after.time, hour * 3600);
        EXPECT_NE(before.type, after.type);
        // Counts the times when the earlier event lies more than 12 hours back; at least one is
        // needed for the longer search to be exercised.
        if (before.time < hour * 3600 - 43200)
            ++further_back;
    }
    EXPECT_GT(further_back, 0);
}

}  // namespace
