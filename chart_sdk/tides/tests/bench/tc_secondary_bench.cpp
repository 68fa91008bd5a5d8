// A day of high and low waters (five events from a quarter of an hour
// before midnight) at a secondary station, its ring of twelve primary
// extremes included, beside the same day at its primary, in the same run.
#include "chart_sdk/tides/tc_second.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t kDay = 794793600u + 946684800u - 900u;  // 2025-03-10, caller time

// A station of 37 constituents of falling amplitude.
struct Station {
    std::vector<tide_component> list;
    TIDE_DATA data{};
    SECONDARY_TIDE_DATA secondary{};
    Station()
    {
        for (int row = 0; row < 37; ++row)
            list.push_back({static_cast<fixed>((row * 7919) & 0xFFFF), static_cast<uint16_t>(1200 / (row + 1)),
                            static_cast<uint16_t>(row)});
        data = {1500, static_cast<int32_t>(list.size()), list.data(), 0, 0};
        secondary = {&data, 900, 100, 0x12000, -1200, -50, 0xE000, 0, 0};
    }
};

void BM_PrimaryDayOfEvents(benchmark::State& state)
{
    Station s;
    std::vector<fixed> ratios(512);
    TIDE out[5];
    for (auto _ : state) {
        TC_next_primary_tides(&s.data, kDay, out, 5, ratios.data());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PrimaryDayOfEvents);

void BM_SecondaryDayOfEvents(benchmark::State& state)
{
    Station s;
    std::vector<fixed> ratios(512);
    TIDE out[5];
    for (auto _ : state) {
        TC_next_secondary_tides(&s.secondary, kDay, out, 5, ratios.data());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SecondaryDayOfEvents);

}  // namespace

BENCHMARK_MAIN();
