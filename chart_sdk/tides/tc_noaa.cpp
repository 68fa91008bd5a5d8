// Harmonic (primary) stations: values, series, extremes, slacks and the
// records of the tide API.
#include "chart_sdk/tides/tc_noaa.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// Goes up once when a series starts and again at each refresh. The series code does not reset it,
// so a reader compares the value before and after a call. Being thread-local, it is not disturbed
// by series run on other threads.
thread_local int tc_series_preparations = 0;

namespace {

constexpr uint32_t kRefresh = 1800;     // node factors are refreshed after this
constexpr uint32_t kWindow = 144000;    // 40 hours of search
// 30 hours. next_primary_current steps on towards kWindow, but an event bracketed by a step ending
// this far from the start or later is reported as NOCURR.
constexpr uint32_t kCurrentLimit = 108000;

// The search callbacks carry the station as a void pointer, so the compiler cannot check its type:
// evaluate_primary_current needs a CURRENT_DATA, the derivative callbacks a TIDE_DATA.
const TIDE_DATA* tide_of(const void* station) { return static_cast<const TIDE_DATA*>(station); }
const CURRENT_DATA* current_of(const void* station) { return static_cast<const CURRENT_DATA*>(station); }

fixed current_value(const CURRENT_DATA* d, const prepared_component* c, uint32_t t)
{
    fixed s = sum_variable_components(&d->tide, c, t);
    fixed level = int_to_fixed(d->tide.zero_level);
    if (!d->hydraulic)
        return fixed_add(s, level);
    // The root is taken of the magnitude and the sign put back, so ebb stays negative. The zero
    // level joins after the root because it is not part of the squared speed.
    fixed r = s >= 0 ? fixed_square_root(s) : fixed_minus(fixed_square_root(fixed_minus(s)));
    return fixed_multiply_int(fixed_add(fixed_multiply(r, 0xA0000), level), 10);
}

bool more_than_refresh_apart(uint32_t a, uint32_t b)
{
    // The midpoint tried by search_zero may fall on either side of the prepared time. An unsigned
    // difference would turn one second earlier into 4294967295, hence the signed 64-bit one.
    int64_t diff = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    return diff > kRefresh || diff < -static_cast<int64_t>(kRefresh);
}

// Fills ratios before the first setup_derivative reads them. The caller keeps the array unchanged
// for the whole search, since later refreshes scale by the same ratios.
void prepare_search(const TIDE_DATA* d, fixed* ratios, prepared_component* c, uint32_t t)
{
    compute_component_ratios(d, search_min_period(d), ratios);
    setup_derivative(d, ratios, c, t);
}

}  // namespace

uint32_t tc_engine_time(const TIDE_DATA* d, uint32_t caller_time)
{
    // Unsigned arithmetic lets a negative local offset work as it stands. The record functions add
    // the same two terms back to return to caller time.
    return caller_time - static_cast<uint32_t>(d->local_offset) - TC_UNIX_2000;
}

// The window is taken from the table end rather than added to t, so a t near the 32-bit limit
// cannot wrap and pass.
bool tc_engine_time_covered(uint32_t t) { return t <= TC_TABLES_END - kWindow; }

// Takes engine time and gives millimetres. The constituents are prepared afresh on each call, so a
// run of times is cheaper through compute_primary_tide_array.
int32_t compute_primary_tide(const TIDE_DATA* d, uint32_t t)
{
    prepared_component c[TC_MAX_COMPONENTS];
    compute_local_tide_data(d, c, t);
    return round_fixed_to_int(sum_components(d, c, t));
}

int32_t compute_primary_current(const CURRENT_DATA* d, uint32_t t)
{
    prepared_component c[TC_MAX_COMPONENTS];
    compute_local_tide_data(&d->tide, c, t);
    return round_fixed_to_int(current_value(d, c, t));
}

fixed evaluate_primary_current(const void* station, const fixed*, const prepared_component* c, uint32_t t)
{
    return current_value(current_of(station), c, t);
}

