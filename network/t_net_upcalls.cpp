// The networking's table of upward calls. Tests swap it while tasks run, so
// it is held in an atomic pointer and read once per call.
#include "network/t_net_upcalls.h"

#include <atomic>

namespace {

std::atomic<const NET_NAV_CALLS*> s_pNav{nullptr};

} // namespace

void T_NET_UPCALLS_vInstallNav(const NET_NAV_CALLS* pCalls) { s_pNav.store(pCalls); }

void T_NET_UPCALLS_vEnableSonar360Displays(BOOLEAN bEnable)
{
    const NET_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnEnableSonar360Displays != nullptr)
        p->pfnEnableSonar360Displays(bEnable);
}

BOOLEAN T_NET_UPCALLS_bStepChar(BOOLEAN bNext, U32 nLang, char cThis, char* pcStepped)
{
    const NET_NAV_CALLS* const p = s_pNav.load();
    char (*const pfn)(U32, char) = p == nullptr ? nullptr : bNext ? p->pfnNextChar : p->pfnPrevChar;
    if (pfn == nullptr)
        return FALSE;
    *pcStepped = pfn(nLang, cThis);
    return TRUE;
}
