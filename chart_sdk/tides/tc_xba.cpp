// Admiralty tide prediction at standard and secondary ports.
//
// The day's high and low waters come from a walk over the standard port's
// events: each slot takes an event and swallows the following ones of the
// same kind that are more extreme, or that lie within six hours and are
// less so (a double high water counts once, at its higher crest).
#include "chart_sdk/tides/tc_xba.h"

#include "chart_sdk/tides/moon.h"
#include "chart_sdk/utilities/ut_dtime.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "chart_sdk/utilities/ut_tofs.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr int64_t kDay = 86400;
constexpr int kSearches = 64;  // bound of every event walk

bool missing(double v) { return IsNaF(&v); }

// Truncates towards zero and saturates: 1.2349 m gives 1234, -40 m gives -32768. A value that is
// not a number becomes 0, so callers test for a missing entry before they convert.
int16_t millimetres16(double metres)
{
    double v = std::trunc(metres * 1000.0);
    if (!(v == v))
        return 0;
    if (v < -32768)
        return -32768;
    if (v > 32767)
        return 32767;
    return static_cast<int16_t>(v);
}

// The test is written as !(v > 0) so that it also catches a value that is not a number. Negative
// values and anything under 1 mm give 0, which tc_GetTideParamByDate takes to mean that the pair
// has no phase to read.
uint16_t millimetres_u16(double metres)
{
    double v = std::trunc(metres * 1000.0);
    if (!(v > 0))
        return 0;
    return v > 65535 ? 65535 : static_cast<uint16_t>(v);
}

// Degrees to a fraction of a turn, rounded half away from zero (modulo a
// full 2^32 so that any stored angle converts).
fixed turns(double degrees)
{
    // One turn is 65536, so 90 degrees gives 16384. The fmod keeps the value small enough for the
    // integer casts below.
    double v = std::fmod(degrees / 360.0 * 65536.0, 4294967296.0);
    v = v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    // Going through int64_t makes a negative angle wrap modulo 2^32 instead of being converted out
    // of range: -90 degrees gives -16384, stored as 0xFFFFC000.
    return static_cast<fixed>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

// The next standard-port event after wall seconds w (relative to day0).
BA_EVENT next_event(const BA_TIDE_PARAM* p, int64_t day0, int64_t w)
{
    TIDE t{};
    TC_ba_next_primary_tides(p, static_cast<uint32_t>(w), &t, 1);
    // The engine's time is read as an unsigned 32-bit count before it is widened, so wall seconds
    // above 2147483647 stay positive when day0 is subtracted.
    int64_t at = static_cast<uint32_t>(t.Time);
    return {t.Type, at - day0, t.Intensity};
}

TIDE tide_of(const BA_EVENT& e)
{
    TIDE t{};
    t.Type = static_cast<uint8_t>(e.type);
    t.Time = ut_secstotimeofs(static_cast<int>(e.time));
    t.Intensity = e.height;
    return t;
}

int64_t round_to_minute(int64_t t)
{
    // The second modulo brings the remainder into 0 to 59 for times before day0 too. At t = -50 it
    // is 10, which gives -60. Exactly 30 seconds rounds down: 90 gives 60, 91 gives 120.
    int64_t r = ((t % 60) + 60) % 60;
    return r <= 30 ? t - r : t + (60 - r);
}

// Compares by the type of a, so both events must be of the same kind. Equal heights do not count
// as more extreme, and the earlier event then keeps its slot.
bool more_extreme(const BA_EVENT& a, const BA_EVENT& than)
{
    return a.type == HIGH_TIDE ? a.height > than.height : a.height < than.height;
}

// Adapts next_event to the tc_ba_event_source signature. Passing 0 as day0 leaves the event's time
// in wall seconds, as that type demands.
BA_EVENT engine_event(const void* context, int64_t wall)
{
    return next_event(static_cast<const BA_TIDE_PARAM*>(context), 0, wall);
}

int day_slots(const BA_TIDE_PARAM* p, int64_t day0, int64_t start, int64_t end, BA_EVENT* slot)
{
    return tc_BAEventSlots(engine_event, p, day0, start, end, slot);
}

// With the flag set the table has one row per month, and stride is the row length: month 3 of a
// four-column table reads table[8]. With the flag clear the first entry serves the whole year.
double monthly(const BA_TIDE_STATION* s, const double* table, int stride, uint16_t flag, int month)
{
    return (s->flags & flag) ? table[(month - 1) * stride] : table[0];
}

ERRORCODE month_of(UT_DATE date, int* month)
{
    // ut_dateisvalid answers 0 for a valid date, so a nonzero result is the failure.
    if (ut_dateisvalid(date) != 0)
        return TC_CONVERSION;
    ut_getmonth(date, *month);
    return TC_OK;
}

// The seasonal change of the secondary port for the month of wall seconds w.
ERRORCODE month_of_wall(int64_t w, int* month)
{
    UT_DATE d = 0;
    UT_TIME t = 0;
    if (ut_time2date64(0, d, t, w) != UT_OK)
        return TC_CONVERSION;
    return month_of(d, month);
}

}  // namespace

