// The view task's layer registry, driven through its mails as the start-up
// task drives it: the list's invariants under registration and removal,
// the pane menus and the "Views" entry, the keys that show and hide views
// and move the split, the next background view, the factory reset, the
// client calls and a second owner of the task's key.
#include "ui/tests/view_task_world.h"

#include "ui/tests/menu_mail_world.h"

#include "testing/t_proc.h"

#include <sstream>

using namespace vw;

namespace {

// Each test sends requests to a running view task or writes database keys, then checks what the
// task made of them by reading back a copy of its layer list, the "CVEW" key or the menu mails it
// sent on. Key writes and client calls reach the task as mails, so a test calls settle() before it
// looks at their effect. Layers stay in the list until removed, so steps and table cases within a
// test build on each other, and their order matters. Drawing matters here only where a frame makes
// the task change the current view.
constexpr SPLIT_WINDOW_TYPE F = SPLIT_FULL_WINDOW;
constexpr SPLIT_WINDOW_TYPE L = SPLIT_LEFT_WINDOW;
constexpr SPLIT_WINDOW_TYPE R = SPLIT_RIGHT_WINDOW;
// No test here writes K1 or K2. They serve as identities: a second pane joins a view only if it
// names the same split key as the first.
constexpr FOURCHARID K1 = FCID("SZT1");
constexpr FOURCHARID K2 = FCID("SZT2");

// Gives the pane locations of one layer in chain order, first pane first. A layer that is not in
// the list gives an empty vector, so an expected {} means "gone or never accepted".
std::vector<SPLIT_WINDOW_TYPE> chainOf(LAYER_ID layer)
{
    std::vector<SPLIT_WINDOW_TYPE> out;
    // Kept in a local because n is a pointer obtained from this copy, and the loop still uses it.
    const std::vector<Node> nodes = list();
    if (const Node* n = nodeOf(nodes, layer))
        for (const Pane& p : n->panes)
            out.push_back(p.location);
    return out;
}

// Turns a key id back into text, lowest byte first, and stops at the first zero byte or after four
// characters. For example 0x00004241 gives "AB": 0x41, then 0x42, then the zero ends it.
std::string fourcc(FOURCHARID id)
{
    std::string s;
    for (int i = 0; i < 4 && ((id >> (8 * i)) & 0xFF) != 0; ++i)
        s += (char)((id >> (8 * i)) & 0xFF);
    return s;
}

// The menu mails that reached "TMNU" since the last look, one line each,
// named after the client call that sends them.
std::vector<std::string> menuCalls()
{
    std::vector<std::string> out;
    // Draining empties the mailbox, so each call of menuCalls() must directly follow the action it
    // checks; a skipped look would add its lines to the next one.
    for (const mw::Mail& m : mw::drain(MENU_TEST_MAILBOX)) {
        std::ostringstream line;
        if (m.cmd == CMD_ID_REGISTER_HOT_MENU) {
            const MSG_ADD_HOT_MENU& hot = m.as<MSG_ADD_HOT_MENU>();
            line << "bRegisterExpressMenu - view " << hot.view << "/" << (int)hot.type;
        } else if (m.cmd == CMD_ID_REGISTER_MENU_ITEM) {
            const MSG_ADD_MENU_ITEM& item = m.as<MSG_ADD_MENU_ITEM>();
            const MENU_DESCRIPTOR& d = item.descriptor;
            // One command id carries three client calls. A tab name marks an entry of the main
            // menu and is looked at first; without one, the control type tells a slider from a
            // selector.
            const bool slider = d.control == M_SLIDER;
            const char* call = item.pTabName != nullptr ? "bRegisterMainSelectorMenu"
                               : slider                 ? "bRegisterHotSliderMenu"
                                                        : "bRegisterHotSelectorMenu";
            line << call << " " << (*d.pMenuName)[0];
            // For an entry in a tab the view part is fixed text; the mail's own view and split
            // type are not read.
            if (item.pTabName != nullptr)
                line << " in " << (*item.pTabName)[0] << " view -1/1";
            else
                line << " view " << item.view << "/" << (int)item.splitType;
            // The control type decides which parameter record holds the key, so it has to be
            // checked before either is read.
            const FOURCHARID key = slider ? d.parameters.slider.FourCharId : d.parameters.selectionBox.FourCharId;
            // Key and priority are printed only when they are not zero, so an expected line
            // without "key" or "prio" also states that the field was 0.
            if (key != 0)
                line << " key " << fourcc(key);
            if (d.menuPriority != 0)
                line << " prio " << d.menuPriority;
        } else if (m.cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
            const MSG_REMOVE_MENU& rm = m.as<MSG_REMOVE_MENU>();
            if (rm.pTabName != nullptr)
                line << "bUnregisterMainMenuItem " << (*rm.pMenuName)[0] << " in " << (*rm.pTabName)[0]
                     << " view -1/1";
            else
                line << "bUnregisterHotMenuItem " << (*rm.pMenuName)[0] << " view " << rm.view << "/"
                     << (int)rm.splitType;
        } else {
            // A mail of another kind still gives a line, so it makes the comparison fail instead
            // of going unnoticed.
            line << "mail " << (int)m.cmd;
        }
        out.push_back(line.str());
    }
    return out;
}

// Runs a table of operations against one living list. After each operation it checks the task's
// answer and the list's links, and after each case the chains that are left.
TEST_F(ViewTask, RegistrationAndRemovalKeepTheListInvariants)
{
    struct Op {
        char what; // 'R' register, 'U' remove
        // Has to stay below 10, because the base id rises by only 10 from case to case.
        int id;    // added to the case's base id
        SPLIT_WINDOW_TYPE location;
        FOURCHARID splitKey;
        // The answer expected from the task. FALSE also turns on the check that the list is
        // unchanged.
        BOOLEAN flag;
        bool noDrawFunction = false;
    };
    struct Case {
        const char* what;
        std::vector<Op> ops;
        std::vector<std::vector<SPLIT_WINDOW_TYPE>> chains; // of base + 0, 1, ...; empty: not in the list
    };
    const SPLIT_WINDOW_TYPE QUICK = SPLIT_QUICK_WINDOW;
    // The case with a layer behind a split view, traced: it is the fifteenth, so its base is 240.
    // Both panes of 240 go in, then 242, then 241; 241 is removed again and then the left pane of
    // 240. What is left is {R} for 240, {} for 241 and {F} for 242, and the links are checked
    // after each of the six steps.
    const Case cases[] = {
        {"left and right panes of one id and split key form one node",
         {{'R', 0, L, K1, TRUE}, {'R', 0, R, K1, TRUE}},
         {{L, R}}},
        {"the right pane a second time is rejected",
         {{'R', 0, L, K1, TRUE}, {'R', 0, R, K1, TRUE}, {'R', 0, R, K1, FALSE}},
         {{L, R}}},
        {"a pane with another split key is rejected", {{'R', 0, L, K1, TRUE}, {'R', 0, R, K2, FALSE}}, {{L}}},
        {"a full-window registration of an existing id is rejected",
         {{'R', 0, L, K1, TRUE}, {'R', 0, F, 0, FALSE}},
         {{L}}},
        {"a full-window layer takes no pane", {{'R', 0, F, 0, TRUE}, {'R', 0, L, 0, FALSE}}, {{F}}},
        {"a pane where the first pane is is rejected", {{'R', 0, R, K1, TRUE}, {'R', 0, R, K1, FALSE}}, {{R}}},
        {"a pane the frame cannot place is refused", {{'R', 0, QUICK, K1, FALSE}}, {{}}},
        {"a layer without a draw function is refused", {{'R', 0, F, 0, FALSE, true}}, {{}}},
        {"removing the first pane promotes the second",
         {{'R', 0, L, K1, TRUE}, {'R', 0, R, K1, TRUE}, {'U', 0, L, 0, TRUE}},
         {{R}}},
        {"removing the second pane leaves the first",
         {{'R', 0, L, K1, TRUE}, {'R', 0, R, K1, TRUE}, {'U', 0, R, 0, TRUE}},
         {{L}}},
        {"removing the only pane removes the node", {{'R', 0, L, K1, TRUE}, {'U', 0, L, 0, TRUE}}, {{}}},
        {"a full-window removal leaves a split view",
         {{'R', 0, L, K1, TRUE}, {'R', 0, R, K1, TRUE}, {'U', 0, F, 0, FALSE}},
         {{L, R}}},
        {"removing a pane the view does not have changes nothing",
         {{'R', 0, L, K1, TRUE}, {'U', 0, R, 0, FALSE}},
         {{L}}},
        {"removing an unknown layer changes nothing", {{'U', 0, F, 0, FALSE}}, {{}}},
        {"a layer behind a split view is the next of both panes, also after a promotion",
         {{'R', 0, L, K1, TRUE},
          {'R', 0, R, K1, TRUE},
          {'R', 2, F, 0, TRUE},
          {'R', 1, F, 0, TRUE},
          {'U', 1, F, 0, TRUE},
          {'U', 0, L, 0, TRUE}},
         {{R}, {}, {F}}},
        {"a layer before a split view, removed again",
         {{'R', 1, L, K1, TRUE}, {'R', 1, R, K1, TRUE}, {'R', 0, F, 0, TRUE}, {'U', 0, F, 0, TRUE}},
         {{}, {L, R}}},
    };
    // Cases do not clean up after themselves. Each gets ten ids of its own, 100 to 109, then 110
    // to 119 and so on, so leftovers of one case cannot collide with the next.
    LAYER_ID base = 100;
    // Runs on through all cases and counts refused registrations too, so no two attempts carry the
    // same user word.
    U32 user = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Op& op : c.ops) {
            const std::vector<Node> before = list();
            BOOLEAN flag;
            if (op.what == 'R') {
                Layer l{base + op.id};
                l.user = NO_FILL | user++;
                l.location = op.location;
                l.splitKey = op.splitKey;
                if (op.noDrawFunction)
                    l.draw = nullptr;
                flag = registerLayer(l);
            } else {
                flag = unregisterLayer(base + op.id, op.location);
            }
            EXPECT_EQ(flag, op.flag) << op.what << " " << op.id << " at " << (int)op.location;
            // The whole list is compared, including the layers earlier cases left behind, so a
            // refused request may not disturb its neighbours either.
            if (!op.flag) {
                EXPECT_EQ(list(), before) << "a refused request changed the list";
            }
            // Checked after every operation and not just at the end of a case, so a broken link
            // shows up at the step that caused it.
            EXPECT_EQ(listFaults(), "");
        }
        for (size_t i = 0; i < c.chains.size(); ++i)
            EXPECT_EQ(chainOf(base + (LAYER_ID)i), c.chains[i]) << "id " << base + (LAYER_ID)i;
        base += 10;
    }
}

