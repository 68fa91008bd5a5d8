// Driving the whole unit to the group manager and its dialogs, in the
// simulator, through the keypad FIFO, and reading them from the viewer's
// snapshots: the regions of the manager's screen, the main menu's Nav tab,
// and a fixture that starts, stops and restarts the unit on its own root.
#pragma once

#include "nav/tests/nav_menu_text.h"
#include "sonar/tests/sonar_unit_driving.h"

#include "accessories/t_alarm.h"
#include "graphics/u_fonts.h"
#include "nav/core/t_nav_settings.h"
#include "system/version.h"
#include "testing/t_readout.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ngu {

using namespace sud;

constexpr int START_MS = 60000;

// Parts of the manager's screen (x to the right, y down from the top).
const vt::Box LIST = {30, 95, 368, 340};
const vt::Box PREVIEW = {404, 36, 390, 208};
const vt::Box PANEL = {401, 250, 396, 210};
// The chart of a full page, above the instrument boxes.
const vt::Box CHART = {0, 40, 800, 450};
// The whole page.
const vt::Box PAGE = {0, 0, 800, 600};

// Whether the text shows in the region, drawn in the navigation's small
// font, near-black on the manager's panel or on the chart's white.
inline bool reads(const gt::Rgb& shot, const std::string& text, vt::Box region)
{
    return vt::findText(shot, text, &vondrel_11x14_font_def, region).has_value();
}

// The same in the large font of titles.
inline bool readsTitle(const gt::Rgb& shot, const std::string& text, vt::Box region)
{
    return vt::findText(shot, text, &vondrel_16x17_font_def, region).has_value();
}

// A menu row's text: dark, of whatever blue.
inline bool menuInk(const U8* rgb) { return rgb[0] < 100 && rgb[1] < 100; }

// The manager's title band along the top of the screen.
inline bool showsManager(const gt::Rgb& shot) { return readsTitle(shot, "Waypoints, Routes, Tracks", {0, 0, 800, 40}); }

// The unit's waypoint files of status 1 to 3 (the group records share the
// folder), as their bytes.
inline std::vector<std::string> storedWaypointFiles(const vt::TempRoot& root)
{
    std::vector<std::string> files;
    DIR* d = opendir((root.cwd() + "/wpts").c_str());
    if (d == nullptr)
        return files;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string bytes = vt::readFile(root.cwd() + "/wpts/" + e->d_name);
        // The record follows the 8-byte file header; bits 0-5 are its status.
        const int status = bytes.size() >= 9 ? (U8)bytes[8] & 0x3F : 0;
        if (status >= 1 && status <= 3)
            files.push_back(std::move(bytes));
    }
    closedir(d);
    return files;
}

inline int storedWaypoints(const vt::TempRoot& root) { return (int)storedWaypointFiles(root).size(); }

// Whether a stored waypoint's file holds the name.
inline bool storedWaypointNamed(const vt::TempRoot& root, const std::string& name)
{
    for (const std::string& bytes : storedWaypointFiles(root))
        if (bytes.find(name) != std::string::npos)
            return true;
    return false;
}

