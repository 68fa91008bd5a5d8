// What the history task asks of the sonar screens above it. The table is
// constant and filled in sonar/sonar_upcalls.cpp, the one file of the
// sonar that sees every sub-layer, so it is complete before any task
// starts.
#pragma once

#include "kernel/l_types.h"
#include "sonar/dsp/s_fishid.h" // FISH_TARGET_HISTORY, BITMAP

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
    // The view removals held back by the walkers' changes go out.
    void (*pfnEndViewChanges)(void);
    // The bow-mounted 360 unit's offset item of the menus.
    void (*pfnMenuBowMounted360Offset)(BOOLEAN bEnable);
    // A beam's fish symbols over a 2D window's columns.
    void (*pfnDrawStandardFishHistory)(BITMAP* pBmp, FISH_TARGET_HISTORY* pTargetHistory, PIXEL OldestColumn,
                                       PIXEL NewestColumn, PIXEL BottomPixel, PIXEL TopPixel, U32 u32UpperSamples,
                                       U32 u32LowerSamples, UNIT_TYPE DepthUnits, COLOR NumberColor,
                                       BOOLEAN bSlanted);
    // The 360 frame's pixel map: emptied, and one pixel's entry.
    void (*pfnResetPixelMap)(void);
    U32 (*pfnPixelMapEntry)(S32 x, S32 y);
} HISTORY_SCREENS_CALLS;

extern const HISTORY_SCREENS_CALLS g_sHistoryScreensCalls;
