// The label pass of lake-chart views and the label files it reads: depth
// labels built from character records and decluttered, symbols, chart
// texts, lake and city names by scale and population, labelled symbols with
// shields, the names buffer, record decoding, objlst.txt, damaged files, an
// abort in the pass, and a golden picture of a turned view.
#include "lake_depth_fixture.h"

#include "lake_chart/cl_render.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fs.h"
#include "lake_chart/label_files.h"
#include "lake_chart/label_pass.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/palette.h"
#include "lake_chart/render_image.h"

#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {

// One call of the label trace. The tests index these entries, so their order in the vector, which
// is the order of the calls, matters.
struct Drawn {
    std::string what;
    int isBitmap;
    S32 x, y;
    int angle, size;
    U32 colour, halo;
};

// Has the signature ClSetLabelTrace takes. The user pointer must be the std::vector<Drawn> given
// along with it, because the cast cannot check that.
void record(void* user, const char* what, int isBitmap, S32 x, S32 y, int angle, int size, U32 colour, U32 halo)
{
    static_cast<std::vector<Drawn>*>(user)->push_back(Drawn{what, isBitmap, x, y, angle, size, colour, halo});
}

// Easting and northing in metres from which the test objects are placed; pass() looks at the point
// 1024 m east and north of it unless told otherwise.
constexpr S32 kE = 400000, kN = 5000000;

// The fixture lake with a wide label grid (9: 10 x 10 cells of 4048 m from
// 380000 E, 4980000 N) that its label and name files use.
vt::lake::Card labelLake()
{
    vt::lake::Card c = fixtureLake();
    // Ten cells of 4048 m span 40480 m, hence the far corner 420480 E, 5020480 N. kE lies 20000 m
    // from the west edge, in cell 4 (from 396192), and the next cell starts at 400240, so objects
    // near kE fall on both sides of a cell border.
    c.grids.insert(c.grids.begin(), vt::lake::Grid{9, 380000, 4980000, 420480, 5020480, 4048, 4048, 10, 10, 16.0,
                                                    false});
    c.labelGrid = 9;
    c.indexes[-2] = {{380000, 4980000, 420480, 5020480}};
    return c;
}

// Holds what a label test shares: the open instance, a heap of its own, the pass context and the
// list of traced draws. A test calls open() before pass(), and texts() and bitmaps() then read
// what the last pass left in drawn.
struct LakeLabels : LakeCardTest {
    ClInstanceHandle h = nullptr;
    // 12 MiB owned by the fixture object, so the memory is still there when TearDown lets go of
    // the symbol bitmap and the instance.
    std::vector<U8> bigHeap = std::vector<U8>(12u << 20);
    std::vector<U8> pixels;
    std::vector<Drawn> drawn;
    LabelPassContext ctx{};

    void SetUp() override
    {
        LakeCardTest::SetUp();
        ClReleaseHeap(nullptr);
        ClMallocTestReset();
        ASSERT_EQ(ClSetHeap(bigHeap.data(), (U32)bigHeap.size()), 1);
    }
    void TearDown() override
    {
        // Also runs for tests that never call pass(); the symbol is then still the zeroed one from
        // ctx{}.
        BmDestroy(&ctx.symbol);
        // h stays null in a test that opens no chart, such as the one for the names buffer.
        if (h != nullptr)
            ClDestroyInstance(h);
        LakeCardTest::TearDown();
    }
    // ASSERT_NE needs a function returning void and leaves only this function, so a caller sees a
    // failed open as h still being null.
    void open(const vt::lake::Card& c)
    {
        write(c);
        h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
    }
    // Runs the pass over an 800 x 600 view at the centre, recording what it
    // draws.
    int pass(double metresPerPixel, S32 x = kE + 1024, S32 y = kN + 1024, CL_ABORT_FN* stop = nullptr,
             void* user = nullptr)
    {
        // Each pass starts with an empty list, so a test can run several scales in a row and
        // compare each one alone.
        drawn.clear();
        pixels.assign(800u * 600u, 0);
        // Must come before ctx is reset, which would overwrite the previous pass's symbol bitmap
        // while it still had to be released.
        BmDestroy(&ctx.symbol);
        ctx = LabelPassContext{};
        ctx.hInstance = h;
        ctx.view.iWidth = 800;
        ctx.view.iHeight = 600;
        ctx.view.pData = pixels.data();
        ctx.centreX = x;
        ctx.centreY = y;
        ctx.metersPerPixel = metresPerPixel;
        BmInit(&ctx.symbol);
        DisplayContourText = 1;
        ClSetLabelTrace(record, &drawn);
        const int r = DORRIMPostRotationProcessing(&ctx, 800, 600, x, y, metresPerPixel, 1, stop, user);
        // The trace is global and points at this fixture's vector, so it is taken off again before
        // the fixture can go away.
        ClSetLabelTrace(nullptr, nullptr);
        return r;
    }
    // The texts of the last pass in the order they were drawn, without the bitmaps between them.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (const Drawn& d : drawn)
            if (!d.isBitmap)
                t.push_back(d.what);
        return t;
    }
    std::vector<std::string> bitmaps() const
    {
        std::vector<std::string> t;
        // Keeps the part after the last slash, so a/mn7.bmp gives mn7.bmp. With no slash rfind
        // gives npos, and npos + 1 is 0, which keeps the whole name.
        for (const Drawn& d : drawn)
            if (d.isBitmap)
                t.push_back(d.what.substr(d.what.rfind('/') + 1));
        return t;
    }
};

