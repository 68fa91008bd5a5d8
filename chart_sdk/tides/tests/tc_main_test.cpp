// The tide API on stations written into a port-services medium and found
// by their sites' codes: dates, station items, formats, series sizes and
// the corrections the API makes itself.
#include "chart_sdk/tides/tc_bind.h"
#include "chart_sdk/tides/tc_main.h"
#include "chart_sdk/tides/tc_xnoaa.h"
#include "chart_sdk/tides/tests/tc_bind_medium.h"
#include "chart_sdk/utilities/ut_tofs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One site to a line, with 5 in front of the tide stations and 6 in front of the current stations.
// The line's position is the site's code, used by the serve lines of kServices and by Site, so a
// new site belongs at the end unless both are renumbered.
const char* const kSites = R"(5 1000 5000000 Harmonic
5 2000 5000000 Harmonic secondary
5 3000 5000000 Standard port
6 4000 5000000 Harmonic current
6 5000 5000000 Rotary current
6 6000 5000000 Secondary current
5 7000 5000000 Bare tide
6 8000 5000000 Bare current
5 9000 5000000 Odd format
)";

// The third number of a data line is the format word in decimal: 64 is 0x40, 128 is 0x80, 12 is
// 0x0C. After it come the item's fields in order, w for a word, f for a float and z for a run of
// zero bytes. A name such as e1 counts the items of one kind, 13 or 14, from the top, so a data
// line put between others shifts the names in the serve and ref entries. Sites 7 and 8 have no
// serve line, which makes them the stations without an item.
const char* const kServices = R"(common 0 D0070000 01000000 25000000
data 13 21 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:2 f:1.2 f:97.3 f:0.402 f:131 f:0.33 f:205.4 f:0.241 f:190.1
data 13 21 64 ref=13:e1 w:0 w:0 f:15 f:1.1 f:0.1 f:-20 f:0.9 f:-0.05
data 13 21 128 w:0 w:60 z:12 f:4.5 f:3.5 f:1.5 f:0.5 f:2.5 f:100 f:1.25 f:120 f:0.375 f:200 f:0.125 f:210 f:0.0625 f:30 f:0.5 f:40 f:0.25 f:0.03125 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0
data 13 21 16 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:1 f:1 f:0
data 14 22 0 w:0 w:0 z:16 f:355 z:12 f:175 f:0 f:1.5 f:30
data 14 22 12 w:0 w:0 z:16 f:10 z:12 f:190 f:0.5 f:1 f:0 f:0.125 f:0.5 f:90
data 14 22 64 ref=14:e1 w:0 w:0 f:10 f:20 f:30 f:40 f:1.5 f:0.5 z:16 f:50 z:12 f:230
serve 1 21 e1
serve 2 21 e2
serve 3 21 e3
serve 4 22 e1
serve 5 22 e2
serve 6 22 e3
serve 9 21 e4
)";

// The values are the line numbers of kSites, starting at 1.
enum Site : SINT {
    kHarmonic = 1,
    kSecondary = 2,
    kStandardPort = 3,
    kCurrent = 4,
    kRotary = 5,
    kSecondaryCurrent = 6,
    kBareTide = 7,
    kBareCurrent = 8,
    kOddFormat = 9,
};

constexpr UT_DATE kDay = 100325;  // 2025-03-10

// Opens a fresh medium for each test. The variation and the local time offset set through the API
// stay with the table from call to call, so tests that change them put them back to 0.
class TideApi : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(medium_.open(kSites, kServices, &error)) << error;
    }
    tag_BPTABLE* ctx() { return const_cast<tag_BPTABLE*>(medium_.table()); }
    // Runs a call under the readers' recovery point.
    ERRORCODE run(const std::function<ERRORCODE()>& call)
    {
        // If a read leaves the medium the call ends early and e keeps its 0, so the failed
        // expectation is what reports it, not the returned code.
        ERRORCODE e = 0;
        EXPECT_TRUE(tc_test::PortServicesMedium::reads([&] { e = call(); })) << "a read left the medium";
        return e;
    }

    tc_test::PortServicesMedium medium_;
};

