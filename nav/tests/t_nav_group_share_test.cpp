// Sharing, locking, showing and hiding through the group manager: an item
// that changes part is replaced by a copy in the other part, twins are
// reused, what is linked nowhere goes, and the tree keeps its invariants.
#include "nav/tests/nav_group_share_fixture.h"

#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_twr_declutter.h"

#include <string>
#include <vector>

namespace {

using namespace navshare;
using navgm::NONE;

// Checks what changing an item's part, shared or locked, and its visibility does to the stored
// tree. A change of part does not edit the record: an equal one of the other part, found or newly
// made, takes its place in the container, so the tests look results up by name or by the twin's
// id. Originals that nothing links any more go, some at once and some in a garbage scan. Hiding
// and showing, by contrast, set flags on the records in place. Where the tree is checked,
// navtree::check must give an empty string.
class ShareLock : public ShareStore {};

// ---- One item ----

TEST_F(ShareLock, ALockedWaypointWithASharedTwinLinksTheTwinAndGoesWhenLinkedNowhereElse)
{
    // The two cases differ in one link: Dock is linked in the root alone, Pier in the locked group
    // L as well.
    struct Case {
        const char* what;
        const char* name;
        bool alsoInLockedGroup;
    } cases[] = {{"linked only in the root", "Dock", false}, {"also in a locked group", "Pier", true}};
    const U16 shared = addGroup("S", ROOT, false);
    const U16 lockedGroup = addGroup("L", ROOT, true);
    for (const Case& c : cases) {
        // The twin is linked in S and not in the root, so a link to it found in the root
        // afterwards was made by the conversion.
        const U16 twin = addWaypoint(c.name, false);
        link(shared, twin);
        const U16 locked = addWaypoint(c.name, true);
        link(ROOT, locked);
        if (c.alsoInLockedGroup)
            link(lockedGroup, locked);
        // Both waypoints have the same name, so this makes certain that the locked one got a
        // record of its own.
        ASSERT_NE(twin, locked);

        // FALSE asks for the shared part, and the result 1 tells that the item was converted.
        EXPECT_EQ(T_NAV_GROUP_s32HandleShareLockSelectedItem(locked, ROOT, FALSE), 1) << c.what;
        EXPECT_TRUE(linked(ROOT, twin)) << c.what << ": the twin is linked in the root";
        EXPECT_FALSE(linked(ROOT, locked)) << c.what;
        // Dock's locked record has lost its last link and goes; Pier's is still linked in L and
        // stays.
        EXPECT_EQ(waypointExists(locked), c.alsoInLockedGroup) << c.what;
        EXPECT_EQ(navtree::check(), "") << c.what;
    }
}

TEST_F(ShareLock, ALockedRouteBecomesASharedRouteOfSharedCopiesAndTheOldOneGoes)
{
    // The points are locked like their route. A shared route needs shared points, so both have to
    // be replaced along with it.
    const U16 a = addWaypoint("A", true), b = addWaypoint("B", true);
    const U16 old = addRoute("Harbour", {a, b}, true);
    link(ROOT, old);

    EXPECT_EQ(T_NAV_GROUP_s32HandleShareLockSelectedItem(old, ROOT, FALSE), 1);
    // The new route gets an id that the test cannot know beforehand, so it is looked up by name.
    const U16 now = linkNamed(ROOT, "Harbour");
    ASSERT_TRUE(T_NAV_GROUP_bIsRouteItem(now));
    EXPECT_NE(now, old);
    EXPECT_EQ(T_NAV_GROUP_pItemRoute(old), nullptr) << "the old route is deleted";
    const ROUTE* r = T_NAV_GROUP_pItemRoute(now);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bRtNotShared, 0u);
    ASSERT_EQ(r->nCount, 2u);
    const char* names[] = {"A", "B"};
    for (U32 i = 0; i < 2; ++i) {
        const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(r->anWaypoint[i]);
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->bWpNotShared, 0u) << i;
        // The name may fill its field with no zero behind it; strnlen stops after 12 characters at
        // the latest.
        EXPECT_EQ(std::string(w->sName, strnlen(w->sName, 12)), names[i]) << i;
    }
    // The points are not expected to go with the conversion itself. With the old route deleted
    // nothing holds them, and this scan collects them.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(ROOT);
    EXPECT_FALSE(waypointExists(a)) << "the locked points went with their route";
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(ShareLock, TheLockedDefaultGroupsSharedCopyBecomesTheDefault)
{
    // Two levels with a waypoint in each, so the conversion has to go down into the subgroup and
    // not just copy the top.
    const U16 g = addGroup("Fishing", ROOT, true);
    const U16 sub = addGroup("Deep", g, true);
    link(g, addWaypoint("Spot", true));
    link(sub, addWaypoint("Hole", true));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(g));

    EXPECT_EQ(T_NAV_GROUP_s32HandleShareLockSelectedItem(g, ROOT, FALSE), 1);
    const U16 copy = linkNamed(ROOT, "Fishing");
    ASSERT_TRUE(T_NAV_GROUP_bIsGroupItem(copy));
    EXPECT_NE(copy, g);
    // The default group is known by its id, so it must move on to the copy; otherwise it would
    // name a group that the scan below collects.
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), copy);
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(copy)->bWpNotShared, 0u);
    EXPECT_EQ(T_NAV_GROUP_u16FirstChildGroupIndex(), copy);
    const U16 subCopy = linkNamed(copy, "Deep");
    ASSERT_TRUE(T_NAV_GROUP_bIsGroupItem(subCopy));
    EXPECT_NE(linkNamed(subCopy, "Hole"), NONE) << "the content below is copied";
    EXPECT_NE(linkNamed(copy, "Spot"), NONE);
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(ROOT);
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(g), nullptr) << "the old group is collected";
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(ShareLock, AGroupLinkedBelowItselfIsCopiedOnce)
{
    const U16 g = addGroup("Loop", ROOT, true);
    const U16 sub = addGroup("Inner", g, true);
    link(sub, addWaypoint("P", true));
    // Damage as a peer's data may bring it: the outer group linked into
    // its own child.
    GROUP_SLOT b = navg::body({g});
    // The added body gets the locked bit like the group it is to join, so the loop is the one
    // thing wrong with the tree.
    b.body.bWpNotShared = 1;
    const U16 bodyId = T_NAV_nAllocGroupSlot(TRUE);
    ASSERT_NE(bodyId, NONE);
    ASSERT_TRUE(T_NAV_bSetGroupSlot(bodyId, &b));
    // Hangs the new body behind Inner's first one: read Inner's header, read the body it names,
    // set that body's next link and store it again. Inner has a first body because P was linked
    // into it above.
    GROUP_SLOT h{};
    ASSERT_TRUE(T_NAV_bReadGroupSlot(sub, &h));
    GROUP_SLOT first{};
    ASSERT_TRUE(T_NAV_bReadGroupSlot(h.header.u16FirstBodyIndex, &first));
    first.body.u16NextIndex = bodyId;
    ASSERT_TRUE(T_NAV_bSetGroupSlot(h.header.u16FirstBodyIndex, &first));

    // The copy goes from Loop to Inner and there meets Loop again. It has to return with that link
    // left out and P, which stands in the body before it, kept.
    const U16 copy = T_NAV_GROUP_u16CopySelectedGroupContent(g, ROOT, FALSE);
    ASSERT_TRUE(T_NAV_GROUP_bIsGroupItem(copy));
    const U16 innerCopy = linkNamed(copy, "Inner");
    ASSERT_TRUE(T_NAV_GROUP_bIsGroupItem(innerCopy));
    EXPECT_EQ(linkNamed(innerCopy, "Loop"), NONE) << "the loop is not followed";
    EXPECT_NE(linkNamed(innerCopy, "P"), NONE);
}

