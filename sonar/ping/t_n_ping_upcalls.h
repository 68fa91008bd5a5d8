// What the ping tasks ask of the sonar sub-layers above them: one table
// per neighbour, named after it. The tables are constant and filled in
// sonar/sonar_upcalls.cpp, the one file of the sonar that sees every
// sub-layer, so they are complete before any task starts.
#pragma once

#include "kernel/l_types.h"
#include "ui/u_view.h" // LAYER_ID

// The history task.
typedef struct tag_PING_HISTORY_CALLS {
    // TRUE for the views of the 360 sonar.
    BOOLEAN (*pfnIsSweepingView)(LAYER_ID eView);
    // The last sonar view visited was a side-looking or quad-beam one not
    // fed by the 360 sonar.
    BOOLEAN (*pfnNon360FVOrQuadViewLastVisited)(void);
    // FALSE stops the short transmit pulses; TRUE allows them unless a
    // down-imaging-only transducer is selected.
    void (*pfnEnableShortTransmit)(BOOLEAN bEnable);
} PING_HISTORY_CALLS;

// The sonar screens.
typedef struct tag_PING_SCREENS_CALLS {
    // The lower edge of the 2D picture in metres, automatic or manual.
    float (*pfnLowerRangeForDisplay)(void);
    // The 360 sonar's view and settings items of the menus.
    void (*pfnMenuPPIDisplay)(BOOLEAN bEnable);
    void (*pfnMenuSweepingSonarSettings)(BOOLEAN bEnable);
    // The side-view frequency item for the transducer.
    void (*pfnMenuSideScanFrequency)(U32 u32Transducer);
} PING_SCREENS_CALLS;

extern const PING_HISTORY_CALLS g_sPingHistoryCalls;
extern const PING_SCREENS_CALLS g_sPingScreensCalls;
