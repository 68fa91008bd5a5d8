// The lower layers' hooks, filled in from here. The data store's units check
// asks the model table whether the unit is a domestic model, the display
// task asks the transducer database for element bits, the keyboard task's
// power-off runs the orderly shutdown of the tasks, and the menu task calls
// its neighbours above it, through stand-ins (a_standins.h) for those not
// built yet. The display driver asks the navigation task whether a
// bird's-eye view is shown; its dump of the active display buffer is a
// stand-in until the 3D chart task is built.
#include "app/a_hooks.h"

#include "app/a_info_standins.h"
#include "app/a_standins.h"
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
#include "nav/core/neighbour_standins.h"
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
#include "ui/neighbour_standins.h"
#include "ui/t_info.h"
#include "ui/t_info_icons.h"
#include "ui/t_info_task.h"
#include "ui/t_keyboard.h"
#include "ui/t_menu.h"
#include "ui/t_view.h"
#include "ui/t_viewkey.h"
#include "ui/t_view_capture_standins.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

BOOLEAN bBirdsEyeViewShown(void) { return T_NAV_bIsMyBirdsEyeView(UNKNOWN_VIEW); }

// The display task's element-bit question, answered by the transducer
// database.
U32 u32ElementBit(U32 u32SonarElementSelection, U32 u32SourceType)
{
    if (u32SourceType > SONAR_SOURCE_360)
        return 0;
    return S_TRANSDUCER_u32GetElementBit(u32SonarElementSelection, (NET_SOURCE_TYPE)u32SourceType);
}

// The menu task's notes, shown by the navigation's alarm slot for at most
// the seconds given.
void vNavNote(const TEXT_TABLE* pText, U32 u32TimeOut)
{
    T_NAV_vSetNavUINoteWithTimeout(pText, nullptr, (S32)std::min<U32>(u32TimeOut, INT32_MAX), FALSE);
}

// The menu task's calls upward. The radar's sub-menu names and the
// "Select Readouts" title come with their subsystems.
const T_MENU_NEIGHBOURS s_menuNeighbours = {
    .pfnNavGroupShutdown = T_NAV_GROUP_vShutdown,
    .pfnNavNote = vNavNote,
    .pfnGoToWaypoint = T_NAV_vGoToWaypointInMenu,
    .pfnGPSDetected = T_NAV_bGPSDetected,
    .pfnRemoveQuickConfigMenu = T_STARTUP_vRemoveQuickConfigMenu,
    .pRadarInstallation = &txtRadarInstallation,
    .pRadarTriggerDelay = &txtRadarTriggerDelays,
    .pRadarManualTune = &txtRadarManualTune,
    .pRadarTune = &txtRadarTune,
    .pfnIsMyRadarView = T_RADAR_bIsMyRadarView,
    .pfnHandleManualTune = T_RADAR_vHandleManualTune,
    .pfnHandleTune = T_RADAR_bHandleTune,
    .pfnGetReadoutSubMenuStatus = GUI_vGetReadoutSubMenuStatus,
    .pfnUpdateReadoutMenuItems = GUI_vUpdateReadoutMenuItems,
    .pfnResetReadoutSubMenuStatus = GUI_vResetReadoutSubMenuStatus,
    .pfnRegisterReadoutSubMenuItems = GUI_vRegisterReadoutSubMenuItems,
    .pfnGetCurrentItemName = GUI_pGetCurrentItemName,
};

// What a menu row shows of a stored waypoint, route or trolling-motor track
// named by a key: its name and, but for a route, its icon. A free slot
// shows nothing. The stored names fill their fields without a terminator.
template <size_t N>
void vCopyName(const char (&acStored)[N], MENU_NAV_OBJECT* pObject)
{
    static_assert(N < MENU_OBJECT_NAME_SIZE);
    memcpy(pObject->acName, acStored, N);
    pObject->acName[N] = '\0';
}

void vMenuWaypoint(U32 u32Index, MENU_NAV_OBJECT* pObject)
{
    WAYPOINT w{};
    T_NAV_vCopyWaypoint(u32Index, &w);
    if (w.u8Status == 0)
        return;
    vCopyName(w.sName, pObject);
    pObject->s32IconNumber = w.u8Icon;
    pObject->pIcon = w.u8Icon < NAV_ICON_COUNT ? g_NAV_Icons_Large[w.u8Icon] : nullptr;
}

void vMenuRoute(U32 u32Index, MENU_NAV_OBJECT* pObject)
{
    ROUTE r{};
    T_NAV_vCopyRoute(u32Index, &r);
    if (r.nCount == 0)
        return;
    vCopyName(r.sName, pObject);
}

void vMenuTrack(U32 u32Index, MENU_NAV_OBJECT* pObject)
{
    RUMBREL_HEADER h{};
    T_NAV_vCopyRumbrelHeader(u32Index, &h);
    if (h.nCount == 0)
        return;
    vCopyName(h.sName, pObject);
    pObject->pIcon = &TrackStart_icon;
}

// Every network source counts as available until the networking subsystem
// answers (the menu's own stand-in).
const T_MENU_DRAW_NEIGHBOURS s_menuDrawNeighbours = {vMenuWaypoint, vMenuRoute, vMenuTrack, GUI_bIsSourceAvailable};

