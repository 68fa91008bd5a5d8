// Band line buffers: one code-block row of a band at a time, decoded when
// its first line is asked for.
#include "image_codecs/jp2_band.h"

#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_ebcot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Slack round the requested region, in band samples, so that blocks lying just outside it still
// pass meetsWindow and get decoded.
constexpr U32 kMargin = 5;
// This is part of the stride, so up to 12 samples written past a row's end land before the next
// row's first sample. The last row has the same room.
constexpr U32 kSpare = 12; // samples after each strip row for the kernels' extension writes

// The sum is taken in 64 bits so that a value near the top of the 32-bit range cannot wrap. b must
// not be 0.
U32 ceilDiv(U32 a, U32 b)
{
    return (U32)(((U64)a + b - 1) / b);
}

// Shifting a 32-bit value by 32 or more is undefined in C++, so such shifts give 0 here.
U32 shiftDown(U32 v, U32 s)
{
    return s >= 32 ? 0 : v >> s;
}

// The band's scale from the level's scale b (9/7 only).
float bandScale(const JP2_Resolution* pRes, U32 u32Resolution, U32 u32Band, U8 u8Irreversible, float b)
{
    if (!u8Irreversible || u32Resolution == 0)
        return b;
    // A direction shorter than two samples is not filtered and brings no factor. With both
    // filtered, bands 1 and 2 are low one way and high the other, so their factors cancel and b
    // stands, while band 3 is high both ways.
    const bool bWide = pRes->u32X1 - pRes->u32X0 >= 2, bTall = pRes->u32Y1 - pRes->u32Y0 >= 2;
    if (bWide && bTall)
        return u32Band == 3 ? b * JP2_INV_K2 : b;
    if (!bWide && bTall)
        return u32Band == 1 ? b * JP2_K : b * JP2_INV_K;
    if (bWide && !bTall)
        return u32Band == 2 ? b * JP2_K : b * JP2_INV_K;
    return b;
}

size_t sampleBytes(const JP2_Band_Buffer* p)
{
    return p->u8Path16 ? 2 : 4;
}

U8* stripRow(const JP2_Band_Buffer* p, U32 u32Row)
{
    // The leading 1 leaves a sample free before row 0, so a write just left of a row stays inside
    // the allocation. u32Row counts from the top of the current block row, not of the band.
    return static_cast<U8*>(p->pvStrip) + (1 + (size_t)u32Row * p->u32Stride) * sampleBytes(p);
}

bool meetsWindow(const JP2_Band_Buffer* p, const JP2_Band_Block& k)
{
    // Both ranges exclude their end: a block covering columns 64 to 127 does not meet a window
    // whose right edge is 64.
    return k.u32X < p->u32WindowRight && p->u32WindowLeft < k.u32X + k.u32Width && k.u32Y < p->u32WindowBottom &&
           p->u32WindowTop < k.u32Y + k.u32Height;
}

