// Every byte the JPEG 2000 decoder reads: the data source over the caller's
// read-at-offset callback, the byte cache that keeps what was read in
// fixed-size blocks, the bit reader of packet headers with the stuffing
// rule, and the matching bit writer. Beside them, for a caller that keeps
// the cache's blocks in storage of its own: the data sink over a write
// callback and the external block store (the decoder itself holds its
// blocks in memory).
//
// Cache blocks are filled from their start only, so a block's contents are
// always a prefix of it: the block holding byte (known size - 1) holds
// (known size - 1) % block size + 1 bytes, every other present block is
// full, an absent block holds nothing. The memory style never evicts: a
// cache grows to the part of the data that was read.
#pragma once

#include "image_codecs/jp2_memory.h"
#include "kernel/l_types.h"

typedef U32 (*JP2_Callback_Read)(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam);

typedef struct tag_JP2_Read_Data {
    JP2_Callback_Read pfRead;
    void* pvParam;
    S32 s32Refs;
} JP2_Read_Data;

// The data sink: 0 from the callback when the bytes were stored.
typedef S32 (*JP2_Callback_Write_Data)(const U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam);

typedef struct tag_JP2_Write_Data {
    JP2_Callback_Write_Data pfWrite;
    void* pvParam;
    U64 u64End; // the highest offset written so far
    S32 s32Refs;
} JP2_Write_Data;

// The block store of the external cache style: blocks of a fixed size kept
// in the caller's storage (block n at offset n times the block size),
// written through the data sink and read back through the data source; a
// used flag per block number, and a staging block for the bytes on their
// way from the data source to the store.
typedef struct tag_JP2_External_Cache {
    JP2_Memory* pMemory;
    U32 u32BlockSize;
    U32 u32Used;    // blocks in use
    U8* pu8Map;     // one used flag per block number
    U32 u32MapLength;
    U32 u32LowestFree; // no block below it is free
    U8* pu8Staging; // block size bytes, made on first use
    JP2_Read_Data* pSource;
    JP2_Write_Data* pSink;
    S32 s32Refs;
} JP2_External_Cache;

constexpr U8 JP2_CACHE_STYLE_NONE = 0;
constexpr U8 JP2_CACHE_STYLE_MEMORY = 1;
constexpr U8 JP2_CACHE_STYLE_EXTERNAL = 2;
constexpr U32 JP2_CACHE_BLOCK_BYTES = 10240; // the decoder's block size

typedef struct tag_JP2_Cache {
    JP2_Memory* pMemory;
    JP2_Read_Data* pSource; // may be null: nothing is ever read
    U64 u64KnownSize;
    U32 u32BlockSize;
    U8 u8Style;
    U32 u32Capacity;  // slots of the block table
    U8** ppu8Blocks;  // memory style: null while a block is absent
    U32* pu32Numbers; // external style: the block's number in the store plus 1, 0 while absent
    JP2_External_Cache* pExternal;
} JP2_Cache;

typedef struct tag_JP2_Read_Bits {
    JP2_Cache* pCache;
    U64 u64Position; // of the byte being read
    S32 s32Bit;      // next bit, 7 down to 0
    U8 u8Byte;
    // Packed headers: when set, a byte past the end of segment u32Segment
    // is read at the start of the next segment (starts and lengths of
    // u32Segments segments).
    const U64* pu64SegmentStarts;
    const U32* pu32SegmentLengths;
    U32 u32Segments;
    U32 u32Segment;
} JP2_Read_Bits;

typedef struct tag_JP2_Buffer {
    U8* pu8Start;
    U8* pu8Current;
    U32 u32Done; // bytes completed
    U32 u32Capacity;
    S32 s32Bit;
    U8 u8Keep; // leave new bytes as they are instead of clearing them
} JP2_Buffer;

// Data source.
S32 JP2_Read_Data_New(JP2_Read_Data** ppSource, JP2_Memory* pMemory, JP2_Callback_Read pfRead, void* pvParam);
S32 JP2_Read_Data_Add_Ref(JP2_Read_Data* pSource);
S32 JP2_Read_Data_Delete(JP2_Read_Data** ppSource, JP2_Memory* pMemory);
// Bytes read (0 without a callback).
U32 JP2_Read_Data_Array(JP2_Read_Data* pSource, U8* pu8Buffer, U64 u64Offset, U32 u32Length);

// Data sink.
S32 JP2_Write_Data_New(JP2_Write_Data** ppSink, JP2_Memory* pMemory);
S32 JP2_Write_Data_Add_Ref(JP2_Write_Data* pSink);
S32 JP2_Write_Data_Delete(JP2_Write_Data** ppSink, JP2_Memory* pMemory);
S32 JP2_Write_Data_Set_Callback_Function(JP2_Write_Data* pSink, JP2_Callback_Write_Data pfWrite);
S32 JP2_Write_Data_Set_Callback_Parameter(JP2_Write_Data* pSink, void* pvParam);
// Length when the callback stored the bytes (the end of the data written
// raised to offset + length); 0 on its failure or without a callback.
U32 JP2_Write_Data_Array(JP2_Write_Data* pSink, const U8* pu8Buffer, U64 u64Offset, U32 u32Length);

// Block store of the external cache style (block size 1024 when given 0).
S32 JP2_External_Cache_New(JP2_External_Cache** ppExternal, JP2_Memory* pMemory, JP2_Read_Data* pSource,
                           JP2_Write_Data* pSink, U32 u32BlockSize);
