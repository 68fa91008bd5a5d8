// GPS sentence sharing without the message fabric: the handlers are given
// messages as the message table would give them, and every send fails (no
// mailbox is registered), which is how failed relays and failed joins are
// made here. The selection task's mailbox is published, so its mails can be
// read.
#include "nmea/t_nmea_share.h"
#include "nmea/tests/nmea_world.h"

#include "gmsg/u_alarm.h"
#include "gmsg/u_networkdest.h"

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace nmeaw {
namespace {

// Checks who may receive shared sentences, when a peer is dropped and what is reported when a
// connection fails. The handlers are called directly with an Incoming built on the stack, and
// their effect is read from the client table, the database and the mailboxes. Requests fill the
// client table, relays go through it by source, and failed relays or disconnects take peers out
// again. Client tests must therefore register a peer before they relay to it or disconnect it.
GMSG_ADDRESS peer(const char* ip, U32 port = NMEA_SERVICE_PORT)
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, inet_addr(ip), port);
    return a;
}

// One received message as the dispatch hands it to a handler.
struct Incoming {
    // info points at the header in the same object, so an Incoming must not be copied or moved.
    // The payload is only pointed to and has to outlive the handler call.
    GMSG_HEADER header{};
    GMSG_INFO info{};
    Incoming(const GMSG_ADDRESS& from, void* payload)
    {
        header.SrcAddress = from;
        info.pMsgHeader = &header;
        info.pStructMsg = payload;
        info.bReceived = TRUE;
    }
};

class NmeaShare : public NmeaWorld {
protected:
    void SetUp() override
    {
        NmeaWorld::SetUp();
        network_ = T_NMEA_pInitPortInfo(ID_NETWORK_GPS);
        // Forgets the peers and failures of earlier tests, since the counts below are absolute.
        T_NMEA_vResetShare();
        H_DATABASE_bUpdateEverythingU32(FCID("TSLC"), SLP_CLIENT_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER);
        // Both mailboxes start empty, because the tests count the mails in one and expect null
        // from the other.
        drain(SLP_CLIENT_MAILBOX);
        drain(NMEA_MBOX);
    }
    void TearDown() override
    {
        drain(SLP_CLIENT_MAILBOX);
        drain(NMEA_MBOX);
        NmeaWorld::TearDown();
    }
    static void drain(MBOX m)
    {
        while (MSGHEADER* p = L_MBOX_Receive(m))
            H_MEMORY_vDumpMail(p);
    }
    // A register value of 1 joins and 0 leaves. The handler returns TRUE for a refused request
    // too, so a refusal can only be seen in the client table.
    static void request(const GMSG_ADDRESS& from, U32 u32Register, U32 u32Source)
    {
        NMEA_REQUEST_DATA_TYPE r{u32Register, u32Source};
        Incoming in(from, &r);
        EXPECT_TRUE(T_NMEA_bHandleNewDataRequest(NMEA_MBOX, &in.info, nullptr, nullptr));
    }
    static void sentenceFrom(const GMSG_ADDRESS& from, const std::string& text)
    {
        // The payload pointer is not const, so the handler gets a writable, zero-terminated copy.
        // TRUE is expected even when the sentence is dropped.
        std::string copy = text;
        Incoming in(from, copy.data());
        EXPECT_TRUE(T_NMEA_bHandleDataRecieve(NMEA_MBOX, &in.info, nullptr, nullptr));
    }
    // The selection task's mails of one command since the last call.
    template <typename T>
    static std::vector<T> selectionMails(CMD_ID cmd)
    {
        // Empties the whole mailbox: mails of other commands are freed and lost, so a second call
        // for another command would not find them. T must be the type that belongs to cmd. Each
        // match is copied before its mail is freed.
        std::vector<T> out;
        while (MSGHEADER* p = L_MBOX_Receive(SLP_CLIENT_MAILBOX)) {
            if (reinterpret_cast<GENERIC_MESSAGE*>(p)->Cmd == cmd)
                out.push_back(*reinterpret_cast<T*>(p));
            H_MEMORY_vFree(p);
        }
        return out;
    }
    static BOOLEAN join(const GMSG_ADDRESS& server, U32 u32UserData, U32 u32UserDataLocal)
    {
        // Unset fields are zero. The result is FALSE throughout these tests, since the
        // registration cannot be sent.
        NETWORK_REGISTER_4DATA_MESSAGE m{};
        m.Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
        m.bRegister = TRUE;
        m.u32ServerAddress = server.uAddr.Socket.u32Address;
        m.u32Port = server.uAddr.Socket.u32Port;
        m.u32UserData = u32UserData;
        m.u32UserDataLocal = u32UserDataLocal;
        return T_NMEA_bHandleServerConnection(&m);
    }

    // Set anew in each SetUp and not freed here.
    NMEA_PORT_INFO* network_ = nullptr;
};

