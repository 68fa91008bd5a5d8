// Chart settings: defaults at the defaults' priority and forced on a
// factory reset, the three chart palettes, the chart rotation for each
// orientation, the speed ranges, the auto-zoom scale and the crossing of a
// speed range.
#include "chart/t_chart_settings.h"

#include "graphics/color.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

BOOLEAN s_bDomestic = TRUE;
BOOLEAN domestic(void) { return s_bDomestic; }

void setF(const char (&k)[5], float v) { H_DATABASE_bUpdateValueFloat(FCID(k), v, P_NORMAL); }
void setU(const char (&k)[5], U32 v) { H_DATABASE_bUpdateValueU32(FCID(k), v, P_NORMAL); }

class ChartSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_CHART_SETTINGS_vReset();
        static const H_SYSTEM_CALLS model = {domestic};
        H_NEIGHBOURS_vInstallSystem(&model);
        s_bDomestic = TRUE;
    }
    void TearDown() override { H_NEIGHBOURS_vInstallSystem(nullptr); }
    static float depthFeet(const char (&k)[5])
    {
        float f = -1;
        H_DATABASE_bFetchFloat(FCID(k), &f, nullptr, nullptr);
        return (float)dConvertFromInternal(f, D_DEPTH, U_FEET);
    }
    static S32 angle() { return T_CHART_s32GetChartOrientationAngle(FALSE); }
};

TEST_F(ChartSettings, DefaultsKeepTheUsersValuesUnlessForced)
{
    T_CHART_vSetDefaultSettings(FALSE);
    EXPECT_NEAR(depthFeet("SCSD"), 15.0f, 0.01f);
    EXPECT_NEAR(depthFeet("SCHR"), 5.0f, 0.01f);
    U32 u = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("SCDL"), &u, nullptr, nullptr));
    EXPECT_EQ(u, 3u);
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("CART"), &u, nullptr, nullptr));
    EXPECT_EQ(u, 50u);
    BOOLEAN b = FALSE;
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID("SCSS"), &b, nullptr, nullptr));
    EXPECT_TRUE(b);

    // The user's shaded depth survives a normal start, not a factory reset.
    H_DATABASE_bUpdateValueFloat(FCID("SCSD"), (float)dConvertToInternal(30, D_DEPTH, U_FEET), P_NORMAL);
    T_CHART_vSetDefaultSettings(FALSE);
    EXPECT_NEAR(depthFeet("SCSD"), 30.0f, 0.01f);
    T_CHART_vSetDefaultSettings(TRUE);
    EXPECT_NEAR(depthFeet("SCSD"), 15.0f, 0.01f);

    // Elsewhere in metres.
    s_bDomestic = FALSE;
    T_CHART_vSetDefaultSettings(TRUE);
    float f = 0;
    H_DATABASE_bFetchFloat(FCID("SCSD"), &f, nullptr, nullptr);
    EXPECT_NEAR(dConvertFromInternal(f, D_DEPTH, U_METRES), 5.0, 0.001);
}

TEST_F(ChartSettings, ThePaletteSettingChoosesOneOfThreeChartPalettes)
{
    struct Case {
        U32 spal;
        U16 nav0, nav9, carto0, carto15;
    } table[] = {
        {2, 0x2815, 0x9495, 0xDED5, 0x2815}, // blue
        {3, 0x0000, 0x9495, 0xDED5, 0x0000}, // black
        {0, 0xFFFF, 0x4A4A, 0x0000, 0xFFFF}, // white
        {1, 0xFFFF, 0x4A4A, 0x0000, 0xFFFF},
        {7, 0xFFFF, 0x4A4A, 0x0000, 0xFFFF},
    };
    for (const Case& c : table) {
        T_CHART_vLoadChartPalettes(c.spal);
        EXPECT_EQ(gCOLOR_pcolColorTable[96], c.nav0) << c.spal;
        EXPECT_EQ(gCOLOR_pcolColorTable[105], c.nav9) << c.spal;
        EXPECT_EQ(gCOLOR_pcolColorTable[148], c.carto0) << c.spal;
        EXPECT_EQ(gCOLOR_pcolColorTable[163], c.carto15) << c.spal;
        EXPECT_EQ(gCOLOR_pcolColorTable[180], 0xE400) << c.spal;
        for (U32 i = 181; i <= 195; ++i)
            EXPECT_EQ(gCOLOR_pcolColorTable[i], 0) << c.spal << " entry " << i;
    }
}

