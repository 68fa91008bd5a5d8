// The remote's exchange of waypoints, tracks, settings and screenshots (see
// the header).
#include "trolling/t_stevrin_exchange.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "media/t_mmc.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_scan.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/u_nav_geometry.h"
#include "store/h_database.h"
#include "trolling/t_stevrin_rx.h"
#include "ui/u_stevrin_motor.h" // STEVRIN_MAILBOX
#include "util/u_convert.h"
#include "util/u_crcst.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Shifting a waypoint id right by this many bits gives its bank. Ids 0 to 4095 are bank 0, the one
// bank from which bKeep lists temporary waypoints.
constexpr U32 BANK_SHIFT = 12;
// The low six bits of a waypoint's status. The top two bits must be masked off before the status
// is compared with a WP_STATUS value.
constexpr U32 WP_STATUS_BITS = 0x3F;
// A query's result list grows by this many entries each time it is full, instead of by the
// vector's own growth rule.
constexpr U32 ENTRY_GROWTH = 60;
// About 6076.12 feet to the nautical mile.
constexpr double FEET_PER_NM = 1852.0 / 0.3048;
constexpr MBOX CARD_MAILBOX = 29;
constexpr PRIORITY SCREENSHOT_MAIL_PRIORITY = 3;
// Bytes allocated beyond the announced length of a screenshot. An announced length is accepted
// only if adding this cannot wrap 32 bits.
constexpr U32 SCREENSHOT_SLACK = 2048;
// The remote sends SIBT as an integer in thousandths, while the data store keeps it as a float:
// 1500 on the wire is stored as 1.5.
constexpr U32 SIBT_SCALE = 1000;
constexpr char NAME_ERROR[] = "U-ERR";

// The keys the remote may write: the link's own settings. Anything else it
// names is logged and dropped.
constexpr FOURCHARID s_aLinkKeys[] = {
    FCID("SWID"), FCID("SIID"), FCID("SIAA"), FCID("SIOC"), FCID("SINC"), FCID("SATO"), FCID("SLNG"),
    FCID("SDST"), FCID("SLTZ"), FCID("SUDP"), FCID("SUDS"), FCID("SUTE"), FCID("SUSP"), FCID("SIDF"),
    FCID("SITF"), FCID("SIAP"), FCID("SIBT"), FCID("SIAU"), FCID("SIHL"), FCID("SINE"), FCID("SIUF")};
// Written without telling the link task, so the change is not sent back.
constexpr FOURCHARID s_aQuietKeys[] = {FCID("SIAA"), FCID("SINC"), FCID("SIOC"), FCID("SIID"),
                                       FCID("SWID"), FCID("SATO"), FCID("SIAP"), FCID("SIBT")};

// The result of the last waypoint query of one remote slot, kept between messages: the query fills
// it and answers with the count, then the remote fetches it page by page. Index, distance and
// bearing are frozen at query time; names and times are looked up again for each page.
struct QUERY_SLOT {
    std::vector<ST_WAYPT_ENTRY> entries;
};

// The record of one upload run. The lists hold only items newly stored during the run; a duplicate
// that was already stored enters neither a list nor a failure count.
struct UPLOAD {
    bool bActive = false;
    std::vector<U16> waypoints;
    std::vector<U16> rumbrels;
    U32 nWayptFailed = 0;
    U32 nRumbrelFailed = 0;
};

// The link task's own state; the handlers run in its thread only.
QUERY_SLOT s_aRmtQuery[STEVRIN_QUERY_SLOTS];
// The buffer of the screenshot being received, null when no transfer is open. This code owns it
// until the mail to the card task has been sent.
U8* s_pu8Screenshot = nullptr;
// The total length announced at the start of the transfer, without the slack.
U32 s_u32ScreenshotLength = 0;
// The offset the next block must have, which is also the number of bytes received so far.
U32 s_u32ScreenshotNext = 0;
// The waypoint that the last store created. It is reset when a store finds its position already
// taken, and other code can set it through T_STEVRIN_vSetTempWaypt.
U16 s_u16TempWaypt = STEVRIN_NO_WAYPOINT;
UPLOAD s_upload;

const STEVRIN_LINK_CALLS* pCalls(void)
{
    return T_STEVRIN_pLinkCalls();
}

// The link table must supply this call: unlike the optional entries used below, it is made without
// a null test.
U32 u32Language(void)
{
    return pCalls()->pfu32Language();
}

BOOLEAN bNavEnabled(void)
{
    // A link table without this call counts as navigation enabled.
    return pCalls()->pfbNavEnabled != nullptr ? pCalls()->pfbNavEnabled() : TRUE;
}

void vSetLastSaved(U16 u16Id)
{
    // The call is optional; without it the last saved waypoint is simply not reported.
    if (pCalls()->pfvSetLastSavedWaypt != nullptr)
        pCalls()->pfvSetLastSavedWaypt(u16Id);
}

// Maps the message token to a result slot, so that a query and the page requests that follow it
// meet at the same stored list.
U32 u32SlotOf(const GMSG_INFO* pMsgInfo)
{
    return U_STEVRIN_MSG_u32RemoteSlot(pMsgInfo->pMsgHeader->u64Token);
}

// Data requests carry the waypoint id or track slot inside the token, not in the payload.
U16 u16TokenIndex(const GMSG_INFO* pMsgInfo)
{
    return U_STEVRIN_MSG_tDecodeToken(pMsgInfo->pMsgHeader->u64Token).u16Index;
}

// Converts a wire name into a fixed-width name field. A name that converts to nothing becomes
// U-ERR, so a stored item never ends up nameless.
void vNameFromWire(char* pcOut, size_t nOut, const U16* puName)
{
    char ac[STEVRIN_NAME_UNITS] = {};
    U_STEVRIN_MSG_vNameToText(ac, puName, STEVRIN_NAME_UNITS, u32Language());
    ac[STEVRIN_NAME_UNITS - 1] = '\0';
    if (ac[0] == '\0')
        memcpy(ac, NAME_ERROR, sizeof NAME_ERROR);
    memset(pcOut, 0, nOut);
    // The field is zero-filled but gets no terminator when the name is nOut characters or longer.
    // Code reading such a name must copy it into a buffer one character larger or compare it with
    // a length limit.
    memcpy(pcOut, ac, std::min(nOut, strlen(ac)));
}

