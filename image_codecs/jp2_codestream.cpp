// The decoder's codestream layer: image record, context tables, tile grid,
// header readers, packed packet headers and tile-part lengths.
#include "image_codecs/jp2_codestream.h"

#include "image_codecs/jp2_common.h"

#include <algorithm>
#include <cstring>

namespace {

// A higher number wins: a component setting is replaced only by a segment whose number is at least
// the one stored. Records start zeroed, so 0 stands for "nothing applied yet" and the first
// segment gets in. The quantisation reader uses the same numbers, with QCD ranked as COD and QCC
// as COC.
constexpr U32 PRECEDENCE_MAIN_COD = 1, PRECEDENCE_MAIN_COC = 2, PRECEDENCE_TILE_COD = 3, PRECEDENCE_TILE_COC = 4;

// Evaluates the call once and returns its non-zero code from the enclosing function. The do-while
// makes it one statement, so it can stand under an if without braces, as in readPrecincts. It
// releases nothing on the way out: code that still owns an allocation has to hold the result and
// free first, as readPOC does.
#define JP2_TRY(expr)                                                                                          \
    do {                                                                                                       \
        S32 s32Try_ = (expr);                                                                                  \
        if (s32Try_ != 0)                                                                                      \
            return s32Try_;                                                                                    \
    } while (0)

// A single byte of a segment that is not there ends the segment (-50).
S32 readByte(JP2_Cache* pCache, U64 u64Position, U8* pu8)
{
    // Only the short-read code -2 is translated. Other failures, such as -1 for memory, pass
    // through unchanged, and the two-byte and four-byte reads elsewhere in these readers still
    // report a short read as -2.
    S32 s32Result = JP2_Cache_Read_UChar(pCache, u64Position, pu8);
    return s32Result == -2 ? -50 : s32Result;
}

U32 popcount(U32 u32Bits)
{
    U32 n = 0;
    // Each round clears the lowest set bit, so the loop runs once per set bit: 0x18 takes two
    // rounds, 0 takes none.
    for (; u32Bits != 0; u32Bits &= u32Bits - 1)
        ++n;
    return n;
}

// Maps counts of significant neighbours (h and v 0 to 2, d 0 to 4) to a label from 1 to 9, one
// more than the standard's context numbers 0 to 8. The first count dominates, then the second,
// then the diagonals: h = 1, v = 0, d = 2 gives 7. Swapping the first two arguments gives the
// table for the band with the other orientation.
U8 significanceLabel(U32 h, U32 v, U32 d)
{
    if (h == 2)
        return 9;
    if (h == 1)
        return v >= 1 ? 8 : d >= 1 ? 7 : 6;
    if (v == 2)
        return 5;
    if (v == 1)
        return 4;
    return d >= 2 ? 3 : d == 1 ? 2 : 1;
}

// The variant for the band where diagonals dominate; hv is the horizontal and vertical count
// together, 0 to 4. Labels again run from 1 to 9: d = 1 with hv = 1 gives 5, d = 0 with hv = 0
// gives 1.
U8 diagonalLabel(U32 hv, U32 d)
{
    if (d >= 3)
        return 9;
    if (d == 2)
        return hv >= 1 ? 8 : 7;
    if (d == 1)
        return hv >= 2 ? 6 : hv == 1 ? 5 : 4;
    return hv >= 2 ? 3 : hv == 1 ? 2 : 1;
}

// Precomputes the context lookups, so a label is found by one index instead of by counting
// neighbours. JP2_Image_New calls it once both sets of tables are allocated.
void buildContextTables(JP2_Image* pImage)
{
    for (U32 i = 0; i < 256; ++i) {
        // The index holds one bit per neighbour: bits 3 and 4 are the horizontal pair, bits 1 and
        // 6 the vertical pair, bits 0, 2, 5 and 7 the diagonals. For i = 0x1A this gives h = 2, v
        // = 1, d = 0. Code that builds the index has to use the same layout.
        const U32 h = popcount(i & 0x18), v = popcount(i & 0x42), d = popcount(i & 0xA5);
        pImage->apu8Significance[0][i] = significanceLabel(h, v, d);
        pImage->apu8Significance[1][i] = significanceLabel(v, h, d);
        pImage->apu8Significance[2][i] = diagonalLabel(h + v, d);
    }
    // Two bits describe a neighbour pair: 1 is a positive contribution, 2 a negative one, while 0
    // and 3 both count as none.
    auto contribution = [](U32 code) { return code == 1 ? 1 : code == 2 ? -1 : 0; };
    for (U32 i = 0; i < 16; ++i) {
        // The low two bits of the index are the horizontal pair, the next two the vertical pair.
        // Index 9 (binary 1001) is h = 1, v = -1 and so gets label 12 without the flip.
        const S32 h = contribution(i & 3), v = contribution(i >> 2 & 3);
        U32 u32Label = 0;
        bool bXor = false;
        if (h == 1)
            u32Label = v == 1 ? 14 : v == 0 ? 13 : 12;
        else if (h == 0)
            u32Label = v == 0 ? 10 : 11, bXor = v == -1;
        else
            u32Label = v == 1 ? 12 : v == 0 ? 13 : 14, bXor = true;
        // Labels 10 to 14 continue after the nine significance labels. The top bit carries the
        // sign flip, so a user has to mask it off before taking the label as a number. Opposite
        // pairs share a label and differ in the flip: h = 1, v = 1 is 14 plain, h = -1, v = -1 is
        // 14 with the top bit set.
        pImage->pu32Sign[i] = u32Label | (bXor ? 0x80000000u : 0);
    }
}

// Tiles a segment of the main header (every tile) or of a tile-part header
// (its tile) reaches.
struct TILE_RANGE {
    // A half-open range: s32First is included, s32End is not.
    S32 s32First;
    S32 s32End;
};

TILE_RANGE tilesOf(const JP2_Image* pImage, U8 u8TilePart, S32 s32Tile)
{
    // For the main header the tile argument is ignored, which is why the main header loop can pass
    // 0. Because a main header segment is copied into every tile at once, later code reads a
    // tile's own records and needs no fallback to image-wide defaults.
    return u8TilePart ? TILE_RANGE{s32Tile, s32Tile + 1} : TILE_RANGE{0, pImage->s32Tiles};
}

// The SPcod/SPcoc values and precinct bytes shared by COD and COC.
struct CODING {
    // The code-block exponents are the raw bytes until readCoding has checked them; after that
    // they are true powers of two.
    U8 u8Levels, u8Xcb, u8Ycb, u8Style, u8Transform;
    U8 au8Precincts[JP2_MAX_LEVELS + 1];
};

// Reads the five fixed bytes at u64At. The precinct bytes that may follow are left to
// readPrecincts, because their number depends on the level count read here.
S32 readCoding(JP2_Cache* pCache, U64 u64At, CODING* pCoding)
{
    JP2_TRY(readByte(pCache, u64At, &pCoding->u8Levels));
    JP2_TRY(readByte(pCache, u64At + 1, &pCoding->u8Xcb));
    JP2_TRY(readByte(pCache, u64At + 2, &pCoding->u8Ycb));
    JP2_TRY(readByte(pCache, u64At + 3, &pCoding->u8Style));
    JP2_TRY(readByte(pCache, u64At + 4, &pCoding->u8Transform));
    // The records hold 33 resolutions; code-blocks are 4 to 1024 samples
    // a side and 4096 at most.
    if (pCoding->u8Levels > JP2_MAX_LEVELS || pCoding->u8Xcb > 8 || pCoding->u8Ycb > 8 ||
        pCoding->u8Xcb + pCoding->u8Ycb > 8)
        return -19;
    // The stored exponents are two below the real ones: 4 and 4 become 6 and 6, a block of 64 by
    // 64. The addition has to follow the range check, which works on the raw values and also keeps
    // these bytes from wrapping.
    pCoding->u8Xcb += 2;
    pCoding->u8Ycb += 2;
    return 0;
}

// Fills one byte per resolution, lowest first, with the width exponent in the low four bits and
// the height exponent in the high four. It relies on u8Levels having passed readCoding, since that
// bounds the index into au8Precincts.
S32 readPrecincts(JP2_Cache* pCache, U64 u64At, bool bSignalled, CODING* pCoding)
{
    for (U32 r = 0; r <= pCoding->u8Levels; ++r) {
        // Without signalled sizes both exponents are 15, the largest a half byte holds, and the
        // checks below still apply. With 17 levels, resolution 0 gives 15 + 17 = 32 and is
        // refused, so default precincts work up to 16 levels.
        pCoding->au8Precincts[r] = 0xFF;
        if (bSignalled)
            JP2_TRY(readByte(pCache, u64At + r, &pCoding->au8Precincts[r]));
        // Precinct sizes on the reference grid are shifts by the exponent
        // plus the levels above the resolution: they must stay below 32.
        const U32 u32Above = pCoding->u8Levels - r;
        if ((pCoding->au8Precincts[r] & 0x0Fu) + u32Above >= 32 || (pCoding->au8Precincts[r] >> 4) + u32Above >= 32)
            return -19;
        // Only the lowest resolution may have precincts of one sample: above
        // it a precinct holds code-blocks of both halves of a band pair.
        if (r > 0 && ((pCoding->au8Precincts[r] & 0x0Fu) == 0 || (pCoding->au8Precincts[r] >> 4) == 0))
            return -19;
    }
    return 0;
}

// A tile-part header segment refused for a value that no decode of the
// tile can honour: the tile's decodes fail with the code instead of
// skipping the tile-part as damage.
S32 refuseTile(JP2_Image* pImage, U8 u8TilePart, S32 s32Tile, S32 s32Code)
{
    // The mark is left only for tile-part headers. In the main header the returned code alone is
    // enough, because it ends the whole header read.
    if (u8TilePart && s32Tile >= 0 && s32Tile < pImage->s32Tiles)
        pImage->pTiles[s32Tile].s32Refused = s32Code;
    return s32Code;
}

// Copies one coding record into one component of one tile, unless a stronger segment has already
// set it. Equal strength replaces, so the later of two segments of the same kind counts.
void applyCoding(JP2_Image* pImage, JP2_Component* pComponent, const CODING& coding, U32 u32Precedence)
{
    // This makes the order of COD and COC within a header irrelevant: a main COD (1) arriving
    // after a main COC (2) leaves that component alone, while a tile COD (3) overrides both.
    if (u32Precedence < pComponent->u32CodingPrecedence)
        return;
    pComponent->u32CodingPrecedence = u32Precedence;
    pComponent->u8Levels = coding.u8Levels;
    pComponent->u8Xcb = coding.u8Xcb;
    pComponent->u8Ycb = coding.u8Ycb;
    pComponent->u8Transform = coding.u8Transform;
    // The six code-block style flags are spread out to one byte each, bit 0 first; a style byte of
    // 0x09 sets entries 0 and 3.
    for (U32 b = 0; b < 6; ++b)
        pComponent->au8Style[b] = (U8)(coding.u8Style >> b & 1);
    // Resolutions above the new level count go back to 0xFF, so no sizes of an earlier, deeper
    // record linger behind the copied bytes.
    memset(pComponent->au8Precincts, 0xFF, sizeof(pComponent->au8Precincts));
    memcpy(pComponent->au8Precincts, coding.au8Precincts, coding.u8Levels + 1u);
    // Only ever raised: it is an upper bound over the records applied, even if the deepest one is
    // later replaced.
    pImage->u8MaxLevels = std::max(pImage->u8MaxLevels, coding.u8Levels);
}

// The width of the index is the caller's choice. A successful return guarantees an index below
// u16Csiz, so callers use it on pComponents without another check.
S32 readComponentIndex(const JP2_Image* pImage, JP2_Cache* pCache, U64 u64At, bool bTwoBytes, U32* pu32Index)
{
    if (bTwoBytes) {
        U16 u16 = 0;
        JP2_TRY(JP2_Cache_Read_UShort(pCache, u64At, &u16));
        *pu32Index = u16;
    } else {
        U8 u8 = 0;
        JP2_TRY(readByte(pCache, u64At, &u8));
        *pu32Index = u8;
    }
    return *pu32Index < pImage->u16Csiz ? 0 : -19;
}

// Reads the image size segment. u64Body is the byte after the length field, as in the other
// segment readers. The tiles do not exist yet at this point; the main header loop creates them
// right after this returns 0.
S32 readSIZ(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, U16 u16Length, U8, U32* pu32Consumed, U64 u64Body,
            S32)
{
    // The smallest valid length is 41: 38 fixed bytes plus 3 for a single component. A second SIZ
    // is refused, because tiles and components have already been laid out from the first.
    if (pImage->u8SizSeen || u16Length <= 40)
        return -19;
    U32 au32[8];
    JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Body, &pImage->u16Rsiz));
    for (U32 i = 0; i < 8; ++i)
        JP2_TRY(JP2_Cache_Read_ULong(pCache, u64Body + 2 + 4 * i, &au32[i]));
    U16 u16Csiz = 0;
    JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Body + 34, &u16Csiz));
    if (u16Csiz < 1 || u16Csiz > JP2_MAX_COMPONENTS)
        return -6;
    // Each component takes three bytes, so three components need a length of 47. The per-component
    // arrays were allocated by JP2_Image_New for u16SizedFor entries, and a larger count here
    // would make the loop below write past them.
    if (u16Length != 38 + 3u * u16Csiz || u16Csiz > pImage->u16SizedFor)
        return -19;
    const U32 Xsiz = au32[0], Ysiz = au32[1], XOsiz = au32[2], YOsiz = au32[3];
    const U32 XTsiz = au32[4], YTsiz = au32[5], XTOsiz = au32[6], YTOsiz = au32[7];
    // An empty image, or a tile grid that does not cover it from its first
    // tile, has no tiles to speak of.
    if (XTsiz == 0 || YTsiz == 0 || Xsiz <= XOsiz || Ysiz <= YOsiz || XTOsiz > XOsiz || YTOsiz > YOsiz ||
        (U64)XTOsiz + XTsiz <= XOsiz || (U64)YTOsiz + YTsiz <= YOsiz)
        return -19;
    // Rounds up, so a partly covered last column is still a tile: Xsiz 1000, offset 0 and tile
    // width 256 give (1000 + 255) / 256 = 4. The 64-bit arithmetic keeps the sum from wrapping for
    // sizes near 2^32, and the product of the two counts also fits.
    const U64 u64Across = ((U64)Xsiz - XTOsiz + XTsiz - 1) / XTsiz;
    const U64 u64Down = ((U64)Ysiz - YTOsiz + YTsiz - 1) / YTsiz;
    if (u64Across * u64Down > JP2_MAX_TILES)
        return -19;
    for (U32 c = 0; c < u16Csiz; ++c) {
        U8 u8Ssiz = 0, u8XR = 0, u8YR = 0;
        JP2_TRY(readByte(pCache, u64Body + 36 + 3 * c, &u8Ssiz));
        JP2_TRY(readByte(pCache, u64Body + 37 + 3 * c, &u8XR));
        JP2_TRY(readByte(pCache, u64Body + 38 + 3 * c, &u8YR));
        // The low seven bits hold the depth minus one and the top bit marks signed samples. The
        // precision is stored with that sign: 0x07 becomes 8, 0x87 becomes -8.
        const S32 s32Depth = (u8Ssiz & 0x7F) + 1;
        // A zero subsampling step has to be stopped here, because newComponents divides by it.
        if (u8XR == 0 || u8YR == 0 || s32Depth > 38)
            return -19;
        pImage->ps8Precision[c] = (S8)((u8Ssiz & 0x80) ? -s32Depth : s32Depth);
        pImage->pu8XRsiz[c] = u8XR;
        pImage->pu8YRsiz[c] = u8YR;
    }
    // The geometry and u8SizSeen are set only after every check and read has passed, so a refused
    // segment never counts as seen.
    pImage->u32Xsiz = Xsiz, pImage->u32Ysiz = Ysiz, pImage->u32XOsiz = XOsiz, pImage->u32YOsiz = YOsiz;
    pImage->u32XTsiz = XTsiz, pImage->u32YTsiz = YTsiz, pImage->u32XTOsiz = XTOsiz, pImage->u32YTOsiz = YTOsiz;
    pImage->u16Csiz = u16Csiz;
    pImage->s32TilesAcross = (S32)u64Across;
    pImage->s32TilesDown = (S32)u64Down;
    pImage->s32Tiles = (S32)(u64Across * u64Down);
    pImage->u8SizSeen = 1;
    *pu32Consumed = u16Length - 2u;
    return 0;
}

