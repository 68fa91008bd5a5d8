// The tide and current graph of the info page: the tide scale and its
// reference line, the flat curve of a graph without extent, the title's
// cut, the time labels of each format, magnetic directions, a station whose
// item is damaged, and one picture of each graph. The stations are items of
// the table's port-services data, predicted by the tide library.
#include "chart/t_nav_info.h"
#include "chart/t_nav_info_graph.h"
#include "chart/tests/chart_cache_world.h"
#include "chart/tests/chart_port_world.h"
#include "chart/tests/chart_task_world.h"
#include "chart_sdk/tides/tc_main.h"
#include "graphics/color.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_sema.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "testing/t_proc.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Draws the tide and current graph into a small bitmap and checks it pixel by pixel against
// positions worked out from the tide library's own predictions. Each test stores station items
// with open(), which leaves a tide station as site 1 and a current station as site 2 of the shared
// table; draw() then renders one of them into the shared bitmap, and textAt() and rowCount() look
// for labels and lines there. Rows count upwards from the bottom, so a larger y is higher on the
// graph. The day runs from x = 68 to x = 452, four pixels to a quarter of an hour.
constexpr U32 W = 460, H = 180;
// 2026-06-15 10:30 UTC.
constexpr S32 DATE = 1781519400;
// These are indexes into the colour table, not colours. SetUp fills 128 to 131 with one array, so
// its order has to stay background, marker, grid, text.
constexpr U32 TEXT = 131, GRID = 130, CURVE = 106, MARKER = 129, BACKGROUND = 128;

COLOR colorAt(U32 u) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u]); }

// The pointer is read at each call and may be null, in which case the built-in font stands in.
// Measuring and reference drawing both go through here, so they cannot disagree on the font.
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
    // The ground is the complement of the text colour, so an inked pixel always differs from it.
    // Only inked pixels are compared afterwards: other ink nearby goes unnoticed, and a longer
    // text with the same beginning passes as well.
    gt::TestBitmap ref(W, H, (COLOR)~colorAt(TEXT));
    POINT pt = {x, y};
    G_STRING_vPut(ref, colorAt(TEXT), &pt, font(), reinterpret_cast<const BYTE*>(s.c_str()));
    const gt::PixelSet ink = ref.drawn();
    // Without this an empty string, or one of blanks, would pass at any position, as there would
    // be no pixel to compare.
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
    // Both ends count, so an unbroken line gives 452 - 68 + 1 = 385.
    for (S32 x = 68; x <= 452; ++x)
        n += b.at(x, y) == colorAt(color) ? 1 : 0;
    return n;
}

// Tide station items: a mean level, then M2 (amplitude, phase); current
// station items: flood and ebb directions, a mean rate and M2.
std::string tideItem(double mean, double m2 = 0.0)
{
    // With m2 left at 0 the item carries no constituent, and the height stays at the mean all day.
    // Otherwise the tide swings about the mean by roughly m2.
    return "data 13 1 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:" + std::to_string(mean) +
           (m2 != 0.0 ? " f:" + std::to_string(m2) + " f:30" : "");
}
std::string currentItem(double flood, double ebb, double mean, double m2 = 0.0)
{
    // Without m2 the current keeps one rate and one direction all day; with an m2 larger than the
    // mean it reverses between flood and ebb.
    return "data 14 2 0 w:0 w:0 z:16 f:" + std::to_string(flood) + " z:12 f:" + std::to_string(ebb) + " f:" +
           std::to_string(mean) + (m2 != 0.0 ? " f:" + std::to_string(m2) + " f:60" : "");
}
// A mean of 0.25 under a leading amplitude of 0.7 takes the heights to both sides of zero, so the
// scale needs a negative lower end.
const std::string kMixed =
    "data 13 1 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:0.25 f:0.7 f:97.3 f:0.2 f:131 f:0.15 f:205.4 f:0.1 f:190.1";
const std::string kSteadyCurrent = currentItem(10, 190, 1.0);

class NavInfoGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        T_NAV_TWR_vClearTables();
        // Colours told apart: paper, marker, grid, text and curve.
        const COLOR graph[4] = {0xFFFF, 0xF800, 0x8410, 0x0000};
        COLOR_vSetColorTableSection(BACKGROUND, 4, graph);
        const COLOR curve = 0x001F;
        COLOR_vSetColorTableSection(CURVE, 1, &curve);
        U_CHART_CACHE_vInit();
        // The cache has to be initialised before the first table is opened. A test that needs
        // other items calls open() again, which closes these files first.
        open(kMixed);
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
        U_CHART_CACHE_vCloseAllChartFiles();
        COLOR_vRestoreStartValues();
    }
    static void setU32(FOURCHARID key, U32 v) { H_DATABASE_bUpdateValueU32(key, v, P_NORMAL); }
    // A tide station (site 1) and a current station (site 2) of the items.
    void open(const std::string& tide, const std::string& current = kSteadyCurrent,
              const std::string& name = "Portsea Hard")
    {
        U_CHART_CACHE_vCloseAllChartFiles();
        const std::string services = "common 0 D0070000 01000000 25000000\n" + tide + "\n" + current +
                                     "\nserve 1 1 e1\nserve 2 2 e1\n";
        // Each call writes a new file, GRAPH1.BP2 from SetUp, then GRAPH2.BP2 and so on, and
        // refills the same table. A failed assertion leaves open() but not the test that called
        // it.
        ASSERT_GE(chartt::openStationTable("GRAPH" + std::to_string(++opened) + ".BP2",
                                           {chartt::site(TIDE_STATION, {1000, 1000}, name),
                                            chartt::site(CURRENT_STATION, {2000, 2000}, "Race")},
                                           services, &table),
                  0);
    }
    // The library's heights of the graph's day, as the graph asks for them.
    std::vector<double> heights()
    {
        std::vector<TIDE> t(100);
        ERRORCODE e = 0;
        vt::runInTask(32, [&] {
            // 150626 is the day of DATE as day, month, year. Of the 100 entries 97 are used: 24
            // hours at quarter hours are 96 steps, and both midnights count.
            T_CHART_bPortReads([&] { e = tc_GetTidesByPortCode(&table, 1, {150626, 0}, 25, 5, t.data()); });
        });
        EXPECT_EQ(e, BP_OK);
        std::vector<double> h;
        for (int i = 0; i < 97; ++i)
            h.push_back(t[i].Intensity);
        return h;
    }
    int opened = 0;
    bool draw(bool tide, S32 date = DATE)
    {
        // The value starts FALSE and is set inside the port read, so a read that did not run the
        // drawing would count as no graph.
        BOOLEAN b = FALSE;
        vt::runInTask(32, [&] {
            T_CHART_bPortReads([&] { b = T_NAV_INFO_bDrawGraph(bmp, &table, tide ? 1 : 2, tide ? TRUE : FALSE, date); });
        });
        return b != FALSE;
    }
    BPTABLE table{};
    gt::TestBitmap bmp{W, H, 0};
};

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
        // The range becomes a mean and an amplitude: 0.4 to 2.6 gives 1.5 and 1.1.
        open(tideItem((c.lo + c.hi) / 2, (c.hi - c.lo) / 2));
        ASSERT_TRUE(draw(true));
        const std::vector<double> h = heights();
        // The limits come from the library's samples and not from the case, because quarter-hour
        // samples need not hit the exact peak.
        const double lo = *std::min_element(h.begin(), h.end()), hi = *std::max_element(h.begin(), h.end());
        // Scale labels end at the axis, so their start is 68 less their own width.
        EXPECT_TRUE(textAt(bmp, c.lower, 68 - width(c.lower), 17));
        EXPECT_TRUE(textAt(bmp, c.upper, 68 - width(c.upper), 124));
        // The curve and the marker may cover parts of the line, so fewer than its 385 pixels are
        // asked for.
        EXPECT_GT(rowCount(bmp, c.reference, GRID), 300) << "the reference line";
        // Every sample of the library's day on the curve, within a pixel.
        const long nMin = std::min(lrint(lo - 0.5), 0L), nMax = std::max(lrint(hi + 0.5), 0L);
        for (int i = 0; i < 97; ++i) {
            // 10:30 is 37800 s, and 37800 / 450 = 84 steps of two pixels put the marker at x =
            // 236, which is sample 42.
            if (68 + 4 * i == 68 + 2 * (37800 / 450))
                continue; // the marker is drawn over the curve there
            const S32 y = 17 + (S32)lrint((h[i] - nMin) * 120 / (nMax - nMin));
            bool near = false;
            // One row either way allows for a different rounding in the graph.
            for (S32 dy = -1; dy <= 1; ++dy)
                near = near || bmp.at(68 + 4 * i, y + dy) == colorAt(CURVE);
            EXPECT_TRUE(near) << "sample " << i << " at " << h[i];
        }
        // The marker at 10:30.
        EXPECT_EQ(bmp.at(68 + 2 * (37800 / 450), 100), colorAt(MARKER));
    }
}

