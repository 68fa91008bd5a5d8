// Area styles: the safety shading of depth areas, the class and attribute
// rules with their appends, the land, vegetation and seabed tables, and the
// drawing of dredged areas and of layers the table leaves out.
#include "chart_sdk/presentation/tests/pl_fixture.h"

#include "chart_sdk/presentation/pl_area.h"

#include <tuple>

using namespace plt;

namespace {

// Feature class codes, the first value of a Feature. They are numbered apart from the attribute
// codes below: 120 is RESARE here and RESTRN there.
constexpr U8 DEPARE = 41, DRGARE = 46, SPLARE = 137, OBSTRN = 96, LNDRGN = 77, VEGATN = 155, SBDARE = 126,
             RESARE = 120, LNDARE = 74;
constexpr int CATOBS = 42, INFORM = 98, RESTRN = 120, CATREA = 52, CATLND = 37, CATVEG = 67, NATSUR = 108;

// Marks v as a direct RGB565 colour. A plain number in the tables below is a palette index
// instead, so 15 and rgb(15) are different colours and compare unequal.
WL_COLOR rgb(U32 v)
{
    return GR_DIRECT_COLOUR | v;
}

// One fill in plain ints, so that expected rows can be written as {colour, type, index} and whole
// lists compared with ==.
struct Fill {
    WL_COLOR colour;
    int type;
    int index;
    bool operator==(const Fill&) const = default;
};

// Copies the first NumOfAreas entries in drawing order. The comparisons are therefore sensitive to
// the order of appends as well as to their number, and ignore whatever lies behind the count.
std::vector<Fill> fillsOf(const AREA_LAYER_DATA& d)
{
    std::vector<Fill> out;
    for (int i = 0; i < d.NumOfAreas; ++i)
        out.push_back({d.AreaData[i].AreaColor, d.AreaData[i].AreaPttrnType, d.AreaData[i].AreaPttrnNdx});
    return out;
}

// Spells out the fills for a failure message, since the test framework has no printer for Fill.
std::string describe(const std::vector<Fill>& f)
{
    std::string s;
    for (const Fill& x : f)
        s += "{" + std::to_string(x.colour) + "," + std::to_string(x.type) + "," + std::to_string(x.index) + "} ";
    return s;
}

// The tests fill this by position, as in {0, PL_METERS, PL_DISPMODE_NIGHT}, so the order of the
// fields must stay. The defaults mean no safety shading, metres, day colours and seabed areas on.
struct Input {
    UCHAR safety = 0;
    PL_DEPTHUNIT unit = PL_METERS;
    PL_DISPLAYMODE mode = PL_DISPMODE_DAY;
    PL_TOGGLE seabed = PL_TOGGLE_ON;
};

// The style of the first feature of a one-layer chart.
AREA_LAYER_DATA styleOf(const Layer& layer, const Input& in = {}, const std::vector<Text>& texts = {})
{
    const std::vector<U8> bytes = buildChart({layer}, texts);
    MAPCONTEXT2 m = openChart(bytes);
    auto r = readFeature(m, 1);
    // Without texts psTexts stays null, so the styling also runs with no text resource at hand.
    std::unique_ptr<RESOURCECONTEXT2> rc = texts.empty() ? nullptr : loadTexts(m);
    PL_AREA_STYLE_INPUT si{};
    si.ucLayerCode = layer.code;
    // The limits and the unit are taken from the layer as read back from the chart bytes, not from
    // the Layer that described it.
    si.slLimitLower = r->layer.sLayerInformation.slLimitLower;
    si.slLimitUpper = r->layer.sLayerInformation.slLimitUpper;
    si.ucUnitOfMeasure = r->layer.ucUnitOfMeasure;
    si.ucSafetyContour = in.safety;
    si.DepthUnit = in.unit;
    si.DispMode = in.mode;
    si.SeabedAreaOn = in.seabed;
    si.psTexts = rc.get();
    AREA_LAYER_DATA d{};
    // Starts at 0, which is not PL_OK (0x80000000), so a call that never assigned a result would
    // fail the check below.
    ERRORCODE e = 0;
    auto run = [&] { e = pl_ProcessAreaData(&m, &r->feature, &si, &d); };
    // EXPECT rather than ASSERT: the ASSERT macros return without a value and cannot be used in a
    // function that returns a style.
    EXPECT_TRUE(vc::completes(run));
    EXPECT_EQ(e, PL_OK);
    return d;
}

// A depth layer with one feature and no attributes, so the fill depends on the limits, the unit,
// the class and the input. Unit 0, 1 and 2 stand for metres, feet and fathoms in the cases below.
Layer depthLayer(S32 lower, S32 upper, U16 unit = 0, U8 cls = DEPARE)
{
    Layer l;
    l.code = 38;
    l.unit = unit;
    l.lower = lower;
    l.upper = upper;
    l.features = {{cls}};
    return l;
}

} // namespace

