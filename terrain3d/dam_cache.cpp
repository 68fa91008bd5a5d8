// The block cache and the load buffer (see the header).
#include "terrain3d/dam_cache.h"

#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "terrain3d/dam_codec.h"
#include "terrain3d/dam_dataset.h"
#include "terrain3d/dam_tile.h"

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

// Serves tile blocks on demand from a fixed pool of records held in gBlockCache, which
// InitBlockCache must set up first. A request enters at DamTile_LoadBlock, which takes a record
// and calls the installed reader; the default, DoLoadBlock, finds the tile's file, reads or
// inflates the block into the record's memory and marks it loaded. DamCache_UseRecord and
// DamCache_BeginNewRefinement keep the use list in order, so that DamTile_ReleaseUnusedBlocks can
// free from its old end. The load buffer is separate and is just allocated and released here.
DamBlockCache gBlockCache;
DamBlockRecord gNullBlock = {-1, nullptr, nullptr, nullptr, nullptr, -1, DAM_BLOCK_NONE};
U8* gLoadBuffer = nullptr;
S32 gLoadBufferSize = 0;

namespace {

S32 gOwnsLoadBuffer = 0;
U8 sBlockTmp[DAM_BLOCK_TMP_BYTES];
DamLoadBlockCallback DamTile_sLoadBlockCallback = DoLoadBlock;
// The tile file the reader read last, kept open: a frame reads many blocks
// of one file, and opening it for each costs as much as inflating one.
FILE* sBlockFile = nullptr;
char sBlockFileName[DAM_PATH_BYTES];
// The identity of the kept file: a tile file replaced under the same name
// is another file, and is opened anew.
dev_t sBlockFileDevice = 0;
ino_t sBlockFileInode = 0;

bool bLinked(const DamBlockRecord* r)
{
    return r->previous != nullptr && r->next != nullptr;
}

// Clearing both links is what lets bLinked tell a free record from a listed one. The neighbours
// need no null check, because head and tail bracket the listed records.
void vUnlink(DamBlockRecord* r)
{
    r->previous->next = r->next;
    r->next->previous = r->previous;
    r->previous = r->next = nullptr;
}

void vLinkFront(DamBlockRecord* r)
{
    DamBlockCache& c = gBlockCache;
    r->previous = &c.head;
    r->next = c.head.next;
    c.head.next->previous = r;
    c.head.next = r;
}

// Gives a record back: out of the use list, onto the free list, empty.
// The owner's loaded count goes down only for a block it had loaded.
void vFree(DamBlockRecord* r)
{
    DamBlockCache& c = gBlockCache;
    DamTile* t = r->owner;
    if (t != nullptr && r->blockIndex >= 0 && r->blockIndex < DAM_MAX_BLOCKS)
        t->blockRecords[r->blockIndex] = -1;
    if (t != nullptr && r->state == DAM_BLOCK_LOADED)
        t->loadedBlocks--;
    if (bLinked(r)) {
        vUnlink(r);
        c.listLength--;
        c.taken--;
        // The free list is a stack whose free part starts at taken. With records 0 and 1 out,
        // taken is 2; freeing 0 makes taken 1 and stores 0 in slot 1, so the next request gets
        // record 0 back.
        c.freeList[c.taken] = r->number;
    }
    r->owner = nullptr;
    r->blockIndex = -1;
    r->state = DAM_BLOCK_EMPTY;
}

FILE* pfOpen(const char* pcPath)
{
    char acHost[512];
    return std::fopen(L_ROOT_pcResolve(pcPath, acHost, sizeof acHost), "rb");
}

// Whether the kept handle still reads the file the name now stands for.
bool bKeptFileCurrent(const char* pcPath)
{
    if (sBlockFile == nullptr || std::strcmp(pcPath, sBlockFileName) != 0)
        return false;
    char acHost[512];
    struct stat st{};
    return stat(L_ROOT_pcResolve(pcPath, acHost, sizeof acHost), &st) == 0 && st.st_dev == sBlockFileDevice &&
           st.st_ino == sBlockFileInode;
}

bool bReadAt(FILE* f, S64 at, U8* pu8, U32 n)
{
    return at >= 0 && fseeko(f, (off_t)at, SEEK_SET) == 0 && std::fread(pu8, 1, n, f) == n;
}

// Reads block b of a tile into its record; 0 or a negative error.
S32 s32ReadBlock(FILE* f, const DamTile* t, U32 dataOffset, S32 b, DamBlockRecord* r)
{
    const U32 cacheBlock = (U32)gBlockCache.blockSize;
    if (t->blockFlags & DAM_BLOCKS_FIXED) {
        if (t->blockSize > cacheBlock)
            return DAM_ERR_BLOCK_SIZE;
        // Fixed blocks lie back to back: with dataOffset 1000, blockDataStart 200 and blockSize
        // 4096, block 3 starts at 1000 + 200 + 12288 = 13488.
        const S64 at = (S64)dataOffset + (U32)t->blockDataStart + (S64)b * t->blockSize;
        return bReadAt(f, at, r->data, t->blockSize) ? DAM_OK : DAM_ERR_SHORT;
    }
    // A block's length is the distance to the next offset, so the table needs an entry after the
    // last block. These offsets count from dataOffset; blockDataStart plays no part.
    const U32 from = t->blockOffsets[b], to = t->blockOffsets[b + 1];
    if (to < from) {
        log_me("dam: tile %d block %d: offsets run backwards\n", t->index, b);
        return DAM_ERR_BLOCK_SIZE;
    }
    const U32 length = to - from;
    if (!(t->blockFlags & DAM_BLOCKS_ZLIB)) {
        if (length > cacheBlock) {
            log_me("dam: tile %d block %d: %u bytes, a block holds %u\n", t->index, b, length, cacheBlock);
            return DAM_ERR_BLOCK_SIZE;
        }
        return bReadAt(f, (S64)dataOffset + from, r->data, length) ? DAM_OK : DAM_ERR_SHORT;
    }
    if (length > DAM_BLOCK_TMP_BYTES) {
        log_me("dam: tile %d block %d: %u compressed bytes, at most %d\n", t->index, b, length, DAM_BLOCK_TMP_BYTES);
        return DAM_ERR_BLOCK_SIZE;
    }
    if (!bReadAt(f, (S64)dataOffset + from, sBlockTmp, length))
        return DAM_ERR_SHORT;
    // Inflating ends with a zlib error if the data outgrows the smaller of the two sizes, which
    // keeps it inside this record's slice of the pool. zlib's code is returned as it is; 0 means
    // success there too.
    U32 room = t->blockSize < cacheBlock ? t->blockSize : cacheBlock;
    return Zipper_DecodeData(sBlockTmp, length, r->data, &room);
}

} // namespace

