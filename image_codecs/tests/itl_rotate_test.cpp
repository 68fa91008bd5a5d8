// Image rotation and affine transform: which destination pixels are
// written, from which source pixel, and which source pixels may be used.
#include "image_codecs/itl_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr U16 UNTOUCHED = 0xBEEF;

struct IMAGE16 {
    std::vector<U16> px;
    ItlImage image{};
    IMAGE16(S32 w, S32 h, U16 fill = UNTOUCHED) : px((size_t)w * h, fill)
    {
        image = ItlImage{px.data(), w, h, 2, w * h * 2};
    }
    U16& at(S32 x, S32 y) { return px[(size_t)y * image.width + x]; }
};

// Every pixel its own value (never UNTOUCHED).
IMAGE16 numbered(S32 w, S32 h)
{
    IMAGE16 img(w, h);
    for (size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = (U16)(i * 37 % 0xBE00);
    return img;
}

class ItlRotate : public ::testing::Test {
protected:
    void SetUp() override { itlInit(); }
};

TEST_F(ItlRotate, AngleZeroWithEqualCentresCopiesEveryPixel)
{
    IMAGE16 s = numbered(9, 7), d(9, 7);
    itlRotateImage(&s.image, &d.image, 4, 3, 4, 3, 0.0f, ITL_NEAREST);
    EXPECT_EQ(d.px, s.px);

    // 24-bit sources too, into both depths.
    std::vector<U8> rgb(9 * 7 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = (U8)(i * 11);
    const ItlImage s24{rgb.data(), 9, 7, 3, (S32)rgb.size()};
    std::vector<U8> out24(rgb.size(), 0);
    ItlImage d24{out24.data(), 9, 7, 3, (S32)out24.size()};
    itlRotateImage(&s24, &d24, 4, 3, 4, 3, 0.0f, ITL_NEAREST);
    EXPECT_EQ(out24, rgb);
    IMAGE16 d16(9, 7);
    itlRotateImage(&s24, &d16.image, 4, 3, 4, 3, 0.0f, ITL_NEAREST);
    const U8* p = &rgb[(2 * 9 + 5) * 3];
    EXPECT_EQ(d16.at(5, 2), (U16)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3));
}

TEST_F(ItlRotate, MovingTheDestinationCentreShiftsThePicture)
{
    IMAGE16 s = numbered(40, 12), d(40, 12);
    itlRotateImage(&s.image, &d.image, 20, 6, 30, 6, 0.0f, ITL_NEAREST);
    for (S32 y = 0; y < 12; ++y)
        for (S32 x = 0; x < 40; ++x)
            ASSERT_EQ(d.at(x, y), x < 10 ? UNTOUCHED : s.at(x - 10, y)) << x << "," << y;
}

TEST_F(ItlRotate, AtNinetyDegreesOffsetsTurnAQuarter)
{
    IMAGE16 s = numbered(11, 11), d(11, 11);
    itlRotateImage(&s.image, &d.image, 5, 5, 5, 5, 90.0f, ITL_NEAREST);
    // Destination offset (x', y') takes source offset (-y', x').
    EXPECT_EQ(d.at(6, 5), s.at(5, 6));
    for (S32 y = 0; y < 11; ++y)
        for (S32 x = 0; x < 11; ++x)
            ASSERT_EQ(d.at(x, y), s.at(5 - (y - 5), 5 + (x - 5))) << x << "," << y;
}

TEST_F(ItlRotate, OverlayTurnWritesEveryPixelWithinThePhotosReach)
{
    // The chart's photo overlay: a 1280 x 1280 work image about (640, 640)
    // into the 1024 x 768 chart image about (512, 384).
    IMAGE16 s(1280, 1280, 0x1234), d(1024, 768);
    for (int angle = 0; angle < 360; angle += 7) {
        std::fill(d.px.begin(), d.px.end(), UNTOUCHED);
        itlRotateImage(&s.image, &d.image, 640, 640, 512, 384, (float)angle, ITL_NEAREST);
        S32 missed = 0;
        for (S32 y = 0; y < 768; ++y)
            for (S32 x = 0; x < 1024; ++x) {
                const S64 dx = x - 512, dy = y - 384;
                if (dx * dx + dy * dy < 640 * 640 && d.at(x, y) != 0x1234)
                    ++missed;
            }
        EXPECT_EQ(missed, 0) << "angle " << angle;
    }
}

// Which source pixels a mapping may use: a 4 x 4 source onto itself
// without turning, so each destination pixel shows its own source pixel.
TEST_F(ItlRotate, OnlyTheNearestTurnUsesTheLastColumnAndRow)
{
    const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    struct {
        const char* what;
        bool rotate;
        S32 method;
        bool lastUsed;
    } cases[] = {
        {"nearest turn", true, ITL_NEAREST, true},
        {"bilinear turn", true, ITL_BILINEAR, false},
        {"nearest transform", false, ITL_NEAREST, false},
        {"bilinear transform", false, ITL_BILINEAR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IMAGE16 s = numbered(4, 4), d(4, 4);
        if (c.rotate)
            itlRotateImage(&s.image, &d.image, 1, 1, 1, 1, 0.0f, c.method);
        else
            itlTransformImage(&s.image, &d.image, 1, 1, 1, 1, identity, c.method);
        for (S32 y = 0; y < 4; ++y)
            for (S32 x = 0; x < 4; ++x) {
                const bool last = x == 3 || y == 3;
                EXPECT_EQ(d.at(x, y), last && !c.lastUsed ? UNTOUCHED : s.at(x, y)) << x << "," << y;
            }
    }
}

TEST_F(ItlRotate, BilinearTurnWeighsTheNeighbourhood)
{
    // Red 0 in the left column, 31 in the middle one: half way between
    // them the weights are 16/16.
    IMAGE16 s(3, 3, 0), d(3, 3);
    for (S32 y = 0; y < 3; ++y)
        s.at(1, y) = 31 << 11;
    // scale 2 about the left column: x' = 1 takes source offset 0.5.
    itlScaleRotateImage(&s.image, &d.image, 0, 0, 0, 0, 2.0f, 1.0f, 0.0f, ITL_BILINEAR);
    EXPECT_EQ(d.at(0, 0), 0);
    EXPECT_EQ(d.at(1, 0), 15 << 11);
    EXPECT_EQ(d.at(2, 0), 31 << 11);
    // A bilinear turn by 0 degrees has fraction 0 everywhere: the pixels
    // themselves.
    IMAGE16 t(3, 3);
    itlRotateImage(&s.image, &t.image, 1, 1, 1, 1, 0.0f, ITL_BILINEAR);
    EXPECT_EQ(t.at(0, 0), s.at(0, 0));
    EXPECT_EQ(t.at(1, 1), s.at(1, 1));
}

TEST_F(ItlRotate, ScaleRotateHalvesAndTurns)
{
    IMAGE16 s = numbered(20, 20), d(20, 20);
    // Scale 2 at 90 degrees: destination offset (2, 0) takes source (0, 1).
    itlScaleRotateImage(&s.image, &d.image, 10, 10, 10, 10, 2.0f, 2.0f, 90.0f, ITL_NEAREST);
    EXPECT_EQ(d.at(12, 10), s.at(10, 11));
    EXPECT_EQ(d.at(10, 14), s.at(8, 10));
}

TEST_F(ItlRotate, NearestTransformRoundsHalvesUp)
{
    // Scale 2: destination offsets fall on half source pixels, which round
    // towards the right, on both sides of the centre.
    IMAGE16 s = numbered(12, 3), d(12, 3);
    itlScaleRotateImage(&s.image, &d.image, 6, 1, 6, 1, 2.0f, 1.0f, 0.0f, ITL_NEAREST);
    const struct {
        S32 destOffset, sourceOffset;
    } cases[] = {{-5, -2}, {-3, -1}, {-1, 0}, {0, 0}, {1, 1}, {3, 2}, {4, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(d.at(6 + c.destOffset, 1), s.at(6 + c.sourceOffset, 1)) << "offset " << c.destOffset;
}

TEST_F(ItlRotate, UnsupportedPairsAndBadNumbersDrawNothing)
{
    IMAGE16 s = numbered(8, 8);
    std::vector<U8> rgb(8 * 8 * 3, 0x5A);
    ItlImage d24{rgb.data(), 8, 8, 3, (S32)rgb.size()};
    itlRotateImage(&s.image, &d24, 4, 4, 4, 4, 0.0f, ITL_NEAREST);
    EXPECT_EQ(rgb, std::vector<U8>(rgb.size(), 0x5A));

    const float nan = std::nanf("");
    const float bad[4] = {nan, 0.0f, 0.0f, 1.0f};
    IMAGE16 d(8, 8);
    itlRotateImage(&s.image, &d.image, 4, 4, 4, 4, nan, ITL_NEAREST);
    itlRotateImage(&s.image, &d.image, 4, 4, 4, 4, INFINITY, ITL_NEAREST);
    itlRotateImage(&s.image, &d.image, 4, 4, 4, 4, 0.0f, 5);
    EXPECT_EQ(itlTransformImage(&s.image, &d.image, 4, 4, 4, 4, bad, ITL_NEAREST), 0);
    EXPECT_EQ(itlScaleRotateImage(&s.image, &d.image, 4, 4, 4, 4, 0.0f, 1.0f, 0.0f, ITL_NEAREST), 0);
    EXPECT_EQ(d.px, std::vector<U16>(64, UNTOUCHED));

    // Far-off centres and huge scales map every pixel off the source.
    const float huge[4] = {1e20f, 0.0f, 0.0f, 1e20f};
    EXPECT_EQ(itlTransformImage(&s.image, &d.image, 4, 4, 4, 4, huge, ITL_NEAREST), 1);
    itlRotateImage(&s.image, &d.image, 2000000000, 4, -2000000000, 4, 33.0f, ITL_BILINEAR);
    EXPECT_EQ(d.at(0, 0), UNTOUCHED);
    EXPECT_EQ(d.at(7, 7), UNTOUCHED);
}

} // namespace
