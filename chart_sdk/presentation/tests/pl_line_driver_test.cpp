// Line styles and the layer loop: contour, road, river and cable rules; the
// layers the loop skips and the callbacks it makes; the layer selection;
// the user chart detail; stopping at the checkpoint.
#include "chart_sdk/presentation/tests/pl_fixture.h"

#include "chart_sdk/presentation/pl_line.h"

using namespace plt;

namespace {

constexpr U8 DEPCNT = 42, ROAEDG = 208, RIVERS = 122, CBLSUB = 26, OBSTRN = 96, LNDARE = 74, COALNE = 29;
// buildChart looks each code up in the list of the feature's class and leaves out a value whose
// code is not there, so a code goes only with a class that carries it: VALDCO with DEPCNT, CATROA
// with ROAEDG, STATUS with RIVERS, VALSOU with OBSTRN.
constexpr int VALDCO = 138, CATROA = 158, STATUS = 131, VALSOU = 143;

// One stroke of a line style. The defaulted comparison covers all three fields, so comparing two
// vectors of these also checks the number of strokes and their order.
struct Line {
    WL_COLOR colour;
    int type;
    int width;
    bool operator==(const Line&) const = default;
};

// Builds a chart of this one layer, reads its first feature without filters and returns the
// strokes pl_ProcessLineData chooses for it. The layer code goes in beside the feature because the
// same class may appear in different layers.
std::vector<Line> linesOf(const Layer& layer, UCHAR contour = 255, SINT zoom = 5)
{
    const std::vector<U8> bytes = buildChart({layer});
    MAPCONTEXT2 m = openChart(bytes);
    // The zoom level is set straight in the view, after openChart has filled it and before the
    // style is worked out, because the road rule depends on it.
    m.sChartView.iZoomLevel = zoom;
    auto r = readFeature(m, 1);
    const PL_LINE_STYLE_INPUT in = {layer.code, contour, PL_METERS, PL_DISPMODE_DAY};
    LINE_LAYER_DATA d{};
    ERRORCODE e = 0;
    auto run = [&] { e = pl_ProcessLineData(&m, &r->feature, &in, &d); };
    EXPECT_TRUE(vc::completes(run));
    EXPECT_EQ(e, PL_OK);
    std::vector<Line> out;
    // Only the first NumOfLines entries count. A feature that gets no line still returns PL_OK and
    // gives an empty vector.
    for (int i = 0; i < d.NumOfLines; ++i)
        out.push_back({d.LineData[i].LineColor, d.LineData[i].LineType, d.LineData[i].PixelSize});
    return out;
}

// With the view's origin at (1000, 1000) and one stored unit to a pixel, this runs from (100, 200)
// to (500, 250) counted from the bottom left, well inside the bitmap.
const std::vector<vc::StoredPoint> kLine = {{1100, 1200}, {1500, 1250}};

} // namespace

