// The segmented-UDP tasks in this process on the loopback interface: the
// segment codec and its checks, the sender's datagrams, the receive task's
// reassembly fed segment by segment, its slots, and its drops.
#include "gmsg/gsocket.h"
#include "gmsg/u_gmsg.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "network/t_sudp.h"
#include "network/t_sudp_in.h"
#include "network/t_sudp_out.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Registrations built here name this mailbox, and drain() reads it by default, so a raw slot's
// messages end up in the tests' hands.
constexpr MBOX CLIENT_MAILBOX = 69;

// The size takes part so that messages of different lengths differ from their first byte on: byte
// 0 is 0 for 1024 bytes and 1 for 1025. Byte 3 of the latter is (21 + 1025) & 0xFF = 22.
U8 patternByte(U32 i, U32 size) { return (U8)((i * 7 + size) & 0xFF); }

// The content follows from the size alone, so a test can rebuild what it expects from the total in
// a received header.
std::vector<U8> message(U32 size)
{
    std::vector<U8> m(size);
    for (U32 i = 0; i < size; ++i)
        m[i] = patternByte(i, size);
    return m;
}

// Segment index of message number of a message, with the part count and
// total size given (a lying header) or the sender's.
std::vector<U8> segment(const std::vector<U8>& msg, U32 number, U32 index, U32 parts, U32 total)
{
    // The filler differs from zero, so padding taken for payload would show. Part 2 of a 3000-byte
    // message starts at 2048, carries 952 bytes and leaves 72 of filler.
    std::vector<U8> d(SUDP_SEGMENT_BYTES, 0xEE);
    const SUDP_SEGMENT_HEADER h = {number, index, parts, total};
    T_SUDP_vPutHeader(d.data(), &h);
    // The header may claim an index past the real message. Part 3 of 3000 bytes would start at
    // 3072, so nothing is copied and the segment holds just its header and filler.
    const size_t from = (size_t)index * SUDP_PAYLOAD_BYTES;
    if (from < msg.size())
        memcpy(d.data() + SUDP_HEADER_BYTES, msg.data() + from, std::min<size_t>(SUDP_PAYLOAD_BYTES, msg.size() - from));
    return d;
}

// The honest form: part count and total size are derived from the message itself.
std::vector<U8> segment(const std::vector<U8>& msg, U32 number, U32 index)
{
    return segment(msg, number, index, T_SUDP_u32PartsOf((U32)msg.size()), (U32)msg.size());
}

// A copy of one delivered message, independent of the blocks it came in. Port and group are filled
// just for the raw command; for others they keep their defaults.
struct Delivered {
    U32 cmd = 0;
    std::vector<U8> bytes;
    U32 port = 0;
    std::string group;
};

// Reads until the mailbox gives null and returns the messages in the order received. The receiver
// owns both blocks, the body and the message, so both are freed here; otherwise repeated tests
// would use up the pool.
std::vector<Delivered> drain(MBOX mbox = CLIENT_MAILBOX)
{
    std::vector<Delivered> out;
    while (MSGHEADER* m = L_MBOX_Receive(mbox)) {
        Delivered d;
        d.cmd = ((GENERIC_MESSAGE*)m)->Cmd;
        if (d.cmd == CMD_ID_SUDP_IN_RECEIVE) {
            auto* r = (MSG_SUDP_IN_RECEIVE*)m;
            d.bytes.assign(r->cpMessageBody, r->cpMessageBody + r->u32MessageLength);
            d.port = r->u32Port;
            // The length is bounded by the field, so a group text that fills it without a NUL is
            // not read past its end.
            d.group.assign(r->mcastAddress, strnlen(r->mcastAddress, sizeof r->mcastAddress));
            // The body is a block of its own and has to go first, because its pointer lives in the
            // message that is freed below.
            H_MEMORY_vFree(r->cpMessageBody);
        } else if (d.cmd == CMD_ID_GMSG_NEW_MESSAGE_EXT) {
            auto* r = (MSG_GMSG_NEW_MESSAGE_EXT*)m;
            const U8* p = (const U8*)r->cpMessageBody;
            d.bytes.assign(p, p + r->u32MessageLength);
            H_MEMORY_vFree(r->cpMessageBody);
        }
        H_MEMORY_vFree(m);
        out.push_back(d);
    }
    return out;
}

