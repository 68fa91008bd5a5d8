// The client side of sonar sharing: a source shown from another unit's
// server. The network receive task registers with the server (state
// REGISTER); the server's first word completes the connection (CONNECTED);
// its pings are handed to the processing task in free descriptors; a lost
// or left server leaves the source without data (DISCONNECTED) until a
// source is chosen again.
//
// The handlers run in the ping task under mutex 100; the switch to a
// server is also called by the network source menus without it, so it
// takes mutex 100 itself (its owner may take it again).
#include "sonar/dsp/s_types.h"
#include "gmsg/u_net_hooks.h"
#include "sonar/ping/t_n_ping_upcalls.h"
#include "sonar/ping/t_n_ping_server.h"

#include "gmsg/u_alarm.h"
#include "gmsg/u_server_monitor.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/lm_log.h"
#include "sonar/dsp/s_mss.h"
#include "sonar/sonar_neighbours.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_private.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <atomic>
#include <cstdio>
#include <cstring>

using namespace t_n_ping;

namespace {

// ---- Constants ----

constexpr U32 NO_UNIT = 0xFFFFFFFF;
constexpr U32 TRANSDUCER_360 = 16;
constexpr U32 TRANSDUCER_KV_ONLY_BEAM2 = 15; // beam 2 of this transducer is a 2D beam
// The check runs before the increment, so the counter climbs from 0 to 11 over eleven calls and
// the twelfth call finds 11, resets it and sends.
constexpr U32 DEPTH_REPORT_EVERY = 11;       // the counter runs 0..10 between reports
constexpr U32 DROP_LOG_EVERY = 100;
constexpr U32 NET_SOURCE_MODEL_360 = 24;
constexpr U32 NET_SOURCE_COLUMN3_360 = 16;
constexpr U32 NET_SOURCE_COLUMN4_360 = 1024;

// ---- State ----

U32 s_u32DepthReportCounter = 0;
// Atomic because the two hand-on functions and the getter below touch it without taking the mutex
// themselves.
std::atomic<U32> s_u32NoDescriptor{0};

// ---- Helpers ----

class ShareLock {
public:
    // The mutex is held for the rest of the enclosing scope, so the early returns in the handlers
    // release it too. Handlers nest these locks through the functions they call, which works only
    // because the owner may lock again.
    ShareLock() { L_MUTEX_LockWait(RES_SONAR_SHARE); }
    ~ShareLock() { L_MUTEX_Unlock(RES_SONAR_SHARE); }
    // A copy would unlock the mutex a second time when it is destroyed.
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;
};

U32 u32SourceBit(U32 s) { return 1u << s; }

void vWriteU32(FOURCHARID fcid, U32 u32Value) { H_DATABASE_bUpdateValueU32(fcid, u32Value, P_NORMAL); }

// The key that holds the transducer id of source s. There is no range check here: s must be below
// SONAR_SOURCE_COUNT, which the callers' loops guarantee.
FOURCHARID fcidTransducerKey(U32 s)
{
    static const FOURCHARID keys[SONAR_SOURCE_COUNT] = {FCID("YST1"), FCID("YST2"), FCID("YST3"), FCID("YST4")};
    return keys[s];
}

// Changes one source's bit in a mask key and leaves the others as they are. With a mask of 5,
// setting source 1 writes 7; setting source 2 changes nothing, so nothing is written. This is a
// read followed by a write, so callers should hold mutex 100 to keep another change from being
// lost in between.
void vSetMaskBit(FOURCHARID fcid, U32 s, bool bSet)
{
    const U32 u32Old = u32ReadMask(fcid);
    const U32 u32New = bSet ? (u32Old | u32SourceBit(s)) : (u32Old & ~u32SourceBit(s));
    if (u32New != u32Old)
        vWriteMask(fcid, u32New);
}

// The address of the server chosen for source s; 0 means that the source has none.
U32 u32ServerIp(U32 s)
{
    GMSG_ADDRESS server;
    U_PING_vGetServerAddress(&server, s);
    return server.uAddr.Socket.u32Address;
}

// Allocates a mail and value-initialises it, so fields the caller leaves alone do not carry old
// heap contents. The caller owns the mail until it is sent.
template <typename MAIL>
MAIL* pNewMail(CMD_ID cmd)
{
    auto* pMail = (MAIL*)H_MEMORY_pvMalloc(sizeof(MAIL));
    *pMail = MAIL{};
    pMail->Header.Cmd = cmd;
    return pMail;
}

// Hands the mail over: after this call the sender must not touch it, since it either belongs to
// the receiver or, when the send failed, has already been freed. A failed send is not reported.
template <typename MAIL>
void vSend(MBOX mbox, MAIL* pMail)
{
    if (L_MBOX_Send(mbox, &pMail->Header.msghdr, PING_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// Stays 0 when "MSSS" cannot be fetched, so a missing key counts as state 0.
U32 u32MssState(void)
{
    U32 u32State = 0;
    H_DATABASE_bFetchU32(FCID("MSSS"), &u32State, nullptr, nullptr);
    return u32State;
}

// Every twelfth ping from a server, this unit tells its servers how deep
// it wants to see.
void vReportDepthsToServers(void)
{
    if (s_u32DepthReportCounter < DEPTH_REPORT_EVERY) {
        ++s_u32DepthReportCounter;
        return;
    }
    // One counter serves all sources, so pings from two servers add up towards the same report,
    // and that report goes to each source with a server address.
    s_u32DepthReportCounter = 0;
    sonarPingDepthType depth{};
    depth.fActualDepthToPing = fLocalFindDepthToPing(&depth.fActualDepthToListen);
    // In any state but 0 the listening depth is cut back to the ping depth, so servers are not
    // asked to listen deeper than they ping.
    if (u32MssState() != 0)
        depth.fActualDepthToListen = depth.fActualDepthToPing;
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        GMSG_ADDRESS server;
        U_PING_vGetServerAddress(&server, s);
        if (server.uAddr.Socket.u32Address != 0)
            U_GMSG_bSendMsgNoWait(PING_MAILBOX, &server, GMSG_ID_SONAR_PING_DEPTH_DATA, &DT_SONAR_PING_DEPTH, &depth,
                                  0, PING_SEND_TIMEOUT_MS);
    }
}

// Takes over the descriptor whatever the result. On success the processing task puts it back into
// queue 9; on failure it goes back here, because a descriptor left out of the queue would be lost
// to the pool for good. Callers must not use or return it afterwards.
bool bMailToProcessing(PING_DESCRIPTOR* pDescriptor)
{
    auto* pPing = pNewMail<PING_MESSAGE>(CMD_ID_SONAR_PROCESS_PING);
    pPing->pReturnDescriptor = pDescriptor;
    if (L_MBOX_Send(PROCESS_MAILBOX, &pPing->Header.msghdr, PING_MAIL_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(pPing);
        L_QUEUE_Put(Q_PING, &pDescriptor);
        return false;
    }
    return true;
}

// A ping carries one of the four beams, 0 to 3: processing and the column
// stores hold no more. Pings of another beam from a server are dropped at
// the door, the first of a run logged, then one in DROP_LOG_EVERY.
std::atomic<U32> s_u32ForeignBeam{0};

bool bPingBeam(BEAM Beam)
{
    if (Beam <= CH_BEAM_IMAGING)
        return true;
    // The old count is tested, so drops 1, 101, 201 and so on are logged, and the figure printed
    // already includes the present drop.
    if (s_u32ForeignBeam++ % DROP_LOG_EVERY == 0)
        log_me("T_N_PING_bHandleDataRecieve: a ping of beam %u dropped, a ping carries beam 0 to 3 (%u so far)\n",
               (unsigned)Beam, (unsigned)s_u32ForeignBeam.load());
    return false;
}

// Takes a descriptor without waiting, so a burst from a server costs pings rather than blocking
// the receiving task. Null means the ping is to be dropped. Otherwise the caller holds the
// descriptor and must mail it or put it back into queue 9.
PING_DESCRIPTOR* pFreeDescriptor(void)
{
    PING_DESCRIPTOR* pDescriptor = nullptr;
    if (L_QUEUE_Get(Q_PING, &pDescriptor) != 0 || pDescriptor == nullptr) {
        // A server pings faster than this unit may process: the first of a
        // run of drops is logged, then one in DROP_LOG_EVERY.
        if (s_u32NoDescriptor++ % DROP_LOG_EVERY == 0)
            log_me("T_N_PING_bHandleDataRecieve: Failed to get ping buffer! (%u so far)\n",
                   (unsigned)s_u32NoDescriptor.load());
        return nullptr;
    }
    return pDescriptor;
}

} // namespace

// ---- Choosing a server ----

void T_N_PING_vSwitchToNetworkSonar(U16 u16LocalIndex, U32 u32Transducer, U32 u32Mac)
{
    // Only prepares the source: it ends up disconnected from its old supply, with the new unit and
    // transducer recorded. The connection itself is completed later by T_N_PING_vSetConnected,
    // once the server has been heard while the source is in state REGISTER.
    const U32 s = u16LocalIndex;
    if (s >= SONAR_SOURCE_COUNT)
        return;
    ShareLock lock;
    // Keelview and Flankview come from one receiver: both leave this unit.
    if (s == SONAR_SOURCE_KV || s == SONAR_SOURCE_FV) {
        // With "ELPM" at 7 (2D, Keelview and Flankview local), choosing a server for either
        // imaging source leaves 1, so only 2D stays local.
        const U32 u32Local = u32ReadMask(FCID("ELPM"));
        if (u32Local & (ELEMENT_KV | ELEMENT_FV))
            vWriteMask(FCID("ELPM"), u32Local & ~(ELEMENT_KV | ELEMENT_FV));
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, SONAR_SOURCE_KV);
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, SONAR_SOURCE_FV);
    } else {
        vSetMaskBit(FCID("ELPM"), s, false);
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, s);
    }
    // The unit id goes first and the source second, in both calls.
    T_N_PING_vUpdateSonarSource(u32Mac, (U16)s);
    U_NET_vUpdateSonarSource(u32Mac, (U16)s);
    switch (s) {
    case SONAR_SOURCE_2D:
        vWriteU32(FCID("YST1"), u32Transducer);
        break;
    // Keelview and Flankview exclude each other on the network side: the one chosen gets the
    // transducer id and its "ENPM" bit, the other loses both. With "ENPM" at 4 (Flankview),
    // choosing Keelview gives 6 and then 2.
    case SONAR_SOURCE_KV:
        vWriteU32(FCID("YST2"), u32Transducer);
        vWriteU32(FCID("YST3"), 0);
        vSetMaskBit(FCID("ENPM"), SONAR_SOURCE_KV, true);
        vSetMaskBit(FCID("ENPM"), SONAR_SOURCE_FV, false);
        break;
    case SONAR_SOURCE_FV:
        vWriteU32(FCID("YST3"), u32Transducer);
        vWriteU32(FCID("YST2"), 0);
        vSetMaskBit(FCID("ENPM"), SONAR_SOURCE_FV, true);
        vSetMaskBit(FCID("ENPM"), SONAR_SOURCE_KV, false);
        break;
    default:
        vWriteU32(FCID("YST4"), u32Transducer);
        break;
    }
}