vt::lake::DepthLabel depthLabel(S32 x, S32 y, const std::string& text)
{
    vt::lake::DepthLabel l;
    l.x = x;
    l.y = y;
    l.text = text;
    return l;
}

// Eight labels go in and five come out. "12!" draws as a second 12, "!13" is dropped beside 13
// because its mark is in front, and neither "0" nor "12345" is drawn.
TEST_F(LakeLabels, DepthLabelsFromTheirCharacterRecords)
{
    vt::lake::Card c = labelLake();
    // A label far from the others, then pairs of equal labels 20 m apart
    // (the declutter keeps 600 m between equal values at 2 m/px): the second
    // of a pair draws only when a '!' ends it.
    c.depthLabels = {
        depthLabel(kE + 100, kN + 100, "7"),    depthLabel(kE + 600, kN + 100, "12"),
        depthLabel(kE + 620, kN + 100, "12!"),  depthLabel(kE + 1100, kN + 100, "13"),
        depthLabel(kE + 1120, kN + 100, "!13"), depthLabel(kE + 100, kN + 600, "0"),
        depthLabel(kE + 600, kN + 600, "12345"), depthLabel(kE + 1100, kN + 600, "5"),
    };
    // 1000 + 1800 = 2800, half a turn in tenths of a degree.
    c.depthLabels[0].angle = 1000; // turned upright: 2800
    open(c);
    ASSERT_EQ(pass(2.0, kE + 600, kN + 350), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"7", "12", "12", "13", "5"}));
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].angle, 2800);
    // Position: the label's cell corner plus its fractions (10 m steps of
    // the 4048 m cell).
    EXPECT_NEAR(drawn[0].x, kE + 100, 5);
    // The tolerance of 5 m is half of a 10 m step, the most that rounding to the nearest step can
    // move a label.
    EXPECT_NEAR(drawn[0].y, kN + 100, 5);
    EXPECT_EQ(drawn[0].colour, 0u) << "black text";
    EXPECT_NE(drawn[0].halo, 0u) << "a halo of its depth's colour";

    // Depth offset -12 hides 12 (value 0) and 7, and leaves 13 as 1.
    DepthOffset = -12;
    ASSERT_EQ(pass(2.0, kE + 600, kN + 350), 1);
    // 13 - 12 = 1 is the one value left above zero; the label 5 would be -7, and both 12s come to
    // 0.
    EXPECT_EQ(texts(), (std::vector<std::string>{"1"}));
    // The offset is a global, so it goes back to 0 before the next pass and the next test.
    DepthOffset = 0;
    // Above the depth-label scale nothing of them draws.
    ASSERT_EQ(pass(5.0, kE + 600, kN + 350), 1);
    EXPECT_TRUE(texts().empty());
}

