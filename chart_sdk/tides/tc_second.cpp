// Secondary harmonic stations (see the header).
//
// Times in the ring are engine seconds; differences and products are formed
// in 64 bits, so events many hours apart map without overflow.
#include "chart_sdk/tides/tc_second.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Seconds by which a mapped primary time may drift from the time the components were prepared for
// before secondary_series prepares them again.
constexpr uint32_t kRefresh = 1800;
// Sizes the stack buffers of the two TC_next functions, so each pass there must ask for no more
// events than this.
constexpr int kChunkEvents = 50;

int64_t sec_of(const EXTREME& e) { return e.secondary_time; }

// The ring keeps its station as a bare pointer, so this cast holds only for a ring set up by
// tc_tide_ring; current_block likewise needs one from tc_current_ring.
const SECONDARY_TIDE_DATA* tide_block(const EXTREME_RING* r)
{
    return static_cast<const SECONDARY_TIDE_DATA*>(r->station);
}
const SECONDARY_CURRENT_DATA* current_block(const EXTREME_RING* r)
{
    return static_cast<const SECONDARY_CURRENT_DATA*>(r->station);
}

// In 64 bits: ratios read from a station may lie a whole 32-bit range apart.
fixed ratio_between(fixed low, fixed high, fixed w)
{
    // With w between 0 and 0x10000 the result lies between low and high; the clamp bounds the cast
    // for a weight outside that range.
    const int64_t v = low + tc_weighted(w, static_cast<int64_t>(high) - low);
    return static_cast<fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// J: 1 at the previous event, 0 at the current one.
fixed span_fraction(int64_t s_prev, int64_t s_cur, int64_t t)
{
    int64_t d = s_cur - s_prev;
    // Secondary times are shifted one by one, so two neighbours can coincide or even cross; with
    // no span to divide by, the fraction is fixed at one half.
    if (d <= 0)
        return 0x8000;
    int64_t r = s_cur - t;
    if (r <= 0)
        return 0;
    if (r >= d)
        return 0x10000;
    // Here 0 < r < d, so both casts keep their values. Events at 0 and 21600 with t at 5400 leave
    // r = 16200, giving 0.75 or 0xC000.
    return fixed_long_ratio(static_cast<uint32_t>(r), static_cast<uint32_t>(d));
}

bool far_apart(int64_t a, int64_t b) { return a - b > kRefresh || b - a > kRefresh; }

}  // namespace

// Halves round away from zero on both sides, because the shift works on a positive magnitude: w =
// 0x8000 turns 3 into 2 and -3 into -2. Shifting the negative product directly would round it
// downwards instead.
int64_t tc_weighted(fixed w, int64_t x)
{
    int64_t p = static_cast<int64_t>(w) * x;
    return p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16);
}

// The % operator keeps the sign of k, so 12 is added before the second %: k = -1 gives slot 11 and
// k = 13 gives slot 1. Callers can therefore write current - 5 or current + 6 without wrapping the
// index themselves.
EXTREME& ring_at(EXTREME_RING* r, int k) { return r->events[((k % 12) + 12) % 12]; }
static const EXTREME& ring_at(const EXTREME_RING* r, int k) { return r->events[((k % 12) + 12) % 12]; }

bool is_null_tide_extreme(const EXTREME* e) { return e->type == NOTIDE; }
bool is_null_rotary_extreme(const EXTREME* e) { return e->type == NOCURR; }
// Tides have no slack to find, but load_extremes_array and advance_extremes call the hook without
// testing it, so the tide ring needs a function that does nothing.
void skip_slack_search(EXTREME_RING*) {}

// Rebuilds the ring's low and high for time t from the primary values around the current event.
// The result holds for that t and ring position only, so callers run it again before they use
// level_weight for another time.
void update_extremes(EXTREME_RING* r, int64_t t)
{
    int32_t low = ring_at(r, r->current - 5).value, high = low;
    for (int k = r->current - 5; k <= r->current + 4; ++k) {
        low = std::min(low, ring_at(r, k).value);
        high = std::max(high, ring_at(r, k).value);
    }
    const fixed j = span_fraction(sec_of(ring_at(r, r->previous)), sec_of(ring_at(r, r->current)), t);
    int32_t v = ring_at(r, r->current + 6).value;
    if (v > high)
        high = static_cast<int32_t>(v + tc_weighted(j, static_cast<int64_t>(high) - v));
    if (v < low)
        low = static_cast<int32_t>(v + tc_weighted(j, static_cast<int64_t>(low) - v));
    v = ring_at(r, r->current + 5).value;
    if (v > high)
        high = static_cast<int32_t>(high + tc_weighted(j, static_cast<int64_t>(v) - high));
    if (v < low)
        low = static_cast<int32_t>(low + tc_weighted(j, static_cast<int64_t>(v) - low));
    r->low = low;
    r->high = high;
}

