// Depth tile files, decoding and the tile buffers (see depth_tiles.h).
#include "lake_chart/depth_tiles.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/fs.h"
#include "lake_chart/palette.h"

#include "kernel/lm_log.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

FILE* FidIndex;
TILE_FILE_HEADER FileHeader;
U8 currentSubFileID = 'A';
S32 LevUsed;
S32 lastLevel = -1;
int ShowContourLines, ShowDepthColors, HighlightDepth, HighlightDepthRange;
int LZOerror;
S32 totdecomptime;
DepthImageTile* pDORRIMTileBuffer[CL_TILE_BUFFER_SLOTS];
S32 lastUse;

namespace {

constexpr int READ_SITE_HEADER = 27;
constexpr int READ_SITE_INDEX = 10;
constexpr int READ_SITE_HEAD = 11;
constexpr int READ_SITE_DATA = 12;
constexpr int MAX_INDEX_LEVELS = 16;

bool lzoReady;
S32 IndexRecordBlock[CL_TILE_INDEX_ENTRIES][2];
S32 ID_Length[2];
long dataEnd;      // the scanned file's records and index lie below this
bool headerBad;    // the scanned file's head failed its checks
char s_tileFile[224]; // the scanned file's name, for the log
int imageMode = -1; // none yet

S32 le32(const U8* p) { return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24); }

// Reads through the card layer's cache (the render scan) or plain stdio
// (one-cell loads).
struct Reader {
    FILE* f;
    bool cached;
    int seek(long at) const { return cached ? db_fseek(f, at, SEEK_SET) : fseek(f, at, SEEK_SET); }
    int skip(long n) const { return cached ? db_fseek(f, n, SEEK_CUR) : fseek(f, n, SEEK_CUR); }
    long tell() const { return cached ? db_ftell(f) : ftell(f); }
    bool read(void* to, int site, int n) const
    {
        if (cached)
            return db_fread(to, site, n, f) == n;
        return fread(to, 1, (size_t)n, f) == (size_t)n;
    }
    long length() const
    {
        if ((cached ? db_fseek(f, 0, SEEK_END) : fseek(f, 0, SEEK_END)) != 0)
            return -1;
        return tell();
    }
};

// Reads and checks the head; false (with a log line for a damaged head)
// when the file cannot be used.
bool readHeader(const Reader& r, TILE_FILE_HEADER* h, long* pDataEnd, bool* pBad)
{
    *pBad = false;
    long length = r.length();
    long trailer = CardTrailerLength(r.f);
    long at = length - trailer - CL_TILE_HEAD_BYTES;
    U8 b[CL_TILE_HEAD_BYTES];
    if (length < 0 || at < 0 || r.seek(at) != 0 || !r.read(b, READ_SITE_HEADER, CL_TILE_HEAD_BYTES))
        return false;
    h->width = le32(b);
    h->height = le32(b + 4);
    h->blockSize = le32(b + 8);
    h->levels = le32(b + 12);
    h->root = le32(b + 16);
    h->reserved = le32(b + 20);
    *pDataEnd = at;
    const char* fault = nullptr;
    if (h->width < 1 || h->height < 1 || h->width > CL_TILE_MAX_SIDE || h->height > CL_TILE_MAX_SIDE)
        fault = "a tile size out of range";
    else if (h->blockSize < 0 || h->blockSize >= CL_TILE_INDEX_ENTRIES)
        fault = "an index block of more than 64 entries";
    else if (h->levels < 0 || h->levels > MAX_INDEX_LEVELS)
        fault = "too many index levels";
    else if (h->root < 0 || (long)h->root > at)
        fault = "a root block outside the file";
    if (fault != nullptr) {
        log_me("lake chart: tile file %ix%i levels %i block %i root %i: %s", (int)h->width, (int)h->height,
               (int)h->levels, (int)h->blockSize, (int)h->root, fault);
        *pBad = true;
    }
    return true;
}

enum Lookup { FOUND, ABSENT, END, DAMAGED };

