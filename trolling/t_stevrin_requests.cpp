// Navigation requests from the remote (see the header).
#include "trolling/t_stevrin_requests.h"

#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_data_card.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_route_link.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "trolling/t_stevrin.h"
#include "trolling/t_stevrin_exchange.h"
#include "trolling/t_stevrin_menus.h"
#include "trolling/t_stevrin_rx.h"
#include "ui/u_stevrin_motor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// On a request with this bit, a handler checks first whether the matching navigation already runs
// and, if so, returns without starting it again.
constexpr U32 REPEAT_FLAG = 0x4000;
// This is CLR_KEEP and CLR_DELETE together (0x80000 | 0x20000). vEndRoute compares the whole
// parameter with it, so one extra bit stops it from meaning save.
constexpr U32 CLR_SAVE = 0xA0000;
constexpr U32 CLR_DELETE = 0x20000;
constexpr U32 CLR_KEEP = 0x80000;
constexpr S32 NOTE_CHARS = 255;

const char s_acNoMemory[] = "There is not enough memory to copy from Stevrin. Remove Data from the network.";
const char POINT_NAME[] = "Point";
constexpr U32 RESUME_FLAG = 0x200;
// The low six bits of u8Status hold the status and the top two (STATUS_FLAG_BITS) are flags, so a
// status is masked before it is compared.
constexpr U8 STATUS_BITS = 0x3F;
constexpr U32 TEMPORARY_ROUTE_FLAG = 0x40000;
constexpr U32 ROUTE_LIST_FLAG = 0x20000;
// The count sits in the low 30 bits of u32Count; the top two are masked off before the count is
// checked against the points received.
constexpr U32 ROUTE_COUNT_BITS = 0x3FFFFFFF;
constexpr U32 TOWARDS_START = 1;
constexpr U32 RECORDING_FLAG = 0x1000;
constexpr U32 CONTOUR_REVERSED = 0x80;
constexpr U32 CONTOUR_EXTENDED = 0x20;
constexpr U32 CONTOUR_OFFSET = 0x40;
constexpr U8 STATUS_FLAG_BITS = 0xC0;
// The rumbrel count goes in first and the waypoint count second; T_STEVRIN_vEndUpload fills them
// in that order, so a reworded text must keep it.
const char s_acAdded[] = "# Rumbrels and # Waypoints were added to the network";

// The followed route; the link task's thread only.
bool s_bRouteIsTemporary = false;
bool s_bRouteFromUnified = false;
// STEVRIN_NO_WAYPOINT also stands for "no stored route" here. u32UpdateRoute then works on the
// navigation's current route instead of a stored one.
U16 s_u16ActiveRouteNdx = STEVRIN_NO_WAYPOINT;

// Acknowledges with a single success word, whatever came of the request itself. Commands and the
// start of a recording are answered this way.
void vAnswerOne(MBOX Mailbox, const GMSG_INFO* pMsgInfo)
{
    U32 u32One = ST_STATUS_SUCCESS;
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_ACK, &DT_UNSIGNED32, &u32One);
}

// A callback that is not set counts as not allowed, unlike pfbNavEnabled in
// T_STEVRIN_bGmsgRecordRumbrel, which counts as enabled when it is not set.
BOOLEAN bNavAllowed(void)
{
    const STEVRIN_LINK_CALLS* p = T_STEVRIN_pLinkCalls();
    return p->pfbNavAllowed != nullptr && p->pfbNavAllowed() ? TRUE : FALSE;
}

// The callback is optional. STEVRIN_NO_WAYPOINT is a legal argument and is passed when a new hold
// starts, before its waypoint is known.
void vSetLastSaved(U16 u16Id)
{
    const STEVRIN_LINK_CALLS* p = T_STEVRIN_pLinkCalls();
    if (p->pfvSetLastSavedWaypt != nullptr)
        p->pfvSetLastSavedWaypt(u16Id);
}

// The stored waypoint identical to *pWaypoint, or the waypoint stored now as
// a temporary one (its id also in *pu16Temp); 0xFFFF when it cannot be.
U16 u16KnownOrTemporary(WAYPOINT* pWaypoint, U16* pu16Temp)
{
    *pu16Temp = STEVRIN_NO_WAYPOINT;
    // An identical stored waypoint is looked for first, so sending the same target twice does not
    // store it twice. *pu16Temp then stays 0xFFFF, which tells the caller that no temporary point
    // was made.
    U16 u16Id = T_NAV_TWR_u16FindWaypoint(pWaypoint);
    if (u16Id != STEVRIN_NO_WAYPOINT)
        return u16Id;
    // The status the remote sent is overwritten in the caller's record, so a target stored here is
    // temporary even if it arrived as permanent.
    pWaypoint->u8Status = WP_STATUS_TEMPORARY;
    u16Id = T_NAV_u16SaveWaypointFromStevrin(pWaypoint);
    *pu16Temp = u16Id;
    return u16Id;
}

// The comparison stops after WAYPOINT_NAME_CHARS characters, so a name that fills its field
// without a terminator is not read past that length.
bool bNamedPoint(const WAYPOINT& w) { return strncmp(w.sName, POINT_NAME, WAYPOINT_NAME_CHARS) == 0; }

// The route the unit follows for the motor is given up for a position hold:
// a route from the route list or a temporary one is kept, saved when
// changed; the navigation ends.
void vLeaveRouteForHold(void)
{
    H_DATABASE_bUpdateValueU32(FCID("INIP"), 0, P_NORMAL);
    // An index is passed on just for a route from the route list or a temporary one; for others
    // the call gets STEVRIN_NO_WAYPOINT.
    U16 u16Keep = (s_bRouteFromUnified || s_bRouteIsTemporary) ? s_u16ActiveRouteNdx : STEVRIN_NO_WAYPOINT;
    T_NAV_vSaveChangedRouteAndEndNav(TRUE, nullptr, u16Keep, s_bRouteIsTemporary ? TRUE : FALSE);
    // The three values are cleared only after the call above has used them. Left set, they would
    // make a later route update address the route given up here.
    s_bRouteFromUnified = false;
    s_u16ActiveRouteNdx = STEVRIN_NO_WAYPOINT;
    s_bRouteIsTemporary = false;
}

// A temporary route from the route list is deleted or left alone, another route is saved or left
// alone, and the navigation ends in either case. With 0x20000 the temporary list route is deleted;
// with 0xA0000 the keep bit is set too, so it stays, while a route of another kind is saved.
void vEndRoute(U32 u32Param)
{
    if (s_bRouteIsTemporary && s_bRouteFromUnified) {
        if ((u32Param & CLR_DELETE) != 0 && (u32Param & CLR_KEEP) == 0 && s_u16ActiveRouteNdx != STEVRIN_NO_WAYPOINT)
            T_NAV_bDeleteRoute(s_u16ActiveRouteNdx, TRUE);
    } else if (u32Param == CLR_SAVE) {
        T_NAV_vSaveCurrentRoute();
    }
    T_NAV_vEndNavigationNow();
}

// The allocation does not wait, so it can return null and the callers check for that. The caller
// owns the record until it frees it or hands it to the navigation.
RUMBREL* pNewRumbrel(void) { return static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL))); }

