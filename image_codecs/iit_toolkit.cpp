// The image tile toolkit (see the header).
#include "image_codecs/iit_toolkit.h"

#include "image_codecs/iit_cache.h"
#include "image_codecs/iit_jpeg.h"
#include "image_codecs/itl_pixels.h"
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_format.h"
#include "image_codecs/tpg_container.h"
#include "kernel/h_memory.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Reads a rectangle of a JPEG, JPEG 2000 or TPG photo into a caller's image, scaling it on the
// way. iitReadImage chooses the reader by file extension; the reader clips the rectangles, decodes
// through the shared load buffer and copies the result with itlCopyImage, except that some JPEG
// rows go straight to the destination. The two tiled formats first let iitScaleDecision choose a
// reduced decode and use a tile cache when one fits. iitInitToolkit must supply the buffers first.
// Handles, buffers and settings are globals, so reads must not overlap.
U8* gIITLoadBuffer = nullptr;
U32 gIITLoadBufferSize = 0;
S32 gIITInterpMethod = ITL_NEAREST;
// Half the value iitSetResamplingThreshold deals in: 0.65 here is 1.3 to its callers.
float gIITResamplingThresh = 0.65f;
// Global so that iitForceFileClose can close it as well; vCloseJpgFile nulls it, which makes a
// second close harmless.
FILE* gJpgFileStream = nullptr;

void vCloseJpgFile(void)
{
    if (gJpgFileStream != nullptr)
        fclose(gJpgFileStream);
    gJpgFileStream = nullptr;
}

// ---- JPEG ----

// One decoded row of 4-byte pixels (R, G, B, pad) packed into RGB565 as
// the 24-to-16-bit copy packs them: the top five bits of red and blue and
// the top six of green.
void vPackRow565Scalar(const U8* pu8Rgbx, U8* pu8Out, U32 u32Width)
{
    for (U32 x = 0; x < u32Width; ++x) {
        const U8* p = pu8Rgbx + 4 * (size_t)x;
        // For R 255, G 128, B 8 the parts are 0xF800, 0x0400 and 0x0001, giving 0xFC01.
        itl::vStore(pu8Out + 2 * (size_t)x, (U16)((p[0] & 0xF8u) << 8 | (p[1] & 0xFCu) << 3 | p[2] >> 3));
    }
}

#if defined(__SSE2__)
// Four pixels, each a little-endian word R | G << 8 | B << 16, into their
// RGB565 values, sign-extended in the four 32-bit lanes so that a signed
// pack narrows them exactly. One multiply-add places red and blue: the
// masked red (R5 << 3) times 2048 plus the masked blue (B5 << 3) is
// R5 << 14 | B5 << 3; green (G6 << 10) shifted right by 2 lands at
// G6 << 8: the whole value shifted left by 3.
inline __m128i xPack4(__m128i w)
{
    const __m128i rb = _mm_and_si128(w, _mm_set1_epi32(0x00F800F8));
    const __m128i g = _mm_and_si128(w, _mm_set1_epi32(0x0000FC00));
    // The pixel R 255, G 128, B 8 gives 0x7C000 for red, 8 for blue and 0x2000 for green, together
    // 0x7E008, which is 0xFC01 shifted left by 3.
    const __m128i v3 = _mm_or_si128(_mm_madd_epi16(rb, _mm_set1_epi32(0x00010800)), _mm_srli_epi32(g, 2));
    // Left by 13 and arithmetically right by 16 undoes the shift by 3 and copies bit 15 upwards.
    // 0xFC01 becomes -1023, which the signed pack keeps bit for bit; as +64513 it would be clamped
    // to 32767.
    return _mm_srai_epi32(_mm_slli_epi32(v3, 13), 16);
}
#endif

void vPackRow565(const U8* pu8Rgbx, U8* pu8Out, U32 u32Width)
{
    U32 x = 0;
#if defined(__SSE2__)
    // Eight pixels a round, 32 bytes in and 16 out. The loads and stores are unaligned because a
    // row may start at any source or destination column. A width of 21 takes two rounds and leaves
    // five pixels to the scalar loop.
    for (; x + 8 <= u32Width; x += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pu8Rgbx + 4 * (size_t)x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pu8Rgbx + 4 * (size_t)x + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pu8Out + 2 * (size_t)x),
                         _mm_packs_epi32(xPack4(a), xPack4(b)));
    }
#endif
    vPackRow565Scalar(pu8Rgbx + 4 * (size_t)x, pu8Out + 2 * (size_t)x, u32Width - x);
}

// Room kept after the 4-byte row to place it off the 16-byte alignment.
constexpr U64 ROW_SLACK = 16;

// A 4-byte row at p, 8 bytes past a 16-byte boundary: the decoder's colour
// conversion writes a row it finds aligned with streaming stores, which
// bypass the cache, and the row is read back at once.
U8* pu8RowAt(U8* p)
{
    // Moves p forward by 0 to 15 bytes, which ROW_SLACK covers: a remainder of 0 moves it 8, a
    // remainder of 8 moves it 0, and a remainder of 9 moves it 15.
    return p + ((24u - (U32)((uintptr_t)p & 15u)) & 15u);
}