// Each side of zero is scaled by its own extreme, so the two halves may have different slopes.
// With low = -1000 and high = 2000, x = -500 gives 0.5 - 500/2000 = 0.25, and x = 1000 gives 0.5 +
// 1000/4000 = 0.75. Values at or beyond an extreme are pinned to 0 or 1.
fixed level_weight(const EXTREME_RING* r, int32_t x)
{
    if (x >= r->high)
        return 0x10000;
    if (x <= r->low)
        return 0;
    // Reaching this point with x below zero means low is below x, so the divisor is positive; in
    // the same way high is positive in the last return.
    if (x < 0)
        return 0x8000 - fixed_long_ratio(static_cast<uint32_t>(-static_cast<int64_t>(x)),
                                         static_cast<uint32_t>(-2 * static_cast<int64_t>(r->low)));
    return 0x8000 + fixed_long_ratio(static_cast<uint32_t>(x), static_cast<uint32_t>(2 * static_cast<int64_t>(r->high)));
}

// Blends the low-water and high-water time shifts by the event's level, so low and high must be
// set before this runs. With lw_time = 600 and hw_time = 1200, an event at level 0.5 moves by 900
// seconds.
void compute_secondary_tide_time(EXTREME_RING* r, int index)
{
    const SECONDARY_TIDE_DATA* s = tide_block(r);
    EXTREME& e = ring_at(r, index);
    const fixed w = level_weight(r, e.value);
    e.secondary_time = static_cast<int32_t>(static_cast<int64_t>(e.time) + s->lw_time +
                                            tc_weighted(w, static_cast<int64_t>(s->hw_time) - s->lw_time));
}

// The shift grows from the mean slack shift at no current to the full flood or ebb shift at the
// ring's strongest event. Ebbs are negated first, so one interpolation serves both directions. It
// reads low and high, which must already be set.
void compute_secondary_current_time(EXTREME_RING* r, int index)
{
    const SECONDARY_CURRENT_DATA* s = current_block(r);
    EXTREME& e = ring_at(r, index);
    int64_t x, top, diff;
    if (e.type == MAX_FLOOD) {
        x = e.value;
        top = r->high;
        diff = s->flood_time;
    } else {
        x = -static_cast<int64_t>(e.value);
        top = -static_cast<int64_t>(r->low);
        diff = s->ebb_time;
    }
    const int64_t m = (static_cast<int64_t>(s->slack_before_flood_time) + s->slack_before_ebb_time) / 2;
    // With slack shifts of 600 and 1200, m is 900; a flood of 1000 under a top of 2000 and a
    // flood_time of 1500 then moves by 1200. An event whose value has the opposite sign to its
    // kind takes m alone. The ratio is formed only when 0 <= x < top, so top is never zero there.
    int64_t d;
    if (x >= top)
        d = diff;
    else if (x < 0)
        d = m;
    else
        d = m + tc_weighted(fixed_long_ratio(static_cast<uint32_t>(x), static_cast<uint32_t>(top)), diff - m);
    e.secondary_time = static_cast<int32_t>(e.time + d);
}

// Fills in the slack that splits the interval from previous to current, which secondary_to_primary
// uses as a knot. Both events need their secondary times first, because the fallback averages
// them.
void search_current_slack(EXTREME_RING* r)
{
    const SECONDARY_CURRENT_DATA* s = current_block(r);
    const EXTREME& a = ring_at(r, r->previous);
    const EXTREME& b = ring_at(r, r->current);
    search_result found;
    // The search starts 300 seconds after the previous event, not at it.
    next_primary_current(&found, static_cast<const CURRENT_DATA*>(r->primary), static_cast<uint32_t>(a.time) + 300,
                         r->ratios);
    if (found.type == SLACK_BEFORE_FLOOD || found.type == SLACK_BEFORE_EBB) {
        r->slack_time = static_cast<int32_t>(found.time);
        const int32_t d = found.type == SLACK_BEFORE_FLOOD ? s->slack_before_flood_time : s->slack_before_ebb_time;
        r->slack_secondary_time = static_cast<int32_t>(static_cast<int64_t>(found.time) + d);
        return;
    }
    // When the next primary event is not a slack, the midpoint of the interval serves in both time
    // scales, so the mapping still has a middle knot.
    r->slack_time = static_cast<int32_t>((static_cast<int64_t>(a.time) + b.time) / 2);
    r->slack_secondary_time = static_cast<int32_t>((static_cast<int64_t>(a.secondary_time) + b.secondary_time) / 2);
}

