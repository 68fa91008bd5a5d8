// Sun and moon events (see the header).
#include "chart_sdk/tides/tc_sun.h"

#include "chart_sdk/utilities/ut_dtime.h"
#include "chart_sdk/utilities/ut_gmttd.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kMinute = 0.0006944444444444445;      // days
constexpr double kTolerance = 0.00017361111111111112;  // 15 s
constexpr double kFiveSeconds = 0.00005787037037037037;
// Days, about 173 seconds: the spacing of the two altitudes that give iterate its first slope.
constexpr double kStep = 0.002;
constexpr double kBracket = 1.0 / 6.0;  // 4 hours
// Written in place of a Julian date when a search fails, far outside any real one.
constexpr double kAbandoned = -10000000000.0;
constexpr int kCorrections = 12;
// Polar days and nights last months, not years: a search that finds
// nothing in this many brackets (400 days) gives up.
constexpr int kBrackets = 2400;

// Truncates towards zero, so a negative input gives a negative fraction, which tc_lst has to
// correct.
double frac(double x) { return x - std::trunc(x); }

// Secant steps from E towards the altitude target; false when abandoned.
bool iterate(double e, double target, double lat, double lon, int body, double* event)
{
    double a1 = 0, a2 = 0;
    tc_body_altitude(e, lat, lon, body, &a1);
    tc_body_altitude(e + kStep, lat, lon, body, &a2);
    // The first slope comes from two altitudes close together; later slopes use the last two
    // points tried, so each correction costs one more altitude.
    double slope = (a2 - a1) / kStep;
    if (slope == 0)
        return false;
    double f = e + kStep, previous = a2;
    double correction = -(a2 - target) / slope;
    // The loop ends once the next correction is under 15 seconds, and that correction is not
    // applied. Since a correction inside the loop is at least that large, the division by it is
    // defined.
    for (int n = 0; std::fabs(correction) >= kTolerance; ++n) {
        if (n == kCorrections)
            return false;
        f += correction;
        // A body that does not reach the target altitude sends the steps far away; more than half
        // a day from e counts as no crossing near this start.
        if (std::fabs(f - e) > 0.5)
            return false;
        double now = 0;
        tc_body_altitude(f, lat, lon, body, &now);
        slope = (now - previous) / correction;
        if (slope == 0)
            return false;
        previous = now;
        correction = -(now - target) / slope;
    }
    *event = f;
    return true;
}

// Compares the altitude with that of five seconds earlier, which tells a rise from a set at a
// crossing.
bool rising_at(double jd, double lat, double lon, int body)
{
    double before = 0, at = 0;
    tc_body_altitude(jd - kFiveSeconds, lat, lon, body, &before);
    tc_body_altitude(jd, lat, lon, body, &at);
    return before < at;
}

ERRORCODE next_event(int64_t* t, double lat, double lon, int direction, int* is_rise, int body)
{
    // Longitude in degrees becomes hours with the sign turned, because tc_lst subtracts it: -75
    // becomes 5 hours. On failure *t keeps its value, which find_in_day relies on.
    double jd = tc_time_t2julian(*t);
    ERRORCODE e = tc_find_next_body_event(&jd, lat, -lon * 0.06666666666666667, is_rise, direction, body);
    if (e == TC_OK)
        *t = tc_julian2time_t(jd);
    return e;
}

bool time_of_day(SLONG offset, int64_t t, UT_DATE* date, UT_TIME* time)
{
    return ut_time2date64(offset, *date, *time, t) == UT_OK;
}

}  // namespace

// 2440587.5 is the Julian date of 1970-01-01 00:00 UTC. The way back truncates the fraction of a
// second, so a round trip can come out a second lower.
double tc_time_t2julian(int64_t t) { return 2440587.5 + static_cast<double>(t) * 0.000011574074074074073; }
int64_t tc_julian2time_t(double jd) { return static_cast<int64_t>((jd - 2440587.5) * 86400.0); }

