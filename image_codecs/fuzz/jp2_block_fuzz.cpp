// Fuzz target of the JPEG 2000 code-block decoder: the input chooses the
// block size, coding style, transform and sample path, coded bit-planes,
// ROI shift, passes, layer and segment lengths, and gives the bytes. The
// decode must stay inside the work area (exactly the size the decoder asks
// for) and write no coefficient word outside the block's w x h samples;
// every allocation is handed back.
#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_ebcot.h"
#include "image_codecs/jp2_tile.h"
#include "image_codecs/tests/jp2_block_coder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct DATA {
    const uint8_t* pu8;
    size_t size;
};

U32 readData(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam)
{
    const auto* p = static_cast<const DATA*>(pvParam);
    if (u32Offset >= p->size)
        return 0;
    const size_t n = std::min<size_t>(u32Length, p->size - u32Offset);
    memcpy(pu8Buffer, p->pu8 + u32Offset, n);
    return (U32)n;
}

std::set<void*> g_live;

void* allocLimited(U32 u32Size, void*)
{
    if (u32Size > (16u << 20))
        return nullptr;
    void* pv = malloc(u32Size);
    g_live.insert(pv);
    return pv;
}

S32 freeTracked(void* pv, void*)
{
    if (g_live.erase(pv) != 1)
        abort();
    free(pv);
    return 0;
}

struct READER {
    const uint8_t* pu8;
    size_t size;
    size_t at = 0;
    U32 byte() { return at < size ? pu8[at++] : 0; }
    U32 word() { return byte() << 8 | byte(); }
};

// A block coded by the test encoder, laid out as the target reads it: the
// block's shape and coding, one layer holding every byte, the segment
// lengths (each a word), then the bytes.
void writeSeed(const char* pcDir, const char* pcName, U32 w, U32 h, U32 P, U8 u8Style)
{
    std::vector<S32> v(w * h, 0);
    for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x)
            if ((x / 4 + y / 4) % 3 == 0 || (x * 7 + y * 3) % 11 == 0) {
                const S32 m = (S32)((x * 13 + y * 5) % (1u << P));
                v[y * w + x] = (x + y) % 2 ? -m : m;
            }
    const jt::CODED_BLOCK coded = jt::encodeBlock(v, w, h, P, u8Style);
    const U32 u32Slots = (u8Style & jt::ST_TERMINATE) ? JP2_SLOTS_TERMINATE
                         : (u8Style & jt::ST_BYPASS)  ? JP2_SLOTS_BYPASS
                                                      : JP2_SLOTS_SINGLE;
    std::vector<U8> b = {(U8)(w - 1), (U8)(h - 1), u8Style, 3, (U8)coded.u32Passes, (U8)(P + 2), 0, 0};
    b.push_back((U8)(coded.bytes.size() >> 8));
    b.push_back((U8)coded.bytes.size());
    for (U32 s = 0; s < u32Slots && s < 20; ++s) {
        const U32 u32Length = s < coded.segments.size() ? coded.segments[s] : 0;
        b.insert(b.end(), {0, (U8)(u32Length >> 8), (U8)u32Length});
    }
    b.insert(b.end(), coded.bytes.begin(), coded.bytes.end());
    if (FILE* f = fopen((std::string(pcDir) + "/" + pcName).c_str(), "wb")) {
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
}