// The defaults ask for a raw slot, which delivers to the client mailbox, with reassembly of
// several segments. Zeroing the structure first leaves the fields not set here at zero.
MSG_SUDP_IN_REGISTER registration(U32 doRegister, U32 port, const char* group, U32 raw = 1, U32 multi = 1)
{
    MSG_SUDP_IN_REGISTER r{};
    r.Header.Cmd = CMD_ID_SUDP_IN_REGISTER;
    r.doRegister = doRegister;
    r.port = port;
    r.mailBox = CLIENT_MAILBOX;
    r.isRaw = raw;
    r.isMultiPacket = multi;
    // strncpy writes no NUL when the text fills the field, so a group given here has to be at most
    // 15 characters long to be terminated.
    strncpy(r.mcastAddress, group, sizeof r.mcastAddress);
    return r;
}

// After a bind to port 0 the kernel has chosen the number, and getsockname is the way to learn it.
// The result is in host order.
U32 boundPort(int fd)
{
    struct sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, (struct sockaddr*)&sa, &len);
    return ntohs(sa.sin_port);
}

// A UDP port free right now.
U32 freeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The address and port are both zero, so the kernel picks a port that is unused on the local
    // addresses.
    bind(fd, (struct sockaddr*)&sa, sizeof sa);
    const U32 port = boundPort(fd);
    close(fd);
    return port;
}

// The slots belong to the receive task's module and outlive a test, so they are reset on both
// sides of each one. The drop counters are compared as differences by the tests, not as absolute
// values.
class Sudp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interface is set before any slot is opened, so group joins made by a test go to
        // loopback.
        GSOCKET_vSetInterface("lo");
        T_SUDP_IN_vInitialize();
        drain();
    }
    void TearDown() override
    {
        T_SUDP_IN_vInitialize();
        drain();
        // The interface setting is shared by the whole program, so it is cleared again for tests
        // outside this fixture.
        GSOCKET_vSetInterface(nullptr);
    }
    // Opens slot 0 without a group on a free port.
    U32 openPlainSlot(U32 raw = 1, U32 multi = 1)
    {
        const MSG_SUDP_IN_REGISTER r = registration(1, 0, "0.0.0.0", raw, multi);
        T_SUDP_IN_vHandleRegister(&r);
        EXPECT_GE(T_SUDP_IN_pGetSlot(0)->readSocket, 0);
        return 0;
    }
    // Hands the bytes to slot 0 as if they had just been read from its socket. Without the network
    // in between, order, duplicates and losses are exactly what the test states.
    void feed(const std::vector<U8>& d) { T_SUDP_IN_vProcessPacket(0, d.data(), (int)d.size()); }
};

// ---- The segment ----

TEST(SudpSegment, HeaderIsFourLittleEndianWordsAndPartsCoverTheMessage)
{
    U8 b[SUDP_HEADER_BYTES];
    // Each word's lowest byte is its smallest number, so the little-endian layout yields the bytes
    // 1 to 16 in sequence. A swapped byte or field breaks the run.
    const SUDP_SEGMENT_HEADER h = {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D};
    T_SUDP_vPutHeader(b, &h);
    for (U32 i = 0; i < SUDP_HEADER_BYTES; ++i)
        EXPECT_EQ(b[i], i + 1) << i;
    SUDP_SEGMENT_HEADER back{};
    T_SUDP_vGetHeader(b, &back);
    EXPECT_EQ(back.messageTotalSize, 0x100F0E0Du);
    // The count is the size divided by 1024, rounded up. 55276 is 53 * 1024 + 1004, hence 54
    // parts; 959488 is exactly 937 * 1024 and needs no extra part.
    const U32 sizes[][2] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {55276, 54}, {959488, 937}};
    for (const auto& s : sizes)
        EXPECT_EQ(T_SUDP_u32PartsOf(s[0]), s[1]) << s[0];
}