void vSetActiveName(const char* pcName)
{
    const STEVRIN_LINK_CALLS* p = T_STEVRIN_pLinkCalls();
    if (p->pfvSetActiveName != nullptr)
        p->pfvSetActiveName(pcName);
}

// The leg of a track or contour from the remote, checked before anything
// is handed on: its origin (degrees on the wire) converts and its target
// lies on the track.
struct REMOTE_LEG {
    POINT tOrigin;
    // Index from 0 into aTrackPoints, below nCount once bLegOf has returned true.
    U16 u16Target;
};

// The target is the low 16 bits of u32ClosestTP: 0x00020005 names point 5 and needs at least six
// points. A true result also proves that the track is not empty, which callers rely on when they
// index its points. After a false result the leg must not be used.
bool bLegOf(const RUMBREL* pRumbrel, REMOTE_LEG* pLeg)
{
    pLeg->u16Target = (U16)(pRumbrel->u32ClosestTP & 0xFFFF);
    return pRumbrel->nCount != 0 && pLeg->u16Target < pRumbrel->nCount &&
           U_STEVRIN_MSG_bWireToPoint(pRumbrel->ptOriginPt.x, pRumbrel->ptOriginPt.y, &pLeg->tOrigin);
}

// Turns the message into a record, then either takes over the remote's recording or starts
// following the track. The record belongs to this function throughout, and each return after the
// allocation frees it.
U32 u32FollowRumbrel(const GMSG_STEVRIN_U_RUMBREL* pMsg)
{
    if (!bNavAllowed())
        return ST_STATUS_SUCCESS;
    const bool bRepeat = (pMsg->u32commFlags & REPEAT_FLAG) != 0;
    if (bRepeat && (U_NAV_STEVRIN_bIsRumbrelNavActive() || T_STEVRIN_bIsRumbrelRecordActive()))
        return ST_STATUS_FAIL;
    RUMBREL* pRumbrel = pNewRumbrel();
    if (pRumbrel == nullptr)
        return ST_STATUS_FAIL;
    if (!T_STEVRIN_bGmsgToRumbrel(pMsg, pRumbrel)) {
        H_MEMORY_vFree(pRumbrel);
        return ST_STATUS_FAIL;
    }
    // This branch comes before the leg check, so a recording is taken over even if it has no valid
    // target or origin.
    if (bRepeat && (pMsg->u32commFlags & RECORDING_FLAG) != 0) {
        // The remote's recording so far, as after a reconnection.
        vSetActiveName(pRumbrel->sName);
        U_NAV_STEVRIN_vRumbrelRecordingSync(pRumbrel);
        H_MEMORY_vFree(pRumbrel);
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_RECORDING, 1);
        return ST_STATUS_SUCCESS;
    }
    REMOTE_LEG leg;
    if (!bLegOf(pRumbrel, &leg)) {
        log_me("T_STEVRIN: a track to follow without points, origin or a target on it");
        H_MEMORY_vFree(pRumbrel);
        return ST_STATUS_FAIL;
    }
    vSetActiveName(pRumbrel->sName);
    // The track is stored only if neither its UID nor its points match a stored one; otherwise
    // following the same track again would add another copy.
    if (T_NAV_u16FindRumbrelByUid(pRumbrel->u64UID) == STEVRIN_NO_WAYPOINT &&
        T_NAV_u16FindRumbrelTrackPoints(pRumbrel) == STEVRIN_NO_WAYPOINT)
        T_NAV_u16SaveRumbrelFromStevrin(pRumbrel);
    // The record held the origin in wire form until here, and bLegOf has already converted it. The
    // converted value must go in after that check, because converting it a second time would give
    // a wrong position.
    pRumbrel->ptOriginPt = leg.tOrigin;
    // The last index is valid because bLegOf refused a track with nCount 0.
    T_STEVRIN_vSetFollowedRumbrelEnds(pRumbrel->aTrackPoints[0], pRumbrel->aTrackPoints[pRumbrel->nCount - 1]);
    T_STEVRIN_bStartRemoteLeg(pRumbrel, leg.tOrigin, bRepeat ? TRUE : FALSE);
    T_STEVRIN_vSetDistRemainingFt(pRumbrel->u32TotalLengthFt);
    POINT tStart = {};
    T_STEVRIN_vGetRumbrelStartPt(&tStart);
    T_NAV_vUpdateStevrinOWT(&tStart, TRUE);
    const bool bToStart = (pMsg->u32commFlags & TOWARDS_START) != 0;
    // Unlike the start of a contour, this call does not take the record over; it is freed right
    // after.
    U_NAV_STEVRIN_vRumbrelNavStarted(pRumbrel, bToStart ? TRUE : FALSE, leg.u16Target, RUMBREL_TYPE_REGULAR);
    H_MEMORY_vFree(pRumbrel);
    T_STEVRIN_vStatusChange(bToStart ? STEVRIN_STATUS_RUMBREL_TO_START : STEVRIN_STATUS_RUMBREL_TO_END, 0);
    return ST_STATUS_SUCCESS;
}

// Checks the contour, copies the little the leg needs into a local record, hands the full record
// to the navigation and then starts the leg from the copy.
U32 u32FollowContour(const GMSG_STEVRIN_U_RUMBREL* pMsg)
{
    if (!bNavAllowed())
        return ST_STATUS_FAIL;
    const bool bRepeat = (pMsg->u32commFlags & REPEAT_FLAG) != 0;
    if (bRepeat && T_STEVRIN_bIsFTContourActive())
        return ST_STATUS_SUCCESS;
    RUMBREL* pContour = pNewRumbrel();
    if (pContour == nullptr)
        return ST_STATUS_SUCCESS;
    REMOTE_LEG leg;
    // The conversion has to succeed before bLegOf looks at the record, since the leg is read from
    // the converted fields. Either failure leaves the record here to be freed.
    if (!T_STEVRIN_bGmsgToRumbrel(pMsg, pContour) || !bLegOf(pContour, &leg)) {
        log_me("T_STEVRIN: a contour to follow without points, origin or a target on it");
        H_MEMORY_vFree(pContour);
        return ST_STATUS_FAIL;
    }
    vSetActiveName(pContour->sName);
    // The navigation task takes the record: what the leg needs is read
    // first.
    RUMBREL tLeg;
    // Cleared first because only a few fields and at most two track points are filled in below;
    // everything else in the record has to read as zero.
    memset(static_cast<void*>(&tLeg), 0, sizeof tLeg);
    tLeg.nCount = pContour->nCount;
    tLeg.u32ClosestTP = pContour->u32ClosestTP;
    tLeg.u32ClosestBRG = pContour->u32ClosestBRG;
    // Only the target and the point before it are copied, at their own indexes: target 5 takes
    // points 5 and 4. Target 0 has no predecessor, so the next step is skipped and index -1 is
    // never touched.
    tLeg.aTrackPoints[leg.u16Target] = pContour->aTrackPoints[leg.u16Target];
    if (leg.u16Target != 0)
        tLeg.aTrackPoints[leg.u16Target - 1] = pContour->aTrackPoints[leg.u16Target - 1];
    // After this call pContour may be neither read nor freed here, so the leg below uses tLeg and
    // the origin saved in leg.
    U_NAV_STEVRIN_vOnFTCStarted(pContour);
    T_STEVRIN_vStatusChange(STEVRIN_STATUS_FTCONTOUR, 0);
    T_STEVRIN_bStartRemoteLeg(&tLeg, leg.tOrigin, bRepeat ? TRUE : FALSE);
    return ST_STATUS_SUCCESS;
}

