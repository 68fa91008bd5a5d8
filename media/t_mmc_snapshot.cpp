// Screenshots on the cards (see the header).
#include "media/t_mmc_snapshot.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_pixel.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "media/t_mmc.h"
#include "media/t_mmc_thumblist.h"
#include "media/t_mmc_upcalls.h"
#include "media/u_mmc_image.h"
#include "platform/u_file.h"
#include "platform/u_mmc_buffered.h"
#include "store/h_database.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int DEFLATE_LEVEL = 1;
constexpr int DEFLATE_WINDOW_BITS = 12;
// Must change together with POOL_TABLE_BYTES, which follows the window bits alone: level 5 gives
// deflate 2^(5+7) = 4096 two-byte hash heads, 8192 bytes, and level 6 would double that.
constexpr int DEFLATE_MEMORY_LEVEL = 5;
// The largest zlib window, so pictures compressed with a bigger window than the writer's 12 bits
// can be decoded too.
constexpr int INFLATE_WINDOW_BITS = 15;
constexpr U8 PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr U32 PNG_MAX_CHUNK = 0x7FFFFFFF;
constexpr U32 BMP_HEADER_BYTES = 54;
// Also the piece size in which bDecodePng reads a chunk, so a chunk of many megabytes needs no
// more memory than this.
constexpr U32 READ_BUFFER_BYTES = 16384;

// Deflate's four tables for window bits 12 and memory level 5 (window, prev,
// head, pending buffer, 8192 bytes each) and its stream state, which is
// larger on a 64-bit build than on the unit's 32-bit processor; every piece
// is kept aligned for any type.
constexpr size_t POOL_TABLE_BYTES = (size_t)2 << DEFLATE_WINDOW_BITS;
constexpr size_t POOL_STATE_BYTES = 8192;
constexpr size_t POOL_BYTES = 4 * POOL_TABLE_BYTES + POOL_STATE_BYTES;
alignas(std::max_align_t) unsigned char s_aPool[POOL_BYTES];
// Offset of the lowest byte handed out. The pool is used from its end downwards, and bWritePng
// puts this back to POOL_BYTES before each picture, so two compressions must not overlap in time.
size_t s_nPoolTop = POOL_BYTES;
// The largest amount taken from the pool so far; it is not reset between pictures, so it shows how
// much of the reserve is really needed.
size_t s_nPoolHighWater = 0;

// Pictures and thumbnails that could not be taken. Atomic, so that counting and reading it in
// different tasks needs no lock.
std::atomic<U32> s_u32Refused{0};

COLOR col(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

void vPut32(U8* p, U32 v)
{
    p[0] = (U8)(v >> 24);
    p[1] = (U8)(v >> 16);
    p[2] = (U8)(v >> 8);
    p[3] = (U8)v;
}
void vPut16(U8* p, U16 v)
{
    p[0] = (U8)(v >> 8);
    p[1] = (U8)v;
}
U32 u32Get(const U8* p) { return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]; }
U16 u16Get(const U8* p) { return (U16)(p[0] << 8 | p[1]); }

// Turns a unit path into the one the plain C calls (stat, fopen, remove) need. The buffered calls
// in this file are given the unit path itself.
std::string sHostPath(const char* pcUnitPath)
{
    char ac[512];
    L_ROOT_pcResolve(pcUnitPath, ac, sizeof ac);
    return ac;
}

// ---- Numbering ----

// The next free number in the host folder (see the header), stored in
// "SFID"; FALSE when the folder cannot be read or every number is taken.
bool bNextNumber(const char* pcFolder, U32* pu32Number)
{
    // The search starts just after the stored number, so numbers freed by deleted files are not
    // reused until the count has come round. Without a valid stored number it starts at 1.
    U32 u32Candidate = 1;
    BOOLEAN bValid = FALSE;
    U32 u32Stored = 0;
    if (H_DATABASE_bFetchU32(FCID("SFID"), &u32Stored, &bValid, nullptr) && bValid)
        u32Candidate = u32Stored + 1;
    else
        H_DATABASE_bUpdateValueU32(FCID("SFID"), 1, P_NORMAL);
    DIR* pDir = opendir(pcFolder);
    if (pDir == nullptr)
        return false;
    // The folder is read once, and each candidate is then tested against this list instead of
    // reading the card again.
    std::vector<std::string> names;
    while (const dirent* e = readdir(pDir))
        names.emplace_back(e->d_name);
    closedir(pDir);
    for (U32 u32Attempts = 0; u32Attempts < SNAPSHOT_NUMBER_LIMIT - 1; ++u32Attempts, ++u32Candidate) {
        // Wraps at the limit. Number 0 is not given out, so after the wrap the search goes on from
        // 1.
        u32Candidate %= SNAPSHOT_NUMBER_LIMIT;
        if (u32Candidate == 0) {
            u32Candidate = 1;
            if (++u32Attempts >= SNAPSHOT_NUMBER_LIMIT - 1)
                break;
        }
        char acPrefix[8];
        snprintf(acPrefix, sizeof acPrefix, "S%05u", (unsigned)u32Candidate);
        // Compares only "S" and the five digits, ignoring case: s00012.png or a lone S00012.DAT
        // both block number 12, so neither half of an older pair is overwritten.
        const bool bTaken = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return strncasecmp(n.c_str(), acPrefix, 6) == 0;
        });
        if (!bTaken) {
            // Stored before any file is written, so a save that fails later still uses up its
            // number and the next one starts behind it.
            H_DATABASE_bUpdateValueU32(FCID("SFID"), u32Candidate, P_NORMAL);
            *pu32Number = u32Candidate;
            return true;
        }
    }
    return false;
}

