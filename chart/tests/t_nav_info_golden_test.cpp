// The info page of the harbour's red channel buoy, filled from the chart on
// a card with a port and a town nearby, as the view task draws it; a chart
// reload during fills and palette redraws; and the same harbour away from
// the Mercator origin, where the run card has it.
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include <string>
#include <vector>
#include "testing/t_portdata.h"
#include "chart/t_nav_info.h"
#include "chart/tests/chart_sources_world.h"
#include "graphics/color.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "nav/data/t_nav_twr.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace chartw;

constexpr TASK VIEW_TASK = 5;
constexpr TASK CHART_INFO = 32;
// The red can at the channel entrance: cell (355, 300) of the harbour.
constexpr POINT BUOY = {16384 + 355 * 8, 16384 + 300 * 8};

class NavInfoHarbour : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshSources();
        clearMedia();
        cardPresent(0, true);
        U_CHART_GENERIC_vReset();
        U_CONVERT_vInitialiseConversionUtility();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        T_NAV_TWR_vClearTables();
        vt::portdata::Medium sites;
        sites.sites = {{"Kings Harbour", BUOY.x + 280, BUOY.y + 120, PORT},
                       {"Eastney", BUOY.x - 220, BUOY.y - 180, TOWN}};
        // The port offers repairs (an item of its own) and diesel, under
        // the fuel group.
        sites.languages = {{1, "English", {"Fuel", "Diesel", "Repairs"}}};
        sites.groups = {{0, 1, 0}};
        sites.items = {{0, 2, 1}, {0, 3, 0}};
        sites.sites[0].items = {2, 1};
        vt::chart::HarbourChart h;
        h.points = true;
        cardChart(0, "H.NV2", vc::buildHarbourChart(h));
        cardChart(0, "H.BP2", vt::portdata::write(sites, vt::portdata::Form::Separate));
        reload();
        H_DATABASE_bUpdateValueS32(FCID("SNCS"), 18, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("SIPF"), 6, P_NORMAL);
        T_NAV_INFO_vReset(0);
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(0);
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        clearMedia();
        while (MSGHEADER* p = L_MBOX_Receive(13))
            H_MEMORY_vDumpMail(p);
    }
    void fill()
    {
        POSITION pos = {};
        nv_MeterToDegr(&BUOY, &pos);
        vt::runInTask(CHART_INFO, [&] {
            T_NAV_INFO_vSetup(FALSE, TRUE);
            T_NAV_INFO_vFill(&BUOY, &pos);
        });
    }
};

TEST_F(NavInfoHarbour, TheBuoysPageWithAPortAndATown)
{
    fill();
    ASSERT_FALSE(T_NAV_INFO_bRetrievingData());
    std::vector<std::string> lines;
    for (U32 i = 0; i < T_NAV_INFO_u32Count(); ++i) {
        char ac[100];
        T_NAV_INFO_bLine(i, ac, sizeof ac, nullptr);
        lines.push_back(ac);
    }
    auto has = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
    std::string all;
    for (const std::string& l : lines)
        all += l + "|";
    EXPECT_TRUE(has("PORT: Kings Harbour")) << all;
    EXPECT_TRUE(has("Fuel") && has("Diesel") && has("Repairs"));
    EXPECT_TRUE(has("TOWN: Eastney"));
    gt::TestBitmap bmp(800, 600, 0);
    WINDOW_SPECIFICATION ws{28, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
    vt::runInTask(VIEW_TASK, [&] { T_NAV_INFO_vRender(bmp, &ws); });
    gt::expectGolden(bmp, "chart/tests/golden", "nav_info_harbour_buoy");
}

// Fills and palette redraws in the chart-info task, drawing in the view
// task and scrolling keys in the navigation task while the chart task
// reloads: each ends, and neither the page's mutex nor the cache's is left
// held.
TEST_F(NavInfoHarbour, AReloadDuringFillsAndRedrawsLeavesNoLockHeld)
{
    std::atomic<bool> stop{false};
    vt::startInTask(13, [&] {
        for (int i = 0; i < 6; ++i)
            T_CHART_vReloadCharts(TRUE);
        stop = true;
    });
    POSITION pos = {};
    nv_MeterToDegr(&BUOY, &pos);
    vt::startInTask(CHART_INFO, [&] {
        while (!stop) {
            T_NAV_INFO_vSetup(FALSE, TRUE);
            T_NAV_INFO_vFill(&BUOY, &pos);
            T_NAV_INFO_vRedrawGraph();
        }
    });
    gt::TestBitmap bmp(800, 600, 0);
    WINDOW_SPECIFICATION ws{28, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
    vt::startInTask(VIEW_TASK, [&] {
        while (!stop)
            T_NAV_INFO_vRender(bmp, &ws);
    });
    // The navigation task's keys: scrolling, and a day step.
    vt::startInTask(16, [&] {
        MSG_KEY_CHANGE m{};
        m.key = KEY_CURSOR;
        m.state = KEY_DOWN;
        m.count = 1;
        for (int i = 0; !stop; ++i) {
            m.cursor = i % 3 == 0 ? CURSOR_NORTH : i % 3 == 1 ? CURSOR_SOUTH : CURSOR_EAST;
            T_NAV_INFO_bHandleKeys(&m);
        }
    });
    vt::waitTask(13);
    vt::waitTask(CHART_INFO);
    vt::waitTask(VIEW_TASK);
    vt::waitTask(16);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_NAV_INFO), 0);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(20), 0);
    EXPECT_FALSE(T_NAV_INFO_bRetrievingData());
}

} // namespace
namespace {

// The same harbour where the card of "make run" puts it, off the Mercator
// origin: the buoy with its light and topmark is found at the buoy.
TEST_F(NavInfoHarbour, AHarbourAwayFromTheOriginListsTheBuoyAtTheBuoy)
{
    const POSITION at = {50.680929, -1.052964};
    POINT middle = {0, 0};
    nv_DegrToMeter(&at, &middle);
    vt::chart::HarbourChart h;
    h.points = true;
    h.mapLeft = middle.x - 16384 - 400 * 8;
    h.mapBottom = middle.y - 16384 - 300 * 8;
    cardChart(0, "H.BP2", vt::portdata::write({}, vt::portdata::Form::Separate)); // no sites
    cardChart(0, "H.NV2", vc::buildHarbourChart(h));
    reload();
    const POINT buoy = {middle.x - 45 * 8, middle.y};
    POSITION pos = {};
    nv_MeterToDegr(&buoy, &pos);
    vt::runInTask(CHART_INFO, [&] {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        T_NAV_INFO_vFill(&buoy, &pos);
    });
    std::vector<std::string> lines;
    for (U32 i = 0; i < T_NAV_INFO_u32Count(); ++i) {
        char ac[100];
        T_NAV_INFO_bLine(i, ac, sizeof ac, nullptr);
        lines.push_back(ac);
    }
    // The buoy, the light and the topmark it carries are one group: one
    // sentence, wrapped over the page's lines.
    std::string all;
    for (const std::string& l : lines)
        all += l + "|";
    EXPECT_NE(all.find("|Red lateral buoy (can, |i.e.cylindrical shape) |having light. Red |topmark; shape: cylinder "
                       "|(can).|"),
              std::string::npos)
        << all;
}

} // namespace
