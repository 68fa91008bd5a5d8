// The dataset header file and the dataset manager.
//
// A 3D terrain dataset is a header file (112-byte record at offset 0, then a
// tile table of 80-byte records, a tile-location table of 8-byte records
// and a supertile table of 64-byte records, each at the offset the header
// gives) and tile files beside it: one ".dam" file per tile, or ".tdm" files
// each holding the tiles of one supertile. One dataset is open at a time.
//
// A header is accepted when its version begins with "DNV" and is not below
// "DNV200a0". A file beyond the manager's tables is refused with a log
// line: more than 16383 tiles or 4096 supertiles, a short table, a tile name
// without its terminator, a supertile whose tiles or a location whose
// supertile lie outside the tables.
#pragma once

#include "terrain3d/dam_tile.h"
#include "terrain3d/dam_types.h"

constexpr S32 DAM_HEADER_BYTES = 112;
constexpr S32 DAM_TILE_ENTRY_BYTES = 80;
constexpr S32 DAM_LOCATION_BYTES = 8;
constexpr S32 DAM_SUPERTILE_BYTES = 64;
constexpr S32 DAM_MAX_TILES = 16383;
constexpr S32 DAM_MAX_SUPERTILES = 4096;
constexpr S32 DAM_PATH_BYTES = 260;

typedef struct tag_DamHeader {
    U8 reserved[8];
    double minX, minY, maxX, maxY;
    char version[8];
    double originX, originY;
    float minHeight, maxHeight;
    double resolution;
    S32 tileCount;
    U16 format[2];
    U16 supertileColumns, supertileRows;
    S32 tileTableOffset, locationOffset, supertileOffset;
} DamHeader;

typedef struct tag_DamTileEntry {
    char name[16];
    double minX, minY, maxX, maxY;
    float minHeight, maxHeight;
    double step;
    U16 gridSize;
    U16 stageCount;
    U32 dataSize;
} DamTileEntry;

typedef struct tag_DamFixedBounds {
    damFixed minX, minY, maxX, maxY, minHeight, maxHeight;
    U8 set;
} DamFixedBounds;

typedef struct tag_DamTileLocation {
    U16 supertile;
    U32 offset;
} DamTileLocation;

typedef struct tag_DamSupertile {
    double minX, minY, maxX, maxY;
    char name[8];
    float minHeight, maxHeight;
    U16 firstLow;
    U16 tileCount;
    S32 firstBase;
} DamSupertile;

typedef struct tag_DamRect {
    double west, south, east, north;
} DamRect;

typedef struct tag_DatasetMgr {
    S32 open;
    char dataPath[DAM_PATH_BYTES];
    S32 tileCount;
    DamTileEntry tiles[DAM_MAX_TILES];
    DamFixedBounds tileFixed[DAM_MAX_TILES + 1];
    DamTile* tileObjects[DAM_MAX_TILES + 1];
    S32 loadedCount;
    DamHeader header;
    damFixed originFixed[2];
    DamTileLocation locations[DAM_MAX_TILES + 1];
    DamSupertile supertiles[DAM_MAX_SUPERTILES];
    DamFixedBounds supertileFixed[DAM_MAX_SUPERTILES];
    S32 supertileCount;
} DatasetMgr;

extern DatasetMgr gDatasetMgr;
extern char gDatasetFileName[DAM_PATH_BYTES];

// Decodes a 112-byte header; true when it is a dataset header whose
// bounds, origin, heights and resolution are all finite numbers.
bool DatasetMgr_DecodeHeader(const U8* pu8, DamHeader* h);

void DatasetMgr_DatasetMgr(void);
void DatasetMgr_Destructor(void);
// Opens the header file at a unit path: 1, or 0.
S32 DatasetMgr_OpenDataset(const char* pcPath);
void DatasetMgr_CloseDataset(void);
// The header's first 40 bytes (8 unused, the four absolute bounds) of a
// dataset header file without opening it: 1, or 0.
S32 DatasetMgr_ReadDatasetBounds(const char* pcPath, DamHeader* h);

// The folder prefix of the tile files (at most 259 characters).
void DatasetMgr_SetDataPath(const char* pcPath);

// A tile index for a dataset-relative position, or -1.
S32 DatasetMgr_FindTileByPos(double x, double y);
// Tiles overlapping a rectangle (mode 0 absolute, 1 relative; else -1).
S32 DatasetMgr_GetTilesInRect(const DamRect* rect, S32 mode, S32* indices, S32 maxCount);
// The tile's file (a unit path of DAM_PATH_BYTES) and its data offset.
S32 DatasetMgr_GetTileFileInfo(S32 n, char* pcFile, U32* pOffset);
S32 DatasetMgr_GetTileSuperTileId(S32 n);
// 1 when the tile is loaded (or was), 0 for a bad index or a failed load.
S32 DatasetMgr_LoadTile(S32 n);
// 1 when released or not loaded; 0 when a held stage keeps it.
S32 DatasetMgr_ReleaseTile(S32 n);
void DatasetMgr_ReleaseAllTileInfo(void);
S32 DatasetMgr_LoadTileStage(S32 n, S32 stage);
S32 DatasetMgr_ReleaseTileStage(S32 n, S32 stage);
// The loaded tile object, or null.
DamTile* DatasetMgr_Tile(S32 n);
