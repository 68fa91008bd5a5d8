// The tile file and the tile object (see the header).
#include "terrain3d/dam_tile.h"

#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "terrain3d/dam_cache.h"
#include "terrain3d/dam_codec.h"
#include "terrain3d/dam_dataset.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Turns a tile's bytes on disk into a live tile object: header fields are decoded from fixed
// offsets, checked, then copied into the tile with its stage table, block offsets and corner water
// levels. A tile is constructed first, loaded next and destroyed last; stages, textures and the
// validity map depend on what the load stored. Stages bring in blocks through the block cache,
// while images and the validity map reopen the tile file when they are read and pass through
// shared buffers. The normal table, normal index buffer and colour table are shared by all tiles
// too.
U8 gHeightColorMap[768];
float DamTile_sNormTable[65536][3];
U16* DamTile_sNormIdxBuffer = nullptr;
S32 DamTile_sNormIdxBufferSize = 0;

namespace {

// Holds the compressed validity map between the file read and the inflate in
// DamTile_LoadValidityMap. One buffer serves every tile, so two loads must not overlap.
U8 sBufferValMap[DAM_MAX_VALMAP_BYTES];
bool DamTile_sNormalTableInited = false;

// The azimuth k / 128 runs over 0 to 511, a full turn, while the polar part k % 128 stops just
// short of a quarter turn, so every normal points upward. Index 16448 is 128 * 128 + 64: azimuth
// pi / 2 and polar pi / 4, giving about (0, 0.707, 0.707).
void vBuildNormalTable(void)
{
    const double step = 2.0 * M_PI / 512.0;
    for (S32 k = 0; k < 65536; ++k) {
        const double a = (k / 128) * step, p = (k % 128) * step;
        DamTile_sNormTable[k][0] = (float)(std::cos(a) * std::sin(p));
        DamTile_sNormTable[k][1] = (float)(std::sin(a) * std::sin(p));
        DamTile_sNormTable[k][2] = (float)std::cos(p);
    }
    DamTile_sNormalTableInited = true;
}

U16 u16At(const U8* p) { return (U16)(p[0] | p[1] << 8); }
U32 u32At(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }
S32 s32At(const U8* p) { return (S32)u32At(p); }
// The bits are put together as an integer, low byte first, and then copied, so p needs no
// alignment and the bytes are not read through a float pointer.
float fAt(const U8* p)
{
    const U32 u = u32At(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
double dAt(const U8* p)
{
    const U64 u = (U64)u32At(p) | (U64)u32At(p + 4) << 32;
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

DamImageDir sImageAt(const U8* p)
{
    return {u32At(p), u32At(p + 4), u16At(p + 8), u16At(p + 10)};
}

FILE* pfOpen(const char* pcPath)
{
    char acHost[512];
    return std::fopen(L_ROOT_pcResolve(pcPath, acHost, sizeof acHost), "rb");
}

// Succeeds only when all n bytes arrive, so callers can treat the buffer as complete. A negative
// position is refused before the seek, and a request for zero bytes succeeds if the seek does.
bool bReadAt(FILE* f, S64 at, U8* pu8, U32 n)
{
    return at >= 0 && fseeko(f, (off_t)at, SEEK_SET) == 0 && std::fread(pu8, 1, n, f) == n;
}

// The tile holds no open file, so its path and data offset are looked up by index on each call.
// Callers add the offset to positions inside the tile and close the file themselves.
FILE* pfOpenTile(const DamTile* t, U32* pOffset)
{
    char acFile[DAM_PATH_BYTES];
    return DatasetMgr_GetTileFileInfo(t->index, acFile, pOffset) ? pfOpen(acFile) : nullptr;
}

// Closes f itself, so a caller returns this result at once and must not touch or close the file
// again.
S32 s32Refuse(FILE* f, const DamTile* t, const char* pcWhy)
{
    std::fclose(f);
    log_me("dam: tile %d refused: %s\n", t->index, pcWhy);
    return DAM_ERR_TABLES;
}

// Clearing stageCount along with the pointers makes stage indexes fail the range tests in
// DoLoadStage and DamTile_ReleaseStage, and the null pointers let this run twice.
void vReleaseStageInfo(DamTile* t)
{
    std::free(t->stages);
    std::free(t->stageStates);
    t->stages = nullptr;
    t->stageStates = nullptr;
    t->stageCount = 0;
}

// Decodes one image of the tile into out (side x side x bpp bytes) from
// encoded bytes in memory.
S32 s32Decode(const DamImageDir& dir, const U8* pu8Encoded, U8* out, S32 side, S32 bpp)
{
    // Callers must have ruled out a side of zero or less, as both do by testing the texture width,
    // because the JP2 path divides by it.
    const U32 capacity = (U32)side * (U32)side * (U32)bpp;
    if (dir.codec == DAM_CODEC_JPEG) {
        JpegMemJob job = {side, side, bpp, 0, pu8Encoded, dir.size, out, capacity, 0};
        return JpegDecompress(&job);
    }
    if (dir.codec != DAM_CODEC_JP2)
        return 0;
    // A JP2 image takes two calls: the first decodes it and reports its size, the second writes it
    // out reduced by factor.
    S32 w = 0, h = 0;
    if (Jp2_DecodeImage(pu8Encoded, dir.size, &w, &h) == 0)
        return 0;
    // Only whole power-of-two reductions of a square image of the caller's
    // component count deliver exactly side x side x bpp.
    const S32 factor = w / side;
    // With side 256, a 1024 x 1024 image gives factor 4 and passes, since 4 * 256 is 1024 and 4 &
    // 3 is 0. A width of 768 gives 3, and 3 & 2 is not 0, so it is refused. A width of 1000 also
    // gives 3, but 3 * 256 is not 1000.
    if (w != h || factor < 1 || factor * side != w || (factor & (factor - 1)) != 0 ||
        Jp2_GetComponents() != (U32)bpp) {
        // The decode has already succeeded here, so even a refusal goes through Jp2_GetImage, with
        // no destination, and each successful decode is followed by one get.
        Jp2_GetImage(nullptr, 0, 1);
        return 0;
    }
    return Jp2_GetImage(out, capacity, factor);
}

S32 s32ReadImage(DamTile* t, const DamImageDir& dir, S32 bpp, DamTexture* tex)
{
    if (dir.codec == DAM_CODEC_NONE || tex == nullptr || tex->image == nullptr || tex->bytesPerPixel != bpp ||
        tex->width <= 0 || gLoadBuffer == nullptr)
        return 0;
    U32 offset = 0;
    FILE* f = pfOpenTile(t, &offset);
    if (f == nullptr)
        return 0;
    // The size is compared before anything is read, because the encoded bytes go whole into the
    // shared load buffer. They must stay there until the decode below is done.
    if (dir.size > (U32)gLoadBufferSize || !bReadAt(f, (S64)offset + dir.offset, gLoadBuffer, dir.size)) {
        std::fclose(f);
        return 0;
    }
    std::fclose(f);
    return s32Decode(dir, gLoadBuffer, static_cast<U8*>(tex->image), tex->width, bpp);
}

S32 s32ReadComposite(DamTile* t, DamTexture* tex)
{
    if (t->heightMap.codec == DAM_CODEC_NONE || t->shading.codec == DAM_CODEC_NONE || tex == nullptr ||
        tex->image == nullptr || tex->bytesPerPixel != 3 || tex->width <= 0 || gLoadBuffer == nullptr)
        return 0;
    const U64 s = (U64)tex->width;
    // Four pieces share the load buffer: encoded height map, encoded shading, then two decoded
    // planes of s * s bytes. The sum is taken in 64 bits so that it cannot wrap. For s = 512 and
    // encoded sizes 40000 and 30000, need is 70000 + 524288 = 594288.
    const U64 need = (U64)t->heightMap.size + t->shading.size + 2 * s * s;
    if (need > (U64)gLoadBufferSize)
        return 0;
    U32 offset = 0;
    FILE* f = pfOpenTile(t, &offset);
    if (f == nullptr)
        return 0;
    U8* pu8Height = gLoadBuffer;
    U8* pu8Shading = gLoadBuffer + t->heightMap.size;
    U8* pu8HeightPlane = pu8Shading + t->shading.size;
    U8* pu8ShadingPlane = pu8HeightPlane + s * s;
    const bool read = bReadAt(f, (S64)offset + t->heightMap.offset, pu8Height, t->heightMap.size) &&
                      bReadAt(f, (S64)offset + t->shading.offset, pu8Shading, t->shading.size);
    std::fclose(f);
    if (!read || s32Decode(t->heightMap, pu8Height, pu8HeightPlane, tex->width, 1) == 0 ||
        s32Decode(t->shading, pu8Shading, pu8ShadingPlane, tex->width, 1) == 0)
        return 0;
    U8* out = static_cast<U8*>(tex->image);
    for (U64 i = 0; i < s * s; ++i) {
        const U32 g = pu8ShadingPlane[i];
        const U8* colour = gHeightColorMap + 3 * (255 - pu8HeightPlane[i]);
        // Scales the colour by (g + 1) / 256 with rounding, in integers. For colour 200, g = 255
        // gives 51200 >> 7 = 400, then 401 >> 1 = 200, unchanged; g = 127 gives 200, then 100. The
        // largest possible result is 255, so the cast loses nothing.
        for (S32 c = 0; c < 3; ++c)
            out[3 * i + c] = (U8)(((((g + 1) * colour[c]) >> 7) + 1) >> 1);
    }
    return 1;
}

} // namespace

// Reads fixed positions and checks nothing, so p must hold the full header and the range tests are
// left to DamTile_LoadDamData. Corner i starts at 56 + 12 * i, which puts corner C, index 2, at
// 80; the shading entry ends at byte 192.
void DamTile_DecodeHeader(const U8* p, DamTileHeader* h)
{
    h->minHeight = dAt(p + 40);
    h->maxHeight = dAt(p + 48);
    for (S32 i = 0; i < 4; ++i) {
        const U8* c = p + 56 + 12 * i;
        h->corners[i] = {s32At(c), s32At(c + 4), fAt(c + 8)};
    }
    h->gridSize = u16At(p + 104);
    h->levelCount = p[106];
    h->hasNormals = p[107];
    for (S32 i = 0; i < 4; ++i)
        h->cornerNormals[i] = u16At(p + 108 + 2 * i);
    h->blockCount[0] = u16At(p + 116);
    h->blockCount[1] = u16At(p + 118);
    h->blockTableOffset = s32At(p + 120);
    h->blockSize = u16At(p + 124);
    h->blockFlags = p[126];
    h->stageCount = p[127];
    h->stageTableOffset = s32At(p + 128);
    h->auxOffset = s32At(p + 132);
    h->rgb = sImageAt(p + 136);
    h->validityOffset = u32At(p + 148);
    h->validitySize = u32At(p + 152);
    h->heightMap = sImageAt(p + 156);
    h->heightMapMin = fAt(p + 168);
    h->heightMapMax = fAt(p + 172);
    h->shading = sImageAt(p + 180);
}

S32 DamTile_ReadTileHeader(const char* pcFile, U32 dataOffset, DamTileHeader* h)
{
    FILE* f = pfOpen(pcFile);
    if (f == nullptr)
        return DAM_ERR_OPEN;
    U8 rec[DAM_TILE_HEADER_BYTES];
    const bool ok = bReadAt(f, dataOffset, rec, sizeof rec);
    std::fclose(f);
    if (!ok)
        return DAM_ERR_SHORT;
    DamTile_DecodeHeader(rec, h);
    return DAM_OK;
}

// Overwrites the object without freeing anything, so it is meant for raw memory or a tile already
// destroyed. The trees point back at t, so the object must keep its address afterwards.
void DamTile_DamTile(DamTile* t, S32 index)
{
    std::memset(t, 0, sizeof *t);
    if (!DamTile_sNormalTableInited)
        vBuildNormalTable();
    t->index = index;
    t->lastUsedStage = -1;
    t->step = 8;
    // -1 marks a block without a cache record. The zero left by memset would not do, as
    // DoLoadStage takes any value from 0 up as a record index.
    for (S32 b = 0; b < DAM_MAX_BLOCKS; ++b)
        t->blockRecords[b] = -1;
    for (S32 i = 0; i < 2; ++i) {
        t->trees[i].tile = t;
        t->trees[i].number = i;
    }
}

// n counts entries, not bytes, and a smaller request leaves the buffer as it is. Growing may move
// it, so pointers taken earlier must be fetched again. With no buffer yet, n = 0 allocates nothing
// and returns 0.
S32 DamTile_ResizeNormIdxBuffer(S32 n)
{
    if (n > DamTile_sNormIdxBufferSize) {
        U16* p = static_cast<U16*>(std::realloc(DamTile_sNormIdxBuffer, (size_t)n * sizeof(U16)));
        if (p == nullptr)
            return 0; // the smaller buffer stays as it was
        DamTile_sNormIdxBuffer = p;
        DamTile_sNormIdxBufferSize = n;
    }
    return DamTile_sNormIdxBuffer != nullptr ? 1 : 0;
}

void DamTile_FreeNormIdxBuffer(void)
{
    std::free(DamTile_sNormIdxBuffer);
    DamTile_sNormIdxBuffer = nullptr;
    DamTile_sNormIdxBufferSize = 0;
}

// Frees what the tile owns, but neither the tile object itself nor the normal index buffer, which
// other tiles share.
void DamTile_Destructor(DamTile* t)
{
    DamCache_CloseBlockFile();
    vReleaseStageInfo(t);
    std::free(t->blockOffsets);
    t->blockOffsets = nullptr;
    DamTile_DiscardAllBlocks(t);
    DamTile_ReleaseValidityMap(t);
}

// Fills radii from index L down to 1, each entry being the one after it plus the current level's
// share, with b growing by the square root of 2 per level. For step 8, levelCount 3 and shift 0, b
// starts near 0.707: radii[3] = ceil(5.66) = 6, radii[2] = 6 + 8 = 14 and radii[1] = ceil(25.3) =
// 26. An L outside the table leaves all radii zero.
void DamTile_SetRadii(DamTile* t, S32 shift)
{
    float b = (float)t->step / 8.0f * 0.70710677f;
    for (S32 i = 0; i < shift; ++i)
        b = (float)(b * 0.7071067932881648);
    const S32 L = t->levelCount + shift;
    std::memset(t->radii, 0, sizeof t->radii);
    if (L < 0 || L > DAM_MAX_LEVELS)
        return;
    t->radii[L] = (S32)std::ceil(8.0f * b);
    for (S32 k = L - 1; k >= 1; --k) {
        b = (float)(b * 1.4142135381698608);
        t->radii[k] = (S32)std::ceil((float)t->radii[k + 1] + 8.0f * b);
    }
}

S32 DamTile_LoadDamData(DamTile* t, const char* pcFile, U32 dataOffset, S32 levelShift, const damFixed* fixed)
{
    FILE* f = pfOpen(pcFile);
    if (f == nullptr)
        return DAM_ERR_OPEN;
    U8 rec[DAM_TILE_HEADER_BYTES];
    if (!bReadAt(f, dataOffset, rec, sizeof rec)) {
        std::fclose(f);
        log_me("dam: tile %d: header short\n", t->index);
        return DAM_ERR_SHORT;
    }
    DamTileHeader h;
    DamTile_DecodeHeader(rec, &h);
    // gridSize - 1 is the divisor for the step below, so a one-point grid must not get past here.
    if (h.gridSize < 2 || h.gridSize > DAM_MAX_GRID)
        return s32Refuse(f, t, "grid under 2 or over 4097 points");
    // The raw count and the shifted count are both tested, since the shifted one becomes an index
    // into radii. 20 levels with shift 4 make 24 and are refused; 23 with shift -2 make 21 and
    // pass.
    if (h.levelCount > DAM_MAX_LEVELS || (S32)h.levelCount + levelShift > DAM_MAX_LEVELS ||
        (S32)h.levelCount + levelShift < 0) {
        std::fclose(f);
        log_me("dam: tile %d refused: %u levels with shift %d\n", t->index, h.levelCount, levelShift);
        return DAM_ERR_LEVELS;
    }
    const S32 total = (S32)h.blockCount[0] + h.blockCount[1];
    // One entry is kept back because the offset table holds total + 1 values: 1023 blocks need
    // 1024 offsets, which fills it exactly.
    if (total > DAM_MAX_BLOCKS - 1)
        return s32Refuse(f, t, "more than 1023 blocks");
    if (h.stageCount > DAM_MAX_STAGES)
        return s32Refuse(f, t, "more than 16 stages");
    // A block size of 0 in the cache skips this test, as there is no cache block size to compare
    // with.
    if (gBlockCache.blockSize > 0 && h.blockSize > gBlockCache.blockSize)
        return s32Refuse(f, t, "blocks larger than a cache block");
    for (const DamCorner& c : h.corners)
        if (c.x < 0 || c.y < 0 || c.x >= h.gridSize || c.y >= h.gridSize)
            return s32Refuse(f, t, "corner off the grid");

    // The tile is first written here, so a refusal by the tests above leaves it as it was.
    // Failures further down leave it partly updated.
    t->gridSize = h.gridSize;
    std::memcpy(t->bounds, fixed, 4 * sizeof(damFixed));
    t->centre[0] = (t->bounds[0] + t->bounds[2]) >> 1;
    t->centre[1] = (t->bounds[1] + t->bounds[3]) >> 1;
    // The shift drops the three fraction bits and the division is on integers, so the step comes
    // from whole units per cell. A span of 8200 is 1025 units, and over 128 cells that gives 8.
    const damFixed step = DamFix_FromFloat((float)(((t->bounds[2] - t->bounds[0]) >> 3) / (h.gridSize - 1)));
    t->minHeight = DamFix_FromFloat((float)h.minHeight);
    t->maxHeight = DamFix_FromFloat((float)h.maxHeight);
    t->middleHeight = (t->minHeight + t->maxHeight) >> 1;
    // DamTile_SetRadii reads step and levelCount from the tile, so both are stored before the
    // call.
    if (h.levelCount != t->levelCount || step != t->step) {
        t->step = step;
        t->levelCount = h.levelCount;
        DamTile_SetRadii(t, levelShift);
    }
    // Tree 0: apex A, ends B and D; tree 1: apex C, ends D and B.
    static const S32 corners[2][3] = {{0, 1, 3}, {2, 3, 1}};
    for (S32 i = 0; i < 2; ++i) {
        DamTree& tr = t->trees[i];
        tr.levelCount = h.levelCount;
        for (S32 k = 0; k < 3; ++k) {
            const DamCorner& c = h.corners[corners[i][k]];
            tr.x[k] = c.x;
            tr.y[k] = c.y;
            tr.height[k] = DamFix_FromFloat(c.height);
            tr.water[k] = 0;
            tr.normal[k] = h.cornerNormals[corners[i][k]];
        }
    }
    t->hasNormals = h.hasNormals;
    t->blockSize = h.blockSize;
    t->blockFlags = h.blockFlags;
    t->trees[0].firstBlock = 0;
    t->trees[0].blockCount = h.blockCount[0];
    t->trees[1].firstBlock = h.blockCount[0];
    t->trees[1].blockCount = h.blockCount[1];
    t->blockCount = (U16)total;
    t->rgb = h.rgb;
    t->heightMap = h.heightMap;
    t->shading = h.shading;
    t->validityOffset = h.validityOffset;
    t->validitySize = h.validitySize;
    t->heightMapMin = h.heightMapMin;
    t->heightMapMax = h.heightMapMax;

    // Reloading with the same stage count keeps the arrays and the stage states they hold. Another
    // count drops both arrays, and every new stage starts as unloaded.
    if (h.stageCount != t->stageCount) {
        vReleaseStageInfo(t);
        if (h.stageCount > 0) {
            t->stages = static_cast<DamStage*>(std::calloc(h.stageCount, sizeof(DamStage)));
            t->stageStates = static_cast<S32*>(std::calloc(h.stageCount, sizeof(S32)));
            if (t->stages == nullptr || t->stageStates == nullptr) {
                vReleaseStageInfo(t);
                std::fclose(f);
                return DAM_ERR_TABLES;
            }
            for (S32 s = 0; s < h.stageCount; ++s)
                t->stageStates[s] = DAM_STAGE_UNLOADED;
        }
        t->stageCount = h.stageCount;
    }
    if (h.stageTableOffset != 0) {
        for (S32 s = 0; s < h.stageCount; ++s) {
            U8 st[DAM_STAGE_BYTES];
            // Casting the stored offset to U32 keeps one with its top bit set a large positive
            // distance rather than a step backwards. Of each record only the words at 0, 8, 12 and
            // 20 are used.
            if (!bReadAt(f, (S64)dataOffset + (U32)h.stageTableOffset + (S64)s * DAM_STAGE_BYTES, st, sizeof st))
                return s32Refuse(f, t, "stage table short");
            DamStage& g = t->stages[s];
            g.firstBlock[0] = s32At(st);
            g.blockCount[0] = s32At(st + 8);
            g.firstBlock[1] = s32At(st + 12);
            g.blockCount[1] = s32At(st + 20);
            // The room left is found by subtraction so that no sum can overflow. With total 100, a
            // first block of 90 leaves room for 10, so a count of 20 is refused; a first block of
            // 100 passes only with count 0. DoLoadStage indexes blockRecords with these ranges and
            // does not test them again.
            for (S32 i = 0; i < 2; ++i)
                if (g.firstBlock[i] < 0 || g.blockCount[i] < 0 || g.firstBlock[i] > total ||
                    g.blockCount[i] > total - g.firstBlock[i])
                    return s32Refuse(f, t, "stage blocks outside the block table");
        }
    }
    U8 word[4];
    // With DAM_BLOCKS_FIXED the table is a single word giving the start of the block data, and no
    // offsets are stored. Otherwise the table position itself becomes blockDataStart and one
    // offset per block, plus one more, is read.
    if (h.blockFlags & DAM_BLOCKS_FIXED) {
        if (!bReadAt(f, (S64)dataOffset + (U32)h.blockTableOffset, word, 4))
            return s32Refuse(f, t, "block table short");
        t->blockDataStart = s32At(word);
    } else {
        t->blockDataStart = h.blockTableOffset;
        // Allocated at full size once, so a later load with more blocks can reuse it.
        if (t->blockOffsets == nullptr)
            t->blockOffsets = static_cast<U32*>(std::calloc(DAM_MAX_BLOCKS, sizeof(U32)));
        if (t->blockOffsets == nullptr) {
            std::fclose(f);
            return DAM_ERR_TABLES;
        }
        U8 table[4 * DAM_MAX_BLOCKS];
        if (!bReadAt(f, (S64)dataOffset + (U32)h.blockTableOffset, table, 4 * (U32)(total + 1)))
            return s32Refuse(f, t, "block table short");
        for (S32 b = 0; b <= total; ++b)
            t->blockOffsets[b] = u32At(table + 4 * b);
    }
    // Auxiliary data is optional: an unreadable count means no items, a short item ends the loop,
    // and neither makes the load fail.
    if (h.auxOffset != 0) {
        const S64 aux = (S64)dataOffset + (U32)h.auxOffset;
        U32 items = 0;
        if (bReadAt(f, aux, word, 4))
            items = u32At(word);
        for (U32 i = 0; i < items; ++i) {
            U8 item[12];
            if (!bReadAt(f, aux + 4 + (S64)i * 12, item, sizeof item))
                break;
            U8 levels[16];
            // Only items of type 1 are used; their second word locates four corner levels. If
            // several are present, the last one readable wins.
            if (u32At(item) != 1 || !bReadAt(f, (S64)dataOffset + u32At(item + 4), levels, sizeof levels))
                continue;
            damFixed w[4];
            for (S32 k = 0; k < 4; ++k)
                w[k] = s32At(levels + 4 * k) >> 1;
            // Both trees take their levels through the same corner table as their heights, so tree
            // 1 gets w[2], w[3] and w[1].
            for (S32 tr = 0; tr < 2; ++tr)
                for (S32 k = 0; k < 3; ++k)
                    t->trees[tr].water[k] = w[corners[tr][k]];
        }
    }
    std::fclose(f);
    return DAM_OK;
}

S32 DoLoadStage(S32 tileIndex, S32 stage)
{
    DamTile* t = DatasetMgr_Tile(tileIndex);
    if (t == nullptr)
        return DAM_ERR_NO_TILE;
    if (stage < 0 || stage >= t->stageCount)
        return DAM_ERR_RANGE;
    // DoLoadBlock stands in as the callback during this call. Everything after this point runs
    // through rc to the single exit, because an early return would leave the previous callback
    // unrestored.
    const DamLoadBlockCallback previous = DamTile_SetLoadBlockCallback(DoLoadBlock);
    const DamStage& g = t->stages[stage];
    S32 rc = DAM_OK;
    for (S32 i = 0; i < 2 && rc == DAM_OK; ++i)
        for (S32 b = g.firstBlock[i]; b < g.firstBlock[i] + g.blockCount[i] && rc == DAM_OK; ++b)
            if (t->blockRecords[b] < 0)
                rc = DamTile_LoadBlock(t, b);
    // Loaded only when every block is: a block still loading, or one whose
    // read failed, leaves the stage to be tried again.
    for (S32 i = 0; i < 2 && rc == DAM_OK; ++i)
        for (S32 b = g.firstBlock[i]; b < g.firstBlock[i] + g.blockCount[i] && rc == DAM_OK; ++b)
            if (t->blockRecords[b] < 0 || gBlockCache.records[t->blockRecords[b]].state != DAM_BLOCK_LOADED)
                rc = DAM_ERR_SHORT;
    if (rc == DAM_OK)
        t->stageStates[stage] = DAM_STAGE_LOADED;
    DamTile_SetLoadBlockCallback(previous);
    return rc;
}

// Changes only stage states, from the last stage down to the given one, and stops at a held stage.
// With states 3, 3, 2, 3 and stage 1, stage 3 becomes unloaded, stage 2 stops the walk and stage 1
// stays loaded, yet the result is 1.
S32 DamTile_ReleaseStage(DamTile* t, S32 stage)
{
    if (stage < 0 || stage >= t->stageCount || t->stageStates[stage] != DAM_STAGE_LOADED)
        return 0;
    S32 released = 0;
    for (S32 s = t->stageCount - 1; s >= stage; --s) {
        if (t->stageStates[s] == DAM_STAGE_HELD)
            break;
        if (t->stageStates[s] == DAM_STAGE_LOADED) {
            t->stageStates[s] = DAM_STAGE_UNLOADED;
            released = 1;
        }
    }
    return released;
}

// Counting stops at the first gap: states 3, 3, 1, 3 give 2.
S32 DamTile_LoadedStages(const DamTile* t)
{
    S32 n = 0;
    while (n < t->stageCount && t->stageStates[n] == DAM_STAGE_LOADED)
        ++n;
    return n;
}

// The result tells whether the kind is known, not whether the image exists. A known kind with no
// image returns 1 with all fields zero.
S32 DamTile_GetTextureInfo(const DamTile* t, S32 kind, DamTextureInfo* info)
{
    *info = DamTextureInfo{0, 0, 0, 0};
    switch (kind) {
    case DAM_TEX_RGB:
        if (t->rgb.codec != DAM_CODEC_NONE)
            *info = {t->rgb.side, t->rgb.side, 3, 1};
        return 1;
    case DAM_TEX_HEIGHT:
        if (t->heightMap.codec != DAM_CODEC_NONE)
            *info = {t->heightMap.side, t->heightMap.side, 1, 1};
        return 1;
    case DAM_TEX_SHADING:
        if (t->shading.codec != DAM_CODEC_NONE)
            *info = {t->shading.side, t->shading.side, 1, 1};
        return 1;
    case DAM_TEX_COMPOSITE:
        if (t->heightMap.codec != DAM_CODEC_NONE && t->shading.codec != DAM_CODEC_NONE)
            *info = {t->heightMap.side, t->heightMap.side, 3, 1};
        return 1;
    default:
        return 0;
    }
}

S32 DamTile_ReadTexture(DamTile* t, S32 kind, DamTexture* tex)
{
    switch (kind) {
    case DAM_TEX_RGB: return s32ReadImage(t, t->rgb, 3, tex);
    case DAM_TEX_HEIGHT: return s32ReadImage(t, t->heightMap, 1, tex);
    case DAM_TEX_SHADING: return s32ReadImage(t, t->shading, 1, tex);
    case DAM_TEX_COMPOSITE: return s32ReadComposite(t, tex);
    default: return 0;
    }
}

// Rounds up to whole bytes: a grid of 4 points has 9 cells and needs 2 bytes, one of 129 points
// has 16384 cells and needs 2048.
U32 DamTile_ValidityMapBytes(const DamTile* t)
{
    const U32 cells = t->gridSize > 0 ? (U32)t->gridSize - 1 : 0;
    return (cells * cells + 7) / 8;
}

S32 DamTile_LoadValidityMap(DamTile* t)
{
    if (t->validityOffset == 0 || t->validityMap != nullptr)
        return DAM_OK;
    const U32 bytes = DamTile_ValidityMapBytes(t);
    // At least one byte is requested because calloc may return null for zero bytes, which would
    // look like a failure. Zero filling makes bits that the inflate does not write read as
    // invalid.
    t->validityMap = static_cast<U8*>(std::calloc(bytes > 0 ? bytes : 1, 1));
    if (t->validityMap == nullptr)
        return DAM_ERR_TABLES;
    if (t->validitySize > DAM_MAX_VALMAP_BYTES) {
        log_me("dam: tile %d: validity map of %u bytes, at most %d\n", t->index, t->validitySize,
               DAM_MAX_VALMAP_BYTES);
        // Every failure path releases the map again. A pointer left behind would make the next
        // call report success with an empty map.
        DamTile_ReleaseValidityMap(t);
        return DAM_ERR_MAP_SIZE;
    }
    U32 offset = 0;
    FILE* f = pfOpenTile(t, &offset);
    if (f == nullptr) {
        DamTile_ReleaseValidityMap(t);
        return DAM_ERR_OPEN;
    }
    const bool read = bReadAt(f, (S64)offset + t->validityOffset, sBufferValMap, t->validitySize);
    std::fclose(f);
    U32 room = bytes;
    if (!read || Zipper_DecodeData(sBufferValMap, t->validitySize, t->validityMap, &room) != 0) {
        log_me("dam: tile %d: validity map does not inflate\n", t->index);
        DamTile_ReleaseValidityMap(t);
        return DAM_ERR_LEVELS;
    }
    return DAM_OK;
}

// A tile without a map accepts any coordinates, even off the grid, while a map that cannot be
// loaded makes every point invalid.
S32 DamTile_IsValidPoint(DamTile* t, S32 x, S32 y)
{
    if (t->validityOffset == 0)
        return 1;
    if (DamTile_LoadValidityMap(t) != DAM_OK)
        return 0;
    const S32 cells = (S32)t->gridSize - 1;
    if (x < 0 || y < 0 || x >= cells || y >= cells)
        return 0;
    // With 128 cells a side, x = 3 and y = 2 give bit 259: byte 32, and a shift of 7 - 3 = 4.
    const U32 bit = (U32)x + (U32)y * (U32)cells;
    return (t->validityMap[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// The texture must match the cell grid exactly, one less than gridSize each way. Each cell sets
// all its bytes to 0xFF or 0.
S32 DamTile_GetValidityMap(DamTile* t, DamTexture* tex)
{
    const S32 cells = (S32)t->gridSize - 1;
    if (t->validityOffset == 0 || tex == nullptr || tex->image == nullptr || tex->width != cells ||
        tex->height != cells || tex->bytesPerPixel < 1 || tex->bytesPerPixel > 3 ||
        DamTile_LoadValidityMap(t) != DAM_OK)
        return 0;
    U8* out = static_cast<U8*>(tex->image);
    for (S32 y = 0; y < cells; ++y)
        for (S32 x = 0; x < cells; ++x) {
            const U32 bit = (U32)x + (U32)y * (U32)cells;
            const U8 v = ((t->validityMap[bit >> 3] >> (7 - (bit & 7))) & 1) ? 0xFF : 0;
            std::memset(out + (size_t)bit * tex->bytesPerPixel, v, (size_t)tex->bytesPerPixel);
        }
    return 1;
}

void DamTile_ReleaseValidityMap(DamTile* t)
{
    std::free(t->validityMap);
    t->validityMap = nullptr;
}

// Equal limits count as no range, and then the outputs are left untouched.
S32 DamTile_GetHMapMinMax(const DamTile* t, float* pMin, float* pMax)
{
    if (t->heightMap.codec == DAM_CODEC_NONE || t->heightMapMin == t->heightMapMax)
        return 0;
    *pMin = t->heightMapMin;
    *pMax = t->heightMapMax;
    return 1;
}
