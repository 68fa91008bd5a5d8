// STAND-IN of the 3D dataset library (the 3D terrain and aerial-photo
// chart data subsystem) until that subsystem is built; delete it then. It
// keeps the library's calls and forms (extents and origin as doubles,
// fixed values of three fraction bits, position modes 0 absolute and 1
// dataset-relative) over one scripted dataset.
//
// The dataset: a header file whose first line reads
//   DDS-STANDIN west south east north
// (absolute Mercator metres). Its origin is the south-west corner; its
// tiles are squares of 2048 m in rows from the origin, flat water (height
// 0) in even columns and land sloping up eastwards from 0 to 128 m in odd
// columns. Each tile has a 512 x 512 height map (height class 128 + the
// height, water 64) and shade map (brighter on the slopes), no photo, and a
// mesh of 8 x 8 quads. Any other file is not a dataset.
//
// Like the library, it has no lock: every call comes from the 3D chart
// task's thread (the tests' state readout aside).
#pragma once

#include "kernel/l_types.h"

typedef S32 damFixed;

typedef struct tag_IPoint3d {
    damFixed x, y, z;
} IPoint3d;

typedef struct tag_DamRect {
    double west, south, east, north;
} DamRect;

typedef struct tag_DamTextureInfo {
    S32 width, height, bytesPerPixel, present;
} DamTextureInfo;

typedef struct tag_DamTexture {
    S32 id;
    S32 width, height;
    void* image;
    S32 bytesPerPixel;
} DamTexture;

constexpr S32 DAM_STANDIN_TILE_METRES = 2048;
constexpr S32 DAM_STANDIN_MAP_SIZE = 512;
constexpr S32 DAM_STANDIN_GRID = 8; // quads per tile side

int InitDamLib(int loadBufferSize, void* loadBuffer, int blockCount, int blockSize, void* blockMemory);
void ShutDownDamLib(void);

int OpenDataset(const char* path);
void CloseDataset(void);
int ReadDatasetExtents(const char* path, DamRect* rect);
void GetDatasetOrigin(double* x, double* y);
void SetDataPath(const char* path);
void GetDataPath(char* buffer); // 260 bytes

int GetTilesInRect(const DamRect* rect, int mode, int* indices, int maxCount);
int GetTileByPos(double x, double y, int mode);
int GetTileExtents(int n, DamRect* rect);
int LoadTile(int n);
// The library's tile release, which the 3D display calls through its
// releaser (the display's own default is its stand-in of the same call).
int DAM_STANDIN_ReleaseTile(int n);
void BeginNewRefinement(void);
int RefineTileMesh_Fix(int n, IPoint3d* vertices, int* waterDepths, S32* textureCoordinates, int maxVertices);
int GetZValue(double x, double y, int mode, int* height, int* waterDepth, int* tile);

void SetCameraPos(float x, float y, float z);
void SetCameraViewDirection(float x, float y, float z);
void SetScreenError(float pixels);
void SetFieldOfViewParams(float horizontalDegrees, float verticalDegrees, int screenWidth);
void SetVerticalExageration(float factor);

int GetTextureInfo(int n, int kind, DamTextureInfo* info);
int ReadTexture(int n, int kind, DamTexture* texture);
int OpenTextureLinkFile(const char* path);
void CloseTextureLinkFile(void);
int GetTextureLink(int n, int resolution, char* name, int* left, int* top, int* width, int* height);

// What the stand-in holds, for tests.
typedef struct tag_DAM_STANDIN_STATE {
    BOOLEAN bInitialized;
    BOOLEAN bOpen;
    BOOLEAN bTextureLinksOpen;
    S32 nTiles;
    S32 nLoadedTiles;
    U32 u32Loads;       // LoadTile calls that loaded a tile
    U32 u32Refinements; // BeginNewRefinement calls
    char acDataPath[260];
} DAM_STANDIN_STATE;
DAM_STANDIN_STATE DAM_STANDIN_tState(void);
// Writes a dataset header of the stand-in's form; false when it cannot.
BOOLEAN DAM_STANDIN_bWriteHeader(const char* path, double west, double south, double east, double north);
