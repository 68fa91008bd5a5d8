// The 3D dataset library's interface (see the header).
#include "terrain3d/dam_lib.h"

#include "kernel/l_root.h"
#include "terrain3d/dam_cache.h"
#include "terrain3d/dam_txl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Checks the callers' arguments and hands the work to the dataset manager, the tile objects, the
// camera and the texture link manager. InitDamLib comes first, then OpenDataset, then LoadTile;
// calls that need a tile object fetch it through ptLoaded, while those that read the tile table do
// with a valid index. Positions come in three systems: world, dataset (world less the origin) and
// W3D (dataset times the world scale over 256). Fixed-point lengths count eighths. The camera, the
// dataset manager and the height colour table are globals shared by all calls.
S32 gDamLibInitialized = 0;

namespace {

// Has to ask for an open dataset because tileCount keeps its value after a close.
bool bGood(int n)
{
    return gDatasetMgr.open && n >= 0 && n < gDatasetMgr.tileCount;
}

// Null stands for a bad index, a closed dataset and a tile not loaded alike; callers turn it into
// their own failure value.
DamTile* ptLoaded(int n)
{
    return bGood(n) ? DatasetMgr_Tile(n) : nullptr;
}

void vFreeNormals(void)
{
    DamTile_FreeNormIdxBuffer();
}

// A worldScale of 256 is 1.0 and 128 is 0.5. It can be 0, so those who divide by it test first.
double dScale(void)
{
    return (double)gDamCamera.worldScale / 256.0;
}

} // namespace

// A second call without a shutdown between is refused and changes nothing. A cache that cannot be
// set up in full, or a load buffer size of 0, undoes the steps taken so far and answers 0.
int InitDamLib(int loadBufferSize, void* loadBuffer, int blockCount, int blockSize, void* blockMemory)
{
    if (blockCount > 32766 || gDamLibInitialized)
        return 0;
    InitCosSinTables();
    DatasetMgr_DatasetMgr();
    DamCamera_DamCamera(&gDamCamera);
    gDamLibInitialized = 1;
    const S32 bytes = InitBlockCache(blockCount, blockSize, blockMemory);
    // The cache must report exactly the memory asked for: 100 blocks of 4096 bytes have to give
    // 409600. The product is taken in 64 bits so that it cannot overflow.
    if (bytes > 0 && (S64)bytes == (S64)blockCount * blockSize && loadBufferSize != 0)
        return InitLoadBuffer(loadBufferSize, loadBuffer);
    ReleaseLoadBuffer();
    // The dataset is closed before the block cache goes, so tiles are destroyed while the cache
    // still exists.
    DatasetMgr_Destructor();
    gDamLibInitialized = 0;
    ReleaseBlockCache();
    DamTxl_CloseTxlMgr(&gTxtLinkMgr);
    vFreeNormals();
    return 0;
}

// Can be called twice or without a successful start: the flag guards the dataset and the block
// cache, and the other releases run in any case.
void ShutDownDamLib(void)
{
    ReleaseLoadBuffer();
    if (gDamLibInitialized) {
        DatasetMgr_Destructor();
        gDamLibInitialized = 0;
        ReleaseBlockCache();
    }
    DamTxl_CloseTxlMgr(&gTxtLinkMgr);
    vFreeNormals();
}

int OpenDataset(const char* path)
{
    if (!gDamLibInitialized || path == nullptr)
        return 0;
    return DatasetMgr_OpenDataset(path);
}

void CloseDataset(void)
{
    DatasetMgr_CloseDataset();
}

// Needs neither an initialized library nor an open dataset, and leaves the open one alone. The
// bounds are absolute.
int ReadDatasetExtents(const char* path, DamRect* rect)
{
    DamHeader h;
    if (path == nullptr || rect == nullptr || !DatasetMgr_ReadDatasetBounds(path, &h))
        return 0;
    *rect = {h.minX, h.minY, h.maxX, h.maxY};
    return 1;
}

// The header stays in memory after a close, so the last origin is still given until the next open
// clears it.
void GetDatasetOrigin(double* x, double* y)
{
    *x = gDatasetMgr.header.originX;
    *y = gDatasetMgr.header.originY;
}

void SetDataPath(const char* path)
{
    DatasetMgr_SetDataPath(path);
}

// The buffer must have room for DAM_PATH_BYTES characters.
void GetDataPath(char* buffer)
{
    std::snprintf(buffer, DAM_PATH_BYTES, "%s", gDatasetMgr.dataPath);
}

