// The network sonar client's receive path in this process: pings as the
// segmented-UDP receive task hands them over (Cmd 129), the ping pool of
// the sonar side (queue 9) and the processing task's mailbox (9) read by
// the test.
#include "network/t_net_ping_receive.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_private.h"
#include "sonar/ping/u_ping.h"
#include "gmsg/u_alarm.h"
#include "gmsg/u_gmsg_registry.h"
#include "kernel/l_sema.h"
#include "sonar/ping/t_n_ping_server.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A multicast ping: the image of a descriptor with these fields and
// u32Samples announced, followed by u32Carried sample bytes.
std::vector<U8> ping(U32 u32Samples, U32 u32Carried, BEAM beam = 0, U32 hertz = 200000)
{
    PING_DESCRIPTOR d{};
    d.Beam = beam;
    d.u32NumberOfSamples = u32Samples;
    d.u32TransmitFrequencyHertz = hertz;
    // The buffer is sized by the bytes carried, not by the count announced. A test can therefore
    // announce 0xFFFFFFF0 samples and carry ten, or announce 1000 and carry 999.
    std::vector<U8> m(PING_IMAGE_BYTES + u32Carried);
    T_N_PING_CODEC_vEncodeImage(&d, m.data());
    for (U32 i = 0; i < u32Carried; ++i)
        m[PING_IMAGE_BYTES + i] = (U8)(i * 7);
    // The sample pattern i * 7 modulo 256 does not repeat within 256 bytes, as 7 is odd; byte 40
    // holds 280 - 256 = 24. Samples that are shifted or swapped therefore show in a comparison.
    return m;
}

// Gives each test a clean receive state and checks at its end that no descriptor was lost. The
// test plays the processing task: it reads that mailbox and hands the descriptors back.
class NetPingReceive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The descriptor pool is set up once for the whole process and outlives the fixture
        // objects, so later tests share it and must leave it full.
        static bool s_bPool = false;
        if (!s_bPool) {
            t_n_ping::vInitialisePingDescriptorQueue();
            s_bPool = true;
        }
        T_NET_PING_RECEIVE_vResetState();
        U_PING_vResetState();
        U_PING_vSetSystemState(STATE_NORMAL_RUN);
        U_PING_vSetMSSDeployState(TRUE);
        // These two keys decide which source the imaging group stands for, so values left in the
        // store by another test must go.
        for (const char* k : {"YST2", "YST3"})
            H_DATABASE_vDeleteEntry(FCID_of(k));
        // Pings still waiting in the mailbox hold descriptors. They go back before the pool is
        // counted, or the count that later checks rely on would be too low.
        returnAll();
        pool = L_QUEUE_Inquire(Q_PING);
    }
    void TearDown() override
    {
        returnAll();
        EXPECT_EQ(L_QUEUE_Inquire(Q_PING), pool) << "every descriptor came back";
        U_PING_vResetState();
        T_NET_PING_RECEIVE_vResetState();
    }
    static FOURCHARID FCID_of(const char* k)
    {
        // Packs the key at run time with its first character in the lowest byte: "YST2" becomes
        // 0x32545359. The casts through U8 keep a character above 0x7F from spreading its sign
        // into the other bytes. The key needs at least four characters.
        return (U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24;
    }
    // Hands the processing task's pings back to the pool; their samples.
    std::vector<std::vector<U8>> returnAll()
    {
        std::vector<std::vector<U8>> out;
        while (MSGHEADER* p = L_MBOX_Receive(PROCESS_MAILBOX)) {
            auto* m = (PING_MESSAGE*)p;
            if (m->Header.Cmd == CMD_ID_SONAR_PROCESS_PING) {
                // The samples are copied out before the descriptor goes back, because once it is
                // in the queue it may be filled with another ping.
                PING_DESCRIPTOR* d = m->pReturnDescriptor;
                out.emplace_back(d->pu8RawSonarData, d->pu8RawSonarData + d->u32NumberOfSamples);
                L_QUEUE_Put(Q_PING, &d);
            }
            // Frees the mail itself, whatever its command. The descriptor went back separately
            // above, as it belongs to the pool and not to the mail.
            H_MEMORY_vDumpMail(p);
        }
        return out;
    }
    static BOOLEAN receive(const std::vector<U8>& body, const char* group)
    {
        MSG_SUDP_IN_RECEIVE m{};
        m.Header.Cmd = CMD_ID_SUDP_IN_RECEIVE;
        // The body lies on the heap and is left to the handler, while the message around it stays
        // on the stack. An empty body still gets one byte, so the handler sees a real pointer with
        // length 0.
        m.cpMessageBody = (U8*)H_MEMORY_pvMalloc(body.empty() ? 1 : body.size());
        if (!body.empty())
            memcpy(m.cpMessageBody, body.data(), body.size());
        m.u32MessageLength = (U32)body.size();
        // Copies one character less than the field holds; the zeroed message supplies the
        // terminator.
        strncpy(m.mcastAddress, group, sizeof m.mcastAddress - 1);
        return T_NET_PING_RECEIVE_bHandleReceiveSUDP(&m);
    }
    ERC pool = 0;
};

