// Fuzz target of the GMSG task and its socket thread: what peers send
// reaches a registered mailbox the way the unit runs it, over loopback.
// Byte 0 picks the road, the rest is what the peer sends:
//   0: bytes on a connection to a stream mailbox, written in up to four
//      pieces (byte 1 says how many), after which the peer stops sending
//      and reads whatever comes back until the unit closes the connection;
//   1: up to four datagrams (two bytes of length each, then the bytes) to a
//      datagram mailbox;
//   2: one block as the segmented-UDP receiver hands an assembled message
//      to the GMSG task.
// The socket thread reads the connection, the messages it completes go to
// the owning task, which hands them to its table; the unit must close
// every connection whose peer has finished, deliver every datagram with
// bytes once, and take every block.
// Every source address in a message header is made 127.0.0.1 before it is
// sent, so that whatever the unit answers stays on this machine. After each
// input a sound message goes the assembled-block way: once the owner has
// handled it, it has handled all that came before.
#include "gmsg/fuzz/fuzz_payload_types.h"
#include "gmsg/gmsg.h"
#include "gmsg/tests/gmsg_endpoint.h"
#include "gmsg/tests/gmsg_net_util.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxInput = 65536; // within the socket buffers
constexpr int kFaultBoundMs = 20000;
constexpr int kMaxDatagrams = 4;

gte::Endpoint* s_pStream = nullptr;
gte::Endpoint* s_pDatagram = nullptr;
std::atomic<unsigned> s_nDatagrams{0};
std::atomic<unsigned> s_nStreamMessages{0};
// The sound message that follows each assembled block, known by its id and
// a token no input can know.
const U32 kMarkerId = GMSG_MAKE_ID(SERVICE_CLASS_QUELLMAR_SONAR, 4);
std::atomic<U64> s_u64Marker{0};
std::atomic<bool> s_bMarkerSeen{false};
U16 s_u16Closed = 0; // a loopback port nobody listens on

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "gmsg_socket: %s\n", what);
        abort();
    }
}

U32 getU32(const U8* p)
{
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
}

// Makes the source address of the header at p 127.0.0.1 at the closed
// port.
void toLoopback(U8* p)
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, gte::loopback(), s_u16Closed);
    GMSG_HEADER h;
    GMSG_vDecodeHeader(p, &h);
    h.SrcAddress = a;
    GMSG_vEncodeHeader(&h, p);
}

// Walks the stream as the reader frames it (a header, then the body it
// announces; a wrong signature or a body above the limit ends the stream)
// and gives every header a loopback source.
void streamToLoopback(std::vector<U8>& b)
{
    size_t at = 0;
    while (at + GMSG_HEADER_SIZE <= b.size()) {
        if (getU32(&b[at + GMSG_OFS_SIGNATURE]) != GMSG_SIGNATURE)
            return;
        const U32 size = getU32(&b[at + GMSG_OFS_SIZE]);
        if (size > GMSG_MAX_RECEIVE_SIZE)
            return;
        toLoopback(&b[at]);
        at += GMSG_HEADER_SIZE + (size_t)size;
    }
}

// Two calls run in the owner's task: the mails it had before are most
// likely handled after them (the deliveries counted are waited for before).
void ownerTurns(gte::Endpoint* e)
{
    e->call([] { return 0; });
    e->call([] { return 0; });
}

void syncStream();

