// The MQ decoder against a plain annex C encoder: symbols round-trip over
// random contexts, segments are bounded by their end markers (a segment of
// 0 bytes, one longer than the data), and consecutive segments each read
// their own bytes; the bypass modes start raw and arithmetic segments at
// the right passes.
#include "image_codecs/jp2_mq.h"
#include "image_codecs/tests/jp2_block_coder.h"
#include "image_codecs/tests/jp2_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct SYMBOL {
    U32 cx;
    U32 d;
};

// Symbols over random contexts, each context with its own skew.
std::vector<SYMBOL> randomSymbols(U32 n, U32 seed)
{
    std::mt19937 rng(seed);
    double skew[JP2_MQ_CONTEXTS];
    for (double& s : skew)
        s = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    std::vector<SYMBOL> out(n);
    for (SYMBOL& s : out) {
        s.cx = rng() % JP2_MQ_CONTEXTS;
        s.d = std::uniform_real_distribution<double>(0.0, 1.0)(rng) < skew[s.cx] ? 1 : 0;
    }
    return out;
}

std::vector<U8> encode(const std::vector<SYMBOL>& symbols)
{
    jt::MQ_ENCODER e;
    for (const SYMBOL& s : symbols)
        e.encode(s.cx, s.d);
    return e.flush();
}

class Jp2Mq : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, JP2_Memory_New(&pMemory, jt::allocCounted, &alloc, jt::freeCounted, &alloc));
        JP2_MQ_Build_States_Look_Up_Table(&table);
    }
    void TearDown() override
    {
        JP2_Memory_Delete(&pMemory);
        EXPECT_TRUE(alloc.live.empty());
    }
    // The code buffer of the standard layout over the segments' bytes.
    static std::vector<U8> codeBuffer(const std::vector<U8>& data)
    {
        std::vector<U8> b{0};
        b.insert(b.end(), data.begin(), data.end());
        b.push_back(0xFF);
        b.push_back(0xFF);
        return b;
    }
    std::vector<U32> decode(JP2_MQ_Decoder* p, const std::vector<SYMBOL>& symbols)
    {
        std::vector<U32> out;
        for (const SYMBOL& s : symbols)
            out.push_back(JP2_MQ_Decode(p, s.cx));
        return out;
    }
    static std::vector<U32> values(const std::vector<SYMBOL>& symbols)
    {
        std::vector<U32> out;
        for (const SYMBOL& s : symbols)
            out.push_back(s.d);
        return out;
    }

    jt::ALLOCATOR alloc;
    JP2_Memory* pMemory = nullptr;
    JP2_MQ_Table table;
};

TEST_F(Jp2Mq, StateTableFollowsTheStandardsTransitions)
{
    // State 0 switches the MPS on an LPS; state 6 too; state 1 does not.
    EXPECT_EQ(0x56010000u, table.aStates[0].u32Qe);
    EXPECT_EQ(&table.aStates[2 * 1 + 0], table.aStates[0].pNmps);
    EXPECT_EQ(&table.aStates[2 * 1 + 1], table.aStates[0].pNlps);
    EXPECT_EQ(&table.aStates[2 * 6 + 1], table.aStates[2 * 1 + 1].pNlps);
    EXPECT_EQ(&table.aStates[2 * 6 + 0], table.aStates[2 * 6 + 1].pNlps);
    EXPECT_EQ(&table.aStates[2 * 14 + 1], table.aStates[2 * 14 + 0].pNlps);
    EXPECT_EQ(0x00010000u, table.aStates[2 * 45].u32Qe);
    EXPECT_EQ(&table.aStates[2 * 45 + 1], table.aStates[2 * 45 + 1].pNmps);
    EXPECT_EQ(&table.aStates[2 * 46], table.aStates[2 * 46].pNlps);
}

TEST_F(Jp2Mq, SymbolsOfTheEncoderOverRandomContextsDecodeExactly)
{
    for (U32 seed : {1u, 2u, 3u}) {
        const std::vector<SYMBOL> symbols = randomSymbols(20000 + seed * 777, seed);
        std::vector<U8> buffer = codeBuffer(encode(symbols));
        const U32 u32Length = (U32)buffer.size() - 3;
        JP2_MQ_Decoder* p = nullptr;
        ASSERT_EQ(0, JP2_MQ_Decoder_New(&p, pMemory, &table, buffer.data(), &u32Length, 1));
        S64 s64Left = u32Length;
        JP2_MQ_Decoder_Init_J(p, &s64Left);
        EXPECT_EQ(0, s64Left);
        EXPECT_EQ(values(symbols), decode(p, symbols)) << "seed " << seed;
        EXPECT_LE(p->pu8Byte, buffer.data() + 1 + u32Length) << "read past the segment";
        JP2_MQ_Decoder_Delete(&p, pMemory);
    }
}

