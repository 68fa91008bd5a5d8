// Dequantisation of the JPEG 2000 decoder: the step sizes of every band of
// a tile, once per tile, and the in-place conversion of one decoded
// code-block's sign-magnitude words into the samples of its component's
// path: 32-bit integers (5/3) or float bit patterns (9/7) on the 32-bit
// path, integers (5/3) or fixed point (9/7) on the 16-bit path. The 9/7
// normalisation is folded into the steps (the band's scaled steps), so
// the synthesis applies no scale of its own.
#pragma once

#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_tile.h"
#include "kernel/l_types.h"

// Float and Q28 fixed step and the magnitude bit-planes of every band of
// every precinct of the tile's components. Derived quantisation writes
// the derived exponents and mantissas into the component's arrays.
void JP2_Dequant_Calculate_Step_Sizes(JP2_Image* pImage, S32 s32Tile);

// Converts the w x h block whose first coefficient word is pu32Coefficients
// (the work-area layout of the code-block decoder) in place. The half-bit
// flag: 1 when every plane was decoded (each magnitude takes the half
// step), 2 when decoding stopped after the significance pass of plane 0
// (only magnitude 1, made significant there, takes it; the others hold the
// half bit of plane 1), 0 otherwise. Returns 0.
S32 JP2_Dequant_Block(const JP2_Band* pBand, U32 u32Width, U32 u32Height, U32* pu32Coefficients, U8 u8Irreversible,
                      U8 u8RoiShift, U8 u8Path16, U8 u8HalfBit);
