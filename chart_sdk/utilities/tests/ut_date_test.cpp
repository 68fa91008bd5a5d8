// Calendar splitting and joining, packed dates and times, and durations.
#include "chart_sdk/utilities/ut_dtime.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "chart_sdk/utilities/ut_tofs.h"
#include "chart_sdk/utilities/ut_utcd.h"

#include <climits>
#include <ctime>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr UT_TIME_T kLast = INT32_MAX; // 2038-01-19 03:14:07

// Turns calendar numbers into struct tm conventions: years count from 1900 and months from 0.
// Nothing is checked or normalised, so impossible fields such as 30 February reach ut_tm2gmt as
// given. The weekday and day of the year stay 0.
struct tm Fields(int year, int mon, int mday, int hour, int min, int sec)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

// timegm reads the fields as UTC whatever the host's time zone, and it may rewrite the struct it
// is given, which is why it gets a local one.
time_t Utc(int year, int mon, int mday, int hour, int min, int sec)
{
    struct tm t = Fields(year, mon, mday, hour, min, sec);
    return timegm(&t);
}

::testing::AssertionResult SameSplit(UT_TIME_T secs)
{
    struct tm ours {};
    // No real weekday is -7, so finding it intact after the split shows that ut_gmtime leaves
    // tm_wday alone.
    ours.tm_wday = -7;
    if (ut_gmtime(secs, ours) != UT_OK) {
        return ::testing::AssertionFailure() << secs << " refused";
    }
    // gmtime_r takes a time_t, whose width can differ from UT_TIME_T, so the value is copied
    // rather than its address cast.
    const time_t host = secs;
    struct tm theirs {};
    gmtime_r(&host, &theirs);
    if (ours.tm_year != theirs.tm_year || ours.tm_mon != theirs.tm_mon || ours.tm_mday != theirs.tm_mday ||
        ours.tm_yday != theirs.tm_yday || ours.tm_hour != theirs.tm_hour || ours.tm_min != theirs.tm_min ||
        ours.tm_sec != theirs.tm_sec || ours.tm_wday != -7) {
        return ::testing::AssertionFailure() << secs << " splits differently";
    }
    // Starts at a value that no caller passes as secs, so a join that writes nothing cannot pass
    // for a match.
    UT_TIME_T back = -1;
    if (ut_tm2gmt(&back, &ours) != UT_OK || back != secs || timegm(&theirs) != host) {
        return ::testing::AssertionFailure() << secs << " joins back as " << back;
    }
    return ::testing::AssertionSuccess();
}

// time2date and date2time undo each other for any local time in range.
::testing::AssertionResult PackedRoundTrip(UT_TIME_T secs, UT_TIMEOFS offset)
{
    UT_DATE date = 0;
    UT_TIME time = 0;
    if (ut_time2date(offset, date, time, secs) != UT_OK) {
        return ::testing::AssertionFailure() << secs << "+" << offset << " refused";
    }
    // Every date and time that ut_time2date produces must also satisfy the validity checks, not
    // merely survive the way back.
    if (ut_dateisvalid(date) != UT_OK || ut_timeisvalid(time) != UT_OK) {
        return ::testing::AssertionFailure() << secs << "+" << offset << " gave " << date << " " << time;
    }
    UT_TIME_T back = -1;
    const int code = ut_date2time(offset, date, time, back);
    if (code != UT_OK || back != secs) {
        return ::testing::AssertionFailure()
               << secs << "+" << offset << " via " << date << " " << time << " came back " << back << " code " << code;
    }
    return ::testing::AssertionSuccess();
}

