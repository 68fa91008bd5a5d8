// Harmonic tide prediction core: the constituents, their node factors and
// nodal angles between 2000 and 2051, the preparation of a station's
// constituents for a time and the sums built on them. Engine times are
// unsigned seconds since 2000-01-01 00:00.
#pragma once

#include "chart_sdk/tides/fixed.h"

#include <cstdint>

constexpr int TC_CONSTITUENT_COUNT = 133;
constexpr int TC_MAX_COMPONENTS = 150;
constexpr int TC_GLOBAL_SLOTS = 85;
constexpr uint32_t TC_UNIX_2000 = 946684800u;
// The node-factor tables end here (2051-01-14 08:25:36).
constexpr uint32_t TC_TABLES_END = 768u << 21;

// One constituent: the period is N / 2^e seconds.
struct constituent {
    uint32_t N;
    uint32_t e;
    uint32_t f_slot;  // node factor F0..F36
    uint32_t V0;      // equilibrium argument at the epoch, turns / 65536
    uint32_t u_slot;  // nodal angle U0..U41
};
extern const constituent constituent_table[TC_CONSTITUENT_COUNT];

// The thirteen coarse tables (769 entries every 2^21 s) and the four fine
// ones (3073 entries every 2^19 s).
extern const fixed f73_table[769], f75_table[769], f76_table[769], f77_table[769], f78_table[769],
    f79_table[769], f149_table[769], f227_table[769], f235_table[769], xi_table[769], ni_table[769],
    minus_ni_1_table[769], ni_2_table[769];
extern const fixed f206_table[3073], f215_table[3073], minus_ni_q_table[3073], xi_ni_r_table[3073];

struct node_table_slot {
    const fixed* table;
    int slot;
};
extern const node_table_slot coefficient_table[13];
extern const node_table_slot coefficient_large_table[4];

// One station constituent as loaded.
struct tide_component {
    fixed phase;        // turns
    uint16_t amplitude; // mm or thousandths of a rate unit
    uint16_t index;     // row in constituent_table
};

struct TIDE_DATA {
    int16_t zero_level;
    int32_t count;
    const tide_component* list;
    int32_t zone_offset;
    // The unit's local offset minus the zone offset, seconds. 32 bits: a
    // station far from the unit's zone may be more than 9 hours away.
    int32_t local_offset;
};

// F0..F36 in slots 0..36, base angles in 37..42, U0..U41 in 43..84.
struct global_tide_data {
    fixed slot[TC_GLOBAL_SLOTS];
};

struct prepared_component {
    fixed amplitude;
    fixed phase;
};

// Times past the tables' end take the last entries.
void compute_global_tide_data(global_tide_data* g, uint32_t t);
void set_tide_data(const TIDE_DATA* d, const global_tide_data* g, prepared_component* out);
void compute_local_tide_data(const TIDE_DATA* d, prepared_component* out, uint32_t t);
fixed period_fraction(uint32_t t, uint32_t N, uint32_t e);
fixed compute_angle(int row, fixed phase, uint32_t t);
fixed sum_variable_components(const TIDE_DATA* d, const prepared_component* c, uint32_t t);
fixed sum_components(const TIDE_DATA* d, const prepared_component* c, uint32_t t);
fixed compute_primary_derivative(const TIDE_DATA* d, const prepared_component* c, uint32_t t);
int min_period_index(int i, int j);
int search_min_period(const TIDE_DATA* d);
void compute_component_ratios(const TIDE_DATA* d, int reference_row, fixed* ratios);
