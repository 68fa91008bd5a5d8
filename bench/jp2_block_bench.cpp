// The JPEG 2000 decoder beside a whole decode by the system's JPEG 2000
// library (one thread, linked here only) of the same files in the same
// run: a 2048 x 2048 RGB photo-like picture (coloured 1/f noise) coded by
// opj_compress with 256 x 256 tiles and 64 x 64 code-blocks, once at about
// 1 bit per pixel with the 9/7 filter and once losslessly with the 5/3
// filter. The code-block stage (open, packet headers, every code-block
// decoded and dequantised) should stay within 2x of the library's whole
// decode, the decoder's own whole decode within 3x, on either sample path.
// The wavelet (rows and columns of every level of every tile-component)
// and the output stage (conversion, packing, the write) are timed apart
// on the same amount of samples.
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_ebcot.h"
#include "image_codecs/jp2_format.h"
#include "image_codecs/jp2_wavelet.h"
#include "image_codecs/jp2_packet.h"
#include "image_codecs/jp2_tile.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr U32 kSide = 2048;

// Octaves of smoothly interpolated noise whose amplitude grows with the
// wavelength (a little slower than it, as the fine detail of a photograph
// would have it): an amplitude spectrum near 1/f. The channels share most
// of it, as colours of a photograph do. Scaled to a standard deviation of
// about one.
std::vector<float> octaves(std::mt19937& rng)
{
    std::vector<float> out((size_t)kSide * kSide, 0.0f);
    for (U32 k = 0; k <= 10; ++k) {
        const U32 step = 1u << k, cells = kSide / step + 2;
        std::vector<float> grid((size_t)cells * cells);
        const float amplitude = std::pow((float)step, 0.75f);
        for (float& g : grid)
            g = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng) * amplitude;
        for (U32 y = 0; y < kSide; ++y) {
            const U32 gy = y / step;
            const float fy = (float)(y % step) / (float)step;
            for (U32 x = 0; x < kSide; ++x) {
                const U32 gx = x / step;
                const float fx = (float)(x % step) / (float)step;
                const float* g = &grid[(size_t)gy * cells + gx];
                const float top = g[0] + (g[1] - g[0]) * fx, bottom = g[cells] + (g[cells + 1] - g[cells]) * fx;
                out[(size_t)y * kSide + x] += top + (bottom - top) * fy;
            }
        }
    }
    double sum = 0, squares = 0;
    for (float v : out) {
        sum += v;
        squares += (double)v * v;
    }
    const double mean = sum / (double)out.size();
    const float scale = (float)(1.0 / std::sqrt(squares / (double)out.size() - mean * mean));
    for (float& v : out)
        v = (v - (float)mean) * scale;
    return out;
}

struct FILES {
    std::vector<U8> lossy, lossless;
    std::string error;
};

std::vector<U8> readAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<U8>(std::istreambuf_iterator<char>(f), {});
}