// Each pass drops the oldest event and adds one at the far end, keeping current + 5 as the newest
// slot. Low and high are left as they were, so callers follow up with update_extremes. The ring
// moves forwards only; an earlier t leaves it untouched.
bool advance_extremes(EXTREME_RING* r, int64_t t)
{
    while (sec_of(ring_at(r, r->current)) < t) {
        // The next search starts from this event's time, so a null event here ends the walk.
        const EXTREME& newest = ring_at(r, r->current + 5);
        if (r->is_null(&newest))
            return false;
        EXTREME found;
        r->next(&found, r->primary, static_cast<uint32_t>(newest.time) + r->restart, r->ratios);
        // Slot current + 6 is also current - 6, the oldest event, so overwriting it loses nothing
        // the ring still needs.
        ring_at(r, r->current + 6) = found;
        r->previous = r->current;
        r->current = (r->current + 1) % 12;
        // The indices have already moved, so current + 5 now names the event just stored. The
        // slack hook comes last because it reads the new previous and current pair.
        r->secondary_time(r, r->current + 5);
        r->slack(r);
    }
    return true;
}

// Fills the ring around t by primary time, then settles current by secondary time. The searches
// chain outwards from slot 5, each starting restart seconds beyond its neighbour so that it does
// not find the same event again.
void load_extremes_array(EXTREME_RING* r, uint32_t t)
{
    r->current = 6;
    r->previous = 5;
    r->slack_time = r->slack_secondary_time = 0;
    r->previous_search(&r->events[5], r->primary, t, r->ratios);
    for (int i = 4; i >= 0; --i)
        r->previous_search(&r->events[i], r->primary, static_cast<uint32_t>(r->events[i + 1].time) - r->restart,
                           r->ratios);
    for (int i = 6; i < 12; ++i)
        r->next(&r->events[i], r->primary, static_cast<uint32_t>(r->events[i - 1].time) + r->restart, r->ratios);
    const int64_t at = t;
    while (r->current < 12 && at > sec_of(r->events[r->current])) {
        ++r->current;
        r->previous = r->current - 1;
    }
    r->current %= 12;
    // The secondary time functions weigh events against low and high, so these must exist first.
    // They depend in turn on secondary times through the span fraction, which is why they are
    // computed again at the end.
    update_extremes(r, at);
    for (int i = 0; i < 12; ++i)
        r->secondary_time(r, i);
    // The shifts may have moved an earlier event past t, so current steps back to it. Stopping at
    // 1 keeps previous at slot 0 or above.
    while (r->current > 1 && at < sec_of(r->events[r->current - 1])) {
        --r->current;
        r->previous = r->current - 1;
    }
    r->slack(r);
    // The shifts can also leave the current event before t; this moves the ring on, and low and
    // high are then redone with the final secondary times.
    if (advance_extremes(r, at))
        update_extremes(r, at);
}

// Interpolates linearly between two known pairs of primary and secondary time. It reads the ring's
// present interval, so the ring must first be advanced to s; a time outside the interval is
// extrapolated along the same line.
int64_t secondary_to_primary(const EXTREME_RING* r, int64_t s, bool currents)
{
    int64_t pa = ring_at(r, r->previous).time, sa = ring_at(r, r->previous).secondary_time;
    int64_t pb = ring_at(r, r->current).time, sb = ring_at(r, r->current).secondary_time;
    // For currents the slack cuts the interval in two, each half with its own slope, so that the
    // secondary slack maps exactly onto the primary one.
    if (currents) {
        if (s < r->slack_secondary_time) {
            pb = r->slack_time;
            sb = r->slack_secondary_time;
        } else {
            pa = r->slack_time;
            sa = r->slack_secondary_time;
        }
    }
    // Equal secondary times would make the divisor below zero.
    if (sb == sa)
        return pa - 1;
    // With primary times 10000 and 30000 and secondary times 10600 and 31600, s = 21100 gives
    // 10000 + 10500 * 20000 / 21000 = 20000.
    return pa + (s - sa) * (pb - pa) / (sb - sa);
}