int GetTilesInRect(const DamRect* rect, int mode, int* indices, int maxCount)
{
    return DatasetMgr_GetTilesInRect(rect, mode, indices, maxCount);
}

// Mode 0 takes a world position and mode 1 a dataset position; with an origin of 1000, x = 1050 in
// mode 0 equals x = 50 in mode 1.
int GetTileByPos(double x, double y, int mode)
{
    if (mode == 0) {
        x -= gDatasetMgr.header.originX;
        y -= gDatasetMgr.header.originY;
    } else if (mode != 1) {
        return -1;
    }
    return DatasetMgr_FindTileByPos(x, y);
}

// The bounds come from the table, relative to the origin, so the tile need not be loaded.
int GetTileExtents(int n, DamRect* rect)
{
    if (!bGood(n) || rect == nullptr)
        return 0;
    const DamTileEntry& e = gDatasetMgr.tiles[n];
    *rect = {e.minX, e.minY, e.maxX, e.maxY};
    return 1;
}

int LoadTile(int n)
{
    return bGood(n) ? DatasetMgr_LoadTile(n) : 0;
}

// No check for an open dataset, so a tile that was held through a close can still be let go.
int ReleaseTile(int n)
{
    return DatasetMgr_ReleaseTile(n);
}

void BeginNewRefinement(void)
{
    DamCache_BeginNewRefinement();
}

int RefineTileMesh_Fix(int n, IPoint3d* vertices, int* waterDepths, S32* textureCoordinates, int maxVertices)
{
    DamTile* t = ptLoaded(n);
    return t != nullptr ? DamTile_RefineTileMesh_Fix(t, vertices, waterDepths, textureCoordinates, maxVertices) : 0;
}

// Answers -1 for a bad mode or a position outside the tiles, 0 when the tile has no value to give
// (it is not loaded, for one), and 1 otherwise. The tile index is stored even when the answer is
// 0, so the caller can load that tile and ask again.
int GetZValue(double x, double y, int mode, int* height, int* waterDepth, int* tile)
{
    if (mode == 0) {
        x -= gDatasetMgr.header.originX;
        y -= gDatasetMgr.header.originY;
    } else if (mode == 3) {
        // Mode 3 takes W3D coordinates: at a worldScale of 128, x = 10 becomes 20. A scale of 0
        // leaves them as they are instead of dividing by zero.
        const double s = dScale();
        if (s != 0.0) {
            x /= s;
            y /= s;
        }
    } else if (mode != 1) {
        return -1;
    }
    const S32 n = DatasetMgr_FindTileByPos(x, y);
    if (n < 0)
        return -1;
    if (tile != nullptr)
        *tile = n;
    DamTile* t = DatasetMgr_Tile(n);
    damFixed h = 0, w = 0;
    if (t != nullptr &&
        DamTile_GetMeshValue(t, DamFix_FromFloat((float)x), DamFix_FromFloat((float)y), 1, &h, &w, nullptr)) {
        // The no-height mark must skip the exaggeration below, or it would turn into an
        // ordinary-looking height.
        if (h == DAM_NO_HEIGHT) {
            if (height != nullptr)
                *height = DAM_NO_HEIGHT;
            if (waterDepth != nullptr)
                *waterDepth = 0;
            return 1;
        }
        // Height and factor both count eighths, so the product is shifted back by 3: 80 (10.0)
        // times 16 (2.0) is 1280, giving 160 (20.0). The 64-bit factor keeps the product from
        // overflowing.
        const S64 e = gDamCamera.exaggeration;
        if (height != nullptr)
            *height = (int)((h * e) >> 3);
        if (waterDepth != nullptr)
            *waterDepth = (int)((w * e) >> 3);
        return 1;
    }
    if (height != nullptr)
        *height = DAM_NO_HEIGHT;
    if (waterDepth != nullptr)
        *waterDepth = 0;
    return 0;
}

void SetCameraPos(float x, float y, float z)
{
    SetCameraPos_Fix(DamFix_FromFloat(x), DamFix_FromFloat(y), DamFix_FromFloat(z));
}

void SetCameraViewDirection(float x, float y, float z)
{
    DamCamera_SetViewDirection(&gDamCamera, x, y, z);
}

void SetScreenError(float pixels)
{
    gDamCamera.screenError = DamFix_FromFloat(pixels);
}

