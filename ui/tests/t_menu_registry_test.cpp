// The menu registry driven as the menu task drives it: the client calls
// post their mails, the test hands each one to the registry and reads the
// menu tables. The hooks the registry leaves to the rest of the menu task
// (visible-list rebuild, display-string refresh, opening a single-centred
// menu) are recorded, and each records whether it ran under RES_MENU.
#include "ui/tests/menu_mail_world.h"

#include "kernel/l_mutex.h"
#include "ui/t_menu_private.h"

#include <string>

using namespace mw;
using namespace t_menu;

namespace {

// ---- Names ----

const TEXT_TABLE txtA = {"A"};
const TEXT_TABLE txtB = {"B"};
const TEXT_TABLE txtC = {"C"};
const TEXT_TABLE txtD = {"D"};
const TEXT_TABLE txtN1 = {"N1"};
const TEXT_TABLE txtN2 = {"N2"};
const TEXT_TABLE txtZ = {"Z"};
const TEXT_TABLE txtTabSonar = {"Sonar"};
const TEXT_TABLE txtTabSetup = {"Setup"};
const TEXT_TABLE txtTabOther = {"Other"};
const TEXT_TABLE txtChoiceA = {"Choice A"};
const TEXT_TABLE txtChoiceB = {"Choice B"};
// Choice texts, parallel to aValues. The registry is expected to keep this very address, so the
// tests compare the item's list pointer with aChoices and not the texts.
const TEXT_TABLE* const aChoices[2] = {&txtChoiceA, &txtChoiceB};
const U32 aValues[2] = {1, 2};
const MENU_LIMITS aLimits[1] = {{U_FEET, 0.0f, 10.0f, 1.0f}};

// Many distinct names with no text: only their addresses count.
TEXT_TABLE s_names[80] = {};
// Gives the address of one of 80 empty tables. Indexes from 70 up serve as names beyond the sub
// menu slots, so the array must stay larger than NUM_SUB_MENUS by at least the two such names in
// use.
const TEXT_TABLE* name(int i) { return &s_names[i]; }

// Turns a title into something a failed comparison can print. Titles are told apart by address, so
// an entry of s_names becomes its index, for example "n3" for &s_names[3], and a null title shows
// as "(null)" and does not crash the test.
std::string label(const TEXT_TABLE* p)
{
    if (p == nullptr)
        return "(null)";
    if (p >= &s_names[0] && p < &s_names[80])
        return "n" + std::to_string(p - &s_names[0]);
    // The s_names range is handled above because those tables hold no text; a table outside it
    // with a null first entry ends up here as "?".
    return (*p)[0] != nullptr ? (*p)[0] : "?";
}

const ICON iconA = {};
const ICON iconB = {};
const ICON iconC = {};

void vAction(void) {}
// A second action with the same empty body. Its address shows whether a later registration has
// replaced the function an earlier one set with vAction.
void vOtherAction(void) {}

// ---- Hooks ----

struct HookLog {
    int nRebuilds = 0;
    // One pair per refresh, holding the item and the force flag. The item is kept as a bare
    // pointer, good for comparing identity while the item is still listed.
    std::vector<std::pair<const MENU_ITEM*, BOOLEAN>> refreshes;
    // One pair per open request, holding the display flag and then the loop flag, in the order the
    // hook receives them.
    std::vector<std::pair<BOOLEAN, BOOLEAN>> opens;
    // Name found in the single-centred slot at the moment of the open call, which lets a test
    // prove that the menu was filled before it was opened.
    const TEXT_TABLE* pOpenedMenuName = nullptr;
    // Hook calls made while RES_MENU had no owner. TearDown expects zero, so each test checks the
    // locking without asking for it.
    int nUnlocked = 0;
};
HookLog g_log;

// Called first by all three hooks. It counts instead of asserting, so the hook still records its
// call and the failure is reported in TearDown.
void vNoteLock(void)
{
    if (L_MUTEX_GetOwnerTaskID(RES_MENU) == 0)
        ++g_log.nUnlocked;
}
void vRebuildHook(void)
{
    vNoteLock();
    ++g_log.nRebuilds;
}
void vRefreshHook(MENU_ITEM* pItem, BOOLEAN bForce)
{
    vNoteLock();
    g_log.refreshes.push_back({pItem, bForce});
}
void vOpenHook(BOOLEAN bDisplayMenu, BOOLEAN bLoopSelection)
{
    vNoteLock();
    g_log.opens.push_back({bDisplayMenu, bLoopSelection});
    // Read here and not in the test, because after deliver() the name would be set whichever of
    // the two steps came first.
    g_log.pOpenedMenuName = s_tMenu.aSingleCenteredMenus[0].pSingleCenteredMenuName;
}

// ---- Reading the tables ----

template <typename MENU>
std::vector<std::string> titles(const MENU& menu)
{
    // Follows the links alone and ignores the tail and the count, which wellFormed checks. The cap
    // of 200 titles ends the walk even if the list has become a ring.
    std::vector<std::string> out;
    for (const MENU_ITEM* p = menu.pFirstItem; p != nullptr && out.size() < 200; p = p->pNextMenu)
        out.push_back(label(p->pMenuTitle));
    return out;
}

// Its last item is its tail and its count is its length.
template <typename MENU>
::testing::AssertionResult wellFormed(const MENU& menu)
{
    int n = 0;
    // Stays null for an empty list, so an emptied menu passes only if its pLastItem has been set
    // back to null and its count to zero.
    const MENU_ITEM* pLast = nullptr;
    for (const MENU_ITEM* p = menu.pFirstItem; p != nullptr; p = p->pNextMenu) {
        // No list in these tests comes near 1000 items, so reaching that means the links form a
        // ring; without the limit the test would hang instead of failing.
        if (++n > 1000)
            return ::testing::AssertionFailure() << "the list does not end";
        pLast = p;
    }
    if (menu.pLastItem != pLast)
        return ::testing::AssertionFailure() << "the tail is not the last item";
    if (menu.numMenuItems != n)
        return ::testing::AssertionFailure() << "count " << menu.numMenuItems << " for " << n << " items";
    return ::testing::AssertionSuccess();
}

// Counts from zero and returns null when the list is shorter than the index, so a caller that
// dereferences the result relies on the order having been right.
template <typename MENU>
const MENU_ITEM* itemAt(const MENU& menu, int index)
{
    const MENU_ITEM* p = menu.pFirstItem;
    for (int i = 0; i < index && p != nullptr; ++i)
        p = p->pNextMenu;
    return p;
}

using Titles = std::vector<std::string>;

// Fixture that joins the two halves of the path: the helpers post mails through the client calls,
// and nothing reaches s_tMenu until deliver() runs. A test that reads the tables before deliver()
// sees the old state.
class MenuRegistry : public ::testing::Test {
protected:
    // The store and the menu task's mailbox must be in place before a client call is made. The
    // reset comes last, so the test starts with empty tables and an empty log whatever the earlier
    // steps did.
    void SetUp() override
    {
        initStoreOnce();
        publishMenuTask();
        drain();
        reset();
    }
    void TearDown() override
    {
        drain();
        // Checked before the registry is emptied and the hooks are taken out, so the count
        // reflects the test's own deliveries.
        EXPECT_EQ(g_log.nUnlocked, 0) << "a hook ran without RES_MENU";
        T_MENU_vInitRegistry();
        T_MENU_vInstallRegistryHooks(nullptr);
    }

    // Also called in the middle of a test by table-driven cases that need empty tables for each
    // row. The log is cleared last, so nothing reported while the registry is initialised or the
    // hooks are installed is counted for the next case.
    static void reset()
    {
        T_MENU_vInitRegistry();
        const T_MENU_REGISTRY_HOOKS hooks = {vRebuildHook, vRefreshHook, vOpenHook};
        T_MENU_vInstallRegistryHooks(&hooks);
        g_log = {};
    }

    // Hands every waiting mail to the registry, as the menu task does.
    static void deliver()
    {
        // Mails are handled in the order they were posted, until the mailbox is empty. The
        // handler's TRUE says that the mail was one of the registry's kinds, not that it changed
        // anything: registrations that are dropped for want of a slot or a tab pass here as well.
        while (MSGHEADER* pHeader = L_MBOX_Receive(MENU_MAILBOX)) {
            EXPECT_TRUE(T_MENU_bHandleRegistryMail(reinterpret_cast<GENERIC_MESSAGE*>(pHeader)));
            // The handler does not take the mail over; the receiver dumps it. What the tables keep
            // must therefore not point into the mail.
            H_MEMORY_vDumpMail(pHeader);
        }
    }

