// The chart-info task's choices: a nearest-site choice without a fix or
// without any site, the nearest vessel with AIS off, the chart offset, and
// the point decision's photo request; over the port-services tables of two
// charts on a card, the nearest site of either table, a chart offset
// between the boat and the charts, no tide station among other sites, and
// the choices of the "Port Info" menu.
#include "chart/t_chart_info.h"
#include "chart/tests/chart_info_port_fake.h"
#include "chart/t_nav_info.h"
#include "chart/tests/chart_cache_world.h"
#include "chart/tests/chart_sources_world.h"
#include "graphics/color.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "nav/tests/nav_core_world.h"
#include "testing/t_portdata.h"
#include "testing/t_task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
        CHART_INFO_FAKE_vForget();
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
    CHART_INFO_FAKE_vSetPhotos(FALSE, TRUE, FALSE);
    const POINT pt = at(100, 100);
    POSITION pos = {};
    nv_MeterToDegr(&pt, &pos);
    vt::runInTask(16, [&] { T_CHART_INFO_vHandlePortInfoMenu(&pt, &pos); });
    const auto r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].request_type, INFO_REQUEST_PANORAMIC_PHOTO);
    EXPECT_FALSE(r[0].bIsPortPos);
    EXPECT_TRUE(T_NAV_INFO_bIsActive());

    CHART_INFO_FAKE_vSetPhotos(FALSE, FALSE, FALSE);
    vt::runInTask(16, [&] { T_CHART_INFO_vHandlePortInfoMenu(&pt, &pos); });
    const auto r2 = requests();
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r2[0].request_type, INFO_REQUEST_INFO) << "nothing there: the page for the point";
    EXPECT_EQ(r2[0].ptMM.x, pt.x);
}

// ---- Sites of the charts on a card ----

// Sites of one kind at the points, in a port-services medium.
vt::portdata::Medium sitesAt(SITE_QUALIFIER qualifier, const std::vector<POINT>& points)
{
    vt::portdata::Medium m;
    for (const POINT& p : points)
        m.sites.push_back({"Site " + std::to_string(m.sites.size() + 1), p.x, p.y, qualifier});
    return m;
}