TEST_F(NetPingReceive, TheGroupsSecondNumberNamesTheSource)
{
    // Index 4 stands for no source. Second number 0 gives 0 and 4 gives 3. Number 2 depends on the
    // keys: 1 with "YST2" set, 2 with "YST3" set or with both, and 4 with neither. A group with
    // fewer than four numbers gives 4.
    struct Case {
        const char* group;
        U32 yst2, yst3;
        U16 index;
    } cases[] = {
        {"239.0.12.34", 0, 0, 0},  {"239.4.12.34", 0, 0, 3},   {"239.2.12.34", 0, 0, 4},
        {"239.2.12.34", 5, 0, 1},  {"239.2.12.34", 0, 9, 2},   {"239.2.12.34", 5, 9, 2},
        {"239.3.12.34", 5, 9, 4},  {"239.0.12", 0, 0, 4},      {"", 0, 0, 4},
    };
    for (const Case& c : cases) {
        // Forgets the imaging source chosen in the case before; otherwise a case with both keys at
        // 0 could still find one.
        T_NET_PING_RECEIVE_vResetState();
        // The keys reach the task as changes, in this order.
        T_NET_PING_RECEIVE_vHandleNewData(FCID("YST2"), c.yst2);
        T_NET_PING_RECEIVE_vHandleNewData(FCID("YST3"), c.yst3);
        EXPECT_EQ(T_NET_PING_RECEIVE_u16MulticastToIndex(c.group), c.index)
            << c.group << " YST2 " << c.yst2 << " YST3 " << c.yst3;
    }
    // The last imaging transducer cleared: no imaging source any more.
    T_NET_PING_RECEIVE_vResetState();
    T_NET_PING_RECEIVE_vHandleNewData(FCID("YST2"), 5);
    T_NET_PING_RECEIVE_vHandleNewData(FCID("YST2"), 0);
    // Setting "YST2" to 5 made the group stand for source 1; the 0 that followed takes it back to
    // 4.
    EXPECT_EQ(T_NET_PING_RECEIVE_u16MulticastToIndex("239.2.1.1"), 4);
}

