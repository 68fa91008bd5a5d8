// Height profiles along polylines, the polyline resamplers and the contour
// query. Profile heights are fixed values without exaggeration, 0 for a
// point off every tile and DAM_PROFILE_NO_HEIGHT where a height could not
// be had (a tile that would not load, a point neither tree holds).
#pragma once

#include "terrain3d/dam_dataset.h"
#include "terrain3d/dam_mesh.h"

constexpr S32 DAM_PROFILE_NO_HEIGHT = 0x1000000;
constexpr S32 DAM_PROFILE_MAX_TILES = 64;
constexpr S32 DAM_CONTOUR_MAX_TILES = 16;

typedef struct tag_DamContourGrid {
    S32 unused;
    S32 width, height;
    S32* cells;
    U8 kind; // 4: int32 cells
} DamContourGrid;

typedef struct tag_DamContourQuery {
    DamRect rect; // dataset-relative
    S32 value1, value2;
    void* buffer;
    S32 capacity;
    DamContourGrid* grid;
} DamContourQuery;

// modes: 0 float metres (float bit patterns; no height -99999.0), 1 fixed,
// 2 16.16 fixed. 1, or 0 when memory could not be had or resampling failed.
int GetZProfile(const double* xs, const double* ys, int count, int n, int mode, int* heights, double* outXs,
                double* outYs);
// The walk over dataset-relative points; tiles it loads are released again.
void DatasetMgr_GetZProfile(DatasetMgr* m, const float* xs, const float* ys, S32 n, S32* heights);
// Heights of consecutive points in one tile from *index on; advances *index.
S32 DamTile_GetZProfile(DamTile* tile, const float* xs, const float* ys, S32 n, S32* heights, S32* index);
// 0, or -1 when memory could not be had.
S32 InterpPolyLine(const float* xs, const float* ys, S32 count, float* outXs, float* outYs, S32 n);
S32 InterpPolyLine_Fix(const S32* xs, const S32* ys, S32 count, S32* outXs, S32* outYs, S32 n);

int GetContourLines(const DamRect* rect, const S32* gridSize, int unused, int value1, int value2, void* buffer,
                    int bufferSize, DamContourGrid* grid);
S32 DatasetMgr_GetContourLines(DatasetMgr* m, const DamContourQuery* q);
// The face under a point (eighths of a cell), as floats: vertices (x, y in
// cells), edge vectors, bounding box.
S32 DamTile_GetFace2D(DamTile* tile, S32 x, S32 y, float* face);

// The most tiles one profile walk held loaded at once (for tests).
extern S32 DamProfile_s32MostHeld;
