// Depth colours, palettes, spare palette entries, stretch copies, rotated
// copies and the BMP loader.
#include "lake_chart/bitmap.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_test_reset.h"
#include "lake_chart/fixed_point.h"
#include "lake_chart/palette.h"
#include "lake_chart/stretch_quellmarbits.h"

#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The tests drive the depth colours, palettes, stretch copies, rotated copies and BMP loader
// through their public calls, each test on a fresh 1 MiB heap that the fixture installs. Small
// tests check results worked out by hand. Two larger ones redo a copy pixel by pixel from its
// formula and demand identical output, the stretch test comparing the palette too. The loader
// tests have a Python script write real BMP files, then damage copies of one byte by byte. The two
// packers here differ in order: quad keeps blue in the low byte, as an RGBQUAD does, and rgb keeps
// red there.
constexpr U32 quad(U8 r, U8 g, U8 b) { return (U32)b | (U32)g << 8 | (U32)r << 16; }
constexpr U32 rgb(U8 r, U8 g, U8 b) { return (U32)r | (U32)g << 8 | (U32)b << 16; }

struct LakeBitmap : testing::Test {
    // The block given to ClSetHeap. As a fixture member it is new for each test and outlives
    // TearDown, so the reset there runs while the block still exists.
    std::vector<U8> heapBlock = std::vector<U8>(1u << 20);
    void SetUp() override
    {
        // Tests below assign globals such as DepthFactor and g_bRenderingOverlay and do not put
        // them back, so the fixture resets on both sides of a test, here before the heap is
        // installed.
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
    }
    void TearDown() override { ClTestReset(); }
};

TEST_F(LakeBitmap, DepthShadesFollowTheDepthFactor)
{
    // Blue stays at 255 while red and green fall with depth. At factor 4 the depths 10 and 11
    // share a shade, and depth 400 ends at 1, not 0.
    struct {
        int factor;
        int depth;
        U32 colour;
    } cases[] = {
        {4, 0, quad(255, 255, 255)}, {4, 10, quad(235, 235, 255)}, {4, 11, quad(235, 235, 255)},
        {4, 400, quad(1, 1, 255)},   {1, 10, quad(175, 175, 255)}, {6, 30, quad(235, 235, 255)},
    };
    for (auto c : cases) {
        DepthFactor = c.factor;
        EXPECT_EQ(ColorOfDepth(c.depth), c.colour) << c.factor << " " << c.depth;
    }
}

TEST_F(LakeBitmap, DepthBandsHighlightAndOverlay)
{
    const U32 green = quad(8, 243, 0), water = quad(180, 180, 255), magenta = quad(255, 0, 255);
    // Green wins when the third argument lies in the band and the fourth is set. With 20, outside
    // 8 to 12, the band gets the shade of 10, its midpoint. The band 10 to 10 turns green even
    // with the fourth argument 0.
    EXPECT_EQ(DepthColor(8, 12, 10, 1, 1), green);
    EXPECT_EQ(DepthColor(8, 12, 0, 0, 1), ColorOfDepth(10));
    EXPECT_EQ(DepthColor(8, 12, 20, 1, 1), ColorOfDepth(10));
    EXPECT_EQ(DepthColor(10, 10, 10, 0, 1), green);
    EXPECT_EQ(DepthColor(8, 12, 0, 0, 0), water);
    EXPECT_EQ(DepthColor(8, 12, 10, 1, 0), green);
    // From here on, calls that gave a depth shade or the water colour give magenta, while the
    // highlighted band stays green. The checks above must run before these assignments, because
    // nothing in the test undoes them.
    g_bRenderingOverlay = 1;
    g_eLayerType = 2;
    EXPECT_EQ(DepthColor(8, 12, 0, 0, 0), magenta);
    EXPECT_EQ(DepthColor(8, 12, 0, 0, 1), magenta);
    EXPECT_EQ(DepthColor(8, 12, 10, 1, 1), green);
}

