// The trolling-motor link's receive table and its first handlers (see the
// header).
#include "trolling/t_stevrin_rx.h"

#include "kernel/h_memory.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "trolling/t_stevrin.h"
#include "trolling/t_stevrin_exchange.h"
#include "trolling/t_stevrin_requests.h"
#include "trolling/u_stevrincrypt.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Held as a double so that depth is converted in double precision and narrowed only by the caller.
// A depth of 3.048 m gives 10 ft.
constexpr double FEET_PER_METRE = 1.0 / 0.3048;
// Applied only to the value written to IPPT. A raw thrust of 200 is stored there as 100.0, while
// the copy in memory stays 200.
constexpr float THRUST_SCALE = 0.5f;
constexpr U32 NO_TIME_OUT = 0xFFFFFFFFu;

// Default for pfbConnectedOrStarting. While it is installed, both keep-alive handlers take their
// unlinked branch and store nothing of what the motor reports.
BOOLEAN bNever(void)
{
    return FALSE;
}
void vNothing(void) {}
U32 u32FirstLanguage(void)
{
    return 0;
}
// The entries are positional, so they must keep the member order of STEVRIN_LINK_CALLS. The first
// five can be called without a test, as the handlers here do; the last four are null, so a caller
// has to test them first.
const STEVRIN_LINK_CALLS s_defaultCalls = {bNever,  vNothing, vNothing, u32FirstLanguage, U_GMSG_bSendMsgNoReply,
                                           nullptr, nullptr,  nullptr,  nullptr};
// Only the pointer is swapped, never the table's content, so a handler sees either the old set of
// calls or the new one. An installed table has to outlive its use.
std::atomic<const STEVRIN_LINK_CALLS*> s_pCalls{&s_defaultCalls};

// What the last keep-alive told of the motor.
std::atomic<U32> s_u32PropStatus{0};
// The raw byte, 0 to 255, before THRUST_SCALE.
std::atomic<U32> s_u32Thrust{0};
// The extended status masks its value to 16 bits before storing it here.
std::atomic<U32> s_u32MotorHeading{0};
// Only the extended status carries this value; a plain status report leaves it as it was.
std::atomic<U32> s_u32Trim{0};

// 20 °C gives 68 °F. Below about -17.8 °C the result is negative, which u32AddHalf later turns
// into 0.
double dCelsiusToF(double d)
{
    return d * 9.0 / 5.0 + 32.0;
}

// Rounds to the nearest whole number by adding a half and cutting off the fraction: 12.4 gives 12
// and 12.5 gives 13. Zero and negative values give 0, because converting a negative double to an
// unsigned type is undefined.
U32 u32AddHalf(double d)
{
    return d > 0.0 ? (U32)(d + 0.5) : 0;
}

// TRUE needs both a successful fetch and the key's validity flag. On FALSE the caller must not use
// *pf as a reading.
BOOLEAN bFetchValid(FOURCHARID tKey, float* pf)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(tKey, pf, &bValid, nullptr) && bValid ? TRUE : FALSE;
}

// The propeller keys the keep-alives write.
void vWritePropeller(BOOLEAN bRunning, U32 u32Thrust)
{
    // The database gets the values for the rest of the unit, and the atomics below keep them for
    // the getters of this module. Both have to be written together, or the two views of the
    // propeller differ.
    H_DATABASE_bUpdateEverythingBoolean(FCID("IPRP"), bRunning ? TRUE : FALSE, P_NORMAL, D_UNKNOWN, nullptr,
                                        NO_TIME_OUT);
    H_DATABASE_bUpdateEverythingFloat(FCID("IPPT"), (float)u32Thrust * THRUST_SCALE, P_NORMAL, D_FLOAT, nullptr,
                                      NO_TIME_OUT);
    s_u32PropStatus = bRunning ? 1 : 0;
    s_u32Thrust = u32Thrust;
}