// Completes a registration when the server's first message arrives. It takes no lock itself, so
// the caller must hold mutex 100, as both message handlers do. Without a server address nothing
// changes and the source keeps its state.
void T_N_PING_vSetConnected(U32 eNetSourceType)
{
    const U32 s = eNetSourceType;
    if (s >= SONAR_SOURCE_COUNT)
        return;
    GMSG_ADDRESS server;
    U_PING_vGetServerAddress(&server, s);
    if (server.uAddr.Socket.u32Address == 0)
        return;
    // The transducer the server announces with this source's own service:
    // its other services may not have been discovered yet.
    const U32 u32Transducer =
        U_NET_u32GetTransducerFromServerIP(server.uAddr.Socket.u32Address, server.uAddr.Socket.u32Port, s);
    switch (s) {
    case SONAR_SOURCE_2D:
        vWriteU32(FCID("YST1"), u32Transducer);
        break;
    // The partner source is withdrawn completely: transducer id, local bit, client state and
    // network bit. Leaving one of them set would show Keelview and Flankview as active from two
    // places at once. The source's own bits are moved further down, for all sources alike.
    case SONAR_SOURCE_KV:
        vWriteU32(FCID("YST2"), u32Transducer);
        vWriteU32(FCID("YST3"), 0);
        vSetMaskBit(FCID("ELPM"), SONAR_SOURCE_FV, false);
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, SONAR_SOURCE_FV);
        vSetMaskBit(FCID("ENPM"), SONAR_SOURCE_FV, false);
        break;
    case SONAR_SOURCE_FV:
        vWriteU32(FCID("YST3"), u32Transducer);
        vWriteU32(FCID("YST2"), 0);
        vSetMaskBit(FCID("ELPM"), SONAR_SOURCE_KV, false);
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, SONAR_SOURCE_KV);
        vSetMaskBit(FCID("ENPM"), SONAR_SOURCE_KV, false);
        break;
    default:
        vWriteU32(FCID("YST4"), u32Transducer);
        break;
    }
    const S32 s32Monitor = U_PING_s32GetServerMonitorHandle(s);
    // The address is set before the monitor is activated, so that it starts out watching this
    // server and not an earlier one.
    U_SERVER_MONITOR_vSetServerAddress(s32Monitor, &server);
    U_SERVER_MONITOR_vSetActive(s32Monitor, TRUE);

    auto* pConnect = pNewMail<NETWORK_SERVER_CONNECT_MESSAGE>(CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE);
    pConnect->sServerAddress = server;
    pConnect->eService = s;
    vSend(SLP_CLIENT_MAILBOX, pConnect);
    U_ALARM_bAddPeer(server);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, s);
    log_me("[%d]%s: source %u connected to %08X\n", __LINE__, __func__, (unsigned)s,
           (unsigned)server.uAddr.Socket.u32Address);

    // The network bit is set before the local bit is cleared, so the source never drops out of the
    // union of both masks, which is what the screens are taken to show. For source 0, "ELPM" 1 and
    // "ENPM" 0 become 0 and 1.
    vSetMaskBit(FCID("ENPM"), s, true);
    vSetMaskBit(FCID("ELPM"), s, false);
    // A unit without a transducer shows the sonar of a connected server.
    T_N_PING_vSetSonarViewEnable();

    if (s == SONAR_SOURCE_360) {
        // The unit is named after the last two address bytes as they lie in memory: bytes 3 and 7
        // give "0307". Four digits and the terminator fit the buffer.
        const U8* b = reinterpret_cast<const U8*>(&server.uAddr.Socket.u32Address);
        char acName[8];
        snprintf(acName, sizeof acName, "%02X%02X", b[2], b[3]);
        U_NET_vAddNetSource(acName, NET_SOURCE_MODEL_360, NET_SOURCE_COLUMN3_360, NET_SOURCE_COLUMN4_360,
                                 U_NET_u32GetSweepingMac(), SONAR_SOURCE_FV, FALSE);
    }
}

