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

// RGB565 read and written as RGB565.
struct P16to16 {
    static constexpr size_t SRC = 2, DST = 2;
    static void vCopy(const U8* s, U8* d) { std::memcpy(d, s, 2); }
    static void vFields(const U8* s, U32 f[3])
    {
        const U32 w = u16Load(s);
        f[0] = w >> 11;
        f[1] = (w >> 5) & 0x3F;
        f[2] = w & 0x1F;
    }
    static void vPut(U8* d, const U32 f[3]) { vStore(d, (U16)(f[0] << 11 | f[1] << 5 | f[2])); }
};

// 24-bit read, RGB565 written: the top bits of each field are kept.
struct P24to16 {
    static constexpr size_t SRC = 3, DST = 2;
    static void vCopy(const U8* s, U8* d) { vStore(d, (U16)((s[0] >> 3) << 11 | (s[1] >> 2) << 5 | s[2] >> 3)); }
    static void vFields(const U8* s, U32 f[3])
    {
        f[0] = s[0] >> 3u;
        f[1] = s[1] >> 2u;
        f[2] = s[2] >> 3u;
    }
    static void vPut(U8* d, const U32 f[3]) { vStore(d, (U16)(f[0] << 11 | f[1] << 5 | f[2])); }
};

// 24-bit read and written.
struct P24to24 {
    static constexpr size_t SRC = 3, DST = 3;
    static void vCopy(const U8* s, U8* d) { std::memcpy(d, s, 3); }
    static void vFields(const U8* s, U32 f[3])
    {
        f[0] = s[0];
        f[1] = s[1];
        f[2] = s[2];
    }
    static void vPut(U8* d, const U32 f[3])
    {
        d[0] = (U8)f[0];
        d[1] = (U8)f[1];
        d[2] = (U8)f[2];
    }
};

// The weighted sum of a 2 x 2 neighbourhood (top left, top right, bottom
// left, bottom right) with the weights of cell (fy, fx), written to d.
template <class PX>
inline void vBlend(const U8* lt, const U8* rt, const U8* lb, const U8* rb, U32 fy, U32 fx, U8* d)
{
    const U32 cell = gBiLin[fy][fx];
    const U32 a = cell & 0xFF, b = (cell >> 8) & 0xFF, c = (cell >> 16) & 0xFF, e = cell >> 24;
    U32 p[3], q[3], r[3], s[3], out[3];
    PX::vFields(lt, p);
    PX::vFields(rt, q);
    PX::vFields(lb, r);
    PX::vFields(rb, s);
    for (int k = 0; k < 3; ++k)
        out[k] = (a * p[k] + b * q[k] + c * r[k] + e * s[k]) >> 5;
    PX::vPut(d, out);
}

} // namespace itl
