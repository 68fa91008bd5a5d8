// The tide and current graph of the info page: the tide scale and its
// reference line, the flat curve of a graph without extent, the title's
// cut, the time labels of each format, magnetic directions and the slack
// rule, a day without data, and one picture of each graph.
#include "chart/t_chart_tide_standin.h"
#include "chart/t_nav_info.h"
#include "chart/t_nav_info_graph.h"
#include "chart/tests/chart_cache_world.h"
#include "chart/tests/chart_port_world.h"
#include "chart/tests/chart_task_world.h"
#include "graphics/color.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_sema.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr U32 W = 460, H = 180;
// 2026-06-15 10:30 UTC.
constexpr S32 DATE = 1781519400;
constexpr U32 TEXT = 131, GRID = 130, CURVE = 106, MARKER = 129, BACKGROUND = 128;

COLOR colorAt(U32 u) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u]); }

const FONT_DEF* font()
{
    const FONT_DEF* p = std_11x14_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_11x14_font_def;
}

S32 width(const std::string& s)
{
    return (S32)G_STRING_u32GetWidth(font(), reinterpret_cast<const BYTE*>(s.c_str()));
}

// The text stands inked in the title colour at (x, y) of the graph.
::testing::AssertionResult textAt(gt::TestBitmap& graph, const std::string& s, S32 x, S32 y)
{
    gt::TestBitmap ref(W, H, (COLOR)~colorAt(TEXT));
    POINT pt = {x, y};
    G_STRING_vPut(ref, colorAt(TEXT), &pt, font(), reinterpret_cast<const BYTE*>(s.c_str()));
    const gt::PixelSet ink = ref.drawn();
    if (ink.empty())
        return ::testing::AssertionFailure() << "\"" << s << "\" inks nothing";
    for (const gt::Pixel& p : ink)
        if (graph.at(p.first, p.second) != colorAt(TEXT))
            return ::testing::AssertionFailure() << "\"" << s << "\" not at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

// Pixels of the colour in row y between the axis ends.
int rowCount(gt::TestBitmap& b, S32 y, U32 color)
{
    int n = 0;
    for (S32 x = 68; x <= 452; ++x)
        n += b.at(x, y) == colorAt(color) ? 1 : 0;
    return n;
}

class NavInfoGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        T_NAV_TWR_vClearTables();
        TC_STANDIN_vForget();
        BP_STANDIN_vForget();
        // Colours told apart: paper, marker, grid, text and curve.
        const COLOR graph[4] = {0xFFFF, 0xF800, 0x8410, 0x0000};
        COLOR_vSetColorTableSection(BACKGROUND, 4, graph);
        const COLOR curve = 0x001F;
        COLOR_vSetColorTableSection(CURVE, 1, &curve);
        U_CHART_CACHE_vInit();
        chartt::openPortTable("GRAPH.BP2", {chartt::site(TIDE_STATION, {1000, 1000}, "Portsea Hard")}, &table);
        setU32(FCID("YUDP"), U_METRES);
        setU32(FCID("SUSP"), U_KNOTS);
        setU32(FCID("SUHD"), U_DEG_TRUE);
        setU32(FCID("SITF"), 4);
        setU32(FCID("SIDF"), 1);
        T_NAV_INFO_vReset(0);
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(0);
        TC_STANDIN_vForget();
        BP_STANDIN_vForget();
        U_CHART_CACHE_vCloseAllChartFiles();
        COLOR_vRestoreStartValues();
    }
    static void setU32(FOURCHARID key, U32 v) { H_DATABASE_bUpdateValueU32(key, v, P_NORMAL); }
    bool draw(bool tide, S32 date = DATE)
    {
        BOOLEAN b = FALSE;
        vt::runInTask(32, [&] { b = T_NAV_INFO_bDrawGraph(bmp, &table, 1, tide ? TRUE : FALSE, date); });
        return b != FALSE;
    }
    BPTABLE table{};
    gt::TestBitmap bmp{W, H, 0};
};

// Heights from lo to hi and back over the day.
std::vector<double> tideDay(double lo, double hi)
{
    std::vector<double> h;
    for (int i = 0; i < 97; ++i)
        h.push_back(lo + (hi - lo) * (0.5 - 0.5 * std::cos(2 * 3.14159265358979 * i / 96.0)));
    return h;
}

