// Image copy and scaling: the weight table, the clip of both rectangles,
// the choice of routine, the pixel conversions and the resampling, against
// small images whose every pixel is known.
#include "image_codecs/itl_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An image over a vector that holds exactly its pixels, so that a read or
// write past it is seen under the address sanitizer.
struct IMAGE {
    std::vector<U8> bytes;
    // The view points into bytes, so a plain copy of an IMAGE still points at the pixels of the
    // one it was copied from. Whoever copies one must set image.data anew, as the random test
    // does.
    ItlImage image{};
    IMAGE(S32 w, S32 h, S32 depth, U8 fill = 0) : bytes((size_t)w * h * depth, fill)
    {
        // Rows are packed with no padding: pixel (x, y) starts at byte (y * width + x) * depth,
        // which the accessors below rely on.
        image = ItlImage{bytes.data(), w, h, depth, w * h * depth};
    }
    U16 u16(S32 x, S32 y) const
    {
        U16 v;
        // The vector holds bytes, so the 16-bit pixel is copied out rather than read through a
        // cast pointer. Its value is in the machine's own byte order.
        std::memcpy(&v, &bytes[((size_t)y * image.width + x) * 2], 2);
        return v;
    }
    void set16(S32 x, S32 y, U16 v) { std::memcpy(&bytes[((size_t)y * image.width + x) * 2], &v, 2); }
    // Good for images of depth 3 only; neither the depth nor the coordinates are checked here.
    const U8* rgb(S32 x, S32 y) const { return &bytes[((size_t)y * image.width + x) * 3]; }
    U8* rgb(S32 x, S32 y) { return &bytes[((size_t)y * image.width + x) * 3]; }
};

// The fixture runs itlInit before each test, including the ones that read gBiLin and the four
// single-weight tables directly.
class ItlCopy : public ::testing::Test {
protected:
    void SetUp() override { itlInit(); }
};

TEST_F(ItlCopy, WeightTableHoldsThePrintedCellsWithLtInTheLowByte)
{
    // Rows are fy and columns fx, both in eighths; a cell reads lt/rt/lb/rb. The exact left-top
    // weight is (8 - fx) * (8 - fy) / 2, and the others follow alike. When fx and fy are both odd
    // all four end in a half: lt and rb then go up, rt and lb down. Cell 1,1 is 24.5, 3.5, 3.5,
    // 0.5 and becomes 25/3/3/1.
    const char* printed = R"(
32/0/0/0 28/4/0/0 24/8/0/0 20/12/0/0 16/16/0/0 12/20/0/0 8/24/0/0 4/28/0/0
28/0/4/0 25/3/3/1 21/7/3/1 18/10/2/2 14/14/2/2 11/17/1/3 7/21/1/3 4/24/0/4
24/0/8/0 21/3/7/1 18/6/6/2 15/9/5/3 12/12/4/4 9/15/3/5 6/18/2/6 3/21/1/7
20/0/12/0 18/2/10/2 15/5/9/3 13/7/7/5 10/10/6/6 8/12/4/8 5/15/3/9 3/17/1/11
16/0/16/0 14/2/14/2 12/4/12/4 10/6/10/6 8/8/8/8 6/10/6/10 4/12/4/12 2/14/2/14
12/0/20/0 11/1/17/3 9/3/15/5 8/4/12/8 6/6/10/10 5/7/7/13 3/9/5/15 2/10/2/18
8/0/24/0 7/1/21/3 6/2/18/6 5/3/15/9 4/4/12/12 3/5/9/15 2/6/6/18 1/7/3/21
4/0/28/0 4/0/24/4 3/1/21/7 3/1/17/11 2/2/14/14 2/2/10/18 1/3/7/21 1/3/3/25)";
    std::istringstream in(printed);
    for (int fy = 0; fy < 8; ++fy)
        for (int fx = 0; fx < 8; ++fx) {
            // Extraction stops at any white space, so the line breaks of the printed table count
            // as separators like the blanks.
            std::string cell;
            ASSERT_TRUE(in >> cell);
            unsigned lt, rt, lb, rb;
            ASSERT_EQ(std::sscanf(cell.c_str(), "%u/%u/%u/%u", &lt, &rt, &lb, &rb), 4);
            SCOPED_TRACE("cell fy " + std::to_string(fy) + " fx " + std::to_string(fx));
            // For 25/3/3/1 the packed word is 0x01030319: lt in the low byte, then rt, lb and rb
            // upwards.
            EXPECT_EQ(gBiLin[fy][fx], lt | rt << 8 | lb << 16 | rb << 24);
            EXPECT_EQ(gLT[fy][fx], lt);
            EXPECT_EQ(gRT[fy][fx], rt);
            EXPECT_EQ(gLB[fy][fx], lb);
            EXPECT_EQ(gRB[fy][fx], rb);
            // A sum of 32 lets a blend end in a shift by 5 without changing a flat colour. With
            // 31, a full field of 31 would come out as 31 * 31 >> 5 = 30.
            EXPECT_EQ(lt + rt + lb + rb, 32u);
        }
}