TEST(UtDate, SplitAndJoinAgreeWithTheCLibraryOverTheWholeRange)
{
    // The fixed seed gives the same sequence on each run, so a failing second can be reproduced.
    std::mt19937 rng(20380119);
    std::uniform_int_distribution<UT_TIME_T> anySecond(0, kLast);
    std::uniform_int_distribution<UT_TIMEOFS> anyZone(-14 * 3600, 14 * 3600);
    for (int i = 0; i < 100000; ++i) {
        const UT_TIME_T secs = anySecond(rng);
        ASSERT_TRUE(SameSplit(secs));
        const UT_TIMEOFS offset = anyZone(rng);
        // The upper bound is tested first, in 64 bits. Only once it holds is the plain 32-bit sum
        // formed, so kLast plus 3600 never reaches the second test, where it would overflow.
        if (static_cast<long long>(secs) + offset <= kLast && secs + offset >= 0) {
            ASSERT_TRUE(PackedRoundTrip(secs, offset));
        }
    }
    // kLast / 86400 is 24855, so the loop visits each midnight from 1 January 1970 to 19 January
    // 2038, and the largest product, 2147472000, still fits 32 bits.
    for (UT_TIME_T day = 0; day <= kLast / 86400; ++day) {
        ASSERT_TRUE(SameSplit(day * 86400));
        ASSERT_TRUE(PackedRoundTrip(day * 86400, 0));
    }
    // 951782400 is midnight at the start of 29 February 2000, so the middle pair straddles the
    // step into the leap day. The others are the two ends of the range.
    for (UT_TIME_T secs : {0, 1, 951782400 - 1, 951782400, kLast - 1, kLast}) {
        EXPECT_TRUE(SameSplit(secs));
    }
}

TEST(UtDate, JoiningFieldsThatNameNoSecondLeavesTheLatestEarlierOne)
{
    struct Case {
        struct tm in;
        int code;
        time_t secs;
    };
    // A refused join still stores a result. 30 February 2009 gives the last second of 28 February,
    // minute 60 of hour 12 gives 12:59:59, and month 13 gives the last second of December. Times
    // outside the range are clamped to 0 or kLast.
    const Case cases[] = {
        {Fields(2009, 2, 30, 0, 0, 0), UT_NO_SECONDS, Utc(2009, 3, 1, 0, 0, 0) - 1},
        {Fields(2009, 5, 10, 12, 60, 0), UT_NO_SECONDS, Utc(2009, 5, 10, 13, 0, 0) - 1},
        {Fields(2009, 5, 10, 12, 59, 60), UT_NO_SECONDS, Utc(2009, 5, 10, 13, 0, 0) - 1},
        {Fields(1969, 12, 31, 23, 59, 59), UT_NO_SECONDS, 0},
        {Fields(2038, 1, 19, 3, 14, 8), UT_NO_SECONDS, kLast},
        {Fields(2038, 1, 19, 3, 14, 7), UT_OK, kLast},
        {Fields(2000, 2, 29, 12, 0, 0), UT_OK, 951825600},
        {Fields(2009, 13, 1, 0, 0, 0), UT_NO_SECONDS, Utc(2010, 1, 1, 0, 0, 0) - 1},
    };
    for (const Case& c : cases) {
        // None of the rows expects -1, so the comparison below also shows that the result is
        // written when the code is UT_NO_SECONDS.
        UT_TIME_T secs = -1;
        EXPECT_EQ(ut_tm2gmt(&secs, &c.in), c.code) << c.secs;
        EXPECT_EQ(secs, c.secs);
    }
}

TEST(UtDate, LocalPackedDateAndTimeOfASecondCount)
{
    struct Case {
        UT_TIMEOFS offset;
        UT_TIME_T secs;
        int code;
        UT_DATE date;
        UT_TIME time;
    };
    // The offset in seconds is added to the count before splitting: 1262303999 is 31 December 2009
    // at 23:59:59, and 3600 more gives 1 January 2010 at 00:59:59. The sum must lie between 0 and
    // kLast. INT32_MIN with kLast makes -1 and is refused, while -kLast with kLast makes 0 and is
    // accepted.
    const Case cases[] = {
        {0, 0, UT_OK, 10170, 0},
        {3600, 1262303999, UT_OK, 10110, 5959},       // past midnight into 2010
        {-3600, 0, UT_BAD_SECONDS, 777, 777},        // before 1970: nothing written
        {0, -1, UT_BAD_SECONDS, 777, 777},
        {0, kLast, UT_OK, 190138, 31407},
        {3600, kLast, UT_BAD_SECONDS, 777, 777},      // past the last second, and no overflow
        {INT32_MAX, kLast, UT_BAD_SECONDS, 777, 777},
        {INT32_MIN, kLast, UT_BAD_SECONDS, 777, 777},
        {-kLast, kLast, UT_OK, 10170, 0},
        {0, 951825600, UT_OK, 290200, 120000},
        {0, 1230768000, UT_OK, 10109, 0},
    };
    for (const Case& c : cases) {
        // 777 is not an expected result of any accepted row, so it shows that a refused call
        // writes neither output.
        UT_DATE date = 777;
        UT_TIME time = 777;
        EXPECT_EQ(ut_time2date(c.offset, date, time, c.secs), c.code) << c.offset << " " << c.secs;
        EXPECT_EQ(date, c.date) << c.offset << " " << c.secs;
        EXPECT_EQ(time, c.time) << c.offset << " " << c.secs;
    }
}

