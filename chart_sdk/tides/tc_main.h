// The tide library's public calls: a tide or current station found by its
// port code (or name) in the port-services data of a chart, predicted for a
// date through the method its format word names (the Admiralty method or
// the harmonic one), directions corrected for magnetic variation.
//
// Dates and times are wall-clock readings in the zone the context's
// LocalTimeOffset gives. This header sees none of the loaders' records,
// so the chart side may include it beside the port-services ones. Calls
// use the context's shared buffers: two calls on one context must not
// overlap.
#pragma once

#include "chart_sdk/tides/tc_noaa.h"
#include "chart_sdk/tides/tc_reader.h"

struct tag_BPTABLE;

constexpr ERRORCODE TC_API_OK = 0x80000000u;
constexpr ERRORCODE TC_NO_CURRENT_DAY = 0x10011u;   // daily currents: the port has no current station
constexpr ERRORCODE TC_BAD_FORMAT = 0x1001Fu;       // a station format not handled
constexpr ERRORCODE TC_DATE_RANGE = 0x1001001Eu;    // before 2000-02-01 or after 2051-01-14

// Splits a date-time (or takes date alone, at 00:00) and checks the date
// lies within the tables; month and day are given when both are asked for.
ERRORCODE tc_SplitDateTime(const UT_DATETIME* date_time, UT_DATE* date, UT_TIME* time, int* month, int* day);
// A direction (degrees) corrected by the context's magnetic variation; 0
// and negative directions are left as they are.
FLOAT tc_MagneticVariation(const tag_BPTABLE* ctx, FLOAT direction);
int tc_sign(double v);

ERRORCODE tc_GetTideByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATETIME date_time, TIDE* out);
ERRORCODE tc_GetCurrentByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATETIME date_time, CURRENT* out);
// hours * 20 / step records from the start, step in units of 3 minutes.
ERRORCODE tc_GetTidesByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATETIME start, int hours, int16_t step, TIDE* out);
ERRORCODE tc_GetCurrentsByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATETIME start, int hours, int16_t step,
                                   CURRENT* out);
ERRORCODE tc_DailyTidesByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATE day, DAILY_TIDES* out);
ERRORCODE tc_DailyCurrentsByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATE day, DAILY_CURRENTS* out);

ERRORCODE tc_GetTideByPortName(tag_BPTABLE* ctx, const char* name, UT_DATETIME date_time, TIDE* out);
ERRORCODE tc_GetCurrentByPortName(tag_BPTABLE* ctx, const char* name, UT_DATETIME date_time, CURRENT* out);
ERRORCODE tc_GetTidesByPortName(tag_BPTABLE* ctx, const char* name, UT_DATETIME start, int hours, int16_t step,
                                TIDE* out);
ERRORCODE tc_GetCurrentsByPortName(tag_BPTABLE* ctx, const char* name, UT_DATETIME start, int hours, int16_t step,
                                   CURRENT* out);
ERRORCODE tc_DailyTidesByPortName(tag_BPTABLE* ctx, const char* name, UT_DATE day, DAILY_TIDES* out);
ERRORCODE tc_DailyCurrentsByPortName(tag_BPTABLE* ctx, const char* name, UT_DATE day, DAILY_CURRENTS* out);

// offset is a signed HHMMSS reading.
ERRORCODE tc_SetLocalTimeOffset(tag_BPTABLE* ctx, UT_TIMEOFS offset);
ERRORCODE tc_SetMagneticVariation(tag_BPTABLE* ctx, FLOAT degrees);
// Checks the port has the station item and yields the context's local
// time offset (seconds).
ERRORCODE tc_GetTimeMeridian(tag_BPTABLE* ctx, SINT port, int current, SLONG* out);
