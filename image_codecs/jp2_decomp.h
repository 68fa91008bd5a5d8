// The JPEG 2000 decoder's public interface: a handle over the caller's
// allocate, free and read-at-offset callbacks, opened by Start (which reads
// the codestream's main header), its properties, precinct sizes, and End.
//
// A handle holds the magic 67890 while valid; every call but Start checks
// it (-4) and End clears it before the memory goes back. The handle, the
// output state sized by the component count and the small fixed records
// live in one block; every allocation goes through the handle's memory
// object. No global state: handles are independent, each used by one
// thread at a time.
#pragma once

#include "image_codecs/jp2_cache.h"
#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_file.h"
#include "image_codecs/jp2_memory.h"
#include "kernel/l_types.h"

#include <cstdint>

constexpr U32 JP2_MAGIC = 67890;

// Property values carry callbacks and their parameters too.
typedef uintptr_t JP2_Prop_Value;

typedef S32 (*JP2_Callback_Write)(const void* pvSamples, S16 s16Component, U32 u32Line, U32 u32Column,
                                  U32 u32Samples, void* pvParam);
typedef S32 (*JP2_Callback_Cancel)(JP2_Prop_Value value, void* pvInternal, S32 s32Tile);

typedef struct tag_JP2_Line_Writer {
    JP2_Callback_Write pfWrite;
    void* pvParam;
} JP2_Line_Writer;

typedef struct tag_JP2_Scale {
    U32 u32NoScaling;
    U32 u32Reduction;
    U32 u32Enlargement;
    U32 u32RemainingReduction;
    void* pvRowBuffers;
    void* pvOutputLine;
} JP2_Scale;

// Output state, fixed part; the per-component totals and the output
// component order follow it in the handle's block.
typedef struct tag_JP2_Output {
    U32 u32ColourSpace;
    U32 u32ByteOrder;
    U8 u8Mct;
    U16 u16Components;
    JP2_Component_Totals* pTotals;
    U16* pu16Order; // output component -> codestream component
    U32 u32NativeOrder;
    void* pvMain;        // the output stage's block, asked for by Start
    S32* ps32Work;       // tile width + 3 words: float lines as integers
    U8* pu8Line;         // tile width + 3 words: the packed samples of a line
    U32 u32LineSamples;  // what the two lines hold
    void* apvRow[3];     // lines of components 0 to 2 of the row, for the component transform
} JP2_Output;

typedef struct tag_JP2_Decomp {
    U32 u32Magic;
    JP2_Memory* pMemory;
    JP2_Image* pImage;
    JP2_Read_Data* pSource;
    JP2_Cache* pCache;
    JP2_Read_Bits* pBits;
    U64 u64FirstTilePart;
    JP2_Callback_Cancel pfCancel;
    JP2_Prop_Value cancelParam;
    JP2_Output* pOutput;
    JP2_Line_Writer* pLineWriter;
    JP2_Scale* pScale;
    S16 s16OutputComponent;
    JP2_Packed_Headers comments; // COM segments of the main header: body position, length
    U64 u64CodestreamStart;
    JP2_File file; // the JP2 boxes, metadata lists and component map
} JP2_Decomp;

// Property ids.
enum {
    JP2_PROP_WIDTH = 1,
    JP2_PROP_HEIGHT = 2,
    JP2_PROP_COMPONENTS = 3,
    JP2_PROP_BIT_DEPTH = 4,
    JP2_PROP_SIGNED = 5,
    JP2_PROP_TILE_WIDTH = 6,
    JP2_PROP_TILE_HEIGHT = 7,
    JP2_PROP_TILES = 8,
    JP2_PROP_IS_JP2 = 9,
    JP2_PROP_XSIZ = 10,
    JP2_PROP_YSIZ = 11,
    JP2_PROP_XOSIZ = 12,
    JP2_PROP_YOSIZ = 13,
    JP2_PROP_XTOSIZ = 14,
    JP2_PROP_YTOSIZ = 15,
    JP2_PROP_PATH32 = 16,
    JP2_PROP_COLOUR_SPACE = 20,
    JP2_PROP_BYTE_ORDER = 21,
    JP2_PROP_REDUCE = 23,
    JP2_PROP_ENLARGE = 24,
    JP2_PROP_READ_CACHE = 25,
    JP2_PROP_WRITE_CALLBACK = 50,
    JP2_PROP_WRITE_PARAM = 51,
    JP2_PROP_CANCEL_CALLBACK = 52,
    JP2_PROP_CANCEL_PARAM = 53,
    JP2_PROP_SOP_EPH = 60,
    JP2_PROP_PROGRESSION = 61,
    JP2_PROP_LAYERS = 62,
    JP2_PROP_GUARD_BITS = 70,
    JP2_PROP_REVERSIBLE = 71,
    JP2_PROP_LEVELS = 72,
    JP2_PROP_CODE_BLOCK_WIDTH = 73,
    JP2_PROP_CODE_BLOCK_HEIGHT = 74,
    JP2_PROP_CODE_BLOCK_STYLE = 75,
};

S32 JP2_Decompress_Start(JP2_Decomp** ppHandle, JP2_Callback_Malloc pfAlloc, void* pvAllocParam,
                         JP2_Callback_Free pfFree, void* pvFreeParam, JP2_Callback_Read pfRead, void* pvReadParam);
S32 JP2_Decompress_GetProp(JP2_Decomp* pHandle, S32 s32Prop, JP2_Prop_Value* pValue, S32 s32Tile, S16 s16Component);
S32 JP2_Decompress_SetProp(JP2_Decomp* pHandle, S32 s32Prop, JP2_Prop_Value value);
S32 JP2_Decompress_GetPrecinct(JP2_Decomp* pHandle, U32* pu32Width, U32* pu32Height, S32 s32Tile, S16 s16Component,
                               S32 s32Resolution);
S32 JP2_Decompress_End(JP2_Decomp* pHandle);

// 0 for a live handle, else -4.
S32 JP2_Decomp_Check_Handle_and_Timeout(const JP2_Decomp* pHandle);
// The output component whose line is being produced, handed to the
// line-write callback.
S16 JP2_Decomp_Get_Output_Component_Index(const JP2_Decomp* pHandle);
void JP2_Decomp_Set_Output_Component_Index(JP2_Decomp* pHandle, S16 s16Component);
// The box filter of a reduction beyond the levels skipped: nRows lines of
// inWidth samples (rows one after another) into one line of outWidth; with
// a palette the last index of each cell of the first row is taken.
void JP2_Scale_Downwards(const S32* ps32Rows, S32* ps32Out, U32 u32InWidth, U32 u32Rows, U32 u32OutWidth,
                         U8 u8Palette);
// Bilinear enlargement by E between two lines of n samples: E lines of
// n x E samples one after another.
void JP2_Scale_Upwards(const S32* ps32Prev, const S32* ps32Cur, S32* ps32Out, U32 u32Width, U32 E);
// The row buffers of one decode: tile line width x remaining factor x 4
// bytes per component, sized in 64 bits (-1 when no block holds them).
S32 JP2_Scale_Init_Structure(JP2_Decomp* pHandle);
S32 JP2_Scale_Free_Structure(JP2_Decomp* pHandle);

// Size of the handle's first block for a component count.
U64 JP2_Memory_Decomp_Initial_Size(U16 u16Components);
