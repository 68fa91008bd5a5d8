// The photo toolkit's tile caches: decoded tiles of tiled photo files kept
// as square RGB565 images, one cache per tile size, in buffers the caller
// owns and keeps alive while the cache exists.
//
// A cache of n entries of tile size s lives in one buffer of
// iitCacheBufferBytes(s, n) bytes, aligned for a pointer: the n entries one
// after the other, then n tile areas of s x s x 2 bytes, entry i owning
// area i. All entries form one list between two sentinels: the used ones
// first, most recently used first, then the free ones (an empty name). A
// tile is known by its file's name and its left and top at the decoded
// resolution. A miss takes the entry before the back (the least recently
// used, or a free one), so looking a tile up never allocates.
//
// No lock of its own: the toolkit's callers hold its mutex.
#pragma once

#include "image_codecs/itl_image.h"
#include "kernel/l_types.h"

#include <cstddef>

constexpr S32 IIT_CACHE_MAX_ENTRIES = 1000;
constexpr S32 IIT_CACHE_NAME_CHARS = 259; // a longer file name is not cached

// Results.
constexpr S32 IIT_CACHE_OK = 0;
constexpr S32 IIT_CACHE_NO_MEMORY = -1;  // the cache array could not be allocated
constexpr S32 IIT_CACHE_BAD_SIZE = -8;   // no cache of that size, or a count outside 1..1000
constexpr S32 IIT_CACHE_NOT_LOADED = -11; // the tile cannot be loaded (also a name the cache cannot keep)

typedef struct tag_IitCacheEntry {
    struct tag_IitCacheEntry* prev;
    struct tag_IitCacheEntry* next;
    ItlImage image; // the entry's tile area, tile size square, RGB565
    char name[IIT_CACHE_NAME_CHARS + 1]; // empty: a free entry
    S32 x;
    S32 y;
} IitCacheEntry;

typedef struct tag_IitTileCache {
    S32 tileSize;           // 0 when released
    IitCacheEntry* entries; // the first entry, in the caller's buffer
    S32 count;
    IitCacheEntry front; // sentinel: the entry after it is the most recently used
    IitCacheEntry back;  // sentinel: the entry before it is the least recently used
} IitTileCache;

// Bytes of the buffer of a cache of count entries of tile size tileSize.
constexpr size_t iitCacheBufferBytes(S32 tileSize, S32 count)
{
    return (size_t)count * (sizeof(IitCacheEntry) + (size_t)tileSize * (size_t)tileSize * 2);
}

// The caches and their number (the array is the program heap's).
extern IitTileCache* gTileCacheArr;
extern S32 gTileCacheArrCount;

// Creates count caches, cache i of tileSizes[i] with tileCounts[i] entries
// in buffers[i]. On a failure every cache made before is released, there
// are no caches, and the failure's code is the result.
S32 InitTileCaches(const S32* tileSizes, const S32* tileCounts, U8* const* buffers, S32 count);
// A cache of count entries (1..1000, else -8) of tileSize pixels square
// (at least 1, else -8) in buffer; the list runs from entry count - 1 at the
// front to entry 0 at the back. Without a buffer the cache has no entries.
S32 InitTileCache(IitTileCache* pCache, S32 tileSize, S32 count, U8* buffer);
// Makes the cache again with newCount entries in newBuffer, losing every
// tile; the same count changes nothing, a count outside 1..1000 gives -8.
S32 ResizeCache(IitTileCache* pCache, S32 newCount, U8* newBuffer);
// Forgets every tile; the entries keep their order and pixel areas.
void EmptyCache(IitTileCache* pCache);
void ReleaseTileCache(IitTileCache* pCache);
void ReleaseAllTileCaches(void);
// The first cache (in creation order) of that tile size; none when there
// is none.
IitTileCache* FindTileCache(S32 tileSize);

// Decodes a tile into *pTile (24-bit, at most tile size square, in the
// decoder's own memory). 0 with pixels: decoded; 0 without pixels: the tile
// holds no data; a negative code: the decode failed.
typedef S32 (*IIT_TILE_DECODER)(void* pvContext, ItlImage* pTile);

// The tile (name, x, y) of the cache in *ppImage: on a hit it becomes the
// most recently used; on a miss the least recently used entry is cleared
// and receives the decoded tile in its top left. A decode that fails or
// gives no pixels puts the entry back unchanged (and next to be used),
// leaves *ppImage none and gives the decoder's result.
S32 LoadCachedTile(IitTileCache* pCache, const char* pcName, S32 x, S32 y, IIT_TILE_DECODER decode,
                   void* pvContext, ItlImage** ppImage);

// Sorts values into descending order (by selection, the first of equal
// largest values first), making the same exchanges in partners.
void BubbleSort(S32* values, S32* partners, S32 count);