// The info task's text of what the trolling motor navigates to.
void vStevrinActiveStr(char* sText, U32 u32Size)
{
    if (sText == nullptr || u32Size == 0)
        return;
    char acName[NAV_INFOBOX_NAME_BYTES] = {};
    T_NAV_INFOBOX_vGetStevrinActiveStr(acName, nullptr, FALSE);
    snprintf(sText, u32Size, "%s", acName);
}

void vFormatPosition(DATA_TYPE eType, double dValue, char* sValue, U32 u32Format, U32 nLang)
{
    U_NAV_vFormatPosition(eType, dValue, sValue, (NAV_FORMAT_ENUM)u32Format, nLang, IPS_SPACE);
}

// The info task's calls upward; the alarm and radar ones are stand-ins
// until those subsystems are built. The sonar history fits
// its window heights to the bar's y origin.
const T_INFO_NEIGHBOURS s_infoNeighbours = {
    .pfnAlarmCheckTimer = T_ALARM_vCheckTimer,
    .pfnFormatPosition = vFormatPosition,
    .pfnCopyWaypointName = T_NAV_vCopyWaypointName,
    .pfnStevrinActiveStr = vStevrinActiveStr,
    .pfnIsMyRadarInfoView = T_RADAR_bIsMyRadarInfoView,
    .pfnStevrinNavigationPaused = T_STEVRIN_bIsNavigationPaused,
    .pfnStevrinNavigationEnabled = U_NAV_STEVRIN_bIsStevrinNavigationEnabled,
    .pfnReportSonarYOrigin = T_N_HISTORY_vReVerifyAndUpdateActiveSonarWindowSettings,
};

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
    T_DISPLAY_vInstallElementBitQuery(u32ElementBit);
    T_KEYBOARD_vInstallShutdown(U_SHUTDOWN_vShutdown);
    T_VIEWKEY_vInstallPreviewRemover(T_NAV_vUnRegisterSnapshotPreviewLayer);
    {
        // The readouts' "Select Readouts" is the info task's sub-menu name,
        // made when that file's statics are.
        T_MENU_NEIGHBOURS menuNeighbours = s_menuNeighbours;
        menuNeighbours.pSelectReadouts = T_INFO_pSelectReadouts;
        T_MENU_vInstallNeighbours(&menuNeighbours);
    }
    T_MENU_vInstallDrawNeighbours(&s_menuDrawNeighbours);
    T_INFO_NEIGHBOURS infoNeighbours = s_infoNeighbours;
    A_INFO_STANDINS_vFill(&infoNeighbours);
    T_INFO_vInstallNeighbours(&infoNeighbours);
    // The test station's wipes of the navigation storage.
    static const SYSTEM_NAV_CALLS systemNav = {T_NAV_vDeleteAllTracksWaypointsRoutes, T_NAV_NVRAM_vErase,
                                               T_NAV_NVRAM_vInit};
    T_SYSTEM_UPCALLS_vInstallNav(&systemNav);
    // The snapshot's menu entry goes into the sonar side's "Accessories"
    // tab; the chart calls are still the view task's own stand-ins.
    A_HOOKS_vInstallCardAndReview(&txtTabAccessories);
    // A mark takes the sonar cursor in the sonar history's cursor views.
    static const NAV_SONAR_CALLS navSonar = {T_N_HISTORY_bIsMyCursorView};
    T_NAV_UPCALLS_vInstallSonar(&navSonar);
    A_HOOKS_vInstallSonar();
    // The NMEA 2000 layers: the engine and gauge pages' data hook and user
    // offsets (their menus go into the sonar side's "Accessories" tab, the
    // NMEA code's sonar table, a_nav_hooks.cpp). The
    // view task builds the lists, shows the gateway and unit menus and runs
    // the pages through them; the keyboard and view-key tasks reach the
    // pages' view-select menu.
    static const NMEA_GAUGES_CALLS nmeaGauges = {GUI_UpdateData,
                                                 [] { return (const float*)GUI_pGetDataOffsetArray(); }};
    T_NMEA_UPCALLS_vInstallGauges(&nmeaGauges);
    static const T_VIEW_NMEA2K_CALLS viewNmea2kCalls = {
        NMEA2kSource_bInit,      GUI_vRegisterGatewayMenus, GUI_vUnRegisterGatewayMenus, GUI_vRegisterNMEA2KUnits,
        GUI_vUnRegisterNMEA2KUnits, GUI_bStart,             GUI_bRunStart,               GUI_OnTick,
        GUI_vHandleNewData,      GUI_vSetRedrawStaticPart,  GUI_vSetViewRegisteration,   GUI_vRestoreSlotsDefault};
    T_VIEW_vInstallNmea2kCalls(&viewNmea2kCalls);
    static const T_KEYBOARD_VIEWSEL_CALLS viewSelectCalls = {GUI_vUnRegisterSelectViewMenu, GUI_vRegisterSelectViewMenu,
                                                             GUI_vSaveN2KViewsVisibility};
    T_KEYBOARD_vInstallViewSelectCalls(&viewSelectCalls);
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
