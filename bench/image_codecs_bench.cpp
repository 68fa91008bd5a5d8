// The image toolkit's copies and turns beside references in the same run:
// the same-size RGB565 copy beside memcpy of the same bytes (within 1.2x),
// the bilinear 24-bit to RGB565 scale and the nearest turn beside the pixel
// library's bilinear scale and nearest affine transform (within 3x and 2x).
#include "image_codecs/itl_image.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An image over bytes the benchmark owns (the toolkit's own allocation
// comes from the unit's heap, which holds no picture this size).
ItlImage image(std::vector<U8>& bytes, S32 width, S32 height, S32 depth)
{
    bytes.assign((size_t)width * height * depth, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (U8)(i * 7 + i / 4093);
    return ItlImage{bytes.data(), width, height, depth, width * height * depth};
}

void BM_SameSizeCopy(benchmark::State& state)
{
    std::vector<U8> a, b;
    const ItlImage src = image(a, 1280, 1024, 2);
    ItlImage dst = image(b, 1280, 1024, 2);
    for (auto _ : state) {
        itlCopyImage(&src, &dst, nullptr, nullptr, ITL_NEAREST);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_SameSizeCopy);

void BM_Memcpy(benchmark::State& state)
{
    std::vector<U8> a, b;
    image(a, 1280, 1024, 2);
    image(b, 1280, 1024, 2);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_Memcpy);

void BM_BilinearScale(benchmark::State& state)
{
    itlInit();
    std::vector<U8> a, b;
    const ItlImage src = image(a, 1280, 1280, 3);
    ItlImage dst = image(b, 1024, 768, 2);
    for (auto _ : state) {
        itlCopyImage(&src, &dst, nullptr, nullptr, ITL_BILINEAR);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BilinearScale);

void BM_PixmanBilinearScale(benchmark::State& state)
{
    std::vector<U8> a, b;
    image(a, 1280, 1280, 3);
    image(b, 1024, 768, 2);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_b8g8r8, 1280, 1280, reinterpret_cast<uint32_t*>(a.data()), 1280 * 3);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_r5g6b5, 1024, 768, reinterpret_cast<uint32_t*>(b.data()), 1024 * 2);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1280.0 / 1024.0), pixman_double_to_fixed(1280.0 / 768.0));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 1024, 768);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanBilinearScale);

constexpr float ANGLE = 37.0f;

void BM_NearestTurn(benchmark::State& state)
{
    std::vector<U8> a, b;
    const ItlImage src = image(a, 1024, 768, 2);
    ItlImage dst = image(b, 1024, 768, 2);
    for (auto _ : state) {
        itlRotateImage(&src, &dst, 512, 384, 512, 384, ANGLE, ITL_NEAREST);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NearestTurn);

void BM_PixmanNearestTransform(benchmark::State& state)
{
    std::vector<U8> a, b;
    image(a, 1024, 768, 2);
    image(b, 1024, 768, 2);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_r5g6b5, 1024, 768, reinterpret_cast<uint32_t*>(a.data()), 1024 * 2);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_r5g6b5, 1024, 768, reinterpret_cast<uint32_t*>(b.data()), 1024 * 2);
    // Destination to source: about the centre, turned by the angle.
    pixman_f_transform_t f;
    pixman_f_transform_init_translate(&f, -512.0, -384.0);
    const double r = ANGLE * M_PI / 180.0;
    pixman_f_transform_rotate(&f, nullptr, std::cos(r), std::sin(r));
    pixman_f_transform_translate(&f, nullptr, 512.0, 384.0);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 1024, 768);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanNearestTransform);

} // namespace

BENCHMARK_MAIN();