// One clip: image sizes, rectangles as given, and what should be left of them. With result 0 the
// two expected rectangles are not looked at.
struct CLIP_CASE {
    const char* what;
    S32 srcW, srcH, dstW, dstH;
    ItlRect src, dst;
    S32 result;
    ItlRect srcOut, dstOut;
};

// What is cut from one rectangle is cut from the other in proportion. At 1:2, ten source columns
// lost on the left move the destination's left edge by 20 and take 20 off its width of 60.
TEST_F(ItlCopy, ClipCutsBothRectanglesByTheSameShare)
{
    // Where the share is not whole it is rounded: for 3 onto 4, one source pixel is worth 4/3 of a
    // destination pixel, so 1 is cut and 3 remain. The long cases matter for the arithmetic, since
    // a length of 8192 shifted up by 18 bits already reaches 2^31.
    const CLIP_CASE cases[] = {
        {"inside both: unchanged", 100, 100, 100, 100, {10, 10, 20, 20}, {5, 5, 40, 40}, 1, {10, 10, 20, 20},
         {5, 5, 40, 40}},
        {"source left of -10 at 1:2", 100, 100, 200, 200, {-10, 0, 30, 20}, {0, 0, 60, 40}, 1, {0, 0, 20, 20},
         {20, 0, 40, 40}},
        {"source above the image at 2:1", 100, 100, 100, 100, {0, -8, 20, 40}, {0, 0, 10, 20}, 1, {0, 0, 20, 32},
         {0, 4, 10, 16}},
        {"source past the right edge", 50, 50, 100, 100, {40, 0, 20, 10}, {0, 0, 40, 20}, 1, {40, 0, 10, 10},
         {0, 0, 20, 20}},
        {"destination left of 0 at 2:1", 100, 100, 100, 100, {0, 0, 40, 10}, {-5, 0, 20, 5}, 1, {10, 0, 30, 10},
         {0, 0, 15, 5}},
        {"destination past the bottom", 100, 100, 30, 30, {0, 0, 10, 10}, {0, 20, 20, 20}, 1, {0, 0, 10, 5},
         {0, 20, 20, 10}},
        {"rounded half up: 3 onto 4, source cut by one", 3, 3, 10, 10, {-1, 0, 3, 1}, {0, 0, 4, 1}, 1, {0, 0, 2, 1},
         {1, 0, 3, 1}},
        {"wholly left of the source", 100, 100, 100, 100, {-30, 0, 20, 20}, {0, 0, 20, 20}, 0, {}, {}},
        {"wholly below the destination", 100, 100, 100, 100, {0, 0, 20, 20}, {0, 100, 20, 20}, 0, {}, {}},
        {"empty source rectangle", 100, 100, 100, 100, {0, 0, 0, 20}, {0, 0, 20, 20}, 0, {}, {}},
        {"negative destination height", 100, 100, 100, 100, {0, 0, 20, 20}, {0, 0, 20, -1}, 0, {}, {}},
        {"lengths past 8192 scale exactly", 20000, 4, 40000, 4, {-10000, 0, 20000, 4}, {0, 0, 40000, 4}, 1,
         {0, 0, 10000, 4}, {20000, 0, 20000, 4}},
        {"source of 16384 pixels cut on the right", 16384, 1, 16384, 1, {8192, 0, 16384, 1}, {0, 0, 16384, 1}, 1,
         {8192, 0, 8192, 1}, {0, 0, 8192, 1}},
    };
    for (const CLIP_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Images without pixels are enough here, as the clip is worked out from the sizes alone.
        const ItlImage s{nullptr, c.srcW, c.srcH, 2, 0}, d{nullptr, c.dstW, c.dstH, 2, 0};
        // The clip writes its result into the rectangles it is given, so each case is copied
        // first.
        ItlRect src = c.src, dst = c.dst;
        ASSERT_EQ(itlCheckRects(&s, &d, &src, &dst), c.result);
        if (c.result == 0)
            continue;
        EXPECT_EQ(src.left, c.srcOut.left);
        EXPECT_EQ(src.top, c.srcOut.top);
        EXPECT_EQ(src.width, c.srcOut.width);
        EXPECT_EQ(src.height, c.srcOut.height);
        EXPECT_EQ(dst.left, c.dstOut.left);
        EXPECT_EQ(dst.top, c.dstOut.top);
        EXPECT_EQ(dst.width, c.dstOut.width);
        EXPECT_EQ(dst.height, c.dstOut.height);
    }
}