S32 InitBlockCache(S32 blockCount, S32 blockSize, void* pvBlockMemory)
{
    DamBlockCache& c = gBlockCache;
    ReleaseBlockCache();
    if (blockCount <= 0 || blockSize <= 0)
        return 0;
    const size_t bytes = (size_t)blockCount * (size_t)blockSize;
    if (pvBlockMemory != nullptr) {
        c.memory = static_cast<U8*>(pvBlockMemory);
        c.ownsMemory = 0;
    } else {
        c.memory = static_cast<U8*>(std::malloc(bytes));
        c.ownsMemory = 1;
        if (c.memory == nullptr) {
            c.ownsMemory = 0;
            return 0;
        }
    }
    c.records = static_cast<DamBlockRecord*>(std::calloc((size_t)blockCount, sizeof(DamBlockRecord)));
    c.freeList = static_cast<S32*>(std::calloc((size_t)blockCount, sizeof(S32)));
    if (c.records == nullptr || c.freeList == nullptr) {
        ReleaseBlockCache();
        return 0;
    }
    for (S32 i = 0; i < blockCount; ++i) {
        c.freeList[i] = i;
        c.records[i].number = i;
        c.records[i].blockIndex = -1;
        c.records[i].state = DAM_BLOCK_EMPTY;
        c.records[i].data = c.memory + (size_t)i * (size_t)blockSize;
    }
    c.blockCount = blockCount;
    c.blockSize = blockSize;
    c.taken = 0;
    c.listLength = 0;
    // head and tail point at each other inside gBlockCache itself, so the struct cannot be copied
    // elsewhere once set up. The marker starts unlinked, and until DamCache_BeginNewRefinement
    // places it nothing is released as unused.
    c.head = DamBlockRecord{-1, nullptr, &c.tail, nullptr, nullptr, -1, DAM_BLOCK_NONE};
    c.tail = DamBlockRecord{-1, &c.head, nullptr, nullptr, nullptr, -1, DAM_BLOCK_NONE};
    c.marker = DamBlockRecord{-1, nullptr, nullptr, nullptr, nullptr, -1, DAM_BLOCK_NONE};
    return (S32)bytes;
}

