// Image copy, conversion and scaling between rectangles of two images.
//
// Both rectangles are clipped first, each cut on one side cutting the other
// rectangle by the same share (itlCheckRects). A destination pixel (i, j)
// of the clipped destination rectangle then takes the source position
// (j x stepX, i x stepY) in 14.18 fixed point from the source rectangle's
// top left, the steps being source length << 18 over destination length.
// Lengths and positions are kept in 64 bits so that images of 8192 pixels
// and more scale exactly.
#include "image_codecs/itl_image.h"

#include "image_codecs/itl_pixels.h"
#include "kernel/h_memory.h"

#include <cstring>

using namespace itl;

namespace {

// 1.0 in 18-bit fixed point, which is also the ratio of two equal lengths.
constexpr U64 ONE = 1u << 18;

// The weights LT/RT/LB/RB of each cell, rows fy, columns fx.
constexpr U8 WEIGHTS[8][8][4] = {
    {{32, 0, 0, 0}, {28, 4, 0, 0}, {24, 8, 0, 0}, {20, 12, 0, 0}, {16, 16, 0, 0}, {12, 20, 0, 0}, {8, 24, 0, 0},
     {4, 28, 0, 0}},
    {{28, 0, 4, 0}, {25, 3, 3, 1}, {21, 7, 3, 1}, {18, 10, 2, 2}, {14, 14, 2, 2}, {11, 17, 1, 3}, {7, 21, 1, 3},
     {4, 24, 0, 4}},
    {{24, 0, 8, 0}, {21, 3, 7, 1}, {18, 6, 6, 2}, {15, 9, 5, 3}, {12, 12, 4, 4}, {9, 15, 3, 5}, {6, 18, 2, 6},
     {3, 21, 1, 7}},
    {{20, 0, 12, 0}, {18, 2, 10, 2}, {15, 5, 9, 3}, {13, 7, 7, 5}, {10, 10, 6, 6}, {8, 12, 4, 8}, {5, 15, 3, 9},
     {3, 17, 1, 11}},
    {{16, 0, 16, 0}, {14, 2, 14, 2}, {12, 4, 12, 4}, {10, 6, 10, 6}, {8, 8, 8, 8}, {6, 10, 6, 10}, {4, 12, 4, 12},
     {2, 14, 2, 14}},
    {{12, 0, 20, 0}, {11, 1, 17, 3}, {9, 3, 15, 5}, {8, 4, 12, 8}, {6, 6, 10, 10}, {5, 7, 7, 13}, {3, 9, 5, 15},
     {2, 10, 2, 18}},
    {{8, 0, 24, 0}, {7, 1, 21, 3}, {6, 2, 18, 6}, {5, 3, 15, 9}, {4, 4, 12, 12}, {3, 5, 9, 15}, {2, 6, 6, 18},
     {1, 7, 3, 21}},
    {{4, 0, 28, 0}, {4, 0, 24, 4}, {3, 1, 21, 7}, {3, 1, 17, 11}, {2, 2, 14, 14}, {2, 2, 10, 18}, {1, 3, 7, 21},
     {1, 3, 3, 25}},
};

// A length scaled by an 18-bit ratio, rounded to nearest with halves up.
S64 s64Scale(S64 v, U64 r)
{
    // A ratio of exactly 1 needs no multiply; the general formula would give v back as well.
    if (r == ONE)
        return v;
    // Shifting by 17 keeps one fraction bit, and adding 1 before the last shift rounds on it. With
    // v = 3 and r = 131072 (one half), 393216 >> 17 is 3, plus 1 is 4, and the result is 2 for
    // 1.5. The product is formed in 128 bits because a long length times a large ratio can pass
    // 64.
    return (S64)(((((unsigned __int128)(U64)v * r) >> 17) + 1) >> 1);
}

// Clips rectangle a (position, length) on one axis against [0, limit) and
// cuts rectangle b by the same share; false when either becomes empty.
bool bClipAxis(S64& aPos, S64& aLen, S64& bPos, S64& bLen, S64 limit)
{
    // The ratio is taken before either cut, so both cuts use the share of the uncut lengths. aLen
    // must be at least 1 here: itlCheckRects refuses lengths of zero or less, and its chain of
    // calls stops as soon as a rectangle becomes empty.
    const U64 r = ((U64)bLen << 18) / (U64)aLen;
    // Cut at the low edge. With a = (-10, 100) and b = (0, 50), the ratio is one half: a becomes
    // (0, 90), and b loses 5 from its start and becomes (5, 45).
    if (aPos < 0) {
        aLen += aPos;
        if (aLen < 1)
            return false;
        const S64 d = s64Scale(-aPos, r);
        bLen -= d;
        bPos += d;
        aPos = 0;
        if (bLen < 1)
            return false;
    }
    // Cut at the high edge, where both positions stay and only the lengths change. With a = (0,
    // 100), b 50 long and a limit of 80, aLen becomes 80 and bLen 40. A rectangle that starts at
    // or past the limit gives aLen below 1 and counts as empty.
    if (aPos + aLen > limit) {
        aLen = limit - aPos;
        if (aLen < 1)
            return false;
        bLen = s64Scale(aLen, r);
        if (bLen < 1)
            return false;
    }
    return true;
}

bool bUsable(const ItlImage* p) { return p != nullptr && p->data != nullptr && p->width > 0 && p->height > 0; }

// The clipped rectangles of one copy in the loops' terms.
struct SPAN {
    const U8* src;  // first byte of the source image
    U8* dst;        // first byte of the destination image
    // Rows are packed: a stride is width times bytes per pixel, with no padding.
    size_t sStride; // bytes per row
    size_t dStride;
    S64 sl, st, sw, sh; // source rectangle
    S64 dl, dt, dw, dh; // destination rectangle
    // nLinear needs the image's size as well as the rectangle's, to know where a right or lower
    // neighbour no longer exists.
    S64 sImgW, sImgH;   // source image
};

// Common entry of the three copy templates. It writes the clipped rectangles back through the
// caller's pointers and fills s only when it returns true.
bool bPrepare(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect, size_t srcDepth,
              size_t dstDepth, SPAN& s)
{
    // The order matters: the images are tested before their depths are read, and itlCheckRects
    // comes last because it changes the rectangles. The depths must match the pixel class, as the
    // loops step by its sizes.
    if (!bUsable(pSource) || !bUsable(pDest) || pSourceRect == nullptr || pDestRect == nullptr ||
        (size_t)pSource->depth != srcDepth || (size_t)pDest->depth != dstDepth ||
        !itlCheckRects(pSource, pDest, pSourceRect, pDestRect))
        return false;
    s.src = (const U8*)pSource->data;
    s.dst = (U8*)pDest->data;
    s.sStride = (size_t)pSource->width * srcDepth;
    s.dStride = (size_t)pDest->width * dstDepth;
    s.sl = pSourceRect->left;
    s.st = pSourceRect->top;
    s.sw = pSourceRect->width;
    s.sh = pSourceRect->height;
    s.dl = pDestRect->left;
    s.dt = pDestRect->top;
    s.dw = pDestRect->width;
    s.dh = pDestRect->height;
    s.sImgW = pSource->width;
    s.sImgH = pSource->height;
    return true;
}

template <class PX>
S32 nNear(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect)
{
    SPAN s;
    if (!bPrepare(pSource, pDest, pSourceRect, pDestRect, PX::SRC, PX::DST, s))
        return 0;
    // The steps are rounded down, so the last position stays inside the source rectangle. 100
    // source columns over 40 give 655360, which is 2.5, and the columns taken are 0, 2, 5, 7 and
    // so on.
    const U64 stepX = ((U64)s.sw << 18) / (U64)s.dw;
    const U64 stepY = ((U64)s.sh << 18) / (U64)s.dh;
    U64 py = 0;
    for (S64 i = 0; i < s.dh; ++i, py += stepY) {
        // The rectangle's left edge is already in row, so px counts columns from that edge and not
        // from the image's.
        const U8* row = s.src + (size_t)(s.st + (S64)(py >> 18)) * s.sStride + (size_t)s.sl * PX::SRC;
        U8* d = s.dst + (size_t)(s.dt + i) * s.dStride + (size_t)s.dl * PX::DST;
        U64 px = 0;
        for (S64 j = 0; j < s.dw; ++j, px += stepX, d += PX::DST)
            PX::vCopy(row + (size_t)(px >> 18) * PX::SRC, d);
    }
    return 1;
}

template <class PX>
S32 nLinear(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect)
{
    SPAN s;
    if (!bPrepare(pSource, pDest, pSourceRect, pDestRect, PX::SRC, PX::DST, s))
        return 0;
    const U64 stepX = ((U64)s.sw << 18) / (U64)s.dw;
    const U64 stepY = ((U64)s.sh << 18) / (U64)s.dh;
    U64 py = 0;
    for (S64 i = 0; i < s.dh; ++i, py += stepY) {
        // Row r counts from the top of the image, not of the rectangle. Blending at the
        // rectangle's edge may therefore use pixels just outside it, as long as the image has
        // them.
        const S64 r = s.st + (S64)(py >> 18);
        // The last row of the source takes no weight from below, and the
        // row below it is never read.
        const bool bLastRow = r >= s.sImgH - 1;
        // The top three fraction bits give the distance to the next row in eighths. At position
        // 2.5, 655360 >> 15 is 20 and the low three bits are 4, halfway down.
        const U32 fy = bLastRow ? 0 : (U32)(py >> 15) & 7;
        const U8* top = s.src + (size_t)r * s.sStride;
        const U8* bottom = bLastRow ? top : top + s.sStride;
        U8* d = s.dst + (size_t)(s.dt + i) * s.dStride + (size_t)s.dl * PX::DST;
        U64 px = 0;
        for (S64 j = 0; j < s.dw; ++j, px += stepX, d += PX::DST) {
            const S64 c = s.sl + (S64)(px >> 18);
            const bool bLastColumn = c >= s.sImgW - 1;
            // The same rule across: the last column of the image takes no weight from the right.
            const U32 fx = bLastColumn ? 0 : (U32)(px >> 15) & 7;
            const size_t left = (size_t)c * PX::SRC;
            // In the last column, right repeats left, so that the blend's four pointers stay
            // within the row.
            const size_t right = bLastColumn ? left : left + PX::SRC;
            vBlend<PX>(top + left, top + right, bottom + left, bottom + right, fy, fx, d);
        }
    }
    return 1;
}

template <class PX>
S32 nSame(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect)
{
    SPAN s;
    if (!bPrepare(pSource, pDest, pSourceRect, pDestRect, PX::SRC, PX::DST, s))
        return 0;
    // Equal rectangles stay equal through the clip; the smaller of the two
    // keeps a copy asked for with unequal ones inside both images.
    const S64 w = s.sw < s.dw ? s.sw : s.dw;
    // Taken after the clip, as w is.
    const S64 h = s.sh < s.dh ? s.sh : s.dh;
    const U8* from = s.src + (size_t)s.st * s.sStride + (size_t)s.sl * PX::SRC;
    U8* to = s.dst + (size_t)s.dt * s.dStride + (size_t)s.dl * PX::DST;
    // Pixels of equal size are moved as plain bytes; otherwise each one is converted by vCopy.
    if constexpr (PX::SRC == PX::DST) {
        const size_t bytes = (size_t)w * PX::SRC;
        // When the copied width fills the rows of both images, the rows follow one another without
        // gaps and one move takes them all. 640 pixels of 3 bytes make 1920, which must equal both
        // strides.
        if (bytes == s.sStride && bytes == s.dStride) {
            std::memmove(to, from, bytes * (size_t)h);
            return 1;
        }
        for (S64 i = 0; i < h; ++i, from += s.sStride, to += s.dStride)
            std::memmove(to, from, bytes);
    } else {
        for (S64 i = 0; i < h; ++i, from += s.sStride, to += s.dStride)
            for (S64 j = 0; j < w; ++j)
                PX::vCopy(from + (size_t)j * PX::SRC, to + (size_t)j * PX::DST);
    }
    return 1;
}

} // namespace

