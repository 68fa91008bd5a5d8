// The chart menu items as the menu task holds them after the navigation
// core's registrations: card layers, chart detail, lake list, alarm
// distances, and the chart-plus-sonar split views.

#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/tests/nav_chart_script.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_newdata.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_menu_registry.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "store/h_system_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace navw;
using namespace navr;

constexpr LAYER_ID CC = CHART_PLUS_CHART_VIEW_PRIORITY;
constexpr SPLIT_WINDOW_TYPE RIGHT = SPLIT_RIGHT_WINDOW;

// Starts each test with an empty menu registry holding the chart and alarm tabs. The tests call
// the registration functions, then read back the text of what the registry holds; an empty string
// means the item is absent.
class ChartMenus : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        freshRegistry({{&Chart_Tab, CHART_TAB_PRIORITY}, {&txtTabAlarms, ALARM_TAB_PRIORITY}});
    }
    void TearDown() override { T_MENU_vInitRegistry(); }

    // Puts folder lists on the left card (0) and right card (1), then runs the menu update. The
    // update runs inside this call, so the keys that choose a card must be set before it.
    static void cards(const std::vector<U32>& left, const std::vector<U32>& right)
    {
        navchart::install();
        navchart::setFolders(0, left);
        navchart::setFolders(1, right);
        T_NAV_vUpdateCardLayerMenus();
    }
};

// A base layer's value is its folder number plus one: Default is folder 0 and gets 1,
// Satellite-Only is folder 1 and gets 2. The two mixed entries have values of their own and appear
// when the satellite folder is present.
const std::string SATELLITE_BASE = "Base Layer [Default=1, Satellite + Contour=" +
                                   std::to_string(NAV_BASE_SATELLITE_CONTOUR) +
                                   ", Satellite-Land=" + std::to_string(NAV_BASE_SATELLITE_LAND) +
                                   ", Satellite-Only=2]";

// Overlay values are the folder numbers themselves, with 0 for Off, so folder 26 is 27 as a base
// layer and 26 as an overlay. A card with nothing beyond Default offers neither item, and
// Satellite-Only as the sole extra folder gives a base layer choice but no overlay.
TEST_F(ChartMenus, BaseAndOverlayFollowTheFoldersOfTheChosenCard)
{
    struct Case {
        const char* name;
        std::vector<U32> left, right;
        // cacr picks the card for the hot menu, where 1 is the right one; scsl picks it for the
        // main menu, where 4 is the right one. With no left card, the right card serves both menus
        // even though both values are 0.
        U32 cacr, scsl;
        std::string hotBase, mainBase, hotOverlay, mainOverlay;
    };
    const Case cases[] = {
        {"only Default", {0}, {}, 0, 0, "", "", "", ""},
        {"Default and Satellite-Only", {0, 1}, {}, 0, 0, SATELLITE_BASE, SATELLITE_BASE, "", ""},
        {"a third folder", {0, 1, 2}, {}, 0, 0,
         "Base Layer [Default=1, Satellite + Contour=65, Satellite-Land=64, Satellite-Only=2, MF=3]",
         "Base Layer [Default=1, Satellite + Contour=65, Satellite-Land=64, Satellite-Only=2, MF=3]",
         "Overlay [Off=0, Satellite-Only=1, MF=2]", "Overlay [Off=0, Satellite-Only=1, MF=2]"},
        {"regulations are no satellite picture", {0, 36}, {}, 0, 0,
         "Base Layer [Default=1, Fishing Regulations=37]", "Base Layer [Default=1, Fishing Regulations=37]",
         "Overlay [Off=0, Fishing Regulations=36]", "Overlay [Off=0, Fishing Regulations=36]"},
        {"hot menu on the right card", {0, 26}, {0, 27}, 1, 0,
         "Base Layer [Default=1, Government Raster Chart=28]", "Base Layer [Default=1, Topographic Map=27]",
         "Overlay [Off=0, Government Raster Chart=27]", "Overlay [Off=0, Topographic Map=26]"},
        {"main menu on the right card", {0, 26}, {0, 27}, 0, 4,
         "Base Layer [Default=1, Topographic Map=27]", "Base Layer [Default=1, Government Raster Chart=28]",
         "Overlay [Off=0, Topographic Map=26]", "Overlay [Off=0, Government Raster Chart=27]"},
        {"only a right card", {}, {0, 62}, 0, 0, "Base Layer [Default=1, AER2020=63]",
         "Base Layer [Default=1, AER2020=63]", "Overlay [Off=0, AER2020=62]", "Overlay [Off=0, AER2020=62]"},
    };
    for (const Case& c : cases) {
        // Both the registry and the module's own memory of what it registered are cleared, so an
        // expected empty string cannot be met or missed because of the case before.
        freshRegistry({{&Chart_Tab, CHART_TAB_PRIORITY}});
        T_NAV_MENUS_CHART_vReset();
        setU("CACR", c.cacr);
        setU("SCSL", c.scsl);
        // A card counts as present when its folder list is not empty.
        setU("CSD0", c.left.empty() ? 0 : 1);
        setU("CSD1", c.right.empty() ? 0 : 1);
        cards(c.left, c.right);
        EXPECT_EQ(hotItem(CC, RIGHT, "Base Layer"), c.hotBase) << c.name;
        EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Base Layer"), c.mainBase) << c.name;
        EXPECT_EQ(hotItem(CC, RIGHT, "Overlay"), c.hotOverlay) << c.name;
        EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Overlay"), c.mainOverlay) << c.name;
        // The transparency comes and goes with its overlay.
        EXPECT_EQ(hotItem(CC, RIGHT, "Overlay Transparency").empty(), c.hotOverlay.empty()) << c.name;
        EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Overlay Transparency").empty(), c.mainOverlay.empty()) << c.name;
        // The card items live only in the chart-plus-chart view's right pane.
        EXPECT_EQ(hotItem(CC, SPLIT_LEFT_WINDOW, "Base Layer"), "") << c.name;
    }
}