TEST_F(NetPingReceive, PingsOfAConnectedSourceReachProcessingAndBadOnesAreDropped)
{
    // Connects source 0 alone. The case on group 239.4, which is source 3, relies on that to be
    // dropped as not connected.
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, 0);
    const bool has800 = (S_TRANSDUCER_u32GetBeamsSupportedByModel() & 0x800) != 0;
    struct Case {
        const char* what;
        // For the count near 2^32, adding the image size in 32 bits would wrap: 0xFFFFFFF0 plus
        // the image is the image less 16, which is below the image plus ten that really came. Such
        // a ping must still be dropped as malformed.
        std::vector<U8> body;
        const char* group;
        bool handedOn;
        // NET_PING_DROP_CAUSES marks a ping that is handed on. It is the end mark of the causes
        // and has no counter, which is why the count is read only for values below it.
        NET_PING_DROP_CAUSE cause;
    } cases[] = {
        {"whole", ping(1000, 1000), "239.0.1.2", true, NET_PING_DROP_CAUSES},
        {"no samples", ping(0, 0), "239.0.1.2", true, NET_PING_DROP_CAUSES},
        {"most samples", ping(PING_MAX_SAMPLES, PING_MAX_SAMPLES), "239.0.1.2", true, NET_PING_DROP_CAUSES},
        {"samples missing", ping(1000, 999), "239.0.1.2", false, NET_PING_DROP_MALFORMED},
        {"image cut", std::vector<U8>(PING_IMAGE_BYTES - 1, 0), "239.0.1.2", false, NET_PING_DROP_MALFORMED},
        {"nothing", {}, "239.0.1.2", false, NET_PING_DROP_MALFORMED},
        {"too many samples", ping(PING_MAX_SAMPLES + 1, PING_MAX_SAMPLES + 1), "239.0.1.2", false,
         NET_PING_DROP_MALFORMED},
        {"count near 2^32", ping(0xFFFFFFF0u, 10), "239.0.1.2", false, NET_PING_DROP_MALFORMED},
        {"beam 5", ping(10, 10, 5), "239.0.1.2", false, NET_PING_DROP_BEAM},
        {"source not connected", ping(10, 10), "239.4.1.2", false, NET_PING_DROP_NOT_CONNECTED},
        {"no source", ping(10, 10), "239.7.1.2", false, NET_PING_DROP_NO_SOURCE},
        {"imaging group, no imaging transducer", ping(10, 10), "239.2.1.2", false, NET_PING_DROP_NO_SOURCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const U32 before = c.cause < NET_PING_DROP_CAUSES ? T_NET_PING_RECEIVE_u32Dropped(c.cause) : 0;
        EXPECT_EQ(receive(c.body, c.group), c.handedOn ? TRUE : FALSE);
        // Collecting the pings also returns their descriptors, so this has to come before the pool
        // is counted at the end of the round.
        const auto got = returnAll();
        if (c.handedOn) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_TRUE(std::equal(got[0].begin(), got[0].end(), c.body.begin() + PING_IMAGE_BYTES));
            EXPECT_EQ(got[0].size(), c.body.size() - PING_IMAGE_BYTES);
        } else {
            EXPECT_TRUE(got.empty());
            // A dropped ping must raise the counter of its own cause by exactly one, so a drop for
            // the wrong reason fails here as well.
            EXPECT_EQ(T_NET_PING_RECEIVE_u32Dropped(c.cause), before + 1);
        }
        // Holds for both outcomes: a ping that is dropped must not keep a descriptor.
        EXPECT_EQ(L_QUEUE_Inquire(Q_PING), pool);
    }

    // A side-looking 800 kHz ping needs the model's bit 0x800.
    T_NET_PING_RECEIVE_vHandleNewData(FCID("YST3"), 9);
    // With "YST3" set, group 239.2 stands for source 2, so that is the source to connect.
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, 2);
    EXPECT_EQ(receive(ping(10, 10, 0, 800000), "239.2.1.2"), has800 ? TRUE : FALSE);
    returnAll();
    EXPECT_EQ(L_QUEUE_Inquire(Q_PING), pool);

    // Playback takes no server's pings.
    U_PING_vSetSystemState(STATE_PLAYBACK);
    // Source 0 is still connected and the same kind of ping was taken above, so the playback state
    // alone is what refuses it.
    EXPECT_FALSE(receive(ping(10, 10), "239.0.1.2"));
    EXPECT_TRUE(returnAll().empty());
}