TEST_F(ItlCopy, RectanglesIntersectAndSetAsGiven)
{
    ItlRect a, b, out;
    itlSetRect(&a, 0, 0, 10, 10);
    // itlSetRect hands back the rectangle it fills, which allows it as an argument. Columns 0-9
    // and 5-14 share 5-9, and rows 3-6 lie wholly inside a.
    EXPECT_EQ(itlRectIntersect(&a, itlSetRect(&b, 5, 3, 10, 4), &out), 1);
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.top, 3);
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 4);
    // Touching edges share no pixel; out is written all the same.
    EXPECT_EQ(itlRectIntersect(&a, itlSetRect(&b, 10, 0, 5, 5), &out), 0);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.width, 0);
}

TEST_F(ItlCopy, RoutineIsChosenByDepthsAndMethodAndEqualSizesCopyPlainly)
{
    // Only the width differs between the two, so a change in one direction must be enough to leave
    // the plain copies.
    const ItlRect same{0, 0, 256, 256}, bigger{0, 0, 512, 256};
    struct {
        S32 src, dst, method;
        const ItlRect& d;
        // A null pointer stands for a combination that has no routine, be it the depths or an
        // unknown method such as 7.
        ITL_COPY_ROUTINE expected;
    } cases[] = {
        {2, 2, ITL_BILINEAR, same, itlCopyImage_16to16},
        {2, 2, ITL_NEAREST, same, itlCopyImage_16to16},
        {3, 2, ITL_BILINEAR, same, itlCopyImage_24to16},
        {3, 3, ITL_BILINEAR, same, itlCopyImage_24to24},
        {2, 2, ITL_NEAREST, bigger, itlCopyImage_16to16Near},
        {2, 2, ITL_BILINEAR, bigger, itlCopyImage_16to16Linear},
        {3, 2, ITL_NEAREST, bigger, itlCopyImage_24to16Near},
        {3, 2, ITL_BILINEAR, bigger, itlCopyImage_24to16Linear},
        {3, 3, ITL_NEAREST, bigger, itlCopyImage_24to24Near},
        {3, 3, ITL_BILINEAR, bigger, itlCopyImage_24to24Linear},
        {2, 3, ITL_NEAREST, bigger, nullptr},
        {2, 3, ITL_NEAREST, same, nullptr},
        {1, 2, ITL_NEAREST, bigger, nullptr},
        {1, 1, ITL_NEAREST, same, nullptr},
        {2, 2, 7, bigger, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.src) + " to " + std::to_string(c.dst) + " method " + std::to_string(c.method) +
                     " width " + std::to_string(c.d.width));
        // Only the returned function pointer is compared; nothing is copied, so the rectangles
        // need no images behind them.
        EXPECT_EQ(itlSelectCopy(c.src, c.dst, &same, &c.d, c.method), c.expected);
    }
}

