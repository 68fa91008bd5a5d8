// The NMEA 2000 data manager with 2000 records: a save (an update of a
// known key, as the gateway's items are) and a read by key, beside a
// std::unordered_map of the same keys under a std::mutex, the plainest
// shared map a task could use instead; both stamp a save with the kernel
// clock's tick. The keys are those of 333 data ids from six devices.
#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/nmea2ksource.h"

#include "kernel/l_clock.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr U32 NUM_RECORDS = 2000;

const std::vector<U32>& keys()
{
    static const std::vector<U32> k = [] {
        std::vector<U32> made;
        for (U32 i = 0; i < NUM_RECORDS; ++i)
            made.push_back(NMEA2K_KEY(i % 333, i / 333));
        DataMgr_bInit();
        for (U32 key : made) {
            DB_DATA_TYPE v{};
            DataMgr_bSaveData(key, D_FLOAT, &v);
        }
        return made;
    }();
    return k;
}

struct Record {
    DATA_TYPE type;
    U32 value;
    U32 stamp;
};

std::mutex s_lock;
std::unordered_map<U32, Record>& reference()
{
    static std::unordered_map<U32, Record> m = [] {
        std::unordered_map<U32, Record> made;
        for (U32 key : keys())
            made[key] = Record{D_FLOAT, 0, 0};
        return made;
    }();
    return m;
}

void BM_DataMgrSave(benchmark::State& state)
{
    const auto& k = keys();
    size_t i = 0;
    DB_DATA_TYPE v{};
    for (auto _ : state) {
        ++v.u32Val;
        benchmark::DoNotOptimize(DataMgr_bSaveData(k[i], D_FLOAT, &v));
        i = (i + 1) % k.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataMgrSave);

void BM_UnorderedMapSave(benchmark::State& state)
{
    const auto& k = keys();
    auto& m = reference();
    size_t i = 0;
    U32 v = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(s_lock);
            Record& r = m[k[i]];
            r.value = ++v;
            r.stamp = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
        }
        i = (i + 1) % k.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapSave);

void BM_DataMgrRead(benchmark::State& state)
{
    const auto& k = keys();
    size_t i = 0;
    for (auto _ : state) {
        DB_DATA_TYPE v{};
        U32 stamp = 0;
        benchmark::DoNotOptimize(DataMgr_bFetchData(k[i], nullptr, &v, &stamp));
        benchmark::DoNotOptimize(v);
        i = (i + 1) % k.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataMgrRead);

void BM_UnorderedMapRead(benchmark::State& state)
{
    const auto& k = keys();
    auto& m = reference();
    size_t i = 0;
    for (auto _ : state) {
        Record r{};
        {
            std::lock_guard<std::mutex> guard(s_lock);
            const auto it = m.find(k[i]);
            if (it != m.end())
                r = it->second;
        }
        benchmark::DoNotOptimize(r);
        i = (i + 1) % k.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapRead);

} // namespace

BENCHMARK_MAIN();
