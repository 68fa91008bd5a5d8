// What lies at a point of the lake chart: the depth under it (or, at
// coarse levels, the most populous lake name near it), then the texts of
// the symbols nearby, one text a call. The depth search also finds the
// contour pixel nearest the point, which contour following picks with.
#pragma once

#include "lake_chart/chart.h"
#include "lake_chart/depth_tiles.h"
#include "lake_chart/label_files.h"

// One enumeration, on the lake-chart heap.
typedef struct {
    S32 x, y;              // centre, grid metres
    double radius, scale;  // grid metres, metres per pixel
    int radiusPixels;      // (int)(radius / scale), bounded
    int level;             // result grid level
    int cellId;            // result tile
    int column, row;       // result pixel
    int kind;              // 0 none, 1 contour pixel, 2 area
    U8 colour[4];          // result pixel's palette entry
    int first;             // 1 until the first text was asked for
    EnumState* inner;      // names (kind 12) or symbols (kind 3)
    int innerKind;
    int symbolsPending; // the symbols start at the next call (a depth was answered)
} ObjectTextEnum;

typedef void* ClEnumHandle;

// Instance calls: latitude and longitude in degrees.
CL_BOOL ClBeginEnumObjectsText(ClInstanceHandle hInstance, double latitude, double longitude, double radius,
                               double scale, ClEnumHandle* phEnum);
// The next text, cut to size - 1 characters and ended; 0 at the end.
int ClEnumNextObjectText(ClEnumHandle hEnum, char* buffer, int size);
void ClEndEnumObjectsText(ClEnumHandle hEnum);

int DORRIMBeginEnumObjectsText(S32 x, S32 y, double radius, double scale, ObjectTextEnum** ppState);
// max: most characters written before the terminator; 0 also switches the
// depth search off.
int DORRIMEnumNextObjectText(ObjectTextEnum* state, char* buffer, int max);
void DORRIMEndEnumObjectsText(ObjectTextEnum* state);

// 0 nothing (outside, no depth), 1 area (or no depth code), 2 contour.
// textOut: 32 bytes.
int GetTileElevAtPoint(int column, int row, const DepthImageTile* tile, U8 colourOut[4], char* textOut);
// Depth in depth units at a grid point (0 when none is found).
double GetDepthAtPoint(DPOINT point);
