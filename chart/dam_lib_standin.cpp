// STAND-IN of the 3D dataset library (see the header).
#include "chart/dam_lib_standin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int MAX_BLOCKS = 32766;
constexpr S32 MAX_TILES = 16384;
constexpr int NO_HEIGHT = 0x7FFFFFFF;
constexpr double SLOPE_TOP = 128.0; // metres at a land tile's east edge
constexpr char HEADER_TAG[] = "DDS-STANDIN";

struct DAM_STATE {
    bool bInitialized = false;
    bool bOpen = false;
    bool bLinks = false;
    DamRect bounds{};
    S32 nCols = 0, nRows = 0;
    std::vector<bool> loaded;
    U32 u32Loads = 0;
    U32 u32Refinements = 0;
    float fExaggeration = 1.0f;
    char acDataPath[260] = {};
};

// Only the readout for tests takes it: the library itself has one caller.
// Both live as long as the process: the 3D task may still use them while
// the process's exit runs the static destructors.
std::mutex& s_lock = *new std::mutex;
DAM_STATE& s_dam = *new DAM_STATE;

S32 nTiles(void) { return s_dam.nCols * s_dam.nRows; }

bool bReadHeader(const char* path, DamRect* rect)
{
    if (path == nullptr)
        return false;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    char acTag[16] = {};
    double w = 0, s = 0, e = 0, n = 0;
    const int got = std::fscanf(f, "%15s %lf %lf %lf %lf", acTag, &w, &s, &e, &n);
    std::fclose(f);
    if (got != 5 || std::strcmp(acTag, HEADER_TAG) != 0 || !(e > w) || !(n > s) || !std::isfinite(e - w) ||
        !std::isfinite(n - s))
        return false;
    *rect = {w, s, e, n};
    return true;
}

bool bGoodTile(int n) { return s_dam.bOpen && n >= 0 && n < nTiles(); }
bool bLand(int n) { return (n % s_dam.nCols) % 2 == 1; }

// Dataset-relative position of a call's mode; false for another mode.
bool bRelative(double* x, double* y, int mode)
{
    if (mode == 0) {
        *x -= s_dam.bounds.west;
        *y -= s_dam.bounds.south;
        return true;
    }
    return mode == 1;
}

// Height in metres at a dataset-relative position inside tile n.
double dHeight(int n, double x)
{
    if (!bLand(n))
        return 0.0;
    const double x0 = (double)(n % s_dam.nCols) * DAM_STANDIN_TILE_METRES;
    return std::clamp((x - x0) / DAM_STANDIN_TILE_METRES, 0.0, 1.0) * SLOPE_TOP;
}

damFixed fixedOf(double v) { return (damFixed)std::lround(v * 8.0); }

} // namespace

int InitDamLib(int loadBufferSize, void* loadBuffer, int blockCount, int blockSize, void* blockMemory)
{
    (void)loadBuffer;
    (void)blockSize;
    (void)blockMemory;
    std::lock_guard<std::mutex> g(s_lock);
    if (blockCount > MAX_BLOCKS || s_dam.bInitialized || loadBufferSize == 0)
        return 0;
    s_dam = DAM_STATE{};
    s_dam.bInitialized = true;
    return 1;
}

void ShutDownDamLib(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_dam.bInitialized = false;
    s_dam.bOpen = false;
    s_dam.bLinks = false;
    s_dam.loaded.clear();
}

int ReadDatasetExtents(const char* path, DamRect* rect)
{
    DamRect r{};
    if (rect == nullptr || !bReadHeader(path, &r))
        return 0;
    *rect = r;
    return 1;
}

int OpenDataset(const char* path)
{
    DamRect r{};
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_dam.bInitialized || !bReadHeader(path, &r))
        return 0;
    const double cols = std::ceil((r.east - r.west) / DAM_STANDIN_TILE_METRES);
    const double rows = std::ceil((r.north - r.south) / DAM_STANDIN_TILE_METRES);
    if (cols * rows > MAX_TILES)
        return 0;
    s_dam.bOpen = true;
    s_dam.bounds = r;
    s_dam.nCols = (S32)cols;
    s_dam.nRows = (S32)rows;
    s_dam.loaded.assign((size_t)nTiles(), false);
    // The data path is the header's folder.
    const char* pcSlash = std::strrchr(path, '/');
    const size_t len = pcSlash != nullptr ? std::min<size_t>((size_t)(pcSlash - path + 1), 259) : 0;
    std::memcpy(s_dam.acDataPath, path, len);
    s_dam.acDataPath[len] = '\0';
    return 1;
}