TEST_F(NetPingReceive, TheLastUpdateOfASourceIsKeptOnlyForTheFourSources)
{
    // 0 means that no ping of this source has been taken yet.
    EXPECT_EQ(T_NET_PING_RECEIVE_u32LastUpdateTick(0), 0u);
    // The clock starts at 0 with its first reading: a ping taken then would
    // look like none.
    L_CLOCK_vAdvanceTestClock(5000);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, 0);
    receive(ping(10, 10), "239.0.1.2");
    returnAll();
    // Not an exact match, as the clock may have moved on between the advance and the ping.
    EXPECT_GE(T_NET_PING_RECEIVE_u32LastUpdateTick(0), 5000u);
    // 4 is the index for no source and 255 lies far outside the table; both must read as 0 and not
    // reach past the four entries.
    EXPECT_EQ(T_NET_PING_RECEIVE_u32LastUpdateTick(4), 0u);
    EXPECT_EQ(T_NET_PING_RECEIVE_u32LastUpdateTick(255), 0u);
    L_CLOCK_vResetTestClock();
}

// ---- Requests to the sonar servers ----

constexpr U32 SERVER_A = 10 | 2u << 24; // 10.0.0.2
constexpr U32 SERVER_B = 10 | 3u << 24; // 10.0.0.3
constexpr U32 SERVER_PORT = 50688;

// Turns addresses into short names for the expected lists. An address the test does not know
// prints as its number, so a failure shows what was really there.
std::string named(U32 ip)
{
    return ip == SERVER_A ? "A" : ip == SERVER_B ? "B" : ip == 0 ? "none" : std::to_string(ip);
}