// Walks the index and the leaf to cell v. FOUND leaves the file at the
// record's data with its length in *pLength; ABSENT gives the next existing
// cell in *pNext (-1 when unknown).
Lookup lookup(const Reader& r, const TILE_FILE_HEADER& h, long end, int v, int* pNext, S32* pLength)
{
    *pNext = -1;
    if (r.seek(h.root) != 0)
        return END;
    const int entries = h.blockSize + 1;
    for (int level = 0; level < h.levels; ++level) {
        long at = r.tell();
        if (at < 0 || at + (long)entries * 8 > end) {
            log_me("lake chart: index block at %ld passes the end of its tile file", at);
            return DAMAGED;
        }
        U8 b[CL_TILE_INDEX_ENTRIES * 8];
        if (!r.read(b, READ_SITE_INDEX, entries * 8))
            return END;
        for (int i = 0; i < entries; ++i) {
            IndexRecordBlock[i][0] = le32(b + 8 * i);
            IndexRecordBlock[i][1] = le32(b + 8 * i + 4);
        }
        if (h.blockSize < 1 || IndexRecordBlock[0][1] < 0)
            return END;
        if (v < IndexRecordBlock[0][0]) {
            *pNext = IndexRecordBlock[0][0];
            return ABSENT;
        }
        int taken = 0;
        for (int i = 1; i < h.blockSize && IndexRecordBlock[i][1] >= 0 && IndexRecordBlock[i][0] <= v; ++i)
            taken = i;
        if (taken + 1 < h.blockSize && IndexRecordBlock[taken + 1][1] >= 0)
            *pNext = IndexRecordBlock[taken + 1][0];
        S32 off = IndexRecordBlock[taken][1];
        if (off >= end) {
            log_me("lake chart: index entry of cell %i points to %i, past its tile file's data", (int)IndexRecordBlock[taken][0],
                   (int)off);
            return DAMAGED;
        }
        if (r.seek(off) != 0)
            return END;
    }
    // The leaf.
    for (;;) {
        long at = r.tell();
        U8 b[8];
        if (at < 0 || at + 8 > end || !r.read(b, READ_SITE_HEAD, 8)) {
            log_me("lake chart: tile record head at %ld passes the end of its tile file", at);
            return DAMAGED;
        }
        ID_Length[0] = le32(b);
        ID_Length[1] = le32(b + 4);
        if (ID_Length[1] < 0)
            return ABSENT;
        if ((long)ID_Length[1] > end - (at + 8)) {
            log_me("lake chart: tile record of cell %i claims %i bytes past the end of its tile file", (int)ID_Length[0],
                   (int)ID_Length[1]);
            return DAMAGED;
        }
        if (ID_Length[0] == v) {
            *pLength = ID_Length[1];
            return FOUND;
        }
        if (r.skip(ID_Length[1]) != 0)
            return END;
    }
}

template <bool COUNT>
int decodeTile(U8* out, int size, const U8* data, int length, int countFrom, int countTo, U32* counts);

void freeTile(DepthImageTile* t, bool outside)
{
    if (outside)
        std::free(t);
    else
        cl_free(t);
}

// Reads the record's data and decodes it into a new tile, on the chart
// heap or (outside) from the C heap; null (with the status 1 for a record
// that does not decode) on failure.
DepthImageTile* loadTile(const Reader& r, const TILE_FILE_HEADER& h, S32 length, int cell, int level, int* pStatus,
                         bool outside)
{
    if (length <= 0) {
        log_me("lake chart: tile record of cell %i is empty", cell);
        *pStatus = 1;
        return nullptr;
    }
    U8* data = (U8*)cl_malloc((U32)length);
    if (data == nullptr)
        return nullptr;
    if (!r.read(data, READ_SITE_DATA, length)) {
        cl_free(data);
        return nullptr;
    }
    U32 bytes = DepthTileBytes(h.width, h.height);
    DepthImageTile* t = outside ? (DepthImageTile*)std::malloc(bytes) : (DepthImageTile*)cl_malloc(bytes);
    if (t == nullptr) {
        cl_free(data);
        return nullptr;
    }
    memset(t, 0, sizeof *t);
    U8* image = DepthTileImage(t);
    // The pixel values are counted as they are decoded (for the spare
    // palette entries); what the code leaves unwritten is zero.
    const int imageBytes = (int)DepthTileImageBytes(h.width, h.height);
    const int pixelsFrom = CL_BMP_HEAD_BYTES + CL_BMP_PALETTE_BYTES;
    U32 counts[256] = {};
    int written = decodeTile<true>(image, imageBytes, data, length, pixelsFrom, imageBytes, counts);
    cl_free(data);
    if (written > 0) {
        memset(image + written, 0, bytes - sizeof *t - (U32)written);
        counts[0] += (U32)(imageBytes - std::max(written, pixelsFrom));
    }
    if (written <= 0) {
        log_me("lake chart: tile of cell %i at level %i does not decode", cell, level);
        freeTile(t, outside);
        *pStatus = 1;
        return nullptr;
    }
    t->width = h.width;
    t->height = h.height;
    t->srcW = h.height;
    t->srcH = h.height;
    t->cellId = cell;
    t->level = level;
    t->subFileId = currentSubFileID;
    GetGridBounds(cell, t->bounds);
    for (int k = 0; k < 4; ++k)
        t->bounds64[k] = (S32)((S64)t->bounds[k] * 64);
    memcpy(t->palette, image + CL_BMP_HEAD_BYTES, CL_BMP_PALETTE_BYTES);
    t->pixels = image + CL_BMP_HEAD_BYTES + CL_BMP_PALETTE_BYTES;
    LeastUsedPaletteEntryOfCounts(counts, &t->entriesInUse, &t->spare1, &t->spare2);
    return t;
}

void setScreenRectangle(DepthImageTile* t)
{
    CL_POINT nw = WorldPointToImagePoint(t->bounds[0], t->bounds[3]);
    CL_POINT se = WorldPointToImagePoint(t->bounds[2], t->bounds[1]);
    t->screenX = nw.x;
    t->screenY = nw.y;
    t->screenW = se.x - nw.x;
    t->screenH = se.y - nw.y;
}

bool overlapsImage(const S32 b[4])
{
    const S32* i = QuellmarImageBounds;
    return b[2] >= i[0] && b[0] <= i[2] && b[3] >= i[1] && b[1] <= i[3];
}

