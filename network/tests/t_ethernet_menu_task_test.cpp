// The Ethernet task's menus against the real menu task (task 15 in this
// process): making the network sources, their tabs and the Network tab
// again, as the task does on its defaults run and as sources come and go,
// leaves a main menu the user has open where it was.
#include "ui/tests/menu_task_world.h"

#include "network/t_ethernet.h"
#include "network/t_ethernet_menus.h"
#include "network/t_ethernet_sources.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mt;
using namespace t_menu;

namespace {

constexpr U32 OWN = 0x123456;

std::vector<std::string> visible()
{
    std::vector<std::string> out;
    for (int i = 0; i < s_tMenu.s16NumActiveMenuItems; ++i) {
        const MENU_ITEM* p = s_tMenu.apActiveMenuList[i];
        out.push_back(p != nullptr && p->pMenuTitle != nullptr ? (*p->pMenuTitle)[0] : "?");
    }
    return out;
}

class EthernetMenuTask : public MenuTask {
protected:
    void SetUp() override
    {
        MenuTask::SetUp();
        if (IsSkipped())
            return;
        H_DATABASE_bUpdateEverythingU32(FCID("SMAC"), OWN, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        // The link was found on an earlier run: the Network tab is offered.
        H_DATABASE_bUpdateEverythingBoolean(FCID("SFEF"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        T_ETHERNET_vSetDefaults(FALSE);
        ASSERT_TRUE(T_ETHERNET_bIsLinkFound());
        settle();
    }
};

// The user opens the main menu and steps to the Network tab; the Ethernet
// task then makes its sources, tabs and menus again, and GPS and
// temperature sources come and go: the menu stays open on the same tab,
// with the same rows and the same highlight.
TEST_F(EthernetMenuTask, AnOpenMainMenuStaysOpenWhileTheNetworkMenusAreMadeAgain)
{
    static const TEXT_TABLE sonar = MT_TEXT("Sonar");
    static const TEXT_TABLE beam = MT_TEXT("Beam Select");
    ASSERT_TRUE(U_MENU_bRegisterTab(&sonar, SONAR_TAB_PRIORITY, nullptr, M_BASIC));
    ASSERT_TRUE(U_MENU_bRegisterMainActionMenu(&beam, &sonar, (MENU_PRIORITY)1, [] {}, FALSE, M_BASIC));
    settle();
    ASSERT_EQ(press(KEY_MENU), GOOD);
    ASSERT_EQ(s_tMenu.eActiveMenu, MAIN_MENU);
    letSettle();
    for (int i = 0; i < 12 && s_tMenu.s32ActiveTab != NETWORK_TAB_PRIORITY; ++i) {
        tap(CURSOR_WEST);
        letSettle();
    }
    ASSERT_EQ(s_tMenu.s32ActiveTab, NETWORK_TAB_PRIORITY);
    // Down from the tab bar into the rows, and on to the second.
    for (int i = 0; i < 3 && s_tMenu.s32ActiveMenuItemIndex != 1; ++i) {
        tap(CURSOR_SOUTH);
        letSettle();
    }
    const std::vector<std::string> rows = visible();
    ASSERT_EQ(rows.size(), 3u);
    const S32 highlight = s_tMenu.s32ActiveMenuItemIndex;
    ASSERT_EQ(highlight, 1);

    const struct {
        const char* what;
        void (*remake)();
    } remakes[] = {
        {"the defaults run", [] { T_ETHERNET_vSetDefaults(FALSE); }},
        {"the menus and local sources", [] { T_ETHERNET_vSetupNetworkMenus(); }},
        {"a GPS source found",
         [] { T_ETHERNET_vAddNetSource("HELM", 5, 0, 0, OWN, GPS_SOURCE, FALSE); }},
        {"the GPS source lost", [] { T_ETHERNET_vDeleteNetSource(OWN, 0, GPS_SOURCE); }},
        {"a temperature source found",
         [] { T_ETHERNET_vAddNetSource("HELM", 5, 0, 0, OWN, TEMP_SOURCE, FALSE); }},
        {"every kind's tab again",
         [] {
             for (U32 kind : {(U32)SONAR_SOURCE_2D_TYPE, (U32)SONAR_SOURCE_KV_TYPE, (U32)SONAR_SOURCE_FV_TYPE,
                              (U32)SONAR_SOURCE_360_TYPE, (U32)TEMP_SOURCE, (U32)GPS_SOURCE})
                 T_ETHERNET_vUpdateNetworkSourceTabs(kind);
         }},
    };
    for (const auto& r : remakes) {
        SCOPED_TRACE(r.what);
        r.remake();
        settle();
        EXPECT_EQ(s_tMenu.eActiveMenu, MAIN_MENU);
        EXPECT_EQ(s_tMenu.s32ActiveTab, NETWORK_TAB_PRIORITY);
        EXPECT_EQ(visible(), rows);
        EXPECT_EQ(s_tMenu.s32ActiveMenuItemIndex, highlight);
    }
}

} // namespace