// Takes x before y, the reverse of atan2, and moves the negative half into 0 to 2 pi so that right
// ascensions are not negative.
double tc_atan_circ(double x, double y)
{
    double a = std::atan2(y, x);
    return a < 0 ? a + 2 * kPi : a;
}

// Local sidereal time in hours, from 0 up to 24, with lon in hours counted positive westwards.
void tc_lst(double jd, double lon, double* lst)
{
    const double whole = std::floor(jd);
    // Julian days begin at noon, so the preceding midnight lies at a half: 2451545.25 gives jd0 =
    // 2451544.5 and ut = 0.75. The polynomial below holds for midnight, and the time since then is
    // added at the sidereal rate.
    const double jd0 = jd - whole < 0.5 ? whole - 0.5 : whole + 0.5;
    const double ut = jd - jd0;
    const double T = (jd0 - 2451545.0) * 0.000027378507871321012;
    const double gmst0 = (24110.54841 + 8640184.812866 * T + 0.093104 * T * T - 0.0000062 * T * T * T) / 86400.0;
    double s = frac(ut * 1.0027379093 - lon / 24.0 + frac(gmst0)) * 24.0;
    if (s < 0)
        s += 24.0;
    *lst = s;
}

// Low-precision solar position: the ecliptic longitude is turned into right ascension in hours and
// declination in degrees. The factor 3.819718634 is 12 / pi.
void tc_lpsun(double jd, double* ra, double* dec)
{
    const double n = jd - 2451545.0;
    const double g = (357.528 + 0.9856003 * n) * kDeg;
    const double l = (280.46 + 0.9856474 * n + 1.915 * std::sin(g) + 0.02 * std::sin(2 * g)) * kDeg;
    const double e = (23.439 - 0.0000004 * n) * kDeg;
    *ra = tc_atan_circ(std::cos(l), std::cos(e) * std::sin(l)) * 3.819718634;
    *dec = std::asin(std::sin(e) * std::sin(l)) / kDeg;
}

// Unlike the sun, the moon is near enough for the observer's place on Earth to shift its position,
// so latitude and sidereal time enter here.
void tc_lpmoon(double jd, double lat, double lst, double* ra, double* dec)
{
    const double T = (jd - 2451545.0) / 36525.0;
    auto s = [](double deg) { return std::sin(deg * kDeg); };
    auto c = [](double deg) { return std::cos(deg * kDeg); };
    const double lambda = (218.32 + 481267.883 * T + 6.29 * s(134.9 + 477198.85 * T) -
                           1.27 * s(259.2 - 413335.38 * T) + 0.66 * s(235.7 + 890534.23 * T) +
                           0.21 * s(269.9 + 954397.7 * T) - 0.19 * s(357.5 + 35999.05 * T) -
                           0.11 * s(186.6 + 966404.05 * T)) *
                          kDeg;
    const double beta = (5.13 * s(93.3 + 483202.03 * T) + 0.28 * s(228.2 + 960400.87 * T) -
                         0.28 * s(318.3 + 6003.18 * T) - 0.17 * s(217.6 - 407332.2 * T)) *
                        kDeg;
    const double pie = (0.9508 + 0.0518 * c(134.9 + 477198.85 * T) + 0.0095 * c(259.2 - 413335.38 * T) +
                        0.0078 * c(235.7 + 890534.23 * T) + 0.0028 * c(269.9 + 954397.7 * T)) *
                       kDeg;
    // The parallax gives the distance in Earth radii; 0.9508 degrees alone makes it about 60.3.
    const double r = 1.0 / std::sin(pie);
    const double l = std::cos(beta) * std::cos(lambda);
    const double m = 0.9175 * std::cos(beta) * std::sin(lambda) - 0.3978 * std::sin(beta);
    const double n = 0.3978 * std::cos(beta) * std::sin(lambda) + 0.9175 * std::sin(beta);
    const double phi = lat * kDeg, theta = lst * kPi / 12.0;
    // Subtracting the observer's position, also in Earth radii, changes the direction from one
    // seen at the Earth's centre to one seen from the ground.
    const double x = l * r - std::cos(phi) * std::cos(theta);
    const double y = m * r - std::cos(phi) * std::sin(theta);
    const double z = n * r - std::sin(phi);
    const double d = std::sqrt(x * x + y * y + z * z);
    *ra = tc_atan_circ(x, y) * 12.0 / kPi;
    *dec = std::asin(z / d) / kDeg;
}

