// STAND-INS for the group manager's screen and search, not built yet: the
// painter of layer 276 draws only the note shown (the list, bars and path
// come with the screen), the chart preview's scale is not computed, and a
// search is never entered. Keep the names and arguments when the screen and
// the search replace this file.
#pragma once

#include "kernel/l_types.h"
#include "ui/u_view.h"

// Layer 276's painter: the note shown, under RES_NAV_DATA.
void T_NAV_GROUP_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// The chart preview of the rows shown: nothing.
void T_NAV_GROUP_vComputeChartScale(void);
// Leaves search mode: nothing.
void T_NAV_GROUP_vExitSearch(void);
