// The chart symbol tables and fill patterns that plt_InstallPatternsAndBitmaps
// registers with the chart raster graphics.
//
// Symbols are 4 bits a pixel, two a byte, rows padded to four bytes, bottom
// row first; value 7 is the transparent one. Each table has a hot-spot
// table of {x, y} per symbol: the offset from the symbol's corner to the
// pixel that sits on the feature's position. Patterns are 1 bit a pixel,
// least significant bit first, rows padded to whole bytes. The pictures
// come from tools/vondrel_chartsymgen.cpp (pl_symbols_data.inc); the 8 x 8
// table, which is also the dash table of lines, is written out here.
#pragma once

#include "chart_sdk/graphics/gr_types.h"

#include <span>

typedef struct tag_PL_PIVOT {
    S32 x;
    S32 y;
} PL_PIVOT;

typedef struct tag_PL_SYMBOL_TABLE {
    BMAPTYPE ucSlot;
    const UCHAR* pucData;
    SINT iWidth;
    SINT iHeight;
    SINT iBytes; // one symbol
    SINT iCount;
    const PL_PIVOT* psPivots;
} PL_SYMBOL_TABLE;

typedef struct tag_PL_PATTERN_TABLE {
    PTTRNTYPE ucType;
    const UCHAR* pucData;
    SINT iSize; // square
    SINT iBytes; // one pattern
    SINT iCount;
} PL_PATTERN_TABLE;

extern const UCHAR Icon_Table_Lights[14 * 216];
extern const UCHAR Icon_Table_Small_Lights[25 * 396];
extern const UCHAR Icon_Table_Navaids[179 * 448];
extern const UCHAR Icon_Table_Point[54 * 528];
extern const UCHAR Icon_Table_SmallWRO[12 * 96];
extern const UCHAR Icon_Table_SMNavaids[156 * 180];
extern const UCHAR Icon_Table_TrackRoute[26 * 464];
extern const UCHAR Icon_Table_WRO[13 * 336];
extern const UCHAR Icon_Table_Panoromic[16 * 276];
extern const UCHAR Icon_Table_PSGII[29 * 240];

extern const PL_PIVOT Pivot_Table_Lights[14];
extern const PL_PIVOT Pivot_Table_Small_Lights[25];
extern const PL_PIVOT Pivot_Table_Navaids[179];
extern const PL_PIVOT Pivot_Table_Point_PLTK[54];
extern const PL_PIVOT Pivot_Table_Point_ObjInfo[54];
extern const PL_PIVOT Pivot_Table_SmallWRO[12];
extern const PL_PIVOT Pivot_Table_SMNavaids[156];
extern const PL_PIVOT Pivot_Table_TrackRoute[26];
extern const PL_PIVOT Pivot_Table_WRO[13];
extern const PL_PIVOT Pivot_Table_Panoromic[16];
extern const PL_PIVOT Pivot_Table_PSGII[29];
// The point hot-spot table in use.
extern const PL_PIVOT* Pivot_Table_Point;

extern const UCHAR PL_Pattern_Table8x8[16 * 8];
extern const UCHAR PL_Pattern_Table16x16[12 * 32];
extern const UCHAR PL_Pattern_Table64x64[3 * 512];
extern const UCHAR PL_Pattern_Table104x104[3 * 1352];
extern const UCHAR PL_Pattern_Table105x105[34 * 1470];

// In installation order.
std::span<const PL_SYMBOL_TABLE> plsym_Tables();
std::span<const PL_PATTERN_TABLE> plsym_Patterns();