// Calls DisplayTextChar directly instead of running a pass, so the instance, the trace and the
// render image that pass() or the renderer would provide are set up by hand here.
TEST_F(LakeLabels, MetricLabelsInQuartersAndHazardHalo)
{
    open(labelLake());
    ctx.hInstance = h;
    ClSetLabelTrace(record, &drawn);
    SetRenderImage(800, 600, 1.0, kE + 1024, kN + 1024);
    isMetricEncoded = 1;
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {{"48", "12"}, {"49", "12.25"}, {"50", "12.5"}, {"51", "12.75"}, {"4", "1"}};
    // With metric encoding on, the value counts quarters: 49 / 4 = 12.25, while 48 / 4 = 12 is
    // shown without decimals. These five calls fill drawn[0] to drawn[4].
    for (const auto& k : cases)
        DisplayTextChar(&ctx, k.value, (int)strlen(k.value), kE + 1024, kN + 1024, 0, 12, 1);
    // Turned off before the hazard case, so that "9" is taken as 9 and not as 9 / 4; it is then
    // less than the hazard depth of 10.
    isMetricEncoded = 0;
    ShowHazardAreas = 1;
    HazardDepth = 10;
    DisplayTextChar(&ctx, "9", 1, kE + 1024, kN + 1024, 0, 12, 1);
    ShowHazardAreas = 0;
    ClSetLabelTrace(nullptr, nullptr);
    ASSERT_EQ(drawn.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(drawn[i].what, cases[i].shown) << cases[i].value;
    // Red 236, green 0 and blue 5 make 0x0500EC, with red in the lowest byte.
    EXPECT_EQ(drawn[5].halo, 236u | 0u << 8 | 5u << 16) << "the hazard colour as red | green << 8 | blue << 16";
}

// RoomForNameOnScreen returns 1 only when a name takes a new slot. Losing to a stored name and
// replacing one both give 0, so the test looks into the buffer to tell them apart.
TEST_F(LakeLabels, NamesBufferKeepsTheFirstOrTheHigherPriority)
{
    // Must not exceed the size of the vector below, since the buffer is handed over as a bare
    // pointer.
    MaxNamesOnScreen = 3;
    std::vector<NameOnScreen> buffer(3);
    NamesOnScreenBuffer = buffer.data();
    nNamesOnScreen = 0;
    MinDistBetweenShields = 40;
    // Boxes are left, bottom, right, top in metres. The second one touches the first only in the
    // corner 100, 20, which already counts as an overlap.
    const S32 a[4] = {0, 0, 100, 20}, overlapping[4] = {100, 20, 150, 40}, apart[4] = {210, 0, 310, 20},
              far[4] = {400, 0, 500, 20}, farther[4] = {800, 0, 900, 20};
    EXPECT_EQ(RoomForNameOnScreen("Dock", 4, 0, 5, 14, 1, 2, a), 1);
    EXPECT_EQ(RoomForNameOnScreen("Ramp", 4, 0, 5, 14, 1, 2, overlapping), 0) << "edges touch: equal priority loses";
    EXPECT_STREQ(buffer[0].text, "Dock");
    // Priority 9 beats the stored 5, so Ramp overwrites Dock in slot 0. No slot is added and the
    // result is still 0.
    EXPECT_EQ(RoomForNameOnScreen("Ramp", 4, 0, 9, 14, 1, 2, overlapping), 0);
    EXPECT_STREQ(buffer[0].text, "Ramp") << "a higher priority takes the place";
    EXPECT_EQ(buffer[0].box[0], 100);
    // The same name 60 m away is dropped: grown by 40 the boxes meet.
    EXPECT_EQ(RoomForNameOnScreen("Ramp", 4, 0, 0, 14, 1, 2, apart), 0);
    // The third argument is the shield number. With 7 in place of 0 it is no longer the same name,
    // so the spacing of 40 does not apply and slot 1 is filled.
    EXPECT_EQ(RoomForNameOnScreen("Ramp", 4, 7, 0, 14, 1, 2, apart), 1) << "another shield";
    // A long text is cut to 67 characters; a full buffer takes no more.
    const std::string longName(90, 'x');
    EXPECT_EQ(RoomForNameOnScreen(longName.c_str(), 90, 0, 0, 14, 1, 2, far), 1);
    EXPECT_EQ(strlen(buffer[2].text), 67u);
    // This box starts 300 m beyond the last one and meets none of the stored boxes, so the refusal
    // can only come from the three slots being taken.
    EXPECT_EQ(RoomForNameOnScreen("Isle", 4, 0, 0, 14, 1, 2, farther), 0);
    // The global would otherwise point into the local vector after the test has ended.
    NamesOnScreenBuffer = nullptr;
    nNamesOnScreen = 0;
}

// Runs one card at four scales, two of them just around the limit of 10 m/px, and reads from the
// drawn lists which kinds take part at each.
TEST_F(LakeLabels, EachKindWithinItsScales)
{
    vt::lake::Card c = labelLake();
    // Far apart so that no two boxes meet even at 60 m/px.
    vt::lake::PointObject symbol;
    symbol.x = kE + 1000, symbol.y = kN + 1000, symbol.value = 7;
    vt::lake::PointObject text;
    const S32 cx = kE + 1024, cy = kN + 1024;
    text.x = cx - 3000, text.y = cy + 1000, text.text = "Dock";
    c.points = {symbol, text};
    auto name = [](S32 x, S32 y, S32 population, S16 type, const char* n) {
        vt::lake::PlaceName p;
        p.x = x, p.y = y, p.population = population, p.type = type, p.code = "07", p.name = n;
        return p;
    };
    // Each pair lies one step either side of a population limit: lakes (type 2) with 13 and 14,
    // cities (type 1) with 1 and 2. At 60 m/px the 6000 m between neighbours are still 100 pixels.
    c.names = {name(cx - 3000, cy - 3000, 13, 2, "Low"), name(cx + 3000, cy - 3000, 14, 2, "High"),
               name(cx - 3000, cy + 3000, 1, 1, "Hamlet"), name(cx + 3000, cy + 3000, 2, 1, "Town")};
    c.symbols = {7};
    open(c);
    ASSERT_EQ(pass(9.9), 1);
    // The number in the bitmap's name is the object's value, here 7.
    EXPECT_EQ(bitmaps(), (std::vector<std::string>{"mn7.bmp"}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Dock"}));
    ASSERT_EQ(pass(10.0), 1);
    EXPECT_TRUE(bitmaps().empty()) << "symbols below 10 m/px only";
    EXPECT_EQ(texts(), (std::vector<std::string>{"Dock"})) << "lake names above 10 only, cities above 20";
    // Half the view's height is 300 x 10.5 = 3150 m, so the names 3000 m north and south of the
    // centre are inside it.
    ASSERT_EQ(pass(10.5), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Dock", "Low", "High"})) << "names by population, both pass";
    ASSERT_EQ(pass(60.0), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"High", "Town"})) << "lakes need 14, cities 2";
    for (const Drawn& d : drawn)
        if (d.what == "High") {
            EXPECT_EQ(d.size, LakeTextSize);
            EXPECT_EQ(d.colour, LakeTextColor);
            EXPECT_EQ(d.halo, 0xFFFFFFu);
        }
}

TEST_F(LakeLabels, ShieldsAndTheirTexts)
{
    vt::lake::Card c = labelLake();
    auto shield = [](S32 grid, S32 x, S32 y, S16 n, const char* t) {
        vt::lake::LabelledSymbol l;
        l.gridId = grid, l.x = x, l.y = y, l.shield = n, l.text = t;
        return l;
    };
    // The shield number and the length of its text choose the bitmap: two characters give the
    // ending a, three give b. Thus 5001 with "12" is sh5001a.bmp and 5002 with "123" is
    // sh5002b.bmp.
    c.labelledSymbols = {shield(12, kE + 400, kN + 400, 5001, "12"), shield(12, kE + 1600, kN + 400, 5002, "123"),
                         shield(12, kE + 400, kN + 1600, 30, "44"), shield(11, kE + 1000, kN + 1000, 31, "99")};
    open(c);
    ASSERT_EQ(pass(2.0), 1); // grid 12 (2 m/px) holds the shields for 2 m/px
    EXPECT_EQ(bitmaps(), (std::vector<std::string>{"sh5001a.bmp", "sh5002b.bmp", "sh30a.bmp"}));
    ASSERT_EQ(texts(), (std::vector<std::string>{"12", "123", "44"}));
    // Each shield draws its bitmap and then its text, so the texts of the three shields are at 1,
    // 3 and 5.
    EXPECT_EQ(drawn[1].colour, 0xFFFFFFu);
    EXPECT_EQ(drawn[1].halo, 0u) << "5001: white without halo";
    EXPECT_EQ(drawn[3].colour, ChartTextColor);
    EXPECT_EQ(drawn[3].halo, 0u) << "5002: no halo";
    EXPECT_EQ(drawn[5].halo, 0xFFFFFFu);
    // Shields belong to one grid, so going from 2 to 4 m/px swaps the three of grid 12 for the
    // single one of grid 11.
    ASSERT_EQ(pass(4.0), 1); // grid 11 at 4 m/px
    EXPECT_EQ(texts(), (std::vector<std::string>{"99"}));
}

TEST_F(LakeLabels, TextsInlineOrFromTextBin)
{
    vt::lake::Card c = labelLake();
    vt::lake::PointObject p;
    p.x = kE + 500, p.y = kN + 500, p.text = "Inline";
    vt::lake::PointObject q;
    // Has no text of its own; the extended flag 1 sends the reader to text.bin under the id 42.
    // The entry 41 is there to show that the id must match exactly.
    q.x = kE + 600, q.y = kN + 600, q.id = 42, q.extended = 1;
    vt::lake::PointObject s;
    s.x = kE + 700, s.y = kN + 700, s.value = -5001, s.text = "";
    c.points = {p, q, s};
    c.texts[42] = "Fuel dock";
    c.texts[41] = "Other";
    c.objectNames = "|12,Dock\r\n|3,Ramp\r\n";
    open(c);
    SetRenderImage(800, 600, 1.0, kE + 1024, kN + 1024);
    // Lists the objects of one kind within 2000 m as value and text. The text is taken by its
    // length, not up to a terminator, and copied before cl_free gives the object back. The state
    // is ended once the objects run out.
    auto all = [&](int kind) {
        std::vector<std::pair<int, std::string>> out;
        EnumState* st = nullptr;
        if (!DORRIMBeginEnumObjects(kE + 1024, kN + 1024, 2000, 1.0, kind, &st))
            return out;
        EnumObject* o = nullptr;
        while (DORRIMEnumNextObject(st, &o)) {
            out.push_back({o->value, std::string(o->text, (size_t)o->length)});
            cl_free(o);
        }
        DORRIMEndEnumObjects(st);
        return out;
    };
    WantExtendedText = 1;
    using V = std::vector<std::pair<int, std::string>>;
    // The point with value -5001 is missing here, because it counts as a labelled symbol and not
    // as a text.
    EXPECT_EQ(all(4), (V{{0, "Inline"}, {0, "Fuel dock"}}));
    WantExtendedText = 0;
    // The second object is still reported, only with a text of length 0.
    EXPECT_EQ(all(4), (V{{0, "Inline"}, {0, ""}})) << "text.bin only when wanted";
    EXPECT_EQ(all(13), V{}) << "labelled symbols are in their grid's own file";
    EXPECT_EQ(all(-3), V{});
    char name[80];
    EXPECT_EQ(DORRIMGetObjectNameFromID(12, name, sizeof name), 1);
    EXPECT_STREQ(name, "Dock");
    EXPECT_EQ(DORRIMGetObjectNameFromID(1, name, sizeof name), 0) << "\"|1,\" is not in \"|12,\"";
    // A buffer of 3 holds two characters and the terminating zero.
    EXPECT_EQ(DORRIMGetObjectNameFromID(3, name, 3), 1);
    EXPECT_STREQ(name, "Ra") << "cut to the caller's buffer";

    // Decoding: -5001 without text is a labelled symbol 5001.
    U8 rec[CL_POINTREC_BYTES] = {};
    // The value is stored low byte first in two's complement: -5001 is 0xEC77, so rec[4] is 0x77
    // and rec[5] is 0xEC. Decoding drops the sign, which only marks the type.
    rec[4] = (U8)(-5001 & 0xFF);
    rec[5] = (U8)((-5001 >> 8) & 0xFF);
    PointRec d;
    DecodePointRec(&d, rec);
    EXPECT_EQ(d.type, 13);
    EXPECT_EQ(d.value, 5001);
    // From here the value is 0 and only the flag in rec[6] differs, so the flag alone decides
    // between text and symbol.
    rec[4] = rec[5] = 0;
    rec[6] = 1;
    DecodePointRec(&d, rec);
    EXPECT_EQ(d.type, 4) << "extended flag 1";
    rec[6] = 2;
    DecodePointRec(&d, rec);
    EXPECT_EQ(d.type, 3) << "extended flag 2 stays a symbol";
}

// Compares kind -3, symbols without texts, with kind 3 by counting opened files. The symbol does
// have a text in text.bin, so an empty text for -3 shows that the file was not asked.
TEST_F(LakeLabels, SymbolsWithoutTextsNeverOpenTextBin)
{
    vt::lake::Card c = labelLake();
    vt::lake::PointObject p;
    p.x = kE + 500, p.y = kN + 500, p.value = 3, p.id = 42, p.extended = 2;
    c.points = {p};
    c.texts[42] = "Buoy";
    open(c);
    SetRenderImage(800, 600, 1.0, kE + 1024, kN + 1024);
    WantExtendedText = 1;
    for (int kind : {-3, 3}) {
        // Clears the counters in each round, so that numopen covers one enumeration only: one file
        // for -3, and text.bin as the second for 3.
        db_ResetStats();
        EnumState* st = nullptr;
        ASSERT_EQ(DORRIMBeginEnumObjects(kE + 1024, kN + 1024, 2000, 1.0, kind, &st), 1);
        EnumObject* o = nullptr;
        ASSERT_EQ(DORRIMEnumNextObject(st, &o), 1);
        EXPECT_EQ(o->value, 3);
        EXPECT_EQ(std::string(o->text, (size_t)o->length), kind < 0 ? "" : "Buoy");
        cl_free(o);
        EXPECT_EQ(DORRIMEnumNextObject(st, &o), 0);
        DORRIMEndEnumObjects(st);
        EXPECT_EQ(g_dbStats.numopen, kind < 0 ? 1 : 2) << "kind " << kind;
    }
}

// Objects of every kind near the middle of the label lake; points sit on
// whole 1/1000ths of the label grid's 4048 m cells (steps of 506 m from the
// cell's corner at 400240 E, 5000240 N), so they read back exactly.
vt::lake::Card everyKindLake()
{
    vt::lake::Card c = labelLake();
    vt::lake::PointObject buoy;
    // 506 m is an eighth of the 4048 m cell, or 125 thousandths. The buoy is therefore at exactly
    // 400746 E, 5001252 N, the numbers the navaid test expects.
    buoy.x = 400240 + 506, buoy.y = 5000240 + 2 * 506, buoy.value = 7;
    vt::lake::PointObject light; // a symbol whose text is in text.bin
    light.x = 400240 + 2 * 506, light.y = 5000240 + 506, light.value = 12, light.id = 42, light.extended = 2;
    vt::lake::PointObject dock; // a text object
    // Has the same value 7 as the buoy, but its text makes it a text object, so it must not turn
    // up among the symbols.
    dock.x = 400240 + 506, dock.y = 5000240 + 506, dock.value = 7, dock.text = "Dock";
    c.points = {buoy, light, dock};
    c.texts[42] = "Light";
    vt::lake::LabelledSymbol shield;
    shield.gridId = 12, shield.x = kE + 400, shield.y = kN + 400, shield.shield = 30, shield.text = "44";
    c.labelledSymbols = {shield};
    vt::lake::PlaceName lake;
    lake.x = kE + 900, lake.y = kN + 900, lake.population = 5, lake.code = "01", lake.name = "Pike Lake";
    // A copy of the lake, so both names share place, population and code, and differ in type and
    // name only.
    vt::lake::PlaceName town = lake;
    town.type = 1, town.name = "Town";
    c.names = {lake, town};
    return c;
}

TEST_F(LakeLabels, NavaidDataOnlyForSymbols)
{
    open(everyKindLake());
    SetRenderImage(800, 600, 2.0, kE + 1024, kN + 1024);
    WantExtendedText = 1;
    using Navaid = std::array<S32, 4>; // result, x, y, symbol number
    // The -1 entries show whether the call wrote anything; together with the result 0 they mean an
    // object that was refused and left the outputs alone.
    const Navaid untouched{0, -1, -1, -1};
    const struct {
        int kind;
        std::vector<Navaid> expected;
    } cases[] = {
        {3, {{1, 400746, 5001252, 7}, {1, 401252, 5000746, 12}}},
        {-3, {{1, 400746, 5001252, 7}, {1, 401252, 5000746, 12}}}, // the same symbols without texts
        {4, {untouched}},                                          // a text object
        {13, {untouched}},                                         // a shield
        {11, {untouched}},                                         // a city
        {12, {untouched}},                                         // a lake name
    };
    for (const auto& c : cases) {
        std::vector<Navaid> got;
        EnumState* st = nullptr;
        ASSERT_EQ(DORRIMBeginEnumObjects(kE + 1024, kN + 1024, 2000, 2.0, c.kind, &st), 1) << "kind " << c.kind;
        EnumObject* o = nullptr;
        // Lake and city names (12 and 11) have their own step function; the other kinds use the
        // one for objects. Whichever is used, the object is released in the loop.
        while (c.kind > 10 && c.kind < 13 ? DORRIMEnumNextName(st, &o) : DORRIMEnumNextObject(st, &o)) {
            Navaid n = untouched;
            n[0] = DORRIMGetNavaidData(o, &n[1], &n[2], &n[3]);
            got.push_back(n);
            cl_free(o);
        }
        DORRIMEndEnumObjects(st);
        EXPECT_EQ(got, c.expected) << "kind " << c.kind;
    }
    S32 x = -1, y = -1, value = -1;
    EXPECT_EQ(DORRIMGetNavaidData(nullptr, &x, &y, &value), 0);
    EXPECT_EQ(x + y + value, -3) << "nothing written for no object";
    WantExtendedText = 0;
}

TEST_F(LakeLabels, HighwayShieldDataAnswersOneAndTouchesNothing)
{
    open(everyKindLake());
    SetRenderImage(800, 600, 2.0, kE + 1024, kN + 1024);
    // Asked with no enumeration, between a shield enumeration's begin and
    // its object, and with the object in hand: always 1, and the shield
    // comes out whole with the heap as it was.
    EnumState* st = nullptr;
    EnumObject* o = nullptr;
    const struct {
        const char* when;
        // Returns void because ASSERT_EQ inside a lambda needs that.
        std::function<void()> step;
    } cases[] = {
        {"before", [] {}},
        {"after begin", [&] { ASSERT_EQ(DORRIMBeginEnumObjects(kE + 1024, kN + 1024, 2000, 2.0, 13, &st), 1); }},
        {"with the shield", [&] { ASSERT_EQ(DORRIMEnumNextObject(st, &o), 1); }},
    };
    // The steps depend on their order: the second one sets st, which the third one needs to fetch
    // the shield into o.
    for (const auto& c : cases) {
        c.step();
        // Counted after the step, since beginning an enumeration and fetching an object may use
        // the heap themselves. Only the call below is measured.
        const U32 units = unitsInUse();
        EXPECT_EQ(DORRIMGetHighwayShieldData(), 1) << c.when;
        EXPECT_EQ(unitsInUse(), units) << c.when;
    }
    // A failed ASSERT in a step leaves just its lambda, so o is checked again before it is used.
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, 13);
    EXPECT_EQ(o->value, 30);
    EXPECT_EQ(std::string(o->text, (size_t)o->length), "44");
    cl_free(o);
    EXPECT_EQ(DORRIMEnumNextObject(st, &o), 0);
    DORRIMEndEnumObjects(st);
}

// Damage ends the walk through one file and not the pass: each pass over a damaged file still
// returns 1 and just draws no text from it.
TEST_F(LakeLabels, DamagedFilesEndTheirWalkWithALogLine)
{
    vt::lake::Card c = labelLake();
    c.depthLabels = {depthLabel(kE + 100, kN + 100, "7")};
    vt::lake::PlaceName n;
    // One character more than the limit, so that a cut at 67 can be told from the whole text; the
    // length of 300 below claims far more than there is.
    n.x = kE + 500, n.y = kN + 500, n.population = 5, n.type = 2, n.code = "01", n.name = std::string(68, 'L');
    n.length = 300;
    c.names = {n};
    open(c);
    ASSERT_EQ(pass(10.5), 1);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], std::string(67, 'L')) << "a length above 67 is cut to 67";

    // Overwrites four bytes, low byte first, at a distance counted from the end of the file. The
    // mode r+b keeps everything else as it was.
    auto patch = [&](const std::string& name, long fromEnd, S32 value) {
        FILE* f = fopen(file(name).c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, -fromEnd, SEEK_END);
        const U8 b[4] = {(U8)value, (U8)(value >> 8), (U8)(value >> 16), (U8)(value >> 24)};
        fwrite(b, 1, 4, f);
        fclose(f);
    };
    // 65 searched entries in the depth labels' index; a root past the end in
    // the lake names.
    patch("mnctextA.bin", 16, 65);
    patch("mnlnames.bin", 8, 1 << 30);
    ASSERT_EQ(pass(1.0), 1);
    EXPECT_TRUE(texts().empty());
    ASSERT_EQ(pass(10.5), 1);
    EXPECT_TRUE(texts().empty());
    // A block longer than its file: the first cell block's length.
    patch("mnctextA.bin", 16, 64);
    FILE* f = fopen(file("mnctextA.bin").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Low byte first this is 0x10000000, or 268435456 bytes, far beyond the size of the file.
    const U8 big[4] = {0, 0, 0, 0x10};
    fseek(f, 4, SEEK_SET);
    fwrite(big, 1, 4, f);
    fclose(f);
    ASSERT_EQ(pass(1.0), 1);
    EXPECT_TRUE(texts().empty());
}