// ---- Where a run may start ----

TEST_F(ShareLock, LockingIsRefusedInASharedGroupButNotInTheRoot)
{
    const U16 shared = addGroup("Shared", ROOT, false);
    const U16 locked = addGroup("Locked", ROOT, true);
    struct Case {
        U16 container;
        void (*start)(U32);
        const char* note; // "" when the run starts
    } cases[] = {
        {shared, T_NAV_GROUP_vSelectMultipleAndLock, "Cannot be locked"},
        {ROOT, T_NAV_GROUP_vSelectMultipleAndLock, ""},
        {locked, T_NAV_GROUP_vSelectMultipleAndLock, ""},
        {locked, T_NAV_GROUP_vSelectMultipleAndShare, "Cannot be shared"},
        {ROOT, T_NAV_GROUP_vSelectMultipleAndShare, ""},
        {shared, T_NAV_GROUP_vSelectMultipleAndShare, ""},
    };
    for (const auto& c : cases) {
        open(c.container);
        // Empties the collected notes, so those compared below come from this start alone.
        notes();
        c.start(0);
        const std::string what = std::to_string(c.container) + " " + c.note;
        // A refused start gives its note and stays in browse mode; an accepted one gives no note
        // and changes to marking items.
        if (*c.note != '\0') {
            EXPECT_EQ(notes(), std::vector<std::string>{c.note}) << what;
            EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE) << what;
        } else {
            EXPECT_EQ(notes(), std::vector<std::string>{}) << what;
            EXPECT_EQ(st().s_GroupMgrMode, MODE_MULTI_SELECT) << what;
        }
    }
}

