// View choice over charts on cards and internal flash: the window of
// scales a map qualifies in, the covered test with its margins and the
// meridian, the order of preference between maps (scale, then cards before
// internal charts, then chart and map order), the chart-source filter of
// "SCSL", and the origin of the view set up for the chosen map.
#include "chart/t_chart_image.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_generic.h"
#include "chart/tests/chart_sources_world.h"
#include "nav/core/t_nav.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csetjmp>

namespace {

using namespace chartw;

struct Box {
    S32 left, bottom, right, top;
    S32 grid = 512; // grid units both ways
};

std::vector<U8> chartOf(const std::vector<Box>& boxes)
{
    vc::ChartLayout l;
    U16 code = 1;
    for (const Box& b : boxes) {
        vc::MapHeader h;
        h.code = code++;
        h.left = b.left;
        h.bottom = b.bottom;
        h.right = b.right;
        h.top = b.top;
        h.resolutionX = b.grid;
        h.resolutionY = b.grid;
        l.maps.push_back(h);
    }
    return vc::buildChart(l);
}

// A square box of side 2^k metres centred on (cx, cy).
Box square(int k, S32 cx = 0, S32 cy = 1000000)
{
    const S32 h = 1 << (k - 1);
    return {cx - h, cy - h, cx + h, cy + h};
}

struct Choice {
    ERRORCODE e = 0;
    MAPCONTEXT2 m{};
    POINT rel{};
    S32 suitability = 0;
    BOOLEAN covered = 2;
    bool jumped = false;
};

class ChartViewChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshSources();
        clearMedia();
        freshRegistry();
        U_CHART_GENERIC_vReset();
        T_CHART_vSetBorderPixels(0, 0, 0, 0);
        cardPresent(0, true);
        cardPresent(1, true);
    }
    void TearDown() override
    {
        U_CHART_GENERIC_vReset();
        T_CHART_vSetBorderPixels(400, 400, 300, 300);
        T_CHART_vResetSources();
        clearMedia();
    }

    static Choice choose(S32 scale, POINT centre, S32 levels = CHART_OVERZOOM_LEVELS)
    {
        static Choice c;
        c = Choice{};
        vt::runInTask(CHART_TASK, [&] {
            if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) {
                c.jumped = true;
                return;
            }
            T_CHART_vInitializeMapContext(&c.m, 1024, 768);
            c.e = T_CHART_eChooseView(CHART_FILETYPE_NV2, scale, &centre, &c.m, &c.rel, levels, &c.suitability,
                                      &c.covered);
        });
        return c;
    }
    // The best scale of map `map` of the chart-list entry holding `name`.
    static S32 bestScale(const std::string& name, S32 map)
    {
        for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
            char n[U_CHART_CACHE_NAME_SIZE] = {};
            if (U_CHART_CACHE_bGetChartFilename(T_CHART_s32EntryChartId(i), n) && name == n)
                return T_CHART_s32BestChartScale(i, map);
        }
        return -1000;
    }
    static std::string chosenFile(const Choice& c)
    {
        char n[U_CHART_CACHE_NAME_SIZE] = {};
        U_CHART_CACHE_bGetChartFilename(c.m.sMapHeader.iChartDeviceId, n);
        return std::string(n) + "#" + std::to_string(c.m.sMapHeader.iMapId);
    }
};

TEST_F(ChartViewChoice, AMapQualifiesUpToTheAllowedOverzoomLevelsAboveTheScale)
{
    cardChart(0, "A.NV2", chartOf({square(16)}));
    reload();
    const S32 V = bestScale("A.NV2", 0);
    const POINT c{0, 1000000};
    EXPECT_EQ(choose(V - 6, c).e, CH2_OK);
    EXPECT_EQ(choose(V - 7, c).e, CHART_NO_MAP);
    // A lake card open: 24 levels, and the filter is off.
    chartw::lakeFolder(0, "");
    U_CHART_GENERIC_vChartCardOpen(0, 0, 1024, 768);
    ASSERT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    EXPECT_EQ(choose(V - 24, c, CHART_OVERZOOM_LEVELS_LAKE).e, CH2_OK);
    EXPECT_EQ(choose(V - 25, c, CHART_OVERZOOM_LEVELS_LAKE).e, CHART_NO_MAP);
    // A centre outside every map.
    EXPECT_EQ(choose(V, {1 << 20, 1000000}).e, CHART_NO_MAP);
}

