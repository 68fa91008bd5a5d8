// The code-block decoder of the JPEG 2000 decoder: gathers a block's bytes
// of every layer from where the packet reader recorded them, runs the
// significance propagation, magnitude refinement and cleanup passes bit-plane
// by bit-plane (arithmetic through the MQ decoder, or raw in the bypass
// mode) and hands the sign-magnitude result to dequantisation in place.
//
// The work area is the tile's scratch: stripes of four rows, one guard
// stripe above and below, one guard column on each side; a column of a
// stripe is 32 bytes, a state word and a coefficient word per row.
#pragma once

#include "image_codecs/jp2_cache.h"
#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_memory.h"
#include "image_codecs/jp2_mq.h"
#include "image_codecs/jp2_tile.h"
#include "kernel/l_types.h"

// State word bits.
constexpr U32 JP2_ST_NEIGHBOURS = 0xFF; // NW, N, NE, W, E, SW, S, SE
constexpr U32 JP2_ST_VISITED = 0x100;   // coded in this plane's significance pass
constexpr U32 JP2_ST_SIGNIFICANT = 0x200;
constexpr U32 JP2_ST_REFINED = 0x400;
constexpr U32 JP2_ST_OUTSIDE = 0x800;

// Code-block style bits (the COD/COC byte).
constexpr U8 JP2_CB_BYPASS = 0x01, JP2_CB_RESET = 0x02, JP2_CB_TERMINATE = 0x04, JP2_CB_CAUSAL = 0x08,
             JP2_CB_PREDICTABLE = 0x10, JP2_CB_SEGMENTATION = 0x20;

// Bytes of the work area for blocks up to w x h.
U64 JP2_EBCOT_Work_Area_Bytes(U32 u32Width, U32 u32Height);

// Decodes block b of the band into pvWork (JP2_EBCOT_Work_Area_Bytes of
// the band's nominal block at least) and dequantises it there. pu8Zero is
// the image record's significance table of the band's orientation. 0, or
// -1 without a work area or when memory for the block's bytes or decoder
// cannot be had (what was taken is given back; the work area then holds
// nothing of the block).
S32 JP2_EBCOT_Decode_Block(JP2_Image* pImage, const JP2_Component* pComponent, JP2_Band* pBand, U32 u32Block,
                           const U8* pu8Zero, U32 u32Layers, JP2_Memory* pMemory, JP2_Cache* pCache, void* pvWork);

// The block's code buffer: a zero byte, its bytes of layers 0 to
// u32Layers - 1, two 0xFF bytes; *pu32Bytes the bytes read (a short read at
// the end of the source drops the layers after it). 0, -1, or a cache code.
S32 _JP2_EBCOT_Decode_Alloc_Code_Buffer(const JP2_Block_Array* pBlocks, U32 u32Block, JP2_Memory* pMemory,
                                        JP2_Cache* pCache, U32 u32Layers, U8** ppu8Buffer, U32* pu32Bytes);

// The passes over a w x h block's work area at bit-plane p. u8Style is the
// code-block style. The raw ones read the decoder's raw bits.
void JP2_EBCOT_Decoder_Significance_C(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width, U32 u32Height,
                                      const U8* pu8Zero, const U32* pu32Sign, U32 p, U8 u8Causal);
void JP2_EBCOT_Decoder_Significance_C_Raw(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width, U32 u32Height,
                                          U32 p, U8 u8Causal);
void JP2_EBCOT_Decoder_Refinement_C_Unrolled(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width,
                                             U32 u32Height, U32 p);
void JP2_EBCOT_Decoder_Refinement_C_Raw(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width, U32 u32Height,
                                        U32 p);
void JP2_EBCOT_Decoder_Cleanup_C(JP2_MQ_Decoder* pDecoder, U32* pu32Work, U32 u32Width, U32 u32Height,
                                 const U8* pu8Zero, const U32* pu32Sign, U32 p, U8 u8Causal);

// The coefficient word of block sample (x, y) in a work area of width w.
inline U32* JP2_EBCOT_Coefficient(U32* pu32Work, U32 u32Width, U32 x, U32 y)
{
    return pu32Work + 8 * ((U64)(u32Width + 2) * (y / 4 + 1) + 1 + x) + 2 * (y % 4) + 1;
}
