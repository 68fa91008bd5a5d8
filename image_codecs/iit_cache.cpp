// The photo toolkit's tile caches (see the header).
#include "image_codecs/iit_cache.h"

#include "kernel/h_memory.h"

#include <cstring>

// Keeps decoded tiles in caller-supplied buffers, one cache per tile size. InitTileCaches fills
// the global array, FindTileCache picks a cache out of it, and LoadCachedTile searches that
// cache's list and calls the decoder on a miss. Used entries stand before free ones, so a walk
// ends at the first empty name. Pointers from FindTileCache die with ReleaseAllTileCaches, which
// InitTileCaches itself calls first.
IitTileCache* gTileCacheArr = nullptr;
S32 gTileCacheArrCount = 0;

namespace {

// The entry must be linked. The sentinels give it a neighbour on both sides, so the ends of the
// list need no case of their own.
void vUnlink(IitCacheEntry* e)
{
    e->prev->next = e->next;
    e->next->prev = e->prev;
    e->prev = e->next = nullptr;
}

// After the front sentinel e becomes the most recently used; after back.prev it is the next to be
// taken. The back sentinel itself cannot be passed, as its next is null.
void vInsertAfter(IitCacheEntry* at, IitCacheEntry* e)
{
    e->prev = at;
    e->next = at->next;
    at->next->prev = e;
    at->next = e;
}

// The sentinels lie inside the cache struct and are pointed at by the list, so a linked cache must
// not be copied or moved.
void vLinkEmpty(IitTileCache* c)
{
    std::memset(&c->front, 0, sizeof c->front);
    std::memset(&c->back, 0, sizeof c->back);
    c->front.next = &c->back;
    c->back.prev = &c->front;
}

bool bCountValid(S32 count) { return count >= 1 && count <= IIT_CACHE_MAX_ENTRIES; }

} // namespace

S32 InitTileCaches(const S32* tileSizes, const S32* tileCounts, U8* const* buffers, S32 count)
{
    // Caches of an earlier start are let go, not leaked.
    ReleaseAllTileCaches();
    if (count <= 0)
        return IIT_CACHE_OK;
    if (tileSizes == nullptr || tileCounts == nullptr || buffers == nullptr)
        return IIT_CACHE_BAD_SIZE;
    const size_t bytes = (size_t)count * sizeof(IitTileCache);
    // An array beyond the heap's largest block would end the program in
    // the allocator: it counts as one that cannot be allocated.
    gTileCacheArr = bytes <= 0x7FFFFFFF && H_MEMORY_mapFindPart((U32)bytes) != 0
                        ? (IitTileCache*)H_MEMORY_pvMalloc((U32)bytes)
                        : nullptr;
    if (gTileCacheArr == nullptr)
        return IIT_CACHE_NO_MEMORY;
    std::memset((void*)gTileCacheArr, 0, bytes);
    for (S32 i = 0; i < count; ++i) {
        const S32 r = InitTileCache(&gTileCacheArr[i], tileSizes[i], tileCounts[i], buffers[i]);
        if (r != IIT_CACHE_OK) {
            ReleaseAllTileCaches();
            return r;
        }
        // Counted once built, so a failure at cache i releases exactly the i caches before it.
        ++gTileCacheArrCount;
    }
    return IIT_CACHE_OK;
}

S32 InitTileCache(IitTileCache* pCache, S32 tileSize, S32 count, U8* buffer)
{
    // A tile beyond this side would not fit a 32-bit image size.
    if (pCache == nullptr || !bCountValid(count) || tileSize < 1 || tileSize > 32767)
        return IIT_CACHE_BAD_SIZE;
    pCache->tileSize = tileSize;
    // Without a buffer the cache can still be found by size, but LoadCachedTile refuses it for
    // having no entries.
    pCache->count = buffer != nullptr ? count : 0;
    pCache->entries = (IitCacheEntry*)(void*)buffer;
    vLinkEmpty(pCache);
    if (buffer == nullptr)
        return IIT_CACHE_OK;
    std::memset((void*)buffer, 0, (size_t)count * sizeof(IitCacheEntry));
    // At the largest side, 32767 x 32767 x 2 = 2147352578 still fits the S32 imageSize; a side of
    // 32768 would not.
    const size_t area = (size_t)tileSize * (size_t)tileSize * 2;
    U8* pixels = buffer + (size_t)count * sizeof(IitCacheEntry);
    for (S32 i = 0; i < count; ++i) {
        IitCacheEntry* e = &pCache->entries[i];
        e->image = ItlImage{pixels + (size_t)i * area, tileSize, tileSize, 2, (S32)area};
        vInsertAfter(&pCache->front, e);
    }
    return IIT_CACHE_OK;
}

