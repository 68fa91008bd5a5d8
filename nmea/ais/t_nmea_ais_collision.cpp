// Closest approach of the pool's targets to the own boat, the alarm
// decision under the user's limits, and the removal of silent targets.
//
// Positions are Mercator metres (x east, y north). Velocities are worked in
// Mercator metres a minute: a speed in knots covers knots x 1852 / 60 true
// metres a minute, scaled by the navigation's Mercator factor S(y) / 1024 at
// the boat's latitude, with the navigation's integer sine and cosine of
// whole degrees (x 65536), so that a time t comes out in minutes. Distances
// between two points are rhumb-line nautical miles.
//
// Every call here runs with RES_AIS_DATA (mutex 68) held by its caller:
// the NMEA task after a decoded VDM sentence, the navigation task in its
// once-a-second walk.
#include "nmea/ais/t_nmea_ais.h"

#include "nmea/t_nmea_private.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A target silent for this long (seconds of "IDTM") leaves the pool.
constexpr U32 AIS_TIMEOUT_SECONDS = 960;
// At or below this the own boat counts as stopped (knots).
constexpr double STOPPED_KNOTS = 0.25;
// A relative velocity this small (squared, Mercator metres a minute) is
// no motion: the closest point is now.
constexpr double STILL_SQUARED = 0.0001;

// The own boat as the store holds it.
struct OWN_BOAT {
    POINT pt;
    double dKnots;
    double dHeading;
};

S64 s64Scale(S32 y)
{
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    return n != nullptr && n->pfnScalingMMPerKm != nullptr ? (S64)n->pfnScalingMMPerKm(y) : 1024;
}

S64 s64Sin(S32 nDegrees)
{
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    if (n != nullptr && n->pfnIntSin != nullptr)
        return n->pfnIntSin(nDegrees);
    return std::lround(std::sin(nDegrees * M_PI / 180.0) * 65536.0);
}

S64 s64Cos(S32 nDegrees)
{
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    if (n != nullptr && n->pfnIntCos != nullptr)
        return n->pfnIntCos(nDegrees);
    return std::lround(std::cos(nDegrees * M_PI / 180.0) * 65536.0);
}

// Whole degrees 0..359 of an angle in degrees.
S32 nWholeDegrees(double dDegrees)
{
    if (!std::isfinite(dDegrees))
        return 0;
    S32 n = (S32)std::lround(std::fmod(dDegrees, 360.0));
    return n < 0 ? n + 360 : n;
}

// "IHDC" when it can be read, else "IHDG"; FALSE when neither can.
BOOLEAN bFetchHeading(float* pfHeading)
{
    if (H_DATABASE_bFetchFloat(FCID("IHDC"), pfHeading, nullptr, nullptr))
        return TRUE;
    return H_DATABASE_bFetchFloat(FCID("IHDG"), pfHeading, nullptr, nullptr);
}

double dKnots(float fSpeed)
{
    const double d = dConvertFromInternal((double)fSpeed, D_SPEED, U_KNOTS);
    return std::isfinite(d) ? d : 0.0;
}

// The target's position as a Mercator point; FALSE when it has none.
BOOLEAN bTargetPoint(const aisTargetINFO* pInfo, POINT* pPoint)
{
    if (!pInfo->validityFlag[SHIPPOS_FLAG_INDEX])
        return FALSE;
    const POSITION pos = {pInfo->Latitude, pInfo->Longitude};
    return nv_DegrToMeter(&pos, pPoint) == NV_OK ? TRUE : FALSE;
}

// Rhumb-line nautical miles from a to b; FALSE when a point is off the chart.
BOOLEAN bDistance(const POINT* pA, const POINT* pB, double* pdMiles)
{
    POSITION a;
    POSITION b;
    if (nv_MeterToDegr(pA, &a) != NV_OK || nv_MeterToDegr(pB, &b) != NV_OK)
        return FALSE;
    double dCourse = 0.0;
    const ERRORCODE erc = nv_GeoRouteAngle(&a, &b, &dCourse);
    if (erc == NV_SOFT_SAME_POINT) {
        *pdMiles = 0.0;
        return TRUE;
    }
    if (erc != NV_OK)
        return FALSE;
    return nv_CalcDistance(&a, &b, dCourse, pdMiles) == NV_OK ? TRUE : FALSE;
}

