// Sonar sharing in one process: the server's table of clients (lists per
// source, settings kept in step, depths, dropping a client after a run of
// failed sends) and the client's states (switching to a server, completing
// the connection, losing the server, pings without a free descriptor).
//
// There is no message fabric here, so every send fails: a client's count
// of failed sends shows which clients a change was sent to.
#include "testing/t_net_recorder.h"
#include "gmsg/u_gmsg.h"
#include "gmsg/u_networkdest.h"
#include "gmsg/u_server_monitor.h"
#include "kernel/l_clock.h"
#include "sonar/history/t_n_history.h"
#include "sonar/ping/t_n_ping_codec.h"
#include "sonar/ping/t_n_ping_cycles.h"
#include "sonar/ping/t_n_ping_server.h"
#include "sonar/tests/ping_world.h"
#include "store/h_neighbours.h"
#include "store/h_system_state.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace ping_test {
namespace {

using namespace t_n_ping;

// Addresses hold their first octet in the lowest byte, so the top byte is the one that tells these
// units apart: 0x0A is 10, 0x0B is 11 and 0x14 is 20.
constexpr U32 CLIENT_A = 0x0A01A8C0; // 192.168.1.10
constexpr U32 CLIENT_B = 0x0B01A8C0; // 192.168.1.11
constexpr U32 SERVER = 0x1401A8C0;   // 192.168.1.20

BOOLEAN domestic() { return TRUE; }
BOOLEAN international() { return FALSE; }
// The two tables differ only in whether the unit is a domestic model. SetUp installs the
// international one, and the test of the depth units switches between them.
const H_SYSTEM_CALLS s_domestic = {domestic};
const H_SYSTEM_CALLS s_international = {international};

// Empties the whole mailbox and returns copies of the mails with the given command. The others are
// freed unseen, so two kinds of mail in one box cannot be fetched by two calls. MAIL must be the
// type that belongs to cmd, since the cast is not checked.
template <typename MAIL>
std::vector<MAIL> drain(MBOX mbox, CMD_ID cmd)
{
    std::vector<MAIL> out;
    while (MSGHEADER* p = L_MBOX_Receive(mbox)) {
        if (((GENERIC_MESSAGE*)p)->Cmd == cmd)
            out.push_back(*(MAIL*)p);
        H_MEMORY_vFree(p);
    }
    return out;
}

// Plays both roles: request and change deliver messages as if another unit had sent them, and
// serve makes this unit a client of SERVER. What it sets up is global, so SetUp clears clients,
// masks and mailboxes before each test.
class Share : public ::testing::Test {
protected:
    void SetUp() override
    {
        tnr::install();
        worldWithPool();
        // Made once and kept for the tests that follow; only the clients in it are removed below.
        if (s_tPingState.pvNetworkDestinations.load() == nullptr)
            s_tPingState.pvNetworkDestinations = U_NETWORKDEST_pvNew();
        T_N_PING_bRemoveAllClients();
        setU32("ELPM", 0);
        setU32("ENPM", 0);
        setU32("ECPM", 0);
        setU32("SMAC", 0x21);
        U_PING_vInitServerAddress();
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_LOCAL, s);
        // Called for the emptying alone; the returned copies are dropped.
        drain<GENERIC_MESSAGE>(SLP_CLIENT_MAILBOX, CMD_ID_COUNT);
        drain<GENERIC_MESSAGE>(PING_MAILBOX, CMD_ID_COUNT);
        H_NEIGHBOURS_vInstallSystem(&s_international);
    }

