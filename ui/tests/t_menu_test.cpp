// The menu task run as task 15 and driven through its mailbox and the data
// store, as the keyboard task and the registering tasks drive it: which
// menu opens, the keys and layers it takes and gives back, the visible
// list and its highlight, and the menu keys.
#include "graphics/tests/g_testing.h"
#include "ui/tests/menu_task_world.h"

#include <atomic>
#include <string>

using namespace mt;
using namespace t_menu;

namespace {

// The main menu's layer drawn once, as the view task would (its first
// drawing lists the open tab).
void drawMainMenu()
{
    // The bitmap is only something to draw on and is dropped on return. Callers want the side
    // effect on s_tMenu, the listing of the open tab, and so draw before they press CURSOR_SOUTH
    // to enter that list.
    gt::TestBitmap screen(800, 600, 0);
    T_MENU_vDrawMainMenuLayer(screen, nullptr);
}

using Lines = std::vector<std::string>;

constexpr LAYER_ID VIEW = 10; // the current view of fresh()
constexpr LAYER_ID OTHER_VIEW = 11;

// The address of a table stands for an item, a tab or a whole menu in the registering and opening
// calls. The text is what title() reports and what the expectations compare.
const TEXT_TABLE txtA = MT_TEXT("A");
const TEXT_TABLE txtB = MT_TEXT("B");
const TEXT_TABLE txtC = MT_TEXT("C");
const TEXT_TABLE txtD = MT_TEXT("D");
const TEXT_TABLE txtX = MT_TEXT("X");
const TEXT_TABLE txtTab = MT_TEXT("Sonar");
const TEXT_TABLE txtInfo = MT_TEXT("Waypoint");
const TEXT_TABLE txtOff = MT_TEXT("Off");
// These entries hold no text and are told apart by address alone, which nameOf() turns into "n0"
// to "n15". A test can therefore use at most 16 of them; the longest list here takes 12.
TEXT_TABLE s_names[16] = {};
TEXT_TABLE s_subNames[8] = {};

// With these limits one step of a slider is 1 and the value stops at 100, which the held-key test
// reaches.
const MENU_LIMITS aLimits0to100[1] = {{U_NONE, 0.0f, 100.0f, 1.0f}};

// The counters are atomic because an action can run in the menu task's thread while the test reads
// the count in its own. Tests that compare s_nActions set it to 0 first, since it lives on from
// one test to the next.
std::atomic<int> s_nActions{0};
void vAction(void) { ++s_nActions; }
std::atomic<int> s_nGoTos{0};
void vGoTo(void) { ++s_nGoTos; }

// The cast lets tests use plain numbers as priorities. Lists are sorted by rising number: an item
// registered later with 10 still comes before one with 20.
MENU_PRIORITY prio(int p) { return (MENU_PRIORITY)p; }

std::string nameOf(const TEXT_TABLE* p)
{
    // The address is compared before the text is read, because the entries of s_names have no text
    // and would otherwise all come out as "?".
    for (int i = 0; i < 16; ++i)
        if (p == &s_names[i])
            return "n" + std::to_string(i);
    return p != nullptr && (*p)[0] != nullptr ? (*p)[0] : "?";
}

std::string title(const MENU_ITEM* p) { return p == nullptr ? "(none)" : nameOf(p->pMenuTitle); }

// The titles of the visible list.
Lines visible()
{
    // The loop goes by the item count and not by the window rows, so items scrolled out of sight
    // would be in the result too.
    Lines out;
    for (int i = 0; i < s_tMenu.s16NumActiveMenuItems; ++i)
        out.push_back(title(s_tMenu.apActiveMenuList[i]));
    return out;
}

std::string highlighted() { return title(pHighlightedItem()); }

// A snapshot of the highlight and the scrolled rows. Both row numbers are inclusive indexes into
// the active list, so rows 0-8 are nine rows. The defaulted comparison lets EXPECT_EQ check the
// three values together.
struct Window {
    S32 index, top, bottom;
    bool operator==(const Window&) const = default;
};
// GoogleTest prints a failed comparison through this operator; without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Window& w)
{
    return os << "{index " << w.index << ", rows " << w.top << "-" << w.bottom << "}";
}
Window window() { return {s_tMenu.s32ActiveMenuItemIndex, *ps32WindowTop(), *ps32WindowBottom()}; }

void hotAction(const TEXT_TABLE* pName, int p, LAYER_ID view = VIEW, BOOLEAN bConfirm = FALSE,
               MENU_USER_LEVEL level = M_BASIC, SPLIT_WINDOW_TYPE split = SPLIT_FULL_WINDOW)
{
    // A failed ASSERT_TRUE marks the test as failed but leaves only this helper, so the caller
    // goes on. The registration is handled by the menu task, and callers call settle() before they
    // rely on the item.
    ASSERT_TRUE(U_MENU_bRegisterHotActionMenu(pName, nullptr, prio(p), vAction, bConfirm, level, view, split));
}

// n actions named s_names[0..n-1] in the hot menu of VIEW, opened.
void openHotMenuOf(int n)
{
    // The priorities rise with i, so the list order is n0, n1, n2 and so on, and an index in the
    // window equals the number in the name.
    for (int i = 0; i < n; ++i)
        hotAction(&s_names[i], 10 + i);
    settle();
    ASSERT_EQ(press(KEY_MENU), GOOD);
    ASSERT_EQ(s_tMenu.eActiveMenu, EXPRESS_MENU);
    // Drops the mails that the opening itself caused, so that a test's first keyMails() or
    // layerMails() shows only what it did afterwards.
    clearMailboxes();
}

// ---- Opening ----

TEST_F(MenuTask, MenuOpensTheViewsHotMenuOrElseTheMainMenu)
{
    struct Case {
        const char* name;
        // The set-up steps are lambdas without captures, which convert to a plain function
        // pointer; they can use only arguments written out in them and objects with static
        // storage.
        void (*setUp)();
        SPLIT_WINDOW_TYPE pane;
        ACTIVE_MENU opened;
    };
    const Case cases[] = {
        {"no hot menu for the view", [] { hotAction(&txtA, 1, OTHER_VIEW); }, SPLIT_FULL_WINDOW, MAIN_MENU},
        {"a hot menu without items", [] { U_MENU_bRegisterExpressMenu(VIEW, SPLIT_FULL_WINDOW); },
         SPLIT_FULL_WINDOW, MAIN_MENU},
        {"a hot menu whose items were removed",
         [] {
             hotAction(&txtA, 1);
             U_MENU_bUnregisterHotMenuItem(&txtA, VIEW, SPLIT_FULL_WINDOW);
         },
         SPLIT_FULL_WINDOW, MAIN_MENU},
        {"a hot menu of the other pane", [] { hotAction(&txtA, 1, VIEW, FALSE, M_BASIC, SPLIT_LEFT_WINDOW); },
         SPLIT_RIGHT_WINDOW, MAIN_MENU},
        {"a hot menu with an item", [] { hotAction(&txtA, 1); }, SPLIT_FULL_WINDOW, EXPRESS_MENU},
        {"a full-window hot menu seen from a pane", [] { hotAction(&txtA, 1); }, SPLIT_LEFT_WINDOW, EXPRESS_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a world of its own, as a hot menu registered by an earlier case would
        // change which menu the next one opens.
        fresh();
        c.setUp();
        setS32("CVAS", c.pane);
        // The registration and the new pane must have reached the task before the key does. The
        // mailboxes are emptied after that, so the lists compared below come from the key press
        // alone.
        settle();
        clearMailboxes();
        EXPECT_EQ(press(KEY_MENU), GOOD);
        EXPECT_EQ(s_tMenu.eActiveMenu, c.opened);
        EXPECT_EQ(fetchU32("CMNU"), (U32)c.opened);
        // The same keys are taken whichever menu opens. In these strings a plus marks a key or
        // layer taken and a minus one given back.
        EXPECT_EQ(keyMails(), (Lines{"+FB8A 5", "+10 5"}));
        if (c.opened == EXPRESS_MENU) {
            EXPECT_EQ(layerMails(), Lines{"+273"});
            EXPECT_EQ(highlighted(), "A");
        } else {
            // 273 is the hot menu's layer and 274 the main menu's. Opening the main menu takes 273
            // down first, even in these cases, where no hot menu was on show.
            EXPECT_EQ(layerMails(), (Lines{"-273", "+274"}));
            EXPECT_FALSE(s_tMenu.bMenuItemActive) << "the main menu opens on its tab bar";
        }
    }
}

TEST_F(MenuTask, MenuGoesFromTheHotMenuToTheMainMenuAndClosesIt)
{
    openHotMenuOf(3);
    // Moves to item 1, so that the remembered index checked below differs from the 0 the menu
    // opened with.
    ASSERT_EQ(tap(CURSOR_SOUTH), GOOD);
    ASSERT_EQ(press(KEY_MENU), GOOD);
    EXPECT_EQ(fetchU32("CMNU"), (U32)MAIN_MENU);
    EXPECT_EQ(layerMails(), (Lines{"-273", "+274"}));
    EXPECT_TRUE(keyMails().empty()) << "the keys stay taken";
    EXPECT_EQ(s_tMenu.aHotMenus[0].lastUsedMenuItem, 1);

    ASSERT_EQ(press(KEY_MENU), GOOD);
    EXPECT_EQ(fetchU32("CMNU"), (U32)NO_MENU);
    // No confirmation of the menus' own was shown: the box of another task
    // on its layer stays.
    EXPECT_EQ(layerMails(), (Lines{"-275", "-274", "-273"}));
    // EXIT is missing from this release because a closed menu keeps it a little longer; its own
    // release follows as a separate mail.
    EXPECT_EQ(keyMails(), Lines{"-FB92"});

    // Opened again, the hot menu shows the item it last showed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The half second outlasts the 400 ms for which EXIT is kept, so its late release is already
    // in the mailbox and is thrown away here.
    clearMailboxes();
    ASSERT_EQ(press(KEY_MENU), GOOD);
    EXPECT_EQ(highlighted(), "n1");
}

TEST_F(MenuTask, InfoMenuListsOnlyTheItemsAskedFor)
{
    U_MENU_bRegisterInfoMenu(&txtInfo);
    // The first letter serves as the priority: 'A' is 65, 'B' 66 and 'C' 67, so the items sort
    // alphabetically.
    for (const TEXT_TABLE* p : {&txtA, &txtB, &txtC})
        U_MENU_bRegisterInfoActionMenu(p, &txtInfo, prio((*p)[0][0]), vAction, FALSE, M_BASIC);
    settle();
    const TEXT_TABLE* const asked[] = {&txtA, &txtC};
    U_MENU_ActivateInfoMenu(&txtInfo, asked, 2);
    settle();
    EXPECT_EQ(fetchU32("CMNU"), (U32)INFO_MENU);
    EXPECT_EQ(visible(), (Lines{"A", "C"}));
    EXPECT_EQ(layerMails(), Lines{"+275"});
    EXPECT_EQ(keyMails(), (Lines{"+FB8A 5", "+10 5"}));
    // The bottom is the index of the last row shown: two items give 1, although three are
    // registered.
    EXPECT_EQ(s_tMenu.s32BottomInfoMenuItem, 1);

    // Titles that are not in the menu leave no rows behind.
    fresh();
    U_MENU_bRegisterInfoMenu(&txtInfo);
    for (const TEXT_TABLE* p : {&txtA, &txtB, &txtC})
        U_MENU_bRegisterInfoActionMenu(p, &txtInfo, prio((*p)[0][0]), vAction, FALSE, M_BASIC);
    const TEXT_TABLE* const withUnknown[] = {&txtA, &txtX, &txtD, &txtC};
    // Four titles are asked for, but X and D were not registered in this menu. Two rows remain, so
    // the bottom must be 1; a bottom taken from the number asked for would be 3 and point past the
    // list.
    U_MENU_ActivateInfoMenu(&txtInfo, withUnknown, 4);
    settle();
    EXPECT_EQ(visible(), (Lines{"A", "C"}));
    EXPECT_EQ(s_tMenu.s32BottomInfoMenuItem, 1);
}

TEST_F(MenuTask, InfoMenuThatIsNotRegisteredDoesNotOpen)
{
    const TEXT_TABLE* const asked[] = {&txtA};
    // The request must be refused before a key or a layer is taken. Otherwise the task would hold
    // keys with no open menu whose closing gives them back.
    U_MENU_ActivateInfoMenu(&txtInfo, asked, 1);
    settle();
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    EXPECT_EQ(fetchU32("CMNU"), (U32)NO_MENU);
    EXPECT_TRUE(keyMails().empty());
    EXPECT_TRUE(layerMails().empty());
}

TEST_F(MenuTask, RegistrationOrUserLevelChangeKeepsTheSameItemHighlighted)
{
    // The kept level has to be in the store before the command, which derives the running level
    // "CUSR" from it. C needs M_ADVANCED and would be missing from the list at a lower level.
    setU32("SUSR", M_ADVANCED);
    command(CMD_ID_RUN_SYSTEM); // from here on the task follows "CUSR"
    hotAction(&txtB, 20);
    hotAction(&txtC, 30, VIEW, FALSE, M_ADVANCED);
    hotAction(&txtD, 40);
    settle();
    ASSERT_EQ(press(KEY_MENU), GOOD);
    tap(CURSOR_SOUTH);
    tap(CURSOR_SOUTH);
    ASSERT_EQ(highlighted(), "D");

    // A sorts before the others and moves D from index 2 to index 3; hiding C at the basic level
    // moves it back to 2. A highlight kept by index would land on C after the first change, so the
    // task has to follow the item.
    hotAction(&txtA, 10);
    settle();
    EXPECT_EQ(visible(), (Lines{"A", "B", "C", "D"}));
    EXPECT_EQ(highlighted(), "D");

    setU32("CUSR", M_BASIC);
    settle();
    EXPECT_EQ(visible(), (Lines{"A", "B", "D"}));
    EXPECT_EQ(highlighted(), "D");
}

// ---- Closing and the EXIT key ----

TEST_F(MenuTask, ClosingKeepsExitFor400MsAndSwallowsExitPressesMeanwhile)
{
    openHotMenuOf(2);
    ASSERT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    EXPECT_EQ(keyMails(), Lines{"-FB92"});
    const auto closed = std::chrono::steady_clock::now();

    // Presses during the hold get no response at all and do not end it. They are meant for the
    // menu that has just closed and must not reach whatever lies beneath it.
    EXPECT_EQ(press(KEY_EXIT), NOTHING);
    EXPECT_EQ(press(KEY_EXIT), NOTHING);
    EXPECT_TRUE(keyMails().empty());

    ASSERT_TRUE(waitForMail(KEYBOARD_MAILBOX, 2000));
    // The time was noted after the press had returned, a little later than the task began its 400
    // ms. The limit of 380 ms allows for that difference.
    EXPECT_GE(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(380));
    EXPECT_EQ(keyMails(), Lines{"-8"});
}

TEST_F(MenuTask, ClosingAgainWhileExitIsKeptLetsItGoAtOnce)
{
    openHotMenuOf(2);
    ASSERT_EQ(press(KEY_EXIT), GOOD);
    // Reading the mails also removes them; this drops the "-FB92" of the closing so that the next
    // check sees the release of EXIT alone.
    keyMails();
    U_MENU_vClearMenus();
    settle();
    EXPECT_EQ(keyMails(), Lines{"-8"});
    // Waits past the end of the hold that was cut short. If its timer were still running, a second
    // "-8" would arrive in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(keyMails().empty()) << "EXIT is let go once";
}

TEST_F(MenuTask, AnotherKeyEndsTheExitHoldAndOpeningTakesTheKeysOnce)
{
    openHotMenuOf(2);
    ASSERT_EQ(press(KEY_EXIT), GOOD);
    keyMails();
    ASSERT_EQ(press(KEY_MENU), GOOD);
    // The order matters: EXIT is let go before the new menu takes its keys. The other way round,
    // the release would undo the registration just made.
    EXPECT_EQ(keyMails(), (Lines{"-8", "+FB8A 5", "+10 5"}));
    // A timer left over from the first closing would send its "-8" in this time and take EXIT away
    // from the menu that is now open.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(keyMails().empty());

    // An info menu opened over the hot menu registers no key twice: one
    // release gives every key back.
    U_MENU_bRegisterInfoMenu(&txtInfo);
    U_MENU_bRegisterInfoActionMenu(&txtA, &txtInfo, prio(1), vAction, FALSE, M_BASIC);
    const TEXT_TABLE* const asked[] = {&txtA};
    U_MENU_ActivateInfoMenu(&txtInfo, asked, 1);
    settle();
    EXPECT_EQ(s_tMenu.eActiveMenu, INFO_MENU);
    EXPECT_TRUE(keyMails().empty());
}

TEST_F(MenuTask, ClosingFromAnotherTaskLetsExitGoAtOnce)
{
    openHotMenuOf(2);
    T_MENU_vRemoveMenus(); // in the test's thread
    // There is no settle() before this check, so both releases must have been mailed before the
    // call returned. Called from outside the task, the closing does not use the 400 ms hold.
    EXPECT_EQ(keyMails(), (Lines{"-FB92", "-8"}));
    EXPECT_EQ(fetchU32("CMNU"), (U32)NO_MENU);
}

// ---- Keys ----

TEST_F(MenuTask, EastAndWestWaitHalfASecondAfterOpeningOrAVerticalMove)
{
    defineU32("TSLD", 5, D_UNKNOWN);
    U_MENU_bRegisterHotSliderMenu(&txtA, nullptr, prio(1), FCID("TSLD"), aLimits0to100, nullptr, nullptr, nullptr,
                                  M_BASIC, VIEW, SPLIT_FULL_WINDOW);
    hotAction(&txtB, 2);
    settle();
    press(KEY_MENU);
    MENU_ITEM* pSlider = pHighlightedItem();
    ASSERT_NE(pSlider, nullptr);
    // The slider is highlighted, but the half second since the opening has not passed, so the key
    // is answered silently and the value stays 5. settle() lets the task handle its mail, while
    // letSettle() lets this waiting time run out.
    EXPECT_EQ(tap(CURSOR_EAST), SILENT_SLIDER);
    EXPECT_EQ(pSlider->unitsValue.u32Val, 5u);
    letSettle();
    EXPECT_EQ(tap(CURSOR_EAST), GOOD_SLIDER);
    EXPECT_EQ(pSlider->unitsValue.u32Val, 6u);
    EXPECT_EQ(fetchU32("TSLD"), 6u);

    // The two moves end on the slider again, so the highlight is as before; what they change is
    // the time of the last vertical move, which starts the wait anew.
    tap(CURSOR_SOUTH);
    tap(CURSOR_NORTH);
    EXPECT_EQ(tap(CURSOR_WEST), SILENT_SLIDER) << "too soon after the vertical move";
    letSettle();
    EXPECT_EQ(tap(CURSOR_WEST), GOOD_SLIDER);
    EXPECT_EQ(fetchU32("TSLD"), 5u);
}

TEST_F(MenuTask, HeldCursorStepsOncePerEventUntilCount20ThenCountLess19)
{
    defineU32("TSLD", 10, D_UNKNOWN);
    U_MENU_bRegisterHotSliderMenu(&txtA, nullptr, prio(1), FCID("TSLD"), aLimits0to100, nullptr, nullptr, nullptr,
                                  M_BASIC, VIEW, SPLIT_FULL_WINDOW);
    settle();
    press(KEY_MENU);
    letSettle();
    MENU_ITEM* pSlider = pHighlightedItem();
    ASSERT_NE(pSlider, nullptr);
    struct Step {
        U32 count;
        U32 value;
        Response response;
    };
    // From 10, counts 1, 2 and 19 each add 1, giving 13. Count 20 adds 20 - 19 = 1 and gives 14;
    // count 25 adds 6 and gives 20. Count 100 would add 81 and reach 101, so the value is cut to
    // 100. At the limit the next event changes nothing and is answered as bad. Only the first
    // count gets the audible good response.
    const Step steps[] = {
        {1, 11, GOOD_SLIDER}, {2, 12, SILENT_SLIDER}, {19, 13, SILENT_SLIDER},
        {20, 14, SILENT_SLIDER}, {25, 20, SILENT_SLIDER}, {100, 100, SILENT_SLIDER},
        {101, 100, BAD_SLIDER},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(cursor(CURSOR_EAST, s.count), s.response) << "count " << s.count;
        EXPECT_EQ(pSlider->unitsValue.u32Val, s.value) << "count " << s.count;
    }
    // The shown item already holds 100 while the store still holds 10: the slider works on its own
    // value until the key is released.
    EXPECT_EQ(fetchU32("TSLD"), 10u) << "nothing written while the key is held";
    release();
    EXPECT_EQ(fetchU32("TSLD"), 100u);
}

TEST_F(MenuTask, SliderWritesOnReleaseOrTurnImmediateSliderOnEveryEvent)
{
    constexpr MBOX WATCHER = 60;
    struct Case {
        bool bImmediate;
        std::vector<CURSOR_POSITION> events; // CURSOR_UP: the release
        int writes;
        U32 stored;
    };
    // Three steps east make 11, 12, 13 and one write at the release. With a turn, 12 is written
    // when the direction changes and 11 at the release, which makes two. The immediate slider
    // writes 11, 12 and 13 as they come and 13 once more at the release, which makes four.
    const Case cases[] = {
        {false, {CURSOR_EAST, CURSOR_EAST, CURSOR_EAST, CURSOR_UP}, 1, 13},
        {false, {CURSOR_EAST, CURSOR_EAST, CURSOR_WEST, CURSOR_UP}, 2, 11},
        {true, {CURSOR_EAST, CURSOR_EAST, CURSOR_EAST, CURSOR_UP}, 4, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bImmediate ? "immediate" : "slider");
        fresh();
        defineU32("TSLD", 10, D_UNKNOWN);
        if (c.bImmediate)
            U_MENU_bRegisterHotImmediateSliderMenu(&txtA, nullptr, prio(1), FCID("TSLD"), aLimits0to100, nullptr,
                                                   nullptr, nullptr, M_BASIC, VIEW, SPLIT_FULL_WINDOW);
        else
            U_MENU_bRegisterHotSliderMenu(&txtA, nullptr, prio(1), FCID("TSLD"), aLimits0to100, nullptr, nullptr,
                                          nullptr, M_BASIC, VIEW, SPLIT_FULL_WINDOW);
        settle();
        press(KEY_MENU);
        letSettle();
        // The watcher is registered after the set-up and the opening, so its mails stand for the
        // writes caused by the cursor events.
        H_DATABASE_bRegisterForDataWithConditions(FCID("TSLD"), WATCHER, FALSE, FALSE, TRUE);
        // The count goes on rising across a turn, as for one held key. It stays below 20 here, so
        // each event is a step of 1.
        U32 u32Count = 0;
        for (CURSOR_POSITION e : c.events) {
            if (e == CURSOR_UP)
                release();
            else
                cursor(e, ++u32Count);
        }
        H_DATABASE_vUnregisterMailbox(FCID("TSLD"), WATCHER);
        EXPECT_EQ((int)drain(WATCHER).size(), c.writes);
        EXPECT_EQ(fetchU32("TSLD"), c.stored);
    }
}

TEST_F(MenuTask, NorthOnTheFirstOfTwelveItemsWrapsToTheLast)
{
    openHotMenuOf(12);
    EXPECT_EQ(window(), (Window{0, 0, 8}));
    EXPECT_EQ(tap(CURSOR_NORTH), GOOD);
    EXPECT_EQ(window(), (Window{11, 3, 11}));
    EXPECT_EQ(tap(CURSOR_SOUTH), GOOD);
    EXPECT_EQ(window(), (Window{0, 0, 8}));
    // Eight of these steps stay within rows 0-8. The ninth reaches index 9, below the window, and
    // pulls it down to rows 1-9.
    for (int i = 0; i < 9; ++i)
        tap(CURSOR_SOUTH);
    EXPECT_EQ(window(), (Window{9, 1, 9})) << "the window scrolls by one";
}

TEST_F(MenuTask, QuickSetupMenuScrollsThreeRows)
{
    const U32 values[2] = {0, 1};
    // Both choices show the same text because this test looks at the rows and not at the selected
    // values.
    const TEXT_TABLE* const choices[2] = {&txtOff, &txtOff};
    for (int i = 0; i < 5; ++i)
        U_MENU_bRegisterQuickSelectorMenu(&s_names[i], prio(i), FCID("TSEL"), 2, choices, values, M_BASIC);
    settle();
    T_MENU_vActivateQuickMenu();
    EXPECT_EQ(fetchU32("CMNU"), (U32)QUICK_SETUP_MENU);
    EXPECT_EQ(keyMails(), (Lines{"+FFEE 11", "+10 5"}));
    EXPECT_EQ(layerMails(), Lines{"+329"});
    // Three steps south go from 0 to 3 and scroll the window to rows 1-3. Two steps north bring
    // the highlight to 1 without scrolling, as 1 is still the top row. The next step north must
    // then scroll, and the one after that wraps from 0 to 4.
    for (CURSOR_POSITION d : {CURSOR_SOUTH, CURSOR_SOUTH, CURSOR_SOUTH, CURSOR_NORTH, CURSOR_NORTH})
        tap(d);
    ASSERT_EQ(window(), (Window{1, 1, 3}));
    EXPECT_EQ(tap(CURSOR_NORTH), GOOD);
    EXPECT_EQ(window(), (Window{0, 0, 2}));
    EXPECT_EQ(tap(CURSOR_NORTH), GOOD);
    EXPECT_EQ(window(), (Window{4, 2, 4}));

    // EXIT leaves the start-up quick setup; with no start-up task to do it,
    // its keys and layer go here.
    EXPECT_EQ(press(KEY_MENU), SILENT);
    EXPECT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    EXPECT_EQ(keyMails(), Lines{"-FFFE"});
    EXPECT_EQ(layerMails(), Lines{"-329"});
}

// The first tab with a sub-menu item "A" whose one choice opens sub menu 0,
// which holds the confirmed actions "B" and "C".
void mainMenuWithSubMenu()
{
    // The arrays are static because they must outlast this helper, which returns before the item
    // that refers to them is used.
    static const TEXT_TABLE* const choices[1] = {&txtX};
    static const TEXT_TABLE* const subs[1] = {&s_subNames[0]};
    U_MENU_bRegisterTab(&txtTab, ALARM_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainSubMenu(&txtA, &txtTab, prio(1), choices, subs, nullptr, 1, M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&txtB, &s_subNames[0], nullptr, prio(1), vAction, TRUE, M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&txtC, &s_subNames[0], nullptr, prio(2), vAction, TRUE, M_BASIC);
    settle();
}

TEST_F(MenuTask, ExitStepsBackConfirmationFirstThenTheLevel)
{
    mainMenuWithSubMenu();
    ASSERT_EQ(press(KEY_MENU), GOOD);
    drawMainMenu(); // the first drawing lists the tab
    // The main menu opens on its tab bar, and SOUTH moves from there to the first item of the tab.
    // As a vertical move it also starts the half-second wait, hence the letSettle() before EAST.
    ASSERT_EQ(tap(CURSOR_SOUTH), GOOD);
    ASSERT_EQ(highlighted(), "A");
    letSettle();
    // The item has a single choice, so one EAST opens its sub menu directly, without a choice list
    // in between.
    tap(CURSOR_EAST);
    ASSERT_EQ(fetchU32("CMNU"), (U32)MAIN_SUB_MENU);
    EXPECT_EQ(visible(), (Lines{"B", "C"}));
    // C is chosen rather than the first item, so that the check after EXIT can tell a kept
    // highlight from one reset to the top.
    tap(CURSOR_SOUTH);
    letSettle();
    clearMailboxes();
    s_nActions = 0;
    // EAST on a confirmed action only puts up the confirmation, on layer 293; the action has not
    // run yet.
    EXPECT_EQ(tap(CURSOR_EAST), SILENT);
    EXPECT_EQ(layerMails(), Lines{"+293"});
    EXPECT_EQ(tap(CURSOR_NORTH), BAD) << "the confirmation holds the highlight";

    // EXIT undoes one step at a time: first the confirmation, then the sub menu, then the item
    // list, and last the main menu itself.
    EXPECT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_EQ(layerMails(), Lines{"-293"});
    EXPECT_EQ(fetchU32("CMNU"), (U32)MAIN_SUB_MENU);
    EXPECT_EQ(highlighted(), "C");
    EXPECT_EQ(s_nActions, 0);

    EXPECT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_EQ(fetchU32("CMNU"), (U32)MAIN_MENU);
    EXPECT_EQ(layerMails(), Lines{"-275"});
    EXPECT_EQ(highlighted(), "A");

    EXPECT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_FALSE(s_tMenu.bMenuItemActive) << "back on the tab bar";
    EXPECT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_EQ(fetchU32("CMNU"), (U32)NO_MENU);
}

TEST_F(MenuTask, ConfirmedActionRunsOnTheSecondEast)
{
    mainMenuWithSubMenu();
    press(KEY_MENU);
    drawMainMenu();
    tap(CURSOR_SOUTH);
    letSettle();
    tap(CURSOR_EAST);
    s_nActions = 0;
    tap(CURSOR_EAST);
    EXPECT_EQ(s_nActions, 0);
    EXPECT_TRUE(s_tMenu.bConfirmActive);
    tap(CURSOR_EAST);
    EXPECT_EQ(s_nActions, 1);
    EXPECT_FALSE(s_tMenu.bConfirmActive);
    // Asks for the confirmation a second time. The first WEST cancels it; the second has nothing
    // left to cancel and is refused. The count stays at 1 throughout.
    tap(CURSOR_EAST);
    EXPECT_EQ(tap(CURSOR_WEST), GOOD) << "west cancels";
    EXPECT_EQ(tap(CURSOR_WEST), BAD);
    EXPECT_EQ(s_nActions, 1);
}

TEST_F(MenuTask, FifthSubMenuLevelIsRefused)
{
    // Sub menu i holds one sub-menu item that opens sub menu i + 1.
    static const TEXT_TABLE* const choices[1] = {&txtX};
    // next[0] belongs to the item A in the tab, and next[i + 1] to the item in sub menu i, so the
    // last one used is next[5].
    static const TEXT_TABLE* const next[6][1] = {{&s_subNames[0]}, {&s_subNames[1]}, {&s_subNames[2]},
                                                 {&s_subNames[3]}, {&s_subNames[4]}, {&s_subNames[5]}};
    U_MENU_bRegisterTab(&txtTab, ALARM_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainSubMenu(&txtA, &txtTab, prio(1), choices, next[0], nullptr, 1, M_BASIC);
    for (int i = 0; i < 5; ++i)
        U_MENU_bRegisterSubMenuSubMenu(&s_names[i], &s_subNames[i], nullptr, prio(1), choices, next[i + 1],
                                       nullptr, 1, M_BASIC);
    // Gives the last link of the chain a target as well. With every sub menu filled, the refusal
    // below comes from the depth and not from an empty or unknown menu.
    U_MENU_bRegisterSubMenuActionMenu(&txtB, &s_subNames[5], nullptr, prio(1), vAction, FALSE, M_BASIC);
    settle();
    press(KEY_MENU);
    drawMainMenu();
    tap(CURSOR_SOUTH);
    letSettle();
    const ACTIVE_MENU levels[] = {MAIN_SUB_MENU, MAIN_SUB_MENU_1, MAIN_SUB_MENU_2, MAIN_SUB_MENU_3};
    // A leads to sub menu 0 at level 1, n0 to level 2, n1 to level 3 and n2 to level 4. The item
    // then highlighted is n3, and its EAST would be the fifth level.
    for (ACTIVE_MENU expected : levels) {
        tap(CURSOR_EAST);
        EXPECT_EQ(fetchU32("CMNU"), (U32)expected);
    }
    EXPECT_EQ(s_tMenu.s32MenuLevel, 4);
    EXPECT_EQ(tap(CURSOR_EAST), BAD);
    EXPECT_EQ(s_tMenu.s32MenuLevel, 4);
    EXPECT_EQ(fetchU32("CMNU"), (U32)MAIN_SUB_MENU_3);
    EXPECT_EQ(highlighted(), "n3");
    // And the way back goes through every level.
    for (ACTIVE_MENU expected : {MAIN_SUB_MENU_2, MAIN_SUB_MENU_1, MAIN_SUB_MENU, MAIN_MENU}) {
        press(KEY_EXIT);
        EXPECT_EQ(fetchU32("CMNU"), (U32)expected);
    }
}

TEST_F(MenuTask, MenuKeyByOpenMenu)
{
    struct Case {
        const char* name;
        void (*open)();
        Response response;
        ACTIVE_MENU after;
    };
    const Case cases[] = {
        {"info menu",
         [] {
             U_MENU_bRegisterInfoMenu(&txtInfo);
             U_MENU_bRegisterInfoActionMenu(&txtA, &txtInfo, prio(1), vAction, FALSE, M_BASIC);
             static const TEXT_TABLE* const asked[] = {&txtA};
             U_MENU_ActivateInfoMenu(&txtInfo, asked, 1);
             settle();
         },
         BAD, INFO_MENU},
        {"quick setup",
         [] {
             static const U32 values[1] = {0};
             static const TEXT_TABLE* const choices[1] = {&txtOff};
             U_MENU_bRegisterQuickSelectorMenu(&txtA, prio(1), FCID("TSEL"), 1, choices, values, M_BASIC);
             settle();
             T_MENU_vActivateQuickMenu();
         },
         SILENT, QUICK_SETUP_MENU},
        {"hot menu asking for a confirmation",
         [] {
             // The item asks for a confirmation, which the EAST below puts up. MENU then closes
             // everything, whereas from a hot menu without an open confirmation it goes on to the
             // main menu.
             hotAction(&txtA, 1, VIEW, TRUE);
             settle();
             press(KEY_MENU);
             letSettle();
             tap(CURSOR_EAST);
         },
         GOOD, NO_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.open();
        EXPECT_EQ(press(KEY_MENU), c.response);
        EXPECT_EQ(s_tMenu.eActiveMenu, c.after);
    }
}

TEST_F(MenuTask, GotoOnAGoToItemOfAnInfoMenuStartsNavigationAndClearsTheMenus)
{
    // Static storage keeps the installed table valid after the test body has ended, and the
    // assignment below clears it for a repeated run.
    static UI_NAV_CALLS nav;
    nav = {};
    nav.pfnGoToWaypoint = vGoTo;
    T_UI_UPCALLS_vInstallNav(&nav);
    U_MENU_bRegisterInfoMenu(&txtInfo);
    U_MENU_bRegisterInfoActionMenu(&txtA, &txtInfo, prio(100), vAction, FALSE, M_BASIC);
    // Apart from its title, B differs from A only in its priority. That value is what makes the
    // GOTO key act on the item: it calls the installed pfnGoToWaypoint and not the item's own
    // vAction.
    U_MENU_bRegisterInfoActionMenu(&txtB, &txtInfo, MENU_GO_TO_WAYPOINT, vAction, FALSE, M_BASIC);
    const TEXT_TABLE* const asked[] = {&txtA, &txtB};
    U_MENU_ActivateInfoMenu(&txtInfo, asked, 2);
    settle();
    ASSERT_EQ(highlighted(), "A");
    EXPECT_EQ(press(KEY_GOTO), BAD);
    EXPECT_EQ(s_nGoTos, 0);
    tap(CURSOR_SOUTH);
    ASSERT_EQ(highlighted(), "B");
    const Response r = press(KEY_GOTO);
    EXPECT_FALSE(r.bad);
    EXPECT_EQ(s_nGoTos, 1);
    settle(); // the clearing request mailed to the task
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    EXPECT_EQ(fetchU32("CMNU"), (U32)NO_MENU);
}

TEST_F(MenuTask, TabBarWithoutActiveTabsRefusesEastAndWest)
{
    U_MENU_bRegisterTab(&txtTab, SONAR_TAB_PRIORITY, nullptr, M_DIAGNOSTIC); // above the user level
    settle();
    press(KEY_MENU);
    drawMainMenu();
    letSettle();
    // With no active tab a search for the next one finds nothing, so the keys must be refused and
    // the menu left as it is.
    EXPECT_EQ(tap(CURSOR_EAST), BAD);
    EXPECT_EQ(tap(CURSOR_WEST), BAD);
    EXPECT_EQ(s_tMenu.eActiveMenu, MAIN_MENU);

    // With tabs, east and west go round the active ones.
    U_MENU_bRegisterTab(&txtA, ALARM_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterTab(&txtB, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    settle();
    // Written directly while the task is idle after settle(), to give the round a known start. Two
    // tabs are active, so every step leads to the other one, and the Sonar tab above the user
    // level is passed over.
    s_tMenu.s32ActiveTab = ALARM_TAB_PRIORITY;
    EXPECT_EQ(tap(CURSOR_EAST), GOOD);
    EXPECT_EQ(s_tMenu.s32ActiveTab, SETUP_TAB_PRIORITY);
    EXPECT_EQ(tap(CURSOR_EAST), GOOD);
    EXPECT_EQ(s_tMenu.s32ActiveTab, ALARM_TAB_PRIORITY);
    EXPECT_EQ(tap(CURSOR_WEST), GOOD);
    EXPECT_EQ(s_tMenu.s32ActiveTab, SETUP_TAB_PRIORITY);
}

// ---- Requests and start of operation ----

TEST_F(MenuTask, RunSystemSetsTheUserLevelTakesMenuAndOffersUserMode)
{
    struct Case {
        U32 state;
        bool bKept;
        U32 kept;
        U32 level;
    };
    // In state 3 the kept level is used if there is one, and M_ADVANCED if there is none. In state
    // 6 the kept M_BASIC is ignored and the level is M_ADVANCED.
    const Case cases[] = {
        {3, true, M_BASIC, M_BASIC},
        {3, false, 0, M_ADVANCED},
        {6, true, M_BASIC, M_ADVANCED}, // point of sale
    };
    for (const Case& c : cases) {
        fresh();
        setU32("CCST", c.state);
        // Deleting the entry makes the second case a true "nothing kept"; a stored zero would
        // still count as an entry.
        H_DATABASE_vDeleteEntry(FCID("SUSR"));
        if (c.bKept)
            setU32("SUSR", c.kept);
        // The "User Mode" item goes into the Setup tab, so the tab is registered before the
        // command. Its priority is also its index in aMainMenuTabs, which the check below relies
        // on.
        U_MENU_bRegisterTab(T_MENU_pSetupTabName, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
        command(CMD_ID_RUN_SYSTEM);
        settle(); // the "User Mode" item, mailed to the task itself
        EXPECT_EQ(fetchU32("CUSR"), c.level) << "state " << c.state;
        EXPECT_EQ(keyMails(), Lines{"+4 2"});
        const MENU_ITEM* pItem = s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY].pFirstItem;
        ASSERT_NE(pItem, nullptr);
        EXPECT_STREQ((*pItem->pMenuTitle)[0], "User Mode");
        EXPECT_EQ(pItem->control, M_SELECTION_BOX);
        EXPECT_EQ(pItem->parameters.selectionBox.FourCharId, FCID("CUSR"));
    }
}

TEST_F(MenuTask, ShutdownKeepsTheUserLevelAndLetsMenuGo)
{
    // Both levels are tried, so that a shutdown storing a fixed level would fail in one of the
    // rounds.
    for (U32 level : {(U32)M_ADVANCED, (U32)M_BASIC}) {
        fresh();
        setU32("CUSR", level);
        command(CMD_ID_SHUTDOWN);
        EXPECT_EQ(fetchU32("SUSR"), level);
        const Lines mails = keyMails();
        ASSERT_FALSE(mails.empty());
        // Only the last mail is fixed: MENU is let go at the end, after whatever other keys are
        // released before it.
        EXPECT_EQ(mails.back(), "-4");
    }
}

TEST_F(MenuTask, HiddenMenusTakeOnlyExit)
{
    openHotMenuOf(3);
    U_MENU_vHideMenus();
    settle();
    letSettle();
    EXPECT_EQ(tap(CURSOR_SOUTH), SILENT);
    EXPECT_EQ(press(KEY_MENU), SILENT);
    // Neither key had an effect behind the silent answer: the highlight is still on the first
    // item.
    EXPECT_EQ(s_tMenu.s32ActiveMenuItemIndex, 0);
    EXPECT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    // Closing must also clear the hidden state, or the next menu would open without being seen.
    EXPECT_FALSE(s_tMenu.bMenuHidden);
}

TEST_F(MenuTask, LongViewPressOpensTheViewsHotMenuOverAnOpenMenu)
{
    hotAction(&txtA, 1);
    hotAction(&txtB, 1, OTHER_VIEW);
    settle();
    press(KEY_MENU);
    keyMails();
    layerMails();
    T_MENU_vActivateSpecifiedHotMenu(OTHER_VIEW); // in the keyboard task's thread
    EXPECT_EQ(s_tMenu.eActiveMenu, EXPRESS_MENU);
    EXPECT_EQ(highlighted(), "B");
    EXPECT_EQ(keyMails(), (Lines{"-A", "+A 5"}));
    // The layers of the old menus are taken down before 273 is put up again. In the opposite order
    // the removal would hide the menu just opened.
    EXPECT_EQ(layerMails(), (Lines{"-275", "-274", "-273", "+273"}));

    // A view without a hot menu leaves the menus closed, no key kept.
    T_MENU_vActivateSpecifiedHotMenu(42);
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    EXPECT_EQ(fetchU32("CMNU"), (U32)NO_MENU);
    EXPECT_EQ(keyMails(), (Lines{"-A", "-FB90"}));
}

} // namespace

namespace {

// ---- Other tasks' requests ----

std::atomic<int> s_nGroupShutdowns{0};
void vGroupShutdown(void) { ++s_nGroupShutdowns; }
std::atomic<int> s_nExits{0};
void vExitHandler(void) { ++s_nExits; }

TEST_F(MenuTask, FloatingMenuOpensWithItemsAndHandsGotoAndExitToItsOwner)
{
    // Registers the menu with the owner's handlers for GOTO and EXIT but without items, so the
    // first request to open it has to be dropped.
    U_MENU_bRegisterFloatingMenu(&txtX, vGoTo, vExitHandler, FALSE, nullptr);
    U_MENU_ActivateFloatingMenu(&txtX);
    settle();
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU) << "a floating menu without items does not open";

    U_MENU_bRegisterFloatingMenuActionExtItem(&txtX, &txtA, nullptr, FALSE, FALSE, prio(1), vAction, FALSE,
                                              M_BASIC);
    U_MENU_ActivateFloatingMenu(&txtX);
    settle();
    EXPECT_EQ(fetchU32("CMNU"), (U32)FLOATING_MENU);
    EXPECT_EQ(visible(), Lines{"A"});
    // The mails were not read after the refused opening, so this exact list also shows that the
    // refusal took no keys; the layer check below does the same for layers.
    EXPECT_EQ(keyMails(), (Lines{"+FB8A 5", "+10 5"}));
    EXPECT_EQ(layerMails(), Lines{"+275"});
    s_nGoTos = 0;
    s_nExits = 0;
    // The owner's handler is called although A has an ordinary priority. In an info menu the same
    // key depends on the highlighted item.
    press(KEY_GOTO);
    EXPECT_EQ(s_nGoTos, 1);
    EXPECT_EQ(press(KEY_MENU), BAD);
    EXPECT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    EXPECT_EQ(s_nExits, 1);
}

TEST_F(MenuTask, SingleCentredMenuIsMadeFromARegisteredItemFoundByName)
{
    // The stored 2 is the second of the values {1, 2}, so the selector shows the second choice,
    // "C".
    defineU32("TSEL", 2, D_UNKNOWN);
    static const TEXT_TABLE* const choices[2] = {&txtB, &txtC};
    static const U32 values[2] = {1, 2};
    U_MENU_bRegisterHotSelectorMenu(&txtA, nullptr, prio(1), FCID("TSEL"), 2, choices, values, M_BASIC, VIEW,
                                    SPLIT_FULL_WINDOW);
    U_MENU_vActivateSingleCenteredMenu(&txtD, VIEW, TRUE, FALSE, nullptr);
    settle();
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU) << "no item of that name";

    U_MENU_vActivateSingleCenteredMenu(&txtA, VIEW, FALSE, TRUE, nullptr);
    settle();
    EXPECT_EQ(fetchU32("CMNU"), (U32)SINGLE_CENTERED_MENU);
    EXPECT_TRUE(layerMails().empty()) << "not shown";
    ASSERT_NE(pHighlightedItem(), nullptr);
    // The opened item must be a separate object, so that what the single menu changes in it does
    // not alter the item still listed in the hot menu.
    EXPECT_NE(pHighlightedItem(), s_tMenu.aHotMenus[0].pFirstItem) << "a copy";
    EXPECT_STREQ(pHighlightedItem()->value_string, "C");
    EXPECT_TRUE(s_tMenu.bLoopSelections);

    T_MENU_vDoRemoveSingleCenteredMenu();
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    EXPECT_EQ(keyMails(), Lines{}) << "it held no keys";
}

TEST_F(MenuTask, ClearRequestClosesTheMenusAndTheGroupManagersScreens)
{
    static UI_NAV_CALLS nav;
    nav = {};
    nav.pfnNavGroupShutdown = vGroupShutdown;
    T_UI_UPCALLS_vInstallNav(&nav);
    openHotMenuOf(2);
    U_MENU_vClearMenus();
    settle();
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
    EXPECT_EQ(s_nGroupShutdowns, 1);
    // No menu is open any more, yet the group manager must be told again, because its own screens
    // may be open without the menu task holding a menu.
    U_MENU_vClearMenus();
    settle();
    EXPECT_EQ(s_nGroupShutdowns, 2) << "told on every request";
}

TEST_F(MenuTask, FactoryResetSelectsTheFirstActiveTabAndTheAdvancedLevel)
{
    U_MENU_bRegisterTab(&txtA, SONAR_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterTab(&txtB, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    settle();
    // Selects the tab that is not first, so the reset has something to change; of the two active
    // tabs Sonar comes first.
    s_tMenu.s32ActiveTab = SETUP_TAB_PRIORITY;
    setU32("CUSR", M_BASIC);
    openHotMenuOf(1);
    command(CMD_ID_RESET_POS);
    EXPECT_EQ(s_tMenu.s32ActiveTab, SONAR_TAB_PRIORITY);
    EXPECT_EQ(fetchU32("CUSR"), (U32)M_ADVANCED);
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);

    // The start-up quick setup stays open.
    static const U32 values[1] = {0};
    static const TEXT_TABLE* const choices[1] = {&txtOff};
    U_MENU_bRegisterQuickSelectorMenu(&txtC, prio(1), FCID("TSEL"), 1, choices, values, M_BASIC);
    settle();
    // The same command that closed the hot menu above must leave this menu open.
    T_MENU_vActivateQuickMenu();
    command(CMD_ID_RESET_POS);
    EXPECT_EQ(s_tMenu.eActiveMenu, QUICK_SETUP_MENU);
}

TEST_F(MenuTask, ViewChangeWhileAHotMenuIsOpenShowsTheNewViewsHotMenu)
{
    hotAction(&txtA, 1);
    hotAction(&txtB, 1, OTHER_VIEW);
    hotAction(&txtC, 2, OTHER_VIEW);
    settle();
    press(KEY_MENU);
    ASSERT_EQ(visible(), Lines{"A"});
    setS32("CVEW", OTHER_VIEW);
    settle();
    EXPECT_EQ(visible(), (Lines{"B", "C"}));
    EXPECT_EQ(highlighted(), "B");
    // The new view's menu must appear as a whole list and not as the single row shown after a
    // value change.
    EXPECT_TRUE(s_tMenu.bShowMenuList);
}

TEST_F(MenuTask, RadarSubMenusOpenOnlyWithTheRadarsConsent)
{
    // The flags and counters are static because the lambdas below are installed as plain function
    // pointers and cannot capture locals.
    static std::atomic<bool> bRadarShown{false};
    static std::atomic<bool> bTuneAllowed{false};
    static std::atomic<int> nNotes{0};
    static std::atomic<int> nManualTunes{0};
    static const TEXT_TABLE* const names[3] = {&s_subNames[0], &s_subNames[1], &s_subNames[2]};
    static const TEXT_TABLE* const choices[3] = {&txtB, &txtC, &txtD};
    static UI_RADAR_CALLS radar;
    radar = {};
    radar.pRadarInstallation = &s_subNames[0];
    radar.pRadarManualTune = &s_subNames[1];
    radar.pRadarTune = &s_subNames[2];
    radar.pfnIsMyRadarView = [](LAYER_ID view, SPLIT_WINDOW_TYPE pane) -> BOOLEAN {
        return view == UNKNOWN_SPLIT && pane == UNKNOWN_SPLIT && bRadarShown;
    };
    radar.pfnHandleManualTune = [] { ++nManualTunes; };
    radar.pfnHandleTune = []() -> BOOLEAN { return bTuneAllowed; };
    T_UI_UPCALLS_vInstallRadar(&radar);
    static UI_NAV_CALLS nav;
    nav = {};
    // Only a note with this exact text and a time-out of 5 is counted, so a different message
    // shows up as a missing one.
    nav.pfnNavNote = [](const TEXT_TABLE* pText, U32 u32TimeOut) {
        if (u32TimeOut == 5 && strcmp((*pText)[0],
                                      "Change to a radar view before adjusting the installation settings") == 0)
            ++nNotes;
    };
    T_UI_UPCALLS_vInstallNav(&nav);
    U_MENU_bRegisterHotSubMenu(&txtA, nullptr, prio(1), choices, names, nullptr, 3, M_BASIC, VIEW,
                               SPLIT_FULL_WINDOW);
    // Every sub menu gets an item, so a refusal below is the radar's decision and not the result
    // of an empty menu.
    for (const TEXT_TABLE* pSub : names)
        U_MENU_bRegisterSubMenuActionMenu(&txtX, pSub, nullptr, prio(1), vAction, FALSE, M_BASIC);
    settle();

    struct Case {
        const char* name;
        U32 choice;
        bool bRadar, bTune;
        bool bOpens;
        int notes, manualTunes;
    };
    const Case cases[] = {
        {"installation without a radar view", 0, false, false, false, 1, 0},
        {"installation in a radar view", 0, true, false, true, 0, 0},
        {"manual tune", 1, false, false, true, 0, 1},
        {"tune refused", 2, false, false, false, 0, 0},
        {"tune allowed", 2, false, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bRadarShown = c.bRadar;
        bTuneAllowed = c.bTune;
        nNotes = 0;
        nManualTunes = 0;
        press(KEY_MENU);
        letSettle();
        // With three choices the first EAST opens the choice list. SOUTH then moves c.choice steps
        // down from the first entry, and the second EAST opens the sub menu of the entry reached.
        tap(CURSOR_EAST); // the choice list
        for (U32 i = 0; i < c.choice; ++i)
            tap(CURSOR_SOUTH);
        letSettle();
        const Response r = tap(CURSOR_EAST);
        EXPECT_EQ(s_tMenu.eActiveMenu == EXPRESS_SUB_MENU, c.bOpens);
        if (c.choice == 0 && !c.bOpens) {
            EXPECT_TRUE(r.bad);
        }
        EXPECT_EQ(nNotes, c.notes);
        EXPECT_EQ(nManualTunes, c.manualTunes);
        T_MENU_vRemoveMenus();
        // The cases share one world, so the item is put back by hand: choice list closed and first
        // choice selected. Otherwise the SOUTH steps of the next case would start from the choice
        // left by this one.
        s_tMenu.aHotMenus[0].pFirstItem->parameters.subMenu.bIsActive = FALSE;
        s_tMenu.aHotMenus[0].pFirstItem->value.RawSlot = 0;
    }
}

TEST_F(MenuTask, InfoKeyClosesInfoMenusAndActsOnHotItemsAndCheckBoxes)
{
    static std::atomic<int> nToggles{0};
    U_MENU_bRegisterInfoMenu(&txtInfo);
    U_MENU_bRegisterInfoActionMenu(&txtA, &txtInfo, prio(1), vAction, FALSE, M_BASIC);
    static const TEXT_TABLE* const asked[] = {&txtA};
    U_MENU_ActivateInfoMenu(&txtInfo, asked, 1);
    settle();
    EXPECT_EQ(press(KEY_INFO), GOOD);
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);

    fresh();
    static const TEXT_TABLE* const subs[1] = {&s_subNames[0]};
    static const TEXT_TABLE* const choices[1] = {&txtX};
    U_MENU_bRegisterHotSubMenu(&txtA, nullptr, prio(1), choices, subs, nullptr, 1, M_BASIC, VIEW,
                               SPLIT_FULL_WINDOW);
    // The context 7 is added to the counter, so a total of 7 shows both that the handler ran once
    // and that it was given its own context.
    U_MENU_bRegisterSubMenuCheckBoxMenu(&txtB, &s_subNames[0], nullptr, prio(1), 7, nullptr,
                                        [](U32 u32Context) -> BOOLEAN {
                                            nToggles += (int)u32Context;
                                            return TRUE;
                                        },
                                        M_BASIC);
    U_MENU_bRegisterHotSubMenuActionMenu(&txtC, &s_subNames[0], nullptr, prio(2), vAction, FALSE, M_BASIC);
    settle();
    press(KEY_MENU);
    EXPECT_EQ(press(KEY_INFO), BAD) << "nothing to do on a sub-menu item";
    letSettle();
    tap(CURSOR_EAST);
    ASSERT_EQ(highlighted(), "B");
    EXPECT_EQ(press(KEY_INFO), GOOD);
    EXPECT_EQ(nToggles, 7);
    tap(CURSOR_SOUTH);
    s_nActions = 0;
    EXPECT_EQ(press(KEY_INFO), GOOD);
    EXPECT_EQ(s_nActions, 1);
}

TEST_F(MenuTask, EntryPointsForTheGroupManagerAndTheHotMenuRow)
{
    openHotMenuOf(2);
    // Announcing the group manager's screen closes the open hot menu and gives back its keys, EXIT
    // included, without the 400 ms hold.
    T_MENU_vUpdateActivateMenu(MAIN_GRP_MENU);
    EXPECT_EQ(fetchU32("CMNU"), (U32)MAIN_GRP_MENU);
    EXPECT_EQ(keyMails(), (Lines{"-FB92", "-8"}));
    EXPECT_EQ(press(KEY_MENU), SILENT) << "the group manager's screen ignores MENU";
    T_MENU_vUpdateActivateMenu(NO_MENU);
    EXPECT_EQ(fetchU32("CMNU"), (U32)NO_MENU);

    // The hot menu showing only its row after a value change is closed for
    // that row's item only.
    fresh();
    defineU32("TSLD", 5, D_UNKNOWN);
    U_MENU_bRegisterHotSliderMenu(&txtA, nullptr, prio(1), FCID("TSLD"), aLimits0to100, nullptr, nullptr, nullptr,
                                  M_BASIC, VIEW, SPLIT_FULL_WINDOW);
    settle();
    press(KEY_MENU);
    T_MENU_vRemoveHotMenuListIfActive(&txtA);
    EXPECT_EQ(s_tMenu.eActiveMenu, EXPRESS_MENU) << "the whole list is shown";
    letSettle();
    // Changing the value from 5 to 6 reduces the hot menu to the slider's row. From here on the
    // call can close it, but only with that row's title: txtB leaves it open and txtA closes it.
    tap(CURSOR_EAST);
    ASSERT_FALSE(s_tMenu.bShowMenuList);
    T_MENU_vRemoveHotMenuListIfActive(&txtB);
    EXPECT_EQ(s_tMenu.eActiveMenu, EXPRESS_MENU);
    T_MENU_vRemoveHotMenuListIfActive(&txtA);
    EXPECT_EQ(s_tMenu.eActiveMenu, NO_MENU);
}

} // namespace