TEST_F(ChartMenus, AShortRightCardRemovesTheHotBaseLayerTheLeftCardRegistered)
{
    setU("CSD0", 1);
    cards({0, 1}, {});
    // The removal below means something only if the item was there first.
    ASSERT_EQ(hotItem(CC, RIGHT, "Base Layer"), SATELLITE_BASE);

    setU("CACR", 1);
    setU("CSD1", 1);
    // The right card has a single folder, too few for a choice, while the left card's list would
    // still fill the menu.
    cards({0, 1}, {5});
    EXPECT_EQ(hotItem(CC, RIGHT, "Base Layer"), "");
    // A card with a short list removes the item whichever card is chosen,
    // in the main menu too.
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Base Layer"), "");
}

TEST_F(ChartMenus, DetailLevelLakeListAndAlarmDistances)
{
    // Chart detail: absent for the lake-chart source, "Custom" only when the
    // layers need it, and the custom layer menu only while it is chosen.
    static BOOLEAN s_bCustomNeeded = FALSE;
    static std::vector<std::string> s_custom;
    // The two lambdas use static variables only, so they capture nothing and convert to the plain
    // function pointers the table needs.
    static const NAV_CHART_CALLS chart = {nullptr, nullptr, nullptr, nullptr, [] { return s_bCustomNeeded; },
                                          [](BOOLEAN b) { s_custom.push_back("custom-layers " + std::to_string(b)); }};
    T_NAV_UPCALLS_vInstallChart(&chart);
    setU("IPCS", 1);
    T_NAV_vRegisterChartDetailMenuItem();
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Chart Detail Level"), "");
    setU("IPCS", 0);
    T_NAV_vRegisterChartDetailMenuItem();
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Chart Detail Level"),
              "Chart Detail Level [Basic=0, Navigation=1, Underwater=2, All=3]");
    s_bCustomNeeded = TRUE;
    // Level 4 is the Custom choice. Choosing it while the layers need it brings in the custom
    // layer menu, logged as "custom-layers 1".
    setU("SCDL", 4);
    T_NAV_vRegisterChartDetailMenuItem();
    // The result is already in the registry, so the calls can go before the checks. This also
    // leaves the lake list below with no chart to ask.
    T_NAV_UPCALLS_vInstallChart(nullptr);
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Chart Detail Level"),
              "Chart Detail Level [Basic=0, Navigation=1, Underwater=2, All=3, Custom=4]");
    // Three registrations led to just these two calls, off and then on.
    EXPECT_EQ(s_custom, (std::vector<std::string>{"custom-layers 0", "custom-layers 1"}));

    T_NAV_vRegisterLakeList();
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Lake List"), "");
    navchart::install();
    // The item appears once the chart reports some lakes; three is an arbitrary count above zero.
    navchart::script().lakes.store(3);
    T_NAV_vRegisterLakeList();
    EXPECT_EQ(tabItem(CHART_TAB_PRIORITY, "Lake List"), "Lake List");
    // Drops the scripted chart so that the alarm checks and later tests do not see it.
    navchart::forget();
    T_NAV_UPCALLS_vInstallChart(nullptr);

    // The argument reads the other way round from the function's name: FALSE registers the two
    // alarms and TRUE takes them away.
    T_NAV_vRegisterArrivalAlarms(FALSE);
    EXPECT_EQ(tabItems(ALARM_TAB_PRIORITY), (std::vector<std::string>{"Off Course Alarm", "Arrival Alarm"}));
    T_NAV_vRegisterArrivalAlarms(TRUE);
    EXPECT_EQ(tabItems(ALARM_TAB_PRIORITY), std::vector<std::string>{});
}

