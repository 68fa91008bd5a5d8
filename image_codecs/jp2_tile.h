// The structures below each tile-component of the JPEG 2000 decoder: one
// resolution record per resolution level, its precincts, per precinct one
// band record per subband, and per non-empty band record a code-block array
// that the packet reader fills with where each block's bytes lie. Also the
// tag trees of packet headers.
//
// A tile's tree is built when its first tile-part is read and freed after
// the tile (or when a new region decode starts). Every allocation goes
// through the handle's memory object.
#pragma once

#include "image_codecs/jp2_cache.h"
#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_memory.h"
#include "kernel/l_types.h"

// Segment slots per code-block by coding mode.
constexpr U32 JP2_SLOTS_TERMINATE = 60, JP2_SLOTS_BYPASS = 40, JP2_SLOTS_SINGLE = 1;

typedef struct tag_JP2_Tag_Level {
    U32 u32Width;
    U32 u32Height;
    U32 u32Nodes;
} JP2_Tag_Level;

typedef struct tag_JP2_Tag_Tree {
    U32 u32Width;
    U32 u32Height;
    S32* ps32Leaves; // the caller's leaf array
    U32 u32Levels;
    S32* ps32Nodes; // finest level first, one spare word at the end
    JP2_Tag_Level* pLevels; // levels + 1 entries
} JP2_Tag_Tree;

struct tag_JP2_Band;

typedef struct tag_JP2_Block_Array {
    struct tag_JP2_Band* pBand;
    U32 u32Width, u32Height; // nominal block size
    U32 u32Slots;
    U32 u32Layers;
    U32 u32Blocks;
    U8* pu8Lblock;
    U8* pu8PassesRead;
    U32* pu32Segments;      // u32Slots per block
    U8* pu8LayerPasses;     // u32Layers per block
    U32* pu32LayerLengths;  // u32Layers per block
    U64* pu64LayerPositions; // u32Layers per block
} JP2_Block_Array;

typedef struct tag_JP2_Band {
    U32 u32Across, u32Down; // code-blocks
    U32 u32Mb;
    S32* ps32FirstLayers; // inclusion tree leaves, then first-inclusion layer
    S32* ps32CodedPlanes; // zero-bit-plane tree leaves, then Mb minus them
    JP2_Block_Array* pBlocks;
    U32 u32X0, u32Y0, u32X1, u32Y1;
    U32 u32CbX0, u32CbY0;
    JP2_Tag_Tree inclusion;
    JP2_Tag_Tree zeroPlanes;
    float f32Step;
    S32 s32Step;         // Q28
    float f32ScaledStep; // step times the band's synthesis scale
    S32 s32ScaledStep;   // 0 until worked out for the band
} JP2_Band;

typedef struct tag_JP2_Precinct {
    U32 u32X0, u32Y0, u32X1, u32Y1; // on the resolution grid, not clipped
    U32 u32Empty;
    JP2_Band* pBands;
    U64* pu64HeaderPositions; // per layer
    U32* pu32Processed;       // per layer
} JP2_Precinct;

typedef struct tag_JP2_Resolution {
    U32 u32PPx, u32PPy;
    U32 u32Across, u32Down; // precincts
    U32 u32Xcb, u32Ycb;     // code-block exponents here
    U32 u32PrecinctWidth, u32PrecinctHeight; // on the reference grid
    U32 u32X0, u32Y0, u32X1, u32Y1;
    U32 au32BandX0[4], au32BandY0[4], au32BandX1[4], au32BandY1[4]; // LL, HL, LH, HH
    U32 u32Bands;
    void* apvBandBuffers[3];
    U32 u32Visited;
    JP2_Precinct* pPrecincts;
    void* pvLayerWords; // the per-layer arrays of all precincts
} JP2_Resolution;

// Tag trees. Init allocates only what the tree does not hold yet; mode 3
// sets every node to 0, mode 1 to -1. -1 when memory runs out.
U32 JP2_Tag_Num_Levels(U32 u32Width, U32 u32Height);
U32 JP2_Tag_Calc_Sum_Elements(U32 u32Width, U32 u32Height);
S32 JP2_Tag_Init_Tree(JP2_Tag_Tree* pTree, JP2_Memory* pMemory, S32* ps32Leaves, U32 u32Width, U32 u32Height,
                      S32 s32Value, S32 s32Mode);
S32 JP2_Tag_Free_Tree(JP2_Tag_Tree* pTree, JP2_Memory* pMemory);
// Inclusion decoding of leaf (column, row) up to threshold t: the leaf is
// -1 afterwards when included in layer t or earlier.
S32 JP2_Tag_Rec_Read_Part_Tree(JP2_Tag_Tree* pTree, U32 u32Level, U32 u32Column, U32 u32Row, U32 u32Offset,
                               S32 s32Threshold, JP2_Read_Bits* pBits);
// Full decoding of leaf (column, row).
S32 JP2_Tag_Rec_Read_Tree(JP2_Tag_Tree* pTree, U32 u32Level, U32 u32Column, U32 u32Row, U32 u32Offset,
                          JP2_Read_Bits* pBits);

// Code-block arrays.
S32 JP2_Block_Array_New(JP2_Block_Array** ppBlocks, JP2_Memory* pMemory, const JP2_Component* pComponent,
                        JP2_Band* pBand, U32 u32Layers, U32 u32Width, U32 u32Height);
S32 JP2_Block_Array_Delete(JP2_Block_Array** ppBlocks, JP2_Memory* pMemory);
void JP2_Block_Array_Reset(JP2_Block_Array* pBlocks);
void JP2_Block_Array_Get_Position(const JP2_Block_Array* pBlocks, U32 b, U32* pu32X0, U32* pu32Y0, U32* pu32Width,
                                  U32* pu32Height);

// Trees of one tile. Allocate first frees what the tile still has.
S32 JP2_Tile_Allocate_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, const JP2_Image* pImage,
                                                 S32 s32Tile);
S32 JP2_Tile_Free_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, const JP2_Image* pImage,
                                             S32 s32Tile);
S32 JP2_Component_Allocate_Resolution_to_Block_Arrays(JP2_Component* pComponents, JP2_Memory* pMemory,
                                                      const JP2_Image* pImage, S32 s32Tile, U32 u32Component);
S32 JP2_Component_Free_Resolution_to_Block_Arrays(JP2_Component* pComponents, JP2_Memory* pMemory,
                                                  const JP2_Image* pImage, S32 s32Tile, U32 u32Component);
// The resolution records of a tile-component (NL + 1), or null.
JP2_Resolution* JP2_Component_Get_Resolutions(const JP2_Component* pComponent);

// The tile's code-block decoder scratch area for the largest code-block of
// its reconstructed resolutions; the band line buffers join it with the
// dequantisation stage. -1 when memory runs out.
S32 JP2_Tile_Allocate_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, const JP2_Image* pImage, S32 s32Tile);
S32 JP2_Tile_Free_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, const JP2_Image* pImage, S32 s32Tile);
