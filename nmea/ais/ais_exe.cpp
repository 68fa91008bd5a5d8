// The AIS module's plain interface: the C calls over the process-wide
// assembler, the pool operations and the refused-input counters (see the
// header).
#include "nmea/ais/ais_exe.h"

#include "nmea/ais/ais_manager.h"

#include "chart_sdk/geodesy/nv_appwd.h"
#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Counted codes, in the order of s_aRefused.
constexpr ERRORCODE COUNTED[] = {AIS_ERR_NULL,      AIS_ERR_NO_MERGE_RULE, AIS_ERR_POOL_FULL, AIS_ERR_MALFORMED,
                                 AIS_ERR_CHECKSUM, AIS_ERR_NO_CHECKSUM,   AIS_ERR_VDM_FIELD};
constexpr U32 COUNTED_CODES = sizeof COUNTED / sizeof COUNTED[0];

// One counter for each entry of COUNTED, at the same index; a code added to COUNTED gets its
// counter through COUNTED_CODES. Static storage starts them at 0.
std::atomic<U32> s_aRefused[COUNTED_CODES];

// Adds one to the counter of a listed code; another code matches nothing and is dropped. Relaxed
// order is enough because the counters are independent and no other data is published through
// them.
void vCount(ERRORCODE code)
{
    for (U32 i = 0; i < COUNTED_CODES; ++i)
        if (COUNTED[i] == code)
            s_aRefused[i].fetch_add(1, std::memory_order_relaxed);
}

// The assembler of the running path; only ais_DecodeVDM reaches it, under
// RES_AIS_DATA.
ais_manager::AISManager& manager(void)
{
    // Built at the first call and kept for the life of the process: fragment 1 of a message must
    // still be held when a later call brings fragment 2.
    static ais_manager::AISManager s_manager;
    return s_manager;
}

void vEmptyEntry(ais_DeviceInfo* p)
{
    memset(p, 0, sizeof *p);
    // Zero bytes would read as UNDER_WAY_USING_ENGINE and GREATER_TEN_METERS, which are real
    // reports, so both enums are set after the memset.
    p->aisInfo.NavStatus = NAV_STATUS_NOT_DEFINED;
    p->aisInfo.PosAccuracy = LOWER_TEN_METERS;
}

// An entry moves with its record, receive time and alarm flags.
void vMoveEntry(ais_DeviceInfo* pTo, const ais_DeviceInfo* pFrom)
{
    pTo->aisInfo = pFrom->aisInfo;
    pTo->ReceiveLastTime = pFrom->ReceiveLastTime;
    pTo->bAisAlarmActive = pFrom->bAisAlarmActive;
    pTo->bAisAlarmCleared = pFrom->bAisAlarmCleared;
}

} // namespace

ERRORCODE ais_DecodeVDM(AISPOOL* pPool, U32* pu32FragCount, U32* pu32FragNumber, const char* pcSentence,
                        const UT_TIMEOFS* pReceiveTime)
{
    const ERRORCODE result =
        ais_manager::DecodeVDM(manager(), pPool, pu32FragCount, pu32FragNumber, pcSentence, pReceiveTime);
    if (result != AIS_OK)
        vCount(result);
    return result;
}

ERRORCODE ais_MsgCheck(char* pcSentence, enCode_ais* peCode)
{
    using ais_manager::AISManager;
    // A checksum mismatch alone leads to the second try; a sentence without a checksum has already
    // come back as AIS_OK here.
    const ERRORCODE checked = AISManager::ais_MsgCheck(pcSentence, peCode);
    if (checked != AIS_ERR_CHECKSUM)
        return checked;
    // Some receivers send '<' as '?' in the payload while the checksum was
    // made over '<'.
    const S32 s32Payload = AISManager::ais_GetEncaplsulatedString(pcSentence, AISManager::findStringCode(pcSentence));
    if (s32Payload < 0)
        return AIS_ERR_MALFORMED;
    U32 u32Replaced = 0;
    // The scan stops at the comma behind the payload, so the fill bits and the checksum stay as
    // received. The text is altered in place, even if the second check fails as well, so the
    // buffer must be writable.
    for (char* p = pcSentence + s32Payload; *p != '\0' && *p != ',' && *p != '\n'; ++p) {
        if (*p == '?') {
            *p = '<';
            ++u32Replaced;
        }
    }
    // With no '?' found the text is unchanged and a second check would repeat the first. Otherwise
    // the second check also fills *peCode, which the first one left at AIS_CODE_NONE.
    return u32Replaced == 0 ? checked : AISManager::ais_MsgCheck(pcSentence, peCode);
}

