// The decoder's data source, byte cache, bit reader and bit writer.
#include "image_codecs/jp2_cache.h"

#include <algorithm>
#include <cstring>

// Feeds the decoder bytes from a read callback through a cache of fixed-size blocks, and reads and
// writes bit-stuffed header bits. JP2_Cache_Read cuts a range at block borders, has makePresent
// fetch what is missing and copies the bytes out; JP2_Cache_Write puts bytes into the same blocks.
// A block lives in memory or, in the external style, as a numbered slot of a store reached through
// its own source and sink. Both styles share u64KnownSize, from which fillOf derives how much of a
// block is valid. JP2_Read_Bits takes its bytes through the cache, while JP2_Buffer writes
// straight into the caller's memory.
#define JP2_TRY(expr)                                                                                          \
    do {                                                                                                       \
        S32 s32Try_ = (expr);                                                                                  \
        if (s32Try_ != 0)                                                                                      \
            return s32Try_;                                                                                    \
    } while (0)

namespace {

constexpr U64 DATA_LIMIT = 0x100000000ull; // offsets reach the callback as 32 bits

// Block holding byte known size - 1, or 0 while nothing is known.
U64 lastBlock(const JP2_Cache* pCache)
{
    // With 1024-byte blocks and 2500 known bytes this is 2499 / 1024 = 2; subtracting 1 first
    // keeps a size of exactly 1024 in block 0 rather than naming the empty block 1.
    return pCache->u64KnownSize == 0 ? 0 : (pCache->u64KnownSize - 1) / pCache->u32BlockSize;
}

bool external(const JP2_Cache* pCache)
{
    return pCache->u8Style == JP2_CACHE_STYLE_EXTERNAL;
}

bool present(const JP2_Cache* pCache, U64 u64Block)
{
    // Blocks past the table count as absent, so callers may ask about a block number before
    // growTable has run.
    if (u64Block >= pCache->u32Capacity)
        return false;
    return external(pCache) ? pCache->pu32Numbers[u64Block] != 0 : pCache->ppu8Blocks[u64Block] != nullptr;
}

// Number of valid bytes at the start of a block. No count is stored per block: a present block
// counts as full unless it is the last known one, whose fill follows from u64KnownSize. This is
// why makePresent may not leave a half-read block before the last one.
U32 fillOf(const JP2_Cache* pCache, U64 u64Block)
{
    if (!present(pCache, u64Block))
        return 0;
    // With 2500 known bytes and 1024-byte blocks, block 2 holds 2499 % 1024 + 1 = 452 bytes; a
    // known size of 2048 gives 1024 for block 1, not 0.
    if (pCache->u64KnownSize > 0 && u64Block == lastBlock(pCache))
        return (U32)((pCache->u64KnownSize - 1) % pCache->u32BlockSize + 1);
    return pCache->u32BlockSize;
}

// Grows one table of slots (block pointers or block numbers) to the new
// capacity. The new table is made before the old one goes, so that a
// growth that fails keeps the table and the blocks it holds.
template <typename T>
S32 growSlots(JP2_Memory* pMemory, T** ppSlots, U32 u32Capacity, U64 u64NewCapacity)
{
    const U64 u64New = u64NewCapacity * sizeof(T);
    auto* pNew = static_cast<T*>(JP2_Memory_Alloc(pMemory, u64New));
    if (pNew == nullptr)
        return -1;
    // A zero slot means absent (a null pointer, number 0, or a free map entry), so the added slots
    // must start cleared.
    memset(static_cast<void*>(pNew), 0, (size_t)u64New);
    if (u32Capacity > 0)
        memcpy(static_cast<void*>(pNew), *ppSlots, (size_t)u32Capacity * sizeof(T));
    // The new table is installed even if freeing the old one reports an error, so the caller has
    // to record the new capacity in that case too.
    const S32 s32Result = JP2_Memory_Free(pMemory, ppSlots);
    *ppSlots = pNew;
    return s32Result;
}

// Makes the slot table long enough to index u64LastBlock. It has to run before makeBlock, which
// writes its slot without a bounds check.
S32 growTable(JP2_Cache* pCache, U64 u64LastBlock)
{
    if (u64LastBlock < pCache->u32Capacity)
        return 0;
    // Rounds up to a multiple of 32 slots so that sequential reads do not regrow the table at each
    // block: last block 5 gives 32 slots, last block 32 gives 64. Data that stays in block 0 needs
    // just one slot.
    const U64 u64NewCapacity = u64LastBlock == 0 ? 1 : u64LastBlock / 32 * 32 + 32;
    const S32 s32Result =
        external(pCache) ? growSlots(pCache->pMemory, &pCache->pu32Numbers, pCache->u32Capacity, u64NewCapacity)
                         : growSlots(pCache->pMemory, &pCache->ppu8Blocks, pCache->u32Capacity, u64NewCapacity);
    // After -1 the old table is still in place and the capacity must stay. With another error the
    // new table is already installed, so the capacity is updated before the error is passed on.
    if (s32Result == -1)
        return -1;
    pCache->u32Capacity = (U32)u64NewCapacity;
    return s32Result;
}

// Gives a block's memory, or its number in the store, back.
S32 dropBlock(JP2_Cache* pCache, U64 u64Block)
{
    if (!external(pCache))
        return JP2_Memory_Free(pCache->pMemory, &pCache->ppu8Blocks[u64Block]);
    U32& u32Number = pCache->pu32Numbers[u64Block];
    if (u32Number == 0)
        return 0;
    const S32 s32Result = JP2_External_Cache_Free_Block(pCache->pExternal, u32Number - 1);
    // The slot is cleared even if the store refused the number, so the cache does not use that
    // number again.
    u32Number = 0;
    return s32Result;
}

// Makes an absent block: memory of the block size, or a number in the store.
S32 makeBlock(JP2_Cache* pCache, U64 u64Block)
{
    if (present(pCache, u64Block))
        return 0;
    if (external(pCache)) {
        U32 u32Number = 0;
        JP2_TRY(JP2_External_Cache_Alloc_Block(pCache->pExternal, &u32Number));
        // Store numbers start at 0 while 0 in the table means absent, so the table holds the
        // number plus one; each access to the store subtracts it again.
        pCache->pu32Numbers[u64Block] = u32Number + 1;
        return 0;
    }
    pCache->ppu8Blocks[u64Block] = static_cast<U8*>(JP2_Memory_Alloc(pCache->pMemory, pCache->u32BlockSize));
    return pCache->ppu8Blocks[u64Block] == nullptr ? -1 : 0;
}

// Stores bytes into a present block at a position.
S32 copyIn(JP2_Cache* pCache, U64 u64Block, U32 u32Position, U32 u32Length, const U8* pu8Source)
{
    if (!external(pCache)) {
        memcpy(pCache->ppu8Blocks[u64Block] + u32Position, pu8Source, u32Length);
        return 0;
    }
    U32 u32Count = 0;
    JP2_TRY(JP2_External_Cache_Write_To_Block(pCache->pExternal, pCache->pu32Numbers[u64Block] - 1, u32Position,
                                              u32Length, &u32Count, pu8Source));
    // The store reports a short transfer through the count and not through its result, so a
    // partial write is turned into an error here.
    return u32Count == u32Length ? 0 : -50;
}

// Copies bytes of a present block out.
S32 copyOut(JP2_Cache* pCache, U64 u64Block, U32 u32Position, U32 u32Length, U8* pu8Buffer)
{
    if (!external(pCache)) {
        memcpy(pu8Buffer, pCache->ppu8Blocks[u64Block] + u32Position, u32Length);
        return 0;
    }
    U32 u32Count = 0;
    JP2_TRY(JP2_External_Cache_Read_From_Block(pCache->pExternal, pCache->pu32Numbers[u64Block] - 1, u32Position,
                                               u32Length, &u32Count, pu8Buffer));
    return u32Count == u32Length ? 0 : -50;
}

// Makes bytes 0 .. u32End - 1 of block b present where the data has them.
S32 makePresent(JP2_Cache* pCache, U64 u64Block, U32 u32End)
{
    // Without a source the cache serves only what was written into it.
    if (pCache->pSource == nullptr)
        return 0;
    const U32 bs = pCache->u32BlockSize;
    const U64 u64Last = lastBlock(pCache);
    // Going past a partly filled last block would turn it into an earlier block, which fillOf
    // takes as full. It is therefore completed first. The recursion goes one level deep, because
    // the inner call asks for the last block itself.
    if (u64Block > u64Last && pCache->u64KnownSize % bs != 0) {
        S32 s32Result = makePresent(pCache, u64Last, bs);
        if (s32Result != 0)
            return s32Result;
        if (fillOf(pCache, u64Last) < bs)
            return 0; // the data ends in block L
    }
    // A block before the last known one is fetched whole, since fillOf will report it as full. The
    // last block, or one after it, needs only the bytes up to u32End, because u64KnownSize records
    // where it stops.
    const U32 u32Wanted = u64Block >= u64Last ? u32End : bs;
    const U32 u32Fill = fillOf(pCache, u64Block);
    if (u32Fill >= u32Wanted)
        return 0;
    JP2_TRY(makeBlock(pCache, u64Block));
    // The external style reads through the staging block into the store.
    U8* pu8Into = nullptr;
    if (external(pCache))
        JP2_TRY(JP2_External_Cache_Get_Memory_Block(pCache->pExternal, &pu8Into));
    else
        pu8Into = pCache->ppu8Blocks[u64Block] + u32Fill;
    // Example with 1024-byte blocks: block 2 holding 452 bytes and wanted up to 600 asks the
    // source for 148 bytes at offset 2 * 1024 + 452 = 2500.
    const U32 u32Got =
        JP2_Read_Data_Array(pCache->pSource, pu8Into, u64Block * bs + u32Fill, u32Wanted - u32Fill);
    if (external(pCache) && u32Got > 0) {
        const S32 s32Result = copyIn(pCache, u64Block, u32Fill, u32Got, pu8Into);
        if (s32Result != 0) {
            // Nothing of this read is kept; a block that held nothing goes.
            if (u32Fill == 0)
                JP2_TRY(dropBlock(pCache, u64Block));
            return s32Result;
        }
    }
    if (u32Got > 0)
        pCache->u64KnownSize = std::max(pCache->u64KnownSize, u64Block * bs + u32Fill + u32Got);
    // Keep the prefix rule: a block before L that could not be completed,
    // or a block that got nothing at all, is dropped again.
    const bool bShortBefore = u64Block < u64Last && u32Got < u32Wanted - u32Fill;
    if (bShortBefore || (u32Got == 0 && u32Fill == 0))
        return dropBlock(pCache, u64Block);
    return 0;
}

} // namespace

