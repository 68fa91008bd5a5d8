// The card code's table of calls to the navigation. Tests swap it while
// tasks run, so it is held in an atomic pointer and read once per call.
#include "media/t_mmc_upcalls.h"

#include <atomic>

namespace {

// Passes the card code's requests on to the navigation, or does nothing where the table or the
// entry is null. Each forwarder tests and calls through one local copy of the pointer, so a swap
// between the two cannot put a null in place of the table it tested.
std::atomic<const MMC_NAV_CALLS*> s_pNav{nullptr};

} // namespace

// Does not wait for calls in progress: one that has already loaded the old table goes on using it.
void T_MMC_UPCALLS_vInstallNav(const MMC_NAV_CALLS* pCalls) { s_pNav.store(pCalls); }

void T_MMC_UPCALLS_vExportAll(void)
{
    const MMC_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnExportAll != nullptr)
        p->pfnExportAll();
}

void T_MMC_UPCALLS_vExportSelected(void)
{
    const MMC_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnExportSelected != nullptr)
        p->pfnExportSelected();
}

void T_MMC_UPCALLS_vImportFromMMC(S32 nDeviceID)
{
    const MMC_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnImportFromMMC != nullptr)
        p->pfnImportFromMMC(nDeviceID);
}

void T_MMC_UPCALLS_vRecordingMark(const char* pcName, U8 u8Icon)
{
    const MMC_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnRecordingMark != nullptr)
        p->pfnRecordingMark(pcName, u8Icon);
}

void T_MMC_UPCALLS_vSnapshotMark(void)
{
    const MMC_NAV_CALLS* const p = s_pNav.load();
    if (p != nullptr && p->pfnSnapshotMark != nullptr)
        p->pfnSnapshotMark();
}

void T_MMC_UPCALLS_vSnapshotNamedMark(const char* pcName, U8 u8Icon, POINT* pPosition, BOOLEAN* pbValid)
{
    const MMC_NAV_CALLS* const p = s_pNav.load();
    // Without a handler neither output is written, so the caller must set *pbValid beforehand.
    if (p != nullptr && p->pfnSnapshotNamedMark != nullptr)
        p->pfnSnapshotNamedMark(pcName, u8Icon, pPosition, pbValid);
}

BOOLEAN T_MMC_UPCALLS_bChartViewShown(void)
{
    const MMC_NAV_CALLS* const p = s_pNav.load();
    // The tests run left to right, so the call is reached only through a present entry.
    return p != nullptr && p->pfnChartViewShown != nullptr && p->pfnChartViewShown() ? TRUE : FALSE;
}
