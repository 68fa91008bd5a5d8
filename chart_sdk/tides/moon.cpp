// Moon phases. Event n falls at
//   T(n) = 637861 n + 483638 + correction[n] - 24 R(n)
// library seconds, 637861 s being a quarter of the synodic month and R(n)
// the elliptic-orbit term (about 44698 s at most). The searches start one
// or two quarters from the target and walk a few events.
#include "chart_sdk/tides/moon.h"

#include "chart_sdk/utilities/ut_dtime.h"
#include "chart_sdk/utilities/ut_gmttd.h"

#include <cmath>

namespace {

// Finds the event next to a given time by guessing its index from the even clock, stepping back or
// ahead far enough to be on the known side, and walking until the strict comparison holds. The
// inner functions take library seconds; the TC_ functions shift Unix seconds to them, and the tc_
// functions add local dates and zones on top. Events and phases are written only when one is
// found. tc_flmoon stands apart: it computes a Julian date in floating point and uses neither the
// clock nor the table.
constexpr int64_t kQuarter = 637861;
constexpr int64_t kFirst = 483638;
constexpr int64_t kUnix2000 = 946684800;
// 2000-02-01 00:00 UTC: earlier dates are refused.
constexpr int64_t kFirstDate = 949363200;
constexpr int kLast = MOON_PHASE_EVENTS - 1;

// Start of a search: the quarter index the time lies in by the even clock.
int64_t even_quarter(uint32_t s) { return (static_cast<int64_t>(s) - kFirst) / kQuarter; }

}  // namespace

// Evaluates one sine whose angle starts at 36694 / 65536 of a turn and advances 17559 / 65536 per
// event. The amplitude is about 1862.42, which times 24 gives the 44698 s. For n = 0 the sine is
// about -0.3676, so R is -685 and the uncorrected event falls at 483638 + 16440 = 500078.
int32_t moon_periodic_term(int n)
{
    fixed angle = fixed_add(36694, fixed_multiply_int(17559, n));
    return round_fixed_to_int(fixed_multiply(0x07466C8B, fixed_positive_sin(angle)));
}

int64_t moon_approximated_phase(int n) { return kQuarter * n + kFirst - 24 * static_cast<int64_t>(moon_periodic_term(n)); }

int64_t moon_event_time(int n)
{
    int64_t t = moon_approximated_phase(n);
    // moon_phase_fraction asks for events before 0 and, for late times, past the table; the test
    // keeps those indices from reading outside the array.
    if (n >= 0 && n <= kLast)
        t += moon_phase_correction[n];
    return t;
}

uint32_t next_moon_phase(uint32_t s, uint32_t* event, int* phase)
{
    int64_t n = 0;
    if (s > kFirst - 1)
        n = even_quarter(s) > 0 ? even_quarter(s) - 1 : 0;
    for (; n <= kLast; ++n) {
        int64_t t = moon_event_time(static_cast<int>(n));
        // Strict, so a time exactly on an event is answered with the one after it.
        if (t > static_cast<int64_t>(s)) {
            *event = static_cast<uint32_t>(t);
            *phase = static_cast<int>(n & 3);
            return MOON_OK;
        }
    }
    return MOON_BAD_DATE;
}

uint32_t previous_moon_phase(uint32_t s, uint32_t* event, int* phase)
{
    // Past the last event the next one is unknown, and so is whether the
    // last is really the one before.
    if (static_cast<int64_t>(s) > moon_event_time(kLast))
        return MOON_BAD_DATE;
    int64_t i = 2;
    // By the same bound the event two indices ahead is still to come, whereas the one directly
    // ahead may already have happened. The cap keeps the walk inside the corrected events.
    if (s > kFirst - 1)
        i = even_quarter(s) + 2 > kLast ? kLast : even_quarter(s) + 2;
    for (; i >= 0; --i) {
        int64_t t = moon_event_time(static_cast<int>(i));
        if (t < static_cast<int64_t>(s)) {
            *event = static_cast<uint32_t>(t);
            *phase = static_cast<int>(i & 3);
            return MOON_OK;
        }
    }
    // Reached when s is not later than event 0, which has no predecessor in the table.
    return MOON_BAD_DATE;
}

