// What the drivers ask of the folders above them: one table per folder,
// named after it, filled once by the composition root before any task
// starts (and by the tests' worlds). The display driver blends the 3D
// picture only over a bird's-eye view, which the navigation (nav/) knows,
// and takes the 3D picture for a screen capture from the 3D chart
// (chart/). A table not installed (or removed with null), or an entry left
// null, gives the neutral answer: no bird's-eye view, and a capture without
// a 3D picture.
#pragma once

#include "kernel/l_types.h"

// The navigation (nav/).
typedef struct tag_PLATFORM_NAV_CALLS {
    // TRUE when the view now shown is one of the bird's-eye views.
    BOOLEAN (*pfnBirdsEyeViewShown)(void);
} PLATFORM_NAV_CALLS;

// The chart application (chart/).
typedef struct tag_PLATFORM_CHART_CALLS {
    // Fills an 800 x 600 RGB565 screen with the 3D chart's active picture.
    void (*pfnDumpActiveDisplayBuffer)(U32* pu32Buffer);
} PLATFORM_CHART_CALLS;

// The tables are kept by reference: each must outlive its use.
void H_UPCALLS_vInstallNav(const PLATFORM_NAV_CALLS* pCalls);
void H_UPCALLS_vInstallChart(const PLATFORM_CHART_CALLS* pCalls);

// The calls, each answering as above while nothing is installed.
BOOLEAN H_UPCALLS_bBirdsEyeViewShown(void);
void H_UPCALLS_vDumpActiveDisplayBuffer(U32* pu32Buffer);
