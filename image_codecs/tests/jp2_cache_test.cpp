// The decoder's memory object, byte cache, bit reader and bit writer: what
// the caller's callbacks are asked for, which blocks a read fills, the
// big-endian reads, and the stuffing rule in both directions; the data sink
// and the external block store, and the cache over it.
#include "image_codecs/jp2_cache.h"
#include "image_codecs/jp2_common.h"
#include "image_codecs/jp2_memory.h"
#include "image_codecs/tests/jp2_test_support.h"
#include "kernel/h_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using jt::ALLOCATOR;
using jt::BYTES;
using jt::SOURCE;

class Jp2Bytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, JP2_Memory_New(&pMemory, jt::allocCounted, &alloc, jt::freeCounted, &alloc));
        ASSERT_EQ(0, JP2_Read_Data_New(&pSourceObject, pMemory, jt::readSource, &source));
    }
    // Takes things down in the reverse order of their use: the bit reader reads the cache, the
    // cache reads the source object, and all got their memory from pMemory. Tests that made no
    // reader or cache pass null pointers here and still expect 0. Only after the last delete must
    // the allocator hold no block.
    void TearDown() override
    {
        EXPECT_EQ(0, JP2_Read_Bits_Delete(&pBits, pMemory));
        EXPECT_EQ(0, JP2_Cache_Delete(&pCache));
        EXPECT_EQ(0, JP2_Read_Data_Delete(&pSourceObject, pMemory));
        EXPECT_EQ(0, JP2_Memory_Delete(&pMemory));
        EXPECT_TRUE(alloc.live.empty()) << alloc.live.size() << " blocks not returned";
    }
    void makeCache(const BYTES& data, U8 u8Style = JP2_CACHE_STYLE_MEMORY)
    {
        // pSourceObject was given the address of source in SetUp, so replacing the data here is
        // enough to serve a new file.
        source.data = data;
        ASSERT_EQ(0, JP2_Cache_New(&pCache, pMemory, pSourceObject, u8Style, JP2_CACHE_BLOCK_BYTES));
    }
    // A second call in one test needs the earlier reader and cache deleted first, as this
    // overwrites both pointers.
    void makeBits(const BYTES& data, U64 u64At = 0)
    {
        makeCache(data);
        ASSERT_EQ(0, JP2_Read_Bits_New(&pBits, pMemory, pCache));
        ASSERT_EQ(0, JP2_Read_Bits_Set_Position(pBits, u64At));
    }

    ALLOCATOR alloc;
    SOURCE source;
    JP2_Memory* pMemory = nullptr;
    JP2_Read_Data* pSourceObject = nullptr;
    JP2_Cache* pCache = nullptr;
    JP2_Read_Bits* pBits = nullptr;
};

TEST_F(Jp2Bytes, BlocksCarryAnEightByteHeaderAndSizeZeroAsksNothing)
{
    // SetUp has already allocated through the same callback; clearing its record lets the counts
    // below start at zero.
    alloc.sizes.clear();
    EXPECT_EQ(nullptr, JP2_Memory_Alloc(pMemory, 0));
    EXPECT_TRUE(alloc.sizes.empty());
    void* pv = JP2_Memory_Alloc(pMemory, 100);
    ASSERT_NE(nullptr, pv);
    ASSERT_EQ(1u, alloc.sizes.size());
    EXPECT_EQ(108u, alloc.sizes[0]);
    U32 au32Header[2];
    // The header lies directly before the pointer handed out: a zero word, then the size asked for
    // without the header's own 8 bytes.
    memcpy(au32Header, static_cast<U8*>(pv) - 8, 8);
    EXPECT_EQ(0u, au32Header[0]);
    EXPECT_EQ(100u, au32Header[1]);
    // A size the 32-bit callback cannot carry is refused, not truncated.
    EXPECT_EQ(nullptr, JP2_Memory_Alloc(pMemory, 0xFFFFFFFFull - 4));
    // 0xFFFFFFFB plus the 8 header bytes would wrap to 3 in 32 bits. The count still being 1 shows
    // that the callback was not asked at all.
    EXPECT_EQ(1u, alloc.sizes.size());
    EXPECT_EQ(0, JP2_Memory_Free(pMemory, &pv));
    EXPECT_EQ(nullptr, pv);
}

TEST_F(Jp2Bytes, ReallocOnlyGrowsAndClearsTheNewPart)
{
    // Blocks that the fixture itself holds; the checks below compare against this count.
    const size_t base = alloc.live.size();
    auto* pu8 = static_cast<U8*>(JP2_Memory_Alloc(pMemory, 32));
    ASSERT_NE(nullptr, pu8);
    memset(pu8, 0xAB, 32);
    // Shrinking keeps the old block and says so with null.
    EXPECT_EQ(nullptr, JP2_Memory_Realloc(pMemory, pu8, 32, 16));
    EXPECT_EQ(base + 1, alloc.live.size());
    auto* pu8New = static_cast<U8*>(JP2_Memory_Realloc(pMemory, pu8, 32, 48));
    ASSERT_NE(nullptr, pu8New);
    // The old block went back when the new one was made, so the count is unchanged and pu8 is no
    // longer valid.
    EXPECT_EQ(base + 1, alloc.live.size());
    EXPECT_EQ(0xAB, pu8New[31]);
    EXPECT_EQ(0, pu8New[32]);
    EXPECT_EQ(0, pu8New[47]);
    // A failed growth still releases the old block.
    alloc.s64CallsLeft = 0;
    // With the call budget at 0 the callback fails. The count back at base shows that pu8New is
    // gone as well: after a null from a growing realloc the caller must not free the old pointer,
    // whereas after a refused shrink it still owns it.
    EXPECT_EQ(nullptr, JP2_Memory_Realloc(pMemory, pu8New, 48, 64));
    EXPECT_EQ(base, alloc.live.size());
    alloc.s64CallsLeft = -1;
}

