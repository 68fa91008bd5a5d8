// The JP2 box reader, the metadata lists and getters, the component map.
#include "image_codecs/jp2_file.h"

#include "image_codecs/jp2_decomp.h"

#include <cstring>

namespace {

// Leaves the enclosing function with any non-zero result, positive codes included. Nothing after
// it runs in that case, so code that has something to give back first, such as readColr with its
// profile, tests the result itself.
#define JP2_TRY(expr)                                                                                          \
    do {                                                                                                       \
        S32 s32Try_ = (expr);                                                                                  \
        if (s32Try_ != 0)                                                                                      \
            return s32Try_;                                                                                    \
    } while (0)

// Packs the first character into the top byte, so the value compares equal to a big-endian 32-bit
// read of the type field: 'j', 'p', '2', 'h' gives 0x6A703268. The step through U8 keeps a
// negative char from spreading its sign over the other bytes.
constexpr U32 box(char a, char b, char c, char d)
{
    return ((U32)(U8)a << 24) | ((U32)(U8)b << 16) | ((U32)(U8)c << 8) | (U32)(U8)d;
}

// Types are four characters long, so the blank at the end of 'xml ', 'res ' and 'jp2 ' counts in
// the comparison.
constexpr U32 BOX_FTYP = box('f', 't', 'y', 'p'), BOX_JP2H = box('j', 'p', '2', 'h'),
              BOX_IHDR = box('i', 'h', 'd', 'r'), BOX_COLR = box('c', 'o', 'l', 'r'),
              BOX_PCLR = box('p', 'c', 'l', 'r'), BOX_CMAP = box('c', 'm', 'a', 'p'),
              BOX_CDEF = box('c', 'd', 'e', 'f'), BOX_RES = box('r', 'e', 's', ' '),
              BOX_RESC = box('r', 'e', 's', 'c'), BOX_RESD = box('r', 'e', 's', 'd'),
              BOX_JP2C = box('j', 'p', '2', 'c'), BOX_XML = box('x', 'm', 'l', ' '),
              BOX_JP2I = box('j', 'p', '2', 'i'), BOX_UUID = box('u', 'u', 'i', 'd'),
              BOX_UINF = box('u', 'i', 'n', 'f'), BRAND_JP2 = box('j', 'p', '2', ' '),
              BRAND_JPX = box('j', 'p', 'x', ' ');

// Compared whole with the ids kept in the UUID list. A uuid box carrying this id is what iptcIndex
// counts as an IPTC box.
constexpr U8 IPTC_ID[16] = {0x33, 0xC7, 0xA4, 0xD2, 0xB8, 0x1D, 0x47, 0x23,
                            0xA0, 0xBA, 0xF1, 0xA3, 0xE0, 0x97, 0xAD, 0x38};

// A position and length normalised so that both header forms are handled alike: contents begin at
// u64Offset + 8 and the next box at u64Offset + u64Length. The second sum means nothing when the
// length is 0, so walkers test for that first.
struct BOX {
    U64 u64Offset; // where the (possibly moved) header begins: contents at + 8
    U64 u64Length; // 0: to the end of the data
    U32 u32Type;
};

// The box header at u64Pos.
S32 readBox(JP2_Cache* pCache, U64 u64Pos, BOX* pBox)
{
    U32 u32L = 0, u32T = 0;
    // A failed read of either word is passed on as the cache's own code.
    // JP2_File_Read_Additional_Boxes relies on that to take it for the end of the data.
    JP2_TRY(JP2_Cache_Read_ULong(pCache, u64Pos, &u32L));
    JP2_TRY(JP2_Cache_Read_ULong(pCache, u64Pos + 4, &u32T));
    pBox->u32Type = u32T;
    pBox->u64Offset = u64Pos;
    pBox->u64Length = u32L;
    // Length 1 announces a 64-bit length in the eight bytes after the type.
    if (u32L == 1) {
        U32 u32High = 0, u32Low = 0;
        JP2_TRY(JP2_Cache_Read_ULong(pCache, u64Pos + 8, &u32High));
        JP2_TRY(JP2_Cache_Read_ULong(pCache, u64Pos + 12, &u32Low));
        // Lengths that need more than 32 bits are refused with their own code, -35, which the scan
        // for additional boxes tells apart from a plain end of data.
        if (u32High != 0)
            return -35;
        // The long header alone takes 16 bytes, so a smaller length would place the next box
        // inside this one.
        if (u32Low < 16)
            return -50;
        // Moves the header forward by the eight extra bytes and shortens the length to match. A
        // long header at 100 with length 1000 becomes offset 108 and length 992: contents at 116,
        // next box still at 1100.
        pBox->u64Offset = u64Pos + 8;
        pBox->u64Length = (U64)u32Low - 8;
    } else if (u32L != 0 && u32L < 8) {
        // Lengths 2 to 7 cannot cover the header. Length 0 passes, because whether a box may run
        // to the end of the data depends on its type and is left to the caller.
        return -50;
    }
    return 0;
}

U64 contents(const BOX& b)
{
    return b.u64Offset + 8;
}

// Returns 1 for a JP2 or JPX brand and 0 for everything else, read failures included, so a caller
// cannot tell a damaged start from another format. *pu64After is counted from u64Start, not from
// the start of the data, and is already written when the brand then fails to match.
S32 readSignatureAndBrand(JP2_Cache* pCache, U64 u64Start, U64* pu64After)
{
    static const U8 au8Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    U8 au8[12];
    U32 u32Count = 0;
    // A read may succeed and still deliver fewer bytes, hence the test of the count before the
    // comparison.
    if (JP2_Cache_Read(pCache, u64Start, 12, &u32Count, au8) != 0 || u32Count != 12 ||
        memcmp(au8, au8Signature, 12) != 0)
        return 0;
    U32 u32L = 0, u32T = 0, u32Brand = 0;
    // 20 bytes is the smallest useful file type box: header 8, brand 4, minor version 4 and one
    // compatibility entry 4.
    if (JP2_Cache_Read_ULong(pCache, u64Start + 12, &u32L) != 0 || u32L < 20 ||
        JP2_Cache_Read_ULong(pCache, u64Start + 16, &u32T) != 0 || u32T != BOX_FTYP ||
        JP2_Cache_Read_ULong(pCache, u64Start + 20, &u32Brand) != 0)
        return 0;
    *pu64After = 12 + (U64)u32L;
    if (u32Brand == BRAND_JP2 || u32Brand == BRAND_JPX)
        return 1;
    // The main brand may be a foreign one as long as the compatibility list names a known one. The
    // list starts 16 bytes into the box, at 12 + 16 = 28; with a box length of 20 the loop looks
    // at exactly one entry, 28 to 31.
    for (U64 p = u64Start + 28; p + 4 <= u64Start + 12 + u32L; p += 4) {
        U32 u32 = 0;
        if (JP2_Cache_Read_ULong(pCache, p, &u32) != 0)
            return 0;
        if (u32 == BRAND_JP2 || u32 == BRAND_JPX)
            return 1;
    }
    return 0;
}

// Works on the codes readColr assigns, not on the enumerated values of the file: 10 is greyscale
// and also the fallback for unknown spaces, 50 is CMYK. Code 40 takes its count from the profile
// in JP2_File_Colour_Channels and gets here just when no entry is current.
U32 channelsOfCode(U32 u32Code)
{
    switch (u32Code) {
    case 10: return 1;
    case 50: return 4;
    default: return 3;
    }
}

// --- header sub-boxes ---

S32 readColr(JP2_Decomp* pHandle, const BOX& b)
{
    JP2_Cache* pCache = pHandle->pCache;
    const U64 c = contents(b);
    U8 u8Method = 0;
    JP2_CSpec e{};
    // Method, precedence and approximation take one byte each, so the enumerated value or the
    // profile starts at c + 3.
    JP2_TRY(JP2_Cache_Read_UChar(pCache, c, &u8Method));
    JP2_TRY(JP2_Cache_Read_UChar(pCache, c + 1, &e.u8Precedence));
    JP2_TRY(JP2_Cache_Read_UChar(pCache, c + 2, &e.u8Approximation));
    if (u8Method == 1) {
        U32 u32Enum = 0;
        JP2_TRY(JP2_Cache_Read_ULong(pCache, c + 3, &u32Enum));
        switch (u32Enum) {
        case 16: e.u32Code = 20; break;
        case 17: e.u32Code = 10; break;
        case 18: e.u32Code = 30; break;
        case 12: e.u32Code = 50; break;
        case 14: e.u32Code = 60; break;
        // An unknown enumerated space does not fail the file. It is entered as code 10, with fixed
        // values replacing the precedence and approximation just read.
        default:
            e.u32Code = 10;
            e.u8Precedence = 128;
            e.u8Approximation = 4;
            break;
        }
        // 43 is the box with all seven Lab parameters: header 8, the three bytes above, the
        // enumerated value 4 and 7 x 4 = 28. At any other length they are not read and
        // JP2_Decompress_GetLAB works out defaults.
        if (u32Enum == 14 && b.u64Length == 43) {
            for (U32 i = 0; i < 7; ++i) {
                U32 u32 = 0;
                JP2_TRY(JP2_Cache_Read_ULong(pCache, c + 7 + 4 * i, &u32));
                e.as32Lab[i] = (S32)u32;
            }
            e.u8LabInBox = 1;
        }
    } else if (u8Method == 2 || u8Method == 3) {
        // A profile box needs 8 + 3 = 11 bytes before its first profile byte; the test also keeps
        // the subtraction below from wrapping.
        if (b.u64Length <= 10)
            return -14;
        e.u32Code = 40;
        // A box of 571 bytes carries a profile of 560. readBox admits no length above 32 bits, so
        // the narrowing on the next line loses nothing.
        const U64 u64Profile = b.u64Length - 11;
        e.u32IccLength = (U32)u64Profile;
        if (u64Profile > 0) {
            // Twice the profile: the second half is GetICC's copy. Sized in
            // 64 bits; a size no block can hold is refused.
            e.pu8Icc = static_cast<U8*>(JP2_Memory_Alloc(pHandle->pMemory, u64Profile * 2));
            if (e.pu8Icc == nullptr)
                return -1;
            U32 u32Count = 0;
            S32 s32Result = JP2_Cache_Read(pCache, c + 3, (U32)u64Profile, &u32Count, e.pu8Icc);
            // A profile cut short is an error here, not a shorter profile.
            if (s32Result == 0 && u32Count != u64Profile)
                s32Result = -50;
            if (s32Result != 0) {
                // The entry is not in the list yet, so JP2_File_CSpec_Free would never see this
                // block.
                JP2_Memory_Free(pHandle->pMemory, &e.pu8Icc);
                return s32Result;
            }
        }
    } else {
        // Any other method still yields an entry, with the precedence and approximation from the
        // box, so the list's numbering follows the colour boxes of the file.
        e.u32Code = 10;
    }
    // The result alone does not say who owns the profile: JP2_File_CSpec_Add can take the entry
    // and then return the error of the profile check. The count moves exactly when the entry was
    // stored, so it decides whether the profile is freed here.
    const U32 u32Before = pHandle->file.cspec.u32Count;
    S32 s32Result = JP2_File_CSpec_Add(pHandle, &pHandle->file.cspec, &e);
    if (pHandle->file.cspec.u32Count == u32Before) // not taken: the profile is still ours
        JP2_Memory_Free(pHandle->pMemory, &e.pu8Icc);
    return s32Result;
}

// The first palette box counts and later ones are skipped. The record, depths, signs, column
// pointers and entries share one block, so a single free of pPalette releases them all; the inner
// pointers must never be freed on their own.
S32 readPclr(JP2_Decomp* pHandle, const BOX& b)
{
    JP2_File* pFile = &pHandle->file;
    if (pFile->pPalette != nullptr)
        return 0;
    JP2_Cache* pCache = pHandle->pCache;
    const U64 c = contents(b);
    U16 u16Entries = 0;
    U8 u8Columns = 0;
    JP2_TRY(JP2_Cache_Read_UShort(pCache, c, &u16Entries));
    JP2_TRY(JP2_Cache_Read_UChar(pCache, c + 2, &u8Columns));
    U8 au8B[256];
    for (U32 j = 0; j < u8Columns; ++j) {
        if (JP2_Cache_Read_UChar(pCache, c + 3 + j, &au8B[j]) != 0)
            return -50;
        // The low seven bits hold the depth less one and the top bit the sign: 0x87 is a signed
        // column of 8 bits. Entries are held in U32, hence the limit of 32.
        if ((au8B[j] & 0x7F) + 1 > 32)
            return -35;
    }
    // Byte offsets of the parts within the block. Depths and signs are each rounded up to a
    // multiple of four, so 3 columns take 4 bytes and 5 take 8. The products are formed in 64
    // bits.
    const U64 u64Head = JP2_Memory_Align(sizeof(JP2_Palette));
    const U64 u64Depths = u64Head, u64Signs = u64Depths + ((u8Columns + 3u) & ~3u);
    const U64 u64Pointers = JP2_Memory_Align(u64Signs + ((u8Columns + 3u) & ~3u));
    const U64 u64Data = u64Pointers + JP2_Memory_Align((U64)u8Columns * sizeof(U32*));
    const U64 u64Total = u64Data + (U64)u8Columns * u16Entries * 4 + 4;
    auto* pu8 = static_cast<U8*>(JP2_Memory_Alloc(pHandle->pMemory, u64Total));
    if (pu8 == nullptr)
        return -1;
    // Entries not yet reached when a read fails further down stay zero instead of holding old
    // memory.
    memset(pu8, 0, (size_t)u64Total);
    auto* p = reinterpret_cast<JP2_Palette*>(pu8);
    p->u32Entries = u16Entries;
    p->u32Columns = u8Columns;
    p->pu8Depths = pu8 + u64Depths;
    p->pu8Signs = pu8 + u64Signs;
    p->ppu32Columns = reinterpret_cast<U32**>(pu8 + u64Pointers);
    for (U32 j = 0; j < u8Columns; ++j) {
        p->pu8Depths[j] = (U8)((au8B[j] & 0x7F) + 1);
        p->pu8Signs[j] = au8B[j] >> 7;
        // The box stores the palette entry by entry, memory holds it column by column: value i of
        // column j lies at j x entries + i.
        p->ppu32Columns[j] = reinterpret_cast<U32*>(pu8 + u64Data) + (U64)j * u16Entries;
    }
    // Attached before the entries are read, so that on a failure below JP2_File_Free still finds
    // the block.
    pFile->pPalette = p;
    U64 u64Pos = c + 3 + u8Columns;
    for (U32 i = 0; i < u16Entries; ++i) {
        for (U32 j = 0; j < u8Columns; ++j) {
            // Each value takes whole bytes, and each column its own number of them: 10 bits give
            // (10 + 7) / 8 = 2. The position therefore has to advance value by value.
            const U32 u32Bytes = (p->pu8Depths[j] + 7u) / 8u;
            U32 u32 = 0;
            S32 s32Result = 0;
            if (u32Bytes == 1) {
                U8 u8 = 0;
                s32Result = JP2_Cache_Read_UChar(pCache, u64Pos, &u8);
                u32 = u8;
            } else if (u32Bytes == 2) {
                U16 u16 = 0;
                s32Result = JP2_Cache_Read_UShort(pCache, u64Pos, &u16);
                u32 = u16;
            } else if (u32Bytes == 3) {
                U16 u16 = 0;
                U8 u8 = 0;
                s32Result = JP2_Cache_Read_UShort(pCache, u64Pos, &u16);
                if (s32Result == 0)
                    s32Result = JP2_Cache_Read_UChar(pCache, u64Pos + 2, &u8);
                // There is no 24-bit read, so the value is joined from its upper 16 and lower 8
                // bits.
                u32 = ((U32)u16 << 8) | u8;
            } else {
                s32Result = JP2_Cache_Read_ULong(pCache, u64Pos, &u32);
            }
            if (s32Result != 0)
                return -50;
            p->ppu32Columns[j][i] = u32;
            u64Pos += u32Bytes;
        }
    }
    return 0;
}

// Takes the first component mapping box: four bytes per channel, namely component, mapping type
// and palette column. The number of entries follows from the box length alone.
S32 readCmap(JP2_Decomp* pHandle, const BOX& b)
{
    JP2_File* pFile = &pHandle->file;
    if (pFile->pCmap != nullptr || b.u64Length < 8)
        return 0;
    // A box of 20 bytes has (20 - 8) / 4 = 3 entries; one to three bytes left over are ignored.
    const U64 u64Count = (b.u64Length - 8) / 4;
    if (u64Count == 0)
        return 0;
    auto* p = static_cast<JP2_Cmap_Entry*>(JP2_Memory_Alloc(pHandle->pMemory, u64Count * sizeof(JP2_Cmap_Entry)));
    if (p == nullptr)
        return -1;
    // The array belongs to the file record from here on, but the count is set after the last entry
    // was read. A failure in between leaves the count untouched, so half-filled entries are not
    // looked up.
    pFile->pCmap = p;
    for (U64 i = 0; i < u64Count; ++i) {
        U16 u16 = 0;
        U8 u8Type = 0, u8Col = 0;
        const U64 at = contents(b) + 4 * i;
        if (JP2_Cache_Read_UShort(pHandle->pCache, at, &u16) != 0 ||
            JP2_Cache_Read_UChar(pHandle->pCache, at + 2, &u8Type) != 0 ||
            JP2_Cache_Read_UChar(pHandle->pCache, at + 3, &u8Col) != 0)
            return -50;
        p[i] = JP2_Cmap_Entry{u16, u8Type, u8Col};
    }
    pFile->u32CmapCount = (U32)u64Count;
    return 0;
}

// Takes the first channel definition box that has entries: a 16-bit count, then six bytes per
// entry. As in readCmap, the array is attached at once and counted when complete.
S32 readCdef(JP2_Decomp* pHandle, const BOX& b)
{
    JP2_File* pFile = &pHandle->file;
    if (pFile->pCdef != nullptr)
        return 0;
    U16 u16N = 0;
    JP2_TRY(JP2_Cache_Read_UShort(pHandle->pCache, contents(b), &u16N));
    if (u16N == 0)
        return 0;
    auto* p = static_cast<JP2_Cdef_Entry*>(JP2_Memory_Alloc(pHandle->pMemory, (U64)u16N * sizeof(JP2_Cdef_Entry)));
    if (p == nullptr)
        return -1;
    pFile->pCdef = p;
    for (U32 i = 0; i < u16N; ++i) {
        U16 au16[3] = {};
        for (U32 k = 0; k < 3; ++k)
            if (JP2_Cache_Read_UShort(pHandle->pCache, contents(b) + 2 + 6 * i + 2 * k, &au16[k]) != 0)
                return -50;
        p[i] = JP2_Cdef_Entry{au16[0], au16[1], au16[2]};
    }
    pFile->u32CdefCount = u16N;
    return 0;
}

// Reads the capture and display resolutions. A second box of the same type replaces the first, and
// a sub-box of another type or size ends the whole header read with -999.
S32 readRes(JP2_Decomp* pHandle, const BOX& b)
{
    if (b.u64Length <= 8)
        return 0;
    JP2_Cache* pCache = pHandle->pCache;
    const U64 u64End = b.u64Offset + b.u64Length;
    // Each sub-box is 18 bytes: header 8, four 16-bit values and two exponent bytes, which is why
    // a fixed step will do.
    for (U64 p = contents(b); p < u64End; p += 18) {
        U32 u32L = 0, u32T = 0;
        if (JP2_Cache_Read_ULong(pCache, p, &u32L) != 0 || JP2_Cache_Read_ULong(pCache, p + 4, &u32T) != 0)
            return -50;
        if (u32L != 18 || (u32T != BOX_RESC && u32T != BOX_RESD))
            return -999;
        U16 au16[4] = {};
        U8 au8[2] = {};
        for (U32 k = 0; k < 4; ++k)
            if (JP2_Cache_Read_UShort(pCache, p + 8 + 2 * k, &au16[k]) != 0)
                return -50;
        for (U32 k = 0; k < 2; ++k)
            if (JP2_Cache_Read_UChar(pCache, p + 16 + k, &au8[k]) != 0)
                return -50;
        // The file puts both exponents last, while the record keeps each beside its own fraction.
        // They are signed: byte 0xFE is -2. Slot 0 is capture and slot 1 display, the same numbers
        // JP2_Decompress_GetResolution takes as its kind.
        pHandle->file.aRes[u32T == BOX_RESC ? 0 : 1] =
            JP2_Res_Box{au16[0], au16[1], (S8)au8[0], au16[2], au16[3], (S8)au8[1]};
    }
    return 0;
}

S32 readHeaderBox(JP2_Decomp* pHandle, const BOX& h, U64* pu64After)
{
    // Walks the sub-boxes in file order. *pu64After is the end of the last sub-box, which lies
    // past the declared end of the header when that sub-box overruns it.
    U64 p = contents(h);
    const U64 u64End = h.u64Offset + h.u64Length;
    while (h.u64Length == 0 || p < u64End) {
        BOX b{};
        JP2_TRY(readBox(pHandle->pCache, p, &b));
        if (b.u64Length == 0) // a sub-box to the end of the data: no codestream can follow
            return -2;
        switch (b.u32Type) {
        case BOX_COLR: JP2_TRY(readColr(pHandle, b)); break;
        case BOX_PCLR: JP2_TRY(readPclr(pHandle, b)); break;
        case BOX_CMAP: JP2_TRY(readCmap(pHandle, b)); break;
        case BOX_CDEF: JP2_TRY(readCdef(pHandle, b)); break;
        case BOX_RES: JP2_TRY(readRes(pHandle, b)); break;
        // Types without a reader, the image header among them, are stepped over by their length.
        default: break;
        }
        p = b.u64Offset + b.u64Length;
    }
    *pu64After = p;
    return 0;
}

// A metadata box found at the top level; other types are not listed.
S32 listBox(JP2_Decomp* pHandle, const BOX& b)
{
    // The stored offset is the moved one from readBox, so readContents can add 8 whichever header
    // form the box had.
    JP2_File* pFile = &pHandle->file;
    switch (b.u32Type) {
    case BOX_XML: return JP2_File_Meta_Data_Add(pHandle, &pFile->xml, b.u64Offset, b.u64Length, nullptr);
    case BOX_JP2I: return JP2_File_Meta_Data_Add(pHandle, &pFile->ip, b.u64Offset, b.u64Length, nullptr);
    case BOX_UINF: return JP2_File_Meta_Data_Add(pHandle, &pFile->uinf, b.u64Offset, b.u64Length, nullptr);
    case BOX_UUID: {
        U8 au8Id[16];
        U32 u32Count = 0;
        // The id is fetched while listing, so looking up an id or searching for IPTC boxes later
        // needs no further reads.
        JP2_TRY(JP2_Cache_Read(pHandle->pCache, contents(b), 16, &u32Count, au8Id));
        // While looking for the codestream, -2 is an error; in the scan for additional boxes it
        // quietly ends the scan.
        if (u32Count != 16)
            return -2;
        return JP2_File_Meta_Data_Add(pHandle, &pFile->uuid, b.u64Offset, b.u64Length, au8Id);
    }
    default: return 0;
    }
}

// Box contents into the scratch buffer: 0, or 10 when fewer bytes than
// declared could be read.
S32 readContents(JP2_Decomp* pHandle, U64 u64Offset, U64 u64Length, U64 u64Skip, U8** ppu8Data, U32* pu32Length)
{
    // All callers share one scratch buffer on the file record. The pointer handed out holds good
    // until the next call that reads contents, which may overwrite or free it. With result 10 the
    // pointer and the shorter length are still set.
    JP2_File* pFile = &pHandle->file;
    const U64 u64Start = u64Offset + 8 + u64Skip;
    U64 u64Want = 0;
    bool bToEnd = u64Length == 0;
    if (bToEnd) {
        // Probe for the end of the data in steps of 512 bytes.
        U64 u64End = u64Start;
        U8 au8[512];
        for (;;) {
            U32 u32Count = 0;
            JP2_TRY(JP2_Cache_Read(pHandle->pCache, u64End, 512, &u32Count, au8));
            u64End += u32Count;
            // A short read marks the end. With 1024 bytes left the reads bring 512, 512 and 0.
            if (u32Count < 512)
                break;
        }
        u64Want = u64End - u64Start;
    } else {
        // A box too short for its header and the skipped part counts as empty instead of wrapping:
        // a UUID box of 20 bytes is below 8 + 16 = 24 and yields 0.
        u64Want = u64Length >= 8 + u64Skip ? u64Length - 8 - u64Skip : 0;
    }
    // Keeps the length within what the 32-bit read count and result can carry.
    if (u64Want > 0xFFFFFFF0ull)
        return -1;
    // One byte more than the contents, so an empty box also gets a real buffer. That byte is not
    // set, so text in the buffer is not terminated and callers must go by the length.
    if (u64Want + 1 > pFile->u64ScratchCapacity) {
        JP2_TRY(JP2_Memory_Free(pHandle->pMemory, &pFile->pu8Scratch));
        // Cleared before the allocation: should that fail, the next call must not take the freed
        // buffer for a usable one.
        pFile->u64ScratchCapacity = 0;
        pFile->pu8Scratch = static_cast<U8*>(JP2_Memory_Alloc(pHandle->pMemory, u64Want + 1));
        if (pFile->pu8Scratch == nullptr)
            return -1;
        pFile->u64ScratchCapacity = u64Want + 1;
    }
    U32 u32Count = 0;
    if (u64Want > 0)
        JP2_TRY(JP2_Cache_Read(pHandle->pCache, u64Start, (U32)u64Want, &u32Count, pFile->pu8Scratch));
    *ppu8Data = pFile->pu8Scratch;
    *pu32Length = u32Count;
    // Bytes that did arrive are kept, and 10 tells the caller that the box promised more.
    return u32Count < u64Want ? 10 : 0;
}

// The member pointer selects one of the metadata lists, which lets the Num getters share this
// code. Boxes may also follow the codestream, so the rest of the file is scanned before the count
// is given.
S32 listCount(JP2_Decomp* pHandle, JP2_Meta_List JP2_File::*pList, U32* pu32Count)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (pu32Count == nullptr)
        return -5;
    JP2_TRY(JP2_File_Read_Additional_Boxes(pHandle));
    *pu32Count = (pHandle->file.*pList).u32Count;
    return 0;
}