S32 JP2_Read_Data_New(JP2_Read_Data** ppSource, JP2_Memory* pMemory, JP2_Callback_Read pfRead, void* pvParam)
{
    *ppSource = static_cast<JP2_Read_Data*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_Read_Data)));
    if (*ppSource == nullptr)
        return -1;
    **ppSource = JP2_Read_Data{pfRead, pvParam, 1};
    return 0;
}

// Each holder that adds a reference must drop it with JP2_Read_Data_Delete; the object is freed
// when the count reaches 0.
S32 JP2_Read_Data_Add_Ref(JP2_Read_Data* pSource)
{
    ++pSource->s32Refs;
    return 0;
}

S32 JP2_Read_Data_Delete(JP2_Read_Data** ppSource, JP2_Memory* pMemory)
{
    if (*ppSource == nullptr)
        return 0;
    // The caller's pointer is cleared although the object lives on for other holders, so that this
    // holder cannot use it or drop it twice.
    if (--(*ppSource)->s32Refs > 0) {
        *ppSource = nullptr;
        return 0;
    }
    return JP2_Memory_Free(pMemory, ppSource);
}

// Returns the number of bytes read. 0 covers a missing source or callback, an offset at or past
// the 32-bit limit, and a callback that delivered nothing, so callers cannot tell these apart.
U32 JP2_Read_Data_Array(JP2_Read_Data* pSource, U8* pu8Buffer, U64 u64Offset, U32 u32Length)
{
    if (pSource == nullptr || pSource->pfRead == nullptr || u64Offset >= DATA_LIMIT)
        return 0;
    // A read across the limit is shortened: 32 bytes at 0xFFFFFFF0 become 16, so the offset never
    // wraps.
    const U32 u32Length32 = (U32)std::min<U64>(u32Length, DATA_LIMIT - u64Offset);
    const U32 u32Got = pSource->pfRead(pu8Buffer, (U32)u64Offset, u32Length32, pSource->pvParam);
    return std::min(u32Got, u32Length32); // a callback claiming more is not believed
}

