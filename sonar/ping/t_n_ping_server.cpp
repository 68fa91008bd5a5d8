// The sonar service of mailbox 8 and the server side of sonar sharing:
// clients register for a source, get its settings, receive its pings as
// multicast, keep the settings of the source in step with this unit, and
// are forgotten when they unregister, their connection drops or twelve
// sends to them fail in a row.
//
// A client stands in the destination table (one entry per registration,
// its user data a handle of its record here) and in the client list of
// each source it wants; "ECPM" has a bit for each source some client wants.
// Everything runs in the ping task under mutex 100.
#include "sonar/ping/t_n_ping_server.h"

#include "gmsg/u_net_hooks.h"
#include "gmsg/u_alarm.h"
#include "gmsg/u_networkdest.h"
#include "gmsg/u_server_monitor.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "store/h_neighbours.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_private.h"
#include "store/h_database.h"

#include <atomic>
#include <cmath>
#include <cstring>

using namespace t_n_ping;

namespace {

// ---- Constants ----

constexpr U32 NO_HANDLE = 0;
constexpr U32 UNIT_DEPTH_METRES = 10; // UNIT_TYPE of "SUDP": 10 m, 11 ft, 12 fathoms
constexpr U32 UNIT_DEPTH_FEET = 11;
constexpr U32 UNIT_DEPTH_LAST = 12;
// The shortest wait, in milliseconds, between two looks at whether the network is ready.
constexpr U64 SETUP_RETRY_MS = 1000;

// ---- State (the ping task, under mutex 100) ----

NETWORKDEST_RECORDS<perClientDataType> s_clientData;
// One-shot switch for T_N_PING_bRegisterNetworkDestination: while set, an unregistration removes
// every entry of the address instead of the first one found, and then clears the switch.
bool s_bClientLost = false;
// Set when a client that is not also a server of this unit changes the side range; it stays set
// until T_N_PING_vResetLocalSideScanRangeCondVar or vResetServerState clears it.
bool s_bSyncLocalSideRange = false;
// Set once the set-up has been tried with the fabric running and an address ready, even if the
// port was refused. vResetServerState leaves it set, so the set-up does not run again.
bool s_bNetworkReady = false;
// Read by the director in the playback task too.
std::atomic<U32> s_au32Group[SONAR_SOURCE_COUNT] = {0, 0, 0, 0};

// ---- Helpers ----

U32 u32SourceBit(U32 s) { return 1u << s; }

// Gives 0 when the message has no header; bIsServerOf refuses 0, so such a message cannot pass for
// one from a server.
U32 u32SenderIp(const GMSG_INFO* pMsgInfo)
{
    return pMsgInfo && pMsgInfo->pMsgHeader ? pMsgInfo->pMsgHeader->SrcAddress.uAddr.Socket.u32Address : 0;
}

// Clients are addressed at the fixed service port, whatever port their request came from. An
// address rebuilt from a list node's IPv4 address alone is therefore enough to send to them.
GMSG_ADDRESS clientAddress(U32 u32Ip)
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, u32Ip, PING_SERVICE_PORT);
    return a;
}

// The record starts with no failed sends behind it. The caller must test for NO_HANDLE, and owns
// the record until a table entry carries its handle.
U32 u32NewClientData(U32 u32Limit) { return U_NETWORKDEST_u32NewRecord(&s_clientData, perClientDataType{u32Limit, 0}); }

// Callers pass NO_HANDLE when they found no entry and count on null coming back, so the result
// must be tested before use.
perClientDataType* pClientData(U32 u32Handle) { return U_NETWORKDEST_pRecord(&s_clientData, u32Handle); }

void vFreeClientData(U32 u32Handle) { U_NETWORKDEST_vFreeRecord(&s_clientData, u32Handle); }

// An empty list is a null head and gives false.
bool bInList(const sonarRegisteredClientNode* p, U32 u32Ip)
{
    for (; p != nullptr; p = p->next)
        if (p->u32ClientAddress == u32Ip)
            return true;
    return false;
}

// The sender is a client of a source that clients want ("ECPM").
bool bIsActiveClient(U32 u32Ip)
{
    // Being in a list is not enough: the source's bit in the store must be set as well. With
    // "ECPM" at 0x1, a sender found only in the list of source 1 is not active.
    const U32 u32Clients = u32ReadMask(FCID("ECPM"));
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
        if ((u32Clients & u32SourceBit(s)) && bInList(sonarSourcesArray[s], u32Ip))
            return true;
    return false;
}

bool bIsServerOf(U32 s, U32 u32Ip)
{
    // A source without a server has address 0, so without the test for 0 a sender of unknown
    // address would match it.
    GMSG_ADDRESS server;
    U_PING_vGetServerAddress(&server, s);
    return u32Ip != 0 && server.uAddr.Socket.u32Address == u32Ip;
}

bool bIsAnyServer(U32 u32Ip)
{
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
        if (bIsServerOf(s, u32Ip))
            return true;
    return false;
}

// Either column may match, and the first matching row wins, so the order of the rows matters if a
// key stands in more than one. Null means the key is not shared between units.
const FCID_TRANSLATE_TYPE* pFindRow(FOURCHARID fcid)
{
    for (const FCID_TRANSLATE_TYPE& row : s_fcidTranslateTable)
        if (row.fcidUIControl == fcid || row.fcidSavedSetting == fcid)
            return &row;
    return nullptr;
}