// Echoes a waypoint request with the outcome in u32commFlags.
void vAnswerWaypoint(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32AnswerId, U32 u32Status)
{
    GMSG_STEVRIN_U_WAYPOINT w;
    // Works on a copy, so the answer repeats the request's other fields unchanged. The payload
    // must not be null here; callers test that first.
    memcpy(&w, pMsgInfo->pStructMsg, sizeof w);
    w.u32commFlags = u32Status;
    T_STEVRIN_bReply(Mailbox, pMsgInfo, u32AnswerId, &uDT_STEVRIN_U_WAYPOINT, &w);
}

// Echoes a track request with the outcome, without its points.
void vAnswerRumbrel(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32AnswerId, U32 u32Status)
{
    GMSG_STEVRIN_U_RUMBREL t;
    memcpy(&t, pMsgInfo->pStructMsg, sizeof t);
    t.u32commFlags = u32Status;
    // The copied array header still points at the request's own points; clearing both fields keeps
    // them out of the answer.
    t.points.nCount = 0;
    t.points.pvElements = nullptr;
    T_STEVRIN_bReply(Mailbox, pMsgInfo, u32AnswerId, &DT_STEVRIN_U_RUMBREL, &t);
}

// Acknowledges with success whatever became of the content, so a setting that was dropped is
// acknowledged like one that was written.
void vAnswerOne(MBOX Mailbox, const GMSG_INFO* pMsgInfo)
{
    U32 u32One = ST_STATUS_SUCCESS;
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_ACK, &DT_UNSIGNED32, &u32One);
}

// The answer's row says what a request without a payload gets.
BOOLEAN bNoPayload(MBOX Mailbox, GMSG_INFO* pMsgInfo)
{
    // Without a message or its header nothing is answered. TRUE tells the handler to return at
    // once.
    if (pMsgInfo == nullptr || pMsgInfo->pMsgHeader == nullptr)
        return TRUE;
    if (pMsgInfo->pStructMsg != nullptr)
        return FALSE;
    // The failure answer is sent here, so a handler that gets TRUE must not answer again.
    T_STEVRIN_bGmsgAnswerFail(Mailbox, pMsgInfo, nullptr, nullptr);
    return TRUE;
}

// The query's centre, converted to degrees once for all its waypoints.
struct QUERY_CENTRE {
    POINT pt;
    POSITION pos;
    bool bConverts; // the centre has a position in degrees
};

// Bearing (degrees, rounded) and distance (feet, truncated) from the centre.
void vBearingDistance(const QUERY_CENTRE& centre, const POINT& pt, U16* pu16Bearing, U16* pu16Distance)
{
    double dCourse = 0.0;
    // The course is needed twice: as the bearing and as an input to the distance calculation.
    nv_RouteAngle(&centre.pt, &pt, &dCourse);
    POSITION to = {0, 0};
    double dNm = 0.0;
    // If either end has no position in degrees, the distance stays 0 while the bearing is still
    // delivered.
    if (centre.bConverts && nv_MeterToDegr(&pt, &to) == NV_OK)
        nv_CalcDistance(&centre.pos, &to, dCourse, &dNm);
    // The range test on the result turns a negative, NaN or too large value into 0, because
    // converting such a double to an integer is undefined. A bearing of 89.6 becomes 90.1 after
    // adding a half and is cut to 90.
    const double dFeet = dNm * FEET_PER_NM;
    *pu16Bearing = (U16)(U32)(dCourse + 0.5);
    *pu16Distance = (U16)(dFeet > 0.0 && dFeet < 4294967295.0 ? (U32)dFeet : 0);
}

// A stable sort by distance: two counting passes over its low and high
// byte. Entries of equal distance keep the order the scan found them in.
void vSortByDistance(std::vector<ST_WAYPT_ENTRY>& v)
{
    std::vector<ST_WAYPT_ENTRY> tmp(v.size());
    std::vector<ST_WAYPT_ENTRY>* from = &v;
    std::vector<ST_WAYPT_ENTRY>* to = &tmp;
    // The low byte goes first, and the second pass keeps that order among equal high bytes.
    // Distances 258, 513 and 3 become 513, 258, 3 after the low byte and 3, 258, 513 after the
    // high byte.
    for (U32 shift = 0; shift < 16; shift += 8) {
        // Counts go one place above their byte value, so after the running sum start[b] is the
        // number of entries with a smaller byte, which is the first output position for b. Bytes
        // 5, 3, 5 give start[3] = 0 and start[5] = 1.
        size_t start[257] = {};
        for (const ST_WAYPT_ENTRY& e : *from)
            ++start[((e.u16Distance >> shift) & 0xFF) + 1];
        for (size_t b = 1; b < 257; ++b)
            start[b] += start[b - 1];
        // Reading in order and advancing the position after each entry is what keeps the pass
        // stable; the second pass relies on it.
        for (const ST_WAYPT_ENTRY& e : *from)
            (*to)[start[(e.u16Distance >> shift) & 0xFF]++] = e;
        std::swap(from, to);
    }
    // Two passes leave the result back in v.
}

// Decides whether a scanned waypoint belongs in a query's answer: by status and bank, then by
// type, then by distance. The radius must already be in the same map units as the points.
bool bKeep(const WAYPOINT* w, U32 u32Id, U8 u8TypeMask, const POINT& centre, S32 s32Radius)
{
    const U32 u32Status = w->u8Status & WP_STATUS_BITS;
    // Permanent waypoints pass from any bank, temporary ones only from bank 0: a temporary
    // waypoint with id 4095 passes, one with id 4096 does not.
    if (!(u32Status == WP_STATUS_PERMANENT || (u32Status == WP_STATUS_TEMPORARY && (u32Id >> BANK_SHIFT) == 0)))
        return false;
    const bool bStayvane = w->u8Icon == STEVRIN_STAYVANE_ICON;
    // Bit 0 of the mask asks for waypoints with the stayvane icon, bit 1 for all the others. A
    // mask of 3 takes both kinds, 0 takes none.
    if (bStayvane ? (u8TypeMask & 1) == 0 : (u8TypeMask & 2) == 0)
        return false;
    const POINT d = {w->pt.x - centre.x, w->pt.y - centre.y};
    return U_NAV_bDistanceLessThanOrEqual(d, s32Radius) != FALSE;
}

