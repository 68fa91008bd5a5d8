// The info code's calls into the navigation core, the sonar history, the
// radar and the trolling-motor link for its navigation strip and cursor
// readout (their entries of the tables of ui/t_ui_upcalls.h). The
// navigation core's icons are its own; the rest are STAND-INS
// (a_info_standins.cpp) until those subsystems are built.
#pragma once

#include "ui/t_ui_upcalls.h"

// Fill the strip's and the cursor readout's entries of each table.
void A_INFO_STANDINS_vFillNav(UI_NAV_CALLS* pCalls);
void A_INFO_STANDINS_vFillSonar(UI_SONAR_CALLS* pCalls);
void A_INFO_STANDINS_vFillRadar(UI_RADAR_CALLS* pCalls);
void A_INFO_STANDINS_vFillTrolling(UI_TROLLING_CALLS* pCalls);
