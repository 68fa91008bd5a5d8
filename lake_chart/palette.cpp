// Palettes, colour maps and depth colours (see palette.h).
#include "lake_chart/palette.h"

#include <cstring>

// Keeps palettes of up to 256 colours, answers which index a colour has, and turns depths into
// blue shades. The stretch copies go through a colour map that remembers the index found for each
// source pixel value, so the linear palette search runs once per value. The depth colours depend
// on the three settings below, which are shared state and must be set before colours are asked
// for. Pixel counting is separate and finds two palette indices that can be spared.
int DepthFactor = 4;
int g_bRenderingOverlay = 0;
int g_eLayerType = 0;

namespace {

constexpr U32 rgbQuad(U8 red, U8 green, U8 blue) { return (U32)blue | (U32)green << 8 | (U32)red << 16; }

constexpr U32 HIGHLIGHT_GREEN = rgbQuad(8, 243, 0);
constexpr U32 FLAT_WATER = rgbQuad(180, 180, 255);
constexpr U32 TRANSPARENT_KEY = rgbQuad(255, 0, 255);

// While this holds, fills come out as the magenta key instead of a water colour.
bool overlayKeysOut(void) { return g_bRenderingOverlay && g_eLayerType == 2; }

// Factors 1 to 3 multiply the depth by 4, 3 and 2, factor 4 keeps it, and 5 upwards divides it by
// 2, 3 and so on. Depth 21 at factor 4 gives e = 20 and red = green = 215; from v = 128 on the
// shade stays at 1, the deepest blue.
U32 shade(int depth)
{
    int f = DepthFactor < 1 ? 1 : DepthFactor;
    int v;
    if (f <= 3)
        v = depth * (5 - f);
    else if (f == 4)
        v = depth;
    else
        v = depth / (f - 3);
    int e = v / 2 * 2; // toward zero
    if (e > 127)
        e = 127;
    U8 c = (U8)(255 - 2 * e);
    return overlayKeysOut() ? TRANSPARENT_KEY : rgbQuad(c, c, 255);
}

int findColour(const ClPalette* palette, U32 colour)
{
    U8 r = (U8)colour, g = (U8)(colour >> 8), b = (U8)(colour >> 16);
    for (int i = 0; i < palette->nColorCount && i < 256; ++i) {
        const ClColor& c = palette->aColors[i];
        if (c.ucRed == r && c.ucGreen == g && c.ucBlue == b)
            return i;
    }
    return -1;
}

} // namespace

void PaletteCopy(ClPalette* dst, const ClPalette* src) { memcpy(dst, src, sizeof *dst); }

void PaletteClear(ClPalette* palette) { memset(palette, 0, sizeof *palette); }

// An existing colour is found before the size is checked, so a full palette still answers for
// colours it holds. Only a new colour fails there, with index 0 and result 0.
CL_BOOL PaletteColorAdd(ClPalette* palette, U32 colour, int* pIndex)
{
    *pIndex = 0;
    int i = findColour(palette, colour);
    if (i >= 0) {
        *pIndex = i;
        return 1;
    }
    if (palette->nColorCount >= 256 || palette->nColorCount < 0)
        return 0;
    i = palette->nColorCount++;
    palette->aColors[i] = ClColor{(U8)colour, (U8)(colour >> 8), (U8)(colour >> 16)};
    *pIndex = i;
    return 1;
}

void PaletteMapInit(ClColorMap* map) { memset(map, 0, sizeof *map); }

// A hit is answered by key alone, without comparing the colour, so one map serves one palette and
// one meaning of the keys; start again with PaletteMapInit when either changes. Key 37 is bit 5 of
// presence word 1.
CL_BOOL PaletteColorIndexGet(ClPalette* palette, ClColorMap* map, U32 colour, int key, int* pIndex)
{
    key &= 0xFF;
    if (map->aPresent[key >> 5] & (1u << (key & 31))) {
        *pIndex = map->aIndex[key];
        return 1;
    }
    int i;
    if (!PaletteColorAdd(palette, colour, &i))
        return 0;
    // Recorded only after the add succeeded, so a failed key is tried again next time.
    map->aIndex[key] = (U8)i;
    map->aPresent[key >> 5] |= 1u << (key & 31);
    *pIndex = i;
    return 1;
}