void tc_altit(double dec, double ha, double lat, double* altitude)
{
    const double d = dec * kDeg, p = lat * kDeg;
    *altitude = std::asin(std::sin(d) * std::sin(p) + std::cos(d) * std::cos(p) * std::cos(ha * kPi / 12.0)) / kDeg;
}

ERRORCODE tc_body_altitude(double jd, double lat, double lon, int body, double* altitude)
{
    double lst = 0, ra = 0, dec = 0;
    tc_lst(jd, lon, &lst);
    if (body == TC_MOON)
        tc_lpmoon(jd, lat, lst, &ra, &dec);
    else
        tc_lpsun(jd, &ra, &dec);
    // The hour angle may be negative or exceed 24 hours; tc_altit uses only its cosine, so whole
    // turns make no difference.
    tc_altit(dec, lst - ra, lat, altitude);
    return TC_OK;
}

// Tries iterate from starting points four hours apart until it meets a horizon crossing on the
// right side of the start and of the expected kind. *jd is overwritten on failed tries as well, so
// it is an event only when TC_OK is returned.
ERRORCODE tc_find_next_body_event(double* jd, double lat, double lon, int* is_rise, int direction, int body)
{
    if (direction != 1 && direction != -1)
        return TC_NO_BODY_EVENT;
    // Starting a minute away from the given time keeps a caller that passes in the last event from
    // getting it back.
    const double start = *jd + direction * kMinute;
    double a0 = 0;
    tc_body_altitude(start, lat, lon, body, &a0);
    const bool below = a0 < TC_HORIZON;
    double e = start;
    for (int n = 0; n < kBrackets; ++n, e += direction * kBracket) {
        double f = 0;
        if (!iterate(e, TC_HORIZON, lat, lon, body, &f)) {
            *jd = kAbandoned;
            continue;
        }
        const bool rising = rising_at(f, lat, lon, body);
        const bool ahead = direction == 1 ? f > start : f < start;
        // The state at the start fixes the kind of the nearest crossing. Forwards from below the
        // horizon it must be a rise; backwards from below it must be a set. Anything else means
        // iterate has skipped a crossing or landed on the wrong side.
        if (ahead && rising == (direction == 1 ? below : !below)) {
            *jd = f;
            *is_rise = rising ? 1 : 0;
            return TC_OK;
        }
        *jd = f;
    }
    return TC_NO_BODY_EVENT;
}

// Finds a crossing of the given altitude within half a day of jd, on either side of it. On failure
// *result is kAbandoned and *rising is left unset.
ERRORCODE tc_jd_sun_alt(double altitude, double jd, double lat, double lon, int* rising, int body, double* result)
{
    double f = 0;
    if (!iterate(jd, altitude, lat, lon, body, &f)) {
        *result = kAbandoned;
        return TC_NO_ALTITUDE;
    }
    *result = f;
    *rising = rising_at(f, lat, lon, body) ? 1 : 0;
    return TC_OK;
}

// Returns TC_OK even when no event was found; an unchanged *t is the sign of that. The moon
// version reports the failure in its return code instead.
ERRORCODE tc_next_sun_event(int64_t* t, double lat, double lon, int direction, int* is_rise)
{
    next_event(t, lat, lon, direction, is_rise, TC_SUN);
    return TC_OK;
}

ERRORCODE tc_next_moon_event(int64_t* t, double lat, double lon, int direction, int* is_rise)
{
    return next_event(t, lat, lon, direction, is_rise, TC_MOON) == TC_OK ? TC_OK : TC_NO_BODY_EVENT;
}

