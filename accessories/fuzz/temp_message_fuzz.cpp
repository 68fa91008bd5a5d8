// Fuzz target of what reaches the water-temperature task from outside: the
// first byte chooses, the rest is the input.
//   0: a payload of the data request (client to this unit's server), decoded
//      with its type and handed to its handler as the message table does;
//   1: a payload of the data message (a server to this unit's client);
//   2: the fields of a registration mail (Cmd 122) after its header, as the
//      network client task would mail it, through the task's mail handling;
//   3: a payload of the status message (any peer to either side).
// Every decoded message is handled; what the task cannot use is dropped and
// counted (user data of 256 or more, a temperature outside -20 to 80, NaN),
// and nothing else of it changes; the sanitizers watch the slots. No
// message fabric runs here, so a registration cannot be sent and is
// reported to the network client task as failed.
#include "accessories/t_temp.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t MAX_INPUT = 256;

void check(bool ok)
{
    if (!ok)
        abort();
}

void drain(MBOX m)
{
    while (MSGHEADER* p = L_MBOX_Receive(m))
        H_MEMORY_vFree(p);
}

U32 word(const uint8_t* data, size_t size, size_t at)
{
    U32 u = 0;
    for (size_t i = 0; i < 4; ++i)
        if (at + i < size)
            u |= (U32)data[at + i] << (8 * i);
    return u;
}

// A peer's address, as the fabric puts it in the header.
GMSG_ADDRESS peer()
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, 0x1500A8C0, 50624);
    return a;
}

void message(const GMSG_MAP_INFO& row, const uint8_t* data, size_t size)
{
    // Exact-size copy, so that a read past the message is caught.
    void* copy = malloc(size ? size : 1);
    memcpy(copy, data, size);
    void* value = nullptr;
    int remaining = (int)size, used = 0;
    const G_DATA_TYPE* type = row.pDataType;
    if (type->pfDeserialize(&value, copy, &remaining, &used, type) >= 0 && value != nullptr) {
        GMSG_HEADER header{};
        header.u32MsgId = row.MsgIdType;
        header.SrcAddress = peer();
        GMSG_INFO info{};
        info.pMsgHeader = &header;
        info.pStructMsg = value;
        info.bReceived = TRUE;
        const U32 u32DroppedBefore = T_TEMP_u32DroppedMessages();
        const int nDestinationsBefore = T_TEMP_nNetworkDestinations();
        if (row.MsgIdType == GMSG_ID_TEMP_RECEIVE_DATA) {
            const tempNetworkDataType d = *static_cast<const tempNetworkDataType*>(value);
            const U32 u32Slot = SENSOR_TEMP1 + d.u32UserData / 64;
            const bool bSlot = d.u32UserData < TEMP_USER_DATA_LIMIT;
            check(row.pfHandler(TEMP_MAILBOX, &info, row.pvParam1, row.pvParam2) == TRUE);
            // A reading for a slot is kept and finds the slot's sensor, a
            // number or not (only a usable one is published); one for no
            // slot is dropped.
            check(T_TEMP_u32DroppedMessages() == u32DroppedBefore + (bSlot ? 0u : 1u));
            if (bSlot)
                check(std::memcmp(&T_TEMP_pControl(u32Slot)->fTemperature, &d.fTempCelsius,
                                  sizeof d.fTempCelsius) == 0 &&
                      T_TEMP_bIsSensorPresent(u32Slot));
        } else if (row.MsgIdType == GMSG_ID_STATUS) {
            // A status is only told in the log: nothing is dropped or kept.
            check(row.pfHandler(TEMP_MAILBOX, &info, row.pvParam1, row.pvParam2) == TRUE);
            check(T_TEMP_u32DroppedMessages() == u32DroppedBefore);
            check(T_TEMP_nNetworkDestinations() == nDestinationsBefore);
        } else {
            const tempRequestDataType r = *static_cast<const tempRequestDataType*>(value);
            check(row.pfHandler(TEMP_MAILBOX, &info, row.pvParam1, row.pvParam2) == TRUE);
            check(T_TEMP_u32DroppedMessages() == u32DroppedBefore);
            if (r.registerFlag != 0)
                check(T_TEMP_nNetworkDestinations() >= 1);
        }
        type->pfDeallocate(value, TRUE, type);
    }
    free(copy);
}

void registration(const uint8_t* data, size_t size)
{
    auto* m = static_cast<NETWORK_REGISTER_4DATA_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(NETWORK_REGISTER_4DATA_MESSAGE)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
    m->bRegister = (BOOLEAN)(size > 0 ? data[0] : 0);
    m->u32ServerAddress = word(data, size, 1);
    m->u32Port = word(data, size, 5);
    m->u32UserData = word(data, size, 9);
    m->u32UserDataLocal = word(data, size, 13);
    const bool bSlot = m->u32UserData < TEMP_USER_DATA_LIMIT;
    const bool bRegister = m->bRegister != FALSE;
    const U32 u32Slot = m->u32UserData / 64;
    const U32 u32DroppedBefore = T_TEMP_u32DroppedMessages();
    T_TEMP_vHandleMail(&m->Header.msghdr); // disposes of the mail
    check(T_TEMP_u32DroppedMessages() == u32DroppedBefore + (bSlot ? 0u : 1u));
    for (U32 n = 0; n < 4; ++n)
        check(!T_TEMP_bUsingNetworkServer(n));
    // A registration that could not be sent is reported lost, once.
    int lost = 0;
    while (MSGHEADER* p = L_MBOX_Receive(SLP_CLIENT_MAILBOX)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        check(g->Cmd == CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE);
        const auto* l = reinterpret_cast<const NETWORK_SERVER_CONNECTION_LOST_MESSAGE*>(p);
        check(l->eConnectionLostReason == CONNECTION_LOST_REG_FAILED &&
              l->u32SourceEnum == DIA_TEMP1_SOURCE_LOST + u32Slot);
        ++lost;
        H_MEMORY_vFree(p);
    }
    check(lost == (bSlot && bRegister ? 1 : 0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    H_DATABASE_vInit();
    L_MBOX_DefineSema(TEMP_MAILBOX, SEMA_MBOX_WTEMP);
    H_DATABASE_bUpdateEverythingU32(FCID("SFEF"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("AD02"), 600 * 64, P_NORMAL, D_UNKNOWN, nullptr, 2);
    H_DATABASE_bUpdateEverythingU32(FCID("AD00"), 0, P_NORMAL, D_UNKNOWN, nullptr, 2);
    T_TEMP_vReset();
    T_TEMP_vInit();
    drain(TEMP_MAILBOX);
    drain(SLP_CLIENT_MAILBOX);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > MAX_INPUT)
        return 0;
    switch (data[0] % 4) {
    case 0:
        message(s_TEMP_MsgMapInfo[0], data + 1, size - 1);
        break;
    case 1:
        message(s_TEMP_MsgMapInfo[1], data + 1, size - 1);
        break;
    case 2:
        registration(data + 1, size - 1);
        break;
    default:
        message(s_TEMP_MsgMapInfo[2], data + 1, size - 1);
        break;
    }
    // Whatever came, the task still takes its mails: a registration for
    // data from a peer leaves a table it can still send to.
    drain(TEMP_MAILBOX);
    check(T_TEMP_bSendToNetworkDestinations(SENSOR_TRANSDUCER) == TRUE);
    drain(SLP_CLIENT_MAILBOX);
    return 0;
}
