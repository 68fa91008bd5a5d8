// The network sonar client's receive of one 55,276-byte server ping
// (55,000 samples): from the segmented-UDP receive task's whole message
// (Cmd 129) through the field-by-field read into a pooled descriptor to the
// processing task's mail (Cmd 4), the descriptor returned at once; beside
// it a plain memcpy of the same 55,276 bytes, in the same run. The message
// body is made afresh for each ping, as the receive task hands over a new
// block per ping and the client frees it; making it is timed alone too
// (BM_ReceiveTasksMessage: the block, its bytes and its free), so that the
// client's own share is the difference. (Stopping the clock around it
// costs more than it takes.)
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "network/t_net_ping_receive.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_private.h"
#include "sonar/ping/u_ping.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr U32 kSamples = PING_MAX_SAMPLES;
constexpr U32 kBytes = PING_IMAGE_BYTES + kSamples;

std::vector<U8> serverPing()
{
    PING_DESCRIPTOR d{};
    d.Beam = 1;
    d.u8TransmitCycles = 20;
    d.u32SamplePeriodMicroSeconds = 26;
    d.u32TransmitFrequencyHertz = 200000;
    d.u32NumberOfSamples = kSamples;
    std::vector<U8> m(kBytes, 0x5A);
    T_N_PING_CODEC_vEncodeImage(&d, m.data());
    return m;
}

void BM_ServerPingToProcessing(benchmark::State& state)
{
    // The pool is made once: the benchmark runs this function more than once.
    static const bool s_bPool = [] {
        t_n_ping::vInitialisePingDescriptorQueue();
        return true;
    }();
    (void)s_bPool;
    T_NET_PING_RECEIVE_vResetState();
    U_PING_vSetSystemState(STATE_NORMAL_RUN);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, SONAR_SOURCE_2D);
    const std::vector<U8> sent = serverPing();
    for (auto _ : state) {
        MSG_SUDP_IN_RECEIVE m{};
        m.Header.Cmd = CMD_ID_SUDP_IN_RECEIVE;
        m.cpMessageBody = (U8*)H_MEMORY_pvMalloc(kBytes);
        memcpy(m.cpMessageBody, sent.data(), kBytes);
        m.u32MessageLength = kBytes;
        strcpy(m.mcastAddress, "239.0.2.20");
        if (!T_NET_PING_RECEIVE_bHandleReceiveSUDP(&m)) {
            state.SkipWithError("the ping was dropped");
            break;
        }
        MSGHEADER* mail = L_MBOX_Receive(PROCESS_MAILBOX);
        if (mail == nullptr) {
            state.SkipWithError("nothing reached processing");
            break;
        }
        PING_DESCRIPTOR* d = ((PING_MESSAGE*)mail)->pReturnDescriptor;
        benchmark::DoNotOptimize(d->pu8RawSonarData[kSamples - 1]);
        L_QUEUE_Put(Q_PING, &d);
        H_MEMORY_vDumpMail(mail);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}
BENCHMARK(BM_ServerPingToProcessing);

void BM_ReceiveTasksMessage(benchmark::State& state)
{
    const std::vector<U8> sent = serverPing();
    for (auto _ : state) {
        U8* pu8Body = (U8*)H_MEMORY_pvMalloc(kBytes);
        memcpy(pu8Body, sent.data(), kBytes);
        benchmark::DoNotOptimize(pu8Body);
        benchmark::ClobberMemory();
        H_MEMORY_vFree(pu8Body);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}
BENCHMARK(BM_ReceiveTasksMessage);

void BM_MemcpyOfAPing(benchmark::State& state)
{
    const std::vector<U8> sent = serverPing();
    std::vector<U8> copy(kBytes);
    for (auto _ : state) {
        memcpy(copy.data(), sent.data(), kBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}
BENCHMARK(BM_MemcpyOfAPing);

} // namespace

BENCHMARK_MAIN();