S32 JP2_Write_Data_New(JP2_Write_Data** ppSink, JP2_Memory* pMemory)
{
    *ppSink = static_cast<JP2_Write_Data*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_Write_Data)));
    if (*ppSink == nullptr)
        return -1;
    **ppSink = JP2_Write_Data{nullptr, nullptr, 0, 1};
    return 0;
}

S32 JP2_Write_Data_Add_Ref(JP2_Write_Data* pSink)
{
    ++pSink->s32Refs;
    return 0;
}

S32 JP2_Write_Data_Delete(JP2_Write_Data** ppSink, JP2_Memory* pMemory)
{
    if (*ppSink == nullptr)
        return 0;
    if (--(*ppSink)->s32Refs > 0) {
        *ppSink = nullptr;
        return 0;
    }
    return JP2_Memory_Free(pMemory, ppSink);
}

S32 JP2_Write_Data_Set_Callback_Function(JP2_Write_Data* pSink, JP2_Callback_Write_Data pfWrite)
{
    pSink->pfWrite = pfWrite;
    return 0;
}

S32 JP2_Write_Data_Set_Callback_Parameter(JP2_Write_Data* pSink, void* pvParam)
{
    pSink->pvParam = pvParam;
    return 0;
}

// All or nothing: returns u32Length if the callback reported success with 0, and 0 in every other
// case.
U32 JP2_Write_Data_Array(JP2_Write_Data* pSink, const U8* pu8Buffer, U64 u64Offset, U32 u32Length)
{
    // Offsets reach the callback as 32 bits: a write that would pass that
    // end is refused whole rather than wrapped onto the start.
    if (pSink == nullptr || pSink->pfWrite == nullptr || u64Offset + u32Length > DATA_LIMIT)
        return 0;
    if (pSink->pfWrite(pu8Buffer, (U32)u64Offset, u32Length, pSink->pvParam) != 0)
        return 0;
    // Tracks the furthest end written, so rewriting earlier bytes does not lower it.
    pSink->u64End = std::max(pSink->u64End, u64Offset + u32Length);
    return u32Length;
}