void ReleaseBlockCache(void)
{
    DamBlockCache& c = gBlockCache;
    std::free(c.records);
    std::free(c.freeList);
    if (c.ownsMemory)
        std::free(c.memory);
    std::memset(&c, 0, sizeof c);
}

S32 InitLoadBuffer(S32 size, void* pvBuffer)
{
    // Released first so that gOwnsLoadBuffer is 0 again: a buffer passed in stays the caller's and
    // is not freed here.
    ReleaseLoadBuffer();
    if (pvBuffer != nullptr) {
        gLoadBuffer = static_cast<U8*>(pvBuffer);
        gLoadBufferSize = size;
        return 1;
    }
    gLoadBuffer = size > 0 ? static_cast<U8*>(std::malloc((size_t)size)) : nullptr;
    if (gLoadBuffer == nullptr) {
        gLoadBufferSize = 0;
        return 0;
    }
    gOwnsLoadBuffer = 1;
    gLoadBufferSize = size;
    return 1;
}

void ReleaseLoadBuffer(void)
{
    if (gOwnsLoadBuffer)
        std::free(gLoadBuffer);
    gOwnsLoadBuffer = 0;
    gLoadBuffer = nullptr;
    gLoadBufferSize = 0;
}

DamBlockRecord* DamCache_TakeRecord(DamTile* tile, S32 b)
{
    DamBlockCache& c = gBlockCache;
    // A record the tile already holds keeps its place in the use list; moving it forward is left
    // to DamCache_UseRecord.
    if (tile->blockRecords[b] >= 0)
        return &c.records[tile->blockRecords[b]];
    if (c.taken >= c.blockCount)
        return &gNullBlock;
    DamBlockRecord* r = &c.records[c.freeList[c.taken]];
    c.taken++;
    r->state = DAM_BLOCK_EMPTY;
    vLinkFront(r);
    c.listLength++;
    r->owner = tile;
    r->blockIndex = (S16)b;
    tile->blockRecords[b] = (S16)r->number;
    return r;
}

S32 DamTile_LoadBlock(DamTile* tile, S32 b)
{
    if (b < 0 || b >= tile->blockCount)
        return DAM_ERR_RANGE;
    DamBlockRecord* r = DamCache_TakeRecord(tile, b);
    if (r->state == DAM_BLOCK_NONE)
        return DAM_ERR_NO_RECORD;
    // A block still marked loading also returns here as success, so a caller that needs the data
    // has to look at the record's state.
    if (r->state != DAM_BLOCK_EMPTY)
        return DAM_OK;
    r->state = DAM_BLOCK_LOADING;
    const S32 rc = DamTile_sLoadBlockCallback(tile->index, b);
    // A reader that failed leaves nothing behind: the next request reads
    // again.
    if (rc < 0 && tile->blockRecords[b] == r->number && r->state != DAM_BLOCK_LOADED)
        vFree(r);
    return rc;
}