fixed moon_phase_fraction(uint32_t s)
{
    int e = s > kFirst - 1 ? static_cast<int>(even_quarter(s)) - 2 : -2;
    // The event before the first one examined bounds the interval from
    // below, so a time at or before that first event still gets a ratio of
    // its own interval.
    int64_t p = moon_event_time(e - 1);
    // Leaves e as the first event at or after s and p as the one before it.
    while (moon_event_time(e) < static_cast<int64_t>(s)) {
        p = moon_event_time(e);
        ++e;
    }
    // A time exactly on event e gives a ratio of 1.0, so the sum below is e itself and the phase
    // does not jump at the event.
    fixed f = fixed_long_ratio(static_cast<uint32_t>(static_cast<int64_t>(s) - p),
                               static_cast<uint32_t>(moon_event_time(e) - p));
    // Halfway between events 4 and 5 the sum is 4.5 and the result 1.125, or 0x12000. Before event
    // 0 the result is negative, but its low 16 bits still read as the phase: -0.125 ends in
    // 0xE000, which is 0.875.
    return fixed_scale(fixed_add(int_to_fixed(e - 1), f), 4);
}

uint32_t TC_next_moon_phase(int64_t unix_seconds, int64_t* event_unix_seconds, int* phase)
{
    int64_t s = unix_seconds - kUnix2000;
    // Checked in 64 bits before the cast, which would otherwise wrap times before 2000 or beyond
    // 32 bits into plausible ones.
    if (s < 0 || s > UINT32_MAX)
        return MOON_BAD_DATE;
    uint32_t e = 0;
    uint32_t r = next_moon_phase(static_cast<uint32_t>(s), &e, phase);
    if (r == MOON_OK)
        *event_unix_seconds = e + kUnix2000;
    return r;
}

uint32_t TC_previous_moon_phase(int64_t unix_seconds, int64_t* event_unix_seconds, int* phase)
{
    int64_t s = unix_seconds - kUnix2000;
    if (s < 0 || s > UINT32_MAX)
        return MOON_BAD_DATE;
    uint32_t e = 0;
    uint32_t r = previous_moon_phase(static_cast<uint32_t>(s), &e, phase);
    if (r == MOON_OK)
        *event_unix_seconds = e + kUnix2000;
    return r;
}

fixed TC_moon_phase_fraction(int64_t unix_seconds)
{
    int64_t s = unix_seconds - kUnix2000;
    if (s < 0)
        s = 0;
    // There is no error code to return, so late times are held at the last event: index 2523 gives
    // 630.75, a last quarter.
    if (s > moon_event_time(kLast))
        s = moon_event_time(kLast);
    return moon_phase_fraction(static_cast<uint32_t>(s));
}

uint32_t tc_GetNextPrevMoonPhase(SLONG offset, UT_DATETIME* date_time, int* phase, int direction)
{
    int date = 0, time = 0;
    ut_getdate(*date_time, date);
    ut_gettime(*date_time, time);
    S64 midnight = 0;
    // Converted with offset 0 so that the lower limit applies to the calendar date as written,
    // whatever the zone.
    if (ut_date2time64(0, static_cast<UT_DATE>(date), 0, midnight) != UT_OK)
        return MOON_BAD_CONVERSION;
    if (midnight < kFirstDate)
        return MOON_BAD_DATE;
    S64 secs = 0;
    if (ut_date2time64(offset, static_cast<UT_DATE>(date), static_cast<UT_TIME>(time), secs) != UT_OK)
        return MOON_BAD_CONVERSION;
    int64_t event = 0;
    uint32_t r = direction == 1 ? TC_next_moon_phase(secs, &event, phase)
                                : TC_previous_moon_phase(secs, &event, phase);
    if (r != MOON_OK)
        return r;
    UT_DATE d = 0;
    UT_TIME t = 0;
    // The event goes back through the same offset, so the caller gets local time again. *phase is
    // already set if this conversion fails.
    if (ut_time2date64(offset, d, t, event) != UT_OK || ut_mkdatetime(*date_time, d, t) != UT_OK)
        return MOON_BAD_CONVERSION;
    return MOON_OK;
}

