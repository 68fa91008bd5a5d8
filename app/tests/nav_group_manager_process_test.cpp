// The group manager in the whole unit, in the simulator, driven through its
// keypad FIFO and read from the viewer's snapshots:
//
// - A store written from the file format, its sub-group hidden: the chart
//   draws the root group's waypoints and not the hidden group's. The main
//   menu's "Waypoints, Routes, Tracks" (Nav tab) opens the manager, which
//   then takes the keys: the list's highlight moves with DOWN and MENU
//   opens no menu of the chart underneath.
// - From an empty root: three marks at the boat; the manager lists them,
//   and DOWN shows the highlighted one's information and its preview. EXIT
//   closes the manager, which gives every key back: POWER shows the power
//   key's pop-up.
#include "nav/tests/nav_menu_text.h"
#include "sonar/tests/sonar_unit_driving.h"

#include "accessories/t_alarm.h"
#include "graphics/u_fonts.h"
#include "nav/core/t_nav_settings.h"
#include "system/version.h"
#include "testing/t_readout.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sud;

constexpr int START_MS = 60000;

// Parts of the manager's screen (x to the right, y down from the top).
const vt::Box LIST = {30, 95, 368, 340};
const vt::Box PREVIEW = {404, 36, 390, 208};
const vt::Box PANEL = {401, 250, 396, 210};
// The chart of a full page, above the instrument boxes.
const vt::Box CHART = {0, 40, 800, 450};

// Whether the text shows in the region, drawn in the navigation's small
// font, near-black on the manager's panel or on the chart's white.
bool reads(const gt::Rgb& shot, const std::string& text, vt::Box region)
{
    return vt::findText(shot, text, &vondrel_11x14_font_def, region).has_value();
}

// A menu row's text: dark, of whatever blue.
bool menuInk(const U8* rgb) { return rgb[0] < 100 && rgb[1] < 100; }

// The manager's title band along the top of the screen.
bool showsManager(const gt::Rgb& shot)
{
    return vt::findText(shot, "Waypoints, Routes, Tracks", &vondrel_16x17_font_def, {0, 0, 800, 40}).has_value();
}

// The waypoints the unit has stored: its waypoint files of status 1 to 3
// (the group records share the folder).
int storedWaypoints(const vt::TempRoot& root)
{
    DIR* d = opendir((root.cwd() + "/wpts").c_str());
    if (d == nullptr)
        return 0;
    int n = 0;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const std::string bytes = vt::readFile(root.cwd() + "/wpts/" + e->d_name);
        // The record follows the 8-byte file header; bits 0-5 are its status.
        const int status = bytes.size() >= 9 ? (U8)bytes[8] & 0x3F : 0;
        n += status >= 1 && status <= 3;
    }
    closedir(d);
    return n;
}

class NavGroupUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    // The unit in the simulator, its boat starting where a metric unit's
    // does, once the start-up menu's choice took effect. The settings say
    // that a release with groups ran last (the version, and the operating
    // age with its copy in step): the start-up keeps the stored groups as
    // they are instead of converting the store.
    void startInSimulator()
    {
        const vt::ProcResult rec =
            vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, START_MS);
        ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NVRAM_SET=SQCD=1,SNLT=" + std::to_string(NAV_SIM_START_LAT_METRIC) +
                    ",SNLN=" + std::to_string(NAV_SIM_START_LON_METRIC) +
                    ",SFVR=" + std::to_string(VERSION_NUMBER) + ",SAGE=0,SAGS=0");
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", START_MS)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        ASSERT_NO_FATAL_FAILURE(openStartupMenu(root_, keypad_, 1));
        tap(keypad_, DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(unit_->waitForOutput("system state 1 -> 4", START_MS)) << "the simulator did not start";
    }

    // VIEW until the chart alone fills the page.
    void toChart()
    {
        for (int i = 0; i < 40; ++i) {
            if (waitFor([&] { return showsFullChart(snapshot(root_)); }, milliseconds(1200), milliseconds(200)))
                return;
            tap(keypad_, DKEY_VIEW);
        }
        FAIL() << "the chart view never showed";
    }

    // Whether the navigation's last note has gone (it takes the next key
    // while it shows, and goes by itself a few seconds on). The alarm task
    // also clears the note at start without one raised: what counts is a
    // clear or an acknowledgement after the last raise.
    bool noteGone() { return !alarmShowing(unit_->out(), NAV_UI_ALARM); }
    void waitForNotesGone()
    {
        ASSERT_TRUE(waitFor([&] { return noteGone(); }, milliseconds(START_MS), milliseconds(200)))
            << "a note of the navigation stayed";
    }

    // With NAVSHOTS set to a folder, the page now goes there as NAME.png.
    void keep(const char* name)
    {
        if (const char* dir = getenv("NAVSHOTS")) {
            snapshot(root_, "kept");
            vt::writeFile(std::string(dir) + "/" + name + ".png", vt::readFile(root_.at("/tmp/kept.png")));
        }
    }

    // A snapshot that passes the test within the deadline, or the last one.
    template <typename PRED>
    bool shows(const PRED& pred, gt::Rgb* pShot = nullptr, milliseconds timeout = milliseconds(15000))
    {
        gt::Rgb shot;
        const bool ok = waitFor([&] { return pred(shot = snapshot(root_)); }, timeout, milliseconds(300));
        if (pShot != nullptr)
            *pShot = shot;
        return ok;
    }

    // MENU: the chart's hot menu; MENU again: the main menu on its first
    // tab; RIGHT steps along the tabs to "Nav", DOWN to its "Waypoints,
    // Routes, Tracks" and RIGHT chooses it.
    void openManager()
    {
        ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
        const gt::Rgb before = snapshot(root_);
        bool hot = false;
        for (int i = 0; i < 5 && !hot; ++i) {
            tap(keypad_, DKEY_MENU);
            hot = waitFor([&] { return menuOver(before, snapshot(root_)); }, milliseconds(2000));
        }
        ASSERT_TRUE(hot) << "the hot menu did not open";
        tap(keypad_, DKEY_MENU);
        std::this_thread::sleep_for(milliseconds(800));
        // The Nav tab lists the item among its rows (dark blue on the rows'
        // pale blue).
        auto listed = [&] {
            return vt::findText(snapshot(root_), "Waypoints, Routes, Tracks", &vondrel_16x17_font_def,
                                {0, 30, 800, 570}, menuInk)
                .has_value();
        };
        bool tab = false;
        for (int i = 0; i < 8 && !tab; ++i) {
            tab = waitFor(listed, milliseconds(1500), milliseconds(200));
            if (!tab)
                tap(keypad_, DKEY_CURSOR_RIGHT);
        }
        ASSERT_TRUE(tab) << "no tab of the main menu lists \"Waypoints, Routes, Tracks\"";
        keep("navtab");
        ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Waypoints, Routes, Tracks", 8))
            << "\"Waypoints, Routes, Tracks\" was never highlighted";
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        tap(keypad_, DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(shows(showsManager)) << "the manager did not open";
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(NavGroupUnit, AHiddenGroupsWaypointsStayOffTheChartAndTheManagerTakesTheKeys)
{
    // Round the boat's start: two waypoints in the root group, one in a
    // hidden sub-group.
    const vt::ProcResult made =
        vt::runProcess({"/usr/bin/python3", vt::sourcePath("nav/tests/nav_store_fixture.py"), "hidden", root_.cwd(),
                        std::to_string(NAV_SIM_START_LON_METRIC), std::to_string(NAV_SIM_START_LAT_METRIC)});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());

    // The root's waypoints on the chart, the hidden group's nowhere (not
    // even with its name cut short).
    gt::Rgb shot;
    keep("hidden_chart");
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "NORTHPT", CHART) && reads(s, "EASTPT", CHART); },
                      &shot))
        << "the root group's waypoints are not on the chart";
    EXPECT_FALSE(reads(shot, "HIDD", CHART)) << "the hidden group's waypoint is on the chart";

    // The manager lists the root: its waypoints and the group, the first
    // highlighted, its name in the information panel.
    ASSERT_NO_FATAL_FAILURE(openManager());
    ASSERT_TRUE(shows([](const gt::Rgb& s) {
        return reads(s, "EASTPT", LIST) && reads(s, "NORTHPT", LIST) && reads(s, "SECRET", LIST) &&
               reads(s, "EASTPT", PANEL);
    })) << "the manager does not show the root group";
    keep("hidden_manager");

    // It holds the keys: DOWN moves its highlight (not the chart's
    // cursor), to the group, whose waypoint the preview shows.
    tap(keypad_, DKEY_CURSOR_DOWN);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "NORTHPT", PANEL); }))
        << "DOWN did not reach the manager's list";
    std::this_thread::sleep_for(milliseconds(500));
    tap(keypad_, DKEY_CURSOR_DOWN);
    EXPECT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "SECRET", PANEL) && reads(s, "HIDDENPT", PREVIEW); },
                      &shot))
        << "the group's waypoint is not in the preview; see " << root_.at("/tmp/shot.png");
    keep("hidden_group");
    // MENU opens no menu of the chart: the manager stays as it was.
    tap(keypad_, DKEY_MENU);
    std::this_thread::sleep_for(milliseconds(1500));
    shot = snapshot(root_);
    EXPECT_TRUE(showsManager(shot) && reads(shot, "SECRET", PANEL)) << "MENU went past the manager";
}