void CloseDataset(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_dam.bOpen = false;
    s_dam.nCols = s_dam.nRows = 0;
    s_dam.loaded.clear();
}

void GetDatasetOrigin(double* x, double* y)
{
    if (x != nullptr)
        *x = s_dam.bOpen ? s_dam.bounds.west : 0.0;
    if (y != nullptr)
        *y = s_dam.bOpen ? s_dam.bounds.south : 0.0;
}

void SetDataPath(const char* path)
{
    if (path == nullptr)
        return;
    std::lock_guard<std::mutex> g(s_lock);
    const size_t len = std::min<size_t>(std::strlen(path), 259);
    std::memcpy(s_dam.acDataPath, path, len);
    s_dam.acDataPath[len] = '\0';
}

void GetDataPath(char* buffer)
{
    if (buffer != nullptr)
        std::memcpy(buffer, s_dam.acDataPath, sizeof(s_dam.acDataPath));
}

int GetTilesInRect(const DamRect* rect, int mode, int* indices, int maxCount)
{
    if (rect == nullptr || indices == nullptr || !s_dam.bOpen)
        return 0;
    double w = rect->west, s = rect->south, e = rect->east, n = rect->north;
    if (!bRelative(&w, &s, mode) || !bRelative(&e, &n, mode))
        return -1;
    int count = 0;
    for (S32 row = 0; row < s_dam.nRows; ++row)
        for (S32 col = 0; col < s_dam.nCols; ++col) {
            const double x0 = (double)col * DAM_STANDIN_TILE_METRES, y0 = (double)row * DAM_STANDIN_TILE_METRES;
            if (x0 + DAM_STANDIN_TILE_METRES <= w || x0 >= e || y0 + DAM_STANDIN_TILE_METRES <= s || y0 >= n)
                continue;
            if (count == maxCount)
                return count;
            indices[count++] = row * s_dam.nCols + col;
        }
    return count;
}

int GetTileByPos(double x, double y, int mode)
{
    if (!s_dam.bOpen || !bRelative(&x, &y, mode) || x < 0 || y < 0)
        return -1;
    const double col = std::floor(x / DAM_STANDIN_TILE_METRES), row = std::floor(y / DAM_STANDIN_TILE_METRES);
    if (col >= s_dam.nCols || row >= s_dam.nRows)
        return -1;
    return (int)row * s_dam.nCols + (int)col;
}

int GetTileExtents(int n, DamRect* rect)
{
    if (!bGoodTile(n) || rect == nullptr)
        return 0;
    const double x0 = (double)(n % s_dam.nCols) * DAM_STANDIN_TILE_METRES;
    const double y0 = (double)(n / s_dam.nCols) * DAM_STANDIN_TILE_METRES;
    *rect = {x0, y0, x0 + DAM_STANDIN_TILE_METRES, y0 + DAM_STANDIN_TILE_METRES};
    return 1;
}

int LoadTile(int n)
{
    if (!bGoodTile(n))
        return 0;
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_dam.loaded[(size_t)n]) {
        s_dam.loaded[(size_t)n] = true;
        ++s_dam.u32Loads;
    }
    return 1;
}

int DAM_STANDIN_ReleaseTile(int n)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (n >= 0 && (size_t)n < s_dam.loaded.size())
        s_dam.loaded[(size_t)n] = false;
    return 1;
}

void BeginNewRefinement(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    ++s_dam.u32Refinements;
}

int RefineTileMesh_Fix(int n, IPoint3d* vertices, int* waterDepths, S32* textureCoordinates, int maxVertices)
{
    (void)waterDepths;
    if (!bGoodTile(n) || !s_dam.loaded[(size_t)n] || vertices == nullptr)
        return 0;
    DamRect r{};
    GetTileExtents(n, &r);
    const double step = (double)DAM_STANDIN_TILE_METRES / DAM_STANDIN_GRID;
    int count = 0;
    auto vertex = [&](int i, int j) {
        const double x = r.west + i * step, y = r.south + j * step;
        vertices[count] = {fixedOf(x), fixedOf(y), fixedOf(dHeight(n, x) * s_dam.fExaggeration)};
        if (textureCoordinates != nullptr) {
            textureCoordinates[2 * count] = (i << 16) / DAM_STANDIN_GRID;
            textureCoordinates[2 * count + 1] = (j << 16) / DAM_STANDIN_GRID;
        }
        ++count;
    };
    for (int j = 0; j < DAM_STANDIN_GRID; ++j)
        for (int i = 0; i < DAM_STANDIN_GRID; ++i) {
            if (count + 6 > maxVertices)
                return count;
            vertex(i, j);
            vertex(i + 1, j);
            vertex(i + 1, j + 1);
            vertex(i, j);
            vertex(i + 1, j + 1);
            vertex(i, j + 1);
        }
    return count;
}

