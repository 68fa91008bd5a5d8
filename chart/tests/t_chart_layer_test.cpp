// The chart layer groups: the keys of a fresh unit, a group switched off
// leaving the custom lists, the list rebuild rules and the declutter set,
// the custom layer menu, whether custom layers apply to the chart source,
// and a chart profile switch reaching the layer keys through the store's
// chart hook.
#include "chart/tests/chart_sources_world.h"

#include "chart/t_chart_settings.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "store/h_neighbours.h"
#include "store/h_profile.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace chartw;

U32 slay()
{
    U32 v = 0;
    H_DATABASE_bFetchU32(FCID("SLAY"), &v, nullptr, nullptr);
    return v;
}

std::string key(int i)
{
    // Room for four characters and the terminator, so key(3) gives "JL03". The index must stay
    // below 100: snprintf would cut "JL100" to "JL10", the key of another group.
    char k[5];
    snprintf(k, sizeof k, "JL%02d", i);
    return k;
}

FOURCHARID fcid(const std::string& k)
{
    // The first character goes into the lowest byte, so "JL03" becomes 0x33304C4A. The cast
    // through U8 keeps a negative char from spreading its sign over the upper bytes, and the
    // string must hold at least four characters.
    return (U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24;
}

BOOLEAN flag(int i)
{
    // 2 is neither TRUE nor FALSE, so a key missing from the store shows up as 2 instead of
    // passing for a group that is off.
    BOOLEAN b = 2;
    H_DATABASE_bFetchBoolean(fcid(key(i)), &b, nullptr, nullptr);
    return b;
}

std::vector<U8> groups()
{
    std::vector<U8> out;
    // The list ends at 0xFF or when it is full. The size is tested first, so a full list without
    // an end mark is not read past its last byte.
    for (const U8* p = T_CHART_LAYERS_pu8GetGroupListPointer()[0]; out.size() < CHART_LAYER_GROUP_BYTES && *p != 0xFF;
         ++p)
        out.push_back(*p);
    return out;
}

std::vector<U8> codes()
{
    std::vector<U8> out;
    // A zero ends the layer codes. There is no length limit here, so the walk relies on that
    // terminator being written.
    for (const U8* p = T_CHART_LAYERS_pu8GetLayerListPointer()[0]; *p != 0; ++p)
        out.push_back(*p);
    return out;
}

bool has(const std::vector<U8>& v, U8 x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Layer lists, chart sources, media and the store's chart hook outlive a single test, so they are
// put back around each one instead of being fixture members.
class ChartLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_CHART_LAYER_vReset();
        T_CHART_vResetSources();
        clearMedia();
        freshRegistry();
    }
    void TearDown() override
    {
        T_CHART_LAYER_vReset();
        // Without this the hook installed by the profile test would still be called from tests
        // that run later in the same process.
        H_NEIGHBOURS_vInstallChart(nullptr);
    }
};

TEST_F(ChartLayers, AFreshUnitHasEveryGroupButTheSeabedOn)
{
    T_CHART_vSetDefaultSettings(FALSE);
    // Bit n of the mask belongs to key JLnn. All bits but bit 17 (0x00020000) are set, which is
    // the seabed group.
    EXPECT_EQ(slay(), 0xFFFDFFFFu);
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(flag(i), i == 17 ? FALSE : TRUE) << key(i);
    EXPECT_EQ(flag(28), 2) << "only 28 groups";
    EXPECT_TRUE(pl_AreCreekBedsOn());
    EXPECT_FALSE(pl_IsNatureOfSeabedOn());

    // A stored mask is kept unless forced.
    H_DATABASE_bUpdateValueU32(FCID("SLAY"), 0x0F, P_NORMAL);
    // With FALSE the stored mask wins and is spread over the keys: 0x0F has bits 0 to 3 set, so
    // JL03 is on, JL04 is off, and bit 16 being clear turns the creek beds off too.
    T_CHART_LAYER_vSetupDatabaseItems(FALSE);
    EXPECT_EQ(flag(3), TRUE);
    EXPECT_EQ(flag(4), FALSE);
    EXPECT_FALSE(pl_AreCreekBedsOn());
    T_CHART_LAYER_vSetupDatabaseItems(TRUE);
    EXPECT_EQ(slay(), 0xFFFDFFFFu);
    EXPECT_EQ(flag(4), TRUE);
}