const FILES& files()
{
    static FILES f = [] {
        FILES out;
        const fs::path dir = fs::temp_directory_path() / ("jp2_block_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::mt19937 rng(2024);
        const std::vector<float> common = octaves(rng);
        std::string ppm = "P6\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n255\n";
        std::vector<float> own[3] = {octaves(rng), octaves(rng), octaves(rng)};
        const float gains[3] = {1.0f, 0.9f, 0.7f};
        for (size_t i = 0; i < common.size(); ++i)
            for (U32 c = 0; c < 3; ++c) {
                const float v = 128.0f + (common[i] * gains[c] + own[c][i] * 0.35f) * 40.0f;
                ppm.push_back((char)(U8)std::lround(std::fmin(255.0f, std::fmax(0.0f, v))));
            }
        {
            std::ofstream o(dir / "photo.ppm", std::ios::binary);
            o.write(ppm.data(), (std::streamsize)ppm.size());
        }
        const std::string common_opts = " -t 256,256 -b 64,64 >/dev/null 2>&1";
        const std::string in = " -i " + (dir / "photo.ppm").string();
        if (std::system(("opj_compress" + in + " -o " + (dir / "lossy.j2k").string() + " -I -r 20" + common_opts)
                            .c_str()) != 0 ||
            std::system(("opj_compress" + in + " -o " + (dir / "lossless.j2k").string() + common_opts).c_str()) !=
                0)
            out.error = "opj_compress (libopenjp2-tools) failed or is missing";
        out.lossy = readAll(dir / "lossy.j2k");
        out.lossless = readAll(dir / "lossless.j2k");
        fs::remove_all(dir);
        return out;
    }();
    return f;
}

struct MEMORY_SOURCE {
    const std::vector<U8>* pData;
    size_t at = 0;
};

U32 readSource(U8* pu8Buffer, U32 u32Offset, U32 u32Length, void* pvParam)
{
    const auto* p = static_cast<const MEMORY_SOURCE*>(pvParam);
    if (u32Offset >= p->pData->size())
        return 0;
    const U32 n = (U32)std::min<size_t>(u32Length, p->pData->size() - u32Offset);
    memcpy(pu8Buffer, p->pData->data() + u32Offset, n);
    return n;
}

void* allocPlain(U32 u32Size, void*)
{
    return std::malloc(u32Size);
}

S32 freePlain(void* pv, void*)
{
    std::free(pv);
    return 0;
}

// Open, read every packet header, decode every code-block of every tile.
S64 decodeBlocks(const std::vector<U8>& data)
{
    MEMORY_SOURCE source{&data};
    JP2_Decomp* pHandle = nullptr;
    if (JP2_Decompress_Start(&pHandle, allocPlain, nullptr, freePlain, nullptr, readSource, &source) != 0)
        return -1;
    JP2_Image* pImage = pHandle->pImage;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        pImage->pTiles[t].u32Wanted = 1;
        for (U32 c = 0; c < pImage->u16Csiz; ++c)
            pImage->pTiles[t].pComponents[c].u8ReconstructedLevels = pImage->pTiles[t].pComponents[c].u8Levels;
    }
    JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart);
    S64 s64Blocks = 0;
    for (S32 t = 0; t < pImage->s32Tiles; ++t) {
        JP2_Tile* pTile = &pImage->pTiles[t];
        if (JP2_Tile_Allocate_Band_Buffers(pImage->pTiles, pHandle->pMemory, pImage, t) != 0)
            return -1;
        for (U32 c = 0; c < pImage->u16Csiz; ++c) {
            JP2_Component* pC = &pTile->pComponents[c];
            pC->s32OutputPath = 1;
            JP2_Resolution* pRes = JP2_Component_Get_Resolutions(pC);
            for (U32 r = 0; pRes != nullptr && r <= pC->u8Levels; ++r) {
                const U64 n = (U64)pRes[r].u32Across * pRes[r].u32Down;
                for (U64 p = 0; p < n; ++p) {
                    JP2_Precinct* pP = &pRes[r].pPrecincts[p];
                    for (U32 i = 0; pP->pBands != nullptr && i < pRes[r].u32Bands; ++i) {
                        JP2_Band* pB = &pP->pBands[i];
                        if (pB->pBlocks == nullptr)
                            continue;
                        pB->f32ScaledStep = pB->f32Step;
                        pB->s32ScaledStep = pB->s32Step;
                        const U32 u32Type = r == 0 ? 0 : i + 1;
                        const U8* pu8Zero = pImage->apu8Significance[u32Type == 1 ? 1 : u32Type == 3 ? 2 : 0];
                        for (U32 b = 0; b < pB->pBlocks->u32Blocks; ++b) {
                            if (pB->pBlocks->pu8PassesRead[b] == 0)
                                continue;
                            JP2_EBCOT_Decode_Block(pImage, pC, pB, b, pu8Zero, pTile->u16Layers, pHandle->pMemory,
                                                   pHandle->pCache, pTile->pvScratch);
                            ++s64Blocks;
                        }
                    }
                }
            }
        }
        benchmark::DoNotOptimize(pTile->pvScratch);
        JP2_Tile_Free_Band_Buffers(pImage->pTiles, pHandle->pMemory, pImage, t);
    }
    JP2_Decompress_End(pHandle);
    return s64Blocks;
}

