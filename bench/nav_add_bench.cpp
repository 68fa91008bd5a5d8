// Adding 3000 waypoints one at a time, as a user marking marks or a peer
// sharing its table does, beside 3000 times one add to an empty store: each
// add compares the new waypoint with the others for duplicates and for the
// declutter tables, and that must stay close to what one add costs alone
// (within five times), not grow with the store. Own adds (with their
// waypoint file; 2900, the most the own bank takes) and peer adds (memory
// only) are timed apart; only the adds
// are timed, not the emptying of the store between them.
#include "kernel/lm_log.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <time.h>
#include <vector>

namespace {

constexpr U32 ADDS = 3000;
// The own bank keeps a few slots free around the separator of its shared
// and locked parts.
constexpr U32 OWN_ADDS = 2900;

// 3000 waypoints in a 40 km square, a few of them copies of earlier ones.
const std::vector<WAYPOINT>& waypoints(void)
{
    static std::vector<WAYPOINT> s;
    if (!s.empty())
        return s;
    std::mt19937 rng(88);
    std::uniform_int_distribution<S32> offset(0, 40000);
    for (U32 i = 0; i < ADDS; ++i) {
        WAYPOINT w{};
        if (i > 0 && i % 50 == 0) {
            w = s[rng() % i];
        } else {
            w.u8Status = WP_STATUS_PERMANENT;
            w.u8Icon = (U8)(i % 7);
            w.bWpNotShared = (U8)(i % 2); // both parts of the own bank fill
            w.u32DateTime = 1000000 + i;
            w.pt = {1200000 + offset(rng), 6100000 + offset(rng)};
            snprintf(w.sName, sizeof w.sName, "MARK%04u", i);
        }
        s.push_back(w);
    }
    return s;
}

void vEmptyStore(void)
{
    T_NAV_TWR_vClearTables();
    T_NAV_TWR_vInitialScan();
}

// A peer's record comes with its slot; into an empty store, slot 0.
S32 s32Add(const WAYPOINT& w, U32 i, bool own)
{
    return own ? T_NAV_nAddWaypoint(&w, TRUE) : T_NAV_TWR_nAddNetworkWaypoint(i, &w, 1);
}

// The host is shared: the 3000 adds are timed by the thread's processor
// time (user and system), which leaves out the waits for a core; a single
// add, far shorter than a time slice and than that clock's system call, by
// the monotonic clock.
double dThreadTime(void)
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double dWallTime(void)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void BM_AddsOneAtATime(benchmark::State& state)
{
    const bool own = state.range(0) != 0;
    const std::vector<WAYPOINT> all(waypoints().begin(), waypoints().begin() + (own ? OWN_ADDS : ADDS));
    for (auto _ : state) {
        vEmptyStore();
        const double t0 = dThreadTime();
        for (U32 i = 0; i < all.size(); ++i)
            if (s32Add(all[i], i, own) == (S32)NAV_ID_NONE)
                state.SkipWithError("an add failed");
        state.SetIterationTime(dThreadTime() - t0);
    }
    state.SetItemsProcessed(state.iterations() * (S64)all.size());
}

void BM_OneAddToAnEmptyStore(benchmark::State& state)
{
    const bool own = state.range(0) != 0;
    const std::vector<WAYPOINT> all(waypoints().begin(), waypoints().begin() + (own ? OWN_ADDS : ADDS));
    for (auto _ : state) {
        double seconds = 0;
        for (U32 i = 0; i < all.size(); ++i) {
            vEmptyStore();
            const double t0 = dWallTime();
            if (s32Add(all[i], 0, own) == (S32)NAV_ID_NONE)
                state.SkipWithError("an add failed");
            seconds += dWallTime() - t0;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * (S64)all.size());
}

// Argument: 1 own adds, 0 peer adds.
BENCHMARK(BM_AddsOneAtATime)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneAddToAnEmptyStore)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/vondrel-nav-add-bench-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root)
        return 1;
    setenv("VONDREL_ROOT", root, 1);
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueS32(FCID("SNCS"), 17, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SNCL"), 15, P_NORMAL);
    T_NAV_NVRAM_vInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
