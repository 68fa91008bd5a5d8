// Types shared by the lake-chart library's modules and its callers.
#pragma once

#include "kernel/l_types.h"

typedef int CL_BOOL; // 1 or 0

typedef enum {
    clError_Success = 0,
    clError_InvalidLatLon = 1,
    clError_ChartMemAlloc = 2,
    clError_ChartDbAccess = 3,
    clError_ChartFileIo = 4,
    clError_IconMemAlloc = 5,
    clError_TextMemAlloc = 6,
    clError_FontFileIo = 7,
    clError_FontFileMissing = 8,
    clError_FontFileEmpty = 9,
    clError_FontFileInvalid = 10,
    clError_FileIo = 11,
    clError_MemAlloc = 12,
    clError_ChartRenderAbort = 13,
} ClError;

typedef struct {
    U8 ucRed;
    U8 ucGreen;
    U8 ucBlue;
} ClColor;

typedef struct {
    int nColorCount; // 0 to 256; entries at and above it are unused
    ClColor aColors[256];
} ClPalette;

// A point on the chart's grid plane, metres, x east and y north.
typedef struct {
    double x;
    double y;
} DPOINT;

typedef struct {
    int x;
    int y;
} CL_POINT;

// A render request; the render writes the scale it drew (grid metres per
// pixel) back into dblScale.
typedef struct ClRenderChartParamsTag {
    double dblLatitude;
    double dblLongitude;
    double dblScale;
    CL_BOOL bIsNorthUp;
    int iHeadingRotation;
    int iLakeLevelOffset;
    int iHighLightDorrimLakes;
    int iSeamless;
    int iWantDepthColors;
    int iWantContourLines;
    int iHighlightDepth;
    int iHighlightDepthRange;
    CL_BOOL bShowSafetyDepths;
    int iSafetyDepth;
} ClRenderChartParams;

// The caller's 8-bit view: iWidth bytes a row, bottom row first.
typedef struct ClBitmapTag {
    int iWidth;
    int iHeight;
    U8* pData;
} ClBitmap;