// The index is checked after the scan, because the scan can lengthen the list. Result 10 from
// readContents passes through to the caller together with the partial data.
S32 listData(JP2_Decomp* pHandle, JP2_Meta_List JP2_File::*pList, U32 u32Index, U64 u64Skip, U8** ppu8Data,
             U32* pu32Length)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (ppu8Data == nullptr || pu32Length == nullptr)
        return -5;
    JP2_TRY(JP2_File_Read_Additional_Boxes(pHandle));
    const JP2_Meta_List& l = pHandle->file.*pList;
    if (u32Index >= l.u32Count)
        return -54;
    return readContents(pHandle, l.pu64Offsets[u32Index], l.pu64Lengths[u32Index], u64Skip, ppu8Data, pu32Length);
}

// The index in the UUID list of the n-th IPTC box, or -1.
S32 iptcIndex(const JP2_Meta_List& l, U32 n)
{
    // n is decremented on a match alone, since && skips it otherwise. For n = 1 the first match
    // lowers it to 0 and the second one returns.
    for (U32 i = 0; i < l.u32Count; ++i)
        if (memcmp(l.pu8Ids + 16 * i, IPTC_ID, 16) == 0 && n-- == 0)
            return (S32)i;
    return -1;
}

} // namespace

// --- lists ---