// Passes a changed contour to the navigation as one kind of change. The flags are tested in the
// order reversed, extended, offset, so 0xA0 (0x80 and 0x20 together) counts as a reversal.
U32 u32UpdateContour(const GMSG_STEVRIN_U_RUMBREL* pMsg)
{
    if (!bNavAllowed())
        return ST_STATUS_SUCCESS;
    RUMBREL* pContour = pNewRumbrel();
    if (pContour == nullptr)
        return ST_STATUS_FAIL;
    if (!T_STEVRIN_bGmsgToRumbrel(pMsg, pContour)) {
        H_MEMORY_vFree(pContour);
        return ST_STATUS_FAIL;
    }
    vSetActiveName(pContour->sName);
    // Each of the three calls takes the record over. With none of the flags set nobody takes it,
    // so the last branch must free it; a new kind of change has to keep to the same split.
    if ((pMsg->u32commFlags & CONTOUR_REVERSED) != 0)
        U_NAV_STEVRIN_vOnFTCReversed(pContour);
    else if ((pMsg->u32commFlags & CONTOUR_EXTENDED) != 0)
        U_NAV_STEVRIN_vOnFTCExtended(pContour);
    else if ((pMsg->u32commFlags & CONTOUR_OFFSET) != 0)
        U_NAV_STEVRIN_vOnFTCNewOffset(pContour);
    else
        H_MEMORY_vFree(pContour);
    return ST_STATUS_SUCCESS;
}

// Writes the target anew. A stored record is always kept permanent, so a
// temporary target is stored again as a temporary point (in the slot just
// freed, as a rule); the id it has now, 0xFFFF when it could not be kept.
// A permanent target stays permanent: the motor's update never turns a
// stored waypoint into one that is cleaned away.
U16 u16Rewrite(U16 u16Id, WAYPOINT* pWaypoint)
{
    // This copy decides how the target is written and is also the only way back if storing the new
    // one fails, so it is taken before the slot is cleared.
    WAYPOINT old;
    memset(static_cast<void*>(&old), 0, sizeof old);
    T_NAV_vCopyWaypoint(u16Id, &old);
    // A target that is not temporary is overwritten in its own slot, so its id does not change and
    // the notes of the temporary and last saved waypoint need no update.
    if ((old.u8Status & STATUS_BITS) != WP_STATUS_TEMPORARY) {
        T_NAV_vSaveWaypoint(u16Id, pWaypoint, FALSE, FALSE);
        return u16Id;
    }
    // The two flag bits come from the old record and the six status bits become temporary: an old
    // status with 0x80 set keeps 0x80.
    pWaypoint->u8Status = (U8)((old.u8Status & STATUS_FLAG_BITS) | WP_STATUS_TEMPORARY);
    // Clearing comes before storing so that the freed slot can be used again. From here until the
    // save succeeds, the target exists only in old and *pWaypoint.
    T_NAV_bClearTemporaryWaypoint(u16Id);
    const U16 u16New = T_NAV_u16SaveWaypointFromStevrin(pWaypoint);
    if (u16New == STEVRIN_NO_WAYPOINT) {
        // Nothing lost: the old target goes back where it was.
        old.u8Status = WP_STATUS_TEMPORARY;
        // This save can fail as well. u16Back is then 0xFFFF, and the notes below end up saying
        // that there is no such waypoint.
        const U16 u16Back = T_NAV_u16SaveWaypointFromStevrin(&old);
        if (T_STEVRIN_u16TempWaypt() == u16Id)
            T_STEVRIN_vSetTempWaypt(u16Back);
        vSetLastSaved(u16Back);
        // The result is "none" even when the old target was put back, so that the caller reports
        // the update as failed.
        return STEVRIN_NO_WAYPOINT;
    }
    // The temporary note moves only if it named the replaced waypoint; a note about another one
    // must stay.
    if (T_STEVRIN_u16TempWaypt() == u16Id)
        T_STEVRIN_vSetTempWaypt(u16New);
    vSetLastSaved(u16New);
    return u16New;
}

// Moves the waypoint now being navigated to. The stored record and the message are merged, the
// result is written by u16Rewrite, and the navigation is then told the new record and the id it
// ended up with.
U32 u32UpdateWaypoint(const GMSG_STEVRIN_U_WAYPOINT* pMsg)
{
    if (!T_STEVRIN_bIsStevrinNavigating())
        return ST_STATUS_FAIL;
    WAYPOINT n;
    if (!T_STEVRIN_bGmsgToWaypoint(pMsg, &n))
        return ST_STATUS_FAIL;
    const U16 u16Id = T_STEVRIN_u16GetStayvaneIndex();
    WAYPOINT s;
    memset(static_cast<void*>(&s), 0, sizeof s);
    // The id must name an existing waypoint before it is copied. The status test after the copy
    // also rejects a slot that is marked free.
    if (u16Id == STEVRIN_NO_WAYPOINT || T_NAV_pGetWaypoint(u16Id) == nullptr)
        return ST_STATUS_FAIL;
    T_NAV_vCopyWaypoint(u16Id, &s);
    if ((s.u8Status & STATUS_BITS) == WP_STATUS_FREE)
        return ST_STATUS_FAIL;
    U16 u16Now = u16Id;
    // With a temporary route or point, only the icon, time and position come from the message; the
    // name and status stay as stored.
    if (s_bRouteIsTemporary || (n.u8Status & STATUS_BITS) == WP_STATUS_TEMPORARY) {
        // The target moves under its own name.
        s.u8Icon = n.u8Icon;
        s.u32DateTime = n.u32DateTime;
        s.pt = n.pt;
        u16Now = u16Rewrite(u16Id, &s);
        // The navigation is updated from n below, so n has to become the merged record with the
        // status u16Rewrite gave it.
        n = s;
    } else {
        // "Point" is what the remote sends for a point without a name of its own, so it must not
        // replace the name already stored.
        if (bNamedPoint(n))
            memcpy(n.sName, s.sName, sizeof n.sName);
        // Status and time stay those of the stored waypoint, so a moved permanent waypoint keeps
        // its kind. In the branch above the time comes from the message instead.
        n.u8Status = s.u8Status;
        n.u32DateTime = s.u32DateTime;
        u16Now = u16Rewrite(u16Id, &n);
        // The hook is optional and gets an id only after it has been checked against the number of
        // waypoint slots.
        if (u16Now != STEVRIN_NO_WAYPOINT && u16Now < NAV_WAYPOINT_SLOTS &&
            T_NAV_TWR_pGetHooks()->pfnLinkNewWaypoint != nullptr)
            T_NAV_TWR_pGetHooks()->pfnLinkNewWaypoint(u16Now);
    }
    if (u16Now == STEVRIN_NO_WAYPOINT)
        return ST_STATUS_FAIL;
    // u16Now is passed rather than u16Id, since storing a temporary target again can put it in
    // another slot.
    return T_NAV_bUpdateCurrentGoToWayPt(&n, u16Now) ? ST_STATUS_SUCCESS : ST_STATUS_FAIL;
}

