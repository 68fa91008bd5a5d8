// The TPG tiled-image container (see the header).
#include "image_codecs/tpg_container.h"

#include "image_codecs/iit_jpeg.h"

#include <jerror.h>
#include "kernel/h_memory.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"

#include <climits>
#include <cstring>

// Reads tiled pictures whose tiles are separate JPEG streams, and packs and unpacks JPEG data in
// memory. Tpg_Decompress_Start checks the header and the tile table once, and the later calls rely
// on those checks. To decode a tile, the shared prefix and the tile's own bytes are joined in
// tileBuffer and handed to libjpeg; a region is put together from such tiles through a work image.
// Since tileBuffer is shared by the decodes on one TpgDecomp, they must not overlap. The Tpg
// functions without an underscore wrap this for the single global gTpgDecomp, which TpgOpen must
// fill first.
const U8 gCommonHeader[10] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};
TpgDecomp gTpgDecomp = {};

namespace {

// Assembling single bytes works at any alignment and on any byte order: 34 12 00 00 gives 0x1234.
// The bytes are widened to unsigned first, so shifting a high top byte does not overflow a signed
// int.
S32 s32Le(const U8* p)
{
    return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24);
}

// Accepting null lets the cleanup paths release a set of blocks of which only some were obtained.
void vFree(void* p)
{
    if (p != nullptr)
        H_MEMORY_vFree(p);
}

// Rounds up for positive values: 1000 over 256 is (1000 + 255) / 256 = 4. The sum is taken in 64
// bits so that a value near the 32-bit limit cannot overflow.
S32 s32CeilDiv(S32 a, S32 b)
{
    return (S32)(((S64)a + b - 1) / b);
}

bool bReadAt(FILE* f, long offset, void* buf, size_t n)
{
    if (offset < 0 || fseek(f, offset, SEEK_SET) != 0)
        return false;
    // A short read counts as failure, though the buffer may already be partly overwritten.
    return fread(buf, 1, n, f) == n;
}

// A table entry must sit in its grid cell: the tile at (column, row) starts
// at (column T, row T) and is T square, cut at the image's edges; its data
// lies in the file.
bool bEntryValid(const TpgDecomp* d, S32 column, S32 row, const TpgTile* t)
{
    const S32 T = d->tileSize;
    // The grid was checked against the image size before this, so column * T is below the width
    // and row * T below the height; the products cannot overflow and the sizes below come out at
    // least 1.
    if (t->left != column * T || t->top != row * T)
        return false;
    // With width 600 and T 256, column 2 starts at 512 and must be exactly 88 wide, while columns
    // 0 and 1 must be 256.
    const S32 w = d->width - t->left < T ? d->width - t->left : T;
    const S32 h = d->height - t->top < T ? d->height - t->top : T;
    if (t->width != w || t->height != h)
        return false;
    // The offset of an empty tile is not examined because nothing ever reads from it.
    if (t->dataSize == 0)
        return true;
    if (t->dataSize < 0 || t->dataOffset < 0)
        return false;
    // Offset and size can each be close to the 32-bit limit, so their sum needs 64 bits.
    if ((S64)d->base + t->dataOffset + t->dataSize > (S64)d->fileSize)
        return false;
    // Prefix and data will lie one after the other in tileBuffer. Tpg_DecodeTile copies both
    // without a length check of its own and depends on this line.
    return (U64)d->prefixSize + (U64)t->dataSize <= d->tileBufferSize;
}

} // namespace

void* TPG_pvAllocChecked(U64 u64Size)
{
    // The limit leaves room for the allocator's header within 32 bits, and makes the casts below
    // lossless.
    if (u64Size == 0 || u64Size > 0xFFFFFFFFull - H_MEMORY_HEADER_BYTES)
        return nullptr;
    if (H_MEMORY_mapFindPart((U32)u64Size) == 0)
        return nullptr;
    return H_MEMORY_pvMalloc((U32)u64Size);
}

S32 iitReadLong(const U8** ppCursor)
{
    // The cursor moves on by four bytes, so repeated calls walk through consecutive values. The
    // caller must make sure that four bytes remain.
    const S32 v = s32Le(*ppCursor);
    *ppCursor += 4;
    return v;
}

// ---- JPEG in memory ----

