// The radar's table of upward calls. Tests swap it while tasks run, so it
// is held in an atomic pointer and read once per call.
#include "radar/t_radar_upcalls.h"

#include <atomic>

namespace {

std::atomic<const RADAR_CHART_CALLS*> s_pChart{nullptr};

} // namespace

void T_RADAR_UPCALLS_vInstallChart(const RADAR_CHART_CALLS* pCalls) { s_pChart.store(pCalls); }

DRAW_FUNCTION* T_RADAR_UPCALLS_pfnChartPane(void)
{
    const RADAR_CHART_CALLS* const p = s_pChart.load();
    return p != nullptr ? p->pfnDrawChartView : nullptr;
}
