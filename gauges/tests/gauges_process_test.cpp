// The engine and gauge pages in the whole unit, as a user meets them: the
// unit runs normally with its network on the loopback interface (in a
// namespace of its own where one can be made), a gateway of the tests' own
// sends its heartbeats to UDP port 60000, and the "Views" tab of the main
// menu, reached with MENU and the arrows through the keypad FIFO and read
// off the viewer's snapshots, offers the four NMEA 2000 pages once each.
// When the gateway falls silent for five seconds the pages leave the menu.
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sud;

constexpr int START_MS = 120000;
const char* const PAGES[] = {"NMEA2K Data Box", "NMEA2K Gauge View", "NMEA2K Two Engine View",
                             "NMEA2K One Engine View"};

// The menu rows' dark blue text on their light rows.
bool rowInk(const U8* rgb) { return rgb[0] < 100 && rgb[1] < 100; }

// How often the menu rows show the text (0, 1 or 2: a second match is
// looked for below the first).
int shownCount(const gt::Rgb& shot, const std::string& text)
{
    const vt::Box rows = {0, 40, 800, 520};
    const auto first = vt::findText(shot, text, &vondrel_16x17_font_def, rows, rowInk);
    if (!first)
        return 0;
    const U32 below = first->y + first->height;
    if (below >= rows.y + rows.height)
        return 1;
    return vt::findText(shot, text, &vondrel_16x17_font_def, {0, below, 800, rows.y + rows.height - below}, rowInk)
               ? 2
               : 1;
}

class GaugesUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (gateway_ != nullptr && gateway_->running())
            gateway_->signal(SIGKILL);
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
    std::unique_ptr<vt::Child> gateway_;
};

TEST_F(GaugesUnit, AGatewaysHeartbeatsBringTheFourPagesIntoViewsAndSilenceTakesThemAway)
{
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    vt::OwnNamespace ns("gauges");
    const std::vector<std::string> prefix = ns.ready() ? ns.in() : std::vector<std::string>{};
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    std::vector<std::string> e = env(root_);
    e.push_back("VONDREL_NET_IF=lo");
    e.push_back("VONDREL_NVRAM_SET=SQCD=1");
    unit_ = std::make_unique<vt::Child>(argv, e);
    ASSERT_TRUE(unit_->waitForOutput("system state 1 -> 3", START_MS)) << unit_->out();
    ASSERT_TRUE(keypad_.open(30000)) << unit_->out();
    ASSERT_TRUE(unit_->waitForOutput("gateway receiver: listening on UDP port 60000", START_MS)) << unit_->out();

    std::vector<std::string> peer = prefix;
    peer.insert(peer.end(), {"/usr/bin/python3", vt::sourcePath("testing/n2k_gateway.py"), "--interval", "0.5"});
    gateway_ = std::make_unique<vt::Child>(peer);
    ASSERT_TRUE(unit_->waitForOutput("NMEA 2000 data available (\"SNID\" 1)", 60000))
        << "the heartbeats did not turn \"SNID\" to 1\n"
        << unit_->out() << gateway_->out();

    // "Views" is the tab before "Accessories".
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    const gt::Ink views = gt::inkOf("Views", &vondrel_11x14_font_def);
    bool onViews = onWhite(snapshot(root_), views);
    for (int i = 0; i < 6 && !onViews; ++i) {
        ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_LEFT));
        onViews = waitFor([&] { return onWhite(snapshot(root_), views); }, milliseconds(2500));
    }
    ASSERT_TRUE(onViews) << "no \"Views\" tab in the main menu";
    bool all = false;
    ASSERT_TRUE(waitFor(
        [&] {
            const gt::Rgb shot = snapshot(root_);
            all = true;
            for (const char* page : PAGES)
                all = all && shownCount(shot, page) == 1;
            return all;
        },
        seconds(20)))
        << "the \"Views\" tab does not list each NMEA 2000 page once";


    // Five seconds of silence: "SNID" 0 at the next tick, and the pages go.
    gateway_->signal(SIGTERM);
    ASSERT_TRUE(unit_->waitForOutput("NMEA 2000 data gone (\"SNID\" 0)", 30000)) << unit_->out();
    ASSERT_TRUE(waitFor(
        [&] {
            const gt::Rgb shot = snapshot(root_);
            for (const char* page : PAGES)
                if (shownCount(shot, page) != 0)
                    return false;
            return true;
        },
        seconds(20)))
        << "the NMEA 2000 pages stayed in the \"Views\" tab";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
