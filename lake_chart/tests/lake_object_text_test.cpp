// What the lake chart tells of a point: depth texts from a tile's pixel,
// the depth search around the point (nearest contour pixel, its order and
// bounds), lake names at coarse levels, texts cut to the caller's buffer,
// and the depth as a number.
#include "lake_depth_fixture.h"

#include "lake_chart/enum_object_text.h"
#include "lake_chart/fs.h"
#include "lake_chart/label_files.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/render_image.h"

#include <cstring>
#include <string>

namespace {

constexpr S32 kE = 400000, kN = 5000000;

// The fixture lake under a label grid of wide cells; depths from the
// third grid (4 m/px) on; two lake names near its middle and a more
// populous one far off.
vt::lake::Card textLake()
{
    vt::lake::Card c = fixtureLake();
    c.grids[0].metersPerPixel = 30.0;
    c.grids.insert(c.grids.begin(), vt::lake::Grid{9, 380000, 4980000, 420480, 5020480, 4048, 4048, 10, 10, 60.0,
                                                    false});
    c.labelGrid = 9;
    c.indexes[-2] = {{380000, 4980000, 420480, 5020480}};
    c.depthLayer = 2;
    c.names = {
        {kE + 1000, kN + 1100, 100, 2, "01", "Small Lake", {}},
        {kE + 1200, kN + 900, 5000, 2, "02", "Big Lake", {}},
        {kE + 9000, kN + 9000, 99999, 2, "03", "Far Lake", {}},
    };
    return c;
}

struct LakeObjectText : LakeCardTest {
    ClInstanceHandle h = nullptr;
    std::vector<U8> bigHeap = std::vector<U8>(12u << 20);
    void SetUp() override
    {
        LakeCardTest::SetUp();
        ClReleaseHeap(nullptr);
        ClMallocTestReset();
        ASSERT_EQ(ClSetHeap(bigHeap.data(), (U32)bigHeap.size()), 1);
    }
    void TearDown() override
    {
        ClDestroyInstance(h);
        LakeCardTest::TearDown();
    }
    void open(const vt::lake::Card& c)
    {
        write(c);
        h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
    }
    // Every text of an enumeration at (x, y); the first one's kind.
    std::vector<std::string> texts(S32 x, S32 y, double radius, double scale, int max = 63, int* kind = nullptr,
                                   ObjectTextEnum* copy = nullptr)
    {
        std::vector<std::string> out;
        ObjectTextEnum* e = nullptr;
        EXPECT_EQ(DORRIMBeginEnumObjectsText(x, y, radius, scale, &e), 1);
        char buffer[64];
        for (int i = 0; i < 20 && DORRIMEnumNextObjectText(e, buffer, max); ++i) {
            out.push_back(buffer);
            if (i == 0 && kind != nullptr)
                *kind = e->kind;
            if (i == 0 && copy != nullptr)
                *copy = *e;
        }
        DORRIMEndEnumObjectsText(e);
        return out;
    }
};

// A tile of one row whose pixels take palette entries 0..n-1.
struct RowTile {
    DepthImageTile t{};
    std::vector<U8> pixels;
    explicit RowTile(const std::vector<std::array<U8, 4>>& entries)
    {
        t.width = (S32)entries.size();
        t.height = 1;
        for (size_t i = 0; i < entries.size(); ++i) {
            memcpy(t.palette + 4 * i, entries[i].data(), 4);
            pixels.push_back((U8)i);
        }
        t.pixels = pixels.data();
    }
};

std::array<U8, 4> code(int c, U8 blue = 254)
{
    const int v = c + 0x8000;
    return {blue, (U8)(v >> 8), (U8)(v & 0xFF), 0};
}

TEST_F(LakeObjectText, PixelTextsWithTheDepthOffset)
{
    ClTestReset();
    const vt::lake::DepthCodes c = lakeCodes();
    minsym = c.minsym;
    maxsym = c.maxsym;
    for (size_t i = 0; i < c.entries.size(); ++i)
        SymDep[i] = {c.entries[i][0], c.entries[i][1]};
    SymDep[10] = {10, 12};
    maxsym = (S16)(minsym + 10);
    // Pixels: area 10-15, contour 15, area 10-12, high-definition contour 7,
    // no depth (both kinds), a colour, a code past the table.
    RowTile row({code(102), code(107), code(110), code(108, 255), {0xF0, 0xF0, 0, 0}, {0xFB, 0x80, 0, 0},
                 {10, 20, 30, 0}, code(200)});
    const struct {
        int offset, dbug;
        int column, result;
        const char* text;
    } cases[] = {
        {0, 0, 0, 1, "10 to 15 feet "},  {-12, 0, 0, 1, "0 to 3 feet "}, {-12, 0, 2, 1, "0 feet "},
        {-20, 0, 1, 2, "0 feet "},       {0, 0, 1, 2, "15 feet "},       {0, 1, 0, 1, "10 to 15 feet (SR)"},
        {2, 1, 3, 2, "9 feet (SV)"},     {0, 0, 4, 0, ""},               {0, 0, 5, 0, ""},
        {0, 0, 6, 1, "-999"},            {0, 0, 7, 0, ""},               {0, 0, 8, 0, ""},
        {0, 0, -1, 0, ""},
    };
    for (const auto& k : cases) {
        DepthOffset = k.offset;
        Dbug = k.dbug;
        char text[32] = "x";
        U8 colour[4];
        EXPECT_EQ(GetTileElevAtPoint(k.column, 0, &row.t, colour, text), k.result) << k.column << " " << k.offset;
        EXPECT_STREQ(text, k.text) << k.column << " " << k.offset;
    }
    Dbug = 0;
    DepthOffset = 0;
}

TEST_F(LakeObjectText, DepthFromTheLayerOnAndTheMostPopulousLakeNameAbove)
{
    open(textLake());
    MaxNamesPerTile = 0; // as before any label pass
    int kind = -1;
    // 20 m/px: the grid of 4 m/px; the middle of the 10-15 area.
    std::vector<std::string> t = texts(kE + 1050, kN + 1020, 25 * 20.0, 20.0, 63, &kind);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "10 to 15 feet ");
    EXPECT_EQ(kind, 2);
    // 40 m/px: a level above the depth layer; the bigger of the two names
    // within 1000 m.
    t = texts(kE + 1050, kN + 1020, 25 * 40.0, 40.0);
    EXPECT_EQ(t, (std::vector<std::string>{"Big Lake"}));
    EXPECT_EQ(MaxNamesPerTile, 0) << "the label pass's limit is left as it was";
    // Zero scale (no view): the finest grid, the search square bounded by
    // the tile: the 10 feet ring, 170 pixels off, is found.
    t = texts(kE + 1050, kN + 1020, 20.0, 0.0, 63, &kind);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "10 feet ");
}

