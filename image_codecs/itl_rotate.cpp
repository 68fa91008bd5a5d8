// Image rotation and affine transform by inverse mapping.
//
// Each destination pixel's offset (x', y') from the destination centre is
// mapped to a source offset (u, v) = (x' a + y' b, x' c + y' d) in fixed
// point; the loops only add: (a, c) per pixel, (b, d) per row. A rotation
// keeps 12 fraction bits, a transform 14. Nearest rounds the position to
// the nearest pixel (halves up); bilinear weighs the 2 x 2 neighbourhood
// with the copy's weight table. A pixel whose source lies outside the
// usable part of the source image is left as it was: the whole source for
// a nearest rotation, all but its last column and row otherwise.
#include "image_codecs/itl_image.h"

#include "image_codecs/itl_pixels.h"

#include <cmath>

using namespace itl;

namespace {

// The linear map of one turn or transform, in fixed point.
struct AFFINE {
    S64 a, b, c, d; // u = x' a + y' b, v = x' c + y' d
};

bool bUsable(const ItlImage* p) { return p != nullptr && p->data != nullptr && p->width > 0 && p->height > 0; }

// BITS fraction bits; LAST: a nearest pixel may come from the source's last
// column and row.
template <class PX, S32 BITS, bool LINEAR, bool LAST>
void vMap(const ItlImage* pSource, ItlImage* pDest, S32 sourceCx, S32 sourceCy, S32 destCx, S32 destCy, const AFFINE& m)
{
    const U8* src = (const U8*)pSource->data;
    U8* dst = (U8*)pDest->data;
    const size_t sStride = (size_t)pSource->width * PX::SRC;
    const size_t dStride = (size_t)pDest->width * PX::DST;
    const U64 limitW = (U64)pSource->width - (LINEAR || !LAST ? 1 : 0);
    const U64 limitH = (U64)pSource->height - (LINEAR || !LAST ? 1 : 0);
    const S64 x0 = -(S64)destCx, y0 = -(S64)destCy;
    S64 rowU = x0 * m.a + y0 * m.b;
    S64 rowV = x0 * m.c + y0 * m.d;
    for (S32 y = 0; y < pDest->height; ++y, rowU += m.b, rowV += m.d) {
        U8* out = dst + (size_t)y * dStride;
        S64 u = rowU, v = rowV;
        for (S32 x = 0; x < pDest->width; ++x, u += m.a, v += m.c, out += PX::DST) {
            if constexpr (LINEAR) {
                const S64 col = sourceCx + (u >> BITS);
                const S64 row = sourceCy + (v >> BITS);
                if ((U64)col >= limitW || (U64)row >= limitH)
                    continue;
                const U8* p = src + (size_t)row * sStride + (size_t)col * PX::SRC;
                vBlend<PX>(p, p + PX::SRC, p + sStride, p + sStride + PX::SRC, (U32)(v >> (BITS - 3)) & 7,
                           (U32)(u >> (BITS - 3)) & 7, out);
            } else {
                const S64 col = sourceCx + (((u >> (BITS - 1)) + 1) >> 1);
                const S64 row = sourceCy + (((v >> (BITS - 1)) + 1) >> 1);
                if ((U64)col >= limitW || (U64)row >= limitH)
                    continue;
                PX::vCopy(src + (size_t)row * sStride + (size_t)col * PX::SRC, out);
            }
        }
    }
}

template <S32 BITS, bool LAST>
bool bDispatch(const ItlImage* pSource, ItlImage* pDest, S32 sourceCx, S32 sourceCy, S32 destCx, S32 destCy,
               const AFFINE& m, S32 method)
{
    if (!bUsable(pSource) || !bUsable(pDest) || (method != ITL_NEAREST && method != ITL_BILINEAR))
        return false;
    const bool bLinear = method == ITL_BILINEAR;
    const S32 s = pSource->depth, d = pDest->depth;
    const auto run = [&](auto near, auto linear) {
        (bLinear ? linear : near)(pSource, pDest, sourceCx, sourceCy, destCx, destCy, m);
        return true;
    };
    if (s == 2 && d == 2)
        return run(vMap<P16to16, BITS, false, LAST>, vMap<P16to16, BITS, true, LAST>);
    if (s == 3 && d == 2)
        return run(vMap<P24to16, BITS, false, LAST>, vMap<P24to16, BITS, true, LAST>);
    if (s == 3 && d == 3)
        return run(vMap<P24to24, BITS, false, LAST>, vMap<P24to24, BITS, true, LAST>);
    return false;
}

// A coefficient in fixed point: (int(m x 2^(bits+1)) + 1) >> 1. Values
// beyond a billion map every pixel off any image, so they are held there
// rather than overflowing the conversion; false for one that is no number.
bool bFixed(double m, double scale, S64* pOut)
{
    if (!std::isfinite(m))
        return false;
    double v = m * scale;
    v = v > 1e9 ? 1e9 : v < -1e9 ? -1e9 : v;
    *pOut = ((S64)(S32)v + 1) >> 1;
    return true;
}

} // namespace

void itlRotateImage(const ItlImage* pSource, ItlImage* pDest, S32 sourceCx, S32 sourceCy, S32 destCx, S32 destCy,
                    float angle, S32 method)
{
    const float theta = angle * 0.017453292f;
    S64 c = 0, s = 0;
    if (!bFixed(std::cos((double)theta), 8192.0, &c) || !bFixed(std::sin((double)theta), 8192.0, &s))
        return;
    bDispatch<12, true>(pSource, pDest, sourceCx, sourceCy, destCx, destCy, AFFINE{c, -s, s, c}, method);
}

S32 itlTransformImage(const ItlImage* pSource, ItlImage* pDest, S32 sourceCx, S32 sourceCy, S32 destCx, S32 destCy,
                      const float coefficients[4], S32 method)
{
    if (coefficients == nullptr)
        return 0;
    AFFINE m{};
    if (!bFixed(coefficients[0], 32768.0, &m.a) || !bFixed(coefficients[1], 32768.0, &m.b) ||
        !bFixed(coefficients[2], 32768.0, &m.c) || !bFixed(coefficients[3], 32768.0, &m.d))
        return 0;
    return bDispatch<14, false>(pSource, pDest, sourceCx, sourceCy, destCx, destCy, m, method) ? 1 : 0;
}

S32 itlScaleRotateImage(const ItlImage* pSource, ItlImage* pDest, S32 sourceCx, S32 sourceCy, S32 destCx,
                        S32 destCy, float scaleX, float scaleY, float angle, S32 method)
{
    // A zero scale has no inverse: nothing is drawn.
    if (scaleX == 0.0f || scaleY == 0.0f)
        return 0;
    const float theta = angle * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    const float m[4] = {c / scaleX, -s / scaleX, s / scaleY, c / scaleY};
    return itlTransformImage(pSource, pDest, sourceCx, sourceCy, destCx, destCy, m, method);
}
