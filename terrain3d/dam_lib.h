// The 3D dataset library's interface: plain functions over the library's
// singletons (dataset manager, camera, block cache, load buffer, texture
// links). No lock: every call comes from the 3D chart task's thread, the 3D
// display's tile release included.
//
// Position modes: 0 absolute, 1 dataset-relative, 3 3D-world (GetZValue
// only). Fixed values are lengths and heights times 8.
#pragma once

#include "terrain3d/dam_cache.h"
#include "terrain3d/dam_camera.h"
#include "terrain3d/dam_dataset.h"
#include "terrain3d/dam_mesh.h"
#include "terrain3d/dam_types.h"

// Declares the plain calls through which a caller sets up the library, opens a dataset, places the
// camera, and loads and refines tiles. A tile is named by an integer n, and lists, meshes and
// heights come back through memory the caller supplies, with maxCount or maxVertices bounding the
// array calls. Camera and screen error are set by calls of their own rather than passed to the
// refinement calls, so they must be in place before a tile is refined. Several queries come in
// pairs, a plain one in floating point and a _Fix one in fixed values.
enum ETileStatus { eTileUnknown = -1, eTileUnloaded = 0, eTileLoaded = 1 };

extern S32 gDamLibInitialized;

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
int ReleaseTile(int n);
void BeginNewRefinement(void);
// maxVertices counts vertices, not triangles, and each triangle takes three unshared ones. The
// mesh walk stops once three or fewer places are left, so a buffer meant for two triangles needs 7
// places, not 6.
int RefineTileMesh_Fix(int n, IPoint3d* vertices, int* waterDepths, S32* textureCoordinates, int maxVertices);
int GetZValue(double x, double y, int mode, int* height, int* waterDepth, int* tile);

void SetCameraPos(float x, float y, float z);
void SetCameraViewDirection(float x, float y, float z);
// A camera screen error of zero makes the mesh walk refine to full detail, with no culling and no
// distance test; a larger positive one lets it stop at coarser triangles.
void SetScreenError(float pixels);
void SetFieldOfViewParams(float horizontalDegrees, float verticalDegrees, int screenWidth);
void SetVerticalExageration(float factor);

int GetTextureInfo(int n, int kind, DamTextureInfo* info);
int ReadTexture(int n, int kind, DamTexture* texture);
int OpenTextureLinkFile(const char* path);
void CloseTextureLinkFile(void);
int GetTextureLink(int n, int resolution, char* name, int* left, int* top, int* width, int* height);

// The wrappers over the same singletons.
int DatasetIsOpen(void);
int GetDatasetFormatInfo(int kind);
void GetDatasetExtents(DamRect* rect);
void GetDatasetMinMaxZ(double* min, double* max);
double GetDatasetResolution(void);
int GetDatasetTileNum(void);
int GetTileNum(void);
int GetTilesInViewFrustum(float error, int* indices, int maxCount);
int TileIsInViewFrustum(int n, float error);
void WorldToDataset(double* x, double* y);
void DatasetToWorld(double* x, double* y);
void DatasetToW3D(double* x, double* y);
void W3DToDataset(double* x, double* y);
void WorldToW3D(double* x, double* y);
void W3DToWorld(double* x, double* y);
int GetTileStatus(int n);
int GetTileExtents_Fix(int n, damFixed* rect);
int GetTileMinMaxZ(int n, double* min, double* max);
// With heights in eighths, a lowest point of 12.5 is given as 100.
int GetTileMinMaxZ_Fix(int n, damFixed* min, damFixed* max);
int GetTileGridSize(int n);
double GetTileGridStep(int n);
int GetTileDataSize(int n);
int GetTileStageNum(int n);
int GetTileLoadedStages(int n);
int LoadTileStage(int n, int stage);
int ReleaseTileStage(int n, int stage);
int GetLoadedBlocks(void);
int DiscardUnusedBlocks(int maxCount);
int GetTileLoadedBlocks(int n);
int GetTileBlocks(int n);
int DiscardAllTileBlocks(int n);
DamLoadBlockCallback SetLoadBlockCallback(DamLoadBlockCallback callback);
int GetTileFileName(int n, char* buffer);
int GetTileName(int n, char* buffer);
int GetLoadedTiles(int* indices, int maxCount);
int RefineTileMesh(int n, float* vertices, float* normals, float* waterDepths, float* textureCoordinates,
                   int maxVertices);
// The strip variants also fill an index array through indexRecord, three indices to a triangle,
// and store a vertex shared with the triangle before only once. The strip walk returns 0 when the
// record or its index array is null.
int RefineTileStrip(int n, float* vertices, float* normals, float* waterDepths, float* textureCoordinates,
                    int maxVertices, const DamIndexRecord* indexRecord);
int RefineTileStrip_Fix(int n, IPoint3d* vertices, int* waterDepths, S32* textureCoordinates, int maxVertices,
                        const DamIndexRecord* indexRecord);
int GetTileTexture(int n);
int SetTileTexture(int n, int handle);
int LoadHeightMap(const char* path);
int SetHeightMap(int count, const float* heights, const U8* colours);
int SetHeightMapBits(const U8* colours);
int TileHasInvalidPoints(int n);
int GetValidityMap(int n, DamTexture* image);
void SetCameraPos_Fix(damFixed x, damFixed y, damFixed z);
void GetCameraPos(float* x, float* y, float* z);
void GetCameraPos_Fix(damFixed* x, damFixed* y, damFixed* z);
void GetCameraViewDirection(float* x, float* y, float* z);
float GetScreenError(void);
float GetVerticalExageration(void);
void SetLightDir(float x, float y, float z);
int GetHMapMinMax(int n, float* min, float* max);
