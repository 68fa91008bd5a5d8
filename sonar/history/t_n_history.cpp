// The sonar history task (see the header): its static buffers, start-up,
// wait, mailbox and semaphore actions, and the follow-up actions of the
// settings handlers.
//
// States of the task: starting (keys registered and "TSMG" published, then
// the windows, stores and bitmaps built, semaphore 220, the wait for the
// view, ping and processing tasks), running (each wake is handled to the
// end before the next), shut down (after command 1 no new data is handled;
// once the drain that brought it is over, every later mail is only
// disposed of, so that senders waiting for an acknowledgement go on).
//
// Every buffer is static and lives as long as the process: four column
// stores of 820 columns with a 2048-byte sample slot each, five history
// bitmaps over 820 x 600 pixels each and two 400 x 300 zoom bitmaps.
#include "sonar/dsp/s_coproc.h" // g_u32SpeedOfSoundInWater
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_conf.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_ppi_private.h"
#include "sonar/history/t_n_history_cursor.h"
#include "sonar/history/t_n_history_dialogs.h"
#include "accessories/t_alarm.h"
#include "accessories/s_speedalarm.h"
#include "sonar/history/t_n_history_mss.h"
#include "store/database_msg.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "sonar/history/t_n_history_state.h"

#include "accessories/t_alarm.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/h_ppi_motor.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/ping/u_ping.h"
#include "store/h_database.h"
#include "ui/u_menu_client.h"
#include "ui/u_view.h"

#include <cstring>

// ---- Shared records and state ----

namespace t_n_history {

// Gives the start values of the view record. Value-initialising it first turns every field not
// named below into zero, FALSE or null, so only the fields that must start otherwise are set.
// vResetTaskState assigns the result over the whole live record, bitmap pointers included.
SONAR_VIEW_INFO tInitialViewInfo(void)
{
    SONAR_VIEW_INFO v = {};
    for (SONAR_WINDOW& w : v.Window) {
        w.Beam = SONAR_NO_BEAM;
        w.ScreenHistory.Resource = RES_HISTORY;
        w.u32HistoryHeight = 600;
        w.u32DepthRangeLookback = 40;
    }
    v.RTSBeam = SONAR_NO_BEAM;
    v.u32RTSWidth = 66;
    v.u32DepthLines = 3;
    v.u32ChartSpeed = 5;
    v.unitsDepth = U_METRES;
    v.fMinDepthRangeDifference = 3.0f;
    v.bColorIntensityBar = TRUE;
    v.fBottomRange = 5.0f;
    v.eQuadLayout = QUAD_LAYOUT_HORIZONTAL;
    return v;
}

// State shared with the other history modules and read by other tasks. Members read through load()
// can be read without a lock; the window records, beam stores and bitmaps are changed under the
// mutexes taken around them below.
HISTORY_STATE s_tHistory;

// A latch, not a counter: vReset360 may set it several times before vClear360Reset, and the reader
// still sees one pending reset.
static std::atomic<BOOLEAN> s_bPPIDisplayReset{FALSE};
static std::atomic<BOOLEAN> s_bClearFVBuffer{FALSE};
static std::atomic<BOOLEAN> s_bEnableShortTxPing{FALSE};

// Filled by vAllocateTimers and kept from then on. vResetTaskState leaves it alone, so a second
// start-up reuses the same timers.
static TIMER_INFO* s_apTimers[HISTORY_TIMERS] = {};

// Null until vAllocateTimers has run, and eTimer must be below HISTORY_TIMERS because the index is
// not checked.
TIMER_INFO* pHistoryTimer(HISTORY_TIMER eTimer) { return s_apTimers[eTimer]; }

BOOLEAN b360ResetPending(void) { return s_bPPIDisplayReset.load(); }
void vClear360Reset(void) { s_bPPIDisplayReset = FALSE; }
BOOLEAN bFlankviewClearPending(void) { return s_bClearFVBuffer.load(); }
void vSetFlankviewClear(BOOLEAN bClear) { s_bClearFVBuffer = bClear; }
BOOLEAN bShortTransmitEnabled(void) { return s_bEnableShortTxPing.load(); }

} // namespace t_n_history

using namespace t_n_history;

