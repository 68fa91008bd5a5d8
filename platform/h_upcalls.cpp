// The drivers' tables of upward calls. Tests swap them while tasks run, so
// each is held in an atomic pointer and read once per call.
#include "platform/h_upcalls.h"

#include <atomic>

namespace {

std::atomic<const PLATFORM_NAV_CALLS*> s_pNav{nullptr};
std::atomic<const PLATFORM_CHART_CALLS*> s_pChart{nullptr};

} // namespace

void H_UPCALLS_vInstallNav(const PLATFORM_NAV_CALLS* pCalls) { s_pNav.store(pCalls); }

void H_UPCALLS_vInstallChart(const PLATFORM_CHART_CALLS* pCalls) { s_pChart.store(pCalls); }

BOOLEAN H_UPCALLS_bBirdsEyeViewShown(void)
{
    const PLATFORM_NAV_CALLS* const p = s_pNav.load();
    return p != nullptr && p->pfnBirdsEyeViewShown != nullptr && p->pfnBirdsEyeViewShown() ? TRUE : FALSE;
}

void H_UPCALLS_vDumpActiveDisplayBuffer(U32* pu32Buffer)
{
    const PLATFORM_CHART_CALLS* const p = s_pChart.load();
    if (p != nullptr && p->pfnDumpActiveDisplayBuffer != nullptr)
        p->pfnDumpActiveDisplayBuffer(pu32Buffer);
}
