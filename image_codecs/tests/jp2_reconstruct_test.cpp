// Reconstruction pieces of the JPEG 2000 decoder on hand-made inputs: the
// row kernels' edge cases and arithmetic, the output conversion (level
// shift, rounding, clamp, packing, byte order) and the clipping of a line
// to the region.
#include "image_codecs/jp2_format.h"
#include "image_codecs/jp2_wavelet.h"
#include "image_codecs/tests/jp2_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using jt::BYTES;

// A row with room for the kernels' extension writes on both sides.
template <typename T>
struct ROW {
    std::vector<T> v;
    explicit ROW(std::vector<T> samples) : v(samples.size() + 4, T(0))
    {
        std::copy(samples.begin(), samples.end(), v.begin() + 2);
    }
    T* p() { return v.data() + 2; }
    T at(S32 i) const { return v[(size_t)(2 + i)]; }
};

TEST(Jp2Kernels, OneSampleRowsAreHalvedAtAnOddColumnAndCopiedAtAnEvenOne)
{
    const JP2_Wavelet_Row odd{0, 1, 1}, even{1, 0, 0};
    {
        ROW<S32> high({-7}), out({0});
        _JP2_Wavelet_Synthesis_Horizontal_Long(&odd, nullptr, high.p(), out.p());
        EXPECT_EQ(-4, out.at(0)); // floor
        ROW<S32> low({-7}), out2({0});
        _JP2_Wavelet_Synthesis_Horizontal_Long(&even, low.p(), nullptr, out2.p());
        EXPECT_EQ(-7, out2.at(0));
    }
    for (auto* kernel : {&_JP2_Wavelet_Synthesis_Horizontal_Short, &_JP2_Wavelet_Synthesis_Horizontal_Fixed}) {
        ROW<S16> high({-7}), out({0});
        kernel(&odd, nullptr, high.p(), out.p());
        EXPECT_EQ(-4, out.at(0));
        ROW<S16> low({-7}), out2({0});
        kernel(&even, low.p(), nullptr, out2.p());
        EXPECT_EQ(-7, out2.at(0));
    }
    {
        ROW<float> high({-7.0f}), out({0});
        _JP2_Wavelet_Synthesis_Horizontal_Float(&odd, nullptr, high.p(), out.p());
        EXPECT_EQ(-3.5f, out.at(0)); // exact half
        ROW<float> low({-7.0f}), out2({0});
        _JP2_Wavelet_Synthesis_Horizontal_Float(&even, low.p(), nullptr, out2.p());
        EXPECT_EQ(-7.0f, out2.at(0));
    }
}

TEST(Jp2Kernels, TwoSample53RowsFollowTheLiftingFormulaOnBothIntegerKernels)
{
    struct CASE {
        S32 l, h, e, o; // low, high in; even, odd out
    } cases[] = {
        {10, 4, 10 - ((4 + 4 + 2) >> 2), 4 + ((8 + 8) >> 1)},
        {-5, -3, -5 - ((-3 - 3 + 2) >> 2), -3 + ((-4 - 4) >> 1)}, // arithmetic shifts round down
        {0, 1, -1, 0},
    };
    const JP2_Wavelet_Row row{1, 1, 0};
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.l);
        ROW<S32> low({k.l}), high({k.h}), out({0, 0});
        _JP2_Wavelet_Synthesis_Horizontal_Long(&row, low.p(), high.p(), out.p());
        EXPECT_EQ(k.e, out.at(0));
        EXPECT_EQ(k.o, out.at(1));
        ROW<S16> low16({(S16)k.l}), high16({(S16)k.h}), out16({0, 0});
        _JP2_Wavelet_Synthesis_Horizontal_Short(&row, low16.p(), high16.p(), out16.p());
        EXPECT_EQ(k.e, out16.at(0));
        EXPECT_EQ(k.o, out16.at(1));
    }
}