// Checks neither pMsgInfo nor its header, so callers must know that both are there. The request's
// source becomes the destination and its token goes back unchanged, which lets the remote match
// the answer to its request.
BOOLEAN bReply(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32MsgId, const G_DATA_TYPE* pType, void* pvData)
{
    const GMSG_HEADER* h = pMsgInfo->pMsgHeader;
    return s_pCalls.load()->pfbSend(Mailbox, &h->SrcAddress, u32MsgId, pType, pvData, h->u64Token);
}

// The last argument is pasted onto STEVRIN_ANSWER_, so a row names its kind in short form, such as
// RUMBREL or NONE.
#define ROW(id, type, handler, answer, kind) {id, type, handler, answer, STEVRIN_ANSWER_##kind}
#define FAIL T_STEVRIN_bGmsgAnswerFail

} // namespace

// The answer id and the answer kind are independent: a row may name an answer id and still be
// NONE, and then T_STEVRIN_bAnswerStatus sends nothing for it. Keep STEVRIN_RECEIVE_ROWS equal to
// the number of rows. Too many rows do not compile, but a missing one leaves a zeroed row, which
// looks just like the end row of the map built from this table.
const STEVRIN_RECEIVE_ROW T_STEVRIN_aReceiveRows[STEVRIN_RECEIVE_ROWS] = {
    ROW(GMSG_ID_STATUS, &DT_GMSG_STATUS, T_STEVRIN_bGmsgStatus, 0, NONE),
    // A registration that cannot be served is not acknowledged: its answer
    // is the unit's version, not an outcome.
    ROW(GMSG_ID_STEVRIN_REGISTER, &uDT_STEVRIN_REGISTER, T_STEVRIN_bGmsgStevrinRegister, GMSG_ID_STEVRIN_REGISTER_ACK, NONE),
    ROW(GMSG_ID_STEVRIN_U_STORE_RUMBREL, &DT_STEVRIN_U_RUMBREL, T_STEVRIN_bGmsgStoreRumbrel, GMSG_ID_STEVRIN_U_STORE_RUMBREL_ACK, RUMBREL),
    ROW(GMSG_ID_STEVRIN_U_STORE_RUMBREL_ACK, &DT_STEVRIN_U_RUMBREL, T_STEVRIN_bGmsgPresetData, 0, NONE),
    ROW(GMSG_ID_STEVRIN_QUERY_RUMBRELS, &uDT_STEVRIN_QUERY, T_STEVRIN_bGmsgQueryRumbrels, GMSG_ID_STEVRIN_U_RUMBREL_LIST, NONE),
    ROW(GMSG_ID_STEVRIN_GET_RUMBREL_DATA, &DT_UNSIGNED32, T_STEVRIN_bGmsgGetRumbrelData, GMSG_ID_STEVRIN_RUMBREL_DATA, RUMBREL),
    ROW(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &DT_STEVRIN_U_RUMBREL, T_STEVRIN_bGmsgFollowRumbrel, GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL_ACK, RUMBREL),
    ROW(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL_ACK, &DT_STEVRIN_U_RUMBREL, T_STEVRIN_bGmsgIgnore, 0, NONE),
    ROW(GMSG_ID_STEVRIN_U_START_RECORDING, &uDT_STEVRIN_U_RUMBREL_HDR, T_STEVRIN_bGmsgRecordRumbrel, 0, NONE),
    ROW(GMSG_ID_STEVRIN_UPLOAD_RUMBREL, &DT_STEVRIN_U_RUMBREL, T_STEVRIN_bGmsgUploadRumbrel, GMSG_ID_STEVRIN_UPLOAD_RUMBREL_ACK, RUMBREL),
    ROW(GMSG_ID_STEVRIN_U_DELETE_RUMBREL, &DT_STEVRIN_U_RUMBREL, T_STEVRIN_bGmsgDeleteRumbrel, GMSG_ID_STEVRIN_DELETE_RUMBREL_ACK, RUMBREL),
    ROW(GMSG_ID_STEVRIN_MARKFOR_UID_ACK, &DT_UNSIGNED64, T_STEVRIN_bGmsgMarkMultiple, 0, NONE),
    ROW(GMSG_ID_STEVRIN_U_STORE_WAYPOINT, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgStoreWaypoint, GMSG_ID_STEVRIN_U_STORE_WP_ACK, WAYPOINT),
    ROW(GMSG_ID_STEVRIN_U_STORE_WP_ACK, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgPresetData, 0, NONE),
    ROW(GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgGoToWaypoint, 0, NONE),
    // The two list answers carry no outcome: a query that cannot be served
    // is not answered.
    ROW(GMSG_ID_STEVRIN_QUERY_WAYPOINTS, &uDT_STEVRIN_QUERY, T_STEVRIN_bGmsgQueryWaypoints, GMSG_ID_STEVRIN_WAYPOINT_INFO, NONE),
    ROW(GMSG_ID_STEVRIN_GET_WAYPOINTS, &DT_UNSIGNED32, T_STEVRIN_bGmsgGetWaypoints, GMSG_ID_STEVRIN_U_WAYPOINT_LIST, NONE),
    ROW(GMSG_ID_STEVRIN_U_START_STAYVANE, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgStartStayvane, GMSG_ID_STEVRIN_START_STAYVANE_ACK, WAYPOINT),
    ROW(GMSG_ID_STEVRIN_U_GOTO_STAYVANE, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgGoToStayvane, GMSG_ID_STEVRIN_GOTO_STAYVANE_ACK, WAYPOINT),
    ROW(GMSG_ID_STEVRIN_U_UPLOAD_WAYPT, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgUploadWaypoint, GMSG_ID_STEVRIN_UPLOAD_WP_ACK, WAYPOINT),
    ROW(GMSG_ID_STEVRIN_GET_WAYPOINT_DATA, &DT_UNSIGNED32, T_STEVRIN_bGmsgGetWaypointData, GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, WAYPOINT),
    ROW(GMSG_ID_STEVRIN_U_DELETE_WAYPOINT, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgDeleteWaypoint, GMSG_ID_STEVRIN_DELETE_WAYPT_ACK, WAYPOINT),
    ROW(GMSG_ID_STEVRIN_U_UPDATE_WAYPOINT, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgUpdateWaypoint, GMSG_ID_STEVRIN_UPDATE_WAYPOINT_ACK,
        WAYPOINT),
    ROW(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, &uDT_STEVRIN_U_ROUTE, T_STEVRIN_bGmsgFollowRoute, GMSG_ID_STEVRIN_FOLLOW_ROUTE_ACK, U32),
    ROW(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &uDT_STEVRIN_U_ROUTE, T_STEVRIN_bGmsgUpdateRoute, GMSG_ID_STEVRIN_UPDATE_ROUTE_ACK, U32),
    ROW(GMSG_ID_STEVRIN_U_ROUTE_ADD, &uDT_STEVRIN_U_WAYPOINT, T_STEVRIN_bGmsgRouteAdd, GMSG_ID_STEVRIN_ROUTE_ADD_ACK, U32),
    ROW(GMSG_ID_STEVRIN_U_FOLLOW_CONTOUR, &DT_STEVRIN_U_RUMBREL, T_STEVRIN_bGmsgFollowContour, GMSG_ID_STEVRIN_FOLLOW_CONTOUR_ACK, RUMBREL),
    ROW(GMSG_ID_STEVRIN_U_UPDATE_CONTOUR, &DT_STEVRIN_U_RUMBREL, T_STEVRIN_bGmsgUpdateContour, GMSG_ID_STEVRIN_UPDATE_CONTOUR_ACK, RUMBREL),
    ROW(GMSG_ID_STEVRIN_STATUS_REPORT, &uDT_STEVRIN_STATUS, T_STEVRIN_bGmsgStatusReport, GMSG_ID_STEVRIN_STATUS_ACK,
        U32),
    // The extended status answers a list; the handler builds it itself.
    ROW(GMSG_ID_STEVRIN_EXT_STATUS, &uDT_STEVRIN_CFGLIST, T_STEVRIN_bGmsgExtStatus, GMSG_ID_STEVRIN_EXT_STATUS_ACK,
        NONE),
    ROW(GMSG_ID_STEVRIN_STATUS_CHANGE, &DT_UNSIGNED32, T_STEVRIN_bGmsgStatusChange, 0, NONE),
    ROW(GMSG_ID_STEVRIN_COMMAND, &DT_STEVRIN_COMMAND, T_STEVRIN_bGmsgCommand, 0, NONE),
    ROW(GMSG_ID_STEVRIN_OPERATION_STATUS, &uDT_STEVRIN_OPSTATUS, T_STEVRIN_bGmsgOpStatus, 0, NONE),
    ROW(GMSG_ID_STEVRIN_CONFIG_ITEM, &uDT_STEVRIN_CFGITEM, T_STEVRIN_bGmsgConfigItem, 0, NONE),
    ROW(GMSG_ID_STEVRIN_CONFIG_LIST, &uDT_STEVRIN_CFGLIST, T_STEVRIN_bGmsgConfigList, 0, NONE),
    ROW(GMSG_ID_STEVRIN_STARTUPCONFIG_ACK, &DT_UNSIGNED32, T_STEVRIN_bGmsgStartupConfigAck, 0, NONE),
    ROW(GMSG_ID_STEVRIN_MOTORINIT_ACK, &uDT_STEVRIN_CFGLIST, T_STEVRIN_bGmsgStartupMotorInit, 0, NONE),
    ROW(GMSG_ID_STEVRIN_U_NAME_CHANGE, &uDT_STEVRIN_U_NAME_CHANGE, T_STEVRIN_bGmsgNameChange, 0, NONE),
    ROW(GMSG_ID_STEVRIN_SWUPDATE, &uDT_STEVRIN_SWUPD, T_STEVRIN_bGmsgSwUpdate, 0, NONE),
    ROW(GMSG_ID_STEVRIN_SCREENSHOT, &uDT_STEVRIN_SCREENSHOT, T_STEVRIN_bGmsgScreenshot, 0, NONE),
    ROW(GMSG_ID_STEVRIN_DELETE_WAYPT_ACK, &DT_UNSIGNED32, T_STEVRIN_bGmsgIgnore, 0, NONE),
    ROW(GMSG_ID_STEVRIN_DELETE_RUMBREL_ACK, &DT_UNSIGNED32, T_STEVRIN_bGmsgIgnore, 0, NONE),
    ROW(GMSG_ID_STEVRIN_AUTH, &DT_STEVRIN_AUTH, T_STEVRIN_bGmsgAuthenticate, GMSG_ID_STEVRIN_AUTH, NONE),
    ROW(GMSG_ID_STEVRIN_ACK, &DT_UNSIGNED32, T_STEVRIN_bGmsgAck, 0, NONE),
};
#undef ROW
#undef FAIL

