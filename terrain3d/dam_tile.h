// The tile file and the tile object.
//
// A tile is a square terrain patch stored as two bintrees (tree 0 with apex
// A and hypotenuse B-D, tree 1 with apex C and hypotenuse D-B) whose nodes
// are cut into blocks. The tile data, at the tile's data offset in its
// file, starts with a 192-byte header; every offset inside it is relative to
// the data offset. After the header come the stage table (28-byte records),
// the block table, auxiliary items (corner water levels), a zlib validity
// map and up to three encoded images: an RGB photo, a height map and a
// shading map, each JPEG or JPEG 2000.
//
// A tile beyond the object's tables is refused with a log line: more than
// 1023 blocks, more than 16 stages, a level count (plus the dataset's level
// shift) above 23, stage ranges outside the blocks, a grid under 2 points or
// over 4097, a block size above the cache's block, corners off the grid.
//
// Stage states: 1 not loaded, 2 held (never entered by the library; a held
// stage keeps its tile through close and release), 3 loaded. A stage is
// loaded only when every one of its blocks is.
#pragma once

#include "terrain3d/dam_types.h"

#include <cstdio>

constexpr S32 DAM_TILE_HEADER_BYTES = 192;
constexpr S32 DAM_MAX_BLOCKS = 1024;
constexpr S32 DAM_MAX_LEVELS = 23;
constexpr S32 DAM_MAX_STAGES = 16;
constexpr S32 DAM_STAGE_BYTES = 28;
constexpr S32 DAM_MAX_VALMAP_BYTES = 32768;
// 23 levels of bintree reach 2^12 cells a side.
constexpr S32 DAM_MAX_GRID = 4097;

enum { DAM_STAGE_UNLOADED = 1, DAM_STAGE_HELD = 2, DAM_STAGE_LOADED = 3 };
enum { DAM_BLOCKS_FIXED = 1, DAM_BLOCKS_ZLIB = 2 };

typedef struct tag_DamCorner {
    S32 x, y;
    float height;
} DamCorner;

typedef struct tag_DamImageDir {
    U32 offset;
    U32 size;
    U16 side;
    U16 codec;
} DamImageDir;

// The 192-byte tile header, field by field.
typedef struct tag_DamTileHeader {
    double minHeight, maxHeight;
    DamCorner corners[4]; // A, B, C, D
    U16 gridSize;
    U8 levelCount;
    U8 hasNormals;
    U16 cornerNormals[4];
    U16 blockCount[2];
    S32 blockTableOffset;
    U16 blockSize;
    U8 blockFlags;
    U8 stageCount;
    S32 stageTableOffset;
    S32 auxOffset;
    DamImageDir rgb;
    U32 validityOffset;
    U32 validitySize;
    DamImageDir heightMap;
    float heightMapMin, heightMapMax;
    DamImageDir shading;
} DamTileHeader;

typedef struct tag_DamStage {
    S32 firstBlock[2];
    S32 blockCount[2];
} DamStage;

// A root triangle: apex and hypotenuse ends in grid cells, with heights,
// water levels and normal indices.
typedef struct tag_DamTree {
    struct tag_DamTile* tile;
    S32 number;
    U16 levelCount;
    S32 firstBlock;
    S32 blockCount;
    S32 x[3], y[3];     // apex, end 1, end 2
    damFixed height[3];
    damFixed water[3];
    U16 normal[3];
} DamTree;

typedef struct tag_DamTile {
    S32 index;
    U16 gridSize;
    U16 levelCount;
    S32 hasNormals;
    damFixed bounds[4];
    damFixed step;
    damFixed minHeight, maxHeight;
    damFixed centre[2];
    damFixed middleHeight;
    DamTree trees[2];
    DamStage* stages;
    S32* stageStates;
    U16 stageCount;
    S16 lastUsedStage;
    S32 loadedBlocks;
    S32 blockDataStart;
    U32* blockOffsets;
    U8 blockFlags;
    U16 blockSize;
    U16 blockCount;
    S16 blockRecords[DAM_MAX_BLOCKS];
    U8* validityMap;
    S32 radii[DAM_MAX_LEVELS + 1];
    S32 callerHandle;
    DamImageDir rgb, heightMap, shading;
    U32 validityOffset, validitySize;
    float heightMapMin, heightMapMax;
} DamTile;

// Unit normals of the 65536 normal indices shared by every tile, built when
// the first tile object is made: index k = azimuth x 128 + polar, both in
// steps of 2 pi / 512, normal (cos a sin p, sin a sin p, cos p).
extern float DamTile_sNormTable[65536][3];
// The shared buffer of 16-bit normal indices, grown on demand: 1 when it
// holds at least n entries.
extern U16* DamTile_sNormIdxBuffer;
extern S32 DamTile_sNormIdxBufferSize;
S32 DamTile_ResizeNormIdxBuffer(S32 n);
void DamTile_FreeNormIdxBuffer(void);

// The 256 colours of the height-coloured shading, triplet 255 - h for
// height value h.
extern U8 gHeightColorMap[768];

// Decodes a tile header from its 192 bytes.
void DamTile_DecodeHeader(const U8* pu8, DamTileHeader* h);
// Reads the header at the data offset of a unit path: 0, or -2.
S32 DamTile_ReadTileHeader(const char* pcFile, U32 dataOffset, DamTileHeader* h);

void DamTile_DamTile(DamTile* tile, S32 index);
void DamTile_Destructor(DamTile* tile);
// fixedBounds: minimum x, minimum y, maximum x, maximum y, minimum and
// maximum height. 0, or a negative error (the tile is then not usable).
S32 DamTile_LoadDamData(DamTile* tile, const char* pcFile, U32 dataOffset, S32 levelShift,
                        const damFixed* fixedBounds);
void DamTile_SetRadii(DamTile* tile, S32 levelShift);

S32 DoLoadStage(S32 tileIndex, S32 stage);
S32 DamTile_ReleaseStage(DamTile* tile, S32 stage);
// Leading stages in state loaded.
S32 DamTile_LoadedStages(const DamTile* tile);

S32 DamTile_GetTextureInfo(const DamTile* tile, S32 kind, DamTextureInfo* info);
S32 DamTile_ReadTexture(DamTile* tile, S32 kind, DamTexture* texture);

// Validity map: (n - 1)^2 bits, rows one after the other, most significant
// bit first; a set bit marks a valid point.
U32 DamTile_ValidityMapBytes(const DamTile* tile);
S32 DamTile_LoadValidityMap(DamTile* tile);
S32 DamTile_IsValidPoint(DamTile* tile, S32 x, S32 y);
S32 DamTile_GetValidityMap(DamTile* tile, DamTexture* texture);
void DamTile_ReleaseValidityMap(DamTile* tile);
S32 DamTile_GetHMapMinMax(const DamTile* tile, float* pMin, float* pMax);
