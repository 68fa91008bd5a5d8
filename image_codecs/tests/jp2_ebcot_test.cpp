// The code-block decoder against the plain encoder of jp2_block_coder.h:
// every combination of the coding-style modes over block shapes decodes
// exactly; a block handed fewer passes stops where it should (one cleanup
// pass at K + ROI shift - 1, or after a segment cut short by the end of
// the data); the reset and segmentation modes change what is read; a
// block whose memory cannot be had reports it and leaves nothing behind.
#include "image_codecs/jp2_ebcot.h"
#include "image_codecs/tests/jp2_block_coder.h"
#include "image_codecs/tests/jp2_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A block of w x h with magnitudes below 2^P: sparse, with runs of zeros
// (run-length mode) and dense patches.
std::vector<S32> sampleBlock(U32 w, U32 h, U32 P, U32 seed)
{
    std::mt19937 rng(seed);
    std::vector<S32> v(w * h, 0);
    for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x) {
            const U32 r = rng() % 100;
            if ((x / 8 + y / 8) % 3 == 0 || r < 15) {
                const S32 m = (S32)(rng() % (1u << (rng() % P + 1)));
                v[y * w + x] = (rng() & 1) ? -m : m;
            }
        }
    return v;
}

class Jp2Ebcot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, JP2_Memory_New(&pMemory, jt::allocCounted, &alloc, jt::freeCounted, &alloc));
        ASSERT_EQ(0, JP2_Image_New(&pImage, pMemory, 1));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, JP2_Image_Delete(&pImage, pMemory));
        JP2_Memory_Delete(&pMemory);
        EXPECT_TRUE(alloc.live.empty());
    }

    struct RUN {
        U8 u8Style = 0;      // as the decoder is told
        S32 s32Passes = -1;  // -1: every pass coded
        U8 u8Roi = 0;
        U32 u32Keep = ~0u;   // bytes of the source that exist
        S32 s32Result = 0;
        S64 s64Budget = -1; // allocations the decoder may make, -1 any
        U32 u32Calls = 0;   // allocations it asked for
    };

    // Decodes the coded block (K coded planes) on the 5/3 32-bit path and
    // returns its samples row by row.
    std::vector<S32> decode(const jt::CODED_BLOCK& coded, U32 w, U32 h, S32 K, RUN* pRun)
    {
        JP2_Component comp{};
        for (U32 i = 0; i < 6; ++i)
            comp.au8Style[i] = (pRun->u8Style >> i) & 1;
        comp.u8Transform = 1;
        comp.s32OutputPath = 1;
        comp.u8RoiShift = pRun->u8Roi;
        JP2_Band band{};
        band.u32Across = band.u32Down = 1;
        band.u32X1 = w;
        band.u32Y1 = h;
        S32 s32Planes = K;
        band.ps32CodedPlanes = &s32Planes;
        EXPECT_EQ(0, JP2_Block_Array_New(&band.pBlocks, pMemory, &comp, &band, 1, w, h));
        JP2_Block_Array* pB = band.pBlocks;
        pB->pu8PassesRead[0] = (U8)(pRun->s32Passes < 0 ? coded.u32Passes : (U32)pRun->s32Passes);
        EXPECT_LE(coded.segments.size(), pB->u32Slots);
        for (size_t i = 0; i < coded.segments.size() && i < pB->u32Slots; ++i)
            pB->pu32Segments[i] = coded.segments[i];
        pB->pu32LayerLengths[0] = (U32)coded.bytes.size();
        pB->pu64LayerPositions[0] = 5;
        jt::SOURCE source;
        source.data.assign(5, 0xAA);
        source.data.insert(source.data.end(), coded.bytes.begin(),
                           coded.bytes.begin() + std::min<size_t>(pRun->u32Keep, coded.bytes.size()));
        JP2_Read_Data* pData = nullptr;
        JP2_Cache* pCache = nullptr;
        EXPECT_EQ(0, JP2_Read_Data_New(&pData, pMemory, jt::readSource, &source));
        EXPECT_EQ(0, JP2_Cache_New(&pCache, pMemory, pData, JP2_CACHE_STYLE_MEMORY, 64));
        std::vector<U32> work(JP2_EBCOT_Work_Area_Bytes(w, h) / 4 + 16, 0xDEADBEEF);
        const size_t calls = alloc.sizes.size();
        alloc.s64CallsLeft = pRun->s64Budget;
        pRun->s32Result = JP2_EBCOT_Decode_Block(pImage, &comp, &band, 0, pImage->apu8Significance[0], 1, pMemory,
                                                 pCache, work.data());
        alloc.s64CallsLeft = -1;
        pRun->u32Calls = (U32)(alloc.sizes.size() - calls);
        for (size_t i = JP2_EBCOT_Work_Area_Bytes(w, h) / 4; i < work.size(); ++i)
            EXPECT_EQ(0xDEADBEEFu, work[i]) << "written past the work area";
        std::vector<S32> out(w * h);
        for (U32 y = 0; y < h; ++y)
            for (U32 x = 0; x < w; ++x)
                out[y * w + x] = (S32)*JP2_EBCOT_Coefficient(work.data(), w, x, y);
        JP2_Cache_Delete(&pCache);
        JP2_Read_Data_Delete(&pData, pMemory);
        JP2_Block_Array_Delete(&band.pBlocks, pMemory);
        return out;
    }

    jt::ALLOCATOR alloc;
    JP2_Memory* pMemory = nullptr;
    JP2_Image* pImage = nullptr;
};

