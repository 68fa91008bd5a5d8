// Task 67, the network sonar client (see the header).
#include "network/t_net_ping_receive.h"

#include "gmsg/u_alarm.h"
#include "gmsg/u_server_monitor.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet_sources.h"
#include "network/t_slp_client.h"
#include "network/t_slp_client_connect.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/history/t_n_history.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_cycles.h"
#include "sonar/ping/t_n_ping_server.h"
#include "sonar/ping/u_ping.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "ui/u_view.h"

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Source and transducer keys that hold this value count as unset: ITXD is treated here the same
// for 0 and for this value, and a source key that cannot be read falls back to it.
constexpr U32 NO_SELECTION = 0xFFFFFFFF;
// A chosen source carries the unit id in its low 24 bits, so both sides are masked before they are
// compared: 0x01ABCDEF and 0x00ABCDEF name the same unit.
constexpr U32 UNIT_ID_BITS = 0xFFFFFF;
constexpr TICKS DESCRIPTOR_WAIT_TICKS = 20;
// The test uses the value before the increment. After a send the counter is 0, the next eleven 2D
// pings take 0 to 10, and the twelfth takes 11 and sends again.
constexpr U32 DEPTH_EVERY = 10; // a counter value above this sends the depth
// With this value in YST3 the forward-view and 360 sources stand for one server: they are
// registered together, and a ping of either keeps both monitors fed.
constexpr U32 TRANSDUCER_360 = 16;
// The three tables are indexed by the source number, so their order must follow the SONAR_SOURCE_
// values; the position of a key found by nIndexOfKey is used directly as that number.
const FOURCHARID s_aSourceKey[NET_PING_SOURCES] = {FCID("SN2D"), FCID("SNDI"), FCID("SNSI"), FCID("S360")};
const FOURCHARID s_aTransducerKey[NET_PING_SOURCES] = {FCID("YST1"), FCID("YST2"), FCID("YST3"), FCID("YST4")};
const U32 s_aLostDialog[NET_PING_SOURCES] = {DIA_SONAR_2D_SOURCE_LOST, DIA_SONAR_KV_SOURCE_LOST,
                                             DIA_SONAR_FV_SOURCE_LOST, DIA_SONAR_360_SOURCE_LOST};

// The source that pings of the shared imaging group belong to. The group's address does not tell
// keel view from forward view, so this value decides. It is atomic because the source update and
// the receive path may run in different tasks.
std::atomic<U32> s_eNetSourceType{INVALID_SOURCE};
// Millisecond time of the last ping from a connected server, 0 when there was none. Pings dropped
// later for the view or for bad content still count.
std::atomic<U32> s_u32LastUpdateTick[NET_PING_SOURCES];
U32 s_u32DepthCounter = NET_PING_DEPTH_COUNTER_START;
std::atomic<U32> s_au32Dropped[NET_PING_DROP_CAUSES];
// Drops since the last log line, reported as one sum when the next line is due.
U32 s_u32DropsUnlogged = 0;
U32 s_u32DropLoggedAt = 0;
bool s_bDropEverLogged = false;
// Pings handed on, with a progress line every hundred.
constexpr U32 HANDED_ON_REPORT_EVERY = 100;
U32 s_u32HandedOn = 0;

// The time is cut to 32 bits and wraps after about 49.7 days; unsigned differences between two
// such times stay right across the wrap.
U32 u32Now(void) { return (U32)L_CLOCK_qwGetTimeInMillis(); }

// Gives -1 for a key of no sonar source, which the registration calls turn into FALSE before it
// can become an index.
int nIndexOfKey(U32 u32Key)
{
    for (U32 s = 0; s < NET_PING_SOURCES; ++s)
        if (s_aSourceKey[s] == u32Key)
            return (int)s;
    return -1;
}

// The default stands in when the fetch itself fails; a value marked invalid is still returned.
// Where validity matters, bFetchValid is used instead.
U32 u32FetchOr(FOURCHARID fcid, U32 u32Default)
{
    U32 u32 = 0;
    return H_DATABASE_bFetchU32(fcid, &u32, nullptr, nullptr) ? u32 : u32Default;
}

// After FALSE the target may already have been written, so a caller needing a fallback has to set
// it again.
BOOLEAN bFetchValid(FOURCHARID fcid, U32* pu32)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(fcid, pu32, &bValid, nullptr) && bValid ? TRUE : FALSE;
}

