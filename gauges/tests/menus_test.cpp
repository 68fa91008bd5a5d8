// The readout menus and the view-select menu as the menu task holds them:
// the menu mails the code sends are handed to the menu task's registry
// (the view task's mails to a small stand-in of it), and the tests read
// the tabs, sub-menus and hot menus the registry built, and choose items
// through the functions the registry keeps.
#include "gauges/gui.h"
#include "nmea/t_nmea_upcalls.h"
#include "gauges/gui_private.h"
#include "gauges/nmea2kdata.h"
#include "gauges/pages.h"
#include "gauges/viewframe.h"

#include "nmea/nmea2k/tests/n2k_world.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_menu_registry.h"
#include "ui/t_info_task.h"
#include "ui/t_keyboard.h"
#include "ui/t_menu_private.h"
#include "ui/t_view_private.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace n2kw;

// The two numbers must differ, because pump() empties each mailbox with its own handling. SetUp
// writes them to the store under "TVUE" and "TMNU".
constexpr MBOX VIEW_MBOX = 5;
constexpr MBOX MENU_MBOX = 15;

using Names = std::vector<std::string>;

// Gives the default when the key cannot be fetched. The default is an unlikely value, so a missing
// key fails a comparison with 0 instead of passing for one. The [5] admits only literals of four
// characters and their terminator.
U32 u32Key(const char (&k)[5], U32 u32Default = 0xDEADBEEF)
{
    U32 u = 0;
    return H_DATABASE_bFetchU32(FCID(k), &u, nullptr, nullptr) ? u : u32Default;
}

void vDrawNothing(BITMAP*, WINDOW_SPECIFICATION*) {}

class GaugesMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000);
        T_NMEA_UPCALLS_vInstallGauges(nullptr);
        T_NMEA_UPCALLS_vInstallSonar(nullptr);
        NMEA2kSource_vRemoveAllSouceList();
        NMEA2kSource_bInit();
        GAUGES_vResetForTests();
        T_MENU_vInitRegistry();
        // H_DATABASE_vInit above emptied the store, so both mailbox keys are written anew for
        // every test, and before the first menu call below.
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        // Mails left over from an earlier test would otherwise be handed to the fresh registry and
        // recorded in the command list.
        for (MBOX m : {VIEW_MBOX, MENU_MBOX})
            drain(m);
        // Only the Setup tab is registered here. The "Select Readouts" entry lands on it, and
        // setupTab() reads it back.
        U_MENU_bRegisterTab(T_MENU_pSetupTabName, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
        pump();
    }
    void TearDown() override
    {
        // The layers go first, while their unregister mails can still be handled: the pump() below
        // takes them off the view task's list, which outlives this fixture.
        for (LAYER_ID layer : layers_)
            U_VIEW_bUnRegisterLayer(layer);
        GAUGES_vResetForTests();
        pump();
        for (MBOX m : {VIEW_MBOX, MENU_MBOX})
            drain(m);
        T_MENU_vInitRegistry();
        L_CLOCK_vResetTestClock();
    }

    // The view task's part (new data to the pages, layers to its list) and
    // the menu task's registry; the other mails the menu task got are
    // kept by command.
    void pump()
    {
        // Handling a mail may send new ones to either mailbox, so the rounds go on until one finds
        // both empty. The limit of 20 ends the loop if the two sides keep answering each other.
        for (int round = 0; round < 20; ++round) {
            bool bAny = false;
            while (MSGHEADER* p = L_MBOX_Receive(VIEW_MBOX)) {
                bAny = true;
                auto* g = reinterpret_cast<GENERIC_MESSAGE*>(p);
                if (g->Cmd == CMD_ID_NEW_DATA) {
                    const auto* d = reinterpret_cast<const MESSAGE_NEW_DATA*>(p);
                    GUI_vHandleNewData(d);
                    t_view::vFollowLayerKey(d->FourCharId, d->dbValue);
                } else if (g->Cmd == CMD_ID_REGISTER_LAYER) {
                    t_view::vRegisterLayer(reinterpret_cast<MSG_REGISTER_LAYER*>(p));
                } else if (g->Cmd == CMD_ID_UNREGISTER_LAYER) {
                    t_view::vUnregisterLayer(reinterpret_cast<MSG_UNREGISTER_LAYER*>(p));
                } else {
                    // Kept by value, since the mail itself is given back just below. Only commands
                    // that the branches above do not handle get here, such as CMD_ID_SET_VIEW.
                    viewMails_.push_back(*reinterpret_cast<MSG_LAYER_FROM_HOT*>(p));
                }
                H_MEMORY_vDumpMail(p);
            }
            while (MSGHEADER* p = L_MBOX_Receive(MENU_MBOX)) {
                bAny = true;
                auto* g = reinterpret_cast<GENERIC_MESSAGE*>(p);
                // Recorded before the registry handles it and whatever the command is,
                // registrations included. An empty list therefore proves that no menu mail was
                // sent at all.
                menuCommands_.push_back((U32)g->Cmd);
                T_MENU_bHandleRegistryMail(g);
                H_MEMORY_vDumpMail(p);
            }
            if (!bAny)
                break;
        }
    }

    // "CVEW" as the view task sees it: the pages' entry point gets the
    // change first.
    void view(S32 layer)
    {
        // The store is written before the entry point runs, so code that fetches "CVEW" meanwhile
        // finds the new layer. The message is built by hand because most of these tests never call
        // GUI_bStart and so cannot count on a notification from the store.
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), layer, P_NORMAL);
        MESSAGE_NEW_DATA m{};
        m.Header.Cmd = CMD_ID_NEW_DATA;
        m.FourCharId = FCID("CVEW");
        m.dbValue.s32Val = layer;
        GUI_vHandleNewData(&m);
        pump();
    }

    // Registers a layer that draws nothing and remembers its id for TearDown. A test that
    // unregisters the layer itself must also take it out of layers_.
    void layer(LAYER_ID id)
    {
        U_VIEW_bRegisterLayer(vDrawNothing, id, USED_BY_NONE, 0, 0, TRUE, nullptr, nullptr, nullptr);
        layers_.push_back(id);
        pump();
    }

    static const t_menu::SUB_MENU* pSub(const std::string& name)
    {
        // Entries that are not registered are passed over before their name is looked at, and a
        // registered one may still have no name.
        for (const t_menu::SUB_MENU& s : t_menu::s_tMenu.aSubMenus)
            if (s.menuRegistered && s.pSubMenuName != nullptr && vt::menu::text(s.pSubMenuName) == name)
                return &s;
        return nullptr;
    }
    static Names items(const MENU_ITEM* pFirst)
    {
        Names out;
        for (const MENU_ITEM* p = pFirst; p != nullptr; p = p->pNextMenu)
            out.push_back(vt::menu::text(p->pMenuTitle));
        return out;
    }
    // A sub-menu that is missing and one that is empty both give an empty list. A test that must
    // tell them apart also checks the entry that leads to it.
    static Names subItems(const std::string& name)
    {
        const t_menu::SUB_MENU* s = pSub(name);
        return s == nullptr ? Names{} : items(s->pFirstItem);
    }
    static const MENU_ITEM* pSubItem(const std::string& sub, const std::string& item)
    {
        const t_menu::SUB_MENU* s = pSub(sub);
        for (const MENU_ITEM* p = s != nullptr ? s->pFirstItem : nullptr; p != nullptr; p = p->pNextMenu)
            if (vt::menu::text(p->pMenuTitle) == item)
                return p;
        return nullptr;
    }
    static Names setupTab() { return items(t_menu::s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY].pFirstItem); }
    // Reads the first full-window hot menu of the view selection. An empty result means either
    // that there is none or that it has no items.
    static Names hotMenu()
    {
        for (const t_menu::HOT_MENU& h : t_menu::s_tMenu.aHotMenus)
            if (h.view == SELECT_VIEW_HOT_MENU && h.type == SPLIT_FULL_WINDOW)
                return items(h.pFirstItem);
        return {};
    }
    static bool has(const Names& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

    static void boolean(const char (&k)[5], BOOLEAN b) { H_DATABASE_bUpdateValueBoolean(FCID(k), b, P_NORMAL); }

    // Unregisters first so that the menu is built again from the present keys and layer flags.
    // Changing a key with boolean() alone does not refresh what the tests read. One pump() then
    // delivers both sets of mails in the order they were sent.
    void registerSelectMenu()
    {
        CViewSelectMenu::pGetInstance()->vUnRegisterMenuItem();
        CViewSelectMenu::pGetInstance()->vRegisterMenuItem();
        pump();
    }

    std::vector<LAYER_ID> layers_;
    std::vector<MSG_LAYER_FROM_HOT> viewMails_;
    std::vector<U32> menuCommands_;
};