// Reads a file's header, and with a job decodes it whole into the job's
// output. 1 when done. *pbRgb565 asks for RGB565 rows (two bytes a pixel)
// and says afterwards whether they were written. A YCbCr or RGB file
// whose 565 image and one row of 4-byte pixels fit the output then has
// each row packed while it is fresh from the decoder, without a second
// pass over a 24-bit image; the pixels are those of the 24-bit decode and
// the copy.
S32 s32JpegFile(const char* pcPath, IitImageInfo* pInfo, JpegMemJob* pJob, bool* pbRgb565 = nullptr)
{
    // The request is read before the flag is cleared, so each early failure reports that no RGB565
    // was written.
    const bool bWant565 = pbRgb565 != nullptr && *pbRgb565;
    if (pbRgb565 != nullptr)
        *pbRgb565 = false;
    char host[512];
    vCloseJpgFile();
    gJpgFileStream = fopen(L_ROOT_pcResolve(pcPath, host, sizeof host), "rb");
    if (gJpgFileStream == nullptr)
        return 0;
    struct jpeg_decompress_struct cinfo;
    IitJpegError err;
    // libjpeg needs the error manager in place before jpeg_create_decompress, which keeps the err
    // pointer.
    cinfo.err = iit_jpeg_error(&err, pcPath);
    jpeg_create_decompress(&cinfo);
    // A libjpeg error below comes back here with a nonzero value. The decompressor's memory and
    // the file are released in this one place, and the caller sees a plain 0.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        vCloseJpgFile();
        return 0;
    }
    jpeg_stdio_src(&cinfo, gJpgFileStream);
    jpeg_read_header(&cinfo, TRUE);
    // Filled from the header alone. Without a job the function goes from here to the cleanup, so
    // asking for the size costs no decode.
    if (pInfo != nullptr) {
        pInfo->width = (S32)cinfo.image_width;
        pInfo->height = (S32)cinfo.image_height;
        pInfo->depth = cinfo.num_components;
    }
    if (pJob != nullptr) {
        const U64 bytes = (U64)cinfo.image_width * cinfo.image_height * (U64)cinfo.num_components;
        // The job's sizes usually come from an earlier opening of the same path. The file may have
        // changed since, so they must match this header exactly before output is sized by them.
        if ((S32)cinfo.image_width != pJob->width || (S32)cinfo.image_height != pJob->height ||
            cinfo.num_components != pJob->components || bytes > pJob->outputCapacity) {
            jpeg_destroy_decompress(&cinfo);
            vCloseJpgFile();
            return 0;
        }
        // eReadJpgDirect uses the same three settings; both must change together, or the same
        // photo would give different pixels depending on the path taken.
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = TRUE;
        cinfo.do_block_smoothing = TRUE;
        const U64 image565 = (U64)cinfo.image_width * cinfo.image_height * 2;
        const U64 rowRgbx = (U64)cinfo.image_width * 4;
        // The 24-bit size already fits here, so the extra room matters just for very low pictures.
        // A photo of 1000 x 4 takes 12000 bytes as 24-bit, but 8000 + 4000 + 16 = 12016 this way.
        const bool bRgb565 = bWant565 && cinfo.num_components == 3 &&
                             (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) &&
                             image565 + rowRgbx + ROW_SLACK <= pJob->outputCapacity;
        if (bRgb565)
            cinfo.out_color_space = JCS_EXT_RGBX;
        jpeg_start_decompress(&cinfo);
        // The output is what the header promised (checked above); a colour
        // conversion that changes it is refused before a row is written.
        const U64 stride = (U64)cinfo.output_width * (bRgb565 ? 2u : (U64)cinfo.output_components);
        if (stride * cinfo.output_height > pJob->outputCapacity ||
            (bRgb565 && (U64)cinfo.output_width * cinfo.output_components > rowRgbx)) {
            jpeg_destroy_decompress(&cinfo);
            vCloseJpgFile();
            return 0;
        }
        // The 4-byte row lies after the 565 image.
        U8* const pu8Rgbx = pu8RowAt(pJob->output + image565);
        while (cinfo.output_scanline < cinfo.output_height) {
            U8* const out = pJob->output + stride * cinfo.output_scanline;
            // Without packing, the decoder writes straight into its place in the output; with it,
            // the same 4-byte row is overwritten for each line.
            JSAMPROW row = bRgb565 ? pu8Rgbx : out;
            if (jpeg_read_scanlines(&cinfo, &row, 1) == 1 && bRgb565)
                vPackRow565(pu8Rgbx, out, cinfo.output_width);
        }
        jpeg_finish_decompress(&cinfo);
        // Set after jpeg_finish_decompress, so an error that jumps out earlier leaves the flag
        // false.
        if (pbRgb565 != nullptr)
            *pbRgb565 = bRgb565;
    }
    jpeg_destroy_decompress(&cinfo);
    vCloseJpgFile();
    return 1;
}

// True when nothing the marker reader could refuse follows the scan that
// starts at p: its data holds no marker but restarts up to an end of image
// or the end of the stream (where the source supplies one). Fill bytes and
// stuffed zeros are read as the decoder reads them.
bool bOnlyRestartsFollow(const U8* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Jumps from one 0xFF to the next, since other bytes are plain scan data. The bytes 12 FF
        // 00 34 FF D3 56 FF D9 pass: a stuffed zero, a restart, then the end of image. With FF C4
        // in place of FF D3 the answer is false.
        const void* pv = memchr(p + i, 0xFF, n - i);
        if (pv == nullptr)
            return true;
        i = (size_t)(static_cast<const U8*>(pv) - p);
        size_t j = i + 1;
        while (j < n && p[j] == 0xFF)
            ++j;
        if (j >= n)
            return true;
        // The first code that is neither a stuffed zero nor a restart D0 to D7 decides the answer;
        // what follows an end of image is not looked at.
        if (p[j] != 0x00 && (p[j] < 0xD0 || p[j] > 0xD7))
            return p[j] == JPEG_EOI;
        // Together with the loop's own step, the search goes on after the marker's code byte.
        i = j;
    }
    return true;
}

// DIRECT_FAILED means the decode itself broke and is not tried again; DIRECT_NOT_TAKEN sends the
// caller on to the load buffer path.
enum DirectRead { DIRECT_DONE, DIRECT_FAILED, DIRECT_NOT_TAKEN };