// Default coding style: some values belong to the tile (order, layers, component transform, SOP
// and EPH use), the rest to every component of the tile. The two groups have separate precedence
// fields.
S32 readCOD(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, U16 u16Length, U8 u8TilePart, U32* pu32Consumed,
            U64 u64Body, S32 s32Tile)
{
    if (u16Length <= 11)
        return -19;
    U8 u8Scod = 0;
    U32 u32SGcod = 0;
    CODING coding{};
    JP2_TRY(readByte(pCache, u64Body, &u8Scod));
    JP2_TRY(JP2_Cache_Read_ULong(pCache, u64Body + 1, &u32SGcod));
    // The four bytes read at once are the order in the top byte, the layer count in the middle two
    // and the component transform in the low byte: 0x02000501 is order 2, 5 layers, transform 1.
    const U8 u8Order = (U8)(u32SGcod >> 24);
    if (u8Order > 4)
        return -19;
    JP2_TRY(readCoding(pCache, u64Body + 5, &coding));
    // Signalled precincts add one byte per resolution, levels + 1 in all, to the 12 fixed bytes.
    // Five levels therefore need a length of exactly 18, and without precincts exactly 12.
    const bool bPrecincts = u8Scod & 1;
    if (u16Length != (bPrecincts ? coding.u8Levels + 13u : 12u))
        return -19;
    // Only a bad value (-19) marks the tile as refused. A failed read keeps its own code and
    // leaves no mark, since it says nothing about whether the tile can be decoded.
    if (const S32 s32 = readPrecincts(pCache, u64Body + 10, bPrecincts, &coding); s32 != 0)
        return s32 == -19 ? refuseTile(pImage, u8TilePart, s32Tile, s32) : s32;
    const U32 u32Precedence = u8TilePart ? PRECEDENCE_TILE_COD : PRECEDENCE_MAIN_COD;
    const TILE_RANGE range = tilesOf(pImage, u8TilePart, s32Tile);
    for (S32 t = range.s32First; t < range.s32End; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        if (pTile->u32CodingPrecedence <= u32Precedence) {
            pTile->u8Order = u8Order;
            pTile->u16Layers = (U16)(u32SGcod >> 8);
            pTile->u8Mct = (U8)u32SGcod;
            pTile->u8Sop = (U8)(u8Scod >> 1 & 1);
            pTile->u8Eph = (U8)(u8Scod >> 2 & 1);
            pTile->u32CodingPrecedence = PRECEDENCE_TILE_COD;
        }
        // applyCoding decides for each component on its own, so a component with a stronger COC
        // keeps its values while its neighbours take the new ones.
        for (U32 c = 0; c < pImage->u16Csiz; ++c)
            applyCoding(pImage, &pTile->pComponents[c], coding, u32Precedence);
    }
    pImage->u8MaxLevels = std::max(pImage->u8MaxLevels, coding.u8Levels);
    *pu32Consumed = u16Length - 2u;
    return 0;
}

