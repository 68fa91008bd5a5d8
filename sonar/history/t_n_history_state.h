// The sonar history module's shared records: the six beams, the five
// sonar windows with their history bitmaps, the four column stores, the two
// zoom windows, and the window layout and display settings (SonarViewInfo).
// The history task owns them; the processing task adds columns to them and
// the view task's draw callbacks copy from them.
//
// Two rings, not to be confused:
// - a history bitmap lives in 820 x 600 pixels of static memory, but the
//   layout gives it pixels_wide 800 (600 for a vertically scrolling window,
//   which is then 800 high) and the picture scrolls over those pixels_wide
//   columns;
// - a column store (FULL_SCREEN_TSU) is a ring of 820 stored columns, each
//   with its own fixed 2048-byte sample slot.
//
// The locks and the records' types are in t_n_history_read.h, the part of
// this module the draw callbacks in sonar/screens/ see.
//
// This header is private to the history module: its task's files in
// sonar/history/ (and the tests and benchmarks that set its state up)
// include it, nothing else does. Other modules reach the history through
// t_n_history.h; the draw callbacks through t_n_history_read.h, which hands
// them the records and settings a frame reads.
//
// The one variable here, s_tHistory, is the state the module's files
// share: the column adder (every column) works on several of its records
// at once under the locks, which a function per value could not keep
// together, and the key handlers of several files write the settings the
// adder reads. State that one file writes and others only read or ask for
// is that file's own, behind the functions declared here (the timers, the
// held key sets, the 2D settings, the requests the draw callbacks take).
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_timer.h"
#include "kernel/l_types.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_grayscale.h"
#include "sonar/dsp/s_tsu.h"
#include "sonar/dsp/s_types.h"
#include "sonar/history/t_n_history_read.h"
#include "sonar/history/t_n_history_upcalls.h"
#include "store/database_msg.h"
#include "ui/u_view.h"
#include "util/u_convert.h"
#include "util/u_pixels.h"

#include <atomic>

