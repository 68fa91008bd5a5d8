// The 500 ms tick on a recorded port: the scan of silent ports and its
// holds, the AIS poll of the acquisition period, the release of UART 3, the
// roads of the receivers through the state table, the locks at the end of
// the period, the warm starts of a silent receiver, and the system states
// that scan nothing.
#include "nmea/tests/nmea_fake_port.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace nmeaw;

const std::string AIS_POLL = "$PSMT,0,0,0,2,appver,0*28";
const std::string GGA = sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

class NmeaTimer : public NmeaFakePortWorld {
protected:
    void TearDown() override
    {
        if (T_NMEA_bNmeaOutput())
            newData(FCID("SNOE"), 0);
        NmeaFakePortWorld::TearDown();
    }
    int polls(U8 u8Port)
    {
        return (int)std::count_if(port().sent.begin(), port().sent.end(),
                                  [&](const auto& e) { return e.first == u8Port && e.second == AIS_POLL; });
    }
    bool sentPiece(U8 u8Port, const std::string& piece)
    {
        for (const Piece& p : pieces(port().bytes(u8Port)))
            if (p.bytes == piece)
                return true;
        return false;
    }
    bool signalled113() { return L_SEMA_WaitTicks(SEMA_INFOBOX_UPDATE, 0) == 0; }
};

TEST_F(NmeaTimer, ASilentExternalPortScansHoldsAndPollsThroughTheAcquisitionPeriod)
{
    for (long seed : {1L, 7L, 1234L}) {
        SCOPED_TRACE(seed);
        SetUp();
        srandom((unsigned)seed);
        std::vector<int> changeTicks;
        std::vector<U32> rates;
        for (int t = 1; t <= 40; ++t) {
            const size_t before = port().ratesOf(3).size();
            tick();
            EXPECT_EQ(polls(3), t) << "one poll each tick";
            const std::vector<U32> now = port().ratesOf(3);
            if (now.size() > before) {
                changeTicks.push_back(t);
                rates.push_back(now.back());
            }
        }
        ASSERT_GE(rates.size(), 3u);
        const std::vector<U32> cycle = {9600, 4800, 38400};
        for (size_t i = 0; i < rates.size(); ++i)
            EXPECT_EQ(rates[i], cycle[i % 3]);
        // The first rate (38400, already set) is held from tick 1.
        int previous = 1;
        for (int t : changeTicks) {
            EXPECT_GE(t - previous, 3);
            EXPECT_LE(t - previous, 12);
            previous = t;
        }
        // The period is over: every UART is locked, UART 3 was handed back,
        // 22 left the wait list with the later ones moved up.
        for (U8 u8 = 0; u8 < 4; ++u8)
            EXPECT_TRUE(T_NMEA_bUartLocked(u8));
        EXPECT_EQ(port().released, std::vector<U8>{3});
        EXPECT_EQ(std::vector<SEMA>(waitList_, waitList_ + 8), (std::vector<SEMA>{44, 136, 82, 18, 107, 20, 16, 0}));
        const size_t ratesAtEnd = port().rates.size();
        tick(); // the countdown's 0: one more poll
        tick(6);
        EXPECT_EQ(polls(3), 41);
        EXPECT_EQ(port().rates.size(), ratesAtEnd) << "locked UARTs are not scanned";
        EXPECT_EQ(T_NMEA_s8AcquisitionCountdown(), -1);
    }
}