// Sets up an empty store; its block map and staging block are allocated on first use. The source
// and sink pointers are stored without adding a reference, and JP2_External_Cache_Delete does not
// release them, so they must outlive the store.
S32 JP2_External_Cache_New(JP2_External_Cache** ppExternal, JP2_Memory* pMemory, JP2_Read_Data* pSource,
                           JP2_Write_Data* pSink, U32 u32BlockSize)
{
    *ppExternal = static_cast<JP2_External_Cache*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_External_Cache)));
    if (*ppExternal == nullptr)
        return -1;
    **ppExternal = JP2_External_Cache{};
    (*ppExternal)->pMemory = pMemory;
    (*ppExternal)->u32BlockSize = u32BlockSize == 0 ? 1024 : u32BlockSize;
    (*ppExternal)->pSource = pSource;
    (*ppExternal)->pSink = pSink;
    (*ppExternal)->s32Refs = 1;
    return 0;
}

S32 JP2_External_Cache_Add_Ref(JP2_External_Cache* pExternal)
{
    ++pExternal->s32Refs;
    return 0;
}

S32 JP2_External_Cache_Delete(JP2_External_Cache** ppExternal)
{
    JP2_External_Cache* pExternal = *ppExternal;
    if (pExternal == nullptr)
        return 0;
    if (--pExternal->s32Refs > 0) {
        *ppExternal = nullptr;
        return 0;
    }
    JP2_Memory* pMemory = pExternal->pMemory;
    JP2_TRY(JP2_Memory_Free(pMemory, &pExternal->pu8Staging));
    JP2_TRY(JP2_Memory_Free(pMemory, &pExternal->pu8Map));
    return JP2_Memory_Free(pMemory, ppExternal);
}

U32 JP2_External_Cache_Get_Block_Size(const JP2_External_Cache* pExternal)
{
    return pExternal->u32BlockSize;
}

// Hands out the single staging block of the store, allocated at the first call. Its contents last
// only until the next user fills it, and the store keeps ownership.
S32 JP2_External_Cache_Get_Memory_Block(JP2_External_Cache* pExternal, U8** ppu8Block)
{
    if (pExternal->pu8Staging == nullptr) {
        pExternal->pu8Staging = static_cast<U8*>(JP2_Memory_Alloc(pExternal->pMemory, pExternal->u32BlockSize));
        if (pExternal->pu8Staging == nullptr)
            return -1;
    }
    *ppu8Block = pExternal->pu8Staging;
    return 0;
}

// Takes the lowest free block number. Every number below u32LowestFree is in use, so the search
// can start there; when no entry is free the map grows by 32.
S32 JP2_External_Cache_Alloc_Block(JP2_External_Cache* pExternal, U32* pu32Block)
{
    U32 n = pExternal->u32LowestFree;
    while (n < pExternal->u32MapLength && pExternal->pu8Map[n] != 0)
        ++n;
    if (n >= pExternal->u32MapLength) {
        // The block numbers must stay addressable through 32-bit offsets.
        if ((U64)(pExternal->u32MapLength + 32) * pExternal->u32BlockSize > DATA_LIMIT)
            return -1;
        JP2_TRY(growSlots(pExternal->pMemory, &pExternal->pu8Map, pExternal->u32MapLength,
                          (U64)pExternal->u32MapLength + 32));
        pExternal->u32MapLength += 32;
    }
    pExternal->pu8Map[n] = 1;
    ++pExternal->u32Used;
    U32 u32Next = n + 1;
    while (u32Next < pExternal->u32MapLength && pExternal->pu8Map[u32Next] != 0)
        ++u32Next;
    // This may equal the map length, meaning that no entry is free; the next allocation then grows
    // the map unless a block is given back first.
    pExternal->u32LowestFree = u32Next;
    *pu32Block = n;
    return 0;
}

S32 JP2_External_Cache_Free_Block(JP2_External_Cache* pExternal, U32 u32Block)
{
    if (u32Block >= pExternal->u32MapLength || pExternal->pu8Map[u32Block] == 0)
        return -100; // not a block in use: nothing to give back
    pExternal->pu8Map[u32Block] = 0;
    --pExternal->u32Used;
    // Lowering the mark keeps the rule that no free number lies below it; without this the freed
    // block would not be found again.
    pExternal->u32LowestFree = std::min(pExternal->u32LowestFree, u32Block);
    return 0;
}

namespace {

// The range must lie in a block in use.
bool blockRange(const JP2_External_Cache* pExternal, U32 u32Block, U32 u32Position, U32 u32Length)
{
    // The sum is formed in 64 bits because a position near 0xFFFFFFFF plus a length would wrap in
    // 32 bits and pass the check.
    return u32Block < pExternal->u32MapLength && pExternal->pu8Map[u32Block] != 0 &&
           (U64)u32Position + u32Length <= pExternal->u32BlockSize;
}

} // namespace

S32 JP2_External_Cache_Read_From_Block(JP2_External_Cache* pExternal, U32 u32Block, U32 u32Position, U32 u32Length,
                                       U32* pu32Count, U8* pu8Buffer)
{
    *pu32Count = 0;
    if (!blockRange(pExternal, u32Block, u32Position, u32Length))
        return -100;
    *pu32Count = JP2_Read_Data_Array(pExternal->pSource, pu8Buffer,
                                     (U64)u32Block * pExternal->u32BlockSize + u32Position, u32Length);
    return 0;
}