// The ping task's registration with the message fabric, and a stand-in for
// the fabric's task that keeps what it was asked to send: "+s limit A" for
// a registration of source s with server A, "-s 0 A" for an unregistration,
// "depth A" for the depth to ping. It answers the waiting sends with
// `answer`.
class NetPingServers : public NetPingReceive {
protected:
    void SetUp() override
    {
        NetPingReceive::SetUp();
        // A node left by an earlier test would make the registration below meaningless, so the
        // set-up stops here if one is found.
        ASSERT_EQ(U_GMSG_pFindMailboxNodeById(PING_MAILBOX), nullptr);
        ASSERT_NE(U_GMSG_pAddNewMailboxNode(nullptr, 0, PING_MAILBOX, RES_PING, SEMA_GMSG_PING, TRUE), nullptr);
        for (const char* k : {"SN2D", "SNDI", "SNSI", "S360"})
            H_DATABASE_vDeleteEntry(FCID_of(k));
        // Done last, so that mails caused by the set-up itself do not appear in a test's first
        // list.
        drainAll();
    }
    void TearDown() override
    {
        // The fabric thread must be stopped and joined before the mailboxes are drained. sent()
        // reads the fabric's mailbox itself once the thread is no longer joinable, and two readers
        // would share the mails between them.
        if (fabric.joinable()) {
            stop = true;
            fabric.join();
        }
        drainAll();
        U_GMSG_bDeleteMailboxNodeById(PING_MAILBOX);
        for (const char* k : {"YST3", "YISR", "YISS", "YASS", "YQSO", "YQSS", "YQSR", "YSPL", "YMDR"})
            H_DATABASE_vDeleteEntry(FCID_of(k));
        // The base part runs last, since it checks the pool and resets the state the steps above
        // may still use.
        NetPingReceive::TearDown();
    }
    // For tests whose calls wait until the fabric has answered; the thread gives that answer while
    // the test's thread is blocked. The depth test does without it and lets sent() take the mails.
    void startFabric()
    {
        fabric = std::thread([this] {
            while (!stop) {
                // Waits a limited 20 ticks, so the loop looks at `stop` again even when no mail
                // comes and the join in TearDown() can finish.
                if (MSGHEADER* p = L_MBOX_ReceiveWaitTicks(GMSG_MBOX, 20))
                    take(p);
            }
        });
    }
    // What the fabric was asked to send since the last call.
    std::vector<std::string> sent()
    {
        // Without the thread the mails are still in the mailbox and are taken here. With it they
        // are already in `seen`, because take() records an entry before it releases the mail the
        // sender waits on.
        if (!fabric.joinable()) {
            while (MSGHEADER* p = L_MBOX_Receive(GMSG_MBOX))
                take(p);
        }
        std::lock_guard<std::mutex> guard(lock);
        // Hands the list over and leaves an empty one behind under the lock, so each call reports
        // what came since the last one.
        return std::exchange(seen, {});
    }
    // The SLP client's mails: "125 s A", "121 dialog A reason"; the alarm
    // task's: "-A" for a peer removed.
    static std::vector<std::string> toSlpClient()
    {
        std::vector<std::string> out;
        while (MSGHEADER* p = L_MBOX_Receive(SLP_CLIENT_MAILBOX)) {
            const U32 cmd = ((const GENERIC_MESSAGE*)p)->Cmd;
            if (cmd == CMD_ID_NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE) {
                const auto* m = (const NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE*)p;
                EXPECT_EQ(m->sServerAddress.uAddr.Socket.u32Port, SERVER_PORT);
                out.push_back("125 " + std::to_string(m->eServiceSel) + " " +
                              named(m->sServerAddress.uAddr.Socket.u32Address));
            } else if (cmd == CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE) {
                const auto* m = (const NETWORK_SERVER_CONNECTION_LOST_MESSAGE*)p;
                out.push_back("121 " + std::to_string(m->u32SourceEnum) + " " +
                              named(m->sServerAddress.uAddr.Socket.u32Address) + " " +
                              std::to_string((U32)m->eConnectionLostReason));
            }
            // Mails with other commands are freed without an entry, so they do not disturb the
            // expected lists.
            H_MEMORY_vDumpMail(p);
        }
        return out;
    }
    static std::vector<std::string> toAlarmTask()
    {
        std::vector<std::string> out;
        while (MSGHEADER* p = L_MBOX_Receive(ALARM_MBOX)) {
            const auto* m = (const ALARM_NETWORK_PEER_ADD_MSG*)p;
            if (m->Header.Cmd == CMD_ID_ALARM_ADD_PEER)
                out.push_back((m->bAdd ? "+" : "-") + named(m->gmsgAddress.uAddr.Socket.u32Address));
            H_MEMORY_vDumpMail(p);
        }
        return out;
    }
    static void store(U32 s, U32 ip)
    {
        GMSG_ADDRESS a;
        // Address 0 goes with port 0 and stands for no server stored.
        GMSG_vMakeSocketAddress(&a, ip, ip == 0 ? 0 : SERVER_PORT);
        U_PING_vSetServerAddress(&a, s);
    }
    static U32 stored(U32 s)
    {
        GMSG_ADDRESS a;
        U_PING_vGetServerAddress(&a, s);
        return a.uAddr.Socket.u32Address;
    }
    // A registration mail as the SLP client sends it to the ping task.
    static BOOLEAN handle(bool bRegister, U32 ip, const char* key)
    {
        // Everything not set below is zero. The key in u32UserData, such as "SN2D", is what tells
        // the handler which sonar source is meant.
        NETWORK_REGISTER_4DATA_MESSAGE m{};
        m.Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
        m.bRegister = bRegister ? TRUE : FALSE;
        m.u32ServerAddress = ip;
        m.u32Port = SERVER_PORT;
        m.u32UserData = FCID_of(key);
        return T_NET_PING_RECEIVE_bHandleServerConnection(&m);
    }
    static void setKey(const char* k, U32 v)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_of(k), v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    static U32 key(const char* k)
    {
        // Starts from a value no test expects, so a fetch that writes nothing does not pass for a
        // stored 0 or 7.
        U32 v = 0xDEAD;
        H_DATABASE_bFetchU32(FCID_of(k), &v, nullptr, nullptr);
        return v;
    }
    // Atomic because the test sets it while the fabric thread reads it. It has to be set before
    // the call whose send it should answer.
    std::atomic<BOOLEAN> answer{TRUE};

private:
    void drainAll()
    {
        sent();
        toSlpClient();
        toAlarmTask();
    }
    // Runs on the fabric thread when there is one, otherwise on the test's thread through sent().
    // Mails that are no sends, or carry no message header, are just freed.
    void take(MSGHEADER* p)
    {
        auto* m = (MSG_GMSG_SEND*)p;
        if (m->Header.Cmd == CMD_ID_GMSG_SEND && m->MsgInfo.pMsgHeader != nullptr) {
            GMSG_INFO* info = &m->MsgInfo;
            const U32 id = info->pMsgHeader->u32MsgId;
            // A copy, not a reference: the address is still needed for the entry after
            // GMSG_bFree() has released the message.
            const GMSG_ADDRESS to = info->pMsgHeader->DstAddress;
            EXPECT_EQ(m->Mailbox, PING_MAILBOX);
            EXPECT_EQ(to.uAddr.Socket.u32Port, SERVER_PORT);
            // Stays in place if the id is not one of the two below or the message cannot be
            // parsed. No expected list contains such text, so the comparison fails and shows the
            // id.
            std::string what = "unknown " + std::to_string(id);
            if (id == GMSG_ID_SONAR_REQUEST_DATA && GMSG_bParse(info, &DT_SONAR_REQUEST_DATA)) {
                const auto* r = (const sonarRequestDataType*)info->pStructMsg;
                what = (r->registerFlag ? "+" : "-") + std::to_string(r->u32SonarSource) + " " +
                       std::to_string(r->pingArrayLimit);
            } else if (id == GMSG_ID_SONAR_PING_DEPTH_DATA && GMSG_bParse(info, &DT_SONAR_PING_DEPTH)) {
                what = "depth";
            }
            // The decoded copy is the stand-in's to free.
            info->bReceived = TRUE;
            GMSG_bFree(info);
            {
                std::lock_guard<std::mutex> guard(lock);
                seen.push_back(what + " " + named(to.uAddr.Socket.u32Address));
            }
            // Set before the mail is released, because the sender reads the result once it is let
            // go.
            m->bSuccess = answer.load();
        }
        H_MEMORY_vDumpMail(p);
    }
    std::thread fabric;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::string> seen;
};