// Clears the ring and installs the tide handlers; load_extremes_array must run before the events
// are used. The ring keeps the station and ratios pointers without copying what they point to, so
// both must outlive it.
void tc_tide_ring(EXTREME_RING* r, const SECONDARY_TIDE_DATA* s, fixed* ratios)
{
    *r = {};
    r->restart = 10800;
    r->station = s;
    r->primary = s->tide;
    r->ratios = ratios;
    // The ring's search type takes a bare primary pointer, so these lambdas restore its type. They
    // capture nothing, which is what lets them convert to plain function pointers.
    r->next = [](EXTREME* e, const void* p, uint32_t t, fixed* q) {
        search_next_tide_extreme(e, static_cast<const TIDE_DATA*>(p), t, q);
    };
    r->previous_search = [](EXTREME* e, const void* p, uint32_t t, fixed* q) {
        search_previous_tide_extreme(e, static_cast<const TIDE_DATA*>(p), t, q);
    };
    r->is_null = is_null_tide_extreme;
    r->secondary_time = compute_secondary_tide_time;
    r->slack = skip_slack_search;
}

void tc_current_ring(EXTREME_RING* r, const SECONDARY_CURRENT_DATA* s, fixed* ratios)
{
    *r = {};
    // One hour, against three for tides, sets how far past an event the next search begins.
    r->restart = 3600;
    r->station = s;
    r->primary = s->reference;
    r->ratios = ratios;
    r->next = [](EXTREME* e, const void* p, uint32_t t, fixed* q) {
        search_next_current_extreme(e, static_cast<const CURRENT_DATA*>(p), t, q);
    };
    r->previous_search = [](EXTREME* e, const void* p, uint32_t t, fixed* q) {
        search_previous_current_extreme(e, static_cast<const CURRENT_DATA*>(p), t, q);
    };
    r->is_null = is_null_tide_extreme;
    r->secondary_time = compute_secondary_current_time;
    r->slack = search_current_slack;
}

// Interpolates the ratio and the offset by level, then applies both to h. With ratios 0.5 and 1.0,
// offsets 100 and 300, w = 0.5 and h = 1000, the result is 750 + 200 = 950.
int32_t secondary_tide_value(const SECONDARY_TIDE_DATA* s, fixed w, int32_t h)
{
    const fixed ratio = ratio_between(s->lw_ratio, s->hw_ratio, w);
    return static_cast<int32_t>(tc_weighted(ratio, h) + s->lw_offset +
                                tc_weighted(w, static_cast<int64_t>(s->hw_offset) - s->lw_offset));
}

// The tide formula with the ebb corrections at level 0 and the flood ones at level 1; w must be
// the level of v itself in the ring.
int32_t secondary_current_value(const SECONDARY_CURRENT_DATA* s, fixed w, int32_t v)
{
    const fixed ratio = ratio_between(s->ebb_ratio, s->flood_ratio, w);
    return static_cast<int32_t>(tc_weighted(ratio, v) + s->ebb_offset +
                                tc_weighted(w, static_cast<int64_t>(s->flood_offset) - s->ebb_offset));
}

