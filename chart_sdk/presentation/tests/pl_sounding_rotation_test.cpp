// Spot soundings (value, units and how they are printed), depth-unit
// conversion and the rotation of chart points into the bitmap.
#include "chart_sdk/presentation/tests/pl_fixture.h"

#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/gr_text.h"
#include "chart_sdk/presentation/pl_rot.h"
#include "chart_sdk/presentation/pl_util.h"
#include "chart_sdk/presentation/spotsdg.h"

#include <cmath>

using namespace plt;

TEST(SpotSounding, ValueInTheDisplayUnit)
{
    // depth, chart unit index, display unit index -> whole, tenths, flags
    const struct {
        double depth;
        SINT chart, display;
        SINT whole, tenths;
        UCHAR flags;
    } cases[] = {
        {2.96, 0, 0, 2, 9, 0},                              // tenths truncated after rounding to thousandths
        {2.9996, 0, 0, 3, 0, SDG_NO_TENTHS},                // rounds up to a whole metre
        {3.0, 0, 0, 3, 0, SDG_NO_TENTHS},
        {31.7, 0, 0, 31, 7, SDG_NO_TENTHS},                 // deeper than 30 m
        {-1.2, 0, 0, 1, 2, SDG_DRYING},                     // a drying height
        {5.0, 2, 1, 29, 9, 0},                              // fathoms shown in feet, through metres
        {100.0, 1, 1, 100, 0, SDG_NO_TENTHS},
        {98.4, 1, 1, 98, 4, 0},                             // feet below the 30 m threshold
        {16.5, 2, 2, 16, 5, SDG_NO_TENTHS},                 // fathoms above it
        {12.0, 1, 0, 3, 6, 0},                              // 12 ft is 3.6576 m
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << " from unit " << c.chart << " in unit " << c.display);
        SINT whole = -9, tenths = -9;
        UCHAR flags = 0xFF;
        EXPECT_EQ(ConvertSpotSoundings(c.depth, c.chart, c.display, &whole, &tenths, &flags), PL_OK);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(tenths, c.tenths);
        EXPECT_EQ(flags, c.flags);
    }
}

namespace {

// What a sounding should look like: the whole part in font 1 starting at
// x - w / 2, the underscore one pixel lower, the tenths in font 0 two
// pixels lower right after the whole part.
void expected(Screen& s, SINT x, SINT y, const char* whole, const char* tenths, bool underline)
{
    GR_CONTEXT* gc = &s.gc;
    gc->transpflag = 1;
    const SINT fw = gr_GetFontWidth(1);
    const SINT digits = (SINT)strlen(whole);
    const SINT w = fw * digits + (tenths != nullptr ? fw : 0);
    const SINT x0 = x - w / 2;
    const SINT y0 = y - (gr_GetFontHeight(1) - gr_GetFontDescender(1)) / 2;
    gr_SetFontType(gc, 1);
    gr_SetAbsPenPos(gc, x0, y0);
    gr_PrintString(gc, whole);
    if (underline) {
        gr_SetAbsPenPos(gc, x0, y0 - 1);
        gr_PrintString(gc, "_");
    }
    if (tenths != nullptr) {
        gr_SetFontType(gc, 0);
        gr_SetAbsPenPos(gc, x0 + fw * digits, y0 - 2);
        gr_PrintString(gc, tenths);
    }
    gc->transpflag = 0;
}

} // namespace

