// The group manager's multi-select delete and its search in the whole unit,
// in the simulator, driven through its keypad FIFO and read from the
// viewer's snapshots: from an empty root, three marks at the boat; "Select
// Multiple and . . ." > "Delete" with two of them marked, "Done" and "Yes"
// erase those two (their files go, the list and the chart lose them); then
// "Search By" > "Name" with "WP" lists the one left, with its path.
#include "app/tests/nav_group_unit_driving.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace ngu;

using NavGroupSearchUnit = ManagerUnit;

TEST_F(NavGroupSearchUnit, TwoMarkedWaypointsAreDeletedAndTheSearchListsTheRest)
{
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_TRUE(unit_->waitForOutput("MARK and GOTO taken", START_MS)) << "the navigation never took MARK";
    const char* const names[3] = {"WP001", "WP002", "WP003"};
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(markAtBoat(names[i], i + 1));

    ASSERT_NO_FATAL_FAILURE(openManager());
    ASSERT_TRUE(shows([&](const gt::Rgb& s) { return reads(s, names[0], LIST) && reads(s, names[2], LIST); }))
        << "the manager does not list the marks";
    auto key = [&](DKEY_ID k) {
        tap(keypad_, k);
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    };
    // EXIT: the focus on the options bar; RIGHT: its menu.
    auto options = [&] {
        key(DKEY_EXIT);
        key(DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "Select Multiple and . . .", PAGE); }))
            << "no options menu; see " << root_.at("/tmp/shot.png");
    };

    // "Select Multiple and . . ." > "Delete".
    ASSERT_NO_FATAL_FAILURE(options());
    key(DKEY_CURSOR_DOWN);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "Delete", PAGE) && reads(s, "Duplicate", PAGE); }))
        << "no multi-select menu; see " << root_.at("/tmp/shot.png");
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "Select items to Delete", PAGE); }))
        << "no multi-select run; see " << root_.at("/tmp/shot.png");
    keep("search_run");

    // The first two marked, then "Done" and "Yes".
    key(DKEY_CURSOR_RIGHT);
    key(DKEY_CURSOR_DOWN);
    key(DKEY_CURSOR_RIGHT);
    key(DKEY_EXIT);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "Confirm deletion", PAGE); }))
        << "no question; see " << root_.at("/tmp/shot.png");
    keep("search_question");
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitFor([&] { return storedWaypoints(root_) == 1; }, milliseconds(START_MS)))
        << "the two marked waypoints were not erased";
    EXPECT_TRUE(storedWaypointNamed(root_, names[2]));
    gt::Rgb shot;
    EXPECT_TRUE(shows(
        [&](const gt::Rgb& s) { return reads(s, names[2], LIST) && !reads(s, names[0], LIST) && !reads(s, names[1], LIST); },
        &shot))
        << "the list still shows them; see " << root_.at("/tmp/shot.png");
    keep("search_deleted");

    // "Search By" > "Name": W and P typed into the name (UP steps each
    // character from the blank through the alphabet), then "Enter".
    ASSERT_NO_FATAL_FAILURE(options());
    key(DKEY_CURSOR_DOWN);
    key(DKEY_CURSOR_DOWN);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "Icon Category", PAGE) && reads(s, "Distance", PAGE); }))
        << "no search menu; see " << root_.at("/tmp/shot.png");
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return readsTitle(s, "Search By Name", DIALOG); }))
        << "no search window; see " << root_.at("/tmp/shot.png");
    const std::pair<char, int> typed[2] = {{'W', 26}, {'P', 19}}; // steps from ' ' past "-/+" and round
    for (const auto& [c, steps] : typed) {
        key(DKEY_CURSOR_RIGHT);
        for (int i = 0; i < steps; ++i) {
            tap(keypad_, DKEY_CURSOR_UP);
            std::this_thread::sleep_for(milliseconds(150));
        }
        (void)c;
    }
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "WP", DIALOG); }))
        << "the name does not read WP; see " << root_.at("/tmp/shot.png");
    key(DKEY_CURSOR_LEFT);
    key(DKEY_CURSOR_LEFT);
    key(DKEY_CURSOR_DOWN);
    key(DKEY_CURSOR_RIGHT);
    const bool found = shows(
        [&](const gt::Rgb& s) {
            return reads(s, "Search Results", PAGE) && reads(s, names[2], LIST) && !reads(s, names[0], LIST) &&
                   reads(s, "Home", PAGE);
        },
        &shot);
    keep("search_results");
    ASSERT_TRUE(found) << "results " << reads(shot, "Search Results", PAGE) << reads(shot, names[2], LIST)
                       << ", path " << reads(shot, "Home", PAGE) << "; see " << root_.at("/tmp/shot.png");

    // Closed: the chart draws the one left only.
    auto closed = [](const gt::Rgb& s) { return s.width == 800 && !showsManager(s); };
    bool gone = false;
    for (int i = 0; i < 4 && !gone; ++i) {
        tap(keypad_, DKEY_EXIT);
        gone = shows(closed, nullptr, milliseconds(4000));
    }
    ASSERT_TRUE(gone) << "EXIT did not close the manager";
    ASSERT_NO_FATAL_FAILURE(toChart());
    EXPECT_TRUE(shows([&](const gt::Rgb& s) { return reads(s, names[2], CHART); }, &shot))
        << "the waypoint left is not on the chart";
    EXPECT_FALSE(reads(shot, names[0], CHART) || reads(shot, names[1], CHART)) << "a deleted waypoint is on the chart";
    keep("search_chart");
}

} // namespace
