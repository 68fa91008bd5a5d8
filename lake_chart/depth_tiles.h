// Depth image tiles: each cell of a grid level is one 8-bit image whose
// pixels are depth codes, stored in the level's tile files
// ("<prefix><grid id><letter>.bin") as LZO1X-compressed byte-run code and
// found through the file's index tree. This module reads and decodes
// them, scans the tiles of a render image one by one, keeps the five most
// recently used decoded tiles, and paints marks into a tile's pixels.
//
// Tile file (little-endian), from the end backwards: the card trailer,
// then a 24-byte head {W, H, index block size, index levels, root block
// offset, reserved}. An index block holds size + 1 entries {cell id,
// offset}; a leaf is a run of records {cell id, length, data} ended by a
// head with a negative length.
#pragma once

#include "lake_chart/dorrim_to_quellmar_image.h"

#include <cstdio>

constexpr int CL_TILE_HEAD_BYTES = 24;
constexpr int CL_TILE_INDEX_ENTRIES = 65; // per block, at most
constexpr int CL_TILE_MAX_SIDE = 1024;
constexpr int CL_BMP_HEAD_BYTES = 54;
constexpr int CL_BMP_PALETTE_BYTES = 1024;
constexpr int CL_TILE_BUFFER_SLOTS = 5;

// The contour-following state (its own module marks the tiles it sees).
typedef struct StevrinState StevrinState;

// One decoded tile, a single lake-chart heap block: these fields, then
// the decoded BMP image (54-byte head, 1024-byte palette, W x H pixels,
// rows from the south edge upwards).
typedef struct {
    S32 width, height;
    S32 srcX, srcY, srcW, srcH; // the draw's source rectangle
    S32 screenX, screenY, screenW, screenH;
    S32 cellId, level;
    U8 subFileId;
    S32 stamp; // use stamp of the five-slot buffer
    S32 bounds[4];   // world west, south, east, north
    S32 bounds64[4]; // the same x 64
    S32 scanX, scanY;
    S32 entriesInUse, spare1, spare2;
    U8* pixels;
    U8 palette[CL_BMP_PALETTE_BYTES]; // RGBQUAD entries
} DepthImageTile;

// The heap block a tile of W x H pixels takes, and the image area in it.
U32 DepthTileBytes(int width, int height);
U32 DepthTileImageBytes(int width, int height);
U8* DepthTileImage(DepthImageTile* tile);
CL_TILE_GEOMETRY DepthTileGeometry(const DepthImageTile* tile);

// The head of the tile file being scanned.
typedef struct {
    S32 width, height, blockSize, levels, root, reserved;
} TILE_FILE_HEADER;

// Render scan state.
extern FILE* FidIndex;
extern TILE_FILE_HEADER FileHeader;
extern U8 currentSubFileID;
extern S32 LevUsed;
extern S32 lastLevel;

// Display flags stored by the pass set-up (read by the palette conversion).
extern int ShowContourLines, ShowDepthColors, HighlightDepth, HighlightDepthRange;

// The byte-run decoder: bytes written, 0 when the output would pass outSize
// or a group is cut short by the end of the input.
int DeCompressByteArray(const U8* in, int inLength, U8* out, int outSize);
int InitLZO(void);
extern int LZOerror;
extern S32 totdecomptime; // decoding time of the render, in debug mode
// LZO1X alone: the decompressed length, 0 on failure.
int DecompressBinaryRecord(U8* out, int size, const U8* data, int length);
// LZO1X then the byte-run code into out (size bytes): 1 or 0.
int DecompressTile(U8* out, int size, const U8* data, int length);

int GetDORRIMImageInit(int width, int height, S32 centreX, S32 centreY, double metersPerPixel, int level,
                       U8 subFileId, int unused, int depthColours, int contourLines, int highlightDepth,
                       int highlightRange, CL_POINT* pScan);
DepthImageTile* GetDORRIMImageTile(CL_POINT* pScan, int level, StevrinState* state, int* pStatus);
// The scan's next tile, to be read for its pixels only: while tile files
// are held it may be a kept decoding (*pOwned null); else it is a new
// tile, also in *pOwned, for the caller to free.
const DepthImageTile* ReadDORRIMImageTile(CL_POINT* pScan, int level, int* pStatus, DepthImageTile** pOwned);
void GetDORRIMImageTerminate(void);
DepthImageTile* GetDORRIMImageTileFromScaleAndID(int level, int cellId, StevrinState* state, int* pStatus,
                                                 int useBuffer);
// The cell's tile as the file has it, to be read only. While tile files
// are held it may be the kept decoding itself (*pOwned null); else it is a
// new tile, also in *pOwned, for the caller to free.
const DepthImageTile* ReadDORRIMImageTileFromScaleAndID(int level, int cellId, int* pStatus,
                                                        DepthImageTile** pOwned);
// While held, the tile file of the last tile by id stays open for the
// next, and the tiles decoded from the held files are kept for the next
// look-up. Holds nest: a non-zero call takes one, a zero call lets one go,
// and letting the last go closes the files and drops the decodings.
// Renders with a contour state hold.
void HoldTileFiles(int hold);
void FreeDepthImageTile(DepthImageTile* tile);

// Five-slot buffer of decoded tiles.
extern DepthImageTile* pDORRIMTileBuffer[CL_TILE_BUFFER_SLOTS];
extern S32 lastUse;
DepthImageTile* GetTileFromBuffer(int level, int cellId);
void AddTileToBuffer(DepthImageTile* tile);
void ClearStevrinTileBuffer(void);

// The image tile buffer: heap memory only; nothing is stored in it.
void AllocateImageTileBuffer(int count);
void ClearImageTileBuffer(void);
void SetDORRIMImageMode(int mode);
void AddImageTileToBuffer(DepthImageTile* tile);
DepthImageTile* GetImageTileFromBuffer(int level, int cellId);
void AddCTextTileToBuffer(void* tile);
void* GetCTextTileFromBuffer(int cellId);

void SetWidePoint(U8* pixels, int x, int y, U8 value, int halfWidth, const DepthImageTile* tile);
int IsPixelValue(int x, int y, U8 value, const DepthImageTile* tile);

// Contour following's steps (stevrin_trace.cpp): the render runs one before
// it loads a tile (1: a pick or trace ran, the image bounds are to be set
// again), and the tile loader marks each tile it decodes for a state.
int ProcessStevrinCommand(StevrinState* state, double renderMetresPerPixel);
void ProcessStevrinCrossingPoints(StevrinState* state, DepthImageTile* tile);

// Test-only: closes the tile file and forgets the buffers and scan state.
void DepthTilesTestReset(void);
