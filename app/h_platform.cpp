// The platform set-up (see the header).
#include "app/h_platform.h"

#include "chart_sdk/graphics/fnt_fonts.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "chart/t_chart_3d_task.h"
#include "chart/u_chart_cache.h"
#include "platform/dd_sd.h"
#include "platform/dd_speed.h"

namespace {

// The font rack keeps pointers to these for the life of the process.
FONT s_fontOrvane06x09;
FONT s_fontOrvane06x11;
FONT s_fontOrvane09x15;

} // namespace

void H_PLATFORM_vSetup(void)
{
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    DD_SD_vInit();
    DD_SPEED_vMakeCountFile();
    U_CHART_CACHE_vInit();
    gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
    // Each font is filled in by its own init call before gr_AddFont hands its address to the rack,
    // so keep the three init calls ahead of the adds. The second argument is the font's number:
    // 6x9 is 0, 6x11 is 1 and 9x15 is 2.
    fnt_INIT_Orvane06x09(&s_fontOrvane06x09);
    fnt_INIT_Orvane06x11(&s_fontOrvane06x11);
    fnt_INIT_Orvane09x15(&s_fontOrvane09x15);
    gr_AddFont(&s_fontOrvane06x09, 0);
    gr_AddFont(&s_fontOrvane06x11, 1);
    gr_AddFont(&s_fontOrvane09x15, 2);
    (void)plt_InstallPatternsAndBitmaps();
    // Takes and releases a mutex, so the kernel's locks must already work here.
    T_CHART_3D_vInitImageToolkit();
}