    // The priority is taken as S32 and cast, so that a test can pass values such as -7 or 9
    // freely. ASSERT_TRUE in a helper leaves only the helper, not the test that called it.
    static void mainItem(const TEXT_TABLE* pName, S32 s32Prio, const TEXT_TABLE* pTab = &txtTabSetup,
                         MENU_ACTION_FUNC* pfn = vAction)
    {
        ASSERT_TRUE(U_MENU_bRegisterMainActionMenu(pName, pTab, (MENU_PRIORITY)s32Prio, pfn, FALSE, M_BASIC));
    }
    // Posts an action with a fixed icon and function for one view and pane. A view of -1 addresses
    // the hot menus of every view.
    static void hotItem(const TEXT_TABLE* pName, S32 s32Prio, LAYER_ID view, SPLIT_WINDOW_TYPE split)
    {
        ASSERT_TRUE(U_MENU_bRegisterHotActionMenu(pName, &iconA, (MENU_PRIORITY)s32Prio, vAction, FALSE, M_BASIC,
                                                  view, split));
    }
    // Gives the items of mainItem their default tab. It has to be posted before them, since an
    // item whose tab is not registered is dropped.
    static void setupTab() { ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabSetup, SETUP_TAB_PRIORITY, &iconA, M_BASIC)); }
};

// ---- Insertion order ----

TEST_F(MenuRegistry, ItemsAreOrderedByPriorityWithTiesAndNoPriorityItemsPlacedAsArrived)
{
    struct Arrival {
        const TEXT_TABLE* pName;
        S32 s32Prio;
    };
    // One order of arrivals and the titles expected from head to tail after they have been
    // delivered.
    struct Case {
        const char* pcWhat;
        std::vector<Arrival> arrivals;
        Titles order; // Z, with no priority, always arrives last
    };
    // An item becomes the head only with a strictly lower priority; otherwise it goes in front of
    // the first later item whose priority is not below its own. With A, B and C all at 5, A is the
    // head, B goes behind it, and C goes behind A but in front of B, giving A, C, B. The -7 case
    // would come out as A, B if priorities were compared unsigned.
    const Case cases[] = {
        {"equal priorities go behind the head, each in front of the earlier ties",
         {{&txtA, 5}, {&txtB, 5}, {&txtC, 5}},
         {"A", "C", "B", "Z"}},
        {"ties behind a lower head", {{&txtA, 1}, {&txtB, 5}, {&txtC, 5}}, {"A", "C", "B", "Z"}},
        {"a lower priority becomes the head", {{&txtA, 5}, {&txtB, 3}}, {"B", "A", "Z"}},
        {"ascending arrivals append", {{&txtA, 1}, {&txtB, 2}, {&txtC, 3}}, {"A", "B", "C", "Z"}},
        {"one between two", {{&txtA, 1}, {&txtC, 3}, {&txtB, 2}}, {"A", "B", "C", "Z"}},
        {"priorities compare signed", {{&txtA, 0}, {&txtB, -7}}, {"B", "A", "Z"}},
        {"no-priority items follow every prioritised item in arrival order",
         {{&txtN1, NO_PRIORITY}, {&txtA, 5}, {&txtN2, NO_PRIORITY}, {&txtB, 2}, {&txtC, 9}},
         {"B", "A", "C", "N1", "N2", "Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        // Tables and rebuild count carry over from one deliver() to the next, so each row needs
        // its own reset, and the tab has to be registered again after it.
        reset();
        setupTab();
        for (const Arrival& a : c.arrivals)
            mainItem(a.pName, a.s32Prio);
        // Z follows every row's arrivals, so even the rows about plain priorities check that an
        // item without priority goes to the end.
        mainItem(&txtZ, NO_PRIORITY);
        deliver();
        const MENU_TAB& tab = s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY];
        EXPECT_EQ(titles(tab), c.order);
        EXPECT_TRUE(wellFormed(tab));
        // The tab and every item linked in ask for a rebuild.
        EXPECT_EQ(g_log.nRebuilds, (int)c.arrivals.size() + 2);
    }
}

TEST_F(MenuRegistry, ARegistrationWhoseTitleIsListedReplacesThatItemInPlaceWithoutRebuilding)
{
    setupTab();
    mainItem(&txtA, 1);
    mainItem(&txtB, 2);
    mainItem(&txtC, 3);
    deliver();
    const MENU_TAB& tab = s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY];
    // Kept to prove that the replacement reuses the same item. A new item with the same title
    // would pass the title check but have another address.
    const MENU_ITEM* pB = itemAt(tab, 1);
    const int nRebuilds = g_log.nRebuilds;
    g_log.refreshes.clear();

    // The same title with all else changed. Priority 9 would put B behind C if the item were
    // sorted in again.
    ASSERT_TRUE(U_MENU_bRegisterMainActionMenu(&txtB, &txtTabSetup, (MENU_PRIORITY)9, vOtherAction, TRUE, M_ADVANCED));
    deliver();

    // Priorities now run 1, 9, 3: a replacement keeps its place, so a list is in priority order
    // only as long as no item has been replaced with a different priority.
    EXPECT_EQ(titles(tab), (Titles{"A", "B", "C"}));
    EXPECT_TRUE(wellFormed(tab));
    EXPECT_EQ(itemAt(tab, 1), pB);
    EXPECT_EQ(pB->priority, 9);
    EXPECT_EQ(pB->activeLevel, M_ADVANCED);
    EXPECT_EQ(pB->parameters.action.pt2Function, vOtherAction);
    EXPECT_TRUE(pB->parameters.action.confirm);
    // The set of listed items has not changed, so a refresh of this one item's display string is
    // enough. It comes with the force flag off, unlike the refresh of a new single-centred item.
    EXPECT_EQ(g_log.nRebuilds, nRebuilds);
    ASSERT_EQ(g_log.refreshes.size(), 1u);
    EXPECT_EQ(g_log.refreshes[0].first, pB);
    EXPECT_FALSE(g_log.refreshes[0].second);
}

// ---- Tabs ----

TEST_F(MenuRegistry, ATabPriorityOutsideTheTwelveSlotsIsDropped)
{
    // The first value past the end, a negative one and one far outside. The priority is used as
    // the index into aMainMenuTabs, so an unchecked value would write outside the table.
    for (int nPrio : {(int)NUM_TAB_PRIORITIES, -1, 1000}) {
        SCOPED_TRACE(nPrio);
        ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabOther, (TAB_PRIORITY)nPrio, &iconA, M_BASIC));
        // An item for the dropped tab must be dropped as well. Its tab title is looked up and does
        // not match an unused slot.
        mainItem(&txtA, 1, &txtTabOther);
        deliver();
        // There is no reset between the rounds, so each round also shows that the ones before it
        // left nothing behind.
        for (const MENU_TAB& tab : s_tMenu.aMainMenuTabs) {
            EXPECT_EQ(tab.pTabTitle, nullptr);
            EXPECT_EQ(tab.pFirstItem, nullptr);
        }
        EXPECT_EQ(s_tMenu.s32LastTabIndex, 0);
        EXPECT_EQ(g_log.nRebuilds, 0);
    }
    // The same title is accepted as soon as its priority is a valid one; the earlier refusals
    // leave no trace that would block it.
    ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabOther, VURUZAVE_TAB_PRIORITY, &iconA, M_ADVANCED));
    mainItem(&txtA, 1, &txtTabOther);
    deliver();
    const MENU_TAB& last = s_tMenu.aMainMenuTabs[VURUZAVE_TAB_PRIORITY];
    EXPECT_EQ(last.pTabTitle, &txtTabOther);
    EXPECT_EQ(last.pTabIcon, &iconA);
    EXPECT_EQ(last.activeLevel, M_ADVANCED);
    EXPECT_TRUE(last.bTabActive);
    EXPECT_EQ(titles(last), (Titles{"A"}));
    // The last tab index follows the slot of the registered tab, not the number of tabs: one tab
    // is registered here.
    EXPECT_EQ(s_tMenu.s32LastTabIndex, VURUZAVE_TAB_PRIORITY);
}

