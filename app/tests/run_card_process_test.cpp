// The cards "make run" lays (tools/run_root.sh through vt::writeRunRoot), in
// the whole unit, as a person meets them: the lake card in slot 0 and the
// chart card in slot 1 with two harbours whose files share a prefix
// (HARBOUR.* at 50.68 N, where the simulation starts, and HARBOUR2.* at
// 34.3 N), each chart with its own port-services file.
//
// - Started in the simulator at the first harbour, the chart set-up reads
//   HARBOUR.BP2; INFO, "Nearest Port" puts the cursor on the first
//   harbour's port (the cursor readout reads N 50°), not on the other
//   harbour's 7000 km away, and opens its port menu with its pilot book and
//   panoramic photo.
// - "Chart Select" set to "Right Chart Card" draws the card's own vector
//   chart of the harbour under the boat; INFO, "Nearest Tide Station" puts
//   the cursor on that harbour's nearer tide station and its page shows
//   the station's tide graph.
// - In a normal run with a GPS receiver's log at 34 N 84 W, where no chart
//   holds the boat, the chart view says "No Chart" once the search is
//   done, not "Loading Charts".
#include "app/tests/aerial_driving.h"
#include "app/tests/chart_view_driving.h"

#include "testing/t_proc.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using namespace cvd;

const FONT_DEF* pageFont() { return std_16x17_font_def_ptr.load(); }

// Menu rows: dark, of whatever blue.
bool menuInk(const U8* p) { return p[0] < 110 && p[1] < 110; }

bool shows(const gt::Rgb& shot, const char* text, const FONT_DEF* font, vt::Box box = vt::Box{0, 0, 800, 600})
{
    return shot.width == 800 && vt::findText(shot, text, font, box).has_value();
}

bool menuShows(const gt::Rgb& shot, const char* text)
{
    return shot.width == 800 && vt::findText(shot, text, pageFont(), vt::Box{0, 0, 800, 600}, menuInk).has_value();
}

// The cursor's latitude as the readout at the page's top left shows it
// ("N 50°40.856'"): hemisphere and whole degrees ("N50"), "" unread.
std::string cursorLatitude(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return "";
    static const std::regex re("([NS])([0-9]{2})([0-9]{2}\\.[0-9]{3})");
    const std::string s = vt::readText(shot, vt::Box{0, 0, 295, 24}, {pageFont()}, "0123456789.NSEW");
    std::smatch m;
    return std::regex_search(s, m, re) ? std::string(m[1]) + std::string(m[2]) : "";
}

// The chart alone on the page: the flat chart as toFullChart knows it, or
// the lake chart, whose grey land fills the page's middle column that a
// split page's dark divider would hold, with the boat about the middle.
bool showsChartPage(const gt::Rgb& shot)
{
    if (showsFullChart(shot))
        return true;
    U32 x = 0, y = 0;
    if (shot.width != 800 || shot.height != 600 || !boatAt(shot, &x, &y) || x < 300 || x > 500)
        return false;
    U32 grey = 0, rows = 0;
    for (U32 r = 60; r < 480; r += 10, ++rows)
        grey += same(px(shot, 400, r), 66, 65, 66);
    return grey * 2 >= rows;
}