TEST(SpotSounding, PrintedCentredWithSubscriptAndUnderline)
{
    const struct {
        double depth;
        SINT chart, display;
        const char* whole;
        const char* tenths;
        bool underline;
    } cases[] = {
        {2.96, 0, 0, "2", "9", false},
        {3.0, 0, 0, "3", nullptr, false},
        {31.7, 0, 0, "31", nullptr, false},
        {-1.2, 0, 0, "1", "2", true},
        {5.0, 2, 1, "29", "9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        SINT whole = 0, tenths = 0;
        UCHAR flags = 0;
        ConvertSpotSoundings(c.depth, c.chart, c.display, &whole, &tenths, &flags);
        Screen got, want;
        gr_SetColor(&got.gc, 0);
        gr_SetColor(&want.gc, 0);
        PrintSpotSoundings(&got.window, 101, 50, (flags & SDG_DRYING) != 0, whole,
                           (flags & SDG_NO_TENTHS) ? -1 : tenths);
        expected(want, 101, 50, c.whole, c.tenths, c.underline);
        EXPECT_GT(got.count(0x0000), 0u);
        EXPECT_TRUE(got.words == want.words);
        // Nothing but ink: the cells' background is not painted.
        EXPECT_EQ(got.count(0x0000) + got.count(0xFFFF), (size_t)Screen::W * Screen::H);
    }
}

TEST(DepthUnits, ConversionFromDisplayToChartUnit)
{
    // value, chart unit, display unit -> result, value afterwards
    const struct {
        SINT value, chart, display;
        ERRORCODE result;
        SINT after;
    } cases[] = {
        {10, 2, 1, PL_OK, 10},   {10, 3, 1, PL_OK, 32},  {10, 4, 1, PL_OK, 5},   {100, 2, 2, PL_OK, 30},
        {100, 3, 2, PL_OK, 100}, {100, 4, 2, PL_OK, 16}, {10, 2, 3, PL_OK, 18},  {10, 3, 3, PL_OK, 59},
        {10, 4, 3, PL_OK, 10},   {10, 5, 1, PL_BAD_UNIT_PAIR, 10}, {10, 1, 1, PL_BAD_UNIT_PAIR, 10},
        {10, 2, 0, PL_BAD_UNIT_PAIR, 10}, {10, 2, 4, PL_BAD_UNIT_PAIR, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " chart " << c.chart << " display " << c.display);
        SINT v = c.value;
        EXPECT_EQ(pl_ConvertDepthValue(&v, c.chart, c.display), c.result);
        EXPECT_EQ(v, c.after);
    }
}

TEST(Rotation, PointsIntoTheBitmap)
{
    Screen s(30.0);
    s.centreRel = {400, 300};
    s.centrePixel = {400, 300};
    const DOUBLE thirty = 30.0 / 57.29577951308;
    const DOUBLE half = 0.5 / 57.29577951308;
    const DOUBLE zero = 0.0;
    const POINT in[] = {{500, 300}, {400, 400}, {300, 250}};
    const POINT turned[] = {{487, 350}, {350, 387}, {338, 207}};
    struct Case {
        const char* name;
        const DOUBLE* angle;
        POINT rel, pixel;
        BOOL rotate;
        std::vector<POINT> want;
    };
    const Case cases[] = {
        {"half a degree, equal centres: untouched", &half, {400, 300}, {400, 300}, TRUE, {in[0], in[1], in[2]}},
        {"zero degrees, other centres: moved", &zero, {400, 300}, {410, 280}, TRUE,
         {{510, 280}, {410, 380}, {310, 230}}},
        {"thirty degrees without rotate: moved", &thirty, {400, 300}, {410, 280}, FALSE,
         {{510, 280}, {410, 380}, {310, 230}}},
        {"thirty degrees: turned about the centre", &thirty, {400, 300}, {400, 300}, TRUE,
         {turned[0], turned[1], turned[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.centreRel = c.rel;
        s.centrePixel = c.pixel;
        POINT pts[3] = {in[0], in[1], in[2]};
        EXPECT_EQ(plr_RotateVectorialData(&s.window, c.angle, pts, 3, c.rotate), PL_OK);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pts[i].x, c.want[(size_t)i].x) << "point " << i;
            EXPECT_EQ(pts[i].y, c.want[(size_t)i].y) << "point " << i;
        }
    }
    // One point, as the point layers place soundings.
    s.centreRel = {400, 300};
    s.centrePixel = {400, 300};
    POINT out{};
    EXPECT_EQ(plr_RotatePointOnChartArea(&s.window, &in[0], TRUE, &out), PL_OK);
    EXPECT_EQ(out.x, turned[0].x);
    EXPECT_EQ(out.y, turned[0].y);
}

TEST(Polyline, BufferOfPointsDrawsJoinedSegmentsAndSwitchesThePatternOff)
{
    Screen s;
    LINE_DATA dash = {0, 4, 1, 0};
    plr_PrepareWLForDrawingLines(&dash, &s.gc);
    EXPECT_TRUE(s.gc.ptrnattrib.status);
    const SINT buffer[] = {6, 10, 10, 60, 10, 60, 40};
    EXPECT_EQ(plur_DrawLineBuffer(&s.gc, buffer), PL_OK);
    EXPECT_FALSE(s.gc.ptrnattrib.status);
    // Dash 4 (0xF8): five pixels on in every eight along the first segment.
    std::string row;
    for (int x = 10; x < 26; ++x)
        row += s.at(x, Screen::H - 1 - 10) == 0 ? '#' : '.';
    EXPECT_EQ(std::count(row.begin(), row.end(), '#'), 10) << row;
    EXPECT_EQ(row.substr(0, 8), row.substr(8)) << row;
    EXPECT_NE(row.find("#####"), std::string::npos) << row;
    EXPECT_EQ(s.at(60, Screen::H - 1 - 30), 0);
    // One point draws nothing.
    Screen t;
    const SINT one[] = {2, 10, 10};
    EXPECT_EQ(plur_DrawLineBuffer(&t.gc, one), PL_OK);
    EXPECT_EQ(t.count(0xFFFF), (size_t)Screen::W * Screen::H);
}
