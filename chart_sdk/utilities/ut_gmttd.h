// Joining calendar fields into second counts, and converting between
// second counts and local packed dates and times.
#pragma once

#include "chart_sdk/utilities/ut_types.h"

// The second count of in's year, month, day, hour, minute and second
// (tm_wday and tm_yday are ignored): the largest count in 0 .. 2147483647
// whose fields are not later than in's is left in secs. Returns 0 when its
// fields are in's exactly, else UT_NO_SECONDS: impossible fields (30
// February, minute 60) leave the latest earlier count, a time before 1970
// leaves 0 and one after 2038-01-19 03:14:07 leaves 2147483647.
int ut_tm2gmt(UT_TIME_T* secs, const struct tm* in);

// The local packed date and time of secs + offset, offset in seconds east of
// UTC. UT_BAD_SECONDS, with date and time untouched, when the sum lies
// outside 0 .. 2147483647.
int ut_time2date(UT_TIMEOFS offset, UT_DATE& date, UT_TIME& time, UT_TIME_T secs);

// The UTC second count of a local packed date and time, offset in seconds
// east of UTC. The time's hours are added as seconds, so 25 hours roll into
// the next day. UT_NO_SECONDS when the date, minutes or seconds name no
// instant (secs untouched), or when the count lies outside 0 .. 2147483647
// (a count below 0 is left in secs).
int ut_date2time(UT_TIMEOFS offset, UT_DATE date, UT_TIME time, UT_TIME_T& secs);

// 64-bit twins of ut_date2time and ut_time2date for counts past
// 2038-01-19 03:14:07, up to the last packed date (2069-12-31). Below 2^31
// they give what the 32-bit calls give; above it the 32-bit calls fail.
int ut_date2time64(UT_TIMEOFS offset, UT_DATE date, UT_TIME time, S64& secs);
int ut_time2date64(UT_TIMEOFS offset, UT_DATE& date, UT_TIME& time, S64 secs);
