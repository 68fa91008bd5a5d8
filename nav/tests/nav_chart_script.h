// The chart application's lake-chart answers, scripted for the navigation's
// tests: the folders of each card, the lake list, the base charts and the
// open lake chart; the store demonstration as the keys say ("CCST" 6 and
// "IPCG"); the paths the navigation points the chart at, in order, with
// whether the caller held the contour mutex 104 meanwhile.
#pragma once

#include "nav/tests/nav_chart_3d_fake.h"

#include "nav/data/t_nav_upcalls.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "kernel/l_mutex.h"
#include "kernel/l_task.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace navchart {

struct Script {
    std::mutex lock;
    std::vector<U32> folders[2];
    std::atomic<U32> lakes{0};
    std::atomic<BOOLEAN> base[2] = {FALSE, FALSE};
    std::atomic<BOOLEAN> cardOpen{FALSE};
    std::atomic<U32> reRenders{0};
    // Every lake of the list lies here, shown at this chart scale.
    POSITION lakeAt = {0.0, 0.0};
    S32 lakeScale = 0;
    // The info page's and the chart-info task's calls, as text.
    std::vector<std::string> infoCalls;
    // The lake-chart folders the navigation pointed the chart at.
    std::vector<std::pair<std::string, bool>> stevrinPaths;
};

inline void noteInfo(const std::string& s);

inline Script& script()
{
    static Script* const p = new Script;
    return *p;
}

inline const NAV_CHART_CALLS* calls()
{
    static const NAV_CHART_CALLS table = [] {
        NAV_CHART_CALLS t = {
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            [](U32 card) -> U32 {
                std::lock_guard<std::mutex> g(script().lock);
                return card < 2 ? (U32)script().folders[card].size() : 0;
            },
            [](U32 count, U32 card, U32 row) -> BOOLEAN {
                if (count == 0 || card > 1)
                    return FALSE;
                std::lock_guard<std::mutex> g(script().lock);
                const std::vector<U32>& f = script().folders[card];
                return std::find(f.begin(), f.end(), row) != f.end() ? TRUE : FALSE;
            },
            [] { return script().lakes.load(); },
            [](U32 card) -> BOOLEAN { return card < 2 ? script().base[card].load() : FALSE; },
            []() -> BOOLEAN {
                U32 state = 0;
                BOOLEAN pos = FALSE;
                return H_DATABASE_bFetchU32(FCID("CCST"), &state, nullptr, nullptr) && state == STATE_POINT_OF_SALE &&
                               H_DATABASE_bFetchBoolean(FCID("IPCG"), &pos, nullptr, nullptr) && pos
                           ? TRUE
                           : FALSE;
            },
            [] { return script().cardOpen.load(); },
            nullptr,
            nullptr,
            [](const char* pcPath) {
                const bool bUnder104 = L_MUTEX_GetOwnerTaskID(104) == L_TASK_GetID(0);
                std::lock_guard<std::mutex> g(script().lock);
                script().stevrinPaths.emplace_back(pcPath != nullptr ? std::string(pcPath, strnlen(pcPath, 8)) : "",
                                                   bUnder104);
            },
            nullptr,
            [] { ++script().reRenders; },
            nullptr,
            nullptr,
        };
        navfake3d::fill(&t);
        t.pfnLakeListRecord = [](U32 n, NAV_LAKE_RECORD* p) -> BOOLEAN {
            if (n >= script().lakes.load())
                return FALSE;
            std::lock_guard<std::mutex> g(script().lock);
            *p = NAV_LAKE_RECORD{};
            p->pcName = "LAKE";
            p->dLatitude = script().lakeAt.lat;
            p->dLongitude = script().lakeAt.lon;
            p->nChartScale = script().lakeScale;
            return TRUE;
        };
        t.pfnInfoHandleKeys = [](const MSG_KEY_CHANGE*) -> BOOLEAN { return FALSE; };
        t.pfnInfoReset = [](U32 priority) { noteInfo("info-reset " + std::to_string(priority)); };
        t.pfnAddNearestTargetVessel = [] { noteInfo("nearest-vessel-item"); };
        t.pfnHandlePortInfoMenu = [](const POINT* pt, const POSITION*) {
            noteInfo("port-info " + std::to_string(pt->x) + " " + std::to_string(pt->y));
        };
        return t;
    }();
    return &table;
}

inline void install() { T_NAV_UPCALLS_vInstallChart(calls()); }

// The lake-chart folders set since the last forget, and whether 104 was
// held at each.
inline std::vector<std::pair<std::string, bool>> stevrinPaths()
{
    std::lock_guard<std::mutex> g(script().lock);
    return script().stevrinPaths;
}

inline void forgetStevrinPaths()
{
    std::lock_guard<std::mutex> g(script().lock);
    script().stevrinPaths.clear();
}

inline void noteInfo(const std::string& s)
{
    std::lock_guard<std::mutex> g(script().lock);
    script().infoCalls.push_back(s);
}

// The info calls since the last forget.
inline std::vector<std::string> infoCalls()
{
    std::lock_guard<std::mutex> g(script().lock);
    return script().infoCalls;
}

// The chart's re-renders asked for since the process started.
inline U32 reRenders() { return script().reRenders.load(); }

inline void setFolders(U32 card, const std::vector<U32>& rows)
{
    std::lock_guard<std::mutex> g(script().lock);
    if (card < 2)
        script().folders[card] = rows;
}

inline void setLakes(U32 count, POSITION at, S32 scale)
{
    {
        std::lock_guard<std::mutex> g(script().lock);
        script().lakeAt = at;
        script().lakeScale = scale;
    }
    script().lakes.store(count);
}

inline void forget()
{
    setFolders(0, {});
    setFolders(1, {});
    script().lakes.store(0);
    script().base[0].store(FALSE);
    script().base[1].store(FALSE);
    script().cardOpen.store(FALSE);
    std::lock_guard<std::mutex> g(script().lock);
    script().infoCalls.clear();
    script().lakeAt = POSITION{0.0, 0.0};
    script().lakeScale = 0;
}

} // namespace navchart
