// Packed dates and times: validity, the date-time record and its fields.
#include "chart_sdk/utilities/ut_dtime.h"

#include <array>

namespace {

// Splits packed decimal numbers into calendar fields by division and remainder, and checks that
// those fields name a real day or time. ut_mkdatetime runs both checks before it stores anything,
// while the getters split whatever number they receive, so an unchecked date can yield month 13.
// February has 29 days in this table, and ut_dateisvalid rejects the 29th separately in years that
// do not divide by 4.
constexpr std::array<U32, 12> kMonthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

int ut_dateisvalid(UT_DATE date)
{
    const U32 day = date / 10000;
    const U32 month = date % 10000 / 100;
    const U32 yy = date % 100;
    // The month range is tested before the table lookup, since month 0 would wrap the unsigned
    // index.
    if (date > 311299 || month == 0 || month > 12 || day == 0 || day > kMonthDays[month - 1]) {
        return UT_INVALID;
    }
    if (month == 2 && day == 29 && yy % 4 != 0) {
        return UT_INVALID;
    }
    return UT_OK;
}

int ut_timeisvalid(UT_TIME time)
{
    // The upper bound alone would admit 126000, whose minutes are 60.
    if (time > 235959 || time % 10000 / 100 > 59 || time % 100 > 59) {
        return UT_INVALID;
    }
    return UT_OK;
}

int ut_mkdatetime(UT_DATETIME& dt, UT_DATE date, UT_TIME time)
{
    if (ut_timeisvalid(time) != UT_OK || ut_dateisvalid(date) != UT_OK) {
        return UT_INVALID;
    }
    dt.Date = date;
    dt.Time = time;
    return UT_OK;
}

int ut_gettime(UT_DATETIME dt, int& time)
{
    time = static_cast<int>(dt.Time);
    return UT_OK;
}

int ut_getdate(UT_DATETIME dt, int& date)
{
    date = static_cast<int>(dt.Date);
    return UT_OK;
}

int ut_gethour(UT_TIME time, int& hour)
{
    hour = static_cast<int>(time / 10000);
    return UT_OK;
}

int ut_getmin(UT_TIME time, int& minute)
{
    minute = static_cast<int>(time % 10000 / 100);
    return UT_OK;
}

int ut_getsec(UT_TIME time, int& second)
{
    second = static_cast<int>(time % 100);
    return UT_OK;
}

int ut_getday(UT_DATE date, int& day)
{
    day = static_cast<int>(date / 10000);
    return UT_OK;
}

int ut_getmonth(UT_DATE date, int& month)
{
    month = static_cast<int>(date % 10000 / 100);
    return UT_OK;
}

int ut_getyear(UT_DATE date, int& year)
{
    year = static_cast<int>(date % 100);
    return UT_OK;
}

int ut_getcompleteyear(UT_DATE date, int& year)
{
    const int yy = static_cast<int>(date % 100);
    // 69 gives 2069 and 70 gives 1970.
    year = yy > 69 ? 1900 + yy : 2000 + yy;
    return UT_OK;
}
