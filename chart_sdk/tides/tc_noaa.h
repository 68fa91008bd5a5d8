// Harmonic (primary) stations: values at a time, series, the next and
// previous high and low waters, current maxima and slacks, and the tide and
// current records handed to the tide API.
#pragma once

#include "chart_sdk/tides/tc_comm.h"
#include "chart_sdk/utilities/ut_types.h"

#include <cstdint>

// Tide record types.
enum : uint8_t { HIGH_TIDE = 0, LOW_TIDE = 1, UP_TIDE = 2, DOWN_TIDE = 3, RISING = 4, FALLING = 5, NOTIDE = 6 };
// Current record types.
enum : uint8_t {
    MAX_FLOOD = 0,
    MAX_EBB = 1,
    SLACK_BEFORE_FLOOD = 2,
    SLACK_BEFORE_EBB = 3,
    FLOOD_CURRENT = 4,
    EBB_CURRENT = 5,
    UNDIRECT_CURRENT = 6,
    SLACK = 7,
    NOCURR = 8,
};

constexpr uint32_t TC_SUCCESS = 0x80000000u;
// A date the node-factor tables do not cover.
constexpr uint32_t TC_BAD_DATE = 0x1001001Eu;
constexpr int TC_CHUNK = 256;

struct TIDE {
    uint8_t Type;
    UT_TIMEOFS Time;
    FLOAT Intensity;  // metres
};

// Heights from compute(time, len, work) (millimetres into work, TC_CHUNK
// at a time) as tide records from first on, step seconds apart, each
// marked rising or falling from the height before it (previous before the
// first); the first record then takes the second's mark.
template <class COMPUTE>
uint32_t tc_fill_tide_records(uint32_t first, uint32_t step, int count, int32_t previous, TIDE* out, int32_t* work,
                              COMPUTE compute)
{
    uint32_t chunk_start = first;
    for (int done = 0; done < count;) {
        const int len = count - done < TC_CHUNK ? count - done : TC_CHUNK;
        compute(chunk_start, len, work);
        for (int i = 0; i < len; ++i) {
            TIDE& rec = out[done + i];
            rec.Time = static_cast<UT_TIMEOFS>(chunk_start + static_cast<uint32_t>(i) * step);
            rec.Intensity = work[i] * 0.001;
            rec.Type = previous < work[i] ? RISING : FALLING;
            previous = work[i];
        }
        done += len;
        chunk_start += step * static_cast<uint32_t>(len);
    }
    if (count >= 2)
        out[0].Type = out[1].Type;
    return TC_SUCCESS;
}

struct CURRENT {
    uint8_t Type;
    UT_TIMEOFS Time;
    FLOAT Direction;  // as stored by the station: minutes of arc
    FLOAT Intensity;  // knots, negative for ebb
};

// A day's events: high and low waters, current maxima and slacks; empty
// slots are NOTIDE or NOCURR.
struct DAILY_TIDES {
    TIDE Tide[5];
};
struct DAILY_CURRENTS {
    CURRENT Curr[11];
};

struct CURRENT_DATA {
    TIDE_DATA tide;
    uint16_t flood_direction;  // minutes of arc
    uint16_t ebb_direction;
    int32_t hydraulic;  // non-zero: the constants describe the squared speed
};

struct search_result {
    int type;
    uint32_t time;
};

struct EXTREME {
    int32_t time;
    int32_t secondary_time;
    int32_t type;
    int32_t value;
    int32_t direction;
};

// Engine time of a caller time (local seconds since 1970) at a station.
uint32_t tc_engine_time(const TIDE_DATA* d, uint32_t caller_time);
// Whether an engine time lies within the node-factor tables, with room for
// a 40-hour search after it.
bool tc_engine_time_covered(uint32_t t);

int32_t compute_primary_tide(const TIDE_DATA* d, uint32_t t);
int32_t compute_primary_current(const CURRENT_DATA* d, uint32_t t);
fixed evaluate_primary_current(const void* station, const fixed* ratios, const prepared_component* c, uint32_t t);
void compute_primary_tide_array(const TIDE_DATA* d, uint32_t t0, uint32_t step, int n, int32_t* out);
void compute_primary_current_array(const CURRENT_DATA* d, uint32_t t0, uint32_t step, int n, int32_t* out);
// Counts the preparations of the series functions (for tests of when the
// node factors are refreshed).
extern thread_local int tc_series_preparations;

// The record functions refuse (TC_BAD_DATE) a series or search whose engine
// times leave the node-factor tables, and otherwise return TC_SUCCESS.
uint32_t TC_compute_primary_tide_array(const TIDE_DATA* d, uint32_t first, uint32_t step, int count, TIDE* out,
                                       int32_t* work, fixed* ratios);
uint32_t TC_compute_primary_current_array(const CURRENT_DATA* d, uint32_t first, uint32_t step, int count,
                                          CURRENT* out, int32_t* work);

typedef void (*tc_prepare_fn)(const void* station, const fixed* ratios, prepared_component* c, uint32_t t);
typedef fixed (*tc_value_fn)(const void* station, const fixed* ratios, const prepared_component* c, uint32_t t);

void setup_derivative(const void* station, const fixed* ratios, prepared_component* c, uint32_t t);
fixed evaluate_tide_derivative(const void* station, const fixed* ratios, const prepared_component* c, uint32_t t);
void setup_primary_current(const void* station, const fixed* ratios, prepared_component* c, uint32_t t);
uint32_t search_zero(const void* station, const fixed* ratios, prepared_component* c, uint32_t prepared,
                     uint32_t t1, uint32_t t2, fixed y1, fixed y2, tc_prepare_fn prepare, tc_value_fn value);
void next_primary_tide(search_result* r, const TIDE_DATA* d, uint32_t t, fixed* ratios);
void previous_primary_tide(search_result* r, const TIDE_DATA* d, uint32_t t, fixed* ratios);
void next_primary_current(search_result* r, const CURRENT_DATA* d, uint32_t t, fixed* ratios);
void search_next_tide_extreme(EXTREME* e, const TIDE_DATA* d, uint32_t t, fixed* ratios);
void search_previous_tide_extreme(EXTREME* e, const TIDE_DATA* d, uint32_t t, fixed* ratios);
void search_next_current_extreme(EXTREME* e, const CURRENT_DATA* d, uint32_t t, fixed* ratios);
void search_previous_current_extreme(EXTREME* e, const CURRENT_DATA* d, uint32_t t, fixed* ratios);
uint32_t TC_next_primary_tides(const TIDE_DATA* d, uint32_t caller_time, TIDE* out, int count, fixed* ratios);
uint32_t TC_next_primary_currents(const CURRENT_DATA* d, uint32_t caller_time, CURRENT* out, int count,
                                  fixed* ratios);