TEST_F(ChartViewChoice, TheCoveredTestKeepsThePaneInsideTheMap)
{
    const Box b = square(16);
    cardChart(0, "A.NV2", chartOf({b}));
    reload();
    const S32 V = bestScale("A.NV2", 0);
    MAPDIRECTORY2* d = nullptr;
    ASSERT_TRUE(T_CHART_bGetMapDirectory(&d, 0));
    const MAPHEADER2& h = d->sMapHeader[0];

    // On the left edge with no left margin: covered.
    Choice c = choose(V, {b.left, 1000000});
    EXPECT_EQ(c.e, CH2_OK);
    EXPECT_TRUE(c.covered);
    EXPECT_EQ(c.suitability, 0) << "at its best scale, on a card";

    // A left border of 100 pixels: the margin in metres at the map's scale.
    T_CHART_vSetBorderPixels(100, 0, 0, 0);
    const S32 shift = h.sEnvLim.iMaxOvz;
    const S64 margin = (S64)(b.right - b.left) * (100LL << shift) / h.slResolutionX;
    ASSERT_GT(margin, 0);
    c = choose(V, {b.left + (S32)margin, 1000000});
    EXPECT_TRUE(c.covered);
    c = choose(V, {b.left + (S32)margin - 1, 1000000});
    EXPECT_EQ(c.e, CH2_OK) << "still the map holding the centre";
    EXPECT_FALSE(c.covered);
    EXPECT_EQ(c.suitability, V - 25 - 100);
}

TEST_F(ChartViewChoice, AMapAcrossTheMeridianCoversBothSides)
{
    const S32 left = 20000000, right = -19900000; // 138300 m wide across 180 degrees
    cardChart(0, "A.NV2", chartOf({{left, 900000, right, 1100000, 512}}));
    reload();
    const S32 V = bestScale("A.NV2", 0);
    for (S32 x : {right - 1, left + 1}) {
        const Choice c = choose(V, {x, 1000000});
        EXPECT_EQ(c.e, CH2_OK) << x;
        EXPECT_TRUE(c.covered) << x;
    }
    EXPECT_FALSE(choose(V, {0, 1000000}).e == CH2_OK) << "the box is not the rest of the world";
}

TEST_F(ChartViewChoice, PreferenceBetweenMaps)
{
    // Card slot 0: two charts, then internal flash. Maps of sides 2^16 and
    // 2^17 metres differ by one best scale.
    cardChart(0, "A.NV2", chartOf({square(16), square(16)}));
    cardChart(0, "B.NV2", chartOf({square(17)}));
    flashChart("world.nv2", chartOf({square(16), square(17)}));
    reload();
    const S32 V = bestScale("A.NV2", 0);
    ASSERT_EQ(bestScale("B.NV2", 0), V + 1);
    ASSERT_EQ(bestScale("world.nv2", 1), V + 1);
    const POINT c{0, 1000000};

    // At V: the maps of best scale V qualify as lower; the first in chart
    // and map order is kept.
    Choice k = choose(V, c);
    EXPECT_EQ(chosenFile(k), "A.NV2#0");
    // At V + 1: the card's better map replaces the card candidate; the
    // built-in one of the same scale comes later and does not.
    k = choose(V + 1, c);
    EXPECT_EQ(chosenFile(k), "B.NV2#0");
    EXPECT_EQ(k.suitability, 0);
}

