// The full-screen chart pane as the view task composes it over the
// harbour chart on a card: no image is rendered yet, so the pane is the
// fast map with the map borders and the grid, the scale bar on the left and
// the boat at the centre.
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
#include "chart/t_chart_image.h"
#include "chart/t_chart_pane.h"
#include "chart/t_chart_settings.h"
#include "chart/tests/chart_sources_world.h"
#include "chart_sdk/graphics/gr_context.h"
#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_clock.h"
#include "nav/core/g_nav_chart_resources.h"
#include "nav/data/t_nav_twr.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

namespace {

using namespace chartw;

constexpr TASK VIEW_TASK = 5;

TEST(ChartPaneGolden, TheHarbourUnderTheBoatWithScaleBar)
{
    freshSources();
    clearMedia();
    freshRegistry();
    cardPresent(0, true);
    U_CHART_GENERIC_vReset();
    U_CONVERT_vInitialiseConversionUtility();
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    G_NAV_vRegisterChartResources();
    T_NAV_TWR_vClearTables();
    T_CHART_SETTINGS_vReset();
    T_CHART_PANE_vReset();
    // The chart palette of the white colour palette, as the unit installs it.
    T_CHART_vLoadChartPalettes(0);
    gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
    // The fast map's slice is measured on the kernel clock, held still.
    L_CLOCK_vHoldTestClock(TRUE);
    cardChart(0, "H.NV2", vc::buildHarbourChart());
    reload();
    H_DATABASE_bUpdateValueU32(FCID("SCMB"), 2, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("SCLG"), TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("IPFI"), 1, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ILON"), 19584, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ILAT"), 18784, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 45.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SCOR"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SNCS"), 18, P_NORMAL);

    gt::TestBitmap bmp(800, 600, 0);
    WINDOW_SPECIFICATION ws{28, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
    vt::runInTask(VIEW_TASK, [&] { T_CHART_vDrawChartView(bmp, &ws); });
    EXPECT_EQ(T_CHART_pSavedBitmapState(FALSE)->eSavedBitmapState.load(), SBS_FAST_COMPLETE);
    gt::expectGolden(bmp, "chart/tests/golden", "chart_pane_harbour");

    L_CLOCK_vResetTestClock();
    U_CHART_CACHE_vInit();
    T_CHART_vResetSources();
    clearMedia();
    while (MSGHEADER* p = L_MBOX_Receive(13))
        H_MEMORY_vDumpMail(p);
}

} // namespace
