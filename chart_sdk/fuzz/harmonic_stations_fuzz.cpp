// Fuzz target of the harmonic tide and current stations: a station item of
// any harmonic kind (primary or secondary tide, primary or secondary current,
// straight or rotary), loaded as the tide API loads it and predicted the way
// the API predicts: one value, a day's graph and the day's events.
//
// Input: byte 0 picks the kind (bits 0-1) and the low nibble of the format
// word of the station that carries the constants (bits 2-5); byte 1 the day,
// byte 2 the hour and the graph's step. A primary station's item is the rest.
// A secondary's is the next byte's count of bytes after it, and the rest is
// its reference station (a well-formed one when the rest is empty). Dates
// the API refuses are not predicted. Every call must end with a result code.
#include "chart_sdk/tides/tc_main.h"
#include "chart_sdk/tides/tc_rotary.h"
#include "chart_sdk/tides/tc_xnoaa.h"
#include "chart_sdk/tides/tests/tc_station_fixture.h"
#include "kernel/lm_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace tc_test;

constexpr size_t kMaxInput = 4 + 256 + TC_UC_BUFFER_SIZE + 64;
constexpr int kGraphHours = 25;
constexpr int kReferenceItemOffset = 200;

// A small reference of the kind a secondary names: a tide station (36 byte
// header), a current (44) or a rotary current (48, both axes).
std::vector<uint8_t> reference_of(int kind, uint16_t format)
{
    const bool rotary = kind == 3 && (format & 0x0C) != 0;
    const size_t header = kind == 1 ? 36 : (rotary ? 48 : 44);
    const int n = 4;
    std::vector<uint8_t> b(header + static_cast<size_t>(n) * (rotary ? 16 : 8), 0);
    put_word(b, 2, 60);
    if (kind != 1) {
        put_float(b, 20, 45.0f);
        put_float(b, 36, 225.0f);
    }
    const size_t first = kind == 1 ? 36 : 44;
    for (int c = 0; c < n; ++c) {
        put_float(b, first + 8 * c, 0.5f - 0.1f * static_cast<float>(c));
        put_float(b, first + 8 * c + 4, 30.0f * static_cast<float>(c + 1));
    }
    if (rotary)
        for (int c = 0; c < n; ++c) {
            put_float(b, 48 + 8 * n + 8 * c, 0.2f);
            put_float(b, 48 + 8 * n + 8 * c + 4, 90.0f + 30.0f * static_cast<float>(c));
        }
    return b;
}

void predict_tide(HARMONICINFOTABLE* table, int primary, uint16_t format, UT_DATE date, UT_TIME time, int step,
                  SINT length, UINT32 reference)
{
    auto g = std::make_unique<NOAA_TIDE_GLOBALS>();
    tc_InitGlobalsStruct(g.get(), 0, table);
    if (tc_NOAATideDataLoad(g.get(), TC_TIDE_ITEM, 8, reference, length, &format) != TC_OK)
        return;
    TIDE one{};
    tc_NOAATide(g.get(), primary, date, time, &one);
    std::vector<TIDE> graph(kGraphHours * 20);
    tc_NOAATides(g.get(), primary, date, time, kGraphHours, step, graph.data());
    DAILY_TIDES day{};
    tc_NOAADailyTides(g.get(), primary, date, &day);
}

void predict_current(HARMONICINFOTABLE* table, int primary, uint16_t format, UT_DATE date, UT_TIME time, int step,
                     SINT length, UINT32 reference)
{
    auto g = std::make_unique<NOAA_CURRENT_GLOBALS>();
    tc_InitGlobalsStruct(g.get(), 1, table);
    if (tc_NOAACurrentDataLoad(g.get(), TC_CURRENT_ITEM, 8, TC_CURRENT_ITEM, reference, length, &format) != TC_OK)
        return;
    const int secondary = primary ? 0 : 1;
    CURRENT one{};
    const int rotary = format & 0x0C;
    if (rotary == 0) {
        tc_NOAACurrent(g.get(), primary, date, time, &one);
    } else if (rotary != 4) {
        int64_t wall = 0;
        if (tc_wall_seconds(date, time, &wall) == TC_OK && wall >= 0 && wall <= static_cast<int64_t>(UINT32_MAX)) {
            current_data sample[1];
            const uint32_t first = static_cast<uint32_t>(wall);
            if (secondary)
                TC_compute_secondary_rotary_array(&g->secondary, first, 0, 1, &one, sample, table->Fixed);
            else
                TC_compute_primary_rotary_array(&g->rotary, first, 0, 1, &one, sample, table->Fixed);
            tc_NOAAPrimaryRotaryCurrent(g.get(), 0, wall, &one);
        }
    }
    std::vector<CURRENT> graph(kGraphHours * 20);
    tc_NOAACurrents(g.get(), secondary, format, date, time, kGraphHours, step, graph.data());
    DAILY_CURRENTS day{};
    tc_NOAADailyCurrents(g.get(), secondary, format, date, &day);
}

}  // namespace

// Refused items are logged; the log would be most of the run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > kMaxInput)
        return 0;
    // 0 primary tide, 1 secondary tide, 2 primary current, 3 secondary current.
    const int kind = data[0] & 3;
    const uint16_t low = static_cast<uint16_t>(data[0] >> 2 & 0x0F);
    static const int kYears[4] = {0, 25, 38, 51};
    const int dd = 1 + data[1] % 28;
    const int mm = 1 + data[1] / 28 % 12;
    const int yy = kYears[data[1] >> 6 & 3] + (data[1] >> 5 & 1);
    UT_DATETIME when{static_cast<UT_DATE>(dd * 10000 + mm * 100 + yy), static_cast<UT_TIME>((data[2] % 24) * 10000)};
    static const int16_t kSteps[8] = {1, 2, 3, 4, 5, 10, 20, 60};
    const int step = kSteps[data[2] >> 5];
    UT_DATE date = 0;
    UT_TIME time = 0;
    if (tc_SplitDateTime(&when, &date, &time, nullptr, nullptr) != TC_OK)
        return 0;

    const bool primary = kind == 0 || kind == 2;
    const bool tide = kind < 2;
    const SINT item = tide ? TC_TIDE_ITEM : TC_CURRENT_ITEM;
    std::vector<uint8_t> station;
    Store store;
    UINT32 reference = 0;
    if (primary) {
        station.assign(data + 3, data + size);
        store.items[{item, 8}] = {low, station};
    } else {
        const size_t n = std::min<size_t>(data[3], size - 4);
        station.assign(data + 4, data + 4 + n);
        std::vector<uint8_t> rest(data + 4 + n, data + size);
        if (rest.empty())
            rest = reference_of(kind, low);
        reference = kReferenceItemOffset;
        store.items[{item, 8}] = {static_cast<uint16_t>(TC_KIND_HARMONIC_SECONDARY), station};
        store.items[{item, reference}] = {low, rest};
    }
    auto table = table_for(store, 3600);
    const SINT length = static_cast<SINT>(station.size());
    const uint16_t format = primary ? low : static_cast<uint16_t>(TC_KIND_HARMONIC_SECONDARY);
    if (tide)
        predict_tide(table.get(), primary, format, date, time, step, length, reference);
    else
        predict_current(table.get(), primary, format, date, time, step, length, reference);
    return 0;
}