class RunCardUnit : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
        for (vt::Child* c : {feeder_.get(), gps_.get(), ais_.get()})
            if (c != nullptr && c->running())
                c->signal(SIGKILL);
    }

    void writeRoot()
    {
        std::string err;
        ASSERT_TRUE(vt::writeRunRoot(root_.path(), &err)) << err;
    }

    void notesGone()
    {
        ASSERT_TRUE(waitFor([&] { return !alarmShowing(unit_->out(), 31); }, seconds(60), milliseconds(250)))
            << "the navigation's note stayed\n"
            << unit_->out();
    }

    // The simulator at the first harbour with the chart alone on the page.
    void startInTheSimulator()
    {
        ASSERT_NO_FATAL_FAILURE(writeRoot());
        ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
        ASSERT_NO_FATAL_FAILURE(notesGone());
        ASSERT_NO_FATAL_FAILURE(toChartPage());
    }

    // VIEW until the chart alone fills the page, each round waiting a
    // little longer (as toFullChart does), the lake chart counted too.
    void toChartPage()
    {
        for (int i = 0; i < 40; ++i) {
            if (waitFor([&] { return showsChartPage(vt::screenNow(root_.path())); }, milliseconds(1500 + 250 * i),
                        milliseconds(200)))
                return;
            tap(keypad_, DKEY_VIEW);
        }
        FAIL() << "the chart view never showed " << keepScreen(root_);
    }

    // INFO on the chart, the "Chart Info" menu's `item`, RIGHT.
    void chooseChartInfo(const char* item)
    {
        tap(keypad_, DKEY_INFO);
        ASSERT_TRUE(waitFor([&] { return menuShows(vt::screenNow(root_.path()), item); }, seconds(20)))
            << "no Chart Info menu " << keepScreen(root_);
        ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, item, 4)) << keepScreen(root_);
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        tap(keypad_, DKEY_CURSOR_RIGHT);
    }

    // EXIT until the chart alone shows again; the cursor readout's latitude
    // then.
    std::string latitudeOnTheChart()
    {
        std::string lat;
        for (int i = 0; i < 4 && lat.empty(); ++i) {
            tap(keypad_, DKEY_EXIT);
            waitFor([&] { return !(lat = cursorLatitude(vt::screenNow(root_.path()))).empty(); }, seconds(10));
        }
        return lat;
    }

    // MENU twice: the main menu, then its "Chart" tab, south to "Chart
    // Select", east until it reads `source`. Each source chosen reloads
    // the charts, which lists the tab's rows anew: the menu is closed after
    // each step and opened again.
    void chooseChartSource(const char* source)
    {
        const gt::Ink row = gt::inkOf("Chart Select", &vondrel_16x17_font_def);
        const auto reads = [&](const char* text) {
            const gt::Rgb shot = vt::screenNow(root_.path());
            for (const FONT_DEF* font : {&vondrel_11x14_font_def, &vondrel_16x17_font_def})
                if (shows(shot, text, font, {0, 30, 800, 540}))
                    return true;
            return false;
        };
        const auto chartTab = [&] {
            return shows(vt::screenNow(root_.path()), "Chart", &vondrel_11x14_font_def, {0, 0, 800, TAB_STRIP_ROWS});
        };
        bool chosen = false;
        for (int i = 0; i < 6 && !chosen; ++i) {
            ASSERT_NO_FATAL_FAILURE(openMainMenu(root_, keypad_));
            ASSERT_TRUE(stepTabsUntil(root_, keypad_, chartTab, 16)) << "no \"Chart\" tab " << keepScreen(root_);
            std::this_thread::sleep_for(milliseconds(800));
            if (!onWhite(vt::screenNow(root_.path()), row)) {
                ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Chart Select", 12))
                    << "no \"Chart Select\" " << keepScreen(root_);
            }
            chosen = reads(source);
            if (!chosen) {
                std::this_thread::sleep_for(milliseconds(700));
                tap(keypad_, DKEY_CURSOR_RIGHT);
                chosen = waitFor([&] { return reads(source); }, milliseconds(3000), milliseconds(200));
            }
            std::this_thread::sleep_for(milliseconds(700));
            tap(keypad_, DKEY_MENU);
            ASSERT_TRUE(waitFor([&] { return menuPixels(vt::screenNow(root_.path())) < 2000; }, seconds(10)))
                << "the menu stayed " << keepScreen(root_);
        }
        ASSERT_TRUE(chosen) << "\"Chart Select\" never read \"" << source << "\" " << keepScreen(root_);
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_, feeder_, gps_, ais_;
};

TEST_F(RunCardUnit, TheNearestPortIsTheFirstHarboursWhereTheBoatIs)
{
    ASSERT_NO_FATAL_FAILURE(startInTheSimulator());
    EXPECT_NE(unit_->out().find("HARBOUR.BP2: port services read"), std::string::npos)
        << "the first harbour's port services were not read\n"
        << unit_->out();

    // The port has a pilot book and a panoramic photo: its menu offers both.
    ASSERT_NO_FATAL_FAILURE(chooseChartInfo("Nearest Port"));
    gt::Rgb shot;
    EXPECT_TRUE(waitFor(
        [&] {
            shot = vt::screenNow(root_.path());
            return menuShows(shot, "Pilot Book") && menuShows(shot, "Panoramic Photo");
        },
        seconds(30)))
        << "no port menu with the pilot book and the photo " << keepScreen(root_);
    EXPECT_EQ(latitudeOnTheChart(), "N50") << "the cursor is not on the first harbour's port " << keepScreen(root_);
}

