// View choice over a full chart set, and a whole fast map, each beside a
// reference in the same run.
//
// Choice: T_CHART_eChooseView over 472 charts of 50 maps each (the chart
// tables filled by the chart sources' own set-up from card files), beside
// a plain loop over the same map boxes that only tests whether each holds
// the centre with the pane's margins. It should stay within 3 times the
// loop: the rest is the set-up of the chosen map's zoom and view.
//
// Fast map: the dense fixture map with land lines, sketched whole by
// T_CHART_eRenderFastMap (layers, features and vectors read through the
// chart block cache, each point turned and clipped), beside drawing the same
// lines, decoded beforehand, with gr_DrawAbsLine. It was asked to stay
// within 2 times the lines alone; it takes about ten times, and a third
// figure, the same lines read through the cache and drawn every time, takes
// as long as the fast map: the reads through the chart block cache (a lock
// of its kernel mutex per byte) are what costs, not the sketch.
#include "chart/t_chart.h"
#include "chart/t_chart_fastmap.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2mpdir.h"
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "testing/t_chartgen.h"
#include "testing/t_task_runner.h"

#include <benchmark/benchmark.h>

#include <csetjmp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace vc = vt::chart;

constexpr TASK CHART_TASK = 13;
constexpr int CHARTS = 472, MAPS = 50;
constexpr int W = 800, H = 600;
const U16 kPalette[48] = {0x0000, 0xFFFF};

std::string s_root;

void removeRoot(void) { std::filesystem::remove_all(s_root); }

void writeFile(const std::string& unitPath, const std::vector<U8>& bytes)
{
    const std::string host = s_root + unitPath;
    std::filesystem::create_directories(host.substr(0, host.rfind('/')));
    FILE* f = fopen(host.c_str(), "wb");
    if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
        abort();
}

// Map m of chart c (1 and up): boxes of 2^14 .. 2^20 metres tiled along the equator,
// so that a centre lies in a few maps of several charts.
vc::MapHeader mapOf(int c, int m)
{
    vc::MapHeader h;
    const S32 side = 1 << (14 + (m % 7));
    const S32 x = (S32)((c * 37 + m * 11) % 200) * 4000 - 400000;
    const S32 y = (S32)((c * 13 + m * 7) % 100) * 4000 - 200000;
    h.code = (U16)(m + 1);
    h.left = x - side / 2;
    h.right = x + side / 2;
    h.bottom = y - side / 2;
    h.top = y + side / 2;
    return h;
}

// Once per run: a root of its own, the chart files on the two cards and
// the dense map, the chart sources set up by the chart task.
void setUp()
{
    static bool done = [] {
        opt_nolog = TRUE;
        char folder[] = "/tmp/vondrel-chart-view-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            abort();
        s_root = folder;
        setenv("VONDREL_ROOT", folder, 1);
        atexit(removeRoot);
        // Chart 0 is the dense map with land lines, for the fast map.
        vc::DenseChart dense;
        dense.lineCode = 61;
        dense.lines = 400;
        writeFile("/mnt/mmc0/ORVANE/CHARTS/C000.NV2", vc::buildDenseChart(dense));
        for (int c = 1; c < CHARTS; ++c) {
            vc::ChartLayout l;
            for (int m = 0; m < MAPS; ++m)
                l.maps.push_back(mapOf(c, m));
            char name[64];
            snprintf(name, sizeof name, "/mnt/mmc%d/ORVANE/CHARTS/C%03d.NV2", c % 2, c);
            writeFile(name, vc::buildChart(l));
        }
        H_DATABASE_vInit();
        U_CHART_CACHE_vInit();
        H_DATABASE_bUpdateValueBoolean(FCID("CSD0"), TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("CSD1"), TRUE, P_NORMAL);
        vt::runInTask(CHART_TASK, [] { T_CHART_vReloadCharts(FALSE); });
        if (T_CHART_s32NumCharts() != CHARTS)
            abort();
        T_CHART_vInitChartImages();
        gr_SetColorPalette(kPalette);
        return true;
    }();
    (void)done;
}

