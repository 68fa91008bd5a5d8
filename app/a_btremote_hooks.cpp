// The accessories' tables of the chart, the navigation and the radar (the
// wireless remote's keys, the trip log's dark box in the radar's info
// views), and the composition root's own: the names under which the
// sonar, chart, navigation and radar registered the items the remote
// steps.
#include "app/a_hooks.h"

#include "accessories/t_acc_upcalls.h"
#include "chart/t_chart_task.h"
#include "chart/u_chart_generic.h"
#include "nav/core/t_nav_gps_menus.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_menus_chart.h"
#include "radar/t_radar_menu.h"
#include "radar/t_radar_view.h"
#include "sonar/dsp/s_transducer_texts.h"

#include <cstring>

// The navigation's main header brings the navigation's view constants,
// which clash with the radar view's own; its tab's name is all that is
// needed of it.
extern TEXT_TABLE Nav_Tab;

namespace {

// The owners' items and menus the remote steps or opens, found by their
// English name: the sonar's, the chart and navigation tabs' and the radar's.
const TEXT_TABLE* pOwnerItemName(const TEXT_TABLE* pName)
{
    static const TEXT_TABLE* const apOwn[] = {
        // sonar
        &txt360Color, &txt360Sensitivity, &txt360SonarSettings, &txt360Speed, &txtBeamSelect, &txtChartSpeed,
        &txtDisplay, &txtDownSensitivity, &txtFVColors, &txtFVRange, &txtFVSensitivity, &txtFVSide, &txtFishID,
        &txtFlarix, &txtImagingFrequency, &txtLowerRange, &txtNoiseFilter, &txtRTSWindow, &txtSensitivity,
        &txtSonarColors, &txtTabSonar, &txtSurfaceClutter,
        // chart and navigation
        &Chart_Tab, &Nav_Tab, &Casting_Rings, &Chart_Declutter, &Chart_Detail_Level, &Chart_Orientation,
        &Depth_Colors, &Depth_Highlight, &Shaded_Depth, &Shallow_Water_Highlight,
        // radar
        &txtRadar, &txtRange, &txtGain, &txtSTC, &txtFTC, &txtInterferenceRejection, &txtRadarColors,
        &txtRangeRings,
    };
    for (const TEXT_TABLE* p : apOwn)
        if (strcmp((*p)[0], (*pName)[0]) == 0)
            return p;
    return nullptr;
}

} // namespace

void A_HOOKS_vInstallBtRemote(void)
{
    static const ACC_CHART_CALLS chart = {U_CHART_GENERIC_bIsLakeChartCard, T_CHART_vChartDeclutter};
    T_ACC_UPCALLS_vInstallChart(&chart);
    static const ACC_NAV_CALLS nav = {T_NAV_vHandleMark};
    T_ACC_UPCALLS_vInstallNav(&nav);
    static const ACC_RADAR_CALLS radar = {
        .pfnIsMyRadarInfoView = T_RADAR_bIsMyRadarInfoView,
        .pfnStart = T_RADAR_vToggleStartTransmission,
        .pfnStop = T_RADAR_vToggleStopTransmission,
        .pfnTimed = T_RADAR_vToggleTimedTransmission,
    };
    T_ACC_UPCALLS_vInstallRadar(&radar);
    static const ACC_APP_CALLS app = {pOwnerItemName};
    T_ACC_UPCALLS_vInstallApp(&app);
}
