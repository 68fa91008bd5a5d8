// The menus the navigation task registers when the system starts running.

#include "nav/data/g_nav_icons.h"
#include "nav/core/t_nav_task.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_link.h"
#include "store/database_msg.h"
#include "store/lang.h"
#include "ui/u_view.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_wipe.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_newdata.h"
#include "nav/core/t_nav_route.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_core_world.h"

#include "ui/menu_types.h"
#include "ui/t_info_bar.h"
#include "ui/t_info_task.h"
#include "ui/u_keyboard.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace navw;

// Uses entry 0 of a text table, which holds the English wording the expectations are written in. A
// null table gives an empty string.
std::string text(const TEXT_TABLE* t) { return t == nullptr ? "" : (*t)[0]; }

// Turns a key back into its four letters by reading its bytes in memory order. The length is given
// because a key has no terminator, and zero, meaning no key, becomes an empty string.
std::string key(FOURCHARID k) { return k == 0 ? "" : std::string(reinterpret_cast<const char*>(&k), 4); }

// One registered item: "title @ container priority level confirm key".
std::string item(const MSG_ADD_MENU_ITEM& m)
{
    const MENU_DESCRIPTOR& d = m.descriptor;
    // An item sits either in an info menu or under a tab. The info menu's name is used when there
    // is one, and the tab's name otherwise.
    const std::string where = m.pInfoMenuName != nullptr ? text(m.pInfoMenuName) : text(m.pTabName);
    std::string out = text(d.pMenuName) + " @ " + where + " " + std::to_string((int)d.menuPriority) + " L" +
                      std::to_string((int)d.menuUserLevel);
    // The parameters are read according to the control type, since the action and list members are
    // meaningful only for their own kind of item.
    if (d.control == M_ACTION)
        out += d.parameters.action.confirm ? " confirm" : "";
    // A list with four choices under IRT0 reads " list4 IRT0", which is how the two variants of
    // one route slot are told apart in the expected text.
    if (d.control == M_ACTION_LIST)
        out += " list" + std::to_string(d.parameters.actionList.numberChoices) + " " +
               key(d.parameters.actionList.FourCharId);
    return out;
}

using RunSystem = NavCore;

