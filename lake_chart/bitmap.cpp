// Bitmaps (see bitmap.h).
//
// The BMP reader takes only what it checks: the pixel-data offset, the
// information header's width, height, bits per pixel and colours used, and
// the palette after the header. The pixels must fit the file and the heap.
#include "lake_chart/bitmap.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/fixed_point.h"
#include "lake_chart/palette.h"

#include "kernel/l_root.h"
#include "kernel/linux_fs.h"
#include "kernel/lm_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits.h>

namespace {

constexpr int FILE_HEADER = 14;
constexpr int INFO_HEADER = 40;

S32 s32At(const U8* b) { return (S32)((U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24); }
U16 u16At(const U8* b) { return (U16)(b[0] | b[1] << 8); }

int refuse(FILE* f, ClImage* bitmap, const char* path, const char* why)
{
    log_me("lake chart: bitmap %s refused: %s", path, why);
    if (bitmap->pData != nullptr) {
        cl_free(bitmap->pData);
        bitmap->pData = nullptr;
        bitmap->iWidth = 0;
        bitmap->iHeight = 0;
    }
    if (f != nullptr)
        LS_fclose(f);
    return clError_FileIo;
}

} // namespace

void BmInit(ClImage* bitmap) { memset(bitmap, 0, sizeof *bitmap); }

CL_BOOL BmCreate(ClImage* bitmap, int width, int height, const ClImage* paletteSource)
{
    BmInit(bitmap);
    if (paletteSource != nullptr)
        PaletteCopy(&bitmap->palette, &paletteSource->palette);
    if (width <= 0 || height <= 0 || (U64)width * (U64)height > 0xFFFFFFF0u)
        return 0;
    bitmap->pData = (U8*)cl_malloc((U32)width * (U32)height);
    if (bitmap->pData == nullptr)
        return 0;
    bitmap->iWidth = width;
    bitmap->iHeight = height;
    return 1;
}

void BmDestroy(ClImage* bitmap)
{
    if (bitmap->pData != nullptr)
        cl_free(bitmap->pData);
    bitmap->pData = nullptr;
    bitmap->iWidth = 0;
    bitmap->iHeight = 0;
}

void BmClear(ClImage* bitmap, U8 index)
{
    if (bitmap->pData != nullptr)
        memset(bitmap->pData, index, (size_t)bitmap->iWidth * (size_t)bitmap->iHeight);
}

CL_BOOL BmIsValid(const ClImage* bitmap) { return bitmap->pData != nullptr ? 1 : 0; }

int BmLoad(ClImage* bitmap, const char* pcPath)
{
    BmInit(bitmap);
    char host[PATH_MAX];
    L_ROOT_pcResolve(pcPath, host, sizeof host);
    FILE* f = fopen(host, "rb");
    if (f == nullptr) {
        log_me("lake chart: bitmap %s cannot be opened", pcPath);
        return clError_FileIo;
    }
    U8 head[FILE_HEADER + INFO_HEADER];
    if (fread(head, 1, sizeof head, f) != sizeof head || head[0] != 'B' || head[1] != 'M')
        return refuse(f, bitmap, pcPath, "no bitmap header");
    if (fseek(f, 0, SEEK_END) != 0)
        return refuse(f, bitmap, pcPath, "no length");
    long fileLength = ftell(f);
    S32 pixelOffset = s32At(head + 10);
    S32 infoSize = s32At(head + 14);
    S32 width = s32At(head + 18);
    S32 height = s32At(head + 22);
    U16 bitsPerPixel = u16At(head + 28);
    S32 coloursUsed = s32At(head + 46);
    if (bitsPerPixel != 8)
        return refuse(f, bitmap, pcPath, "not 8 bits per pixel");
    if (infoSize < INFO_HEADER || infoSize > fileLength)
        return refuse(f, bitmap, pcPath, "information header size");
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return refuse(f, bitmap, pcPath, "no pixels");
    bool topFirst = height < 0;
    S64 rows = topFirst ? -(S64)height : height;
    U64 size = (U64)width * (U64)rows;
    if (!cl_chkmalloc(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)size) || size > 0xFFFFFFF0u)
        return refuse(f, bitmap, pcPath, "larger than the heap");
    U64 stride = ((U64)width + 3) / 4 * 4;
    if (pixelOffset < 0 || (U64)pixelOffset + stride * (U64)(rows - 1) + (U64)width > (U64)fileLength)
        return refuse(f, bitmap, pcPath, "pixel data outside the file");
    int colours = coloursUsed <= 0 || coloursUsed > 256 ? 256 : coloursUsed;

