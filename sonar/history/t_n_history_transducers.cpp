// Which transducer serves each sonar element (2D, Keelview, Flankview,
// 360), which sonar views and menus the transducer database registers for
// them, which beams are pinged for the screens in use, the user's 2D beam
// choice and the gains of the imaging beams.
//
// View enabling: the first request registers at once; every later one
// (re)starts the 2000 ms transducer-selection timer, whose expiry
// (semaphore 201) registers once more and stops the timer, so the flood of
// transducer and mask mails at start costs one re-registration. A change
// from or to transducer 2, or of the 2D beams, makes that re-registration
// remove every sonar view first.
//
// Everything here runs in the history task, under mutex 28.
#include "sonar/dsp/s_types.h"
#include "sonar/history/t_n_history.h"
#include "sonar/process/t_n_process.h"
#include "accessories/t_alarm.h"
#include "sonar/history/t_n_history_mss.h"
#include "store/database_msg.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/history/t_n_history_upcalls.h"

#include "gmsg/u_net_hooks.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_mss.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/dsp/s_transducer_menus.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/u_ping.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <algorithm>

using namespace t_n_history;

// ---- Module state ----

namespace t_n_history {

// Starts at 15, the same number as TRANSDUCER_DEFAULT. vRegisterTransducerKeys replaces it with
// the selected transducer, or with 0 when a live unit detects none. The delayed registration
// copies it to s_u32CurrentTransducer unless "YST3" is 16.
static U32 s_u32LocalTransducer = 15; // this unit's own transducer
static U32 s_u32CurrentTransducer = 15; // the transducer of the Flankview screens
// Bit set of ELEMENT_ flags. On a live unit the two mask handlers keep it at the local mask ORed
// with the network mask; in a simulation it follows "SSTS". Registration uses it while "ISEN" is
// true and falls back to the network mask alone otherwise.
static U32 s_db_SonarElementSelect = 0;
U32 u32SonarElementSelect(void) { return s_db_SonarElementSelect; }
// The 2D beam set of the last "YST1" value taken over. Comparing beam sets rather than transducer
// numbers lets two transducers with the same 2D beams swap without the removal of the views.
static U32 s_u32SupportedBeamsLast2D = 0;
static BOOLEAN s_bTransducerChanged = FALSE;
// Like s_bQuadBeamChange, this is a latch: a key handler sets it and vDelayedViewEnabling consumes
// it. Several changes within the delay therefore cause one removal of the views.
static BOOLEAN s_b2DBeamChange = FALSE;
static BOOLEAN s_bQuadBeamChange = FALSE;
// While FALSE, the next update with elements to show registers at once through vEnableNow, which
// sets it; later updates go to the timer. Clearing it makes the following registration immediate
// again.
static BOOLEAN s_bInitTransducer = FALSE;
static BOOLEAN s_bMSSViewEnabled = FALSE;
static U32 s_bCompassReady = 0;
static S32 db_s32SidebeamSensitivity = 0; // "SSS4"

} // namespace t_n_history

namespace {

// ---- Constants ----

constexpr U32 TRANSDUCER_DEFAULT = 15;
constexpr U32 TRANSDUCER_QUAD = 2;
constexpr U32 TRANSDUCER_360 = 16;
constexpr TICKS SELECTION_DELAY_MS = 2000;
constexpr TICKS SIMULATION_SETTLE_MS = 2000;
constexpr SEMA SEMA_TIMER_TRANSELECTION = 201;
// The limit is inclusive: at 5.0 m the down beam of transducers 15, 17 and 18 still pings on depth
// alone, at 5.1 m it needs another reason.
constexpr float DOWN_IMAGING_SHALLOW_METRES = 5.0f;
constexpr BEAM BEAM_CHOICE_BOTH = 4;
constexpr BEAM BEAM_CHOICE_NONE = 0xFF;
constexpr U32 AVAILABLE_LF = BEAM_83KHZ | BEAM_50KHZ;

// The walkers are reached through this pointer so that vInstallWalkers can swap them.
// pfnEndViewChanges is not part of HISTORY_WALKERS and is still called on g_sHistoryScreensCalls
// after a swap.
const HISTORY_WALKERS* s_pWalkers = &g_sHistoryScreensCalls.Walkers;

// The last "SSEN" handled; none yet at start.
U32 u32SSEN = 0xFFFFFFFF;

// ---- Helpers ----

bool bSideImaging(U32 id) { return id == 5 || id == 9 || id == 10 || id == TRANSDUCER_360; }

// Shares no number with bSideImaging. Transducer 2 is in neither set, so its imaging beams ping
// only in the point-of-sale state or when a window shows them.
bool bDownImagingOnly(U32 id) { return id == 15 || id == 17 || id == 18; }

// The fallback is loaded first and the fetch result is ignored, so an unreadable key gives
// u32Absent as long as a failed fetch leaves the variable alone. Callers mostly pass 0, which then
// reads as "no transducer".
U32 u32Fetch(FOURCHARID fcid, U32 u32Absent)
{
    U32 u32 = u32Absent;
    H_DATABASE_bFetchU32(fcid, &u32, nullptr, nullptr);
    return u32;
}

U32 u32State(void) { return u32Fetch(FCID("CCST"), 0); }

bool bSimulationOrSale(U32 u32S) { return u32S == STATE_SIMULATION || u32S == STATE_POINT_OF_SALE; }

// "ISEN" unreadable counts as false.
bool bSonarEnabledKey(void)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(FCID("ISEN"), &b, nullptr, nullptr) && b;
}

