// Output formatting, the component transform, clipping, the region set-up
// and the tile-by-tile decoding walk.
#include "image_codecs/jp2_format.h"

#include "image_codecs/jp2_band.h"
#include "image_codecs/jp2_common.h"
#include "image_codecs/jp2_dequant.h"
#include "image_codecs/jp2_packet.h"
#include "image_codecs/jp2_tile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

U32 ceilDiv(U64 a, U64 b)
{
    return (U32)((a + b - 1) / b);
}

U32 depthOf(const JP2_Image* pImage, U32 c)
{
    const S32 s32 = pImage->ps8Precision[c];
    return (U32)(s32 < 0 ? -s32 : s32);
}

bool isSigned(const JP2_Image* pImage, U32 c)
{
    return pImage->ps8Precision[c] < 0;
}

// The widest tile-component line of the image, in samples.
U32 widestLine(const JP2_Image* pImage)
{
    U32 w = 0;
    for (S32 t = 0; t < pImage->s32Tiles && t < pImage->s32TilesAcross; ++t)
        w = std::max(w, pImage->pTiles[t].u32X1 - pImage->pTiles[t].u32X0);
    return w;
}

S32 clampUnsigned(S64 v, U32 d)
{
    if (d >= 32)
        return (S32)(U32)v;
    if (((U64)v >> d) == 0)
        return (S32)v;
    return v < 0 ? 0 : (S32)((1u << d) - 1);
}

S32 clampSigned(S64 v, U32 d)
{
    const S64 lo = -((S64)1 << (d - 1)), hi = ((S64)1 << (d - 1)) - 1;
    return (S32)std::min(hi, std::max(lo, v));
}

// A float turned into an integer toward zero, bounded (never undefined).
S64 toInteger(float f)
{
    if (!(f == f))
        return 0;
    if (f >= 4294967296.0f)
        return 4294967296ll;
    if (f <= -4294967296.0f)
        return -4294967296ll;
    return (S64)f;
}

// The sample path's integer value of each sample, level-shifted, rounded
// and clamped, as 32-bit values (16-bit on the 16-bit path, in place).
void convert(JP2_Decomp* pHandle, const JP2_Component* pC, U32 c, void* pvLine, U32 n, S32* ps32Out)
{
    const JP2_Image* pImage = pHandle->pImage;
    const U32 d = depthOf(pImage, c);
    const bool bSigned = isSigned(pImage, c);
    const S32 G = pC->u8GuardBits;
    const bool bPath16 = pC->s32OutputPath == 0;
    if (pC->u8Transform == 1) {
        const S64 s64Shift = bSigned ? 0 : (S64)1 << (d - 1);
        if (bPath16) {
            // Level-shifted in 32 bits, so that a value past either end of
            // the range is clamped at every depth instead of wrapping.
            const auto* ps16 = static_cast<const S16*>(pvLine);
            for (U32 x = 0; x < n; ++x)
                ps32Out[x] = bSigned ? clampSigned(ps16[x], d) : clampUnsigned(ps16[x] + s64Shift, d);
        } else {
            const S32* ps32 = static_cast<const S32*>(pvLine);
            for (U32 x = 0; x < n; ++x)
                ps32Out[x] = bSigned ? clampSigned(ps32[x], d) : clampUnsigned(ps32[x] + s64Shift, d);
        }
        return;
    }
    if (bPath16) {
        // The fixed-point scale undone, rounded and level-shifted in 64
        // bits, then clamped to the component's range at every depth.
        const S32 l = 13 - G - (S32)d;
        const auto* ps16 = static_cast<const S16*>(pvLine);
        const S64 s64Shift = bSigned ? 0 : (S64)1 << (d - 1);
        for (U32 x = 0; x < n; ++x) {
            S64 v;
            if (l > 0)
                v = ((S64)ps16[x] + ((S64)1 << (l - 1))) >> l;
            else
                v = (S64)ps16[x] * ((S64)1 << std::min(-l, 31));
            ps32Out[x] = bSigned ? clampSigned(v, d) : clampUnsigned(v + s64Shift, d);
        }
        return;
    }
    const S32 m = 32 - G - (S32)d;
    const float* pf = static_cast<const float*>(pvLine);
    const float f32Half = m > 0 ? std::ldexp(1.0f, m - 1) : 0.0f;
    const float f32Factor = m > 0 ? 1.0f / std::ldexp(1.0f, m) : std::ldexp(1.0f, -m);
    // The offset formed without overflow (it reaches 2^31 when G is 0).
    const float f32Offset = (float)std::ldexp(1.0, (S32)d - 1 + m) + f32Half;
    const S64 s64Shift = (S64)1 << (d - 1);
    if (bSigned) {
        for (U32 x = 0; x < n; ++x)
            ps32Out[x] = clampSigned(toInteger(std::floor((pf[x] + f32Half) * f32Factor)), d);
    } else if (m > 0) {
        for (U32 x = 0; x < n; ++x)
            ps32Out[x] = clampUnsigned(toInteger((pf[x] + f32Offset) * f32Factor), d);
    } else {
        for (U32 x = 0; x < n; ++x)
            ps32Out[x] = clampUnsigned(toInteger(pf[x] * f32Factor) + s64Shift, d);
    }
}