// Coding style of a single component. It leaves the tile-wide values (order, layers, transform) to
// COD and touches just the named component in the tiles it reaches.
S32 readCOC(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, U16 u16Length, U8 u8TilePart, U32* pu32Consumed,
            U64 u64Body, S32 s32Tile)
{
    const bool bTwoBytes = pImage->u16Csiz > 256;
    // The shortest length: 2 for the length itself, 1 or 2 for the component index, 1 for Scoc and
    // 5 for the coding bytes. Precincts add levels + 1 more, so five levels with a one-byte index
    // need 15.
    const U32 u32Fixed = bTwoBytes ? 10 : 9;
    if (u16Length < u32Fixed)
        return -19;
    U32 u32Component = 0;
    JP2_TRY(readComponentIndex(pImage, pCache, u64Body, bTwoBytes, &u32Component));
    const U64 u64At = u64Body + (bTwoBytes ? 2 : 1);
    U8 u8Scoc = 0;
    CODING coding{};
    JP2_TRY(readByte(pCache, u64At, &u8Scoc));
    JP2_TRY(readCoding(pCache, u64At + 1, &coding));
    const bool bPrecincts = u8Scoc & 1;
    if (u16Length != (bPrecincts ? coding.u8Levels + u32Fixed + 1 : u32Fixed))
        return -19;
    if (const S32 s32 = readPrecincts(pCache, u64At + 6, bPrecincts, &coding); s32 != 0)
        return s32 == -19 ? refuseTile(pImage, u8TilePart, s32Tile, s32) : s32;
    const U32 u32Precedence = u8TilePart ? PRECEDENCE_TILE_COC : PRECEDENCE_MAIN_COC;
    const TILE_RANGE range = tilesOf(pImage, u8TilePart, s32Tile);
    for (S32 t = range.s32First; t < range.s32End; ++t)
        applyCoding(pImage, &pImage->pTiles[t].pComponents[u32Component], coding, u32Precedence);
    *pu32Consumed = u16Length - 2u;
    return 0;
}

// Quantisation values of QCD or QCC from the style byte on; u32Rest is the
// segment's length from the style byte to its end.
S32 readQuantisation(JP2_Image* pImage, JP2_Cache* pCache, U64 u64At, U32 u32Rest, U8 u8TilePart, S32 s32Tile,
                     S32 s32Component, U32 u32Precedence)
{
    U8 u8Sq = 0;
    JP2_TRY(readByte(pCache, u64At, &u8Sq));
    const U8 u8Style = u8Sq & 0x1F;
    const U32 u32Values = u32Rest - 1; // bytes after the style byte
    U32 u32Count = 0;
    if (u8Style == 0) {
        // One byte per band, and a decomposition has 3 * levels + 1 bands: five levels give 16
        // bytes, and 16 % 3 = 1. The level count itself is not compared, as the matching COD or
        // COC may come later.
        if (u32Values % 3 != 1)
            return -19;
        u32Count = u32Values;
    } else if (u8Style == 1) {
        // One 16-bit value stands for all bands; just entry 0 of the arrays is filled, so users
        // have to look at u8QuantStyle before indexing further.
        if (u32Values != 2)
            return -19;
        u32Count = 1;
    } else if (u8Style == 2) {
        // Two bytes per band, thus 6 * levels + 2 bytes: five levels give 32 bytes and 16 values.
        if (u32Values % 6 != 2)
            return -19;
        u32Count = u32Values / 2;
    } else {
        return -19;
    }
    // Guards the two local arrays as well as those in the component records, which receive the
    // same number of entries.
    if (u32Count > JP2_MAX_BANDS)
        return -19;
    S32 as32Exp[JP2_MAX_BANDS], as32Mant[JP2_MAX_BANDS];
    for (U32 i = 0; i < u32Count; ++i) {
        if (u8Style == 0) {
            U8 u8 = 0;
            JP2_TRY(readByte(pCache, u64At + 1 + i, &u8));
            // Style 0 carries just an exponent, in the upper five bits. The mantissa is set to 1
            // as a placeholder for a value the segment does not hold.
            as32Exp[i] = u8 >> 3;
            as32Mant[i] = 1;
        } else {
            U16 u16 = 0;
            JP2_TRY(JP2_Cache_Read_UShort(pCache, u64At + 1 + 2 * i, &u16));
            // The upper five bits are the exponent, the lower eleven the mantissa: 0x4A00 is
            // exponent 9, mantissa 512.
            as32Exp[i] = u16 >> 11;
            as32Mant[i] = u16 & 0x7FF;
        }
    }
    // All values have been read by now, so a segment cut short changes no tile.
    const TILE_RANGE range = tilesOf(pImage, u8TilePart, s32Tile);
    for (S32 t = range.s32First; t < range.s32End; ++t) {
        for (S32 c = 0; c < pImage->u16Csiz; ++c) {
            if (s32Component >= 0 && c != s32Component)
                continue;
            JP2_Component* pComponent = &pImage->pTiles[t].pComponents[c];
            if (u32Precedence < pComponent->u32QuantPrecedence)
                continue;
            pComponent->u32QuantPrecedence = u32Precedence;
            pComponent->u8QuantStyle = u8Style;
            pComponent->u8GuardBits = u8Sq >> 5;
            memcpy(pComponent->as32Exponents, as32Exp, u32Count * sizeof(S32));
            memcpy(pComponent->as32Mantissas, as32Mant, u32Count * sizeof(S32));
        }
    }
    return 0;
}

S32 readQCD(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, U16 u16Length, U8 u8TilePart, U32* pu32Consumed,
            U64 u64Body, S32 s32Tile)
{
    if (u16Length <= 3)
        return -19;
    // The -1 selects all components. The length passed on drops just the two bytes of the length
    // field, as the style byte is the first of the body.
    JP2_TRY(readQuantisation(pImage, pCache, u64Body, u16Length - 2u, u8TilePart, s32Tile, -1,
                             u8TilePart ? PRECEDENCE_TILE_COD : PRECEDENCE_MAIN_COD));
    *pu32Consumed = u16Length - 2u;
    return 0;
}

