// The chart object info page: wrapping at the line width and its limits,
// the line queries, scrolling and the day keys with their clicks, and the
// cursor waypoint's lines of the fill.
#include "chart/t_nav_info.h"
#include "chart/tests/chart_task_world.h"
#include "chart/tests/chart_cache_world.h"
#include "chart/tests/chart_port_world.h"
#include "chart/tests/chart_sources_world.h"
#include "chart/u_chart_generic.h"
#include "lake_chart/latlong_utm.h"
#include "nav/data/u_nav_geometry.h"

#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "testing/t_task_runner.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Line {
    std::string text;
    S32 indent;
};

// Takes a copy of the page as it stands. A line that T_NAV_INFO_bLine refuses is left out, so the
// size checks of the tests would notice it.
std::vector<Line> lines()
{
    std::vector<Line> v;
    for (U32 i = 0; i < T_NAV_INFO_u32Count(); ++i) {
        char ac[400];
        // An indent that is not filled in shows up as -1, which no test expects.
        S32 n = -1;
        if (T_NAV_INFO_bLine(i, ac, sizeof ac, &n))
            v.push_back({ac, n});
    }
    return v;
}

S32 width(const std::string& s)
{
    // Measures with the loaded font, or with the built-in one while none is loaded. The wrap tests
    // work to the pixel, so this width has to agree with the one the page wraps by.
    const FONT_DEF* p = std_16x17_font_def_ptr.load();
    return (S32)G_STRING_u32GetWidth(p != nullptr ? p : &vondrel_16x17_font_def,
                                     reinterpret_cast<const BYTE*>(s.c_str()));
}

// A text of two words exactly w pixels wide, or empty when the letters
// cannot make it.
std::string textOfWidth(S32 w)
{
    // Fills with one letter until another would come within 40 pixels of w, then tries one or two
    // closing letters, with or without one more filler. At most 62 x 62 x 62 x 4 = 953312 texts
    // are tried. The single blank after "Harbour" gives the page one place to wrap.
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char first : letters) {
        std::string s = "Harbour ";
        while (width(s + first) < w - 40)
            s += first;
        for (char a : letters)
            for (char b : letters) {
                for (const std::string& t : {s + a, s + a + b, s + first + a, s + first + a + b})
                    if (width(t) == w)
                        return t;
            }
    }
    return "";
}

// A wait that returns 0 got the signal; one tick keeps the check short when none was given.
bool signalled(SEMA s) { return L_SEMA_WaitTicks(s, 1) == 0; }

// Gives each semaphore L_SEMA_SetPending and then a short wait whose result is dropped, so that
// press() sees just the signals its own key causes.
void clearSignals()
{
    for (SEMA s : {(SEMA)102, (SEMA)103, SEMA_VIEW_UPDATE})
        L_SEMA_SetPending(s);
    for (SEMA s : {(SEMA)102, (SEMA)103, SEMA_VIEW_UPDATE})
        signalled(s);
}

// NONE means that neither click semaphore was signalled; press() reads 102 as the good click and
// 103 as the bad one.
enum Click { NONE, GOOD, BAD };

// Sends one key down to the page and reports the click it made. A count above 1 stands for a
// repeat. The page must accept the key even if it answers with a bad click, so keys it passes on
// are sent to T_NAV_INFO_bHandleKeys directly.
Click press(U32 key, CURSOR_POSITION cursor = CURSOR_UP, U32 count = 1)
{
    clearSignals();
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = key;
    m.state = KEY_DOWN;
    m.count = count;
    m.cursor = cursor;
    EXPECT_TRUE(T_NAV_INFO_bHandleKeys(&m));
    // Both semaphores are read before deciding, so neither signal is left over. If both were
    // given, GOOD wins.
    const bool good = signalled(102), bad = signalled(103);
    return good ? GOOD : bad ? BAD : NONE;
}

class NavInfoPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_NAV_TWR_vClearTables();
        // Reset closes the page and Setup opens it again empty; a closed page refuses lines.
        T_NAV_INFO_vReset(0);
        T_NAV_INFO_vSetup(FALSE, TRUE);
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(0);
        U_CHART_CACHE_vCloseAllChartFiles();
    }
    void addLines(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(T_NAV_INFO_bAddLine(("line " + std::to_string(i)).c_str(), FALSE, 0));
    }
};