void pack(const JP2_Decomp* pHandle, const S32* ps32, U32 n, U32 d, U8* pu8Out)
{
    const bool bSwap = pHandle->pOutput->u32ByteOrder != pHandle->pOutput->u32NativeOrder;
    if (d <= 8) {
        for (U32 x = 0; x < n; ++x)
            pu8Out[x] = (U8)ps32[x];
    } else if (d <= 16) {
        for (U32 x = 0; x < n; ++x) {
            U16 v = (U16)ps32[x];
            if (bSwap)
                v = (U16)(v << 8 | v >> 8);
            memcpy(pu8Out + 2 * x, &v, 2);
        }
    } else {
        for (U32 x = 0; x < n; ++x) {
            U32 v = (U32)ps32[x];
            if (bSwap)
                v = __builtin_bswap32(v);
            memcpy(pu8Out + 4 * x, &v, 4);
        }
    }
}

#define JP2_TRY(expr)                                                                                          \
    do {                                                                                                       \
        S32 s32Try_ = (expr);                                                                                  \
        if (s32Try_ != 0)                                                                                      \
            return s32Try_;                                                                                    \
    } while (0)

// Back to the state Start left: no tile structures, no tile marked, the
// packet cursors and the tile-part progression changes dropped.
// Levels to reconstruct per tile-component once the tile-part headers
// (which may change the number of levels) are read: a reduction by 2^k
// skips the k finest levels, as many as there are; what a palette image or
// a tile-component with too few levels leaves over is done by the box
// filter of the output stage.
S32 setLevels(JP2_Decomp* pHandle)
{
    JP2_Image* pImage = pHandle->pImage;
    const U32 f = pHandle->pScale->u32Reduction;
    U32 k = 0;
    while ((1u << k) < f)
        ++k;
    const bool bPalette = pHandle->file.pPalette != nullptr;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        for (U32 c = 0; pTile->pComponents != nullptr && c < pImage->u16Csiz; ++c) {
            JP2_Component* pC = &pTile->pComponents[c];
            const U32 u32Skip = bPalette ? 0 : std::min<U32>(k, pC->u8Levels);
            const U32 s = 1u << u32Skip;
            pC->u8ReconstructedLevels = (U8)(pC->u8Levels - u32Skip);
            pC->u32RowStep = s;
            pC->as32Factors[0] = (S32)(f >> u32Skip); // what the box filter does
            pC->u32ReducedWidth = ceilDiv(pC->u32X1, s) - ceilDiv(pC->u32X0, s);
            pC->u32ReducedHeight = ceilDiv(pC->u32Y1, s) - ceilDiv(pC->u32Y0, s);
            pC->u32RowsHeld = 0;
        }
    }
    return 0;
}

S32 resetTiles(JP2_Decomp* pHandle)
{
    JP2_Image* pImage = pHandle->pImage;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        JP2_TRY(JP2_Band_Buffers_Delete_for_Tile(pImage, pHandle->pMemory, t));
        JP2_TRY(JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->pTiles, pHandle->pMemory, pImage, t));
        pTile->u32Wanted = 0;
        pTile->s32CurrentChange = 0;
        pTile->u8PptStarted = 0;
        pTile->u32CurrentPpt = 0;
        pTile->u32TileParts = 0;
        pTile->u32Complete = 0;
        pTile->s32Refused = 0;
        if (pTile->s32TilePartChanges > 0 && pTile->pChanges != nullptr) {
            const S32 n = pTile->s32Changes - pTile->s32TilePartChanges;
            memmove(pTile->pChanges, pTile->pChanges + pTile->s32TilePartChanges,
                    (size_t)std::max(n, 0) * sizeof(JP2_Progression_Change));
            pTile->s32Changes = std::max(n, 0);
            pTile->s32TilePartChanges = 0;
        }
    }
    pImage->u32CurrentPpm = 0;
    pImage->u32NppmSegment = 0;
    pImage->u64NextNppm = 0;
    return 0;
}

S32 freeAllTiles(JP2_Decomp* pHandle)
{
    JP2_Image* pImage = pHandle->pImage;
    S32 s32Result = 0;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        S32 s32 = JP2_Band_Buffers_Delete_for_Tile(pImage, pHandle->pMemory, t);
        if (s32Result == 0)
            s32Result = s32;
        s32 = JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->pTiles, pHandle->pMemory, pImage, t);
        if (s32Result == 0)
            s32Result = s32;
    }
    return s32Result;
}

} // namespace

U32 JP2_Format_Sample_Bytes(U32 u32Depth)
{
    return u32Depth <= 8 ? 1 : u32Depth <= 16 ? 2 : u32Depth <= 32 ? 4 : 0;
}