// A colour photo copied pixel for pixel into RGB565, its rows packed
// straight into the destination as they come from the decoder, with no
// 565 image in between. That is done only when no error can follow the
// first row: the file is read whole into the end of the load buffer (it
// cannot change under the decode), and either it has several scans, which
// the decoder reads to the end of image before its first row, or its one
// scan is followed by nothing the marker reader could refuse; the entropy
// decoder itself only warns. Everything else (no room, a file read short,
// other markers after the scan, an unexpected output) is left to the read
// through the load buffer: DIRECT_NOT_TAKEN, the destination untouched.
DirectRead eReadJpgDirect(const char* pcPath, const IitImageInfo& info, ItlImage* pImage, const ItlRect& src,
                          const ItlRect& dst)
{
    if (pImage->data == nullptr || pImage->width <= 0 || pImage->height <= 0 || gIITLoadBuffer == nullptr)
        return DIRECT_NOT_TAKEN;
    const U64 rowBytes = (U64)info.width * 4 + ROW_SLACK;
    char host[512];
    FILE* f = fopen(L_ROOT_pcResolve(pcPath, host, sizeof host), "rb");
    if (f == nullptr)
        return DIRECT_NOT_TAKEN;
    struct stat st;
    // The row lies at the start of the load buffer and the file at its end, and this test keeps
    // them apart. With a buffer of 1000000 bytes and a photo 2000 wide, the row takes 8016, so the
    // file may have up to 991984 bytes.
    if (fstat(fileno(f), &st) != 0 || st.st_size <= 0 || rowBytes + (U64)st.st_size > gIITLoadBufferSize) {
        fclose(f);
        return DIRECT_NOT_TAKEN;
    }
    const U32 u32FileBytes = (U32)st.st_size;
    U8* const pu8File = gIITLoadBuffer + (gIITLoadBufferSize - u32FileBytes);
    const size_t got = fread(pu8File, 1, u32FileBytes, f);
    fclose(f);
    if (got != u32FileBytes)
        return DIRECT_NOT_TAKEN;

    struct jpeg_decompress_struct cinfo;
    IitJpegError err;
    cinfo.err = iit_jpeg_error(&err, pcPath);
    jpeg_create_decompress(&cinfo);
    // The checks below are there so that a jump lands here before a row has been stored, leaving
    // the destination untouched.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return DIRECT_FAILED;
    }
    iit_jpeg_mem_src(&cinfo, pu8File, u32FileBytes);
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header stops at the data of the first scan, so the bytes left in the source are
    // exactly those bOnlyRestartsFollow has to search. The size is compared again because the
    // caller read it from a separate opening of the file.
    if ((S32)cinfo.image_width != info.width || (S32)cinfo.image_height != info.height ||
        cinfo.num_components != 3 || (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_RGB) ||
        (!jpeg_has_multiple_scans(&cinfo) &&
         !bOnlyRestartsFollow(cinfo.src->next_input_byte, cinfo.src->bytes_in_buffer))) {
        jpeg_destroy_decompress(&cinfo);
        return DIRECT_NOT_TAKEN;
    }
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.out_color_space = JCS_EXT_RGBX;
    // With several scans this call reads on to the end of image, so a bad later marker jumps out
    // here, ahead of the first row.
    jpeg_start_decompress(&cinfo);
    if ((S32)cinfo.output_width != info.width || (S32)cinfo.output_height != info.height ||
        cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return DIRECT_NOT_TAKEN;
    }
    // The clipped rectangles are of one size (the copy takes the smaller).
    const S32 w = src.width < dst.width ? src.width : dst.width;
    const S32 h = src.height < dst.height ? src.height : dst.height;
    const size_t stride = (size_t)pImage->width * 2;
    // Points at the destination's left column in row 0; the row offset is added as each line is
    // packed.
    U8* const pu8Dest = static_cast<U8*>(pImage->data) + (size_t)dst.left * 2;
    U8* const pu8Rgbx = pu8RowAt(gIITLoadBuffer);
    // Rows above and below the source rectangle are decoded too: they come strictly in order, and
    // jpeg_finish_decompress raises an error when rows are left unread.
    while (cinfo.output_scanline < cinfo.output_height) {
        const S32 y = (S32)cinfo.output_scanline;
        JSAMPROW row = pu8Rgbx;
        // The memory source never suspends: every call gives its row.
        if (jpeg_read_scanlines(&cinfo, &row, 1) == 1 && y >= src.top && y < src.top + h)
            vPackRow565(pu8Rgbx + (size_t)src.left * 4, pu8Dest + (size_t)(dst.top + (y - src.top)) * stride,
                        (U32)w);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return DIRECT_DONE;
}

S32 s32ReadJpgImage(const char* pcPath, ItlImage* pImage, ItlRect src, ItlRect dst)
{
    IitImageInfo info;
    if (!JpegGetFileInfo(pcPath, &info)) {
        log_me("iit: %s: JPEG header unreadable\n", pcPath);
        return IIT_ERR_HEADER;
    }
    // Has no pixels; it gives itlCheckRects the file's size to clip against.
    const ItlImage whole = {nullptr, info.width, info.height, info.depth, 0};
    // Rectangles refused here count as success with nothing drawn. The JPEG 2000 reader does the
    // same, while the TPG reader gives IIT_ERR_TPG.
    if (!itlCheckRects(&whole, pImage, &src, &dst))
        return IIT_OK;
    const U64 bytes = (U64)info.width * (U64)info.height * (U64)info.depth;
    // Asks for room for the full decode at info.depth bytes a pixel, even when the rows may end up
    // as RGB565.
    if (gIITLoadBuffer == nullptr || bytes > gIITLoadBufferSize)
        return IIT_ERR_TOO_BIG;
    JpegMemJob job = {info.width, info.height, info.depth, 0, nullptr, 0, gIITLoadBuffer, gIITLoadBufferSize, 0};
    // A colour photo copied pixel for pixel into RGB565 has its rows packed
    // straight into the destination when no error can follow them, and
    // otherwise is decoded as RGB565 into the load buffer, the copy then
    // being a copy of rows. Either way a file that fails leaves the
    // destination as it was.
    bool bRgb565 = info.depth == 3 && pImage->depth == 2 && src.width == dst.width && src.height == dst.height;
    if (bRgb565) {
        const DirectRead e = eReadJpgDirect(pcPath, info, pImage, src, dst);
        if (e == DIRECT_DONE)
            return IIT_OK;
        if (e == DIRECT_FAILED) {
            log_me("iit: %s: JPEG decode failed\n", pcPath);
            return IIT_ERR_DECODE;
        }
    }
    // bRgb565 goes in as a request and comes back as the answer, and the depth of the decoded
    // image below depends on it.
    if (!s32JpegFile(pcPath, nullptr, &job, &bRgb565)) {
        log_me("iit: %s: JPEG decode failed\n", pcPath);
        return IIT_ERR_DECODE;
    }
    const S32 depth = bRgb565 ? 2 : info.depth;
    const ItlImage decoded = {gIITLoadBuffer, info.width, info.height, depth,
                              (S32)((U64)info.width * (U64)info.height * (U64)depth)};
    // JPEG files are decoded here at full size, so all the scaling between the rectangles happens
    // in this copy.
    itlCopyImage(&decoded, pImage, &src, &dst, gIITInterpMethod);
    return IIT_OK;
}

// ---- JPEG 2000 ----

void vMapAxis(S32 a0, S32 a1, S32 srcStart, S32 dstStart, float s, S32 dstLimit, S32* pStart, S32* pLength);

// The file's bytes as ItkJp2_Decomp_MemRead serves them. The decoder keeps the address of the one
// instance, which is why it is a global.
typedef struct tag_Jp2MemInput {
    U32 size;
    const U8* data;
} Jp2MemInput;

typedef struct tag_Jp2WriteTarget {
    S32 width, height, depth;
    U8* pixels;
} Jp2WriteTarget;

// Null when no file is open, and also after a failed ItkJp2Decompress, which ends the handle.
JP2_Decomp* gLwHandle = nullptr;
Jp2MemInput gDecompMemInput = {0, nullptr};
U32 gJp2FileBytes = 0; // what the file takes at the end of the load buffer
Jp2WriteTarget gJp2Target = {0, 0, 0, nullptr}; // the write callback's image

