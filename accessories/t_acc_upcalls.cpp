// The accessories' tables of upward calls. Tests swap them while tasks run,
// so each is held in an atomic pointer and read once per call.
#include "accessories/t_acc_upcalls.h"

#include <atomic>

namespace {

// Routes calls from the accessory code to functions that other parts of the program supply at run
// time. Each neighbour has one atomic pointer to a table; an install function stores it, and the
// wrappers fetch a single entry through the shared template and use it only if it is not null. A
// table may therefore be missing, or be filled in only partly, without its callers having to
// check.
std::atomic<const ACC_SONAR_CALLS*> s_pSonar{nullptr};
std::atomic<const ACC_CHART_CALLS*> s_pChart{nullptr};
std::atomic<const ACC_NAV_CALLS*> s_pNav{nullptr};
std::atomic<const ACC_RADAR_CALLS*> s_pRadar{nullptr};
std::atomic<const ACC_TROLLING_CALLS*> s_pTrolling{nullptr};
std::atomic<const ACC_NETWORK_CALLS*> s_pNetwork{nullptr};
std::atomic<const ACC_APP_CALLS*> s_pApp{nullptr};

// Entry m of the installed table, or null (no table or no entry).
template <typename T, typename M> M entry(const std::atomic<const T*>& table, M T::*m)
{
    // One load serves both the null test and the read; loading twice could find a table the first
    // time and null the second.
    const T* const p = table.load();
    return p != nullptr ? p->*m : nullptr;
}

} // namespace

// Replaces the pointer without waiting for calls under way: a wrapper that has already fetched its
// entry still runs the old function after this returns.
void T_ACC_UPCALLS_vInstallSonar(const ACC_SONAR_CALLS* pCalls) { s_pSonar.store(pCalls); }
void T_ACC_UPCALLS_vInstallChart(const ACC_CHART_CALLS* pCalls) { s_pChart.store(pCalls); }
void T_ACC_UPCALLS_vInstallNav(const ACC_NAV_CALLS* pCalls) { s_pNav.store(pCalls); }
void T_ACC_UPCALLS_vInstallRadar(const ACC_RADAR_CALLS* pCalls) { s_pRadar.store(pCalls); }
void T_ACC_UPCALLS_vInstallTrolling(const ACC_TROLLING_CALLS* pCalls) { s_pTrolling.store(pCalls); }
void T_ACC_UPCALLS_vInstallNetwork(const ACC_NETWORK_CALLS* pCalls) { s_pNetwork.store(pCalls); }
void T_ACC_UPCALLS_vInstallApp(const ACC_APP_CALLS* pCalls) { s_pApp.store(pCalls); }

void T_ACC_UPCALLS_vUpdateToneState(BOOLEAN bComplete)
{
    // The entry is kept in a local, so the function tested is the one called, even if the table is
    // swapped in between.
    if (auto f = entry(s_pSonar, &ACC_SONAR_CALLS::pfnUpdateToneState))
        f(bComplete);
}

void T_ACC_UPCALLS_vDeploy(void)
{
    if (auto f = entry(s_pSonar, &ACC_SONAR_CALLS::pfnDeploy))
        f();
}

void T_ACC_UPCALLS_vRetract(void)
{
    if (auto f = entry(s_pSonar, &ACC_SONAR_CALLS::pfnRetract))
        f();
}

void T_ACC_UPCALLS_vToggleRecording(void)
{
    if (auto f = entry(s_pSonar, &ACC_SONAR_CALLS::pfnToggleRecording))
        f();
}

// These two entries are data rather than functions; the same template returns the pointer as it
// stands, or null.
const TEXT_TABLE* T_ACC_UPCALLS_pAlarmsTab(void) { return entry(s_pSonar, &ACC_SONAR_CALLS::pAlarmsTab); }

const TEXT_TABLE* T_ACC_UPCALLS_pAccessoriesTab(void) { return entry(s_pSonar, &ACC_SONAR_CALLS::pAccessoriesTab); }

BOOLEAN T_ACC_UPCALLS_bIsLakeChartCard(U32 u32Slot)
{
    auto f = entry(s_pChart, &ACC_CHART_CALLS::pfnIsLakeChartCard);
    // The && binds tighter than the ?:, so a missing function gives FALSE without a call, and any
    // nonzero answer becomes exactly TRUE.
    return f != nullptr && f(u32Slot) ? TRUE : FALSE;
}

void T_ACC_UPCALLS_vChartDeclutter(void)
{
    if (auto f = entry(s_pChart, &ACC_CHART_CALLS::pfnDeclutter))
        f();
}

void T_ACC_UPCALLS_vMark(void)
{
    if (auto f = entry(s_pNav, &ACC_NAV_CALLS::pfnMark))
        f();
}

BOOLEAN T_ACC_UPCALLS_bIsMyRadarInfoView(LAYER_ID view)
{
    auto f = entry(s_pRadar, &ACC_RADAR_CALLS::pfnIsMyRadarInfoView);
    return f != nullptr && f(view) ? TRUE : FALSE;
}

void T_ACC_UPCALLS_vRadarStart(void)
{
    if (auto f = entry(s_pRadar, &ACC_RADAR_CALLS::pfnStart))
        f();
}

void T_ACC_UPCALLS_vRadarStop(void)
{
    if (auto f = entry(s_pRadar, &ACC_RADAR_CALLS::pfnStop))
        f();
}

void T_ACC_UPCALLS_vRadarTimed(void)
{
    if (auto f = entry(s_pRadar, &ACC_RADAR_CALLS::pfnTimed))
        f();
}

U16 T_ACC_UPCALLS_u16StevrinVersion(void)
{
    auto f = entry(s_pTrolling, &ACC_TROLLING_CALLS::pfnStevrinVersion);
    // 0 is also what T_ACC_u32CheckRows takes as no version, so the row's name then stays without
    // a suffix.
    return f != nullptr ? f() : 0;
}

void T_ACC_UPCALLS_vStayvane(void)
{
    if (auto f = entry(s_pTrolling, &ACC_TROLLING_CALLS::pfnStayvane))
        f();
}

U32 T_ACC_UPCALLS_u32ClientVersion(const char* pcName)
{
    auto f = entry(s_pNetwork, &ACC_NETWORK_CALLS::pfnClientVersion);
    return f != nullptr ? f(pcName) : 0;
}

const TEXT_TABLE* T_ACC_UPCALLS_pItemName(const TEXT_TABLE* pName)
{
    auto f = entry(s_pApp, &ACC_APP_CALLS::pfnItemName);
    // Null can mean that no function is installed or that the function itself returned null; the
    // caller cannot tell the two apart.
    return f != nullptr ? f(pName) : nullptr;
}
