// The unit's link module against the simulated remote's codec over a
// loopback TCP connection, and encrypted sends from several threads at once.
#include "trolling/t_stevrin_rx.h"
#include "trolling/tests/stevrin_test_util.h"
#include "trolling/u_stevrincrypt.h"

#include "kernel/h_memory.h"
#include "store/h_database.h"
#include "testing/t_stevrin_peer.h"
#include "util/u_aes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using st::Bytes;

// A limit for receiving one whole message, not a delay: a read returns as soon as the message is
// complete.
constexpr int WAIT_MS = 20000;

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into a FALSE result instead of a signal that would end the test program.
bool sendAll(int fd, const Bytes& b)
{
    size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// Reads until one whole message is in the stream.
bool readMessage(int fd, Bytes& stream, GMSG_HEADER* h, Bytes* payload)
{
    // One deadline covers the whole message, so data that trickles in cannot extend the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    // The stream is tried before the socket, because an earlier recv may already have brought the
    // next message. Bytes beyond the first message stay in the stream for the next call.
    while (!vt::StevrinPeer::unframe(stream, h, payload)) {
        const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                             end - std::chrono::steady_clock::now())
                             .count();
        // Has to come before poll, for which a negative time-out means waiting without end.
        if (left <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            return false;
        U8 buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // 0 means the other end closed the connection, so the message can no longer be completed.
        if (n <= 0)
            return false;
        stream.insert(stream.end(), buf, buf + n);
    }
    return true;
}

// A connected pair on the loopback interface: the unit's end and the remote's.
struct Connection {
    // Stays -1 when any step of the set-up fails; each test checks it before going on.
    int unit = -1;
    int remote = -1;
    Bytes unitStream, remoteStream;
    Connection()
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at 0, so the system picks a free one and getsockname reads it back for
        // connect. Runs side by side therefore do not compete for a port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener, (sockaddr*)&a, sizeof a) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, (sockaddr*)&a, &len) != 0) {
            close(listener);
            return;
        }
        remote = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The connection completes in the listener's backlog before accept is called, so one
        // thread can open both ends.
        if (connect(remote, (sockaddr*)&a, sizeof a) == 0)
            unit = accept(listener, nullptr, nullptr);
        // The accepted pair does not need the listener any more.
        close(listener);
    }
    ~Connection()
    {
        if (unit >= 0)
            close(unit);
        if (remote >= 0)
            close(remote);
    }
};

// The unit's answers go out on this connection, as the link's mailbox
// would send them.
Connection* s_unitSide = nullptr;

// Builds a message as it appears on the wire, header first and payload after it. An empty result
// means that composing failed.
Bytes unitMessage(U32 u32MsgId, const G_DATA_TYPE* pType, void* pvData, U64 u64Token)
{
    GMSG_INFO info;
    memset(&info, 0, sizeof info);
    if (!GMSG_bCompose(&info, nullptr, nullptr, u32MsgId, pType, pvData, u64Token, GMSG_TOKEN_NONE, 0, FALSE, 0))
        return Bytes();
    Bytes out(GMSG_HEADER_SIZE);
    GMSG_vEncodeHeader(info.pMsgHeader, out.data());
    const U8* raw = (const U8*)info.pRawMsg;
    // u32MsgSize counts the payload alone, without the header.
    out.insert(out.end(), raw, raw + info.pMsgHeader->u32MsgSize);
    // Both parts have been copied into the result by now, so the composed message can go.
    GMSG_bFree(&info);
    return out;
}

// Stands in for the link's send. Mailbox and address are ignored, since there is just one
// connection; without one the send fails.
BOOLEAN sendOnConnection(MBOX, const GMSG_ADDRESS*, U32 eMsgId, const G_DATA_TYPE* pType, void* pData, U64 token)
{
    const Bytes b = unitMessage(eMsgId, pType, pData, token);
    return !b.empty() && s_unitSide && sendAll(s_unitSide->unit, b) ? TRUE : FALSE;
}

