// The fast map, the map borders, the lat/lon grid and the port symbols on a
// plain pane: grid colours and spacings (scales below 8 take scale 8's),
// border edges of a map across the meridian on the near side, a fast map
// resumed at a layer end or after a time slice, the symbols by scale, and
// the harbour's sketch with borders and grid against a checked-in picture.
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
#include "chart/t_chart_fastmap.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_generic.h"
#include "chart/tests/chart_sources_world.h"
#include "chart_sdk/engine/ch2bpdir.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/tests/g_testing.h"
#include "kernel/l_clock.h"
#include "kernel/l_timer.h"
#include "nav/data/u_nav_geometry.h"
#include "nav/core/g_nav_chart_resources.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using namespace chartw;

constexpr COLOR SEA = 0x4B3C;
constexpr COLOR COAST = 0x0000, DEGREE = 0xF800, MINUTE = 0x07E0, OTHER = 0x001F, BORDER = 0xFFE0;

const U16* palette()
{
    static const std::array<U16, 48> p = [] {
        std::array<U16, 48> a{};
        a.fill(0x8410);
        a[0] = COAST;
        a[16] = DEGREE;
        a[17] = MINUTE;
        a[18] = OTHER;
        a[24] = BORDER;
        return a;
    }();
    return p.data();
}

S32 pixelsPerMMM(S32 scale) { return (S32)((S64)1 << (32 - scale)); }

// An 800 x 600 pane centred on a Mercator point.
struct Pane {
    gt::TestBitmap bmp{800, 600, SEA};
    NAV_VIEW_INFO nvi{};
    MAPCONTEXT2 map{};

    Pane(POINT centre, S32 scale, S32 degrees = 0)
    {
        nvi.pBitmap = bmp;
        gr_InitGC(&nvi.GrContext, PIXELDIM{800, 600}, (VSCREENPTR)bmp->pBuffer);
        gr_ResetRotationContext(&nvi.RotContext);
        gr_SetRotationAngle(&nvi.RotContext, degrees);
        nvi.nChartRotation = degrees;
        nvi.ptCenterMM = nvi.ptOffsetCenterMM = nvi.ptBoatMM = centre;
        nvi.CenterOffset = {400, 300};
        nvi.nWindowWidth = 800;
        nvi.nWindowHeight = 600;
        nvi.nChartScale = scale;
        nvi.nPixelsPerMMM = pixelsPerMMM(scale);
    }
    // The map of the loaded charts for this pane, as the view would choose it.
    ERRORCODE choose()
    {
        ERRORCODE e = 0;
        vt::runInTask(13, [&] {
            if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
                return;
            T_CHART_vInitializeMapContext(&map, 800, 600);
            e = T_CHART_eChooseView(CHART_FILETYPE_NV2, nvi.nChartScale, &nvi.ptCenterMM, &map, &nvi.ptCenterRel,
                                    CHART_OVERZOOM_LEVELS, nullptr, nullptr);
        });
        return e;
    }
    ERRORCODE fastMap(BOOLEAN bContinue)
    {
        ERRORCODE e = 0;
        vt::runInTask(13, [&] { e = T_CHART_eRenderFastMap(&map, &nvi, bContinue); });
        return e;
    }
    std::vector<COLOR> pixels()
    {
        std::vector<COLOR> v;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                v.push_back(bmp.at(x, y));
        return v;
    }
    size_t inColumn(int x, COLOR c)
    {
        size_t n = 0;
        for (int y = 0; y < 600; ++y)
            n += bmp.at(x, y) == c;
        return n;
    }
};

class ChartOverlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshSources();
        clearMedia();
        freshRegistry();
        cardPresent(0, true);
        cardPresent(1, true);
        U_CHART_GENERIC_vReset();
        T_CHART_vSetBorderPixels(400, 400, 300, 300);
        gr_SetColorPalette(palette());
        G_NAV_vRegisterChartResources();
        // A fast map stops when its slice of clock ticks is used up: the
        // clock stands still unless a test moves it, so a slow run draws the
        // same picture in one call.
        L_CLOCK_vHoldTestClock(TRUE);
    }
    void TearDown() override
    {
        L_CLOCK_vResetTestClock();
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        clearMedia();
    }
};

// ---- Grid ----