// ---- Readouts ----

TEST_F(GaugesMenus, EachPageOffersOneSelectorPerSlotUnderSelectReadouts)
{
    CNMEA2kData::pGetInstance()->vInitiaze();
    const struct {
        S32 layer;
        U32 slots;
    } cases[] = {{68, 13}, {67, 16}, {69, 7}, {70, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        view(c.layer);
        ASSERT_TRUE(has(setupTab(), "Select Readouts"));
        Names want;
        for (U32 i = 1; i <= c.slots; ++i)
            want.push_back("Readout " + std::to_string(i));
        EXPECT_EQ(subItems("Select Readouts"), want);
    }

    // A sonar view has no slots: the entry goes.
    view(49);
    EXPECT_FALSE(has(setupTab(), "Select Readouts"));
    EXPECT_EQ(subItems("Select Readouts"), Names{});
}

TEST_F(GaugesMenus, ARebuildWritesEachSlotsGroupAndASecondOneForTheSameViewSendsNothing)
{
    CNMEA2kData::pGetInstance()->vInitiaze();
    // On page 68 slot k keeps its item in key 2k+2 and its group in key 2k+1. "SR02" is thus slot
    // 0 with its group in "SR01", "SR18" is slot 8 with "SR17", and "SR20" is slot 9 with "SR19".
    // The items are written before view(68), since building the menu derives the groups from them.
    H_DATABASE_bUpdateValueU32(FCID("SR02"), DI_ENGINE0_RPM, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SR20"), DI_CURRENT_LOCAL_TIME, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SR18"), DI_DEPTH, P_NORMAL);
    view(68);
    EXPECT_EQ(u32Key("SR01"), 5u) << "engine RPM is in Engine 1";
    EXPECT_EQ(u32Key("SR19"), 0u) << "the time is in System";
    EXPECT_EQ(u32Key("SR17"), 2u) << "depth is in Depth";

    // The selector offers the eight groups by index.
    const MENU_ITEM* pSelector = pSubItem("Select Readouts", "Readout 1");
    ASSERT_NE(pSelector, nullptr);
    // The number after each name is the value stored in the group key, so the order of the names
    // matters: moving a group would change what a saved 5 selects.
    EXPECT_EQ(vt::menu::describe(pSelector), "Readout 1 [System=0, Speed=1, Depth=2, Vessel=3, Environment=4, "
                                             "Engine 1=5, Engine 2=6, Wind=7]");

    // Forgets the mails of the first build, so that only those of the repeated call count.
    menuCommands_.clear();
    CReadout::pGetInstance()->UpdateMenuItems();
    pump();
    EXPECT_EQ(menuCommands_, std::vector<U32>{});
}

