// The chart symbol and pattern tables (see the header).
#include "chart_sdk/presentation/pl_symbols.h"

#include <array>

// Generated pictures: the Icon_Table_*, Pivot_Table_* and larger pattern
// arrays.
#include "chart_sdk/presentation/pl_symbols_data.inc"

const PL_PIVOT* Pivot_Table_Point = Pivot_Table_Point_PLTK;

// Also the dash table of lines: one bit per drawn pixel, least significant
// first, a line drawn only where the bit is 1.
const UCHAR PL_Pattern_Table8x8[16 * 8] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // 0
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, // 1
    0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, // 2
    0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, // 3
    0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, // 4
    0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 5
    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 6
    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 7
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 8
    0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, // 9
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, // 10
    0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, // 11
    0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, // 12
    0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, // 13
    0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, // 14
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 15
};

namespace {

// Bitmap slots 53, 55-60 and 64-66; the navigation owns pattern slot 49 and
// bitmap slots 4, 5 and 8-12.
constexpr std::array<PL_SYMBOL_TABLE, 10> SYM_TABLES = {{
    {57, Icon_Table_Lights, 18, 18, 216, 14, Pivot_Table_Lights},
    {64, Icon_Table_Small_Lights, 21, 33, 396, 25, Pivot_Table_Small_Lights},
    {53, Icon_Table_Navaids, 32, 28, 448, 179, Pivot_Table_Navaids},
    {55, Icon_Table_Point, 29, 33, 528, 54, Pivot_Table_Point_PLTK},
    {56, Icon_Table_SmallWRO, 14, 12, 96, 12, Pivot_Table_SmallWRO},
    {60, Icon_Table_SMNavaids, 24, 15, 180, 156, Pivot_Table_SMNavaids},
    {59, Icon_Table_TrackRoute, 30, 29, 464, 26, Pivot_Table_TrackRoute},
    {58, Icon_Table_WRO, 28, 21, 336, 13, Pivot_Table_WRO},
    {65, Icon_Table_Panoromic, 23, 23, 276, 16, Pivot_Table_Panoromic},
    {66, Icon_Table_PSGII, 20, 20, 240, 29, Pivot_Table_PSGII},
}};

constexpr std::array<PL_PATTERN_TABLE, 5> SYM_PATTERNS = {{
    {0, PL_Pattern_Table8x8, 8, 8, 16},
    {1, PL_Pattern_Table16x16, 16, 32, 12},
    {3, PL_Pattern_Table64x64, 64, 512, 3},
    {4, PL_Pattern_Table104x104, 104, 1352, 3},
    {5, PL_Pattern_Table105x105, 105, 1470, 34},
}};

} // namespace

std::span<const PL_SYMBOL_TABLE> plsym_Tables()
{
    return SYM_TABLES;
}

std::span<const PL_PATTERN_TABLE> plsym_Patterns()
{
    return SYM_PATTERNS;
}
