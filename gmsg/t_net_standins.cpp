// STAND-INS of the networking subsystem's gateway receiver (see the header).
#include "gmsg/t_net_standins.h"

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