TEST_F(Jp2Bytes, DefaultAllocationRefusesWhatNoPartitionHolds)
{
    EXPECT_EQ(nullptr, JP2_Memory_Default_Malloc(0xFFFFFFF0u, nullptr));
    EXPECT_EQ(nullptr, JP2_Memory_Default_Malloc(0, nullptr));
    void* pv = JP2_Memory_Default_Malloc(1000, nullptr);
    ASSERT_NE(nullptr, pv);
    EXPECT_EQ(0, JP2_Memory_Default_Free(pv, nullptr));
}

// The decoder's demands come from the file: with every block of the size's
// partitions taken, the default allocation answers null at once instead of
// waiting for a block the decoder itself may be holding.
TEST_F(Jp2Bytes, DefaultAllocationDoesNotWaitWhenTheHeapIsTaken)
{
    // Taking blocks of the very size until the no-wait call gives null leaves no block that the
    // default allocation could get.
    constexpr U32 SIZE = 60000;
    std::vector<void*> taken;
    while (void* pv = H_MEMORY_pvMallocNoWait(SIZE))
        taken.push_back(pv);
    ASSERT_FALSE(taken.empty());
    std::atomic<bool> done{false};
    // A non-null start value, so that the null expected at the end can only have come from the
    // call.
    void* got = reinterpret_cast<void*>(1);
    std::thread t([&] {
        got = JP2_Memory_Default_Malloc(SIZE, nullptr);
        done = true;
    });
    // A fault bound, not a pace: the answer comes at once.
    for (int i = 0; i < 3000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Must not be an ASSERT: leaving here would skip the frees and the join, and destroying a
    // thread that is still joinable ends the program. The loop above waits at most 3000 x 10 ms,
    // 30 seconds.
    EXPECT_TRUE(done.load()) << "the allocation waits for a free block";
    // Giving the blocks back ends a wait that is still going on.
    for (void* pv : taken)
        H_MEMORY_vFree(pv);
    // The join comes before got is read, so the thread has finished writing it even when the wait
    // above ran out.
    t.join();
    EXPECT_EQ(nullptr, got);
    if (got != nullptr)
        JP2_Memory_Default_Free(got, nullptr);
}

TEST_F(Jp2Bytes, AShortFileReadsWhatItHasAndTypedReadsFail)
{
    makeCache({1, 2, 3});
    U8 au8[12] = {};
    // The 99 shows that the call sets the count itself.
    U32 u32Count = 99;
    EXPECT_EQ(0, JP2_Cache_Read(pCache, 0, 12, &u32Count, au8));
    EXPECT_EQ(3u, u32Count);
    EXPECT_EQ(3, au8[2]);
    U32 u32 = 0;
    // A plain read reports a short file through its count and returns 0, but a typed read has no
    // count and so fails with -2 when a byte is lacking: four bytes from 0 or two from 2 do not
    // fit into three.
    EXPECT_EQ(-2, JP2_Cache_Read_ULong(pCache, 0, &u32));
    U16 u16 = 0;
    EXPECT_EQ(0, JP2_Cache_Read_UShort(pCache, 1, &u16));
    EXPECT_EQ(0x0203, u16);
    EXPECT_EQ(-2, JP2_Cache_Read_UShort(pCache, 2, &u16));
    EXPECT_EQ(3u, JP2_Cache_Get_Size(pCache));
}

TEST_F(Jp2Bytes, BigEndianValues)
{
    makeCache({0xFF, 0x4F, 0x12, 0x34, 0x56, 0x78});
    U16 u16 = 0;
    U32 u32 = 0;
    U8 u8 = 0;
    EXPECT_EQ(0, JP2_Cache_Read_UShort(pCache, 0, &u16));
    EXPECT_EQ(0xFF4F, u16);
    // Offset 2 is no multiple of four; the value is put together from the bytes in file order,
    // wherever it starts.
    EXPECT_EQ(0, JP2_Cache_Read_ULong(pCache, 2, &u32));
    EXPECT_EQ(0x12345678u, u32);
    EXPECT_EQ(0, JP2_Cache_Read_UChar(pCache, 5, &u8));
    EXPECT_EQ(0x78, u8);
}

TEST_F(Jp2Bytes, AJumpForwardFillsOnlyItsBlockFromTheStart)
{
    // Just under four blocks of 10240 bytes, so the reads below can skip blocks and also run past
    // the end.
    BYTES data(40000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (U8)(i * 7);
    makeCache(data);
    U8 u8 = 0;
    ASSERT_EQ(0, JP2_Cache_Read_UChar(pCache, 25000, &u8));
    EXPECT_EQ(data[25000], u8);
    EXPECT_FALSE(JP2_Cache_Has_Block(pCache, 0));
    EXPECT_FALSE(JP2_Cache_Has_Block(pCache, 1));
    EXPECT_TRUE(JP2_Cache_Has_Block(pCache, 2));
    EXPECT_EQ(25001u, JP2_Cache_Get_Size(pCache));
    ASSERT_EQ(1u, source.reads.size());
    // Byte 25000 lies in block 2, which starts at 20480. The request runs from there up to the
    // byte wanted, 25001 - 20480 = 4521 bytes, and not to the end of the block.
    EXPECT_EQ(std::make_pair(20480u, 4521u), source.reads[0]);

    ASSERT_EQ(0, JP2_Cache_Read_UChar(pCache, 0, &u8));
    EXPECT_TRUE(JP2_Cache_Has_Block(pCache, 0));
    ASSERT_EQ(2u, source.reads.size());
    EXPECT_EQ(std::make_pair(0u, 10240u), source.reads[1]); // block 0 whole
    // Filling a block below the known end leaves the size alone; the size is the highest byte
    // reached so far plus one.
    EXPECT_EQ(25001u, JP2_Cache_Get_Size(pCache));

    // Held bytes are never asked for again; a read across blocks returns
    // every byte in order.
    BYTES out(12000);
    U32 u32Count = 0;
    // Bytes 5000 to 16999 come from blocks 0 and 1, of which block 0 is already held.
    ASSERT_EQ(0, JP2_Cache_Read(pCache, 5000, 12000, &u32Count, out.data()));
    EXPECT_EQ(12000u, u32Count);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 5000));
    ASSERT_EQ(0, JP2_Cache_Read(pCache, 5000, 12000, &u32Count, out.data()));
    const size_t calls = source.reads.size();
    // Bytes 0 to 25000 span blocks 0, 1 and 2. That no request is added shows that the 12000-byte
    // read had fetched block 1 whole, though it needed it only up to byte 16999.
    ASSERT_EQ(0, JP2_Cache_Read(pCache, 0, 25001, &u32Count, BYTES(25001).data()));
    EXPECT_EQ(calls, source.reads.size());
    // Past the end: the count shows what there was.
    BYTES tail(2000);
    ASSERT_EQ(0, JP2_Cache_Read(pCache, 39000, 2000, &u32Count, tail.data()));
    EXPECT_EQ(1000u, u32Count);
    // The short read has found the true end, and the size now equals the file's 40000 bytes.
    EXPECT_EQ(40000u, JP2_Cache_Get_Size(pCache));
}