// Room for decoded pixels: the load buffer less the file at its end.
U64 u64Jp2Room(void)
{
    // The decoder goes on reading the compressed file while pixels are written, so they must stay
    // below it. A buffer of 1000000 bytes holding a file of 300000 leaves room for 700000.
    return gIITLoadBuffer == nullptr ? 0 : (U64)gIITLoadBufferSize - gJp2FileBytes;
}

typedef struct tag_Jp2TileJob {
    ItlRect region; // the tile at the decoded resolution
    S32 factor;
    S32 components;
} Jp2TileJob;

// The cache's decoder for JPEG 2000. Its pixels lie at the start of the load buffer and last until
// the next tile; LoadCachedTile copies them into the entry before that.
S32 s32DecodeJp2Tile(void* pv, ItlImage* pTile)
{
    const Jp2TileJob* j = static_cast<const Jp2TileJob*>(pv);
    const U64 bytes = (U64)j->region.width * (U64)j->region.height * (U64)j->components;
    if (bytes > u64Jp2Room())
        return IIT_ERR_TOO_BIG;
    ItlImage out = {gIITLoadBuffer, j->region.width, j->region.height, j->components, (S32)bytes};
    // The region is passed at the reduced resolution along with the factor, whereas TpgDecompress
    // takes a full-resolution rectangle.
    if (!ItkJp2Decompress(&out, &j->region, j->factor))
        return IIT_ERR_DECODE;
    *pTile = out;
    return IIT_OK;
}

S32 s32ReadJp2Tiled(const char* pcPath, ItlImage* pImage, const ItlRect& src, const ItlRect& dst,
                    const ItkJp2ImageInfo& info, const IitScale& sc, IitTileCache* pCache)
{
    const S32 T = info.tileWidth, k = sc.halvings;
    // Widens the source rectangle to whole tiles. With T = 256, left 300 and width 500, left0 is
    // 256 and right0 is 256 + 256 * (799 / 256) = 1024, so the columns visited are 256, 512 and
    // 768.
    const S32 left0 = T * (src.left / T), top0 = T * (src.top / T);
    const S32 right0 = T + T * ((src.left + src.width - 1) / T), bottom0 = T + T * ((src.top + src.height - 1) / T);
    S32 rc = IIT_OK;
    for (S32 row = top0; row < bottom0; row += T) {
        for (S32 column = left0; column < right0; column += T) {
            // The last column and row are cut at the picture's edge: in a picture 1000 wide the
            // tile at 768 is 232 wide.
            const ItlRect tile = {column, row, T < info.width - column ? T : info.width - column,
                                  T < info.height - row ? T : info.height - row};
            const ItlRect region = {tile.left >> k, tile.top >> k, tile.width >> k, tile.height >> k};
            // A tile narrower or lower than the reduction factor shrinks to nothing: 3 pixels
            // shifted right by 2 give 0.
            if (region.width <= 0 || region.height <= 0)
                continue;
            Jp2TileJob job = {region, sc.factor, info.components};
            ItlImage* pTile = nullptr;
            // Tiles are keyed by their reduced position. Another reduction of the same file leads
            // to a cache of another tile size, so equal positions from two reductions do not meet.
            if (LoadCachedTile(pCache, pcPath, region.left, region.top, s32DecodeJp2Tile, &job, &pTile) != IIT_OK ||
                pTile == nullptr) {
                log_me("iit: %s: tile at %d,%d not loaded\n", pcPath, column, row);
                rc = IIT_ERR_DECODE;
                break; // the rest of this tile row
            }
            // The part of the tile inside the source rectangle, still in full-resolution
            // coordinates.
            const S32 x0 = tile.left > src.left ? tile.left : src.left;
            const S32 x1 = tile.left + tile.width < src.left + src.width ? tile.left + tile.width
                                                                          : src.left + src.width;
            const S32 y0 = tile.top > src.top ? tile.top : src.top;
            const S32 y1 = tile.top + tile.height < src.top + src.height ? tile.top + tile.height
                                                                          : src.top + src.height;
            rc = IIT_OK;
            if (x1 <= x0 || y1 <= y0)
                continue;
            ItlRect d, s;
            vMapAxis(x0, x1, src.left, dst.left, sc.sx, pImage->width, &d.left, &d.width);
            vMapAxis(y0, y1, src.top, dst.top, sc.sy, pImage->height, &d.top, &d.height);
            // The same part within the decoded tile: made relative to the tile and then reduced.
            // With the tile at 256, x0 = 300 and k = 1, it starts at 44 >> 1 = 22.
            s = {(x0 - tile.left) >> k, (y0 - tile.top) >> k, (x1 - x0) >> k, (y1 - y0) >> k};
            if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0)
                continue;
            itlCopyImage(pTile, pImage, &s, &d, gIITInterpMethod);
        }
    }
    return rc;
}

S32 s32ReadJp2Whole(const char* pcPath, ItlImage* pImage, const ItlRect& src, const ItlRect& dst,
                    const ItkJp2ImageInfo& info, const IitScale& sc)
{
    const S32 k = sc.halvings;
    // Decodes just the source rectangle at the reduced resolution: left 100 and width 400 with two
    // halvings become 25 and 100.
    const ItlRect region = {src.left >> k, src.top >> k, src.width >> k, src.height >> k};
    const U64 bytes = (U64)region.width * (U64)region.height * (U64)info.components;
    if (bytes > u64Jp2Room())
        return IIT_ERR_TOO_BIG;
    if (region.width <= 0 || region.height <= 0)
        return IIT_OK;
    ItlImage out = {gIITLoadBuffer, region.width, region.height, info.components, (S32)bytes};
    if (!ItkJp2Decompress(&out, &region, sc.factor)) {
        log_me("iit: %s: JPEG 2000 decode failed\n", pcPath);
        return IIT_ERR_DECODE;
    }
    itlCopyImage(&out, pImage, nullptr, &dst, gIITInterpMethod);
    return IIT_OK;
}

S32 s32ReadJp2Image(const char* pcPath, ItlImage* pImage, ItlRect src, ItlRect dst)
{
    ItkJp2ImageInfo info;
    if (!ItkJp2MemOpen(pcPath))
        return IIT_ERR_TYPE;
    S32 rc = IIT_ERR_TYPE;
    if (ItkJp2GetInfo(&info) && ItkJp2Compatible(&info)) {
        const ItlImage sized = {nullptr, info.width, info.height, info.components, 0};
        rc = IIT_OK;
        if (itlCheckRects(&sized, pImage, &src, &dst)) {
            const IitScale sc = iitScaleDecision(&src, &dst);
            // The caches hold square tiles, so other shapes are decoded whole. An untiled picture
            // reports its own size as its tile, so a square one can be cached as a single tile.
            // The lookup uses the reduced size: tiles of 512 at one halving need a cache of 256.
            IitTileCache* pCache = info.tileWidth == info.tileHeight && info.tileWidth > 0
                                       ? FindTileCache(info.tileWidth >> sc.halvings)
                                       : nullptr;
            rc = pCache != nullptr ? s32ReadJp2Tiled(pcPath, pImage, src, dst, info, sc, pCache)
                                   : s32ReadJp2Whole(pcPath, pImage, src, dst, info, sc);
        }
    }
    // Reached after success and failure alike, and fine even when ItkJp2GetInfo has already closed
    // the file.
    ItkJp2MemClose();
    return rc;
}

