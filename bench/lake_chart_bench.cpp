// The lake chart's 1024 x 768 palette image turned into RGB565 chart-image
// pixels beside memcpy of the 1.5 MB the conversion writes, in the same
// run (the conversion should stay within four times the copy).
#include "chart/u_chart_generic.h"
#include "graphics/g_buffers.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr S32 W = 1024;
constexpr S32 H = 768;
constexpr size_t OUT_BYTES = (size_t)W * H * sizeof(COLOR);

void setBytes(benchmark::State& state) { state.SetBytesProcessed((int64_t)state.iterations() * OUT_BYTES); }

// Argument 0: depth bands as a lake chart shows them (runs of one colour,
// a band every 24 pixels); 1: every pixel another colour than its
// neighbours (the worst case for the table look-ups).
void BM_LakeImage_PaletteToRgb565(benchmark::State& state)
{
    std::vector<U8> image((size_t)W * H);
    for (S32 y = 0; y < H; ++y)
        for (S32 x = 0; x < W; ++x)
            image[(size_t)y * W + x] = state.range(0) == 0 ? (U8)(16 + (x + y) / 24 % 32)
                                                            : (U8)(x * 7 + y * 13 + (x * y >> 3));
    U8 palette[256][3];
    for (int i = 0; i < 256; ++i)
        palette[i][0] = (U8)i, palette[i][1] = (U8)(255 - i), palette[i][2] = (U8)(i * 37);
    // The chart image's pixels: a static block in the unit, plain memory here.
    std::vector<U32> pixels((size_t)W * H / 2);
    BITMAP header = {};
    BITMAP* target = G_BUFFERS_pCreateBitmap(W, H, &header, pixels.data());
    for (auto _ : state) {
        U_CHART_GENERIC_vPaletteToRgb565(image.data(), W, H, palette, target);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_LakeImage_PaletteToRgb565)->Arg(0)->Arg(1);

void BM_LakeImage_memcpy(benchmark::State& state)
{
    std::vector<U8> source(OUT_BYTES, 0x5A), destination(OUT_BYTES);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), OUT_BYTES);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_LakeImage_memcpy);

} // namespace

BENCHMARK_MAIN();