namespace {

// From `from`, the first event of the wanted kind at or after it within
// the day; false (with the last event examined in *last) when the events
// run past the day or repeat.
bool find_in_day(int64_t from, int64_t day_end, double lat, double lon, int want_rise, int64_t* found, int64_t* last)
{
    int64_t t = from, previous = INT64_MIN;
    for (;;) {
        int rise = 0;
        int64_t next = t;
        tc_next_sun_event(&next, lat, lon, 1, &rise);
        // An unchanged time means the search found nothing, and a repeated one means it is going
        // round in circles. Without these tests the loop might not end.
        if (next == previous || next == t || next > day_end)
            return false;
        *last = next;
        if (rise == want_rise && next >= from) {
            *found = next;
            return true;
        }
        previous = t = next;
    }
}

}  // namespace

// Both outputs are filled even when an event is missing: that one gets the time of the last event
// examined, or of the day's start if there was none. The return code tells which of them is real.
ERRORCODE tc_GetSunriseSunset(SLONG offset, UT_DATE date, double lat, double lon, UT_TIME* sunrise, UT_TIME* sunset)
{
    S64 t0 = 0;
    if (ut_date2time64(offset, date, 0, t0) != UT_OK)
        return TC_CONVERSION;
    const int64_t end = t0 + 86400;
    int64_t rise = 0, set = 0, last = t0;
    UT_DATE d = 0;
    const bool has_rise = find_in_day(t0, end, lat, lon, 1, &rise, &last);
    if (has_rise && !time_of_day(offset, rise, &d, sunrise))
        return TC_CONVERSION;
    // The search for sunset starts from the sunrise when there is one, otherwise from the start of
    // the day.
    const bool has_set = find_in_day(has_rise ? rise : t0, end, lat, lon, 0, &set, &last);
    if (has_set && !time_of_day(offset, set, &d, sunset))
        return TC_CONVERSION;
    if (!has_rise && !time_of_day(offset, last, &d, sunrise))
        return TC_CONVERSION;
    if (!has_set && !time_of_day(offset, last, &d, sunset))
        return TC_CONVERSION;
    if (has_rise && has_set)
        return TC_OK;
    if (has_set)
        return TC_NO_SUNRISE;
    return has_rise ? TC_NO_SUNSET : TC_NO_SUN_EVENT;
}

// Takes the first two moon events after the start of the date. The second search starts with the
// moon on the other side of the horizon, so one is a rise and the other a set.
ERRORCODE tc_GetMoonriseMoonset(SLONG offset, UT_DATE date, double lat, double lon, UT_TIME* moonrise,
                                UT_TIME* moonset)
{
    S64 t0 = 0;
    if (ut_date2time64(offset, date, 0, t0) != UT_OK)
        return TC_CONVERSION;
    int64_t e1 = t0, e2 = 0;
    int rise1 = 0, rise2 = 0;
    if (tc_next_moon_event(&e1, lat, lon, 1, &rise1) != TC_OK)
        return TC_NO_BODY_EVENT;
    e2 = e1;
    if (tc_next_moon_event(&e2, lat, lon, 1, &rise2) != TC_OK)
        return TC_NO_BODY_EVENT;
    const int64_t rise = rise2 ? e2 : e1;
    const int64_t set = rise2 ? e1 : e2;
    UT_DATE rise_date = 0, set_date = 0;
    if (!time_of_day(offset, rise, &rise_date, moonrise) || !time_of_day(offset, set, &set_date, moonset))
        return TC_CONVERSION;
    int day = 0, rise_day = 0, set_day = 0;
    if (ut_getday(date, day) != UT_OK || ut_getday(rise_date, rise_day) != UT_OK ||
        ut_getday(set_date, set_day) != UT_OK)
        return TC_CONVERSION;
    // The moon may not both rise and set within one date. The times are written regardless, and
    // the code says which of them belongs to another day, judged by day of the month.
    if (rise_day != day && set_day != day)
        return TC_MOON_OTHER_DAYS;
    if (rise_day != day)
        return TC_MOONRISE_OTHER_DAY;
    return set_day != day ? TC_MOONSET_OTHER_DAY : TC_OK;
}
