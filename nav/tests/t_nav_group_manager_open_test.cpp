// The group manager opened and closed as the menu and the navigation task
// do it: the keys and the layer it takes and gives back, its focus on an
// empty default group, and its entries of the navigation's tables.
#include "nav/tests/nav_core_world.h"

#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_render.h"
#include "ui/t_menu.h"

namespace {

using namespace navw;

class GroupManagerOpen : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        T_NAV_GROUP_vShutdown();
        GROUP_SLOT h{};
        h.header.u8Status = WP_STATUS_GROUP_HEADER;
        strncpy(h.header.sName, "Home", sizeof h.header.sName);
        h.header.u16ParentIndex = 0xFFFF;
        h.header.u16FirstBodyIndex = 0xFFFF;
        T_NAV_GROUP_vToWaypoint(&h, T_NAV_TWR_pGetNetworkWaypoint(0, 0));
        T_NAV_GROUP_DATA_vSetRootGroup(root);
        T_NAV_GROUP_DATA_vSetDefaultGroupId(root);
        drain(KEYBOARD_BOX);
        drain(VIEW_BOX);
    }
    void TearDown() override
    {
        T_NAV_GROUP_vShutdown();
        T_NAV_GROUP_DATA_vSetRootGroup(0xFFFF);
        T_NAV_GROUP_DATA_vSetDefaultGroupId(0xFFFF);
    }
    const U16 root = 0xC000;
};

TEST_F(GroupManagerOpen, OpeningTakesKeysAndLayerAndClosingGivesBackExactlyThose)
{
    T_NAV_GROUP_vSetup();
    const GROUP_MGR_STATE* s = T_NAV_GROUP_pGetState();
    EXPECT_TRUE(T_NAV_GROUP_vWindowExist());
    EXPECT_FALSE(T_NAV_GROUP_vKeepInputStateMode());
    EXPECT_EQ(s->s_GroupMgrMode, MODE_BROWSE);
    EXPECT_EQ(s->s_u16CurrentGroupID, root);
    // The default group is empty: no row, the focus on the lower bar.
    EXPECT_EQ(s->s_u16ShowItemIDs[0], 0xFFFF);
    EXPECT_EQ(s->s_u16HighlightIndex, 0xFFFF);
    EXPECT_EQ(s->s_InputState, STATE_OPTIONS_MENU);
    EXPECT_TRUE(T_NAV_bUpdateHideStatusPending()) << "browse mode asks for the visibility";
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));

    auto keys = drain(KEYBOARD_BOX);
    ASSERT_EQ(keys.size(), 2u);
    U32 taken = 0;
    for (const Mail& m : keys) {
        ASSERT_EQ(m.cmd, CMD_ID_REGISTER_FOR_KEYS);
        EXPECT_EQ(m.as<MSG_REGISTER_FOR_KEYS>().mailbox, NAV_MAILBOX);
        EXPECT_EQ(m.as<MSG_REGISTER_FOR_KEYS>().usage, REGISTER_DIALOG_BOX);
        taken |= m.as<MSG_REGISTER_FOR_KEYS>().keys;
    }
    EXPECT_EQ(keys[0].as<MSG_REGISTER_FOR_KEYS>().keys, 0xFFEFu);
    EXPECT_EQ(keys[1].as<MSG_REGISTER_FOR_KEYS>().cursor_mode, CURSOR_4);
    // The menus close as the menu context changes; the manager's layer
    // comes last.
    auto view = drain(VIEW_BOX);
    ASSERT_FALSE(view.empty());
    ASSERT_EQ(view.back().cmd, CMD_ID_REGISTER_LAYER);
    EXPECT_EQ(view.back().as<MSG_REGISTER_LAYER>().layer, NAV_GROUP_MAIN_LAYER);
    EXPECT_EQ(view.back().as<MSG_REGISTER_LAYER>().pDrawFunction, T_NAV_GROUP_vRender);

    // Closing (the views reset) gives back every key taken, POWER among
    // them, and the layer.
    T_NAV_GROUP_vReset(P_NORMAL);
    EXPECT_FALSE(T_NAV_GROUP_vWindowExist());
    EXPECT_TRUE(T_NAV_GROUP_vKeepInputStateMode());
    keys = drain(KEYBOARD_BOX);
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(keys[0].cmd, CMD_ID_UNREGISTER_FOR_KEYS);
    EXPECT_EQ(keys[0].as<MSG_UNREGISTER_FOR_KEYS>().keys, taken);
    EXPECT_EQ(taken & KEY_POWER, KEY_POWER);
    view = drain(VIEW_BOX);
    ASSERT_FALSE(view.empty());
    ASSERT_EQ(view[0].cmd, CMD_ID_UNREGISTER_LAYER);
    EXPECT_EQ(view[0].as<MSG_UNREGISTER_LAYER>().layer, NAV_GROUP_MAIN_LAYER);

    // Closed: neither a reset nor a shutdown sends anything.
    T_NAV_GROUP_vReset(P_NORMAL);
    T_NAV_GROUP_vShutdown();
    EXPECT_TRUE(drain(KEYBOARD_BOX).empty());
    EXPECT_TRUE(drain(VIEW_BOX).empty());

    // The shutdown closes the same way.
    T_NAV_GROUP_vSetup();
    drain(KEYBOARD_BOX);
    drain(VIEW_BOX);
    T_NAV_GROUP_vShutdown();
    keys = drain(KEYBOARD_BOX);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].as<MSG_UNREGISTER_FOR_KEYS>().keys, taken);
}

} // namespace
