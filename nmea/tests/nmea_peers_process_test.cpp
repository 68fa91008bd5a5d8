// The unit in normal run with scripted devices (testing/nmea_peer.py,
// python3-serial) on the far ends of socat pseudo-terminal pairs whose near
// ends are the unit's serial ports: a u-blox receiver on the internal port
// is identified, initialised and set up byte for byte, and its position
// reaches the unit's keys (read over the PC-connect port); a SiRF receiver on
// the external port goes through the binary round for SBAS while an AIS
// receiver on UART 2 goes online; a heading sensor on the external port
// goes online; a dongle is acknowledged; a silent external port is polled
// through the acquisition period.
#include "nmea/tests/nmea_fake_port.h"
#include "nmea/tests/nmea_service_tool.h"

#include "chart_sdk/geodesy/nv_conv.h"

#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace nmeaw;

bool waitForFile(const std::string& path, int ms)
{
    for (int i = 0; i < ms / 20; ++i) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A device on the unit's port (a name under ROOT/dev) and what it received.
struct Peer {
    std::unique_ptr<vt::Child> socat;
    std::unique_ptr<vt::Child> script;
    std::string received;

    Peer(const vt::TempRoot& root, const std::string& tty, const std::string& kind)
    {
        const std::string farEnd = root.at("/tmp/" + tty + "_far");
        received = root.at("/tmp/" + tty + "_received");
        socat = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/socat", "pty,raw,echo=0,link=" + root.at("/dev/" + tty), "pty,raw,echo=0,link=" + farEnd});
        EXPECT_TRUE(waitForFile(root.at("/dev/" + tty), 10000) && waitForFile(farEnd, 10000)) << socat->err();
        script = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/python3", vt::sourcePath("testing/nmea_peer.py"), kind, farEnd, received});
    }
    ~Peer()
    {
        script->signal(SIGTERM);
        socat->signal(SIGTERM);
    }
    std::vector<std::string> pieces() const
    {
        std::vector<std::string> v;
        for (const Piece& p : nmeaw::pieces(vt::readFile(received)))
            v.push_back(p.bytes);
        return v;
    }
};

class NmeaPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/socat", X_OK) != 0)
            GTEST_SKIP() << "socat is not installed";
        if (system("/usr/bin/python3 -c 'import serial' 2>/dev/null") != 0)
            GTEST_SKIP() << "python3-serial is not installed";
    }
    void start()
    {
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"},
                                            std::vector<std::string>{"VONDREL_ROOT=" + root_.path(),
                                                                     "VONDREL_CWD=" + root_.cwd()});
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, 90000)) << unit_->out();
    }
    void TearDown() override
    {
        if (unit_ == nullptr)
            return;
        unit_->signal(SIGTERM);
        vt::ProcResult ended;
        unit_->wait(ended, 30000);
    }
    vt::TempRoot root_;
    std::unique_ptr<vt::Child> unit_;
};

// Where the run of pieces starts in what the peer received, or npos.
size_t find(const std::vector<std::string>& got, const std::vector<std::string>& run, size_t from = 0)
{
    if (from > got.size())
        return std::string::npos;
    const auto it = std::search(got.begin() + (long)from, got.end(), run.begin(), run.end());
    return it == got.end() ? std::string::npos : (size_t)(it - got.begin());
}

std::vector<std::string> chartSet(const char* velned)
{
    std::vector<std::string> v = {hex("B5 62 06 41 00 00 47 DB"), hex("B5 62 0A 0D 00 00 17 4F")};
    for (const char* pc : {"$PUBX,40,RMC,0,1,0,0*XX\r\n", "$PUBX,40,GGA,0,5,0,0*XX\r\n", "$PUBX,40,GSV,0,0,0,0*XX\r\n",
                           "$PUBX,40,GSA,0,0,0,0*XX\r\n", "$PUBX,40,VTG,0,0,0,0*XX\r\n", "$PUBX,40,GLL,0,0,0,0*XX\r\n"})
        v.push_back(withSum(pc));
    v.push_back(hex("B5 62 06 01 06 00 01 02 00 00 00 00 10 85"));
    v.push_back(hex(velned));
    return v;
}