// The slot walk of a day: up to five events from start to end (seconds
// relative to day0), each the most extreme of its run.
int tc_BAEventSlots(tc_ba_event_source source, const void* context, int64_t day0, int64_t start, int64_t end,
                    BA_EVENT* slot)
{
    // Both the argument and the returned time are relative to day0. Times are rounded here, so the
    // comparisons with end and with the six-hour limit work on whole minutes.
    auto next = [&](int64_t relative) {
        BA_EVENT e = source(context, day0 + relative);
        e.time = round_to_minute(e.time - day0);
        return e;
    };
    int n = 0;
    BA_EVENT e = next(start);
    int guard = 0;
    // The guard is shared with the inner loop and bounds the walk as a whole, not each slot.
    while (e.type != NOTIDE && e.time < end && n < 5 && ++guard < kSearches) {
        slot[n] = e;
        BA_EVENT look = e;
        bool stop = false;
        for (;;) {
            // Searching from an hour past the last event steps clear of it. Its time may have been
            // rounded down by up to 30 seconds, and a search from there could find the same event
            // again.
            BA_EVENT x = next(look.time + 3600);
            // An event more than 48 hours after day0 ends the walk. The slot already filled still
            // counts, because n is raised before stop is tested.
            if (x.type == NOTIDE || x.time > 2 * kDay || ++guard >= kSearches) {
                stop = true;
                break;
            }
            // An event of the other kind closes the run and opens the next slot.
            if (x.type != slot[n].type) {
                e = x;
                break;
            }
            // A more extreme event of the same kind takes over the slot however far away it lies;
            // the six-hour limit below applies only to events that are not more extreme.
            if (more_extreme(x, slot[n])) {
                slot[n] = x;
                look = x;
                continue;
            }
            // The gap is measured from the event kept in the slot, not from the last one looked
            // at. With a high of 4.2 m at 10:00, a high of 4.0 m at 13:00 is swallowed and the
            // search goes on from 14:00, while one at 16:00 opens a slot of its own.
            if (x.time - slot[n].time <= 21599) {
                look = x;
                continue;
            }
            e = x;
            break;
        }
        ++n;
        if (stop)
            break;
    }
    return n;
}

// ---- Time helpers ----

ERRORCODE tc_wall_seconds(UT_DATE date, UT_TIME time, int64_t* out)
{
    S64 s = 0;
    // The zone offset is passed as 0, so the reading is counted as it stands. Differences between
    // two such counts are differences between clock readings.
    if (ut_date2time64(0, date, time, s) != UT_OK)
        return TC_CONVERSION;
    *out = s;
    return TC_OK;
}

ERRORCODE ddays(SLONG, UT_DATE date1, UT_TIME time1, UT_DATE date2, UT_TIME time2, int* out)
{
    int64_t a = 0, b = 0;
    if (tc_wall_seconds(date1, time1, &a) != TC_OK || tc_wall_seconds(date2, time2, &b) != TC_OK)
        return TC_CONVERSION;
    *out = static_cast<int>((a - b) / kDay);
    return TC_OK;
}

ERRORCODE subtract_days(SLONG, UT_DATE* date, UT_TIME* time, int n)
{
    int64_t w = 0;
    if (tc_wall_seconds(*date, *time, &w) != TC_OK)
        return TC_CONVERSION;
    // Goes through wall seconds, so month and year ends need no special care. The time of day is
    // kept, and a negative n moves the date forward.
    if (ut_time2date64(0, *date, *time, w - n * kDay) != UT_OK)
        return TC_CONVERSION;
    return TC_OK;
}

