// STAND-INS of the networking subsystem's source lists, gateway receiver
// and discovery look-ups (see the header).
#include "gmsg/t_net_standins.h"

#include "kernel/l_root.h"
#include "store/h_database.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::mutex s_sourcesLock;
std::vector<T_ETHERNET_NET_SOURCE>& sources()
{
    static auto* p = new std::vector<T_ETHERNET_NET_SOURCE>;
    return *p;
}

} // namespace

// ---- The Ethernet task ----

void T_ETHERNET_vRestoreSavedSonarSource(U32* pu32ELPM)
{
    if (pu32ELPM == nullptr)
        return;
    U32 u32Mask = 0;
    H_DATABASE_bFetchU32(FCID("ELPM"), &u32Mask, nullptr, nullptr);
    *pu32ELPM = u32Mask;
}

void T_ETHERNET_vNetsourceConnected(U32, U32) {}

void T_ETHERNET_vAddNetSource(const char* pcName, U32 u32ModelCode, U32 u32Column3, U32 u32Column4, U32 u32UniqueId,
                              U32 eSourceType, BOOLEAN bSaved)
{
    std::lock_guard<std::mutex> guard(s_sourcesLock);
    sources().push_back(T_ETHERNET_NET_SOURCE{pcName ? pcName : "", u32ModelCode, u32Column3, u32Column4, u32UniqueId,
                                              eSourceType, bSaved});
}

std::vector<T_ETHERNET_NET_SOURCE> T_ETHERNET_STANDIN_vNetSources(void)
{
    std::lock_guard<std::mutex> guard(s_sourcesLock);
    return sources();
}

namespace {
std::atomic<BOOLEAN> s_bGatewayConnected{FALSE};
std::atomic<U32> s_u32GatewayId{0};
std::atomic<U32> s_u32GpsSwitches{0};
std::mutex s_positionLock;
bool s_bPositionKnown = false;
float s_fLat = 0.0f, s_fLon = 0.0f;
} // namespace

void T_ETHERNET_vHandleNMEA2kNetSourceStatus(BOOLEAN bConnected, U32 u32Id)
{
    s_bGatewayConnected = bConnected;
    s_u32GatewayId = u32Id;
}

BOOLEAN T_ETHERNET_STANDIN_bLastNMEA2kStatus(U32* pu32Id)
{
    if (pu32Id != nullptr)
        *pu32Id = s_u32GatewayId;
    return s_bGatewayConnected;
}

// ---- The gateway broadcast receiver ----

void T_ETHBCAST_vSwtichGPS(BOOLEAN) { ++s_u32GpsSwitches; }

U32 T_ETHBCAST_STANDIN_u32SwitchCount(void) { return s_u32GpsSwitches; }

BOOLEAN T_ETHBCAST_bFetctNMEA2kPosition(float* pfLat, float* pfLon)
{
    std::lock_guard<std::mutex> guard(s_positionLock);
    if (!s_bPositionKnown || pfLat == nullptr || pfLon == nullptr)
        return FALSE;
    *pfLat = s_fLat;
    *pfLon = s_fLon;
    return TRUE;
}

void T_ETHBCAST_STANDIN_vSetNMEA2kPosition(float fLat, float fLon)
{
    std::lock_guard<std::mutex> guard(s_positionLock);
    s_fLat = fLat;
    s_fLon = fLon;
    s_bPositionKnown = true;
}

// ---- The service-discovery client ----

U32 T_SLP_CLIENT_u32GetTransducerFromServerIP(U32 u32ServerAddress, U32, U32)
{
    char acPath[512];
    L_ROOT_pcResolve("/etc/sonar-server", acPath, sizeof acPath);
    FILE* f = fopen(acPath, "r");
    if (f == nullptr)
        return 0;
    char acAddress[64] = {0};
    unsigned source = 0, transducer = 0;
    const int n = fscanf(f, "%63s %u %u", acAddress, &source, &transducer);
    fclose(f);
    struct in_addr a;
    if (n < 3 || inet_pton(AF_INET, acAddress, &a) != 1 || a.s_addr != u32ServerAddress)
        return 0;
    return transducer;
}

U32 T_SLP_CLIENT_u32GetSweepingMac(void) { return 0; }