TEST(SudpSegment, OnlyHeadersThatNeedExactlyTheirPartsFit)
{
    // A header fits when the index is below the part count, the count is what the total needs, and
    // it is at most 937. Two parts for 1024 bytes are one too many and for 2049 one too few. The
    // last row is large enough to wrap 32-bit arithmetic.
    struct Case {
        U32 index, parts, total;
        bool fits;
    } cases[] = {
        {0, 1, 1, true},        {0, 1, 1024, true},      {0, 2, 1025, true},     {1, 2, 2048, true},
        {936, 937, 959488, true}, {0, 0, 0, false},      {0, 938, 960000, false}, {2, 2, 2048, false},
        {0, 2, 1024, false},    {0, 2, 2049, false},     {0, 1, 0, false},       {0, 0xFFFFFFFF, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        const SUDP_SEGMENT_HEADER h = {5, c.index, c.parts, c.total};
        EXPECT_EQ(T_SUDP_bHeaderFits(&h), c.fits ? TRUE : FALSE) << c.index << " " << c.parts << " " << c.total;
    }
}

// ---- The sender ----

TEST(SudpSend, EveryDatagramIs1040BytesUnderOneCounterAndAnEmptyMessageSendsNothing)
{
    const int rx = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(rx, (struct sockaddr*)&to, sizeof to), 0);
    // The bind used port 0, so the address is completed with the real port before it serves as the
    // destination.
    to.sin_port = htons((U16)boundPort(rx));
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    // With a time limit, a datagram that does not come fails the test instead of hanging it.
    struct timeval tv = {2, 0};
    setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    for (U32 size : {1u, 1024u, 0u, 1025u}) {
        auto* m = (MSG_SUDP_OUT_SEND*)H_MEMORY_pvMalloc(sizeof(MSG_SUDP_OUT_SEND));
        memset(m, 0, sizeof *m);
        m->Header.Cmd = CMD_ID_SUDP_OUT_SEND;
        // The empty message still gets a block, so its send has something to give back like the
        // others.
        m->ucpMessage = (U8*)H_MEMORY_pvMalloc(size ? size : 1);
        const std::vector<U8> bytes = message(size);
        if (size)
            memcpy(m->ucpMessage, bytes.data(), size);
        m->u32MessageLength = size;
        // The address is passed in network order but the port in host order.
        m->u32Address = to.sin_addr.s_addr;
        m->u32Port = ntohs(to.sin_port);
        m->u32MultiPacket = 1;
        // The handler is called directly, without the task. It releases the body and clears the
        // pointer, while the message block itself stays with the caller, who frees it below.
        T_SUDP_OUT_vHandleSend(m, tx);
        EXPECT_EQ(m->ucpMessage, nullptr); // the block went back with the send
        H_MEMORY_vFree(m);
    }
    // 1 byte: one segment (number n, the counter's value on entry, which
    // other sends in this program may have moved on); 1024: one (n + 1);
    // empty: none, but the number moves on (n + 2); 1025: two (n + 3), the
    // second with one byte.
    const U32 expect[][4] = {{0, 0, 1, 1}, {1, 0, 1, 1024}, {3, 0, 2, 1025}, {3, 1, 2, 1025}};
    // Numbers are checked relative to the first one received. The subtraction is unsigned, so it
    // also holds if the counter wraps between two messages.
    U32 first = 0;
    for (const auto& e : expect) {
        U8 d[2000];
        const ssize_t n = recv(rx, d, sizeof d, 0);
        ASSERT_EQ(n, (ssize_t)SUDP_SEGMENT_BYTES);
        SUDP_SEGMENT_HEADER h;
        T_SUDP_vGetHeader(d, &h);
        if (&e == &expect[0])
            first = h.messageSequenceNumber;
        EXPECT_EQ(h.messageSequenceNumber - first, e[0]);
        EXPECT_EQ(h.messagePartSequenceNumber, e[1]);
        EXPECT_EQ(h.messageTotalPartsCount, e[2]);
        EXPECT_EQ(h.messageTotalSize, e[3]);
        const std::vector<U8> m = message(e[3]);
        const U32 from = e[1] * SUDP_PAYLOAD_BYTES;
        // For part 1 of 1025 bytes, from is 1024 and a single byte is left to compare. The padding
        // behind it is not checked.
        const U32 len = std::min<U32>(SUDP_PAYLOAD_BYTES, e[3] - from);
        EXPECT_EQ(memcmp(d + SUDP_HEADER_BYTES, m.data() + from, len), 0);
    }
    U8 d[2000];
    // All sends have already returned, so a short wait is enough to see that nothing further is
    // queued, such as a datagram for the empty message.
    struct timeval shortWait = {0, 100000};
    setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
    EXPECT_LT(recv(rx, d, sizeof d, 0), 0) << "more datagrams than segments";
    close(rx);
    close(tx);
}