TEST(Jp2Kernels, AnOddFirstColumnStartsWithAHighPassSampleAndWritesTheColumnBefore)
{
    // Columns x0 (odd, high) and x0 + 1 (even, low); column x0 - 1 mirrors
    // x0 + 1 and lands one sample before the row.
    const JP2_Wavelet_Row row{1, 1, 1};
    ROW<S32> low({10}), high({4}), out({0, 0});
    _JP2_Wavelet_Synthesis_Horizontal_Long(&row, low.p(), high.p(), out.p());
    const S32 e = 10 - ((4 + 4 + 2) >> 2);
    EXPECT_EQ(4 + ((e + e) >> 1), out.at(0));
    EXPECT_EQ(e, out.at(1));
    EXPECT_EQ(e, out.at(-1));
    // A longer row against the same lifting written out longhand.
    const JP2_Wavelet_Row row5{2, 3, 1}; // columns 1..5: H L H L H
    ROW<S32> l5({20, -6}), h5({3, -9, 5}), o5({0, 0, 0, 0, 0});
    _JP2_Wavelet_Synthesis_Horizontal_Long(&row5, l5.p(), h5.p(), o5.p());
    const S32 E1 = 20 - ((3 - 9 + 2) >> 2), E2 = -6 - ((-9 + 5 + 2) >> 2);
    const S32 H0 = 3 + ((E1 + E1) >> 1), H1 = -9 + ((E1 + E2) >> 1), H2 = 5 + ((E2 + E2) >> 1);
    EXPECT_EQ((std::vector<S32>{H0, E1, H1, E2, H2}), std::vector<S32>(o5.v.begin() + 2, o5.v.begin() + 7));
}

TEST(Jp2Kernels, FixedPointStepsRoundTheShiftedProduct)
{
    struct CASE {
        S16 v, a, b;
        S32 C;
        S16 expected;
    } cases[] = {
        // beta is negative: the arithmetic shift of a negative product adds
        // a small positive correction for positive sums.
        {100, 5, 5, JP2_FIX_BETA, 101},
        {100, -5, -5, JP2_FIX_BETA, 99},
        {100, 0, 0, JP2_FIX_BETA, 100},
        {100, 1000, 1000, JP2_FIX_BETA, 100 + 106},
        {0, 100, 100, JP2_FIX_DELTA, (S16)-((200 * 29066 + 32768) >> 16)},
        {0, 100, 100, JP2_FIX_ALPHA, (S16)(-((200 * -103949 + 32768) >> 16))},
    };
    for (const CASE& k : cases)
        EXPECT_EQ(k.expected, _JP2_Wavelet_Fixed_Lift(k.v, k.a, k.b, k.C)) << k.v << " " << k.a << " " << k.C;
}

TEST(Jp2Kernels, The97FloatRowMatchesTheLiftingStepsWrittenOut)
{
    const JP2_Wavelet_Row row{2, 2, 0};
    ROW<float> low({10.0f, -4.0f}), high({2.0f, 6.0f}), out({0, 0, 0, 0});
    _JP2_Wavelet_Synthesis_Horizontal_Float(&row, low.p(), high.p(), out.p());
    float E0 = 10.0f, E1 = -4.0f, H0 = 2.0f, H1 = 6.0f;
    E0 = E0 - (H0 + H0) * 0.44350687f, E1 = E1 - (H0 + H1) * 0.44350687f;
    H0 = H0 - (E0 + E1) * 0.8829111f, H1 = H1 - (E1 + E1) * 0.8829111f;
    E0 = E0 + (H0 + H0) * 0.052980117f, E1 = E1 + (H0 + H1) * 0.052980117f;
    H0 = H0 + (E0 + E1) * 1.5861343f, H1 = H1 + (E1 + E1) * 1.5861343f;
    EXPECT_EQ((std::vector<float>{E0, H0, E1, H1}), std::vector<float>(out.v.begin() + 2, out.v.begin() + 6));
}

// A handle over a one-tile image of the given components (no packets),
// its region the whole image; lines are written straight to the output
// stage and recorded as bytes.
struct WRITES {
    U32 u32Bytes = 1; // per sample
    std::vector<std::tuple<S16, U32, U32, BYTES>> lines;
};

