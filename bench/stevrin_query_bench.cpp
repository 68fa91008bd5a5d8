// The trolling-motor remote's waypoint query over a full store, 3,000 own
// and 9,000 peer waypoints within range (RES_NAV_DATA held for the scan and
// the sort), beside std::sort of the same entries by the same key. Each
// reports its time per waypoint (the "per_waypoint" counter, in seconds).
#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "trolling/t_stevrin_exchange.h"
#include "trolling/t_stevrin_rx.h"
#include "util/u_convert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The bench's unit root, removed when the program ends.
std::string s_root;
// atexit takes a function without arguments, so the path is a global. The string is constructed
// before the handler is registered, so at exit the handler runs before the string is destroyed.
void removeRoot(void) { std::filesystem::remove_all(s_root); }

constexpr U32 OWN = 3000;
constexpr U32 PEER_BANKS = 3;
// 3,000 own and 3 times 3,000 peer waypoints make 12,000.
constexpr U32 TOTAL = OWN + PEER_BANKS * 3000;
// Scale from the coordinates used here to the integers in a query: -93.0 becomes -558,000,000 and
// 45.0 becomes 270,000,000, both well within an S32.
constexpr double WIRE = 6000000.0;

// What the store took (a few of the random names and points repeat).
U32 s_nStored = 0;

// An entry refers to its waypoint by index, so the name is copied beside it. The reference sort
// can then compare names without going back to the store.
struct Keyed {
    char acName[WAYPOINT_NAME_CHARS];
    ST_WAYPT_ENTRY e;
};

// The query is centred on the point around which setUp scatters the waypoints. Only the sort order
// differs between calls.
GMSG_STEVRIN_QUERY query(U8 u8Sort)
{
    GMSG_STEVRIN_QUERY q = {};
    q.u16range = 60000;
    q.u8SortOrder = u8Sort;
    q.u8typeMask = 3;
    q.s32coordX = (S32)(-93.0 * WIRE);
    q.s32coordY = (S32)(45.0 * WIRE);
    return q;
}

// Fills the store on the first call and returns the same list afterwards, so both benchmarks work
// on the same waypoints whichever runs first.
const std::vector<Keyed>& setUp()
{
    static const std::vector<Keyed> keyed = [] {
        // The own waypoints are written to the unit's flash folders.
        char acRoot[] = "/tmp/vondrel-stevrin-query-bench-XXXXXX";
        if (mkdtemp(acRoot) != nullptr) {
            // The root must be set before the tree is made and the navigation store started, or
            // the waypoints would not go to the temporary folder.
            setenv("VONDREL_ROOT", acRoot, 1);
            s_root = acRoot;
            atexit(removeRoot);
        }
        L_ROOT_vMakeTree();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        opt_nolog = TRUE;
        T_NAV_NVRAM_vInit();
        T_NAV_TWR_vClearTables();
        T_NAV_TWR_vInitialScan();
        // A fixed seed, so each run of the program stores the same set.
        std::mt19937 rng(138);
        std::uniform_real_distribution<double> d(-0.2, 0.2);
        // The number i sets the time and the sharing flag; position and name come from the shared
        // generator. Own waypoints use 0 to 2999 and bank 1 starts at 3000, so no two get the same
        // time.
        auto make = [&](U32 i) {
            WAYPOINT w = {};
            w.u8Status = WP_STATUS_PERMANENT;
            w.u8Icon = 3;
            w.bWpNotShared = (U8)(i % 2); // both parts of the own bank fill
            w.u32DateTime = 1000 + i;
            U_STEVRIN_MSG_bWireToPoint((S32)((-93.0 + d(rng)) * WIRE), (S32)((45.0 + d(rng)) * WIRE), &w.pt);
            snprintf(w.sName, sizeof w.sName, "W%06u", (unsigned)(rng() % 1000000));
            return w;
        };
        U32& nStored = s_nStored;
        for (U32 i = 0; i < OWN; ++i) {
            const WAYPOINT w = make(i);
            // 0xFFFF is counted as not stored, as is a negative result for a peer waypoint below.
            // The count is what the query is later checked against.
            nStored += T_NAV_u16WaypointAdd(&w, TRUE, FALSE) != 0xFFFF ? 1 : 0;
        }
        for (U32 bank = 1; bank <= PEER_BANKS; ++bank)
            for (U32 s = 0; s < 3000; ++s) {
                const WAYPOINT w = make(bank * 3000 + s);
                nStored += T_NAV_TWR_nAddNetworkWaypoint(s, &w, (S32)bank) >= 0 ? 1 : 0;
            }

        // One query through the code under test collects the entries for the reference sort. They
        // are copied, so later queries cannot change them.
        const GMSG_STEVRIN_QUERY q = query(STEVRIN_SORT_DISTANCE);
        T_STEVRIN_u32RunWaypointQuery(0, &q);
        std::vector<Keyed> v;
        for (const ST_WAYPT_ENTRY& e : T_STEVRIN_vQueryEntries(0)) {
            Keyed k = {};
            memcpy(k.acName, T_NAV_pGetWaypoint(e.u16Index)->sName, WAYPOINT_NAME_CHARS);
            k.e = e;
            v.push_back(k);
        }
        return v;
    }();
    return keyed;
}

void BM_WaypointQuery(benchmark::State& state)
{
    setUp();
    const GMSG_STEVRIN_QUERY q = query((U8)state.range(0));
    U32 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = T_STEVRIN_u32RunWaypointQuery(0, &q));
    // A query that misses stored waypoints, or a store short by more than 1% (under 11,880), is
    // reported as an error, since its time per waypoint would mislead.
    if (n != s_nStored || n < TOTAL - TOTAL / 100) {
        char ac[64];
        snprintf(ac, sizeof ac, "%u of %u waypoints found", (unsigned)n, (unsigned)s_nStored);
        state.SkipWithError(ac);
    }
    // The rate is n times the iterations divided by the time, then inverted to seconds per
    // waypoint. For example, 12,000 waypoints in 6 ms give 0.5 microseconds.
    state.counters["per_waypoint"] = benchmark::Counter(
        (double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StdSortSameEntries(benchmark::State& state)
{
    const std::vector<Keyed>& keyed = setUp();
    const bool bByName = state.range(0) == STEVRIN_SORT_NAME;
    for (auto _ : state) {
        // Copying and shuffling are not timed. The list was gathered by a distance query, so
        // without the shuffle that sort could start on ordered data. The generator is seeded anew
        // each time, so every iteration sorts the same permutation.
        state.PauseTiming();
        std::vector<Keyed> v = keyed;
        std::shuffle(v.begin(), v.end(), std::mt19937(7));
        state.ResumeTiming();
        if (bByName)
            std::sort(v.begin(), v.end(), [](const Keyed& a, const Keyed& b) {
                // Bounded by the field width, because the name was copied as a fixed block of that
                // many characters.
                return strncmp(a.acName, b.acName, WAYPOINT_NAME_CHARS) < 0;
            });
        else
            std::sort(v.begin(), v.end(),
                      [](const Keyed& a, const Keyed& b) { return a.e.u16Distance < b.e.u16Distance; });
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["per_waypoint"] = benchmark::Counter(
        (double)keyed.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// Each benchmark runs once per sort order, and the argument arrives as state.range(0).
BENCHMARK(BM_WaypointQuery)->Arg(STEVRIN_SORT_DISTANCE)->Arg(STEVRIN_SORT_NAME)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortSameEntries)->Arg(STEVRIN_SORT_DISTANCE)->Arg(STEVRIN_SORT_NAME)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