namespace {

// ABM and BBM sentences are split and produce no target.
template <class DATA> ERRORCODE SplitOnly(const AISPOOL* pPool, const char* pcSentence)
{
    if (pPool == nullptr)
        return AIS_ERR_NULL;
    DATA data = {};
    // A temporary assembler does the split, so a half-assembled VDM message in manager() is not
    // disturbed.
    return ais_manager::AISManager().ais_DecodeSentence(pcSentence, &data);
}

} // namespace

ERRORCODE ais_DecodeABM(AISPOOL* pPool, U32*, U32*, const char* pcSentence, const UT_TIMEOFS*)
{
    return SplitOnly<aisDataABM>(pPool, pcSentence);
}

ERRORCODE ais_DecodeBBM(AISPOOL* pPool, U32*, U32*, const char* pcSentence, const UT_TIMEOFS*)
{
    return SplitOnly<aisDataBBM>(pPool, pcSentence);
}

// The pool -----------------------------------------------------------------------

ERRORCODE ais_InitStruct(AISPOOL* pPool)
{
    if (pPool == nullptr)
        return AIS_ERR_NULL;
    // Clears the whole array, not just the entries in use, so nothing from an earlier target is
    // left behind the count.
    for (ais_DeviceInfo& entry : pPool->TargetStruct)
        vEmptyEntry(&entry);
    pPool->NumOfTargets = 0;
    return AIS_OK;
}

ERRORCODE ais_ResetABM(AISPOOL* pPool)
{
    return ais_InitStruct(pPool);
}

// Does not look for an equal MMSI: the caller must have searched the pool before, or one ship gets
// two entries.
ERRORCODE ais_InsertTarget(AISPOOL* pPool, const aisTargetINFO* pRecord, UT_TIMEOFS receiveTime)
{
    if (pPool == nullptr || pRecord == nullptr)
        return AIS_ERR_NULL;
    const U32 u32Targets = pPool->NumOfTargets;
    if (u32Targets >= AIS_MAX_TARGETS)
        return AIS_ERR_POOL_FULL;
    // Finds the first entry whose MMSI is not below the new one. With 200, 300, 400 held and 350
    // coming in, i stops at 2; 400 moves to index 3 and 350 takes index 2.
    U32 i = 0;
    while (i < u32Targets && pPool->TargetStruct[i].aisInfo.MMSI < pRecord->MMSI)
        ++i;
    // Moves from the top down, so an entry is copied before its slot is overwritten. The full-pool
    // check above keeps index u32Targets inside the array.
    for (U32 j = u32Targets; j > i; --j)
        vMoveEntry(&pPool->TargetStruct[j], &pPool->TargetStruct[j - 1]);
    ais_DeviceInfo& entry = pPool->TargetStruct[i];
    entry.aisInfo = *pRecord;
    entry.ReceiveLastTime = receiveTime;
    entry.bAisAlarmActive = FALSE;
    entry.bAisAlarmCleared = FALSE;
    pPool->NumOfTargets = u32Targets + 1;
    return AIS_OK;
}

ERRORCODE ais_RemoveTarget(AISPOOL* pPool, U32 u32Index)
{
    if (pPool == nullptr)
        return AIS_ERR_NULL;
    if (u32Index >= pPool->NumOfTargets || pPool->NumOfTargets > AIS_MAX_TARGETS)
        return AIS_ERR_MALFORMED;
    // Closes the gap from the bottom up: with four targets and index 1 removed, 2 goes to 1 and 3
    // to 2. Slot 3 keeps its old content; the lowered count is what marks it unused.
    for (U32 i = u32Index; i + 1 < pPool->NumOfTargets; ++i)
        vMoveEntry(&pPool->TargetStruct[i], &pPool->TargetStruct[i + 1]);
    --pPool->NumOfTargets;
    return AIS_OK;
}

