// The radar view as a user meets it on the radar master: a unit from an
// empty root, in normal run, whose "eth0:serv" has an address, with the
// simulated scanner beside it in a network namespace of its own. Once the
// scanner is ready "Radar Ready" shows and VIEW reaches the radar picture (range rings, heading
// line, readouts); "Start Transmission" from the view's hot menu brings the
// scanner's echoes onto it; ZOOM OUT steps the range, which the scanner is
// sent and read on the range readout; with the boat's position and
// heading from its GPS port, CURSOR then INFO makes EBL/VRM 1, whose line
// and readout show in the next frame.
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/u_fonts.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace sud;

constexpr int MASTER = 2; // "eth0:serv"
constexpr int SCANNER = 1;
constexpr int START_MS = 120000;

// A picture's pixel is the unit's RGB565 colour, as the snapshot widens it.
bool isColour(const U8* p, COLOR c)
{
    const int r = ((c >> 11) & 31) * 255 / 31, g = ((c >> 5) & 63) * 255 / 63, b = (c & 31) * 255 / 31;
    return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
}

size_t countColour(const gt::Rgb& shot, COLOR c)
{
    size_t n = 0;
    for (U32 y = 0; y < shot.height; ++y)
        for (U32 x = 0; x < shot.width; ++x)
            n += isColour(px(shot, x, y), c) ? 1 : 0;
    return n;
}

constexpr COLOR RING = 0x8618, HEADING = 0x0700, EBLVRM1 = 0x6E7E;

// Echoes in the first palette: weak, strong and strongest.
size_t echoPixels(const gt::Rgb& shot)
{
    return countColour(shot, 0xFFE2) + countColour(shot, 0x4F2B) + countColour(shot, 0xC618);
}

// The radar picture: two rings of the shortest range go round the boat
// (some thousands of pixels of the ring colour) and the heading line runs
// up from it.
bool showsRadar(const gt::Rgb& shot)
{
    return !shot.data.empty() && countColour(shot, RING) > 2000 && countColour(shot, HEADING) > 200;
}

// The readout of the range: "Radar:" over the instrument bar.
bool showsRangeReadout(const gt::Rgb& shot, const char* value)
{
    return vt::findText(shot, value, &vondrel_11x14_font_def, {0, 300, 800, 300}).has_value();
}

std::vector<std::string> rxFrames(const std::string& log)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("rx ", 0) == 0)
            out.push_back(l.substr(3));
    return out;
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

size_t rangeFrames(const std::string& log)
{
    size_t n = 0;
    for (const std::string& f : rxFrames(log))
        n += f.rfind("2620", 0) == 0 ? 1 : 0;
    return n;
}

class RadarViewUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        for (vt::Child* c : {feeder_.get(), gps_.get()})
            if (c != nullptr && c->running()) {
                c->signal(SIGTERM);
                vt::ProcResult r;
                c->wait(r, 10000);
            }
        if (scanner_ && scanner_->running()) {
            scanner_->signal(SIGTERM);
            vt::ProcResult r;
            scanner_->wait(r, 10000);
        }
    }

    // With RADARSHOTS set to a folder, the page now goes there as NAME.png.
    void keep(const char* name)
    {
        if (const char* dir = getenv("RADARSHOTS")) {
            keepScreenAs(root_, std::string(dir) + "/" + name + ".png");
            vt::writeFile(std::string(dir) + "/unit.log", unit_->out() + "\n----\n" + unit_->err());
        }
    }

    template <typename PRED>
    bool shows(const PRED& pred, gt::Rgb* pShot = nullptr, milliseconds timeout = milliseconds(30000))
    {
        gt::Rgb shot;
        const bool ok = waitFor([&] { return pred(shot = snapshot(root_)); }, timeout, milliseconds(300));
        if (pShot != nullptr)
            *pShot = shot;
        return ok;
    }

    vt::TempRoot root_, dir_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_, scanner_, feeder_, gps_;
};