// Tells a server to stop sending one source, then forgets that server locally. It returns TRUE in
// every case, including when there was nothing to do or the request could not be sent: a server
// that is already gone must not keep the source from being released.
BOOLEAN T_N_PING_vUnregisterForNetworkData(U32 u32ServerIP, U32 u32ServerPort, U32 u32SonarSource)
{
    if (u32ServerIP == 0 || u32SonarSource >= SONAR_SOURCE_COUNT)
        return TRUE;
    GMSG_ADDRESS server;
    GMSG_vMakeSocketAddress(&server, u32ServerIP, u32ServerPort);
    sonarRequestDataType request{0, 0, u32SonarSource};
    if (U_GMSG_bSendMsgNoWaitAsync(PING_MAILBOX, &server, GMSG_ID_SONAR_REQUEST_DATA, &DT_SONAR_REQUEST_DATA,
                                   &request, 0, PING_SEND_TIMEOUT_MS))
        log_me("T_N_PING_vUnregisterForNetworkData: U_GMSG_bSendMsgNoWaitAsync OK!\n");
    else
        log_me("T_N_PING_vUnregisterForNetworkData: U_GMSG_bSendMsgNoWaitAsync failed!\n");
    // Local state is torn down only if the source still belongs to this server. If it has been
    // pointed at another one meanwhile, that server's monitor and address must survive.
    if (u32ServerIp(u32SonarSource) == u32ServerIP) {
        U_ALARM_bRemovePeer(server);
        U_SERVER_MONITOR_vSetActive(U_PING_s32GetServerMonitorHandle(u32SonarSource), FALSE);
        GMSG_ADDRESS none;
        memset(&none, 0, sizeof none);
        U_PING_vSetServerAddress(&none, u32SonarSource);
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, u32SonarSource);
    }
    return TRUE;
}