ERRORCODE ais_CopyTarget(aisTargetINFO* pDestination, const aisTargetINFO* pSource)
{
    if (pDestination == nullptr || pSource == nullptr)
        return AIS_ERR_NULL;
    if (!pSource->validTarget)
        pDestination->validTarget = FALSE;
    else
        *pDestination = *pSource;
    return AIS_OK;
}

ERRORCODE ais_CopyData(const AISPOOL* pSource, AISPOOL* pDestination)
{
    if (pSource == nullptr || pDestination == nullptr)
        return AIS_ERR_NULL;
    *pDestination = *pSource;
    return AIS_OK;
}

// Refused input --------------------------------------------------------------------

U32 ais_u32RefusedCount(ERRORCODE code)
{
    for (U32 i = 0; i < COUNTED_CODES; ++i)
        if (COUNTED[i] == code)
            return s_aRefused[i].load(std::memory_order_relaxed);
    return 0;
}

void ais_vResetRefusedCounts(void)
{
    // The counters are cleared one after another, not as one step, so a refusal counted meanwhile
    // may fall before or after its own reset.
    for (std::atomic<U32>& count : s_aRefused)
        count.store(0, std::memory_order_relaxed);
}

// The target's motion, seen from the own boat, is taken as a wind: its
// course turned round and made relative to the bow, combined with the
// boat's own speed, gives the direction the target's relative motion comes
// from. Along the bearing to the target that motion closes the distance.
ERRORCODE ais_Calculate_CollisionValue(double dOwnHeading, double dOwnSpeed, double dOwnLat, double dOwnLon,
                                       aisTargetINFO* pTargets, U32 u32Count)
{
    if (pTargets == nullptr)
        return AIS_ERR_NULL;
    ERRORCODE erc = AIS_OK;
    const POSITION own = {dOwnLat, dOwnLon};
    for (U32 i = 0; i < u32Count && pTargets[i].validTarget == TRUE; ++i) {
        aisTargetINFO* p = &pTargets[i];
        // fmod keeps the sign of its first operand, so a negative result is lifted into 0 to 360.
        // Course 90 with heading 0 gives -90, then 270: a target moving east acts as a wind from
        // the west.
        double dAngle = std::fmod(p->Cog - 180.0 - dOwnHeading, 360.0);
        if (dAngle < 0.0)
            dAngle += 360.0;
        double dRelSpeed = 0.0;
        double dRelAngle = 0.0;
        double dRelCourse = 0.0;
        erc = nv_CalcAppWind(dAngle, p->Sog, dOwnHeading, dOwnSpeed, &dRelSpeed, &dRelAngle, &dRelCourse);
        const POSITION target = {p->Latitude, p->Longitude};
        double dBearing = 0.0;
        erc = nv_GeoRouteAngle(&own, &target, &dBearing);
        if (erc != NV_OK)
            continue;
        double dDistance = 0.0;
        erc = nv_CalcDistance(&own, &target, dBearing, &dDistance);
        if (erc != NV_OK)
            continue;
        // The difference needs no folding to 180 degrees: 350 against 10 gives 340, whose cosine
        // equals that of 20, and the sign of the sine is dropped below.
        const double dDelta = std::fabs(dRelCourse - dBearing) * M_PI / 180.0;
        const double dAlong = std::cos(dDelta) * dDistance;
        // A negative component along the bearing means the target is drawing away: the closest
        // approach is now, at the present distance.
        if (dAlong < 0.0) {
            p->TCPA = 0.0;
            p->CPA = dDistance;
        } else {
            // At 2 miles and 30 degrees off the bearing, CPA is 1.0 mile and dAlong 1.73; at a
            // relative speed of 10 knots TCPA is 10.4 minutes. Below 0.1 knot TCPA is set to 0
            // rather than divided by almost nothing.
            p->CPA = std::fabs(std::sin(dDelta) * dDistance);
            p->TCPA = dRelSpeed < 0.1 ? 0.0 : dAlong / dRelSpeed * 60.0;
        }
    }
    return erc;
}
