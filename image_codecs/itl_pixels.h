// The pixel formats as the copy and turn loops see them: how a pixel is
// read, split into the fields that bilinear weighting works on, packed and
// written. Private to the image codecs.
#pragma once

#include "image_codecs/itl_image.h"

#include <cstring>

namespace itl {

inline U16 u16Load(const U8* p)
{
    U16 w;
    std::memcpy(&w, p, 2);
    return w;
}

inline void vStore(U8* p, U16 w) { std::memcpy(p, &w, 2); }

// The bilinear sums work on fields spread apart in one 32-bit word so that
// one multiply weighs them all: for RGB565 red at bits 11-15, blue at 0-4
// and green at 21-26, each with room for a factor of 32 above it; for
// 24-bit green in the low half and blue in the high half, red alone.
constexpr U32 SPREAD_565 = 0x07E0F81Fu;

inline U32 u32Spread565(U32 w) { return (w | w << 16) & SPREAD_565; }

// RGB565 read and written as RGB565.
struct P16to16 {
    static constexpr size_t SRC = 2, DST = 2;
    static void vCopy(const U8* s, U8* d) { std::memcpy(d, s, 2); }
    static U32 u32Spread(const U8* s) { return u32Spread565(u16Load(s)); }
};

// 24-bit read, RGB565 written: the top bits of each field are kept.
struct P24to16 {
    static constexpr size_t SRC = 3, DST = 2;
    static U16 u16Pack(const U8* s) { return (U16)((s[0] >> 3) << 11 | (s[1] >> 2) << 5 | s[2] >> 3); }
    static void vCopy(const U8* s, U8* d) { vStore(d, u16Pack(s)); }
    static U32 u32Spread(const U8* s) { return u32Spread565(u16Pack(s)); }
};

// 24-bit read and written.
struct P24to24 {
    static constexpr size_t SRC = 3, DST = 3;
    static void vCopy(const U8* s, U8* d) { std::memcpy(d, s, 3); }
};

// The weighted sum of a 2 x 2 neighbourhood (top left, top right, bottom
// left, bottom right) with the weights of cell (fy, fx), each field shifted
// right by 5, written to d.
template <class PX>
inline void vBlend(const U8* lt, const U8* rt, const U8* lb, const U8* rb, U32 fy, U32 fx, U8* d)
{
    const U32 cell = gBiLin[fy][fx];
    const U32 a = cell & 0xFF, b = (cell >> 8) & 0xFF, c = (cell >> 16) & 0xFF, e = cell >> 24;
    if constexpr (PX::DST == 2) {
        const U32 x = ((a * PX::u32Spread(lt) + b * PX::u32Spread(rt) + c * PX::u32Spread(lb) +
                        e * PX::u32Spread(rb)) >> 5) & SPREAD_565;
        vStore(d, (U16)(x | x >> 16));
    } else {
        const auto gb = [](const U8* p) { return (U32)p[1] | (U32)p[2] << 16; };
        d[0] = (U8)((a * lt[0] + b * rt[0] + c * lb[0] + e * rb[0]) >> 5);
        const U32 x = ((a * gb(lt) + b * gb(rt) + c * gb(lb) + e * gb(rb)) >> 5) & 0x00FF00FFu;
        d[1] = (U8)x;
        d[2] = (U8)(x >> 16);
    }
}

} // namespace itl
