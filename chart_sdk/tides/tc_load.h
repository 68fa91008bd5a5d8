// Tide and current stations as the port-services data of a chart holds them
// (data items 13, tide stations, and 14, current stations), and the loaders
// that decode a station item into the working records of the Admiralty
// method and of the harmonic engine.
//
// Every loader reads its station item whole into the work area's UC_Buffer
// through the port-services readers the work area is bound to, and decodes
// it from there: little-endian words, counts and IEEE singles at fixed
// offsets. A float whose binary exponent lies 32 or more from 0 reads as the
// missing-value marker (a double of all-ones bytes); a value past the end of
// the item reads as missing too. Nothing is allocated; a failed load leaves
// the working record partly filled and the caller discards it.
#pragma once

#include "chart_sdk/tides/tc_noaa.h"
#include "chart_sdk/tides/tc_reader.h"
#include "chart_sdk/utilities/ut_types.h"

#include <cstdint>


// ---- Result codes of the tide library ----
constexpr ERRORCODE TC_OK = 0x80000000u;
constexpr ERRORCODE TC_MISSING = 0x10010017u;         // no such station data, or a needed value missing
constexpr ERRORCODE TC_TOO_MANY = 0x1001Eu;           // more than 150 constituent records
constexpr ERRORCODE TC_BAD_REFERENCE = 0x10023u;      // a reference station of the wrong kind
constexpr ERRORCODE TC_CONVERSION = 0x10021u;         // a date or time names no instant
constexpr ERRORCODE TC_NO_INTERPOLATION = 0x1001Du;   // a secondary port's interpolation is impossible
constexpr ERRORCODE TC_NOT_COVERED = 0x10018u;        // a time outside the time differences' pattern
constexpr ERRORCODE TC_SPRINGS_EQUAL = 0x10010021u;   // a stream table without tidal variation
constexpr ERRORCODE TC_EVENTS_COINCIDE = 0x1001001Fu; // two stream event hours coincide

// Station item numbers of the port-services data.
constexpr int TC_TIDE_ITEM = 13;
constexpr int TC_CURRENT_ITEM = 14;

// Station kinds (format word bits 4-7).
enum : uint16_t {
    TC_KIND_HARMONIC = 0x00,
    TC_KIND_HARMONIC_SECONDARY = 0x40,
    TC_KIND_BA_SECONDARY = 0x20,
    TC_KIND_BA_FIXED = 0x80,
    TC_KIND_BA_BLOCKS = 0x90,
};
inline uint16_t tc_kind(uint16_t format) { return format & 0xF0; }

// The largest item a loader takes: a rotary current station of 150
// constituents on each axis.
constexpr int TC_UC_BUFFER_SIZE = 48 + 16 * TC_MAX_COMPONENTS;
static_assert(TC_UC_BUFFER_SIZE <= UC_BUFFER_SIZE, "a station item must fit the item buffer");

// The tide library's work area in a port-services context.
struct HARMONICINFOTABLE {
    SINT first_year;
    SINT num_epochs;
    SINT max_cst;
    SINT num_cst;  // constituent records of the station last loaded
    SLONG LocalTimeOffset;
    FLOAT MagneticVariation;
    tide_component HarmonicComponentA[TC_MAX_COMPONENTS];
    tide_component HarmonicComponentB[TC_MAX_COMPONENTS];
    fixed Fixed[512];
    SINT Sint[TC_CHUNK];
    UC_BUFFER UC_Buffer;
    TC_STATION_READER reader;
};

// ---- Decoding (offsets within the item's data) ----
// The missing-value marker and its test.
double tc_missing();
bool IsNaF(const double* value);
// The float at off as a double; missing when it lies past the item's end.
double tc_float_at(const UC_BUFFER* b, SINT off);
// The signed word at off; 0 past the end.
int16_t tc_word_at(const UC_BUFFER* b, SINT off);
// The count byte at off (0..255); 0 past the end.
int tc_count_at(const UC_BUFFER* b, SINT off);
// Reads one float and says whether it is missing.
bool IsNaN(const UC_BUFFER* b, SINT off, double* value);
fixed tc_ToFixed(double x);
double tc_ToFLOAT(fixed x);