namespace t_n_ping {

BOOLEAN T_N_PING_bUnregisterForAllNetworkData(void)
{
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        // A copy is needed because unregistering zeroes the stored address. A server that supplies
        // several sources gets one request for each of them.
        GMSG_ADDRESS server;
        U_PING_vGetServerAddress(&server, s);
        if (server.uAddr.Socket.u32Address != 0)
            T_N_PING_vUnregisterForNetworkData(server.uAddr.Socket.u32Address, server.uAddr.Socket.u32Port, s);
    }
    return TRUE;
}

void vResetClientState(void)
{
    // With the drop counters at zero, the next dropped ping of either kind is logged again at
    // once.
    s_u32DepthReportCounter = 0;
    s_u32NoDescriptor = 0;
    s_u32ForeignBeam = 0;
}

} // namespace t_n_ping

// ---- A peer gone ----

BOOLEAN T_N_PING_bHandlePeerDisconnect(const MSG_GMSG_DISCONNECT* pMsg, BOOLEAN bCauseServerMonitorTimeout)
{
    if (pMsg == nullptr)
        return FALSE;
    ShareLock lock;
    // Copied because the address is still needed at the end, for the disconnect or the client
    // clean-up, after the loop has cleared the stored server addresses.
    const GMSG_ADDRESS lost = pMsg->Address;
    const U32 u32Ip = lost.uAddr.Socket.u32Address;

    // Indexed by source number, so the order must follow the sources: 2D, Keelview, Flankview,
    // 360.
    static const U32 au32Dialog[SONAR_SOURCE_COUNT] = {DIA_SONAR_2D_SOURCE_LOST, DIA_SONAR_KV_SOURCE_LOST,
                                                       DIA_SONAR_FV_SOURCE_LOST, DIA_SONAR_360_SOURCE_LOST};
    bool bAnyLost = false;
    // One peer can supply several sources, so the loop goes on after a match. An address of 0
    // skips it altogether, since it would match sources that have no server.
    for (U32 s = 0; s < SONAR_SOURCE_COUNT && u32Ip != 0; ++s) {
        const NETWORK_CLIENT_STATE eState = U_PING_eGetNetworkClientState(s);
        // The mask is read afresh on each turn because the body changes it. Only the address is
        // compared, not the port, as each source may use a port of its own on the same server.
        if ((u32ReadMask(FCID("ENPM")) & u32SourceBit(s)) == 0 || u32ServerIp(s) != u32Ip ||
            (eState != NETWORK_CLIENT_STATE_CONNECTED && eState != NETWORK_CLIENT_STATE_REGISTER))
            continue;
        // Only the loss of a server this unit takes pings from is worth a
        // line: any peer may connect and leave without end.
        if (!bAnyLost)
            log_me("[%d]%s: connection lost! address %x bCauseServerMonitorTimeout = %d\n", __LINE__, __func__,
                   (unsigned)u32Ip, (int)bCauseServerMonitorTimeout);
        bAnyLost = true;
        GMSG_ADDRESS server;
        // Fetched before the unregistering below, which clears the stored address; both the mail
        // and the unregister call need the source's own port.
        U_PING_vGetServerAddress(&server, s);
        auto* pLost = pNewMail<NETWORK_SERVER_CONNECTION_LOST_MESSAGE>(CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE);
        pLost->u32SourceEnum = au32Dialog[s];
        pLost->sServerAddress = server;
        pLost->eConnectionLostReason = bCauseServerMonitorTimeout ? CONNECTION_LOST_TIMEOUT : CONNECTION_LOST_DISCONNECT;
        log_me("[%d]%s: sonar source %u lost its server %08X, reason %u, dialog %u\n", __LINE__, __func__,
               (unsigned)s, (unsigned)u32Ip, (unsigned)pLost->eConnectionLostReason, (unsigned)pLost->u32SourceEnum);
        vSend(SLP_CLIENT_MAILBOX, pLost);
        if (s == SONAR_SOURCE_360) {
            vWriteU32(FCID("IMSS"), 0);
            g_sPingScreensCalls.pfnMenuPPIDisplay(FALSE);
            g_sPingScreensCalls.pfnMenuSweepingSonarSettings(FALSE);
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, s);
        }
        T_N_PING_vUnregisterForNetworkData(u32Ip, server.uAddr.Socket.u32Port, s);

        // Leaves the multicast group on which this server's pings arrived. The group is built from
        // the last two address bytes, so it has to be derived from the lost address: bytes 3 and 7
        // give a group ending in 3.7.
        auto* pLeave = pNewMail<MSG_SUDP_IN_REGISTER>(CMD_ID_SUDP_IN_REGISTER);
        pLeave->doRegister = 0;
        pLeave->port = PING_MULTICAST_PORT_2D;
        pLeave->mailBox = NET_PING_RECEIVE_MAILBOX;
        pLeave->isRaw = 1;
        pLeave->isMultiPacket = 1;
        const U8* b = reinterpret_cast<const U8*>(&u32Ip);
        snprintf(pLeave->mcastAddress, sizeof pLeave->mcastAddress, "239.0.%u.%u", b[2], b[3]);
        vSend(SUDP_IN_MBOX, pLeave);

        // Done last for the source: no unit, no network bit and transducer id 0. The cleared bit
        // also makes a second report of the same loss skip this source.
        T_N_PING_vUpdateSonarSource(NO_UNIT, (U16)s);
        vSetMaskBit(FCID("ENPM"), s, false);
        vWriteU32(fcidTransducerKey(s), 0);
        if (s == SONAR_SOURCE_360)
            break;
    }
    // Whether the sonar is shown follows the connected sources.
    if (bAnyLost)
        T_N_PING_vSetSonarViewEnable();
    // After a monitor time-out the peer has merely gone silent, so the connection is closed from
    // this side. In the other cases the peer may also have been a client of this unit's sonar,
    // which the call below deals with.
    if (bCauseServerMonitorTimeout && bAnyLost) {
        U_GMSG_bDisconnect(PING_MAILBOX, &lost);
        return TRUE;
    }
    T_N_PING_vHandleLostClient(&lost);
    return TRUE;
}