// Sorts under RES_NAV_DATA: by name, by date-time (newest first), else by
// distance.
void vSortEntries(std::vector<ST_WAYPT_ENTRY>& v, U8 u8SortOrder)
{
    if (v.empty())
        return;
    if (u8SortOrder == STEVRIN_SORT_NAME || u8SortOrder == STEVRIN_SORT_CREATE_TIME) {
        // An entry holds only an index, a distance and a bearing, so name and time are copied next
        // to it once instead of being looked up in every comparison.
        struct KEYED {
            char acName[WAYPOINT_NAME_CHARS];
            U32 u32DateTime;
            ST_WAYPT_ENTRY e;
        };
        std::vector<KEYED> k(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            // The result is used without a null test. This relies on the caller having held
            // RES_NAV_DATA without a break since the scan that produced these indexes.
            const WAYPOINT* w = T_NAV_pGetWaypoint(v[i].u16Index);
            memcpy(k[i].acName, w->sName, WAYPOINT_NAME_CHARS);
            k[i].u32DateTime = w->u32DateTime;
            k[i].e = v[i];
        }
        if (u8SortOrder == STEVRIN_SORT_NAME)
            std::stable_sort(k.begin(), k.end(), [](const KEYED& a, const KEYED& b) {
                // The length limit is required, since a name that fills its field has no
                // terminator. Equal names keep their scan order.
                return strncmp(a.acName, b.acName, WAYPOINT_NAME_CHARS) < 0;
            });
        else
            std::stable_sort(k.begin(), k.end(),
                             [](const KEYED& a, const KEYED& b) { return a.u32DateTime > b.u32DateTime; });
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = k[i].e;
        return;
    }
    // Any sort order other than name and creation time ends up here.
    vSortByDistance(v);
}

BOOLEAN bIsOneOf(FOURCHARID tKey, const FOURCHARID* pKeys, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (pKeys[i] == tKey)
            return TRUE;
    return FALSE;
}

// The one way a remote's setting reaches the data store, used for single items and for lists
// alike.
void vWriteSetting(FOURCHARID tKey, U32 u32Value)
{
    if (!bIsOneOf(tKey, s_aLinkKeys, sizeof s_aLinkKeys / sizeof s_aLinkKeys[0])) {
        // The key is printed as its four raw bytes; the precision stops the output there, as no
        // terminator follows.
        log_me("T_STEVRIN: setting %.4s from the remote dropped", (const char*)&tKey);
        return;
    }
    const bool bQuiet = bIsOneOf(tKey, s_aQuietKeys, sizeof s_aQuietKeys / sizeof s_aQuietKeys[0]);
    // The link task's subscription is lifted before the write and renewed after it. With the
    // subscription in place, the update would come back to the task as a local change and be sent
    // to the remote again.
    if (bQuiet)
        H_DATABASE_vUnregisterMailbox(tKey, STEVRIN_MAILBOX);
    if (tKey == FCID("SIBT"))
        H_DATABASE_bUpdateValueFloat(tKey, (float)u32Value / (float)SIBT_SCALE, P_NORMAL);
    else
        H_DATABASE_bUpdateValueU32(tKey, u32Value, P_NORMAL);
    if (bQuiet)
        H_DATABASE_bRegisterForDataWithConditions(tKey, STEVRIN_MAILBOX, TRUE, FALSE, FALSE);
}

// Ends a transfer and frees its buffer. It must not run with a pointer already handed to the card
// task, which is why the pointer is cleared after a successful send.
void vDropScreenshot(void)
{
    if (s_pu8Screenshot != nullptr)
        H_MEMORY_vFree(s_pu8Screenshot);
    s_pu8Screenshot = nullptr;
    s_u32ScreenshotLength = 0;
    s_u32ScreenshotNext = 0;
}

// Stores a received track unless one with the same points is stored;
// the status.
U32 u32StoreRumbrel(const GMSG_STEVRIN_U_RUMBREL* pMsg)
{
    // The record contains its whole point array, so it is built on the heap and freed before
    // returning; the save call reads it in between.
    RUMBREL* pRumbrel = static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)));
    if (pRumbrel == nullptr)
        return ST_STATUS_FAIL;
    U32 u32Status = ST_STATUS_FAIL;
    // A track without points is treated as a failure, like one that does not convert.
    if (T_STEVRIN_bGmsgToRumbrel(pMsg, pRumbrel) && pRumbrel->nCount != 0) {
        // Points that are already stored count as success, so a remote repeating a track gets no
        // second copy. Such a track is not added to the upload's list.
        if (T_NAV_u16FindRumbrelTrackPoints(pRumbrel) != STEVRIN_NO_WAYPOINT) {
            u32Status = ST_STATUS_SUCCESS;
        } else {
            const U16 u16Slot = T_NAV_u16SaveRumbrelFromStevrin(pRumbrel);
            u32Status = u16Slot != STEVRIN_NO_WAYPOINT ? ST_STATUS_SUCCESS : ST_STATUS_FAIL;
            if (s_upload.bActive && u16Slot != STEVRIN_NO_WAYPOINT)
                s_upload.rumbrels.push_back(u16Slot);
        }
    }
    // Both a refused conversion and a failed save count against the open upload.
    if (u32Status == ST_STATUS_FAIL && s_upload.bActive)
        ++s_upload.nRumbrelFailed;
    H_MEMORY_vFree(pRumbrel);
    return u32Status;
}

} // namespace

// Conversions ---------------------------------------------------------------------

