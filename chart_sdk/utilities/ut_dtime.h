// Packed dates and times: validity, the date-time record and its fields.
#pragma once

#include "chart_sdk/utilities/ut_types.h"

// 0 when date is a real day, else UT_INVALID. February 29 exists when the
// two-digit year divides by 4, which for 2000-2069 and 1970-1999 is the
// Gregorian rule.
int ut_dateisvalid(UT_DATE date);

// 0 when time is within 23:59:59 with minutes and seconds below 60, else
// UT_INVALID.
int ut_timeisvalid(UT_TIME time);

// Stores date and time in dt; UT_INVALID, with dt untouched, when the time
// or the date is invalid.
int ut_mkdatetime(UT_DATETIME& dt, UT_DATE date, UT_TIME time);

// Field getters; each returns 0.
int ut_gettime(UT_DATETIME dt, int& time);
int ut_getdate(UT_DATETIME dt, int& date);
int ut_gethour(UT_TIME time, int& hour);
int ut_getmin(UT_TIME time, int& minute);
int ut_getsec(UT_TIME time, int& second);
int ut_getday(UT_DATE date, int& day);
int ut_getmonth(UT_DATE date, int& month);
// The two-digit year.
int ut_getyear(UT_DATE date, int& year);
// The full year: 1900 + YY when YY is above 69, else 2000 + YY.
int ut_getcompleteyear(UT_DATE date, int& year);