void vSetMaskBit(FOURCHARID fcid, U32 s, bool bSet)
{
    const U32 u32Old = u32ReadMask(fcid);
    // Example: with 0x5 in the store, setting source 1 gives 0x7 and clearing source 2 gives 0x1.
    // An unchanged mask is not written, so it causes no change in the store.
    const U32 u32New = bSet ? (u32Old | u32SourceBit(s)) : (u32Old & ~u32SourceBit(s));
    if (u32New != u32Old)
        vWriteMask(fcid, u32New);
}

// The send error rule: a success clears the client's count, a failure
// counts; the failure with more than ten behind it drops the client.
void vCountSend(U32 u32Ip, bool bSent)
{
    // Without a table or an entry for the address the handle stays NO_HANDLE, no record is found
    // and nothing is counted.
    void* pvTable = s_tPingState.pvNetworkDestinations;
    U32 u32Handle = NO_HANDLE;
    if (pvTable != nullptr)
        U_NETWORKDEST_vFindUserData(pvTable, u32Ip, &u32Handle);
    perClientDataType* pData = pClientData(u32Handle);
    if (pData == nullptr)
        return;
    if (bSent) {
        pData->u32SendConsecutiveErrorCount = 0;
        return;
    }
    // The count is taken before it is raised. With a limit of ten, the eleventh failure in a row
    // reads 10 and passes, and the twelfth reads 11 and drops the client.
    const U32 u32Before = pData->u32SendConsecutiveErrorCount++;
    if (u32Before > PING_CLIENT_SEND_ERRORS) {
        log_me("[%d]%s: client %08X dropped after %u failed sends\n", __LINE__, __func__, (unsigned)u32Ip,
               (unsigned)(u32Before + 1));
        // The unregistration frees the record of the entry it removes, so pData must not be used
        // after it.
        const GMSG_ADDRESS a = clientAddress(u32Ip);
        U_GMSG_bDisconnect(PING_MAILBOX, &a);
        T_N_PING_bRegisterNetworkDestination(pvTable, &a, FALSE, 0);
    }
}

// Sends without waiting for an answer and feeds the result to vCountSend. A failure may therefore
// drop the client during the call, so a loop over a client list must fetch the next node before
// calling this.
bool bSendToClient(U32 u32Ip, U32 u32MsgId, const G_DATA_TYPE* pType, void* pData)
{
    const GMSG_ADDRESS a = clientAddress(u32Ip);
    const bool bSent = U_GMSG_bSendMsgNoWaitAsync(PING_MAILBOX, &a, u32MsgId, pType, pData, 0, PING_SEND_TIMEOUT_MS) !=
                       FALSE;
    vCountSend(u32Ip, bSent);
    return bSent;
}

// Unlike bSendToClient this counts no failures, because the error count belongs to registered
// clients. A source without a server is passed over.
void vSendControlToServer(U32 s, FOURCHARID fcid, U32 u32Value)
{
    GMSG_ADDRESS server;
    U_PING_vGetServerAddress(&server, s);
    if (server.uAddr.Socket.u32Address == 0)
        return;
    log_me("[%d]: t_n_ping send data for index %d to 0x%X\n", __LINE__, (int)s,
           (unsigned)server.uAddr.Socket.u32Address);
    // The advise value 0 lets the change travel on: T_N_PING_bHandleControlChangeRecieve hands it
    // to T_N_PING_bControlChangeSend, which stops before telling clients when it is not 0.
    controlChangeType change{fcid, u32Value, 0};
    U_GMSG_bSendMsgNoWaitAsync(PING_MAILBOX, &server, GMSG_ID_SONAR_CONTROL_CHANGE, &DT_CONTROL_CHANGE, &change, 0,
                               PING_SEND_TIMEOUT_MS);
}

// The node must go first, since T_N_PING_vHandleClients looks at what is left in the list to
// decide whether the "ECPM" bit is cleared.
void vRemoveFromList(U32 s, U32 u32Ip)
{
    U_PING_vDeleteClientNode(&sonarSourcesArray[s], u32Ip);
    T_N_PING_vHandleClients(s);
}

} // namespace

// ---- The message table ----