// ---- TPG ----

typedef struct tag_TpgTileJob {
    ItlRect region; // the tile at the decoded resolution
    S32 factor;
} TpgTileJob;

// The cache's decoder: the tile's full-resolution rectangle at 1/factor
// into the load buffer.
S32 s32DecodeTpgTile(void* pv, ItlImage* pTile)
{
    const TpgTileJob* j = static_cast<const TpgTileJob*>(pv);
    const U64 bytes = (U64)j->region.width * (U64)j->region.height * 3;
    if (gIITLoadBuffer == nullptr || bytes > gIITLoadBufferSize)
        return IIT_ERR_TOO_BIG;
    ItlImage out = {gIITLoadBuffer, j->region.width, j->region.height, 3, (S32)bytes};
    // Scaling the reduced region back up gives a rectangle made of whole multiples of the factor.
    // A tile 119 wide at factor 4 has a region 29 wide and asks for 116 pixels, leaving the last 3
    // out.
    const ItlRect full = {j->region.left * j->factor, j->region.top * j->factor, j->region.width * j->factor,
                          j->region.height * j->factor};
    S32 bData = 0;
    if (!TpgDecompress(&out, &full, j->factor, &bData))
        return IIT_ERR_DECODE;
    // For a tile without data *pTile stays empty, and LoadCachedTile then answers IIT_CACHE_OK
    // with no image and keeps the old entry.
    if (bData)
        *pTile = out;
    return IIT_OK;
}

S32 s32LoadTpgTile(IitTileCache* pCache, const char* pcPath, S32 factor, const ItlRect* pRegion, ItlImage** ppTile)
{
    // The job can live on the stack because LoadCachedTile calls the decoder before it returns.
    TpgTileJob job = {*pRegion, factor};
    return LoadCachedTile(pCache, pcPath, pRegion->left, pRegion->top, s32DecodeTpgTile, &job, ppTile);
}

// One axis of a piece's destination: [*pStart, *pStart + *pLength).
void vMapAxis(S32 a0, S32 a1, S32 srcStart, S32 dstStart, float s, S32 dstLimit, S32* pStart, S32* pLength)
{
    // At scale 1 the sums stay in integers, so positions are exact however large they are.
    if (s == 1.0f) {
        *pStart = dstStart + a0 - srcStart;
        *pLength = a1 - a0;
        return;
    }
    // Both ends of a piece are rounded by the same formula, so neighbouring pieces meet without
    // gap or overlap. With dstStart 10, srcStart 100 and s = 0.5, o is -39.5: source 100 to 201
    // lands on 10 to 61, and the piece starting at 201 begins at 61.
    const float o = (float)dstStart - s * (float)srcStart + 0.5f;
    const S32 lo = (S32)(o + (float)a0 * s);
    S32 hi = (S32)(o + (float)a1 * s);
    // Just the far end is held to the image, so the length can come out zero or negative; the
    // callers test for that.
    if (hi > dstLimit)
        hi = dstLimit;
    *pStart = lo;
    *pLength = hi - lo;
}

S32 s32ReadTpgTiled(const char* pcPath, ItlImage* pImage, const ItlRect& src, const ItlRect& dst,
                    const TpgInfo& info, const IitScale& sc, IitTileCache* pCache)
{
    const S32 T = info.tileSize, k = sc.halvings;
    const S32 left0 = T * (src.left / T), top0 = T * (src.top / T);
    const S32 right0 = T + T * ((src.left + src.width - 1) / T), bottom0 = T + T * ((src.top + src.height - 1) / T);
    // Tells whether a piece has reached the image, which decides the error code on a failure and
    // the result at the end.
    bool bDrawn = false;
    for (S32 row = top0; row < bottom0; row += T) {
        for (S32 column = left0; column < right0; column += T) {
            const ItlRect tile = {column, row, T < info.width - column ? T : info.width - column,
                                  T < info.height - row ? T : info.height - row};
            const ItlRect region = {tile.left >> k, tile.top >> k, tile.width >> k, tile.height >> k};
            ItlImage* pTile = nullptr;
            // An empty region counts as loaded with no tile and is skipped below like a tile
            // without data.
            const S32 rc = region.width > 0 && region.height > 0
                               ? s32LoadTpgTile(pCache, pcPath, sc.factor, &region, &pTile)
                               : IIT_OK;
            if (rc != IIT_OK) {
                log_me("iit: %s: tile at %d,%d not loaded (%d)\n", pcPath, column, row, rc);
                // The first tile that fails ends the read, with earlier pieces left in the image.
                // Before the first piece the code is IIT_ERR_TPG; after it, IIT_ERR_TOO_BIG passes
                // through and other failures become IIT_ERR_DECODE.
                return bDrawn ? (rc == IIT_ERR_TOO_BIG ? rc : IIT_ERR_DECODE) : IIT_ERR_TPG;
            }
            if (pTile == nullptr)
                continue; // the tile holds no data
            const S32 x0 = tile.left > src.left ? tile.left : src.left;
            const S32 x1 = tile.left + tile.width < src.left + src.width ? tile.left + tile.width
                                                                          : src.left + src.width;
            const S32 y0 = tile.top > src.top ? tile.top : src.top;
            const S32 y1 = tile.top + tile.height < src.top + src.height ? tile.top + tile.height
                                                                          : src.top + src.height;
            if (x1 <= x0 || y1 <= y0)
                continue;
            ItlRect d, s;
            vMapAxis(x0, x1, src.left, dst.left, sc.sx, pImage->width, &d.left, &d.width);
            vMapAxis(y0, y1, src.top, dst.top, sc.sy, pImage->height, &d.top, &d.height);
            s = {(x0 - tile.left) >> k, (y0 - tile.top) >> k, (x1 - x0) >> k, (y1 - y0) >> k};
            if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0)
                continue;
            itlCopyImage(pTile, pImage, &s, &d, gIITInterpMethod);
            bDrawn = true;
        }
    }
    // If all the tiles touched were empty or without data, the read fails although no decode did.
    return bDrawn ? IIT_OK : IIT_ERR_TPG;
}

