// The engine and gauge pages in the whole unit, as a user meets them: the
// unit runs normally with its network on the loopback interface (in a
// namespace of its own where one can be made), a gateway of the tests' own
// sends its heartbeats to UDP port 60000, and the "Views" tab of the main
// menu, reached with MENU and the arrows through the keypad FIFO and read
// off the viewer's snapshots, offers the four NMEA 2000 pages once each.
// When the gateway falls silent for five seconds the pages leave the menu.
#include "gauges/tests/engine_page_driving.h"
#include "sonar/tests/sonar_unit_driving.h"

#include "accessories/t_alarm.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <set>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sud;
using namespace epd;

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
        for (auto* g : {gateway_.get(), gateway2_.get()})
            if (g != nullptr && g->running())
                g->signal(SIGKILL);
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    // The unit in a normal run on the loopback interface, its gateway
    // receiver listening; prefix_ runs a peer beside it. Its root holds the
    // demo recording, or with runRoot all that `make run` lays out.
    void startUnit(const std::string& settings = "", bool runRoot = false)
    {
        if (runRoot) {
            std::string err;
            ASSERT_TRUE(vt::writeRunRoot(root_.path(), &err)) << err;
        } else {
            const vt::ProcResult rec =
                vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
            ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
        }
        ns_ = std::make_unique<vt::OwnNamespace>("gauges");
        prefix_ = ns_->ready() ? ns_->in() : std::vector<std::string>{};
        std::vector<std::string> argv = prefix_;
        argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NET_IF=lo");
        e.push_back("VONDREL_NVRAM_SET=SQCD=1" + settings);
        unit_ = std::make_unique<vt::Child>(argv, e);
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, START_MS)) << unit_->out();
        ASSERT_TRUE(keypad_.open(30000)) << unit_->out();
        ASSERT_TRUE(unit_->waitForOutput("gateway receiver: listening on UDP port 60000", START_MS)) << unit_->out();
    }
    std::unique_ptr<vt::Child> peer(std::vector<std::string> args)
    {
        std::vector<std::string> argv = prefix_;
        argv.insert(argv.end(), {"/usr/bin/python3", vt::sourcePath("testing/n2k_gateway.py"), "--interval", "0.5"});
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<vt::Child>(argv);
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::OwnNamespace> ns_;
    std::vector<std::string> prefix_;
    std::unique_ptr<vt::Child> unit_;
    std::unique_ptr<vt::Child> gateway_;
    std::unique_ptr<vt::Child> gateway2_;
};