// Both boats reckoned m minutes ahead, and the distance between them.
BOOLEAN bDistanceAhead(const OWN_BOAT& own, const POINT& target, const aisTargetINFO* pInfo, double dMinutes,
                       double* pdMiles)
{
    POINT ownAhead;
    POINT targetAhead;
    T_NMEA_vCalFuturePos(&own.pt, &ownAhead, own.dKnots, own.dHeading, dMinutes);
    T_NMEA_vCalFuturePos(&target, &targetAhead, pInfo->Sog, pInfo->Cog, dMinutes);
    return bDistance(&ownAhead, &targetAhead, pdMiles);
}

// The velocity component of a speed (Mercator metres a minute) along the
// integer sine or cosine, as the unit's integer arithmetic gives it.
S64 s64Component(double dSpeed, S64 s64Trig)
{
    return (S64)std::trunc(dSpeed * (double)s64Trig) >> 16;
}

void vCollisionValue(const OWN_BOAT& own, double dOwnSpeed, ais_DeviceInfo* pEntry)
{
    aisTargetINFO* pInfo = &pEntry->aisInfo;
    POINT target;
    double dPresent = 0.0;
    if (!bTargetPoint(pInfo, &target) || !bDistance(&own.pt, &target, &dPresent))
        return;
    const double dTargetSpeed = pInfo->Sog * 1852.0 / 61440.0 * (double)s64Scale(target.y);
    const S32 h = nWholeDegrees(own.dHeading);
    const S32 c = nWholeDegrees(pInfo->Cog);
    const S64 vx = s64Component(dTargetSpeed, s64Sin(c)) - s64Component(dOwnSpeed, s64Sin(h));
    const S64 vy = s64Component(dTargetSpeed, s64Cos(c)) - s64Component(dOwnSpeed, s64Cos(h));
    const double e = (double)vx * (double)vx + (double)vy * (double)vy;
    // A stopped own boat still has a target closing on it: only boats that
    // do not move against each other are at their closest point now.
    if (e <= STILL_SQUARED) {
        pInfo->TCPA = 0.0;
        pInfo->CPA = dPresent;
        return;
    }
    const double t = ((double)vy * ((double)own.pt.y - target.y) + (double)vx * ((double)own.pt.x - target.x)) / e;
    if (t <= 0.0) {
        pInfo->TCPA = 0.0;
        pInfo->CPA = dPresent;
        return;
    }
    double dClosest = 0.0;
    if (!bDistanceAhead(own, target, pInfo, t, &dClosest))
        return;
    pInfo->TCPA = t;
    pInfo->CPA = dClosest;
}

} // namespace