namespace {

// The primary's value at a secondary time, through the ring: the shared
// walk of the tide and current series.
template <class VALUE, class CORRECT>
void secondary_series(EXTREME_RING* r, const TIDE_DATA* primary, bool currents, uint32_t t0, uint32_t step, int n,
                      int32_t* out, VALUE value, CORRECT correct)
{
    if (n <= 0)
        return;
    // The ring is placed once and then only moves forwards, which works because the sample times
    // never decrease.
    load_extremes_array(r, t0);
    prepared_component c[TC_MAX_COMPONENTS];
    int64_t prepared = secondary_to_primary(r, t0, currents);
    compute_local_tide_data(primary, c, static_cast<uint32_t>(prepared));
    for (int i = 0; i < n; ++i) {
        // Formed in 64 bits so that a long series does not wrap the time.
        const int64_t t = static_cast<int64_t>(t0) + static_cast<int64_t>(i) * step;
        // The result is not tested: if the ring stops at a null event, the remaining samples are
        // mapped from the interval it stopped in.
        advance_extremes(r, t);
        update_extremes(r, t);
        const int64_t p = secondary_to_primary(r, t, currents);
        // Preparing components for every sample would repeat work, so they are kept until the
        // primary time has moved by more than kRefresh. If it moves 600 seconds a sample, that is
        // every fourth sample, at 2400 seconds.
        if (far_apart(p, prepared)) {
            compute_local_tide_data(primary, c, static_cast<uint32_t>(p));
            prepared = p;
        }
        const int32_t h = round_fixed_to_int(value(c, static_cast<uint32_t>(p)));
        // The level is taken from the primary value before correction, since the ring's low and
        // high are primary values too.
        out[i] = correct(level_weight(r, h), h);
    }
}

}  // namespace

void compute_secondary_tide_array(const SECONDARY_TIDE_DATA* s, uint32_t t0, uint32_t step, int n, int32_t* out,
                                  fixed* ratios)
{
    EXTREME_RING r;
    tc_tide_ring(&r, s, ratios);
    secondary_series(
        &r, s->tide, false, t0, step, n, out,
        [s](const prepared_component* c, uint32_t p) { return sum_components(s->tide, c, p); },
        [s](fixed w, int32_t h) { return secondary_tide_value(s, w, h); });
}

void compute_secondary_current_array(const SECONDARY_CURRENT_DATA* s, uint32_t t0, uint32_t step, int n,
                                     int32_t* out, fixed* ratios)
{
    EXTREME_RING r;
    tc_current_ring(&r, s, ratios);
    const CURRENT_DATA* primary = static_cast<const CURRENT_DATA*>(s->reference);
    secondary_series(
        &r, &primary->tide, true, t0, step, n, out,
        [primary](const prepared_component* c, uint32_t p) { return evaluate_primary_current(primary, nullptr, c, p); },
        [s](fixed w, int32_t v) { return secondary_current_value(s, w, v); });
}

// Reports n events starting with the first at or after t. Type and level come from the primary
// extreme, and only the time and value are corrected.
void next_secondary_tides(const SECONDARY_TIDE_DATA* s, uint32_t t, secondary_event* out, int n, fixed* ratios)
{
    EXTREME_RING r;
    tc_tide_ring(&r, s, ratios);
    load_extremes_array(&r, t);
    for (int i = 0; i < n; ++i) {
        const EXTREME e = ring_at(&r, r.current);
        update_extremes(&r, e.secondary_time);
        out[i] = {e.type, e.secondary_time, secondary_tide_value(s, level_weight(&r, e.value), e.value)};
        // Aiming three hours past the event makes it lie before the target, so the ring steps off
        // it; an event at 50000 followed by one at 72000 moves the ring once.
        advance_extremes(&r, static_cast<int64_t>(e.secondary_time) + 10800);
    }
}

namespace {

// The corrected secondary current at a secondary time, for the slack search.
struct slack_context {
    // search_zero passes its callbacks one opaque station pointer, so the station and its ring
    // travel together in this struct.
    const SECONDARY_CURRENT_DATA* s;
    EXTREME_RING* ring;
};

void setup_secondary_current(const void* station, const fixed*, prepared_component* c, uint32_t t)
{
    const slack_context* k = static_cast<const slack_context*>(station);
    const CURRENT_DATA* primary = static_cast<const CURRENT_DATA*>(k->s->reference);
    compute_local_tide_data(&primary->tide, c, static_cast<uint32_t>(secondary_to_primary(k->ring, t, true)));
}

// Returns thousandths of a knot in a fixed, not a 16.16 value. The end values given to search_zero
// are in the same unit, so its comparisons agree.
fixed evaluate_secondary_current(const void* station, const fixed*, const prepared_component* c, uint32_t t)
{
    const slack_context* k = static_cast<const slack_context*>(station);
    const CURRENT_DATA* primary = static_cast<const CURRENT_DATA*>(k->s->reference);
    const uint32_t p = static_cast<uint32_t>(secondary_to_primary(k->ring, t, true));
    const int32_t v = round_fixed_to_int(evaluate_primary_current(primary, nullptr, c, p));
    return secondary_current_value(k->s, level_weight(k->ring, v), v);
}

}  // namespace