TEST_F(Jp2Ebcot, EveryModeCombinationOverBlockShapesDecodesExactly)
{
    struct SHAPE {
        U32 w, h;
    } shapes[] = {{4, 4}, {64, 64}, {8, 3}, {17, 9}, {1, 1}, {32, 6}, {5, 64}};
    U32 u32Case = 0;
    for (U32 mode = 0; mode < 64; ++mode) {
        for (const SHAPE& s : shapes) {
            const U32 P = 1 + (u32Case % 11);
            const std::vector<S32> v = sampleBlock(s.w, s.h, P, ++u32Case);
            const jt::CODED_BLOCK coded = jt::encodeBlock(v, s.w, s.h, P, (U8)mode);
            RUN run;
            run.u8Style = (U8)mode;
            EXPECT_EQ(v, decode(coded, s.w, s.h, (S32)P, &run)) << "mode " << mode << ", " << s.w << " x " << s.h
                                                                << ", " << P << " planes";
            EXPECT_EQ(0, run.s32Result);
        }
    }
}

TEST_F(Jp2Ebcot, OnePassDecodesTheCleanupOfThePlaneKPlusRoiShiftMinusOne)
{
    for (U8 u8Roi : {0, 3}) {
        const U32 K = 6, P = K + u8Roi;
        std::vector<S32> v = sampleBlock(16, 16, P, 77);
        const jt::CODED_BLOCK coded = jt::encodeBlock(v, 16, 16, P, 0);
        RUN run;
        run.s32Passes = 1;
        run.u8Roi = u8Roi;
        const std::vector<S32> got = decode(coded, 16, 16, (S32)K, &run);
        // Significant in plane P - 1: the midpoint 3 * 2^(P - 2), which
        // the ROI max-shift then brings down by the shift.
        for (size_t i = 0; i < v.size(); ++i) {
            const S32 m = (std::abs(v[i]) >> (P - 1)) ? (3 << (P - 2)) >> u8Roi : 0;
            ASSERT_EQ(v[i] < 0 ? -m : m, got[i]) << "sample " << i << ", ROI shift " << (int)u8Roi;
        }
    }
}

TEST_F(Jp2Ebcot, RoiShiftedSamplesComeBackAndTheBackgroundStays)
{
    // The region's samples were coded shifted up by s above the
    // background's planes.
    const U8 s = 4;
    std::vector<S32> v = sampleBlock(12, 12, s, 5), coded(v);
    for (U32 y = 3; y < 8; ++y)
        for (U32 x = 2; x < 9; ++x) {
            v[y * 12 + x] = (S32)(x + y) * ((x & 1) ? -1 : 1);
            coded[y * 12 + x] = v[y * 12 + x] * (1 << s);
        }
    const jt::CODED_BLOCK block = jt::encodeBlock(coded, 12, 12, 5 + s, 0);
    RUN run;
    run.u8Roi = s;
    EXPECT_EQ(v, decode(block, 12, 12, 5, &run));
}