TEST_F(NetPingServers, TheDepthGoesToThe2DServerWithTheFirstAndEveryTwelfthPingAfter)
{
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, SONAR_SOURCE_2D);
    store(SONAR_SOURCE_2D, SERVER_A);
    std::vector<int> withDepth;
    for (int n = 1; n <= 30; ++n) {
        ASSERT_TRUE(receive(ping(10, 10), "239.0.1.2")) << n;
        // Each ping taken holds a descriptor, so it goes back at once and thirty pings need only
        // one at a time.
        returnAll();
        for (const std::string& s : sent()) {
            EXPECT_EQ(s, "depth A") << n;
            withDepth.push_back(n);
        }
    }
    // The first ping sends the depth, then twelve pings lie from one sending to the next: 1, 13,
    // 25. The next would be 37, beyond the thirty sent here.
    EXPECT_EQ(withDepth, (std::vector<int>{1, 13, 25}));

    // Other sources' pings do not count.
    T_NET_PING_RECEIVE_vResetState();
    // Source 0 stays connected with server A stored, since only the receive task's own state was
    // reset. The depth could therefore go out with a 360 ping if those were counted.
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, SONAR_SOURCE_360);
    for (int n = 0; n < 12; ++n) {
        receive(ping(10, 10), "239.4.1.2");
        returnAll();
    }
    receive(ping(10, 10), "239.0.1.2");
    returnAll();
    // Covers all thirteen pings since the reset, so a depth sent along with a 360 ping would show
    // as a second entry.
    EXPECT_EQ(sent(), (std::vector<std::string>{"depth A"})) << "the first 2D ping";
}