S32 readQCC(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, U16 u16Length, U8 u8TilePart, U32* pu32Consumed,
            U64 u64Body, S32 s32Tile)
{
    // The upper limit is the longest form: 2 for the length, 2 for the index, 1 for the style and
    // 2 for each of the 97 bands of 32 levels, 199 in all.
    if (u16Length < 5 || u16Length > 199)
        return -19;
    const bool bTwoBytes = pImage->u16Csiz > 256;
    const U32 u32Index = bTwoBytes ? 2 : 1;
    if (u16Length < 3 + u32Index)
        return -19;
    U32 u32Component = 0;
    JP2_TRY(readComponentIndex(pImage, pCache, u64Body, bTwoBytes, &u32Component));
    JP2_TRY(readQuantisation(pImage, pCache, u64Body + u32Index, u16Length - 2u - u32Index, u8TilePart, s32Tile,
                             (S32)u32Component, u8TilePart ? PRECEDENCE_TILE_COC : PRECEDENCE_MAIN_COC));
    *pu32Consumed = u16Length - 2u;
    return 0;
}

// Region-of-interest shift of one component. There is no precedence field: the last segment read
// wins, and a tile-part header overrides the main header because it is read after it.
S32 readRGN(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, U16 u16Length, U8 u8TilePart, U32* pu32Consumed,
            U64 u64Body, S32 s32Tile)
{
    if (u16Length != 5 && u16Length != 6)
        return -19;
    // Here the length tells the width of the index, while COC, QCC and POC go by the component
    // count.
    const bool bTwoBytes = u16Length == 6;
    U32 u32Component = 0;
    JP2_TRY(readComponentIndex(pImage, pCache, u64Body, bTwoBytes, &u32Component));
    const U64 u64At = u64Body + (bTwoBytes ? 2 : 1);
    U8 u8Srgn = 0, u8Shift = 0;
    JP2_TRY(readByte(pCache, u64At, &u8Srgn));
    // Styles other than 0 give -35, the same code as a shift that is too large, but without
    // marking the tile.
    if (u8Srgn != 0)
        return -35;
    JP2_TRY(readByte(pCache, u64At + 1, &u8Shift));
    // Shifted magnitudes live in the 31 magnitude bits of a coefficient.
    if (u8Shift >= 32)
        return refuseTile(pImage, u8TilePart, s32Tile, -35);
    // A region of interest belongs to the component it names, in the main
    // header as in a tile-part header.
    const TILE_RANGE range = tilesOf(pImage, u8TilePart, s32Tile);
    for (S32 t = range.s32First; t < range.s32End; ++t)
        pImage->pTiles[t].pComponents[u32Component].u8RoiShift = u8Shift;
    *pu32Consumed = u16Length - 2u;
    return 0;
}

S32 readChanges(JP2_Cache* pCache, U64 u64Body, bool bWide, U32 n, JP2_Progression_Change* aNew);
S32 addChanges(JP2_Image* pImage, JP2_Memory* pMemory, U8 u8TilePart, S32 s32Tile, const JP2_Progression_Change* aNew,
               U32 n);

// Progression order changes. The entries are first read into a temporary array and then merged
// into each tile reached, so a short segment alters no tile.
S32 readPOC(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, U16 u16Length, U8 u8TilePart,
            U32* pu32Consumed, U64 u64Body, S32 s32Tile)
{
    if (u16Length < 2)
        return -19;
    const bool bWide = pImage->u16Csiz > 256;
    const U32 u32Entry = bWide ? 9 : 7;
    // An entry takes 7 bytes, or 9 when its two component numbers are two bytes wide. A length of
    // 16 holds two narrow entries; bytes left over after the last whole entry are ignored.
    const U32 n = (u16Length - 2u) / u32Entry;
    *pu32Consumed = u16Length - 2u;
    if (n == 0)
        return 0;
    auto* aNew = static_cast<JP2_Progression_Change*>(JP2_Memory_Alloc(pMemory, (U64)n * sizeof(JP2_Progression_Change)));
    if (aNew == nullptr)
        return -1;
    // The result is kept rather than returned at once, so the temporary array is freed on failure
    // too. An error from reading or merging takes priority over one from the free.
    S32 s32Result = readChanges(pCache, u64Body, bWide, n, aNew);
    if (s32Result == 0)
        s32Result = addChanges(pImage, pMemory, u8TilePart, s32Tile, aNew, n);
    S32 s32Free = JP2_Memory_Free(pMemory, &aNew);
    return s32Result != 0 ? s32Result : s32Free;
}

// Walks the entries in stream order: first resolution, first component, end layer, end resolution,
// end component, order. The values are stored as read, without range checks here. It may return
// midway because readPOC owns the array.
S32 readChanges(JP2_Cache* pCache, U64 u64Body, bool bWide, U32 n, JP2_Progression_Change* aNew)
{
    const U32 u32Entry = bWide ? 9 : 7;
    for (U32 i = 0; i < n; ++i) {
        U64 u64At = u64Body + (U64)i * u32Entry;
        U8 u8 = 0;
        U16 u16 = 0;
        JP2_Progression_Change& e = aNew[i];
        JP2_TRY(readByte(pCache, u64At, &u8));
        e.u32FirstResolution = u8;
        ++u64At;
        if (bWide) {
            JP2_TRY(JP2_Cache_Read_UShort(pCache, u64At, &u16));
            e.u32FirstComponent = u16, u64At += 2;
        } else {
            JP2_TRY(readByte(pCache, u64At, &u8));
            e.u32FirstComponent = u8, ++u64At;
        }
        JP2_TRY(JP2_Cache_Read_UShort(pCache, u64At, &u16));
        e.u32EndLayer = u16, u64At += 2;
        JP2_TRY(readByte(pCache, u64At, &u8));
        e.u32EndResolution = u8, ++u64At;
        if (bWide) {
            JP2_TRY(JP2_Cache_Read_UShort(pCache, u64At, &u16));
            e.u32EndComponent = u16, u64At += 2;
        } else {
            JP2_TRY(readByte(pCache, u64At, &u8));
            e.u32EndComponent = u8, ++u64At;
        }
        JP2_TRY(readByte(pCache, u64At, &u8));
        e.u8Order = u8;
    }
    return 0;
}

// Gives every tile reached a new array of old plus new entries, so tiles never share one and each
// can be freed on its own.
S32 addChanges(JP2_Image* pImage, JP2_Memory* pMemory, U8 u8TilePart, S32 s32Tile, const JP2_Progression_Change* aNew,
               U32 n)
{
    const TILE_RANGE range = tilesOf(pImage, u8TilePart, s32Tile);
    for (S32 t = range.s32First; t < range.s32End; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        const U32 u32Old = (U32)pTile->s32Changes;
        auto* pNew = static_cast<JP2_Progression_Change*>(
            JP2_Memory_Alloc(pMemory, (U64)(u32Old + n) * sizeof(JP2_Progression_Change)));
        if (pNew == nullptr)
            return -1;
        // Tile-part entries stand first, in the order they came; the main
        // header's follow.
        const U32 u32Before = u8TilePart ? (U32)pTile->s32TilePartChanges : u32Old;
        // Example: a tile has main entries M1 and M2. A tile-part POC with T1 finds u32Before = 0
        // and yields T1, M1, M2; the next one with T2 finds 1 and yields T1, T2, M1, M2. A main
        // header POC has u32Before equal to the old count and is simply appended.
        if (u32Before > 0)
            memcpy(pNew, pTile->pChanges, u32Before * sizeof(JP2_Progression_Change));
        memcpy(pNew + u32Before, aNew, n * sizeof(JP2_Progression_Change));
        if (u32Old > u32Before)
            memcpy(pNew + u32Before + n, pTile->pChanges + u32Before,
                   (u32Old - u32Before) * sizeof(JP2_Progression_Change));
        // The old array may go only now, after both of its parts have been copied.
        JP2_TRY(JP2_Memory_Free(pMemory, &pTile->pChanges));
        pTile->pChanges = pNew;
        pTile->s32Changes = (S32)(u32Old + n);
        // This count marks the border between the two groups, which the next tile-part POC needs
        // to find its place.
        if (u8TilePart)
            pTile->s32TilePartChanges += (S32)n;
    }
    return 0;
}