TEST_F(LakeLabels, AbortStopsThePassAndItsNames)
{
    vt::lake::Card c = labelLake();
    vt::lake::PointObject text;
    text.x = kE + 1000, text.y = kN + 1000, text.text = "Dock";
    c.points = {text, text};
    open(c);
    int calls = 0;
    // Captures nothing, so that it converts to a plain function pointer; the counter comes in
    // through the user pointer. It asks for the stop on its first call, and calls == 1 then shows
    // that it was not asked again.
    CL_ABORT_FN* stopAtFirst = [](ClInstanceHandle, void* user) { return ++*static_cast<int*>(user) >= 1 ? 1 : 0; };
    // A running total that other tests may have raised, so only the difference counts.
    const S32 aborts = nPRTAborts;
    EXPECT_EQ(pass(4.0, kE + 1024, kN + 1024, stopAtFirst, &calls), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(texts().empty()) << "names collected are not drawn";
    EXPECT_EQ(nPRTAborts, aborts + 1);
    // The names buffer must be given up on the abort path too, not only after the names are drawn.
    EXPECT_EQ(NamesOnScreenBuffer, nullptr);
}

// ---- Through the render entry ----

struct LakeLabelView : LakeLabels {
    std::vector<U8> view;
    ClBitmap bitmap{};

    DPOINT geo(double e, double n) const
    {
        DPOINT p{e, n};
        // Converts in place: x goes in as easting and comes out as longitude, y goes from northing
        // to latitude.
        ConvertUTMtoLatLon(&p, ClInstanceUtmZone(h), DorrimQuellmar_lGetUtmZoneHemisphere());
        return p;
    }
    ClRenderChartParams params(double e, double n, double gridMetresPerPixel, int heading)
    {
        ClRenderChartParams p{};
        const DPOINT g = geo(e, n);
        p.dblLatitude = g.y;
        p.dblLongitude = g.x;
        // A scale of 1 is set first so that ClGridScale tells the metres per pixel at that scale;
        // dividing the wanted figure by it gives the real scale. The factor 1 + 1e-9 keeps the
        // result from landing just below the grid's own figure through rounding.
        p.dblScale = 1.0;
        p.dblScale = gridMetresPerPixel * (1 + 1e-9) / ClGridScale(h, &p);
        p.bIsNorthUp = heading == 0 ? 1 : 0;
        p.iHeadingRotation = heading;
        p.iWantDepthColors = 1;
        p.iWantContourLines = 6;
        return p;
    }
    static vt::lake::Card goldenCard()
    {
        vt::lake::Card c = labelLake();
        // With these parameters the lake and city names draw at 4 and even 2 m/px, where the plain
        // label lake needs more than 10 and 20. A change to this card also changes the golden
        // picture and the lists of the tests that use it.
        c.parameters = "MNLTS=1\nMNCTYTS=1\n";
        c.fontSizes = {12, 14, 16};
        c.symbols = {7};
        c.shields = {30};
        c.depthLabels = {depthLabel(kE + 520, kN + 900, "5"), depthLabel(kE + 1230, kN + 1000, "10"),
                         depthLabel(kE + 1000, kN + 400, "3")};
        c.depthLabels[0].angle = 900;
        vt::lake::PointObject buoy;
        buoy.x = kE + 1300, buoy.y = kN + 1300, buoy.value = 7;
        vt::lake::PointObject dock;
        dock.x = kE + 400, dock.y = kN + 1400, dock.text = "Dock";
        c.points = {buoy, dock};
        vt::lake::LabelledSymbol route;
        // Grid 11 is the one for 4 m/px, so this shield shows in the turned view but not in the
        // view at 2 m/px.
        route.gridId = 11, route.x = kE + 700, route.y = kN + 500, route.shield = 30, route.text = "44";
        c.labelledSymbols = {route};
        vt::lake::PlaceName lake;
        lake.x = kE + 1000, lake.y = kN + 1700, lake.population = 10, lake.type = 2, lake.code = "01";
        lake.name = "Fixture Lake";
        vt::lake::PlaceName town;
        town.x = kE + 1500, town.y = kN + 200, town.population = 3, town.type = 1, town.name = "Harbourton";
        c.names = {lake, town};
        return c;
    }
};

// Turns palette indexes into RGB triples, top row first as PNG wants them. The view keeps its
// bottom row first, so with h = 600 picture row 0 is read from view row 599.
std::vector<U8> rgbOfView(const std::vector<U8>& view, const ClPalette& palette, int w, int h)
{
    std::vector<U8> rgb((size_t)w * h * 3);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const ClColor& c = palette.aColors[view[(size_t)(h - 1 - r) * w + x]];
            U8* o = &rgb[((size_t)r * w + x) * 3];
            o[0] = c.ucRed, o[1] = c.ucGreen, o[2] = c.ucBlue;
        }
    return rgb;
}

