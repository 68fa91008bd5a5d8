// The decoder handle: Start, properties, precinct sizes, End.
#include "image_codecs/jp2_decomp.h"

#include "image_codecs/jp2_band.h"
#include "image_codecs/jp2_format.h"
#include "image_codecs/jp2_tile.h"

#include <cstring>

namespace {

// Returns a non-zero code from the enclosing function, so it fits only functions returning S32. It
// releases nothing itself: whatever the caller has acquired by then must already have an owner.
// The do/while wrapper makes it one statement, which the unbraced if/else in decompNew relies on.
#define JP2_TRY(expr)                                                                                          \
    do {                                                                                                       \
        S32 s32Try_ = (expr);                                                                                  \
        if (s32Try_ != 0)                                                                                      \
            return s32Try_;                                                                                    \
    } while (0)

// Byte offsets from the start of the handle's block. The handle sits at offset 0 and so has no
// field; u64Total is the size to allocate.
struct LAYOUT {
    U64 u64Output, u64Totals, u64Order, u64Writer, u64Scale, u64Total;
};

// The one place that fixes the block's layout. JP2_Memory_Decomp_Initial_Size takes the allocation
// size from it and setInitialMemory the addresses, so a record added here is both paid for and
// placed. Each offset is the previous offset plus the aligned size of the record there.
LAYOUT layoutFor(U16 u16Components)
{
    LAYOUT l{};
    l.u64Output = JP2_Memory_Align(sizeof(JP2_Decomp));
    l.u64Totals = l.u64Output + JP2_Memory_Align(sizeof(JP2_Output));
    // The totals and the order array grow with the component count, which is why decompNew must
    // find that count before it can allocate the handle.
    l.u64Order = l.u64Totals + JP2_Memory_Align((U64)u16Components * sizeof(JP2_Component_Totals));
    l.u64Writer = l.u64Order + JP2_Memory_Align((U64)u16Components * sizeof(U16));
    l.u64Scale = l.u64Writer + JP2_Memory_Align(sizeof(JP2_Line_Writer));
    l.u64Total = l.u64Scale + JP2_Memory_Align(sizeof(JP2_Scale));
    return l;
}

// Lays the zeroed first block out and makes it a live handle.
JP2_Decomp* setInitialMemory(U8* pu8Block, U16 u16Components)
{
    const LAYOUT l = layoutFor(u16Components);
    // Fields not assigned below start as null or 0, among them the cancel callback, the write
    // callback and the output component index.
    memset(pu8Block, 0, (size_t)l.u64Total);
    auto* pHandle = reinterpret_cast<JP2_Decomp*>(pu8Block);
    pHandle->pOutput = reinterpret_cast<JP2_Output*>(pu8Block + l.u64Output);
    pHandle->pOutput->u16Components = u16Components;
    pHandle->pOutput->pTotals = reinterpret_cast<JP2_Component_Totals*>(pu8Block + l.u64Totals);
    pHandle->pOutput->pu16Order = reinterpret_cast<U16*>(pu8Block + l.u64Order);
    // Start with the identity order: output component c is codestream component c.
    for (U16 c = 0; c < u16Components; ++c)
        pHandle->pOutput->pu16Order[c] = c;
    pHandle->pLineWriter = reinterpret_cast<JP2_Line_Writer*>(pu8Block + l.u64Writer);
    pHandle->pScale = reinterpret_cast<JP2_Scale*>(pu8Block + l.u64Scale);
    *pHandle->pScale = JP2_Scale{1, 1, 1, 1, nullptr, nullptr};
    JP2_File_Meta_Data_Init(&pHandle->file.xml, 0);
    JP2_File_Meta_Data_Init(&pHandle->file.ip, 0);
    JP2_File_Meta_Data_Init(&pHandle->file.uuid, 1);
    JP2_File_Meta_Data_Init(&pHandle->file.uinf, 0);
    JP2_File_CSpec_Init(&pHandle->file.cspec);
    // The magic goes in once the internal pointers are set, since from here on the handle passes
    // the check made by the public calls.
    pHandle->u32Magic = JP2_MAGIC;
    return pHandle;
}

// Builds the handle over reader objects made by the caller. On failure it frees its own block,
// leaves *ppHandle alone and does not touch pCache, pSource or pBits, which Start then deletes
// itself.
S32 decompNew(JP2_Decomp** ppHandle, JP2_Cache* pCache, JP2_Read_Data* pSource, JP2_Read_Bits* pBits,
              JP2_Memory* pMemory)
{
    U16 u16Components = 0;
    // A result of 1 means the count came from the file's boxes, and it is range-checked here. With
    // any other result the codestream is asked instead, and that call's own return code decides.
    if (JP2_File_Get_Number_Components(pCache, &u16Components) != 1)
        JP2_TRY(JP2_Codestream_Get_Number_Components(pCache, &u16Components));
    else if (u16Components < 1 || u16Components > JP2_MAX_COMPONENTS)
        return -6;
    auto* pu8Block = static_cast<U8*>(JP2_Memory_Alloc(pMemory, JP2_Memory_Decomp_Initial_Size(u16Components)));
    if (pu8Block == nullptr)
        return -1;
    JP2_Decomp* pHandle = setInitialMemory(pu8Block, u16Components);
    pHandle->pMemory = pMemory;
    pHandle->pSource = pSource;
    pHandle->pCache = pCache;
    pHandle->pBits = pBits;
    S32 s32Result = JP2_Image_New(&pHandle->pImage, pMemory, u16Components);
    if (s32Result != 0) {
        // Cleared before the free, as in End, so the block stops counting as a handle.
        pHandle->u32Magic = 0;
        // pu8Block and pHandle are the same address, so this also frees the output state, order
        // array, line writer and scale record.
        JP2_Memory_Free(pMemory, &pu8Block);
        return s32Result;
    }
    *ppHandle = pHandle;
    return 0;
}

// The codestream component of an output component.
U16 codestreamComponent(const JP2_Decomp* pHandle, S16 s16Component)
{
    // The index is used unchecked: callers first make sure it lies in 0 to u16Csiz - 1.
    return pHandle->pOutput->pu16Order[s16Component];
}

// The colour space code, plus 1 with a palette.
U32 reportedColourSpace(const JP2_Decomp* pHandle)
{
    // For example 20 is reported as 21 once a palette exists. SetProp compares against this value
    // too, so both calls agree on the current code.
    return pHandle->pOutput->u32ColourSpace + (pHandle->file.pPalette != nullptr ? 1 : 0);
}

// Division rounding up: ceilOver(5, 2) is (5 + 2 - 1) / 2 = 3. The sum is formed in 64 bits so
// that a value near 2^32 does not wrap. f must not be 0.
U32 ceilOver(U32 a, U32 f)
{
    return (U32)(((U64)a + f - 1) / f);
}

// The output sizes and origins of every component and tile-component for a
// reduction by f or an enlargement by E (1 and 1: the full size); -40 when
// a component would be empty.
S32 setScale(JP2_Decomp* pHandle, U32 f, U32 E)
{
    JP2_Image* pImage = pHandle->pImage;
    JP2_Component_Totals* pTotals = pHandle->pOutput->pTotals;
    // The first loop only tests. All components are checked before anything is written, so a -40
    // leaves the sizes and the scale of the earlier setting intact.
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        const U32 XR = pImage->pu8XRsiz[c], YR = pImage->pu8YRsiz[c];
        const U32 x0 = ceilOver(pImage->u32XOsiz, XR), x1 = ceilOver(pImage->u32Xsiz, XR);
        const U32 y0 = ceilOver(pImage->u32YOsiz, YR), y1 = ceilOver(pImage->u32Ysiz, YR);
        // Both edges are rounded up separately, so a narrow component can vanish: edges 5 and 6
        // with f = 4 both become 2, leaving width 0. The enlargement plays no part, as it cannot
        // make an empty size non-empty.
        if (ceilOver(x1, f) <= ceilOver(x0, f) || ceilOver(y1, f) <= ceilOver(y0, f))
            return -40;
    }
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        const U32 XR = pImage->pu8XRsiz[c], YR = pImage->pu8YRsiz[c];
        const U32 x0 = ceilOver(pImage->u32XOsiz, XR), x1 = ceilOver(pImage->u32Xsiz, XR);
        const U32 y0 = ceilOver(pImage->u32YOsiz, YR), y1 = ceilOver(pImage->u32Ysiz, YR);
        // Edges are reduced first and the difference is then enlarged. With edges 3 and 10, f = 2
        // and E = 1 give width 5 - 2 = 3 at origin 2; f = 1 and E = 4 give width 28 at origin 12.
        // The source is the image's own size, not the previous totals, so repeated calls do not
        // accumulate.
        pTotals[c] = JP2_Component_Totals{(ceilOver(x1, f) - ceilOver(x0, f)) * E,
                                          (ceilOver(y1, f) - ceilOver(y0, f)) * E, ceilOver(x0, f) * E,
                                          ceilOver(y0, f) * E};
    }
    // The tile-components follow the same rule from their own edges. Tiles without a component
    // array are passed over.
    for (S32 t = 0; pImage->pTiles != nullptr && t < pImage->s32Tiles; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        for (U32 c = 0; pTile->pComponents != nullptr && c < pImage->u16Csiz; ++c) {
            JP2_Component* p = &pTile->pComponents[c];
            p->u32OutX0 = ceilOver(p->u32X0, f);
            p->u32OutY0 = ceilOver(p->u32Y0, f);
            // The reduced size is kept beside the output size because the two part below: a width
            // of 8 with E = 2 stays 8 as reduced width and becomes 16 as output width.
            p->u32OutputWidth = p->u32ReducedWidth = ceilOver(p->u32X1, f) - p->u32OutX0;
            p->u32OutputHeight = p->u32ReducedHeight = ceilOver(p->u32Y1, f) - p->u32OutY0;
            // The origins may be enlarged only now, since the widths and heights above were
            // computed from their reduced values.
            p->u32OutX0 *= E;
            p->u32OutY0 *= E;
            p->u32OutputWidth *= E;
            p->u32OutputHeight *= E;
        }
    }
    *pHandle->pScale = JP2_Scale{f == 1 && E == 1 ? 1u : 0u, f, E, f, nullptr, nullptr};
    return 0;
}

// Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, while 6 & 5 is 4. Zero
// would pass that test and is excluded separately.
bool isPowerOfTwo(JP2_Prop_Value v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// The output stage's block: asked for once the headers are known, zeroed.
S32 setMainMemory(JP2_Decomp* pHandle)
{
    U64 u64Size = 0, u64Used = 0;
    JP2_TRY(JP2_Format_Decomp_Get_Main_Requirements(pHandle, &u64Size));
    // The size depends on the parsed headers, so this runs as the last step of Start. From the Set
    // call on, the block belongs to the output stage, and End gives it back through
    // JP2_Format_Decomp_Free_Main_Memory.
    void* pvBlock = JP2_Memory_Alloc(pHandle->pMemory, u64Size);
    if (pvBlock == nullptr)
        return -1;
    memset(pvBlock, 0, (size_t)u64Size);
    return JP2_Format_Decomp_Set_Main_Memory(pHandle, pvBlock, &u64Used);
}

} // namespace

U64 JP2_Memory_Decomp_Initial_Size(U16 u16Components)
{
    return layoutFor(u16Components).u64Total;
}

// Tests for null and for the magic number; no time limit is examined here. The pointer is read
// through, so it must be null or point to readable memory.
S32 JP2_Decomp_Check_Handle_and_Timeout(const JP2_Decomp* pHandle)
{
    return pHandle != nullptr && pHandle->u32Magic == JP2_MAGIC ? 0 : -4;
}