// Records where a packed header segment lies; its bytes stay in the cache and are not copied.
S32 readPacked(JP2_Packed_Headers* pList, JP2_Cache* pCache, JP2_Memory* pMemory, U16 u16Length, U64 u64Body)
{
    U8 u8Z = 0;
    JP2_TRY(readByte(pCache, u64Body, &u8Z));
    // Segments come numbered from 0 without gaps or repeats: another Z
    // would leave entries never written.
    if (u8Z != pList->u32Count)
        return -19;
    // The 3 bytes left out are the length field and the number, so position and length cover just
    // the header data.
    return JP2_Packed_Headers_Set(pList, pMemory, u8Z, u64Body + 1, u16Length - 3u);
}

S32 readPPM(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, U16 u16Length, U8, U32* pu32Consumed,
            U64 u64Body, S32)
{
    // Room for the length, the number and at least one four-byte Nppm count: 2 + 1 + 4 = 7.
    if (u16Length < 7)
        return -19;
    *pu32Consumed = u16Length - 2u;
    return readPacked(&pImage->ppm, pCache, pMemory, u16Length, u64Body);
}

S32 readPPT(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, U16 u16Length, U8, U32* pu32Consumed,
            U64 u64Body, S32 s32Tile)
{
    if (u16Length < 4)
        return -19;
    *pu32Consumed = u16Length - 2u;
    // The list belongs to the tile and lives on across its tile-parts, so the numbering continues
    // from one tile-part header to the next instead of starting again at 0.
    return readPacked(&pImage->pTiles[s32Tile].ppt, pCache, pMemory, u16Length, u64Body);
}

S32 readTLM(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory*, U16 u16Length, U8, U32* pu32Consumed, U64 u64Body,
            S32)
{
    *pu32Consumed = u16Length - 2u;
    return JP2_TLM_Marker_Array_Read_and_Add_Marker(pImage->pTlm, pCache, u64Body, u16Length);
}

S32 readCOM(JP2_Image*, JP2_Cache* pCache, JP2_Memory*, U16 u16Length, U8, U32* pu32Consumed, U64 u64Body, S32)
{
    U16 u16Rcom = 0;
    if (u16Length < 4)
        return -19;
    JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Body, &u16Rcom));
    if (u16Rcom > 1)
        return -19;
    // The text is kept by position; its bytes need only be there.
    if (u16Length > 4) {
        U8 u8 = 0;
        // The body has u16Length - 2 bytes, so its last one is at offset u16Length - 3; if that
        // can be read, the text is not cut off.
        JP2_TRY(readByte(pCache, u64Body + u16Length - 3, &u8));
    }
    *pu32Consumed = u16Length - 2u;
    return 0;
}

// Unlike the segment readers it gets the position of the SOT marker itself, because Psot counts
// from there. Offsets therefore include the marker and the length: Isot at 4, Psot at 6, TPsot at
// 10, TNsot at 11. An end of 0 means the length was not given, and callers have to treat it as
// unknown, not as a position.
S32 readSOT(JP2_Image* pImage, JP2_Cache* pCache, U16 u16Length, U64 u64Sot, S32* ps32Tile, U64* pu64End)
{
    if (u16Length != 10)
        return -19;
    U16 u16Isot = 0;
    U32 u32Psot = 0;
    U8 u8TPsot = 0, u8TNsot = 0;
    JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Sot + 4, &u16Isot));
    JP2_TRY(JP2_Cache_Read_ULong(pCache, u64Sot + 6, &u32Psot));
    JP2_TRY(readByte(pCache, u64Sot + 10, &u8TPsot));
    JP2_TRY(readByte(pCache, u64Sot + 11, &u8TNsot));
    // Makes the number a valid index into pTiles for everything that follows.
    if (u16Isot >= pImage->s32Tiles)
        return -19;
    *ps32Tile = u16Isot;
    *pu64End = u32Psot == 0 ? 0 : u64Sot + u32Psot;
    return 0;
}

// Where the packet headers of a tile-part whose data starts at u64Data are
// read from.
S32 locatePacketHeaders(JP2_Image* pImage, JP2_Cache* pCache, JP2_Tile* pTile, U64 u64Data, U64 u64End)
{
    const JP2_Packed_Headers& ppm = pImage->ppm;
    // One past the last byte of a segment. The segments form one logical run of bytes although
    // marker fields lie between them in the file, so every step forward has to compare with this
    // end.
    auto segEnd = [](const JP2_Packed_Headers& l, U32 s) { return l.pu64Positions[s] + l.pu32Lengths[s]; };
    if (ppm.u32Count > 0) {
        U32 u32Seg = pImage->u32NppmSegment;
        // 0 means no tile-part has been served yet; a real position cannot be 0, since the
        // codestream's opening markers come before any segment.
        U64 u64Pos = pImage->u64NextNppm;
        if (u64Pos == 0)
            u32Seg = 0, u64Pos = ppm.pu64Positions[0];
        // A loop rather than a single step, so that empty segments are passed over too.
        while (u64Pos >= segEnd(ppm, u32Seg) && u32Seg + 1 < ppm.u32Count)
            u64Pos = ppm.pu64Positions[++u32Seg];
        if (u64Pos + 4 > segEnd(ppm, u32Seg))
            return -19; // no Nppm left for this tile-part
        U32 u32Nppm = 0;
        JP2_TRY(JP2_Cache_Read_ULong(pCache, u64Pos, &u32Nppm));
        u64Pos += 4;
        // The count may have been the last thing in its segment; the headers then begin in the
        // next one.
        while (u64Pos >= segEnd(ppm, u32Seg) && u32Seg + 1 < ppm.u32Count)
            u64Pos = ppm.pu64Positions[++u32Seg];
        pImage->u32CurrentPpm = u32Seg;
        pTile->u64HeaderPosition = u64Pos;
        pTile->u64DataPosition = u64Data;
        // This is the end of the current segment, not of this tile-part's headers, which may run
        // on into further segments.
        pTile->u64HeaderEnd = segEnd(ppm, u32Seg);
        // Finds the next count by walking over u32Nppm bytes. With segments at 100 to 149 and 200
        // to 249, a count of 60 read at 100 puts the headers at 104; 46 bytes lie in the first
        // segment, 14 remain, and the next count is at 214. A count beyond the last segment leaves
        // a position past its end, which the next call refuses.
        U64 u64Left = u32Nppm;
        while (u64Pos + u64Left > segEnd(ppm, u32Seg) && u32Seg + 1 < ppm.u32Count) {
            u64Left -= segEnd(ppm, u32Seg) - u64Pos;
            u64Pos = ppm.pu64Positions[++u32Seg];
        }
        pImage->u32NppmSegment = u32Seg;
        pImage->u64NextNppm = u64Pos + u64Left;
        return 0;
    }
    const JP2_Packed_Headers& ppt = pTile->ppt;
    if (ppt.u32Count > 0) {
        U32 u32Seg = pTile->u32CurrentPpt;
        U64 u64Pos = pTile->u64HeaderPosition;
        // The first tile-part that finds PPT segments starts at segment 0,
        // even when an earlier tile-part of the tile had none.
        if (!pTile->u8PptStarted || u32Seg >= ppt.u32Count)
            u32Seg = 0, u64Pos = ppt.pu64Positions[0];
        // From here on, later tile-parts of this tile resume at the header position the tile holds
        // instead of going back to segment 0.
        pTile->u8PptStarted = 1;
        while (u64Pos >= segEnd(ppt, u32Seg) && u32Seg + 1 < ppt.u32Count)
            u64Pos = ppt.pu64Positions[++u32Seg];
        pTile->u32CurrentPpt = u32Seg;
        pTile->u64HeaderPosition = u64Pos;
        pTile->u64DataPosition = u64Data;
        pTile->u64HeaderEnd = segEnd(ppt, u32Seg);
        return 0;
    }
    // With nothing packed, headers and data are interleaved, so both positions start at the same
    // byte. The end is 0 when the tile-part's length was not given.
    pTile->u64HeaderPosition = u64Data;
    pTile->u64DataPosition = u64Data;
    pTile->u64HeaderEnd = u64End;
    return 0;
}

