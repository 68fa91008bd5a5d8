// The JPEG 2000 decoder's memory object: every block the decoder takes goes
// through the caller's allocate and free callbacks, asked 8 bytes larger so
// that an 8-byte header (a zero word, then the size the decoder asked for)
// stands in front of what the decoder uses. The object is shared by
// reference count; the last Delete hands the object itself back through the
// free callback. No global state: one object per decoder handle.
#pragma once

#include "kernel/l_types.h"

#include <cstdint>

typedef void* (*JP2_Callback_Malloc)(U32 u32Size, void* pvParam);
typedef S32 (*JP2_Callback_Free)(void* pvBlock, void* pvParam);

typedef struct tag_JP2_Memory {
    JP2_Callback_Malloc pfAlloc;
    void* pvAllocParam;
    JP2_Callback_Free pfFree;
    void* pvFreeParam;
    S32 s32Refs;
} JP2_Memory;

// Bytes of the header in front of every block.
constexpr U32 JP2_MEMORY_HEADER_BYTES = 8;

S32 JP2_Memory_New(JP2_Memory** ppMemory, JP2_Callback_Malloc pfAlloc, void* pvAllocParam,
                   JP2_Callback_Free pfFree, void* pvFreeParam);
S32 JP2_Memory_Add_Ref(JP2_Memory* pMemory);
// Drops a reference; at the last one releases the object and returns the
// free callback's result.
S32 JP2_Memory_Delete(JP2_Memory** ppMemory);

// A block of u64Size bytes (not cleared), or null for a null object, a size
// below 1, a size the 32-bit callback cannot be asked for, or a failing
// callback.
void* JP2_Memory_Alloc(JP2_Memory* pMemory, U64 u64Size);
// A block of the new size holding the old contents, the rest cleared; the
// old block is released. Null when the new size is 0 or not above the old
// one (the old block is then kept), or when the allocation fails (the old
// block is released all the same).
void* JP2_Memory_Realloc(JP2_Memory* pMemory, void* pvOld, U64 u64OldSize, U64 u64NewSize);
// Releases *ppvBlock (null does nothing), clears the pointer, returns the
// free callback's result.
S32 JP2_Memory_Free(JP2_Memory* pMemory, void** ppvBlock);
template <typename T>
S32 JP2_Memory_Free(JP2_Memory* pMemory, T** ppBlock)
{
    void* pv = *ppBlock;
    S32 s32Result = JP2_Memory_Free(pMemory, &pv);
    *ppBlock = nullptr;
    return s32Result;
}

// Rounds a size up to the alignment of every record the decoder lays out
// in one block (a pointer's, so that the 64-bit records stay aligned).
U64 JP2_Memory_Align(U64 u64Size);

// The program heap as allocate and free callbacks. The allocation refuses a
// size that no partition holds (null, never the heap's fatal path).
void* JP2_Memory_Default_Malloc(U32 u32Size, void* pvParam);
S32 JP2_Memory_Default_Free(void* pvBlock, void* pvParam);