TEST(UtDate, SecondCountOfALocalPackedDateAndTime)
{
    struct Case {
        UT_TIMEOFS offset;
        UT_DATE date;
        UT_TIME time;
        int code;
        UT_TIME_T secs; // 777: left untouched
    };
    // The offset is subtracted here, the reverse of ut_time2date. Refused rows leave the output
    // alone with one exception: a valid date and time whose result falls before 1970 still stores
    // the negative count, as in the second row, so callers must look at the code and not at the
    // value.
    const Case cases[] = {
        {0, 10170, 0, UT_OK, 0},
        {3600, 10170, 0, UT_NO_SECONDS, -3600},       // lies before 1970
        {0, 290209, 0, UT_NO_SECONDS, 777},           // 29 February 2009
        {0, 290208, 0, UT_OK, 1204243200},
        {3600, 10110, 5959, UT_OK, 1262303999},
        {0, 311209, 250000, UT_OK, 1262307600},       // 25 hours roll into 2010
        {0, 10109, 6000, UT_NO_SECONDS, 777},         // minute 60
        {0, 11309, 0, UT_NO_SECONDS, 777},            // month 13
        {0, 190138, 31407, UT_OK, kLast},
        {0, 190138, 31408, UT_NO_SECONDS, 777},       // past the last second
        {-3600, 190138, 31407, UT_NO_SECONDS, 777},
        {0, 190138, 4294965959u, UT_NO_SECONDS, 777}, // 429496 hours, and no overflow
        {0, 10169, 0, UT_NO_SECONDS, 777},            // 2069 is past 2038
    };
    for (const Case& c : cases) {
        UT_TIME_T secs = 777;
        EXPECT_EQ(ut_date2time(c.offset, c.date, c.time, secs), c.code) << c.date << " " << c.time;
        EXPECT_EQ(secs, c.secs) << c.date << " " << c.time;
    }
}

TEST(UtDate, ValidityOfPackedDatesAndTimes)
{
    struct DateCase {
        UT_DATE date;
        int valid;
    };
    // The day is what remains above the lower four digits, so 4000109 is day 400 of January 2009
    // and 109 is day 0. The leap year test uses the full year: 00 is 2000 and has a 29 February,
    // while 70 is 1970 and has none.
    const DateCase dates[] = {
        {290200, UT_OK},      // 2000 is a leap year
        {290204, UT_OK},
        {290270, UT_INVALID}, // 1970 is not
        {290201, UT_INVALID},
        {280201, UT_OK},
        {311399, UT_INVALID}, // month 13
        {109, UT_INVALID},    // day 0
        {10009, UT_INVALID},  // month 0
        {311299, UT_OK},
        {310409, UT_INVALID},
        {300409, UT_OK},
        {320109, UT_INVALID},
        {4000109, UT_INVALID},
    };
    for (const DateCase& c : dates) {
        EXPECT_EQ(ut_dateisvalid(c.date), c.valid) << c.date;
    }
    struct TimeCase {
        UT_TIME time;
        int valid;
    };
    // This check is stricter than ut_date2time: 240000 is invalid here, though the conversion
    // accepts hours above 23. The digits are decimal pairs, so 6000 is minute 60 and 60 is second
    // 60.
    const TimeCase times[] = {
        {240000, UT_INVALID}, {235959, UT_OK}, {0, UT_OK}, {6000, UT_INVALID}, {60, UT_INVALID}, {125959, UT_OK},
    };
    for (const TimeCase& c : times) {
        EXPECT_EQ(ut_timeisvalid(c.time), c.valid) << c.time;
    }

    // Each of the next two calls has one bad half, first the date (29 February 2009), then the
    // time (minute 60). Neither may store the good half, so both fields must keep these starting
    // values.
    UT_DATETIME dt = {11111, 22222};
    EXPECT_EQ(ut_mkdatetime(dt, 290209, 120000), UT_INVALID);
    EXPECT_EQ(ut_mkdatetime(dt, 290208, 126000), UT_INVALID);
    EXPECT_EQ(dt.Date, 11111u);
    EXPECT_EQ(dt.Time, 22222u);
    EXPECT_EQ(ut_mkdatetime(dt, 251209, 143005), UT_OK);
    EXPECT_EQ(dt.Date, 251209u);
    EXPECT_EQ(dt.Time, 143005u);
}