S16 JP2_Decomp_Get_Output_Component_Index(const JP2_Decomp* pHandle)
{
    return pHandle->s16OutputComponent;
}

void JP2_Decomp_Set_Output_Component_Index(JP2_Decomp* pHandle, S16 s16Component)
{
    pHandle->s16OutputComponent = s16Component;
}

// Builds the memory object, source, cache, bit reader and handle in that order, each needing the
// ones before it, then parses up to the end of the main header. Until the handle exists a failure
// is undone object by object; afterwards End does it, because the handle then owns them all.
S32 JP2_Decompress_Start(JP2_Decomp** ppHandle, JP2_Callback_Malloc pfAlloc, void* pvAllocParam,
                         JP2_Callback_Free pfFree, void* pvFreeParam, JP2_Callback_Read pfRead, void* pvReadParam)
{
    // These two argument checks come before *ppHandle is cleared, so after -5 or -30 the caller's
    // variable still has its old value.
    if (ppHandle == nullptr)
        return -5;
    if (pfRead == nullptr)
        return -30;
    *ppHandle = nullptr;
    // The two callbacks are defaulted independently, so a caller with its own allocator must pass
    // the matching free as well. The parameter is dropped with the callback because it was meant
    // for the caller's function.
    if (pfAlloc == nullptr) {
        pfAlloc = JP2_Memory_Default_Malloc;
        pvAllocParam = nullptr;
    }
    if (pfFree == nullptr) {
        pfFree = JP2_Memory_Default_Free;
        pvFreeParam = nullptr;
    }
    JP2_Memory* pMemory = nullptr;
    // An early return is fine here, as nothing else has been acquired yet.
    JP2_TRY(JP2_Memory_New(&pMemory, pfAlloc, pvAllocParam, pfFree, pvFreeParam));
    JP2_Read_Data* pSource = nullptr;
    JP2_Cache* pCache = nullptr;
    JP2_Read_Bits* pBits = nullptr;
    JP2_Decomp* pHandle = nullptr;
    // From here errors are collected in s32Result instead of returned: each later step runs only
    // while it is 0, so the first error is the one reported.
    S32 s32Result = JP2_Read_Data_New(&pSource, pMemory, pfRead, pvReadParam);
    if (s32Result == 0)
        s32Result = JP2_Cache_New(&pCache, pMemory, pSource, JP2_CACHE_STYLE_MEMORY, JP2_CACHE_BLOCK_BYTES);
    if (s32Result == 0)
        s32Result = JP2_Read_Bits_New(&pBits, pMemory, pCache);
    if (s32Result == 0)
        s32Result = decompNew(&pHandle, pCache, pSource, pBits, pMemory);
    // Undo in reverse order of creation, with the memory object last because the others were
    // allocated through it. Objects that were not reached are still null.
    if (s32Result != 0) {
        JP2_Read_Bits_Delete(&pBits, pMemory);
        JP2_Cache_Delete(&pCache);
        JP2_Read_Data_Delete(&pSource, pMemory);
        JP2_Memory_Delete(&pMemory);
        return s32Result;
    }
    *ppHandle = pHandle;
    JP2_Image* pImage = pHandle->pImage;
    U64 u64Position = 0;
    // u64Position carries the read position from step to step: this call leaves it at the
    // codestream, and the main header parser starts there and moves it on.
    s32Result = JP2_Decomp_Read_To_Codestream_Box(pHandle, &u64Position);
    if (s32Result == 0)
        s32Result = JP2_Codestream_Read_Main_Header(pImage, pCache, pMemory, &u64Position, pHandle->pOutput->pTotals,
                                                    &pHandle->pOutput->u8Mct, &pHandle->comments);
    if (s32Result == 0) {
        // After the main header the position is that of the first tile-part, kept for the later
        // decode.
        pHandle->u64FirstTilePart = u64Position;
        // A raw codestream (or a file without a colour specification) is
        // RGB when it uses the component transform, else greyscale.
        if (pImage->u8Jp2 == 0 || pHandle->file.cspec.u32Count == 0)
            pHandle->pOutput->u32ColourSpace = pHandle->pOutput->u8Mct ? 20 : 10;
        // The count in the parsed main header now replaces the one used to size the block.
        pHandle->pOutput->u16Components = pImage->u16Csiz;
        s32Result = JP2_File_Build_Component_Map(pHandle);
    }
    if (s32Result == 0) {
        s32Result = setMainMemory(pHandle);
        if (s32Result == 0)
            return 0;
    }
    // End releases the readers and the memory object along with the handle, so the single deletes
    // above must not be repeated. Its own result is dropped in favour of the error that led here.
    JP2_Decompress_End(pHandle);
    *ppHandle = nullptr;
    return s32Result;
}

