// One detailed render of a 1024 x 768 chart image of the dense fixture map
// (T_CHART_eRenderDetailedMap: layer choice, presentation settings, the
// callback chain, the checkpoint between layers) beside the bare layer loop
// of the presentation over the same map context; and the magenta-keyed
// blend of a lake-chart overlay over its base (1024 x 768) beside memcpy of
// the same bytes. Same run each: the render should stay within 1.5 times
// the bare loop, the blend within 4 times memcpy.
#include "chart/t_chart.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_task.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_polyfill.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "graphics/color.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "testing/t_chartgen.h"
#include "testing/t_task_runner.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace vc = vt::chart;

constexpr TASK CHART_TASK = 13;
constexpr S32 SCALE = 18; // the whole 65536 m map across 1024 pixels
// The middle of the 65536 m map on both axes: 65536 / 2 = 32768.
constexpr POINT CENTRE{32768, 32768};
std::string s_root;

// atexit takes a plain function without arguments, so the folder's path has to sit in a file-scope
// string.
void removeRoot(void) { std::filesystem::remove_all(s_root); }

// State shared by the two render benchmarks: a chart image, a view whose graphics context draws
// into that image's pixels, and the chart's resource context. Both draw over the same image and
// map context.
struct Render {
    CHART_IMAGE* p = nullptr;
    NAV_VIEW_INFO nvi{};
    RESOURCECONTEXT2* rc = nullptr;
};

// The static is built on the first call. Both benchmarks call this before their timed loop, so
// writing the chart file and opening the view are never measured.
Render& render()
{
    static Render r = [] {
        opt_nolog = TRUE;
        char folder[] = "/tmp/vondrel-render-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            abort();
        s_root = folder;
        setenv("VONDREL_ROOT", folder, 1);
        atexit(removeRoot);
        const std::string charts = s_root + "/mnt/mmc0/ORVANE/CHARTS/";
        std::filesystem::create_directories(charts);
        vc::DenseChart d;
        d.lines = 400;
        d.areas = 200;
        const std::vector<U8> bytes = vc::buildDenseChart(d);
        FILE* f = fopen((charts + "DENSE.NV2").c_str(), "wb");
        // fclose is tested last because buffered bytes may reach the disk only there; a short file
        // would otherwise go unnoticed.
        if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
            abort();
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueBoolean(FCID("CSD0"), TRUE, P_NORMAL);
        U_CHART_CACHE_vInit();
        gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
        if (plt_InstallPatternsAndBitmaps() != 0x80000000u)
            abort();
        Render out;
        // The lambda fills out by reference, and out is returned straight afterwards, so the task
        // must have finished by then.
        vt::runInTask(CHART_TASK, [&] {
            T_CHART_vReloadCharts(FALSE);
            T_CHART_vInitChartImages();
            out.p = T_CHART_pTakeChartImage();
            NAV_VIEW_INFO& n = out.nvi;
            n.pBitmap = out.p->pBitmap;
            gr_InitGC(&n.GrContext, PIXELDIM{1024, 768}, (VSCREENPTR)out.p->pBitmap->pBuffer);
            gr_ResetRotationContext(&n.RotContext);
            n.CenterOffset = {512, 384};
            n.nChartScale = SCALE;
            // 1 << (32 - 18) is 16384. The map's 65536 m are a sixteenth of 2^20, and 16384 / 16
            // gives the image's 1024 pixels.
            n.nPixelsPerMMM = 1 << (32 - SCALE);
            n.ptCenterMM = n.ptOffsetCenterMM = CENTRE;
            // A failed cache read jumps back here, so the recovery point has to be set before the
            // first call that reads the map.
            if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
                abort();
            T_CHART_vInitializeMapContext(&out.p->MapContext, 1024, 768);
            if (T_CHART_eChooseView(CHART_FILETYPE_NV2, SCALE, &n.ptOffsetCenterMM, &out.p->MapContext,
                                    &n.ptCenterRel, CHART_OVERZOOM_LEVELS, nullptr, nullptr) != 0x80000000u)
                abort();
            // The lookup goes by the chart id in the map header, so it follows the choice of view.
            T_CHART_bGetResourceContext(&out.rc, out.p->MapContext.sMapHeader.iChartDeviceId);
        });
        return out;
    }();
    return r;
}