const GMSG_MAP_INFO s_PING_MsgMapInfo[] = {
    {GMSG_ID_SONAR_REQUEST_DATA, T_N_PING_bHandleNewDataRequest, &DT_SONAR_REQUEST_DATA, nullptr, nullptr},
    {GMSG_ID_SONAR_RECEIVE_DATA, T_N_PING_bHandleDataRecieve, &DT_PING_DESCRIPTOR, nullptr, nullptr},
    {GMSG_ID_SONAR_CONTROL_CHANGE, T_N_PING_bHandleControlChangeRecieve, &DT_CONTROL_CHANGE, nullptr, nullptr},
    {GMSG_ID_SONAR_PING_DEPTH_DATA, T_N_PING_bHandleReceivePingDepth, &DT_SONAR_PING_DEPTH, nullptr, nullptr},
    {GMSG_ID_SONAR_TRANSDUCER_CHANGE, T_N_PING_bHandleTransducerChange, &DT_SONAR_TRANSDUCER_CHANGE, nullptr,
     nullptr},
    {GMSG_ID_STATUS, T_N_PING_bHandleNiceMessageAboutSomethingInThePast, &DT_GMSG_STATUS, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// ---- Set-up and mails ----

BOOLEAN T_N_PING_SetupNetworkInterface(void)
{
    if (s_bNetworkReady)
        return TRUE;
    // The pass loop turns fast; the address is looked at once a second.
    static U64 s_u64LastLook = 0;
    // Kept apart from the time so that the first call looks at once, whatever the clock reads.
    // After a look at 5000 ms, calls up to 5999 ms return FALSE without asking the store.
    static bool s_bLooked = false;
    const U64 u64Now = L_CLOCK_qwGetTimeInMillis();
    if (s_bLooked && u64Now - s_u64LastLook < SETUP_RETRY_MS)
        return FALSE;
    s_bLooked = true;
    s_u64LastLook = u64Now;
    // The message fabric publishes its mailbox once it runs; a registration
    // before that would wait for an answer that never comes.
    U32 u32FabricMailbox = 0;
    // Both are needed before the port is asked for: the fabric's mailbox in the store and an
    // address of this unit. Until then the caller gets FALSE and tries again on a later pass.
    if (!H_DATABASE_bFetchU32(FCID("TMSG"), &u32FabricMailbox, nullptr, nullptr) || !U_NET_bIsAddressReady())
        return FALSE;
    // Once: a port that cannot be had now is not asked for again.
    s_bNetworkReady = true;
    // A refusal is logged and the set-up goes on, so the table, the monitors and the groups exist
    // and the function still returns TRUE.
    if (!U_GMSG_bRegisterMailbox(PING_MAILBOX, RES_PING, SEMA_GMSG_PING, s_PING_MsgMapInfo, PING_SERVICE_PORT))
        log_me("[%d]%s: the sonar service could not be registered on port %d\n", __LINE__, __func__,
               (int)PING_SERVICE_PORT);
    // A table that already exists is kept, since its entries hold the handles of the client
    // records.
    if (s_tPingState.pvNetworkDestinations.load() == nullptr)
        s_tPingState.pvNetworkDestinations = U_NETWORKDEST_pvNew();
    // One monitor for each source, reporting to this task's mailbox. The flag is raised after the
    // loop, so a reader that sees it set finds every source with its handle.
    if (!s_tPingState.bServerMonitorsAllocated) {
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
            const SERVER_MOINITOR_HANDLE_TYPE h = U_SERVER_MONITOR_u32Allocate();
            U_SERVER_MONITOR_vSetUserName(h, "T_N_PING");
            U_SERVER_MONITOR_vSetMailbox(h, PING_MAILBOX);
            U_SERVER_MONITOR_vSetTimeoutInterval(h, SERVER_MONITOR_DEFAULT_INTERVAL_MS);
            U_PING_vSetServerMonitorHandle(h, s);
        }
        s_tPingState.bServerMonitorsAllocated = TRUE;
    }
    // The group addresses are fetched ahead, so that the director can normally take them from the
    // array when it sends.
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        U32 u32Group = 0;
        U_NET_vGetMulticastIpAddress(s, &u32Group);
        s_au32Group[s] = u32Group;
    }
    return TRUE;
}

// A source out of range is treated as 2D. The sources other than 2D and 360 share the imaging port
// and are told apart by their group address.
void T_N_PING_vGetMulticastTarget(U32 u32SonarSource, U32* pu32Group, U32* pu32Port)
{
    const U32 s = u32SonarSource < SONAR_SOURCE_COUNT ? u32SonarSource : (U32)SONAR_SOURCE_2D;
    // Zero means not fetched yet, as before the set-up or after vResetServerState. The array is
    // atomic because this can run in the playback task as well as in the ping task.
    if (s_au32Group[s] == 0) {
        U32 u32Group = 0;
        U_NET_vGetMulticastIpAddress(s, &u32Group);
        s_au32Group[s] = u32Group;
    }
    *pu32Group = s_au32Group[s];
    *pu32Port = s == SONAR_SOURCE_2D    ? PING_MULTICAST_PORT_2D
                : s == SONAR_SOURCE_360 ? PING_MULTICAST_PORT_360
                                        : PING_MULTICAST_PORT_IMAGING;
}

