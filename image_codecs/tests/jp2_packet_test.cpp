// The JPEG 2000 decoder's tag trees, packet headers, progression walks and
// the structures below a tile-component: bits written here with the bit
// writer, small codestreams built here whose packets are all empty (one
// zero byte each), so that where each packet's header was read shows the
// order of the walk.
#include "image_codecs/jp2_packet.h"
#include "image_codecs/jp2_tile.h"
#include "image_codecs/tests/jp2_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using jt::BYTES;

// A bit reader over bytes, with its own counted allocator.
struct BITS {
    jt::ALLOCATOR alloc;
    // The reader gets this object's address as its callback argument, so a BITS must stay where it
    // was constructed for as long as pData is in use.
    jt::SOURCE source;
    JP2_Memory* pMemory = nullptr;
    JP2_Read_Data* pData = nullptr;
    JP2_Cache* pCache = nullptr;
    JP2_Read_Bits* pBits = nullptr;
    // Each layer is built on the one before: memory, data source, cache, bit reader. Setting
    // position 0 leaves the reader at bit 7 of the first byte, the state from which the tests
    // count bits.
    explicit BITS(const BYTES& data)
    {
        source.data = data;
        EXPECT_EQ(0, JP2_Memory_New(&pMemory, jt::allocCounted, &alloc, jt::freeCounted, &alloc));
        EXPECT_EQ(0, JP2_Read_Data_New(&pData, pMemory, jt::readSource, &source));
        EXPECT_EQ(0, JP2_Cache_New(&pCache, pMemory, pData, JP2_CACHE_STYLE_MEMORY, 64));
        EXPECT_EQ(0, JP2_Read_Bits_New(&pBits, pMemory, pCache));
        EXPECT_EQ(0, JP2_Read_Bits_Set_Position(pBits, 0));
    }
    // Teardown runs in the reverse order of construction, with the memory object last because the
    // others were allocated through it. A test that does not free its tag trees or block arrays
    // first fails at the final check.
    ~BITS()
    {
        JP2_Read_Bits_Delete(&pBits, pMemory);
        JP2_Cache_Delete(&pCache);
        JP2_Read_Data_Delete(&pData, pMemory);
        JP2_Memory_Delete(&pMemory);
        EXPECT_TRUE(alloc.live.empty());
    }
};

