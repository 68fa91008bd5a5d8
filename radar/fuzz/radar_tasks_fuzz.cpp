// Fuzz target of what reaches the radar server and the radar client from
// outside: byte 0 picks the handler (0 the server's scanner datagram, 1 a
// client's setting change on the master, 2 the client's multicast
// datagram, 3 the master's setting change on a client), the rest is the
// datagram, or the key and value of the change (4 + 4 bytes, little-
// endian). The key changes the tasks then take from their mailboxes are
// handled as the tasks would. Whatever comes, every sweep mail fits its
// data area and names a sweep inside its turn, and the range index the
// server keeps stays inside the table.
#include "radar/t_radar_client.h"
#include "radar/t_radar_data_msg.h"
#include "radar/t_radar_server.h"
#include "radar/u_radar_server.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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

U32 le32(const uint8_t* p)
{
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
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
    if (size < 1 || size > 8192)
        return 0;
    const std::vector<U8> body(data + 1, data + size); // exactly the datagram
    switch (data[0] & 3) {
    case 0:
        T_RADAR_SERVER_vHandleDatagram(body.data(), (U32)body.size());
        break;
    case 2:
        T_RADAR_CLIENT_vHandleDatagram(body.data(), (U32)body.size());
        break;
    default: {
        if (size < 9)
            return 0;
        const RADAR_SETTING_CHANGE c{CMD_ID_RADAR_SETTING_CHANGE, le32(data + 1), le32(data + 5), TRUE};
        if ((data[0] & 3) == 1)
            T_RADAR_SERVER_vApplySettingChange(&c);
        else
            T_RADAR_CLIENT_vApplySettingChange(&c);
        break;
    }
    }
    pump();
    U32 u32Idx = 0;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchU32(FCID("SRRI"), &u32Idx, &bValid, nullptr))
        check(u32Idx < RADAR_RANGE_COUNT);
    return 0;
}