namespace {

// ---- Constants ----

constexpr const char* SOURCE = "t_n_history";

// Each of these timer semaphores stands in both long wait lists and has a case in
// vSemaphoreAction. A new one needs all three entries: without a list entry the task does not wake
// for it, without a case the wake is dropped by the default branch.
constexpr SEMA SEMA_TIMER_TRANSELECTION = 201;
constexpr SEMA SEMA_TIMER_SIDE_POSTION_LOCK = 254;
constexpr SEMA SEMA_TIMER_SWEEP_SPEED_ALARM = 255;
constexpr SEMA SEMA_TIMER_MSS_DEPTH = 256;
constexpr SEMA SEMA_TIMER_MSS_VIEW_OFFSET = 265;
constexpr SEMA SEMA_TIMER_MSS_YASR_DELAY = 266;
constexpr SEMA SEMA_TIMER_START_SWEEPING = 267;
constexpr SEMA SEMA_TIMER_RETRACT_WAIT = 269;
constexpr SEMA SEMA_TIMER_DEPLOYMENT_MSG = 270;

constexpr TICKS TASK_KEY_POLL_MS = 5;
constexpr LAYER_ID FV_ENHANCE_LAYER = 294;
constexpr LAYER_ID KV_ENHANCE_LAYER = 295;
// The low 16 bits without bit 4 (0xFFFF - 0x0010). KEY_CURSOR is therefore unregistered by a call
// of its own next to each use of this mask.
constexpr U32 KEYS_ALL_BUT_CURSOR = 0xFFEF;
constexpr U32 MSS_SOURCE = 3;
constexpr MENU_PRIORITY BOTTOM_RANGE_PRIORITY = (MENU_PRIORITY)50;

// ---- Static buffers ----

constexpr U32 HISTORY_WORDS = HISTORY_MEMORY_COLUMNS * HISTORY_MEMORY_ROWS / 2;
// Pixels take 16 bits, so two fit in a U32: a 400 x 300 zoom bitmap needs 60,000 words and an 820
// x 600 history bitmap 246,000.
constexpr U32 ZOOM_WORDS = ZOOM_WINDOW_WIDTH * ZOOM_WINDOW_HEIGHT / 2;

// Declared as U32 rather than as 16-bit pixels, which also gives each bitmap word alignment.
U32 s_au32HistoryPixels[SONAR_WINDOWS][HISTORY_WORDS];
U32 s_u32FvZoomBuffer[ZOOM_WORDS];
U32 s_u32KvZoomBuffer[ZOOM_WORDS];
BITMAP s_aHistoryBitmaps[SONAR_WINDOWS];
BITMAP s_FvZoomBitmap;
BITMAP s_KvZoomBitmap;
// Beams 0 and 1 in one array, the imaging beams 2 and 3 in the other.
U8 s_au8TsuSlots2D[2][TSU_STORE_COLUMNS][TSU_SLOT_BYTES];
// Each of the two arrays holds 2 x 820 x 2048 = 3,358,720 bytes. vSetUpBeamsAndStores hands the
// slots to the columns once, so nothing is allocated while pings arrive.
U8 s_au8TsuSlotsImaging[2][TSU_STORE_COLUMNS][TSU_SLOT_BYTES];

// ---- The task's own state ----

std::atomic<BOOLEAN> s_bShutdown{FALSE};

// The lists end with 0. With this one the timer semaphores do not wake the task; see pWaitList for
// when it is chosen.
const SEMA s_aWaitMailOnly[] = {SEMA_MBOX_HISTORY, 0};
// The 360 speed alarm (255) is in both lists, so its check still runs
// while the real-time strip is shown.
const SEMA s_aWaitListA[] = {SEMA_MBOX_HISTORY,
                             SEMA_UPDATE_HISTORY,
                             SEMA_RTS,
                             SEMA_TIMER_TRANSELECTION,
                             SEMA_TIMER_SIDE_POSTION_LOCK,
                             SEMA_TIMER_SWEEP_SPEED_ALARM,
                             SEMA_TIMER_MSS_VIEW_OFFSET,
                             SEMA_TIMER_MSS_YASR_DELAY,
                             SEMA_TIMER_START_SWEEPING,
                             SEMA_TIMER_RETRACT_WAIT,
                             SEMA_TIMER_DEPLOYMENT_MSG,
                             SEMA_TIMER_MSS_DEPTH,
                             0};
// The same as list A but for SEMA_RTS, so real-time strip signals do not wake the task while no
// strip can be updated. Keep the two lists in step otherwise.
const SEMA s_aWaitListB[] = {SEMA_MBOX_HISTORY,
                             SEMA_UPDATE_HISTORY,
                             SEMA_TIMER_TRANSELECTION,
                             SEMA_TIMER_SIDE_POSTION_LOCK,
                             SEMA_TIMER_SWEEP_SPEED_ALARM,
                             SEMA_TIMER_MSS_VIEW_OFFSET,
                             SEMA_TIMER_MSS_YASR_DELAY,
                             SEMA_TIMER_START_SWEEPING,
                             SEMA_TIMER_RETRACT_WAIT,
                             SEMA_TIMER_DEPLOYMENT_MSG,
                             SEMA_TIMER_MSS_DEPTH,
                             0};

// Puts the same text in each listed element, so the label reads the same whichever element is
// picked.
#define HISTORY_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
const TEXT_TABLE txtBottomRange = HISTORY_TEXT("Bottom Range");

// One row per depth unit. The start value of fBottomRange, 5.0 in metres, lies between the 3.0 and
// 20.0 of the metres row; change them together.
const MENU_LIMITS BottomRangeLimits[] = {
    {U_FEET, 10.0f, 60.0f, 5.0f},
    {U_METRES, 3.0f, 20.0f, 1.0f},
    {U_FATHOMS, 2.0f, 10.0f, 1.0f},
    {U_NONE, 1.0f, 10.0f, 1.0f},
};

// ---- Helpers ----

[[noreturn]] void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error(SOURCE, u32Line, pcText);
    // The function is declared noreturn and callers have no path for coming back, so this reset
    // must not return. The error is logged first because nothing runs after it.
    U_RESET_vReset(FALSE, FALSE);
}