// ---- Parameters of a day ----

ERRORCODE tc_BA_Mean_Level(SLONG zone, UT_DATE date, UT_TIME time, const double* table, double* out)
{
    // Entry 0 is a shift in days, entry 1 the level for dates more than seven days from springs,
    // and entries 2 to 9 the levels for 0 to 7 days from springs.
    if (missing(table[0]))
        return TC_MISSING;
    UT_DATETIME previous{date, time}, next{date, time};
    int phase = 0;
    ERRORCODE e = tc_GetPrevMoonPhase(zone, &previous, &phase);
    // If the phase found is a quarter, one more step back reaches the new or full moon before it.
    // The search forward below does the same.
    if (e == TC_OK && (phase == MOON_FIRST_QUARTER || phase == MOON_LAST_QUARTER))
        e = tc_GetPrevMoonPhase(zone, &previous, &phase);
    if (e != TC_OK)
        return e;
    e = tc_GetNextMoonPhase(zone, &next, &phase);
    if (e == TC_OK && (phase == MOON_FIRST_QUARTER || phase == MOON_LAST_QUARTER))
        e = tc_GetNextMoonPhase(zone, &next, &phase);
    if (e != TC_OK)
        return e;
    int since = 0, until = 0;
    if (ddays(zone, date, time, previous.Date, previous.Time, &since) != TC_OK ||
        ddays(zone, next.Date, next.Time, date, time, &until) != TC_OK)
        return TC_CONVERSION;
    // The clamp keeps the conversion to int in range; a fraction of a day is dropped.
    int shift = static_cast<int>(std::fmax(-1000.0, std::fmin(1000.0, table[0])));
    // The shift puts springs that many days after the moon's phase, and n is the distance to the
    // nearer springs. With since = 5, until = 9 and shift = 2, a is 3 and b is 11, so n is 3 and
    // table[5] is read.
    int a = since - shift, b = until + shift;
    int n = std::min(b, std::abs(a));
    // A negative shift can take the count below 0: that is the day of springs.
    if (n < 0)
        n = 0;
    double v = n <= 7 ? table[2 + n] : table[1];
    if (missing(v))
        return TC_MISSING;
    *out = v;
    return TC_OK;
}

ERRORCODE tc_GetTideParamByDate(BA_TIDE_STATION* s, UT_DATE date, UT_TIME time, BA_TIDE_PARAM* out)
{
    // The station keeps a plain pointer to the caller's structure, so out must live as long as the
    // station is used for predictions. The link is made before anything can fail and stays after
    // an error.
    s->param = out;
    out->zone = s->zone;
    out->local_offset = s->table->LocalTimeOffset - s->zone;
    int month = 1;
    if (month_of(date, &month) != TC_OK)
        return TC_CONVERSION;
    double level = 0;
    if (s->flags & TC_SEASONAL_MEAN_LEVEL) {
        ERRORCODE e = tc_BA_Mean_Level(s->zone, date, time, s->mean_level, &level);
        if (e != TC_OK)
            return e;
    } else {
        level = s->mean_level[0];
    }
    if (missing(level))
        return TC_MISSING;
    out->mean_level = millimetres16(level);

    struct Source {
        const double* amplitude;
        const double* phase;
        int stride;
        uint16_t amplitude_flag, phase_flag;
    };
    // The order of the rows fixes the index in out->pair. The first four read one column each of a
    // four-column table, hence stride 4; the last two are plain arrays with stride 1.
    const Source sources[6] = {
        {&s->amplitude[0][0], &s->phase[0][0], 4, TC_SEASONAL_M2_AMPLITUDE, TC_SEASONAL_M2_PHASE},
        {&s->amplitude[0][1], &s->phase[0][1], 4, TC_SEASONAL_S2_AMPLITUDE, TC_SEASONAL_S2_PHASE},
        {&s->amplitude[0][2], &s->phase[0][2], 4, TC_SEASONAL_K1_AMPLITUDE, TC_SEASONAL_K1_PHASE},
        {&s->amplitude[0][3], &s->phase[0][3], 4, TC_SEASONAL_O1_AMPLITUDE, TC_SEASONAL_O1_PHASE},
        {s->qd_coefficient, s->qd_phase, 1, TC_SEASONAL_QD_COEFFICIENT, TC_SEASONAL_QD_PHASE},
        {s->sd_coefficient, s->sd_phase, 1, TC_SEASONAL_SD_COEFFICIENT, TC_SEASONAL_SD_PHASE},
    };
    for (int k = 0; k < 6; ++k) {
        const Source& src = sources[k];
        double amplitude = monthly(s, src.amplitude, src.stride, src.amplitude_flag, month);
        if (missing(amplitude))
            return TC_MISSING;
        out->pair[k].amplitude = millimetres_u16(amplitude);
        out->pair[k].phase = 0;
        // A pair with no amplitude needs no phase, so a missing phase is an error only for pairs
        // that contribute.
        if (out->pair[k].amplitude == 0)
            continue;
        double phase = monthly(s, src.phase, src.stride, src.phase_flag, month);
        if (missing(phase))
            return TC_MISSING;
        out->pair[k].phase = turns(phase);
    }
    double seasonal = monthly(s, s->seasonal, 1, TC_SEASONAL_CHANGE, month);
    if (missing(seasonal))
        return TC_MISSING;
    out->seasonal = millimetres16(seasonal);
    return TC_OK;
}

