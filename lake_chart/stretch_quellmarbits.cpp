// Stretch copies (see stretch_quellmarbits.h).
//
// A copy first clips both rectangles in step with each other to their
// images, then turns their rows bottom-up. A source wider than the
// destination is reduced: of the source rows landing on one destination
// row the first writes, later ones replace a pixel only with a colour
// nearer to the area-weighted reference. Otherwise each destination pixel
// takes the source pixel under it. The source palette's colours reach the
// target palette through a colour map, so each source value is looked up
// once per copy; colours a full target palette lacks are left undrawn.
#include "lake_chart/stretch_quellmarbits.h"

#include "lake_chart/palette.h"

#include <cstring>

namespace {

int lastKind = 0;

struct RECT {
    int x, y, w, h;
};

struct SOURCE {
    const U8* pixels;
    int width, height;
    int nColours;
    const U8* quads;
    bool transparent;
    U8 key[3]; // blue, green, red
};

bool reaches(const RECT& r, int width, int height)
{
    return r.x < width && r.x + r.w > 0 && r.y < height && r.y + r.h > 0;
}

// Clips both rectangles to their images, keeping them in step. False when
// either is then empty or outside its image.
bool ClipRectangles(RECT& s, RECT& d, int srcW, int srcH, int dstW, int dstH, S64 xr, S64 yr)
{
    if (s.x < 0) {
        S64 cut = -s.x;
        int move = (int)((cut * 65536 / xr) >> 8);
        d.x += move;
        d.w -= move;
        s.w -= (int)cut;
        s.x = 0;
    }
    if (s.x + s.w > srcW) {
        S64 cut = s.x + s.w - srcW;
        d.w -= (int)((cut * 65536 / xr) >> 8);
        s.w = srcW - s.x;
    }
    if (s.y < 0) {
        S64 cut = -s.y;
        int move = (int)((cut * 65536 / yr) >> 8);
        d.y += move;
        d.h -= move;
        s.h -= (int)cut;
        s.y = 0;
    }
    if (s.y + s.h > srcH) {
        S64 cut = s.y + s.h - srcH;
        d.h -= (int)((cut * 65536 / yr) >> 8);
        s.h = srcH - s.y;
    }
    if (d.x < 0) {
        S64 cut = -d.x;
        int move = (int)((cut * xr) >> 8);
        s.x += move;
        s.w -= move;
        d.w -= (int)cut;
        d.x = 0;
    }
    if (d.x + d.w > dstW) {
        S64 cut = d.x + d.w - dstW;
        s.w -= (int)((cut * xr) >> 8);
        d.w = dstW - d.x;
    }
    if (d.y < 0) {
        S64 cut = -d.y;
        int move = (int)((cut * yr) >> 8);
        s.y += move;
        s.h -= move;
        d.h -= (int)cut;
        d.y = 0;
    }
    if (d.y + d.h > dstH) {
        S64 cut = d.y + d.h - dstH;
        s.h -= (int)((cut * yr) >> 8);
        d.h = dstH - d.y;
    }
    if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0)
        return false;
    if (s.x < 0 || s.y < 0 || s.x + s.w > srcW || s.y + s.h > srcH)
        return false;
    if (d.x < 0 || d.y < 0 || d.x + d.w > dstW || d.y + d.h > dstH)
        return false;
    return true;
}

U32 colourOf(const SOURCE& src, U8 value)
{
    if (value >= src.nColours)
        return 0;
    const U8* q = src.quads + 4 * value;
    return (U32)q[2] | (U32)q[1] << 8 | (U32)q[0] << 16;
}

bool isKey(const SOURCE& src, U8 value)
{
    if (!src.transparent || value >= src.nColours)
        return false;
    const U8* q = src.quads + 4 * value;
    return q[0] == src.key[0] && q[1] == src.key[1] && q[2] == src.key[2];
}

// Target palette index of a source value; false when the palette is full.
bool targetIndex(ClImage* target, ClColorMap* map, const SOURCE& src, U8 value, int* index)
{
    return PaletteColorIndexGet(&target->palette, map, colourOf(src, value), value, index) != 0;
}