// ---- Reassembly ----

TEST_F(Sudp, SegmentsInAnyOrderAfterTheFirstMakeOneMessageAndAMissedStartLosesIt)
{
    // Part 0 opens a message, and a later part with none open is discarded. In "1,0,2" part 1 is
    // gone by the time 0 opens it, so a hole remains. Completion needs distinct parts: 0, 1, 1 are
    // three arrivals but part 2 is missing.
    struct Case {
        const char* name;
        std::vector<std::pair<U32, U32>> segments; // number, index
        std::vector<U32> delivered;                // numbers of whole messages
    } cases[] = {
        {"0,1,2", {{7, 0}, {7, 1}, {7, 2}}, {7}},
        {"0,2,1", {{7, 0}, {7, 2}, {7, 1}}, {7}},
        {"1,0,2", {{7, 1}, {7, 0}, {7, 2}}, {}},
        {"duplicates are ignored", {{7, 0}, {7, 1}, {7, 1}, {7, 2}, {7, 2}}, {7}},
        {"a duplicate never completes", {{7, 0}, {7, 1}, {7, 1}}, {}},
        {"first segment of 8 ends 7", {{7, 0}, {7, 1}, {8, 0}, {8, 1}, {8, 2}}, {8}},
        {"later segment of 8 loses both", {{7, 0}, {7, 1}, {8, 1}, {8, 0}, {8, 2}}, {}},
    };
    // 2100 bytes make three parts, the last holding 52 bytes.
    const std::vector<U8> msg = message(2100);
    for (const Case& c : cases) {
        // Each case starts from an empty table, so a message left half received by one case cannot
        // affect the next.
        T_SUDP_IN_vInitialize();
        openPlainSlot();
        for (const auto& s : c.segments)
            feed(segment(msg, s.first, s.second));
        const std::vector<Delivered> got = drain();
        ASSERT_EQ(got.size(), c.delivered.size()) << c.name;
        for (const Delivered& d : got) {
            EXPECT_EQ(d.cmd, (U32)CMD_ID_SUDP_IN_RECEIVE) << c.name;
            EXPECT_EQ(d.bytes, msg) << c.name;
        }
    }
}

TEST_F(Sudp, LyingHeadersAreDroppedBeforeAnythingIsTakenAndAMessageMustKeepItsShape)
{
    openPlainSlot();
    // 3000 bytes make three parts. Each lie below breaks one rule: 3073 bytes would need four
    // parts, and 2048 need just two.
    const std::vector<U8> msg = message(3000);
    const U32 headerBefore = T_SUDP_IN_u32Dropped(SUDP_DROP_HEADER);
    feed(segment(msg, 1, 0, 0, 0));          // no parts
    feed(segment(msg, 1, 0, 938, 960000));   // more than the largest block
    feed(segment(msg, 1, 0, 3, 3073));       // more bytes than parts
    feed(segment(msg, 1, 0, 3, 2048));       // fewer bytes than parts
    feed(segment(msg, 1, 3, 3, 3000));       // index past the parts
    EXPECT_EQ(T_SUDP_IN_u32Dropped(SUDP_DROP_HEADER) - headerBefore, 5u);
    // The slot has not left its start state and holds no buffer, so a false total cannot cost a
    // memory block.
    EXPECT_EQ(T_SUDP_IN_pGetSlot(0)->state, SUDP_RECEIVE_WAIT_START);
    EXPECT_EQ(T_SUDP_IN_pGetSlot(0)->messageBuffer, nullptr);

    // Same number, another part count: the message it would join is lost,
    // and the good one that follows arrives whole.
    const U32 mismatchBefore = T_SUDP_IN_u32Dropped(SUDP_DROP_MISMATCH);
    // 3500 bytes do need four parts, so the second header is consistent in itself and passes the
    // header check. It is refused because message 2 was opened with three parts and 3000 bytes.
    feed(segment(msg, 2, 0));
    feed(segment(msg, 2, 1, 4, 3500));
    EXPECT_EQ(T_SUDP_IN_u32Dropped(SUDP_DROP_MISMATCH) - mismatchBefore, 1u);
    // The open message was given up at the mismatch, so this part finds nothing to join and
    // nothing is delivered.
    feed(segment(msg, 2, 2));
    EXPECT_TRUE(drain().empty());
    for (U32 i : {0u, 2u, 1u})
        feed(segment(msg, 3, i));
    const std::vector<Delivered> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, msg);
}

