// Sonar windows and depth ranges: the layout of every sonar view and the
// displayed range of each window in metres, display digits and samples.
//
// Every range operation remembers the last values it handled and leaves the
// windows alone when nothing changed, so that the costly total redraw and
// resampling happen only on a real change. Callers hold mutex 28; the
// layout takes it itself as well, so that a column pass never sees a
// half-built layout whoever calls it.
#include "sonar/dsp/s_coproc.h" // g_u32SpeedOfSoundInWater
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_state.h"

#include "graphics/g_bmp.h"
#include "kernel/l_mutex.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "sonar/dsp/s_depth.h"
#include "store/h_database.h"
#include "ui/t_info_bar.h"
#include "ui/t_view.h"

#include <algorithm>
#include <cmath>

namespace t_n_history {

// Turns the current view into window assignments, and depths in metres into the digits and sample
// numbers used for drawing. vSetupSonarWindows clears the old links and histories, lets
// vLayoutView hand beams and heights to the windows, then fits each bitmap to its scroll
// direction. The range methods work on metres first: vAutoSelectLowerDepthRange picks window 0's
// lower edge, vCalculateDisplayedDepthRanges derives digits and samples from it, and
// vSetSplitSonarRange copies the result to a second pane. Side and zoom ranges start from window
// 0, so its range has to be settled before theirs. File statics hold the last handled values, and
// vForgetRanges resets them.
const U8 u8ZoomLevelTable[4] = {2, 4, 6, 8};
static float s_fCurrentDisplayedLowerRange = 0.0f;

// Written only by the automatic selection and the reset, so it keeps the last automatic choice
// even when window 0 is later given another range.
float fCurrentDisplayedLowerRange(void) { return s_fCurrentDisplayedLowerRange; }

} // namespace t_n_history

using namespace t_n_history;