TEST_F(ChartViewChoice, ABetterMapReplacesABuiltInCandidateButACardOneOnlyFromACard)
{
    flashChart("world.nv2", chartOf({square(16), square(17)}));
    reload();
    const S32 V = bestScale("world.nv2", 0);
    Choice k = choose(V + 1, {0, 1000000});
    EXPECT_EQ(chosenFile(k), "world.nv2#1") << "better built-in map replaces the built-in candidate";
    EXPECT_EQ(k.suitability, -25) << "built-in";

    T_CHART_vResetSources();
    cardChart(0, "A.NV2", chartOf({square(16)}));
    reload();
    k = choose(V + 1, {0, 1000000});
    EXPECT_EQ(chosenFile(k), "A.NV2#0") << "the card's map stays before a better built-in one";
    EXPECT_EQ(k.suitability, -1);

    // Higher candidates (over-zoomed) follow the same rule.
    k = choose(V - 1, {0, 1000000});
    EXPECT_EQ(chosenFile(k), "A.NV2#0");
    EXPECT_EQ(k.suitability, -1 - 50);
}

TEST_F(ChartViewChoice, TheChartSourceFilter)
{
    cardChart(0, "A.NV2", chartOf({square(17)}));
    cardChart(0, "D.NV3", chartOf({square(17)}));
    cardChart(1, "T.NV2", chartOf({square(16)}));
    reload();
    const S32 V = bestScale("A.NV2", 0);
    const POINT c{0, 1000000};
    H_DATABASE_bUpdateValueU32(FCID("SCSL"), CHART_SELECT_TOPCHART, P_NORMAL);
    EXPECT_EQ(chosenFile(choose(V, c)), "T.NV2#0");
    H_DATABASE_bUpdateValueU32(FCID("SCSL"), CHART_SELECT_BOTTOMDETAILCARD, P_NORMAL);
    EXPECT_EQ(chosenFile(choose(V, c)), "D.NV3#0");
    H_DATABASE_bUpdateValueU32(FCID("SCSL"), CHART_SELECT_AUTO, P_NORMAL);
    EXPECT_EQ(chosenFile(choose(V, c)), "A.NV2#0");

    // Auto with only the detail card holding the centre: none.
    cardChart(0, "A.NV2", chartOf({square(17, 5000000)}));
    cardChart(1, "T.NV2", chartOf({square(16, 5000000)}));
    reload();
    EXPECT_EQ(choose(V, c).e, CHART_NO_MAP);
}

TEST_F(ChartViewChoice, TheOriginStaysInsideTheMap)
{
    const Box b = square(17);
    cardChart(0, "A.NV2", chartOf({b}));
    reload();
    const S32 V = bestScale("A.NV2", 0);
    for (S32 scale : {V - 2, V, V + 3}) {
        for (POINT c : {POINT{b.left, b.bottom}, POINT{b.right - 1, b.top - 1}, POINT{0, 1000000}}) {
            const Choice k = choose(scale, c);
            ASSERT_EQ(k.e, CH2_OK) << scale;
            const MAPHEADER2& h = k.m.sMapHeader;
            const MAPVIEW2& v = k.m.sMapView;
            const S32 step = 1 << h.sEnvLim.iMaxOvz;
            EXPECT_GE(v.sPointScreenOrg.x, 0);
            EXPECT_GE(v.sPointScreenOrg.y, 0);
            if (k.m.sMapZoom.slGCSizeX <= h.slResolutionX) {
                EXPECT_LE(v.sPointScreenOrg.x, h.slResolutionX - k.m.sMapZoom.slGCSizeX);
            }
            if (k.m.sMapZoom.slGCSizeY <= h.slResolutionY) {
                EXPECT_LE(v.sPointScreenOrg.y, h.slResolutionY - k.m.sMapZoom.slGCSizeY);
            }
            EXPECT_EQ(v.sPointScreenOrg.x % step, 0);
            EXPECT_EQ(v.sPointRightTop.x, v.sPointScreenOrg.x + k.m.sMapZoom.slGCSizeX);
            // The centre's pixel and the conversion agree.
            POINT rel;
            T_CHART_vConvertMMtoRelPixel(&k.m, &c, &rel);
            EXPECT_EQ(rel.x, k.rel.x);
            EXPECT_EQ(rel.y, k.rel.y);
        }
    }
}

