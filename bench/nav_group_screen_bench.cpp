// The group manager's screen, layer 276, drawn whole: a full page of ten
// rows of waypoints with the highlight, path, scroll bar, item info panel
// and instruction line (no chart in the preview), beside one full-frame
// G_BOX_vDrawFilled in the same run. The page should stay within five
// times the fill.
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_render.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// A root group holding twelve waypoints, shown with row 0 highlighted.
void build()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    T_NAV_TWR_vClearTables();
    GROUP_SLOT root{};
    root.header.u8Status = WP_STATUS_GROUP_HEADER;
    root.header.u16ParentIndex = NAV_ID_NONE;
    root.header.u16FirstBodyIndex = NAV_ID_NONE;
    strncpy(root.header.sName, "Home", sizeof root.header.sName);
    T_NAV_GROUP_vToWaypoint(&root, T_NAV_TWR_pGetNetworkWaypoint(0, 0));
    T_NAV_GROUP_DATA_vSetRootGroup(0xC000);
    T_NAV_GROUP_DATA_vSetDefaultGroupId(0xC000);
    for (U16 s = 1; s <= 12; ++s) {
        WAYPOINT& w = *T_NAV_TWR_pGetNetworkWaypoint(s, 0);
        w = WAYPOINT{};
        w.u8Status = WP_STATUS_PERMANENT;
        w.u8Icon = (U8)(s * 5 % 72);
        w.u32DateTime = 1700000000 + s;
        w.pt = {1000 * s, 6000000 + 500 * s};
        snprintf(w.sName, sizeof w.sName, "Waypoint %02u", (unsigned)s);
        T_NAV_GROUP_DATA_bAddLink(0xC000, s);
    }
    T_NAV_GROUP_vSwitchToBrowseMode();
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    T_NAV_GROUP_bEnterGroup(0xC000, NAV_ID_NONE);
}

struct Frame {
    Frame() { G_BMP_vSet(bitmap, 0x0000); }
    ~Frame() { G_BUFFERS_vFreeFullScreenBitmap(bitmap); }
    BITMAP* bitmap = G_BUFFERS_pCreateFullScreenBitmap();
};

void BM_GroupManagerPage_Layer276(benchmark::State& state)
{
    build();
    Frame f;
    for (auto _ : state) {
        WINDOW_SPECIFICATION ws{};
        T_NAV_GROUP_vRender(f.bitmap, &ws);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GroupManagerPage_Layer276);

void BM_GroupManagerPage_Reference_G_BOX_vDrawFilled(benchmark::State& state)
{
    Frame f;
    const POINT anchor{0, 0};
    for (auto _ : state) {
        G_BOX_vDrawFilled(f.bitmap, 0x1234, &anchor, 800, 600);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GroupManagerPage_Reference_G_BOX_vDrawFilled);

} // namespace

BENCHMARK_MAIN();