// The cell under (x, y) when it lies in the grid and meets the image; -1 else.
int cellMeetingImage(S32 x, S32 y)
{
    if (GridWidth <= 0 || GridHeight <= 0)
        return -1;
    S64 c = ((S64)x - GridMinX) / GridWidth, row = ((S64)y - GridMinY) / GridHeight;
    if (x < GridMinX || y < GridMinY || c >= nGridCol || row >= nGridRow)
        return -1;
    int id = (int)(c + row * nGridCol);
    S32 b[4];
    GetGridBounds(id, b);
    return overlapsImage(b) ? id : -1;
}

} // namespace

U32 DepthTileImageBytes(int width, int height)
{
    return (U32)(CL_BMP_HEAD_BYTES + CL_BMP_PALETTE_BYTES) + (U32)width * (U32)height;
}

U32 DepthTileBytes(int width, int height)
{
    U32 s = (U32)sizeof(DepthImageTile) + DepthTileImageBytes(width, height);
    return (s + 7) & ~7u;
}

U8* DepthTileImage(DepthImageTile* tile) { return (U8*)tile + sizeof(DepthImageTile); }

CL_TILE_GEOMETRY DepthTileGeometry(const DepthImageTile* t)
{
    return CL_TILE_GEOMETRY{t->bounds[0], t->bounds[1], t->bounds[2], t->bounds[3], t->width, t->height};
}

// ---- Decoding ----

namespace {

// The byte-run decoder. With counts, it also counts the values it writes
// at output offsets [countFrom, countTo): a run adds its length at once.
template <bool COUNT>
[[gnu::always_inline]] inline int byteRunBody(const U8* in, int inLength, U8* out, int outSize, int countFrom,
                                              int countTo, U32* counts)
{
    // Groups write at most 128 bytes. Away from the ends of both buffers
    // each one is done as a fixed 128-byte store (the compiler turns it into
    // a few wide moves) of which only its own bytes count; near the ends,
    // exactly.
    constexpr int SPAN = 128;
    int i = 0, written = 0;
    // Where a whole fixed store fits in the output and a group's two bytes
    // in the input, a run needs no further check.
    while (written <= outSize - SPAN && i <= inLength - 2) {
        const int c = (S8)in[i];
        if (c < 0) {
            const U8 v = in[i + 1];
            memset(out + written, v, SPAN);
            if constexpr (COUNT) {
                const int from = std::max(written, countFrom), to = std::min(written - c, countTo);
                if (to > from)
                    counts[v] += (U32)(to - from);
            }
            written -= c;
            i += 2;
        } else if (c == 0) {
            i += 2;
        } else if (inLength - i > SPAN) {
            memcpy(out + written, in + i + 1, SPAN);
            if constexpr (COUNT) {
                const int from = std::max(written, countFrom), to = std::min(written + c, countTo);
                for (int k = from; k < to; ++k)
                    ++counts[in[i + 1 + (k - written)]];
            }
            i += c + 1;
            written += c;
        } else {
            break;
        }
    }
    while (i < inLength) {
        int c = (S8)in[i++];
        if (c <= -1) {
            if (i >= inLength || outSize - written < -c)
                return 0;
            const U8 v = in[i++];
            if (outSize - written >= SPAN)
                memset(out + written, v, SPAN);
            else
                memset(out + written, v, (size_t)-c);
            if constexpr (COUNT) {
                const int from = std::max(written, countFrom), to = std::min(written - c, countTo);
                if (to > from)
                    counts[v] += (U32)(to - from);
            }
            written -= c;
        } else if (c >= 1) {
            if (inLength - i < c || outSize - written < c)
                return 0;
            if (inLength - i >= SPAN && outSize - written >= SPAN)
                memcpy(out + written, in + i, SPAN);
            else
                memcpy(out + written, in + i, (size_t)c);
            if constexpr (COUNT) {
                const int from = std::max(written, countFrom), to = std::min(written + c, countTo);
                for (int k = from; k < to; ++k)
                    ++counts[in[i + (k - written)]];
            }
            i += c;
            written += c;
        } else {
            if (i >= inLength)
                return 0;
            ++i;
        }
    }
    return written;
}

// The decoder's time goes to storing the image; where the processor has
// wider stores, a copy built for them is used.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
template <bool COUNT>
__attribute__((target("avx512f,avx512bw,prefer-vector-width=512"))) int byteRun512(const U8* in, int inLength, U8* out,
                                                                                    int outSize, int countFrom,
                                                                                    int countTo, U32* counts)
{
    return byteRunBody<COUNT>(in, inLength, out, outSize, countFrom, countTo, counts);
}

template <bool COUNT>
__attribute__((target("avx2"))) int byteRun256(const U8* in, int inLength, U8* out, int outSize, int countFrom,
                                               int countTo, U32* counts)
{
    return byteRunBody<COUNT>(in, inLength, out, outSize, countFrom, countTo, counts);
}

template <bool COUNT>
int byteRun(const U8* in, int inLength, U8* out, int outSize, int countFrom, int countTo, U32* counts)
{
    static const int width = __builtin_cpu_supports("avx512bw") ? 512 : __builtin_cpu_supports("avx2") ? 256 : 128;
    if (width == 512)
        return byteRun512<COUNT>(in, inLength, out, outSize, countFrom, countTo, counts);
    if (width == 256)
        return byteRun256<COUNT>(in, inLength, out, outSize, countFrom, countTo, counts);
    return byteRunBody<COUNT>(in, inLength, out, outSize, countFrom, countTo, counts);
}
#else
template <bool COUNT>
int byteRun(const U8* in, int inLength, U8* out, int outSize, int countFrom, int countTo, U32* counts)
{
    return byteRunBody<COUNT>(in, inLength, out, outSize, countFrom, countTo, counts);
}
#endif

// LZO1X then the byte-run code into out (size bytes): the bytes written,
// 0 on failure. With counts, the values written at [countFrom, countTo)
// are counted.
template <bool COUNT>
int decodeTile(U8* out, int size, const U8* data, int length, int countFrom, int countTo, U32* counts)
{
    if (!InitLZO() || size <= 0 || length <= 0)
        return 0;
    U32 start = GetClockTicks();
    U8* temp = (U8*)cl_malloc((U32)size);
    if (temp == nullptr)
        return 0;
    lzo_uint n = (lzo_uint)size;
    LZOerror = lzo1x_decompress_safe(data, (lzo_uint)length, temp, &n, nullptr);
    int written = 0;
    if (LZOerror == LZO_E_OK)
        written = byteRun<COUNT>(temp, (int)n, out, size, countFrom, countTo, counts);
    cl_free(temp);
    if (Dbug)
        totdecomptime += (S32)(GetClockTicks() - start);
    return written;
}

} // namespace

