// The 3D chart view's layer callback: the pane of the bird's-eye views.
// While no 3D terrain frame is available it draws the perspective view and
// tells the navigation painters so ("IBP3" = 0). Also the image toolkit's
// start and release and the screen capture of the display page.
#pragma once

#include "kernel/l_types.h"
#include "ui/u_view.h"

void T_CHART_3D_vDrawVuruzave(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

// The image tile toolkit over its load buffer (3 MB) and three tile caches
// (256, 128 and 64 pixels; 64, 128 and 256 tiles), under mutex 44.
void T_CHART_3D_vInitImageToolkit(void);
void T_CHART_3D_vShutdownImageToolkit(void);
// The first 960000 bytes (800 x 600 RGB565) of /dev/fb0 into the buffer;
// nothing when the device does not open.
void T_CHART_3D_vDumpActiveDisplayBuffer(U32* pu32Buffer);