// The same weights as the four tables below, packed into one word per cell. All five hold zeros
// until itlInit has run.
U32 gBiLin[8][8];
U8 gLT[8][8];
U8 gRT[8][8];
U8 gLB[8][8];
U8 gRB[8][8];

// Must run before anything reads the weight tables. Running it again writes the same values.
void itlInit(void)
{
    for (int fy = 0; fy < 8; ++fy)
        for (int fx = 0; fx < 8; ++fx) {
            const U8* w = WEIGHTS[fy][fx];
            gLT[fy][fx] = w[0];
            gRT[fy][fx] = w[1];
            gLB[fy][fx] = w[2];
            gRB[fy][fx] = w[3];
            // LT goes in the lowest byte and RB in the highest: cell (1, 1) with 25, 3, 3, 1
            // becomes 0x01030319. The four weights of each cell add up to 32.
            gBiLin[fy][fx] = (U32)w[0] | (U32)w[1] << 8 | (U32)w[2] << 16 | (U32)w[3] << 24;
        }
}

S32 itlAllocateImage(ItlImage* pImage, S32 width, S32 height, S32 depth, S32 bClear)
{
    if (pImage == nullptr)
        return 0;
    // An earlier data pointer is overwritten, not freed, so an image that holds pixels must go
    // through itlDeallocateImage first. On failure data is null and imageSize 0, while the
    // requested width, height and depth remain set.
    pImage->data = nullptr;
    pImage->width = width;
    pImage->height = height;
    pImage->depth = depth;
    pImage->imageSize = 0;
    const S64 bytes = (S64)width * height * depth;
    // A size beyond the heap's largest block would end the program there:
    // it is refused here like any failed allocation.
    if (width <= 0 || height <= 0 || depth <= 0 || bytes > 0x7FFFFFFF || H_MEMORY_mapFindPart((U32)bytes) == 0)
        return 0;
    pImage->imageSize = (S32)bytes;
    pImage->data = H_MEMORY_pvMalloc((U32)bytes);
    if (pImage->data == nullptr) {
        pImage->imageSize = 0;
        return 0;
    }
    // Without bClear the pixels are left as the heap gave them.
    if (bClear)
        std::memset(pImage->data, 0, (size_t)bytes);
    return 1;
}

