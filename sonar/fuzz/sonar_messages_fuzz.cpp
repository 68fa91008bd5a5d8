// Fuzz target of the sonar service's messages from other units as the
// message layer delivers them: byte 0 picks the row of the service's table
// (data request, serialized ping, control change, ping depth, transducer
// change, status), byte 1 the sender (the unit's server, a registered
// client or a stranger), the rest is the payload. Whatever comes, nothing
// is read or written outside the payload, every ping descriptor taken
// goes back to the pool, and the client lists hold only the senders. Each
// input ends by unregistering every sender from every source, so that the
// next starts from the same lists.
#include "gmsg/gmsg.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "kernel/lm_log.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_private.h"
#include "sonar/ping/t_n_ping_server.h"
#include "store/h_database.h"
#include "testing/t_fuzz_gmsg.h"
#include "util/u_convert.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr U32 SERVER = 0x1401A8C0;
constexpr U32 CLIENT = 0x0A01A8C0;
constexpr U32 STRANGER = 0x3301A8C0;
constexpr U32 SENDERS[] = {SERVER, CLIENT, STRANGER};
constexpr U32 PORT = 50688;

void check(bool ok)
{
    if (!ok)
        abort();
}

// The processing task and the other mailboxes the service writes to: every
// descriptor mailed goes back to the pool.
void drain()
{
    while (MSGHEADER* p = L_MBOX_Receive(PROCESS_MAILBOX)) {
        if (((GENERIC_MESSAGE*)p)->Cmd == CMD_ID_SONAR_PROCESS_PING) {
            PING_DESCRIPTOR* d = ((PING_MESSAGE*)p)->pReturnDescriptor;
            check(d->u32NumberOfSamples <= PING_MAX_SAMPLES);
            L_QUEUE_Put(Q_PING, &d);
        }
        H_MEMORY_vFree(p);
    }
    for (MBOX m : {SLP_CLIENT_MAILBOX, SUDP_IN_MBOX, PING_MAILBOX})
        while (MSGHEADER* p = L_MBOX_Receive(m))
            H_MEMORY_vFree(p);
}

void unregisterEverySender()
{
    for (U32 ip : SENDERS) {
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
            sonarRequestDataType request{0, 0, s};
            GMSG_HEADER header{};
            GMSG_vMakeSocketAddress(&header.SrcAddress, ip, PORT);
            GMSG_INFO info{};
            info.pMsgHeader = &header;
            info.pStructMsg = &request;
            info.bReceived = TRUE;
            T_N_PING_bHandleNewDataRequest(PING_MAILBOX, &info, nullptr, nullptr);
        }
    }
    U_PING_vAddClientNode(&sonarSourcesArray[SONAR_SOURCE_2D], CLIENT);
}

// Every client node of every source is one of the senders, once.
void checkClientLists()
{
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        int n = 0;
        for (const sonarRegisteredClientNode* p = sonarSourcesArray[s]; p != nullptr; p = p->next) {
            check(p->u32ClientAddress == SERVER || p->u32ClientAddress == CLIENT ||
                  p->u32ClientAddress == STRANGER);
            check(++n <= 3);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    t_n_ping::vInitialisePingDescriptorQueue();
    H_DATABASE_bUpdateEverythingU32(FCID("SMAC"), 0x21, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("ENPM"), 0x1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("ECPM"), 0x1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    GMSG_ADDRESS server;
    GMSG_vMakeSocketAddress(&server, SERVER, PORT);
    U_PING_vSetServerAddress(&server, 0);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, 0);
    U_PING_vSetSystemState((SYSTEM_STATE)3);
    U_PING_vAddClientNode(&sonarSourcesArray[SONAR_SOURCE_2D], CLIENT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > PING_MAX_SAMPLES + 1024)
        return 0;
    const U32 pool = (U32)L_QUEUE_Inquire(Q_PING);
    const size_t row = data[0] % vt::fuzzTableRows(s_PING_MsgMapInfo);
    const U32 sender = SENDERS[data[1] % 3];
    check(vt::fuzzTableMessage(PING_MAILBOX, s_PING_MsgMapInfo, row, data + 2, size - 2, sender, PORT));
    drain();
    checkClientLists();
    unregisterEverySender();
    drain();
    check((U32)L_QUEUE_Inquire(Q_PING) == pool);
    return 0;
}