TEST_F(LakeLabelView, TurnedViewWithLabelsSymbolsShieldAndNames)
{
    open(goldenCard());
    view.assign(800u * 600u, 0);
    bitmap = ClBitmap{800, 600, view.data()};
    ClRenderChartParams p = params(kE + 1024, kN + 1024, 4, 30);
    ClSetLabelTrace(record, &drawn);
    ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
    ClSetLabelTrace(nullptr, nullptr);
    std::vector<std::string> t = texts();
    // Sorted as strings, so the check does not depend on the drawing order; this is why "10" comes
    // before "3".
    std::sort(t.begin(), t.end());
    EXPECT_EQ(t, (std::vector<std::string>{"10", "3", "44", "5", "Dock", "Fixture Lake", "Harbourton"}));
    std::vector<std::string> b = bitmaps();
    std::sort(b.begin(), b.end());
    EXPECT_EQ(b, (std::vector<std::string>{"mn7.bmp", "sh30a.bmp"}));

    ClPalette* palette = nullptr;
    ClGetChartPalette(h, &palette);
    const std::vector<U8> rgb = rgbOfView(view, *palette, 800, 600);
    const std::string golden = vt::sourcePath("lake_chart/tests/golden/labelled_view.png");
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = 800;
    img.height = 600;
    img.format = PNG_FORMAT_RGB;
    const char* update = getenv("VONDREL_UPDATE_GOLDEN");
    // Writes the picture just drawn as the new golden file. The comparison below still runs, but
    // then against that same picture.
    if (update != nullptr && update[0] == '1') {
        ASSERT_NE(png_image_write_to_file(&img, golden.c_str(), 0, rgb.data(), 0, nullptr), 0) << golden;
    }
    png_image r;
    memset(&r, 0, sizeof r);
    r.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&r, golden.c_str()), 0) << "cannot read " << golden;
    // Set after the header has been read, which fills in the file's own format. It makes libpng
    // convert to three bytes per pixel and must come before PNG_IMAGE_SIZE, which depends on it.
    r.format = PNG_FORMAT_RGB;
    std::vector<U8> expected(PNG_IMAGE_SIZE(r));
    ASSERT_NE(png_image_finish_read(&r, nullptr, expected.data(), 0, nullptr), 0);
    // Stops a picture of another size before the loop, which reads both vectors at the same index.
    ASSERT_EQ(expected.size(), rgb.size());
    size_t differing = 0;
    // Steps by whole pixels, so one that differs in all three colours counts once.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        differing += memcmp(&rgb[i], &expected[i], 3) != 0;
    if (differing != 0) {
        const std::string actual = vt::buildPath("labelled_view.actual.png");
        png_image_write_to_file(&img, actual.c_str(), 0, rgb.data(), 0, nullptr);
        ADD_FAILURE() << differing << " pixels differ from " << golden << "; the picture drawn is in " << actual;
    }
}