    // The message points to header_, so it is good only until the next call of from, and the
    // payload has to live as long as the message is in use.
    GMSG_INFO from(U32 ip, void* payload)
    {
        header_ = GMSG_HEADER{};
        GMSG_vMakeSocketAddress(&header_.SrcAddress, ip, 50688);
        GMSG_INFO info{};
        info.pMsgHeader = &header_;
        info.pStructMsg = payload;
        info.bReceived = TRUE;
        return info;
    }
    // Flag 1 joins a source and flag 0 leaves it. The 55000 is the largest sample count the client
    // takes, which the first test finds again in the client's data.
    void request(U32 ip, U32 flag, U32 source)
    {
        sonarRequestDataType r{flag, 55000, source};
        GMSG_INFO info = from(ip, &r);
        T_N_PING_bHandleNewDataRequest(PING_MAILBOX, &info, nullptr, nullptr);
    }
    // In these tests a client's own change carries advise 0 and a server's word carries 1.
    void change(U32 ip, const char (&key)[5], U32 value, U32 advise)
    {
        controlChangeType c{FCID(key), value, advise};
        GMSG_INFO info = from(ip, &c);
        T_N_PING_bHandleControlChangeRecieve(PING_MAILBOX, &info, nullptr, nullptr);
    }
    // A client that is not in the table gives 0xFFFFFFFF, so a dropped client is not mistaken for
    // one without failed sends.
    static U32 errors(U32 ip)
    {
        const perClientDataType* p = T_N_PING_pGetClientData(ip);
        return p ? p->u32SendConsecutiveErrorCount : 0xFFFFFFFF;
    }
    // Joining may already have cost a client failed sends, so tests call this after the requests
    // and before the step they count. Clients that are not registered are passed over.
    static void clearErrors()
    {
        for (U32 ip : {CLIENT_A, CLIENT_B})
            if (perClientDataType* p = T_N_PING_pGetClientData(ip))
                p->u32SendConsecutiveErrorCount = 0;
    }
    static bool listed(U32 s, U32 ip)
    {
        for (const sonarRegisteredClientNode* p = sonarSourcesArray[s]; p; p = p->next)
            if (p->u32ClientAddress == ip)
                return true;
        return false;
    }
    // Makes SERVER the server of source s in the given state. The network bit is added to those
    // already set, so calls for several sources add up.
    static void serve(U32 s, NETWORK_CLIENT_STATE state)
    {
        GMSG_ADDRESS server;
        GMSG_vMakeSocketAddress(&server, SERVER, 50688);
        U_PING_vSetServerAddress(&server, s);
        U_PING_vSetNetworkClientState(state, s);
        setU32("ENPM", u32("ENPM") | (1u << s));
    }

    GMSG_HEADER header_{};
};

// ---- Server side ----

TEST_F(Share, AnImagingClientJoinsBothImagingListsAndLeavesBothTogether)
{
    // Asking for Flankview enters the client in both imaging lists, but "ECPM" gets only the bit
    // of the source it asked for, 0x4 and not 0x6.
    request(CLIENT_A, 1, SONAR_SOURCE_FV);
    EXPECT_TRUE(listed(SONAR_SOURCE_KV, CLIENT_A));
    EXPECT_TRUE(listed(SONAR_SOURCE_FV, CLIENT_A));
    EXPECT_FALSE(listed(SONAR_SOURCE_2D, CLIENT_A));
    EXPECT_EQ(u32("ECPM"), 0x4u);
    ASSERT_NE(T_N_PING_pGetClientData(CLIENT_A), nullptr);
    EXPECT_EQ(T_N_PING_pGetClientData(CLIENT_A)->u32MaximumSampleCount, 55000u);

    request(CLIENT_B, 1, SONAR_SOURCE_2D);
    EXPECT_TRUE(listed(SONAR_SOURCE_2D, CLIENT_B));
    EXPECT_EQ(u32("ECPM"), 0x5u);

    // The client leaves through Keelview although it joined through Flankview. Both lists let it
    // go, 0x5 becomes 0x1, and since it is in no list any more its data goes too.
    request(CLIENT_A, 0, SONAR_SOURCE_KV);
    EXPECT_FALSE(listed(SONAR_SOURCE_KV, CLIENT_A));
    EXPECT_FALSE(listed(SONAR_SOURCE_FV, CLIENT_A));
    EXPECT_EQ(u32("ECPM"), 0x1u) << "both imaging bits go with the last imaging client";
    EXPECT_EQ(T_N_PING_pGetClientData(CLIENT_A), nullptr);
    EXPECT_NE(T_N_PING_pGetClientData(CLIENT_B), nullptr);

    request(CLIENT_B, 1, 7); // no such source: nothing
    EXPECT_EQ(u32("ECPM"), 0x1u);
}