TEST_F(Jp2Mq, SegmentOfNoBytesDecodesAsAnAllOnesStream)
{
    const std::vector<SYMBOL> symbols = randomSymbols(300, 9);
    // 0xFF then 0x7F: 8 and 7 one-bits, with no marker among them.
    std::vector<U8> ones;
    for (U32 i = 0; i < 64; ++i) {
        ones.push_back(0xFF);
        ones.push_back(0x7F);
    }
    std::vector<U8> onesBuffer = codeBuffer(ones);
    const U32 u32OnesLength = (U32)ones.size();
    std::vector<U8> emptyBuffer = codeBuffer({0x12, 0x34, 0x56});
    const U32 u32Zero = 0;
    JP2_MQ_Decoder *pOnes = nullptr, *pEmpty = nullptr;
    ASSERT_EQ(0, JP2_MQ_Decoder_New(&pOnes, pMemory, &table, onesBuffer.data(), &u32OnesLength, 1));
    ASSERT_EQ(0, JP2_MQ_Decoder_New(&pEmpty, pMemory, &table, emptyBuffer.data(), &u32Zero, 1));
    S64 s64Ones = u32OnesLength, s64Empty = 3;
    JP2_MQ_Decoder_Init_J(pOnes, &s64Ones);
    JP2_MQ_Decoder_Init_J(pEmpty, &s64Empty);
    EXPECT_EQ(3, s64Empty);
    EXPECT_EQ(decode(pOnes, symbols), decode(pEmpty, symbols));
    EXPECT_EQ(emptyBuffer.data() + 1, pEmpty->pu8Byte) << "the marker stops the pointer";
    JP2_MQ_Decoder_Delete(&pOnes, pMemory);
    JP2_MQ_Decoder_Delete(&pEmpty, pMemory);
}

TEST_F(Jp2Mq, SegmentLongerThanTheDataIsCutAtTheDataEnd)
{
    const std::vector<SYMBOL> symbols = randomSymbols(4000, 4);
    const std::vector<U8> bytes = encode(symbols);
    const U32 u32Have = (U32)bytes.size() / 2;
    const std::vector<U8> half(bytes.begin(), bytes.begin() + u32Have);
    // The segment claims every byte but only half arrived; the same half
    // as a segment of its own length decodes the same.
    std::vector<U8> cut = codeBuffer(half), exact = codeBuffer(half);
    const U32 u32Claimed = (U32)bytes.size() + 100;
    JP2_MQ_Decoder *pCut = nullptr, *pExact = nullptr;
    ASSERT_EQ(0, JP2_MQ_Decoder_New(&pCut, pMemory, &table, cut.data(), &u32Claimed, 1));
    ASSERT_EQ(0, JP2_MQ_Decoder_New(&pExact, pMemory, &table, exact.data(), &u32Have, 1));
    S64 s64Cut = u32Have, s64Exact = u32Have;
    JP2_MQ_Decoder_Init_J(pCut, &s64Cut);
    JP2_MQ_Decoder_Init_J(pExact, &s64Exact);
    EXPECT_EQ((S64)u32Have - (S64)u32Claimed, s64Cut);
    EXPECT_EQ(0, s64Exact);
    const std::vector<U32> got = decode(pCut, symbols);
    EXPECT_EQ(decode(pExact, symbols), got);
    EXPECT_LE(pCut->pu8Byte, cut.data() + 1 + u32Have);
    // What the half holds still decodes right.
    const std::vector<U32> want = values(symbols);
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 1000, got.begin()));
    JP2_MQ_Decoder_Delete(&pCut, pMemory);
    JP2_MQ_Decoder_Delete(&pExact, pMemory);
}

TEST_F(Jp2Mq, ConsecutiveSegmentsEachSeeTheirOwnBytes)
{
    // Three codewords back to back; each segment's end marker covers the
    // next one's first two bytes until that segment starts.
    std::vector<std::vector<SYMBOL>> codewords{randomSymbols(700, 5), randomSymbols(5, 6), randomSymbols(1500, 7)};
    // One coder: the contexts carry over from segment to segment.
    std::vector<U8> all;
    std::vector<U32> lengths;
    jt::MQ_ENCODER e;
    for (const auto& codeword : codewords) {
        e.start();
        for (const SYMBOL& s : codeword)
            e.encode(s.cx, s.d);
        const std::vector<U8> b = e.flush();
        lengths.push_back((U32)b.size());
        all.insert(all.end(), b.begin(), b.end());
    }
    std::vector<U8> buffer = codeBuffer(all);
    JP2_MQ_Decoder* p = nullptr;
    ASSERT_EQ(0, JP2_MQ_Decoder_New(&p, pMemory, &table, buffer.data(), lengths.data(), (U32)lengths.size()));
    S64 s64Left = (S64)all.size();
    U32 u32Start = 1;
    for (size_t i = 0; i < codewords.size(); ++i) {
        JP2_MQ_Decoder_Init_J(p, &s64Left);
        EXPECT_EQ(buffer.data() + u32Start + lengths[i], p->pu8SegmentEnd);
        EXPECT_EQ(values(codewords[i]), decode(p, codewords[i])) << "segment " << i;
        u32Start += lengths[i];
    }
    EXPECT_EQ(0, s64Left);
    // A fourth segment has no length: it is empty, at the data's end.
    JP2_MQ_Decoder_Init_J(p, &s64Left);
    EXPECT_EQ(buffer.data() + 1 + all.size(), p->pu8SegmentEnd);
    JP2_MQ_Decoder_Delete(&p, pMemory);
    // The bytes the markers covered are all back (bar the zeroed byte
    // before each segment start).
    for (size_t i = 1; i + 2 < buffer.size(); ++i) {
        bool bBeforeStart = i == all.size(); // before the empty fourth segment
        for (U32 s = 1, k = 0; k < lengths.size(); s += lengths[k++])
            bBeforeStart = bBeforeStart || i + 1 == s;
        if (!bBeforeStart) {
            EXPECT_EQ(all[i - 1], buffer[i]) << "byte " << i;
        }
    }
}