TEST_F(LakeLabelView, AbortInTheLabelPassRestoresThePalette)
{
    open(goldenCard());
    view.assign(800u * 600u, 0);
    bitmap = ClBitmap{800, 600, view.data()};
    ClRenderChartParams p = params(kE + 1024, kN + 1024, 4, 0);
    // A complete render comes first, to have a finished palette to compare with.
    ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
    ClPalette before;
    // Copied rather than referred to, because the second render works on the same image.
    PaletteCopy(&before, &ClInstanceImage(h)->palette);
    // Answers 1 only while the label pass has its flag up, so the tiles are drawn in full and the
    // abort falls among the labels.
    CL_ABORT_FN* inLabels = [](ClInstanceHandle, void*) { return g_bIsChartPostProcessing ? 1 : 0; };
    p = params(kE + 1024, kN + 1024, 4, 0);
    EXPECT_EQ(ClRenderChart(h, &p, &bitmap, inLabels, nullptr), clError_ChartRenderAbort);
    const ClPalette& after = ClInstanceImage(h)->palette;
    // An equal count is needed before the memcmp, which takes its length from the earlier palette.
    ASSERT_EQ(after.nColorCount, before.nColorCount);
    EXPECT_EQ(memcmp(after.aColors, before.aColors, sizeof(ClColor) * (size_t)before.nColorCount), 0);
    EXPECT_EQ(g_bIsChartPostProcessing, 0);
}

} // namespace