namespace t_n_history {

// Zoom factors of u32ZoomLevel.
extern const U8 u8ZoomLevelTable[4];

// ---- The module's state ----

// The layout at start: no beams in the windows, the default ranges.
SONAR_VIEW_INFO tInitialViewInfo(void);

// Everything the history task's files share, in one record (s_tHistory,
// t_n_history.cpp): the windows and beams, the column stores and colour
// tables, and the settings the key handlers write and the column adder,
// the 360 picture and the read interface (t_n_history_read.cpp) read. The
// records are guarded as the file head says; the atomics are read without
// a lock; the plain values are the history task's, under mutex 28 where
// the column adder reads them too.
typedef struct tag_HISTORY_STATE {
    // Records (see the file head for their locks).
    SONAR_VIEW_INFO SonarViewInfo = tInitialViewInfo();
    BEAM_INFO sBeamInfo[SONAR_BEAMS];
    FULL_SCREEN_TSU TSUStore[SONAR_STORED_BEAMS];
    FV_ZOOM_WINDOW_TYPE FvZoomWin;
    FV_ZOOM_WINDOW_TYPE KvZoomWin;
    // The view and beams (under mutex 28 unless atomic).
    std::atomic<LAYER_ID> CurrentView{NO_VIEW_PRIORITY}; // the view laid out; NO_VIEW_PRIORITY at start
    BEAM beamSelect = CH_BEAM_200KHZ; // the user's 2D beam: 0, 1, 2 or 4
    std::atomic<U32> db_u32SideBeamView{SIDE_BEAM_BOTH}; // SIDE_BEAM_*; the view task reads it
    // The second is the side-imaging transducer ("YST3"); read by the ping task.
    std::atomic<U32> db_TransducerSelectArray[3] = {0, 0, 0};
    float fCurrentDepth = 0.0f; // "IDEP", metres
    U32 u32UnZoomedWidth = 400;
    U32 u32SupportedBeams = 0;
    std::atomic<COLOR> BackGroundColor{0};
    std::atomic<BOOLEAN> bRtsWindowUpdateable{FALSE}; // the current view shows the real-time strip
    std::atomic<BOOLEAN> db_SonarEnabled{TRUE}; // "ISEN"
    std::atomic<U32> u32NetworkPingMask{0}; // "ENPM"
    std::atomic<BOOLEAN> bCursorActive{FALSE}; // mirrored to "ICAC"
    // The four follow-up actions' flags and the 360 state the task's timers touch.
    std::atomic<BOOLEAN> bForceResample{FALSE};
    std::atomic<BOOLEAN> bSweepingUsedAsSide{FALSE};
    std::atomic<BOOLEAN> bMSSDeployed{FALSE};
    std::atomic<BOOLEAN> bMSSConnected{FALSE};
    std::atomic<BOOLEAN> bPodIsBowMounted{FALSE};
    std::atomic<U32> u32PPIViewOffset{1};
    std::atomic<U32> u32PPIViewOffsetSaved{1};
    std::atomic<U32> u32TempPPIViewOffset{1};
    std::atomic<U32> u32SweepStatus{1}; // the 360 unit's sweep status
    std::atomic<U8> u8IsolateSweepSetuped{0};
    // Display settings (t_n_history_keys.cpp, under mutex 28 unless atomic).
    BOOLEAN bSelectTvgView = TRUE; // "YTVG"; TRUE until written
    std::atomic<BOOLEAN> bTemperatureOverlay{TRUE}; // "SSTO"; the view task reads it
    U32 u32PPISectorStepFactor = 4; // "SSPS", "YSPS"
    std::atomic<BOOLEAN> bTerrainMode{FALSE}; // "SITM"; read by the column adder
    std::atomic<BOOLEAN> bSweepTerrainMode{FALSE}; // "SMTM"; read by the 360 processing
    // Colour tables and palettes (t_n_history_colors.cpp, under mutex 28).
    GRAYSCALE_TABLE StandardBeamGrayScaleTable; // 2D beams 0, 1 and 4
    GRAYSCALE_TABLE SidescanGrayScaleTable; // Flankview
    GRAYSCALE_TABLE KeelviewGrayScaleTable; // Keelview
    GRAYSCALE_TABLE SweepscanGrayScaleTable; // 360 image
    std::atomic<COLOR> colorFrequencyIndicator{0x424A};
    // The palettes: set by the history task, read by the view task's redraws.
    std::atomic<U32> u32FVColor{6}; // "SSSC"
    std::atomic<U32> u32KVColor{6}; // "SDSC"
    std::atomic<U32> u32SideScanFilter{0};  // "SSSL"
    std::atomic<U32> u32KeelviewFilter{0};  // "SDSL"
    std::atomic<U32> u32SweepScanFilter{0}; // "SMSL"
    FOURCHARID fcidSideViewFreq = FCID("SSF4"); // "YSSF"
    // Transducers, system state and playback (t_n_history_transducers.cpp).
    U32 u32LocalPingMask = 0; // "ELPM"
    U32 u32SystemState = 0; // "CCST" as last handled
    BOOLEAN bReverseScroll = FALSE;
    BOOLEAN bEndFill = FALSE;
    BOOLEAN bWaitEndFillDone = FALSE;
} HISTORY_STATE;

extern HISTORY_STATE s_tHistory;

// ---- Key sets ----

// Which of the task's key sets it holds now (t_n_history_view.cpp; the
// cursor takes and gives back the zoom windows' sets).
typedef enum tag_HISTORY_KEYS_HELD : int {
    KEYS_HELD_ZOOM = 0,
    KEYS_HELD_CURSOR,
    KEYS_HELD_FV_ZOOM,
    KEYS_HELD_KV_ZOOM,
    HISTORY_KEY_SETS
} HISTORY_KEYS_HELD;
BOOLEAN bKeysHeld(HISTORY_KEYS_HELD eKeys);
void vSetKeysHeld(HISTORY_KEYS_HELD eKeys, BOOLEAN bHeld);



// ---- The task's nine timers (allocated at start, in this order) ----

typedef enum tag_HISTORY_TIMER : int {
    HISTORY_TIMER_TRANSDUCER_SELECTION = 0, // semaphore 201
    HISTORY_TIMER_MSS_DEPTH,                // 256
    HISTORY_TIMER_SIDE_POSITION_LOCK,       // 254
    HISTORY_TIMER_SWEEP_SPEED_ALARM,        // 255
    HISTORY_TIMER_START_SWEEPING,           // 267
    HISTORY_TIMER_MSS_VIEW_OFFSET,          // 265
    HISTORY_TIMER_MSS_YASR_UPDATE,          // 266
    HISTORY_TIMER_MSS_RETRACT_DONE,         // 269
    HISTORY_TIMER_DEPLOYMENT_MESSAGE,       // 270
    HISTORY_TIMERS
} HISTORY_TIMER;

// One of the task's timers; null before the task allocated them.
TIMER_INFO* pHistoryTimer(HISTORY_TIMER eTimer);

// ---- Requests and readings the draw callbacks take (atomic) ----

// Whether the ping task may send the short transmit (as last told).
BOOLEAN bShortTransmitEnabled(void);

// ---- Columns, copies and the total redraw (t_n_history_columns.cpp,
// t_n_history_draw.cpp, t_n_history_total.cpp) ----

// The column adder's colour columns to their start (white).
void vClearColorColumns(void);
// The speed alarm's wait after a new set point is over: the alarm compares.
void vSweepSpeedAlarmWaitOver(void);
// The speed ("ISPD") back to 0, as at start (tests).
void vForgetSpeed(void);

// The column after u16Column in the scroll direction, wrapping over the
// bitmap's pixels_wide.
U16 u16GetFreeColumn(const SONAR_HISTORY* pHistory, U16 u16Column);
// The next free column moves on; caller holds the history's mutex.
void vAdvanceHistory(SONAR_HISTORY* pHistory);
// Entry k of pNewColumn to y = u32UpperPixel - k of the next free column,
// background below u32LowerPixel, then advance. Takes the history's mutex.
void vDrawColumnInHistory(const COLOR* pNewColumn, SONAR_HISTORY* pHistory, U32 u32UpperPixel, U32 u32LowerPixel);
// The previous column again, then advance. Takes the history's mutex.
void vDuplicateColumnInHistory(SONAR_HISTORY* pHistory);
// The next free column to the background, advanced when asked.
void vClearColumnInHistory(SONAR_HISTORY* pHistory, BOOLEAN bAdvance);
// A beam's colours into a target window's next free column through its
// blend; a background result leaves the pixel. Never advances.
void vBlendColumnInHistory(const COLOR* pColumn, const SONAR_WINDOW* pTarget, BLENDING_FUNCTION* pfBlend,
                           BOOLEAN bNoise, U32 u32UpperSample, U32 u32LowerSample);
// First bottom-black row of a window for a depth (0 above, height below).
U32 u32DepthToPixel(float fDepthMetres, float fUpperMetres, float fLowerMetres, U32 u32Height);
// Metres to 26 us samples at the current speed of sound.
U32 u32MetresToSamples(float fMetres);

// The water-temperature readings of the chart, newest first (-300 none).
constexpr U32 TEMPERATURE_READINGS = 800;
constexpr float NO_TEMPERATURE = -300.0f;
// The temperature chart's span in display degrees (10, or 20 in Fahrenheit).
U32 u32TemperatureSpan(void);
// Draws the 2D windows without depth lines and scale (tests of the image).
void vHideDepthScale(BOOLEAN bHide);
// One "ITMP" reading into the chart's readings.
void vProcessTemperature(void);
// The chart back to its start (tests and the history task's reset).
void vResetTemperature(void);


// ---- Follow-up actions of the settings handlers ----

// Redraw all: every window's trigger, under mutex 28.
void vTriggerAllTotalScreenUpdate(void);
// Resample: the column adder resamples the accumulators at the new settings.
void vResample(void);
// New frame: semaphore 106.
void vNewFrame(void);
// 360 reset: the 360 image is rebuilt before its next frame.
void vReset360(void);
// The "Bottom Range" hot slider of the zoom view while bottom lock is on.
void vUpdateBottomRangeSlider(void);

// ---- Windows and depth ranges (callers hold mutex 28) ----

void vSetupSonarWindows(void);
void vCalculateDisplayedDepthRanges(BOOLEAN bForceRecalculation);
void vAutoSelectLowerDepthRange(void);
void vSetSideBeamRange(BOOLEAN bForceRecalculation);
void vSetupZoomRange(BOOLEAN bForceRecalculation);
// Sample index of a depth given in whole display digits of a unit.
U32 u32CalculateSamples(U32 u32Digits, UNIT_TYPE eUnit);
// Whole display digits of a depth in metres (adding 0.5 and truncating).
U32 u32Digits(float fMetres, UNIT_TYPE eUnit);
// The range statics back to their start values (tests).
void vForgetRanges(void);

// ---- View changes ----

// Takes or releases the history task's keys; UNKNOWN_VIEW / UNKNOWN_SPLIT
// stand for the current view or pane.
void vCheckKeyRegistration(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit);
// "CVEW" and "CVAS" changed.
void vHandleViewChange(LAYER_ID view);
void vHandlePaneChange(SPLIT_WINDOW_TYPE eSplit);

// ---- Blends ----

COLOR colorBlend200(COLOR color, U32 u32SampleIndex, BOOLEAN bNoiseTooHighForBlend);
COLOR colorBlend83(COLOR color, U32 u32SampleIndex, BOOLEAN bNoiseTooHighForBlend);
COLOR colorBlendKVLeft(COLOR color, U32 u32SampleIndex, BOOLEAN bNoiseTooHighForBlend);
COLOR colorBlendKVRight(COLOR color, U32 u32SampleIndex, BOOLEAN bNoiseTooHighForBlend);

// ---- Display settings (t_n_history_keys.cpp, under mutex 28) ----

U8 u8FullScreenSensitivity200kHz(void); // "SSS2"
S8 s8RelativeGain83kHz(void);            // "SSS8"
S8 s8RelativeGain50kHz(void);            // "SSS5"
U8 u8WhiteLineLevel(void);               // "SSWF"
U32 u32FishAlarmSize(void);              // "YSFA"; 0 off

// ---- Colour tables (t_n_history_colors.cpp, under mutex 28) ----

// The 360 picture's sensitivity: "SMSS", or the frequency's own at 0.
U32 u32SweepScanSensitivity(void);
// Whether each picture's sensitivity follows the frequency ("SSSS", "SDSS",
// "SMSS" at their automatic value).
BOOLEAN bSideScanAutoSensitivity(void);
BOOLEAN bKeelviewAutoSensitivity(void);
BOOLEAN bSweepScanAutoSensitivity(void);

// The four rebuilds, each from its picture's settings and the colours the
// colour table holds now.
void vRebuild2DTable(void);
void vRebuildFlankviewTable(void);
void vRebuildKeelviewTable(void);
void vRebuild360Table(void);

// ---- Transducers, view enabling and ping mode (t_n_history_transducers.cpp) ----


// The sonar elements selected ("SSES"): the local OR network mask.
U32 u32SonarElementSelect(void);
// A transducer key changed since the last view enabling, and a change that
// needs the quad-beam layout again; the first can be forgotten (tests).
BOOLEAN bTransducerChanged(void);
void vForgetTransducerChange(void);
BOOLEAN bQuadBeamChange(void);
// Playback state that a change of the system state resets.
// The beams the playback reads ("CSBP"), and its forgetting.
U32 u32ReadBeamPingMask(void);
void vForgetReadBeamPingMask(void);
// The playback mode the cursor put aside, back to forward.
void vForgetOldPlaybackMode(void);

// The walkers and menus the view enabling calls (HISTORY_WALKERS, in
// t_n_history_upcalls.h): the screens' own, from the upward table, unless a
// test records the calls in their place.
void vInstallWalkers(const HISTORY_WALKERS* pWalkers);

// The transducer keys' defaults inside the key registration (priority p).
void vRegisterTransducerKeys(U32 u32Priority);
// Semaphore 201: the re-registration after the start-up flood.
void vDelayedViewEnabling(void);
// Sets bPinging of beams 0-3 for the current screens.
void vSelectPingMode(void);
// Beams 2 and 3 from "SSS4".
void vSetImagingGains(void);
// Beam 0 from "SSS8" or "SSS5" when the low frequency is theirs.
void vSetLowFrequencyGain(void);
// The transducer state back to its start values (tests).
void vForgetTransducers(void);

// Handlers of the colour, transducer and state keys.
void vHandle2DPalette(const MESSAGE_NEW_DATA* p);      // "SSPL"
void vHandleSystemPalette(const MESSAGE_NEW_DATA* p);  // "SPAL"
void vHandleFVColor(const MESSAGE_NEW_DATA* p);        // "SSSC"
void vHandleKVColor(const MESSAGE_NEW_DATA* p);        // "SDSC"
void vHandle360Color(const MESSAGE_NEW_DATA* p);       // "SMSC"
void vHandleFVSensitivity(const MESSAGE_NEW_DATA* p);  // "SSSS"
void vHandleKVSensitivity(const MESSAGE_NEW_DATA* p);  // "SDSS"
void vHandle360Sensitivity(const MESSAGE_NEW_DATA* p); // "SMSS"
void vHandleFVContrast(const MESSAGE_NEW_DATA* p);     // "SSSN"
void vHandleKVContrast(const MESSAGE_NEW_DATA* p);     // "SDSN"
void vHandle360Contrast(const MESSAGE_NEW_DATA* p);    // "SMSN"
void vHandleFVFilter(const MESSAGE_NEW_DATA* p);       // "SSSL"
void vHandleKVFilter(const MESSAGE_NEW_DATA* p);       // "SDSL"
void vHandle360Filter(const MESSAGE_NEW_DATA* p);      // "SMSL"
void vHandleFVFrequency(const MESSAGE_NEW_DATA* p);    // "YSSF"
void vHandlePictureSources(const MESSAGE_NEW_DATA* p); // "CPF2", "CPFL", "CPFS", "CPTS"
void vHandleSonarEnabled(const MESSAGE_NEW_DATA* p);   // "ISEN"
void vHandleSonarOn(const MESSAGE_NEW_DATA* p);        // "SSEN"
void vHandleLocalMask(const MESSAGE_NEW_DATA* p);      // "ELPM"
void vHandleNetworkMask(const MESSAGE_NEW_DATA* p);    // "ENPM"
void vHandleYST1(const MESSAGE_NEW_DATA* p);
void vHandleYST2(const MESSAGE_NEW_DATA* p);
void vHandleYST3(const MESSAGE_NEW_DATA* p);
void vHandleYST4(const MESSAGE_NEW_DATA* p);
void vHandleImagingSensitivity(const MESSAGE_NEW_DATA* p); // "SSS4"
void vHandleBeamChoice(const MESSAGE_NEW_DATA* p);         // "YSSV"
void vHandleDepth(const MESSAGE_NEW_DATA* p);              // "IDEP"
void vHandleSystemState(const MESSAGE_NEW_DATA* p);        // "CCST"
void vHandleReadBeamPingMask(const MESSAGE_NEW_DATA* p);   // "CSBP"

// ---- Keys (t_n_history_keys.cpp) ----

// How a key's default is written: with the caller's priority (14 at a
// normal start, 2 on a reset of the settings), or always with one of its own.
typedef enum tag_HISTORY_DEFAULT : int {
    DEFAULT_NONE = 0,  // followed only
    DEFAULT_BY_CALL,   // attributes and value
    DEFAULT_ALWAYS_2,  // attributes and value, priority 2
    DEFAULT_VALUE_15,  // the value only, priority 15
    DEFAULT_ALWAYS_15, // attributes and value, priority 15
    DEFAULT_VALUE_2    // the value only, priority 2
} HISTORY_DEFAULT;

typedef void HISTORY_KEY_HANDLER(const MESSAGE_NEW_DATA* pMail);
// A default that depends on the model or on other keys, asked at registration.
typedef U32 HISTORY_DEFAULT_FN(void);

// One row of the history task's keys: its default, whether mailbox 31
// follows it (on a change; also on an invalidation or on every write), and
// what a change does (null: nothing).
typedef struct tag_HISTORY_KEY {
    FOURCHARID fcid;
    HISTORY_DEFAULT eDefault;
    DATA_TYPE DataType;
    U32 u32Default; // the value's 32 bits
    BOOLEAN bFollow;
    BOOLEAN bInvalid;
    BOOLEAN bUpdated;
    HISTORY_KEY_HANDLER* pfnHandler;
    HISTORY_DEFAULT_FN* pfnDefault; // null: u32Default
} HISTORY_KEY;

// Whether this is a domestic model (feet by default), by the query the
// composition root installs; none installed: not domestic.
BOOLEAN bDomesticModel(void);

// Waits until "CCST" can be read, writes the defaults, follows the keys,
// publishes "TSMG" and asks for one mail per followed key.
void vRegisterDatabaseItems(BOOLEAN bFactoryDefaults);
// A change mail of a followed key: its row's handler (caller holds mutex 28).
void vHandleNewData(const MESSAGE_NEW_DATA* pMail);

// ---- The task's steps (t_n_history.cpp) ----

// The start-up's windows and stores: timers, beams, stores, bitmaps, blends, then
// semaphore 220.
void vCreateWindowsAndStores(void);
// The task's state back to what a fresh process starts with, file by file
// (the timers and the windows' memory, made once, stay; the windows are
// made again by vCreateWindowsAndStores): for test programs that run many
// tests in one process.
void vResetState(void);
void vResetTaskState(void);
void vResetColorsState(void);
void vResetMssState(void);
void vResetTransducersState(void);
void vResetKeysState(void);
void vResetColumnsState(void);
void vResetCursorState(void);
void vResetDrawState(void);
void vResetMssKeysState(void);
void vResetPpiState(void);
void vResetTotalState(void);
void vResetViewState(void);
void vResetWindowsState(void);
void vResetPlaybackState(void);
// The semaphore list of the next wait (0-terminated, static).
const SEMA* pWaitList(void);
// One mail of mailbox 31 (not disposed of here).
void vHandleMail(GENERIC_MESSAGE* pMail);
// Drains mailbox 31; after a shutdown only disposes of mails.
void vDrainMailbox(void);
// The action of a semaphore other than 37.
void vSemaphoreAction(SEMA sema);
// Forgets a shutdown (tests).
void vForgetShutdown(void);
BOOLEAN bShutdownReceived(void);

} // namespace t_n_history