int GetZValue(double x, double y, int mode, int* height, int* waterDepth, int* tile)
{
    if (mode != 0 && mode != 1 && mode != 3)
        return -1;
    if (mode != 3 && !bRelative(&x, &y, mode))
        return -1;
    const int n = GetTileByPos(x, y, 1);
    if (n < 0)
        return -1;
    if (tile != nullptr)
        *tile = n;
    if (waterDepth != nullptr)
        *waterDepth = 0;
    if (!s_dam.loaded[(size_t)n]) {
        if (height != nullptr)
            *height = NO_HEIGHT;
        return 0;
    }
    if (height != nullptr)
        *height = fixedOf(dHeight(n, x) * s_dam.fExaggeration);
    return 1;
}

void SetCameraPos(float, float, float) {}
void SetCameraViewDirection(float, float, float) {}
void SetScreenError(float) {}
void SetFieldOfViewParams(float, float, int) {}
void SetVerticalExageration(float factor) { s_dam.fExaggeration = factor > 0.1f ? factor : 1.0f; }

int GetTextureInfo(int n, int kind, DamTextureInfo* info)
{
    if (!bGoodTile(n) || !s_dam.loaded[(size_t)n] || info == nullptr || kind < 0 || kind > 3)
        return 0;
    *info = DamTextureInfo{};
    if (kind == 1 || kind == 2)
        *info = {DAM_STANDIN_MAP_SIZE, DAM_STANDIN_MAP_SIZE, 1, 1};
    return 1;
}

int ReadTexture(int n, int kind, DamTexture* texture)
{
    if (!bGoodTile(n) || !s_dam.loaded[(size_t)n] || texture == nullptr || texture->image == nullptr ||
        (kind != 1 && kind != 2))
        return 0;
    U8* out = static_cast<U8*>(texture->image);
    const bool bLandTile = bLand(n);
    for (S32 y = 0; y < DAM_STANDIN_MAP_SIZE; ++y)
        for (S32 x = 0; x < DAM_STANDIN_MAP_SIZE; ++x) {
            U8 v = 0;
            if (kind == 1) // height class: water below 128, land above
                v = bLandTile ? (U8)(128 + x * 127 / (DAM_STANDIN_MAP_SIZE - 1)) : 64;
            else // shade: the slope faces the light
                v = bLandTile ? (U8)(160 + (y % 64)) : 96;
            out[(size_t)y * DAM_STANDIN_MAP_SIZE + (size_t)x] = v;
        }
    texture->width = texture->height = DAM_STANDIN_MAP_SIZE;
    texture->bytesPerPixel = 1;
    return 1;
}

int OpenTextureLinkFile(const char* path)
{
    (void)path; // the scripted dataset links no photos: any path opens empty
    std::lock_guard<std::mutex> g(s_lock);
    s_dam.bLinks = true;
    return 1;
}

void CloseTextureLinkFile(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_dam.bLinks = false;
}

int GetTextureLink(int, int, char*, int*, int*, int*, int*) { return 0; }

DAM_STANDIN_STATE DAM_STANDIN_tState(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    DAM_STANDIN_STATE t{};
    t.bInitialized = s_dam.bInitialized ? TRUE : FALSE;
    t.bOpen = s_dam.bOpen ? TRUE : FALSE;
    t.bTextureLinksOpen = s_dam.bLinks ? TRUE : FALSE;
    t.nTiles = nTiles();
    t.nLoadedTiles = (S32)std::count(s_dam.loaded.begin(), s_dam.loaded.end(), true);
    t.u32Loads = s_dam.u32Loads;
    t.u32Refinements = s_dam.u32Refinements;
    std::memcpy(t.acDataPath, s_dam.acDataPath, sizeof(t.acDataPath));
    return t;
}

BOOLEAN DAM_STANDIN_bWriteHeader(const char* path, double west, double south, double east, double north)
{
    FILE* f = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (f == nullptr)
        return FALSE;
    const bool bOk = std::fprintf(f, "%s %.3f %.3f %.3f %.3f\n", HEADER_TAG, west, south, east, north) > 0;
    return std::fclose(f) == 0 && bOk ? TRUE : FALSE;
}