BOOLEAN starting(void)
{
    return TRUE;
}
void nothing(void) {}
U32 language(void)
{
    return 0;
}
// The four entries not given here are null, as in the defaults.
const STEVRIN_LINK_CALLS s_calls = {starting, nothing, nothing, language, sendOnConnection};

// The unit receives one message through its table: decoded with the row's
// type and handed to the row's handler. The decoded payload is re-encoded
// with its plain type before the message is freed.
bool unitReceive(Connection& c, U32 u32Expect, Bytes* pPlain = nullptr)
{
    GMSG_HEADER h;
    Bytes payload;
    if (!readMessage(c.unit, c.unitStream, &h, &payload))
        return false;
    // Does not stop on a mismatch: the message is still handled by the row of the id that actually
    // came.
    EXPECT_EQ(h.u32MsgId, u32Expect);
    // The adapter takes header and payload as one block, so the two parts that readMessage
    // separated are joined again.
    Bytes whole(GMSG_HEADER_SIZE);
    GMSG_vEncodeHeader(&h, whole.data());
    whole.insert(whole.end(), payload.begin(), payload.end());
    void* block = H_MEMORY_pvMalloc((U32)whole.size());
    memcpy(block, whole.data(), whole.size());
    GMSG_INFO info;
    memset(&info, 0, sizeof info);
    if (!GMSG_bReceiveSocketAdapter(block, (U32)whole.size(), &info))
        return false;
    info.bReceived = TRUE;
    const STEVRIN_RECEIVE_ROW* row = T_STEVRIN_pReceiveRow(h.u32MsgId);
    EXPECT_NE(row, nullptr);
    if (row) {
        // The result is not tested, because a payload that does not decode leaves no struct and
        // the handlers have to cope with that.
        GMSG_bParse(&info, row->pDataType);
        if (pPlain && info.pStructMsg) {
            // An encrypted type wraps its plain type as the first entry of DataTypes. Taking that
            // one lets a test compare content, since the encrypted bytes change with the counter.
            const G_DATA_TYPE* plain = row->pDataType->pfSerialize == U_STEVRINCRYPT_nGmsgSerializer
                                           ? row->pDataType->DataTypes[0]
                                           : row->pDataType;
            void* out = nullptr;
            int remaining = 0, size = 0;
            if (plain->pfSerialize(info.pStructMsg, &out, &remaining, &size, plain) >= 0)
                pPlain->assign((U8*)out, (U8*)out + size);
            if (out)
                H_MEMORY_vFree(out);
        }
        // Runs after the re-encoding, so *pPlain shows the payload as decoded, whatever the
        // handler does with it. An answer goes out through sendOnConnection.
        row->pfHandler(70, &info, nullptr, nullptr);
    }
    GMSG_bFree(&info);
    return true;
}

// Serializes with whatever type it is given. With an encrypted type the result is the encrypted
// payload, which the thread test below relies on.
Bytes plainBytes(const G_DATA_TYPE* t, void* pv)
{
    void* out = nullptr;
    int remaining = 0, size = 0;
    Bytes b;
    if (t->pfSerialize(pv, &out, &remaining, &size, t) >= 0)
        b.assign((U8*)out, (U8*)out + size);
    if (out)
        H_MEMORY_vFree(out);
    return b;
}

const U8 kRandom[16] = {0x44, 0x33, 0x22, 0x11, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC};
const U8 kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
const U8 kChal[16] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF};

class StevrinLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        U_STEVRINCRYPT_vInit();
        T_STEVRIN_vInstallLinkCalls(&s_calls);
    }
    void TearDown() override
    {
        T_STEVRIN_vInstallLinkCalls(nullptr);
        // The pointer refers to a Connection local to the test body, which is already destroyed
        // when this runs.
        s_unitSide = nullptr;
        U_STEVRINCRYPT_vInit();
    }
};

