// The user interface's calls up to the folders above it (ui/t_ui_upcalls.h),
// one table per neighbour, each filled and installed once here: the
// navigation's menu actions, rows, readouts and marks; the start-up task's
// quick-setup menu and the orderly shutdown; the radar's sub menus, views
// and readouts; the engine and gauge pages; the NMEA 2000 sources; the alarm
// timer; the trolling-motor link; the sonar's element bits, cursor views,
// zoom windows and capture review; the card task's list; and the 3D chart's
// update freeze; and the info strip's and cursor readout's entries.
#include "app/a_hooks.h"

#include "accessories/t_alarm_timer.h"
#include "chart/t_chart_3d_task.h"
#include "gauges/gui.h"
#include "media/t_mmc_thumblist.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_infobox.h"
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_task.h"
#include "nav/core/t_nav_views.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/g_nav_icons.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/u_nav_position.h"
#include "nav/manager/t_nav_group.h"
#include "nmea/nmea2k/guisourceselect.h"
#include "nmea/nmea2k/nmea2kdataoffset.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "radar/t_radar_menu.h"
#include "radar/t_radar_readout.h"
#include "radar/t_radar_view.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/review/t_view_review.h"
#include "sonar/screens/t_n_history_zoom_windows.h"
#include "system/t_startup.h"
#include "system/u_shutdown.h"
#include "trolling/t_stevrin.h"
#include "ui/t_info_icons.h"
#include "ui/t_info_task.h"
#include "ui/t_ui_upcalls.h"
#include "ui/t_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// ---- The instrument bar's navigation strip and the cursor readout ----
// The chart cursor's panes, the waypoints' large icons and the
// man-overboard query are the navigation core's; the sonar cursor's panes
// and zoom windows the sonar history's; the radar's readout boxes and its
// split divider the radar's; the position-hold flag, index and target name
// the trolling-motor link's.


constexpr U32 NO_WAYPOINT = 0xFFFF;

const ICON* pCursorIcon(void) { return &Cursor_icon; }

const ICON* pLargeWaypointIcon(U32 u32Waypoint)
{
    if (u32Waypoint >= NO_WAYPOINT)
        return nullptr;
    const U8 u8Icon = T_NAV_u8GetWaypointIcon(u32Waypoint);
    return u8Icon < NAV_ICON_COUNT ? g_NAV_Icons_Large[u8Icon] : nullptr;
}

// The link's 12-character name, terminated, cut to the caller's buffer.
void vStevrinTargetName(char* pacName, U32 u32Size)
{
    if (pacName == nullptr || u32Size == 0)
        return;
    char acName[13] = {};
    T_STEVRIN_vGetActiveStr(acName);
    snprintf(pacName, u32Size, "%s", acName);
}


void vFillInfoNav(UI_NAV_CALLS* pCalls)
{
    pCalls->pfnMOBInProgress = T_NAV_bIsMOBInProgress;
    pCalls->pfnIsMyChartCursorView = T_NAV_bIsMyChartCursorView;
    pCalls->pfnCursorIcon = pCursorIcon;
    pCalls->pfnLargeWaypointIcon = pLargeWaypointIcon;
}

void vFillInfoSonar(UI_SONAR_CALLS* pCalls)
{
    pCalls->pfnIsMyCursorView = T_N_HISTORY_bIsMyCursorView;
    pCalls->pfnDrawSiZoomWindow = T_N_HISTORY_bDrawFvZoomWindow;
    pCalls->pfnDrawDiZoomWindow = T_N_HISTORY_bDrawKvZoomWindow;
    t_n_history::vSetZoomCursorIcon(&Cursor_icon);
    pCalls->pfnMSSCursorOffset = T_N_HISTORY_bMSSCursorOffset;
    pCalls->pfnCursoredWaypointInMSS = T_N_HISTORY_bCursoredWaypointInMSS;
}

void vFillInfoRadar(UI_RADAR_CALLS* pCalls)
{
    pCalls->pfnSetRadarReadoutBoxDrawing = T_RADAR_vSetReadoutBoxDrawing;
    pCalls->pfnDrawRadarReadoutInfoBox = T_RADAR_vDrawReadoutInfoBox;
    pCalls->pfnRadarSplitPosition = T_RADAR_s32CalculateSplitPosition;
}

