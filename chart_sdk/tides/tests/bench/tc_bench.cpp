// A station of 150 constituents: 100 samples ten minutes apart from the
// fixed-point engine (node factors refreshed every 1800 s as in a series),
// beside a double-precision sum of the same prepared constituents with libm
// cosines, in the same run.
#include "chart_sdk/tides/tc_noaa.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kSamples = 100;
constexpr uint32_t kStart = 790000000u;  // early 2025 in engine time

struct Station {
    std::vector<tide_component> list;
    TIDE_DATA data{};
    Station()
    {
        for (int k = 0; k < TC_MAX_COMPONENTS; ++k) {
            int row = k % TC_CONSTITUENT_COUNT;
            if (constituent_table[row].N <= 1)
                row = 0;
            list.push_back({static_cast<fixed>((k * 7919) & 0xFFFF), static_cast<uint16_t>(5 + (k * 37) % 200),
                            static_cast<uint16_t>(row)});
        }
        data = {1500, TC_MAX_COMPONENTS, list.data(), 0, 0};
    }
};

void BM_FixedPointSeries(benchmark::State& state)
{
    Station s;
    int32_t out[kSamples];
    for (auto _ : state) {
        compute_primary_tide_array(&s.data, kStart, 600, kSamples, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_FixedPointSeries);

void BM_DoubleReference(benchmark::State& state)
{
    Station s;
    prepared_component c[TC_MAX_COMPONENTS];
    compute_local_tide_data(&s.data, c, kStart);
    std::vector<double> amplitude, phase, speed;
    for (int k = 0; k < TC_MAX_COMPONENTS; ++k) {
        const constituent& r = constituent_table[s.list[k].index];
        amplitude.push_back(c[k].amplitude / 65536.0);
        phase.push_back(2 * M_PI * c[k].phase / 65536.0);
        speed.push_back(2 * M_PI * std::ldexp(1.0, static_cast<int>(r.e)) / r.N);
    }
    double out[kSamples];
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            double t = kStart + 600.0 * i, sum = 1500.0;
            for (int k = 0; k < TC_MAX_COMPONENTS; ++k)
                sum += amplitude[k] * std::cos(speed[k] * t + phase[k]);
            out[i] = sum;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DoubleReference);

}  // namespace

BENCHMARK_MAIN();