uint32_t tc_GetNextMoonPhase(SLONG offset, UT_DATETIME* date_time, int* phase)
{
    return tc_GetNextPrevMoonPhase(offset, date_time, phase, 1);
}

uint32_t tc_GetPrevMoonPhase(SLONG offset, UT_DATETIME* date_time, int* phase)
{
    return tc_GetNextPrevMoonPhase(offset, date_time, phase, 0);
}

uint32_t tc_GetMoonPhase(SLONG offset, UT_DATETIME date_time, int* phase)
{
    // The quarter a time lies in is named by the event before it. date_time is a copy here, so the
    // caller's value survives; a time exactly on an event still belongs to the quarter that ends
    // there.
    return tc_GetNextPrevMoonPhase(offset, &date_time, phase, 0);
}

uint32_t tc_flmoon(int lunation, int kind, double* julian_date)
{
    if (julian_date == nullptr || kind < MOON_NEW || kind > MOON_LAST_QUARTER)
        return MOON_BAD_CONVERSION;
    auto sind = [](double degrees) { return std::sin(degrees * (M_PI / 180.0)); };
    auto cosd = [](double degrees) { return std::cos(degrees * (M_PI / 180.0)); };
    // Counts lunations with the phase as a fraction: full moon of lunation 1237 is k = 1237.5. For
    // k = 1237 the mean phase is near Julian date 2451550.10, in early January 2000.
    const double k = lunation + kind / 4.0;
    const double T = k / 1236.85, T2 = T * T, T3 = T2 * T;
    double jd = 2415020.75933 + 29.53058868 * k + 0.0001178 * T2 - 0.000000155 * T3 +
                0.00033 * sind(166.56 + 132.87 * T - 0.009173 * T2);
    const double M = 359.2242 + 29.10535608 * k - 0.0000333 * T2 - 0.00000347 * T3;     // the sun's anomaly
    const double Mp = 306.0253 + 385.81691806 * k + 0.0107306 * T2 + 0.00001236 * T3;   // the moon's anomaly
    const double F = 21.2964 + 390.67050646 * k - 0.0016528 * T2 - 0.00000239 * T3;     // its latitude argument
    // New and full moon share one set of coefficients; the quarters need their own, with two
    // further terms.
    if (kind == MOON_NEW || kind == MOON_FULL) {
        jd += (0.1734 - 0.000393 * T) * sind(M) + 0.0021 * sind(2 * M) - 0.4068 * sind(Mp) + 0.0161 * sind(2 * Mp) -
              0.0004 * sind(3 * Mp) + 0.0104 * sind(2 * F) - 0.0051 * sind(M + Mp) - 0.0074 * sind(M - Mp) +
              0.0004 * sind(2 * F + M) - 0.0004 * sind(2 * F - M) - 0.0006 * sind(2 * F + Mp) +
              0.001 * sind(2 * F - Mp) + 0.0005 * sind(M + 2 * Mp);
    } else {
        jd += (0.1721 - 0.0004 * T) * sind(M) + 0.0021 * sind(2 * M) - 0.628 * sind(Mp) + 0.0089 * sind(2 * Mp) -
              0.0004 * sind(3 * Mp) + 0.0079 * sind(2 * F) - 0.0119 * sind(M + Mp) - 0.0047 * sind(M - Mp) +
              0.0003 * sind(2 * F + M) - 0.0004 * sind(2 * F - M) - 0.0006 * sind(2 * F + Mp) +
              0.0021 * sind(2 * F - Mp) + 0.0003 * sind(M + 2 * Mp) + 0.0004 * sind(M - 2 * Mp) -
              0.0003 * sind(2 * M + Mp);
        const double quarter = 0.0028 - 0.0004 * cosd(M) + 0.0003 * cosd(Mp);
        // The last adjustment has opposite signs for the two quarters: it delays the first and
        // advances the last when positive.
        jd += kind == MOON_FIRST_QUARTER ? quarter : -quarter;
    }
    *julian_date = jd;
    return MOON_OK;
}