// A data item is offered for slot k of a page exactly when its template
// mask has the page's bit for slot k: while slot 3 is edited, an item of
// another slot without that bit is absent.
TEST_F(GaugesMenus, AnItemWithoutTheSlotsBitIsAbsentWhileThatSlotIsEdited)
{
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    pTable->vInitiaze();
    // Builds the item menus for one slot and collects the ids on offer. The check-list items carry
    // their data id as context; the group selectors are of another control type and drop out. The
    // ids are sorted because the search below is a binary one.
    auto offered = [&](U32 slot) {
        CReadout::pGetInstance()->vRegisterReadoutItems(slot);
        pump();
        std::vector<U32> ids;
        for (const t_menu::SUB_MENU& s : t_menu::s_tMenu.aSubMenus)
            if (s.menuRegistered)
                for (const MENU_ITEM* p = s.pFirstItem; p != nullptr; p = p->pNextMenu)
                    if (p->control == M_CHECK_LIST)
                        ids.push_back(p->parameters.checkList.context);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    U32 u32Excluded = 0;
    for (S32 page : {68, 67, 69, 70}) {
        SCOPED_TRACE(page);
        view(page);
        U32 u32Shift = 99;
        ASSERT_TRUE(pTable->bGetViewShift((U32)page, &u32Shift));
        // A page's slots take consecutive bits from its shift on, so with a shift of 13, say, slot
        // 3 would be bit 16. The constant has to be 64 bits wide: the four pages have 13 + 16 + 7
        // + 7 = 43 slots, more than a 32-bit word holds.
        const U64 bit3 = 1ull << (u32Shift + 3);
        const std::vector<U32> slot3 = offered(3);
        ASSERT_FALSE(slot3.empty());
        // One direction of the rule: whatever is offered for slot 3 has the bit.
        for (U32 id : slot3) {
            U64 mask = 0;
            ASSERT_TRUE(pTable->bGetViewMaskValue(id, &mask));
            EXPECT_NE(mask & bit3, 0u) << id;
        }
        // The other direction: what another slot offers and slot 3 does not must lack the bit.
        // Slots 0 to 6 exist on all four pages, the engine pages having just seven.
        for (U32 slot : {0u, 1u, 2u, 4u, 5u, 6u})
            for (U32 id : offered(slot)) {
                if (std::binary_search(slot3.begin(), slot3.end(), id))
                    continue;
                U64 mask = 0;
                ASSERT_TRUE(pTable->bGetViewMaskValue(id, &mask));
                EXPECT_EQ(mask & bit3, 0u) << id;
                // Counts the items that really took this path. Without the check at the end, the
                // test would pass even if no item was ever left out.
                ++u32Excluded;
            }
    }
    EXPECT_GT(u32Excluded, 0u) << "every item of every page is offered in slot 3: the case was not seen";
}

TEST_F(GaugesMenus, ChoosingAnItemWritesItsIdAndThePageReloadsIt)
{
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    ASSERT_TRUE(GUI_bStart());
    ASSERT_TRUE(GUI_bRunStart());
    pump();
    view(68);
    READOUT_NAME_TABLE pGroup = nullptr;
    H_DATABASE_bUpdateValueU32(FCID("SR05"), 1, P_NORMAL); // slot 2's selector on "Speed"
    CReadout::pGetInstance()->pGetCurrentItemName(2, &pGroup);
    ASSERT_NE(pGroup, nullptr);
    // Entry 0 of a group's name table is the title of the group.
    EXPECT_STREQ((*pGroup)[0], "Speed");
    EXPECT_TRUE(CReadout::pGetInstance()->bGetSubMenuStatus());

    const MENU_ITEM* pSog = pSubItem("Speed", "Speed Over Ground");
    ASSERT_NE(pSog, nullptr);
    ASSERT_EQ(pSog->control, M_CHECK_LIST);
    const M_CHECK_LIST_PARAMETERS& c = pSog->parameters.checkList;
    EXPECT_FALSE(c.getCheck(c.context));
    // The choice writes the store directly: slot 2's item key, 2 * 2 + 2 = 6, and the check mark
    // change with no pump() in between. The page reloads only once the pump() below has delivered
    // the new data.
    c.setCheck(c.context);
    EXPECT_EQ(u32Key("SR06"), (U32)DI_SPEED_OVER_GROUND_GPS_SPEED);
    EXPECT_TRUE(c.getCheck(c.context));
    pump();
    EXPECT_EQ(GAUGES_pPage(68)->m_DataId[2], DI_SPEED_OVER_GROUND_GPS_SPEED);
}

// The menu task writes its key when it starts, and so does the readout
// object before its first menu call: neither may see the other as an
// intruder.
TEST_F(GaugesMenus, TheMenuTasksKeyWrittenFirstByTheReadoutsDoesNotLookTaken)
{
    // Drops the "TMNU" that SetUp wrote, so that here the readout object is the first to write it.
    H_DATABASE_vInit();
    CReadout::pGetInstance();
    EXPECT_FALSE(
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER));
    // The second half takes the opposite order, the menu task first. The reset makes the next
    // pGetInstance() start afresh, so its write of the key happens again.
    GAUGES_vResetForTests();
    H_DATABASE_vInit();
    EXPECT_FALSE(
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER));
    CReadout::pGetInstance();
    EXPECT_EQ(u32Key("TMNU"), (U32)MENU_MBOX);
}

// ---- View select ----