// Runs the start-up registration once and reads the menu mailbox twice over: first as readable
// text in posting order, then through the list items' function pointers, which the text does not
// show.
TEST_F(RunSystem, RegistersTheCursorInfoMenusAndTheFormatAction)
{
    T_NAV_vHandleRunSystem();
    std::vector<std::string> items;
    size_t infoMenus = 0;
    // These point into the mails collected below, so that vector has to be a named local that
    // lives to the end of the test and is not changed.
    std::vector<const MSG_ADD_MENU_ITEM*> lists;
    const std::vector<Mail> mails = drain(MENU_BOX);
    for (const Mail& m : mails) {
        if (m.cmd == CMD_ID_REGISTER_INFO_MENU)
            ++infoMenus;
        if (m.cmd == CMD_ID_REGISTER_MENU_ITEM) {
            items.push_back(item(m.as<MSG_ADD_MENU_ITEM>()));
            if (m.as<MSG_ADD_MENU_ITEM>().descriptor.control == M_ACTION_LIST)
                lists.push_back(&m.as<MSG_ADD_MENU_ITEM>());
        }
    }
    EXPECT_EQ(infoMenus, 2u);
    // Order is part of the check. The route slots appear twice with the same priorities, 663 to
    // 667, once with four choices and once with two.
    EXPECT_EQ(items, (std::vector<std::string>{
                         "Chart Info @ Waypoint Info 705 L1",
                         "View Snapshot @ Waypoint Info 706 L1",
                         "Go To Point @ GoTo Menu 658 L1",
                         "Forward from Point @ GoTo Menu 659 L1",
                         "Reverse from Point @ GoTo Menu 660 L1",
                         "Travel Forward @ GoTo Menu 661 L1",
                         "Travel Reverse @ GoTo Menu 662 L1",
                         "Route @ GoTo Menu 663 L1 list4 IRT0",
                         "Route @ GoTo Menu 664 L1 list4 IRT1",
                         "Route @ GoTo Menu 665 L1 list4 IRT2",
                         "Route @ GoTo Menu 666 L1 list4 IRT3",
                         "Route @ GoTo Menu 667 L1 list4 IRT4",
                         // The same slots while their route is travelled.
                         "Route @ GoTo Menu 663 L1 list2 IRT0",
                         "Route @ GoTo Menu 664 L1 list2 IRT1",
                         "Route @ GoTo Menu 665 L1 list2 IRT2",
                         "Route @ GoTo Menu 666 L1 list2 IRT3",
                         "Route @ GoTo Menu 667 L1 list2 IRT4",
                         "Format Nav Directories @ Setup 150 L2",
                     }));

    // Every slot's list runs that slot's handlers, in the order of its choices.
    using F = MENU_ACTION_FUNC*;
    // Rows are route slots and columns are the choices: forward from point, reverse from point,
    // travel forward, travel reverse. A handler bound to the wrong slot would steer by another
    // route while the menu text still looked right.
    const F expected[5][4] = {
        {T_NAV_vForwardFromPoint0, T_NAV_vReverseFromPoint0, T_NAV_vTravelForwardRoute0, T_NAV_vTravelReverseRoute0},
        {T_NAV_vForwardFromPoint1, T_NAV_vReverseFromPoint1, T_NAV_vTravelForwardRoute1, T_NAV_vTravelReverseRoute1},
        {T_NAV_vForwardFromPoint2, T_NAV_vReverseFromPoint2, T_NAV_vTravelForwardRoute2, T_NAV_vTravelReverseRoute2},
        {T_NAV_vForwardFromPoint3, T_NAV_vReverseFromPoint3, T_NAV_vTravelForwardRoute3, T_NAV_vTravelReverseRoute3},
        {T_NAV_vForwardFromPoint4, T_NAV_vReverseFromPoint4, T_NAV_vTravelForwardRoute4, T_NAV_vTravelReverseRoute4},
    };
    // Must hold before the loops index the vector: entries 0 to 4 are the full lists and 5 to 9
    // the shorter lists for a route being travelled.
    ASSERT_EQ(lists.size(), 10u);
    for (size_t k = 0; k < 5; ++k) {
        const M_ACTION_LIST_PARAMETERS& p = lists[k]->descriptor.parameters.actionList;
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(p.pt2Function[c], expected[k][c]) << k << "/" << c;
        EXPECT_EQ(text(p.pActionListChoices[0]), "Forward from Point");
        EXPECT_EQ(text(p.pActionListChoices[3]), "Travel Reverse");
        // The travelled route's variant: forward and reverse from the point.
        const M_ACTION_LIST_PARAMETERS& nav = lists[5 + k]->descriptor.parameters.actionList;
        // The short list has the first two handlers of the full one, so the first two columns of
        // the same row apply.
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ(nav.pt2Function[c], expected[k][c]) << k << "/" << c;
        EXPECT_EQ(text(nav.pActionListChoices[0]), "Forward from Point");
        EXPECT_EQ(text(nav.pActionListChoices[1]), "Reverse from Point");
    }
    // The ten slot items are distinct items of the one info menu.
    for (size_t k = 0; k < 10; ++k)
        for (size_t j = 0; j < k; ++j)
            EXPECT_NE(lists[k]->descriptor.pMenuName, lists[j]->descriptor.pMenuName) << k << "/" << j;
}

// ---- A GPS detected ----

void chartDraw(BITMAP*, WINDOW_SPECIFICATION*) {}
// Like chartDraw, an empty function whose address identifies the view it was registered for.
void perspectiveDraw(BITMAP*, WINDOW_SPECIFICATION*) {}

// Names a draw function by its address, so a wrong one shows up as readable text in a failure. A
// function not listed here gives "?", which is what the chart-plus-2D view shows.
std::string drawName(DRAW_FUNCTION* d)
{
    return d == chartDraw                                                  ? "chart"
           : d == perspectiveDraw                                          ? "3d"
           : d == T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView    ? "boxes"
           : d == T_INFO_vDrawInfoLayer_Instrumentation_BirdsEyeView       ? "3d-boxes"
                                                                           : "?";
}

