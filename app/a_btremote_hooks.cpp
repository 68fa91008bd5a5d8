// The wireless remote's calls up into the chart, sonar, navigation, radar
// and trolling-motor subsystems, which all sit above the accessories.
#include "app/a_hooks.h"

#include "accessories/t_btremote.h"
#include "chart/t_chart_task.h"
#include "chart/u_chart_generic.h"
#include "nav/core/t_nav_gps_menus.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_menus_chart.h"
#include "radar/t_radar_menu.h"
#include "radar/t_radar_view.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "sonar/history/t_n_history_mss.h"
#include "sonar/review/t_view_review.h"

#include <cstring>

// The trolling-motor menus' header brings the navigation's view constants,
// which clash with the radar view's own; the one call is declared here and
// the linker checks it against its definition.
void T_STEVRIN_vBluetoothRemoteStayvane(void);
// The navigation's main header clashes the same way; its tab's name is all
// that is needed of it.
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
    static const BTREMOTE_CALLS calls = {
        .pfnIsLakeChartCard = U_CHART_GENERIC_bIsLakeChartCard,
        .pfnMark = T_NAV_vHandleMark,
        .pfnToggleRecording = T_VIEW_vToggleRecordingState,
        .pfnChartDeclutter = T_CHART_vChartDeclutter,
        .pfnRadarStart = T_RADAR_vToggleStartTransmission,
        .pfnRadarStop = T_RADAR_vToggleStopTransmission,
        .pfnRadarTimed = T_RADAR_vToggleTimedTransmission,
        .pfnStayvane = T_STEVRIN_vBluetoothRemoteStayvane,
        .pfnDeploy = T_N_HISTORY_vDeployAction,
        .pfnRetract = T_N_HISTORY_vRetractAction,
        .pAccessoriesTab = &txtTabAccessories,
        .pfnItemName = pOwnerItemName,
    };
    T_BTREMOTE_vInstallCalls(&calls);
}