// ---- Pings and transducer changes from a server ----

BOOLEAN T_N_PING_bHandOnNetworkPing(const PING_DESCRIPTOR* pReceived)
{
    // Checked before a descriptor is taken, so a refused ping leaves nothing to give back. During
    // playback, live pings are refused because the history shows the recording.
    if (pReceived == nullptr || U_PING_eGetSystemState() == STATE_PLAYBACK || !bPingBeam(pReceived->Beam))
        return FALSE;
    PING_DESCRIPTOR* pDescriptor = pFreeDescriptor();
    if (pDescriptor == nullptr)
        return FALSE;
    // The structure copy below overwrites both buffer pointers with the sender's. They are saved
    // and restored, since the buffers belong to this descriptor for the life of the process;
    // losing them would leave the pool pointing at memory owned by the message.
    U8* pu8Raw = pDescriptor->pu8RawSonarData;
    U8* pu8Tvgd = pDescriptor->pu8TvgdData;
    *pDescriptor = *pReceived;
    pDescriptor->pu8RawSonarData = pu8Raw;
    pDescriptor->pu8TvgdData = pu8Tvgd;
    pDescriptor->SimulatedFishList = FISH_TARGET_LIST{};
    pDescriptor->bIsLocal = FALSE;
    // The gain-corrected buffer starts PING_MAX_SAMPLES bytes after the raw one. A count of 60000
    // is cut to 55000; otherwise the copy would run on into that buffer.
    if (pDescriptor->u32NumberOfSamples > PING_MAX_SAMPLES)
        pDescriptor->u32NumberOfSamples = PING_MAX_SAMPLES;
    if (pDescriptor->u32NumberOfSamples > 0 && pReceived->pu8RawSonarData != nullptr)
        memcpy(pu8Raw, pReceived->pu8RawSonarData, pDescriptor->u32NumberOfSamples);
    else
        pDescriptor->u32NumberOfSamples = 0;
    return bMailToProcessing(pDescriptor) ? TRUE : FALSE;
}

