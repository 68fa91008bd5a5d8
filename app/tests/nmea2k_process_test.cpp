// The NMEA 2000 gateway menu in the whole unit: a unit that hears a
// gateway's heartbeats (the tests' gateway beside it) offers "NMEA2K
// Gateway" in the main menu's "Accessories" tab, and the item opens
// "NMEA2K Sources" with
// a sub menu per kind of data, reached with MENU and the arrows through the
// keypad FIFO and read off the viewer's snapshots. A gateway on the unit's
// wire (a peer in a network namespace of its own) sends an engine item:
// its device is offered under "Engine 1" beside "None".
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_netns.h"
#include "testing/t_tool.h"
#include "util/u_convert.h"
#include "util/u_crc16.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>

namespace {

using namespace sud;

// One gateway datagram (96 bytes, little-endian) carrying one item of the
// device whose source text is given.
std::string gatewayItem(U32 u32DataId, U32 u32ValueBits, U8 u8DataType, const std::string& source)
{
    std::string d(96, '\0');
    auto put32 = [&](size_t at, U32 v) {
        for (size_t i = 0; i < 4; ++i)
            d[at + i] = (char)(U8)(v >> (8 * i));
    };
    put32(0, 0x45448083u);
    d[6] = 86; // the bytes the CRC covers
    d[8] = 1;  // version
    d[11] = (char)u8DataType;
    put32(20, u32ValueBits);
    put32(24, u32DataId);
    source.copy(&d[28], std::min<size_t>(source.size(), 64));
    put32(92, 0x45448045u);
    U16 u16Crc = 0;
    U_CRC16_vCrc16(&u16Crc, reinterpret_cast<const U8*>(&d[6]), 86, TRUE);
    d[4] = (char)(u16Crc & 0xFF);
    d[5] = (char)(u16Crc >> 8);
    return d;
}

class Nmea2kUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
        if (gateway_ != nullptr && gateway_->running())
            gateway_->signal(SIGKILL);
    }

    // The tests' gateway sending its heartbeat to the unit's port on the
    // loopback of the unit's namespace (prefix), until the unit says it has
    // NMEA 2000 data.
    void startGateway(std::vector<std::string> prefix)
    {
        prefix.insert(prefix.end(), {"/usr/bin/python3", vt::sourcePath("testing/n2k_gateway.py"), "--interval", "0.5"});
        gateway_ = std::make_unique<vt::Child>(prefix);
        ASSERT_TRUE(unit_->waitForOutput("NMEA 2000 data available", 60000)) << unit_->out() << gateway_->err();
    }

    bool highlightAfter(DKEY_ID key, const char* text, int tries = 3)
    {
        return sud::highlightAfter(root_, keypad_, key, text, tries);
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
    std::unique_ptr<vt::Child> gateway_;
};

TEST_F(Nmea2kUnit, MenuAndArrowsReachTheGatewaysSourcesUnderAccessories)
{
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    std::vector<std::string> e = env(root_);
    e.push_back("VONDREL_NVRAM_SET=SQCD=1");
    // Its network on the loopback, as `make run` has it; a loopback of its
    // own where the machine allows it, so that the gateway's datagrams
    // reach this unit only.
    e.push_back("VONDREL_NET_IF=lo");
    vt::OwnNamespace ns("n2kmenu");
    const std::vector<std::string> prefix = ns.ready() ? ns.in() : std::vector<std::string>{};
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    unit_ = std::make_unique<vt::Child>(argv, e);
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
    ASSERT_TRUE(keypad_.open()) << unit_->out();
    // Without a choice in the start-up menu the unit runs normally.
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, 60000)) << unit_->out();
    ASSERT_TRUE(unit_->waitForOutput("gateway receiver: listening on UDP port 60000", 60000)) << unit_->out();
    ASSERT_NO_FATAL_FAILURE(startGateway(prefix));

    // MENU: the sonar's hot menu; MENU again: the main menu on its first
    // tab, from which LEFT wraps round to the last, "Accessories".
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    // UP takes the tab's last item: the gateway's.
    ASSERT_TRUE(highlightAfter(DKEY_CURSOR_UP, "NMEA2K Gateway", 1)) << unit_->out();
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    ASSERT_TRUE(sud::openedByRight(root_, keypad_, "Engine 1")) << "\"NMEA2K Sources\" did not open";
    EXPECT_TRUE(highlightAfter(DKEY_CURSOR_DOWN, "Engine 2", 2));
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

TEST_F(Nmea2kUnit, AGatewaysEngineIsOfferedUnderEngine1BesideNone)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        VT_SKIP_WITHOUT_TOOL("socat is not installed");
    vt::NamespacePair ns("n2k");
    if (!ns.ready())
        GTEST_SKIP() << "needs root and the ip tool";
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    std::vector<std::string> e = env(root_);
    e.push_back("VONDREL_NVRAM_SET=SQCD=1");
    std::vector<std::string> argv = ns.in(true);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    unit_ = std::make_unique<vt::Child>(argv, e);
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
    ASSERT_TRUE(keypad_.open()) << unit_->out();
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, 60000)) << unit_->out();
    ASSERT_TRUE(unit_->waitForOutput("gateway receiver: listening on UDP port 60000", 60000)) << unit_->out();
    ASSERT_NO_FATAL_FAILURE(startGateway(ns.in(true)));

    // Engine speed (id 42, a float) from engine A, broadcast on the wire
    // until the unit has taken its device: datagrams are not acknowledged.
    float fRpm = 1500.0f;
    U32 u32Bits = 0;
    memcpy(&u32Bits, &fRpm, sizeof u32Bits);
    const std::string file = root_.at("/tmp/gateway-item.bin");
    std::ofstream(file, std::ios::binary) << gatewayItem(42, u32Bits, D_FLOAT, "VLM,ENG0001,Instance 0\nEngine A\n1011020067");
    std::vector<std::string> send = ns.in(false);
    send.insert(send.end(), {"/usr/bin/socat", "-u", "OPEN:" + file,
                             std::string("UDP-DATAGRAM:") + "192.0.2.255:60000,broadcast"});
    bool taken = false;
    for (int i = 0; i < 30 && !taken; ++i) {
        const vt::ProcResult r = vt::runProcess(send, {}, 10000);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        taken = unit_->waitForOutput("gateway receiver: new NMEA 2000 device for data id 42", 1000);
    }
    ASSERT_TRUE(taken) << "the unit took no gateway item\n" << unit_->out();

    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    ASSERT_TRUE(highlightAfter(DKEY_CURSOR_UP, "NMEA2K Gateway", 1)) << unit_->out();
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    ASSERT_TRUE(sud::openedByRight(root_, keypad_, "Engine 1")) << "\"NMEA2K Sources\" did not open";
    std::this_thread::sleep_for(milliseconds(700));
    // The device's name and serial number, then the placeholder.
    ASSERT_TRUE(sud::openedByRight(root_, keypad_, "Engine A, SN1011020067")) << "\"Engine 1\" did not open";
    EXPECT_TRUE(highlightAfter(DKEY_CURSOR_DOWN, "None", 2));
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