TEST_F(LakeBitmap, SparePaletteEntriesOfATile)
{
    std::vector<U8> px;
    for (int v = 0; v <= 200; ++v)
        px.push_back((U8)v);
    int inUse = 0, s1 = 0, s2 = 0;
    // Values 0 to 200 occur, so the two spare entries follow the highest one, and the count in use
    // includes them: 202 + 1 = 203.
    GetLeastUsedPaletteEntry(px.data(), (int)px.size(), 1, &inUse, &s1, &s2);
    EXPECT_EQ(s1, 201);
    EXPECT_EQ(s2, 202);
    EXPECT_EQ(inUse, 203);

    // 254 used, 255 not: the two least used values. Every value twice but
    // 7 and 255 (never) and 9 (once).
    px.clear();
    // Value 9, used once, is the decoy: it is the rarest value that occurs, but must lose to 7 and
    // 255, which have no pixels.
    for (int v = 0; v < 255; ++v)
        if (v != 7)
            px.insert(px.end(), v == 9 ? 1 : 2, (U8)v);
    GetLeastUsedPaletteEntry(px.data(), (int)px.size(), 1, &inUse, &s1, &s2);
    EXPECT_EQ(s1, 7);
    EXPECT_EQ(s2, 255);
    EXPECT_EQ(inUse, 256);

    // Only 253 occurs. The spare entry is still 254, right after the highest value, although 0 to
    // 252 are free, and the count just reaches 256.
    px.assign(10, 253);
    GetLeastUsedPaletteEntry(px.data(), 10, 1, &inUse, &s1, &s2);
    EXPECT_EQ(inUse, 256);
    EXPECT_EQ(s1, 254);
}

TEST_F(LakeBitmap, PaletteAddsFindsAndFills)
{
    ClPalette p;
    PaletteClear(&p);
    int index = -1;
    // The 256 colours differ in red alone, so each add must append and return the next index.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(PaletteColorAdd(&p, rgb((U8)i, 1, 2), &index), 1);
        ASSERT_EQ(index, i);
    }
    // A full palette refuses a new colour but still answers 1 for one it holds, with that colour's
    // index.
    EXPECT_EQ(PaletteColorAdd(&p, rgb(0, 0, 0), &index), 0) << "full";
    EXPECT_EQ(PaletteColorAdd(&p, rgb(77, 1, 2), &index), 1);
    EXPECT_EQ(index, 77);
    U8 quads[8];
    PaletteCopyToRgbQuad(quads, 2, &p);
    // The colour added as rgb(1, 1, 2) is found as quad(1, 1, 2), which shows that the copy to
    // quads changes the byte order. An absent colour gives -1.
    EXPECT_EQ(GetPaletteIndexForColor(quad(1, 1, 2), quads, 2), 1);
    EXPECT_EQ(GetPaletteIndexForColor(quad(9, 9, 9), quads, 2), -1);
}

// A source image in top-down terms: rows[0] is the top row.
struct Source {
    // Declared ahead of the vectors because the constructor body needs h. The width comes from
    // rows[0], so there must be at least one row and all rows must have equal length.
    int w, h;
    std::vector<U8> pixels; // bottom row first
    std::vector<U8> quads;
    Source(const std::vector<std::vector<U8>>& rows, int colours) : w((int)rows[0].size()), h((int)rows.size())
    {
        for (int r = h - 1; r >= 0; --r)
            pixels.insert(pixels.end(), rows[(size_t)r].begin(), rows[(size_t)r].end());
        // Colour c has blue 10c, green 20c and red 30c: value 3 is red 90, green 60, blue 30. Red
        // wraps past 255 from c = 9 (270 becomes 14), but with the 12 colours used at most here
        // blue still keeps them distinct.
        for (int c = 0; c < colours; ++c)
            quads.insert(quads.end(), {(U8)(c * 10), (U8)(c * 20), (U8)(c * 30), 0});
    }
};