TEST_F(MenuRegistry, RemovingATabHidesItWithItsItemsAndRegisteringItAgainShowsThem)
{
    ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabSonar, SONAR_TAB_PRIORITY, nullptr, M_BASIC));
    setupTab();
    mainItem(&txtA, 1);
    mainItem(&txtB, 2);
    deliver();
    // Set by hand in place of a user's selection, so that the tab about to be removed is the
    // active one and the registry has to choose another.
    s_tMenu.s32ActiveTab = SETUP_TAB_PRIORITY;
    g_log.nRebuilds = 0;

    ASSERT_TRUE(U_MENU_bUnregisterTab(&txtTabSetup));
    deliver();
    const MENU_TAB& setup = s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY];
    EXPECT_EQ(setup.pTabTitle, nullptr);
    EXPECT_FALSE(setup.bTabActive);
    // Removal clears the title and the active flag but leaves the list linked. Code that walks a
    // tab's items must therefore look at the tab's title or flag before showing them.
    EXPECT_EQ(titles(setup), (Titles{"A", "B"}));
    EXPECT_TRUE(wellFormed(setup));
    EXPECT_EQ(s_tMenu.s32ActiveTab, SONAR_TAB_PRIORITY) << "the first tab still shown is selected";
    EXPECT_EQ(g_log.nRebuilds, 1);

    // While removed the tab takes no item and gives none up.
    mainItem(&txtC, 3);
    // Both mails name a tab whose title has been cleared. They are still accepted as registry
    // mails, but C is not added and A is not taken out, as the unchanged list shows.
    ASSERT_TRUE(U_MENU_bUnregisterMainMenuItem(&txtA, &txtTabSetup));
    deliver();
    EXPECT_EQ(titles(setup), (Titles{"A", "B"}));

    setupTab();
    deliver();
    EXPECT_EQ(setup.pTabTitle, &txtTabSetup);
    EXPECT_TRUE(setup.bTabActive);
    // The items come back without being registered again, and C, which was posted while the tab
    // was away, is still missing.
    EXPECT_EQ(titles(setup), (Titles{"A", "B"}));
    EXPECT_TRUE(wellFormed(setup));

    // With no tab left to show, slot 0 is selected.
    s_tMenu.s32ActiveTab = SONAR_TAB_PRIORITY;
    ASSERT_TRUE(U_MENU_bUnregisterTab(&txtTabSonar));
    deliver();
    // Setup is the only tab left, so it is selected. When it goes too, the index falls back to 0,
    // which is a valid index although no tab is shown there.
    EXPECT_EQ(s_tMenu.s32ActiveTab, SETUP_TAB_PRIORITY);
    ASSERT_TRUE(U_MENU_bUnregisterTab(&txtTabSetup));
    deliver();
    EXPECT_EQ(s_tMenu.s32ActiveTab, 0);
}

// The visible-list rebuild lowers s_tMenu.s32LastTabIndex to the highest
// tab shown at the current user level; a tab above it still takes its
// items.
TEST_F(MenuRegistry, ATabAboveTheHighestShownStillTakesAndGivesUpItems)
{
    ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabOther, NETWORK_TAB_PRIORITY, nullptr, M_ADVANCED));
    deliver();
    // Lowered by hand, because the rebuild hook installed here only counts. The lookup of a tab by
    // title must cover the whole table; one that stopped at this index would miss the network tab
    // and lose the item.
    s_tMenu.s32LastTabIndex = 0;
    mainItem(&txtA, 1, &txtTabOther);
    deliver();
    EXPECT_EQ(titles(s_tMenu.aMainMenuTabs[NETWORK_TAB_PRIORITY]), (Titles{"A"}));
    ASSERT_TRUE(U_MENU_bUnregisterMainMenuItem(&txtA, &txtTabOther));
    deliver();
    EXPECT_TRUE(titles(s_tMenu.aMainMenuTabs[NETWORK_TAB_PRIORITY]).empty());
    EXPECT_TRUE(wellFormed(s_tMenu.aMainMenuTabs[NETWORK_TAB_PRIORITY]));
}

// ---- Sub menus ----

TEST_F(MenuRegistry, SubMenusAreNamedOnceAndSubMenuItemsNameTheirChoicesSlots)
{
    ASSERT_TRUE(U_MENU_bRegisterSubMenu(name(1), (MENU_PRIORITY)0, &iconA, M_BASIC));
    // The same name with another icon, which makes it visible if the repeat overwrote the first
    // registration.
    ASSERT_TRUE(U_MENU_bRegisterSubMenu(name(1), (MENU_PRIORITY)0, &iconB, M_BASIC));
    ASSERT_TRUE(U_MENU_bRegisterSubMenu(name(2), (MENU_PRIORITY)0, &iconC, M_BASIC));
    deliver();
    EXPECT_EQ(s_tMenu.aSubMenus[0].pSubMenuName, name(1));
    EXPECT_EQ(s_tMenu.aSubMenus[0].pHelperIcon, &iconA) << "a repeated registration changes nothing";
    EXPECT_EQ(s_tMenu.aSubMenus[1].pSubMenuName, name(2));
    EXPECT_FALSE(s_tMenu.aSubMenus[2].menuRegistered);
    // Index of the last slot taken, not a count: two sub menus give 1.
    EXPECT_EQ(s_tMenu.s32SubMenuIndex, 1);

    // Choices naming a new sub menu and a known one: the new one takes the
    // next slot and its icon, the known one keeps its slot and takes its
    // choice's icon.
    setupTab();
    // Names and icons run parallel, so name(3) goes with iconB and name(2) with iconA. The new
    // name comes first to show that the item's ID is taken from the first choice and not from the
    // first known sub menu.
    const TEXT_TABLE* const aNames[2] = {name(3), name(2)};
    const ICON* const aIcons[2] = {&iconB, &iconA};
    ASSERT_TRUE(U_MENU_bRegisterMainSubMenu(&txtA, &txtTabSetup, (MENU_PRIORITY)1, aChoices, aNames, aIcons, 2,
                                            M_BASIC));
    deliver();
    EXPECT_EQ(s_tMenu.aSubMenus[2].pSubMenuName, name(3));
    EXPECT_EQ(s_tMenu.aSubMenus[2].pHelperIcon, &iconB);
    EXPECT_EQ(s_tMenu.aSubMenus[1].pHelperIcon, &iconA);
    // Only name(3) needed a slot, so the index moves from 1 to 2; name(2) stays in slot 1.
    EXPECT_EQ(s_tMenu.s32SubMenuIndex, 2);
    const MENU_ITEM* pItem = s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY].pFirstItem;
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->parameters.subMenu.subMenuID, 2) << "the slot of the first choice";
    EXPECT_EQ(pItem->parameters.subMenu.pSubMenuChoices, aChoices);
    EXPECT_EQ(pItem->parameters.subMenu.pSubMenuIcons, aIcons);
    EXPECT_EQ(pItem->parameters.subMenu.numberChoices, 2u);
    // Building the item does not open the sub menu; the flag starts off.
    EXPECT_FALSE(pItem->parameters.subMenu.bIsActive);

    // Without an icon array a known sub menu keeps its icon.
    const TEXT_TABLE* const aKnown[1] = {name(1)};
    ASSERT_TRUE(U_MENU_bRegisterMainSubMenu(&txtB, &txtTabSetup, (MENU_PRIORITY)2, aChoices, aKnown, nullptr, 1,
                                            M_BASIC));
    deliver();
    EXPECT_EQ(s_tMenu.aSubMenus[0].pHelperIcon, &iconA);
    // name(1) sits in slot 0, so 0 is a real sub menu ID here and cannot be read as "none".
    EXPECT_EQ(itemAt(s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY], 1)->parameters.subMenu.subMenuID, 0);

    // A choice that names no sub menu could open nothing: the item is
    // refused and no slot is registered without a name.
    const TEXT_TABLE* const aUnnamed[2] = {name(7), nullptr};
    // The first choice has a name and the second has not. One missing name is enough to refuse the
    // whole item.
    ASSERT_TRUE(U_MENU_bRegisterMainSubMenu(&txtC, &txtTabSetup, (MENU_PRIORITY)3, aChoices, aUnnamed, nullptr, 2,
                                            M_BASIC));
    deliver();
    EXPECT_EQ(titles(s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY]), (Titles{"A", "B"}));
    for (const SUB_MENU& sub : s_tMenu.aSubMenus)
        EXPECT_FALSE(sub.menuRegistered && sub.pSubMenuName == nullptr);

    // Items of a named sub menu.
    ASSERT_TRUE(U_MENU_bRegisterSubMenuActionMenu(&txtC, name(2), &iconC, (MENU_PRIORITY)1, vAction, FALSE, M_BASIC));
    // name(9) was not registered. An item for a sub menu only looks the name up, while the choices
    // of a sub menu item also register the names they do not find.
    ASSERT_TRUE(U_MENU_bRegisterSubMenuActionMenu(&txtD, name(9), &iconC, (MENU_PRIORITY)1, vAction, FALSE, M_BASIC));
    deliver();
    EXPECT_EQ(titles(s_tMenu.aSubMenus[1]), (Titles{"C"}));
    EXPECT_EQ(s_tMenu.aSubMenus[1].pFirstItem->pMenuIcon, &iconC);
    for (const SUB_MENU& sub : s_tMenu.aSubMenus)
        EXPECT_NE(sub.pSubMenuName, name(9)) << "an item names no sub menu into being";
    // Taken just before the removal, so that the last check sees the single rebuild that taking an
    // item out of a sub menu asks for.
    const int nRebuilds = g_log.nRebuilds;
    ASSERT_TRUE(U_MENU_bUnregisterSubMenuItem(name(2), &txtC));
    deliver();
    EXPECT_TRUE(titles(s_tMenu.aSubMenus[1]).empty());
    EXPECT_TRUE(wellFormed(s_tMenu.aSubMenus[1]));
    EXPECT_EQ(g_log.nRebuilds, nRebuilds + 1);
}

