// What the history task asks of the sonar screens above it. The table is
// constant and filled in sonar/sonar_upcalls.cpp, the one file of the
// sonar that sees every sub-layer, so it is complete before any task
// starts.
#pragma once

typedef struct tag_HISTORY_SCREENS_CALLS {
    // Close the Flankview, Keelview or 360 sweep enhance dialog.
    void (*pfnDestroyFvEnhanceDialog)(void);
    void (*pfnDestroyKvEnhanceDialog)(void);
    void (*pfnDestroySweepEnhanceDialog)(void);
} HISTORY_SCREENS_CALLS;

extern const HISTORY_SCREENS_CALLS g_sHistoryScreensCalls;
