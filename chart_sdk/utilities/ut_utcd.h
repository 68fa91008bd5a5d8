// Splitting second counts and day numbers into calendar fields (Gregorian,
// UTC). The functions fill only the fields they name; none sets tm_wday.
#pragma once

#include "chart_sdk/utilities/ut_types.h"

// tm_year, tm_mon, tm_mday, tm_yday, tm_hour, tm_min and tm_sec of secs.
// UT_BAD_SECONDS when secs is negative, with tm untouched.
int ut_gmtime(UT_TIME_T secs, struct tm& out);

// tm_year, tm_mon, tm_mday and tm_yday of day number days (0 is
// 1970-01-01; not negative). Returns 0.
int ut_calcsUTCdate(int days, struct tm& out);

// tm_mon and tm_mday of day yday (0 is 1 January) of year (counted from
// 1900), with tm_year = year and tm_yday = yday. A day past the year's end
// stays in December (a tm_mday above 31). Returns 0.
int ut_calcsdate(int year, int yday, struct tm& out);

// tm_hour = secs / 3600, not reduced to a day, tm_min and tm_sec. Returns 0.
int ut_calcstime(int secs, struct tm& out);

// The full year of secs; UT_BAD_SECONDS when secs is negative.
int ut_yearofuttimet(UT_TIME_T secs, int& year);

// 1 when the full year number is a leap year, else 0.
int ut_yearisleap(int year);
