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
#include "app/tests/nav_group_unit_driving.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace ngu;

class NavGroupUnit : public ManagerUnit {};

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
        << "the group's waypoint is not in the preview" << sud::keepScreen(root_);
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
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(markAtBoat(names[i], i + 1));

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
                       << reads(shot, names[1], PREVIEW) << "" << sud::keepScreen(root_);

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
    })) << "POWER showed no pop-up after the manager closed" << sud::keepScreen(root_);
    keep("marks_power");
}

} // namespace
