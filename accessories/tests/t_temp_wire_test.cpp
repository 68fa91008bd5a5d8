// Temperature sharing over the message fabric on loopback: the
// water-temperature task's service (on a free port) against endpoints that
// play other units, a client of its sensors and a server it registers
// with. The test thread is the task: it hands the mails of mailbox 24 to
// the task's mail handling. Payloads are checked as the peer receives them,
// byte for byte.
#include "accessories/t_temp.h"

#include "accessories/t_alarm.h"
#include "gmsg/tests/gmsg_endpoint.h"
#include "gmsg/u_alarm.h"
#include "store/database_msg.h"
#include "testing/t_own_process.h"
#include "testing/t_root.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// What a peer heard: the message id and the payload's bytes.
struct Heard {
    U32 id;
    std::vector<U8> raw;
};

class Peer {
public:
    explicit Peer(const gte::Ids& ids)
        : ep_(ids, {{GMSG_ID_TEMP_REQUEST_DATA, &DT_TEMP_REQUEST_DATA}, {GMSG_ID_TEMP_RECEIVE_DATA, &DT_TEMP_NETWORK_DATA}})
    {
        ok_ = ep_.registerMailbox(gte::freePort());
    }
    bool ok() const { return ok_; }
    GMSG_ADDRESS address() const { return ep_.address(); }
    std::vector<Heard> heard()
    {
        std::vector<Heard> out;
        for (const gte::Seen& s : ep_.seen())
            out.push_back({s.u32MsgId, s.Raw});
        return out;
    }
    BOOLEAN send(U32 id, const G_DATA_TYPE* type, void* data)
    {
        GMSG_ADDRESS to;
        U_GMSG_bGetMailboxAddress(&to, TEMP_MAILBOX);
        return ep_.call([&] { return U_GMSG_bSendMsgNoReply(ep_.mbox(), &to, id, type, data, 0); });
    }
    BOOLEAN request(U32 u32Register, U32 u32UserData)
    {
        tempRequestDataType r{u32Register, u32UserData};
        return send(GMSG_ID_TEMP_REQUEST_DATA, &DT_TEMP_REQUEST_DATA, &r);
    }
    size_t disconnects() { return ep_.disconnects().size(); }
    void stop() { ep_.stop(); }

private:
    gte::Endpoint ep_;
    bool ok_ = false;
};

// Little-endian U32 words and floats, as the wire carries them.
std::vector<U8> le(std::initializer_list<U32> words)
{
    std::vector<U8> out;
    for (U32 w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back((U8)(w >> (8 * i)));
    return out;
}
U32 bitsOf(float f)
{
    U32 u;
    memcpy(&u, &f, sizeof u);
    return u;
}

// The task's side: its mails handled until the condition holds.
template <typename Pred>
bool pump(Pred pred, int ms = 10000)
{
    return gte::waitUntil(
        [&] {
            while (MSGHEADER* m = L_MBOX_Receive(TEMP_MAILBOX))
                T_TEMP_vHandleMail(m);
            return pred();
        },
        ms);
}

// A new value of the transducer's input, handled.
void reading(U32 raw)
{
    H_DATABASE_bUpdateValueU32(FCID("AD02"), raw, P_NORMAL);
    while (MSGHEADER* m = L_MBOX_Receive(TEMP_MAILBOX))
        T_TEMP_vHandleMail(m);
}

// Mails to the network client task (mailbox 55): "connect N" for Cmd 120,
// "lost N reason R" for Cmd 121.
std::vector<std::string> selectionMails()
{
    std::vector<std::string> out;
    while (MSGHEADER* p = L_MBOX_Receive(SLP_CLIENT_MAILBOX)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE)
            out.push_back("connect " +
                          std::to_string(reinterpret_cast<const NETWORK_SERVER_CONNECT_MESSAGE*>(p)->eService));
        else if (g->Cmd == CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE) {
            const auto* l = reinterpret_cast<const NETWORK_SERVER_CONNECTION_LOST_MESSAGE*>(p);
            out.push_back("lost " + std::to_string(l->u32SourceEnum) + " reason " +
                          std::to_string(l->eConnectionLostReason));
        }
        H_MEMORY_vFree(p);
    }
    return out;
}

// Cmd 122 as the network client task mails it.
void registration(bool bRegister, const GMSG_ADDRESS& server, U32 u32UserData)
{
    auto* m = static_cast<NETWORK_REGISTER_4DATA_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(NETWORK_REGISTER_4DATA_MESSAGE)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
    m->bRegister = bRegister ? TRUE : FALSE;
    m->u32ServerAddress = server.uAddr.Socket.u32Address;
    m->u32Port = server.uAddr.Socket.u32Port;
    m->u32UserData = u32UserData;
    T_TEMP_vHandleMail(&m->Header.msghdr);
}