// Transducer ids that have no left and right imaging pair to blend; vSetUpBlends uses it to leave
// beam 2 out.
bool bDownImagingOnly(U32 id) { return id == 15 || id == 17 || id == 18; }

// The value is stored without a time-out, so it stays valid until the next update of the same key.
void vPublishU32(FOURCHARID fcid, U32 u32Value)
{
    H_DATABASE_bUpdateEverythingU32(fcid, u32Value, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
}

// Only asks whether the key exists, its value is not fetched. There is no upper limit on the wait:
// if a task never publishes its key, start-up stays here, looking every 5 ms.
void vWaitForKey(FOURCHARID fcid)
{
    while (!H_DATABASE_bFetch(fcid, nullptr, nullptr, nullptr))
        L_CLOCK_Sleep(TASK_KEY_POLL_MS);
}

// Slots already filled are skipped, so running start-up again takes no further timers. Running out
// is fatal, since the semaphore actions use the timers without a null check.
void vAllocateTimers(void)
{
    for (TIMER_INFO*& pTimer : s_apTimers) {
        if (pTimer != nullptr)
            continue;
        pTimer = L_TIMER_Allocate();
        if (pTimer == nullptr)
            vFatal(__LINE__, "No timers available");
    }
}

// Puts every beam into its empty state and gives the stored beams their column memory. It clears
// the blend fields too, so vSetUpBlends has to run after it.
void vSetUpBeamsAndStores(void)
{
    for (U32 b = 0; b < SONAR_BEAMS; ++b) {
        BEAM_INFO& info = s_tHistory.sBeamInfo[b];
        info.bPinging = FALSE;
        info.beamBlend = SONAR_NO_BEAM;
        info.pfBlend = nullptr;
        info.pMain = nullptr;
        info.pZoom = nullptr;
        info.s8Gain = 0;
        info.pTSUStore = nullptr;
        // Beams from SONAR_STORED_BEAMS upwards keep a null pTSUStore, which users of the beam
        // must expect.
        if (b < SONAR_STORED_BEAMS) {
            FULL_SCREEN_TSU& store = s_tHistory.TSUStore[b];
            // Beams 0 and 1 take rows 0 and 1 of the 2D array; beams 2 and 3 take rows 0 and 1 of
            // the imaging array, for instance beam 3 gets s_au8TsuSlotsImaging[1].
            // SONAR_STORED_BEAMS must therefore not exceed 4.
            U8(*slots)[TSU_SLOT_BYTES] = b < 2 ? s_au8TsuSlots2D[b] : s_au8TsuSlotsImaging[b - 2];
            info.pTSUStore = &store;
            for (U32 c = 0; c < TSU_STORE_COLUMNS; ++c) {
                // The column is bound to its own slot before the reset below, and two columns
                // never share a slot.
                store.aTsuStore[c].au8Data = slots[c];
                store.aTsuStore[c].u32TSUDataLength = TSU_SLOT_BYTES;
            }
            // vCreateWindowsAndStores already holds this mutex when it calls here, so the lock
            // nests and the mutex has to let its owner take it again.
            L_MUTEX_LockWait(RES_TSU);
            store.u32NextFreeColumn = 0;
            store.u32ColumnsInUse = 0;
            for (TSU_STORE_COLUMN& column : store.aTsuStore)
                S_TSU_vResetColumn(&column);
            L_MUTEX_Unlock(RES_TSU);
        }
        S_FISHID_vInitialiseHistory(&info.FishHistory);
    }
}

// Sets which beam value and colour function each beam uses in combined pictures: beams 0 and 1
// share 4, beams 2 and 3 share 5. With transducer id 17, beam 2 is skipped and keeps the
// SONAR_NO_BEAM and null function from vSetUpBeamsAndStores.
void vSetUpBlends(void)
{
    s_tHistory.sBeamInfo[0].beamBlend = 4;
    s_tHistory.sBeamInfo[0].pfBlend = colorBlend83;
    s_tHistory.sBeamInfo[1].beamBlend = 4;
    s_tHistory.sBeamInfo[1].pfBlend = colorBlend200;
    // A down-imaging-only transducer's beam 2 is a further 2D beam.
    if (!bDownImagingOnly(s_tHistory.db_TransducerSelectArray[1])) {
        s_tHistory.sBeamInfo[2].beamBlend = 5;
        s_tHistory.sBeamInfo[2].pfBlend = colorBlendKVLeft;
    }
    s_tHistory.sBeamInfo[3].beamBlend = 5;
    s_tHistory.sBeamInfo[3].pfBlend = colorBlendKVRight;
}

// Ties the static pixel arrays to their bitmap headers and fills them with the background. The
// colour is also kept in BackGroundColor, because the blend functions return it for suppressed
// samples and it has to match the empty picture.
void vSetUpBitmaps(void)
{
    const COLOR background = COLOR_colorRead(&gCOLOR_pcolColorTable[0]);
    s_tHistory.BackGroundColor = background;
    L_MUTEX_LockWait(RES_HISTORY);
    for (U32 i = 0; i < SONAR_WINDOWS; ++i) {
        SONAR_HISTORY& h = s_tHistory.SonarViewInfo.Window[i].ScreenHistory;
        h.pBmp = G_BUFFERS_pCreateBitmap(HISTORY_MEMORY_COLUMNS, HISTORY_MEMORY_ROWS, &s_aHistoryBitmaps[i],
                                         s_au32HistoryPixels[i]);
        G_BMP_vSet(h.pBmp, background);
        // The bitmap has just been filled with background, so writing starts again at column 0.
        h.u16NextFreeColumn = 0;
        h.Resource = RES_HISTORY;
    }
    L_MUTEX_Unlock(RES_HISTORY);
    struct ZOOM {
        FV_ZOOM_WINDOW_TYPE* pWindow;
        BITMAP* pBitmap;
        U32* pu32Pixels;
    };
    // Pairs each zoom window with its own header and pixels so that both go through the same
    // steps; the entries are pointers, so the loop changes the real windows.
    for (const ZOOM& z : {ZOOM{&s_tHistory.FvZoomWin, &s_FvZoomBitmap, s_u32FvZoomBuffer},
                          ZOOM{&s_tHistory.KvZoomWin, &s_KvZoomBitmap, s_u32KvZoomBuffer}}) {
        z.pWindow->pBitmap = G_BUFFERS_pCreateBitmap(ZOOM_WINDOW_WIDTH, ZOOM_WINDOW_HEIGHT, z.pBitmap, z.pu32Pixels);
        z.pWindow->bActive = FALSE;
        z.pWindow->bForceUpdate = TRUE;
        G_BMP_vSet(z.pWindow->pBitmap, background);
    }
}

// ---- Commands ----

void vResetSettings(void)
{
    // TRUE here, against FALSE when the task starts: this is the reset form of the registration.
    vRegisterDatabaseItems(TRUE);
    vMakeCursorInactive();
    // Both enhance dialogs are taken down by the same steps, flag, keys, then layer, without
    // asking whether they were open.
    s_tEnhanceDialogs.bFvEnhanceDialogActive = FALSE;
    U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEYS_ALL_BUT_CURSOR);
    U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_CURSOR);
    U_VIEW_bUnRegisterLayer(FV_ENHANCE_LAYER);
    s_tEnhanceDialogs.bKvEnhanceDialogActive = FALSE;
    U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEYS_ALL_BUT_CURSOR);
    U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_CURSOR);
    U_VIEW_bUnRegisterLayer(KV_ENHANCE_LAYER);
}