TEST_F(MenuRegistry, ASubMenuItemWhoseChoicesFindNoSlotIsDiscarded)
{
    // Takes every slot with name(0) to name(69), so that name(70) is the first one left without a
    // slot.
    for (int i = 0; i < NUM_SUB_MENUS; ++i)
        ASSERT_TRUE(U_MENU_bRegisterSubMenu(name(i), (MENU_PRIORITY)0, nullptr, M_BASIC));
    ASSERT_TRUE(U_MENU_bRegisterSubMenu(name(70), (MENU_PRIORITY)0, nullptr, M_BASIC));
    setupTab();
    deliver();
    EXPECT_EQ(s_tMenu.s32SubMenuIndex, NUM_SUB_MENUS - 1);
    for (const SUB_MENU& sub : s_tMenu.aSubMenus)
        EXPECT_NE(sub.pSubMenuName, name(70)) << "the 71st sub menu has no slot";

    // A set of choice names and whether the item that carries them is listed afterwards.
    struct Case {
        const char* pcWhat;
        std::vector<const TEXT_TABLE*> names;
        bool bKept;
    };
    // The last row starts with a known name, so its first choice finds a slot. The item must still
    // be refused, because every choice needs one.
    const Case cases[] = {
        {"names registered sub menus only", {name(3), name(4)}, true},
        {"names a 71st sub menu", {name(70)}, false},
        {"names a known one, then a 71st", {name(5), name(71)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        ASSERT_TRUE(U_MENU_bRegisterMainSubMenu(&txtA, &txtTabSetup, (MENU_PRIORITY)1, aChoices, c.names.data(),
                                                nullptr, (U32)c.names.size(), M_BASIC));
        deliver();
        EXPECT_EQ(titles(s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY]).size(), c.bKept ? 1u : 0u);
        // Clears the tab for the next row, which uses the same title and would otherwise replace
        // the item instead of adding it. For the rows that were refused this removal finds nothing
        // and changes nothing.
        ASSERT_TRUE(U_MENU_bUnregisterMainMenuItem(&txtA, &txtTabSetup));
        deliver();
    }
    // Without any names array the item is refused the same way.
    ASSERT_TRUE(
        U_MENU_bRegisterMainSubMenu(&txtB, &txtTabSetup, (MENU_PRIORITY)1, aChoices, nullptr, nullptr, 2, M_BASIC));
    deliver();
    EXPECT_TRUE(titles(s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY]).empty());
}

TEST_F(MenuRegistry, SubMenusTakenBeforeAChoiceFoundNoSlotStayTaken)
{
    // Leaves exactly one slot free, so that the first of the two new names below fits and the
    // second does not.
    for (int i = 0; i < NUM_SUB_MENUS - 1; ++i)
        ASSERT_TRUE(U_MENU_bRegisterSubMenu(name(i), (MENU_PRIORITY)0, nullptr, M_BASIC));
    setupTab();
    const TEXT_TABLE* const aNames[2] = {name(70), name(71)};
    ASSERT_TRUE(U_MENU_bRegisterMainSubMenu(&txtA, &txtTabSetup, (MENU_PRIORITY)1, aChoices, aNames, nullptr, 2,
                                            M_BASIC));
    deliver();
    // The item is refused because of name(71), yet name(70) keeps the slot it took before that:
    // there is no rollback. A refused item can thus use up sub menu slots.
    EXPECT_TRUE(titles(s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY]).empty());
    EXPECT_EQ(s_tMenu.aSubMenus[NUM_SUB_MENUS - 1].pSubMenuName, name(70));
    EXPECT_TRUE(s_tMenu.aSubMenus[NUM_SUB_MENUS - 1].menuRegistered);
}

// ---- Hot menus ----

