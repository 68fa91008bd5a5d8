// The chart task's stand-in loop: its start-up publishes the mailbox, the
// defaults and the palette; the run mail loads the chart sources; a card
// key, the chart source and the layer keys reach the chart sources and
// layers.
#include "chart/t_chart_task.h"

#include "chart/t_chart_settings.h"
#include "chart/tests/chart_sources_world.h"
#include "graphics/color.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

namespace {

using namespace chartw;

void mail(CMD_ID cmd)
{
    GENERIC_MESSAGE m{};
    m.Cmd = cmd;
    vt::runInTask(CHART_TASK, [&] { T_CHART_vHandleMailMessage(reinterpret_cast<MSGHEADER*>(&m), FALSE); });
}

void newData(const char (&key)[5], U32 value)
{
    H_DATABASE_bUpdateValueU32(FCID(key), value, P_NORMAL);
    MESSAGE_NEW_DATA m{};
    m.Header.Cmd = CMD_ID_NEW_DATA;
    m.FourCharId = FCID(key);
    m.dbValue.u32Val = value;
    m.bValid = TRUE;
    vt::runInTask(CHART_TASK, [&] { T_CHART_vHandleMailMessage(reinterpret_cast<MSGHEADER*>(&m), FALSE); });
}

U32 u32(const char (&key)[5])
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

class ChartTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        T_CHART_LAYER_vReset();
        clearMedia();
        freshRegistry();
    }
    void TearDown() override
    {
        T_CHART_vResetSources();
        clearMedia();
    }
};

TEST_F(ChartTask, StartUpRunMailAndCardKeys)
{
    H_DATABASE_bUpdateValueU32(FCID("SPAL"), 3, P_NORMAL);
    vt::runInTask(CHART_TASK, [] { T_CHART_vInit(); });
    EXPECT_EQ(u32("TCRT"), CHART_MAILBOX);
    EXPECT_EQ(u32("SLAY"), 0xFFFDFFFFu);
    EXPECT_EQ(gCOLOR_pcolColorTable[96], 0x0000) << "the black set";
    EXPECT_FALSE(T_CHART_bChartsAreLoaded()) << "nothing before the run mail";

    flashChart("world.nv2", chartWithMaps(1));
    mail(CMD_ID_RUN_SYSTEM);
    EXPECT_TRUE(T_CHART_bChartsAreLoaded());
    EXPECT_EQ(T_CHART_s32NumCharts(), 1);

    cardChart(1, "R.NV2", chartWithMaps(1));
    newData("CSD1", 1);
    EXPECT_EQ(T_CHART_s32NumCharts(), 2);
    EXPECT_EQ(chartItem("Chart Select"), "Chart Select [Auto=0, Pelorin=1, Right Chart Card=4]");
    newData("SCSL", 4);
    EXPECT_EQ(T_CHART_u32ChartSource(), 4u);
    newData("CSD1", 0);
    EXPECT_EQ(T_CHART_s32NumCharts(), 1);
    EXPECT_EQ(u32("SCSL"), 0u) << "the card went";

    newData("JL03", 0);
    EXPECT_EQ(u32("SLAY"), 0xFFFDFFF7u);
    newData("SCDL", 4);
    EXPECT_EQ(chartItem("Custom Chart Layers"), "Custom Chart Layers");
    newData("SCDL", 3);
    EXPECT_EQ(chartItem("Custom Chart Layers"), "");
    newData("SPAL", 2);
    EXPECT_EQ(gCOLOR_pcolColorTable[96], 0x2815) << "the blue set";
}

} // namespace