// TRUE means the mail was one of the network's and has been dealt with; FALSE leaves it to the
// caller. The mail is not freed here.
BOOLEAN T_N_PING_bHandleNetworkMail(GENERIC_MESSAGE* pMail)
{
    switch (pMail->Cmd) {
    case CMD_ID_GMSG_RECEIVE:
        U_GMSG_bHandleReceive((MSG_GMSG_RECEIVE*)pMail);
        return TRUE;
    case CMD_ID_GMSG_DISCONNECT:
    case CMD_ID_CLIENT_MONITOR_TIMEOUT:
        // Raised before the disconnect is handled, so that an unregistration made on the way takes
        // every entry of the peer.
        T_N_PING_vSetClientLost(TRUE);
        // Only a client's loss is worth a line: any peer may connect and
        // leave without end (those that said nothing are counted by the
        // message fabric).
        if (bIsActiveClient(((const MSG_GMSG_DISCONNECT*)pMail)->Address.uAddr.Socket.u32Address))
            log_me("[%d]: t_n_ping - s_LostClient = %d\n", __LINE__, 1);
        T_N_PING_bHandlePeerDisconnect((const MSG_GMSG_DISCONNECT*)pMail, FALSE);
        return TRUE;
    case CMD_ID_NETWORK_REGISTER_4DATA:
        U_NET_bHandleServerConnection(pMail);
        return TRUE;
    // The loss of a server does not raise the client-lost switch, which concerns the entries of
    // clients in the destination table.
    case CMD_ID_SERVER_MONITOR_TIMEOUT:
        T_N_PING_bHandlePeerDisconnect((const MSG_GMSG_DISCONNECT*)pMail, TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- Clients ----

BOOLEAN T_N_PING_bRegisterNetworkDestination(void* pvTable, const GMSG_ADDRESS* pAddress, BOOLEAN bRegister,
                                             U32 u32UserData)
{
    // Adds or removes a client's entry together with its record. A null table, as before the
    // set-up, gives FALSE, and a request for registration is then not taken up.
    if (pvTable == nullptr || pAddress == nullptr)
        return FALSE;
    if (bRegister) {
        // The record comes before the entry because the entry carries its handle. If the table
        // refuses the entry, the record must be freed here, as nothing else knows its handle.
        const U32 u32Handle = u32NewClientData(u32UserData);
        if (u32Handle == NO_HANDLE) {
            log_me("T_N_PING_bRegisterNetworkDestination: H_MEMORY_pvMalloc failed!\n");
            return FALSE;
        }
        if (!U_NETWORKDEST_bRegisterNetworkDestination(pvTable, pAddress, TRUE, u32Handle)) {
            vFreeClientData(u32Handle);
            return FALSE;
        }
        return TRUE;
    }
    bool bRemoved = false;
    int index = 0;
    U32 u32Handle = 0;
    while (const GMSG_ADDRESS* pEntry = U_NETWORKDEST_gapNext(pvTable, &index, &u32Handle)) {
        // A client is known by its IPv4 address: one unit, one sonar service.
        if (pEntry->uAddr.Socket.u32Address != pAddress->uAddr.Socket.u32Address)
            continue;
        // Copied so that the address handed to the removal does not hang on a pointer the removal
        // may make invalid.
        const GMSG_ADDRESS entry = *pEntry;
        U_NETWORKDEST_bRegisterNetworkDestination(pvTable, &entry, FALSE, u32Handle);
        vFreeClientData(u32Handle);
        bRemoved = true;
        // An ordinary unregistration ends one registration: a client that registered for 2D and
        // for Keelview has two entries and keeps one. A lost client has the loop run on to the end
        // of the table.
        if (!s_bClientLost)
            break;
    }
    // Cleared even when nothing matched, so that it cannot widen a later, ordinary unregistration
    // of another client.
    s_bClientLost = false;
    return bRemoved ? TRUE : FALSE;
}

// Gives the record behind the entry found for the address, or null when there is no table or
// entry. The pointer is good only until that registration ends, since the record is freed with it.
perClientDataType* T_N_PING_pGetClientData(U32 u32ClientAddress)
{
    void* pvTable = s_tPingState.pvNetworkDestinations;
    U32 u32Handle = NO_HANDLE;
    if (pvTable != nullptr)
        U_NETWORKDEST_vFindUserData(pvTable, u32ClientAddress, &u32Handle);
    return pClientData(u32Handle);
}

// Sends the client, one message each, the saved settings whose table row names the source. TRUE
// says that the table was gone through, not that the sends succeeded; failures are counted against
// the client.
BOOLEAN T_N_PING_bSynchronizeNewClientControls(U32 u32ClientAddress, U32 u32SonarSource)
{
    if (u32SonarSource >= SONAR_SOURCE_COUNT)
        return FALSE;
    for (const FCID_TRANSLATE_TYPE& row : s_fcidTranslateTable) {
        if ((row.u32SonarSources & u32SourceBit(u32SonarSource)) == 0)
            continue;
        DB_DATA_TYPE dbValue{};
        BOOLEAN bValid = FALSE;
        // Settings that are absent or not valid are left out, so the client keeps its own value
        // for them.
        if (!H_DATABASE_bFetch(row.fcidSavedSetting, &dbValue, &bValid, nullptr) || !bValid)
            continue;
        // The advise value 1 makes the receiver apply the setting without passing it on to further
        // units.
        controlChangeType change{row.fcidSavedSetting, dbValue.u32Val, 1};
        bSendToClient(u32ClientAddress, GMSG_ID_SONAR_CONTROL_CHANGE, &DT_CONTROL_CHANGE, &change);
    }
    return TRUE;
}

// Handles both registering and unregistering, by registerFlag. Each path returns TRUE, also for a
// request that is ignored. The order matters when registering: the table entry comes first, so
// that failed sends of the settings find a record to count in.
BOOLEAN T_N_PING_bHandleNewDataRequest(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pRequest = (const sonarRequestDataType*)pMsgInfo->pStructMsg;
    if (pRequest == nullptr || pMsgInfo->pMsgHeader == nullptr)
        return TRUE;
    const GMSG_ADDRESS client = pMsgInfo->pMsgHeader->SrcAddress;
    const U32 u32Ip = client.uAddr.Socket.u32Address;
    const U32 s = pRequest->u32SonarSource;
    if (s >= SONAR_SOURCE_COUNT) {
        log_me("[%d]%s: request for source %u from %08X ignored\n", __LINE__, __func__, (unsigned)s, (unsigned)u32Ip);
        return TRUE;
    }
    void* pvTable = s_tPingState.pvNetworkDestinations;
    if (pRequest->registerFlag != 0) {
        // Without a table entry the client gets no list node and no mask bit, so no source is
        // pinged on its behalf.
        if (!T_N_PING_bRegisterNetworkDestination(pvTable, &client, TRUE, pRequest->pingArrayLimit))
            return TRUE;
        U_ALARM_bAddPeer(client);
        if (s == SONAR_SOURCE_2D) {
            T_N_PING_bSynchronizeNewClientControls(u32Ip, s);
            U_PING_vAddClientNode(&sonarSourcesArray[SONAR_SOURCE_2D], u32Ip);
            vSetMaskBit(FCID("ECPM"), s, true);
        } else if (s == SONAR_SOURCE_KV || s == SONAR_SOURCE_FV) {
            // Keelview and Flankview come from one receiver: a client takes both.
            T_N_PING_bSynchronizeNewClientControls(u32Ip, s);
            U_PING_vAddClientNode(&sonarSourcesArray[SONAR_SOURCE_FV], u32Ip);
            U_PING_vAddClientNode(&sonarSourcesArray[SONAR_SOURCE_KV], u32Ip);
            vSetMaskBit(FCID("ECPM"), s, true);
        }
        return TRUE;
    }
    // The list nodes below are removed whether or not an entry was found, so a request that
    // repeats an unregistration still leaves the lists without the client.
    if (T_N_PING_bRegisterNetworkDestination(pvTable, &client, FALSE, 0))
        U_ALARM_bRemovePeer(client);
    if (s == SONAR_SOURCE_2D) {
        vRemoveFromList(SONAR_SOURCE_2D, u32Ip);
    } else if (s == SONAR_SOURCE_KV || s == SONAR_SOURCE_FV) {
        // Registering for either of the two put the client in both lists, so leaving either one
        // takes it out of both, and each mask bit goes if its list is now empty.
        vRemoveFromList(SONAR_SOURCE_FV, u32Ip);
        vRemoveFromList(SONAR_SOURCE_KV, u32Ip);
    }
    return TRUE;
}

BOOLEAN T_N_PING_bHandleReceivePingDepth(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pDepth = (const sonarPingDepthType*)pMsgInfo->pStructMsg;
    if (pDepth == nullptr || !bIsActiveClient(u32SenderIp(pMsgInfo)))
        return TRUE;
    // A depth that is no number is taken as the shallowest allowed.
    auto raise = [](float f) { return std::isfinite(f) && f > PING_CLIENT_MIN_DEPTH ? f : PING_CLIENT_MIN_DEPTH; };
    // The latest client's depths replace those of the one before; they are not combined.
    // Not-a-number, infinity and values at or below PING_CLIENT_MIN_DEPTH all become that minimum.
    s_tPingState.fNetworkDepthToListen = raise(pDepth->fActualDepthToListen);
    s_tPingState.fNetworkDepthToPing = raise(pDepth->fActualDepthToPing);
    return TRUE;
}

BOOLEAN T_N_PING_bHandleNiceMessageAboutSomethingInThePast(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pStatus = (const GMSG_STATUS*)pMsgInfo->pStructMsg;
    if (pStatus == nullptr)
        return TRUE;
    // Only the answer to a request of this unit is worth a line; a status
    // nobody asked for is counted as the message fabric counts stray
    // replies (it has counted those that came as replies already), since a
    // peer may send it without end.
    if (!pMsgInfo->bReply) {
        char counts[256];
        // The flag is tested first, so a message sent as a reply never reaches the counter here.
        // The text in counts is used only when the counter says a report is due.
        if (!(pMsgInfo->pMsgHeader->u32MsgFlags & GMSG_FLAG_REPLY) &&
            GMSG_bCountPeerEvent(GMSG_PEER_STRAY_REPLY, u32SenderIp(pMsgInfo), counts, sizeof counts))
            log_me("[%d]%s: a status nobody asked for (%s since the last report)", __LINE__, __func__, counts);
        return TRUE;
    }
    log_me("[%d]%s: id 0x%X status %u token %llu\n", __LINE__, __func__, (unsigned)pStatus->u32MsgId,
           (unsigned)pStatus->u32MsgStatus, (unsigned long long)pStatus->u64Token);
    return TRUE;
}

// ---- Settings kept in step ----

namespace t_n_ping {

// For each source of the key's row, up to three things happen in this order: the partner key is
// set on this unit, the clients are told, and the server is told. A key without a row is not
// shared and returns TRUE at once.
BOOLEAN T_N_PING_bControlChangeSend(FOURCHARID fcid, U32 u32Value, U32 u32Advise, const GMSG_ADDRESS* pOrigin)
{
    const FCID_TRANSLATE_TYPE* pRow = pFindRow(fcid);
    if (pRow == nullptr)
        return TRUE;
    L_MUTEX_LockWait(RES_SONAR_SHARE);
    const bool bControlKey = fcid == pRow->fcidUIControl;
    // The caller's key already holds the value; the other key of the row is the one still to be
    // brought in step.
    const FOURCHARID fcidPartner = bControlKey ? pRow->fcidSavedSetting : pRow->fcidUIControl;
    const U32 u32OriginIp = pOrigin != nullptr ? pOrigin->uAddr.Socket.u32Address : 0;
    bool bLocalUpdate = false;
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        if ((pRow->u32SonarSources & u32SourceBit(s)) == 0)
            continue;
        if ((u32ReadMask(FCID("ELPM")) & u32SourceBit(s)) && !bLocalUpdate) {
            // Done once, at the first source of the row that is in local use. The store update
            // names this task's mailbox as the exception, so the value is handed to vHandleNewData
            // directly.
            H_DATABASE_bUpdateValueU32Except(fcidPartner, u32Value, P_NORMAL, PING_MAILBOX);
            vHandleNewData(fcidPartner, u32Value);
            bLocalUpdate = true;
        }
        // A change that came with advise set ends here, at the first source of the row, before any
        // client or server is told. This keeps units from sending a change round in circles.
        if (u32Advise != 0)
            break;
        // A control key goes to clients only once it was applied to a local source. For a row with
        // sources 0 and 1, "ELPM" 0x2 and "ECPM" 0x3, the clients of source 0 are passed over and
        // those of source 1 are told.
        if ((u32ReadMask(FCID("ECPM")) & u32SourceBit(s)) && (!bControlKey || bLocalUpdate)) {
            for (const sonarRegisteredClientNode* p = sonarSourcesArray[s]; p != nullptr;) {
                // A failed send may drop the client; take the next node first.
                const sonarRegisteredClientNode* pNext = p->next;
                const U32 u32Ip = p->u32ClientAddress;
                // The unit the change came from has the value already, so it is not sent back.
                // Without an origin the address is 0 and no real client is skipped.
                if (u32Ip != u32OriginIp) {
                    controlChangeType change{pRow->fcidSavedSetting, u32Value, 1};
                    bSendToClient(u32Ip, GMSG_ID_SONAR_CONTROL_CHANGE, &DT_CONTROL_CHANGE, &change);
                }
                p = pNext;
            }
        }
        // Servers are told of control keys only, and only once the connection stands. They get the
        // control key itself, while clients get the saved setting.
        if (bControlKey && (u32ReadMask(FCID("ENPM")) & u32SourceBit(s)) &&
            U_PING_eGetNetworkClientState(s) == NETWORK_CLIENT_STATE_CONNECTED)
            vSendControlToServer(s, fcid, u32Value);
    }
    L_MUTEX_Unlock(RES_SONAR_SHARE);
    return TRUE;
}

// Goes through the list of every source, so a client that stands in several lists gets the message
// once for each. The next node is fetched first because a failed send may drop the client.
void T_N_PING_vSendTransducerChange(U32 u32TransducerId)
{
    sonarTransducerChangeType change{S_TRANSDUCER_u32GetBeamsForTransducer((U8)u32TransducerId), u32TransducerId};
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        for (const sonarRegisteredClientNode* p = sonarSourcesArray[s]; p != nullptr;) {
            const sonarRegisteredClientNode* pNext = p->next;
            bSendToClient(p->u32ClientAddress, GMSG_ID_SONAR_TRANSDUCER_CHANGE, &DT_SONAR_TRANSDUCER_CHANGE, &change);
            p = pNext;
        }
    }
}

// Sends one ping as a single multicast for all clients of the source. FALSE means it was not sent:
// a blank process type, no table or descriptor, no client, no memory, or a refused send.
BOOLEAN T_N_PING_bSendToNetworkDestinations(NET_SOURCE_TYPE eNetSourceType, networkSonarProcessType processType,
                                            PING_DESCRIPTOR* pDescriptor)
{
    if (processType == NETWORK_SONAR_PROCESS_BLANK) {
        log_me("T_N_PING_bSendToNetworkDestinations: NETWORK_SONAR_PROCESS_BLANK\n");
        return FALSE;
    }
    void* pvTable = s_tPingState.pvNetworkDestinations;
    if (pvTable == nullptr || pDescriptor == nullptr)
        return FALSE;
    int index = 0;
    U32 u32Handle = NO_HANDLE;
    // With an empty table nobody listens, so no memory is taken and nothing is sent.
    if (U_NETWORKDEST_gapNext(pvTable, &index, &u32Handle) == nullptr)
        return FALSE;
    perClientDataType* pData = pClientData(u32Handle);
    // The cut is made in the caller's descriptor, so whoever uses it afterwards sees the shorter
    // count too. A limit of 1000 leaves at most 1000 of 3000 samples; the PING_MAX_SAMPLES cap
    // holds even without a record.
    if (pData != nullptr && pData->u32MaximumSampleCount < pDescriptor->u32NumberOfSamples)
        pDescriptor->u32NumberOfSamples = pData->u32MaximumSampleCount;
    if (pDescriptor->u32NumberOfSamples > PING_MAX_SAMPLES)
        pDescriptor->u32NumberOfSamples = PING_MAX_SAMPLES;
    // The encoded descriptor comes first and the samples follow it, one byte each. The size must
    // be worked out after both cuts above, as the copy below uses the same count.
    const U32 u32Bytes = PING_IMAGE_BYTES + pDescriptor->u32NumberOfSamples;
    // Does not wait for memory: under shortage this ping is lost to the clients, but the task is
    // not held up.
    U8* pu8Block = (U8*)H_MEMORY_pvMallocNoWait(u32Bytes);
    if (pu8Block == nullptr) {
        log_me("T_N_PING_myPDSerializer malloc failed!! %d bytes", (int)u32Bytes);
        return FALSE;
    }
    T_N_PING_CODEC_vEncodeImage(pDescriptor, pu8Block);
    memcpy(pu8Block + PING_IMAGE_BYTES, pDescriptor->pu8RawSonarData, pDescriptor->u32NumberOfSamples);
    U32 u32Group = 0, u32Port = 0;
    T_N_PING_vGetMulticastTarget((U32)eNetSourceType, &u32Group, &u32Port);
    GMSG_ADDRESS group;
    GMSG_vMakeSocketAddress(&group, u32Group, u32Port);
    const GMSG_ALT_TRANSPORT transport{TRUE, u32Bytes, 1};
    // On success the block belongs to the message layer and must not be touched here; only a
    // refused send leaves it to be freed by this function.
    if (!U_GMSG_bSendMsgNoReplyAlt(PING_MAILBOX, &group, GMSG_ID_SONAR_RECEIVE_DATA, nullptr, pu8Block, 0,
                                   &transport)) {
        log_me("T_N_PING_bSendToNetworkDestinations: U_GMSG_bSendMsgNoReplyAlt failed!!!\n");
        H_MEMORY_vFree(pu8Block);
        return FALSE;
    }
    if (pData != nullptr)
        pData->u32SendConsecutiveErrorCount = 0;
    return TRUE;
}

// The service itself (port, monitors, the table) stays once it is up; the
// table starts empty again.
void vResetServerState(void)
{
    // A new table takes the place of the old one, since a null pointer would mean that the service
    // was never set up. If it was not set up, the pointer stays null.
    if (void* pvTable = s_tPingState.pvNetworkDestinations.load()) {
        U_NETWORKDEST_pvFree(pvTable);
        s_tPingState.pvNetworkDestinations = U_NETWORKDEST_pvNew();
    }
    // Dropped together with the table whose entries held the handles of these records.
    s_clientData = {};
    s_bClientLost = false;
    s_bSyncLocalSideRange = false;
    for (std::atomic<U32>& u32Group : s_au32Group)
        u32Group = 0;
}

} // namespace t_n_ping

// Works in stages: complete a pending connection, turn away senders that are neither server nor
// active client, check that the sender may change this key, then store the value and pass it on.
// Each outcome returns TRUE, also when the change is ignored.
BOOLEAN T_N_PING_bHandleControlChangeRecieve(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pChange = (const controlChangeType*)pMsgInfo->pStructMsg;
    if (pChange == nullptr || pMsgInfo->pMsgHeader == nullptr)
        return TRUE;
    const GMSG_ADDRESS sender = pMsgInfo->pMsgHeader->SrcAddress;
    const U32 u32Ip = sender.uAddr.Socket.u32Address;
    const FCID_TRANSLATE_TYPE* pRow = pFindRow(pChange->fcid);

    // The first word from a server this unit registered with completes the connection.
    if (pRow != nullptr)
        for (int s = (int)SONAR_SOURCE_COUNT - 1; s >= 0; --s) {
            // The key must belong to the source as well: a server of 2D does not complete the
            // connection of another source with a key of that other source.
            if ((pRow->u32SonarSources & u32SourceBit((U32)s)) == 0 || !bIsServerOf((U32)s, u32Ip))
                continue;
            if (U_PING_eGetNetworkClientState((U32)s) == NETWORK_CLIENT_STATE_REGISTER) {
                T_N_PING_vSetConnected((U32)s);
                if (s == SONAR_SOURCE_FV && T_N_PING_bMSSFV()) {
                    // On connecting to a Flankview server when "YST3" is 16, "YSSR" takes over the
                    // value of "SASR". If "SASR" is absent, "YSSR" stays as it is.
                    DB_DATA_TYPE dbRange{};
                    if (H_DATABASE_bFetch(FCID("SASR"), &dbRange, nullptr, nullptr))
                        H_DATABASE_bUpdateValue(FCID("YSSR"), dbRange, P_NORMAL);
                }
            }
        }

    if (!bIsAnyServer(u32Ip)) {
        if (!bIsActiveClient(u32Ip))
            return TRUE;
        // Reached only by an active client that is no server of this unit. Either key of the side
        // range counts, and the flag is raised before the checks below have accepted the change.
        if (pChange->fcid == FCID("SSSR") || pChange->fcid == FCID("YSSR")) {
            s_bSyncLocalSideRange = true;
            log_me("[%d]: t_n_ping - sidescan range update for local transudcer, do not sync to MSS\n", __LINE__);
        }
    }
    if (pRow == nullptr || pRow->u32SonarSources == 0)
        return TRUE;
    // The two units hold the row crosswise: a client's control key sets the saved setting here,
    // and a server's saved setting sets the control here.
    const FOURCHARID fcidLocal =
        pChange->fcid == pRow->fcidUIControl ? pRow->fcidSavedSetting : pRow->fcidUIControl;

    // A server may send saved settings only, and only for a source of the row whose connection
    // stands. The state is read after the step above, so a first message that completes the
    // connection can also be applied.
    bool bFromServer = false;
    if (pChange->fcid == pRow->fcidSavedSetting)
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
            if ((pRow->u32SonarSources & u32SourceBit(s)) && bIsServerOf(s, u32Ip) &&
                U_PING_eGetNetworkClientState(s) == NETWORK_CLIENT_STATE_CONNECTED)
                bFromServer = true;
    // A client may send control keys only, and must be in the list of a source that the row names.
    // A client of 2D alone therefore cannot change a setting that belongs to Keelview alone.
    bool bFromClient = false;
    if (pChange->fcid == pRow->fcidUIControl) {
        const U32 u32Clients = u32ReadMask(FCID("ECPM"));
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
            if ((pRow->u32SonarSources & u32SourceBit(s)) && (u32Clients & u32SourceBit(s)) &&
                bInList(sonarSourcesArray[s], u32Ip))
                bFromClient = true;
        if (bFromClient)
            log_me("[%d]: t_n_ping - received update from client IP %08X\n", __LINE__, (unsigned)u32Ip);
    }
    // Also ends messages with the wrong kind of key for their sender, such as a control key from a
    // unit that is a server but no client.
    if (!bFromServer && !bFromClient)
        return TRUE;

    U32 u32Value = pChange->value;
    // Both keys of the depth unit are checked, so the rule holds for changes from servers and from
    // clients. The range test works because the three units are consecutive: 9 and 13 are ignored,
    // 10 to 12 pass.
    if (fcidLocal == FCID("YUDP") || fcidLocal == FCID("SUDP")) {
        // Depth units are metres, feet or fathoms; anything else is not a unit.
        if (u32Value < UNIT_DEPTH_METRES || u32Value > UNIT_DEPTH_LAST) {
            log_me("[%d]%s: depth unit %u from %08X ignored\n", __LINE__, __func__, (unsigned)u32Value,
                   (unsigned)u32Ip);
            return TRUE;
        }
        // On a domestic model 10 becomes 11 here, before the store and the other units see it, so
        // feet is also what gets passed on.
        if (u32Value == UNIT_DEPTH_METRES && H_NEIGHBOURS_bDomesticModel())
            u32Value = UNIT_DEPTH_FEET;
    }
    H_DATABASE_bUpdateValueU32Except(fcidLocal, u32Value, P_NORMAL, PING_MAILBOX);
    // The update above leaves this task's mailbox out, so the task takes in the new value by this
    // call.
    vHandleNewData(fcidLocal, u32Value);
    // Which setting another unit changed here: nothing else on this unit
    // tells a changed sonar setting from one set by its own user.
    const char acKey[5] = {(char)(fcidLocal & 0xFF), (char)(fcidLocal >> 8 & 0xFF), (char)(fcidLocal >> 16 & 0xFF),
                           (char)(fcidLocal >> 24), '\0'};
    log_me("[%d]%s: %s = %u from %08X\n", __LINE__, __func__, acKey, (unsigned)u32Value, (unsigned)u32Ip);
    // Passes on the key just stored. For a client's change this is the saved setting, so the
    // control follows if the source is local, and with advise 0 the other clients are told. A
    // server's change arrives as the control key; with advise 1 it goes no further than this unit.
    T_N_PING_bControlChangeSend(fcidLocal, u32Value, pChange->advise, &sender);
    return TRUE;
}

// ---- Queries ----

BOOLEAN T_N_PING_bActiveClients(void)
{
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
        if (T_N_PING_bCheckActiveClientList(s))
            return TRUE;
    return FALSE;
}

// The value lasts until the next unregistration uses it up, so it should be set just before the
// loss is handled.
void T_N_PING_vSetClientLost(BOOLEAN bLost) { s_bClientLost = bLost != FALSE; }

// Empties the Keelview and Flankview lists only. The 2D list, the destination table and the "ECPM"
// bits are not touched here.
void T_N_PING_vReset2DAdvClients(void)
{
    U_PING_vAllDeleteClientNodes(&sonarSourcesArray[SONAR_SOURCE_KV]);
    U_PING_vAllDeleteClientNodes(&sonarSourcesArray[SONAR_SOURCE_FV]);
}

BOOLEAN T_N_PING_bSyncLocalSideScanRange(void) { return s_bSyncLocalSideRange ? TRUE : FALSE; }

void T_N_PING_vResetLocalSideScanRangeCondVar(void) { s_bSyncLocalSideRange = false; }

// Clears the source's "ECPM" bit once its last client is gone; it never sets one. Call it after a
// node has been removed. A source out of range is ignored.
void T_N_PING_vHandleClients(U32 u32SonarSource)
{
    if (u32SonarSource < SONAR_SOURCE_COUNT && !T_N_PING_bCheckActiveClientList(u32SonarSource))
        vSetMaskBit(FCID("ECPM"), u32SonarSource, false);
}

void T_N_PING_vHandleLostClient(const GMSG_ADDRESS* pAddress)
{
    if (pAddress == nullptr || u32ReadMask(FCID("ECPM")) == 0)
        return;
    const U32 u32Ip = pAddress->uAddr.Socket.u32Address;
    // Must be asked before the lists are changed, since afterwards the address would no longer
    // count as a client. It also makes a second report of the same loss do nothing.
    if (!bIsActiveClient(u32Ip))
        return;
    log_me("T_N_PING_bHandlePeerDisconnect: Client %x connection lost! ", (unsigned)u32Ip);
    // Removing the nodes first clears the "ECPM" bit of each list that becomes empty, while bits
    // that other clients still need stay set.
    vRemoveFromList(SONAR_SOURCE_FV, u32Ip);
    vRemoveFromList(SONAR_SOURCE_KV, u32Ip);
    vRemoveFromList(SONAR_SOURCE_2D, u32Ip);
    // A client's entries all go with it.
    s_bClientLost = true;
    const GMSG_ADDRESS client = clientAddress(u32Ip);
    // The rebuilt address carries the service port, which does no harm because entries are matched
    // by IPv4 address alone.
    T_N_PING_bRegisterNetworkDestination(s_tPingState.pvNetworkDestinations, &client, FALSE, 0);
    U_ALARM_bRemovePeer(client);
}