// Fills the strip from the blocks u32RowFirst to u32RowEnd - 1. Blocks outside the window are
// skipped and their columns keep older contents, so callers may use only columns inside the
// window.
S32 decodeRow(JP2_Band_Buffer* p, JP2_Decomp* pHandle)
{
    JP2_Image* pImage = pHandle->pImage;
    bool bZeroed = false;
    for (U32 i = p->u32RowFirst; i < p->u32RowEnd; ++i) {
        const JP2_Band_Block& k = p->pBlocks[i];
        if ((U64)k.u32Width * k.u32Height == 0 || !meetsWindow(p, k))
            continue;
        const U32 u32Column = k.u32X - p->u32X0;
        const size_t n = sampleBytes(p);
        if (k.pBand->pBlocks->pu8PassesRead[k.u32Block] == 0) {
            // Empty blocks clear the rest of the row once; blocks after
            // them that decode overwrite their own columns.
            if (!bZeroed)
                for (U32 y = 0; y < k.u32Height; ++y)
                    memset(stripRow(p, y) + u32Column * n, 0, (p->u32Width - u32Column) * n);
            // Blocks are sorted left to right, so those already decoded lie left of the cleared
            // part and are not erased.
            bZeroed = true;
            continue;
        }
        JP2_Band* pB = k.pBand;
        // Zero means not yet computed. The result is kept in the band, so its later blocks reuse
        // it.
        if (pB->s32ScaledStep == 0) {
            pB->f32ScaledStep = pB->f32Step * p->f32Scale;
            // A damaged stream can give a step whose scaled value leaves
            // the 32-bit range; it saturates there.
            const double dStep = (double)((float)pB->s32Step * p->f32Scale) + 0.5;
            // The range is tested before the cast because converting an out-of-range double to an
            // integer is undefined. The 0.5 added above turns truncation into rounding: 2.6
            // becomes 3.1, then 3.
            pB->s32ScaledStep = dStep >= 2147483647.0    ? INT32_MAX
                                : dStep <= -2147483648.0 ? INT32_MIN
                                                         : (S32)dStep;
        }
        const S32 s32Result = JP2_EBCOT_Decode_Block(pImage, p->pComponent, pB, k.u32Block, p->pu8Context,
                                                     p->pTile->u16Layers, pHandle->pMemory, pHandle->pCache,
                                                     p->pTile->pvScratch);
        if (s32Result != 0)
            return s32Result;
        // The scratch area belongs to the tile and is reused for the next block, so the
        // coefficients must be copied out before the loop goes on.
        auto* pu32Work = static_cast<U32*>(p->pTile->pvScratch);
        for (U32 y = 0; y < k.u32Height; ++y) {
            U8* pu8Row = stripRow(p, y) + u32Column * n;
            if (p->u8Path16) {
                auto* ps16 = reinterpret_cast<S16*>(pu8Row);
                // Keeps the low 16 bits and reads them as signed: 0xFFFFFFFE becomes -2.
                for (U32 x = 0; x < k.u32Width; ++x)
                    ps16[x] = (S16)(U16)*JP2_EBCOT_Coefficient(pu32Work, k.u32Width, x, y);
            } else {
                auto* pu32 = reinterpret_cast<U32*>(pu8Row);
                for (U32 x = 0; x < k.u32Width; ++x)
                    pu32[x] = *JP2_EBCOT_Coefficient(pu32Work, k.u32Width, x, y);
            }
        }
    }
    p->u8RowDecoded = 1;
    return 0;
}

} // namespace