// ---- Standard ports ----

ERRORCODE tc_BATide(BA_TIDE_STATION* s, int primary, UT_DATE date, UT_TIME time, TIDE* out)
{
    if (!s->param)
        return TC_MISSING;
    if (!primary)
        return tc_BASecondaryTide(s, date, time, out);
    int64_t w = 0;
    if (tc_wall_seconds(date, time, &w) != TC_OK)
        return TC_CONVERSION;
    TIDE t{};
    int32_t work = 0;
    TC_ba_compute_primary_tide_array(s->param, static_cast<uint32_t>(w), 0, 1, &t, &work);
    out->Intensity = t.Intensity;
    out->Time = static_cast<UT_TIMEOFS>(time);
    // The type tells the sign of the height, not whether the water is rising or falling.
    out->Type = t.Intensity >= 0 ? UP_TIDE : DOWN_TIDE;
    return TC_OK;
}

namespace {

// Heights at a standard port from a date and time on, by the station's
// current parameters; times run on past 24:00:00.
ERRORCODE standard_span(BA_TIDE_STATION* s, UT_DATE date, UT_TIME time, int hours, int step, TIDE* out)
{
    int64_t w = 0;
    if (tc_wall_seconds(date, time, &w) != TC_OK)
        return TC_CONVERSION;
    // A step is 3 minutes, 20 to the hour: 24 hours at step 2 give 240 samples 360 seconds apart.
    // The division drops a remainder, and out must have room for n entries.
    int n = hours * 20 / step;
    uint32_t step_s = static_cast<uint32_t>(step) * 180;
    TC_ba_compute_primary_tide_array(s->param, static_cast<uint32_t>(w), step_s, n, out, s->table->Sint);
    for (int i = 0; i < n; ++i) {
        out[i].Time = ut_addtimeofs(static_cast<UT_TIMEOFS>(time), ut_secstotimeofs(i * static_cast<int>(step_s)));
        out[i].Type = out[i].Intensity >= 0 ? UP_TIDE : DOWN_TIDE;
    }
    return TC_OK;
}

}  // namespace

ERRORCODE tc_BATides(BA_TIDE_STATION* s, int primary, UT_DATE date, UT_TIME time, int hours, int step, TIDE* out)
{
    if (step <= 0)
        return TC_BAD_STEP;
    // One month's parameters serve the whole span; the caller's stay
    // linked to the station afterwards.
    BA_TIDE_PARAM* callers = s->param;
    BA_TIDE_PARAM param{};
    ERRORCODE e = tc_GetTideParamByDate(s, date, time, &param);
    if (e == TC_OK)
        e = primary ? standard_span(s, date, time, hours, step, out)
                    : tc_BASecondaryTides(s, date, time, hours, step, out);
    // This must run after a failure too: tc_GetTideParamByDate has by then linked the station to
    // the local param, which is gone on return.
    s->param = callers;
    return e;
}