void vFillInfoTrolling(UI_TROLLING_CALLS* pCalls)
{
    pCalls->pfnStayvaneActive = T_STEVRIN_bIsStayvaneActive;
    pCalls->pfnStayvaneIndex = T_STEVRIN_u16GetStayvaneIndex;
    pCalls->pfnStevrinTargetName = vStevrinTargetName;
}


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

} // namespace

void A_HOOKS_vInstallUi(void)
{
    // Each table is made once; the info strip's and cursor readout's
    // entries are filled in before it is installed.
    static const UI_NAV_CALLS nav = [] {
        UI_NAV_CALLS t = {
            .pfnNavGroupShutdown = T_NAV_GROUP_vShutdown,
            .pfnNavNote = vNavNote,
            .pfnGoToWaypoint = T_NAV_vGoToWaypointInMenu,
            .pfnGPSDetected = T_NAV_bGPSDetected,
            .pfnCopyWaypoint = vMenuWaypoint,
            .pfnCopyRoute = vMenuRoute,
            .pfnCopyTrack = vMenuTrack,
            .pfnFormatPosition = vFormatPosition,
            .pfnCopyWaypointName = T_NAV_vCopyWaypointName,
            .pfnStevrinActiveStr = vStevrinActiveStr,
            .pfnStevrinNavigationEnabled = U_NAV_STEVRIN_bIsStevrinNavigationEnabled,
            .pfnRemoveSnapshotPreview = T_NAV_vUnRegisterSnapshotPreviewLayer,
            .pfnHandleMark = T_NAV_vHandleMark,
        };
        vFillInfoNav(&t);
        return t;
    }();
    T_UI_UPCALLS_vInstallNav(&nav);

    static const UI_SYSTEM_CALLS system = {
        .pfnRemoveQuickConfigMenu = T_STARTUP_vRemoveQuickConfigMenu,
        .pfnShutdownTasks = U_SHUTDOWN_vShutdown,
    };
    T_UI_UPCALLS_vInstallSystem(&system);

    static const UI_RADAR_CALLS radar = [] {
        UI_RADAR_CALLS t = {
            .pRadarInstallation = &txtRadarInstallation,
            .pRadarTriggerDelay = &txtRadarTriggerDelays,
            .pRadarManualTune = &txtRadarManualTune,
            .pRadarTune = &txtRadarTune,
            .pfnIsMyRadarView = T_RADAR_bIsMyRadarView,
            .pfnHandleManualTune = T_RADAR_vHandleManualTune,
            .pfnHandleTune = T_RADAR_bHandleTune,
            .pfnIsMyRadarInfoView = T_RADAR_bIsMyRadarInfoView,
        };
        vFillInfoRadar(&t);
        return t;
    }();
    T_UI_UPCALLS_vInstallRadar(&radar);

    // The readouts' "Select Readouts" is the info task's sub-menu name; the
    // pages register the readout-selection menus under it. Every network
    // source counts as available until the networking subsystem answers
    // (the pages' own stand-in).
    static const UI_GAUGES_CALLS gauges = {
        .pSelectReadouts = T_INFO_pSelectReadouts,
        .pfnGetReadoutSubMenuStatus = GUI_vGetReadoutSubMenuStatus,
        .pfnUpdateReadoutMenuItems = GUI_vUpdateReadoutMenuItems,
        .pfnResetReadoutSubMenuStatus = GUI_vResetReadoutSubMenuStatus,
        .pfnRegisterReadoutSubMenuItems = GUI_vRegisterReadoutSubMenuItems,
        .pfnGetCurrentItemName = GUI_pGetCurrentItemName,
        .pfnIsSourceAvailable = GUI_bIsSourceAvailable,
        .pfnPagesStart = GUI_bStart,
        .pfnPagesRunStart = GUI_bRunStart,
        .pfnPagesTick = GUI_OnTick,
        .pfnPagesNewData = GUI_vHandleNewData,
        .pfnPagesSetRedrawStaticPart = GUI_vSetRedrawStaticPart,
        .pfnPagesSetViewRegistration = GUI_vSetViewRegisteration,
        .pfnPagesRestoreSlotsDefault = GUI_vRestoreSlotsDefault,
        .pfnUnRegisterSelectViewMenu = GUI_vUnRegisterSelectViewMenu,
        .pfnRegisterSelectViewMenu = GUI_vRegisterSelectViewMenu,
        .pfnSaveN2KViewsVisibility = GUI_vSaveN2KViewsVisibility,
    };
    T_UI_UPCALLS_vInstallGauges(&gauges);

    static const UI_NMEA_CALLS nmea = {
        .pfnInitSources = NMEA2kSource_bInit,
        .pfnRegisterGatewayMenus = GUI_vRegisterGatewayMenus,
        .pfnUnRegisterGatewayMenus = GUI_vUnRegisterGatewayMenus,
        .pfnRegisterUnits = GUI_vRegisterNMEA2KUnits,
        .pfnUnRegisterUnits = GUI_vUnRegisterNMEA2KUnits,
    };
    T_UI_UPCALLS_vInstallNmea(&nmea);

    static const UI_ACCESSORIES_CALLS accessories = {.pfnAlarmCheckTimer = T_ALARM_vCheckTimer};
    T_UI_UPCALLS_vInstallAccessories(&accessories);

    static const UI_TROLLING_CALLS trolling = [] {
        UI_TROLLING_CALLS t = {.pfnStevrinNavigationPaused = T_STEVRIN_bIsNavigationPaused};
        vFillInfoTrolling(&t);
        return t;
    }();
    T_UI_UPCALLS_vInstallTrolling(&trolling);

    // The capture review draws the simulator's and recording's captions
    // over every view; the snapshot's menu entry goes into the sonar
    // side's "Accessories" tab.
    static const UI_SONAR_CALLS sonar = [] {
        UI_SONAR_CALLS t = {
            .pfnElementBit = u32ElementBit,
            .pfnReportSonarYOrigin = T_N_HISTORY_vReVerifyAndUpdateActiveSonarWindowSettings,
            .pfnDrawSimMessage = T_VIEW_vDrawSimMessage,
            .pfnDrawRecordingMessage = T_VIEW_vDrawRecordingMessage,
            .pfnDrawCaptureReviewView = T_VIEW_vDrawCaptureReviewView,
            .pfnUpdateSnapshotMenu = T_VIEW_vUpdateSnapshotMenu,
            .pfnUpdatePlaybackSpeedState = T_VIEW_vUpdatePlaybackSpeedState,
            .pfnUpdateProgressIcons = T_VIEW_vUpdateProgressIcons,
            .pfnUpdatePlaybackMode = T_VIEW_bUpdatePlaybackMode,
            .pfnRequestThumbnailLoad = T_VIEW_vRequestThumbnailLoad,
            .pfnLoadImageThumbnails = T_VIEW_vLoadImageThumbnails,
            .pfnLoadFullViewImage = T_VIEW_vLoadFullViewImage,
            .pfnSRViewStateChanging = T_VIEW_vSRViewStateChanging,
            .pAccessoriesTab = &txtTabAccessories,
        };
        vFillInfoSonar(&t);
        return t;
    }();
    T_UI_UPCALLS_vInstallSonar(&sonar);

    static const UI_MEDIA_CALLS media = {
        .pfnFindPreviousThumbNail = T_MMC_eFindPreviousThumbNail,
        .pfnFindNextThumbNail = T_MMC_eFindNextThumbNail,
        .pfnFindLastThumbNail = T_MMC_eFindLastThumbNail,
        .pfnFindPreviousThumbNailImage = T_MMC_eFindPreviousThumbNailImage,
        .pfnFindNextThumbNailImage = T_MMC_eFindNextThumbNailImage,
        .pfnFindLatestThumbnail = T_MMC_eFindLatestThumbnail,
        .pfnThumbNailsInList = T_MMC_u32ThumbNailsInList,
        .pfnOpenPlaybackFile = T_MMC_bOpenListedPlaybackFile,
    };
    T_UI_UPCALLS_vInstallMedia(&media);

    // The point-of-sale script's lake-demo switch is not wired to the chart:
    // its lines change nothing.
    static const UI_CHART_CALLS chart = {.pfnToggleDisplayUpdateFreeze = T_CHART_3D_vToggleDisplayUpdateFreeze};
    T_UI_UPCALLS_vInstallChart(&chart);
}