// The alarm task's peer mails: the addresses removed.
std::vector<GMSG_ADDRESS> alarmPeersRemoved()
{
    std::vector<GMSG_ADDRESS> out;
    while (MSGHEADER* p = L_MBOX_Receive(ALARM_MBOX)) {
        const auto* m = reinterpret_cast<const ALARM_NETWORK_PEER_ADD_MSG*>(p);
        if (m->Header.Cmd == CMD_ID_ALARM_ADD_PEER && !m->bAdd)
            out.push_back(m->gmsgAddress);
        H_MEMORY_vFree(p);
    }
    return out;
}

bool holds(const std::vector<GMSG_ADDRESS>& list, const GMSG_ADDRESS& a)
{
    for (const GMSG_ADDRESS& x : list)
        if (GMSG_bAddressEqual(&x, &a))
            return true;
    return false;
}

TEST(WaterTempWire, ServesItsClientsEveryReadingRegistersWithServersAndLetsLostOnesGo)
{
    VT_NEEDS_OWN_PROCESS(); // the message fabric's tasks run until the process ends
    vt::processRoot();
    U_CONVERT_vInitialiseConversionUtility();
    gte::startGmsgTasks();
    ASSERT_TRUE(gte::waitUntil([] {
        U32 u32 = 0;
        return H_DATABASE_bFetchU32(FCID("TMSG"), &u32, nullptr, nullptr) != FALSE;
    }));
    H_DATABASE_bUpdateEverythingU32(FCID("TSLC"), SLP_CLIENT_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    L_MBOX_DefineSema(TEMP_MAILBOX, SEMA_MBOX_WTEMP);
    L_MBOX_DefineSema(ALARM_MBOX, 243);
    T_TEMP_vReset();
    // The service on a port of its own; the start then finds it set up.
    ASSERT_TRUE(T_TEMP_bSetupNetworkInterfaceOnPort(gte::freePort()));
    ASSERT_TRUE(U_GMSG_bGetMailboxAddress(nullptr, TEMP_MAILBOX)) << "the service is registered";
    H_DATABASE_bUpdateEverythingU32(FCID("SFEF"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("AD02"), 600 * 64, P_NORMAL, D_UNKNOWN, nullptr, 2);
    H_DATABASE_bUpdateEverythingU32(FCID("AD00"), 0, P_NORMAL, D_UNKNOWN, nullptr, 2);
    T_TEMP_vInit();
    pump([] { return true; });
    selectionMails();
    alarmPeersRemoved();

    // Server: a client of the transducer's sensor (its slot Temp2, user
    // data 64) gets every reading, the same one again too, and none of the
    // auxiliary sensor's.
    Peer client(gte::kNavIds);
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client.request(1, 64));
    ASSERT_TRUE(pump([] { return T_TEMP_nNetworkDestinations() == 1; }));
    const U32 raws[] = {600 * 64, 640 * 64, 640 * 64, 700 * 64};
    for (U32 raw : raws) {
        reading(raw);
        H_DATABASE_bUpdateValueU32(FCID("AD00"), 650 * 64, P_NORMAL);
        pump([] { return true; });
    }
    ASSERT_TRUE(gte::waitUntil([&] { return client.heard().size() >= 4; }, 10000));
    const std::vector<Heard> heard = client.heard();
    ASSERT_EQ(heard.size(), 4u);
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(heard[n].id, (U32)GMSG_ID_TEMP_RECEIVE_DATA);
        const float expected = s_fWaterTempLookup[raws[n] >> 6];
        EXPECT_EQ(heard[n].raw, le({1, 64, bitsOf(expected)})) << "reading " << n << ": " << expected;
    }
    EXPECT_EQ(T_TEMP_u32SendFailures(), 0u);

    // It unregisters: no further reading goes to it; a second client,
    // registered after it, shows that one was sent.
    ASSERT_TRUE(client.request(0, 64));
    ASSERT_TRUE(pump([] { return T_TEMP_nNetworkDestinations() == 0; }));
    Peer second(gte::kPingIds);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second.request(1, 0));
    ASSERT_TRUE(pump([] { return T_TEMP_nNetworkDestinations() == 1; }));
    reading(610 * 64);
    ASSERT_TRUE(gte::waitUntil([&] { return second.heard().size() >= 1; }, 10000));
    EXPECT_EQ(second.heard()[0].raw, le({1, 0, bitsOf(s_fWaterTempLookup[610])}));
    EXPECT_EQ(client.heard().size(), 4u) << "a reading went to a client that had unregistered";

    // The second client goes away: it leaves the peer table and the alarm
    // peers.
    const GMSG_ADDRESS gone = second.address();
    second.stop();
    std::vector<GMSG_ADDRESS> removed;
    ASSERT_TRUE(pump([&] {
        for (const GMSG_ADDRESS& a : alarmPeersRemoved())
            removed.push_back(a);
        return T_TEMP_nNetworkDestinations() == 0 && holds(removed, gone);
    })) << "peers " << T_TEMP_nNetworkDestinations() << ", alarm peers removed " << removed.size();

    // A peer whose address takes no connection: more than 10 failed sends
    // in a row keep it, the next failure drops it.
    GMSG_HEADER header{};
    GMSG_vMakeSocketAddress(&header.SrcAddress, gte::loopback(), gte::freePort());
    tempRequestDataType unreachable{1, 128};
    GMSG_INFO info{};
    info.pMsgHeader = &header;
    info.pStructMsg = &unreachable;
    ASSERT_TRUE(T_TEMP_bHandleNewDataRequest(TEMP_MAILBOX, &info, nullptr, nullptr));
    ASSERT_EQ(T_TEMP_nNetworkDestinations(), 1);
    for (int i = 0; i < 11; ++i)
        reading(620 * 64);
    EXPECT_EQ(T_TEMP_u32SendFailures(), 11u);
    EXPECT_EQ(T_TEMP_nNetworkDestinations(), 1) << "dropped before more than 10 failures";
    reading(620 * 64);
    EXPECT_EQ(T_TEMP_nNetworkDestinations(), 0) << "kept after the 12th failure";

    // Client: a registration (Cmd 122, slot Temp1, the server's auxiliary
    // sensor) asks the server for data and tells the network client task.
    Peer server(gte::kPingIds);
    ASSERT_TRUE(server.ok());
    registration(true, server.address(), 1);
    EXPECT_TRUE(T_TEMP_bUsingNetworkServer(0));
    EXPECT_EQ(selectionMails(), std::vector<std::string>{"connect " + std::to_string(SERVICE_SEL_TEMP1)});
    ASSERT_TRUE(gte::waitUntil([&] { return server.heard().size() >= 1; }, 10000));
    EXPECT_EQ(server.heard()[0].id, (U32)GMSG_ID_TEMP_REQUEST_DATA);
    EXPECT_EQ(server.heard()[0].raw, le({1, 1, 1}));

    // What the server sends fills Temp1, which is the unit's temperature.
    tempNetworkDataType d{1, 17.25f};
    ASSERT_TRUE(server.send(GMSG_ID_TEMP_RECEIVE_DATA, &DT_TEMP_NETWORK_DATA, &d));
    ASSERT_TRUE(pump([] {
        float f = 0;
        BOOLEAN bValid = FALSE;
        return H_DATABASE_bFetchFloat(FCID("ITMP"), &f, &bValid, nullptr) && bValid && f == 17.25f;
    })) << "the server's reading did not reach \"ITMP\"";

    // An unregistration (Cmd 122 without register) tells the server.
    registration(false, server.address(), 1);
    EXPECT_FALSE(T_TEMP_bUsingNetworkServer(0));
    ASSERT_TRUE(gte::waitUntil([&] { return server.heard().size() >= 2; }, 10000));
    EXPECT_EQ(server.heard()[1].raw, le({1, 0, 1}));

    // Registered again, the server falls silent: the monitor's time-out
    // (Cmd 124) reports the source lost by time-out and closes the
    // connection, which the server sees.
    registration(true, server.address(), 1);
    ASSERT_TRUE(T_TEMP_bUsingNetworkServer(0));
    ASSERT_TRUE(gte::waitUntil([&] { return server.heard().size() >= 3; }, 10000));
    selectionMails();
    auto* timeout = static_cast<MSG_GMSG_DISCONNECT*>(H_MEMORY_pvMalloc(sizeof(MSG_GMSG_DISCONNECT)));
    memset(static_cast<void*>(timeout), 0, sizeof *timeout);
    timeout->Header.Cmd = CMD_ID_SERVER_MONITOR_TIMEOUT;
    timeout->Address = server.address();
    T_TEMP_vHandleMail(&timeout->Header.msghdr);
    EXPECT_FALSE(T_TEMP_bUsingNetworkServer(0));
    EXPECT_EQ(selectionMails(), std::vector<std::string>{"lost " + std::to_string(DIA_TEMP1_SOURCE_LOST) + " reason " +
                                                         std::to_string(CONNECTION_LOST_TIMEOUT)});
    EXPECT_TRUE(gte::waitUntil([&] { return server.disconnects() >= 1; }, 10000))
        << "the connection to the silent server stayed open";
    pump([] { return true; });
    EXPECT_TRUE(selectionMails().empty()) << "the source was reported lost twice";

    client.stop();
    server.stop();
    U_GMSG_bUnregisterMailbox(TEMP_MAILBOX);
    T_TEMP_vReset();
}

} // namespace