U32 u32SelectedTransducer(void)
{
    const U32 u32 = u32Fetch(FCID("SSTS"), TRANSDUCER_DEFAULT);
    return u32;
}

// Saturates instead of truncating: 256 becomes 255, whereas a plain cast would give 0, the value
// this code takes for no transducer.
U8 u8Id(U32 u32) { return (U8)std::min<U32>(u32, 0xFF); }

// Takes 64 bits so that callers can multiply before the clamp without overflow. A relative gain of
// 20 gives 5 * 20 + 30 = 130, stored as 127; a bare cast would wrap it to a negative gain.
S8 s8Clamp(S64 s64) { return (S8)std::clamp<S64>(s64, -128, 127); }

U32 u32Entry(U32 i) { return s_tHistory.db_TransducerSelectArray[i].load(); }

void vRedrawResampleFrame(void)
{
    vTriggerAllTotalScreenUpdate();
    vResample();
    vNewFrame();
}

// A beam counts as shown when a window displays it directly or displays the blend it contributes
// to. The SONAR_NO_BEAM test keeps a beam without a blend from matching windows whose own beam is
// SONAR_NO_BEAM.
bool bWindowShows(BEAM beam)
{
    const BEAM blend = s_tHistory.sBeamInfo[beam].beamBlend;
    for (const SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
        if (w.Beam == beam || (blend != SONAR_NO_BEAM && w.Beam == blend))
            return true;
    return false;
}

// The same eight views get vSetSideBeamRange in vVerifyAndUpdateWindowSettings. The two lists have
// to stay in step, or a transducer change and a view change would treat a view's side range
// differently.
bool bSideView(LAYER_ID v)
{
    for (LAYER_ID w : {VIEW_CHART_PLUS_FV, VIEW_CHART_PLUS_FLANKVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW,
                       VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, VIEW_SIDEVIEW_AND_DOWN, VIEW_SIDEVIEW, VIEW_2D_PLUS_FV,
                       VIEW_FLANKVIEW_PLUS_2D})
        if (v == w)
            return true;
    return false;
}

void vLogMasks(const char* pcFunction)
{
    log_me("[%d]%s: local 0x%X network 0x%X elements 0x%X\n", __LINE__, pcFunction,
           (unsigned)s_tHistory.u32LocalPingMask,
           (unsigned)s_tHistory.u32NetworkPingMask.load(), (unsigned)s_db_SonarElementSelect);
}

// The 360 half of a registration: the 360 transducer's views when there is
// one, then the combined 360 views of the elements.
void vEnable360(U32 u32Transducer, U32 u32Elements)
{
    // Without a 360 transducer the combined views are still walked, with transducer 0, so that
    // they can follow the element mask.
    if (u32Transducer == 0) {
        s_pWalkers->pfnComposite360Enable(0, u32Elements);
        return;
    }
    s_pWalkers->pfn360ImagingEnable(u8Id(u32Transducer));
    s_bMSSViewEnabled = TRUE;
    s_pWalkers->pfnComposite360Enable(u8Id(u32Transducer), u32Elements);
}

void vForget360Views(U32 u32S)
{
    if (bSimulationOrSale(u32S))
        return;
    s_bMSSViewEnabled = FALSE;
    log_me("[%d]%s: Disable MSS views!\n", __LINE__, __func__);
}

// The first registration, at once.
void vEnableNow(U32 u32Elements, U32 u32S)
{
    // In simulation and point of sale no "YST" key is consulted: the one "SSTS" transducer serves
    // 2D, Keelview and Flankview, and the 360 element gets 16. A live unit takes the four keys,
    // where 0 or an unreadable key skips that element's walker.
    const bool bSim = bSimulationOrSale(u32S);
    const U32 u32Selected = u32SelectedTransducer();
    const U32 t2D = bSim ? u32Selected : u32Fetch(FCID("YST1"), 0);
    const U32 tKV = bSim ? u32Selected : u32Fetch(FCID("YST2"), 0);
    const U32 tFV = bSim ? u32Selected : u32Fetch(FCID("YST3"), 0);
    const U32 t360 = bSim ? TRANSDUCER_360 : u32Fetch(FCID("YST4"), 0);

    s_pWalkers->pfnEnable(TRUE);
    if ((u32Elements & ELEMENT_2D) && t2D != 0)
        s_pWalkers->pfn2DEnable(u8Id(t2D));
    if ((u32Elements & ELEMENT_KV) && tKV != 0)
        s_pWalkers->pfnImagingEnable(u8Id(tKV));
    if (u32Elements & ELEMENT_FV) {
        if (tFV != 0)
            s_pWalkers->pfnImagingEnable(u8Id(tFV));
        // Called even when tFV is 0, so the menu also learns that the Flankview transducer has
        // gone. The 2D number is passed as 0 when the 2D element is not in use, whatever "YST1"
        // says.
        s_pWalkers->pfnMenuJigging((u32Elements & ELEMENT_2D) ? t2D : 0, tFV);
    }
    // Flankview takes precedence for the combined views. With both elements in use, "YST2" at 15
    // and "YST3" at 9, the composite walker gets 9; with Keelview alone it gets 15.
    const U32 u32Imaging = (u32Elements & ELEMENT_FV) ? tFV : (u32Elements & ELEMENT_KV) ? tKV : 0;
    s_pWalkers->pfnCompositeEnable(u8Id(u32Imaging), u32Elements);
    if (u32Elements & ELEMENT_360) {
        if (bSim) {
            s_pWalkers->pfnMenuSweepingSonarSettings(TRUE);
            s_pWalkers->pfnMenuPPIDisplay(TRUE);
        }
        vEnable360(t360, u32Elements);
    } else {
        vForget360Views(u32S);
    }
    // Has to come after the last walker: it releases the view removals the walkers held back, and
    // earlier the set of views would still be changing.
    g_sHistoryScreensCalls.pfnEndViewChanges();
    s_bInitTransducer = TRUE;
}

// The steps after a change of the 2D, Keelview or Flankview transducer.
void vTransducerChangeSteps(void)
{
    // The "YST" handlers store the new number in db_TransducerSelectArray before calling this,
    // because vSelectPingMode and vSetImagingGains read the imaging transducer from there and
    // would otherwise work with the previous one.
    T_N_HISTORY_vUpdateAllViews();
    vSetLowFrequencyGain();
    // Takes the requested view from the database, which may be ahead of the one laid out, and
    // falls back to CurrentView when "CVEW" cannot be read.
    const LAYER_ID view = (LAYER_ID)u32Fetch(FCID("CVEW"), (U32)s_tHistory.CurrentView);
    vSelectPingMode();
    if (bSideView(view))
        vSetSideBeamRange(TRUE);
    vSetImagingGains();
    vRebuild2DTable();
    vRedrawResampleFrame();
}

// Whether a transducer change concerns this unit's screens.
bool bShown(U32 u32Entry, U32 u32Element)
{
    // The network half ignores the entry and "ISEN". A change to 0 is therefore still followed
    // when another unit supplies the element, while with no network source it takes a non-zero
    // transducer and an enabled sonar.
    return (u32Entry != 0 && bSonarEnabledKey()) || (s_tHistory.u32NetworkPingMask.load() & u32Element) != 0;
}

void vWriteU32(FOURCHARID fcid, U32 u32Value, U32 u32Priority)
{
    H_DATABASE_bUpdateEverythingU32(fcid, u32Value, u32Priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void vWriteSweepingState(void) { vWriteU32(FCID("YMSS"), 2, P_NORMAL); }

// The local mask of a simulation: the sources of "SSTS", and the 360
// element with a transducer that simulates it too.
U32 u32SimulationLocalMask(void)
{
    // With "SSTS" at 9 the result is that transducer's own sources plus ELEMENT_360; with 15 it is
    // the sources alone, since bSideImaging rejects 15.
    const U32 u32Selected = u32SelectedTransducer();
    U32 u32Mask = S_TRANSDUCER_u32GetSonarSources(u8Id(u32Selected));
    if (bSideImaging(u32Selected))
        u32Mask |= ELEMENT_360;
    return u32Mask;
}

} // namespace

void t_n_history::vInstallWalkers(const HISTORY_WALKERS* pWalkers)
{
    // Keeps the pointer and copies nothing, so an installed table must outlive its use. Null puts
    // the built-in walkers back.
    s_pWalkers = pWalkers != nullptr ? pWalkers : &g_sHistoryScreensCalls.Walkers;
}

void t_n_history::vForgetTransducers(void)
{
    s_u32LocalTransducer = TRANSDUCER_DEFAULT;
    s_u32CurrentTransducer = TRANSDUCER_DEFAULT;
    s_tHistory.u32LocalPingMask = 0;
    s_tHistory.u32NetworkPingMask = 0;
    s_db_SonarElementSelect = 0;
    s_u32SupportedBeamsLast2D = 0;
    s_bTransducerChanged = FALSE;
    s_b2DBeamChange = FALSE;
    s_bQuadBeamChange = FALSE;
    s_bInitTransducer = FALSE;
    s_bMSSViewEnabled = FALSE;
    s_bCompassReady = 0;
    s_tHistory.u32SystemState = 0;
    vForgetReadBeamPingMask();
    // Back to the "none handled" value, so the next "SSEN" is acted on even if it repeats the last
    // one.
    u32SSEN = 0xFFFFFFFF;
    for (auto& entry : s_tHistory.db_TransducerSelectArray)
        entry = 0;
    // A registration still waiting on the timer would otherwise run later from the state just
    // cleared.
    if (pHistoryTimer(HISTORY_TIMER_TRANSDUCER_SELECTION) != nullptr)
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_TRANSDUCER_SELECTION));
}