void viaConnection(const uint8_t* data, size_t size)
{
    const int pieces = size > 0 ? 1 + data[0] % 4 : 1;
    std::vector<U8> b(size > 0 ? data + 1 : data, data + size);
    streamToLoopback(b);
    GSOCKET peer{-1};
    check(gt::connectTo(&peer, s_pStream->port()), "connect");
    size_t at = 0;
    for (int i = 0; i < pieces && at < b.size(); ++i) {
        const size_t n = i + 1 == pieces ? b.size() - at : (b.size() - at) / (size_t)(pieces - i);
        // The unit may close the connection before it has all: a message
        // it cannot take ends the connection.
        if (!gt::writeAll(peer.nSocket, b.data() + at, n))
            break;
        at += n;
    }
    shutdown(peer.nSocket, SHUT_WR);
    // Whatever the unit answers is read away until it closes the connection.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFaultBoundMs);
    for (;;) {
        check(std::chrono::steady_clock::now() < end, "the unit kept a finished connection open");
        struct pollfd p = {peer.nSocket, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        U8 buf[4096];
        const ssize_t n = recv(peer.nSocket, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            break;
    }
    close(peer.nSocket);
    syncStream();
}

void viaDatagrams(const uint8_t* data, size_t size)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    check(s >= 0, "datagram socket");
    struct sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = gte::loopback();
    to.sin_port = htons(s_pDatagram->port());
    const unsigned before = s_nDatagrams.load();
    unsigned expected = 0;
    size_t at = 0;
    for (int i = 0; i < kMaxDatagrams && at + 2 <= size; ++i) {
        const size_t n = std::min((size_t)(data[at] | data[at + 1] << 8) % (GMSG_UDP_MAX_PAYLOAD + 1), size - at - 2);
        at += 2;
        check(sendto(s, data + at, n, 0, (struct sockaddr*)&to, sizeof to) == (ssize_t)n, "sendto");
        at += n;
        if (n > 0)
            ++expected;
    }
    close(s);
    check(gte::waitUntil([&] { return s_nDatagrams.load() - before >= expected; }, kFaultBoundMs),
          "a datagram with bytes was not delivered");
    ownerTurns(s_pDatagram);
    check(s_nDatagrams.load() - before == expected, "more deliveries than datagrams");
}

void mailBlock(const U8* bytes, size_t size)
{
    U8* block = size ? (U8*)H_MEMORY_pvMalloc((U32)size) : nullptr;
    if (size)
        memcpy(block, bytes, size);
    auto* m = (MSG_GMSG_NEW_MESSAGE_EXT*)H_MEMORY_pvMalloc(sizeof(MSG_GMSG_NEW_MESSAGE_EXT));
    memset(m, 0, sizeof *m);
    m->Header.Cmd = CMD_ID_GMSG_NEW_MESSAGE_EXT;
    m->Mailbox = s_pStream->mbox();
    m->cpMessageBody = block;
    m->u32MessageLength = (U32)size;
    check(L_MBOX_Send(GMSG_MBOX, &m->Header.msghdr, GMSG_MAIL_PRIORITY, 0) == 0, "mail to the GMSG task");
}

// A sound message mailed to the GMSG task as an assembled block: the owner
// takes its mails in order, so once this one is handled, everything
// delivered before it has been too.
void syncStream()
{
    s_bMarkerSeen = false;
    const U64 u64Marker = s_u64Marker.load() + 1;
    s_u64Marker = u64Marker;
    U32 u32 = 7;
    GMSG_ADDRESS src;
    GMSG_vMakeSocketAddress(&src, gte::loopback(), s_u16Closed);
    GMSG_INFO info;
    check(GMSG_bCompose(&info, &src, nullptr, kMarkerId, &DT_UNSIGNED32, &u32, u64Marker, GMSG_TOKEN_NONE, 0, FALSE,
                        0),
          "compose");
    std::vector<U8> marker(GMSG_HEADER_SIZE + info.pMsgHeader->u32MsgSize);
    GMSG_vEncodeHeader(info.pMsgHeader, marker.data());
    memcpy(marker.data() + GMSG_HEADER_SIZE, info.pRawMsg, info.pMsgHeader->u32MsgSize);
    GMSG_bFree(&info);
    mailBlock(marker.data(), marker.size());
    check(gte::waitUntil([] { return s_bMarkerSeen.load(); }, kFaultBoundMs), "a sound message was not delivered");
}

void viaAssembledBlock(const uint8_t* data, size_t size)
{
    std::vector<U8> b(data, data + size);
    if (b.size() >= (size_t)GMSG_HEADER_SIZE)
        toLoopback(b.data());
    const unsigned before = s_nStreamMessages.load();
    mailBlock(b.data(), b.size());
    syncStream();
    check(s_nStreamMessages.load() - before <= 1, "one block delivered twice");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    gte::startGmsgTasks();
    std::vector<gte::Endpoint::Row> rows;
    for (unsigned i = 0; i < fz::kPayloadTypeCount; ++i)
        rows.push_back({GMSG_MAKE_ID(SERVICE_CLASS_QUELLMAR_SONAR, i + 1), fz::kPayloadTypes[i]});
    s_pStream = new gte::Endpoint(gte::kNavIds, rows);
    s_pDatagram = new gte::Endpoint(gte::kPingIds, {{GMSG_ID_RADAR_RECEIVE_DATA, nullptr}});
    for (gte::Endpoint* e : {s_pStream, s_pDatagram})
        e->setRecording(false);
    s_pStream->setHandler([](MBOX, GMSG_INFO* info) {
        const GMSG_HEADER* h = info->pMsgHeader;
        if (h->u32MsgId == kMarkerId && h->u64Token == s_u64Marker.load())
            s_bMarkerSeen = true;
        else
            ++s_nStreamMessages;
        return TRUE;
    });
    s_pDatagram->setHandler([](MBOX, GMSG_INFO*) {
        ++s_nDatagrams;
        return TRUE;
    });
    check(s_pStream->registerMailbox(gte::freePort()), "register the stream mailbox");
    check(s_pDatagram->registerMailbox(gte::freePort(), true), "register the datagram mailbox");
    s_u16Closed = gte::freePort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;

    switch (data[0] % 3) {
    case 0:
        viaConnection(data + 1, size - 1);
        break;
    case 1:
        viaDatagrams(data + 1, size - 1);
        break;
    default:
        viaAssembledBlock(data + 1, size - 1);
        break;
    }
    return 0;
}