TEST_F(RadarViewUnit, TheRadarPictureIsReachedByViewShowsTheScannersEchoesAndZooms)
{
    vt::NamespaceSegment seg("rdv");
    if (!seg.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    const std::string ip = vt::findTool({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
    ASSERT_TRUE(vt::quietShell(ip + " -n " + seg.name(MASTER) + " route add default dev eth0"));
    const std::string log = dir_.path() + "/scanner.log";
    std::vector<std::string> argv = seg.in(SCANNER);
    argv.insert(argv.end(), {"/usr/bin/python3", vt::sourcePath("testing/radar_scanner.py"), log, "--control",
                             dir_.path() + "/control", "--warmup", "3", "--turn-ms", "1000", "--address",
                             vt::NamespaceSegment::address(SCANNER)});
    scanner_ = std::make_unique<vt::Child>(argv);
    ASSERT_TRUE(waitFor([&] { return vt::readFile(log).find("state listening") != std::string::npos; },
                        seconds(30)))
        << scanner_->err();

    // The boat's GPS on the first serial port: a receiver's log of a boat
    // under way, a record a second.
    const std::string nmea = dir_.path() + "/gps.nmea", gpsEnd = root_.at("/tmp/gps");
    const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), nmea, "900"}, {}, 30000);
    ASSERT_EQ(made.status, 0) << made.err;
    gps_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + gpsEnd});
    ASSERT_TRUE(waitFor([&] { return access(gpsEnd.c_str(), F_OK) == 0; }, seconds(10))) << gps_->err();
    feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), gpsEnd, nmea, dir_.path() + "/gps.jsonl"});

    // Normal run from an empty root, the quick set-up done.
    argv = seg.in(MASTER);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    std::vector<std::string> e = env(root_);
    e.push_back("VONDREL_NVRAM_SET=SQCD=1");
    unit_ = std::make_unique<vt::Child>(argv, e);
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", START_MS)) << unit_->out();
    ASSERT_TRUE(keypad_.open()) << unit_->out();
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, START_MS));
    ASSERT_TRUE(unit_->waitForOutput("T_RADAR_SERVER_vSetRadarState radar state Ready", START_MS))
        << "scanner:\n"
        << vt::readFile(log);
    // The warm-up over, "Radar Ready" shows for 3 s over whatever view.
    EXPECT_TRUE(shows(
        [](const gt::Rgb& s) {
            return vt::findText(s, "Radar Ready", &vondrel_11x14_font_def, {0, 0, 800, 600}).has_value();
        },
        nullptr, milliseconds(3000)))
        << "no \"Radar Ready\"";
    // The navigation's notes take the next key while they show.
    ASSERT_TRUE(waitFor([&] { return !alarmShowing(unit_->out(), 31); }, milliseconds(START_MS)));

    // VIEW until the radar picture fills the page.
    bool radar = false;
    for (int i = 0; i < 40 && !radar; ++i) {
        radar = waitFor([&] { return showsRadar(snapshot(root_)); }, milliseconds(1500), milliseconds(250));
        if (!radar)
            tap(keypad_, DKEY_VIEW);
    }
    ASSERT_TRUE(radar) << "the radar view never showed";
    gt::Rgb shot;
    EXPECT_TRUE(shows([](const gt::Rgb& s) { return showsRangeReadout(s, "Radar:"); }, &shot))
        << "no range readout";
    EXPECT_EQ(echoPixels(shot), 0u) << "echoes in standby";
    keep("radar_standby");

    // MENU: the view's hot menu, its first item "Start Transmission";
    // RIGHT chooses it and the scanner is told to transmit. EXIT closes
    // the menu; the scanner's echoes show.
    const auto transmissions = [&] { return count(vt::readFile(log), "state transmitting"); };
    const size_t started = transmissions();
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_MENU, "Start Transmission", 5)) << "no \"Start Transmission\"";
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after the last
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitFor([&] { return transmissions() > started; }, seconds(60))) << vt::readFile(log);
    bool closed = false;
    for (int i = 0; i < 4 && !closed; ++i) {
        tap(keypad_, DKEY_EXIT);
        closed = shows([](const gt::Rgb& s) { return menuPixels(s) < 500; }, nullptr, milliseconds(5000));
    }
    ASSERT_TRUE(closed) << "EXIT did not close the hot menu";
    EXPECT_TRUE(shows([](const gt::Rgb& s) { return showsRadar(s) && echoPixels(s) > 1000; }, &shot,
                      milliseconds(60000)))
        << "no echoes on the picture";
    keep("radar_echoes");

    // ZOOM OUT: the next range, sent to the scanner and read on the picture.
    const size_t before = rangeFrames(vt::readFile(log));
    tap(keypad_, DKEY_ZOOM_OUT);
    EXPECT_TRUE(waitFor([&] { return rangeFrames(vt::readFile(log)) > before; }, seconds(30))) << vt::readFile(log);
    EXPECT_TRUE(shows([](const gt::Rgb& s) { return showsRangeReadout(s, "0.25"); })) << "the range did not change";
    keep("radar_zoomed");

    // CURSOR shows the radar cursor on the boat and steps it; INFO there
    // makes EBL/VRM 1, whose line and readout show.
    const size_t eblBefore = countColour(snapshot(root_), EBLVRM1);
    tap(keypad_, DKEY_CURSOR_RIGHT);
    // The radar's info view draws the cursor's box along the top, its
    // titles white on black.
    EXPECT_TRUE(shows([](const gt::Rgb& s) {
        return vt::findText(s, "Distance", &vondrel_11x14_font_def, {0, 0, 800, 60}, [](const U8* p) {
                   return p[0] > 200 && p[1] > 200 && p[2] > 200;
               }).has_value();
    })) << "no cursor box along the top";
    keep("radar_cursor");
    std::this_thread::sleep_for(milliseconds(1500));
    tap(keypad_, DKEY_INFO);
    EXPECT_TRUE(shows([&](const gt::Rgb& s) { return countColour(s, EBLVRM1) > eblBefore + 150; }, &shot))
        << "no EBL/VRM 1 drawn";
    EXPECT_TRUE(showsRangeReadout(shot, "EBL1:")) << "no EBL/VRM 1 readout";
    keep("radar_ebl_vrm");

}

} // namespace