void SetFieldOfViewParams(float horizontalDegrees, float verticalDegrees, int screenWidth)
{
    // Written as a negation so that NaN is refused as well; a refused call leaves the camera
    // unchanged.
    if (!(horizontalDegrees > 0.0f && horizontalDegrees < 170.0f && verticalDegrees > 0.0f &&
          verticalDegrees < 170.0f))
        return;
    // Gives half the angle in steps of 512 to the full turn: 90 degrees becomes 64, which is 45
    // degrees.
    auto half = [](float a) { return (S32)std::floor((double)a * 512.0 / 720.0 + 0.5) & 511; };
    gDamCamera.halfHorizontal = half(horizontalDegrees);
    gDamCamera.halfVertical = half(verticalDegrees);
    // The full screen width over the tangent of half the horizontal angle: 1024 pixels at 90
    // degrees give 1024, stored as 8192.
    const double d = screenWidth / std::tan((double)horizontalDegrees / 2.0 * M_PI / 180.0);
    gDamCamera.distance = DamFix_FromFloat((float)d);
}

void SetVerticalExageration(float factor)
{
    // Factors of 0.1 or less, negative ones and NaN fall back to 8, which is 1.0. Just above 0.1
    // the result is 1, so the stored factor is never 0.
    gDamCamera.exaggeration = factor > 0.1f ? DamFix_FromFloat(factor) : 8;
}

int GetTextureInfo(int n, int kind, DamTextureInfo* info)
{
    DamTile* t = ptLoaded(n);
    if (t == nullptr || info == nullptr || kind < DAM_TEX_RGB || kind > DAM_TEX_COMPOSITE)
        return 0;
    return DamTile_GetTextureInfo(t, kind, info);
}

int ReadTexture(int n, int kind, DamTexture* texture)
{
    DamTile* t = ptLoaded(n);
    if (t == nullptr || texture == nullptr || texture->image == nullptr)
        return 0;
    // Only an answer of exactly 1 counts as success; other codes from the tile become 0.
    return DamTile_ReadTexture(t, kind, texture) == 1 ? 1 : 0;
}

// The present link file is closed first, so a null path or a failed open does not leave the old
// links in use.
int OpenTextureLinkFile(const char* path)
{
    DamTxl_CloseTxlMgr(&gTxtLinkMgr);
    return path != nullptr ? DamTxl_OpenTxlMgr(&gTxtLinkMgr, path, 0) : 0;
}

void CloseTextureLinkFile(void)
{
    DamTxl_CloseTxlMgr(&gTxtLinkMgr);
}

int GetTextureLink(int n, int resolution, char* name, int* left, int* top, int* width, int* height)
{
    return DamTxl_GetLink(&gTxtLinkMgr, n, resolution, name, left, top, width, height);
}

int DatasetIsOpen(void)
{
    return gDatasetFileName[0] != 0 ? 1 : 0;
}

// Kinds 1 and 2 test bits 8 and 1 of the first format word, while 4, 8 and 16 serve as masks on
// the second. A first word of 0x0102 answers 1 to both kinds 1 and 2.
int GetDatasetFormatInfo(int kind)
{
    const U16* f = gDatasetMgr.header.format;
    switch (kind) {
    case 1: return (f[0] >> 8) & 1;
    case 2: return (f[0] >> 1) & 1;
    case 4:
    case 8:
    case 16: return (f[1] & kind) != 0 ? 1 : 0;
    default: return 0;
    }
}

void GetDatasetExtents(DamRect* rect)
{
    const DamHeader& h = gDatasetMgr.header;
    *rect = {h.minX, h.minY, h.maxX, h.maxY};
}

void GetDatasetMinMaxZ(double* min, double* max)
{
    *min = gDatasetMgr.header.minHeight;
    *max = gDatasetMgr.header.maxHeight;
}

double GetDatasetResolution(void)
{
    return gDatasetMgr.header.resolution;
}

// Still gives the last dataset's count after a close.
int GetDatasetTileNum(void)
{
    return gDatasetMgr.tileCount;
}

int GetTileNum(void)
{
    return gDatasetMgr.tileCount;
}

// An error of 0, a negative one or NaN is passed on as 0; 1.5 pixels become 12.
int GetTilesInViewFrustum(float error, int* indices, int maxCount)
{
    return DamCamera_GetTilesInViewFrustum(&gDamCamera, error > 0.0f ? DamFix_FromFloat(error) : 0, indices,
                                           maxCount);
}