S32 s32ReadTpgWhole(const char* pcPath, ItlImage* pImage, const ItlRect& src, const ItlRect& dst,
                    const IitScale& sc)
{
    const S32 k = sc.halvings;
    const ItlRect region = {src.left >> k, src.top >> k, src.width >> k, src.height >> k};
    const U64 bytes = (U64)region.width * (U64)region.height * 3;
    if (region.width <= 0 || region.height <= 0 || gIITLoadBuffer == nullptr || bytes > gIITLoadBufferSize)
        return IIT_ERR_TPG;
    ItlImage out = {gIITLoadBuffer, region.width, region.height, 3, (S32)bytes};
    // Rounded to whole multiples of the factor, as in s32DecodeTpgTile.
    const ItlRect full = {region.left * sc.factor, region.top * sc.factor, region.width * sc.factor,
                          region.height * sc.factor};
    S32 bData = 0;
    // A region without data is an error here too, in line with the tiled reader.
    if (!TpgDecompress(&out, &full, sc.factor, &bData) || !bData) {
        log_me("iit: %s: region drew nothing\n", pcPath);
        return IIT_ERR_TPG;
    }
    itlCopyImage(&out, pImage, nullptr, &dst, gIITInterpMethod);
    return IIT_OK;
}

S32 s32ReadTpgImage(const char* pcPath, ItlImage* pImage, ItlRect src, ItlRect dst)
{
    if (!TpgOpen(pcPath))
        return IIT_ERR_OPEN;
    TpgInfo info;
    // Stands unless a reader runs, so missing info and refused rectangles both give IIT_ERR_TPG.
    S32 rc = IIT_ERR_TPG;
    const ItlImage whole = {nullptr, 0, 0, 3, 0};
    ItlImage sized = whole;
    if (TpgGetInfo(&info)) {
        sized.width = info.width;
        sized.height = info.height;
        if (itlCheckRects(&sized, pImage, &src, &dst)) {
            const IitScale sc = iitScaleDecision(&src, &dst);
            // The lookup is by reduced tile size; without a matching cache the region is decoded
            // in one piece.
            IitTileCache* pCache = FindTileCache(info.tileSize >> sc.halvings);
            rc = pCache != nullptr ? s32ReadTpgTiled(pcPath, pImage, src, dst, info, sc, pCache)
                                   : s32ReadTpgWhole(pcPath, pImage, src, dst, sc);
        }
    }
    TpgClose();
    return rc;
}

} // namespace

// ---- JPEG 2000 glue ----

U32 ItkJp2_Decomp_MemRead(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam)
{
    const Jp2MemInput* p = static_cast<const Jp2MemInput*>(pvParam);
    if (p == nullptr || u32Offset >= p->size)
        return 0;
    // The sum is taken in 64 bits, as an offset and length near the top of 32 bits would wrap
    // round and pass.
    if ((U64)u32Offset + u32Length <= p->size) {
        memcpy(pu8Buffer, p->data + u32Offset, u32Length);
        return u32Length;
    }
    // A read across the end fills the rest with zeros but reports just the real bytes: with a size
    // of 100, offset 90 and length 20, ten bytes are copied, ten are zero and the result is 10.
    memset(pu8Buffer, 0, u32Length);
    memcpy(pu8Buffer, p->data + u32Offset, p->size - u32Offset);
    return p->size - u32Offset;
}

S32 ItkJp2_Decomp_Write(const void* pvSamples, S16 s16Component, U32 u32Line, U32 u32Column, U32 u32Samples,
                        void* pvParam)
{
    const Jp2WriteTarget* t = static_cast<const Jp2WriteTarget*>(pvParam);
    if (t == nullptr)
        return -3;
    // Samples outside the target (a component beyond its depth, a line
    // beyond its size) are not stored.
    if (s16Component < 0 || s16Component >= t->depth || u32Line >= (U32)t->height || u32Column >= (U32)t->width)
        return 0;
    // Cuts the run at the right edge of the target. The subtraction cannot wrap, since columns at
    // or past the width have returned above.
    const U32 n = u32Samples < (U32)t->width - u32Column ? u32Samples : (U32)t->width - u32Column;
    const U8* pu8 = static_cast<const U8*>(pvSamples);
    U8* pu8Out = t->pixels + s16Component + (size_t)t->depth * (u32Column + (size_t)u32Line * t->width);
    for (U32 i = 0; i < n; ++i)
        pu8Out[(size_t)i * t->depth] = pu8[i];
    return 0;
}

S32 ItkJp2MemOpen(const char* pcPath)
{
    // The new file is read over the end of the load buffer, where an open decoder would still be
    // reading the old one.
    ItkJp2MemClose();
    FILE* pf = pcPath != nullptr ? fopen(pcPath, "rb") : nullptr;
    if (pf == nullptr)
        return 0;
    long length = -1;
    if (fseek(pf, 0, SEEK_END) == 0)
        length = ftell(pf);
    if (length <= 0 || gIITLoadBuffer == nullptr || (U64)length > gIITLoadBufferSize || fseek(pf, 0, SEEK_SET) != 0) {
        fclose(pf);
        return 0;
    }
    // Placed against the end of the load buffer, so that the start stays free for decoded pixels.
    U8* pu8File = gIITLoadBuffer + gIITLoadBufferSize - (U32)length;
    const size_t got = fread(pu8File, 1, (size_t)length, pf);
    fclose(pf);
    if (got != (size_t)length)
        return 0;
    // Filled in before the start call, which is handed the address and may read through the
    // callback at once.
    gDecompMemInput = {(U32)length, pu8File};
    gJp2FileBytes = (U32)length;
    if (JP2_Decompress_Start(&gLwHandle, JP2_Memory_Default_Malloc, nullptr, JP2_Memory_Default_Free, nullptr,
                             ItkJp2_Decomp_MemRead, &gDecompMemInput) != 0) {
        // Cleared first so that ItkJp2MemClose does not end a handle that never started.
        gLwHandle = nullptr;
        ItkJp2MemClose();
        return 0;
    }
    return 1;
}

void ItkJp2MemClose(void)
{
    if (gLwHandle != nullptr)
        JP2_Decompress_End(gLwHandle);
    gLwHandle = nullptr;
    // Resetting the size along with the input gives the whole load buffer back to u64Jp2Room.
    gDecompMemInput = {0, nullptr};
    gJp2FileBytes = 0;
}

