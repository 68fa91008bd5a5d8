// STAND-INS of the networking subsystem's gateway receiver and discovery
// look-ups (see the header).
#include "gmsg/t_net_standins.h"

#include "kernel/l_root.h"
#include "store/h_database.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
std::atomic<U32> s_u32GpsSwitches{0};
std::mutex s_positionLock;
bool s_bPositionKnown = false;
float s_fLat = 0.0f, s_fLon = 0.0f;
} // namespace

// ---- The gateway broadcast receiver ----

void T_ETHBCAST_vSwtichGPS(BOOLEAN) { ++s_u32GpsSwitches; }

U32 T_ETHBCAST_STANDIN_u32SwitchCount(void) { return s_u32GpsSwitches; }

void T_ETHBCAST_vAddGPSinfo(const char*, U32, U8) {}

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
