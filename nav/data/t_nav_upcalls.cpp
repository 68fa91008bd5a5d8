// The navigation data's table of calls to the core. Tests swap it while
// tasks run, so it is held in an atomic pointer.
#include "nav/data/t_nav_upcalls.h"

#include <atomic>

namespace {

std::atomic<const NAV_CORE_CALLS*> s_pCore{nullptr};

} // namespace

void T_NAV_UPCALLS_vInstallCore(const NAV_CORE_CALLS* pCalls) { s_pCore.store(pCalls); }

TRACK* T_NAV_UPCALLS_pCurrentTrack(void)
{
    const NAV_CORE_CALLS* const p = s_pCore.load();
    return p != nullptr && p->pfnCurrentTrack != nullptr ? p->pfnCurrentTrack() : nullptr;
}
