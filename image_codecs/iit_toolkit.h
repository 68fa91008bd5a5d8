// The image tile toolkit: decodes a photo file (JPEG, JPEG 2000 or the TPG
// tiled container, chosen by the extension) into a caller's image, a source
// rectangle of the file's image scaled into a destination rectangle.
//
// The toolkit decodes into the caller's load buffer and then copies,
// converts and scales with itlCopyImage. Tiled files are read tile by tile
// and each decoded tile is kept in the tile cache of its size, so panning
// decodes a tile once. Large downscales are done first by the decoder in
// powers of two (at most 1/8, what the JPEG decoder gives; the copy does
// the rest) until the remaining shrink is at least the threshold (0.65).
//
// Paths are unit paths, resolved under the unit root. The toolkit takes no
// lock and is not re-entrant: every caller holds mutex 44 around each call.
// JPEG 2000 photos are not read yet (-3).
#pragma once

#include "image_codecs/itl_image.h"
#include "kernel/l_types.h"

constexpr MUTEX RES_IMAGE_TOOLKIT = 44;

// Results (iitError).
constexpr S32 IIT_OK = 0;
constexpr S32 IIT_ERR_NO_BUFFER = -1;
constexpr S32 IIT_ERR_OPEN = -2;
constexpr S32 IIT_ERR_TYPE = -3;
constexpr S32 IIT_ERR_CACHE = -8;
constexpr S32 IIT_ERR_DECODE = -11;
constexpr S32 IIT_ERR_TOO_BIG = -17;
constexpr S32 IIT_ERR_TPG = -18;
constexpr S32 IIT_ERR_HEADER = -20;

// Image types of TypeFromExtension.
constexpr S32 IIT_TYPE_UNKNOWN = 0;
constexpr S32 IIT_TYPE_JPEG = 1;
constexpr S32 IIT_TYPE_JP2 = 2;
constexpr S32 IIT_TYPE_TPG = 3;

constexpr S32 IIT_MAX_HALVINGS = 3; // the JPEG decoder scales down to 1/8

typedef struct tag_IitImageInfo {
    S32 width;
    S32 height;
    S32 depth; // colour components of the file's image: 1 or 3
} IitImageInfo;

// The per-read scale decision.
typedef struct tag_IitScale {
    S32 factor;   // 2^halvings
    S32 halvings;
    float sx, sy; // destination over source
} IitScale;

S32 iitInitToolkit(U8* pu8LoadBuffer, U32 u32LoadBufferSize, S32 numSizes, const S32* tileSizes,
                   const S32* tileCounts, U8* const* cacheBuffers);
void iitShutdown(void);
void iitForceFileClose(void);
S32 iitResizeCache(S32 tileSize, S32 count, U8* buffer);
S32 iitEmptyCache(S32 tileSize);
// Accepts 1.0 .. 2.0, stores half of it and returns twice the threshold it
// replaced; anything else gives -1.0 and changes nothing.
float iitSetResamplingThreshold(float value);
S32 iitSetInterpolationMethod(S32 method);
S32 TypeFromExtension(const char* pcPath);
// How far a decoder shrinks before the copy (halvings capped at
// IIT_MAX_HALVINGS): from the source and destination rectangles' sizes.
IitScale iitScaleDecision(const ItlRect* pSource, const ItlRect* pDest);

S32 iitReadImage(const char* pcPath, ItlImage* pImage, const ItlRect* pSource, const ItlRect* pDest);
S32 iitGetImageInfo(const char* pcPath, IitImageInfo* pInfo);
// The source rectangle read into a new image of that size (heap); none on
// any failure.
ItlImage* iitGetImage(const char* pcPath, const ItlRect* pSource, S32 width, S32 height, S32 depth);
void iitFreeImage(ItlImage* pImage);

// ---- JPEG 2000 glue: 1 success, 0 failure ----

typedef struct tag_ItkJp2ImageInfo {
    S32 width, height, components, bits, isSigned, colourSpace;
    S32 tiles;                 // 1 when the file has none of its own
    S32 tileWidth, tileHeight; // the image size with one tile
} ItkJp2ImageInfo;

// The file read whole into the end of the load buffer, a decoder started
// over it.
S32 ItkJp2MemOpen(const char* pcPath);
void ItkJp2MemClose(void);
S32 ItkJp2GetInfo(ItkJp2ImageInfo* pInfo);
// 8 bits, unsigned, greyscale or sRGB.
S32 ItkJp2Compatible(const ItkJp2ImageInfo* pInfo);
// The region (at 1/factor of the full resolution) into the image, its
// components interleaved.
S32 ItkJp2Decompress(ItlImage* pImage, const ItlRect* pRegion, S32 factor);
S32 ItkJp2_Decomp_Write(const void* pvSamples, S16 s16Component, U32 u32Line, U32 u32Column, U32 u32Samples,
                        void* pvParam);
U32 ItkJp2_Decomp_MemRead(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam);

// ---- JPEG glue: 1 success, 0 failure ----

typedef struct tag_JpegMemJob JpegMemJob;
S32 JpegGetFileInfo(const char* pcPath, IitImageInfo* pInfo);
S32 JpegFileDecompress(const char* pcPath, JpegMemJob* pJob);
S32 JpegMemGetInfo(JpegMemJob* pJob);
S32 JpegMemDecompress(JpegMemJob* pJob);
S32 JpegMemDecompressScale(JpegMemJob* pJob, S32 scaleNum, S32 scaleDenom);
