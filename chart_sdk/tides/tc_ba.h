// Tide heights at an Admiralty standard port by the simplified harmonic
// method: M2, S2, K1 and O1 of the port, each widened into its group of
// related constituents by fixed amplitude ratios and phase offsets, plus
// quarter- and sixth-diurnal shallow-water terms driven by the combined
// semidiurnal tide. Engine times are unsigned seconds since 2000-01-01
// 00:00 of the port's own zone clock; heights are millimetres.
#pragma once

#include "chart_sdk/tides/tc_load.h"

struct ba_element {
    int32_t source;  // 0 M2, 1 S2, 2 K1, 3 O1
    int32_t index;   // row in constituent_table
    fixed phase;     // offset, turns
    fixed ratio;     // of the source amplitude
};
extern const ba_element ba_m2_elements[7];
extern const ba_element ba_s2_elements[3];
extern const ba_element ba_simple_elements[10];

// The three component lists of one computation and their preparation.
struct ba_lists {
    tide_component a[7], b[3], c[10];
    TIDE_DATA list_a, list_b, list_c;
    int32_t zone;
    prepared_component prepared[20];
};

void ba_build_lists(ba_lists* l, const BA_TIDE_PARAM* p);
void compute_local_ba_tide_data(ba_lists* l, uint32_t t);
fixed compute_ba_tide(const BA_TIDE_PARAM* p, const ba_lists* l, uint32_t t);

int32_t ba_compute_primary_tide(const BA_TIDE_PARAM* p, uint32_t t);
void ba_compute_primary_tide_array(const BA_TIDE_PARAM* p, uint32_t start, uint32_t step, int count, int32_t* out);
// The next high (kind 0) or low (kind 1) water after start, kind 6 when
// none lies within 144000 s.
void ba_next_primary_tide(search_result* out, const BA_TIDE_PARAM* p, uint32_t start);

// Caller times: wall-clock seconds of the unit's zone (engine time + the
// port's local offset + 946684800).
uint32_t TC_ba_compute_primary_tide_array(const BA_TIDE_PARAM* p, uint32_t first, uint32_t step, int count,
                                          TIDE* out, int32_t* work);
uint32_t TC_ba_next_primary_tides(const BA_TIDE_PARAM* p, uint32_t caller_time, TIDE* out, int count);
