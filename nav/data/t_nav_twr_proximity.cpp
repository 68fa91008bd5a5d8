// Recorded-track proximity and the back-track (see t_nav_twr_proximity.h).
//
// Distances are the chart geodesy's rhumb line in nautical miles along the
// bearing from the reference to the point; every closest-point search
// converts each point to latitude and longitude. The start/end search uses
// integer arithmetic only.
#include "nav/data/t_nav_twr_proximity.h"

#include "nav/data/u_nav.h"
#include "nav/data/u_nav_geometry.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_startup.h"
#include "nav/data/t_nav_upcalls.h"
#include "store/h_database.h"
#include "nav/data/t_nav_link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Constants ---------------------------------------------------------------

constexpr double START_MINIMUM_NM = 3141592.653589793;
constexpr double METRES_PER_NM = 1852.0;
constexpr double METRES_PER_FOOT = 0.3048;
constexpr double METRES_PER_STATUTE_MILE = 1609.344;
constexpr double NM_PER_STATUTE_MILE = 0.86897624;
// Half and whole width of the Mercator plane in metres. The whole is exactly twice the half, which
// s32WrapDx relies on to bring an offset back into range with one step.
constexpr S32 WORLD_HALF_X = 20038300;
constexpr S32 WORLD_X = 40076600;
// Largest offset per axis that s64AheadDistance multiplies at full precision; longer ones are
// first shifted down.
constexpr S32 SCALE_LIMIT = 16383;
// Result of a search that finds nothing, and the value the back-track compares the add's result
// with, so it can't be a real slot.
constexpr U16 NO_SLOT = 0xFFFF;

// Static helpers ------------------------------------------------------------

POINT ptBoat(void)
{
    // Longitude goes into x and latitude into y. Without a valid fix the result is {0, 0}, which
    // callers can't tell from a real position there.
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid) || !bFixValid)
        return {0, 0};
    return {s32Lon, s32Lat};
}

// Rhumb-line distance (nautical miles) and bearing from a to b.
double dDistanceNM(const POINT& a, const POSITION& posA, const POINT& b, double* pdBearing)
{
    // The bearing comes first because the distance is calculated along it. posA must be a already
    // converted, which lets a loop over many points convert its reference once.
    double dBearing = 0.0;
    nv_RouteAngle(&a, &b, &dBearing);
    POSITION posB = {};
    nv_MeterToDegr(&b, &posB);
    double d = 0.0;
    nv_CalcDistance(&posA, &posB, dBearing, &d);
    if (pdBearing != nullptr)
        *pdBearing = dBearing;
    return d;
}

double dDistanceNM(const POINT& a, const POINT& b)
{
    POSITION posA = {};
    nv_MeterToDegr(&a, &posA);
    return dDistanceNM(a, posA, b, nullptr);
}

// Linear search over the points, with the count capped at the array size. Strict comparison keeps
// the lowest index among equal distances. A track without points gives index 0, bearing 0 and
// NAV_CLOSEST_NONE_DTG, because the starting minimum is about 5.8e9 m, more than 32 bits hold.
// Both output pointers must be non-null.
U32 u32Closest(const POINT& ref, const RUMBREL* pTrack, U32* pnBearing, U32* pnDistance)
{
    POSITION posRef = {};
    nv_MeterToDegr(&ref, &posRef);
    double dBest = START_MINIMUM_NM;
    double dBestBearing = 0.0;
    U32 u32Best = 0;
    const U32 n = std::min<U32>(pTrack->nCount, RUMBREL_MAX_POINTS);
    for (U32 k = 0; k < n; ++k) {
        double dBearing = 0.0;
        const double d = dDistanceNM(ref, posRef, pTrack->aTrackPoints[k], &dBearing);
        if (d < dBest) {
            dBest = d;
            dBestBearing = dBearing;
            u32Best = k;
        }
    }
    // The limit is tested before the cast, since converting a double too large for U32 is
    // undefined. Bearing and metres are cut, not rounded: 359.9 becomes 359.
    const double dMetres = dBest * METRES_PER_NM;
    *pnBearing = (U32)dBestBearing;
    *pnDistance = dMetres >= (double)NAV_CLOSEST_NONE_DTG ? NAV_CLOSEST_NONE_DTG : (U32)dMetres;
    return u32Best;
}

