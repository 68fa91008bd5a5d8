// The navigation hooks of the trolling-motor link (see the header).
#include "nav/core/u_nav_stevrin.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_stevrin.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <cstring>

namespace {

constexpr PRIORITY NAV_STEVRIN_MAIL_PRIORITY = 3;
constexpr U32 NO_WAYPOINT = 0xFFFF;
constexpr U32 MODE_RUMBREL_TO_START = 1;
constexpr U32 MODE_RUMBREL_TO_END = 2;

// Posts the mail with its block; when no mail can be had, or the mailbox
// refuses it, the block goes with it.
void vPostToNav(S32 eStCmd, S32 eStSubCmd, void* pBlock)
{
    auto* pMail = static_cast<NAV_STEVRIN_DATA_MSG*>(H_MEMORY_pvMallocNoWait(sizeof(NAV_STEVRIN_DATA_MSG)));
    if (pMail == nullptr) {
        // The block became this function's to release when it was passed in. Without this step a
        // contour track handed over by a mailer would leak.
        if (pBlock != nullptr)
            H_MEMORY_vFree(pBlock);
        return;
    }
    // Clears the header fields that are not set below.
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = CMD_ID_NAV_STEVRIN;
    pMail->eStCmd = eStCmd;
    pMail->eStSubCmd = eStSubCmd;
    pMail->pData = pBlock;
    // A non-zero result means the mail was not taken, so block and mail are still owned here.
    // After a zero result both belong to the receiver and must not be touched.
    if (L_MBOX_Send(NAV_MAILBOX, &pMail->header.msghdr, NAV_STEVRIN_MAIL_PRIORITY, 0) != 0) {
        if (pBlock != nullptr)
            H_MEMORY_vFree(pBlock);
        H_MEMORY_vFree(pMail);
    }
}

// Copies byte by byte, so T must be plain data; a pointer inside it would be shared with the
// original. Gives null when no memory can be had without waiting.
template <typename T>
T* pHeapCopy(const T* pFrom)
{
    T* p = static_cast<T*>(H_MEMORY_pvMallocNoWait(sizeof(T)));
    if (p != nullptr)
        memcpy(static_cast<void*>(p), pFrom, sizeof(T));
    return p;
}

// Builds three nested blocks: the mail points to the payload, and the payload points to the track
// copy. It does not go through vPostToNav, because that releases only the outer block on failure
// and the track copy would be lost. Each failure path therefore frees whatever has been allocated
// so far.
void vPostRumbrelData(S32 eSubCmd, const RUMBREL* pRumbrel, BOOLEAN bToStart, U16 nIndex, S32 eType)
{
    RUMBREL* pCopy = nullptr;
    // A null track is allowed and is sent as null; only a failed copy of a real track stops the
    // mail.
    if (pRumbrel != nullptr && (pCopy = pHeapCopy(pRumbrel)) == nullptr)
        return;
    auto* pData = static_cast<RUMBREL_NAV_START_MSG*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL_NAV_START_MSG)));
    if (pData == nullptr) {
        if (pCopy != nullptr)
            H_MEMORY_vFree(pCopy);
        return;
    }
    *pData = RUMBREL_NAV_START_MSG{pCopy, bToStart, nIndex, (RUMBREL_TYPE)eType};
    // The navigation task releases the track with its payload; if the mail
    // never goes, the track is released here.
    auto* pMail = static_cast<NAV_STEVRIN_DATA_MSG*>(H_MEMORY_pvMallocNoWait(sizeof(NAV_STEVRIN_DATA_MSG)));
    if (pMail == nullptr) {
        if (pCopy != nullptr)
            H_MEMORY_vFree(pCopy);
        H_MEMORY_vFree(pData);
        return;
    }
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = CMD_ID_NAV_STEVRIN;
    pMail->eStCmd = NAV_STEVRIN_RUMBREL;
    pMail->eStSubCmd = eSubCmd;
    pMail->pData = pData;
    if (L_MBOX_Send(NAV_MAILBOX, &pMail->header.msghdr, NAV_STEVRIN_MAIL_PRIORITY, 0) != 0) {
        if (pCopy != nullptr)
            H_MEMORY_vFree(pCopy);
        H_MEMORY_vFree(pData);
        H_MEMORY_vFree(pMail);
    }
}