TEST(ChartGrid, LineColoursFollowWholeDegreesAndMinutes)
{
    const struct {
        double v;
        U32 entry;
    } cases[] = {
        {45.5, 17},                 // 45 degrees 30 minutes
        {45.0 + 0.3 / 3600, 16},    // within half a second of a whole degree
        {46.0 - 0.3 / 3600, 16},
        {-45.5, 17},
        {45.0 + 1.0 / 3600, 18},
        {45.25 + 0.4 / 3600, 17},
        {0.0, 16},
    };
    for (const auto& k : cases)
        EXPECT_EQ(T_CHART_u32GridLineColour(k.v), k.entry) << k.v;
}

TEST(ChartGrid, SpacingFollowsTheScaleAndScalesOutsideTheTablesTakeTheNearest)
{
    EXPECT_DOUBLE_EQ(T_CHART_dGridSpacing(8, TRUE), 1.0 / 3600);
    EXPECT_DOUBLE_EQ(T_CHART_dGridSpacing(25, TRUE), 30.0);
    EXPECT_DOUBLE_EQ(T_CHART_dGridSpacing(8, FALSE), 0.5 / 3600);
    EXPECT_DOUBLE_EQ(T_CHART_dGridSpacing(25, FALSE), 10.0);
    EXPECT_DOUBLE_EQ(T_CHART_dGridSpacing(18, TRUE), 0.25);
    for (S32 scale : {7, 2, -5})
        EXPECT_DOUBLE_EQ(T_CHART_dGridSpacing(scale, TRUE), 1.0 / 3600) << scale;
    EXPECT_DOUBLE_EQ(T_CHART_dGridSpacing(26, TRUE), 30.0);
}

TEST_F(ChartOverlays, ScaleSevenDrawsTheGridOfScaleEight)
{
    // Near 45 degrees north, a tenth of a second off the lines of 7
    // seconds; the pixels per metre of scale 7 both times.
    POINT centre;
    const POSITION p{45.0 + 7.1 / 3600, 10.0 + 7.1 / 3600};
    ASSERT_EQ(nv_DegrToMeter(&p, &centre), CH2_OK);
    Pane seven(centre, 7), eight(centre, 8);
    eight.nvi.nPixelsPerMMM = seven.nvi.nPixelsPerMMM;
    T_CHART_vRenderLatLonLines(&seven.nvi, TRUE);
    T_CHART_vRenderLatLonLines(&eight.nvi, TRUE);
    EXPECT_GT(seven.bmp.count(OTHER), 0u);
    EXPECT_EQ(seven.pixels(), eight.pixels());
}

TEST_F(ChartOverlays, GridLinesLieOnTheirDegreesWithTheirColours)
{
    // Scale 14 with a chart: 1 minute of spacing. The pane's centre 10.2
    // minutes past 45 degrees north and 10 degrees east.
    POINT centre;
    const POSITION p{45.0 + 10.2 / 60, 10.0 + 10.2 / 60};
    ASSERT_EQ(nv_DegrToMeter(&p, &centre), CH2_OK);
    Pane pane(centre, 14);
    T_CHART_vRenderLatLonLines(&pane.nvi, TRUE);
    int parallels = 0, meridians = 0;
    for (double minutes = 7.0; minutes <= 13.0; minutes += 1.0) {
        POINT m;
        const POSITION at{45.0 + minutes / 60, 10.0 + minutes / 60};
        ASSERT_EQ(nv_DegrToMeter(&at, &m), CH2_OK);
        POINT px{m.x - centre.x, m.y - centre.y};
        U_NAV_vConvertMMToPixel(&px, &pane.nvi.RotContext, &pane.nvi.CenterOffset, pane.nvi.nPixelsPerMMM);
        if (px.y > 0 && px.y < 599) {
            EXPECT_EQ(pane.bmp.at(10, px.y), MINUTE) << "parallel of " << minutes << "'";
            ++parallels;
        }
        if (px.x > 0 && px.x < 799) {
            EXPECT_EQ(pane.bmp.at(px.x, 10), MINUTE) << "meridian of " << minutes << "'";
            ++meridians;
        }
    }
    EXPECT_GE(parallels, 1);
    EXPECT_GE(meridians, 2);
    EXPECT_EQ(pane.bmp.count(OTHER), 0u) << "every line of this spacing is a whole minute";
    EXPECT_EQ(pane.bmp.count(DEGREE), 0u) << "no whole degree within the pane";
}