// ---- Admiralty records ----

// Seasonal flags of the block layout, one per block.
enum : uint16_t {
    TC_SEASONAL_MEAN_LEVEL = 0x0001,
    TC_SEASONAL_M2_PHASE = 0x0002,
    TC_SEASONAL_M2_AMPLITUDE = 0x0004,
    TC_SEASONAL_S2_PHASE = 0x0008,
    TC_SEASONAL_S2_AMPLITUDE = 0x0010,
    TC_SEASONAL_K1_PHASE = 0x0020,
    TC_SEASONAL_K1_AMPLITUDE = 0x0040,
    TC_SEASONAL_O1_PHASE = 0x0080,
    TC_SEASONAL_O1_AMPLITUDE = 0x0100,
    TC_SEASONAL_QD_PHASE = 0x0200,
    TC_SEASONAL_QD_COEFFICIENT = 0x0400,
    TC_SEASONAL_SD_PHASE = 0x0800,
    TC_SEASONAL_SD_COEFFICIENT = 0x1000,
    TC_SEASONAL_CHANGE = 0x2000,
};

// A day's parameters of a standard port for the engine.
struct BA_PAIR {
    fixed phase;  // turns
    uint16_t amplitude;  // mm; the shallow-water terms' coefficients in thousandths
};
struct BA_TIDE_PARAM {
    int16_t mean_level;  // mm
    int16_t seasonal;    // mm
    BA_PAIR pair[6];     // M2, S2, K1, O1, quarter- and sixth-diurnal terms
    int32_t zone;        // s east of UTC
    // The unit's local offset minus the zone, s. 32 bits: a port far from
    // the unit's zone may be more than 9 hours away.
    int32_t local_offset;
};

struct BA_TIDE_STATION {
    HARMONICINFOTABLE* table;
    BA_TIDE_PARAM* param;
    uint16_t flags;
    int32_t zone;                 // s, of the standard port
    double phase[12][4];          // degrees; M2, S2, K1, O1 by month
    double amplitude[12][4];      // metres
    double qd_phase[12];
    double qd_coefficient[12];
    double sd_phase[12];
    double sd_coefficient[12];
    double mean_level[10];        // Z0, or the spring-neap table
    double seasonal[12];          // of the standard port
    double mhws, mhwn, mlwn, mlws;
    uint16_t standard_format;     // 0 until a standard port is loaded
    uint16_t port_format;
    double hw_standard[2], lw_standard[2];  // s
    double hw_difference[2], lw_difference[2];  // s
    double height_difference[4];  // at MHWS, MHWN, MLWN, MLWS, metres
    double secondary_seasonal[12];
};

struct BA_CURRENT_ROW {
    double hour;
    double direction;  // degrees
    double spring_rate;
    double second_direction;
    double neap_rate;
};
struct BA_CURRENT_STATION {
    HARMONICINFOTABLE* table;
    int32_t zone;  // the record's word, used as seconds
    BA_CURRENT_ROW row[13];  // high water - 6 h to + 6 h
};

// ---- Harmonic records ----
struct SECONDARY_TIDE_DATA {
    const TIDE_DATA* tide;
    int32_t hw_time;  // s
    int16_t hw_offset;  // mm
    fixed hw_ratio;
    int32_t lw_time;
    int16_t lw_offset;
    fixed lw_ratio;
    int32_t zone;
    int32_t local_offset;
};

struct ROTARY_DATA {
    const CURRENT_DATA* major;
    const CURRENT_DATA* minor;
    uint16_t reference_direction;  // minutes of arc
    uint16_t flood_direction;
    uint16_t ebb_direction;
};