TEST_F(Share, AClientsChangeIsAppliedHereAndForwardedToTheOtherClientsOnly)
{
    setU32("ELPM", 0x1);
    request(CLIENT_A, 1, SONAR_SOURCE_2D);
    request(CLIENT_B, 1, SONAR_SOURCE_2D);
    clearErrors();

    // The client sends the control key "YSNF"; here it sets both that key and the saved "SSNF".
    change(CLIENT_A, "YSNF", 7, 0);
    EXPECT_EQ(u32("SSNF"), 7u) << "the saved setting follows the client's control";
    EXPECT_EQ(u32("YSNF"), 7u);
    EXPECT_EQ(errors(CLIENT_B), 1u) << "the other client was sent the change";
    EXPECT_EQ(errors(CLIENT_A), 0u) << "the sender is not sent its own change";

    // A unit that is neither client nor server is not heard.
    change(0x6401A8C0, "YSNF", 9, 0);
    EXPECT_EQ(u32("SSNF"), 7u);
}

TEST_F(Share, ALocalControlChangeUpdatesItsSettingAndClientsHearTheSetting)
{
    setU32("ELPM", 0x1);
    request(CLIENT_A, 1, SONAR_SOURCE_2D);
    clearErrors();
    setU32("YSMD", 30);
    T_N_PING_bControlChangeSend(FCID("YSMD"), 30, 0, nullptr);
    EXPECT_EQ(u32("SSMD"), 30u);
    // There is one client on the source, so its single failed send stands for the one setting it
    // was told.
    EXPECT_EQ(errors(CLIENT_A), 1u);

    // Without the local transducer on the source, a control change stays here.
    setU32("ELPM", 0x0);
    clearErrors();
    T_N_PING_bControlChangeSend(FCID("YSMD"), 40, 0, nullptr);
    // Still the 30 from the first half: with the local bit gone, the 40 reaches neither the saved
    // setting nor the client.
    EXPECT_EQ(u32("SSMD"), 30u);
    EXPECT_EQ(errors(CLIENT_A), 0u);
}