TEST_F(Jp2Bytes, WithoutTheCacheEveryReadGoesToTheSource)
{
    makeCache({1, 2, 3, 4}, JP2_CACHE_STYLE_NONE);
    U16 u16 = 0;
    EXPECT_EQ(0, JP2_Cache_Read_UShort(pCache, 0, &u16));
    EXPECT_EQ(0, JP2_Cache_Read_UShort(pCache, 0, &u16));
    // Two calls for the same two bytes: nothing is kept. Writing has nowhere to go in this style
    // and is refused with -100.
    EXPECT_EQ(2u, source.u32Calls);
    U32 u32Count = 0;
    EXPECT_EQ(-100, JP2_Cache_Write(pCache, 0, 1, &u32Count, BYTES{1}.data()));
}

TEST_F(Jp2Bytes, TableGrowthThatFailsReportsOutOfMemory)
{
    makeCache(BYTES(400000));
    alloc.s64CallsLeft = 0;
    U8 u8 = 0;
    // Byte 350000 falls into block 34 and lies inside the data, so the -1 stems from the failing
    // allocation and not from a short file, which would give -2.
    EXPECT_EQ(-1, JP2_Cache_Read_UChar(pCache, 350000, &u8));
    alloc.s64CallsLeft = -1;
}

// Bit reader: the bits of each case's bytes, 255 where the header bits end.
TEST_F(Jp2Bytes, BitReaderStuffingRule)
{
    struct CASE {
        const char* what;
        BYTES data;
        std::vector<U8> bits;
    };
    // In the second case the top 0 of 7F is skipped, so its seven ones follow the eight of FF
    // directly and the last 0 is the first bit of the third byte. In the last two cases the
    // request for the eighth bit already answers 255; the first two carry an extra 00 byte so that
    // the last bits before it do come out.
    const std::vector<CASE> cases = {
        {"plain bytes", {0xA5, 0x0F, 0x00}, {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1}},
        {"after FF the top bit is stuffed", {0xFF, 0x7F, 0x00}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"FF before a marker ends the bits", {0xFF, 0x90}, {1, 1, 1, 1, 1, 1, 1, 255, 255}},
        {"end of data", {0x80}, {1, 0, 0, 0, 0, 0, 0, 255}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own reader and cache, since a cache keeps the bytes of the data
        // before. The reader goes first because it reads through the cache.
        ASSERT_EQ(0, JP2_Read_Bits_Delete(&pBits, pMemory));
        ASSERT_EQ(0, JP2_Cache_Delete(&pCache));
        makeBits(c.data);
        std::vector<U8> got;
        for (size_t i = 0; i < c.bits.size(); ++i)
            got.push_back(JP2_Read_Bits_Get_Next_Bit(pBits));
        EXPECT_EQ(c.bits, got);
    }
}

TEST_F(Jp2Bytes, MarkerSkipsAndAlignment)
{
    makeBits({0xFF, 0x91, 0x00, 0x04, 0x00, 0x05, 0x2A, 0xFF, 0x92, 0x3C});
    EXPECT_EQ(0, JP2_Read_Bits_Skip_EPH_Marker(pBits)); // FF 91 is no EPH
    EXPECT_EQ(0u, JP2_Read_Bits_Get_Position(pBits));
    EXPECT_EQ(0, JP2_Read_Bits_Skip_Optional_SOP_Marker(pBits));
    // The marker segment is six bytes long: FF 91, the length 00 04 and the number 00 05.
    EXPECT_EQ(6u, JP2_Read_Bits_Get_Position(pBits));
    EXPECT_EQ(0, JP2_Read_Bits_Skip_Optional_SOP_Marker(pBits)); // 2A: nothing
    EXPECT_EQ(6u, JP2_Read_Bits_Get_Position(pBits));
    EXPECT_EQ(0, JP2_Read_Bits_Byte_Align(pBits)); // no bit used yet
    EXPECT_EQ(6u, JP2_Read_Bits_Get_Position(pBits));
    JP2_Read_Bits_Get_Next_Bit(pBits);
    EXPECT_EQ(0, JP2_Read_Bits_Byte_Align(pBits));
    // One bit of 2A was used, so aligning gives up the other seven and moves to byte 7, where the
    // FF 92 stands that the next call skips.
    EXPECT_EQ(7u, JP2_Read_Bits_Get_Position(pBits));
    EXPECT_EQ(0, JP2_Read_Bits_Skip_EPH_Marker(pBits));
    EXPECT_EQ(9u, JP2_Read_Bits_Get_Position(pBits));
    // The order of the two calls in the sum does not matter: it is 0 only if both bits are 0, and
    // a 255 for the end of the bits would show.
    EXPECT_EQ(0, JP2_Read_Bits_Get_Next_Bit(pBits) + JP2_Read_Bits_Get_Next_Bit(pBits)); // 0x3C starts 0, 0
    // The data has ten bytes, so 9 is the last valid position.
    EXPECT_EQ(-50, JP2_Read_Bits_Set_Position(pBits, 10));
    // An SOP at the very end has nothing after it to land on.
    ASSERT_EQ(0, JP2_Read_Bits_Delete(&pBits, pMemory));
    ASSERT_EQ(0, JP2_Cache_Delete(&pCache));
    makeBits({0xFF, 0x91, 0x00, 0x04, 0x00, 0x05});
    EXPECT_EQ(-50, JP2_Read_Bits_Skip_Optional_SOP_Marker(pBits));
}

TEST_F(Jp2Bytes, BitWriterStuffsAfterFFAndStopsWhenFull)
{
    U8 au8[3] = {0x55, 0x55, 0x55};
    JP2_Buffer writer;
    JP2_Buffer_Init(&writer, au8, 3, 0);
    // Eight ones fill byte 0 with FF; the ninth has to go to byte 1 below the stuffed bit.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(0, JP2_Buffer_Put_Bit(&writer, 1));
    EXPECT_EQ(0xFF, au8[0]);
    EXPECT_EQ(0x40, au8[1]); // bit 7 stuffed 0, the ninth bit in bit 6
    ASSERT_EQ(0, JP2_Buffer_Copy_Bits(&writer, 0x3F, 6)); // fills byte 1: 0x7F
    EXPECT_EQ(0x7F, au8[1]);
    // No bit has been written here yet, but the 0x55 is gone: without the keep flag the writer
    // clears a byte as it moves on to it.
    EXPECT_EQ(0, au8[2]);
    EXPECT_EQ(0, JP2_Buffer_Next_Byte(&writer)); // nothing used yet in byte 2
    ASSERT_EQ(0, JP2_Buffer_Copy_Bits(&writer, 0xA5, 8));
    EXPECT_EQ(0xA5, au8[2]);
    // All three bytes are used up. The refusal concerns bits; moving to the next byte still
    // returns 0 afterwards.
    EXPECT_EQ(-3, JP2_Buffer_Put_Bit(&writer, 1));
    EXPECT_EQ(0, JP2_Buffer_Next_Byte(&writer));

    // Keep flag: bytes are left as they are.
    U8 au8Keep[2] = {0x00, 0x0F};
    JP2_Buffer_Init(&writer, au8Keep, 2, 1);
    ASSERT_EQ(0, JP2_Buffer_Copy_Bits(&writer, 0x80, 8));
    ASSERT_EQ(0, JP2_Buffer_Put_Bit(&writer, 1));
    // The 1 went into bit 7 and the low four bits of the old 0x0F survived. Byte 0 was 0x80 and
    // not 0xFF, so no bit was stuffed before it.
    EXPECT_EQ(0x8F, au8Keep[1]);
    ASSERT_EQ(0, JP2_Buffer_Put_Bit(&writer, 0));
    // A room of one byte: the 1 and seven zeros fill it, and the next bit is refused although the
    // array itself is longer.
    JP2_Buffer_Init(&writer, au8Keep, 1, 0);
    ASSERT_EQ(0, JP2_Buffer_Put_Bit(&writer, 1));
    ASSERT_EQ(0, JP2_Buffer_Copy_Bits(&writer, 0, 7));
    EXPECT_EQ(-3, JP2_Buffer_Put_Bit(&writer, 1));
}

TEST(Jp2Common, LevelSizesFollowTheOriginsParity)
{
    struct CASE {
        U32 w, h, x0, y0;
        U8 levels;
        std::vector<U32> widths, lows, highs;
    };
    // Even positions go to the low band, odd ones to the high band, counted from the origin and
    // not from the left edge. Width 5 from 1 covers positions 1 to 5: 2 and 4 are low, 1, 3 and 5
    // high. The next level has the two samples at 1 and 2, one of each. From 0 the same width
    // gives 3 low and 2 high.
    const CASE cases[] = {
        {5, 4, 1, 0, 2, {5, 2}, {2, 1}, {3, 1}},
        {5, 4, 0, 0, 2, {5, 3}, {3, 2}, {2, 1}},
        {1, 1, 7, 3, 2, {1, 0}, {0, 0}, {1, 0}}, // a lone odd sample is high-pass only
        {17, 9, 3, 5, 3, {17, 8, 4}, {8, 4, 2}, {9, 4, 2}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " from " << c.x0);
        std::vector<JP2_Level_Size> r(c.levels);
        JP2_Common_Calc_Widths_Heights(c.w, c.h, c.x0, c.y0, c.levels, r.data());
        for (U8 l = 0; l < c.levels; ++l) {
            EXPECT_EQ(c.widths[l], r[l].u32Width) << "level " << (int)l;
            EXPECT_EQ(c.lows[l], r[l].u32Low) << "level " << (int)l;
            EXPECT_EQ(c.highs[l], r[l].u32High) << "level " << (int)l;
            EXPECT_EQ(r[l].u32Low + r[l].u32High, r[l].u32Width);
        }
        EXPECT_EQ(c.x0 & 1, r[0].u8LeftOdd);
        // Parity of the exclusive right end: 5 columns from 1 end at 6, so the flag is 0.
        EXPECT_EQ((c.x0 + c.w) & 1, r[0].u8RightOdd);
        // The height grows by the origin's offset within a grid of 2^levels rows: height 9 from
        // row 5 with 3 levels gives 9 + 5 % 8 = 14.
        EXPECT_EQ(c.h + c.y0 % (1u << c.levels), r[0].u32HeightPlusTop);
    }
    EXPECT_EQ(6u, JP2_Common_GCD(54, 24));
    EXPECT_EQ(7u, JP2_Common_GCD(7, 0));
    EXPECT_EQ(216u, JP2_Common_LCM(54, 24));
    EXPECT_EQ(0xFFFF0000u, JP2_Common_LCM(0xFFFF0000u, 0x10000u)); // no 32-bit overflow on the way
}

// The caller's storage behind the external block store: bytes read back
// through a data source and written through a data sink, whose writes can
// be made to fail.
struct STORE {
    BYTES bytes;
    U32 u32Writes = 0;
    bool bFailWrites = false;
};

U32 readStore(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam)
{
    auto* p = static_cast<STORE*>(pvParam);
    // Must come before the subtraction below, which would wrap for an offset past the end. A read
    // that reaches over the end gets the shorter count.
    if (u32Offset >= p->bytes.size())
        return 0;
    const U32 n = (U32)std::min<size_t>(u32Length, p->bytes.size() - u32Offset);
    memcpy(pu8Buffer, p->bytes.data() + u32Offset, n);
    return n;
}

S32 writeStore(const U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam)
{
    auto* p = static_cast<STORE*>(pvParam);
    // Counted before the failure check, so refused writes are included and a test can tell a
    // refused write from one that was not handed over.
    ++p->u32Writes;
    if (p->bFailWrites)
        return -1;
    // The sum is formed in size_t so that a high offset does not wrap in 32 bits. A gap before the
    // offset is filled with zeros.
    if (p->bytes.size() < (size_t)u32Offset + u32Length)
        p->bytes.resize((size_t)u32Offset + u32Length);
    memcpy(p->bytes.data() + u32Offset, pu8Buffer, u32Length);
    return 0;
}

class Jp2ExternalStore : public Jp2Bytes {
protected:
    // The base comes first because it makes pMemory, from which the store's source, sink and block
    // map are allocated.
    void SetUp() override
    {
        Jp2Bytes::SetUp();
        ASSERT_EQ(0, JP2_Read_Data_New(&pStoreSource, pMemory, readStore, &store));
        ASSERT_EQ(0, JP2_Write_Data_New(&pSink, pMemory));
        ASSERT_EQ(0, JP2_Write_Data_Set_Callback_Function(pSink, writeStore));
        ASSERT_EQ(0, JP2_Write_Data_Set_Callback_Parameter(pSink, &store));
        ASSERT_EQ(0, JP2_External_Cache_New(&pExternal, pMemory, pStoreSource, pSink, kBlock));
    }
    void TearDown() override
    {
        // The cache goes before the store it works on, and the store before its sink and source.
        // The base then deletes pCache a second time, which by now is null and is expected to give
        // 0.
        EXPECT_EQ(0, JP2_Cache_Delete(&pCache));
        EXPECT_EQ(0, JP2_External_Cache_Delete(&pExternal));
        EXPECT_EQ(0, JP2_Write_Data_Delete(&pSink, pMemory));
        EXPECT_EQ(0, JP2_Read_Data_Delete(&pStoreSource, pMemory));
        Jp2Bytes::TearDown();
    }
    void makeExternalCache(const BYTES& data)
    {
        source.data = data;
        // The block size is given as 0 because this style takes it from the store.
        ASSERT_EQ(0, JP2_Cache_New(&pCache, pMemory, pSourceObject, JP2_CACHE_STYLE_EXTERNAL, 0, pExternal));
    }

    // A round decimal size lets offsets be read directly: block 7 starts at byte 7000.
    static constexpr U32 kBlock = 1000;
    STORE store;
    JP2_Read_Data* pStoreSource = nullptr;
    JP2_Write_Data* pSink = nullptr;
    JP2_External_Cache* pExternal = nullptr;
};

TEST_F(Jp2ExternalStore, SinkStoresAndRaisesItsEndOnlyWhenTheCallbackTakesTheBytes)
{
    const BYTES bytes{1, 2, 3, 4, 5};
    struct CASE {
        const char* name;
        bool bCallback, bFail;
        U64 u64Offset;
        U32 u32Expected;
        U64 u64End;
        U32 u32Writes;
    } cases[] = {
        {"stored", true, false, 10, 5, 15, 1},
        {"stored below the end: the end stays", true, false, 2, 5, 15, 2},
        {"refused by the callback", true, true, 100, 0, 15, 3},
        {"past the 32-bit offsets: not handed over", true, false, 0xFFFFFFFEull, 0, 15, 3},
        {"without a callback", false, false, 200, 0, 15, 3},
    };
    // The cases build on each other: the sink's end and the write count carry over, so their order
    // matters. The end is 10 + 5 = 15 after the first and stays there, as no later case stores
    // anything beyond it. 0xFFFFFFFE + 5 passes 32 bits, and the write count of 3 shows that the
    // callback was not called.
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        JP2_Write_Data_Set_Callback_Function(pSink, k.bCallback ? writeStore : nullptr);
        store.bFailWrites = k.bFail;
        EXPECT_EQ(k.u32Expected, JP2_Write_Data_Array(pSink, bytes.data(), k.u64Offset, 5));
        EXPECT_EQ(k.u64End, pSink->u64End);
        EXPECT_EQ(k.u32Writes, store.u32Writes);
    }
    EXPECT_EQ(0, memcmp(store.bytes.data() + 10, bytes.data(), 5));
    // A second reference keeps the sink through one Delete.
    JP2_Write_Data* pSecond = pSink;
    EXPECT_EQ(0, JP2_Write_Data_Add_Ref(pSecond));
    EXPECT_EQ(0, JP2_Write_Data_Delete(&pSecond, pMemory));
    EXPECT_EQ(nullptr, pSecond);
    // Delete took one reference away and nulled just the pointer it was given; pSink still refers
    // to the living object, which TearDown deletes.
    EXPECT_EQ(1, pSink->s32Refs);
}

