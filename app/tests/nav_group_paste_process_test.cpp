// Moving a waypoint into a group and hiding the group, in the whole unit,
// from an empty root, through the keypad FIFO and the viewer's snapshots:
// a mark at the boat; in the manager a new group through its dialog; the
// mark's "Move", the group opened, "Paste here": the mark is listed in the
// group and the navigation raises the note counting one item moved (the
// alarm box draws it spaced out, which the text reader does not follow:
// the raise is read from the unit's log). "Select All" and "Hide" then
// hide the group, and the mark leaves the chart while its own flag stays
// clear.
#include "app/tests/nav_group_unit_driving.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace ngu;

class NavGroupPaste : public ManagerUnit {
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
};

TEST_F(NavGroupPaste, AMovedMarkIsListedInItsGroupAndLeavesTheChartWhenTheGroupIsHidden)
{
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_TRUE(unit_->waitForOutput("MARK and GOTO taken", START_MS)) << "the navigation never took MARK";
    ASSERT_NO_FATAL_FAILURE(markAtBoat("WP001", 1));
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "WP001", CHART); })) << "the mark is not on the chart";

    // A new group: EXIT to the options bar, "New", "New Group", and the
    // dialog's "Add Items" (three fields down); then "Save GP001" on the
    // bar ends the group's editing.
    ASSERT_NO_FATAL_FAILURE(openManager());
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "WP001", LIST); }));
    key(DKEY_EXIT);
    key(DKEY_CURSOR_RIGHT, 3);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return readsAnywhere(s, "Create New Group"); }))
        << "no new group dialog; see " << root_.at("/tmp/shot.png");
    key(DKEY_CURSOR_DOWN, 3);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "GP001", LIST); }))
        << "the group was not made; see " << root_.at("/tmp/shot.png");
    key(DKEY_EXIT);
    key(DKEY_CURSOR_RIGHT);

    // The mark's item menu, its fifth entry "Move"; into the group, and
    // "Paste here" on the bar.
    key(DKEY_CURSOR_DOWN, 2);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "WP001", PANEL); })) << "the mark is not highlighted";
    key(DKEY_CURSOR_RIGHT);
    key(DKEY_CURSOR_DOWN, 4);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return readsAnywhere(s, "Paste here"); }))
        << "no paste mode; see " << root_.at("/tmp/shot.png");
    keep("paste_mode");
    // Paste mode starts on the first row: the group. Opened empty, it
    // leaves the focus on the bar, where RIGHT pastes.
    key(DKEY_CURSOR_RIGHT);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(unit_->waitForOutput("raised: \"Total 1 items moved.\"", START_MS)) << "no count of the move";
    keep("note");
    gt::Rgb shot;
    EXPECT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "WP001", LIST) && reads(s, "GP001", PAGE); }, &shot))
        << "the moved mark is not listed in its group; see " << root_.at("/tmp/shot.png");
    keep("pasted");

    // "Select All" (fourth entry of the options) and its "Hide" (fourth):
    // the group hidden; the manager closed, the chart no longer shows the
    // mark, whose own flag stays clear.
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    key(DKEY_EXIT);
    key(DKEY_CURSOR_RIGHT);
    key(DKEY_CURSOR_DOWN, 3);
    key(DKEY_CURSOR_RIGHT);
    key(DKEY_CURSOR_DOWN, 3);
    key(DKEY_CURSOR_RIGHT);
    auto closed = [](const gt::Rgb& s) { return s.width == 800 && !showsManager(s); };
    bool gone = false;
    for (int i = 0; i < 3 && !gone; ++i) {
        tap(keypad_, DKEY_EXIT);
        gone = shows(closed, nullptr, milliseconds(4000));
    }
    ASSERT_TRUE(gone) << "EXIT did not close the manager";
    ASSERT_NO_FATAL_FAILURE(toChart());
    EXPECT_TRUE(shows([](const gt::Rgb& s) { return showsFullChart(s) && !reads(s, "WP001", CHART); }, &shot,
                      milliseconds(20000)))
        << "the hidden group's mark is still on the chart; see " << root_.at("/tmp/shot.png");
    keep("hidden_chart");
    const std::vector<std::string> files = storedWaypointFiles(root_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ((U8)files[0][8] & 0x40, 0) << "the mark's own hidden flag was set";
}

} // namespace