BOOLEAN T_STEVRIN_bGmsgToRumbrel(const GMSG_STEVRIN_U_RUMBREL* pMsg, RUMBREL* pRumbrel)
{
    if (pRumbrel == nullptr)
        return FALSE;
    // Cleared before the message is tested, so a null message still leaves an empty record.
    memset(static_cast<void*>(pRumbrel), 0, sizeof *pRumbrel);
    if (pMsg == nullptr)
        return FALSE;
    // The wire array counts single coordinates, two to a point. A null array or a count that is
    // not positive gives an empty track.
    const int nValues = pMsg->points.pvElements != nullptr && pMsg->points.nCount > 0 ? pMsg->points.nCount : 0;
    // An odd last value is dropped: 7 values give 3 points.
    const U32 nPoints = (U32)nValues / 2;
    // The limit must be tested before the copy loop, which writes into the record's fixed array.
    if (nPoints > RUMBREL_MAX_POINTS) {
        log_me("T_STEVRIN: a track of %u points refused", (unsigned)nPoints);
        return FALSE;
    }
    vNameFromWire(pRumbrel->sName, RUMBREL_NAME_CHARS, pMsg->uName);
    pRumbrel->nCount = nPoints;
    // The high word is widened before the shift; shifting it as 32 bits would be undefined. High 1
    // and low 2 give 0x100000002.
    pRumbrel->u64UID = (U64)pMsg->u32UID_H << 32 | pMsg->u32UID_L;
    pRumbrel->u32DateTime = pMsg->u32DateTime;
    pRumbrel->u32DateTimeLastUsed = pMsg->u32LastUsed;
    pRumbrel->u32TotalLengthFt = pMsg->u32TotalLength;
    pRumbrel->u32Style = pMsg->u32Style;
    pRumbrel->u32Color = pMsg->u32Color;
    pRumbrel->u32Visible = 1;
    pRumbrel->u32ClosestTP = pMsg->u32ClosestPt;
    pRumbrel->ptOriginPt = {pMsg->s32OriginPtX, pMsg->s32OriginPtY};
    // Distance and bearing are divided by ten with the remainder dropped: a wire bearing of 905 is
    // stored as 90.
    pRumbrel->u32ClosestDTG = pMsg->u16distance / 10u;
    pRumbrel->u32ClosestBRG = pMsg->u16bearing / 10u;
    const S32* ps32 = static_cast<const S32*>(pMsg->points.pvElements);
    // The hash covers the coordinates as received, before conversion, so it does not depend on how
    // they convert to map points.
    std::vector<U32> words(ps32, ps32 + 2 * nPoints);
    pRumbrel->u32PointsHash = U_CRCST_u32Calc(0xFFFFFFFFu, words.data(), (int)words.size());
    for (U32 i = 0; i < nPoints; ++i) {
        POINT pt;
        // One point that does not convert refuses the whole track.
        if (!U_STEVRIN_MSG_bWireToPoint(ps32[2 * i], ps32[2 * i + 1], &pt))
            return FALSE;
        pRumbrel->aTrackPoints[i] = pt;
        // The first point seeds both corners. Starting from the zeroed record would stretch the
        // bounding box to include 0,0.
        if (i == 0) {
            pRumbrel->ptLowerLeft = pt;
            pRumbrel->ptUpperRight = pt;
        }
        pRumbrel->ptLowerLeft = {std::min(pRumbrel->ptLowerLeft.x, pt.x), std::min(pRumbrel->ptLowerLeft.y, pt.y)};
        pRumbrel->ptUpperRight = {std::max(pRumbrel->ptUpperRight.x, pt.x), std::max(pRumbrel->ptUpperRight.y, pt.y)};
    }
    return TRUE;
}

// The reverse conversion. On TRUE with points, the message owns a heap array that the caller must
// release with T_STEVRIN_vFreeGmsgPoints once the message is sent.
BOOLEAN T_STEVRIN_bRumbrelToGmsg(GMSG_STEVRIN_U_RUMBREL* pMsg, const RUMBREL* pRumbrel)
{
    if (pMsg == nullptr || pRumbrel == nullptr)
        return FALSE;
    memset(pMsg, 0, sizeof *pMsg);
    // One character larger than the name field, so that a full-width name is terminated before
    // conversion.
    char acName[RUMBREL_NAME_CHARS + 1] = {};
    memcpy(acName, pRumbrel->sName, RUMBREL_NAME_CHARS);
    U_STEVRIN_MSG_vTextToName(pMsg->uName, STEVRIN_NAME_UNITS, acName, u32Language());
    pMsg->u32DateTime = pRumbrel->u32DateTime;
    pMsg->u32LastUsed = pRumbrel->u32DateTimeLastUsed;
    pMsg->u32TotalLength = pRumbrel->u32TotalLengthFt;
    pMsg->u32Style = pRumbrel->u32Style;
    pMsg->u32Color = pRumbrel->u32Color;
    pMsg->u32ClosestPt = pRumbrel->u32ClosestTP;
    pMsg->u32UID_L = (U32)pRumbrel->u64UID;
    pMsg->u32UID_H = (U32)(pRumbrel->u64UID >> 32);
    // The stored count is capped so that a wrong one cannot make the loop read beyond the point
    // array.
    const U32 nPoints = std::min<U32>(pRumbrel->nCount, RUMBREL_MAX_POINTS);
    // An empty track is valid and goes out without an array.
    if (nPoints == 0)
        return TRUE;
    S32* ps32 = static_cast<S32*>(H_MEMORY_pvMallocNoWait(nPoints * 2 * sizeof(S32)));
    if (ps32 == nullptr)
        return FALSE;
    for (U32 i = 0; i < nPoints; ++i) {
        // The array is attached to the message only after the loop, so freeing it here leaves no
        // stale pointer behind.
        if (!U_STEVRIN_MSG_bPointToWire(&pRumbrel->aTrackPoints[i], &ps32[2 * i], &ps32[2 * i + 1])) {
            H_MEMORY_vFree(ps32);
            return FALSE;
        }
    }
    pMsg->points.nCount = (int)(2 * nPoints);
    pMsg->points.pvElements = ps32;
    return TRUE;
}

// Releases the array made by T_STEVRIN_bRumbrelToGmsg. Pointer and count are cleared, so a second
// call does nothing, as does a call for a message without points.
void T_STEVRIN_vFreeGmsgPoints(GMSG_STEVRIN_U_RUMBREL* pMsg)
{
    if (pMsg != nullptr && pMsg->points.pvElements != nullptr)
        H_MEMORY_vFree(pMsg->points.pvElements);
    if (pMsg != nullptr) {
        pMsg->points.pvElements = nullptr;
        pMsg->points.nCount = 0;
    }
}

BOOLEAN T_STEVRIN_bWaypointToGmsg(const WAYPOINT* pWaypoint, GMSG_STEVRIN_U_WAYPOINT* pMsg)
{
    if (pWaypoint == nullptr || pMsg == nullptr)
        return FALSE;
    memset(pMsg, 0, sizeof *pMsg);
    S32 x = 0;
    S32 y = 0;
    // The position is converted first; if that fails, the message stays all zero.
    if (!U_STEVRIN_MSG_bPointToWire(&pWaypoint->pt, &x, &y))
        return FALSE;
    char acName[WAYPOINT_NAME_CHARS + 1] = {};
    memcpy(acName, pWaypoint->sName, WAYPOINT_NAME_CHARS);
    U_STEVRIN_MSG_vTextToName(pMsg->uName, STEVRIN_NAME_UNITS, acName, u32Language());
    pMsg->u32DateTime = pWaypoint->u32DateTime;
    pMsg->u16depth = pWaypoint->u16Depth;
    pMsg->u8icon = pWaypoint->u8Icon;
    pMsg->u8status = (U8)(pWaypoint->u8Status & 0x3F);
    pMsg->s32coordX = x;
    pMsg->s32coordY = y;
    return TRUE;
}