void T_NMEA_vAisCalculateCollisionValue(void)
{
    float fSpeed = 0.0f;
    float fHeading = 0.0f;
    OWN_BOAT own = {};
    if (!H_DATABASE_bFetchFloat(FCID("ISOG"), &fSpeed, nullptr, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID("IHDG"), &fHeading, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32Pair(FCID("ILAT"), &own.pt.y, FCID("ILON"), &own.pt.x, nullptr))
        return;
    H_DATABASE_bFetchFloat(FCID("IHDC"), &fHeading, nullptr, nullptr);
    own.dHeading = fHeading;
    own.dKnots = dKnots(fSpeed);
    double dOwnSpeed = 0.0;
    if (own.dKnots <= STOPPED_KNOTS)
        own.dKnots = 0.0;
    else
        dOwnSpeed = own.dKnots * 1852.0 / 61440.0 * (double)s64Scale(own.pt.y);
    AISPOOL* pPool = T_NMEA_AIS_pPool();
    for (U32 i = 0; i < pPool->NumOfTargets && i < AIS_MAX_TARGETS; ++i)
        vCollisionValue(own, dOwnSpeed, &pPool->TargetStruct[i]);
}

// Without a heading the reckoning has no direction: no alarm then, as
// without a valid position or the user's limits.
BOOLEAN T_NMEA_bAisHasAlarm(ais_DeviceInfo* pTarget)
{
    if (pTarget == nullptr)
        return FALSE;
    const aisTargetINFO* pInfo = &pTarget->aisInfo;
    POINT target;
    if (!bTargetPoint(pInfo, &target))
        return FALSE;
    float fHeading = 0.0f;
    float fLimit = 0.0f;
    U32 u32Minutes = 0;
    BOOLEAN bFixValid = FALSE;
    OWN_BOAT own = {};
    if (!bFetchHeading(&fHeading) || !H_DATABASE_bFetchFloat(FCID("SCPA"), &fLimit, nullptr, nullptr) ||
        !H_DATABASE_bFetchU32(FCID("STCP"), &u32Minutes, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32Pair(FCID("ILAT"), &own.pt.y, FCID("ILON"), &own.pt.x, &bFixValid) || !bFixValid)
        return FALSE;
    own.dHeading = fHeading;
    const double dLimit = fLimit;
    double dPresent = 0.0;
    if (!bDistance(&own.pt, &target, &dPresent))
        return FALSE;
    if (dPresent > 0.0 && dPresent <= dLimit)
        return TRUE;
    if (pInfo->CPA > dLimit || pInfo->TCPA <= 0.0)
        return FALSE;
    if (pInfo->TCPA <= (double)u32Minutes)
        return TRUE;
    float fSpeed = 0.0f;
    H_DATABASE_bFetchFloat(FCID("ISOG"), &fSpeed, nullptr, nullptr);
    own.dKnots = dKnots(fSpeed);
    double dAhead = 0.0;
    if (!bDistanceAhead(own, target, pInfo, (double)u32Minutes, &dAhead))
        return FALSE;
    return dAhead > 0.0 && dAhead <= dLimit ? TRUE : FALSE;
}

void T_NMEA_vAisFormatTCPA(double dMinutes, char* pcText, U32 u32Size)
{
    if (pcText == nullptr || u32Size == 0)
        return;
    constexpr double MOST_SECONDS = 999.0 * 60.0 + 59.0;
    double dSeconds = dMinutes * 60.0;
    if (!(dSeconds > 0.0)) // negative, or no number
        dSeconds = 0.0;
    const U32 u32Seconds = (U32)std::min(dSeconds, MOST_SECONDS);
    snprintf(pcText, u32Size, "%02u:%02u", (unsigned)(u32Seconds / 60), (unsigned)(u32Seconds % 60));
}

void T_NMEA_vAisFormatCPA(double dMiles, char* pcText, U32 u32Size)
{
    if (pcText == nullptr || u32Size == 0)
        return;
    if (!std::isfinite(dMiles) || dMiles < 0.0 || dMiles >= 100000.0)
        snprintf(pcText, u32Size, "---NM");
    else
        snprintf(pcText, u32Size, "%.2fNM", dMiles);
}

BOOLEAN T_NMEA_bAisCheckTimeout(ais_DeviceInfo* pTarget, S32 index)
{
    U32 u32Now = 0;
    AISPOOL* const pPool = T_NMEA_AIS_pPool();
    if (pTarget == nullptr || index < 0 || (U32)index >= pPool->NumOfTargets ||
        pTarget != &pPool->TargetStruct[index] || !H_DATABASE_bFetchU32(FCID("IDTM"), &u32Now, nullptr, nullptr))
        return FALSE;
    // The clock may go back (a replay starts again, the date is set): a
    // target heard "later" than now is counted as heard now, so its age
    // starts again from the clock's new time instead of wrapping to a huge
    // one that would drop every target at once.
    const S64 s64Age = (S64)u32Now - (S64)(U32)pTarget->ReceiveLastTime;
    if (s64Age < 0) {
        pTarget->ReceiveLastTime = (UT_TIMEOFS)u32Now;
        return FALSE;
    }
    if (s64Age < AIS_TIMEOUT_SECONDS)
        return FALSE;
    const U32 u32Mmsi = pTarget->aisInfo.MMSI;
    if (ais_RemoveTarget(pPool, (U32)index) != AIS_OK)
        return FALSE;
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    if (n != nullptr && n->pfnDeleteTargetListIndex != nullptr)
        n->pfnDeleteTargetListIndex(u32Mmsi, index);
    return TRUE;
}