// ---- Marked items and select-all ----

TEST_F(ShareLock, LockingMarkedItemsConvertsThemAndShowsTheRoot)
{
    const U16 g = addGroup("G", ROOT, false);
    const U16 w = addWaypoint("W", false);
    const U16 r = addRoute("R", {w}, false);
    link(ROOT, w);
    link(ROOT, r);
    link(g, addWaypoint("In", false));
    // The view stands inside G, which the run replaces by a locked copy, so it cannot simply stay
    // where it is.
    open(g);
    // Each pair is an item and the group it is marked in. W is linked in the root and is also a
    // point of R, so its shared record stays in use until both are converted.
    select({{g, ROOT}, {w, ROOT}, {r, ROOT}});
    T_NAV_GROUP_vNoShareSelectedItems(0);
    EXPECT_EQ(st().s_u16CurrentGroupID, ROOT) << "the root is shown";
    EXPECT_EQ(st().s_u16SelectedCount, 0u);
    for (const char* n : {"G", "W", "R"}) {
        const U16 id = linkNamed(ROOT, n);
        ASSERT_NE(id, NONE) << n;
        // Part 1 is locked and part 0 shared. The ids are looked up by name because the conversion
        // has replaced them.
        EXPECT_EQ(navtree::partOf(id), 1) << n;
    }
    EXPECT_FALSE(waypointExists(w)) << "the shared original is collected";
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(ShareLock, RunningOutOfRouteSlotsStopsAtTheFirstFailureWithTheNote)
{
    // A fill makes routes through a waypoint of their own part, hence the locked LW beside the
    // shared W.
    const U16 w = addWaypoint("W", false), lw = addWaypoint("LW", true);
    link(ROOT, w);
    const std::vector<U16> routes = fillRoutes("R", w, false);
    // Uses up the route slots that are left, so a locked copy of routes[0] finds none.
    fillRoutes("L", lw, true);
    ASSERT_FALSE(routes.empty());
    notes();
    // The order matters: the route comes first and fails, and W staying shared then shows that the
    // run stopped there and did not go on.
    select({{routes[0], ROOT}, {w, ROOT}});
    T_NAV_GROUP_vNoShareSelectedItems(0);
    EXPECT_EQ(notes(), std::vector<std::string>{"Out of waypoint/route memory."});
    EXPECT_TRUE(linked(ROOT, routes[0])) << "the route stays as it was";
    EXPECT_TRUE(linked(ROOT, w)) << "the items after the failure are not touched";
    EXPECT_EQ(navtree::partOf(w), 0);
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(ShareLock, AHiddenGroupHidesItsWaypointsWithoutTheirFlags)
{
    const U16 g = addGroup("G", ROOT, false);
    const U16 w = addWaypoint("W", false);
    link(g, w);
    // Works out anew which waypoints a visible group holds. The query reads that result, so this
    // has to run again after each hide or show.
    T_NAV_GROUP_vCheckWaypointInVisibleGroup();
    ASSERT_TRUE(T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(w));

    // Sets the group's flag and leaves its content alone, so showing the group again brings the
    // waypoint back with no need to remember what was hidden before.
    T_NAV_GROUP_vHideOneItem(g);
    T_NAV_GROUP_vCheckWaypointInVisibleGroup();
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(g)->bHide, 1u);
    EXPECT_EQ(T_NAV_GROUP_pItemWaypoint(w)->bHide, 0u) << "the waypoint's own flag stays clear";
    EXPECT_FALSE(T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(w));

    T_NAV_GROUP_vShowOneItem(g);
    T_NAV_GROUP_vCheckWaypointInVisibleGroup();
    EXPECT_TRUE(T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(w));
}

TEST_F(ShareLock, SelectAllHideGivesOneBadClickForAManOverboardWaypointAndLeavesItVisible)
{
    const U16 mob = addWaypoint("MOB", false, WP_STATUS_MOB);
    const U16 w = addWaypoint("W", false);
    const U16 g = addGroup("G", ROOT, false);
    link(ROOT, mob);
    link(ROOT, w);
    // Drops the clicks counted so far, so the 1 below belongs to the hide run.
    badClicks();
    T_NAV_GROUP_vSelectAllAndHide(0);
    EXPECT_EQ(badClicks(), 1);
    // The refused waypoint does not end the run: W and G from the same list are hidden all the
    // same.
    EXPECT_EQ(T_NAV_GROUP_pItemWaypoint(mob)->bHide, 0u);
    EXPECT_EQ(T_NAV_GROUP_pItemWaypoint(w)->bHide, 1u);
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(g)->bHide, 1u);
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);

    T_NAV_GROUP_vSelectAllAndShow(0);
    EXPECT_EQ(badClicks(), 1);
    EXPECT_EQ(T_NAV_GROUP_pItemWaypoint(w)->bHide, 0u);
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(g)->bHide, 0u);
}