// The library's memory stream.
OPJ_SIZE_T opjRead(void* pvBuffer, OPJ_SIZE_T n, void* pvUser)
{
    auto* p = static_cast<MEMORY_SOURCE*>(pvUser);
    if (p->at >= p->pData->size())
        return (OPJ_SIZE_T)-1;
    n = std::min<OPJ_SIZE_T>(n, p->pData->size() - p->at);
    memcpy(pvBuffer, p->pData->data() + p->at, n);
    p->at += n;
    return n;
}

OPJ_OFF_T opjSkip(OPJ_OFF_T n, void* pvUser)
{
    auto* p = static_cast<MEMORY_SOURCE*>(pvUser);
    p->at = (size_t)std::min<OPJ_OFF_T>((OPJ_OFF_T)p->pData->size(), (OPJ_OFF_T)p->at + n);
    return n;
}

OPJ_BOOL opjSeek(OPJ_OFF_T n, void* pvUser)
{
    auto* p = static_cast<MEMORY_SOURCE*>(pvUser);
    if (n < 0 || (size_t)n > p->pData->size())
        return OPJ_FALSE;
    p->at = (size_t)n;
    return OPJ_TRUE;
}

bool decodeWhole(const std::vector<U8>& data)
{
    MEMORY_SOURCE source{&data};
    opj_stream_t* pStream = opj_stream_create(1 << 16, OPJ_TRUE);
    opj_stream_set_read_function(pStream, opjRead);
    opj_stream_set_skip_function(pStream, opjSkip);
    opj_stream_set_seek_function(pStream, opjSeek);
    opj_stream_set_user_data(pStream, &source, nullptr);
    opj_stream_set_user_data_length(pStream, data.size());
    opj_codec_t* pCodec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_image_t* pImage = nullptr;
    bool bOk = opj_setup_decoder(pCodec, &params) && opj_codec_set_threads(pCodec, 1) &&
               opj_read_header(pStream, pCodec, &pImage) && opj_decode(pCodec, pStream, pImage) &&
               opj_end_decompress(pCodec, pStream);
    if (pImage != nullptr) {
        benchmark::DoNotOptimize(pImage->comps[0].data);
        opj_image_destroy(pImage);
    }
    opj_destroy_codec(pCodec);
    opj_stream_destroy(pStream);
    return bOk;
}

const std::vector<U8>& fileOf(benchmark::State& state)
{
    return state.range(0) ? files().lossless : files().lossy;
}