namespace {

// Decodes the job's stream; bScale: at scaleNum/scaleDenom with only the
// components checked, else at full size with the size checked too.
S32 s32Decompress(JpegMemJob* pJob, bool bScale, S32 scaleNum, S32 scaleDenom)
{
    struct jpeg_decompress_struct cinfo;
    IitJpegError err;
    // The error handler has to be in place before the decoder is created, since creating it can
    // already report an error.
    cinfo.err = iit_jpeg_error(&err, "tile");
    jpeg_create_decompress(&cinfo);
    // An error in a libjpeg call below jumps back here. Nothing but cinfo owns memory in between,
    // so destroying it releases everything; rows already written stay in the output.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    iit_jpeg_mem_src(&cinfo, pJob->input, pJob->inputSize);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.num_components != pJob->components ||
        (!bScale && ((S32)cinfo.image_width != pJob->width || (S32)cinfo.image_height != pJob->height))) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    if (bScale) {
        cinfo.scale_num = (unsigned)scaleNum;
        cinfo.scale_denom = (unsigned)scaleDenom;
    }
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_block_smoothing = FALSE;
    cinfo.dither_mode = JDITHER_NONE;
    // This works out the scaled size without decoding, so the capacity can be checked before the
    // first pixel is written.
    jpeg_calc_output_dimensions(&cinfo);
    // Rows are packed without padding. A 256 by 256 RGB tile at 1/4 gives a stride of 64 * 3 = 192
    // and needs 12288 bytes.
    const U64 stride = (U64)cinfo.output_width * (U64)cinfo.output_components;
    if (stride * cinfo.output_height > pJob->outputCapacity) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_start_decompress(&cinfo);
    // libjpeg advances output_scanline itself, so the row address is derived from it and not from
    // a separate counter.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pJob->output + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    pJob->width = (S32)cinfo.output_width;
    pJob->height = (S32)cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

// libjpeg calls this hook at the start of compression, so it must exist; TJpegCompress has already
// set the buffer pointers.
void vDestInit(j_compress_ptr) {}

boolean bDestFull(j_compress_ptr cinfo)
{
    // The whole buffer was offered at once: a full one cannot be emptied.
    ERREXIT(cinfo, JERR_BUFFER_SIZE);
    // Not reached, as ERREXIT leaves through the error handler; it only satisfies the signature.
    return FALSE;
}

// There is nothing to flush, because the bytes are already in the caller's buffer.
void vDestTerm(j_compress_ptr) {}

} // namespace

S32 TJpegDecompressScale(JpegMemJob* pJob, S32 scaleNum, S32 scaleDenom)
{
    if (pJob == nullptr || pJob->input == nullptr || pJob->output == nullptr || scaleNum <= 0 || scaleDenom <= 0)
        return 0;
    return s32Decompress(pJob, true, scaleNum, scaleDenom);
}

S32 TJpegDecompress(JpegMemJob* pJob)
{
    if (pJob == nullptr || pJob->input == nullptr || pJob->output == nullptr)
        return 0;
    return s32Decompress(pJob, false, 1, 1);
}

S32 TJpegGetInfo(JpegMemJob* pJob)
{
    if (pJob == nullptr || pJob->input == nullptr)
        return 0;
    struct jpeg_decompress_struct cinfo;
    IitJpegError err;
    cinfo.err = iit_jpeg_error(&err, "tile header");
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    iit_jpeg_mem_src(&cinfo, pJob->input, pJob->inputSize);
    // Passing TRUE makes a stream that holds only tables an error, which arrives at the setjmp
    // above and returns 0.
    jpeg_read_header(&cinfo, TRUE);
    pJob->width = (S32)cinfo.image_width;
    pJob->height = (S32)cinfo.image_height;
    pJob->components = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

S32 TJpegCompress(JpegMemJob* pJob)
{
    if (pJob == nullptr || pJob->width <= 0 || pJob->height <= 0 || pJob->components <= 0 ||
        pJob->output == nullptr || pJob->input == nullptr)
        return 0;
    struct jpeg_compress_struct cinfo;
    struct jpeg_destination_mgr dest;
    IitJpegError err;
    cinfo.err = iit_jpeg_error(&err, "compress");
    jpeg_create_compress(&cinfo);
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return 0;
    }
    dest.init_destination = vDestInit;
    dest.empty_output_buffer = bDestFull;
    dest.term_destination = vDestTerm;
    // The destination starts out covering the whole output. libjpeg moves the pointer and lowers
    // the free count as it writes, and a stream that needs more ends in bDestFull.
    dest.next_output_byte = pJob->output;
    dest.free_in_buffer = pJob->outputCapacity;
    cinfo.dest = &dest;
    cinfo.image_width = (JDIMENSION)pJob->width;
    cinfo.image_height = (JDIMENSION)pJob->height;
    // A component count other than 3 is compressed as grey, with one byte taken per pixel.
    cinfo.input_components = pJob->components == 3 ? 3 : 1;
    cinfo.in_color_space = pJob->components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set first. They also overwrite the
    // coding options, so those must follow.
    jpeg_set_defaults(&cinfo);
    // Optimised Huffman tables need a first pass over the whole image, so libjpeg holds its
    // coefficients in memory until the finish call.
    cinfo.optimize_coding = TRUE;
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo, pJob->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = (size_t)pJob->width * (size_t)cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<U8*>(pJob->input) + stride * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Taken after the finish call, which emits the last bytes. With a capacity of 10000 and 7500
    // bytes left free, the size is 2500.
    pJob->outputSize = pJob->outputCapacity - (U32)dest.free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    return 1;
}