TEST_F(Jp2ExternalStore, BlockNumbersAreTakenLowestFirstAndComeBackWhenFreed)
{
    EXPECT_EQ(kBlock, JP2_External_Cache_Get_Block_Size(pExternal));
    std::vector<U32> taken;
    // Forty is more than one map step of 32, so the map has to grow once on the way.
    for (U32 i = 0; i < 40; ++i) {
        U32 n = 99;
        ASSERT_EQ(0, JP2_External_Cache_Alloc_Block(pExternal, &n));
        taken.push_back(n);
    }
    for (U32 i = 0; i < 40; ++i)
        EXPECT_EQ(i, taken[i]);
    EXPECT_EQ(64u, pExternal->u32MapLength); // grown 32 at a time
    // Freed as 7, then 3, but handed out again as 3, then 7: the number decides, not the order of
    // freeing.
    EXPECT_EQ(0, JP2_External_Cache_Free_Block(pExternal, 7));
    EXPECT_EQ(0, JP2_External_Cache_Free_Block(pExternal, 3));
    EXPECT_EQ(-100, JP2_External_Cache_Free_Block(pExternal, 3)) << "freed twice";
    EXPECT_EQ(-100, JP2_External_Cache_Free_Block(pExternal, 50)) << "never taken";
    // 40 taken less two freed; the two refused calls must not count.
    EXPECT_EQ(38u, pExternal->u32Used);
    for (U32 u32Expected : {3u, 7u, 40u}) {
        U32 n = 99;
        ASSERT_EQ(0, JP2_External_Cache_Alloc_Block(pExternal, &n));
        EXPECT_EQ(u32Expected, n);
    }
    // Bytes of a block go to the caller's storage at number x size.
    const BYTES bytes{9, 8, 7};
    U32 u32Count = 0;
    // 7 x 1000 + 10 = 7010 is the place in the caller's storage, hence the 7013 bytes checked
    // below.
    ASSERT_EQ(0, JP2_External_Cache_Write_To_Block(pExternal, 7, 10, 3, &u32Count, bytes.data()));
    EXPECT_EQ(3u, u32Count);
    ASSERT_GE(store.bytes.size(), 7013u);
    EXPECT_EQ(0, memcmp(store.bytes.data() + 7010, bytes.data(), 3));
    BYTES back(3);
    ASSERT_EQ(0, JP2_External_Cache_Read_From_Block(pExternal, 7, 10, 3, &u32Count, back.data()));
    EXPECT_EQ(bytes, back);
    // A range past the block or a block not in use is refused.
    EXPECT_EQ(-100, JP2_External_Cache_Write_To_Block(pExternal, 7, 998, 3, &u32Count, bytes.data()));
    // Block 60 lies inside the map of 64 but was not taken, so the map's length alone does not
    // make a number valid. The refused call also sets the count to 0.
    EXPECT_EQ(-100, JP2_External_Cache_Read_From_Block(pExternal, 60, 0, 3, &u32Count, back.data()));
    EXPECT_EQ(0u, u32Count);
    // The staging block is made once, on first use; memory failures give -1.
    U8* pu8 = nullptr;
    alloc.s64CallsLeft = 0;
    EXPECT_EQ(-1, JP2_External_Cache_Get_Memory_Block(pExternal, &pu8));
    // 41 to 63 use up the map while every allocation fails, which shows that taking a block needs
    // memory only when the map grows.
    for (U32 i = 41; i < 64; ++i) {
        U32 n = 0;
        ASSERT_EQ(0, JP2_External_Cache_Alloc_Block(pExternal, &n)) << "within the map";
    }
    U32 n = 0;
    EXPECT_EQ(-1, JP2_External_Cache_Alloc_Block(pExternal, &n)) << "the map cannot grow";
    alloc.s64CallsLeft = -1;
    ASSERT_EQ(0, JP2_External_Cache_Get_Memory_Block(pExternal, &pu8));
    U8* pu8Again = nullptr;
    // Taken after the first successful call, so an equal count later means that the second call
    // allocated nothing.
    const size_t blocks = alloc.live.size();
    ASSERT_EQ(0, JP2_External_Cache_Get_Memory_Block(pExternal, &pu8Again));
    EXPECT_EQ(pu8, pu8Again);
    EXPECT_EQ(blocks, alloc.live.size());
}

