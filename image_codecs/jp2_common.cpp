// The decoder's shared helpers.
#include "image_codecs/jp2_common.h"

// Euclid's algorithm; a zero operand yields the other one, so only two zeros give 0.
U32 JP2_Common_GCD(U32 a, U32 b)
{
    while (b != 0) {
        const U32 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

U32 JP2_Common_LCM(U32 a, U32 b)
{
    const U32 g = JP2_Common_GCD(a, b);
    // g is 0 only when both inputs are 0, which would otherwise divide by zero.
    return g == 0 ? 0 : (U32)((U64)a / g * b);
}

void JP2_Common_Calc_Widths_Heights(U32 u32Width, U32 u32Height, U32 u32Left, U32 u32Top, U8 u8Levels,
                                    JP2_Level_Size* pRecords)
{
    // 64-bit edges keep corner plus size from wrapping.
    U64 x0 = u32Left, y0 = u32Top, x1 = (U64)u32Left + u32Width, y1 = (U64)u32Top + u32Height;
    for (U8 l = 0; l < u8Levels; ++l) {
        JP2_Level_Size& r = pRecords[l];
        const U64 w = x1 - x0, h = y1 - y0;
        r.u32Width = (U32)w;
        r.u32Height = (U32)h;
        r.u8LeftOdd = (U8)(x0 & 1);
        r.u8RightOdd = (U8)(x1 & 1);
        r.u8TopOdd = (U8)(y0 & 1);
        r.u8BottomOdd = (U8)(y1 & 1);
        // Even coordinates are low-pass: x0 = 3, x1 = 8 gives 2 low (4, 6) and 3 high.
        r.u32Low = (U32)((x0 & 1) == 0 ? (w + 1) / 2 : w / 2);
        r.u32High = (U32)((x0 & 1) == 0 ? w / 2 : (w + 1) / 2);
        r.u32HeightPlusTop = 0;
        // Halving rounds up, so 3..8 becomes 2..4, whose width equals u32Low.
        x0 = (x0 + 1) / 2, y0 = (y0 + 1) / 2, x1 = (x1 + 1) / 2, y1 = (y1 + 1) / 2;
    }
    // Shifting by 32 is undefined; there u32Top is already its own remainder.
    if (u8Levels > 0)
        pRecords[0].u32HeightPlusTop = (U32)(u32Height + (u8Levels >= 32 ? u32Top : u32Top % (1u << u8Levels)));
}

U32 JP2_Common_Get_Native_Byte_Order(void)
{
    return 0;
}

S32 JP2_Common_SIMD_Support(void)
{
    return 0;
}