// VALDCO is stored in tenths of a metre: 104 is drawn for a contour setting of 10 and 105 is not,
// while 255 lets even 2000 (200 m) through. A contour without VALDCO gets no line even with 255.
// For rivers the stored list {5, 3} gives a line, {3} or no STATUS none.
TEST(LineStyle, ClassRules)
{
    const std::vector<Line> none;
    const struct {
        const char* name;
        Layer layer;
        UCHAR contour;
        SINT zoom;
        // Expected strokes in the order they are returned. The road of catroa 1 at zoom 9 must
        // give its 4 pixel stroke before the 2 pixel one; the reverse order fails.
        std::vector<Line> lines;
    } cases[] = {
        {"contour without VALDCO", {37, {{DEPCNT, {}, kLine}}}, 255, 5, none},
        {"contour 10.4 m against 10 m", {37, {{DEPCNT, {{VALDCO, s32Of(104)}}, kLine}}}, 10, 5, {{8, 0, 1}}},
        {"contour 10.5 m against 10 m", {37, {{DEPCNT, {{VALDCO, s32Of(105)}}, kLine}}}, 10, 5, none},
        {"every contour with 255", {37, {{DEPCNT, {{VALDCO, s32Of(2000)}}, kLine}}}, 255, 5, {{8, 0, 1}}},
        {"road catroa 1 at zoom 10", {121, {{ROAEDG, {{CATROA, enumOf(1)}}, kLine}}}, 255, 10, {{4, 0, 2}}},
        {"road catroa 1 at zoom 9", {121, {{ROAEDG, {{CATROA, enumOf(1)}}, kLine}}}, 255, 9, {{4, 0, 4}, {15, 0, 2}}},
        {"road catroa 3", {121, {{ROAEDG, {{CATROA, enumOf(3)}}, kLine}}}, 255, 5, {{0, 0, 2}, {9, 0, 1}}},
        {"road without catroa", {121, {{ROAEDG, {}, kLine}}}, 255, 5, {{0, 0, 1}}},
        {"river with STATUS 3", {173, {{RIVERS, {{STATUS, listOf({3})}}, kLine}}}, 255, 5, none},
        {"river without STATUS", {173, {{RIVERS, {}, kLine}}}, 255, 5, none},
        {"river with STATUS 5", {173, {{RIVERS, {{STATUS, listOf({5, 3})}}, kLine}}}, 255, 5, {{12, 4, 1}}},
        {"cable in its own layer", {25, {{CBLSUB, {}, kLine}}}, 255, 5, {{9, 255, 1}}},
        {"cable in the coastline layer", {61, {{CBLSUB, {}, kLine}}}, 255, 5, {{9, 255, 1}}},
        {"coastline from the table", {61, {{COALNE, {}, kLine}}}, 255, 5, {{0, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.layer, c.contour, c.zoom), c.lines);
    }
}

namespace {

// The callbacks are plain functions with no place for test data, so they report through these
// globals. A test must reset the ones it uses before drawing, as values stay from one test to the
// next.
std::vector<UCHAR> g_called;
BOOL g_stop = FALSE;
int g_polls = 0;

void recordCode(PLTK_WINDOWINFO*, UCHAR code)
{
    g_called.push_back(code);
}

// The high bit marks codes recorded here, to tell them from those of the other callbacks: layer 61
// is recorded as 61 + 128 = 189. Clearing the pointer ends the calls for later layers.
void thenStop(PLTK_WINDOWINFO* w, UCHAR code)
{
    g_called.push_back((UCHAR)(code | 0x80));
    w->LayerCodeCallback = nullptr;
}

// Changes the window's pointer while it is being called, so the layer loop has to read the pointer
// afresh for each layer.
void replaceSelf(PLTK_WINDOWINFO* w, UCHAR code)
{
    g_called.push_back(code);
    w->LayerCodeCallback = thenStop;
}

// Counts how often drawing asks whether to go on. TRUE tells it to stop.
BOOL checkpoint()
{
    ++g_polls;
    return g_stop;
}

// A closed ring: the fifth point repeats the first. Stored coordinates are 16 bits wide, so x +
// side and y + side must stay at or below 65535.
Feature square(S32 x, S32 y, S32 side, U8 cls = LNDARE)
{
    Feature f{cls};
    const U16 a = (U16)x, b = (U16)y, c = (U16)(x + side), d = (U16)(y + side);
    f.pts = {{a, b}, {c, b}, {c, d}, {a, d}, {a, b}};
    return f;
}

} // namespace

TEST(LayerLoop, SkippedLayersAreNeverDrawnNorCalledBack)
{
    // Line layers 9, 53 (id 52), 77 (id 76) and 37, all on.
    const Feature seg = {COALNE, {}, kLine};
    const std::vector<U8> bytes = buildChart({{9, {seg}}, {53, {seg}}, {77, {seg}}, {61, {seg}}});
    MAPCONTEXT2 m = openChart(bytes);
    Screen s;
    s.window.LayerCodeCallback = recordCode;
    g_called.clear();
    PL_DRAW_FLAGS flags{};
    // The low two bits of a layer code give its type, and they are 1 for all four codes here (61 =
    // 60 + 1). No layer changes the type, so none may ask for a redraw.
    flags.ucLayerType = 1;
    std::vector<BOOL> redraw;
    ERRORCODE e = PL_OK;
    // Written out instead of calling drawMap because the redraw flag has to be read after each
    // layer. A first of 1 starts at the first layer, 0 goes on to the next.
    auto run = [&] {
        for (SINT first = 1; (e = pltr_DrawLayer(&s.window, &m, nullptr, &s.settings, first, &flags)) == PL_OK;
             first = 0)
            redraw.push_back(flags.bRequiredRedraw);
    };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(e, CH2_NO_MORE_LAYERS);
    // Skipped layers still return PL_OK: the loop records four redraw flags but only two codes.
    EXPECT_EQ(g_called, (std::vector<UCHAR>{9, 61}));
    // The first layer is of the type already in the flags; the end of the
    // layers always asks for a redraw.
    EXPECT_EQ(redraw, (std::vector<BOOL>{FALSE, FALSE, FALSE, FALSE}));
    EXPECT_TRUE(flags.bRequiredRedraw);
}

// Layer 9 calls replaceSelf, layer 61 calls thenStop, and layer 57 is drawn with no callback left.
// The loop must accept a null pointer that appears halfway through.
TEST(LayerLoop, CallbackThatReplacesItselfThenStops)
{
    const Feature seg = {COALNE, {}, kLine};
    const std::vector<U8> bytes = buildChart({{9, {seg}}, {61, {seg}}, {57, {seg}}});
    MAPCONTEXT2 m = openChart(bytes);
    Screen s;
    s.window.LayerCodeCallback = replaceSelf;
    g_called.clear();
    EXPECT_EQ(drawMap(s, m), CH2_NO_MORE_LAYERS);
    EXPECT_EQ(g_called, (std::vector<UCHAR>{9, 61 | 0x80}));
    EXPECT_EQ(s.window.LayerCodeCallback, nullptr);
}

TEST(LayerLoop, LayersThatAreOffAreSkippedWithoutCallback)
{
    const Feature seg = {COALNE, {}, kLine};
    const std::vector<U8> bytes = buildChart({{9, {seg}}, {61, {seg}}});
    MAPCONTEXT2 m = openChart(bytes);
    Screen s;
    // A group list ends with 0xFF and a layer list with 0, so this one names no group at all, and
    // the next only layer 61. The outer arrays end with a null pointer.
    const UCHAR groups[] = {0xFF};
    const UCHAR layers[] = {61, 0};
    const UCHAR* groupList[] = {groups, nullptr};
    const UCHAR* layerList[] = {layers, nullptr};
    // openChart has turned every layer on, so mode 3 has to turn layer 9 off as well as keep 61
    // on.
    plt_SetLayerOnOff(&s.window, &m, 3, groupList, layerList);
    for (int g = 0; g < PL_GROUPS; ++g)
        EXPECT_FALSE(s.window.pltGroupOn[g]) << "group " << g;
    EXPECT_FALSE(ch2_IsLayerOn(&m, 9));
    EXPECT_TRUE(ch2_IsLayerOn(&m, 61));
    s.window.LayerCodeCallback = recordCode;
    g_called.clear();
    EXPECT_EQ(drawMap(s, m), CH2_NO_MORE_LAYERS);
    EXPECT_EQ(g_called, (std::vector<UCHAR>{61}));
}

TEST(LayerSelection, ModeThreeWithoutAListActsAsModeTwo)
{
    // A layer without features is enough, since only the selection is checked and nothing is
    // drawn.
    const std::vector<U8> bytes = buildChart({{9, {}}});
    MAPCONTEXT2 m = openChart(bytes);
    Screen s;
    const UCHAR groups[] = {5, 7, 0xFF};
    const UCHAR* groupList[] = {groups, nullptr};
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        // Each variant starts from the opposite of what it expects: layers and groups off, creek
        // beds off, nature of seabed on. Otherwise a call that did nothing could pass on the state
        // left by the variant before.
        ASSERT_EQ(ch2_SetAllLayersOff(&m), CH2_OK);
        for (BOOL& g : s.window.pltGroupOn)
            g = FALSE;
        pl_CreekBedsOn(FALSE);
        pl_NatureOfSeabedOn(TRUE);
        if (variant == 0)
            plt_SetLayerOnOff(&s.window, &m, 2, nullptr, nullptr);
        else if (variant == 1)
            plt_SetLayerOnOff(&s.window, &m, 3, groupList, nullptr);
        else
            plt_SetLayerOnOff(&s.window, &m, 3, nullptr, nullptr);
        for (int g = 0; g < PL_GROUPS; ++g)
            EXPECT_TRUE(s.window.pltGroupOn[g]) << "group " << g;
        // The selection is kept by layer code, not by the layers a chart holds, so all 256 codes
        // must be on although this chart has only layer 9.
        for (int code = 0; code < 256; ++code)
            EXPECT_TRUE(ch2_IsLayerOn(&m, (UCHAR)code)) << "layer " << code;
        EXPECT_TRUE(pl_AreCreekBedsOn());
        EXPECT_FALSE(pl_IsNatureOfSeabedOn());
    }
    // Mode 3 with both lists: the named groups only.
    const UCHAR layers[] = {9, 0};
    const UCHAR* layerList[] = {layers, nullptr};
    // Everything is on after the last variant, so the call must also turn off the groups that are
    // not named.
    plt_SetLayerOnOff(&s.window, &m, 3, groupList, layerList);
    for (int g = 0; g < PL_GROUPS; ++g)
        EXPECT_EQ(s.window.pltGroupOn[g], g == 5 || g == 7) << "group " << g;
}

