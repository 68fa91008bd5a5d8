// The segmented-UDP receive task taking 55,276-byte messages (54 segments)
// on loopback: its cycle reads the segments, checks them, puts them
// together in a fresh block and mails the message; beside it, plain
// recvfrom of the same 54 datagrams into one buffer. Both send the
// datagrams themselves in each iteration, so the difference is the
// receiver's work.
#include "gmsg/gsocket.h"
#include "gmsg/u_gmsg.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "network/t_sudp.h"
#include "network/t_sudp_in.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr U32 kSize = 55276;
// Used both to register and to receive; the two must agree, or the loop would wait on a mailbox
// that gets no message.
constexpr MBOX kClient = 69;

// Builds one message as ready datagrams. Each is full size, the last included, and filled with its
// own index before the header is written over its start. The header carries the message number,
// the segment's index, the segment count and the message size.
std::vector<std::vector<U8>> segments(U32 number)
{
    const U32 parts = T_SUDP_u32PartsOf(kSize);
    std::vector<std::vector<U8>> out;
    for (U32 i = 0; i < parts; ++i) {
        std::vector<U8> d(SUDP_SEGMENT_BYTES, (U8)i);
        const SUDP_SEGMENT_HEADER h = {number, i, parts, kSize};
        T_SUDP_vPutHeader(d.data(), &h);
        out.push_back(d);
    }
    return out;
}

// Asks the socket for the port it is bound to, then puts in the loopback address, since a socket
// bound to any address reports no usable destination.
struct sockaddr_in loopbackTo(int fd)
{
    struct sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, (struct sockaddr*)&sa, &len);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// Sender and receiver share one thread, so the whole message waits in the receiving socket's
// buffer until this returns.
void sendAll(int tx, const std::vector<std::vector<U8>>& segs, const struct sockaddr_in& to)
{
    for (const std::vector<U8>& d : segs)
        sendto(tx, d.data(), d.size(), 0, (const struct sockaddr*)&to, sizeof to);
}

void BM_SudpReceiveAndReassemble(benchmark::State& state)
{
    GSOCKET_vSetInterface("lo");
    T_SUDP_IN_vInitialize();
    MSG_SUDP_IN_REGISTER r{};
    r.Header.Cmd = CMD_ID_SUDP_IN_REGISTER;
    r.doRegister = 1;
    r.mailBox = kClient;
    r.isRaw = 1;
    r.isMultiPacket = 1;
    strcpy(r.mcastAddress, "0.0.0.0");
    T_SUDP_IN_vHandleRegister(&r);
    // The slot is read after registering, because the bench needs that slot's socket to learn
    // which port to send to.
    const int rx = T_SUDP_IN_pGetSlot(0)->readSocket;
    if (rx < 0) {
        state.SkipWithError("no slot");
        return;
    }
    const struct sockaddr_in to = loopbackTo(rx);
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    U32 number = 0;
    for (auto _ : state) {
        // The number rises with each message, so segments of successive messages cannot be taken
        // for one another. Building them is timed here and in the plain benchmark alike.
        sendAll(tx, segments(number++), to);
        MSGHEADER* m = nullptr;
        // One cycle need not complete the message, so cycles repeat until the mail arrives. The
        // limit of 100 turns a lost segment into an error instead of an endless loop.
        for (int cycle = 0; cycle < 100 && m == nullptr; ++cycle) {
            T_SUDP_IN_vDoSelect();
            m = L_MBOX_Receive(kClient);
        }
        if (m == nullptr) {
            state.SkipWithError("no message");
            break;
        }
        // The body is a separate block that only the mail points to, so it is freed first.
        H_MEMORY_vFree(((MSG_SUDP_IN_RECEIVE*)m)->cpMessageBody);
        H_MEMORY_vFree(m);
    }
    close(tx);
    T_SUDP_IN_vInitialize();
    state.SetBytesProcessed((int64_t)state.iterations() * kSize);
}
BENCHMARK(BM_SudpReceiveAndReassemble);

void BM_PlainRecvfrom(benchmark::State& state)
{
    const int rx = socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays zero, so bind picks a free one, which loopbackTo then reads back.
    struct sockaddr_in any{};
    any.sin_family = AF_INET;
    bind(rx, (struct sockaddr*)&any, sizeof any);
    const struct sockaddr_in to = loopbackTo(rx);
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<U8> buffer(SUDP_SEGMENT_BYTES);
    U32 number = 0;
    for (auto _ : state) {
        const std::vector<std::vector<U8>> segs = segments(number++);
        sendAll(tx, segs, to);
        // One blocking call per datagram, each overwriting the same buffer: no header check, no
        // reassembly and no mail.
        for (size_t i = 0; i < segs.size(); ++i) {
            struct sockaddr_in from{};
            socklen_t len = sizeof from;
            if (recvfrom(rx, buffer.data(), buffer.size(), 0, (struct sockaddr*)&from, &len) <= 0) {
                state.SkipWithError("recvfrom failed");
                break;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    close(tx);
    close(rx);
    // Counts message bytes without the segment headers, as the other benchmark does, so the two
    // rates compare directly.
    state.SetBytesProcessed((int64_t)state.iterations() * kSize);
}
BENCHMARK(BM_PlainRecvfrom);

} // namespace

BENCHMARK_MAIN();