// ---- Writing ----

struct PngWriter {
    // Not owned: the caller opens the file and closes it with bClose.
    BUFFERED_IO_CONTROL* pFile = nullptr;
    // Once false it stays false and later writes are skipped, so bWritePng can write chunk after
    // chunk and look at the result once at the end.
    bool bOk = true;

    void vWrite(const void* p, size_t n)
    {
        if (bOk && n != 0 && U_MMC_nBufferedWrite(p, (int)n, pFile) != (int)n)
            bOk = false;
    }
    // Writes length, type, data and CRC. The CRC covers the type and the data but not the length,
    // as PNG requires.
    void vChunk(const char* pcType, const U8* pData, U32 u32Length)
    {
        U8 head[8];
        vPut32(head, u32Length);
        memcpy(head + 4, pcType, 4);
        uLong crc = crc32(0, head + 4, 4);
        // The test matters for IEND, which passes null data: zlib's crc32 returns its start value
        // for a null buffer, and the CRC of the type bytes would be lost.
        if (u32Length != 0)
            crc = crc32(crc, pData, u32Length);
        U8 tail[4];
        vPut32(tail, (U32)crc);
        vWrite(head, 8);
        vWrite(pData, u32Length);
        vWrite(tail, 4);
    }
};

// Builds one PNG row: a filter byte 0 (no filter), then R, G, B per pixel. PNG rows run from the
// top while y = 0 is the bitmap's bottom line, so with 600 rows, row 0 takes y = 599. The 5- and
// 6-bit colours are shifted up with zeros below: 0xFFFF becomes 248, 252, 248, which bDecodePng
// turns back into 0xFFFF exactly.
void vRowOf(const BITMAP* pFrame, U32 u32Row, U8* pu8Row)
{
    pu8Row[0] = 0;
    const PIXEL y = (PIXEL)(SNAPSHOT_HEIGHT - 1 - u32Row);
    const COLOR* pcol = G_PIXEL_pcolLogical(pFrame, 0, y);
    U8* p = pu8Row + 1;
    for (U32 x = 0; x < SNAPSHOT_WIDTH; ++x) {
        const COLOR c = pcol[x];
        *p++ = (U8)((c >> 11) << 3);
        *p++ = (U8)(((c >> 5) & 0x3F) << 2);
        *p++ = (U8)((c & 0x1F) << 3);
    }
}