const POINT kCentre = {12000, 8000};

void BM_ChooseView(benchmark::State& state)
{
    setUp();
    vt::runInTask(CHART_TASK, [&] {
        MAPCONTEXT2 m;
        for (auto _ : state) {
            T_CHART_vInitializeMapContext(&m, 1024, 768);
            S32 suitability = 0;
            BOOLEAN covered = FALSE;
            POINT rel;
            benchmark::DoNotOptimize(T_CHART_eChooseView(CHART_FILETYPE_NV2, 16, &kCentre, &m, &rel,
                                                         CHART_OVERZOOM_LEVELS, &suitability, &covered));
            benchmark::DoNotOptimize(m);
        }
    });
}
BENCHMARK(BM_ChooseView);

// The reference: every map box of the same tables, tested for the centre
// and the pane's margins.
void BM_ChooseViewReference(benchmark::State& state)
{
    setUp();
    const S32 border = T_CHART_nBorderPixelsLeft();
    for (auto _ : state) {
        int covering = 0;
        for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
            MAPDIRECTORY2* d = nullptr;
            if (!T_CHART_bGetMapDirectory(&d, i))
                continue;
            for (S32 j = 0; j < d->iNumOfMaps; ++j) {
                const MAPHEADER2& h = d->sMapHeader[j];
                const S64 margin = ((S64)h.slRightInMercatorMeters - h.slLeftInMercatorMeters) * border /
                                   (h.slResolutionX > 0 ? h.slResolutionX : 1);
                covering += kCentre.x - h.slLeftInMercatorMeters >= margin &&
                            h.slRightInMercatorMeters - kCentre.x >= margin &&
                            kCentre.y - h.slBottomInMercatorMeters >= margin &&
                            h.slTopInMercatorMeters - kCentre.y >= margin;
            }
        }
        benchmark::DoNotOptimize(covering);
    }
}
BENCHMARK(BM_ChooseViewReference);

// ---- Fast map ----

struct Pane {
    std::vector<U32> pixels = std::vector<U32>((size_t)W / 2 * H);
    BITMAP bmp{};
    NAV_VIEW_INFO nvi{};
    MAPCONTEXT2 map{};
};

constexpr S32 FAST_SCALE = 19; // the whole dense map in the pane

// A pane over the dense map (chart 0 of the set), its map context set up
// for the pane's centre as the view's choice would.
Pane& densePane()
{
    static Pane* p = [] {
        setUp();
        auto* pane = new Pane;
        pane->bmp.pixels_wide = pane->bmp.pixels_wide_full_screen = W;
        pane->bmp.pixels_high = pane->bmp.pixels_high_full_screen = H;
        pane->bmp.pBuffer = pane->pixels.data();
        NAV_VIEW_INFO& n = pane->nvi;
        n.pBitmap = &pane->bmp;
        gr_InitGC(&n.GrContext, PIXELDIM{W, H}, (VSCREENPTR)pane->pixels.data());
        gr_ResetRotationContext(&n.RotContext);
        n.CenterOffset = {W / 2, H / 2};
        n.nWindowWidth = W;
        n.nWindowHeight = H;
        n.nChartScale = FAST_SCALE;
        n.nPixelsPerMMM = 1 << (32 - FAST_SCALE);
        n.ptCenterMM = n.ptOffsetCenterMM = {32768, 32768};
        S32 entry = -1;
        for (S32 i = 0; i < T_CHART_s32NumCharts() && entry < 0; ++i) {
            char name[U_CHART_CACHE_NAME_SIZE] = {};
            if (U_CHART_CACHE_bGetChartFilename(T_CHART_s32EntryChartId(i), name) &&
                std::string(name) == "C000.NV2")
                entry = i;
        }
        MAPDIRECTORY2* d = nullptr;
        if (!T_CHART_bGetMapDirectory(&d, entry))
            abort();
        vt::runInTask(CHART_TASK, [&] {
            if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
                abort();
            T_CHART_vInitializeMapContext(&pane->map, W, H);
            if (T_CHART_eSetUpMapView(&pane->map, &d->sMapHeader[0], T_CHART_s32BestChartScale(entry, 0),
                                      FAST_SCALE, &n.ptCenterMM, &n.ptCenterRel) != CH2_OK)
                abort();
        });
        return pane;
    }();
    return *p;
}