    bitmap->pData = (U8*)cl_malloc((U32)size);
    if (bitmap->pData == nullptr) {
        log_me("lake chart: no room for bitmap %s (%u bytes)", pcPath, (unsigned)size);
        LS_fclose(f);
        return clError_MemAlloc;
    }
    bitmap->iWidth = width;
    bitmap->iHeight = (int)rows;
    U8 quads[1024];
    if (fseek(f, FILE_HEADER + infoSize, SEEK_SET) != 0 || fread(quads, 4, (size_t)colours, f) != (size_t)colours)
        return refuse(f, bitmap, pcPath, "palette cut short");
    PaletteCopyFromRgbQuad(&bitmap->palette, quads, colours);
    // Rows one after the other need no seek between them.
    U64 at = (U64)(FILE_HEADER + infoSize) + 4 * (U64)colours;
    for (S64 r = 0; r < rows; ++r) {
        U8* row = bitmap->pData + (size_t)r * (size_t)width;
        const U64 want = (U64)pixelOffset + stride * (U64)r;
        if ((want != at && fseek(f, (long)want, SEEK_SET) != 0) || fread(row, 1, (size_t)width, f) != (size_t)width)
            return refuse(f, bitmap, pcPath, "pixels cut short");
        at = want + (U64)width;
    }
    LS_fclose(f);
    if (topFirst) {
        // Rows end up bottom row first whatever order the file keeps.
        for (S64 top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            U8* a = bitmap->pData + (size_t)top * (size_t)width;
            U8* b = bitmap->pData + (size_t)bottom * (size_t)width;
            for (S32 x = 0; x < width; ++x) {
                U8 t = a[x];
                a[x] = b[x];
                b[x] = t;
            }
        }
    }
    return clError_Success;
}

namespace {

// n bytes from `from` to `to` (room bytes may be written there), in 32-byte
// moves where both the room and the source (up to fromEnd) allow going past
// the n: pieces of a turned row are short, and the moves after them write
// over what a move went past.
inline void copyPiece(U8* to, size_t room, const U8* from, const U8* fromEnd, size_t n)
{
    constexpr size_t MOVE = 32;
    const size_t moved = (n + MOVE - 1) / MOVE * MOVE;
    if (moved <= room && moved <= (size_t)(fromEnd - from)) {
        for (size_t k = 0; k < n; k += MOVE)
            memcpy(to + k, from + k, MOVE);
    } else {
        memcpy(to, from, n);
    }
}

} // namespace

void BmRotateCopy(const ClImage* bitmap, int cx, int cy, int angle, U8* pOut, int width, int height)
{
    if (bitmap->pData == nullptr || pOut == nullptr || width <= 0 || height <= 0)
        return;
    int theta = -angle * 256 / 180 * 804 / 256;
    const S64 c = FxCos(theta), s = FxSin(theta);
    const S64 W = bitmap->iWidth, H = bitmap->iHeight;
    const U8* bitmapEnd = bitmap->pData + (size_t)W * (size_t)H;
    // Output pixel (j, i) shows source (x >> 8, y >> 8) with
    //   x = cx * 256 + (j - width / 2) * c - (i - height / 2) * s + 128,
    //   y = cy * 256 + (j - width / 2) * s + (i - height / 2) * c + 128,
    // both stepping by (c, s) along a row. The pixels inside the source
    // form one span of each row (a line meets a rectangle once); outside
    // it the output is left as it was.
    for (int i = 0; i < height; ++i) {
        const S64 di = i - height / 2;
        const S64 x0 = (S64)cx * 256 - (S64)(width / 2) * c - di * s + 128;
        const S64 y0 = (S64)cy * 256 - (S64)(width / 2) * s + di * c + 128;
        auto inside = [&](S64 j) {
            const S64 x = (x0 + j * c) >> 8, y = (y0 + j * s) >> 8;
            return x >= 0 && y >= 0 && x < W && y < H;
        };
        int first = 0;
        while (first < width && !inside(first))
            ++first;
        int last = width - 1;
        while (last >= first && !inside(last))
            --last;
        U8* out = pOut + (size_t)i * (size_t)width;
        if (s == 0 && c == 256) {
            // No turn: the span is one piece of a source row.
            if (first <= last)
                memcpy(out + first, bitmap->pData + (size_t)(y0 >> 8) * (size_t)W + (size_t)((x0 + first * c) >> 8),
                       (size_t)(last - first + 1));
            continue;
        }
        // Piece by piece along one source row at a time.
        S64 x = x0 + first * c, y = y0 + first * s;
        for (int j = first; j <= last;) {
            const S64 row = y >> 8;
            S64 k = last - j + 1; // the steps that stay on this row
            if (s > 0)
                k = std::min(k, ((row + 1) * 256 - y + s - 1) / s);
            else if (s < 0)
                k = std::min(k, (y - row * 256) / -s + 1);
            const U8* from = bitmap->pData + (size_t)row * (size_t)W;
            if (c == 256) {
                memcpy(out + j, from + (x >> 8), (size_t)k);
                j += (int)k;
                x += k * 256;
            } else if (c >= 256 - 16 && c <= 256 + 16) {
                // A small turn: x >> 8 steps by one until the fraction of x
                // runs out (c below 256, the step then stays) or over (c
                // above 256, the step then skips): those pieces are copies.
                const S64 d = 256 - c;
                for (const int end = j + (int)k; j < end;) {
                    const S64 low = x & 255;
                    const S64 m = std::min<S64>(end - j, (d > 0 ? low / d : (255 - low) / -d) + 1);
                    copyPiece(out + j, (size_t)(last + 1 - j), from + (x >> 8), bitmapEnd, (size_t)m);
                    j += (int)m;
                    x += m * c;
                }
            } else {
                for (const int end = j + (int)k; j < end; ++j, x += c)
                    out[j] = from[x >> 8];
            }
            y += k * s;
        }
    }
}
