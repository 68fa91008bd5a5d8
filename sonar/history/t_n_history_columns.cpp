// The column adder: after every ping the processing task hands up the
// display columns the ping is worth with a view of the beam's accumulator,
// and this turns the view's newest column into one column per window that
// shows the beam, into the blend window of its group, into the beam's
// column store and into its fish history. It runs in the processing task's
// thread while the view task copies the same bitmaps, so every bitmap write
// holds the history's mutex (4) and every store write holds mutex 27; the
// two are never nested. The view is read with the processing's stateless
// read (T_N_PROCESS_eReadView) against this file's geometry and filter
// rows; nothing of the processing task's state is read from here, and the
// processing task consumes what the reading says was taken once the call
// returns (so no accumulator mutex is taken under 28 or 27).
//
// A ping that is worth several columns draws one new column and repeats it:
// the view reports no new data once its new column is taken.
#include "sonar/dsp/s_types.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_fusion.h"
#include "accessories/t_alarm.h"
#include "sonar/history/t_n_history_mss.h"
#include "store/database_msg.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "sonar/sonar_neighbours.h"
#include "sonar/history/t_n_history_state.h"

#include "graphics/g_pixel.h"
#include "kernel/error.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "sonar/dsp/s_coproc.h"
#include "sonar/dsp/s_filter.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_grayscale.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/process/t_n_process.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/u_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace t_n_history;