S32 JP2_Format_Decomp_Get_Main_Requirements(JP2_Decomp* pHandle, U64* pu64Size)
{
    JP2_Image* pImage = pHandle->pImage;
    JP2_Output* pOut = pHandle->pOutput;
    pOut->u32NativeOrder = pOut->u32ByteOrder = JP2_Common_Get_Native_Byte_Order();
    if (pOut->u8Mct) {
        if (pImage->u16Csiz < 3)
            return -6;
        if (pImage->ps8Precision[0] != pImage->ps8Precision[1] || pImage->ps8Precision[0] != pImage->ps8Precision[2])
            return -12;
        if (pImage->pu8XRsiz[0] != pImage->pu8XRsiz[1] || pImage->pu8XRsiz[0] != pImage->pu8XRsiz[2] ||
            pImage->pu8YRsiz[0] != pImage->pu8YRsiz[1] || pImage->pu8YRsiz[0] != pImage->pu8YRsiz[2])
            return -15;
    }
    if (pImage->u32XOsiz < pImage->u32XTOsiz || pImage->u32YOsiz < pImage->u32YTOsiz ||
        (U64)pImage->u32XOsiz >= (U64)pImage->u32XTOsiz + pImage->u32XTsiz ||
        (U64)pImage->u32YOsiz >= (U64)pImage->u32YTOsiz + pImage->u32YTsiz)
        return -13;
    // The widest line a tile really has (a nominal tile may reach far
    // past the image).
    pOut->u32LineSamples = widestLine(pImage) + 3;
    *pu64Size = 2 * JP2_Memory_Align((U64)pOut->u32LineSamples * 4);
    return 0;
}

S32 JP2_Format_Decomp_Set_Main_Memory(JP2_Decomp* pHandle, void* pvBlock, U64* pu64Used)
{
    JP2_Output* pOut = pHandle->pOutput;
    const U64 u64Line = JP2_Memory_Align((U64)pOut->u32LineSamples * 4);
    pOut->pvMain = pvBlock;
    pOut->ps32Work = static_cast<S32*>(pvBlock);
    pOut->pu8Line = static_cast<U8*>(pvBlock) + u64Line;
    *pu64Used = 2 * u64Line;
    return 0;
}

S32 JP2_Format_Decomp_Free_Main_Memory(JP2_Decomp* pHandle)
{
    pHandle->pOutput->ps32Work = nullptr;
    pHandle->pOutput->pu8Line = nullptr;
    return JP2_Memory_Free(pHandle->pMemory, &pHandle->pOutput->pvMain);
}

S32 JP2_Decompress_No_Colour_Transform(JP2_Decomp* pHandle)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    pHandle->pOutput->u8Mct = 0;
    return 0;
}

void _JP2_Format_Inverse_Transform(U8 u8Irreversible, U8 u8Path16, void* pvLine0, void* pvLine1, void* pvLine2,
                                   U32 n)
{
    if (!u8Irreversible) {
        if (u8Path16) {
            auto *p0 = static_cast<S16*>(pvLine0), *p1 = static_cast<S16*>(pvLine1), *p2 = static_cast<S16*>(pvLine2);
            for (U32 x = 0; x < n; ++x) {
                const S32 g = p0[x] - ((p1[x] + p2[x]) >> 2);
                const S32 r = p2[x] + g, b = p1[x] + g;
                p0[x] = (S16)(U16)(U32)r;
                p1[x] = (S16)(U16)(U32)g;
                p2[x] = (S16)(U16)(U32)b;
            }
        } else {
            auto *p0 = static_cast<S32*>(pvLine0), *p1 = static_cast<S32*>(pvLine1), *p2 = static_cast<S32*>(pvLine2);
            for (U32 x = 0; x < n; ++x) {
                const S64 g = p0[x] - (((S64)p1[x] + p2[x]) >> 2);
                const S64 r = p2[x] + g, b = p1[x] + g;
                p0[x] = (S32)(U32)r;
                p1[x] = (S32)(U32)g;
                p2[x] = (S32)(U32)b;
            }
        }
        return;
    }
    if (u8Path16) {
        auto *p0 = static_cast<S16*>(pvLine0), *p1 = static_cast<S16*>(pvLine1), *p2 = static_cast<S16*>(pvLine2);
        for (U32 x = 0; x < n; ++x) {
            const S32 y0 = p0[x], y1 = p1[x], y2 = p2[x];
            const S32 r = y0 + ((S32)((U32)y2 * 91881u + 32768u) >> 16);
            const S32 g = y0 + ((S32)(32768u - (U32)y1 * 22553u - (U32)y2 * 46802u) >> 16);
            const S32 b = y0 + ((S32)((U32)y1 * 116130u + 32768u) >> 16);
            p0[x] = (S16)(U16)(U32)r;
            p1[x] = (S16)(U16)(U32)g;
            p2[x] = (S16)(U16)(U32)b;
        }
        return;
    }
    auto *p0 = static_cast<float*>(pvLine0), *p1 = static_cast<float*>(pvLine1), *p2 = static_cast<float*>(pvLine2);
    for (U32 x = 0; x < n; ++x) {
        const double y0 = p0[x], y1 = p1[x], y2 = p2[x];
        p0[x] = (float)(y0 + 1.402 * y2);
        p1[x] = (float)(y0 - 0.34413 * y1 - 0.71414 * y2);
        p2[x] = (float)(y0 + 1.772 * y1);
    }
}

