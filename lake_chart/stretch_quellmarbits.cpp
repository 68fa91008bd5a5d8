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

void ExpandCopyBitmap(ClImage* target, const RECT& d, const SOURCE& src, const RECT& s, S64 xr, S64 yr, ClColorMap* map)
{
    for (int i = 0; i < d.h; ++i) {
        S64 si = (i * yr) >> 8;
        if (si >= s.h)
            break;
        const U8* srow = src.pixels + (size_t)(s.y + si) * (size_t)src.width + (size_t)s.x;
        U8* drow = target->pData + (size_t)(d.y + i) * (size_t)target->iWidth + (size_t)d.x;
        for (int j = 0; j < d.w; ++j) {
            S64 sj = (j * xr) >> 8;
            if (sj >= s.w)
                break;
            U8 v = srow[sj];
            int index;
            if (isKey(src, v) || !targetIndex(target, map, src, v, &index))
                continue;
            drow[j] = (U8)index;
        }
    }
}

S64 distance2(const ClColor& a, int r, int g, int b)
{
    S64 dr = a.ucRed - r, dg = a.ucGreen - g, db = a.ucBlue - b;
    return dr * dr + dg * dg + db * db;
}

void ShrinkCopyBitmap(ClImage* target, const RECT& d, const SOURCE& src, const RECT& s, S64 xr, S64 yr, ClColorMap* map)
{
    S64 xstep = 65536 / xr, ystep = 65536 / yr;
    S64 area = xstep * ystep / 256;
    int lastRow = -1;
    for (int k = 0; k < s.h; ++k) {
        int di = (int)((128 + k * ystep) >> 8);
        if (di >= d.h)
            break;
        bool firstOnRow = di != lastRow;
        lastRow = di;
        const U8* srow = src.pixels + (size_t)(s.y + k) * (size_t)src.width + (size_t)s.x;
        U8* drow = target->pData + (size_t)(d.y + di) * (size_t)target->iWidth + (size_t)d.x;
        for (int c = 0; c < s.w; ++c) {
            int dj = (int)((128 + c * xstep) >> 8);
            if (dj >= d.w)
                break;
            U8 v = srow[c];
            int index;
            if (isKey(src, v) || !targetIndex(target, map, src, v, &index))
                continue;
            if (!firstOnRow) {
                const ClColor& now = target->palette.aColors[drow[dj]];
                const ClColor& next = target->palette.aColors[index];
                int r = (U8)(next.ucRed * area / 256), g = (U8)(next.ucGreen * area / 256),
                    b = (U8)(next.ucBlue * area / 256);
                if (distance2(next, r, g, b) >= distance2(now, r, g, b))
                    continue;
            }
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