namespace {

// ---- Constants ----

constexpr U32 COLUMN_MAX = 800;
constexpr U8 TRANSDUCER_NONE = 15;
constexpr U32 AVERAGE_DEPTH_COLUMNS = 5;
constexpr U8 SOURCE_2D = 0;
constexpr U8 SOURCE_IMAGING = 1;

// ---- Working columns (processing thread only) ----

U8 au8MainColumn[COLUMN_MAX];
U8 au8ZoomColumn[COLUMN_MAX];
U8 au8KeelviewColumn[COLUMN_MAX];
U8 au8KeelviewColumnSave[COLUMN_MAX];
COLOR s_aColorColumnKeelview[COLUMN_MAX];
BOOLEAN sbKvFilterNeedsInit = TRUE;
S32 s32Line = 0;
U8 su8Filter[3 * 600];
SONAR_WINDOW default_sonar_window;
// Each beam's newest main and zoom colour columns, and the noise flag of
// its newest data: what the beam brings into its group's blend target on
// every column. Whether the beam has made them since they were cleared.
COLOR s_aColorColumnMain[SONAR_WINDOWS][HISTORY_MEMORY_ROWS];
COLOR s_aColorColumnZoom[SONAR_WINDOWS][HISTORY_MEMORY_ROWS];
BOOLEAN s_abNoiseTooHighForBlend[SONAR_WINDOWS];
bool s_abMainColumnMade[SONAR_WINDOWS];
bool s_abZoomColumnMade[SONAR_WINDOWS];
bool s_bKeelviewColumnMade = false;
U32 s_u32SideDampedPeak = 0;
U32 s_u32DownDampedPeak = 0;
// The side-beam display filter's rows of the view reads.
SIDE_FILTER_ROWS s_SideFilterRows = {{}, {}, 0, 0, TRUE};

bool bIn(U8 v, std::initializer_list<U8> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

bool bViewIn(LAYER_ID v, std::initializer_list<LAYER_ID> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

bool bImagingBeam(BEAM Beam, U8 u8Imaging)
{
    return ((Beam == CH_BEAM_455KHZ || Beam == CH_BEAM_IMAGING) && bIn(u8Imaging, {5, 9, 10, 16})) ||
           (Beam == CH_BEAM_IMAGING && bIn(u8Imaging, {15, 17, 18}));
}

bool bPlayback(void) { return s_tHistory.u32SystemState == STATE_PLAYBACK; }

// ---- Bitmap columns ----

COLOR* pcolColumnTop(const SONAR_HISTORY* pHistory, U32 u32Column)
{
    return G_PIXEL_pcolPhysical(pHistory->pBmp, static_cast<PIXEL>(u32Column), 0);
}

U32 u32Stride(const SONAR_HISTORY* pHistory) { return pHistory->pBmp->__u32PixelWidthOfBuffer; }

U32 u32Rows(const SONAR_HISTORY* pHistory) { return pHistory->pBmp->pixels_high_full_screen; }

// Caller holds the history's mutex.
void vFillColumn(SONAR_HISTORY* pHistory, U32 u32Column, U32 u32FromRow, U32 u32ToRowExclusive, COLOR color)
{
    COLOR* p = pcolColumnTop(pHistory, u32Column);
    const U32 stride = u32Stride(pHistory);
    for (U32 r = u32FromRow; r < u32ToRowExclusive; ++r)
        p[r * stride] = color;
}

} // namespace

void t_n_history::vClearColorColumns(void)
{
    std::memset(s_aColorColumnMain, 0xFF, sizeof s_aColorColumnMain);
    std::memset(s_aColorColumnZoom, 0xFF, sizeof s_aColorColumnZoom);
    std::memset(s_abNoiseTooHighForBlend, 0, sizeof s_abNoiseTooHighForBlend);
    std::fill(std::begin(s_abMainColumnMade), std::end(s_abMainColumnMade), false);
    std::fill(std::begin(s_abZoomColumnMade), std::end(s_abZoomColumnMade), false);
    s_bKeelviewColumnMade = false;
}

// ---- Ring advance ----

U16 t_n_history::u16GetFreeColumn(const SONAR_HISTORY* pHistory, U16 u16Column)
{
    const U32 wide = pHistory->pBmp->pixels_wide;
    if (wide == 0)
        return 0;
    if (s_tHistory.bReverseScroll)
        return static_cast<U16>(u16Column == 0 ? wide - 1 : u16Column - 1u);
    return static_cast<U16>(u16Column + 1u >= wide ? 0 : u16Column + 1u);
}

void t_n_history::vAdvanceHistory(SONAR_HISTORY* pHistory)
{
    __atomic_store_n(&pHistory->u16NextFreeColumn, u16GetFreeColumn(pHistory, pHistory->u16NextFreeColumn),
                     __ATOMIC_RELAXED);
}

SONAR_WINDOW t_n_history::tCopyWindow(const SONAR_WINDOW& Window)
{
    SONAR_WINDOW tCopy;
    const size_t field = offsetof(SONAR_WINDOW, ScreenHistory) + offsetof(SONAR_HISTORY, u16NextFreeColumn);
    const size_t after = field + sizeof(Window.ScreenHistory.u16NextFreeColumn);
    memcpy(reinterpret_cast<char*>(&tCopy), reinterpret_cast<const char*>(&Window), field);
    memcpy(reinterpret_cast<char*>(&tCopy) + after, reinterpret_cast<const char*>(&Window) + after,
           sizeof(SONAR_WINDOW) - after);
    tCopy.ScreenHistory.u16NextFreeColumn = __atomic_load_n(&Window.ScreenHistory.u16NextFreeColumn, __ATOMIC_RELAXED);
    return tCopy;
}

SONAR_VIEW_INFO t_n_history::tReadViewInfo(U32 u32WindowMask, BOOLEAN bTakeRebuilds)
{
    SONAR_VIEW_INFO v;
    L_MUTEX_LockWait(RES_S_INFO);
    const SONAR_VIEW_INFO& s = s_tHistory.SonarViewInfo;
    for (U32 n = 0; n < SONAR_WINDOWS; ++n) {
        v.Window[n] = tCopyWindow(s.Window[n]);
        if (bTakeRebuilds && (u32WindowMask & (1u << n)) != 0)
            s_tHistory.SonarViewInfo.Window[n].bTriggerTotalScreenUpdate = FALSE;
    }
    // The settings after the windows, as they are.
    static_assert(offsetof(SONAR_VIEW_INFO, Window) == 0);
    constexpr size_t settings = sizeof(SONAR_VIEW_INFO::Window);
    memcpy(reinterpret_cast<char*>(&v) + settings, reinterpret_cast<const char*>(&s) + settings,
           sizeof(SONAR_VIEW_INFO) - settings);
    L_MUTEX_Unlock(RES_S_INFO);
    return v;
}

U32 t_n_history::u32ReadUnZoomedWidth(void)
{
    L_MUTEX_LockWait(RES_S_INFO);
    const U32 u32Width = s_tHistory.u32UnZoomedWidth;
    L_MUTEX_Unlock(RES_S_INFO);
    return u32Width;
}

void t_n_history::vDrawColumnInHistory(const COLOR* pNewColumn, SONAR_HISTORY* pHistory, U32 u32UpperPixel,
                                       U32 u32LowerPixel)
{
    L_MUTEX_LockWait(pHistory->Resource);
    const U32 rows = u32Rows(pHistory);
    if (u32UpperPixel < rows && u32LowerPixel <= u32UpperPixel) {
        COLOR* p = pcolColumnTop(pHistory, pHistory->u16NextFreeColumn);
        const U32 stride = u32Stride(pHistory);
        for (U32 k = 0; k <= u32UpperPixel - u32LowerPixel; ++k)
            p[(rows - 1 - (u32UpperPixel - k)) * stride] = pNewColumn[k];
        vFillColumn(pHistory, pHistory->u16NextFreeColumn, rows - u32LowerPixel, rows, s_tHistory.BackGroundColor);
    }
    vAdvanceHistory(pHistory);
    L_MUTEX_Unlock(pHistory->Resource);
}

void t_n_history::vDuplicateColumnInHistory(SONAR_HISTORY* pHistory)
{
    L_MUTEX_LockWait(pHistory->Resource);
    const U32 wide = pHistory->pBmp->pixels_wide;
    const U32 next = pHistory->u16NextFreeColumn;
    U32 previous;
    if (s_tHistory.bReverseScroll)
        previous = next + 1 >= wide ? 0 : next + 1;
    else
        previous = next == 0 ? wide - 1 : next - 1;
    const COLOR* src = pcolColumnTop(pHistory, previous);
    COLOR* dst = pcolColumnTop(pHistory, next);
    const U32 stride = u32Stride(pHistory);
    for (U32 r = 0; r < u32Rows(pHistory); ++r)
        dst[r * stride] = src[r * stride];
    vAdvanceHistory(pHistory);
    L_MUTEX_Unlock(pHistory->Resource);
}

void t_n_history::vClearColumnInHistory(SONAR_HISTORY* pHistory, BOOLEAN bAdvance)
{
    L_MUTEX_LockWait(pHistory->Resource);
    vFillColumn(pHistory, pHistory->u16NextFreeColumn, 0, u32Rows(pHistory), s_tHistory.BackGroundColor);
    if (bAdvance)
        vAdvanceHistory(pHistory);
    L_MUTEX_Unlock(pHistory->Resource);
}

// Never advances the target: its column is opened and closed by the group's
// second beam.
void t_n_history::vBlendColumnInHistory(const COLOR* pColumn, const SONAR_WINDOW* pTarget,
                                        BLENDING_FUNCTION* pfBlend, BOOLEAN bNoise, U32 u32UpperSample,
                                        U32 u32LowerSample)
{
    if (pfBlend == nullptr || pTarget->u32HistoryHeight == 0)
        return;
    SONAR_HISTORY* pHistory = const_cast<SONAR_HISTORY*>(&pTarget->ScreenHistory);
    const U32 height = std::min(pTarget->u32HistoryHeight, COLUMN_MAX);
    const U32 rows = u32Rows(pHistory);
    const U32 span = u32LowerSample > u32UpperSample ? u32LowerSample - u32UpperSample : 0;
    const U32 step = height > 1 ? span * 256 / (height - 1) : 0;
    const COLOR background = s_tHistory.BackGroundColor;
    L_MUTEX_LockWait(pHistory->Resource);
    COLOR* p = pcolColumnTop(pHistory, pHistory->u16NextFreeColumn);
    const U32 stride = u32Stride(pHistory);
    for (U32 i = 0; i < height && i < rows; ++i) {
        const COLOR c = pfBlend(pColumn[i], u32UpperSample + (step * i) / 256, bNoise);
        if (c != background)
            p[i * stride] = c;
    }
    L_MUTEX_Unlock(pHistory->Resource);
}

U32 t_n_history::u32MetresToSamples(float fMetres)
{
    const U32 sos = std::max<U32>(g_u32SpeedOfSoundInWater.load(), 1);
    return (static_cast<U32>(fMetres * 2000000.0f / static_cast<float>(sos)) + 13) / 26;
}

U32 t_n_history::u32DepthToPixel(float fDepthMetres, float fUpperMetres, float fLowerMetres, U32 u32Height)
{
    if (fDepthMetres <= fUpperMetres)
        return 0;
    if (fDepthMetres > fLowerMetres || fLowerMetres <= fUpperMetres)
        return u32Height;
    return static_cast<U32>((fDepthMetres - fUpperMetres) * static_cast<float>(u32Height) /
                                (fLowerMetres - fUpperMetres) +
                            0.5f);
}

namespace {

// ---- Steps of one column ----

// The newest non-zero depth of the last five store columns before u32Column.
float fRecentDepth(const FULL_SCREEN_TSU* pStore, U32 u32Column)
{
    for (U32 i = 0; i < AVERAGE_DEPTH_COLUMNS; ++i) {
        const U32 c = (u32Column + TSU_STORE_COLUMNS - i) % TSU_STORE_COLUMNS;
        if (pStore->aTsuStore[c].fDepthMetres > 0.0f)
            return pStore->aTsuStore[c].fDepthMetres;
    }
    return 0.0f;
}

void vBlankStoreColumn(TSU_STORE_COLUMN* p)
{
    p->u32SamplesInStore = 0;
    p->Location.bPositionValid = FALSE;
    p->bNoiseTooHighForBlend = FALSE;
    p->fDepthMetres = 0.0f;
    p->u32TimeStamp = 0;
    p->HeadingSource = HEADING_SOURCE_NO_DATA;
    p->fHeadingTrueDegrees = 0.0f;
    p->u32PingIndex = 0;
}

void vAutoSensitivity(U8 u8Imaging, BEAM Beam)
{
    const bool bSide = bSideScanAutoSensitivity() && bIn(u8Imaging, {5, 9, 10, 16}) && (Beam == CH_BEAM_455KHZ || Beam == CH_BEAM_IMAGING);
    const bool bDown = bKeelviewAutoSensitivity() && bIn(u8Imaging, {5, 9, 10, 16, 15, 17, 18});
    if (!bSide && !bDown)
        return;
    const U32 peak = *std::max_element(au8MainColumn, au8MainColumn + COLUMN_MAX);
    const U32 lo = S_GRAYSCALE_pu8GetSSSensitivityUE(s_tHistory.fcidSideViewFreq, 20);
    const U32 hi = S_GRAYSCALE_pu8GetSSSensitivityUE(s_tHistory.fcidSideViewFreq, 1);
    const U32 lowest = std::min(lo, hi), highest = std::max(lo, hi);
    U32& damped = bSide ? s_u32SideDampedPeak : s_u32DownDampedPeak;
    damped = std::clamp((damped * 1000 + peak * 24) >> 10, lowest, highest);
    const U32 clip = std::clamp(((damped * 308) & 0xFFFF) / 256, lowest, highest);
    GRAYSCALE_TABLE* pTable = bSide ? &s_tHistory.SidescanGrayScaleTable : &s_tHistory.KeelviewGrayScaleTable;
    S_GRAYSCALE_vRecalulateGrayScaleTableDirect(pTable, POST_PROCESS_SIDESCAN,
                                                S_GRAYSCALE_pu8GetSSSensitivityLE(s_tHistory.fcidSideViewFreq, 20),
                                                static_cast<U8>(clip), 0);
    vTriggerAllTotalScreenUpdate();
    s_tHistory.bForceResample = TRUE;
}

void vScaleQuadBeamColumnData(U8* p, U32 n)
{
    for (U32 i = 0; i < n; ++i)
        p[i] = static_cast<U8>(std::min<U32>(p[i] / 2u + 2u * p[i], 255u));
}

// The edge column of a reverse playback goes back to the data store, so the
// position, heading and depth on screen follow the picture.
void vReplayColumn(const TSU_STORE_COLUMN* p, BEAM Beam, U8 u8Imaging)
{
    if (p->Location.bPositionValid) {
        H_DATABASE_bUpdateEverythingS32Pair(FCID("ILAT"), p->Location.s32LatitudeMM, D_POSITION_LAT_MM, FCID("ILON"),
                                            p->Location.s32LongitudeMM, D_POSITION_LON_MM, P_NORMAL, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), p->fHeadingTrueDegrees, P_NORMAL, D_HEADING, nullptr,
                                          DB_TIMEOUT_NEVER);
        if (SONAR_NEIGHBOURS_bChartViewShown())
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
    T_N_PROCESS_vUpdateDepthInDatabase(p->fDepthMetres);
    FOURCHARID key = 0;
    if (Beam == CH_BEAM_200KHZ)
        key = FCID("IDE2");
    else if (Beam == CH_BEAM_LF)
        key = FCID("IDE8");
    else if (bIn(u8Imaging, {15, 17, 18}))
        key = FCID("IDE4");
    if (key != 0)
        H_DATABASE_bUpdateEverythingFloat(key, p->fDepthMetres, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
}

void vEndFillBookkeeping(void)
{
    const SONAR_WINDOW& w0 = s_tHistory.SonarViewInfo.Window[0];
    const BEAM beam = w0.Beam == CH_BEAM_LF ? 0 : 1;
    const FULL_SCREEN_TSU* pStore = s_tHistory.sBeamInfo[beam].pTSUStore;
    if (pStore == nullptr) {
        ERROR_error("t_n_history", __LINE__, "No s_tHistory.TSUStore for Window 0");
        U_RESET_vReset(FALSE, FALSE);
    }
    if (!s_tHistory.bEndFill) {
        if (pStore->u32ColumnsInUse == 0)
            H_DATABASE_bUpdateEverythingU32(FCID("CPSP"), PLAYBACK_MODE_BEGIN, P_NORMAL, D_UNKNOWN, nullptr,
                                            DB_TIMEOUT_NEVER);
        return;
    }
    H_DATABASE_bUpdateEverythingU32(FCID("CTCU"), 819 - std::min<U32>(pStore->u32NextFreeColumn, 819), P_NORMAL,
                                    D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    if (pStore->u32NextFreeColumn < 2) {
        H_DATABASE_bUpdateEverythingU32(FCID("CPSP"), PLAYBACK_MODE_PAUSED_END, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_TIMEOUT_NEVER);
        T_MMC_vSetEndFillDone();
        s_tHistory.bWaitEndFillDone = TRUE;
    }
}

struct GROUP {
    BEAM aBeams[2];
    U32 u32Count;
    BEAM Target;
    bool bFresh;
};

bool bGroupOf(BEAM Beam, U8 u8Source0, GROUP* g)
{
    const bool bNone = u8Source0 == TRANSDUCER_NONE;
    switch (Beam) {
    case 0:
    case 1:
        *g = {{0, 1}, 2, 4, Beam == CH_BEAM_200KHZ};
        return true;
    case 2:
        *g = bNone ? GROUP{{2, 0}, 1, SONAR_NO_BEAM, false} : GROUP{{2, 3}, 2, 5, false};
        return true;
    case 3:
        *g = bNone ? GROUP{{3, 0}, 1, 5, true} : GROUP{{2, 3}, 2, 5, true};
        return true;
    default:
        return false;
    }
}

SONAR_WINDOW* pTargetMain(BEAM Target) { return Target < SONAR_BEAMS ? s_tHistory.sBeamInfo[Target].pMain : nullptr; }
SONAR_WINDOW* pTargetZoom(BEAM Target) { return Target < SONAR_BEAMS ? s_tHistory.sBeamInfo[Target].pZoom : nullptr; }

// What one beam's data request gave for a column, for the drawing after it.
struct RESAMPLED {
    bool bNew = false;
    bool bKeelviewColumn = false; // the fused down-looking column was made
    SONAR_WINDOW* pZoom = nullptr;
    U32 zoomOffset = 0, zoomCount = 0;
    U32 mainHeight = 0, zoomHeight = 0;
};

// One beam's data and colour columns (steps of the data request, the store
// and fish history by result, the colour columns, the store's advance),
// under mutex 27. False when the beam has no column store.
bool bGetAccumulatorAndResample(BEAM Beam, const GROUP& g, U8 u8Imaging, const ACCUMULATOR_VIEW* pView,
                                ACCUMULATOR_READING* pReading, RESAMPLED* pOut)
{
    BEAM_INFO& info = s_tHistory.sBeamInfo[Beam];
    BEAM_INFO* pTarget = g.Target < SONAR_BEAMS ? &s_tHistory.sBeamInfo[g.Target] : nullptr;
    const bool bNotPingingInPlayback = bPlayback() && !info.bPinging;

    // The beam's grey table and the windows the column goes to.
    const bool bImaging = bImagingBeam(Beam, u8Imaging);
    const GRAYSCALE_TABLE* pTable = bImaging ? &s_tHistory.SidescanGrayScaleTable
        : &s_tHistory.StandardBeamGrayScaleTable;
    SONAR_WINDOW* pMain = info.pMain != nullptr ? info.pMain : pTargetMain(g.Target);
    if (pMain == nullptr)
        pMain = &default_sonar_window;
    SONAR_WINDOW* pZoom = info.pZoom != nullptr ? info.pZoom : pTargetZoom(g.Target);
    const U32 mainHeight = std::min(pMain->u32HistoryHeight, COLUMN_MAX);
    const U32 zoomHeight = pZoom != nullptr ? std::min(pZoom->u32HistoryHeight, COLUMN_MAX) : 0;
    SONAR_WINDOW* pKeel = g.Target == CH_BEAM_KEELVIEW ? pTargetMain(CH_BEAM_KEELVIEW) : nullptr;
    if (pKeel != nullptr && (pKeel->u32HistoryHeight == 0 || pKeel->u32HistoryHeight > 600))
        pKeel = nullptr;
    const U32 keelHeight = pKeel != nullptr ? pKeel->u32HistoryHeight : 0;
    const U32 keelOffset = pKeel != nullptr ? pKeel->u32UpperSample : 0;
    const U32 keelCount = pKeel != nullptr && pKeel->u32LowerSample > keelOffset ? pKeel->u32LowerSample - keelOffset : 0;
    bool bKeelviewColumn = false;

    // The data request, with the store under mutex 27.
    FULL_SCREEN_TSU* pStore = info.pTSUStore;
    if (pStore == nullptr)
        return false;
    L_MUTEX_LockWait(RES_TSU);
    const U32 index = pStore->u32NextFreeColumn % TSU_STORE_COLUMNS;
    TSU_STORE_COLUMN* pColumn = &pStore->aTsuStore[index];
    U32 mainOffset = pMain->u32UpperSample;
    U32 mainCount = pMain->u32LowerSample > pMain->u32UpperSample ? pMain->u32LowerSample - pMain->u32UpperSample : 0;
    if (bImaging && s_tHistory.bTerrainMode) {
        const float lower = pMain->fLowerDisplayedMetres, depth = s_tHistory.fCurrentDepth;
        const float h = lower * lower > depth * depth ? std::sqrt(lower * lower - depth * depth) : 0.0f;
        mainCount = u32MetresToSamples(h);
    }
    U32 zoomOffset = 0, zoomCount = 0, zoomTop = 0;
    if (pZoom != nullptr) {
        zoomOffset = pZoom->u32UpperSample;
        zoomCount = pZoom->u32LowerSample > zoomOffset ? pZoom->u32LowerSample - zoomOffset : 0;
        if (s_tHistory.SonarViewInfo.bBottomLockZoom) {
            const U32 depth = pView->u32SmoothedDepthInSamples;
            const U32 above = pZoom->u32UpperSample, below = pZoom->u32LowerSample;
            zoomCount = above + below;
            if (depth >= above) {
                zoomOffset = depth - above;
            } else {
                zoomOffset = 0;
                zoomTop = zoomCount > 0 ? (above - depth) * zoomHeight / zoomCount : 0;
                zoomCount = below + depth;
            }
        }
    }
    std::memset(au8ZoomColumn, 0, sizeof au8ZoomColumn);
    BOOLEAN bNoise = FALSE;
    const ACCUMULATOR_STATUS status = T_N_PROCESS_eReadView(
        pView, pReading, &s_SideFilterRows, pColumn, au8MainColumn, mainOffset, mainCount,
        pZoom != nullptr ? au8ZoomColumn + zoomTop : nullptr,
        zoomOffset, zoomCount, pKeel != nullptr ? au8KeelviewColumn : nullptr, keelOffset, keelCount, &info.FishList,
        mainHeight, zoomHeight - std::min(zoomTop, zoomHeight), keelHeight, s_tHistory.bForceResample, &bNoise);

    // The store column and the fish history by result.
    const bool bNew = status == ACCUMULATOR_HAD_NEW_DATA;
    if (status == ACCUMULATOR_HAD_NO_DATA || (status == ACCUMULATOR_HAD_NO_NEW_DATA && !info.bPinging)) {
        vBlankStoreColumn(pColumn);
        S_FISHID_vAddEmptyFishTargetListToHistory(&info.FishHistory);
    } else if (status == ACCUMULATOR_HAD_NO_NEW_DATA) {
        const U32 previous = (index + TSU_STORE_COLUMNS - 1) % TSU_STORE_COLUMNS;
        S_TSU_vCopyTsuColumn(pColumn, &pStore->aTsuStore[previous]);
        S_FISHID_vDuplicateFishTargetListInHistory(&info.FishHistory);
    } else {
        S_FISHID_vAddFishTargetListToHistory(&info.FishHistory, &info.FishList);
        if (s_tHistory.SonarViewInfo.bFishID && u32FishAlarmSize() != 0)
            S_FISHID_vCheckAlarm(&info.FishHistory, static_cast<FISH_SIZE_ALARM>(u32FishAlarmSize()));
        if (pTarget != nullptr) {
            if (!pTarget->bFishListDirty) {
                S_FISHID_vCopyFishTargetList(&pTarget->FishList, &info.FishList);
                pTarget->bFishListDirty = TRUE;
            } else {
                S_FISHID_vMergeFishTargetLists(&pTarget->FishList, &info.FishList);
            }
        }

        // The main colour column.
        U32 black = mainHeight;
        if (s_tHistory.SonarViewInfo.BottomView == POST_PROCESS_BOTTOM_BLACK && !bImaging)
            black = u32DepthToPixel(fRecentDepth(pStore, index), pMain->fUpperDisplayedMetres,
                                    pMain->fLowerDisplayedMetres, mainHeight);
        if (bImaging)
            vAutoSensitivity(u8Imaging, Beam);
        if ((Beam == CH_BEAM_455KHZ || Beam == CH_BEAM_IMAGING) && u8Imaging == 2)
            vScaleQuadBeamColumnData(au8MainColumn, mainHeight);
        S_GRAYSCALE_vCategorize(au8MainColumn, s_aColorColumnMain[Beam], mainHeight, pTable, black, info.s8Gain);
        s_abMainColumnMade[Beam] = true;
        s_abNoiseTooHighForBlend[Beam] = bNoise;
        // The left element's samples wait for the right one's; a
        // single down-looking element is fused with itself.
        if (pKeel != nullptr) {
            const bool bSingle = bIn(u8Imaging, {15, 17, 18});
            if (Beam == CH_BEAM_455KHZ && !bSingle) {
                std::memcpy(au8KeelviewColumnSave, au8KeelviewColumn, keelHeight);
            } else if (Beam == CH_BEAM_IMAGING) {
                if (bSingle)
                    std::memcpy(au8KeelviewColumnSave, au8KeelviewColumn, keelHeight);
                vCombineKeelviewBeams(au8KeelviewColumnSave, au8KeelviewColumn, au8KeelviewColumnSave);
                if (sbKvFilterNeedsInit) {
                    std::memset(su8Filter, 0, sizeof su8Filter);
                    s32Line = 0;
                    sbKvFilterNeedsInit = FALSE;
                }
                if (s_tHistory.u32KeelviewFilter != 0)
                    S_FILTER_v2D_Flankview_Filter(keelHeight, au8KeelviewColumnSave, au8KeelviewColumnSave,
                                                  static_cast<FILTER_TYPE>(s_tHistory.u32KeelviewFilter.load()), &s32Line, su8Filter,
                                                  600);
                S_GRAYSCALE_vCategorize(au8KeelviewColumnSave, s_aColorColumnKeelview, keelHeight,
                                        &s_tHistory.KeelviewGrayScaleTable, keelHeight, info.s8Gain);
                s_bKeelviewColumnMade = true;
                bKeelviewColumn = true;
            }
        }
        // The zoom colour column against the zoom window's range.
        if (pZoom != nullptr) {
            U32 zoomBlack = zoomHeight;
            if (s_tHistory.SonarViewInfo.BottomView == POST_PROCESS_BOTTOM_BLACK && !bImaging)
                zoomBlack = u32DepthToPixel(fRecentDepth(pStore, index), pZoom->fUpperDisplayedMetres,
                                            pZoom->fLowerDisplayedMetres, zoomHeight);
            S_GRAYSCALE_vCategorize(au8ZoomColumn, s_aColorColumnZoom[Beam], zoomHeight, pTable, zoomBlack,
                                    info.s8Gain);
            s_abZoomColumnMade[Beam] = true;
        }
    }

    // The store advances.
    if (!s_tHistory.bReverseScroll) {
        pStore->u32NextFreeColumn = index + 1 >= TSU_STORE_COLUMNS ? 0 : index + 1;
        pStore->u32ColumnsInUse = std::min(pStore->u32ColumnsInUse + 1, TSU_STORE_COLUMNS);
    } else {
        pStore->u32NextFreeColumn = index == 0 ? TSU_STORE_COLUMNS - 1 : index - 1;
        vReplayColumn(&pStore->aTsuStore[pStore->u32NextFreeColumn], Beam, u8Imaging);
    }
    if (s_tHistory.bEndFill && bNew)
        pStore->u32ColumnsInUse = std::min(pStore->u32ColumnsInUse + 1, TSU_STORE_COLUMNS);
    if (bNotPingingInPlayback && pStore->u32ColumnsInUse > 0)
        --pStore->u32ColumnsInUse;
    L_MUTEX_Unlock(RES_TSU);

    pOut->bNew = bNew;
    pOut->bKeelviewColumn = bKeelviewColumn;
    pOut->pZoom = pZoom;
    pOut->zoomOffset = zoomOffset;
    pOut->zoomCount = zoomCount;
    pOut->mainHeight = mainHeight;
    pOut->zoomHeight = zoomHeight;
    return true;
}

bool bSkipAtEndFill(const SONAR_WINDOW* w) { return s_tHistory.bEndFill && w->ScreenHistory.u16NextFreeColumn == 1; }

// Every beam of the group that pings brings its newest colour column into
// the blend target's column, in the group's order: the dual-beam picture
// holds both beams whichever of them pinged last, and a beam whose ping is
// worth several columns repeats its blend like its own window. Down-looking
// imaging brings the fused column of both elements. A beam that pings no
// longer, or has made no column yet, brings nothing.
void vBlendGroup(const GROUP& g, SONAR_WINDOW* pTarget, bool bZoom, U32 u32UpperSample, U32 u32LowerSample)
{
    for (U32 i = 0; i < g.u32Count; ++i) {
        const BEAM b = g.aBeams[i];
        const BEAM_INFO& info = s_tHistory.sBeamInfo[b];
        if (!info.bPinging)
            continue;
        const COLOR* pColumn = nullptr;
        if (g.Target == CH_BEAM_KEELVIEW)
            pColumn = !bZoom && s_bKeelviewColumnMade ? s_aColorColumnKeelview : nullptr;
        else if (bZoom)
            pColumn = s_abZoomColumnMade[b] ? s_aColorColumnZoom[b] : nullptr;
        else
            pColumn = s_abMainColumnMade[b] ? s_aColorColumnMain[b] : nullptr;
        if (pColumn != nullptr)
            vBlendColumnInHistory(pColumn, pTarget, info.pfBlend, s_abNoiseTooHighForBlend[b], u32UpperSample,
                                  u32LowerSample);
    }
}

// One column of the group of the beam of the call: the target's fresh
// column, the beam's data and colours, its own windows, the group's blend
// and the closing of the fresh column.
void vProcessAccumulators(BEAM Beam, const GROUP& g, U8 u8Imaging, const ACCUMULATOR_VIEW* pView,
                          ACCUMULATOR_READING* pReading)
{
    BEAM_INFO& info = s_tHistory.sBeamInfo[Beam];
    BEAM_INFO* pTarget = g.Target < SONAR_BEAMS ? &s_tHistory.sBeamInfo[g.Target] : nullptr;
    const bool bNotPingingInPlayback = bPlayback() && !info.bPinging;

    // Open a fresh column in the target's windows.
    if (g.bFresh && pTarget != nullptr) {
        for (SONAR_WINDOW* w : {pTargetMain(g.Target), pTargetZoom(g.Target)})
            if (w != nullptr)
                vClearColumnInHistory(&w->ScreenHistory, FALSE);
        pTarget->bFishListDirty = FALSE;
    }

    RESAMPLED r;
    if (!bGetAccumulatorAndResample(Beam, g, u8Imaging, pView, pReading, &r))
        return;

    // The beam's own main window.
    if (info.pMain != nullptr && !bSkipAtEndFill(info.pMain)) {
        SONAR_HISTORY* h = &info.pMain->ScreenHistory;
        if (r.bNew)
            vDrawColumnInHistory(s_aColorColumnMain[Beam], h, u32Rows(h) - 1, u32Rows(h) - r.mainHeight);
        else if (bNotPingingInPlayback)
            vClearColumnInHistory(h, TRUE);
        else
            vDuplicateColumnInHistory(h);
    }

    // The group into the blend target.
    SONAR_WINDOW* pBlendMain = pTargetMain(g.Target);
    if (pBlendMain != nullptr && !bSkipAtEndFill(pBlendMain))
        vBlendGroup(g, pBlendMain, false, pBlendMain->u32UpperSample, pBlendMain->u32LowerSample);

    // The zoom window.
    if (info.pZoom != nullptr && !bSkipAtEndFill(info.pZoom)) {
        SONAR_HISTORY* h = &info.pZoom->ScreenHistory;
        if (r.bNew)
            vDrawColumnInHistory(s_aColorColumnZoom[Beam], h, u32Rows(h) - 1, u32Rows(h) - r.zoomHeight);
        else if (bNotPingingInPlayback)
            vClearColumnInHistory(h, TRUE);
        else
            vDuplicateColumnInHistory(h);
    } else if (r.pZoom != nullptr && g.Target == CH_BEAM_BLEND_2D && !bSkipAtEndFill(r.pZoom)) {
        vBlendGroup(g, r.pZoom, true, r.zoomOffset, r.zoomOffset + r.zoomCount);
    }

    // Close the fresh target column.
    if (g.bFresh && pTarget != nullptr) {
        if (!s_tHistory.bEndFill)
            for (SONAR_WINDOW* w : {pTargetMain(g.Target), pTargetZoom(g.Target)})
                if (w != nullptr) {
                    L_MUTEX_LockWait(w->ScreenHistory.Resource);
                    vAdvanceHistory(&w->ScreenHistory);
                    L_MUTEX_Unlock(w->ScreenHistory.Resource);
                }
        if (pTarget->bFishListDirty)
            S_FISHID_vAddFishTargetListToHistory(&pTarget->FishHistory, &pTarget->FishList);
        else
            S_FISHID_vDuplicateFishTargetListInHistory(&pTarget->FishHistory);
    }

    // A reverse playback keeps the end-fill bookkeeping.
    if (bPlayback() && s_tHistory.bReverseScroll)
        vEndFillBookkeeping();
    s_tHistory.bForceResample = FALSE;
}

void vClosingSteps(void)
{
    vProcessTemperature();
    const LAYER_ID view = U_VIEW_eCurrentView();
    // The range mode is changed by the history task under mutex 28.
    L_MUTEX_LockWait(RES_S_INFO);
    if (!s_tHistory.SonarViewInfo.Window[0].bManualDepthRange) {
        vAutoSelectLowerDepthRange();
        vCalculateDisplayedDepthRanges(FALSE);
        if (view == VIEW_DUAL_BEAM) {
            SONAR_WINDOW& w0 = s_tHistory.SonarViewInfo.Window[0];
            SONAR_WINDOW& w1 = s_tHistory.SonarViewInfo.Window[1];
            w1.fUpperDisplayedMetres = w0.fUpperDisplayedMetres;
            w1.fLowerDisplayedMetres = w0.fLowerDisplayedMetres;
            w1.u32UpperDigits = w0.u32UpperDigits;
            w1.u32LowerDigits = w0.u32LowerDigits;
            w1.u32UpperSample = w0.u32UpperSample;
            w1.u32LowerSample = w0.u32LowerSample;
            w1.bManualDepthRange = w0.bManualDepthRange;
            w1.bTriggerTotalScreenUpdate = w0.bTriggerTotalScreenUpdate;
        }
    }
    L_MUTEX_Unlock(RES_S_INFO);
    if (bViewIn(view, {36, 38, 40, 42, 46, 47, 48, 52, 56, 57, 58})) {
        L_MUTEX_LockWait(RES_S_INFO);
        vSetSideBeamRange(FALSE);
        L_MUTEX_Unlock(RES_S_INFO);
    }
    if (view == VIEW_SONAR_ZOOM) {
        L_MUTEX_LockWait(RES_S_INFO);
        vSetupZoomRange(FALSE);
        L_MUTEX_Unlock(RES_S_INFO);
    }
    if (bViewIn(view, {33, 35, 36, 38, 39, 40, 41, 42, 46, 47, 48, 49, 50, 51, 52, 53, 55, 57, 58, 60}))
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

} // namespace

void T_N_HISTORY_vAddColumns(U32 u32NumColumns, BEAM Beam, U8 u8Transducer, const ACCUMULATOR_VIEW* pView,
                             ACCUMULATOR_READING* pReading)
{
    (void)u8Transducer;
    if (s_tHistory.bCursorActive) {
        // The processing task empties the accumulators when this returns.
        pReading->bDiscardAll = TRUE;
        return;
    }
    GROUP g{};
    const U8 u8Source0 = S_TRANSDUCER_u8CurrentTransducer(SOURCE_2D);
    if (bGroupOf(Beam, u8Source0, &g)) {
        const U8 u8Imaging = S_TRANSDUCER_u8CurrentTransducer(SOURCE_IMAGING);
        // The history task lays the windows out under the sonar-info mutex;
        // they hold still while the columns go in.
        L_MUTEX_LockWait(RES_S_INFO);
        for (U32 n = 0; n < u32NumColumns; ++n) {
            if (bPlayback() && s_tHistory.bWaitEndFillDone)
                continue;
            vProcessAccumulators(Beam, g, u8Imaging, pView, pReading);
        }
        L_MUTEX_Unlock(RES_S_INFO);
    }
    vClosingSteps();
}

void t_n_history::vResetColumnsState(void)
{
    memset(au8MainColumn, 0, sizeof au8MainColumn);
    memset(au8ZoomColumn, 0, sizeof au8ZoomColumn);
    memset(au8KeelviewColumn, 0, sizeof au8KeelviewColumn);
    memset(au8KeelviewColumnSave, 0, sizeof au8KeelviewColumnSave);
    memset(s_aColorColumnKeelview, 0, sizeof s_aColorColumnKeelview);
    sbKvFilterNeedsInit = TRUE;
    s32Line = 0;
    memset(su8Filter, 0, sizeof su8Filter);
    memset(s_aColorColumnMain, 0, sizeof s_aColorColumnMain);
    memset(s_aColorColumnZoom, 0, sizeof s_aColorColumnZoom);
    memset(s_abNoiseTooHighForBlend, 0, sizeof s_abNoiseTooHighForBlend);
    std::fill(std::begin(s_abMainColumnMade), std::end(s_abMainColumnMade), false);
    std::fill(std::begin(s_abZoomColumnMade), std::end(s_abZoomColumnMade), false);
    s_bKeelviewColumnMade = false;
    s_u32SideDampedPeak = 0;
    s_u32DownDampedPeak = 0;
    T_N_PROCESS_vResetSideFilterRows(&s_SideFilterRows);
}