namespace {

// A decoded line of a tile-component that the box filter reduces further:
// gathered in the component's row buffer; at the factor's count of lines
// (or the tile-component's last line) filtered into one output line,
// packed and written.
S32 boxLine(JP2_Decomp* pHandle, JP2_Component* pC, U32 c, void* pvLine)
{
    JP2_Output* pOut = pHandle->pOutput;
    const U32 R = (U32)pC->as32Factors[0];
    const U32 d = depthOf(pHandle->pImage, c);
    const U32 n = std::min(pC->u32ReducedWidth, pOut->u32LineSamples);
    ++pC->u32LinesDone;
    if (pvLine == nullptr || n == 0 || JP2_Format_Sample_Bytes(d) == 0 || pHandle->pScale->pvRowBuffers == nullptr)
        return 0;
    S32* ps32Rows = static_cast<S32**>(pHandle->pScale->pvRowBuffers)[c];
    convert(pHandle, pC, c, pvLine, n, ps32Rows + (size_t)pC->u32RowsHeld * n);
    ++pC->u32RowsHeld;
    if (pC->u32RowsHeld < R && pC->u32LinesDone < pC->u32ReducedHeight)
        return 0;
    const U32 u32Out = std::min(pC->u32OutputWidth, n);
    JP2_Scale_Downwards(ps32Rows, pOut->ps32Work, n, pC->u32RowsHeld, u32Out, pHandle->file.pPalette != nullptr);
    pC->u32RowsHeld = 0;
    if (pC->u32LinesWritten >= pC->u32OutputHeight)
        return 0;
    const U32 u32Line = pC->u32OutY0 + pC->u32LinesWritten - pOut->pTotals[c].u32Y0;
    ++pC->u32LinesWritten;
    pack(pHandle, pOut->ps32Work, u32Out, d, pOut->pu8Line);
    return JP2_Clip_and_Write_Decomp_Array(pHandle, pOut->pu8Line, u32Out, u32Line,
                                           pC->u32OutX0 - pOut->pTotals[c].u32X0, c);
}

// E output lines between the previous and the current line, packed and
// written.
S32 emitUp(JP2_Decomp* pHandle, JP2_Component* pC, U32 c, const S32* ps32Prev, const S32* ps32Cur, U32 n)
{
    JP2_Output* pOut = pHandle->pOutput;
    const U32 E = pHandle->pScale->u32Enlargement;
    auto** pps32 = static_cast<S32**>(pHandle->pScale->pvRowBuffers);
    S32* ps32Lines = pps32[pHandle->pImage->u16Csiz + 1];
    auto* pu8Packed = reinterpret_cast<U8*>(pps32[pHandle->pImage->u16Csiz + 2]);
    JP2_Scale_Upwards(ps32Prev, ps32Cur, ps32Lines, n, E);
    const U32 d = depthOf(pHandle->pImage, c);
    for (U32 t = 0; t < E; ++t) {
        if (pC->u32LinesWritten >= pC->u32OutputHeight)
            return 0;
        const U32 u32Line = pC->u32OutY0 + pC->u32LinesWritten - pOut->pTotals[c].u32Y0;
        ++pC->u32LinesWritten;
        pack(pHandle, ps32Lines + (size_t)t * n * E, n * E, d, pu8Packed);
        JP2_TRY(JP2_Clip_and_Write_Decomp_Array(pHandle, pu8Packed, n * E, u32Line,
                                                pC->u32OutX0 - pOut->pTotals[c].u32X0, c));
    }
    return 0;
}

// A decoded line of an enlarged tile-component: the first only becomes the
// previous line; each further one gives E lines from the previous one, and
// the last gives E more from itself.
S32 upLine(JP2_Decomp* pHandle, JP2_Component* pC, U32 c, void* pvLine)
{
    JP2_Output* pOut = pHandle->pOutput;
    const U32 d = depthOf(pHandle->pImage, c);
    const U32 n = std::min(pC->u32ReducedWidth, pOut->u32LineSamples);
    ++pC->u32LinesDone;
    if (pvLine == nullptr || n == 0 || JP2_Format_Sample_Bytes(d) == 0 || pHandle->pScale->pvRowBuffers == nullptr)
        return 0;
    auto** pps32 = static_cast<S32**>(pHandle->pScale->pvRowBuffers);
    S32* ps32Prev = pps32[c];
    S32* ps32Cur = pps32[pHandle->pImage->u16Csiz];
    convert(pHandle, pC, c, pvLine, n, ps32Cur);
    if (pC->u32LinesDone > 1)
        JP2_TRY(emitUp(pHandle, pC, c, ps32Prev, ps32Cur, n));
    memcpy(ps32Prev, ps32Cur, (size_t)n * 4);
    if (pC->u32LinesDone >= pC->u32ReducedHeight)
        JP2_TRY(emitUp(pHandle, pC, c, ps32Prev, ps32Prev, n));
    return 0;
}

} // namespace

void JP2_Scale_Upwards(const S32* ps32Prev, const S32* ps32Cur, S32* ps32Out, U32 u32Width, U32 E)
{
    const S32 e = (S32)E;
    for (U32 t = 0; t < E; ++t) {
        S32* ps32 = ps32Out + (size_t)t * u32Width * E;
        auto vertical = [&](U32 j) { return ps32Prev[j] + (S32)t * (ps32Cur[j] - ps32Prev[j]) / e; };
        for (U32 j = 0; j + 1 < u32Width; ++j) {
            const S32 a = vertical(j), b = vertical(j + 1);
            for (U32 s = 0; s < E; ++s)
                ps32[(size_t)j * E + s] = a + (b - a) * (S32)s / e;
        }
        const S32 a = vertical(u32Width - 1);
        for (U32 s = 0; s < E; ++s)
            ps32[(size_t)(u32Width - 1) * E + s] = a;
    }
}