S32 JP2_External_Cache_Write_To_Block(JP2_External_Cache* pExternal, U32 u32Block, U32 u32Position, U32 u32Length,
                                      U32* pu32Count, const U8* pu8Buffer)
{
    *pu32Count = 0;
    if (!blockRange(pExternal, u32Block, u32Position, u32Length))
        return -100;
    *pu32Count = JP2_Write_Data_Array(pExternal->pSink, pu8Buffer,
                                      (U64)u32Block * pExternal->u32BlockSize + u32Position, u32Length);
    return 0;
}

// Creates an empty cache; no data is read yet. The external style takes its block size from the
// store and ignores u32BlockSize, since block numbers and positions must mean the same in both.
// Source and store are kept without adding a reference.
S32 JP2_Cache_New(JP2_Cache** ppCache, JP2_Memory* pMemory, JP2_Read_Data* pSource, U8 u8Style, U32 u32BlockSize,
                  JP2_External_Cache* pExternal)
{
    *ppCache = nullptr;
    if (u8Style > JP2_CACHE_STYLE_EXTERNAL || (u8Style == JP2_CACHE_STYLE_EXTERNAL && pExternal == nullptr))
        return -100;
    auto* pCache = static_cast<JP2_Cache*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_Cache)));
    if (pCache == nullptr)
        return -1;
    *pCache = JP2_Cache{};
    pCache->pMemory = pMemory;
    pCache->pSource = pSource;
    pCache->u8Style = u8Style;
    if (u8Style == JP2_CACHE_STYLE_EXTERNAL) {
        pCache->pExternal = pExternal;
        pCache->u32BlockSize = JP2_External_Cache_Get_Block_Size(pExternal);
    } else {
        pCache->u32BlockSize = u32BlockSize == 0 ? 1024 : u32BlockSize;
    }
    *ppCache = pCache;
    return 0;
}

S32 JP2_Cache_Delete(JP2_Cache** ppCache)
{
    JP2_Cache* pCache = *ppCache;
    if (pCache == nullptr)
        return 0;
    JP2_Memory* pMemory = pCache->pMemory;
    if (external(pCache)) {
        JP2_TRY(JP2_Memory_Free(pMemory, &pCache->pu32Numbers));
        return JP2_Memory_Free(pMemory, ppCache);
    }
    for (U32 i = 0; i < pCache->u32Capacity; ++i) {
        S32 s32Result = JP2_Memory_Free(pMemory, &pCache->ppu8Blocks[i]);
        if (s32Result != 0)
            return s32Result;
    }
    S32 s32Result = JP2_Memory_Free(pMemory, &pCache->ppu8Blocks);
    if (s32Result != 0)
        return s32Result;
    return JP2_Memory_Free(pMemory, ppCache);
}

// Returns 0 with a count below u32Length when the data ends early, so callers have to check the
// count as well as the result. The style without caching passes the request straight to the
// source.
S32 JP2_Cache_Read(JP2_Cache* pCache, U64 u64Offset, U32 u32Length, U32* pu32Count, U8* pu8Buffer)
{
    *pu32Count = 0;
    if (u32Length == 0 || u64Offset >= DATA_LIMIT)
        return 0;
    u32Length = (U32)std::min<U64>(u32Length, DATA_LIMIT - u64Offset);
    if (pCache->u8Style == JP2_CACHE_STYLE_NONE) {
        *pu32Count = JP2_Read_Data_Array(pCache->pSource, pu8Buffer, u64Offset, u32Length);
        return 0;
    }
    const U32 bs = pCache->u32BlockSize;
    // Grown once for the last block of the range, so that each block visited below has a slot.
    S32 s32Result = growTable(pCache, (u64Offset + u32Length - 1) / bs);
    if (s32Result != 0)
        return s32Result;
    U64 u64Pos = u64Offset;
    const U64 u64End = u64Offset + u32Length;
    while (u64Pos < u64End) {
        const U64 u64Block = u64Pos / bs;
        const U32 u32Start = (U32)(u64Pos % bs);
        // End of the wanted part within this block. With 1024-byte blocks, 100 bytes at offset
        // 1000 take 1000 to 1024 of block 0 (24 bytes), then 0 to 76 of block 1.
        const U32 u32Stop = (U32)std::min<U64>(bs, u64End - u64Block * bs);
        s32Result = makePresent(pCache, u64Block, u32Stop);
        if (s32Result != 0)
            return s32Result;
        const U32 u32Fill = fillOf(pCache, u64Block);
        if (u32Fill > u32Start) {
            const U32 u32Take = std::min(u32Fill, u32Stop) - u32Start;
            JP2_TRY(copyOut(pCache, u64Block, u32Start, u32Take, pu8Buffer + (u64Pos - u64Offset)));
            *pu32Count += u32Take;
        }
        // The data ended inside this block. Going on would leave a hole in the caller's buffer
        // that the count could not express.
        if (u32Fill < u32Stop)
            break;
        u64Pos = (u64Block + 1) * bs;
    }
    return 0;
}

