// Packets of the JPEG 2000 decoder: packet headers read as the progression
// walk reaches them (recording, per code-block and layer, where its bytes
// lie and how long they are; the bytes stay in the source), the five
// progression orders with progression changes, and the walk over the
// tile-parts, in stream order or through TLM lengths.
#pragma once

#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_tile.h"
#include "kernel/l_types.h"

// Progression window slots of a tile.
enum {
    JP2_WIN_FIRST_RES = 0,
    JP2_WIN_END_RES = 1,
    JP2_WIN_FIRST_COMP = 2,
    JP2_WIN_END_COMP = 3,
    JP2_WIN_END_LAYER = 4,
};

// Decodes one packet header at the reader's position. u64End bounds it
// (0: unbounded). 0, the code of SOP or EPH skipping, -19 for a refused
// packet (too many passes, a length beyond 32 bits, a header past u64End),
// -1 when memory runs out.
S32 JP2_Packet_Decode_Header(JP2_Precinct* pPrecinct, JP2_Memory* pMemory, U32 u32Bands, U32 u32Layer,
                             U8 u8Terminate, U8 u8Bypass, U8 u8Sop, U8 u8Eph, U32 u32Layers, JP2_Read_Bits* pBits,
                             U64 u64End);
// Reads the packet the tile's cursor names (once; a packet read before is
// skipped) and moves the tile's header and data positions on.
S32 _JP2_Prog_Decomp_Packet(JP2_Decomp* pHandle, U32 u32Bands, U32* pu32Total, S32 s32Tile);

S32 JP2_Prog_Decomp_LRCP(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile);
S32 JP2_Prog_Decomp_RLCP(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile);
S32 JP2_Prog_Decomp_RPCL(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile);
S32 JP2_Prog_Decomp_PCRL(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile);
S32 JP2_Prog_Decomp_CPRL(JP2_Decomp* pHandle, U32* pu32Complete, S32 s32Tile);

// One tile-part at u64Position: its header, then (for a wanted tile) its
// packets. *pu64Next is the next tile-part, 0 when there is none or the
// header could not be read. 0, or an error making the tile's structures.
S32 JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(JP2_Decomp* pHandle, U64 u64Position, U64* pu64Next);
// Every tile-part from u64Position, through TLM when the main header had
// any; a damaged or truncated codestream is read as far as it goes: always 0.
S32 JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(JP2_Decomp* pHandle, U64 u64Position);
// The tile-parts named by TLM, wanted tiles only. 0, -19 for a tile index
// out of range, or a tile-part's error.
S32 JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(JP2_TLM_Marker_Array* pArray, U64 u64Position,
                                                            JP2_Decomp* pHandle);
