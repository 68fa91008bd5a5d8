// A networked NMEA 2000 gateway beside the whole unit, as `make run` has
// it (its network on the loopback of a namespace of its own,
// VONDREL_NET_IF=lo): the tests' gateway (testing/n2k_gateway.py) sends a
// GPS receiver's position, which the Network Source Setup's "GPS" tab
// lists; the gateway announces itself over SLP with an older software
// version (vondrel_acc_announce) and fetches its software on TCP 50001
// (testing/acc_update_stub.py); a card holding a newer gateway update file
// is served to it whole, and the unit says "Update Successful!", over the
// main menu the user has open and still after EXIT closes that menu.
// Keys go through the keypad FIFO; the screen is read from the frame
// buffer and the viewer's snapshots.
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/u_fonts.h"
#include "testing/t_card.h"
#include "testing/t_keypad.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"
#include "testing/t_root.h"
#include "testing/t_state.h"
#include "util/u_crc16.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sud;

constexpr int START_MS = 120000;
constexpr U32 GATEWAY_MAGIC = 0x6E;
constexpr U32 FILE_VERSION = 1500; // newer than the gateway's 1.000
constexpr U32 FILE_BYTES = 70000;
const char* const GPS_SERIAL = "1011020067";

std::string le32(U32 v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }

// A gateway update file: filler bytes, the gateway's marker and the
// version marker within the first 512 bytes.
std::string gatewayUpdateFile()
{
    std::string s(FILE_BYTES, '\0');
    for (U32 i = 0; i < FILE_BYTES; ++i)
        s[i] = (char)(i * 7 + 3);
    s.replace(16, 9, "XYZZY" + le32(GATEWAY_MAGIC));
    s.replace(64, 12, std::string("@V@e@r@\0", 8) + le32(FILE_VERSION));
    return s;
}

U16 crcOf(const std::string& s)
{
    U16 u16Crc = 0;
    for (unsigned char c : s)
        u16Crc = U_CRC16_u16CrcByte(c, u16Crc);
    return u16Crc;
}

// Menu rows: dark, of whatever blue.
bool menuInk(const U8* rgb) { return rgb[0] < 100 && rgb[1] < 100; }

class GatewayUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (vt::Child* c : {stub_.get(), announce_.get(), gateway_.get()})
            if (c != nullptr && c->running())
                c->signal(SIGKILL);
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    bool listed(const char* item)
    {
        return vt::findText(snapshot(root_), item, &vondrel_16x17_font_def, {0, 30, 800, 540}, menuInk).has_value();
    }

    // The main menu's tab listing the item, the item highlighted and
    // chosen.
    void chooseMenuItem(const char* item)
    {
        ASSERT_NO_FATAL_FAILURE(openMainMenu(root_, keypad_));
        const bool tab = stepTabsUntil(root_, keypad_, [&] { return listed(item); }, 12);
        ASSERT_TRUE(tab) << "no tab of the main menu lists \"" << item << "\"";
        ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, item, 8))
            << "\"" << item << "\" was never highlighted";
        std::this_thread::sleep_for(milliseconds(700));
        tap(keypad_, DKEY_CURSOR_RIGHT);
    }

    // EXIT until no menu shows: neither the main menu's tab bar nor the
    // Network Source Setup's title.
    void closeMenus()
    {
        const auto open = [&](const gt::Rgb& shot) {
            return tabBarPixels(shot) > 300 ||
                   vt::findText(shot, "Network Source Setup", &vondrel_16x17_font_def, {0, 0, 800, 80}).has_value();
        };
        bool bOpen = open(snapshot(root_));
        for (int i = 0; i < 6 && bOpen; ++i) {
            tap(keypad_, DKEY_EXIT);
            bOpen = !waitFor([&] { return !open(snapshot(root_)); }, milliseconds(3000), milliseconds(250));
        }
        ASSERT_FALSE(bOpen) << "EXIT did not close the menus";
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_, gateway_, announce_, stub_;
};