// Target pixel at (x, y), y counted from the top.
U8 at(const ClImage& img, int x, int y) { return img.pData[(size_t)(img.iHeight - 1 - y) * img.iWidth + x]; }

TEST_F(LakeBitmap, EnlargingCopyKeepsTopAndBottomAndMergesColours)
{
    Source src({{1, 2}, {3, 4}}, 5);
    ClImage target;
    ASSERT_EQ(BmCreate(&target, 6, 6, nullptr), 1);
    BmClear(&target, 0);
    int black;
    PaletteColorAdd(&target.palette, rgb(0, 0, 0), &black);
    // Two source columns over four give a step of 2 * 256 / 4 = 128, so destination columns 0 to 3
    // show source columns 0, 0, 1, 1. Rows go the same way, making each source pixel a 2 by 2
    // block.
    StretchQuellmarBits(&target, 1, 1, 4, 4, 0, 0, 2, 2, src.pixels.data(), src.h, src.w, 5, src.quads.data());
    EXPECT_EQ(StretchLastCopyKind(), 1);
    auto colourAt = [&](int x, int y) {
        ClColor c = target.palette.aColors[at(target, x, y)];
        return rgb(c.ucRed, c.ucGreen, c.ucBlue);
    };
    EXPECT_EQ(colourAt(1, 1), rgb(30, 20, 10));
    EXPECT_EQ(colourAt(2, 2), rgb(30, 20, 10));
    EXPECT_EQ(colourAt(3, 1), rgb(60, 40, 20));
    EXPECT_EQ(colourAt(1, 3), rgb(90, 60, 30));
    EXPECT_EQ(colourAt(4, 4), rgb(120, 80, 40));
    EXPECT_EQ(at(target, 0, 0), 0);
    EXPECT_EQ(at(target, 5, 5), 0);
    // Black plus the four source colours: pixels repeating a colour must reuse its entry.
    EXPECT_EQ(target.palette.nColorCount, 5);
    BmDestroy(&target);
}

TEST_F(LakeBitmap, ReducingCopyForAWiderSource)
{
    std::vector<U8> row(256);
    // Alternating values leave no run longer than one pixel.
    for (int x = 0; x < 256; ++x)
        row[(size_t)x] = (U8)(x % 2);
    Source src({row, row}, 2);
    ClImage target;
    ASSERT_EQ(BmCreate(&target, 256, 2, nullptr), 1);
    BmClear(&target, 0);
    target.palette.nColorCount = 1;
    // The step is 256 * 256 / 128 = 512, above 256, so the reducing copy runs. The equal-width
    // call below has a step of exactly 256 and counts as enlarging. Width alone decides; the
    // heights match in both.
    StretchQuellmarBits(&target, 0, 0, 128, 2, 0, 0, 256, 2, src.pixels.data(), 2, 256, 2, src.quads.data());
    EXPECT_EQ(StretchLastCopyKind(), 2);
    StretchQuellmarBits(&target, 0, 0, 256, 2, 0, 0, 256, 2, src.pixels.data(), 2, 256, 2, src.quads.data());
    EXPECT_EQ(StretchLastCopyKind(), 1);
    BmDestroy(&target);
}