// Counts the filled slots. Several tests use the result as the length of the filled part, which
// relies on the empty slots coming last.
int events_of(const DAILY_TIDES& d)
{
    int n = 0;
    for (const TIDE& t : d.Tide)
        n += t.Type != NOTIDE;
    return n;
}

}  // namespace

// The table is shared: the chart task copies it for its site symbols while
// the navigation task reads tides from it. A query must never write it, not
// even for a moment: here it lies on a read-only page, where any write ends
// the process.
TEST_F(TideApi, AQueryOnlyReadsTheTable)
{
    tag_BPTABLE* const shared = medium_.readOnlyCopy();
    ASSERT_NE(shared, nullptr);
    // The queries run in a child process, so a write to the read-only page ends the child and
    // shows as a wrong exit status instead of taking the test program down. The child leaves
    // through _Exit, which runs no destructors, and reports 0 only if both queries succeeded.
    EXPECT_EXIT(
        {
            std::vector<TIDE> out(25 * 60 / 5 + 1);
            DAILY_TIDES d{};
            const bool ok =
                run([&]() -> ERRORCODE {
                    return tc_GetTidesByPortCode(shared, kHarmonic, {kDay, 0}, 25, 5, out.data());
                }) == TC_OK &&
                run([&]() -> ERRORCODE { return tc_DailyTidesByPortName(shared, "Harmonic", kDay, &d); }) == TC_OK;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TideApi, DatesOutsideTheTablesAreRefused)
{
    // Days are packed as day, month, year without the leading zero, so 10200 is 1 February 2000.
    // The first two rows lie on either side of the first day served. Day 32 fails in the
    // conversion, with a code of its own, before a range can be judged.
    const struct {
        UT_DATE day;
        ERRORCODE expected;
    } cases[] = {
        {310100, TC_DATE_RANGE},  // 2000-01-31
        {10200, TC_OK},           // 2000-02-01
        {10640, TC_OK},           // past 2038: 64-bit seconds
        {150151, TC_DATE_RANGE},  // 2051-01-15
        {10152, TC_DATE_RANGE},
        {320125, TC_CONVERSION},  // no such day
    };
    for (const auto& c : cases) {
        DAILY_TIDES d{};
        EXPECT_EQ(run([&] { return tc_DailyTidesByPortCode(ctx(), kHarmonic, c.day, &d); }), c.expected)
            << "day " << c.day;
        if (c.expected == TC_OK) {
            EXPECT_GE(events_of(d), 3) << "day " << c.day;
        }
    }
}

TEST_F(TideApi, SeriesFillHoursTimesTwentyOverStepRecords)
{
    // A step counts units of 3 minutes, 20 to the hour, and the division drops the remainder: 25
    // hours at step 5 give 500 / 5 = 100 records, and 24 hours at step 7 give 480 / 7 = 68.
    const struct {
        int hours;
        int16_t step;
        int count;
    } cases[] = {{25, 5, 100}, {24, 7, 68}, {24, 20, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hours << " h at step " << c.step);
        // Two spare records and the type 99, which the checks on real records rule out, reveal a
        // write past the expected count.
        std::vector<TIDE> out(c.count + 2, TIDE{99, -1, -99.0});
        ASSERT_EQ(run([&] { return tc_GetTidesByPortCode(ctx(), kHarmonic, {kDay, 0}, c.hours, c.step, out.data()); }),
                  TC_OK);
        for (int i = 0; i < c.count; ++i) {
            // At step 7 the second record is 7 times 180 = 1260 s after the start, which is 21
            // minutes.
            EXPECT_EQ(out[i].Time, ut_secstotimeofs(i * c.step * 180)) << i;
            EXPECT_TRUE(out[i].Type == UP_TIDE || out[i].Type == DOWN_TIDE) << i;
            EXPECT_GT(out[i].Intensity, 0.0) << i;
        }
        EXPECT_EQ(out[c.count].Type, 99) << "one record too many";
    }
    // A step of 0 would be a division by zero in the record count. It has to be refused before a
    // record is written, so the marker must still stand in the first one.
    std::vector<TIDE> out(4, TIDE{99, -1, -99.0});
    EXPECT_EQ(run([&] { return tc_GetTidesByPortCode(ctx(), kHarmonic, {kDay, 0}, 25, 0, out.data()); }), TC_BAD_STEP);
    std::vector<CURRENT> currents(4, CURRENT{99, -1, -1.0, -99.0});
    EXPECT_EQ(run([&] { return tc_GetCurrentsByPortCode(ctx(), kCurrent, {kDay, 0}, 25, 0, currents.data()); }),
              TC_BAD_STEP);
    EXPECT_EQ(out[0].Type, 99);
    EXPECT_EQ(currents[0].Type, 99);
}

TEST_F(TideApi, StationsMissingOrOfAnUnknownFormatAreRefused)
{
    TIDE tide{};
    CURRENT current{};
    DAILY_TIDES tides{};
    DAILY_CURRENTS currents{};
    std::vector<TIDE> tide_series(100);
    std::vector<CURRENT> current_series(100);
    const UT_DATETIME at{kDay, 120000};
    // Each entry point reads the station by itself, so each one has to refuse a site without an
    // item. The daily currents call does it with its own code, TC_NO_CURRENT_DAY, where the others
    // return TC_MISSING.
    const struct {
        const char* what;
        std::function<ERRORCODE()> call;
        ERRORCODE expected;
    } cases[] = {
        {"single tide", [&] { return tc_GetTideByPortCode(ctx(), kBareTide, at, &tide); }, TC_MISSING},
        {"tide series", [&] { return tc_GetTidesByPortCode(ctx(), kBareTide, at, 25, 5, tide_series.data()); },
         TC_MISSING},
        {"daily tides", [&] { return tc_DailyTidesByPortCode(ctx(), kBareTide, kDay, &tides); }, TC_MISSING},
        {"single current", [&] { return tc_GetCurrentByPortCode(ctx(), kBareCurrent, at, &current); }, TC_MISSING},
        {"current series",
         [&] { return tc_GetCurrentsByPortCode(ctx(), kBareCurrent, at, 25, 5, current_series.data()); }, TC_MISSING},
        {"daily currents", [&] { return tc_DailyCurrentsByPortCode(ctx(), kBareCurrent, kDay, &currents); },
         TC_NO_CURRENT_DAY},
        {"format 0x10", [&] { return tc_DailyTidesByPortCode(ctx(), kOddFormat, kDay, &tides); }, TC_BAD_FORMAT},
        {"a current station's tides", [&] { return tc_DailyTidesByPortCode(ctx(), kCurrent, kDay, &tides); },
         0x10010012u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.call), c.expected) << c.what;
}

TEST_F(TideApi, AByNameCallWhoseSearchFindsNothingPredictsNothing)
{
    DAILY_TIDES d{};
    d.Tide[0].Type = 99;
    // A search that found the harmonic station first, then one that finds
    // nothing: the second must not answer with the first's station.
    ASSERT_EQ(run([&] { return tc_DailyTidesByPortName(ctx(), "Harmonic", kDay, &d); }), TC_OK);
    EXPECT_GE(events_of(d), 3);
    // The successful query has filled this slot, so the marker is set again before the one that
    // must leave it alone.
    d.Tide[0].Type = 99;
    const ERRORCODE e = run([&] { return tc_DailyTidesByPortName(ctx(), "Nowhere", kDay, &d); });
    EXPECT_NE(e, TC_OK);
    EXPECT_EQ(d.Tide[0].Type, 99) << "nothing written";
}

TEST_F(TideApi, CurrentDirectionsTakeTheVariationAndDailyRatesAreMagnitudes)
{
    DAILY_CURRENTS plain{}, varied{};
    ASSERT_EQ(run([&] { return tc_DailyCurrentsByPortCode(ctx(), kCurrent, kDay, &plain); }), TC_OK);
    // The variation is kept in the table and applied by the queries that follow, so the same day
    // asked twice must give the same events with other directions.
    ASSERT_EQ(tc_SetMagneticVariation(ctx(), 10.0), TC_OK);
    ASSERT_EQ(run([&] { return tc_DailyCurrentsByPortCode(ctx(), kCurrent, kDay, &varied); }), TC_OK);
    bool flood = false, ebb = false;
    UT_TIMEOFS ebb_time = 0;
    for (int i = 0; i < 11; ++i) {
        const CURRENT& a = plain.Curr[i];
        const CURRENT& b = varied.Curr[i];
        ASSERT_EQ(a.Type, b.Type) << i;
        if (a.Type == NOCURR)
            continue;
        EXPECT_GE(a.Intensity, 0.0) << "daily rates are magnitudes";
        if (a.Type == MAX_FLOOD) {
            flood = true;
            EXPECT_DOUBLE_EQ(a.Direction, 355.0);
            EXPECT_DOUBLE_EQ(b.Direction, 5.0) << "355 + 10 wraps";
        } else if (a.Type == MAX_EBB) {
            ebb = true;
            ebb_time = a.Time;
            EXPECT_GT(a.Intensity, 1.0);
            // The item's ebb direction is 175, and 175 + 10 = 185.
            EXPECT_DOUBLE_EQ(b.Direction, 185.0);
        } else {
            EXPECT_EQ(a.Direction, 0.0) << "a slack has no direction";
            EXPECT_EQ(b.Direction, 0.0) << "and 0 is not corrected";
        }
    }
    EXPECT_TRUE(flood && ebb);
    // One current at the maximum ebb keeps its sign.
    CURRENT one{};
    // The time of the event goes back in as a time of day, both being packed as hours, minutes and
    // seconds. A single current is signed, with the ebb negative, while the daily list gives the
    // same rate as a magnitude.
    ASSERT_EQ(run([&] { return tc_GetCurrentByPortCode(ctx(), kCurrent, {kDay, static_cast<UT_TIME>(ebb_time)}, &one); }),
              TC_OK);
    EXPECT_LT(one.Intensity, -1.0);
    ASSERT_EQ(tc_SetMagneticVariation(ctx(), 0.0), TC_OK);

    // The sum is brought back into the circle from either side: 10 - 20 = -10 becomes 350, and 370
    // + 10 = 380 becomes 20. A direction of 0 means that there is none and stays 0 whatever the
    // variation.
    const struct {
        double variation, direction, expected;
    } cases[] = {{10, 355, 5}, {10, 0, 0}, {0, 355, 355}, {-20, 10, 350}, {370, 10, 20}};
    for (const auto& c : cases) {
        tc_SetMagneticVariation(ctx(), c.variation);
        EXPECT_DOUBLE_EQ(tc_MagneticVariation(ctx(), c.direction), c.expected) << c.variation << " " << c.direction;
    }
    tc_SetMagneticVariation(ctx(), 0.0);
}

TEST_F(TideApi, TheLocalTimeOffsetIsKeptInSeconds)
{
    // The offset comes in packed as hours, minutes and seconds with a sign in front: -13000 is
    // minus 1 h 30 min, or -5400 s, and -100 is minus one minute, not minus 100 seconds.
    const struct {
        UT_TIMEOFS offset;
        SLONG seconds;
    } cases[] = {{-13000, -5400}, {13000, 5400}, {0, 0}, {-100, -60}};
    for (const auto& c : cases) {
        ASSERT_EQ(tc_SetLocalTimeOffset(ctx(), c.offset), TC_OK);
        EXPECT_EQ(tc_BoundLocalTimeOffset(ctx()), c.seconds) << c.offset;
        // No case yields 1, so a call that left the value alone would be noticed.
        SLONG meridian = 1;
        EXPECT_EQ(run([&] { return tc_GetTimeMeridian(ctx(), kHarmonic, 0, &meridian); }), TC_OK);
        EXPECT_EQ(meridian, c.seconds);
    }
    SLONG meridian = 1;
    EXPECT_EQ(run([&] { return tc_GetTimeMeridian(ctx(), kBareTide, 0, &meridian); }), TC_MISSING);
    tc_SetLocalTimeOffset(ctx(), 0);
}

TEST_F(TideApi, DailyEventsLieInTheirDayInOrder)
{
    for (SINT site : {kHarmonic, kSecondary, kStandardPort}) {
        SCOPED_TRACE(testing::Message() << "site " << site);
        DAILY_TIDES d{};
        ASSERT_EQ(run([&] { return tc_DailyTidesByPortCode(ctx(), site, kDay, &d); }), TC_OK);
        ASSERT_GE(events_of(d), 3);
        for (int i = 0; i + 1 < events_of(d); ++i) {
            EXPECT_LT(d.Tide[i].Time, d.Tide[i + 1].Time);
            EXPECT_NE(d.Tide[i].Type, d.Tide[i + 1].Type) << "high and low waters alternate";
            // The last two digits of a packed time are its seconds.
            EXPECT_EQ(d.Tide[i].Time % 100, 0) << "rounded to the minute";
        }
    }
    // Semidiurnal events come 6.2 hours apart: some days hold only three,
    // and their last two slots are empty.
    bool found = false;
    // The packed day 10325 is 1 March 2025, and the search stops at the first day that has three
    // events. Which day it is depends on the tide, so the test does not fix it.
    for (int day = 1; day <= 28 && !found; ++day) {
        DAILY_TIDES d{};
        const UT_DATE date = static_cast<UT_DATE>(day * 10000 + 325);
        ASSERT_EQ(run([&] { return tc_DailyTidesByPortCode(ctx(), kHarmonic, date, &d); }), TC_OK);
        if (events_of(d) != 3)
            continue;
        found = true;
        EXPECT_EQ(d.Tide[3].Type, NOTIDE);
        EXPECT_EQ(d.Tide[4].Type, NOTIDE);
    }
    EXPECT_TRUE(found) << "no day of three events in March";
}

// Predictions run years ahead: days on which and after which 32-bit
// second counts from 1970 turn negative predict like any other day.
TEST_F(TideApi, DaysPastTwentyThirtyEightPredictLikeAnyOther)
{
    const UT_DATE days[] = {
        190138,  // 2038-01-19, the counts pass 2^31 at 03:14:08
        200138,  // 2038-01-20
        10740,   // 2040-07-01
        311250,  // 2050-12-31
    };
    for (UT_DATE day : days) {
        for (SINT site : {kHarmonic, kSecondary, kStandardPort}) {
            SCOPED_TRACE(testing::Message() << "day " << day << " site " << site);
            DAILY_TIDES d{};
            ASSERT_EQ(run([&] { return tc_DailyTidesByPortCode(ctx(), site, day, &d); }), TC_OK);
            ASSERT_GE(events_of(d), 3);
            for (int i = 0; i < events_of(d); ++i) {
                EXPECT_GE(d.Tide[i].Time, 0);
                EXPECT_LE(d.Tide[i].Time, 235959);
                if (i + 1 < events_of(d)) {
                    EXPECT_LT(d.Tide[i].Time, d.Tide[i + 1].Time);
                }
            }
            std::vector<TIDE> series(25 * 20 / 5);
            ASSERT_EQ(run([&] { return tc_GetTidesByPortCode(ctx(), site, {day, 0}, 25, 5, series.data()); }),
                      TC_OK);
            // The graph's times count on from the start and do not wrap at midnight: the last of
            // the 100 samples lies at 99 times 900 = 89100 s, which is 24:45.
            for (size_t i = 0; i < series.size(); ++i)
                EXPECT_EQ(ut_timeofstosecs(series[i].Time), static_cast<int>(i) * 900) << "sample " << i;
        }
        for (SINT site : {kCurrent, kRotary, kSecondaryCurrent}) {
            SCOPED_TRACE(testing::Message() << "day " << day << " site " << site);
            DAILY_CURRENTS d{};
            ASSERT_EQ(run([&] { return tc_DailyCurrentsByPortCode(ctx(), site, day, &d); }), TC_OK);
            int events = 0;
            // Starting at -1 lets an event at 00:00 pass. Two current events may share a minute
            // after rounding, so the order is checked without demanding a gap.
            UT_TIMEOFS previous = -1;
            for (const CURRENT& c : d.Curr) {
                if (c.Type == NOCURR)
                    continue;
                ++events;
                EXPECT_GE(c.Time, 0);
                EXPECT_LE(c.Time, 235959);
                EXPECT_GE(c.Time, previous) << "in order";
                previous = c.Time;
            }
            EXPECT_GE(events, 3);
        }
    }
}

TEST_F(TideApi, SecondaryAndRotaryStationsPredictThroughTheSameCalls)
{
    DAILY_TIDES primary{}, secondary{};
    ASSERT_EQ(run([&] { return tc_DailyTidesByPortCode(ctx(), kHarmonic, kDay, &primary); }), TC_OK);
    ASSERT_EQ(run([&] { return tc_DailyTidesByPortCode(ctx(), kSecondary, kDay, &secondary); }), TC_OK);
    // Each event moves by a difference between the low-water one (-20 min)
    // and the high-water one (+15 min), by its level.
    for (const TIDE& s : secondary.Tide) {
        if (s.Type == NOTIDE)
            continue;
        // Packed times cannot be subtracted from each other: 10000 and 5900 differ by 4100 as
        // numbers but by one minute as times. Both are turned into seconds first.
        const int ss = ut_timeofstosecs(s.Time);
        bool matched = false;
        for (const TIDE& p : primary.Tide) {
            const int d = ss - ut_timeofstosecs(p.Time);
            // 1200 s earlier to 900 s later are the station's two differences. The extra minute at
            // either end covers the rounding of both events, up to 30 s each.
            if (p.Type == s.Type && d >= -1200 - 60 && d <= 900 + 60)
                matched = true;
        }
        EXPECT_TRUE(matched) << "secondary event at " << s.Time;
    }
    std::vector<CURRENT> rotary(100);
    ASSERT_EQ(run([&] { return tc_GetCurrentsByPortCode(ctx(), kRotary, {kDay, 0}, 25, 5, rotary.data()); }), TC_OK);
    for (const CURRENT& c : rotary) {
        EXPECT_GE(c.Direction, 0.0);
        EXPECT_LT(c.Direction, 360.0);
        // A series tells which way the stream runs at each sample, so its types are flood or ebb,
        // while the daily list counted below names the maxima.
        EXPECT_TRUE(c.Type == FLOOD_CURRENT || c.Type == EBB_CURRENT) << int(c.Type);
    }
    DAILY_CURRENTS events{};
    ASSERT_EQ(run([&] { return tc_DailyCurrentsByPortCode(ctx(), kSecondaryCurrent, kDay, &events); }), TC_OK);
    int maxima = 0;
    for (const CURRENT& c : events.Curr)
        maxima += c.Type == MAX_FLOOD || c.Type == MAX_EBB;
    EXPECT_GE(maxima, 3);
}

// A current station whose format word sets the rotary bit 4 alone is
// loaded as rotary but predicted by none of the rotary methods: every call
// refuses it. The day's events of a secondary station on such a reference
// once searched the rotary record as a straight current's and read past it.
TEST(TideApiFormats, ARotaryFormatWithoutItsMethodIsRefusedByEveryCall)
{
    // The first station has the format word 4, where the rotary station of kServices has 12. The
    // second is an ordinary secondary that refers to the first, so each call is tried both on the
    // odd record itself and through a reference to it.
    const char* const sites = "6 4000 5000000 Odd rotary\n6 6000 5000000 Secondary of odd rotary\n";
    const char* const services = R"(common 0 D0070000 01000000 25000000
data 14 22 4 w:0 w:0 z:16 f:10 z:12 f:190 f:0.5 f:1 f:0 f:0.125 f:0.5 f:90
data 14 22 64 ref=14:e1 w:0 w:0 f:10 f:20 f:30 f:40 f:1.5 f:0.5 z:16 f:50 z:12 f:230
serve 1 22 e1
serve 2 22 e2
)";
    tc_test::PortServicesMedium medium;
    std::string error;
    ASSERT_TRUE(medium.open(sites, services, &error)) << error;
    tag_BPTABLE* ctx = const_cast<tag_BPTABLE*>(medium.table());
    for (SINT port : {1, 2}) {
        SCOPED_TRACE(port);
        ERRORCODE e = 0;
        DAILY_CURRENTS day{};
        // 25 hours at step 1 ask for 500 records, and the buffer has room for them all even though
        // the call is expected to refuse.
        std::vector<CURRENT> series(25 * 20);
        CURRENT one{};
        ASSERT_TRUE(tc_test::PortServicesMedium::reads([&] { e = tc_DailyCurrentsByPortCode(ctx, port, kDay, &day); }));
        EXPECT_EQ(e, TC_NO_INTERPOLATION);
        ASSERT_TRUE(tc_test::PortServicesMedium::reads(
            [&] { e = tc_GetCurrentsByPortCode(ctx, port, {kDay, 0}, 25, 1, series.data()); }));
        EXPECT_EQ(e, TC_NO_INTERPOLATION);
        // The single current is turned down with TC_BAD_FORMAT, where the day and the series give
        // TC_NO_INTERPOLATION.
        ASSERT_TRUE(tc_test::PortServicesMedium::reads([&] { e = tc_GetCurrentByPortCode(ctx, port, {kDay, 0}, &one); }));
        EXPECT_EQ(e, TC_BAD_FORMAT);
    }
}

TEST(TideRounding, EventTimesRoundToTheMinute)
{
    // Half a minute goes down, so 630 gives 600 and 631 gives 660. The count runs on across
    // midnight: 86385 becomes 86400, the first second of the next day, and is not wrapped to 0.
    const struct {
        int64_t in, out;
    } cases[] = {
        {86400 - 15, 86400},  // 23:59:45 goes to the next day's 00:00
        {600 + 30, 600},      // 30 s rounds down
        {600 + 31, 660},
        {600, 600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tc_round_to_minute(c.in), c.out) << c.in;
}

// A station of the solar semidiurnal wave alone (12 h exactly, no nodal
// terms) whose high waters fall at 11:59:45 and 23:59:45 UTC every day:
// times round to the minute, so the day's last high water is not the day's
// but the next day's first, at 00:00.
TEST(TideDayEnd, AHighWaterAtTwentyThreeFiftyNineFortyFiveBelongsToTheNextDay)
{
    tc_test::PortServicesMedium medium;
    std::string error;
    // The first pair, M2, is written as zero so that the second one stands in the place of S2. S2
    // turns 30 degrees an hour, so a phase of 359.875, which is 0.125 short of a full turn, puts
    // high water 15 s before 12:00 and 24:00. The mean level of 2 and the amplitude of 1 give
    // heights of 3 and 1.
    ASSERT_TRUE(medium.open("5 1000 5000000 Solar\n",
                            "common 0 D0070000 01000000 25000000\n"
                            "data 13 21 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:2 f:0 f:0 f:1 f:359.875\n"
                            "serve 1 21 e1\n",
                            &error))
        << error;
    auto* ctx = const_cast<tag_BPTABLE*>(medium.table());
    // Two days in a row show that the event is moved and not lost: what leaves the end of the
    // first day has to open the second.
    for (UT_DATE day : {kDay, UT_DATE(110325)}) {
        SCOPED_TRACE(day);
        DAILY_TIDES d{};
        ERRORCODE e = 0;
        ASSERT_TRUE(tc_test::PortServicesMedium::reads([&] { e = tc_DailyTidesByPortCode(ctx, 1, day, &d); }));
        ASSERT_EQ(e, TC_OK);
        const struct {
            int type;
            UT_TIME time;
            double height;
        } expected[] = {{HIGH_TIDE, 0, 3.0}, {LOW_TIDE, 60000, 1.0}, {HIGH_TIDE, 120000, 3.0}, {LOW_TIDE, 180000, 1.0}};
        ASSERT_EQ(events_of(d), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(d.Tide[i].Type, expected[i].type) << i;
            EXPECT_EQ(d.Tide[i].Time, expected[i].time) << i;
            EXPECT_NEAR(d.Tide[i].Intensity, expected[i].height, 0.002) << i;
        }
        // A fifth event could only be the day's own late high water, so an empty last slot proves
        // that the day is cut after rounding.
        EXPECT_EQ(d.Tide[4].Type, NOTIDE) << "the high water at 23:59:45 was kept in its day";
    }
}