TEST_F(LakeObjectText, NearestContourPixelFirstColumnWinsATie)
{
    // Grid 12 (2 m/px): the area 10-15 all over the first cell, contours
    // of one pixel each at (+2, +1) (7 feet) and (+1, +2) (20 feet) of the
    // pixel (100, 100), and a 5 feet pixel farther off at (+4, 0).
    vt::lake::Card c = textLake();
    const double x0 = kE, y0 = kN;
    auto px = [&](int col, int row) { return std::array<double, 2>{x0 + col * 2 + 1, y0 + row * 2 + 1}; };
    c.shapes = {band(10, 15, {{x0, y0}, {x0 + 512, y0}, {x0 + 512, y0 + 512}, {x0, y0 + 512}}, {12}),
                contour(7, {px(102, 101), px(102, 101)}), contour(20, {px(101, 102), px(101, 102)}),
                contour(5, {px(104, 100), px(104, 100)})};
    open(c);
    ObjectTextEnum e{};
    int kind = 0;
    std::vector<std::string> t = texts(kE + 201, kN + 201, 50.0, 2.0, 63, &kind, &e);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "20 feet ");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(e.column, 101);
    EXPECT_EQ(e.row, 102);
    // On the contour pixel itself: distance 0.
    t = texts(kE + 209, kN + 201, 50.0, 2.0, 63, &kind, &e);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "5 feet ");
    EXPECT_EQ(e.column, 104);
    EXPECT_EQ(e.row, 100);
}

TEST_F(LakeObjectText, AContourUnderThePointEndsTheSearchInTheFirstTile)
{
    // A contour pixel in the north-east corner pixel of the first cell of
    // grid 12; the search square around it spans four tiles.
    vt::lake::Card c = textLake();
    const double x0 = kE, y0 = kN;
    c.shapes = {band(10, 15, {{x0, y0}, {x0 + 2048, y0}, {x0 + 2048, y0 + 2048}, {x0, y0 + 2048}}, {12}),
                contour(5, {{x0 + 511, y0 + 511}, {x0 + 511, y0 + 511}})};
    open(c);
    const S32 before = g_dbStats.cardReads;
    int kind = 0;
    std::vector<std::string> t = texts(kE + 511, kN + 511, 50.0, 2.0, 63, &kind);
    const S32 onContour = g_dbStats.cardReads - before;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "5 feet ");
    const S32 before2 = g_dbStats.cardReads;
    t = texts(kE + 1535, kN + 1535, 50.0, 2.0, 63, &kind); // the same spot of another corner, no contour
    const S32 offContour = g_dbStats.cardReads - before2;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "10 to 15 feet ");
    EXPECT_LT(onContour, offContour) << "tiles after the first were read";
}

TEST_F(LakeObjectText, TextsAreBoundedAndMaximumZeroReadsNoTile)
{
    open(textLake());
    std::vector<std::string> t = texts(kE + 1050, kN + 1020, 500.0, 20.0, 7);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "10 to 1");
    // The instance call passes size - 1: an 8-byte buffer holds 7 characters.
    ClEnumHandle e = nullptr;
    DPOINT ll{kE + 1050.0, kN + 1020.0};
    ConvertUTMtoLatLon(&ll, ClInstanceUtmZone(h), DorrimQuellmar_lGetUtmZoneHemisphere());
    ASSERT_EQ(ClBeginEnumObjectsText(h, ll.y, ll.x, 500.0, 20.0, &e), 1);
    char small[8];
    memset(small, 'x', sizeof small);
    ASSERT_EQ(ClEnumNextObjectText(e, small, sizeof small), 1);
    EXPECT_STREQ(small, "10 to 1");
    ClEndEnumObjectsText(e);

    LevUsed = -5;
    int kind = -1;
    t = texts(kE + 1050, kN + 1020, 500.0, 20.0, 0, &kind);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(LevUsed, -5) << "a tile file was opened";
}

TEST_F(LakeObjectText, DepthAtAPointIsTheMiddleOfItsArea)
{
    open(textLake());
    EXPECT_DOUBLE_EQ(GetDepthAtPoint({kE + 1050.0, kN + 1020.0}), 12.5);
    EXPECT_DOUBLE_EQ(GetDepthAtPoint({kE + 400.0, kN + 1000.0}), 2.5);
    EXPECT_DOUBLE_EQ(GetDepthAtPoint({kE + 10.0, kN + 10.0}), -999.0) << "land: no depth code";
}

} // namespace