ERRORCODE tc_GetBABigEvents(const BA_TIDE_PARAM* p, UT_DATE date, UT_TIME time, BA_EVENT* before, BA_EVENT* after)
{
    int64_t day0 = 0, w = 0;
    if (tc_wall_seconds(date, 0, &day0) != TC_OK || tc_wall_seconds(date, time, &w) != TC_OK)
        return TC_CONVERSION;
    const int64_t t = w - day0;
    // A diurnal port may have no event in the 12 hours before the time:
    // look further back, a day at a time.
    for (int64_t back = 43200; back <= 4 * 43200; back += 43200) {
        bool found_before = false;
        BA_EVENT e = next_event(p, day0, w - back);
        for (int guard = 0; guard < kSearches && e.type != NOTIDE; ++guard) {
            // Each event earlier than the time replaces the previous one, so before ends up as the
            // last of them and the first event at or after the time completes the pair.
            if (e.time < t) {
                *before = e;
                found_before = true;
                e = next_event(p, day0, day0 + e.time + 3600);
                continue;
            }
            // The first event found is already at or after the time, so this window holds no
            // earlier one. The outer loop starts again 12 hours further back, up to 48 hours in
            // all.
            if (!found_before)
                break;
            *after = e;
            return TC_OK;
        }
    }
    return TC_MISSING;
}

ERRORCODE tc_BADailyTides(BA_TIDE_STATION* s, int primary, UT_DATE date, DAILY_TIDES* out)
{
    // Clearing every entry first makes unused entries, and the whole day after an early error
    // return, read as no tide.
    for (TIDE& t : out->Tide)
        t.Type = NOTIDE;
    if (!s->param)
        return TC_MISSING;
    int64_t day0 = 0;
    if (tc_wall_seconds(date, 0, &day0) != TC_OK)
        return TC_CONVERSION;
    // The walk starts two hours before midnight so that an event just before the day can still
    // form a run with those after it. Events outside the day are dropped once the slots are known.
    int64_t start = -7200, end = kDay;
    if (!primary) {
        // Search as far back as the largest difference reaches, and stop
        // where that difference carries an event past the day.
        const double d[4] = {s->hw_difference[0], s->hw_difference[1], s->lw_difference[0], s->lw_difference[1]};
        double largest = 0, signed_largest = 0;
        for (double v : d)
            if (!missing(v) && std::fabs(v) > largest) {
                largest = std::fabs(v);
                signed_largest = v;
            }
        // The start moves back by the size of the difference, the end by its signed value. A
        // largest difference of +3600 gives -10800 and 82800, as a later standard event would land
        // on the next day; -3600 moves the end to 90000 to take in events that are carried back
        // into the day.
        start -= static_cast<int64_t>(largest);
        end -= static_cast<int64_t>(signed_largest);
    }
    BA_EVENT slot[5];
    int n = day_slots(s->param, day0, start, end, slot);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        BA_EVENT e = slot[i];
        if (primary) {
            if (e.time < 0 || e.time >= kDay)
                continue;
        } else {
            // This has to come before tc_GetBABigSec: it may complete the station's height
            // differences and levels, which the conversion then reads.
            tc_SetBASecHeight(s, &e);
            if (e.type == NOTIDE)
                continue;
            ERRORCODE r = tc_GetBABigSec(s, date, &e);
            if (r != TC_OK)
                return r;
            // The day limits apply to the converted time, since the difference can carry an event
            // across midnight either way.
            if (e.type == NOTIDE || e.time < 0 || e.time >= kDay)
                continue;
        }
        out->Tide[kept++] = tide_of(e);
    }
    return TC_OK;
}

ERRORCODE tc_GetHWTides(BA_TIDE_STATION* s, UT_DATE date, int* count, int64_t* first, int64_t* second,
                        int64_t* third)
{
    if (!s->param)
        return TC_MISSING;
    int64_t day0 = 0;
    if (tc_wall_seconds(date, 0, &day0) != TC_OK)
        return TC_CONVERSION;
    BA_EVENT slot[5];
    int n = day_slots(s->param, day0, -7200, kDay, slot);
    int64_t* out[3] = {first, second, third};
    int found = 0;
    for (int i = 0; i < n && found < 3; ++i)
        if (slot[i].type == HIGH_TIDE && slot[i].time >= 0 && slot[i].time < kDay)
            *out[found++] = day0 + slot[i].time;
    *count = found;
    // A day without a high water is reported as TC_MISSING with a count of 0. Only the first count
    // outputs are written; the others keep what the caller had in them.
    return found == 0 ? TC_MISSING : TC_OK;
}

