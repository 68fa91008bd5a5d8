// Palette conversion of depth codes and the render passes: scale rules,
// the debug switch, the finest-first fill loop, aborts, the heap across
// renders and the square image of the fixture lake.
#include "lake_depth_fixture.h"

#include "lake_chart/fs.h"
#include "lake_chart/palette.h"
#include "lake_chart/render_image.h"

#include "testing/t_proc.h"

#include <png.h>

#include <cstring>

namespace {

// ---- Palette conversion ----

struct LakeConvert : testing::Test {
    void SetUp() override
    {
        // The four settings each conversion here relies on: the code range, the table, the depth
        // factor and the colour switch. With minsym at 100, entry i of SymDep belongs to code 100
        // + i, which is the sum index() returns.
        ClTestReset();
        minsym = 100;
        vt::lake::DepthCodes c = lakeCodes();
        maxsym = c.maxsym;
        for (size_t i = 0; i < c.entries.size(); ++i)
            SymDep[i] = SYMDEP{c.entries[i][0], c.entries[i][1]};
        DepthFactor = 4;
        ShowDepthColors = 1;
    }
    void TearDown() override { ClTestReset(); }
    // The palette entry of a depth code (blue 254) or of four bytes.
    static std::array<U8, 4> code(int c, U8 blue = 254)
    {
        // The code goes in high byte first after adding 0x8000: code 100 becomes 0x8064, so the
        // entry is {254, 0x80, 0x64, 0}.
        U32 v = (U32)(c + 0x8000);
        return {blue, (U8)(v >> 8), (U8)v, 0};
    }
    // Lowest byte first, the reverse of code(): 0x0000F0F0 becomes {0xF0, 0xF0, 0, 0}.
    static std::array<U8, 4> bytes(U32 c) { return {(U8)c, (U8)(c >> 8), (U8)(c >> 16), (U8)(c >> 24)}; }
    // The entry is taken by value and converted in place, so the caller's copy keeps the old bytes
    // and `convert(e) == e` really tests for no change.
    static std::array<U8, 4> convert(std::array<U8, 4> e)
    {
        EXPECT_EQ(ConvertQuellmarColors(1, e.data()), 1);
        return e;
    }
    // The code of a depth pair in the fixture table: a second value of 0 names a contour line, as
    // (10, 0), otherwise the pair is an area, as (5, 10). A pair that is not in the table gives
    // -1, which lies below minsym.
    static int index(S16 a, S16 b)
    {
        vt::lake::DepthCodes c = lakeCodes();
        for (size_t i = 0; i < c.entries.size(); ++i)
            if (c.entries[i][0] == a && c.entries[i][1] == b)
                return 100 + (int)i;
        return -1;
    }
};

const std::array<U8, 4> kMagenta = {0xFF, 0x00, 0xFF, 0x00}, kBlack = {0, 0, 0, 0},
                        kHighlight = {0x00, 0xF3, 0x08, 0x00};

// Layer 3 wins over the overlay flag: a line, an area, a no-depth entry and one whose fourth byte
// is 1 all come back unchanged, although the last turns magenta on layer 0 with an overlay.
TEST_F(LakeConvert, LayerThreeLeavesEveryEntry)
{
    g_eLayerType = 3;
    g_bRenderingOverlay = 1;
    for (auto e : {code(index(5, 0)), code(index(0, 5), 255), bytes(0x0000F0F0), std::array<U8, 4>{1, 2, 3, 1}})
        EXPECT_EQ(convert(e), e);
}

TEST_F(LakeConvert, ContourLines)
{
    // At setting 6 the lines at 5, 10 and 15 turn black, while 7 takes the shade of a depth range
    // from 7 to 7. At setting 1 the line at 7 is black as well.
    ShowContourLines = 6;
    EXPECT_EQ(convert(code(index(5, 0))), kBlack);
    EXPECT_EQ(convert(code(index(10, 0))), kBlack);
    EXPECT_EQ(convert(code(index(15, 0), 255)), kBlack);
    EXPECT_EQ(convert(code(index(7, 0))), bytes(DepthColor(7, 7, 0, 0, 1)));
    // Guards the check before it, which would also pass if DepthColor itself gave black for 7.
    EXPECT_NE(convert(code(index(7, 0))), kBlack);
    ShowContourLines = 1;
    EXPECT_EQ(convert(code(index(7, 0))), kBlack);
    // Without contour lines a line takes its depth's colour.
    ShowContourLines = 0;
    EXPECT_EQ(convert(code(index(10, 0))), bytes(DepthColor(10, 10, 0, 0, 1)));
}

TEST_F(LakeConvert, OffsetHazardAndHighlight)
{
    ShowContourLines = 6;
    // The offset is added to both ends before the colour is chosen: 5 to 10 is shaded as 2 to 7.
    // For 2 to 4 the shallow end decides: it lands at -1, so the offset colour is used although
    // the deep end is still at 1.
    DepthOffset = -3;
    EXPECT_EQ(convert(code(index(2, 4))), bytes(DepthOffsetColor)) << "2 - 3 is above the surface";
    EXPECT_EQ(convert(code(index(5, 10))), bytes(DepthColor(2, 7, 0, 0, 1)));
    EXPECT_EQ(convert(code(index(7, 0))), bytes(DepthColor(4, 4, 0, 0, 1))) << "7 - 3 is not a multiple of 5";
    DepthOffset = 3;
    EXPECT_EQ(convert(code(index(7, 0))), kBlack) << "7 + 3 is";
    DepthOffset = 0;
    // An area is a hazard when its shallow end is less than HazardDepth: 3 to 8 starts above 5 and
    // is marked, while 5 to 10 starts exactly at 5 and is not.
    ShowHazardAreas = 1;
    HazardDepth = 5;
    EXPECT_EQ(convert(code(index(3, 8))), bytes(HazardDepthColor));
    EXPECT_EQ(convert(code(index(5, 10))), bytes(DepthColor(5, 10, 0, 0, 1)));
    ShowHazardAreas = 0;
    EXPECT_EQ(convert(code(index(3, 8))), bytes(DepthColor(3, 8, 0, 0, 1)));
    // ShowContourLines is still 6, so the highlight has to win over the black that a line at 20
    // would otherwise get.
    HighlightDepth = 20;
    HighlightDepthRange = 0;
    EXPECT_EQ(convert(code(index(20, 0))), kHighlight);
    HighlightDepthRange = 5;
    // The bounds are 100 and maxsym: 99 is one below the first code. The last entry has the blue
    // byte of a code, but its value is 0xFFFF - 0x8000 = 32767, far past the table.
    EXPECT_EQ(convert(code(index(20, 0))), kBlack) << "a multiple of 5 again";
    // Codes outside the table and non-codes stay.
    for (auto e : {code(99), code(200), bytes(0x00123456), std::array<U8, 4>{254, 255, 255, 0}})
        EXPECT_EQ(convert(e), e);
}

TEST_F(LakeConvert, OverlayTransparency)
{
    const auto noDepth = bytes(0x0000F0F0), noDepthHd = bytes(0x000080FB), land = bytes(0x00408040),
               kept = std::array<U8, 4>{0x52, 0x7C, 0xFF, 0}, marked = std::array<U8, 4>{9, 9, 9, 1},
               white = std::array<U8, 4>{254, 255, 255, 0};
    // The bytes of `lifted` are those of an ordinary 2 to 4 area. It is the offset of -3, still in
    // force when the loop converts it, that puts its shallow end at -1.
    DepthOffset = -3;
    const auto lifted = code(index(2, 4));
    // During an overlay, layer 0 blanks to magenta just the entry whose fourth byte is 1, and
    // layers 1 and 2 blank land but keep the `kept` colour. Layer 2 also blanks no-depth and
    // lifted entries, which get their usual colours once the overlay is off.
    const struct {
        int layer;
        bool overlay;
        std::array<U8, 4> in, out;
    } cases[] = {
        {0, true, marked, kMagenta},          {0, true, land, land},
        {0, true, noDepth, bytes(StandardResColor)}, {0, true, lifted, bytes(DepthOffsetColor)},
        {0, false, marked, marked},           {1, true, land, kMagenta},
        {1, true, kept, kept},                {1, true, white, kMagenta},
        {1, true, noDepthHd, bytes(SelvicColor)}, {1, false, land, land},
        {2, true, land, kMagenta},            {2, true, kept, kept},
        {2, true, noDepth, kMagenta},         {2, true, lifted, kMagenta},
        {2, false, noDepth, bytes(StandardResColor)}, {2, false, lifted, bytes(DepthOffsetColor)},
    };
    for (const auto& c : cases) {
        g_eLayerType = c.layer;
        SetOverlayInProgressDorrim(c.overlay ? 1 : 0);
        EXPECT_EQ(convert(c.in), c.out) << "layer " << c.layer << " overlay " << c.overlay << " entry "
                                        << testing::PrintToString(c.in);
    }
}

// ---- Renders ----

struct LakeRender : LakeCardTest {
    ClInstanceHandle h = nullptr;
    std::vector<U8> bigHeap = std::vector<U8>(12u << 20);
    // The 12 MiB heap replaces the earlier one before open() creates an instance, so what the
    // instance takes from the heap comes from bigHeap. As a member, bigHeap outlives TearDown,
    // where the instance is destroyed.
    void SetUp() override
    {
        LakeCardTest::SetUp();
        ClReleaseHeap(nullptr);
        ClMallocTestReset();
        ASSERT_EQ(ClSetHeap(bigHeap.data(), (U32)bigHeap.size()), 1);
    }
    void TearDown() override
    {
        // The image is reached through the instance, so it has to go first. h is still null when
        // SetUp or open() stopped at a failed assertion.
        if (h != nullptr)
            BmDestroy(ClInstanceImage(h));
        ClDestroyInstance(h);
        LakeCardTest::TearDown();
    }
    // A failed ASSERT in here leaves only this function, not the test that called it; h may then
    // still be null.
    void open(const vt::lake::Card& c, int side = 1000)
    {
        write(c);
        h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
        ClImage* image = ClInstanceImage(h);
        ASSERT_TRUE(BmCreate(image, side, side, nullptr));
        // BmClear takes a palette index, not a colour, so the grey is added first and its index
        // used. Pixels that no tile reaches keep that index.
        int background = 0;
        ASSERT_TRUE(PaletteColorAdd(&image->palette, 0xC0C0C0, &background));
        BmClear(image, (U8)background);
    }
    // The scale is handed over by the address of the local copy, so a change made to it does not
    // reach the test. Each test passes the same side here as to open(), and the depth-colour
    // setting is fixed at 4.
    int render(double m, S32 cx, S32 cy, int contours, int depthOffset = 0, CL_ABORT_FN* abort = nullptr,
               void* user = nullptr, int* status = nullptr, int side = 1000)
    {
        int s = 0;
        return DorrimToQuellmarImage(h, side, side, cx, cy, &m, depthOffset, 0, 0, 0, 4, contours, 0, 0, 0, 0, 0,
                                     abort, user, status != nullptr ? status : &s);
    }
};

TEST_F(LakeRender, ContourLinesAndLabelsByScale)
{
    open(fixtureLake(), 200);
    // With the line limit at 10 m/px, setting 3 is kept at 4 m/px, becomes 5 at 15 and becomes 0
    // at 25; 20 m/px, twice the limit, still gives 5. Labels need visible lines and a scale within
    // max_text: 4 m/px passes a limit of 5 but not one of 3.
    const struct {
        double m;
        int contours, max_text;
        int shown, labels;
    } cases[] = {
        {15, 3, 5, 5, 0}, {25, 3, 5, 0, 0}, {4, 3, 5, 3, 1}, {4, 3, 3, 3, 0}, {4, 0, 5, 0, 0}, {20, 2, 5, 5, 0},
    };
    for (const auto& c : cases) {
        MAX_CONTOURLINE_SCALE = 10;
        MAX_CONTOURTEXT_SCALE = c.max_text;
        // No case expects -1, so a render that left the variable alone would fail instead of
        // passing on the value of the case before.
        ShowContourLines = -1;
        EXPECT_EQ(render(c.m, 401024, 5001024, c.contours, 0, nullptr, nullptr, nullptr, 200), 1);
        EXPECT_EQ(ShowContourLines, c.shown) << c.m << " m/px";
        EXPECT_EQ(DisplayContourText, c.labels) << c.m << " m/px";
    }
}

TEST_F(LakeRender, DebugOnlyWhereTheParameterFileAllowsIt)
{
    for (const char* params : {"", "DBUG=1"}) {
        vt::lake::Card c = fixtureLake();
        if (params[0] != '\0')
            c.parameters = params;
        card = freshCard();
        // The second round replaces h, and TearDown releases just the last instance, so the first
        // one and its image have to be freed here.
        if (h != nullptr) {
            BmDestroy(ClInstanceImage(h));
            ClDestroyInstance(h);
        }
        // Dbug is global and stays on once set, so each round starts from 0; the reset at the end
        // keeps it from reaching later tests.
        Dbug = 0;
        open(c, 100);
        // A depth offset of -1 doubles as the request for debug mode. The offset of -2 shows that
        // other negative values do not trigger it, and the later 0 that an ordinary render does
        // not clear it.
        render(4, 401024, 5001024, 0, -2, nullptr, nullptr, nullptr, 100);
        EXPECT_EQ(Dbug, 0) << params;
        render(4, 401024, 5001024, 0, -1, nullptr, nullptr, nullptr, 100);
        EXPECT_EQ(Dbug, params[0] != '\0' ? 1 : 0) << params;
        render(4, 401024, 5001024, 0, 0, nullptr, nullptr, nullptr, 100);
        EXPECT_EQ(Dbug, params[0] != '\0' ? 1 : 0) << "debug mode stays on";
    }
    Dbug = 0;
}

// Eleven grids of two cells each; every grid's tiles cover only the west
// cell, so no pass covers the image.
vt::lake::Card halfCoveredCard()
{
    vt::lake::Card c;
    // Grid i has number 20 + i and 19 - i metres per pixel, from 19 at i = 0 to 9 at i = 10. A
    // render at 10 m/px thus matches grid 29.
    for (int i = 0; i <= 10; ++i)
        c.grids.push_back({20 + i, 0, 0, 1000, 1000, 500, 1000, 2, 1, 10.0 + 9 - i, true});
    c.depthCodes = lakeCodes();
    c.tiles.width = c.tiles.height = 16;
    // The band stops at 499, one short of x = 500 where the east cell begins, so it does not touch
    // that cell.
    c.shapes = {band(0, 5, {{1, 1}, {499, 1}, {499, 999}, {1, 999}})};
    return c;
}

TEST_F(LakeRender, CoarserPassesFillDownToLevelSix)
{
    open(halfCoveredCard(), 100);
    std::vector<int> passes;
    // The abort callback serves as a probe: it notes LevUsed whenever it differs from the last
    // value noted and returns 0 to let the render go on. It can capture nothing as a plain
    // function pointer, so the vector travels through `user`.
    CL_ABORT_FN* note = [](ClInstanceHandle, void* user) {
        auto* v = (std::vector<int>*)user;
        if (v->empty() || v->back() != LevUsed)
            v->push_back(LevUsed);
        return 0;
    };
    int status = -1;
    EXPECT_EQ(render(10, 500, 500, 0, 0, note, &passes, &status, 100), 1);
    EXPECT_EQ(status, 0);
    // The render starts at the 10 m/px grid and steps one grid coarser each time. It stops at 26,
    // index 6, although the east half is still empty and grids 20 to 25 remain.
    EXPECT_EQ(passes, (std::vector<int>{29, 28, 27, 26}));
    // At level 9 the west half is drawn and the east half keeps the background.
    ClImage* image = ClInstanceImage(h);
    // The image spans 0 to 1000 at 10 m/px, so column 10 lies near x = 100 in the west cell and
    // column 90 near x = 900 in the east one.
    EXPECT_NE(image->pData[50 * 100 + 10], image->pData[50 * 100 + 90]);
}

TEST_F(LakeRender, AbortAfterTheFirstTile)
{
    open(fixtureLake(), 400);
    int calls = 0;
    // Returns 1 on the first call, and any nonzero value aborts. A count of exactly 1 afterwards
    // proves that the callback is not asked again.
    CL_ABORT_FN* stop = [](ClInstanceHandle, void* user) { return ++*(int*)user; };
    S32 aborts = nImageAborts;
    EXPECT_EQ(render(2, 401024, 5001024, 1, 0, stop, &calls, nullptr, 400), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(nImageAborts, aborts + 1);
    EXPECT_EQ(db_NumOpenedFiles(), 0) << "the read cache's names are emptied";
    EXPECT_EQ(db_InBuffer(), 0) << "and its index";
    EXPECT_EQ(FidIndex, nullptr);
    // The same instance must render fully after an abort has emptied its caches. NumImageCalls
    // then counts both renders, the aborted one included.
    EXPECT_EQ(render(2, 401024, 5001024, 1, 0, nullptr, nullptr, nullptr, 400), 1);
    EXPECT_EQ(nImageAborts, aborts + 1);
    EXPECT_EQ(NumImageCalls, 2);
}

TEST_F(LakeRender, NoHeapBlockLostAcrossRenders)
{
    open(fixtureLake(), 500);
    EXPECT_EQ(render(2, 401024, 5001024, 1, 0, nullptr, nullptr, nullptr, 500), 1);
    // Measured after a first render, so whatever a render keeps allocated for the next belongs to
    // the baseline and is not taken for a loss.
    const int free = ClFreeMemorySize();
    for (double m : {2.0, 4.0, 3.0, 8.0, 2.0}) {
        int status = -1;
        EXPECT_EQ(render(m, 400700, 5001300, 6, 0, nullptr, nullptr, &status, 500), 1);
        EXPECT_EQ(status, 0);
    }
    int calls = 0;
    CL_ABORT_FN* stop = [](ClInstanceHandle, void* user) { return ++*(int*)user >= 3 ? 1 : 0; };
    EXPECT_EQ(render(2, 401024, 5001024, 1, 0, stop, &calls, nullptr, 500), 0);
    // An abort empties the read cache, so a complete render at the baseline's scale and centre
    // fills it again before the free sizes are compared.
    EXPECT_EQ(render(2, 401024, 5001024, 1, 0, nullptr, nullptr, nullptr, 500), 1);
    EXPECT_EQ(ClFreeMemorySize(), free);
}

// The square image through its palette, top row first, as RGB.
std::vector<U8> rgbOf(const ClImage* image)
{
    std::vector<U8> rgb((size_t)image->iWidth * image->iHeight * 3);
    for (int y = 0; y < image->iHeight; ++y)
        for (int x = 0; x < image->iWidth; ++x) {
            // Image rows are stored bottom first: for a height of 1000, output row 0 reads stored
            // row 999.
            const ClColor& c = image->palette.aColors[image->pData[(size_t)(image->iHeight - 1 - y) * image->iWidth + x]];
            U8* o = &rgb[((size_t)y * image->iWidth + x) * 3];
            o[0] = c.ucRed;
            o[1] = c.ucGreen;
            o[2] = c.ucBlue;
        }
    return rgb;
}

TEST_F(LakeRender, FixtureLakeImage)
{
    open(fixtureLake());
    int status = -1;
    double m = 2;
    // Depth-colour setting 1: the strongest shades.
    ASSERT_EQ(DorrimToQuellmarImage(h, 1000, 1000, 401024, 5001024, &m, 0, 0, 0, 0, 1, 6, 0, 0, 0, 0, 0, nullptr,
                                    nullptr, &status),
              1);
    EXPECT_EQ(status, 0);
    const ClImage* image = ClInstanceImage(h);
    std::vector<U8> drawn = rgbOf(image);
    const std::string golden = vt::sourcePath("lake_chart/tests/golden/fixture_lake.png");
    png_image p;
    memset(&p, 0, sizeof p);
    p.version = PNG_IMAGE_VERSION;
    p.width = (png_uint_32)image->iWidth;
    p.height = (png_uint_32)image->iHeight;
    p.format = PNG_FORMAT_RGB;
    const char* update = getenv("VONDREL_UPDATE_GOLDEN");
    // Only the first character is looked at. An updating run writes the new picture and then goes
    // on to compare with it, so its comparison cannot reveal a wrong drawing; the colour checks at
    // the end still can.
    if (update != nullptr && update[0] == '1') {
        ASSERT_NE(png_image_write_to_file(&p, golden.c_str(), 0, drawn.data(), 0, nullptr), 0) << golden;
    }
    png_image r;
    memset(&r, 0, sizeof r);
    r.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&r, golden.c_str()), 0) << "cannot read " << golden;
    // Reading the header fills in width, height and format, so the wanted format must be set after
    // it and before PNG_IMAGE_SIZE, which depends on it.
    r.format = PNG_FORMAT_RGB;
    std::vector<U8> expected(PNG_IMAGE_SIZE(r));
    ASSERT_NE(png_image_finish_read(&r, nullptr, expected.data(), 0, nullptr), 0);
    // These must stop the test on a mismatch: the loop below indexes `expected` by the size of
    // `drawn`.
    ASSERT_EQ(r.width, p.width);
    ASSERT_EQ(r.height, p.height);
    size_t differing = 0;
    for (size_t i = 0; i + 2 < drawn.size(); i += 3)
        differing += memcmp(&drawn[i], &expected[i], 3) != 0;
    if (differing != 0) {
        const std::string actual = vt::buildPath("fixture_lake.actual.png");
        png_image_write_to_file(&p, actual.c_str(), 0, drawn.data(), 0, nullptr);
        ADD_FAILURE() << differing << " pixels differ from " << golden << "; the picture drawn is in " << actual;
    }
    // Contour lines at 5 and 10 are black; land (the tiles' own colour) keeps it.
    size_t black = 0;
    for (size_t i = 0; i + 2 < drawn.size(); i += 3)
        black += drawn[i] == 0 && drawn[i + 1] == 0 && drawn[i + 2] == 0;
    EXPECT_GT(black, 1000u);
    EXPECT_EQ((std::array<U8, 3>{drawn[0], drawn[1], drawn[2]}), (std::array<U8, 3>{0x40, 0x80, 0x40}));
}

} // namespace