void JP2_Scale_Downwards(const S32* ps32Rows, S32* ps32Out, U32 u32InWidth, U32 u32Rows, U32 u32OutWidth,
                         U8 u8Palette)
{
    if (u32OutWidth == 0 || u32InWidth == 0)
        return;
    if (u8Palette) {
        // The last index of each cell of the first row: indices are never
        // averaged.
        U32 j = 0;
        for (U32 i = 0; i < u32InWidth && j < u32OutWidth; ++i)
            if ((U64)(i + 1) * u32OutWidth / u32InWidth >= j + 1)
                ps32Out[j++] = ps32Rows[i];
        return;
    }
    for (U32 r = 0; r < u32Rows; ++r) {
        const S32* ps32 = ps32Rows + (size_t)r * u32InWidth;
        U32 i = 0;
        for (U32 j = 0; j < u32OutWidth; ++j) {
            S64 s64Sum = 0;
            U32 u32Count = 0;
            for (; i < u32InWidth && (U64)i * u32OutWidth / u32InWidth == j; ++i, ++u32Count)
                s64Sum += ps32[i];
            const S64 s64Mean = u32Count ? s64Sum / u32Count : 0;
            ps32Out[j] = r == 0 ? (S32)s64Mean : (S32)(((S64)r * ps32Out[j] + s64Mean) / (S64)(r + 1));
        }
    }
}

S32 JP2_Scale_Init_Structure(JP2_Decomp* pHandle)
{
    JP2_TRY(JP2_Scale_Free_Structure(pHandle));
    JP2_Image* pImage = pHandle->pImage;
    U32 R = 1;
    for (S32 t = 0; t < pImage->s32Tiles; ++t)
        for (U32 c = 0; pImage->pTiles[t].u32Wanted && pImage->pTiles[t].pComponents != nullptr && c < pImage->u16Csiz;
             ++c)
            R = std::max<U32>(R, (U32)pImage->pTiles[t].pComponents[c].as32Factors[0]);
    pHandle->pScale->u32RemainingReduction = R;
    const U64 u64Table = JP2_Memory_Align(((U64)pImage->u16Csiz + 3) * sizeof(S32*));
    const U64 E = pHandle->pScale->u32Enlargement;
    if (E > 1) {
        // A previous line per component, the current line, the E enlarged
        // lines and their packed samples.
        const U64 u64Line = JP2_Memory_Align((U64)pHandle->pOutput->u32LineSamples * 4);
        const U64 u64Lines = JP2_Memory_Align(u64Line * E * E);
        const U64 u64Packed = JP2_Memory_Align(u64Line * E);
        auto* pu8 = static_cast<U8*>(JP2_Memory_Alloc(
            pHandle->pMemory, u64Table + u64Line * ((U64)pImage->u16Csiz + 1) + u64Lines + u64Packed));
        if (pu8 == nullptr)
            return -1;
        auto** pps32 = reinterpret_cast<S32**>(pu8);
        for (U32 c = 0; c <= pImage->u16Csiz; ++c)
            pps32[c] = reinterpret_cast<S32*>(pu8 + u64Table + u64Line * c);
        pps32[pImage->u16Csiz + 1] = reinterpret_cast<S32*>(pu8 + u64Table + u64Line * (pImage->u16Csiz + 1));
        pps32[pImage->u16Csiz + 2] =
            reinterpret_cast<S32*>(pu8 + u64Table + u64Line * (pImage->u16Csiz + 1) + u64Lines);
        pHandle->pScale->pvRowBuffers = pu8;
        return 0;
    }
    if (R <= 1)
        return 0;
    // One buffer of R lines per component behind the table of pointers;
    // sized in 64 bits so that a factor and width beyond any block fail
    // as memory that cannot be had.
    const U64 u64Each = JP2_Memory_Align((U64)pHandle->pOutput->u32LineSamples * R * 4);
    auto* pu8 = static_cast<U8*>(JP2_Memory_Alloc(pHandle->pMemory, u64Table + u64Each * pImage->u16Csiz));
    if (pu8 == nullptr)
        return -1;
    auto** pps32 = reinterpret_cast<S32**>(pu8);
    for (U32 c = 0; c < pImage->u16Csiz; ++c)
        pps32[c] = reinterpret_cast<S32*>(pu8 + u64Table + u64Each * c);
    pHandle->pScale->pvRowBuffers = pu8;
    return 0;
}

S32 JP2_Scale_Free_Structure(JP2_Decomp* pHandle)
{
    return JP2_Memory_Free(pHandle->pMemory, &pHandle->pScale->pvRowBuffers);
}

S32 _JP2_Format_Decomp_Single_Line(JP2_Decomp* pHandle, JP2_Component* pC, U32 c, void* pvLine)
{
    JP2_Output* pOut = pHandle->pOutput;
    if (pC->as32Factors[0] > 1)
        return boxLine(pHandle, pC, c, pvLine);
    if (pHandle->pScale->u32Enlargement > 1)
        return upLine(pHandle, pC, c, pvLine);
    const U32 u32Line = pC->u32OutY0 + pC->u32LinesDone - pOut->pTotals[c].u32Y0;
    ++pC->u32LinesDone;
    const U32 d = depthOf(pHandle->pImage, c);
    const U32 n = std::min(pC->u32OutputWidth, pOut->u32LineSamples);
    // Nothing is handed over that this line did not fill.
    if (pvLine == nullptr || n == 0 || JP2_Format_Sample_Bytes(d) == 0)
        return 0;
    convert(pHandle, pC, c, pvLine, n, pOut->ps32Work);
    pack(pHandle, pOut->ps32Work, n, d, pOut->pu8Line);
    ++pC->u32LinesWritten;
    return JP2_Clip_and_Write_Decomp_Array(pHandle, pOut->pu8Line, n, u32Line, pC->u32OutX0 - pOut->pTotals[c].u32X0,
                                           c);
}