// Succeeds even for a band without blocks, which then has no strip and yields null lines. On
// failure the partly built buffer is released and *ppBuffer stays null.
S32 JP2_Band_Buffer_New(JP2_Band_Buffer** ppBuffer, JP2_Memory* pMemory, JP2_Image* pImage, S32 s32Tile,
                        U32 u32Component, U32 u32Resolution, U32 u32Band, float f32Scale)
{
    *ppBuffer = nullptr;
    auto* p = static_cast<JP2_Band_Buffer*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_Band_Buffer)));
    if (p == nullptr)
        return -1;
    // The counters and maxima below start from these zeros, and an early JP2_Band_Buffer_Delete
    // finds null for what was not yet allocated.
    memset(p, 0, sizeof(*p));
    p->s32Refs = 1;
    p->s32Tile = s32Tile;
    p->u32Component = u32Component;
    p->u32Resolution = u32Resolution;
    p->u32Band = u32Band;
    p->pTile = &pImage->pTiles[s32Tile];
    p->pComponent = &p->pTile->pComponents[u32Component];
    p->pResolution = &JP2_Component_Get_Resolutions(p->pComponent)[u32Resolution];
    p->u8Path16 = p->pComponent->s32OutputPath == 0 ? 1 : 0;
    p->f32Scale = bandScale(p->pResolution, u32Resolution, u32Band, p->pComponent->u8Transform == 0, f32Scale);
    // Bands 0 and 2 share the first context table; bands 1 and 3 have their own.
    p->pu8Context = pImage->apu8Significance[u32Band == 1 ? 1 : u32Band == 3 ? 2 : 0];
    const JP2_Resolution* pR = p->pResolution;
    p->u32X0 = pR->au32BandX0[u32Band];
    p->u32Y0 = pR->au32BandY0[u32Band];
    p->u32Width = pR->au32BandX1[u32Band] - p->u32X0;

    // The window: the region on the component grid at this band's level,
    // five samples wider on every side, never below 0.
    const U32 NL = p->pComponent->u8Levels;
    // The number of halvings between the component grid and this band. With five levels,
    // resolutions 0 and 1 both give 5 and resolution 5 gives 1.
    const U32 L = u32Resolution == 0 ? NL : NL + 1 - u32Resolution;
    const U32 XR = pImage->pu8XRsiz[u32Component], YR = pImage->pu8YRsiz[u32Component];
    const U32 lx = shiftDown(ceilDiv(pImage->au32Region[0], XR), L);
    const U32 rx = shiftDown(ceilDiv(pImage->au32Region[1], XR), L);
    const U32 ty = shiftDown(ceilDiv(pImage->au32Region[2], YR), L);
    const U32 by = shiftDown(ceilDiv(pImage->au32Region[3], YR), L);
    // Subtracting at most lx itself keeps the unsigned value from wrapping: 125 gives 120, but 3
    // gives 0.
    p->u32WindowLeft = lx - std::min(lx, kMargin);
    p->u32WindowRight = (U32)std::min<U64>((U64)rx + kMargin, 0xFFFFFFFFu);
    p->u32WindowTop = ty - std::min(ty, kMargin);
    p->u32WindowBottom = (U32)std::min<U64>((U64)by + kMargin, 0xFFFFFFFFu);

    // Every code-block of the band over the precincts, row by row.
    const U32 i = u32Resolution == 0 ? 0 : u32Band - 1;
    const U64 u64Precincts = (U64)pR->u32Across * pR->u32Down;
    U64 u64Blocks = 0;
    // This pass only counts, to size the array. The filling pass must skip the same precincts, or
    // it would write past the end.
    for (U64 k = 0; k < u64Precincts && pR->pPrecincts != nullptr; ++k) {
        const JP2_Precinct* pP = &pR->pPrecincts[k];
        if (pP->pBands != nullptr && i < pR->u32Bands && pP->pBands[i].pBlocks != nullptr)
            u64Blocks += pP->pBands[i].pBlocks->u32Blocks;
    }
    if (u64Blocks > 0) {
        p->pBlocks = static_cast<JP2_Band_Block*>(JP2_Memory_Alloc(pMemory, u64Blocks * sizeof(JP2_Band_Block)));
        if (p->pBlocks == nullptr) {
            JP2_Band_Buffer_Delete(&p, pMemory);
            return -1;
        }
        for (U64 k = 0; k < u64Precincts; ++k) {
            const JP2_Precinct* pP = &pR->pPrecincts[k];
            if (pP->pBands == nullptr || i >= pR->u32Bands || pP->pBands[i].pBlocks == nullptr)
                continue;
            JP2_Band* pB = &pP->pBands[i];
            for (U32 b = 0; b < pB->pBlocks->u32Blocks; ++b) {
                // u32Blocks serves as the write position here and ends as the total.
                JP2_Band_Block& k2 = p->pBlocks[p->u32Blocks++];
                k2.pBand = pB;
                k2.u32Block = b;
                JP2_Block_Array_Get_Position(pB->pBlocks, b, &k2.u32X, &k2.u32Y, &k2.u32Width, &k2.u32Height);
                p->u32MaxBlockWidth = std::max(p->u32MaxBlockWidth, k2.u32Width);
                p->u32MaxBlockHeight = std::max(p->u32MaxBlockHeight, k2.u32Height);
                p->u32Bottom = std::max(p->u32Bottom, k2.u32Y + k2.u32Height);
            }
        }
        // Row order is what JP2_Band_Buffer_Get_Next_Line relies on to find a block row as one
        // contiguous run, and column order is what the clearing in decodeRow relies on.
        std::sort(p->pBlocks, p->pBlocks + p->u32Blocks, [](const JP2_Band_Block& a, const JP2_Band_Block& b) {
            return a.u32Y != b.u32Y ? a.u32Y < b.u32Y : a.u32X < b.u32X;
        });
        p->u32NextLine = std::min(p->pBlocks[0].u32Y, p->u32Bottom);
    }
    // Rounds up to a multiple of 4, as JPEG 2000 codes blocks in stripes four rows high: 30
    // becomes 32.
    p->u32MaxBlockHeight = (p->u32MaxBlockHeight + 3) / 4 * 4;
    if ((U64)p->u32MaxBlockWidth * p->u32MaxBlockHeight != 0) {
        p->u32Stride = p->u32Width + kSpare;
        // The extra sample is the one stripRow skips. A width of 100 and height of 64 give a
        // stride of 112 and 7169 samples, or 14338 bytes on the 16-bit path.
        const U64 u64Bytes = ((U64)p->u32MaxBlockHeight * p->u32Stride + 1) * sampleBytes(p);
        p->pvStrip = JP2_Memory_Alloc(pMemory, u64Bytes);
        if (p->pvStrip == nullptr) {
            JP2_Band_Buffer_Delete(&p, pMemory);
            return -1;
        }
        memset(p->pvStrip, 0, (size_t)u64Bytes);
    }
    *ppBuffer = p;
    return 0;
}