// Neither pointer may be null. The result reports only whether the coordinates converted; the
// other fields are filled in either way.
BOOLEAN T_STEVRIN_bGmsgToWaypoint(const GMSG_STEVRIN_U_WAYPOINT* pMsg, WAYPOINT* pWaypoint)
{
    memset(static_cast<void*>(pWaypoint), 0, sizeof *pWaypoint);
    vNameFromWire(pWaypoint->sName, WAYPOINT_NAME_CHARS, pMsg->uName);
    pWaypoint->u32DateTime = pMsg->u32DateTime;
    pWaypoint->u8Status = pMsg->u8status & WP_STATUS_BITS;
    pWaypoint->u8Icon = pMsg->u8icon;
    pWaypoint->u16Depth = pMsg->u16depth;
    return U_STEVRIN_MSG_bWireToPoint(pMsg->s32coordX, pMsg->s32coordY, &pWaypoint->pt);
}

// Stores a received waypoint unless its position is already taken. bNew marks one created at this
// moment, which gets the unit's own depth; otherwise the transmitted depth is kept.
BOOLEAN T_STEVRIN_bSaveGmsgWaypoint(const GMSG_STEVRIN_U_WAYPOINT* pMsg, BOOLEAN bNew)
{
    WAYPOINT w;
    if (!T_STEVRIN_bGmsgToWaypoint(pMsg, &w)) {
        if (s_upload.bActive)
            ++s_upload.nWayptFailed;
        return FALSE;
    }
    // A status with both low bits clear is stored as temporary.
    if ((w.u8Status & 3) == 0)
        w.u8Status = WP_STATUS_TEMPORARY;
    if (bNew) {
        float fDepth = 0.0f;
        BOOLEAN bValid = FALSE;
        // The depth is stored in hundredths, rounded and capped at 65535: 12.34 becomes 1234, and
        // 700 would be 70000 and is held at 65535. A missing, invalid or non-positive reading
        // gives 0.
        w.u16Depth = H_DATABASE_bFetchFloat(FCID("IDEP"), &fDepth, &bValid, nullptr) && bValid && fDepth > 0.0f
                         ? (U16)std::min(65535L, std::lround(fDepth * 100.0f))
                         : 0;
    }
    // Cleared before the search, so after a duplicate or a failed save no earlier waypoint passes
    // for the one just created.
    s_u16TempWaypt = STEVRIN_NO_WAYPOINT;
    const S32 nFound = T_NAV_nFindWaypointAtPosition(w.pt, FALSE);
    // A waypoint already at this position counts as success and becomes the last saved one, but it
    // is neither marked as temporary nor listed in the upload.
    if (nFound != (S32)STEVRIN_NO_WAYPOINT) {
        vSetLastSaved((U16)nFound);
        return TRUE;
    }
    const U16 u16Id = T_NAV_u16SaveWaypointFromStevrin(&w);
    if (u16Id == STEVRIN_NO_WAYPOINT) {
        if (s_upload.bActive)
            ++s_upload.nWayptFailed;
        return FALSE;
    }
    vSetLastSaved(u16Id);
    s_u16TempWaypt = u16Id;
    if (s_upload.bActive)
        s_upload.waypoints.push_back(u16Id);
    return TRUE;
}

// Queries ---------------------------------------------------------------------------

U32 T_STEVRIN_u32RunWaypointQuery(U32 u32Slot, const GMSG_STEVRIN_QUERY* pQuery)
{
    // A slot number out of range falls back to slot 0.
    QUERY_SLOT& slot = s_aRmtQuery[u32Slot < STEVRIN_QUERY_SLOTS ? u32Slot : 0];
    // Emptied before the centre is tested, so a query with an unusable centre leaves no earlier
    // result to be paged.
    slot.entries.clear();
    QUERY_CENTRE c = {};
    if (!U_STEVRIN_MSG_bWireToPoint(pQuery->s32coordX, pQuery->s32coordY, &c.pt))
        return 0;
    c.bConverts = nv_MeterToDegr(&c.pt, &c.pos) == NV_OK;
    const POINT& centre = c.pt;
    // Scales the range to map units at the centre's latitude: a range of 500 with a factor of 2048
    // gives 1000. The U32 cast keeps the product unsigned, where two large 16-bit factors would
    // overflow a signed int.
    const S32 s32Radius = (S32)((U32)pQuery->u16range * U_NAV_u16ScalingMMPerKm(centre.y) / 1024u);
    // Held through scan and sort: the scan hands out pointers into the shared waypoint store, and
    // the sort looks the same waypoints up again.
    L_MUTEX_LockWait(RES_NAV_DATA);
    // The scan starts from the no-waypoint value and advances nIndex itself.
    S32 nIndex = STEVRIN_NO_WAYPOINT;
    WAYPOINT* w = nullptr;
    while (T_NAV_bScanWaypoints(&nIndex, &w, FALSE)) {
        if (w == nullptr || !bKeep(w, (U32)nIndex, pQuery->u8typeMask, centre, s32Radius))
            continue;
        ST_WAYPT_ENTRY e = {(U16)nIndex, 0, 0, 0};
        vBearingDistance(c, w->pt, &e.u16Bearing, &e.u16Distance);
        if (slot.entries.size() == slot.entries.capacity())
            slot.entries.reserve(slot.entries.capacity() + ENTRY_GROWTH);
        slot.entries.push_back(e);
    }
    vSortEntries(slot.entries, pQuery->u8SortOrder);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return (U32)slot.entries.size();
}

// Returns a copy, which a later query on the slot does not change.
std::vector<ST_WAYPT_ENTRY> T_STEVRIN_vQueryEntries(U32 u32Slot)
{
    return s_aRmtQuery[u32Slot < STEVRIN_QUERY_SLOTS ? u32Slot : 0].entries;
}