// Creates one tile's component records: their area in component samples, the defaults for
// full-size output, and the share in the image totals. The steps in pu8XRsiz and pu8YRsiz have
// been checked by readSIZ to be non-zero.
S32 newComponents(JP2_Image* pImage, JP2_Memory* pMemory, S32 s32Tile, JP2_Component_Totals* pTotals)
{
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    const U64 u64Bytes = (U64)pImage->u16Csiz * sizeof(JP2_Component);
    pTile->pComponents = static_cast<JP2_Component*>(JP2_Memory_Alloc(pMemory, u64Bytes));
    if (pTile->pComponents == nullptr)
        return -1;
    memset(pTile->pComponents, 0, (size_t)u64Bytes);
    // Both edges of an area are rounded up, so neighbouring tiles meet without gap or overlap:
    // with step 2, tiles 0 to 101 and 101 to 200 become 0 to 51 and 51 to 100. A narrow tile can
    // end up empty, as 1 to 2 becomes 1 to 1. The sum is done in 64 bits to avoid wrapping.
    auto ceilDiv = [](U32 a, U32 b) { return (U32)(((U64)a + b - 1) / b); };
    for (U32 c = 0; c < pImage->u16Csiz; ++c) {
        JP2_Component* p = &pTile->pComponents[c];
        const U32 XR = pImage->pu8XRsiz[c], YR = pImage->pu8YRsiz[c];
        p->u32X0 = ceilDiv(pTile->u32X0, XR);
        p->u32Y0 = ceilDiv(pTile->u32Y0, YR);
        p->u32X1 = ceilDiv(pTile->u32X1, XR);
        p->u32Y1 = ceilDiv(pTile->u32Y1, YR);
        p->u32Width = p->u32OutputWidth = p->u32ReducedWidth = p->u32X1 - p->u32X0;
        p->u32Height = p->u32OutputHeight = p->u32ReducedHeight = p->u32Y1 - p->u32Y0;
        p->u32OutX0 = p->u32X0;
        p->u32OutY0 = p->u32Y0;
        p->as32Factors[0] = p->as32Factors[1] = 1;
        p->s32OutputPath = 1;
        p->s32Simd = JP2_Common_SIMD_Support();
        // Matches the default that readPrecincts uses for sizes that are not signalled.
        memset(p->au8Precincts, 0xFF, sizeof(p->au8Precincts));
        // Widths are summed along the first tile row and heights down the first tile column, so
        // each is counted once. The sums are added to what is there, so the caller has to hand in
        // zeroed totals.
        if (pTotals != nullptr) {
            if (s32Tile < pImage->s32TilesAcross)
                pTotals[c].u32Width += p->u32Width;
            if (s32Tile % pImage->s32TilesAcross == 0)
                pTotals[c].u32Height += p->u32Height;
            if (s32Tile == 0)
                pTotals[c].u32X0 = p->u32X0, pTotals[c].u32Y0 = p->u32Y0;
        }
    }
    return 0;
}

S32 newTiles(JP2_Image* pImage, JP2_Memory* pMemory, JP2_Component_Totals* pTotals)
{
    const U64 u64Bytes = (U64)pImage->s32Tiles * sizeof(JP2_Tile);
    pImage->pTiles = static_cast<JP2_Tile*>(JP2_Memory_Alloc(pMemory, u64Bytes));
    if (pImage->pTiles == nullptr)
        return -1;
    // Zeroed before any component array is allocated: if one of those allocations fails, the tiles
    // not yet reached hold null pointers rather than garbage when JP2_Tile_Array_Delete walks
    // them.
    memset(pImage->pTiles, 0, (size_t)u64Bytes);
    const JP2_Image& im = *pImage;
    for (S32 q = 0; q < im.s32TilesDown; ++q) {
        for (S32 p = 0; p < im.s32TilesAcross; ++p) {
            JP2_Tile* pTile = &pImage->pTiles[q * im.s32TilesAcross + p];
            // Tiles are stored row by row. Each is its grid cell clipped to the image area: with
            // width 256 and Xsiz 1000, tile 3 runs from 768 to 1000 rather than 1024. The 64-bit
            // sums matter because a cell's far edge can lie beyond 2^32 before it is clipped.
            pTile->u32X0 = (U32)std::max<U64>((U64)im.u32XTOsiz + (U64)p * im.u32XTsiz, im.u32XOsiz);
            pTile->u32Y0 = (U32)std::max<U64>((U64)im.u32YTOsiz + (U64)q * im.u32YTsiz, im.u32YOsiz);
            pTile->u32X1 = (U32)std::min<U64>((U64)im.u32XTOsiz + (U64)(p + 1) * im.u32XTsiz, im.u32Xsiz);
            pTile->u32Y1 = (U32)std::min<U64>((U64)im.u32YTOsiz + (U64)(q + 1) * im.u32YTsiz, im.u32Ysiz);
        }
    }
    for (S32 t = 0; t < im.s32Tiles; ++t)
        JP2_TRY(newComponents(pImage, pMemory, t, pTotals));
    return 0;
}

} // namespace

// Stores one segment's position and length, growing the list to u32Index + 1 entries when needed.
// Entries skipped by the growth are zero. If the allocation fails, the old list is still intact.
S32 JP2_Packed_Headers_Set(JP2_Packed_Headers* pList, JP2_Memory* pMemory, U32 u32Index, U64 u64Position,
                           U32 u32Length)
{
    if (u32Index >= pList->u32Count) {
        const U32 u32New = u32Index + 1;
        // One allocation holds both arrays, lengths first; the rounding puts the 64-bit positions
        // behind them on an aligned address.
        const U64 u64LengthBytes = JP2_Memory_Align((U64)u32New * sizeof(U32));
        auto* pu8 = static_cast<U8*>(JP2_Memory_Alloc(pMemory, u64LengthBytes + (U64)u32New * sizeof(U64)));
        if (pu8 == nullptr)
            return -1;
        memset(pu8, 0, (size_t)(u64LengthBytes + (U64)u32New * sizeof(U64)));
        auto* pu32Lengths = reinterpret_cast<U32*>(pu8);
        auto* pu64Positions = reinterpret_cast<U64*>(pu8 + u64LengthBytes);
        if (pList->u32Count > 0) {
            memcpy(pu32Lengths, pList->pu32Lengths, pList->u32Count * sizeof(U32));
            memcpy(pu64Positions, pList->pu64Positions, pList->u32Count * sizeof(U64));
        }
        // Frees the positions as well, because pu32Lengths is the start of the shared allocation.
        // pu64Positions must never be freed on its own.
        JP2_TRY(JP2_Memory_Free(pMemory, &pList->pu32Lengths));
        pList->pu32Lengths = pu32Lengths;
        pList->pu64Positions = pu64Positions;
        pList->u32Count = u32New;
    }
    pList->pu32Lengths[u32Index] = u32Length;
    pList->pu64Positions[u32Index] = u64Position;
    return 0;
}

S32 JP2_Packed_Headers_Delete(JP2_Packed_Headers* pList, JP2_Memory* pMemory)
{
    // One free covers both arrays; clearing the record then removes the pointer into the freed
    // memory and sets the count to 0, so the list can be filled again.
    JP2_TRY(JP2_Memory_Free(pMemory, &pList->pu32Lengths));
    *pList = JP2_Packed_Headers{};
    return 0;
}

// Builds an image record for a given component count, with tables ready but without tiles; those
// come when the main header is read. On failure everything made so far is released and *ppImage
// stays null.
S32 JP2_Image_New(JP2_Image** ppImage, JP2_Memory* pMemory, U16 u16Components)
{
    *ppImage = nullptr;
    auto* pImage = static_cast<JP2_Image*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_Image)));
    if (pImage == nullptr)
        return -1;
    memset(pImage, 0, sizeof(JP2_Image));
    // u16SizedFor remembers what the arrays were allocated for, and readSIZ refuses a stream that
    // declares more components than that.
    pImage->u16Csiz = pImage->u16SizedFor = u16Components;
    pImage->u8Jp2 = 1;
    pImage->s32TilesAcross = pImage->s32TilesDown = pImage->s32Tiles = 1;
    bool bOk = true;
    // The chain stops at the first failed allocation. Pointers after it stay null from the memset
    // above, which is what lets JP2_Image_Delete clean up a half-built record.
    for (U8*& pu8 : pImage->apu8Significance)
        bOk = bOk && (pu8 = static_cast<U8*>(JP2_Memory_Alloc(pMemory, 512))) != nullptr;
    bOk = bOk && (pImage->pu32Sign = static_cast<U32*>(JP2_Memory_Alloc(pMemory, 2048))) != nullptr;
    bOk = bOk && (pImage->ps8Precision = static_cast<S8*>(JP2_Memory_Alloc(pMemory, u16Components))) != nullptr;
    bOk = bOk && (pImage->pu8XRsiz = static_cast<U8*>(JP2_Memory_Alloc(pMemory, u16Components))) != nullptr;
    bOk = bOk && (pImage->pu8YRsiz = static_cast<U8*>(JP2_Memory_Alloc(pMemory, u16Components))) != nullptr;
    const U64 u64Regions = (U64)u16Components * sizeof(*pImage->pau32Regions);
    bOk = bOk &&
          (pImage->pau32Regions = static_cast<U32(*)[2][4]>(JP2_Memory_Alloc(pMemory, u64Regions))) != nullptr;
    bOk = bOk && JP2_TLM_Marker_Array_New(&pImage->pTlm, pMemory) == 0;
    if (!bOk) {
        JP2_Image_Delete(&pImage, pMemory);
        return -1;
    }
    memset(pImage->ps8Precision, 0, u16Components);
    memset(pImage->pu8XRsiz, 0, u16Components);
    memset(pImage->pu8YRsiz, 0, u16Components);
    memset(pImage->pau32Regions, 0, (size_t)u64Regions);
    buildContextTables(pImage);
    JP2_MQ_Build_States_Look_Up_Table(&pImage->mq);
    *ppImage = pImage;
    return 0;
}

