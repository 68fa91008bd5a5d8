// The NMEA task's AIS target pool and its accessors (see the header).
#include "nmea/ais/t_nmea_ais.h"

#include "kernel/l_mutex.h"

namespace {

AISPOOL s_aAisDB;

} // namespace

AISPOOL* T_NMEA_AIS_pPool(void)
{
    return &s_aAisDB;
}

void T_NMEA_AIS_vInit(void)
{
    L_MUTEX_LockWait(RES_AIS_TARGETS);
    ais_InitStruct(&s_aAisDB);
    L_MUTEX_Unlock(RES_AIS_TARGETS);
}

BOOLEAN T_NMEA_bScanAisPoints(S32 index, ais_DeviceInfo** ppTarget)
{
    if (ppTarget == nullptr || index < 0 || (U32)index >= s_aAisDB.NumOfTargets)
        return FALSE;
    *ppTarget = &s_aAisDB.TargetStruct[index];
    return TRUE;
}

U32 T_NMEA_u32GetAisNumOfTargets(void)
{
    return s_aAisDB.NumOfTargets;
}

S32 T_NMEA_s32GetAisIndex(U32 u32Mmsi)
{
    S32 s32Index = -1;
    L_MUTEX_LockWait(RES_AIS_TARGETS);
    for (U32 i = 0; i < s_aAisDB.NumOfTargets; ++i) {
        if (s_aAisDB.TargetStruct[i].aisInfo.MMSI == u32Mmsi) {
            s32Index = (S32)i;
            break;
        }
    }
    L_MUTEX_Unlock(RES_AIS_TARGETS);
    return s32Index;
}

void T_NMEA_AIS_vLoadForTest(const ais_DeviceInfo* pTargets, U32 u32Count)
{
    ais_InitStruct(&s_aAisDB);
    if (pTargets == nullptr)
        u32Count = 0;
    if (u32Count > AIS_MAX_TARGETS)
        u32Count = AIS_MAX_TARGETS;
    for (U32 i = 0; i < u32Count; ++i)
        s_aAisDB.TargetStruct[i] = pTargets[i];
    s_aAisDB.NumOfTargets = u32Count;
}