void JP2_File_Meta_Data_Init(JP2_Meta_List* pList, U8 u8KeepIds)
{
    *pList = JP2_Meta_List{};
    // Set after the wipe above. A list that keeps ids accepts no entry without one, and its blocks
    // are laid out with room for them.
    pList->u8KeepIds = u8KeepIds;
}

// Appends one box position, enlarging the list by 32 places when it is full. Offsets, lengths and,
// if kept, ids are three arrays in one block owned through pvBlock, so pointers into the list do
// not survive an append.
S32 JP2_File_Meta_Data_Add(JP2_Decomp* pHandle, JP2_Meta_List* pList, U64 u64Offset, U64 u64Length, const U8* pu8Id)
{
    if (pList->u8KeepIds && pu8Id == nullptr)
        return -100;
    if (pList->u32Count == pList->u32Capacity) {
        const U32 u32New = pList->u32Capacity + 32;
        // Start of each array within the block: eight bytes per offset, eight per length and
        // sixteen per id, the ids last so that a list without them simply ends earlier.
        const U64 u64Lengths = JP2_Memory_Align((U64)u32New * 8);
        const U64 u64Ids = u64Lengths + JP2_Memory_Align((U64)u32New * 8);
        const U64 u64Total = u64Ids + (pList->u8KeepIds ? (U64)u32New * 16 : 0);
        auto* pu8 = static_cast<U8*>(JP2_Memory_Alloc(pHandle->pMemory, u64Total));
        if (pu8 == nullptr)
            return -1;
        auto* pu64Offsets = reinterpret_cast<U64*>(pu8);
        auto* pu64Lengths = reinterpret_cast<U64*>(pu8 + u64Lengths);
        U8* pu8Ids = pList->u8KeepIds ? pu8 + u64Ids : nullptr;
        // On the first growth there are no old arrays to copy from.
        if (pList->u32Count > 0) {
            memcpy(pu64Offsets, pList->pu64Offsets, (size_t)pList->u32Count * 8);
            memcpy(pu64Lengths, pList->pu64Lengths, (size_t)pList->u32Count * 8);
            if (pu8Ids != nullptr)
                memcpy(pu8Ids, pList->pu8Ids, (size_t)pList->u32Count * 16);
        }
        // The old block may go now that all its arrays are copied; the list's pointers are
        // switched right after.
        JP2_TRY(JP2_Memory_Free(pHandle->pMemory, &pList->pvBlock));
        pList->pvBlock = pu8;
        pList->pu64Offsets = pu64Offsets;
        pList->pu64Lengths = pu64Lengths;
        pList->pu8Ids = pu8Ids;
        pList->u32Capacity = u32New;
    }
    pList->pu64Offsets[pList->u32Count] = u64Offset;
    pList->pu64Lengths[pList->u32Count] = u64Length;
    if (pList->u8KeepIds)
        memcpy(pList->pu8Ids + 16 * (U64)pList->u32Count, pu8Id, 16);
    ++pList->u32Count;
    return 0;
}