// The unit in the simulator under its own root, the manager and the Nav
// tab's items reached by keys.
class ManagerUnit : public ::testing::Test {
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
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 4, START_MS)) << "the simulator did not start";
    }

    // The signal to the unit, which ends within a minute; the keypad
    // closed with it.
    void stopUnit(int sig)
    {
        unit_->signal(sig);
        vt::ProcResult r;
        ASSERT_TRUE(unit_->wait(r, START_MS)) << "the unit did not end after signal " << sig;
        keypad_.close();
    }

    // VIEW until the chart alone fills the page. Each round waits a little
    // longer: a unit slower to draw the chart than the wait would otherwise
    // be moved past it by the next VIEW every time round.
    void toChart()
    {
        gt::Rgb shot;
        for (int i = 0; i < 40; ++i) {
            if (waitFor([&] { return showsFullChart(shot = snapshot(root_)); }, milliseconds(1200 + 250 * i),
                        milliseconds(200)))
                return;
            tap(keypad_, DKEY_VIEW);
        }
        FAIL() << "the chart view never showed; the last page: " << describeChartPage(shot);
    }

    // Whether the navigation's last note has gone (it takes the next key
    // while it shows, and goes by itself a few seconds on). The alarm task
    // also clears the note at start without one raised: what counts is a
    // clear or an acknowledgement after the last raise.
    bool noteGone() { return !sud::alarmShowing(unit_->out(), NAV_UI_ALARM); }
    void waitForNotesGone()
    {
        ASSERT_TRUE(waitFor([&] { return noteGone(); }, milliseconds(START_MS), milliseconds(200)))
            << "a note of the navigation stayed";
    }

    // MARK at the boat once the notes have gone: the waypoint of that
    // name is created and stored, the `stored`th.
    void markAtBoat(const std::string& name, int stored)
    {
        ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
        tap(keypad_, DKEY_MARK);
        ASSERT_TRUE(unit_->waitForOutput("raised: \"Waypoint " + name + " Created\"", START_MS)) << name;
        ASSERT_TRUE(waitFor([&] { return storedWaypoints(root_) == stored; }, milliseconds(START_MS)))
            << name << " was not stored";
    }

    // With NAVSHOTS set to a folder, the page now goes there as NAME.png.
    void keep(const char* name)
    {
        if (const char* dir = getenv("NAVSHOTS")) {
            vt::runProcess({vt::buildPath("tools/vondrel-view"), "--snapshot", std::string(dir) + "/" + name + ".png"},
                           {"VONDREL_ROOT=" + root_.path()});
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
    // tab; RIGHT steps along the tabs to the one listing the item ("Nav"),
    // each step seen taken before the next, DOWN to the item and RIGHT
    // chooses it.
    void chooseNavTabItem(const char* item)
    {
        ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
        ASSERT_NO_FATAL_FAILURE(openMainMenu(root_, keypad_));
        // The tab lists the item among its rows (dark blue on the rows'
        // pale blue).
        auto listed = [&] {
            return vt::findText(snapshot(root_), item, &vondrel_16x17_font_def, {0, 30, 800, 570}, menuInk)
                .has_value();
        };
        const bool tab = stepTabsUntil(root_, keypad_, listed, 8);
        ASSERT_TRUE(tab) << "no tab of the main menu lists \"" << item << "\"";
        keep("navtab");
        ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, item, 8))
            << "\"" << item << "\" was never highlighted";
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        tap(keypad_, DKEY_CURSOR_RIGHT);
    }

    // The Nav tab's "Waypoints, Routes, Tracks": the manager.
    void openManager()
    {
        ASSERT_NO_FATAL_FAILURE(chooseNavTabItem("Waypoints, Routes, Tracks"));
        ASSERT_TRUE(shows(showsManager)) << "the manager did not open";
    }

    // Inside the edit windows and dialogs, which stand centred over the
    // page (clear of the manager's chart preview, which moves with the boat).
    static constexpr vt::Box DIALOG = {161, 90, 478, 318};

    // How many pixels of the region differ between two snapshots.
    static size_t changedIn(const gt::Rgb& a, const gt::Rgb& b, vt::Box r)
    {
        if (a.data.size() != b.data.size() || a.width != 800)
            return 0;
        size_t n = 0;
        for (U32 y = r.y; y < r.y + r.height && y < a.height; ++y)
            for (U32 x = r.x; x < r.x + r.width && x < a.width; ++x) {
                const U8 *p = px(a, x, y), *q = px(b, x, y);
                n += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
            }
        return n;
    }

    // A cursor key in the open dialog, seen taking effect: the dialog's
    // picture changes.
    void dialogKey(DKEY_ID key, const char* what)
    {
        const gt::Rgb before = snapshot(root_);
        tap(keypad_, key);
        ASSERT_TRUE(shows([&](const gt::Rgb& s) { return changedIn(before, s, DIALOG) > 0; }))
            << what << " changed nothing in the dialog" << sud::keepScreen(root_);
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

} // namespace ngu