TEST_F(NavInfoGraph, AGraphWithoutExtentRunsFlatOnItsLowerAxis)
{
    // Heights all 0 give lrint(-0.5) = 0 and lrint(0.5) = 0, as halves round to even. The scale
    // then has no extent, and dividing by it has to be avoided: the curve stays on the lower axis.
    open(tideItem(0.0), currentItem(10, 190, 0.0));
    ASSERT_TRUE(draw(true));
    EXPECT_EQ(rowCount(bmp, 17, CURVE), 452 - 68 + 1) << "tide heights all 0";
    EXPECT_EQ(bmp.count(colorAt(CURVE)), size_t{452 - 68 + 1}) << "nothing drawn elsewhere";

    ASSERT_TRUE(draw(false));
    EXPECT_EQ(rowCount(bmp, 82, CURVE), 452 - 68 + 1) << "speeds round to 0";
    EXPECT_TRUE(textAt(bmp, "0kts", 68 - width("0kts"), 129));
}

TEST_F(NavInfoGraph, ALongStationNameIsCutWhereItPassesTheTitleWidthUnlessThatIsItsLastCharacter)
{
    // Names of 'W' until the running width passes 316 at character k.
    const S32 w = width("W");
    // If W were 11 pixels wide, k would be 28: 28 characters take 308 and the next one ends at
    // 319, past 316. So k characters fit, and the one at index k passes the limit.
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
    open(kMixed, kSteadyCurrent, std::string(k + 2, 'W'));
    ASSERT_TRUE(draw(true));
    EXPECT_TRUE(textAt(bmp, std::string(k, 'W'), 5, 156));
    // The check above would also accept a longer title, so this one is needed to show that the cut
    // took place.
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
        // With the key gone the graph has to fall back by itself, and the labels expected are the
        // 12-hour ones.
        if (c.sitf < 0)
            H_DATABASE_vDeleteEntry(FCID("SITF"));
        else
            setU32(FCID("SITF"), (U32)c.sitf);
        ASSERT_TRUE(draw(c.tide));
        const S32 y = c.tide ? 2 : 67;
        // The outer labels are kept inside the graph: the first starts at the axis and the last
        // ends at 454. Those between are centred on their hour, six hours being 24 samples of four
        // pixels, or 96, which gives 164, 260 and 356.
        EXPECT_TRUE(textAt(bmp, c.labels[0], 68, y));
        const S32 centres[3] = {164, 260, 356};
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE(textAt(bmp, c.labels[i], centres[i - 1] - width(c.labels[i]) / 2, y));
        EXPECT_TRUE(textAt(bmp, c.labels[4], 454 - width(c.labels[4]), y));
    }
}

TEST_F(NavInfoGraph, DirectionsShowInTheHeadingUnitAndTheVariationComesOnce)
{
    struct Case {
        const char* what;
        UNIT_TYPE heading;
        S32 y;  // the direction curve
    } const cases[] = {
        {"10 true, true", U_DEG_TRUE, 1 + 2},
        {"10 true, magnetic with variation 15", U_DEG_MAGNETIC, 1 + 59},
    };
    // The variation is set for both cases, so the true heading also shows that it is left alone
    // there. Direction 10 lies at 10 * 60 / 360, about 2 rows up. Magnetic, 10 - 15 wraps to 355,
    // about 59 rows; taken off twice it would be 340, about 57, and miss the expected row.
    H_DATABASE_bUpdateValueFloat(FCID("IMGV"), 15.0f, P_NORMAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setU32(FCID("SUHD"), c.heading);
        ASSERT_TRUE(draw(false));
        EXPECT_EQ(bmp.at(68 + 4 * 10, c.y), colorAt(CURVE));
        EXPECT_EQ(bmp.at(68 + 4 * 20, c.y), colorAt(CURVE)) << "later samples alike";
        EXPECT_TRUE(textAt(bmp, "2kts", 68 - width("2kts"), 129)) << "1.0 knot: the scale's 1.5 rounds to even";
    }
}