void vWriteU32(FOURCHARID fcid, U32 u32Value)
{
    H_DATABASE_bUpdateEverythingU32(fcid, u32Value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Takes the message over: the mailbox owns it after a successful send, otherwise it is freed here.
// Callers must not touch it afterwards.
void vSendToSlpClient(GENERIC_MESSAGE* pMsg)
{
    if (L_MBOX_Send(SLP_CLIENT_MAILBOX, &pMsg->msghdr, PING_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMsg);
}

// Carries the source number itself, unlike the lost message, which carries the dialog id. Without
// memory the notice is skipped and the registration stands.
void vSendConnectionSuccessMessage(U32 s, const GMSG_ADDRESS& server)
{
    auto* p = (NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE*)H_MEMORY_pvMallocNoWait(
        sizeof(NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE));
    if (p == nullptr)
        return;
    memset(p, 0, sizeof *p);
    p->Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE;
    p->eServiceSel = s;
    p->sServerAddress = server;
    p->eConnectionReason = CONNECTION_SUCCESS_REG_SUCCESS;
    vSendToSlpClient(&p->Header);
}

void vSendConnectionLostMessage(U32 s, const GMSG_ADDRESS& server)
{
    auto* p = (NETWORK_SERVER_CONNECTION_LOST_MESSAGE*)H_MEMORY_pvMallocNoWait(
        sizeof(NETWORK_SERVER_CONNECTION_LOST_MESSAGE));
    if (p == nullptr)
        return;
    memset(p, 0, sizeof *p);
    p->Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE;
    // The receiver gets the dialog to show for this source rather than the source number.
    p->u32SourceEnum = s_aLostDialog[s];
    p->sServerAddress = server;
    p->eConnectionLostReason = CONNECTION_LOST_REG_FAILED;
    vSendToSlpClient(&p->Header);
}

// A stored address of 0 means no server, so it is excluded first; otherwise an empty slot would
// match a request for address 0. The port is not compared.
BOOLEAN bIsOurServer(U32 s, U32 u32Ip)
{
    GMSG_ADDRESS stored;
    U_PING_vGetServerAddress(&stored, s);
    return stored.uAddr.Socket.u32Address != 0 && stored.uAddr.Socket.u32Address == u32Ip ? TRUE : FALSE;
}

// Counts the drop by cause, then logs a sum when a second has passed since the last line. Drops at
// 0, 200, 900 and 1000 ms give two lines: the first reports 1 ping, the second 3. The separate
// flag lets the very first drop be logged even when the clock is still below 1000.
void vDrop(NET_PING_DROP_CAUSE e, const char* pcGroup)
{
    ++s_au32Dropped[e];
    ++s_u32DropsUnlogged;
    const U32 now = u32Now();
    if (!s_bDropEverLogged || now - s_u32DropLoggedAt >= 1000) {
        log_me("T_NET_PING_RECEIVE_bHandleReceiveSUDP: %u pings dropped (last cause %d, group %.15s, imaging %u)\n",
               (unsigned)s_u32DropsUnlogged, (int)e, pcGroup, (unsigned)s_eNetSourceType.load());
        s_u32DropsUnlogged = 0;
        s_u32DropLoggedAt = now;
        s_bDropEverLogged = true;
    }
}

// A descriptor taken from Q_PING must come back through here on each path that does not mail it
// on, or the pool has one fewer for later pings.
void vReturnDescriptor(PING_DESCRIPTOR* pDescriptor)
{
    if (L_QUEUE_PutWaitTicks(Q_PING, &pDescriptor, DESCRIPTOR_WAIT_TICKS) != 0)
        log_me("T_NET_PING_RECEIVE_bHandleReceiveSUDP: the ping buffer could not be returned\n");
}

// Byte by byte, so the field may lie at any alignment and the host's byte order does not matter.
// The bytes 10 02 00 00 in hex give 0x210, that is 528. Widening before the shift keeps the top
// byte out of signed arithmetic.
U32 u32ReadLe32(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }

// The model's beam bit a ping of this source and frequency needs; 0 none.
U32 u32BeamBitNeeded(U32 s, U32 u32Hertz)
{
    if (s == SONAR_SOURCE_2D)
        return u32Hertz == 83000 ? 0x2 : u32Hertz == 50000 ? 0x4 : u32Hertz == 455000 ? 0x8 : 0;
    if (s == SONAR_SOURCE_FV)
        return u32Hertz == 800000 ? 0x800 : u32Hertz == 262000 ? 0x1000 : 0;
    // Keel view and 360 pings, like unlisted frequencies above, need no beam bit, so the caller
    // skips its model check for them.
    return 0;
}

// The call on the right fills both fields: the depth to ping is its result and the depth to listen
// comes through the pointer. Nothing is sent while no 2D server is stored.
void vSendDepthToPingToServer(void)
{
    sonarPingDepthType depth{};
    depth.fActualDepthToPing = t_n_ping::fLocalFindDepthToPing(&depth.fActualDepthToListen);
    GMSG_ADDRESS server;
    U_PING_vGetServerAddress(&server, SONAR_SOURCE_2D);
    if (server.uAddr.Socket.u32Address != 0)
        U_GMSG_bSendMsgNoWait(PING_MAILBOX, &server, GMSG_ID_SONAR_PING_DEPTH_DATA, &DT_SONAR_PING_DEPTH, &depth, 0,
                              PING_SEND_TIMEOUT_MS);
}

// Registering state: the server's transducer goes to the source's key.
void vSetConnected(U32 s)
{
    GMSG_ADDRESS server;
    U_PING_vGetServerAddress(&server, s);
    const U32 u32Transducer =
        T_SLP_CLIENT_u32GetTransducerFromServerIP(server.uAddr.Socket.u32Address, server.uAddr.Socket.u32Port, s);
    H_DATABASE_bUpdateEverythingU32(s_aTransducerKey[s], u32Transducer, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_TIMEOUT_NEVER);
    // A 360 server is also listed as a forward-view source. Its name is made of the address's last
    // two octets in hex: octets 4 and 27 give "041B".
    if (s == SONAR_SOURCE_360) {
        const U8* b = reinterpret_cast<const U8*>(&server.uAddr.Socket.u32Address);
        char acName[8];
        snprintf(acName, sizeof acName, "%02X%02X", b[2], b[3]);
        T_ETHERNET_vAddNetSource(acName, 24, 16, 1024, T_SLP_CLIENT_u32GetSweepingMac(), SONAR_SOURCE_FV, FALSE);
    }
}

// The local transducer and its element set.
void vLocalTransducer(U32* pu32Transducer, U32* pu32Elements)
{
    const U32 u32Detected = u32FetchOr(FCID("ITXD"), 0);
    if (u32Detected == 0 || u32Detected == NO_SELECTION) {
        *pu32Transducer = *pu32Elements = 0;
        return;
    }
    *pu32Transducer = u32FetchOr(FCID("SSTS"), 0);
    *pu32Elements = u32FetchOr(FCID("SSES"), 0);
}

// Read, change, write back, with the write left out when the bit already has the wanted value.
// With a mask of 5 and source 1, setting gives 7; clearing leaves 5 and writes nothing.
void vSetMaskBit(FOURCHARID fcid, U32 s, bool bSet)
{
    const U32 u32Old = u32FetchOr(fcid, 0);
    const U32 u32New = bSet ? u32Old | 1u << s : u32Old & ~(1u << s);
    if (u32New != u32Old)
        vWriteU32(fcid, u32New);
}

} // namespace

// ---- Registration ----

BOOLEAN T_NET_PING_RECEIVE_bRegisterForNetworkData(U32 u32ServerIP, U32 u32ServerPort, U32 u32UserData)
{
    const int n = nIndexOfKey(u32UserData);
    if (n < 0)
        return FALSE;
    const U32 s = (U32)n;
    GMSG_ADDRESS stored;
    U_PING_vGetServerAddress(&stored, s);
    if (stored.uAddr.Socket.u32Address != 0)
        T_NET_PING_RECEIVE_vUnregisterForNetworkData(stored.uAddr.Socket.u32Address, stored.uAddr.Socket.u32Port,
                                                     u32UserData);
    GMSG_ADDRESS server;
    GMSG_vMakeSocketAddress(&server, u32ServerIP, u32ServerPort);
    // The leading 1 asks for data; the withdrawal sends 0 with a sample limit of 0.
    sonarRequestDataType request{1, PING_CLIENT_SAMPLE_LIMIT, s};
    if (!U_GMSG_bSendMsgNoWaitAsync(PING_MAILBOX, &server, GMSG_ID_SONAR_REQUEST_DATA, &DT_SONAR_REQUEST_DATA, &request,
                                    0, PING_SEND_TIMEOUT_MS)) {
        vSendConnectionLostMessage(s, server);
        log_me("T_NET_PING_RECEIVE_bRegisterForNetworkData: U_GMSG_bSendMsgNoReply failed! from %08X\n",
               (unsigned)u32ServerIP);
        return FALSE;
    }
    // The address goes in before the state: once the receive path sees the registering state, it
    // looks up the transducer by this address.
    U_PING_vSetServerAddress(&server, s);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_REGISTER, s);
    vSendConnectionSuccessMessage(s, server);
    log_me("T_NET_PING_RECEIVE_bRegisterForNetworkData: registered for data source %d from %08X\n", (int)s,
           (unsigned)u32ServerIP);
    return TRUE;
}

// Sends the withdrawal to the given server, then clears the source's local state if that server is
// the stored one. A server that has since been replaced gets its message without disturbing the
// current connection. If the send fails, the local state is kept.
BOOLEAN T_NET_PING_RECEIVE_vUnregisterForNetworkData(U32 u32ServerIP, U32 u32ServerPort, U32 u32UserData)
{
    const int n = nIndexOfKey(u32UserData);
    if (u32ServerIP == 0 || n < 0)
        return FALSE;
    const U32 s = (U32)n;
    GMSG_ADDRESS server;
    GMSG_vMakeSocketAddress(&server, u32ServerIP, u32ServerPort);
    sonarRequestDataType request{0, 0, s};
    if (!U_GMSG_bSendMsgNoWaitAsync(PING_MAILBOX, &server, GMSG_ID_SONAR_REQUEST_DATA, &DT_SONAR_REQUEST_DATA, &request,
                                    0, PING_SEND_TIMEOUT_MS)) {
        log_me("T_NET_PING_RECEIVE_vUnregisterForNetworkData: U_GMSG_bSendMsgNoReply failed!\n");
        return FALSE;
    }
    if (bIsOurServer(s, u32ServerIP)) {
        U_ALARM_bRemovePeer(server);
        // The monitor is switched off along with the registration, as no more pings are expected
        // from this server.
        U_SERVER_MONITOR_vSetActive(U_PING_s32GetServerMonitorHandle(s), FALSE);
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, s);
        // An all-zero address is the mark for no server that the other methods test for.
        GMSG_ADDRESS none;
        memset(&none, 0, sizeof none);
        U_PING_vSetServerAddress(&none, s);
    }
    return TRUE;
}

