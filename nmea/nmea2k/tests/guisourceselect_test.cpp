// The NMEA 2000 menus as the menu task holds them: the gateway menu and its
// device items rebuilt from the lists, their check marks and selection,
// the offset sliders and their defaults, and the unit selectors.
#include "nmea/nmea2k/guisourceselect.h"
#include "store/h_neighbours.h"
#include "nmea/t_nmea_upcalls.h"
#include "nmea/nmea2k/nmea2kdataoffset.h"
#include "nmea/nmea2k/tests/n2k_world.h"

#include "testing/t_net_recorder.h"
#include "testing/t_menu_registry.h"
#include "ui/t_menu_private.h"
#include "ui/u_menu_client.h"

namespace {

using namespace n2kw;
using namespace t_menu;

constexpr U32 DEPTH = 8;
// Engine items feed one device list that both the Engine 1 and the Engine 2 menu show.
constexpr U32 ENGINE_RPM = 42;

// The same text names the registered tab and is handed over through the sonar hook; the gateway
// menu is expected under that tab.
const TEXT_TABLE txtAccessories = {"Accessories"};

// Lives at file scope because the system hook is a plain function without a context; a test sets
// it after SetUp, which puts it back to FALSE.
BOOLEAN s_bDomestic = FALSE;
BOOLEAN bDomestic(void) { return s_bDomestic; }
const H_SYSTEM_CALLS s_model = {bDomestic};
const NMEA_SONAR_CALLS s_sonar = {&txtAccessories};

// The fixture stands in for the menu task: registrations arrive as mails in MENU_MAILBOX and show
// in s_tMenu only once pump() has handled them. Hence a pump follows each register or unregister
// call before the menus are looked at.
class Nmea2kMenus : public N2kWorld {
protected:
    void SetUp() override
    {
        // The base has to run first: it initialises the database that receives the mailbox entry
        // below and clears the sonar hook that is installed further down.
        N2kWorld::SetUp();
        // Publishes the menu mailbox before the first registration, which needs it as its
        // destination.
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        drain(MENU_MAILBOX);
        T_MENU_vInitRegistry();
        s_bDomestic = FALSE;
        H_NEIGHBOURS_vInstallSystem(&s_model);
        T_NMEA_UPCALLS_vInstallSonar(&s_sonar);
        ASSERT_TRUE(U_MENU_bRegisterTab(&txtAccessories, ACCESSORY_TAB_PRIORITY, nullptr, M_BASIC));
        ASSERT_TRUE(U_MENU_bRegisterTab(T_MENU_pSetupTabName, SETUP_TAB_PRIORITY, nullptr, M_BASIC));
        vt::menu::pump(MENU_MAILBOX);
    }
    void TearDown() override
    {
        drain(MENU_MAILBOX);
        T_MENU_vInitRegistry();
        N2kWorld::TearDown();
    }
    // Matches the displayed text among the registered slots. Null means that no such sub menu
    // exists, which differs from one that exists without items.
    static const SUB_MENU* subMenu(const std::string& name)
    {
        for (const SUB_MENU& s : s_tMenu.aSubMenus)
            if (s.menuRegistered && s.pSubMenuName != nullptr && vt::menu::text(s.pSubMenuName) == name)
                return &s;
        return nullptr;
    }
    // A template because tabs and sub menus are different types that both chain their items from
    // pFirstItem.
    template <typename MENU> static std::vector<const MENU_ITEM*> items(const MENU& m)
    {
        std::vector<const MENU_ITEM*> out;
        for (const MENU_ITEM* p = m.pFirstItem; p != nullptr; p = p->pNextMenu)
            out.push_back(p);
        return out;
    }
    template <typename MENU> static std::vector<std::string> titles(const MENU& m)
    {
        std::vector<std::string> out;
        for (const MENU_ITEM* p : items(m))
            out.push_back(vt::menu::text(p->pMenuTitle));
        return out;
    }
    // Check-mark and name of each item of a sub menu: "*name" when checked.
    static std::vector<std::string> checks(const std::string& name)
    {
        std::vector<std::string> out;
        const SUB_MENU* s = subMenu(name);
        if (s == nullptr)
            return out;
        for (const MENU_ITEM* p : items(*s)) {
            // Reads the check list parameters without testing the item's kind, so this helper
            // suits the source menus but not the offset sliders.
            const M_CHECK_LIST_PARAMETERS& c = p->parameters.checkList;
            // The mark is asked for at the moment of the call, so a new selection shows without
            // rebuilding the menu.
            out.push_back((c.getCheck(c.context) ? "*" : "") + vt::menu::text(p->pMenuTitle));
        }
        return out;
    }
    // Does what opening the gateway menu does: the device items are rebuilt from the current
    // lists, then the resulting mails are handled.
    static void openGateway()
    {
        GUI_vSetupDataSourceMenus();
        vt::menu::pump(MENU_MAILBOX);
    }
    static const MENU_ITEM* itemNamed(const std::string& menu, const std::string& name)
    {
        for (const MENU_ITEM* p : items(*subMenu(menu)))
            if (vt::menu::text(p->pMenuTitle) == name)
                return p;
        return nullptr;
    }
    // Selects an item the way a user would, by calling its own callback with its own context; the
    // callback's result is passed on.
    static BOOLEAN choose(const std::string& menu, const std::string& name)
    {
        const MENU_ITEM* p = itemNamed(menu, name);
        EXPECT_NE(p, nullptr) << name;
        return p == nullptr ? FALSE : p->parameters.checkList.setCheck(p->parameters.checkList.context);
    }
};

TEST_F(Nmea2kMenus, TheGatewayMenuListsEachKindsDevicesNewestFirstWithNoneLast)
{
    // Records the status reports, of which the last is checked at the end of the test.
    tnr::install();
    GUI_vRegisterGatewayMenus();
    vt::menu::pump(MENU_MAILBOX);
    EXPECT_EQ(titles(s_tMenu.aMainMenuTabs[ACCESSORY_TAB_PRIORITY]), (std::vector<std::string>{"NMEA2K Gateway"}));
    ASSERT_NE(subMenu("NMEA2K Sources"), nullptr);
    EXPECT_EQ(titles(*subMenu("NMEA2K Sources")),
              (std::vector<std::string>{"Engine 1", "Engine 2", "Tank 1", "Tank 2", "Depth", "Attitude", "Heading",
                                        "Air Temperature", "Water Temperature", "Humidity", "Pressure",
                                        "Speed Through Water", "Wind"}))
        << "in priority order";

    // B is heard first and so becomes the selected source; A arrives later and is listed above it
    // without taking over the selection.
    item(DEPTH, device("B"), 1.0f);
    item(DEPTH, device("A"), 2.0f);
    openGateway();
    // The doubled SN is no slip: device() already puts SN into the serial text, and the display
    // name adds its own.
    EXPECT_EQ(checks("Depth"), (std::vector<std::string>{"A, SNSNA", "*B, SNSNB", "None"}));
    EXPECT_TRUE(titles(*subMenu("Attitude")).empty()) << "a list of only the placeholder adds no item";

    // A device that appeared meanwhile is offered at the next opening.
    item(DEPTH, device("C"), 3.0f);
    openGateway();
    EXPECT_EQ(checks("Depth"), (std::vector<std::string>{"C, SNSNC", "A, SNSNA", "*B, SNSNB", "None"}));
    // Three depth devices and None; the kinds without a device contribute nothing to the count.
    EXPECT_EQ(GUI_u32DataSourceItems(), 4u);

    EXPECT_TRUE(choose("Depth", "None"));
    EXPECT_EQ(checks("Depth").back(), "*None");
    DB_DATA_TYPE v{};
    // New data from a known device must not undo the choice of None.
    item(DEPTH, device("B"), 5.0f);
    EXPECT_FALSE(DataMgr_bGetData(DEPTH, &v, nullptr)) << "no depth source";
    EXPECT_EQ(v.u32Val, NMEA2K_ABSENT);

    GUI_vUnRegisterGatewayMenus();
    vt::menu::pump(MENU_MAILBOX);
    EXPECT_TRUE(titles(s_tMenu.aMainMenuTabs[ACCESSORY_TAB_PRIORITY]).empty());
    U32 u32Id = 0;
    EXPECT_FALSE(tnr::lastStatus(&u32Id));
    EXPECT_EQ(u32Id, 255u);
}

// Selection without a user goes by order of arrival: the first engine takes instance 1, the second
// takes instance 2, and the third stays unselected.
TEST_F(Nmea2kMenus, Engine2ListsTheEnginesAndSelectsInstance2Only)
{
    GUI_vRegisterGatewayMenus();
    item(ENGINE_RPM, device("E1"), 1.0f);
    item(ENGINE_RPM, device("E2"), 2.0f);
    item(ENGINE_RPM, device("E3"), 3.0f);
    openGateway();
    EXPECT_EQ(checks("Engine 1"), (std::vector<std::string>{"E3, SNSNE3", "E2, SNSNE2", "*E1, SNSNE1", "None"}));
    EXPECT_EQ(checks("Engine 2"), (std::vector<std::string>{"E3, SNSNE3", "*E2, SNSNE2", "E1, SNSNE1", "None"}));
    EXPECT_TRUE(choose("Engine 2", "E3, SNSNE3"));
    EXPECT_EQ(checks("Engine 2")[0], "*E3, SNSNE3");
    EXPECT_EQ(checks("Engine 1")[2], "*E1, SNSNE1") << "instance 1 untouched";
    // The capacity itself is one past the last valid item index, so both calls have to refuse it.
    EXPECT_FALSE(GUI_bUserSelectDataSource(NMEA2K_MENU_ITEMS));
    EXPECT_FALSE(GUI_bIsDataSourceSelected(NMEA2K_MENU_ITEMS));
}

TEST_F(Nmea2kMenus, ItemsStopAt128)
{
    // Eleven kinds of 32 devices, engines and tanks twice: far more than 128.
    const U32 ids[] = {42, 47, 1, 8, 132, 125, 155, 154, 160, 158, 161};
    for (U32 id : ids)
        for (int i = 0; i < 32; ++i)
            item(id, device("D" + std::to_string(i)), 1.0f);
    GUI_vRegisterGatewayMenus();
    openGateway();
    EXPECT_EQ(GUI_u32DataSourceItems(), NMEA2K_MENU_ITEMS);
    EXPECT_EQ(checks("Engine 1").size(), 33u);
    EXPECT_EQ(checks("Engine 2").size(), 33u);
    EXPECT_EQ(checks("Tank 1").size(), 33u);
    // Three full menus of 32 devices and None use 99 of the 128 items, which leaves 29 here and
    // none for the menus that follow.
    EXPECT_EQ(checks("Tank 2").size(), 29u);
    EXPECT_TRUE(titles(*subMenu("Speed Through Water")).empty());
}

// The text up to the first newline is dropped, the next part is the name, and a second newline
// brings in the serial with its prefix. Without that second newline no serial is added, and
// without any newline the result is empty.
TEST_F(Nmea2kMenus, DisplayNamesTakeTheNameAndSerialOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a,b,c\nPump\n1234", "Pump, SN1234"},
        {"Ostravel\nNone", "None"},
        {"no newline at all", ""},
        {"x\n\n", ", SN"},
        {std::string("f\n") + std::string(61, 'n'), std::string(61, 'n')},
    };
    for (const auto& [text, shown] : cases) {
        const Source s(text);
        char ac[NMEA2K_SOURCE_TEXT];
        GUI_vDisplayName(s.text, ac);
        EXPECT_EQ(std::string(ac), shown) << text;
    }
}