// ---- Secondary ports ----

void tc_SetBASecHeight(BA_TIDE_STATION* s, BA_EVENT* e)
{
    double* d = s->height_difference;  // MHWS, MHWN, MLWN, MLWS
    const bool high = e->type == HIGH_TIDE;
    if (!missing(d[0]) && missing(d[1])) {
        if (!missing(d[3]) && missing(d[2])) {
            // Only the springs pair: it serves high and low waters alike.
            d[1] = d[3];
            // With the levels set below, high and low waters are both interpolated on one line
            // from MHWS to MLWS. The change stays in the station, so a later call finds all four
            // differences present and leaves the event alone.
            d[2] = d[0];
            s->mhwn = s->mlws;
            s->mlwn = s->mhws;
        } else if (high || missing(d[3]) || missing(d[2])) {
            // Without a neap high-water difference only a low water with both of its own
            // differences can be converted.
            e->type = NOTIDE;
        }
        return;
    }
    if (missing(d[0])) {
        if (high || missing(d[3]) || (missing(d[2]) && !high))
            e->type = NOTIDE;
        return;
    }
    // Both high-water differences are present here, so only a low water can still lack a pair to
    // interpolate between.
    if ((missing(d[2]) || missing(d[3])) && !high)
        e->type = NOTIDE;
}

ERRORCODE tc_GetBASecWaterTime(const BA_TIDE_STATION* s, BA_EVENT* e, int64_t* time, int high_water)
{
    const double* standard = high_water ? s->hw_standard : s->lw_standard;
    const double* difference = high_water ? s->hw_difference : s->lw_difference;
    if (missing(standard[0]) || missing(standard[1]) || missing(difference[0]) || missing(difference[1])) {
        // Missing data is reported through the event's type while the return code is TC_OK, so
        // callers have to check both.
        e->type = NOTIDE;
        return TC_OK;
    }
    const double t1 = standard[0], t2 = standard[1], d1 = difference[0], d2 = difference[1];
    int64_t adjust = 0;
    int64_t ev = *time;
    // Folds the time into one day and remembers the days taken off: -3600 becomes 82800 with
    // adjust -86400, and 93600 becomes 7200 with adjust 86400. Exactly 86400 stays as it is.
    if (ev < 0) {
        ev += kDay;
        adjust = -kDay;
    } else if (ev > kDay) {
        adjust = ev / kDay * kDay;
        ev %= kDay;
    }
    const double x = static_cast<double>(ev);
    const double half = 43200;
    struct Bracket {
        double ta, da, tb, db;
        bool allowed;
    };
    // The two reference times repeat every 12 hours and the difference runs linearly between
    // neighbours. The last bracket serves times before t1. With t1 = 0, t2 = 21600, d1 = 600 and
    // d2 = 1200, an event at 10800 gets 600 + 300 and moves to 11700.
    const Bracket brackets[5] = {
        {t1, d1, t2, d2, true},
        {t2, d2, t1 + half, d1, true},
        {t1 + half, d1, t2 + half, d2, true},
        {t2 + half, d2, t1 + 2 * half, d1, ev <= kDay},
        {t2 - half, d2, t1, d1, ev >= 0 && x < t1},
    };
    for (const Bracket& b : brackets) {
        if (!b.allowed || x < b.ta || x > b.tb)
            continue;
        // A bracket of no length takes its first difference, which avoids a division by zero.
        double shifted = b.tb == b.ta ? x + b.da : x + b.da + (x - b.ta) * (b.db - b.da) / (b.tb - b.ta);
        *time = adjust + static_cast<int64_t>(std::trunc(shifted));
        return TC_OK;
    }
    return TC_NOT_COVERED;
}