namespace {

// Shares one loop between tides and currents; value turns the prepared constituents into a
// fixed-point result. A preparation serves while it is at most 1800 s old: with a step of 600 the
// samples at 0, 600, 1200 and 1800 s share the first one and the sample at 2400 s gets a new one.
// With a step of 3600 each sample is prepared for itself.
template <typename Value>
void series(const TIDE_DATA* d, uint32_t t0, uint32_t step, int n, int32_t* out, Value value)
{
    if (n <= 0)
        return;
    prepared_component c[TC_MAX_COMPONENTS];
    compute_local_tide_data(d, c, t0);
    ++tc_series_preparations;
    uint32_t prepared = t0;
    uint32_t t = t0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && t - prepared > kRefresh) {
            compute_local_tide_data(d, c, t);
            ++tc_series_preparations;
            prepared = t;
        }
        out[i] = round_fixed_to_int(value(c, t));
        t += step;
    }
}

}  // namespace

void compute_primary_tide_array(const TIDE_DATA* d, uint32_t t0, uint32_t step, int n, int32_t* out)
{
    series(d, t0, step, n, out, [d](const prepared_component* c, uint32_t t) { return sum_components(d, c, t); });
}

void compute_primary_current_array(const CURRENT_DATA* d, uint32_t t0, uint32_t step, int n, int32_t* out)
{
    series(&d->tide, t0, step, n, out,
           [d](const prepared_component* c, uint32_t t) { return current_value(d, c, t); });
}

namespace {

// Whether every engine time of a series lies within the tables.
bool series_covered(const TIDE_DATA* d, uint32_t first, uint32_t step, int count)
{
    uint32_t start = tc_engine_time(d, first);
    // The sum is 64-bit so a long series cannot wrap back into the covered range. Times only grow,
    // so testing both ends covers those between. count must be at least 1, which both callers
    // ensure by returning early.
    uint64_t last = static_cast<uint64_t>(start) + static_cast<uint64_t>(step) * static_cast<uint64_t>(count - 1);
    return tc_engine_time_covered(start) && last <= TC_TABLES_END - kWindow;
}

}  // namespace

uint32_t TC_compute_primary_tide_array(const TIDE_DATA* d, uint32_t first, uint32_t step, int count, TIDE* out,
                                       int32_t* work, fixed* ratios)
{
    if (count <= 0)
        return TC_SUCCESS;
    if (!series_covered(d, first, step, count))
        return TC_BAD_DATE;
    int32_t previous = 0;
    // A single record has no second one to copy its mark from, so the next extreme decides it. Low
    // water ahead sets previous to INT32_MAX, which no height exceeds, giving FALLING; otherwise
    // INT32_MIN gives RISING. With two or more records, the first mark is overwritten and previous
    // may stay 0.
    if (count == 1) {
        search_result r;
        next_primary_tide(&r, d, tc_engine_time(d, first), ratios);
        previous = r.type == LOW_TIDE ? INT32_MAX : INT32_MIN;
    }
    return tc_fill_tide_records(first, step, count, previous, out, work, [&](uint32_t t, int len, int32_t* w) {
        compute_primary_tide_array(d, tc_engine_time(d, t), step, len, w);
    });
}