S32 ResizeCache(IitTileCache* pCache, S32 newCount, U8* newBuffer)
{
    if (pCache == nullptr)
        return IIT_CACHE_BAD_SIZE;
    if (newCount == pCache->count)
        return IIT_CACHE_OK;
    if (!bCountValid(newCount))
        return IIT_CACHE_BAD_SIZE;
    const S32 tileSize = pCache->tileSize;
    // This writes into the old entries and zeroes tileSize, so the old buffer must still be alive
    // and the size is saved first.
    ReleaseTileCache(pCache);
    return InitTileCache(pCache, tileSize, newCount, newBuffer);
}

void EmptyCache(IitTileCache* pCache)
{
    // A null front.next marks a zeroed cache that was never linked.
    if (pCache == nullptr || pCache->front.next == nullptr)
        return;
    for (IitCacheEntry* e = pCache->front.next; e != &pCache->back && e->name[0] != 0; e = e->next)
        e->name[0] = 0;
}

void ReleaseTileCache(IitTileCache* pCache)
{
    if (pCache == nullptr)
        return;
    for (S32 i = 0; i < pCache->count && pCache->entries != nullptr; ++i) {
        pCache->entries[i].image.data = nullptr;
        pCache->entries[i].image.imageSize = 0;
    }
    pCache->entries = nullptr;
    pCache->count = 0;
    pCache->tileSize = 0;
    vLinkEmpty(pCache);
}

void ReleaseAllTileCaches(void)
{
    if (gTileCacheArr != nullptr) {
        for (S32 i = 0; i < gTileCacheArrCount; ++i)
            ReleaseTileCache(&gTileCacheArr[i]);
        H_MEMORY_vFree(gTileCacheArr);
    }
    gTileCacheArr = nullptr;
    gTileCacheArrCount = 0;
}

IitTileCache* FindTileCache(S32 tileSize)
{
    for (S32 i = 0; i < gTileCacheArrCount; ++i)
        if (gTileCacheArr[i].tileSize == tileSize)
            return &gTileCacheArr[i];
    return nullptr;
}

S32 LoadCachedTile(IitTileCache* pCache, const char* pcName, S32 x, S32 y, IIT_TILE_DECODER decode,
                   void* pvContext, ItlImage** ppImage)
{
    if (ppImage != nullptr)
        *ppImage = nullptr;
    if (pCache == nullptr || ppImage == nullptr || pCache->count < 1)
        return IIT_CACHE_BAD_SIZE;
    // A name the entry cannot hold whole would be taken for another file's.
    if (pcName == nullptr || pcName[0] == 0 || decode == nullptr ||
        std::strlen(pcName) > (size_t)IIT_CACHE_NAME_CHARS)
        return IIT_CACHE_NOT_LOADED;

    for (IitCacheEntry* e = pCache->front.next; e != &pCache->back && e->name[0] != 0; e = e->next) {
        if (e->x != x || e->y != y || std::strcmp(e->name, pcName) != 0)
            continue;
        if (e != pCache->front.next) {
            vUnlink(e);
            vInsertAfter(&pCache->front, e);
        }
        *ppImage = &e->image;
        return IIT_CACHE_OK;
    }

    IitCacheEntry* e = pCache->back.prev;
    // The entry is out of the list while decode runs, so both ways out below must link it again.
    vUnlink(e);
    ItlImage tile{};
    const S32 r = decode(pvContext, &tile);
    if (r != IIT_CACHE_OK || tile.data == nullptr) {
        vInsertAfter(pCache->back.prev, e);
        return r;
    }
    // An edge tile fills just part of the area; without the clearing, the evicted tile's pixels
    // would show beside it.
    std::memset(e->image.data, 0, (size_t)e->image.imageSize);
    const ItlRect whole{0, 0, tile.width, tile.height};
    itlCopyImage(&tile, &e->image, &whole, &whole, ITL_NEAREST);
    std::memcpy(e->name, pcName, std::strlen(pcName) + 1);
    e->x = x;
    e->y = y;
    vInsertAfter(&pCache->front, e);
    *ppImage = &e->image;
    return IIT_CACHE_OK;
}

// The strict comparison picks the first of equal largest values: {3, 9, 9, 5} with partners {0, 1,
// 2, 3} becomes {9, 9, 5, 3} with {1, 2, 3, 0}. The exchanges can still reorder equal values.
void BubbleSort(S32* values, S32* partners, S32 count)
{
    if (values == nullptr)
        return;
    for (S32 i = 0; i + 1 < count; ++i) {
        S32 best = i;
        for (S32 j = i + 1; j < count; ++j)
            if (values[j] > values[best])
                best = j;
        if (best == i)
            continue;
        const S32 v = values[i];
        values[i] = values[best];
        values[best] = v;
        if (partners != nullptr) {
            const S32 p = partners[i];
            partners[i] = partners[best];
            partners[best] = p;
        }
    }
}
