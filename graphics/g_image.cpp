// Images (see g_image.h).
//
// One walker per data form reads the run-length groups row by row and hands
// each literal pixel and each run to the routine's writer, which applies its
// own blend rule and bound. The walkers read the data once; the writers
// treat a transparent run as one skip and an opaque run as one fill, and
// weigh a blended run's colour once.
//
// Coordinates are formed in 64 bits and tested before they become PIXELs,
// so an anchor near the end of the coordinate range cannot wrap around into
// the picture. The routines that write straight into the buffer keep to the
// bitmap's whole surface (the full picture of a window): the unit bounded
// them by its 800 x 600 screen, which a smaller bitmap does not have.
#include "graphics/g_image.h"

#include "graphics/g_pixel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Rgba {
    U8 r;
    U8 g;
    U8 b;
    U8 a;
};

constexpr Rgba RGBA_OPAQUE_BLACK{0, 0, 0, 255};
constexpr U8 IMAGE32_RUN_MARK = 90; // 'Z'
constexpr U16 IMAGE_RUN_MARK = 0xFFFF;
constexpr double IMAGE_DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr double IMAGE_SECTOR_DEGREES_TO_RADIANS = 0.017453;
constexpr S64 IMAGE_SCREEN_WIDTH = 800;
constexpr S64 IMAGE_SCREEN_HEIGHT = 600;

COLOR image32_Color(const Rgba& c) { return (COLOR)((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3)); }

enum class Blend {
    SHIFT,  // (a * src + (255 - a) * old) >> 8
    DIVIDE, // (a * src + (255 - a) * old) / 255
};

// The new colour's channels weighted by alpha, and the old one's weight.
struct Weighted {
    U32 r;
    U32 g;
    U32 b;
    U32 inverse;
};

Weighted image32_Weigh(const Rgba& c)
{
    const U32 a = c.a;
    return Weighted{a * (c.r >> 3u), a * (c.g >> 2u), a * (c.b >> 3u), 255u - a};
}

template <Blend B>
COLOR image32_Mix(const Weighted& w, COLOR old)
{
    U32 r = w.r + w.inverse * ((old >> 11) & 0x1Fu);
    U32 g = w.g + w.inverse * ((old >> 5) & 0x3Fu);
    U32 b = w.b + w.inverse * (old & 0x1Fu);
    if constexpr (B == Blend::SHIFT) {
        r >>= 8;
        g >>= 8;
        b >>= 8;
    } else {
        r /= 255;
        g /= 255;
        b /= 255;
    }
    return (COLOR)(r << 11 | g << 5 | b);
}

// Columns and rows that may be written: [left, right] x [bottom, top].
struct Bounds {
    S64 left;
    S64 bottom;
    S64 right;
    S64 top;
};

Bounds image_ClipBounds(const BITMAP* pDest)
{
    return Bounds{pDest->s32ClipLeft, pDest->s32ClipBottom, pDest->s32ClipRight, pDest->s32ClipTop};
}

// The whole surface, never more than the buffer holds.
Bounds image_SurfaceBounds(const BITMAP* pDest)
{
    const S64 width = std::min(pDest->pixels_wide_full_screen, pDest->__u32PixelWidthOfBuffer);
    const S64 height = std::min(pDest->pixels_high_full_screen, pDest->__u32PixelHeightOfBuffer);
    return Bounds{0, 0, width - 1, height - 1};
}

// Writes a span of n equal pixels from (x, y) on, inside the bounds.
// bBlendOpaque blends an opaque colour by the rule instead of storing it.
template <Blend B>
void image32_Span(BITMAP* pDest, const Bounds& bounds, S64 x, S64 y, S64 n, const Rgba& c, bool bBlendOpaque = false)
{
    if (c.a == 0 || y < bounds.bottom || y > bounds.top)
        return;
    const S64 x0 = std::max(x, bounds.left);
    const S64 x1 = std::min(x + n - 1, bounds.right);
    if (x0 > x1)
        return;
    COLOR* pPixel = G_PIXEL_pcolLogical(pDest, (PIXEL)x0, (PIXEL)y);
    if (c.a == 255 && !bBlendOpaque) {
        G_PIXEL_vFillRun(pPixel, (size_t)(x1 - x0 + 1), image32_Color(c));
        return;
    }
    const Weighted w = image32_Weigh(c);
    for (S64 i = x0; i <= x1; ++i, ++pPixel)
        *pPixel = image32_Mix<B>(w, *pPixel);
}

