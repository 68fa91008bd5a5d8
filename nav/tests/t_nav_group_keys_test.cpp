// The group manager's keys, as key scripts on a small store: the focus
// moving between the list and the bars, one-entry scrolling, the preview's
// zoom, the multi-select runs' selection (the export run's limit, splitting
// a selected group, a group covering its marked items), reversing a route,
// adding to an edited route, leaving an edited group, and the options menu.
// Each key's click is read from the good and bad click semaphores.
#include "nav/manager/t_nav_group_keys.h"

#include "nav/core/t_nav_route.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/tests/nav_group_manager_fixture.h"

#include "store/h_database.h"

#include <string>
#include <vector>

namespace {

using namespace navgm;
using navgm::NONE;

class GroupKeys : public OpenGroupManager {};

TEST_F(GroupKeys, FocusMovesBetweenListAndBarsAndScrollsByOneEntry)
{
    const std::vector<U16> ws = waypoints(15);
    const U16 few = group("Few", ROOT, {ws[0], ws[1], ws[2]});
    const U16 many = group("Many", ROOT, ws);
    linkRoot({few, many});

    // A one-page list: UP on the first row leaves the list for the lower
    // bar without a highlight; DOWN comes back to row 0.
    open(few);
    EXPECT_EQ(cursor(UP), "good");
    EXPECT_EQ(st().s_InputState, STATE_OPTIONS_MENU);
    EXPECT_EQ(st().s_u16HighlightIndex, NONE);
    EXPECT_EQ(cursor(DOWN), "good");
    EXPECT_EQ(st().s_InputState, STATE_ITEM_LIST);
    EXPECT_EQ(st().s_u16HighlightIndex, 0);
    // The lower bar's UP reaches the upper bar, whose UP is refused.
    cursor(UP);
    EXPECT_EQ(cursor(UP), "good");
    EXPECT_EQ(st().s_InputState, STATE_SORTBY_MENU);
    EXPECT_EQ(cursor(UP), "bad");
    EXPECT_EQ(cursor(DOWN), "good");
    EXPECT_EQ(st().s_InputState, STATE_OPTIONS_MENU);
    // MENU is no key of the manager's.
    EXPECT_EQ(press(KEY_MENU), "bad");

    // Row 0 of the second page: UP scrolls by one entry.
    open(many, MODE_BROWSE, ws[10]);
    ASSERT_EQ(st().s_u16FirstShowItemIndexInList, 10);
    ASSERT_EQ(st().s_u16HighlightIndex, 0);
    EXPECT_EQ(cursor(UP), "good");
    EXPECT_EQ(st().s_u16FirstShowItemIndexInList, 9);
    EXPECT_EQ(st().s_u16HighlightIndex, 0);
    EXPECT_EQ(highlighted(), ws[9]);
    // The last entry: DOWN is refused; on the last shown row it scrolls.
    open(many, MODE_BROWSE, ws[14]);
    EXPECT_EQ(cursor(DOWN), "bad");
    open(many, MODE_BROWSE, ws[9]);
    EXPECT_EQ(st().s_u16HighlightIndex, 9);
    EXPECT_EQ(cursor(DOWN), "good");
    EXPECT_EQ(st().s_u16FirstShowItemIndexInList, 1);
    EXPECT_EQ(highlighted(), ws[10]);
    // LEFT goes up to the root with the group highlighted; at the root it
    // is refused.
    EXPECT_EQ(cursor(LEFT), "good");
    EXPECT_EQ(st().s_u16CurrentGroupID, ROOT);
    EXPECT_EQ(highlighted(), many);
    EXPECT_EQ(cursor(LEFT), "bad");
}

TEST_F(GroupKeys, ZoomKeysStepThePreviewWithinItsRange)
{
    const std::vector<U16> ws = waypoints(1);
    linkRoot({ws[0]});
    open(ROOT);
    struct Case {
        S32 from;
        U32 key;
        const char* click;
        S32 to;
    } cases[] = {
        {25, KEY_ZOOM_OUT, "bad", 25}, {24, KEY_ZOOM_OUT, "good", 25}, {25, KEY_ZOOM_IN, "good", 24},
        {8, KEY_ZOOM_IN, "bad", 8},    {9, KEY_ZOOM_IN, "good", 8},
    };
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueS32(FCID("INCN"), c.from, P_NORMAL);
        EXPECT_EQ(press(c.key), c.click) << c.from;
        EXPECT_EQ(zoom(), c.to) << c.from;
    }
}