S32 JP2_Cache_Read_UChar(JP2_Cache* pCache, U64 u64Offset, U8* pu8Value)
{
    U32 u32Count = 0;
    S32 s32Result = JP2_Cache_Read(pCache, u64Offset, 1, &u32Count, pu8Value);
    if (s32Result != 0)
        return s32Result;
    // -2 tells the end of the data apart from a failed read, whose own error is passed on above.
    return u32Count == 1 ? 0 : -2;
}

S32 JP2_Cache_Read_UShort(JP2_Cache* pCache, U64 u64Offset, U16* pu16Value)
{
    U8 au8[2];
    U32 u32Count = 0;
    S32 s32Result = JP2_Cache_Read(pCache, u64Offset, 2, &u32Count, au8);
    if (s32Result != 0)
        return s32Result;
    if (u32Count != 2)
        return -2;
    *pu16Value = (U16)(au8[0] << 8 | au8[1]);
    return 0;
}

S32 JP2_Cache_Read_ULong(JP2_Cache* pCache, U64 u64Offset, U32* pu32Value)
{
    U8 au8[4];
    U32 u32Count = 0;
    S32 s32Result = JP2_Cache_Read(pCache, u64Offset, 4, &u32Count, au8);
    if (s32Result != 0)
        return s32Result;
    if (u32Count != 4)
        return -2;
    *pu32Value = (U32)au8[0] << 24 | (U32)au8[1] << 16 | (U32)au8[2] << 8 | au8[3];
    return 0;
}

// Stores bytes in the cache's blocks. The count tells how many bytes were taken, also on an error
// part way. The style without blocks refuses with -100, and a range passing the 32-bit limit
// stores nothing and returns 0.
S32 JP2_Cache_Write(JP2_Cache* pCache, U64 u64Offset, U32 u32Length, U32* pu32Count, const U8* pu8Source)
{
    *pu32Count = 0;
    if (pCache->u8Style == JP2_CACHE_STYLE_NONE)
        return -100;
    if (u32Length == 0 || u64Offset + u32Length > DATA_LIMIT)
        return 0;
    const U32 bs = pCache->u32BlockSize;
    S32 s32Result = growTable(pCache, (u64Offset + u32Length - 1) / bs);
    if (s32Result != 0)
        return s32Result;
    U64 u64Pos = u64Offset;
    const U64 u64End = u64Offset + u32Length;
    while (u64Pos < u64End) {
        const U64 u64Block = u64Pos / bs;
        const U32 u32Start = (U32)(u64Pos % bs);
        const U32 u32Stop = (U32)std::min<U64>(bs, u64End - u64Block * bs);
        // A write starting inside a block needs the bytes before it, because a block can only
        // express a filled prefix. They are fetched from the source if not yet present.
        if (u32Start > 0) {
            s32Result = makePresent(pCache, u64Block, u32Start);
            if (s32Result != 0)
                return s32Result;
            if (fillOf(pCache, u64Block) < u32Start)
                break; // a gap before the written part cannot be filled
        }
        // Remembered so that a failed copy removes only a block made by this call and not one that
        // already held data.
        const bool bNew = !present(pCache, u64Block);
        JP2_TRY(makeBlock(pCache, u64Block));
        if (const S32 s32 = copyIn(pCache, u64Block, u32Start, u32Stop - u32Start, pu8Source + (u64Pos - u64Offset));
            s32 != 0) {
            if (bNew)
                JP2_TRY(dropBlock(pCache, u64Block));
            return s32;
        }
        *pu32Count += u32Stop - u32Start;
        pCache->u64KnownSize = std::max(pCache->u64KnownSize, u64Block * bs + u32Stop);
        u64Pos = (u64Block + 1) * bs;
    }
    return 0;
}

// The end of the data seen so far by reads and writes, not the full length of the source; it grows
// as the cache is used.
U64 JP2_Cache_Get_Size(const JP2_Cache* pCache)
{
    return pCache == nullptr ? 0 : pCache->u64KnownSize;
}

U8 JP2_Cache_Get_Style(const JP2_Cache* pCache)
{
    return pCache == nullptr ? JP2_CACHE_STYLE_MEMORY : pCache->u8Style;
}

JP2_External_Cache* JP2_Cache_Get_External(const JP2_Cache* pCache)
{
    return pCache == nullptr ? nullptr : pCache->pExternal;
}

// Only shrinks: a size of 0 or one not below the known size changes nothing, and JP2_Cache_Empty
// is the way to drop everything.
S32 JP2_Cache_Resize(JP2_Cache* pCache, U64 u64Size)
{
    if (pCache->u8Style == JP2_CACHE_STYLE_NONE || u64Size == 0 || u64Size >= pCache->u64KnownSize)
        return 0;
    // Last block to keep. Cutting to 2500 with 1024-byte blocks keeps blocks 0 to 2; block 2 stays
    // allocated, but fillOf now reports 452 bytes for it, so a later read past the cut asks the
    // source again.
    const U64 u64Keep = (u64Size - 1) / pCache->u32BlockSize;
    for (U64 b = u64Keep + 1; b < pCache->u32Capacity; ++b) {
        S32 s32Result = dropBlock(pCache, b);
        if (s32Result != 0)
            return s32Result;
    }
    pCache->u64KnownSize = u64Size;
    return 0;
}