TEST_F(GaugesUnit, AGatewaysHeartbeatsBringTheFourPagesIntoViewsAndSilenceTakesThemAway)
{
    ASSERT_NO_FATAL_FAILURE(startUnit());
    gateway_ = peer({});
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

// ---- The pages on the screen ----

TEST_F(GaugesUnit, VIEWReachesTheDataGaugeAndOneEnginePagesAndASecondEngineBringsTheTwoEnginePage)
{
    ASSERT_NO_FATAL_FAILURE(startUnit());
    gateway_ = peer({"--engine-rpm", "3500", "--depth", "12.5", "--water-temp", "291.15"}); // 18 degrees C
    // The source layer may say "SNID" 1 itself when data comes with the
    // heartbeats: the devices' arrival is what is waited for.
    ASSERT_TRUE(unit_->waitForOutput("new NMEA 2000 device for data id 154", 60000))
        << unit_->out() << gateway_->out();
    std::this_thread::sleep_for(milliseconds(2500));

    // VIEW after VIEW, each page looked at once it has drawn: the rotation
    // is shorter than the presses, so every page that joined it shows.
    std::set<Page> seen;
    gt::Rgb oneEngine;
    auto rotate = [&](int presses, Page until) {
        for (int i = 0; i < presses && seen.count(until) == 0; ++i) {
            tap(keypad_, DKEY_VIEW);
            Page p = Page::OTHER;
            gt::Rgb shot;
            waitFor(
                [&] {
                    shot = snapshot(root_);
                    p = classify(shot);
                    return p != Page::OTHER;
                },
                milliseconds(2500));
            seen.insert(p);
            if (p == Page::ONE_ENGINE && oneEngine.width == 0) {
                oneEngine = shot;
                if (getenv("KEEPSHOT"))
                    sud::keepScreenAs(root_, "/tmp/h164_one.png");
            }
        }
    };
    rotate(18, Page::TWO_ENGINES);
    for (Page p : {Page::DATA, Page::GAUGE, Page::ONE_ENGINE})
        EXPECT_EQ(seen.count(p), 1u) << "VIEW never reached the " << name(p);
    EXPECT_EQ(seen.count(Page::TWO_ENGINES), 0u) << "one engine, yet the two-engine page showed";
    ASSERT_NE(oneEngine.width, 0u);
    EXPECT_TRUE(tachometerAtThreeAndAHalf(oneEngine)) << "the one-engine tachometer does not stand at 3.5";

    // A second engine on the network: the two-engine page joins.
    // The unit meets it as a device of its own; the page joins the rotation
    // with its first engine data, a moment later on a slowed unit, so VIEW
    // goes on round the pages until it shows.
    const std::string engine = "new NMEA 2000 device for data id 42";
    const size_t from = unit_->out().rfind(engine);
    gateway2_ = peer({"--engine2-rpm", "2000"});
    ASSERT_TRUE(waitFor([&] { return unit_->out().find(engine, from + 1) != std::string::npos; }, seconds(60)))
        << "the unit never met the second engine\n"
        << unit_->out() << gateway2_->out();
    rotate(48, Page::TWO_ENGINES);
    EXPECT_EQ(seen.count(Page::TWO_ENGINES), 1u) << "the second engine did not bring the two-engine page\n"
                                                 << unit_->out();
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

// ---- The README's gateway, read off the screen ----

// The README's recipe: besides an engine and a depth, the sea at 291.15 K
// as its sensor puts it on the bus, a GPS receiver making 5 m/s over ground
// on a course of 45 degrees true (a whole fix), and a heading sensor at 50
// degrees true.
const std::vector<std::string> RECIPE = {"--water-temp", "291.15", "--depth", "12.5", "--engine-rpm", "3500",
                                         "--gps", "50.68,-1.05", "--sog", "5", "--cog", "45", "--heading", "50"};

// The gateway carries degrees Celsius and km/h: the unit, from what `make
// run` lays out, shows the sea at 18.0 degrees, on the data box and on the
// gauge page's bar at 18 of its 0 to 40; and the gateway's receiver, which
// becomes the unit's GPS, gives the data bar and the gauge page's dials the
// same speed and course.
TEST_F(GaugesUnit, TheRecipesGatewayShowsTheSeaInDegreesAndTheSameSpeedAndCourseOnTheDataBarAndTheDials)
{
    ASSERT_NO_FATAL_FAILURE(startUnit("", true));
    gateway_ = peer(RECIPE);

    // The sonar page's data bar.
    std::optional<std::string> speed, course;
    const bool bBar = waitFor(
        [&] {
            const gt::Rgb shot = vt::screenNow(root_.path());
            speed = vt::readInfoBox(shot, "Speed");
            course = vt::readInfoBox(shot, "COG");
            return speed == "18" && course == "045";
        },
        seconds(90));
    ASSERT_TRUE(bBar) << "the data bar reads Speed \"" << speed.value_or("(no box)") << "\" and COG \""
                      << course.value_or("(no box)") << "\"" << keepScreen(root_) << "\n"
                      << unit_->out() << gateway_->out() << gateway_->err();

    // VIEW until the page shows; then what it writes where.
    auto reach = [&](Page page) {
        for (int i = 0; i < 18; ++i) {
            tap(keypad_, DKEY_VIEW);
            if (waitFor([&] { return classify(vt::screenNow(root_.path())) == page; }, milliseconds(2500)))
                return true;
        }
        return false;
    };
    struct Value {
        const char* what;
        const char* text;
        std::vector<U32> sizes;
        vt::Box where;
    };
    auto expectValues = [&](Page page, const std::vector<Value>& values) {
        for (const Value& v : values) {
            const bool shown =
                waitFor([&] { return findValue(vt::screenNow(root_.path()), v.text, v.sizes, v.where).has_value(); },
                        seconds(10));
            EXPECT_TRUE(shown) << "the " << name(page) << " does not show " << v.what << " " << v.text
                               << keepScreen(root_);
        }
    };
    ASSERT_TRUE(reach(Page::DATA)) << "VIEW never reached the data box";
    expectValues(Page::DATA, {{"the sea at", "18.0", {55, 53, 51, 49}, {0, 420, 160, 80}},
                              {"a speed over ground of", "18.0", {90, 88, 86, 84}, {270, 90, 262, 105}},
                              {"a course over ground of", "45.0", {90, 88, 86, 84}, {538, 90, 262, 105}}});

    ASSERT_TRUE(reach(Page::GAUGE)) << "VIEW never reached the gauge page";
    expectValues(Page::GAUGE, {{"on its SOG dial", "18.0", {28}, {170, 100, 160, 45}},
                               {"on its COG dial", "45.0", {28}, {170, 428, 160, 45}},
                               {"on its heading dial", "50.0", {28}, {473, 428, 160, 45}}});
    // The sea temperature's bar, right, fills 0.053 + 0.948 x 18 / 40 of
    // its 380 rows from row 152.
    int rows = 0;
    const gt::Rgb gauge = vt::screenNow(root_.path());
    while (rows < 380 && near(px(gauge, 760, 599 - 152 - rows), 40, 180, 90))
        ++rows;
    EXPECT_NEAR(rows, 380 * (0.053 + 0.948 * 18 / 40), 3) << "the sea temperature's bar" << keepScreen(root_);
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

// ---- The view-select menu and the value alarms ----

bool showsText(const gt::Rgb& shot, const char* text)
{
    if (shot.width != 800)
        return false;
    for (const FONT_DEF* font : {&vondrel_16x17_font_def, &vondrel_11x14_font_def})
        if (vt::findText(shot, text, font, {0, 0, 800, 600}))
            return true;
    return false;
}

// A shallow-water limit above the gateway's depth raises the NMEA 2000
// alarm, whose box EXIT dismisses; then VIEW held opens the view-select
// menu, whose "Data" group offers the one-engine page, and choosing it
// shows the page.
TEST_F(GaugesUnit, AShallowDepthRaisesItsAlarmAndTheViewSelectMenuShowsTheOneEnginePage)
{
    ASSERT_NO_FATAL_FAILURE(startUnit(",SDA1=0x40400000")); // 3.0 m
    gateway_ = peer({"--engine-rpm", "1500", "--depth", "2.0"});
    ASSERT_TRUE(unit_->waitForOutput("new NMEA 2000 device for data id 8", 60000)) << unit_->out() << gateway_->out();

    ASSERT_TRUE(waitFor([&] { return alarmShowing(unit_->out(), SHALLOW_WATER_DEPTH2_ALARM); }, seconds(60)))
        << "no shallow-water alarm\n"
        << unit_->out();
    EXPECT_TRUE(waitFor([&] { return showsText(snapshot(root_), "NMEA2K Shallow Water Alarm"); }, seconds(20)))
        << "the alarm's box does not read its message";
    bool gone = false;
    for (int i = 0; i < 3 && !gone; ++i) {
        ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_EXIT));
        gone = waitFor([&] { return !alarmShowing(unit_->out(), SHALLOW_WATER_DEPTH2_ALARM); }, seconds(10));
    }
    ASSERT_TRUE(gone) << "EXIT left the alarm's box\n" << unit_->out();
    EXPECT_TRUE(waitFor([&] { return !showsText(snapshot(root_), "NMEA2K Shallow Water Alarm"); }, seconds(20)));

    // VIEW held past a second.
    const gt::Ink data = gt::inkOf("Data", &vondrel_16x17_font_def);
    bool onData = false;
    for (int i = 0; i < 3 && !onData; ++i) {
        ASSERT_TRUE(keypad_.press(DKEY_VIEW));
        std::this_thread::sleep_for(milliseconds(1800));
        ASSERT_TRUE(keypad_.release(DKEY_VIEW));
        onData = waitFor([&] { return onWhite(snapshot(root_), data); }, seconds(5)) ||
                 highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Data", 6);
    }
    ASSERT_TRUE(onData) << "no \"Data\" group in the view-select menu\n" << unit_->out();
    ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_RIGHT));
    const gt::Ink one = gt::inkOf("NMEA2K One Engine View", &vondrel_16x17_font_def);
    const bool onOne = waitFor([&] { return onWhite(snapshot(root_), one); }, seconds(3)) ||
                       highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "NMEA2K One Engine View", 6);
    ASSERT_TRUE(onOne) << "the \"Data\" group does not offer the one-engine page";
    ASSERT_NO_FATAL_FAILURE(tap(keypad_, DKEY_CURSOR_RIGHT));
    EXPECT_TRUE(waitFor([&] { return classify(snapshot(root_)) == Page::ONE_ENGINE; }, seconds(20)))
        << "choosing the one-engine page did not show it";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
