// Harmonic stations at the level of the tide API: one height or current, a
// series for a graph and the day's events, for primary, secondary and
// rotary stations once loaded. Dates and times are wall-clock readings in
// the unit's zone; heights come out in metres, speeds in knots and
// directions in degrees.
#pragma once

#include "chart_sdk/tides/tc_xba.h"

ERRORCODE tc_NOAATide(NOAA_TIDE_GLOBALS* g, int primary, UT_DATE date, UT_TIME time, TIDE* out);
ERRORCODE tc_NOAATides(NOAA_TIDE_GLOBALS* g, int primary, UT_DATE date, UT_TIME time, int hours, int step,
                       TIDE* out);
ERRORCODE tc_NOAADailyTides(NOAA_TIDE_GLOBALS* g, int primary, UT_DATE date, DAILY_TIDES* out);
ERRORCODE tc_NOAACurrent(NOAA_CURRENT_GLOBALS* g, int primary, UT_DATE date, UT_TIME time, CURRENT* out);
ERRORCODE tc_NOAACurrents(NOAA_CURRENT_GLOBALS* g, int secondary, uint16_t format, UT_DATE date, UT_TIME time,
                          int hours, int step, CURRENT* out);
ERRORCODE tc_NOAADailyCurrents(NOAA_CURRENT_GLOBALS* g, int secondary, uint16_t format, UT_DATE date,
                               DAILY_CURRENTS* out);
// Corrections of primary events by the secondary's own values alone.
ERRORCODE tc_NOAADailySecondaryCurrents(NOAA_CURRENT_GLOBALS* g, UT_DATE date, DAILY_CURRENTS* out);
ERRORCODE tc_NOAADailySimpleCurrents(NOAA_CURRENT_GLOBALS* g, int secondary, UT_DATE date, DAILY_CURRENTS* out);
// One primary rotary sample at wall seconds (Time in seconds, Direction in
// minutes of arc).
ERRORCODE tc_NOAAPrimaryRotaryCurrent(NOAA_CURRENT_GLOBALS* g, int, int64_t seconds, CURRENT* out);
// An event's wall seconds rounded to the minute (30 s or less down).
int64_t tc_round_to_minute(int64_t seconds);