TEST_F(Sudp, WrongSizedDatagramsAreDroppedAndCountedWithFewLines)
{
    openPlainSlot();
    const U32 before = T_SUDP_IN_u32Dropped(SUDP_DROP_SIZE);
    std::vector<U8> d(1100, 0);
    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    // Both sizes are below the 1040 of a segment, 1039 by one byte. The zeroed content plays no
    // part, as the size alone decides.
    for (int i = 0; i < 100000; ++i)
        T_SUDP_IN_vProcessPacket(0, d.data(), i % 2 ? 1039 : 1000);
    // The cast rounds down, so a run of 1.9 seconds counts as 1. The limit below adds two to cover
    // that fraction and the second at the start.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(T_SUDP_IN_u32Dropped(SUDP_DROP_SIZE) - before, 100000u);
    size_t lines = 0;
    for (size_t at = out.find("got wrong sized packet"); at != std::string::npos;
         at = out.find("got wrong sized packet", at + 1))
        ++lines;
    // Once a second at most (a line of an earlier test may still hold the
    // second this one starts in).
    EXPECT_LE(lines, (size_t)seconds + 2);
    EXPECT_TRUE(drain().empty());
}

TEST_F(Sudp, AfterAHundredThousandLyingSegmentsAGoodMessageArrivesAndFewLinesWereLogged)
{
    openPlainSlot();
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(113);
    // Choosing from short lists of edge values, with a random one mixed in, gives headers that are
    // partly right far more often than plain random words would.
    const auto pick = [&](std::initializer_list<U32> values) {
        return *(values.begin() + random() % values.size());
    };
    // The causes are summed, since which one a given datagram counts under depends on the random
    // draw.
    U32 dropsBefore = 0;
    for (int c = 0; c < SUDP_DROP_CAUSES; ++c)
        dropsBefore += T_SUDP_IN_u32Dropped((SUDP_DROP_CAUSE)c);
    std::vector<U8> d(SUDP_SEGMENT_BYTES);
    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i) {
        const SUDP_SEGMENT_HEADER h = {pick({0, 1, 2, 0x80000001u, (U32)random()}), pick({0, 1, 2, 3, 936, (U32)random()}),
                                       pick({0, 1, 2, 3, 937, 938, 0xFFFFFFFF}),
                                       pick({0, 1, 1024, 1025, 2048, 3000, 959488, 0xFFFFFFFF, (U32)random()})};
        T_SUDP_vPutHeader(d.data(), &h);
        // Two of the four choices are the full segment size, so about half the datagrams get as
        // far as the header check and the rest fall to their size.
        T_SUDP_IN_vProcessPacket(0, d.data(), pick({SUDP_SEGMENT_BYTES, SUDP_SEGMENT_BYTES, 16, 1039}));
        // Some draws are valid by chance: index 0 of 1 part with 1 or 1024 bytes is a whole
        // message. Regular draining keeps these from piling up in the mailbox and holding blocks.
        if (i % 1000 == 0)
            drain();
    }
    drain();
    // What the noise delivered has been drained, so the good message should be the single one
    // found. Its number is not among the fixed choices above, and its part 0 ends whatever message
    // is still open.
    const std::vector<U8> msg = message(3000);
    for (U32 i : {0u, 2u, 1u})
        feed(segment(msg, 0x90000000u, i));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::vector<Delivered> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, msg);
    U32 drops = 0;
    for (int c = 0; c < SUDP_DROP_CAUSES; ++c)
        drops += T_SUDP_IN_u32Dropped((SUDP_DROP_CAUSE)c);
    // Wrong sizes alone account for about half of the 100000; the header combinations that do not
    // fit bring the sum clearly above that.
    EXPECT_GT(drops - dropsBefore, 50000u);
    size_t lines = 0;
    for (size_t at = out.find("sudpReceive"); at != std::string::npos; at = out.find("sudpReceive", at + 1))
        ++lines;
    // At most one line a second per cause, and one saying how many went
    // unlogged before it.
    EXPECT_LE(lines, 2 * SUDP_DROP_CAUSES * ((size_t)seconds + 2));
}

