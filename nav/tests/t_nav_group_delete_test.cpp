// Deleting from the group manager, the default group, the discard of an
// edit and the multi-select runs: what stays linked where, what is erased,
// what is refused while navigation uses it, and what the trolling motor
// and the card task are handed.
#include "nav/tests/nav_group_share_fixture.h"

#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_link.h"
#include "nav/manager/t_nav_group_actions.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace navshare;
using navgm::NONE;

// The delete functions take no item id, so a test highlights the item first, calls the function
// and answers its question with a simulated key. Links, records and the recorded motor calls then
// show the outcome.
class Delete : public ShareStore {
protected:
    void SetUp() override
    {
        ShareStore::SetUp();
        // Both entries are set here and removed in TearDown(), so a test that changes one does not
        // pass its value on to the next.
        H_DATABASE_bUpdateEverythingU32(FCID("INIP"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingBoolean(FCID("IPUF"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        T_NAV_LINK_UNLINKED_vClearCalls();
    }
    void TearDown() override
    {
        H_DATABASE_vDeleteEntry(FCID("INIP"));
        H_DATABASE_vDeleteEntry(FCID("IPUF"));
        T_NAV_LINK_UNLINKED_vClearCalls();
        ShareStore::TearDown();
    }
    // The container shown with the item highlighted.
    void showWith(U16 container, U16 id)
    {
        // Opens in browse mode, which drops a running multi-select mode. mark() has to put that
        // mode back for this reason.
        open(container, MODE_BROWSE, id);
        ASSERT_EQ(highlighted(), id);
    }
    // Answers the question on show; false when none was up.
    bool answer(bool bYes)
    {
        // A single press of the cursor key, east for Yes and west for No. When no question is up
        // the handler does not take the key, and tests use that false result to prove that nothing
        // was asked.
        MSG_KEY_CHANGE m{};
        m.key = KEY_CURSOR;
        m.state = KEY_DOWN;
        m.count = 1;
        m.cursor = bYes ? CURSOR_EAST : CURSOR_WEST;
        return T_NAV_CONF_bHandleKeys(&m) != FALSE;
    }
    void navigate(const std::vector<U16>& points)
    {
        // Starts from an empty route, so navigate({}) leaves no points in use and stands for
        // navigation having ended.
        s_tNavRoute.CurrentRoute = ROUTE{};
        for (U16 p : points)
            s_tNavRoute.CurrentRoute.anWaypoint[s_tNavRoute.CurrentRoute.nCount++] = p;
        s_tNavRoute.pCurrentRoute = &s_tNavRoute.CurrentRoute;
    }
    // Turns "no note" into an empty string, as a std::string may not be built from a null pointer.
    std::string note() { return T_NAV_GROUP_pcNoteShown() != nullptr ? T_NAV_GROUP_pcNoteShown() : ""; }
    // The lower bar's entry of a running multi-select run.
    std::string done()
    {
        // Moves the input to the lower bar first, so that RIGHT presses the bar's entry and not
        // the highlighted row. The result is the name of the key click, "good" when accepted.
        T_NAV_GROUP_vSetInputState(STATE_OPTIONS_MENU);
        return cursor(RIGHT);
    }
    // Marks (or unmarks) the item shown in the container: RIGHT on its row.
    void mark(U16 container, U16 id)
    {
        // Saved before showWith() switches to browse mode and restored after it. Without that,
        // RIGHT would not act as a mark in the running selection.
        const GROUP_MGR_MODE m = st().s_GroupMgrMode;
        showWith(container, id);
        T_NAV_GROUP_pEditState()->s_GroupMgrMode = m;
        EXPECT_EQ(cursor(RIGHT), "good") << id;
    }
};

TEST_F(Delete, TheSelectedInstanceGoesAndTheWaypointStaysInItsOtherGroup)
{
    const U16 g1 = addGroup("G1", ROOT, false), g2 = addGroup("G2", ROOT, false);
    const U16 w = addWaypoint("W", false);
    link(g1, w);
    link(g2, w);
    showWith(g1, w);
    // Takes away the link in the group on show and nothing else. G2 still links the waypoint, so
    // its record has to stay.
    T_NAV_GROUP_vDeleteWaypointEX(0);
    ASSERT_TRUE(answer(true)) << "asked first";
    EXPECT_FALSE(linked(g1, w));
    EXPECT_TRUE(linked(g2, w));
    EXPECT_TRUE(waypointExists(w));
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(Delete, AllInstancesUnlinksEveryGroupAndRoutePointThenErasesTheRecord)
{
    const U16 g1 = addGroup("G1", ROOT, false), g2 = addGroup("G2", g1, false);
    const U16 w = addWaypoint("W", false), other = addWaypoint("O", false);
    // The points are chosen for the removal: two neighbours, where a loop that moves on after
    // closing the gap skips the second, and one at the very end. {O, W, W, O, W} must become {O,
    // O}.
    const U16 r = addRoute("R", {other, w, w, other, w}, false);
    link(ROOT, w);
    link(g1, w);
    link(g2, w);
    link(g2, r);
    showWith(g1, w);
    // The question is opened from G1, yet the links in the root above it, in G2 below it and in
    // the route have to go as well.
    T_NAV_GROUP_vDeleteAllInstancesWaypoint(0);
    ASSERT_TRUE(answer(true));
    EXPECT_FALSE(linked(ROOT, w));
    EXPECT_FALSE(linked(g1, w));
    EXPECT_FALSE(linked(g2, w));
    const ROUTE* route = T_NAV_GROUP_pItemRoute(r);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(std::vector<U16>(route->anWaypoint, route->anWaypoint + route->nCount), (std::vector<U16>{other, other}));
    EXPECT_FALSE(waypointExists(w)) << "collected once nothing links it";
    EXPECT_TRUE(waypointExists(other));
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(Delete, AllInstancesEndsInACyclicTree)
{
    const U16 a = addGroup("A", ROOT, false), b = addGroup("B", a, false);
    const U16 w = addWaypoint("W", false);
    link(a, w);
    link(b, w);
    link(b, a); // damaged: A below its own child
    // Called directly, without the question. A links B and B links A again, so the walk has to
    // notice a group it has been in, or it would go round without end.
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(ROOT, w);
    EXPECT_FALSE(linked(a, w));
    EXPECT_FALSE(linked(b, w));
}

TEST_F(Delete, ItemsTheNavigationUsesAreRefusedBeforeOrAfterTheQuestion)
{
    const U16 w = addWaypoint("W", false), x = addWaypoint("X", false);
    const U16 r = addRoute("R", {w, x}, false);
    link(ROOT, w);
    link(ROOT, r);
    // Both points of R become the navigated route, so the waypoints and the route itself count as
    // in use.
    navigate({w, x});

    // A waypoint of the navigated route: refused before any question.
    notes();
    showWith(ROOT, w);
    drainClicks();
    T_NAV_GROUP_vDeleteWaypointEX(0);
    // The false result shows that the refusal came before a question. The route further down
    // behaves differently: it asks first and refuses on Yes.
    EXPECT_FALSE(answer(true)) << "no question";
    EXPECT_EQ(notes(), std::vector<std::string>{"Waypoint cannot be deleted because it is used in a route"});
    EXPECT_TRUE(linked(ROOT, w));
    T_NAV_GROUP_vDeleteAllInstancesWaypoint(0);
    EXPECT_FALSE(answer(true)) << "no question";
    EXPECT_TRUE(linked(ROOT, w));

    // The navigated route: asked, then refused on "Yes".
    showWith(ROOT, r);
    T_NAV_GROUP_vDeleteRouteEX(0);
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(note(), "This Route is in use and cannot be deleted");
    EXPECT_TRUE(linked(ROOT, r));
    // Closes the note, so the same text read after the next attempt is a new one.
    T_NAV_GROUP_vExitAlarmMessage();
    showWith(ROOT, r);
    T_NAV_GROUP_vDeleteAllInstancesRoute(0);
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(note(), "This Route is in use and cannot be deleted");
    EXPECT_TRUE(linked(ROOT, r));

    // Navigation over: both go.
    navigate({});
    showWith(ROOT, r);
    // The same call that was refused above now succeeds, so navigation alone was what held the
    // route back.
    T_NAV_GROUP_vDeleteRouteEX(0);
    ASSERT_TRUE(answer(true));
    EXPECT_FALSE(linked(ROOT, r));
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(Delete, AMultiSelectDeleteHoldingANavigatedWaypointKeepsItsMarksUntilItIsUnmarked)
{
    const U16 w1 = addWaypoint("W1", false), w2 = addWaypoint("W2", false), w3 = addWaypoint("W3", false);
    for (U16 w : {w1, w2, w3})
        link(ROOT, w);
    // One of the three waypoints is in use, which is enough to refuse the whole deletion: W2 and
    // W3 stay linked too.
    navigate({w1});
    H_DATABASE_bUpdateEverythingU32(FCID("INIP"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_NAV_GROUP_vSelectMultipleAndDelete(0);
    EXPECT_EQ(std::string(st().s_strInstructionText), "Select items to Delete");
    EXPECT_EQ(std::string(st().s_strLowSelectionBarText), "Done");
    for (U16 w : {w1, w2, w3})
        mark(ROOT, w);
    ASSERT_EQ(selection(), (std::vector<U16>{w1, w2, w3}));

    EXPECT_EQ(done(), "good");
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(note(), "Some of the selected data is in use and cannot be deleted");
    for (U16 w : {w1, w2, w3})
        EXPECT_TRUE(linked(ROOT, w));
    // A refusal returns to the selection with its marks intact, so the user can take out the
    // blocked item without starting again.
    EXPECT_EQ(st().s_GroupMgrMode, MODE_MULTI_SELECT);
    EXPECT_EQ(selection(), (std::vector<U16>{w1, w2, w3})) << "the marks stay";

    // "No" goes back to the run too.
    EXPECT_EQ(done(), "good");
    ASSERT_TRUE(answer(false));
    EXPECT_EQ(st().s_GroupMultiSelectMode, GROUP_MULTI_SELECT_DELETE);

    // Marking works as a toggle: RIGHT on a marked row takes it out, and {W1, W2, W3} becomes {W2,
    // W3}.
    mark(ROOT, w1); // unmarked
    ASSERT_EQ(selection(), (std::vector<U16>{w2, w3}));
    EXPECT_EQ(done(), "good");
    ASSERT_TRUE(answer(true));
    EXPECT_TRUE(linked(ROOT, w1));
    EXPECT_FALSE(linked(ROOT, w2));
    EXPECT_FALSE(linked(ROOT, w3));
    // The root held its only link, so the record goes together with the link.
    EXPECT_FALSE(waypointExists(w2));
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
    EXPECT_EQ(st().s_u16SelectedCount, 0u);
}

TEST_F(Delete, DeletingTheGroupAboveTheDefaultGroupMakesTheRootDefault)
{
    const U16 a = addGroup("A", ROOT, false), b = addGroup("B", a, false), c = addGroup("C", b, false);
    const U16 w = addWaypoint("W", false);
    link(c, w);
    // The default is C, two levels below the group that gets deleted, so a look at A or its direct
    // children alone would miss it.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(c));
    showWith(ROOT, a);
    T_NAV_GROUP_vDeleteGroupEX(0);
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(note(), "The default group will be deleted and reset to Home.");
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), ROOT);
    // Read from the database as well, since the getter by itself would not show that the new
    // default was stored.
    U32 stored = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("SNDG"), &stored, nullptr, nullptr));
    EXPECT_EQ(stored, ROOT);
    EXPECT_FALSE(linked(ROOT, a));
    // The delete unlinks A, and with that B, C and W can no longer be reached from the root, so
    // the collection takes them too.
    EXPECT_EQ(T_NAV_GROUP_pItemGroup(c), nullptr) << "everything below was collected";
    EXPECT_FALSE(waypointExists(w));
    EXPECT_EQ(navtree::check(), "");
}

TEST_F(Delete, SetAsDefaultTakesTheGroupShownAndRefusesARoute)
{
    const U16 g = addGroup("G", ROOT, false);
    const U16 w = addWaypoint("W", false), r = addRoute("R", {w}, false);
    link(g, r);
    // The container on show is what becomes the default, not a row inside it. A route can be
    // opened the same way, which is why it has to be refused by type.
    open(g);
    T_NAV_GROUP_vSetAsDefaultGroup(0);
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), g);
    open(r);
    T_NAV_GROUP_vSetAsDefaultGroup(0);
    EXPECT_EQ(note(), "Only groups can be set as the default");
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), g);
}

TEST_F(Delete, ExitAndDiscardRestoresTheEditedGroupsLinks)
{
    const U16 g = addGroup("G", ROOT, false);
    const std::vector<U16> ws = {addWaypoint("A", false), addWaypoint("B", false), addWaypoint("C", false),
                                 addWaypoint("D", false)};
    // The second link, in the root, keeps D linked somewhere while it is out of G during the edit.
    link(ROOT, ws[3]);
    link(g, ws[3]);
    const std::vector<U16> before = links(g);
    GROUP_MGR_STATE& s = *T_NAV_GROUP_pEditState();
    open(g, MODE_EDIT_GROUP);
    s.s_u16CurrentEditGroupID = g;
    s.s_u32GroupEditUndoListCount = 0;
    // Three added and one removed, recorded as the add/remove mode records them.
    for (int i = 0; i < 3; ++i) {
        // An undo entry with the plain id stands for an added link.
        link(g, ws[i]);
        s.s_GroupEditUndoList[s.s_u32GroupEditUndoListCount++] = ws[i];
    }
    ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(g, ws[3]));
    // The top bit marks a removed link, which the discard has to put back. The list now holds four
    // entries: A, B and C as added and D as removed.
    s.s_GroupEditUndoList[s.s_u32GroupEditUndoListCount++] = 0x80000000u | ws[3];
    T_NAV_GROUP_vDiscardChangesConfirm(0);
    std::vector<U16> after = links(g);
    // Sorted on both sides, because a link that is put back may land in a different item; what has
    // to match is the set of links.
    std::sort(after.begin(), after.end());
    std::vector<U16> expected = before;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
    EXPECT_EQ(st().s_u32GroupEditUndoListCount, 0u);
}