S32 JP2_Format_Decomp(JP2_Wavelet_Decomp* pWavelet, JP2_Decomp* pHandle, S32 s32Tile, U32 c)
{
    if (pHandle->pfCancel != nullptr && pHandle->pfCancel(pHandle->cancelParam, nullptr, s32Tile) != 0)
        return -51;
    JP2_Tile* pTile = &pHandle->pImage->pTiles[s32Tile];
    JP2_Component* pC = &pTile->pComponents[c];
    void* pvLine = nullptr;
    if (pWavelet != nullptr) {
        JP2_TRY(JP2_Wavelet_Decomp_Next_Line(pWavelet, &pvLine));
    } else {
        JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pC);
        if (pRes != nullptr && pRes[0].apvBandBuffers[0] != nullptr)
            JP2_TRY(JP2_Band_Buffer_Get_Next_Line(static_cast<JP2_Band_Buffer*>(pRes[0].apvBandBuffers[0]), pHandle,
                                                  &pvLine));
    }
    JP2_Output* pOut = pHandle->pOutput;
    const S16 j = JP2_Decomp_Get_Output_Component_Index(pHandle);
    if (j > 2 || j < 0 || !pOut->u8Mct || !pTile->u8Mct)
        return _JP2_Format_Decomp_Single_Line(pHandle, pC, c, pvLine);
    pOut->apvRow[j] = pvLine;
    if (j < 2)
        return 0;
    JP2_Component* pC0 = &pTile->pComponents[pOut->pu16Order[0]];
    if (pOut->apvRow[0] != nullptr && pOut->apvRow[1] != nullptr && pOut->apvRow[2] != nullptr)
        _JP2_Format_Inverse_Transform(pC0->u8Transform == 0, pC0->s32OutputPath == 0, pOut->apvRow[0],
                                      pOut->apvRow[1], pOut->apvRow[2], pC0->u32ReducedWidth);
    for (S16 k = 0; k < 3; ++k) {
        JP2_Decomp_Set_Output_Component_Index(pHandle, k);
        const U32 ck = pOut->pu16Order[k];
        JP2_TRY(_JP2_Format_Decomp_Single_Line(pHandle, &pTile->pComponents[ck], ck, pOut->apvRow[k]));
        pOut->apvRow[k] = nullptr;
    }
    return 0;
}

S32 JP2_Clip_and_Write_Decomp_Array(JP2_Decomp* pHandle, const void* pvSamples, U32 n, U32 y, U32 x, U32 c)
{
    const U32* pu32Region = pHandle->pImage->pau32Regions[c][0]; // left, right, top, bottom
    const U32 u32Left = pu32Region[0], u32Right = pu32Region[1], u32Top = pu32Region[2], u32Bottom = pu32Region[3];
    const U64 u64End = (U64)x + n;
    if (y < u32Top || y >= u32Bottom || x >= u32Right || u64End <= u32Left)
        return 0;
    const U8* pu8 = static_cast<const U8*>(pvSamples);
    U32 u32Column;
    if (x < u32Left) {
        pu8 += (size_t)(u32Left - x) * JP2_Format_Sample_Bytes(depthOf(pHandle->pImage, c));
        u32Column = 0;
        n = (U32)(u64End - u32Left);
    } else {
        u32Column = x - u32Left;
    }
    if (u64End > u32Right)
        n = u32Right - std::max(x, u32Left);
    const JP2_Line_Writer* pWriter = pHandle->pLineWriter;
    if (pWriter->pfWrite == nullptr)
        return 0;
    return pWriter->pfWrite(pu8, JP2_Decomp_Get_Output_Component_Index(pHandle), y - u32Top, u32Column, n,
                            pWriter->pvParam);
}