TEST_F(MenuRegistry, ViewItemsReachTheHotMenusOfTheirViewAndPane)
{
    // The first item of a view declares its hot menu.
    hotItem(&txtA, 1, 40, SPLIT_LEFT_WINDOW);
    deliver();
    EXPECT_EQ(s_tMenu.aHotMenus[0].view, 40);
    EXPECT_EQ(s_tMenu.aHotMenus[0].type, SPLIT_LEFT_WINDOW);
    EXPECT_EQ(titles(s_tMenu.aHotMenus[0]), (Titles{"A"}));
    EXPECT_EQ(s_tMenu.aHotMenus[0].pFirstItem->pMenuIcon, &iconA);
    // One rebuild, asked for by the item; the hot menu declared along with it does not ask for its
    // own.
    EXPECT_EQ(g_log.nRebuilds, 1);

    // The view has a hot menu, but not of this pane: the item goes nowhere.
    hotItem(&txtB, 2, 40, SPLIT_RIGHT_WINDOW);
    deliver();
    // A view of 0 marks a slot as free. An item declares a hot menu only if its view has none at
    // all, so the right pane has to be registered explicitly, as happens next.
    EXPECT_EQ(s_tMenu.aHotMenus[1].view, 0);
    EXPECT_EQ(titles(s_tMenu.aHotMenus[0]), (Titles{"A"}));

    ASSERT_TRUE(U_MENU_bRegisterExpressMenu(40, SPLIT_RIGHT_WINDOW));
    ASSERT_TRUE(U_MENU_bRegisterExpressMenu(40, SPLIT_RIGHT_WINDOW));
    hotItem(&txtB, 2, 40, SPLIT_RIGHT_WINDOW);
    // C is registered once per pane and becomes two separate items, which the removal for a single
    // pane below depends on.
    hotItem(&txtC, 3, 40, SPLIT_LEFT_WINDOW);
    hotItem(&txtC, 3, 40, SPLIT_RIGHT_WINDOW);
    hotItem(&txtD, 4, 41, SPLIT_FULL_WINDOW);
    deliver();
    EXPECT_EQ(s_tMenu.aHotMenus[1].view, 40);
    EXPECT_EQ(s_tMenu.aHotMenus[1].type, SPLIT_RIGHT_WINDOW);
    // View 41 was declared by its item after the two registrations for view 40. Had the repeat
    // taken a slot, 41 would be in slot 3.
    EXPECT_EQ(s_tMenu.aHotMenus[2].view, 41) << "a repeated hot menu takes no slot";
    EXPECT_EQ(titles(s_tMenu.aHotMenus[0]), (Titles{"A", "C"}));
    EXPECT_EQ(titles(s_tMenu.aHotMenus[1]), (Titles{"B", "C"}));
    EXPECT_EQ(titles(s_tMenu.aHotMenus[2]), (Titles{"D"}));

    // A removal for one pane leaves the other; the full window means both.
    ASSERT_TRUE(U_MENU_bUnregisterHotMenuItem(&txtC, 40, SPLIT_RIGHT_WINDOW));
    deliver();
    EXPECT_EQ(titles(s_tMenu.aHotMenus[0]), (Titles{"A", "C"}));
    EXPECT_EQ(titles(s_tMenu.aHotMenus[1]), (Titles{"B"}));
    // Puts C back in the right pane, so that the removal for the full window has an item to take
    // out of each pane.
    hotItem(&txtC, 3, 40, SPLIT_RIGHT_WINDOW);
    ASSERT_TRUE(U_MENU_bUnregisterHotMenuItem(&txtC, 40, SPLIT_FULL_WINDOW));
    deliver();
    EXPECT_EQ(titles(s_tMenu.aHotMenus[0]), (Titles{"A"}));
    EXPECT_EQ(titles(s_tMenu.aHotMenus[1]), (Titles{"B"}));
    // D is unaffected: the full window widens a removal to all panes of the named view, not to
    // other views.
    EXPECT_EQ(titles(s_tMenu.aHotMenus[2]), (Titles{"D"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(wellFormed(s_tMenu.aHotMenus[i])) << i;
}

TEST_F(MenuRegistry, AnItemForEveryViewWhileNoHotMenuIsInUseReachesNoneAndIsNotKept)
{
    hotItem(&txtA, 1, -1, SPLIT_FULL_WINDOW);
    deliver();
    // The shared list is filled only while at least one hot menu is in use, so this item is lost
    // and must be registered again by whoever still wants it.
    EXPECT_EQ(s_tMenu.tSavedHotMenuItems.pFirstItem, nullptr);
    EXPECT_EQ(s_tMenu.tSavedHotMenuItems.numMenuItems, 0);
    for (const HOT_MENU& hot : s_tMenu.aHotMenus) {
        // Unlike an item for one view, an item for every view does not declare a hot menu of its
        // own.
        EXPECT_EQ(hot.view, 0);
        EXPECT_EQ(hot.pFirstItem, nullptr);
    }
    ASSERT_TRUE(U_MENU_bRegisterExpressMenu(50, SPLIT_FULL_WINDOW));
    deliver();
    EXPECT_EQ(s_tMenu.aHotMenus[0].view, 50);
    EXPECT_TRUE(titles(s_tMenu.aHotMenus[0]).empty());
    // Neither the item that reached no menu nor the registration of an empty hot menu asks for a
    // rebuild.
    EXPECT_EQ(g_log.nRebuilds, 0);
}

TEST_F(MenuRegistry, AHotMenuRegisteredLaterStartsWithCopiesOfTheSharedItemsAndCountsThem)
{
    // Has to come before the shared items: without a hot menu in use they would not be kept, and
    // the menu registered later would start empty.
    ASSERT_TRUE(U_MENU_bRegisterExpressMenu(10, SPLIT_FULL_WINDOW));
    hotItem(&txtA, 1, -1, SPLIT_FULL_WINDOW);
    hotItem(&txtB, 2, -1, SPLIT_FULL_WINDOW);
    deliver();
    EXPECT_EQ(titles(s_tMenu.aHotMenus[0]), (Titles{"A", "B"}));
    // The shared list keeps its own items next to those in the hot menus. It is the source from
    // which a hot menu registered later is filled.
    EXPECT_EQ(titles(s_tMenu.tSavedHotMenuItems), (Titles{"A", "B"}));

    ASSERT_TRUE(U_MENU_bRegisterExpressMenu(11, SPLIT_LEFT_WINDOW));
    hotItem(&txtD, 4, 11, SPLIT_LEFT_WINDOW);
    deliver();
    const HOT_MENU& later = s_tMenu.aHotMenus[1];
    // The copies of A and B are there before D arrives, and D, with priority 4, is sorted in
    // behind them.
    EXPECT_EQ(titles(later), (Titles{"A", "B", "D"}));
    EXPECT_TRUE(wellFormed(later));
    // Copies, not the shared items themselves.
    EXPECT_NE(later.pFirstItem, s_tMenu.tSavedHotMenuItems.pFirstItem);
    // Three lists hold an A each. A shared item would have a single next pointer, so linking D
    // behind it in one menu would make D appear in the others.
    EXPECT_NE(later.pFirstItem, s_tMenu.aHotMenus[0].pFirstItem);
    EXPECT_EQ(later.pFirstItem->parameters.action.pt2Function, vAction);

    // Another registration for every view replaces the copies in place.
    ASSERT_TRUE(U_MENU_bRegisterHotActionMenu(&txtA, &iconB, (MENU_PRIORITY)1, vOtherAction, TRUE, M_BASIC, -1,
                                              SPLIT_FULL_WINDOW));
    deliver();
    // Both the menu that got the item directly and the one that got a copy must show the new
    // function, so a registration for every view reaches all hot menus in use.
    for (const auto* pMenu : {&s_tMenu.aHotMenus[0], &s_tMenu.aHotMenus[1]}) {
        EXPECT_EQ(pMenu->pFirstItem->parameters.action.pt2Function, vOtherAction);
        EXPECT_TRUE(wellFormed(*pMenu));
    }
    EXPECT_TRUE(wellFormed(s_tMenu.tSavedHotMenuItems));

    // Removing the items for every view leaves each count equal to what is
    // listed, so a hot menu with items left still counts them.
    ASSERT_TRUE(U_MENU_bUnregisterHotMenuItem(&txtA, -1, SPLIT_FULL_WINDOW));
    ASSERT_TRUE(U_MENU_bUnregisterHotMenuItem(&txtB, -1, SPLIT_FULL_WINDOW));
    deliver();
    EXPECT_TRUE(titles(s_tMenu.aHotMenus[0]).empty());
    // D was registered for view 11 alone, so removing the shared items leaves it as both head and
    // tail of the list.
    EXPECT_EQ(titles(later), (Titles{"D"}));
    EXPECT_TRUE(titles(s_tMenu.tSavedHotMenuItems).empty());
    for (const auto* pMenu : {&s_tMenu.aHotMenus[0], &s_tMenu.aHotMenus[1]})
        EXPECT_TRUE(wellFormed(*pMenu));
    EXPECT_TRUE(wellFormed(s_tMenu.tSavedHotMenuItems));
    EXPECT_EQ(later.numMenuItems, 1);
}

TEST_F(MenuRegistry, HotMenusEndAtFortyEightAndView0IsNoView)
{
    // View 0 marks a free slot: a hot menu or item for it is dropped, so
    // that nothing of it surfaces in the hot menu that takes the slot later.
    ASSERT_TRUE(U_MENU_bRegisterExpressMenu(0, SPLIT_FULL_WINDOW));
    hotItem(&txtA, 1, 0, SPLIT_FULL_WINDOW);
    deliver();
    // The slot has not been touched at all. Had the type been written, it would show that the
    // registration for view 0 was carried out in part.
    EXPECT_EQ(s_tMenu.aHotMenus[0].type, 0);
    for (const HOT_MENU& hot : s_tMenu.aHotMenus)
        EXPECT_EQ(hot.pFirstItem, nullptr);

    // View v goes to slot v - 1, so views 1 to 48 fill the table from end to end and slot 0 is the
    // one that an item for view 0 could have reached.
    for (LAYER_ID v = 1; v <= NUM_HOT_MENUS; ++v)
        ASSERT_TRUE(U_MENU_bRegisterExpressMenu(v, SPLIT_FULL_WINDOW));
    ASSERT_TRUE(U_MENU_bRegisterExpressMenu(99, SPLIT_FULL_WINDOW));
    // An item for a new view normally declares its hot menu. With no slot left it must be dropped
    // along with the registration of view 99 above.
    hotItem(&txtB, 1, 98, SPLIT_FULL_WINDOW);
    deliver();
    EXPECT_EQ(s_tMenu.aHotMenus[0].view, 1);
    EXPECT_TRUE(titles(s_tMenu.aHotMenus[0]).empty());
    for (int i = 0; i < NUM_HOT_MENUS; ++i) {
        EXPECT_EQ(s_tMenu.aHotMenus[i].view, i + 1);
        EXPECT_EQ(s_tMenu.aHotMenus[i].pFirstItem, nullptr);
    }
}

// ---- Quick setup and info menus ----

TEST_F(MenuRegistry, QuickItemsGoToTheQuickSetupMenuOnlyAndRebuildNothing)
{
    // Present so that the checks below mean something: with a hot menu in use, an item sent there
    // by mistake would be seen in it or in the shared list.
    ASSERT_TRUE(U_MENU_bRegisterExpressMenu(10, SPLIT_FULL_WINDOW));
    ASSERT_TRUE(U_MENU_bRegisterQuickSliderMenu(&txtB, (MENU_PRIORITY)2, FCID("QKEY"), aLimits, nullptr, nullptr,
                                                nullptr, M_BASIC));
    // Posted after B but with the lower priority, so the quick menu proves to be sorted like the
    // others.
    ASSERT_TRUE(U_MENU_bRegisterQuickSelectorMenu(&txtA, (MENU_PRIORITY)1, FCID("QKEY"), 2, aChoices, aValues,
                                                  M_BASIC));
    deliver();
    EXPECT_EQ(titles(s_tMenu.tQuickMenu), (Titles{"A", "B"}));
    EXPECT_TRUE(wellFormed(s_tMenu.tQuickMenu));
    EXPECT_TRUE(titles(s_tMenu.aHotMenus[0]).empty());
    EXPECT_TRUE(titles(s_tMenu.tSavedHotMenuItems).empty());
    EXPECT_EQ(g_log.nRebuilds, 0);
}

TEST_F(MenuRegistry, InfoMenusTakeFourNamesAndTheirOwnItems)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(U_MENU_bRegisterInfoMenu(name(i)));
    // A repeated name, then a fifth one. The first must not take a second slot and the second
    // finds none, so the four slots stay as they were filled.
    ASSERT_TRUE(U_MENU_bRegisterInfoMenu(name(0)));
    ASSERT_TRUE(U_MENU_bRegisterInfoMenu(name(4)));
    ASSERT_TRUE(U_MENU_bRegisterInfoActionMenu(&txtA, name(2), (MENU_PRIORITY)1, vAction, FALSE, M_BASIC));
    // Names the info menu that was refused, so this item has nowhere to go and must not end up in
    // one of the four.
    ASSERT_TRUE(U_MENU_bRegisterInfoActionMenu(&txtB, name(4), (MENU_PRIORITY)1, vAction, FALSE, M_BASIC));
    deliver();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s_tMenu.aInfoMenus[i].pInfoMenuName, name(i));
    // As with sub menus this is the index of the last slot taken, so four info menus give 3.
    EXPECT_EQ(s_tMenu.s32InfoMenuIndex, 3);
    EXPECT_EQ(titles(s_tMenu.aInfoMenus[2]), (Titles{"A"}));
    EXPECT_EQ(s_tMenu.aInfoMenus[2].pFirstItem->pMenuIcon, nullptr);
    for (int i : {0, 1, 3})
        EXPECT_TRUE(titles(s_tMenu.aInfoMenus[i]).empty());
    // Comes from A alone. Registering info menus asks for no rebuild, nor does the dropped item B.
    EXPECT_EQ(g_log.nRebuilds, 1);
}

// ---- Floating menus ----

TEST_F(MenuRegistry, AFifthFloatingMenuReplacesTheFourthSlotAndItsItems)
{
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(U_MENU_bRegisterFloatingMenu(name(i), vAction, vAction, FALSE, nullptr));
        ASSERT_TRUE(U_MENU_bRegisterFloatingMenuActionExtItem(name(i), &txtA, &iconA, TRUE, FALSE, (MENU_PRIORITY)1,
                                                              vAction, FALSE, M_BASIC));
    }
    deliver();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(titles(s_tMenu.aFloatingMenus[i]), (Titles{"A"}));
        // T_MENU_pMenuItemInitEntry leaves bActive off. Floating items ask for no rebuild, so
        // their registration has to switch it on itself.
        EXPECT_TRUE(s_tMenu.aFloatingMenus[i].pFirstItem->bActive);
    }
    EXPECT_EQ(g_log.nRebuilds, 0);

    ASSERT_TRUE(U_MENU_bRegisterFloatingMenu(name(4), vOtherAction, vAction, TRUE, "Fifth"));
    // name(3) has just lost its slot to name(4). B must be dropped and not land in the menu that
    // now holds the slot.
    ASSERT_TRUE(U_MENU_bRegisterFloatingMenuActionExtItem(name(3), &txtB, &iconA, TRUE, FALSE, (MENU_PRIORITY)1,
                                                          vAction, FALSE, M_BASIC));
    deliver();
    const FLOATING_MENU_TYPE& fourth = s_tMenu.aFloatingMenus[3];
    EXPECT_EQ(fourth.pFloatingMenuName, name(4));
    // The old item A is gone from slot 3 and B was not added, so the new menu does not inherit
    // anything from the one it replaced.
    EXPECT_TRUE(titles(fourth).empty());
    EXPECT_TRUE(wellFormed(fourth));
    EXPECT_EQ(fourth.GoToKeyHandler, vOtherAction);
    EXPECT_EQ(fourth.ExitKeyHandler, vAction);
    EXPECT_TRUE(fourth.bDisplayAltName);
    EXPECT_STREQ(fourth.aStrAltName, "Fifth");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s_tMenu.aFloatingMenus[i].pFloatingMenuName, name(i));
        EXPECT_EQ(titles(s_tMenu.aFloatingMenus[i]), (Titles{"A"}));
    }
}