// Walks 32-bit run-length data: literal(x, row, pixel) and run(x, row, n,
// pixel), x counted from the image's left. A row ends when x reaches
// nLiteralLimit (the width but for the partial routines); a run goes on to
// the width and no further.
template <typename Literal, typename Run>
void image32_Walk(const U8* p, S32 nWidth, S32 nRows, S32 nLiteralLimit, Literal&& literal, Run&& run)
{
    Rgba prev = RGBA_OPAQUE_BLACK;
    for (S32 k = 0; k < nRows; ++k) {
        S32 x = 0;
        while (x < nLiteralLimit) {
            if (p[0] == IMAGE32_RUN_MARK && p[3] == 0) {
                const S32 n = (S32)std::min<U32>(p[1] + 256u * p[2], (U32)(nWidth - x));
                p += 4;
                if (n > 0)
                    run(x, k, n, prev);
                x += n;
            } else {
                prev = Rgba{p[0], p[1], p[2], p[3]};
                p += 4;
                literal(x, k, prev);
                ++x;
            }
        }
    }
}

// Bytes of 32-bit run-length data of nRows rows, as image32_Walk reads them.
size_t image32_RunLengthBytes(const U8* p, S32 nWidth, S32 nRows)
{
    size_t bytes = 0;
    for (S32 k = 0; k < nRows; ++k) {
        S32 x = 0;
        while (x < nWidth) {
            const U8* q = p + bytes;
            bytes += 4;
            const bool bRun = q[0] == IMAGE32_RUN_MARK && q[3] == 0;
            x += bRun ? (S32)std::min<U32>(q[1] + 256u * q[2], (U32)(nWidth - x)) : 1;
        }
    }
    return bytes;
}

// Walks 16-bit run-length data: put(x, row, n, colour).
template <typename Put>
void image_Walk(const U16* p, S32 nWidth, S32 nRows, S32 nLiteralLimit, Put&& put)
{
    for (S32 k = 0; k < nRows; ++k) {
        COLOR colorLast = 0x0000;
        S32 x = 0;
        while (x < nLiteralLimit) {
            const U16 u16Value = *p++;
            if (u16Value != IMAGE_RUN_MARK) {
                colorLast = u16Value;
                put(x, k, 1, colorLast);
                ++x;
                continue;
            }
            const S32 n = std::min<S32>(*p++, nWidth - x);
            if (n > 0)
                put(x, k, n, colorLast);
            x += n;
        }
    }
}

void image_PutSpan(BITMAP* pDest, const Bounds& bounds, S64 x, S64 y, S64 n, COLOR color)
{
    if (y < bounds.bottom || y > bounds.top)
        return;
    const S64 x0 = std::max(x, bounds.left);
    const S64 x1 = std::min(x + n - 1, bounds.right);
    if (x0 <= x1)
        G_PIXEL_vFillRun(G_PIXEL_pcolLogical(pDest, (PIXEL)x0, (PIXEL)y), (size_t)(x1 - x0 + 1), color);
}

// A fraction limited to 0..1; anything not a number counts as 0.
float image_Fraction(float f) { return f > 0.0f ? std::min(f, 1.0f) : 0.0f; }

// Rows or columns of a fraction of a size, in single precision as the
// callers' fractions are; never beyond the size.
S32 image_Part(float fFraction, S32 nSize)
{
    const float f = fFraction * (float)nSize;
    if (!(f > 0.0f))
        return 0;
    return f >= (float)nSize ? nSize : (S32)f;
}