void vStoreClosest(const POINT& ref, RUMBREL* pTrack)
{
    U32 u32Bearing = 0;
    U32 u32Distance = 0;
    pTrack->u32ClosestTP = u32Closest(ref, pTrack, &u32Bearing, &u32Distance);
    pTrack->u32ClosestBRG = u32Bearing;
    pTrack->u32ClosestDTG = u32Distance;
}

// Takes the short way round across the 180° meridian. From x = 20000000 to x = -20000000 the raw
// offset is -40000000, which becomes +76600. The argument is 64 bits wide so that the caller's
// subtraction can't overflow.
S32 s32WrapDx(S64 dx)
{
    if (dx > WORLD_HALF_X)
        dx -= WORLD_X;
    else if (dx < -WORLD_HALF_X)
        dx += WORLD_X;
    return (S32)dx;
}

// Besides visibility this guarantees a count from 1 to RUMBREL_MAX_POINTS, so callers may index
// the first point and nCount - 1 without further checks.
BOOLEAN bDisplayed(const RUMBREL_HEADER* h)
{
    return h->nCount != 0 && h->u32DateTime != 0 && h->u32Visible != 0 && h->u32DisplayedOnChart != 0 &&
           h->nCount <= RUMBREL_MAX_POINTS;
}

// The Manhattan distance of q in the rectangle ahead, or -1 when q is not
// in it.
S64 s64AheadDistance(const POINT& pt, const POINT& q, S32 h, S32 nWidthMM, S32 nLengthMM, U16 nDirection)
{
    S32 dx = s32WrapDx((S64)q.x - pt.x);
    S32 dy = (S32)((S64)q.y - pt.y);
    // Cheap test against an unrotated square before any trigonometry. A point exactly at pt is
    // refused, as it lies in no direction.
    if (std::abs((S64)dx) > h || std::abs((S64)dy) > h || (dx == 0 && dy == 0))
        return -1;
    const S64 s = U_NAV_nIntSin(nDirection);
    const S64 c = U_NAV_nIntCos(nDirection);
    S32 shift = 16;
    // Long offsets lose 16 - j low bits, with rounding, and the products are then shifted by j
    // only, so the total stays 16 bits. With a logarithm of 16 for dx = 100000 and a smaller dy, j
    // is 13: dx becomes 12500, and the missing factor 8 returns through the shorter final shift.
    if (std::abs((S64)dx) > SCALE_LIMIT || std::abs((S64)dy) > SCALE_LIMIT) {
        const S32 j = std::max<S32>(0, std::min(29 - U_NAV_nIntLog2(dx), 29 - U_NAV_nIntLog2(dy)));
        dx = (S32)(((S64)dx + ((S64)1 << (15 - j))) >> (16 - j));
        dy = (S32)(((S64)dy + ((S64)1 << (15 - j))) >> (16 - j));
        shift = j;
    }
    // Rotates the offset into the direction's frame, clockwise from north. At 0 degrees along is
    // dy and across is dx; at 90 degrees along is dx and across is -dy. Points level with pt or
    // behind it have along <= 0 and drop out.
    const S64 along = (c * dy + s * dx) >> shift;
    const S64 across = (c * dx - s * dy) >> shift;
    if (along <= 0 || along > nLengthMM || across < -(S64)nWidthMM || across > nWidthMM)
        return -1;
    return std::abs((S64)dx) + std::abs((S64)dy);
}

} // namespace

// Closest points -----------------------------------------------------------------

