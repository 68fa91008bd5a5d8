// Until the band line buffers exist, tests and benchmarks decode every
// code-block of a tile straight into planes, one per band: the code-block
// decoder's result, dequantised, copied out of the work area.
#pragma once

#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_ebcot.h"
#include "image_codecs/jp2_tile.h"

#include <vector>

namespace jt {

struct BAND_PLANE {
    U32 u32X0 = 0, u32Y0 = 0, u32Width = 0, u32Height = 0;
    std::vector<U32> samples; // 32-bit words as dequantisation left them
};

// planes[c][r][t]: component c, resolution r, band t (0 LL, 1 HL, 2 LH, 3 HH).
typedef std::vector<std::vector<std::vector<BAND_PLANE>>> TILE_PLANES;

// Decodes every code-block of tile t on the 16-bit (u8Path16 1) or 32-bit
// path. The scaled steps are the plain steps. 0, or the first error of a
// block.
inline S32 decodeTileBands(JP2_Decomp* pHandle, S32 s32Tile, U8 u8Path16, TILE_PLANES* pPlanes)
{
    JP2_Image* pImage = pHandle->pImage;
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    if (pTile->pComponents == nullptr)
        return 0;
    if (JP2_Tile_Allocate_Band_Buffers(pImage->pTiles, pHandle->pMemory, pImage, s32Tile) != 0)
        return -1;
    pPlanes->assign(pImage->u16Csiz, {});
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        JP2_Component* pC = &pTile->pComponents[c];
        pC->s32OutputPath = u8Path16 ? 0 : 1;
        JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pC);
        if (pRes == nullptr)
            continue;
        (*pPlanes)[c].assign(pC->u8Levels + 1u, std::vector<BAND_PLANE>(4));
        for (U32 r = 0; r <= pC->u8Levels; ++r) {
            const JP2_Resolution* pR = &pRes[r];
            for (U32 i = 0; i < pR->u32Bands; ++i) {
                const U32 t = r == 0 ? 0 : i + 1;
                BAND_PLANE& plane = (*pPlanes)[c][r][t];
                plane.u32X0 = pR->au32BandX0[t];
                plane.u32Y0 = pR->au32BandY0[t];
                plane.u32Width = pR->au32BandX1[t] - plane.u32X0;
                plane.u32Height = pR->au32BandY1[t] - plane.u32Y0;
                plane.samples.assign((size_t)plane.u32Width * plane.u32Height, 0);
            }
            const U64 n = (U64)pR->u32Across * pR->u32Down;
            for (U64 p = 0; p < n; ++p) {
                JP2_Precinct* pP = &pR->pPrecincts[p];
                if (pP->pBands == nullptr)
                    continue;
                for (U32 i = 0; i < pR->u32Bands; ++i) {
                    JP2_Band* pB = &pP->pBands[i];
                    if (pB->pBlocks == nullptr)
                        continue;
                    pB->f32ScaledStep = pB->f32Step;
                    pB->s32ScaledStep = pB->s32Step;
                    const U32 t = r == 0 ? 0 : i + 1;
                    const U8* pu8Zero = pImage->apu8Significance[t == 1 ? 1 : t == 3 ? 2 : 0];
                    BAND_PLANE& plane = (*pPlanes)[c][r][t];
                    for (U32 b = 0; b < pB->pBlocks->u32Blocks; ++b) {
                        if (pB->pBlocks->pu8PassesRead[b] == 0)
                            continue;
                        const S32 s32Result =
                            JP2_EBCOT_Decode_Block(pImage, pC, pB, b, pu8Zero, pTile->u16Layers, pHandle->pMemory,
                                                   pHandle->pCache, pTile->pvScratch);
                        if (s32Result != 0)
                            return s32Result;
                        U32 x0, y0, w, h;
                        JP2_Block_Array_Get_Position(pB->pBlocks, b, &x0, &y0, &w, &h);
                        auto* pu32Work = static_cast<U32*>(pTile->pvScratch);
                        for (U32 y = 0; y < h; ++y) {
                            U32* pu32Row = &plane.samples[(size_t)(y0 - plane.u32Y0 + y) * plane.u32Width];
                            for (U32 x = 0; x < w; ++x)
                                pu32Row[x0 - plane.u32X0 + x] = *JP2_EBCOT_Coefficient(pu32Work, w, x, y);
                        }
                    }
                }
            }
        }
    }
    return 0;
}

} // namespace jt
