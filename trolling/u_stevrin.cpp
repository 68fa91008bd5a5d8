// The link's client calls (see the header).
#include "trolling/u_stevrin.h"

#include "kernel/h_memory.h"
#include "kernel/lm_log.h"
#include "trolling/t_stevrin.h"

#include <algorithm>
#include <cstring>

namespace {

// Typed U32 because std::min needs both of its arguments to have the same type; the name limit
// below is a size_t for the same reason.
constexpr U32 RUMBREL_POINTS = RUMBREL_MAX_POINTS;
constexpr size_t ACTIVE_NAME_CHARS = 12;

void* pvZeroed(size_t szBytes)
{
    // The result may be null and callers must check it. The zeroing is what makes every field a
    // request does not set read as 0.
    void* p = H_MEMORY_pvMallocNoWait(szBytes);
    if (p != nullptr)
        memset(p, 0, szBytes);
    return p;
}

// Posts one request; the payload goes with the mail, or is freed when the
// mail cannot be had or sent.
void vPost(U32 eCmd, U32 u32ItemIndex = 0, U32 u32Flags = 0, U32 u32SubIndex = 0, void* pMsgData = nullptr)
{
    auto* pMail = static_cast<STEVRIN_DATA_MSG*>(pvZeroed(sizeof(STEVRIN_DATA_MSG)));
    if (pMail == nullptr) {
        if (pMsgData != nullptr)
            H_MEMORY_vFree(pMsgData);
        return;
    }
    pMail->header.Cmd = CMD_ID_STEVRIN;
    pMail->eStevrinCmd = eCmd;
    pMail->u32flags = u32Flags;
    pMail->u32ItemIndex = u32ItemIndex;
    pMail->u32SubIndex = u32SubIndex;
    pMail->pMsgData = pMsgData;
    // 0 means the mail was taken. From then on the link task may run and free it at any moment, so
    // nothing here touches pMail or the payload after a successful send.
    if (L_MBOX_Send(STEVRIN_MAILBOX, &pMail->header.msghdr, STEVRIN_CLIENT_MAIL_PRIORITY, 0) != 0) {
        if (pMsgData != nullptr)
            H_MEMORY_vFree(pMsgData);
        H_MEMORY_vFree(pMail);
    }
}

// A new track record holding the contour's points (never more than a
// record holds) and, for a start, its name.
RUMBREL* pContour(const POINT* paPoints, U32 u32Count, const char* pacName)
{
    auto* pTrack = static_cast<RUMBREL*>(pvZeroed(sizeof(RUMBREL)));
    if (pTrack == nullptr)
        return nullptr;
    // A null list counts as no points, whatever u32Count says. A longer contour keeps its first
    // points: with the limit of 352, a count of 500 copies 352.
    const U32 u32Copied = paPoints != nullptr ? std::min(u32Count, RUMBREL_POINTS) : 0;
    pTrack->nCount = u32Copied;
    if (u32Copied > 0)
        memcpy(pTrack->aTrackPoints, paPoints, u32Copied * sizeof(POINT));
    // strnlen looks at 12 characters at most, so pacName needs no terminator within them. None is
    // copied either: a shorter name ends in the zeros already in the record.
    if (pacName != nullptr)
        memcpy(pTrack->sName, pacName, strnlen(pacName, std::min(ACTIVE_NAME_CHARS, sizeof pTrack->sName)));
    return pTrack;
}

void vPostContour(U32 eCmd, const POINT* paPoints, U32 u32Count, const char* pacName)
{
    // Without a record nothing is posted; with one, vPost takes it over and it must not be used
    // here again.
    RUMBREL* pTrack = pContour(paPoints, u32Count, pacName);
    if (pTrack != nullptr)
        vPost(eCmd, 0, 0, 0, pTrack);
}

void vPostLists(U32 eCmd, U16 nWaypoints, U16* paWaypoints, U16 nRumbrels, U16* paRumbrels)
{
    auto* pData = static_cast<ST_MULTIPOINT_DATA*>(pvZeroed(sizeof(ST_MULTIPOINT_DATA)));
    if (pData == nullptr) {
        // The lists were handed over: nobody else frees them.
        if (paWaypoints != nullptr)
            H_MEMORY_vFree(paWaypoints);
        if (paRumbrels != nullptr)
            H_MEMORY_vFree(paRumbrels);
        return;
    }
    // A null list forces its count to 0, so the link task is not told of entries that have no list
    // behind them. The two progress fields stay 0 from the zeroed block.
    pData->nWayptCount = paWaypoints != nullptr ? nWaypoints : 0;
    pData->paWayptList = paWaypoints;
    pData->nRumbrelCount = paRumbrels != nullptr ? nRumbrels : 0;
    pData->paRumbrelList = paRumbrels;
    vPost(eCmd, 0, 0, 0, pData);
}

} // namespace