TEST(AreaStyle, SafetyShadingColoursDepthAreasAgainstTheSafetyContour)
{
    constexpr S32 NONE = CH2_NO_DEPTH;
    // lower, upper (tenths of the layer unit), layer unit, safety, display
    // unit, expected fill colour (-1: the fill is dropped).
    const struct {
        // The safety contour is in whole display units and the limits in tenths, so 10 m is
        // compared as 100: 50..200 contains it, 120..200 lies beyond it and 50..80 stays below it.
        S32 lower, upper;
        U16 unit;
        UCHAR safety;
        PL_DEPTHUNIT display;
        int colour;
    } cases[] = {
        {0, 200, 0, 10, PL_METERS, 6},      // reaches the surface
        {50, 200, 0, 10, PL_METERS, 14},    // straddles the safety depth
        {120, 200, 0, 10, PL_METERS, -1},   // deeper than the safety depth
        {0, 200, 0, 0, PL_METERS, -1},      // no shading: deep water shows the background
        {-20, 0, 0, 0, PL_METERS, 2},       // drying, with or without shading
        {-20, 0, 0, 10, PL_METERS, 2},
        {NONE, 200, 0, 10, PL_METERS, 6},   // no shallower limit
        {50, NONE, 0, 10, PL_METERS, 6},    // no deeper limit
        {50, 80, 0, 10, PL_METERS, 6},      // wholly shallower
        // Feet: 10 m is 10 x 3359 / 1024 = 32 ft truncated, compared as 320 tenths.
        {319, 1000, 1, 10, PL_METERS, 14},
        {320, 1000, 1, 10, PL_METERS, -1},
        {325, 1000, 1, 10, PL_METERS, -1},
        // Fathoms shown in feet: 30 ft is 30 x 170 / 1024 = 4 fathoms.
        {39, 100, 2, 30, PL_FEET, 14},
        {40, 100, 2, 30, PL_FEET, -1},
    };
    for (const auto& c : cases) {
        // The cast to int matters: an unsigned char would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << c.lower << ".." << c.upper << " unit " << c.unit << " safety "
                                          << (int)c.safety);
        const AREA_LAYER_DATA d = styleOf(depthLayer(c.lower, c.upper, c.unit), {c.safety, c.display});
        // Dropping the last fill must also change the draw style, because nothing is left to draw
        // without a border.
        if (c.colour < 0) {
            EXPECT_EQ(d.NumOfAreas, 0);
            EXPECT_EQ(d.DrawStyle, PL_AREA_NOTHING);
        } else {
            // ASSERT guards the index below; it ends the whole test, so later cases are not run
            // after this failure.
            ASSERT_EQ(d.NumOfAreas, 1);
            EXPECT_EQ(d.AreaData[0].AreaColor, (WL_COLOR)c.colour);
            EXPECT_EQ(d.AreaData[0].AreaPttrnNdx, PL_SOLID_FILL);
            EXPECT_EQ(d.DrawStyle, PL_AREA_FILL);
        }
    }
}

