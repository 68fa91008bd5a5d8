// The JPEG 2000 decoder's output stage and decoding walk: per line of a
// tile-component, the inverse component transform over components 0 to 2,
// the undoing of the sample path's scale with the level shift, rounding
// and clamp, packing into 8-, 16- or 32-bit words in the requested byte
// order, and the write clipped to the region; the region set-up, the
// tile order and the public Region and Image calls.
//
// Signed components are delivered as signed samples: no level shift,
// clamped to their signed range, packed in two's complement. A component
// deeper than 32 bits is not delivered at all.
#pragma once

#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_wavelet.h"
#include "kernel/l_types.h"

// Bytes of one packed output sample for a bit depth (0 above 32).
U32 JP2_Format_Sample_Bytes(U32 u32Depth);

// Start's output memory: checks the component transform's and the
// origins' conditions (-6, -12, -15, -13) and allocates the working
// lines (-1).
S32 JP2_Format_Decomp_Get_Main_Requirements(JP2_Decomp* pHandle, U64* pu64Size);
S32 JP2_Format_Decomp_Set_Main_Memory(JP2_Decomp* pHandle, void* pvBlock, U64* pu64Used);
S32 JP2_Format_Decomp_Free_Main_Memory(JP2_Decomp* pHandle);
S32 JP2_Decompress_No_Colour_Transform(JP2_Decomp* pHandle);

// One line of codestream component c of the tile (from pWavelet, or its
// LL band without levels) converted and delivered; with the transform,
// components 0 and 1 wait for component 2's line. 0, -51 on cancel, or
// the first error of the write.
S32 JP2_Format_Decomp(JP2_Wavelet_Decomp* pWavelet, JP2_Decomp* pHandle, S32 s32Tile, U32 u32Component);
// Converts and delivers one line of samples of the component's path.
S32 _JP2_Format_Decomp_Single_Line(JP2_Decomp* pHandle, JP2_Component* pComponent, U32 u32Component, void* pvLine);
// The transform of one row over n samples, in place.
void _JP2_Format_Inverse_Transform(U8 u8Irreversible, U8 u8Path16, void* pvLine0, void* pvLine1, void* pvLine2,
                                   U32 u32Samples);

// Writes the part of a line (n samples at line y, column x of component
// c's output grid) that lies in c's region; the callback's result, or 0
// when nothing lies there.
S32 JP2_Clip_and_Write_Decomp_Array(JP2_Decomp* pHandle, const void* pvSamples, U32 u32Samples, U32 u32Line,
                                    U32 u32Column, U32 u32Component);

// The region in every component's output grid and on the reference grid;
// 0 or -67.
S32 JP2_Partial_Decoding_Valid_Region(JP2_Decomp* pHandle, U32 u32Left, U32 u32Right, U32 u32Top, U32 u32Bottom);
S32 JP2_Decomp_Decode_Tile(JP2_Decomp* pHandle, S32 s32Tile);

// What Region and Image return, beside 0 and the errors, when the stream
// ended (or was damaged) before every packet of the region was read: every
// line of the region was delivered, the missing parts filled as decoded
// from no data (the middle of the range for unsigned components).
constexpr S32 JP2_PARTIAL = 11;

S32 JP2_Decompress_Region(JP2_Decomp* pHandle, U32 u32Left, U32 u32Right, U32 u32Top, U32 u32Bottom);
S32 JP2_Decompress_Image(JP2_Decomp* pHandle);