// The map is built on the first call and kept for the life of the program, so the returned pointer
// stays valid. Initialisation of a local static is thread-safe, so two first callers cannot build
// it twice.
const GMSG_MAP_INFO* T_STEVRIN_pMsgMapInfo(void)
{
    static const struct Table {
        GMSG_MAP_INFO a[STEVRIN_RECEIVE_ROWS + 1];
        Table()
        {
            for (int i = 0; i < STEVRIN_RECEIVE_ROWS; ++i) {
                const STEVRIN_RECEIVE_ROW& r = T_STEVRIN_aReceiveRows[i];
                // Only the id, handler and type go into the map. The answer id and kind stay in
                // the receive table, where T_STEVRIN_bAnswerStatus looks them up by the request's
                // id.
                a[i] = {r.u32MsgId, r.pfHandler, r.pDataType, nullptr, nullptr};
            }
            // The end row takes the one extra element of the array; its id of 0 and null handler
            // mark the end.
            a[STEVRIN_RECEIVE_ROWS] = {0, nullptr, nullptr, nullptr, nullptr};
        }
    } s_table;
    return s_table.a;
}

// A linear search that returns the first match, so a second row with the same id would never be
// found.
const STEVRIN_RECEIVE_ROW* T_STEVRIN_pReceiveRow(U32 u32MsgId)
{
    for (const STEVRIN_RECEIVE_ROW& r : T_STEVRIN_aReceiveRows)
        if (r.u32MsgId == u32MsgId)
            return &r;
    return nullptr;
}

