// Server pings that lie, through the network sonar client's receive path
// with the sonar side's ping pool: the first byte picks the group (and so
// the source) and the imaging transducer keys, the second the client
// states, the rest is the message as the segmented-UDP receive task hands
// it over: a descriptor image of random fields (sample counts, beams,
// frequencies) and as many sample bytes as the input holds. A ping is
// handed on only when its image and samples are all there and fit a
// descriptor, and then with exactly the samples it carried; every
// descriptor comes back to the pool.
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "network/t_net_ping_receive.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_private.h"
#include "sonar/ping/u_ping.h"
#include "store/h_database.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* const s_apcGroups[] = {"239.0.2.20", "239.2.2.20", "239.4.2.20", "239.3.2.20"};

U32 u32Le32(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }

// Takes the processing task's pings; each descriptor goes back to the
// pool. The samples of the last one, checked against what was sent.
U32 u32ReturnAll(const U8* pu8Sent, U32 u32Length)
{
    U32 n = 0;
    while (MSGHEADER* p = L_MBOX_Receive(PROCESS_MAILBOX)) {
        auto* m = (PING_MESSAGE*)p;
        if (m->Header.Cmd == CMD_ID_SONAR_PROCESS_PING) {
            PING_DESCRIPTOR* d = m->pReturnDescriptor;
            const U32 u32Samples = d->u32NumberOfSamples;
            if (u32Samples > PING_MAX_SAMPLES || u32Length < PING_IMAGE_BYTES ||
                u32Samples != u32Le32(pu8Sent + PING_IMAGE_OFS_SAMPLES) ||
                u32Length - PING_IMAGE_BYTES < u32Samples ||
                memcmp(d->pu8RawSonarData, pu8Sent + PING_IMAGE_BYTES, u32Samples) != 0)
                abort();
            L_QUEUE_Put(Q_PING, &d);
            ++n;
        }
        H_MEMORY_vDumpMail(p);
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ERC s_pool = [] {
        t_n_ping::vInitialisePingDescriptorQueue();
        return L_QUEUE_Inquire(Q_PING);
    }();
    if (size < 2)
        return 0;
    T_NET_PING_RECEIVE_vResetState();
    U_PING_vResetState();
    U_PING_vSetSystemState(STATE_NORMAL_RUN);
    U_PING_vSetMSSDeployState(TRUE);
    T_NET_PING_RECEIVE_vHandleNewData(FCID("YST2"), data[0] >> 2 & 1 ? 15 : 0);
    T_NET_PING_RECEIVE_vHandleNewData(FCID("YST3"), data[0] >> 3 & 1 ? 9 : 0);
    for (U32 s = 0; s < NET_PING_SOURCES; ++s)
        U_PING_vSetNetworkClientState(data[1] >> s & 1 ? NETWORK_CLIENT_STATE_CONNECTED : NETWORK_CLIENT_STATE_REGISTER,
                                      s);

    // The body exactly as long as the input's rest: a read past it is seen.
    const U32 u32Length = (U32)(size - 2);
    MSG_SUDP_IN_RECEIVE m{};
    m.Header.Cmd = CMD_ID_SUDP_IN_RECEIVE;
    m.cpMessageBody = (U8*)H_MEMORY_pvMalloc(u32Length == 0 ? 1 : u32Length);
    memcpy(m.cpMessageBody, data + 2, u32Length);
    m.u32MessageLength = u32Length;
    strcpy(m.mcastAddress, s_apcGroups[data[0] & 3]);
    const BOOLEAN bHandedOn = T_NET_PING_RECEIVE_bHandleReceiveSUDP(&m);
    if (m.cpMessageBody != nullptr)
        abort(); // the body is the receive path's to free
    if (u32ReturnAll(data + 2, u32Length) != (bHandedOn ? 1u : 0u))
        abort();
    if (L_QUEUE_Inquire(Q_PING) != s_pool)
        abort();
    return 0;
}