TEST_F(Delete, ASingleDeletedWaypointReachesTheTrollingMotor)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID("IPUF"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    const U16 w = addWaypoint("W", false);
    link(ROOT, w);
    showWith(ROOT, w);
    // No clean-up run or send call follows here: deleting the single waypoint must reach the motor
    // by itself, as one deletion holding that number.
    T_NAV_GROUP_vDeleteWaypointEX(0);
    ASSERT_TRUE(answer(true));
    const std::vector<T_NAV_LINK_UNLINKED_DELETION> sent = T_NAV_LINK_UNLINKED_vDeletions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].waypoints, std::vector<U16>{w});
}

// ---- Multi-select runs ----

TEST_F(Delete, SelectIconWithNothingMarkedEndsTheRun)
{
    T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon(0);
    EXPECT_EQ(std::string(st().s_strLowSelectionBarText), "Select Icon");
    // With nothing marked the bar's entry is still accepted, but it ends the run where it would
    // otherwise open the icon window.
    EXPECT_EQ(done(), "good");
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
    EXPECT_TRUE(st().s_pPopupWindow == nullptr || !st().s_pPopupWindow->bActive) << "no icon window";
}

TEST_F(Delete, CancellingTheIconWindowOrAnExportQuestionKeepsTheMarks)
{
    const U16 w1 = addWaypoint("W1", false), w2 = addWaypoint("W2", false);
    link(ROOT, w1);
    link(ROOT, w2);
    struct Case {
        const char* name;
        void (*start)(U32);
        bool bWindow; // the done function opens a window, else it asks
    };
    // The three runs differ in how they are broken off: the icon run by closing a window, the two
    // exports by answering No. Afterwards the same state is expected of them.
    for (const Case& c : {Case{"icon", T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon, true},
                          Case{"card", T_NAV_GROUP_vSelectMultipleAndExport, false},
                          Case{"motor", T_NAV_GROUP_vSelectMultipleAndExportToStevrin, false}}) {
        SCOPED_TRACE(c.name);
        open(ROOT);
        c.start(0);
        const GROUP_MULTI_SELECT_MODE mode = st().s_GroupMultiSelectMode;
        mark(ROOT, w1);
        mark(ROOT, w2);
        // The second round shows that cancelling leaves a run that can be finished or cancelled
        // again, and not just marks that look right.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(done(), "good");
            if (c.bWindow) {
                ASSERT_TRUE(st().s_pPopupWindow != nullptr && st().s_pPopupWindow->bActive) << "the icon window";
                st().s_pPopupWindow->bActive = FALSE;
                // The window is closed by hand, so its cancel function has to be called here as
                // well for the run to resume.
                T_NAV_GROUP_vCancelWaypointIconForMultiSelect(NONE);
            } else {
                ASSERT_TRUE(answer(false)) << "the question";
            }
            EXPECT_EQ(st().s_GroupMgrMode, MODE_MULTI_SELECT);
            EXPECT_EQ(st().s_GroupMultiSelectMode, mode);
            EXPECT_EQ(selection(), (std::vector<U16>{w1, w2}));
        }
        // Ends the run, so its mode and marks do not reach the next case.
        T_NAV_GROUP_vSwitchToBrowseMode();
    }
}

