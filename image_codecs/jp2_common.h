// Small helpers the decoder's layers share: greatest common divisor and
// least common multiple, the per-level sizes and edge parities of a
// rectangle under the wavelet's splits, and what the build offers the
// output stage.
#pragma once

#include "kernel/l_types.h"

// One level of a rectangle's decomposition, finest first.
typedef struct tag_JP2_Level_Size {
    U32 u32Height;
    U32 u32Width;
    U32 u32Low;  // low-pass samples of the width
    U32 u32High; // high-pass samples of the width
    U8 u8LeftOdd, u8RightOdd, u8TopOdd, u8BottomOdd;
    U32 u32HeightPlusTop; // first record only: height + (top mod 2^levels)
} JP2_Level_Size;

U32 JP2_Common_GCD(U32 a, U32 b);
U32 JP2_Common_LCM(U32 a, U32 b);
// Fills u8Levels records for a w x h rectangle whose corner is (x0, y0).
void JP2_Common_Calc_Widths_Heights(U32 u32Width, U32 u32Height, U32 u32Left, U32 u32Top, U8 u8Levels,
                                    JP2_Level_Size* pRecords);
// Byte order of multi-byte output samples: 0, the native one.
U32 JP2_Common_Get_Native_Byte_Order(void);
// No vector paths: 0.
S32 JP2_Common_SIMD_Support(void);