// ---- Registration ----

void t_n_history::vRegisterTransducerKeys(U32 u32Priority)
{
    const U32 u32S = u32State();
    U32 u32Transducer = 0;
    // The priority selects the source. P_NORMAL reads "SSTD" and turns both an absent key and a
    // stored 0 into 15; other priorities read "SSTS", where only an unreadable key becomes 15 and
    // a stored 0 stays 0.
    if (u32Priority == P_NORMAL) {
        u32Transducer = u32Fetch(FCID("SSTD"), 0);
        if (u32Transducer == 0)
            u32Transducer = TRANSDUCER_DEFAULT;
    } else {
        u32Transducer = u32SelectedTransducer();
    }
    s_tHistory.db_TransducerSelectArray[SELECT_2D] = u32Transducer;
    s_tHistory.db_TransducerSelectArray[SELECT_IMAGING] = u32Transducer;
    s_u32LocalTransducer = u32Transducer;
    s_db_SonarElementSelect = S_TRANSDUCER_u32GetSonarSources(u8Id(u32Transducer));

    if (bSimulationOrSale(u32S)) {
        s_db_SonarElementSelect |= ELEMENT_360;
        // The simulated transducer settles before the selection is stored.
        L_CLOCK_Sleep(SIMULATION_SETTLE_MS);
        // Stores the selection with ELEMENT_360 already added to the elements, so "SSES" agrees
        // with the "YST4" value of 16 written further down.
        vWriteU32(FCID("SSTS"), u32Transducer, u32Priority);
        vWriteU32(FCID("SSES"), s_db_SonarElementSelect, u32Priority);
    } else {
        S32 s32Detected = 0;
        // An unreadable "ITXD", -1 and 0 all mean that nothing is connected. The element set is
        // then emptied, which also skips the four "YST" writes below and leaves those keys as they
        // were.
        if (!H_DATABASE_bFetchS32(FCID("ITXD"), &s32Detected, nullptr, nullptr) || s32Detected == -1)
            s32Detected = 0;
        if (s32Detected == 0) {
            s_u32LocalTransducer = 0;
            s_db_SonarElementSelect = 0;
        }
    }

    if (s_db_SonarElementSelect & ELEMENT_2D)
        vWriteU32(FCID("YST1"), s_u32LocalTransducer, u32Priority);
    if (s_db_SonarElementSelect & ELEMENT_KV)
        vWriteU32(FCID("YST2"), s_u32LocalTransducer, u32Priority);
    if (s_db_SonarElementSelect & ELEMENT_FV)
        vWriteU32(FCID("YST3"), s_u32LocalTransducer, u32Priority);
    if (s_db_SonarElementSelect & ELEMENT_360)
        vWriteU32(FCID("YST4"), bSimulationOrSale(u32S) ? TRANSDUCER_360 : 0, u32Priority);

    // The stored masks replace the ones in memory, which serve as fallback when a key is missing.
    // "YST3" is read after the writes above, so a value written there or kept from earlier
    // overrides the imaging entry set at the top.
    s_tHistory.u32NetworkPingMask = u32Fetch(FCID("ENPM"), s_tHistory.u32NetworkPingMask.load());
    s_tHistory.u32LocalPingMask = u32Fetch(FCID("ELPM"), s_tHistory.u32LocalPingMask);
    s_tHistory.db_TransducerSelectArray[SELECT_IMAGING] = u32Fetch(FCID("YST3"), u32Entry(SELECT_IMAGING));
}