// Walks the extremes and inserts a slack wherever the corrected current changes sign between one
// record and the next. From -1200 to a flood of 900 it writes SLACK_BEFORE_FLOOD and then the
// flood, so one pass can fill two places in out.
void next_secondary_currents(const SECONDARY_CURRENT_DATA* s, uint32_t t, secondary_event* out, int n,
                             fixed* ratios)
{
    EXTREME_RING r;
    tc_current_ring(&r, s, ratios);
    load_extremes_array(&r, t);
    slack_context k{s, &r};
    prepared_component c[TC_MAX_COMPONENTS];
    setup_secondary_current(&k, nullptr, c, t);
    // The current at t itself starts the sign comparison, so a slack between t and the first
    // extreme is found too.
    int32_t previous_value = evaluate_secondary_current(&k, nullptr, c, t);
    int64_t previous_time = t;
    for (int i = 0; i < n; ++i) {
        const EXTREME e = ring_at(&r, r.current);
        update_extremes(&r, e.secondary_time);
        secondary_event rec{NOCURR, e.secondary_time, 0};
        if (e.type == MAX_FLOOD || e.type == MAX_EBB)
            rec = {e.type, e.secondary_time, secondary_current_value(s, level_weight(&r, e.value), e.value)};
        if (rec.type != NOCURR && !int_same_sign(previous_value, rec.value) && previous_time < e.secondary_time) {
            // This must run before the ring advances, because the callbacks map times through the
            // interval that ends at e.
            const uint32_t slack = search_zero(&k, nullptr, c, static_cast<uint32_t>(previous_time) - 100000,
                                               static_cast<uint32_t>(previous_time),
                                               static_cast<uint32_t>(e.secondary_time), previous_value, rec.value,
                                               setup_secondary_current, evaluate_secondary_current);
            out[i] = {e.type == MAX_FLOOD ? SLACK_BEFORE_FLOOD : SLACK_BEFORE_EBB, static_cast<int32_t>(slack), 0};
            // The slack may have taken the last free place; leaving here keeps the extreme from
            // being written past the end of out.
            if (++i == n)
                break;
        }
        out[i] = rec;
        advance_extremes(&r, static_cast<int64_t>(e.secondary_time) + 3600);
        previous_value = rec.value;
        previous_time = e.secondary_time;
    }
}

namespace {

// Unsigned arithmetic wraps, so a negative offset works too: subtracting -3600 adds an hour.
// caller_time_of is the exact inverse.
uint32_t engine_time_of(int32_t local_offset, uint32_t caller_time)
{
    return caller_time - static_cast<uint32_t>(local_offset) - TC_UNIX_2000;
}
uint32_t caller_time_of(int32_t local_offset, int32_t t)
{
    return static_cast<uint32_t>(t) + static_cast<uint32_t>(local_offset) + TC_UNIX_2000;
}

bool covered(uint32_t start, uint32_t step, int count)
{
    // Counting a full step after the last sample and working in 64 bits keeps a long request from
    // wrapping into range. The 144000 seconds, 40 hours, leave room because the ring also searches
    // for events after the last sample.
    const uint64_t last = static_cast<uint64_t>(start) + static_cast<uint64_t>(step) * static_cast<uint64_t>(count);
    return tc_engine_time_covered(start) && last <= TC_TABLES_END - 144000;
}

}  // namespace

uint32_t TC_compute_secondary_tide_array(const SECONDARY_TIDE_DATA* s, uint32_t first, uint32_t step, int count,
                                         TIDE* out, int32_t* work, fixed* ratios)
{
    if (count <= 0)
        return TC_SUCCESS;
    if (!covered(engine_time_of(s->local_offset, first), step, count))
        return TC_BAD_DATE;
    int32_t previous = 0;
    // A single sample has no neighbour to show whether the tide is rising or falling, so the next
    // event decides. A coming low tide sets previous to INT32_MAX, placing the sample below it;
    // otherwise INT32_MIN places it above.
    if (count == 1) {
        secondary_event e;
        next_secondary_tides(s, engine_time_of(s->local_offset, first), &e, 1, ratios);
        previous = e.type == LOW_TIDE ? INT32_MAX : INT32_MIN;
    }
    // The times handed to the lambda are caller times, so each chunk is converted to engine time
    // here.
    return tc_fill_tide_records(first, step, count, previous, out, work, [&](uint32_t t, int len, int32_t* w) {
        compute_secondary_tide_array(s, engine_time_of(s->local_offset, t), step, len, w, ratios);
    });
}