// Applies a registration or withdrawal, then brings the dependent state in line: the view enable,
// the source's client state and, for the 360 source, the forward-view source on the same server. A
// refused request changes none of these.
BOOLEAN T_NET_PING_RECEIVE_bHandleServerConnection(const NETWORK_REGISTER_4DATA_MESSAGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    const BOOLEAN bResult =
        pMsg->bRegister
            ? T_NET_PING_RECEIVE_bRegisterForNetworkData(pMsg->u32ServerAddress, pMsg->u32Port, pMsg->u32UserData)
            : T_NET_PING_RECEIVE_vUnregisterForNetworkData(pMsg->u32ServerAddress, pMsg->u32Port, pMsg->u32UserData);
    if (!bResult)
        return FALSE;
    T_NET_PING_RECEIVE_vSetSonarViewEnable();
    const int s = nIndexOfKey(pMsg->u32UserData);
    if (s == SONAR_SOURCE_2D || s == SONAR_SOURCE_KV) {
        U32 v = NO_SELECTION;
        if (!bFetchValid(s_aSourceKey[s], &v))
            v = NO_SELECTION;
        T_NET_PING_RECEIVE_vUpdateSonarSource(v, (U16)s);
    } else if (s == SONAR_SOURCE_FV) {
        T_NET_PING_RECEIVE_vUpdateSonarSource(u32FetchOr(FCID("SNSI"), NO_SELECTION), SONAR_SOURCE_FV);
    } else if (s == SONAR_SOURCE_360) {
        const U32 u32Side = u32FetchOr(FCID("YST3"), 0);
        T_NET_PING_RECEIVE_vUpdateSonarSource(u32FetchOr(FCID("S360"), NO_SELECTION), SONAR_SOURCE_360);
        // Takes out the forward-view entry that vSetConnected adds for the 360 server; type 16 and
        // source 2 are the values it was added with.
        T_ETHERNET_vDeleteNetSource(T_SLP_CLIENT_u32GetSweepingMac(), 16, 2);
        // The forward-view source shares this server, so it is registered or withdrawn along with
        // the 360 source, under its own key SNSI.
        if (u32Side == TRANSDUCER_360) {
            if (pMsg->bRegister) {
                T_NET_PING_RECEIVE_bRegisterForNetworkData(pMsg->u32ServerAddress, pMsg->u32Port, FCID("SNSI"));
            } else {
                for (FOURCHARID k : {FCID("YISR"), FCID("YISS"), FCID("YASS"), FCID("YQSO")})
                    H_DATABASE_bUpdateEverythingU32(k, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
                H_DATABASE_bUpdateEverythingU32(FCID("YQSS"), (U32)-1, P_NORMAL, D_UNKNOWN, nullptr,
                                                DB_TIMEOUT_NEVER);
                H_DATABASE_bUpdateEverythingU32(FCID("YQSR"), (U32)-1, P_NORMAL, D_UNKNOWN, nullptr,
                                                DB_TIMEOUT_NEVER);
                H_DATABASE_bUpdateEverythingU32(FCID("YSPL"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
                H_DATABASE_bUpdateEverythingU32(FCID("YMDR"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
                T_NET_PING_RECEIVE_vUnregisterForNetworkData(pMsg->u32ServerAddress, pMsg->u32Port, FCID("SNSI"));
            }
        }
        // The forward-view source may have changed state just above, so the enable is worked out a
        // second time.
        T_NET_PING_RECEIVE_vSetSonarViewEnable();
    }
    return bResult;
}

// ---- Sources ----

void T_NET_PING_RECEIVE_vUpdateSonarSource(U32 u32SonarSource, U16 u16SourceType)
{
    const U32 s = u16SourceType;
    if (s >= NET_PING_SOURCES)
        return;
    // The imaging group is settled before the own unit id is needed, so it follows YST3 or YST2
    // even when SMAC cannot be read.
    if (s == SONAR_SOURCE_FV && u32FetchOr(FCID("YST3"), 0) != 0)
        s_eNetSourceType = SONAR_SOURCE_FV;
    if (s == SONAR_SOURCE_KV && u32FetchOr(FCID("YST2"), 0) != 0)
        s_eNetSourceType = SONAR_SOURCE_KV;
    U32 u32Own = 0;
    if (!bFetchValid(FCID("SMAC"), &u32Own))
        return;
    const bool bOwn = (u32SonarSource & UNIT_ID_BITS) == (u32Own & UNIT_ID_BITS);
    const U32 u32Detected = u32FetchOr(FCID("ITXD"), 0);
    const bool bTransducer = u32Detected != 0 && u32Detected != NO_SELECTION;
    U32 u32Transducer = 0, u32Elements = 0;
    switch (U_PING_eGetNetworkClientState(s)) {
    case NETWORK_CLIENT_STATE_INIT:
        T_N_PING_vUpdateLocalDatabaseItems((U16)s);
        if (!bOwn || !bTransducer) {
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, s);
            break;
        }
        vLocalTransducer(&u32Transducer, &u32Elements);
        // A 360 source gets its fixed transducer type, whatever SSTS holds.
        vWriteU32(s_aTransducerKey[s], s == SONAR_SOURCE_360 ? TRANSDUCER_360 : u32Transducer);
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_LOCAL, s);
        break;
    case NETWORK_CLIENT_STATE_LOCAL:
        if (u32SonarSource == NO_SELECTION || !bTransducer) {
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, s);
            break;
        }
        if (!bOwn) {
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, s);
            vSetMaskBit(FCID("ELPM"), s, false);
        } else {
            // For a source in local state its bit stands in ELPM and is cleared in ENPM.
            vSetMaskBit(FCID("ELPM"), s, true);
        }
        vSetMaskBit(FCID("ENPM"), s, false);
        break;
    case NETWORK_CLIENT_STATE_CONNECTED:
    case NETWORK_CLIENT_STATE_DISCONNECTED:
        if (!bOwn)
            break;
        vLocalTransducer(&u32Transducer, &u32Elements);
        vWriteU32(s_aTransducerKey[s], s == SONAR_SOURCE_360 ? TRANSDUCER_360 : u32Transducer);
        // Becoming local sets the ELPM bit only when the transducer has an element for this
        // source.
        vSetMaskBit(FCID("ELPM"), s, S_TRANSDUCER_u32GetElementBit(u32Elements, (NET_SOURCE_TYPE)s) != 0);
        vSetMaskBit(FCID("ENPM"), s, false);
        T_N_PING_vUpdateLocalDatabaseItems((U16)s);
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_LOCAL, s);
        break;
    default:
        break;
    }
}

