// The Admiralty harmonic engine. Every entry builds its three lists afresh
// from the day's parameters: A the M2 group, B the S2 group, C the K1 and
// O1 groups over the mean level. A and B are summed as a vector so that the
// shallow-water terms can follow the semidiurnal amplitude and angle.
#include "chart_sdk/tides/tc_ba.h"

#include <algorithm>

// Turns a few harmonic constants per port into heights and turning times. Each row here derives a
// component from one of the main pairs by a phase shift and a 16.16 amplitude ratio;
// ba_build_lists applies the rows, compute_local_ba_tide_data adds the astronomical state for a
// time, and compute_ba_tide sums the result, so the calls must come in that order. Evaluator keeps
// that state and renews it as time moves on. The TC_ functions shift the caller's times to local
// library seconds and back.
const ba_element ba_m2_elements[7] = {
    {0, 0, 0, 65536},     {0, 16, 60075, 1661}, {0, 17, 60075, 2003}, {0, 12, 62805, 12548},
    {0, 13, 62805, 2383}, {0, 32, 2731, 484},   {0, 15, 2731, 1853},
};
const ba_element ba_s2_elements[3] = {{1, 1, 0, 65536}, {1, 18, 0, 3841}, {1, 14, 0, 17836}};
const ba_element ba_simple_elements[10] = {
    {2, 2, 0, 65536}, {2, 40, 0, 1271}, {2, 11, 0, 21688}, {2, 42, 0, 933},   {2, 22, 0, 3664},
    {3, 3, 0, 65536}, {3, 28, 0, 1661}, {3, 38, 0, 2003},  {3, 10, 0, 12548}, {3, 33, 0, 2384},
};

