// What the info task's formatting and drawing share with the task itself.
#pragma once

#include "ui/t_info.h"
#include "ui/t_ui_upcalls.h"

namespace t_info {

// The transparency last chosen with T_INFO_vSetAlpha.
U8 alpha(void);
// The propeller animation frame, 0..2.
U32 propFrame(void);
// The bar's two sets of five readout selections (navigation, standard).
const FOURCHARID* selectionNavigation(void);
const FOURCHARID* selectionStandard(void);
// The task's copy of "CVEW"; the setter is for the task and its tests.
S32 currentView(void);
void setCurrentView(S32 view);

// Raises the top of what the info layers drew at the bottom of the frame
// (T_INFO_s32ReadoutsTop) to the row `s32Top` (the first row above).
void noteReadoutsTop(S32 s32Top);

// The bar's navigation strip, after its cells: whether cell 0 or 1, and
// whether any cell, was drawn.
void drawNavigationStrip(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, BOOLEAN bLeftCellsDrawn,
                         BOOLEAN bAnyCellDrawn, U32 nLang);

} // namespace t_info