// Follows the menu mails through the life of a split view: first pane, second pane, a refused
// pane, then both removals. Each look empties the mailbox, so each expectation holds the mails of
// one step.
TEST_F(ViewTask, TheViewsEntryComesWithTheFirstPaneAndGoesWithTheLast)
{
    // Static because its address goes into a database entry that never times out. The initializer
    // sets only the first language and leaves the others null, so the loop below fills in the
    // rest.
    static const char* name[DB_NUM_LANGUAGES] = {"Test View"};
    for (const char*& n : name)
        n = "Test View";
    // The menu text comes in with the display key: the layers below carry no name, yet their
    // "Views" entry reads "Test View".
    H_DATABASE_bUpdateEverythingBoolean(FCID("VWTA"), TRUE, P_NORMAL, D_UNKNOWN, &name, DB_TIMEOUT_NEVER);
    Layer left{300, USED_BY_NONE, NO_FILL | 1, FCID("VWTA"), TRUE, L, K1};
    Layer right = left;
    right.location = R;
    right.user = NO_FILL | 2;

    ASSERT_TRUE(registerLayer(left));
    // "300/2" is the view id and the pane location as a number, 2 for the left pane and 3 for the
    // right. The "Views" entry takes the layer's display key and has the layer id as its priority,
    // while the slider works on the split key K1.
    EXPECT_EQ(menuCalls(), (std::vector<std::string>{
                               "bRegisterMainSelectorMenu Test View in Views view -1/1 key VWTA prio 300",
                               "bRegisterExpressMenu - view 300/2",
                               "bRegisterHotSelectorMenu Active Side view 300/2 key CVAS prio 20",
                               "bRegisterHotSliderMenu Split Position view 300/2 key SZT1 prio 21",
                           }));
    ASSERT_TRUE(registerLayer(right));
    // No "Views" entry this time, as the first pane already brought it. The list is named because
    // the refused registration below sends the same three mails.
    const std::vector<std::string> rightPaneMenus = {
        "bRegisterExpressMenu - view 300/3",
        "bRegisterHotSelectorMenu Active Side view 300/3 key CVAS prio 20",
        "bRegisterHotSliderMenu Split Position view 300/3 key SZT1 prio 21",
    };
    EXPECT_EQ(menuCalls(), rightPaneMenus);
    // A refused pane declares its menus all the same.
    ASSERT_FALSE(registerLayer(right));
    EXPECT_EQ(menuCalls(), rightPaneMenus);

    ASSERT_TRUE(unregisterLayer(300, L));
    // The right pane is still there, so the "Views" entry stays and only the left pane's own menus
    // go, in the reverse of the order they came in.
    EXPECT_EQ(menuCalls(), (std::vector<std::string>{
                               "bUnregisterHotMenuItem Split Position view 300/2",
                               "bUnregisterHotMenuItem Active Side view 300/2",
                           }));
    ASSERT_TRUE(unregisterLayer(300, R));
    EXPECT_EQ(menuCalls(), (std::vector<std::string>{
                               "bUnregisterMainMenuItem Test View in Views view -1/1",
                               "bUnregisterHotMenuItem Split Position view 300/3",
                               "bUnregisterHotMenuItem Active Side view 300/3",
                           }));

    // A full-window layer without a display key has no menus at all.
    ASSERT_TRUE(registerLayer({301}));
    ASSERT_TRUE(unregisterLayer(301));
    // Nothing was drained in between, so this covers the registration and the removal together.
    EXPECT_EQ(menuCalls(), std::vector<std::string>{});
}