// The pointer is kept, not the content. The caller's table must stay in place until another one,
// or null, is installed.
void T_STEVRIN_vInstallLinkCalls(const STEVRIN_LINK_CALLS* pCalls)
{
    s_pCalls = pCalls ? pCalls : &s_defaultCalls;
}

const STEVRIN_LINK_CALLS* T_STEVRIN_pLinkCalls(void)
{
    // A caller that needs several calls should keep this pointer, as the keep-alive handlers do,
    // so that they all come from the same table even if another is installed meanwhile.
    return s_pCalls;
}

BOOLEAN T_STEVRIN_bReply(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32MsgId, const G_DATA_TYPE* pType,
                         void* pvData)
{
    // The destination and the token come from the header, so without one there is nobody to
    // answer.
    if (!pMsgInfo || !pMsgInfo->pMsgHeader)
        return FALSE;
    return bReply(Mailbox, pMsgInfo, u32MsgId, pType, pvData);
}

U32 T_STEVRIN_u32LastThrust(void)
{
    // Unscaled: a reported thrust of 1 reads as 1 here and as 0.5 in IPPT.
    return s_u32Thrust;
}

U32 T_STEVRIN_u32LastPropStatus(void)
{
    return s_u32PropStatus;
}

// Clears only the copies in memory; IPRP and IPPT in the database are not written. The four stores
// are separate, so a reader on another thread may see some values cleared before the others.
void T_STEVRIN_vForgetMotorReport(void)
{
    s_u32PropStatus = 0;
    s_u32Thrust = 0;
    s_u32MotorHeading = 0;
    s_u32Trim = 0;
}