// What each source value draws, found the first time the copy meets the
// value (so the target palette grows in the order the pixels are met):
// the target index, or SKIP for the key colour and for colours a full
// target palette lacks (a full palette stays full for the rest of the copy).
struct ValueTable {
    static constexpr S16 UNKNOWN = -2, SKIP = -1;
    S16 entry[256];
    ClImage* target;
    ClColorMap* map;
    const SOURCE* src;

    ValueTable(ClImage* t, ClColorMap* m, const SOURCE& s) : target(t), map(m), src(&s)
    {
        for (S16& e : entry)
            e = UNKNOWN;
    }
    S16 learn(U8 v)
    {
        int index = 0;
        S16 e = SKIP;
        if (!isKey(*src, v) && targetIndex(target, map, *src, v, &index))
            e = (S16)index;
        entry[v] = e;
        return e;
    }
    S16 operator[](U8 v)
    {
        S16 e = entry[v];
        return e != UNKNOWN ? e : learn(v);
    }
};

// The end of the run of equal values that starts at c (at most `end`).
int runEnd(const U8* row, int c, int end)
{
    const U8 v = row[c];
    const U64 all = 0x0101010101010101ull * v;
    int k = c + 1;
    while (k + 8 <= end) {
        U64 w;
        memcpy(&w, row + k, 8);
        const U64 diff = w ^ all;
        if (diff != 0)
            return k + __builtin_ctzll(diff) / 8; // bytes are read little-endian
        k += 8;
    }
    while (k < end && row[k] == v)
        ++k;
    return k;
}

void ExpandCopyBitmap(ClImage* target, const RECT& d, const SOURCE& src, const RECT& s, S64 xr, S64 yr, ClColorMap* map)
{
    ValueTable table(target, map, src);
    // Destination column j shows source column (j * xr) >> 8; the columns
    // that reach the source rectangle.
    int columns = 0;
    while (columns < d.w && ((columns * xr) >> 8) < s.w)
        ++columns;
    // The source columns shown: 0 .. (columns - 1) * xr >> 8.
    const int used = columns > 0 ? (int)(((S64)(columns - 1) * xr) >> 8) + 1 : 0;
    S64 lastSi = -1;
    bool lastWhole = false; // the previous row drew every one of its columns
    const U8* lastRow = nullptr;
    for (int i = 0; i < d.h; ++i) {
        S64 si = (i * yr) >> 8;
        if (si >= s.h)
            break;
        U8* drow = target->pData + (size_t)(d.y + i) * (size_t)target->iWidth + (size_t)d.x;
        if (si == lastSi && lastWhole) {
            // The same source row again, every pixel drawn: the same bytes.
            memcpy(drow, lastRow, (size_t)columns);
            continue;
        }
        const U8* srow = src.pixels + (size_t)(s.y + si) * (size_t)src.width + (size_t)s.x;
        bool whole = true;
        // Run by run: the source columns [c, e) fill the destination
        // columns from the first showing c to the first showing e.
        int j = 0;
        for (int c = 0; c < used;) {
            const int e = runEnd(srow, c, used);
            const int jEnd = e >= used ? columns : (int)(((S64)e * 256 + xr - 1) / xr);
            const S16 v = table[srow[c]];
            if (v < 0)
                whole = false;
            else
                memset(drow + j, (U8)v, (size_t)(jEnd - j));
            j = jEnd;
            c = e;
        }
        lastSi = si;
        lastWhole = whole;
        lastRow = drow;
    }
}

S64 distance2(const ClColor& a, int r, int g, int b)
{
    S64 dr = a.ucRed - r, dg = a.ucGreen - g, db = a.ucBlue - b;
    return dr * dr + dg * dg + db * db;
}