TEST_F(GroupKeys, TheExportToTheTrollingMotorTakesSixteenWaypoints)
{
    const std::vector<U16> ws = waypoints(17);
    const U16 g = group("G", ROOT, ws);
    linkRoot({g});
    open(g, MODE_MULTI_SELECT);
    T_NAV_GROUP_pEditState()->s_GroupMultiSelectMode = GROUP_MULTI_SELECT_EXPORT_TO_STEVRIN;
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(cursor(RIGHT), "good") << i;
        cursor(DOWN);
    }
    EXPECT_EQ(st().s_nWaypointsSelected, 16);
    EXPECT_EQ(cursor(RIGHT), "bad") << "a 17th waypoint";
    EXPECT_EQ(st().s_u16SelectedCount, 16);
    // One deselected, another is taken.
    cursor(UP);
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(st().s_nWaypointsSelected, 15);
    cursor(DOWN);
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(st().s_nWaypointsSelected, 16);
    EXPECT_EQ(st().s_u16SelectedCount, 16);
    EXPECT_EQ(selection().back(), ws[16]);
}

TEST_F(GroupKeys, SelectingSplitsAndCoversGroups)
{
    const std::vector<U16> ws = waypoints(3);
    const U16 g = group("G", ROOT, ws);
    linkRoot({g});
    open(ROOT, MODE_MULTI_SELECT);
    T_NAV_GROUP_pEditState()->s_GroupMultiSelectMode = GROUP_MULTI_SELECT_DELETE;

    // Marked items of a group, then the group itself: only the group stays.
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(menuEntry(), "Open");
    cursor(RIGHT); // open G
    ASSERT_EQ(st().s_u16CurrentGroupID, g);
    cursor(RIGHT);
    cursor(DOWN);
    cursor(RIGHT);
    EXPECT_EQ(selection(), (std::vector<U16>{ws[0], ws[1]}));
    cursor(LEFT);
    ASSERT_EQ(highlighted(), g);
    cursor(RIGHT);
    cursor(DOWN);
    EXPECT_EQ(menuEntry(), "Select");
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(selection(), (std::vector<U16>{g}));

    // Inside the selected group every row counts as selected; deselecting
    // one splits the group into its other items.
    cursor(RIGHT);
    EXPECT_EQ(menuEntry(), "Open");
    cursor(RIGHT);
    ASSERT_EQ(st().s_u16CurrentGroupID, g);
    for (U16 row = 0; row < 3; ++row)
        EXPECT_TRUE(T_NAV_GROUP_bIsRowSelected(row));
    cursor(DOWN);
    ASSERT_EQ(highlighted(), ws[1]);
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(selection(), (std::vector<U16>{ws[0], ws[2]}));
    EXPECT_TRUE(T_NAV_GROUP_bIsRowSelected(0));
    EXPECT_FALSE(T_NAV_GROUP_bIsRowSelected(1));
    EXPECT_TRUE(T_NAV_GROUP_bIsRowSelected(2));
    cursor(LEFT);
    EXPECT_FALSE(T_NAV_GROUP_bIsRowSelected(0)) << "the group itself is no longer selected";

    // Refusals: another unit's waypoint in any run.
    ASSERT_GE(addPeerRecord(7, wp(WP_STATUS_PERMANENT, 1, 1, "Peer"), 1), 0);
    open(ROOT, MODE_MULTI_SELECT, 0x1007);
    ASSERT_EQ(highlighted(), 0x1007);
    EXPECT_EQ(cursor(RIGHT), "bad");
}

TEST_F(GroupKeys, ReverseStoresTheRouteUnlessItIsNavigated)
{
    const std::vector<U16> ws = waypoints(2);
    const U16 rt = routeItem(2, navr::route({ws[0], ws[1]}, false, 5000, "Trip"));
    linkRoot({rt});
    open(rt);
    cursor(UP);
    cursor(UP);
    ASSERT_EQ(st().s_InputState, STATE_SORTBY_MENU);
    EXPECT_EQ(cursor(LEFT), "bad") << "a route has no previous order";
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[0], ws[1]);
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[1], ws[0]);
    EXPECT_EQ(list(), (std::vector<U16>{ws[1], ws[0]}));

    // Navigated: refused, the route unchanged.
    s_tNavRoute.CurrentRoute.anWaypoint[s_tNavRoute.CurrentRoute.nCount++] = ws[0];
    ASSERT_TRUE(T_NAV_bIsRouteActive(2));
    EXPECT_EQ(cursor(RIGHT), "bad");
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[0], ws[1]);
}