TEST_F(NmeaShare, PeersJoinOnceLeaveAndAreRefusedBeyondTwentyOrForASourceThereIsNot)
{
    const GMSG_ADDRESS a = peer("192.0.2.21");
    request(a, 1, ID_INTERNAL_GPS);
    request(a, 1, ID_EXTERNAL_GPS); // asking again changes the source
    ASSERT_EQ(T_NMEA_nNetworkDestinations(), 1);
    ASSERT_NE(T_NMEA_pGetClientData(&a), nullptr);
    // The second request must update the entry found by address, not add another, hence the count
    // of 1 above.
    EXPECT_EQ(T_NMEA_pGetClientData(&a)->gpsSourceID, ID_EXTERNAL_GPS);
    EXPECT_FALSE(T_NMEA_pGetClientData(&a)->bDiagMode);

    struct Case {
        const char* what;
        GMSG_ADDRESS from;
        U32 u32Source;
    } refused[] = {
        {"no source", peer("192.0.2.30"), 0},
        {"the automatic choice", peer("192.0.2.31"), ID_AUTO_SELECT},
        {"a source past the table", peer("192.0.2.32"), 0xFFFFFFFF},
        {"no address", peer("0.0.0.0"), ID_INTERNAL_GPS},
    };
    for (const Case& c : refused) {
        request(c.from, 1, c.u32Source);
        EXPECT_EQ(T_NMEA_pGetClientData(&c.from), nullptr) << c.what;
    }
    EXPECT_EQ(T_NMEA_nNetworkDestinations(), 1);

    // Twenty peers at most; the twenty-first is refused and holds nothing.
    for (int i = 1; i < 25; ++i)
        request(peer(("10.0.0." + std::to_string(i)).c_str()), 1, ID_INTERNAL_GPS);
    EXPECT_EQ(T_NMEA_nNetworkDestinations(), NETWORKDEST_SLOTS);
    const GMSG_ADDRESS late = peer("10.0.0.24");
    EXPECT_EQ(T_NMEA_pGetClientData(&late), nullptr);

    // Leaving frees the slot for the next; an unknown peer's leave is harmless.
    request(a, 0, 0);
    request(peer("172.16.0.1"), 0, 0);
    EXPECT_EQ(T_NMEA_pGetClientData(&a), nullptr);
    EXPECT_EQ(T_NMEA_nNetworkDestinations(), NETWORKDEST_SLOTS - 1);
    // The address refused before gets in now, which shows that the slot was really released.
    request(late, 1, ID_INTERNAL_GPS);
    EXPECT_NE(T_NMEA_pGetClientData(&late), nullptr);
}

TEST_F(NmeaShare, TheTwelfthFailedRelayInARowDropsThePeerAndOtherSourcesAreNotSentTo)
{
    // FALSE means that no peer wanted this source. TRUE only says that a send was tried: the calls
    // below return it although every send fails.
    EXPECT_FALSE(T_NMEA_bSendToNetworkDestinations(ID_INTERNAL_GPS, "GPGGA,1*00")) << "nobody to send to";
    const GMSG_ADDRESS internal = peer("192.0.2.21");
    const GMSG_ADDRESS external = peer("192.0.2.22");
    request(internal, 1, ID_INTERNAL_GPS);
    request(external, 1, ID_EXTERNAL_GPS);
    for (U32 i = 1; i <= 11; ++i) {
        EXPECT_TRUE(T_NMEA_bSendToNetworkDestinations(ID_INTERNAL_GPS, "GPGGA,1*00"));
        // The count grows by exactly one per call. Had the external peer been sent to as well, it
        // would be 2 after the first round.
        EXPECT_EQ(T_NMEA_u32RelayFailures(), i) << "only the internal source's peer is sent to";
    }
    EXPECT_NE(T_NMEA_pGetClientData(&internal), nullptr) << "eleven failures keep the peer";
    EXPECT_TRUE(T_NMEA_bSendToNetworkDestinations(ID_INTERNAL_GPS, "GPGGA,1*00"));
    EXPECT_EQ(T_NMEA_pGetClientData(&internal), nullptr) << "the twelfth drops it";
    EXPECT_NE(T_NMEA_pGetClientData(&external), nullptr);
    // From here on each failure drops the peer it was for.
    EXPECT_TRUE(T_NMEA_bSendToNetworkDestinations(ID_EXTERNAL_GPS, "GPRMC,1*00"));
    // The run of failures is shared by all peers and is not restarted by a drop. The external peer
    // had no failure of its own until now, yet the thirteenth in the row removes it at once.
    EXPECT_EQ(T_NMEA_nNetworkDestinations(), 0);
}

