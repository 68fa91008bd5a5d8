// The block cache and the load buffer.
//
// A tile's node data is cut into blocks, read from the tile file on demand
// into a fixed pool of equal blocks. Records are handed out through a free
// list and kept in a use list, most recently used first; a marker in the
// list separates the blocks used since the frame began from older ones, and
// only those behind it are freed by DamTile_ReleaseUnusedBlocks. A record is
// never taken from another tile: with every record taken, further blocks
// are unavailable (-19) until some are freed.
//
// Record states: 1 empty, 2 loading, 3 loaded (0 for the null record that
// stands for none available). A read that fails gives its record back
// (empty, on the free list) and returns the error, so the next request
// reads again.
//
// The load buffer is one buffer into which textures and other encoded data
// are read before decoding.
#pragma once

#include "terrain3d/dam_types.h"

struct tag_DamTile;

typedef struct tag_DamBlockRecord {
    S32 number;
    struct tag_DamBlockRecord* previous;
    struct tag_DamBlockRecord* next;
    U8* data;
    struct tag_DamTile* owner;
    S16 blockIndex;
    S32 state;
} DamBlockRecord;

enum { DAM_BLOCK_NONE = 0, DAM_BLOCK_EMPTY = 1, DAM_BLOCK_LOADING = 2, DAM_BLOCK_LOADED = 3 };

typedef struct tag_DamBlockCache {
    U8* memory;
    S32 ownsMemory;
    DamBlockRecord* records;
    S32* freeList;
    S32 blockCount;
    S32 taken;
    S32 blockSize;
    S32 listLength;
    DamBlockRecord head;
    DamBlockRecord tail;
    DamBlockRecord marker;
} DamBlockCache;

// Reads block b of tile n; 0 or a negative error.
typedef S32 (*DamLoadBlockCallback)(S32 tileIndex, S32 block);

constexpr S32 DAM_BLOCK_TMP_BYTES = 16384;

extern DamBlockCache gBlockCache;
extern DamBlockRecord gNullBlock;
extern U8* gLoadBuffer;
extern S32 gLoadBufferSize;

// blockCount x blockSize, or 0 when memory could not be had.
S32 InitBlockCache(S32 blockCount, S32 blockSize, void* pvBlockMemory);
void ReleaseBlockCache(void);
// 1, or 0 (size 0) when the library's own buffer could not be had.
S32 InitLoadBuffer(S32 size, void* pvBuffer);
void ReleaseLoadBuffer(void);

// The tile's record for block b, taking a free one when it has none;
// gNullBlock when none is left.
DamBlockRecord* DamCache_TakeRecord(struct tag_DamTile* tile, S32 block);
// Makes sure block b has a record and is loaded: 0, or a negative error.
S32 DamTile_LoadBlock(struct tag_DamTile* tile, S32 block);
// The default reader: block b from the tile's file into its record.
S32 DoLoadBlock(S32 tileIndex, S32 block);
// Replaces the reader; the previous one comes back.
DamLoadBlockCallback DamTile_SetLoadBlockCallback(DamLoadBlockCallback callback);
// Moves a used record to the front of the use list.
void DamCache_UseRecord(DamBlockRecord* record);
// Marks the start of a frame: records used from now on come before the
// marker.
void DamCache_BeginNewRefinement(void);
// Frees at most maxCount records behind the marker, oldest first; returns
// the part of maxCount not used.
S32 DamTile_ReleaseUnusedBlocks(S32 maxCount);
void DamTile_DiscardBlock(DamBlockRecord* record);
// The reader keeps the last tile file it read open; closing the dataset,
// opening another, a released tile and a failed read close it.
void DamCache_CloseBlockFile(void);
void DamTile_DiscardAllBlocks(struct tag_DamTile* tile);