S32 recordLine(const void* pv, S16 s16Component, U32 u32Line, U32 u32Column, U32 n, void* pvParam)
{
    auto* p = static_cast<WRITES*>(pvParam);
    const U8* pu8 = static_cast<const U8*>(pv);
    p->lines.emplace_back(s16Component, u32Line, u32Column, BYTES(pu8, pu8 + (size_t)n * p->u32Bytes));
    return 0;
}

class Jp2Output : public ::testing::Test {
protected:
    void open(U32 u32Width, std::vector<jt::COMPONENT_SIZE> comps, U8 u8Transform)
    {
        jt::GRID g;
        g.Xsiz = u32Width, g.Ysiz = 4, g.XTsiz = u32Width, g.YTsiz = 4;
        BYTES b;
        jt::put16(b, JP2_SOC);
        jt::segment(b, JP2_SIZ, jt::sizBody(g, comps));
        jt::segment(b, JP2_COD, jt::codBody(0, 0, 1, 0, 0, 4, 4, 0, u8Transform));
        jt::segment(b, JP2_QCD, jt::qcdBody(2, 0));
        jt::tilePart(b, 0, 0, {}, BYTES(4, 0));
        jt::put16(b, JP2_EOC);
        source.data = b;
        ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
        ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&recordLine));
        ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_PARAM, (JP2_Prop_Value)&writes));
        ASSERT_EQ(0, JP2_Partial_Decoding_Valid_Region(pHandle, 0, u32Width, 0, 4));
        pC = &pHandle->pImage->pTiles[0].pComponents[0];
    }
    void TearDown() override
    {
        if (pHandle != nullptr) {
            EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        }
        EXPECT_TRUE(alloc.live.empty());
    }
    jt::SOURCE source;
    jt::ALLOCATOR alloc;
    JP2_Decomp* pHandle = nullptr;
    JP2_Component* pC = nullptr;
    WRITES writes;
};

TEST_F(Jp2Output, EightBitSamplesAreLevelShiftedRoundedAndClamped)
{
    open(4, {jt::COMPONENT_SIZE{}}, 1);
    // 5/3 on the 32-bit path and on the 16-bit path.
    S32 as32[4] = {0, -129, 128, 127};
    pC->s32OutputPath = 1;
    ASSERT_EQ(0, _JP2_Format_Decomp_Single_Line(pHandle, pC, 0, as32));
    S16 as16[4] = {0, -129, 128, -128};
    pC->s32OutputPath = 0;
    ASSERT_EQ(0, _JP2_Format_Decomp_Single_Line(pHandle, pC, 0, as16));
    // 9/7 float with 2 guard bits: one unit is 2^22; halves round upward.
    pC->u8Transform = 0;
    pC->u8GuardBits = 2;
    pC->s32OutputPath = 1;
    const float u = 4194304.0f;
    float af[4] = {0.5f * u, 0.49f * u, -0.5f * u, -0.51f * u};
    ASSERT_EQ(0, _JP2_Format_Decomp_Single_Line(pHandle, pC, 0, af));
    // 9/7 fixed: one unit is 2^3.
    pC->s32OutputPath = 0;
    S16 afix[4] = {4, 3, -4, -5};
    ASSERT_EQ(0, _JP2_Format_Decomp_Single_Line(pHandle, pC, 0, afix));
    ASSERT_EQ(4u, writes.lines.size());
    EXPECT_EQ((BYTES{128, 0, 255, 255}), std::get<3>(writes.lines[0]));
    EXPECT_EQ((BYTES{128, 0, 255, 0}), std::get<3>(writes.lines[1]));
    EXPECT_EQ((BYTES{129, 128, 128, 127}), std::get<3>(writes.lines[2]));
    EXPECT_EQ((BYTES{129, 128, 128, 127}), std::get<3>(writes.lines[3]));
    for (U32 i = 0; i < 4; ++i)
        EXPECT_EQ(i, std::get<1>(writes.lines[i])); // one line after another
}