// Works out ISEN from scratch, so it can be called after any state change. It turns FALSE only
// when there is no playback, SFEF is valid and set, the local sonar is absent or disabled, and 2D,
// keel view or forward view is local. With SFEF 1, ITXD 0 and a local 2D source the view is off;
// starting playback turns it on.
void T_NET_PING_RECEIVE_vSetSonarViewEnable(void)
{
    U32 u32Fef = 0;
    const bool bFef = bFetchValid(FCID("SFEF"), &u32Fef) && u32Fef != 0;
    U32 u32Detected = u32FetchOr(FCID("ITXD"), 0);
    if (u32Detected == NO_SELECTION)
        u32Detected = 0;
    const bool bPlayback = U_PING_bGetPlayback() != FALSE;
    const bool bEnabled = u32FetchOr(FCID("SSEN"), 0) != 0;
    bool bAnyLocal = false;
    for (U32 s : {0u, 2u, 1u})
        bAnyLocal = bAnyLocal || U_PING_eGetNetworkClientState(s) == NETWORK_CLIENT_STATE_LOCAL;
    const bool bOff = !bPlayback && bFef && !(u32Detected != 0 && bEnabled) && bAnyLocal;
    vWriteU32(FCID("ISEN"), bOff ? FALSE : TRUE);
}

