// Admiralty-method predictions: standard ports through the Admiralty
// harmonic engine, secondary ports by time and height differences applied
// to their standard port's high and low waters, and tidal streams hung on
// the standard port's high waters.
//
// Dates and times handed in and out are wall-clock readings in the unit's
// zone (the table's LocalTimeOffset). Internally a time is the naive second
// count of such a reading ("wall seconds"), which is also the caller time of
// the engine's wrappers; events are kept relative to the requested day's
// 00:00 and may be negative or pass 24 h.
#pragma once

#include "chart_sdk/tides/tc_ba.h"


constexpr ERRORCODE TC_BAD_STEP = 0x10024u;

// A standard-port event: HIGH_TIDE, LOW_TIDE or NOTIDE; seconds from the
// requested day's 00:00; metres.
struct BA_EVENT {
    int type;
    int64_t time;
    double height;
};

// The next event after wall seconds wall, its time in wall seconds.
typedef BA_EVENT (*tc_ba_event_source)(const void* context, int64_t wall);
// The day's slot walk over a source of events: up to five events from start
// to end (seconds from day0, rounded to the minute), a slot swallowing the
// following events of its kind that are more extreme, or less so and
// within six hours. Returns the slots filled.
int tc_BAEventSlots(tc_ba_event_source source, const void* context, int64_t day0, int64_t start, int64_t end,
                    BA_EVENT* slot);

// ---- Time helpers ----
// Wall seconds of a packed date and time; TC_CONVERSION when they name no
// instant.
ERRORCODE tc_wall_seconds(UT_DATE date, UT_TIME time, int64_t* out);
// Whole days from time 2 to time 1, truncated towards zero.
ERRORCODE ddays(SLONG zone, UT_DATE date1, UT_TIME time1, UT_DATE date2, UT_TIME time2, int* out);
ERRORCODE subtract_days(SLONG zone, UT_DATE* date, UT_TIME* time, int n);

// ---- Tides ----
ERRORCODE tc_GetTideParamByDate(BA_TIDE_STATION* s, UT_DATE date, UT_TIME time, BA_TIDE_PARAM* out);
ERRORCODE tc_BA_Mean_Level(SLONG zone, UT_DATE date, UT_TIME time, const double* table, double* out);
ERRORCODE tc_BATide(BA_TIDE_STATION* s, int primary, UT_DATE date, UT_TIME time, TIDE* out);
ERRORCODE tc_BATides(BA_TIDE_STATION* s, int primary, UT_DATE date, UT_TIME time, int hours, int step, TIDE* out);
ERRORCODE tc_BADailyTides(BA_TIDE_STATION* s, int primary, UT_DATE date, DAILY_TIDES* out);
// Up to 3 high waters of the day at the standard port, as wall seconds.
// The station's parameters must be those of the date.
ERRORCODE tc_GetHWTides(BA_TIDE_STATION* s, UT_DATE date, int* count, int64_t* first, int64_t* second,
                        int64_t* third);
ERRORCODE tc_BASecondaryTide(BA_TIDE_STATION* s, UT_DATE date, UT_TIME time, TIDE* out);
ERRORCODE tc_BASecondaryTides(BA_TIDE_STATION* s, UT_DATE date, UT_TIME time, int hours, int step, TIDE* out);
// The standard port's last event before the time and first at or after it,
// relative to the date's 00:00.
ERRORCODE tc_GetBABigEvents(const BA_TIDE_PARAM* p, UT_DATE date, UT_TIME time, BA_EVENT* before,
                            BA_EVENT* after);
void tc_SetBASecHeight(BA_TIDE_STATION* s, BA_EVENT* e);
ERRORCODE tc_GetBABigSec(BA_TIDE_STATION* s, UT_DATE date, BA_EVENT* e);
ERRORCODE tc_GetBASecWaterTime(const BA_TIDE_STATION* s, BA_EVENT* e, int64_t* time, int high_water);

// ---- Tidal streams ----
ERRORCODE tc_DaySpringNeapRatio(const BA_CURRENT_STATION* c, UT_DATE date, UT_TIME time, int* kind, double* q);
void tc_BADayCurrent(const BA_CURRENT_STATION* c, int hour, int kind, double q, CURRENT* out);
ERRORCODE tc_FindBACurrentOffsets(const BA_CURRENT_STATION* c, int kind, double q, int* slack_before_flood,
                                  int* max_flood, int* slack_before_ebb, int* max_ebb);
void tc_BACurrentType(CURRENT* current, CURRENT* previous, int slack_before_flood, int max_flood,
                      int slack_before_ebb, int max_ebb);
ERRORCODE tc_CheckBACurrent(const BA_CURRENT_STATION* c);
ERRORCODE tc_BACurrent(BA_TIDE_STATION* s, const BA_CURRENT_STATION* c, UT_DATE date, UT_TIME time, CURRENT* out);
ERRORCODE tc_BACurrents(BA_TIDE_STATION* s, const BA_CURRENT_STATION* c, UT_DATE date, UT_TIME time, int hours,
                        int step, CURRENT* out);
ERRORCODE tc_BADailyCurrents(BA_TIDE_STATION* s, const BA_CURRENT_STATION* c, UT_DATE date, DAILY_CURRENTS* out);
