// Composing a full-screen chart pane from a ready chart image, beside
// memcpy of one frame (960,000 bytes) in the same run.
//
// Each frame announces new content, so the pane is cut from a 1024 x 768
// image (as the image pool places it), copied into the saved pane and
// finished with the scale bar, the status lines and the navigation overlay
// of an empty navigation store. The composition should stay within 3 times
// the memcpy: two frame copies and the pane's furniture.
#include "chart/t_chart_pane.h"
#include "chart/t_chart_settings.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/u_fonts.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr size_t FRAME_BYTES = 800 * 600 * sizeof(COLOR);

U32 s_au32Image[1024 * 768 / 2]; // the chart image's pixels, as the chart task's block holds them
BITMAP s_Image;
BITMAP* s_pImage = nullptr;

// The image pool's placement: the pane's rectangle of the image, centred.
BOOLEAN bPlace(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom, BOOLEAN* pbCovered,
               BOOLEAN* pbComplete, BOOLEAN, S32)
{
    const POINT dest{nClipLeft, nClipBottom}, src{112, 84};
    G_BMP_vPlaceLogicalOnLogical(pNVI->pBitmap, &dest, s_pImage, &src, (U32)pNVI->nWindowWidth,
                                 (U32)pNVI->nWindowHeight);
    pNVI->nPixelsPerMMM = (S32)((S64)1 << (32 - pNVI->nChartScale));
    pNVI->ptCenterRel = {512, 384};
    *pbOverzoom = FALSE;
    *pbCovered = TRUE;
    *pbComplete = TRUE;
    return TRUE;
}
ERRORCODE eNoView(CHART_FILETYPE, S32, const POINT*, MAPCONTEXT2*, POINT*, S32, S32*, BOOLEAN*) { return 0x8101; }
ERRORCODE eNoFastMap(MAPCONTEXT2*, NAV_VIEW_INFO*, BOOLEAN) { return 0x80000000u; }
void vNothing(NAV_VIEW_INFO*) {}
void vNoGrid(NAV_VIEW_INFO*, BOOLEAN) {}
BOOLEAN bYes() { return TRUE; }
BOOLEAN bNo() { return FALSE; }
const CHART_PANE_CALLS READY_IMAGE = {bPlace, eNoView, eNoFastMap, vNothing, vNoGrid, bYes, bNo};

void setBytes(benchmark::State& state) { state.SetBytesProcessed((int64_t)state.iterations() * FRAME_BYTES); }

void BM_ComposePaneFromReadyImage(benchmark::State& state)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    T_NAV_NVRAM_vInit();
    T_NAV_TWR_vClearTables();
    T_CHART_SETTINGS_vReset();
    T_CHART_PANE_vReset();
    T_CHART_PANE_vInstallCalls(&READY_IMAGE);
    H_DATABASE_bUpdateValueU32(FCID("IPFI"), 1, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ILON"), 1000000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ILAT"), 6000000, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SCOR"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SNCS"), 15, P_NORMAL);
    s_pImage = G_BUFFERS_pCreateBitmap(1024, 768, &s_Image, s_au32Image);
    G_BMP_vSet(s_pImage, 0x1234);
    BITMAP* frame = G_BUFFERS_pCreateFullScreenBitmap();
    WINDOW_SPECIFICATION ws{28, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
    for (auto _ : state) {
        T_CHART_PANE_vSetBitmapUpdateAvailable();
        T_CHART_vDrawChartView(frame, &ws);
        benchmark::ClobberMemory();
    }
    setBytes(state);
    T_CHART_PANE_vInstallCalls(nullptr);
    G_BUFFERS_vFreeFullScreenBitmap(frame);
}
BENCHMARK(BM_ComposePaneFromReadyImage);

void BM_Reference_memcpy_Frame(benchmark::State& state)
{
    std::vector<unsigned char> a(FRAME_BYTES, 0x12), b(FRAME_BYTES);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), FRAME_BYTES);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_Reference_memcpy_Frame);

} // namespace

// Under a unit root of its own, as the unit's navigation store needs one.
int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/vondrel-chart-pane-bench-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (root == nullptr)
        return 1;
    setenv("VONDREL_ROOT", root, 1);
    U_CONVERT_vInitialiseConversionUtility();
    H_DATABASE_vInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