TEST_F(ItlCopy, ThreeSourcePixelsOntoFourTakeColumnsAndFractions)
{
    IMAGE s(3, 1, 3);
    for (int x = 0; x < 3; ++x)
        s.rgb(x, 0)[0] = (U8)(64 * x); // red 0, 64, 128
    IMAGE nearest(4, 1, 3), bilinear(4, 1, 3);
    // Null rectangles stand for the whole image on either side, here three pixels onto four.
    itlCopyImage(&s.image, &nearest.image, nullptr, nullptr, ITL_NEAREST);
    itlCopyImage(&s.image, &bilinear.image, nullptr, nullptr, ITL_BILINEAR);
    // Step 196608: positions 0, 0.75, 1.5, 2.25 of a source pixel.
    const U8 columns[4] = {0, 0, 1, 2};
    // Fractions 0, 6, 4 and, at the image's last column, 0.
    const U8 blended[4] = {0, (8 * 0 + 24 * 64) >> 5, (16 * 64 + 16 * 128) >> 5, 128};
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(nearest.rgb(x, 0)[0], 64 * columns[x]);
        // Position 0.75 is column 0 with fraction 6: weights 8 and 24 give 24 * 64 >> 5 = 48.
        // Position 1.5 gives 96. Position 2.25 has fraction 2, but column 2 has no right
        // neighbour, so its 128 is taken whole.
        EXPECT_EQ(bilinear.rgb(x, 0)[0], blended[x]);
    }
}

TEST_F(ItlCopy, ConversionsKeepTheTopBitsAndWhiteStaysWhite)
{
    // 8, 4, 8 are the smallest values that survive the loss of 3, 2 and 3 low bits, each leaving a
    // 1 in its field: 1 << 11 | 1 << 5 | 1 = 0x0821. One less in each gives 0.
    struct {
        U8 r, g, b;
        U16 expected;
    } cases[] = {{255, 255, 255, 0xFFFF}, {8, 4, 8, 0x0821}, {7, 3, 7, 0x0000}, {255, 0, 0, 0xF800},
                 {0, 255, 0, 0x07E0}, {0, 0, 255, 0x001F}};
    for (const auto& c : cases)
        for (S32 method : {ITL_NEAREST, ITL_BILINEAR})
            for (S32 side : {2, 3}) {
                SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
                             " method " + std::to_string(method) + " onto " + std::to_string(side));
                IMAGE s(2, 2, 3);
                for (int i = 0; i < 4; ++i) {
                    s.bytes[i * 3] = c.r;
                    s.bytes[i * 3 + 1] = c.g;
                    s.bytes[i * 3 + 2] = c.b;
                }
                // Side 2 equals the source and takes the plain conversion; side 3 takes the
                // scaling routine of the method.
                IMAGE d(side, side, 2);
                itlCopyImage(&s.image, &d.image, nullptr, nullptr, method);
                for (S32 y = 0; y < side; ++y)
                    for (S32 x = 0; x < side; ++x)
                        EXPECT_EQ(d.u16(x, y), c.expected);
            }
    // RGB565 white weighed with itself at every fraction stays white.
    IMAGE white(2, 2, 2, 0xFF), scaled(15, 15, 2);
    // Two pixels onto 15 make a step of 34952, so the first eight positions have the fractions 0
    // to 7 in turn. Done in both directions, this goes through all 64 weight cells.
    itlCopyImage(&white.image, &scaled.image, nullptr, nullptr, ITL_BILINEAR);
    for (S32 y = 0; y < 15; ++y)
        for (S32 x = 0; x < 15; ++x)
            EXPECT_EQ(scaled.u16(x, y), 0xFFFF);
}