// ---- View enabling ----

void T_N_HISTORY_vUpdateAllViews(void)
{
    const U32 u32S = u32State();
    // With the sonar switched off, this unit's own elements drop out and what the network supplies
    // remains. vDelayedViewEnabling makes the same choice again at expiry, since "ISEN" or the
    // masks may have changed by then.
    const U32 u32Elements = bSonarEnabledKey() ? s_db_SonarElementSelect : s_tHistory.u32NetworkPingMask.load();
    // Losing the last element is not delayed: the views go at once. A timer that is already
    // running is left alone, and its expiry repeats this check.
    if (u32Elements == 0)
        s_pWalkers->pfnEnable(FALSE);
    else if (!s_bInitTransducer || pHistoryTimer(HISTORY_TIMER_TRANSDUCER_SELECTION) == nullptr)
        vEnableNow(u32Elements, u32S);
    else
        L_TIMER_Start(pHistoryTimer(HISTORY_TIMER_TRANSDUCER_SELECTION), SELECTION_DELAY_MS, SELECTION_DELAY_MS, SEMA_TIMER_TRANSELECTION);
    // Done on the delayed path too, so the picture follows the change straight away while only the
    // registration waits.
    vRebuild2DTable();
    vRedrawResampleFrame();
}

// Locks mutex 28 itself, and both ways out unlock it. Unlike vEnableNow it takes the 2D, Keelview
// and Flankview transducers from the "YST" keys in a simulation as well.
void t_n_history::vDelayedViewEnabling(void)
{
    L_MUTEX_LockWait(RES_S_INFO);
    // The timer is started with 2000 ms for both of its times; stopping it here turns the expiry
    // into a single registration.
    if (pHistoryTimer(HISTORY_TIMER_TRANSDUCER_SELECTION) != nullptr)
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_TRANSDUCER_SELECTION));
    const U32 u32Elements = bSonarEnabledKey() ? s_db_SonarElementSelect : s_tHistory.u32NetworkPingMask.load();
    // Everything may have gone while the timer ran: then nothing is shown.
    if (u32Elements == 0) {
        s_pWalkers->pfnEnable(FALSE);
        L_MUTEX_Unlock(RES_S_INFO);
        return;
    }
    // The removal must come before pfnEnable(TRUE) and the walkers, or it would take away what
    // they have just registered. Both latches are cleared together because one removal serves both
    // reasons.
    if (s_bQuadBeamChange || s_b2DBeamChange) {
        s_pWalkers->pfnEnable(FALSE);
        s_bQuadBeamChange = FALSE;
        s_b2DBeamChange = FALSE;
    }
    s_pWalkers->pfnEnable(TRUE);
    // Read at expiry rather than carried over from the mails, so after a burst such as 0, 9, 2 the
    // last value is what gets registered.
    const U32 yst1 = u32Fetch(FCID("YST1"), 0);
    const U32 yst2 = u32Fetch(FCID("YST2"), 0);
    const U32 yst3 = u32Fetch(FCID("YST3"), 0);
    if ((u32Elements & ELEMENT_2D) && yst1 != 0)
        s_pWalkers->pfn2DEnable(u8Id(yst1));
    if ((u32Elements & ELEMENT_KV) && yst2 != 0)
        s_pWalkers->pfnImagingEnable(u8Id(yst2));
    if ((u32Elements & ELEMENT_FV) && yst3 != 0)
        s_pWalkers->pfnImagingEnable(u8Id(yst3));
    // Transducer 16 on Flankview is taken over as it is; any other "YST3" value leaves the screens
    // with this unit's own transducer.
    s_u32CurrentTransducer = yst3 == TRANSDUCER_360 ? TRANSDUCER_360 : s_u32LocalTransducer;
    T_N_HISTORY_vHandleSweepingStatus(s_tHistory.CurrentView);

    const U32 u32Imaging = (u32Elements & ELEMENT_FV) ? yst3 : (u32Elements & ELEMENT_KV) ? yst2 : 0;
    s_pWalkers->pfnCompositeEnable(u8Id(u32Imaging), u32Elements);
    if (u32Elements & ELEMENT_360) {
        const U32 u32Id = bSimulationOrSale(u32State()) ? TRANSDUCER_360 : u32Fetch(FCID("YST4"), 0);
        if (u32Id != 0)
            s_pWalkers->pfn360ImagingEnable(u8Id(u32Id));
        s_pWalkers->pfnComposite360Enable(u8Id(u32Id), u32Elements);
    }
    g_sHistoryScreensCalls.pfnEndViewChanges();
    s_bTransducerChanged = FALSE;
    L_MUTEX_Unlock(RES_S_INFO);
}