// Drops the blocks but keeps the slot table, so the cache can be refilled without growing it
// again.
S32 JP2_Cache_Empty(JP2_Cache* pCache)
{
    for (U32 b = 0; b < pCache->u32Capacity; ++b) {
        S32 s32Result = dropBlock(pCache, b);
        if (s32Result != 0)
            return s32Result;
    }
    pCache->u64KnownSize = 0;
    return 0;
}

bool JP2_Cache_Has_Block(const JP2_Cache* pCache, U32 u32Block)
{
    return present(pCache, u32Block);
}

// No byte is loaded here: JP2_Read_Bits_Set_Position must succeed before the first bit is taken.
// The cache stays the caller's and is not released with the reader.
S32 JP2_Read_Bits_New(JP2_Read_Bits** ppReader, JP2_Memory* pMemory, JP2_Cache* pCache)
{
    *ppReader = static_cast<JP2_Read_Bits*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_Read_Bits)));
    if (*ppReader == nullptr)
        return -1;
    **ppReader = JP2_Read_Bits{pCache, 0, 7, 0, nullptr, nullptr, 0, 0};
    return 0;
}

S32 JP2_Read_Bits_Delete(JP2_Read_Bits** ppReader, JP2_Memory* pMemory)
{
    return JP2_Memory_Free(pMemory, ppReader);
}

S32 JP2_Read_Bits_Set_Position(JP2_Read_Bits* pReader, U64 u64Position)
{
    U8 u8 = 0;
    // The byte is read before any state changes, so a failure leaves the reader where it was. The
    // current segment is not adjusted here; callers that cross a segment set it themselves.
    if (JP2_Cache_Read_UChar(pReader->pCache, u64Position, &u8) != 0)
        return -50;
    pReader->u64Position = u64Position;
    pReader->u8Byte = u8;
    pReader->s32Bit = 7;
    return 0;
}

U64 JP2_Read_Bits_Get_Position(const JP2_Read_Bits* pReader)
{
    return pReader->u64Position;
}

namespace {

// The position of the byte after the current one, across segment ends.
U64 nextPosition(JP2_Read_Bits* pReader, U32* pu32Segment)
{
    U64 u64Next = pReader->u64Position + 1;
    U32 s = pReader->u32Segment;
    if (pReader->pu64SegmentStarts != nullptr)
        while (s + 1 < pReader->u32Segments &&
               u64Next >= pReader->pu64SegmentStarts[s] + pReader->pu32SegmentLengths[s])
            u64Next = pReader->pu64SegmentStarts[++s];
    *pu32Segment = s;
    return u64Next;
}

} // namespace

// The two arrays are used in place and must stay valid while the reader uses them. The reader does
// not move, so its position should already lie in u32Segment.
void JP2_Read_Bits_Set_Segments(JP2_Read_Bits* pReader, const U64* pu64Starts, const U32* pu32Lengths,
                                U32 u32Segments, U32 u32Segment)
{
    pReader->pu64SegmentStarts = pu64Starts;
    pReader->pu32SegmentLengths = pu32Lengths;
    pReader->u32Segments = u32Segments;
    pReader->u32Segment = u32Segment;
}

// Returns 0 or 1, or 255 when no further byte follows or a marker is reached. Taking the last bit
// of a byte also loads the next one, so that bit is given out only if the load succeeds. On 255
// the reader does not move, and a repeated call gives 255 again.
U8 JP2_Read_Bits_Get_Next_Bit(JP2_Read_Bits* pReader)
{
    const U8 u8Bit = (U8)(pReader->u8Byte >> pReader->s32Bit & 1);
    if (pReader->s32Bit > 0) {
        --pReader->s32Bit;
        return u8Bit;
    }
    U8 u8Next = 0;
    U32 u32Segment = 0;
    const U64 u64Next = nextPosition(pReader, &u32Segment);
    if (JP2_Cache_Read_UChar(pReader->pCache, u64Next, &u8Next) != 0)
        return 255;
    if (pReader->u8Byte == 0xFF) {
        if (u8Next & 0x80)
            return 255; // a marker: the header bits end here
        pReader->u64Position = u64Next;
        pReader->u32Segment = u32Segment;
        pReader->u8Byte = u8Next;
        // After 0xFF the top bit of the next byte is a stuffed 0 and carries no data, so reading
        // resumes at bit 6: the bytes 0xFF 0x7F yield 15 ones.
        pReader->s32Bit = 6; // the stuffed bit
        return u8Bit;
    }
    pReader->u64Position = u64Next;
    pReader->u32Segment = u32Segment;
    pReader->u8Byte = u8Next;
    pReader->s32Bit = 7;
    return u8Bit;
}

