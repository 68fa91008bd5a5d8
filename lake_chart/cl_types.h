// Types shared by the lake-chart library's modules and its callers.
#pragma once

#include "kernel/l_types.h"

typedef int CL_BOOL; // 1 or 0

typedef enum {
    clError_Success = 0,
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