TEST_F(MenuRegistry, AFloatingMenuRegisteredAgainStartsEmptyInItsOwnSlot)
{
    for (int i = 0; i < 3; ++i) {
        // The alternative name has 25 letters, more than the menu keeps.
        ASSERT_TRUE(U_MENU_bRegisterFloatingMenu(name(i), nullptr, nullptr, TRUE, "ABCDEFGHIJKLMNOPQRSTUVWXY"));
        ASSERT_TRUE(U_MENU_bRegisterFloatingMenuActionExtItem(name(i), &txtA, nullptr, FALSE, FALSE,
                                                              (MENU_PRIORITY)1, vAction, FALSE, M_BASIC));
    }
    deliver();
    // The first 19 characters, A to S, are kept and still end in a terminator; the rest is cut off
    // without refusing the menu.
    EXPECT_STREQ(s_tMenu.aFloatingMenus[1].aStrAltName, "ABCDEFGHIJKLMNOPQRS");

    // Removal acts only while a floating menu is open, and never on the one
    // shown.
    ASSERT_TRUE(U_MENU_bUnregisterFloatingMenu(name(0)));
    // No floating menu is open at this point, so the removal is accepted as a mail but changes
    // nothing.
    deliver();
    EXPECT_EQ(s_tMenu.aFloatingMenus[0].pFloatingMenuName, name(0));
    s_tMenu.eActiveMenu = FLOATING_MENU;
    // Makes slot 1 the one on show. Of the two removals that follow, the first names this menu and
    // is ignored, and the second clears slot 0.
    s_tMenu.s32ActiveFloatingMenu = 1;
    ASSERT_TRUE(U_MENU_bUnregisterFloatingMenu(name(1)));
    ASSERT_TRUE(U_MENU_bUnregisterFloatingMenu(name(0)));
    // Registrations wait until it closes.
    ASSERT_TRUE(U_MENU_bRegisterFloatingMenu(name(5), nullptr, nullptr, FALSE, nullptr));
    ASSERT_TRUE(U_MENU_bRegisterFloatingMenuActionExtItem(name(2), &txtB, nullptr, FALSE, FALSE, (MENU_PRIORITY)1,
                                                          vAction, FALSE, M_BASIC));
    deliver();
    EXPECT_EQ(titles(s_tMenu.aFloatingMenus[1]), (Titles{"A"}));
    EXPECT_EQ(s_tMenu.aFloatingMenus[0].pFloatingMenuName, nullptr);
    EXPECT_TRUE(titles(s_tMenu.aFloatingMenus[0]).empty());
    EXPECT_TRUE(wellFormed(s_tMenu.aFloatingMenus[0]));
    EXPECT_EQ(titles(s_tMenu.aFloatingMenus[2]), (Titles{"A"}));
    // The loop covers slot 0, which the removal has just freed: even with room for it, name(5) is
    // not entered while a floating menu is open.
    for (const FLOATING_MENU_TYPE& floating : s_tMenu.aFloatingMenus)
        EXPECT_NE(floating.pFloatingMenuName, name(5));

    // Registered again, a menu starts afresh where it was, even with a free
    // slot in front, and without a flag shows no alternative name.
    s_tMenu.eActiveMenu = NO_MENU;
    // The name is looked up before a free slot is sought; otherwise the menu would move to slot 0
    // and exist twice. The text "Spare" is passed with the flag off and must not be stored.
    ASSERT_TRUE(U_MENU_bRegisterFloatingMenu(name(2), nullptr, nullptr, FALSE, "Spare"));
    deliver();
    EXPECT_EQ(s_tMenu.aFloatingMenus[0].pFloatingMenuName, nullptr);
    EXPECT_EQ(s_tMenu.aFloatingMenus[2].pFloatingMenuName, name(2));
    EXPECT_TRUE(titles(s_tMenu.aFloatingMenus[2]).empty());
    EXPECT_TRUE(wellFormed(s_tMenu.aFloatingMenus[2]));
    EXPECT_FALSE(s_tMenu.aFloatingMenus[2].bDisplayAltName);
    EXPECT_STREQ(s_tMenu.aFloatingMenus[2].aStrAltName, "");

    // An item naming no floating menu does not land in the free slot.
    ASSERT_TRUE(U_MENU_bRegisterFloatingMenuActionExtItem(nullptr, &txtC, nullptr, FALSE, FALSE, (MENU_PRIORITY)1,
                                                          vAction, FALSE, M_BASIC));
    deliver();
    // Slot 0 is free and its name is null, the same as the name in this mail. A bare comparison of
    // the two pointers would match and put C in a menu that does not exist.
    EXPECT_TRUE(titles(s_tMenu.aFloatingMenus[0]).empty());
}

// ---- Single-centred menus ----