void writeSeeds(const char* pcDir)
{
    writeSeed(pcDir, "plain_16x16", 16, 16, 5, 0);
    writeSeed(pcDir, "terminate_24x24", 24, 24, 6, jt::ST_TERMINATE);
    writeSeed(pcDir, "bypass_20x3", 20, 3, 3, jt::ST_BYPASS);
    writeSeed(pcDir, "causal_reset_17x9", 17, 9, 4, jt::ST_CAUSAL | jt::ST_RESET);
    writeSeed(pcDir, "segmentation_8x8", 8, 8, 6, jt::ST_SEGMENTATION);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // VONDREL_WRITE_SEEDS=DIR: write the seed inputs into DIR and end.
    if (const char* pcDir = getenv("VONDREL_WRITE_SEEDS")) {
        writeSeeds(pcDir);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pu8Data, size_t size)
{
    READER r{pu8Data, size};
    const U32 w = 1 + r.byte() % 64, h = 1 + r.byte() % 64;
    const U32 u32Style = r.byte(), u32Flags = r.byte();
    const U32 N = r.byte();
    const S32 K = (S32)(r.byte() % 40) - 2;
    const U8 u8Roi = (U8)(r.byte() % 40);
    const U32 u32Layers = 1 + r.byte() % 4;

    JP2_Memory* pMemory = nullptr;
    if (JP2_Memory_New(&pMemory, allocLimited, nullptr, freeTracked, nullptr) != 0)
        return 0;
    JP2_Image* pImage = nullptr;
    if (JP2_Image_New(&pImage, pMemory, 1) != 0)
        abort();
    JP2_Component comp{};
    for (U32 i = 0; i < 6; ++i)
        comp.au8Style[i] = (U8)((u32Style >> i) & 1);
    comp.u8Transform = (U8)(u32Flags & 1);
    comp.s32OutputPath = (S32)((u32Flags >> 1) & 1);
    comp.u8RoiShift = u8Roi;
    JP2_Band band{};
    band.u32Across = band.u32Down = 1;
    band.u32X1 = w;
    band.u32Y1 = h;
    band.f32ScaledStep = 1.0f / 4096.0f;
    band.s32ScaledStep = 1 << 12;
    S32 s32Planes = K;
    band.ps32CodedPlanes = &s32Planes;
    if (JP2_Block_Array_New(&band.pBlocks, pMemory, &comp, &band, u32Layers, w, h) != 0)
        abort();
    JP2_Block_Array* pB = band.pBlocks;
    pB->pu8PassesRead[0] = (U8)N;
    U64 u64Position = 0;
    for (U32 l = 0; l < u32Layers; ++l) {
        pB->pu32LayerLengths[l] = r.word();
        pB->pu64LayerPositions[l] = u64Position;
        u64Position += pB->pu32LayerLengths[l];
    }
    for (U32 s = 0; s < pB->u32Slots && s < 20; ++s)
        pB->pu32Segments[s] = r.byte() % 4 == 0 ? r.word() : r.byte();
    DATA data{pu8Data + r.at, size - std::min(size, r.at)};
    JP2_Read_Data* pSource = nullptr;
    JP2_Cache* pCache = nullptr;
    if (JP2_Read_Data_New(&pSource, pMemory, readData, &data) != 0 ||
        JP2_Cache_New(&pCache, pMemory, pSource, JP2_CACHE_STYLE_MEMORY, 256) != 0)
        abort();

    std::vector<U32> work(JP2_EBCOT_Work_Area_Bytes(w, h) / 4, 0);
    const U8* pu8Zero = pImage->apu8Significance[u32Flags >> 2 & 1];
    const S32 s32Decoded =
        JP2_EBCOT_Decode_Block(pImage, &comp, &band, 0, pu8Zero, u32Layers, pMemory, pCache, work.data());
    // Memory is plentiful here: the one refusal is of bit-planes beyond a
    // coefficient word's 31 magnitude bits, and it touches no coefficient.
    const bool bTooDeep = K + (S32)u8Roi - 1 > 30 && N >= 1;
    if (s32Decoded != 0 && !(s32Decoded == -35 && bTooDeep))
        abort();
    if (s32Decoded == 0 && bTooDeep)
        abort();
    // Coefficient words: only the block's samples may be non-zero.
    const U32 u32Stride = 8 * (w + 2), u32Rows = (h + 3) / 4 + 2;
    for (U32 row = 0; row < u32Rows; ++row)
        for (U32 col = 0; col < w + 2; ++col)
            for (U32 j = 0; j < 4; ++j) {
                const U32 y = (row - 1) * 4 + j, x = col - 1;
                const bool bInside = row >= 1 && row + 1 < u32Rows && col >= 1 && col <= w && y < h;
                if (!bInside && work[row * u32Stride + col * 8 + 2 * j + 1] != 0)
                    abort();
                (void)x;
            }
    JP2_Cache_Delete(&pCache);
    JP2_Read_Data_Delete(&pSource, pMemory);
    JP2_Block_Array_Delete(&band.pBlocks, pMemory);
    JP2_Image_Delete(&pImage, pMemory);
    JP2_Memory_Delete(&pMemory);
    if (!g_live.empty())
        abort();
    return 0;
}
