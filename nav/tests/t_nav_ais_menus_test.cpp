// The AIS sub-menu's "Target List" and "CPA Limits" items: what their
// actions open and how they acknowledge the key; the course-line slider's
// range.

#include "nav/data/t_nav_upcalls.h"
#include "nav/manager/t_nav_edit.h"
#include "nav/core/t_nav_ais_menus.h"
#include "nav/core/t_nav_mob.h"
#include "nav/tests/nav_goto_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace navg;
using V = std::vector<std::string>;

class AisMenus : public NavGoTo {
protected:
    void SetUp() override
    {
        NavGoTo::SetUp();
        T_NAV_vSetAISMenusRegistered(FALSE);
        // Static, so the address handed over stays valid after SetUp returns. The designated
        // initialisers leave the other calls null: only the two screens these tests open are
        // connected.
        static const NAV_MANAGER_CALLS screens = {.pfnAisTargetListSetup = T_NAV_vAisTargetListSetup,
                                                  .pfnAisLimitsSetup = T_NAV_EDIT_vAisLimitsSetUp};
        T_NAV_UPCALLS_vInstallManager(&screens);
    }
    void TearDown() override
    {
        // The editor state, the installed calls and the AIS targets outlive the test object, so
        // each is put back before the base fixture is torn down.
        T_NAV_EDIT_vResetState();
        T_NAV_UPCALLS_vInstallManager(nullptr);
        navw::setAisTargets({});
        NavGoTo::TearDown();
    }

    // The action the AIS sub-menu registers under that title.
    static MENU_ACTION_FUNC* action(const std::string& title)
    {
        // Searches the registration mails for the title's first language entry. The control type
        // is checked too, so a slider or another kind of item does not match. The last match wins,
        // and nullptr means none was registered. The tests register the items just before calling
        // this.
        MENU_ACTION_FUNC* pfn = nullptr;
        for (const Mail& m : drain(MENU_BOX)) {
            if (m.cmd != CMD_ID_REGISTER_MENU_ITEM)
                continue;
            const MSG_ADD_MENU_ITEM& item = m.as<MSG_ADD_MENU_ITEM>();
            if ((*item.descriptor.pMenuName)[0] == title && item.descriptor.control == M_ACTION)
                pfn = item.descriptor.parameters.action.pt2Function;
        }
        return pfn;
    }
};

ais_DeviceInfo target(U32 mmsi)
{
    ais_DeviceInfo t = {};
    t.aisInfo.MMSI = mmsi;
    return t;
}

TEST_F(AisMenus, TheTargetListOpensOnlyWithAisShownAndATargetKnown)
{
    const struct {
        const char* name;
        bool shown;
        U32 targets;
        Clicks click;
    } cases[] = {
        {"shown, one target", true, 1, GOOD},
        {"shown, two targets", true, 2, GOOD},
        {"shown, no target", true, 0, BAD},
        {"hidden, one target", false, 1, BAD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registers the items anew in each case, since action() reads them from the mailbox.
        T_NAV_vSetupAISMenuItems();
        MENU_ACTION_FUNC* list = action("Target List");
        ASSERT_EQ(list, &T_NAV_vAisTargetList);
        setB("SAIS", c.shown);
        std::vector<ais_DeviceInfo> pool;
        for (U32 i = 0; i < c.targets; ++i)
            pool.push_back(target(366000001 + i));
        navw::setAisTargets(pool);
        // Closes the list an earlier case opened; otherwise its NAV_AIS_LIST state would still be
        // there when a refused case expects NAV_EDIT_NONE.
        T_NAV_EDIT_vResetState();
        // Discards clicks made so far, so the next reading holds only what the action caused.
        clicks();
        list();
        EXPECT_EQ(clicks(), c.click);
        EXPECT_EQ(T_NAV_EDIT_eState(), c.click == GOOD ? NAV_AIS_LIST : NAV_EDIT_NONE);
    }
}

TEST_F(AisMenus, TheCpaLimitsItemOpensTheEditorWithTheGoodClick)
{
    T_NAV_vSetupAISMenuItems();
    MENU_ACTION_FUNC* limits = action("CPA Limits");
    // Checking the pointer first also keeps a missing item from being called through null below.
    ASSERT_EQ(limits, &T_NAV_vAisCPALimit);
    // The editor opens whatever the pool holds and whether AIS is shown.
    setB("SAIS", false);
    clicks();
    limits();
    EXPECT_EQ(clicks(), GOOD);
    EXPECT_EQ(T_NAV_EDIT_eState(), NAV_EDIT_AIS_CPA_LIMIT);
}

// The menu takes the row of the unit shown, else the first unit-less row:
// a table without one was read past its end when the slider was drawn.
TEST_F(AisMenus, TheCourseLineSliderHasItsRangeInEveryTimeUnit)
{
    T_NAV_vSetupAISMenuItems();
    const MENU_LIMITS* pLimits = nullptr;
    for (const Mail& m : drain(MENU_BOX)) {
        if (m.cmd != CMD_ID_REGISTER_MENU_ITEM)
            continue;
        const MSG_ADD_MENU_ITEM& item = m.as<MSG_ADD_MENU_ITEM>();
        if ((*item.descriptor.pMenuName)[0] == std::string("Target Course Line") &&
            item.descriptor.control == M_SLIDER)
            pLimits = item.descriptor.parameters.slider.pLimits;
    }
    ASSERT_NE(pLimits, nullptr);
    // Walks the rows up to the one with U_NONE. The assertion inside the loop is also what
    // advances row, and it ends the test at row 8 if the table has no such row, instead of reading
    // on.
    U32 row = 0;
    while (pLimits[row].Units != U_NONE) {
        EXPECT_EQ(pLimits[row].fMaximum, 3600.0f);
        ASSERT_LT(++row, 8u) << "no unit-less row ends the table";
    }
    EXPECT_EQ(pLimits[row].fMinimum, 0.0f);
    EXPECT_EQ(pLimits[row].fMaximum, 3600.0f);
    EXPECT_EQ(pLimits[row].fIncrement, 10.0f);
}

} // namespace
