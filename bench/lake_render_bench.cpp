// An 800 x 600 lake-chart view of the run lake (tools/run_lake.txt) at 2 m
// a pixel: warm (the view panned by 50 pixels between renders, tiles and
// fonts in memory) and cold (a fresh instance each time), beside the chart
// raster graphics' polygon fill of the same depth-band polygons into an
// 800 x 600 picture, in the same run. The warm render should stay within
// ten times the fill.
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_polyfill.h"
#include "chart_sdk/graphics/u_poly.h"
#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_render.h"

#include "testing/t_lakecard.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr double kLatitude = 50.680929, kLongitude = -1.052964; // grid 637552 E, 5616152 N (zone 30)
constexpr double kCentreE = 637552, kCentreN = 5616152;
constexpr double kMetresPerPixel = 2.0;

const vt::lake::Card& card()
{
    static const vt::lake::Card c = [] {
        vt::lake::Card k;
        std::string error;
        if (!vt::lake::parseCard(vt::readFile(vt::sourcePath("tools/run_lake.txt")), &k, &error))
            std::abort();
        return k;
    }();
    return c;
}

// The card written once into a temporary folder (with its separator),
// removed at exit.
struct CardFolder {
    std::string path;
    CardFolder()
    {
        char tmpl[] = "/tmp/lake-render-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        path = std::string(tmpl) + "/";
        std::string error;
        if (!vt::lake::writeCard(card(), path, &error))
            std::abort();
    }
    ~CardFolder() { std::filesystem::remove_all(path); }
};

const std::string& cardFolder()
{
    static const CardFolder folder;
    return folder.path;
}

struct Lake {
    std::vector<U8> heap = std::vector<U8>((size_t)7 * 1024 * 768);
    std::vector<U8> view = std::vector<U8>((size_t)kWidth * kHeight);
    ClInstanceHandle h = nullptr;
    Lake()
    {
        ClSetHeap(heap.data(), (U32)heap.size());
        open();
    }
    ~Lake()
    {
        if (h != nullptr)
            ClDestroyInstance(h);
        void* p = nullptr;
        ClReleaseHeap(&p);
    }
    void open()
    {
        h = ClCreateInstance(cardFolder().c_str());
        if (h == nullptr)
            std::abort();
    }
    ClError render(double dPixelsEast)
    {
        ClRenderChartParams p = {};
        p.dblLatitude = kLatitude;
        p.dblLongitude = kLongitude + dPixelsEast * kMetresPerPixel / (111320.0 * std::cos(kLatitude * M_PI / 180));
        p.dblScale = kMetresPerPixel;
        p.bIsNorthUp = 1;
        p.iWantDepthColors = 4;
        p.iWantContourLines = 1;
        ClBitmap b = {kWidth, kHeight, view.data()};
        return ClRenderChart(h, &p, &b, nullptr, nullptr);
    }
};

void BM_LakeViewWarmAfterPan(benchmark::State& state)
{
    Lake lake;
    if (lake.render(0) != clError_Success)
        state.SkipWithError("the lake did not render");
    int i = 0;
    for (auto _ : state) {
        const ClError e = lake.render(++i % 2 == 0 ? 0 : 50);
        benchmark::DoNotOptimize(e);
    }
    benchmark::DoNotOptimize(lake.view.data());
}
BENCHMARK(BM_LakeViewWarmAfterPan)->Unit(benchmark::kMillisecond);

void BM_LakeViewCold(benchmark::State& state)
{
    Lake lake;
    for (auto _ : state) {
        state.PauseTiming();
        ClDestroyInstance(lake.h);
        lake.open();
        state.ResumeTiming();
        const ClError e = lake.render(0);
        benchmark::DoNotOptimize(e);
    }
    benchmark::DoNotOptimize(lake.view.data());
}
BENCHMARK(BM_LakeViewCold)->Unit(benchmark::kMillisecond);

// Reference: the card's depth bands as view pixels, filled.
void BM_PolyFillOfTheDepthBands(benchmark::State& state)
{
    std::vector<std::vector<SINT>> bands;
    for (const vt::lake::DepthShape& s : card().shapes) {
        if (s.kind != vt::lake::DepthShape::Band)
            continue;
        std::vector<SINT> xy;
        for (const auto& p : s.points) {
            xy.push_back((SINT)std::lround(kWidth / 2 + (p[0] - kCentreE) / kMetresPerPixel));
            xy.push_back((SINT)std::lround(kHeight / 2 - (p[1] - kCentreN) / kMetresPerPixel));
        }
        xy.push_back(xy[0]); // closed
        xy.push_back(xy[1]);
        bands.push_back(std::move(xy));
    }
    std::vector<U32> words((size_t)kWidth / 2 * kHeight);
    GR_CONTEXT gc{};
    gr_InitGC(&gc, PIXELDIM{kWidth, kHeight}, reinterpret_cast<VSCREENPTR>(words.data()));
    auto pf = std::make_unique<GL_POLYFILL>();
    std::vector<U32> mask((size_t)kWidth / 32 * kHeight);
    gr_PolyFillInit(pf.get(), PIXELDIM{kWidth, kHeight}, reinterpret_cast<VSCREENPTR>(mask.data()));
    U32 colour = 0x001F;
    for (auto _ : state) {
        for (const std::vector<SINT>& xy : bands) {
            gr_PolyFillStart(pf.get(), nullptr, 1);
            U_POLY_eClipSegment(pf.get(), xy.data(), (SINT)(xy.size() / 2));
            gr_PolyFillProcess(pf.get(), nullptr);
            gr_PolyFillDraw(pf.get(), &gc, GR_DIRECT_COLOUR | colour, nullptr);
            colour ^= 0x0400;
        }
    }
    benchmark::DoNotOptimize(words.data());
}
BENCHMARK(BM_PolyFillOfTheDepthBands)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