TEST_F(LakeBitmap, CopiesClipToTheTargetAndSkipWhatTheyCannotDraw)
{
    Source src({{1, 2, 3, 4}, {1, 2, 3, 4}}, 5);
    ClImage target;
    ASSERT_EQ(BmCreate(&target, 4, 2, nullptr), 1);
    BmClear(&target, 9);
    // Half the destination lies left of the target.
    StretchQuellmarBits(&target, -2, 0, 4, 2, 0, 0, 4, 2, src.pixels.data(), 2, 4, 5, src.quads.data());
    // Clipping cuts two columns on the left and moves the source start by the same two. Two
    // columns remain to draw, so target column 2 keeps its 9.
    ClColor c = target.palette.aColors[at(target, 0, 0)];
    EXPECT_EQ(rgb(c.ucRed, c.ucGreen, c.ucBlue), rgb(90, 60, 30)) << "source column 2 lands on column 0";
    EXPECT_EQ(at(target, 2, 0), 9);
    // Entirely outside: nothing drawn.
    BmClear(&target, 9);
    StretchQuellmarBits(&target, 10, 0, 4, 2, 0, 0, 4, 2, src.pixels.data(), 2, 4, 5, src.quads.data());
    // The copy before this one left 1 here, so 0 shows that the kind is cleared even when a copy
    // gives up early.
    EXPECT_EQ(StretchLastCopyKind(), 0);
    // A full palette without the colours, and the transparent colour.
    for (int i = target.palette.nColorCount; i < 256; ++i)
        target.palette.aColors[i] = ClColor{7, 7, 7};
    // The first copy already merged the colours of values 3 and 4. The rest is filled with a
    // colour the source lacks, so value 3 can still be drawn below and value 2 cannot.
    target.palette.nColorCount = 256;
    BmClear(&target, 9);
    Source other({{0, 0}, {0, 0}}, 1);
    other.quads = {1, 1, 1, 0};
    // The only colour, (1, 1, 1), is not in the full palette, so the copy must leave every 9 in
    // place. The transparent copy below relies on that, as the target is not cleared again.
    StretchQuellmarBits(&target, 0, 0, 4, 2, 0, 0, 2, 2, other.pixels.data(), 2, 2, 1, other.quads.data());
    EXPECT_EQ(at(target, 0, 0), 9);
    U8 key[4] = {10, 20, 30, 0};
    TransparentStretchQuellmarBits(&target, 0, 0, 4, 2, 0, 0, 4, 2, src.pixels.data(), 2, 4, 5, src.quads.data(), 1,
                                   key);
    EXPECT_EQ(at(target, 0, 0), 9) << "value 1 has the transparent colour";
    EXPECT_EQ(at(target, 1, 0), 9) << "value 2's colour is not in the full palette";
    ClColor drawn = target.palette.aColors[at(target, 2, 0)];
    EXPECT_EQ(rgb(drawn.ucRed, drawn.ucGreen, drawn.ucBlue), rgb(90, 60, 30)) << "value 3's colour is";
    BmDestroy(&target);
}

TEST_F(LakeBitmap, RotatedCopy)
{
    ClImage img;
    ASSERT_EQ(BmCreate(&img, 4, 4, nullptr), 1);
    for (int i = 0; i < 16; ++i)
        img.pData[i] = (U8)i;
    std::vector<U8> out(16, 99);
    // Angle 0 about (2, 2), the middle of the 4 by 4 output, is the identity.
    BmRotateCopy(&img, 2, 2, 0, out.data(), 4, 4);
    EXPECT_EQ(memcmp(out.data(), img.pData, 16), 0);
    out.assign(16, 99);
    BmRotateCopy(&img, 2, 2, 180, out.data(), 4, 4);
    // A half turn about (2, 2) maps output (x, y) to source (4 - x, 4 - y). So (1, 1) shows (3,
    // 3), while (0, 0) would need (4, 4), outside the image.
    EXPECT_EQ(out[1 * 4 + 1], img.pData[3 * 4 + 3]);
    EXPECT_EQ(out[0], 99) << "outside the bitmap the output stays";
    BmDestroy(&img);
}

// A picture of runs of all lengths, single pixels among them, from a
// fixed seed.
std::vector<std::vector<U8>> runsPicture(int w, int h, int colours, unsigned seed)
{
    std::vector<std::vector<U8>> rows((size_t)h, std::vector<U8>((size_t)w));
    for (auto& row : rows)
        for (int x = 0; x < w;) {
            // Unsigned arithmetic wraps by definition, so a seed gives the same picture
            // everywhere. Lengths are 1 to 40, cut at the row's end. Neighbouring runs may draw
            // the same value and merge into a longer one.
            seed = seed * 1103515245u + 12345u;
            const int n = 1 + (int)(seed >> 16) % 40;
            const U8 v = (U8)((seed >> 8) % (unsigned)colours);
            for (int k = 0; k < n && x < w; ++k)
                row[(size_t)x++] = v;
        }
    return rows;
}