TEST(UtDate, FieldsOfPackedValues)
{
    const UT_DATETIME dt = {251209, 143005};
    int got[9] = {};
    EXPECT_EQ(ut_gettime(dt, got[0]), 0);
    EXPECT_EQ(ut_getdate(dt, got[1]), 0);
    EXPECT_EQ(ut_gethour(dt.Time, got[2]), 0);
    EXPECT_EQ(ut_getmin(dt.Time, got[3]), 0);
    EXPECT_EQ(ut_getsec(dt.Time, got[4]), 0);
    EXPECT_EQ(ut_getday(dt.Date, got[5]), 0);
    EXPECT_EQ(ut_getmonth(dt.Date, got[6]), 0);
    EXPECT_EQ(ut_getyear(dt.Date, got[7]), 0);
    EXPECT_EQ(ut_getcompleteyear(dt.Date, got[8]), 0);
    // 143005 splits into 14, 30 and 5, and 251209 into 25, 12 and 9. ut_getyear gives the bare two
    // digits, ut_getcompleteyear adds the century.
    const int expect[9] = {143005, 251209, 14, 30, 5, 25, 12, 9, 2009};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(got[i], expect[i]) << i;
    }
    // The century turns between 69 and 70: 00 to 69 belong to 2000 and later, 70 to 99 to the
    // 1900s.
    int year = 0;
    ut_getcompleteyear(10169, year);
    EXPECT_EQ(year, 2069);
    ut_getcompleteyear(10170, year);
    EXPECT_EQ(year, 1970);
    ut_getcompleteyear(10100, year);
    EXPECT_EQ(year, 2000);
    ut_getcompleteyear(10199, year);
    EXPECT_EQ(year, 1999);
}

