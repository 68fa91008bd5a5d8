// The history task's data-store keys: one table row per key with its
// default, the conditions on which mailbox 31 follows it and what a change
// does; and the handlers of the general display settings. The colour keys'
// handlers are in t_n_history_colors.cpp, the transducer keys' in
// t_n_history_transducers.cpp.
//
// Defaults are written with writer priority 14 at a normal start, so that a
// value restored from NVRAM or set by the user stays, and with priority 2
// on a reset of the settings, which writes over the user's value. A few keys
// always use a priority of their own.
//
// Order of the registration: the depth unit first, then the rows before the
// transducers (the speed alarm and the beam choice among them), the
// transducer block, the rest, the terrain flags last; then "TSMG" and the
// request for one mail per followed key.
#include "sonar/dsp/s_coproc.h" // g_u32SpeedOfSoundInWater
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_cursor.h"
#include "accessories/t_alarm.h"
#include "sonar/history/t_n_history_mss.h"
#include "store/database_msg.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "sonar/history/t_n_history_state.h"

#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "sonar/dsp/s_transducer.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "sonar/ping/t_n_ping.h"

#include <algorithm>
#include <atomic>
#include <bit>

using namespace t_n_history;

// ---- Module settings ----

namespace t_n_history {

// The value last received for "SSS2", kept here for the readers of u8FullScreenSensitivity200kHz;
// it starts at the same 10 that the key table writes as default.
static U8 s_u8FullScreenSensitivity200kHz = 10;
// The two relative gains are kept for both frequencies whatever transducer is fitted; only the one
// that matches its low-frequency beam is applied to beam 0.
static S8 s_s8RelativeGainSetting83kHz = 0;
static S8 s_s8RelativeGainSetting50kHz = 0;
static U8 s_u8WhiteLineLevel = 140;
static S32 s_s32ZoomBias = 25; // "SSZB", percent
// The combo window's size starts at the defaults of "CSCH" and "CSCW", so a layout made before the
// first mail uses the same numbers.
static U32 db_u32ComboViewSonarWindowHeight = 600;
static U32 db_u32ComboViewSonarWindowWidth = 400;
static float fCurrentPingDepthMetres = 30.0f;
static U32 s_FishAlarmSize = 0;

} // namespace t_n_history

