// One radar picture build from a full turn of sweeps beside OpenCV's
// inverse polar warp with nearest sampling of the same sweep store, and one
// 800 x 600 PPI paint beside memcpy of a frame's 960,000 bytes.
#include "graphics/g_buffers.h"
#include "graphics/u_fonts.h"
#include "radar/t_radar_data.h"
#include "radar/t_radar_ppi.h"
#include "radar/t_radar_readout.h"
#include "store/database_msg.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace {

U8 sample(U32 r, U32 c)
{
    return (U8)((r * 7 + c * 3) % 16);
}

// A full turn through the data task; the same samples as a 1024 x 512
// store for the reference.
void vFillTurn(std::vector<U8>* pStore)
{
    T_RADAR_DATA_vResetState();
    MESSAGE_NEW_DATA n{};
    n.Header.Cmd = CMD_ID_NEW_DATA;
    n.FourCharId = FCID("CVEW");
    n.dbValue.u32Val = 65;
    T_RADAR_DATA_vHandleNewData(&n);
    auto m = std::make_unique<MSG_RADAR_DATA>();
    for (U32 first = 0; first < 1024; first += 4) {
        memset(m.get(), 0, sizeof(*m));
        m->header.Cmd = CMD_ID_RADAR_DATA;
        m->u32SweepPosition = first;
        m->u32SweepsPerPacket = 4;
        m->u32DataLen = 1068;
        U8* p = (U8*)m->u32Data;
        p[0] = '{';
        p[37] = 4;
        p[39] = 2;
        for (U32 i = 0; i < 4; ++i)
            for (U32 b = 0; b < 256; ++b)
                p[44 + i * 256 + b] = (U8)(sample(first + i, 2 * b) << 4 | sample(first + i, 2 * b + 1));
        T_RADAR_DATA_vProcessRadarData(m.get());
    }
    pStore->resize(1024 * 512);
    for (U32 r = 0; r < 1024; ++r)
        for (U32 c = 0; c < 512; ++c)
            (*pStore)[r * 512 + c] = sample(r, c);
}

void BM_RadarImageBuild(benchmark::State& state)
{
    std::vector<U8> store;
    vFillTurn(&store);
    for (auto _ : state)
        T_RADAR_DATA_vHandleTimer();
    T_RADAR_DATA_vResetState();
}
BENCHMARK(BM_RadarImageBuild)->Unit(benchmark::kMillisecond);

void BM_ReferenceWarpPolarNearest(benchmark::State& state)
{
    std::vector<U8> store;
    vFillTurn(&store);
    T_RADAR_DATA_vResetState();
    const cv::Mat polar(1024, 512, CV_8UC1, store.data());
    cv::Mat out;
    for (auto _ : state) {
        cv::warpPolar(polar, out, cv::Size(1024, 1024), cv::Point2f(511, 511), 512,
                      (int)cv::INTER_NEAREST | (int)cv::WARP_POLAR_LINEAR | (int)cv::WARP_INVERSE_MAP);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_ReferenceWarpPolarNearest)->Unit(benchmark::kMillisecond);

void BM_RadarPpiPaint(benchmark::State& state)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    std::vector<U8> store;
    vFillTurn(&store);
    T_RADAR_DATA_vHandleTimer();
    T_RADAR_vCopyImage();
    T_RADAR_DATA_vResetState();
    BITMAP* p = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
    RADAR_PPI_FRAME f{};
    f.s32BarHeight = 105;
    f.eState = RADAR_STATE_ACTIVE;
    f.ePalette = RADAR_COLOR_PALETTE3;
    f.afEbl[0] = f.afEbl[1] = f.afVrm[0] = f.afVrm[1] = 999.0f;
    T_RADAR_vSetRangeIdx(6, 3.0f);
    for (auto _ : state) {
        T_RADAR_vSetReadoutBoxDrawing(); // the echoes, not the boxes
        T_RADAR_vDrawPPI(p, &f);
        benchmark::DoNotOptimize(p->pBuffer);
    }
    G_BUFFERS_vFreeBitmap(p);
}
BENCHMARK(BM_RadarPpiPaint)->Unit(benchmark::kMicrosecond);

void BM_ReferenceMemcpyFrame(benchmark::State& state)
{
    std::vector<U8> a(960000, 1), b(960000);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceMemcpyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