TEST_F(Share, DepthUnitsFromAServerAreUnitsAndMetresBecomeFeetOnADomesticModel)
{
    serve(SONAR_SOURCE_2D, NETWORK_CLIENT_STATE_CONNECTED);
    // The rows run in order and the last two depend on it. 13 and 0 are no units and are ignored,
    // so the 12 kept from the fathoms row must still be there. 10 is metres, which a domestic
    // model turns into 11, feet; fathoms pass unchanged on it.
    const struct {
        const char* what;
        bool domestic;
        U32 sent;
        U32 kept;
    } cases[] = {
        {"metres on a domestic model", true, 10, 11},
        {"metres elsewhere", false, 10, 10},
        {"fathoms", true, 12, 12},
        {"no unit", true, 13, 12},
        {"no unit either", false, 0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        H_NEIGHBOURS_vInstallSystem(c.domestic ? &s_domestic : &s_international);
        change(SERVER, "SUDP", c.sent, 1);
        EXPECT_EQ(u32("YUDP"), c.kept);
    }
}

TEST_F(Share, AClientsDepthIsNeverShallowerThanTenMetres)
{
    request(CLIENT_A, 1, SONAR_SOURCE_2D);
    // The two depths are limited separately: 3 m becomes 10 while the 25 beside it stays. NAN and
    // INFINITY both end at 10, so a value that is not a finite number is not taken for a very deep
    // one.
    const struct {
        float listen, ping;
        float wantListen, wantPing;
    } cases[] = {{3.0f, 25.0f, 10.0f, 25.0f}, {40.0f, 2.0f, 40.0f, 10.0f}, {NAN, INFINITY, 10.0f, 10.0f}};
    for (const auto& c : cases) {
        sonarPingDepthType d{c.listen, c.ping};
        GMSG_INFO info = from(CLIENT_A, &d);
        T_N_PING_bHandleReceivePingDepth(PING_MAILBOX, &info, nullptr, nullptr);
        EXPECT_EQ(s_tPingState.fNetworkDepthToListen.load(), c.wantListen);
        EXPECT_EQ(s_tPingState.fNetworkDepthToPing.load(), c.wantPing);
    }
    // CLIENT_B never asked for a source. Its 50 must not replace the 10 left by the last row.
    sonarPingDepthType d{50.0f, 50.0f};
    GMSG_INFO info = from(CLIENT_B, &d);
    T_N_PING_bHandleReceivePingDepth(PING_MAILBOX, &info, nullptr, nullptr);
    EXPECT_EQ(s_tPingState.fNetworkDepthToPing.load(), 10.0f) << "a unit that is no client is not heard";
}

TEST_F(Share, ElevenFailedSendsKeepAClientAndTheTwelfthDropsIt)
{
    request(CLIENT_A, 1, SONAR_SOURCE_2D);
    // Counted from zero, because failed sends made while joining would bring the drop forward.
    clearErrors();
    // Each call is one send to the client and each fails, so the count climbs to 11 with the
    // client still listed; one more call removes it.
    for (int i = 0; i < 11; ++i)
        T_N_PING_vSendTransducerChange(1);
    ASSERT_NE(T_N_PING_pGetClientData(CLIENT_A), nullptr);
    EXPECT_EQ(errors(CLIENT_A), 11u);
    T_N_PING_vSendTransducerChange(1);
    EXPECT_EQ(T_N_PING_pGetClientData(CLIENT_A), nullptr);
}

// ---- Client side ----

TEST_F(Share, AnotherUnitsFlankviewChosenWhileKeelviewIsLocalDropsBothLocalImagingSources)
{
    setU32("ELPM", 0x3);
    setU32("ITXD", 1);
    // The choice sets "ENPM" bit 0x4 and transducer 5 in "YST3" at once, while the source's state
    // is still disconnected because no server has answered. Local Keelview goes as well, since the
    // imaging sources change together: the mask falls from 0x3 to 0x1 and "YST2" to 0. Local 2D is
    // not touched.
    T_N_PING_vSwitchToNetworkSonar(SONAR_SOURCE_FV, 5, 0x99);
    EXPECT_EQ(u32("ELPM"), 0x1u);
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_KV), NETWORK_CLIENT_STATE_DISCONNECTED);
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_FV), NETWORK_CLIENT_STATE_DISCONNECTED);
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_2D), NETWORK_CLIENT_STATE_LOCAL);
    EXPECT_EQ(u32("YST3"), 5u);
    EXPECT_EQ(u32("YST2"), 0u);
    EXPECT_EQ(u32("ENPM"), 0x4u);
}

TEST_F(Share, TheServersFirstWordCompletesTheConnection)
{
    serve(SONAR_SOURCE_2D, NETWORK_CLIENT_STATE_REGISTER);
    setU32("ELPM", 0x1);
    // A setting from the server is enough to turn REGISTER into CONNECTED. With that the source
    // belongs to the server, so its local bit is cleared, and the setting "SSNF" is shown through
    // the control key "YSNF".
    change(SERVER, "SSNF", 3, 1);
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_2D), NETWORK_CLIENT_STATE_CONNECTED);
    EXPECT_EQ(u32("ENPM"), 0x1u);
    EXPECT_EQ(u32("ELPM"), 0x0u);
    EXPECT_EQ(u32("YSNF"), 3u) << "the server's setting shows in the control";
    // The connection is also reported by one mail that names the source and the server.
    const auto connects =
        drain<NETWORK_SERVER_CONNECT_MESSAGE>(SLP_CLIENT_MAILBOX, CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].eService, (U32)SONAR_SOURCE_2D);
    EXPECT_EQ(connects[0].sServerAddress.uAddr.Socket.u32Address, SERVER);
}

