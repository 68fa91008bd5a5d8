// STAND-IN of the image toolkit's information and decoding (see the header).
#include "chart/iit_image_standin.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// The picture as 8-bit RGB rows; false for a file that is not a PNG.
bool bDecode(const char* pcPath, U32* pu32Width, U32* pu32Height, std::vector<U8>* pRgb)
{
    if (pcPath == nullptr)
        return false;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // Reads only the header, so the size can be judged before any pixel memory is allocated.
    if (!png_image_begin_read_from_file(&image, pcPath))
        return false;
    image.format = PNG_FORMAT_RGB;
    // A picture far beyond any photo is refused before its pixels are read.
    if (image.width == 0 || image.height == 0 || (U64)image.width * image.height > 64u * 1024 * 1024) {
        png_image_free(&image);
        return false;
    }
    // With a null pRgb only the size is wanted and the pixels stay undecoded. The outputs are
    // written only on success.
    if (pRgb != nullptr) {
        // The row stride of 0 passed below packs rows without padding, width * 3 bytes each, as
        // the pixel index in IIT_STANDIN_bReadPng expects.
        pRgb->resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pRgb->data(), 0, nullptr)) {
            png_image_free(&image);
            return false;
        }
    }
    *pu32Width = image.width;
    *pu32Height = image.height;
    png_image_free(&image);
    return true;
}

bool bInside(const ItlRect& r, U32 w, U32 h)
{
    // The signs are tested first, since a negative value cast to U64 would become huge. A
    // rectangle may touch the edge: left 700 with width 100 fits a width of 800.
    return r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0 && (U64)r.left + (U64)r.width <= w &&
           (U64)r.top + (U64)r.height <= h;
}

} // namespace

S32 iitGetImageInfo(const char* pcPath, ImageInfo* pInfo)
{
    U32 w = 0, h = 0;
    if (pInfo == nullptr || !bDecode(pcPath, &w, &h, nullptr))
        return IIT_ERROR;
    *pInfo = {w, h, 3};
    return IIT_OK;
}

// Scales the source rectangle into the destination by nearest pixel. Each check precedes the first
// write, so a false return leaves the target's pixels untouched.
bool IIT_STANDIN_bReadPng(const char* pcPath, ItlImage* pTarget, const ItlRect* pSource,
                          const ItlRect* pDestination)
{
    // Two bytes a pixel: 800 x 600 needs an imageSize of at least 960000.
    if (pTarget == nullptr || pTarget->data == nullptr || pSource == nullptr || pDestination == nullptr ||
        pTarget->width <= 0 || pTarget->height <= 0 ||
        (S64)pTarget->width * pTarget->height * 2 > pTarget->imageSize)
        return false;
    U32 w = 0, h = 0;
    std::vector<U8> rgb;
    if (!bDecode(pcPath, &w, &h, &rgb) || !bInside(*pSource, w, h) ||
        !bInside(*pDestination, pTarget->width, pTarget->height))
        return false;
    U16* out = static_cast<U16*>(pTarget->data);
    const ItlRect& s = *pSource;
    const ItlRect& d = *pDestination;
    for (S32 y = 0; y < d.height; ++y) {
        // Rounds down, so the row stays inside the source: 1200 rows onto 600 take row 1198 for y
        // = 599.
        const U32 sy = (U32)s.top + (U32)((U64)y * (U32)s.height / (U32)d.height);
        for (S32 x = 0; x < d.width; ++x) {
            const U32 sx = (U32)s.left + (U32)((U64)x * (U32)s.width / (U32)d.width);
            const U8* p = &rgb[((size_t)sy * w + sx) * 3];
            // Packs 5-6-5 bits, red highest: (255, 128, 0) gives 0xFC00.
            out[(size_t)(d.top + y) * (size_t)pTarget->width + (size_t)(d.left + x)] =
                (U16)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        }
    }
    return true;
}