// ---- The container ----

S32 Tpg_Decompress_End(TpgDecomp* d)
{
    // The file stays open; closing it is the owner's task. Clearing the pointers makes a second
    // call harmless and makes the tile functions refuse to work, since they test the table for
    // null.
    vFree(d->table);
    vFree(d->tileBuffer);
    vFree(d->prefix);
    d->table = nullptr;
    d->tileBuffer = nullptr;
    d->prefix = nullptr;
    d->tileBufferSize = 0;
    return TPG_OK;
}

// Needs an open file in d->file and no blocks left from an earlier start, because the pointers are
// overwritten without being freed. Later failures release what was taken, so a failed start leaves
// nothing allocated.
S32 Tpg_Decompress_Start(TpgDecomp* d)
{
    d->base = 0;
    U8 h[TPG_HEADER_BYTES];
    if (d->file == nullptr || fseek(d->file, 0, SEEK_END) != 0)
        return TPG_ERR_READ;
    d->fileSize = ftell(d->file);
    if (!bReadAt(d->file, 0, h, sizeof h))
        return TPG_ERR_READ;
    // The first three bytes must match exactly, while the rest may be later: "TPG110a0" passes and
    // "TPG099a0" is refused.
    if (std::memcmp(h, "TPG", 3) != 0 || std::strncmp((const char*)h, TPG_MAGIC, 8) < 0)
        return TPG_ERR_NOT_TPG;
    d->tileSize = s32Le(h + 8);
    d->width = s32Le(h + 20);
    d->height = s32Le(h + 24);
    d->tilesAcross = s32Le(h + 28);
    d->tilesDown = s32Le(h + 32);
    const S32 tableOffset = s32Le(h + 36);
    const S32 prefixOffset = s32Le(h + 40);
    d->prefixSize = s32Le(h + 44);
    // The grid must be the one the image and the tile size make.
    if (d->tileSize <= 0 || d->width <= 0 || d->height <= 0 ||
        d->tilesAcross != s32CeilDiv(d->width, d->tileSize) || d->tilesDown != s32CeilDiv(d->height, d->tileSize) ||
        d->prefixSize < 0 || tableOffset < 0 || prefixOffset < 0) {
        log_me("tpg: header does not hold together (T %d, %d x %d, %d x %d tiles)\n", d->tileSize, d->width,
               d->height, d->tilesAcross, d->tilesDown);
        return TPG_ERR_NOT_TPG;
    }
    const U64 tiles = (U64)d->tilesAcross * (U64)d->tilesDown;
    // Bounds the tile count by the real file length before memory is requested for it. A 1000 by
    // 800 image with T 256 has 4 by 4 tiles, so its table takes 16 * 24 = 384 bytes.
    if ((U64)tableOffset + tiles * TPG_ENTRY_BYTES > (U64)d->fileSize) {
        log_me("tpg: tile table beyond the end of the file\n");
        return TPG_ERR_READ;
    }
    if (d->prefixSize != 0) {
        // A standard prefix shorter than the ten common bytes would be overrun by the copy further
        // down.
        if (prefixOffset == 0 && d->prefixSize < (S32)sizeof gCommonHeader)
            return TPG_ERR_NOT_TPG;
        if (prefixOffset != 0 && (U64)prefixOffset + (U64)d->prefixSize > (U64)d->fileSize)
            return TPG_ERR_READ;
        d->prefix = static_cast<U8*>(TPG_pvAllocChecked((U64)d->prefixSize));
        if (d->prefix == nullptr)
            return TPG_ERR_MEMORY;
        if (prefixOffset != 0) {
            if (!bReadAt(d->file, d->base + prefixOffset, d->prefix, (size_t)d->prefixSize)) {
                Tpg_Decompress_End(d);
                return TPG_ERR_READ;
            }
        } else {
            // The standard prefix: what follows the ten bytes is not stored.
            std::memset(d->prefix, 0, (size_t)d->prefixSize);
            std::memcpy(d->prefix, gCommonHeader, sizeof gCommonHeader);
        }
    }
    // Compressed data gets as much room as the raw pixels of a full tile, 196608 bytes for T 256.
    // The product fits 64 bits for any positive 32-bit T.
    const U64 bufferSize = (U64)d->tileSize * (U64)d->tileSize * 3;
    d->table = static_cast<TpgTile*>(TPG_pvAllocChecked(tiles * sizeof(TpgTile)));
    d->tileBuffer = static_cast<U8*>(TPG_pvAllocChecked(bufferSize));
    U8* raw = static_cast<U8*>(TPG_pvAllocChecked(tiles * TPG_ENTRY_BYTES));
    if (d->table == nullptr || d->tileBuffer == nullptr || raw == nullptr) {
        vFree(raw);
        Tpg_Decompress_End(d);
        return TPG_ERR_MEMORY;
    }
    // Must be set before the table is parsed, because bEntryValid compares each entry with it.
    d->tileBufferSize = (U32)bufferSize;
    if (!bReadAt(d->file, d->base + tableOffset, raw, (size_t)(tiles * TPG_ENTRY_BYTES))) {
        vFree(raw);
        Tpg_Decompress_End(d);
        return TPG_ERR_READ;
    }
    const U8* cur = raw;
    for (S32 row = 0; row < d->tilesDown; ++row) {
        for (S32 column = 0; column < d->tilesAcross; ++column) {
            // The table in memory has the same row order as the one in the file, so the cursor
            // only ever moves forward.
            TpgTile* t = &d->table[column + row * d->tilesAcross];
            t->left = iitReadLong(&cur);
            t->top = iitReadLong(&cur);
            t->width = iitReadLong(&cur);
            t->height = iitReadLong(&cur);
            t->dataOffset = iitReadLong(&cur);
            t->dataSize = iitReadLong(&cur);
            // One bad entry rejects the whole file. That is why the functions below can use table
            // entries without checking them again.
            if (!bEntryValid(d, column, row, t)) {
                log_me("tpg: tile %d,%d refused (at %d,%d size %d x %d, data %d bytes at %d)\n", column, row,
                       t->left, t->top, t->width, t->height, t->dataSize, t->dataOffset);
                vFree(raw);
                Tpg_Decompress_End(d);
                return TPG_ERR_NOT_TPG;
            }
        }
    }
    vFree(raw);
    return TPG_OK;
}