TEST_F(NavInfoGraph, AStationWhoseItemIsDamagedHasNoGraph)
{
    gt::TestBitmap before(W, H, 0);
    EXPECT_FALSE(T_NAV_INFO_bDrawGraph(nullptr, &table, 1, TRUE, DATE));
    EXPECT_FALSE(T_NAV_INFO_bDrawGraph(bmp, nullptr, 1, TRUE, DATE));
    // A missing amplitude (all-ones bytes) in the station's record.
    open("data 13 1 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:1 FFFFFFFF f:30");
    EXPECT_FALSE(draw(true));
    // Nothing has been drawn in this test so far, so an empty bitmap shows that the bad item was
    // noticed before the first pixel was set.
    EXPECT_TRUE(bmp.drawn().empty()) << "unchanged";
    // On the page, a good station's days either side of the date.
    open(kMixed);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    vt::runInTask(32, [&] { T_CHART_bPortReads([&] { T_NAV_INFO_vSetupGraph(&table, 1, TRUE, DATE); }); });
    ASSERT_TRUE(T_NAV_INFO_bGraphPresent());
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = KEY_CURSOR;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = CURSOR_WEST;
    // West steps back a day from 15 June. The two east steps further down pass through the 15th
    // again to reach the 16th, and the graph must still be there at the end.
    vt::runInTask(16, [&] { T_NAV_INFO_bHandleKeys(&m); });
    EXPECT_TRUE(T_NAV_INFO_bGraphPresent()) << "14 June";
    m.cursor = CURSOR_EAST;
    vt::runInTask(16, [&] { T_NAV_INFO_bHandleKeys(&m); });
    vt::runInTask(16, [&] { T_NAV_INFO_bHandleKeys(&m); });
    EXPECT_TRUE(T_NAV_INFO_bGraphPresent()) << "16 June";
}

TEST_F(NavInfoGraph, TheTideAndCurrentPictures)
{
    // A mean of 0 under an amplitude of 2.2 makes the current turn during the day, so its picture
    // shows both directions.
    open(kMixed, currentItem(40, 220, 0.0, 2.2));
    ASSERT_TRUE(draw(true));
    gt::expectGolden(bmp, "chart/tests/golden", "nav_info_tide_graph");
    ASSERT_TRUE(draw(false));
    gt::expectGolden(bmp, "chart/tests/golden", "nav_info_current_graph");
}

} // namespace

namespace {

// The run card's harbour: its port and tide stations with the services
// file the run writes into HARBOUR.BP2.
TEST_F(NavInfoGraph, TheRunCardsTideStationsPredict)
{
    std::ifstream in(vt::sourcePath("tools/run_services.txt"));
    std::stringstream services;
    services << in.rdbuf();
    // A stream on a file that cannot be opened yields an empty text without any error, so this
    // catches a wrong path before the table is built.
    ASSERT_FALSE(services.str().empty());
    U_CHART_CACHE_vCloseAllChartFiles();
    ASSERT_GE(chartt::openStationTable("HARBOUR.BP2",
                                       {chartt::site(PORT, {-118420, 6533984}, "Harbour"),
                                        chartt::site(TIDE_STATION, {-115720, 6532384}, "Harmonic"),
                                        chartt::site(TIDE_STATION, {-117100, 6531200}, "Standard")},
                                       services.str(), &table),
              0);
    // Site 1 is the port, which has no tide item of its own to predict; the stations follow it in
    // the order given above.
    for (SINT site : {2, 3}) {
        SCOPED_TRACE(site);
        DAILY_TIDES d{};
        ERRORCODE e = 0;
        vt::runInTask(32, [&] {
            T_CHART_bPortReads([&] { e = tc_DailyTidesByPortCode(&table, site, 150626, &d); });
        });
        ASSERT_EQ(e, BP_OK);
        int events = 0;
        // Unused slots are neither high nor low and add nothing to the count.
        for (const TIDE& t : d.Tide)
            events += t.Type == HIGH_TIDE || t.Type == LOW_TIDE;
        EXPECT_GE(events, 3);
        BOOLEAN drawn = FALSE;
        vt::runInTask(32, [&] {
            T_CHART_bPortReads([&] { drawn = T_NAV_INFO_bDrawGraph(bmp, &table, site, TRUE, DATE); });
        });
        EXPECT_TRUE(drawn);
    }
}

} // namespace