// Works through the series in pieces of at most TC_CHUNK, so work needs room for 256 values
// however large count is. Each piece starts with a fresh preparation of the constituents.
uint32_t TC_compute_primary_current_array(const CURRENT_DATA* d, uint32_t first, uint32_t step, int count,
                                          CURRENT* out, int32_t* work)
{
    if (count <= 0)
        return TC_SUCCESS;
    if (!series_covered(&d->tide, first, step, count))
        return TC_BAD_DATE;
    uint32_t chunk_start = first;
    for (int done = 0; done < count;) {
        int len = std::min(count - done, TC_CHUNK);
        compute_primary_current_array(d, tc_engine_time(&d->tide, chunk_start), step, len, work);
        for (int i = 0; i < len; ++i) {
            CURRENT& rec = out[done + i];
            int32_t v = work[i];
            rec.Time = static_cast<UT_TIMEOFS>(chunk_start + static_cast<uint32_t>(i) * step);
            rec.Intensity = v * 0.001;
            rec.Type = v < 0 ? EBB_CURRENT : FLOOD_CURRENT;
            rec.Direction = v < 0 ? d->ebb_direction : d->flood_direction;
            // Below 100 thousandths of a knot the direction is given as 0, while Type still
            // follows the sign; a value of exactly 0 counts as flood.
            if (std::abs(v) < 100)
                rec.Direction = 0;
            work[i] = std::abs(v);
        }
        done += len;
        chunk_start += step * static_cast<uint32_t>(len);
    }
    return TC_SUCCESS;
}

// Scales the amplitudes in place, so the fresh compute_local_tide_data must come first; scaling an
// already scaled set would apply the ratios twice.
void setup_derivative(const void* station, const fixed* ratios, prepared_component* c, uint32_t t)
{
    const TIDE_DATA* d = tide_of(station);
    compute_local_tide_data(d, c, t);
    for (int k = 0; k < d->count; ++k)
        c[k].amplitude = fixed_multiply(c[k].amplitude, ratios[k]);
}

// The ratios argument goes unused because setup_derivative has already worked them into the
// amplitudes.
fixed evaluate_tide_derivative(const void* station, const fixed*, const prepared_component* c, uint32_t t)
{
    return compute_primary_derivative(tide_of(station), c, t);
}

// Receives the CURRENT_DATA pointer that evaluate_primary_current also gets, yet reads it as
// TIDE_DATA. This relies on tide being the first member of CURRENT_DATA.
void setup_primary_current(const void* station, const fixed*, prepared_component* c, uint32_t t)
{
    compute_local_tide_data(tide_of(station), c, t);
}

// Narrows a bracket around a sign change until it is 60 s wide or less, then interpolates. On
// entry t1 lies before t2, y1 and y2 have opposite signs, and c was prepared at the time given as
// prepared; c may be left prepared for another time.
uint32_t search_zero(const void* station, const fixed* ratios, prepared_component* c, uint32_t prepared,
                     uint32_t t1, uint32_t t2, fixed y1, fixed y2, tc_prepare_fn prepare, tc_value_fn value)
{
    for (;;) {
        uint32_t e = t2 - t1;
        int32_t s = round_fixed_to_int(fixed_multiply_int(fixed_divide(y1, fixed_subtract(y1, y2)),
                                                          static_cast<int32_t>(e)));
        // The zero lies between t1 and t2. Values far apart wrap their
        // 32-bit difference and push the interpolated point outside; a
        // point before t1 would send a forward search back to where it
        // started, round and round.
        s = static_cast<int32_t>(std::clamp<int64_t>(s, 0, std::min<uint32_t>(e, INT32_MAX)));
        if (e <= 60)
            return t1 + static_cast<uint32_t>(s);
        // The trial point weighs the middle once and the interpolated zero twice. With e = 10800,
        // y1 = 3 and y2 = -1, s is 8100 and m is t1 + (5400 + 16200) / 3 = t1 + 7200. It stays
        // roughly between one sixth and five sixths of the bracket, so each round cuts off a real
        // part even where interpolation sticks to one end.
        uint32_t m = t1 + (e / 2 + 2 * static_cast<uint32_t>(s)) / 3;
        if (!(m > t1 && m < t2))
            m = t1 + e / 2;
        if (more_than_refresh_apart(m, prepared)) {
            prepare(station, ratios, c, m);
            prepared = m;
        }
        fixed f = value(station, ratios, c, m);
        if (f == 0)
            return m;
        // The end with the same sign as the trial value is replaced together with its value, which
        // keeps the two ends of opposite sign.
        if (fixed_same_sign(f, y1)) {
            t1 = m;
            y1 = f;
        } else {
            t2 = m;
            y2 = f;
        }
    }
}