TEST_F(ChartLayers, AGroupSwitchedOffLeavesTheCustomListsAndListsAreRebuiltOnlyWhenNeeded)
{
    T_CHART_LAYER_vSetupDatabaseItems(TRUE);
    T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM);
    // The numbers in the built list are not the key numbers: list group 4, with layer codes 37 and
    // 38, hangs on key JL03, as the switch below shows.
    EXPECT_TRUE(has(groups(), 4));
    EXPECT_TRUE(has(codes(), 37));
    EXPECT_TRUE(has(groups(), 19)) << "group 27 lists the seabed, on by default";
    EXPECT_TRUE(has(codes(), 84));

    T_CHART_LAYER_vProcessLayerChange(FCID("JL03"), FALSE);
    // 0xFFFDFFFF with bit 3 (0x08) cleared.
    EXPECT_EQ(slay(), 0xFFFDFFF7u);
    T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM);
    EXPECT_FALSE(has(groups(), 4));
    EXPECT_FALSE(has(codes(), 37));
    EXPECT_FALSE(has(codes(), 38));
    EXPECT_TRUE(has(groups(), 5));

    // Keys without a group change nothing.
    for (const char* k : {"JL28", "JL31", "SCDL"})
        T_CHART_LAYER_vProcessLayerChange(fcid(k), FALSE);
    // Bits 28 and 31 are set in the mask although no group owns them. Taking the digits of JL28 or
    // JL31 without a range check would clear them and change this value.
    EXPECT_EQ(slay(), 0xFFFDFFF7u);

    // The seabed switch reaches the presentation.
    T_CHART_LAYER_vProcessLayerChange(FCID("JL17"), TRUE);
    EXPECT_TRUE(pl_IsNatureOfSeabedOn());
    T_CHART_LAYER_vProcessLayerChange(FCID("JL16"), FALSE);
    EXPECT_FALSE(pl_AreCreekBedsOn());

    // The fixed sets.
    T_CHART_LAYERS_vSetupLayers(GRP_BASIC);
    // The vectors are compared in order, so a changed sequence of groups fails as well as a
    // missing one.
    EXPECT_EQ(groups(), (std::vector<U8>{5, 1, 15, 20}));
    T_CHART_LAYERS_vSetupLayers(GRP_NAVIGATION);
    EXPECT_EQ(groups(), (std::vector<U8>{13, 14, 17, 7, 6, 3, 10, 9, 5, 1, 15, 20}));
    T_CHART_LAYERS_vSetupLayers(GRP_UNDERWATER);
    EXPECT_EQ(groups().size(), 17u);
    EXPECT_EQ(groups().front(), 29);

    // A level built before comes back unchanged after a declutter build
    // until a layer change forces the rebuild.
    T_CHART_LAYERS_vSetupLayers(GRP_BASIC);
    T_CHART_LAYERS_vSetupChartDeclutterLayer();
    EXPECT_EQ(groups(), std::vector<U8>{5});
    EXPECT_EQ(codes(), (std::vector<U8>{60, 61, 62, 16, 58}));
    T_CHART_LAYERS_vSetupLayers(GRP_BASIC);
    EXPECT_EQ(groups(), std::vector<U8>{5}) << "kept: nothing changed";
    // JL00 is on already, so the mask does not change; the call alone is enough to force the next
    // setup to build the list again.
    T_CHART_LAYER_vProcessLayerChange(FCID("JL00"), TRUE);
    T_CHART_LAYERS_vSetupLayers(GRP_BASIC);
    EXPECT_EQ(groups(), (std::vector<U8>{5, 1, 15, 20}));
}

