// STAND-IN of the perspective pane's drawing until the perspective view
// and the 3D chart task are built; delete it then.
//
// The draw callback fills its pane with one sea colour in place of the
// chart, describes the pane as the perspective view would (centred on the
// boat at the perspective scale "SNBS", looking along the heading),
// publishes the scale the navigation code reads ("IBPM", pixels per 2^20
// Mercator metres) and draws the perspective overlays over the fill.
#pragma once

#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"
#include "ui/u_view.h"

constexpr COLOR T_CHART_STANDIN_SEA = 0x4B3C;
constexpr S32 T_CHART_STANDIN_DEFAULT_SCALE = 16;

// The pane's description as the callback builds it (exposed for tests).
void T_CHART_vStandInViewInfo(BITMAP* pBitmap, const WINDOW_SPECIFICATION* psWindowSpec, NAV_VIEW_INFO* pNVI);

void T_CHART_3D_vDrawVuruzave(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
