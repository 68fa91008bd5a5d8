// The 3D dataset library's decoders (see the header).
#include "terrain3d/dam_codec.h"

#include "image_codecs/iit_jpeg.h"
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_format.h"
#include "kernel/h_memory.h"
#include "kernel/lm_log.h"

#include <csetjmp>
#include <cstring>

#include <zlib.h>

namespace {

// Decodes JPEG and JPEG 2000 textures and zlib data from memory to memory. A JPEG takes one call,
// but JPEG 2000 takes two: Jp2_DecodeImage opens the stream and reports its size, then
// Jp2_GetImage decodes the pixels and closes it. Between the two, the handle and the input and
// output descriptors live in the statics here, so one image can be open at a time and the caller's
// compressed data must stay in place until the second call returns.
JP2_Decomp* gTexJp2DecompHandle = nullptr;
TexJp2Input gTexJp2DecompInput = {0, nullptr};
TexJp2Output gTexJp2DecompOutput = {nullptr, 0, 0, 0, 0};

void vEndJp2(void)
{
    if (gTexJp2DecompHandle != nullptr)
        JP2_Decompress_End(gTexJp2DecompHandle);
    gTexJp2DecompHandle = nullptr;
}

// The libjpeg scale denominator that turns stored into wanted, or 0.
S32 s32JpegScale(S32 stored, S32 wanted)
{
    // Just exact divisions by 1, 2, 4 or 8 count: stored 1024 and wanted 256 give 4, while stored
    // 1000 and wanted 300 give 0 and the job is refused.
    for (S32 d = 1; d <= 8; d *= 2)
        if (wanted * d == stored)
            return d;
    return 0;
}

} // namespace

S32 JpegDecompress(JpegMemJob* pJob)
{
    if (pJob == nullptr || pJob->input == nullptr || pJob->output == nullptr || pJob->width <= 0 ||
        pJob->height <= 0 || pJob->components <= 0)
        return 0;
    struct jpeg_decompress_struct cinfo;
    IitJpegError err;
    cinfo.err = iit_jpeg_error(&err, "3D texture");
    jpeg_create_decompress(&cinfo);
    // A libjpeg error during the steps below comes back here by longjmp, skipping the normal
    // clean-up, so cinfo has to be destroyed on this path too.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    iit_jpeg_mem_src(&cinfo, pJob->input, pJob->inputSize);
    jpeg_read_header(&cinfo, TRUE);
    const U64 need = (U64)pJob->width * (U64)pJob->height * (U64)pJob->components;
    const S32 dw = s32JpegScale((S32)cinfo.image_width, pJob->width);
    const S32 dh = s32JpegScale((S32)cinfo.image_height, pJob->height);
    // The job's size is what the caller expects, not a result, and is checked before a row is
    // written. One scale serves both axes, so the two denominators must agree; need is 64-bit so
    // that the product cannot wrap past the capacity test.
    if (cinfo.num_components != pJob->components || need > pJob->outputCapacity || dw == 0 || dw != dh) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = (unsigned)dw;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.dither_mode = JDITHER_NONE;
    jpeg_start_decompress(&cinfo);
    // libjpeg's scaled size rounds up; only exact divisions get here, so the
    // rows it writes are the job's.
    if ((S32)cinfo.output_width != pJob->width || (S32)cinfo.output_height != pJob->height ||
        (S32)cinfo.output_components != pJob->components) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    const U32 stride = (U32)pJob->width * (U32)pJob->components;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pJob->output + (size_t)cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    pJob->outputSize = (U32)need;
    return 1;
}

S32 JpegGetInfo(JpegMemJob* pJob)
{
    if (pJob == nullptr)
        return 0;
    // Unreadable data is reported through zero sizes, not through the result, which is 0 just for
    // a null job. Callers have to test the width or height.
    if (pJob->input == nullptr || TJpegGetInfo(pJob) == 0) {
        pJob->width = pJob->height = pJob->components = 0;
    }
    return 1;
}

S32 JpegCompress(JpegMemJob* pJob)
{
    if (pJob == nullptr || (pJob->components != 1 && pJob->components != 3))
        return 0;
    return TJpegCompress(pJob);
}

U32 TexJp2_Decomp_Read(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam)
{
    const TexJp2Input* in = static_cast<const TexJp2Input*>(pvParam);
    if (in == nullptr || pu8Buffer == nullptr || u32Offset >= in->u32Size)
        return 0;
    if ((U64)u32Offset + u32Length <= in->u32Size) {
        std::memcpy(pu8Buffer, in->pu8Data + u32Offset, u32Length);
        return u32Length;
    }
    // A read across the end is padded with zeros but reports the real count: size 1000, offset 900
    // and length 200 give 100 bytes, 100 zeros and the result 100.
    const U32 n = in->u32Size - u32Offset;
    std::memset(pu8Buffer, 0, u32Length);
    std::memcpy(pu8Buffer, in->pu8Data + u32Offset, n);
    return n;
}