// Takes the decoder down from the inside out: parsed data, output stage, tile buffers, image,
// readers, the handle's block and finally the memory object that served all those frees.
S32 JP2_Decompress_End(JP2_Decomp* pHandle)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    pHandle->u32Magic = 0;
    // Copied out because the handle's block is freed before the memory object is deleted.
    JP2_Memory* pMemory = pHandle->pMemory;
    JP2_TRY(JP2_Packed_Headers_Delete(&pHandle->comments, pMemory));
    JP2_TRY(JP2_File_Free(pHandle));
    JP2_TRY(JP2_Format_Decomp_Free_Main_Memory(pHandle));
    JP2_Image* pImage = pHandle->pImage;
    // The per-tile buffers must go before JP2_Image_Delete, since reaching them takes the image's
    // tile array and tile count.
    for (S32 t = 0; pImage != nullptr && pImage->pTiles != nullptr && t < pImage->s32Tiles; ++t) {
        JP2_TRY(JP2_Band_Buffers_Delete_for_Tile(pImage, pMemory, t));
        JP2_TRY(JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->pTiles, pMemory, pImage, t));
    }
    JP2_TRY(JP2_Image_Delete(&pHandle->pImage, pMemory));
    // Reverse of the order in Start: the bit reader works over the cache, and the cache over the
    // source.
    JP2_TRY(JP2_Read_Bits_Delete(&pHandle->pBits, pMemory));
    JP2_TRY(JP2_Cache_Delete(&pHandle->pCache));
    JP2_TRY(JP2_Read_Data_Delete(&pHandle->pSource, pMemory));
    // The handle is the start of its block, so this one free covers the records setInitialMemory
    // placed behind it. pHandle is dangling afterwards.
    void* pvBlock = pHandle;
    JP2_TRY(JP2_Memory_Free(pMemory, &pvBlock));
    return JP2_Memory_Delete(&pMemory);
}