// The page as the view task draws it: whether its list box shows (in photo
// mode it does not).
bool listBoxDrawn()
{
    gt::TestBitmap bmp(800, 600, 0);
    WINDOW_SPECIFICATION ws{28, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
    vt::runInTask(5, [&] { T_NAV_INFO_vRender(bmp, &ws); });
    const gt::Rgb rgb = gt::toRgb(bmp);
    const U8* p = &rgb.data[(400 * 800 + 230) * 3]; // low in the list box, clear of the dialog
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

// Two harbour charts on the card, "A.NV2" and "B.NV2", each with a
// port-services table holding the sites a test gives it; the boat in the
// middle of the harbour.
class ChartInfoSites : public ChartInfoTask {
protected:
    static constexpr POINT BOAT = {16384 + 3200, 16384 + 2400};

    void SetUp() override
    {
        chartw::freshSources();
        chartw::clearMedia();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        ChartInfoTask::SetUp();
        boatAt(BOAT);
    }
    void TearDown() override
    {
        ChartInfoTask::TearDown();
        requests();
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        chartw::clearMedia();
        while (MSGHEADER* p = L_MBOX_Receive(chartw::CHART_TASK))
            H_MEMORY_vDumpMail(p);
    }
    // The charts' port-services files hold a's and b's sites.
    void load(const vt::portdata::Medium& a, const vt::portdata::Medium& b)
    {
        const std::vector<U8> bytes = vt::chart::buildHarbourChart({});
        chartw::cardChart(0, "A.NV2", bytes);
        chartw::cardChart(0, "B.NV2", bytes);
        chartw::cardChart(0, "A.BP2", vt::portdata::write(a, vt::portdata::Form::Separate));
        chartw::cardChart(0, "B.BP2", vt::portdata::write(b, vt::portdata::Form::Separate));
        chartw::cardPresent(0, true);
        chartw::reload();
    }
    // The sites of each kind in the charts' slot order.
    static std::vector<POINT> sitesBySlot(SITE_QUALIFIER qualifier)
    {
        std::vector<POINT> v;
        for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
            BPTABLE* pTable = T_CHART_pBluePagesTable2(i);
            if (pTable == nullptr)
                continue;
            SINT n = 0;
            POINT pts[8] = {};
            bool found[8] = {};
            bool bRead = false;
            vt::runInTask(chartw::CHART_TASK, [&] {
                bRead = T_CHART_bPortReads([&] {
                    EXPECT_EQ(bp_GetPortsNumber(pTable, &n), BP_OK);
                    for (SINT code = 1; code <= n && code <= 8; ++code) {
                        SITE_QUALIFIER q = VOID_QUALIFIER;
                        found[code - 1] = bp_GetSiteQualifier(pTable, code, &q) == BP_OK && q == qualifier &&
                                          bp_GetPortCoord(pTable, code, &pts[code - 1]) == BP_OK;
                    }
                });
            });
            EXPECT_TRUE(bRead);
            for (SINT k = 0; k < n && k < 8; ++k)
                if (found[k])
                    v.push_back(pts[k]);
        }
        return v;
    }
    static POINT cursor() { return {*s("ICLN"), *s("ICLT")}; }
};

// The nearest site of all the charts' tables wins, whichever slot holds
// it; a site only as near as the best so far does not replace it.
TEST_F(ChartInfoSites, TheNearestSiteOfAllTablesWinsWhateverItsSlot)
{
    const POINT north = {BOAT.x, BOAT.y + 1000};
    const POINT nearer = {BOAT.x, BOAT.y - 999};
    for (bool nearerInA : {true, false}) {
        load(sitesAt(PORT, {nearerInA ? nearer : north}), sitesAt(PORT, {nearerInA ? north : nearer}));
        ASSERT_EQ(sitesBySlot(PORT).size(), 2u);
        choose(INFO_MENU_NEAREST_PORT);
        EXPECT_EQ(cursor().x, nearer.x) << "the nearer site in A: " << nearerInA;
        EXPECT_EQ(cursor().y, nearer.y) << "the nearer site in A: " << nearerInA;
        EXPECT_EQ(*b("ICAC"), true);
        const auto r = requests();
        ASSERT_EQ(r.size(), 1u) << "a port without book or photo: its page";
        EXPECT_EQ(r[0].ptMM.y, nearer.y);
        EXPECT_TRUE(noteTexts().empty());
    }
    // The same site in both tables: one request, the cursor on it.
    load(sitesAt(PORT, {north}), sitesAt(PORT, {north}));
    choose(INFO_MENU_NEAREST_PORT);
    EXPECT_EQ(cursor().y, north.y);
    EXPECT_EQ(requests().size(), 1u);
}

// A nearest-site choice from the chart-info task beside reloads in the chart
// task, which empty the port-services tables and build them again in the
// same memory (each with its language selected): every answer is the site or
// the kind's note, never a table read half rebuilt (ThreadSanitizer tree
// too).
TEST_F(ChartInfoSites, ANearestSiteChoiceBesideReloadsReadsWholeTablesOrNone)
{
    const POINT nearer = {BOAT.x, BOAT.y - 999};
    load(sitesAt(PORT, {nearer}), sitesAt(PORT, {nearer}));
    ASSERT_EQ(sitesBySlot(PORT).size(), 2u);
    std::atomic<bool> bDone{false};
    std::thread reloads([&] {
        for (int i = 0; i < 8; ++i)
            chartw::reload();
        bDone.store(true);
    });
    int nFound = 0, nNone = 0, nOther = 0;
    for (int i = 0; i < 400 && (i < 8 || !bDone.load()); ++i) {
        choose(INFO_MENU_NEAREST_PORT);
        const auto r = requests();
        const auto notes = noteTexts();
        if (r.size() == 1 && r[0].ptMM.y == nearer.y && notes.empty())
            ++nFound;
        else if (r.empty() && notes.size() == 1 && notes[0] == "No Port information is available in this chart")
            ++nNone;
        else
            ++nOther;
    }
    reloads.join();
    EXPECT_EQ(nOther, 0) << nFound << " found, " << nNone << " refused during a reload";
    choose(INFO_MENU_NEAREST_PORT);
    EXPECT_EQ(requests().size(), 1u) << "after the reloads the site is found again";
}

TEST_F(ChartInfoSites, WithAChartOffsetTheCursorLandsOnTheSitesTruePosition)
{
    // The charts lie 3000 m east and 2000 m south of where the boat's
    // receiver puts things: the site near the boat on the chart is the
    // second one, and the cursor goes where the boat sees it.
    const POINT offset = {3000, -2000};
    const POINT nearBoatUnmoved = {BOAT.x + 100, BOAT.y};
    const POINT nearBoatOnChart = {BOAT.x + offset.x + 300, BOAT.y + offset.y + 200};
    load(sitesAt(TIDE_STATION, {nearBoatUnmoved, nearBoatOnChart}), {});
    setS("SCON", offset.x);
    setS("SCOT", offset.y);
    choose(INFO_MENU_NEAREST_TIDE);
    const POINT seen = {nearBoatOnChart.x - offset.x, nearBoatOnChart.y - offset.y};
    EXPECT_EQ(cursor().x, seen.x);
    EXPECT_EQ(cursor().y, seen.y);
    POSITION pos = {};
    nv_MeterToDegr(&seen, &pos);
    EXPECT_FLOAT_EQ(*f("ICTD"), (float)pos.lat);
    EXPECT_FLOAT_EQ(*f("ICND"), (float)pos.lon);
    EXPECT_TRUE(T_NAV_INFO_bIsActive()) << "the station's page waits for its fill";
    const auto r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].request_type, INFO_REQUEST_INFO);
    EXPECT_EQ(r[0].ptMM.x, seen.x);
    EXPECT_EQ(r[0].ptMM.y, seen.y);
    EXPECT_DOUBLE_EQ(r[0].pos.lat, pos.lat);
    EXPECT_TRUE(noteTexts().empty());
}