TEST_F(MenuRegistry, ASingleCenteredItemBecomesTheWholeMenuAndOpensIt)
{
    ASSERT_TRUE(U_MENU_bRegisterSingleCenteredMenuSelectorMenu(&txtA, FCID("SKEY"), 2, aChoices, aValues, TRUE, FALSE));
    deliver();
    const SINGLE_CENTERED_MENU_TYPE& single = s_tMenu.aSingleCenteredMenus[0];
    // The registration has no menu name of its own, so the item's title serves as the name and is
    // also what a removal has to give.
    EXPECT_EQ(single.pSingleCenteredMenuName, &txtA);
    EXPECT_EQ(titles(single), (Titles{"A"}));
    EXPECT_TRUE(wellFormed(single));
    const MENU_ITEM* pItem = single.pFirstItem;
    EXPECT_TRUE(pItem->bActive);
    // The client call carries neither priority nor user level. The item gets fixed values, and it
    // is switched on directly because no rebuild would do it.
    EXPECT_EQ(pItem->priority, MENU_PRIORITY_0);
    EXPECT_EQ(pItem->activeLevel, M_BASIC);
    EXPECT_EQ(pItem->control, M_SELECTION_BOX);
    EXPECT_EQ(pItem->parameters.selectionBox.pSelectionList, aChoices);
    ASSERT_EQ(g_log.refreshes.size(), 1u);
    EXPECT_EQ(g_log.refreshes[0].first, pItem);
    EXPECT_TRUE(g_log.refreshes[0].second);
    ASSERT_EQ(g_log.opens.size(), 1u);
    // The last two arguments of the registration, passed on in the same order; the loop flag is
    // also stored in the menu.
    EXPECT_EQ(g_log.opens[0], (std::pair<BOOLEAN, BOOLEAN>{TRUE, FALSE}));
    EXPECT_EQ(g_log.pOpenedMenuName, &txtA) << "built before it opens";
    EXPECT_FALSE(single.bLoopSelection);

    ASSERT_TRUE(U_MENU_bRegisterSingleCenteredMenuSliderMenu(&txtB, FCID("SKEY"), aLimits, nullptr, nullptr, nullptr,
                                                             FALSE, TRUE));
    deliver();
    // There is one single-centred menu, so B takes over the slot instead of joining A. Pointers to
    // the earlier item, such as pItem, must not be used from here on.
    EXPECT_EQ(single.pSingleCenteredMenuName, &txtB);
    EXPECT_EQ(titles(single), (Titles{"B"}));
    EXPECT_TRUE(wellFormed(single));
    ASSERT_EQ(g_log.opens.size(), 2u);
    EXPECT_EQ(g_log.opens[1], (std::pair<BOOLEAN, BOOLEAN>{FALSE, TRUE}));
    EXPECT_TRUE(single.bLoopSelection);
}

TEST_F(MenuRegistry, TheSingleCenteredMenuIsRemovedOnlyWhileOpenAwayFromItsItem)
{
    // The state of the menu task when the removal arrives, the name it gives and whether the menu
    // is cleared.
    struct Case {
        const char* pcWhat;
        ACTIVE_MENU open;
        S32 s32Highlighted;
        const TEXT_TABLE* pName;
        bool bCleared;
    };
    // The menu's one item has index 0, so a highlighted index of 1 means that the selection is not
    // on it. The first three rows each fail one of the three conditions, and the last meets them
    // all.
    const Case cases[] = {
        {"closed", NO_MENU, 1, &txtA, false},
        {"open on its item", SINGLE_CENTERED_MENU, 0, &txtA, false},
        {"another name", SINGLE_CENTERED_MENU, 1, &txtB, false},
        {"open away from its item", SINGLE_CENTERED_MENU, 1, &txtA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        reset();
        ASSERT_TRUE(U_MENU_bRegisterSingleCenteredMenuSelectorMenu(&txtA, FCID("SKEY"), 2, aChoices, aValues, TRUE,
                                                                   FALSE));
        deliver();
        // Set after deliver(), because the open hook of the test only records the call and opens
        // nothing.
        s_tMenu.eActiveMenu = c.open;
        s_tMenu.s32ActiveMenuItemIndex = c.s32Highlighted;
        ASSERT_TRUE(U_MENU_bUnregisterSingleCenteredMenu(c.pName));
        deliver();
        const SINGLE_CENTERED_MENU_TYPE& single = s_tMenu.aSingleCenteredMenus[0];
        EXPECT_EQ(single.pSingleCenteredMenuName, c.bCleared ? nullptr : &txtA);
        EXPECT_EQ(titles(single).size(), c.bCleared ? 0u : 1u);
        EXPECT_TRUE(wellFormed(single));
    }
}

// ---- What an item keeps of its registration ----

TEST_F(MenuRegistry, AnItemKeepsOnlyItsControlsFieldsAndReadsItsKeyOnceForNumericKinds)
{
    // Every parameter byte of the mail is 0x5A, so the bound key is "ZZZZ".
    H_DATABASE_bUpdateEverythingFloat(FCID("ZZZZ"), 12.5f, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
    const TEXT_TABLE* const aSubNames[1] = {name(1)};
    const ICON* const aSubIcons[1] = {&iconC};

    using Keep = void (*)(CONTROL_PARAMETERS&, const CONTROL_PARAMETERS&);
    // A control, whether building its item reads the bound key from the store, and the fields that
    // survive.
    struct Case {
        MENU_CONTROL control;
        bool bReadsKey;
        Keep keep;
    };
    // Shared by the plain and the immediate slider. It leaves out pLevels, which only the
    // variable-step slider keeps.
    auto sliderKeep = [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
        o.slider.FourCharId = i.slider.FourCharId;
        o.slider.pLimits = i.slider.pLimits;
        o.slider.valueStrSuffix = i.slider.valueStrSuffix;
        o.slider.pCtrlTextLeft = i.slider.pCtrlTextLeft;
        o.slider.pCtrlTextRight = i.slider.pCtrlTextRight;
    };
    const Case cases[] = {
        {M_SLIDER, true, sliderKeep},
        {M_SLIDER_IMMEDIATE, true, sliderKeep},
        {M_SLIDER_VARIABLE_STEP, true,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.slider.FourCharId = i.slider.FourCharId;
             o.slider.pLimits = i.slider.pLimits;
             o.slider.valueStrSuffix = i.slider.valueStrSuffix;
             o.slider.pCtrlTextLeft = i.slider.pCtrlTextLeft;
             o.slider.pCtrlTextRight = i.slider.pCtrlTextRight;
             o.slider.pLevels = i.slider.pLevels;
         }},
        {M_PROGRESS_BAR, true,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.progressBar.FourCharId = i.progressBar.FourCharId;
             o.progressBar.pLimits = i.progressBar.pLimits;
             o.progressBar.valueStrSuffix = i.progressBar.valueStrSuffix;
             o.progressBar.pCtrlTextLeft = i.progressBar.pCtrlTextLeft;
             o.progressBar.pCtrlTextRight = i.progressBar.pCtrlTextRight;
         }},
        {M_NUMERIC_ENTRY, true,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.numericEntry.FourCharId = i.numericEntry.FourCharId;
             o.numericEntry.pLimits = i.numericEntry.pLimits;
             o.numericEntry.valueStrSuffix = i.numericEntry.valueStrSuffix;
             o.numericEntry.pCtrlTextLeft = i.numericEntry.pCtrlTextLeft;
             o.numericEntry.pCtrlTextRight = i.numericEntry.pCtrlTextRight;
         }},
        {M_SELECTION_BOX, false,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.selectionBox.FourCharId = i.selectionBox.FourCharId;
             o.selectionBox.pSelectionList = i.selectionBox.pSelectionList;
             o.selectionBox.pSelectionIcons = i.selectionBox.pSelectionIcons;
             o.selectionBox.pSelectionValueArray = i.selectionBox.pSelectionValueArray;
             o.selectionBox.numberSelections = i.selectionBox.numberSelections;
         }},
        {M_ACTION, false,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.action.pt2Function = i.action.pt2Function;
             o.action.confirm = i.action.confirm;
         }},
        {M_ACTION_EXT, false,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.actionExt.pt2Function = i.actionExt.pt2Function;
             o.actionExt.confirm = i.actionExt.confirm;
             o.actionExt.bDispIconAlways = i.actionExt.bDispIconAlways;
             o.actionExt.bDispIconOnly = i.actionExt.bDispIconOnly;
         }},
        {M_SUB_MENU_HOT, false,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.subMenu.pSubMenuChoices = i.subMenu.pSubMenuChoices;
             o.subMenu.pSubMenuIcons = i.subMenu.pSubMenuIcons;
             o.subMenu.numberChoices = i.subMenu.numberChoices;
             o.subMenu.pt2Function = i.subMenu.pt2Function;
             // Not copied from the mail but worked out by the registry. No other row registers sub
             // menus, so name(1) finds the table empty and gets slot 0.
             o.subMenu.subMenuID = 0; // name(1) takes the first slot
         }},
        {M_ACTION_LIST_SHRUNKEN, false,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.actionList.pActionListChoices = i.actionList.pActionListChoices;
             o.actionList.numberChoices = i.actionList.numberChoices;
             o.actionList.pt2Function = i.actionList.pt2Function;
             o.actionList.FourCharId = i.actionList.FourCharId;
             o.actionList.bConfirm = i.actionList.bConfirm;
         }},
        {M_CHECK_BOX, false,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.checkList.context = i.checkList.context;
             o.checkList.getCheck = i.checkList.getCheck;
             o.checkList.setCheck = i.checkList.setCheck;
         }},
        {M_ANGLE_ADJUST, true,
         [](CONTROL_PARAMETERS& o, const CONTROL_PARAMETERS& i) {
             o.angleAdjust.FourCharId = i.angleAdjust.FourCharId;
             o.angleAdjust.minValue = i.angleAdjust.minValue;
             o.angleAdjust.maxValue = i.angleAdjust.maxValue;
             o.angleAdjust.stepValue = i.angleAdjust.stepValue;
             o.angleAdjust.bWrapOver = i.angleAdjust.bWrapOver;
             o.angleAdjust.pChkItemName = i.angleAdjust.pChkItemName;
             o.angleAdjust.pChkIcon = i.angleAdjust.pChkIcon;
             o.angleAdjust.fnCbOnInfo = i.angleAdjust.fnCbOnInfo;
         }},
        {M_SELECTION_BUTTONS, false, [](CONTROL_PARAMETERS&, const CONTROL_PARAMETERS&) {}},
        {M_ALPHA_NUMERIC_ENTRY, false, [](CONTROL_PARAMETERS&, const CONTROL_PARAMETERS&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        MSG_ADD_MENU_ITEM mail;
        memset(static_cast<void*>(&mail), 0, sizeof mail);
        mail.pMenuIcon = &iconB;
        mail.descriptor.pMenuName = &txtA;
        mail.descriptor.menuPriority = (MENU_PRIORITY)7;
        mail.descriptor.menuUserLevel = M_SUPER_USER;
        mail.descriptor.control = c.control;
        // With no byte left at zero, a field that is copied by mistake shows up in the comparison.
        // The pointers are meaningless, so building an item may store them but must not follow
        // them.
        memset(static_cast<void*>(&mail.descriptor.parameters), 0x5A, sizeof mail.descriptor.parameters);
        // The names are followed to find or register sub menus, so this control needs real arrays
        // and a true count in place of the fill pattern.
        if (c.control == M_SUB_MENU_HOT) {
            mail.descriptor.parameters.subMenu.pSubMenuNames = aSubNames;
            mail.descriptor.parameters.subMenu.pSubMenuIcons = aSubIcons;
            mail.descriptor.parameters.subMenu.numberChoices = 1;
        }

        // deliver() is bypassed here and the item is built directly, so the test has to hold
        // RES_MENU itself.
        L_MUTEX_LockWait(RES_MENU);
        MENU_ITEM* pItem = T_MENU_pMenuItemInitEntry(&mail);
        L_MUTEX_Unlock(RES_MENU);
        ASSERT_NE(pItem, nullptr);

        CONTROL_PARAMETERS expected;
        // Clears the whole block, including bytes that belong to no field of the control, since
        // memcmp looks at all of them. The item's parameters must have been cleared in the same
        // way before the fields were copied.
        memset(static_cast<void*>(&expected), 0, sizeof expected);
        c.keep(expected, mail.descriptor.parameters);
        EXPECT_EQ(memcmp(&pItem->parameters, &expected, sizeof expected), 0);
        EXPECT_EQ(pItem->pMenuTitle, &txtA);
        EXPECT_EQ(pItem->priority, 7);
        EXPECT_EQ(pItem->activeLevel, M_SUPER_USER);
        EXPECT_EQ(pItem->control, c.control);
        EXPECT_EQ(pItem->pMenuIcon, &iconB);
        // The new item is not in any list yet and not active; linking it and switching it on is
        // left to the caller.
        EXPECT_EQ(pItem->pNextMenu, nullptr);
        EXPECT_FALSE(pItem->bActive);
        if (c.bReadsKey) {
            // Value, type and format all come from the single write of 12.5 at the top of the
            // test, since the fill pattern binds every numeric control to the same key.
            EXPECT_EQ(pItem->value.fVal, 12.5f);
            EXPECT_EQ(pItem->DataType, D_DEPTH);
            EXPECT_EQ(pItem->dataFormat, DF_FLOAT);
        } else {
            // These controls are bound to a key too, or have none, but their items start without a
            // value and with the format marked as an error.
            EXPECT_EQ(pItem->value.RawSlot, 0u);
            EXPECT_EQ(pItem->DataType, D_UNKNOWN);
            EXPECT_EQ(pItem->dataFormat, DF_ERROR);
        }
        // The item was never linked into a table, so it belongs to the test and the registry will
        // not free it.
        H_MEMORY_vFree(pItem);
    }

    // A key never written leaves the value and its type empty.
    setupTab();
    ASSERT_TRUE(U_MENU_bRegisterMainSliderMenu(&txtA, &txtTabSetup, (MENU_PRIORITY)1, FCID("NONE"), aLimits, nullptr,
                                               nullptr, nullptr, M_BASIC));
    deliver();
    const MENU_ITEM* pSlider = s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY].pFirstItem;
    ASSERT_NE(pSlider, nullptr);
    // The slider is still listed although its key has no value, so a menu may be registered before
    // its data arrives.
    EXPECT_EQ(pSlider->value.RawSlot, 0u);
    EXPECT_EQ(pSlider->DataType, D_UNKNOWN);
}

