// The 20-bit AIS ETA: minute in bits 0-5, hour 6-10, day 11-15, month 16-19
// (least significant bit first).
#pragma once

#include "kernel/l_types.h"

typedef struct tag_AIS_ETA {
    U32 u32Month;
    U32 u32Day;
    U32 u32Hour;
    U32 u32Minute;
} AIS_ETA;

inline AIS_ETA ETADecoder(U32 u32Raw)
{
    return {(u32Raw >> 16) & 0xF, (u32Raw >> 11) & 0x1F, (u32Raw >> 6) & 0x1F, u32Raw & 0x3F};
}