// The fills differ between source and destination, so even one written byte would show. 16 to 24
// bits is tried at equal size and scaled, as the two choose their routine differently.
TEST_F(ItlCopy, PairsWithoutARoutineLeaveTheDestinationUntouched)
{
    IMAGE s16(4, 4, 2, 0x11), grey(4, 4, 1, 0x22);
    for (S32 method : {ITL_NEAREST, ITL_BILINEAR}) {
        IMAGE d24(4, 4, 3, 0xAB), d24b(8, 8, 3, 0xAB), d16(4, 4, 2, 0xCD);
        itlCopyImage(&s16.image, &d24.image, nullptr, nullptr, method);
        itlCopyImage(&s16.image, &d24b.image, nullptr, nullptr, method);
        itlCopyImage(&grey.image, &d16.image, nullptr, nullptr, method);
        EXPECT_EQ(d24.bytes, std::vector<U8>(d24.bytes.size(), 0xAB));
        EXPECT_EQ(d24b.bytes, std::vector<U8>(d24b.bytes.size(), 0xAB));
        EXPECT_EQ(d16.bytes, std::vector<U8>(d16.bytes.size(), 0xCD));
    }
}

TEST_F(ItlCopy, CallersRectanglesStayAsGiven)
{
    IMAGE s(10, 10, 2, 0x55), d(10, 10, 2);
    // The source sticks out by 5 on all four sides, so the copy has to clip, and must do so on
    // rectangles of its own.
    const ItlRect src{-5, -5, 20, 20}, dst{0, 0, 10, 10};
    ItlRect srcCopy = src, dstCopy = dst;
    itlCopyImage(&s.image, &d.image, &srcCopy, &dstCopy, ITL_NEAREST);
    EXPECT_EQ(std::memcmp(&srcCopy, &src, sizeof src), 0);
    EXPECT_EQ(std::memcmp(&dstCopy, &dst, sizeof dst), 0);
}

TEST_F(ItlCopy, SameSizeCopyMovesTheRectangleOnly)
{
    IMAGE s(6, 5, 3), d(8, 7, 3, 0xEE);
    // The 90 bytes get 90 different values, all below the 0xEE of the destination, so a wrong
    // pixel, a wrong channel or an untouched byte cannot pass for the right one.
    for (size_t i = 0; i < s.bytes.size(); ++i)
        s.bytes[i] = (U8)i;
    const ItlRect src{1, 2, 4, 3}, dst{3, 1, 4, 3};
    itlCopyImage(&s.image, &d.image, &src, &dst, ITL_BILINEAR);
    for (S32 y = 0; y < 7; ++y)
        for (S32 x = 0; x < 8; ++x) {
            // The destination covers columns 3-6 and rows 1-3. Its corner (3, 1) comes from (1,
            // 2), hence the source pixel at x - 2, y + 1.
            const bool inside = x >= 3 && x < 7 && y >= 1 && y < 4;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(d.rgb(x, y)[k], inside ? s.rgb(x - 2, y + 1)[k] : 0xEE) << x << "," << y;
        }
}

TEST_F(ItlCopy, BilinearEndingAtTheLastColumnAndRowReadsNothingBeyond)
{
    // Every pixel of the source's last column and row carries its own
    // colour: what lies beyond would only show as a read past the vector.
    for (S32 depth : {2, 3}) {
        IMAGE s(5, 4, depth);
        for (size_t i = 0; i < s.bytes.size(); ++i)
            s.bytes[i] = (U8)(i * 7);
        IMAGE d(13, 11, 2);
        // The rectangle takes columns 2-4 and rows 1-3, so it ends exactly where the image does.
        const ItlRect src{2, 1, 3, 3}, dst{0, 0, 13, 11};
        itlCopyImage(&s.image, &d.image, &src, &dst, ITL_BILINEAR);
        // The last destination pixel lies on the source's last column and
        // row and takes its pixel whole.
        U16 corner;
        if (depth == 2) {
            corner = s.u16(4, 3);
        } else {
            const U8* p = s.rgb(4, 3);
            corner = (U16)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
        }
        // Across, the step is 60494 and position 12 falls on column 4 with fraction 6; down, the
        // step is 71493 and position 10 falls on row 3 with fraction 5. Used as they are, these
        // fractions would call for column 5 and row 4, which do not exist, so both count as 0.
        EXPECT_EQ(d.u16(12, 10), corner) << "depth " << depth;
    }
}

