// The codestream layer of the JPEG 2000 decoder: the image record with its
// context tables, the tile grid and tile-component records, the readers of
// the main header and of tile-part headers, where each tile-part's packet
// headers are read from (in the stream, packed in PPM or PPT segments) and
// the tile-part lengths of TLM segments.
//
// Every value is read big-endian through the byte cache at its absolute
// position; PPM and PPT segments are recorded by position and length, not
// copied. Coding-style and quantisation values reach a tile-component under
// a precedence: main COD/QCD 1, main COC/QCC 2, tile-part COD/QCD 3,
// tile-part COC/QCC 4; a reader writes only where its own precedence is at
// least the one stored.
#pragma once

#include "image_codecs/jp2_cache.h"
#include "image_codecs/jp2_memory.h"
#include "image_codecs/jp2_mq.h"
#include "kernel/l_types.h"

constexpr U16 JP2_MAX_COMPONENTS = 16384;
constexpr U8 JP2_MAX_LEVELS = 32;
constexpr U32 JP2_MAX_BANDS = 3 * JP2_MAX_LEVELS + 1; // 97
constexpr U32 JP2_MAX_TILES = 65535;                  // Isot is 16 bits
constexpr U32 JP2_TLM_SLOTS = 256;

// Markers.
constexpr U16 JP2_SOC = 0xFF4F, JP2_SIZ = 0xFF51, JP2_COD = 0xFF52, JP2_COC = 0xFF53, JP2_TLM = 0xFF55,
              JP2_PLM = 0xFF57, JP2_PLT = 0xFF58, JP2_QCD = 0xFF5C, JP2_QCC = 0xFF5D, JP2_RGN = 0xFF5E,
              JP2_POC = 0xFF5F, JP2_PPM = 0xFF60, JP2_PPT = 0xFF61, JP2_COM = 0xFF64, JP2_SOT = 0xFF90,
              JP2_SOP = 0xFF91, JP2_SOD = 0xFF93, JP2_EOC = 0xFFD9;

typedef struct tag_JP2_Progression_Change {
    U8 u8Order;
    U32 u32FirstComponent;
    U32 u32EndComponent;
    U32 u32EndLayer;
    U32 u32FirstResolution;
    U32 u32EndResolution;
} JP2_Progression_Change;

typedef struct tag_JP2_Component {
    U8 u8RoiShift;
    U32 u32CodingPrecedence;
    U8 u8Xcb; // code-block exponents, SPcod value plus 2
    U8 u8Ycb;
    U8 u8Levels;
    U8 u8Transform; // 0 irreversible 9/7, 1 reversible 5/3
    U8 au8Style[6]; // bypass, reset, terminate, causal, predictable, segmentation
    U32 u32QuantPrecedence;
    U8 u8QuantStyle;
    U8 u8GuardBits;
    U8 au8Precincts[JP2_MAX_LEVELS + 1]; // PPx low nibble, PPy high nibble
    S32 as32Exponents[JP2_MAX_BANDS];
    S32 as32Mantissas[JP2_MAX_BANDS];
    U32 u32X0, u32Y0, u32X1, u32Y1;
    U32 u32Width, u32Height;
    void* pvResolutions;
    S32 s32OutputPath;
    S32 s32Simd;
    U32 u32OutputWidth, u32OutputHeight;
    U8 u8ReconstructedLevels;
    U32 u32ReducedWidth, u32ReducedHeight;
    S32 as32Factors[2];
    U32 u32RowStep;      // reference rows per decoded row, over YRsiz
    U32 u32OutX0, u32OutY0; // origin in the output grid (after a reduction)
    U32 u32RowsHeld;        // decoded lines gathered for the box filter
    U32 u32LinesDone;    // lines taken from the synthesis in this decode
    U32 u32LinesWritten; // lines handed to the write
} JP2_Component;

// Position and length lists of PPM or PPT segments, indexed by their Z.
typedef struct tag_JP2_Packed_Headers {
    U32 u32Count;
    U32* pu32Lengths; // one allocation: the lengths, then the positions
    U64* pu64Positions;
} JP2_Packed_Headers;

typedef struct tag_JP2_Tile {
    U32 u32CodingPrecedence;
    U8 u8Order;
    U16 u16Layers;
    U8 u8Mct;
    U8 u8Sop;
    U8 u8Eph;
    U32 u32CodeBlockTotal;
    U32 u32X0, u32Y0, u32X1, u32Y1;
    JP2_Progression_Change* pChanges;
    S32 s32CurrentChange;
    S32 s32Changes;
    S32 s32TilePartChanges;
    S32 as32Window[5];
    U16 u16Layer;
    U16 u16Component;
    U8 u8Resolution;
    U32 u32Precinct;
    U64 u64DataPosition;
    U64 u64HeaderPosition;
    U64 u64HeaderEnd; // 0 when unknown
    JP2_Component* pComponents;
    JP2_Packed_Headers ppt;
    U32 u32CurrentPpt;
    U8 u8PptStarted;  // packet headers are being read from the PPT segments
    U32 u32TileParts; // tile-parts whose header was read
    void* pvScratch;
    U32 u32Built;
    U32 u32Wanted;
    U32 u32Complete; // every packet of the tile and its data were read
    S32 s32Refused;  // a tile-part header value no decode can honour (0: none)
} JP2_Tile;