TEST_F(NmeaShare, APeerAskingForFullDetailMakesItsSourceWantTheDiagnosisSet)
{
    const GMSG_ADDRESS a = peer("192.0.2.21");
    const GMSG_ADDRESS b = peer("192.0.2.22");
    request(a, 1, ID_INTERNAL_GPS);
    request(b, 1, ID_INTERNAL_GPS);
    // The payload is empty: the handlers find the peer by the sender's address alone.
    char empty[1] = {0};
    Incoming diag(a, empty);
    T_NMEA_bHandleDiagGPSData(NMEA_MBOX, &diag.info, nullptr, nullptr);
    EXPECT_TRUE(T_NMEA_pGetClientData(&a)->bDiagMode);
    // One asking peer is enough: b shares the source and has not asked.
    EXPECT_TRUE(T_NMEA_bNetworkDiagnosticWanted(ID_INTERNAL_GPS));
    EXPECT_FALSE(T_NMEA_bNetworkDiagnosticWanted(ID_EXTERNAL_GPS));
    Incoming chart(a, empty);
    T_NMEA_bHandleChartGPSData(NMEA_MBOX, &chart.info, nullptr, nullptr);
    // The chart request takes back the wish of a, and since b never had one, nobody wants the set
    // any longer.
    EXPECT_FALSE(T_NMEA_bNetworkDiagnosticWanted(ID_INTERNAL_GPS));
    // A stranger's wish changes nothing.
    const GMSG_ADDRESS stranger = peer("192.0.2.99");
    Incoming other(stranger, empty);
    T_NMEA_bHandleDiagGPSData(NMEA_MBOX, &other.info, nullptr, nullptr);
    EXPECT_FALSE(T_NMEA_bNetworkDiagnosticWanted(ID_INTERNAL_GPS));
}

TEST_F(NmeaShare, AFailedJoinIsReportedWithReasonTwoAndTheLocalReceiverIsPreferredAgain)
{
    // The local user data selects the receiver to fall back on: 1 gives the internal one, 0 and
    // 255 the external one.
    struct Case {
        U32 u32UserDataLocal;
        U32 u32Preferred;
    } cases[] = {{0, ID_EXTERNAL_GPS}, {255, ID_EXTERNAL_GPS}, {1, ID_INTERNAL_GPS}};
    const GMSG_ADDRESS server = peer("192.0.2.20");
    for (const Case& c : cases) {
        // Starts from a value other than 0, so that the 0 expected below proves that the failed
        // join wrote it.
        H_DATABASE_bUpdateEverythingU32(FCID("GPSC"), 5, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        EXPECT_FALSE(join(server, 1, c.u32UserDataLocal));
        EXPECT_FALSE(T_NMEA_bUsingNetworkServer());
        // This also empties the mailbox, so each round counts only its own report. The size is
        // asserted before lost[0] is read.
        const auto lost = selectionMails<NETWORK_SERVER_CONNECTION_LOST_MESSAGE>(
            CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE);
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].u32SourceEnum, NMEA_SOURCE_LOST_DIALOG);
        EXPECT_EQ(lost[0].eConnectionLostReason, CONNECTION_LOST_REG_FAILED);
        EXPECT_TRUE(GMSG_bAddressEqual(&lost[0].sServerAddress, &server));
        EXPECT_EQ(u(FCID("SGPP")), c.u32Preferred) << c.u32UserDataLocal;
        EXPECT_EQ(u(FCID("GPSC")), 0u);
        // The network port must not look connected after the failure.
        EXPECT_EQ(network_->eGPSType, GPS_TYPE_DISCONNECTED);
    }
}

TEST_F(NmeaShare, SentencesFromNoServerInUseAreDroppedAndALostClientIsForgotten)
{
    // (A server in use needs a send that works: the wire test has it.)
    const GMSG_ADDRESS server = peer("192.0.2.20");
    sentenceFrom(server, "GPGGA,120000,5000.0000,N,00100.0000,E,1,08,1.0,10.0,M,0.0,M,,*00");
    // The handler reported the sentence as handled, so only the empty mailbox shows that it was
    // not passed on.
    EXPECT_EQ(L_MBOX_Receive(NMEA_MBOX), nullptr) << "no server in use: dropped";

    MSG_GMSG_DISCONNECT gone{};
    gone.Address = server;
    // The second argument tells a monitor's time-out (TRUE) from a dropped connection (FALSE).
    T_NMEA_bHandlePeerDisconnect(&gone, TRUE);
    EXPECT_TRUE(selectionMails<NETWORK_SERVER_CONNECTION_LOST_MESSAGE>(CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE)
                    .empty())
        << "a monitor of no server in use reports nothing";

    // A client's connection drops: it is forgotten, and the alarm task told.
    const GMSG_ADDRESS client = peer("192.0.2.21");
    request(client, 1, ID_INTERNAL_GPS);
    gone.Address = client;
    // The same message is sent twice and only the flag differs, so the flag alone decides whether
    // the client is forgotten.
    T_NMEA_bHandlePeerDisconnect(&gone, TRUE);
    EXPECT_NE(T_NMEA_pGetClientData(&client), nullptr) << "a monitor's time-out is no client's loss";
    T_NMEA_bHandlePeerDisconnect(&gone, FALSE);
    EXPECT_EQ(T_NMEA_pGetClientData(&client), nullptr);
    MSGHEADER* alarm = L_MBOX_Receive(ALARM_MBOX);
    ASSERT_NE(alarm, nullptr);
    // The first mail waiting must already be the removal, so joining may not have queued one ahead
    // of it.
    const auto* m = reinterpret_cast<ALARM_NETWORK_PEER_ADD_MSG*>(alarm);
    EXPECT_FALSE(m->bAdd);
    EXPECT_TRUE(GMSG_bAddressEqual(&m->gmsgAddress, &client));
    H_MEMORY_vFree(alarm);
}

} // namespace
} // namespace nmeaw