// ---- Gains ----

void t_n_history::vSetLowFrequencyGain(void)
{
    // Five gain units per step around a base of 30: a relative gain of -2 gives 20, 0 gives 30. A
    // frequency other than 50000 or 83000 Hz leaves beam 0's gain unchanged.
    const U32 u32Hertz = S_TRANSDUCER_u32LFBeamFrequencyHertz();
    if (u32Hertz == 50000)
        s_tHistory.sBeamInfo[0].s8Gain = s8Clamp(5 * (S64)s8RelativeGain50kHz() + 30);
    else if (u32Hertz == 83000)
        s_tHistory.sBeamInfo[0].s8Gain = s8Clamp(5 * (S64)s8RelativeGain83kHz() + 30);
}

void t_n_history::vSetImagingGains(void)
{
    // Five units per sensitivity step without a base: 3 gives 15, and 30 gives 150, which is
    // clamped to 127.
    const S8 g = s8Clamp(5 * (S64)db_s32SidebeamSensitivity);
    const U32 u32Imaging = u32Entry(SELECT_IMAGING);
    // The sensitivity goes to beams 2 and 3 on transducer 2 and to beam 2 alone on 15, 17 and 18.
    // Other transducers get 0 on both, so the setting has no effect on them.
    if (u32Imaging == TRANSDUCER_QUAD) {
        s_tHistory.sBeamInfo[2].s8Gain = g;
        s_tHistory.sBeamInfo[3].s8Gain = g;
    } else if (bDownImagingOnly(u32Imaging)) {
        s_tHistory.sBeamInfo[2].s8Gain = g;
    } else {
        s_tHistory.sBeamInfo[2].s8Gain = 0;
        s_tHistory.sBeamInfo[3].s8Gain = 0;
    }
}

// ---- Ping mode ----

void t_n_history::vSelectPingMode(void)
{
    // In playback the flags come from the recording's mask: 0x5 marks beams 0 and 2. Returning
    // here keeps beam choice, depth and windows, which belong to live pinging, from overriding it.
    if (s_tHistory.u32SystemState == STATE_PLAYBACK) {
        for (BEAM b = 0; b < SONAR_STORED_BEAMS; ++b)
            s_tHistory.sBeamInfo[b].bPinging = (u32ReadBeamPingMask() & (1u << b)) != 0 ? TRUE : FALSE;
        return;
    }
    const U32 u32Sources = T_N_PING_u32GetSourcesSelectedByLocal();
    const bool bSale = s_tHistory.u32SystemState == STATE_POINT_OF_SALE;
    const U32 u32Imaging = u32Entry(SELECT_IMAGING);
    if (u32Sources & ELEMENT_2D) {
        s_tHistory.sBeamInfo[0].bPinging =
            s_tHistory.beamSelect == CH_BEAM_LF || s_tHistory.beamSelect == BEAM_CHOICE_BOTH || bWindowShows(0)
                ? TRUE : FALSE;
        // Beam 1 pings for every choice but BEAM_CHOICE_NONE, the low-frequency one included. Beam
        // 0 needs that choice, the "both" choice or a window that shows it.
        s_tHistory.sBeamInfo[1].bPinging = s_tHistory.beamSelect != BEAM_CHOICE_NONE ? TRUE : FALSE;
    }
    // Transducer 15 gets its beam 2 decided even without a Keelview or Flankview source. When
    // neither condition holds, the flag keeps its previous value.
    if ((u32Sources & (ELEMENT_KV | ELEMENT_FV)) || S_TRANSDUCER_u8CurrentTransducer(0) == TRANSDUCER_DEFAULT) {
        // Matters for transducers 15, 17 and 18 only: at 4 m beam 2 pings unasked, at 12 m it
        // needs the 455 kHz choice, a window showing it or the point-of-sale state. Beam 3 below
        // has no such depth rule.
        const bool bShallowOrChosen = s_tHistory.beamSelect == CH_BEAM_455KHZ ||
            s_tHistory.fCurrentDepth <= DOWN_IMAGING_SHALLOW_METRES;
        s_tHistory.sBeamInfo[2].bPinging = bSale || bWindowShows(2) || bSideImaging(u32Imaging) ||
                                          (bDownImagingOnly(u32Imaging) && bShallowOrChosen)
                                      ? TRUE
                                      : FALSE;
    }
    if (u32Sources & (ELEMENT_KV | ELEMENT_FV)) {
        s_tHistory.sBeamInfo[3].bPinging =
            bSale || bWindowShows(3) || bSideImaging(u32Imaging) || bDownImagingOnly(u32Imaging) ? TRUE : FALSE;
    }
}