typedef struct tag_JP2_TLM_Record {
    U32 u32Entries;
    U16* pu16Tiles;
    U32* pu32Lengths;
} JP2_TLM_Record;

typedef struct tag_JP2_TLM_Marker_Array {
    JP2_TLM_Record* apRecords[JP2_TLM_SLOTS];
    U32 u32Used; // highest Ztlm + 1
    JP2_Memory* pMemory;
} JP2_TLM_Marker_Array;

typedef struct tag_JP2_Image {
    U16 u16Rsiz;
    U32 u32Xsiz, u32Ysiz, u32XOsiz, u32YOsiz, u32XTsiz, u32YTsiz, u32XTOsiz, u32YTOsiz;
    U16 u16Csiz;
    U16 u16SizedFor; // components the per-component arrays hold
    S8* ps8Precision; // bit depth, negated for signed samples
    U8* pu8XRsiz;
    U8* pu8YRsiz;
    U32 (*pau32Regions)[2][4]; // per component: output-grid and reference-grid region
    S32 s32TilesAcross;
    S32 s32TilesDown;
    S32 s32Tiles;
    JP2_Tile* pTiles;
    JP2_Packed_Headers ppm;
    U32 u32CurrentPpm;  // segment holding the headers being read
    U32 u32NppmSegment; // segment reached by the walk over Nppm fields
    U64 u64NextNppm;    // 0 before the first tile-part
    U8* apu8Significance[3]; // LL/LH, HL, HH
    U32* pu32Sign;
    JP2_MQ_Table mq;
    JP2_TLM_Marker_Array* pTlm;
    U8 u8Jp2;
    U8 u8MaxLevels;
    U32 au32Region[4];
    U32 u32Path32;
    U8 u8SizSeen;
} JP2_Image;

// Per-component sums the tile-component arrays feed: the output sizes and
// the component origins (owned by the decoder's output state).
typedef struct tag_JP2_Component_Totals {
    U32 u32Width;
    U32 u32Height;
    U32 u32X0;
    U32 u32Y0;
} JP2_Component_Totals;

S32 JP2_Image_New(JP2_Image** ppImage, JP2_Memory* pMemory, U16 u16Components);
S32 JP2_Image_Delete(JP2_Image** ppImage, JP2_Memory* pMemory);

// Csiz of a raw codestream (the 16 bits at byte 40): -2 unreadable, -6
// outside 1 to 16384.
S32 JP2_Codestream_Get_Number_Components(JP2_Cache* pCache, U16* pu16Components);

// Reads the main header from SOC at *pu64Position; on success
// *pu64Position is the first SOT. pTotals (Csiz entries) receives the
// component sizes and origins; pu8Mct the OR of the tiles' MCT bytes.
S32 JP2_Codestream_Read_Main_Header(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory,
                                    U64* pu64Position, JP2_Component_Totals* pTotals, U8* pu8Mct,
                                    JP2_Packed_Headers* pComments);
// Reads one tile-part header from its SOT up to SOD and sets where its
// packet headers and bodies are read. *pu64End is SOT + Psot, or 0 when
// Psot is 0.
S32 JP2_Codestream_Read_Tile_Header(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, U64* pu64End,
                                    U64 u64SotPosition, S32* ps32Tile);

// The common form of the marker-segment readers: the segment length L (it
// counts itself), 0 main header or 1 tile-part header, bytes consumed, the
// body's position (after L), the tile of the tile-part.
typedef S32 (*JP2_Segment_Reader)(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, U16 u16Length,
                                  U8 u8TilePart, U32* pu32Consumed, U64 u64Body, S32 s32Tile);

S32 JP2_TLM_Marker_Array_New(JP2_TLM_Marker_Array** ppArray, JP2_Memory* pMemory);
S32 JP2_TLM_Marker_Array_Delete(JP2_TLM_Marker_Array** ppArray);
S32 JP2_TLM_Marker_Array_Read_and_Add_Marker(JP2_TLM_Marker_Array* pArray, JP2_Cache* pCache, U64 u64Body,
                                             U16 u16Length);
U32 JP2_TLM_Marker_Array_Get_Num_Markers(const JP2_TLM_Marker_Array* pArray);

// Frees the tile array with everything each tile holds.
S32 JP2_Tile_Array_Delete(JP2_Image* pImage, JP2_Memory* pMemory);

// Appends (position, length) to a packed list, growing it (used for the
// comment list too).
S32 JP2_Packed_Headers_Set(JP2_Packed_Headers* pList, JP2_Memory* pMemory, U32 u32Index, U64 u64Position,
                           U32 u32Length);
S32 JP2_Packed_Headers_Delete(JP2_Packed_Headers* pList, JP2_Memory* pMemory);