// Fields of a pixel of a depth, 24-bit ones reduced to RGB565 when the
// destination is RGB565.
void vFields(const IMAGE& img, S32 x, S32 y, bool bTo16, double f[3])
{
    // A 16-bit pixel is already in RGB565 fields, so bTo16 changes nothing for it.
    if (img.image.depth == 2) {
        const U16 w = img.u16(x, y);
        f[0] = w >> 11;
        f[1] = (w >> 5) & 63;
        f[2] = w & 31;
        return;
    }
    const U8* p = img.rgb(x, y);
    // The low bits go before any weighing, so the reference blends 5, 6 and 5-bit fields when the
    // destination is RGB565.
    f[0] = bTo16 ? p[0] >> 3 : p[0];
    f[1] = bTo16 ? p[1] >> 2 : p[1];
    f[2] = bTo16 ? p[2] >> 3 : p[2];
}

TEST_F(ItlCopy, RandomCopiesMatchAReferenceOfTheSameWeightsAndIndices)
{
    // The fixed seed repeats the same rounds on every run, so the round number in a failure is
    // enough to find it again.
    std::mt19937 rng(1234);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const S32 pairs[3][2] = {{2, 2}, {3, 2}, {3, 3}};
    for (int round = 0; round < 300; ++round) {
        // The pair goes by round % 3 and the method by round % 2, so the 300 rounds give each of
        // the six combinations 50 turns.
        const S32 sd = pairs[round % 3][0], dd = pairs[round % 3][1];
        IMAGE s(pick(1, 40), pick(1, 40), sd), d(pick(1, 60), pick(1, 60), dd);
        for (U8& b : s.bytes)
            b = (U8)pick(0, 255);
        // Both rectangles may stick out on any side or miss their image entirely, but none is
        // empty as given.
        ItlRect src{pick(-10, 40), pick(-10, 40), pick(1, 50), pick(1, 50)};
        ItlRect dst{pick(-10, 60), pick(-10, 60), pick(1, 70), pick(1, 70)};
        const S32 method = round % 2 == 0 ? ITL_NEAREST : ITL_BILINEAR;
        SCOPED_TRACE("round " + std::to_string(round));

        IMAGE out = d;
        // The copied view still points at d's pixels; without this line the copy would write there
        // and out would keep its fill.
        out.image.data = out.bytes.data();
        for (U8& b : out.bytes)
            b = 0x5A;
        itlCopyImage(&s.image, &out.image, &src, &dst, method);

        ItlRect cs = src, cd = dst;
        // Taken before the clip. Should rounding in the clip make two different sizes equal, the
        // step is exactly 1 << 18 and the fractions are 0, so the scaled path expects the same
        // pixels as the plain one.
        const bool bSame = src.width == dst.width && src.height == dst.height;
        // When nothing is left after the clip, the whole destination must still hold the fill.
        if (!itlCheckRects(&s.image, &d.image, &cs, &cd)) {
            EXPECT_EQ(out.bytes, std::vector<U8>(out.bytes.size(), 0x5A));
            continue;
        }
        // Steps carry 18 fraction bits and come from the clipped sizes, rounded down. The division
        // relies on a clip that returned 1 leaving at least one destination pixel each way.
        const U64 stepX = ((U64)cs.width << 18) / (U64)cd.width, stepY = ((U64)cs.height << 18) / (U64)cd.height;
        const bool bTo16 = dd == 2;
        for (S32 y = 0; y < d.image.height; ++y)
            for (S32 x = 0; x < d.image.width; ++x) {
                const S32 i = y - cd.top, j = x - cd.left;
                double got[3];
                vFields(out, x, y, false, got);
                // Pixels outside the clipped destination are compared byte by byte with the fill,
                // so a write beside the rectangle is caught too.
                if (i < 0 || j < 0 || i >= cd.height || j >= cd.width) {
                    for (int k = 0; k < (dd == 2 ? 2 : 3); ++k)
                        ASSERT_EQ(out.bytes[((size_t)y * d.image.width + x) * dd + k], 0x5A) << x << "," << y;
                    continue;
                }
                const U64 px = bSame ? (U64)j << 18 : (U64)j * stepX, py = bSame ? (U64)i << 18 : (U64)i * stepY;
                // Dropping the 18 fraction bits rounds down to the source pixel, counted from the
                // clipped rectangle's corner.
                const S32 c = cs.left + (S32)(px >> 18), r = cs.top + (S32)(py >> 18);
                double want[3];
                if (method == ITL_NEAREST || bSame) {
                    vFields(s, c, r, bTo16, want);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(got[k], want[k]) << x << "," << y;
                    continue;
                }
                // The top three fraction bits pick the weight: 0.75 is 196608, and 196608 >> 15 =
                // 6. The limit is the image's last column, not the rectangle's, so a blend may
                // take in a neighbour just outside the source rectangle.
                const int fx = c >= s.image.width - 1 ? 0 : (int)(px >> 15) & 7;
                const int fy = r >= s.image.height - 1 ? 0 : (int)(py >> 15) & 7;
                // With fraction 0 the neighbour's weight is 0 in the table, so staying on the same
                // pixel changes no result and keeps the index inside the image.
                const S32 c1 = fx ? c + 1 : c, r1 = fy ? r + 1 : r;
                double p[4][3];
                vFields(s, c, r, bTo16, p[0]);
                vFields(s, c1, r, bTo16, p[1]);
                vFields(s, c, r1, bTo16, p[2]);
                vFields(s, c1, r1, bTo16, p[3]);
                // The order must match p: left top, right top, left bottom, right bottom.
                const double w[4] = {(double)gLT[fy][fx], (double)gRT[fy][fx], (double)gLB[fy][fx],
                                     (double)gRB[fy][fx]};
                for (int k = 0; k < 3; ++k) {
                    const double ref = (w[0] * p[0][k] + w[1] * p[1][k] + w[2] * p[2][k] + w[3] * p[3][k]) / 32.0;
                    // The reference keeps the part below one that an integer shift drops, 31.97
                    // against 31 for instance, so a blended field may differ by up to 1. The
                    // unblended pixels above must match exactly.
                    ASSERT_LE(std::fabs(got[k] - ref), 1.0) << x << "," << y << " field " << k;
                }
            }
    }
}