// ---- Key handlers ----

void t_n_history::vHandleSonarEnabled(const MESSAGE_NEW_DATA* p)
{
    const BOOLEAN bEnabled = p->dbValue.u32Val != 0 ? TRUE : FALSE;
    s_tHistory.db_SonarEnabled = bEnabled;
    const U32 u32S = u32State();
    // With local mask 0x1 and network mask 0x4, switching on registers 0x5 and switching off 0x4.
    // This handler calls the walkers itself and does not go through the selection timer.
    const U32 u32Elements = bEnabled ? s_tHistory.u32LocalPingMask | s_tHistory.u32NetworkPingMask.load()
        : s_tHistory.u32NetworkPingMask.load();
    if (u32Elements == 0) {
        s_pWalkers->pfnEnable(FALSE);
    } else {
        const U32 t2D = u32Entry(SELECT_2D);
        const U32 tImaging = u32Entry(SELECT_IMAGING);
        // A simulation's 360 unit is there before its "YST4" is followed.
        const U32 t360 = bSimulationOrSale(u32S) ? TRANSDUCER_360 : u32Entry(SELECT_360);
        s_pWalkers->pfnEnable(TRUE);
        if ((u32Elements & ELEMENT_2D) && t2D != 0)
            s_pWalkers->pfn2DEnable(u8Id(t2D));
        if ((u32Elements & (ELEMENT_KV | ELEMENT_FV)) && tImaging != 0)
            s_pWalkers->pfnImagingEnable(u8Id(tImaging));
        s_pWalkers->pfnCompositeEnable(u8Id(tImaging), u32Elements);
        if (u32Elements & ELEMENT_360) {
            if (t360 != 0) {
                s_pWalkers->pfn360ImagingEnable(u8Id(t360));
                s_bMSSViewEnabled = TRUE;
            }
            s_pWalkers->pfnComposite360Enable(u8Id(t360), u32Elements);
        } else {
            vForget360Views(u32S);
        }
        g_sHistoryScreensCalls.pfnEndViewChanges();
    }
    if (bSimulationOrSale(u32S) || u32S == STATE_PLAYBACK)
        vWriteSweepingState();
    if (u32S == STATE_PLAYBACK)
        H_DATABASE_bUpdateEverythingBoolean(FCID("YMRR"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void t_n_history::vHandleSonarOn(const MESSAGE_NEW_DATA* p)
{
    // The network source list of each element this unit serves itself.
    static const FOURCHARID s_afcidSourceLists[] = {FCID("SN2D"), FCID("SNKV"), FCID("SNFV")};
    const U32 u32Value = p->dbValue.u32Val;
    // Repeated values are dropped, so the saved source is restored and the network lists are
    // connected once per real change.
    if (u32Value == u32SSEN)
        return;
    u32SSEN = u32Value;
    if (u32Value == 0) {
        s_tHistory.u32LocalPingMask = 0;
        return;
    }
    // Must run before the loop, which tests the mask this call is given to fill in. Bit e pairs
    // with entry e of the list: 0x5 connects "SN2D" and "SNFV".
    U_NET_vRestoreSavedSonarSource(&s_tHistory.u32LocalPingMask);
    for (U32 e = 0; e < 3; ++e)
        if (s_tHistory.u32LocalPingMask & (1u << e))
            U_NET_vNetsourceConnected(s_afcidSourceLists[e], 0xFFFFFFFF);
}

void t_n_history::vHandleLocalMask(const MESSAGE_NEW_DATA* p)
{
    // A simulation ignores the mail's value and derives the mask from "SSTS", so a stored live
    // mask cannot change the simulated elements.
    if (bSimulationOrSale(u32State())) {
        s_tHistory.u32LocalPingMask = u32SimulationLocalMask();
        s_db_SonarElementSelect = s_tHistory.u32LocalPingMask;
    } else {
        s_tHistory.u32LocalPingMask = p->dbValue.u32Val;
        s_db_SonarElementSelect = p->dbValue.u32Val | s_tHistory.u32NetworkPingMask.load();
    }
    vLogMasks(__func__);
    T_N_HISTORY_vUpdateAllViews();
}

void t_n_history::vHandleNetworkMask(const MESSAGE_NEW_DATA* p)
{
    // A simulation has no network sources. The mask is held at 0 and the views are left alone,
    // because the elements come from vHandleLocalMask.
    if (bSimulationOrSale(u32State())) {
        s_tHistory.u32NetworkPingMask = 0;
        return;
    }
    s_tHistory.u32NetworkPingMask = p->dbValue.u32Val;
    s_db_SonarElementSelect = p->dbValue.u32Val | s_tHistory.u32LocalPingMask;
    vLogMasks(__func__);
    T_N_HISTORY_vUpdateAllViews();
}

void t_n_history::vHandleYST1(const MESSAGE_NEW_DATA* p)
{
    const U32 u32Value = p->dbValue.u32Val;
    if (u32Value == u32Entry(SELECT_2D))
        return;
    const U32 u32Beams = S_TRANSDUCER_u32GetBeamsForTransducerAndSource(u8Id(u32Value), SONAR_SOURCE_2D);
    s_bTransducerChanged = TRUE;
    s_tHistory.db_TransducerSelectArray[SELECT_2D] = u32Value;
    s_pWalkers->pfnMenuJigging(u32Value, u32Entry(SELECT_IMAGING));
    // The first value after a reset is compared with 0, so a transducer with 2D beams counts as a
    // change. The latch is set even when bShown refuses the steps below, and then waits for the
    // next delayed registration.
    if (u32Beams != s_u32SupportedBeamsLast2D) {
        s_b2DBeamChange = TRUE;
        s_u32SupportedBeamsLast2D = u32Beams;
    }
    if (bShown(u32Value, ELEMENT_2D))
        vTransducerChangeSteps();
}

void t_n_history::vHandleYST2(const MESSAGE_NEW_DATA* p)
{
    const U32 u32Value = p->dbValue.u32Val;
    const U32 u32Side = u32Fetch(FCID("YST3"), 0);
    // Keelview and Flankview share the SELECT_IMAGING entry. Taking over a 0 here would wipe the
    // transducer Flankview still uses, so it is ignored while "YST3" is non-zero.
    if (u32Value == 0 && u32Side != 0) {
        log_me("[%d]%s: s_db_TransducerSelect[1] already set to %d, do not reset\n", __LINE__, __func__,
               (int)u32Side);
        return;
    }
    if (u32Value == u32Entry(SELECT_IMAGING))
        return;
    s_bTransducerChanged = TRUE;
    s_tHistory.db_TransducerSelectArray[SELECT_IMAGING] = u32Value;
    s_pWalkers->pfnMenuSideScanFrequency(u32Value);
    if (bShown(u32Value, ELEMENT_KV)) {
        log_me("[%d]%s: YST2 changed to %d\n", __LINE__, __func__, (int)u32Value);
        vTransducerChangeSteps();
    }
}

void t_n_history::vHandleYST3(const MESSAGE_NEW_DATA* p)
{
    const U32 u32Value = p->dbValue.u32Val;
    if (u32Value == 0) {
        // The counterpart of the rule in vHandleYST2: the shared entry survives while Keelview has
        // a transducer. The menu is told first, because Flankview itself has gone in either case.
        const U32 yst2 = u32Fetch(FCID("YST2"), 0);
        s_pWalkers->pfnMenuJigging(u32Fetch(FCID("YST1"), 0), 0);
        if (yst2 != 0)
            return;
    }
    const U32 u32Old = u32Entry(SELECT_IMAGING);
    if (u32Value == u32Old)
        return;
    s_bTransducerChanged = TRUE;
    // Both directions count, so 9 to 2 and 2 to 9 set the latch, while 9 to 10 does not.
    if (u32Old == TRANSDUCER_QUAD || u32Value == TRANSDUCER_QUAD) {
        log_me("=== change From/To Quad\n");
        s_bQuadBeamChange = TRUE;
    }
    s_tHistory.db_TransducerSelectArray[SELECT_IMAGING] = u32Value;
    log_me("[%d]%s: YST3 changed to %d\n", __LINE__, __func__, (int)u32Value);
    s_pWalkers->pfnMenuJigging(u32Entry(SELECT_2D), u32Value);
    s_pWalkers->pfnMenuSideScanFrequency(u32Value);
    T_N_HISTORY_vHandleSweepingStatus(s_tHistory.CurrentView);
    if (bShown(u32Value, ELEMENT_FV)) {
        log_me("[%d]%s: Flankview transducer %d shown\n", __LINE__, __func__, (int)u32Value);
        vTransducerChangeSteps();
    }
}

void t_n_history::vHandleYST4(const MESSAGE_NEW_DATA* p)
{
    const U32 u32Value = p->dbValue.u32Val;
    const U32 u32Old = u32Entry(SELECT_360);
    if (u32Value == u32Old)
        return;
    s_bTransducerChanged = TRUE;
    // Stored before the test for 16, since vHandleSonarEnabled later reads this entry for
    // transducers other than 16 too.
    s_tHistory.db_TransducerSelectArray[SELECT_360] = u32Value;
    // The 360 views come with the 360 transducer and go with it.
    if (u32Value != TRANSDUCER_360 && u32Old != TRANSDUCER_360)
        return;
    log_me("[%d]%s: 360 transducer %u\n", __LINE__, __func__, (unsigned)u32Value);
    T_N_HISTORY_vUpdateAllViews();
    vTriggerAllTotalScreenUpdate();
    vResample();
    vNewFrame();
}

void t_n_history::vHandleImagingSensitivity(const MESSAGE_NEW_DATA* p)
{
    db_s32SidebeamSensitivity = p->dbValue.s32Val;
    vSetImagingGains();
    if (u32Entry(SELECT_IMAGING) == S_TRANSDUCER_u8CurrentTransducer(1))
        vRedrawResampleFrame();
}

void t_n_history::vHandleBeamChoice(const MESSAGE_NEW_DATA* p)
{
    const U32 v = p->dbValue.u32Val;
    // 3 and anything above 4 become 4, while 0, 1, 2 and 4 are kept: 7 turns into 4. The test is
    // made on the full 32 bits, before the narrowing cast could wrap a large value.
    s_tHistory.beamSelect = v == 3 || v > 4 ? BEAM_CHOICE_BOTH : (BEAM)v;
    // A beam must be offered by the "YST1" transducer and also be in u32SupportedBeams. A choice
    // that needs a missing low-frequency or 455 kHz beam falls back to beam 1.
    const U32 u32Available =
        S_TRANSDUCER_u32GetBeamsForTransducerAndSource(u8Id(u32Fetch(FCID("YST1"), 0)), SONAR_SOURCE_2D) &
        s_tHistory.u32SupportedBeams;
    if (!(u32Available & AVAILABLE_LF) && (s_tHistory.beamSelect == CH_BEAM_LF ||
                                           s_tHistory.beamSelect == BEAM_CHOICE_BOTH)) {
        s_tHistory.beamSelect = 1;
        return;
    }
    if (!(u32Available & BEAM_455KHZ_DOWN) && s_tHistory.beamSelect == CH_BEAM_455KHZ) {
        s_tHistory.beamSelect = 1;
        return;
    }
    // The windows are set up before vSelectPingMode, which looks at each window's beam to decide
    // what to ping; the other way round it would judge the old layout.
    vSetupSonarWindows();
    T_N_PROCESS_vClearAllAccumulators();
    vSelectPingMode();
    vTriggerAllTotalScreenUpdate();
    T_N_HISTORY_vEnableShortTransmit(TRUE);
}

void t_n_history::vHandleDepth(const MESSAGE_NEW_DATA* p)
{
    // Stored first, because vSelectPingMode compares fCurrentDepth with the shallow limit;
    // crossing 5 m switches the down beam with this very mail.
    s_tHistory.fCurrentDepth = p->dbValue.fVal;
    vSelectPingMode();
}

void t_n_history::vHandleSystemState(const MESSAGE_NEW_DATA* p)
{
    const U32 s = p->dbValue.u32Val;
    if (s != s_tHistory.u32SystemState) {
        // Tests the state being left, so it has to precede the assignment at the end of this
        // block. The scroll and fill flags and the four tables were used for playback and are
        // reset before live data is drawn.
        if (s_tHistory.u32SystemState == STATE_PLAYBACK) {
            vForgetReadBeamPingMask();
            s_tHistory.bReverseScroll = FALSE;
            vForgetOldPlaybackMode();
            s_tHistory.bEndFill = FALSE;
            s_tHistory.bWaitEndFillDone = FALSE;
            S_FISHID_vSetReverseScroll(FALSE);
            vRebuild2DTable();
            vRebuildFlankviewTable();
            vRebuild360Table();
            vRebuildKeelviewTable();
        }
        vTriggerAllTotalScreenUpdate();
        vResample();
        vReset360();
        vNewFrame();
        s_tHistory.u32SystemState = s;
    }
    if (!bSimulationOrSale(s))
        return;
    const U32 u32Selected = u32SelectedTransducer();
    // Runs on repeated mails of the same state too. With "SSTS" at 15 the simulation has no 360
    // element and the handler ends here; with 9 it goes on to add one.
    if (!bSideImaging(u32Selected))
        return;
    s_tHistory.u32LocalPingMask = S_TRANSDUCER_u32GetSonarSources(u8Id(u32Selected)) | ELEMENT_360;
    s_db_SonarElementSelect = s_tHistory.u32LocalPingMask;
    s_pWalkers->pfnMenuSweepingSonarSettings(TRUE);
    s_pWalkers->pfnMenuPPIDisplay(TRUE);
    s_bCompassReady = 1;
    s_bMSSViewEnabled = TRUE;
    vWriteSweepingState();
    T_N_HISTORY_vUpdateAllViews();
}

void t_n_history::vSetCompassReady(BOOLEAN bReady) { s_bCompassReady = bReady ? 1 : 0; }

BOOLEAN t_n_history::bTransducerChanged(void) { return s_bTransducerChanged; }

void t_n_history::vForgetTransducerChange(void) { s_bTransducerChanged = FALSE; }

BOOLEAN t_n_history::bQuadBeamChange(void) { return s_bQuadBeamChange; }

void t_n_history::vResetTransducersState(void)
{
    s_u32LocalTransducer = 15;
    s_u32CurrentTransducer = 15;
    s_tHistory.u32LocalPingMask = 0;
    s_db_SonarElementSelect = 0;
    s_u32SupportedBeamsLast2D = 0;
    s_bTransducerChanged = FALSE;
    s_b2DBeamChange = FALSE;
    s_bQuadBeamChange = FALSE;
    // The next T_N_HISTORY_vUpdateAllViews with elements to show then registers at once instead of
    // waiting for the timer.
    s_bInitTransducer = FALSE;
    s_bMSSViewEnabled = FALSE;
    s_bCompassReady = 0;
    db_s32SidebeamSensitivity = 0;
    s_tHistory.u32SystemState = 0;
    s_tHistory.bReverseScroll = FALSE;
    s_tHistory.bEndFill = FALSE;
    s_tHistory.bWaitEndFillDone = FALSE;
}