S32 Tpg_GetTileRect(const TpgDecomp* d, S32 column, S32 row, ItlRect* pRect)
{
    if (d->table == nullptr || column < 0 || row < 0 || column >= d->tilesAcross || row >= d->tilesDown)
        return TPG_ERR_BAD_RECT;
    const TpgTile* t = &d->table[column + row * d->tilesAcross];
    itlSetRect(pRect, t->left, t->top, t->width, t->height);
    return TPG_OK;
}

S32 Tpg_TileContainsData(const TpgDecomp* d, S32 column, S32 row)
{
    // A position outside the grid gives the same answer as an empty tile.
    if (d->table == nullptr || column < 0 || row < 0 || column >= d->tilesAcross || row >= d->tilesDown)
        return 0;
    return d->table[column + row * d->tilesAcross].dataSize != 0 ? 1 : 0;
}

S32 Tpg_DecodeTile(TpgDecomp* d, S32 column, S32 row, U8* pixels, U32 capacity, S32 scale, S32* pbData,
                   S32* pWidth, S32* pHeight)
{
    if (d->table == nullptr || d->file == nullptr)
        return TPG_ERR_NO_FILE;
    if (column < 0 || row < 0 || column >= d->tilesAcross || row >= d->tilesDown)
        return TPG_ERR_BAD_RECT;
    if (scale <= 0)
        scale = 1;
    const TpgTile* t = &d->table[column + row * d->tilesAcross];
    if (t->dataSize == 0) {
        *pbData = 0;
        return TPG_OK;
    }
    // The full JPEG stream is rebuilt here: with a prefix of 600 bytes and 9000 bytes of data, the
    // decoder is given 9600 bytes.
    if (d->prefixSize > 0)
        std::memcpy(d->tileBuffer, d->prefix, (size_t)d->prefixSize);
    if (!bReadAt(d->file, d->base + t->dataOffset, d->tileBuffer + d->prefixSize, (size_t)t->dataSize))
        return TPG_ERR_READ;
    // The width and height from the table are not compared on the scaled path; they are replaced
    // by the decoded size. Writing past pixels is prevented by the capacity check in
    // s32Decompress.
    JpegMemJob job = {t->width, t->height, 3, 0, d->tileBuffer, (U32)(d->prefixSize + t->dataSize), pixels,
                      capacity, 0};
    if (TJpegDecompressScale(&job, 1, scale) == 0) {
        log_me("tpg: tile %d,%d does not decode\n", column, row);
        return TPG_ERR_DECODE;
    }
    if (pWidth != nullptr)
        *pWidth = job.width;
    if (pHeight != nullptr)
        *pHeight = job.height;
    *pbData = 1;
    return TPG_OK;
}

