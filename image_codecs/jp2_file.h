// The JP2 file layer of the JPEG 2000 decoder: whether the data is a JP2
// file at all, the top-level boxes up to the contiguous codestream, the
// header box's colour specifications, palette, component mapping, channel
// definitions and resolutions, the metadata boxes the getters list, the
// output component order and channel map, and the ICC profile check.
//
// Box offsets are absolute; an XL box is kept as an ordinary box 8 bytes
// further on and 8 bytes shorter, so that offset + 8 is always where its
// contents begin. A length of 0 means the box runs to the end of the data.
#pragma once

#include "image_codecs/jp2_cache.h"
#include "image_codecs/jp2_memory.h"
#include "kernel/l_types.h"

typedef struct tag_JP2_Decomp JP2_Decomp;

// Offsets and lengths of one kind of metadata box; the UUID list keeps the
// 16 identifier bytes of each too. Grown 32 entries at a time, the arrays
// in one block.
typedef struct tag_JP2_Meta_List {
    void* pvBlock;
    U64* pu64Offsets;
    U64* pu64Lengths;
    U8* pu8Ids;
    U8 u8KeepIds;
    U32 u32Count;
    U32 u32Capacity;
} JP2_Meta_List;

typedef struct tag_JP2_CSpec {
    U32 u32Code;
    U8 u8Precedence;
    U8 u8Approximation;
    U32 u32IccLength;
    U8* pu8Icc; // twice the profile's length: the profile, then GetICC's copy
    S32 as32Lab[7];
    U8 u8LabInBox;
} JP2_CSpec;

typedef struct tag_JP2_CSpec_List {
    JP2_CSpec* pEntries;
    U32* pu32Records; // three words per entry for GetColorSpec
    U32 u32Count;
    U32 u32Capacity;
    S32 s32Current;
    S32 s32Best;
} JP2_CSpec_List;

// The palette as GetPalette hands it out: columns in output channel order.
typedef struct tag_JP2_Palette {
    U32 u32Entries;
    U32 u32Columns;
    U8* pu8Depths; // 1 to 32
    U8* pu8Signs;
    U32** ppu32Columns;
} JP2_Palette;

typedef struct tag_JP2_Cmap_Entry {
    U32 u32Component;
    U32 u32Type; // 0 direct, 1 through the palette
    U32 u32Column;
} JP2_Cmap_Entry;

typedef struct tag_JP2_Cdef_Entry {
    U32 u32Channel;
    U32 u32Type;
    U32 u32Association;
} JP2_Cdef_Entry;

typedef struct tag_JP2_Res_Box {
    U16 u16VrN, u16VrD;
    S8 s8VrE;
    U16 u16HrN, u16HrD;
    S8 s8HrE;
} JP2_Res_Box;

typedef struct tag_JP2_File {
    U64 u64LastBoxOffset; // the last top-level box examined
    U64 u64LastBoxLength;
    U8 u8AdditionalDone;  // the scan after the codestream has ended
    JP2_Meta_List xml, ip, uuid, uinf;
    JP2_CSpec_List cspec;
    JP2_Palette* pPalette;
    JP2_Cmap_Entry* pCmap;
    U32 u32CmapCount;
    JP2_Cdef_Entry* pCdef;
    U32 u32CdefCount;
    U32* pu32ChannelMap; // (type, association) per output channel
    U32 u32Channels;
    JP2_Res_Box aRes[2]; // capture, display
    U8* pu8Scratch;
    U64 u64ScratchCapacity;
} JP2_File;

// The parsed ICC profile header.
typedef struct tag_JP2_ICC_Header {
    U32 u32Size, u32Cmm, u32Version, u32Class, u32Space, u32Pcs;
    U32 au32Date[6];
    U32 u32Signature, u32Platform, u32Flags, u32Manufacturer, u32Model;
    U32 au32Attributes[2];
    U32 u32Intent;
    U32 au32Illuminant[3];
    U32 u32Creator;
    U8 au8Id[16];
} JP2_ICC_Header;

// 1 with the offset just after "ftyp" (from the start) when the data is a
// JP2 file, else 0.
S32 JP2_File_Check_Format(JP2_Decomp* pHandle, U64* pu64Offset, U64 u64Start);
S32 JP2_File_Read_To_Codestream_Box(JP2_Decomp* pHandle, U64* pu64Offset, U64 u64Start);
// Sets the JP2 flag and the codestream start of the handle.
S32 JP2_Decomp_Read_To_Codestream_Box(JP2_Decomp* pHandle, U64* pu64Codestream);
S32 JP2_File_Read_Additional_Boxes(JP2_Decomp* pHandle);
// Before the handle exists: 1 with NC of the first "ihdr" in the first
// "jp2h" of a JP2 file (or, without a header box, Csiz of the codestream
// box), else 0.
S32 JP2_File_Get_Number_Components(JP2_Cache* pCache, U16* pu16Components);

