// Navigation requests from the remote (see the header).
#include "trolling/t_stevrin_requests.h"

#include "kernel/lm_log.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_data_card.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_route_link.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "trolling/t_stevrin.h"
#include "trolling/t_stevrin_exchange.h"
#include "trolling/t_stevrin_rx.h"
#include "ui/u_stevrin_motor.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr U32 REPEAT_FLAG = 0x4000;
constexpr U32 CLR_SAVE = 0xA0000;
constexpr U32 CLR_DELETE = 0x20000;
constexpr U32 CLR_KEEP = 0x80000;
constexpr S32 NOTE_CHARS = 255;

const char s_acNoMemory[] = "There is not enough memory to copy from Stevrin. Remove Data from the network.";
const char s_acAdded[] = "# Rumbrels and # Waypoints were added to the network";

// The followed route; the link task's thread only.
bool s_bRouteIsTemporary = false;
bool s_bRouteFromUnified = false;
U16 s_u16ActiveRouteNdx = STEVRIN_NO_WAYPOINT;

void vAnswerOne(MBOX Mailbox, const GMSG_INFO* pMsgInfo)
{
    U32 u32One = ST_STATUS_SUCCESS;
    T_STEVRIN_bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_ACK, &DT_UNSIGNED32, &u32One);
}

BOOLEAN bNavAllowed(void)
{
    const STEVRIN_LINK_CALLS* p = T_STEVRIN_pLinkCalls();
    return p->pfbNavAllowed != nullptr && p->pfbNavAllowed() ? TRUE : FALSE;
}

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

} // namespace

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
    U16 u16Id = T_NAV_TWR_u16FindWaypoint(&w);
    U16 u16Temp = STEVRIN_NO_WAYPOINT;
    if (u16Id == STEVRIN_NO_WAYPOINT) {
        w.u8Status = WP_STATUS_TEMPORARY;
        u16Id = T_NAV_u16SaveWaypointFromStevrin(&w);
        if (u16Id == STEVRIN_NO_WAYPOINT) {
            log_me("T_STEVRIN: go-to waypoint not stored");
            return TRUE;
        }
        u16Temp = u16Id;
    }
    T_STEVRIN_vSetTempWaypt(u16Temp);
    const STEVRIN_LINK_CALLS* p = T_STEVRIN_pLinkCalls();
    if (p->pfvSetLastSavedWaypt != nullptr)
        p->pfvSetLastSavedWaypt(u16Id);
    return TRUE;
}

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
        for (auto it = waypoints.rbegin(); it != waypoints.rend(); ++it)
            T_NAV_bDeleteWaypoint(*it, TRUE);
        for (auto it = rumbrels.rbegin(); it != rumbrels.rend(); ++it)
            T_NAV_bDeleteRumbrel(*it, TRUE);
        return;
    }
    if (waypoints.empty() && rumbrels.empty())
        return;
    char acTemplate[NOTE_CHARS + 1];
    snprintf(acTemplate, sizeof acTemplate, "%s", s_acAdded);
    char* apcPieces[3] = {};
    char acNote[NOTE_CHARS + 1];
    if (T_NAV_DATA_nSplitString(acTemplate, apcPieces, NOTE_CHARS, 3) == 3)
        snprintf(acNote, sizeof acNote, "%s%d%s%d%s", apcPieces[0], (int)rumbrels.size(), apcPieces[1],
                 (int)waypoints.size(), apcPieces[2]);
    else
        snprintf(acNote, sizeof acNote, "%s", apcPieces[0] != nullptr ? apcPieces[0] : "");
    T_NAV_ALARM_vSetNavUIRawNote(acNote);
}