namespace {

// ---- Constants ----

constexpr TICKS CCST_POLL_MS = 1;
// A new view offset isn't applied by its handler but handed to a timer with this delay and the
// semaphore below.
constexpr TICKS VIEW_OFFSET_DELAY_MS = 500;
constexpr SEMA SEMA_TIMER_MSS_VIEW_OFFSET = 265;
// Signalled after the 360 view flag has been written, to have the store saved.
constexpr SEMA SEMA_NVRAM_UPDATE = 104;
// The highest accepted value of "SSWV"; anything above is brought down to it.
constexpr U32 SIDE_BEAM_VIEW_MAX = 3;
// The 83 kHz gain applies to a low-frequency beam at or above this frequency, the 50 kHz gain to
// one at or below the next. For a beam between the two neither handler changes the gain.
constexpr U32 LF_83KHZ = 83000;
constexpr U32 LF_50KHZ = 50000;

// A table row holds its default as one 32-bit word, so a float default is stored as its bit
// pattern and not as a converted number. The receiver reads the same bits back through fVal.
constexpr U32 u32Float(float f) { return std::bit_cast<U32>(f); }

// ---- Helpers ----

bool bInView(std::initializer_list<LAYER_ID> views)
{
    // Compares with the history task's current view; an empty list gives false.
    for (LAYER_ID v : views)
        if (s_tHistory.CurrentView == v)
            return true;
    return false;
}

// The common ending of the handlers that change how samples are turned into the 2D picture. They
// rebuild their table or gain first, so that the redraw already uses it.
void vRedrawResampleFrame(void)
{
    vTriggerAllTotalScreenUpdate();
    vResample();
    vNewFrame();
}

// Limits to the range of S8 before narrowing. Without it a gain of 5 * 20 + 30 = 130 would become
// -126 instead of 127.
S8 s8Clamp(S32 s32) { return (S8)std::clamp<S32>(s32, -128, 127); }

// Only these three units may reach SonarViewInfo.unitsDepth through the "YUDP" handler.
bool bValidDepthUnit(U32 u32Unit) { return u32Unit == U_METRES || u32Unit == U_FEET || u32Unit == U_FATHOMS; }

// The smallest distance kept between the upper and lower limits: 10 feet, 2 fathoms or 3 metres,
// returned in the store's unit. Every unit other than feet and fathoms is treated as metres, so
// the caller checks the unit first.
float fMinDifferenceFor(UNIT_TYPE eUnit)
{
    const double dDigits = eUnit == U_FEET ? 10.0 : eUnit == U_FATHOMS ? 2.0 : 3.0;
    return (float)dConvertToInternal(dDigits, D_DEPTH, eUnit);
}

// The unit a depth key starts with; a restored or user-set unit replaces it by way of vDepthUnit.
UNIT_TYPE eModelDepthUnit(void) { return bDomesticModel() ? U_FEET : U_METRES; }

// A depth given as feet on a domestic model and as metres elsewhere.
float fModelDepth(double dFeet, double dMetres)
{
    // The metre value is returned without conversion, so the store's depth unit is the metre. The
    // two arguments are separate round figures and not conversions of each other: 120 feet would
    // be 36.576 metres, where the callers give 36.
    return bDomesticModel() ? (float)dConvertToInternal(dFeet, D_DEPTH, U_FEET) : (float)dMetres;
}

void vPublishFloat(FOURCHARID fcid, float f)
{
    // Written at the priority of a running writer and not of a default, so that it takes the place
    // of a default or restored value. The key's followers, this task included, then receive the
    // change as mail.
    H_DATABASE_bUpdateEverythingFloat(fcid, f, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
}

// Zoom, side and dual-beam ranges and the cursor after a range change.
void vRefreshDependentRanges(void)
{
    // These ranges are derived from the main window's, so this function has to come after
    // vCalculateDisplayedDepthRanges, as it does in both callers. Each block applies only in the
    // views that show the range concerned.
    if (s_tHistory.CurrentView == VIEW_SONAR_ZOOM)
        vSetupZoomRange(TRUE);
    if (bInView({VIEW_CHART_PLUS_FV, VIEW_CHART_PLUS_FLANKVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW,
                 VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, VIEW_SIDEVIEW_AND_DOWN, VIEW_SIDEVIEW, VIEW_2D_PLUS_FV,
                 VIEW_FLANKVIEW_PLUS_2D}))
        vSetSideBeamRange(TRUE);
    if (s_tHistory.CurrentView == VIEW_DUAL_BEAM)
        vSetSplitSonarRange();
    // The cursor keeps its place on the screen while the scale beneath it changes, so its depth
    // has to be worked out again.
    if (s_tHistory.bCursorActive.load())
        vUpdateCursorDepthHorizScroll();
}

void vRangeRefresh(void)
{
    // A lower limit set by hand is left alone; only an automatic one is chosen again, and that has
    // to happen before the displayed ranges are calculated from it.
    if (!s_tHistory.SonarViewInfo.Window[0].bManualDepthRange)
        vAutoSelectLowerDepthRange();
    vCalculateDisplayedDepthRanges(TRUE);
    vRefreshDependentRanges();
}

// ---- Defaults that depend on the model or the transducer ----

U32 u32DefaultBottomRange(void) { return u32Float(fModelDepth(15.0, 5.0)); }

// The common default of "SSDR", "SASR" and "YASR": 120 feet on a domestic model, 36 metres on the
// others.
U32 u32Default120ft(void) { return u32Float(fModelDepth(120.0, 36.0)); }

U32 u32DefaultSideRange(void)
{
    // Starts at 0 because the result of the fetch isn't tested: if the key can't be read, the
    // longer range of 130 feet or 40 metres is used.
    U32 u32Side = 0;
    H_DATABASE_bFetchU32(FCID("YST3"), &u32Side, nullptr, nullptr);
    if (u32Side == 5 || u32Side == 9 || u32Side == 10)
        return u32Float(fModelDepth(120.0, 36.0));
    return u32Float(fModelDepth(130.0, 40.0));
}

// The alarm speed is 8 miles per hour on every model, converted to the store's speed unit.
U32 u32DefaultSpeedAlarm(void) { return u32Float((float)dConvertToInternal(8.0, D_SPEED, U_MPH)); }

// The default of both sector step keys is the factor in use, so registering the keys again doesn't
// disturb a sweep with another value. The 0 in their table rows is ignored.
U32 u32CurrentStepFactor(void) { return s_tHistory.u32PPISectorStepFactor; }

// As with the step factor, the offset in use is written as the default; it is loaded from an
// atomic.
U32 u32CurrentViewOffset(void) { return s_tHistory.u32PPIViewOffset.load(); }

// ---- Handlers of the general display settings ----

void vFullScreenSensitivity(const MESSAGE_NEW_DATA* p)
{
    // The new level has to be stored before the table is rebuilt, and the table rebuilt before the
    // redraw; in another order the picture would show the old sensitivity until the next change.
    s_u8FullScreenSensitivity200kHz = (U8)p->dbValue.u32Val;
    vRebuild2DTable();
    vRedrawResampleFrame();
}

// Stores the setting in any case but applies it only if the low-frequency beam runs at 83 kHz or
// above, so the value is there for s8RelativeGain83kHz even when another transducer is fitted.
void vRelativeGain83(const MESSAGE_NEW_DATA* p)
{
    s_s8RelativeGainSetting83kHz = s8Clamp(p->dbValue.s32Val);
    if (S_TRANSDUCER_u32LFBeamFrequencyHertz() < LF_83KHZ)
        return;
    // Each step of the setting is worth 5, around a base of 30: a setting of 4 gives 50, and -4
    // gives 10. The product is computed in 32 bits and clamped afterwards.
    s_tHistory.sBeamInfo[0].s8Gain = s8Clamp(5 * (S32)s_s8RelativeGainSetting83kHz + 30);
    vRedrawResampleFrame();
}

// The counterpart of vRelativeGain83 for a low-frequency beam of 50 kHz or less. As the two
// conditions exclude each other, at most one of the handlers sets beam 0's gain.
void vRelativeGain50(const MESSAGE_NEW_DATA* p)
{
    s_s8RelativeGainSetting50kHz = s8Clamp(p->dbValue.s32Val);
    if (S_TRANSDUCER_u32LFBeamFrequencyHertz() > LF_50KHZ)
        return;
    s_tHistory.sBeamInfo[0].s8Gain = s8Clamp(5 * (S32)s_s8RelativeGainSetting50kHz + 30);
    vRedrawResampleFrame();
}

void vBottomView(const MESSAGE_NEW_DATA* p)
{
    // The mode is stored before the 2D table is rebuilt, because the rebuild has to see it.
    s_tHistory.SonarViewInfo.BottomView = (POST_PROCESS_MODE)p->dbValue.u32Val;
    vRebuild2DTable();
    vRedrawResampleFrame();
}

void vWhiteLine(const MESSAGE_NEW_DATA* p)
{
    s_u8WhiteLineLevel = (U8)p->dbValue.u32Val;
    vRebuild2DTable();
    vRedrawResampleFrame();
}

void vTvgView(const MESSAGE_NEW_DATA* p)
{
    // Any non-zero value counts as on, and the flag is stored as exactly TRUE or FALSE. The table
    // is rebuilt because this choice changes the 2D picture.
    s_tHistory.bSelectTvgView = p->dbValue.u32Val != 0 ? TRUE : FALSE;
    vRebuild2DTable();
    vRedrawResampleFrame();
}

void vTemperatureOverlay(const MESSAGE_NEW_DATA* p)
{
    s_tHistory.bTemperatureOverlay = p->dbValue.u32Val != 0 ? TRUE : FALSE;
}

void vColorIntensityBar(const MESSAGE_NEW_DATA* p)
{
    s_tHistory.SonarViewInfo.bColorIntensityBar = p->dbValue.u32Val != 0 ? TRUE : FALSE;
}

void vFishId(const MESSAGE_NEW_DATA* p) { s_tHistory.SonarViewInfo.bFishID = p->dbValue.u32Val != 0 ? TRUE : FALSE; }

void vFishAlarm(const MESSAGE_NEW_DATA* p) { s_FishAlarmSize = p->dbValue.u32Val; }

void vDepthLines(const MESSAGE_NEW_DATA* p)
{
    s_tHistory.SonarViewInfo.u32DepthLines = p->dbValue.u32Val;
    // The Keelview zoom window is told explicitly to draw itself again, so that the new number of
    // lines appears there too.
    s_tHistory.KvZoomWin.bForceUpdate = TRUE;
}

void vChartSpeed(const MESSAGE_NEW_DATA* p) { s_tHistory.SonarViewInfo.u32ChartSpeed = p->dbValue.u32Val; }

void vRtsWidth(const MESSAGE_NEW_DATA* p)
{
    // All windows are redrawn in full, as the columns already on the screen were laid out for the
    // old width.
    s_tHistory.SonarViewInfo.u32RTSWidth = p->dbValue.u32Val;
    vTriggerAllTotalScreenUpdate();
}

void vZoomLevel(const MESSAGE_NEW_DATA* p)
{
    // The level is kept in every view, but the zoom range is set up only while the zoom view is
    // open.
    s_tHistory.SonarViewInfo.u32ZoomLevel = p->dbValue.u32Val;
    if (s_tHistory.CurrentView == VIEW_SONAR_ZOOM)
        vSetupZoomRange(FALSE);
}

void vBottomLockZoom(const MESSAGE_NEW_DATA* p)
{
    s_tHistory.SonarViewInfo.bBottomLockZoom = p->dbValue.u32Val != 0 ? TRUE : FALSE;
    // The flag has to be stored before the zoom range is set up from it. The slider is updated in
    // every view, not only in the zoom view.
    if (s_tHistory.CurrentView == VIEW_SONAR_ZOOM)
        vSetupZoomRange(TRUE);
    vUpdateBottomRangeSlider();
}

void vBottomRange(const MESSAGE_NEW_DATA* p)
{
    s_tHistory.SonarViewInfo.fBottomRange = p->dbValue.fVal;
    if (s_tHistory.CurrentView == VIEW_SONAR_ZOOM)
        vSetupZoomRange(FALSE);
}

void vZoomBias(const MESSAGE_NEW_DATA* p) { s_s32ZoomBias = p->dbValue.s32Val; }

void vUnZoomedWidth(const MESSAGE_NEW_DATA* p)
{
    // The windows are laid out with the new width first; the screen update then fills windows that
    // already have their new size.
    s_tHistory.u32UnZoomedWidth = p->dbValue.u32Val;
    vSetupSonarWindows();
    vTriggerAllTotalScreenUpdate();
}

void vDepthUnit(const MESSAGE_NEW_DATA* p)
{
    // A unit from a peer, NVRAM or a profile is outside input: a bad one is
    // not worth a reset, least of all one that comes back on every start.
    if (!bValidDepthUnit(p->dbValue.u32Val)) {
        // The refused unit and the one kept are both logged; unitsDepth and the minimum difference
        // stay as they were, and the ranges are not refreshed.
        log_me("[%d]%s: depth unit %u refused, %d kept\n", __LINE__, __func__, (unsigned)p->dbValue.u32Val,
               (int)s_tHistory.SonarViewInfo.unitsDepth);
        return;
    }
    // The unit and the minimum difference that belongs to it change together under this lock, so a
    // reader that holds it never sees feet paired with the difference for metres. It is released
    // before the ranges are recalculated.
    L_MUTEX_LockWait(RES_S_INFO);
    s_tHistory.SonarViewInfo.unitsDepth = (UNIT_TYPE)p->dbValue.u32Val;
    s_tHistory.SonarViewInfo.fMinDepthRangeDifference = fMinDifferenceFor(s_tHistory.SonarViewInfo.unitsDepth);
    L_MUTEX_Unlock(RES_S_INFO);
    vRangeRefresh();
}

// Takes a new upper limit and, with a manual range, pushes the lower limit down if the two come
// closer than the minimum difference. vLowerRange does the same in the other direction.
void vUpperRange(const MESSAGE_NEW_DATA* p)
{
    const float u = p->dbValue.fVal;
    SONAR_WINDOW& w = s_tHistory.SonarViewInfo.Window[0];
    const float fDiff = s_tHistory.SonarViewInfo.fMinDepthRangeDifference;
    // The zoom view has a range of its own, so there the main window's upper limit isn't touched;
    // the distance check below runs in every view.
    if (s_tHistory.CurrentView != VIEW_SONAR_ZOOM) {
        w.fUpperDisplayedMetres = u;
        vCalculateDisplayedDepthRanges(FALSE);
    }
    // With a lower limit of 20, a difference of 3 and a new upper limit of 18, 18 > 17 moves the
    // lower limit to 21. Writing "YSLD" brings that value back to vLowerRange, where 21 - 3 = 18
    // isn't below the upper 18, so the two handlers don't keep answering each other.
    if (w.bManualDepthRange && u > w.fLowerDisplayedMetres - fDiff) {
        w.fLowerDisplayedMetres = u + fDiff;
        vPublishFloat(FCID("YSLD"), w.fLowerDisplayedMetres);
        vCalculateDisplayedDepthRanges(FALSE);
    }
    if (s_tHistory.CurrentView != VIEW_SONAR_ZOOM) {
        if (s_tHistory.CurrentView == VIEW_DUAL_BEAM)
            vSetSplitSonarRange();
        if (s_tHistory.bCursorActive.load())
            vUpdateCursorDepthHorizScroll();
    }
}

// Decides whether the new lower limit means an automatic or a manual range, then brings the other
// windows and the dependent ranges into line with the main window.
void vLowerRange(const MESSAGE_NEW_DATA* p)
{
    const float l = p->dbValue.fVal;
    SONAR_WINDOW& w = s_tHistory.SonarViewInfo.Window[0];
    // Some values of the key stand for the automatic range; T_N_PING_bAutoDepthRange recognises
    // them in the current depth unit, and they are never stored as a displayed depth.
    if (T_N_PING_bAutoDepthRange(l, s_tHistory.SonarViewInfo.unitsDepth)) {
        vAutoSelectLowerDepthRange();
        w.bManualDepthRange = FALSE;
    } else {
        w.fLowerDisplayedMetres = l;
        w.bManualDepthRange = TRUE;
        float fUpper = 0.0f;
        // The highest upper limit that still leaves the minimum difference. A lower limit of 10
        // with a difference of 3 allows 7, so an upper limit of 8 is written back as 7; a lower
        // limit of 2 would allow -1, and 0 is written instead.
        const float fCeiling = l - s_tHistory.SonarViewInfo.fMinDepthRangeDifference;
        // If "SSUD" can't be read there is nothing to compare, and the key isn't written.
        if (H_DATABASE_bFetchFloat(FCID("SSUD"), &fUpper, nullptr, nullptr) && fCeiling < fUpper)
            H_DATABASE_bUpdateEverythingFloat(FCID("SSUD"), fCeiling < 0.0f ? 0.0f : fCeiling, P_NORMAL, D_DEPTH,
                                              nullptr, DB_TIMEOUT_NEVER);
    }
    // In the views that show Keelview first, the 2D pane is window 1 or window 3 and needs a copy
    // of the range. 0 serves as "no copy", since window 0 is the source.
    const U32 u32Copy = s_tHistory.CurrentView == VIEW_KEELVIEW_PLUS_2D                  ? 1
                        : s_tHistory.CurrentView == VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D ? 3
                                                                              : 0;
    if (u32Copy != 0) {
        // Mode and depth are copied together; with only one of them the pane could pass for manual
        // while holding an automatic depth. This happens before the displayed ranges are
        // calculated for the windows.
        s_tHistory.SonarViewInfo.Window[u32Copy].bManualDepthRange = w.bManualDepthRange;
        s_tHistory.SonarViewInfo.Window[u32Copy].fLowerDisplayedMetres = w.fLowerDisplayedMetres;
    }
    vCalculateDisplayedDepthRanges(TRUE);
    vRefreshDependentRanges();
}

void vWaterType(const MESSAGE_NEW_DATA* p)
{
    // The speed is changed before the ranges are refreshed, so that everything calculated from
    // here on works with one value.
    g_u32SpeedOfSoundInWater = p->dbValue.u32Val == 0 ? 1463 : 1500;
    vRangeRefresh();
}

void vPingDepth(const MESSAGE_NEW_DATA* p) { fCurrentPingDepthMetres = p->dbValue.fVal; }

void vQuadLayout(const MESSAGE_NEW_DATA* p)
{
    // The layout is remembered in every view, but only the Side and Down view uses it at once;
    // elsewhere a new layout of the windows would be wasted work.
    s_tHistory.SonarViewInfo.eQuadLayout = (QUAD_LAYOUT)p->dbValue.u32Val;
    if (s_tHistory.CurrentView == VIEW_SIDEVIEW_AND_DOWN) {
        vSetupSonarWindows();
        vTriggerAllTotalScreenUpdate();
        vResample();
    }
}

void vSideBeamView(const MESSAGE_NEW_DATA* p)
{
    // The value is limited before it is stored, as it may come from outside this task: a 7 becomes
    // 3. The fusion of the two sides and the window layout then deal with 0 to 3 only.
    s_tHistory.db_u32SideBeamView = std::min(p->dbValue.u32Val, SIDE_BEAM_VIEW_MAX);
    // The windows come first, then the ping mode, then the redraw. The side choice changes what is
    // shown as well as what is pinged, so this handler acts in every view and doesn't test the
    // current one.
    vSetupSonarWindows();
    vSelectPingMode();
    vTriggerAllTotalScreenUpdate();
    vResample();
    s_tHistory.FvZoomWin.bForceUpdate = TRUE;
    vNewFrame();
}

void vComboHeight(const MESSAGE_NEW_DATA* p)
{
    // The height is kept in every view, ready for the next change to a chart combo; the windows
    // are laid out again only if one is open now.
    db_u32ComboViewSonarWindowHeight = p->dbValue.u32Val;
    if (bInView({VIEW_CHART_PLUS_KEELVIEW, VIEW_CHART_PLUS_2D})) {
        vSetupSonarWindows();
        vTriggerAllTotalScreenUpdate();
        vResample();
    }
}

void vComboWidth(const MESSAGE_NEW_DATA* p)
{
    // The same as for the height: remembered always, applied at once only in the two views that
    // put a chart beside the sonar picture.
    db_u32ComboViewSonarWindowWidth = p->dbValue.u32Val;
    if (bInView({VIEW_CHART_PLUS_KEELVIEW, VIEW_CHART_PLUS_2D})) {
        vSetupSonarWindows();
        vTriggerAllTotalScreenUpdate();
        vResample();
    }
}

// The value in the mail isn't used: the beam fusion reads "SDBW" from the store for each column it
// combines. Only the views with a Keelview pane have to be drawn again, so that the columns
// already shown get the new width too.
void vDualBeamWidth(const MESSAGE_NEW_DATA*)
{
    if (bInView({VIEW_KEELVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW, VIEW_KEELVIEW_PLUS_2D,
                 VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, VIEW_CHART_PLUS_KEELVIEW})) {
        vSetupSonarWindows();
        vTriggerAllTotalScreenUpdate();
        vResample();
    }
}

// Serves all the split-position keys that have a handler, and so doesn't look at which key or
// value arrived. It only has the windows laid out anew and redrawn.
void vSplitPosition(const MESSAGE_NEW_DATA*)
{
    s_tHistory.FvZoomWin.bForceUpdate = TRUE;
    vSetupSonarWindows();
    vTriggerAllTotalScreenUpdate();
}

// The 360 unit's sweep step and view offset: the part the settings reset
// needs, so that it writes back the values in use.
void vSectorStep(const MESSAGE_NEW_DATA* p)
{
    // The factor is stored before the 360 picture is reset, so that the picture starts again with
    // the new step.
    s_tHistory.u32PPISectorStepFactor = p->dbValue.u32Val;
    vReset360();
}

void vViewOffset(const MESSAGE_NEW_DATA* p)
{
    // Only a temporary copy is set here; u32PPIViewOffset, the offset in use, stays unchanged in
    // this handler.
    s_tHistory.u32TempPPIViewOffset = p->dbValue.u32Val;
    // The timer may not exist, and then only the temporary value is kept.
    if (pHistoryTimer(HISTORY_TIMER_MSS_VIEW_OFFSET) != nullptr)
        L_TIMER_Start(pHistoryTimer(HISTORY_TIMER_MSS_VIEW_OFFSET), VIEW_OFFSET_DELAY_MS, 0, SEMA_TIMER_MSS_VIEW_OFFSET);
}

void vView(const MESSAGE_NEW_DATA* p) { vHandleViewChange(p->dbValue.s32Val); }

void vPane(const MESSAGE_NEW_DATA* p) { vHandlePaneChange((SPLIT_WINDOW_TYPE)p->dbValue.s32Val); }

// ---- The table ----

enum FOLLOW : U8 {
    // The default is still written, but mailbox 31 isn't registered for the key.
    NOT_FOLLOWED = 0,
    ON_CHANGE,  // a change of value
    ON_WRITE,   // also every write of the same value
    ON_INVALID  // also an invalidation
};

// Builds one table entry and turns the single follow choice into three flags: ON_WRITE sets
// bFollow and bUpdated, ON_INVALID sets bFollow and bInvalid, ON_CHANGE sets bFollow alone. The
// choices exclude each other, so no row gets both extra conditions.
constexpr HISTORY_KEY row(FOURCHARID fcid, HISTORY_DEFAULT eDefault, DATA_TYPE type, U32 u32Default, FOLLOW eFollow,
                          HISTORY_KEY_HANDLER* pfnHandler = nullptr, HISTORY_DEFAULT_FN* pfnDefault = nullptr)
{
    // The initialiser goes by position, so its order has to match the fields of HISTORY_KEY;
    // several neighbours are BOOLEAN, and exchanging them would still compile.
    return HISTORY_KEY{fcid,
                       eDefault,
                       type,
                       u32Default,
                       (BOOLEAN)(eFollow != NOT_FOLLOWED),
                       (BOOLEAN)(eFollow == ON_INVALID),
                       (BOOLEAN)(eFollow == ON_WRITE),
                       pfnHandler,
                       pfnDefault};
}

// A key mailbox 31 follows without writing a default.
constexpr HISTORY_KEY follow(FOURCHARID fcid, HISTORY_KEY_HANDLER* pfnHandler = nullptr, FOLLOW eFollow = ON_CHANGE)
{
    // DEFAULT_NONE makes vWriteDefault leave the key alone, so the type and the zero given here
    // never reach the store.
    return row(fcid, DEFAULT_NONE, D_UNKNOWN, 0, eFollow, pfnHandler);
}

// The bits of 0.0f, named so that a float default can be told from an integer 0 in the rows.
constexpr U32 F0 = u32Float(0.0f);

// Before the transducer block: the display settings, the colours, the view
// keys, the speed alarm and the beam choice.
const HISTORY_KEY s_aKeysBeforeTransducers[] = {
    // The general display settings.
    row(FCID("SSS2"), DEFAULT_BY_CALL, D_UNKNOWN, 10, ON_CHANGE, vFullScreenSensitivity),
    row(FCID("SSS8"), DEFAULT_BY_CALL, D_SIGNED32, 0, ON_CHANGE, vRelativeGain83),
    row(FCID("SSS5"), DEFAULT_BY_CALL, D_SIGNED32, 0, ON_CHANGE, vRelativeGain50),
    row(FCID("SSS4"), DEFAULT_BY_CALL, D_SIGNED32, 0, ON_CHANGE, vHandleImagingSensitivity),
    row(FCID("SSST"), DEFAULT_BY_CALL, D_SIGNED32, 256, NOT_FOLLOWED),
    row(FCID("SSBV"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vBottomView),
    row(FCID("SSWF"), DEFAULT_BY_CALL, D_UNKNOWN, 140, ON_CHANGE, vWhiteLine),
    follow(FCID("YTVG"), vTvgView),
    row(FCID("SSTO"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, ON_CHANGE, vTemperatureOverlay),
    row(FCID("SSCI"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, ON_CHANGE, vColorIntensityBar),
    row(FCID("SSFI"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, NOT_FOLLOWED),
    row(FCID("YSFI"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, ON_CHANGE, vFishId),
    row(FCID("SSFA"), DEFAULT_BY_CALL, D_UNKNOWN, 0, NOT_FOLLOWED),
    row(FCID("YSFA"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vFishAlarm),
    row(FCID("SSDL"), DEFAULT_BY_CALL, D_UNKNOWN, 3, ON_CHANGE, vDepthLines),
    row(FCID("SSSP"), DEFAULT_BY_CALL, D_UNKNOWN, 5, ON_CHANGE, vChartSpeed),
    row(FCID("SSRW"), DEFAULT_BY_CALL, D_UNKNOWN, 66, ON_CHANGE, vRtsWidth),
    row(FCID("SSZL"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vZoomLevel),
    row(FCID("SSBL"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, ON_CHANGE, vBottomLockZoom),
    row(FCID("SSBR"), DEFAULT_BY_CALL, D_DEPTH, 0, ON_CHANGE, vBottomRange, u32DefaultBottomRange),
    row(FCID("SSZB"), DEFAULT_BY_CALL, D_PERCENT, 25, ON_CHANGE, vZoomBias),
    row(FCID("SSZW"), DEFAULT_BY_CALL, D_UNKNOWN, 400, ON_CHANGE, vUnZoomedWidth),
    follow(FCID("YUDP"), vDepthUnit),
    row(FCID("SSUD"), DEFAULT_BY_CALL, D_DEPTH, F0, ON_CHANGE, vUpperRange),
    row(FCID("SSLD"), DEFAULT_BY_CALL, D_DEPTH, F0, NOT_FOLLOWED),
    row(FCID("YSLD"), DEFAULT_BY_CALL, D_DEPTH, F0, ON_CHANGE, vLowerRange),
    row(FCID("YSWA"), DEFAULT_ALWAYS_15, D_UNKNOWN, 0, ON_CHANGE, vWaterType),
    follow(FCID("IDEP"), vHandleDepth, ON_INVALID),
    row(FCID("CSPD"), DEFAULT_ALWAYS_15, D_DEPTH, u32Float(30.0f), ON_CHANGE, vPingDepth),
    row(FCID("SSQL"), DEFAULT_BY_CALL, D_UNKNOWN, 1, ON_CHANGE, vQuadLayout),
    row(FCID("SSWV"), DEFAULT_BY_CALL, D_UNKNOWN, 3, ON_CHANGE, vSideBeamView),
    row(FCID("CSCH"), DEFAULT_ALWAYS_15, D_UNKNOWN, 600, ON_CHANGE, vComboHeight),
    row(FCID("CSCW"), DEFAULT_ALWAYS_15, D_UNKNOWN, 400, ON_CHANGE, vComboWidth),
    row(FCID("SDBW"), DEFAULT_ALWAYS_15, D_UNKNOWN, 2, ON_CHANGE, vDualBeamWidth),
    row(FCID("SZS2"), DEFAULT_BY_CALL, D_SIGNED32, 50, ON_CHANGE, vSplitPosition),
    row(FCID("SZD2"), DEFAULT_BY_CALL, D_SIGNED32, 50, ON_CHANGE, vSplitPosition),
    row(FCID("SZP2"), DEFAULT_BY_CALL, D_SIGNED32, 50, ON_CHANGE, vSplitPosition),
    row(FCID("SZDS"), DEFAULT_BY_CALL, D_SIGNED32, 30, ON_CHANGE, vSplitPosition),
    row(FCID("SZDZ"), DEFAULT_BY_CALL, D_SIGNED32, 30, ON_CHANGE, vSplitPosition),
    follow(FCID("SZCS"), vSplitPosition),
    row(FCID("SZPC"), DEFAULT_BY_CALL, D_SIGNED32, 30, ON_CHANGE),
    follow(FCID("CPF2"), vHandlePictureSources),
    follow(FCID("CPFL"), vHandlePictureSources),
    follow(FCID("CPFS"), vHandlePictureSources),
    follow(FCID("CPTS"), vHandlePictureSources),
    row(FCID("CSIR"), DEFAULT_ALWAYS_2, D_DEPTH, F0, ON_CHANGE),
    row(FCID("SSBD"), DEFAULT_VALUE_2, D_UNKNOWN, 0, NOT_FOLLOWED),
    row(FCID("ICSI"), DEFAULT_BY_CALL, D_UNKNOWN, 0, NOT_FOLLOWED),
    row(FCID("SSIE"), DEFAULT_BY_CALL, D_UNKNOWN, 0, NOT_FOLLOWED),

    // The view keys: true makes that sonar view available.
    row(FCID("SVSO"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVDO"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVSZ"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVBD"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVSB"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVSV"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVDZ"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVS2"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVDS"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SV2D"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVPD"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVPH"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVP2"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVP3"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, NOT_FOLLOWED),
    row(FCID("SVSS"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, NOT_FOLLOWED),

    // Colours and grayscale.
    row(FCID("SSPL"), DEFAULT_BY_CALL, D_UNKNOWN, 1, ON_CHANGE, vHandle2DPalette),
    follow(FCID("SPAL"), vHandleSystemPalette),
    row(FCID("SSSC"), DEFAULT_BY_CALL, D_UNKNOWN, 6, ON_CHANGE, vHandleFVColor),
    row(FCID("SDSC"), DEFAULT_BY_CALL, D_UNKNOWN, 6, ON_CHANGE, vHandleKVColor),
    row(FCID("SMSC"), DEFAULT_BY_CALL, D_UNKNOWN, 6, ON_CHANGE, vHandle360Color),
    row(FCID("SSSS"), DEFAULT_BY_CALL, D_UNKNOWN, 10, ON_CHANGE, vHandleFVSensitivity),
    row(FCID("SSSN"), DEFAULT_BY_CALL, D_UNKNOWN, 10, ON_CHANGE, vHandleFVContrast),
    row(FCID("SDSS"), DEFAULT_BY_CALL, D_UNKNOWN, 10, ON_CHANGE, vHandleKVSensitivity),
    row(FCID("SDSN"), DEFAULT_BY_CALL, D_UNKNOWN, 10, ON_CHANGE, vHandleKVContrast),
    row(FCID("SMSS"), DEFAULT_BY_CALL, D_UNKNOWN, 10, ON_CHANGE, vHandle360Sensitivity),
    row(FCID("SMSN"), DEFAULT_BY_CALL, D_UNKNOWN, 10, ON_CHANGE, vHandle360Contrast),
    row(FCID("SSSG"), DEFAULT_BY_CALL, D_UNKNOWN, 10, NOT_FOLLOWED),
    row(FCID("SDSG"), DEFAULT_BY_CALL, D_UNKNOWN, 10, NOT_FOLLOWED),
    row(FCID("SMSG"), DEFAULT_BY_CALL, D_UNKNOWN, 10, ON_CHANGE),
    row(FCID("SMSL"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vHandle360Filter),
    row(FCID("SDSL"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vHandleKVFilter),
    follow(FCID("SSSL"), vHandleFVFilter),
    follow(FCID("YSSF"), vHandleFVFrequency),

    // The 360 unit's speed alarm and the 2D beam choice come before the
    // transducers.
    row(FCID("SSAS"), DEFAULT_ALWAYS_2, D_SPEED, 0, ON_CHANGE, vHandleSSAS, u32DefaultSpeedAlarm),
    follow(FCID("ISPD"), vHandleISPD),
    row(FCID("SSSV"), DEFAULT_BY_CALL, D_UNKNOWN, 1, NOT_FOLLOWED),
    row(FCID("YSSV"), DEFAULT_BY_CALL, D_UNKNOWN, 1, ON_CHANGE, vHandleBeamChoice),
};

// After the transducer block: the sources, the views, the state, the 360
// unit; the terrain flags are written last of all, by the registration.
const HISTORY_KEY s_aKeysAfterTransducers[] = {
    row(FCID("ISEN"), DEFAULT_VALUE_15, D_UNKNOWN, TRUE, ON_CHANGE, vHandleSonarEnabled),
    follow(FCID("SSEN"), vHandleSonarOn),
    follow(FCID("ELPM"), vHandleLocalMask),
    follow(FCID("ENPM"), vHandleNetworkMask),
    follow(FCID("SSTS")),
    follow(FCID("YST1"), vHandleYST1),
    follow(FCID("YST2"), vHandleYST2),
    follow(FCID("YST3"), vHandleYST3),
    follow(FCID("YST4"), vHandleYST4),

    // The view and the pane.
    follow(FCID("CVEW"), vView),
    follow(FCID("CVAS"), vPane),
    // Read by the Flankview view when it draws.
    row(FCID("SSVL"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, ON_WRITE),
    row(FCID("SSIN"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, ON_WRITE),
    row(FCID("SIRO"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, ON_WRITE),

    // The system state and playback.
    follow(FCID("CCST"), vHandleSystemState),
    follow(FCID("CSBP"), vHandleReadBeamPingMask),

    // The 360 unit.
    row(FCID("SSSR"), DEFAULT_BY_CALL, D_DEPTH, 0, ON_CHANGE, vHandleSSSR, u32DefaultSideRange),
    row(FCID("YSSR"), DEFAULT_BY_CALL, D_DEPTH, 0, ON_CHANGE, vHandleYSSR, u32DefaultSideRange),
    row(FCID("SSDR"), DEFAULT_BY_CALL, D_DEPTH, 0, NOT_FOLLOWED, nullptr, u32Default120ft),
    row(FCID("SASR"), DEFAULT_BY_CALL, D_DEPTH, 0, NOT_FOLLOWED, nullptr, u32Default120ft),
    row(FCID("YASR"), DEFAULT_BY_CALL, D_DEPTH, 0, ON_CHANGE, vHandleYASR, u32Default120ft),
    row(FCID("YSPL"), DEFAULT_BY_CALL, D_UNKNOWN, 1, ON_CHANGE, vHandleYSPL),
    follow(FCID("YMSC"), vHandleYMSC),
    row(FCID("MSSC"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, ON_WRITE),
    row(FCID("MSSD"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, ON_WRITE),
    row(FCID("IMSS"), DEFAULT_BY_CALL, D_UNKNOWN, 0, NOT_FOLLOWED),
    row(FCID("YMSE"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vHandleYMSE),
    row(FCID("SSPB"), DEFAULT_BY_CALL, D_UNKNOWN, 3, ON_CHANGE),
    row(FCID("YSPS"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vSectorStep, u32CurrentStepFactor),
    row(FCID("SSPS"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vSectorStep, u32CurrentStepFactor),
    row(FCID("SSPO"), DEFAULT_BY_CALL, D_UNKNOWN, 0, ON_CHANGE, vViewOffset, u32CurrentViewOffset),
    row(FCID("PPIZ"), DEFAULT_BY_CALL, D_UNKNOWN, 0, NOT_FOLLOWED),
    row(FCID("SADS"), DEFAULT_BY_CALL, D_SPEED, F0, ON_WRITE, vHandleAutoDeploySpeed),
    row(FCID("YADS"), DEFAULT_BY_CALL, D_SPEED, F0, ON_WRITE, vHandleAutoDeploySpeed),
    row(FCID("SMDD"), DEFAULT_BY_CALL, D_UNKNOWN, 8, ON_CHANGE),
    row(FCID("SRNG"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, ON_CHANGE),
    row(FCID("SMSB"), DEFAULT_BY_CALL, D_UNKNOWN, TRUE, ON_CHANGE),
    row(FCID("SMHL"), DEFAULT_BY_CALL, D_SIGNED32, 0, NOT_FOLLOWED),
    row(FCID("YMHL"), DEFAULT_BY_CALL, D_SIGNED32, 0, ON_CHANGE),
    row(FCID("MHLE"), DEFAULT_BY_CALL, D_UNSIGNED32, 0, ON_CHANGE),
    row(FCID("SARM"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, ON_WRITE),
    follow(FCID("YASS"), vHandleYASS, ON_WRITE),
    follow(FCID("YMSS"), vHandle360State, ON_WRITE),
    follow(FCID("MSSS"), vHandle360State, ON_WRITE),
    follow(FCID("YQSS"), vHandleYQSS, ON_WRITE),
    follow(FCID("YISS"), vHandleYISS, ON_WRITE),
    follow(FCID("YISR"), vHandleYISR, ON_WRITE),
    follow(FCID("YQSO"), vHandleYQSO, ON_WRITE),
    follow(FCID("YQSR"), vHandleYQSR, ON_WRITE),
    follow(FCID("YMRR"), vHandleYMRR),
    follow(FCID("YBMT"), vHandleYBMT),
    follow(FCID("YMSM"), vHandleYMSM),
    follow(FCID("YBT2"), vHandleYBT2),
    follow(FCID("YMSO")),
    follow(FCID("MBMS"), vHandleMBMS),
    follow(FCID("SLNG")),
    row(FCID("SNIM"), DEFAULT_BY_CALL, D_UNKNOWN, FALSE, ON_CHANGE),
};

// The names the view task shows for the view keys in its "Views" menu.
#define VIEW_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
// Each language has the same English text. The macro has to supply DB_NUM_LANGUAGES entries: more
// would not compile, and fewer would leave null pointers at the end of the array.
const char* s_acSonar2D[DB_NUM_LANGUAGES] = VIEW_TEXT("2D Sonar");
const char* s_acSonarZoom[DB_NUM_LANGUAGES] = VIEW_TEXT("2D Zoom");
const char* s_acKeelview[DB_NUM_LANGUAGES] = VIEW_TEXT("Keelview");
const char* s_acBigDigits[DB_NUM_LANGUAGES] = VIEW_TEXT("Big Digits");
const char* s_acSideAndDown[DB_NUM_LANGUAGES] = VIEW_TEXT("Side and Down");
const char* s_acFlankview[DB_NUM_LANGUAGES] = VIEW_TEXT("Flankview");
const char* s_acKeelviewFlankview2D[DB_NUM_LANGUAGES] = VIEW_TEXT("Keelview/Flankview/2D");
const char* s_acFlankview2D[DB_NUM_LANGUAGES] = VIEW_TEXT("Flankview/2D");
const char* s_acKeelviewFlankview[DB_NUM_LANGUAGES] = VIEW_TEXT("Keelview/Flankview");
const char* s_acKeelview2D[DB_NUM_LANGUAGES] = VIEW_TEXT("Keelview/2D");
const char* s_ac360[DB_NUM_LANGUAGES] = VIEW_TEXT("360 Sonar");
const char* s_ac360Half[DB_NUM_LANGUAGES] = VIEW_TEXT("360 Half Screen");
const char* s_ac3602D[DB_NUM_LANGUAGES] = VIEW_TEXT("360/2D");
const char* s_ac360Chart[DB_NUM_LANGUAGES] = VIEW_TEXT("360/Chart");
const char* s_acDualBeam[DB_NUM_LANGUAGES] = VIEW_TEXT("Dual Beam");
#undef VIEW_TEXT

// Ties a view key to its names. The pointer is to the whole array and not to its first element, so
// the number of languages stays part of the type.
struct KEY_TEXT {
    FOURCHARID fcid;
    const char* (*ppcText)[DB_NUM_LANGUAGES];
};

// A view key added to the table above needs a line here as well, or it is registered without a
// name.
const KEY_TEXT s_aKeyTexts[] = {
    {FCID("SVSO"), &s_acSonar2D},       {FCID("SVSZ"), &s_acSonarZoom},
    {FCID("SVDO"), &s_acKeelview},      {FCID("SVBD"), &s_acBigDigits},
    {FCID("SVSB"), &s_acSideAndDown},   {FCID("SVSV"), &s_acFlankview},
    {FCID("SVDZ"), &s_acKeelviewFlankview2D}, {FCID("SVS2"), &s_acFlankview2D},
    {FCID("SVDS"), &s_acKeelviewFlankview},   {FCID("SV2D"), &s_acKeelview2D},
    {FCID("SVPD"), &s_ac360},           {FCID("SVPH"), &s_ac360Half},
    {FCID("SVP2"), &s_ac3602D},         {FCID("SVP3"), &s_ac360Chart},
    {FCID("SVSS"), &s_acDualBeam},
};

// Returns null for a key without names, which is the usual case. The arrays are static, so the
// pointer stays valid after the call.
const char* (*ppcTextOf(FOURCHARID fcid))[DB_NUM_LANGUAGES]
{
    for (const KEY_TEXT& t : s_aKeyTexts)
        if (t.fcid == fcid)
            return t.ppcText;
    return nullptr;
}

// Writes one row's default in the way its kind demands. Only DEFAULT_BY_CALL uses the priority
// passed in; the other kinds have a fixed one, so they are written alike at a normal start and at
// a reset of the settings.
void vWriteDefault(const HISTORY_KEY& k, U32 u32Priority)
{
    DB_DATA_TYPE value = {};
    // A default function takes precedence over the number in the row. Either way the value is a
    // 32-bit word, and for a float key that word already holds the float's bits.
    value.u32Val = k.pfnDefault != nullptr ? k.pfnDefault() : k.u32Default;
    switch (k.eDefault) {
    case DEFAULT_BY_CALL:
        // The only kind that passes names along. "SSS2", for example, is written as 10 with
        // priority 14 at a start, where a restored value wins, and with priority 2 at a reset,
        // where the default wins.
        H_DATABASE_bUpdateEverything(k.fcid, value, u32Priority, k.DataType, ppcTextOf(k.fcid), DB_TIMEOUT_NEVER);
        break;
    case DEFAULT_ALWAYS_2:
        H_DATABASE_bUpdateEverything(k.fcid, value, P_NORMAL, k.DataType, nullptr, DB_TIMEOUT_NEVER);
        break;
    case DEFAULT_ALWAYS_15:
        H_DATABASE_bUpdateEverything(k.fcid, value, P_UNOWNED, k.DataType, nullptr, DB_TIMEOUT_NEVER);
        break;
    case DEFAULT_VALUE_15:
        // This kind and the next write the value alone, without a data type, names or a timeout.
        H_DATABASE_bUpdateValue(k.fcid, value, P_UNOWNED);
        break;
    case DEFAULT_VALUE_2:
        H_DATABASE_bUpdateValue(k.fcid, value, P_NORMAL);
        break;
    case DEFAULT_NONE:
        break;
    }
}

// The array's size is part of the parameter type, so the loop covers the whole table and a new row
// needs no count to be changed.
template <size_t N>
void vRegisterRows(const HISTORY_KEY (&rows)[N], U32 u32Priority)
{
    for (const HISTORY_KEY& k : rows) {
        // Each key gets its default before this mailbox is registered for it, and the rows are
        // handled strictly in table order, which the registration relies on.
        vWriteDefault(k, u32Priority);
        if (k.bFollow)
            H_DATABASE_bRegisterForDataWithConditions(k.fcid, HISTORY_MAILBOX, TRUE, k.bInvalid, k.bUpdated);
    }
}

// Sets the depth unit from the model, first in the window records and then in the store. The
// records are written directly, so the unit and the minimum difference are usable before the first
// mail about "YUDP" arrives.
void vRegisterDepthUnit(U32 u32Priority)
{
    const UNIT_TYPE eUnit = eModelDepthUnit();
    // A reset of the settings runs beside the column adder, which reads
    // the window records under mutex 28.
    L_MUTEX_LockWait(RES_S_INFO);
    s_tHistory.SonarViewInfo.unitsDepth = eUnit;
    s_tHistory.SonarViewInfo.fMinDepthRangeDifference = fMinDifferenceFor(eUnit);
    L_MUTEX_Unlock(RES_S_INFO);
    // Both unit keys get the same value and priority, so they agree after a reset of the settings;
    // at a normal start a restored value can still prevail in either.
    for (FOURCHARID fcid : {FCID("SUDP"), FCID("YUDP")})
        H_DATABASE_bUpdateEverythingU32(fcid, eUnit, u32Priority, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
    static const U32 s_au32Domestic[] = {U_FEET, U_FATHOMS};
    H_DATABASE_vCheckForValidUnits(FCID("YUDP"), s_au32Domestic, 2, U_FEET);
}

// The 360 view flag is written by two writers: the attributes at priority
// 2, then the value at the strongest, which NVRAM is then asked to save.
void vRegisterMssViewFlag(void)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID("SMVW"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateValueBoolean(FCID("SMVW"), FALSE, P_HIGHEST);
    L_SEMA_Signal(SEMA_NVRAM_UPDATE);
}

void vTerrainFlag(FOURCHARID fcid, std::atomic<BOOLEAN>& bFlag, BOOLEAN bFactoryDefaults, U32 u32Priority)
{
    // A reset switches the flag off before it is written. At a normal start the flag's present
    // state is written as the default instead.
    if (bFactoryDefaults)
        bFlag = FALSE;
    H_DATABASE_bUpdateEverythingBoolean(fcid, bFlag.load(), u32Priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // Only changes of the value are followed, not repeated writes or an invalidation.
    H_DATABASE_bRegisterForDataWithConditions(fcid, HISTORY_MAILBOX, TRUE, FALSE, FALSE);
}

} // namespace

// ---- The model query ----

BOOLEAN t_n_history::bDomesticModel(void)
{
    return H_NEIGHBOURS_bDomesticModel();
}

// ---- Registration ----

void t_n_history::vRegisterDatabaseItems(BOOLEAN bFactoryDefaults)
{
    U32 u32State = 0;
    // Waits until the system state exists in the store, because the keys below may only be written
    // after that. There is no time limit: the calling task stays here, sleeping between the
    // attempts, as long as the key is missing.
    while (!H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr))
        L_CLOCK_Sleep(CCST_POLL_MS);

    // The lower number is the stronger writer: priority 2 replaces what the user set, while
    // priority 14 gives way to it.
    const U32 u32Priority = bFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    // The depth unit has to come first, since the minimum difference used by the range handlers
    // depends on it. The transducer keys stand between the two tables because some later rows need
    // them, such as the side range default, which reads "YST3".
    vRegisterDepthUnit(u32Priority);
    vRegisterRows(s_aKeysBeforeTransducers, u32Priority);
    vRegisterTransducerKeys(u32Priority);
    vRegisterRows(s_aKeysAfterTransducers, u32Priority);
    vRegisterMssViewFlag();
    vTerrainFlag(FCID("SITM"), s_tHistory.bTerrainMode, bFactoryDefaults, u32Priority);
    vTerrainFlag(FCID("SMTM"), s_tHistory.bSweepTerrainMode, bFactoryDefaults, u32Priority);

    // The mailbox number is published only now, when the keys have their defaults and the mailbox
    // is registered for them.
    H_DATABASE_bUpdateEverythingU32(FCID("TSMG"), HISTORY_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    // This has to stay last: it asks for a mail for each key registered so far, which runs the
    // handlers once with the values now in force, be they restored or default.
    H_DATABASE_vSendMailboxAllRegisteredItems(HISTORY_MAILBOX);
}

// Finds the mail's key in the two tables of this file and calls its handler. A key that is
// followed but has no handler passes through without effect; the transducer keys are not looked up
// here.
void t_n_history::vHandleNewData(const MESSAGE_NEW_DATA* pMail)
{
    // The lambda is generic because the two tables are arrays of different sizes and therefore of
    // different types. The search doesn't stop at the first match, so if a key had two rows both
    // handlers would run.
    auto dispatch = [pMail](const auto& rows) {
        for (const HISTORY_KEY& k : rows)
            if (k.fcid == pMail->FourCharId && k.pfnHandler != nullptr)
                k.pfnHandler(pMail);
    };
    dispatch(s_aKeysBeforeTransducers);
    dispatch(s_aKeysAfterTransducers);
}

// These readers return the copies kept by the handlers and not the store's values, so they follow
// a change only once its mail has been handled.
U8 t_n_history::u8FullScreenSensitivity200kHz(void) { return s_u8FullScreenSensitivity200kHz; }
S8 t_n_history::s8RelativeGain83kHz(void) { return s_s8RelativeGainSetting83kHz; }
S8 t_n_history::s8RelativeGain50kHz(void) { return s_s8RelativeGainSetting50kHz; }
U8 t_n_history::u8WhiteLineLevel(void) { return s_u8WhiteLineLevel; }
U32 t_n_history::u32FishAlarmSize(void) { return s_FishAlarmSize; }

// Puts the module's copies and some of the shared flags back to their starting values. The store
// isn't written and no handler runs, so the two agree again only after the keys have been
// registered or mailed anew.
void t_n_history::vResetKeysState(void)
{
    s_u8FullScreenSensitivity200kHz = 10;
    s_s8RelativeGainSetting83kHz = 0;
    s_s8RelativeGainSetting50kHz = 0;
    s_u8WhiteLineLevel = 140;
    // "YTVG" has no default row in the table, so this is the setting in force until a mail for the
    // key arrives.
    s_tHistory.bSelectTvgView = TRUE;
    s_tHistory.bTemperatureOverlay = TRUE;
    db_u32ComboViewSonarWindowHeight = 600;
    db_u32ComboViewSonarWindowWidth = 400;
    s_FishAlarmSize = 0;
    // This also decides a default: u32CurrentStepFactor returns the factor in use, so a
    // registration after this reset writes 4 for "YSPS" and "SSPS".
    s_tHistory.u32PPISectorStepFactor = 4;
    // The terrain flags work the same way: vTerrainFlag writes their present state at a normal
    // start, which after this reset is FALSE.
    s_tHistory.bTerrainMode = FALSE;
    s_tHistory.bSweepTerrainMode = FALSE;
    s_s32ZoomBias = 25;
}