namespace {

// ---- Constants ----

constexpr U32 SCREEN_WIDTH = 800;
constexpr U32 SCREEN_HEIGHT = 600;
constexpr U32 LOOKBACK = 40;
// Upper limit for the zoom view's lookback, which otherwise follows the width of the unzoomed
// pane.
constexpr U32 LOOKBACK_ZOOM_MAX = 200;
// Float ranges are compared with this tolerance, a tenth of a millimetre, so rounding noise does
// not count as a change.
constexpr float RANGE_EPSILON = 0.0001f;
constexpr TICKS AUTO_RANGE_HOLD_MS = 5000;
constexpr float SIDE_DEPTH_STEP_METRES = 2.0f;
// A side range at or below this value is a request for the automatic range, not a distance to
// display.
constexpr float SIDE_AUTO_MARKER_METRES = 2.0f;
constexpr U32 TRANSDUCER_DOWN_IMAGING_2D = 15;
constexpr U32 TRANSDUCER_360 = 16;
constexpr S32 SPLIT_PERCENT_ABSENT = 50;

// ---- Range statics ----

float s_fLastUpperMetres = 0.0f;
float s_fLastLowerMetres = 0.0f;
// Peak depth that holds the automatic range. It follows the depth down at once but comes back up
// only after the hold time.
float s_fDeepestMetres = 0.0f;
TICKS s_DeepestTime = 0;
// Depth the automatic side range was last based on, which lags the real depth by less than one
// SIDE_DEPTH_STEP_METRES.
float s_fLastSideDepthMetres = 0.0f;
float s_fLastSideLowerMetres = 0.0f;
// Fallback for vSetSideBeamRange when the configured unit is none of the three it accepts.
UNIT_TYPE s_eLastValidSideUnit = U_METRES;
// Unrounded upper edge of the zoom window, kept between calls so the window stays put while the
// bottom moves inside its allowed band.
float s_fUpperZoomDisplayedDepthMetres = 0.0f;
U32 s_u32LastUpperZoomDigits = 0;
U32 s_u32LastLowerZoomDigits = 0;

// ---- Helpers ----

SONAR_WINDOW& window(U32 i) { return s_tHistory.SonarViewInfo.Window[i]; }

float fMetresOfDigits(double dDigits, UNIT_TYPE eUnit) { return (float)dGenericConvert(dDigits, eUnit, U_METRES); }

// Hands back fAbsent when the fetch leaves the variable untouched, so a caller can pass the
// present value to keep it.
float fFetchFloat(FOURCHARID fcid, float fAbsent)
{
    float f = fAbsent;
    H_DATABASE_bFetchFloat(fcid, &f, nullptr, nullptr);
    return f;
}

S32 s32SplitPercent(FOURCHARID fcid)
{
    S32 s32 = SPLIT_PERCENT_ABSENT;
    H_DATABASE_bFetchS32(fcid, &s32, nullptr, nullptr);
    return s32;
}

void vPublishFloat(FOURCHARID fcid, float f)
{
    H_DATABASE_bUpdateEverythingFloat(fcid, f, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
}

// Lower digits and sample of a window from its lower metres, upper edge 0.
void vSideWindowFromLower(SONAR_WINDOW& w)
{
    const UNIT_TYPE eUnit = s_tHistory.SonarViewInfo.unitsDepth;
    w.fUpperDisplayedMetres = 0.0f;
    w.u32UpperDigits = 0;
    w.u32UpperSample = 0;
    w.u32LowerDigits = u32Digits(w.fLowerDisplayedMetres, eUnit);
    w.u32LowerSample = u32CalculateSamples(w.u32LowerDigits, eUnit);
    w.bTriggerTotalScreenUpdate = TRUE;
    s_tHistory.bForceResample = TRUE;
}

// Copies the manual flag along with the range but not the redraw flag, so the caller has to set
// that on the target itself.
void vCopyRange(const SONAR_WINDOW& from, SONAR_WINDOW& to)
{
    to.fUpperDisplayedMetres = from.fUpperDisplayedMetres;
    to.fLowerDisplayedMetres = from.fLowerDisplayedMetres;
    to.u32UpperDigits = from.u32UpperDigits;
    to.u32LowerDigits = from.u32LowerDigits;
    to.u32UpperSample = from.u32UpperSample;
    to.u32LowerSample = from.u32LowerSample;
    to.bManualDepthRange = from.bManualDepthRange;
}

// ---- Layout helpers ----

void vSet(U32 i, BEAM beam, U32 u32Height, BOOLEAN bLink = TRUE)
{
    SONAR_WINDOW& w = window(i);
    w.Beam = beam;
    w.u32HistoryHeight = u32Height;
    // The bound check keeps SONAR_NO_BEAM from indexing the beam table. A later linked window for
    // the same beam takes over pMain, so a second window on one beam must pass bLink FALSE to
    // leave the first in charge.
    if (bLink && beam < SONAR_BEAMS)
        s_tHistory.sBeamInfo[beam].pMain = &w;
}

void vSetLookback(U32 i, U32 u32Lookback) { window(i).u32DepthRangeLookback = u32Lookback; }

void vSetVertical(U32 i, BEAM beam, U32 u32Height, BOOLEAN bLink = TRUE)
{
    vSet(i, beam, u32Height, bLink);
    window(i).bVerticalScroll = TRUE;
}

// The real-time strip shows the selected beam, and beam 1 for the blend.
BEAM rtsOf(BEAM sel) { return sel == 4 ? 1 : sel; }

// Windows 1 and 2 of the views with a side-looking pane of width W.
void vSidePair(U32 W)
{
    // Two panes share the width with a small gap: W = 400 gives 198 each. With a single side
    // selected, that side gets the full 400 and the other window keeps 198 but has no beam.
    const U32 u32Half = W / 2 - 2;
    switch (s_tHistory.db_u32SideBeamView) {
    case SIDE_BEAM_LEFT:
        vSetVertical(1, 2, W);
        vSetVertical(2, SONAR_NO_BEAM, u32Half);
        break;
    case SIDE_BEAM_RIGHT:
        vSetVertical(1, SONAR_NO_BEAM, u32Half);
        vSetVertical(2, 3, W);
        break;
    // Here a selection other than left or right shows both sides, whereas vSideView shows both
    // only for SIDE_BEAM_BOTH.
    default:
        vSetVertical(1, 2, u32Half);
        vSetVertical(2, 3, u32Half);
        break;
    }
}

// Windows 1 and 2 of the side views (47, and 56 with its window 4).
void vSideView(void)
{
    // A value that is neither left, right nor both leaves both windows without a beam, though they
    // still get their half widths.
    const U32 side = s_tHistory.db_u32SideBeamView;
    vSetVertical(1, side == SIDE_BEAM_LEFT || side == SIDE_BEAM_BOTH ? 2 : SONAR_NO_BEAM,
                 side == SIDE_BEAM_LEFT ? 800 : 398);
    vSetVertical(2, side == SIDE_BEAM_RIGHT || side == SIDE_BEAM_BOTH ? 3 : SONAR_NO_BEAM,
                 side == SIDE_BEAM_RIGHT ? 800 : 399);
}

U32 u32PaneWidth(BOOLEAN bLeft, FOURCHARID fcidSplit)
{
    const S32 s32Percent = s32SplitPercent(fcidSplit);
    const S32 s32Width = bLeft ? T_VIEW_s32SplitViewLeftWidth((S32)SCREEN_WIDTH, s32Percent)
                               : T_VIEW_s32SplitViewRightWidth((S32)SCREEN_WIDTH, s32Percent);
    // A negative width becomes 0 before the cast, since as an unsigned number it would turn into a
    // huge one.
    return s32Width > 0 ? (U32)s32Width : 0;
}

// Relies on the caller having reset beams, links, scroll flags and RTSBeam, because a view sets
// only what it uses. A view not listed therefore ends up with no beams at all, and one that does
// not set RTSBeam has no real-time strip beam.
void vLayoutView(LAYER_ID view, U32 bar, U32 h)
{
    const BEAM sel = s_tHistory.beamSelect;
    switch (view) {
    case VIEW_CHART_PLUS_KEELVIEW:
        vSet(0, 5, h);
        vSetLookback(0, LOOKBACK);
        break;
    case VIEW_CHART_PLUS_2D:
    case VIEW_SONAR_3D_PLUS_2D:
    case VIEW_SONAR:
    case VIEW_FLASHER:
        vSet(0, sel, h);
        vSetLookback(0, LOOKBACK);
        s_tHistory.SonarViewInfo.RTSBeam = rtsOf(sel);
        break;
    case VIEW_CHART_PLUS_FLANKVIEW:
        vSet(0, sel, SCREEN_HEIGHT);
        vSetLookback(0, LOOKBACK);
        vSidePair(u32PaneWidth(TRUE, FCID("SZCS")));
        break;
    case VIEW_KEELVIEW:
        vSet(0, 5, h);
        vSetLookback(0, LOOKBACK);
        s_tHistory.SonarViewInfo.RTSBeam = 5;
        break;
    case VIEW_KEELVIEW_PLUS_FLANKVIEW:
        vSet(0, 5, h);
        vSetLookback(0, LOOKBACK);
        vSidePair(u32PaneWidth(FALSE, FCID("SZDS")));
        break;
    case VIEW_KEELVIEW_PLUS_2D:
        vSet(0, sel, h);
        vSetLookback(0, LOOKBACK);
        vSet(1, 5, h);
        vSetLookback(1, LOOKBACK);
        s_tHistory.SonarViewInfo.RTSBeam = rtsOf(sel);
        break;
    case VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D:
        vSet(0, sel, h / 2);
        vSetLookback(0, LOOKBACK);
        // The two horizontal panes are stacked at half height. Window 3 takes the second one
        // because vSidePair occupies windows 1 and 2.
        vSet(3, 5, h / 2);
        vSetLookback(3, LOOKBACK);
        vSidePair(u32PaneWidth(FALSE, FCID("SZDZ")));
        break;
    case VIEW_SIDEVIEW_AND_DOWN:
        vSet(0, 1, h);
        vSetLookback(0, LOOKBACK);
        vSet(1, 2, h);
        vSet(2, 3, h);
        // Starts from three full-height horizontal panes, which the flat layout keeps. The others
        // overwrite the heights: with bar = 100 and h = 500, the slanted layout gives 234 to each
        // window, the horizontal one 249, 247 and 247.
        switch (s_tHistory.SonarViewInfo.eQuadLayout) {
        case QUAD_LAYOUT_3_PANE_FLAT:
            break;
        case QUAD_LAYOUT_3_PANE_SLANTED:
            for (U32 i = 0; i < 3; ++i)
                window(i).u32HistoryHeight = 334 - bar;
            break;
        case QUAD_LAYOUT_HORIZONTAL:
            window(0).u32HistoryHeight = h / 2 - 1;
            window(1).u32HistoryHeight = h / 2 - 3;
            window(2).u32HistoryHeight = h / 2 - 3;
            break;
        // The remaining layouts turn the side windows to vertical scrolling, so their size of 398
        // is measured across the screen rather than down it.
        default:
            window(0).u32HistoryHeight = h / 2 - 1;
            vSetVertical(1, 2, 398);
            vSetVertical(2, 3, 398);
            break;
        }
        break;
    case VIEW_SIDEVIEW:
        vSet(0, 1, 300);
        vSetLookback(0, LOOKBACK);
        vSideView();
        break;
    case VIEW_SONAR_ZOOM:
        vSet(0, sel, h);
        // The zoom view looks back over as many columns as the unzoomed pane is wide, up to 200: a
        // width of 150 gives 150, one of 400 gives 200.
        vSetLookback(0, std::min(s_tHistory.u32UnZoomedWidth, LOOKBACK_ZOOM_MAX));
        // Both windows show the same beam. Leaving this one unlinked keeps pMain on window 0, and
        // the zoom window is reached through pZoom instead.
        vSet(1, sel, h, FALSE);
        if (sel < SONAR_BEAMS)
            s_tHistory.sBeamInfo[sel].pZoom = &window(1);
        break;
    case VIEW_DUAL_BEAM:
        vSet(0, 1, h);
        vSetLookback(0, LOOKBACK);
        vSet(1, T_N_HISTORY_bTransducerSelected(TRANSDUCER_DOWN_IMAGING_2D) ? 2 : 0, h);
        break;
    case VIEW_FLANKVIEW_PLUS_2D:
        vSet(0, sel, h);
        vSetLookback(0, LOOKBACK);
        vSidePair(u32PaneWidth(FALSE, FCID("SZS2")));
        s_tHistory.SonarViewInfo.RTSBeam = rtsOf(sel);
        break;
    case VIEW_MEGA_DIGIT:
        vSet(0, sel, SCREEN_HEIGHT);
        vSetLookback(0, LOOKBACK);
        s_tHistory.SonarViewInfo.RTSBeam = rtsOf(sel);
        break;
    case VIEW_PPI_DISPLAY:
        vSet(0, 1, 300);
        vSetLookback(0, LOOKBACK);
        // Must run before window 4 is set, which copies the beam, height and scroll direction that
        // this call gives window 2.
        vSideView();
        // Window 4 mirrors window 2 for the 360 unit's side picture; no
        // beam draws into it through the links.
        vSet(4, window(2).Beam, window(2).u32HistoryHeight, FALSE);
        window(4).bVerticalScroll = window(2).bVerticalScroll;
        break;
    case VIEW_PPI_PLUS_2D:
    case VIEW_PPI_PLUS_CHART:
        vSet(0, sel, h);
        vSetLookback(0, LOOKBACK);
        vSet(4, 3, h, FALSE);
        vSetLookback(4, LOOKBACK);
        s_tHistory.SonarViewInfo.RTSBeam = rtsOf(sel);
        break;
    default:
        break;
    }
}

// The bitmap of a window takes the geometry of its scroll direction; in
// view 42 windows 0 and 3 share the left pane's height.
void vSetGeometry(U32 i, LAYER_ID view, U32 h)
{
    BITMAP* p = window(i).ScreenHistory.pBmp;
    if (p == nullptr)
        return;
    // A vertically scrolling history is stored turned by a quarter, 600 wide and 800 high, so
    // width and height swap.
    const BOOLEAN bVertical = window(i).bVerticalScroll;
    const U32 u32Wide = bVertical ? SCREEN_HEIGHT : SCREEN_WIDTH;
    const U32 u32High = bVertical ? SCREEN_WIDTH : SCREEN_HEIGHT;
    p->pixels_wide = p->pixels_wide_full_screen = p->__u32PixelWidthOfBuffer = u32Wide;
    p->pixels_high = p->pixels_high_full_screen = p->__u32PixelHeightOfBuffer = u32High;
    p->s32ClipLeft = p->s32ClipLeft_full_screen = 0;
    p->s32ClipBottom = p->s32ClipBottom_full_screen = 0;
    p->s32ClipRight = p->s32ClipRight_full_screen = (S32)u32Wide - 1;
    p->s32ClipTop = p->s32ClipTop_full_screen = (S32)u32High - 1;
    if (view == VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D && (i == 0 || i == 3)) {
        const U32 u32Half = h / 2;
        p->pixels_high_full_screen = u32Half;
        p->s32ClipTop_full_screen = (S32)u32Half - 1;
        // The buffer height is rounded up to an even number: h = 502 gives a half of 251 and a
        // buffer of 252 rows, while 250 stays 250.
        p->__u32PixelHeightOfBuffer = (u32Half + 1) & ~1u;
        // Rows map through the shorter full-screen height: a clip box
        // reaching above it would address pixels in front of the buffer.
        p->s32ClipTop = (S32)u32Half - 1;
    }
}

// Fills the whole static memory of a history bitmap, whatever its layout.
void vClearHistoryMemory(const BITMAP* pBmp)
{
    // Works on a copy of the descriptor, so the window's own geometry is not disturbed. Filling
    // the full memory matters because the next layout may expose pixels that the old one did not
    // cover.
    BITMAP whole = *pBmp;
    whole.__u32PixelWidthOfBuffer = HISTORY_MEMORY_COLUMNS;
    whole.__u32PixelHeightOfBuffer = HISTORY_MEMORY_ROWS;
    G_BMP_vSet(&whole, s_tHistory.BackGroundColor.load());
}

} // namespace

// ---- Samples and digits ----

U32 t_n_history::u32CalculateSamples(U32 u32DigitsIn, UNIT_TYPE eUnit)
{
    const double dMetres = dGenericConvert((double)u32DigitsIn, eUnit, U_METRES);
    const U32 u32Speed = g_u32SpeedOfSoundInWater.load();
    // The negated test also catches NaN, and the speed test avoids a division by zero. In both
    // cases the result is sample 0.
    if (!(dMetres > 0.0) || u32Speed == 0)
        return 0;
    // Time for the echo to travel down and back, in microseconds, then rounded to the nearest 26
    // microsecond sample. At a speed of 1500, 30 m takes 40000 microseconds, and 40013 / 26 gives
    // sample 1538.
    const U32 u32Micros = (U32)(dMetres * 2000000.0 / (double)u32Speed);
    return (u32Micros + 13) / 26;
}

U32 t_n_history::u32Digits(float fMetres, UNIT_TYPE eUnit)
{
    // Adding a half before the cast rounds to the nearest whole unit, so 12.6 m shows as 13.
    // Negative depths and NaN give 0, and values too large for 32 bits stop at the maximum instead
    // of overflowing in the cast.
    const double d = dConvertFromInternal((double)fMetres, D_DEPTH, eUnit) + 0.5;
    if (!(d > 0.0))
        return 0;
    return d >= 4294967295.0 ? 0xFFFFFFFFu : (U32)d;
}

void t_n_history::vForgetRanges(void)
{
    // Zero doubles as the value for nothing handled yet. A real edge of 0 compares as unchanged
    // afterwards, so a caller that needs it worked out again has to force the recalculation.
    s_fLastUpperMetres = s_fLastLowerMetres = 0.0f;
    s_fDeepestMetres = 0.0f;
    s_DeepestTime = 0;
    s_fLastSideDepthMetres = s_fLastSideLowerMetres = 0.0f;
    s_eLastValidSideUnit = U_METRES;
    s_fUpperZoomDisplayedDepthMetres = 0.0f;
    s_u32LastUpperZoomDigits = s_u32LastLowerZoomDigits = 0;
}

// ---- Layout ----

void t_n_history::vSetupSonarWindows(void)
{
    // The caller may already hold this mutex, so the lock has to nest, and this one needs its own
    // unlock below.
    L_MUTEX_LockWait(RES_S_INFO);
    // Limiting the bar to the screen height keeps the unsigned subtraction below from wrapping
    // round.
    const U32 bar = std::min<U32>(T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_LEFT_WINDOW), SCREEN_HEIGHT);
    const U32 h = SCREEN_HEIGHT - bar;

