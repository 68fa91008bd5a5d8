// One discovery finish step of the SLP client (the differences between the
// last cycle's directory and this one's, applied to the source lists and
// navigation sharing, and the new directory made global) for 20 peers of
// nine services each, one of whose services changed, beside one search
// round trip of the SLP library to its own agent on loopback. Both run as
// the unit's "no_log" option runs it: log lines are formatted, not written,
// so that the terminal's or file's write does not drown the figures.
#include "gmsg/gsocket.h"
#include "gmsg/service.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet_sources.h"
#include "network/t_slp_client.h"
#include "slp/slp_config.h"
#include "slp/slp_sa.h"
#include "store/h_database.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPeers = 20;

std::map<std::string, std::vector<std::string>> s_lists;

SERVICE_HANDLE openSlp() { return (SERVICE_HANDLE)&s_lists; }
void closeSlp(SERVICE_HANDLE) {}
BOOLEAN reg(SERVICE_HANDLE, const char*, const char*, const GMSG_ADDRESS*, const char*) { return TRUE; }
BOOLEAN dereg(SERVICE_HANDLE, const char*, const char*, const GMSG_ADDRESS*) { return TRUE; }
BOOLEAN search(SERVICE_HANDLE, const char* type, void (*each)(const char*, void*), void* pv)
{
    for (const std::string& s : s_lists[type])
        each(s.c_str(), pv);
    return TRUE;
}
BOOLEAN ready() { return TRUE; }
BOOLEAN local(U32* p)
{
    *p = 0x0100000A;
    return TRUE;
}
BOOLEAN serv(U32*) { return FALSE; }
int timeout() { return 0; }
const SLP_CLIENT_CALLS kScripted = {openSlp, closeSlp, reg, dereg, search, ready, local, serv, timeout};

// Twenty peers' services; the first peer's GPS fix follows the cycle.
void fill(int cycle)
{
    s_lists.clear();
    for (int p = 0; p < kPeers; ++p) {
        char head[64], mac[32];
        snprintf(mac, sizeof mac, "02:56:44:00:01:%02x", p);
        for (int k = 0; k < SERVICE_COUNT; ++k) {
            snprintf(head, sizeof head, "(address=10.0.1.%d),(port=%u),", p + 2, servicePorts[k]);
            std::string e = std::string("(service=") + serviceNames[k] + "),(instance=base)," + head +
                            "(unitname=PEER" + std::to_string(p) + "),(unitmodel=5),(macaddress=" + mac + ")";
            if (k <= SERVICE_SONAR_360)
                e += ",(transducer=9),(transducer-beams=7),(supported-beams=7),(multicastaddress=239.0.1.2)";
            else if (k == SERVICE_GPS)
                e += ",(type=0),(fix=" + std::to_string(p == 0 ? cycle % 2 : 1) + ")";
            s_lists[serviceNamesFull[k]].push_back(e);
        }
    }
}

void drainNavigation()
{
    while (MSGHEADER* m = L_MBOX_Receive(16))
        H_MEMORY_vDumpMail(m);
}

void BM_DiscoveryFinishStep(benchmark::State& state)
{
    opt_nolog = TRUE;
    H_DATABASE_bUpdateEverythingU32(FCID("SMAC"), 0x123456, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SEND"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_SLP_CLIENT_vInstallCalls(&kScripted);
    T_SLP_CLIENT_vResetState();
    T_SLP_CLIENT_vInitialize();
    T_ETHERNET_vInitializeControls();
    T_ETHERNET_vRemoveAllNetSources();
    // Up, registered, and one whole cycle behind, so each finish has an old directory.
    for (int i = 0; i < 12; ++i)
        T_SLP_CLIENT_vTick();
    int cycle = 0;
    // Only the finish step is timed: the searches before it are not.
    for (auto _ : state) {
        fill(++cycle);
        while (T_SLP_CLIENT_eDiscoveryState() != STATE_FINISH)
            T_SLP_CLIENT_updateServicesFSM(FALSE);
        const auto t0 = std::chrono::steady_clock::now();
        T_SLP_CLIENT_updateServicesFSM(FALSE);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        drainNavigation();
    }
    T_SLP_CLIENT_vResetState();
    T_SLP_CLIENT_vInstallCalls(nullptr);
}
BENCHMARK(BM_DiscoveryFinishStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LoopbackSearchRoundTrip(benchmark::State& state)
{
    opt_nolog = TRUE;
    SLP_CONFIG cfg;
    SLP_CONFIG_vDefaults(&cfg);
    strcpy(cfg.acInterface, "lo");
    cfg.u32Address = 0x0100007F;
    cfg.u16Port = 42791;
    cfg.au32McastWaits[0] = 80;
    cfg.u32McastWaitCount = 1;
    cfg.u32McastMaxWait = 200;
    cfg.au32UnicastWaits[0] = 1000;
    cfg.u32UnicastWaitCount = 1;
    cfg.u8Ttl = 1;
    SLP_CONFIG_vSet(&cfg);
    GSOCKET_vSetInterface("lo");
    SERVICE_HANDLE h = SERVICE_hOpenServiceHandle();
    for (int i = 0; i < 100 && !SLP_SA_bListening(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, 0x0100007F, 50560);
    SERVICE_bRegister(h, "gpsStream", "base", &a, "(unitname=HELM),(type=0),(fix=1)");
    for (auto _ : state) {
        SERVICE_SEARCH_INFO info;
        SERVICE_bSearch(h, &info, "service:gpsStream", nullptr, 0x0100007F, nullptr, SERVICE_SEARCH_ADDRESS);
        benchmark::DoNotOptimize(info.nCount);
        SERVICE_bFreeSearchInfo(&info);
    }
    SERVICE_bUnregister(h, "gpsStream", "base", &a);
    SERVICE_vCloseServiceHandle(h);
    SLP_SA_vStop();
    GSOCKET_vSetInterface(nullptr);
}
BENCHMARK(BM_LoopbackSearchRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