TEST_F(NavInfoPage, ATextAsWideAsTheLineStaysWholeAndOnePixelMoreWraps)
{
    for (S32 indent : {0, 2}) {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        // Each indent level takes 20 pixels from the line, so at indent 2 the text may be
        // NAV_INFO_LINE_WIDTH - 40 wide.
        const std::string whole = textOfWidth(NAV_INFO_LINE_WIDTH - 20 * indent);
        const std::string wider = textOfWidth(NAV_INFO_LINE_WIDTH - 20 * indent + 1);
        ASSERT_FALSE(whole.empty());
        ASSERT_FALSE(wider.empty());
        // A text over the character limit would be cut for its length, and the test would no
        // longer be about the width.
        ASSERT_LE(whole.size(), NAV_INFO_LINE_CHARS);
        ASSERT_TRUE(T_NAV_INFO_bAddLine(whole.c_str(), FALSE, indent));
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0].text, whole);
        EXPECT_EQ(lines()[0].indent, indent);

        // Added below the first text without a new Setup, so v[0] is the whole line and v[1] and
        // v[2] are the two halves of this one.
        ASSERT_TRUE(T_NAV_INFO_bAddLine(wider.c_str(), FALSE, indent));
        const std::vector<Line> v = lines();
        ASSERT_EQ(v.size(), 3u) << "indent " << indent;
        EXPECT_EQ(v[1].text, "Harbour ") << "the segment keeps the blank after its last word";
        EXPECT_EQ(v[1].indent, indent);
        EXPECT_EQ(v[1].text + v[2].text, wider);
        EXPECT_EQ(v[2].indent, indent + 1) << "continuations are one level deeper";
        EXPECT_TRUE(T_NAV_INFO_bLineExists(wider.c_str(), indent)) << "a wrapped text is found over its lines";
        // One letter more must not match: the joined lines are compared to their end, not just as
        // far as they go.
        EXPECT_FALSE(T_NAV_INFO_bLineExists((wider + "x").c_str(), indent));
    }
}

// "Pier " stays alone because the long word does not fit behind it, then the word itself is cut
// into pieces. Joining all lines must give the text back exactly, blanks included.
TEST_F(NavInfoPage, AWordWiderThanTheLineIsBrokenWhereItStopsFitting)
{
    const std::string word(80, 'W');
    const std::string text = "Pier " + word + " end";
    ASSERT_TRUE(T_NAV_INFO_bAddLine(text.c_str(), FALSE, 1));
    const std::vector<Line> v = lines();
    ASSERT_GE(v.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < v.size(); ++i) {
        joined += v[i].text;
        EXPECT_LE(width(v[i].text) + 20 * v[i].indent, NAV_INFO_LINE_WIDTH) << v[i].text;
        // The level goes up once, at the first continuation, and does not grow with later ones.
        EXPECT_EQ(v[i].indent, i == 0 ? 1 : 2);
    }
    EXPECT_EQ(joined, text) << "nothing is lost or repeated";
    EXPECT_EQ(v[0].text, "Pier ");
    // The 40 is the indent of level 2. One more W would have run over, so the break is as late as
    // the width allows.
    EXPECT_GT(width(v[1].text + "W") + 40, NAV_INFO_LINE_WIDTH) << "a broken piece is as long as fits";
}

TEST_F(NavInfoPage, TheLineAfterTheLastIsRefusedAndAHeapTextFreed)
{
    // Leaves room for a single line. The 120 letters need more than one, so the call fills the
    // last line, drops the rest and still reports success.
    addLines((int)NAV_INFO_MAX_LINES - 1);
    ASSERT_TRUE(T_NAV_INFO_bAddLine(std::string(120, 'w').c_str(), FALSE, 0)) << "wrapping stops at the limit";
    EXPECT_EQ(T_NAV_INFO_u32Count(), NAV_INFO_MAX_LINES);
    // With TRUE the page takes ownership of the text and must free it even when it refuses the
    // line. "extra" and its zero take 6 of the 8 bytes.
    char* pc = static_cast<char*>(H_MEMORY_pvMalloc(8));
    strcpy(pc, "extra");
    EXPECT_FALSE(T_NAV_INFO_bAddLine(pc, TRUE, 0)); // freed: the leak check sees it otherwise
    EXPECT_EQ(T_NAV_INFO_u32Count(), NAV_INFO_MAX_LINES);
    T_NAV_INFO_vReset(0);
    EXPECT_FALSE(T_NAV_INFO_bAddLine("closed", FALSE, 0));
}