// The points of a route update as ids: the stored waypoint identical to
// the point, else one at its position, else 0xFFFF with the point kept in
// *pNew for storing. FALSE when a point does not convert.
bool bUpdateIds(const GMSG_STEVRIN_U_ROUTE* pMsg, U32 u32Count, bool bTemporary, std::vector<U16>* pIds,
                std::vector<WAYPOINT>* pNew)
{
    // The number of elements is not checked here; the caller must already have made sure that
    // u32Count points were received.
    const auto* paPoints = static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsg->points.pvElements);
    for (U32 i = 0; i < u32Count; ++i) {
        WAYPOINT w;
        if (!T_STEVRIN_bGmsgToWaypoint(&paPoints[i], &w))
            return false;
        // A point the remote calls temporary stays so even in a permanent route. Other points take
        // the kind of the route.
        if ((w.u8Status & STATUS_BITS) != WP_STATUS_TEMPORARY)
            w.u8Status = bTemporary ? WP_STATUS_TEMPORARY : WP_STATUS_PERMANENT;
        U16 u16Id = T_NAV_TWR_u16FindWaypoint(&w);
        // The second search goes by position alone, so a point that was merely renamed still
        // resolves to the waypoint stored there.
        if (u16Id == STEVRIN_NO_WAYPOINT)
            u16Id = (U16)T_NAV_nFindWaypointAtPosition(w.pt, FALSE);
        // Both lists grow by one for each point, found or not, so that index i means the same
        // point in both. The caller depends on this when it stores the points without an id.
        pIds->push_back(u16Id);
        pNew->push_back(w);
    }
    return true;
}

// A request answered with its own record back, the outcome of its handler
// in the record's flags; one without a record fails.
typedef void (*ECHO_FP)(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32AnswerId, U32 u32Status);

// MSG follows from the handler's parameter, so the record is read as the type the handler expects.
// Each dispatcher must therefore pair its message with the right handler and echo.
template <typename MSG>
BOOLEAN bEchoed(MBOX Mailbox, GMSG_INFO* pMsgInfo, U32 (*pfu32Handle)(const MSG*), ECHO_FP pfvEcho, U32 u32AnswerId)
{
    const auto* pMsg = pMsgInfo != nullptr ? static_cast<const MSG*>(pMsgInfo->pStructMsg) : nullptr;
    if (pMsg == nullptr)
        return T_STEVRIN_bGmsgAnswerFail(Mailbox, pMsgInfo, nullptr, nullptr);
    // The handler is an argument of this call, so it has finished before the echo is sent, and its
    // status travels with it.
    pfvEcho(Mailbox, pMsgInfo, u32AnswerId, pfu32Handle(pMsg));
    return TRUE;
}

// A route request names its target as the route travel reads it: the
// route's points counted from 1, 0 naming the first point in the direction
// of travel (1 does too; towards the start that is the route's last point).
// A follow and an update of the same route name the same point by the same
// number. The 0-based point of a target within the route's u32Count points.
U32 u32TargetPoint(U32 u32Target, U32 u32Count, bool bTowardsStart)
{
    // With five points, 0 and 1 give point 0 forwards and point 4 towards the start, while 3 gives
    // point 2 either way. The count must not be 0, or the subtraction would wrap; callers refuse
    // an empty route first.
    if (u32Target <= 1)
        return bTowardsStart ? u32Count - 1 : 0;
    return u32Target - 1;
}