// Frees what each tile owns before the tile array itself. s32Tiles has to be the count the array
// was made with, as it drives the loop. Without tiles, as before SIZ was read, there is nothing to
// do.
S32 JP2_Tile_Array_Delete(JP2_Image* pImage, JP2_Memory* pMemory)
{
    if (pImage->pTiles == nullptr)
        return 0;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        JP2_TRY(JP2_Memory_Free(pMemory, &pTile->pChanges));
        JP2_TRY(JP2_Packed_Headers_Delete(&pTile->ppt, pMemory));
        JP2_TRY(JP2_Memory_Free(pMemory, &pTile->pComponents));
    }
    return JP2_Memory_Free(pMemory, &pImage->pTiles);
}

S32 JP2_Image_Delete(JP2_Image** ppImage, JP2_Memory* pMemory)
{
    JP2_Image* pImage = *ppImage;
    if (pImage == nullptr)
        return 0;
    // Has to come while the image record is alive, because the tile count and the tile pointer are
    // in it; the record itself goes last.
    JP2_TRY(JP2_Tile_Array_Delete(pImage, pMemory));
    JP2_TRY(JP2_Packed_Headers_Delete(&pImage->ppm, pMemory));
    JP2_TRY(JP2_TLM_Marker_Array_Delete(&pImage->pTlm));
    for (U8*& pu8 : pImage->apu8Significance)
        JP2_TRY(JP2_Memory_Free(pMemory, &pu8));
    JP2_TRY(JP2_Memory_Free(pMemory, &pImage->pu32Sign));
    JP2_TRY(JP2_Memory_Free(pMemory, &pImage->ps8Precision));
    JP2_TRY(JP2_Memory_Free(pMemory, &pImage->pu8XRsiz));
    JP2_TRY(JP2_Memory_Free(pMemory, &pImage->pu8YRsiz));
    JP2_TRY(JP2_Memory_Free(pMemory, &pImage->pau32Regions));
    return JP2_Memory_Free(pMemory, ppImage);
}

// Needs no image record, so the count can be had before JP2_Image_New asks for it.
S32 JP2_Codestream_Get_Number_Components(JP2_Cache* pCache, U16* pu16Components)
{
    U16 u16 = 0;
    // Assumes the codestream starts at offset 0 of the cache: SOC takes 2 bytes, the SIZ marker 2,
    // its length 2, and the count follows 34 bytes into the body, which makes 40.
    S32 s32Result = JP2_Cache_Read_UShort(pCache, 40, &u16);
    if (s32Result != 0)
        return s32Result == -1 ? -1 : -2;
    if (u16 < 1 || u16 > JP2_MAX_COMPONENTS)
        return -6;
    *pu16Components = u16;
    return 0;
}

// Reads from SOC up to the first SOT and leaves *pu64Position on that marker, ready for
// JP2_Codestream_Read_Tile_Header. SIZ has to come first, since it creates the tiles that the
// other readers write into. The position is updated only when the SOT is reached.
S32 JP2_Codestream_Read_Main_Header(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory,
                                    U64* pu64Position, JP2_Component_Totals* pTotals, U8* pu8Mct,
                                    JP2_Packed_Headers* pComments)
{
    U64 u64Pos = *pu64Position;
    U16 u16Marker = 0;
    JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Pos, &u16Marker));
    if (u16Marker != JP2_SOC)
        return -19;
    u64Pos += 2;
    // Just a look ahead: the position stays on SIZ, and the loop below reads the segment in its
    // first round.
    JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Pos, &u16Marker));
    if (u16Marker != JP2_SIZ)
        return -19;
    bool bCod = false, bQcd = false;
    for (;;) {
        JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Pos, &u16Marker));
        // Markers in this range have no length field, so just the two marker bytes are skipped;
        // reading a length here would take the next marker for one.
        if (u16Marker >= 0xFF30 && u16Marker <= 0xFF3F) {
            u64Pos += 2;
            continue;
        }
        if (u16Marker == JP2_SOT)
            break;
        switch (u16Marker) {
        // These belong in tile-part headers, in the packet data or at the very start or end, so
        // meeting one here means the header is malformed.
        case JP2_SOC:
        case JP2_PLT:
        case JP2_PPT:
        case JP2_SOP:
        case JP2_SOD:
        case JP2_EOC:
            return -19;
        default:
            break;
        }
        if (!pImage->u8SizSeen && u16Marker != JP2_SIZ)
            return -19;
        U16 u16Length = 0;
        JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Pos + 2, &u16Length));
        if (u16Length < 2)
            return -19;
        const U64 u64Body = u64Pos + 4;
        JP2_Segment_Reader pfRead = nullptr;
        switch (u16Marker) {
        case JP2_SIZ: pfRead = readSIZ; break;
        case JP2_COD: pfRead = readCOD, bCod = true; break;
        case JP2_COC: pfRead = readCOC; break;
        case JP2_TLM: pfRead = readTLM; break;
        case JP2_QCD: pfRead = readQCD, bQcd = true; break;
        case JP2_QCC: pfRead = readQCC; break;
        case JP2_RGN: pfRead = readRGN; break;
        case JP2_POC: pfRead = readPOC; break;
        case JP2_PPM: pfRead = readPPM; break;
        case JP2_COM: pfRead = readCOM; break;
        // A marker without a reader is not an error; its length is used to step over it.
        default: break;
        }
        if (pfRead != nullptr) {
            U32 u32Consumed = 0;
            JP2_TRY(pfRead(pImage, pCache, pMemory, u16Length, 0, &u32Consumed, u64Body, 0));
            // The tiles have to exist before the next segment, because COD, QCD and the others
            // store straight into them. It happens once, as readSIZ refuses a second SIZ.
            if (u16Marker == JP2_SIZ)
                JP2_TRY(newTiles(pImage, pMemory, pTotals));
            // Using the current count as the index appends. The stored range starts at the
            // two-byte Rcom field and includes it.
            if (u16Marker == JP2_COM && pComments != nullptr)
                JP2_TRY(JP2_Packed_Headers_Set(pComments, pMemory, pComments->u32Count, u64Body, u16Length - 2u));
        }
        // The length counts itself but not the marker: a segment of length 12 moves on by 14.
        u64Pos += 2 + (U64)u16Length;
    }
    *pu64Position = u64Pos;
    U8 u8Mct = 0;
    // Non-zero when at least one tile has a component transform according to the main header;
    // tile-part headers read later are not reflected.
    for (S32 t = 0; t < pImage->s32Tiles; ++t)
        u8Mct |= pImage->pTiles[t].u8Mct;
    if (pu8Mct != nullptr)
        *pu8Mct = u8Mct;
    // Both defaults have to be present, or some component could be left without coding or
    // quantisation values.
    return bCod && bQcd ? 0 : -19;
}

