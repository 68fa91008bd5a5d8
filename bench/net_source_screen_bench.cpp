// The Network Source Setup screen, layer 277, drawn whole on its 2D tab
// with a full list of sources (one chosen, one grayed, one highlighted)
// and on its status tab with a source chosen on every line, beside one
// full-frame G_BOX_vDrawFilled in the same run. Each page should stay within
// five times the fill. A page not in the state it claims is reported as an
// error, not measured.
#include "network/t_ethernet.h"
#include "network/t_ethernet_menus.h"
#include "network/t_ethernet_sources.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr U32 FIRST_UNIT = 0xAB0001;

// Seven units (a full tab) with a 2D sonar, a 360 sonar, a GPS and a
// temperature each; the last one remembered but not seen. The first unit's
// sources are chosen on the sonar and GPS tabs and the first four units'
// temperatures on T1 to T4, so that every status line names a source.
void build()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    H_DATABASE_vInit();
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    H_DATABASE_bUpdateEverythingU32(FCID("SMAC"), 0x123456, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_ETHERNET_vInitializeControls();
    for (U32 k = 0; k < 7; ++k) {
        char acName[13];
        snprintf(acName, sizeof acName, "UNIT %02u", (unsigned)k);
        const BOOLEAN bSaved = k == 6 ? TRUE : FALSE;
        T_ETHERNET_vAddNetSource(acName, 5, 3, 1, FIRST_UNIT + k, SONAR_SOURCE_2D, bSaved);
        T_ETHERNET_vAddNetSource(acName, 5, 3, 1, FIRST_UNIT + k, SONAR_SOURCE_360, bSaved);
        T_ETHERNET_vAddNetSource(acName, 5, 0, 3, FIRST_UNIT + k, GPS_SOURCE, bSaved);
        T_ETHERNET_vAddNetSource(acName, 5, 0, 0, FIRST_UNIT + k, TEMP_SOURCE, bSaved);
    }
    for (U32 tab : {0u, 3u, 8u})
        T_ETHERNET_bSelectNetSource((S32)tab, T_ETHERNET_psFindItem((U8)tab, FIRST_UNIT, 0), FALSE);
    for (U32 tab = 4; tab < 8; ++tab)
        T_ETHERNET_bSelectNetSource((S32)tab, T_ETHERNET_psFindItem((U8)tab, FIRST_UNIT + tab - 4, 0), FALSE);
}

// Why the screen is not what the page claims, or null.
const char* pcWrongScreen(bool b2D)
{
    ETH_MENU_VIEW view{};
    T_ETHERNET_vGetMenuView(&view);
    if (b2D) {
        if (T_ETHERNET_u32GetActiveTab() != 0 || view.eState != NET_SOURCE_SELECT || view.pActiveItem == nullptr)
            return "the 2D tab is not shown with an entry highlighted";
        return nullptr;
    }
    if (T_ETHERNET_u32GetActiveTab() != STATUS_TAB)
        return "the status tab is not shown";
    for (U32 tab : {0u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        ETH_TAB_MENU_CTRL row{};
        T_ETHERNET_vGetTab(tab, &row);
        if (row.pSavedItem == nullptr)
            return "a status line has no source chosen";
    }
    return nullptr;
}

void key(CURSOR_POSITION cursor)
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = KEY_CURSOR;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = cursor;
    T_ETHERNET_vHandleKeys(&m);
}

// The screen opened on the status tab, or on the 2D tab with its second
// entry highlighted.
void open(bool b2D)
{
    build();
    T_ETHERNET_vRemoveEthMenus();
    T_ETHERNET_vNetworkSourceSetup();
    if (b2D) {
        key(CURSOR_EAST);
        key(CURSOR_SOUTH);
        key(CURSOR_SOUTH);
    }
}

struct Frame {
    Frame() { G_BMP_vSet(bitmap, 0x0000); }
    ~Frame() { G_BUFFERS_vFreeFullScreenBitmap(bitmap); }
    BITMAP* bitmap = G_BUFFERS_pCreateFullScreenBitmap();
};

void BM_NetSourceScreen_Layer277_2DTab(benchmark::State& state)
{
    open(true);
    if (const char* pcWrong = pcWrongScreen(true)) {
        state.SkipWithError(pcWrong);
        return;
    }
    Frame f;
    for (auto _ : state) {
        T_ETHERNET_vDrawNetSourceMenu(f.bitmap, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NetSourceScreen_Layer277_2DTab);

void BM_NetSourceScreen_Layer277_StatusTab(benchmark::State& state)
{
    open(false);
    if (const char* pcWrong = pcWrongScreen(false)) {
        state.SkipWithError(pcWrong);
        return;
    }
    Frame f;
    for (auto _ : state) {
        T_ETHERNET_vDrawNetSourceMenu(f.bitmap, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NetSourceScreen_Layer277_StatusTab);

void BM_NetSourceScreen_Reference_G_BOX_vDrawFilled(benchmark::State& state)
{
    Frame f;
    const POINT anchor{0, 0};
    for (auto _ : state) {
        G_BOX_vDrawFilled(f.bitmap, 0x1234, &anchor, 800, 600);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NetSourceScreen_Reference_G_BOX_vDrawFilled);

} // namespace

BENCHMARK_MAIN();