// Steps forward three hours at a time until the derivative changes sign, then lets search_zero
// place the turn. Two turns inside one step would cancel and go unseen, so the step has to stay
// shorter than the time between turns.
void next_primary_tide(search_result* r, const TIDE_DATA* d, uint32_t t, fixed* ratios)
{
    prepared_component c[TC_MAX_COMPONENTS];
    // Turns away starts for which t + kWindow would wrap past 32 bits and put limit before t.
    if (t >= 0xFFFFFFFFu - kWindow + 1) {
        *r = {NOTIDE, t};
        return;
    }
    prepare_search(d, ratios, c, t);
    uint32_t p = t;
    const uint32_t limit = t + kWindow;
    uint32_t a = t;
    fixed h = evaluate_tide_derivative(d, ratios, c, a);
    // A start exactly on a turn has no sign to compare with, so it moves on in ten-minute steps
    // until it has one. A derivative that stays 0 ends at limit with NOTIDE.
    while (h == 0) {
        a += 600;
        if (a >= limit) {
            *r = {NOTIDE, a};
            return;
        }
        if (a - p > kRefresh) {
            setup_derivative(d, ratios, c, a);
            p = a;
        }
        h = evaluate_tide_derivative(d, ratios, c, a);
    }
    for (;;) {
        uint32_t before = a;
        a += 10800;
        if (a - p > kRefresh) {
            setup_derivative(d, ratios, c, a);
            p = a;
        }
        fixed l = evaluate_tide_derivative(d, ratios, c, a);
        // A positive derivative leads to low water, so its sign runs opposite to the change in
        // height.
        int type = h > 0 ? LOW_TIDE : HIGH_TIDE;
        if (l == 0) {
            *r = {type, a};
            return;
        }
        // From a start with a non-zero derivative, the 13th step reaches 140400 s and is searched
        // normally; the 14th reaches 151200 s, past the 144000 s window, and counts only if the
        // derivative is exactly 0 there.
        if (a >= limit) {
            *r = {NOTIDE, a};
            return;
        }
        if (!fixed_same_sign(l, h)) {
            *r = {type, search_zero(d, ratios, c, p, before, a, h, l, setup_derivative, evaluate_tide_derivative)};
            return;
        }
        h = l;
    }
}

// Mirror of next_primary_tide, walking back in time. Here the limit is tested before the
// derivative is evaluated, so an exact zero at or beyond it is not reported.
void previous_primary_tide(search_result* r, const TIDE_DATA* d, uint32_t t, fixed* ratios)
{
    prepared_component c[TC_MAX_COMPONENTS];
    if (t < kWindow) {
        *r = {NOTIDE, t};
        return;
    }
    prepare_search(d, ratios, c, t);
    uint32_t p = t;
    const uint32_t limit = t - kWindow;
    uint32_t a = t;
    fixed h = evaluate_tide_derivative(d, ratios, c, a);
    while (h == 0) {
        a -= 600;
        if (a <= limit) {
            *r = {NOTIDE, a};
            return;
        }
        if (p - a > kRefresh) {
            setup_derivative(d, ratios, c, a);
            p = a;
        }
        h = evaluate_tide_derivative(d, ratios, c, a);
    }
    for (;;) {
        uint32_t later = a;
        a -= 10800;
        if (a <= limit) {
            *r = {NOTIDE, a};
            return;
        }
        if (p - a > kRefresh) {
            setup_derivative(d, ratios, c, a);
            p = a;
        }
        fixed l = evaluate_tide_derivative(d, ratios, c, a);
        // h belongs to the later end here, so the test is reversed: a negative derivative after
        // the turn means the water is rising, and the turn was a low.
        int type = h <= 0 ? LOW_TIDE : HIGH_TIDE;
        if (l == 0) {
            *r = {type, a};
            return;
        }
        // search_zero wants its bracket in time order, so the newly reached a and l go first and
        // the later point second.
        if (!fixed_same_sign(l, h)) {
            *r = {type, search_zero(d, ratios, c, p, a, later, l, h, setup_derivative, evaluate_tide_derivative)};
            return;
        }
        h = l;
    }
}