// The 32-bit bilinear rotation shared by both forms: calls write(x, y, A,
// R, G, B) with the alpha-weighted sums for the bitmap pixels of the turned
// image's box that some sample reaches (it may pass over a pixel whose
// samples are all transparent: both writers leave a pixel with A at most
// 65536 as it is).
template <typename Write>
void image32_Rotate(const U8* pu8Data, S32 nWidth, S32 nHeight, const POINT* pptAnchor, const POINT* pptCenter,
                    double dAngle, const Bounds& box, Write&& write)
{
    if (pu8Data == nullptr || nWidth <= 0 || nHeight <= 0)
        return;
    const double c = std::cos(dAngle), s = std::sin(dAngle);
    if (!std::isfinite(c) || !std::isfinite(s))
        return;
    const double ax = pptAnchor->x, ay = pptAnchor->y, cx = pptCenter->x, cy = pptCenter->y;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    const double corners[4][2] = {{0, 0}, {(double)nWidth, 0}, {0, (double)nHeight}, {(double)nWidth, (double)nHeight}};
    for (const auto& corner : corners) {
        const double x = ax + c * (corner[0] - cx) - s * (corner[1] - cy);
        const double y = ay + s * (corner[0] - cx) + c * (corner[1] - cy);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // Limited first, so that the conversions stay defined far off the bitmap.
    auto toInt = [](double v) { return (S64)std::clamp(v, -1e12, 1e12); };
    const S64 i0 = std::clamp<S64>(toInt(minX) - 1, box.left, box.right + 1);
    const S64 i1 = std::clamp<S64>(toInt(maxX) + 2, box.left, box.right + 1);
    const S64 j0 = std::clamp<S64>(toInt(minY) - 1, box.bottom, box.top + 1);
    const S64 j1 = std::clamp<S64>(toInt(maxY) + 2, box.bottom, box.top + 1);
    const S64 cf = std::clamp<S64>((S64)(c * 65536), -65536, 65536);
    const S64 sf = std::clamp<S64>((S64)(s * 65536), -65536, 65536);
    const S64 cx16 = (S64)pptCenter->x * 65536, cy16 = (S64)pptCenter->y * 65536;
    const S64 xLimit = (S64)nWidth * 65536 + 65535, yLimit = (S64)nHeight * 65536 + 65535;

    // Of each row, only the span whose samples can fall on the image is
    // walked: sx and sy are linear in i, so the span follows from the two
    // limits (widened by a pixel either side against rounding; each pixel
    // is still tested below). A thin turned image, a dial's pointer say,
    // covers a small part of its box.
    const auto floorDiv = [](S64 a, S64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    const auto narrow = [&](S64 base, S64 k, S64 lo, S64 hi, S64* pFirst, S64* pEnd) {
        // base + k * i within [lo, hi].
        if (k == 0) {
            if (base < lo || base > hi)
                *pEnd = *pFirst;
            return;
        }
        S64 a = floorDiv(lo - base, k), b = floorDiv(hi - base, k);
        if (a > b)
            std::swap(a, b);
        *pFirst = std::max(*pFirst, a - 1);
        *pEnd = std::min(*pEnd, b + 2);
    };
    for (S64 j = j0; j < j1; ++j) {
        S64 iFirst = i0, iEnd = i1;
        const S64 sxBase = cx16 - cf * pptAnchor->x + sf * (j - pptAnchor->y);
        const S64 syBase = cy16 + sf * pptAnchor->x + cf * (j - pptAnchor->y);
        narrow(sxBase, cf, -65535, xLimit, &iFirst, &iEnd);
        narrow(syBase, -sf, -65535, yLimit, &iFirst, &iEnd);
        for (S64 i = iFirst; i < iEnd; ++i) {
            const S64 sx = cx16 + cf * (i - pptAnchor->x) + sf * (j - pptAnchor->y);
            const S64 sy = cy16 - sf * (i - pptAnchor->x) + cf * (j - pptAnchor->y);
            if (sx < -65535 || sx > xLimit || sy < -65535 || sy > yLimit)
                continue;
            const S64 x0 = sx >> 16, y0 = sy >> 16;
            const U64 wx = (U64)(65536 - (sx - x0 * 65536)) >> 8;
            const U64 wy = (U64)(65536 - (sy - y0 * 65536)) >> 8;
            if (x0 >= 0 && y0 >= 0 && x0 + 1 < nWidth && y0 + 1 < nHeight) {
                // All four samples inside the image: read them straight,
                // and pass over a place where all four are transparent
                // (the writers leave such a pixel as it is).
                const U8* p00 = pu8Data + ((size_t)y0 * (size_t)nWidth + (size_t)x0) * 4;
                const U8* p01 = p00 + (size_t)nWidth * 4;
                if ((p00[3] | p00[7] | p01[3] | p01[7]) == 0)
                    continue;
                const U64 w4[4] = {wx * wy * p00[3], (256 - wx) * wy * p00[7], wx * (256 - wy) * p01[3],
                                   (256 - wx) * (256 - wy) * p01[7]};
                const U8* px4[4] = {p00, p00 + 4, p01, p01 + 4};
                U64 a = 0, r = 0, g = 0, b = 0;
                for (int k = 0; k < 4; ++k) {
                    a += w4[k];
                    r += w4[k] * px4[k][0];
                    g += w4[k] * px4[k][1];
                    b += w4[k] * px4[k][2];
                }
                write(i, j, a, r, g, b);
                continue;
            }
            const struct {
                S64 x;
                S64 y;
                U64 w;
            } samples[4] = {{x0, y0, wx * wy},
                            {x0, y0 + 1, wx * (256 - wy)},
                            {x0 + 1, y0, (256 - wx) * wy},
                            {x0 + 1, y0 + 1, (256 - wx) * (256 - wy)}};
            U64 a = 0, r = 0, g = 0, b = 0;
            for (const auto& sample : samples) {
                if (sample.x < 0 || sample.x >= nWidth || sample.y < 0 || sample.y >= nHeight)
                    continue;
                const U8* px = pu8Data + ((size_t)sample.y * (size_t)nWidth + (size_t)sample.x) * 4;
                if (px[3] == 0)
                    continue;
                const U64 wa = sample.w * px[3];
                a += wa;
                r += wa * px[0];
                g += wa * px[1];
                b += wa * px[2];
            }
            write(i, j, a, r, g, b);
        }
    }
}

constexpr U64 ROTATE_OPAQUE = 254u * 65536u + 65535u;

COLOR image32_Limit(U64 r, U64 g, U64 b)
{
    return (COLOR)(std::min<U64>(r, 31) << 11 | std::min<U64>(g, 63) << 5 | std::min<U64>(b, 31));
}

// One pixel of a turned image or a sector fill as its writer puts it: an
// opaque pixel stores its colour (n == TURNED_OPAQUE), any other blends its
// weighted channels with the old colour weighted by n (for a sector fill,
// alpha times the channel and 255 - alpha).
constexpr U32 TURNED_OPAQUE = 0xFFFFFFFFu;

struct TurnedPixel {
    S32 x;
    S32 y;
    U32 r; // red sum / 8, or the colour of an opaque pixel
    U32 g; // green sum / 4
    U32 b; // blue sum / 8
    U32 n; // weight of the old colour, 2^24 - alpha sum
};

// The writer's part that depends on the image alone; FALSE where the pixel
// is left as it is. The sums fit 32 bits: four weights of at most 65536 x
// 255 in all, times a channel of at most 255.
bool image32_Turned(S64 x, S64 y, U64 a, U64 r, U64 g, U64 b, TurnedPixel* pOut)
{
    if (a <= 65536)
        return false;
    if (a > ROTATE_OPAQUE)
        *pOut = TurnedPixel{(S32)x, (S32)y, image32_Limit(r >> 27, g >> 26, b >> 27), 0, 0, TURNED_OPAQUE};
    else
        *pOut = TurnedPixel{(S32)x, (S32)y, (U32)(r / 8), (U32)(g / 4), (U32)(b / 8), (U32)((1u << 24) - a)};
    return true;
}

void image32_PutTurned(BITMAP* pDest, const TurnedPixel& t)
{
    COLOR* pPixel = G_PIXEL_pcolLogical(pDest, (PIXEL)t.x, (PIXEL)t.y);
    if (t.n == TURNED_OPAQUE) {
        *pPixel = (COLOR)t.r;
        return;
    }
    const U64 n = t.n;
    const COLOR old = *pPixel;
    *pPixel = image32_Limit((t.r + ((old >> 11) & 0x1Fu) * n) >> 24, (t.g + ((old >> 5) & 0x3Fu) * n) >> 24,
                            (t.b + (old & 0x1Fu) * n) >> 24);
}

// Turned images and sector fills kept for the next frame. A dial's scale
// marks and numbers come back every frame with the same image, place, angle
// and bounds, and its fill while the value stays; kept, they are only
// written again. An entry holds a copy of the image's data
// and is used only while the data still matches it, so a caller's buffer
// that is reused for other pixels (the turned text's) never shows an old
// picture. Bounded in entries and bytes, the least recently used going
// first; one lock, as the view task and others may draw at once.
constexpr size_t TURNED_MAX_ENTRIES = 1024;
constexpr size_t TURNED_MAX_BYTES = 4u << 20;
constexpr size_t TURNED_MAX_IMAGE_BYTES = 256u << 10; // larger images are turned each time

struct TurnedKey {
    const void* data;
    S32 width;
    S32 height;
    S64 ax;
    S64 ay;
    S64 cx;
    S64 cy;
    U64 angle; // the bits of the double; a sector's two angles' bits
    U64 extra; // a sector's radius and direction
    Bounds box;

    bool operator==(const TurnedKey& o) const
    {
        return data == o.data && width == o.width && height == o.height && ax == o.ax && ay == o.ay && cx == o.cx &&
               cy == o.cy && angle == o.angle && extra == o.extra && box.left == o.box.left &&
               box.bottom == o.box.bottom && box.right == o.box.right && box.top == o.box.top;
    }
};

struct TurnedKeyHash {
    size_t operator()(const TurnedKey& k) const
    {
        U64 h = 1469598103934665603ull;
        const U64 parts[] = {(U64)(uintptr_t)k.data, (U64)(U32)k.width << 32 | (U32)k.height,
                             (U64)k.ax,
                             (U64)k.ay,
                             (U64)k.cx,
                             (U64)k.cy,
                             k.angle,
                             k.extra,
                             (U64)k.box.left,
                             (U64)k.box.bottom,
                             (U64)k.box.right,
                             (U64)k.box.top};
        for (const U64 v : parts) {
            h ^= v;
            h *= 1099511628211ull;
            h ^= h >> 29;
        }
        return (size_t)h;
    }
};

struct TurnedEntry {
    TurnedKey key;
    bool bSector; // drawn by G_IMAGE32_vPutCondition
    std::vector<U8> source;
    std::vector<TurnedPixel> pixels;

    size_t bytes() const { return source.size() + pixels.size() * sizeof(TurnedPixel) + sizeof(TurnedEntry); }
};

struct TurnedCache {
    std::mutex lock;
    std::list<TurnedEntry> entries; // most recently used first
    std::unordered_map<TurnedKey, std::list<TurnedEntry>::iterator, TurnedKeyHash> index;
    size_t bytes = 0;

    void drop(std::list<TurnedEntry>::iterator it)
    {
        bytes -= it->bytes();
        index.erase(it->key);
        entries.erase(it);
    }
};

TurnedCache& image32_TurnedCache()
{
    static TurnedCache* pCache = new TurnedCache(); // drawn into until the process ends
    return *pCache;
}

void image32_PutShifted(BITMAP* pDest, const TurnedPixel& t)
{
    COLOR* pPixel = G_PIXEL_pcolLogical(pDest, (PIXEL)t.x, (PIXEL)t.y);
    *pPixel = t.n == TURNED_OPAQUE ? (COLOR)t.r : image32_Mix<Blend::SHIFT>(Weighted{t.r, t.g, t.b, t.n}, *pPixel);
}

// A kept drawing's pixels written again: turned ones by the turning's
// blend, sector ones by G_IMAGE32_vPutCondition's (>> 8).
void image32_PutKept(BITMAP* pDest, const TurnedEntry& entry)
{
    if (!entry.bSector) {
        for (const TurnedPixel& t : entry.pixels)
            image32_PutTurned(pDest, t);
        return;
    }
    for (const TurnedPixel& t : entry.pixels)
        image32_PutShifted(pDest, t);
}

// Draws from the kept pixels of the key when the source's first
// sourceBytes still match them; otherwise record(pixels) lists the pixels
// anew, which are drawn and kept.
template <typename Record>
void image32_DrawKept(BITMAP* pDest, const TurnedKey& key, bool bSector, const U8* pu8Source, size_t sourceBytes,
                      Record&& record)
{
    TurnedCache& cache = image32_TurnedCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto found = cache.index.find(key);
    if (found != cache.index.end()) {
        const auto it = found->second;
        if (it->source.size() == sourceBytes && memcmp(it->source.data(), pu8Source, sourceBytes) == 0) {
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            image32_PutKept(pDest, *it);
            return;
        }
        cache.drop(it); // the buffer holds other pixels now
    }
    TurnedEntry entry{key, bSector, std::vector<U8>(pu8Source, pu8Source + sourceBytes), {}};
    record(entry.pixels);
    image32_PutKept(pDest, entry);
    entry.pixels.shrink_to_fit();
    if (entry.bytes() > TURNED_MAX_BYTES / 8)
        return;
    while (!cache.entries.empty() &&
           (cache.entries.size() >= TURNED_MAX_ENTRIES || cache.bytes + entry.bytes() > TURNED_MAX_BYTES))
        cache.drop(std::prev(cache.entries.end()));
    cache.bytes += entry.bytes();
    cache.entries.push_front(std::move(entry));
    cache.index.emplace(key, cache.entries.begin());
}

void image32_PutRotated(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptAnchor, const POINT* pptRotateCenter,
                        double dRotateAngle, const Bounds& box)
{
    const U8* pu8Data = static_cast<const U8*>(pImage32->data);
    const S32 nWidth = pImage32->s32Width, nHeight = pImage32->s32Height;
    if (pu8Data == nullptr || nWidth <= 0 || nHeight <= 0 || pptAnchor == nullptr || pptRotateCenter == nullptr)
        return;
    const size_t sourceBytes = (size_t)nWidth * (size_t)nHeight * 4;
    if (sourceBytes > TURNED_MAX_IMAGE_BYTES) {
        image32_Rotate(pu8Data, nWidth, nHeight, pptAnchor, pptRotateCenter, dRotateAngle, box,
                       [&](S64 x, S64 y, U64 a, U64 r, U64 g, U64 b) {
                           TurnedPixel t;
                           if (image32_Turned(x, y, a, r, g, b, &t))
                               image32_PutTurned(pDest, t);
                       });
        return;
    }
    U64 angle;
    static_assert(sizeof angle == sizeof dRotateAngle);
    memcpy(&angle, &dRotateAngle, sizeof angle);
    const TurnedKey key{pu8Data, nWidth, nHeight, pptAnchor->x, pptAnchor->y, pptRotateCenter->x,
                        pptRotateCenter->y, angle, 0, box};
    image32_DrawKept(pDest, key, false, pu8Data, sourceBytes, [&](std::vector<TurnedPixel>& pixels) {
        image32_Rotate(pu8Data, nWidth, nHeight, pptAnchor, pptRotateCenter, dRotateAngle, box,
                       [&](S64 x, S64 y, U64 a, U64 r, U64 g, U64 b) {
                           TurnedPixel t;
                           if (image32_Turned(x, y, a, r, g, b, &t))
                               pixels.push_back(t);
                       });
    });
}

// Sector state of G_IMAGE32_vPutCondition.
enum : U32 { EMPTY = 0, START = 1, FULL = 2, END = 3, SAME_LOW = 4, SAME_HIGH = 5 };

struct Sector {
    U32 parts[4]; // status of quadrants PART0..PART3
    S32 cx;
    S32 cy;
    S32 x_end_test;
    S32 y_end_test;
    float s_ke;
    float s_be;
    S32 direction;
};

// Quadrant of an angle: its integer part as an unsigned number (negative
// angles count as 0, as the unit's conversion saturates), / 90, mod 4.
U32 sector_Quadrant(float fAngle)
{
    U32 u32Whole = 0;
    if (fAngle >= 4294967295.0f)
        u32Whole = 0xFFFFFFFFu;
    else if (fAngle > 0.0f)
        u32Whole = (U32)fAngle;
    return (u32Whole / 90) % 4;
}

Sector sector_Make(U32 u32Radius, float fStartAngle, float fEndAngle, const POINT* pCentre, S32 direction)
{
    Sector sector{};
    sector.cx = pCentre->x;
    sector.cy = pCentre->y;
    sector.direction = direction;
    const U32 s = sector_Quadrant(fStartAngle), e = sector_Quadrant(fEndAngle);
    for (U32& part : sector.parts)
        part = EMPTY;
    if (s == e) {
        sector.parts[s] = std::fmod((double)fStartAngle, 360.0) < std::fmod((double)fEndAngle, 360.0) ? SAME_LOW : SAME_HIGH;
    } else {
        sector.parts[s] = START;
        for (U32 q = (s + 1) % 4; q != e; q = (q + 1) % 4)
            sector.parts[q] = FULL;
        sector.parts[e] = END;
    }
    const double dAngle = (double)fEndAngle * IMAGE_SECTOR_DEGREES_TO_RADIANS;
    const double xe = pCentre->x - (double)u32Radius * std::cos(dAngle);
    const double ye = pCentre->y - (double)direction * u32Radius * std::sin(dAngle);
    auto toS32 = [](double v) { return std::isfinite(v) ? (S32)std::clamp(v, -2147483648.0, 2147483647.0) : 0; };
    sector.x_end_test = toS32(xe);
    sector.y_end_test = toS32(ye);
    if (sector.x_end_test == sector.cx) {
        sector.s_ke = 10000.0f * (float)direction;
        sector.s_be = 0.0f;
    } else {
        sector.s_ke = (float)((S64)sector.y_end_test - sector.cy) / (float)((S64)sector.x_end_test - sector.cx);
        sector.s_be = (float)sector.y_end_test - sector.s_ke * (float)sector.x_end_test;
    }
    return sector;
}

bool G_IMAGE32_Valid(const Sector& sector, S64 x, S64 y)
{
    const bool bRight = x > sector.cx, bAbove = y > sector.cy;
    if (std::llabs((S64)sector.x_end_test - sector.cx) <= 2 && bRight)
        return false;
    U32 q;
    if (sector.direction == 1)
        q = bRight ? (bAbove ? 2 : 1) : (bAbove ? 3 : 0);
    else
        q = bRight ? (bAbove ? 1 : 2) : (bAbove ? 0 : 3);
    switch (sector.parts[q]) {
    case START:
    case FULL:
        return true;
    case EMPTY:
        return false;
    default:
        break;
    }
    const float fProduct = (float)x * sector.s_ke;
    const float fSum = sector.s_be + fProduct;
    const float v = (float)sector.direction * (fSum - (float)y);
    return (q == 0 || q == 3) ? v <= 0.0f : v >= 0.0f;
}

} // namespace

void G_IMAGE_vPut(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft)
{
    if (pImage == nullptr || pImage->data == nullptr || pImage->s32Height <= 0 || pImage->s32Width <= 0)
        return;
    const Bounds clip = image_ClipBounds(pDest);
    image_Walk(static_cast<const U16*>(pImage->data), pImage->s32Width, pImage->s32Height, pImage->s32Width,
               [&](S32 x, S32 k, S32 n, COLOR color) {
                   image_PutSpan(pDest, clip, (S64)pptLowerLeft->x + x, (S64)pptLowerLeft->y + k, n, color);
               });
}

void G_IMAGE_PART_vPutNew(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft, float fwidthPercent,
                          float fHightPercent)
{
    if (pImage == nullptr || pImage->data == nullptr || pImage->s32Width <= 0)
        return;
    const S32 nRows = image_Part(image_Fraction(fHightPercent), pImage->s32Height);
    const S32 nLiterals = image_Part(image_Fraction(fwidthPercent), pImage->s32Width);
    if (nRows < 1)
        return;
    const Bounds clip = image_ClipBounds(pDest);
    image_Walk(static_cast<const U16*>(pImage->data), pImage->s32Width, nRows, nLiterals,
               [&](S32 x, S32 k, S32 n, COLOR color) {
                   image_PutSpan(pDest, clip, (S64)pptLowerLeft->x + x, (S64)pptLowerLeft->y + k, n, color);
               });
}

void G_IMAGE_PART_vPut(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft, float fwidthPercent,
                       float fHightPercent)
{
    if (pImage == nullptr || pImage->data == nullptr)
        return;
    const S32 nRows = image_Part(fHightPercent, pImage->s32Height);
    const S32 nColumns = image_Part(fwidthPercent, pImage->s32Width);
    const U16* pu16Pixel = static_cast<const U16*>(pImage->data);
    const Bounds clip = image_ClipBounds(pDest);
    for (S32 k = 0; k < nRows; ++k)
        for (S32 x = 0; x < nColumns; ++x)
            image_PutSpan(pDest, clip, (S64)pptLowerLeft->x + x, (S64)pptLowerLeft->y + k, 1, *pu16Pixel++);
}

void G_IMAGE32_vPut(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft)
{
    if (pImage32 == nullptr || pImage32->data == nullptr || pImage32->s32Width <= 0)
        return;
    const Bounds surface = image_SurfaceBounds(pDest);
    const S64 ax = pptLowerLeft->x, ay = pptLowerLeft->y;
    image32_Walk(
        static_cast<const U8*>(pImage32->data), pImage32->s32Width, pImage32->s32Height, pImage32->s32Width,
        [&](S32 x, S32 k, const Rgba& c) { image32_Span<Blend::SHIFT>(pDest, surface, ax + x, ay + k, 1, c); },
        [&](S32 x, S32 k, S32 n, const Rgba& c) { image32_Span<Blend::SHIFT>(pDest, surface, ax + x, ay + k, n, c); });
}

void G_IMAGE32_vPutOld(BITMAP* pDest, const ICON* pImage32, const POINT* pptLowerLeft)
{
    if (pImage32 == nullptr || pImage32->pBitmap == nullptr || pImage32->nWidth <= 0)
        return;
    const Bounds clip = image_ClipBounds(pDest);
    const S64 ax = pptLowerLeft->x, ay = pptLowerLeft->y;
    image32_Walk(
        static_cast<const U8*>(pImage32->pBitmap), pImage32->nWidth, pImage32->nHeight, pImage32->nWidth,
        [&](S32 x, S32 k, const Rgba& c) { image32_Span<Blend::DIVIDE>(pDest, clip, ax + x, ay + k, 1, c); },
        [&](S32 x, S32 k, S32 n, const Rgba& c) { image32_Span<Blend::DIVIDE>(pDest, clip, ax + x, ay + k, n, c); });
}

void G_IMAGE32_PART_vPutNew(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, float fwidthPercent,
                            float fHightPercent)
{
    if (pImage32 == nullptr || pImage32->data == nullptr || pImage32->s32Width <= 0)
        return;
    const S32 nRows = image_Part(image_Fraction(fHightPercent), pImage32->s32Height);
    const S32 nLiterals = image_Part(image_Fraction(fwidthPercent), pImage32->s32Width);
    if (nRows < 1)
        return;
    const Bounds surface = image_SurfaceBounds(pDest);
    const S64 ax = pptLowerLeft->x, ay = pptLowerLeft->y;
    image32_Walk(
        static_cast<const U8*>(pImage32->data), pImage32->s32Width, nRows, nLiterals,
        [&](S32 x, S32 k, const Rgba& c) { image32_Span<Blend::DIVIDE>(pDest, surface, ax + x, ay + k, 1, c); },
        [&](S32 x, S32 k, S32 n, const Rgba& c) {
            image32_Span<Blend::DIVIDE>(pDest, surface, ax + x, ay + k, n, c);
        });
}

void G_IMAGE32_PART_vPut(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, const POINT* pptCenter,
                         U32 u32RotatedAngle)
{
    if (pImage32 == nullptr || pImage32->data == nullptr || pImage32->s32Width <= 0)
        return;
    const Bounds clip = image_ClipBounds(pDest);
    const S64 ax = pptLowerLeft->x, ay = pptLowerLeft->y;
    const double t = std::tan(u32RotatedAngle * IMAGE_DEGREES_TO_RADIANS);
    const double cx = pptCenter->x, cy = pptCenter->y;
    const bool bLowerLeft = u32RotatedAngle >= 1 && u32RotatedAngle <= 180;
    image32_Walk(
        static_cast<const U8*>(pImage32->data), pImage32->s32Width, pImage32->s32Height, pImage32->s32Width,
        [&](S32 x, S32 k, const Rgba& c) {
            const double px = (double)(ax + x), py = (double)(ay + k);
            const bool bDraw = bLowerLeft ? (px < cx && py < cy - (cx - px) / t) : (px <= cx || py >= cy + (px - cx) / t);
            if (bDraw)
                image32_Span<Blend::DIVIDE>(pDest, clip, ax + x, ay + k, 1, c);
        },
        [&](S32 x, S32 k, S32 n, const Rgba& c) { image32_Span<Blend::DIVIDE>(pDest, clip, ax + x, ay + k, n, c); });
}

void G_IMAGE32_vPutCondition(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, U32 u32Radius,
                             float fStartAngle, float fEndAngle, POINT* archor, S32 direction)
{
    if (pImage32 == nullptr || pImage32->data == nullptr || pImage32->s32Width <= 0 || archor == nullptr)
        return;
    const Sector sector = sector_Make(u32Radius, fStartAngle, fEndAngle, archor, direction);
    const Bounds clip = image_ClipBounds(pDest);
    const S64 ax = pptLowerLeft->x, ay = pptLowerLeft->y;
    const U8* pu8Data = static_cast<const U8*>(pImage32->data);
    // A pixel as image32_Span<Blend::SHIFT> writes a span of one.
    auto draw = [&](auto&& put) {
        auto one = [&](S64 x, S64 y, const Rgba& c, bool bBlendOpaque) {
            if (c.a == 0 || y < clip.bottom || y > clip.top || x < clip.left || x > clip.right)
                return;
            if (c.a == 255 && !bBlendOpaque) {
                put(TurnedPixel{(S32)x, (S32)y, image32_Color(c), 0, 0, TURNED_OPAQUE});
                return;
            }
            const Weighted w = image32_Weigh(c);
            put(TurnedPixel{(S32)x, (S32)y, w.r, w.g, w.b, w.inverse});
        };
        image32_Walk(
            pu8Data, pImage32->s32Width, pImage32->s32Height, pImage32->s32Width,
            [&](S32 x, S32 k, const Rgba& c) {
                if (G_IMAGE32_Valid(sector, ax + x, ay + k))
                    one(ax + x, ay + k, c, false);
            },
            [&](S32 x, S32 k, S32 n, const Rgba& c) {
                for (S32 i = 0; i < n; ++i)
                    if (G_IMAGE32_Valid(sector, ax + x + i, ay + k))
                        one(ax + x + i, ay + k, c, true);
            });
    };
    const size_t sourceBytes = image32_RunLengthBytes(pu8Data, pImage32->s32Width, pImage32->s32Height);
    if (sourceBytes > TURNED_MAX_IMAGE_BYTES) {
        draw([&](const TurnedPixel& t) { image32_PutShifted(pDest, t); });
        return;
    }
    U32 u32Start, u32End;
    memcpy(&u32Start, &fStartAngle, sizeof u32Start);
    memcpy(&u32End, &fEndAngle, sizeof u32End);
    const TurnedKey key{pu8Data,
                        pImage32->s32Width,
                        pImage32->s32Height,
                        ax,
                        ay,
                        archor->x,
                        archor->y,
                        (U64)u32Start << 32 | u32End,
                        (U64)u32Radius << 32 | (U32)direction,
                        clip};
    image32_DrawKept(pDest, key, true, pu8Data, sourceBytes, [&](std::vector<TurnedPixel>& pixels) {
        draw([&](const TurnedPixel& t) { pixels.push_back(t); });
    });
}

void G_IMAGE32_vPutRotated(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptAnchor,
                           const POINT* pptRotateCenter, double dRotateAngle)
{
    if (pImage32 != nullptr)
        image32_PutRotated(pDest, pImage32, pptAnchor, pptRotateCenter, dRotateAngle, image_SurfaceBounds(pDest));
}

void G_IMAGE32_vPutRotatedClipped(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptAnchor,
                                  const POINT* pptRotateCenter, double dRotateAngle)
{
    if (pImage32 == nullptr)
        return;
    const Bounds surface = image_SurfaceBounds(pDest), clip = image_ClipBounds(pDest);
    const Bounds both{std::max(surface.left, clip.left), std::max(surface.bottom, clip.bottom),
                      std::min(surface.right, clip.right), std::min(surface.top, clip.top)};
    image32_PutRotated(pDest, pImage32, pptAnchor, pptRotateCenter, dRotateAngle, both);
}

void G_IMAGE32_vPutRotatedOld(BITMAP* pDest, const ICON* pImage32, const POINT* pptAnchor,
                              const POINT* pptRotateCenter, double dRotateAngle)
{
    if (pImage32 == nullptr)
        return;
    constexpr U64 DIVISOR = 255u * 65536u;
    image32_Rotate(static_cast<const U8*>(pImage32->pBitmap), pImage32->nWidth, pImage32->nHeight, pptAnchor,
                   pptRotateCenter, dRotateAngle, Bounds{0, 0, IMAGE_SCREEN_WIDTH - 1, IMAGE_SCREEN_HEIGHT - 1},
                   [&](S64 x, S64 y, U64 a, U64 r, U64 g, U64 b) {
                       if (a <= 65536 || !G_PIXEL_bInsideClip(pDest, (PIXEL)x, (PIXEL)y))
                           return;
                       COLOR* pPixel = G_PIXEL_pcolLogical(pDest, (PIXEL)x, (PIXEL)y);
                       if (a > ROTATE_OPAQUE) {
                           *pPixel = image32_Limit(r / 8 / DIVISOR, g / 4 / DIVISOR, b / 8 / DIVISOR);
                           return;
                       }
                       const U64 n = (1u << 24) - a;
                       const COLOR old = *pPixel;
                       *pPixel = image32_Limit((r / 8 + ((old >> 11) & 0x1Fu) * n) / DIVISOR,
                                               (g / 4 + ((old >> 5) & 0x3Fu) * n) / DIVISOR,
                                               (b / 8 + (old & 0x1Fu) * n) / DIVISOR);
                   });
}
