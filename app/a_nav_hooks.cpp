// The navigation's calls upward, one table per neighbour: the data
// sub-layer's call into the core, the core's calls into the group manager,
// the system's shutdown and version check,
// the chart's calls: the pane painters (stand-ins until the chart views
// are built), the chart-source item and the custom chart layers; and the
// NMEA task's calls up into the navigation and the card task.
#include "app/a_hooks.h"

#include "chart/t_chart_3d.h"
#include "chart/t_chart_highway.h"
#include "chart/t_chart.h"
#include "chart/t_chart_info.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_pane.h"
#include "chart/t_chart_settings.h"
#include "chart/t_chart_3d_task.h"
#include "chart/t_chart_task.h"
#include "chart/t_nav_info.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_select.h"
#include "media/t_mmc_thumblist.h"
#include "media/t_mmc_volume.h"
#include "nav/core/t_nav.h"
#include "nav/data/g_nav_icons.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/data/u_nav_geometry.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_views.h"
#include "nav/data/u_nav_position.h"
#include "nav/manager/t_nav_edit.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_edit.h"
#include "nav/manager/t_nav_group_dialogs.h"
#include "nav/manager/t_nav_group_entry.h"
#include "nav/manager/t_nav_group_rumbrel.h"
#include "nav/manager/t_nav_group_keys.h"
#include "nav/manager/t_nav_group_actions.h"
#include "nav/manager/t_nav_group_share.h"
#include "nmea/t_nmea.h"
#include "pilot_book/t_html.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "system/u_shutdown.h"
#include "system/version.h"