TEST_F(Sudp, WithNoBlockFreeTheMessageIsDroppedAndTheNextOneArrives)
{
    openPlainSlot();
    // Take every block of the largest partition, the only one that holds a
    // message of 937 parts.
    std::vector<void*> held;
    // The variant that does not wait returns null once the partition is empty, which ends the
    // loop.
    while (void* p = H_MEMORY_pvMallocNoWait(960000))
        held.push_back(p);
    ASSERT_FALSE(held.empty());
    // This is the largest message a header may announce, 937 full parts.
    const std::vector<U8> msg = message(959488);
    const U32 before = T_SUDP_IN_u32Dropped(SUDP_DROP_NO_MEMORY);
    for (U32 i = 0; i < 937; ++i)
        feed(segment(msg, 1, i));
    // One drop for 937 segments: the count is per message, at the point where its block cannot be
    // had, and the parts that follow do not add to it.
    EXPECT_EQ(T_SUDP_IN_u32Dropped(SUDP_DROP_NO_MEMORY) - before, 1u);
    EXPECT_TRUE(drain().empty());
    // The blocks go back before the second message, whose first part needs one of them.
    for (void* p : held)
        H_MEMORY_vFree(p);
    for (U32 i = 0; i < 937; ++i)
        feed(segment(msg, 2, i));
    const std::vector<Delivered> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, msg);
}

TEST_F(Sudp, AGmsgSlotHandsTheMessageToTheGmsgTaskAndASingleDatagramSlotEachDatagram)
{
    // The fixture empties the client mailbox but not this one, so messages left from elsewhere are
    // removed first.
    drain(GMSG_MBOX);
    // With raw off, the whole message goes to the GMSG mailbox under another command, not to the
    // mailbox named in the registration.
    openPlainSlot(0, 1);
    const std::vector<U8> msg = message(1500);
    feed(segment(msg, 4, 0));
    feed(segment(msg, 4, 1));
    std::vector<Delivered> got = drain(GMSG_MBOX);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cmd, (U32)CMD_ID_GMSG_NEW_MESSAGE_EXT);
    EXPECT_EQ(got[0].bytes, msg);

    // Frees slot 0, so that the next registration lands there with its other settings.
    T_SUDP_IN_vInitialize();
    openPlainSlot(1, 0);
    // With multi off, the bytes are taken as they are: no header is read and the segment size is
    // not demanded, so 77 bytes arrive as 77.
    T_SUDP_IN_vProcessPacket(0, msg.data(), 77);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, std::vector<U8>(msg.begin(), msg.begin() + 77));
}

// ---- Slots ----

TEST_F(Sudp, AnEleventhSlotAndAnOverlongGroupTextAreRefused)
{
    // Each registration has its own port, because one that repeats a port would be matched to an
    // existing slot instead of asking for a new one.
    for (int i = 0; i < 11; ++i) {
        const MSG_SUDP_IN_REGISTER r = registration(1, freeUdpPort(), "0.0.0.0");
        T_SUDP_IN_vHandleRegister(&r);
    }
    std::vector<int> sockets;
    for (U32 s = 0; s < SUDP_IN_SLOTS; ++s) {
        EXPECT_GE(T_SUDP_IN_pGetSlot(s)->readSocket, 0) << s;
        sockets.push_back(T_SUDP_IN_pGetSlot(s)->readSocket);
    }
    // The eleventh took no socket: every slot kept its own.
    std::sort(sockets.begin(), sockets.end());
    // In sorted order equal descriptors would be neighbours, and unique would return a position
    // before the end.
    EXPECT_EQ(std::unique(sockets.begin(), sockets.end()), sockets.end());
    T_SUDP_IN_vInitialize();
    MSG_SUDP_IN_REGISTER r = registration(1, 0, "");
    // The copy fills the field to its last byte and bypasses strncpy, so the handler meets a text
    // without a NUL. It must refuse it before opening a socket, and slot 0 stays at -1.
    memcpy(r.mcastAddress, "239.255.255.2500", 16); // 16 characters, no end
    T_SUDP_IN_vHandleRegister(&r);
    EXPECT_EQ(T_SUDP_IN_pGetSlot(0)->readSocket, -1);
    r = registration(1, 0, "239.255.255.250"); // 15 and the NUL
    T_SUDP_IN_vHandleRegister(&r);
    EXPECT_GE(T_SUDP_IN_pGetSlot(0)->readSocket, 0);
}