TEST(AreaStyle, ClassRulesAndTheirAppends)
{
    // Text ids and their strings. 20 is all lower case and 21 all upper case, and both are
    // recognised; 23 has the words of 20 in mixed case and must not be.
    const std::vector<Text> texts = {{20, "flooded timber"}, {21, "SUBMERGED TIMBER"}, {22, "wreck remains"},
                                     {23, "Flooded Timber"}};
    // Category 6 plus a reference to text id. Both are needed for a timber pattern: the case
    // without a category uses text 20 as well and still gets the outline alone.
    auto obstruction = [](U16 text) {
        return Layer{94, {{OBSTRN, {{CATOBS, enumOf(6)}, {INFORM, textOf(text)}}}}};
    };
    const struct {
        const char* name;
        Layer layer;
        SINT style;
        // Fills in append order. In the first case the fill {13, 5, 10} comes first, then
        // restriction 7 adds {9, 5, 5} and restriction 3 adds {13, 5, 6}, following the order of
        // the list and not the size of the values.
        std::vector<Fill> fills;
        int borderColour; // -1: no border
        int borderType;
    } cases[] = {
        {"special area with restrictions 7 and 3",
         {14, {{SPLARE, {{RESTRN, listOf({7, 3})}}}}},
         PL_AREA_FILL_AND_BORDER,
         {{13, 5, 10}, {9, 5, 5}, {13, 5, 6}},
         10,
         4},
        {"flooded timber", obstruction(20), PL_AREA_FILL_AND_BORDER, {{0, 3, 1}}, 0, 2},
        {"submerged timber", obstruction(21), PL_AREA_FILL_AND_BORDER, {{0, 3, 2}}, 0, 2},
        {"other obstruction text: the dotted outline", obstruction(22), PL_AREA_BORDER, {}, 0, 2},
        {"timber in mixed case is another text", obstruction(23), PL_AREA_BORDER, {}, 0, 2},
        {"obstruction without a category", {94, {{OBSTRN, {{INFORM, textOf(20)}}}}}, PL_AREA_BORDER, {}, 0, 2},
        {"layer 158 keeps only its dashed outline", {158, {{LNDARE}}}, PL_AREA_BORDER, {}, 0, 4},
        {"a dredged area in the depth layer also gets a dashed border",
         depthLayer(50, 100, 0, DRGARE),
         PL_AREA_FILL_AND_BORDER,
         {{14, 1, 99}},
         0,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Safety 10 matters to the depth-layer case alone among these expectations: its limits
        // 50..100 meet the safety depth of 100 tenths exactly, and an upper limit equal to it
        // still gives colour 14, not the 6 of a wholly shallower area.
        const AREA_LAYER_DATA d = styleOf(c.layer, {10}, texts);
        EXPECT_EQ(d.DrawStyle, c.style);
        EXPECT_EQ(fillsOf(d), c.fills) << describe(fillsOf(d));
        if (c.borderColour < 0) {
            EXPECT_EQ(d.NumOfLines, 0);
        } else {
            ASSERT_EQ(d.NumOfLines, 1);
            EXPECT_EQ(d.BorderData[0].LineColor, (WL_COLOR)c.borderColour);
            EXPECT_EQ(d.BorderData[0].LineType, c.borderType);
            // Checked for the outlines in this table, whose width stays at 1; the land table below
            // has one of width 5.
            EXPECT_EQ(d.BorderData[0].PixelSize, 1);
        }
    }
}

TEST(AreaStyle, NightTurnsBlackBordersWhite)
{
    // The same obstruction outline has colour 0 by day, as the cases above show, and changes to
    // palette index 15 at night.
    const AREA_LAYER_DATA d = styleOf({94, {{OBSTRN}}}, {0, PL_METERS, PL_DISPMODE_NIGHT});
    ASSERT_EQ(d.NumOfLines, 1);
    EXPECT_EQ(d.BorderData[0].LineColor, 15u);
}

TEST(AreaStyle, AppendsPastTheTenthFillAreDropped)
{
    // Seven restriction appends and five reserve appends: twelve fills.
    const Layer l = {118,
                     {{RESARE, {{RESTRN, listOf({1, 3, 7, 11, 1, 3, 7})}, {CATREA, listOf({4, 14, 9, 5, 6})}}}}};
    // The style holds PL_MAX_STYLES, 10, fills. Seven restrictions take the first seven places,
    // repeated values included, since duplicates are not merged. Categories 4, 14 and 9 take the
    // last three as {13, 5, 9}, {13, 5, 8} and {13, 5, 7}; 5 and 6 find no room, and the fills
    // already stored stay as they are.
    const AREA_LAYER_DATA d = styleOf(l);
    const std::vector<Fill> want = {{13, 5, 3}, {13, 5, 6}, {9, 5, 5}, {13, 5, 4}, {13, 5, 3},
                                    {13, 5, 6}, {9, 5, 5},  {13, 5, 9}, {13, 5, 8}, {13, 5, 7}};
    EXPECT_EQ(fillsOf(d), want) << describe(fillsOf(d));
    EXPECT_EQ(d.DrawStyle, PL_AREA_FILL_AND_BORDER);
}

TEST(AreaStyle, LandRegionTable)
{
    const struct {
        // Values of the CATLND list. Some combinations have a row of their own, as {12, 2} does
        // with the look of 2 alone, while {2, 8} matches none and falls back to the table style
        // {3, 1, 99}, the same as no list at all.
        std::vector<U8> catlnd;
        std::vector<Fill> fills;
        int border; // RGB565 of a width-5 border, or -1
    } rows[] = {
        {{2}, {{rgb(0x07FF), 1, 99}, {rgb(0x8430), 5, 13}, {rgb(0x001F), 5, 14}}, -1},
        {{12}, {{rgb(0x07FF), 1, 99}, {rgb(0x8430), 5, 13}, {rgb(0x001F), 5, 14}}, -1},
        {{12, 2}, {{rgb(0x07FF), 1, 99}, {rgb(0x8430), 5, 13}, {rgb(0x001F), 5, 14}}, -1},
        {{8}, {{rgb(0x07FF), 1, 99}, {rgb(0x8400), 5, 15}, {rgb(0x8410), 5, 16}, {rgb(0x001F), 5, 17}}, -1},
        {{9}, {{3, 1, 99}}, -1}, // no vegetation category: the table style
        {{11}, {}, 0x2380},
        {{18}, {{rgb(0xC618), 1, 99}, {0, 5, 19}, {15, 5, 20}}, -1},
        {{20}, {{rgb(0xDEE0), 1, 99}, {rgb(0x8400), 5, 18}}, -1},
        {{21}, {{15, 1, 99}, {rgb(0xCE79), 4, 2}}, -1},
        {{2, 8}, {{3, 1, 99}}, -1},
        {{}, {{3, 1, 99}}, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "CATLND of " << r.catlnd.size() << " values, first "
                                          << (r.catlnd.empty() ? -1 : r.catlnd[0]));
        Feature f{LNDRGN};
        // An empty row leaves the attribute out altogether instead of storing a list of length 0.
        if (!r.catlnd.empty()) {
            // A list is stored as a count byte followed by its values: {12, 2} becomes the bytes
            // 2, 12, 2.
            std::vector<U8> v = {(U8)r.catlnd.size()};
            v.insert(v.end(), r.catlnd.begin(), r.catlnd.end());
            f.attrs = {{CATLND, v}};
        }
        const AREA_LAYER_DATA d = styleOf({62, {f}});
        EXPECT_EQ(fillsOf(d), r.fills) << describe(fillsOf(d));
        // Value 11 is the one row with a border: it has no fills, so the style must come out as
        // border only.
        if (r.border < 0) {
            EXPECT_EQ(d.NumOfLines, 0);
        } else {
            ASSERT_EQ(d.NumOfLines, 1);
            EXPECT_EQ(d.BorderData[0].LineColor, rgb((U32)r.border));
            EXPECT_EQ(d.BorderData[0].PixelSize, 5);
            EXPECT_EQ(d.DrawStyle, PL_AREA_BORDER);
        }
    }
}

TEST(AreaStyle, VegetationTable)
{
    // Looks shared by several categories, kept once so that the rows below show which values
    // belong together.
    const std::vector<Fill> grass = {{rgb(0xA7EE), 1, 99}};
    const std::vector<Fill> bush = {{rgb(0xD7EE), 1, 99}, {rgb(0x4E80), 5, 26}, {rgb(0x8400), 5, 27}};
    const std::vector<Fill> wood = {{rgb(0x65C0), 1, 99}, {rgb(0x0400), 5, 28}, {rgb(0x8400), 5, 29}};
    const std::vector<Fill> marsh = {{15, 1, 99}, {rgb(0x6DC8), 4, 0}};
    const struct {
        // Values of one group may be combined, as {2, 1} or {20, 4}, and keep that group's look.
        // {1, 4} mixes grass and bush and gets the general fill, the same as {3}.
        std::vector<U8> catveg;
        std::vector<Fill> fills;
    } rows[] = {
        {{1}, grass},
        {{2}, grass},
        {{2, 1}, grass},
        {{4}, bush},
        {{6}, bush},
        {{20}, bush},
        {{20, 4}, bush},
        {{5}, wood},
        {{14}, wood},
        {{15}, wood},
        {{5, 15}, wood},
        {{7}, marsh},
        {{21}, marsh},
        {{7, 21}, marsh},
        {{10}, {{rgb(0xEF70), 1, 99}, {rgb(0x7C10), 5, 30}, {rgb(0xEC70), 5, 31}}},
        {{11}, {{rgb(0x07FF), 1, 99}, {rgb(0x8400), 5, 32}, {rgb(0x001F), 5, 33}}},
        {{12}, {{rgb(0x2380), 1, 99}}},
        {{1, 4}, {{rgb(0x9F20), 1, 99}}},
        {{3}, {{rgb(0x9F20), 1, 99}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "CATVEG first " << (int)r.catveg[0] << " of " << r.catveg.size());
        // The count byte goes first, as for the land list.
        std::vector<U8> v = {(U8)r.catveg.size()};
        v.insert(v.end(), r.catveg.begin(), r.catveg.end());
        const AREA_LAYER_DATA d = styleOf({166, {{VEGATN, {{CATVEG, v}}}}});
        EXPECT_EQ(fillsOf(d), r.fills) << describe(fillsOf(d));
        EXPECT_EQ(d.NumOfLines, 0);
    }
}

TEST(AreaStyle, SeabedTableFollowsCreekBedsAndNatureOfSeabed)
{
    // The seabed fills differ in their middle colour alone; the first and third are the same in
    // each row.
    auto fills = [](WL_COLOR second) { return std::vector<Fill>{{11, 1, 9}, {second, 1, 10}, {15, 1, 11}}; };
    const std::vector<Fill> none;
    enum Outcome { NOTHING, FILLS, OUTLINE };
    // NATSUR, then the outcome for (creek, nature) = (off, off), (off, on),
    // (on, off), (on, on), and the second colour of the fills.
    const struct {
        U8 natsur;
        // Indexed by k below: bit 1 is the creek switch and bit 0 the nature switch, so o[2] is
        // creek on, nature off. Values 6 and 98 follow the creek switch, the other rows the nature
        // switch.
        Outcome o[4];
        WL_COLOR second;
    } rows[] = {
        {1, {NOTHING, FILLS, NOTHING, FILLS}, 10},
        {4, {NOTHING, FILLS, NOTHING, FILLS}, 11},
        {6, {NOTHING, NOTHING, FILLS, FILLS}, 9},
        {98, {NOTHING, NOTHING, FILLS, FILLS}, 9},
        {9, {NOTHING, FILLS, NOTHING, FILLS}, rgb(0x8400)},
        {3, {NOTHING, OUTLINE, NOTHING, OUTLINE}, 0},
    };
    for (const auto& r : rows) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(::testing::Message() << "NATSUR " << (int)r.natsur << " creek " << (k >> 1) << " nature "
                                              << (k & 1));
            // Both switches are library state outside the style input and last from one call to
            // the next, so they are set before each style is computed.
            pl_CreekBedsOn(k >> 1);
            pl_NatureOfSeabedOn(k & 1);
            const AREA_LAYER_DATA d = styleOf({86, {{SBDARE, {{NATSUR, listOf({r.natsur})}}}}});
            switch (r.o[k]) {
            case NOTHING:
                EXPECT_EQ(d.DrawStyle, PL_AREA_NOTHING);
                break;
            case FILLS:
                EXPECT_EQ(fillsOf(d), fills(r.second)) << describe(fillsOf(d));
                EXPECT_EQ(d.NumOfLines, 0);
                break;
            case OUTLINE:
                // For value 3 the nature switch brings out a dotted outline in place of fills, so
                // the row's second colour is unused.
                EXPECT_EQ(d.DrawStyle, PL_AREA_BORDER);
                EXPECT_EQ(d.BorderData[0].LineType, 2);
                break;
            }
        }
    }
    // With the seabed toggle off the table's dotted outline stays.
    pl_CreekBedsOn(TRUE);
    pl_NatureOfSeabedOn(TRUE);
    // With both switches on, value 1 would give fills, as its row above shows; the outline here
    // proves that the toggle in the input takes precedence over the switches.
    const AREA_LAYER_DATA off = styleOf({86, {{SBDARE, {{NATSUR, listOf({1})}}}}}, {0, PL_METERS, PL_DISPMODE_DAY,
                                                                                   PL_TOGGLE_OFF});
    EXPECT_EQ(off.DrawStyle, PL_AREA_BORDER);
    EXPECT_EQ(fillsOf(off), none);
    // The switch would otherwise stay on for tests that run later in this process.
    pl_NatureOfSeabedOn(FALSE);
}