int TileIsInViewFrustum(int n, float error)
{
    return DamCamera_TileIsInViewFrustum(&gDamCamera, n, error > 0.0f ? DamFix_FromFloat(error) : 0);
}

void WorldToDataset(double* x, double* y)
{
    *x -= gDatasetMgr.header.originX;
    *y -= gDatasetMgr.header.originY;
}

void DatasetToWorld(double* x, double* y)
{
    *x += gDatasetMgr.header.originX;
    *y += gDatasetMgr.header.originY;
}

void DatasetToW3D(double* x, double* y)
{
    // At a scale of 1.0 the values are left untouched.
    if (gDamCamera.worldScale == 256)
        return;
    *x *= dScale();
    *y *= dScale();
}

void W3DToDataset(double* x, double* y)
{
    // A scale of 0 has no inverse, so the values stay as they are.
    if (gDamCamera.worldScale == 256 || gDamCamera.worldScale == 0)
        return;
    *x /= dScale();
    *y /= dScale();
}

// The origin goes first, then the scale: with an origin of 1000 and a worldScale of 128, 1050
// becomes 50 and then 25. W3DToWorld undoes the steps in reverse order.
void WorldToW3D(double* x, double* y)
{
    WorldToDataset(x, y);
    DatasetToW3D(x, y);
}

void W3DToWorld(double* x, double* y)
{
    W3DToDataset(x, y);
    DatasetToWorld(x, y);
}

int GetTileStatus(int n)
{
    if (!bGood(n))
        return eTileUnknown;
    return DatasetMgr_Tile(n) != nullptr ? eTileLoaded : eTileUnloaded;
}

// Gives west, south, east and north, four values, from the tile object when there is one and from
// the table otherwise.
int GetTileExtents_Fix(int n, damFixed* rect)
{
    if (!bGood(n) || rect == nullptr)
        return 0;
    if (const DamTile* t = DatasetMgr_Tile(n)) {
        std::memcpy(rect, t->bounds, 4 * sizeof(damFixed));
        return 1;
    }
    const DamTileEntry& e = gDatasetMgr.tiles[n];
    // The cast comes before the multiplication, so table bounds are given in whole units: 10.7
    // becomes 10 and then 80.
    rect[0] = (damFixed)e.minX * 8;
    rect[1] = (damFixed)e.minY * 8;
    rect[2] = (damFixed)e.maxX * 8;
    rect[3] = (damFixed)e.maxY * 8;
    return 1;
}

int GetTileMinMaxZ(int n, double* min, double* max)
{
    if (!bGood(n))
        return 0;
    *min = gDatasetMgr.tiles[n].minHeight;
    *max = gDatasetMgr.tiles[n].maxHeight;
    return 1;
}

// Unlike GetTileMinMaxZ, which reads the table, this needs a loaded tile.
int GetTileMinMaxZ_Fix(int n, damFixed* min, damFixed* max)
{
    const DamTile* t = ptLoaded(n);
    if (t == nullptr)
        return 0;
    *min = t->minHeight;
    *max = t->maxHeight;
    return 1;
}

int GetTileGridSize(int n)
{
    return bGood(n) ? gDatasetMgr.tiles[n].gridSize : 0;
}

double GetTileGridStep(int n)
{
    return bGood(n) ? gDatasetMgr.tiles[n].step : 0.0;
}

int GetTileDataSize(int n)
{
    return bGood(n) ? (int)gDatasetMgr.tiles[n].dataSize : 0;
}

// Uses -1 for a tile that is not loaded, which keeps it apart from a tile with 0 stages.
int GetTileStageNum(int n)
{
    const DamTile* t = ptLoaded(n);
    return t != nullptr ? t->stageCount : -1;
}

// Stage 0 must be in the loaded state itself; a held stage 0 answers -1 too.
int GetTileLoadedStages(int n)
{
    const DamTile* t = ptLoaded(n);
    if (t == nullptr || t->stageCount == 0 || t->stageStates[0] != DAM_STAGE_LOADED)
        return -1;
    return DamTile_LoadedStages(t);
}

int LoadTileStage(int n, int stage)
{
    return ptLoaded(n) != nullptr ? DatasetMgr_LoadTileStage(n, stage) : 0;
}

// Goes straight to the manager without asking for an open dataset, so a stage held past a close
// can be released.
int ReleaseTileStage(int n, int stage)
{
    return DatasetMgr_ReleaseTileStage(n, stage);
}