// UART 3 is handed back at the end of the first 20 s only when nothing used
// it. A remote dongle alone on the port uses it: its hello keeps the port,
// though it is no receiver to identify, so the port goes on scanning and no
// receiver query is sent. A hello with a wrong checksum was never heard.
TEST_F(NmeaTimer, ARemoteDongleAloneKeepsUart3PastTheFirstTwentySeconds)
{
    const std::string hello = sentence("PVLM102,1");
    std::string damaged = hello;
    damaged[damaged.find('*') + 1] ^= 1;
    struct Case {
        const char* what;
        std::string fed;
        bool bReleased;
    } cases[] = {
        {"nothing", "", true},
        {"the dongle's hello", hello, false},
        {"a hello with a wrong checksum", damaged, true},
        {"a receiver", GGA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const SEMA aList[10] = {44, 136, 82, 18, 107, 22, 20, 16, 0, 0};
        std::copy(aList, aList + 10, waitList_);
        tick(10);
        if (!c.fed.empty())
            feed(external_, c.fed);
        tick(29);
        EXPECT_TRUE(port().released.empty());
        tick();
        if (c.bReleased) {
            EXPECT_EQ(port().released, std::vector<U8>{3});
            EXPECT_EQ(std::count(waitList_, waitList_ + 10, SEMA_QUEUE_RX3), 0);
        } else {
            EXPECT_TRUE(port().released.empty());
            EXPECT_EQ(std::count(waitList_, waitList_ + 10, SEMA_QUEUE_RX3), 1);
        }
        if (c.fed == hello) {
            EXPECT_EQ(external_->eState, NMEA_STATE_SCAN);
            for (const auto& sent : port().sent)
                EXPECT_EQ(sent.second.find("$PUBX"), std::string::npos) << sent.second;
        }
    }
}

TEST_F(NmeaTimer, TheInternalPortScansEveryTickAndStartsOverAfterThreeAndAHalfSeconds)
{
    tick(4);
    EXPECT_EQ(port().ratesOf(1), (std::vector<U32>{9600, 4800, 38400}));
    EXPECT_EQ(internal_->eState, NMEA_STATE_SCAN);
    tick(3); // seven ticks of scanning
    EXPECT_EQ(internal_->eState, NMEA_STATE_SCAN);
    tick();
    EXPECT_EQ(internal_->eState, NMEA_STATE_OFFLINE);
}

TEST_F(NmeaTimer, AUbloxReceiverIsIdentifiedAndInitialisedHot)
{
    feed(external_, GGA);
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_IDENT);
    EXPECT_TRUE(sentPiece(3, withSum("$PUBX,04*XX\r\n")));
    port().clear();
    feed(external_, sentence("PUBX,00,123519,4807.038,N"));
    EXPECT_EQ(external_->eGPSType, GPS_TYPE_UBLOX);
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_ONLINE);
    EXPECT_TRUE(sentPiece(3, hex("B5 62 06 08 06 00 C8 00 01 00 00 00 DD 68")));
    EXPECT_FALSE(sentPiece(3, hex("B5 62 06 04 04 00 FF FF 02 00 0E 61")));
    EXPECT_TRUE(T_NMEA_bUartLocked(3));
    // A receiver that stays unknown is asked again after 5.5 s.
    feed(internal_, GGA);
    tick();
    EXPECT_EQ(internal_->eState, NMEA_STATE_IDENT);
    port().clear();
    for (int i = 0; i < 10; ++i)
        feed(internal_, GGA), tick();
    EXPECT_FALSE(sentPiece(1, withSum("$PUBX,04*XX\r\n")));
    feed(internal_, GGA);
    tick();
    EXPECT_TRUE(sentPiece(1, withSum("$PUBX,04*XX\r\n")));
}

TEST_F(NmeaTimer, ASirfReceiverGoesThroughTheBinaryRoundForSbas)
{
    feed(external_, GGA);
    tick();
    feed(external_, sentence("PSRFTXT,Version 3"));
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_ONLINE);
    port().clear();
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_NAVMAN_SBAS_1);
    EXPECT_EQ(port().bytes(3), "$PSRF100,0,38400,8,1,0*3C\r\n");
    tick(); // no binary answer yet
    EXPECT_EQ(external_->eState, NMEA_STATE_NAVMAN_SBAS_1);
    std::vector<U8> geodetic(91, 0);
    geodetic[0] = 41;
    feed(external_, sirf(geodetic));
    port().clear();
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_NAVMAN_SBAS_2);
    EXPECT_EQ(port().bytes(3), sirf({0x85, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
    port().clear();
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_NAVMAN_SBAS_3);
    EXPECT_EQ(port().bytes(3), sirf({0x81, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00,
                                     0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x96, 0x00}));
    feed(external_, GGA);
    port().clear();
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_ONLINE);
    EXPECT_TRUE(external_->bConfiguredNavmanSBAS);
    EXPECT_EQ(pieces(port().bytes(3)).size(), 7u) << "the SiRF sentence set";
    feed(external_, GGA);
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_ONLINE);
}