// Frees the pixels but not the ItlImage itself, whose width, height and depth are kept. Clearing
// data makes a second call do nothing.
void itlDeallocateImage(ItlImage* pImage)
{
    if (pImage == nullptr || pImage->data == nullptr)
        return;
    H_MEMORY_vFree(pImage->data);
    pImage->data = nullptr;
    pImage->imageSize = 0;
}

// Returns the pointer it was given, null included, so the call can stand as an argument. The
// values are not checked.
ItlRect* itlSetRect(ItlRect* pRect, S32 left, S32 top, S32 width, S32 height)
{
    if (pRect != nullptr)
        *pRect = ItlRect{left, top, width, height};
    return pRect;
}

S32 itlRectIntersect(const ItlRect* pA, const ItlRect* pB, ItlRect* pOut)
{
    if (pA == nullptr || pB == nullptr || pOut == nullptr)
        return 0;
    // The overlap starts at the larger of the two starts and ends at the smaller of the two ends.
    // For columns 0 to 100 and 80 to 130 that gives left 80 and width 20.
    const S64 left = pA->left > pB->left ? pA->left : pB->left;
    const S64 top = pA->top > pB->top ? pA->top : pB->top;
    // Summed in 64 bits, since a position plus a length can pass the 32-bit range.
    const S64 ar = (S64)pA->left + pA->width, br = (S64)pB->left + pB->width;
    const S64 ab = (S64)pA->top + pA->height, bb = (S64)pB->top + pB->height;
    const S64 width = (ar < br ? ar : br) - left;
    const S64 height = (ab < bb ? ab : bb) - top;
    // Edges far apart give a difference beyond 32 bits: empty either way.
    auto clamp = [](S64 v) { return (S32)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
    *pOut = ItlRect{(S32)left, (S32)top, clamp(width), clamp(height)};
    // Rectangles that only touch have a width or height of 0 and do not count as intersecting.
    // pOut has been written even then, possibly with negative lengths.
    return width >= 1 && height >= 1 ? 1 : 0;
}

S32 itlCheckRects(const ItlImage* pSource, const ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect)
{
    if (pSource == nullptr || pDest == nullptr || pSourceRect == nullptr || pDestRect == nullptr)
        return 0;
    S64 sl = pSourceRect->left, st = pSourceRect->top, sw = pSourceRect->width, sh = pSourceRect->height;
    S64 dl = pDestRect->left, dt = pDestRect->top, dw = pDestRect->width, dh = pDestRect->height;
    // bClipAxis divides by these lengths.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return 0;
    // The source is clipped first and shrinks the destination, which is then clipped and shrinks
    // the source in turn. Take source columns (-20, 100) in an image 100 wide, going to (0, 50) in
    // one 30 wide: the first cut gives (0, 80) and (10, 40), the second (0, 40) and (10, 20).
    const bool bLeft = bClipAxis(sl, sw, dl, dw, pSource->width) && bClipAxis(st, sh, dt, dh, pSource->height) &&
                       bClipAxis(dl, dw, sl, sw, pDest->width) && bClipAxis(dt, dh, st, sh, pDest->height);
    *pSourceRect = ItlRect{(S32)sl, (S32)st, (S32)sw, (S32)sh};
    *pDestRect = ItlRect{(S32)dl, (S32)dt, (S32)dw, (S32)dh};
    // The rectangles have been written back on failure too, as far as the clipping got.
    return bLeft ? 1 : 0;
}

ITL_COPY_ROUTINE itlSelectCopy(S32 sourceDepth, S32 destDepth, const ItlRect* pSourceRect, const ItlRect* pDestRect,
                               S32 method)
{
    // Equal sizes override the requested method, since no scaling is needed. The sizes compared
    // are those before clipping.
    if (pSourceRect != nullptr && pDestRect != nullptr && pSourceRect->width == pDestRect->width &&
        pSourceRect->height == pDestRect->height)
        method = ITL_SAME_SIZE;
    static const struct {
        S32 src, dst, method;
        ITL_COPY_ROUTINE routine;
    } ROUTINES[] = {
        {2, 2, ITL_NEAREST, itlCopyImage_16to16Near}, {2, 2, ITL_BILINEAR, itlCopyImage_16to16Linear},
        {2, 2, ITL_SAME_SIZE, itlCopyImage_16to16},   {3, 2, ITL_NEAREST, itlCopyImage_24to16Near},
        {3, 2, ITL_BILINEAR, itlCopyImage_24to16Linear}, {3, 2, ITL_SAME_SIZE, itlCopyImage_24to16},
        {3, 3, ITL_NEAREST, itlCopyImage_24to24Near}, {3, 3, ITL_BILINEAR, itlCopyImage_24to24Linear},
        {3, 3, ITL_SAME_SIZE, itlCopyImage_24to24},
    };
    for (const auto& r : ROUTINES)
        if (r.src == sourceDepth && r.dst == destDepth && r.method == method)
            return r.routine;
    // There is no routine from depth 2 to depth 3, nor for other depths or methods; itlCopyImage
    // turns this null into a 0.
    return nullptr;
}

S32 itlCopyImage(const ItlImage* pSource, ItlImage* pDest, const ItlRect* pSourceRect, const ItlRect* pDestRect,
                 S32 method)
{
    if (pSource == nullptr || pDest == nullptr)
        return 0;
    // The routines clip the rectangles in place, so they work on local copies and the caller's
    // stay unchanged. A null rectangle means the whole image.
    ItlRect src = pSourceRect != nullptr ? *pSourceRect : ItlRect{0, 0, pSource->width, pSource->height};
    ItlRect dst = pDestRect != nullptr ? *pDestRect : ItlRect{0, 0, pDest->width, pDest->height};
    const ITL_COPY_ROUTINE routine = itlSelectCopy(pSource->depth, pDest->depth, &src, &dst, method);
    return routine != nullptr ? routine(pSource, pDest, &src, &dst) : 0;
}

// These functions give each template instance a plain name with the signature that the table in
// itlSelectCopy needs. Called directly, they still check the depths and clip, and they change the
// rectangles passed in.
S32 itlCopyImage_16to16Near(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nNear<P16to16>(s, d, sr, dr);
}
S32 itlCopyImage_16to16Linear(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nLinear<P16to16>(s, d, sr, dr);
}
S32 itlCopyImage_16to16(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nSame<P16to16>(s, d, sr, dr);
}
S32 itlCopyImage_24to16Near(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nNear<P24to16>(s, d, sr, dr);
}
S32 itlCopyImage_24to16Linear(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nLinear<P24to16>(s, d, sr, dr);
}
// The pixel sizes differ here, so nSame converts pixel by pixel even though nothing is scaled.
S32 itlCopyImage_24to16(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nSame<P24to16>(s, d, sr, dr);
}
S32 itlCopyImage_24to24Near(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nNear<P24to24>(s, d, sr, dr);
}
S32 itlCopyImage_24to24Linear(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nLinear<P24to24>(s, d, sr, dr);
}
// Source and destination pixels have the same size, so nSame moves whole rows, or the whole block
// when both images are exactly as wide as the copy.
S32 itlCopyImage_24to24(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return nSame<P24to24>(s, d, sr, dr);
}
