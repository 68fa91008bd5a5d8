// Secondary (subordinate) harmonic stations: a primary station's tide or
// current shifted in time and scaled, with corrections interpolated between
// their high-water (flood) and low-water (ebb) values.
//
// A ring of twelve primary extremes around the time of interest gives each
// secondary time its primary time (between the surrounding events) and each
// value its level between the window's lowest and highest events. The same
// ring serves the secondary rotary currents.
#pragma once

#include "chart_sdk/tides/tc_load.h"

struct EXTREME_RING;

typedef void (*tc_extreme_search)(EXTREME* e, const void* primary, uint32_t t, fixed* ratios);
typedef bool (*tc_null_test)(const EXTREME* e);
typedef void (*tc_secondary_time_fn)(EXTREME_RING* r, int index);
typedef void (*tc_slack_hook)(EXTREME_RING* r);

struct EXTREME_RING {
    EXTREME events[12];
    int current;   // first event at or after the time of interest (secondary time)
    int previous;
    int32_t low;
    int32_t high;
    int32_t slack_time;            // currents: the slack between previous and current
    int32_t slack_secondary_time;
    uint32_t restart;
    const void* station;  // the secondary station's block
    const void* primary;  // what the searches run on
    fixed* ratios;
    tc_extreme_search next;
    tc_extreme_search previous_search;
    tc_null_test is_null;
    tc_secondary_time_fn secondary_time;
    tc_slack_hook slack;
};

// Ring slot k, any k (modulo 12).
EXTREME& ring_at(EXTREME_RING* r, int k);
bool is_null_tide_extreme(const EXTREME* e);
bool is_null_rotary_extreme(const EXTREME* e);
void skip_slack_search(EXTREME_RING* r);
void search_current_slack(EXTREME_RING* r);

void load_extremes_array(EXTREME_RING* r, uint32_t t);
// Moves the ring on while its current event lies before t; false when it
// stopped at a null event.
bool advance_extremes(EXTREME_RING* r, int64_t t);
void update_extremes(EXTREME_RING* r, int64_t t);
// 0 at the ring's low, 0.5 at 0, 1.0 (0x10000) at its high.
fixed level_weight(const EXTREME_RING* r, int32_t x);
void compute_secondary_tide_time(EXTREME_RING* r, int index);
void compute_secondary_current_time(EXTREME_RING* r, int index);
// The primary time of secondary time s.
int64_t secondary_to_primary(const EXTREME_RING* r, int64_t s, bool currents);
// round(w * x) for a 16.16 weight, in 64 bits.
int64_t tc_weighted(fixed w, int64_t x);

// Rings set up with the tide or current handlers.
void tc_tide_ring(EXTREME_RING* r, const SECONDARY_TIDE_DATA* s, fixed* ratios);
void tc_current_ring(EXTREME_RING* r, const SECONDARY_CURRENT_DATA* s, fixed* ratios);

// Corrected values (mm, thousandths of a knot) of a primary value at level w.
int32_t secondary_tide_value(const SECONDARY_TIDE_DATA* s, fixed w, int32_t h);
int32_t secondary_current_value(const SECONDARY_CURRENT_DATA* s, fixed w, int32_t v);

void compute_secondary_tide_array(const SECONDARY_TIDE_DATA* s, uint32_t t0, uint32_t step, int n, int32_t* out,
                                  fixed* ratios);
void compute_secondary_current_array(const SECONDARY_CURRENT_DATA* s, uint32_t t0, uint32_t step, int n,
                                     int32_t* out, fixed* ratios);

// One secondary event: type, secondary engine time, value.
struct secondary_event {
    int32_t type;
    int32_t time;
    int32_t value;
};
void next_secondary_tides(const SECONDARY_TIDE_DATA* s, uint32_t t, secondary_event* out, int n, fixed* ratios);
void next_secondary_currents(const SECONDARY_CURRENT_DATA* s, uint32_t t, secondary_event* out, int n,
                             fixed* ratios);

// Records for the tide API; caller times are wall seconds of the unit's zone.
uint32_t TC_compute_secondary_tide_array(const SECONDARY_TIDE_DATA* s, uint32_t first, uint32_t step, int count,
                                         TIDE* out, int32_t* work, fixed* ratios);
uint32_t TC_compute_secondary_current_array(const SECONDARY_CURRENT_DATA* s, uint32_t first, uint32_t step,
                                            int count, CURRENT* out, int32_t* work, fixed* ratios);
uint32_t TC_next_secondary_tides(const SECONDARY_TIDE_DATA* s, uint32_t caller_time, TIDE* out, int count,
                                 fixed* ratios);
uint32_t TC_next_secondary_currents(const SECONDARY_CURRENT_DATA* s, uint32_t caller_time, CURRENT* out,
                                    int count, fixed* ratios);
