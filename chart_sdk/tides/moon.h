// Principal moon phases (new moon, first quarter, full moon, last quarter)
// from 2000 to January 2051: an even quarter-lunation clock, one periodic
// term for the moon's elliptic orbit in 16.16 fixed point, and a table of
// per-event corrections. Library seconds count from 2000-01-01 00:00 UTC.
#pragma once

#include "chart_sdk/tides/fixed.h"
#include "chart_sdk/utilities/ut_types.h"

#include <cstdint>

// Events 0 (the new moon of 6 January 2000) to 2523 (January 2051).
constexpr int MOON_PHASE_EVENTS = 2524;
extern const int16_t moon_phase_correction[MOON_PHASE_EVENTS];

constexpr uint32_t MOON_OK = 0x80000000u;
constexpr uint32_t MOON_BAD_DATE = 0x1001001Eu;     // before 2000-02-01 or past the table
constexpr uint32_t MOON_BAD_CONVERSION = 0x10021u;  // a date or time that names no instant

// Phase codes: the event index & 3.
enum { MOON_NEW = 0, MOON_FIRST_QUARTER = 1, MOON_FULL = 2, MOON_LAST_QUARTER = 3 };

// The periodic term R(n) and the event time without and with its
// correction (library seconds; indices outside the table take none).
int32_t moon_periodic_term(int n);
int64_t moon_approximated_phase(int n);
int64_t moon_event_time(int n);

// The first event strictly after s, the last strictly before it. Both
// refuse (MOON_BAD_DATE) a time the table does not bracket.
uint32_t next_moon_phase(uint32_t s, uint32_t* event, int* phase);
uint32_t previous_moon_phase(uint32_t s, uint32_t* event, int* phase);
// Quarter lunations since 6 January 2000 divided by 4, as 16.16: the
// fraction is the phase (0 new, 0.25 first quarter, 0.5 full, 0.75 last).
fixed moon_phase_fraction(uint32_t s);

// The same on Unix seconds.
uint32_t TC_next_moon_phase(int64_t unix_seconds, int64_t* event_unix_seconds, int* phase);
uint32_t TC_previous_moon_phase(int64_t unix_seconds, int64_t* event_unix_seconds, int* phase);
fixed TC_moon_phase_fraction(int64_t unix_seconds);

// Local dates and times in a zone offset seconds east of UTC: the event
// strictly after (direction 1) or before (any other value) replaces
// *date_time. Dates before 2000-02-01 give MOON_BAD_DATE.
uint32_t tc_GetNextPrevMoonPhase(SLONG offset, UT_DATETIME* date_time, int* phase, int direction);
uint32_t tc_GetNextMoonPhase(SLONG offset, UT_DATETIME* date_time, int* phase);
uint32_t tc_GetPrevMoonPhase(SLONG offset, UT_DATETIME* date_time, int* phase);
// The code of the quarter the time lies in.
uint32_t tc_GetMoonPhase(SLONG offset, UT_DATETIME date_time, int* phase);

// The Julian date of a principal phase from the mean-phase series with its
// periodic terms: lunation counts new moons since January 1900, kind is the
// phase code (0 new to 3 last quarter). A kind outside 0 to 3, or no place
// for the result, is refused with MOON_BAD_CONVERSION.
uint32_t tc_flmoon(int lunation, int kind, double* julian_date);