// The keys change the 360 unit's sweep state, which the processing task
// reads and lays out under mutex 28: they are handled under it.
void vKeyChange(const MSG_KEY_CHANGE* pMail)
{
    // Taken before the keys are handled and held through the range calculation, so another task
    // under this mutex does not see new key state with old depth ranges.
    L_MUTEX_LockWait(RES_S_INFO);
    vHandleKeys(pMail);
    // The range follows the keys only if window 0 is in automatic range and the cursor is off; a
    // range set by hand, or the picture under an active cursor, is left as it is.
    if (!s_tHistory.SonarViewInfo.Window[0].bManualDepthRange && !s_tHistory.bCursorActive.load()) {
        vAutoSelectLowerDepthRange();
        vCalculateDisplayedDepthRanges(FALSE);
    }
    L_MUTEX_Unlock(RES_S_INFO);
}

} // namespace

// ---- Follow-up actions ----

void t_n_history::vTriggerAllTotalScreenUpdate(void)
{
    // Windows are marked under the lock so that a reader holding it sees either none or all of
    // them marked.
    L_MUTEX_LockWait(RES_S_INFO);
    for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
        w.bTriggerTotalScreenUpdate = TRUE;
    L_MUTEX_Unlock(RES_S_INFO);
}

// Only raises the flag; the resampling itself is left to whoever reads it.
void t_n_history::vResample(void) { s_tHistory.bForceResample = TRUE; }

