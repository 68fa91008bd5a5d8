// Drawing each engine and gauge page with every slot holding a value,
// beside memcpy of one 800 x 600 frame (960,000 bytes) in the same run. The
// steady state copies the saved static picture and draws dials, bars,
// pointers and readouts over it; "redraw" draws the static picture first,
// as the frame after a page change or a unit change does.
#include "gauges/nmea2kdata.h"
#include "gauges/pages.h"

#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t FRAME_BYTES = 800 * 600 * 2;

// The stores, the font and the data table once, with a value for every
// item the pages show from one gateway device per kind.
class World {
public:
    World()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vondrel-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            return;
        root_ = tmpl;
        setenv("VONDREL_ROOT", root_.c_str(), 1);
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        NMEA2kSource_bInit();
        CNMEA2kData::pGetInstance()->vInitiaze();
        ok_ = G_TRUETYPE_bInit() == TRUE;
        for (U32 id = 1; id < DI_MAX; ++id) {
            char source[NMEA2K_SOURCE_TEXT] = {};
            snprintf(source, sizeof source, "1,2,3\nDevice %u\nSN%u", id % 7, id % 7);
            U32 u32Index = 0;
            U8 u8Instance = 0;
            NMEA2kSource_bSaveSource(id, source, &u32Index, &u8Instance);
            DB_DATA_TYPE v{};
            v.fVal = id == DI_ENGINE0_RPM || id == DI_ENGINE1_RPM ? 3500.0f : 0.5f + (float)(id % 40);
            NMEA2kSource_bUpdateData(u32Index, u8Instance, id, D_FLOAT, v);
        }
        NMEA2kSource_bDataRefresh(H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
        frame_ = G_BUFFERS_pCreateFullScreenBitmap();
        ok_ = ok_ && frame_ != nullptr && frame_->pBuffer != nullptr;
    }
    ~World()
    {
        if (frame_ != nullptr)
            G_BUFFERS_vFreeFullScreenBitmap(frame_);
        if (!root_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(root_, ec);
        }
    }
    bool ok() const { return ok_; }
    BITMAP* frame() const { return frame_; }

private:
    std::string root_;
    BITMAP* frame_ = nullptr;
    bool ok_ = false;
};

World& world()
{
    static World w;
    return w;
}

template <class Page> Page* page()
{
    static Page* p = [] {
        Page* made = new Page();
        // Items of every kind the pages show: numbers, times, a position.
        for (U32 i = 0; i < 16; ++i) {
            static const DATA_ID ids[16] = {DI_DEPTH, DI_SPEED_OVER_GROUND_GPS_SPEED, DI_SPEED_THROUGH_WATER,
                                            DI_SEA_TEMPERATURE, DI_TRUE_WIND_SPEED, DI_APPARENT_WIND_SPEED,
                                            DI_COURSE_OVER_GROUND_TRUE, DI_HEADING_TRUE, DI_DEPTH,
                                            DI_CURRENT_LOCAL_TIME, DI_POSITION_1, DI_PITCH, DI_ROLL,
                                            DI_AIR_TEMPERATURE_OUTSIDE, DI_BAROMETRIC_PRESSURE, DI_UTC_TIME};
            made->SetSource(ids[i], i);
        }
        made->SetSource(DI_ENGINE0_RPM, 7);
        return made;
    }();
    return p;
}

template <class Page> void BM_Steady(benchmark::State& state)
{
    if (!world().ok()) {
        state.SkipWithError("no font or frame");
        return;
    }
    Page* p = page<Page>();
    p->Draw(world().frame(), 0, 0);
    for (auto _ : state) {
        p->Draw(world().frame(), 0, 0);
        benchmark::DoNotOptimize(world().frame()->pBuffer);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FRAME_BYTES);
}

template <class Page> void BM_Redraw(benchmark::State& state)
{
    if (!world().ok()) {
        state.SkipWithError("no font or frame");
        return;
    }
    Page* p = page<Page>();
    for (auto _ : state) {
        p->vSetRedrawStaticPart();
        p->Draw(world().frame(), 0, 0);
        benchmark::DoNotOptimize(world().frame()->pBuffer);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FRAME_BYTES);
}

void BM_FrameMemcpy(benchmark::State& state)
{
    std::vector<U8> a(FRAME_BYTES, 1), b(FRAME_BYTES, 2);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FRAME_BYTES);
}

BENCHMARK(BM_FrameMemcpy);
BENCHMARK_TEMPLATE(BM_Steady, CZarnelNMEA2KDataView);
BENCHMARK_TEMPLATE(BM_Steady, CZarnelNMEA2KGaugeView);
BENCHMARK_TEMPLATE(BM_Steady, CZarnelNMEA2KEngineView);
BENCHMARK_TEMPLATE(BM_Steady, CZarnelNMEA2KOneEngineView);
BENCHMARK_TEMPLATE(BM_Redraw, CZarnelNMEA2KDataView);
BENCHMARK_TEMPLATE(BM_Redraw, CZarnelNMEA2KGaugeView);
BENCHMARK_TEMPLATE(BM_Redraw, CZarnelNMEA2KEngineView);
BENCHMARK_TEMPLATE(BM_Redraw, CZarnelNMEA2KOneEngineView);

} // namespace

BENCHMARK_MAIN();