S32 JP2_Read_Bits_Byte_Align(JP2_Read_Bits* pReader)
{
    // Bit 7 means nothing of the current byte has been used. After a header ending in 0xFF the
    // reader stands at bit 6 of the stuffed byte, so that byte is passed over as well.
    if (pReader->s32Bit == 7)
        return 0;
    U32 u32Segment = 0;
    const U64 u64Next = nextPosition(pReader, &u32Segment);
    const S32 s32Result = JP2_Read_Bits_Set_Position(pReader, u64Next);
    if (s32Result == 0)
        pReader->u32Segment = u32Segment;
    return s32Result;
}

namespace {

// Steps over the marker 0xFF u8Marker if the reader stands on it, and otherwise returns 0 without
// moving. It compares the whole current byte, so the reader must be byte-aligned.
S32 skipMarker(JP2_Read_Bits* pReader, U8 u8Marker, U32 u32Bytes)
{
    U8 u8Next = 0;
    U32 u32Segment = 0;
    if (pReader->u8Byte != 0xFF ||
        JP2_Cache_Read_UChar(pReader->pCache, nextPosition(pReader, &u32Segment), &u8Next) != 0 ||
        u8Next != u8Marker)
        return 0;
    // The marker segment may run across the end of a packed segment.
    JP2_Read_Bits walk = *pReader;
    for (U32 i = 0; i < u32Bytes; ++i) {
        walk.u64Position = nextPosition(&walk, &u32Segment);
        walk.u32Segment = u32Segment;
    }
    const S32 s32Result = JP2_Read_Bits_Set_Position(pReader, walk.u64Position);
    if (s32Result == 0)
        pReader->u32Segment = walk.u32Segment;
    return s32Result;
}

} // namespace

S32 JP2_Read_Bits_Skip_Optional_SOP_Marker(JP2_Read_Bits* pReader)
{
    // Six bytes: the marker, its two-byte length and the two-byte packet number. The EPH marker
    // below has no segment, hence two.
    return skipMarker(pReader, 0x91, 6);
}

S32 JP2_Read_Bits_Skip_EPH_Marker(JP2_Read_Bits* pReader)
{
    return skipMarker(pReader, 0x92, 2);
}

// Starts at the top bit of the first byte. With u8Keep set, bytes already in the buffer are not
// cleared, and because JP2_Buffer_Put_Bit only sets bits, writing a 0 then leaves the old bit as
// it is.
void JP2_Buffer_Init(JP2_Buffer* pWriter, U8* pu8Buffer, U32 u32Capacity, U8 u8Keep)
{
    *pWriter = JP2_Buffer{pu8Buffer, pu8Buffer, 0, u32Capacity, 7, u8Keep};
    if (!u8Keep && u32Capacity > 0)
        pu8Buffer[0] = 0;
}

namespace {

// Completes the current byte and starts the next, with the stuffed 0 bit
// after 0xFF.
S32 advance(JP2_Buffer* pWriter)
{
    const U8 u8Done = *pWriter->pu8Current;
    ++pWriter->u32Done;
    ++pWriter->pu8Current;
    pWriter->s32Bit = 7;
    // Checked before the next byte is touched, since pu8Current now points just past the buffer.
    if (pWriter->u32Done >= pWriter->u32Capacity)
        return 0; // nothing more fits; the next bit reports it
    if (!pWriter->u8Keep)
        *pWriter->pu8Current = 0;
    // The top bit is forced to 0 and skipped, so that 0xFF is never followed by a byte above 0x7F
    // that a reader would take for a marker.
    if (u8Done == 0xFF) {
        *pWriter->pu8Current &= 0x7F;
        pWriter->s32Bit = 6;
    }
    return 0;
}

} // namespace

S32 JP2_Buffer_Put_Bit(JP2_Buffer* pWriter, U8 u8Bit)
{
    if (pWriter->u32Done >= pWriter->u32Capacity)
        return -3;
    if (u8Bit)
        *pWriter->pu8Current |= (U8)(1u << pWriter->s32Bit);
    if (pWriter->s32Bit > 0) {
        --pWriter->s32Bit;
        return 0;
    }
    return advance(pWriter);
}

// Writes the low s32Bits bits, highest first: value 5 in 3 bits gives 1, 0, 1. If the buffer fills
// up, the bits already written stay.
S32 JP2_Buffer_Copy_Bits(JP2_Buffer* pWriter, U32 u32Value, S32 s32Bits)
{
    for (S32 i = s32Bits - 1; i >= 0; --i) {
        S32 s32Result = JP2_Buffer_Put_Bit(pWriter, (U8)(u32Value >> i & 1));
        if (s32Result != 0)
            return s32Result;
    }
    return 0;
}

// Pads the current byte by leaving its remaining bits as they are. If that byte follows a 0xFF,
// the writer stands at bit 6 and the stuffed byte is completed too, matching
// JP2_Read_Bits_Byte_Align.
S32 JP2_Buffer_Next_Byte(JP2_Buffer* pWriter)
{
    if (pWriter->s32Bit == 7)
        return 0;
    if (pWriter->u32Done >= pWriter->u32Capacity)
        return -19;
    return advance(pWriter);
}