    // Drops the links of the previous view first, so a beam the new view does not show cannot keep
    // drawing into a window that now belongs to another.
    for (BEAM_INFO& b : s_tHistory.sBeamInfo) {
        b.pMain = nullptr;
        b.pZoom = nullptr;
    }
    // The view task copies histories and the column adder writes them
    // under the histories' mutex, reading each bitmap's geometry: the
    // clear and the new geometry are made under it too (it is taken alone
    // everywhere else, so taking it inside mutex 28 cannot deadlock).
    for (U32 i = 0; i < SONAR_WINDOWS; ++i) {
        window(i).Beam = SONAR_NO_BEAM;
        window(i).bVerticalScroll = FALSE;
        if (window(i).ScreenHistory.pBmp != nullptr) {
            L_MUTEX_LockWait(window(i).ScreenHistory.Resource);
            vClearHistoryMemory(window(i).ScreenHistory.pBmp);
            L_MUTEX_Unlock(window(i).ScreenHistory.Resource);
        }
    }
    s_tHistory.SonarViewInfo.RTSBeam = SONAR_NO_BEAM;

    vLayoutView(s_tHistory.CurrentView, bar, h);

    for (U32 i = 0; i < SONAR_WINDOWS; ++i) {
        L_MUTEX_LockWait(window(i).ScreenHistory.Resource);
        vSetGeometry(i, s_tHistory.CurrentView, h);
        L_MUTEX_Unlock(window(i).ScreenHistory.Resource);
    }