// The same reads through a memory cache and through the external store:
// the same bytes, the same requests to the data source, the same blocks.
TEST_F(Jp2ExternalStore, ReadsGiveWhatTheMemoryStyleGivesWithTheBlocksInTheStore)
{
    // Ten blocks, the last one half full. i * 13 alone would repeat every 256 bytes; the added i /
    // 256 makes bytes from a wrong place show up.
    BYTES data(9500);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (U8)(i * 13 + i / 256);
    makeExternalCache(data);
    EXPECT_EQ(JP2_CACHE_STYLE_EXTERNAL, JP2_Cache_Get_Style(pCache));
    EXPECT_EQ(pExternal, JP2_Cache_Get_External(pCache));
    SOURCE memorySource;
    memorySource.data = data;
    JP2_Read_Data* pMemorySource = nullptr;
    JP2_Cache* pMemoryCache = nullptr;
    ASSERT_EQ(0, JP2_Read_Data_New(&pMemorySource, pMemory, jt::readSource, &memorySource));
    // The same block size as the store's, since otherwise requests and held blocks could not be
    // compared one to one.
    ASSERT_EQ(0, JP2_Cache_New(&pMemoryCache, pMemory, pMemorySource, JP2_CACHE_STYLE_MEMORY, kBlock));
    // In order: a jump into the middle of block 2, the start, a read across blocks 0 and 1, one
    // that begins in the partly filled block 2 and ends in block 3, one of which only 500 bytes
    // exist, a jump to block 5, and everything.
    const std::pair<U32, U32> reads[] = {{2500, 1}, {0, 4}, {990, 20}, {2400, 1500}, {9000, 1000}, {5000, 2},
                                         {0, 9500}};
    for (const auto& [u32Offset, u32Length] : reads) {
        SCOPED_TRACE(testing::Message() << u32Length << " at " << u32Offset);
        BYTES viaStore(u32Length), viaMemory(u32Length);
        U32 u32Store = 0, u32Memory = 0;
        ASSERT_EQ(0, JP2_Cache_Read(pCache, u32Offset, u32Length, &u32Store, viaStore.data()));
        ASSERT_EQ(0, JP2_Cache_Read(pMemoryCache, u32Offset, u32Length, &u32Memory, viaMemory.data()));
        EXPECT_EQ(u32Memory, u32Store);
        EXPECT_EQ(viaMemory, viaStore);
        // Compared up to the count only: for 1000 bytes at 9000 the rest of the buffer has no
        // counterpart in data.
        EXPECT_TRUE(std::equal(viaStore.begin(), viaStore.begin() + u32Store, data.begin() + u32Offset));
        EXPECT_EQ(memorySource.reads, source.reads);
        EXPECT_EQ(JP2_Cache_Get_Size(pMemoryCache), JP2_Cache_Get_Size(pCache));
        for (U32 b = 0; b < 10; ++b)
            EXPECT_EQ(JP2_Cache_Has_Block(pMemoryCache, b), JP2_Cache_Has_Block(pCache, b)) << "block " << b;
    }
    EXPECT_EQ(10u, pExternal->u32Used);
    // This pair is unknown to the fixture and has to go here, or TearDown would find its blocks
    // still allocated.
    EXPECT_EQ(0, JP2_Cache_Delete(&pMemoryCache));
    EXPECT_EQ(0, JP2_Read_Data_Delete(&pMemorySource, pMemory));
}

