// The 30-bit AIS dimension of a ship from its reference point: D (to
// starboard) in bits 0-5, C (to port) 6-11, B (to stern) 12-20, A (to bow)
// 21-29.
#pragma once

#include "kernel/l_types.h"

typedef struct tag_AIS_DIMENSION {
    U32 u32A;
    U32 u32B;
    U32 u32C;
    U32 u32D;
} AIS_DIMENSION;

inline AIS_DIMENSION PosDimDecoder(U32 u32Raw)
{
    return {(u32Raw >> 21) & 0x1FF, (u32Raw >> 12) & 0x1FF, (u32Raw >> 6) & 0x3F, u32Raw & 0x3F};
}