S32 ItkJp2GetInfo(ItkJp2ImageInfo* pInfo)
{
    if (gLwHandle == nullptr || pInfo == nullptr)
        return 0;
    // ids and fields run in step: a property added to one needs its place in the other, and the
    // loop's count has to follow.
    const S32 ids[7] = {JP2_PROP_WIDTH, JP2_PROP_HEIGHT, JP2_PROP_COMPONENTS, JP2_PROP_BIT_DEPTH,
                        JP2_PROP_SIGNED, JP2_PROP_COLOUR_SPACE, JP2_PROP_TILES};
    S32* fields[7] = {&pInfo->width, &pInfo->height, &pInfo->components, &pInfo->bits,
                      &pInfo->isSigned, &pInfo->colourSpace, &pInfo->tiles};
    for (S32 i = 0; i < 7; ++i) {
        JP2_Prop_Value v = 0;
        if (JP2_Decompress_GetProp(gLwHandle, ids[i], &v, 0, 0) != 0) {
            // A property that cannot be read closes the file, so the caller must open it again;
            // the fields before it have already been overwritten.
            ItkJp2MemClose();
            return 0;
        }
        *fields[i] = (S32)v;
    }
    // The whole picture stands as one tile unless the file reports tiles of its own.
    pInfo->tileWidth = pInfo->width;
    pInfo->tileHeight = pInfo->height;
    if (pInfo->tiles != 0) {
        JP2_Prop_Value w = 0, h = 0;
        if (JP2_Decompress_GetProp(gLwHandle, JP2_PROP_TILE_WIDTH, &w, 0, 0) != 0 ||
            JP2_Decompress_GetProp(gLwHandle, JP2_PROP_TILE_HEIGHT, &h, 0, 0) != 0) {
            ItkJp2MemClose();
            return 0;
        }
        pInfo->tileWidth = (S32)w;
        pInfo->tileHeight = (S32)h;
    } else {
        pInfo->tiles = 1;
    }
    return 1;
}

S32 ItkJp2Compatible(const ItkJp2ImageInfo* pInfo)
{
    // ItkJp2_Decomp_Write stores one byte a sample, which is why other bit depths are turned away.
    return pInfo->bits == 8 && pInfo->isSigned != 1 && (pInfo->colourSpace == 10 || pInfo->colourSpace == 20);
}

S32 ItkJp2Decompress(ItlImage* pImage, const ItlRect* pRegion, S32 factor)
{
    if (gLwHandle == nullptr)
        return 0;
    // The decoder gets the target's address as a callback parameter, so it is kept in a global and
    // not on the stack.
    gJp2Target = Jp2WriteTarget{pImage->width, pImage->height, pImage->depth, static_cast<U8*>(pImage->data)};
    if (JP2_Decompress_SetProp(gLwHandle, JP2_PROP_WRITE_PARAM, (JP2_Prop_Value)&gJp2Target) != 0 ||
        JP2_Decompress_SetProp(gLwHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&ItkJp2_Decomp_Write) != 0 ||
        JP2_Decompress_SetProp(gLwHandle, JP2_PROP_REDUCE, (JP2_Prop_Value)factor) != 0 ||
        JP2_Decompress_Region(gLwHandle, (U32)pRegion->left, (U32)(pRegion->left + pRegion->width),
                              (U32)pRegion->top, (U32)(pRegion->top + pRegion->height)) != 0) {
        // A failure ends the decoder for good: later calls return 0 until ItkJp2MemOpen runs
        // again. The file's bytes stay reserved in the load buffer until ItkJp2MemClose.
        JP2_Decompress_End(gLwHandle);
        gLwHandle = nullptr;
        return 0;
    }
    return 1;
}

// ---- JPEG glue ----

S32 JpegGetFileInfo(const char* pcPath, IitImageInfo* pInfo)
{
    return s32JpegFile(pcPath, pInfo, nullptr);
}

S32 JpegFileDecompress(const char* pcPath, JpegMemJob* pJob)
{
    if (pJob == nullptr || pJob->output == nullptr)
        return 0;
    // The job's width, height and components must already match the file, for instance from
    // JpegGetFileInfo.
    return s32JpegFile(pcPath, nullptr, pJob);
}

S32 JpegMemGetInfo(JpegMemJob* pJob)
{
    return TJpegGetInfo(pJob);
}

S32 JpegMemDecompress(JpegMemJob* pJob)
{
    return TJpegDecompress(pJob);
}

S32 JpegMemDecompressScale(JpegMemJob* pJob, S32 scaleNum, S32 scaleDenom)
{
    return TJpegDecompressScale(pJob, scaleNum, scaleDenom);
}

// ---- The toolkit ----

S32 iitInitToolkit(U8* pu8LoadBuffer, U32 u32LoadBufferSize, S32 numSizes, const S32* tileSizes,
                   const S32* tileCounts, U8* const* cacheBuffers)
{
    itlInit();
    if (pu8LoadBuffer == nullptr || u32LoadBufferSize == 0) {
        // Without a load buffer the tiled reads could not decode, so caches from an earlier start
        // are dropped as well.
        ReleaseAllTileCaches();
        gIITLoadBuffer = nullptr;
        gIITLoadBufferSize = 0;
        return IIT_ERR_NO_BUFFER;
    }
    gIITLoadBuffer = pu8LoadBuffer;
    gIITLoadBufferSize = u32LoadBufferSize;
    // Done before the test on numSizes, so starting with no sizes leaves no old caches behind;
    // reads then decode whole regions.
    ReleaseAllTileCaches();
    if (numSizes <= 0)
        return IIT_OK;
    // Results of the cache code, such as IIT_CACHE_BAD_SIZE, pass through unchanged. The load
    // buffer stays set even when this fails.
    return InitTileCaches(tileSizes, tileCounts, cacheBuffers, numSizes);
}

void iitShutdown(void)
{
    // The buffers belong to the caller and are let go here, not freed. They must outlive this
    // call, since releasing the caches still writes to their entries.
    gIITLoadBuffer = nullptr;
    gIITLoadBufferSize = 0;
    ReleaseAllTileCaches();
}

void iitForceFileClose(void)
{
    TpgClose();
    ItkJp2MemClose();
    vCloseJpgFile();
}

S32 iitResizeCache(S32 tileSize, S32 count, U8* buffer)
{
    IitTileCache* c = FindTileCache(tileSize);
    // The old cache buffer must live until this returns. With an unchanged count the new buffer is
    // ignored and the old one stays in use.
    return c == nullptr ? IIT_ERR_CACHE : ResizeCache(c, count, buffer);
}

S32 iitEmptyCache(S32 tileSize)
{
    IitTileCache* c = FindTileCache(tileSize);
    if (c == nullptr)
        return IIT_ERR_CACHE;
    EmptyCache(c);
    return IIT_OK;
}

