// The data store's tables of upward calls. Tests swap them while tasks run,
// so each is held in an atomic pointer and read once per call.
#include "store/h_neighbours.h"

#include <atomic>

namespace {

std::atomic<const H_SYSTEM_CALLS*> s_pSystem{nullptr};
std::atomic<const H_CHART_CALLS*> s_pChart{nullptr};

} // namespace

void H_NEIGHBOURS_vInstallSystem(const H_SYSTEM_CALLS* pCalls) { s_pSystem.store(pCalls); }

void H_NEIGHBOURS_vInstallChart(const H_CHART_CALLS* pCalls) { s_pChart.store(pCalls); }

BOOLEAN H_NEIGHBOURS_bDomesticModel(void)
{
    const H_SYSTEM_CALLS* const p = s_pSystem.load();
    return p != nullptr && p->pfnDomesticModel != nullptr && p->pfnDomesticModel() ? TRUE : FALSE;
}

void H_NEIGHBOURS_vSetupChartLayers(BOOLEAN bForce)
{
    const H_CHART_CALLS* const p = s_pChart.load();
    if (p != nullptr && p->pfnSetupLayerItems != nullptr)
        p->pfnSetupLayerItems(bForce);
}