    // Read while the mutex is held, so the value published after the unlock is the one this layout
    // chose.
    const BEAM rts = s_tHistory.SonarViewInfo.RTSBeam;
    L_MUTEX_Unlock(RES_S_INFO);
    H_DATABASE_bUpdateEverythingU32(FCID("CSRB"), rts, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
}

// ---- Window 0's range ----

void t_n_history::vCalculateDisplayedDepthRanges(BOOLEAN bForceRecalculation)
{
    // Changes are detected in metres only. A new depth unit or speed of sound alters the digits
    // and samples without moving the metres, so it takes effect only with bForceRecalculation.
    SONAR_WINDOW& w0 = window(0);
    const UNIT_TYPE eUnit = s_tHistory.SonarViewInfo.unitsDepth;
    SONAR_WINDOW* pTwin = s_tHistory.CurrentView == VIEW_KEELVIEW_PLUS_2D                  ? &window(1)
                          : s_tHistory.CurrentView == VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D ? &window(3)
                                                                                 : nullptr;
    bool bHandled = false;
    if (bForceRecalculation || std::fabs(w0.fUpperDisplayedMetres - s_fLastUpperMetres) > RANGE_EPSILON) {
        w0.u32UpperDigits = u32Digits(w0.fUpperDisplayedMetres, eUnit);
        w0.u32UpperSample = u32CalculateSamples(w0.u32UpperDigits, eUnit);
        s_fLastUpperMetres = w0.fUpperDisplayedMetres;
        // The second pane gets digits and samples here, but its metres and manual flag come from
        // vSetSplitSonarRange.
        if (pTwin != nullptr) {
            pTwin->u32UpperDigits = w0.u32UpperDigits;
            pTwin->u32UpperSample = w0.u32UpperSample;
        }
        bHandled = true;
    }
    if (bForceRecalculation || std::fabs(w0.fLowerDisplayedMetres - s_fLastLowerMetres) > RANGE_EPSILON) {
        // Published only when the lower edge has changed or the caller forces it, not on each
        // call.
        vPublishFloat(FCID("CSLD"), w0.fLowerDisplayedMetres);
        w0.u32LowerDigits = u32Digits(w0.fLowerDisplayedMetres, eUnit);
        w0.u32LowerSample = u32CalculateSamples(w0.u32LowerDigits, eUnit);
        s_fLastLowerMetres = w0.fLowerDisplayedMetres;
        if (pTwin != nullptr) {
            pTwin->u32LowerDigits = w0.u32LowerDigits;
            pTwin->u32LowerSample = w0.u32LowerSample;
        }
        bHandled = true;
    }
    if (!bHandled)
        return;
    w0.bTriggerTotalScreenUpdate = TRUE;
    if (pTwin != nullptr)
        pTwin->bTriggerTotalScreenUpdate = TRUE;
    // Stored columns were sampled for the old range, so a redraw alone would show them at the
    // wrong scale.
    s_tHistory.bForceResample = TRUE;
}

// The deepest depth seen holds the range for 5 s after the bottom rises,
// then decays towards the current depth on every call.
void t_n_history::vAutoSelectLowerDepthRange(void)
{
    SONAR_WINDOW& w0 = window(0);
    const UNIT_TYPE eUnit = s_tHistory.SonarViewInfo.unitsDepth;
    if (s_tHistory.fCurrentDepth >= s_fDeepestMetres) {
        s_fDeepestMetres = s_tHistory.fCurrentDepth;
        L_TIMER_GetElapsed(&s_DeepestTime);
    } else {
        // The elapsed time is read through a copy so that s_DeepestTime keeps the moment of the
        // peak. Passing the static itself, as the branch above does to stamp it, would risk
        // restarting the hold.
        TICKS stamp = s_DeepestTime;
        const TICKS age = L_TIMER_GetElapsed(&stamp);
        // The decay compounds from call to call. With a current depth of 20 m, a peak of 40 m and
        // an age of 10000 ms, the excess of 20 m is halved to give 30 m, and a call right after it
        // gives about 25 m.
        if (age > AUTO_RANGE_HOLD_MS)
            s_fDeepestMetres =
                s_tHistory.fCurrentDepth + (s_fDeepestMetres - s_tHistory.fCurrentDepth) *
                    (float)AUTO_RANGE_HOLD_MS / (float)age;
    }
    // A lower edge above the window's upper edge would turn the range upside down, so the depth
    // used is never less than the upper edge.
    const float d = std::max(s_fDeepestMetres, w0.fUpperDisplayedMetres);
    // The range selector takes 16 bits. Without the limit a larger number would lose its high bits
    // in the cast and select a shallow range.
    const U32 u32Display = std::min<U32>(u32Digits(d, eUnit), 0xFFFF);
    const U16 u16Step = S_DEPTH_u16SelectDepthRange((U16)u32Display, eUnit);
    const float fLower = fMetresOfDigits(u16Step, eUnit);
    // Sets only the metres. Digits, samples and the redraw follow when
    // vCalculateDisplayedDepthRanges sees the change.
    w0.fLowerDisplayedMetres = fLower;
    s_fCurrentDisplayedLowerRange = fLower;
}

void t_n_history::vSetSplitSonarRange(void)
{
    const SONAR_WINDOW& w0 = window(0);
    SONAR_WINDOW& twin = s_tHistory.CurrentView == VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D ? window(3) : window(1);
    vCopyRange(w0, twin);
    // Takes over window 0's redraw state as it stands, so this has to run before that flag is
    // cleared for both panes to redraw together.
    twin.bTriggerTotalScreenUpdate = w0.bTriggerTotalScreenUpdate;
}

// ---- Side-looking windows ----

namespace {

bool bImagingSideTransducer(U32 id) { return id == 3 || id == 5 || id == 9 || id == 10 || id == 16; }

// The automatic side range in feet for a bottom depth in feet.
float fAutoSideRangeFeet(float D)
{
    // The pieces meet without a jump: 50 ft up to a depth of 10, 100 ft from 20 to 25, 150 ft from
    // 37.5 to 50, then three times the depth until 240 ft is reached at 80. A small depth change
    // thus never makes the range leap.
    if (D <= 10.0f)
        return 50.0f;
    if (D <= 20.0f)
        return 5.0f * D;
    if (D <= 25.0f)
        return 100.0f;
    if (D <= 40.0f)
        return std::min(4.0f * D, 150.0f);
    if (D <= 50.0f)
        return 150.0f;
    return std::min(3.0f * D, 240.0f);
}

// The cap of a 2D transducer's side range, in metres, for a valid unit.
float fSideCapMetres(UNIT_TYPE eUnit)
{
    // The limits are round numbers in the user's own unit and so differ a little in metres: 160 ft
    // is about 48.8 m and 30 fathoms about 54.9 m.
    switch (eUnit) {
    case U_FEET:
        return fMetresOfDigits(160.0, U_FEET);
    case U_FATHOMS:
        return fMetresOfDigits(30.0, U_FATHOMS);
    default:
        return 50.0f;
    }
}

} // namespace

void t_n_history::vSetSideBeamRange(BOOLEAN bForceRecalculation)
{
    // Settles window 1's lower edge first, from the settings or from window 0, then replaces it if
    // it asks for the automatic range. Only after that are digits and samples derived and passed
    // on to window 2, so the order of the steps matters.
    SONAR_WINDOW& w0 = window(0);
    SONAR_WINDOW& w1 = window(1);
    SONAR_WINDOW& w2 = window(2);
    SONAR_WINDOW& w4 = window(4);

    // A unit outside metres, feet and fathoms cannot have come from the
    // settings; it is not worth a reset of the unit: the last good one stays.
    const UNIT_TYPE eUnit = s_tHistory.SonarViewInfo.unitsDepth;
    if (eUnit == U_METRES || eUnit == U_FEET || eUnit == U_FATHOMS) {
        s_eLastValidSideUnit = eUnit;
    } else {
        log_me("[%d]%s: Invalid Units %d, keeping %d\n", __LINE__, __func__, (int)eUnit,
               (int)s_eLastValidSideUnit);
        // Repaired before anything below converts a depth, because both the cap and the digits
        // read the unit from this field.
        s_tHistory.SonarViewInfo.unitsDepth = s_eLastValidSideUnit;
    }

    const BOOLEAN bSweepingSide = s_tHistory.bSweepingUsedAsSide.load();
    if (bImagingSideTransducer(s_tHistory.db_TransducerSelectArray[1]) || s_tHistory.bMSSDeployed.load()) {
        // The present range is the fallback, so a missing setting leaves the window as it is.
        w1.fLowerDisplayedMetres = fFetchFloat(bSweepingSide ? FCID("YASR") : FCID("SSDR"), w1.fLowerDisplayedMetres);
        const LAYER_ID shown = U_VIEW_eCurrentView();
        const bool b360View = shown == VIEW_PPI_DISPLAY || shown == VIEW_PPI_PLUS_2D || shown == VIEW_PPI_PLUS_CHART;
        w4.fLowerDisplayedMetres =
            fFetchFloat(bSweepingSide || b360View ? FCID("YASR") : FCID("SSDR"), w4.fLowerDisplayedMetres);
        w1.bManualDepthRange = TRUE;
        w4.bManualDepthRange = TRUE;
    } else {
        const float fCap = fSideCapMetres(s_tHistory.SonarViewInfo.unitsDepth);
        // The side windows follow the main range as far as the cap. In metres, a main range of 30
        // m gives 30 m with window 0's manual flag, while 80 m gives 50 m and clears the flag.
        if (fCap >= w0.fLowerDisplayedMetres) {
            w1.fLowerDisplayedMetres = w4.fLowerDisplayedMetres = w0.fLowerDisplayedMetres;
            w1.bManualDepthRange = w4.bManualDepthRange = w0.bManualDepthRange;
        } else {
            w1.fLowerDisplayedMetres = w4.fLowerDisplayedMetres = fCap;
            w1.bManualDepthRange = w4.bManualDepthRange = FALSE;
        }
    }

    U32 u32Yst3 = 0;
    H_DATABASE_bFetchU32(FCID("YST3"), &u32Yst3, nullptr, nullptr);
    // Transducer 16 is exempt, so for it a range of 2 m or less is displayed as set.
    if (w1.fLowerDisplayedMetres <= SIDE_AUTO_MARKER_METRES && u32Yst3 != TRANSDUCER_360) {
        // Small depth changes are ignored so the range does not flicker: after 10 m, a depth of
        // 11.5 m still counts as 10. At 12 m, or 39.4 ft, the range becomes 150 ft, which is 45.72
        // m.
        if (std::fabs(s_tHistory.fCurrentDepth - s_fLastSideDepthMetres) >= SIDE_DEPTH_STEP_METRES)
            s_fLastSideDepthMetres = s_tHistory.fCurrentDepth;
        const float fFeet = (float)dConvertFromInternal(s_fLastSideDepthMetres, D_DEPTH, U_FEET);
        const float fRangeMetres = fMetresOfDigits(fAutoSideRangeFeet(fFeet), U_FEET);
        w1.fLowerDisplayedMetres = fRangeMetres;
        vPublishFloat(FCID("CSIR"), fRangeMetres);
    } else {
        // Zero tells readers of this entry that no automatic side range is in force.
        vPublishFloat(FCID("CSIR"), 0.0f);
    }

    if (bForceRecalculation || std::fabs(w1.fLowerDisplayedMetres - s_fLastSideLowerMetres) > RANGE_EPSILON) {
        vSideWindowFromLower(w1);
        s_fLastSideLowerMetres = w1.fLowerDisplayedMetres;
    }
    // Window 2 is compared with window 1 itself rather than with a stored value. It must come
    // after window 1's digits and samples are worked out, since those are copied too.
    if (bForceRecalculation || std::fabs(w2.fLowerDisplayedMetres - w1.fLowerDisplayedMetres) > RANGE_EPSILON) {
        vCopyRange(w1, w2);
        w2.bTriggerTotalScreenUpdate = TRUE;
    }
    if (bForceRecalculation || s_tHistory.bMSSDeployed.load()) {
        vSideWindowFromLower(w4);
        s_fLastSideLowerMetres = w4.fLowerDisplayedMetres;
    }
}

// ---- Zoom window ----

void t_n_history::vSetupZoomRange(BOOLEAN bForceRecalculation)
{
    // Without a positive depth there is no bottom to centre on, so the zoom window keeps its
    // previous range.
    if (s_tHistory.fCurrentDepth <= 0.0f)
        return;
    SONAR_WINDOW& w0 = window(0);
    SONAR_WINDOW& w1 = window(1);
    const UNIT_TYPE eUnit = s_tHistory.SonarViewInfo.unitsDepth;

    // Bottom lock: the fields hold the span above the bottom (upper) and
    // the fifth of it shown below the bottom (lower), measured from it.
    if (s_tHistory.SonarViewInfo.bBottomLockZoom) {
        const U32 u32Upper = u32Digits(s_tHistory.SonarViewInfo.fBottomRange, eUnit);
        w1.u32UpperDigits = u32Upper;
        w1.bManualDepthRange = FALSE;
        if (!bForceRecalculation && u32Upper == s_u32LastUpperZoomDigits)
            return;
        w1.u32UpperSample = u32CalculateSamples(u32Upper, eUnit);
        // Total height is thus six fifths of the chosen span. For 10 m at a speed of 1500 the
        // upper part is 513 samples and the lower 102, with 2 m shown below the bottom.
        w1.u32LowerSample = w1.u32UpperSample / 5;
        w1.u32LowerDigits = 0;
        w1.fUpperDisplayedMetres = fMetresOfDigits(u32Upper, eUnit);
        w1.fLowerDisplayedMetres = 0.2f * w1.fUpperDisplayedMetres;
        w1.bTriggerTotalScreenUpdate = TRUE;
        s_tHistory.bForceResample = TRUE;
        s_u32LastUpperZoomDigits = u32Upper;
        return;
    }

    // Levels past the end of the table use its last divisor. A main range of 40 m at level 1 is
    // divided by 4 and gives a span of 10 m.
    const U32 u32Level = std::min<U32>(s_tHistory.SonarViewInfo.u32ZoomLevel, 3);
    const float fSpan = (w0.fLowerDisplayedMetres - w0.fUpperDisplayedMetres) / (float)u8ZoomLevelTable[u32Level];
    // The span is rounded to whole digits and converted back, so the ratio below uses the height
    // really shown. A range of 3 m divided by 8 rounds to 0 digits and is stopped by the next
    // test, which also prevents a division by zero.
    const S32 s32SpanDigits = (S32)(dConvertFromInternal(fSpan, D_DEPTH, eUnit) + 0.5);
    const float fSpanMetres = (float)dGenericConvert((double)s32SpanDigits, eUnit, U_METRES);
    // A main range with no depth to divide gives no zoom window.
    if (!(fSpanMetres > 0.0f))
        return;

    // The bottom stays between 60 and 90 per cent of the window's height.
    const float fRatio = (s_tHistory.fCurrentDepth - s_fUpperZoomDisplayedDepthMetres) / fSpanMetres;
    // Moving only at the limits, and then well inside them, keeps the window from shifting on each
    // ping. With a span of 10 m and a depth of 30.2 m, an upper edge of 0 moves to 23.7 m. If the
    // bottom rises to 29.2 m the ratio is 0.55, and the edge moves to 20.7 m.
    if (fRatio < 0.6f)
        s_fUpperZoomDisplayedDepthMetres = s_tHistory.fCurrentDepth - 0.85f * fSpanMetres;
    else if (fRatio > 0.9f)
        s_fUpperZoomDisplayedDepthMetres = s_tHistory.fCurrentDepth - 0.65f * fSpanMetres;
    // In shallow water the computed edge would lie above the surface: a depth of 3 m with a span
    // of 10 m gives -5.5 m, so the window starts at 0.
    if (s_fUpperZoomDisplayedDepthMetres < 0.0f)
        s_fUpperZoomDisplayedDepthMetres = 0.0f;

    w1.bManualDepthRange = FALSE;
    w1.u32UpperDigits = u32Digits(s_fUpperZoomDisplayedDepthMetres, eUnit);
    // Adding the rounded span, rather than rounding the lower edge separately, keeps the window's
    // height constant in digits as it moves: 24 to 34, then 21 to 31.
    w1.u32LowerDigits = w1.u32UpperDigits + (U32)s32SpanDigits;
    if (!bForceRecalculation && w1.u32UpperDigits == s_u32LastUpperZoomDigits &&
        w1.u32LowerDigits == s_u32LastLowerZoomDigits)
        return;
    w1.u32UpperSample = u32CalculateSamples(w1.u32UpperDigits, eUnit);
    w1.u32LowerSample = u32CalculateSamples(w1.u32LowerDigits, eUnit);
    w1.fUpperDisplayedMetres = fMetresOfDigits(w1.u32UpperDigits, eUnit);
    w1.fLowerDisplayedMetres = fMetresOfDigits(w1.u32LowerDigits, eUnit);
    w1.bTriggerTotalScreenUpdate = TRUE;
    s_tHistory.bForceResample = TRUE;
    s_u32LastUpperZoomDigits = w1.u32UpperDigits;
    s_u32LastLowerZoomDigits = w1.u32LowerDigits;
}

// ---- Transducer slots ----

BOOLEAN T_N_HISTORY_bTransducerSelected(U32 u32TransducerId)
{
    for (U32 id : s_tHistory.db_TransducerSelectArray)
        if (id == u32TransducerId)
            return TRUE;
    return FALSE;
}

void t_n_history::vResetWindowsState(void)
{
    // Clears the memory of handled values but not the windows themselves, whose ranges stay until
    // the next calculation.
    vForgetRanges();
    s_fCurrentDisplayedLowerRange = 0.0f;
}
