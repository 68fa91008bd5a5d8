// The TPG tiled-image container: a 52-byte header, a table of tiles and one
// JPEG stream per tile, all tiles sharing one JPEG prefix kept once in the
// file. A region of the photo is decoded tile by tile, at full resolution
// or scaled by the JPEG decoder (1/2, 1/4, 1/8), into a 24-bit image.
//
// Header (little-endian 32-bit values): 0 magic "TPG100a0" (a later version
// of the same layout compares higher), 8 tile size T, 12 and 16 unused,
// 20 width, 24 height, 28 tiles across, 32 tiles down, 36 table offset,
// 40 prefix offset (0: the standard prefix), 44 prefix size (0: none),
// 48 metadata offset (0: none). Table entries are six values in row order:
// left, top, width, height, data offset, data size (0: an empty tile).
//
// Everything read from a file is checked before it is used: the grid must
// be the one the image and T give, each tile must lie in the image and in
// its grid cell, its data in the file and, with the prefix, in the
// compressed-tile buffer. Sizes that no heap partition serves are refused
// (-1) rather than sent to the allocator's fatal path. One file is open at
// a time (gTpgDecomp); the toolkit's callers hold its mutex.
#pragma once

#include "image_codecs/itl_image.h"
#include "kernel/l_types.h"

#include <cstdio>

constexpr S32 TPG_HEADER_BYTES = 52;
constexpr S32 TPG_ENTRY_BYTES = 24;
constexpr char TPG_MAGIC[] = "TPG100a0";

// Codes of the container library.
constexpr S32 TPG_OK = 0;
constexpr S32 TPG_ERR_MEMORY = -1;
constexpr S32 TPG_ERR_OPEN = -2;
constexpr S32 TPG_ERR_NO_FILE = -6;
constexpr S32 TPG_ERR_BAD_RECT = -8;
constexpr S32 TPG_ERR_NOT_TPG = -9; // magic, or a header that does not hold together
constexpr S32 TPG_ERR_DECODE = -20;
constexpr S32 TPG_ERR_READ = -26;

// The ten bytes the standard prefix starts with: start of image and the
// start of a JFIF segment of length 16.
extern const U8 gCommonHeader[10];

typedef struct tag_TpgTile {
    S32 left, top, width, height;
    S32 dataOffset;
    S32 dataSize; // 0: the tile holds no data
} TpgTile;

typedef struct tag_TpgDecomp {
    FILE* file;
    long fileSize;
    S32 width, height;
    S32 tilesAcross, tilesDown;
    S32 tileSize;
    TpgTile* table;
    U8* tileBuffer; // prefix + one tile's data
    U32 tileBufferSize;
    S32 prefixSize;
    U8* prefix;
    S32 base;
} TpgDecomp;

extern TpgDecomp gTpgDecomp;

// The toolkit's view of an open file.
typedef struct tag_TpgInfo {
    S32 width, height, depth;
    S32 tileSize, tilesAcross, tilesDown;
} TpgInfo;

// ---- JPEG in memory ----

// Nine fields: image size and components, quality (compression), input,
// output and the size written (compression).
typedef struct tag_JpegMemJob {
    S32 width;
    S32 height;
    S32 components;
    S32 quality;
    const U8* input;
    U32 inputSize;
    U8* output;
    U32 outputCapacity;
    U32 outputSize;
} JpegMemJob;

// 1 when decoded; the job's width and height become the decoded size
// (libjpeg rounds a scaled size up). The stream's components must equal the
// job's and the decoded rows must fit the output's capacity. A libjpeg
// error ends the decode with a log line and 0.
S32 TJpegDecompressScale(JpegMemJob* pJob, S32 scaleNum, S32 scaleDenom);
// The same at full size; the stream's size must also equal the job's.
S32 TJpegDecompress(JpegMemJob* pJob);
// Width, height and components from the stream's header; 0 when unreadable.
S32 TJpegGetInfo(JpegMemJob* pJob);
// Compresses width x height pixels (3 components RGB, else grey) into the
// output: optimised Huffman codes, floating-point DCT, baseline quality.
// 0 when the stream does not fit.
S32 TJpegCompress(JpegMemJob* pJob);

// ---- The container ----

S32 Tpg_Decompress_Start(TpgDecomp* pDecomp);
S32 Tpg_Decompress_End(TpgDecomp* pDecomp);
// One tile at 1/scale into pixels (capacity bytes); *pbData 0 for an empty
// tile, which leaves the pixels untouched. *pWidth, *pHeight: the decoded
// size (may be null).
S32 Tpg_DecodeTile(TpgDecomp* pDecomp, S32 column, S32 row, U8* pixels, U32 capacity, S32 scale, S32* pbData,
                   S32* pWidth, S32* pHeight);
S32 Tpg_GetTileRect(const TpgDecomp* pDecomp, S32 column, S32 row, ItlRect* pRect);
// The full-resolution rect at 1/scale into the 24-bit image, whose size must
// be the rect's divided by scale; *pbData: some tile in it held data.
S32 Tpg_DecodeRegion(TpgDecomp* pDecomp, const ItlRect* pRect, ItlImage* pImage, S32 scale, S32* pbData);
S32 Tpg_TileContainsData(const TpgDecomp* pDecomp, S32 column, S32 row);
S32 Tpg_GetImageInfo(const char* pcPath, S32* pWidth, S32* pHeight, S32* pTileSize);

// ---- The reader the toolkit uses: 1 success, 0 failure ----

S32 TpgOpen(const char* pcPath); // a unit path
S32 TpgClose(void);
S32 TpgGetInfo(TpgInfo* pInfo);
S32 TpgDecompress(ItlImage* pImage, const ItlRect* pRect, S32 scale, S32* pbData);

S32 iitReadLong(const U8** ppCursor);
// A heap block for a size given by a file: null (never the allocator's
// fatal path) when no partition serves it.
void* TPG_pvAllocChecked(U64 u64Size);