U32 T_NET_PING_RECEIVE_u32LastUpdateTick(U8 u8Source)
{
    return u8Source < NET_PING_SOURCES ? s_u32LastUpdateTick[u8Source].load() : 0;
}

// ---- Pings ----

U16 T_NET_PING_RECEIVE_u16MulticastToIndex(const char* pcGroup)
{
    unsigned a = 0, k = 0, c = 0, d = 0;
    char acGroup[17] = {0};
    if (pcGroup == nullptr)
        return NET_PING_NO_INDEX;
    // The group field may fill its 16 characters without a terminator; the copy into 17 zeroed
    // bytes gives sscanf one.
    memcpy(acGroup, pcGroup, strnlen(pcGroup, 16));
    if (sscanf(acGroup, "%u.%u.%u.%u", &a, &k, &c, &d) != 4)
        return NET_PING_NO_INDEX;
    if (k == 0)
        return SONAR_SOURCE_2D;
    if (k == 4)
        return SONAR_SOURCE_360;
    if (k == 2) {
        // Read once, so the value tested is the value returned even if another task changes it in
        // between.
        const U32 e = s_eNetSourceType;
        return e < NET_PING_SOURCES ? (U16)e : NET_PING_NO_INDEX;
    }
    return NET_PING_NO_INDEX;
}

