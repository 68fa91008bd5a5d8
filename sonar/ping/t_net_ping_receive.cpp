// STAND-IN of the network receive task (see the header). Goes when the
// networking subsystem brings the real one.
#include "sonar/ping/t_net_ping_receive.h"

#include "gmsg/u_gmsg.h"
#include "gmsg/u_server_monitor.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_server.h"
#include "sonar/ping/t_n_ping_private.h"
#include "store/h_database.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

using namespace t_n_ping;

namespace {

// ---- Constants ----

constexpr TICKS WAIT_MS = 250;
// Checked once per pass of the main loop, so a new attempt starts at the first pass after this
// time has run out.
constexpr TICKS RETRY_MS = 3000;
constexpr U32 UNIT_ID_BITS = 0xFFFFFF;
constexpr U32 REPORT_EVERY = 100; // pings handed on between two progress lines
// Indexed by sonar source. The key travels as user data in the registration mail and
// s32SourceOfKey turns it back into the index, so the order must follow the source numbers.
const FOURCHARID s_aSourceKey[SONAR_SOURCE_COUNT] = {FCID("SN2D"), FCID("SNDI"), FCID("SNSI"), FCID("S360")};
// Second byte of the multicast group, by source. Sources 1 and 2 share a group just as they share
// the imaging port.
constexpr U8 GROUP_K[SONAR_SOURCE_COUNT] = {0, 2, 2, 4};

struct SERVER_CHOICE {
    U32 u32Address; // IPv4, network order
    U32 u32Source;
    // 0 when the file gives only an address and a source.
    U32 u32Transducer;
};

// ---- Helpers ----

bool bReadChoice(SERVER_CHOICE* pChoice)
{
    char acPath[512];
    L_ROOT_pcResolve("/etc/sonar-server", acPath, sizeof acPath);
    FILE* f = fopen(acPath, "r");
    if (f == nullptr)
        return false;
    char acAddress[64] = {0};
    unsigned source = 0, transducer = 0;
    // The width 63 leaves room for the closing zero in acAddress. An address followed by just "3"
    // gives n = 2, source 3 and transducer 0.
    const int n = fscanf(f, "%63s %u %u", acAddress, &source, &transducer);
    fclose(f);
    struct in_addr a;
    // The source is checked here once, and the table lookups by u32Source further down rely on it.
    if (n < 2 || inet_pton(AF_INET, acAddress, &a) != 1 || a.s_addr == 0 || source >= SONAR_SOURCE_COUNT) {
        log_me("[%d]%s: etc/sonar-server is not \"address source [transducer]\"\n", __LINE__, __func__);
        return false;
    }
    *pChoice = SERVER_CHOICE{a.s_addr, source, n >= 3 ? transducer : 0};
    return true;
}

// The reverse of s_aSourceKey; -1 tells the caller that the key belongs to no sonar source.
S32 s32SourceOfKey(U32 u32Key)
{
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
        if (s_aSourceKey[s] == u32Key)
            return (S32)s;
    return -1;
}

U32 u32MulticastPort(U32 s)
{
    return s == SONAR_SOURCE_2D    ? PING_MULTICAST_PORT_2D
           : s == SONAR_SOURCE_360 ? PING_MULTICAST_PORT_360
                                   : PING_MULTICAST_PORT_IMAGING;
}

// Asks the segmented-UDP task to deliver the group's traffic to this task's mailbox. The group is
// built from the source and the last two bytes of the server's address, so servers that differ in
// those bytes use different groups.
void vJoinGroup(const SERVER_CHOICE& c)
{
    auto* pMail = (MSG_SUDP_IN_REGISTER*)H_MEMORY_pvMalloc(sizeof(MSG_SUDP_IN_REGISTER));
    *pMail = MSG_SUDP_IN_REGISTER{};
    pMail->Header.Cmd = CMD_ID_SUDP_IN_REGISTER;
    pMail->doRegister = 1;
    pMail->port = u32MulticastPort(c.u32Source);
    pMail->mailBox = NET_PING_RECEIVE_MAILBOX;
    pMail->isRaw = 1;
    pMail->isMultiPacket = 1;
    // The address is in network order, so b[2] and b[3] are its third and fourth dotted numbers on
    // any host. With 1 and 20 there, source 3 gives a group whose last three numbers are 4, 1 and
    // 20.
    const U8* b = reinterpret_cast<const U8*>(&c.u32Address);
    snprintf(pMail->mcastAddress, sizeof pMail->mcastAddress, "239.%u.%u.%u", GROUP_K[c.u32Source], b[2], b[3]);
    // A mail that could not be queued still belongs to this function and is freed here; once sent
    // it must not be touched again.
    if (L_MBOX_Send(SUDP_IN_MBOX, &pMail->Header.msghdr, PING_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// Only posts the request. The ping task carries it out in
// T_NET_PING_RECEIVE_bHandleServerConnection, which also moves the source to REGISTER, so the
// state is unchanged when this returns.
void vAskPingTaskToRegister(const SERVER_CHOICE& c)
{
    auto* pMail = (NETWORK_REGISTER_4DATA_MESSAGE*)H_MEMORY_pvMalloc(sizeof(NETWORK_REGISTER_4DATA_MESSAGE));
    *pMail = NETWORK_REGISTER_4DATA_MESSAGE{};
    pMail->Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
    pMail->bRegister = TRUE;
    pMail->u32ServerAddress = c.u32Address;
    pMail->u32Port = PING_SERVICE_PORT;
    pMail->u32UserData = s_aSourceKey[c.u32Source];
    if (L_MBOX_Send(PING_MAILBOX, &pMail->Header.msghdr, PING_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// The server's unit id as the source choice sees it: any id but this unit's.
U32 u32ServerUnitId(U32 u32Address)
{
    // In host order the low 24 bits are the last three numbers of the address, the same width as a
    // unit id.
    U32 u32Id = ntohl(u32Address) & UNIT_ID_BITS;
    U32 u32Own = 0;
    // T_N_PING_vUpdateSonarSource takes an id equal to "SMAC" for this unit itself and would show
    // the source as local. Flipping the lowest bit is enough to differ: 0x000114 becomes 0x000115.
    if (H_DATABASE_bFetchU32(FCID("SMAC"), &u32Own, nullptr, nullptr) && (u32Own & UNIT_ID_BITS) == u32Id)
        u32Id ^= 1;
    return u32Id;
}

// Takes over the message body and frees it on every path, whether the ping is used or dropped; the
// mail itself stays with the caller.
void vHandlePing(const SERVER_CHOICE* pChoice, MSG_SUDP_IN_RECEIVE* pMail)
{
    if (pChoice != nullptr && pMail->cpMessageBody != nullptr) {
        // The state check and the handing on share one hold of the mutex, so code that switches
        // the source under it cannot step in between.
        L_MUTEX_LockWait(RES_SONAR_SHARE);
        const NETWORK_CLIENT_STATE eState = U_PING_eGetNetworkClientState(pChoice->u32Source);
        // Only the server this unit chose is shown.
        if (eState == NETWORK_CLIENT_STATE_CONNECTED || eState == NETWORK_CLIENT_STATE_REGISTER) {
            // During REGISTER pings are already handed on, but the server monitor hears of them
            // only once the source is CONNECTED.
            if (eState == NETWORK_CLIENT_STATE_CONNECTED)
                U_SERVER_MONITOR_vReceivedMessage(U_PING_s32GetServerMonitorHandle(pChoice->u32Source));
            static U32 s_u32HandedOn = 0;
            // The count rises only for a ping that was accepted, because && skips the increment
            // otherwise. The 100th accepted ping writes the first progress line, the 200th the
            // next.
            if (T_N_PING_bHandOnMulticastPing((const U8*)pMail->cpMessageBody, pMail->u32MessageLength) &&
                ++s_u32HandedOn % REPORT_EVERY == 0) {
                float fDepth = 0.0f;
                H_DATABASE_bFetchFloat(FCID("IDEP"), &fDepth, nullptr, nullptr);
                log_me("[%d]%s: %u pings from the server handed on, depth %.1f m\n", __LINE__, __func__,
                       (unsigned)s_u32HandedOn, (double)fDepth);
            }
        }
        L_MUTEX_Unlock(RES_SONAR_SHARE);
    }
    if (pMail->cpMessageBody != nullptr)
        H_MEMORY_vFree(pMail->cpMessageBody);
    // The caller frees the mail next; no pointer to the freed body is left in it.
    pMail->cpMessageBody = nullptr;
}

} // namespace

BOOLEAN T_NET_PING_RECEIVE_bHandleServerConnection(const NETWORK_REGISTER_4DATA_MESSAGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    const S32 s32Source = s32SourceOfKey(pMsg->u32UserData);
    if (s32Source < 0)
        return FALSE;
    const U32 s = (U32)s32Source;
    GMSG_ADDRESS server;
    GMSG_vMakeSocketAddress(&server, pMsg->u32ServerAddress, pMsg->u32Port);
    if (!pMsg->bRegister)
        return T_N_PING_vUnregisterForNetworkData(pMsg->u32ServerAddress, pMsg->u32Port, s);
    // Address and state are set before the request goes out, so an answer that comes at once
    // already finds both. A failed send takes both back.
    U_PING_vSetServerAddress(&server, s);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_REGISTER, s);
    sonarRequestDataType request{1, PING_CLIENT_SAMPLE_LIMIT, s};
    if (!U_GMSG_bSendMsgNoWaitAsync(PING_MAILBOX, &server, GMSG_ID_SONAR_REQUEST_DATA, &DT_SONAR_REQUEST_DATA, &request,
                                    0, PING_SEND_TIMEOUT_MS)) {
        GMSG_ADDRESS none;
        memset(&none, 0, sizeof none);
        U_PING_vSetServerAddress(&none, s);
        // DISCONNECTED is also what the main loop looks for, so it asks again after RETRY_MS.
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, s);
        return FALSE;
    }
    return TRUE;
}

// The choice is read once at the start, so a change to the file takes effect only when the task
// starts anew. Each pass then checks the monitors, switches or registers if needed, and empties
// the mailbox.
void T_NET_PING_RECEIVE_vMain(void)
{
    SERVER_CHOICE choice{};
    const bool bChosen = bReadChoice(&choice);
    bool bSwitched = false;
    TICKS lastAttempt = 0;
    // Lets the first registration go out at once instead of being measured against a lastAttempt
    // that was never set.
    bool bAttempted = false;
    for (;;) {
        U_SERVER_MONITOR_vCheckForTimeouts();
        if (bChosen) {
            // The ping task has its service and has chosen its sources once.
            const bool bReady = U_GMSG_bGetMailboxAddress(nullptr, PING_MAILBOX) &&
                                U_PING_eGetNetworkClientState(choice.u32Source) != NETWORK_CLIENT_STATE_INIT;
            // Done once only. Leaving INIT first matters, because the ping task's own first choice
            // of sources would otherwise come after the switch and could undo it.
            if (bReady && !bSwitched) {
                T_N_PING_vSwitchToNetworkSonar((U16)choice.u32Source, choice.u32Transducer,
                                               u32ServerUnitId(choice.u32Address));
                vJoinGroup(choice);
                bSwitched = true;
            }
            const TICKS now = (TICKS)L_CLOCK_qwGetTimeInTicks();
            if (bSwitched && U_PING_eGetNetworkClientState(choice.u32Source) == NETWORK_CLIENT_STATE_DISCONNECTED &&
                (!bAttempted || now - lastAttempt >= RETRY_MS)) {
                bAttempted = true;
                lastAttempt = now;
                vJoinGroup(choice);
                vAskPingTaskToRegister(choice);
            }
        }
        // The wait is limited so that the timeout check and the retry also run while no mail
        // arrives.
        MSGHEADER* pMail = L_MBOX_ReceiveWaitTicks(NET_PING_RECEIVE_MAILBOX, WAIT_MS);
        // Everything already queued is handled before the next pass, so a burst of pings is not
        // slowed by the checks above.
        while (pMail != nullptr) {
            auto* pGeneric = (GENERIC_MESSAGE*)pMail;
            if (pGeneric->Cmd == CMD_ID_SUDP_IN_RECEIVE)
                vHandlePing(bChosen ? &choice : nullptr, (MSG_SUDP_IN_RECEIVE*)pMail);
            // Mail with another command is dropped here, since this task owns whatever it
            // receives.
            H_MEMORY_vFree(pMail);
            pMail = L_MBOX_Receive(NET_PING_RECEIVE_MAILBOX);
        }
    }
}