ERRORCODE tc_GetBABigSec(BA_TIDE_STATION* s, UT_DATE date, BA_EVENT* e)
{
    if (e->type == NOTIDE)
        return TC_MISSING;
    if (e->type != HIGH_TIDE && e->type != LOW_TIDE)
        return TC_NO_INTERPOLATION;
    const bool high = e->type == HIGH_TIDE;
    // This bit selects differences that vary with the time of day; without it the first
    // difference, in seconds, applies to every event of its kind.
    if (s->port_format & 0x08) {
        ERRORCODE r = tc_GetBASecWaterTime(s, e, &e->time, high);
        if (r != TC_OK)
            return r;
    } else {
        double d = high ? s->hw_difference[0] : s->lw_difference[0];
        if (missing(d))
            e->type = NOTIDE;
        else
            e->time += static_cast<int64_t>(d);
    }
    if (e->type == NOTIDE)
        return TC_OK;
    const double* dd = s->height_difference;
    double l0 = high ? s->mhws : s->mlwn, l1 = high ? s->mhwn : s->mlws;
    double d0 = high ? dd[0] : dd[2], d1 = high ? dd[1] : dd[3];
    if (missing(l0) || missing(l1) || missing(d0) || missing(d1)) {
        e->type = NOTIDE;
        return TC_OK;
    }
    // Equal spring and neap levels leave no slope to interpolate along.
    if (l0 == l1)
        return TC_NO_INTERPOLATION;
    double h = e->height;
    // The difference is interpolated by height between the two levels and runs on in a straight
    // line outside them. With levels 5.0 and 4.0, differences -0.4 and -0.2 and a height of 4.5,
    // the result is 4.5 - 0.2 - 0.1 = 4.2.
    h = h + d1 + (h - l1) * (d0 - d1) / (l0 - l1);
    int month = 1, event_month = 1;
    int64_t day0 = 0;
    if (month_of(date, &month) != TC_OK || tc_wall_seconds(date, 0, &day0) != TC_OK ||
        month_of_wall(day0 + e->time, &event_month) != TC_OK)
        return TC_CONVERSION;
    // The standard port's seasonal change is taken out by the month of the requested date and this
    // port's own is added by the month of the converted event. An event at -1800 on 1 March uses
    // March for the first and February for the second.
    double standard = monthly(s, s->seasonal, 1, TC_SEASONAL_CHANGE, month);
    double own = s->secondary_seasonal[event_month - 1];
    if (missing(standard) || missing(own))
        return TC_MISSING;
    e->height = h - standard + own;
    return TC_OK;
}

namespace {

// The standard and converted events around a time at a secondary port.
struct SecondaryPair {
    BA_EVENT before, after;          // standard port
    BA_EVENT before_x, after_x;      // converted
};

ERRORCODE convert(BA_TIDE_STATION* s, UT_DATE date, const BA_EVENT& e, BA_EVENT* out)
{
    *out = e;
    tc_SetBASecHeight(s, out);
    if (out->type == NOTIDE)
        return TC_MISSING;
    ERRORCODE r = tc_GetBABigSec(s, date, out);
    // Turns a dropped event into an error, so a pair that converts with TC_OK holds two usable
    // events.
    if (r == TC_OK && out->type == NOTIDE)
        return TC_MISSING;
    return r;
}

// The height at t (seconds from day0) from the pair: t is placed in the
// standard port's tide between the pair's high and low, and the height
// there is scaled to this port's own high and low.
ERRORCODE pair_height(BA_TIDE_STATION* s, int64_t day0, const SecondaryPair& p, int64_t t, double* out)
{
    const bool before_high = p.before.type == HIGH_TIDE;
    const BA_EVENT& hs = before_high || p.after.type != HIGH_TIDE ? p.before : p.after;
    // The addresses tell which event was taken as the high, so each standard event stays matched
    // with its own conversion.
    const BA_EVENT& ls = &hs == &p.before ? p.after : p.before;
    const BA_EVENT& hx = &hs == &p.before ? p.before_x : p.after_x;
    const BA_EVENT& lx = &hs == &p.before ? p.after_x : p.before_x;
    if (hx.time == lx.time)
        return TC_NO_INTERPOLATION;
    // The ratio of the two durations stretches time from this port to the standard port. With 6
    // hours there and 5 here w is 1.2, so a sample one hour after this port's high water is read
    // 1.2 hours after the standard one.
    double w = std::fabs(static_cast<double>(hs.time - ls.time)) / std::fabs(static_cast<double>(hx.time - lx.time));
    double standard_time = static_cast<double>(hs.time) + w * static_cast<double>(t - hx.time);
    TIDE std_height{};
    int32_t work = 0;
    TC_ba_compute_primary_tide_array(s->param, static_cast<uint32_t>(day0 + static_cast<int64_t>(std::floor(standard_time))),
                                     0, 1, &std_height, &work);
    double s1 = p.before.height, s2 = p.after.height;
    if (s1 == s2)
        return TC_NO_INTERPOLATION;
    double h = std_height.Intensity;
    *out = p.after_x.height + std::fabs((h - s2) / (s2 - s1)) * (p.before_x.height - p.after_x.height);
    return TC_OK;
}

}  // namespace