TEST_F(NavInfoGraph, TheTideScaleHoldsZeroAndItsReferenceLineMarksHeightZero)
{
    struct Case {
        double lo, hi;
        const char *lower, *upper;
        S32 reference;
    } const cases[] = {
        {0.4, 2.6, "0m", "3m", 77},   // nothing below 0: mid-height
        {-0.7, 1.2, "-1m", "2m", 57}, // 17 + 120 / 3
        {-3.2, -0.6, "-4m", "0m", 137},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        TC_STANDIN_vSetTides(tideDay(c.lo, c.hi));
        ASSERT_TRUE(draw(true));
        EXPECT_TRUE(textAt(bmp, c.lower, 68 - width(c.lower), 17));
        EXPECT_TRUE(textAt(bmp, c.upper, 68 - width(c.upper), 124));
        EXPECT_GT(rowCount(bmp, c.reference, GRID), 300) << "the reference line";
        // The first sample (the day's low) on the curve.
        const long nMin = std::min(lrint(c.lo - 0.5), 0L), nMax = std::max(lrint(c.hi + 0.5), 0L);
        const S32 y0 = 17 + (S32)lrint((c.lo - nMin) * 120 / (nMax - nMin));
        EXPECT_EQ(bmp.at(68, y0), colorAt(CURVE));
        // The marker at 10:30.
        EXPECT_EQ(bmp.at(68 + 2 * (37800 / 450), 100), colorAt(MARKER));
    }
}

TEST_F(NavInfoGraph, AGraphWithoutExtentRunsFlatOnItsLowerAxis)
{
    TC_STANDIN_vSetTides(std::vector<double>(97, 0.0));
    ASSERT_TRUE(draw(true));
    EXPECT_EQ(rowCount(bmp, 17, CURVE), 452 - 68 + 1) << "tide heights all 0";
    EXPECT_EQ(bmp.count(colorAt(CURVE)), size_t{452 - 68 + 1}) << "nothing drawn elsewhere";

    TC_STANDIN_vSetCurrents({{0.0, 90.0}});
    ASSERT_TRUE(draw(false));
    EXPECT_EQ(rowCount(bmp, 82, CURVE), 452 - 68 + 1) << "speeds round to 0";
    EXPECT_TRUE(textAt(bmp, "0kts", 68 - width("0kts"), 129));
}