TEST_F(ViewTask, DisplayAndSplitKeysDriveTheWholeChain)
{
    H_DATABASE_bUpdateValueBoolean(FCID("VWTB"), TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SZTB"), 40, P_NORMAL);
    // The default is FALSE while the key holds TRUE, so a shown state of 1 below can come only
    // from the key.
    ASSERT_TRUE(registerLayer({310, USED_BY_NONE, NO_FILL | 1, FCID("VWTB"), FALSE, L, FCID("SZTB")}));
    ASSERT_TRUE(registerLayer({310, USED_BY_NONE, NO_FILL | 2, FCID("VWTB"), FALSE, R, FCID("SZTB")}));
    // Keys nobody has written yet: the layer shows its default until the
    // first write, which it follows.
    ASSERT_TRUE(registerLayer({320, USED_BY_NONE, NO_FILL | 3, FCID("VWTC"), FALSE}));
    ASSERT_TRUE(registerLayer({330, USED_BY_NONE, NO_FILL | 4, FCID("VWTD"), TRUE}));
    auto state = [](LAYER_ID id) {
        const std::vector<Node> nodes = list();
        const Node* n = nodeOf(nodes, id);
        // A missing layer gives -1/-1, which cannot be mistaken for a hidden layer without a
        // split, 0/0.
        return n == nullptr ? std::make_pair(-1, -1) : std::make_pair((int)n->shown, (int)n->percent);
    };
    EXPECT_EQ(state(310), std::make_pair(1, 40)) << "read from the keys at registration, not from the default";
    EXPECT_EQ(state(320), std::make_pair(0, 0));
    EXPECT_EQ(state(330), std::make_pair(1, 0));

    // Each write reverses what the layer shows now: 310 goes from 1/40 to 0/60, 320 from 0 to 1
    // and 330 from 1 to 0. A layer that failed to follow would keep its old value and be noticed.
    H_DATABASE_bUpdateValueBoolean(FCID("VWTB"), FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SZTB"), 60, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("VWTC"), TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("VWTD"), FALSE, P_NORMAL);
    settle();
    EXPECT_EQ(state(310), std::make_pair(0, 60));
    EXPECT_EQ(state(320), std::make_pair(1, 0));
    EXPECT_EQ(state(330), std::make_pair(0, 0));
    EXPECT_EQ(listFaults(), "") << "both panes follow";
    // None of it asked for a frame.
    sleepMs(150);
    // The wait is longer than the 100 ms throttle, so a delayed frame would have been drawn by
    // now. No draws since the test began means the registrations asked for no frame either.
    EXPECT_TRUE(draws().empty());
}

TEST_F(ViewTask, RemovingOrHidingTheCurrentViewMakesTheNextShownViewCurrent)
{
    H_DATABASE_bUpdateValueBoolean(FCID("VW21"), TRUE, P_NORMAL);
    ASSERT_TRUE(registerLayer({200}));
    ASSERT_TRUE(registerLayer({210, USED_BY_NONE, NO_FILL, FCID("VW21")}));
    ASSERT_TRUE(registerLayer({215, USED_BY_ALL}));
    ASSERT_TRUE(registerLayer({220}));
    // "CVEW" once its change mail and the frame it brings are done.
    auto current = [] {
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which a lambda
        // returning one does not allow.
        settle();
        EXPECT_TRUE(waitExpeditedDone());
        return fetchS32("CVEW");
    };

    setView(210);
    ASSERT_EQ(current(), 210);
    // From 210 the search passes the overlay 215 and stops at 220; the second call finds nothing
    // behind 220 and starts again at 200.
    T_VIEW_vSetNextBackgroundLayer();
    EXPECT_EQ(current(), 220) << "the next background view, skipping the overlay";
    T_VIEW_vSetNextBackgroundLayer();
    EXPECT_EQ(current(), 200) << "from the head after the last";

    // Hidden: the next frame finds no view to draw and moves on.
    setView(210);
    ASSERT_EQ(current(), 210);
    H_DATABASE_bUpdateValueBoolean(FCID("VW21"), FALSE, P_NORMAL);
    settle();
    EXPECT_EQ(fetchS32("CVEW"), 210) << "hiding alone asks for no frame";
    requestFrame();
    // An ordinary frame makes the change, at a moment the test cannot know, so the key is polled
    // for about a second at most. current() then waits for the frame that the change brings.
    for (int i = 0; i < 200 && fetchS32("CVEW") == 210; ++i)
        sleepMs(5);
    EXPECT_EQ(current(), 200);

    setView(220);
    ASSERT_EQ(current(), 220);
    ASSERT_TRUE(unregisterLayer(220));
    // 200 is the only candidate left: 210 is still hidden, 215 is an overlay and 220 is gone.
    EXPECT_EQ(current(), 200);
    EXPECT_FALSE(T_VIEW_bIsLayerActive(220));
    EXPECT_TRUE(T_VIEW_bIsLayerActive(215));

    // Removing a view that is not current leaves the current one alone.
    ASSERT_TRUE(registerLayer({230}));
    ASSERT_TRUE(unregisterLayer(230));
    EXPECT_EQ(current(), 200);
    // The last shown view gone: no view.
    ASSERT_TRUE(unregisterLayer(200));
    // The list is not empty here. The hidden view 210 and the overlay 215 remain, but neither can
    // become the current view.
    EXPECT_EQ(current(), NO_VIEW_PRIORITY);
}

// The view task moves on from a view it cannot show only while "CVEW"
// still holds that view. Here another writer chooses a view while the
// view task is between finding the current view gone and writing the next
// one (held at the layer list's lock, which the choice of the next view
// takes): that choice stays.
TEST_F(ViewTask, AViewChosenWhileTheTaskMovesOnIsKept)
{
    H_DATABASE_bUpdateValueBoolean(FCID("VW21"), TRUE, P_NORMAL);
    ASSERT_TRUE(registerLayer({200}));
    ASSERT_TRUE(registerLayer({210, USED_BY_NONE, NO_FILL, FCID("VW21")}));
    ASSERT_TRUE(registerLayer({220}));
    setView(210);
    settle();
    ASSERT_TRUE(waitExpeditedDone());
    ASSERT_EQ(fetchS32("CVEW"), 210);
    H_DATABASE_bUpdateValueBoolean(FCID("VW21"), FALSE, P_NORMAL);
    settle();

    // Taken before the frame is requested, so the task cannot finish its choice before the write
    // below. It has to be released before settle(), since the task needs this lock to go on.
    L_MUTEX_LockWait(RES_VIEW_LIST);
    requestFrame(); // finds 210 hidden and moves on, to 220
    // Time for the view task to reach the lock; were it later, the choice
    // below would come first and be seen anyway.
    sleepMs(200);
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 200, P_NORMAL); // the user's choice
    L_MUTEX_Unlock(RES_VIEW_LIST);
    settle();
    EXPECT_TRUE(waitExpeditedDone());
    EXPECT_EQ(fetchS32("CVEW"), 200);
}

// Both layers have the default TRUE and are hidden before each reset. With state 3 the view's key
// returns to TRUE, with state 9 it stays FALSE; the overlay stays hidden both times.
TEST_F(ViewTask, FactoryResetRestoresTheViewsShownStateExceptInTheInlineTest)
{
    struct Case {
        U32 state; // "CCST"
        BOOLEAN viewShown;
    };
    const Case cases[] = {{3, TRUE}, {9, FALSE}};
    ASSERT_TRUE(registerLayer({400, USED_BY_NONE, NO_FILL, FCID("VW40"), TRUE}));
    ASSERT_TRUE(registerLayer({410, USED_BY_ALL, NO_FILL, FCID("VW41"), TRUE}));
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueU32(FCID("CCST"), c.state, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("VW40"), FALSE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("VW41"), FALSE, P_NORMAL);
        // "SCSC" and "SVCR" start at values other than those expected afterwards, 0 and TRUE, so
        // the checks below prove that the reset wrote them. Both are reset in either state.
        H_DATABASE_bUpdateValueU32(FCID("SCSC"), 2, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("SVCR"), FALSE, P_NORMAL);
        auto* p = newMail<MSG_LAYER_FROM_HOT>(CMD_ID_RESET_POS);
        sendAndWait(&p->header);
        // The test keeps ownership of this mail and frees it only once sendAndWait has returned.
        H_MEMORY_vFree(p);
        settle();
        // Start values that no check below expects, so a fetch that leaves its variable alone
        // fails the test.
        BOOLEAN shown = 2, overlay = 2, review = 2;
        U32 snapshot = 7;
        H_DATABASE_bFetchBoolean(FCID("VW40"), &shown, nullptr, nullptr);
        H_DATABASE_bFetchBoolean(FCID("VW41"), &overlay, nullptr, nullptr);
        H_DATABASE_bFetchBoolean(FCID("SVCR"), &review, nullptr, nullptr);
        H_DATABASE_bFetchU32(FCID("SCSC"), &snapshot, nullptr, nullptr);
        EXPECT_EQ(shown, c.viewShown) << c.state;
        EXPECT_EQ(overlay, FALSE) << "an overlay keeps its state";
        const std::vector<Node> nodes = list();
        ASSERT_NE(nodeOf(nodes, 400), nullptr);
        // The key and the list each hold the shown state, and after the reset they have to agree.
        EXPECT_EQ(nodeOf(nodes, 400)->shown, c.viewShown) << c.state;
        EXPECT_EQ(snapshot, 0u);
        EXPECT_EQ(review, TRUE);
    }
}

