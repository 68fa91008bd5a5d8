// "Select All and Share" of a locked store of 3000 waypoint links (300
// locked groups of ten, over 500 waypoints each linked in six groups: the
// table could not hold 3000 waypoints and their copies at once), with the
// pause between items off, beside 3000 waypoints added to an empty store.
// The share searches the table for a twin of every waypoint it copies and
// copies every group; it should stay within three times the adds. Timed:
// the conversion with the bulk flag and the separator off, the recounts
// and the collection; not the busy notice nor the list's rebuild, and not
// the building of the store before it.
#include "kernel/lm_log.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_share.h"
#include "store/h_database.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <time.h>
#include <vector>

namespace {

constexpr U32 ADDS = 3000;
constexpr U32 WAYPOINTS = 500;
constexpr U32 GROUPS = 300;
constexpr U32 LINKS_PER_GROUP = 10;

double dThreadTime(void)
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

WAYPOINT tWaypoint(U32 i, bool bLocked)
{
    WAYPOINT w{};
    w.u8Status = WP_STATUS_PERMANENT;
    w.bWpNotShared = bLocked ? 1 : 0;
    w.u8Icon = (U8)(i % 7);
    w.u32DateTime = 1000000 + i;
    w.pt = {1200000 + (S32)(i * 37 % 40000), 6100000 + (S32)(i * 91 % 40000)};
    snprintf(w.sName, sizeof w.sName, "MARK%04u", i);
    return w;
}

void vEmptyStore(void)
{
    T_NAV_TWR_vClearTables();
    T_NAV_TWR_vInitialScan();
}

U16 u16Group(const char* pcName, U16 u16Parent, bool bLocked)
{
    GROUP_HEADER_V1 h{};
    h.u8Status = WP_STATUS_GROUP_HEADER;
    h.bWpNotShared = bLocked ? 1 : 0;
    h.u16ParentIndex = u16Parent;
    h.u16FirstBodyIndex = NAV_ID_NONE;
    h.u32DateTime = 777;
    snprintf(h.sName, sizeof h.sName, "%s", pcName);
    return T_NAV_GROUP_DATA_nNewGroup(&h);
}

// The locked store, its root as the start-up builds it. FALSE when a part
// of it could not be made.
bool bBuildLockedStore(void)
{
    vEmptyStore();
    const U16 root = u16Group("Home", NAV_ID_NONE, false);
    if (root == NAV_ID_NONE)
        return false;
    T_NAV_GROUP_DATA_vSetRootGroup(root);
    T_NAV_GROUP_DATA_vSetDefaultGroupId(root);
    if (!T_NAV_GROUP_DATA_bAddShareLockBody(root))
        return false;
    std::vector<U16> ws;
    for (U32 i = 0; i < WAYPOINTS; ++i) {
        const WAYPOINT w = tWaypoint(i, true);
        const S32 id = T_NAV_nAddWaypoint(&w, TRUE);
        if (id < 0 || id >= (S32)NAV_WAYPOINT_SLOTS)
            return false;
        ws.push_back((U16)id);
    }
    for (U32 g = 0; g < GROUPS; ++g) {
        char name[12];
        snprintf(name, sizeof name, "G%03u", g);
        const U16 id = u16Group(name, root, true);
        if (id == NAV_ID_NONE || !T_NAV_GROUP_DATA_bAddLink(root, id))
            return false;
        for (U32 k = 0; k < LINKS_PER_GROUP; ++k)
            if (!T_NAV_GROUP_DATA_bAddLink(id, ws[(g * LINKS_PER_GROUP + k) % WAYPOINTS]))
                return false;
    }
    return true;
}

void BM_SelectAllShare(benchmark::State& state)
{
    T_NAV_GROUP_vSetChangeAllPauseMs(0);
    for (auto _ : state) {
        if (!bBuildLockedStore()) {
            state.SkipWithError("the store could not be built");
            break;
        }
        const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
        const double t0 = dThreadTime();
        T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
        T_NAV_TWR_bDisableShareLockSeperator(TRUE);
        const S32 result = T_NAV_GROUP_s32ChangeAllItemShareOrHide(root, CHANGE_ITEM_TO_SHARE);
        T_NAV_TWR_bDisableShareLockSeperator(FALSE);
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(root);
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
        state.SetIterationTime(dThreadTime() - t0);
        if (result < 0)
            state.SkipWithError("the share ran out of slots");
    }
    state.SetItemsProcessed(state.iterations() * (S64)(GROUPS * LINKS_PER_GROUP));
}

void BM_AddWaypoints(benchmark::State& state)
{
    std::vector<WAYPOINT> all;
    for (U32 i = 0; i < ADDS - 100; ++i)
        all.push_back(tWaypoint(i, i % 2 != 0));
    for (auto _ : state) {
        vEmptyStore();
        const double t0 = dThreadTime();
        for (const WAYPOINT& w : all)
            if (T_NAV_nAddWaypoint(&w, TRUE) == (S32)NAV_ID_NONE)
                state.SkipWithError("an add failed");
        state.SetIterationTime((dThreadTime() - t0) * ADDS / all.size());
    }
    state.SetItemsProcessed(state.iterations() * (S64)ADDS);
}

BENCHMARK(BM_SelectAllShare)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddWaypoints)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/vondrel-nav-share-bench-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root)
        return 1;
    setenv("VONDREL_ROOT", root, 1);
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    T_NAV_NVRAM_vInit();
    // The manager's copies, as the composition root installs them, in
    // browse mode.
    static NAV_MANAGER_CALLS manager{};
    manager.pfnCopyContentForAddLink = T_NAV_GROUP_u16CopyContentForAddLink;
    T_NAV_UPCALLS_vInstallManager(&manager);
    T_NAV_TWR_HOOKS hooks = *T_NAV_TWR_pGetHooks();
    hooks.pfnFindWaypoint = T_NAV_GROUP_u16FindWaypoint;
    T_NAV_TWR_vInstallHooks(&hooks);
    T_NAV_GROUP_pEditState()->s_GroupMgrMode = MODE_BROWSE;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