TEST_F(Jp2Output, DeeperSamplesTakeTwoOrFourBytesInTheChosenByteOrder)
{
    struct CASE {
        U8 u8Ssiz;
        U32 u32Order;
        BYTES expected; // of the samples 0 and 5 after the level shift
    } cases[] = {
        {11, 0, {0x00, 0x08, 0x05, 0x08}},             // 12 bits: two bytes, least significant first
        {11, 1, {0x08, 0x00, 0x08, 0x05}},             // swapped
        {19, 0, {0, 0, 8, 0, 5, 0, 8, 0}},             // 20 bits: four bytes
        {19, 1, {0, 8, 0, 0, 0, 8, 0, 5}},
        {0x8B, 0, {0x00, 0x00, 0x05, 0x00}},           // signed 12 bits: no shift
        {0x8B, 1, {0x00, 0x00, 0x00, 0x05}},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(testing::Message() << (int)k.u8Ssiz << " order " << k.u32Order);
        jt::COMPONENT_SIZE c;
        c.u8Ssiz = k.u8Ssiz;
        open(2, {c}, 1);
        writes = WRITES{};
        writes.u32Bytes = (k.u8Ssiz & 0x7F) >= 16 ? 4 : 2;
        ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_BYTE_ORDER, k.u32Order));
        pC->s32OutputPath = 1;
        S32 as32[2] = {0, 5};
        ASSERT_EQ(0, _JP2_Format_Decomp_Single_Line(pHandle, pC, 0, as32));
        ASSERT_EQ(1u, writes.lines.size());
        EXPECT_EQ(k.expected, std::get<3>(writes.lines[0]));
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        pHandle = nullptr;
    }
}

TEST_F(Jp2Output, SignedSamplesAreClampedToTheirSignedRange)
{
    jt::COMPONENT_SIZE c;
    c.u8Ssiz = 0x87; // signed 8 bits
    open(4, {c}, 1);
    pC->s32OutputPath = 1;
    S32 as32[4] = {-128, 127, -300, 300};
    ASSERT_EQ(0, _JP2_Format_Decomp_Single_Line(pHandle, pC, 0, as32));
    ASSERT_EQ(1u, writes.lines.size());
    EXPECT_EQ((BYTES{0x80, 0x7F, 0x80, 0x7F}), std::get<3>(writes.lines[0]));
}

TEST_F(Jp2Output, LinesAreClippedToTheRegion)
{
    open(200, {jt::COMPONENT_SIZE{}}, 1);
    U32* pu32Region = pHandle->pImage->pau32Regions[0][0];
    pu32Region[0] = 80, pu32Region[1] = 120, pu32Region[2] = 2, pu32Region[3] = 3;
    BYTES line(100);
    for (U32 i = 0; i < 100; ++i)
        line[i] = (U8)i;
    struct CASE {
        U32 x, y, n;
        bool bWritten;
        U32 u32First, u32Column, u32Count;
    } cases[] = {
        {50, 2, 100, true, 30, 0, 40},  // both ends cut
        {90, 2, 10, true, 0, 10, 10},   // inside
        {100, 2, 50, true, 0, 20, 20},  // right end cut
        {0, 2, 80, false, 0, 0, 0},     // wholly left of the region
        {120, 2, 10, false, 0, 0, 0},   // at its right edge
        {80, 1, 10, false, 0, 0, 0},    // above
        {80, 3, 10, false, 0, 0, 0},    // below
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " n " << k.n);
        writes = WRITES{};
        EXPECT_EQ(0, JP2_Clip_and_Write_Decomp_Array(pHandle, line.data(), k.n, k.y, k.x, 0));
        ASSERT_EQ(k.bWritten ? 1u : 0u, writes.lines.size());
        if (!k.bWritten)
            continue;
        EXPECT_EQ(0u, std::get<1>(writes.lines[0]));
        EXPECT_EQ(k.u32Column, std::get<2>(writes.lines[0]));
        const BYTES& got = std::get<3>(writes.lines[0]);
        ASSERT_EQ(k.u32Count, got.size());
        EXPECT_EQ(k.u32First, got[0]);
    }
}

} // namespace