// "+layer/pane in view draw enable/split" and "-layer/pane".
std::vector<std::string> views(const std::vector<Mail>& mails)
{
    // Keeps posting order and leaves out mails that are neither registrations nor removals.
    std::vector<std::string> out;
    for (const Mail& m : mails) {
        if (m.cmd == CMD_ID_REGISTER_LAYER) {
            const auto& r = m.as<MSG_REGISTER_LAYER>();
            std::string keys = key(r.fcidDisplayFlag);
            // The split key is added just for views that have one: the panes of view 25 read
            // "SVCB/SZCB", while the full-window view 28 reads "SVNA".
            if (r.fcidSplitControl != 0)
                keys += "/" + key(r.fcidSplitControl);
            // A layer without a display key leaves a blank at the end of its entry, which the
            // comparing test trims from both sides.
            out.push_back("+" + std::to_string(r.layer) + "/" + std::to_string((int)r.eLocation) + " in " +
                          std::to_string(r.where_used) + " " + drawName(r.pDrawFunction) + " " + keys +
                          (r.bDisplay ? "" : " hidden"));
        } else if (m.cmd == CMD_ID_UNREGISTER_LAYER) {
            const auto& r = m.as<MSG_UNREGISTER_LAYER>();
            out.push_back("-" + std::to_string(r.layer) + "/" + std::to_string((int)r.eLocation));
        }
    }
    return out;
}

// Begins with no GPS seen, no menus registered, and a chart that supplies two recognisable draw
// functions. The reset matters because the tabs are registered on the first detection only.
class GpsDetected : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        T_NAV_MENUS_vReset();
        T_NAV_NEWDATA_vReset();
        // Only the two draw functions are given; the remaining members of the table are null.
        static const NAV_CHART_CALLS chart = {chartDraw, perspectiveDraw};
        T_NAV_UPCALLS_vInstallChart(&chart);
        // Removes whatever the set-up posted, so the tests count just the mails of the detection
        // itself.
        for (MBOX m : {MENU_BOX, VIEW_BOX, KEYBOARD_BOX})
            drain(m);
    }
    void TearDown() override { T_NAV_MENUS_vReset(); }
};

// The instrument box layers, each tied to the view it is drawn over: layer 234 in view 28, for
// instance. The last one lies over the 3D view and so has its own draw function.
const std::vector<std::string> kLayers = {
    "+234/1 in 28 boxes ", "+238/1 in 35 boxes ", "+223/1 in 33 boxes ", "+241/1 in 25 boxes ",
    "+245/1 in 26 boxes ", "+247/1 in 38 boxes ", "+240/1 in 23 3d-boxes ",
};

// The expected list in posting order. With the lake chart as source, view 25, which pairs the 3D
// and chart panes, is removed instead of registered; the rest is the same for both sources.
std::vector<std::string> expectedViews(bool lake)
{
    std::vector<std::string> v = {"+28/1 in 0 chart SVNA", "+23/1 in 0 3d SVHI"};
    if (lake) {
        v.insert(v.end(), {"-25/2", "-25/3"});
    } else {
        v.insert(v.end(), {"+25/2 in 0 3d SVCB/SZCB", "+25/3 in 0 chart SVCB/SZCB"});
    }
    v.insert(v.end(), {"+26/2 in 0 chart SVCC/SZCC", "+26/3 in 0 chart SVCC/SZCC"});
    for (const std::string& l : kLayers)
        v.push_back(l.substr(0, l.size() - 1) + " ");
    return v;
}