// Sends nothing for a null point or when the copy fails, so a mail posted from here carries a
// point.
void vPostPoint(S32 eSubCmd, const POINT* pPoint)
{
    if (pPoint == nullptr)
        return;
    POINT* pCopy = pHeapCopy(pPoint);
    if (pCopy != nullptr)
        vPostToNav(NAV_STEVRIN_RUMBREL, eSubCmd, pCopy);
}

BOOLEAN bFetchTrue(FOURCHARID tKey)
{
    BOOLEAN b = FALSE;
    // A missing key and a stored false both give FALSE; b counts only once the fetch has
    // succeeded.
    return H_DATABASE_bFetchBoolean(tKey, &b, nullptr, nullptr) && b ? TRUE : FALSE;
}

// The comparison is strict: exactly 0.25 miles is not close.
BOOLEAN bBelowLimit(double dStatuteMiles)
{
    return dStatuteMiles < NAV_STEVRIN_CLOSE_STATUTE_MILES ? TRUE : FALSE;
}

// Relies on the metre being the internal distance unit of the conversion functions.
double dMetresToStatuteMiles(double dMetres)
{
    return dConvertFromInternal(dMetres, D_DISTANCE, U_STAT_MILES);
}

} // namespace

// Mailers ------------------------------------------------------------------

void U_NAV_STEVRIN_vFollowContour_1(void) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_START_1, nullptr); }
void U_NAV_STEVRIN_vFollowContour_2(void) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_START_2, nullptr); }
void U_NAV_STEVRIN_vExtendFTC(void) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_EXTEND, nullptr); }
void U_NAV_STEVRIN_vReverseFTC(void) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_REVERSE, nullptr); }
void U_NAV_STEVRIN_vEndFTC(void) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_END, nullptr); }
// The notifications that take a record pass on the caller's own pointer, which is freed if posting
// fails. The caller must not use the record after the call, whatever the outcome.
void U_NAV_STEVRIN_vOnFTCStarted(RUMBREL* p) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_START, p); }
void U_NAV_STEVRIN_vOnFTCExtended(RUMBREL* p) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_EXTEND, p); }
void U_NAV_STEVRIN_vOnFTCNewOffset(RUMBREL* p) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_NEW_OFFSET, p); }
void U_NAV_STEVRIN_vOnFTCReversed(RUMBREL* p) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_REVERSE, p); }
void U_NAV_STEVRIN_vOnFTCEnded(void) { vPostToNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_END, nullptr); }

void U_NAV_STEVRIN_vRumbrelNavStarted(const RUMBREL* pRumbrel, BOOLEAN bToStart, U16 nStartIndex, S32 eRumbrelType)
{
    vPostRumbrelData(NAV_ST_RUMBREL_NAV_STARTED, pRumbrel, bToStart, nStartIndex, eRumbrelType);
}

// The payload's track pointer is null and its type 0 here; only the direction and the start index
// carry information.
void U_NAV_STEVRIN_vRumbrelNavReversed(BOOLEAN bNewToStart, U16 nStartIndex)
{
    vPostRumbrelData(NAV_ST_RUMBREL_NAV_REVERSED, nullptr, bNewToStart, nStartIndex, 0);
}

void U_NAV_STEVRIN_vRumbrelNavEnded(void) { vPostToNav(NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_NAV_ENDED, nullptr); }

void U_NAV_STEVRIN_vRumbrelRecordingStarted(const POINT* pptStart)
{
    vPostPoint(NAV_ST_RUMBREL_REC_STARTED, pptStart);
}

void U_NAV_STEVRIN_vRumbrelRecordPoint(const POINT* pptRumbrel)
{
    vPostPoint(NAV_ST_RUMBREL_REC_ADD_POINT, pptRumbrel);
}

void U_NAV_STEVRIN_vRumbrelRecordingEnded(void)
{
    vPostToNav(NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_REC_ENDED, nullptr);
}

void U_NAV_STEVRIN_vRumbrelRecordingSync(const RUMBREL* pRumbrel)
{
    vPostRumbrelData(NAV_ST_RUMBREL_REC_SYNC, pRumbrel, FALSE, 0, RUMBREL_TYPE_RECORDING);
}

void U_NAV_STEVRIN_vDisplayAutopilotAdjustMenu(void)
{
    vPostToNav(NAV_STEVRIN_MENU, NAV_ST_MENU_SHOW_AP_OFFSET, nullptr);
}

// Predicates -----------------------------------------------------------------