// The copies by runs and pieces against the pixel-by-pixel rule: the same
// pixels and the same target palette, colours met in the same order, a
// transparent colour and colours a full palette lacks left undrawn.
TEST_F(LakeBitmap, StretchCopiesDrawWhatThePixelRuleDraws)
{
    const Source src(runsPicture(64, 40, 12, 7), 12);
    const U8 key[4] = {30, 60, 90, 0}; // value 3's colour
    // The first four cases have a step of at most 256 and enlarge; 63 columns give 64 * 256 / 63 =
    // 260, so the last three reduce. Room for 6 or 5 entries is less than the source's colours
    // need, so the palette fills up during those copies.
    struct {
        int dx, dy, dw, dh;
        bool transparent;
        int roomInPalette;
    } cases[] = {
        {0, 0, 64, 40, false, 256}, {3, 2, 64, 40, true, 256}, {5, 1, 97, 61, false, 256}, {2, 0, 110, 79, true, 6},
        {0, 0, 63, 39, false, 256}, {1, 3, 40, 25, true, 256}, {7, 9, 17, 11, false, 5},
    };
    for (const auto& c : cases) {
        ClImage target;
        ASSERT_EQ(BmCreate(&target, 120, 80, nullptr), 1);
        // A pattern instead of one flat value, so that a pixel drawn or skipped by mistake is
        // likely to show.
        for (int i = 0; i < 120 * 80; ++i)
            target.pData[i] = (U8)(i % 3);
        // Green and blue are both 1 here, which no source colour has, so these entries use up room
        // without ever matching.
        for (int i = 0; i < 256 - c.roomInPalette; ++i)
            target.palette.aColors[i] = ClColor{(U8)i, 1, 1};
        target.palette.nColorCount = 256 - c.roomInPalette;
        ClImage expected;
        ASSERT_EQ(BmCreate(&expected, 120, 80, nullptr), 1);
        memcpy(expected.pData, target.pData, 120 * 80);
        // Taken before the copy, which adds colours to the target's palette. It also makes the
        // entries beyond the count equal, and the final comparison covers those too.
        expected.palette = target.palette;

        TransparentStretchQuellmarBits(&target, c.dx, c.dy, c.dw, c.dh, 0, 0, src.w, src.h, src.pixels.data(), src.h,
                                       src.w, 12, src.quads.data(), c.transparent ? 1 : 0, key);

        // The rule, rows counted from the bottom as the images keep them
        // (the rectangles lie inside their images).
        const S64 xr = (S64)src.w * 256 / c.dw, yr = (S64)src.h * 256 / c.dh;
        // A fresh map for each case, as the stretch itself starts one for each copy.
        ClColorMap map;
        PaletteMapInit(&map);
        // Asks the palette for every pixel, where the real copy remembers each value's answer. The
        // key is tested first, so the transparent colour never takes a palette entry.
        auto targetIndex = [&](U8 v, int* index) {
            const U8* q = src.quads.data() + 4 * v;
            if (c.transparent && q[0] == key[0] && q[1] == key[1] && q[2] == key[2])
                return false;
            return PaletteColorIndexGet(&expected.palette, &map, rgb(q[2], q[1], q[0]), v, index) != 0;
        };
        // Turns the top-down rectangle into stored rows. With dy 2 and dh 40, row i = 0 is stored
        // row 80 - 42 = 38, the rectangle's lowest.
        auto pixel = [&](int j, int i) -> U8& {
            return expected.pData[(size_t)(80 - (c.dy + c.dh) + i) * 120 + (size_t)(c.dx + j)];
        };
        auto source = [&](int x, int y) { return src.pixels[(size_t)y * src.w + x]; };
        int index;
        if (xr <= 256) {
            // At width 97 the step is 64 * 256 / 97 = 168, so the last column, 96, shows source
            // column (96 * 168) >> 8 = 63. The loops go row by row from the bottom because the
            // order in which colours are met fixes their palette indices.
            for (int i = 0; i < c.dh && ((i * yr) >> 8) < src.h; ++i)
                for (int j = 0; j < c.dw && ((j * xr) >> 8) < src.w; ++j)
                    if (targetIndex(source((int)((j * xr) >> 8), (int)((i * yr) >> 8)), &index))
                        pixel(j, i) = (U8)index;
        } else {
            // The steps are inverted to go from source to destination. Width 40 gives xr = 409 and
            // xs = 160, so source column 63 lands on (128 + 63 * 160) >> 8 = 39. With ys also 160,
            // area is 100.
            const S64 xs = 65536 / xr, ys = 65536 / yr, area = xs * ys / 256;
            int lastRow = -1;
            for (int k = 0; k < src.h; ++k) {
                const int di = (int)((128 + k * ys) >> 8);
                if (di >= c.dh)
                    break;
                const bool first = di != lastRow;
                lastRow = di;
                for (int x = 0; x < src.w; ++x) {
                    const int dj = (int)((128 + x * xs) >> 8);
                    // Rounding can put the last columns outside: at width 17, xs is 68 and source
                    // column 63 lands on 17, so it is dropped.
                    if (dj >= c.dw)
                        break;
                    if (!targetIndex(source(x, k), &index))
                        continue;
                    // Pixels of the first source row on a destination row are written without
                    // comparison, a later column over an earlier one.
                    if (!first) {
                        const ClColor& now = expected.palette.aColors[pixel(dj, di)];
                        const ClColor& next = expected.palette.aColors[index];
                        // The reference is the new colour scaled by area / 256: with area 100, a
                        // red of 90 gives 35. Both the new and the present colour are measured
                        // against it.
                        const S64 r = (U8)(next.ucRed * area / 256), g = (U8)(next.ucGreen * area / 256),
                                  b = (U8)(next.ucBlue * area / 256);
                        auto d2 = [&](const ClColor& a) {
                            return (a.ucRed - r) * (a.ucRed - r) + (a.ucGreen - g) * (a.ucGreen - g) +
                                   (a.ucBlue - b) * (a.ucBlue - b);
                        };
                        // A tie keeps the pixel already there.
                        if (d2(next) >= d2(now))
                            continue;
                    }
                    pixel(dj, di) = (U8)index;
                }
            }
        }
        // Compares the whole image, not just the rectangle, so a write outside it fails as well.
        EXPECT_EQ(memcmp(target.pData, expected.pData, 120 * 80), 0) << c.dx << " " << c.dy << " " << c.dw;
        EXPECT_EQ(target.palette.nColorCount, expected.palette.nColorCount) << c.dw;
        EXPECT_EQ(memcmp(target.palette.aColors, expected.palette.aColors, sizeof target.palette.aColors), 0) << c.dw;
        BmDestroy(&expected);
        BmDestroy(&target);
    }
}