int DeCompressByteArray(const U8* in, int inLength, U8* out, int outSize)
{
    return byteRun<false>(in, inLength, out, outSize, 0, 0, nullptr);
}

int InitLZO(void)
{
    if (!lzoReady) {
        LZOerror = lzo_init();
        lzoReady = LZOerror == LZO_E_OK;
    }
    return lzoReady ? 1 : 0;
}

int DecompressBinaryRecord(U8* out, int size, const U8* data, int length)
{
    if (!InitLZO() || size <= 0 || length <= 0)
        return 0;
    lzo_uint n = (lzo_uint)size;
    LZOerror = lzo1x_decompress_safe(data, (lzo_uint)length, out, &n, nullptr);
    return LZOerror == LZO_E_OK ? (int)n : 0;
}

int DecompressTile(U8* out, int size, const U8* data, int length)
{
    return decodeTile<false>(out, size, data, length, 0, 0, nullptr) > 0 ? 1 : 0;
}

// ---- The render scan ----

namespace {

// The tile file the last tile by id came from, open with its head read.
// While tile files are held (a render with a contour state walks many
// tiles of one file) it stays open for the next tile; else it is closed
// after each tile.
struct HeldTileFile {
    char name[224];
    FILE* f;
    TILE_FILE_HEADER h;
    long end;
};
HeldTileFile s_held;
// The file the last scan read, kept the same way: held scans of the same
// file (depth look-ups, one after the other) open it once.
HeldTileFile s_heldScan;
int s_holdTileFiles; // the holds taken and not yet let go

// While tile files are held, the tiles decoded from them are kept as they
// came from the file (before any marks), so that a walk, its edge checks
// and the depth look-ups around it decode each tile once. The copies live
// outside the chart heap and are dropped when the files are let go.
struct DecodedTile {
    char name[224];
    int cell;
    int level;
    U32 bytes;
    U32 stamp;
    DepthImageTile* copy; // null for a cell the file does not have
    bool used;
};
constexpr int DECODED_SLOTS = 64;
constexpr U64 DECODED_BYTES = (U64)16 << 20;
DecodedTile s_decoded[DECODED_SLOTS];
U64 s_decodedBytes;
U32 s_decodedUse;

void dropDecoded()
{
    for (DecodedTile& d : s_decoded) {
        std::free(d.copy);
        d.copy = nullptr;
        d.used = false;
        d.name[0] = '\0';
    }
    s_decodedBytes = 0;
}

DecodedTile* findDecoded(const char* name, int cell, int level)
{
    if (s_holdTileFiles == 0)
        return nullptr;
    for (DecodedTile& d : s_decoded)
        if (d.used && d.cell == cell && d.level == level && strcmp(d.name, name) == 0) {
            d.stamp = ++s_decodedUse;
            return &d;
        }
    return nullptr;
}

// The kept decoding of the cell itself; null when none is kept.
const DepthImageTile* keptDecoded(const char* name, int cell, int level)
{
    const DecodedTile* d = findDecoded(name, cell, level);
    return d != nullptr ? d->copy : nullptr;
}

// A copy on the chart heap of a tile decoded outside it; null when the
// heap has no room.
DepthImageTile* heapCopy(const DepthImageTile* d)
{
    const U32 bytes = DepthTileBytes(d->width, d->height);
    auto* t = (DepthImageTile*)cl_malloc(bytes);
    if (t == nullptr)
        return nullptr;
    memcpy(t, d, bytes);
    t->pixels = DepthTileImage(t) + CL_BMP_HEAD_BYTES + CL_BMP_PALETTE_BYTES;
    return t;
}

// A fresh tile (on the chart heap) copied from the kept decoding of the
// cell; null when none is kept.
DepthImageTile* decodedTile(const char* name, int cell, int level)
{
    const DecodedTile* d = findDecoded(name, cell, level);
    if (d == nullptr || d->copy == nullptr)
        return nullptr;
    return heapCopy(d->copy);
}

DecodedTile* freeDecodedSlot()
{
    DecodedTile* slot = &s_decoded[0];
    for (DecodedTile& d : s_decoded) {
        if (!d.used) {
            slot = &d;
            break;
        }
        if (d.stamp < slot->stamp)
            slot = &d;
    }
    if (slot->copy != nullptr) {
        s_decodedBytes -= slot->bytes;
        std::free(slot->copy);
        slot->copy = nullptr;
    }
    slot->used = false;
    return slot;
}

// Remembers that the named file has no tile for the cell.
void keepAbsent(const char* name, int cell, int level)
{
    if (s_holdTileFiles == 0)
        return;
    DecodedTile* slot = freeDecodedSlot();
    snprintf(slot->name, sizeof slot->name, "%s", name);
    slot->cell = cell;
    slot->level = level;
    slot->bytes = 0;
    slot->stamp = ++s_decodedUse;
    slot->used = true;
}

// Takes a tile decoded outside the chart heap into the kept decodings;
// false (the tile left to the caller) when there is no room for it.
bool keepOwned(const char* name, DepthImageTile* t)
{
    const U32 bytes = DepthTileBytes(t->width, t->height);
    DecodedTile* slot = freeDecodedSlot();
    if (s_decodedBytes + bytes > DECODED_BYTES)
        return false;
    slot->copy = t;
    snprintf(slot->name, sizeof slot->name, "%s", name);
    slot->cell = t->cellId;
    slot->level = t->level;
    slot->bytes = bytes;
    slot->stamp = ++s_decodedUse;
    slot->used = true;
    s_decodedBytes += bytes;
    return true;
}

// Decodes the record of the cell from the named file. While tile files are
// held the decoding is kept for the rest of the hold and the answer is the
// kept tile itself (*pKept true), which a reader borrows and a writer
// copies; else it is a tile of the chart heap.
DepthImageTile* decodeRecord(const Reader& r, const TILE_FILE_HEADER& h, S32 length, const char* name, int cell,
                             int level, int* pStatus, bool* pKept)
{
    *pKept = false;
    if (s_holdTileFiles == 0)
        return loadTile(r, h, length, cell, level, pStatus, false);
    DepthImageTile* t = loadTile(r, h, length, cell, level, pStatus, true);
    if (t == nullptr)
        return nullptr;
    *pKept = keepOwned(name, t);
    if (*pKept)
        return t;
    DepthImageTile* own = heapCopy(t);
    std::free(t);
    return own;
}

void closeFile(HeldTileFile* held)
{
    if (held->f != nullptr)
        db_fclose(held->f);
    held->f = nullptr;
    held->name[0] = '\0';
}

void closeHeld()
{
    closeFile(&s_held);
}

// Moves a held file (open, its head read) from one holder to the other,
// closing what the receiver held. One file open once keeps one slot of
// the card layer's read cache, so what a scan read is found again by the
// look-ups by id and the other way round.
void moveHeld(HeldTileFile* from, HeldTileFile* to)
{
    closeFile(to);
    *to = *from;
    from->f = nullptr;
    from->name[0] = '\0';
}

bool holds(const HeldTileFile& held, const char* name) { return held.f != nullptr && strcmp(held.name, name) == 0; }

void releaseUnheld()
{
    if (s_holdTileFiles == 0)
        closeHeld();
}

// The named tile file open with its head read; null when it cannot be
// used.
HeldTileFile* heldTileFile(const char* name)
{
    if (holds(s_held, name))
        return &s_held;
    if (s_holdTileFiles != 0 && holds(s_heldScan, name)) {
        moveHeld(&s_heldScan, &s_held);
        return &s_held;
    }
    closeHeld();
    FILE* f = db_fopen2(name);
    if (f == nullptr)
        return nullptr;
    Reader r{f, true};
    bool bad = false;
    if (!readHeader(r, &s_held.h, &s_held.end, &bad) || bad) {
        db_fclose(f);
        return nullptr;
    }
    s_held.f = f;
    snprintf(s_held.name, sizeof s_held.name, "%s", name);
    return &s_held;
}

} // namespace