TEST(UserChartDetail, ContoursAndObstructionsFollowTheirGroups)
{
    // Layer 1: contours without VALDCO, of 0 m and of 5 m; layer 2:
    // obstructions of VALSOU 50.0 and 50.1 m (in hundredths).
    const std::vector<U8> bytes =
        buildChart({{37, {{DEPCNT, {}, kLine}, {DEPCNT, {{VALDCO, s32Of(0)}}, kLine}, {DEPCNT, {{VALDCO, s32Of(50)}}, kLine}}},
                    {94, {{OBSTRN, {{VALSOU, s32Of(5000)}}}, {OBSTRN, {{VALSOU, s32Of(5010)}}}}}});
    MAPCONTEXT2 m = openChart(bytes);
    Screen s;
    // Reads the feature afresh for each question and returns whether it is to be shown under the
    // window's current groups, which the caller sets first.
    auto verdict = [&](int layer, int feature, UCHAR code, PL_CHARTDETAIL detail) {
        auto r = readFeature(m, layer, feature);
        // Neither TRUE nor FALSE, so a verdict that was never written fails the comparisons with
        // the table.
        BOOL show = 2;
        ERRORCODE e = 0;
        auto run = [&] { e = pl_ProcessUserChartDetail(&m, &r->feature, code, detail, &s.window, &show); };
        EXPECT_TRUE(vc::completes(run));
        EXPECT_EQ(e, PL_OK);
        return show;
    };
    // group 1, group 4, group 20, then the verdicts: no VALDCO, zero
    // contour, 5 m contour, VALSOU 50.0, VALSOU 50.1.
    const struct {
        BOOL g1, g4, g20;
        // In the rows below, the contour without VALDCO is never shown and the 5 m contour is
        // shown in each. VALSOU 50.0 follows group 1; the zero contour and VALSOU 50.1 follow
        // groups 4 and 20, which are switched together.
        BOOL want[5];
    } cases[] = {
        {TRUE, TRUE, TRUE, {FALSE, TRUE, TRUE, TRUE, TRUE}},
        {FALSE, FALSE, FALSE, {FALSE, FALSE, TRUE, FALSE, FALSE}},
        {TRUE, FALSE, FALSE, {FALSE, FALSE, TRUE, TRUE, FALSE}},
        {FALSE, TRUE, TRUE, {FALSE, TRUE, TRUE, FALSE, TRUE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "groups 1/4/20 " << c.g1 << c.g4 << c.g20);
        // Clears all groups, so that only the three set next can affect the verdicts.
        for (BOOL& g : s.window.pltGroupOn)
            g = FALSE;
        s.window.pltGroupOn[1] = c.g1;
        s.window.pltGroupOn[4] = c.g4;
        s.window.pltGroupOn[20] = c.g20;
        EXPECT_EQ(verdict(1, 0, 37, PL_USER), c.want[0]);
        EXPECT_EQ(verdict(1, 1, 37, PL_USER), c.want[1]);
        EXPECT_EQ(verdict(1, 2, 37, PL_USER), c.want[2]);
        EXPECT_EQ(verdict(2, 0, 94, PL_USER), c.want[3]);
        EXPECT_EQ(verdict(2, 1, 94, PL_USER), c.want[4]);
        // Detailed charts show everything; standard is filtered as user.
        EXPECT_TRUE(verdict(1, 0, 37, PL_DETAILED));
        EXPECT_EQ(verdict(2, 1, 94, PL_STANDARD), c.want[4]);
    }
}

TEST(LayerLoop, CheckpointStopsBetweenFeaturesAndInsideAFill)
{
    Screen s;
    s.window.pCheckpointFunction = checkpoint;
    // Outlines only (area layer 10): the first feature is drawn, then the
    // answer after it stops the layer.
    {
        const std::vector<U8> bytes = buildChart({{10, {square(1100, 1100, 100), square(1400, 1100, 100)}}});
        MAPCONTEXT2 m = openChart(bytes);
        g_stop = TRUE;
        g_polls = 0;
        EXPECT_EQ(drawMap(s, m), PL_STOPPED);
        EXPECT_EQ(g_polls, 1);
        // The left edge of the first square is at 1100 - 1000 = 100 pixels, and 150 rows up is
        // halfway along it. Rows count from the top, hence H - 1 - 150 = 449. The second square's
        // edge, at 400, must still have the white background.
        EXPECT_EQ(s.at(100, Screen::H - 1 - 150), palette()[13]);
        EXPECT_EQ(s.at(400, Screen::H - 1 - 150), palette()[15]);
    }
    // An area layer: the fill asks first, and stops with its own error.
    {
        // The square covers pixels 0 to 600 both ways, so the bitmap's centre, checked below, lies
        // inside the fill.
        const std::vector<U8> bytes = buildChart({{62, {square(1000, 1000, 600)}}});
        MAPCONTEXT2 m = openChart(bytes);
        g_stop = TRUE;
        EXPECT_EQ(drawMap(s, m), GR_CANCELLED);
        g_stop = FALSE;
        g_polls = 0;
        // drawMap starts again from the first layer, so the map context left by the cancelled draw
        // can be used for a full one.
        EXPECT_EQ(drawMap(s, m), CH2_NO_MORE_LAYERS);
        EXPECT_GT(g_polls, 1);
        EXPECT_EQ(s.at(400, 300), palette()[3]);
    }
}

TEST(SymbolInstall, TablesAtTheirSlotsAndSizesNavigationSlotsLeftAlone)
{
    // What the navigation installs must survive, and pattern type 2 is not
    // installed.
    static const UCHAR navPattern[8] = {};
    static const UCHAR navBitmap[8] = {};
    static const UCHAR otherPattern[8] = {};
    GR_CONTEXT scratch{};
    gr_InitPattern(navPattern, 49, PIXELDIM{8, 8}, 8);
    gr_InitPattern(otherPattern, 2, PIXELDIM{8, 8}, 8);
    for (BMAPTYPE slot : {4, 5, 8, 9, 10, 11, 12})
        gr_InitBitmap(&scratch, navBitmap, slot, PIXELDIM{2, 2}, 2);
    ASSERT_EQ(plt_InstallPatternsAndBitmaps(), PL_OK);
    EXPECT_EQ(PatternInfo[49].ptr, navPattern);
    EXPECT_EQ(PatternInfo[2].ptr, otherPattern);
    for (BMAPTYPE slot : {4, 5, 8, 9, 10, 11, 12})
        EXPECT_EQ(BitmapInfo[slot].ptr, navBitmap) << "bitmap slot " << (int)slot;

    // slot, width, height, bytes per symbol, bytes per row
    const struct {
        int slot, w, h, bytes, row;
    } symbols[] = {
        {57, 18, 18, 216, 12}, {64, 21, 33, 396, 12}, {53, 32, 28, 448, 16}, {55, 29, 33, 528, 16},
        {56, 14, 12, 96, 8},   {60, 24, 15, 180, 12}, {59, 30, 29, 464, 16}, {58, 28, 21, 336, 16},
        {65, 23, 23, 276, 12}, {66, 20, 20, 240, 12},
    };
    // Symbols hold four bits a pixel with rows padded to a multiple of four bytes: 21 pixels need
    // 10.5 bytes, so a row takes 12, and 33 rows make 396.
    for (const auto& c : symbols) {
        SCOPED_TRACE(c.slot);
        const BITMAP_TABLE& t = BitmapInfo[c.slot];
        EXPECT_NE(t.ptr, nullptr);
        EXPECT_EQ(t.width, c.w);
        EXPECT_EQ(t.height, c.h);
        EXPECT_EQ(t.size, c.bytes);
        EXPECT_EQ(t.rowsize, c.row);
    }
    // type, side, bytes per pattern
    const struct {
        int type, side, bytes;
    } patterns[] = {{0, 8, 8}, {1, 16, 32}, {3, 64, 512}, {4, 104, 1352}, {5, 105, 1470}};
    // Patterns hold one bit a pixel with rows rounded up to whole bytes: 105 pixels take 14 bytes,
    // and 14 x 105 = 1470.
    for (const auto& c : patterns) {
        SCOPED_TRACE(c.type);
        EXPECT_NE(PatternInfo[c.type].ptr, nullptr);
        EXPECT_EQ(PatternInfo[c.type].width, c.side);
        EXPECT_EQ(PatternInfo[c.type].height, c.side);
        EXPECT_EQ(PatternInfo[c.type].size, c.bytes);
    }
    // The 8 x 8 table is also the dash table of lines.
    const UCHAR* dash = PatternInfo[0].ptr;
    const std::vector<std::vector<UCHAR>> rows = {
        {0xFF}, {0xAA}, {0x11}, {0xCC}, {0xF8}, {0xF0, 0, 0, 0, 0, 0, 0, 0}, {0xC0, 0, 0, 0, 0, 0, 0, 0},
        {0x80, 0, 0, 0, 0, 0, 0, 0}, {0x00}, {0x80, 0x00}, {0x80}, {0x88}, {0xA8}, {0x88, 0x44, 0x22, 0x11},
        {0x55, 0xAA}, {0x00}};
    // Each pattern fills eight bytes, and a shorter row above repeats to fill them. Byte 5 of
    // pattern 13 is dash[109] and must equal entry 5 % 4 = 1 of its row, 0x44.
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t b = 0; b < 8; ++b)
            EXPECT_EQ(dash[i * 8 + b], rows[i][b % rows[i].size()]) << "pattern " << i << " byte " << b;
    // Symbols are drawn on their transparent value 7.
    for (const auto& c : symbols)
        EXPECT_EQ(BitmapInfo[c.slot].ptr[0] & 0x0F, 7) << "slot " << c.slot;
}

TEST(LayerLoop, ZoomRangesCountFromTheOverviewLimitOn)
{
    // A line for zoom levels 6 and 7 only; the view is at zoom level 5.
    Feature seg = {COALNE, {}, kLine};
    seg.zoom = 0x67;
    const std::vector<U8> bytes = buildChart({{61, {seg}}});
    for (SINT scaling : {13, 14}) {
        SCOPED_TRACE(scaling);
        MAPCONTEXT2 m = openChart(bytes);
        // Both the scalings tried and the check on the pixels rest on this limit being 14, so
        // another value in the fixture stops the test here.
        ASSERT_EQ(m.sMapHeader.sEnvLim.iMaxOvz, 14);
        m.sMapZoom.iScaling = scaling;
        Screen s;
        EXPECT_EQ(drawMap(s, m), CH2_NO_MORE_LAYERS);
        // The coastline style uses colour 0, black on the white bitmap, so any such pixel means
        // the line was drawn. At scaling 13 it appears although level 5 is outside 6 to 7; at 14
        // the range applies and hides it.
        EXPECT_EQ(s.count(palette()[0]) > 0, scaling < 14);
    }
}