// The turned copy by spans and pieces against its pixel formula, clipped
// at every edge of a small source, at small and large turns.
TEST_F(LakeBitmap, RotatedCopyDrawsWhatThePixelFormulaDraws)
{
    ClImage img;
    ASSERT_EQ(BmCreate(&img, 61, 47, nullptr), 1);
    const auto rows = runsPicture(61, 47, 200, 11);
    // Rows go in unflipped; the expectation below reads the same stored rows, so which way up the
    // picture is does not matter.
    for (int y = 0; y < 47; ++y)
        memcpy(img.pData + (size_t)y * 61, rows[(size_t)y].data(), 61);
    const int angles[] = {0, 1, 2, 3, 5, 30, 90, 179, 180, 181, 270, 355, 358, 359, 360, -2};
    // One centre in the middle and two near opposite corners, so that the turned output runs over
    // different edges of the source.
    const int centres[][2] = {{30, 23}, {4, 40}, {58, 2}};
    for (int angle : angles)
        for (const auto& centre : centres) {
            const int w = 80, h = 60;
            // The picture's values stay below 200, so 250 marks an output pixel that was not
            // written.
            std::vector<U8> out((size_t)w * h, 250), expected((size_t)w * h, 250);
            BmRotateCopy(&img, centre[0], centre[1], angle, out.data(), w, h);
            // Degrees to 8.8 radians, 804 / 256 standing for pi. The order of the integer steps
            // matters, as each division truncates: angle 1 gives -256 / 180 = -1, then -804 / 256
            // = -3.
            const int theta = -angle * 256 / 180 * 804 / 256;
            const S64 c = FxCos(theta), s = FxSin(theta);
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < w; ++j) {
                    const S64 dj = j - w / 2, di = i - h / 2;
                    // Offsets are taken from the output's centre, (40, 30), which shows the source
                    // centre itself. Adding 128 before the shift rounds to the nearest source
                    // pixel.
                    const S64 x = ((S64)centre[0] * 256 + dj * c - di * s + 128) >> 8;
                    const S64 y = ((S64)centre[1] * 256 + dj * s + di * c + 128) >> 8;
                    if (x >= 0 && y >= 0 && x < 61 && y < 47)
                        expected[(size_t)i * w + j] = img.pData[(size_t)y * 61 + x];
                }
            EXPECT_EQ(out, expected) << "angle " << angle << " centre " << centre[0] << "," << centre[1];
        }
    BmDestroy(&img);
}