// Replaces the points of the followed route. The received points are matched to stored waypoints
// and compared with the old list, temporary points no longer used are deleted and new ones stored,
// and the list then goes to the current or the stored route.
U32 u32UpdateRoute(const GMSG_STEVRIN_U_ROUTE* pMsg)
{
    const U32 u32Count = pMsg->u32Count & ROUTE_COUNT_BITS;
    // A negative element count is taken as 0, because a plain cast to unsigned would turn it into
    // a huge number and let the count check pass.
    const U32 u32Held = pMsg->points.nCount > 0 ? (U32)pMsg->points.nCount : 0;
    const bool bCurrent = s_u16ActiveRouteNdx == STEVRIN_NO_WAYPOINT;
    // The current route keeps the boat's starting point before the list.
    const U32 u32Max = bCurrent ? ROUTE_MAX_POINTS - 1 : ROUTE_MAX_POINTS;
    if (pMsg->points.pvElements == nullptr || u32Count == 0 || u32Count > u32Max || u32Count > u32Held ||
        pMsg->u32TargetPt > u32Count)
        return ST_STATUS_FAIL;
    ROUTE active;
    memset(static_cast<void*>(&active), 0, sizeof active);
    U16 u16First = STEVRIN_NO_WAYPOINT;
    std::vector<U16> a;
    if (bCurrent) {
        const ROUTE* pCurrent = T_NAV_vGetCurrentRoute();
        if (pCurrent == nullptr || pCurrent->nCount == 0)
            return ST_STATUS_FAIL;
        u16First = pCurrent->anWaypoint[0];
        // The list starts at the second entry, since the first is the boat's start and is not sent
        // by the remote. A current route with one entry gives an empty list.
        a.assign(pCurrent->anWaypoint + 1, pCurrent->anWaypoint + std::min<U32>(pCurrent->nCount, ROUTE_MAX_POINTS));
    } else {
        const ROUTE* pStored = T_NAV_pGetRoute(s_u16ActiveRouteNdx);
        if (pStored == nullptr || pStored->nCount == 0)
            return ST_STATUS_FAIL;
        active = *pStored;
        a.assign(active.anWaypoint, active.anWaypoint + std::min<U32>(active.nCount, ROUTE_MAX_POINTS));
    }
    // An update can turn the route into a temporary one but never back. This has to happen before
    // the ids are looked up, because new points take their status from it.
    if ((pMsg->u32commFlags & TEMPORARY_ROUTE_FLAG) != 0)
        s_bRouteIsTemporary = true;
    std::vector<U16> n;
    std::vector<WAYPOINT> points;
    if (!bUpdateIds(pMsg, u32Count, s_bRouteIsTemporary, &n, &points))
        return ST_STATUS_FAIL;
    T_STEVRIN_vSetTotalDistFt(pMsg->u32TotalLengthFt);
    const size_t e = n.size();
    const size_t f = a.size();
    // Counts the leading points both lists share. With 7, 8, 9 before and 7, 9 now it stops at 1,
    // so a[1], waypoint 8, is the point taken out.
    size_t first = 0;
    while (first < std::min(e, f) && a[first] == n[first])
        ++first;
    // With equal lengths the points are compared place by place: 7, 8, 9 becoming 7, none, 9 means
    // that waypoint 8 was moved. An old id still used elsewhere in the new list is not deleted.
    if (e == f) {
        // A moved point replaces its temporary predecessor, under the old
        // name when the remote only calls it "Point".
        for (size_t i = 0; i < e; ++i)
            if (n[i] == STEVRIN_NO_WAYPOINT && a[i] != STEVRIN_NO_WAYPOINT &&
                std::find(n.begin(), n.end(), a[i]) == n.end()) {
                // The old name must be copied before the waypoint is deleted below.
                if (bNamedPoint(points[i])) {
                    WAYPOINT old;
                    memset(static_cast<void*>(&old), 0, sizeof old);
                    T_NAV_vCopyWaypoint(a[i], &old);
                    memcpy(points[i].sName, old.sName, sizeof old.sName);
                }
                T_NAV_bDeleteTemporaryWaypoint(a[i]);
            }
    } else if (e < f && std::find(n.begin(), n.end(), a[first]) == n.end()) {
        // The point taken out of the route goes when it was the route's
        // own temporary point; a stored waypoint stays.
        T_NAV_bDeleteTemporaryWaypoint(a[first]);
    }
    // Every new point is stored, the first differing one and any after it:
    // a route holds stored waypoints only.
    for (size_t i = 0; i < e; ++i) {
        if (n[i] != STEVRIN_NO_WAYPOINT)
            continue;
        // When the length has changed, a new point has no certain predecessor to take a name from,
        // so "Point" is cleared instead.
        if (e != f && bNamedPoint(points[i]))
            memset(points[i].sName, 0, sizeof points[i].sName);
        n[i] = T_NAV_u16SaveWaypointFromStevrin(&points[i]);
        if (n[i] == STEVRIN_NO_WAYPOINT)
            return ST_STATUS_FAIL;
    }
    const bool bReversed = (pMsg->u32commFlags & TOWARDS_START) != 0;
    if (bCurrent) {
        // One entry more than the points received, for the boat's start in front.
        auto* pu16List = static_cast<U16*>(H_MEMORY_pvMallocNoWait((e + 1) * sizeof(U16)));
        if (pu16List == nullptr)
            return ST_STATUS_FAIL;
        pu16List[0] = u16First;
        std::copy(n.begin(), n.end(), pu16List + 1);
        // The current route is rebuilt in the order the points came, behind
        // the boat's start: the target's list position is its point + 1.
        const U32 u32Position = u32TargetPoint(pMsg->u32TargetPt, (U32)e, false) + 1;
        // On success the navigation keeps the list, so it is freed here only when the call refuses
        // it. Targets 0 and 1 both give position 1, and target 3 gives position 3.
        if (T_NAV_bReLoadCurrentRoute(pu16List, (U16)u32Position, (U32)e))
            return ST_STATUS_SUCCESS;
        H_MEMORY_vFree(pu16List);
        return ST_STATUS_FAIL;
    }
    // Only the count and the ids change in the copy; the name and the other fields stay as stored.
    // The ids fit because the count was limited to ROUTE_MAX_POINTS at the start.
    active.nCount = (U32)e;
    std::copy(n.begin(), n.end(), active.anWaypoint);
    if (!T_NAV_bSaveRoute(s_u16ActiveRouteNdx, &active, TRUE))
        return ST_STATUS_FAIL;
    // The navigation takes the target as its list position going forward
    // (the point + 1, behind the boat's start) and as the point itself
    // towards the start.
    const U32 u32Point = u32TargetPoint(pMsg->u32TargetPt, (U32)e, bReversed);
    // With five points, target 0 gives index 1 forwards (point 0 plus 1) and index 4 towards the
    // start. Target 2 gives 2 and 1.
    const U16 u16NewIndex = (U16)(bReversed ? u32Point : u32Point + 1);
    return T_NAV_bUpdateCurrentRoute(&active, u16NewIndex, bReversed ? TRUE : FALSE) ? ST_STATUS_SUCCESS
                                                                                     : ST_STATUS_FAIL;
}

} // namespace

// The three values describe one route and are set together. No lock guards them, so this must be
// called on the link task's thread.
void T_STEVRIN_vSetFollowedRoute(BOOLEAN bTemporary, BOOLEAN bFromUnified, U16 u16RouteNdx)
{
    s_bRouteIsTemporary = bTemporary != FALSE;
    s_bRouteFromUnified = bFromUnified != FALSE;
    s_u16ActiveRouteNdx = u16RouteNdx;
}

void T_STEVRIN_vGetFollowedRoute(BOOLEAN* pbTemporary, BOOLEAN* pbFromUnified, U16* pu16RouteNdx)
{
    *pbTemporary = s_bRouteIsTemporary ? TRUE : FALSE;
    *pbFromUnified = s_bRouteFromUnified ? TRUE : FALSE;
    *pu16RouteNdx = s_u16ActiveRouteNdx;
}

// No path here sends an answer: a request that is refused or cannot be stored simply ends.
BOOLEAN T_STEVRIN_bGmsgGoToWaypoint(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pStructMsg == nullptr || !bNavAllowed())
        return TRUE;
    const auto* pMsg = static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsgInfo->pStructMsg);
    if ((pMsg->u32commFlags & REPEAT_FLAG) != 0 && T_STEVRIN_bIsStevrinNavigating())
        return TRUE;
    WAYPOINT w;
    if (!T_STEVRIN_bGmsgToWaypoint(pMsg, &w))
        return TRUE;
    POINT tOrigin = {};
    // The origin is optional. If it does not convert, the leg origin set earlier stays and the
    // go-to still proceeds.
    if (U_STEVRIN_MSG_bWireToPoint(pMsg->s32OriginPtX, pMsg->s32OriginPtY, &tOrigin))
        T_STEVRIN_vSetLegOrigin(tOrigin);
    U16 u16Temp = STEVRIN_NO_WAYPOINT;
    const U16 u16Id = u16KnownOrTemporary(&w, &u16Temp);
    if (u16Id == STEVRIN_NO_WAYPOINT) {
        log_me("T_STEVRIN: go-to waypoint not stored");
        return TRUE;
    }
    // u16Temp is 0xFFFF when the waypoint was already stored, which drops the note of an earlier
    // temporary target.
    T_STEVRIN_vSetTempWaypt(u16Temp);
    vSetLastSaved(u16Id);
    T_STEVRIN_vStatusChange(STEVRIN_STATUS_GOWAYPT, u16Id);
    return TRUE;
}