void HoldTileFiles(int hold)
{
    if (hold != 0) {
        ++s_holdTileFiles;
        return;
    }
    if (s_holdTileFiles > 0)
        --s_holdTileFiles;
    if (s_holdTileFiles == 0) {
        closeHeld();
        closeFile(&s_heldScan);
        dropDecoded();
    }
}

int GetDORRIMImageInit(int width, int height, S32 centreX, S32 centreY, double metersPerPixel, int level,
                       U8 subFileId, int unused, int depthColours, int contourLines, int highlightDepth,
                       int highlightRange, CL_POINT* pScan)
{
    (void)unused;
    SetRenderImage(width, height, metersPerPixel, centreX, centreY);
    ShowContourLines = contourLines;
    ShowDepthColors = depthColours;
    HighlightDepth = highlightDepth;
    HighlightDepthRange = highlightRange;
    if (level < 0) {
        level = NumGrids - 1;
        for (int i = 1; i < NumGrids; ++i)
            if (GridDefs[i].metersPerPixel <= metersPerPixel) {
                level = i;
                break;
            }
    }
    if (level < 1)
        level = 1;
    if (level != lastLevel) {
        lastLevel = level;
        ClearReadBuffer(0, -1);
    }
    SetGridVals(level);
    // The scan starts one cell west of the first cell it can meet. (Held
    // to the grid: from below its edges, the row step stayed in the first
    // row and scanned it twice.)
    pScan->x = std::max(QuellmarImageBounds[0], GridMinX) - GridWidth;
    pScan->y = std::max(QuellmarImageBounds[1], GridMinY);
    if (FidIndex != nullptr)
        GetDORRIMImageTerminate();
    headerBad = false;
    if (level >= NumGrids) {
        nGridCol = 0;
        return 0;
    }
    char name[224];
    snprintf(name, sizeof name, "%s%s%i%c.bin", DORRIMPath, MapPrefix, (int)GridDefs[level].id, subFileId);
    memcpy(s_tileFile, name, sizeof s_tileFile);
    currentSubFileID = subFileId;
    LevUsed = GridDefs[level].id;
    HeldTileFile* held = s_holdTileFiles == 0       ? nullptr
                         : holds(s_heldScan, name) ? &s_heldScan
                         : holds(s_held, name)     ? &s_held
                                                   : nullptr;
    if (held != nullptr) {
        // Taken out while scanned; the end of the scan holds it again.
        FidIndex = held->f;
        FileHeader = held->h;
        dataEnd = held->end;
        held->f = nullptr;
        held->name[0] = '\0';
        return 1;
    }
    FidIndex = db_fopen2(name);
    if (FidIndex == nullptr) {
        nGridCol = 0;
        return 0;
    }
    Reader r{FidIndex, true};
    if (!readHeader(r, &FileHeader, &dataEnd, &headerBad)) {
        db_fclose(FidIndex);
        FidIndex = nullptr;
        return 0;
    }
    return 1;
}

