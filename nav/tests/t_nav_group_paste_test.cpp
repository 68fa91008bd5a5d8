// Duplicate, move and paste, and a group's add/remove: what each leaves
// linked where, the notes it shows, and a tree that keeps its invariants.
#include "nav/tests/nav_group_share_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace navshare;
using navgm::NONE;

// Builds on the shared store fixture; its tests finish by asking navtree::check for an empty
// string, which stands for a tree with no broken rule.
class Paste : public ShareStore {
protected:
    // Takes the items and pastes them into the container, as choosing
    // "Paste here" there does.
    void pasteInto(U16 container, const std::vector<std::pair<U16, U16>>& items, bool bMove)
    {
        // Each pair is an item and the container it is taken from. The order matters: the
        // selection and the open container must be in place before the cut or copy, which switches
        // the manager to paste mode.
        select(items);
        open(container);
        if (bMove)
            T_NAV_GROUP_vCutSelectedItems(0);
        else
            T_NAV_GROUP_vCopySelectedItems(0);
        ASSERT_EQ(st().s_GroupMgrMode, MODE_PASTE);
        // Drops the notes given while taking the items, so that the caller's next read sees those
        // of the paste alone.
        notes();
        T_NAV_GROUP_vPasteSelectedItems(0);
        EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
        EXPECT_EQ(st().s_u16SelectedCount, 0u);
        EXPECT_EQ(st().s_u16CurrentGroupID, container) << "the target is shown again";
    }
};