TEST_F(NavInfoPage, ALongLineIsKeptToItsLengthAndReplacedByPrefix)
{
    std::string narrow = "i";
    // Grows the text to the full pixel width. It then has more than NAV_INFO_LINE_CHARS letters,
    // so the character limit is reached before the width is.
    while (width(narrow + "i") <= NAV_INFO_LINE_WIDTH)
        narrow += "i";
    ASSERT_GT(narrow.size(), NAV_INFO_LINE_CHARS) << "the font's narrowest letter";
    ASSERT_TRUE(T_NAV_INFO_bAddLine(narrow.c_str(), FALSE, 0));
    EXPECT_EQ(lines()[0].text, narrow.substr(0, NAV_INFO_LINE_CHARS));
    ASSERT_TRUE(T_NAV_INFO_bAddLine("Land area", FALSE, 0));
    EXPECT_TRUE(T_NAV_INFO_bLineExists("Land area", 0));
    EXPECT_FALSE(T_NAV_INFO_bLineExists("Land area", 1)) << "the indent of the first line counts";
    EXPECT_TRUE(T_NAV_INFO_bReplaceLine("Land area", "Lake", FALSE));
    // Being at index 1 shows that the long text took one line: what was over the limit was
    // dropped, not wrapped.
    EXPECT_EQ(lines()[1].text, "Lake");
    // The first replacement removed the text, so a second search for it fails.
    EXPECT_FALSE(T_NAV_INFO_bReplaceLine("Land area", "Lake", FALSE));
}

TEST_F(NavInfoPage, ScrollingStopsWithTheLastLineInViewAndEndsClickBad)
{
    addLines(12);
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_NORTH), BAD) << "at the top";
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_EAST), BAD) << "no graph to step";
    // With 12 lines and nine in view the top line can go to 12 - 9 = 3, which is why three steps
    // succeed and the fourth clicks bad.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(press(KEY_CURSOR, CURSOR_SOUTH), GOOD);
    EXPECT_EQ(T_NAV_INFO_u32Top(), 3u) << "nine lines in view";
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_SOUTH), BAD);
    // Moves the top line from 3 to 2, which the loop further down starts from.
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_NORTH, 2), NONE) << "a repeat that moves is silent";
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_NORTH_EAST), BAD);

    // A tide station with a day to graph (2026-06-15).
    U_CHART_CACHE_vInit();
    BPTABLE table{};
    ASSERT_GE(chartt::openStationTable("SCROLL.BP2", {chartt::site(TIDE_STATION, {0, 0}, "Gauge")},
                                       "common 0 D0070000 01000000 25000000\n"
                                       "data 13 1 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:1 f:0.7 f:30\n"
                                       "serve 1 1 e1\n",
                                       &table),
              0);
    vt::runInTask(32, [&] { T_CHART_bPortReads([&] { T_NAV_INFO_vSetupGraph(&table, 1, TRUE, 1781519400); }); });
    ASSERT_TRUE(T_NAV_INFO_bGraphPresent());
    // The graph leaves room for five lines, so the top line can now go to 12 - 5 = 7. The ASSERT
    // also ends the loop if a press does not move the page.
    while (T_NAV_INFO_u32Top() < 7)
        ASSERT_EQ(press(KEY_CURSOR, CURSOR_SOUTH), GOOD);
    EXPECT_EQ(press(KEY_CURSOR, CURSOR_SOUTH), BAD) << "five lines in view under the graph";
    Click east = NONE, west = NONE;
    // The same key clicked bad before there was a graph. The results are carried out of the task
    // and checked after it has ended.
    vt::runInTask(16, [&] {
        east = press(KEY_CURSOR, CURSOR_EAST);
        west = press(KEY_CURSOR, CURSOR_WEST);
    });
    EXPECT_EQ(east, GOOD) << "a day on";
    EXPECT_EQ(west, GOOD) << "a day back";
    EXPECT_TRUE(T_NAV_INFO_bGraphPresent());

    // Not sent through press(), which expects the page to accept the key.
    MSG_KEY_CHANGE other{};
    other.key = KEY_MENU;
    other.count = 1;
    EXPECT_FALSE(T_NAV_INFO_bHandleKeys(&other)) << "a key the page does not use goes on";
    EXPECT_EQ(press(KEY_EXIT), GOOD);
    EXPECT_FALSE(T_NAV_INFO_bIsActive());
    // A closed page handles no keys, so the call returns FALSE again.
    EXPECT_FALSE(T_NAV_INFO_bHandleKeys(&other));
}

