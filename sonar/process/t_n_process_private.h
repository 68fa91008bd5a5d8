// The processing task's private header: the state its files share, the
// seam through which a ping reaches the signal functions, the depth choice
// and the steps of the task.
//
// Included by the task's own files in sonar/process/ (t_n_process.cpp,
// which defines s_tProcess, and _depth, _ping, _display), which are the
// task split into files by duty (mails and keys, depth, ping steps,
// display reads); and by the test worlds, tests and benchmarks that stand
// in for the task's surroundings: they put recorders around the signal
// functions, set settings and accumulators up, reset the task between
// tests and call its steps directly. Nothing else includes it: other
// modules reach the processing through sonar/process/t_n_process.h.
//
// s_tProcess is the task's state that more than one of its files uses;
// what one file alone uses is static in that file (the playback mode, the
// pacing, the model's beams and the shut-down flag in t_n_process.cpp, the
// publication stamp and the 455 kHz lapse count in _depth, the working
// buffers and the ping rate in _ping, the 360 store and the side filter
// in _display). Each member says which files write it and which read it.
//
// Threads: the task's own thread writes every setting. The display reads
// and the samples form of the depth choice run in the thread that draws
// the columns (the history's): they read the depth choice's inputs and
// counters and the display reads' settings without a lock, so those
// members are atomics. Accumulators are touched only under their own
// mutex (ACCUMULATOR_MUTEX), except the samples a view points at: only
// this task's thread writes them, and it is inside the hand-over that
// carries the view (vPushColumns) while they are read.
//
// Lock order of the column hand-over. Before: the history's column adder
// ran in this task's thread, took 28 (sonar info), then 27 (column stores)
// per column, and under both the accumulator's mutex, in the display read
// and the smoothed-depth read: 28 > 27 > accumulator. Now: vPushColumns
// takes the accumulator's mutex alone to open the view and lets it go,
// calls the adder (28, then 27 under it, then the windows' mutex 4 alone
// after 27 is let go), and takes the accumulator's mutex alone again to
// settle: the accumulator is never held with 28 or 27, in either order.
// Every taker of an accumulator's mutex (23-26):
// - the ping step (vPlaceInAccumulator, vOverwriteAccumulator), command 6
//   (vClearAccumulator) and the start (vInitializeAccumulators): alone;
// - vOpenView and vSettleAccumulator in the hand-over: alone;
// - T_N_PROCESS_eGetDataForDisplay and T_N_PROCESS_u32GetSmoothedDepthInSamples:
//   alone (the adder no longer calls them; tests and benchmarks do);
// - T_N_PROCESS_vGetRtsDataForDisplay (the screens' real-time strip, in the
//   view task with no sonar mutex held): alone;
// - T_N_PROCESS_vRefreshMssRtsDataForDisplay (the 360 sweep, history's 98
//   first): 98 > accumulator;
// - T_N_PROCESS_vClearAllAccumulators, one beam at a time: from the
//   history's playback clears (vEmptyHistory after its 27 is let go, the
//   scroll reversal, the ping-mask change), its beam choice (after the
//   windows are set up and 28 let go), the settle's discard and the tests:
//   alone.
// Takers of 28 and 27 are the history's: 28 > 27 (the adder, the rebuilds),
// 28 > 4 and 27 alone (the clears, the time stamp look-up); none of them
// takes an accumulator's mutex while holding 28 or 27 any more.
#pragma once

#include "sonar/process/t_n_process.h"

#include "kernel/l_types.h"
#include "sonar/dsp/s_types.h"
#include "store/database_msg.h"

#include <atomic>