void JP2_File_Meta_Data_Init(JP2_Meta_List* pList, U8 u8KeepIds);
S32 JP2_File_Meta_Data_Add(JP2_Decomp* pHandle, JP2_Meta_List* pList, U64 u64Offset, U64 u64Length, const U8* pu8Id);
S32 JP2_File_Meta_Data_Free(JP2_Decomp* pHandle, JP2_Meta_List* pList);

void JP2_File_CSpec_Init(JP2_CSpec_List* pList);
S32 JP2_File_CSpec_Add(JP2_Decomp* pHandle, JP2_CSpec_List* pList, const JP2_CSpec* pEntry);
S32 JP2_File_CSpec_Set(JP2_Decomp* pHandle, JP2_CSpec_List* pList, U32 u32Index);
S32 JP2_File_CSpec_Free(JP2_Decomp* pHandle, JP2_CSpec_List* pList);

S32 JP2_File_Build_Component_Map(JP2_Decomp* pHandle);
// Frees everything the file layer holds (End).
S32 JP2_File_Free(JP2_Decomp* pHandle);

// Colour channels of the current colour box (an ICC profile's
// from its check); 0 or the check's error.
S32 JP2_File_Colour_Channels(JP2_Decomp* pHandle, U32* pu32Channels);

S32 JP2_ICC_Check(JP2_ICC_Header* pHeader, const U8* pu8Profile, U64 u64Length, U8* pu8Restricted,
                  U32* pu32Channels);
S32 JP2_General_CheckICC(const U8* pu8Profile, U64 u64Length, U8* pu8Usable, U8* pu8Restricted, U32* pu32Channels);
// Writes a readable dump of the profile's header and tag table to
// "log.txt" in the working directory.
S32 JP2_ICC_Parse(const U8* pu8Profile, U64 u64Length);

// Metadata and colour getters of the public interface.
S32 JP2_Decompress_GetPalette(JP2_Decomp* pHandle, JP2_Palette** ppPalette);
S32 JP2_Decompress_GetChannelDefs(JP2_Decomp* pHandle, U32** ppu32Map, U32* pu32Channels);
S32 JP2_Decompress_GetColorSpec(JP2_Decomp* pHandle, U32* pu32Count, U32** ppu32Records);
S32 JP2_Decompress_SetColorSpec(JP2_Decomp* pHandle, U32 u32Index);
S32 JP2_Decompress_GetICC(JP2_Decomp* pHandle, U8** ppu8Profile, U32* pu32Length);
S32 JP2_Decompress_GetLAB(JP2_Decomp* pHandle, S32* ps32Record);
S32 JP2_Decompress_GetResolution(JP2_Decomp* pHandle, U32* pu32Vertical, U32* pu32Horizontal, JP2_Res_Box* pRaw,
                                 S32 s32Unit, S32 s32Kind);
S32 JP2_Decompress_GetXML_Num(JP2_Decomp* pHandle, U32* pu32Count);
S32 JP2_Decompress_GetXML_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Data, U32* pu32Length);
S32 JP2_Decompress_GetIP_Num(JP2_Decomp* pHandle, U32* pu32Count);
S32 JP2_Decompress_GetIP_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Data, U32* pu32Length);
S32 JP2_Decompress_GetUUID_Num(JP2_Decomp* pHandle, U32* pu32Count);
S32 JP2_Decompress_GetUUID_Id(JP2_Decomp* pHandle, U32 u32Index, U8* pu8Id);
S32 JP2_Decompress_GetUUID_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Data, U32* pu32Length);
// A UUID-info box: the UUIDs of its list (16 bytes each, one after another)
// and the URL of its data entry box (after its version and flags). -54 for
// an index not below the count; -35 when the two boxes are not there whole;
// 10 with what there is when the file holds less than the box declares.
S32 JP2_Decompress_GetUUID_Info_Num(JP2_Decomp* pHandle, U32* pu32Count);
S32 JP2_Decompress_GetUUID_Info_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Ids, U16* pu16Count,
                                     U8** ppu8Url, U32* pu32UrlLength);
S32 JP2_Decompress_GetIPTC_Num(JP2_Decomp* pHandle, U32* pu32Count);
S32 JP2_Decompress_GetIPTC_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Data, U32* pu32Length);
S32 JP2_Decompress_GetCOM_Num(JP2_Decomp* pHandle, U32* pu32Count);
S32 JP2_Decompress_GetCOM_Data(JP2_Decomp* pHandle, U32 u32Index, U16* pu16Registration, U8** ppu8Data,
                               U32* pu32Length);