TEST_F(NmeaTimer, AnAisReceiverGoesOnlineUnidentifiedWithItsUartLocked)
{
    tick();
    EXPECT_EQ(ais_->eState, NMEA_STATE_SCAN);
    EXPECT_FALSE(T_NMEA_bUartLocked(2));
    feed(ais_, sentence("AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0", '!'));
    port().clear();
    tick();
    EXPECT_EQ(ais_->eState, NMEA_STATE_ONLINE);
    EXPECT_TRUE(T_NMEA_bUartLocked(2));
    EXPECT_TRUE(port().bytes(2).empty()) << "no identification";
    // Its sentences keep it online: it is never taken for a silent receiver.
    for (int i = 0; i < 15; ++i) {
        feed(ais_, sentence("AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0", '!'));
        tick();
    }
    EXPECT_EQ(ais_->eState, NMEA_STATE_ONLINE);
    EXPECT_TRUE(T_NMEA_bUartLocked(2));
}

TEST_F(NmeaTimer, WithOutputOnASilentPortEndsAt4800LockedAndOffline)
{
    newData(FCID("SNOE"), 1);
    ASSERT_TRUE(T_NMEA_bNmeaOutput());
    port().clear();
    tick(40);
    EXPECT_EQ(T_NMEA_s8AcquisitionCountdown(), 0);
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_OFFLINE);
    EXPECT_EQ(external_->pSerialInfo->nBaudRate, 4800);
    EXPECT_EQ(port().ratesOf(3).back(), 4800u);
    EXPECT_TRUE(T_NMEA_bUartLocked(3));
    EXPECT_EQ(ais_->eState, NMEA_STATE_OFFLINE);
    EXPECT_EQ(ais_->pSerialInfo->nBaudRate, 4800);
}

TEST_F(NmeaTimer, AHeadingSensorGoesOnlineThroughScanAndUpdatesTheInfoBoxes)
{
    tick();
    ASSERT_EQ(external_->eState, NMEA_STATE_SCAN);
    feed(external_, sentence("PVLM160,5,-3"));
    EXPECT_EQ(external_->eGPSType, GPS_TYPE_COMPASS);
    while (signalled113()) {
    }
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_ONLINE);
    EXPECT_TRUE(signalled113());
}

TEST_F(NmeaTimer, TheServiceStatesScanNothingAndKeepTheCountdown)
{
    for (U32 u32State : {(U32)STATE_POINT_OF_SALE, (U32)STATE_PC_CONNECT, (U32)STATE_INLINE_TEST}) {
        SCOPED_TRACE(u32State);
        SetUp();
        T_NMEA_vSetSystemState(u32State);
        tick(45);
        EXPECT_TRUE(port().rates.empty());
        EXPECT_TRUE(port().sent.empty()) << "no poll on a port a service may hold";
        EXPECT_EQ(T_NMEA_s8AcquisitionCountdown(), 40);
        T_NMEA_vSetSystemState(STATE_NORMAL_RUN);
    }
}

TEST_F(NmeaTimer, SilenceBringsWarmStartsAndTheThirdStartsOver)
{
    external_->eState = NMEA_STATE_ONLINE;
    external_->eGPSType = GPS_TYPE_UBLOX;
    external_->eSentenceRate = NMEA_SENTENCE_RATE_CHART;
    const std::string rate = hex("B5 62 06 08 06 00 C8 00 01 00 00 00 DD 68");
    auto hotStarts = [&] {
        int n = 0;
        for (const Piece& p : pieces(port().bytes(3)))
            n += p.bytes == rate;
        return n;
    };
    tick(10); // 5 s
    EXPECT_EQ(hotStarts(), 0);
    tick();
    EXPECT_EQ(hotStarts(), 1);
    tick();
    EXPECT_EQ(hotStarts(), 2);
    EXPECT_EQ(external_->eState, NMEA_STATE_ONLINE);
    tick();
    EXPECT_EQ(hotStarts(), 2);
    EXPECT_EQ(external_->eState, NMEA_STATE_OFFLINE);
    EXPECT_EQ(external_->eGPSType, GPS_TYPE_DISCONNECTED);
}