// Drops one reference and frees the buffer with the last one. The caller's pointer is cleared in
// either case, unless freeing the strip or the block list fails.
S32 JP2_Band_Buffer_Delete(JP2_Band_Buffer** ppBuffer, JP2_Memory* pMemory)
{
    JP2_Band_Buffer* p = *ppBuffer;
    if (p == nullptr)
        return 0;
    if (--p->s32Refs > 0) {
        *ppBuffer = nullptr;
        return 0;
    }
    S32 s32Result = JP2_Memory_Free(pMemory, &p->pvStrip);
    const S32 s32Blocks = JP2_Memory_Free(pMemory, &p->pBlocks);
    if (s32Result == 0)
        s32Result = s32Blocks;
    if (s32Result != 0)
        return s32Result;
    *ppBuffer = nullptr;
    return JP2_Memory_Free(pMemory, &p);
}

// Each added reference needs its own JP2_Band_Buffer_Delete.
S32 JP2_Band_Buffer_Add_Ref(JP2_Band_Buffer* pBuffer)
{
    ++pBuffer->s32Refs;
    return 0;
}

U32 JP2_Band_Buffer_Get_Max_Block_Width(const JP2_Band_Buffer* pBuffer)
{
    return pBuffer->u32MaxBlockWidth;
}

// The height is the rounded one, so it can exceed that of the tallest block.
U32 JP2_Band_Buffer_Get_Max_Block_Height(const JP2_Band_Buffer* pBuffer)
{
    return pBuffer->u32MaxBlockHeight;
}

// A band coordinate, not a strip column: the band's u32X0 must be subtracted to index a line.
U32 JP2_Band_Buffer_Get_Decode_Left(const JP2_Band_Buffer* pBuffer)
{
    return pBuffer->u32WindowLeft;
}

U32 JP2_Band_Buffer_Get_Decode_Right(const JP2_Band_Buffer* pBuffer)
{
    return pBuffer->u32WindowRight;
}

