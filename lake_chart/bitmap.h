// The library's 8-bit images: a palette and width x height pixels on the
// lake-chart heap, rows stored bottom row first (row 0 is the lowest, as in
// BMP files), width bytes each.
#pragma once

#include "lake_chart/cl_types.h"

typedef struct {
    ClPalette palette;
    int iWidth;
    int iHeight;
    U8* pData; // null = no image
} ClImage;

void BmInit(ClImage* bitmap);
CL_BOOL BmCreate(ClImage* bitmap, int width, int height, const ClImage* paletteSource);
void BmDestroy(ClImage* bitmap);
void BmClear(ClImage* bitmap, U8 index);
CL_BOOL BmIsValid(const ClImage* bitmap);
// Loads an 8-bit BMP file: 0, clError_FileIo (11) for a file that cannot be
// read or is no 8-bit BMP the heap can hold, clError_MemAlloc (12) when the
// heap refuses the pixels. A failure leaves no pixels behind.
int BmLoad(ClImage* bitmap, const char* pcPath);
// Copies the bitmap turned by `angle` degrees about (cx, cy) into a
// width x height pixel buffer whose rows also count from the bottom.
void BmRotateCopy(const ClImage* bitmap, int cx, int cy, int angle, U8* pOut, int width, int height);
