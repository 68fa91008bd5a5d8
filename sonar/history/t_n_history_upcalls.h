// What the history task asks of the sonar screens above it. The table is
// constant and filled in sonar/sonar_upcalls.cpp, the one file of the
// sonar that sees every sub-layer, so it is complete before any task
// starts.
#pragma once

#include "kernel/l_types.h"

// The transducer database's walkers over its event tables and the menus
// the history's view enabling switches (sonar/screens/).
typedef struct tag_HISTORY_WALKERS {
    void (*pfnEnable)(BOOLEAN bConnected);
    void (*pfn2DEnable)(U8 u8Transducer);
    void (*pfnImagingEnable)(U8 u8Transducer);
    void (*pfn360ImagingEnable)(U8 u8Transducer);
    void (*pfnCompositeEnable)(U8 u8Transducer, U32 u32Elements);
    void (*pfnComposite360Enable)(U8 u8Transducer, U32 u32Elements);
    void (*pfnMenuJigging)(U32 u32Transducer2D, U32 u32TransducerFV);
    void (*pfnMenuSideScanFrequency)(U32 u32Transducer);
    void (*pfnMenuSweepingSonarSettings)(BOOLEAN bEnable);
    void (*pfnMenuPPIDisplay)(BOOLEAN bEnable);
} HISTORY_WALKERS;

typedef struct tag_HISTORY_SCREENS_CALLS {
    // Close the Flankview, Keelview or 360 sweep enhance dialog.
    void (*pfnDestroyFvEnhanceDialog)(void);
    void (*pfnDestroyKvEnhanceDialog)(void);
    void (*pfnDestroySweepEnhanceDialog)(void);
    HISTORY_WALKERS Walkers;
} HISTORY_SCREENS_CALLS;

extern const HISTORY_SCREENS_CALLS g_sHistoryScreensCalls;