// ---- Borders ----

TEST_F(ChartOverlays, AMapAcrossTheMeridianHasItsEdgesOnTheNearSide)
{
    const S32 cx = 20035000;
    vc::ChartLayout l;
    vc::MapHeader h;
    h.left = cx - 3000;
    h.right = cx + 5000 - 40076600; // 1700 m east of the meridian
    h.bottom = 900000;
    h.top = 1100000;
    l.maps.push_back(h);
    cardChart(0, "M.NV2", vc::buildChart(l));
    reload();
    H_DATABASE_bUpdateValueU32(FCID("SCMB"), 2, P_NORMAL);
    Pane pane({cx, 1000000}, 16); // 16 m a pixel
    T_CHART_vRenderMapBorders(&pane.nvi);
    const int left = 400 - 3000 / 16, right = 400 + 5000 / 16;
    auto near = [&](int x) { return pane.inColumn(x - 1, BORDER) + pane.inColumn(x, BORDER) + pane.inColumn(x + 1, BORDER); };
    EXPECT_GT(near(left), 200u) << "west edge (dashed)";
    EXPECT_GT(near(right), 200u) << "east edge, wrapped";
    EXPECT_EQ(pane.bmp.count(BORDER), near(left) + near(right)) << "nothing elsewhere";

    // "SCMB" 1 draws only maps on cards (this one is); 0 nothing.
    Pane off({cx, 1000000}, 16);
    H_DATABASE_bUpdateValueU32(FCID("SCMB"), 0, P_NORMAL);
    T_CHART_vRenderMapBorders(&off.nvi);
    EXPECT_EQ(off.bmp.count(BORDER), 0u);
}

// ---- Fast map ----

// The dense chart with land lines and land points (the last layer): a fast
// map of it ends at the end of a layer.
std::vector<U8> landChart()
{
    vc::DenseChart d;
    d.lineCode = 61;
    d.pointCode = 60;
    d.lines = 400;
    return vc::buildDenseChart(d);
}

TEST_F(ChartOverlays, AFastMapEndedAtALayerEndResumesFromTheFirstLayer)
{
    cardChart(0, "D.NV2", landChart());
    reload();
    Pane pane({32768, 32768}, 19);
    ASSERT_EQ(pane.choose(), CH2_OK);
    ASSERT_EQ(pane.fastMap(FALSE), CH2_OK);
    const std::vector<COLOR> whole = pane.pixels();
    ASSERT_GT(pane.bmp.count(COAST), 1000u) << "the land is sketched";

    pane.bmp.clear();
    ASSERT_EQ(pane.fastMap(TRUE), CH2_OK);
    EXPECT_EQ(pane.pixels(), whole) << "the continuation starts again at the first layer";
}

// The test clock, moved one tick by every 32-bit read of the chart.
std::atomic<bool> g_ticking{false};
UINT32 tickingReadLong(CHARTCONTEXT2* c)
{
    if (g_ticking.load())
        L_CLOCK_vAdvanceTestClock(1);
    return U_CHART_CACHE_u32ReadLong(c);
}

TEST_F(ChartOverlays, AFastMapStopsAfterItsSliceAndResumesToTheSamePicture)
{
    cardChart(0, "D.NV2", landChart());
    reload();
    Pane whole({32768, 32768}, 19), sliced({32768, 32768}, 19);
    ASSERT_EQ(whole.choose(), CH2_OK);
    ASSERT_EQ(whole.fastMap(FALSE), CH2_OK);
    ASSERT_GT(whole.bmp.count(COAST), 1000u);

    static const CH2_READERS ticking = {U_CHART_CACHE_s32ReadByte, U_CHART_CACHE_s32ReadWord, tickingReadLong,
                                        U_CHART_CACHE_vReadBlock, U_CHART_CACHE_pu8Peek};
    ch2_vInstallReaders(&ticking);
    L_CLOCK_vHoldTestClock(TRUE);
    g_ticking = true;
    ASSERT_EQ(sliced.choose(), CH2_OK);
    int slices = 0;
    ERRORCODE e = CHART_RENDER_STOPPED;
    while (e == CHART_RENDER_STOPPED && slices < 10000) {
        TICKS start = 0;
        L_TIMER_GetElapsed(&start);
        e = sliced.fastMap(slices > 0 ? TRUE : FALSE);
        TICKS t = start;
        const TICKS used = L_TIMER_GetElapsed(&t);
        if (e == CHART_RENDER_STOPPED) {
            EXPECT_GT(used, CHART_FAST_MAP_SLICE);
            // One 64-block step: a tick per element word and per feature's
            // 32-bit fields, well under 8 a block.
            EXPECT_LE(used, CHART_FAST_MAP_SLICE + 8 * CHART_FAST_MAP_CHECK_BLOCKS);
        }
        ++slices;
    }
    g_ticking = false;
    L_CLOCK_vResetTestClock();
    U_CHART_CACHE_vInit();
    EXPECT_EQ(e, CH2_OK);
    EXPECT_GT(slices, 2);
    EXPECT_EQ(sliced.pixels(), whole.pixels());
}

