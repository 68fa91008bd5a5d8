// The 3D dataset library's decoders: JPEG in memory over libjpeg, the
// JPEG 2000 adapter over the program's decoder, and zlib for blocks and
// validity maps. Every call reads a stream the library has put in its load
// buffer and writes into a caller's buffer of known size.
//
// JPEG: a texture is asked for at its stored size or at that size over 2, 4
// or 8 (libjpeg's own scales); any other size is refused, since libjpeg
// would write its next larger scaled size past the output. A libjpeg error
// returns to the call, which answers 0.
//
// JPEG 2000: one decoder at a time (Jp2_DecodeImage starts it over a stream
// in memory, Jp2_GetImage decodes and always ends it). Its allocations come
// from the program heap; a size no partition holds is refused, not fatal.
#pragma once

#include "image_codecs/tpg_container.h"
#include "kernel/l_types.h"

// ---- JPEG in memory: 1 success, 0 failure ----

// Decodes job->input into job->output at job->width x job->height with
// job->components per pixel (rows width x components bytes apart).
S32 JpegDecompress(JpegMemJob* pJob);
// The stream's width, height and components into the job.
S32 JpegGetInfo(JpegMemJob* pJob);
// Encodes job->input (1 or 3 components) into job->output; a stream longer
// than the output's capacity fails.
S32 JpegCompress(JpegMemJob* pJob);

// ---- JPEG 2000: 1 success, 0 failure ----

typedef struct tag_TexJp2Input {
    U32 u32Size;
    const U8* pu8Data;
} TexJp2Input;

typedef struct tag_TexJp2Output {
    U8* pu8Pixels;
    U32 u32Width; // the width as delivered (stored width over the factor)
    U32 u32Height;
    U32 u32Components;
    U32 u32Capacity; // bytes the caller gave for the pixels
} TexJp2Output;

// Starts a decoder over the stream; the stored width and height come back.
S32 Jp2_DecodeImage(const U8* pu8Data, U32 u32Size, S32* pWidth, S32* pHeight);
// Decodes the whole image reduced by factor (1, 2, 4, ...) into pixels of
// capacity bytes, components interleaved; ends the decoder in any case.
S32 Jp2_GetImage(U8* pu8Pixels, U32 u32Capacity, S32 factor);
// The components of the stream started by Jp2_DecodeImage.
U32 Jp2_GetComponents(void);

U32 TexJp2_Decomp_Read(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam);
S32 TexJp2_Decomp_Write(const void* pvSamples, S16 s16Component, U32 u32Line, U32 u32Column, U32 u32Samples,
                        void* pvParam);
void* TexJp2_Malloc(U32 u32Size, void* pvParam);
S32 TexJp2_Free(void* pvBlock, void* pvParam);

// ---- zlib: zlib's result codes (0 success, negative errors) ----

// On entry *pu32DestLength is the room, on return the bytes written.
S32 Zipper_DecodeData(const U8* pu8Source, U32 u32SourceLength, U8* pu8Dest, U32* pu32DestLength);
S32 Zipper_EncodeData(const U8* pu8Source, U32 u32SourceLength, U8* pu8Dest, U32* pu32DestLength, S32 level);