namespace {

// Thirty minutes: how far a time may lie from the prepared one before the astronomical data is
// computed again.
constexpr uint32_t kRefresh = 1800;
// Forty hours: a search that reaches this far from its start gives up with NOTIDE.
constexpr uint32_t kWindow = 144000;

void build(tide_component* out, const ba_element* e, int n, const BA_TIDE_PARAM* p)
{
    for (int k = 0; k < n; ++k) {
        const BA_PAIR& src = p->pair[e[k].source];
        out[k].phase = fixed_add(e[k].phase, src.phase);
        // A ratio of 1661 on an amplitude of 2000 gives 50.69, stored as 51. Rows with ratio 65536
        // and phase 0 pass the main pair through unchanged.
        int32_t a = round_fixed_to_int(fixed_multiply_int(e[k].ratio, src.amplitude));
        // Negative products become 0, since the component's amplitude is unsigned.
        out[k].amplitude = static_cast<uint16_t>(std::clamp(a, 0, 65535));
        out[k].index = static_cast<uint16_t>(e[k].index);
    }
}

// Plain unsigned subtraction would wrap when the search steps back to an earlier time.
uint32_t gap(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// A height with the astronomical data refreshed when t has moved on.
struct Evaluator {
    const BA_TIDE_PARAM* p;
    ba_lists l;
    uint32_t prepared_at;

    Evaluator(const BA_TIDE_PARAM* param, uint32_t t) : p(param)
    {
        ba_build_lists(&l, p);
        compute_local_ba_tide_data(&l, t);
        prepared_at = t;
    }
    fixed at(uint32_t t)
    {
        // Measured in both directions, because the bracketing in ba_next_primary_tide jumps back
        // and forth.
        if (gap(t, prepared_at) > kRefresh) {
            compute_local_ba_tide_data(&l, t);
            prepared_at = t;
        }
        return compute_ba_tide(p, &l, t);
    }
};

int sign(fixed x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

}  // namespace

void ba_build_lists(ba_lists* l, const BA_TIDE_PARAM* p)
{
    build(l->a, ba_m2_elements, 7, p);
    build(l->b, ba_s2_elements, 3, p);
    build(l->c, ba_simple_elements, 10, p);
    // The lists refer to the component arrays inside l itself, so a copied ba_lists would still
    // lean on the original's arrays.
    l->list_a = {0, 7, l->a, p->zone, p->local_offset};
    l->list_b = {0, 3, l->b, p->zone, p->local_offset};
    // The mean level and its seasonal change enter through list C alone; lists A and B carry 0, so
    // the level is not counted again.
    int16_t datum = static_cast<int16_t>(p->mean_level + p->seasonal);
    l->list_c = {datum, 10, l->c, p->zone, p->local_offset};
    l->zone = p->zone;
}

void compute_local_ba_tide_data(ba_lists* l, uint32_t t)
{
    global_tide_data g;
    // t is local, and subtracting the zone gives the time the astronomical data is computed for. A
    // negative zone works through unsigned wrapping.
    compute_global_tide_data(&g, t - static_cast<uint32_t>(l->zone));
    // The slots in prepared are 0 to 6 for A, 7 to 9 for B and from 10 for C. compute_ba_tide
    // reads them by the same offsets.
    set_tide_data(&l->list_a, &g, l->prepared);
    set_tide_data(&l->list_b, &g, l->prepared + 7);
    set_tide_data(&l->list_c, &g, l->prepared + 10);
}

fixed compute_ba_tide(const BA_TIDE_PARAM* p, const ba_lists* l, uint32_t t)
{
    fixed x = 0, y = 0;
    for (int k = 0; k < 10; ++k) {
        const tide_component& c = k < 7 ? l->a[k] : l->b[k - 7];
        fixed angle = compute_angle(c.index, l->prepared[k].phase, t);
        x = fixed_add(x, fixed_multiply(fixed_positive_cos(angle), l->prepared[k].amplitude));
        y = fixed_add(y, fixed_multiply(fixed_positive_sin(angle), l->prepared[k].amplitude));
    }
    fixed theta = 0, radius = 0;
    // With y negated, theta runs opposite to the component angles: a single component at angle v
    // gives theta = -v.
    cartesian_to_polar(x, fixed_minus(y), &theta, &radius);
    // The shallow-water terms grow with the square and cube of the amplitude in thousands. A
    // radius of 2000 gives r = 2.0, so pair 4 is multiplied by 4 and pair 5 by 8, at two and three
    // times theta.
    fixed r = fixed_scale(radius, 1000);
    fixed r2 = fixed_square(r);
    const BA_PAIR& qd = p->pair[4];
    const BA_PAIR& sd = p->pair[5];
    fixed q = fixed_multiply(fixed_multiply_int(r2, qd.amplitude),
                             fixed_positive_cos(fixed_add(fixed_multiply_int(theta, 2), qd.phase)));
    fixed d = fixed_multiply(fixed_multiply_int(fixed_multiply(r, r2), sd.amplitude),
                             fixed_positive_cos(fixed_add(fixed_multiply_int(theta, 3), sd.phase)));
    // x already is the summed height of lists A and B, so only list C is still to be added.
    fixed h = fixed_add(x, sum_components(&l->list_c, l->prepared + 10, t));
    return fixed_add(fixed_add(h, q), d);
}

int32_t ba_compute_primary_tide(const BA_TIDE_PARAM* p, uint32_t t)
{
    Evaluator e(p, t);
    return round_fixed_to_int(e.at(t));
}

void ba_compute_primary_tide_array(const BA_TIDE_PARAM* p, uint32_t start, uint32_t step, int count, int32_t* out)
{
    if (count <= 0)
        return;
    Evaluator e(p, start);
    for (int i = 0; i < count; ++i) {
        // With a step of 600 the first four samples share one set of data; the fifth, 2400 s on,
        // has it renewed.
        uint32_t t = start + static_cast<uint32_t>(i) * step;
        // Refreshed only forward: the samples run one way.
        if (t - e.prepared_at > kRefresh) {
            compute_local_ba_tide_data(&e.l, t);
            e.prepared_at = t;
        }
        out[i] = round_fixed_to_int(compute_ba_tide(p, &e.l, t));
    }
}

// Works in three stages: find which way the height moves, step three hours at a time until it
// turns, then narrow the bracket at < mt < bt and fit a parabola. The type follows from the first
// movement: a falling height leads to a low.
void ba_next_primary_tide(search_result* out, const BA_TIDE_PARAM* p, uint32_t start)
{
    Evaluator e(p, start);
    fixed h0 = e.at(start);
    uint32_t t = start;
    fixed ht = h0;
    // Equal rounded heights tell no direction, so the second point moves on in ten-minute steps
    // until the height differs.
    do {
        t += 600;
        if (t - start >= kWindow) {
            *out = {NOTIDE, t};
            return;
        }
        ht = e.at(t);
    } while (ht == h0);
    const bool low = ht < h0;
    uint32_t at = start, mt = t, bt = 0;
    fixed ah = h0, mh = ht, bh = 0;
    for (;;) {
        bt = mt + 10800;
        bh = e.at(bt);
        bool turned = bh == mh || sign(fixed_subtract(mh, ah)) != sign(fixed_subtract(bh, mh));
        // Tested before the turn is accepted, so a turn whose bracket ends at or beyond the window
        // also counts as NOTIDE.
        if (bt - start >= kWindow) {
            *out = {NOTIDE, bt};
            return;
        }
        if (turned)
            break;
        at = mt;
        ah = mh;
        mt = bt;
        mh = bh;
    }
    auto better = [low](fixed a, fixed b) { return low ? a <= b : a >= b; };
    // Probes the middle of each half and keeps the three points around the best height, down to
    // three minutes. Ties count as better, which lets flat stretches shrink too.
    while (bt - at > 180) {
        uint32_t x = at + (mt - at) / 2;
        fixed xh = e.at(x);
        if (better(xh, ah) && better(xh, mh)) {
            bt = mt;
            bh = mh;
            mt = x;
            mh = xh;
            continue;
        }
        uint32_t y = mt + (bt - mt) / 2;
        fixed yh = e.at(y);
        if (better(yh, mh) && better(yh, bh)) {
            at = mt;
            ah = mh;
            mt = y;
            mh = yh;
            continue;
        }
        // Neither probe won, so mt remains the best and both ends close in on it.
        at = x;
        ah = xh;
        bt = y;
        bh = yh;
    }
    // The vertex of a parabola through three points mt - at apart. Heights 10, 12, 11 at 60 s
    // spacing give den = -3 and ratio 1/3, so mt moves 10 s later. A den of 0 means no curvature,
    // and mt stays.
    fixed den = fixed_subtract(fixed_add(ah, bh), fixed_multiply_int(mh, 2));
    if (den != 0) {
        fixed ratio = fixed_divide(fixed_subtract(ah, bh), den);
        mt += static_cast<uint32_t>(round_fixed_to_int(fixed_multiply_int(ratio, static_cast<int32_t>((mt - at) / 2))));
    }
    *out = {low ? LOW_TIDE : HIGH_TIDE, mt};
}

uint32_t TC_ba_compute_primary_tide_array(const BA_TIDE_PARAM* p, uint32_t first, uint32_t step, int count,
                                          TIDE* out, int32_t* work)
{
    if (count <= 0)
        return TC_SUCCESS;
    // The sum may wrap in 32 bits; subtracting it later wraps back, so negative local offsets work
    // as well.
    const uint32_t offset = static_cast<uint32_t>(p->local_offset) + TC_UNIX_2000;
    // Each call for a block starts a new Evaluator, so the astronomical data is fresh at the
    // block's first sample.
    return tc_fill_tide_records(first, step, count, 0, out, work, [&](uint32_t t, int len, int32_t* w) {
        ba_compute_primary_tide_array(p, t - offset, step, len, w);
    });
}

uint32_t TC_ba_next_primary_tides(const BA_TIDE_PARAM* p, uint32_t caller_time, TIDE* out, int count)
{
    const uint32_t offset = static_cast<uint32_t>(p->local_offset) + TC_UNIX_2000;
    uint32_t t = caller_time - offset;
    for (int i = 0; i < count; ++i) {
        search_result r;
        ba_next_primary_tide(&r, p, t);
        out[i].Type = static_cast<uint8_t>(r.type);
        out[i].Time = static_cast<UT_TIMEOFS>(r.time + offset);
        // The search yields only a time, so the height is computed anew there, rounded to a whole
        // number and then scaled to thousandths.
        out[i].Intensity = ba_compute_primary_tide(p, r.time) * 0.001;
        // Three hours past the turn the height should be moving the other way, so the next search
        // does not find the same one. After NOTIDE the search resumes beyond the window; the
        // record's Type is the only sign of it, as the return value stays TC_SUCCESS.
        t = r.time + 10800;
    }
    return TC_SUCCESS;
}