void t_n_history::vNewFrame(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

void t_n_history::vReset360(void) { s_bPPIDisplayReset = TRUE; }

// Makes the hot slider match the bottom lock zoom: registered while the zoom is on, removed when
// off. It runs when the setting is followed up and again at CMD_ID_RUN_SYSTEM. The removal names
// the item by the same text, view and split as the registration, so these must stay equal.
void t_n_history::vUpdateBottomRangeSlider(void)
{
    if (s_tHistory.SonarViewInfo.bBottomLockZoom)
        U_MENU_bRegisterHotSliderMenu(&txtBottomRange, nullptr, BOTTOM_RANGE_PRIORITY, FCID("SSBR"), BottomRangeLimits,
                                      nullptr, nullptr, nullptr, M_BASIC, VIEW_SONAR_ZOOM, SPLIT_FULL_WINDOW);
    else
        U_MENU_bUnregisterHotMenuItem(&txtBottomRange, VIEW_SONAR_ZOOM, SPLIT_FULL_WINDOW);
}

// ---- Blends ----

// The 200 kHz beam adds nothing deeper than 220 m to the combined picture:
// 220 m two ways is 440000000 / speed microseconds, a sample every 26.
COLOR t_n_history::colorBlend200(COLOR color, U32 u32SampleIndex, BOOLEAN)
{
    const U32 u32Speed = g_u32SpeedOfSoundInWater.load();
    // Adding 13, half of 26, rounds to the nearest sample. At 1500 m/s: 440000000 / 1500 = 293333,
    // and (293333 + 13) / 26 = 11282, so samples 0 to 11281 keep their colour. A speed of 0 gives
    // limit 0 and avoids the division, leaving only background.
    const U32 u32Limit = u32Speed == 0 ? 0 : (440000000u / u32Speed + 13) / 26;
    return u32SampleIndex < u32Limit ? color : s_tHistory.BackGroundColor.load();
}

// The choice is made for the sample by the noise flag alone; depth plays no part, unlike in
// colorBlend200.
COLOR t_n_history::colorBlend83(COLOR color, U32, BOOLEAN bNoiseTooHighForBlend)
{
    return bNoiseTooHighForBlend ? s_tHistory.BackGroundColor.load() : color;
}

// Both imaging sides pass the colour through unchanged, yet they are needed so that the beams have
// a blend function instead of the null set at start-up.
COLOR t_n_history::colorBlendKVLeft(COLOR color, U32, BOOLEAN) { return color; }

COLOR t_n_history::colorBlendKVRight(COLOR color, U32, BOOLEAN) { return color; }

// ---- Start-up ----

void t_n_history::vCreateWindowsAndStores(void)
{
    // Start-up order matters: timers exist before anything may use them, stores are cleared before
    // blends are set, and waiting tasks are released last.
    vAllocateTimers();
    s_tHistory.u32SupportedBeams = S_TRANSDUCER_u32GetBeamsSupportedByModel();
    // The redraws read the beams' stores and blends under mutex 27.
    L_MUTEX_LockWait(RES_TSU);
    vSetUpBeamsAndStores();
    vClearColorColumns();
    vSetUpBlends();
    L_MUTEX_Unlock(RES_TSU);
    // Done after RES_TSU is released; it takes RES_HISTORY itself, so the two mutexes are not
    // nested here.
    vSetUpBitmaps();
    // The 360 unit's state: a full sweep, an empty picture.
    s_tHistory.u32SweepStatus = 1;
    vInit360();
    H_DATABASE_bUpdateEverythingS32(FCID("YASS"), 0, P_NORMAL, D_SIGNED32, nullptr, DB_TIMEOUT_NEVER);
    S_SPEEDALARM_vInitSpeedAlarms();
    // Signalled last, so a task waiting on it finds the stores, blends and bitmaps built.
    L_SEMA_Signal(SEMA_TNHIST_WAIT);
}

// ---- The wait ----

const SEMA* t_n_history::pWaitList(void)
{
    // Mail alone matters only when the sonar is off and no network source pings. With the sonar
    // off but a mask of 4, say, the task still waits on a full list. The choice is made anew
    // before each wait, so a mail that switches the sonar on takes effect on the next pass.
    if (!s_tHistory.db_SonarEnabled.load() && s_tHistory.u32NetworkPingMask.load() == 0)
        return s_aWaitMailOnly;
    return s_tHistory.SonarViewInfo.u32RTSWidth != 0 && s_tHistory.bRtsWindowUpdateable.load() ? s_aWaitListA
        : s_aWaitListB;
}

// ---- Mailbox ----

void t_n_history::vHandleMail(GENERIC_MESSAGE* pMail)
{
    switch (pMail->Cmd) {
    case CMD_ID_SHUTDOWN:
        // Only the flag is set. Mails left in the same drain are still handled, except new data,
        // which the next case skips.
        s_bShutdown = TRUE;
        break;
    case CMD_ID_NEW_DATA:
        if (s_bShutdown.load())
            break;
        // Settings handlers change the view record that other tasks read, so the whole handler
        // runs under the mutex.
        L_MUTEX_LockWait(RES_S_INFO);
        vHandleNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pMail));
        L_MUTEX_Unlock(RES_S_INFO);
        break;
    case CMD_ID_RESET_POS:
        vResetSettings();
        break;
    case CMD_ID_KEY_CHANGE:
        vKeyChange(reinterpret_cast<const MSG_KEY_CHANGE*>(pMail));
        break;
    case CMD_ID_RUN_SYSTEM:
        vUpdateBottomRangeSlider();
        break;
    default:
        break;
    }
}

