// STAND-IN for the AIS collision values, alarms and time-outs until they
// are built: the time-out keeps the 960 s rule over the real pool, no
// target raises the alarm, and the collision values are not computed (CPA
// and TCPA stay as the pool holds them). Replace this file with the real
// calls; the callers stay as they are.
#include "nmea/ais/t_nmea_ais.h"

#include "store/h_database.h"

namespace {

constexpr S64 AIS_TIMEOUT_SECONDS = 960;

} // namespace

BOOLEAN T_NMEA_bAisCheckTimeout(ais_DeviceInfo* pTarget, S32 index)
{
    U32 u32Now = 0;
    AISPOOL* const pPool = T_NMEA_AIS_pPool();
    if (pTarget == nullptr || index < 0 || (U32)index >= pPool->NumOfTargets ||
        !H_DATABASE_bFetchU32(FCID("IDTM"), &u32Now, nullptr, nullptr))
        return FALSE;
    if ((S64)u32Now - pTarget->ReceiveLastTime <= AIS_TIMEOUT_SECONDS)
        return FALSE;
    return ais_RemoveTarget(pPool, (U32)index) == AIS_OK ? TRUE : FALSE;
}

BOOLEAN T_NMEA_bAisHasAlarm(ais_DeviceInfo* pTarget)
{
    (void)pTarget;
    return FALSE;
}

void T_NMEA_vAisCalculateCollisionValue(void)
{
}