S32 TexJp2_Decomp_Write(const void* pvSamples, S16 s16Component, U32 u32Line, U32 u32Column, U32 u32Samples,
                        void* pvParam)
{
    const TexJp2Output* out = static_cast<const TexJp2Output*>(pvParam);
    if (out == nullptr)
        return -3;
    // Samples beyond the delivered image or the caller's buffer are dropped.
    if (s16Component < 0 || (U32)s16Component >= out->u32Components || u32Line >= out->u32Height ||
        u32Column >= out->u32Width)
        return 0;
    const U32 n = u32Samples < out->u32Width - u32Column ? u32Samples : out->u32Width - u32Column;
    const U8* pu8 = static_cast<const U8*>(pvSamples);
    const U64 first = (U64)s16Component + (U64)out->u32Components * (u32Column + (U64)u32Line * out->u32Width);
    for (U32 i = 0; i < n; ++i) {
        const U64 at = first + (U64)i * out->u32Components;
        if (at >= out->u32Capacity)
            return 0;
        out->pu8Pixels[at] = pu8[i];
    }
    return 0;
}

void* TexJp2_Malloc(U32 u32Size, void*)
{
    if (u32Size == 0 || H_MEMORY_mapFindPart(u32Size) == 0)
        return nullptr;
    return H_MEMORY_pvMallocNoWait(u32Size);
}

S32 TexJp2_Free(void* pvBlock, void*)
{
    if (pvBlock != nullptr)
        H_MEMORY_vFree(pvBlock);
    return 0;
}

S32 Jp2_DecodeImage(const U8* pu8Data, U32 u32Size, S32* pWidth, S32* pHeight)
{
    // An image that was opened but not fetched would otherwise lose its handle when the next one
    // starts.
    vEndJp2();
    if (pu8Data == nullptr || u32Size == 0)
        return 0;
    gTexJp2DecompInput = {u32Size, pu8Data};
    if (JP2_Decompress_Start(&gTexJp2DecompHandle, TexJp2_Malloc, nullptr, TexJp2_Free, nullptr,
                             TexJp2_Decomp_Read, &gTexJp2DecompInput) != 0) {
        gTexJp2DecompHandle = nullptr;
        return 0;
    }
    JP2_Prop_Value comps = 0, h = 0, w = 0;
    if (JP2_Decompress_GetProp(gTexJp2DecompHandle, JP2_PROP_COMPONENTS, &comps, 0, 0) != 0 ||
        JP2_Decompress_GetProp(gTexJp2DecompHandle, JP2_PROP_HEIGHT, &h, 0, 0) != 0 ||
        JP2_Decompress_GetProp(gTexJp2DecompHandle, JP2_PROP_WIDTH, &w, 0, 0) != 0 || comps == 0 || w == 0 ||
        h == 0) {
        vEndJp2();
        return 0;
    }
    // The pixel pointer and capacity stay empty until Jp2_GetImage supplies the caller's buffer;
    // the size kept here is the full one, before any reduction.
    gTexJp2DecompOutput = {nullptr, (U32)w, (U32)h, (U32)comps, 0};
    if (pWidth != nullptr)
        *pWidth = (S32)w;
    if (pHeight != nullptr)
        *pHeight = (S32)h;
    return 1;
}

U32 Jp2_GetComponents(void)
{
    return gTexJp2DecompHandle != nullptr ? gTexJp2DecompOutput.u32Components : 0;
}

S32 Jp2_GetImage(U8* pu8Pixels, U32 u32Capacity, S32 factor)
{
    if (gTexJp2DecompHandle == nullptr)
        return 0;
    // Bad arguments also close the image, as success and failure do below, so another attempt has
    // to begin with Jp2_DecodeImage.
    if (pu8Pixels == nullptr || factor <= 0) {
        vEndJp2();
        return 0;
    }
    TexJp2Output& out = gTexJp2DecompOutput;
    out.pu8Pixels = pu8Pixels;
    out.u32Capacity = u32Capacity;
    // Rounds up, so width 1001 at factor 2 becomes 501. This must precede the decoding, because
    // TexJp2_Decomp_Write clips and places samples by these sizes.
    out.u32Width = (out.u32Width + (U32)factor - 1) / (U32)factor;
    out.u32Height = (out.u32Height + (U32)factor - 1) / (U32)factor;
    S32 ok = 1;
    if ((factor != 1 && JP2_Decompress_SetProp(gTexJp2DecompHandle, JP2_PROP_REDUCE, (JP2_Prop_Value)factor) != 0) ||
        JP2_Decompress_SetProp(gTexJp2DecompHandle, JP2_PROP_WRITE_PARAM, (JP2_Prop_Value)&out) != 0 ||
        JP2_Decompress_SetProp(gTexJp2DecompHandle, JP2_PROP_WRITE_CALLBACK,
                               (JP2_Prop_Value)&TexJp2_Decomp_Write) != 0 ||
        JP2_Decompress_Image(gTexJp2DecompHandle) != 0)
        ok = 0;
    vEndJp2();
    return ok;
}

S32 Zipper_DecodeData(const U8* pu8Source, U32 u32SourceLength, U8* pu8Dest, U32* pu32DestLength)
{
    // The length is the room on entry and the bytes produced on return. zlib wants a uLongf, which
    // can be wider than U32, so it goes through a local instead of a pointer cast.
    uLongf n = *pu32DestLength;
    const int rc = uncompress(pu8Dest, &n, pu8Source, u32SourceLength);
    *pu32DestLength = (U32)n;
    return rc;
}

S32 Zipper_EncodeData(const U8* pu8Source, U32 u32SourceLength, U8* pu8Dest, U32* pu32DestLength, S32 level)
{
    uLongf n = *pu32DestLength;
    // Incompressible data can grow, so a buffer of the source's size may end in Z_BUF_ERROR;
    // compressBound gives a size that is enough.
    const int rc = compress2(pu8Dest, &n, pu8Source, u32SourceLength, level);
    *pu32DestLength = (U32)n;
    return rc;
}
