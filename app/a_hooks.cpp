// The lower layers' hooks, filled in from here. The data store's units check
// asks the model table whether the unit is a domestic model, and the user
// interface's tasks call the folders above them through the tables filled
// in a_ui_hooks.cpp. The display driver asks the navigation task whether a
// bird's-eye view is shown; its dump of the active display buffer is a
// stand-in until the 3D chart task is built.
#include "app/a_hooks.h"

#include "app/a_tasks.h"

#include "accessories/s_speedalarm.h"
#include "pilot_book/t_html.h"
#include "accessories/t_alarm.h"
#include "accessories/t_alarm_timer.h"
#include "accessories/t_temp.h"
#include "accessories/t_battery.h"
#include "accessories/t_speed.h"
#include "accessories/t_tone.h"
#include "chart/t_chart_3d_task.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_pane.h" // T_CHART_vDrawChartView, the radar split view's left pane
#include "chart/t_chart_upcalls.h"
#include "kernel/error.h"
#include "kernel/l_names.h"
#include "kernel/l_root.h"
#include "kernel/lm_log.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include <string>
#include <vector>
#include "nav/data/t_nav_upcalls.h"
#include "nav/manager/t_nav_group.h"
#include "nav/core/t_nav_views.h"         // T_NAV_bIsMyChartView
#include "nav/core/t_nav_wipe.h"
#include "nav/data/g_nav_icons.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_task.h"
#include "nav/core/t_nav_infobox.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_newdata.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_settings.h"
#include "nav/core/u_nav_stevrin.h" // pfnStevrinNavigationEnabled
#include "nav/data/u_nav_position.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_bulk.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_upcalls.h"
#include "gauges/gui.h"
#include "nmea/nmea2k/guisourceselect.h"
#include "nmea/nmea2k/nmea2kdataoffset.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/t_nmea_upcalls.h"
#include "platform/h_upcalls.h"
#include "platform/h_shutdown.h"
#include "platform/pixmap.h"
#include "platform/shader.h"
#include "radar/t_radar_menu.h" // the radar's sub-menu names, T_RADAR_vSetAisConnected
#include "radar/t_radar_upcalls.h"
#include "radar/t_radar_view.h" // T_RADAR_bIsMyRadarView, T_RADAR_bIsMyRadarInfoView
#include "render3d/ts_display.h"
#include "render3d/ts_gpu.h"
#include "terrain3d/dam_lib.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_mss.h" // T_N_HISTORY_vUpdateToneState
#include "sonar/history/t_n_history_ppi.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "system/model.h"
#include "system/t_startup.h"
#include "system/t_system_upcalls.h"
#include "system/u_shutdown.h"
#include "trolling/t_stevrin.h"
#include "trolling/u_stevrin.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

BOOLEAN bBirdsEyeViewShown(void) { return T_NAV_bIsMyBirdsEyeView(UNKNOWN_VIEW); }

// The trolling-motor link's client calls and getters that the navigation
// code uses.
const NAV_TROLLING_CALLS s_navLinkCalls = {
    .pfvDeleteAllTWR = U_STEVRIN_vDeleteAllTWR,
    .pfvFollowContour = U_STEVRIN_vFollowContour,
    .pfvExtendFTContour = U_STEVRIN_vExtendFTContour,
    .pfvOffsetFTContour = U_STEVRIN_vOffsetFTContour,
    .pfvStopGoto = U_STEVRIN_vStopGoto,
    .pfvFollowRouteFromPt = U_STEVRIN_vFollowRouteFromPt,
    .pfvGotoWaypoint = U_STEVRIN_vGotoWaypoint,
    .pfvFollowRoute = U_STEVRIN_vFollowRoute,
    .pfvFollowRumbrel = U_STEVRIN_vFollowRumbrel,
    .pfvFollowBackTrack = U_STEVRIN_vFollowBackTrack,
    .pfvSkipNextRoutePt = U_STEVRIN_vSkipNextRoutePt,
    .pfvReverseRoute = U_STEVRIN_vReverseRoute,
    .pfvSendCommandOneParam = U_STEVRIN_vSendCommandOneParam,
    .pfvAdjustAutoPilot = U_STEVRIN_vAdjustAutoPilot,
    .pfvDeleteWptsRumbrels = U_STEVRIN_vDeleteWptsRumbrels,
    .pfvUpdateContourStr = U_STEVRIN_vUpdateContourStr,
    .pfbIsNavigationPaused = T_STEVRIN_bIsNavigationPaused,
    .pfbIsRumbrelRecordActive = T_STEVRIN_bIsRumbrelRecordActive,
    .pfu16GetStayvaneIndex = T_STEVRIN_u16GetStayvaneIndex,
    .pfvGetActiveStr = T_STEVRIN_vGetActiveStr,
    .pfvGetRumbrelEndPt = T_STEVRIN_vGetRumbrelEndPt,
    .pfvGetRumbrelOriginPt = T_STEVRIN_vGetRumbrelOriginPt,
    .pfvGetRumbrelCurrentPt = T_STEVRIN_vGetRumbrelCurrentPt,
    .pfvGetRumbrelTargetPt = T_STEVRIN_vGetRumbrelTargetPt,
    .pfu16GetRumbrelTargetIndex = T_STEVRIN_vGetRumbrelTargetIndex,
    .pfu32GetRemainDistFt = T_STEVRIN_u32GetStevrinRemainDistFt,
    .pfu32GetBearingDeg = T_STEVRIN_u32GetStevrinBearingDeg,
    .pfvRecord = U_STEVRIN_vRecord,
    .pfvExportToStevrin = U_STEVRIN_vExportToStevrin,
};