// Answers in stages: image-wide properties first, which ignore tile and component, then the cancel
// pair, then those that need a valid component and tile. The value is zeroed after the null check,
// so later errors leave 0 in it.
S32 JP2_Decompress_GetProp(JP2_Decomp* pHandle, S32 s32Prop, JP2_Prop_Value* pValue, S32 s32Tile, S16 s16Component)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (pValue == nullptr)
        return -5;
    *pValue = 0;
    const JP2_Image* pImage = pHandle->pImage;
    switch (s32Prop) {
    case JP2_PROP_COMPONENTS: *pValue = pImage->u16Csiz; return 0;
    case JP2_PROP_TILE_WIDTH: *pValue = pImage->u32XTsiz; return 0;
    case JP2_PROP_TILE_HEIGHT: *pValue = pImage->u32YTsiz; return 0;
    case JP2_PROP_TILES: *pValue = (JP2_Prop_Value)pImage->s32Tiles; return 0;
    case JP2_PROP_IS_JP2: *pValue = pImage->u8Jp2; return 0;
    case JP2_PROP_XSIZ: *pValue = pImage->u32Xsiz; return 0;
    case JP2_PROP_YSIZ: *pValue = pImage->u32Ysiz; return 0;
    case JP2_PROP_XOSIZ: *pValue = pImage->u32XOsiz; return 0;
    case JP2_PROP_YOSIZ: *pValue = pImage->u32YOsiz; return 0;
    case JP2_PROP_XTOSIZ: *pValue = pImage->u32XTOsiz; return 0;
    case JP2_PROP_YTOSIZ: *pValue = pImage->u32YTOsiz; return 0;
    case JP2_PROP_PATH32: *pValue = pImage->u32Path32; return 0;
    case JP2_PROP_COLOUR_SPACE: *pValue = reportedColourSpace(pHandle); return 0;
    case JP2_PROP_BYTE_ORDER: *pValue = pHandle->pOutput->u32ByteOrder; return 0;
    case JP2_PROP_WRITE_CALLBACK: *pValue = (JP2_Prop_Value)pHandle->pLineWriter->pfWrite; return 0;
    case JP2_PROP_WRITE_PARAM: *pValue = (JP2_Prop_Value)pHandle->pLineWriter->pvParam; return 0;
    // REDUCE, ENLARGE and READ_CACHE can be set but not read back.
    case JP2_PROP_REDUCE:
    case JP2_PROP_ENLARGE:
    case JP2_PROP_READ_CACHE:
    case 76:
        return -9;
    case 40: case 41: case 42: case 43: case 63: case 64: case 65:
        return -26;
    default:
        break;
    }
    // These describe a component of the whole image, so the caller's tile number is not looked at.
    // Tile 0 is used in its place and must still have its component array, otherwise the result is
    // -4.
    const bool bTileIgnored = s32Prop == JP2_PROP_WIDTH || s32Prop == JP2_PROP_HEIGHT ||
                              s32Prop == JP2_PROP_BIT_DEPTH || s32Prop == JP2_PROP_SIGNED;
    const bool bTileProp = s32Prop >= 60 && s32Prop <= 62;
    const bool bComponentProp = s32Prop >= 70 && s32Prop <= 75;
    if (s32Prop == JP2_PROP_CANCEL_CALLBACK) {
        *pValue = (JP2_Prop_Value)pHandle->pfCancel;
        return 0;
    }
    if (s32Prop == JP2_PROP_CANCEL_PARAM) {
        *pValue = pHandle->cancelParam;
        return 0;
    }
    if (!bTileIgnored && !bTileProp && !bComponentProp)
        return -9;
    // The component is checked before the tile, so when both are out of range the answer is -7.
    // Ids 60 to 62 go through this check too, although their values depend on the tile alone.
    if (s16Component < 0 || s16Component >= (S32)pImage->u16Csiz)
        return -7;
    if (bTileIgnored)
        s32Tile = 0;
    if (s32Tile < 0 || s32Tile >= pImage->s32Tiles)
        return -16;
    const JP2_Tile* pTile = pImage->pTiles == nullptr ? nullptr : &pImage->pTiles[s32Tile];
    if (pTile == nullptr || pTile->pComponents == nullptr)
        return -4;
    // The caller counts output components; the arrays below are indexed by codestream component.
    // The lookup has to follow the range check.
    const U16 c = codestreamComponent(pHandle, s16Component);
    const JP2_Component* pComponent = &pTile->pComponents[c];
    // The sign of the stored precision carries the signedness: -12 means 12 bits, signed.
    const S8 s8Precision = pImage->ps8Precision[c];
    switch (s32Prop) {
    case JP2_PROP_WIDTH: *pValue = pHandle->pOutput->pTotals[c].u32Width; break;
    case JP2_PROP_HEIGHT: *pValue = pHandle->pOutput->pTotals[c].u32Height; break;
    case JP2_PROP_BIT_DEPTH: *pValue = (JP2_Prop_Value)(s8Precision < 0 ? -s8Precision : s8Precision); break;
    case JP2_PROP_SIGNED: *pValue = s8Precision < 0 ? 1 : 0; break;
    // Bit 0 is the SOP flag and bit 1 the EPH flag, so a tile with both gives 3.
    case JP2_PROP_SOP_EPH: *pValue = pTile->u8Sop + 2u * pTile->u8Eph; break;
    case JP2_PROP_PROGRESSION: *pValue = pTile->u8Order; break;
    case JP2_PROP_LAYERS: *pValue = pTile->u16Layers; break;
    case JP2_PROP_GUARD_BITS: *pValue = pComponent->u8GuardBits; break;
    case JP2_PROP_REVERSIBLE: *pValue = pComponent->u8Transform == 1 ? 1 : 0; break;
    case JP2_PROP_LEVELS: *pValue = pComponent->u8Levels; break;
    // The component holds the exponent: 6 is reported as 64.
    case JP2_PROP_CODE_BLOCK_WIDTH: *pValue = (JP2_Prop_Value)1 << pComponent->u8Xcb; break;
    case JP2_PROP_CODE_BLOCK_HEIGHT: *pValue = (JP2_Prop_Value)1 << pComponent->u8Ycb; break;
    case JP2_PROP_CODE_BLOCK_STYLE: {
        U32 u32Style = 0;
        // Packs six flag bytes into one number, byte b into bit b: with bytes 0 and 3 set the
        // result is 1 + 8 = 9.
        for (U32 b = 0; b < 6; ++b)
            u32Style |= (U32)pComponent->au8Style[b] << b;
        *pValue = u32Style;
        break;
    }
    default: return -9;
    }
    return 0;
}

