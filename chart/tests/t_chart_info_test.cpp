// The chart-info task's choices: a nearest-site choice without a fix or
// without any site, the nearest vessel with AIS off, the chart offset, and
// the point decision's photo request.
#include "chart/t_chart_info.h"
#include "chart/t_chart_info_standin.h"
#include "chart/t_nav_info.h"
#include "chart/tests/chart_cache_world.h"
#include "nav/tests/nav_core_world.h"
#include "testing/t_task_runner.h"

#include <gtest/gtest.h>

namespace {

using namespace navw;

// The requests the task mailed itself, taken from mailbox 33.
std::vector<MSG_CHART_INFO_REQUEST> requests()
{
    std::vector<MSG_CHART_INFO_REQUEST> v;
    while (MSGHEADER* p = L_MBOX_Receive(CHART_INFO_MAILBOX)) {
        if (reinterpret_cast<const GENERIC_MESSAGE*>(p)->Cmd == CMD_ID_CHART_INFO_REQUEST)
            v.push_back(*reinterpret_cast<const MSG_CHART_INFO_REQUEST*>(p));
        H_MEMORY_vDumpMail(p);
    }
    return v;
}

std::vector<std::string> noteTexts()
{
    std::vector<std::string> v;
    for (const AlarmMail& m : alarmMails())
        if (!m.text.empty())
            v.push_back(m.text);
    return v;
}

void choose(INFO_MENU_SELECTION selection)
{
    MSG_CHART_INFO_MENU m{};
    m.header.Cmd = CMD_ID_CHART_INFO_MENU;
    m.selection = selection;
    vt::runInTask(CHART_INFO_TASK, [&] { T_CHART_INFO_vHandleChartInfoMenuSelection(&m); });
}

class ChartInfoTask : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        chartt::rootPath();
        T_NAV_INFO_vReset(0);
        CHART_INFO_STANDIN_vForget();
        requests();
        noteTexts();
    }
    void TearDown() override { T_NAV_INFO_vReset(0); }
};

TEST_F(ChartInfoTask, ANearestSiteChoiceWithoutAFixChangesNothing)
{
    setS("ICLT", 1234);
    choose(INFO_MENU_NEAREST_TIDE);
    EXPECT_EQ(noteTexts(), std::vector<std::string>{"GPS Fix required for this operation"});
    EXPECT_TRUE(signalled(103));
    EXPECT_FALSE(signalled(102));
    EXPECT_FALSE(T_NAV_INFO_bIsActive()) << "no page was opened";
    EXPECT_EQ(*s("ICLT"), 1234);
    EXPECT_TRUE(requests().empty());
}

TEST_F(ChartInfoTask, NoSiteOfTheKindClosesThePageWithTheKindsNote)
{
    boatAt(at(0, 0));
    const struct {
        INFO_MENU_SELECTION selection;
        const char* note;
    } cases[] = {
        {INFO_MENU_NEAREST_PORT, "No Port information is available in this chart"},
        {INFO_MENU_NEAREST_TIDE, "No Tide Station information is available in this chart"},
        {INFO_MENU_NEAREST_CURRENT, "No Current Station information is available in this chart"},
        {INFO_MENU_NEAREST_VESSEL, "No target vessel information is available in this chart"},
    };
    setB("SAIS", false);
    for (const auto& c : cases) {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        choose(c.selection);
        EXPECT_EQ(noteTexts(), std::vector<std::string>{c.note});
        EXPECT_FALSE(T_NAV_INFO_bIsActive());
        EXPECT_TRUE(signalled(102)) << "the choice itself was taken";
        EXPECT_TRUE(signalled(103));
    }
}

TEST_F(ChartInfoTask, TheChartOffsetWrapsTheMeridianAndClampsOnlyOnTheWayIn)
{
    EXPECT_EQ(T_CHART_INFO_ptOnChart({5, 6}).x, 5) << "no offset without both keys";
    setS("SCON", 1000);
    EXPECT_EQ(T_CHART_INFO_ptOnChart({5, 6}).x, 5);
    setS("SCOT", -2000);
    const POINT east = T_CHART_INFO_ptOnChart({20038000, -15432000});
    EXPECT_EQ(east.x, 20039000 - 40076600);
    EXPECT_EQ(east.y, -15433198);
    const POINT back = T_CHART_INFO_ptOffChart(east);
    EXPECT_EQ(back.x, 20038000);
    EXPECT_EQ(back.y, -15433198 + 2000) << "not clamped on the way back";
}

TEST_F(ChartInfoTask, APhotoPointOpensThePhotoPageAndAsksAsNoPort)
{
    CHART_INFO_STANDIN_vSetPhotos(FALSE, TRUE, FALSE);
    const POINT pt = at(100, 100);
    POSITION pos = {};
    nv_MeterToDegr(&pt, &pos);
    vt::runInTask(16, [&] { T_CHART_INFO_vHandlePortInfoMenu(&pt, &pos); });
    const auto r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].request_type, INFO_REQUEST_PANORAMIC_PHOTO);
    EXPECT_FALSE(r[0].bIsPortPos);
    EXPECT_TRUE(T_NAV_INFO_bIsActive());

    CHART_INFO_STANDIN_vSetPhotos(FALSE, FALSE, FALSE);
    vt::runInTask(16, [&] { T_CHART_INFO_vHandlePortInfoMenu(&pt, &pos); });
    const auto r2 = requests();
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r2[0].request_type, INFO_REQUEST_INFO) << "nothing there: the page for the point";
    EXPECT_EQ(r2[0].ptMM.x, pt.x);
}

} // namespace
