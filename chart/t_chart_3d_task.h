// The 3D chart view's layer callback: the pane of the bird's-eye views.
// While no 3D terrain frame is available it draws the perspective view and
// tells the navigation painters so ("IBP3" = 0).
#pragma once

#include "kernel/l_types.h"
#include "ui/u_view.h"

void T_CHART_3D_vDrawVuruzave(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
