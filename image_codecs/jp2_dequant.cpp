// Step sizes per band and the per-block reconstruction.
#include "image_codecs/jp2_dequant.h"

#include <cmath>
#include <cstring>

namespace {

// Single-precision step of a band, from its exponent, mantissa, the guard
// bits and the band's gain (high-pass directions).
float stepOf(S32 s32Exponent, S32 s32Mantissa, U32 u32Guard, U32 u32Directions)
{
    // Number of halvings. Exponent 8 with 2 guard bits and mantissa 1024 gives 1.5 / 2^10, about
    // 0.001465, before the gain.
    const S32 E = s32Exponent + (S32)u32Guard;
    // The factor is 1/2048, so the mantissa is a fraction in steps of 2^-11: 1024 gives 1.5.
    float f = 1.0f + (float)s32Mantissa * 0.00048828125f;
    // Stopping at 0, and at infinity in the loop below, bounds the work when the exponent is
    // extreme.
    for (S32 i = 0; i < E && f != 0.0f; ++i)
        f *= 0.5f;
    for (S32 i = 0; i < -E && std::isfinite(f); ++i)
        f *= 2.0f;
    if (u32Directions == 1)
        f *= 2.0f;
    else if (u32Directions == 2)
        f *= 4.0f;
    return f;
}

// Converts to Q28, where 1.0 is 268435456, and saturates: 8.0 would be 2^31 and becomes
// 0x7FFFFFFF. The range tests must precede the cast, which is undefined for values an S32 cannot
// hold.
S32 fixedOf(float f)
{
    const double d = (double)f * 268435456.0;
    // Written as a negated comparison so that NaN lands here too; it then fails d > 0 and gives 0.
    if (!(d < 2147483647.0))
        return d > 0 ? 0x7FFFFFFF : 0;
    if (d <= -2147483648.0)
        return (S32)0x80000000;
    return (S32)d;
}

// The ROI max-shift: magnitudes above 2^s - 1 belong to the background.
inline U32 roiDown(U32 m, U8 s)
{
    // With s = 8, 255 is returned as it is and 256 becomes 1. Shifts of 32 or more are undefined
    // on a U32, so such an s leaves the magnitude alone.
    if (s == 0 || s >= 32 || m <= (1u << s) - 1)
        return m;
    return m >> s;
}

} // namespace

void JP2_Dequant_Calculate_Step_Sizes(JP2_Image* pImage, S32 s32Tile)
{
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    if (pTile->pComponents == nullptr)
        return;
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        JP2_Component* pC = &pTile->pComponents[c];
        JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pC);
        U32 e = 0;
        for (U32 r = 0; r <= pC->u8Levels; ++r) {
            const U32 nb = r == 0 ? 1 : 3;
            // Derived quantisation: entry 0 serves all bands, one less per resolution. An exponent
            // of 10 gives 10 at r = 1, 9 at r = 2 and 8 at r = 3. Entry 0 itself is not rewritten,
            // so a second run gives the same values.
            if (pC->u8QuantStyle == 1 && r >= 1)
                for (U32 b = 0; b < nb && e + b < JP2_MAX_BANDS; ++b) {
                    pC->as32Exponents[e + b] = pC->as32Exponents[0] + 1 - (S32)r;
                    pC->as32Mantissas[e + b] = pC->as32Mantissas[0];
                }
            for (U32 b = 0; b < nb && e + b < JP2_MAX_BANDS; ++b) {
                const U32 i = e + b;
                float f = 1.0f;
                // 1.0 in Q28, matching f, for components without quantisation.
                S32 s32Fixed = 1 << 28;
                if (pC->u8QuantStyle != 0) {
                    // The gain is 0 directions for the lowest band, 1 for the first two bands of a
                    // higher resolution and 2 for the third.
                    f = stepOf(pC->as32Exponents[i], pC->as32Mantissas[i], pC->u8GuardBits,
                               r == 0 ? 0 : b == 2 ? 2 : 1);
                    s32Fixed = fixedOf(f);
                }
                // Exponent 8 with 2 guard bits gives 9 planes; a negative result is stored as 0.
                const S32 s32Mb = pC->as32Exponents[i] + (S32)pC->u8GuardBits - 1;
                if (pRes == nullptr)
                    continue;
                const JP2_Resolution* pR = &pRes[r];
                const U64 n = (U64)pR->u32Across * pR->u32Down;
                for (U64 p = 0; p < n && pR->pPrecincts != nullptr; ++p) {
                    JP2_Precinct* pP = &pR->pPrecincts[p];
                    if (pP->pBands == nullptr || b >= pR->u32Bands)
                        continue;
                    JP2_Band* pB = &pP->pBands[b];
                    pB->f32Step = f;
                    pB->s32Step = s32Fixed;
                    pB->u32Mb = s32Mb < 0 ? 0 : (U32)s32Mb;
                }
            }
            // Also past an empty resolution, so the bands above it keep
            // their own entries.
            e += nb;
        }
    }
}