S32 JP2_Partial_Decoding_Valid_Region(JP2_Decomp* pHandle, U32 u32Left, U32 u32Right, U32 u32Top, U32 u32Bottom)
{
    JP2_Image* pImage = pHandle->pImage;
    const JP2_Output* pOut = pHandle->pOutput;
    const U32 c0 = pOut->pu16Order[0];
    // The output grid of a reduction by f is the component grid over f.
    // An enlargement by E works on a grid E times finer than the
    // reference grid: the origins are E times further out.
    const U64 f = pHandle->pScale->u32Reduction, E = pHandle->pScale->u32Enlargement;
    const U64 XR0 = pImage->pu8XRsiz[c0] * f, YR0 = pImage->pu8YRsiz[c0] * f;
    const U64 ox = ceilDiv(E * pImage->u32XOsiz, XR0), oy = ceilDiv(E * pImage->u32YOsiz, YR0);
    auto clampX = [&](U64 v) { return (U32)std::min<U64>(std::max<U64>(v, pImage->u32XOsiz), pImage->u32Xsiz); };
    auto clampY = [&](U64 v) { return (U32)std::min<U64>(std::max<U64>(v, pImage->u32YOsiz), pImage->u32Ysiz); };
    const U64 XF0 = ((U64)u32Left + ox) * XR0, XF1 = ((U64)u32Right + ox) * XR0;
    const U64 YF0 = ((U64)u32Top + oy) * YR0, YF1 = ((U64)u32Bottom + oy) * YR0;
    const U32 X0 = clampX(XF0 / E), X1 = clampX(ceilDiv(XF1, E));
    const U32 Y0 = clampY(YF0 / E), Y1 = clampY(ceilDiv(YF1, E));
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        const U64 XR = pImage->pu8XRsiz[c] * f, YR = pImage->pu8YRsiz[c] * f;
        const S64 oxc = ceilDiv(E * pImage->u32XOsiz, XR), oyc = ceilDiv(E * pImage->u32YOsiz, YR);
        const S64 W = pOut->pTotals[c].u32Width, H = pOut->pTotals[c].u32Height;
        auto fit = [](S64 v, S64 hi) { return (U32)std::min(hi, std::max<S64>(v, 0)); };
        U32* pu32 = pImage->pau32Regions[c][0];
        pu32[0] = fit((S64)ceilDiv(E > 1 ? XF0 : X0, XR) - oxc, W);
        pu32[1] = fit((S64)ceilDiv(E > 1 ? XF1 : X1, XR) - oxc, W);
        pu32[2] = fit((S64)ceilDiv(E > 1 ? YF0 : Y0, YR) - oyc, H);
        pu32[3] = fit((S64)ceilDiv(E > 1 ? YF1 : Y1, YR) - oyc, H);
        if (c == c0) {
            pu32[0] = std::min<U32>(u32Left, (U32)W);
            pu32[1] = std::min<U32>(u32Right, (U32)W);
            pu32[2] = std::min<U32>(u32Top, (U32)H);
            pu32[3] = std::min<U32>(u32Bottom, (U32)H);
        }
        U32* pu32Ref = pImage->pau32Regions[c][1];
        pu32Ref[0] = X0, pu32Ref[1] = X1, pu32Ref[2] = Y0, pu32Ref[3] = Y1;
    }
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        const U32* pu32 = pImage->pau32Regions[c][0];
        if (pu32[0] >= pu32[1] || pu32[2] >= pu32[3])
            return -67;
    }
    memcpy(pImage->au32Region, pImage->pau32Regions[c0][1], sizeof(pImage->au32Region));
    return 0;
}

namespace {

// Whether codestream component c sits at output positions 0 to 2, the
// lines the component transform combines.
bool transformed(const JP2_Decomp* pHandle, U32 c)
{
    for (U32 j = 0; j < 3; ++j)
        if (pHandle->pOutput->pu16Order[j] == c)
            return true;
    return false;
}

// Whether a tile-component decodes within one level of an exact
// reconstruction on the 16-bit path. The reversible filter is exact there
// while its coefficients fit 16 bits (below 12 bits). The irreversible
// filter keeps 13 - G - d fraction bits there: three hold the rounding of
// its lifting steps within half a level, a fourth is needed when the
// irreversible component transform adds the chroma lines in with factors up
// to 1.772. Signed components read as 128 and more, so take the 32-bit path.
bool fitsPath16(const JP2_Image* pImage, const JP2_Component* pC, U32 c, bool bTransform)
{
    const U32 u32Precision = (U8)pImage->ps8Precision[c];
    if (pC->u8Transform == 1)
        return u32Precision < 12;
    const S32 s32Fraction = 13 - (S32)pC->u8GuardBits - (S32)u32Precision;
    return s32Fraction >= (bTransform ? 4 : 3);
}

} // namespace