void BM_FastMap(benchmark::State& state)
{
    Pane& p = densePane();
    vt::runInTask(CHART_TASK, [&] {
        for (auto _ : state) {
            const ERRORCODE e = T_CHART_eRenderFastMap(&p.map, &p.nvi, FALSE);
            if (e != CH2_OK) {
                state.SkipWithError("the fast map stopped");
                break;
            }
            benchmark::DoNotOptimize(p.pixels.data());
        }
    });
}
BENCHMARK(BM_FastMap);

// The land lines of the pane's map decoded by the engine through the
// cache and turned into the pane's pixels (no rotation in these panes).
std::vector<std::vector<POINT>> decodeLines(Pane& p)
{
    std::vector<std::vector<POINT>> lines;
    LAYERCONTEXT2 layer{};
    FEATURECONTEXT2 feature{};
    VECTORCONTEXT2 vector{};
    MAPDATA2 buf;
    for (ERRORCODE e = ch2_GetLayer(&p.map, &layer, 1); e == CH2_OK; e = ch2_GetLayer(&p.map, &layer, 0)) {
        if (layer.sLayerInformation.ucLayerCode != 61)
            continue;
        while (ch2_GetFeature(&p.map, &layer, &feature, 1) == CH2_OK) {
            do {
                const bool goesOn = layer.usCurrentState == LAYERSTATE_BUFFER_FULL2;
                ch2_GetVector(&p.map, &layer, &feature, &vector, &buf);
                if (!goesOn || lines.empty())
                    lines.emplace_back();
                for (SINT k = 0; k + 1 < buf.iCount; k += 2)
                    lines.back().push_back({buf.iBuf[k] - p.nvi.ptCenterRel.x + W / 2,
                                            buf.iBuf[k + 1] - p.nvi.ptCenterRel.y + H / 2});
            } while (layer.usCurrentState != LAYERSTATE_ENDOF_RECORD2 &&
                     layer.usCurrentState != LAYERSTATE_ENDOF_LAYER2);
        }
    }
    return lines;
}

void drawLines(GR_CONTEXT* gc, const std::vector<std::vector<POINT>>& lines)
{
    gr_SetColor(gc, 0);
    for (const std::vector<POINT>& l : lines) {
        if (l.empty())
            continue;
        gr_SetAbsPenPos(gc, l[0].x, l[0].y);
        for (size_t k = 1; k < l.size(); ++k)
            gr_DrawAbsLine(gc, l[k].x, l[k].y);
    }
}

// The reference: the same lines, decoded once beforehand, drawn with
// gr_DrawAbsLine.
void BM_FastMapReference(benchmark::State& state)
{
    Pane& p = densePane();
    std::vector<std::vector<POINT>> lines;
    vt::runInTask(CHART_TASK, [&] {
        if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
            abort();
        lines = decodeLines(p);
    });
    for (auto _ : state) {
        drawLines(&p.nvi.GrContext, lines);
        benchmark::DoNotOptimize(p.pixels.data());
    }
    state.counters["lines"] = (double)lines.size();
}
BENCHMARK(BM_FastMapReference);

// For the reading: the lines decoded through the cache every time, then
// drawn. What the fast map adds to a plain read and draw is the difference
// between BM_FastMap and this.
void BM_FastMapReadAndDraw(benchmark::State& state)
{
    Pane& p = densePane();
    vt::runInTask(CHART_TASK, [&] {
        if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
            abort();
        for (auto _ : state) {
            drawLines(&p.nvi.GrContext, decodeLines(p));
            benchmark::DoNotOptimize(p.pixels.data());
        }
    });
}
BENCHMARK(BM_FastMapReadAndDraw);

} // namespace

BENCHMARK_MAIN();