namespace {

TEST_F(LakeLabelView, ADamagedTileFileLeavesTheRestOfTheViewDrawn)
{
    open(goldenCard());
    // Grid 12's tile file: its index root points past the file's end.
    {
        FILE* f = fopen(file("mn12A.bin").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, -8, SEEK_END);
        // Low byte first this is 0x7FFFFFFF, the largest positive 32-bit number, written over the
        // index root eight bytes before the end.
        const U8 far[4] = {0xFF, 0xFF, 0xFF, 0x7F};
        fwrite(far, 1, 4, f);
        fclose(f);
    }
    view.assign(800u * 600u, 0);
    bitmap = ClBitmap{800, 600, view.data()};
    ClRenderChartParams p = params(kE + 1024, kN + 1024, 2, 0);
    int t0 = 0, t1 = 0;
    ClSetLabelTrace(record, &drawn);
    ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
    ClSetLabelTrace(nullptr, nullptr);
    std::vector<std::string> t = texts();
    std::sort(t.begin(), t.end());
    // (The shield is in grid 11's file, not shown at 2 m/px.)
    EXPECT_EQ(t, (std::vector<std::string>{"10", "3", "5", "Dock", "Fixture Lake", "Harbourton"}))
        << "the labels draw over the view without the damaged grid";
    // Asks for the pixel of the view's own centre; the answer 1 shows that the render counts as
    // finished in spite of the damaged grid.
    EXPECT_EQ(ClCalcPixelCoord(h, &p, 800, 600, p.dblLatitude, p.dblLongitude, &t0, &t1), 1) << "a finished render";
}

// The lake that tools/run_lake.txt describes (for trying the unit with a
// lake chart) opens and draws with its labels.
TEST_F(LakeLabelView, TheRunLakeDrawsWithItsLabels)
{
    vt::lake::Card c;
    std::string error;
    ASSERT_TRUE(vt::lake::parseCard(vt::readFile(vt::sourcePath("tools/run_lake.txt")), &c, &error)) << error;
    open(c);
    view.assign(800u * 600u, 0);
    bitmap = ClBitmap{800, 600, view.data()};
    // A point in the lake that the text file describes, in UTM metres. If the lake in that file is
    // moved or its labels change, this centre and the list below must follow.
    ClRenderChartParams p = params(637552, 5616152, 4, 0);
    ClSetLabelTrace(record, &drawn);
    ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
    ClSetLabelTrace(nullptr, nullptr);
    std::vector<std::string> t = texts();
    std::sort(t.begin(), t.end());
    EXPECT_EQ(t, (std::vector<std::string>{"10", "3", "44", "5", "7", "Dock", "Harbourton", "Run Lake"}));
}

} // namespace