S32 JP2_Decomp_Decode_Tile(JP2_Decomp* pHandle, S32 s32Tile)
{
    JP2_Image* pImage = pHandle->pImage;
    JP2_Memory* pMemory = pHandle->pMemory;
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    if (!pTile->u32Built || pTile->pComponents == nullptr)
        return 0;
    const U32 u32Components = pImage->u16Csiz;
    auto* ppWavelets =
        static_cast<JP2_Wavelet_Decomp**>(JP2_Memory_Alloc(pMemory, u32Components * sizeof(JP2_Wavelet_Decomp*)));
    if (ppWavelets == nullptr)
        return -1;
    memset(ppWavelets, 0, u32Components * sizeof(JP2_Wavelet_Decomp*));
    const bool bTransform = pHandle->pOutput->u8Mct && pTile->u8Mct && u32Components >= 3;
    for (U32 c = 0; c < u32Components; ++c) {
        JP2_Component* pC = &pTile->pComponents[c];
        const bool bFits = fitsPath16(pImage, pC, c, bTransform && transformed(pHandle, c));
        pC->s32OutputPath = pImage->u32Path32 || !bFits ? 1 : 0;
        pC->u32LinesDone = pC->u32LinesWritten = 0;
    }
    // The component transform works on the three lines with the path of
    // the first: the three share the 32-bit path when any one needs it.
    if (bTransform) {
        S32 s32Path = 0;
        for (U32 j = 0; j < 3; ++j)
            s32Path |= pTile->pComponents[pHandle->pOutput->pu16Order[j]].s32OutputPath;
        for (U32 j = 0; j < 3; ++j)
            pTile->pComponents[pHandle->pOutput->pu16Order[j]].s32OutputPath = s32Path;
    }
    pHandle->pOutput->apvRow[0] = pHandle->pOutput->apvRow[1] = pHandle->pOutput->apvRow[2] = nullptr;
    S32 s32Result = JP2_Band_Buffers_New_for_Tile(pImage, pMemory, s32Tile);
    for (U32 c = 0; s32Result == 0 && c < u32Components; ++c) {
        const JP2_Component* pC = &pTile->pComponents[c];
        if (std::min(pC->u8ReconstructedLevels, pC->u8Levels) > 0)
            s32Result = JP2_Wavelet_Decomp_New(&ppWavelets[c], pMemory, pHandle, s32Tile, c);
    }
    // Enlarging, the line below the region is needed for the last rows.
    const U32 u32End = std::min<U64>(pTile->u32Y1, (U64)pImage->au32Region[3] +
                                                       (pHandle->pScale->u32Enlargement > 1 ? 1 : 0));
    for (U32 r = pTile->u32Y0; s32Result == 0 && r < u32End; ++r)
        for (U32 j = 0; s32Result == 0 && j < u32Components; ++j) {
            const U32 c = pHandle->pOutput->pu16Order[j];
            const JP2_Component* pC = &pTile->pComponents[c];
            const U64 u64Step = (U64)pImage->pu8YRsiz[c] * std::max<U32>(1, pC->u32RowStep);
            if (r % u64Step != 0)
                continue;
            JP2_Decomp_Set_Output_Component_Index(pHandle, (S16)j);
            s32Result = JP2_Format_Decomp(ppWavelets[c], pHandle, s32Tile, c);
        }
    for (U32 c = 0; c < u32Components; ++c)
        JP2_Wavelet_Decomp_Delete(&ppWavelets[c], pMemory);
    JP2_Memory_Free(pMemory, &ppWavelets);
    if (s32Result != 0) {
        freeAllTiles(pHandle);
        return s32Result;
    }
    JP2_TRY(JP2_Band_Buffers_Delete_for_Tile(pImage, pMemory, s32Tile));
    return JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->pTiles, pMemory, pImage, s32Tile);
}

S32 JP2_Decompress_Region(JP2_Decomp* pHandle, U32 u32Left, U32 u32Right, U32 u32Top, U32 u32Bottom)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    JP2_Image* pImage = pHandle->pImage;
    if (pImage->pTiles == nullptr || pHandle->pOutput->pvMain == nullptr)
        return -4;
    JP2_TRY(resetTiles(pHandle));
    if (u32Left == u32Right && u32Top == u32Bottom) {
        const U32 c0 = pHandle->pOutput->pu16Order[0];
        u32Left = u32Top = 0;
        u32Right = pHandle->pOutput->pTotals[c0].u32Width;
        u32Bottom = pHandle->pOutput->pTotals[c0].u32Height;
    }
    JP2_TRY(JP2_Partial_Decoding_Valid_Region(pHandle, u32Left, u32Right, u32Top, u32Bottom));
    const U32* R = pImage->au32Region;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        pTile->u32Wanted = pTile->u32X0 < R[1] && R[0] < pTile->u32X1 && pTile->u32Y0 < R[3] && R[2] < pTile->u32Y1;
        for (U32 c = 0; c < pImage->u16Csiz; ++c) {
            pTile->pComponents[c].u8ReconstructedLevels = JP2_MAX_LEVELS; // all, whatever tile-parts set
            pTile->pComponents[c].u32RowStep = 1;
        }
    }
    JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart);
    // A tile whose header asks for what no decode can do fails the whole
    // decode before anything is delivered.
    for (S32 t = 0; t < pImage->s32Tiles; ++t)
        if (pImage->pTiles[t].u32Wanted && pImage->pTiles[t].s32Refused != 0) {
            const S32 s32Refused = pImage->pTiles[t].s32Refused;
            JP2_TRY(freeAllTiles(pHandle));
            return s32Refused;
        }
    // A stream that ended early (or a damaged tile-part) leaves tiles of
    // the region without some or all of their packets: they are decoded
    // with what was read, the missing coefficients being 0 (a tile without
    // any comes out at the middle of the range, 0 for signed components),
    // so that every line of the region is delivered, and the decode says
    // the picture is partial.
    bool bPartial = false;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        if (!pTile->u32Wanted || pTile->u32Complete)
            continue;
        bPartial = true;
        if (pTile->u32Built)
            continue;
        const S32 s32 = JP2_Tile_Allocate_Resolution_to_Block_Arrays(pImage->pTiles, pHandle->pMemory, pImage, t);
        if (s32 != 0) {
            JP2_TRY(freeAllTiles(pHandle));
            return s32;
        }
        JP2_Dequant_Calculate_Step_Sizes(pImage, t);
    }
    JP2_TRY(setLevels(pHandle));
    JP2_TRY(JP2_Scale_Init_Structure(pHandle));
    S32 s32Result = 0;
    for (S32 t = 0; s32Result == 0 && t < pImage->s32Tiles; ++t)
        if (pImage->pTiles[t].u32Wanted)
            s32Result = JP2_Decomp_Decode_Tile(pHandle, t);
    const S32 s32Free = JP2_Scale_Free_Structure(pHandle);
    if (s32Result != 0)
        return s32Result;
    if (s32Free != 0)
        return s32Free;
    return bPartial ? JP2_PARTIAL : 0;
}

S32 JP2_Decompress_Image(JP2_Decomp* pHandle)
{
    return JP2_Decompress_Region(pHandle, 0, 0, 0, 0);
}
