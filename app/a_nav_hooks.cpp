// The navigation's calls upward, one table per neighbour: the data
// sub-layer's call into the core, the system's shutdown and version check,
// the chart's calls: the pane painters (stand-ins until the chart views
// are built), the chart-source item and the custom chart layers; and the
// NMEA task's calls up into the navigation.
#include "app/a_hooks.h"

#include "chart/t_chart.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_pane.h"
#include "chart/t_chart_settings.h"
#include "chart/t_chart_standin.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_select.h"
#include "nav/core/t_nav.h"
#include "nav/data/g_nav_icons.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/data/u_nav_geometry.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_views.h"
#include "nmea/t_nmea.h"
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
                                          T_CHART_vSetStevrinPath};
    T_NAV_UPCALLS_vInstallChart(&chart);
    // The NMEA task: the AIS menus, the chart views it wakes when the
    // date comes, the Mercator scale and the integer sine of the
    // navigation, the Nav tab (with its icon) of its override selector and
    // of the first receiver, and the sonar side's "Accessories" tab of the
    // heading sensor's calibration.
    static const NMEA_NAV_CALLS nmea = {
        T_NAV_vSetupAISMenuItems,
        [] { return (BOOLEAN)(T_NAV_bIsMyChartView(-3) || T_NAV_bIsMyBirdsEyeView(-3)); },
        U_NAV_u16ScalingMMPerKm,
        U_NAV_nIntSin,
        U_NAV_nIntCos,
        &Nav_Tab,
        &Navtab_icon,
        &txtTabAccessories};
    T_NMEA_vInstallNavCalls(&nmea);
}