void ShrinkCopyBitmap(ClImage* target, const RECT& d, const SOURCE& src, const RECT& s, S64 xr, S64 yr, ClColorMap* map)
{
    ValueTable table(target, map, src);
    S64 xstep = 65536 / xr, ystep = 65536 / yr;
    S64 area = xstep * ystep / 256;
    // Source column c lands on destination column (128 + c * xstep) >> 8;
    // the columns that land inside.
    int columns = 0;
    while (columns < s.w && ((128 + columns * xstep) >> 8) < d.w)
        ++columns;
    int lastRow = -1;
    for (int k = 0; k < s.h; ++k) {
        int di = (int)((128 + k * ystep) >> 8);
        if (di >= d.h)
            break;
        bool firstOnRow = di != lastRow;
        lastRow = di;
        const U8* srow = src.pixels + (size_t)(s.y + k) * (size_t)src.width + (size_t)s.x;
        U8* drow = target->pData + (size_t)(d.y + di) * (size_t)target->iWidth + (size_t)d.x;
        if (firstOnRow) {
            // The first source row on a destination row writes: run by run,
            // the destination columns its source columns land on (a later
            // column landing where an earlier one did writes over it).
            for (int c = 0; c < columns;) {
                const int e = runEnd(srow, c, columns);
                const S16 v = table[srow[c]];
                if (v >= 0) {
                    const int j0 = (int)((128 + c * xstep) >> 8), j1 = (int)((128 + (e - 1) * xstep) >> 8);
                    memset(drow + j0, (U8)v, (size_t)(j1 - j0 + 1));
                }
                c = e;
            }
            continue;
        }
        for (int c = 0; c < columns; ++c) {
            int dj = (int)((128 + c * xstep) >> 8);
            const S16 e = table[srow[c]];
            if (e < 0)
                continue;
            const int index = e;
            const ClColor& now = target->palette.aColors[drow[dj]];
            const ClColor& next = target->palette.aColors[index];
            int r = (U8)(next.ucRed * area / 256), g = (U8)(next.ucGreen * area / 256),
                b = (U8)(next.ucBlue * area / 256);
            if (distance2(next, r, g, b) >= distance2(now, r, g, b))
                continue;
            drow[dj] = (U8)index;
        }
    }
}

int stretch(ClImage* target, RECT d, RECT s, const SOURCE& src)
{
    lastKind = 0;
    if (target == nullptr || target->pData == nullptr || src.pixels == nullptr || src.quads == nullptr)
        return 0;
    if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0 || src.width <= 0 || src.height <= 0)
        return 0;
    if (!reaches(s, src.width, src.height) || !reaches(d, target->iWidth, target->iHeight))
        return 0;
    S64 xr = (S64)s.w * 256 / d.w, yr = (S64)s.h * 256 / d.h;
    if (xr <= 0 || yr <= 0)
        return 0;
    if (!ClipRectangles(s, d, src.width, src.height, target->iWidth, target->iHeight, xr, yr))
        return 0;
    // Rows bottom-up: the lower edge of a rectangle is height - its bottom.
    s.y = src.height - (s.y + s.h);
    d.y = target->iHeight - (d.y + d.h);
    ClColorMap map;
    PaletteMapInit(&map);
    if (xr > 256) {
        lastKind = 2;
        ShrinkCopyBitmap(target, d, src, s, xr, yr, &map);
    } else {
        lastKind = 1;
        ExpandCopyBitmap(target, d, src, s, xr, yr, &map);
    }
    return 0;
}

} // namespace

int StretchQuellmarBits(ClImage* target, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                        const U8* srcPixels, int srcHeight, int srcWidth, int nSrcColours, const U8* srcRgbQuad)
{
    SOURCE src = {srcPixels, srcWidth, srcHeight, nSrcColours < 0 ? 0 : nSrcColours > 256 ? 256 : nSrcColours,
                  srcRgbQuad, false, {0, 0, 0}};
    return stretch(target, RECT{dx, dy, dw, dh}, RECT{sx, sy, sw, sh}, src);
}

int TransparentStretchQuellmarBits(ClImage* target, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                   const U8* srcPixels, int srcHeight, int srcWidth, int nSrcColours,
                                   const U8* srcRgbQuad, int bTransparent, const U8* transparentRgbQuad)
{
    SOURCE src = {srcPixels, srcWidth, srcHeight, nSrcColours < 0 ? 0 : nSrcColours > 256 ? 256 : nSrcColours,
                  srcRgbQuad, bTransparent != 0 && transparentRgbQuad != nullptr, {0, 0, 0}};
    if (src.transparent) {
        src.key[0] = transparentRgbQuad[0];
        src.key[1] = transparentRgbQuad[1];
        src.key[2] = transparentRgbQuad[2];
    }
    return stretch(target, RECT{dx, dy, dw, dh}, RECT{sx, sy, sw, sh}, src);
}

int StretchLastCopyKind(void) { return lastKind; }