float iitSetResamplingThreshold(float value)
{
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(value >= 1.0f && value <= 2.0f))
        return -1.0f;
    // Callers see the doubled value: on the default setting, passing 1.5 returns 1.3 and stores
    // 0.75.
    const float previous = gIITResamplingThresh * 2.0f;
    gIITResamplingThresh = value / 2.0f;
    return previous;
}

S32 iitSetInterpolationMethod(S32 method)
{
    const S32 previous = gIITInterpMethod;
    // Stored as given; it reaches itlCopyImage with the next read. Copies into the tile caches
    // stay at ITL_NEAREST.
    gIITInterpMethod = method;
    return previous;
}

S32 TypeFromExtension(const char* pcPath)
{
    if (pcPath == nullptr || *pcPath == '\0')
        return IIT_TYPE_UNKNOWN;
    const char* dot = std::strrchr(pcPath, '.');
    // Without a dot the whole path is compared, so a file named just jpg counts as a JPEG. Letter
    // case does not matter.
    const char* ext = dot != nullptr ? dot + 1 : pcPath;
    static const struct {
        const char* ext;
        S32 type;
    } TYPES[] = {{"g1", IIT_TYPE_JPEG}, {"jpeg", IIT_TYPE_JPEG}, {"jpg", IIT_TYPE_JPEG},
                 {"g2", IIT_TYPE_JP2},  {"jp2", IIT_TYPE_JP2},   {"tpg", IIT_TYPE_TPG}};
    for (const auto& t : TYPES)
        if (strcasecmp(ext, t.ext) == 0)
            return t.type;
    return IIT_TYPE_UNKNOWN;
}

IitScale iitScaleDecision(const ItlRect* pSource, const ItlRect* pDest)
{
    IitScale sc = {1, 0, 1.0f, 1.0f};
    float s = 1.0f;
    // Both axes must shrink. Otherwise the factor and both scales stay 1, and vMapAxis places tile
    // pieces pixel for pixel.
    if (pDest->width < pSource->width && pDest->height < pSource->height) {
        sc.sx = (float)pDest->width / (float)pSource->width;
        sc.sy = (float)pDest->height / (float)pSource->height;
        // The axis that shrinks less decides, so the decode does not throw away detail that axis
        // still needs.
        s = sc.sx > sc.sy ? sc.sx : sc.sy;
    }
    // Beyond 1/8 the decoder cannot go: the copy does the rest.
    while (s < gIITResamplingThresh && sc.halvings < IIT_MAX_HALVINGS) {
        // With the threshold at 0.65, 1600 x 1200 into 400 x 300 goes from 0.25 to 0.5 to 1.0: two
        // halvings, factor 4. Into 600 x 450 it goes from 0.375 to 0.75: one halving, and the copy
        // does the rest.
        s *= 2.0f;
        sc.factor *= 2;
        ++sc.halvings;
    }
    // sx and sy still relate to the full resolution, because vMapAxis is given full-resolution
    // positions.
    return sc;
}

S32 iitReadImage(const char* pcPath, ItlImage* pImage, const ItlRect* pSource, const ItlRect* pDest)
{
    const S32 type = TypeFromExtension(pcPath);
    if (type == IIT_TYPE_UNKNOWN)
        return IIT_ERR_TYPE;
    if (pImage == nullptr || pImage->data == nullptr || pSource == nullptr || pDest == nullptr)
        return IIT_ERR_DECODE;
    // The rectangles are passed by value, so the clipping in the readers does not change the
    // caller's.
    if (type == IIT_TYPE_JPEG)
        return s32ReadJpgImage(pcPath, pImage, *pSource, *pDest);
    if (type == IIT_TYPE_JP2)
        return s32ReadJp2Image(pcPath, pImage, *pSource, *pDest);
    return s32ReadTpgImage(pcPath, pImage, *pSource, *pDest);
}

S32 iitGetImageInfo(const char* pcPath, IitImageInfo* pInfo)
{
    const S32 type = TypeFromExtension(pcPath);
    if (type == IIT_TYPE_UNKNOWN || pInfo == nullptr)
        return IIT_ERR_TYPE;
    if (type == IIT_TYPE_JPEG)
        return JpegGetFileInfo(pcPath, pInfo) ? IIT_OK : IIT_ERR_OPEN;
    if (type == IIT_TYPE_JP2) {
        if (!ItkJp2MemOpen(pcPath))
            return IIT_ERR_OPEN;
        ItkJp2ImageInfo info;
        const bool ok = ItkJp2GetInfo(&info) && ItkJp2Compatible(&info);
        // Closed before the result is looked at, so both ways out leave the load buffer free.
        ItkJp2MemClose();
        if (!ok)
            return IIT_ERR_DECODE;
        pInfo->width = info.width;
        pInfo->height = info.height;
        pInfo->depth = info.components;
        return IIT_OK;
    }
    if (!TpgOpen(pcPath))
        return IIT_ERR_DECODE;
    TpgInfo info;
    const bool ok = TpgGetInfo(&info) != 0;
    TpgClose();
    if (!ok)
        return IIT_ERR_DECODE;
    pInfo->width = info.width;
    pInfo->height = info.height;
    pInfo->depth = info.depth;
    return IIT_OK;
}

ItlImage* iitGetImage(const char* pcPath, const ItlRect* pSource, S32 width, S32 height, S32 depth)
{
    if (TypeFromExtension(pcPath) == IIT_TYPE_UNKNOWN || width <= 0 || height <= 0 || depth <= 0)
        return nullptr;
    ItlImage* p = static_cast<ItlImage*>(H_MEMORY_pvMalloc(sizeof(ItlImage)));
    if (p == nullptr)
        return nullptr;
    // Multiplied in 64 bits, so a huge picture reaches the allocator with its true size and not a
    // wrapped one.
    p->data = TPG_pvAllocChecked((U64)width * (U64)height * (U64)depth);
    if (p->data == nullptr) {
        H_MEMORY_vFree(p);
        return nullptr;
    }
    p->width = width;
    p->height = height;
    p->depth = depth;
    p->imageSize = width * height * depth;
    const ItlRect dst = {0, 0, width, height};
    if (iitReadImage(pcPath, p, pSource, &dst) != IIT_OK) {
        // A read that fails part of the way may have drawn some pieces; the caller gets no image
        // at all then.
        iitFreeImage(p);
        return nullptr;
    }
    return p;
}

void iitFreeImage(ItlImage* p)
{
    if (p == nullptr)
        return;
    // The pixels are a block of their own and go first, since their address is kept in the struct
    // freed after them.
    if (p->data != nullptr)
        H_MEMORY_vFree(p->data);
    H_MEMORY_vFree(p);
}
