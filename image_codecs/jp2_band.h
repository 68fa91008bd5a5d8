// Band line buffers of the JPEG 2000 decoder: the lines of one band of one
// resolution of one tile-component, top to bottom, one per call. The
// code-blocks of a code-block row are decoded (and dequantised) into a
// strip as tall as the row when its first line is asked for, so a band is
// never held whole. Only lines inside the decode window (the region five
// samples wider on every side, in band coordinates) are served: outside it
// the line is null and no block is decoded; blocks without coded passes
// serve zeros.
#pragma once

#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_memory.h"
#include "image_codecs/jp2_tile.h"
#include "kernel/l_types.h"

struct tag_JP2_Decomp;

// The 9/7 band scale factors.
constexpr float JP2_K = 1.2301741f, JP2_INV_K = 0.8128931f, JP2_K2 = 1.5133282f, JP2_INV_K2 = 0.66079515f;

// One code-block of the band, in band coordinates.
typedef struct tag_JP2_Band_Block {
    JP2_Band* pBand;
    U32 u32Block;
    U32 u32X, u32Y, u32Width, u32Height;
} JP2_Band_Block;

typedef struct tag_JP2_Band_Buffer {
    S32 s32Tile;
    U32 u32Component, u32Resolution, u32Band; // band: 0 LL, 1 HL, 2 LH, 3 HH
    JP2_Tile* pTile;
    JP2_Component* pComponent;
    JP2_Resolution* pResolution;
    float f32Scale;
    const U8* pu8Context;
    U8 u8Path16;
    U32 u32X0, u32Y0, u32Width; // the band
    U32 u32Bottom;              // band bottom: largest y + h
    U32 u32MaxBlockWidth, u32MaxBlockHeight;
    U32 u32WindowLeft, u32WindowRight, u32WindowTop, u32WindowBottom;
    JP2_Band_Block* pBlocks; // sorted by row, then column
    U32 u32Blocks;
    U32 u32RowFirst, u32RowEnd; // blocks of the code-block row in the strip
    U32 u32RowY, u32RowHeight;
    U8 u8RowDecoded;
    U32 u32NextLine;
    U32 u32Stride; // samples per strip row
    void* pvStrip; // one spare sample before the first row
    S32 s32Refs;
} JP2_Band_Buffer;

// A buffer for band t (0 LL, 1 HL, 2 LH, 3 HH) of resolution r of the
// tile-component, with the 9/7 scale b of its level (the scale of the
// band follows from b and the resolution's extent). 0, or -1 (out null).
S32 JP2_Band_Buffer_New(JP2_Band_Buffer** ppBuffer, JP2_Memory* pMemory, JP2_Image* pImage, S32 s32Tile,
                        U32 u32Component, U32 u32Resolution, U32 u32Band, float f32Scale);
// Drops a reference; at the last one frees it. 0 or the free's error.
S32 JP2_Band_Buffer_Delete(JP2_Band_Buffer** ppBuffer, JP2_Memory* pMemory);
S32 JP2_Band_Buffer_Add_Ref(JP2_Band_Buffer* pBuffer);
U32 JP2_Band_Buffer_Get_Max_Block_Width(const JP2_Band_Buffer* pBuffer);
U32 JP2_Band_Buffer_Get_Max_Block_Height(const JP2_Band_Buffer* pBuffer);
U32 JP2_Band_Buffer_Get_Decode_Left(const JP2_Band_Buffer* pBuffer);
U32 JP2_Band_Buffer_Get_Decode_Right(const JP2_Band_Buffer* pBuffer);
// The next line (band-width samples of the path's type), or null outside
// the window or the band. 0 or the code-block decoder's error.
S32 JP2_Band_Buffer_Get_Next_Line(JP2_Band_Buffer* pBuffer, struct tag_JP2_Decomp* pHandle, void** ppvLine);

// The band buffers of every synthesised resolution of every component of
// the tile (into the resolution records) and the shared code-block work
// area; Free releases them all (also after a partial set-up).
S32 JP2_Band_Buffers_New_for_Tile(JP2_Image* pImage, JP2_Memory* pMemory, S32 s32Tile);
S32 JP2_Band_Buffers_Delete_for_Tile(JP2_Image* pImage, JP2_Memory* pMemory, S32 s32Tile);