TEST_F(NavInfoPage, TheCursorWaypointShowsItsDepthOnlyWhenSetAndWhetherTemporary)
{
    struct Case {
        // 0 means no depth is set, and the "Depth: " line is then left out.
        U16 depth;
        U8 status;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {0, WP_STATUS_PERMANENT, {"Latitude: ", "Longitude: ", "Waypoint: BUOY", "Created: "}},
        {250, WP_STATUS_TEMPORARY, {"Latitude: ", "Longitude: ", "Waypoint: BUOY", "Depth: ", "Created: ", "Temporary"}},
    };
    for (const Case& c : cases) {
        // Points into the waypoint table itself, so the assignments change the stored waypoint.
        // Clearing it first removes the status and depth of the row before.
        WAYPOINT* w = T_NAV_pGetWaypoint(4);
        *w = WAYPOINT{};
        w->u8Status = c.status;
        w->u16Depth = c.depth;
        // Copies four letters without a zero; the rest of the name is zero from the clearing
        // above.
        memcpy(w->sName, "BUOY", 4);
        // ICAC and ICWP together tell the page that the cursor is on waypoint 4, the one just
        // written.
        H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("ICWP"), 4, P_NORMAL);
        T_NAV_INFO_vSetup(FALSE, TRUE);
        EXPECT_TRUE(T_NAV_INFO_bRetrievingData());
        const POINT pt = {100000, 6000000};
        POSITION pos = {};
        nv_MeterToDegr(&pt, &pos);
        // Filling ends the retrieving state that Setup began, as the checks on both sides show.
        vt::runInTask(32, [&] { T_NAV_INFO_vFill(&pt, &pos); });
        EXPECT_FALSE(T_NAV_INFO_bRetrievingData());
        const std::vector<Line> v = lines();
        ASSERT_EQ(v.size(), c.starts.size());
        // rfind with position 0 tests whether the line starts with the text, so the changing
        // values after it do not matter.
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(v[i].text.rfind(c.starts[i], 0), 0u) << v[i].text;
        EXPECT_EQ(v.back().indent, 1);
    }
}