S32 JP2_Dequant_Block(const JP2_Band* pBand, U32 u32Width, U32 u32Height, U32* pu32Coefficients, U8 u8Irreversible,
                      U8 u8RoiShift, U8 u8Path16, U8 u8HalfBit)
{
    // Must match geometryOf in the block decoder: 8 words per column, one border column on either
    // side. The offset below skips the border stripe and border column.
    const U32 u32Stride = 8 * (u32Width + 2);
    const U32 u32Stripes = (u32Height + 3) / 4;
    U32* pu32Row = pu32Coefficients + u32Stride + 8;
    if (!u8Irreversible) {
        for (U32 s = 0; s < u32Stripes; ++s, pu32Row += u32Stride) {
            U32* pw = pu32Row;
            // Visits four rows per column, two words apart, so the state words between are
            // untouched. Rows past the block's height in the last stripe are visited too, but hold
            // 0.
            for (U32 x = 0; x < 4 * u32Width; ++x, pw += 2) {
                const U32 w = *pw;
                const U32 m = roiDown(w & 0x7FFFFFFF, u8RoiShift);
                *pw = (w >> 31) ? (U32)(-(S32)m) : m;
            }
        }
        return 0;
    }
    const U32 u32Half = u8HalfBit == 1 ? 1 : 0;
    const U32 u32HalfOfOne = u8HalfBit != 0 ? 1 : 0; // magnitude 1: made significant in plane 0
    if (u8Path16) {
        const U32 u32Step = (U32)pBand->s32ScaledStep;
        for (U32 s = 0; s < u32Stripes; ++s, pu32Row += u32Stride) {
            U32* pw = pu32Row;
            for (U32 x = 0; x < 4 * u32Width; ++x, pw += 2) {
                const U32 w = *pw;
                if (w == 0)
                    continue;
                // Doubling makes room for the half step in bit 0. With flag 1 a magnitude of 5
                // becomes 11, that is 5.5 doubled; with flag 2 it becomes 10 while 1 becomes 3.
                // Zeros were skipped above, so they take no half step.
                const U32 m = roiDown(2 * (w & 0x7FFFFFFF) + ((w & 0x7FFFFFFF) == 1 ? u32HalfOfOne : u32Half),
                                      u8RoiShift);
                const U32 u32Signed = (w >> 31) ? 0u - m : m;
                *pw = (U32)((S32)(u32Signed * u32Step) >> 16);
            }
        }
        return 0;
    }
    // The 2^31 factor is folded into the step once instead of being applied to each sample.
    const float f32Step = pBand->f32ScaledStep * 2147483648.0f;
    for (U32 s = 0; s < u32Stripes; ++s, pu32Row += u32Stride) {
        U32* pw = pu32Row;
        for (U32 x = 0; x < 4 * u32Width; ++x, pw += 2) {
            const U32 w = *pw;
            if (w == 0)
                continue;
            const U32 m = roiDown(2 * (w & 0x7FFFFFFF) + ((w & 0x7FFFFFFF) == 1 ? u32HalfOfOne : u32Half),
                                  u8RoiShift);
            const float v = (float)m * f32Step;
            const float r = (w >> 31) ? -v : v;
            // Stores the float's bit pattern in the integer word; memcpy avoids an aliasing
            // violation.
            memcpy(pw, &r, 4);
        }
    }
    return 0;
}