TEST_F(StevrinLinkTest, TheRemoteAuthenticatesAndBothEndsReadEachOthersEncryptedPayloads)
{
    Connection c;
    ASSERT_GE(c.unit, 0);
    // Must be set before unitReceive, whose handler sends its answer through it.
    s_unitSide = &c;
    vt::StevrinPeer remote;

    // Authentication: the remote's request, the unit's answer.
    const U64 token = 0x0000000000000002ull;
    ASSERT_TRUE(sendAll(c.remote, vt::StevrinPeer::frame(GMSG_ID_STEVRIN_AUTH, remote.authRequest(kRandom, kKey, kChal),
                                                         token, GMSG_FLAG_REQUEST)));
    ASSERT_TRUE(unitReceive(c, GMSG_ID_STEVRIN_AUTH));
    GMSG_HEADER h;
    Bytes payload;
    ASSERT_TRUE(readMessage(c.remote, c.remoteStream, &h, &payload));
    EXPECT_EQ(h.u32MsgId, (U32)GMSG_ID_STEVRIN_AUTH);
    // The answer carries the request's token, which is how the remote finds the request it belongs
    // to.
    EXPECT_EQ(h.u64Token, token);
    // Takes over the key material for the remote's side; the encrypted exchanges below depend on
    // it.
    ASSERT_TRUE(remote.takeAuthAnswer(payload)) << "the remote accepts the unit's response";

    // A motor command from the unit.
    GMSG_STEVRIN_CMD cmd = {12, 0x01020304, 0xFFFFFFFE};
    ASSERT_TRUE(sendAll(c.unit, unitMessage(GMSG_ID_STEVRIN_COMMAND, &DT_STEVRIN_COMMAND, &cmd, 0)));
    ASSERT_TRUE(readMessage(c.remote, c.remoteStream, &h, &payload));
    EXPECT_EQ(h.u32MsgId, (U32)GMSG_ID_STEVRIN_COMMAND);
    // One block of 16 starts with the counter, then come an inner length and the 16 plain bytes.
    // That is at least 33 bytes, which fills three blocks of 16.
    EXPECT_EQ(payload.size(), 48u) << "16 plain bytes in three blocks";
    void* got = remote.decode(&DT_STEVRIN_COMMAND, payload);
    ASSERT_NE(got, nullptr);
    // Both values are compared in serialized form, so padding inside the structs cannot matter.
    EXPECT_EQ(st::hex(plainBytes(&uDT_STEVRIN_COMMAND, got)), st::hex(plainBytes(&uDT_STEVRIN_COMMAND, &cmd)));
    vt::StevrinPeer::freeValue(&DT_STEVRIN_COMMAND, got);

    // A track from the remote.
    S32 points[6] = {60000000, 270000000, 60000600, 270000600, -5, 7};
    GMSG_STEVRIN_U_RUMBREL track;
    memset(&track, 0, sizeof track);
    // Widens the letters to 16-bit units; the memset above supplies the zero that ends the name.
    for (int i = 0; i < 5; ++i)
        track.uName[i] = (U16)"SHORE"[i];
    track.u32UID_L = 0x76543210;
    track.u32UID_H = 0x0123E000 | 0x6000;
    track.u32DateTime = 123456;
    track.u32ClosestPt = 1;
    track.points = {6, points};
    const Bytes sealed = remote.encode(&DT_STEVRIN_U_RUMBREL, &track);
    ASSERT_FALSE(sealed.empty());
    ASSERT_TRUE(sendAll(c.remote, vt::StevrinPeer::frame(GMSG_ID_STEVRIN_U_STORE_RUMBREL, sealed, token)));
    Bytes unitPlain;
    ASSERT_TRUE(unitReceive(c, GMSG_ID_STEVRIN_U_STORE_RUMBREL, &unitPlain));
    // The unit's decoded track is written out again with the plain type, so this covers
    // decryption, parsing and every serialized field at once.
    EXPECT_EQ(st::hex(unitPlain), st::hex(plainBytes(&uDT_STEVRIN_U_RUMBREL, &track)));
}

