// Fuzz target of the JPEG 2000 decoder's JP2 box reader: the input is the
// data behind the read callback. Start must end in 0 or one of the
// decoder's error codes (with no handle and nothing held after a failure);
// an opened handle answers every metadata, colour, palette, channel and
// resolution getter, twice, with a code of the decoder, hands out only
// memory of its own, and End hands every block back. The same bytes are
// also checked as an ICC profile.
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_file.h"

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
    static const S32 as32Codes[] = {0,   10,  -1,  -2,  -4,  -5,  -6,  -7,  -8,  -9,  -12, -13, -14,  -15,
                                    -16, -17, -19, -22, -26, -30, -35, -40, -42, -43, -50, -51, -54, -55,
                                    -56, -59, -61, -62, -63, -67, -100, -999};
    for (S32 s32Code : as32Codes)
        if (s32 == s32Code)
            return true;
    return false;
}

void check(S32 s32)
{
    if (!isDecoderCode(s32))
        std::abort();
}

// Touches every byte handed out, so that the sanitizer sees a read past it.
void touch(const U8* pu8, U32 n)
{
    volatile U8 u8 = 0;
    for (U32 i = 0; pu8 != nullptr && i < n; ++i)
        u8 = u8 ^ pu8[i];
}

void getters(JP2_Decomp* pHandle)
{
    U8* pu8 = nullptr;
    U32 n = 0, u32Count = 0;
    typedef S32 (*NUM)(JP2_Decomp*, U32*);
    typedef S32 (*DATA_GETTER)(JP2_Decomp*, U32, U8**, U32*);
    const struct {
        NUM pfNum;
        DATA_GETTER pfData;
    } lists[] = {{JP2_Decompress_GetXML_Num, JP2_Decompress_GetXML_Data},
                 {JP2_Decompress_GetIP_Num, JP2_Decompress_GetIP_Data},
                 {JP2_Decompress_GetUUID_Num, JP2_Decompress_GetUUID_Data},
                 {JP2_Decompress_GetIPTC_Num, JP2_Decompress_GetIPTC_Data}};
    for (const auto& l : lists) {
        u32Count = 0;
        check(l.pfNum(pHandle, &u32Count));
        for (U32 i = 0; i <= u32Count && i < 8; ++i) {
            const S32 s32 = l.pfData(pHandle, i, &pu8, &n);
            check(s32);
            if (s32 == 0 || s32 == 10)
                touch(pu8, n);
        }
    }
    U8 au8Id[16];
    check(JP2_Decompress_GetUUID_Id(pHandle, 0, au8Id));
    U16 u16 = 0;
    check(JP2_Decompress_GetUUID_Info_Num(pHandle, &u32Count));
    for (U32 i = 0; i <= u32Count && i < 8; ++i) {
        U8* pu8Url = nullptr;
        U32 u32Url = 0;
        const S32 s32 = JP2_Decompress_GetUUID_Info_Data(pHandle, i, &pu8, &u16, &pu8Url, &u32Url);
        check(s32);
        if (s32 == 0 || s32 == 10) {
            touch(pu8, 16 * (U32)u16);
            touch(pu8Url, u32Url);
        }
    }
    check(JP2_Decompress_GetCOM_Num(pHandle, &u32Count));
    for (U32 i = 0; i <= u32Count && i < 8; ++i)
        if (JP2_Decompress_GetCOM_Data(pHandle, i, &u16, &pu8, &n) == 0)
            touch(pu8, n);
    U32* pu32 = nullptr;
    check(JP2_Decompress_GetColorSpec(pHandle, &u32Count, &pu32));
    touch(reinterpret_cast<U8*>(pu32), 12 * u32Count);
    for (U32 i = 0; i <= u32Count && i < 4; ++i)
        check(JP2_Decompress_SetColorSpec(pHandle, i));
    if (JP2_Decompress_GetICC(pHandle, &pu8, &n) == 0)
        touch(pu8, n);
    S32 as32Lab[7];
    check(JP2_Decompress_GetLAB(pHandle, as32Lab));
    JP2_Palette* pPal = nullptr;
    check(JP2_Decompress_GetPalette(pHandle, &pPal));
    for (U32 j = 0; pPal != nullptr && j < pPal->u32Columns; ++j)
        touch(reinterpret_cast<U8*>(pPal->ppu32Columns[j]), 4 * pPal->u32Entries);
    check(JP2_Decompress_GetChannelDefs(pHandle, &pu32, &n));
    touch(reinterpret_cast<U8*>(pu32), 8 * n);
    U32 v = 0, h = 0;
    JP2_Res_Box raw;
    for (S32 u = 0; u < 3; ++u)
        for (S32 k = 0; k < 2; ++k)
            check(JP2_Decompress_GetResolution(pHandle, &v, &h, &raw, u, k));
    JP2_Prop_Value p = 0;
    check(JP2_Decompress_GetProp(pHandle, JP2_PROP_COLOUR_SPACE, &p, 0, 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    U8 u8Usable = 0, u8Restricted = 0;
    U32 u32Channels = 0;
    const S32 s32Icc = JP2_General_CheckICC(data, size, &u8Usable, &u8Restricted, &u32Channels);
    if (s32Icc != 0 && s32Icc != -56)
        std::abort();

    DATA source{data, size};
    ALLOCATOR alloc{{}, 0};
    JP2_Decomp* pHandle = nullptr;
    const S32 s32Result = JP2_Decompress_Start(&pHandle, allocCounted, &alloc, freeCounted, &alloc, readData, &source);
    check(s32Result);
    if (s32Result != 0) {
        if (pHandle != nullptr || !alloc.live.empty())
            std::abort();
        return 0;
    }
    getters(pHandle);
    getters(pHandle);
    if (JP2_Decompress_End(pHandle) != 0 || !alloc.live.empty())
        std::abort();
    return 0;
}
