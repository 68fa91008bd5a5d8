// The NMEA code's tables of upward calls. Tests swap them while tasks run,
// so each is held in an atomic pointer and read once per call.
#include "nmea/t_nmea_upcalls.h"

#include <atomic>

namespace {

// Forwards the NMEA code's requests to installed tables and gives a default answer where a table
// or entry is missing. Each wrapper loads its pointer once into a local and both tests and calls
// through that, so a swap in between cannot put null behind a passed test. Only the navigation
// table is handed out whole, leaving those tests to its caller.
std::atomic<const NMEA_NAV_CALLS*> s_pNav{nullptr};
std::atomic<const NMEA_CARD_CALLS*> s_pCard{nullptr};
std::atomic<const NMEA_SONAR_CALLS*> s_pSonar{nullptr};
std::atomic<const NMEA_GAUGES_CALLS*> s_pGauges{nullptr};

} // namespace

// A task that loaded the previous table may still be calling through it after this returns, so the
// old table must stay alive.
void T_NMEA_UPCALLS_vInstallNav(const NMEA_NAV_CALLS* pCalls) { s_pNav.store(pCalls); }
void T_NMEA_UPCALLS_vInstallCard(const NMEA_CARD_CALLS* pCalls) { s_pCard.store(pCalls); }
void T_NMEA_UPCALLS_vInstallSonar(const NMEA_SONAR_CALLS* pCalls) { s_pSonar.store(pCalls); }
void T_NMEA_UPCALLS_vInstallGauges(const NMEA_GAUGES_CALLS* pCalls) { s_pGauges.store(pCalls); }

const NMEA_NAV_CALLS* T_NMEA_UPCALLS_pNav(void) { return s_pNav.load(); }

int T_NMEA_UPCALLS_nFindMMCSlot(int nCardIndex)
{
    const NMEA_CARD_CALLS* const p = s_pCard.load();
    // Without the entry, card index 2 gives slot 2.
    return p != nullptr && p->pfnFindMMCSlot != nullptr ? p->pfnFindMMCSlot(nCardIndex) : nCardIndex;
}

CARD_PRESENT T_NMEA_UPCALLS_eReadMMCCardType(int nSlot)
{
    const NMEA_CARD_CALLS* const p = s_pCard.load();
    return p != nullptr && p->pfnReadMMCCardType != nullptr ? p->pfnReadMMCCardType(nSlot) : NO_CARD_PRESENT;
}

BOOLEAN T_NMEA_UPCALLS_bGetVolumeInfo(int nSlot, VOL_INFO* pInfo)
{
    const NMEA_CARD_CALLS* const p = s_pCard.load();
    // On the fallback path pInfo is left unwritten, so read it only after TRUE.
    return p != nullptr && p->pfnGetVolumeInfoFromDeviceIndex != nullptr &&
                   p->pfnGetVolumeInfoFromDeviceIndex(nSlot, pInfo)
               ? TRUE
               : FALSE;
}

const TEXT_TABLE* T_NMEA_UPCALLS_pAccessoriesTab(void)
{
    const NMEA_SONAR_CALLS* const p = s_pSonar.load();
    // Null also results when an installed table's own field is null.
    return p != nullptr ? p->pAccessoriesTab : nullptr;
}

void T_NMEA_UPCALLS_vUpdateViewData(U32 u32Key, const DB_DATA_TYPE* pValue)
{
    const NMEA_GAUGES_CALLS* const p = s_pGauges.load();
    if (p != nullptr && p->pfnUpdateData != nullptr)
        p->pfnUpdateData(u32Key, pValue);
}

const float* T_NMEA_UPCALLS_pDataOffsets(void)
{
    const NMEA_GAUGES_CALLS* const p = s_pGauges.load();
    return p != nullptr && p->pfnGetDataOffsetArray != nullptr ? p->pfnGetDataOffsetArray() : nullptr;
}
