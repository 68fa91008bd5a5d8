// Contour following on the run lake (tools/run_lake.txt): a pick on its
// 10 feet ring (a 2048 x 2048 render at the pick's resolution with the
// contour walked in both directions) and a 60-point, 8 m track request
// from that pick (a 1024 x 1024 render with the trace, the offset, the
// resampling and a depth per point), each beside the same render without
// a state, in the same run. Each should stay within twice its render.
//
// A render with a state marks the walk in the decoded tiles, so the pick
// and the trace start from an empty tile buffer and leave it empty; the
// renders beside them start from an empty buffer too, as the chart's
// first render after a pick does. Neither draws into an image.
#include "lake_chart/chart.h"
#include "lake_chart/depth_tiles.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/render_image.h"
#include "lake_chart/stevrin_contour.h"

#include "testing/t_lakecard.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// 12 m south of the ring's south side.
constexpr double kPickE = 637578, kPickN = 5615940;

struct Lake {
    std::vector<U8> heap = std::vector<U8>((size_t)16 << 20);
    std::string folder;
    ClInstanceHandle h = nullptr;
    Lake()
    {
        char tmpl[] = "/tmp/lake-contour-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        folder = std::string(tmpl) + "/";
        vt::lake::Card c;
        std::string error;
        if (!vt::lake::parseCard(vt::readFile(vt::sourcePath("tools/run_lake.txt")), &c, &error) ||
            !vt::lake::writeCard(c, folder, &error))
            std::abort();
        ClSetHeap(heap.data(), (U32)heap.size());
        h = ClCreateInstance(folder.c_str());
        if (h == nullptr)
            std::abort();
    }
    ~Lake()
    {
        ClDestroyInstance(h);
        void* p = nullptr;
        ClReleaseHeap(&p);
        std::filesystem::remove_all(folder);
    }
    StevrinState* pick()
    {
        char text[32];
        int depth = 0, azimuth[2], deeper[2], user[2];
        return DORRIMStevrinInit(kPickE, kPickN, 10.0, 60, 8.0, text, &depth, azimuth, deeper, user);
    }
};

// A render without a state, as the pick's or the trace's, from an empty
// tile buffer.
int plainRender(int side, double x, double y, double metresPerPixel)
{
    ClearImageTileBuffer();
    double m = metresPerPixel;
    int status = 0;
    return DorrimToQuellmarImage_internal(nullptr, side, side, (S32)x, (S32)y, &m, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          nullptr, nullptr, nullptr, &status);
}

void BM_ContourPick(benchmark::State& state)
{
    Lake lake;
    for (auto _ : state) {
        StevrinState* s = lake.pick();
        if (s == nullptr) {
            state.SkipWithError("no contour picked");
            break;
        }
        DORRIMStevrinClear(s);
    }
}
BENCHMARK(BM_ContourPick)->Unit(benchmark::kMillisecond);

void BM_PickRenderWithoutState(benchmark::State& state)
{
    Lake lake;
    const double r = StevrinPickResolution();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRender(2048, kPickE, kPickN, r));
}
BENCHMARK(BM_PickRenderWithoutState)->Unit(benchmark::kMillisecond);

void BM_ContourTrack60(benchmark::State& state)
{
    Lake lake;
    StevrinState* p = lake.pick();
    if (p == nullptr) {
        state.SkipWithError("no contour picked");
        return;
    }
    for (auto _ : state) {
        StevrinState* t = DORRIMStevrinRequestTrack(p, 1, 0, 0, 0, 0, 0, 15, 0, 1);
        if (t == nullptr || t->trackCount != 60) {
            state.SkipWithError("no 60-point track");
            DORRIMStevrinClear(t);
            break;
        }
        DORRIMStevrinClear(t);
    }
    DORRIMStevrinClear(p);
}
BENCHMARK(BM_ContourTrack60)->Unit(benchmark::kMillisecond);

void BM_TrackRenderWithoutState(benchmark::State& state)
{
    Lake lake;
    StevrinState* p = lake.pick();
    if (p == nullptr) {
        state.SkipWithError("no contour picked");
        return;
    }
    const DPOINT at = p->startPoint;
    const double m = GridDefs[p->gridLevel].metersPerPixel;
    DORRIMStevrinClear(p);
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRender(1024, at.x, at.y, m));
}
BENCHMARK(BM_TrackRenderWithoutState)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