struct SECONDARY_CURRENT_DATA {
    const void* reference;  // the major CURRENT_DATA, or the ROTARY_DATA
    int32_t flood_time;     // maximum flood, s
    int16_t flood_offset;
    fixed flood_ratio;
    int32_t slack_before_flood_time;
    int32_t ebb_time;
    int16_t ebb_offset;
    fixed ebb_ratio;
    int32_t slack_before_ebb_time;
    uint16_t flood_direction;  // minutes of arc
    uint16_t ebb_direction;
    int32_t zone;
    int32_t local_offset;
};

struct NOAA_TIDE_GLOBALS {
    HARMONICINFOTABLE* table;
    int32_t station_zone;
    int32_t date_zone;
    int32_t date_offset;
    double mean_level;  // mm
    double hw_time_difference;  // minutes
    double lw_time_difference;
    double hw_ratio;
    double lw_ratio;
    double hw_offset;  // mm
    double lw_offset;
    double datum[4];  // mm
    TIDE_DATA tide;
    SECONDARY_TIDE_DATA secondary;
};

struct NOAA_CURRENT_GLOBALS {
    HARMONICINFOTABLE* table;
    int32_t station_zone;
    int32_t date_zone;
    int32_t date_offset;
    double major_mean_rate;
    double minor_mean_rate;
    double slack_before_flood_difference;  // s
    double slack_before_ebb_difference;
    double max_flood_difference;
    double max_ebb_difference;
    double flood_ratio;
    double ebb_ratio;
    double flood_direction;  // degrees
    double ebb_direction;
    double secondary_flood_direction;
    double secondary_ebb_direction;
    CURRENT_DATA major;
    CURRENT_DATA minor;
    SECONDARY_CURRENT_DATA secondary;
    ROTARY_DATA rotary;
};

// ---- Loaders ----
NOAA_TIDE_GLOBALS* tc_InitGlobalsStruct(NOAA_TIDE_GLOBALS* g, int kind, HARMONICINFOTABLE* table);
NOAA_CURRENT_GLOBALS* tc_InitGlobalsStruct(NOAA_CURRENT_GLOBALS* g, int kind, HARMONICINFOTABLE* table);
ERRORCODE tc_NOAATideDataLoad(NOAA_TIDE_GLOBALS* g, SINT item, UINT32 offset, UINT32 reference_offset, SINT length,
                              uint16_t* format);
ERRORCODE tc_NOAACurrentDataLoad(NOAA_CURRENT_GLOBALS* g, SINT item, UINT32 offset, SINT reference_item,
                                 UINT32 reference_offset, SINT length, uint16_t* format);
ERRORCODE tc_SecondaryCurrentDataLoad(NOAA_CURRENT_GLOBALS* g, SINT item, UINT32 offset, SINT length,
                                      UC_BUFFER* buffer);
// The station's table pointer must be set.
ERRORCODE tc_BATideDataLoad(BA_TIDE_STATION* s, SINT item, UINT32 offset, UINT32 reference_offset, SINT length,
                            uint16_t* format);
ERRORCODE tc_BAExtraTideDataLoad(BA_TIDE_STATION* s, const UC_BUFFER* buffer, SINT length);
// Both table pointers must be set.
ERRORCODE tc_BACurrentDataLoad(BA_TIDE_STATION* tide, BA_CURRENT_STATION* current, SINT item, UINT32 offset,
                               SINT reference_item, UINT32 reference_offset, SINT length, uint16_t* format);
ERRORCODE tc_GetGlobalCommonConstituents(HARMONICINFOTABLE* table);
// Reads a station item into the table's UC_Buffer; an item longer than the
// buffer is refused (TC_MISSING, with a log line).
ERRORCODE tc_ReadStationItem(HARMONICINFOTABLE* table, SINT item, UINT32 offset, SINT length);