TEST_F(ChartSettings, HeadingUpAndNorthUp)
{
    EXPECT_EQ(angle(), 0) << "no orientation";
    setU("SCOR", 1);
    setF("IHDG", 359.6f);
    EXPECT_EQ(angle(), 360) << "rounded, not wrapped";
    setF("IHDC", 12.4f);
    EXPECT_EQ(angle(), 12);
    setF("ICHH", 200.0f);
    EXPECT_EQ(T_CHART_s32GetChartOrientationAngle(TRUE), 200) << "the cursor's heading";
    setU("SCOR", 0);
    EXPECT_EQ(angle(), 0);
}

TEST_F(ChartSettings, CourseUpAtStandstillKeepsTheFirstHeadingUntilTheBoatMoves)
{
    setU("SCOR", 2);
    setF("IHDG", 0.01f);
    EXPECT_EQ(angle(), 0) << "a heading at 0 is not taken";
    setF("IHDG", 45.0f);
    EXPECT_EQ(angle(), 45);
    setF("IHDG", 90.0f);
    setF("ISOG", 0.5f); // 1.8 km/h: still at rest
    EXPECT_EQ(angle(), 45);
    setF("ISOG", 1.0f); // 3.6 km/h
    EXPECT_EQ(angle(), 90);

    // A heading grabbed when course up is chosen wins over the frozen one.
    setF("ISOG", 0.0f);
    setF("IHDG", 120.0f);
    T_CHART_vOrientationChanged(2);
    EXPECT_EQ(angle(), 120);
    T_CHART_vOrientationChanged(1);
    EXPECT_EQ(angle(), 45);

    // The autopilot's heading, stored plus one; once a navigation is seen
    // the last course-up angle stays.
    setU("IPAH", 1);
    EXPECT_EQ(angle(), 0);
    setU("IPAH", 0);
    EXPECT_EQ(angle(), 0) << "the last course-up angle";
    setU("INIP", 3);
    setF("ITRK", 271.6f);
    EXPECT_EQ(angle(), 272) << "navigating: the track";
}

TEST_F(ChartSettings, SpeedRangesAutoZoomScalesAndTheirCrossing)
{
    const struct {
        float mph;
        S32 range;
    } ranges[] = {{5.9f, 0}, {6.0f, 1}, {20.0f, 1}, {20.1f, 2}, {49.0f, 2}, {49.1f, 3}};
    for (const auto& r : ranges)
        EXPECT_EQ(T_CHART_s32GetSpeedRange(r.mph), r.range) << r.mph;

    auto mph = [](float v) { setF("ISOG", (float)(dGenericConvert(v, U_MPH, U_KPH) / 3.6)); };
    mph(30);
    EXPECT_EQ(T_CHART_s32GetAutoZoomScale(), 14);
    mph(3);
    EXPECT_EQ(T_CHART_s32GetAutoZoomScale(), 0);
    mph(55);
    EXPECT_EQ(T_CHART_s32GetAutoZoomScale(), 15);

    // Without auto zoom nothing is reported.
    EXPECT_FALSE(T_CHART_bCrossSpeedRange());
    H_DATABASE_bUpdateValueBoolean(FCID("SAZM"), TRUE, P_NORMAL);

    // From rest to 10 mph and on to 30: each move into the next range is
    // reported on its third second, once.
    auto seconds = [](int n) {
        std::vector<bool> seen;
        for (int i = 0; i < n; ++i)
            seen.push_back(T_CHART_bCrossSpeedRange() != FALSE);
        return seen;
    };
    mph(10);
    EXPECT_EQ(seconds(4), (std::vector<bool>{false, false, true, false}));
    mph(30);
    EXPECT_EQ(seconds(5), (std::vector<bool>{false, false, true, false, false}));

    // 3 mph to 30 jumps a range: nothing.
    T_CHART_SETTINGS_vReset();
    mph(3);
    for (int i = 0; i < 3; ++i)
        T_CHART_bCrossSpeedRange();
    mph(30);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(T_CHART_bCrossSpeedRange()) << i;
}

} // namespace