// Covers the client side: how the calls find the task, what they return without it, and how the
// current view and side are read from their keys.
TEST_F(ViewTask, ClientCallsSendOnlyWhileTheTaskKeyIsPublished)
{
    H_DATABASE_vDeleteEntry(FCID("TVUE"));
    EXPECT_FALSE(U_VIEW_bRegisterLayer(testLayer, 500, USED_BY_NONE, 0, 0, TRUE, nullptr, nullptr, nullptr));
    EXPECT_FALSE(U_VIEW_bUnRegisterLayerSplit(500, L));
    EXPECT_EQ(L_MBOX_Receive(VIEW_MAILBOX), nullptr) << "nothing sent";
    // Publishes the mailbox again. The calls below look the task up through this key and would
    // otherwise return FALSE like the two above.
    ASSERT_EQ(H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                              DB_TIMEOUT_NEVER),
              FALSE);

    // TRUE says only that the mail was sent; whether the task accepted the layer is seen in the
    // list after settle().
    EXPECT_TRUE(U_VIEW_bRegisterLayerSplit(testLayer, 500, USED_BY_NONE, 7, 0, TRUE, nullptr, nullptr, nullptr, L, K1));
    EXPECT_TRUE(U_VIEW_bRegisterLayerSplit(testLayer, 500, USED_BY_NONE, 8, 0, TRUE, nullptr, nullptr, nullptr, R, K1));
    EXPECT_TRUE(U_VIEW_bRegisterLayer(testLayer, 510, 500, 9, 0, TRUE, nullptr, nullptr, nullptr));
    settle();
    EXPECT_EQ(chainOf(500), (std::vector<SPLIT_WINDOW_TYPE>{L, R}));
    // The call without a location registers a full-window layer.
    EXPECT_EQ(chainOf(510), (std::vector<SPLIT_WINDOW_TYPE>{F}));
    EXPECT_TRUE(U_VIEW_bUnRegisterLayerSplit(500, L));
    EXPECT_TRUE(U_VIEW_bUnRegisterLayer(510));
    settle();
    EXPECT_EQ(chainOf(500), (std::vector<SPLIT_WINDOW_TYPE>{R}));
    EXPECT_EQ(chainOf(510), (std::vector<SPLIT_WINDOW_TYPE>{}));

    EXPECT_EQ(U_VIEW_eCurrentView(), NO_VIEW_PRIORITY) << "the task starts without a view";
    EXPECT_EQ(U_VIEW_eCurrentSplit(), SPLIT_RIGHT_WINDOW) << "the task starts with the right pane active";
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 500, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("CVAS"), SPLIT_LEFT_WINDOW, P_NORMAL);
    EXPECT_EQ(U_VIEW_eCurrentView(), 500);
    EXPECT_EQ(U_VIEW_eCurrentSplit(), SPLIT_LEFT_WINDOW);
    H_DATABASE_vDeleteEntry(FCID("CVEW"));
    H_DATABASE_vDeleteEntry(FCID("CVAS"));
    // Without the keys the calls fall back to "none". For the side this differs from the task's
    // starting value, which is the right pane.
    EXPECT_EQ(U_VIEW_eCurrentView(), NO_VIEW_PRIORITY);
    EXPECT_EQ(U_VIEW_eCurrentSplit(), NO_SPLIT_WINDOW);
}

// A plain TEST without the fixture: the child process sets up the database and runs the task's
// main function itself.
TEST(ViewTaskFatal, ASecondOwnerOfTheTaskKeyEndsTheProcess)
{
    // A fresh process: a forked copy of this one may inherit a kernel lock
    // that another thread held (the timer thread), and wait on it for ever.
    // It finds the same root through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const vt::TempRoot& root = vt::processRoot();
    // The child publishes "TVUE" with another value before the task starts, so the task finds its
    // key taken and has to end the process with exit code 10.
    EXPECT_EXIT(
        {
            H_DATABASE_vInit();
            H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), 9, P_HIGHEST, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
            T_VIEW_vMain();
        },
        testing::ExitedWithCode(10), "");
    // Read by the parent once the child has ended, which works because both use the same root
    // directory. The log text shows that the exit had this cause and not another.
    EXPECT_NE(vt::readFile(root.cwd() + "/FATAL.LOG").find("Somebody else registered the View Task Maibox"),
              std::string::npos);
}

} // namespace