TEST_F(GroupKeys, AddingToAnEditedRouteRefusesTheWaypointJustAdded)
{
    const std::vector<U16> ws = waypoints(2);
    const U16 rt = routeItem(4, navr::route({ws[0]}, false, 5000, "Trip"));
    linkRoot({ws[0], ws[1], rt});
    open(ROOT, MODE_EDIT_ROUTE, ws[1]);
    T_NAV_GROUP_pEditState()->s_u16CurrentEditGroupID = rt;
    ASSERT_EQ(highlighted(), ws[1]);
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_STREQ(T_NAV_GROUP_pcNoteShown(), "Waypoint W11 added to route Trip");
    EXPECT_EQ(T_NAV_pGetRoute(4)->nCount, 2u);
    EXPECT_EQ(cursor(RIGHT), "bad");
    EXPECT_STREQ(T_NAV_GROUP_pcNoteShown(), "Waypoint W11 was the last added, please select a different waypoint");
    EXPECT_EQ(T_NAV_pGetRoute(4)->nCount, 2u);
}

TEST_F(GroupKeys, EditedGroupAddsLinksAndExitAsksBeforeDiscarding)
{
    const std::vector<U16> ws = waypoints(2);
    const U16 g = group("Edited", ROOT, {});
    linkRoot({g, ws[0], ws[1]});
    open(ROOT, MODE_EDIT_GROUP, ws[0]);
    T_NAV_GROUP_pEditState()->s_u16CurrentEditGroupID = g;
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_STREQ(T_NAV_GROUP_pcNoteShown(), "Waypoint W10 added to Group Edited");
    EXPECT_EQ(st().s_u32GroupEditUndoListCount, 1u);
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_STREQ(T_NAV_GROUP_pcNoteShown(), "Waypoint W10 is already in the Group Edited");
    EXPECT_EQ(st().s_u32GroupEditUndoListCount, 1u);

    // EXIT from the list only moves to the lower bar; again, it asks.
    EXPECT_EQ(press(KEY_EXIT), "good");
    EXPECT_EQ(st().s_InputState, STATE_OPTIONS_MENU);
    EXPECT_EQ(st().s_GroupMgrMode, MODE_EDIT_GROUP);
    EXPECT_EQ(press(KEY_EXIT), "good");
    EXPECT_TRUE(T_NAV_GROUP_vKeepInputStateMode() == FALSE) << "still open";
    MSG_KEY_CHANGE no{};
    no.key = KEY_EXIT;
    EXPECT_TRUE(T_NAV_CONF_bHandleKeys(&no)) << "the question is up";
}

TEST_F(GroupKeys, OptionsMenuWrapsAndDecidesItsOptionalEntriesOnOpening)
{
    const std::vector<U16> ws = waypoints(1);
    linkRoot({ws[0]});
    open(ROOT);
    cursor(UP);
    ASSERT_EQ(st().s_InputState, STATE_OPTIONS_MENU);
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(menuEntry(), "New");
    // UP on the first entry wraps to the last present: no remote was ever
    // connected, so no back-track or recording entries.
    EXPECT_EQ(press(KEY_CURSOR, UP), "good");
    EXPECT_EQ(menuEntry(), "Set As Default");
    EXPECT_EQ(cursor(DOWN), "good");
    EXPECT_EQ(menuEntry(), "New");
    // The submenu: no "New Rumbrel" without a remote; LEFT closes it.
    EXPECT_EQ(cursor(RIGHT), "good");
    EXPECT_EQ(menuEntry(), "New Group");
    cursor(UP);
    EXPECT_EQ(menuEntry(), "New Route");
    EXPECT_EQ(cursor(LEFT), "good");
    EXPECT_EQ(menuEntry(), "New");
    // A leaf closes the menu and starts its operation: "New Group" opens
    // its dialog in place of the menu, and EXIT leaves that unchanged.
    cursor(RIGHT);
    EXPECT_EQ(press(KEY_CURSOR, RIGHT), "good");
    ASSERT_NE(st().s_pPopupWindow, nullptr);
    EXPECT_TRUE(st().s_pPopupWindow->bActive);
    EXPECT_EQ(menuEntry(), "") << "the dialog read as a menu";
    EXPECT_EQ(press(KEY_EXIT), "good");
    EXPECT_FALSE(st().s_pPopupWindow->bActive);

    // With a remote once connected, "New Rumbrel" follows "New Route".
    H_DATABASE_bUpdateEverythingBoolean(FCID("SIUF"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    cursor(RIGHT);
    cursor(RIGHT);
    cursor(UP);
    EXPECT_EQ(menuEntry(), "New Rumbrel");
    EXPECT_EQ(press(KEY_EXIT), "good");
    EXPECT_FALSE(st().s_pPopupWindow->bActive);
}

} // namespace