TEST_F(NmeaPeers, AUbloxReceiverOnTheInternalPortIsIdentifiedInitialisedAndSetUp)
{
    Peer ubx(root_, "ttyO1", "ubx");
    nmeaw::ServiceTool pc(root_.at("/dev/ttyO3"));
    ASSERT_TRUE(pc.ok());
    start();
    ASSERT_TRUE(unit_->waitForOutput("source 7: IDENT -> ONLINE (GPS_TYPE_UBLOX)", 60000)) << unit_->out();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<std::string> got = ubx.pieces();

    // Identification: the rate set (the course's velocity messages at the
    // rate of a set not chosen yet), then both queries.
    std::vector<std::string> ident = chartSet("B5 62 06 01 06 00 01 12 00 05 00 00 25 E4");
    ident.push_back(withSum("$PUBX,04*XX\r\n"));
    ident.push_back(withSum("$PSRF101,0,0,0,0,0,0,12,1*XX\r\n"));
    const size_t at = find(got, ident);
    ASSERT_NE(at, std::string::npos) << unit_->out();
    // The hot initialisation: no reset, the chart set, 5 Hz, SBAS, the
    // information messages off.
    std::vector<std::string> init = chartSet("B5 62 06 01 06 00 01 12 00 01 00 00 21 D8");
    for (const char* pc : {"B5 62 06 08 06 00 C8 00 01 00 00 00 DD 68", "B5 62 06 16 08 00 03 03 01 00 00 00 00 00 2B BD",
                           "B5 62 06 02 08 00 01 00 00 00 04 00 00 00 15 C6"})
        init.push_back(hex(pc));
    EXPECT_NE(find(got, init, at + ident.size()), std::string::npos);
    EXPECT_EQ(find(got, {hex("B5 62 06 04 04 00 FF FF 02 00 0E 61")}), std::string::npos) << "no reset";
    EXPECT_TRUE(unit_->waitForOutput("receiver of source 7 announced", 1000));

    // The receiver's fix, 48 07.038 N 011 31.000 E, in the unit's keys.
    const POSITION fix = {48.0 + 7.038 / 60.0, 11.0 + 31.0 / 60.0};
    POINT expected = {0, 0};
    ASSERT_EQ(nv_DegrToMeter(&fix, &expected), NV_OK);
    // The announcement may come from a binary answer before the first GGA.
    ASSERT_TRUE(pc.connect()) << unit_->out();
    uint32_t lat = 0, lon = 0;
    bool held = false;
    for (int i = 0; i < 100 && !held; ++i) {
        held = pc.key("ILAT", lat) && pc.key("ILON", lon);
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(held) << pc.last();
    EXPECT_NEAR((int32_t)lat, expected.y, 1);
    EXPECT_NEAR((int32_t)lon, expected.x, 1);
}

TEST_F(NmeaPeers, ASirfReceiverGoesThroughTheBinaryRoundWhileAnAisReceiverGoesOnline)
{
    Peer psrf(root_, "ttyO3", "psrf");
    Peer ais(root_, "ttyO2", "ais");
    start();
    EXPECT_TRUE(unit_->waitForOutput("source 6: IDENT -> ONLINE (GPS_TYPE_NAVMAN)", 60000))
        << unit_->out() << testing::PrintToString(vt::readFile(psrf.received)) << psrf.script->err();
    EXPECT_TRUE(unit_->waitForOutput("source 6: ONLINE -> NAVMAN_SBAS_1", 10000)) << unit_->out();
    EXPECT_TRUE(unit_->waitForOutput("source 6: NAVMAN_SBAS_1 -> NAVMAN_SBAS_2", 10000)) << unit_->out();
    EXPECT_TRUE(unit_->waitForOutput("source 6: NAVMAN_SBAS_3 -> ONLINE", 20000)) << unit_->out();
    // Talking from the start, the AIS receiver goes online at the first
    // tick; its UART is locked at the end of the period at the latest.
    EXPECT_TRUE(unit_->waitForOutput("UART 2 locked", 60000)) << unit_->out();
    std::this_thread::sleep_for(std::chrono::milliseconds(7000));
    const std::string out = unit_->out();
    EXPECT_NE(out.find("source 11: OFFLINE -> ONLINE"), std::string::npos) << out;
    EXPECT_EQ(out.find("source 11: OFFLINE -> IDENT"), std::string::npos) << "an AIS receiver is not identified";
    EXPECT_EQ(out.find("source 11 silent"), std::string::npos) << "its sentences keep it online";
}

TEST_F(NmeaPeers, AHeadingSensorOnTheExternalPortGoesOnline)
{
    Peer heading(root_, "ttyO3", "heading");
    start();
    // It speaks once the port is being scanned.
    EXPECT_TRUE(unit_->waitForOutput("source 6: SCAN -> ONLINE (GPS_TYPE_COMPASS)", 60000)) << unit_->out();
    EXPECT_TRUE(unit_->waitForOutput("heading sensor identified", 1000)) << unit_->out();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(vt::readFile(heading.received).find(withSum("$PVLM153,5*XX\r\n")), std::string::npos);
}

TEST_F(NmeaPeers, ADongleOnTheExternalPortIsAcknowledged)
{
    Peer dongle(root_, "ttyO3", "dongle");
    start();
    // Its status sentence ("$PVLM101,04,1234*37") is answered with the
    // sentence's checksum characters.
    const std::string ack = withSum("$PVLM125,37*XX\r\n");
    // Within a minute: a unit starting on a busy host takes its time.
    bool bSeen = false;
    for (int i = 0; i < 1200 && !bSeen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bSeen = vt::readFile(dongle.received).find(ack) != std::string::npos;
    }
    EXPECT_TRUE(bSeen) << testing::PrintToString(vt::readFile(dongle.received)) << unit_->out();
}

TEST_F(NmeaPeers, ASilentExternalPortIsPolledThroughTheAcquisitionPeriod)
{
    Peer silent(root_, "ttyO3", "silent");
    start();
    ASSERT_TRUE(unit_->waitForOutput("acquisition period over", 60000)) << unit_->out();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string got = vt::readFile(silent.received);
    size_t n = 0;
    for (size_t at = got.find("$PSMT,0,0,0,2,appver,0*28"); at != std::string::npos;
         at = got.find("$PSMT,0,0,0,2,appver,0*28", at + 1))
        ++n;
    // A poll a tick for the 40 ticks of the period and the one after it.
    EXPECT_GE(n, 40u);
    EXPECT_LE(n, 41u);
}

} // namespace