void A_HOOKS_vInstallNav(void)
{
    // The track being recorded, for the back-track.
    static const NAV_CORE_CALLS core = {T_NAV_pGetCurrentTrackPtr};
    T_NAV_UPCALLS_vInstallCore(&core);
    // The wipe's shutdown; the group start-up rebuilds the root group after
    // an upgrade from a release without groups.
    static const NAV_SYSTEM_CALLS system = {U_SHUTDOWN_vShutdown, VERSION_bIsUpgradingToGroupedWaypointManagement};
    T_NAV_UPCALLS_vInstallSystem(&system);
    // The card code: the folder of the navigation-data exports, and the
    // snapshot list a waypoint's snapshot is looked up in.
    static const NAV_CARD_CALLS card = {T_MMC_pcDeviceMakeDirectory, T_MMC_pFindThumbNailInListByLocation};
    T_NAV_UPCALLS_vInstallCard(&card);
    // The chart panes of the views the navigation task registers (the
    // perspective one still the stand-in's), the chart's rotation for the
    // painters, and the chart menus. Then the lake-chart cards: their
    // folders and lake list for the menus, the store demonstration, and
    // the lake-chart paths and pick of contour following.
    static const NAV_CHART_CALLS chart = {T_CHART_vDrawChartView,
                                          T_CHART_3D_vDrawVuruzave,
                                          T_CHART_s32GetChartOrientationAngle,
                                          T_CHART_vCallRegisterChartSelectMenuItem,
                                          T_CHART_LAYER_bIsCustomNeeded,
                                          T_CHART_LAYER_vSetupCustomChartLayerMenu,
                                          T_CHART_vGetMapfoldMask,
                                          U_CHART_GENERIC_bIsFolderOnCard,
                                          U_CHART_GENERIC_nLakeListGetNumberOfRecords,
                                          T_CHART_bMapfoldBaseChartOnCard,
                                          U_CHART_GENERIC_bIsPOSMode,
                                          U_CHART_GENERIC_bIsChartCardOpen,
                                          T_CHART_nGetFTCPaths,
                                          U_CHART_GENERIC_vDORRIMStevrinInit,
                                          T_CHART_vSetStevrinPath,
                                          T_CHART_vEnableChartInPopupWindow,
                                          T_CHART_vReRenderAll,
                                          T_CHART_vChartDeclutter,
                                          T_CHART_vChartDeclutterHandleZoom,
                                          T_CHART_3D_bIn3DView,
                                          T_CHART_3D_bClipLineTo3DView,
                                          T_CHART_3D_vProjectPoint,
                                          T_CHART_3D_pPush3DView,
                                          T_CHART_3D_vUpdate3DView,
                                          T_CHART_3D_pPop3DView,
                                          T_CHART_3D_bGetCopyOfActiveNVIAndDisplay,
                                          T_CHART_nCalculateHighwayEyeOffsetMM,
                                          T_CHART_nCalculateHighwayPixelsPerMMM,
                                          T_CHART_vSetVuruzaveHighwayViewCustomColor,
                                          T_NAV_INFO_bHandleKeys,
                                          T_NAV_INFO_vReset,
                                          T_CHART_INFO_vAddNearestTargetVessel,
                                          T_CHART_INFO_vHandlePortInfoMenu,
                                          T_CHART_vDrawChartInPopupWindow,
                                          [](U32 n, NAV_LAKE_RECORD* p) -> BOOLEAN {
                                              if (!U_CHART_GENERIC_bLakeListIsRecordValid(n))
                                                  return FALSE;
                                              p->pcName = U_CHART_GENERIC_pcLakeListGetName(n);
                                              p->bHiDef = U_CHART_GENERIC_bLakeListIsHiDef(n);
                                              p->pcHiDefCode = U_CHART_GENERIC_pcLakeListGetHiDefCode(n);
                                              p->pcInfo1 = U_CHART_GENERIC_pcLakeListGetInfo1(n);
                                              p->pcInfo2 = U_CHART_GENERIC_pcLakeListGetInfo2(n);
                                              p->dLatitude = U_CHART_GENERIC_fLakeListGetLatitude(n);
                                              p->dLongitude = U_CHART_GENERIC_fLakeListGetLongitude(n);
                                              p->nChartScale = U_CHART_GENERIC_fLakeListGetChartScale(n);
                                              return TRUE;
                                          },
                                          T_HTML_vDrawHtmlView,
                                          U_CHART_GENERIC_vHoldLakeRenderer};
    T_NAV_UPCALLS_vInstallChart(&chart);
    // The group manager, above the core: its opening, closing and refresh,
    // its notes and the waypoints' visibility by group; and its answers to
    // the waypoint table (its input state, the default waypoint name, the
    // search for a waypoint).
    static const NAV_MANAGER_CALLS manager = {
        .pfnSetup = T_NAV_GROUP_vSetup,
        .pfnShutdown = T_NAV_GROUP_vShutdown,
        .pfnReset = T_NAV_GROUP_vReset,
        .pfnReturnToBrowseState = T_NAV_GROUP_vReturnToBrowseState,
        .pfnRefreshDirectory = T_NAV_GROUP_vRefreshDirectory,
        .pfnIsOpen = T_NAV_GROUP_vWindowExist,
        .pfnNote = T_NAV_GROUP_vSetNavUIRawNoteWithTimeout,
        .pfnNoteTick = T_NAV_vHandleUpdateNAVUITimer,
        .pfnCheckWaypointInVisibleGroup = T_NAV_GROUP_vCheckWaypointInVisibleGroup,
        .pfnIsWaypointInVisibleGroup = T_NAV_GROUP_bCheckWaypointIsInVisibleGroup,
        .pfnSetWaypointVisible = T_NAV_GROUP_vSetWaypointVisible,
        .pfnSetCurrentHighlight = T_NAV_GROUP_vSetCurrentHighlight,
        .pfnHandleKeys = T_NAV_GROUP_bHandleKeys,
        .pfnWaypointSettingsSetup = T_NAV_GROUP_vWaypointSettings_Setup,
        .pfnEditHandleKeys = T_NAV_EDIT_bHandleKeys,
        .pfnEditResetState = T_NAV_EDIT_vResetState,
        .pfnEditReset = T_NAV_EDIT_vReset,
        .pfnAisTargetListSetup = T_NAV_vAisTargetListSetup,
        .pfnAisLimitsSetup = T_NAV_EDIT_vAisLimitsSetUp,
        .pfnSelectWaypointSetup = T_NAV_EDIT_bSelectWaypointSetup,
        .pfnSelectLakeListSetup = T_NAV_EDIT_bSelectLakeListSetup,
        .pfnSelectTWRPointSetup = T_NAV_EDIT_bSelectTWRPointSetup,
        .pfnEditWaypointSetup = T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup,
        .pfnEditRouteSetup = T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup,
        .pfnEditRumbrelSetup = T_NAV_GROUP_vEditSelectedRumbrel_Setup,
        .pfnRumbrelInfoSetup = T_NAV_GROUP_vSelectedRumbrelInfo,
        .pfnSelectIconForMark = T_NAV_GROUP_vSelectWaypointIconForMark,
        .pfnDefaultRouteName = T_NAV_GROUP_pGetDefaultRouteName,
        .pfnHandleNewData = T_NAV_GROUP_vHandleNewData,
        .pfnCurrentTrackAppearanceSetup = T_NAV_EDIT_vCurrentTrackAppearanceSetup,
        .pfnTrackDefaultsSetup = T_NAV_EDIT_vTrackDefaultsSetup,
        .pfnCopyContentForAddLink = T_NAV_GROUP_u16CopyContentForAddLink,
        .pfnExportSelectedDataItems = T_NAV_GROUP_vExportSelectedDataItems,
        .pfnKeepInputStateMode = T_NAV_GROUP_vKeepInputStateMode,
        .pfnDefaultWaypointName = T_NAV_GROUP_pGetDefaultWaypointName,
        .pfnFindWaypoint = T_NAV_GROUP_u16FindWaypoint};
    T_NAV_UPCALLS_vInstallManager(&manager);
    // The NMEA task: the AIS menus, the chart views it wakes when the
    // date comes, the Mercator scale and the integer sine of the
    // navigation, the Nav tab (with its icon) of its override selector and
    // of the first receiver; the AIS target list that a timed-out target
    // leaves; the waypoints, position text and heading arithmetic of the
    // output and the diagnostic view.
    static const NMEA_NAV_CALLS nmea = {
        T_NAV_vSetupAISMenuItems,
        [] { return (BOOLEAN)(T_NAV_bIsMyChartView(-3) || T_NAV_bIsMyBirdsEyeView(-3)); },
        U_NAV_u16ScalingMMPerKm,
        U_NAV_nIntSin,
        U_NAV_nIntCos,
        &Nav_Tab,
        &Navtab_icon,
        T_NAV_vDeleteTargetListIndex,
        T_NAV_vCopyWaypointName,
        T_NAV_vCopyWaypointPoint,
        [](DATA_TYPE eType, double dDegrees, char* pcText, U32 u32Format, U32 u32Lang, U32 u32Spacing) {
            U_NAV_vFormatPosition(eType, dDegrees, pcText, (NAV_FORMAT_ENUM)u32Format, u32Lang,
                                  (INFO_POSITION_SPACING)u32Spacing);
        },
        U_NAV_nHeadingDiff,
        U_NAV_nHeadingSum};
    static_assert(NMEA_POSITION_TEXT_BYTES >= NAV_POSITION_TEXT_BYTES);
    T_NMEA_UPCALLS_vInstallNav(&nmea);
    // The NMEA code's other neighbours: the card task's card queries, and
    // the sonar side's "Accessories" tab of the heading sensor's
    // calibration and the NMEA 2000 gateway menus.
    static const NMEA_CARD_CALLS nmeaCard = {T_MMC_vFindMMCSlot, T_MMC_eReadMMCCardType,
                                             T_MMC_bGetVolumeInfoFromDeviceIndex};
    T_NMEA_UPCALLS_vInstallCard(&nmeaCard);
    static const NMEA_SONAR_CALLS nmeaSonar = {&txtTabAccessories};
    T_NMEA_UPCALLS_vInstallSonar(&nmeaSonar);
}