S32 Tpg_DecodeRegion(TpgDecomp* d, const ItlRect* pRect, ItlImage* pImage, S32 scale, S32* pbData)
{
    if (d->file == nullptr || d->table == nullptr)
        return TPG_ERR_NO_FILE;
    if (scale <= 0)
        scale = 1;
    const ItlRect r = *pRect;
    // The rectangle must be an exact multiple of the image: 512 wide at scale 4 needs an image 128
    // wide. Its right and bottom edges are not tied to the picture here.
    if (pImage == nullptr || pImage->depth != 3 || r.width != scale * pImage->width ||
        r.height != scale * pImage->height || r.width <= 0 || r.height <= 0 || r.left < 0 || r.top < 0)
        return TPG_ERR_BAD_RECT;
    const S32 T = d->tileSize;
    // Subtracting 1 gives the last pixel covered. With T 256, left 0 and width 256 stay in column
    // 0, while left 200 and width 100 end at 299, in column 1.
    const S32 row0 = r.top / T, row1 = (r.top + r.height - 1) / T;
    const S32 col0 = r.left / T, col1 = (r.left + r.width - 1) / T;
    const U32 imageBytes = (U32)pImage->width * (U32)pImage->height * 3;
    if (row0 == row1 && col0 == col1 && r.width == T && r.height == T && r.left == col0 * T && r.top == row0 * T)
        return Tpg_DecodeTile(d, col0, row0, static_cast<U8*>(pImage->data), imageBytes, scale, pbData, nullptr,
                              nullptr);
    // The work image holds one tile at the decoded scale: libjpeg rounds up.
    const S32 side = s32CeilDiv(T, scale);
    // For T 100 at scale 8 a side is 13, not 12, so the block is 13 * 13 * 3 = 507 bytes.
    const U64 workBytes = (U64)side * (U64)side * 3;
    U8* work = static_cast<U8*>(TPG_pvAllocChecked(workBytes));
    if (work == nullptr)
        return TPG_ERR_MEMORY;
    *pbData = 0;
    // The loops also stop at the edge of the grid, so parts of the rectangle beyond it leave the
    // image as it was.
    for (S32 row = row0; row <= row1 && row < d->tilesDown; ++row) {
        for (S32 column = col0; column <= col1 && column < d->tilesAcross; ++column) {
            S32 bData = 0, w = 0, h = 0;
            const S32 rc = Tpg_DecodeTile(d, column, row, work, (U32)workBytes, scale, &bData, &w, &h);
            // A failing tile ends the whole region; tiles copied before it remain in the image.
            if (rc != TPG_OK) {
                vFree(work);
                return rc;
            }
            *pbData |= bData;
            // The area of an empty tile keeps what the caller had put in the image.
            if (!bData)
                continue;
            // The decoded size describes the work image, since tiles at the picture's edge come
            // out smaller than a full side.
            ItlImage tile = {work, w, h, 3, w * h * 3};
            ItlRect tileRect, in;
            Tpg_GetTileRect(d, column, row, &tileRect);
            if (!itlRectIntersect(&tileRect, &r, &in))
                continue;
            ItlRect dst, src;
            // The overlap is found in full-resolution coordinates, then expressed relative to the
            // region for dst and to the tile for src. With r.left 200, width 100 and T 256, the
            // second tile overlaps from 256 for 44 pixels, giving dst.left 56 and src.left 0.
            if (scale < 2) {
                itlSetRect(&dst, in.left - r.left, in.top - r.top, in.width, in.height);
                itlSetRect(&src, in.left - tileRect.left, in.top - tileRect.top, in.width, in.height);
            } else {
                itlSetRect(&dst, in.left / scale - r.left / scale, in.top / scale - r.top / scale, in.width / scale,
                           in.height / scale);
                itlSetRect(&src, in.left / scale - tileRect.left / scale, in.top / scale - tileRect.top / scale,
                           in.width / scale, in.height / scale);
            }
            itlCopyImage_24to24(&tile, pImage, &src, &dst);
        }
    }
    vFree(work);
    return TPG_OK;
}