// ---- Port symbols ----

std::vector<U8> chartWithPorts()
{
    vc::Builder b;
    startOneMapChart(b);
    b.link(vc::kEndOfChain);
    return b.bytes();
}

// The port-services table of the charts' separate file; null for none.
BPTABLE* separatePortTable()
{
    for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i)
        if (T_CHART_pBluePagesTable2(i) != nullptr)
            return T_CHART_pBluePagesTable2(i);
    return nullptr;
}

// A separate port-services file of the sites (kind, point).
std::vector<U8> portsFile(const std::vector<std::pair<int, POINT>>& sites)
{
    vt::portdata::Medium m;
    for (const auto& [kind, at] : sites)
        m.sites.push_back({"Site " + std::to_string(m.sites.size() + 1), at.x, at.y, kind});
    return vt::portdata::write(m, vt::portdata::Form::Separate);
}

TEST_F(ChartOverlays, PortSymbolsByScale)
{
    cardChart(0, "P.NV2", chartWithPorts());
    const POINT c{30000, 30000};
    const POINT port{c.x - 2500, c.y}, tide{c.x + 2500, c.y}, current{c.x, c.y - 2000};
    cardChart(0, "P.BP2", portsFile({{PORT, port},
                                     {TIDE_STATION, tide},
                                     {CURRENT_STATION, current},
                                     {LAKE_POND, {c.x, c.y}}})); // another kind: never
    reload();
    ASSERT_NE(separatePortTable(), nullptr);
    // Marks drawn in a box around a site's pixel.
    auto drawnNear = [](Pane& p, POINT mm) {
        POINT px{mm.x - p.nvi.ptOffsetCenterMM.x, mm.y - p.nvi.ptOffsetCenterMM.y};
        U_NAV_vConvertMMToPixel(&px, &p.nvi.RotContext, &p.nvi.CenterOffset, p.nvi.nPixelsPerMMM);
        int n = 0;
        for (int y = px.y - 14; y <= px.y + 14; ++y)
            for (int x = px.x - 14; x <= px.x + 14; ++x)
                n += p.bmp.at(x, y) != SEA;
        return n > 20;
    };
    struct Case {
        S32 scale;
        bool port, tide, current;
    } cases[] = {{15, true, true, true}, {16, false, true, true}, {18, false, true, true}, {19, false, false, false}};
    for (const Case& k : cases) {
        Pane p(c, k.scale);
        ERRORCODE e = 0;
        vt::runInTask(13, [&] { e = T_CHART_eRenderBluePageInfo(&p.nvi); });
        EXPECT_EQ(e, CH2_OK);
        EXPECT_EQ(drawnNear(p, port), k.port) << k.scale;
        EXPECT_EQ(drawnNear(p, tide), k.tide) << k.scale;
        EXPECT_EQ(drawnNear(p, current), k.current) << k.scale;
        EXPECT_FALSE(drawnNear(p, c)) << k.scale;
    }
}