BOOLEAN T_STEVRIN_bGmsgQueryWaypoints(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    // Only the count goes back; the entries wait in the slot until the remote asks for pages.
    U32 u32Count =
        T_STEVRIN_u32RunWaypointQuery(u32SlotOf(pMsgInfo), static_cast<const GMSG_STEVRIN_QUERY*>(pMsgInfo->pStructMsg));
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_WAYPOINT_INFO, &DT_UNSIGNED32, &u32Count);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgGetWaypoints(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    // The high half is the first entry wanted, the low half the number of entries.
    const U32 u32Word = *static_cast<const U32*>(pMsgInfo->pStructMsg);
    const QUERY_SLOT& slot = s_aRmtQuery[u32SlotOf(pMsgInfo)];
    const U32 u32Stored = (U32)slot.entries.size();
    // Both halves are clamped to what is stored. With 12 entries, 0x0005000A asks for 10 from
    // entry 5 and gets 7; a start beyond the end gets an empty page.
    const U32 u32First = std::min(u32Word >> 16, u32Stored);
    const U32 u32Count = std::min(u32Stored - u32First, u32Word & 0xFFFF);
    std::vector<QUERY_LIST_ENTRY> page(u32Count);
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (U32 i = 0; i < u32Count; ++i) {
        const ST_WAYPT_ENTRY& e = slot.entries[u32First + i];
        QUERY_LIST_ENTRY& q = page[i];
        memset(&q, 0, sizeof q);
        const WAYPOINT* w = T_NAV_pGetWaypoint(e.u16Index);
        // A waypoint deleted since the query keeps its place in the page with a blank name and
        // zero times, so the remote's numbering of the list still holds.
        if (w != nullptr) {
            char acName[WAYPOINT_NAME_CHARS + 1] = {};
            memcpy(acName, w->sName, WAYPOINT_NAME_CHARS);
            U_STEVRIN_MSG_vTextToName(q.uName, STEVRIN_NAME_UNITS, acName, u32Language());
            q.u32CreationTime = w->u32DateTime;
            q.u32LastUsed = w->u32DateTime;
        }
        q.u16Index = e.u16Index;
        q.u16Distance = e.u16Distance;
        q.u16Bearing = e.u16Bearing;
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    G_DYNAMIC_ARRAY list = {(int)u32Count, page.empty() ? nullptr : page.data()};
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_U_WAYPOINT_LIST, &uDT_STEVRIN_QUERY_LIST, &list);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgGetWaypointData(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    GMSG_STEVRIN_U_WAYPOINT m;
    memset(&m, 0, sizeof m);
    const U16 u16Id = u16TokenIndex(pMsgInfo);
    WAYPOINT w;
    bool bFound = false;
    if (u16Id != STEVRIN_NO_WAYPOINT) {
        // The waypoint is copied under the lock, so that name conversion and reply can run after
        // it is released.
        L_MUTEX_LockWait(RES_NAV_DATA);
        const WAYPOINT* p = T_NAV_pGetWaypoint(u16Id);
        if (p != nullptr) {
            w = *p;
            bFound = true;
        }
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    if (!bFound) {
        // Icon 255 with all other fields zero tells the remote that there is no such waypoint.
        m.u8icon = 255;
    } else {
        // The request's word is returned in the answer's flags.
        m.u32commFlags = *static_cast<const U32*>(pMsgInfo->pStructMsg);
        char acName[WAYPOINT_NAME_CHARS + 1] = {};
        memcpy(acName, w.sName, WAYPOINT_NAME_CHARS);
        U_STEVRIN_MSG_vTextToName(m.uName, STEVRIN_NAME_UNITS, acName, u32Language());
        m.u32DateTime = w.u32DateTime;
        m.u8status = w.u8Status;
        m.u8icon = w.u8Icon;
        m.u16depth = w.u16Depth;
        S32 x = 0;
        S32 y = 0;
        // If the position does not convert, the waypoint is still sent, with coordinates 0,0.
        if (U_STEVRIN_MSG_bPointToWire(&w.pt, &x, &y)) {
            m.s32coordX = x;
            m.s32coordY = y;
        }
    }
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &uDT_STEVRIN_U_WAYPOINT, &m);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgQueryRumbrels(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    const auto* pQuery = static_cast<const GMSG_STEVRIN_QUERY*>(pMsgInfo->pStructMsg);
    std::vector<QUERY_LIST_ENTRY> list;
    POINT centre;
    // A centre that does not convert still gets an answer, with an empty list.
    if (U_STEVRIN_MSG_bWireToPoint(pQuery->s32coordX, pQuery->s32coordY, &centre)) {
        L_MUTEX_LockWait(RES_NAV_DATA);
        // Must come before the loop: it refreshes the closest distance and bearing in the track
        // headers, which the range test and the list entries read. The lock spans both, so no
        // other holder can recompute them for another position in between.
        T_NAV_vSetAllRumbrelClosest2Pos(&centre);
        U32 nCount = 0;
        U16 au16Slots[NAV_RUMBREL_SLOTS];
        T_NAV_vGetRumbrels(&nCount, au16Slots);
        for (U32 i = 0; i < nCount && i < NAV_RUMBREL_SLOTS; ++i) {
            const RUMBREL_HEADER* h = T_NAV_pGetRumbrelHeader(au16Slots[i]);
            // The range is compared with the distance in internal units; only the value sent is
            // converted to feet.
            if (h == nullptr || h->u32ClosestDTG > pQuery->u16range)
                continue;
            QUERY_LIST_ENTRY q;
            memset(&q, 0, sizeof q);
            q.u16Index = au16Slots[i];
            q.u32UID_L = (U32)h->u64UID;
            q.u32UID_H = (U32)(h->u64UID >> 32);
            char acName[RUMBREL_NAME_CHARS + 1] = {};
            memcpy(acName, h->sName, RUMBREL_NAME_CHARS);
            U_STEVRIN_MSG_vTextToName(q.uName, STEVRIN_NAME_UNITS, acName, u32Language());
            q.u32CreationTime = h->u32DateTime;
            q.u32LastUsed = h->u32DateTimeLastUsed;
            q.u16Distance = (U16)(U32)dConvertFromInternal(h->u32ClosestDTG, D_DISTANCE, U_FEET);
            q.u16Bearing = (U16)h->u32ClosestBRG;
            list.push_back(q);
        }
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    G_DYNAMIC_ARRAY a = {(int)list.size(), list.empty() ? nullptr : list.data()};
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_U_RUMBREL_LIST, &uDT_STEVRIN_QUERY_LIST, &a);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgGetRumbrelData(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    GMSG_STEVRIN_U_RUMBREL t;
    memset(&t, 0, sizeof t);
    // The track is copied under the lock into a heap buffer, so that converting its points does
    // not hold up other users of the navigation data.
    RUMBREL* pCopy = static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)));
    bool bHave = false;
    if (pCopy != nullptr) {
        L_MUTEX_LockWait(RES_NAV_DATA);
        const RUMBREL* r = T_NAV_pGetRumbrel(u16TokenIndex(pMsgInfo));
        // A track without points is answered like a missing one.
        if (r != nullptr && r->nCount != 0) {
            memcpy(static_cast<void*>(pCopy), r, sizeof *pCopy);
            bHave = true;
        }
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    if (bHave && T_STEVRIN_bRumbrelToGmsg(&t, pCopy)) {
        // Set after the conversion, which zeroes the whole message first.
        t.u32commFlags = *static_cast<const U32*>(pMsgInfo->pStructMsg);
    } else {
        // A failed conversion may have left a name and times behind; they are wiped so that type
        // 255 alone says there is no track.
        memset(&t, 0, sizeof t);
        t.u8Type = 255;
    }
    if (pCopy != nullptr)
        H_MEMORY_vFree(pCopy);
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_RUMBREL_DATA, &DT_STEVRIN_U_RUMBREL, &t);
    // Only after the reply, which reads the points; it has no effect when no array was attached.
    T_STEVRIN_vFreeGmsgPoints(&t);
    return TRUE;
}