TEST_F(Jp2ExternalStore, WritesResizeAndEmptyKeepTheStoreInStep)
{
    // With an empty source, everything read back below must come from the writes.
    makeExternalCache({});
    BYTES bytes(2500);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (U8)(i ^ 0x5A);
    U32 u32Count = 0;
    ASSERT_EQ(0, JP2_Cache_Write(pCache, 0, 2500, &u32Count, bytes.data()));
    EXPECT_EQ(2500u, u32Count);
    EXPECT_EQ(2500u, JP2_Cache_Get_Size(pCache));
    // 2500 bytes in blocks of 1000 take three blocks, the last one half used.
    EXPECT_EQ(3u, pExternal->u32Used);
    BYTES back(2500);
    ASSERT_EQ(0, JP2_Cache_Read(pCache, 0, 2500, &u32Count, back.data()));
    EXPECT_EQ(bytes, back);
    ASSERT_EQ(0, JP2_Cache_Resize(pCache, 1200));
    EXPECT_EQ(1200u, JP2_Cache_Get_Size(pCache));
    // 1200 bytes still need blocks 0 and 1; only block 2 is dropped.
    EXPECT_EQ(2u, pExternal->u32Used) << "the block past byte 1199 goes back to the store";
    ASSERT_EQ(0, JP2_Cache_Empty(pCache));
    EXPECT_EQ(0u, JP2_Cache_Get_Size(pCache));
    EXPECT_EQ(0u, pExternal->u32Used);
    // A store that cannot keep what it is handed: the write fails and the
    // block it took is given back.
    store.bFailWrites = true;
    EXPECT_EQ(-50, JP2_Cache_Write(pCache, 0, 10, &u32Count, bytes.data()));
    // The size must not rise for bytes that were not kept, or later reads would take them as held.
    EXPECT_EQ(0u, JP2_Cache_Get_Size(pCache));
    EXPECT_EQ(0u, pExternal->u32Used);
    // Deleting the cache leaves the store's blocks to their owner.
    store.bFailWrites = false;
    ASSERT_EQ(0, JP2_Cache_Write(pCache, 0, 10, &u32Count, bytes.data()));
    // pCache is null afterwards, so the fixture's own deletes find nothing more to do.
    EXPECT_EQ(0, JP2_Cache_Delete(&pCache));
    EXPECT_EQ(1u, pExternal->u32Used);
}