U32 T_STEVRIN_u32LastMotorHeading(void)
{
    return s_u32MotorHeading;
}

BOOLEAN T_STEVRIN_bAnswerStatus(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32Status)
{
    if (!pMsgInfo || !pMsgInfo->pMsgHeader)
        return FALSE;
    // The row is found by the request's own id, so a handler shared by several rows still sends
    // the answer that belongs to the request at hand.
    const STEVRIN_RECEIVE_ROW* pRow = T_STEVRIN_pReceiveRow(pMsgInfo->pMsgHeader->u32MsgId);
    if (!pRow)
        return FALSE;
    switch (pRow->eAnswer) {
    case STEVRIN_ANSWER_U32: {
        U32 u32 = u32Status;
        return bReply(Mailbox, pMsgInfo, pRow->u32AnswerId, &DT_UNSIGNED32, &u32);
    }
    case STEVRIN_ANSWER_WAYPOINT: {
        GMSG_STEVRIN_U_WAYPOINT w;
        // Zeroing first makes every field but the outcome 0 on the wire instead of leftover stack
        // content.
        memset(&w, 0, sizeof w);
        w.u32commFlags = u32Status;
        return bReply(Mailbox, pMsgInfo, pRow->u32AnswerId, &uDT_STEVRIN_U_WAYPOINT, &w);
    }
    case STEVRIN_ANSWER_RUMBREL: {
        GMSG_STEVRIN_U_RUMBREL t;
        // The zeroed track also has an empty point list, so the serializer has no elements to
        // follow.
        memset(&t, 0, sizeof t);
        t.u32commFlags = u32Status;
        // The encrypted type is used even for a bare outcome, as a track answer takes the same
        // form whether or not it holds a track.
        return bReply(Mailbox, pMsgInfo, pRow->u32AnswerId, &DT_STEVRIN_U_RUMBREL, &t);
    }
    // Reached by NONE rows, including those that name an answer id, such as the waypoint queries.
    default:
        return FALSE;
    }
}

