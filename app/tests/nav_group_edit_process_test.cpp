// The group manager's edit windows in the whole unit, in the simulator,
// driven through its keypad FIFO and read from the viewer's snapshots:
//
// - From an empty root: a mark at the boat, renamed in the manager by its
//   "Edit" window (UP on the name's first character, then "Save"): the
//   manager lists the new name, the waypoint's file holds it, and both
//   still do after SIGTERM and a restart on the same root.
// - The main menu's "Waypoint Settings" (Nav tab) shows its dialog over
//   the menu, without the manager's screen; EXIT on it unchanged closes it
//   and gives the keys back to the menu.
#include "app/tests/nav_group_unit_driving.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

using namespace ngu;

using NavGroupEditUnit = ManagerUnit;

TEST_F(NavGroupEditUnit, AWaypointRenamedInItsEditWindowIsListedAndKeptOverARestart)
{
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_TRUE(unit_->waitForOutput("MARK and GOTO taken", START_MS)) << "the navigation never took MARK";
    ASSERT_NO_FATAL_FAILURE(markAtBoat("WP001", 1));

    // The manager on the root, the mark highlighted; RIGHT opens its item
    // menu on "Edit", RIGHT again its edit window.
    ASSERT_NO_FATAL_FAILURE(openManager());
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "WP001", LIST) && reads(s, "WP001", PANEL); }))
        << "the manager does not list the mark";
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "Edit", PAGE) && reads(s, "Delete", PAGE); }))
        << "no item menu" << sud::keepScreen(root_);
    keep("edit_item_menu");
    tap(keypad_, DKEY_CURSOR_RIGHT);
    gt::Rgb shot;
    const bool open = shows(
        [](const gt::Rgb& s) {
            return readsTitle(s, "Edit Waypoint", DIALOG) && reads(s, "Name", DIALOG) &&
                   reads(s, "WP001", DIALOG) && reads(s, "Icon Category", DIALOG) && reads(s, "Visible", DIALOG) &&
                   reads(s, "Latitude", DIALOG) && reads(s, "Longitude", DIALOG) && reads(s, "Save", DIALOG) &&
                   reads(s, "Created:", DIALOG);
        },
        &shot);
    keep("edit_window");
    ASSERT_TRUE(open) << "the edit window is not shown whole: title " << readsTitle(shot, "Edit Waypoint", DIALOG)
                      << ", name " << reads(shot, "WP001", DIALOG) << ", rows " << reads(shot, "Icon Category", DIALOG)
                      << reads(shot, "Visible", DIALOG) << reads(shot, "Latitude", DIALOG)
                      << reads(shot, "Longitude", DIALOG) << reads(shot, "Save", DIALOG) << ", footer "
                      << reads(shot, "Created:", DIALOG) << "" << sud::keepScreen(root_);
    EXPECT_FALSE(reads(shot, "Shared", DIALOG)) << "a \"Shared\" row";

    // RIGHT puts the cursor on the name's first character, UP steps it
    // from W to X; LEFT leaves the name, which reads whole again.
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_RIGHT, "RIGHT on the name"));
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_UP, "UP on the first character"));
    keep("edit_stepped");
    tap(keypad_, DKEY_CURSOR_LEFT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "XP001", DIALOG); }))
        << "the name did not become XP001" << sud::keepScreen(root_);

    // DOWN over the five reachable rows below the name to "Save", which
    // RIGHT chooses: the window closes and the manager lists the new name.
    for (int i = 0; i < 6; ++i)
        ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_DOWN, "DOWN"));
    keep("edit_on_save");
    tap(keypad_, DKEY_CURSOR_RIGHT);
    const bool saved = shows(
        [](const gt::Rgb& s) {
            return showsManager(s) && !reads(s, "Edit Waypoint", PAGE) && reads(s, "XP001", LIST) &&
                   reads(s, "XP001", PANEL) && !reads(s, "WP001", LIST);
        },
        &shot);
    keep("edit_saved");
    ASSERT_TRUE(saved) << "after Save: window " << readsTitle(shot, "Edit Waypoint", DIALOG) << ", list XP001 "
                       << reads(shot, "XP001", LIST) << ", WP001 " << reads(shot, "WP001", LIST) << "; see "
                       << sud::keepScreen(root_);
    ASSERT_TRUE(waitFor([&] { return storedWaypointNamed(root_, "XP001"); }, milliseconds(START_MS)))
        << "the waypoint's file does not hold the new name";
    EXPECT_FALSE(storedWaypointNamed(root_, "WP001"));
    EXPECT_EQ(storedWaypoints(root_), 1);

    // SIGTERM, and the unit again on the same root: the manager lists the
    // waypoint under its new name.
    ASSERT_NO_FATAL_FAILURE(stopUnit(SIGTERM));
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(openManager());
    const bool kept =
        shows([](const gt::Rgb& s) { return reads(s, "XP001", LIST) && reads(s, "XP001", PANEL); }, &shot);
    keep("edit_restarted");
    EXPECT_TRUE(kept) << "the new name is not listed after the restart" << sud::keepScreen(root_);
    EXPECT_FALSE(reads(shot, "WP001", LIST));
    EXPECT_EQ(storedWaypoints(root_), 1);
}

TEST_F(NavGroupEditUnit, WaypointSettingsOfTheNavTabShowsItsDialogAndEXITGivesTheKeysBackToTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(chooseNavTabItem("Waypoint Settings"));

    // The dialog over the menu, without the manager: its title, its rows with their
    // values (a fresh unit: every icon, the default one, the default
    // choice) and "Save".
    gt::Rgb shot;
    const bool shown = shows(
        [](const gt::Rgb& s) {
            return readsTitle(s, "Waypoint Settings", DIALOG) && reads(s, "Icon Category", DIALOG) &&
                   reads(s, "All", DIALOG) && reads(s, "Default waypoint icon", DIALOG) &&
                   reads(s, "New Waypoint Icon", DIALOG) && reads(s, "Default", DIALOG) &&
                   reads(s, "Save", DIALOG) && !showsManager(s);
        },
        &shot);
    keep("waypoint_settings");
    ASSERT_TRUE(shown) << "title " << readsTitle(shot, "Waypoint Settings", DIALOG) << ", rows "
                       << reads(shot, "Icon Category", DIALOG) << reads(shot, "All", DIALOG)
                       << reads(shot, "Default waypoint icon", DIALOG) << reads(shot, "New Waypoint Icon", DIALOG)
                       << reads(shot, "Default", DIALOG) << reads(shot, "Save", DIALOG) << ", manager "
                       << showsManager(shot) << "" << sud::keepScreen(root_);

    // EXIT on the unchanged dialog closes it and leaves the main menu as
    // it was, its "Waypoint Settings" row highlighted, which takes the
    // keys again: DOWN moves its highlight off the row.
    const gt::Ink row = gt::inkOf("Waypoint Settings", &vondrel_16x17_font_def);
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(shows([&](const gt::Rgb& s) { return !readsTitle(s, "Waypoint Settings", DIALOG) && onWhite(s, row); },
                      &shot))
        << "EXIT did not close the dialog back to the menu" << sud::keepScreen(root_);
    keep("waypoint_settings_closed");
    tap(keypad_, DKEY_CURSOR_DOWN);
    EXPECT_TRUE(shows([&](const gt::Rgb& s) { return !onWhite(s, row) && !readsTitle(s, "Waypoint Settings", DIALOG); }))
        << "the menu did not take DOWN after the dialog closed" << sud::keepScreen(root_);
}

} // namespace