TEST_F(Jp2ExternalStore, AReadTheStoreCannotKeepFailsAndKeepsNothing)
{
    makeExternalCache(BYTES(3000, 0x11));
    store.bFailWrites = true;
    U8 u8 = 0;
    // The source delivers the bytes, but they cannot be put into the store, so the whole read
    // fails with -50 instead of passing on a byte that is not cached.
    EXPECT_EQ(-50, JP2_Cache_Read_UChar(pCache, 1500, &u8));
    EXPECT_EQ(0u, JP2_Cache_Get_Size(pCache));
    EXPECT_FALSE(JP2_Cache_Has_Block(pCache, 1));
    EXPECT_EQ(0u, pExternal->u32Used);
    store.bFailWrites = false;
    // The failure leaves no trace: block 1 counts as absent, so the same read fetches it again and
    // succeeds.
    ASSERT_EQ(0, JP2_Cache_Read_UChar(pCache, 1500, &u8));
    EXPECT_EQ(0x11, u8);
}

TEST_F(Jp2ExternalStore, TheExternalStyleNeedsAStoreAndTakesItsBlockSize)
{
    // Refused calls leave pCache null, so the next attempt can use the same pointer.
    EXPECT_EQ(-100, JP2_Cache_New(&pCache, pMemory, pSourceObject, JP2_CACHE_STYLE_EXTERNAL, 0, nullptr));
    EXPECT_EQ(nullptr, pCache);
    // An unknown style is refused even though a usable store is given.
    EXPECT_EQ(-100, JP2_Cache_New(&pCache, pMemory, pSourceObject, 3, 0, pExternal));
    ASSERT_EQ(0, JP2_Cache_New(&pCache, pMemory, pSourceObject, JP2_CACHE_STYLE_EXTERNAL, 4096, pExternal));
    // The 4096 passed in is ignored: cache blocks and store blocks have to be the same size.
    EXPECT_EQ(kBlock, pCache->u32BlockSize);
}

} // namespace