void T_NAV_vSetAllRumbrelClosest2Pos(POINT* pt)
{
    if (pt == nullptr)
        return;
    // Tracks without points are passed over and keep whatever closest values they had.
    for (U32 slot = 0; slot < NAV_RUMBREL_SLOTS; ++slot) {
        RUMBREL* p = T_NAV_pGetRumbrel(slot);
        if (p != nullptr && p->nCount != 0)
            vStoreClosest(*pt, p);
    }
}

void T_NAV_vSetAllRumbrelClosest(void)
{
    // The boat position is read once, so all tracks are measured from the same place.
    POINT boat = ptBoat();
    T_NAV_vSetAllRumbrelClosest2Pos(&boat);
}

void T_NAV_vSetRumbrelClosest(U32 slot)
{
    // An out-of-range slot is turned into null and ignored. Unlike the loop over all tracks, an
    // empty track is written too, with index 0 and NAV_CLOSEST_NONE_DTG.
    RUMBREL* p = slot < NAV_RUMBREL_SLOTS ? T_NAV_pGetRumbrel(slot) : nullptr;
    if (p != nullptr)
        vStoreClosest(ptBoat(), p);
}

U32 T_NAV_u32FindClosestRumbrelPoint(RUMBREL* track, U32* pnBearing, U32* pnDistance)
{
    POINT boat = ptBoat();
    return T_NAV_u32FindClosestRumbrelPoint2Pos(&boat, track, pnBearing, pnDistance);
}

U32 T_NAV_u32FindClosestRumbrelPoint2Pos(POINT* pt, RUMBREL* track, U32* pnBearing, U32* pnDistance)
{
    // A null point or track returns 0 and leaves the outputs untouched; 0 is also a valid index.
    // Either output may be null, and the track record itself isn't changed.
    if (pt == nullptr || track == nullptr)
        return 0;
    U32 u32Bearing = 0;
    U32 u32Distance = 0;
    const U32 k = u32Closest(*pt, track, &u32Bearing, &u32Distance);
    if (pnBearing != nullptr)
        *pnBearing = u32Bearing;
    if (pnDistance != nullptr)
        *pnDistance = u32Distance;
    return k;
}

U32 T_NAV_u32BoatPosToWayptinFt(U16 id)
{
    // The position is copied under the mutex, so the geodesy below runs without holding it.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const WAYPOINT* w = T_NAV_pGetWaypoint(id);
    const BOOLEAN bUsed = w != nullptr && w->u8Status >= WP_STATUS_PERMANENT && w->u8Status <= WP_STATUS_MOB;
    const POINT pt = bUsed ? w->pt : POINT{0, 0};
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (!bUsed)
        return 0xFFFFFFFF;
    // One nautical mile gives 6076 feet after the cut. 0xFFFFFFFF stands both for an unused
    // waypoint and for a distance too large for 32 bits.
    const double dFeet = dDistanceNM(ptBoat(), pt) * METRES_PER_NM / METRES_PER_FOOT;
    return dFeet >= 4294967295.0 ? 0xFFFFFFFF : (U32)dFeet;
}

// Searches --------------------------------------------------------------------------

