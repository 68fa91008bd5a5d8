// The perspective pane's stand-in: the pane is filled and its scale
// published.
#include "chart/t_chart_standin.h"

#include "graphics/color.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/u_fonts.h"
#include "nav/core/neighbour_standins.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "testing/t_root.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

namespace {

// The array parameter takes exactly five chars, so a key is a four-letter literal with its
// terminator. The result starts at -1, so a fetch that writes nothing does not look like a
// published scale.
S32 s32Key(const char (&key)[5])
{
    S32 v = -1;
    H_DATABASE_bFetchS32(FCID(key), &v, nullptr, nullptr);
    return v;
}

class ChartStandIn : public ::testing::Test {
protected:
    // The database is initialised before the three keys are written at the end. A new bitmap is
    // made for each test, which is why TearDown frees it.
    void SetUp() override
    {
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        T_NAV_TWR_vClearTables();
        bmp = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
        H_DATABASE_bUpdateValueS32(FCID("ILON"), 1000000, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILAT"), 6000000, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("SNCS"), 12, P_NORMAL);
    }
    void TearDown() override { G_BUFFERS_vFreeBitmap(bmp); }

    const vt::TempRoot& root = vt::processRoot();
    BITMAP* bmp = nullptr;
};

TEST_F(ChartStandIn, ThePerspectivePanePublishesItsScale)
{
    // 14 differs from the 12 that SetUp stores under "SNCS", so the expected figure ties the pane
    // to "SNBS".
    H_DATABASE_bUpdateValueS32(FCID("SNBS"), 14, P_NORMAL);
    T_CHART_3D_vDrawVuruzave(bmp, nullptr);
    EXPECT_EQ(s32Key("IBPM"), T_CHART_nCalculateHighwayPixelsPerMMM(14));
    // One pixel near the corner stands for the whole fill.
    EXPECT_EQ(G_PIXEL_colorGetPhysicalPixel(bmp, 5, 5), T_CHART_STANDIN_SEA);
}

} // namespace