// The directory of a client that has so far discovered one service of its
// server: the transducer it announces for that service alone.
std::atomic<U32> s_u32DiscoveredService{0};
U32 u32DiscoveredTransducer(U32 u32Address, U32, U32 u32ServiceIndex)
{
    // A wrong service index gives 0 and the right one a number of its own, 20 to 23, so a mixed-up
    // index cannot pass unnoticed.
    return u32Address == SERVER && u32ServiceIndex == s_u32DiscoveredService ? 20 + u32ServiceIndex : 0;
}

TEST_F(Share, TheServersTransducerIsTheOneItsChosenServiceAnnounces)
{
    // The recorder's functions for sources and status stay in the table; only the transducer
    // lookup is replaced.
    static const GMSG_NETWORK_CALLS network = {nullptr, nullptr, nullptr, nullptr, tnr::vAdd, tnr::vStatus,
                                               nullptr, nullptr, u32DiscoveredTransducer, nullptr, nullptr, nullptr};
    U_NET_vInstallNetwork(&network);
    const char keys[SONAR_SOURCE_COUNT][5] = {"YST1", "YST2", "YST3", "YST4"};
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s) {
        SCOPED_TRACE(keys[s]);
        s_u32DiscoveredService = s;
        // Cleared for each service, so a number found afterwards was written by this connection:
        // for service 2 that is 22 in "YST3".
        for (const auto& k : keys)
            setU32(k, 0);
        serve(s, NETWORK_CLIENT_STATE_REGISTER);
        T_N_PING_vSetConnected(s);
        EXPECT_EQ(U_PING_eGetNetworkClientState(s), NETWORK_CLIENT_STATE_CONNECTED);
        EXPECT_EQ(u32(keys[s]), 20 + s);
    }
    // Puts the recorder's own calls back, so the special lookup does not stay installed.
    tnr::install();
}

TEST_F(Share, A360ServerIsAlsoOfferedAsAFlankviewSource)
{
    serve(SONAR_SOURCE_360, NETWORK_CLIENT_STATE_REGISTER);
    // The recorder may already hold sources, so the test counts the growth and looks at the last
    // entry.
    const size_t before = tnr::sources().size();
    T_N_PING_vSetConnected(SONAR_SOURCE_360);
    const auto sources = tnr::sources();
    ASSERT_EQ(sources.size(), before + 1);
    EXPECT_EQ(sources.back().eSourceType, (U32)SONAR_SOURCE_FV);
    EXPECT_EQ(sources.back().u32ModelCode, 24u);
    // Each octet is written as two hex digits: 1 gives "01" and 20 gives "14".
    EXPECT_EQ(sources.back().sName, "0114") << "the server's third and fourth octets";
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_360), NETWORK_CLIENT_STATE_CONNECTED);
}

TEST_F(Share, APingWithoutAFreeDescriptorIsDroppedWithoutWaiting)
{
    U_PING_vSetSystemState(STATE_NORMAL_RUN);
    std::vector<PING_DESCRIPTOR*> held;
    // Takes every descriptor, so the ping below finds none. They are kept in a list because each
    // must go back afterwards.
    while (poolCount() > 0)
        held.push_back(take());
    std::vector<U8> samples(100, 9);
    PING_DESCRIPTOR ping{};
    ping.Beam = 1;
    ping.u32NumberOfSamples = 100;
    ping.pu8RawSonarData = samples.data();
    const U32 before = T_N_PING_u32NetworkPingsWithoutDescriptor();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(T_N_PING_bHandOnNetworkPing(&ping));
    // A generous limit that only tells returning from waiting: nobody gives a descriptor back
    // meanwhile, so a call that waited for one would not come back in time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(T_N_PING_u32NetworkPingsWithoutDescriptor(), before + 1);
    for (PING_DESCRIPTOR* p : held)
        L_QUEUE_Put(Q_PING, &p);

    // With one free, the ping is handed on, shortened to what a descriptor holds.
    samples.assign(PING_MAX_SAMPLES + 10, 9);
    ping.u32NumberOfSamples = PING_MAX_SAMPLES + 10;
    // The assign above may have moved the samples, so the pointer has to be taken again.
    ping.pu8RawSonarData = samples.data();
    // Set on purpose: a ping that came over the network must leave marked as not local, whatever
    // it claimed.
    ping.bIsLocal = TRUE;
    EXPECT_TRUE(T_N_PING_bHandOnNetworkPing(&ping));
    const std::vector<Processed> mails = process();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].descriptor->u32NumberOfSamples, PING_MAX_SAMPLES);
    EXPECT_FALSE(mails[0].descriptor->bIsLocal);
}

