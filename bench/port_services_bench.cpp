// The planar nearest-sites search of the port-services readers over 10,000
// sites of a port-services file that the chart block cache holds, beside
// the same search over the same sites in an in-memory array, in the same
// run. The readers read each field through the cache; they should stay
// within four times the array's time.
#include "chart/u_chart_cache.h"
#include "chart_sdk/port_services/bp_table.h"
#include "kernel/lm_log.h"
#include "testing/t_portdata.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SITES = 10000;
constexpr SINT NEAREST = 5;
const char* const kUnitPath = "/mnt/mmc0/SITES.BP2";

std::string s_root;
BPTABLE s_table;

struct ArraySite {
    S32 x;
    S32 y;
    U16 flags;
    S32 code;
};
std::vector<ArraySite> s_array; // in x order, as the geographic index

void BENCH_vRemoveRoot(void)
{
    unlink((s_root + kUnitPath).c_str());
    rmdir((s_root + "/mnt/mmc0").c_str());
    rmdir((s_root + "/mnt").c_str());
    rmdir(s_root.c_str());
}

vt::portdata::Medium BENCH_medium()
{
    vt::portdata::Medium m;
    U32 seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < SITES; ++i) {
        vt::portdata::Site s;
        s.name = "Site " + std::to_string(i);
        s.x = (S32)(next() % 4000000) - 2000000;
        s.y = (S32)(next() % 4000000) + 4000000;
        s.qualifier = i % 7 == 0 ? 5 : 1;
        m.sites.push_back(s);
    }
    return m;
}

void BENCH_vSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        opt_nolog = TRUE;
        char folder[] = "/tmp/vondrel-port-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            abort();
        s_root = folder;
        setenv("VONDREL_ROOT", folder, 1);
        mkdir((s_root + "/mnt").c_str(), 0777);
        mkdir((s_root + "/mnt/mmc0").c_str(), 0777);
        atexit(BENCH_vRemoveRoot);
        const vt::portdata::Medium m = BENCH_medium();
        const std::vector<U8> bytes = vt::portdata::write(m, vt::portdata::Form::Separate);
        FILE* f = fopen((s_root + kUnitPath).c_str(), "wb");
        if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            abort();
        fclose(f);
        U_CHART_CACHE_vInit();
        const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, kUnitPath, CHART_FILETYPE_BP2);
        if (id == U_CHART_CACHE_NO_FILE)
            abort();
        bp_ResetBPTable(&s_table);
        bp_SetBluePagesStatus(&s_table, 3, 0);
        // Reads of the file written above do not fail: no recovery point.
        if (bp_ReadBPTableAddr(&s_table, (SINT)id) != BP_OK ||
            bp_SetSiteFilters(&s_table, PORT, ALL_SITES, nullptr) != BP_OK)
            abort();
        for (int i = 0; i < SITES; ++i) {
            const vt::portdata::Site& s = m.sites[(size_t)i];
            s_array.push_back({s.x, s.y, (U16)(vt::portdata::kindCode(s.qualifier) << 5), i + 1});
        }
        std::stable_sort(s_array.begin(), s_array.end(),
                         [](const ArraySite& a, const ArraySite& b) { return a.x < b.x; });
    });
}

// The same search over the array: kind filter (ports), planar distance
// with the short way across 180 degrees, n slots by insertion.
void BENCH_vArrayClosest(S32 qx, S32 qy, SINT* list)
{
    struct Slot {
        double d;
        S32 code;
    } slots[NEAREST];
    for (Slot& s : slots)
        s = {1606133867560000.0, 0};
    SINT accepted = 0;
    for (const ArraySite& s : s_array) {
        if ((s.flags & 0xFE0) != 0)
            continue;
        const double dy = (double)qy - s.y;
        double dx = (double)qx - s.x;
        if (((qx < 0) != (s.x < 0)) && (dx > 20038300 || dx < -20038300))
            dx = 40076600 - (dx < 0 ? -dx : dx);
        const double d = dx * dx + dy * dy;
        SINT k = 0;
        while (k < NEAREST && slots[k].d <= d)
            ++k;
        if (k == NEAREST)
            continue;
        for (SINT j = NEAREST - 1; j > k; --j)
            slots[j] = slots[j - 1];
        slots[k] = {d, s.code};
        ++accepted;
    }
    list[0] = accepted < NEAREST ? accepted : NEAREST;
    for (SINT k = 0; k < list[0]; ++k)
        list[1 + k] = slots[k].code;
}

void BM_PlanarClosestThroughCache(benchmark::State& state)
{
    BENCH_vSetUp();
    SINT list[1 + NEAREST];
    S32 q = 0;
    for (auto _ : state) {
        if (bp_SmartGetClosestPortCodes(&s_table, q, 6000000, list, NEAREST) != BP_OK)
            abort();
        benchmark::DoNotOptimize(list);
        q = (q + 7919) % 1000000;
    }
    state.SetItemsProcessed(state.iterations() * SITES);
}
BENCHMARK(BM_PlanarClosestThroughCache);

void BM_PlanarClosestInArray(benchmark::State& state)
{
    BENCH_vSetUp();
    SINT list[1 + NEAREST];
    S32 q = 0;
    for (auto _ : state) {
        BENCH_vArrayClosest(q, 6000000, list);
        benchmark::DoNotOptimize(list);
        q = (q + 7919) % 1000000;
    }
    state.SetItemsProcessed(state.iterations() * SITES);
}
BENCHMARK(BM_PlanarClosestInArray);

// Both searches give the same sites.
void BM_SameAnswer(benchmark::State& state)
{
    BENCH_vSetUp();
    SINT a[1 + NEAREST], b[1 + NEAREST];
    for (auto _ : state) {
        bp_SmartGetClosestPortCodes(&s_table, 123456, 6000000, a, NEAREST);
        BENCH_vArrayClosest(123456, 6000000, b);
        for (SINT k = 0; k <= a[0]; ++k)
            if (a[k] != b[k])
                abort();
    }
}
BENCHMARK(BM_SameAnswer)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