BOOLEAN U_NAV_STEVRIN_bIsCursorPointCloseForStevrinNav(void)
{
    float fMetres = 0.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(FCID("ICBD"), &fMetres, &bValid, nullptr) || !bValid)
        return FALSE;
    // Compared at the key's own precision: a cursor stored as a quarter of a
    // mile is a quarter of a mile, not a hair below it.
    const float fMiles = (float)dMetresToStatuteMiles(fMetres);
    // A limit of 402.336 m is held in a float as about 402.3359985 m, or 0.249999999 miles as a
    // double, which would count as close. Rounded to float it becomes 0.25 again, and the strict
    // test gives FALSE.
    return fMiles < (float)NAV_STEVRIN_CLOSE_STATUTE_MILES ? TRUE : FALSE;
}

BOOLEAN U_NAV_STEVRIN_bIsWaypointCloseForStevrinNav(U32 nWptIndex)
{
    if (nWptIndex == NO_WAYPOINT)
        return FALSE;
    POINT ptWaypoint;
    if (!T_NAV_bWaypointPosition(nWptIndex, &ptWaypoint))
        return FALSE;
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    // One flag covers both coordinates; without a valid fix there is nothing to measure from.
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid) || !bFixValid)
        return FALSE;
    // POINT takes the longitude first, the reverse of the fetch order above.
    const POINT ptBoat = {s32Lon, s32Lat};
    double dCourse = 0.0;
    double dNauticalMiles = 0.0;
    POSITION from = {0, 0};
    POSITION to = {0, 0};
    // The course comes from the points as stored, while the distance needs them converted to
    // POSITION. nv_CalcDistance uses both results, so it has to come last.
    nv_RouteAngle(&ptBoat, &ptWaypoint, &dCourse);
    if (nv_MeterToDegr(&ptBoat, &from) != NV_OK || nv_MeterToDegr(&ptWaypoint, &to) != NV_OK)
        return FALSE;
    nv_CalcDistance(&from, &to, dCourse, &dNauticalMiles);
    // Goes from nautical miles through metres to statute miles: 0.20 nautical miles are 370.4 m or
    // about 0.230 miles, which is close; 0.22 are 407.4 m or about 0.253 miles, which is not.
    const double dMetres = dConvertToInternal(dNauticalMiles, D_DISTANCE, U_NAUT_MILES);
    return bBelowLimit(dMetresToStatuteMiles(dMetres));
}

BOOLEAN U_NAV_STEVRIN_bIsRumbrelCloseForStevrinNav(U32 nRumbrelId)
{
    if (nRumbrelId >= NAV_RUMBREL_SLOTS)
        return FALSE;
    // The header is read in place in the shared table, so the lock is held until the count and
    // distance have been taken out. The pointer must not be used after the unlock; the conversion
    // works on the copied value.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const RUMBREL_HEADER* h = T_NAV_pGetRumbrelHeader(nRumbrelId);
    const BOOLEAN bHeader = h != nullptr && h->nCount != 0 ? TRUE : FALSE;
    const U32 u32Metres = bHeader ? h->u32ClosestDTG : 0;
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Without a usable header the distance was set to 0, which would pass as close, so bHeader
    // must be tested as well. With one, 402 m gives TRUE and 403 m gives FALSE.
    return bHeader && bBelowLimit(dMetresToStatuteMiles(u32Metres)) ? TRUE : FALSE;
}

BOOLEAN U_NAV_STEVRIN_bIsStevrinConnectedBefore(void)
{
    return bFetchTrue(FCID("SIUF"));
}

BOOLEAN U_NAV_STEVRIN_bIsStevrinNavigationEnabled(void)
{
    return bFetchTrue(FCID("IPNE"));
}

BOOLEAN U_NAV_STEVRIN_bIsRumbrelNavActive(void)
{
    // The mode is looked at only while navigation is on, so a mode left in the store does not
    // count by itself.
    if (!bFetchTrue(FCID("IPNO")))
        return FALSE;
    U32 u32Mode = 0;
    if (!H_DATABASE_bFetchU32(FCID("IPMD"), &u32Mode, nullptr, nullptr))
        return FALSE;
    // Any mode other than 1 or 2 means that something else than a track is being followed.
    return u32Mode == MODE_RUMBREL_TO_START || u32Mode == MODE_RUMBREL_TO_END ? TRUE : FALSE;
}
