// The inverse wavelet of the JPEG 2000 decoder, one output line at a time:
// the horizontal lifting kernels of one row (5/3 on 32- and 16-bit
// integers, 9/7 in float and in 16-bit fixed point, no K scaling: that is
// folded into the band steps), and the per-tile-component synthesis that
// chains the levels, pulling band lines from the band line buffers.
//
// A level holds a few rows: each is synthesised horizontally when first
// needed, as the band lines come, and lifted vertically (the arithmetic of
// the row kernels, whole-sample symmetric extension) as far as the row
// asked for needs; rows are handed out top to bottom, one per call.
#pragma once

#include "image_codecs/jp2_band.h"
#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_memory.h"
#include "kernel/l_types.h"

struct tag_JP2_Decomp;

// What the row kernels read of a level: low (even-column) and high
// (odd-column) sample counts and the parity of the first column.
typedef struct tag_JP2_Wavelet_Row {
    U32 u32Low;
    U32 u32High;
    U32 u32Parity;
} JP2_Wavelet_Row;

// The row kernels. They write one extension sample before and after the
// high row, one before the low row and one before the output row when the
// parity is 1, and lift both rows in place. A null row in the general case
// leaves the output untouched.
void _JP2_Wavelet_Synthesis_Horizontal_Long(const JP2_Wavelet_Row* pRow, S32* ps32Low, S32* ps32High, S32* ps32Out);
void _JP2_Wavelet_Synthesis_Horizontal_Short(const JP2_Wavelet_Row* pRow, S16* ps16Low, S16* ps16High,
                                             S16* ps16Out);
void _JP2_Wavelet_Synthesis_Horizontal_Float(const JP2_Wavelet_Row* pRow, float* pf32Low, float* pf32High,
                                             float* pf32Out);
void _JP2_Wavelet_Synthesis_Horizontal_Fixed(const JP2_Wavelet_Row* pRow, S16* ps16Low, S16* ps16High,
                                             S16* ps16Out);

// The vertical lifting of a whole level in place: h rows of w samples of
// the path's type, stride samples apart, the first at row parity p.
void JP2_Wavelet_Synthesis_Vertical(U8 u8Irreversible, U8 u8Path16, void* pvRows, U32 u32Stride, U32 u32Width,
                                    U32 u32Height, U32 u32Parity);

// Fixed-point lifting constants (2^16 scale).
constexpr S32 JP2_FIX_DELTA = 29066, JP2_FIX_GAMMA = 57862, JP2_FIX_BETA = -3472, JP2_FIX_ALPHA = -103949;

// One fixed-point lifting step: the sample less ((left + right) C + 2^15)
// >> 16, products in wrapping 32-bit arithmetic, kept to 16 bits.
S16 _JP2_Wavelet_Fixed_Lift(S16 s16Sample, S16 s16Left, S16 s16Right, S32 s32C);

// One level: the tile-component after n decompositions.
typedef struct tag_JP2_Wavelet_Level {
    U32 u32X0, u32Y0, u32Width, u32Height;
    JP2_Wavelet_Row row;
    JP2_Band_Buffer* apBands[4]; // LL (lowest level only), HL, LH, HH
    void* pvRows;                // a ring of 16 rows and the output row, stride samples each
    U32 u32Stride;               // samples per row
    U32 u32Next;                 // next row to hand out
    U32 u32Produced;             // rows synthesised horizontally so far
    S32 as32Held[16];            // the row each ring slot holds (-1 none)
    U8 au8Done[16];              // lifting steps done on it
} JP2_Wavelet_Level;

typedef struct tag_JP2_Wavelet_Decomp {
    struct tag_JP2_Decomp* pHandle;
    JP2_Memory* pMemory;
    S32 s32Tile;
    U32 u32Component;
    U32 u32Delivered;
    U8 u8Levels;     // NL
    U8 u8Irreversible;
    U8 u8Path16;
    JP2_Wavelet_Level* pLevels; // NL + 1
} JP2_Wavelet_Decomp;

// One synthesiser for a tile-component whose band buffers exist (the
// resolution records hold them) and whose sample path is chosen. -1 when
// memory runs out (nothing is left allocated).
S32 JP2_Wavelet_Decomp_New(JP2_Wavelet_Decomp** ppWavelet, JP2_Memory* pMemory, struct tag_JP2_Decomp* pHandle,
                           S32 s32Tile, U32 u32Component);
S32 JP2_Wavelet_Decomp_Delete(JP2_Wavelet_Decomp** ppWavelet, JP2_Memory* pMemory);
// The next output line (samples of the component's path), null past the
// last; 0, -1 when a level's rows cannot be allocated, or the code-block
// decoder's error.
S32 JP2_Wavelet_Decomp_Next_Line(JP2_Wavelet_Decomp* pWavelet, void** ppvLine);
// The next row of level n, null when the level is empty or done.
S32 JP2_Wavelet_Synthesis_Next_Line(JP2_Wavelet_Decomp* pWavelet, U32 n, void** ppvLine);
