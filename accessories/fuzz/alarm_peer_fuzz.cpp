// Fuzz target of what other units may send the alarm service: the bytes are
// a payload of the acknowledgement message, decoded with its type and
// handed to its handler as the message table does. Whatever comes, the
// handler reports it handled; a message that clears nothing it should is
// dropped and counted; no slot beyond the alarms is touched (the sanitizers
// watch), and only a valid acknowledgement removes the alarm stored here.
#include "accessories/t_alarm.h"

#include "kernel/h_memory.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t MAX_INPUT = 256;

void check(bool ok)
{
    if (!ok)
        abort();
}

void raise(ALARM_PRIORITY priority)
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = priority;
    T_ALARM_vHandleMail(&m->header.msghdr);
}

// The seed inputs, written by the message's own encoder: acknowledgements
// of the raised alarm, of every alarm and of one past the table, and an
// activation.
void writeSeeds(const char* pcDir)
{
    const struct {
        const char* name;
        NETWORK_ALARM_MESSAGE m;
    } seeds[] = {
        {"ack_arrival", {0, (U32)NAV_ARRIVAL_ALARM}},
        {"ack_every_alarm", {0, 0xFFFFFFFFu}},
        {"ack_past_the_table", {0, (U32)NUMBER_OF_SUPPORTED_ALARMS}},
        {"activate_arrival", {1, (U32)NAV_ARRIVAL_ALARM}},
    };
    for (const auto& seed : seeds) {
        void* out = nullptr;
        int remaining = 0, size = 0;
        NETWORK_ALARM_MESSAGE m = seed.m;
        const int n = DT_NETWORK_ALARM_MESSAGE.pfSerialize(&m, &out, &remaining, &size, &DT_NETWORK_ALARM_MESSAGE);
        if (FILE* f = fopen((std::string(pcDir) + "/" + seed.name).c_str(), "wb")) {
            if (n > 0)
                fwrite(out, 1, (size_t)n, f);
            fclose(f);
        }
        if (out != nullptr)
            H_MEMORY_vFree(out);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    // VONDREL_WRITE_SEEDS=DIR: write the seed inputs into DIR and end.
    if (const char* pcDir = getenv("VONDREL_WRITE_SEEDS")) {
        H_DATABASE_vInit();
        writeSeeds(pcDir);
        exit(0);
    }
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    static const ALARM_TIMER none = {[](TICKS) {}, [] {}};
    T_ALARM_vInstallTimer(&none);
    T_ALARM_vInit();
    T_ALARM_vHandleEvent(SEMA_CLEAR_ALARMS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MAX_INPUT)
        return 0;
    raise(NAV_ARRIVAL_ALARM);
    const GMSG_MAP_INFO& row = s_ALARM_MsgMapInfo[0];
    // Exact-size copy, so that a read past the message is caught.
    void* copy = malloc(size ? size : 1);
    memcpy(copy, data, size);
    void* value = nullptr;
    int remaining = (int)size, used = 0;
    const G_DATA_TYPE* type = row.pDataType;
    const U32 u32DroppedBefore = T_ALARM_u32DroppedPeerMessages();
    if (type->pfDeserialize(&value, copy, &remaining, &used, type) >= 0 && value != nullptr) {
        const NETWORK_ALARM_MESSAGE m = *static_cast<const NETWORK_ALARM_MESSAGE*>(value);
        GMSG_HEADER header{};
        header.u32MsgId = row.MsgIdType;
        GMSG_INFO info{};
        info.pMsgHeader = &header;
        info.pStructMsg = value;
        info.bReceived = TRUE;
        check(row.pfHandler(ALARM_MAILBOX, &info, row.pvParam1, row.pvParam2) == TRUE);
        const bool bAck = m.activate == 0;
        const bool bBad = bAck && m.priority != 0xFFFFFFFFu && m.priority >= (U32)NUMBER_OF_SUPPORTED_ALARMS;
        check(T_ALARM_u32DroppedPeerMessages() == u32DroppedBefore + (bBad ? 1u : 0u));
        const bool bCleared = bAck && m.priority == (U32)NAV_ARRIVAL_ALARM;
        check(T_ALARM_u32ActiveAlarms() == (bCleared ? 0u : 1u));
        type->pfDeallocate(value, TRUE, type);
    }
    free(copy);
    // Without payload the message is not handled, and counted.
    GMSG_INFO none{};
    check(T_ALARM_bHandleDataRecieve(ALARM_MAILBOX, &none, nullptr, nullptr) == FALSE);
    T_ALARM_vHandleEvent(SEMA_CLEAR_ALARMS);
    check(T_ALARM_u32ActiveAlarms() == 0);
    return 0;
}