TEST_F(Paste, AWaypointDuplicatedIntoASecondGroupIsOneRecordWithTwoLinks)
{
    const U16 g1 = addGroup("G1", ROOT, false), g2 = addGroup("G2", ROOT, false);
    const U16 w = addWaypoint("W", false);
    link(g1, w);
    pasteInto(g2, {{w, g1}}, false);
    // Duplicating adds a link and leaves the first in place, so W ends up under both groups with
    // the same id.
    EXPECT_EQ(notes(), std::vector<std::string>{"Total 1 items copied."});
    EXPECT_TRUE(linked(g1, w));
    EXPECT_TRUE(linked(g2, w)) << "the same record, not a copy";
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(Paste, ADuplicatedSelectionHoldingAGroupLeavesTheGroupOutWithoutACount)
{
    const U16 g = addGroup("G", ROOT, false), target = addGroup("T", ROOT, false);
    const U16 w = addWaypoint("W", false), r = addRoute("R", {w}, false);
    link(ROOT, w);
    link(ROOT, r);
    pasteInto(target, {{g, ROOT}, {w, ROOT}, {r, ROOT}}, false);
    // The note about groups takes the place of the usual total, so no "Total 2 items copied." is
    // expected although two items were pasted.
    EXPECT_EQ(notes(), std::vector<std::string>{"All items except groups will be copied"});
    EXPECT_TRUE(linked(target, w));
    EXPECT_TRUE(linked(target, r));
    EXPECT_FALSE(linked(target, g));
    EXPECT_TRUE(linked(ROOT, g));
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(Paste, ALockedWaypointMovedIntoASharedGroupLinksASharedTwinAndIsCollected)
{
    struct Case {
        const char* what;
        const char* name;
        bool twinExists;
    } cases[] = {{"twin stored", "Buoy", false}, {"twin reused", "Rock", true}};
    const U16 shared = addGroup("S", ROOT, false);
    // Both passes paste into the same shared group. The names differ, so linkNamed cannot pick up
    // the twin left by the first pass.
    for (const Case& c : cases) {
        U16 twin = NONE;
        // Here an unlocked waypoint with the same name is already stored, and the move must link
        // that one instead of storing another.
        if (c.twinExists) {
            twin = addWaypoint(c.name, false);
            link(ROOT, twin);
        }
        const U16 locked = addWaypoint(c.name, true);
        link(ROOT, locked);
        pasteInto(shared, {{locked, ROOT}}, true);
        EXPECT_EQ(notes(), std::vector<std::string>{"Total 1 items moved."}) << c.what;
        const U16 now = linkNamed(shared, c.name);
        ASSERT_NE(now, NONE) << c.what;
        EXPECT_EQ(navtree::partOf(now), 0) << c.what;
        if (c.twinExists) {
            EXPECT_EQ(now, twin) << c.what;
        }
        EXPECT_FALSE(linked(ROOT, locked)) << c.what;
        // The move took away the locked waypoint's one link, in the root, so its record is removed
        // from the store as well.
        EXPECT_FALSE(waypointExists(locked)) << c.what << ": collected";
        EXPECT_EQ(navtree::check(), "") << c.what;
    }
}

TEST_F(Paste, ALockedItemMovedIntoTheRootIsLinkedItselfAfterTheSeparator)
{
    const U16 lg = addGroup("L", ROOT, true);
    const U16 w = addWaypoint("W", true);
    const U16 sub = addGroup("Sub", lg, true);
    link(lg, w);
    pasteInto(ROOT, {{w, lg}, {sub, lg}}, true);
    EXPECT_EQ(notes(), std::vector<std::string>{"Total 2 items moved."});
    EXPECT_TRUE(linked(ROOT, w)) << "no copy";
    EXPECT_TRUE(linked(ROOT, sub));
    // Moving a group must change its own parent index as well as the link in the container;
    // otherwise the two would disagree about where it belongs.
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(sub)->u16ParentIndex, ROOT);
    EXPECT_TRUE(links(lg).empty());
    EXPECT_EQ(navtree::check(), "") << "the locked links lie after the separator";
}

TEST_F(Paste, MovingAGroupIntoItselfOrBelowItIsRefused)
{
    const U16 a = addGroup("A", ROOT, false);
    const U16 b = addGroup("B", a, false);
    const U16 c = addGroup("C", b, false);
    const U16 d = addGroup("D", c, false);
    const U16 w = addWaypoint("W", false);
    link(ROOT, w);
    // The groups form the chain A, B, C, D, so the targets are A itself and three levels below it.
    // The refusal covers the whole selection, W included. As nothing moves, the same store serves
    // all four passes.
    for (const U16 target : {a, b, c, d}) {
        pasteInto(target, {{w, ROOT}, {a, ROOT}}, true);
        EXPECT_EQ(notes(), std::vector<std::string>{"The items cannot be moved into the desired directory."})
            << target;
        EXPECT_TRUE(linked(ROOT, a)) << target;
        EXPECT_TRUE(linked(ROOT, w)) << target << ": nothing is moved";
        EXPECT_EQ(navtree::check(), "") << target;
    }
    // W alone may go into D, which shows that the refusal came from A being in the selection and
    // not from the target.
    pasteInto(d, {{w, ROOT}}, true);
    EXPECT_EQ(notes(), std::vector<std::string>{"Total 1 items moved."}) << "other items may go below";
}

TEST_F(Paste, ARouteTargetTakesOnlyTheWaypoint)
{
    const U16 a = addWaypoint("A", false), w = addWaypoint("W", false);
    const U16 target = addRoute("Target", {a}, false);
    const U16 other = addRoute("Other", {a}, false);
    link(ROOT, target);
    link(ROOT, other);
    link(ROOT, w);
    pasteInto(target, {{other, ROOT}, {w, ROOT}}, true);
    // Two items were selected, but the count covers just the waypoint that was moved; the route is
    // passed over without a note of its own.
    EXPECT_EQ(notes(), std::vector<std::string>{"Total 1 items moved."});
    const ROUTE* r = T_NAV_GROUP_pItemRoute(target);
    ASSERT_EQ(r->nCount, 2u);
    // The moved waypoint is appended after A, at index 1, and its link in the root is gone.
    EXPECT_EQ(r->anWaypoint[1], w);
    EXPECT_FALSE(linked(ROOT, w));
    EXPECT_TRUE(linked(ROOT, other)) << "the route stays where it was";
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(Paste, AMovedRouteThatNeedsACopyStaysWhenEveryRouteSlotIsUsed)
{
    const U16 shared = addGroup("S", ROOT, false);
    const U16 w = addWaypoint("W", true), sw = addWaypoint("SW", false);
    link(ROOT, w);
    // Uses up the route slots with locked routes over W and then with unlocked ones over SW, so
    // the shared copy that this move needs has nowhere to go.
    const std::vector<U16> routes = fillRoutes("R", w, true);
    fillRoutes("S", sw, false);
    ASSERT_FALSE(routes.empty());
    pasteInto(shared, {{routes[0], ROOT}}, true);
    EXPECT_EQ(notes(), std::vector<std::string>{"Total 0 items moved."});
    // The source link must survive a failed copy, otherwise the route would be lost from the tree.
    EXPECT_TRUE(linked(ROOT, routes[0]));
    EXPECT_TRUE(links(shared).empty());
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(Paste, TakingAnItemEntersPasteModeButAManOverboardWaypointIsRefused)
{
    const U16 w = addWaypoint("W", false);
    const U16 mob = addWaypoint("MOB", false, WP_STATUS_MOB);
    link(ROOT, w);
    link(ROOT, mob);
    open(ROOT, MODE_BROWSE, mob);
    // Clears earlier bad clicks, so the count of 1 below belongs to the refused cut.
    badClicks();
    T_NAV_GROUP_vCutHighlightedItem(0);
    EXPECT_EQ(badClicks(), 1);
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);

    open(ROOT, MODE_BROWSE, w);
    T_NAV_GROUP_vCopyHighlightedItem(0);
    EXPECT_EQ(st().s_GroupMgrMode, MODE_PASTE);
    EXPECT_FALSE(st().s_bCutSelectedItems);
    EXPECT_EQ(selection(), std::vector<U16>{w});
    // The parent is recorded beside the item, because a cut has to know which link to take away
    // when it is pasted.
    EXPECT_EQ(st().s_u16SelectedIDParents[0], ROOT);
    EXPECT_STREQ(st().s_strLowSelectionBarText, "Paste here");
    EXPECT_STREQ(st().s_strInstructionText, "Select Directory to Paste Items");
}

TEST_F(Paste, RemovingAWaypointLinkedOnlyInTheEditedGroupDeletesIt)
{
    const U16 g = addGroup("G", ROOT, false);
    const U16 only = addWaypoint("Only", false), shared = addWaypoint("Both", false);
    link(g, only);
    link(g, shared);
    link(ROOT, shared);
    open(ROOT, MODE_BROWSE, g);
    T_NAV_GROUP_vAddRemoveGroup(0);
    EXPECT_EQ(st().s_GroupMgrMode, MODE_EDIT_GROUP);
    EXPECT_EQ(st().s_u16CurrentEditGroupID, g);
    EXPECT_STREQ(st().s_strLowSelectionBarText, "Save G");
    EXPECT_STREQ(st().s_strInstructionText, "Edit Group: G, then select Save");

    // Both waypoints are removed from G in the same way; what differs is the link that the second
    // still has in the root. Each must be highlighted first, since the removal acts on the
    // highlighted row.
    for (const U16 id : {only, shared}) {
        T_NAV_GROUP_bEnterGroup(g, id);
        ASSERT_EQ(highlighted(), id);
        T_NAV_GROUP_vRemoveItemConfirm(0);
    }
    EXPECT_FALSE(waypointExists(only));
    EXPECT_TRUE(waypointExists(shared)) << "still linked in the root";
    EXPECT_TRUE(links(g).empty());
    ASSERT_EQ(st().s_u32GroupEditUndoListCount, 2u);
    // An undo entry is the item id with the top bit set for a removal, so id 5 would be stored as
    // 0x80000005. Entries stand in the order of the removals.
    EXPECT_EQ(st().s_GroupEditUndoList[0], 0x80000000u | only);
    EXPECT_EQ(st().s_GroupEditUndoList[1], 0x80000000u | shared);
    EXPECT_EQ(navtree::check(), "");
}

} // namespace
