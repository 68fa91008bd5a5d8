// "Search By Distance" over 3000 waypoint links in 300 groups of ten (1000
// waypoints, each linked in three groups: the store takes fewer than 1500
// waypoints of this unit, the rest of the table's slots holding group
// records), beside the same 3000 distances computed alone from an array of
// their positions. The walk through the groups, the match and the result
// list should stay within twice the distances. Timed: the search from its
// criteria to the shown results; not the building of the store before it.
#include "kernel/lm_log.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_actions.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <time.h>
#include <vector>

namespace {

constexpr U32 WAYPOINTS = 1000;
constexpr U32 GROUPS = 300;
constexpr U32 LINKS_PER_GROUP = 10;
constexpr U32 LINKS = GROUPS * LINKS_PER_GROUP;

double dThreadTime(void)
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

WAYPOINT tWaypoint(U32 i)
{
    WAYPOINT w{};
    w.u8Status = WP_STATUS_PERMANENT;
    w.u8Icon = (U8)(i % 7);
    w.u32DateTime = 1000000 + i;
    w.pt = {1200000 + (S32)(i * 37 % 40000), 6100000 + (S32)(i * 91 % 40000)};
    snprintf(w.sName, sizeof w.sName, "MARK%04u", i);
    return w;
}

U16 u16Group(const char* pcName, U16 u16Parent)
{
    GROUP_HEADER_V1 h{};
    h.u8Status = WP_STATUS_GROUP_HEADER;
    h.u16ParentIndex = u16Parent;
    h.u16FirstBodyIndex = NAV_ID_NONE;
    h.u32DateTime = 777;
    snprintf(h.sName, sizeof h.sName, "%s", pcName);
    return T_NAV_GROUP_DATA_nNewGroup(&h);
}

// The store: the root holding the 300 groups, each holding ten waypoints;
// the positions of the 3000 links in walk order into pts. The part that
// could not be made, or null.
const char* pcBuildStore(std::vector<POINT>* pts)
{
    T_NAV_TWR_vClearTables();
    T_NAV_TWR_vInitialScan();
    const U16 root = u16Group("Home", NAV_ID_NONE);
    if (root == NAV_ID_NONE)
        return "the root";
    T_NAV_GROUP_DATA_vSetRootGroup(root);
    T_NAV_GROUP_DATA_vSetDefaultGroupId(root);
    if (!T_NAV_GROUP_DATA_bAddShareLockBody(root))
        return "the root's locked part";
    std::vector<U16> ws;
    std::vector<POINT> at;
    T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
    for (U32 i = 0; i < WAYPOINTS; ++i) {
        const WAYPOINT w = tWaypoint(i);
        const S32 id = T_NAV_nAddWaypoint(&w, TRUE);
        if (id < 0 || id >= (S32)NAV_WAYPOINT_SLOTS)
        {
            static char s_ac[64];
            snprintf(s_ac, sizeof s_ac, "waypoint %u: %d", i, (int)id);
            return s_ac;
        }
        ws.push_back((U16)id);
        at.push_back(w.pt);
    }
    T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
    pts->clear();
    for (U32 g = 0; g < GROUPS; ++g) {
        char name[12];
        snprintf(name, sizeof name, "G%03u", g);
        const U16 id = u16Group(name, root);
        if (id == NAV_ID_NONE)
            return "a group";
        if (!T_NAV_GROUP_DATA_bAddLink(root, id))
            return "a group's link";
        for (U32 k = 0; k < LINKS_PER_GROUP; ++k) {
            const U32 w = (g * LINKS_PER_GROUP + k) % WAYPOINTS;
            if (!T_NAV_GROUP_DATA_bAddLink(id, ws[w]))
                return "a waypoint's link";
            pts->push_back(at[w]);
        }
    }
    return nullptr;
}

std::vector<POINT>& points()
{
    static std::vector<POINT> s_pts;
    return s_pts;
}

void BM_DistanceSearch(benchmark::State& state)
{
    if (const char* failed = pcBuildStore(&points())) {
        state.SkipWithError(failed);
        return;
    }
    // Every link lies within 50 km of the boat: all of them are listed.
    SEARCHBYMODE c{};
    c.uDsitanceMin = 0.0;
    c.uDsitanceMax = 1000.0;
    for (auto _ : state) {
        const double t0 = dThreadTime();
        T_NAV_GROUP_vRunSearch(&c, SEARCHBY_DISTANCE);
        state.SetIterationTime(dThreadTime() - t0);
        if (T_NAV_GROUP_pGetState()->s_u16ListCount != LINKS) {
            state.SkipWithError("the search did not list every link");
            break;
        }
    }
    T_NAV_GROUP_vExitSearch();
    state.SetItemsProcessed(state.iterations() * (S64)LINKS);
}

void BM_DistancesAlone(benchmark::State& state)
{
    if (points().size() != LINKS) {
        state.SkipWithError("no store");
        return;
    }
    for (auto _ : state) {
        const double t0 = dThreadTime();
        double sum = 0.0;
        for (const POINT& pt : points()) {
            double d = 0.0;
            T_NAV_GROUP_vCalDistance(pt, &d);
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(dThreadTime() - t0);
    }
    state.SetItemsProcessed(state.iterations() * (S64)LINKS);
}

BENCHMARK(BM_DistanceSearch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistancesAlone)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/vondrel-nav-search-bench-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root)
        return 1;
    setenv("VONDREL_ROOT", root, 1);
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    T_NAV_NVRAM_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    // The boat amid the waypoints, distances in kilometres.
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), 6120000, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ILON"), 1220000, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SUDS"), U_KM, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_NAV_GROUP_pEditState()->s_GroupMgrMode = MODE_BROWSE;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
