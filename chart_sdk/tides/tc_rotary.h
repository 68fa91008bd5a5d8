// Rotary currents: a stream given by two harmonic components at right
// angles, so that it turns through every direction. Its speed and
// direction, its maxima and minima of speed named as floods, ebbs and
// slacks by the flood half circle, and secondary rotary streams.
//
// Directions are minutes of arc (21600 a full circle); speeds thousandths
// of a knot.
#pragma once

#include "chart_sdk/tides/tc_second.h"

struct current_data {
    uint32_t direction;
    uint32_t speed;
};

// A rotary event: type, engine time, direction, speed.
struct rotary_event {
    int32_t type;
    uint32_t time;
    uint32_t direction;
    uint32_t speed;
};

// The work arrays of a rotary search.
struct rotary_work {
    prepared_component a[TC_MAX_COMPONENTS], b[TC_MAX_COMPONENTS];
    prepared_component da[TC_MAX_COMPONENTS], db[TC_MAX_COMPONENTS];
};

void compute_primary_rotary(current_data* out, const ROTARY_DATA* r, uint32_t t);
void compute_primary_rotary_array(const ROTARY_DATA* r, uint32_t t0, uint32_t step, int n, current_data* out);
// Positive while the speed falls.
fixed compute_rotary_derivative(const ROTARY_DATA* r, const fixed* ratios, const rotary_work* w, uint32_t t);
void setup_rotary(const ROTARY_DATA* r, const fixed* ratios, rotary_work* w, uint32_t t);
void rotary_ratios(const ROTARY_DATA* r, fixed* ratios);
// Type 0 a maximum, 2 a minimum, NOCURR none within 30 hours.
void next_local_primary_rotary(search_result* out, const ROTARY_DATA* r, uint32_t t, fixed* ratios);
void previous_local_primary_rotary(search_result* out, const ROTARY_DATA* r, uint32_t t, fixed* ratios);
// Whether a direction lies on the flood side of the line midway between
// the flood and ebb directions.
bool on_flood_side(uint32_t direction, uint32_t flood, uint32_t ebb);
int identify_rotary_event(const rotary_event* e, const ROTARY_DATA* r, fixed* ratios);
void next_primary_rotary(rotary_event* out, const ROTARY_DATA* r, uint32_t t, fixed* ratios);
void previous_primary_rotary(rotary_event* out, const ROTARY_DATA* r, uint32_t t, fixed* ratios);
void search_next_rotary_extreme(EXTREME* e, const ROTARY_DATA* r, uint32_t t, fixed* ratios);
void search_previous_rotary_extreme(EXTREME* e, const ROTARY_DATA* r, uint32_t t, fixed* ratios);
int identify_rotary(int event_type);

void compute_secondary_rotary_time(EXTREME_RING* r, int index);
// The secondary speed of a primary speed.
int32_t interpolate_rotary_speed(const EXTREME_RING* r, uint32_t speed);
uint32_t secondary_rotary_direction(const EXTREME_RING* r, uint32_t flood, uint32_t ebb, uint32_t a);
void tc_rotary_ring(EXTREME_RING* r, const SECONDARY_CURRENT_DATA* s, fixed* ratios);

uint32_t TC_compute_primary_rotary_array(const ROTARY_DATA* r, uint32_t first, uint32_t step, int count,
                                         CURRENT* out, current_data* work, fixed* ratios);
uint32_t TC_compute_secondary_rotary_array(const SECONDARY_CURRENT_DATA* s, uint32_t first, uint32_t step,
                                           int count, CURRENT* out, current_data* work, fixed* ratios);
uint32_t TC_next_primary_rotaries(const ROTARY_DATA* r, uint32_t caller_time, CURRENT* out, int count,
                                  fixed* ratios);
uint32_t TC_next_secondary_rotaries(const SECONDARY_CURRENT_DATA* s, uint32_t caller_time, CURRENT* out,
                                    int count, fixed* ratios);
