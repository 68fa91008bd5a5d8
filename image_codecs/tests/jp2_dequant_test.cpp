// Dequantisation: the step sizes and magnitude bit-planes that a tile's
// bands receive from its quantisation values (no quantisation, derived,
// expounded, an empty low resolution), and the per-block reconstruction on
// both filters and both sample paths (exact 5/3, the 9/7 half bit, zeros,
// the ROI max-shift, the fixed-point rounding).
#include "image_codecs/jp2_dequant.h"
#include "image_codecs/jp2_ebcot.h"
#include "image_codecs/jp2_packet.h"
#include "image_codecs/tests/jp2_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using jt::BYTES;

// One 8-bit component on a grid, one tile, COD with NL levels, the QCD
// body given; empty packets.
BYTES stream(const jt::GRID& grid, U8 u8Levels, const BYTES& qcd)
{
    BYTES b;
    jt::put16(b, JP2_SOC);
    jt::segment(b, JP2_SIZ, jt::sizBody(grid, {jt::COMPONENT_SIZE{}}));
    jt::segment(b, JP2_COD, jt::codBody(0, 0, 1, 0, u8Levels, 4, 4, 0, 1));
    jt::segment(b, JP2_QCD, qcd);
    jt::tilePart(b, 0, 0, {}, BYTES(16, 0));
    jt::put16(b, JP2_EOC);
    return b;
}

BYTES qcd16(U8 u8Sqcd, const std::vector<std::pair<U32, U32>>& values)
{
    BYTES b{u8Sqcd};
    for (const auto& [e, m] : values)
        jt::put16(b, e << 11 | m);
    return b;
}

class Jp2DequantSteps : public ::testing::Test {
protected:
    void open(const BYTES& data)
    {
        source.data = data;
        ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
        jt::wantAllTiles(pHandle->pImage);
        ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
        pComponent = &pHandle->pImage->pTiles[0].pComponents[0];
    }
    void TearDown() override
    {
        if (pHandle != nullptr) {
            EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        }
        EXPECT_TRUE(alloc.live.empty());
    }
    // Band t (0 LL, then HL, LH, HH) of resolution r, first precinct.
    const JP2_Band& band(U32 r, U32 t) const
    {
        const JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pComponent);
        return pRes[r].pPrecincts[0].pBands[r == 0 ? 0 : t - 1];
    }

    jt::ALLOCATOR alloc;
    jt::SOURCE source;
    JP2_Decomp* pHandle = nullptr;
    JP2_Component* pComponent = nullptr;
};

TEST_F(Jp2DequantSteps, NoQuantisationGivesUnitStepsAndMbOfExponentPlusGuardsLessOne)
{
    BYTES qcd{(U8)(2 << 5)};
    for (U32 i = 0; i < 7; ++i)
        qcd.push_back((U8)((8 + i) << 3));
    open(stream(jt::GRID{}, 2, qcd));
    for (U32 r = 0; r <= 2; ++r)
        for (U32 t = r == 0 ? 0 : 1; t < (r == 0 ? 1u : 4u); ++t) {
            const U32 i = r == 0 ? 0 : 3 * (r - 1) + t;
            EXPECT_EQ(1.0f, band(r, t).f32Step);
            EXPECT_EQ(1 << 28, band(r, t).s32Step);
            EXPECT_EQ(8 + i + 2 - 1, band(r, t).u32Mb) << "resolution " << r << " band " << t;
        }
}

TEST_F(Jp2DequantSteps, DerivedBandsTakeExponentZeroPlusOneLessTheResolution)
{
    // Derived: exponent 10, mantissa 100, one guard bit, two levels.
    open(stream(jt::GRID{}, 2, qcd16(1 | 1 << 5, {{10, 100}})));
    const float f = 1.0f + 100.0f / 2048.0f;
    struct CASE {
        U32 r, t;
        S32 s32Exponent;
        float f32Gain;
    } cases[] = {{0, 0, 10, 1}, {1, 1, 10, 2}, {1, 2, 10, 2}, {1, 3, 10, 4}, {2, 1, 9, 2}, {2, 3, 9, 4}};
    for (const CASE& c : cases) {
        SCOPED_TRACE("resolution " + std::to_string(c.r) + " band " + std::to_string(c.t));
        const float want = f * std::ldexp(1.0f, -(c.s32Exponent + 1)) * c.f32Gain;
        EXPECT_FLOAT_EQ(want, band(c.r, c.t).f32Step);
        EXPECT_EQ((S32)((double)band(c.r, c.t).f32Step * 268435456.0), band(c.r, c.t).s32Step);
        EXPECT_EQ((U32)(c.s32Exponent + 1 - 1), band(c.r, c.t).u32Mb);
        const U32 i = c.r == 0 ? 0 : 3 * (c.r - 1) + c.t;
        EXPECT_EQ(c.s32Exponent, pComponent->as32Exponents[i]) << "the derived value is written back";
        EXPECT_EQ(100, pComponent->as32Mantissas[i]);
    }
}

TEST_F(Jp2DequantSteps, ExponentPlusGuardsOfZeroKeepsTheMantissaAndANegativeSumDoublesIt)
{
    open(stream(jt::GRID{}, 0, qcd16(2, {{0, 1024}})));
    EXPECT_EQ(1.5f, band(0, 0).f32Step);
    EXPECT_EQ(3 << 27, band(0, 0).s32Step);
    pComponent->as32Exponents[0] = -2;
    JP2_Dequant_Calculate_Step_Sizes(pHandle->pImage, 0);
    EXPECT_EQ(6.0f, band(0, 0).f32Step);
    EXPECT_EQ(6 << 28, band(0, 0).s32Step);
}