TEST_F(MenuRegistry, AValueItemOnAKeyOfATypeWithoutAStoreFormatIsKeptAsSigned)
{
    // Keys of these types exist (the sonar frequencies are unsigned); an
    // item bound to one once ended the unit at its registration, on every
    // start that registered it.
    struct Case {
        // The type under which the key is stored, paired with a numeric control that reads it when
        // the item is built.
        DATA_TYPE type;
        MENU_CONTROL control;
    };
    const Case cases[] = {
        {D_UNSIGNED32, M_SLIDER},      {D_UNSIGNED32, M_NUMERIC_ENTRY}, {D_FIXED_POINT, M_PROGRESS_BAR},
        {D_POSITION, M_ANGLE_ADJUST},  {D_WAYPOINT, M_SLIDER_IMMEDIATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Rewrites one key with the same number and another type in each row, so the type is all
        // that changes for the item.
        H_DATABASE_bUpdateEverythingU32(FCID("CSF2"), 200, P_NORMAL, c.type, nullptr, DB_TIMEOUT_NEVER);
        MSG_ADD_MENU_ITEM mail;
        memset(static_cast<void*>(&mail), 0, sizeof mail);
        mail.descriptor.pMenuName = &txtA;
        mail.descriptor.control = c.control;
        // Serves the sliders, the numeric entry and the progress bar alike, and relies on the key
        // lying at the same place in their parameters. The angle control has its key set through
        // its own member.
        mail.descriptor.parameters.slider.FourCharId = FCID("CSF2");
        if (c.control == M_ANGLE_ADJUST)
            mail.descriptor.parameters.angleAdjust.FourCharId = FCID("CSF2");

        L_MUTEX_LockWait(RES_MENU);
        MENU_ITEM* pItem = T_MENU_pMenuItemInitEntry(&mail);
        L_MUTEX_Unlock(RES_MENU);
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(pItem->value.u32Val, 200u);
        // The item keeps the true type of the key; the signed format is only the fallback for
        // types that have none of their own, and 200 reads the same either way.
        EXPECT_EQ(pItem->DataType, c.type);
        EXPECT_EQ(pItem->dataFormat, DF_SIGNED32);
        H_MEMORY_vFree(pItem);
    }
}

TEST_F(MenuRegistry, MailsOfTheRestOfTheMenuTaskAreLeftToIt)
{
    U_MENU_ActivateFloatingMenu(&txtA);
    U_MENU_vActivateSingleCenteredMenu(&txtA, 3, TRUE, TRUE, nullptr);
    U_MENU_ActivateInfoMenu(&txtA, aChoices, 2);
    U_MENU_vClearMenus();
    U_MENU_vHideMenus();
    U_MENU_vRestoreMenus();
    int nMails = 0;
    while (MSGHEADER* pHeader = L_MBOX_Receive(MENU_MAILBOX)) {
        ++nMails;
        // FALSE tells the menu task that the mail is still unhandled and is its own to act on.
        EXPECT_FALSE(T_MENU_bHandleRegistryMail(reinterpret_cast<GENERIC_MESSAGE*>(pHeader)));
        H_MEMORY_vDumpMail(pHeader);
    }
    // One mail for each of the six calls above. Without this check the loop would pass even if
    // nothing had been posted.
    EXPECT_EQ(nMails, 6);
    EXPECT_EQ(g_log.nRebuilds, 0);
    // A null mail is answered with FALSE and is not read.
    EXPECT_FALSE(T_MENU_bHandleRegistryMail(nullptr));
}

} // namespace
