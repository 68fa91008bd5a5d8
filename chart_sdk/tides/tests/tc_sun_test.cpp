// Sun and moon events against an independent ephemeris (python3-ephem,
// centre of the body at -0.83 degrees, no refraction of its own).
#include "chart_sdk/tides/tc_sun.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "testing/t_proc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Rise and set of each UTC day of a year, seconds from the day's midnight
// (-1: none in the day), as "lat day rise set" lines.
const char* const kEphem = R"(
import datetime, ephem, sys
body = ephem.Sun() if sys.argv[1] == 'sun' else ephem.Moon()
lats = [float(x) for x in sys.argv[2].split(',')]
start = datetime.datetime(int(sys.argv[3]), 1, 1)
days = int(sys.argv[4])
for lat in lats:
    o = ephem.Observer()
    o.lat = str(lat); o.lon = '0'; o.elevation = 0; o.pressure = 0; o.horizon = '-0.83'
    for d in range(days):
        t0 = start + datetime.timedelta(days=d)
        out = []
        for f in (o.next_rising, o.next_setting):
            o.date = ephem.Date(t0)
            try:
                e = f(body, use_center=True).datetime()
                s = (e - t0).total_seconds()
                out.append(round(s) if s < 86400 else -1)
            except (ephem.AlwaysUpError, ephem.NeverUpError):
                out.append(-1)
        print(lat, d, out[0], out[1])
)";

// Compares rise and set times with those a Python script computes for the same days. ephemeris()
// runs the script and parses its lines into Day records, date_of() turns a day's index into the
// packed date the library takes, and seconds_of() brings the library's answer to the script's
// unit, seconds from midnight. The sun test covers a year at three latitudes and the moon test
// sixty days at one. A further test covers days without an event and rejected arguments.
struct Day {
    double lat;
    int day;
    int rise, set;
};

std::vector<Day> ephemeris(const char* body, const std::string& lats, int year, int days)
{
    // The script text goes in through -c, followed by the body, latitudes, year and day count it
    // reads from sys.argv. The interpreter at this path needs the ephem module.
    vt::ProcResult r = vt::runProcess({"/usr/bin/python3", "-c", kEphem, body, lats, std::to_string(year),
                                       std::to_string(days)});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Day> out;
    std::istringstream in(r.out);
    Day d{};
    // Reading stops at the first line that doesn't parse, so callers check the number of days
    // before relying on the result.
    while (in >> d.lat >> d.day >> d.rise >> d.set)
        out.push_back(d);
    return out;
}

// Unpacks hhmmss: 143005 gives 14 * 3600 + 30 * 60 + 5 = 52205.
int seconds_of(UT_TIME t) { return static_cast<int>(t / 10000 * 3600 + t / 100 % 100 * 60 + t % 100); }

// Counts from zero: index 0 of 2025 is 10125 and index 31 is 10225, 1 February. Going through
// seconds leaves month lengths to the conversion.
UT_DATE date_of(int year, int day_of_year)
{
    S64 s = 0;
    EXPECT_EQ(ut_date2time64(0, 10100 + static_cast<UT_DATE>(year % 100), 0, s), UT_OK);
    UT_DATE date = 0;
    UT_TIME time = 0;
    EXPECT_EQ(ut_time2date64(0, date, time, s + static_cast<S64>(day_of_year) * 86400), UT_OK);
    return date;
}

}  // namespace

TEST(SunEvents, RiseAndSetOverAYearAgreeWithAnEphemeris)
{
    const std::vector<Day> days = ephemeris("sun", "0,45,65", 2025, 365);
    ASSERT_EQ(days.size(), 3u * 365);
    int compared = 0;
    for (const Day& d : days) {
        // Only days with a rise followed by a set are compared; near midsummer in the far north a
        // set can slip past midnight.
        if (d.rise < 0 || d.set < 0 || d.set < d.rise)
            continue;
        UT_TIME rise = 0, set = 0;
        const ERRORCODE e = tc_GetSunriseSunset(0, date_of(2025, d.day), d.lat, 0.0, &rise, &set);
        SCOPED_TRACE(testing::Message() << "latitude " << d.lat << " day " << d.day);
        ASSERT_EQ(e, TC_OK);
        EXPECT_NEAR(seconds_of(rise), d.rise, 180);
        EXPECT_NEAR(seconds_of(set), d.set, 180);
        ++compared;
    }
    // Of 1095 days more than 900 must really be compared, so the skip above can't quietly empty
    // the test.
    EXPECT_GT(compared, 3 * 300);
}

TEST(SunEvents, DaysWithoutAnEventAndBadSearches)
{
    UT_TIME rise = 0, set = 0;
    // Midsummer at 70 N: the sun neither rises nor sets.
    EXPECT_EQ(tc_GetSunriseSunset(0, 210625, 70.0, 0.0, &rise, &set), TC_NO_SUN_EVENT);
    // A day past 2038 converts through 64-bit seconds.
    EXPECT_EQ(tc_GetSunriseSunset(0, 210640, 45.0, 0.0, &rise, &set), TC_OK);
    EXPECT_GT(set, rise);
    // 32 January isn't a date, so the conversion fails before any search.
    EXPECT_EQ(tc_GetSunriseSunset(0, 320125, 45.0, 0.0, &rise, &set), TC_CONVERSION);
    double jd = 2460000.5;
    int is_rise = 0;
    // Directions other than one step forward or back find nothing, and jd must come back
    // unchanged.
    for (int direction : {0, 2, -2})
        EXPECT_EQ(tc_find_next_body_event(&jd, 45.0, 0.0, &is_rise, direction, TC_MOON), TC_NO_BODY_EVENT);
    EXPECT_EQ(jd, 2460000.5);
}

TEST(MoonEvents, DaysOfBothEventsAndOfAMoonriseOnTheNextDay)
{
    const std::vector<Day> days = ephemeris("moon", "45", 2025, 60);
    ASSERT_EQ(days.size(), 60u);
    // These record that the sixty days did contain both unusual cases; without them the test could
    // pass having never met one.
    bool set_then_rise = false, rise_next_day = false;
    for (const Day& d : days) {
        UT_TIME rise = 0, set = 0;
        const ERRORCODE e = tc_GetMoonriseMoonset(0, date_of(2025, d.day), 45.0, 0.0, &rise, &set);
        SCOPED_TRACE(testing::Message() << "day " << d.day);
        if (d.rise >= 0 && d.set >= 0) {
            ASSERT_EQ(e, TC_OK);
            EXPECT_NEAR(seconds_of(rise), d.rise, 300);
            EXPECT_NEAR(seconds_of(set), d.set, 300);
            // A moonset after midnight and a moonrise in the evening.
            if (d.set < 12 * 3600 && d.rise > 12 * 3600)
                set_then_rise = true;
        } else if (d.rise < 0 && d.set >= 0) {
            // The call reports the missing moonrise by its code, yet the moonset output is still
            // valid and is checked.
            EXPECT_EQ(e, TC_MOONRISE_OTHER_DAY);
            EXPECT_NEAR(seconds_of(set), d.set, 300) << "the moonset is filled";
            rise_next_day = true;
        }
    }
    EXPECT_TRUE(set_then_rise);
    EXPECT_TRUE(rise_next_day);
}