TEST_F(ChartLayers, TheCustomMenuListsTwentySevenGroupsOnceAndGoesAgain)
{
    T_CHART_LAYER_vSetupDatabaseItems(TRUE);
    T_CHART_LAYER_vSetupCustomChartLayerMenu(TRUE);
    // The second call must find the menu in place and add nothing, or the count below would exceed
    // 27.
    T_CHART_LAYER_vSetupCustomChartLayerMenu(TRUE);
    EXPECT_EQ(chartItem("Custom Chart Layers"), "Custom Chart Layers");
    const std::vector<std::string> items = subMenuItems("Custom Chart Layers");
    ASSERT_EQ(items.size(), 27u);
    EXPECT_EQ(items.front(), "Isolated Dangers [Off=0, On=1]");
    EXPECT_EQ(items.back(), "Outdoor POI [Off=0, On=1]");

    T_CHART_LAYER_vSetupCustomChartLayerMenu(FALSE);
    EXPECT_EQ(chartItem("Custom Chart Layers"), "");
    EXPECT_TRUE(subMenuItems("Custom Chart Layers").empty());
}

TEST_F(ChartLayers, CustomLayersApplyUnlessTheSourceIsALakeChartCard)
{
    // The expected answer depends on SCSL as well as the cards. With a lake card in slot 0, SCSL 2
    // and 0 refuse custom layers while 4 allows them; SCSL 5 refuses them for a lake card in slot
    // 1.
    struct Case {
        U32 scsl;
        bool chart0, lake0, chart1, lake1;
        bool expect;
    } table[] = {
        {1, false, false, false, false, true}, {7, false, false, false, false, true},
        {2, false, false, false, false, true}, {2, true, false, false, false, true},
        {2, true, true, false, false, false},  {5, false, false, true, true, false},
        {4, true, true, false, false, true},   {0, true, true, false, false, false},
        {0, false, false, true, true, true}, // only slot 0's lake state is asked
    };
    for (const Case& c : table) {
        // Cards left over from the row before would otherwise decide this one.
        clearMedia();
        for (U32 s = 0; s < 2; ++s) {
            const bool chart = s == 0 ? c.chart0 : c.chart1;
            const bool lake = s == 0 ? c.lake0 : c.lake1;
            lakeCard(s, lake);
            cardPresent(s, chart);
        }
        H_DATABASE_bUpdateValueU32(FCID("SCSL"), c.scsl, P_NORMAL);
        CHARTCONFIG2 list[T_CHART_MAX_CHARTS];
        MAPDIRECTORY2* dirs[T_CHART_MAX_CHARTS];
        scan(list, dirs);
        EXPECT_EQ(T_CHART_LAYER_bIsCustomNeeded() != FALSE, c.expect)
            << "SCSL " << c.scsl << " cards " << c.chart0 << c.lake0 << c.chart1 << c.lake1;
    }
    for (U32 s = 0; s < 2; ++s)
        lakeCard(s, false);
    U_CHART_CACHE_vCloseAllChartFiles();
}

TEST_F(ChartLayers, AChartProfileSwitchReachesTheLayerKeysThroughTheStoreHook)
{
    // Static because the store keeps using the table through the installed pointer until TearDown
    // removes it, which happens after this function has returned.
    static const H_CHART_CALLS chart = {T_CHART_LAYER_vSetupDatabaseItems};
    H_NEIGHBOURS_vInstallChart(&chart);
    T_CHART_LAYER_vSetupDatabaseItems(TRUE);
    H_PROFILE_bLoadChartProfile(nullptr);
    H_DATABASE_bUpdateValueU32(FCID("SLAY"), 0xFFFDFFDF, P_NORMAL); // group 5 off
    // Writing the mask straight into the store does not touch the group keys: bit 5 (0x20) is
    // already clear in SLAY while JL05 still reads on.
    EXPECT_EQ(flag(5), TRUE);
    // The profile update runs the hook, which spreads the stored mask over the keys, and only then
    // does JL05 follow.
    EXPECT_TRUE(H_PROFILE_bUpdateChartMenuSetting(1));
    EXPECT_EQ(flag(5), FALSE);
}

} // namespace