// A GPS can be detected more than once. Views, keys and menu items are then sent again, but a
// second set of tabs must not appear.
TEST_F(GpsDetected, RegistersViewsLayersKeysAndTabsAndRepeatsAllButTheTabs)
{
    T_NAV_vHandleGPSDetected();
    EXPECT_TRUE(T_NAV_bGPSDetected());
    drain(VIEW_BOX); // the next test reads the views

    const std::vector<Mail> menu = drain(MENU_BOX);
    size_t tabs = 0, express = 0, clear = 0, save = 0;
    for (const Mail& m : menu) {
        if (m.cmd == CMD_ID_REGISTER_MENU_TAB) {
            ++tabs;
            // Unselected, a tab shows nothing but its icon.
            const MSG_ADD_MENU_TAB& t = m.as<MSG_ADD_MENU_TAB>();
            EXPECT_EQ(t.pTabIcon, t.priority == NAV_TAB_PRIORITY ? &Navtab_icon : &Charttab_icon);
        }
        // Each comparison adds 1 when true, so the counters give the number of matching mails.
        express += m.cmd == CMD_ID_REGISTER_HOT_MENU;
        if (m.cmd == CMD_ID_REGISTER_MENU_ITEM) {
            const MENU_DESCRIPTOR& d = m.as<MSG_ADD_MENU_ITEM>().descriptor;
            // Compares the address of the text table, not its wording, and accepts the item only
            // with its own priority and a confirmation, since clearing the track cannot be left to
            // a single key press.
            clear += d.pMenuName == &Clear_Current_Track && d.menuPriority == MENU_CLEAR_CTRACK &&
                     d.parameters.action.confirm;
            save += d.pMenuName == &Save_Current_Track && d.menuPriority == MENU_SAVE_CTRACK &&
                    d.parameters.action.confirm;
        }
    }
    EXPECT_EQ(tabs, 2u);
    // One hot menu per navigation view, each with one clear and one save item.
    EXPECT_EQ(express, NAV_VIEW_COUNT);
    EXPECT_EQ(clear, NAV_VIEW_COUNT);
    EXPECT_EQ(save, NAV_VIEW_COUNT);

    const std::vector<Mail> keys = drain(KEYBOARD_BOX);
    // Guards the access to the first mail on the next line.
    ASSERT_EQ(keys.size(), 1u);
    const auto& k = keys[0].as<MSG_REGISTER_FOR_KEYS>();
    // One registration covers two keys, as this mask has two bits set: 0x100 and 0x080.
    EXPECT_EQ(k.keys, 0x180u);
    EXPECT_EQ(k.mailbox, NAV_MAILBOX);
    EXPECT_EQ(k.state, KEY_DOWN);
    EXPECT_EQ(k.usage, REGISTER_EXCLUSIVE);
    EXPECT_EQ(k.cursor_mode, NOT_CURSOR_KEY);
    EXPECT_FALSE(k.repeat);
    EXPECT_FALSE(k.accelerate);

    // Again: the same registrations, the tabs not.
    T_NAV_vHandleGPSDetected();
    size_t tabsAgain = 0;
    for (const Mail& m : drain(MENU_BOX))
        tabsAgain += m.cmd == CMD_ID_REGISTER_MENU_TAB;
    EXPECT_EQ(tabsAgain, 0u);
    // Unlike the tabs, the key registration is sent again.
    EXPECT_EQ(drain(KEYBOARD_BOX).size(), 1u);
}

