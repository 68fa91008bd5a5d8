// Fuzz target of the JPEG 2000 decoder's whole decode of a raw codestream
// (the input is the data behind the read callback; its length's parity
// picks the sample path): Start and Image end in 0, the partial picture's
// code or one of the decoder's error codes, every line the write callback receives lies inside its
// component and is read whole (an overread shows), and End hands every
// block back to the allocator, which refuses to hold more than 64 MiB.
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_format.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

struct DATA {
    const uint8_t* pu8;
    size_t size;
};

struct ALLOCATOR {
    std::set<void*> live;
    uint64_t u64Held;
};

constexpr uint64_t kLimit = 64ull << 20;

U32 readData(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam)
{
    const auto* p = static_cast<const DATA*>(pvParam);
    if (u32Offset >= p->size)
        return 0;
    const size_t n = u32Length < p->size - u32Offset ? u32Length : p->size - u32Offset;
    memcpy(pu8Buffer, p->pu8 + u32Offset, n);
    return (U32)n;
}

void* allocCounted(U32 u32Size, void* pvParam)
{
    auto* a = static_cast<ALLOCATOR*>(pvParam);
    if (a->u64Held + u32Size + sizeof(uint64_t) > kLimit)
        return nullptr;
    auto* pu64 = static_cast<uint64_t*>(std::malloc(u32Size + sizeof(uint64_t)));
    if (pu64 == nullptr)
        return nullptr;
    *pu64 = u32Size + sizeof(uint64_t);
    a->u64Held += *pu64;
    a->live.insert(pu64 + 1);
    return pu64 + 1;
}

S32 freeCounted(void* pv, void* pvParam)
{
    auto* a = static_cast<ALLOCATOR*>(pvParam);
    if (a->live.erase(pv) != 1)
        std::abort(); // a block that is not ours, or freed twice
    uint64_t* pu64 = static_cast<uint64_t*>(pv) - 1;
    a->u64Held -= *pu64;
    std::free(pu64);
    return 0;
}

bool isDecoderCode(S32 s32)
{
    static const S32 as32Codes[] = {0,   JP2_PARTIAL, -1,  -2,  -4,  -5,  -6,  -7,  -8,  -9,  -12, -13, -14, -15,  -16,
                                    -17, -19, -22, -26, -30, -35, -40, -42, -43, -50, -51, -54, -55, -56,
                                    -59, -61, -62, -63, -67, -100, -999};
    for (S32 s32Code : as32Codes)
        if (s32 == s32Code)
            return true;
    return false;
}


struct LINES {
    JP2_Decomp* pHandle;
    U32 u32Sum;
};

S32 checkLine(const void* pv, S16 s16Component, U32 u32Line, U32 u32Column, U32 n, void* pvParam)
{
    auto* p = static_cast<LINES*>(pvParam);
    JP2_Prop_Value w = 0, h = 0, d = 0;
    if (JP2_Decompress_GetProp(p->pHandle, JP2_PROP_WIDTH, &w, 0, s16Component) != 0 ||
        JP2_Decompress_GetProp(p->pHandle, JP2_PROP_HEIGHT, &h, 0, s16Component) != 0 ||
        JP2_Decompress_GetProp(p->pHandle, JP2_PROP_BIT_DEPTH, &d, 0, s16Component) != 0)
        std::abort();
    if (n == 0 || u32Line >= h || (uint64_t)u32Column + n > w)
        std::abort();
    const U8* pu8 = static_cast<const U8*>(pv);
    const size_t bytes = (size_t)n * JP2_Format_Sample_Bytes((U32)d);
    for (size_t i = 0; i < bytes; ++i)
        p->u32Sum += pu8[i];
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DATA source{data, size};
    ALLOCATOR alloc{{}, 0};
    JP2_Decomp* pHandle = nullptr;
    const S32 s32Result = JP2_Decompress_Start(&pHandle, allocCounted, &alloc, freeCounted, &alloc, readData, &source);
    if (!isDecoderCode(s32Result))
        std::abort();
    if (s32Result != 0) {
        if (pHandle != nullptr || !alloc.live.empty())
            std::abort();
        return 0;
    }
    // The decode's time follows the declared picture, whole or cut: a header
    // of a million tiles or a gigapixel is a valid picture that takes long,
    // not a fault, so such pictures are only started and ended here.
    JP2_Prop_Value tiles = 0, w = 0, h = 0, c = 0;
    if (JP2_Decompress_GetProp(pHandle, JP2_PROP_TILES, &tiles, 0, 0) != 0 ||
        JP2_Decompress_GetProp(pHandle, JP2_PROP_COMPONENTS, &c, 0, 0) != 0 ||
        JP2_Decompress_GetProp(pHandle, JP2_PROP_WIDTH, &w, 0, 0) != 0 ||
        JP2_Decompress_GetProp(pHandle, JP2_PROP_HEIGHT, &h, 0, 0) != 0)
        std::abort();
    if (tiles > 4096 || (uint64_t)w * h * c > (16u << 20)) {
        if (JP2_Decompress_End(pHandle) != 0 || !alloc.live.empty())
            std::abort();
        return 0;
    }
    LINES lines{pHandle, 0};
    JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&checkLine);
    JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_PARAM, (JP2_Prop_Value)&lines);
    JP2_Decompress_SetProp(pHandle, JP2_PROP_PATH32, size % 2);
    if (!isDecoderCode(JP2_Decompress_Image(pHandle)))
        std::abort();
    if (JP2_Decompress_End(pHandle) != 0 || !alloc.live.empty())
        std::abort();
    return 0;
}
