// The start-up and service code's table of calls to the navigation. Tests
// swap it while tasks run, so it is held in an atomic pointer and read once
// per call.
#include "system/t_system_upcalls.h"

#include <atomic>

namespace {

std::atomic<const SYSTEM_NAV_CALLS*> s_pNav{nullptr};

} // namespace

void T_SYSTEM_UPCALLS_vInstallNav(const SYSTEM_NAV_CALLS* pCalls) { s_pNav.store(pCalls); }

void T_SYSTEM_UPCALLS_vDeleteAllNavData(BOOLEAN bOverridePointOfSale)
{
    const SYSTEM_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnDeleteAllNavData != nullptr)
        p->pfnDeleteAllNavData(bOverridePointOfSale);
}

void T_SYSTEM_UPCALLS_vNavErase(void)
{
    const SYSTEM_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnNavErase != nullptr)
        p->pfnNavErase();
}

void T_SYSTEM_UPCALLS_vNavInit(void)
{
    const SYSTEM_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnNavInit != nullptr)
        p->pfnNavInit();
}