TEST_F(Delete, TheCardExportHandsOverExactlyTheMarkedItemsOnce)
{
    std::vector<U16> ws;
    for (int i = 0; i < 6; ++i) {
        ws.push_back(addWaypoint(("W" + std::to_string(i)).c_str(), false));
        link(ROOT, ws.back());
    }
    T_NAV_GROUP_vSelectMultipleAndExport(0);
    // Five of the six are marked; W5 is linked beside them and must not turn up in the list.
    for (int i = 0; i < 5; ++i)
        mark(ROOT, ws[i]);
    EXPECT_EQ(done(), "good");
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(st().s_u16SelectedCount, 0u) << "the run is over before the card task reads";
    EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
    // Element 0 takes the count and the ids follow from 1, hence the extra place. The fill value
    // keeps an entry that was not written from passing as a real id.
    std::vector<U16> list(1 + SELECT_EXPORT_MAX_ITEMS, 0xEEEE);
    // By now the selection is already cleared, so the ids must come from a copy made when Yes was
    // given.
    T_NAV_GROUP_vExportSelectedDataItems(list.data());
    ASSERT_EQ(list[0], 5u);
    EXPECT_EQ(std::vector<U16>(list.begin() + 1, list.begin() + 6), std::vector<U16>(ws.begin(), ws.begin() + 5));
    // Fetching the list uses it up: a second call reports 0 items, so one export cannot be written
    // twice.
    T_NAV_GROUP_vExportSelectedDataItems(list.data());
    EXPECT_EQ(list[0], 0u) << "handed over once";
}