TEST_F(RunCardUnit, TheCardsOwnChartDrawsTheHarbourWithItsSites)
{
    ASSERT_NO_FATAL_FAILURE(startInTheSimulator());
    ASSERT_NO_FATAL_FAILURE(chooseChartSource("Right Chart Card"));
    gt::Rgb shot;
    ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = vt::screenNow(root_.path())); }, seconds(90)))
        << "the card's chart of the harbour never drew: " << harbourSummary(shot) << " " << keepScreen(root_);

    // The station's page: the cursor on one of the harbour's two tide
    // stations (which is nearer depends on how far the simulated boat has
    // gone on its square by then), and below the list the station's tide
    // graph, titled with its name, from the harbour's own port-services file.
    ASSERT_NO_FATAL_FAILURE(chooseChartInfo("Nearest Tide Station"));
    const auto graph = [&](const gt::Rgb& page) {
        for (const FONT_DEF* font : {&vondrel_11x14_font_def, &vondrel_16x17_font_def})
            for (const char* name : {"Tide 2", "Tide 3"})
                if (shows(page, name, font, vt::Box{150, 360, 500, 60}))
                    return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return graph(shot = vt::screenNow(root_.path())); }, seconds(60)))
        << "the page shows no tide graph of the station " << keepScreen(root_);
    EXPECT_EQ(cursorLatitude(shot), "N50") << "the cursor is not on the harbour's tide station " << keepScreen(root_);
}

// The card's aerial photos over its own chart, with both cards and the lake
// card in: "Right Chart Card" chosen, then "Land+Water", as a person does.
TEST_F(RunCardUnit, TheCardsAerialPhotosShowOverItsOwnChart)
{
    ASSERT_NO_FATAL_FAILURE(startInTheSimulator());
    ASSERT_NO_FATAL_FAILURE(chooseChartSource("Right Chart Card"));
    gt::Rgb shot;
    ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = vt::screenNow(root_.path())); }, seconds(90)))
        << "the card's chart of the harbour never drew: " << harbourSummary(shot) << " " << keepScreen(root_);
    ASSERT_NO_FATAL_FAILURE(cvd::chooseLandAndWater(root_, keypad_));
    EXPECT_TRUE(waitFor([&] { return cvd::allThree(shot = vt::screenNow(root_.path())); }, seconds(90),
                        milliseconds(300)))
        << cvd::aerialSummary(shot) << " " << keepScreen(root_);
}

TEST_F(RunCardUnit, WhereNoChartHoldsTheBoatTheChartSaysNoChart)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    ASSERT_NO_FATAL_FAILURE(writeRoot());
    // The README's GPS log: the boat at 34 N 84 W, in a normal run.
    const std::string log = root_.at("/tmp/gps.nmea");
    const vt::ProcResult made =
        vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), "-x", "1", log, "1200"}, {}, 30000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string gpsEnd = root_.at("/tmp/gps"), aisEnd = root_.at("/tmp/ais");
    gps_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + gpsEnd});
    ais_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO2"), "pty,raw,echo=0,link=" + aisEnd});
    auto exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
    ASSERT_TRUE(waitFor([&] { return exists(gpsEnd) && exists(aisEnd); }, seconds(10), milliseconds(50)))
        << gps_->err() << ais_->err();
    std::vector<std::string> e = env(root_);
    e.push_back("VONDREL_NVRAM_SET=SQCD=1");
    unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
    ASSERT_TRUE(keypad_.open()) << unit_->out();
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, 90000)) << unit_->out();
    feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{"/usr/bin/python3",
                                                                   vt::sourcePath("nmea/tests/nmea_feeder.py"), gpsEnd,
                                                                   log, root_.at("/tmp/decoded.jsonl"), aisEnd});
    ASSERT_TRUE(unit_->waitForOutput("receiver of source 7 announced", 60000)) << unit_->out() << feeder_->err();
    ASSERT_NO_FATAL_FAILURE(notesGone());
    ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));

    gt::Rgb shot;
    EXPECT_TRUE(waitFor([&] { return statusLine(shot = vt::screenNow(root_.path()), "No Chart"); }, seconds(120)))
        << "no \"No Chart\" where no chart holds the boat " << keepScreen(root_);
    EXPECT_FALSE(statusLine(shot, "Loading Charts")) << keepScreen(root_);
}

} // namespace