TEST_F(ShareLock, HidingMarkedItemsSetsEachKindsFlag)
{
    const U16 w = addWaypoint("W", false);
    const U16 r = addRoute("R", {w}, false);
    const U16 g = addGroup("G", ROOT, false);
    link(ROOT, w);
    link(ROOT, r);
    select({{w, ROOT}, {r, ROOT}, {g, ROOT}});
    T_NAV_GROUP_vHideSelectedItems(0);
    EXPECT_EQ(T_NAV_GROUP_pItemWaypoint(w)->bHide, 1u);
    EXPECT_EQ(T_NAV_GROUP_pItemRoute(r)->bHide, 1u);
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(g)->bHide, 1u);
    EXPECT_EQ(st().s_u16SelectedCount, 0u);
    // The hide run has emptied the selection, so the items are marked again for the show run.
    select({{w, ROOT}, {r, ROOT}, {g, ROOT}});
    T_NAV_GROUP_vShowSelectedItems(0);
    EXPECT_EQ(T_NAV_GROUP_pItemWaypoint(w)->bHide, 0u);
    EXPECT_EQ(T_NAV_GROUP_pItemRoute(r)->bHide, 0u);
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(g)->bHide, 0u);
}

// 3,000 waypoint links in 300 groups (500 waypoints, each in six groups:
// the table could not hold 3,000 waypoints and their copies at once), and
// routes and a man-overboard waypoint in the root.
TEST_F(ShareLock, ASelectAllLockOfAFullTreeKeepsTheTreeSound)
{
    std::vector<U16> ws;
    for (int i = 0; i < 500; ++i)
        ws.push_back(addWaypoint(("W" + std::to_string(i)).c_str(), false));
    // Group g takes ten waypoints from g * 10 on, modulo 500: G0 takes W0 to W9, and so does G50.
    // Fifty groups go once through the 500, so 300 groups give each waypoint 300 / 50 = 6 links.
    for (int g = 0; g < 300; ++g) {
        const U16 id = addGroup(("G" + std::to_string(g)).c_str(), ROOT, false);
        for (int k = 0; k < 10; ++k)
            link(id, ws[(g * 10 + k) % 500]);
    }
    link(ROOT, addRoute("R", {ws[0], ws[1]}, false));
    const U16 mob = addWaypoint("MOB", false, WP_STATUS_MOB);
    link(ROOT, mob);
    // Stops here if the tree breaks a rule before the run, so a finding afterwards is the run's
    // doing.
    ASSERT_EQ(navtree::check(), "");
    badClicks();

    T_NAV_GROUP_vSelectAllAndLock(0);
    EXPECT_EQ(badClicks(), 1) << "the man-overboard waypoint";
    EXPECT_EQ(navtree::check(), "");
    // Counts links and not waypoints: 300 groups with ten links each must give 3000, although six
    // groups have a waypoint in common.
    U32 groups = 0, lockedLinks = 0;
    for (U16 id : links(ROOT)) {
        if (!T_NAV_GROUP_bIsGroupItem(id))
            continue;
        ++groups;
        EXPECT_EQ(navtree::partOf(id), 1);
        for (U16 w : links(id))
            lockedLinks += navtree::partOf(w) == 1;
    }
    EXPECT_EQ(groups, 300u);
    EXPECT_EQ(lockedLinks, 3000u);
    EXPECT_EQ(navtree::partOf(linkNamed(ROOT, "R")), 1);
    EXPECT_EQ(navtree::partOf(mob), 0) << "the man-overboard waypoint is left as it was";
    // W0 is held by six groups and by the route R, so it is free to go once the last of them has
    // been converted.
    EXPECT_FALSE(waypointExists(ws[0])) << "the shared originals are collected";
    EXPECT_EQ(st().s_u16CurrentGroupID, ROOT);
}

