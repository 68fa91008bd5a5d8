// What the instrument bar's navigation strip and the cursor readout ask of
// the subsystems above the user interface.
//
// The chart cursor's panes, the waypoints' large icons and the
// man-overboard query are the navigation core's; the sonar cursor's panes
// and zoom windows the sonar history's. Everything else here is a STAND-IN, answering as its subsystem
// does while it has nothing to show; the module that builds one replaces
// its line in an A_INFO_STANDINS_vFill function with the real call and
// deletes the stand-in:
// The radar's readout boxes and its split divider are the radar's own.
// The position-hold flag, index and target name are the trolling-motor
// link's.
#include "app/a_info_standins.h"

#include "nav/data/g_nav_icons.h"
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_views.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "radar/t_radar_readout.h"
#include "radar/t_radar_view.h" // T_RADAR_s32CalculateSplitPosition
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/screens/t_n_history_zoom_windows.h"
#include "trolling/t_stevrin.h"
#include "ui/t_view.h"

#include <cstdio>

namespace {

constexpr U32 NO_WAYPOINT = 0xFFFF;

const ICON* pCursorIcon(void) { return &Cursor_icon; }

const ICON* pLargeWaypointIcon(U32 u32Waypoint)
{
    if (u32Waypoint >= NO_WAYPOINT)
        return nullptr;
    const U8 u8Icon = T_NAV_u8GetWaypointIcon(u32Waypoint);
    return u8Icon < NAV_ICON_COUNT ? g_NAV_Icons_Large[u8Icon] : nullptr;
}

// ---- Stand-ins ----


// The link's 12-character name, terminated, cut to the caller's buffer.
void vStevrinTargetName(char* pacName, U32 u32Size)
{
    if (pacName == nullptr || u32Size == 0)
        return;
    char acName[13] = {};
    T_STEVRIN_vGetActiveStr(acName);
    snprintf(pacName, u32Size, "%s", acName);
}

} // namespace

void A_INFO_STANDINS_vFillNav(UI_NAV_CALLS* pCalls)
{
    pCalls->pfnMOBInProgress = T_NAV_bIsMOBInProgress;
    pCalls->pfnIsMyChartCursorView = T_NAV_bIsMyChartCursorView;
    pCalls->pfnCursorIcon = pCursorIcon;
    pCalls->pfnLargeWaypointIcon = pLargeWaypointIcon;
}

void A_INFO_STANDINS_vFillSonar(UI_SONAR_CALLS* pCalls)
{
    pCalls->pfnIsMyCursorView = T_N_HISTORY_bIsMyCursorView;
    pCalls->pfnDrawSiZoomWindow = T_N_HISTORY_bDrawFvZoomWindow;
    pCalls->pfnDrawDiZoomWindow = T_N_HISTORY_bDrawKvZoomWindow;
    t_n_history::vSetZoomCursorIcon(&Cursor_icon);
    pCalls->pfnMSSCursorOffset = T_N_HISTORY_bMSSCursorOffset;
    pCalls->pfnCursoredWaypointInMSS = T_N_HISTORY_bCursoredWaypointInMSS;
}

void A_INFO_STANDINS_vFillRadar(UI_RADAR_CALLS* pCalls)
{
    pCalls->pfnSetRadarReadoutBoxDrawing = T_RADAR_vSetReadoutBoxDrawing;
    pCalls->pfnDrawRadarReadoutInfoBox = T_RADAR_vDrawReadoutInfoBox;
    pCalls->pfnRadarSplitPosition = T_RADAR_s32CalculateSplitPosition;
}

void A_INFO_STANDINS_vFillTrolling(UI_TROLLING_CALLS* pCalls)
{
    pCalls->pfnStayvaneActive = T_STEVRIN_bIsStayvaneActive;
    pCalls->pfnStayvaneIndex = T_STEVRIN_u16GetStayvaneIndex;
    pCalls->pfnStevrinTargetName = vStevrinTargetName;
}