TEST_F(Jp2Ebcot, ResetAndSegmentationModesChangeWhatIsRead)
{
    // Coded with the mode, decoded without it: the stream no longer
    // decodes to the block.
    for (U8 u8Mode : {jt::ST_RESET, jt::ST_SEGMENTATION}) {
        const std::vector<S32> v = sampleBlock(32, 32, 8, 11);
        const jt::CODED_BLOCK coded = jt::encodeBlock(v, 32, 32, 8, u8Mode);
        RUN with, without;
        with.u8Style = u8Mode;
        EXPECT_EQ(v, decode(coded, 32, 32, 8, &with)) << "mode " << (int)u8Mode;
        EXPECT_NE(v, decode(coded, 32, 32, 8, &without)) << "mode " << (int)u8Mode;
    }
}

TEST_F(Jp2Ebcot, ThreeRowBlockNeverUsesRunLengthMode)
{
    // An all-zero 3-row block codes one zero-coding decision per sample and
    // per cleanup pass; read as a full stripe it would be one run decision
    // per column. A run of zeros in context 0 read as zero-coding ones in
    // context 1 would decode differently for the samples that follow.
    std::vector<S32> v(20 * 3, 0);
    v[19] = -5;
    v[2 * 20 + 7] = 6;
    const jt::CODED_BLOCK coded = jt::encodeBlock(v, 20, 3, 3, 0);
    RUN run;
    EXPECT_EQ(v, decode(coded, 20, 3, 3, &run));
    // The same block coded as 4 rows (with a zero fourth row) uses runs and
    // is longer-lived in context 0: its bytes differ.
    std::vector<S32> v4(v);
    v4.resize(20 * 4, 0);
    EXPECT_NE(coded.bytes, jt::encodeBlock(v4, 20, 4, 3, 0).bytes);
}

TEST_F(Jp2Ebcot, BlockCutShortStopsAfterTheShortSegment)
{
    const std::vector<S32> v = sampleBlock(32, 32, 7, 21);
    const jt::CODED_BLOCK coded = jt::encodeBlock(v, 32, 32, 7, jt::ST_TERMINATE);
    // Cut in the middle of the segment of pass 5.
    const U32 u32Start = coded.passEnds[4], u32End = coded.passEnds[5];
    ASSERT_GT(u32End - u32Start, 2u);
    const U32 u32Keep = (u32Start + u32End) / 2;
    RUN all, upToShort, beforeShort, fullBefore;
    all.u32Keep = upToShort.u32Keep = beforeShort.u32Keep = u32Keep;
    all.u8Style = upToShort.u8Style = beforeShort.u8Style = fullBefore.u8Style = jt::ST_TERMINATE;
    upToShort.s32Passes = 6;
    beforeShort.s32Passes = fullBefore.s32Passes = 5;
    const std::vector<S32> got = decode(coded, 32, 32, 7, &all);
    EXPECT_EQ(decode(coded, 32, 32, 7, &upToShort), got) << "passes after the short one were decoded";
    EXPECT_EQ(decode(coded, 32, 32, 7, &fullBefore), decode(coded, 32, 32, 7, &beforeShort));
    EXPECT_NE(v, got);
    EXPECT_EQ(0, all.s32Result);
}

TEST_F(Jp2Ebcot, BlockWithoutMemoryReportsItAndLeavesNothingAllocated)
{
    const std::vector<S32> v = sampleBlock(16, 16, 5, 31);
    const jt::CODED_BLOCK coded = jt::encodeBlock(v, 16, 16, 5, 0);
    // The first allocation is the code buffer, the last the MQ decoder.
    RUN dry;
    decode(coded, 16, 16, 5, &dry);
    ASSERT_GE(dry.u32Calls, 2u);
    for (S64 s64Budget : {(S64)0, (S64)dry.u32Calls - 1}) {
        RUN run;
        run.s64Budget = s64Budget;
        const size_t live = alloc.live.size();
        const std::vector<S32> got = decode(coded, 16, 16, 5, &run);
        EXPECT_EQ(-1, run.s32Result) << "budget " << s64Budget;
        EXPECT_EQ(live, alloc.live.size());
        EXPECT_EQ(std::vector<S32>(16 * 16, (S32)0xDEADBEEF), got) << "the block was handed on";
    }
}

} // namespace
