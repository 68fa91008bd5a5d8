// Palettes of the library's 8-bit images, colour maps for the stretch
// copies, and the depth-to-colour rules of the depth tiles.
//
// Palette operations take a colour as red | green << 8 | blue << 16. BMP
// palettes are RGBQUAD entries (blue, green, red, 0); the depth-colour
// rules answer a colour as such an entry read little-endian: blue in bits
// 0-7, green 8-15, red 16-23.
#pragma once

#include "lake_chart/cl_types.h"

// Depth-colour settings of the current render.
extern int DepthFactor;         // 1 or more
extern int g_bRenderingOverlay; // the render draws an overlay
extern int g_eLayerType;        // the overlay's layer type

// One destination index per source pixel value, with presence bits.
typedef struct {
    U8 aIndex[256];
    U32 aPresent[8];
} ClColorMap;

void PaletteCopy(ClPalette* dst, const ClPalette* src);
void PaletteClear(ClPalette* palette);
CL_BOOL PaletteColorAdd(ClPalette* palette, U32 colour, int* pIndex);
void PaletteMapInit(ClColorMap* map);
CL_BOOL PaletteColorIndexGet(ClPalette* palette, ClColorMap* map, U32 colour, int key, int* pIndex);
void PaletteCopyFromRgbQuad(ClPalette* palette, const U8* entries, int n);
void PaletteCopyToRgbQuad(U8* entries, int n, const ClPalette* palette);
// First index among the first `entriesInUse` RGBQUAD entries whose blue,
// green and red equal the colour's bits 0-7, 8-15 and 16-23; -1 when none.
int GetPaletteIndexForColor(U32 colour, const U8* rgbQuadPalette, int entriesInUse);

// Colours answered as RGBQUAD values (blue low).
U32 ColorOfDepth(int depth);
U32 DepthColor(int a, int b, int d, int e, int f);

// The spare palette entries of a decoded tile of width x height pixels:
// the palette entries in use and two indices the tile's pixels leave free
// (or use least).
void GetLeastUsedPaletteEntry(const U8* pixels, int width, int height, int* pEntriesInUse, int* pSpare1,
                              int* pSpare2);
// The same from the count of each pixel value.
void LeastUsedPaletteEntryOfCounts(const U32 counts[256], int* pEntriesInUse, int* pSpare1, int* pSpare2);

void PaletteTestReset(void);