TEST_F(StevrinLinkTest, ARemoteWithAnotherSeedFindsTheUnitsResponseWrong)
{
    Connection c;
    ASSERT_GE(c.unit, 0);
    s_unitSide = &c;
    U8 seed[STEVRINCRYPT_SEED_SIZE];
    memcpy(seed, U_STEVRINCRYPT_au8Seed, sizeof seed);
    // A single changed bit in a copy; the unit's own seed is untouched, so only the two ends
    // differ.
    seed[17] ^= 0x01;
    vt::StevrinPeer stranger(seed);

    ASSERT_TRUE(sendAll(c.remote, vt::StevrinPeer::frame(GMSG_ID_STEVRIN_AUTH,
                                                         stranger.authRequest(kRandom, kKey, kChal), 1, 0)));
    ASSERT_TRUE(unitReceive(c, GMSG_ID_STEVRIN_AUTH));
    GMSG_HEADER h;
    Bytes payload;
    ASSERT_TRUE(readMessage(c.remote, c.remoteStream, &h, &payload)) << "the unit answers every block";
    // The unit answers without judging the block; the mismatch shows only when the remote checks
    // the response.
    EXPECT_FALSE(stranger.takeAuthAnswer(payload));
    EXPECT_FALSE(stranger.authenticated());
}

TEST_F(StevrinLinkTest, ThreadsSendingTogetherNeverShareACounterValue)
{
    // The start lies 4096 below the wrap. At 11 a step, send 372 gets 0xFFFFFFFC and send 373 gets
    // 7, so the 450 sends cross it.
    const U32 u32Start = 0xFFFFF000; // the counter wraps on the way
    U8 vector[16] = {0};
    // The counter fills the first four bytes of the vector, lowest byte first: 00 F0 FF FF.
    for (int i = 0; i < 4; ++i)
        vector[i] = (U8)(u32Start >> (8 * i));
    U_STEVRINCRYPT_vSetDataKey(kKey);
    U_STEVRINCRYPT_vSetIVector(vector);

    constexpr int THREADS = 3;
    constexpr int SENDS = 150;
    // Sized before the threads start, and each thread appends only to its own element, so the test
    // needs no lock of its own. The shared counter is the only thing they compete for.
    std::vector<std::vector<Bytes>> sent(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &sent] {
            for (int i = 0; i < SENDS; ++i) {
                // The thread's number serves as the command word, so a payload mixed up between
                // threads shows after decryption.
                GMSG_STEVRIN_CMD cmd = {(U32)t, (U32)i, 0};
                // The encrypted type makes each call take one counter step.
                sent[(size_t)t].push_back(plainBytes(&DT_STEVRIN_COMMAND, &cmd));
            }
        });
    for (std::thread& t : threads)
        t.join();

    U32 rk[U_AES_MAX_RK_WORDS];
    const int nr = U_AES_nSetupDecrypt(rk, kKey, 128);
    std::set<U32> counters;
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(sent[(size_t)t].size(), (size_t)SENDS);
        // Taken by value because the decryption works in place.
        for (Bytes b : sent[(size_t)t]) {
            ASSERT_EQ(b.size(), 48u);
            U_STEVRINCRYPT_vChainDecrypt(b.data(), (int)b.size(), rk, nr);
            const U32 counter = (U32)b[0] | ((U32)b[1] << 8) | ((U32)b[2] << 16) | ((U32)b[3] << 24);
            EXPECT_EQ(b[16], 16) << "the inner length";
            // The decrypted command word must still be the number of the thread that sent it.
            EXPECT_EQ((U32)b[22] | ((U32)b[23] << 8), (U32)t) << "the command word, whole";
            // insert reports FALSE for a value already in the set, which is how a counter shared
            // by two sends is found.
            EXPECT_TRUE(counters.insert(counter).second) << "counter " << counter << " used twice";
        }
    }
    // Every step taken once: start + 11, + 22, ... in some order.
    EXPECT_EQ(counters.size(), (size_t)(THREADS * SENDS));
    // Unsigned arithmetic wraps just as the counter does: for k = 450, 4950 - 4096 gives 854.
    // Finding every step also shows that none was skipped, which uniqueness alone would not.
    for (U32 k = 1; k <= (U32)(THREADS * SENDS); ++k)
        EXPECT_EQ(counters.count(u32Start + 11 * k), 1u) << k;
}

} // namespace