TEST_F(Sudp, AJoinedGroupIsKeptAndAnotherGroupOnItsPortReplacesIt)
{
    const U32 port = freeUdpPort();
    MSG_SUDP_IN_REGISTER r = registration(1, port, "239.77.1.1");
    T_SUDP_IN_vHandleRegister(&r);
    const sudpReceiverContextType* slot = T_SUDP_IN_pGetSlot(0);
    ASSERT_GE(slot->readSocket, 0);
    // 0 means the group is joined, and -1 that the join is still to be made.
    ASSERT_EQ(slot->s32Registered, 0);
    // Kept to show that registering the same port and group again leaves the socket open rather
    // than replacing it, which would interrupt reception.
    const int fd = slot->readSocket;
    T_SUDP_IN_vHandleRegister(&r);
    EXPECT_EQ(T_SUDP_IN_pGetSlot(0)->readSocket, fd);
    EXPECT_EQ(T_SUDP_IN_pGetSlot(1)->readSocket, -1);

    // The port matches slot 0 but the group does not, so the slot is taken over and no second one
    // is opened for the port.
    r = registration(1, port, "239.77.1.2");
    T_SUDP_IN_vHandleRegister(&r);
    EXPECT_STREQ(T_SUDP_IN_pGetSlot(0)->mcastAddress, "239.77.1.2");
    EXPECT_EQ(T_SUDP_IN_pGetSlot(0)->port, (int)port);
    EXPECT_EQ(T_SUDP_IN_pGetSlot(1)->readSocket, -1);

    // The port is 0 here, so the slot to close is found by its group.
    r = registration(0, 0, "239.77.1.2");
    T_SUDP_IN_vHandleRegister(&r);
    EXPECT_EQ(T_SUDP_IN_pGetSlot(0)->readSocket, -1);
}

TEST_F(Sudp, AfterAMulticastResetTheNextCycleJoinsAgainAndSegmentsStillArrive)
{
    const U32 port = freeUdpPort();
    const MSG_SUDP_IN_REGISTER r = registration(1, port, "239.77.2.1");
    T_SUDP_IN_vHandleRegister(&r);
    ASSERT_EQ(T_SUDP_IN_pGetSlot(0)->s32Registered, 0);
    // The message is on the heap because it passes to the mailbox; the test does not touch or free
    // it after the send.
    auto* reset = (GENERIC_MESSAGE*)H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
    memset(reset, 0, sizeof *reset);
    reset->Cmd = CMD_ID_SUDP_IN_MULTICAST_RESET;
    ASSERT_EQ(L_MBOX_Send(SUDP_IN_MBOX, &reset->msghdr, 3, 0), 0);
    T_SUDP_IN_vDoSelect(); // takes the mail
    // The reset marks the slot as not joined but keeps its socket. The join itself is left to the
    // next cycle.
    EXPECT_EQ(T_SUDP_IN_pGetSlot(0)->s32Registered, -1);
    // The join drops the membership the socket still holds first; joining
    // on top of it would be refused.
    T_SUDP_IN_vDoSelect();
    EXPECT_EQ(T_SUDP_IN_pGetSlot(0)->s32Registered, 0);

    // A datagram of 1100 bytes is read as its first 1040.
    const std::vector<U8> msg = message(900);
    std::vector<U8> d = segment(msg, 1, 0);
    d.resize(1100, 0x11);
    // The datagram goes to the loopback address, not to the group, so it tests that the slot's
    // socket still reads after the reset; the join is checked by the state above.
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((U16)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(tx, d.data(), d.size(), 0, (struct sockaddr*)&to, sizeof to), (ssize_t)d.size());
    close(tx);
    std::vector<Delivered> got;
    // A cycle may end before the datagram is taken, so several are allowed; the loop stops at the
    // first delivery.
    for (int i = 0; i < 50 && got.empty(); ++i) {
        T_SUDP_IN_vDoSelect();
        got = drain();
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, msg);
    // Port and group are those of the slot's registration. The group is reported even though the
    // datagram was sent to the loopback address.
    EXPECT_EQ(got[0].port, port);
    EXPECT_EQ(got[0].group, "239.77.2.1");
}

} // namespace