void BM_CodeBlocks(benchmark::State& state)
{
    if (!files().error.empty()) {
        state.SkipWithError(files().error.c_str());
        return;
    }
    S64 s64Blocks = 0;
    for (auto _ : state)
        s64Blocks = decodeBlocks(fileOf(state));
    if (s64Blocks <= 0)
        state.SkipWithError("no code-block decoded");
    state.counters["blocks"] = (double)s64Blocks;
    state.counters["bytes"] = (double)fileOf(state).size();
    state.SetLabel(state.range(0) ? "5/3 lossless" : "9/7 1 bpp");
}
BENCHMARK(BM_CodeBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryWholeDecode(benchmark::State& state)
{
    if (!files().error.empty()) {
        state.SkipWithError(files().error.c_str());
        return;
    }
    for (auto _ : state)
        if (!decodeWhole(fileOf(state))) {
            state.SkipWithError("the library refused the file");
            break;
        }
    state.SetLabel(state.range(0) ? "5/3 lossless" : "9/7 1 bpp");
}
BENCHMARK(BM_LibraryWholeDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

S32 discardLine(const void* pv, S16, U32, U32, U32, void*)
{
    benchmark::DoNotOptimize(pv);
    return 0;
}

// The decoder's whole decode of the file on a path (1: 32-bit).
bool decodeOurs(const std::vector<U8>& data, bool bPath32)
{
    MEMORY_SOURCE source{&data};
    JP2_Decomp* pHandle = nullptr;
    if (JP2_Decompress_Start(&pHandle, allocPlain, nullptr, freePlain, nullptr, readSource, &source) != 0)
        return false;
    JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&discardLine);
    JP2_Decompress_SetProp(pHandle, JP2_PROP_PATH32, bPath32 ? 1 : 0);
    const bool bOk = JP2_Decompress_Image(pHandle) == 0;
    return JP2_Decompress_End(pHandle) == 0 && bOk;
}

const char* labelOf(benchmark::State& state)
{
    static const char* labels[] = {"9/7 1 bpp, 16-bit path", "5/3 lossless, 16-bit path",
                                   "9/7 1 bpp, 32-bit path", "5/3 lossless, 32-bit path"};
    return labels[state.range(0) + 2 * state.range(1)];
}

void BM_WholeDecode(benchmark::State& state)
{
    if (!files().error.empty()) {
        state.SkipWithError(files().error.c_str());
        return;
    }
    for (auto _ : state)
        if (!decodeOurs(fileOf(state), state.range(1) != 0)) {
            state.SkipWithError("the decoder refused the file");
            break;
        }
    state.SetLabel(labelOf(state));
}
BENCHMARK(BM_WholeDecode)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Reduced and regional decodes (one thread) of both files: the levels
// skipped (reduction 2^levels) and, with a region, the 512 x 512 area at
// 768,768 of the full-size picture, beside the library with the same
// reduction and area.
bool decodeLibraryReduced(const std::vector<U8>& data, U32 u32Levels, bool bRegion)
{
    MEMORY_SOURCE source{&data};
    opj_stream_t* pStream = opj_stream_create(1 << 16, OPJ_TRUE);
    opj_stream_set_read_function(pStream, opjRead);
    opj_stream_set_skip_function(pStream, opjSkip);
    opj_stream_set_seek_function(pStream, opjSeek);
    opj_stream_set_user_data(pStream, &source, nullptr);
    opj_stream_set_user_data_length(pStream, data.size());
    opj_codec_t* pCodec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    params.cp_reduce = u32Levels;
    opj_image_t* pImage = nullptr;
    bool bOk = opj_setup_decoder(pCodec, &params) && opj_codec_set_threads(pCodec, 1) &&
               opj_read_header(pStream, pCodec, &pImage) &&
               (!bRegion || opj_set_decode_area(pCodec, pImage, 768, 768, 1280, 1280)) &&
               opj_decode(pCodec, pStream, pImage) && opj_end_decompress(pCodec, pStream);
    if (pImage != nullptr) {
        benchmark::DoNotOptimize(pImage->comps[0].data);
        opj_image_destroy(pImage);
    }
    opj_destroy_codec(pCodec);
    opj_stream_destroy(pStream);
    return bOk;
}

bool decodeOursReduced(const std::vector<U8>& data, U32 u32Levels, bool bRegion)
{
    MEMORY_SOURCE source{&data};
    JP2_Decomp* pHandle = nullptr;
    if (JP2_Decompress_Start(&pHandle, allocPlain, nullptr, freePlain, nullptr, readSource, &source) != 0)
        return false;
    JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&discardLine);
    bool bOk = JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, 1u << u32Levels) == 0;
    const U32 f = 1u << u32Levels;
    if (bOk)
        bOk = (bRegion ? JP2_Decompress_Region(pHandle, 768 / f, 1280 / f, 768 / f, 1280 / f)
                       : JP2_Decompress_Image(pHandle)) == 0;
    return JP2_Decompress_End(pHandle) == 0 && bOk;
}

void reducedLabel(benchmark::State& state)
{
    state.SetLabel(std::string(state.range(0) ? "5/3 lossless" : "9/7 1 bpp") + ", reduction " +
                   std::to_string(1 << state.range(1)) + (state.range(2) ? ", 512 x 512 region" : ", whole"));
}