U32 u32TexturedProgram(void) { return g_texturedShader.program; }

void vReadBackFrame(void) { (void)read_back_pixmap_surface(); }

} // namespace

void A_HOOKS_vInstall(void)
{
    T_NAV_UPCALLS_vInstallTrolling(&s_navLinkCalls);
    L_NAMES_vInstallTaskNames(TaskNames, 71);
    // The unit says some things once per ping: its log writes a repeated
    // line once a second, with its count.
    LM_vCountRepeats(TRUE);
    ERROR_vInstallResetHook(H_SHUTDOWN_vShutdown);
    // The display driver's calls upward: the navigation says whether a
    // bird's-eye view is shown, the 3D chart gives its active picture.
    static const PLATFORM_NAV_CALLS platformNav = {bBirdsEyeViewShown};
    H_UPCALLS_vInstallNav(&platformNav);
    static const PLATFORM_CHART_CALLS platformChart = {T_CHART_3D_vDumpActiveDisplayBuffer};
    H_UPCALLS_vInstallChart(&platformChart);
    // The 3D display hands tiles it drops back to the 3D dataset library.
    tsDisplay_vSetTileReleaser(ReleaseTile);
    // The 3D pipeline draws on the display output's GPU context; each
    // finished frame is copied into the pixmap the output blends in.
    TS_GPU_vUseGles2(DD_LCD_vInitGraphicsLib, u32TexturedProgram, vReadBackFrame);
    // The data store's calls upward: the model question, asked by every
    // folder through the store, and the chart layers a profile switch
    // derives from "SLAY".
    static const H_SYSTEM_CALLS storeSystem = {MODEL_bDomesticModel};
    H_NEIGHBOURS_vInstallSystem(&storeSystem);
    static const H_CHART_CALLS storeChart = {T_CHART_LAYER_vSetupDatabaseItems};
    H_NEIGHBOURS_vInstallChart(&storeChart);
    A_HOOKS_vInstallNav();
    // The chart-info code's pilot-book requests go to the pilot-book task.
    static const CHART_PILOT_BOOK_CALLS chartPilotBook = {T_HTML_psMakeURL, T_HTML_vLoadURL};
    T_CHART_UPCALLS_vInstallPilotBook(&chartPilotBook);
    // The user interface's calls to the folders above it (a_ui_hooks.cpp).
    A_HOOKS_vInstallUi();
    // The test station's wipes of the navigation storage.
    static const SYSTEM_NAV_CALLS systemNav = {T_NAV_vDeleteAllTracksWaypointsRoutes, T_NAV_NVRAM_vErase,
                                               T_NAV_NVRAM_vInit};
    T_SYSTEM_UPCALLS_vInstallNav(&systemNav);
    A_HOOKS_vInstallCardAndReview();
    // A mark takes the sonar cursor in the sonar history's cursor views.
    static const NAV_SONAR_CALLS navSonar = {T_N_HISTORY_bIsMyCursorView};
    T_NAV_UPCALLS_vInstallSonar(&navSonar);
    A_HOOKS_vInstallSonar();
    // The NMEA 2000 layers: the engine and gauge pages' data hook and user
    // offsets (their menus go into the sonar side's "Accessories" tab, the
    // NMEA code's sonar table, a_nav_hooks.cpp). The view task builds the
    // lists, shows the gateway and unit menus and runs the pages through
    // the user interface's tables (a_ui_hooks.cpp).
    static const NMEA_GAUGES_CALLS nmeaGauges = {GUI_UpdateData,
                                                 [] { return (const float*)GUI_pGetDataOffsetArray(); }};
    T_NMEA_UPCALLS_vInstallGauges(&nmeaGauges);
    A_HOOKS_vInstallNet();
    A_HOOKS_vInstallAccessories();
    A_HOOKS_vInstallBtRemote();
    // The navigation asks the radar which views are its own, refreshes the
    // radar cursor every second and tells it of an AIS receiver; the split
    // view's left pane is the chart view.
    static const NAV_RADAR_CALLS navRadar = {.pfnIsMyRadarView = T_RADAR_bIsMyRadarView,
                                             .pfnIsMyRadarInfoView = T_RADAR_bIsMyRadarInfoView,
                                             .pfnUpdateCursorPosition = T_RADAR_vUpdateCursorPosition,
                                             .pfnSetAisConnected = T_RADAR_vSetAisConnected};
    T_NAV_UPCALLS_vInstallRadar(&navRadar);
    static const RADAR_CHART_CALLS radarChart = {T_CHART_vDrawChartView};
    T_RADAR_UPCALLS_vInstallChart(&radarChart);
}