TEST_F(NmeaTimer, ANewRateGoesThroughBaudrateAndBackOnline)
{
    external_->eState = NMEA_STATE_ONLINE;
    external_->eGPSType = GPS_TYPE_UBLOX;
    external_->pSerialInfo->nNewBaudRate = 9600;
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_BAUDRATE);
    EXPECT_EQ(port().ratesOf(3).back(), 9600u);
    port().clear();
    tick(11); // unanswered for 5.5 s: asked again
    EXPECT_EQ(port().ratesOf(3).size(), 4u);
    feed(external_, GGA);
    tick();
    EXPECT_EQ(external_->eState, NMEA_STATE_ONLINE);
    EXPECT_EQ(external_->pSerialInfo->nBaudRate, 9600);
}

// A receiver at 5 Hz keeps its 38400-baud line busy while the task waits
// between the commands that identify or set it up: some 300 ms, more than
// the port's receive queue holds. Nothing it sends meanwhile may be lost,
// and it is parsed in order once the task is back. The receiver talks in
// the task's waits, 3.84 characters a millisecond.
struct Talker {
    std::string stream;
    size_t sent = 0;
    int lost = 0;
    double due = 0.0;
};
Talker s_talker;

void talk(TICKS ticks)
{
    s_talker.due += ticks * 3.84;
    for (; s_talker.due >= 1.0; s_talker.due -= 1.0) {
        const U16 u16 = (U8)s_talker.stream[s_talker.sent % s_talker.stream.size()];
        ++s_talker.sent;
        if (L_QUEUE_Put(Q_RECEIVE_UART1, &u16) != 0)
            ++s_talker.lost;
    }
}

TEST_F(NmeaTimer, AFastReceiverLosesNothingWhileTheTaskSetsItUp)
{
    NMEA_PORT_CALLS calls = *fakePortCalls();
    calls.pfnSleep = talk;
    const std::string txt = sentence("GPTXT,01,01,02,ANTSTATUS=OK");
    struct Case {
        const char* what;
        bool bTxt; // else the tick after a first sentence
    } const cases[] = {
        {"identification of a newly heard receiver, from the tick", false},
        {"a u-blox receiver's TXT line, set up again from inside the receive loop", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        T_NMEA_vInstallPortCalls(&calls);
        T_NMEA_vHoldReceiveWhileWaiting(TRUE);
        s_talker = Talker{GGA};
        // UART 3 is not the task's here (its semaphore is not in the
        // task's wait list): another task reads its queue, which the
        // waits leave alone.
        ASSERT_FALSE(T_NMEA_bWaitsFor(SEMA_QUEUE_RX3));
        for (char ch : std::string("$PCC,1")) {
            const U16 u16 = (U8)ch;
            ASSERT_EQ(L_QUEUE_Put(Q_RECEIVE_UART3, &u16), 0);
        }
        if (c.bTxt) {
            internal_->eGPSType = GPS_TYPE_UBLOX;
            watch(FCID("IHDP"));
            feed(internal_, txt);
        } else {
            feed(internal_, GGA);
            watch(FCID("IHDP"));
            tick();
            EXPECT_EQ(internal_->eState, NMEA_STATE_IDENT);
        }
        EXPECT_GT(s_talker.sent, 1024u) << "more than the receive queue holds";
        EXPECT_EQ(s_talker.lost, 0);
        EXPECT_EQ(L_QUEUE_Inquire(Q_RECEIVE_UART3), 6);
        T_NMEA_vHandleReceive(FALSE, internal_);
        EXPECT_EQ(updates()[FCID("IHDP")], (int)(s_talker.sent / GGA.size())) << "every whole sentence parsed";
        T_NMEA_vHoldReceiveWhileWaiting(FALSE);
        T_NMEA_vPurgeReceive(internal_->pSerialInfo);
        H_DATABASE_vUnregisterMailbox(FCID("IHDP"), WATCH_MBOX);
    }
}

} // namespace