TEST_F(Jp2DequantSteps, EmptyLowResolutionKeepsTheExponentsOfTheHigherOnes)
{
    // A component one sample wide and high at (1, 1) with two levels:
    // resolutions 0 and 1 are empty, resolution 2 holds the samples.
    jt::GRID g{2, 2, 1, 1, 2, 2, 0, 0};
    std::vector<std::pair<U32, U32>> values;
    for (U32 i = 0; i < 7; ++i)
        values.push_back({4 + i, 0});
    open(stream(g, 2, qcd16(2, values)));
    const JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pComponent);
    ASSERT_EQ(pRes[0].u32X0, pRes[0].u32X1);
    ASSERT_EQ(pRes[1].u32X0, pRes[1].u32X1);
    for (U32 t = 1; t < 4; ++t) {
        EXPECT_EQ(4 + 3 + t - 1, band(2, t).u32Mb) << "band " << t;
        const float gain = t == 3 ? 4.0f : 2.0f;
        EXPECT_EQ(std::ldexp(1.0f, -(S32)(4 + 3 + t)) * gain, band(2, t).f32Step) << "band " << t;
    }
}

// One coefficient word through JP2_Dequant_Block of a 3 x 5 block (the
// word at column 1, row 4: the second stripe).
U32 dequant(U32 u32Word, U8 u8Irreversible, U8 u8Roi, U8 u8Path16, U8 u8Half, float f32Scaled = 1.0f / 2147483648.0f,
            S32 s32Scaled = 65536)
{
    const U32 w = 3, h = 5;
    std::vector<U32> work(JP2_EBCOT_Work_Area_Bytes(w, h) / 4, 0);
    *JP2_EBCOT_Coefficient(work.data(), w, 1, 4) = u32Word;
    JP2_Band band{};
    band.f32ScaledStep = f32Scaled;
    band.s32ScaledStep = s32Scaled;
    EXPECT_EQ(0, JP2_Dequant_Block(&band, w, h, work.data() + 1, u8Irreversible, u8Roi, u8Path16, u8Half));
    return *JP2_EBCOT_Coefficient(work.data(), w, 1, 4);
}

float asFloat(U32 u32)
{
    float f;
    memcpy(&f, &u32, 4);
    return f;
}

TEST(Jp2DequantBlock, ReversibleSamplesAreExactAndRoiShiftBringsTheRegionDown)
{
    const U32 kNeg = 0x80000000u;
    struct CASE {
        U32 u32Word;
        U8 u8Roi;
        S32 s32Want;
    } cases[] = {{0, 0, 0},       {37, 0, 37},      {kNeg | 37, 0, -37}, {kNeg | 0x7FFFFFFF, 0, -0x7FFFFFFF},
                 {7, 3, 7},       {8, 3, 1},        {kNeg | 8, 3, -1},   {72, 3, 9},
                 {kNeg | 7, 3, -7}};
    for (const CASE& c : cases)
        for (U8 u8Path16 : {0, 1})
            for (U8 u8Half : {0, 1})
                EXPECT_EQ(c.s32Want, (S32)dequant(c.u32Word, 0, c.u8Roi, u8Path16, u8Half))
                    << std::hex << c.u32Word << " shift " << (int)c.u8Roi << " path16 " << (int)u8Path16;
}

TEST(Jp2DequantBlock, IrreversibleSamplesTakeTheHalfBitAndZeroStaysZero)
{
    const U32 kNeg = 0x80000000u;
    struct CASE {
        U32 u32Word;
        U8 u8Roi;
        U8 u8Half;
        S32 s32Want; // in half units
    } cases[] = {{0, 0, 0, 0},  {0, 0, 1, 0},          {5, 0, 0, 10}, {5, 0, 1, 11}, {kNeg | 5, 0, 1, -11},
                 {1, 2, 1, 3},  {2, 2, 0, 1},          {kNeg | 2, 2, 1, -1},
                 // Stopped after the significance pass of plane 0: only
                 // magnitude 1 (made significant there) takes the half.
                 {1, 0, 2, 3},  {kNeg | 1, 0, 2, -3},  {5, 0, 2, 10}, {0, 0, 2, 0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.u32Word) + " shift " + std::to_string(c.u8Roi) + " half " +
                     std::to_string(c.u8Half));
        // The 32-bit path's step times 2^31 is 1: the value is m'.
        const U32 u32Float = dequant(c.u32Word, 1, c.u8Roi, 0, c.u8Half);
        EXPECT_EQ((float)c.s32Want, asFloat(u32Float));
        if (c.s32Want == 0) {
            EXPECT_EQ(0u, u32Float) << "exactly 0.0";
        }
        // A fixed step of 2^16 leaves m' after the shift by 16.
        EXPECT_EQ(c.s32Want, (S32)dequant(c.u32Word, 1, c.u8Roi, 1, c.u8Half));
    }
    // Half a unit per step: the fixed path rounds toward minus infinity.
    EXPECT_EQ(5, (S32)dequant(5, 1, 0, 1, 1, 0.0f, 32768));
    EXPECT_EQ(-6, (S32)dequant(kNeg | 5, 1, 0, 1, 1, 0.0f, 32768));
}

} // namespace