// Drawing a layer: a dredged area is filled in its depth colour, never
// outlined, and tells the caller, also when later area layers have none; a
// layer the table leaves out reads nothing.
TEST(AreaLayer, DredgedAreaIsFilledNotOutlinedAndReported)
{
    Layer l = depthLayer(50, 100, 0, DRGARE);
    // A closed ring, the first point repeated at the end, 400 wide and 300 high.
    l.features[0].pts = {{1100, 1100}, {1500, 1100}, {1500, 1400}, {1100, 1400}, {1100, 1100}};
    // A second area layer without a dredged area: it would clear bDrgAreaFound if the flag were
    // set anew for each layer.
    Layer land{62, {{LNDARE}}};
    land.features[0].pts = {{1600, 1100}, {1700, 1100}, {1700, 1200}, {1600, 1200}, {1600, 1100}};
    const std::vector<U8> bytes = buildChart({l, land});
    MAPCONTEXT2 m = openChart(bytes);
    Screen s;
    // With limits 50..100 and a safety depth of 100 tenths, the area is filled in colour 14.
    s.settings.ucSafetyContour = 10;
    PL_DRAW_FLAGS flags{};
    EXPECT_EQ(drawMap(s, m, &flags), CH2_NO_MORE_LAYERS);
    EXPECT_TRUE(flags.bDrgAreaFound);
    // 400 x 300 gives 120000 pixels; the tolerance of 800 leaves room for how the edge pixels are
    // counted.
    EXPECT_NEAR((double)s.count(palette()[14]), 400.0 * 300.0, 800.0);
    // Some land pixels prove that the second layer was really drawn, without which the flag check
    // above would show little.
    EXPECT_GT(s.count(palette()[3]), 0u);
    // The style of a dredged area has a dashed border in colour 0, so not one such pixel means the
    // drawer left the border out.
    EXPECT_EQ(s.count(palette()[0]), 0u);
}