void PaletteCopyFromRgbQuad(ClPalette* palette, const U8* entries, int n)
{
    if (n < 0)
        n = 0;
    if (n > 256)
        n = 256;
    palette->nColorCount = n;
    for (int i = 0; i < n; ++i)
        palette->aColors[i] = ClColor{entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]};
}

void PaletteCopyToRgbQuad(U8* entries, int n, const ClPalette* palette)
{
    // The smaller count wins; entries past it keep their old bytes.
    int count = n < palette->nColorCount ? n : palette->nColorCount;
    for (int i = 0; i < count; ++i) {
        entries[4 * i] = palette->aColors[i].ucBlue;
        entries[4 * i + 1] = palette->aColors[i].ucGreen;
        entries[4 * i + 2] = palette->aColors[i].ucRed;
        entries[4 * i + 3] = 0;
    }
}

int GetPaletteIndexForColor(U32 colour, const U8* rgbQuadPalette, int entriesInUse)
{
    for (int i = 0; i < entriesInUse && i < 256; ++i)
        if (rgbQuadPalette[4 * i] == (U8)colour && rgbQuadPalette[4 * i + 1] == (U8)(colour >> 8) &&
            rgbQuadPalette[4 * i + 2] == (U8)(colour >> 16))
            return i;
    return -1;
}

U32 ColorOfDepth(int depth) { return shade(depth); }

U32 DepthColor(int a, int b, int d, int e, int f)
{
    int g = (a + b) / 2;
    // Without depth colours the highlight needs both a depth and a range, and is tested before the
    // overlay key.
    if (f == 0) {
        if (d != 0 && e != 0 && a < d + e && b > d - e)
            return HIGHLIGHT_GREEN;
        return overlayKeysOut() ? TRANSPARENT_KEY : FLAT_WATER;
    }
    if (d == 0)
        return shade(g);
    // With no range, d must lie strictly between a and b or equal both. With a range the two
    // intervals must overlap: 10 to 20 against 22 with range 3 matches, since 10 < 25 and 20 > 19.
    bool highlighted = e == 0 ? ((a == b && b == d) || (a < d && d < b)) : (a < d + e && b > d - e);
    return highlighted ? HIGHLIGHT_GREEN : shade(g);
}

void GetLeastUsedPaletteEntry(const U8* pixels, int width, int height, int* pEntriesInUse, int* pSpare1,
                              int* pSpare2)
{
    // Four tables, summed at the end: a run of one value does not wait on
    // its own count at every pixel.
    U32 counts[4][256] = {};
    // Rows are taken as contiguous, without padding. An empty or null image counts nothing and
    // ends with spares 0 and 1.
    size_t n = width > 0 && height > 0 && pixels != nullptr ? (size_t)width * (size_t)height : 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[0][pixels[i]];
        ++counts[1][pixels[i + 1]];
        ++counts[2][pixels[i + 2]];
        ++counts[3][pixels[i + 3]];
    }
    for (; i < n; ++i)
        ++counts[0][pixels[i]];
    for (int v = 0; v < 256; ++v)
        counts[0][v] += counts[1][v] + counts[2][v] + counts[3][v];
    LeastUsedPaletteEntryOfCounts(counts[0], pEntriesInUse, pSpare1, pSpare2);
}

void LeastUsedPaletteEntryOfCounts(const U32 counts[256], int* pEntriesInUse, int* pSpare1, int* pSpare2)
{
    // With the top two values unused, the spares go just above the highest used one: 100 gives 101
    // and 102, with 103 entries in use.
    if (counts[255] == 0 && counts[254] == 0) {
        int k = 253;
        while (k >= 0 && counts[k] == 0)
            --k;
        if (k >= 0) {
            *pSpare1 = k + 1;
            *pSpare2 = k + 2;
            *pEntriesInUse = k + 3 > 256 ? 256 : k + 3;
            return;
        }
    }
    // Otherwise the two rarest values are chosen, the lowest index winning ties. Pixels may still
    // use them.
    int first = 0;
    for (int v = 1; v < 256; ++v)
        if (counts[v] < counts[first])
            first = v;
    int second = first == 0 ? 1 : 0;
    for (int v = 0; v < 256; ++v)
        if (v != first && counts[v] < counts[second])
            second = v;
    *pSpare1 = first;
    *pSpare2 = second;
    *pEntriesInUse = 256;
}

void PaletteTestReset(void)
{
    DepthFactor = 4;
    g_bRenderingOverlay = 0;
    g_eLayerType = 0;
}