TEST_F(GatewayUnit, TheGatewaysGpsIsListedAndANewerUpdateFileOnACardIsServedToIt)
{
    vt::OwnNamespace ns("gwunit");
    if (!ns.ready())
        GTEST_SKIP() << "needs root and the ip tool: the unit's fixed ports would be shared";
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    std::vector<std::string> e = env(root_);
    e.push_back("VONDREL_NVRAM_SET=SQCD=1");
    e.push_back("VONDREL_NET_IF=lo");
    std::vector<std::string> argv = ns.in();
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    unit_ = std::make_unique<vt::Child>(argv, e);
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", START_MS)) << unit_->out();
    ASSERT_TRUE(keypad_.open()) << unit_->out();
    // Without a choice in the start-up menu the unit runs normally.
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, START_MS)) << unit_->out();
    ASSERT_TRUE(unit_->waitForOutput("gateway receiver: listening on UDP port 60000", START_MS)) << unit_->out();

    std::vector<std::string> gw = ns.in();
    gw.insert(gw.end(), {"/usr/bin/python3", vt::sourcePath("testing/n2k_gateway.py"), "--interval", "0.5", "--gps",
                         "44.5,-88.1", "--gps-serial", GPS_SERIAL});
    gateway_ = std::make_unique<vt::Child>(gw);
    ASSERT_TRUE(unit_->waitForOutput("new NMEA 2000 device for data id 129", 60000)) << unit_->out() << gateway_->err();

    // The "Network" tab's "Network Source Setup" opens on its status tab;
    // RIGHT steps along the tabs to the one listing the gateway's receiver
    // by its serial number.
    ASSERT_NO_FATAL_FAILURE(chooseMenuItem("Network Source Setup"));
    const auto gpsRow = [&] {
        return vt::findText(vt::screenNow(root_.path()), GPS_SERIAL, &vondrel_11x14_font_def, {80, 60, 640, 460})
            .has_value();
    };
    bool shown = waitFor(gpsRow, milliseconds(3000), milliseconds(200));
    for (int i = 0; i < 10 && !shown; ++i) {
        tap(keypad_, DKEY_CURSOR_RIGHT);
        shown = waitFor(gpsRow, milliseconds(2500), milliseconds(150));
    }
    if (!shown)
        snapshot(root_, "no_gps_row");
    ASSERT_TRUE(shown) << "no tab of the Network Source Setup lists the gateway's GPS receiver " << GPS_SERIAL
                       << "; see " << root_.at("/tmp/no_gps_row.png");
    const gt::Rgb gpsTab = vt::screenNow(root_.path());
    EXPECT_TRUE(vt::findText(gpsTab, "NMEA2K", &vondrel_11x14_font_def, {80, 60, 640, 460}).has_value())
        << "the receiver's row does not name its kind";
    EXPECT_TRUE(vt::findText(gpsTab, "Fix", &vondrel_11x14_font_def, {80, 60, 640, 460}).has_value())
        << "the GPS table's heading is not shown";
    ASSERT_NO_FATAL_FAILURE(closeMenus());

    // A card with a newer gateway file. The unit's own update search
    // notes that the file is none of its own. A note goes by itself only
    // in the navigation's once-a-second update, which runs once a GPS has
    // been found and counts only while there is a position; this unit has
    // neither (the gateway sends a position alone, never a whole fix), so
    // the note stands over the page until the user answers it with a key.
    // The key must wait for the note: pressed before it shows, it would
    // open the menu and the note would take the next one.
    const std::string file = gatewayUpdateFile();
    const std::string card = vt::makeCard(root_.path(), "gateway");
    ASSERT_TRUE(vt::writeFile(card + "/GW_1500.BIN", file));
    vt::insertCard(root_.path(), 0, card);
    const auto note = [&] {
        return vt::findText(vt::screenNow(root_.path()), "GW_1500.BIN skipped: no model in its trailer",
                            &vondrel_11x14_font_def, {0, 0, 800, 600})
            .has_value();
    };
    const bool bNote = waitFor(note, milliseconds(60000), milliseconds(200));
    if (!bNote)
        snapshot(root_, "no_note");
    ASSERT_TRUE(bNote) << "the note about the card's file did not show; see " << root_.at("/tmp/no_note.png") << "\n"
                       << unit_->out();
    tap(keypad_, DKEY_EXIT);
    const bool bGone = waitFor([&] { return !note(); }, milliseconds(10000), milliseconds(200));
    if (!bGone)
        snapshot(root_, "note_stands");
    ASSERT_TRUE(bGone) << "EXIT did not take the note about the card's file away; see "
                       << root_.at("/tmp/note_stands.png") << "\n"
                       << unit_->out();

    // The user looks through the main menu while the gateway shows up: it
    // fetches its software on TCP 50001 and announces version 1.000, older
    // than the card's, so the file is served unasked.
    ASSERT_NO_FATAL_FAILURE(openMainMenu(root_, keypad_));
    std::vector<std::string> st = ns.in();
    st.insert(st.end(), {"/usr/bin/python3", vt::sourcePath("testing/acc_update_stub.py"), "--port", "50001",
                         "--packet", "4096", "--wait", "300"});
    stub_ = std::make_unique<vt::Child>(st);
    std::vector<std::string> an = ns.in();
    an.insert(an.end(), {vt::buildPath("testing/vondrel_acc_announce"), "service:ethacc.velmora:1000://127.0.0.1"});
    announce_ = std::make_unique<vt::Child>(an, std::vector<std::string>{"VONDREL_NET_IF=lo"});
    ASSERT_TRUE(announce_->waitForOutput("announced", 30000)) << announce_->out() << announce_->err();

    ASSERT_TRUE(stub_->waitForOutput("DONE", 240000)) << stub_->out() << stub_->err() << unit_->out();
    const std::string got = stub_->out();
    char acData[64];
    snprintf(acData, sizeof acData, "data %u crc %04x", (unsigned)FILE_BYTES, (unsigned)crcOf(file));
    EXPECT_NE(got.find("WSWU 1500"), std::string::npos) << got;
    EXPECT_NE(got.find("WSWS " + std::to_string(FILE_BYTES)), std::string::npos) << got;
    EXPECT_NE(got.find(acData), std::string::npos) << "the gateway did not get the file as it is on the card\n"
                                                   << got;
    // The message stands for ten seconds, over the menu and after EXIT
    // has closed the menu.
    // The box stands in the middle of the page: only that band is read,
    // which keeps each look short in a slowed unit's ten seconds.
    const auto success = [](const gt::Rgb& shot) {
        return vt::findText(shot, "Update Successful!", &vondrel_11x14_font_def, {0, 180, 800, 240}).has_value();
    };
    gt::Rgb shot;
    const bool bSuccess = waitFor([&] { return success(shot = vt::screenNow(root_.path())); }, milliseconds(8000),
                               milliseconds(100));
    if (!bSuccess)
        snapshot(root_, "no_success");
    ASSERT_TRUE(bSuccess) << "\"Update Successful!\" did not show; see " << root_.at("/tmp/no_success.png");
    ASSERT_GT(tabBarPixels(shot), 300u) << "the main menu closed by itself";
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(waitFor([&] { return tabBarPixels(shot = vt::screenNow(root_.path())) < 100; }, milliseconds(5000),
                        milliseconds(50)))
        << "EXIT did not close the main menu";
    if (!success(shot))
        snapshot(root_, "menu_closed");
    EXPECT_TRUE(success(shot)) << "closing the menu took the update's message away; see "
                               << root_.at("/tmp/menu_closed.png");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