void GetDORRIMImageTerminate(void)
{
    if (FidIndex != nullptr && s_holdTileFiles != 0 && !headerBad) {
        closeFile(&s_heldScan);
        s_heldScan.f = FidIndex;
        snprintf(s_heldScan.name, sizeof s_heldScan.name, "%s", s_tileFile);
        s_heldScan.h = FileHeader;
        s_heldScan.end = dataEnd;
    } else if (FidIndex != nullptr) {
        db_fclose(FidIndex);
    }
    FidIndex = nullptr;
}

namespace {

DepthImageTile* scannedTile(DepthImageTile* t, const CL_POINT* pScan, StevrinState* state)
{
    if (state != nullptr)
        ProcessStevrinCrossingPoints(state, t);
    t->scanX = pScan->x;
    t->scanY = pScan->y;
    setScreenRectangle(t);
    return t;
}

} // namespace

namespace {

// The scan's next tile. With pLent, a kept decoding is lent through it
// (the answer then null) instead of copied.
DepthImageTile* scanNext(CL_POINT* pScan, int level, StevrinState* state, int* pStatus, const DepthImageTile** pLent)
{
    if (FidIndex == nullptr || nGridCol <= 0 || GridWidth <= 0 || GridHeight <= 0)
        return nullptr;
    if (headerBad) {
        log_me("lake chart: tile file %s (grid %i letter %c) is damaged; its scan ends", s_tileFile, (int)LevUsed,
               currentSubFileID);
        *pStatus = 1;
        // Closed while still marked bad: a held file is taken as sound.
        GetDORRIMImageTerminate();
        headerBad = false;
        return nullptr;
    }
    Reader r{FidIndex, true};
    const S32 west = std::max(GridMinX, QuellmarImageBounds[0]);
    bool stepEast = true;
    // Every turn moves to a later cell; the bound only guards the loop.
    for (S64 guard = (S64)nGridCol * nGridRow + 2; guard > 0; --guard) {
        if (stepEast)
            pScan->x += GridWidth;
        stepEast = true;
        int v = cellMeetingImage(pScan->x, pScan->y);
        if (v < 0) {
            pScan->x = west;
            S32 y = pScan->y + GridHeight;
            pScan->y = y < GridMinY ? GridMinY : y;
            v = cellMeetingImage(pScan->x, pScan->y);
            if (v < 0)
                return nullptr;
        }
        if (pLent != nullptr) {
            *pLent = keptDecoded(s_tileFile, v, level);
            if (*pLent != nullptr)
                return nullptr;
        }
        DepthImageTile* kept = decodedTile(s_tileFile, v, level);
        if (kept != nullptr)
            return scannedTile(kept, pScan, state);
        int next = -1;
        S32 length = 0;
        Lookup found = lookup(r, FileHeader, dataEnd, v, &next, &length);
        if (found == END)
            return nullptr;
        if (found == DAMAGED) {
            log_me("lake chart: tile file %s is damaged; its scan ends", s_tileFile);
            *pStatus = 1;
            return nullptr;
        }
        if (found == FOUND) {
            // A reader's decoding is kept for the look-ups after it; a
            // render's tiles are marked and drawn once, and nothing later
            // in the hold reads them.
            bool kept = false;
            DepthImageTile* t = pLent != nullptr
                                    ? decodeRecord(r, FileHeader, length, s_tileFile, v, level, pStatus, &kept)
                                    : loadTile(r, FileHeader, length, v, level, pStatus, false);
            if (t == nullptr) {
                if (*pStatus != 0)
                    log_me("lake chart: tile file %s is damaged; its scan ends", s_tileFile);
                return nullptr;
            }
            if (kept) {
                *pLent = t;
                return nullptr;
            }
            return scannedTile(t, pScan, state);
        }
        // An absent cell: jump to the next cell the index knows of.
        if (next > v && next < nGridCol * nGridRow) {
            S32 b[4];
            GetGridBounds(next, b);
            S32 tx, ty;
            if (b[3] < QuellmarImageBounds[1]) {
                tx = west;
                ty = std::max(QuellmarImageBounds[1], GridMinY);
            } else {
                ty = b[1];
                tx = b[2] >= QuellmarImageBounds[0] ? b[0] : QuellmarImageBounds[0];
            }
            int at = cellMeetingImage(tx, ty);
            // A target off the image goes on with the row after it; one that
            // would lead back is ignored.
            if (at > v || (at < 0 && ty >= pScan->y)) {
                pScan->x = tx;
                pScan->y = ty;
                stepEast = false;
            }
        }
    }
    return nullptr;
}

} // namespace

