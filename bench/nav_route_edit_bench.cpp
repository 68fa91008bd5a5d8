// The route editor's page, layer 290, drawn whole: both lists full (nine
// names each), the highlight and the point menu open, beside one
// full-frame G_BOX_vDrawFilled in the same run. The page should stay
// within five times the fill.
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr.h"
#include "nav/manager/t_nav_edit.h"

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

TEXT_TABLE Title = {"Edit Route", "Edit Route", "Edit Route", "Edit Route", "Edit Route", "Edit Route",
                    "Edit Route", "Edit Route", "Edit Route", "Edit Route", "Edit Route", "Edit Route",
                    "Edit Route", "Edit Route", "Edit Route", "Edit Route", "Edit Route", "Edit Route",
                    "Edit Route", "Edit Route", "Edit Route", "Edit Route"};

void key(CURSOR_POSITION e)
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = KEY_CURSOR;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = e;
    T_NAV_vEditRouteHandleKeys(&m);
}

// Twenty waypoints; the editor open on an empty route with twelve of them
// added, the point menu open on the last one.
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
    for (U16 s = 0; s < 20; ++s) {
        WAYPOINT& w = *T_NAV_TWR_pGetNetworkWaypoint(s, 0);
        w = WAYPOINT{};
        w.u8Status = WP_STATUS_PERMANENT;
        w.u32DateTime = 1700000000 + s;
        w.pt = {1000 * s, 6000000 + 500 * s};
        snprintf(w.sName, sizeof w.sName, "Waypoint %02u", (unsigned)s);
    }
    T_NAV_EDIT_vEditRouteSetup(0, nullptr, nullptr, &Title);
    key(CURSOR_SOUTH); // Waypoints
    key(CURSOR_EAST);  // All
    for (int i = 0; i < 12; ++i) {
        key(CURSOR_EAST); // add
        key(CURSOR_WEST); // back to All
        key(CURSOR_SOUTH);
    }
    key(CURSOR_WEST); // Waypoints
    key(CURSOR_EAST); // In Route, first point
    for (int i = 0; i < 11; ++i)
        key(CURSOR_SOUTH);
    key(CURSOR_EAST); // the point menu
}

struct Frame {
    Frame() { G_BMP_vSet(bitmap, 0x0000); }
    ~Frame() { G_BUFFERS_vFreeFullScreenBitmap(bitmap); }
    BITMAP* bitmap = G_BUFFERS_pCreateFullScreenBitmap();
};

void BM_RouteEditorPage_Layer290(benchmark::State& state)
{
    build();
    if (T_NAV_EDIT_pRouteEdit()->Route.nCount != 12 || T_NAV_EDIT_pRouteEdit()->nCount < 20) {
        state.SkipWithError("the route editor was not filled");
        return;
    }
    Frame f;
    for (auto _ : state) {
        WINDOW_SPECIFICATION ws{};
        T_NAV_EDIT_vRender(f.bitmap, &ws);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RouteEditorPage_Layer290);

void BM_RouteEditorPage_Reference_G_BOX_vDrawFilled(benchmark::State& state)
{
    Frame f;
    const POINT anchor{0, 0};
    for (auto _ : state) {
        G_BOX_vDrawFilled(f.bitmap, 0x1234, &anchor, 800, 600);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RouteEditorPage_Reference_G_BOX_vDrawFilled);

} // namespace

BENCHMARK_MAIN();
