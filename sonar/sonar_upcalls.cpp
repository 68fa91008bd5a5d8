// The sonar's composition of its sub-layers: each table of calls a lower
// sub-layer makes upward, filled with the functions of the sub-layer
// above. Constant, so they are complete before any task starts.
#include "sonar/dsp/s_mss.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/dsp/s_transducer_menus.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_upcalls.h"
#include "sonar/ping/t_n_ping_upcalls.h"
#include "sonar/process/t_n_process_upcalls.h"
#include "sonar/screens/t_n_history_imaging.h"
#include "sonar/screens/t_n_history_screens.h"

// Binds the upward calls of the ping, process and history sub-layers to their implementations, so
// the lower ones need not include the headers of those above. Entries are matched to fields by
// position alone, so reordering a struct means reordering its table here. A const at namespace
// scope is visible to other translation units only if an extern declaration precedes it.
const PING_HISTORY_CALLS g_sPingHistoryCalls = {
    T_N_HISTORY_bIsSweepingView,
    T_N_HISTORY_bGetNon360FVOrQuadViewLastVisited,
    T_N_HISTORY_vEnableShortTransmit,
};

const PING_SCREENS_CALLS g_sPingScreensCalls = {
    T_N_HISTORY_fGetLowerRangeForDisplay,
    vMenuPPIDisplay,
    vMenuSweepingSonarSettings,
    vMenuSideScanFrequency,
};

const PROCESS_HISTORY_CALLS g_sProcessHistoryCalls = {
    T_N_HISTORY_vAddColumns,
    T_N_HISTORY_vProcessPPISonar,
    T_N_HISTORY_vSetReverseScroll,
    T_N_HISTORY_vLookupColumnPingTimeStamps,
    T_N_HISTORY_vPrepareForPlayback,
};

// The inner braces fill a nested struct of transducer and menu calls. Three of its menu functions
// also appear in g_sPingScreensCalls, but in the opposite order, so lines cannot be copied between
// the tables.
const HISTORY_SCREENS_CALLS g_sHistoryScreensCalls = {
    t_n_history::vDestroyFvEnhanceDialog,
    t_n_history::vDestroyKvEnhanceDialog,
    T_N_HISTORY_vDestroySweepEnhanceDialog,
    {S_TRANSDUCER_vEnable, S_TRANSDUCER_v2DEnable, S_TRANSDUCER_vImagingEnable, S_TRANSDUCER_vGyreviewEnable,
     S_TRANSDUCER_vCompositeEnable, S_TRANSDUCER_vComposite360Enable, vMenuJigging, vMenuSideScanFrequency,
     vMenuSweepingSonarSettings, vMenuPPIDisplay},
    S_TRANSDUCER_vEndViewChanges,
    vMenuBowMounted360Offset,
    S_FISHID_vDrawStandardFishHistory,
    t_n_history::vResetPixelMap,
    t_n_history::u32PixelMapEntry,
};