DepthImageTile* GetDORRIMImageTile(CL_POINT* pScan, int level, StevrinState* state, int* pStatus)
{
    return scanNext(pScan, level, state, pStatus, nullptr);
}

const DepthImageTile* ReadDORRIMImageTile(CL_POINT* pScan, int level, int* pStatus, DepthImageTile** pOwned)
{
    const DepthImageTile* lent = nullptr;
    *pOwned = scanNext(pScan, level, nullptr, pStatus, &lent);
    return lent != nullptr ? lent : *pOwned;
}

namespace {

// The cell's tile from the first tile file (by sub-file letter) that has
// it, the grid of the level current. A reader (pLent) borrows a kept
// decoding through *pLent, the answer then null; else the answer is the
// caller's own tile on the chart heap.
DepthImageTile* tileOfCell(int level, int cellId, int* pStatus, const DepthImageTile** pLent)
{
    S32 cell[4];
    GetGridBounds(cellId, cell);
    for (U8 letter = 'A'; letter <= MaxSubFileID; ++letter) {
        U8 l = letter;
        if (!ImageBoundsInFileBounds(level, &l, cell))
            continue;
        char name[224];
        snprintf(name, sizeof name, "%s%s%i%c.bin", DORRIMPath, MapPrefix, (int)GridDefs[level].id, letter);
        const DecodedTile* known = findDecoded(name, cellId, level);
        if (known != nullptr && known->copy == nullptr)
            continue;
        DepthImageTile* t = nullptr;
        if (known != nullptr) {
            if (pLent != nullptr) {
                *pLent = known->copy;
                return nullptr;
            }
            t = heapCopy(known->copy);
        } else {
            HeldTileFile* held = heldTileFile(name);
            if (held == nullptr)
                continue;
            Reader r{held->f, true};
            int next = -1;
            S32 length = 0;
            if (lookup(r, held->h, held->end, cellId, &next, &length) != FOUND) {
                keepAbsent(name, cellId, level);
                releaseUnheld();
                continue;
            }
            U8 keep = currentSubFileID;
            currentSubFileID = letter;
            bool kept = false;
            t = decodeRecord(r, held->h, length, name, cellId, level, pStatus, &kept);
            currentSubFileID = keep;
            releaseUnheld();
            if (kept && pLent != nullptr) {
                *pLent = t;
                return nullptr;
            }
            if (kept)
                t = heapCopy(t);
        }
        if (t == nullptr)
            *pStatus = 1;
        return t;
    }
    *pStatus = 1;
    return nullptr;
}

} // namespace

DepthImageTile* GetDORRIMImageTileFromScaleAndID(int level, int cellId, StevrinState* state, int* pStatus,
                                                 int useBuffer)
{
    *pStatus = 0;
    SetGridVals(level);
    if (nGridCol <= 0) {
        *pStatus = 2;
        return nullptr;
    }
    if (useBuffer) {
        DepthImageTile* t = GetTileFromBuffer(level, cellId);
        if (t != nullptr)
            return t;
    }
    DepthImageTile* t = tileOfCell(level, cellId, pStatus, nullptr);
    if (t == nullptr)
        return nullptr;
    if (state != nullptr)
        ProcessStevrinCrossingPoints(state, t);
    setScreenRectangle(t);
    if (useBuffer)
        AddTileToBuffer(t);
    return t;
}