TEST_F(NavInfoGraph, ALongStationNameIsCutWhereItPassesTheTitleWidthUnlessThatIsItsLastCharacter)
{
    // Names of 'W' until the running width passes 316 at character k.
    const S32 w = width("W");
    const size_t k = (size_t)(316 / w); // the character whose end passes 316
    ASSERT_GT((k + 1) * (size_t)w, 316u);
    struct Case {
        std::string name, title;
    } const cases[] = {
        {std::string(k + 1, 'W'), std::string(k + 1, 'W')}, // the passing one is the last
        {std::string(k + 2, 'W'), std::string(k, 'W')},
        {std::string(44, 'W'), std::string(k, 'W')},
        {"Portsea Hard", "Portsea Hard"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char ac[45];
        T_NAV_INFO_vGraphTitle(c.name.c_str(), ac, sizeof ac);
        EXPECT_EQ(std::string(ac), c.title) << c.name.size() << " characters";
    }
    ASSERT_GE(chartt::openPortTable("LONG.BP2", {chartt::site(TIDE_STATION, {1000, 1000}, std::string(k + 2, 'W'))},
                                    &table),
              0);
    ASSERT_TRUE(draw(true));
    EXPECT_TRUE(textAt(bmp, std::string(k, 'W'), 5, 156));
    EXPECT_FALSE(textAt(bmp, std::string(k + 1, 'W'), 5, 156)) << "nothing of the cut character";
}

TEST_F(NavInfoGraph, TheTimeLabelsFollowTheTimeFormat)
{
    struct Case {
        int sitf; // -1: no key
        bool tide;
        std::vector<std::string> labels;
    } const cases[] = {
        {-1, true, {"12AM", "6AM", "12PM", "6PM", "12AM"}},
        {3, false, {"12AM", "6AM", "12PM", "6PM", "12AM"}},
        {4, true, {"0:00", "6:00", "12:00", "18:00", "0:00"}},
        {4, false, {"0:00", "6:00", "12:00", "18:00", "0:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sitf) + (c.tide ? " tide" : " current"));
        if (c.sitf < 0)
            H_DATABASE_vDeleteEntry(FCID("SITF"));
        else
            setU32(FCID("SITF"), (U32)c.sitf);
        ASSERT_TRUE(draw(c.tide));
        const S32 y = c.tide ? 2 : 67;
        EXPECT_TRUE(textAt(bmp, c.labels[0], 68, y));
        const S32 centres[3] = {164, 260, 356};
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE(textAt(bmp, c.labels[i], centres[i - 1] - width(c.labels[i]) / 2, y));
        EXPECT_TRUE(textAt(bmp, c.labels[4], 454 - width(c.labels[4]), y));
    }
}

TEST_F(NavInfoGraph, DirectionsShowInTheHeadingUnitAndSlackWaterRunsFlat)
{
    struct Case {
        const char* what;
        UNIT_TYPE heading;
        std::vector<TC_STANDIN_CURRENT> samples; // samples 0-9, then 10 on
        S32 y10;                                 // the direction curve at sample 10
    } const cases[] = {
        {"10 true, true", U_DEG_TRUE, {{1.0, 10.0}}, 1 + 2},
        {"10 true, magnetic with variation 15", U_DEG_MAGNETIC, {{1.0, 10.0}}, 1 + 59},
        {"slack at 0 keeps 180", U_DEG_TRUE, {{1.0, 180.0}, {0.1, 0.0}}, 1 + 30},
        {"slow at 90 is plotted", U_DEG_TRUE, {{1.0, 180.0}, {0.1, 90.0}}, 1 + 15},
    };
    H_DATABASE_bUpdateValueFloat(FCID("IMGV"), 15.0f, P_NORMAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setU32(FCID("SUHD"), c.heading);
        std::vector<TC_STANDIN_CURRENT> s(10, c.samples[0]);
        if (c.samples.size() > 1)
            s.push_back(c.samples[1]);
        TC_STANDIN_vSetCurrents(s);
        ASSERT_TRUE(draw(false));
        EXPECT_EQ(bmp.at(68 + 4 * 10, c.y10), colorAt(CURVE));
        EXPECT_EQ(bmp.at(68 + 4 * 20, c.y10), colorAt(CURVE)) << "later samples alike";
        EXPECT_TRUE(textAt(bmp, "2kts", 68 - width("2kts"), 129)) << "1.5 rounds to even";
    }
}

TEST_F(NavInfoGraph, ADayWithoutDataHidesTheGraphAndLeavesTheBitmap)
{
    gt::TestBitmap before(W, H, 0);
    EXPECT_FALSE(T_NAV_INFO_bDrawGraph(nullptr, &table, 1, TRUE, DATE));
    EXPECT_FALSE(T_NAV_INFO_bDrawGraph(bmp, nullptr, 1, TRUE, DATE));
    TC_STANDIN_vSetMissingDays({150626});
    EXPECT_FALSE(draw(true));
    EXPECT_TRUE(bmp.drawn().empty()) << "unchanged";

    // On the page: the next day has no data, the day before has.
    TC_STANDIN_vSetMissingDays({160626});
    T_NAV_INFO_vSetup(FALSE, TRUE);
    vt::runInTask(32, [&] { T_NAV_INFO_vSetupGraph(&table, 1, TRUE, DATE); });
    ASSERT_TRUE(T_NAV_INFO_bGraphPresent());
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = KEY_CURSOR;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = CURSOR_WEST;
    vt::runInTask(16, [&] { T_NAV_INFO_bHandleKeys(&m); });
    EXPECT_TRUE(T_NAV_INFO_bGraphPresent()) << "14 June";
    m.cursor = CURSOR_EAST;
    vt::runInTask(16, [&] { T_NAV_INFO_bHandleKeys(&m); });
    vt::runInTask(16, [&] { T_NAV_INFO_bHandleKeys(&m); });
    EXPECT_FALSE(T_NAV_INFO_bGraphPresent()) << "16 June";
    const std::vector<UT_DATE> asked = TC_STANDIN_vAskedDays();
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(std::vector<UT_DATE>(asked.end() - 3, asked.end()), (std::vector<UT_DATE>{140626, 150626, 160626}));
}

TEST_F(NavInfoGraph, TheTideAndCurrentPictures)
{
    TC_STANDIN_vSetTides(tideDay(-0.7, 1.2));
    ASSERT_TRUE(draw(true));
    gt::expectGolden(bmp, "chart/tests/golden", "nav_info_tide_graph");
    std::vector<TC_STANDIN_CURRENT> c;
    for (int i = 0; i < 97; ++i) {
        const double f = 2.2 * std::sin(2 * 3.14159265358979 * i / 50.0);
        c.push_back({std::fabs(f), std::fabs(f) < 0.15 ? 0.0 : f > 0 ? 40.0 : 220.0});
    }
    TC_STANDIN_vSetCurrents(c);
    ASSERT_TRUE(draw(false));
    gt::expectGolden(bmp, "chart/tests/golden", "nav_info_current_graph");
}

} // namespace