TEST(UtDate, CalendarHelpers)
{
    struct tm t {};
    // 90000 seconds is 25 hours, and the hour is not wrapped at 24. Callers that want a time of
    // day must take off whole days first.
    ut_calcstime(90000, t);
    EXPECT_EQ(t.tm_hour, 25);
    EXPECT_EQ(t.tm_min, 0);
    EXPECT_EQ(t.tm_sec, 0);
    ut_calcstime(3725, t);
    // 3725 is 3600 + 120 + 5, so 1:02:05 packs to 10205.
    EXPECT_EQ(t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec, 10205);

    struct LeapCase {
        int year, leap;
    };
    // Century years are leap only when 400 divides them, which separates 2000 and 2400 from 1900
    // and 2100.
    for (const LeapCase& c : {LeapCase{1900, 0}, LeapCase{2000, 1}, LeapCase{2004, 1}, LeapCase{2009, 0},
                              LeapCase{2100, 0}, LeapCase{2400, 1}}) {
        EXPECT_EQ(ut_yearisleap(c.year), c.leap) << c.year;
    }

    // Day 59 of 2000 is 29 February, of 2009 1 March; a day past the year's
    // end stays in December.
    struct DayCase {
        int year, yday, mon, mday;
    };
    // Years count from 1900 and days from 0. December 2009 begins at day 334, so day 400 gives 400
    // - 334 + 1 = 67 as the day of the month, without moving into 2010.
    for (const DayCase& c : {DayCase{100, 59, 1, 29}, DayCase{109, 59, 2, 1}, DayCase{109, 0, 0, 1},
                             DayCase{100, 365, 11, 31}, DayCase{109, 364, 11, 31}, DayCase{109, 400, 11, 67}}) {
        t = {};
        EXPECT_EQ(ut_calcsdate(c.year, c.yday, t), 0);
        EXPECT_EQ(t.tm_year, c.year);
        EXPECT_EQ(t.tm_yday, c.yday);
        EXPECT_EQ(t.tm_mon, c.mon) << c.year << " " << c.yday;
        EXPECT_EQ(t.tm_mday, c.mday) << c.year << " " << c.yday;
    }

    t = {};
    EXPECT_EQ(ut_calcsUTCdate(11016, t), 0); // 29 February 2000
    EXPECT_EQ(t.tm_year, 100);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_mday, 29);
    EXPECT_EQ(t.tm_yday, 59);

    int year = 0;
    EXPECT_EQ(ut_yearofuttimet(kLast, year), UT_OK);
    EXPECT_EQ(year, 2038);
    // A refused count must leave the 2038 of the previous call in place.
    EXPECT_EQ(ut_yearofuttimet(-1, year), UT_BAD_SECONDS);
    EXPECT_EQ(year, 2038);
    t.tm_year = 55;
    EXPECT_EQ(ut_gmtime(-1, t), UT_BAD_SECONDS);
    EXPECT_EQ(t.tm_year, 55);
}

TEST(UtTimeOfs, DurationsCarryTheirSignInEveryPart)
{
    struct SecsCase {
        int secs;
        UT_TIMEOFS ofs;
    };
    // Here a UT_TIMEOFS is a packed, signed HHMMSS duration, unlike the plain seconds passed to
    // ut_time2date: 5400 seconds becomes 13000, or 1:30:00. Durations of 10000 hours or more in
    // either direction become 0, so a result of 0 can mean either no time or out of range.
    const SecsCase toOfs[] = {
        {-5400, -13000}, {5400, 13000}, {36000000, 0}, {-36000000, 0}, {35999999, 99995959},
        {-35999999, -99995959}, {59, 59}, {-61, -101}, {0, 0}, {INT_MIN, 0}, {INT_MAX, 0},
    };
    for (const SecsCase& c : toOfs) {
        EXPECT_EQ(ut_secstotimeofs(c.secs), c.ofs) << c.secs;
    }
    struct OfsCase {
        UT_TIMEOFS ofs;
        int secs;
    };
    // The limit applies to the packed number itself: 99995959 converts, 99995960 gives 0. Below it
    // the digit pairs are not checked, so 9999 counts as 99 minutes and 99 seconds, 6039 in all.
    const OfsCase toSecs[] = {
        {-13000, -5400}, {99995959, 35999999}, {-99995959, -35999999}, {99995960, 0}, {-99995960, 0},
        {9999, 99 * 60 + 99}, // minutes and seconds above 59 count as they stand
        {INT_MIN, 0}, {INT_MAX, 0},
    };
    for (const OfsCase& c : toSecs) {
        EXPECT_EQ(ut_timeofstosecs(c.ofs), c.secs) << c.ofs;
    }
    struct AddCase {
        UT_TIMEOFS a, b, sum;
    };
    // Sums carry at 60, not at 100: -13000 and 4500 are -5400 and 2700 seconds, together -2700,
    // which packs to -4500. An operand out of range makes the whole sum 0 rather than counting as
    // zero beside the other.
    const AddCase sums[] = {
        {99990000, 10000, 0},         // 10000 hours is out of range
        {99990000, 5959, 99995959},
        {-99990000, -10000, 0},
        {13000, -13000, 0},
        {3030, 3030, 10100},          // 0:30:30 twice is 1:01:00
        {-13000, 4500, -4500},
        {99995960, 0, 0},             // an operand out of range
        {0, -99995960, 0},
    };
    for (const AddCase& c : sums) {
        EXPECT_EQ(ut_addtimeofs(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

} // namespace