namespace t_n_process {

// ---- The signal functions a ping passes through ----

// Defaults are the real functions; tests put recorders around them.
typedef struct tag_PROCESS_CALLS {
    void (*pfnTvg)(const PING_DESCRIPTOR*, const U8*, U8*, U8, BOOLEAN, WATER_TYPE, U32);
    void (*pfn2of2)(U32, const U8*, U8*, U8*);
    void (*pfnExpAverage)(U32, BEAM, const U8*, U8*, U8);
    void (*pfnNoiseRemoval)(U32, const U8*, const U8*, U8*, U8);
    U32 (*pfnFindDepth)(const PING_DESCRIPTOR*, U32, U32);
    void (*pfnScanForFish)(FISH_TARGET_LIST*, PING_DESCRIPTOR*, WATER_TYPE, U8);
    void (*pfnMergeFish)(FISH_TARGET_LIST*, const FISH_TARGET_LIST*);
    void (*pfnSaveRaw)(PING_DESCRIPTOR*);
    void (*pfnAddColumns)(U32, BEAM, U8); // vPushColumns
    void (*pfnProcessPPISonar)(S32, BEAM, U32, BOOLEAN);
    U8 (*pfnCurrentTransducer)(U8); // of a sonar source
} PROCESS_CALLS;

extern const PROCESS_CALLS REAL_CALLS;

// ---- Depth choice ----

typedef struct tag_BEAM_DEPTH_HISTORY {
    std::atomic<BEAM> LastChosenBeam;
    std::atomic<U32> u32HFBeamValidCnt;
    std::atomic<U32> u32HFBeamInValidCnt;
    std::atomic<U32> u32LFBeamValidCnt;
    std::atomic<U32> u32LFBeamInValidCnt;
    std::atomic<U32> u32ShortTxBeamValidCnt;
    std::atomic<U32> u32ShortTxBeamInValidCnt;
    std::atomic<U32> u32UnknownDepth;
} BEAM_DEPTH_HISTORY;

// Counters 0, last chosen beam 1, the 455 kHz lapse count 0.
void vResetBeamDepthHistory(void);
// The unit's depth now from the beams' keys (metres, 0 none).
float fSelectBestDepth(void);

// The mutex of each beam's accumulator, usable before the task has started.
constexpr MUTEX ACCUMULATOR_MUTEX[ACCUMULATOR_BEAMS] = {RES_ACCUMULATOR_BEAM0, RES_ACCUMULATOR_BEAM1,
                                                        RES_ACCUMULATOR_BEAM2, RES_ACCUMULATOR_BEAM3};

// ---- The state the task's files share (see above) ----

typedef struct tag_PROCESS_TASK_STATE {
    // The signal functions a ping passes through (REAL_CALLS unless a test
    // or benchmark put recorders around them before the task ran): every
    // file of the task calls through them, none writes them.
    PROCESS_CALLS Calls = REAL_CALLS;

    // The depth choice's counters: t_n_process_depth.cpp advances them (in
    // the processing task, and in the history task through the samples
    // form of the choice); the "YSSV" handler in t_n_process.cpp sets them
    // when the low frequency is chosen.
    BEAM_DEPTH_HISTORY BeamDepthHistory;

    // ---- Settings and state: t_n_process.cpp writes them from its keys
    // and mails unless a member says otherwise ----

    // "ISEN": the column check and the ping step read it.
    std::atomic<BOOLEAN> bSonarEnabled{TRUE};
    // "CCST": the depth choice, its publication and the ping step read it.
    std::atomic<U32> u32SystemState{0};
    // "CSRE" opened the recording files: the ping step saves each raw ping.
    BOOLEAN bRecordSonarActive = FALSE;
    // Set when the state becomes playback; the ping step empties the
    // history at the first recorded ping and clears it.
    BOOLEAN bPrepareForPlayback = FALSE;
    // The playback runs backwards: the ping step chooses depths by it.
    BOOLEAN bReverseScroll = FALSE;
    // Set after a scroll reversal; the ping step counts it down, adding no
    // columns while the accumulators refill.
    U32 u32RefillAccumulatorBeams = 0;
    // "YMSS"/"MSSS", "YSPL": the display reads and the ping step read them.
    std::atomic<U32> u32MSSState{0};
    U32 u32MSSSweepState = 0;
    // "YSSF" when the transducer has the beam: the ping step reads it.
    FOURCHARID fcidSideViewFreq = FCID("SSF4");
    // "YSSV" (0, 1, 2 or 4): the depth choice reads it.
    std::atomic<U32> u32BeamSelected{1};
    // "YSWA", "YSFS", "YSDA": the depth choice and the ping step read them.
    std::atomic<U32> db_u32WaterType{WATER_FRESH};
    U32 db_u32FishSensitivity = 5;
    std::atomic<float> db_fDepthAlarm{0.0f};
    // "SSN5", "SSN8", "SSN2", "SSN4": the ping step looks for fish below them.
    U8 u8FishIDCutOffThreshold50kHz = 80;
    U8 u8FishIDCutOffThreshold83kHz = 100;
    U8 u8FishIDCutOffThreshold200kHz = 160;
    U8 u8FishIDCutOffThreshold455kHz = 255;
    // "SEAS" (the ping step's filter stage writes it too), "SEAF", "YTVG":
    // the ping step reads them.
    BOOLEAN bExpAverageSelect = TRUE;
    U32 u32ExpAverageFactor = 3;
    BOOLEAN bSelectTvgView = TRUE;
    // "SJIG"/"YJIG": the column pacing and the ping step read it.
    std::atomic<BOOLEAN> bJiggingModeOn{FALSE};
    // "SDDS": the depth choice and the ping step read it.
    std::atomic<U32> u32DigitalDepthSource{0};
    // "SSSL", "SITM": the display reads read them.
    std::atomic<U32> u32SideScanFilter{0};
    std::atomic<BOOLEAN> bTerrainMode{FALSE};
    // "YSLD": the depth choice and the ping step's bottom search read it.
    std::atomic<float> fLowerDepth{0.0f};
    // The depth last published: t_n_process_depth.cpp writes it; the column
    // pacing and the ping step read it.
    std::atomic<float> fCurrentDepth{0.0f};

    // ---- Accumulators (each under its own mutex, ACCUMULATOR_MUTEX) ----

    // The ping step merges into them; the display reads consume them.
    RETURN_ACCUMULATOR Accumulator[ACCUMULATOR_BEAMS];
} PROCESS_TASK_STATE;

extern PROCESS_TASK_STATE s_tProcess;

// ---- Accumulators ----

// Every count, flag, position, depth, fish and stamp 0, u8Use 0, the
// mutexes bound to the beams.
void vInitializeAccumulators(void);
// Command 6: the beam's column is emptied.
void vClearAccumulator(BEAM Beam);

// ---- The hand-over of new columns ----

// The beam's view (ACCUMULATOR_VIEW), under the accumulator's mutex; the
// Fill form is for a caller that holds it.
void vOpenView(BEAM Beam, ACCUMULATOR_VIEW* pView);
void vFillView(BEAM Beam, ACCUMULATOR_VIEW* pView);
// After the hand-over: consumes the new column if it was taken, hands the
// fish, time stamp and ping index over if the view was read, or empties all
// four accumulators on a discard. The Locked form is for a caller that
// holds the beam's mutex (and does no discard).
void vSettleAccumulator(const ACCUMULATOR_VIEW* pView, const ACCUMULATOR_READING* pReading);
void vSettleLocked(const ACCUMULATOR_VIEW* pView, const ACCUMULATOR_READING* pReading);
// Opens the beam's view, hands it up with the columns to the history's
// adder, and settles the accumulator after it returns. Runs in this task's
// thread (tests and benchmarks: in the thread that processes the pings).
void vPushColumns(U32 u32NumColumns, BEAM Beam, U8 u8Transducer);

// ---- The task's steps ----

// Task start before semaphore 220: state, keys, accumulators.
void vStart(void);
void vRegisterDatabaseItems(BOOLEAN bForceFactoryDefaults);
void vHandleNewData(FOURCHARID fcid, DB_DATA_TYPE value);
// One mail; disposes of it.
void vHandleMail(GENERIC_MESSAGE* pMail);
// Command 4: processes the ping and returns the descriptor to queue 9.
void vProcessPing(PING_DESCRIPTOR* pDescriptor);
// The noise cut-off of the ping's filter stage into *pu32NoiseCutoff.
void vFilterSonarData(PING_DESCRIPTOR* pReturn, U32* pu32NoiseCutoff);
BOOLEAN bCheckAddColumns(BEAM Beam, U8 u8TransmitCycles, U8 u8Transducer);
void vAddNewColumns(BEAM Beam, U8 u8Transducer);
// Pacing and sequence state back to the start.
void vResetPacing(void);
// The task's state back to what a fresh process starts with, file by file
// (the signal calls back to the real ones): for test programs that run
// many tests in one process.
void vResetState(void);
void vResetDepthState(void);
void vResetDisplayState(void);
void vResetPingState(void);
// For tests, the beams of the model as vStart found them (bit n: beam n).
void vSetSupportedBeamsForTests(U32 u32Beams);
// Descriptors of a beam without accumulator, returned unprocessed.
U32 u32ForeignBeamPings(void);

// The samples of a depth: (time truncated + 13) / 26.
U32 u32SamplesOfDepth(float fDepthMetres);

} // namespace t_n_process