// Each command is acknowledged as a success, an unknown one included, so the reply does not tell
// the remote whether anything was done.
BOOLEAN T_STEVRIN_bGmsgCommand(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pMsgHeader == nullptr || pMsgInfo->pStructMsg == nullptr)
        return TRUE;
    {
        const auto* pCmd = static_cast<const GMSG_STEVRIN_CMD*>(pMsgInfo->pStructMsg);
        switch (pCmd->u32Command) {
        case ST_CMD_SKIP_NEXT_ROUTEPT:
            T_NAV_vSkipCurrentRouteWaypoint();
            break;
        case ST_CMD_STOP_AUTOUPLOAD:
            T_STEVRIN_vEndUpload();
            break;
        case ST_CMD_CLR_ROUTE_CONFIRM:
            // The parameter decides whether the route is saved, deleted or left; see vEndRoute.
            vEndRoute(pCmd->u32CmdParam1);
            break;
        case ST_CMD_UNIFIED_NEXT_ROUTEPT:
            T_NAV_vUnifiedNextRouteWaypoint(s_u16ActiveRouteNdx);
            break;
        case ST_CMD_RECORD_CONFIRM:
            // The remote asks the save question of its recording, or
            // withdraws it.
            if (pCmd->u32CmdParam1 != 0)
                T_STEVRIN_vRecordConfirmation(POSTREC_JUST_CONFIRM, FALSE);
            else
                T_STEVRIN_vWithdrawRecordConfirmation();
            break;
        default:
            break;
        }
    }
    vAnswerOne(Mailbox, pMsgInfo);
    return TRUE;
}

// Takes the same steps as the go-to request, but answers on each path and ends in a different
// status.
BOOLEAN T_STEVRIN_bGmsgGoToStayvane(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pMsg = pMsgInfo != nullptr ? static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsgInfo->pStructMsg) : nullptr;
    if (pMsg == nullptr)
        return T_STEVRIN_bGmsgAnswerFail(Mailbox, pMsgInfo, nullptr, nullptr);
    if ((pMsg->u32commFlags & REPEAT_FLAG) != 0 && T_STEVRIN_bIsStevrinNavigating()) {
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_SUCCESS);
        return TRUE;
    }
    WAYPOINT w;
    U16 u16Temp = STEVRIN_NO_WAYPOINT;
    U16 u16Id = STEVRIN_NO_WAYPOINT;
    // u16Id stays 0xFFFF both when the message does not convert and when the waypoint cannot be
    // stored, so one test below answers both failures.
    if (T_STEVRIN_bGmsgToWaypoint(pMsg, &w)) {
        POINT tOrigin = {};
        if (U_STEVRIN_MSG_bWireToPoint(pMsg->s32OriginPtX, pMsg->s32OriginPtY, &tOrigin))
            T_STEVRIN_vSetLegOrigin(tOrigin);
        u16Id = u16KnownOrTemporary(&w, &u16Temp);
    }
    if (u16Id == STEVRIN_NO_WAYPOINT) {
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_FAIL);
        return TRUE;
    }
    T_STEVRIN_vSetTempWaypt(u16Temp);
    vSetLastSaved(u16Id);
    T_STEVRIN_vStatusChange(STEVRIN_STATUS_GOSTAYVANE, u16Id);
    T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_SUCCESS);
    return TRUE;
}

// Finds or stores the waypoint to hold at, leaves a followed route, notes what has to be restored
// on a borrowed waypoint, and then reports the hold as new or resumed.
BOOLEAN T_STEVRIN_bGmsgStartStayvane(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pMsg = pMsgInfo != nullptr ? static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsgInfo->pStructMsg) : nullptr;
    if (pMsg == nullptr)
        return T_STEVRIN_bGmsgAnswerFail(Mailbox, pMsgInfo, nullptr, nullptr);
    if ((pMsg->u32commFlags & REPEAT_FLAG) != 0 && T_STEVRIN_bIsStayvaneActive()) {
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_SUCCESS);
        return TRUE;
    }
    WAYPOINT w;
    const bool bConverted = T_STEVRIN_bGmsgToWaypoint(pMsg, &w) != FALSE;
    // The icon to restore is dropped while the status to restore is kept. The lookup below sets
    // both anew if it borrows a stored waypoint.
    T_STEVRIN_vSetStayvaneRestore(T_STEVRIN_u8StayvaneStatusRestore(), 0);
    vSetLastSaved(STEVRIN_NO_WAYPOINT);
    T_STEVRIN_vSetTempWaypt(STEVRIN_NO_WAYPOINT);
    if (!bConverted) {
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_FAIL);
        return TRUE;
    }
    // The route is given up only once the message has converted, so a bad request does not end it.
    if (T_STEVRIN_bIsRouteActive())
        vLeaveRouteForHold();
    bool bNewTemporary = false;
    // Only the position counts here, so a waypoint stored at the spot is used whatever its name.
    U16 u16Id = (U16)T_NAV_nFindWaypointAtPosition(w.pt, FALSE);
    if (u16Id == STEVRIN_NO_WAYPOINT) {
        u16Id = T_NAV_u16SaveWaypointFromStevrin(&w);
        if (u16Id != STEVRIN_NO_WAYPOINT && w.u8Status == WP_STATUS_TEMPORARY) {
            T_STEVRIN_vSetTempWaypt(u16Id);
            bNewTemporary = true;
        }
    } else {
        // A stored waypoint is borrowed for the hold: made permanent and
        // given the hold's icon for as long as it lasts.
        WAYPOINT old;
        memset(static_cast<void*>(&old), 0, sizeof old);
        T_NAV_vCopyWaypoint(u16Id, &old);
        U8 u8StatusRestore = 0;
        // The earlier status is noted before the waypoint is made permanent. 0 means that there is
        // no status to restore.
        if ((old.u8Status & STATUS_BITS) == WP_STATUS_TEMPORARY) {
            u8StatusRestore = WP_STATUS_TEMPORARY;
            T_NAV_vMakeWaypointPermanent(u16Id);
            T_STEVRIN_vSetTempWaypt(u16Id);
        }
        U8 u8IconRestore = 0;
        if (old.u8Icon != STEVRIN_STAYVANE_ICON) {
            // The icon is kept plus one so that 0 can mean "nothing to restore": icon 12 is noted
            // as 13, icon 0 as 1.
            u8IconRestore = (U8)(old.u8Icon + 1);
            // The record is read again because making it permanent may have changed it. Saving the
            // first copy would bring its temporary status back.
            T_NAV_vCopyWaypoint(u16Id, &old);
            old.u8Icon = STEVRIN_STAYVANE_ICON;
            T_NAV_vSaveWaypoint(u16Id, &old, FALSE, FALSE);
        }
        T_STEVRIN_vSetStayvaneRestore(u8StatusRestore, u8IconRestore);
    }
    if (u16Id == STEVRIN_NO_WAYPOINT) {
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_FAIL);
        return TRUE;
    }
    vSetLastSaved(u16Id);
    H_DATABASE_bUpdateValueU32(FCID("IPSL"), u16Id, P_NORMAL);
    // A resumed hold only changes the status. A new one also updates the position and, if a
    // temporary waypoint was stored for it, offers to save that.
    if ((pMsg->u32commFlags & RESUME_FLAG) != 0) {
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_STAYVANE_RESUME, T_STEVRIN_u16TempWaypt());
    } else {
        T_NAV_vUpdateStevrinOWT(&w.pt, TRUE);
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_STAYVANE, T_STEVRIN_u16TempWaypt());
        if (bNewTemporary)
            T_STEVRIN_vOfferSaveStayvane(TRUE);
    }
    T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_SUCCESS);
    return TRUE;
}