TEST(AreaLayer, LayerWithoutStyleReadsNoFeature)
{
    // Area layer 54 (id 52) is left out by the table: even a feature whose
    // geometry lies beyond the file is never reached.
    Layer l{54, {{LNDARE}}};
    const std::vector<U8> bytes = buildChart({l});
    MAPCONTEXT2 m = openChart(bytes);
    LAYERCONTEXT2 layer{};
    ASSERT_EQ(ch2_GetLayer(&m, &layer, 1), CH2_OK);
    // Following this address would fail, so PL_OK below shows that the features were not touched.
    layer.sLayerInformation.ulAddressOfFirstFeatureRecord = 0x7FFFFF00;
    Screen s;
    BOOL dredged = TRUE;
    ERRORCODE e = 0;
    auto run = [&] { e = pltr_DrawAreaLayer(&s.window, &s.settings, &m, &layer, &dredged); };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(e, PL_OK);
    // The layer is still in the state of a layer just selected, with no feature taken from it.
    EXPECT_EQ(layer.usCurrentState, LAYERSTATE_LAYERSPECIFIED2);
    // The whole bitmap still has its background colour.
    EXPECT_EQ(s.count(0xFFFF), (size_t)Screen::W * Screen::H);
}

TEST(AreaLayer, DredgedOutlinesAlone)
{
    Layer l = depthLayer(50, 100, 0, DEPARE);
    Feature channel{DRGARE};
    channel.pts = {{1100, 1100}, {1500, 1100}, {1500, 1400}, {1100, 1400}, {1100, 1100}};
    // The layer holds a plain depth area first and the channel second, so the drawer has to pass
    // over the first to reach the one it outlines.
    l.features.push_back(channel);
    const std::vector<U8> bytes = buildChart({{61, {}}, l});
    MAPCONTEXT2 m = openChart(bytes);
    Screen s;
    s.settings.ucSafetyContour = 10;
    BOOL none = FALSE;
    std::vector<ERRORCODE> results;
    auto run = [&] {
        // The first call passes 1 to begin at the first layer, the next passes 0 to go on from
        // there. With the call after the loop that makes three, one for each of the two layers and
        // one past the end.
        for (SINT first = 1; first >= 0 && results.size() < 4; --first)
            results.push_back(pltr_DrawDrgArea(&s.window, &m, &s.settings, first, &none));
        results.push_back(pltr_DrawDrgArea(&s.window, &m, &s.settings, 0, &none));
    };
    ASSERT_TRUE(vc::completes(run));
    // The line layer, the depth layer to its end, then no layer.
    EXPECT_EQ(results, (std::vector<ERRORCODE>{PL_OK, CH2_NO_MORE_FEATURES, CH2_NO_MORE_LAYERS}));
    // Started as FALSE and must be TRUE once the layers have run out.
    EXPECT_TRUE(none);
    // The channel's dashed outline, and no fill of either area.
    EXPECT_GT(s.count(palette()[0]), 400u);
    // The outline is 2 x (400 + 300) = 1400 pixels long. A solid line would come to about that
    // many, so the upper bound proves gaps; a dash with five of eight bits set, such as 0xF8,
    // gives about 875.
    EXPECT_LT(s.count(palette()[0]), 1400u);
    // 14 and 6 are the colours safety shading could give these areas, so neither may appear.
    EXPECT_EQ(s.count(palette()[14]), 0u);
    EXPECT_EQ(s.count(palette()[6]), 0u);
}
