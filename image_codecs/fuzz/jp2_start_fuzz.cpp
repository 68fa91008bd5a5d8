// Fuzz target of the JPEG 2000 decoder's Start on a raw codestream: the
// input is the data behind the read callback. Start must end in 0 or one
// of the decoder's error codes; an opened handle answers every property,
// precinct size, tile-part header and packet header without reading outside
// its buffers, and End hands every block back to the allocator, which
// refuses to hold more than 64 MiB so that huge grids end as out of memory.
#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_packet.h"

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
    static const S32 as32Codes[] = {0,   -1,  -2,  -4,  -5,  -6,  -7,  -8,  -9,  -12, -13, -14, -15,  -16,
                                    -17, -19, -22, -26, -30, -35, -40, -42, -43, -50, -51, -54, -55, -56,
                                    -59, -61, -62, -63, -67, -100, -999};
    for (S32 s32Code : as32Codes)
        if (s32 == s32Code)
            return true;
    return false;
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
    JP2_Prop_Value v = 0;
    JP2_Decompress_GetProp(pHandle, JP2_PROP_COMPONENTS, &v, 0, 0);
    const S16 s16Components = (S16)(v < 4 ? v : 4);
    JP2_Decompress_GetProp(pHandle, JP2_PROP_TILES, &v, 0, 0);
    const S32 s32Tiles = (S32)(v < 4 ? v : 4);
    for (S32 s32Prop = 0; s32Prop <= 80; ++s32Prop)
        for (S32 t = -1; t <= s32Tiles; ++t)
            for (S16 c = -1; c <= s16Components; ++c)
                if (!isDecoderCode(JP2_Decompress_GetProp(pHandle, s32Prop, &v, t, c)))
                    std::abort();
    for (S32 t = 0; t < s32Tiles; ++t)
        for (S16 c = 0; c < s16Components; ++c)
            for (S32 r = 0; r <= 33; ++r) {
                U32 w = 0, h = 0;
                if (!isDecoderCode(JP2_Decompress_GetPrecinct(pHandle, &w, &h, t, c, r)))
                    std::abort();
            }
    // Every tile-part header and packet header, as far as they read, for
    // every tile at every level; what was recorded lies inside the data.
    JP2_Image* pImage = pHandle->pImage;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        pImage->pTiles[t].u32Wanted = 1;
        for (U32 c = 0; c < pImage->u16Csiz; ++c)
            pImage->pTiles[t].pComponents[c].u8ReconstructedLevels = pImage->pTiles[t].pComponents[c].u8Levels;
    }
    if (JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart) != 0)
        std::abort();
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        const JP2_Tile& tile = pImage->pTiles[t];
        for (U32 c = 0; tile.u32Built && c < pImage->u16Csiz; ++c) {
            const JP2_Resolution* pRes = JP2_Component_Get_Resolutions(&tile.pComponents[c]);
            for (U32 r = 0; pRes != nullptr && r <= tile.pComponents[c].u8Levels; ++r)
                for (U32 p = 0; p < pRes[r].u32Across * pRes[r].u32Down; ++p) {
                    const JP2_Precinct& precinct = pRes[r].pPrecincts[p];
                    for (U32 l = 0; l < tile.u16Layers; ++l)
                        if (precinct.pu32Processed[l] && precinct.pu64HeaderPositions[l] > size)
                            std::abort();
                }
        }
    }
    if (JP2_Decompress_End(pHandle) != 0 || !alloc.live.empty())
        std::abort();
    return 0;
}