TEST_F(NetPingServers, RegisteringAndUnregisteringKeepOneServerPerSource)
{
    startFabric();
    using V = std::vector<std::string>;
    const std::string dialogKv = std::to_string(DIA_SONAR_KV_SOURCE_LOST);
    // Each case gives the stored server and state, the mail, the fabric's answer, and what must
    // follow. Registering A over a stored B first unregisters B and reports it removed to the
    // alarm task, then registers A. Unregistering B while A is stored still sends to B but leaves
    // A connected.
    struct Case {
        const char* what;
        U32 storedIp;
        NETWORK_CLIENT_STATE before;
        bool bRegister;
        U32 ip;
        const char* key;
        // What the fabric reports for the send. If a registration fails, nothing is stored and the
        // SLP client is told; if an unregistration fails, the stored server and the state stay as
        // they were.
        BOOLEAN answer;
        // Not the same as the answer: with address 0 or a key of no sonar source the result is
        // FALSE although the answer would be TRUE, because nothing is sent at all.
        BOOLEAN result;
        V sent, slp, alarm;
        NETWORK_CLIENT_STATE after;
        U32 storedAfter;
    } cases[] = {
        {"register", 0, NETWORK_CLIENT_STATE_DISCONNECTED, true, SERVER_A, "SN2D", TRUE, TRUE, {"+0 55000 A"},
         {"125 0 A"}, {}, NETWORK_CLIENT_STATE_REGISTER, SERVER_A},
        {"register over a stored server", SERVER_B, NETWORK_CLIENT_STATE_CONNECTED, true, SERVER_A, "SN2D", TRUE,
         TRUE, {"-0 0 B", "+0 55000 A"}, {"125 0 A"}, {"-B"}, NETWORK_CLIENT_STATE_REGISTER, SERVER_A},
        {"registration not handed over", 0, NETWORK_CLIENT_STATE_DISCONNECTED, true, SERVER_A, "SNDI", FALSE, FALSE,
         {"+1 55000 A"}, {"121 " + dialogKv + " A 2"}, {}, NETWORK_CLIENT_STATE_DISCONNECTED, 0},
        {"unregister the stored server", SERVER_A, NETWORK_CLIENT_STATE_CONNECTED, false, SERVER_A, "SN2D", TRUE,
         TRUE, {"-0 0 A"}, {}, {"-A"}, NETWORK_CLIENT_STATE_DISCONNECTED, 0},
        {"unregister another server", SERVER_A, NETWORK_CLIENT_STATE_CONNECTED, false, SERVER_B, "SN2D", TRUE, TRUE,
         {"-0 0 B"}, {}, {}, NETWORK_CLIENT_STATE_CONNECTED, SERVER_A},
        {"unregistration not handed over", SERVER_A, NETWORK_CLIENT_STATE_CONNECTED, false, SERVER_A, "SN2D", FALSE,
         FALSE, {"-0 0 A"}, {}, {}, NETWORK_CLIENT_STATE_CONNECTED, SERVER_A},
        {"unregister no address", SERVER_A, NETWORK_CLIENT_STATE_CONNECTED, false, 0, "SN2D", TRUE, FALSE, {}, {},
         {}, NETWORK_CLIENT_STATE_CONNECTED, SERVER_A},
        {"a key of no sonar source", 0, NETWORK_CLIENT_STATE_DISCONNECTED, true, SERVER_A, "SNGP", TRUE, FALSE, {},
         {}, {}, NETWORK_CLIENT_STATE_DISCONNECTED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key of no sonar source is checked against the 2D source, which must come through
        // unchanged.
        const U32 s = std::string(c.key) == "SNDI" ? SONAR_SOURCE_KV : SONAR_SOURCE_2D;
        // State and address are both set for each case, so the outcome of the case before does not
        // matter.
        U_PING_vSetNetworkClientState(c.before, s);
        store(s, c.storedIp);
        answer = c.answer;
        EXPECT_EQ(handle(c.bRegister, c.ip, c.key), c.result);
        // Complete at this point, because the handler has waited for its sends to be answered
        // before it returned.
        EXPECT_EQ(sent(), c.sent);
        EXPECT_EQ(toSlpClient(), c.slp);
        EXPECT_EQ(toAlarmTask(), c.alarm);
        EXPECT_EQ(U_PING_eGetNetworkClientState(s), c.after);
        EXPECT_EQ(named(stored(s)), named(c.storedAfter));
    }
}

TEST_F(NetPingServers, AThreeSixtyServerServingTheSideLookingSourceIsJoinedAndLeftForBoth)
{
    startFabric();
    using V = std::vector<std::string>;
    const char* keys360[] = {"YISR", "YISS", "YASS", "YQSO", "YQSS", "YQSR", "YSPL", "YMDR"};
    // Goes with keys360 by position: "YQSS" and "YQSR" return to 0xFFFFFFFF, "YSPL" to 1 and the
    // others to 0.
    const U32 reset360[] = {0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0};
    // With "YST3" at 16 one registration mail for the 360 source also registers source 2 with the
    // same server, and unregistering leaves both, 360 first each time. With 9 source 2 is left
    // alone.
    struct Case {
        U32 yst3;
        V onRegister, onUnregister;
        bool sideToo;
    } cases[] = {
        {16, {"+3 55000 A", "+2 55000 A"}, {"-3 0 A", "-2 0 A"}, true},
        {9, {"+3 55000 A"}, {"-3 0 A"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("YST3 " + std::to_string(c.yst3));
        // Both sources start without a server, so no unregistration of an old one gets into the
        // list.
        for (U32 s : {SONAR_SOURCE_FV, SONAR_SOURCE_360}) {
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, s);
            store(s, 0);
        }
        // Written to the store only; the receive task is not told of a change here, unlike in the
        // tests that call vHandleNewData.
        setKey("YST3", c.yst3);
        EXPECT_TRUE(handle(true, SERVER_A, "S360"));
        EXPECT_EQ(sent(), c.onRegister);
        EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_360), NETWORK_CLIENT_STATE_REGISTER);
        EXPECT_EQ(named(stored(SONAR_SOURCE_360)), "A");
        EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_FV),
                  c.sideToo ? NETWORK_CLIENT_STATE_REGISTER : NETWORK_CLIENT_STATE_DISCONNECTED);
        EXPECT_EQ(named(stored(SONAR_SOURCE_FV)), c.sideToo ? "A" : "none");

        // The 360 picture's settings as a user left them.
        for (const char* k : keys360)
            setKey(k, 7);
        // The settings were set to 7 after registering, so a change found below comes from leaving
        // the server. 7 is none of the reset values.
        EXPECT_TRUE(handle(false, SERVER_A, "S360"));
        EXPECT_EQ(sent(), c.onUnregister);
        for (U32 s : {SONAR_SOURCE_FV, SONAR_SOURCE_360}) {
            EXPECT_EQ(U_PING_eGetNetworkClientState(s), NETWORK_CLIENT_STATE_DISCONNECTED) << s;
            EXPECT_EQ(named(stored(s)), "none") << s;
        }
        // The settings go back only when the server also served the side-looking source; with
        // "YST3" at 9 they must still be 7.
        for (size_t i = 0; i < std::size(keys360); ++i)
            EXPECT_EQ(key(keys360[i]), c.sideToo ? reset360[i] : 7u) << keys360[i];
        // These mails are not checked here, only cleared so they do not pile up for the next
        // round.
        toSlpClient();
        toAlarmTask();
    }
}

} // namespace