TEST_F(Delete, TheMotorExportSendsOnlyListsThatAgreeWithTheCounters)
{
    const U16 w1 = addWaypoint("W1", false), w2 = addWaypoint("W2", false);
    link(ROOT, w1);
    link(ROOT, w2);
    for (bool bTampered : {false, true}) {
        SCOPED_TRACE(bTampered ? "counters off" : "counters right");
        T_NAV_LINK_UNLINKED_vClearCalls();
        open(ROOT);
        T_NAV_GROUP_vSelectMultipleAndExportToStevrin(0);
        EXPECT_EQ(std::string(st().s_strInstructionText), "Select upto 16 Rumbrels and 16 waypoints to store on Stevrin.");
        mark(ROOT, w1);
        mark(ROOT, w2);
        // The counter has to match the two marks before it is changed, or the tampered row would
        // not isolate the mismatch.
        ASSERT_EQ(st().s_nWaypointsSelected, 2u);
        // Claims three waypoints while two are marked. The send compares the list it gathers with
        // the counter and drops the export when they differ.
        if (bTampered)
            T_NAV_GROUP_pEditState()->s_nWaypointsSelected = 3;
        EXPECT_EQ(done(), "good");
        // Clears the clicks made by marking, so a bad click found below was caused by the Yes.
        drainClicks();
        ASSERT_TRUE(answer(true));
        const auto sent = T_NAV_LINK_UNLINKED_vExports();
        if (bTampered) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1), 0) << "the bad click";
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].waypoints, (std::vector<U16>{w1, w2}));
        }
        // The run ends in both rows, whether the list was sent or dropped.
        EXPECT_EQ(st().s_GroupMgrMode, MODE_BROWSE);
    }
}

TEST_F(Delete, DeleteAllSharedDataChangesNothing)
{
    const U16 w = addWaypoint("W", false);
    link(ROOT, w);
    const std::vector<U16> before = links(ROOT);
    // Returns without a question and without touching the tree, so both the links and the record
    // are compared with what was there before.
    T_NAV_GROUP_vSelectAllAndDeleteShared(0);
    EXPECT_EQ(links(ROOT), before);
    EXPECT_TRUE(waypointExists(w));
    EXPECT_FALSE(answer(true)) << "nothing asked";
}

} // namespace