// Adds a point to the current route and starts a route if none is being followed. A missing record
// and one that does not convert are both answered as failures.
BOOLEAN T_STEVRIN_bGmsgRouteAdd(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pMsg = pMsgInfo != nullptr ? static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsgInfo->pStructMsg) : nullptr;
    WAYPOINT w;
    if (pMsg == nullptr || !T_STEVRIN_bGmsgToWaypoint(pMsg, &w))
        return T_STEVRIN_bGmsgAnswerFail(Mailbox, pMsgInfo, nullptr, nullptr);
    U16 u16Id = T_NAV_TWR_u16FindWaypoint(&w);
    if (u16Id == STEVRIN_NO_WAYPOINT) {
        w.u8Status = WP_STATUS_TEMPORARY;
        u16Id = T_NAV_u16SaveWaypointFromStevrin(&w);
    }
    if (u16Id == STEVRIN_NO_WAYPOINT) {
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_FAIL);
        return TRUE;
    }
    // Read before the status changes below, since the last step must know whether a route was
    // active when the request came.
    const bool bRoute = T_STEVRIN_bIsRouteActive() != FALSE;
    // A hold becomes the route's first point.
    if (!bRoute && T_STEVRIN_bIsStayvaneActive()) {
        // The hold's waypoint goes in ahead of the new point, so the route runs from the hold to
        // that point.
        const U16 u16Hold = T_STEVRIN_u16GetStayvaneIndex();
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_STAYVANE_RESUME, u16Hold);
        T_NAV_bWaypointToCurrentRoute(u16Hold);
    }
    T_NAV_bWaypointToCurrentRoute(u16Id);
    // The point now belongs to the route, so it is no longer noted as the single temporary target.
    T_STEVRIN_vSetTempWaypt(STEVRIN_NO_WAYPOINT);
    if (!bRoute)
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_ROUTE_TO_END, u16Id);
    T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_SUCCESS);
    return TRUE;
}

// Resolves each point to a stored waypoint, storing those not found, then finds or saves a route
// with these points and starts travelling it. T_STEVRIN_bGmsgUpdateRoute also calls it when no
// route is active.
U32 T_STEVRIN_u32FollowRoute(const GMSG_STEVRIN_U_ROUTE* pMsg)
{
    if ((pMsg->u32commFlags & REPEAT_FLAG) != 0 && T_STEVRIN_bIsRouteActive())
        return ST_STATUS_SUCCESS;
    const U32 u32Count = pMsg->u32Count & ROUTE_COUNT_BITS;
    const auto* paPoints = static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pMsg->points.pvElements);
    const U32 u32Held = pMsg->points.nCount > 0 ? (U32)pMsg->points.nCount : 0;
    // A route holds at most its table's points; only the points received
    // are walked. The target counts the points from 1 (u32TargetPoint).
    if (paPoints == nullptr || u32Count == 0 || u32Count > ROUTE_MAX_POINTS || u32Count > u32Held ||
        pMsg->u32TargetPt > u32Count)
        return ST_STATUS_FAIL;
    ROUTE r;
    memset(static_cast<void*>(&r), 0, sizeof r);
    char acName[STEVRIN_ROUTE_NAME_UNITS + 1] = {};
    U_STEVRIN_MSG_vNameToText(acName, pMsg->uName, STEVRIN_ROUTE_NAME_UNITS, T_STEVRIN_pLinkCalls()->pfu32Language());
    // At most ROUTE_NAME_CHARS characters are copied, without a terminator. A shorter name ends in
    // zeros because the record was cleared.
    memcpy(r.sName, acName, strnlen(acName, ROUTE_NAME_CHARS));
    r.nCount = u32Count;
    r.u32DateTime = pMsg->u32DateTime;
    bool bTemporary = (pMsg->u32commFlags & TEMPORARY_ROUTE_FLAG) != 0;
    const bool bFromUnified = (pMsg->u32commFlags & ROUTE_LIST_FLAG) != 0;
    // Set once a point has been stored anew. No route saved earlier can contain that point, so the
    // search for a matching route is skipped.
    bool bStored = false;
    for (U32 i = 0; i < u32Count; ++i) {
        WAYPOINT w;
        if (!T_STEVRIN_bGmsgToWaypoint(&paPoints[i], &w))
            return ST_STATUS_FAIL;
        U16 u16Id = STEVRIN_NO_WAYPOINT;
        if (bFromUnified && bNamedPoint(w)) {
            // An unnamed point of the route list is the stored waypoint there
            // unless that one is unnamed too.
            const U16 u16At = (U16)T_NAV_nFindWaypointAtPosition(w.pt, FALSE);
            if (u16At != STEVRIN_NO_WAYPOINT) {
                char acAt[WAYPOINT_NAME_CHARS + 1] = {};
                T_NAV_vCopyWaypointName(u16At, acAt, sizeof acAt);
                // A waypoint with a real name is taken for the unnamed point. If the stored one is
                // called "Point" too, the code below stores a new one with its name cleared.
                if (strncmp(acAt, POINT_NAME, WAYPOINT_NAME_CHARS) != 0)
                    u16Id = u16At;
            }
            if (u16Id == STEVRIN_NO_WAYPOINT) {
                memset(w.sName, 0, sizeof w.sName);
                w.u8Status = bTemporary ? WP_STATUS_TEMPORARY : WP_STATUS_PERMANENT;
                u16Id = T_NAV_u16SaveWaypointFromStevrin(&w);
                bStored = true;
                if (u16Id == STEVRIN_NO_WAYPOINT)
                    return ST_STATUS_FAIL;
            }
        } else {
            u16Id = T_NAV_TWR_u16FindWaypoint(&w);
            if (u16Id == STEVRIN_NO_WAYPOINT) {
                // Unknown points are stored as permanent only for a route list's route that is not
                // temporary. In other cases they are temporary, and a single one makes the whole
                // route temporary.
                if (bFromUnified && !bTemporary) {
                    w.u8Status = WP_STATUS_PERMANENT;
                } else {
                    w.u8Status = WP_STATUS_TEMPORARY;
                    bTemporary = true;
                }
                u16Id = T_NAV_u16SaveWaypointFromStevrin(&w);
                bStored = true;
                if (u16Id == STEVRIN_NO_WAYPOINT)
                    return ST_STATUS_FAIL;
            }
        }
        r.anWaypoint[i] = u16Id;
    }
    POINT tOrigin = {};
    U_STEVRIN_MSG_bWireToPoint(pMsg->s32OriginPtX, pMsg->s32OriginPtY, &tOrigin);
    T_STEVRIN_vSetLegOrigin(tOrigin);
    T_STEVRIN_vSetTotalDistFt(pMsg->u32TotalLengthFt);
    U16 u16Ndx = STEVRIN_NO_WAYPOINT;
    if (!bStored) {
        // The lock covers only the search and is released before a route is saved.
        L_MUTEX_LockWait(RES_NAV_DATA);
        u16Ndx = T_NAV_u16FindRouteByPts(&r);
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    if (u16Ndx == STEVRIN_NO_WAYPOINT)
        u16Ndx = T_NAV_u16SaveRouteFromStevrin(&r);
    if (u16Ndx == STEVRIN_NO_WAYPOINT)
        return ST_STATUS_FAIL;
    // These are set once the route has an index, so a request refused before this point leaves the
    // description of the earlier route untouched.
    s_bRouteIsTemporary = bTemporary;
    s_bRouteFromUnified = bFromUnified;
    s_u16ActiveRouteNdx = u16Ndx;
    const bool bToStart = (pMsg->u32commFlags & TOWARDS_START) != 0;
    // The target goes on as received, counted from 1 with 0 allowed; it was checked above not to
    // exceed the count.
    T_NAV_vTravelRoute(&r, u16Ndx, (U16)pMsg->u32TargetPt, bToStart ? TRUE : FALSE, &tOrigin);
    T_STEVRIN_vEndMotorNavigation();
    T_STEVRIN_vStatusChange(bToStart ? STEVRIN_STATUS_ROUTE_TO_START : STEVRIN_STATUS_ROUTE_TO_END, 0);
    if (bFromUnified && bTemporary)
        T_NAV_vSetRouteHasChanged();
    return ST_STATUS_SUCCESS;
}