void BM_ReducedDecode(benchmark::State& state)
{
    if (!files().error.empty()) {
        state.SkipWithError(files().error.c_str());
        return;
    }
    for (auto _ : state)
        if (!decodeOursReduced(fileOf(state), (U32)state.range(1), state.range(2) != 0)) {
            state.SkipWithError("the decoder refused the file");
            break;
        }
    reducedLabel(state);
}
BENCHMARK(BM_ReducedDecode)
    ->ArgsProduct({{0, 1}, {1, 2, 3, 4}, {0}})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LibraryReducedDecode(benchmark::State& state)
{
    if (!files().error.empty()) {
        state.SkipWithError(files().error.c_str());
        return;
    }
    for (auto _ : state)
        if (!decodeLibraryReduced(fileOf(state), (U32)state.range(1), state.range(2) != 0)) {
            state.SkipWithError("the library refused the file");
            break;
        }
    reducedLabel(state);
}
BENCHMARK(BM_LibraryReducedDecode)
    ->ArgsProduct({{0, 1}, {1, 2, 3, 4}, {0}})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Rows and columns of five levels of 64 tile-components of 256 x 256 in
// each of three components: the wavelet work of the files, on synthetic
// samples.
void BM_Wavelet(benchmark::State& state)
{
    const U8 u8Irreversible = state.range(0) == 0, u8Path16 = state.range(1) == 0;
    const U32 u32Side = 256, u32Stride = u32Side + 4, n = u8Path16 ? 2 : 4;
    std::vector<U8> rows((size_t)(u32Side + 2) * u32Stride * n, 0), low(u32Stride * n), high(u32Stride * n);
    std::mt19937 rng(3);
    for (U8& b : rows)
        b = (U8)(rng() & 0x0F); // small values on every path
    for (auto _ : state)
        for (U32 t = 0; t < 64 * 3; ++t)
            for (U32 w = u32Side; w >= 16; w /= 2) {
                const JP2_Wavelet_Row row{w / 2, w / 2, 0};
                for (U32 y = 0; y < w; ++y) {
                    U8* pOut = rows.data() + ((size_t)y * u32Stride + 2) * n;
                    memcpy(low.data() + 2 * n, pOut, w / 2 * n);
                    memcpy(high.data() + 2 * n, pOut + w / 2 * n, w / 2 * n);
                    void *pl = low.data() + 2 * n, *ph = high.data() + 2 * n;
                    if (u8Irreversible && u8Path16)
                        _JP2_Wavelet_Synthesis_Horizontal_Fixed(&row, (S16*)pl, (S16*)ph, (S16*)pOut);
                    else if (u8Irreversible)
                        _JP2_Wavelet_Synthesis_Horizontal_Float(&row, (float*)pl, (float*)ph, (float*)pOut);
                    else if (u8Path16)
                        _JP2_Wavelet_Synthesis_Horizontal_Short(&row, (S16*)pl, (S16*)ph, (S16*)pOut);
                    else
                        _JP2_Wavelet_Synthesis_Horizontal_Long(&row, (S32*)pl, (S32*)ph, (S32*)pOut);
                }
                JP2_Wavelet_Synthesis_Vertical(u8Irreversible, u8Path16, rows.data() + 2 * n, u32Stride, w, w, 0);
                benchmark::DoNotOptimize(rows.data());
            }
    state.SetLabel(labelOf(state));
}
BENCHMARK(BM_Wavelet)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Conversion, packing and the write of 2048 x 2048 samples of three
// components, in tile lines of 256.
void BM_Output(benchmark::State& state)
{
    if (!files().error.empty()) {
        state.SkipWithError(files().error.c_str());
        return;
    }
    MEMORY_SOURCE source{&fileOf(state)};
    JP2_Decomp* pHandle = nullptr;
    if (JP2_Decompress_Start(&pHandle, allocPlain, nullptr, freePlain, nullptr, readSource, &source) != 0 ||
        JP2_Partial_Decoding_Valid_Region(pHandle, 0, kSide, 0, kSide) != 0) {
        state.SkipWithError("the decoder refused the file");
        return;
    }
    JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&discardLine);
    JP2_Component* pC = &pHandle->pImage->pTiles[0].pComponents[0];
    pC->s32OutputPath = state.range(1) ? 1 : 0;
    std::vector<U32> line(256, 0);
    for (auto _ : state)
        for (U32 i = 0; i < kSide * kSide * 3 / 256; ++i) {
            pC->u32LinesDone = 0;
            _JP2_Format_Decomp_Single_Line(pHandle, pC, 0, line.data());
        }
    JP2_Decompress_End(pHandle);
    state.SetLabel(labelOf(state));
}
BENCHMARK(BM_Output)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
