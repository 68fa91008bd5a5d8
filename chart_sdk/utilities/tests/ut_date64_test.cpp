// The 64-bit twins of the date conversions: equal to the 32-bit calls below
// 2^31 seconds, and on past 2038-01-19 to the last packed date.
#include "chart_sdk/utilities/ut_gmttd.h"

#include <gtest/gtest.h>

namespace {

TEST(UtDate64, AgreesWithThe32BitCallsBelowTwoToTheThirtyOne)
{
    // Dates pack as DDMMYY and times as HHMMSS, so 290200 with 235959 is 29 February 2000 at
    // 23:59:59. The hour may pass 23: 250000 is 25 hours and rolls into the next day.
    const struct {
        UT_DATE date;
        UT_TIME time;
        UT_TIMEOFS offset;
    } cases[] = {{10170, 0, 0},        {290200, 235959, 3600}, {311299, 120000, -36000},
                 {190138, 31407, 0},   {280224, 250000, 0},    {10100, 0, 19800}};
    for (const auto& c : cases) {
        UT_TIME_T s32 = 0;
        S64 s64 = 0;
        int r32 = ut_date2time(c.offset, c.date, c.time, s32);
        int r64 = ut_date2time64(c.offset, c.date, c.time, s64);
        ASSERT_EQ(r32, r64) << c.date;
        if (r32 != UT_OK)
            continue;
        EXPECT_EQ(s32, s64) << c.date;
        UT_DATE d32 = 0, d64 = 0;
        UT_TIME t32 = 0, t64 = 0;
        ASSERT_EQ(ut_time2date(c.offset, d32, t32, s32), UT_OK);
        ASSERT_EQ(ut_time2date64(c.offset, d64, t64, s64), UT_OK);
        // The two results are compared with each other, not with c.date, because 280224 at 250000
        // comes back as 290224 at 10000.
        EXPECT_EQ(d32, d64);
        EXPECT_EQ(t32, t64);
    }
    S64 s = 0;
    EXPECT_EQ(ut_date2time64(0, 300200, 0, s), UT_NO_SECONDS);
    EXPECT_EQ(ut_date2time64(0, 10100, 6000, s), UT_NO_SECONDS);  // minute 60
}

TEST(UtDate64, PastTwentyThirtyEight)
{
    S64 s = 0;
    ASSERT_EQ(ut_date2time64(0, 190138, 31408, s), UT_OK);
    EXPECT_EQ(s, 2147483648LL);
    UT_TIME_T s32 = 0;
    EXPECT_NE(ut_date2time(0, 190138, 31408, s32), UT_OK);
    ASSERT_EQ(ut_date2time64(-3600, 150151, 123456, s), UT_OK);  // 2051-01-15 12:34:56 at -01:00
    // Seconds are local time minus offset, so an offset of -3600 adds an hour.
    EXPECT_EQ(s, 2557398896LL + 3600);
    UT_DATE d = 0;
    UT_TIME t = 0;
    ASSERT_EQ(ut_time2date64(-3600, d, t, s), UT_OK);
    EXPECT_EQ(d, 150151u);
    EXPECT_EQ(t, 123456u);
    // 3155760000 is 36525 days, midnight on 1 January 2070. The two-digit year 70 already means
    // 1970, so 2069 is the last year that packs.
    EXPECT_EQ(ut_time2date64(0, d, t, 3155760000LL), UT_BAD_SECONDS) << "2070 has no packed date";
}

}  // namespace