TEST_F(Jp2Mq, BypassStartsRawAndArithmeticSegmentsAtTheirPasses)
{
    // Passes 0..15: with bypass alone, segments start at 0 (arithmetic),
    // 10 (raw, with 11), 12 (arithmetic), 13 (raw, with 14), 15
    // (arithmetic); with termination as well every pass starts one.
    std::vector<U8> buffer(64, 0x55);
    const std::vector<U32> lengths(20, 2);
    struct CASE {
        bool bTerminate;
        std::vector<U32> starts;
    } cases[] = {{false, {0, 10, 12, 13, 15}},
                 {true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}};
    for (const CASE& c : cases) {
        JP2_MQ_Decoder* p = nullptr;
        ASSERT_EQ(0, JP2_MQ_Decoder_New(&p, pMemory, &table, buffer.data(), lengths.data(), (U32)lengths.size()));
        S64 s64Left = 40;
        std::vector<U32> starts, raw;
        for (U32 k = 0; k < 16; ++k) {
            const U32* pu32Before = p->pu32Cursor;
            const S32 s32Raw = c.bTerminate ? JP2_MQ_Decoder_Prepare_All_Term_Bypass(p, k, &s64Left)
                                            : JP2_MQ_Decoder_Prepare_Bypass(p, k, &s64Left);
            if (p->pu32Cursor != pu32Before)
                starts.push_back(k);
            if (s32Raw)
                raw.push_back(k);
        }
        EXPECT_EQ(c.starts, starts) << "terminate " << c.bTerminate;
        EXPECT_EQ((std::vector<U32>{10, 11, 13, 14}), raw) << "terminate " << c.bTerminate;
        JP2_MQ_Decoder_Delete(&p, pMemory);
    }
}

TEST_F(Jp2Mq, RawBitsUnstuffAfterFfAndFeedOnesAtTheMarker)
{
    jt::RAW_WRITER w;
    std::vector<U32> bits;
    std::mt19937 rng(3);
    for (U32 i = 0; i < 300; ++i)
        bits.push_back(i % 37 < 20 ? 1 : rng() & 1); // long runs of ones make 0xFF bytes
    for (U32 b : bits)
        w.put(b);
    const std::vector<U8> bytes = w.flush();
    ASSERT_NE(bytes.end(), std::find(bytes.begin(), bytes.end(), 0xFF));
    std::vector<U8> buffer = codeBuffer(bytes);
    const U32 u32Length = (U32)bytes.size();
    const U32 au32Lengths[2] = {0, u32Length}; // an empty arithmetic segment, then the raw one
    JP2_MQ_Decoder* p = nullptr;
    ASSERT_EQ(0, JP2_MQ_Decoder_New(&p, pMemory, &table, buffer.data(), au32Lengths, 2));
    S64 s64Left = u32Length;
    // Pass 10 of the bypass mode is the first raw one.
    for (U32 k = 0; k < 10; ++k)
        JP2_MQ_Decoder_Prepare_Bypass(p, k, &s64Left);
    ASSERT_EQ(1, JP2_MQ_Decoder_Prepare_Bypass(p, 10, &s64Left));
    std::vector<U32> got;
    for (size_t i = 0; i < bits.size(); ++i)
        got.push_back(JP2_MQ_Raw_Bit(p));
    EXPECT_EQ(bits, got);
    // Past the padding of the last byte: ones only.
    for (U32 i = 0; i < 8; ++i)
        JP2_MQ_Raw_Bit(p);
    for (U32 i = 0; i < 40; ++i)
        EXPECT_EQ(1u, JP2_MQ_Raw_Bit(p));
    JP2_MQ_Decoder_Delete(&p, pMemory);
}

} // namespace
