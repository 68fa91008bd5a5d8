// One full 800 x 600 chart frame of a dense fixture map drawn by the
// presentation's layer loop (features, attributes and vectors read through
// the chart block cache, styles decided, chunks filled and stroked), beside
// the chart raster graphics drawing the same geometry decoded beforehand:
// the same polygon fills and polylines in the same colours, nothing read.
// The frame is the dense map's line and area layers; both run in the chart
// task, whose recovery point the cache needs. A third figure runs the layer
// loop over the same bytes in memory (the test readers, no cache): the
// difference is what the cache's reads cost.
//
// A frame of the layer loop should take at most three times the reference.
#include "chart/u_chart_cache.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2mpviw.h"
#include "chart_sdk/engine/ch2mpzom.h"
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/u_poly.h"
#include "chart_sdk/presentation/pl_area.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "chart_sdk/presentation/pl_line.h"
#include "chart_sdk/presentation/pl_util.h"
#include "kernel/lm_log.h"
#include "chart_sdk/engine/ch2read.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"
#include "testing/t_task_runner.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace vc = vt::chart;

constexpr TASK CHART_TASK = 13;
constexpr int W = 800, H = 600;
constexpr SINT SCALE = 6; // 800 x 64 stored units across: most of the map
const char* const kUnitPath = "/mnt/mmc0/ORVANE/CHARTS/BENCH.NV2";
const U16 kPalette[48] = {0x0000, 0xFFFF, 0x8E6C, 0xF6B2, 0xFC60, 0x07E0, 0x6D9F, 0xA514,
                          0x8410, 0xF81F, 0x841F, 0xC618, 0x04DF, 0xB81F, 0xAEDF, 0xFFFF};

struct Frame {
    std::vector<U32> pixels = std::vector<U32>((size_t)W / 2 * H);
    std::vector<U32> mask = std::vector<U32>((size_t)(W + 31) / 32 * H);
    std::unique_ptr<GL_POLYFILL> fill = std::make_unique<GL_POLYFILL>();
    GR_CONTEXT gc{};
    Frame()
    {
        gr_InitGC(&gc, PIXELDIM{W, H}, reinterpret_cast<VSCREENPTR>(pixels.data()));
        fill->inversefillmask = nullptr;
        gr_PolyFillInit(fill.get(), PIXELDIM{W, H}, reinterpret_cast<VSCREENPTR>(mask.data()));
    }
};

// The dense map in a chart file under a unit root of its own, opened in the
// cache.
struct Chart {
    SINT id = -1;
    SINT memoryId = -1; // the same bytes for the memory readers
    U32 firstLayer = 0;
};

const CH2_READERS kCacheReaders = {U_CHART_CACHE_s32ReadByte, U_CHART_CACHE_s32ReadWord, U_CHART_CACHE_u32ReadLong,
                                   U_CHART_CACHE_vReadBlock, U_CHART_CACHE_pu8Peek};

std::string s_root;

void removeRoot(void)
{
    unlink((s_root + kUnitPath).c_str());
    for (const char* d : {"/mnt/mmc0/ORVANE/CHARTS", "/mnt/mmc0/ORVANE", "/mnt/mmc0", "/mnt", ""})
        rmdir((s_root + d).c_str());
}

const Chart& chart()
{
    static Chart c = [] {
        opt_nolog = TRUE;
        char folder[] = "/tmp/vondrel-chart-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            abort();
        setenv("VONDREL_ROOT", folder, 1);
        const std::string root = folder;
        s_root = root;
        atexit(removeRoot);
        for (const char* d : {"/mnt", "/mnt/mmc0", "/mnt/mmc0/ORVANE", "/mnt/mmc0/ORVANE/CHARTS"})
            mkdir((root + d).c_str(), 0777);
        vc::DenseChart d;
        d.lines = 400;
        d.areas = 200;
        const std::vector<U8> bytes = vc::buildDenseChart(d);
        FILE* f = fopen((root + kUnitPath).c_str(), "wb");
        if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
            abort();
        U_CHART_CACHE_vInit();
        gr_SetColorPalette(kPalette);
        if (plt_InstallPatternsAndBitmaps() != PL_OK)
            abort();
        Chart out;
        out.id = (SINT)U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, kUnitPath, CHART_FILETYPE_NV2);
        vc::clearImages();
        out.memoryId = vc::addImage(bytes);
        // The map header is the third record; its last field starts the chain.
        U32 at = 0;
        for (int r = 0; r < 2; ++r)
            at += 4 + (U32)(bytes[at + 2] | bytes[at + 3] << 8);
        const U32 last = at + 4 + vc::kMapHeaderBytes - 4;
        out.firstLayer = (U32)bytes[last] | (U32)bytes[last + 1] << 8 | (U32)bytes[last + 2] << 16 |
                         (U32)bytes[last + 3] << 24;
        return out;
    }();
    return c;
}

// The map of the dense chart (65536 m square, one stored unit per metre)
// viewed at chart scale SCALE from the stored origin.
MAPCONTEXT2 mapView(bool memory = false)
{
    const Chart& c = chart();
    const SINT id = memory ? c.memoryId : c.id;
    MAPCONTEXT2 m{};
    MAPHEADER2& h = m.sMapHeader;
    h.iChartDeviceId = id;
    h.slRightInMercatorMeters = 65536;
    h.slTopInMercatorMeters = 65536;
    h.slResolutionX = 1 << 30;
    h.slResolutionY = 1 << 30;
    h.iMaxScale = 30;
    h.fMinField = 1000.0;
    h.sEnvLim = {6, 14};
    h.ulAddrOfTheFirstMapLayerRec = c.firstLayer;
    m.sRecordContext.sChartContext.ChartId = id;
    (void)ch2_CalcMapZoom(&m, 14 + SCALE, W, H);
    const POINT centre = {m.sMapZoom.slGCSizeX / 2 + (2000 << 14), m.sMapZoom.slGCSizeY / 2 + (2000 << 14)};
    BOOL centred = FALSE;
    (void)ch2_CalcMapView(&m, &centre, 0, &centred);
    ch2_CalcChartView(&m);
    m.sChartView.iZoomLevel = 5;
    m.sVideoSize = {W, H};
    (void)ch2_SetAllLayersOn(&m);
    (void)ch2_SetLayerOff(&m, 140);
    return m;
}