S32 JP2_File_Meta_Data_Free(JP2_Decomp* pHandle, JP2_Meta_List* pList)
{
    S32 s32Result = JP2_Memory_Free(pHandle->pMemory, &pList->pvBlock);
    // The flag is passed by value and so is read before the list is wiped; the emptied list keeps
    // its kind and can be filled again.
    JP2_File_Meta_Data_Init(pList, pList->u8KeepIds);
    return s32Result;
}

void JP2_File_CSpec_Init(JP2_CSpec_List* pList)
{
    *pList = JP2_CSpec_List{};
    // -1 means that no entry is selected; the getters test for it before indexing the entries.
    pList->s32Current = -1;
    // Below any precedence a byte can hold, so the first entry is selected even with precedence 0.
    pList->s32Best = -1000;
}

// Appends a colour specification and selects it if its precedence beats the best so far. The entry
// is copied with its profile pointer, so the list owns the profile from then on. A non-zero result
// may come from the profile check after the entry was stored; callers tell by u32Count.
S32 JP2_File_CSpec_Add(JP2_Decomp* pHandle, JP2_CSpec_List* pList, const JP2_CSpec* pEntry)
{
    if (pList->u32Count == pList->u32Capacity) {
        const U32 u32New = pList->u32Capacity + 32;
        const U64 u64Records = JP2_Memory_Align((U64)u32New * sizeof(JP2_CSpec));
        // One block for the entries and, behind them, the public records of three 32-bit values,
        // 12 bytes each.
        auto* pu8 = static_cast<U8*>(JP2_Memory_Alloc(pHandle->pMemory, u64Records + (U64)u32New * 12));
        if (pu8 == nullptr)
            return -1;
        if (pList->u32Count > 0) {
            memcpy(pu8, pList->pEntries, (size_t)pList->u32Count * sizeof(JP2_CSpec));
            memcpy(pu8 + u64Records, pList->pu32Records, (size_t)pList->u32Count * 12);
        }
        // pEntries is the start of the block and pu32Records points into it, so this frees both.
        JP2_TRY(JP2_Memory_Free(pHandle->pMemory, &pList->pEntries));
        pList->pEntries = reinterpret_cast<JP2_CSpec*>(pu8);
        pList->pu32Records = reinterpret_cast<U32*>(pu8 + u64Records);
        pList->u32Capacity = u32New;
    }
    // The count has to rise before JP2_File_CSpec_Set is called, which refuses an index not below
    // it.
    const U32 i = pList->u32Count++;
    pList->pEntries[i] = *pEntry;
    pList->pu32Records[3 * i] = pEntry->u32Code;
    pList->pu32Records[3 * i + 1] = pEntry->u8Precedence;
    pList->pu32Records[3 * i + 2] = pEntry->u8Approximation;
    // Strictly greater: among equal precedences the earliest box in the file stays selected.
    if ((S32)pEntry->u8Precedence > pList->s32Best) {
        pList->s32Best = pEntry->u8Precedence;
        return JP2_File_CSpec_Set(pHandle, pList, i);
    }
    return 0;
}