// The split views registered ("+layer") and removed ("-layer"), one entry
// per view however many panes.
std::vector<std::string> viewLog()
{
    std::vector<std::string> out;
    // Draining empties the mailbox, so each call reports what was posted since the call before.
    for (const Mail& m : drain(VIEW_BOX)) {
        std::string s;
        if (m.cmd == CMD_ID_REGISTER_LAYER)
            s = "+" + std::to_string(m.as<MSG_REGISTER_LAYER>().layer);
        else if (m.cmd == CMD_ID_UNREGISTER_LAYER)
            s = "-" + std::to_string(m.as<MSG_UNREGISTER_LAYER>().layer);
        // Only neighbouring repeats are folded together. A view that is added, removed and added
        // again still shows as three entries. Mails of other kinds leave the string empty and are
        // passed over.
        if (!s.empty() && (out.empty() || out.back() != s))
            out.push_back(s);
    }
    return out;
}

TEST_F(ChartMenus, SonarSplitViewsFollowTheTransducerAndTheSystemState)
{
    using V = std::vector<std::string>;
    // Removal is held back in states 4 and 6, so the steps run in a state where views can both
    // come and go.
    setU("CCST", STATE_STARTUP);
    drain(VIEW_BOX);
    struct Step {
        const char* name;
        bool enable;
        U32 transducer;
        V expected;
    };
    // The steps build on each other, and each one lists just the change from the step before. Type
    // 18 brings view 33; type 10 adds 38 and leaves 33 alone; type 16 needs the same two; type 2
    // removes both, the later one first.
    const Step steps[] = {
        {"down imaging only", true, 18, {"+33"}},
        {"side imaging too", true, 10, {"+38"}},
        {"again: nothing new", true, 16, {}},
        {"2D only", true, 2, {"-38", "-33"}},
        {"Keelview types", true, 15, {"+33"}},
        {"disabled", false, 0, {"-33"}},
    };
    for (const Step& s : steps) {
        T_NAV_vEnableSonarAdvancedDisplays(s.enable ? TRUE : FALSE, s.transducer);
        EXPECT_EQ(viewLog(), s.expected) << s.name;
    }

    // Simulation and point of sale keep the views.
    T_NAV_vEnableSonarAdvancedDisplays(TRUE, 10);
    // Throws away the mails of the views just added, so that an empty log below means nothing was
    // removed.
    viewLog();
    for (U32 state : {4u, 6u}) {
        setU("CCST", state);
        T_NAV_vEnableSonarAdvancedDisplays(FALSE, 0);
        EXPECT_EQ(viewLog(), V{}) << state;
    }

    // The chart-plus-360 view with its info layer, kept in states 4 and 6.
    setU("CCST", STATE_STARTUP);
    // The view is registered before the info layer that lies on it and removed after it, hence the
    // reversed order further down.
    T_NAV_vEnableSonar360Displays(TRUE);
    EXPECT_EQ(viewLog(), (V{"+58", "+227"}));
    T_NAV_vEnableSonar360Displays(TRUE);
    EXPECT_EQ(viewLog(), V{});
    for (U32 state : {4u, 6u}) {
        setU("CCST", state);
        T_NAV_vEnableSonar360Displays(FALSE);
        EXPECT_EQ(viewLog(), V{}) << state;
    }
    // In the normal running state the same call that did nothing in states 4 and 6 removes both.
    setU("CCST", STATE_NORMAL_RUN);
    T_NAV_vEnableSonar360Displays(FALSE);
    EXPECT_EQ(viewLog(), (V{"-227", "-58"}));
    H_DATABASE_vDeleteEntry(FCID("CCST"));
    T_NAV_vEnableSonar360Displays(FALSE);
    EXPECT_EQ(viewLog(), V{}) << "an unreadable state counts as 1";
}

