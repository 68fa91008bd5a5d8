// Choosing a new mark's icon in the whole unit, in the simulator, from an
// empty root, driven through its keypad FIFO and read from the viewer's
// snapshots and the waypoint files under the root:
//
// - "New Waypoint Icon" set to "Select" in the Nav tab's "Waypoint
//   Settings" and saved; MARK on the chart then opens the icon chooser
//   alone over the chart, at the boat; a category and an icon of it chosen
//   by the cursor, MARK confirms: the stored waypoint has that icon, and
//   the manager's panel names the icon's category.
#include "app/tests/nav_group_unit_driving.h"

#include "nav/data/t_nav_record.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace ngu;

// The second icon of the "Fish" category, two steps up from "All".
constexpr int FISH_STEPS = 2;
constexpr U8 FISH_SECOND_ICON = 32;

class NavMarkIconUnit : public ManagerUnit {
protected:
    // The stored waypoints' records, decoded.
    std::vector<WAYPOINT> storedRecords()
    {
        std::vector<WAYPOINT> out;
        for (const std::string& bytes : storedWaypointFiles(root_)) {
            if (bytes.size() < 8 + WAYPOINT_BYTES)
                continue;
            WAYPOINT w{};
            T_NAV_RECORD_vDecodeWaypoint(reinterpret_cast<const U8*>(bytes.data()) + 8, &w);
            out.push_back(w);
        }
        return out;
    }
};

TEST_F(NavMarkIconUnit, WithSelectChosenMARKOpensTheIconChooserAndTheWaypointKeepsTheChosenIcon)
{
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_TRUE(unit_->waitForOutput("MARK and GOTO taken", START_MS)) << "the navigation never took MARK";

    // "Waypoint Settings": DOWN twice to "New Waypoint Icon", RIGHT into
    // its value, UP from "Default" to "Select", RIGHT out of it onto
    // "Save", which RIGHT chooses.
    ASSERT_NO_FATAL_FAILURE(chooseNavTabItem("Waypoint Settings"));
    gt::Rgb shot;
    ASSERT_TRUE(shows(
        [](const gt::Rgb& s) { return readsTitle(s, "Waypoint Settings", DIALOG) && !reads(s, "Select", DIALOG); },
        &shot))
        << "the settings dialog did not open" << sud::keepScreen(root_);
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_DOWN, "DOWN to the default icon"));
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_DOWN, "DOWN to New Waypoint Icon"));
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_RIGHT, "RIGHT into New Waypoint Icon"));
    tap(keypad_, DKEY_CURSOR_UP);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "Select", DIALOG); }))
        << "New Waypoint Icon did not become Select" << sud::keepScreen(root_);
    keep("mark_icon_settings");
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_RIGHT, "RIGHT onto Save"));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return !readsTitle(s, "Waypoint Settings", DIALOG); }))
        << "Save did not close the settings" << sud::keepScreen(root_);

    // EXIT out of the menus to the chart alone.
    bool chart = false;
    for (int i = 0; i < 6 && !chart; ++i) {
        tap(keypad_, DKEY_EXIT);
        chart = waitFor([&] { return showsFullChart(snapshot(root_)); }, milliseconds(2000), milliseconds(200));
    }
    ASSERT_TRUE(chart) << "EXIT never left the menus" << sud::keepScreen(root_);

    // MARK: the chooser, titled, on "All" with its icon row and "Save",
    // and no waypoint yet.
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    tap(keypad_, DKEY_MARK);
    const bool chooser = shows(
        [](const gt::Rgb& s) {
            return readsTitle(s, "New Waypoint Icon", PAGE) && reads(s, "Icon Category", PAGE) &&
                   reads(s, "All", PAGE) && reads(s, "Save", PAGE) && !showsManager(s);
        },
        &shot, milliseconds(START_MS));
    keep("mark_icon_chooser");
    ASSERT_TRUE(chooser) << "MARK did not open the icon chooser: title "
                         << readsTitle(shot, "New Waypoint Icon", PAGE) << ", rows "
                         << reads(shot, "Icon Category", PAGE) << reads(shot, "All", PAGE) << reads(shot, "Save", PAGE)
                         << ", manager " << showsManager(shot) << "" << sud::keepScreen(root_);
    EXPECT_EQ(storedWaypoints(root_), 0) << "MARK stored a waypoint before the icon was chosen";

    // RIGHT into the category, UP to "Fish"; RIGHT out of it onto the
    // icons, RIGHT into them and UP to the category's second icon.
    tap(keypad_, DKEY_CURSOR_RIGHT);
    for (int i = 0; i < FISH_STEPS; ++i)
        ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_UP, "UP on the category"));
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "Fish", PAGE); }))
        << "the category did not become Fish" << sud::keepScreen(root_);
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_RIGHT, "RIGHT onto the icons"));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_NO_FATAL_FAILURE(dialogKey(DKEY_CURSOR_UP, "UP on the icons"));
    keep("mark_icon_chosen");

    // MARK confirms: the chooser closes and the waypoint is made and
    // stored at the boat with the chosen icon.
    tap(keypad_, DKEY_MARK);
    ASSERT_TRUE(unit_->waitForOutput("raised: \"Waypoint WP001 Created\"", START_MS)) << "no waypoint was made";
    ASSERT_TRUE(waitFor([&] { return storedWaypoints(root_) == 1; }, milliseconds(START_MS)))
        << "the waypoint was not stored";
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return !readsTitle(s, "New Waypoint Icon", PAGE); }))
        << "the chooser stayed" << sud::keepScreen(root_);
    const std::vector<WAYPOINT> stored = storedRecords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].u8Icon, FISH_SECOND_ICON);

    // The manager lists it, highlighted, its panel naming the category.
    ASSERT_NO_FATAL_FAILURE(openManager());
    const bool listed = shows(
        [](const gt::Rgb& s) { return reads(s, "WP001", LIST) && reads(s, "WP001", PANEL) && reads(s, "Fish", PANEL); },
        &shot);
    keep("mark_icon_manager");
    EXPECT_TRUE(listed) << "the manager: list " << reads(shot, "WP001", LIST) << ", panel name "
                        << reads(shot, "WP001", PANEL) << ", category " << reads(shot, "Fish", PANEL) << "; see "
                        << sud::keepScreen(root_);
}

} // namespace