// Reads one tile-part header from its SOT to its SOD and ends by setting where the tile's packet
// headers and data start. It needs the tiles from the main header.
S32 JP2_Codestream_Read_Tile_Header(JP2_Image* pImage, JP2_Cache* pCache, JP2_Memory* pMemory, U64* pu64End,
                                    U64 u64SotPosition, S32* ps32Tile)
{
    U16 u16Marker = 0, u16Length = 0;
    JP2_TRY(JP2_Cache_Read_UShort(pCache, u64SotPosition, &u16Marker));
    if (u16Marker != JP2_SOT)
        return -19;
    JP2_TRY(JP2_Cache_Read_UShort(pCache, u64SotPosition + 2, &u16Length));
    S32 s32Tile = 0;
    U64 u64End = 0;
    // Every failure in here, a short read included, is reported as -19; the outputs are written
    // only once the tile number is known to be valid.
    if (readSOT(pImage, pCache, u16Length, u64SotPosition, &s32Tile, &u64End) != 0)
        return -19;
    *ps32Tile = s32Tile;
    *pu64End = u64End;
    JP2_Tile* pTile = &pImage->pTiles[s32Tile];
    // Counts headers begun, so a tile-part whose header fails further on is included.
    ++pTile->u32TileParts;
    U64 u64Pos = u64SotPosition + 2 + u16Length;
    for (;;) {
        JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Pos, &u16Marker));
        if (u16Marker >= 0xFF30 && u16Marker <= 0xFF3F) {
            u64Pos += 2;
            continue;
        }
        // SOD has no length field; the data begins right after its two bytes.
        if (u16Marker == JP2_SOD)
            return locatePacketHeaders(pImage, pCache, pTile, u64Pos + 2, u64End);
        switch (u16Marker) {
        case JP2_SOC:
        case JP2_SIZ:
        case JP2_TLM:
        case JP2_PLM:
        case JP2_PPM:
        case JP2_SOT:
        case JP2_SOP:
        case JP2_EOC:
            return -19;
        default:
            break;
        }
        JP2_TRY(JP2_Cache_Read_UShort(pCache, u64Pos + 2, &u16Length));
        if (u16Length < 2)
            return -19;
        JP2_Segment_Reader pfRead = nullptr;
        switch (u16Marker) {
        case JP2_COD: pfRead = readCOD; break;
        case JP2_COC: pfRead = readCOC; break;
        case JP2_QCD: pfRead = readQCD; break;
        case JP2_QCC: pfRead = readQCC; break;
        case JP2_RGN: pfRead = readRGN; break;
        case JP2_POC: pfRead = readPOC; break;
        case JP2_PPT: pfRead = readPPT; break;
        case JP2_COM: pfRead = readCOM; break;
        default: break;
        }
        if (pfRead != nullptr) {
            U32 u32Consumed = 0;
            // The 1 marks a tile-part header: the readers then limit themselves to s32Tile and use
            // the tile precedences, which override the main header's.
            JP2_TRY(pfRead(pImage, pCache, pMemory, u16Length, 1, &u32Consumed, u64Pos + 4, s32Tile));
        }
        u64Pos += 2 + (U64)u16Length;
        // Reaching the end exactly is refused too, as no room would be left for SOD. With an end
        // of 0 the length is unknown and the check is skipped.
        if (u64End != 0 && u64Pos >= u64End)
            return -19; // the header runs past its tile-part
    }
}

S32 JP2_TLM_Marker_Array_New(JP2_TLM_Marker_Array** ppArray, JP2_Memory* pMemory)
{
    *ppArray = static_cast<JP2_TLM_Marker_Array*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_TLM_Marker_Array)));
    if (*ppArray == nullptr)
        return -1;
    memset(*ppArray, 0, sizeof(JP2_TLM_Marker_Array));
    (*ppArray)->pMemory = pMemory;
    return 0;
}

S32 JP2_TLM_Marker_Array_Delete(JP2_TLM_Marker_Array** ppArray)
{
    JP2_TLM_Marker_Array* pArray = *ppArray;
    if (pArray == nullptr)
        return 0;
    // Copied out first, since the array that holds it is freed at the end.
    JP2_Memory* pMemory = pArray->pMemory;
    for (JP2_TLM_Record*& pRecord : pArray->apRecords) {
        // Slots are empty for numbers not used and for segments that held no entries.
        if (pRecord == nullptr)
            continue;
        JP2_TRY(JP2_Memory_Free(pMemory, &pRecord->pu16Tiles));
        JP2_TRY(JP2_Memory_Free(pMemory, &pRecord->pu32Lengths));
        JP2_TRY(JP2_Memory_Free(pMemory, &pRecord));
    }
    return JP2_Memory_Free(pMemory, ppArray);
}

// Adds one tile-part length segment as a record of tile numbers and lengths. The record is
// attached only after all entries have been read, so a failure leaves the array as it was.
S32 JP2_TLM_Marker_Array_Read_and_Add_Marker(JP2_TLM_Marker_Array* pArray, JP2_Cache* pCache, U64 u64Body,
                                             U16 u16Length)
{
    if (u16Length <= 5)
        return -19;
    U8 u8Z = 0, u8S = 0;
    JP2_TRY(readByte(pCache, u64Body, &u8Z));
    JP2_TRY(readByte(pCache, u64Body + 1, &u8S));
    // Numbered from 0 without gaps: a repeat or a gap is malformed.
    if (u8Z != pArray->u32Used)
        return -19;
    // Bits 4 and 5 give the size of a tile number in bytes (0, 1 or 2), and 3 is taken as 2. Bit 6
    // chooses between two-byte and four-byte lengths.
    U32 u32St = u8S >> 4 & 3;
    if (u32St == 3)
        u32St = 2;
    const U32 u32Sp = u8S >> 6 & 1;
    // For one-byte tile numbers and four-byte lengths this is 1 + 2 + 2 = 5. A segment length of
    // 24 leaves 20 bytes after its 4 fixed ones, so n = 4; a partial entry at the end is ignored.
    const U32 u32Entry = u32St + 2 + 2 * u32Sp;
    const U32 n = (u16Length - 4u) / u32Entry;
    // The segment still counts, so that the next number is accepted, but its slot stays null.
    if (n == 0) {
        pArray->u32Used = u8Z + 1u;
        return 0;
    }
    JP2_Memory* pMemory = pArray->pMemory;
    auto* pRecord = static_cast<JP2_TLM_Record*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_TLM_Record)));
    if (pRecord == nullptr)
        return -1;
    *pRecord = JP2_TLM_Record{n, nullptr, nullptr};
    pRecord->pu16Tiles = static_cast<U16*>(JP2_Memory_Alloc(pMemory, (U64)n * sizeof(U16)));
    pRecord->pu32Lengths = static_cast<U32*>(JP2_Memory_Alloc(pMemory, (U64)n * sizeof(U32)));
    auto release = [&]() {
        JP2_Memory_Free(pMemory, &pRecord->pu16Tiles);
        JP2_Memory_Free(pMemory, &pRecord->pu32Lengths);
        JP2_Memory_Free(pMemory, &pRecord);
    };
    if (pRecord->pu16Tiles == nullptr || pRecord->pu32Lengths == nullptr) {
        release();
        return -1;
    }
    U64 u64At = u64Body + 2;
    for (U32 i = 0; i < n; ++i) {
        S32 s32Result = 0;
        U8 u8 = 0;
        U16 u16 = 0;
        U32 u32 = 0;
        // Without tile numbers in the segment, each entry's place in it serves as the tile number.
        if (u32St == 0)
            pRecord->pu16Tiles[i] = (U16)i;
        else if (u32St == 1)
            s32Result = readByte(pCache, u64At, &u8), pRecord->pu16Tiles[i] = u8;
        else
            s32Result = JP2_Cache_Read_UShort(pCache, u64At, &u16), pRecord->pu16Tiles[i] = u16;
        // Adds 0 when there are no tile numbers, so the length is then read from the start of the
        // entry.
        u64At += u32St;
        if (s32Result == 0) {
            if (u32Sp)
                s32Result = JP2_Cache_Read_ULong(pCache, u64At, &u32);
            else
                s32Result = JP2_Cache_Read_UShort(pCache, u64At, &u16), u32 = u16;
        }
        // Checked once for both reads: a failed tile number skips the length read and arrives here
        // with its own code.
        if (s32Result != 0) {
            release();
            return s32Result;
        }
        pRecord->pu32Lengths[i] = u32;
        u64At += 2 + 2 * u32Sp;
    }
    pArray->apRecords[u8Z] = pRecord;
    pArray->u32Used = u8Z + 1u;
    return 0;
}

U32 JP2_TLM_Marker_Array_Get_Num_Markers(const JP2_TLM_Marker_Array* pArray)
{
    // Counts segments accepted, including those without entries, so a slot below this number can
    // still be null.
    return pArray->u32Used;
}