void U_STEVRIN_vGotoWaypoint(U32 u32WayptIndex, BOOLEAN bStayvane)
{
    vPost(ST_CMD_GOTO_WAYPOINT, u32WayptIndex, bStayvane ? STEVRIN_GOTO_HOLD_ON_ARRIVAL : 0);
}

void U_STEVRIN_vFollowRumbrel(U32 u32RumbrelIndex, BOOLEAN bToStart)
{
    // Any true value becomes 1 here; the route calls below pass bToStart on as it comes.
    vPost(ST_CMD_GOTO_RUMBREL, u32RumbrelIndex, bToStart ? 1 : 0);
}

void U_STEVRIN_vFollowRoute(U32 u32RouteIndex, BOOLEAN bToStart) { vPost(ST_CMD_GOTO_ROUTE, u32RouteIndex, bToStart); }

void U_STEVRIN_vFollowRouteFromPt(U32 u32RouteIndex, U32 u32PointIndex, BOOLEAN bToStart)
{
    // The route goes in the item index and the point to start from in the sub index, which the
    // plain route call leaves at 0.
    vPost(ST_CMD_GOTO_ROUTE, u32RouteIndex, bToStart, u32PointIndex);
}

void U_STEVRIN_vSkipNextRoutePt(void) { vPost(ST_CMD_SKIP_NEXT_ROUTEPT); }

void U_STEVRIN_vFollowContour(const POINT* paFTCpoints, U32 u32NumberPts, const char* pacName)
{
    // A contour handed to the motor leaves a line in the log: with no motor
    // on the wire nothing else shows it.
    log_me("U_STEVRIN_vFollowContour: %u points, \"%.12s\"", (unsigned)u32NumberPts,
           pacName != nullptr ? pacName : "");
    vPostContour(ST_CMD_START_FTC, paFTCpoints, u32NumberPts, pacName);
}

void U_STEVRIN_vExtendFTContour(const POINT* paFTCpoints, U32 u32NumberPts)
{
    // An extension carries no name, so the name in the posted record is all zeros.
    vPostContour(ST_CMD_EXTEND_FTC, paFTCpoints, u32NumberPts, nullptr);
}

void U_STEVRIN_vOffsetFTContour(const POINT* paFTCpoints, U32 u32NumberPts)
{
    vPostContour(ST_CMD_OFFSET_FTC, paFTCpoints, u32NumberPts, nullptr);
}

void U_STEVRIN_vFollowBackTrack(U32 u32RumbrelIndex) { vPost(ST_CMD_GOTO_BACKTRACK, u32RumbrelIndex); }
void U_STEVRIN_vReverseRoute(void) { vPost(ST_CMD_REVERSE_NAV); }
void U_STEVRIN_vStopGoto(void) { vPost(ST_CMD_STOP_GOTO); }
// One command serves both values of bStart; the value travels in the flags, and the item index
// stays 0.
void U_STEVRIN_vRecord(BOOLEAN bStart) { vPost(ST_CMD_START_RECORD, 0, bStart); }
void U_STEVRIN_vStopStayvane(void) { vPost(ST_CMD_STOP_STAYVANE); }
// The heading travels in the item index field.
void U_STEVRIN_vAdjustAutoPilot(U32 u32NewHeading) { vPost(ST_CMD_ADJUST_AUTOPILOT, u32NewHeading); }