// A ping carries beam 0 to 3, all that processing and the column stores
// hold: a server's ping of another beam is dropped as it arrives, whether
// it came as a message or as multicast, and its descriptor stays free.
TEST_F(Share, AServersPingOfABeamBeyondTheFourIsDropped)
{
    U_PING_vSetSystemState(STATE_NORMAL_RUN);
    std::vector<U8> samples(100, 9);
    const struct {
        BEAM beam;
        bool handedOn;
    } cases[] = {{CH_BEAM_LF, true},       {CH_BEAM_200KHZ, true}, {CH_BEAM_455KHZ, true}, {CH_BEAM_IMAGING, true},
                 {CH_BEAM_BLEND_2D, false}, {CH_BEAM_KEELVIEW, false}, {6, false},        {PING_NO_BEAM, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.beam);
        PING_DESCRIPTOR ping{};
        ping.Beam = c.beam;
        ping.u8TransmitCycles = 10;
        ping.u32NumberOfSamples = (U32)samples.size();
        ping.pu8RawSonarData = samples.data();
        // A multicast ping is its encoded image of PING_IMAGE_BYTES, followed directly by the
        // samples. The buffer has room for the image first, and the samples are appended.
        std::vector<U8> multicast(PING_IMAGE_BYTES);
        T_N_PING_CODEC_vEncodeImage(&ping, multicast.data());
        multicast.insert(multicast.end(), samples.begin(), samples.end());

        EXPECT_EQ(T_N_PING_bHandOnNetworkPing(&ping), c.handedOn ? TRUE : FALSE) << "as a message";
        EXPECT_EQ(T_N_PING_bHandOnMulticastPing(multicast.data(), (U32)multicast.size()), c.handedOn ? TRUE : FALSE)
            << "as multicast";
        const std::vector<Processed> mails = process();
        // Both ways are tried for every beam, so an accepted beam gives two mails and a refused
        // one none.
        ASSERT_EQ(mails.size(), c.handedOn ? 2u : 0u);
        for (const Processed& m : mails)
            EXPECT_EQ(m.descriptor->Beam, c.beam);
        // The full count is checked for refused beams too, which shows that a dropped ping keeps
        // no descriptor.
        EXPECT_EQ(poolCount(), PING_DESCRIPTOR_COUNT);
    }
}