int GetLoadedBlocks(void)
{
    const DamBlockCache& c = gBlockCache;
    // The frame marker is in the list too, but holds no block.
    const bool marker = c.marker.next != nullptr || c.marker.previous != nullptr;
    return c.listLength - (marker ? 1 : 0);
}

int DiscardUnusedBlocks(int maxCount)
{
    // The tile call's answer is taken from maxCount: 10 asked for and 4 returned gives 6.
    return maxCount - DamTile_ReleaseUnusedBlocks(maxCount);
}

// A bad index gives -1, a valid tile that is not loaded 0.
int GetTileLoadedBlocks(int n)
{
    if (!bGood(n))
        return -1;
    const DamTile* t = DatasetMgr_Tile(n);
    return t != nullptr ? t->loadedBlocks : 0;
}

int GetTileBlocks(int n)
{
    if (!bGood(n))
        return -1;
    const DamTile* t = DatasetMgr_Tile(n);
    return t != nullptr ? t->blockCount : 0;
}

// Answers 0 whether blocks were discarded or the tile was not loaded; only a bad index gives -1.
int DiscardAllTileBlocks(int n)
{
    if (!bGood(n))
        return -1;
    if (DamTile* t = DatasetMgr_Tile(n))
        DamTile_DiscardAllBlocks(t);
    return 0;
}

DamLoadBlockCallback SetLoadBlockCallback(DamLoadBlockCallback callback)
{
    return DamTile_SetLoadBlockCallback(callback);
}

// The buffer must hold DAM_PATH_BYTES characters. The data offset inside the file is dropped,
// though tiles of one supertile share a file and differ only by it.
int GetTileFileName(int n, char* buffer)
{
    U32 offset = 0;
    return buffer != nullptr ? DatasetMgr_GetTileFileInfo(n, buffer, &offset) : 0;
}

// Copies all 16 bytes; a terminator is among them, since the open refuses a name without one.
int GetTileName(int n, char* buffer)
{
    if (!bGood(n) || buffer == nullptr)
        return 0;
    std::memcpy(buffer, gDatasetMgr.tiles[n].name, sizeof gDatasetMgr.tiles[n].name);
    return 1;
}

// The count goes on past maxCount: with 5 tiles loaded and room for 3, three indices are stored
// and 5 comes back. Passing null for indices asks for the count alone.
int GetLoadedTiles(int* indices, int maxCount)
{
    S32 loaded = 0;
    for (S32 n = 0; n < gDatasetMgr.tileCount; ++n)
        if (DatasetMgr_Tile(n) != nullptr) {
            if (indices != nullptr && loaded < maxCount)
                indices[loaded] = n;
            loaded++;
        }
    return loaded;
}

int RefineTileMesh(int n, float* vertices, float* normals, float* waterDepths, float* textureCoordinates,
                   int maxVertices)
{
    DamTile* t = ptLoaded(n);
    return t != nullptr ? DamTile_RefineTileMesh(t, vertices, normals, waterDepths, textureCoordinates, maxVertices)
                        : 0;
}

int RefineTileStrip(int n, float* vertices, float* normals, float* waterDepths, float* textureCoordinates,
                    int maxVertices, const DamIndexRecord* indexRecord)
{
    DamTile* t = ptLoaded(n);
    return t != nullptr ? DamTile_RefineTileStrip(t, vertices, normals, waterDepths, textureCoordinates, maxVertices,
                                                  indexRecord)
                        : 0;
}

int RefineTileStrip_Fix(int n, IPoint3d* vertices, int* waterDepths, S32* textureCoordinates, int maxVertices,
                        const DamIndexRecord* indexRecord)
{
    DamTile* t = ptLoaded(n);
    return t != nullptr ? DamTile_RefineTileStrip_Fix(t, vertices, waterDepths, textureCoordinates, maxVertices,
                                                      indexRecord)
                        : 0;
}

int GetTileTexture(int n)
{
    const DamTile* t = ptLoaded(n);
    return t != nullptr ? t->callerHandle : 0;
}

// The handle lives in the tile object, so it is lost when the tile is released and must be set
// again after a new load.
int SetTileTexture(int n, int handle)
{
    DamTile* t = ptLoaded(n);
    if (t == nullptr)
        return 0;
    t->callerHandle = handle;
    return 1;
}