// Bits as a string of '0' and '1' (other characters ignored), stuffed as
// packet headers are, padded to the byte and followed by `tail`.
BYTES bits(const std::string& text, const BYTES& tail = {0, 0, 0, 0})
{
    U8 au8[4096] = {};
    JP2_Buffer w;
    JP2_Buffer_Init(&w, au8, sizeof(au8), 0);
    for (char ch : text)
        if (ch == '0' || ch == '1')
            JP2_Buffer_Put_Bit(&w, (U8)(ch - '0'));
    // Padding here means that the next header starts on a byte boundary. Callers that join several
    // headers pass an empty tail, since the default zero bytes would otherwise be read as the next
    // packet.
    JP2_Buffer_Next_Byte(&w);
    BYTES b(au8, au8 + w.u32Done);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// The left side is taken by value, so a chain such as a + b + c extends copies and leaves the
// operands alone.
BYTES operator+(BYTES a, const BYTES& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- Tag trees --------------------------------------------------------

TEST(Jp2TagTree, LevelsAndNodeCountsFollowTheGrid)
{
    struct CASE {
        U32 w, h, levels, nodes;
    };
    // Each level halves both sides, rounding up, until 1 x 1 is reached. 5 x 3 goes to 3 x 2, 2 x
    // 1 and 1 x 1: 4 levels and 24 nodes. 1 x 9 shows that the longer side alone decides the
    // depth.
    for (const CASE& c : {CASE{1, 1, 1, 1}, CASE{3, 1, 3, 6}, CASE{2, 2, 2, 5}, CASE{5, 3, 4, 15 + 6 + 2 + 1},
                          CASE{1, 9, 5, 9 + 5 + 3 + 2 + 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(c.levels, JP2_Tag_Num_Levels(c.w, c.h));
        EXPECT_EQ(c.nodes, JP2_Tag_Calc_Sum_Elements(c.w, c.h));
    }
}

TEST(Jp2TagTree, SingleBlockFirstIncludedInLayerTwo)
{
    // Layers 0, 1, 2 read 0, 0, 1; the zero-bit-plane tree then reads 001.
    BITS r(bits("0 0 1 001"));
    S32 as32Inclusion[1] = {}, as32Planes[1] = {};
    JP2_Tag_Tree inclusion{}, planes{};
    ASSERT_EQ(0, JP2_Tag_Init_Tree(&inclusion, r.pMemory, as32Inclusion, 1, 1, 0, 3));
    ASSERT_EQ(0, JP2_Tag_Init_Tree(&planes, r.pMemory, as32Planes, 1, 1, 0, 1));
    EXPECT_EQ(1u, inclusion.u32Levels);
    for (S32 l = 0; l < 2; ++l) {
        JP2_Tag_Rec_Read_Part_Tree(&inclusion, 0, 0, 0, 0, l, r.pBits);
        // A leaf becomes -1 once the tree has shown its block to be included; until then it holds
        // some other value.
        EXPECT_NE(-1, as32Inclusion[0]) << "layer " << l;
    }
    JP2_Tag_Rec_Read_Part_Tree(&inclusion, 0, 0, 0, 0, 2, r.pBits);
    EXPECT_EQ(-1, as32Inclusion[0]);
    JP2_Tag_Rec_Read_Tree(&planes, 0, 0, 0, 0, r.pBits);
    EXPECT_EQ(2, as32Planes[0]);
    // s32Bit counts down from 7 within a byte, so six bits taken from a fresh byte leave it at 1
    // with the position still 0.
    EXPECT_EQ(0u, JP2_Read_Bits_Get_Position(r.pBits));
    EXPECT_EQ(1, r.pBits->s32Bit); // exactly 6 bits used
    JP2_Tag_Free_Tree(&inclusion, r.pMemory);
    JP2_Tag_Free_Tree(&planes, r.pMemory);
}

TEST(Jp2TagTree, LeafUnderAKnownParentReadsOnlyItsOwnBits)
{
    // 2 x 1 leaves: root 1 (01), first leaf 1 more (01), second leaf equal to
    // the root (1): the second leaf takes one bit only.
    BITS r(bits("01 01 1 1"));
    S32 as32Leaves[2] = {};
    JP2_Tag_Tree tree{};
    ASSERT_EQ(0, JP2_Tag_Init_Tree(&tree, r.pMemory, as32Leaves, 2, 1, 0, 1));
    JP2_Tag_Rec_Read_Tree(&tree, 0, 0, 0, 0, r.pBits);
    // The leaf starts from the root's value: root 1, then one more zero bit, gives 2. Four bits
    // are gone, so s32Bit is 7 - 4 = 3.
    EXPECT_EQ(2, as32Leaves[0]);
    EXPECT_EQ(3, r.pBits->s32Bit);
    // The root is already known and must not be read again. The single 1 bit says that this leaf
    // adds nothing to the root's 1.
    JP2_Tag_Rec_Read_Tree(&tree, 0, 1, 0, 0, r.pBits);
    EXPECT_EQ(1, as32Leaves[1]);
    EXPECT_EQ(2, r.pBits->s32Bit);
    JP2_Tag_Free_Tree(&tree, r.pMemory);
}

// A tag-tree encoder after the coding rules, over explicit levels.
struct ENCODER {
    // Index 0 is the leaf level and the last index the root. For each node, value is the minimum
    // of the leaves below it, low is the bound the bits written so far have established, and known
    // records that the closing 1 has been written.
    std::vector<U32> widths, heights;
    std::vector<std::vector<S32>> value, low;
    std::vector<std::vector<bool>> known;
    ENCODER(U32 w, U32 h, const std::vector<S32>& leaves)
    {
        for (;;) {
            widths.push_back(w), heights.push_back(h);
            if (w <= 1 && h <= 1)
                break;
            w = (w + 1) / 2, h = (h + 1) / 2;
        }
        value.resize(widths.size());
        for (size_t l = 0; l < widths.size(); ++l) {
            // Starting from the largest value lets the minimum below settle on the children alone.
            // Level 0 is then replaced by the leaves, which must happen before the upper levels
            // are filled from it.
            value[l].assign((size_t)widths[l] * heights[l], INT32_MAX);
            low.push_back(std::vector<S32>(value[l].size(), 0));
            known.push_back(std::vector<bool>(value[l].size(), false));
        }
        value[0] = leaves;
        for (size_t l = 1; l < widths.size(); ++l)
            for (U32 y = 0; y < heights[l - 1]; ++y)
                for (U32 x = 0; x < widths[l - 1]; ++x) {
                    // Up to four children share this parent. Levels are filled from the leaves
                    // upward because each one reads the finished level beneath it.
                    S32& v = value[l][(y / 2) * widths[l] + x / 2];
                    v = std::min(v, value[l - 1][y * widths[l - 1] + x]);
                }
    }
    // Writes just enough bits to tell whether the leaf is below threshold, and remembers them for
    // later calls. A lone leaf of value 2 asked with thresholds 1, 2 and 3 gives 0, 0 and 1;
    // asking again gives nothing.
    void encode(U32 x, U32 y, S32 threshold, std::string* pOut)
    {
        S32 s32Low = 0;
        // The walk goes from the root to the leaf; the decrement sits in the condition because the
        // index is unsigned and must still visit 0.
        for (size_t l = widths.size(); l-- > 0;) {
            const size_t i = (size_t)(y >> l) * widths[l] + (x >> l);
            // A child cannot be below its parent's minimum, so the bound reached above carries
            // down and those values cost no bits here. If this node already got further in an
            // earlier call, its own bound wins.
            if (s32Low > low[l][i])
                low[l][i] = s32Low;
            else
                s32Low = low[l][i];
            // Each 0 rules out one value and a 1 says the value is reached. The 1 is written once
            // per node, as later blocks under the same node rely on it.
            while (s32Low < threshold) {
                if (s32Low >= value[l][i]) {
                    if (!known[l][i])
                        *pOut += '1', known[l][i] = true;
                    break;
                }
                *pOut += '0';
                ++s32Low;
            }
            // Storing the bound lets the next call, for a higher threshold or a neighbouring leaf,
            // continue from here.
            low[l][i] = s32Low;
        }
    }
};

TEST(Jp2TagTree, DecodingGivesWhatTheEncoderWasGiven)
{
    std::mt19937 rng(157);
    for (int round = 0; round < 60; ++round) {
        // Sides of 1 occur too, giving trees that shrink in one direction only or consist of a
        // lone root.
        const U32 w = 1 + rng() % 9, h = 1 + rng() % 7, layers = 1 + rng() % 5;
        std::vector<S32> first(w * h), planes(w * h);
        for (U32 i = 0; i < w * h; ++i)
            first[i] = (S32)(rng() % (layers + 1)), planes[i] = (S32)(rng() % 12);
        ENCODER inclusion(w, h, first), zero(w, h, planes);
        std::string text;
        for (U32 l = 0; l < layers; ++l)
            for (U32 i = 0; i < w * h; ++i) {
                // A block included in an earlier layer has nothing more to say in the tree, so it
                // writes no bits.
                if (first[i] < (S32)l)
                    continue;
                // Layer l asks whether the first layer is at most l, hence the threshold l + 1.
                // The zero-plane value follows at once, in full, because INT32_MAX is above each
                // value in that tree.
                inclusion.encode(i % w, i / w, (S32)l + 1, &text);
                if (first[i] == (S32)l)
                    zero.encode(i % w, i / w, INT32_MAX, &text);
            }
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " layers " + std::to_string(layers));
        BITS r(bits(text));
        std::vector<S32> leafIn(w * h), leafZero(w * h), gotFirst(w * h, -1), gotPlanes(w * h, -1);
        JP2_Tag_Tree tIn{}, tZero{};
        ASSERT_EQ(0, JP2_Tag_Init_Tree(&tIn, r.pMemory, leafIn.data(), w, h, 0, 3));
        ASSERT_EQ(0, JP2_Tag_Init_Tree(&tZero, r.pMemory, leafZero.data(), w, h, 0, 1));
        // This loop must visit layers and blocks in the writer's order. It skips blocks by what it
        // has decoded itself, not by the source values, so one wrong leaf puts the rest of the
        // stream out of step.
        for (U32 l = 0; l < layers; ++l)
            for (U32 i = 0; i < w * h; ++i) {
                if (gotFirst[i] >= 0)
                    continue;
                // The reader takes the layer itself where the encoder took the layer plus one.
                JP2_Tag_Rec_Read_Part_Tree(&tIn, 0, i % w, i / w, 0, (S32)l, r.pBits);
                if (leafIn[i] == -1) {
                    gotFirst[i] = (S32)l;
                    JP2_Tag_Rec_Read_Tree(&tZero, 0, i % w, i / w, 0, r.pBits);
                    gotPlanes[i] = leafZero[i];
                }
            }
        for (U32 i = 0; i < w * h; ++i) {
            EXPECT_EQ(first[i] < (S32)layers ? first[i] : -1, gotFirst[i]) << "block " << i;
            if (first[i] < (S32)layers) {
                EXPECT_EQ(planes[i], gotPlanes[i]) << "block " << i;
            }
        }
        // Every bit the encoder wrote was read, no more: the reader stands
        // where the writer stopped.
        U8 au8[4096] = {};
        // The text is written again without the final padding, because bits() has moved on to a
        // byte boundary and no longer shows where the last bit went. Stuffed bits count here as
        // they do for the reader.
        JP2_Buffer writer;
        JP2_Buffer_Init(&writer, au8, sizeof(au8), 0);
        for (char ch : text)
            JP2_Buffer_Put_Bit(&writer, (U8)(ch - '0'));
        EXPECT_EQ(writer.u32Done, JP2_Read_Bits_Get_Position(r.pBits));
        EXPECT_EQ(writer.s32Bit, r.pBits->s32Bit);
        JP2_Tag_Free_Tree(&tIn, r.pMemory);
        JP2_Tag_Free_Tree(&tZero, r.pMemory);
    }
}

// ---- Packet headers ---------------------------------------------------

// One precinct of one band with a grid of code-blocks, built by hand.
struct PRECINCT {
    JP2_Component component{};
    JP2_Band band{};
    JP2_Precinct precinct{};
    // One vector backs two arrays of the band: the first layers come first, the coded planes after
    // across * down entries. The band keeps pointers into it, so it must not be resized and a
    // PRECINCT must not be copied.
    std::vector<S32> leaves;
    // These two arrays have one entry per layer, so a test can use at most eight layers.
    U32 u32Processed[8] = {};
    U64 au64Headers[8] = {};
    PRECINCT(BITS& r, U32 across, U32 down, U32 layers, U8 u8Bypass, U8 u8Terminate)
    {
        component.au8Style[0] = u8Bypass;
        component.au8Style[2] = u8Terminate;
        // u32Mb is the number of bit-planes from which the zero bit-planes are subtracted: 10 with
        // two zero planes leaves 8 coded planes.
        band.u32Across = across, band.u32Down = down, band.u32Mb = 10;
        // The band is a whole number of 64 x 64 blocks, so no block is cut short or empty.
        band.u32X1 = across * 64, band.u32Y1 = down * 64;
        leaves.assign(2 * across * down, 0);
        band.ps32FirstLayers = leaves.data();
        band.ps32CodedPlanes = leaves.data() + across * down;
        EXPECT_EQ(0, JP2_Block_Array_New(&band.pBlocks, r.pMemory, &component, &band, layers, 64, 64));
        precinct.pBands = &band;
        precinct.pu32Processed = u32Processed;
        precinct.pu64HeaderPositions = au64Headers;
    }
    // To be called while r still lives, as the memory came from it and its destructor checks that
    // all was given back. The trees may never have been set up, or the decoder may have freed them
    // after the last layer.
    void release(BITS& r)
    {
        JP2_Tag_Free_Tree(&band.inclusion, r.pMemory);
        JP2_Tag_Free_Tree(&band.zeroPlanes, r.pMemory);
        JP2_Block_Array_Delete(&band.pBlocks, r.pMemory);
    }
    // Segments are stored block by block with u32Slots entries each, while the per-layer arrays
    // below use u32Layers entries per block.
    U32 segment(U32 b, U32 s) const { return band.pBlocks->pu32Segments[b * band.pBlocks->u32Slots + s]; }
    U32 layerPasses(U32 b, U32 l) const { return band.pBlocks->pu8LayerPasses[b * band.pBlocks->u32Layers + l]; }
    U32 layerLength(U32 b, U32 l) const { return band.pBlocks->pu32LayerLengths[b * band.pBlocks->u32Layers + l]; }
};

// Runs one packet header of the precinct for the given layer, with the style bytes taken from the
// component. The default u64End of 0 sets no bound on the header; another value is the position it
// may not pass.
S32 decode(BITS& r, PRECINCT& p, U32 layer, U32 layers, U8 u8Eph = 0, U64 u64End = 0)
{
    const JP2_Component& c = p.component;
    return JP2_Packet_Decode_Header(&p.precinct, r.pMemory, 1, layer, c.au8Style[2], c.au8Style[0], 0, u8Eph,
                                    layers, r.pBits, u64End);
}

TEST(Jp2PacketHeader, EmptyPacketReadsOneBitAlignsAndSkipsEph)
{
    for (U8 u8Eph : {0, 1}) {
        SCOPED_TRACE(u8Eph ? "with EPH" : "without EPH");
        // The top bit of 0x7F is the 0 of an empty packet, and the seven ones after it must be
        // skipped as padding. The next header byte is then at 1, or at 3 once the two EPH bytes
        // are passed; 0xAB must stay unread.
        BITS r(u8Eph ? BYTES{0x7F, 0xFF, 0x92, 0xAB} : BYTES{0x7F, 0xAB});
        PRECINCT p(r, 2, 1, 1, 0, 0);
        EXPECT_EQ(0, decode(r, p, 0, 1, u8Eph));
        EXPECT_EQ(u8Eph ? 3u : 1u, JP2_Read_Bits_Get_Position(r.pBits));
        EXPECT_EQ(0u, p.layerPasses(0, 0) + p.layerPasses(1, 0));
        p.release(r);
    }
}

TEST(Jp2PacketHeader, FirstInclusionInLayerTwoReadsTheZeroBitPlanesThen)
{
    // Layers 0 and 1: non-empty, not included (0). Layer 2: included, 2
    // zero bit-planes (001), one pass (0), Lblock stays (0), 3-bit length 5.
    BITS r(bits("1 0", {}) + bits("1 0", {}) + bits("1 1 001 0 0 101"));
    PRECINCT p(r, 1, 1, 3, 0, 0);
    const U64 au64After[3] = {1, 2, 4}; // layer 2 takes 10 bits
    for (U32 l = 0; l < 3; ++l) {
        // The three layers are decoded in order on the same precinct, because the tree state left
        // by one layer decides what the next one reads.
        EXPECT_EQ(0, decode(r, p, l, 3));
        EXPECT_EQ(au64After[l], JP2_Read_Bits_Get_Position(r.pBits)) << "layer " << l;
    }
    EXPECT_EQ(2, p.band.ps32FirstLayers[0]);
    EXPECT_EQ(10 - 2, p.band.ps32CodedPlanes[0]);
    EXPECT_EQ(1u, p.layerPasses(0, 2));
    EXPECT_EQ(5u, p.layerLength(0, 2));
    EXPECT_EQ(0u, p.layerLength(0, 0) + p.layerLength(0, 1));
    EXPECT_EQ(nullptr, p.band.inclusion.ps32Nodes); // freed after the last layer
    p.release(r);
}

TEST(Jp2PacketHeader, PassesSplitIntoSegmentsByMode)
{
    struct CASE {
        // A header begins 1 for a non-empty packet and 1 for inclusion. In layer 0 a further 1
        // stands for no zero bit-planes; layer 1 lacks it, because the block is already included.
        const char* name;
        U8 u8Bypass, u8Terminate;
        std::string layer0, layer1;
        std::vector<U32> segments; // of the block, in slot order
        U32 passes0, passes1;
    };
    const CASE cases[] = {
        // 12 passes (1111 00110), Lblock 3: 10 passes (6 bits), 2 passes (4
        // bits); then 3 more (1100): 1 pass to segment 2 (3 bits), 2 passes
        // to segment 3 (4 bits).
        {"bypass", 1, 0, "1 1 1 1111 00110 0 000111 0101", "1 1 1100 0 011 1001", {7, 5, 3, 9}, 12, 3},
        // 3 passes (1100), three 3-bit lengths; 1 more pass, 3 bits.
        {"terminate each pass", 0, 1, "1 1 1 1100 0 001 010 011", "1 1 0 0 100", {1, 2, 3, 4}, 3, 1},
        // One segment takes all passes: 3 + floor(log2 3) = 4 bits.
        {"plain", 0, 0, "1 1 1 1100 0 1010", "1 1 10 10 00111", {10 + 7}, 3, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The first header gets no tail, so the second starts on the byte right after its padding.
        BITS r(bits(c.layer0, {}) + bits(c.layer1));
        PRECINCT p(r, 1, 1, 2, c.u8Bypass, c.u8Terminate);
        ASSERT_EQ(0, decode(r, p, 0, 2));
        ASSERT_EQ(0, decode(r, p, 1, 2));
        // Slots run on across layers. In the plain case both layers add to slot 0: the second has
        // 2 passes (10) and raises Lblock to 4 (10), so its length takes 4 + 1 = 5 bits, 00111 =
        // 7, on top of the 10 from the first.
        for (size_t s = 0; s < c.segments.size(); ++s) {
            EXPECT_EQ(c.segments[s], p.segment(0, (U32)s)) << "segment " << s;
        }
        EXPECT_EQ(c.passes0, p.layerPasses(0, 0));
        EXPECT_EQ(c.passes1, p.layerPasses(0, 1));
        // The running total tells the next layer in which segment its first pass falls.
        EXPECT_EQ(c.passes0 + c.passes1, p.band.pBlocks->pu8PassesRead[0]);
        U32 u32Sum = 0;
        for (U32 v : c.segments)
            u32Sum += v;
        EXPECT_EQ(u32Sum, p.layerLength(0, 0) + p.layerLength(0, 1));
        p.release(r);
    }
}

TEST(Jp2PacketHeader, RefusesPassesBeyondTheSlotsAndHeadersBeyondTheirEnd)
{
    {
        // Bypass: 164 passes (1111 11111 1111111) need segment 40 and more.
        BITS r(bits("1 1 1 1111 11111 1111111 0 000000"));
        PRECINCT p(r, 1, 1, 1, 1, 0);
        EXPECT_EQ(-19, decode(r, p, 0, 1));
        EXPECT_EQ(0u, p.band.pBlocks->pu8PassesRead[0]); // the array was reset
        p.release(r);
    }
    {
        // Four layers of 70 passes pass 255 in the last.
        const std::string first = "1 1 1 1111 11111 0100001 0 0000000";
        // Each header adds 37 + 33 = 70 passes. Later ones are a bit shorter than the first, which
        // also carries the zero-bit-plane tree. The total is kept in 8 bits: 210 after three
        // layers still fits, 280 would not.
        const std::string next = "1 1 1111 11111 0100001 0 0000000";
        BITS r(bits(first, {}) + bits(next, {}) + bits(next, {}) + bits(next));
        PRECINCT p(r, 1, 1, 4, 0, 0);
        for (U32 l = 0; l < 3; ++l) {
            EXPECT_EQ(0, decode(r, p, l, 4)) << "layer " << l;
        }
        EXPECT_EQ(210u, p.band.pBlocks->pu8PassesRead[0]);
        EXPECT_EQ(-19, decode(r, p, 3, 4));
        p.release(r);
    }
    {
        // A header of nine bits bounded to one byte.
        BITS r(bits("1 1 01 0 0 110"));
        PRECINCT p(r, 1, 1, 1, 0, 0);
        // The header itself is well formed, so the refusal comes only from the end position 1,
        // which the ninth bit crosses.
        EXPECT_EQ(-19, decode(r, p, 0, 1, 0, 1));
        p.release(r);
    }
}

TEST(Jp2PacketHeader, EmptyPrecinctReadsNothing)
{
    BITS r(BYTES{0xFF, 0x92, 0x80});
    PRECINCT p(r, 1, 1, 1, 0, 0);
    // The bytes would read as a non-empty packet, and EPH is switched on, so a reader that missed
    // the flag would move. Position 0 and bit 7 show that neither a bit nor a marker was taken.
    p.precinct.u32Empty = 1;
    EXPECT_EQ(0, decode(r, p, 0, 1, 1));
    EXPECT_EQ(0u, JP2_Read_Bits_Get_Position(r.pBits));
    EXPECT_EQ(7, r.pBits->s32Bit);
    p.release(r);
}

// ---- Codestreams with empty packets ------------------------------------

struct STREAM {
    // The main header is written as SIZ, COD, QCD and then mainExtra in its given order, followed
    // by the tile-parts and EOC.
    jt::GRID grid;
    std::vector<jt::COMPONENT_SIZE> comps{{}};
    BYTES cod;
    std::vector<std::pair<U16, BYTES>> mainExtra;
    struct PART {
        U16 tile;
        BYTES header, body;
        // Writes a tile-part length of 0, which means that the part runs up to the EOC marker.
        bool bZeroPsot;
    };
    std::vector<PART> parts;
    BYTES build(std::vector<U64>* pSods) const
    {
        BYTES b;
        jt::put16(b, JP2_SOC);
        jt::segment(b, JP2_SIZ, jt::sizBody(grid, comps));
        jt::segment(b, JP2_COD, cod);
        // Byte 5 of the COD body is the number of decomposition levels, so cod must be filled
        // before build() and the quantisation entries match the bands.
        jt::segment(b, JP2_QCD, jt::qcdBody(2, cod[5]));
        for (const auto& [marker, body] : mainExtra)
            jt::segment(b, marker, body);
        U8 u8Part = 0;
        for (const PART& p : parts) {
            jt::tilePart(b, p.tile, u8Part++, p.header, p.body, p.bZeroPsot);
            // Records where this part's body starts, just after its header. Entries are appended,
            // so a caller that builds a second stream clears the list first.
            pSods->push_back(b.size() - p.body.size());
        }
        jt::put16(b, JP2_EOC);
        return b;
    }
};

class Jp2Walk : public ::testing::Test {
protected:
    // Builds the stream, reads its main header and marks the tiles as wanted; packets are read
    // only when the test asks. A test that opens more than one stream must end the handle, null it
    // and clear sods in between.
    void open(const STREAM& s)
    {
        source.data = s.build(&sods);
        ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
        jt::wantAllTiles(pHandle->pImage);
    }
    void TearDown() override
    {
        // Tests that end the handle themselves set it to null, which keeps it from being ended
        // twice here.
        if (pHandle != nullptr) {
            EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        }
        EXPECT_TRUE(alloc.live.empty());
    }
    // p counts precincts row by row within resolution r, so with four across, row 2 starts at 8.
    const JP2_Precinct& precinct(U32 c, U32 r, U32 p, S32 t = 0) const
    {
        return JP2_Component_Get_Resolutions(&pHandle->pImage->pTiles[t].pComponents[c])[r].pPrecincts[p];
    }
    // Where packet (c, r, p) of layer 0 was read, as an offset from the
    // first body; -1 when it was not read.
    S64 at(U32 c, U32 r, U32 p) const
    {
        const JP2_Precinct& pr = precinct(c, r, p);
        // Offsets are from the first tile-part's body. Because an empty packet is one byte, the
        // offset equals the packet's place in the walk.
        return pr.pu32Processed[0] ? (S64)(pr.pu64HeaderPositions[0] - sods[0]) : -1;
    }

    jt::ALLOCATOR alloc;
    jt::SOURCE source;
    JP2_Decomp* pHandle = nullptr;
    std::vector<U64> sods;
};

TEST_F(Jp2Walk, SecondTilePartSkipsThePacketsOfTheFirst)
{
    STREAM s;
    s.grid = {16, 16, 0, 0, 16, 16, 0, 0};
    // One decomposition level gives two resolutions and so two packets; each tile-part below
    // carries one of them.
    s.cod = jt::codBody(0, 0, 1, 0, 1, 2, 2, 0, 1);
    s.parts = {{0, {}, {0}, false}, {0, {}, {0}, false}};
    open(s);
    U64 u64Next = 0;
    // The first call hands back the start of the next tile-part, from which the second call goes
    // on.
    ASSERT_EQ(0, JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, pHandle->u64FirstTilePart, &u64Next));
    EXPECT_EQ(0, at(0, 0, 0));
    EXPECT_EQ(-1, at(0, 1, 0));
    ASSERT_EQ(0, JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, u64Next, &u64Next));
    // The walk restarts from its first packet in each part, so packets marked as processed must be
    // passed over without using up bytes. Otherwise this one would be read at the second body.
    EXPECT_EQ(0, at(0, 0, 0)); // not read again
    EXPECT_EQ(sods[1], precinct(0, 1, 0).pu64HeaderPositions[0]);
    EXPECT_EQ(sods[1] + 1, pHandle->pImage->pTiles[0].u64DataPosition);
}

TEST_F(Jp2Walk, ZeroPsotStopsAtEoc)
{
    STREAM s;
    s.grid = {16, 16, 0, 0, 16, 16, 0, 0};
    s.cod = jt::codBody(0, 0, 1, 0, 2, 2, 2, 0, 1); // three packets
    s.parts = {{0, {}, {0, 0}, true}};
    open(s);
    // The body holds two of the three packets. The walk must end with 0 at EOC and not take the
    // marker's bytes for the third header.
    EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
    EXPECT_EQ(0, at(0, 0, 0));
    EXPECT_EQ(1, at(0, 1, 0));
    EXPECT_EQ(-1, at(0, 2, 0));
}

TEST_F(Jp2Walk, RpclStepsByTheFinestPrecinctOnTheReferenceGrid)
{
    // 16 x 16, precincts 4 x 4, no levels; component 1 has XRsiz 2: its
    // precincts are 8 samples wide on the reference grid.
    STREAM s;
    s.grid = {16, 16, 0, 0, 16, 16, 0, 0};
    // Component 1 is 8 x 16 samples, so it has 2 precincts across and 4 down where component 0 has
    // 4 by 4. That makes 16 + 8 = 24 packets.
    s.comps = {{}, {7, 2, 1}};
    s.cod = jt::codBody(1, 2, 1, 0, 0, 0, 0, 0, 1, {0x22});
    s.parts = {{0, {}, BYTES(24, 0), false}};
    open(s);
    EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
    for (U32 row = 0; row < 4; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // A row holds four packets of component 0 and two of component 1. The x positions are 0,
        // 4, 8 and 12; component 1 starts a precinct only at 0 and 8, and there follows component
        // 0.
        const S64 base = row * 6;
        EXPECT_EQ(base + 0, at(0, 0, row * 4 + 0));
        EXPECT_EQ(base + 1, at(1, 0, row * 2 + 0));
        EXPECT_EQ(base + 2, at(0, 0, row * 4 + 1));
        EXPECT_EQ(base + 3, at(0, 0, row * 4 + 2));
        EXPECT_EQ(base + 4, at(1, 0, row * 2 + 1));
        EXPECT_EQ(base + 5, at(0, 0, row * 4 + 3));
    }
}

TEST_F(Jp2Walk, ProgressionChangeWindowStartsAtItsFirstComponent)
{
    // The window must hold in each of the five progression orders, since each one nests the
    // component loop differently.
    for (U8 u8Order = 0; u8Order < 5; ++u8Order) {
        SCOPED_TRACE("order " + std::to_string(u8Order));
        STREAM s;
        s.grid = {8, 8, 0, 0, 8, 8, 0, 0};
        s.comps = {{}, {}, {}, {}};
        s.cod = jt::codBody(0, 0, 1, 0, 0, 2, 2, 0, 1);
        // Resolutions 0 to 1, components 2 to 3, one layer.
        s.mainExtra = {{JP2_POC, BYTES{0, 2, 0, 1, 1, 3, u8Order}}};
        // The window admits one packet, resolution 0 of component 2, as the ends are exclusive.
        // The spare bytes would let a walk that strayed to another component read it and so show
        // up below.
        s.parts = {{0, {}, BYTES(4, 0), false}};
        open(s);
        EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
        EXPECT_EQ(-1, at(0, 0, 0));
        EXPECT_EQ(-1, at(1, 0, 0));
        EXPECT_EQ(0, at(2, 0, 0));
        EXPECT_EQ(-1, at(3, 0, 0));
        // The handle and the offsets are reset for the next order; stale offsets would make at()
        // measure from the wrong stream.
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        pHandle = nullptr;
        sods.clear();
    }
}

TEST_F(Jp2Walk, ResolutionsAboveAComponentsLevelsAreSkippedForIt)
{
    // Component 0 has one level, component 1 none (COC): LRCP gives r0 c0,
    // r0 c1, r1 c0.
    STREAM s;
    s.grid = {16, 16, 0, 0, 16, 16, 0, 0};
    s.comps = {{}, {}};
    s.cod = jt::codBody(0, 0, 1, 0, 1, 2, 2, 0, 1);
    // With no levels component 1 has a single band, so its QCC carries a single exponent.
    s.mainExtra = {{JP2_COC, BYTES{1, 0, 0, 2, 2, 0, 1}}, {JP2_QCC, BYTES{1, 2 << 5, 8 << 3}}};
    s.parts = {{0, {}, BYTES(3, 0), false}};
    open(s);
    EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
    EXPECT_EQ(0, at(0, 0, 0));
    EXPECT_EQ(1, at(1, 0, 0));
    EXPECT_EQ(2, at(0, 1, 0));
    // Three bytes are used in all: the missing resolution 1 of component 1 takes no byte for an
    // empty packet.
    EXPECT_EQ(sods[0] + 3, pHandle->pImage->pTiles[0].u64DataPosition);
}

TEST_F(Jp2Walk, PackedHeadersEnterABodyPastItsSop)
{
    // One packet: included, no zero bit-planes, one pass, 4 bytes (1110 0100).
    STREAM s;
    s.grid = {16, 16, 0, 0, 16, 16, 0, 0};
    s.cod = jt::codBody(2, 0, 1, 0, 0, 2, 2, 0, 1);
    // The PPM body is an index byte, a four-byte length of 1 and the one header byte 0xE4, so the
    // tile-part body holds only the SOP segment and the data.
    s.mainExtra = {{JP2_PPM, BYTES{0, 0, 0, 0, 1, 0xE4}}};
    s.parts = {{0, {}, BYTES{0xFF, 0x91, 0, 4, 0, 0, 1, 2, 3, 4}, false}};
    open(s);
    EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
    const JP2_Block_Array* pBlocks = precinct(0, 0, 0).pBands[0].pBlocks;
    ASSERT_NE(nullptr, pBlocks);
    // The SOP segment is 6 bytes long and must be stepped over even though no header is read from
    // the body. The data then lies at 6 to 9 and the tile goes on at 10.
    EXPECT_EQ(sods[0] + 6, pBlocks->pu64LayerPositions[0]);
    EXPECT_EQ(4u, pBlocks->pu32LayerLengths[0]);
    EXPECT_EQ(sods[0] + 10, pHandle->pImage->pTiles[0].u64DataPosition);
}

// ---- Structures --------------------------------------------------------

TEST_F(Jp2Walk, ResolutionPrecinctAndBandGeometry)
{
    {
        // A tile one sample wide at an odd column: resolution 0 collapses to
        // nothing across; its precinct is empty.
        STREAM s;
        // The image covers only column 1. Halved with rounding up, its edges 1 and 2 both become
        // 1, which leaves resolution 0 no width.
        s.grid = {2, 8, 1, 0, 8, 8, 0, 0};
        s.cod = jt::codBody(0, 0, 1, 0, 1, 2, 2, 0, 1);
        s.parts = {{0, {}, BYTES(2, 0), false}};
        open(s);
        // The structures are allocated directly, without reading packets, so only the geometry is
        // under test.
        ASSERT_EQ(0, JP2_Tile_Allocate_Resolution_to_Block_Arrays(pHandle->pImage->pTiles, pHandle->pMemory,
                                                                   pHandle->pImage, 0));
        const JP2_Resolution* pRes = JP2_Component_Get_Resolutions(&pHandle->pImage->pTiles[0].pComponents[0]);
        EXPECT_EQ(pRes[0].u32X0, pRes[0].u32X1);
        // The collapsed resolution still has one precinct, marked empty and without block arrays.
        ASSERT_EQ(1u, pRes[0].u32Across * pRes[0].u32Down);
        EXPECT_EQ(1u, pRes[0].pPrecincts[0].u32Empty);
        EXPECT_EQ(nullptr, pRes[0].pPrecincts[0].pBands[0].pBlocks);
        // At resolution 1 only the high-pass-across bands hold the column.
        const JP2_Precinct& p1 = pRes[1].pPrecincts[0];
        // Odd columns go to the high-pass side, so column 1 lands in HL and HH while LH, low-pass
        // across, gets nothing.
        EXPECT_EQ(0u, p1.u32Empty);
        EXPECT_NE(nullptr, p1.pBands[0].pBlocks); // HL
        EXPECT_EQ(nullptr, p1.pBands[1].pBlocks); // LH
        EXPECT_NE(nullptr, p1.pBands[2].pBlocks); // HH
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        pHandle = nullptr;
        sods.clear();
    }
    {
        // No precinct sizes at the origin: one precinct per resolution, the
        // code-blocks as signalled.
        STREAM s;
        s.grid = {100, 60, 0, 0, 100, 60, 0, 0};
        // The code-block exponents are signalled less 2: 3 and 2 stand for 5 and 4, blocks of 32 x
        // 16. Unsignalled precincts get exponent 15, far larger than this image.
        s.cod = jt::codBody(0, 0, 1, 0, 3, 3, 2, 0, 1);
        s.parts = {{0, {}, BYTES(4, 0), false}};
        open(s);
        ASSERT_EQ(0, JP2_Tile_Allocate_Resolution_to_Block_Arrays(pHandle->pImage->pTiles, pHandle->pMemory,
                                                                   pHandle->pImage, 0));
        const JP2_Resolution* pRes = JP2_Component_Get_Resolutions(&pHandle->pImage->pTiles[0].pComponents[0]);
        for (U32 r = 0; r <= 3; ++r) {
            SCOPED_TRACE("r" + std::to_string(r));
            EXPECT_EQ(15u, pRes[r].u32PPx);
            EXPECT_EQ(1u, pRes[r].u32Across * pRes[r].u32Down);
            EXPECT_EQ(5u, pRes[r].u32Xcb);
            EXPECT_EQ(4u, pRes[r].u32Ycb);
        }
        // Resolution 3's HL band: 50 x 30 samples in 32 x 16 blocks, the
        // last column and row cut short.
        const JP2_Band& hl = pRes[3].pPrecincts[0].pBands[0];
        EXPECT_EQ(2u, hl.u32Across);
        EXPECT_EQ(2u, hl.u32Down);
        U32 x0, y0, w, h;
        // Block 3 is the last of the 2 x 2 grid, counted row by row, so it starts one block in and
        // down and keeps 18 x 14 samples.
        JP2_Block_Array_Get_Position(hl.pBlocks, 3, &x0, &y0, &w, &h);
        EXPECT_EQ(32u, x0);
        EXPECT_EQ(16u, y0);
        EXPECT_EQ(50u - 32, w);
        EXPECT_EQ(30u - 16, h);
    }
}

TEST_F(Jp2Walk, RunningOutOfMemoryInTheWalkLosesNoBlock)
{
    // Two tiles, two levels, precincts and several code-blocks: every
    // allocation of the walk fails in turn; the walk still ends with 0 and
    // End gives every block back.
    STREAM s;
    s.grid = {64, 32, 0, 0, 32, 32, 0, 0};
    s.cod = jt::codBody(1, 0, 2, 0, 2, 1, 1, 0, 1, {0x33, 0x33, 0x44});
    // Each tile has 1 + 4 + 4 precincts over its three resolutions and two layers, 18 packets in
    // all, so the 64 zero bytes do not run out.
    s.parts = {{0, {}, BYTES(64, 0), false}, {1, {}, BYTES(64, 0), false}};
    std::vector<U64> unused;
    source.data = s.build(&unused);
    for (S64 n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        // -1 lifts the limit, so that opening the stream succeeds in each round and only the walk
        // meets the failure.
        alloc.s64CallsLeft = -1;
        ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
        jt::wantAllTiles(pHandle->pImage);
        // From here n allocations succeed and the next one fails; n = 0 fails the first.
        alloc.s64CallsLeft = n;
        EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
        // Calls left over mean that the walk never met the limit, so each failure point has been
        // tried and the loop can end.
        const bool bDone = alloc.s64CallsLeft > 0;
        alloc.s64CallsLeft = -1;
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        pHandle = nullptr;
        ASSERT_TRUE(alloc.live.empty());
        if (bDone)
            break;
    }
}

TEST_F(Jp2Walk, PrecinctExponentsThatWouldOverflowAreRefused)
{
    STREAM s;
    s.grid = {16, 16, 0, 0, 16, 16, 0, 0};
    // 17 levels with the default precincts (15) shift by 32.
    s.cod = jt::codBody(0, 0, 1, 0, 17, 2, 2, 0, 1);
    s.parts = {{0, {}, BYTES(1, 0), false}};
    std::vector<U64> unused;
    // The stream is set up by hand because open() expects the start to succeed.
    source.data = s.build(&unused);
    EXPECT_EQ(-19, jt::start(&pHandle, &alloc, &source));
    // The refusal comes while the main header is read and leaves no handle, so TearDown has
    // nothing to end and only checks that the memory was given back.
    EXPECT_EQ(nullptr, pHandle);
}

} // namespace