// The depth under the point on a lake chart is shown in the user's depth
// unit: the card's figures are feet, or quarter metres on a metric card,
// though its text always says feet. Its symbol texts stay as they are.
TEST_F(NavInfoPage, ALakeChartDepthIsShownInTheDepthUnit)
{
    // The middle of the run lake's 10 to 15 area, 175 m inside its
    // 10 contour; with a symbol text beside it.
    const S32 x = 637578, y = 5616153;
    DPOINT ll{(double)x, (double)y};
    // Converts in place: ll goes in as UTM metres and comes out as degrees. POSITION takes the y
    // value, the latitude, first.
    ConvertUTMtoLatLon(&ll, 30, 1); // zone 30, north
    const POSITION pos = {ll.y, ll.x};
    POINT pt = {0, 0};
    nv_DegrToMeter(&pos, &pt);
    // A pane of about 5 m a pixel: the search reaches some 50 m, short of
    // the contour, and finds the area. Without a pane it finds the contour.
    const S32 icpmFiveMetres = (S32)(1024.0 / U_NAV_u16ScalingMMPerKm(pt.y) * 1048576.0 / 5.0);
    struct Case {
        const char* what;
        bool bMetricCard;
        S32 icpm; // 0: no pane
        UNIT_TYPE unit;
        const char* depth;
    };
    // The area holds 10 to 15. As feet that is 3.048 to 4.572 m, shown as 3.0 to 4.6. As quarter
    // metres it is 2.5 to 3.75 m, shown as 2.5 to 3.8, or 8.2 to 12.3 ft.
    const Case cases[] = {
        {"feet card, area, metres", false, icpmFiveMetres, U_METRES, "3.0 to 4.6 m"},
        {"feet card, area, feet", false, icpmFiveMetres, U_FEET, "10.0 to 15.0 ft"},
        {"feet card, contour, metres", false, 0, U_METRES, "3.0 m"},
        {"metric card, area, metres", true, icpmFiveMetres, U_METRES, "2.5 to 3.8 m"},
        {"metric card, area, feet", true, icpmFiveMetres, U_FEET, "8.2 to 12.3 ft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chartw::clearMedia();
        U_CHART_GENERIC_vReset();
        vt::lake::Card card = chartw::smallLake("LAKES", c.bMetricCard);
        card.depthLayer = 1; // depths from the second grid on
        vt::lake::PointObject symbol;
        symbol.x = x + 2;
        symbol.y = y + 2;
        // Ties the symbol to its text: 7 is the number in front of the comma in objectNames.
        symbol.value = 7;
        card.points = {symbol};
        card.objectNames = "|7,10 feet under the pier\r\n";
        chartw::lakeFolder(0, "", card);
        U_CHART_GENERIC_vChartCardOpen(0, MAPFOLD_BASE, 1024, 768);
        ASSERT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
        // A missing ICPM entry is what stands for no pane, so the row with 0 deletes the one left
        // by the rows before.
        if (c.icpm > 0)
            H_DATABASE_bUpdateEverythingS32(FCID("ICPM"), c.icpm, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        else
            H_DATABASE_vDeleteEntry(FCID("ICPM"));
        H_DATABASE_bUpdateEverythingU32(FCID("YUDP"), c.unit, P_NORMAL, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
        T_NAV_INFO_vSetup(FALSE, TRUE);
        vt::runInTask(32, [&] { T_NAV_INFO_vFill(&pt, &pos); });
        const std::vector<Line> v = lines();
        // The message is guarded because v[2] does not exist when fewer than three lines came
        // back.
        ASSERT_EQ(v.size(), 4u) << (v.size() > 2 ? v[2].text : "");
        EXPECT_EQ(v[2].text, c.depth);
        EXPECT_EQ(v[3].text, "10 feet under the pier") << "a symbol's own text";
    }
    // TearDown of this fixture resets neither the generic chart nor the media, so the lake card is
    // removed here.
    U_CHART_GENERIC_vReset();
    chartw::clearMedia();
    H_DATABASE_vDeleteEntry(FCID("ICPM"));
}

} // namespace

// A full page of lines with descenders and capitals: between each frame
// and the nearest text stands at least one row of the page's fill (the
// ninth line's descenders stood on the frame).
TEST_F(NavInfoPage, TheTextOfAFullPageKeepsClearOfItsFrame)
{
    // Rows count upwards in this bitmap, so BOTTOM is the smaller number and the last line of the
    // page is found from that side.
    constexpr int BOTTOM = 189, TOP = 405; // the box's fill rows
    for (int i = 0; i < (int)NAV_INFO_VISIBLE_LINES; ++i)
        ASSERT_TRUE(T_NAV_INFO_bAddLine("Agjpqy", FALSE, 0));
    gt::TestBitmap page(800, 600, 0x1234);
    T_NAV_INFO_vRender(page, nullptr);
    // Taken at row (189 + 405) / 2 = 297 and at x 500, to the right of the short texts, so it is
    // the plain fill.
    const COLOR fill = page.at(500, (BOTTOM + TOP) / 2);
    // True when one of the 78 columns from 222 to 299 differs from the fill in row y. The range
    // covers the start of the lines.
    const auto textIn = [&](int y) {
        for (int x = 222; x < 300; ++x)
            if (page.at(x, y) != fill)
                return true;
        return false;
    };
    int lowest = BOTTOM, highest = TOP;
    // Climbs from the bottom row to the first row with text. If nothing was drawn it ends at TOP +
    // 1, which the ASSERT below catches.
    while (lowest <= TOP && !textIn(lowest))
        ++lowest;
    while (highest >= BOTTOM && !textIn(highest))
        --highest;
    ASSERT_LT(lowest, TOP) << "no text drawn";
    // A value above BOTTOM means that row 189 itself is all fill in the columns searched, which is
    // the clear row wanted; the check at the top works the same way.
    EXPECT_GT(lowest, BOTTOM) << "the lowest line's descenders stand on the frame";
    EXPECT_LT(highest, TOP) << "the highest line stands on the frame";
}