BOOLEAN T_STEVRIN_bGmsgFollowRoute(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pMsg = pMsgInfo != nullptr ? static_cast<const GMSG_STEVRIN_U_ROUTE*>(pMsgInfo->pStructMsg) : nullptr;
    if (pMsg == nullptr)
        return T_STEVRIN_bGmsgAnswerFail(Mailbox, pMsgInfo, nullptr, nullptr);
    T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, T_STEVRIN_u32FollowRoute(pMsg));
    return TRUE;
}

// The request is acknowledged even if nothing was started, for example when the record is missing
// or its position does not convert.
BOOLEAN T_STEVRIN_bGmsgRecordRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    if (pMsgInfo == nullptr || pMsgInfo->pMsgHeader == nullptr)
        return TRUE;
    const auto* pMsg = static_cast<const GMSG_STEVRIN_U_RUMBREL_HDR*>(pMsgInfo->pStructMsg);
    const STEVRIN_LINK_CALLS* p = T_STEVRIN_pLinkCalls();
    POINT tStart = {};
    if (pMsg != nullptr && (p->pfbNavEnabled == nullptr || p->pfbNavEnabled()) &&
        U_STEVRIN_MSG_bWireToPoint(pMsg->s32Lon, pMsg->s32Lat, &tStart)) {
        char acName[STEVRIN_NAME_UNITS + 1] = {};
        U_STEVRIN_MSG_vNameToText(acName, pMsg->uName, STEVRIN_NAME_UNITS, p->pfu32Language());
        if (p->pfvSetActiveName != nullptr)
            p->pfvSetActiveName(acName);
        // The conversion in the condition has filled tStart, so the recording begins at the
        // position the remote sent and not at zero.
        U_NAV_STEVRIN_vRumbrelRecordingStarted(&tStart);
        T_STEVRIN_vStatusChange(STEVRIN_STATUS_RECORDING, 1);
    }
    vAnswerOne(Mailbox, pMsgInfo);
    return TRUE;
}

// Closes an upload as a whole: a single failed item removes everything it added, otherwise a note
// tells how much arrived.
void T_STEVRIN_vEndUpload(void)
{
    std::vector<U16> waypoints;
    std::vector<U16> rumbrels;
    U32 nWayptFailed = 0;
    U32 nRumbrelFailed = 0;
    if (!T_STEVRIN_bTakeUpload(&waypoints, &rumbrels, &nWayptFailed, &nRumbrelFailed))
        return;
    if (nWayptFailed != 0 || nRumbrelFailed != 0) {
        T_NAV_ALARM_vSetNavUIRawNote(s_acNoMemory);
        // The lists are walked from the back, so what was entered last is deleted first.
        for (auto it = waypoints.rbegin(); it != waypoints.rend(); ++it)
            T_NAV_bDeleteWaypoint(*it, TRUE);
        for (auto it = rumbrels.rbegin(); it != rumbrels.rend(); ++it)
            T_NAV_bDeleteRumbrel(*it, TRUE);
        return;
    }
    if (waypoints.empty() && rumbrels.empty())
        return;
    char acTemplate[NOTE_CHARS + 1];
    // The text is copied because the split takes a writable buffer and s_acAdded is constant.
    snprintf(acTemplate, sizeof acTemplate, "%s", s_acAdded);
    char* apcPieces[3] = {};
    char acNote[NOTE_CHARS + 1];
    // Three pieces leave room for two counts: 2 rumbrels and 5 waypoints read "2 Rumbrels and 5
    // Waypoints were added to the network". With any other number of pieces the first is shown
    // alone, or nothing if it is null.
    if (T_NAV_DATA_nSplitString(acTemplate, apcPieces, NOTE_CHARS, 3) == 3)
        snprintf(acNote, sizeof acNote, "%s%d%s%d%s", apcPieces[0], (int)rumbrels.size(), apcPieces[1],
                 (int)waypoints.size(), apcPieces[2]);
    else
        snprintf(acNote, sizeof acNote, "%s", apcPieces[0] != nullptr ? apcPieces[0] : "");
    T_NAV_ALARM_vSetNavUIRawNote(acNote);
}

BOOLEAN T_STEVRIN_bGmsgUpdateRoute(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pMsg = pMsgInfo != nullptr ? static_cast<const GMSG_STEVRIN_U_ROUTE*>(pMsgInfo->pStructMsg) : nullptr;
    if (pMsg == nullptr)
        return T_STEVRIN_bGmsgAnswerFail(Mailbox, pMsgInfo, nullptr, nullptr);
    // Without an active route there is nothing to update, so the message is handled as a request
    // to follow and gets the acknowledgement of that request.
    if (!T_STEVRIN_bIsRouteActive()) {
        U32 u32Status = T_STEVRIN_u32FollowRoute(pMsg);
        T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_FOLLOW_ROUTE_ACK, &DT_UNSIGNED32, &u32Status);
        return TRUE;
    }
    T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, u32UpdateRoute(pMsg));
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgUpdateWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    // The remote gets its own waypoint record back, not the merged one that was stored.
    return bEchoed(Mailbox, pMsgInfo, u32UpdateWaypoint, T_STEVRIN_vEchoWaypoint, GMSG_ID_STEVRIN_UPDATE_WAYPOINT_ACK);
}

BOOLEAN T_STEVRIN_bGmsgFollowRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    return bEchoed(Mailbox, pMsgInfo, u32FollowRumbrel, T_STEVRIN_vEchoRumbrel, GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL_ACK);
}

BOOLEAN T_STEVRIN_bGmsgFollowContour(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    return bEchoed(Mailbox, pMsgInfo, u32FollowContour, T_STEVRIN_vEchoRumbrel, GMSG_ID_STEVRIN_FOLLOW_CONTOUR_ACK);
}

BOOLEAN T_STEVRIN_bGmsgUpdateContour(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    return bEchoed(Mailbox, pMsgInfo, u32UpdateContour, T_STEVRIN_vEchoRumbrel, GMSG_ID_STEVRIN_UPDATE_CONTOUR_ACK);
}