// Hands out lines strictly downwards. A null line with result 0 means there is nothing decoded for
// it. A returned pointer holds only until a later call decodes the next block row into the same
// strip.
S32 JP2_Band_Buffer_Get_Next_Line(JP2_Band_Buffer* p, JP2_Decomp* pHandle, void** ppvLine)
{
    if (p->pvStrip == nullptr) {
        *ppvLine = nullptr;
        return 0;
    }
    const U32 y = p->u32NextLine;
    // Lines outside the window are counted but trigger no decoding.
    if (y >= p->u32Bottom || y < p->u32WindowTop || y >= p->u32WindowBottom) {
        *ppvLine = nullptr;
        ++p->u32NextLine;
        return 0;
    }
    if (!p->u8RowDecoded || y >= p->u32RowY + p->u32RowHeight) {
        // Lines only move forward, so the search resumes after the last row. With rows 64 high and
        // a first wanted line of 200, the rows ending at 64, 128 and 192 are passed over.
        U32 u32First = p->u8RowDecoded ? p->u32RowEnd : 0;
        while (u32First < p->u32Blocks && p->pBlocks[u32First].u32Y + p->pBlocks[u32First].u32Height <= y)
            ++u32First;
        if (u32First >= p->u32Blocks) {
            *ppvLine = nullptr;
            ++p->u32NextLine;
            return 0;
        }
        U32 u32End = u32First;
        while (u32End < p->u32Blocks && p->pBlocks[u32End].u32Y == p->pBlocks[u32First].u32Y)
            ++u32End;
        p->u32RowFirst = u32First;
        p->u32RowEnd = u32End;
        p->u32RowY = p->pBlocks[u32First].u32Y;
        p->u32RowHeight = p->pBlocks[u32First].u32Height;
        // Cleared before decoding: if that fails, the line number has not advanced and the next
        // call tries the same row again.
        p->u8RowDecoded = 0;
        const S32 s32Result = decodeRow(p, pHandle);
        if (s32Result != 0)
            return s32Result;
    }
    *ppvLine = stripRow(p, y - p->u32RowY);
    ++p->u32NextLine;
    return 0;
}

// On failure the buffers made so far stay in their slots, where JP2_Band_Buffers_Delete_for_Tile
// can release them.
S32 JP2_Band_Buffers_New_for_Tile(JP2_Image* pImage, JP2_Memory* pMemory, S32 s32Tile)
{
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    if (JP2_Tile_Allocate_Band_Buffers(pImage->pTiles, pMemory, pImage, s32Tile) != 0)
        return -1;
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        JP2_Component* pC = &pTile->pComponents[c];
        JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pC);
        if (pRes == nullptr)
            continue;
        const U32 S = std::min(pC->u8ReconstructedLevels, pC->u8Levels);
        float b = 1.0f;
        // Runs from the finest resolution down to 0, because b gathers the gain of the finer
        // levels.
        for (U32 r = S + 1; r-- > 0;) {
            const U32 u32First = r == 0 ? 0 : 1, u32End = r == 0 ? 1 : 4;
            for (U32 t = u32First; t < u32End; ++t) {
                JP2_Band_Buffer* pBuffer = nullptr;
                if (JP2_Band_Buffer_New(&pBuffer, pMemory, pImage, s32Tile, c, r, t, b) != 0)
                    return -1;
                pRes[r].apvBandBuffers[r == 0 ? 0 : t - 1] = pBuffer;
            }
            // Applied after this level's bands are made, so it reaches only coarser ones. With S =
            // 2 and both directions filtered, b is 1, then K squared, then K to the fourth.
            if (pC->u8Transform == 0) {
                if (pRes[r].u32X1 - pRes[r].u32X0 >= 2)
                    b *= JP2_K;
                if (pRes[r].u32Y1 - pRes[r].u32Y0 >= 2)
                    b *= JP2_K;
            }
        }
    }
    return 0;
}

S32 JP2_Band_Buffers_Delete_for_Tile(JP2_Image* pImage, JP2_Memory* pMemory, S32 s32Tile)
{
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    S32 s32Result = 0;
    for (U32 c = 0; pTile->pComponents != nullptr && c < pImage->u16Csiz; ++c) {
        JP2_Resolution* pRes = JP2_Component_Get_Resolutions(&pTile->pComponents[c]);
        // Visits all levels, even those above the reconstructed ones; a null slot is simply passed
        // over.
        for (U32 r = 0; pRes != nullptr && r <= pTile->pComponents[c].u8Levels; ++r)
            for (void*& pv : pRes[r].apvBandBuffers) {
                auto* pBuffer = static_cast<JP2_Band_Buffer*>(pv);
                const S32 s32 = JP2_Band_Buffer_Delete(&pBuffer, pMemory);
                // The first error is remembered while the remaining buffers are still released.
                if (s32Result == 0)
                    s32Result = s32;
                pv = nullptr;
            }
    }
    const S32 s32 = JP2_Tile_Free_Band_Buffers(pImage->pTiles, pMemory, pImage, s32Tile);
    return s32Result != 0 ? s32Result : s32;
}