// The PNG of the frame through the writer; false on any failure.
bool bWritePng(const BITMAP* pFrame, PngWriter* pWriter, U8* pu8Out)
{
    pWriter->vWrite(PNG_SIGNATURE, sizeof PNG_SIGNATURE);
    U8 ihdr[13];
    vPut32(ihdr, SNAPSHOT_WIDTH);
    vPut32(ihdr + 4, SNAPSHOT_HEIGHT);
    // 8 bits per sample, colour type 2 (RGB), then standard compression and filtering without
    // interlace. bDecodePng accepts just this form, so a change here needs one there.
    ihdr[8] = 8;
    ihdr[9] = 2;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    pWriter->vChunk("IHDR", ihdr, sizeof ihdr);
    // Gives back all that the previous picture took, since T_MMC_vCompressFree frees nothing. It
    // must come before deflateInit2, which allocates from the pool.
    s_nPoolTop = POOL_BYTES;
    z_stream z{};
    z.zalloc = T_MMC_pvCompressMalloc;
    z.zfree = T_MMC_vCompressFree;
    if (deflateInit2(&z, DEFLATE_LEVEL, Z_DEFLATED, DEFLATE_WINDOW_BITS, DEFLATE_MEMORY_LEVEL, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return false;
    U8 row[SNAPSHOT_ROW_BYTES];
    z.next_out = pu8Out;
    z.avail_out = SNAPSHOT_IDAT_BYTES;
    bool bOk = true;
    // Runs one turn more than there are rows: the last turn adds no input and only finishes the
    // stream with Z_FINISH.
    for (U32 r = 0; r <= SNAPSHOT_HEIGHT && bOk; ++r) {
        const bool bLast = r == SNAPSHOT_HEIGHT;
        if (!bLast) {
            vRowOf(pFrame, r, row);
            z.next_in = row;
            z.avail_in = sizeof row;
        }
        // Calls deflate until the row is used up, or on the last turn until the stream has ended,
        // writing an IDAT chunk each time the output buffer is full.
        for (;;) {
            const int n = deflate(&z, bLast ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is no failure here: it can come when the row ran out just as the buffer
            // filled, and the next call has nothing to do.
            if (n == Z_STREAM_ERROR) {
                bOk = false;
                break;
            }
            // Tested before the end condition, so a buffer that fills exactly at the end of a row
            // or of the stream is still written. The extra deflate call afterwards does no harm.
            if (z.avail_out == 0) {
                pWriter->vChunk("IDAT", pu8Out, SNAPSHOT_IDAT_BYTES);
                z.next_out = pu8Out;
                z.avail_out = SNAPSHOT_IDAT_BYTES;
                continue;
            }
            if (bLast ? n == Z_STREAM_END : z.avail_in == 0)
                break;
        }
        if (!bLast)
            T_MMC_vSetSaveProgress(r + 1);
    }
    // The rest of the stream. An untouched buffer is skipped, so no empty IDAT is written.
    if (bOk && z.avail_out != SNAPSHOT_IDAT_BYTES)
        pWriter->vChunk("IDAT", pu8Out, SNAPSHOT_IDAT_BYTES - z.avail_out);
    deflateEnd(&z);
    pWriter->vChunk("IEND", nullptr, 0);
    // Compression errors and write errors are kept apart, and both must be absent. A failed write
    // does not stop the row loop; it shows up here.
    return bOk && pWriter->bOk;
}

// Writes the header, then every fourth pixel of every fourth line as big-endian 16-bit colours,
// picked without averaging. Line t comes from y = 4 * t, so the thumbnail is stored bottom line
// first, unlike the PNG.
bool bWriteThumbnail(const BITMAP* pFrame, BUFFERED_IO_CONTROL* pFile, const THUMBNAIL_FILE_HEADER& header,
                     U16 u16Depth)
{
    U8 head[SNAPSHOT_THUMBNAIL_HEADER_BYTES];
    T_MMC_vEncodeThumbnailHeader(&header, u16Depth, head);
    if (U_MMC_nBufferedWrite(head, sizeof head, pFile) != (int)sizeof head)
        return false;
    U8 row[THUMBNAIL_WIDTH * 2];
    for (U32 t = 0; t < THUMBNAIL_HEIGHT; ++t) {
        for (U32 x = 0; x < THUMBNAIL_WIDTH; ++x)
            vPut16(row + 2 * x, *G_PIXEL_pcolLogical(pFrame, (PIXEL)(4 * x), (PIXEL)(4 * t)));
        if (U_MMC_nBufferedWrite(row, sizeof row, pFile) != (int)sizeof row)
            return false;
    }
    return true;
}

// Depth in 1/100 of the internal unit, saturating; 0 when unknown.
U16 u16Depth(void)
{
    float f = 0;
    BOOLEAN bValid = FALSE;
    // Written as !(f > 0) so that a NaN also counts as unknown, along with zero and negative
    // depths.
    if (!H_DATABASE_bFetchFloat(FCID("IDEP"), &f, &bValid, nullptr) || !bValid || !(f > 0))
        return 0;
    const double d = std::round((double)f * 100.0);
    // 3.25 gives 325; 700 gives 70000, which does not fit 16 bits and becomes 65535.
    return d >= 65535.0 ? (U16)65535 : (U16)d;
}

U32 u32DateTime(void)
{
    U32 u = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID("IDTM"), &u, &bValid, nullptr) || !bValid)
        return 0;
    return u;
}

// Closes the file and clears the caller's pointer, so a second call does nothing. Null counts as
// success: a failed open must already be in the caller's own result. A failing close makes the
// save fail.
bool bClose(BUFFERED_IO_CONTROL*& pFile)
{
    if (pFile == nullptr)
        return true;
    const bool bOk = U_MMC_nBufferedClose(pFile) == 0;
    pFile = nullptr;
    return bOk;
}

// ---- Reading ----

// Bytes of a picture: a buffered file or a block of memory.
struct Source {
    // When set, the bytes come from this file and the two fields below are not used.
    BUFFERED_IO_CONTROL* pFile = nullptr;
    const U8* pData = nullptr;
    size_t nLeft = 0;

    // All or nothing: a short read gives false, and in memory the position then does not move.
    bool bRead(void* p, size_t n)
    {
        if (pFile != nullptr)
            return U_MMC_nBufferedRead(p, (int)n, pFile) == (int)n;
        if (n > nLeft)
            return false;
        memcpy(p, pData, n);
        pData += n;
        nLeft -= n;
        return true;
    }
};

// PNG's Paeth predictor: of left a, above b and upper left c, the one nearest to a + b - c. Ties
// go to a, then b, an order the format fixes. With a = 10, b = 20, c = 12 the target is 18, the
// distances are 8, 2 and 6, and b is taken.
U8 u8Paeth(U8 a, U8 b, U8 c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes the row's filter against the previous row (zeros above the first);
// false for an unknown filter type.
bool bUnfilter(U8* pRow, const U8* pPrevious)
{
    // Both pointers step over the filter byte. The row is restored in place from left to right, so
    // p[i - BPP] is already a final value when it is used, and sums wrap at 256 as PNG demands.
    U8* p = pRow + 1;
    const U8* q = pPrevious + 1;
    constexpr U32 N = SNAPSHOT_WIDTH * 3;
    constexpr U32 BPP = 3;
    switch (pRow[0]) {
    case 0:
        return true;
    case 1:
        // The first pixel has no left neighbour, which counts as zero, so its three bytes stay as
        // they are.
        for (U32 i = BPP; i < N; ++i)
            p[i] = (U8)(p[i] + p[i - BPP]);
        return true;
    case 2:
        for (U32 i = 0; i < N; ++i)
            p[i] = (U8)(p[i] + q[i]);
        return true;
    case 3:
        // The sum is made in int, so it does not wrap before halving: 200 and 100 average to 150.
        for (U32 i = 0; i < N; ++i)
            p[i] = (U8)(p[i] + (((i >= BPP ? p[i - BPP] : 0) + q[i]) >> 1));
        return true;
    case 4:
        for (U32 i = 0; i < N; ++i)
            p[i] = (U8)(p[i] + u8Paeth(i >= BPP ? p[i - BPP] : 0, q[i], i >= BPP ? q[i - BPP] : 0));
        return true;
    default:
        return false;
    }
}

// True when a full-size picture with its lower left corner at this position lies inside the
// bitmap. Negative positions are refused before the cast, and the 64-bit sums cannot overflow. The
// row copying relies on this check, as it has none of its own.
bool bFits(const BITMAP* pBitmap, S32 s32Left, S32 s32Bottom)
{
    return pBitmap != nullptr && s32Left >= 0 && s32Bottom >= 0 &&
           (U64)s32Left + SNAPSHOT_WIDTH <= pBitmap->pixels_wide_full_screen &&
           (U64)s32Bottom + SNAPSHOT_HEIGHT <= pBitmap->pixels_high_full_screen;
}

// The PNG from the source into the bitmap; every chunk's CRC is checked, the
// image data must give exactly 600 rows and end its stream.
bool bDecodePng(Source* pSource, BITMAP* pBitmap, S32 s32Left, S32 s32Bottom)
{
    if (!bFits(pBitmap, s32Left, s32Bottom))
        return false;
    U8 sig[8];
    if (!pSource->bRead(sig, 8) || memcmp(sig, PNG_SIGNATURE, 8) != 0)
        return false;
    U8 head[8];
    U8 ihdr[13 + 4];
    // IHDR must be the first chunk with exactly 13 bytes; the 4 bytes more that are read are its
    // CRC.
    if (!pSource->bRead(head, 8) || u32Get(head) != 13 || memcmp(head + 4, "IHDR", 4) != 0 ||
        !pSource->bRead(ihdr, sizeof ihdr))
        return false;
    if (crc32(crc32(0, head + 4, 4), ihdr, 13) != u32Get(ihdr + 13))
        return false;
    // Only the form bWritePng produces is taken: the row buffers and the 3-byte pixel step are
    // fixed for it.
    if (u32Get(ihdr) != SNAPSHOT_WIDTH || u32Get(ihdr + 4) != SNAPSHOT_HEIGHT || ihdr[8] != 8 || ihdr[9] != 2 ||
        ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0)
        return false;
    // zalloc stays null, so inflate uses zlib's own allocator and leaves the compression pool
    // alone.
    z_stream z{};
    if (inflateInit2(&z, INFLATE_WINDOW_BITS) != Z_OK)
        return false;
    // Two rows, filter bytes included, that change places after each decoded row. The zeros serve
    // as the row above the first one.
    std::vector<U8> rows(2 * (size_t)SNAPSHOT_ROW_BYTES, 0);
    U8* pRow = rows.data();
    U8* pPrevious = rows.data() + SNAPSHOT_ROW_BYTES;
    std::vector<U8> in(READ_BUFFER_BYTES);
    U32 u32Rows = 0;
    // Bytes of the current row decoded so far. It outlives the piece and the chunk, as a row may
    // be spread over several of them.
    U32 u32Fill = 0;
    bool bEnd = false;
    bool bOk = true;
    // One turn per chunk until IEND or an error. Chunks other than IDAT are read just for their
    // CRC.
    while (bOk) {
        if (!pSource->bRead(head, 8)) {
            bOk = false;
            break;
        }
        const U32 u32Length = u32Get(head);
        if (u32Length > PNG_MAX_CHUNK) {
            bOk = false;
            break;
        }
        const bool bIdat = memcmp(head + 4, "IDAT", 4) == 0;
        const bool bIend = memcmp(head + 4, "IEND", 4) == 0;
        uLong crc = crc32(0, head + 4, 4);
        for (U32 u32Left = u32Length; u32Left != 0 && bOk;) {
            const U32 n = std::min<U32>(u32Left, (U32)in.size());
            if (!pSource->bRead(in.data(), n)) {
                bOk = false;
                break;
            }
            crc = crc32(crc, in.data(), n);
            u32Left -= n;
            if (!bIdat)
                continue;
            z.next_in = in.data();
            z.avail_in = n;
            while (z.avail_in != 0 && bOk) {
                if (bEnd) { // data after the end of the image stream
                    bOk = false;
                    break;
                }
                // The output is limited to what the current row still lacks, so inflate stops at
                // the row's end and the row can be unfiltered before the next one begins.
                z.next_out = pRow + u32Fill;
                z.avail_out = SNAPSHOT_ROW_BYTES - u32Fill;
                if (u32Rows == SNAPSHOT_HEIGHT)
                    z.avail_out = 1; // only the stream's end may follow
                const int nResult = inflate(&z, Z_NO_FLUSH);
                if (nResult != Z_OK && nResult != Z_STREAM_END && nResult != Z_BUF_ERROR) {
                    bOk = false;
                    break;
                }
                if (u32Rows == SNAPSHOT_HEIGHT) {
                    // After the last row inflate gets room for a single byte. If it fills that
                    // byte the picture is too long; if not, it was just reading the end of the
                    // stream.
                    if (z.avail_out == 0) { // more image data than 600 rows
                        bOk = false;
                        break;
                    }
                } else {
                    u32Fill = SNAPSHOT_ROW_BYTES - z.avail_out;
                    if (u32Fill == SNAPSHOT_ROW_BYTES) {
                        if (!bUnfilter(pRow, pPrevious)) {
                            bOk = false;
                            break;
                        }
                        // The first decoded row goes to the highest y: with s32Bottom = 30 and 600
                        // rows, row 0 lands on y = 629 and the last one on y = 30.
                        const PIXEL y = (PIXEL)(s32Bottom + (S32)(SNAPSHOT_HEIGHT - 1 - u32Rows));
                        COLOR* pcol = G_PIXEL_pcolLogical(pBitmap, (PIXEL)s32Left, y);
                        const U8* p = pRow + 1;
                        for (U32 x = 0; x < SNAPSHOT_WIDTH; ++x, p += 3)
                            pcol[x] = (COLOR)((p[0] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[2] >> 3);
                        // The finished row becomes the one above for the next, and the older
                        // buffer is free to be overwritten.
                        std::swap(pRow, pPrevious);
                        u32Fill = 0;
                        ++u32Rows;
                    }
                }
                if (nResult == Z_STREAM_END)
                    bEnd = true;
                else if (nResult == Z_BUF_ERROR)
                    break;
            }
        }
        // The CRC comes after the data, so rows of a bad chunk may already be in the bitmap when
        // the picture is refused. T_MMC_eReadBMP16 clears them through eRefused.
        U8 crcBytes[4];
        if (!bOk || !pSource->bRead(crcBytes, 4) || u32Get(crcBytes) != (U32)crc) {
            bOk = false;
            break;
        }
        if (bIend)
            break;
    }
    inflateEnd(&z);
    // A file that reaches IEND with too few rows or an unfinished image stream is refused here.
    return bOk && bEnd && u32Rows == SNAPSHOT_HEIGHT;
}

bool bReadBmp(const char* pcUnitPath, BITMAP* pBitmap)
{
    const U32 w = pBitmap->pixels_wide_full_screen;
    const U32 h = pBitmap->pixels_high_full_screen;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const U64 u64Stride = ((U64)w * 3 + 3) & ~(U64)3;
    const U64 u64Expected = (U64)h * u64Stride + BMP_HEADER_BYTES;
    struct stat st{};
    const std::string host = sHostPath(pcUnitPath);
    if (stat(host.c_str(), &st) != 0)
        return false;
    // The exact size ties the file to this bitmap's width and height. The header is read below
    // merely to step over it.
    if ((U64)st.st_size != u64Expected)
        return false;
    BUFFERED_IO_CONTROL* pFile = U_MMC_psBufferedOpen(pcUnitPath, "rb", nullptr, (int)READ_BUFFER_BYTES);
    if (pFile == nullptr)
        return false;
    bool bOk = true;
    U8 header[BMP_HEADER_BYTES];
    std::vector<U8> row((size_t)u64Stride);
    bOk = U_MMC_nBufferedRead(header, sizeof header, pFile) == (int)sizeof header;
    for (U32 y = 0; y < h && bOk; ++y) {
        if (U_MMC_nBufferedRead(row.data(), (int)row.size(), pFile) != (int)row.size()) {
            bOk = false;
            break;
        }
        // Rows are taken as stored from the bottom up, which matches y = 0 at the bottom, so no
        // flip is needed.
        COLOR* pcol = G_PIXEL_pcolLogical(pBitmap, 0, (PIXEL)y);
        for (U32 x = 0; x < w; ++x) {
            const U8* p = &row[(size_t)x * 3];
            // BMP keeps its pixels as blue, green, red, so red is the third byte.
            pcol[x] = (COLOR)((p[2] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[0] >> 3);
        }
    }
    U_MMC_nBufferedClose(pFile);
    return bOk;
}

// Counts the refusal and wipes the bitmap to the empty colour, so no half-drawn picture stays
// visible.
SAVE_STATUS eRefused(BITMAP* pBitmap)
{
    s_u32Refused.fetch_add(1);
    if (pBitmap != nullptr)
        G_BMP_vSet(pBitmap, col(SNAPSHOT_COLOUR_EMPTY));
    return FAILURE;
}

} // namespace

size_t T_MMC_nCompressPoolBytes(void) { return POOL_BYTES; }
size_t T_MMC_nCompressPoolHighWater(void) { return s_nPoolHighWater; }

void* T_MMC_pvCompressMalloc(void*, unsigned int uItems, unsigned int uSize)
{
    constexpr size_t A = alignof(std::max_align_t);
    // Rounds up to the alignment so the next block stays aligned: with 16, a request of 5 items of
    // 10 bytes takes 64.
    const size_t n = ((size_t)uItems * uSize + A - 1) & ~(A - 1);
    // Running out is treated as fatal, with a log entry and a reset, instead of returning null to
    // zlib.
    if (n > s_nPoolTop) {
        ERROR_error(__FILE_NAME__, __LINE__, "Out of PNG compression memory");
        U_RESET_vReset(0, 0);
    }
    s_nPoolTop -= n;
    s_nPoolHighWater = std::max(s_nPoolHighWater, POOL_BYTES - s_nPoolTop);
    return s_aPool + s_nPoolTop;
}

// Does nothing on purpose: bWritePng frees the whole pool at once by resetting s_nPoolTop.
void T_MMC_vCompressFree(void*, void*) {}

void T_MMC_vEncodeThumbnailHeader(const THUMBNAIL_FILE_HEADER* psHeader, U16 u16Depth, U8* pu8Out)
{
    // Byte 3 and the waypoint's status and icon are not set below and stay zero through this.
    memset(pu8Out, 0, SNAPSHOT_THUMBNAIL_HEADER_BYTES);
    pu8Out[0] = (U8)psHeader->Version;
    pu8Out[1] = psHeader->WaypointValid ? 1 : 0;
    pu8Out[2] = (U8)psHeader->Priority;
    U8* w = pu8Out + 4; // the waypoint record: status, icon, depth, ...
    vPut16(w + 2, u16Depth);
    vPut32(w + 4, psHeader->Image_Waypoint.u32DateTime);
    vPut32(w + 8, (U32)psHeader->Image_Waypoint.pt.x);
    vPut32(w + 12, (U32)psHeader->Image_Waypoint.pt.y);
    memcpy(w + 16, psHeader->Image_Waypoint.sName, THUMBNAIL_WAYPOINT_NAME_BYTES);
    w[16 + THUMBNAIL_WAYPOINT_NAME_BYTES - 1] = 0;
}

// Reverses T_MMC_vEncodeThumbnailHeader except for the depth, which is not taken over. The name is
// ended by force, in case the stored one fills its field.
void T_MMC_vDecodeThumbnailHeader(const U8* pu8In, THUMBNAIL_FILE_HEADER* psHeader)
{
    *psHeader = THUMBNAIL_FILE_HEADER{};
    psHeader->Version = pu8In[0];
    psHeader->WaypointValid = pu8In[1] != 0;
    psHeader->Priority = pu8In[2];
    const U8* w = pu8In + 4;
    psHeader->Image_Waypoint.u32DateTime = u32Get(w + 4);
    psHeader->Image_Waypoint.pt.x = (S32)u32Get(w + 8);
    psHeader->Image_Waypoint.pt.y = (S32)u32Get(w + 12);
    memcpy(psHeader->Image_Waypoint.sName, w + 16, THUMBNAIL_WAYPOINT_NAME_BYTES);
    psHeader->Image_Waypoint.sName[THUMBNAIL_WAYPOINT_NAME_BYTES - 1] = '\0';
}

U32 T_MMC_u32RefusedPictures(void) { return s_u32Refused.load(); }

// Turns a list name into a unit path: "mmc1/A.PNG" becomes "/mnt/mmc1/A.PNG". Only cards 0 and 1
// are accepted, names with ".." are refused so the path stays on the card, and a path that would
// be cut short gives FALSE.
BOOLEAN T_MMC_bListNameToPath(const char* pcName, char* pcOut, size_t nBytes)
{
    if (pcName == nullptr || strncmp(pcName, "mmc", 3) != 0 || (pcName[3] != '0' && pcName[3] != '1') ||
        pcName[4] != '/' || strstr(pcName, "..") != nullptr)
        return FALSE;
    const int n = snprintf(pcOut, nBytes, "/mnt/%s", pcName);
    return n > 0 && (size_t)n < nBytes;
}

// Saves the frame as S<nnnnn>.PNG with its thumbnail S<nnnnn>.DAT. The folder comes first, then
// the number, then the named mark, whose position goes into the thumbnail header; only then are
// the files opened. Both files must succeed, or both are removed.
SAVE_STATUS T_MMC_eHandleScreenCapture(const BITMAP* pFrame)
{
    T_MMC_vSetSaveProgress(0);
    T_MMC_vShowMessage(BUSY, "");
    static const char* const dirs[] = {"SNAPSHOT", "IMAGES", nullptr};
    // One entry per file to be written, ended by 0 as the folder list is ended by null.
    const U32 sizes[] = {SNAPSHOT_IMAGE_BYTES, SNAPSHOT_THUMBNAIL_BYTES, 0};
    char* pcFolder = T_MMC_pcDeviceMakeDirectory(dirs, sizes);
    SAVE_STATUS eResult = FAILURE;
    U32 u32Number = 0;
    if (pcFolder == nullptr) {
        // A write-disable status is already the more exact message and is not replaced.
        if (T_MMC_eMessageStatus() != ORVANE_WRITE_DISABLE)
            T_MMC_vShowMessage(NO_MMC, "");
        // The mark is still set without a card, just without a picture's name.
        T_MMC_UPCALLS_vSnapshotMark();
        eResult = NO_MMC;
    } else if (!bNextNumber(pcFolder, &u32Number)) {
        T_MMC_vShowMessage(FAILURE, "");
    } else {
        char acStem[8];
        snprintf(acStem, sizeof acStem, "S%05u", (unsigned)(u32Number % SNAPSHOT_NUMBER_LIMIT));
        THUMBNAIL_FILE_HEADER header{};
        BOOLEAN bValid = FALSE;
        POINT pt{};
        T_MMC_UPCALLS_vSnapshotNamedMark(acStem, WAYPOINT_SNAPSHOT_ICON, &pt, &bValid);
        // Zero-filled, so the 10 characters copied in below are followed by a terminator.
        char acPng[THUMBNAIL_WAYPOINT_NAME_BYTES] = {}, acDat[THUMBNAIL_WAYPOINT_NAME_BYTES] = {};
        memcpy(acPng, acStem, 6);
        memcpy(acPng + 6, ".PNG", 4);
        memcpy(acDat, acStem, 6);
        memcpy(acDat + 6, ".DAT", 4);
        T_MMC_vShowMessage(BUSY, acPng);
        const std::string pngPath = std::string(pcFolder) + "/" + acPng;
        const std::string datPath = std::string(pcFolder) + "/" + acDat;
        header.WaypointValid = bValid;
        header.Image_Waypoint.pt = bValid ? pt : POINT{};
        header.Image_Waypoint.u32DateTime = bValid ? u32DateTime() : 0;
        memcpy(header.Image_Waypoint.sName, acPng, sizeof header.Image_Waypoint.sName - 1); // S<nnnnn>.PNG
        // Checked before opening, so a frame that is too small creates no file and ends as
        // FAILURE.
        const bool bFrameFits = bFits(pFrame, 0, 0);
        PngWriter png;
        png.pFile = bFrameFits ? U_MMC_psBufferedOpen(pngPath.c_str(), "wb", nullptr, (int)SNAPSHOT_IDAT_BYTES)
                               : nullptr;
        BUFFERED_IO_CONTROL* pThumb =
            png.pFile != nullptr ? U_MMC_psBufferedOpen(datPath.c_str(), "wb", nullptr, (int)SNAPSHOT_IDAT_BYTES)
                                 : nullptr;
        U8* pu8Out = static_cast<U8*>(H_MEMORY_pvMallocNoWait(SNAPSHOT_IDAT_BYTES));
        bool bOk = png.pFile != nullptr && pThumb != nullptr && pu8Out != nullptr;
        bOk = bOk && bWritePng(pFrame, &png, pu8Out);
        bOk = bOk && bWriteThumbnail(pFrame, pThumb, header, bValid ? u16Depth() : 0);
        // bClose stands before && bOk so that both files are closed even after a failure. This
        // must also happen before the removal below.
        bOk = bClose(png.pFile) && bOk;
        bOk = bClose(pThumb) && bOk;
        H_MEMORY_vFree(pu8Out);
        if (!bOk) {
            remove(sHostPath(pngPath.c_str()).c_str());
            remove(sHostPath(datPath.c_str()).c_str());
        }
        eResult = bOk ? SUCCESS : FAILURE;
        T_MMC_vShowMessage(eResult, acPng);
    }
    H_MEMORY_vFree(pcFolder);
    // Done on every outcome, so the list is built anew before it is used again.
    T_MMC_vSetThumbNailListValid(FALSE);
    return eResult;
}

// Writes ready-made picture bytes unchanged. It draws on the same stored number as the screen
// captures, though it searches its own folder for names already taken.
CAPTURE_STATUS T_MMC_eStevrinScreenshot(const U8* pData, U32 u32Length)
{
    T_MMC_vShowMessage(BUSY, "");
    static const char* const dirs[] = {"STEVRIN", nullptr};
    const U32 sizes[] = {u32Length, 0};
    char* pcFolder = T_MMC_pcDeviceMakeDirectory(dirs, sizes);
    U32 u32Number = 0;
    if (pcFolder == nullptr || !bNextNumber(pcFolder, &u32Number)) {
        H_MEMORY_vFree(pcFolder);
        return CAPTURE_NO_MMC_ERROR;
    }
    char acName[16];
    snprintf(acName, sizeof acName, "S%05u.PNG", (unsigned)u32Number);
    const std::string path = std::string(pcFolder) + "/" + acName;
    H_MEMORY_vFree(pcFolder);
    BUFFERED_IO_CONTROL* pFile = U_MMC_psBufferedOpen(path.c_str(), "wb", nullptr, 0);
    bool bOk = pFile != nullptr;
    // A length of 0 leaves an empty file and counts as success; null data with a length fails.
    if (bOk && u32Length != 0)
        bOk = pData != nullptr && U_MMC_nBufferedWrite(pData, (int)u32Length, pFile) == (int)u32Length;
    bOk = bClose(pFile) && bOk;
    if (!bOk)
        remove(sHostPath(path.c_str()).c_str());
    T_MMC_vShowMessage(bOk ? SUCCESS : FAILURE, acName);
    return bOk ? CAPTURE_SUCCESS : CAPTURE_WRITE_ERROR;
}

SAVE_STATUS T_MMC_eReadBMP16(const char* pcName, BITMAP* pBitmap, U32 u32RequestID,
                             const std::atomic<U32>* pu32LatestRequestID)
{
    T_MMC_vSetMessageStatus(BUSY);
    // A newer request has replaced this one, so the load is dropped before the bitmap is touched,
    // and reported as success because nothing went wrong.
    if (pu32LatestRequestID != nullptr && pu32LatestRequestID->load() != u32RequestID) {
        T_MMC_vSetMessageStatus(SUCCESS);
        return SUCCESS;
    }
    if (pBitmap == nullptr)
        return FAILURE;
    // Cleared first, as the picture is placed at 0, 0 and may cover only part of a larger bitmap.
    G_BMP_vSet(pBitmap, col(SNAPSHOT_COLOUR_EMPTY));
    char acPath[U_FILE_PATH_BYTES + 8];
    if (!T_MMC_bListNameToPath(pcName, acPath, sizeof acPath)) {
        T_MMC_vSetMessageStatus(FAILURE);
        return eRefused(pBitmap);
    }
    bool bOk = false;
    if (BUFFERED_IO_CONTROL* pFile = U_MMC_psBufferedOpen(acPath, "rb", nullptr, (int)READ_BUFFER_BYTES)) {
        Source source;
        source.pFile = pFile;
        bOk = bDecodePng(&source, pBitmap, 0, 0);
        U_MMC_nBufferedClose(pFile);
    } else {
        std::string bmp = acPath;
        const size_t dot = bmp.rfind('.');
        // Cuts the ending only if the dot is in the last path part: "/mnt/mmc0/A.PNG" becomes
        // "/mnt/mmc0/A.BMP", while a dot in a folder name is left alone. The BMP is tried only
        // when the PNG cannot be opened, not when it is damaged.
        if (dot != std::string::npos && bmp.find('/', dot) == std::string::npos)
            bmp.resize(dot);
        bmp += ".BMP";
        bOk = bReadBmp(bmp.c_str(), pBitmap);
    }
    const SAVE_STATUS e = bOk ? SUCCESS : eRefused(pBitmap);
    T_MMC_vSetMessageStatus(e);
    return e;
}

// Decodes from memory at the given corner. Unlike T_MMC_eReadBMP16 it does not clear the bitmap on
// failure, nor does it touch the message status. Null data counts as empty and is refused at the
// signature.
SAVE_STATUS T_MMC_eDecodePngBytes(const U8* pData, size_t nBytes, BITMAP* pBitmap, S32 s32Left, S32 s32Bottom)
{
    Source source;
    source.pData = pData;
    source.nLeft = pData != nullptr ? nBytes : 0;
    if (bDecodePng(&source, pBitmap, s32Left, s32Bottom))
        return SUCCESS;
    s_u32Refused.fetch_add(1);
    return FAILURE;
}

SAVE_STATUS T_MMC_eReadSampleImage(BITMAP* pBitmap)
{
    T_MMC_vSetMessageStatus(BUSY);
    if (pBitmap == nullptr)
        return FAILURE;
    G_BMP_vSet(pBitmap, col(SNAPSHOT_COLOUR_EMPTY));
    const int nSize = U_MMC_nDorrimImageSize();
    SAVE_STATUS e = FAILURE;
    if (nSize > 0) {
        std::vector<U8> file((size_t)nSize);
        int nPosition = 0;
        if (U_MMC_nDorrimImageRead(file.data(), nSize, &nPosition) == nSize) {
            const U32 w = pBitmap->pixels_wide_full_screen, h = pBitmap->pixels_high_full_screen;
            // From 912 columns up the picture starts at 112; below that it is set against the
            // right edge. In height, 630 lines or more give a bottom of 30, and 629 give 29. A
            // bitmap smaller than the picture gives a negative corner, which bFits refuses.
            const S32 s32Left = w >= 912 ? 112 : (S32)w - (S32)SNAPSHOT_WIDTH;
            const S32 s32Bottom = h > 629 ? 30 : (S32)h - (S32)SNAPSHOT_HEIGHT;
            e = T_MMC_eDecodePngBytes(file.data(), file.size(), pBitmap, s32Left, s32Bottom);
        }
    }
    T_MMC_vSetMessageStatus(e);
    return e;
}

// Fills the slot with what the bytes hold. The slot is cleared first, so a short file shows the
// pixels it has and zeros after them, while bWrongSizeThumbnail tells that it is not a whole
// thumbnail.
void T_MMC_vDecodeThumbnailBytes(const U8* pu8Bytes, size_t nBytes, BOOLEAN bOpened, THUMBNAIL_HEADER_TYPE* pFileInfo)
{
    THUMBNAIL_DATA_FILE* pData = pFileInfo->snapshot;
    pData->Header = THUMBNAIL_FILE_HEADER{};
    memset(pData->ImageData, 0, sizeof pData->ImageData);
    pFileInfo->bWrongSizeThumbnail = !bOpened || nBytes != SNAPSHOT_THUMBNAIL_BYTES;
    if (pFileInfo->bWrongSizeThumbnail)
        s_u32Refused.fetch_add(1);
    if (pu8Bytes == nullptr)
        return;
    if (nBytes >= SNAPSHOT_THUMBNAIL_HEADER_BYTES)
        T_MMC_vDecodeThumbnailHeader(pu8Bytes, &pData->Header);
    // Whole pixels only, and no more than the slot can hold: 7 bytes after the header give 3
    // pixels.
    const size_t nPixels = nBytes > SNAPSHOT_THUMBNAIL_HEADER_BYTES
                               ? std::min<size_t>((nBytes - SNAPSHOT_THUMBNAIL_HEADER_BYTES) / 2, THUMBNAIL_PIXELS)
                               : 0;
    for (size_t i = 0; i < nPixels; ++i)
        pData->ImageData[i] = u16Get(&pu8Bytes[SNAPSHOT_THUMBNAIL_HEADER_BYTES + 2 * i]);
}

void T_MMC_vLoad_Snapshot_Thumbnail(const char* pcName, THUMBNAIL_HEADER_TYPE* pFileInfo)
{
    if (pFileInfo == nullptr || pFileInfo->snapshot == nullptr || pcName == nullptr)
        return;
    char acPath[U_FILE_PATH_BYTES + 8];
    // One byte more than a proper thumbnail, so a file that is too long reads as a different size
    // and is flagged without asking for its length.
    std::vector<U8> bytes(SNAPSHOT_THUMBNAIL_BYTES + 1, 0);
    size_t nRead = 0;
    if (T_MMC_bListNameToPath(pcName, acPath, sizeof acPath)) {
        if (FILE* f = fopen(sHostPath(acPath).c_str(), "rb")) {
            nRead = fread(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        } else {
            // Marks a file that could not be opened, to tell it from an empty one, which reads 0
            // bytes.
            nRead = (size_t)-1;
        }
    } else {
        nRead = (size_t)-1;
    }
    const bool bOpened = nRead != (size_t)-1;
    // The slot is the digit in the name; slot 0 stands in when nothing was opened.
    const int nSlot = bOpened && pcName[3] == '1' ? 1 : 0;
    T_MMC_vDecodeThumbnailBytes(bytes.data(), bOpened ? nRead : 0, bOpened, pFileInfo);
    VOL_INFO info{};
    T_MMC_bGetVolumeInfoFromDeviceIndex(nSlot, &info);
    pFileInfo->u32CardSizeKB = info.u32TotalKB;
    pFileInfo->u32CardAvailableKB = info.u32FreeKB;
}
