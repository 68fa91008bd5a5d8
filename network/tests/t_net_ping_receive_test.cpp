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
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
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
    std::vector<U8> m(PING_IMAGE_BYTES + u32Carried);
    T_N_PING_CODEC_vEncodeImage(&d, m.data());
    for (U32 i = 0; i < u32Carried; ++i)
        m[PING_IMAGE_BYTES + i] = (U8)(i * 7);
    return m;
}

class NetPingReceive : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool s_bPool = false;
        if (!s_bPool) {
            t_n_ping::vInitialisePingDescriptorQueue();
            s_bPool = true;
        }
        T_NET_PING_RECEIVE_vResetState();
        U_PING_vResetState();
        U_PING_vSetSystemState(STATE_NORMAL_RUN);
        U_PING_vSetMSSDeployState(TRUE);
        for (const char* k : {"YST2", "YST3"})
            H_DATABASE_vDeleteEntry(FCID_of(k));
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
        return (U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24;
    }
    // Hands the processing task's pings back to the pool; their samples.
    std::vector<std::vector<U8>> returnAll()
    {
        std::vector<std::vector<U8>> out;
        while (MSGHEADER* p = L_MBOX_Receive(PROCESS_MAILBOX)) {
            auto* m = (PING_MESSAGE*)p;
            if (m->Header.Cmd == CMD_ID_SONAR_PROCESS_PING) {
                PING_DESCRIPTOR* d = m->pReturnDescriptor;
                out.emplace_back(d->pu8RawSonarData, d->pu8RawSonarData + d->u32NumberOfSamples);
                L_QUEUE_Put(Q_PING, &d);
            }
            H_MEMORY_vDumpMail(p);
        }
        return out;
    }
    static BOOLEAN receive(const std::vector<U8>& body, const char* group)
    {
        MSG_SUDP_IN_RECEIVE m{};
        m.Header.Cmd = CMD_ID_SUDP_IN_RECEIVE;
        m.cpMessageBody = (U8*)H_MEMORY_pvMalloc(body.empty() ? 1 : body.size());
        if (!body.empty())
            memcpy(m.cpMessageBody, body.data(), body.size());
        m.u32MessageLength = (U32)body.size();
        strncpy(m.mcastAddress, group, sizeof m.mcastAddress - 1);
        return T_NET_PING_RECEIVE_bHandleReceiveSUDP(&m);
    }
    ERC pool = 0;
};

TEST_F(NetPingReceive, TheGroupsSecondNumberNamesTheSource)
{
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
    EXPECT_EQ(T_NET_PING_RECEIVE_u16MulticastToIndex("239.2.1.1"), 4);
}

TEST_F(NetPingReceive, PingsOfAConnectedSourceReachProcessingAndBadOnesAreDropped)
{
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, 0);
    const bool has800 = (S_TRANSDUCER_u32GetBeamsSupportedByModel() & 0x800) != 0;
    struct Case {
        const char* what;
        std::vector<U8> body;
        const char* group;
        bool handedOn;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const U32 before = c.cause < NET_PING_DROP_CAUSES ? T_NET_PING_RECEIVE_u32Dropped(c.cause) : 0;
        EXPECT_EQ(receive(c.body, c.group), c.handedOn ? TRUE : FALSE);
        const auto got = returnAll();
        if (c.handedOn) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_TRUE(std::equal(got[0].begin(), got[0].end(), c.body.begin() + PING_IMAGE_BYTES));
            EXPECT_EQ(got[0].size(), c.body.size() - PING_IMAGE_BYTES);
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(T_NET_PING_RECEIVE_u32Dropped(c.cause), before + 1);
        }
        EXPECT_EQ(L_QUEUE_Inquire(Q_PING), pool);
    }

    // A side-looking 800 kHz ping needs the model's bit 0x800.
    T_NET_PING_RECEIVE_vHandleNewData(FCID("YST3"), 9);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, 2);
    EXPECT_EQ(receive(ping(10, 10, 0, 800000), "239.2.1.2"), has800 ? TRUE : FALSE);
    returnAll();
    EXPECT_EQ(L_QUEUE_Inquire(Q_PING), pool);

    // Playback takes no server's pings.
    U_PING_vSetSystemState(STATE_PLAYBACK);
    EXPECT_FALSE(receive(ping(10, 10), "239.0.1.2"));
    EXPECT_TRUE(returnAll().empty());
}

TEST_F(NetPingReceive, TheLastUpdateOfASourceIsKeptOnlyForTheFourSources)
{
    EXPECT_EQ(T_NET_PING_RECEIVE_u32LastUpdateTick(0), 0u);
    // The clock starts at 0 with its first reading: a ping taken then would
    // look like none.
    L_CLOCK_vAdvanceTestClock(5000);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_CONNECTED, 0);
    receive(ping(10, 10), "239.0.1.2");
    returnAll();
    EXPECT_GE(T_NET_PING_RECEIVE_u32LastUpdateTick(0), 5000u);
    EXPECT_EQ(T_NET_PING_RECEIVE_u32LastUpdateTick(4), 0u);
    EXPECT_EQ(T_NET_PING_RECEIVE_u32LastUpdateTick(255), 0u);
    L_CLOCK_vResetTestClock();
}

} // namespace