struct LakeBmpFile : LakeBitmap {
    std::string dir;
    void SetUp() override
    {
        // This override replaces the base SetUp, so it must call it to get the reset and the heap.
        LakeBitmap::SetUp();
        dir = vt::processRoot().path() + "/tmp/lake_bmp";
        vt::makeDirs(dir);
    }
    // Writes the picture with the imaging library: NAME.bmp bottom row
    // first, NAME_top.bmp the same picture top row first.
    bool writeBmp(const std::string& name, const std::string& mode, int w, int h)
    {
        std::string script = dir + "/" + name + ".py";
        // The script reads the pixel offset from byte 10, reverses the rows and stores a negative
        // height at byte 22, which marks a BMP as top row first. Its stride counts one byte per
        // pixel padded to four, so 5 columns take 8 bytes; that fits the palette mode 'P'.
        vt::writeFile(script, R"(import struct, sys
from PIL import Image
mode, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
img = Image.new(mode, (w, h))
if mode == 'P':
    img.putpalette([c for i in range(6) for c in (i * 40, 255 - i * 40, i * 7)])
    img.putdata([(x * 3 + y * 5) % 6 for y in range(h) for x in range(w)])
img.save(out + '.bmp')
data = bytearray(open(out + '.bmp', 'rb').read())
off = struct.unpack_from('<I', data, 10)[0]
stride = (w + 3) // 4 * 4
rows = [data[off + r * stride: off + (r + 1) * stride] for r in range(h)]
data[off:] = b''.join(reversed(rows))
struct.pack_into('<i', data, 22, -h)
open(out + '_top.bmp', 'wb').write(data)
)");
        std::string cmd = "/usr/bin/python3 " + script + " " + mode + " " + std::to_string(w) + " " +
                          std::to_string(h) + " " + dir + "/" + name;
        // True only if the script exits with 0, so a machine without Python or Pillow fails the
        // tests that call this instead of skipping them.
        return system(cmd.c_str()) == 0;
    }
    std::string path(const std::string& name) { return dir + "/" + name + ".bmp"; }
    std::string bytes(const std::string& name) { return vt::readFile(path(name)); }
};