TEST_F(ChartInfoSites, NoTideStationAmongThePortsClosesThePageWithItsNote)
{
    load(sitesAt(PORT, {{BOAT.x + 100, BOAT.y}}), sitesAt(CURRENT_STATION, {{BOAT.x, BOAT.y + 100}}));
    setS("ICLN", 1234);
    choose(INFO_MENU_NEAREST_TIDE);
    EXPECT_EQ(noteTexts(), std::vector<std::string>{"No Tide Station information is available in this chart"});
    EXPECT_FALSE(T_NAV_INFO_bIsActive());
    EXPECT_TRUE(signalled(103));
    EXPECT_EQ(*s("ICLN"), 1234) << "the cursor stays";
    EXPECT_TRUE(requests().empty());
}

// The "Port Info" menu's choices with the cursor on a port (the cursor
// 30 m off the port's own point): information for the cursor, the pilot
// book and the photo for the port, the photo asked for as a port's.
TEST_F(ChartInfoSites, ThePortMenusChoicesAskForTheCursorOrThePort)
{
    const POINT port = {BOAT.x + 500, BOAT.y + 500};
    load(sitesAt(PORT, {port}), {});
    const POINT at = {port.x + 30, port.y - 20};
    setS("ICLT", at.y);
    setS("ICLN", at.x);
    setF("ICTD", 1.5f);
    setF("ICND", 2.5f);
    const struct {
        PORT_INFO_MENU_SELECTION selection;
        INFO_REQUEST_TYPE type;
        POINT pt;
        BOOLEAN bIsPortPos;
        bool page, list;
    } cases[] = {
        {PORT_INFO_MENU_INFO, INFO_REQUEST_INFO, at, FALSE, true, true},
        {PORT_INFO_MENU_PILOT_BOOK, INFO_REQUEST_PILOT_BOOK, port, FALSE, false, false},
        {PORT_INFO_MENU_PANORAMIC_PHOTO, INFO_REQUEST_PANORAMIC_PHOTO, port, TRUE, true, false},
    };
    for (const auto& c : cases) {
        T_NAV_INFO_vReset(0);
        MSG_PORT_INFO_MENU m{};
        m.header.Cmd = CMD_ID_PORT_INFO_MENU;
        m.selection = c.selection;
        vt::runInTask(CHART_INFO_TASK, [&] { T_CHART_INFO_vHandlePortInfoMenuSelection(&m); });
        const auto r = requests();
        ASSERT_EQ(r.size(), 1u) << c.selection;
        EXPECT_EQ(r[0].request_type, c.type);
        EXPECT_EQ(r[0].ptMM.x, c.pt.x) << c.selection;
        EXPECT_EQ(r[0].ptMM.y, c.pt.y) << c.selection;
        EXPECT_EQ(r[0].bIsPortPos, c.bIsPortPos) << c.selection;
        if (c.type == INFO_REQUEST_INFO) {
            EXPECT_FLOAT_EQ((float)r[0].pos.lat, 1.5f);
        }
        EXPECT_EQ(T_NAV_INFO_bIsActive() != FALSE, c.page) << c.selection;
        if (c.page) {
            EXPECT_EQ(listBoxDrawn(), c.list) << "photo mode draws no list: " << c.selection;
        }
        EXPECT_TRUE(signalled(102));

        // The task serves its own request.
        MSG_CHART_INFO_REQUEST mail = r[0];
        CHART_INFO_FAKE_vForget();
        vt::runInTask(CHART_INFO_TASK, [&] { T_CHART_INFO_vHandleMail(reinterpret_cast<MSGHEADER*>(&mail)); });
        const std::string where = std::to_string(port.x) + " " + std::to_string(port.y);
        if (c.type == INFO_REQUEST_PANORAMIC_PHOTO) {
            EXPECT_EQ(CHART_INFO_FAKE_vCalls(), std::vector<std::string>{"photo " + where + " 1"});
        } else if (c.type == INFO_REQUEST_PILOT_BOOK) {
            EXPECT_EQ(CHART_INFO_FAKE_vCalls(), std::vector<std::string>{"pilot-book " + where});
        }
    }

    // Away from the port, neither book nor photo asks for anything.
    setS("ICLN", port.x + 200);
    for (PORT_INFO_MENU_SELECTION sel : {PORT_INFO_MENU_PILOT_BOOK, PORT_INFO_MENU_PANORAMIC_PHOTO}) {
        MSG_PORT_INFO_MENU m{};
        m.header.Cmd = CMD_ID_PORT_INFO_MENU;
        m.selection = sel;
        vt::runInTask(CHART_INFO_TASK, [&] { T_CHART_INFO_vHandlePortInfoMenuSelection(&m); });
        EXPECT_TRUE(requests().empty()) << sel;
    }
}

} // namespace