TEST_F(ItlCopy, AllocatedImagesAreClearedOnAskingAndFreedOnce)
{
    ItlImage image{};
    // The last argument asks for cleared memory; 7 * 5 pixels of 3 bytes make the 105 checked
    // next.
    ASSERT_EQ(itlAllocateImage(&image, 7, 5, 3, 1), 1);
    EXPECT_EQ(image.imageSize, 105);
    EXPECT_EQ(image.width, 7);
    const std::vector<U8> zero(105, 0);
    EXPECT_EQ(std::memcmp(image.data, zero.data(), 105), 0);
    // Freeing also resets the pointer and the size, which is what makes the second call below
    // harmless.
    itlDeallocateImage(&image);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.imageSize, 0);
    itlDeallocateImage(&image); // nothing left to free
    // Sizes beyond the heap's largest block, or beyond 32 bits, are
    // refused and the program goes on.
    for (S32 side : {1000, 70000}) {
        // Side 1000 needs 3,000,000 bytes, which fits 32 bits and must fail on the heap. Side
        // 70000 needs 14,700,000,000, which cut to 32 bits would be 1,815,098,112, a positive size
        // that looks valid, so the product must not be allowed to wrap.
        EXPECT_EQ(itlAllocateImage(&image, side, side, 3, 0), 0) << side;
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.imageSize, 0);
    }
}

} // namespace
