// Fuzz target of what another unit may send the radar tasks as messages:
// byte 0 picks a row of the master's table (a raw scanner datagram, a
// setting change, a register request) or of the client's (the master's
// setting change), byte 1 the sender (one of two units), the rest is the
// payload. A payload of a typed row is either refused with nothing
// allocated, or decoded into a value that encodes back to the bytes it
// came from; then it goes to the row's handler as the message layer
// delivers it, and the mails the tasks take are handled as the tasks
// would. Whatever comes, every sweep mail fits its data area and names a
// sweep inside its turn, and the range index stays inside the table. Each
// input ends with both senders unregistered, so that the next starts from
// no clients.
#include "radar/t_radar_client.h"
#include "radar/t_radar_data_msg.h"
#include "radar/t_radar_server.h"
#include "radar/u_radar.h"
#include "radar/u_radar_server.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_fuzz_gmsg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr U32 SENDERS[] = {0x0700000A, 0x0800000A};
constexpr size_t MAX_INPUT = 8192;

void check(bool ok)
{
    if (!ok)
        abort();
}

BOOLEAN frame(const U8*, U32)
{
    return TRUE;
}
BOOLEAN yes(void)
{
    return TRUE;
}
BOOLEAN master(U32*)
{
    return TRUE;
}
BOOLEAN notMaster(U32*)
{
    return FALSE;
}
void group(U32* p)
{
    *p = 0x050001EF;
}
BOOLEAN bind(MBOX, RESOURCE, SEMA, const GMSG_MAP_INFO*, U16, BOOLEAN)
{
    return TRUE;
}
BOOLEAN unbind(MBOX)
{
    return TRUE;
}
BOOLEAN setting(const GMSG_ADDRESS*, RADAR_SETTING_CHANGE*)
{
    return TRUE;
}
BOOLEAN request(const GMSG_ADDRESS*, radarRequestDataType*)
{
    return TRUE;
}
BOOLEAN multicastBlock(U32, U8* p, U32)
{
    H_MEMORY_vFree(p);
    return TRUE;
}
BOOLEAN find(char* pServer, char* pGroup, U32* pState)
{
    strcpy(pServer, "10.0.0.5");
    strcpy(pGroup, "239.1.0.5");
    *pState = 3;
    return TRUE;
}
BOOLEAN ownIp(char* p)
{
    strcpy(p, "10.0.0.7");
    return TRUE;
}
BOOLEAN joinGroup(const char*, U32, BOOLEAN)
{
    return TRUE;
}

const RADAR_SERVER_CALLS kServer = {master, yes, group, bind, setting, multicastBlock};
const RADAR_CLIENT_CALLS kClient = {yes, notMaster, find, ownIp, joinGroup, bind, unbind, request, setting};

void roundTrip(const G_DATA_TYPE* type, const uint8_t* data, size_t size)
{
    std::vector<U8> own(data, data + size);
    void* value = nullptr;
    int remaining = (int)size, used = 0;
    const int r = type->pfDeserialize(&value, own.empty() ? nullptr : own.data(), &remaining, &used, type);
    if (r < 0) {
        check(value == nullptr);
        return;
    }
    check(value != nullptr && used <= (int)size);
    void* out = nullptr;
    int room = 0, written = 0;
    const int w = type->pfSerialize(value, &out, &room, &written, type);
    // The valid byte may come back as any nonzero value it was.
    check(w == used && memcmp(out, own.data(), (size_t)used) == 0);
    H_MEMORY_vFree(out);
    type->pfDeallocate(value, TRUE, type);
}

void pump()
{
    for (int round = 0; round < 8; ++round) {
        bool any = false;
        while (MSGHEADER* p = L_MBOX_Receive(RADAR_SERVER_UDP_MBOX)) {
            T_RADAR_SERVER_bHandleMail(p);
            any = true;
        }
        while (MSGHEADER* p = L_MBOX_Receive(RADAR_CLIENT_MBOX)) {
            T_RADAR_CLIENT_vHandleMail(p);
            any = true;
        }
        if (!any)
            break;
    }
    while (MSGHEADER* p = L_MBOX_Receive(RADAR_DATA_MBOX)) {
        const auto* g = (const GENERIC_MESSAGE*)p;
        if (g->Cmd == CMD_ID_RADAR_DATA) {
            const auto* m = (const MSG_RADAR_DATA*)p;
            check(m->u32DataLen <= RADAR_DATA_BYTES);
            check(m->u32SweepsPerRevolution > 0 && m->u32SweepsPerRevolution <= 4096);
            check(m->u32SweepPosition < m->u32SweepsPerRevolution);
        }
        H_MEMORY_vDumpMail(p);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    U_RADAR_SERVER_vInstallFrameTransport(frame);
    T_RADAR_SERVER_vInstallCalls(&kServer);
    T_RADAR_CLIENT_vInstallCalls(&kClient);
    T_RADAR_SERVER_vInitialize();
    T_RADAR_CLIENT_vInit();
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("CVEW"), 65, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(FCID("TRDD"), RADAR_DATA_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    T_RADAR_SERVER_bHandleRunSystem();
    T_RADAR_CLIENT_vSetupNetworkInterface();
    T_RADAR_CLIENT_vSetupNetworkInterface();
    pump();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > MAX_INPUT)
        return 0;
    const size_t serverRows = vt::fuzzTableRows(s_RADAR_SERVER_MsgMapInfo);
    const size_t pick = data[0] % (serverRows + vt::fuzzTableRows(s_RADAR_CLIENT_MsgMapInfo));
    const bool bServer = pick < serverRows;
    const GMSG_MAP_INFO* table = bServer ? s_RADAR_SERVER_MsgMapInfo : s_RADAR_CLIENT_MsgMapInfo;
    const size_t row = bServer ? pick : pick - serverRows;
    const U32 sender = SENDERS[data[1] % 2];
    if (table[row].pDataType != nullptr)
        roundTrip(table[row].pDataType, data + 2, size - 2);
    check(vt::fuzzTableMessage(bServer ? RADAR_SERVER_TCP_MBOX : RADAR_CLIENT_MBOX, table, row, data + 2, size - 2,
                               sender, bServer ? RADAR_MASTER_PORT : RADAR_CLIENT_PORT));
    pump();
    U32 u32Idx = 0;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchU32(FCID("SRRI"), &u32Idx, &bValid, nullptr))
        check(u32Idx < RADAR_RANGE_COUNT);
    for (U32 ip : SENDERS) {
        const radarRequestDataType r{0, 0};
        T_RADAR_SERVER_vRegisterRequest(&r, ip);
    }
    pump();
    return 0;
}