// Finds whichever comes first, a slack or a maximum, in hourly steps. Two sets of constituents run
// side by side, cv for the speed and cd with amplitudes scaled for its rate of change; both are
// prepared for the same time p, so they must be refreshed together.
void next_primary_current(search_result* r, const CURRENT_DATA* d, uint32_t t, fixed* ratios)
{
    const TIDE_DATA* td = &d->tide;
    prepared_component cv[TC_MAX_COMPONENTS];
    prepared_component cd[TC_MAX_COMPONENTS];
    if (t >= 0xFFFFFFFFu - kWindow + 1) {
        *r = {NOCURR, t};
        return;
    }
    compute_local_tide_data(td, cv, t);
    prepare_search(td, ratios, cd, t);
    uint32_t p = t;
    const uint32_t limit = t + kWindow;
    auto refresh = [&](uint32_t a) {
        if (a - p > kRefresh) {
            compute_local_tide_data(td, cv, a);
            setup_derivative(td, ratios, cd, a);
            p = a;
        }
    };
    uint32_t a = t;
    fixed v = current_value(d, cv, a);
    fixed q = compute_primary_derivative(td, cd, a);
    // A station whose value or rate stays 0 (no constituents) ends with
    // the search window instead of stepping for ever.
    while (v == 0 || q == 0) {
        a += 600;
        if (a >= limit) {
            *r = {NOCURR, a};
            return;
        }
        refresh(a);
        v = current_value(d, cv, a);
        q = compute_primary_derivative(td, cd, a);
    }
    while (a < limit) {
        uint32_t before = a;
        a += 3600;
        refresh(a);
        fixed w = current_value(d, cv, a);
        int slack_type = v <= 0 ? SLACK_BEFORE_FLOOD : SLACK_BEFORE_EBB;
        if (w == 0) {
            *r = {slack_type, a};
            return;
        }
        // The slack test comes before the maximum test, so when both changes fall within one hour
        // the slack is the one reported.
        if (!fixed_same_sign(w, v)) {
            if (a >= t + kCurrentLimit) {
                *r = {NOCURR, a};
                return;
            }
            *r = {slack_type,
                  search_zero(d, ratios, cv, p, before, a, v, w, setup_primary_current, evaluate_primary_current)};
            return;
        }
        fixed rr = compute_primary_derivative(td, cd, a);
        // The derivative has the same reversed sign as in the tide search: positive while the
        // value falls, which leads to a maximum of ebb.
        int max_type = q > 0 ? MAX_EBB : MAX_FLOOD;
        if (rr == 0) {
            *r = {max_type, a};
            return;
        }
        if (!fixed_same_sign(rr, q)) {
            if (a >= t + kCurrentLimit) {
                *r = {NOCURR, a};
                return;
            }
            *r = {max_type,
                  search_zero(td, ratios, cd, p, before, a, q, rr, setup_derivative, evaluate_tide_derivative)};
            return;
        }
        v = w;
        q = rr;
    }
    *r = {NOCURR, a};
}

namespace {

// A harmonic search yields a single time, so both time fields receive it. It remains engine time,
// not caller time.
void fill_extreme(EXTREME* e, const search_result& r, int32_t value)
{
    e->time = static_cast<int32_t>(r.time);
    e->secondary_time = static_cast<int32_t>(r.time);
    e->type = r.type;
    e->value = value;
    e->direction = 0;
}

// The tide searches serve currents too; a failed one says "no current".
search_result as_current(search_result r)
{
    // Only the failure code needs changing: HIGH_TIDE and LOW_TIDE share the values 0 and 1 with
    // MAX_FLOOD and MAX_EBB, whereas NOTIDE is 6, which would read as UNDIRECT_CURRENT.
    if (r.type == NOTIDE)
        r.type = NOCURR;
    return r;
}

}  // namespace

