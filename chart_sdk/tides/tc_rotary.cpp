// Rotary currents (see the header).
#include "chart_sdk/tides/tc_rotary.h"

#include <algorithm>
#include <climits>

namespace {

// Seconds for which prepared components may be reused. A time further than this from the one they
// were prepared for makes the loops below prepare them again.
constexpr uint32_t kRefresh = 1800;
constexpr uint32_t kLocalWindow = 108000;  // 30 hours
constexpr uint32_t kCircle = 21600;
constexpr uint32_t kHalf = 10800;
// Three hours in seconds. It equals kHalf only by number, since kHalf is an angle in minutes of
// arc, so neither can stand in for the other.
constexpr uint32_t kMerge = 10800;
constexpr int kChunkEvents = 50;

const TIDE_DATA* comp_a(const ROTARY_DATA* r) { return &r->major->tide; }
const TIDE_DATA* comp_b(const ROTARY_DATA* r) { return &r->minor->tide; }

// What the root finder hands back to the rotary preparation and value.
struct rotary_search {
    // Pointers only: the objects must outlive the root search. The callbacks use these and ignore
    // the component arrays passed to them, because a rotary derivative needs four prepared arrays,
    // not one.
    const ROTARY_DATA* r;
    const fixed* ratios;
    rotary_work* w;
};

void setup_rotary_search(const void* station, const fixed*, prepared_component*, uint32_t t)
{
    const rotary_search* s = static_cast<const rotary_search*>(station);
    // Writes through s->w although the station arrives as const, so the caller's work arrays
    // change during the root search.
    setup_rotary(s->r, s->ratios, s->w, t);
}

fixed evaluate_rotary_current_derivative(const void* station, const fixed*, const prepared_component*, uint32_t t)
{
    const rotary_search* s = static_cast<const rotary_search*>(station);
    return compute_rotary_derivative(s->r, s->ratios, s->w, t);
}

int sign_of(fixed v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Turns the two right-angled components into speed and direction. The angle is a fraction of a
// full turn, scaled to minutes of arc and added to the station's reference direction: a quarter
// turn (0x4000) gives 5400, and with a reference of 20000 the sum 25400 is reduced to 3800.
void polar(current_data* out, const ROTARY_DATA* r, fixed x, fixed y)
{
    fixed angle = 0, radius = 0;
    cartesian_to_polar(x, y, &angle, &radius);
    const int32_t speed = round_fixed_to_int(radius);
    out->speed = speed < 0 ? 0 : static_cast<uint32_t>(speed);
    // A stream whose speed rounds to zero has no meaningful angle, so its direction is given as 0.
    if (out->speed == 0) {
        out->direction = 0;
        return;
    }
    uint32_t d = r->reference_direction + static_cast<uint32_t>(round_fixed_to_int(fixed_multiply_int(angle, kCircle)));
    while (d > kCircle - 1)
        d -= kCircle;
    out->direction = d;
}

uint32_t stream_direction(const ROTARY_DATA* r, uint32_t t)
{
    current_data c;
    compute_primary_rotary(&c, r, t);
    return c.direction;
}

const SECONDARY_CURRENT_DATA* block_of(const EXTREME_RING* r)
{
    return static_cast<const SECONDARY_CURRENT_DATA*>(r->station);
}

// 0 at the ring's low speed, 1.0 at its high.
fixed speed_weight(const EXTREME_RING* r, int64_t v)
{
    // These two tests also protect the division below: if low equals or exceeds high, one of them
    // returns for whatever v comes in, so the divisor is positive. With low 500 and high 2500, a
    // speed of 1000 gives 500/2000, or 0x4000.
    if (v <= r->low)
        return 0;
    if (v >= r->high)
        return 0x10000;
    return fixed_long_ratio(static_cast<uint32_t>(v - r->low), static_cast<uint32_t>(static_cast<int64_t>(r->high) - r->low));
}

}  // namespace

void compute_primary_rotary(current_data* out, const ROTARY_DATA* r, uint32_t t)
{
    prepared_component a[TC_MAX_COMPONENTS], b[TC_MAX_COMPONENTS];
    compute_local_tide_data(comp_a(r), a, t);
    compute_local_tide_data(comp_b(r), b, t);
    polar(out, r, sum_components(comp_a(r), a, t), sum_components(comp_b(r), b, t));
}

void compute_primary_rotary_array(const ROTARY_DATA* r, uint32_t t0, uint32_t step, int n, current_data* out)
{
    if (n <= 0)
        return;
    prepared_component a[TC_MAX_COMPONENTS], b[TC_MAX_COMPONENTS];
    compute_local_tide_data(comp_a(r), a, t0);
    compute_local_tide_data(comp_b(r), b, t0);
    uint32_t prepared = t0, t = t0;
    for (int i = 0; i < n; ++i, t += step) {
        // With a step of 600 the samples at 0 to 1800 seconds share one preparation and the one at
        // 2400 makes a new one. A step above 1800 prepares for each sample.
        if (t - prepared > kRefresh) {
            compute_local_tide_data(comp_a(r), a, t);
            compute_local_tide_data(comp_b(r), b, t);
            prepared = t;
        }
        polar(&out[i], r, sum_components(comp_a(r), a, t), sum_components(comp_b(r), b, t));
    }
}

// Both components take their ratios against one common reference, so that their derivatives have
// the same scale and can be added in compute_rotary_derivative. The major component's ratios come
// first and the minor's follow, so the array needs room for both counts.
void rotary_ratios(const ROTARY_DATA* r, fixed* ratios)
{
    const TIDE_DATA* a = comp_a(r);
    const TIDE_DATA* b = comp_b(r);
    int ref;
    // A component without constituents cannot supply the reference, so the other one does.
    if (b->count <= 0)
        ref = search_min_period(a);
    else if (a->count <= 0)
        ref = search_min_period(b);
    else
        ref = min_period_index(search_min_period(a), search_min_period(b));
    compute_component_ratios(a, ref, ratios);
    compute_component_ratios(b, ref, ratios + std::max(a->count, 0));
}

// Prepares the values and derivatives of both components for times near t. The ratios must already
// be filled by rotary_ratios, and the offset into them must match the layout used there.
void setup_rotary(const ROTARY_DATA* r, const fixed* ratios, rotary_work* w, uint32_t t)
{
    const TIDE_DATA* a = comp_a(r);
    const TIDE_DATA* b = comp_b(r);
    compute_local_tide_data(a, w->a, t);
    compute_local_tide_data(b, w->b, t);
    setup_derivative(a, ratios, w->da, t);
    setup_derivative(b, ratios + std::max(a->count, 0), w->db, t);
}

// With x and y as the components, x·x' + y·y' is half the derivative of the squared speed. It is
// zero where the speed is at a maximum or minimum, so the extremes are found without taking a
// square root. Dividing every factor by 128 first keeps the products small, and the common scale
// moves neither the zeros nor the sign beyond rounding.
fixed compute_rotary_derivative(const ROTARY_DATA* r, const fixed*, const rotary_work* w, uint32_t t)
{
    const fixed xa = fixed_scale(sum_components(comp_a(r), w->a, t), 128);
    const fixed yb = fixed_scale(sum_components(comp_b(r), w->b, t), 128);
    const fixed da = fixed_scale(compute_primary_derivative(comp_a(r), w->da, t), 128);
    const fixed db = fixed_scale(compute_primary_derivative(comp_b(r), w->db, t), 128);
    return fixed_add(fixed_multiply(da, xa), fixed_multiply(db, yb));
}

// Walks forward in hourly steps until the derivative changes sign, then lets search_zero narrow
// that hour down. The ratios array is only scratch space here: it is refilled on each call.
void next_local_primary_rotary(search_result* out, const ROTARY_DATA* r, uint32_t t, fixed* ratios)
{
    // Adding the 30-hour window would wrap past 32 bits, so a start this late is answered with
    // NOCURR.
    if (t > 0xFFFFFFFFu - kLocalWindow) {
        *out = {NOCURR, t};
        return;
    }
    const uint32_t end = t + kLocalWindow;
    rotary_work w;
    rotary_ratios(r, ratios);
    setup_rotary(r, ratios, &w, t);
    uint32_t prepared = t, a = t;
    auto at = [&](uint32_t x) {
        // The unsigned difference holds because this search only moves forward, so x is never
        // before prepared.
        if (x - prepared > kRefresh) {
            setup_rotary(r, ratios, &w, x);
            prepared = x;
        }
        return compute_rotary_derivative(r, ratios, &w, x);
    };
    fixed q = at(a);
    // A zero derivative has no sign to compare with, so the start moves on by ten minutes until
    // there is one. An extreme lying exactly at the start is therefore passed over.
    while (q == 0) {
        a += 600;
        if (a >= end) {
            *out = {NOCURR, a};
            return;
        }
        q = at(a);
    }
    while (a < end) {
        const uint32_t before = a;
        a += 3600;
        const fixed v = at(a);
        // The sign before the step decides the type. The derivative is negative while the speed
        // rises, so leaving a negative value means a maximum (0) and leaving a positive one a
        // minimum (2).
        const int type = q <= 0 ? 0 : 2;
        if (v == 0) {
            *out = {type, a};
            return;
        }
        if (sign_of(v) != sign_of(q)) {
            // A sign change inside the step that reaches the end of the window is not refined, and
            // the result is NOCURR.
            if (a >= end)
                break;
            rotary_search s{r, ratios, &w};
            *out = {type, search_zero(&s, ratios, w.a, prepared, before, a, q, v, setup_rotary_search,
                                      evaluate_rotary_current_derivative)};
            return;
        }
        q = v;
    }
    *out = {NOCURR, a};
}

// The mirror of the forward search. Time only decreases here, so the refresh test subtracts the
// other way round, and a start less than 30 hours from zero is refused because the window would go
// below it.
void previous_local_primary_rotary(search_result* out, const ROTARY_DATA* r, uint32_t t, fixed* ratios)
{
    if (t < kLocalWindow) {
        *out = {NOCURR, t};
        return;
    }
    const uint32_t end = t - kLocalWindow;
    rotary_work w;
    rotary_ratios(r, ratios);
    setup_rotary(r, ratios, &w, t);
    uint32_t prepared = t, a = t;
    auto at = [&](uint32_t x) {
        if (prepared - x > kRefresh) {
            setup_rotary(r, ratios, &w, x);
            prepared = x;
        }
        return compute_rotary_derivative(r, ratios, &w, x);
    };
    fixed g = at(a);
    while (g == 0) {
        a -= 600;
        if (a <= end) {
            *out = {NOCURR, a};
            return;
        }
        g = at(a);
    }
    while (a > end) {
        const uint32_t later = a;
        a -= 3600;
        const fixed v = at(a);
        // Here g belongs to the later time. If the speed rises after the crossing, the crossing is
        // a minimum, so the types are swapped against the forward search.
        const int type = g <= 0 ? 2 : 0;
        if (v == 0) {
            *out = {type, a};
            return;
        }
        if (sign_of(v) != sign_of(g)) {
            if (a <= end)
                break;
            rotary_search s{r, ratios, &w};
            *out = {type, search_zero(&s, ratios, w.a, prepared, a, later, v, g, setup_rotary_search,
                                      evaluate_rotary_current_derivative)};
            return;
        }
        g = v;
    }
    *out = {NOCURR, a};
}

bool on_flood_side(uint32_t direction, uint32_t flood, uint32_t ebb)
{
    // The flood half circle starts at lo. Flood 5400 and ebb 16200 give the midpoint 10800 and lo
    // 0, so directions 0 to 10800 are flood; with the two swapped, lo is 10800.
    const int64_t c = (static_cast<int64_t>(flood) + ebb) / 2;
    const int64_t lo = ebb < flood ? c : c - kHalf;
    int64_t d = (static_cast<int64_t>(direction) - lo) % kCircle;
    // The remainder of a negative number is negative, so it is lifted back into one circle. Both
    // ends of the half circle count as flood.
    if (d < 0)
        d += kCircle;
    return d <= kHalf;
}

// Expects the raw local type, 0 or 2, not an already named one. A maximum is named by its own
// direction. A minimum is named by the stream at the next local extreme, searched from an hour
// later so that the minimum itself is not found again.
int identify_rotary_event(const rotary_event* e, const ROTARY_DATA* r, fixed* ratios)
{
    if (e->type == 0)
        return on_flood_side(e->direction, r->flood_direction, r->ebb_direction) ? MAX_FLOOD : MAX_EBB;
    search_result next;
    next_local_primary_rotary(&next, r, e->time + 3600, ratios);
    return on_flood_side(stream_direction(r, next.time), r->flood_direction, r->ebb_direction) ? SLACK_BEFORE_FLOOD
                                                                                                : SLACK_BEFORE_EBB;
}

namespace {

// One merged event from the local extremes, in the direction of search.
template <class SEARCH, class AFTER>
void merged_rotary(rotary_event* out, const ROTARY_DATA* r, uint32_t t, int64_t start, int step, fixed* ratios,
                   SEARCH search, AFTER accepted)
{
    // Local extremes of one kind that lie close together are merged into the strongest maximum or
    // the weakest minimum. The ratios are overwritten by each search.
    int64_t a = start;
    for (;;) {
        search_result cand;
        search(&cand, r, static_cast<uint32_t>(a + step), ratios);
        if (cand.type == NOCURR) {
            *out = {NOCURR, cand.time, 0, 0};
            return;
        }
        current_data best;
        compute_primary_rotary(&best, r, cand.time);
        uint32_t found = cand.time;
        // Follows the neighbours of the candidate in search direction. The gap is measured from
        // the present candidate, so it starts anew when a better one replaces it: from a maximum
        // at 36000, another at 45000 is still compared, one at 47000 ends the group.
        for (;;) {
            search_result more;
            search(&more, r, static_cast<uint32_t>(static_cast<int64_t>(found) + step), ratios);
            const int64_t gap = step > 0 ? static_cast<int64_t>(more.time) - cand.time
                                         : static_cast<int64_t>(cand.time) - more.time;
            if (more.type == NOCURR || gap > kMerge || more.time == found)
                break;
            found = more.time;
            // An extreme of the opposite kind, such as the slight dip between two maxima, does not
            // end the group; the search goes on from it.
            if (more.type != cand.type)
                continue;
            current_data c;
            compute_primary_rotary(&c, r, more.time);
            // Equal speeds keep the candidate found first.
            if (cand.type == 0 ? c.speed > best.speed : c.speed < best.speed) {
                cand = more;
                best = c;
            }
        }
        // The search began on the other side of t, so a group may settle on an event not beyond t.
        // It is dropped and the search resumes from it.
        if (!accepted(cand.time, t)) {
            a = cand.time;
            continue;
        }
        rotary_event e{cand.type, cand.time, best.direction, best.speed};
        // Naming comes last because it reads the raw type and the direction of the final
        // candidate.
        e.type = identify_rotary_event(&e, r, ratios);
        *out = e;
        return;
    }
}

}  // namespace

void next_primary_rotary(rotary_event* out, const ROTARY_DATA* r, uint32_t t, fixed* ratios)
{
    // The first search starts at t - 11400 + 600, which is kMerge before t. A group of extremes
    // lying across t is thus seen from its earlier members and not cut in half.
    merged_rotary(out, r, t, static_cast<int64_t>(t) - 11400, 600, ratios, next_local_primary_rotary,
                  [](uint32_t c, uint32_t at) { return c > at; });
}

void previous_primary_rotary(rotary_event* out, const ROTARY_DATA* r, uint32_t t, fixed* ratios)
{
    merged_rotary(out, r, t, static_cast<int64_t>(t) + 11400, -600, ratios, previous_local_primary_rotary,
                  [](uint32_t c, uint32_t at) { return c < at; });
}

namespace {

void as_extreme(EXTREME* e, const rotary_event& r)
{
    // The secondary time starts equal to the primary time; compute_secondary_rotary_time replaces
    // it for a secondary station.
    e->time = static_cast<int32_t>(r.time);
    e->secondary_time = e->time;
    e->type = r.type;
    e->value = static_cast<int32_t>(r.speed);
    e->direction = static_cast<int32_t>(r.direction);
}

}  // namespace

void search_next_rotary_extreme(EXTREME* e, const ROTARY_DATA* r, uint32_t t, fixed* ratios)
{
    rotary_event ev;
    next_primary_rotary(&ev, r, t, ratios);
    as_extreme(e, ev);
}

void search_previous_rotary_extreme(EXTREME* e, const ROTARY_DATA* r, uint32_t t, fixed* ratios)
{
    rotary_event ev;
    previous_primary_rotary(&ev, r, t, ratios);
    as_extreme(e, ev);
}

// Takes the event still to come and gives the phase the stream is in until then. Before a maximum
// flood, and from there to the slack before ebb, the stream is in flood; ebb works likewise.
int identify_rotary(int event_type)
{
    switch (event_type) {
    case MAX_FLOOD:
    case SLACK_BEFORE_EBB:
        return FLOOD_CURRENT;
    case MAX_EBB:
    case SLACK_BEFORE_FLOOD:
        return EBB_CURRENT;
    default:
        return NOCURR;
    }
}

void compute_secondary_rotary_time(EXTREME_RING* r, int index)
{
    const SECONDARY_CURRENT_DATA* s = block_of(r);
    EXTREME& e = ring_at(r, index);
    // Each event's time correction is blended by its speed. A maximum takes its own correction at
    // the ring's high speed and the mean slack correction at the low. A slack takes its own at the
    // low and the mean of the maxima at the high. With flood time 1200, slack times 600 and 0 and
    // weight one half, a maximum flood is shifted by 300 + 450 = 750 seconds.
    const int64_t ms = (static_cast<int64_t>(s->slack_before_flood_time) + s->slack_before_ebb_time) / 2;
    const int64_t mm = (static_cast<int64_t>(s->flood_time) + s->ebb_time) / 2;
    int64_t base = mm, span = 0;
    switch (e.type) {
    case MAX_FLOOD:
        base = ms;
        span = s->flood_time - ms;
        break;
    case MAX_EBB:
        base = ms;
        span = s->ebb_time - ms;
        break;
    case SLACK_BEFORE_FLOOD:
        base = s->slack_before_flood_time;
        span = mm - base;
        break;
    case SLACK_BEFORE_EBB:
        base = s->slack_before_ebb_time;
        span = mm - base;
        break;
    default:
        break;
    }
    e.secondary_time = static_cast<int32_t>(e.time + base + tc_weighted(speed_weight(r, e.value), span));
}

int32_t interpolate_rotary_speed(const EXTREME_RING* r, uint32_t speed)
{
    const SECONDARY_CURRENT_DATA* s = block_of(r);
    const fixed d = speed_weight(r, speed);
    const int type = r->events[r->current].type;
    // Share of the flood correction against the ebb one: even at the low speed, wholly flood or
    // ebb at the high. Flood at weight one half gives 0.75, so ratios of 0.5 for ebb and 1.5 for
    // flood blend to 1.25; with both offsets 100, a speed of 800 becomes 1100.
    fixed f = 0x8000;
    if (type == MAX_FLOOD || type == SLACK_BEFORE_EBB)
        f = 0x8000 + fixed_scale(d, 2);
    else if (type == MAX_EBB || type == SLACK_BEFORE_FLOOD)
        f = 0x8000 - fixed_scale(d, 2);
    const int64_t offset = s->ebb_offset + tc_weighted(f, static_cast<int64_t>(s->flood_offset) - s->ebb_offset);
    // In 64 bits: the two ratios may lie a whole 32-bit range apart.
    const int64_t blend = s->ebb_ratio + tc_weighted(f, static_cast<int64_t>(s->flood_ratio) - s->ebb_ratio);
    const fixed ratio = static_cast<fixed>(std::clamp<int64_t>(blend, INT32_MIN, INT32_MAX));
    // A negative offset can take the result below zero, so the callers clamp it.
    return static_cast<int32_t>(offset + tc_weighted(ratio, speed));
}

// Finds how far the primary direction a has turned along the arc between two primary events, and
// goes the same share of the way between the secondary flood and ebb directions. The ring must
// already stand at the time wanted.
uint32_t secondary_rotary_direction(const EXTREME_RING* r, uint32_t flood, uint32_t ebb, uint32_t a)
{
    const EXTREME& e = r->events[r->current];
    const EXTREME& prev = r->events[r->previous];
    // Without both events there is no arc to measure on, and a fixed half circle is returned.
    if (e.type == NOCURR || prev.type == NOCURR)
        return kHalf;
    const EXTREME* used = &e;
    // A slack's direction does not mark an end of the arc, so the event after it is used; the ring
    // has 12 places and wraps.
    if (e.type == SLACK_BEFORE_FLOOD || e.type == SLACK_BEFORE_EBB) {
        used = &r->events[(r->current + 1) % 12];
        if (used->type == NOCURR)
            return kHalf;
    }
    const int64_t d = used->direction, p = prev.direction;
    int k = used->type;
    int64_t x = a, upper, lower;
    // Tests whether a lies on the arc running upward from d to p, which passes through zero when d
    // is not below p. Otherwise a lies on the remaining arc from p to d, and flood and ebb change
    // roles.
    const bool inside = d < p ? (d < x && x < p) : (x > d || x < p);
    if (inside) {
        upper = d < p ? p : p + kCircle;
        lower = d;
    } else {
        k = (k == 0 || k == 1) ? 1 - k : 0;
        upper = d + (p >= d ? kCircle : 0);
        lower = p;
    }
    if (x < lower)
        x += kCircle;
    // Held within the arc so that the share stays between 0 and 1; an empty arc gives 0 instead of
    // a division by zero.
    const int64_t num = std::clamp<int64_t>(upper - x, 0, std::max<int64_t>(upper - lower, 0));
    const fixed f = upper > lower ? fixed_long_ratio(static_cast<uint32_t>(num), static_cast<uint32_t>(upper - lower)) : 0;
    int64_t g, h;
    if (k != 0) {
        g = ebb;
        h = flood + (flood < ebb ? kCircle : 0);
    } else {
        g = flood;
        h = ebb + (ebb < flood ? kCircle : 0);
    }
    // With d 5400, p 16200, k 0, flood 3000 and ebb 13000, a = 8100 gives f = 0.75 and 13000 -
    // 7500 = 5500. For a = 2700, on the other arc, f is 0.25 and 24600 - 2900 = 21700, reduced to
    // 100.
    int64_t result = h - tc_weighted(f, h - g);
    if (result > kCircle)
        result -= kCircle;
    return static_cast<uint32_t>(result);
}

// Must run before load_extremes_array, which works on the ring set up here. The ring keeps the
// station and ratios pointers, so both must outlive it, and s->reference must be a ROTARY_DATA
// because the search hooks cast it to one.
void tc_rotary_ring(EXTREME_RING* r, const SECONDARY_CURRENT_DATA* s, fixed* ratios)
{
    *r = {};
    r->restart = 3600;
    r->station = s;
    r->primary = s->reference;
    r->ratios = ratios;
    r->next = [](EXTREME* e, const void* p, uint32_t t, fixed* q) {
        search_next_rotary_extreme(e, static_cast<const ROTARY_DATA*>(p), t, q);
    };
    r->previous_search = [](EXTREME* e, const void* p, uint32_t t, fixed* q) {
        search_previous_rotary_extreme(e, static_cast<const ROTARY_DATA*>(p), t, q);
    };
    r->is_null = is_null_rotary_extreme;
    r->secondary_time = compute_secondary_rotary_time;
    r->slack = skip_slack_search;
}

namespace {

uint32_t engine_time_of(int32_t local_offset, uint32_t caller_time)
{
    return caller_time - static_cast<uint32_t>(local_offset) - TC_UNIX_2000;
}

bool covered(uint32_t start, uint32_t step, int count)
{
    // Computed in 64 bits so that a long series cannot wrap back into range. The count must be
    // positive, which the callers check first. The 40 hours kept free before the end of the tables
    // exceed the 30-hour window of a local search.
    const uint64_t last = static_cast<uint64_t>(start) + static_cast<uint64_t>(step) * static_cast<uint64_t>(count);
    return tc_engine_time_covered(start) && last <= TC_TABLES_END - 144000;
}

void fill_record(CURRENT* rec, uint32_t time, int type, const current_data& c)
{
    rec->Time = static_cast<UT_TIMEOFS>(time);
    rec->Type = static_cast<uint8_t>(type);
    // Below 0.1 knot the direction is written as 0. Intensity is in knots, so a speed of 1500
    // becomes 1.5.
    rec->Direction = c.speed >= 100 ? c.direction : 0;
    rec->Intensity = c.speed * 0.001;
}

}  // namespace

uint32_t TC_compute_primary_rotary_array(const ROTARY_DATA* r, uint32_t first, uint32_t step, int count,
                                         CURRENT* out, current_data* work, fixed* ratios)
{
    const int32_t lo = r->major->tide.local_offset;
    const uint32_t t0 = engine_time_of(lo, first);
    if (count <= 0)
        return TC_SUCCESS;
    if (!covered(t0, step, count))
        return TC_BAD_DATE;
    rotary_event ev;
    next_primary_rotary(&ev, r, t0, ratios);
    int type = identify_rotary(ev.type);
    for (int done = 0; done < count;) {
        const int len = std::min(count - done, TC_CHUNK);
        const uint32_t chunk = t0 + step * static_cast<uint32_t>(done);
        compute_primary_rotary_array(r, chunk, step, len, work);
        for (int i = 0; i < len; ++i) {
            const uint32_t h = chunk + step * static_cast<uint32_t>(i);
            // The event is searched again only once a sample has passed it; a sample exactly at
            // the event still belongs to the phase before. After NOCURR there are no more searches
            // and the type stays.
            if (ev.type != NOCURR && ev.time < h) {
                next_primary_rotary(&ev, r, h, ratios);
                type = identify_rotary(ev.type);
            }
            fill_record(&out[done + i], first + step * static_cast<uint32_t>(done + i), type, work[i]);
        }
        done += len;
    }
    return TC_SUCCESS;
}

uint32_t TC_next_primary_rotaries(const ROTARY_DATA* r, uint32_t caller_time, CURRENT* out, int count,
                                  fixed* ratios)
{
    const int32_t lo = r->major->tide.local_offset;
    uint32_t t = engine_time_of(lo, caller_time);
    for (int i = 0; i < count; ++i) {
        // Checked for each event as the time advances, so on TC_BAD_DATE the records before this
        // one are already filled.
        if (!tc_engine_time_covered(t))
            return TC_BAD_DATE;
        rotary_event ev;
        next_primary_rotary(&ev, r, t, ratios);
        out[i].Time = static_cast<UT_TIMEOFS>(ev.time + static_cast<uint32_t>(lo) + TC_UNIX_2000);
        out[i].Type = static_cast<uint8_t>(ev.type);
        out[i].Intensity = ev.speed * 0.001;
        out[i].Direction = ev.speed > 99 ? ev.direction : 0;
        // Starting an hour past the event keeps the same one from being returned twice.
        t = ev.time + 3600;
    }
    return TC_SUCCESS;
}

namespace {

void compute_secondary_rotary_array(const SECONDARY_CURRENT_DATA* s, uint32_t t0, uint32_t step, int n,
                                    current_data* out, int* types, fixed* ratios)
{
    if (n <= 0)
        return;
    EXTREME_RING ring;
    tc_rotary_ring(&ring, s, ratios);
    load_extremes_array(&ring, t0);
    const ROTARY_DATA* r = static_cast<const ROTARY_DATA*>(s->reference);
    for (int i = 0; i < n; ++i) {
        const int64_t t = static_cast<int64_t>(t0) + static_cast<int64_t>(i) * step;
        // The ring is brought to t before anything reads it: the time conversion, the speed and
        // the direction below all depend on its current events.
        advance_extremes(&ring, t);
        update_extremes(&ring, t);
        current_data c;
        // The primary stream is computed at the primary time matching t. Those times need not be
        // evenly spaced, so the array routine with its fixed step is not used.
        compute_primary_rotary(&c, r, static_cast<uint32_t>(secondary_to_primary(&ring, t, false)));
        const int32_t speed = interpolate_rotary_speed(&ring, c.speed);
        out[i].speed = speed < 0 ? 0 : static_cast<uint32_t>(speed);
        out[i].direction = secondary_rotary_direction(&ring, s->flood_direction, s->ebb_direction, c.direction);
        types[i] = identify_rotary(ring.events[ring.current].type);
    }
}

}  // namespace

uint32_t TC_compute_secondary_rotary_array(const SECONDARY_CURRENT_DATA* s, uint32_t first, uint32_t step,
                                           int count, CURRENT* out, current_data* work, fixed* ratios)
{
    const uint32_t t0 = engine_time_of(s->local_offset, first);
    if (count <= 0)
        return TC_SUCCESS;
    if (!covered(t0, step, count))
        return TC_BAD_DATE;
    int types[TC_CHUNK];
    for (int done = 0; done < count;) {
        const int len = std::min(count - done, TC_CHUNK);
        // Each chunk builds its own ring from its first time; work and types are reused, so work
        // needs room for at most TC_CHUNK entries.
        compute_secondary_rotary_array(s, t0 + step * static_cast<uint32_t>(done), step, len, work, types, ratios);
        for (int i = 0; i < len; ++i)
            fill_record(&out[done + i], first + step * static_cast<uint32_t>(done + i), types[i], work[i]);
        done += len;
    }
    return TC_SUCCESS;
}

uint32_t TC_next_secondary_rotaries(const SECONDARY_CURRENT_DATA* s, uint32_t caller_time, CURRENT* out,
                                    int count, fixed* ratios)
{
    uint32_t t = engine_time_of(s->local_offset, caller_time);
    for (int done = 0; done < count;) {
        if (!tc_engine_time_covered(t))
            return TC_BAD_DATE;
        // The ring is rebuilt after each 50 events, starting an hour past the last one.
        const int len = std::min(count - done, kChunkEvents);
        EXTREME_RING ring;
        tc_rotary_ring(&ring, s, ratios);
        load_extremes_array(&ring, t);
        int32_t last = 0;
        for (int i = 0; i < len; ++i) {
            // A copy, so the event's values stay fixed while the ring is updated and moved on.
            const EXTREME e = ring.events[ring.current];
            update_extremes(&ring, e.secondary_time);
            const int32_t speed = std::max(0, interpolate_rotary_speed(&ring, static_cast<uint32_t>(e.value)));
            CURRENT& rec = out[done + i];
            rec.Type = static_cast<uint8_t>(e.type);
            rec.Time = static_cast<UT_TIMEOFS>(static_cast<uint32_t>(e.secondary_time) +
                                               static_cast<uint32_t>(s->local_offset) + TC_UNIX_2000);
            rec.Intensity = speed * 0.001;
            rec.Direction = speed > 99 ? secondary_rotary_direction(&ring, s->flood_direction, s->ebb_direction,
                                                                    static_cast<uint32_t>(e.direction))
                                       : 0;
            last = e.secondary_time;
            // Moves past this event; the hour matches the gap used when the next batch starts.
            advance_extremes(&ring, static_cast<int64_t>(e.secondary_time) + 3600);
        }
        done += len;
        t = static_cast<uint32_t>(last) + 3600;
    }
    return TC_SUCCESS;
}
