// Fuzz target of the image toolkit on a photo file of any bytes (JPEG,
// JPEG 2000 or TPG by its extension), read as its users read it: the
// file's size asked, a source rectangle scaled into a destination
// rectangle of an RGB565 or 24-bit image, the same rectangle read into a
// new image of its own, and the result turned and scaled into a second
// image. Rectangles, centres, angle and scales come from the input. Every
// result is one of the toolkit's codes, images handed back have the size
// asked for, and nothing is written outside an image (each lies in a heap
// block of exactly its size).
//
// Input: byte 0 the choices (bits 0-1 the extension, bit 2 a 24-bit
// destination, bit 3 bilinear resampling, bit 4 the threshold 2.0 in place
// of 1.3), then 8 signed 16-bit values low byte first (source left, top,
// width, height; destination left, top, width, height), 4 bytes for the
// turn (angle, source centre x and y, scale), then the file's bytes.
#include "image_codecs/iit_cache.h"
#include "image_codecs/iit_toolkit.h"
#include "image_codecs/itl_image.h"
#include "kernel/lm_log.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeader = 1 + 16 + 4;
constexpr size_t kMaxFile = 65536;
constexpr U32 kLoadBytes = 3145728;
constexpr S32 kSizes[3] = {256, 128, 64};
constexpr S32 kCounts[3] = {64, 128, 256};
constexpr S32 kWidth = 96, kHeight = 64;
const char* const kExtensions[4] = {".jpg", ".jp2", ".tpg", ".JPEG"};

std::string s_folder;

void check(bool ok)
{
    if (!ok)
        abort();
}

bool bCode(S32 rc)
{
    for (S32 c : {IIT_OK, IIT_ERR_NO_BUFFER, IIT_ERR_OPEN, IIT_ERR_TYPE, IIT_ERR_CACHE, IIT_ERR_DECODE,
                  IIT_ERR_TOO_BIG, IIT_ERR_TPG, IIT_ERR_HEADER})
        if (rc == c)
            return true;
    return false;
}

S32 s16At(const uint8_t* p) { return (S16)(p[0] | p[1] << 8); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    s_folder = vt::fuzzFolder("vondrel-photo-file-fuzz");
    static std::vector<U8> load(kLoadBytes);
    static std::vector<U8> caches[3];
    U8* buffers[3];
    for (int i = 0; i < 3; ++i) {
        caches[i].resize(iitCacheBufferBytes(kSizes[i], kCounts[i]) + sizeof(void*));
        // Aligned for a pointer, as the toolkit asks.
        const uintptr_t a = (uintptr_t)caches[i].data();
        buffers[i] = caches[i].data() + ((sizeof(void*) - a % sizeof(void*)) % sizeof(void*));
    }
    if (iitInitToolkit(load.data(), kLoadBytes, 3, kSizes, kCounts, buffers) != IIT_OK)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader || size > kHeader + kMaxFile)
        return 0;
    const uint8_t choice = data[0];
    const std::string path = s_folder + "/photo" + kExtensions[choice & 3];
    FILE* f = fopen(path.c_str(), "wb");
    check(f != nullptr);
    if (size > kHeader)
        check(fwrite(data + kHeader, 1, size - kHeader, f) == size - kHeader);
    fclose(f);
    // Each run starts from empty caches: the same path holds another file.
    for (S32 s : kSizes)
        iitEmptyCache(s);
    iitSetInterpolationMethod((choice & 8) ? ITL_BILINEAR : ITL_NEAREST);
    iitSetResamplingThreshold((choice & 16) ? 2.0f : 1.3f);

    IitImageInfo info = {};
    const S32 rcInfo = iitGetImageInfo(path.c_str(), &info);
    check(bCode(rcInfo));

    const ItlRect src = {s16At(data + 1), s16At(data + 3), s16At(data + 5), s16At(data + 7)};
    const ItlRect dst = {s16At(data + 9), s16At(data + 11), s16At(data + 13), s16At(data + 15)};
    const S32 depth = (choice & 4) ? 3 : 2;
    std::vector<U8> pixels((size_t)kWidth * kHeight * depth);
    ItlImage image = {pixels.data(), kWidth, kHeight, depth, (S32)pixels.size()};
    check(bCode(iitReadImage(path.c_str(), &image, &src, &dst)));

    // The whole file into the frame, as a photo page reads it.
    const ItlRect whole = {0, 0, info.width, info.height};
    const ItlRect frame = {0, 0, kWidth, kHeight};
    if (rcInfo == IIT_OK)
        check(bCode(iitReadImage(path.c_str(), &image, &whole, &frame)));

    // The source rectangle into an image of its own, at most a screen.
    const S32 w = src.width > 0 && src.width <= 800 ? src.width : kWidth;
    const S32 h = src.height > 0 && src.height <= 600 ? src.height : kHeight;
    if (ItlImage* p = iitGetImage(path.c_str(), &src, w, h, depth)) {
        check(p->width == w && p->height == h && p->depth == depth && p->data != nullptr);
        // Turned and scaled into the second image around centres anywhere
        // near it.
        const uint8_t* t = data + 17;
        std::vector<U8> turned((size_t)kWidth * kHeight * 2);
        ItlImage out = {turned.data(), kWidth, kHeight, 2, (S32)turned.size()};
        const float angle = (float)t[0] * 360.0f / 256.0f;
        const S32 cx = (S8)t[1] * 4, cy = (S8)t[2] * 4;
        const float scale = 0.25f + (float)t[3] / 32.0f;
        const S32 method = (choice & 8) ? ITL_BILINEAR : ITL_NEAREST;
        itlRotateImage(p, &out, cx, cy, kWidth / 2, kHeight / 2, angle, method);
        (void)itlScaleRotateImage(p, &out, cx, cy, kWidth / 2, kHeight / 2, scale, 1.0f / scale, angle, method);
        iitFreeImage(p);
    }
    return 0;
}