ERRORCODE tc_BASecondaryTide(BA_TIDE_STATION* s, UT_DATE date, UT_TIME time, TIDE* out)
{
    if (!s->param)
        return TC_MISSING;
    int64_t day0 = 0, w = 0;
    if (tc_wall_seconds(date, 0, &day0) != TC_OK || tc_wall_seconds(date, time, &w) != TC_OK)
        return TC_CONVERSION;
    SecondaryPair p{};
    ERRORCODE r = tc_GetBABigEvents(s->param, date, time, &p.before, &p.after);
    if (r != TC_OK)
        return r;
    if ((r = convert(s, date, p.before, &p.before_x)) != TC_OK || (r = convert(s, date, p.after, &p.after_x)) != TC_OK)
        return r;
    double h = 0;
    r = pair_height(s, day0, p, w - day0, &h);
    if (r != TC_OK)
        return r;
    out->Intensity = h;
    out->Time = static_cast<UT_TIMEOFS>(time);
    out->Type = h >= 0 ? UP_TIDE : DOWN_TIDE;
    return TC_OK;
}

ERRORCODE tc_BASecondaryTides(BA_TIDE_STATION* s, UT_DATE date, UT_TIME time, int hours, int step, TIDE* out)
{
    if (step <= 0)
        return TC_BAD_STEP;
    if (!s->param)
        return TC_MISSING;
    int64_t day0 = 0, w = 0;
    if (tc_wall_seconds(date, 0, &day0) != TC_OK || tc_wall_seconds(date, time, &w) != TC_OK)
        return TC_CONVERSION;
    const int n = hours * 20 / step;
    const int64_t step_s = static_cast<int64_t>(step) * 180;
    SecondaryPair p{};
    ERRORCODE r = tc_GetBABigEvents(s->param, date, time, &p.before, &p.after);
    if (r != TC_OK)
        return r;
    if ((r = convert(s, date, p.before, &p.before_x)) != TC_OK || (r = convert(s, date, p.after, &p.after_x)) != TC_OK)
        return r;
    for (int i = 0; i < n; ++i) {
        const int64_t t = w - day0 + i * step_s;
        // Move the pair on until the sample lies before its later event and
        // the pair's converted times differ.
        for (int guard = 0; t >= p.after.time || p.before_x.time == p.after_x.time; ++guard) {
            if (guard >= kSearches)
                return TC_MISSING;
            p.before = p.after;
            // The later event has already been converted, so it is carried over and only the new
            // one needs converting.
            p.before_x = p.after_x;
            BA_EVENT e = next_event(s->param, day0, day0 + p.before.time + 7200);
            // Steps over events less than two hours after the pair's earlier one.
            for (int g = 0; g < kSearches && e.type != NOTIDE && e.time < p.before.time + 7200; ++g)
                e = next_event(s->param, day0, day0 + e.time + 7200);
            if (e.type == NOTIDE)
                return TC_MISSING;
            p.after = e;
            if ((r = convert(s, date, p.after, &p.after_x)) != TC_OK)
                return r;
        }
        double h = 0;
        r = pair_height(s, day0, p, t, &h);
        if (r != TC_OK)
            return r;
        out[i].Intensity = h;
        // The time of day is folded into 0 to 86399 seconds, so it starts again at midnight,
        // whereas standard_span lets its times run on.
        out[i].Time = ut_secstotimeofs(static_cast<int>(((t % kDay) + kDay) % kDay));
        out[i].Type = h >= 0 ? UP_TIDE : DOWN_TIDE;
    }
    return TC_OK;
}