void t_n_history::vDrainMailbox(void)
{
    // One wake may stand for several mails, so the box is read until it gives null.
    while (MSGHEADER* pMail = L_MBOX_Receive(HISTORY_MAILBOX)) {
        vHandleMail(reinterpret_cast<GENERIC_MESSAGE*>(pMail));
        // The mail is disposed of right after its handler, so no handler may keep a pointer into
        // it.
        H_MEMORY_vDumpMail(pMail);
    }
}

BOOLEAN t_n_history::bShutdownReceived(void) { return s_bShutdown.load(); }

// Allows new data to be handled again; a task already in its final disposal loop does not look at
// the flag and stays there.
void t_n_history::vForgetShutdown(void) { s_bShutdown = FALSE; }

// ---- Semaphores ----

void t_n_history::vSemaphoreAction(SEMA sema)
{
    switch (sema) {
    case SEMA_RTS:
        vNewFrame();
        break;
    case SEMA_TIMER_TRANSELECTION:
        vDelayedViewEnabling();
        break;
    case SEMA_TIMER_SIDE_POSTION_LOCK:
        // The sweep status is published only if the timer still reports time left; a wake without
        // it does nothing.
        if (L_TIMER_GetRemaining(pHistoryTimer(HISTORY_TIMER_SIDE_POSITION_LOCK)) > 0) {
            L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_SIDE_POSITION_LOCK));
            log_me("[%d]%s: side position lock, sweep status %u\n", __LINE__, __func__,
                   (unsigned)s_tHistory.u32SweepStatus.load());
            vPublishU32(FCID("YSPL"), s_tHistory.u32SweepStatus.load());
        }
        break;
    case SEMA_TIMER_SWEEP_SPEED_ALARM:
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_SWEEP_SPEED_ALARM));
        vSweepSpeedAlarmWaitOver();
        break;
    case SEMA_TIMER_MSS_DEPTH: {
        // With a bow-mounted pod the depth is not followed, and the break comes before the timer
        // is stopped.
        if (s_tHistory.bPodIsBowMounted.load())
            break;
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_MSS_DEPTH));
        // The start value lies outside both branches, so if the fetch writes nothing, nothing is
        // published. A depth of 35 goes out as "YMSD" 35, a depth of 0 sends "YMRR" 1, and 150 is
        // ignored.
        U32 u32Depth = 0xFFFFFFFF;
        H_DATABASE_bFetchU32(FCID("SMDD"), &u32Depth, nullptr, nullptr);
        if (u32Depth >= 1 && u32Depth <= 100)
            vPublishU32(FCID("YMSD"), u32Depth);
        else if (u32Depth == 0)
            vPublishU32(FCID("YMRR"), 1);
        break;
    }
    case SEMA_TIMER_MSS_VIEW_OFFSET: {
        // Read once into a local so that the offset and its saved copy get the same value even if
        // the temporary one changes meanwhile.
        const U32 u32Offset = s_tHistory.u32TempPPIViewOffset.load();
        s_tHistory.u32PPIViewOffset = u32Offset;
        s_tHistory.u32PPIViewOffsetSaved = u32Offset;
        vReset360();
        break;
    }
    case SEMA_TIMER_MSS_YASR_DELAY: {
        const LAYER_ID view = U_VIEW_eCurrentView();
        // Views without a side picture leave here, so they get neither the range nor the 360
        // reset.
        if (view != VIEW_CHART_PLUS_FV && view != VIEW_CHART_PLUS_FLANKVIEW && view != VIEW_KEELVIEW_PLUS_FLANKVIEW &&
            view != VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D && view != VIEW_SIDEVIEW_AND_DOWN && view != VIEW_SIDEVIEW &&
            view != VIEW_2D_PLUS_FV && view != VIEW_FLANKVIEW_PLUS_2D)
            break;
        float fRange = 0.0f;
        // The tests run left to right, so "YSSR" is fetched only for a connected unit used as side
        // sonar. The reset after the block happens whether or not a range was copied.
        if (U_PING_eGetNetworkClientState(MSS_SOURCE) == NETWORK_CLIENT_STATE_CONNECTED &&
            s_tHistory.bSweepingUsedAsSide.load() && H_DATABASE_bFetchFloat(FCID("YSSR"), &fRange, nullptr, nullptr)) {
            H_DATABASE_bUpdateEverythingFloat(FCID("YASR"), fRange, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
            log_me("[%d]: t_n_history, YSSR updating YASR\n", __LINE__);
        }
        vReset360();
        break;
    }
    case SEMA_TIMER_START_SWEEPING:
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_START_SWEEPING));
        log_me("[%d]%s: start sweeping, sweep status %u\n", __LINE__, __func__,
               (unsigned)s_tHistory.u32SweepStatus.load());
        vPublishU32(FCID("YSPL"), s_tHistory.u32SweepStatus.load());
        break;
    case SEMA_TIMER_RETRACT_WAIT:
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE));
        log_me("[%d]%s: retract not confirmed\n", __LINE__, __func__);
        T_N_HISTORY_vAlarm(RETRACTION_ALARM);
        break;
    case SEMA_TIMER_DEPLOYMENT_MSG: {
        log_me("[%d]%s: deployment message over\n", __LINE__, __func__);
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_DEPLOYMENT_MESSAGE));
        auto* pClear = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
        // Zeroed first so that the fields not set below do not carry old heap contents to the
        // alarm task.
        memset(pClear, 0, sizeof *pClear);
        pClear->header.Cmd = CMD_ID_CLEAR_ALARM;
        pClear->Priority = DEPLOYMENT_ALARM;
        // A sent mail belongs to the receiver and must not be touched again; if sending fails it
        // is still owned here and is freed.
        if (L_MBOX_Send(ALARM_MAILBOX, &pClear->header.msghdr, ALARM_MAIL_PRIORITY, 0) != 0)
            H_MEMORY_vFree(pClear);
        break;
    }
    default:
        break;
    }
}

