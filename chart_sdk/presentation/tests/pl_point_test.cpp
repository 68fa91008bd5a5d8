// Point layers: the rules of the layer codes over features read from small
// charts, the annotation placement, the justifications, and the drawing of
// a layer with its checkpoint.
#include "chart_sdk/presentation/pl_point.h"

#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/presentation/pl_classes.h"
#include "chart_sdk/presentation/pl_symbols.h"
#include "chart_sdk/presentation/tests/pl_fixture.h"

#include <cstring>
#include <string>

using namespace plt;
using namespace pl;

namespace {

// A range that makes large scale (0.25) or not (1).
constexpr double LARGE = 0.25, SMALL = 1.0;

// Slot and index of a bitmap, compared together; the stream operator prints the pair when a check
// fails.
struct Symbol {
    int type;
    int ndx;
    bool operator==(const Symbol&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Symbol& s)
{
    return o << "{" << s.type << ", " << s.ndx << "}";
}

// One feature in a point layer of its own, read back and run through the
// rules; the layer's texts when `texts` are given.
struct OnePoint {
    // Builds a chart of one layer with one feature, sets the range and reads the feature back, so
    // the rules see attributes that went through the chart format.
    OnePoint(U8 code, const Feature& f, double range, const std::vector<Text>& texts = {}, U32 category = 0)
    {
        // Works on a copy because the position is overwritten; the cases therefore give no points
        // of their own.
        Feature at = f;
        at.pts = {{1400, 1300}};
        bytes = buildChart({{code, {at}, 0, 0, 0, category}}, texts);
        map = openChart(bytes);
        map.sMapView.fRange = range;
        // Without texts `rc` stays null, and run() hands that null to the rules.
        if (!texts.empty())
            rc = loadTexts(map);
        read = readFeature(map, 1);
    }
    // Runs the rules for a point at screen position (400, 300). The result starts zeroed and is
    // returned even when a check inside fails, so the caller's own checks still run.
    PL_POINT_SYMBOL run(const PLT_CONSTDBASE& settings)
    {
        PL_POINT_SYMBOL out{};
        auto go = [&] {
            EXPECT_EQ(plr_GetPointData(&map, &read->layer, &read->feature, &settings, rc.get(), FALSE, {400, 300},
                                       &out),
                      PL_OK);
        };
        EXPECT_TRUE(vc::completes(go));
        return out;
    }
    // Kept beside the map for the life of the object, as run() reads features again through the
    // map after the constructor has ended.
    std::vector<U8> bytes;
    MAPCONTEXT2 map{};
    std::unique_ptr<RESOURCECONTEXT2> rc;
    std::unique_ptr<Read> read;
};

// Settings with everything but presentation and display mode fixed. The rotation record is static
// because the returned copy keeps a pointer to it; a local one would be gone by then.
PLT_CONSTDBASE settingsOf(PL_PRESENTATION pres, PL_DISPLAYMODE mode)
{
    static GP_ROTCONTEXT rot{};
    PLT_CONSTDBASE c{};
    c.PresentationType = pres;
    c.DispMode = mode;
    c.pRotateInfo = &rot;
    c.LightSectorsOn = PL_TOGGLE_ON;
    c.ChartDetail = PL_DETAILED;
    c.DepthUnit = PL_METERS;
    return c;
}

// `text` defaults to the empty string, so cases without one also check that the rule writes none.
struct RuleCase {
    const char* name;
    U8 code;
    Feature feature;
    double range;
    PL_PRESENTATION pres;
    PL_DISPLAYMODE mode;
    Symbol want;
    const char* text = "";
};

} // namespace

TEST(PointRules, SymbolOfEachKindByItsAttributes)
{
    const auto night = PL_DISPMODE_NIGHT, day = PL_DISPMODE_DAY;
    const auto us = PL_TOGGLE_US, intl = PL_TOGGLE_INT;
    // Obstructions, rocks and wrecks use slot 58 at large scale and 56 at small, with other
    // indices at night. ORIENT is in hundredths of a degree: 35000 is 350 and still finds an
    // arrow, 36000 is 360 and gets 255, no symbol. Seabed features also give 255 and return their
    // letter as text; of the list 4, 1 just the first value shows, as "S".
    const RuleCase cases[] = {
        {"obstruction large at night", 92, {OBSTRN}, LARGE, intl, night, {58, 9}},
        {"obstruction small at night", 92, {OBSTRN}, SMALL, intl, night, {56, 8}},
        {"obstruction large by day", 92, {OBSTRN}, LARGE, intl, day, {58, 0}},
        {"rock awash at night, large", 124, {UWTROC, {{WATLEV, enumOf(5)}}}, LARGE, intl, night, {58, 11}},
        {"rock covers, small", 124, {UWTROC, {{WATLEV, enumOf(4)}}}, SMALL, intl, day, {56, 3}},
        {"rock without WATLEV, large", 124, {UWTROC}, LARGE, intl, day, {58, 2}},
        {"super-buoy mooring, yellow, large", 104,
         {MORFAC, {{CATMOR, enumOf(7)}, {BOYSHP, enumOf(7)}, {COLOUR, listOf({6})}}}, LARGE, intl, day, {53, 137}},
        {"super-buoy mooring, yellow, small", 104,
         {MORFAC, {{CATMOR, enumOf(7)}, {BOYSHP, enumOf(7)}, {COLOUR, listOf({6})}}}, SMALL, intl, day, {60, 133}},
        {"mooring of another shape, large", 104, {MORFAC, {{CATMOR, enumOf(7)}, {BOYSHP, enumOf(4)}}}, LARGE, intl,
         day, {53, 138}},
        {"mooring under the US presentation", 104, {MORFAC}, LARGE, us, day, {55, 26}},
        {"one-way calling-in point at 350", 148, {RDOCAL, {{TRAFIC, enumOf(3)}, {ORIENT, u16Of(35000)}}}, SMALL,
         intl, day, {59, 16}},
        {"one-way calling-in point at 360", 148, {RDOCAL, {{TRAFIC, enumOf(3)}, {ORIENT, u16Of(36000)}}}, SMALL,
         intl, day, {59, 255}},
        {"two-way calling-in point at 200", 148, {RDOCAL, {{TRAFIC, enumOf(4)}, {ORIENT, u16Of(20000)}}}, SMALL,
         intl, day, {59, 17}},
        {"calling-in point of other traffic", 148, {RDOCAL, {{TRAFIC, enumOf(1)}}}, SMALL, intl, day, {59, 0}},
        {"wreck showing its hull, small at night", 176, {WRECKS, {{CATWRK, enumOf(2)}}}, SMALL, intl, night,
         {56, 11}},
        {"wreck dangerous, large", 176, {WRECKS, {{CATWRK, enumOf(5)}}}, LARGE, intl, day, {58, 8}},
        {"tower of worship", 64, {LNDMRK, {{CATLMK, listOf({17})}, {FUNCTN, listOf({30})}}}, SMALL, intl, day,
         {55, 46}},
        {"cairn as a navaid symbol", 64, {LNDMRK, {{CATLMK, listOf({1})}}}, SMALL, intl, day, {53, 152}},
        {"building of a harbour master", 64, {BUISGL, {{FUNCTN, listOf({35})}}}, SMALL, intl, day, {55, 43}},
        {"landmark under the US presentation", 64, {LNDMRK, {{CATLMK, listOf({7})}}}, SMALL, us, day, {55, 21}},
        {"control point of category 2", 28, {CTRPNT, {{CATCTR, enumOf(2)}}}, SMALL, intl, day, {55, 31}},
        {"control point without category", 28, {CTRPNT}, SMALL, intl, day, {55, 255}},
        {"seabed of sand", 84, {SBDARE, {{NATSUR, listOf({4, 1})}}}, SMALL, intl, day, {55, 255}, "S"},
        {"seabed of rock", 84, {SBDARE, {{NATSUR, listOf({11})}}}, SMALL, intl, day, {55, 255}, "R"},
        {"fuel station", 188, {PSGIIO, {{CATSER, enumOf(14)}}}, SMALL, intl, day, {66, 0}},
        {"port service beyond the table", 188, {PSGIIO, {{CATSER, enumOf(54)}}}, SMALL, intl, day, {66, 255}},
        {"photo point of a chart north up", 184, {PANPHO}, SMALL, intl, day, {65, 0}},
        {"layer 12 from the table", 12, {1}, SMALL, intl, day, {55, 0}},
        {"layer 172 from the table", 172, {1}, SMALL, intl, day, {55, 12}},
        {"layer 8 has no row", 8, {1}, SMALL, intl, day, {55, 255}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chart for each case, so nothing carries over from one rule to the next.
        OnePoint p(c.code, c.feature, c.range);
        const PL_POINT_SYMBOL s = p.run(settingsOf(c.pres, c.mode));
        EXPECT_EQ((Symbol{s.sBitmap.type, s.sBitmap.ndx}), c.want);
        EXPECT_STREQ(s.acText, c.text);
        // Index 255 has no bitmap and so no hot spot to place.
        if (c.want.ndx != 255) {
            // Every symbol drawn sits at position - hot spot.
            EXPECT_EQ(s.sSymbolCorner.x, 400 - s.sHotSpot.x);
            EXPECT_EQ(s.sSymbolCorner.y, 300 - s.sHotSpot.y);
        }
    }
}

TEST(PointRules, CallingInPointTakesItsChannelText)
{
    // COMCHA holds the number of a text, 20, which is looked up in the chart's loaded texts. The
    // point has no ORIENT, and the channel is still returned.
    OnePoint p(148, {RDOCAL, {{TRAFIC, enumOf(3)}, {COMCHA, textOf(20)}}}, SMALL, {{20, "VHF 12"}});
    const PL_POINT_SYMBOL s = p.run(settingsOf(PL_TOGGLE_INT, PL_DISPMODE_NIGHT));
    EXPECT_STREQ(s.acText, "VHF 12");
    EXPECT_TRUE(s.bPrintText);
    // Colour 0 holds even at night, unlike annotations, whose names use 15 in both modes below.
    EXPECT_EQ(s.TextColour, 0u);
    EXPECT_EQ(s.sTextPen.x, 400);
}

TEST(PointRules, PanoramicPhotoFacesItsOrientationLessTheChartRotation)
{
    const double deg = 3.14159265358979323846 / 180.0;
    struct {
        // Both angles are given in degrees here; the call converts the rotation to radians and
        // leaves the orientation as it is.
        double orient, rotation;
        int symbol;
    } cases[] = {
        {100, 30, 3},  // b = 70
        {10, 0, 0},    // below 22.5
        {30, 0, 1},    // b = 30
        {350, 0, 0},   // (350 + 11.25) x 0.0444 = 16, mod 16
        {20, 200, 8},  // rotation over 180: b = 380 - 200 = 180
        {10, 40, 15},  // b = -30 becomes 330
    };
    // The expected numbers follow (b + 11.25) x 0.0444, cut to a whole number, modulo 16. For b =
    // 70 that is 81.25 x 0.0444 = 3.6, symbol 3; for b = 330 it is 15.15, symbol 15.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orient);
        EXPECT_EQ(pl_PanoramicSymbol(TRUE, c.orient, c.rotation * deg), c.symbol);
    }
    // With the first argument FALSE the angles are ignored: the same pair gave 3 above.
    EXPECT_EQ(pl_PanoramicSymbol(FALSE, 100, 30 * deg), 0);
}

namespace {

// A display control equal at every zoom level of a feature of zooms 0-15.
std::vector<U8> displayControl(U8 justificationAndHide, U16 sizeAndRotation, S8 ox, S8 oy)
{
    // The 16-bit word goes in low byte first: 1 << 9 is 0x0200 and becomes 0x00, 0x02. Offsets are
    // signed bytes, so -2 is stored as 0xFE. With the fifteen bytes of 255 the control is 20 bytes
    // long.
    std::vector<U8> v = {justificationAndHide, (U8)sizeAndRotation, (U8)(sizeAndRotation >> 8), (U8)ox, (U8)oy};
    v.insert(v.end(), 15, 255);
    return v;
}

} // namespace

TEST(Annotations, SymbolMovesThreePixelsRightForEachCharacterBeyondThree)
{
    const PLT_CONSTDBASE day = settingsOf(PL_TOGGLE_INT, PL_DISPMODE_DAY);
    // Declared outside the blocks so that both results outlive their charts and can be compared.
    PL_POINT_SYMBOL three{}, five{};
    {
        OnePoint p(16, {ANNOTA, {{OBJNAM, textOf(30)}, {SUBCAT, enumOf(1)}}}, SMALL, {{30, "Bay"}}, 208);
        three = p.run(day);
    }
    {
        OnePoint p(16, {ANNOTA, {{OBJNAM, textOf(30)}, {SUBCAT, enumOf(1)}}}, SMALL, {{30, "Bayou"}}, 208);
        five = p.run(day);
    }
    EXPECT_EQ(three.sBitmap.ndx, 40);
    EXPECT_EQ(three.sSymbolCorner.x, 400 - three.sHotSpot.x);
    EXPECT_EQ(three.sSymbolCorner.y, 300 - three.sHotSpot.y);
    // "Bayou" has two characters beyond three, 2 x 3 = 6 pixels; "Bay" has none and sits exactly
    // at position - hot spot.
    EXPECT_EQ(five.sSymbolCorner.x, three.sSymbolCorner.x + 6);
    // Without a display control the name is not shown.
    EXPECT_STREQ(three.acText, "Bay");
    // The name is still filled in, so callers must go by bPrintText and not by whether the text is
    // empty.
    EXPECT_FALSE(three.bPrintText);
    // Symbol 40 writes its name in colour 15 by day.
    EXPECT_EQ(three.TextColour, 15u);
}

TEST(Annotations, DisplayControlPlacesTheTextAndItsFont)
{
    const PLT_CONSTDBASE night = settingsOf(PL_TOGGLE_INT, PL_DISPMODE_NIGHT);
    // Justification 6 (pen at the point), size 1 (bits 9-13), offsets 4, -2.
    OnePoint p(16, {ANNOTA, {{OBJNAM, textOf(30)}, {DSPCNT, displayControl(6, 1 << 9, 4, -2)}}}, SMALL,
               {{30, "Cove"}}, 208);
    const PL_POINT_SYMBOL s = p.run(night);
    EXPECT_EQ(s.sBitmap.ndx, PL_NO_SYMBOL); // annota without a subcategory
    EXPECT_TRUE(s.bPrintText);
    // The size field, bits 9-13, holds 1 here and selects the large font; the hidden case below
    // has 0 there and gets the normal one.
    EXPECT_EQ(s.iFont, PL_POINT_LARGE_FONT);
    // The offsets add to the point: 400 + 4 across and 300 - 2 for y.
    EXPECT_EQ(s.sTextPen.x, 404);
    EXPECT_EQ(s.sTextPen.y, 298);
    EXPECT_EQ(s.TextColour, 15u);
    // The hide bit keeps the text back.
    OnePoint hidden(16, {ANNOTA, {{OBJNAM, textOf(30)}, {DSPCNT, displayControl(0x16, 0, 0, 0)}}}, SMALL,
                    {{30, "Cove"}}, 208);
    // 0x16 is the hide bit 0x10 together with justification 6, so the two share one byte.
    const PL_POINT_SYMBOL h = hidden.run(night);
    EXPECT_FALSE(h.bPrintText);
    EXPECT_EQ(h.iFont, PL_POINT_FONT);
}

TEST(Annotations, TwelveJustificationsMoveThePen)
{
    // Text of W 60, H 11, descender 2 at (100, 200).
    const POINT want[12] = {{100, 189}, {70, 189}, {40, 189}, {100, 194}, {70, 194}, {40, 194},
                            {100, 200}, {70, 200}, {40, 200}, {100, 198}, {70, 198}, {40, 198}};
    // The remainder of j by 3 picks x: the point, half the width back (70) or the full width back
    // (40). The quotient picks y: 11 less, 6 less for the middle since the odd height does not
    // halve evenly, unchanged, or the descender's 2 less.
    for (int j = 0; j < 12; ++j) {
        SCOPED_TRACE(j);
        const POINT p = pl_JustifiedPen(100, 200, j, 60, 11, 2);
        EXPECT_EQ(p.x, want[j].x);
        EXPECT_EQ(p.y, want[j].y);
    }
    // A justification outside 0-11 leaves the pen at the point.
    const POINT other = pl_JustifiedPen(100, 200, 12, 60, 11, 2);
    EXPECT_EQ(other.x, 100);
    EXPECT_EQ(other.y, 200);
}

namespace {

// Counts the calls of the checkpoint; draw() resets it, so a count belongs to one drawing.
int s_polls = 0;
// Returning TRUE asks the drawing to stop, so the first poll is also the last.
BOOL stopAtOnce()
{
    ++s_polls;
    return TRUE;
}

} // namespace

TEST(PointLayer, DrawsSymbolsAndPollsTheCheckpointEverySixtyFourthFeature)
{
    // Rocks across the screen: small scale symbols of Icon_Table_SmallWRO.
    auto layerOf = [](int n) {
        // Forty rocks to a row, 19 apart, and rows 20 apart, which keeps the 14 x 12 symbols from
        // overlapping. Rock 129 lands in the fourth row at (1181, 1070).
        Layer l{124, {}};
        for (int i = 0; i < n; ++i) {
            Feature f{UWTROC};
            f.pts = {{(U16)(1010 + (i % 40) * 19), (U16)(1010 + (i / 40) * 20)}};
            l.features.push_back(f);
        }
        return l;
    };
    // The result of drawing n rocks with a checkpoint that always asks to
    // stop, and the polls made.
    auto draw = [&](int n, Screen& s) {
        const std::vector<U8> bytes = buildChart({layerOf(n)});
        MAPCONTEXT2 m = openChart(bytes);
        m.sMapView.fRange = SMALL;
        // The checkpoint has to be in place before drawMap runs; the counter is cleared just after
        // for the same reason.
        s.window.pCheckpointFunction = stopAtOnce;
        s_polls = 0;
        return drawMap(s, m);
    };
    Screen few, many;
    // Sixty-three features stay one short of the first poll, so the layer is drawn to its end
    // although the checkpoint would stop it.
    EXPECT_EQ(draw(63, few), CH2_NO_MORE_LAYERS);
    EXPECT_EQ(s_polls, 0);
    EXPECT_GT(few.count(0xFFFF), 0u);
    EXPECT_LT(few.count(0xFFFF), (size_t)(Screen::W * Screen::H)) << "no symbol drawn";
    // The poll at the 64th feature stops the drawing. Had it gone on, 130 features would have
    // given a second poll at the 128th.
    EXPECT_EQ(draw(130, many), PL_STOPPED);
    EXPECT_EQ(s_polls, 1);
}

TEST(PointLayer, SymbolValueSevenLeavesTheChartAsItWas)
{
    // One symbol on a background no symbol pixel has: the pixels around the
    // drawn ones keep it where the symbol is transparent.
    Feature f{UWTROC};
    f.pts = {{1400, 1300}};
    const std::vector<U8> bytes = buildChart({{124, {f}}});
    MAPCONTEXT2 m = openChart(bytes);
    m.sMapView.fRange = SMALL;
    const U16 background = 0x1234;
    Screen s(0.0, background);
    EXPECT_EQ(drawMap(s, m), CH2_NO_MORE_LAYERS);
    // Pixels that no longer hold the background are the painted ones. If transparent pixels were
    // painted as well, the count would reach the full 14 x 12 = 168.
    const size_t changed = (size_t)(Screen::W * Screen::H) - s.count(background);
    EXPECT_GT(changed, 0u);
    EXPECT_LT(changed, 14u * 12u) << "transparent pixels of the 14 x 12 symbol were painted";
}

// Guards the pivot tables against the bitmaps: a pivot off by one row would make a mark float
// above its position or sink below it.
TEST(UprightSymbols, StandOnTheirPositionWithTheirFoot)
{
    // Each symbol of the navaid and light tables drawn as a point layer draws
    // it, pen at position - hot spot: the lowest painted row is the
    // position's row, whatever the symbol's height.
    const int slots[] = {57, 64, 53, 60};
    constexpr int X = 400, Y = 300, REACH = 40; // no symbol is larger
    constexpr U16 background = 0x1234;
    // Pen y counts from the bottom and screen rows from the top, hence the reversal.
    const int row = Screen::H - 1 - Y;
    Screen s(0.0, background);
    (void)gr_SetTranspAttr(&s.gc, 1, 7);
    // Counts the tables found, so that a slot missing from plsym_Tables() fails the test at the
    // end instead of being passed over silently.
    int tables = 0;
    for (const PL_SYMBOL_TABLE& t : plsym_Tables()) {
        if (std::find(std::begin(slots), std::end(slots), (int)t.ucSlot) == std::end(slots))
            continue;
        ++tables;
        for (SINT i = 0; i < t.iCount; ++i) {
            SCOPED_TRACE("slot " + std::to_string(t.ucSlot) + " symbol " + std::to_string(i));
            // A screen word holds two 16-bit pixels, and the factor 0x10001 puts the background
            // into both halves: 0x12341234. Clearing before each symbol keeps the previous one
            // from being measured.
            std::fill(s.words.begin(), s.words.end(), background * 0x10001u);
            (void)gr_SetAbsPenPos(&s.gc, X - t.psPivots[i].x, Y - t.psPivots[i].y);
            ASSERT_FALSE(GR_IsHardError(gr_PrintBitmapWithType(&s.gc, t.ucSlot, i)));
            // Rows are scanned downwards, so the last hit is the lowest painted row. A symbol that
            // paints nothing leaves -1 and fails the comparison.
            int lowest = -1;
            for (int r = row - REACH; r <= row + REACH; ++r)
                for (int x = X - REACH; x <= X + REACH; ++x)
                    if (s.at(x, r) != background)
                        lowest = r;
            EXPECT_EQ(lowest, row) << "the foot is " << lowest - row << " rows below the position";
        }
    }
    EXPECT_EQ(tables, 4);
}