TEST_F(LakeBmpFile, TopFirstFileLoadsAsItsBottomFirstTwin)
{
    ASSERT_TRUE(writeBmp("pic", "P", 5, 3));
    ClImage a, b;
    ASSERT_EQ(BmLoad(&a, path("pic").c_str()), 0);
    ASSERT_EQ(BmLoad(&b, path("pic_top").c_str()), 0);
    ASSERT_EQ(a.iWidth, 5);
    ASSERT_EQ(a.iHeight, 3);
    ASSERT_EQ(b.iHeight, 3);
    // 15 is 5 * 3: rows lie packed in memory, without the padding to 8 bytes they have in the
    // file.
    EXPECT_EQ(memcmp(a.pData, b.pData, 15), 0);
    // Row 0 is the bottom row of the picture: y = 2.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(a.pData[x], (x * 3 + 2 * 5) % 6) << x;
    // At least 6, since the file may carry more palette entries than the picture uses.
    EXPECT_GE(a.palette.nColorCount, 6);
    EXPECT_EQ(a.palette.aColors[1].ucRed, 40);
    EXPECT_EQ(a.palette.aColors[1].ucGreen, 215);
    BmDestroy(&a);
    BmDestroy(&b);
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
}

TEST_F(LakeBmpFile, FilesThatAreNoUsableBitmapAreRefused)
{
    ASSERT_TRUE(writeBmp("rgb", "RGB", 4, 4));
    // 1100 * 1000 pixels need 1,100,000 bytes, more than the heap's 1,048,576.
    ASSERT_TRUE(writeBmp("big", "P", 1100, 1000));
    ASSERT_TRUE(writeBmp("small", "P", 4, 4));
    std::string good = bytes("small");
    // Applies one change to a copy of the good file, saves it under its own name and returns the
    // path, so each refusal below has a single cause.
    auto variant = [&](const std::string& name, auto change) {
        std::string d = good;
        change(d);
        vt::writeFile(path(name), d);
        return path(name);
    };
    // Writes a little-endian 32-bit header field. The cast to U32 makes the shifts well defined
    // for negative values too.
    auto putS32 = [](std::string& d, size_t at, S32 v) {
        for (int i = 0; i < 4; ++i)
            d[at + (size_t)i] = (char)((U32)v >> (8 * i));
    };
    // Byte 18 holds the width and byte 10 the offset of the pixels, set once far past the end and
    // once negative. Cutting 3 bytes shortens the pixel data; 30 bytes end inside the headers. The
    // unchanged file comes last and must load, which shows the damage is what gets the others
    // refused.
    struct {
        std::string path;
        int result;
    } cases[] = {
        {path("missing"), 11},
        {path("rgb"), 11},
        {path("big"), 11}, // beyond the heap
        {variant("zero", [&](std::string& d) { putS32(d, 18, 0); }), 11},
        {variant("offset", [&](std::string& d) { putS32(d, 10, 1 << 20); }), 11},
        {variant("negative", [&](std::string& d) { putS32(d, 10, -100); }), 11},
        {variant("cut", [&](std::string& d) { d.resize(d.size() - 3); }), 11},
        {variant("header", [&](std::string& d) { d.resize(30); }), 11},
        {path("small"), 0},
    };
    for (auto& c : cases) {
        ClImage img;
        EXPECT_EQ(BmLoad(&img, c.path.c_str()), c.result) << c.path;
        if (c.result != 0) {
            // A refused load must leave no pixel pointer, as BmDestroy is called after either
            // outcome.
            EXPECT_EQ(img.pData, nullptr);
        }
        BmDestroy(&img);
        // Checked after each case, so a block left behind by a refused load is reported with its
        // file.
        EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u) << c.path;
    }
    // Fits the heap, but the heap has no room left: 12.
    void* hog = cl_malloc((U32)ClFreeMemorySize() - 8);
    ASSERT_NE(hog, nullptr);
    ClImage img;
    // The same file loaded with 0 above, so only the filled heap differs. That has its own code,
    // 12, unlike the 11 for a picture too big for the whole heap.
    EXPECT_EQ(BmLoad(&img, path("small").c_str()), 12);
    EXPECT_EQ(img.pData, nullptr);
    cl_free(hog);
}

} // namespace