// Stores and deletions -----------------------------------------------------------------

BOOLEAN T_STEVRIN_bGmsgStoreWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    // TRUE because the waypoint is being created now: the unit's current depth replaces the
    // transmitted one.
    const BOOLEAN b =
        T_STEVRIN_bSaveGmsgWaypoint(static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsgInfo->pStructMsg), TRUE);
    vAnswerWaypoint(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_U_STORE_WP_ACK, b ? ST_STATUS_SUCCESS : ST_STATUS_FAIL);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgUploadWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    // FALSE because the waypoint existed on the remote before: its own depth is kept.
    const BOOLEAN b =
        T_STEVRIN_bSaveGmsgWaypoint(static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsgInfo->pStructMsg), FALSE);
    vAnswerWaypoint(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_UPLOAD_WP_ACK, b ? ST_STATUS_SUCCESS : ST_STATUS_FAIL);
    return TRUE;
}

// Finds the waypoint by its content, not by an id. The answer is success even when nothing
// matches, so repeating a deletion does no harm.
BOOLEAN T_STEVRIN_bGmsgDeleteWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    WAYPOINT w;
    if (T_STEVRIN_bGmsgToWaypoint(static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsgInfo->pStructMsg), &w)) {
        const U16 u16Id = T_NAV_TWR_u16FindWaypoint(&w);
        if (u16Id != STEVRIN_NO_WAYPOINT)
            T_NAV_bDeleteWaypoint(u16Id, TRUE);
    }
    vAnswerWaypoint(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_DELETE_WAYPT_ACK, ST_STATUS_SUCCESS);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgStoreRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    // While navigation is disabled the track is dropped but still acknowledged as success. The
    // upload handler below stores tracks regardless of that state.
    const U32 u32Status = bNavEnabled()
                              ? u32StoreRumbrel(static_cast<const GMSG_STEVRIN_U_RUMBREL*>(pMsgInfo->pStructMsg))
                              : (U32)ST_STATUS_SUCCESS;
    vAnswerRumbrel(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_U_STORE_RUMBREL_ACK, u32Status);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgUploadRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    const U32 u32Status = u32StoreRumbrel(static_cast<const GMSG_STEVRIN_U_RUMBREL*>(pMsgInfo->pStructMsg));
    vAnswerRumbrel(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_UPLOAD_RUMBREL_ACK, u32Status);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgDeleteRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    RUMBREL* pRumbrel = static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)));
    if (pRumbrel != nullptr) {
        if (T_STEVRIN_bGmsgToRumbrel(static_cast<const GMSG_STEVRIN_U_RUMBREL*>(pMsgInfo->pStructMsg), pRumbrel)) {
            // A remote that sends no identity matches by content only.
            U16 u16Slot = pRumbrel->u64UID != 0 ? T_NAV_u16FindRumbrelByUid(pRumbrel->u64UID) : STEVRIN_NO_WAYPOINT;
            // Content is compared when the identity is zero or unknown here, and only if the
            // message brought points to compare.
            if (u16Slot == STEVRIN_NO_WAYPOINT && pRumbrel->nCount != 0)
                u16Slot = T_NAV_u16FindRumbrel(pRumbrel);
            if (u16Slot != STEVRIN_NO_WAYPOINT)
                T_NAV_bDeleteRumbrel(u16Slot, TRUE);
        }
        H_MEMORY_vFree(pRumbrel);
    }
    // Success is reported in every case, including no match and no memory for the conversion.
    vAnswerRumbrel(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_DELETE_RUMBREL_ACK, ST_STATUS_SUCCESS);
    return TRUE;
}

// Names, settings, screenshots ----------------------------------------------------------

