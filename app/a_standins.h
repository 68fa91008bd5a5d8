// STAND-INS of the calls the menu task makes upward, into subsystems not
// built yet; the composition root installs them as the menu task's
// neighbours (ui/t_menu.h). Each answers as the subsystem does while it
// has nothing to show: no view shows the radar
// and its tuning is refused. The module that builds one of them deletes
// its declaration here and its definition in a_standins.cpp.
#pragma once

#include "kernel/l_types.h"
#include "store/lang.h"
#include "ui/u_view.h" // LAYER_ID, SPLIT_WINDOW_TYPE

// Radar (its view question is stood in by the navigation core's
// neighbours, nav/core/neighbour_standins.h).
BOOLEAN T_RADAR_bHandleTune(void);
void T_RADAR_vHandleManualTune(void);

// ---- The info task's neighbours above it (ui/t_info.h) ----
//
// The trolling motor's navigation is not enabled. (The radar's info-view
// question is stood in by the navigation core's neighbours.)
BOOLEAN U_NAV_STEVRIN_bIsStevrinNavigationEnabled(void);
