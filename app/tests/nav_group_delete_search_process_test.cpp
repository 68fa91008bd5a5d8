// Deleting marked waypoints and searching by name, in the whole unit, from
// an empty root, through the keypad FIFO and the viewer's snapshots: three
// marks at the boat; in the manager "Select Multiple and . . ." and its
// "Delete", the first two marked, "Done" and "Yes" to the question: only
// the third is listed and stored. "Search By" and its "Name" with "WP"
// (typed a character at a time) list the third alone, under the root's
// name as its path; after the manager closes, the chart shows the third
// by name and the other two nowhere.
#include "app/tests/nav_group_unit_driving.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace ngu;

// The list's panel with the path line along its foot, above the default
// group's line.
const vt::Box LIST_PANEL = {3, 95, 395, 365};

class NavGroupDeleteSearch : public ManagerUnit {
protected:
    // One key, then time for the manager to take it before the next (a
    // sideways key right after a move would be taken as part of it).
    void key(DKEY_ID k, int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            tap(keypad_, k);
            std::this_thread::sleep_for(milliseconds(700));
        }
    }

    static bool readsAnywhere(const gt::Rgb& s, const std::string& text)
    {
        return reads(s, text, PAGE) || readsTitle(s, text, PAGE);
    }

    // The character under the name field's cursor stepped up from a blank
    // to the letter, each step seen in the window: the field's characters
    // run A-Z, a-z, 0-9, then blank, '-', '/', '+' and round again.
    void typeLetter(char letter)
    {
        const int steps = 3 + 1 + (letter - 'A');
        for (int i = 0; i < steps; ++i)
            ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_UP, "UP on the name"));
    }

    // "Search By" (the options' third entry) and its first, "Name".
    void openSearchByName()
    {
        key(DKEY_EXIT);
        key(DKEY_CURSOR_RIGHT);
        key(DKEY_CURSOR_DOWN, 2);
        key(DKEY_CURSOR_RIGHT);
        key(DKEY_CURSOR_RIGHT);
    }
};

TEST_F(NavGroupDeleteSearch, TwoMarkedWaypointsDeletedLeaveTheThirdInTheListTheSearchAndOnTheChart)
{
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_TRUE(unit_->waitForOutput("MARK and GOTO taken", START_MS)) << "the navigation never took MARK";
    const char* const names[3] = {"WP001", "WP002", "WP003"};
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(markAtBoat(names[i], i + 1));

    // The manager lists the three, the first highlighted.
    ASSERT_NO_FATAL_FAILURE(openManager());
    ASSERT_TRUE(shows([&](const gt::Rgb& s) {
        return reads(s, names[0], LIST) && reads(s, names[1], LIST) && reads(s, names[2], LIST) &&
               reads(s, names[0], PANEL);
    })) << "the manager does not list the three marks" << sud::keepScreen(root_);

    // The options (EXIT to the bar, RIGHT), "Select Multiple and . . ."
    // (second), its first entry "Delete": the run starts on the list's
    // first row.
    key(DKEY_EXIT);
    key(DKEY_CURSOR_RIGHT);
    key(DKEY_CURSOR_DOWN);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return readsAnywhere(s, "Delete"); }))
        << "no multi-select entries" << sud::keepScreen(root_);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return readsAnywhere(s, "Done"); }))
        << "the delete run did not start" << sud::keepScreen(root_);
    keep("delete_run");

    // RIGHT marks the highlighted waypoint: the first, then the second.
    key(DKEY_CURSOR_RIGHT);
    key(DKEY_CURSOR_DOWN);
    key(DKEY_CURSOR_RIGHT);
    keep("delete_marked");
    // EXIT to the bar, "Done" (RIGHT) asks; RIGHT answers "Yes".
    key(DKEY_EXIT);
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return readsAnywhere(s, "Confirm deletion"); }))
        << "no question" << sud::keepScreen(root_);
    keep("delete_question");
    std::this_thread::sleep_for(milliseconds(700));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    gt::Rgb shot;
    const bool deleted = shows(
        [&](const gt::Rgb& s) {
            return showsManager(s) && !readsAnywhere(s, "Confirm deletion") && reads(s, names[2], LIST) &&
                   !reads(s, names[0], LIST) && !reads(s, names[1], LIST);
        },
        &shot, milliseconds(30000));
    keep("deleted");
    ASSERT_TRUE(deleted) << "after Yes the list shows WP001 " << reads(shot, names[0], LIST) << ", WP002 "
                         << reads(shot, names[1], LIST) << ", WP003 " << reads(shot, names[2], LIST) << "; see "
                         << sud::keepScreen(root_);
    ASSERT_TRUE(waitFor([&] { return storedWaypoints(root_) == 1; }, milliseconds(START_MS)))
        << storedWaypoints(root_) << " waypoints stored";
    EXPECT_TRUE(storedWaypointNamed(root_, names[2]));

    // "Search By Name": RIGHT onto the name's first character, "W"; RIGHT
    // to the second, "P"; LEFT twice leaves the name, DOWN reaches "Enter"
    // and RIGHT searches.
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    openSearchByName();
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return readsAnywhere(s, "Search By Name"); }))
        << "no search window" << sud::keepScreen(root_);
    keep("search_window");
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_RIGHT, "RIGHT on the name"));
    ASSERT_NO_FATAL_FAILURE(typeLetter('W'));
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_RIGHT, "RIGHT to the second character"));
    ASSERT_NO_FATAL_FAILURE(typeLetter('P'));
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_LEFT, "LEFT to the first character"));
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_LEFT, "LEFT off the name"));
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "WP", DIALOG); }))
        << "the name does not read WP" << sud::keepScreen(root_);
    keep("search_typed");
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_DOWN, "DOWN to Enter"));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    const bool found = shows(
        [&](const gt::Rgb& s) {
            return showsManager(s) && !readsAnywhere(s, "Search By Name") && readsAnywhere(s, "Search Results") &&
                   reads(s, names[2], LIST) && reads(s, "Home", LIST_PANEL) && !reads(s, names[0], LIST) &&
                   !reads(s, names[1], LIST);
        },
        &shot);
    keep("search_results");
    ASSERT_TRUE(found) << "results: title " << readsAnywhere(shot, "Search Results") << ", WP003 "
                       << reads(shot, names[2], LIST) << ", path " << reads(shot, "Home", LIST_PANEL) << ", WP001 "
                       << reads(shot, names[0], LIST) << ", WP002 " << reads(shot, names[1], LIST) << "; see "
                       << sud::keepScreen(root_);

    // EXIT leaves the results and then the manager; the chart names the
    // third mark and not the deleted two.
    auto closed = [](const gt::Rgb& s) { return s.width == 800 && !showsManager(s); };
    bool gone = false;
    for (int i = 0; i < 4 && !gone; ++i) {
        tap(keypad_, DKEY_EXIT);
        gone = shows(closed, nullptr, milliseconds(4000));
    }
    ASSERT_TRUE(gone) << "EXIT did not close the manager";
    ASSERT_NO_FATAL_FAILURE(toChart());
    const bool chart = shows(
        [&](const gt::Rgb& s) {
            return showsFullChart(s) && reads(s, names[2], CHART) && !reads(s, names[0], CHART) &&
                   !reads(s, names[1], CHART);
        },
        &shot, milliseconds(20000));
    keep("chart_after");
    EXPECT_TRUE(chart) << "the chart shows WP003 " << reads(shot, names[2], CHART) << ", WP001 "
                       << reads(shot, names[0], CHART) << ", WP002 " << reads(shot, names[1], CHART) << "; see "
                       << sud::keepScreen(root_);
}

} // namespace