S32 JP2_File_CSpec_Set(JP2_Decomp* pHandle, JP2_CSpec_List* pList, U32 u32Index)
{
    if (u32Index >= pList->u32Count)
        return -55;
    // Selection and output colour space change before the profile is checked, and they stay
    // changed when the check returns an error.
    pList->s32Current = (S32)u32Index;
    const JP2_CSpec& e = pList->pEntries[u32Index];
    pHandle->pOutput->u32ColourSpace = e.u32Code;
    if (e.u32Code == 40) {
        U8 u8Restricted = 0;
        U32 u32Channels = 0;
        // The header and channel count are discarded; just the verdict on the profile matters
        // here.
        JP2_ICC_Header header{};
        return JP2_ICC_Check(&header, e.pu8Icc, e.u32IccLength, &u8Restricted, &u32Channels);
    }
    return 0;
}

S32 JP2_File_CSpec_Free(JP2_Decomp* pHandle, JP2_CSpec_List* pList)
{
    S32 s32Result = 0;
    // The profiles go first, as their pointers live in the block freed below. A failure does not
    // stop the loop, and the first error is the one returned.
    for (U32 i = 0; i < pList->u32Count; ++i) {
        S32 s32 = JP2_Memory_Free(pHandle->pMemory, &pList->pEntries[i].pu8Icc);
        if (s32Result == 0)
            s32Result = s32;
    }
    S32 s32 = JP2_Memory_Free(pHandle->pMemory, &pList->pEntries);
    JP2_File_CSpec_Init(pList);
    return s32Result != 0 ? s32Result : s32;
}

S32 JP2_File_Free(JP2_Decomp* pHandle)
{
    JP2_File* pFile = &pHandle->file;
    JP2_Memory* pMemory = pHandle->pMemory;
    JP2_TRY(JP2_File_Meta_Data_Free(pHandle, &pFile->xml));
    JP2_TRY(JP2_File_Meta_Data_Free(pHandle, &pFile->ip));
    JP2_TRY(JP2_File_Meta_Data_Free(pHandle, &pFile->uuid));
    JP2_TRY(JP2_File_Meta_Data_Free(pHandle, &pFile->uinf));
    JP2_TRY(JP2_File_CSpec_Free(pHandle, &pFile->cspec));
    JP2_TRY(JP2_Memory_Free(pMemory, &pFile->pPalette));
    JP2_TRY(JP2_Memory_Free(pMemory, &pFile->pCmap));
    JP2_TRY(JP2_Memory_Free(pMemory, &pFile->pCdef));
    JP2_TRY(JP2_Memory_Free(pMemory, &pFile->pu32ChannelMap));
    JP2_TRY(JP2_Memory_Free(pMemory, &pFile->pu8Scratch));
    // The capacity must fall with the buffer, or readContents would write through a pointer to
    // nothing on its next use.
    pFile->u64ScratchCapacity = 0;
    pFile->u32CmapCount = pFile->u32CdefCount = pFile->u32Channels = 0;
    return 0;
}

// --- the box scan ---

S32 JP2_File_Check_Format(JP2_Decomp* pHandle, U64* pu64Offset, U64 u64Start)
{
    U64 u64After = 0;
    // Failed reads also end here as "not this format", so the caller goes on to treat the data as
    // a bare codestream.
    if (readSignatureAndBrand(pHandle->pCache, u64Start, &u64After) != 1)
        return 0;
    *pu64Offset = u64After;
    U32 u32L = 0;
    // The result is not tested because the check above has just read the same word. The file type
    // box is noted as the last box seen, which is where JP2_File_Read_To_Codestream_Box picks up.
    JP2_Cache_Read_ULong(pHandle->pCache, u64Start + 12, &u32L);
    pHandle->file.u64LastBoxOffset = u64Start + 12;
    pHandle->file.u64LastBoxLength = u32L;
    return 1;
}

// Needs the last-box fields set by JP2_File_Check_Format. It walks the top-level boxes, reading
// the header box and listing metadata on the way, and stops at the codestream box without going
// into it.
S32 JP2_File_Read_To_Codestream_Box(JP2_Decomp* pHandle, U64* pu64Offset, U64 u64Start)
{
    JP2_File* pFile = &pHandle->file;
    U64 p = pFile->u64LastBoxOffset + pFile->u64LastBoxLength;
    for (;;) {
        BOX b{};
        JP2_TRY(readBox(pHandle->pCache, p, &b));
        // Noted before the type is looked at, so when the codestream is found these fields
        // describe its box and JP2_File_Read_Additional_Boxes can resume behind it.
        pFile->u64LastBoxOffset = b.u64Offset;
        pFile->u64LastBoxLength = b.u64Length;
        if (b.u32Type == BOX_JP2C) {
            *pu64Offset = contents(b) - u64Start;
            return 0;
        }
        // Tested after the codestream type, since a codestream box itself may well run to the end
        // of the data.
        if (b.u64Length == 0) // runs to the end of the data: no codestream box follows
            return -2;
        if (b.u32Type == BOX_JP2H) {
            U64 u64After = 0;
            JP2_TRY(readHeaderBox(pHandle, b, &u64After));
            // Goes on where the last sub-box ended, not at the header box's declared end.
            p = u64After;
            continue;
        }
        JP2_TRY(listBox(pHandle, b));
        p = b.u64Offset + b.u64Length;
    }
}

// Success covers both kinds of input: u8Jp2 tells a boxed file from a bare codestream, for which
// the start stays 0.
S32 JP2_Decomp_Read_To_Codestream_Box(JP2_Decomp* pHandle, U64* pu64Codestream)
{
    U64 u64After = 0;
    pHandle->pImage->u8Jp2 = 0;
    pHandle->u64CodestreamStart = 0;
    *pu64Codestream = 0;
    if (JP2_File_Check_Format(pHandle, &u64After, 0) != 1)
        return 0;
    U64 u64Offset = 0;
    JP2_TRY(JP2_File_Read_To_Codestream_Box(pHandle, &u64Offset, 0));
    // Set once the codestream box has been found. Until then the image counts as a bare
    // codestream, and the scan for additional boxes does nothing.
    pHandle->pImage->u8Jp2 = 1;
    pHandle->u64CodestreamStart = u64Offset;
    *pu64Codestream = u64Offset;
    return 0;
}

// Lists the metadata boxes behind the codestream. The metadata getters call it on demand; after a
// completed scan the flag makes further calls return at once.
S32 JP2_File_Read_Additional_Boxes(JP2_Decomp* pHandle)
{
    JP2_File* pFile = &pHandle->file;
    if (pFile->u8AdditionalDone || pHandle->pImage->u8Jp2 == 0)
        return 0;
    for (;;) {
        // The last box ran to the end of the data, so nothing can follow. This is the usual case
        // of a codestream box with length 0.
        if (pFile->u64LastBoxLength == 0) {
            pFile->u8AdditionalDone = 1;
            return 0;
        }
        BOX b{};
        S32 s32Result = readBox(pHandle->pCache, pFile->u64LastBoxOffset + pFile->u64LastBoxLength, &b);
        // Passed on without marking the scan as done, so a later call meets the same box and
        // reports it again.
        if (s32Result == -35)
            return s32Result;
        // Any other failure to read a header counts as the end of the file: what was listed so far
        // stands and the getters succeed.
        if (s32Result != 0) {
            pFile->u8AdditionalDone = 1;
            return 0;
        }
        s32Result = listBox(pHandle, b);
        if (s32Result == -2) { // a UUID box cut short: the scan ends there
            pFile->u8AdditionalDone = 1;
            return 0;
        }
        JP2_TRY(s32Result);
        // Advanced after the box was listed. If listing fails, for want of memory say, the next
        // call starts with the same box, so none is lost or entered twice.
        pFile->u64LastBoxOffset = b.u64Offset;
        pFile->u64LastBoxLength = b.u64Length;
    }
}