U16 T_NAV_nFindNearbyRumbrel(POINT pt, S32 nWidthMM, S32 nLengthMM)
{
    // The larger size is used on both axes, so the area is a square around pt. The first slot that
    // fits wins, even if a later track is nearer.
    const S64 h = std::max(nWidthMM, nLengthMM);
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (U32 slot = 0; slot < NAV_RUMBREL_SLOTS; ++slot) {
        RUMBREL* p = T_NAV_pGetRumbrel(slot);
        if (p == nullptr || !bDisplayed(p))
            continue;
        U32 u32Bearing = 0;
        U32 u32Distance = 0;
        // Only the track's closest recorded point is tested, not the legs between points.
        const U32 k = u32Closest(pt, p, &u32Bearing, &u32Distance);
        const POINT& q = p->aTrackPoints[k];
        const S64 dx = s32WrapDx((S64)q.x - pt.x);
        const S64 dy = (S64)q.y - pt.y;
        if (std::abs(dx) <= h && std::abs(dy) <= h) {
            // Just the index is stored; the record's bearing and distance keep their earlier
            // values, as the ones found here are measured from pt.
            p->u32ClosestTP = k;
            L_MUTEX_Unlock(RES_NAV_DATA);
            return (U16)slot;
        }
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    return NO_SLOT;
}

U16 T_NAV_nFindNearbyRumbrelStartEnd(POINT pt, S32 nWidthMM, S32 nLengthMM, U16 nDirection, POINT* ptNear)
{
    const S32 h = std::max(nWidthMM, nLengthMM);
    // Inside the square |dx| + |dy| is at most 2h, so the first point accepted always beats this
    // start value. Equal distances keep the lower slot, and ptNear is written only on a match.
    S64 best = 2 * (S64)h + 1;
    U16 result = NO_SLOT;
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (U32 slot = 0; slot < NAV_RUMBREL_SLOTS; ++slot) {
        const RUMBREL* p = T_NAV_pGetRumbrel(slot);
        if (p == nullptr || !bDisplayed(p))
            continue;
        for (const POINT& q : {p->aTrackPoints[0], p->aTrackPoints[p->nCount - 1]}) {
            const S64 d = s64AheadDistance(pt, q, h, nWidthMM, nLengthMM, nDirection);
            if (d < 0 || d >= best)
                continue;
            best = d;
            result = (U16)slot;
            if (ptNear != nullptr)
                *ptNear = q;
            break; // the end is looked at only when the start is not taken
        }
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    return result;
}

// Back-track -------------------------------------------------------------------------

void T_NAV_TWR_vCreateBackTrackRumbrel(double fSpacingInMeters)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    const TRACK* pTrack = T_NAV_UPCALLS_pCurrentTrack();
    if (pTrack == nullptr || pTrack->u16Count <= 4) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        return;
    }
    // Both buffers are temporary and are released on every path from here on.
    auto* pRumbrel = static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)));
    auto* pRing = static_cast<POINT*>(H_MEMORY_pvMallocNoWait(NAV_BACKTRACK_RING_POINTS * sizeof(POINT)));
    if (pRumbrel == nullptr || pRing == nullptr) {
        if (pRumbrel != nullptr)
            H_MEMORY_vFree(pRumbrel);
        if (pRing != nullptr)
            H_MEMORY_vFree(pRing);
        L_MUTEX_Unlock(RES_NAV_DATA);
        log_me("back-track: no memory");
        return;
    }
    memset(static_cast<void*>(pRumbrel), 0, sizeof(RUMBREL));

    // The ring keeps the newest points; u32Seen counts every point read.
    U32 u32Seen = 0;
    // The scan's own cursor: it starts at 0 and is advanced through the pointer.
    U16 u16Iterator = 0;
    POINT pt = {0, 0};
    U16 u16Depth = 0;
    while (U_NAV_eScanTrack(pTrack, &u16Iterator, &pt, &u16Depth) != TRACKPOINT_INVALID)
        pRing[u32Seen++ % NAV_BACKTRACK_RING_POINTS] = pt;
    const U32 u32Kept = std::min(u32Seen, NAV_BACKTRACK_RING_POINTS);
    // Age 0 is the newest point, and the age must stay below u32Kept. With a ring of N points and
    // N + 2 read, the newest sits at index 1 and the oldest kept at index 2.
    auto ring = [&](U32 ageFromNewest) { return pRing[(u32Seen - 1 - ageFromNewest) % NAV_BACKTRACK_RING_POINTS]; };

    U16 u16Slot = NO_SLOT;
    if (u32Kept > 4) {
        float fMaxMetres = NAV_BACKTRACK_DEFAULT_METRES;
        BOOLEAN bValid = FALSE;
        if (!H_DATABASE_bFetchFloat(FCID("SIBT"), &fMaxMetres, &bValid, nullptr) || !bValid)
            fMaxMetres = NAV_BACKTRACK_DEFAULT_METRES;
        // The setting is in metres, is limited in statute miles and is then used in nautical
        // miles: 16093.44 m is 10 miles, or about 8.69 NM if the limits allow it.
        const double dMaxMiles =
            std::clamp((double)fMaxMetres / METRES_PER_STATUTE_MILE, NAV_BACKTRACK_MIN_MILES, NAV_BACKTRACK_MAX_MILES);
        const double dLimitNM = dMaxMiles * NM_PER_STATUTE_MILE;
        const double dSpacingNM = fSpacingInMeters / METRES_PER_NM;

        POINT from = ring(0);
        pRumbrel->aTrackPoints[0] = from;
        U32 n = 1;
        double dLength = 0.0;
        // Walks from newest to oldest, so the result leads back the way the boat came. Distances
        // count from the last point kept: with 100 m spacing and points 40, 80 and 120 m from it,
        // only the third is taken. The oldest point is exempt from the spacing.
        for (U32 age = 1; age < u32Kept; ++age) {
            const POINT q = ring(age);
            const double d = dDistanceNM(from, q);
            if (!(d > dSpacingNM) && age + 1 != u32Kept)
                continue;
            // A large jump or reaching the length limit ends the walk without adding this point,
            // so the track can stop short of the oldest one, or even hold just the newest.
            if (d >= NAV_BACKTRACK_JUMP_NM || dLength + d >= dLimitNM)
                break;
            pRumbrel->aTrackPoints[n++] = q;
            dLength += d;
            from = q;
            if (n == RUMBREL_MAX_POINTS)
                break;
        }

        pRumbrel->nCount = n;
        U32 u32DateTime = 0;
        bValid = FALSE;
        if (!H_DATABASE_bFetchU32(FCID("IDTM"), &u32DateTime, &bValid, nullptr) || !bValid)
            u32DateTime = 0;
        pRumbrel->u32DateTime = u32DateTime;
        U32 u32Number = 1;
        bValid = FALSE;
        if (!H_DATABASE_bFetchU32(FCID("SIID"), &u32Number, &bValid, nullptr) || !bValid)
            u32Number = 1;
        // Number 7 gives "IT0007". Four digits is a minimum width; longer numbers are cut only at
        // RUMBREL_NAME_CHARS.
        char acName[RUMBREL_NAME_CHARS + 8] = {};
        snprintf(acName, sizeof acName, "IT%04u", (unsigned)u32Number);
        memcpy(pRumbrel->sName, acName, std::min<size_t>(strlen(acName), RUMBREL_NAME_CHARS));
        H_DATABASE_bUpdateValueU32(FCID("SIID"), u32Number + 1, P_NORMAL);
        pRumbrel->u32Visible = 1;
        // Sum of the straight legs between kept points, so skipped bends don't count.
        pRumbrel->u32TotalLengthFt = (U32)(dLength * METRES_PER_NM / METRES_PER_FOOT);
        T_NAV_STEVRIN_vCalculateLLURPoints(pRumbrel);
        U_STEVRIN_COMMON_vGenerateRumbrelUID(pRumbrel);
        pRumbrel->u32Style = NAV_BACKTRACK_STYLE;
        pRumbrel->u32Color = NAV_BACKTRACK_COLOR;

        u16Slot = T_NAV_u16RumbrelAdd(pRumbrel);
        // The link needs the slot number, so it follows a successful add, still under the same
        // mutex hold.
        if (u16Slot != NO_SLOT)
            T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetDefaultGroup(), (U16)(NAV_ID_RUMBREL_TAG | u16Slot));
    }
    H_MEMORY_vFree(pRing);
    H_MEMORY_vFree(pRumbrel);
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Following starts only once the mutex is released and only if the track got a slot.
    if (u16Slot != NO_SLOT)
        T_NAV_LINK_vFollowBackTrack(u16Slot);
}