BOOLEAN T_STEVRIN_bGmsgNameChange(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    // A link table without this call ignores the new name, but the remote still gets its
    // acknowledgement.
    if (pCalls()->pfvSetActiveName != nullptr) {
        const auto* pChange = static_cast<const GMSG_STEVRIN_U_NAME_CHANGE*>(pMsgInfo->pStructMsg);
        char acName[STEVRIN_NAME_UNITS] = {};
        U_STEVRIN_MSG_vNameToText(acName, pChange->uName, STEVRIN_NAME_UNITS, u32Language());
        acName[STEVRIN_NAME_UNITS - 1] = '\0';
        pCalls()->pfvSetActiveName(acName);
    }
    vAnswerOne(Mailbox, pMsgInfo);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgConfigItem(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    {
        const auto* pItem = static_cast<const GMSG_STEVRIN_CFGITEM*>(pMsgInfo->pStructMsg);
        // The time stamp is stored even when the setting itself is then dropped as unknown.
        H_DATABASE_bUpdateValueU32(FCID("SICT"), pItem->u32TimeStamp, P_NORMAL);
        vWriteSetting(pItem->tConfigId, pItem->u32ConfigValu);
    }
    vAnswerOne(Mailbox, pMsgInfo);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgConfigList(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (bNoPayload(Mailbox, pMsgInfo))
        return TRUE;
    {
        const auto* pList = static_cast<const GMSG_STEVRIN_CFGLIST*>(pMsgInfo->pStructMsg);
        H_DATABASE_bUpdateValueU32(FCID("SICT"), pList->u32TimeStamp, P_NORMAL);
        const auto* pItems = static_cast<const GMSG_STEVRIN_DBCONFIG*>(pList->list.pvElements);
        // The smaller of the announced and the received count is used, so an overstated number
        // cannot make the loop read beyond the array. A negative count runs no iteration.
        const int n = pItems != nullptr ? std::min(pList->nNumberConfig, pList->list.nCount) : 0;
        for (int i = 0; i < n; ++i)
            vWriteSetting(pItems[i].tConfigId, pItems[i].u32ConfigValu);
    }
    vAnswerOne(Mailbox, pMsgInfo);
    return TRUE;
}

// Receives a screenshot in three steps: 0 opens a transfer, 1 adds a block, 2 passes the finished
// picture to the card task. No step sends a reply, so refusals show only in the log or not at all.
BOOLEAN T_STEVRIN_bGmsgScreenshot(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pStructMsg == nullptr)
        return TRUE;
    const auto* pShot = static_cast<const GMSG_STEVRIN_SCREENSHOT*>(pMsgInfo->pStructMsg);
    switch (pShot->u32SubCmd) {
    case 0: {
        // A new start abandons whatever transfer was still open.
        vDropScreenshot();
        // Refused, never waited for: a length the heap cannot give now.
        if (pShot->u32Offset == 0 || pShot->u32Offset > 0xFFFFFFFFu - SCREENSHOT_SLACK ||
            H_MEMORY_mapFindPart(pShot->u32Offset + SCREENSHOT_SLACK) == 0) {
            log_me("T_STEVRIN: a screenshot of %u bytes refused", (unsigned)pShot->u32Offset);
            return TRUE;
        }
        s_pu8Screenshot = static_cast<U8*>(H_MEMORY_pvMallocNoWait(pShot->u32Offset + SCREENSHOT_SLACK));
        if (s_pu8Screenshot == nullptr) {
            log_me("T_STEVRIN: no room for a screenshot of %u bytes", (unsigned)pShot->u32Offset);
            return TRUE;
        }
        // In a start message the offset field carries the total length.
        s_u32ScreenshotLength = pShot->u32Offset;
        s_u32ScreenshotNext = 0;
        return TRUE;
    }
    case 1: {
        const U32 u32Bytes = pShot->data.pvElements != nullptr && pShot->data.nCount > 0 ? (U32)pShot->data.nCount : 0;
        // Blocks must arrive in order without gaps; any other is ignored and the expected offset
        // stays, so the right block can still follow. The limit is tested by subtraction to avoid
        // wrapping: with a length of 1000, 600 bytes at offset 500 fail because 500 exceeds 400.
        if (s_pu8Screenshot == nullptr || u32Bytes == 0 || pShot->u32Offset != s_u32ScreenshotNext ||
            u32Bytes > s_u32ScreenshotLength || pShot->u32Offset > s_u32ScreenshotLength - u32Bytes)
            return TRUE;
        memcpy(s_pu8Screenshot + pShot->u32Offset, pShot->data.pvElements, u32Bytes);
        s_u32ScreenshotNext += u32Bytes;
        return TRUE;
    }
    case 2: {
        if (s_pu8Screenshot == nullptr)
            return TRUE;
        // A picture with missing bytes is discarded, never passed on.
        if (s_u32ScreenshotNext != s_u32ScreenshotLength) {
            log_me("T_STEVRIN: screenshot incomplete (%u of %u bytes), discarded", (unsigned)s_u32ScreenshotNext,
                   (unsigned)s_u32ScreenshotLength);
            vDropScreenshot();
            return TRUE;
        }
        auto* pMail = static_cast<MSG_STEVRIN_SCREENSHOT*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_STEVRIN_SCREENSHOT)));
        if (pMail == nullptr) {
            vDropScreenshot();
            return TRUE;
        }
        memset(static_cast<void*>(pMail), 0, sizeof *pMail);
        pMail->header.Cmd = CMD_ID_STEVRIN_SCREENSHOT;
        pMail->u32Length = s_u32ScreenshotLength;
        pMail->pData = s_pu8Screenshot;
        // A non-zero result means the mail was not taken, so both the mail and the picture are
        // still owned here and must be freed.
        if (L_MBOX_Send(CARD_MAILBOX, &pMail->header.msghdr, SCREENSHOT_MAIL_PRIORITY, 0) != 0) {
            H_MEMORY_vFree(pMail);
            vDropScreenshot();
            return TRUE;
        }
        // The card task frees the bytes now.
        s_pu8Screenshot = nullptr;
        s_u32ScreenshotLength = 0;
        s_u32ScreenshotNext = 0;
        return TRUE;
    }
    default:
        return TRUE;
    }
}

// Upload bookkeeping -------------------------------------------------------------------

void T_STEVRIN_vStartUploadBookkeeping(void)
{
    // Starting again discards the lists and counts of a run that was never collected.
    s_upload = UPLOAD{};
    s_upload.bActive = true;
}

BOOLEAN T_STEVRIN_bUploadActive(void)
{
    return s_upload.bActive ? TRUE : FALSE;
}

// Ends the run and hands its lists and counts to the caller, once. Without an open run it returns
// FALSE and leaves the outputs untouched; otherwise all four pointers must be valid.
BOOLEAN T_STEVRIN_bTakeUpload(std::vector<U16>* pWaypoints, std::vector<U16>* pRumbrels, U32* pnWayptFailed,
                              U32* pnRumbrelFailed)
{
    if (!s_upload.bActive)
        return FALSE;
    *pWaypoints = std::move(s_upload.waypoints);
    *pRumbrels = std::move(s_upload.rumbrels);
    *pnWayptFailed = s_upload.nWayptFailed;
    *pnRumbrelFailed = s_upload.nRumbrelFailed;
    // Closes the run; stores from here on are no longer recorded.
    s_upload = UPLOAD{};
    return TRUE;
}

void T_STEVRIN_vSetTempWaypt(U16 u16Id)
{
    s_u16TempWaypt = u16Id;
}

// Reads the counts while the run stays open, skipping null pointers. After T_STEVRIN_bTakeUpload
// all four are 0. The sent counts cover newly stored items, not duplicates.
void T_STEVRIN_vUploadCounts(U32* pnWayptSent, U32* pnRumbrelSent, U32* pnWayptFailed, U32* pnRumbrelFailed)
{
    if (pnWayptSent != nullptr)
        *pnWayptSent = (U32)s_upload.waypoints.size();
    if (pnRumbrelSent != nullptr)
        *pnRumbrelSent = (U32)s_upload.rumbrels.size();
    if (pnWayptFailed != nullptr)
        *pnWayptFailed = s_upload.nWayptFailed;
    if (pnRumbrelFailed != nullptr)
        *pnRumbrelFailed = s_upload.nRumbrelFailed;
}

void T_STEVRIN_vResetExchangeForTest(void)
{
    for (QUERY_SLOT& s : s_aRmtQuery)
        s.entries.clear();
    vDropScreenshot();
    s_u16TempWaypt = STEVRIN_NO_WAYPOINT;
    s_upload = UPLOAD{};
}

U16 T_STEVRIN_u16TempWaypt(void)
{
    return s_u16TempWaypt;
}

void T_STEVRIN_vEchoWaypoint(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32AnswerId, U32 u32Status)
{
    // The test is needed because the answer is built by copying the payload; without one, nothing
    // is sent.
    if (pMsgInfo != nullptr && pMsgInfo->pStructMsg != nullptr)
        vAnswerWaypoint(Mailbox, pMsgInfo, u32AnswerId, u32Status);
}

void T_STEVRIN_vEchoRumbrel(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32AnswerId, U32 u32Status)
{
    if (pMsgInfo != nullptr && pMsgInfo->pStructMsg != nullptr)
        vAnswerRumbrel(Mailbox, pMsgInfo, u32AnswerId, u32Status);
}