// Finds the component count from the cache alone, without a decoder handle and without changing
// any. Returns 1 with the count, or 0 for whatever prevents finding it.
S32 JP2_File_Get_Number_Components(JP2_Cache* pCache, U16* pu16Components)
{
    U64 u64After = 0;
    if (readSignatureAndBrand(pCache, 0, &u64After) != 1)
        return 0;
    // Skips the 12-byte signature box; the walk begins at the file type box.
    U64 p = 12;
    // Bounds the walk over files made of a great many tiny boxes.
    for (U32 u32Guard = 0; u32Guard < 100000; ++u32Guard) {
        BOX b{};
        if (readBox(pCache, p, &b) != 0 || b.u64Length == 0)
            return 0;
        if (b.u32Type == BOX_JP2H) {
            U64 q = contents(b);
            while (q < b.u64Offset + b.u64Length) {
                BOX s{};
                if (readBox(pCache, q, &s) != 0 || s.u64Length == 0)
                    return 0;
                if (s.u32Type == BOX_IHDR) {
                    U16 u16 = 0;
                    // The image header holds height and width, four bytes each, before the 16-bit
                    // count, hence + 8.
                    if (JP2_Cache_Read_UShort(pCache, contents(s) + 8, &u16) != 0)
                        return 0;
                    *pu16Components = u16;
                    return 1;
                }
                q = s.u64Offset + s.u64Length;
            }
            return 0;
        }
        if (b.u32Type == BOX_JP2C) {
            // A file without a header box: Csiz of its codestream.
            U16 u16 = 0;
            // Csiz follows the SOC and SIZ markers, Lsiz and Rsiz, two bytes each, and eight
            // 32-bit sizes and offsets: 8 + 32 = 40.
            if (JP2_Cache_Read_UShort(pCache, contents(b) + 40, &u16) != 0)
                return 0;
            *pu16Components = u16;
            return 1;
        }
        p = b.u64Offset + b.u64Length;
    }
    return 0;
}

// --- the component map ---

S32 JP2_File_Colour_Channels(JP2_Decomp* pHandle, U32* pu32Channels)
{
    const JP2_CSpec_List& l = pHandle->file.cspec;
    const U32 u32Code = pHandle->pOutput->u32ColourSpace;
    // A profile states its own channel count, so it is examined again here; the other codes have
    // fixed counts.
    if (u32Code == 40 && l.s32Current >= 0) {
        const JP2_CSpec& e = l.pEntries[l.s32Current];
        JP2_ICC_Header header{};
        U8 u8Restricted = 0;
        return JP2_ICC_Check(&header, e.pu8Icc, e.u32IccLength, &u8Restricted, pu32Channels);
    }
    *pu32Channels = channelsOfCode(u32Code);
    return 0;
}

// Builds two results: a pair of type and association for each output channel, and in pu16Order the
// sequence in which components are output. Types are 0 for colour, 1 for opacity, 2 for
// premultiplied opacity and 65535 for unspecified; association 0 is the whole image and i the i-th
// colour. Colours come first, then opacity, then the rest. Palette columns are settled before
// direct components, as they take the place of the index component.
S32 JP2_File_Build_Component_Map(JP2_Decomp* pHandle)
{
    JP2_File* pFile = &pHandle->file;
    JP2_Palette* pPal = pFile->pPalette;
    const U32 C = pHandle->pImage->u16Csiz;
    // A palette and a component mapping make sense together alone; either one without the other is
    // refused with its own code.
    if (pPal != nullptr && pFile->pCmap == nullptr)
        return -61;
    if (pPal == nullptr && pFile->pCmap != nullptr)
        return -59;
    U32 nc = 0;
    JP2_TRY(JP2_File_Colour_Channels(pHandle, &nc));
    // The columns replace the one component that holds the indices: one component with a palette
    // of 3 columns gives 1 + 3 - 1 = 3 channels.
    const U32 n = pPal != nullptr ? C + pPal->u32Columns - 1 : C;
    JP2_TRY(JP2_Memory_Free(pHandle->pMemory, &pFile->pu32ChannelMap));
    pFile->u32Channels = 0;
    // Two U32 per channel. At least one pair is requested, so no allocation of zero bytes can
    // occur.
    auto* pu32Map = static_cast<U32*>(JP2_Memory_Alloc(pHandle->pMemory, (U64)(n > 0 ? n : 1) * 8));
    if (pu32Map == nullptr)
        return -1;
    pFile->pu32ChannelMap = pu32Map;
    U16* pu16Order = pHandle->pOutput->pu16Order;
    U32 u32Given = 0, u32Placed = 0;
    bool abPlaced[JP2_MAX_COMPONENTS + 1] = {};
    const JP2_Cmap_Entry* pCmap = pFile->pCmap;
    const JP2_Cdef_Entry* pCdef = pFile->pCdef;
    // Appends a channel; pairs beyond the n allocated are dropped.
    auto give = [&](U32 t, U32 a) {
        if (u32Given < n) {
            pu32Map[2 * u32Given] = t;
            pu32Map[2 * u32Given + 1] = a;
            ++u32Given;
        }
    };
    // Puts a component next in the output order. It answers false for a number out of range or one
    // already placed, so file data can neither repeat a component nor overrun the order.
    auto place = [&](U32 c) {
        if (c < C && !abPlaced[c] && u32Placed < C) {
            abPlaced[c] = true;
            pu16Order[u32Placed++] = (U16)c;
            return true;
        }
        return false;
    };
    // Tells whether a channel goes through the palette, which is mapping type 1. Channels past the
    // mapping's end count as direct.
    auto paletteMapped = [&](U32 ch) { return pCmap != nullptr && ch < pFile->u32CmapCount && pCmap[ch].u32Type == 1; };
    if (pPal != nullptr) {
        const U32 u32Cols = pPal->u32Columns;
        U32 au32Cols[256];
        bool abUsed[256] = {};
        U32 u32Next = 0;
        // Takes a palette column into the new order and gives it a channel. Each column is taken
        // once; repeated or out-of-range numbers are ignored.
        auto column = [&](U32 col, U32 t, U32 a) {
            if (col < u32Cols && !abUsed[col] && u32Next < u32Cols) {
                abUsed[col] = true;
                au32Cols[u32Next++] = col;
                give(t, a);
            }
        };
        if (pCdef != nullptr) {
            // With channel definitions, each colour 1 to nc must have a definition, and with a
            // palette that definition must lead to a column; otherwise the map fails with -63 or
            // -62.
            for (U32 i = 1; i <= nc; ++i) {
                const JP2_Cdef_Entry* pE = nullptr;
                for (U32 k = 0; k < pFile->u32CdefCount && pE == nullptr; ++k)
                    if (pCdef[k].u32Association == i && pCdef[k].u32Type == 0)
                        pE = &pCdef[k];
                if (pE == nullptr)
                    return -63;
                if (!paletteMapped(pE->u32Channel))
                    return -62;
                column(pCmap[pE->u32Channel].u32Column, 0, i);
            }
            // Opacity columns follow the colours, those for the whole image (association 0) first.
            for (U32 j = 0; j <= nc; ++j)
                for (U32 k = 0; k < pFile->u32CdefCount; ++k)
                    if (pCdef[k].u32Association == j && (pCdef[k].u32Type == 1 || pCdef[k].u32Type == 2) &&
                        paletteMapped(pCdef[k].u32Channel))
                        column(pCmap[pCdef[k].u32Channel].u32Column, pCdef[k].u32Type, j);
        } else {
            // Without definitions the mapping's own order applies: channel 0 is colour 1, channel
            // 1 colour 2 and so on.
            for (U32 g = 0; g < nc; ++g) {
                if (!paletteMapped(g))
                    return -62;
                column(pCmap[g].u32Column, 0, g + 1);
            }
        }
        // Columns nobody claimed go last as unspecified. This also makes au32Cols name each column
        // exactly once, which the reordering below depends on.
        for (U32 col = 0; col < u32Cols; ++col)
            column(col, 65535, 0);
        // The columns in the order just given.
        U32* apCols[256];
        U8 au8Depths[256], au8Signs[256];
        // Collected in temporaries first, because moving in place would overwrite columns still to
        // be read. With au32Cols 2, 0, 1 the new column 0 is the old column 2. Just the pointers
        // move, not the entries.
        for (U32 k = 0; k < u32Cols; ++k) {
            apCols[k] = pPal->ppu32Columns[au32Cols[k]];
            au8Depths[k] = pPal->pu8Depths[au32Cols[k]];
            au8Signs[k] = pPal->pu8Signs[au32Cols[k]];
        }
        for (U32 k = 0; k < u32Cols; ++k) {
            pPal->ppu32Columns[k] = apCols[k];
            pPal->pu8Depths[k] = au8Depths[k];
            pPal->pu8Signs[k] = au8Signs[k];
        }
        S32 s32First = -1;
        for (U32 k = 0; k < pFile->u32CmapCount && s32First < 0; ++k)
            if (pCmap[k].u32Type == 1)
                s32First = (S32)k;
        if (s32First < 0)
            return -62;
        // The component holding the indices heads the output order. It gets no pair of its own,
        // since its columns have already been given theirs.
        if (!place(pCmap[s32First].u32Component))
            return -62;
    }
    // Without a mapping entry, a channel is the component of the same number.
    auto componentOf = [&](U32 ch) { return pCmap != nullptr && ch < pFile->u32CmapCount ? pCmap[ch].u32Component : ch; };
    if (pCdef != nullptr) {
        // Direct colour components in the order of their association, the first definition for
        // each colour deciding. For definitions that give components 0, 1, 2 the colours 3, 2, 1,
        // the order becomes 2, 1, 0.
        for (U32 i = 1; i <= nc; ++i)
            for (U32 k = 0; k < pFile->u32CdefCount; ++k)
                if (pCdef[k].u32Association == i && pCdef[k].u32Type == 0) {
                    // place runs before give, so a channel is added just when its component was
                    // really accepted.
                    if (!paletteMapped(pCdef[k].u32Channel) && place(componentOf(pCdef[k].u32Channel)))
                        give(0, i);
                    break;
                }
        // The same for opacity, association 0 first, with one definition taken per association.
        for (U32 j = 0; j <= nc; ++j)
            for (U32 k = 0; k < pFile->u32CdefCount; ++k)
                if (pCdef[k].u32Association == j && (pCdef[k].u32Type == 1 || pCdef[k].u32Type == 2)) {
                    if (!paletteMapped(pCdef[k].u32Channel) && place(componentOf(pCdef[k].u32Channel)))
                        give(pCdef[k].u32Type == 1 ? 1 : 2, j);
                    break;
                }
    }
    // Components left over follow in file order. Without definitions they fill the missing colours
    // first: four components in a space of three colours give (0, 1), (0, 2), (0, 3) and (65535,
    // 0).
    for (U32 c = 0; c < C; ++c) {
        if (abPlaced[c])
            continue;
        place(c);
        if (pCdef == nullptr && u32Given < nc)
            give(0, u32Given + 1);
        else
            give(65535, 0);
    }
    pFile->u32Channels = u32Given;
    return 0;
}

