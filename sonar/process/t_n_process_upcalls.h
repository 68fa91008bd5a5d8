// What the processing task asks of the history task above it: it hands
// up the columns and sweep steps it has made ready and the playback's
// scroll changes. The table is constant and filled in
// sonar/sonar_upcalls.cpp, the one file of the sonar that sees every
// sub-layer, so it is complete before any task starts.
#pragma once

#include "kernel/l_types.h"
#include "sonar/dsp/s_types.h" // BEAM

// Defined in sonar/process/t_n_process.h; named here only, so that the
// many includers of the history's header do not take in the processing's.
typedef struct tag_ACCUMULATOR_VIEW ACCUMULATOR_VIEW;
typedef struct tag_ACCUMULATOR_READING ACCUMULATOR_READING;

// Signalled when the beam of the real-time strip ("CSRB") has new data;
// the history task waits on it.
constexpr SEMA SEMA_RTS = 128;

typedef struct tag_PROCESS_HISTORY_CALLS {
    // Columns of the beam are ready: the history adds them to its windows,
    // reading them from the view (valid for the call) and noting in the
    // reading what it took; the processing task consumes them afterwards.
    void (*pfnAddColumns)(U32 u32NumColumns, BEAM Beam, U8 u8Transducer, const ACCUMULATOR_VIEW* pView,
                          ACCUMULATOR_READING* pReading);
    // A 360 sweep step is ready at the position.
    void (*pfnProcessPPISonar)(S32 s32CurrentPosition, BEAM Beam, U32 u32TargetFactor, BOOLEAN bClockwise);
    void (*pfnSetReverseScroll)(BOOLEAN bReverse, BOOLEAN bEndFill);
    // The ping time stamps of the columns at the playback's seek edge.
    void (*pfnLookupColumnPingTimeStamps)(BOOLEAN bReverse, U32* pu32TimeStamps);
    // A playback starts: the history empties.
    void (*pfnPrepareForPlayback)(void);
} PROCESS_HISTORY_CALLS;

extern const PROCESS_HISTORY_CALLS g_sProcessHistoryCalls;