const DepthImageTile* ReadDORRIMImageTileFromScaleAndID(int level, int cellId, int* pStatus,
                                                        DepthImageTile** pOwned)
{
    *pOwned = nullptr;
    *pStatus = 0;
    SetGridVals(level);
    if (nGridCol <= 0) {
        *pStatus = 2;
        return nullptr;
    }
    const DepthImageTile* lent = nullptr;
    DepthImageTile* t = tileOfCell(level, cellId, pStatus, &lent);
    if (lent != nullptr)
        return lent;
    if (t != nullptr)
        setScreenRectangle(t);
    *pOwned = t;
    return t;
}

void FreeDepthImageTile(DepthImageTile* tile)
{
    if (tile != nullptr)
        cl_free(tile);
}

// ---- The five-slot buffer ----

DepthImageTile* GetTileFromBuffer(int level, int cellId)
{
    for (DepthImageTile* t : pDORRIMTileBuffer)
        if (t != nullptr && t->level == level && t->cellId == cellId) {
            t->stamp = lastUse++;
            return t;
        }
    return nullptr;
}

void AddTileToBuffer(DepthImageTile* tile)
{
    int slot = -1;
    for (int i = 0; i < CL_TILE_BUFFER_SLOTS && slot < 0; ++i)
        if (pDORRIMTileBuffer[i] == nullptr)
            slot = i;
    if (slot < 0) {
        slot = 1;
        for (int i = 2; i < CL_TILE_BUFFER_SLOTS; ++i)
            if (pDORRIMTileBuffer[i]->stamp < pDORRIMTileBuffer[slot]->stamp)
                slot = i;
        cl_free(pDORRIMTileBuffer[slot]);
    }
    pDORRIMTileBuffer[slot] = tile;
    tile->stamp = lastUse++;
}

void ClearStevrinTileBuffer(void)
{
    for (DepthImageTile*& t : pDORRIMTileBuffer) {
        if (t != nullptr)
            cl_free(t);
        t = nullptr;
    }
}

// ---- The image tile buffer ----

namespace {
constexpr size_t LEVEL_WORD = offsetof(DepthImageTile, level);
} // namespace

void AllocateImageTileBuffer(int count)
{
    if (pImageTileBuffer != nullptr)
        return;
    MAXBUFFEREDIMAGETILES = count;
    U64 bytes = count > 0 ? (U64)count * CL_IMAGE_TILE_SLOT_BYTES : 0;
    if (bytes > 0 && bytes <= 0xFFFFFFF0u && cl_chkmalloc((U32)bytes))
        pImageTileBuffer = (U8*)cl_malloc((U32)bytes);
    if (pImageTileBuffer != nullptr) {
        ImageTileBufferSlots = count;
        memset(pImageTileBuffer, 0, (size_t)bytes);
    } else {
        MAXBUFFEREDIMAGETILES = 0;
    }
}

void ClearImageTileBuffer(void)
{
    if (pImageTileBuffer == nullptr)
        return;
    for (S32 i = 0; i < ImageTileBufferSlots; ++i)
        memset(pImageTileBuffer + (size_t)i * CL_IMAGE_TILE_SLOT_BYTES + LEVEL_WORD, 0, 4);
}

void SetDORRIMImageMode(int mode)
{
    if (mode == imageMode)
        return;
    imageMode = mode;
    int wanted = mode == 1 ? InitialImageTileSize : mode == 2 ? InitialImageTileSize / 2 : 0;
    if (pImageTileBuffer != nullptr)
        ClearImageTileBuffer();
    else
        AllocateImageTileBuffer(wanted);
}

void AddImageTileToBuffer(DepthImageTile* tile) { (void)tile; }
DepthImageTile* GetImageTileFromBuffer(int level, int cellId)
{
    (void)level;
    (void)cellId;
    return nullptr;
}
void AddCTextTileToBuffer(void* tile) { (void)tile; }
void* GetCTextTileFromBuffer(int cellId)
{
    (void)cellId;
    return nullptr;
}

// ---- Marks ----

void SetWidePoint(U8* pixels, int x, int y, U8 value, int halfWidth, const DepthImageTile* tile)
{
    int k = std::min(std::max(halfWidth, 1), 5);
    for (int dy = -k; dy <= k; ++dy)
        for (int dx = -k; dx <= k; ++dx) {
            int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < tile->width && py < tile->height)
                pixels[(size_t)py * tile->width + px] = value;
        }
}

int IsPixelValue(int x, int y, U8 value, const DepthImageTile* tile)
{
    if (x < 0 || y < 0 || x >= tile->width || y >= tile->height)
        return 0;
    return tile->pixels[(size_t)y * tile->width + x] == value ? 1 : 0;
}

void DepthTilesTestReset(void)
{
    FidIndex = nullptr; // the card layer's reset forgets its files
    s_held.f = s_heldScan.f = nullptr;
    s_held.name[0] = s_heldScan.name[0] = '\0';
    s_holdTileFiles = 0;
    dropDecoded();
    memset(&FileHeader, 0, sizeof FileHeader);
    currentSubFileID = 'A';
    LevUsed = 0;
    lastLevel = -1;
    ShowContourLines = ShowDepthColors = HighlightDepth = HighlightDepthRange = 0;
    totdecomptime = 0;
    for (DepthImageTile*& t : pDORRIMTileBuffer)
        t = nullptr;
    lastUse = 0;
    dataEnd = 0;
    headerBad = false;
    imageMode = -1;
}