TEST_F(GaugesMenus, AViewIsOfferedOnlyWhileItsKeyIsTrueAndItsLayerRegistered)
{
    // A TRUE key alone is not enough: the layer of this row is not registered at any point in the
    // test, so the row stays out to the end.
    boolean("SVP2", TRUE); // row 11, "360/Sonar Combo View"
    registerSelectMenu();
    EXPECT_FALSE(has(hotMenu(), "Sonar"));

    boolean("SVSO", TRUE); // row 5, "Sonar View", layer 49
    CViewSelectMenu::pGetInstance()->vSetViewRegisteration(49, TRUE);
    // No row has layer 999; marking it must add nothing to the menu.
    CViewSelectMenu::pGetInstance()->vSetViewRegisteration(999, TRUE);
    registerSelectMenu();
    EXPECT_EQ(hotMenu(), (Names{"Sonar"}));
    EXPECT_EQ(subItems("Sonar"), Names{"Sonar View"});

    // "SVSO" is still TRUE here, so it is the lost layer alone that removes the row, and the group
    // goes with its last row.
    CViewSelectMenu::pGetInstance()->vSetViewRegisteration(49, FALSE);
    registerSelectMenu();
    EXPECT_EQ(hotMenu(), Names{});
}

TEST_F(GaugesMenus, TheDataGroupFollowsSnidAndThePagesDisplayFlags)
{
    // Set while "SNID" is still 0, to show that a display flag does not bring the group up by
    // itself.
    boolean("IVN1", TRUE);
    H_DATABASE_bUpdateValueU32(FCID("SNID"), 0, P_NORMAL);
    registerSelectMenu();
    EXPECT_FALSE(has(hotMenu(), "Data"));

    H_DATABASE_bUpdateValueU32(FCID("SNID"), 1, P_NORMAL);
    registerSelectMenu();
    EXPECT_TRUE(has(hotMenu(), "Data"));
    EXPECT_EQ(subItems("Data"), Names{"NMEA2K One Engine View"});

    // Empties the store so that "IVN1" is gone as well. "TMNU" has to be written again, or the
    // menu mails below would lack their mailbox key.
    H_DATABASE_vInit();
    H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateValueU32(FCID("SNID"), 1, P_NORMAL);
    boolean("IVND", FALSE);
    registerSelectMenu();
    // The group entry hangs on "SNID" alone. This check also gives the next one its meaning, as
    // subItems() returns an empty list for a missing sub-menu too.
    EXPECT_TRUE(has(hotMenu(), "Data"));
    EXPECT_EQ(subItems("Data"), Names{});
}

TEST_F(GaugesMenus, ChoosingAViewAsksTheViewTaskKeepsItVisibleAndClosesTheMenus)
{
    boolean("SVNA", TRUE);
    layer(28);
    CViewSelectMenu::pGetInstance()->vSetViewRegisteration(28, TRUE); // the view task's call on registering
    registerSelectMenu();
    const MENU_ITEM* pChart = pSubItem("Chart", "Chart View");
    ASSERT_NE(pChart, nullptr);
    // Set back to FALSE after the menu was built, so that the TRUE found later can only come from
    // the choice. The menu is not rebuilt, which keeps pChart usable for both clicks.
    boolean("SVNA", FALSE);
    viewMails_.clear();
    menuCommands_.clear();
    pChart->parameters.action.pt2Function();
    pump();
    ASSERT_EQ(viewMails_.size(), 1u);
    EXPECT_EQ(viewMails_[0].header.Cmd, CMD_ID_SET_VIEW);
    EXPECT_EQ(viewMails_[0].layer, 28);
    EXPECT_EQ(u32Key("SVNA"), 1u);
    EXPECT_EQ(menuCommands_, std::vector<U32>{CMD_ID_CLEAR_MENU});

    // The layer left: a bad click, nothing sent.
    U_VIEW_bUnRegisterLayer(28);
    // Layer 28 is already unregistered, so TearDown must not do it a second time.
    layers_.clear();
    // The unregister mail must reach the view task's list before the second click, and must not be
    // among the mails counted after it.
    pump();
    viewMails_.clear();
    menuCommands_.clear();
    pChart->parameters.action.pt2Function();
    pump();
    EXPECT_TRUE(viewMails_.empty());
    EXPECT_TRUE(menuCommands_.empty());
}

} // namespace