// Decodes straight into a pool descriptor, which saves a copy. The beam is therefore known only
// after a descriptor has been taken, and each refusal from then on must put it back.
BOOLEAN T_N_PING_bHandOnMulticastPing(const U8* pu8Message, U32 u32Length)
{
    if (U_PING_eGetSystemState() == STATE_PLAYBACK)
        return FALSE;
    PING_DESCRIPTOR* pDescriptor = pFreeDescriptor();
    if (pDescriptor == nullptr)
        return FALSE;
    if (T_N_PING_CODEC_eDecodeMulticast(pu8Message, u32Length, pDescriptor) == PING_CODEC_SHORT ||
        !bPingBeam(pDescriptor->Beam)) {
        L_QUEUE_Put(Q_PING, &pDescriptor);
        return FALSE;
    }
    pDescriptor->SimulatedFishList = FISH_TARGET_LIST{};
    pDescriptor->bIsLocal = FALSE;
    return bMailToProcessing(pDescriptor) ? TRUE : FALSE;
}

U32 T_N_PING_u32NetworkPingsWithoutDescriptor(void) { return s_u32NoDescriptor; }

BOOLEAN T_N_PING_bHandleDataRecieve(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pPing = (const PING_DESCRIPTOR*)pMsgInfo->pStructMsg;
    if (pPing == nullptr)
        return TRUE;
    ShareLock lock;
    // The 455 kHz and imaging beams count for Keelview, the rest for 2D. The exception is a 455
    // kHz ping from transducer 15, which counts for 2D.
    const bool bImaging = (pPing->Beam == CH_BEAM_455KHZ || pPing->Beam == CH_BEAM_IMAGING) &&
                          !(pPing->Beam == CH_BEAM_455KHZ && pPing->u8Transducer == TRANSDUCER_KV_ONLY_BEAM2);
    const U32 s = bImaging ? SONAR_SOURCE_KV : SONAR_SOURCE_2D;
    if (U_PING_eGetNetworkClientState(s) == NETWORK_CLIENT_STATE_REGISTER)
        T_N_PING_vSetConnected(s);
    // The state is read again because the call above may just have connected the source. In that
    // case this first ping already feeds the server monitor and counts towards the depth report.
    if (U_PING_eGetNetworkClientState(s) == NETWORK_CLIENT_STATE_CONNECTED) {
        U_SERVER_MONITOR_vReceivedMessage(U_PING_s32GetServerMonitorHandle(s));
        vReportDepthsToServers();
    }
    // The received ping belongs to the message, so it is copied into a descriptor. A dropped ping
    // does not change the return value.
    T_N_PING_bHandOnNetworkPing(pPing);
    return TRUE;
}

BOOLEAN T_N_PING_bHandleTransducerChange(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pChange = (const sonarTransducerChangeType*)pMsgInfo->pStructMsg;
    if (pChange == nullptr || pMsgInfo->pMsgHeader == nullptr)
        return TRUE;
    ShareLock lock;
    const U32 u32Ip = pMsgInfo->pMsgHeader->SrcAddress.uAddr.Socket.u32Address;
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        // The mask is read on each turn because connecting Keelview clears the Flankview bit, and
        // the reverse. A source withdrawn that way is then skipped.
        if ((u32ReadMask(FCID("ENPM")) & u32SourceBit(s)) == 0 || u32Ip == 0 || u32ServerIp(s) != u32Ip)
            continue;
        // Connecting comes first because it writes the transducer id the server announced with its
        // service. The id from this message is newer and must be the one that remains in the key.
        if (U_PING_eGetNetworkClientState(s) == NETWORK_CLIENT_STATE_REGISTER)
            T_N_PING_vSetConnected(s);
        vWriteU32(fcidTransducerKey(s), pChange->u32TransducerId);
        if (s == SONAR_SOURCE_360)
            break;
    }
    return TRUE;
}