S32 DoLoadBlock(S32 tileIndex, S32 b)
{
    DamTile* t = DatasetMgr_Tile(tileIndex);
    if (t == nullptr)
        return DAM_ERR_NO_TILE;
    if (b < 0 || b >= t->blockCount)
        return DAM_ERR_RANGE;
    char acFile[DAM_PATH_BYTES];
    U32 offset = 0;
    if (!DatasetMgr_GetTileFileInfo(tileIndex, acFile, &offset))
        return DAM_ERR_BLOCK_OPEN;
    if (!bKeptFileCurrent(acFile)) {
        DamCache_CloseBlockFile();
        sBlockFile = pfOpen(acFile);
        if (sBlockFile == nullptr)
            return DAM_ERR_BLOCK_OPEN;
        struct stat st{};
        // The identity comes from the open handle, not the name, so it describes the file really
        // being read even if the name passes to another one meanwhile.
        if (fstat(fileno(sBlockFile), &st) != 0) {
            DamCache_CloseBlockFile();
            return DAM_ERR_BLOCK_OPEN;
        }
        sBlockFileDevice = st.st_dev;
        sBlockFileInode = st.st_ino;
        std::memcpy(sBlockFileName, acFile, sizeof sBlockFileName);
    }
    DamBlockRecord* r = DamCache_TakeRecord(t, b);
    if (r->state == DAM_BLOCK_NONE)
        return DAM_ERR_NO_RECORD;
    if (r->state == DAM_BLOCK_LOADED)
        return DAM_OK;
    r->state = DAM_BLOCK_LOADING;
    const S32 rc = s32ReadBlock(sBlockFile, t, offset, b, r);
    if (rc != DAM_OK) {
        // The file may have changed under the handle: the retry opens it anew.
        DamCache_CloseBlockFile();
        // Clears the tile's entry for b, so DamTile_LoadBlock sees that the record is gone and
        // does not free it a second time.
        vFree(r);
        return rc;
    }
    // Goes together with the loaded state, because vFree takes one off again when it finds that
    // state.
    t->loadedBlocks++;
    r->state = DAM_BLOCK_LOADED;
    return DAM_OK;
}

DamLoadBlockCallback DamTile_SetLoadBlockCallback(DamLoadBlockCallback callback)
{
    const DamLoadBlockCallback previous = DamTile_sLoadBlockCallback;
    DamTile_sLoadBlockCallback = callback != nullptr ? callback : DoLoadBlock;
    return previous;
}

void DamCache_UseRecord(DamBlockRecord* r)
{
    if (!bLinked(r) || gBlockCache.head.next == r)
        return;
    vUnlink(r);
    vLinkFront(r);
}

void DamCache_BeginNewRefinement(void)
{
    DamBlockCache& c = gBlockCache;
    DamBlockRecord* m = &c.marker;
    // A marker already in front means no record was used since the last call. On a cache that is
    // not set up there are no sentinels to link between, hence the check of records.
    if (c.head.next == m || c.records == nullptr)
        return;
    if (bLinked(m))
        vUnlink(m);
    else
        c.listLength++;
    vLinkFront(m);
}

S32 DamTile_ReleaseUnusedBlocks(S32 maxCount)
{
    DamBlockCache& c = gBlockCache;
    if (!bLinked(&c.marker))
        return maxCount;
    // With head, A, B, marker, C, D, tail and maxCount 3 this frees D, then C, and returns 1. A
    // negative maxCount sets no practical limit, but the marker still ends the loop.
    while (c.tail.previous != &c.marker && maxCount != 0) {
        vFree(c.tail.previous);
        maxCount--;
    }
    return maxCount;
}

void DamTile_DiscardBlock(DamBlockRecord* r)
{
    // gNullBlock must keep its state, since callers recognise it by DAM_BLOCK_NONE and vFree would
    // set it to empty. A record without an owner is already free.
    if (r != nullptr && r != &gNullBlock && r->owner != nullptr)
        vFree(r);
}

void DamTile_DiscardAllBlocks(DamTile* tile)
{
    // After ReleaseBlockCache blockCount is 0, so numbers left in a tile are skipped rather than
    // looked up.
    for (S32 b = 0; b < DAM_MAX_BLOCKS; ++b)
        if (tile->blockRecords[b] >= 0 && tile->blockRecords[b] < gBlockCache.blockCount)
            vFree(&gBlockCache.records[tile->blockRecords[b]]);
}

void DamCache_CloseBlockFile(void)
{
    if (sBlockFile != nullptr)
        std::fclose(sBlockFile);
    sBlockFile = nullptr;
    sBlockFileName[0] = 0;
}