// Errors separate the cases: -8 for a value that is not acceptable, -22 for properties that can be
// read but not set, -26 and -9 for ids refused outright.
S32 JP2_Decompress_SetProp(JP2_Decomp* pHandle, S32 s32Prop, JP2_Prop_Value value)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    switch (s32Prop) {
    case JP2_PROP_PATH32:
        pHandle->pImage->u32Path32 = value != 0 ? 1 : 0;
        return 0;
    case JP2_PROP_COLOUR_SPACE:
        // The colour space cannot be changed; setting the current value is accepted as a no-op.
        // When 21 is reported, 21 returns 0, 20 returns -14 and 22 returns -8.
        if (value == reportedColourSpace(pHandle))
            return 0;
        return value == 10 || value == 20 || value == 30 || value == 40 || value == 50 || value == 60 ? -14 : -8;
    case JP2_PROP_BYTE_ORDER:
        // The value is unsigned, so a negative number cast by the caller is refused here as well.
        if (value > 1)
            return -8;
        pHandle->pOutput->u32ByteOrder = (U32)value;
        return 0;
    case JP2_PROP_REDUCE:
        // 0x80000000 is the largest power of two a U32 holds, so the cast below loses nothing.
        if (!isPowerOfTwo(value) || value > 0x80000000u)
            return -8;
        // Reduction and enlargement replace one another: each call passes 1 for the other factor,
        // so setting one cancels an earlier setting of the other.
        return setScale(pHandle, (U32)value, 1);
    case JP2_PROP_ENLARGE:
        if (!isPowerOfTwo(value))
            return -8;
        // Valid in form but too large: 64 gives -40, whereas 48 has already failed with -8.
        if (value > 32)
            return -40;
        return setScale(pHandle, 1, (U32)value);
    case JP2_PROP_READ_CACHE: {
        const U8 u8Style = value != 0 ? JP2_CACHE_STYLE_MEMORY : JP2_CACHE_STYLE_NONE;
        // Asking for the style in use keeps the present cache and what it holds.
        if (u8Style == JP2_Cache_Get_Style(pHandle->pCache))
            return 0;
        JP2_Cache* pCache = nullptr;
        JP2_Read_Bits* pBits = nullptr;
        // The new cache and bit reader are complete before the old pair is touched, so a failure
        // to build them leaves the handle with a working pair. The bit reader is replaced too
        // because it is bound to its cache.
        JP2_TRY(JP2_Cache_New(&pCache, pHandle->pMemory, pHandle->pSource, u8Style, JP2_CACHE_BLOCK_BYTES));
        S32 s32Result = JP2_Read_Bits_New(&pBits, pHandle->pMemory, pCache);
        if (s32Result != 0) {
            JP2_Cache_Delete(&pCache);
            return s32Result;
        }
        JP2_TRY(JP2_Read_Bits_Delete(&pHandle->pBits, pHandle->pMemory));
        JP2_TRY(JP2_Cache_Delete(&pHandle->pCache));
        pHandle->pCache = pCache;
        pHandle->pBits = pBits;
        return 0;
    }
    case JP2_PROP_WRITE_CALLBACK:
        pHandle->pLineWriter->pfWrite = (JP2_Callback_Write)value;
        return 0;
    case JP2_PROP_WRITE_PARAM:
        pHandle->pLineWriter->pvParam = (void*)value;
        return 0;
    case JP2_PROP_CANCEL_CALLBACK:
        pHandle->pfCancel = (JP2_Callback_Cancel)value;
        return 0;
    case JP2_PROP_CANCEL_PARAM:
        pHandle->cancelParam = value;
        return 0;
    case JP2_PROP_TILES:
    case 63:
    case 64:
        return -9;
    case 40: case 41: case 42: case 43: case 65:
        return -26;
    default:
        break;
    }
    // TILES falls in the first range but was answered with -9 above, so it does not get here. Id
    // 76 does, and gives -22.
    if ((s32Prop >= 1 && s32Prop <= 15) || (s32Prop >= 60 && s32Prop <= 62) || (s32Prop >= 70 && s32Prop <= 76))
        return -22;
    return -9;
}