// A server is lost when its monitor has heard nothing for a minute (test
// clock) or when its connection drops; either way the unit says why and
// which dialog to show, forgets the server and leaves the source empty.
TEST_F(Share, ALostServerIsReportedWithItsReasonAndForgotten)
{
    struct Case {
        const char* what;
        bool silent; // the server monitor's time-out, else the connection drops
        U32 reason;
    };
    const Case cases[] = {
        {"silent for a minute", true, CONNECTION_LOST_TIMEOUT},
        {"connection dropped", false, CONNECTION_LOST_DISCONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each row, because the first loss leaves the source disconnected and its
        // keys cleared.
        SetUp();
        const SERVER_MOINITOR_HANDLE_TYPE h = U_SERVER_MONITOR_u32Allocate();
        U_SERVER_MONITOR_vSetMailbox(h, PING_MAILBOX);
        U_SERVER_MONITOR_vSetTimeoutInterval(h, SERVER_MONITOR_DEFAULT_INTERVAL_MS);
        // The monitor is tied to the source before the connection is made, with its mailbox and
        // interval already set.
        U_PING_vSetServerMonitorHandle(h, SONAR_SOURCE_2D);
        serve(SONAR_SOURCE_2D, NETWORK_CLIENT_STATE_REGISTER);
        T_N_PING_vSetConnected(SONAR_SOURCE_2D);
        // Connecting leaves its own mail in this box; it is cleared so that only the loss is found
        // below.
        drain<GENERIC_MESSAGE>(SLP_CLIENT_MAILBOX, CMD_ID_COUNT);

        MSGHEADER* pMail = nullptr;
        if (c.silent) {
            // Stops 2 seconds short of the interval, where the check must stay silent. The 4
            // seconds added next pass the limit by 2.
            L_CLOCK_vAdvanceTestClock(SERVER_MONITOR_DEFAULT_INTERVAL_MS - 2000);
            U_SERVER_MONITOR_vCheckForTimeouts();
            EXPECT_EQ(L_MBOX_Receive(PING_MAILBOX), nullptr) << "not yet a minute";
            L_CLOCK_vAdvanceTestClock(4000);
            U_SERVER_MONITOR_vCheckForTimeouts();
            pMail = L_MBOX_Receive(PING_MAILBOX);
            ASSERT_NE(pMail, nullptr);
            ASSERT_EQ(((GENERIC_MESSAGE*)pMail)->Cmd, CMD_ID_SERVER_MONITOR_TIMEOUT);
        } else {
            // Allocated like a real mail, because it is released through H_MEMORY_vFree below, the
            // same way as the time-out mail.
            auto* pDrop = (MSG_GMSG_DISCONNECT*)H_MEMORY_pvMalloc(sizeof(MSG_GMSG_DISCONNECT));
            *pDrop = MSG_GMSG_DISCONNECT{};
            pDrop->Header.Cmd = CMD_ID_GMSG_DISCONNECT;
            pDrop->Mailbox = PING_MAILBOX;
            // The mail names a unit, not a source; the address is what links it to the server of
            // 2D.
            GMSG_vMakeSocketAddress(&pDrop->Address, SERVER, 50688);
            pMail = &pDrop->Header.msghdr;
        }
        EXPECT_TRUE(T_N_PING_bHandleNetworkMail((GENERIC_MESSAGE*)pMail));
        H_MEMORY_vFree(pMail);
        // The handle belongs to this row only. Left active, it could report a time-out of its own
        // when the clock moves again.
        U_SERVER_MONITOR_vSetActive(h, FALSE);

        const auto lost = drain<NETWORK_SERVER_CONNECTION_LOST_MESSAGE>(SLP_CLIENT_MAILBOX,
                                                                        CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE);
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].eConnectionLostReason, c.reason);
        EXPECT_EQ(lost[0].u32SourceEnum, DIA_SONAR_2D_SOURCE_LOST);
        EXPECT_EQ(lost[0].sServerAddress.uAddr.Socket.u32Address, SERVER);
        EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_2D), NETWORK_CLIENT_STATE_DISCONNECTED);
        EXPECT_EQ(u32("ENPM"), 0x0u);
        EXPECT_EQ(u32("YST1"), 0u);
        GMSG_ADDRESS server;
        U_PING_vGetServerAddress(&server, SONAR_SOURCE_2D);
        EXPECT_EQ(server.uAddr.Socket.u32Address, 0u) << "the server is forgotten";
        // Losing the server also leaves its multicast group, seen as one mail with doRegister 0.
        // The last number of the group is the server's last octet, 20.
        const auto leaves = drain<MSG_SUDP_IN_REGISTER>(SUDP_IN_MBOX, CMD_ID_SUDP_IN_REGISTER);
        ASSERT_EQ(leaves.size(), 1u);
        EXPECT_EQ(leaves[0].doRegister, 0u);
        EXPECT_STREQ(leaves[0].mcastAddress, "239.0.1.20");
    }
}

} // namespace
} // namespace ping_test