// Passes the ping through a row of checks, cheapest first, and takes a descriptor only once the
// lengths are known to fit. Whatever is held at a failing check is given back there.
BOOLEAN T_NET_PING_RECEIVE_bHandleReceiveSUDP(MSG_SUDP_IN_RECEIVE* pMsg)
{
    U8* pu8Body = pMsg->cpMessageBody;
    // The body belongs to this method from here on; the mail keeps no pointer, so its later
    // disposal cannot free the body again.
    pMsg->cpMessageBody = nullptr;
    // May be called twice: the pointer is cleared, so a drop after the body was already freed does
    // nothing more to it.
    auto vFree = [&pu8Body] {
        if (pu8Body != nullptr)
            H_MEMORY_vFree(pu8Body);
        pu8Body = nullptr;
    };
    auto bDrop = [&](NET_PING_DROP_CAUSE e) {
        vFree();
        vDrop(e, pMsg->mcastAddress);
        sched_yield();
        return FALSE;
    };
    const U16 i = T_NET_PING_RECEIVE_u16MulticastToIndex(pMsg->mcastAddress);
    if (i >= NET_PING_SOURCES)
        return bDrop(NET_PING_DROP_NO_SOURCE);
    if (U_PING_eGetNetworkClientState(i) == NETWORK_CLIENT_STATE_REGISTER)
        vSetConnected(i);
    if (U_PING_eGetNetworkClientState(i) != NETWORK_CLIENT_STATE_CONNECTED)
        return bDrop(NET_PING_DROP_NOT_CONNECTED);
    // The server counts as alive before the view, playback and content checks. Otherwise a
    // connected server whose pings are not shown at the moment would time out.
    U_SERVER_MONITOR_vReceivedMessage(U_PING_s32GetServerMonitorHandle(i));
    s_u32LastUpdateTick[i] = u32Now();
    if (u32FetchOr(FCID("YST3"), 0) == TRANSDUCER_360) {
        if (i == SONAR_SOURCE_FV)
            U_SERVER_MONITOR_vReceivedMessage(U_PING_s32GetServerMonitorHandle(SONAR_SOURCE_360));
        else if (i == SONAR_SOURCE_360)
            U_SERVER_MONITOR_vReceivedMessage(U_PING_s32GetServerMonitorHandle(SONAR_SOURCE_FV));
    }
    if (i == SONAR_SOURCE_360 && !U_PING_bGetMSSDeployState())
        return bDrop(NET_PING_DROP_NOT_DEPLOYED);
    if (i == SONAR_SOURCE_2D) {
        // Counted ahead of the playback check, so the 2D server goes on getting the depth during
        // playback.
        const U32 u32Taken = s_u32DepthCounter++;
        if (u32Taken > DEPTH_EVERY) {
            s_u32DepthCounter = 0;
            vSendDepthToPingToServer();
        }
    }
    if (U_PING_eGetSystemState() == STATE_PLAYBACK)
        return bDrop(NET_PING_DROP_VIEW);
    if (i == SONAR_SOURCE_360 || i == SONAR_SOURCE_FV) {
        const bool bSweeping = T_N_HISTORY_bIsSweepingView(U_VIEW_eCurrentView()) != FALSE;
        // The two sources exclude each other: a sweeping view takes 360 pings and drops forward
        // view, other views do the opposite.
        if ((i == SONAR_SOURCE_360) != bSweeping)
            return bDrop(NET_PING_DROP_VIEW);
    }
    // The image and the samples it announces must both be there, and the
    // samples must fit a descriptor.
    const U32 u32Length = pMsg->u32MessageLength;
    // The length comes first: it covers the read of the sample count below and keeps the
    // subtraction there from wrapping.
    if (pu8Body == nullptr || u32Length < PING_IMAGE_BYTES)
        return bDrop(NET_PING_DROP_MALFORMED);
    const U32 u32Samples = u32ReadLe32(pu8Body + PING_IMAGE_OFS_SAMPLES);
    // The samples are compared with what is left after the image, since adding a peer's count to
    // the image size could overflow.
    if (u32Samples > PING_MAX_SAMPLES || u32Length - PING_IMAGE_BYTES < u32Samples)
        return bDrop(NET_PING_DROP_MALFORMED);
    PING_DESCRIPTOR* pDescriptor = nullptr;
    if (L_QUEUE_GetWaitTicks(Q_PING, &pDescriptor, DESCRIPTOR_WAIT_TICKS) != 0 || pDescriptor == nullptr) {
        log_me("T_NET_PING_RECEIVE_bHandleReceiveSUDP: Failed to get ping buffer!\n");
        return bDrop(NET_PING_DROP_NO_DESCRIPTOR);
    }
    if (T_N_PING_CODEC_eDecodeMulticast(pu8Body, u32Length, pDescriptor) != PING_CODEC_OK) {
        vReturnDescriptor(pDescriptor);
        return bDrop(NET_PING_DROP_MALFORMED);
    }
    // The body goes while the descriptor lives on, so the decoded descriptor must hold no pointer
    // into it.
    vFree();
    pDescriptor->SimulatedFishList = FISH_TARGET_LIST{};
    pDescriptor->bIsLocal = FALSE;
    const U32 u32Need = u32BeamBitNeeded(i, pDescriptor->u32TransmitFrequencyHertz);
    // A 2D ping at 455000 Hz needs bit 0x8; a model with beams 0x6 lacks it and the ping is
    // dropped.
    if (pDescriptor->Beam >= CH_BEAM_KEELVIEW || (u32Need != 0 && (S_TRANSDUCER_u32GetBeamsSupportedByModel() & u32Need) == 0)) {
        vReturnDescriptor(pDescriptor);
        return bDrop(NET_PING_DROP_BEAM);
    }
    auto* pPing = (PING_MESSAGE*)H_MEMORY_pvMallocNoWait(sizeof(PING_MESSAGE));
    if (pPing == nullptr) {
        vReturnDescriptor(pDescriptor);
        return bDrop(NET_PING_DROP_NO_DESCRIPTOR);
    }
    memset(pPing, 0, sizeof *pPing);
    pPing->Header.Cmd = CMD_ID_SONAR_PROCESS_PING;
    pPing->pReturnDescriptor = pDescriptor;
    // After a successful send the message and its descriptor belong to the processing task. On
    // failure both are still held here and must be given back.
    if (L_MBOX_Send(PROCESS_MAILBOX, &pPing->Header.msghdr, PING_MAIL_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(pPing);
        vReturnDescriptor(pDescriptor);
        return bDrop(NET_PING_DROP_NO_DESCRIPTOR);
    }
    if (++s_u32HandedOn % HANDED_ON_REPORT_EVERY == 0)
        log_me("T_NET_PING_RECEIVE_bHandleReceiveSUDP: %u pings from the server handed on\n",
               (unsigned)s_u32HandedOn);
    return TRUE;
}

U32 T_NET_PING_RECEIVE_u32Dropped(NET_PING_DROP_CAUSE eCause)
{
    return eCause < NET_PING_DROP_CAUSES ? s_au32Dropped[eCause].load() : 0;
}

// ---- The task ----

void T_NET_PING_RECEIVE_vHandleNewData(FOURCHARID fcid, U32 u32Value)
{
    const U32 e = fcid == FCID("YST2") ? SONAR_SOURCE_KV : fcid == FCID("YST3") ? SONAR_SOURCE_FV : INVALID_SOURCE;
    if (e == INVALID_SOURCE)
        return;
    if (u32Value != 0)
        s_eNetSourceType = e;
    else if (s_eNetSourceType == e)
        s_eNetSourceType = INVALID_SOURCE;
    log_me("T_NET_PING_RECEIVE_vHandleNewData: imaging group is source %u\n", (unsigned)s_eNetSourceType.load());
}

// Asks for news of the two keys vHandleNewData reads, then prepares the server addresses under the
// sonar lock.
void T_NET_PING_RECEIVE_vInit(void)
{
    H_DATABASE_bRegisterForDataWithConditions(FCID("YST2"), NET_PING_RECEIVE_MBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("YST3"), NET_PING_RECEIVE_MBOX, TRUE, FALSE, FALSE);
    L_MUTEX_LockWait(RES_SONAR_SHARE);
    U_PING_vInitServerAddress();
    L_MUTEX_Unlock(RES_SONAR_SHARE);
}

// Resets this module's own variables; server addresses, client states and database registrations
// are held elsewhere and stay as they are.
void T_NET_PING_RECEIVE_vResetState(void)
{
    s_eNetSourceType = INVALID_SOURCE;
    for (auto& t : s_u32LastUpdateTick)
        t = 0;
    for (auto& d : s_au32Dropped)
        d = 0;
    s_u32DepthCounter = NET_PING_DEPTH_COUNTER_START;
    s_u32DropsUnlogged = 0;
    s_u32DropLoggedAt = 0;
    s_bDropEverLogged = false;
    s_u32HandedOn = 0;
}

void T_NET_PING_RECEIVE_vMain(void)
{
    T_NET_PING_RECEIVE_vInit();
    for (;;) {
        L_SEMA_Wait(SEMA_NET_PING_RECEIVE);
        // The mailbox is emptied on each wake-up, so several mails behind one signal are all
        // handled.
        while (MSGHEADER* pMail = L_MBOX_Receive(NET_PING_RECEIVE_MBOX)) {
            auto* pGeneric = (GENERIC_MESSAGE*)pMail;
            if (pGeneric->Cmd == CMD_ID_NEW_DATA) {
                const auto* pNew = (const MESSAGE_NEW_DATA*)pMail;
                T_NET_PING_RECEIVE_vHandleNewData(pNew->FourCharId, pNew->dbValue.u32Val);
            } else if (pGeneric->Cmd == CMD_ID_SUDP_IN_RECEIVE) {
                T_NET_PING_RECEIVE_bHandleReceiveSUDP((MSG_SUDP_IN_RECEIVE*)pMail);
            }
            H_MEMORY_vDumpMail(pMail);
        }
    }
}
