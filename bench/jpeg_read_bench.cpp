// A 1280 x 1280 JPEG photo read by the image toolkit into an RGB565 image
// (header, file read, decode and the packing of each row into RGB565),
// beside libjpeg alone decoding the same file with the same settings into
// RGB rows: the toolkit's share must stay within 1.15x of the decode. Run
// with --benchmark_repetitions and --benchmark_enable_random_interleaving
// on a busy host, so that both see the same load.
#include "image_codecs/iit_toolkit.h"
#include "image_codecs/tpg_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr S32 SIDE = 1280;

// A photo-like picture (gradients, texture, edges), written once.
char s_acPhoto[64]; // removed when the program ends

const std::string& photoPath()
{
    static const std::string path = [] {
        std::vector<U8> rgb((size_t)SIDE * SIDE * 3);
        for (S32 y = 0; y < SIDE; ++y)
            for (S32 x = 0; x < SIDE; ++x) {
                U8* p = &rgb[((size_t)y * SIDE + x) * 3];
                p[0] = (U8)(x / 5 + ((x * 7 + y * 13) & 15));
                p[1] = (U8)(y / 5 + ((x ^ y) & 31));
                p[2] = (U8)(((x / 40 + y / 40) & 1) ? 200 : 60);
            }
        const std::vector<U8> jpeg = TPG_WRITER_vJpeg(rgb.data(), SIDE, SIDE, 3, 85);
        std::string p = "/tmp/jpeg_read_bench_" + std::to_string(getpid()) + ".jpg";
        FILE* f = fopen(p.c_str(), "wb");
        fwrite(jpeg.data(), 1, jpeg.size(), f);
        fclose(f);
        snprintf(s_acPhoto, sizeof s_acPhoto, "%s", p.c_str());
        atexit([] { unlink(s_acPhoto); });
        return p;
    }();
    return path;
}

void BM_ToolkitJpegTo565(benchmark::State& state)
{
    std::vector<U8> load((size_t)SIDE * SIDE * 3);
    std::vector<U16> out((size_t)SIDE * SIDE);
    iitInitToolkit(load.data(), (U32)load.size(), 0, nullptr, nullptr, nullptr);
    ItlImage image = {out.data(), SIDE, SIDE, 2, SIDE * SIDE * 2};
    const ItlRect r = {0, 0, SIDE, SIDE};
    for (auto _ : state) {
        if (iitReadImage(photoPath().c_str(), &image, &r, &r) != IIT_OK)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(out.data());
    }
    iitShutdown();
}
BENCHMARK(BM_ToolkitJpegTo565)->Unit(benchmark::kMillisecond);

void BM_LibjpegDecodeOnly(benchmark::State& state)
{
    std::vector<U8> rgb((size_t)SIDE * SIDE * 3);
    for (auto _ : state) {
        FILE* f = fopen(photoPath().c_str(), "rb");
        struct jpeg_decompress_struct cinfo;
        struct jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = TRUE;
        cinfo.do_block_smoothing = TRUE;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rgb.data() + (size_t)cinfo.output_scanline * SIDE * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        fclose(f);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_LibjpegDecodeOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
