// GPS sentence sharing over the message fabric on loopback: the NMEA
// task's service (on a free port) against endpoints that play other units'
// services. The test thread is the NMEA task: it hands the mails of mailbox
// 19 to the task's mail handling.
#include "gmsg/tests/gmsg_endpoint.h"
#include "nmea/t_nmea_share.h"
#include "store/h_system_state.h"
#include "testing/t_own_process.h"
#include "testing/t_root.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

const std::string GGA = "GPGGA,120000.00,5000.0000,N,00100.0000,E,1,08,1.0,10.0,M,0.0,M,,";

std::string withChecksum(const std::string& body)
{
    char ac[8];
    snprintf(ac, sizeof ac, "*%02X", T_NMEA_u8Checksum(body.data(), body.size()));
    return body + ac;
}

std::string wrongChecksum(std::string s)
{
    s.back() = s.back() == '0' ? '1' : '0';
    return s;
}

// What a peer endpoint heard: requests and sentences, in order.
struct Heard {
    U32 id;
    NMEA_REQUEST_DATA_TYPE request;
    std::string text;
};

class Peer {
public:
    explicit Peer(const gte::Ids& ids)
        : ep_(ids, {{GMSG_ID_NMEA_REQUEST_DATA, &DT_NMEA_REQUEST_DATA},
                    {GMSG_ID_NMEA_SEND_DIAG_GPS_DATA, &DT_STRING},
                    {GMSG_ID_NMEA_SEND_CHART_GPS_DATA, &DT_STRING},
                    {GMSG_ID_NMEA_RECEIVE_DATA, &DT_STRING}})
    {
        ep_.setHandler([this](MBOX, GMSG_INFO* info) {
            Heard h{info->pMsgHeader->u32MsgId, {}, ""};
            if (h.id == GMSG_ID_NMEA_REQUEST_DATA)
                h.request = *(const NMEA_REQUEST_DATA_TYPE*)info->pStructMsg;
            else
                h.text = (const char*)info->pStructMsg;
            std::lock_guard<std::mutex> guard(m_);
            heard_.push_back(h);
            return TRUE;
        });
        ok_ = ep_.registerMailbox(gte::freePort());
    }
    bool ok() const { return ok_; }
    GMSG_ADDRESS address() const { return ep_.address(); }
    std::vector<Heard> heard()
    {
        std::lock_guard<std::mutex> guard(m_);
        return heard_;
    }
    bool waitFor(size_t n) { return gte::waitUntil([&] { return heard().size() >= n; }); }
    BOOLEAN send(U32 id, const G_DATA_TYPE* type, void* data)
    {
        GMSG_ADDRESS to;
        U_GMSG_bGetMailboxAddress(&to, NMEA_MBOX);
        return ep_.call([&] { return U_GMSG_bSendMsgNoReply(ep_.mbox(), &to, id, type, data, 0); });
    }
    void stop() { ep_.stop(); }

private:
    gte::Endpoint ep_;
    bool ok_ = false;
    std::mutex m_;
    std::vector<Heard> heard_;
};

// The NMEA task's side: its mails handled until the condition holds.
template <typename Pred>
bool pump(Pred pred, int ms = 5000)
{
    return gte::waitUntil(
        [&] {
            while (MSGHEADER* m = L_MBOX_Receive(NMEA_MBOX))
                T_NMEA_vHandleMail(m);
            return pred();
        },
        ms);
}

std::vector<NETWORK_SERVER_CONNECTION_LOST_MESSAGE> lostMails()
{
    std::vector<NETWORK_SERVER_CONNECTION_LOST_MESSAGE> out;
    while (MSGHEADER* p = L_MBOX_Receive(SLP_CLIENT_MAILBOX)) {
        if (((GENERIC_MESSAGE*)p)->Cmd == CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE)
            out.push_back(*(NETWORK_SERVER_CONNECTION_LOST_MESSAGE*)p);
        H_MEMORY_vFree(p);
    }
    return out;
}

BOOLEAN join(const GMSG_ADDRESS& server)
{
    NETWORK_REGISTER_4DATA_MESSAGE m{};
    m.Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
    m.bRegister = TRUE;
    m.u32ServerAddress = server.uAddr.Socket.u32Address;
    m.u32Port = server.uAddr.Socket.u32Port;
    m.u32UserData = 1;
    return T_NMEA_bHandleServerConnection(&m);
}