// ---- Task entry ----

void T_N_HISTORY_vMain(void)
{
    vRegisterDatabaseItems(FALSE);
    vCreateWindowsAndStores();
    // The loop below must not run before the view, ping and processing tasks have published their
    // keys; the order of the three waits does not matter, since all must be present.
    for (FOURCHARID fcid : {FCID("TVUE"), FCID("TPNG"), FCID("TSNR")})
        vWaitForKey(fcid);
    H_PPI_MOTOR_vInitialize();

    // The flag is tested only between wakes, so the drain that brings the shutdown command runs to
    // its end first.
    while (!bShutdownReceived()) {
        const SEMA sema = L_SEMA_WaitMultiple(pWaitList());
        if (sema == SEMA_MBOX_HISTORY)
            vDrainMailbox();
        else
            vSemaphoreAction(sema);
    }
    // Shut down: mails are only disposed of, so that waiting senders go on.
    while (MSGHEADER* pMail = L_MBOX_ReceiveWait(HISTORY_MAILBOX))
        H_MEMORY_vDumpMail(pMail);
}

// ---- Answers to the other tasks ----

BOOLEAN T_N_HISTORY_bIsSweepingView(LAYER_ID eView)
{
    return eView == VIEW_PPI_DISPLAY || eView == VIEW_PPI_PLUS_2D || eView == VIEW_PPI_PLUS_CHART ? TRUE : FALSE;
}

