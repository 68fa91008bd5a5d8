// Bitmap fonts (see g_fonts.h).
//
// A glyph lying within the clip columns is written a byte of its row at a
// time: the byte's eight pixels are blended with the colour through a mask
// with one 16-bit lane per bit, so each row costs a few word operations and
// no branch per bit (a pixel whose bit is clear is written back unchanged).
// A glyph crossing a clip edge is drawn bit by bit with a test per pixel;
// there a zero byte is skipped whole and the scan jumps from set bit to set
// bit, so the clear bits past the width cost nothing.
#include "graphics/g_fonts.h"

#include "graphics/g_box.h"
#include "graphics/g_pixel.h"
#include "kernel/error.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr U32 FONTS_NO_TABLE_SIZE = 6;

// The eight pixel lanes of each byte value: all ones where the bit is set,
// the leftmost pixel (bit 7) first.
struct LANE_MASKS {
    U16 au16Lane[8];
};

constexpr std::array<LANE_MASKS, 256> s_aLaneMasks = [] {
    std::array<LANE_MASKS, 256> masks{};
    for (U32 v = 0; v < 256; ++v)
        for (U32 i = 0; i < 8; ++i)
            masks[v].au16Lane[i] = (v & (0x80u >> i)) != 0 ? 0xFFFFu : 0u;
    return masks;
}();

// Eight pixels from pPixel on take the colour (doubled into each 16-bit lane
// of u64Colour) where u8Bits has a bit set.
void fonts_BlendByte(COLOR* pPixel, U8 u8Bits, U64 u64Colour)
{
    const U16* pu16Mask = s_aLaneMasks[u8Bits].au16Lane;
    for (U32 half = 0; half < 2; ++half) {
        U64 u64Mask, u64Old;
        memcpy(&u64Mask, pu16Mask + 4 * half, sizeof u64Mask);
        memcpy(&u64Old, pPixel + 4 * half, sizeof u64Old);
        const U64 u64New = (u64Old & ~u64Mask) | (u64Colour & u64Mask);
        memcpy(pPixel + 4 * half, &u64New, sizeof u64New);
    }
}

// A row that may cross a clip edge. Columns are counted in 64 bits so that
// an anchor near the end of the coordinate range cannot wrap around; pRow is
// the buffer row, indexed by column.
void fonts_PutRowClipped(const BITMAP* pDest, COLOR color, const U8* pu8Row, U32 u32Bytes, S64 x, COLOR* pRow)
{
    for (U32 b = 0; b < u32Bytes; ++b, x += 8) {
        U32 u32Bits = pu8Row[b];
        while (u32Bits != 0) {
            const int bit = std::countl_zero((U8)u32Bits);
            u32Bits &= ~(0x80u >> bit);
            const S64 px = x + bit;
            if (px >= pDest->s32ClipLeft && px <= pDest->s32ClipRight)
                pRow[px] = color;
        }
    }
}

} // namespace

void G_FONTS_vPut(BITMAP* pDest, COLOR colorFont, const POINT* pAnchor, const FONT_DEF* pFont, BYTE ucCharacter)
{
    if (pAnchor == nullptr || pFont == nullptr) {
        ERROR_error("g_fonts", 78, "G_FONTS_vPut received bad pointer");
        U_RESET_vReset(FALSE, FALSE);
    }
    if (pFont->ppCharDesc == nullptr) {
        G_BOX_vDrawFilled(pDest, colorFont, pAnchor, FONTS_NO_TABLE_SIZE, FONTS_NO_TABLE_SIZE);
        return;
    }
    const CHAR_DESC* pChar = pFont->ppCharDesc[ucCharacter];
    if (pChar == nullptr) {
        if (pFont->u32Height > 1)
            G_BOX_vDrawFilled(pDest, colorFont, pAnchor, pFont->u32Height - 1, pFont->u32Height - 1);
        return;
    }
    const U32 u32RowBytes = (pChar->u32Width + 7) / 8;
    // The top row of the cell; rows go downward from it.
    const S64 top = (S64)pAnchor->y + pFont->u32Height - pFont->u32Descender - 1;
    const S64 x = pAnchor->x;
    // Glyph row r lies on y = top - r; rows rFirst .. rEnd - 1 are inside the
    // clip rows, and going down a row is going on a row in the buffer.
    const S64 rFirst = std::max<S64>(0, top - pDest->s32ClipTop);
    const S64 rEnd = std::min<S64>(pFont->u32Height, top - pDest->s32ClipBottom + 1);
    if (rFirst >= rEnd)
        return;
    const ptrdiff_t stride = pDest->__u32PixelWidthOfBuffer;
    const U8* pu8Row = pChar->pBuffer + rFirst * u32RowBytes;
    COLOR* pRow = G_PIXEL_pcolLogical(pDest, 0, (PIXEL)(top - rFirst));
    if (x >= pDest->s32ClipLeft && x + 8 * (S64)u32RowBytes - 1 <= pDest->s32ClipRight) {
        const U64 u64Colour = colorFont * 0x0001000100010001ull;
        for (S64 r = rFirst; r < rEnd; ++r, pu8Row += u32RowBytes, pRow += stride)
            for (U32 b = 0; b < u32RowBytes; ++b)
                if (pu8Row[b] != 0)
                    fonts_BlendByte(pRow + x + 8 * b, pu8Row[b], u64Colour);
        return;
    }
    for (S64 r = rFirst; r < rEnd; ++r, pu8Row += u32RowBytes, pRow += stride)
        fonts_PutRowClipped(pDest, colorFont, pu8Row, u32RowBytes, x, pRow);
}

U32 G_FONTS_u32GetWidth(const FONT_DEF* pFont, BYTE ucCharacter)
{
    if (pFont == nullptr)
        return 0;
    if (pFont->ppCharDesc == nullptr)
        return FONTS_NO_TABLE_SIZE;
    const CHAR_DESC* pChar = pFont->ppCharDesc[ucCharacter];
    return pChar != nullptr ? pChar->u32Width : pFont->u32Height;
}

U32 G_FONTS_u32GetHeight(const FONT_DEF* pFont) { return pFont != nullptr ? pFont->u32Height : 0; }

U32 G_FONTS_u32GetAscenderHeight(const FONT_DEF* pFont) { return pFont != nullptr ? pFont->u32Ascender : 0; }

U32 G_FONTS_u32GetDescenderHeight(const FONT_DEF* pFont) { return pFont != nullptr ? pFont->u32Descender : 0; }

U32 G_FONTS_u32GetMaxWidth(const FONT_DEF* pFont) { return pFont != nullptr ? pFont->u32MaxWidth : 0; }

U32 G_FONTS_u32GetInterCharSpacing(const FONT_DEF* pFont)
{
    return pFont != nullptr ? pFont->u32InterCharSpacing : 0;
}

U32 G_FONTS_u32GetCoreHeight(const FONT_DEF* pFont)
{
    return pFont != nullptr ? pFont->u32Height - pFont->u32Ascender - pFont->u32Descender : 0;
}