BOOLEAN T_STEVRIN_bGmsgStatus(MBOX, GMSG_INFO*, void*, void*)
{
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgAck(MBOX, GMSG_INFO*, void*, void*)
{
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgIgnore(MBOX, GMSG_INFO*, void*, void*)
{
    return TRUE;
}

// Returns TRUE even when nothing was sent. An unknown id or a message without a header ends here
// quietly.
BOOLEAN T_STEVRIN_bGmsgAnswerFail(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    const STEVRIN_RECEIVE_ROW* pRow =
        pMsgInfo && pMsgInfo->pMsgHeader ? T_STEVRIN_pReceiveRow(pMsgInfo->pMsgHeader->u32MsgId) : nullptr;
    if (pRow && pRow->eAnswer != STEVRIN_ANSWER_NONE)
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_FAIL);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgAuthenticate(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    // A block that did not arrive whole has nothing to answer.
    if (!pMsgInfo || !pMsgInfo->pStructMsg)
        return TRUE;
    // The answer is built in place in this copy, so the received payload stays as it came.
    STEVRINCRYPT_AUTH auth;
    memcpy(&auth, pMsgInfo->pStructMsg, sizeof auth);
    // Gives no result to test: every whole block is answered, and it is the remote that decides
    // whether the response is right.
    U_STEVRINCRYPT_vAnswerAuth(&auth);
    if (!bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_AUTH, &DT_STEVRIN_AUTH, &auth))
        log_me("T_STEVRIN: authentication answer not sent");
    // Runs after the send was tried, whatever its outcome; a failed send is only logged.
    s_pCalls.load()->pfvAuthenticated();
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgStatusReport(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    // Read once, so the connection test and pfvHeard below come from the same table.
    const STEVRIN_LINK_CALLS* pCalls = s_pCalls;
    if (!pCalls->pfbConnectedOrStarting()) {
        // Without a link the answer is a plain 0, the report is not stored and the silence counter
        // is not reset.
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, 0);
        return TRUE;
    }
    const GMSG_STEVRIN_STATUS* pStatus = (const GMSG_STEVRIN_STATUS*)pMsgInfo->pStructMsg;
    if (!pStatus) {
        // A report that did not decode does not count as heard, so the silence counter goes on.
        T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, ST_STATUS_FAIL);
        return TRUE;
    }
    vWritePropeller(pStatus->u8PropStatus != 0, pStatus->u8PropThrust);
    s_u32MotorHeading = pStatus->u16MotorHeading;

    float fDepth = 0.0f;
    float fTemp = 0.0f;
    // The flags travel with the values into the status word, because a 0 left by a failed fetch
    // could not be told from a real 0. The database holds metres and degrees Celsius; the word is
    // given feet and Fahrenheit.
    const BOOLEAN bDepth = bFetchValid(FCID("IDEP"), &fDepth);
    const BOOLEAN bTemp = bFetchValid(FCID("ITMP"), &fTemp);
    const U32 u32Word =
        U_STEVRIN_MSG_u32StatusWord(bDepth, fDepth * FEET_PER_METRE, bTemp, dCelsiusToF(fTemp));
    pCalls->pfvHeard();
    T_STEVRIN_bAnswerStatus(Mailbox, pMsgInfo, u32Word);
    return TRUE;
}