// --- getters ---

S32 JP2_Decompress_GetPalette(JP2_Decomp* pHandle, JP2_Palette** ppPalette)
{
    // Hands out the decoder's own record, null without a palette. It stays the property of the
    // handle, and its columns are in channel order once the component map is built.
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (ppPalette == nullptr)
        return -5;
    *ppPalette = pHandle->file.pPalette;
    return 0;
}

S32 JP2_Decompress_GetChannelDefs(JP2_Decomp* pHandle, U32** ppu32Map, U32* pu32Channels)
{
    // The map is two U32 per channel, type then association, and belongs to the handle; building
    // the component map again replaces it.
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (ppu32Map == nullptr || pu32Channels == nullptr)
        return -5;
    *ppu32Map = pHandle->file.pu32ChannelMap;
    *pu32Channels = pHandle->file.u32Channels;
    return 0;
}

S32 JP2_Decompress_GetColorSpec(JP2_Decomp* pHandle, U32* pu32Count, U32** ppu32Records)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (pu32Count == nullptr || ppu32Records == nullptr)
        return -5;
    JP2_CSpec_List& l = pHandle->file.cspec;
    // With a palette, the reported codes are one higher: 20 becomes 21. They are derived from the
    // entries afresh each time, so repeated calls do not add up.
    const U32 u32Plus = pHandle->file.pPalette != nullptr ? 1 : 0;
    for (U32 i = 0; i < l.u32Count; ++i)
        l.pu32Records[3 * i] = l.pEntries[i].u32Code + u32Plus;
    *pu32Count = l.u32Count;
    *ppu32Records = l.pu32Records;
    return 0;
}

S32 JP2_Decompress_SetColorSpec(JP2_Decomp* pHandle, U32 u32Index)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    return JP2_File_CSpec_Set(pHandle, &pHandle->file.cspec, u32Index);
}

S32 JP2_Decompress_GetICC(JP2_Decomp* pHandle, U8** ppu8Profile, U32* pu32Length)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (ppu8Profile == nullptr || pu32Length == nullptr)
        return -5;
    const JP2_CSpec_List& l = pHandle->file.cspec;
    // Answers for the selected entry alone; other profiles in the list are reached by selecting
    // them with JP2_Decompress_SetColorSpec.
    if (pHandle->pOutput->u32ColourSpace != 40 || l.s32Current < 0)
        return -14;
    const JP2_CSpec& e = l.pEntries[l.s32Current];
    *ppu8Profile = nullptr;
    *pu32Length = e.u32IccLength;
    if (e.pu8Icc != nullptr) {
        // The caller gets the second half of the block, refreshed on each call. For a profile of
        // 560 bytes that is bytes 560 to 1119; whatever the caller does to them, the half used by
        // the profile checks stays as read.
        memcpy(e.pu8Icc + e.u32IccLength, e.pu8Icc, e.u32IccLength);
        *ppu8Profile = e.pu8Icc + e.u32IccLength;
    }
    return 0;
}

S32 JP2_Decompress_GetLAB(JP2_Decomp* pHandle, S32* ps32Record)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    const JP2_CSpec_List& l = pHandle->file.cspec;
    if (pHandle->pOutput->u32ColourSpace != 60 || l.s32Current < 0)
        return -14;
    if (ps32Record == nullptr)
        return -5;
    const JP2_CSpec& e = l.pEntries[l.s32Current];
    // Parameters from the box take priority; the values below stand in when the box had none.
    if (e.u8LabInBox) {
        memcpy(ps32Record, e.as32Lab, sizeof e.as32Lab);
        return 0;
    }
    const JP2_Image* pImage = pHandle->pImage;
    // Bit depth of the c-th output component, found through the output order. The precision
    // carries a sign, so its magnitude is used; a depth of 8 makes the value at index 3 equal 1 <<
    // 7 = 128.
    auto depth = [&](U32 c) {
        const U16 u16 = c < pImage->u16Csiz ? pHandle->pOutput->pu16Order[c] : 0;
        const S32 s = pImage->ps8Precision[u16];
        return (U32)(s < 0 ? -s : s);
    };
    ps32Record[0] = 100;
    ps32Record[1] = 0;
    ps32Record[2] = 170;
    ps32Record[3] = (S32)(1u << (depth(1) - 1));
    ps32Record[4] = 200;
    ps32Record[5] = (S32)(1u << (depth(2) - 1));
    ps32Record[6] = 0x00443530;
    return 0;
}

S32 JP2_Decompress_GetResolution(JP2_Decomp* pHandle, U32* pu32Vertical, U32* pu32Horizontal, JP2_Res_Box* pRaw,
                                 S32 s32Unit, S32 s32Kind)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (pu32Vertical == nullptr || pu32Horizontal == nullptr)
        return -5;
    if (s32Kind != 0 && s32Kind != 1)
        return -43;
    if (s32Unit < 0 || s32Unit > 2)
        return -42;
    // Kind 0 is the capture and kind 1 the display resolution, as readRes stores them.
    const JP2_Res_Box& r = pHandle->file.aRes[s32Kind];
    if (pRaw != nullptr)
        *pRaw = r;
    *pu32Vertical = *pu32Horizontal = 0;
    // A zero denominator cannot be divided by; the call succeeds with both results 0, and the raw
    // record has already been copied.
    if (r.u16VrD == 0 || r.u16HrD == 0)
        return 0;
    // Numerator x 10^e / denominator, per inch as x 0.0254 (x 254 / 10000),
    // per centimetre-hundredth as x 100; rounded half up.
    auto value = [&](U16 n, U16 d, S8 e) -> U32 {
        unsigned __int128 num = n, div = d;
        // A negative exponent multiplies the denominator instead, which leaves one division at the
        // very end and one rounding.
        for (S32 k = 0; k < (e < 0 ? -e : e); ++k)
            (e < 0 ? div : num) *= 10;
        if (s32Unit == 0) {
            num *= 254;
            div *= 10000;
        } else if (s32Unit == 1) {
            num *= 100;
        }
        // Half the divisor is added to round. 11811 / 1 per metre is 11811 x 254 = 2999994 over
        // 10000; plus 5000 and divided that gives 300 per inch.
        const unsigned __int128 q = (num + div / 2) / div;
        // Values too large for the result are held at its maximum instead of wrapping.
        return q > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)q;
    };
    *pu32Vertical = value(r.u16VrN, r.u16VrD, r.s8VrE);
    *pu32Horizontal = value(r.u16HrN, r.u16HrD, r.s8HrE);
    return 0;
}

S32 JP2_Decompress_GetXML_Num(JP2_Decomp* pHandle, U32* pu32Count)
{
    return listCount(pHandle, &JP2_File::xml, pu32Count);
}