int LoadHeightMap(const char* path)
{
    // The table is filled with 0xFF first, so a missing file leaves every entry at that value and
    // a short one leaves the rest so; a short file still answers 1.
    std::memset(gHeightColorMap, 0xFF, sizeof gHeightColorMap);
    char acHost[512];
    FILE* f = path != nullptr ? std::fopen(L_ROOT_pcResolve(path, acHost, sizeof acHost), "rb") : nullptr;
    if (f == nullptr)
        return 0;
    const size_t got = std::fread(gHeightColorMap, 1, sizeof gHeightColorMap, f);
    std::fclose(f);
    (void)got;
    return 1;
}

// Takes count + 1 heights bounding count intervals, and one 3-byte colour for each. Heights are
// expected in rising order, from below zero to above it; those signs also keep the two divisors
// below from being zero.
int SetHeightMap(int count, const float* heights, const U8* colours)
{
    if (count < 1 || count > 256 || heights == nullptr || colours == nullptr || !(heights[0] < 0.0f) ||
        !(heights[count] > 0.0f))
        return 0;
    const double first = std::fabs((double)heights[0]), last = std::fabs((double)heights[count]);
    S32 levels[257];
    for (S32 k = 0; k <= count; ++k) {
        const double h = heights[k];
        // Heights below zero spread over levels 0 to 127, the others over 128 to 255, so zero
        // always falls on 128. Heights of -100, -50, 0 and 200 give 0, 64 (63.5 rounded), 128 and
        // 255.
        const double l = h < 0.0 ? (h - heights[0]) * 127.0 / first : 128.0 + h * 127.0 / last;
        levels[k] = (S32)std::floor(l + 0.5);
    }
    S32 interval = 0;
    for (S32 i = 0; i < 256; ++i) {
        // Moves on past each interval whose upper level has been reached, several at once if they
        // round to the same level. Level 255 keeps the interval of level 254.
        if (i < 255)
            while (interval < count - 1 && !(levels[interval + 1] > i))
                interval++;
        // Stored from the top down: level 0 goes to byte 765, level 255 to byte 0.
        std::memcpy(&gHeightColorMap[3 * (255 - i)], &colours[3 * interval], 3);
    }
    return 1;
}

// Copies the whole table in its stored order, so the colours must run from the highest level to
// the lowest and fill all of gHeightColorMap.
int SetHeightMapBits(const U8* colours)
{
    if (colours == nullptr)
        return 0;
    std::memcpy(gHeightColorMap, colours, sizeof gHeightColorMap);
    return 1;
}

// An answer of 0 may also mean that the tile is not loaded.
int TileHasInvalidPoints(int n)
{
    const DamTile* t = ptLoaded(n);
    return t != nullptr && t->validityOffset != 0 ? 1 : 0;
}

int GetValidityMap(int n, DamTexture* image)
{
    DamTile* t = ptLoaded(n);
    return t != nullptr ? DamTile_GetValidityMap(t, image) : 0;
}

void SetCameraPos_Fix(damFixed x, damFixed y, damFixed z)
{
    gDamCamera.position[0] = x;
    gDamCamera.position[1] = y;
    gDamCamera.position[2] = z;
}

// Gives the stored eighths, not the floats that were set: 1.3 comes back as 1.25.
void GetCameraPos(float* x, float* y, float* z)
{
    *x = (float)gDamCamera.position[0] / 8.0f;
    *y = (float)gDamCamera.position[1] / 8.0f;
    *z = (float)gDamCamera.position[2] / 8.0f;
}

void GetCameraPos_Fix(damFixed* x, damFixed* y, damFixed* z)
{
    *x = gDamCamera.position[0];
    *y = gDamCamera.position[1];
    *z = gDamCamera.position[2];
}

// The direction is kept in units of 1/64, unlike the position's eighths: a stored 64 comes back as
// 1.0.
void GetCameraViewDirection(float* x, float* y, float* z)
{
    *x = (float)gDamCamera.direction[0] / 64.0f;
    *y = (float)gDamCamera.direction[1] / 64.0f;
    *z = (float)gDamCamera.direction[2] / 64.0f;
}

float GetScreenError(void)
{
    return (float)gDamCamera.screenError / 8.0f;
}

float GetVerticalExageration(void)
{
    return (float)gDamCamera.exaggeration / 8.0f;
}

void SetLightDir(float x, float y, float z)
{
    DamCamera_SetLightDir(&gDamCamera, x, y, z);
}

int GetHMapMinMax(int n, float* min, float* max)
{
    const DamTile* t = ptLoaded(n);
    return t != nullptr ? DamTile_GetHMapMinMax(t, min, max) : 0;
}