BOOLEAN T_STEVRIN_bGmsgExtStatus(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    const STEVRIN_LINK_CALLS* pCalls = s_pCalls;
    // Room for the link item and the three readings, the most that one answer can hold. Another
    // reading needs a larger array.
    GMSG_STEVRIN_DBCONFIG aItems[4];
    int nItems = 0;
    const GMSG_STEVRIN_CFGLIST* pList = (const GMSG_STEVRIN_CFGLIST*)pMsgInfo->pStructMsg;
    if (!pCalls->pfbConnectedOrStarting()) {
        aItems[nItems++] = {STEVRIN_EXT_LINKED, 0};
    } else if (!pList) {
        aItems[nItems++] = {STEVRIN_EXT_LINKED, ST_STATUS_FAIL};
    } else {
        const GMSG_STEVRIN_DBCONFIG* pIn = (const GMSG_STEVRIN_DBCONFIG*)pList->list.pvElements;
        // Takes the smaller of the announced and the decoded count, so an announced 5 with 3
        // decoded elements reads 3. A negative count reads none.
        int nIn = pList->nNumberConfig < pList->list.nCount ? pList->nNumberConfig : pList->list.nCount;
        if (!pIn)
            nIn = 0;
        for (int i = 0; i < nIn; ++i) {
            switch (pIn[i].tConfigId) {
            case STEVRIN_EXT_PROP_STATUS:
                // Only the low byte counts: 0x0100 means stopped and 0x0101 running. When an id
                // appears twice in the list, the later item wins.
                s_u32PropStatus = (pIn[i].u32ConfigValu & 0xFF) != 0 ? 1 : 0;
                H_DATABASE_bUpdateEverythingBoolean(FCID("IPRP"), (pIn[i].u32ConfigValu & 0xFF) != 0, P_NORMAL,
                                                    D_UNKNOWN, nullptr, NO_TIME_OUT);
                break;
            case STEVRIN_EXT_PROP_THRUST:
                H_DATABASE_bUpdateEverythingFloat(FCID("IPPT"), (float)(pIn[i].u32ConfigValu & 0xFF) * THRUST_SCALE,
                                                  P_NORMAL, D_FLOAT, nullptr, NO_TIME_OUT);
                s_u32Thrust = pIn[i].u32ConfigValu & 0xFF;
                break;
            case STEVRIN_EXT_MOTOR_HEADING:
                // Keeps the low 16 bits, so 0x1002D is stored as 0x2D, which is 45.
                s_u32MotorHeading = pIn[i].u32ConfigValu & 0xFFFF;
                break;
            case STEVRIN_EXT_TRIM:
                s_u32Trim = pIn[i].u32ConfigValu & 0xFF;
                break;
            // An unknown id is skipped and the items after it are still read.
            default:
                break;
            }
        }
        aItems[nItems++] = {STEVRIN_EXT_LINKED, 1};
        float f = 0.0f;
        // A reading that is not valid is left out of the list instead of being sent as 0. A depth
        // of 2.5 m is 8.2 ft and goes out as 8.
        if (bFetchValid(FCID("IDEP"), &f))
            aItems[nItems++] = {STEVRIN_EXT_DEPTH_FT, u32AddHalf(f * FEET_PER_METRE)};
        if (bFetchValid(FCID("ITMP"), &f))
            aItems[nItems++] = {STEVRIN_EXT_TEMP_F, u32AddHalf(dCelsiusToF(f))};
        if (bFetchValid(FCID("IHDM"), &f))
            aItems[nItems++] = {STEVRIN_EXT_HEADING, u32AddHalf(f)};
    }
    // Called in all three branches, unlike in the plain status report, which returns early when
    // there is no link or no payload.
    pCalls->pfvHeard();
    GMSG_STEVRIN_CFGLIST answer;
    memset(&answer, 0, sizeof answer);
    answer.nNumberConfig = nItems;
    answer.list.nCount = nItems;
    // The elements lie on this function's stack, so the send has to be done with them before the
    // handler returns.
    answer.list.pvElements = aItems;
    bReply(Mailbox, pMsgInfo, GMSG_ID_STEVRIN_EXT_STATUS_ACK, &uDT_STEVRIN_CFGLIST, &answer);
    return TRUE;
}
