// Moving a waypoint into a group and hiding the group, in the whole unit,
// from an empty root, through the keypad FIFO and the viewer's snapshots:
// a mark at the boat; in the manager a new group through its dialog; the
// mark's "Move", the group opened, "Paste here": the mark is listed in the
// group, and the note counting one item moved shows on the screen while it
// stands. "Select All" and "Hide" then hide the group, and the mark leaves
// the chart while its own flag stays clear.
#include "app/tests/nav_group_unit_driving.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

    // The frames the screen shows from the raise of the navigation's note
    // `text` (as the log tells) until the note has gone, each kept once.
    // Taking a frame is quick however loaded the host; reading one for a
    // text is not, so they are read afterwards.
    std::vector<gt::Rgb> framesWhileNoteStands(const std::string& text)
    {
        constexpr size_t MAX_FRAMES = 100;
        std::vector<gt::Rgb> frames;
        const std::string raise = "raised: \"" + text + "\"";
        bool raised = false;
        const auto until = std::chrono::steady_clock::now() + milliseconds(START_MS);
        while (std::chrono::steady_clock::now() < until && frames.size() < MAX_FRAMES) {
            const std::string log = unit_->out();
            raised = raised || log.find(raise) != std::string::npos;
            if (raised) {
                gt::Rgb frame = vt::screenNow(root_.path());
                if (!frame.data.empty() && (frames.empty() || frame.data != frames.back().data))
                    frames.push_back(std::move(frame));
                if (!sud::alarmShowing(log, NAV_UI_ALARM))
                    break;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
        return frames;
    }
};

// Where the alarm box stands: centred on the page.
const vt::Box ALARM_BOX = {100, 180, 600, 240};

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
        << "no new group dialog" << sud::keepScreen(root_);
    key(DKEY_CURSOR_DOWN, 3);
    key(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "GP001", LIST); }))
        << "the group was not made" << sud::keepScreen(root_);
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
        << "no paste mode" << sud::keepScreen(root_);
    keep("paste_mode");
    // Paste mode starts on the first row: the group. Opened empty, it
    // leaves the focus on the bar, where RIGHT pastes.
    key(DKEY_CURSOR_RIGHT);
    tap(keypad_, DKEY_CURSOR_RIGHT);
    const std::vector<gt::Rgb> frames = framesWhileNoteStands("Total 1 items moved.");
    ASSERT_FALSE(frames.empty()) << "no count of the move was raised";
    bool counted = false;
    for (size_t i = 0; i < frames.size() && !counted; ++i)
        counted = reads(frames[i], "Total 1 items moved.", ALARM_BOX);
    EXPECT_TRUE(counted) << "the count of the move never showed on the screen (" << frames.size()
                         << " frames while it stood)";
    gt::Rgb shot;
    EXPECT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "WP001", LIST) && reads(s, "GP001", PAGE); }, &shot))
        << "the moved mark is not listed in its group" << sud::keepScreen(root_);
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
        << "the hidden group's mark is still on the chart" << sud::keepScreen(root_);
    keep("hidden_chart");
    const std::vector<std::string> files = storedWaypointFiles(root_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ((U8)files[0][8] & 0x40, 0) << "the mark's own hidden flag was set";
}

} // namespace