void BM_DetailedRender(benchmark::State& state)
{
    Render& r = render();
    for (auto _ : state) {
        // 0 is not the success code 0x80000000, so a render that never assigned e would count as
        // failed.
        ERRORCODE e = 0;
        vt::runInTask(CHART_TASK, [&] {
            T_CHART_vSetRenderTarget(r.p, &r.nvi);
            e = T_CHART_eRenderDetailedMap(&r.p->MapContext, r.rc, &r.nvi);
        });
        if (e != 0x80000000u)
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(r.p->pBitmap->pBuffer);
    }
}
BENCHMARK(BM_DetailedRender)->Unit(benchmark::kMillisecond);

// The reference: the presentation's layer loop alone over the same map,
// every layer on, no callbacks and no checkpoint.
void BM_BarePresentationLoop(benchmark::State& state)
{
    Render& r = render();
    static PLTK_WINDOWINFO window;
    static PLT_CONSTDBASE settings;
    static PL_DRAW_FLAGS flags;
    static GL_POLYFILL fill;
    // One bit per pixel in 32-bit words: 1024 / 32 = 32 words a row, times 768 rows = 24576.
    static SINT mask[24576];
    for (auto _ : state) {
        bool ok = true;
        vt::runInTask(CHART_TASK, [&] {
            // Set again in each pass, because a jump target dies with the call of the lambda that
            // set it.
            if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) {
                ok = false;
                return;
            }
            pltr_InitWL(&window, &r.nvi.GrContext, &r.nvi.RotContext, &r.nvi.ptCenterRel, &r.nvi.CenterOffset);
            plt_SetLayerOnOff(&window, &r.p->MapContext, 2, nullptr, nullptr);
            gr_PolyFillInit(&fill, PIXELDIM{1024, 768}, mask);
            fill.inversefillmask = nullptr;
            // The static keeps the previous pass's values; assigning a fresh one clears every
            // field not set below.
            settings = PLT_CONSTDBASE{};
            settings.DepthUnit = PL_METERS;
            settings.ucDepthContour = 255;
            settings.pRotateInfo = &r.nvi.RotContext;
            settings.pPolyFillDescr = &fill;
            settings.LightSectorsOn = PL_TOGGLE_ON;
            settings.PresentationType = PL_TOGGLE_US;
            settings.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
            settings.DispMode = PL_DISPMODE_DAY;
            settings.ChartDetail = PL_DETAILED;
            flags = PL_DRAW_FLAGS{};
            // 1 starts at the first layer and 0 goes on from there. Any status other than success
            // ends the loop.
            for (SINT first = 1;
                 pltr_DrawLayer(&window, &r.p->MapContext, r.rc, &settings, first, &flags) == 0x80000000u; first = 0) {
            }
        });
        if (!ok)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r.p->pBitmap->pBuffer);
    }
}
BENCHMARK(BM_BarePresentationLoop)->Unit(benchmark::kMillisecond);

constexpr size_t PIXELS = 1024 * 768;

struct Layers {
    std::vector<U16> overlay = std::vector<U16>(PIXELS), base = std::vector<U16>(PIXELS), out = std::vector<U16>(PIXELS);
    Layers()
    {
        for (size_t i = 0; i < PIXELS; ++i) {
            // Runs of 7 key pixels in every 35: i = 0 to 6 give the magenta key, 7 to 34 scattered
            // colours. The blend thus meets both cases, with a fifth of the image keyed.
            overlay[i] = (i / 7) % 5 == 0 ? 0xF81F : (U16)(i * 2654435761u >> 16);
            base[i] = (U16)(i * 40503u);
        }
    }
};

void BM_MagentaKeyedBlend(benchmark::State& state)
{
    static Layers l;
    for (auto _ : state) {
        T_CHART_vBlendMagentaKeyed(l.overlay.data(), l.base.data(), l.out.data(), PIXELS, 50);
        benchmark::DoNotOptimize(l.out.data());
    }
    // Counts one image, 786432 * 2 = 1572864 bytes, although the blend reads two. The memcpy
    // benchmark counts the same, so the two rates compare directly.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(PIXELS * 2));
}
BENCHMARK(BM_MagentaKeyedBlend)->Unit(benchmark::kMicrosecond);

void BM_MemcpyImage(benchmark::State& state)
{
    static Layers l;
    for (auto _ : state) {
        std::memcpy(l.out.data(), l.overlay.data(), PIXELS * 2);
        benchmark::DoNotOptimize(l.out.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the repeated
        // copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(PIXELS * 2));
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
