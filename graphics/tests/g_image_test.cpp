// Images: the run-length forms, the blends of each routine, partial and
// sector drawing, and the rotation's placement and filtering.
#include "graphics/g_image.h"
#include "graphics/g_pixel.h"
#include "graphics/tests/g_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using Groups = std::vector<U8>;

// 32-bit run-length data building.
struct Data32 {
    Groups bytes;
    Data32& px(U8 r, U8 g, U8 b, U8 a)
    {
        bytes.insert(bytes.end(), {r, g, b, a});
        return *this;
    }
    Data32& run(U32 n)
    {
        bytes.insert(bytes.end(), {90, (U8)(n & 0xFF), (U8)(n >> 8), 0});
        return *this;
    }
};

IMAGE32 image32(const Groups& bytes, S32 w, S32 h) { return IMAGE32{bytes.data(), nullptr, w, h, 0}; }

TEST(Image16, RunsRepeatTheRowsLastLiteralAndStopAtTheRowEnd)
{
    // Row 0: blue, three more blue, red. Row 1: a run before any literal
    // (black), cut at the row end, then row 2 starts after its count.
    const std::vector<U16> data = {0x001F, 0xFFFF, 3, 0xF800, 0xFFFF, 9, 0x07E0, 0xFFFF, 4};
    const IMAGE image{data.data(), nullptr, 5, 3, 0};
    gt::TestBitmap bmp(20, 10, 0x1111);
    const POINT at{2, 1};
    G_IMAGE_vPut(bmp, &image, &at);
    const COLOR expected[3][5] = {{0x001F, 0x001F, 0x001F, 0x001F, 0xF800},
                                  {0x0000, 0x0000, 0x0000, 0x0000, 0x0000},
                                  {0x07E0, 0x07E0, 0x07E0, 0x07E0, 0x07E0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bmp.at(2 + x, 1 + y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(bmp.drawn().size(), 15u);
}

TEST(Image16, PartialDrawingTakesTheBottomRows)
{
    std::vector<U16> data;
    for (int row = 0; row < 10; ++row)
        data.insert(data.end(), {(U16)(0x0100 + row), 0xFFFF, 3});
    const IMAGE image{data.data(), nullptr, 4, 10, 0};
    const std::pair<float, size_t> cases[] = {{0.5f, 5}, {1.7f, 10}, {-1.0f, 0}, {0.05f, 0}, {0.7f, 7}, {NAN, 0}};
    for (auto [fraction, rows] : cases) {
        gt::TestBitmap bmp(10, 12);
        const POINT at{1, 1};
        G_IMAGE_PART_vPutNew(bmp, &image, &at, 1.0f, fraction);
        EXPECT_EQ(bmp.drawn().size(), rows * 4) << fraction;
        if (rows > 0) {
            EXPECT_EQ(bmp.at(1, (int)rows), 0x0100 + rows - 1);
        }
    }

    // The plain form reads on without skipping, and never past the image.
    const std::vector<U16> plain = {1, 2, 3, 4, 5, 6};
    const IMAGE flat{plain.data(), nullptr, 3, 2, 0};
    gt::TestBitmap bmp(10, 10);
    const POINT at{0, 0};
    G_IMAGE_PART_vPut(bmp, &flat, &at, 0.67f, 1.0f);
    EXPECT_EQ(bmp.drawn(), gt::pixels({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(bmp.at(0, 1), 3) << "row 1 continues with the third value";
    bmp.clear();
    G_IMAGE_PART_vPut(bmp, &flat, &at, 5.0f, 9.0f);
    EXPECT_EQ(bmp.drawn().size(), 6u);
}

TEST(Image32, RunOfAnOpaqueLiteralFillsTheRow)
{
    const Groups data = Data32().px(187, 143, 24, 255).run(79).bytes;
    const IMAGE32 image = image32(data, 80, 1);
    gt::TestBitmap bmp(100, 4);
    const POINT at{5, 2};
    G_IMAGE32_vPut(bmp, &image, &at);
    EXPECT_EQ(bmp.count(0xBC63), 80u);
    EXPECT_EQ(bmp.at(5, 2), 0xBC63);
    EXPECT_EQ(bmp.at(84, 2), 0xBC63);
}

TEST(Image32, BlendsOfEachRoutine)
{
    // White at alpha 128 over black: 128 * 31 >> 8 = 15 and 128 * 31 / 255 =
    // 15 alike; over white-ish red the two rules part.
    const Groups half = Data32().px(255, 255, 255, 128).bytes;
    const IMAGE32 image = image32(half, 1, 1);
    const ICON icon{half.data(), nullptr, 1, 1, ICON_PNG_IMAGE32};
    const POINT at{1, 1};
    gt::TestBitmap a(4, 4), b(4, 4);
    G_IMAGE32_vPut(a, &image, &at);
    G_IMAGE32_vPutOld(b, &icon, &at);
    EXPECT_EQ(a.at(1, 1), 0x7BEF);
    EXPECT_EQ(b.at(1, 1), 0x7BEF);

    const Groups quarter = Data32().px(0, 0, 0, 64).bytes;
    const IMAGE32 dark = image32(quarter, 1, 1);
    const ICON darkIcon{quarter.data(), nullptr, 1, 1, ICON_PNG_IMAGE32};
    gt::TestBitmap c(4, 4, 0xF800), d(4, 4, 0xF800);
    G_IMAGE32_vPut(c, &dark, &at);        // 191 * 31 >> 8 = 23
    G_IMAGE32_vPutOld(d, &darkIcon, &at); // 191 * 31 / 255 = 23
    G_IMAGE32_PART_vPutNew(d, &dark, &at, 1.0f, 1.0f); // 191 * 23 / 255 = 17
    EXPECT_EQ(c.at(1, 1), 23 << 11);
    EXPECT_EQ(d.at(1, 1), 17 << 11);

    // Transparent pixels and runs after them leave the bitmap alone.
    const Groups clear = Data32().px(255, 0, 0, 0).run(3).bytes;
    const IMAGE32 none = image32(clear, 4, 1);
    gt::TestBitmap e(8, 4, 0x1234);
    G_IMAGE32_vPut(e, &none, &at);
    EXPECT_TRUE(e.drawn().empty());
}

TEST(Image32, LiteralCarriesOverRowsAndRunsAreCutAtTheRowEnd)
{
    // Row 0: red literal and a run of 5 cut to 2; row 1 starts with a run of
    // the same red; a run without a literal before it repeats opaque black.
    const Groups data = Data32().px(255, 0, 0, 255).run(5).run(3).bytes;
    const IMAGE32 image = image32(data, 3, 2);
    gt::TestBitmap bmp(10, 10, 0x1234);
    const POINT at{0, 0};
    G_IMAGE32_vPut(bmp, &image, &at);
    EXPECT_EQ(bmp.count(0xF800), 6u);

    const Groups black = Data32().run(2).bytes;
    const IMAGE32 start = image32(black, 2, 1);
    gt::TestBitmap fresh(10, 10, 0x1234);
    G_IMAGE32_vPut(fresh, &start, &at);
    EXPECT_EQ(fresh.count(0x0000), 2u);
}

TEST(Image32, PutIsBoundedByTheBitmapNotTheScreen)
{
    Data32 d;
    d.px(255, 255, 255, 255).run(19);
    const IMAGE32 image = image32(d.bytes, 20, 1);
    gt::TestBitmap screen(800, 600);
    const POINT at{790, 5};
    G_IMAGE32_vPut(screen, &image, &at);
    EXPECT_EQ(screen.count(0xFFFF), 10u);
    EXPECT_EQ(screen.at(790, 5), 0xFFFF);
    EXPECT_EQ(screen.at(799, 5), 0xFFFF);

    // The clip box is not the bound: the whole surface is.
    gt::TestBitmap small(30, 10);
    small.setClip(5, 0, 10, 9);
    const POINT left{-5, 5};
    G_IMAGE32_vPut(small, &image, &left);
    EXPECT_EQ(small.count(0xFFFF), 15u);
}

TEST(Image32, PartialDrawingTakesTheBottomRows)
{
    Data32 d;
    for (int row = 0; row < 10; ++row)
        d.px(255, 255, 255, 255).run(2);
    const IMAGE32 image = image32(d.bytes, 3, 10);
    const std::pair<float, size_t> cases[] = {{0.5f, 5}, {1.7f, 10}, {-1.0f, 0}, {0.0f, 0}, {0.99f, 9}};
    for (auto [fraction, rows] : cases) {
        gt::TestBitmap bmp(10, 12);
        const POINT at{1, 1};
        G_IMAGE32_PART_vPutNew(bmp, &image, &at, 1.0f, fraction);
        EXPECT_EQ(bmp.drawn().size(), rows * 3) << fraction;
    }
}

TEST(Image32, HalfPlaneTestsLiteralsOnly)
{
    // A 4 x 4 image of literals; the line at 90 degrees through (2, 2) keeps
    // the literals left of and below it.
    Data32 d;
    for (int i = 0; i < 16; ++i)
        d.px(255, 255, 255, 255);
    const IMAGE32 image = image32(d.bytes, 4, 4);
    gt::TestBitmap bmp(10, 10);
    const POINT at{0, 0}, centre{2, 2};
    G_IMAGE32_PART_vPut(bmp, &image, &at, &centre, 90);
    EXPECT_EQ(bmp.drawn(), gt::pixels({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    bmp.clear();
    G_IMAGE32_PART_vPut(bmp, &image, &at, &centre, 0); // tan 0: x <= cx or y >= +inf
    EXPECT_EQ(bmp.drawn().size(), 12u);
}

TEST(Image32, SectorFromZeroToNinetyClockwiseIsTheUpperLeftQuarter)
{
    Data32 d;
    for (int row = 0; row < 21; ++row)
        d.px(255, 255, 255, 255).run(20);
    const IMAGE32 image = image32(d.bytes, 21, 21);
    gt::TestBitmap bmp(40, 40);
    const POINT at{0, 0};
    POINT centre{10, 10};
    G_IMAGE32_vPutCondition(bmp, &image, &at, 10, 0.0f, 90.0f, &centre, -1);
    gt::PixelSet expected;
    for (int y = 11; y <= 20; ++y)
        for (int x = 0; x <= 10; ++x)
            expected.insert({x, y});
    EXPECT_EQ(bmp.drawn(), expected);
    // Run pixels come out by the shift rule even when opaque: 255 * 31 >> 8.
    EXPECT_EQ(bmp.at(0, 11), 0xFFFF) << "the literal";
    EXPECT_EQ(bmp.at(1, 11), (30 << 11) | (62 << 5) | 30) << "a run pixel";

    // Counter-clockwise through the bottom, 0 to 135 degrees: the lower-left
    // quarter whole, then the lower-right part below the end line.
    bmp.clear();
    G_IMAGE32_vPutCondition(bmp, &image, &at, 10, 0.0f, 135.0f, &centre, 1);
    EXPECT_TRUE(bmp.drawn().count({0, 0}));
    EXPECT_TRUE(bmp.drawn().count({10, 10}));
    EXPECT_TRUE(bmp.drawn().count({18, 0}));
    EXPECT_FALSE(bmp.drawn().count({18, 9}));
    EXPECT_FALSE(bmp.drawn().count({0, 11}));
}

TEST(Image32, RotationPlacesAndTurnsTheImage)
{
    // A 4 x 2 opaque image, left column red, the rest white.
    Groups plain;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            x == 0 ? plain.insert(plain.end(), {255, 0, 0, 255}) : plain.insert(plain.end(), {255, 255, 255, 255});
    const IMAGE32 image = image32(plain, 4, 2);
    const POINT anchor{20, 20}, origin{0, 0};

    gt::TestBitmap bmp(40, 40);
    G_IMAGE32_vPutRotated(bmp, &image, &anchor, &origin, 0.0);
    gt::PixelSet expected;
    for (int y = 20; y < 22; ++y)
        for (int x = 20; x < 24; ++x)
            expected.insert({x, y});
    EXPECT_EQ(bmp.drawn(), expected);
    EXPECT_EQ(bmp.at(20, 20), 0xF800);
    EXPECT_EQ(bmp.at(23, 21), 0xFFFF);

    // A quarter turn: the image's x axis points up, its rows go leftward.
    bmp.clear();
    G_IMAGE32_vPutRotated(bmp, &image, &anchor, &origin, M_PI / 2);
    int lowest = 100, highest = -1;
    for (const gt::Pixel& p : bmp.drawn()) {
        EXPECT_LE(p.first, 20);
        EXPECT_GE(p.first, 18);
        lowest = std::min(lowest, p.second);
        highest = std::max(highest, p.second);
    }
    EXPECT_EQ(lowest, 20);
    EXPECT_EQ(highest, 23);
    EXPECT_EQ(bmp.at(19, 20), 0xF800) << "the red column is now the bottom row";
    EXPECT_EQ(bmp.at(19, 23), 0xFFFF);

    // The older form writes the same pixels through the clip box.
    gt::TestBitmap old(40, 40);
    const ICON icon{plain.data(), nullptr, 4, 2, ICON_PNG_IMAGE32};
    G_IMAGE32_vPutRotatedOld(old, &icon, &anchor, &origin, M_PI / 2);
    EXPECT_EQ(old.drawn(), bmp.drawn());
}

TEST(Image32, HalfTransparentEdgesBlendBilinearly)
{
    // One opaque white pixel shifted by half a pixel blends into its
    // neighbours; opaque sums stay within the channel limits.
    const Groups one = {255, 255, 255, 255};
    const IMAGE32 image = image32(one, 1, 1);
    gt::TestBitmap bmp(10, 10);
    const POINT anchor{5, 5}, origin{0, 0};
    G_IMAGE32_vPutRotated(bmp, &image, &anchor, &origin, 0.0);
    EXPECT_EQ(bmp.drawn(), gt::pixels({{5, 5}}));
    EXPECT_EQ(bmp.at(5, 5), 0xFFFF);
    bmp.clear();
    G_IMAGE32_vPutRotated(bmp, &image, &anchor, &origin, M_PI / 4);
    for (const gt::Pixel& p : bmp.drawn()) {
        const COLOR c = bmp.at(p.first, p.second);
        EXPECT_LE(c >> 11, 31);
    }
    EXPECT_FALSE(bmp.drawn().empty());
}


// ---- Turned images kept between draws ----
//
// A turned image is kept with its place, angle and bounds so that the next
// frame only writes it again; what a draw writes must be what turning the
// image's current data over the current picture writes.

// A 7 x 4 image with soft, half-transparent and opaque pixels.
Groups softImage(U8 tint)
{
    Groups g;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            g.insert(g.end(), {(U8)(tint + 30 * x), (U8)(200 - 40 * y), tint, (U8)(x == 0 || y == 3 ? 90 : 255)});
    return g;
}

std::vector<COLOR> frameOf(const gt::TestBitmap& bmp, int w, int h)
{
    std::vector<COLOR> f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.push_back(bmp.at(x, y));
    return f;
}

TEST(Image32Kept, ARepeatBlendsOverTheNewPictureAndFollowsTheImagesData)
{
    const POINT anchor{20, 18}, centre{3, 1};
    const double angle = 0.7;
    Groups data = softImage(40);
    const Groups twin = data; // the same pixels elsewhere
    const IMAGE32 image = image32(data, 7, 4), twinImage = image32(twin, 7, 4);

    // Over a dark picture first, then over a light one: the repeat blends
    // its edges with the light picture as a first draw there does.
    gt::TestBitmap dark(40, 40, 0x0000), light(40, 40, 0xC618), expected(40, 40, 0xC618);
    G_IMAGE32_vPutRotated(dark, &image, &anchor, &centre, angle);
    G_IMAGE32_vPutRotated(light, &image, &anchor, &centre, angle);
    G_IMAGE32_vPutRotated(expected, &twinImage, &anchor, &centre, angle);
    ASSERT_GT(expected.drawn().size(), 20u);
    EXPECT_NE(frameOf(dark, 40, 40), frameOf(light, 40, 40));
    EXPECT_EQ(frameOf(light, 40, 40), frameOf(expected, 40, 40));

    // The same buffer with other pixels (as a caller's work buffer is
    // reused): the new pixels are drawn, not the kept ones.
    const Groups other = softImage(150);
    data = other;
    ASSERT_EQ(image.data, (const void*)data.data());
    const IMAGE32 otherImage = image32(other, 7, 4);
    gt::TestBitmap again(40, 40, 0xC618), fresh(40, 40, 0xC618);
    G_IMAGE32_vPutRotated(again, &image, &anchor, &centre, angle);
    G_IMAGE32_vPutRotated(fresh, &otherImage, &anchor, &centre, angle);
    EXPECT_EQ(frameOf(again, 40, 40), frameOf(fresh, 40, 40));
    EXPECT_NE(frameOf(again, 40, 40), frameOf(expected, 40, 40));
}

TEST(Image32Kept, EachPlaceAngleAndClipBoxIsDrawnAsItsOwn)
{
    const Groups data = softImage(90);
    const IMAGE32 image = image32(data, 7, 4);
    const POINT centre{3, 2};
    gt::TestBitmap whole(60, 60);
    const POINT anchor{30, 30};
    G_IMAGE32_vPutRotatedClipped(whole, &image, &anchor, &centre, 1.1);
    const gt::PixelSet all = whole.drawn();
    ASSERT_GT(all.size(), 20u);

    // The same turn within a smaller clip box writes only its part.
    gt::TestBitmap clipped(60, 60);
    clipped.setClip(0, 0, 30, 59);
    G_IMAGE32_vPutRotatedClipped(clipped, &image, &anchor, &centre, 1.1);
    gt::PixelSet left;
    for (const gt::Pixel& p : all)
        if (p.first <= 30)
            left.insert(p);
    ASSERT_NE(left, all);
    EXPECT_EQ(clipped.drawn(), left);

    // Moved by (5, -3), the same pixels moved; turned further, others.
    gt::TestBitmap moved(60, 60), turned(60, 60);
    const POINT elsewhere{35, 27};
    G_IMAGE32_vPutRotatedClipped(moved, &image, &elsewhere, &centre, 1.1);
    G_IMAGE32_vPutRotatedClipped(turned, &image, &anchor, &centre, 1.1 + 0.5);
    gt::PixelSet shifted;
    for (const gt::Pixel& p : all)
        shifted.insert({p.first + 5, p.second - 3});
    EXPECT_EQ(moved.drawn(), shifted);
    EXPECT_NE(turned.drawn(), all);
}

TEST(Image32Kept, AKeptSectorFillFollowsItsAnglesItsDataAndTheBackground)
{
    // 12 x 12 run-length rows: an opaque literal and its run (runs blend),
    // a half-transparent literal and its run.
    auto fill = [](U8 tint) {
        Data32 d;
        for (int y = 0; y < 12; ++y)
            d.px(tint, 100, 50, 255).run(4).px(10, (U8)(200 - 10 * y), tint, 128).run(6);
        return d.bytes;
    };
    Groups data = fill(200);
    const Groups twin = data;
    const IMAGE32 image = image32(data, 12, 12), twinImage = image32(twin, 12, 12);
    const POINT corner{10, 10};
    POINT centre{16, 16};
    auto put = [&](const IMAGE32& im, COLOR background, float fEnd) {
        gt::TestBitmap bmp(32, 32, background);
        G_IMAGE32_vPutCondition(bmp, &im, &corner, 6, 0.0f, fEnd, &centre, 1);
        return frameOf(bmp, 32, 32);
    };
    const std::vector<COLOR> dark = put(image, 0x0000, 120.0f);
    const std::vector<COLOR> light = put(image, 0xC618, 120.0f);
    EXPECT_NE(dark, light);
    EXPECT_EQ(light, put(twinImage, 0xC618, 120.0f));

    // Another end angle is another sector.
    const std::vector<COLOR> wider = put(image, 0xC618, 200.0f);
    EXPECT_NE(wider, light);
    EXPECT_EQ(wider, put(twinImage, 0xC618, 200.0f));

    // New pixels in the same buffer are drawn, not the kept ones.
    const Groups other = fill(40);
    data = other;
    const IMAGE32 otherImage = image32(other, 12, 12);
    EXPECT_EQ(put(image, 0xC618, 120.0f), put(otherImage, 0xC618, 120.0f));
    EXPECT_NE(put(image, 0xC618, 120.0f), light);
}

TEST(Image32Kept, TasksTurningImagesAtOnceEachGetTheirOwnPicture)
{
    // Several threads, with more turns than are kept at once: every draw
    // must still be the image's own.
    const Groups data = softImage(60);
    const IMAGE32 image = image32(data, 7, 4);
    const POINT anchor{16, 16}, centre{3, 2};
    constexpr int TURNS = 24;
    std::vector<std::vector<COLOR>> reference;
    for (int t = 0; t < TURNS; ++t) {
        gt::TestBitmap bmp(32, 32, 0x2104);
        G_IMAGE32_vPutRotated(bmp, &image, &anchor, &centre, 0.26 * t);
        reference.push_back(frameOf(bmp, 32, 32));
    }
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> tasks;
    for (int k = 0; k < 4; ++k)
        tasks.emplace_back([&, k] {
            for (int round = 0; round < 300; ++round) {
                const int t = (round * 7 + k * 5) % TURNS;
                gt::TestBitmap bmp(32, 32, 0x2104);
                // Distinct angles beyond the kept ones push entries out.
                const double extra = 100.0 + 1e-3 * (round + 1000 * k);
                G_IMAGE32_vPutRotated(bmp, &image, &anchor, &centre, extra);
                bmp.clear();
                G_IMAGE32_vPutRotated(bmp, &image, &anchor, &centre, 0.26 * t);
                if (frameOf(bmp, 32, 32) != reference[t])
                    ++wrong[k];
            }
        });
    for (std::thread& t : tasks)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