// The map a question about a point (objects, ports, tides) is answered
// from: the one the pane the question comes from shows, at that pane's
// scale, with the chart's text resources.
TEST_F(ChartViewChoice, TheCurrentMapContextIsThePanesMapAtThePanesScale)
{
    cardChart(0, "A.NV2", chartOf({square(17)}));
    reload();
    const S32 V = bestScale("A.NV2", 0);
    ASSERT_GT(V, 8 + 7);
    const POINT c{0, 1000000};
    constexpr S32 ABSENT = -1000;
    struct Case {
        const char* what;
        S32 view, pane, sncs, sncl;
        bool lake;
        bool found;
    };
    const Case cases[] = {
        {"chart alone: the main scale", CHART_VIEW_PRIORITY, 1, V, V - 7, false, true},
        {"chart alone without a scale", CHART_VIEW_PRIORITY, 1, ABSENT, V, false, false},
        {"left pane of chart + chart: its own scale", CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, V - 7, V,
         false, true},
        {"left pane of chart + chart, its scale too far in", CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, V,
         V - 7, false, false},
        {"right pane of chart + chart: the main scale", CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, V, V - 7,
         false, true},
        {"a scale below 8", CHART_VIEW_PRIORITY, 1, 7, V, false, false},
        {"six levels of overzoom without a lake card", CHART_VIEW_PRIORITY, 1, V - 7, V, false, false},
        {"a lake card open: 24 levels", CHART_VIEW_PRIORITY, 1, V - 7, V, true, true},
    };
    chartw::lakeFolder(0, "");
    for (const Case& k : cases) {
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), k.view, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("CVAS"), k.pane, P_NORMAL);
        for (const auto& [key, value] : {std::pair{FCID("SNCS"), k.sncs}, std::pair{FCID("SNCL"), k.sncl}}) {
            if (value == ABSENT)
                H_DATABASE_vDeleteEntry(key);
            else
                H_DATABASE_bUpdateValueS32(key, value, P_NORMAL);
        }
        if (k.lake)
            U_CHART_GENERIC_vChartCardOpen(0, 0, 1024, 768);
        else
            U_CHART_GENERIC_vChartCardClose();
        ASSERT_EQ(U_CHART_GENERIC_bIsChartCardOpen() != FALSE, k.lake) << k.what;
        static MAPCONTEXT2 m;
        static RESOURCECONTEXT2* pResources;
        static BOOLEAN bFound;
        m = MAPCONTEXT2{};
        m.sVideoSize = {1, 1};
        pResources = reinterpret_cast<RESOURCECONTEXT2*>(&m); // overwritten either way
        vt::runInTask(CHART_TASK, [&] { bFound = T_CHART_bGetCurrentMapContext(CHART_FILETYPE_NV2, &c, &m, &pResources); });
        EXPECT_EQ(bFound != FALSE, k.found) << k.what;
        EXPECT_EQ(m.sVideoSize.iWidth, 1024) << k.what;
        EXPECT_EQ(m.sVideoSize.iHeight, 768) << k.what;
        if (k.found) {
            char name[U_CHART_CACHE_NAME_SIZE] = {};
            U_CHART_CACHE_bGetChartFilename(m.sMapHeader.iChartDeviceId, name);
            EXPECT_STREQ(name, "A.NV2") << k.what;
            ASSERT_NE(pResources, nullptr) << k.what;
            EXPECT_EQ(pResources->iChartDeviceId, m.sMapHeader.iChartDeviceId) << k.what;
        } else {
            EXPECT_EQ(pResources, nullptr) << k.what;
        }
    }
    // No chart there at all.
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), CHART_VIEW_PRIORITY, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SNCS"), V, P_NORMAL);
    U_CHART_GENERIC_vChartCardClose();
    static MAPCONTEXT2 m;
    static RESOURCECONTEXT2* pResources;
    static BOOLEAN bFound;
    const POINT away{1 << 22, 1000000};
    vt::runInTask(CHART_TASK, [&] { bFound = T_CHART_bGetCurrentMapContext(CHART_FILETYPE_NV2, &away, &m, &pResources); });
    EXPECT_FALSE(bFound) << "no map holds the point";
    EXPECT_EQ(pResources, nullptr);
}

} // namespace