S32 JP2_External_Cache_Add_Ref(JP2_External_Cache* pExternal);
// At the last reference frees the staging block, the map and the object.
S32 JP2_External_Cache_Delete(JP2_External_Cache** ppExternal);
U32 JP2_External_Cache_Get_Block_Size(const JP2_External_Cache* pExternal);
// The staging block (-1 when it cannot be made).
S32 JP2_External_Cache_Get_Memory_Block(JP2_External_Cache* pExternal, U8** ppu8Block);
// The lowest unused block number, marked used (-1 when the map cannot grow).
S32 JP2_External_Cache_Alloc_Block(JP2_External_Cache* pExternal, U32* pu32Block);
S32 JP2_External_Cache_Free_Block(JP2_External_Cache* pExternal, U32 u32Block);
// Bytes of a block in the caller's storage; *pu32Count says how many moved.
// -100 for a range outside the block.
S32 JP2_External_Cache_Read_From_Block(JP2_External_Cache* pExternal, U32 u32Block, U32 u32Position, U32 u32Length,
                                       U32* pu32Count, U8* pu8Buffer);
S32 JP2_External_Cache_Write_To_Block(JP2_External_Cache* pExternal, U32 u32Block, U32 u32Position, U32 u32Length,
                                      U32* pu32Count, const U8* pu8Buffer);

// Byte cache, styles 0 (every read to the source), 1 (memory blocks) and 2
// (blocks in the external block store, whose block size it takes; -100
// without one). A store that cannot give back or keep what it was handed
// fails the read or write with -50.
S32 JP2_Cache_New(JP2_Cache** ppCache, JP2_Memory* pMemory, JP2_Read_Data* pSource, U8 u8Style, U32 u32BlockSize,
                  JP2_External_Cache* pExternal = nullptr);
// Frees the cache and its tables; the external style leaves its blocks in
// the store.
S32 JP2_Cache_Delete(JP2_Cache** ppCache);
// Up to u32Length bytes from the offset; *pu32Count says how many (fewer
// at the end of the data). 0, or -1 when memory runs out.
S32 JP2_Cache_Read(JP2_Cache* pCache, U64 u64Offset, U32 u32Length, U32* pu32Count, U8* pu8Buffer);
// Big-endian values; a short read gives -2.
S32 JP2_Cache_Read_UChar(JP2_Cache* pCache, U64 u64Offset, U8* pu8Value);
S32 JP2_Cache_Read_UShort(JP2_Cache* pCache, U64 u64Offset, U16* pu16Value);
S32 JP2_Cache_Read_ULong(JP2_Cache* pCache, U64 u64Offset, U32* pu32Value);
// Stores bytes into the blocks and raises the known size (-100 for style 0).
S32 JP2_Cache_Write(JP2_Cache* pCache, U64 u64Offset, U32 u32Length, U32* pu32Count, const U8* pu8Source);
U64 JP2_Cache_Get_Size(const JP2_Cache* pCache);
U8 JP2_Cache_Get_Style(const JP2_Cache* pCache);
JP2_External_Cache* JP2_Cache_Get_External(const JP2_Cache* pCache);
// Only shrinks: drops the blocks after the one holding byte size - 1.
S32 JP2_Cache_Resize(JP2_Cache* pCache, U64 u64Size);
S32 JP2_Cache_Empty(JP2_Cache* pCache);
// Whether block b is present (for tests of the fill order).
bool JP2_Cache_Has_Block(const JP2_Cache* pCache, U32 u32Block);

// Bit reader. Get_Next_Bit gives 255 at the end of the data or at a marker
// after 0xFF: the end of the header bits.
S32 JP2_Read_Bits_New(JP2_Read_Bits** ppReader, JP2_Memory* pMemory, JP2_Cache* pCache);
S32 JP2_Read_Bits_Delete(JP2_Read_Bits** ppReader, JP2_Memory* pMemory);
S32 JP2_Read_Bits_Set_Position(JP2_Read_Bits* pReader, U64 u64Position);
U64 JP2_Read_Bits_Get_Position(const JP2_Read_Bits* pReader);
U8 JP2_Read_Bits_Get_Next_Bit(JP2_Read_Bits* pReader);
S32 JP2_Read_Bits_Byte_Align(JP2_Read_Bits* pReader);
// Reads on across segments from segment u32Segment on (null starts: one
// contiguous run of bytes).
void JP2_Read_Bits_Set_Segments(JP2_Read_Bits* pReader, const U64* pu64Starts, const U32* pu32Lengths,
                                U32 u32Segments, U32 u32Segment);
S32 JP2_Read_Bits_Skip_Optional_SOP_Marker(JP2_Read_Bits* pReader);
S32 JP2_Read_Bits_Skip_EPH_Marker(JP2_Read_Bits* pReader);

// Bit writer with the same stuffing rule.
void JP2_Buffer_Init(JP2_Buffer* pWriter, U8* pu8Buffer, U32 u32Capacity, U8 u8Keep);
S32 JP2_Buffer_Put_Bit(JP2_Buffer* pWriter, U8 u8Bit);
S32 JP2_Buffer_Copy_Bits(JP2_Buffer* pWriter, U32 u32Value, S32 s32Bits);
S32 JP2_Buffer_Next_Byte(JP2_Buffer* pWriter);