// A site's bitmap covers a square; only its picture is drawn, whatever
// pixel value the image's context leaves out of the chart's own symbols,
// and the context keeps that value.
TEST_F(ChartOverlays, PortSymbolsLeaveTheChartAroundThem)
{
    cardChart(0, "S.NV2", chartWithPorts());
    const POINT c{30000, 30000};
    const POINT port{c.x - 2500, c.y}, tide{c.x + 2500, c.y}, current{c.x, c.y - 2000};
    cardChart(0, "S.BP2", portsFile({{PORT, port}, {TIDE_STATION, tide}, {CURRENT_STATION, current}}));
    reload();
    Pane p(c, 15);
    gr_SetTranspAttr(&p.nvi.GrContext, 1, 7);
    ERRORCODE e = 0;
    vt::runInTask(13, [&] { e = T_CHART_eRenderBluePageInfo(&p.nvi); });
    EXPECT_EQ(e, CH2_OK);
    EXPECT_EQ(p.nvi.GrContext.transpflag, 1);
    EXPECT_EQ(p.nvi.GrContext.bmpattrib.transpcolour, 7u);
    // The corners of each bitmap's square (port 25, stations 20 pixels,
    // around the site's pixel) keep the sea; the middle is drawn.
    struct Site {
        POINT at;
        int corner;
    } sites[] = {{port, 11}, {tide, 8}, {current, 8}};
    for (const Site& k : sites) {
        POINT px{k.at.x - c.x, k.at.y - c.y};
        U_NAV_vConvertMMToPixel(&px, &p.nvi.RotContext, &p.nvi.CenterOffset, p.nvi.nPixelsPerMMM);
        int drawn = 0;
        for (int y = px.y - 2; y <= px.y + 2; ++y)
            for (int x = px.x - 2; x <= px.x + 2; ++x)
                drawn += p.bmp.at(x, y) != SEA;
        EXPECT_GT(drawn, 0) << k.at.x << "," << k.at.y;
        for (const int dx : {-k.corner, k.corner})
            for (const int dy : {-k.corner, k.corner})
                EXPECT_EQ(p.bmp.at(px.x + dx, px.y + dy), SEA) << k.at.x << "," << k.at.y << " corner " << dx << "," << dy;
    }
}

TEST_F(ChartOverlays, TheUnitReadsTheSitesOfThePortServicesFileBesideTheChart)
{
    cardChart(1, "Q.NV2", chartWithPorts());
    cardChart(1, "Q.BP2", portsFile({{CURRENT_STATION, {30000, 31000}}}));
    reload();
    BPTABLE* t = separatePortTable();
    ASSERT_NE(t, nullptr);
    SINT n = 0;
    SITE_QUALIFIER q = VOID_QUALIFIER;
    POINT at{};
    ERRORCODE eSecond = 0;
    bool bRead = false;
    vt::runInTask(13, [&] {
        bRead = T_CHART_bPortReads([&] {
            EXPECT_EQ(bp_SetSiteFilters(t, GENERIC_SITE, ALL_SITES, nullptr), BP_OK);
            EXPECT_EQ(bp_GetPortsNumber(t, &n), BP_OK);
            EXPECT_EQ(bp_GetSiteQualifier(t, 1, &q), BP_OK);
            EXPECT_EQ(bp_GetPortCoord(t, 1, &at), BP_OK);
            SITE_QUALIFIER q2 = VOID_QUALIFIER;
            eSecond = bp_GetSiteQualifier(t, 2, &q2);
        });
    });
    ASSERT_TRUE(bRead);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(q, CURRENT_STATION);
    EXPECT_EQ(at.y, 31000);
    EXPECT_EQ(eSecond, BP_OUT_OF_TABLE) << "no second site";
    for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i)
        EXPECT_EQ(T_CHART_pBluePagesTable(i), nullptr) << "no directory inside the chart";
}

// ---- The picture ----

TEST_F(ChartOverlays, HarbourFastMapWithBordersAndGrid)
{
    cardChart(0, "H.NV2", vc::buildHarbourChart());
    reload();
    H_DATABASE_bUpdateValueU32(FCID("SCMB"), 2, P_NORMAL);
    Pane pane({19584, 18784}, 18);
    ASSERT_EQ(pane.choose(), CH2_OK);
    ASSERT_EQ(pane.fastMap(FALSE), CH2_OK);
    // As in a finished image: the grid, then the borders over it.
    T_CHART_vRenderLatLonLines(&pane.nvi, TRUE);
    T_CHART_vRenderMapBorders(&pane.nvi);
    gt::expectGolden(pane.bmp, "chart/tests/golden", "harbour_fast_map");
}

} // namespace