S32 JP2_Decompress_GetXML_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Data, U32* pu32Length)
{
    return listData(pHandle, &JP2_File::xml, u32Index, 0, ppu8Data, pu32Length);
}

S32 JP2_Decompress_GetIP_Num(JP2_Decomp* pHandle, U32* pu32Count)
{
    return listCount(pHandle, &JP2_File::ip, pu32Count);
}

S32 JP2_Decompress_GetIP_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Data, U32* pu32Length)
{
    return listData(pHandle, &JP2_File::ip, u32Index, 0, ppu8Data, pu32Length);
}

S32 JP2_Decompress_GetUUID_Num(JP2_Decomp* pHandle, U32* pu32Count)
{
    return listCount(pHandle, &JP2_File::uuid, pu32Count);
}

S32 JP2_Decompress_GetUUID_Id(JP2_Decomp* pHandle, U32 u32Index, U8* pu8Id)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (pu8Id == nullptr)
        return -5;
    JP2_TRY(JP2_File_Read_Additional_Boxes(pHandle));
    const JP2_Meta_List& l = pHandle->file.uuid;
    if (u32Index >= l.u32Count)
        return -54;
    // The id goes into the caller's own 16 bytes, so unlike the data it outlasts later calls.
    memcpy(pu8Id, l.pu8Ids + 16 * (U64)u32Index, 16);
    return 0;
}

S32 JP2_Decompress_GetUUID_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Data, U32* pu32Length)
{
    // Skips the 16 id bytes, so the caller receives the payload alone.
    return listData(pHandle, &JP2_File::uuid, u32Index, 16, ppu8Data, pu32Length);
}

S32 JP2_Decompress_GetUUID_Info_Num(JP2_Decomp* pHandle, U32* pu32Count)
{
    return listCount(pHandle, &JP2_File::uinf, pu32Count);
}

S32 JP2_Decompress_GetUUID_Info_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Ids, U16* pu16Count,
                                     U8** ppu8Url, U32* pu32UrlLength)
{
    // The handle is checked inside listData, which is why the pointers can be tested first here.
    if (ppu8Ids == nullptr || pu16Count == nullptr || ppu8Url == nullptr || pu32UrlLength == nullptr)
        return -5;
    U8* pu8 = nullptr;
    U32 u32Length = 0;
    const S32 s32Read = listData(pHandle, &JP2_File::uinf, u32Index, 0, &pu8, &u32Length);
    // A short read is no reason to stop: if the inner boxes fit in what arrived, they are returned
    // along with the 10.
    if (s32Read != 0 && s32Read != 10)
        return s32Read;
    // The inner boxes: "ulst" (count, then the UUIDs), then "url ".
    auto inner = [&](U32 u32At, const char* pcType, U32* pu32Start, U32* pu32End) {
        // Computed in 64 bits so that a position near the 32-bit limit cannot wrap past the test.
        if ((U64)u32At + 8 > u32Length)
            return false;
        const U8* b = pu8 + u32At;
        const U32 u32Box = (U32)b[0] << 24 | (U32)b[1] << 16 | (U32)b[2] << 8 | b[3];
        if (memcmp(b + 4, pcType, 4) != 0)
            return false;
        // Length 0 runs to the end of the contents that were read. The test below refuses lengths
        // under 8, so the long header form (length 1) is not accepted for inner boxes.
        const U64 u64End = u32Box == 0 ? u32Length : (U64)u32At + u32Box;
        if (u32Box != 0 && (u32Box < 8 || u64End > u32Length))
            return false;
        *pu32Start = u32At + 8;
        *pu32End = (U32)u64End;
        return true;
    };
    U32 u32ListStart = 0, u32ListEnd = 0, u32UrlStart = 0, u32UrlEnd = 0;
    if (!inner(0, "ulst", &u32ListStart, &u32ListEnd) || u32ListEnd - u32ListStart < 2)
        return -35;
    const U16 u16Count = (U16)(pu8[u32ListStart] << 8 | pu8[u32ListStart + 1]);
    // The list must really hold the ids it counts, and the URL box must start right where the list
    // ends. Its first four bytes are version and flags, hence the minimum of 4.
    if ((U64)u32ListEnd - u32ListStart - 2 < (U64)u16Count * 16 ||
        !inner(u32ListEnd, "url ", &u32UrlStart, &u32UrlEnd) || u32UrlEnd - u32UrlStart < 4)
        return -35;
    // The UUIDs go behind the contents in the scratch buffer.
    JP2_File* pFile = &pHandle->file;
    // 100 bytes of contents with 2 ids need 100 + 32 + 1 = 133.
    const U64 u64Need = (U64)u32Length + (U64)u16Count * 16 + 1;
    if (u64Need > pFile->u64ScratchCapacity) {
        auto* pu8New = static_cast<U8*>(JP2_Memory_Alloc(pHandle->pMemory, u64Need));
        if (pu8New == nullptr)
            return -1;
        // pu8 is the scratch buffer itself, so its contents are carried over before it is freed,
        // and pu8 has to follow to the new block because the results below are offsets from it.
        memcpy(pu8New, pu8, u32Length);
        JP2_TRY(JP2_Memory_Free(pHandle->pMemory, &pFile->pu8Scratch));
        pFile->pu8Scratch = pu8 = pu8New;
        pFile->u64ScratchCapacity = u64Need;
    }
    // The target begins behind the last byte read, so it cannot overlap the list. Ids and URL
    // share the scratch buffer and expire together at the next contents read.
    memcpy(pu8 + u32Length, pu8 + u32ListStart + 2, (size_t)u16Count * 16);
    *ppu8Ids = pu8 + u32Length;
    *pu16Count = u16Count;
    *ppu8Url = pu8 + u32UrlStart + 4;
    *pu32UrlLength = u32UrlEnd - u32UrlStart - 4;
    // Either 0 or the 10 of a short read.
    return s32Read;
}

S32 JP2_Decompress_GetIPTC_Num(JP2_Decomp* pHandle, U32* pu32Count)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (pu32Count == nullptr)
        return -5;
    JP2_TRY(JP2_File_Read_Additional_Boxes(pHandle));
    U32 n = 0;
    // Asks for the first, second and further matches until there is none; n is then the number
    // found.
    while (iptcIndex(pHandle->file.uuid, n) >= 0)
        ++n;
    *pu32Count = n;
    return 0;
}

S32 JP2_Decompress_GetIPTC_Data(JP2_Decomp* pHandle, U32 u32Index, U8** ppu8Data, U32* pu32Length)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    JP2_TRY(JP2_File_Read_Additional_Boxes(pHandle));
    // Translates the position among the IPTC boxes into one in the UUID list, where the data
    // getter finds it and skips the id.
    const S32 s32 = iptcIndex(pHandle->file.uuid, u32Index);
    if (s32 < 0)
        return -54;
    return JP2_Decompress_GetUUID_Data(pHandle, (U32)s32, ppu8Data, pu32Length);
}

S32 JP2_Decompress_GetCOM_Num(JP2_Decomp* pHandle, U32* pu32Count)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    // Comments come from the codestream, not from boxes, so no scan for additional boxes is
    // needed.
    if (pu32Count == nullptr)
        return -5;
    *pu32Count = pHandle->comments.u32Count;
    return 0;
}

S32 JP2_Decompress_GetCOM_Data(JP2_Decomp* pHandle, U32 u32Index, U16* pu16Registration, U8** ppu8Data,
                               U32* pu32Length)
{
    JP2_TRY(JP2_Decomp_Check_Handle_and_Timeout(pHandle));
    if (pu16Registration == nullptr || ppu8Data == nullptr || pu32Length == nullptr)
        return -5;
    const JP2_Packed_Headers& h = pHandle->comments;
    if (u32Index >= h.u32Count)
        return -54;
    // The stored body starts at the registration value.
    U16 u16 = 0;
    JP2_TRY(JP2_Cache_Read_UShort(pHandle->pCache, h.pu64Positions[u32Index], &u16));
    *pu16Registration = u16;
    const U32 u32Body = h.pu32Lengths[u32Index];
    // readContents expects a box and skips an 8-byte header, so the position is set 8 back and the
    // length 8 up. A body of 30 bytes at 1000 passes 994 and 36, and 28 bytes are read from 1002.
    // A body under 2 bytes passes 8, an empty box; 0 would mean up to the end of the data.
    return readContents(pHandle, h.pu64Positions[u32Index] + 2 - 8, u32Body >= 2 ? u32Body - 2 + 8 : 8, 0,
                        ppu8Data, pu32Length);
}