void search_next_tide_extreme(EXTREME* e, const TIDE_DATA* d, uint32_t t, fixed* ratios)
{
    search_result r;
    next_primary_tide(&r, d, t, ratios);
    // After a failed search the value is still computed, for the time where the search stopped, so
    // callers must look at type first.
    fill_extreme(e, r, compute_primary_tide(d, r.time));
}

void search_previous_tide_extreme(EXTREME* e, const TIDE_DATA* d, uint32_t t, fixed* ratios)
{
    search_result r;
    previous_primary_tide(&r, d, t, ratios);
    fill_extreme(e, r, compute_primary_tide(d, r.time));
}

// Searches with next_primary_tide, so it yields maxima of flood and ebb and passes over slacks,
// unlike next_primary_current.
void search_next_current_extreme(EXTREME* e, const CURRENT_DATA* d, uint32_t t, fixed* ratios)
{
    search_result r;
    next_primary_tide(&r, &d->tide, t, ratios);
    r = as_current(r);
    fill_extreme(e, r, compute_primary_current(d, r.time));
}

void search_previous_current_extreme(EXTREME* e, const CURRENT_DATA* d, uint32_t t, fixed* ratios)
{
    search_result r;
    previous_primary_tide(&r, &d->tide, t, ratios);
    r = as_current(r);
    fill_extreme(e, r, compute_primary_current(d, r.time));
}

// Chains searches, each starting from the last result. Coverage is tested before each search, so
// on TC_BAD_DATE the records already written stay filled and the rest are untouched. A search that
// finds nothing still writes a NOTIDE record, and the chain goes on from where it stopped.
uint32_t TC_next_primary_tides(const TIDE_DATA* d, uint32_t caller_time, TIDE* out, int count, fixed* ratios)
{
    uint32_t t = tc_engine_time(d, caller_time);
    for (int i = 0; i < count; ++i) {
        if (!tc_engine_time_covered(t))
            return TC_BAD_DATE;
        search_result r;
        next_primary_tide(&r, d, t, ratios);
        out[i].Type = static_cast<uint8_t>(r.type);
        out[i].Time = static_cast<UT_TIMEOFS>(r.time + static_cast<uint32_t>(d->local_offset) + TC_UNIX_2000);
        out[i].Intensity = compute_primary_tide(d, r.time) * 0.001;
        // Starting three hours past the turn keeps the next search from finding the same one
        // again.
        t = r.time + 10800;
    }
    return TC_SUCCESS;
}

uint32_t TC_next_primary_currents(const CURRENT_DATA* d, uint32_t caller_time, CURRENT* out, int count,
                                  fixed* ratios)
{
    uint32_t t = tc_engine_time(&d->tide, caller_time);
    for (int i = 0; i < count; ++i) {
        if (!tc_engine_time_covered(t))
            return TC_BAD_DATE;
        search_result r;
        next_primary_current(&r, d, t, ratios);
        int32_t v = compute_primary_current(d, r.time);
        out[i].Type = static_cast<uint8_t>(r.type);
        out[i].Time =
            static_cast<UT_TIMEOFS>(r.time + static_cast<uint32_t>(d->tide.local_offset) + TC_UNIX_2000);
        out[i].Intensity = v * 0.001;
        out[i].Direction = v < 0 ? d->ebb_direction : d->flood_direction;
        if (std::abs(v) < 100)
            out[i].Direction = 0;
        // One hour rather than the three used for tides, because slacks and maxima alternate and
        // so follow each other more closely than high and low waters.
        t = r.time + 3600;
    }
    return TC_SUCCESS;
}