TEST_F(GpsDetected, PublishesTheReadoutKeysAndTellsTheInfoTask)
{
    // Puts the semaphore in its waiting state first, so the signal found after the call was given
    // by the call.
    L_SEMA_SetPending(SEMA_INFOBOX_UPDATE);
    // A value other than zero, so the check for 0 at the end proves that the timer was reset and
    // not merely left alone.
    setS("ITAW", 77);
    T_NAV_vHandleGPSDetected();
    EXPECT_TRUE(signalled(SEMA_INFOBOX_UPDATE));
    struct Row {
        const char* key;
        DATA_TYPE type;
        const char* value; // the input key shown, or "" for a value or renderer
        const char* title; // "" for none
    };
    // Three kinds of row: a D_FCID key refers to the input key whose value it shows, as BTAW does
    // to ITAW; a D_POINTER key holds a pointer; the others hold a value of their own, such as a
    // distance or a speed.
    const Row rows[] = {
        {"BHDG", D_FCID, "IHDG", "Course"},  {"BPOS", D_POINTER, "", "Position"},
        {"BTIM", D_POINTER, "", "Time+Date"}, {"BTMO", D_POINTER, "", "Time"},
        {"ITAW", D_TIME, "", ""},             {"BTAW", D_FCID, "ITAW", "Timer"},
        {"IXTE", D_DISTANCE, "", ""},         {"IBRG", D_HEADING, "", ""},
        {"IVMG", D_SPEED, "", ""},            {"ITTG", D_TIME, "", ""},
        {"BTTG", D_FCID, "ITTG", ""},         {"QTTG", D_FCID, "ITTG", "TTG"},
        {"BBRG", D_FCID, "IBRG", ""},         {"BCTD", D_POINTER, "", ""},
        {"BTSP", D_POINTER, "", ""},          {"BXTE", D_FCID, "IXTE", ""},
        {"BDTG", D_FCID, "IDTG", ""},         {"QBRG", D_FCID, "IBRG", "Bearing"},
        {"QXTE", D_FCID, "IXTE", "XTE"},      {"QVMG", D_FCID, "IVMG", "VMG"},
        {"QDET", D_POINTER, "", "DIST+Elapsed Time"}, {"QDTG", D_POINTER, "", "WPTnext/TTG/DTG"},
        {"QETA", D_POINTER, "", "WPTnext/ETA/DTG"},   {"QDTF", D_POINTER, "", "WPTend/TTG/DTG"},
        {"QETF", D_POINTER, "", "WPTend/ETA/DTG"},    {"QCOS", D_POINTER, "", "CMG/SMG"},
        {"QTOC", D_POINTER, "", "TRK/CMG"},
    };
    for (const Row& r : rows) {
        DB_DATA_TYPE v{};
        DB_ATTRIBUTES a{};
        // Ends the test at the first missing key, because the attributes read below would
        // otherwise be blank ones.
        ASSERT_TRUE(H_DATABASE_bFetch(k(r.key), &v, nullptr, &a)) << r.key;
        EXPECT_EQ(a.DataType, r.type) << r.key;
        // These entries describe what to show and are not measurements, so they must not run out
        // when the GPS falls silent.
        EXPECT_EQ(a.u32TimeOut, DB_TIMEOUT_NEVER) << r.key;
        EXPECT_EQ(a.ppcText == nullptr ? std::string() : std::string((*a.ppcText)[0]), r.title) << r.key;
        if (r.type == D_FCID) {
            EXPECT_EQ(v.u32Val, k(r.value)) << r.key;
        }
        // For pointers the check is that something is there; which function or object it is goes
        // unchecked.
        if (r.type == D_POINTER) {
            EXPECT_NE(v.vpPointer, nullptr) << r.key;
        }
    }
    EXPECT_EQ(s("ITAW"), 0);
    // The time to go starts at -1, which keeps it apart from a real zero, meaning arrived.
    EXPECT_EQ(s("ITTG"), -1);
}

TEST_F(GpsDetected, TheViewsFollowTheChartSourceAndTheSonars)
{
    // Works on its own copy and strips the blanks that an empty display key leaves at the end, so
    // the comparison depends on the registrations and not on the spacing.
    auto trimmed = [](std::vector<std::string> v) {
        for (std::string& s : v)
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
        return v;
    };
    T_NAV_vHandleGPSDetected();
    EXPECT_EQ(trimmed(views(drain(VIEW_BOX))), trimmed(expectedViews(false)));

    // The second detection must undo the 3D split view registered by the first, so both of its
    // panes are expected as removals.
    setU("IPCS", 1);
    T_NAV_vHandleGPSDetected();
    EXPECT_EQ(trimmed(views(drain(VIEW_BOX))), trimmed(expectedViews(true))) << "lake chart";

    // Sonar on with a 2D sonar adds the chart plus 2D view once.
    setU("IPCS", 0);
    // Both values are needed to describe this case: the sonar is on, and a 2D sonar is present.
    setU("ISEN", 1);
    setU("YST1", 1);
    T_NAV_vHandleGPSDetected();
    std::vector<std::string> got = trimmed(views(drain(VIEW_BOX)));
    // Counts one entry in the whole list, so the other views, which are sent again each time, do
    // not affect the result.
    EXPECT_EQ(std::count(got.begin(), got.end(), "+35/2 in 0 ? SVCO/SZCO"), 1) << ::testing::PrintToString(got);
    T_NAV_vHandleGPSDetected();
    got = trimmed(views(drain(VIEW_BOX)));
    // The entry is missing this time because the view is already registered; unlike the chart
    // views, it is not repeated.
    EXPECT_EQ(std::count(got.begin(), got.end(), "+35/2 in 0 ? SVCO/SZCO"), 0);
}

} // namespace
