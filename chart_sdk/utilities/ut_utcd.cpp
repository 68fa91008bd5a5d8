// Splitting second counts and day numbers into calendar fields.
//
// Month lengths come from a constant table and a per-call February, so
// concurrent callers share nothing they change.
#include "chart_sdk/utilities/ut_utcd.h"

#include <array>

namespace {

constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int kSecondsPerDay = 86400;

int DaysInMonth(int fullYear, int month)
{
    return (month == 1 && ut_yearisleap(fullYear) != 0) ? 29 : kMonthDays[month];
}

// Fills tm_mon and tm_mday from the day of the year; the walk ends in
// December whatever the day, so a day past the year's end reads no month
// beyond the table.
void SplitYearDay(int fullYear, int yday, struct tm& out)
{
    int month = 0;
    while (month < 11 && yday >= DaysInMonth(fullYear, month)) {
        yday -= DaysInMonth(fullYear, month);
        ++month;
    }
    out.tm_mon = month;
    out.tm_mday = yday + 1;
}

} // namespace

int ut_yearisleap(int year)
{
    return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;
}

int ut_calcsUTCdate(int days, struct tm& out)
{
    int year = 1970;
    for (int length = 365 + ut_yearisleap(year); days >= length; length = 365 + ut_yearisleap(year)) {
        days -= length;
        ++year;
    }
    out.tm_year = year - 1900;
    out.tm_yday = days;
    SplitYearDay(year, days, out);
    return UT_OK;
}

int ut_calcsdate(int year, int yday, struct tm& out)
{
    out.tm_year = year;
    out.tm_yday = yday;
    SplitYearDay(year + 1900, yday, out);
    return UT_OK;
}

int ut_calcstime(int secs, struct tm& out)
{
    out.tm_hour = secs / 3600;
    out.tm_min = secs % 3600 / 60;
    out.tm_sec = secs % 60;
    return UT_OK;
}

int ut_gmtime(UT_TIME_T secs, struct tm& out)
{
    if (secs < 0) {
        return UT_BAD_SECONDS;
    }
    ut_calcsUTCdate(secs / kSecondsPerDay, out);
    ut_calcstime(secs % kSecondsPerDay, out);
    return UT_OK;
}

int ut_yearofuttimet(UT_TIME_T secs, int& year)
{
    struct tm fields {};
    if (ut_gmtime(secs, fields) != UT_OK) {
        return UT_BAD_SECONDS;
    }
    year = fields.tm_year + 1900;
    return UT_OK;
}