TEST_F(Nmea2kMenus, OffsetsAreAddedToTheirIdsAndDefaultToZero)
{
    // Indexed by item id, hence DI_MAX + 1 entries; static because the lambda that returns it
    // cannot capture.
    static float s_afOffsets[DI_MAX + 1] = {};
    static const NMEA_GAUGES_CALLS withOffsets = {nullptr, [] { return (const float*)s_afOffsets; }};
    T_NMEA_UPCALLS_vInstallGauges(&withOffsets);
    s_afOffsets[DEPTH] = 0.5f;
    s_afOffsets[125] = 20.0f;
    // The engine value must come back as 900 despite this entry, since an offset applies to
    // certain ids only.
    s_afOffsets[ENGINE_RPM] = 100.0f; // not an offset id
    item(DEPTH, device("A"), 3.0f);
    item(125, device("H"), 350.0f);
    item(ENGINE_RPM, device("E"), 900.0f);
    DB_DATA_TYPE v{};
    ASSERT_TRUE(DataMgr_bGetData(DEPTH, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 3.5f);
    ASSERT_TRUE(DataMgr_bGetData(125, &v, nullptr));
    // A heading stays within the circle: 370 less 360 is 10.
    EXPECT_FLOAT_EQ(v.fVal, 10.0f) << "350 + 20 wraps";
    ASSERT_TRUE(DataMgr_bGetData(ENGINE_RPM, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 900.0f);

    const FOURCHARID offsets[] = {FCID("SOT0"), FCID("SOD1"), FCID("SOHD"), FCID("SOSW")};
    // Starting from 3 shows that the zeros read later were written by the defaults call and are
    // not leftovers.
    for (FOURCHARID k : offsets)
        H_DATABASE_bUpdateValueFloat(k, 3.0f, P_NORMAL);
    GUI_vSetDataOffsetDefaultVal();
    for (FOURCHARID k : offsets) {
        // The start value of -1 proves that the fetch delivered the zero.
        float f = -1.0f;
        EXPECT_TRUE(H_DATABASE_bFetchFloat(k, &f, nullptr, nullptr));
        EXPECT_EQ(f, 0.0f);
    }

    GUI_vRegisterDataOffsetMenus(TRUE);
    vt::menu::pump(MENU_MAILBOX);
    ASSERT_NE(subMenu("NMEA2K Data Offset"), nullptr);
    EXPECT_EQ(titles(*subMenu("NMEA2K Data Offset")),
              (std::vector<std::string>{"Depth Adjustment", "Heading Adjustment", "Temp(Water) Adjustment",
                                        "STW Adjustment"}));
    GUI_vUnRegisterDataOffsetMenus(TRUE);
    vt::menu::pump(MENU_MAILBOX);
    // Unregistering takes the sliders away but leaves the sub menu itself, which is why it can
    // still be looked up here.
    EXPECT_TRUE(titles(*subMenu("NMEA2K Data Offset")).empty());
}

TEST_F(Nmea2kMenus, ADomesticUnitGetsNoUnitMenuAndPsiAndGallons)
{
    struct Case {
        BOOLEAN bDomestic;
        U32 u32Pressure, u32Volume;
        size_t nItems;
    };
    const Case cases[] = {{TRUE, U_PSI, U_USGALLONS, 0}, {FALSE, U_KPA, U_LITRES, 2}};
    for (const Case& c : cases) {
        // Each case gets a fresh database and menu registry. The framework has already run SetUp
        // once and runs TearDown once more at the end, so both have to bear being repeated.
        SetUp();
        s_bDomestic = c.bDomestic;
        // An invalid stored unit has to be replaced on registration by the default for the kind of
        // unit: psi when domestic, kPa otherwise.
        H_DATABASE_bUpdateValueU32(FCID("SUPN"), 99, P_NORMAL); // invalid
        GUI_vRegisterNMEA2KUnits();
        vt::menu::pump(MENU_MAILBOX);
        U32 u = 0;
        H_DATABASE_bFetchU32(FCID("SUPN"), &u, nullptr, nullptr);
        EXPECT_EQ(u, c.u32Pressure);
        H_DATABASE_bFetchU32(FCID("SUFR"), &u, nullptr, nullptr);
        EXPECT_EQ(u, c.u32Volume);
        // A domestic unit has its units set but gets no selector; otherwise there is one for
        // pressure and one for volume.
        EXPECT_EQ(titles(s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY]).size(), c.nItems);
        GUI_vUnRegisterNMEA2KUnits();
        vt::menu::pump(MENU_MAILBOX);
        EXPECT_TRUE(titles(s_tMenu.aMainMenuTabs[SETUP_TAB_PRIORITY]).empty());
        TearDown();
    }
}

} // namespace