TEST_F(NavGroupUnit, ThreeMarksShowInTheManagerAndEXITGivesTheKeysBack)
{
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_TRUE(unit_->waitForOutput("MARK and GOTO taken", START_MS)) << "the navigation never took MARK";

    // Three marks at the boat, each once its note has gone.
    const char* const names[3] = {"WP001", "WP002", "WP003"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
        tap(keypad_, DKEY_MARK);
        ASSERT_TRUE(unit_->waitForOutput(std::string("raised: \"Waypoint ") + names[i] + " Created\"", START_MS))
            << "mark " << i + 1;
        ASSERT_TRUE(waitFor([&] { return storedWaypoints(root_) == i + 1; }, milliseconds(START_MS)))
            << "mark " << i + 1 << " was not stored";
    }

    // The manager on the root, the second mark highlighted: the three
    // names in the list, the second's in the information panel with its
    // position, and in the preview.
    ASSERT_NO_FATAL_FAILURE(openManager());
    ASSERT_TRUE(shows([&](const gt::Rgb& s) { return reads(s, names[0], PANEL); })) << "no highlight on WP001";
    tap(keypad_, DKEY_CURSOR_DOWN);
    gt::Rgb shot;
    const bool shown = shows(
        [&](const gt::Rgb& s) {
            return reads(s, names[0], LIST) && reads(s, names[1], LIST) && reads(s, names[2], LIST) &&
                   reads(s, names[1], PANEL) && reads(s, "Lat.", PANEL) && reads(s, "Long.", PANEL) &&
                   reads(s, names[1], PREVIEW);
        },
        &shot);
    keep("marks_manager");
    EXPECT_TRUE(shown) << "list " << reads(shot, names[0], LIST) << reads(shot, names[1], LIST)
                       << reads(shot, names[2], LIST) << ", panel " << reads(shot, names[1], PANEL)
                       << reads(shot, "Lat.", PANEL) << reads(shot, "Long.", PANEL) << ", preview "
                       << reads(shot, names[1], PREVIEW) << "; see " << root_.at("/tmp/shot.png");

    // EXIT closes it: the first takes the focus from the list to the
    // options bar, the second closes the screen. The keys are the views'
    // again: POWER shows the power key's pop-up.
    auto closed = [](const gt::Rgb& s) { return s.width == 800 && !showsManager(s); };
    bool gone = false;
    for (int i = 0; i < 2 && !gone; ++i) {
        tap(keypad_, DKEY_EXIT);
        gone = shows(closed, nullptr, milliseconds(4000));
    }
    ASSERT_TRUE(gone) << "EXIT did not close the manager";
    keep("marks_closed");
    tap(keypad_, DKEY_POWER);
    EXPECT_TRUE(shows([](const gt::Rgb& s) {
        return vt::findText(s, "Press and hold POWER to turn unit Off", &vondrel_11x14_font_def, {0, 0, 800, 600})
            .has_value();
    })) << "POWER showed no pop-up after the manager closed; see " << root_.at("/tmp/shot.png");
    keep("marks_power");
}

} // namespace