// The whole range is checked before anything is written, so TC_BAD_DATE leaves out untouched. Each
// chunk builds its own ring, and work needs room for the smaller of count and TC_CHUNK values.
uint32_t TC_compute_secondary_current_array(const SECONDARY_CURRENT_DATA* s, uint32_t first, uint32_t step,
                                            int count, CURRENT* out, int32_t* work, fixed* ratios)
{
    if (count <= 0)
        return TC_SUCCESS;
    if (!covered(engine_time_of(s->local_offset, first), step, count))
        return TC_BAD_DATE;
    uint32_t chunk_start = first;
    for (int done = 0; done < count;) {
        const int len = std::min(count - done, TC_CHUNK);
        compute_secondary_current_array(s, engine_time_of(s->local_offset, chunk_start), step, len, work, ratios);
        for (int i = 0; i < len; ++i) {
            CURRENT& rec = out[done + i];
            const int32_t v = work[i];
            rec.Time = static_cast<UT_TIMEOFS>(chunk_start + static_cast<uint32_t>(i) * step);
            rec.Intensity = v * 0.001;
            rec.Type = v < 0 ? EBB_CURRENT : FLOOD_CURRENT;
            // Below 0.1 knot the direction is given as 0: -99 gets 0 and -100 gets ebb_direction.
            // The type still follows the sign, and a zero value counts as flood.
            rec.Direction = std::abs(v) < 100 ? 0 : (v < 0 ? s->ebb_direction : s->flood_direction);
        }
        done += len;
        chunk_start += step * static_cast<uint32_t>(len);
    }
    return TC_SUCCESS;
}

uint32_t TC_next_secondary_tides(const SECONDARY_TIDE_DATA* s, uint32_t caller_time, TIDE* out, int count,
                                 fixed* ratios)
{
    uint32_t t = engine_time_of(s->local_offset, caller_time);
    secondary_event ev[kChunkEvents];
    for (int done = 0; done < count;) {
        // Checked on every pass because the events run on in time; on TC_BAD_DATE the records of
        // earlier passes are already in out.
        if (!covered(t, 0, 0))
            return TC_BAD_DATE;
        const int len = std::min(count - done, kChunkEvents);
        next_secondary_tides(s, t, ev, len, ratios);
        for (int i = 0; i < len; ++i) {
            out[done + i].Type = static_cast<uint8_t>(ev[i].type);
            out[done + i].Time = static_cast<UT_TIMEOFS>(caller_time_of(s->local_offset, ev[i].time));
            out[done + i].Intensity = ev[i].value * 0.001;
        }
        done += len;
        // Restarting three hours after the last event keeps the next pass from returning it again.
        t = static_cast<uint32_t>(ev[len - 1].time) + 10800;
    }
    return TC_SUCCESS;
}

uint32_t TC_next_secondary_currents(const SECONDARY_CURRENT_DATA* s, uint32_t caller_time, CURRENT* out,
                                    int count, fixed* ratios)
{
    uint32_t t = engine_time_of(s->local_offset, caller_time);
    secondary_event ev[kChunkEvents];
    for (int done = 0; done < count;) {
        if (!covered(t, 0, 0))
            return TC_BAD_DATE;
        const int len = std::min(count - done, kChunkEvents);
        next_secondary_currents(s, t, ev, len, ratios);
        for (int i = 0; i < len; ++i) {
            CURRENT& rec = out[done + i];
            const int32_t v = ev[i].value;
            rec.Type = static_cast<uint8_t>(ev[i].type);
            rec.Time = static_cast<UT_TIMEOFS>(caller_time_of(s->local_offset, ev[i].time));
            rec.Intensity = v * 0.001;
            rec.Direction = std::abs(v) < 100 ? 0 : (v < 0 ? s->ebb_direction : s->flood_direction);
        }
        done += len;
        // Half an hour, not three hours as for tides, because a slack and the extreme after it are
        // separate records here. The restart lies after the last event, so that event is not
        // reported twice.
        t = static_cast<uint32_t>(ev[len - 1].time) + 1800;
    }
    return TC_SUCCESS;
}
