// The decoder's memory object over the caller's callbacks.
#include "image_codecs/jp2_memory.h"

#include "kernel/h_memory.h"

#include <cstring>

S32 JP2_Memory_New(JP2_Memory** ppMemory, JP2_Callback_Malloc pfAlloc, void* pvAllocParam,
                   JP2_Callback_Free pfFree, void* pvFreeParam)
{
    if (ppMemory == nullptr)
        return -5;
    *ppMemory = nullptr;
    if (pfAlloc == nullptr)
        return -1;
    if (pfFree == nullptr) {
        pfFree = JP2_Memory_Default_Free;
        pvFreeParam = nullptr;
    }
    auto* pMemory = static_cast<JP2_Memory*>(pfAlloc((U32)sizeof(JP2_Memory), pvAllocParam));
    if (pMemory == nullptr)
        return -1;
    pMemory->pfAlloc = pfAlloc;
    pMemory->pvAllocParam = pvAllocParam;
    pMemory->pfFree = pfFree;
    pMemory->pvFreeParam = pvFreeParam;
    pMemory->s32Refs = 1;
    *ppMemory = pMemory;
    return 0;
}

S32 JP2_Memory_Add_Ref(JP2_Memory* pMemory)
{
    if (pMemory == nullptr)
        return -100;
    ++pMemory->s32Refs;
    return 0;
}

S32 JP2_Memory_Delete(JP2_Memory** ppMemory)
{
    if (ppMemory == nullptr || *ppMemory == nullptr)
        return 0;
    JP2_Memory* pMemory = *ppMemory;
    *ppMemory = nullptr;
    if (--pMemory->s32Refs > 0)
        return 0;
    return pMemory->pfFree(pMemory, pMemory->pvFreeParam);
}

void* JP2_Memory_Alloc(JP2_Memory* pMemory, U64 u64Size)
{
    if (pMemory == nullptr || pMemory->pfAlloc == nullptr || u64Size < 1)
        return nullptr;
    if (u64Size > 0xFFFFFFFFull - JP2_MEMORY_HEADER_BYTES)
        return nullptr;
    auto* pu8 = static_cast<U8*>(pMemory->pfAlloc((U32)(u64Size + JP2_MEMORY_HEADER_BYTES), pMemory->pvAllocParam));
    if (pu8 == nullptr)
        return nullptr;
    const U32 au32Header[2] = {0, (U32)u64Size};
    memcpy(pu8, au32Header, sizeof(au32Header));
    return pu8 + JP2_MEMORY_HEADER_BYTES;
}

void* JP2_Memory_Realloc(JP2_Memory* pMemory, void* pvOld, U64 u64OldSize, U64 u64NewSize)
{
    if (u64NewSize == 0 || u64NewSize <= u64OldSize)
        return nullptr;
    void* pvNew = JP2_Memory_Alloc(pMemory, u64NewSize);
    if (pvNew != nullptr) {
        if (pvOld != nullptr && u64OldSize > 0)
            memcpy(pvNew, pvOld, (size_t)u64OldSize);
        memset(static_cast<U8*>(pvNew) + (pvOld != nullptr ? u64OldSize : 0), 0,
               (size_t)(u64NewSize - (pvOld != nullptr ? u64OldSize : 0)));
    }
    JP2_Memory_Free(pMemory, &pvOld);
    return pvNew;
}

S32 JP2_Memory_Free(JP2_Memory* pMemory, void** ppvBlock)
{
    if (ppvBlock == nullptr || *ppvBlock == nullptr)
        return 0;
    U8* pu8 = static_cast<U8*>(*ppvBlock) - JP2_MEMORY_HEADER_BYTES;
    *ppvBlock = nullptr;
    if (pMemory == nullptr || pMemory->pfFree == nullptr)
        return -100;
    return pMemory->pfFree(pu8, pMemory->pvFreeParam);
}

U64 JP2_Memory_Align(U64 u64Size)
{
    constexpr U64 A = alignof(void*) > 4 ? alignof(void*) : 4;
    return (u64Size + A - 1) / A * A;
}

void* JP2_Memory_Default_Malloc(U32 u32Size, void* /*pvParam*/)
{
    // The heap resets the unit for a size no partition holds; the decoder
    // treats that as running out of memory instead. Its demands come from
    // the file, so it takes only what is free: a file that asks for more
    // blocks than the heap has fails to decode, where waiting for a free
    // block would stop the decoding task for good (the decoder itself holds
    // the blocks it waits for).
    if (u32Size == 0 || H_MEMORY_mapFindPart(u32Size) == 0)
        return nullptr;
    return H_MEMORY_pvMallocNoWait(u32Size);
}

S32 JP2_Memory_Default_Free(void* pvBlock, void* /*pvParam*/)
{
    if (pvBlock != nullptr)
        H_MEMORY_vFree(pvBlock);
    return 0;
}