void U_STEVRIN_vExportToStevrin(U16 nNumberWaypoints, U16* paWayptIndexList, U16 nNumberRumbrels,
                                U16* paRumbrelIndexList)
{
    // Both lists are given up with this call, even when no request can be built, so the caller
    // must not read or free them afterwards.
    vPostLists(ST_CMD_PRESET_DATA, nNumberWaypoints, paWayptIndexList, nNumberRumbrels, paRumbrelIndexList);
}

void U_STEVRIN_vDeleteAllTWR(void) { vPost(ST_CMD_ERASE_TWR); }

void U_STEVRIN_vDeleteWaypoint(const WAYPOINT* ptWaypt)
{
    if (ptWaypt == nullptr)
        return;
    // The link task runs the request later in its own thread, so it gets a copy and the caller's
    // record may change or go as soon as this returns. The block needs no zeroing, since the copy
    // fills all of it.
    auto* pCopy = static_cast<WAYPOINT*>(H_MEMORY_pvMallocNoWait(sizeof(WAYPOINT)));
    if (pCopy == nullptr)
        return;
    *pCopy = *ptWaypt;
    vPost(ST_CMD_DELETE_WAYPOINT, 0, 0, 0, pCopy);
}

void U_STEVRIN_vDeleteRumbrel(const RUMBREL* ptRumbrel)
{
    if (ptRumbrel == nullptr)
        return;
    auto* pCopy = static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)));
    if (pCopy == nullptr)
        return;
    // Copies the whole record as raw bytes, including point entries beyond nCount.
    memcpy(static_cast<void*>(pCopy), ptRumbrel, sizeof(RUMBREL));
    vPost(ST_CMD_DELETE_RUMBREL, 0, 0, 0, pCopy);
}

void U_STEVRIN_vDeleteWptsRumbrels(U16 nNumberWaypoints, U16* paWayptIndexList, U16 nNumberRumbrels,
                                   U16* paRumbrelIndexList)
{
    vPostLists(ST_CMD_DELETE_DATA, nNumberWaypoints, paWayptIndexList, nNumberRumbrels, paRumbrelIndexList);
}

BOOLEAN U_STEVRIN_bRequestSwUpdate(U32 u32Model, U16 u16Port)
{
    // The model goes in the item index and the port in the flags.
    vPost(ST_CMD_UPDATE_SW, u32Model, u16Port);
    // The value says nothing about the posting, because vPost reports no outcome.
    return TRUE;
}

void U_STEVRIN_vQuerySoftwareVersions(BOOLEAN bCtlr, BOOLEAN bRmt)
{
    // Bit 0 asks for the controller and bit 1 for the remote, so both together give 3. With
    // neither set the request is still posted, with flags 0.
    vPost(ST_CMD_QUERY_SW, 0, (bCtlr ? 1u : 0u) | (bRmt ? 2u : 0u));
}

void U_STEVRIN_vSendCommandNoParam(U32 eCmdToSend) { vPost(ST_CMD_SEND_CMD_NOPARAM, eCmdToSend); }

void U_STEVRIN_vSendCommandOneParam(U32 eCmdToSend, U32 u32OneParam)
{
    // The command for the motor is the item index and its parameter the flags;
    // ST_CMD_SEND_CMD_ONEPARAM only tells the link task how to read them.
    vPost(ST_CMD_SEND_CMD_ONEPARAM, eCmdToSend, u32OneParam);
}

void U_STEVRIN_vUpdateContourStr(const char* pacNewName) { T_STEVRIN_vSetActiveStr(pacNewName); }