// One frame through the layer loop: false when a read failed.
bool presentFrame(Frame& f, MAPCONTEXT2* m)
{
    static GP_ROTCONTEXT rot;
    static POINT centre;
    static PLTK_WINDOWINFO window;
    static PLT_CONSTDBASE settings;
    static PL_DRAW_FLAGS flags;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    gr_ResetRotationContext(&rot);
    centre = {W / 2, H / 2};
    pltr_InitWL(&window, &f.gc, &rot, &centre, &centre);
    for (BOOL& g : window.pltGroupOn)
        g = TRUE;
    settings = PLT_CONSTDBASE{};
    settings.DepthUnit = PL_METERS;
    settings.ucDepthContour = 255;
    settings.pRotateInfo = &rot;
    settings.pPolyFillDescr = f.fill.get();
    settings.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
    settings.DispMode = PL_DISPMODE_DAY;
    settings.ChartDetail = PL_DETAILED;
    flags = PL_DRAW_FLAGS{};
    for (SINT first = 1; pltr_DrawLayer(&window, m, nullptr, &settings, first, &flags) == PL_OK; first = 0) {
    }
    return true;
}

// The geometry of the frame, decoded once: per feature its chunks and the
// colour the presentation gives it.
struct Shape {
    bool area;
    WL_COLOR colour;
    std::vector<std::vector<SINT>> chunks; // x, y pairs
};

std::vector<Shape> decodeFrame()
{
    std::vector<Shape> shapes;
    static MAPCONTEXT2 m;
    static LAYERCONTEXT2 l;
    static FEATURECONTEXT2 f;
    static VECTORCONTEXT2 v;
    static MAPDATA2 buf;
    m = mapView();
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        abort();
    for (SINT first = 1; ch2_GetLayer(&m, &l, first) == CH2_OK; first = 0) {
        const UCHAR code = l.sLayerInformation.ucLayerCode;
        if (!ch2_IsLayerOn(&m, code) || (code & 3) == 0)
            continue;
        const bool area = (code & 3) == 2;
        while (ch2_GetFeature(&m, &l, &f, CH2_FILTER_VIEW | CH2_FILTER_ZOOM) == CH2_OK) {
            Shape s{area, area ? plt_GetAreaLayerColor(code) : 12, {}};
            v = VECTORCONTEXT2{};
            l.usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
            do {
                (void)ch2_GetVector(&m, &l, &f, &v, &buf);
                s.chunks.emplace_back(buf.iBuf, buf.iBuf + buf.iCount);
            } while (l.usCurrentState != LAYERSTATE_ENDOF_RECORD2);
            l.usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
            shapes.push_back(std::move(s));
        }
    }
    return shapes;
}

void referenceFrame(Frame& fr, const std::vector<Shape>& shapes)
{
    GR_CONTEXT* gc = &fr.gc;
    for (const Shape& s : shapes) {
        if (s.area) {
            gr_PolyFillStart(fr.fill.get(), nullptr, 1);
            for (const auto& c : s.chunks)
                if (c.size() >= 4)
                    U_POLY_eClipSegment(fr.fill.get(), c.data(), (SINT)c.size() / 2);
            gr_PolyFillProcess(fr.fill.get(), nullptr);
            gr_PolyFillDraw(fr.fill.get(), gc, s.colour, nullptr);
            gr_PolyFillAddToInverseMask(fr.fill.get());
        } else {
            gr_SetColor(gc, s.colour);
            for (const auto& c : s.chunks)
                for (size_t i = 0; i + 3 < c.size(); i += 2) {
                    gr_SetAbsPenPos(gc, c[i], c[i + 1]);
                    gr_DrawAbsLine(gc, c[i + 2], c[i + 3]);
                }
        }
    }
}

void BM_LayerLoopFrame(benchmark::State& state)
{
    vt::runInTask(CHART_TASK, [&state] {
        Frame fr;
        static MAPCONTEXT2 m;
        for (auto _ : state) {
            m = mapView();
            if (!presentFrame(fr, &m))
                abort();
            benchmark::DoNotOptimize(fr.pixels.data());
        }
    });
}

void BM_LayerLoopFrameFromMemory(benchmark::State& state)
{
    vt::runInTask(CHART_TASK, [&state] {
        Frame fr;
        static MAPCONTEXT2 m;
        (void)chart();
        vc::installMemoryReaders();
        for (auto _ : state) {
            m = mapView(true);
            bool ok = false;
            auto run = [&] { ok = presentFrame(fr, &m); };
            if (!vc::completes(run) || !ok)
                abort();
            benchmark::DoNotOptimize(fr.pixels.data());
        }
        ch2_vInstallReaders(&kCacheReaders);
    });
}

void BM_ReferenceFrame(benchmark::State& state)
{
    vt::runInTask(CHART_TASK, [&state] {
        Frame fr;
        const std::vector<Shape> shapes = decodeFrame();
        for (auto _ : state) {
            referenceFrame(fr, shapes);
            benchmark::DoNotOptimize(fr.pixels.data());
        }
    });
}

BENCHMARK(BM_LayerLoopFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerLoopFrameFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