TEST(NmeaShareWire, AUnitServesAPeerFollowsServersAndDropsAPeerThatCannotBeReached)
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
    T_NMEA_vResetParser();
    T_NMEA_vSetSystemState(STATE_NORMAL_RUN);
    T_NMEA_pInitPortInfo(ID_INTERNAL_GPS);
    NMEA_PORT_INFO* network = T_NMEA_pInitPortInfo(ID_NETWORK_GPS);
    L_MBOX_DefineSema(NMEA_MBOX, SEMA_MBOX_NMEA);
    ASSERT_TRUE(T_NMEA_bSetupNetworkInterfaceOnPort(gte::freePort()));
    ASSERT_TRUE(U_GMSG_bGetMailboxAddress(nullptr, NMEA_MBOX)) << "the service is registered";

    // Server: a peer joins for the internal receiver and gets its sentences.
    Peer client(gte::kTempIds);
    ASSERT_TRUE(client.ok());
    NMEA_REQUEST_DATA_TYPE want{1, ID_INTERNAL_GPS};
    ASSERT_TRUE(client.send(GMSG_ID_NMEA_REQUEST_DATA, &DT_NMEA_REQUEST_DATA, &want));
    ASSERT_TRUE(pump([] { return T_NMEA_nNetworkDestinations() == 1; }));
    const std::string gga = withChecksum(GGA);
    EXPECT_TRUE(T_NMEA_bSendToNetworkDestinations(ID_INTERNAL_GPS, gga.c_str()));
    ASSERT_TRUE(client.waitFor(1));
    EXPECT_EQ(client.heard()[0].id, (U32)GMSG_ID_NMEA_RECEIVE_DATA);
    EXPECT_EQ(client.heard()[0].text, gga);
    EXPECT_EQ(T_NMEA_u32RelayFailures(), 0u);

    // A peer whose address takes no connection: twelve failures in a row
    // drop it; the reachable peer stays.
    GMSG_HEADER header{};
    GMSG_vMakeSocketAddress(&header.SrcAddress, gte::loopback(), gte::freePort());
    GMSG_INFO info{};
    info.pMsgHeader = &header;
    NMEA_REQUEST_DATA_TYPE ext{1, ID_EXTERNAL_GPS};
    info.pStructMsg = &ext;
    T_NMEA_bHandleNewDataRequest(NMEA_MBOX, &info, nullptr, nullptr);
    ASSERT_EQ(T_NMEA_nNetworkDestinations(), 2);
    for (int i = 0; i < 11; ++i)
        T_NMEA_bSendToNetworkDestinations(ID_EXTERNAL_GPS, gga.c_str());
    EXPECT_EQ(T_NMEA_u32RelayFailures(), 11u);
    EXPECT_NE(T_NMEA_pGetClientData(&header.SrcAddress), nullptr);
    T_NMEA_bSendToNetworkDestinations(ID_EXTERNAL_GPS, gga.c_str());
    EXPECT_EQ(T_NMEA_pGetClientData(&header.SrcAddress), nullptr);
    EXPECT_EQ(T_NMEA_nNetworkDestinations(), 1);
    EXPECT_TRUE(T_NMEA_bSendToNetworkDestinations(ID_INTERNAL_GPS, gga.c_str()));
    EXPECT_EQ(T_NMEA_u32RelayFailures(), 0u) << "a success clears the count";

    // Client: joining a server asks it for the internal receiver and the
    // chart detail; joining another first leaves the first with {0, 0}.
    Peer first(gte::kNavIds);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(join(first.address()));
    EXPECT_TRUE(T_NMEA_bUsingNetworkServer());
    ASSERT_TRUE(first.waitFor(2));
    EXPECT_EQ(first.heard()[0].id, (U32)GMSG_ID_NMEA_REQUEST_DATA);
    EXPECT_EQ(first.heard()[0].request.registerFlag, 1u);
    EXPECT_EQ(first.heard()[0].request.source, (U32)ID_INTERNAL_GPS);
    EXPECT_EQ(first.heard()[1].id, (U32)GMSG_ID_NMEA_SEND_CHART_GPS_DATA);

    // The server's sentences are parsed as the network source's (writer
    // priority 4: a gateway receiver's write cannot replace them); what is
    // not a receiver's sentence is refused.
    std::string text = gga;
    ASSERT_TRUE(first.send(GMSG_ID_NMEA_RECEIVE_DATA, &DT_STRING, text.data()));
    ASSERT_TRUE(pump([] {
        S32 s32 = 0;
        return H_DATABASE_bFetchS32(FCID("ILAT"), &s32, nullptr, nullptr) != FALSE;
    })) << "the server's position reaches the keys";
    S32 s32Lat = 0;
    H_DATABASE_bFetchS32(FCID("ILAT"), &s32Lat, nullptr, nullptr);
    EXPECT_NE(H_DATABASE_bUpdateValueS32(FCID("ILAT"), 1, P_GATEWAY_ATTACHED_GPS), 0);
    EXPECT_EQ(H_DATABASE_bUpdateValueS32(FCID("ILAT"), s32Lat, P_NETWORK_GPS), 0);
    (void)network;

    const std::string refused[] = {
        wrongChecksum(withChecksum("GPGGA,120001.00,5100.0000,N,00100.0000,E,1,08,1.0,10.0,M,0.0,M,,")),
        withChecksum("GPGGA,120001.00,5100.0000,N,00100.0000,E,1,08,1.0,10.0,M,0.0\x01,M,,"),
        withChecksum("GPGGA,120001.00,5100.0000,N" + std::string(200, '0') + ",00100.0000,E,1,08,1.0,10.0,M,0.0,M,,"),
        withChecksum(GGA) + "X",
    };
    for (const std::string& bad : refused) {
        std::string copy = bad;
        ASSERT_TRUE(first.send(GMSG_ID_NMEA_RECEIVE_DATA, &DT_STRING, copy.data()));
    }
    // A sound one after them shows they were all handled.
    std::string later = withChecksum("GPGGA,120002.00,5200.0000,N,00100.0000,E,1,08,1.0,10.0,M,0.0,M,,");
    ASSERT_TRUE(first.send(GMSG_ID_NMEA_RECEIVE_DATA, &DT_STRING, later.data()));
    S32 s32North = 0;
    ASSERT_TRUE(pump([&] {
        H_DATABASE_bFetchS32(FCID("ILAT"), &s32North, nullptr, nullptr);
        return s32North > s32Lat;
    }));
    // Between 50 and 52 degrees north only the last one moved the position.
    const S32 s32Moved = s32North;
    pump([] { return false; }, 200);
    H_DATABASE_bFetchS32(FCID("ILAT"), &s32North, nullptr, nullptr);
    EXPECT_EQ(s32North, s32Moved);

    Peer second(gte::kPingIds);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(join(second.address()));
    ASSERT_TRUE(first.waitFor(3));
    EXPECT_EQ(first.heard()[2].id, (U32)GMSG_ID_NMEA_REQUEST_DATA);
    EXPECT_EQ(first.heard()[2].request.registerFlag, 0u);
    EXPECT_EQ(first.heard()[2].request.source, 0u);
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_EQ(second.heard()[0].request.registerFlag, 1u);
    EXPECT_TRUE(lostMails().empty());

    // The monitor's time-out of the server in use: reason 3, no server.
    MSG_GMSG_DISCONNECT timeout{};
    timeout.Header.Cmd = CMD_ID_SERVER_MONITOR_TIMEOUT;
    timeout.Address = second.address();
    T_NMEA_bHandlePeerDisconnect(&timeout, TRUE);
    EXPECT_FALSE(T_NMEA_bUsingNetworkServer());
    const auto lost = lostMails();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].eConnectionLostReason, CONNECTION_LOST_TIMEOUT);
    EXPECT_EQ(lost[0].u32SourceEnum, NMEA_SOURCE_LOST_DIALOG);
    EXPECT_TRUE(GMSG_bAddressEqual(&lost[0].sServerAddress, &timeout.Address));

    client.stop();
    first.stop();
    second.stop();
    U_GMSG_bUnregisterMailbox(NMEA_MBOX);
}

} // namespace