TEST_F(ShareLock, FindWaypointIgnoresTheHiddenFlagAndMatchesStatusAndPart)
{
    const U16 w = addWaypoint("Dock", false);
    // A copy, because the cases change the probe while the stored record has to stay as it was.
    WAYPOINT probe = *T_NAV_GROUP_pItemWaypoint(w);
    // Unlike the content search within a group, this search counts the status: a man-overboard
    // probe does not find the ordinary Dock. The part counts as well, so a locked probe does not
    // find the shared record.
    struct Case {
        const char* what;
        void (*change)(WAYPOINT&);
        bool found;
    } cases[] = {
        {"same", [](WAYPOINT&) {}, true},
        {"hidden", [](WAYPOINT& p) { p.bHide = 1; }, true},
        {"locked", [](WAYPOINT& p) { p.bWpNotShared = 1; }, false},
        {"man overboard", [](WAYPOINT& p) { p.u8Status = WP_STATUS_MOB; }, false},
        {"other depth", [](WAYPOINT& p) { p.u16Depth++; }, false},
        {"other name", [](WAYPOINT& p) { p.sName[0] = 'X'; }, false},
    };
    for (const Case& c : cases) {
        WAYPOINT p = probe;
        c.change(p);
        EXPECT_EQ(T_NAV_GROUP_u16FindWaypoint(&p), c.found ? w : NONE) << c.what;
    }
}

} // namespace