TEST_F(ChartMenus, MovingTheCursorNeedsPositionAndHeading)
{
    setU("SDTM", 0);
    boatAt(origin());
    const POINT target = at(300, 400);
    // The boat has a position, so the missing heading alone causes the refusal.
    H_DATABASE_vDeleteEntry(FCID("IHDG"));
    T_NAV_vMoveCursorToWaypoint(const_cast<POINT*>(&target));
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
    // A refused move leaves no half-written cursor position behind.
    EXPECT_FALSE(s("ICLT").has_value());

    setF("IHDG", 90.0f);
    setB("ICAC", false);
    // Clears earlier key registrations so that the single mail counted below belongs to this move.
    drain(KEYBOARD_BOX);
    T_NAV_vMoveCursorToWaypoint(const_cast<POINT*>(&target));
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(b("ICAC"), true);
    EXPECT_EQ(drain(KEYBOARD_BOX).size(), 1u) << "the cursor's key";
    EXPECT_EQ(s("ICLT"), target.y);
    EXPECT_EQ(s("ICLN"), target.x);
    EXPECT_EQ(f("ICHD"), 90.0f);
    // Distance and bearing are calculated values and get a tolerance; the target's coordinates are
    // copied and must match exactly.
    EXPECT_NEAR(*f("ICBD"), distance(origin(), target), 1.0);
    EXPECT_NEAR(*f("ICBH"), bearing(origin(), target), 0.1);

    // A lake from the list: the map offset is taken off and the scale goes
    // to the left chart of the chart-plus-chart view.
    setS("SCON", 100);
    // Taking off an offset of 100 in x and -50 in y lowers x by 100 and raises y by 50.
    setS("SCOT", -50);
    setS("CVEW", CHART_PLUS_CHART_VIEW_PRIORITY);
    setS("CVAS", SPLIT_LEFT_WINDOW);
    POSITION lake = {0.0, 0.0};
    // The lake is held in degrees while a POINT has whole numbers, so the conversion there and
    // back may shift it slightly. The expected point goes through the same round trip instead of
    // using target directly.
    nv_MeterToDegr(&target, &lake);
    POINT lakePoint = {0, 0};
    nv_DegrToMeter(&lake, &lakePoint);
    navchart::install();
    navchart::setLakes(3, lake, 7);
    // With three lakes, 2 is the last valid index and 3, used further down, is the first one
    // outside the list.
    T_NAV_vCursorToLakeList(2);
    EXPECT_EQ(s("ICLN"), lakePoint.x - 100);
    EXPECT_EQ(s("ICLT"), lakePoint.y + 50);
    EXPECT_EQ(s("SNCL"), 7);
    // The other chart's scale stays unset, which shows that the scale went to the chosen pane
    // alone.
    EXPECT_FALSE(s("SNCS").has_value());
    // A record the list does not hold changes neither point nor scale.
    POINT kept = {11, 22};
    // These odd starting values would reveal any write, including one that stores zero.
    S32 keptScale = 33;
    T_NAV_vCopyLakeListPoint(3, &kept, &keptScale);
    EXPECT_EQ(kept.x, 11);
    EXPECT_EQ(kept.y, 22);
    EXPECT_EQ(keptScale, 33);
    navchart::forget();
    T_NAV_UPCALLS_vInstallChart(nullptr);
}

} // namespace