void T_N_HISTORY_vEnableShortTransmit(BOOLEAN bEnable)
{
    // Switching off always works; switching on is refused for a down-imaging-only transducer, and
    // the flag is then actively cleared, not left as it was.
    if (!bEnable) {
        s_bEnableShortTxPing = FALSE;
        return;
    }
    // "SSTS" names a down-imaging-only transducer: no short pulses.
    s_bEnableShortTxPing = S_TRANSDUCER_bIsKeelview() ? FALSE : TRUE;
}

// Narrowed to eight bits, so a stored id above 255 would lose its upper bits.
U8 T_N_HISTORY_u8CurrentFVTransducer(void) { return (U8)s_tHistory.db_TransducerSelectArray[1].load(); }

// Puts this module's state back to its start values. It takes no mutex, so the task must not be
// running. The zoom windows and the view record are replaced whole, bitmap pointers included, so
// vCreateWindowsAndStores must run again before anything draws.
void t_n_history::vResetTaskState(void)
{
    s_tHistory.FvZoomWin = {};
    s_tHistory.KvZoomWin = {};
    s_tHistory.CurrentView = NO_VIEW_PRIORITY;
    s_tHistory.beamSelect = 1;
    s_tHistory.db_u32SideBeamView = SIDE_BEAM_BOTH;
    for (auto& x : s_tHistory.db_TransducerSelectArray)
        x = 0;
    s_tHistory.fCurrentDepth = 0.0f;
    s_tHistory.u32UnZoomedWidth = 400;
    s_tHistory.u32SupportedBeams = 0;
    s_tHistory.BackGroundColor = 0;
    s_tHistory.bRtsWindowUpdateable = FALSE;
    // Starts TRUE, so that pWaitList picks a full list and not mail only.
    s_tHistory.db_SonarEnabled = TRUE;
    s_tHistory.u32NetworkPingMask = 0;
    s_tHistory.bCursorActive = FALSE;
    s_tHistory.bForceResample = FALSE;
    s_bPPIDisplayReset = FALSE;
    s_bClearFVBuffer = FALSE;
    s_tHistory.bSweepingUsedAsSide = FALSE;
    s_tHistory.bMSSDeployed = FALSE;
    s_tHistory.bMSSConnected = FALSE;
    s_tHistory.bPodIsBowMounted = FALSE;
    s_bEnableShortTxPing = FALSE;
    s_tEnhanceDialogs.bFvEnhanceDialogActive = FALSE;
    s_tEnhanceDialogs.bKvEnhanceDialogActive = FALSE;
    // The live, saved and temporary offsets start equal, so a view offset wake before any change
    // leaves the value at 1.
    s_tHistory.u32PPIViewOffset = 1;
    s_tHistory.u32PPIViewOffsetSaved = 1;
    s_tHistory.u32TempPPIViewOffset = 1;
    s_tHistory.u32SweepStatus = 1;
    s_tHistory.u8IsolateSweepSetuped = 0;
    memset(s_u32FvZoomBuffer, 0, sizeof s_u32FvZoomBuffer);
    memset(s_u32KvZoomBuffer, 0, sizeof s_u32KvZoomBuffer);
    s_bShutdown = FALSE;
    s_tHistory.SonarViewInfo = tInitialViewInfo();
}

// Resets this module first, then each of the other history modules; a module with state of its own
// needs its call here, or old values carry over into the next start.
void t_n_history::vResetState(void)
{
    vResetTaskState();
    vResetColorsState();
    vResetMssState();
    vResetTransducersState();
    vResetKeysState();
    vResetColumnsState();
    vResetCursorState();
    vResetDrawState();
    vResetMssKeysState();
    vResetPpiState();
    vResetTotalState();
    vResetViewState();
    vResetWindowsState();
    vResetPlaybackState();
}