// Both outputs are written on success only. The checks run in the same order as in GetProp:
// component, tile, then the resolution.
S32 JP2_Decompress_GetPrecinct(JP2_Decomp* pHandle, U32* pu32Width, U32* pu32Height, S32 s32Tile, S16 s16Component,
                               S32 s32Resolution)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (pu32Width == nullptr || pu32Height == nullptr)
        return -5;
    const JP2_Image* pImage = pHandle->pImage;
    if (s16Component < 0 || s16Component >= (S32)pImage->u16Csiz)
        return -7;
    if (s32Tile < 0 || s32Tile >= pImage->s32Tiles)
        return -16;
    const JP2_Tile* pTile = pImage->pTiles == nullptr ? nullptr : &pImage->pTiles[s32Tile];
    if (pTile == nullptr || pTile->pComponents == nullptr)
        return -4;
    const JP2_Component* pComponent = &pTile->pComponents[codestreamComponent(pHandle, s16Component)];
    // A component with n decomposition levels has n + 1 resolutions, so u8Levels itself is a valid
    // index: 5 levels allow 0 to 5.
    if (s32Resolution < 0 || s32Resolution > pComponent->u8Levels)
        return -17;
    // The nibbles go out as stored, width in the low one: 0x98 gives width 8 and height 9. In JPEG
    // 2000 these are exponents of two, here 256 by 512.
    const U8 u8 = pComponent->au8Precincts[s32Resolution];
    *pu32Width = u8 & 0x0F;
    *pu32Height = u8 >> 4;
    return 0;
}