S32 Tpg_GetImageInfo(const char* pcPath, S32* pWidth, S32* pHeight, S32* pTileSize)
{
    char host[512];
    // Uses a file handle of its own, so a picture open in gTpgDecomp is not disturbed.
    FILE* f = fopen(L_ROOT_pcResolve(pcPath, host, sizeof host), "rb");
    if (f == nullptr)
        return TPG_ERR_OPEN;
    U8 h[TPG_HEADER_BYTES];
    const bool ok = fread(h, 1, sizeof h, f) == sizeof h;
    fclose(f);
    if (!ok)
        return TPG_ERR_READ;
    *pWidth = s32Le(h + 20);
    *pHeight = s32Le(h + 24);
    *pTileSize = s32Le(h + 8);
    return TPG_OK;
}

// ---- The reader ----

S32 TpgOpen(const char* pcPath)
{
    // Closing comes before the clearing below, which would otherwise lose the old handle and
    // blocks. A null path therefore still closes the current picture.
    if (gTpgDecomp.file != nullptr)
        TpgClose();
    std::memset(&gTpgDecomp, 0, sizeof gTpgDecomp);
    if (pcPath == nullptr)
        return 0;
    char host[512];
    gTpgDecomp.file = fopen(L_ROOT_pcResolve(pcPath, host, sizeof host), "rb");
    if (gTpgDecomp.file == nullptr)
        return 0;
    const S32 rc = Tpg_Decompress_Start(&gTpgDecomp);
    if (rc != TPG_OK) {
        log_me("tpg: %s refused (%d)\n", pcPath, rc);
        // Closes the file as well, so a refused picture leaves the reader in its unopened state.
        TpgClose();
        return 0;
    }
    return 1;
}

S32 TpgClose(void)
{
    Tpg_Decompress_End(&gTpgDecomp);
    if (gTpgDecomp.file == nullptr)
        return 0;
    // The result is that of fclose, so 0 is returned after a successful close as well as when no
    // file was open.
    const S32 rc = fclose(gTpgDecomp.file);
    gTpgDecomp.file = nullptr;
    return rc;
}

S32 TpgGetInfo(TpgInfo* pInfo)
{
    if (gTpgDecomp.file == nullptr || gTpgDecomp.table == nullptr || pInfo == nullptr)
        return 0;
    pInfo->width = gTpgDecomp.width;
    pInfo->height = gTpgDecomp.height;
    pInfo->depth = 3;
    pInfo->tileSize = gTpgDecomp.tileSize;
    pInfo->tilesAcross = gTpgDecomp.tilesAcross;
    pInfo->tilesDown = gTpgDecomp.tilesDown;
    return 1;
}

S32 TpgDecompress(ItlImage* pImage, const ItlRect* pRect, S32 scale, S32* pbData)
{
    // The separate error codes are reduced to 0 here. When the rectangle is refused or no file is
    // open, *pbData is not written.
    return Tpg_DecodeRegion(&gTpgDecomp, pRect, pImage, scale, pbData) == TPG_OK ? 1 : 0;
}
