// The 2D chart view and the pop-up chart inset (see the header).
//
// A frame of a pane: the scale may follow the speed; the boat (or the
// cursor) gives the centre, the chart offset and the vessel offset move
// it; the saved pane is reused when nothing moved; else the best image is
// placed, or a fast map sketched, and the result saved; then the scale bar,
// the status lines and the navigation overlay.
#include "chart/t_chart_pane.h"

#include "chart/t_chart.h"
#include "chart/t_chart_fastmap.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_settings.h"
#include "chart/t_chart_status.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_generic.h"
#include "chart_sdk/graphics/gr_context.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_views.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "ui/t_info_bar.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

namespace {

constexpr MBOX CHART_TASK_MAILBOX = 13;
constexpr PRIORITY WAKE_UP_PRIORITY = 3;
constexpr LAYER_ID CHART_PLUS_XMWEATHER_VIEW = 106;
constexpr S32 AUTO_RANGE_BOTTOM_ROWS = 105;
constexpr S32 FAST_MAP_WIDTH = 1024;
constexpr S32 FAST_MAP_HEIGHT = 768;
constexpr S32 SCALE_LOWEST = 2;  // 1 << (32 - scale) must fit 31 bits
constexpr S32 SCALE_HIGHEST = 30;
constexpr S32 SCALE_FIRST_CHART = 8; // below this no chart is drawn
constexpr S32 REUSE_DEGREES = 4;
constexpr S64 MERCATOR_Y_LIMIT = 15433198;

// The keys of one pane.
struct PANE_KEYS {
    FOURCHARID scale;
    FOURCHARID offsetX, offsetY; // vessel offset applied, metres
    FOURCHARID held;             // its direction
    FOURCHARID previous;         // heading of the previous frame
};
const PANE_KEYS MAIN_KEYS = {FCID("SNCS"), FCID("OSXS"), FCID("OSYS"), FCID("OMLC"), FCID("OMPC")};
const PANE_KEYS LEFT_KEYS = {FCID("SNCL"), FCID("OSXL"), FCID("OSYL"), FCID("OLLC"), FCID("OLPC")};

// What a composer (the 2D view, or the inset) found in its last frame.
struct COMPOSER {
    BOOLEAN bOverzoom = FALSE;
    BOOLEAN bNoChart = FALSE;
    BOOLEAN bChartTaskSleeping = FALSE;
    MAPCONTEXT2 FastMapContext{};
};

// What a pane was last composed with.
struct PANE_MEMORY {
    NAV_VIEW_INFO nvi{};
    S32 nWindowWidth = -1;
    S32 nYOffset = 0;
};

// The view choice reads chart bytes: a failed read comes back through the
// view task's recovery point as no map.
ERRORCODE eChooseViewGuarded(CHART_FILETYPE eChartFileType, S32 nChartScale, const POINT* pptCenterMM,
                             MAPCONTEXT2* pMapContext, POINT* pptCenterRel, S32 nAllowedOverzoomLevels,
                             S32* pnSuitability, BOOLEAN* pbCovered)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return CHART_NO_MAP;
    return T_CHART_eChooseView(eChartFileType, nChartScale, pptCenterMM, pMapContext, pptCenterRel,
                               nAllowedOverzoomLevels, pnSuitability, pbCovered);
}

const CHART_PANE_CALLS REAL_CALLS = {T_CHART_bRenderingAvailable, eChooseViewGuarded,
                                     T_CHART_eRenderFastMap,      T_CHART_vRenderMapBorders,
                                     T_CHART_vRenderLatLonLines,  T_CHART_bChartsAreLoaded,
                                     U_CHART_GENERIC_bIsChartCardOpen};
std::atomic<const CHART_PANE_CALLS*> s_pCalls{&REAL_CALLS};

CHART_BITMAP_STATE s_stateMain;
CHART_BITMAP_STATE s_stateLeft;
std::atomic<BOOLEAN> s_bUpdateAutoZoomScale{FALSE};
std::atomic<BOOLEAN> s_bHasChartInPopupWindow{FALSE};

// The view task's own.
U32 s_au32SavedPixels[CHART_SAVED_PANE_WIDTH * CHART_SAVED_PANE_HEIGHT / 2];
BITMAP s_SavedBuffer;
bool s_bSavedBufferReady = false;
LAYER_ID s_eView = NO_VIEW_PRIORITY;
COMPOSER s_View;
COMPOSER s_Popup;
PANE_MEMORY s_aPane[2]; // main, left
PANE_MEMORY s_PopupPane;
// Read by the chart task; x and y in one word, so that every compiler
// keeps it lock-free (a std::atomic of the 4-byte-aligned structure calls
// out to libatomic under clang).
std::atomic<U64> s_ChartInPopupWindowCenterMM{0};

U64 u64Pack(POINT pt) { return (U64)(U32)pt.x << 32 | (U32)pt.y; }
POINT ptUnpack(U64 u) { return POINT{(S32)(U32)(u >> 32), (S32)(U32)u}; }

const CHART_PANE_CALLS& calls() { return *s_pCalls.load(); }

COLOR colEntry(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

BITMAP* pSavedBuffer()
{
    if (!s_bSavedBufferReady) {
        G_BUFFERS_pCreateBitmap(CHART_SAVED_PANE_WIDTH, CHART_SAVED_PANE_HEIGHT, &s_SavedBuffer, s_au32SavedPixels);
        s_bSavedBufferReady = true;
    }
    return &s_SavedBuffer;
}

bool bFetchS32(FOURCHARID fcid, S32* p) { return H_DATABASE_bFetchS32(fcid, p, nullptr, nullptr) != FALSE; }
bool bFetchFloat(FOURCHARID fcid, float* p) { return H_DATABASE_bFetchFloat(fcid, p, nullptr, nullptr) != FALSE; }
bool bOn(const char (&key)[5])
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(FCID(key), &b, nullptr, nullptr) && b;
}

S32 nPixelsPerMMMOf(S32 nScale) { return (S32)((S64)1 << (32 - nScale)); }

// The pane's box as the frame gives it.
struct BOX {
    S32 l, b, r, t;
    S32 w() const { return r + 1 - l; }
    S32 h() const { return t + 1 - b; }
};

void vFillBox(BITMAP* pBitmap, const BOX& box)
{
    if (box.w() <= 0 || box.h() <= 0)
        return;
    const POINT at{box.l, box.b};
    G_BOX_vDrawFilled(pBitmap, colEntry(CHART_ENTRY_BACKGROUND), &at, (U32)box.w(), (U32)box.h());
}

// The rectangle copied between the frame and the saved buffer, both at the
// same screen position: one block copy when it is every pixel of two
// bitmaps of one layout, else row by row.
void vCopyPane(const BITMAP* pDest, const BITMAP* pSource, const BOX& box)
{
    const S32 l = box.l < 0 ? 0 : box.l;
    const S32 b = box.b < 0 ? 0 : box.b;
    S32 r = box.r, t = box.t;
    r = std::min({r, (S32)pDest->pixels_wide - 1, (S32)pSource->pixels_wide - 1});
    t = std::min({t, (S32)pDest->pixels_high - 1, (S32)pSource->pixels_high - 1});
    if (r < l || t < b)
        return;
    const bool bSameLayout = pDest->__u32PixelWidthOfBuffer == pSource->__u32PixelWidthOfBuffer &&
                             pDest->pixels_high_full_screen == pSource->pixels_high_full_screen &&
                             pDest->pixels_wide == pSource->pixels_wide && pDest->pixels_high == pSource->pixels_high;
    if (bSameLayout && l == 0 && b == 0 && r == (S32)pDest->pixels_wide - 1 && t == (S32)pDest->pixels_high - 1) {
        std::memcpy(pDest->pBuffer, pSource->pBuffer,
                    (size_t)pDest->__u32PixelWidthOfBuffer * pDest->pixels_high_full_screen * sizeof(COLOR));
        return;
    }
    const POINT at{l, b};
    G_BMP_vPlaceLogicalOnLogical(pDest, &at, pSource, &at, (U32)(r + 1 - l), (U32)(t + 1 - b));
}

// ptOffsetCenterMM: the centre moved by the chart offset, x wrapped and y
// clamped; TRUE when an offset is set.
bool bApplyChartOffset(NAV_VIEW_INFO* pNVI)
{
    S32 east = 0, north = 0;
    pNVI->ptOffsetCenterMM = pNVI->ptCenterMM;
    if (!bFetchS32(FCID("SCOT"), &north) || !bFetchS32(FCID("SCON"), &east) || (east == 0 && north == 0))
        return false;
    pNVI->ptOffsetCenterMM.x = T_CHART_nWrapX((S64)pNVI->ptCenterMM.x + east);
    const S64 y = (S64)pNVI->ptCenterMM.y + north;
    pNVI->ptOffsetCenterMM.y = (S32)std::clamp<S64>(y, -MERCATOR_Y_LIMIT, MERCATOR_Y_LIMIT);
    return true;
}

S32 nFoldDegrees(S32 d)
{
    d %= 360;
    if (d < 0)
        d += 360;
    return d > 180 ? 360 - d : d;
}

void vPauseChartTask(COMPOSER& c)
{
    if (c.bChartTaskSleeping)
        return;
    c.bChartTaskSleeping = TRUE;
    L_SEMA_SetPending(SEMA_CHART_PAUSE_RELEASE);
    L_SEMA_Signal(SEMA_CHART_PAUSE_REQUEST);
}

void vReleaseChartTask(COMPOSER& c)
{
    if (!c.bChartTaskSleeping)
        return;
    c.bChartTaskSleeping = FALSE;
    L_SEMA_Signal(SEMA_CHART_PAUSE_RELEASE);
}

void vWakeChartTask(void)
{
    auto* pMail = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    if (pMail == nullptr)
        return;
    std::memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->Cmd = CMD_ID_CHART_WAKE_UP;
    if (L_MBOX_Send(CHART_TASK_MAILBOX, &pMail->msghdr, WAKE_UP_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// One frame of one pane or of the inset.
struct FRAME {
    NAV_VIEW_INFO nvi{};
    BITMAP bitmap{};            // the frame bitmap clipped to the pane
    BOX box{};
    CHART_BITMAP_STATE* pState = nullptr;
    COMPOSER* pComposer = nullptr;
    PANE_MEMORY* pMemory = nullptr;
    bool bPopup = false;
    bool bLakeLoading = false;  // a lake chart is open and no image exists yet
    POINT ptScaleBar{};
};

RENDERING_STATE eState(const FRAME& f) { return f.pState->eSavedBitmapState.load(); }
void vSetState(FRAME& f, RENDERING_STATE e) { f.pState->eSavedBitmapState.store(e); }

bool bInProgress(RENDERING_STATE e) { return e == SBS_FAST_IN_PROGRESS || e == SBS_PARTIAL_PLUS_FAST_IN_PROGRESS; }
bool bSettled(RENDERING_STATE e)
{
    return e == SBS_FAST_COMPLETE || e == SBS_PARTIAL_PLUS_FAST_COMPLETE || e == SBS_COMPLETE;
}

void vScaleBar(FRAME& f)
{
    T_CHART_vRenderChartScale(&f.nvi, f.ptScaleBar.x, f.ptScaleBar.y, std_11x14_font_def_ptr.load());
}

// The saved pane in place of a new composition, with the scale it was
// drawn at.
void vShowSaved(FRAME& f)
{
    vCopyPane(&f.bitmap, pSavedBuffer(), f.box);
    f.nvi.nPixelsPerMMM = f.pMemory->nvi.nPixelsPerMMM;
    f.nvi.ptCenterRel = f.pMemory->nvi.ptCenterRel;
}

// The end of a fast-map slice: a finished map is bordered, the chart task
// let go and woken for the detailed image, and the state advanced; an
// unfinished one asks for another frame.
void vFastMapOutcome(FRAME& f, ERRORCODE e)
{
    if (e == CHART_RENDER_STOPPED) {
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    calls().pfnRenderMapBorders(&f.nvi);
    vReleaseChartTask(*f.pComposer);
    if (!CH2_IsHardError(e))
        vWakeChartTask();
    if (eState(f) == SBS_FAST_IN_PROGRESS)
        vSetState(f, SBS_FAST_COMPLETE);
    else if (eState(f) == SBS_PARTIAL_PLUS_FAST_IN_PROGRESS)
        vSetState(f, SBS_PARTIAL_PLUS_FAST_COMPLETE);
}

// A later slice of the fast map under way.
void vContinueFastMap(FRAME& f)
{
    if (!bInProgress(eState(f)))
        return;
    vPauseChartTask(*f.pComposer);
    vFastMapOutcome(f, calls().pfnRenderFastMap(&f.pComposer->FastMapContext, &f.nvi, TRUE));
    vScaleBar(f);
}

// No chart to draw: the grid, the map borders when asked, the saved tracks.
void vNoChart(FRAME& f, bool bBorders)
{
    f.nvi.nPixelsPerMMM = nPixelsPerMMMOf(f.nvi.nChartScale);
    calls().pfnRenderLatLonLines(&f.nvi, FALSE);
    if (bBorders)
        calls().pfnRenderMapBorders(&f.nvi);
    if (!f.bPopup)
        T_NAV_vRenderSavedTracks(&f.nvi, FALSE);
    f.pComposer->bOverzoom = FALSE;
    f.pComposer->bNoChart = TRUE;
    vReleaseChartTask(*f.pComposer);
    vSetState(f, SBS_COMPLETE);
}

// The first slice of a fast map around ptOffsetCenterMM.
void vFastPath(FRAME& f)
{
    COMPOSER& c = *f.pComposer;
    if (!calls().pfnChartsAvailable() || f.nvi.nChartScale < SCALE_FIRST_CHART) {
        vNoChart(f, false);
        vScaleBar(f);
        return;
    }
    vPauseChartTask(c);
    T_CHART_vInitializeMapContext(&c.FastMapContext, FAST_MAP_WIDTH, FAST_MAP_HEIGHT);
    const ERRORCODE eView =
        calls().pfnChooseView(CHART_FILETYPE_NV2, f.nvi.nChartScale, &f.nvi.ptOffsetCenterMM, &c.FastMapContext,
                              &f.nvi.ptCenterRel, CHART_OVERZOOM_LEVELS, nullptr, nullptr);
    const MAPVIEW2& v = c.FastMapContext.sMapView;
    const MAPHEADER2& h = c.FastMapContext.sMapHeader;
    const S64 height = (S64)h.slTopInMercatorMeters - h.slBottomInMercatorMeters;
    if (eView != CH2_OK || v.sRightTopInMM.y == v.sLeftBottomInMM.y || height <= 0) {
        vNoChart(f, true);
        vScaleBar(f);
        return;
    }
    S64 ppm = (((S64)h.slResolutionY << 20) + height / 2) / height;
    const SINT s = c.FastMapContext.sMapZoom.iScaling;
    ppm = s >= 0 ? ppm >> s : ppm << -s;
    f.nvi.nPixelsPerMMM = (S32)std::clamp<S64>(ppm, 1, 0x7FFFFFFF);
    if (bOn("SCLG"))
        calls().pfnRenderLatLonLines(&f.nvi, TRUE);
    vFastMapOutcome(f, calls().pfnRenderFastMap(&c.FastMapContext, &f.nvi, FALSE));
    c.bNoChart = FALSE;
    c.bOverzoom = c.FastMapContext.sChartView.iScaling < 0 ? TRUE : FALSE;
    vScaleBar(f);
}

// Whether the chart task's render can make an image of the pane while a
// lake-chart card is open: a map holds the view at the pane's scale, with
// the overzoom a lake card allows.
bool bMapHoldsLakeView(FRAME& f)
{
    if (!calls().pfnChartsAvailable() || f.nvi.nChartScale < SCALE_FIRST_CHART)
        return false;
    MAPCONTEXT2& m = f.pComposer->FastMapContext;
    T_CHART_vInitializeMapContext(&m, FAST_MAP_WIDTH, FAST_MAP_HEIGHT);
    POINT ptRel = f.nvi.ptCenterRel;
    const ERRORCODE e = calls().pfnChooseView(CHART_FILETYPE_NV2, f.nvi.nChartScale, &f.nvi.ptOffsetCenterMM, &m,
                                              &ptRel, CHART_OVERZOOM_LEVELS_LAKE, nullptr, nullptr);
    return e == CH2_OK && m.sMapView.sRightTopInMM.y != m.sMapView.sLeftBottomInMM.y;
}

// The image pool's answer for the frame's state (after the reuse test).
void vCompose(FRAME& f, bool bHasOffset, BOOLEAN bFound, BOOLEAN bOverzoom, BOOLEAN bCovered, BOOLEAN bComplete)
{
    COMPOSER& c = *f.pComposer;
    const RENDERING_STATE e = eState(f);
    const bool bLake = !f.bPopup && calls().pfnIsChartCardOpen();
    (void)bHasOffset;
    if (bFound && bCovered) {
        if ((e == SBS_PARTIAL_PLUS_FAST_IN_PROGRESS || e == SBS_PARTIAL_PLUS_FAST_COMPLETE) && !bComplete) {
            // The fast map drawn over part of an image stays until the
            // image is finished.
            vShowSaved(f);
            vContinueFastMap(f);
            return;
        }
        c.bOverzoom = bOverzoom;
        c.bNoChart = FALSE;
        vScaleBar(f);
        vReleaseChartTask(c);
        vSetState(f, SBS_COMPLETE);
    } else if (bFound) {
        if (e == SBS_FAST_IN_PROGRESS || e == SBS_PARTIAL_PLUS_FAST_IN_PROGRESS || e == SBS_COMPLETE) {
            vShowSaved(f);
            vContinueFastMap(f);
        } else if (bLake) {
            // The lake-chart renderer fills the pane in the background.
            vScaleBar(f);
        } else {
            vSetState(f, SBS_PARTIAL_PLUS_FAST_IN_PROGRESS);
            vFastPath(f);
        }
    } else if (e != SBS_NONE) {
        vShowSaved(f);
        vContinueFastMap(f);
    } else {
        vFillBox(&f.bitmap, f.box);
        if (bLake && !bMapHoldsLakeView(f)) {
            // The lake chart is drawn only into an image made for a chart
            // map that holds the view: with none, no image will ever come.
            vNoChart(f, true);
            vScaleBar(f);
        } else if (bLake) {
            const NAV_VIEW_INFO& saved = f.pMemory->nvi;
            if (saved.nChartScale == f.nvi.nChartScale && saved.nPixelsPerMMM > 0) {
                f.nvi.nPixelsPerMMM = saved.nPixelsPerMMM;
                f.nvi.ptCenterRel = saved.ptCenterRel;
            } else {
                f.nvi.nPixelsPerMMM = nPixelsPerMMMOf(f.nvi.nChartScale);
            }
            f.bLakeLoading = true;
            vScaleBar(f);
        } else {
            vSetState(f, SBS_FAST_IN_PROGRESS);
            vFastPath(f);
        }
    }
}

// The reuse test: a saved pane drawn at the same scale, within a few
// degrees and within half a pixel of the centre is taken over with its
// rotation and centre.
void vReuseTest(FRAME& f)
{
    if (f.pState->bInvalidateSavedBitmap.exchange(FALSE)) {
        vSetState(f, SBS_NONE);
        return;
    }
    if (eState(f) == SBS_NONE)
        return;
    const NAV_VIEW_INFO& s = f.pMemory->nvi;
    const S32 d = nFoldDegrees(s.nChartRotation - f.nvi.nChartRotation);
    bool bSame = d <= REUSE_DEGREES && s.nChartScale == f.nvi.nChartScale && s.nPixelsPerMMM > 0;
    if (bSame) {
        const double half = ((double)(1 << 20) / s.nPixelsPerMMM) / 2.0;
        const double dx = std::fabs((double)T_CHART_nWrapX((S64)s.ptCenterMM.x - f.nvi.ptCenterMM.x));
        const double dy = std::fabs((double)s.ptCenterMM.y - f.nvi.ptCenterMM.y);
        bSame = dx < half && dy < half;
    }
    if (!bSame) {
        vSetState(f, SBS_NONE);
        return;
    }
    f.nvi.nChartRotation = s.nChartRotation;
    f.nvi.ptCenterMM = s.ptCenterMM;
    f.nvi.RotContext = s.RotContext;
}

// The pane is kept for the next frame, and its scale published for the
// cursor code.
void vSavePane(FRAME& f, bool bPublishScale)
{
    if (bPublishScale)
        H_DATABASE_bUpdateEverythingS32(FCID("ICPM"), f.nvi.nPixelsPerMMM, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_TIMEOUT_NEVER);
    vCopyPane(pSavedBuffer(), &f.bitmap, f.box);
    f.pMemory->nvi = f.nvi;
    f.pMemory->nvi.pBitmap = nullptr;
}

// The chart graphics context over the frame, clipped to x .. x + w - 1 and
// y .. y + h - 1.
void vInitGraphics(FRAME& f, S32 x, S32 y, S32 w, S32 h)
{
    GR_CONTEXT* gc = &f.nvi.GrContext;
    gr_InitGC(gc, PIXELDIM{(SINT)f.bitmap.pixels_wide, (SINT)f.bitmap.pixels_high}, (VSCREENPTR)f.bitmap.pBuffer);
    gr_SetClipArea(gc, x, y, w, h);
    gr_SetPatternStatus(gc, FALSE);
    gr_SetBitmapZoom(gc, 1, 1);
    gr_SetBitmapDirection(gc, 0);
    gr_SetTranspAttr(gc, 0, 15);
}

// The frame bitmap with both clip boxes set to the pane.
void vClipBitmap(FRAME& f, const BITMAP* pBitmap)
{
    f.bitmap = *pBitmap;
    f.bitmap.s32ClipLeft = f.bitmap.s32ClipLeft_full_screen = f.box.l;
    f.bitmap.s32ClipRight = f.bitmap.s32ClipRight_full_screen = f.box.r;
    f.bitmap.s32ClipBottom = f.bitmap.s32ClipBottom_full_screen = f.box.b;
    f.bitmap.s32ClipTop = f.bitmap.s32ClipTop_full_screen = f.box.t;
    f.nvi.pBitmap = &f.bitmap;
}

S32 nClampScale(S32 nScale) { return std::clamp(nScale, SCALE_LOWEST, SCALE_HIGHEST); }

// Speed-driven auto zoom.
void vAutoZoom(const PANE_KEYS& k)
{
    if (!bOn("SAZM") || !(bOn("IAZR") || bOn("IARO")))
        return;
    // The speed in mph to a ten-thousandth: a float "ISOG" of exactly 20
    // mph reads back a few millionths off.
    static const S32 s_anLevel[4] = {0, 13, 14, 15};
    float fSpeed = 0.0f;
    if (!bFetchFloat(FCID("ISOG"), &fSpeed))
        return;
    const double dMph = dGenericConvert((double)fSpeed * 3.6, U_KPH, U_MPH);
    const S32 nLevel = s_anLevel[T_CHART_s32GetSpeedRange((float)(std::round(dMph * 1e4) / 1e4))];
    if (nLevel != 0 && s_bUpdateAutoZoomScale.exchange(FALSE))
        H_DATABASE_bUpdateValueS32(k.scale, nLevel, P_NORMAL);
}

// floor(log2((n << 20) / d)), 0 below 2.
S32 nFit(S32 n, S64 d)
{
    if (d == 0)
        d = 1;
    const S64 q = ((S64)n << 20) / d;
    S32 r = 0;
    for (S64 v = q; v >= 2; v >>= 1)
        ++r;
    return r;
}

// The destination waypoint fitted into the pane.
void vAutoRange(FRAME& f, const PANE_KEYS& k)
{
    U32 u32Nav = 0, u32Waypoint = 0xFFFF;
    if (!H_DATABASE_bFetchU32(FCID("INIP"), &u32Nav, nullptr, nullptr) || u32Nav == 0 ||
        !H_DATABASE_bFetchU32(FCID("IDWP"), &u32Waypoint, nullptr, nullptr) || u32Waypoint == 0xFFFF ||
        !bOn("SARS") || bOn("ICAC") || bOn("IARO"))
        return;
    POINT wp = f.nvi.ptBoatMM;
    T_NAV_vCopyWaypointPoint(u32Waypoint, &wp);
    const S64 dx = std::llabs((S64)wp.x - f.nvi.ptBoatMM.x);
    const S64 dy = std::llabs((S64)wp.y - f.nvi.ptBoatMM.y);
    const U32 sx = (U32)(32 - nFit(f.nvi.nWindowWidth, dx));
    const U32 sy = (U32)(32 - nFit(f.nvi.nWindowHeight - AUTO_RANGE_BOTTOM_ROWS, dy));
    S32 s = (S32)(sx > sy ? sx : sy);
    if (s >= 25)
        s = 25;
    if (s < 8)
        s = 8;
    if (s <= 9)
        s = 10;
    else if (s <= 18)
        s = s + 1;
    if (s == f.nvi.nChartScale)
        return;
    H_DATABASE_bUpdateValueS32(k.scale, s, P_NORMAL);
    S32 nBack = s;
    if (bFetchS32(k.scale, &nBack))
        f.nvi.nChartScale = nClampScale(nBack);
}

// The vessel offset in metres for the pane's centre at a scale of
// nPixelsPerMMM; FALSE when none applies.
bool bVesselOffset(const NAV_VIEW_INFO& nvi, float fAngle, bool bLeft, S32 nPixelsPerMMM, float* pfX, float* pfY)
{
    NAV_VIEW_INFO copy = nvi;
    copy.fBoatHeading = fAngle;
    float ox = 0.0f, oy = 0.0f;
    if (!T_CHART_bGetVesselOffsetPixelDistance(&copy, &ox, &oy, bLeft ? TRUE : FALSE))
        return false;
    const double m = 1048576.0 / (double)nPixelsPerMMM;
    *pfX = (float)(ox * m);
    *pfY = (float)(oy * m);
    return true;
}

void vMoveCentre(NAV_VIEW_INFO* pNVI, POINT ptBase, float fX, float fY)
{
    pNVI->ptCenterMM.x = (S32)((float)ptBase.x + fX);
    pNVI->ptCenterMM.y = (S32)((float)ptBase.y + fY);
}

} // namespace

// ---- The 2D chart view ----

void T_CHART_vDrawChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    const WINDOW_SPECIFICATION& ws = *psWindowSpec;
    const LAYER_ID layer = ws.currentLayer;
    const bool bSplitLayer = layer == CHART_PLUS_CHART_VIEW_PRIORITY || layer == SONAR_PPI_PLUS_CHART_VIEW_PRIORITY;
    const bool bLeft = bSplitLayer && ws.drawWindowType == SPLIT_LEFT_WINDOW;
    const PANE_KEYS& k = bLeft ? LEFT_KEYS : MAIN_KEYS;

    FRAME f;
    f.box = {ws.drawWindow.s32ClipLeft, ws.drawWindow.s32ClipBottom, ws.drawWindow.s32ClipRight,
             ws.drawWindow.s32ClipTop};
    f.pState = bLeft ? &s_stateLeft : &s_stateMain;
    f.pComposer = &s_View;
    f.pMemory = &s_aPane[bLeft ? 1 : 0];
    if (f.box.w() <= 0 || f.box.h() <= 0)
        return;

    vAutoZoom(k);

    U32 u32Menu = 0;
    BOOLEAN bMenuValid = FALSE;
    const bool bMenu = H_DATABASE_bFetchU32(FCID("CMNU"), &u32Menu, &bMenuValid, nullptr) && bMenuValid;
    if (s_bHasChartInPopupWindow.load()) {
        if (!bMenu || u32Menu == CHART_MAIN_GRP_MENU) {
            vFillBox(pBitmap, f.box);
            return;
        }
        s_bHasChartInPopupWindow.store(FALSE);
    }

    U32 u32Orientation = 0;
    S32 nScale = 0, nLat = 0, nLon = 0;
    float fHeading = 0.0f;
    if (!H_DATABASE_bFetchU32(FCID("SCOR"), &u32Orientation, nullptr, nullptr) || !bFetchS32(k.scale, &nScale) ||
        !T_CHART_bCheckErrorConditions(&nLat, &nLon, &fHeading)) {
        vFillBox(pBitmap, f.box);
        return;
    }
    NAV_VIEW_INFO& nvi = f.nvi;
    nvi.ptBoatMM = {nLon, nLat};
    nvi.fBoatHeading = fHeading;
    nvi.nChartScale = nClampScale(nScale);
    nvi.u32VerticalExaggeration = 1;
    nvi.nCenterTile = -1;
    vClipBitmap(f, pBitmap);

    // Cursor: the centre and the held heading are the cursor's, in a split
    // view only in the active pane.
    S32 nCursorLat = 0, nCursorLon = 0;
    float fCursorHeading = 0.0f;
    const bool bSplitCursor = bSplitLayer || layer == CHART_PLUS_XMWEATHER_VIEW;
    const bool bCursor = T_NAV_bIsMyChartCursorView(layer, ws.activeWindow) && bOn("ICAC") &&
                         bFetchS32(FCID("ICLT"), &nCursorLat) && bFetchS32(FCID("ICLN"), &nCursorLon) &&
                         bFetchFloat(FCID("ICHH"), &fCursorHeading) &&
                         (!bSplitCursor || ws.drawWindowType == ws.activeWindow);
    nvi.bCursorActive = bCursor ? TRUE : FALSE;
    nvi.ptCenterMM = bCursor ? POINT{nCursorLon, nCursorLat} : nvi.ptBoatMM;
    nvi.fHeading = bCursor ? fCursorHeading : fHeading;
    bool bChartOffset = bApplyChartOffset(&nvi);

    gr_ResetRotationContext(&nvi.RotContext);
    S32 r = T_CHART_s32GetChartOrientationAngle(nvi.bCursorActive);
    if (!bCursor)
        H_DATABASE_bUpdateValueFloat(FCID("ICHH"), (float)r, P_NORMAL);
    if (r >= 360)
        r -= 360;
    nvi.nChartRotation = r;
    if (r != 0)
        gr_SetRotationAngle(&nvi.RotContext, r);

    // Geometry: the centre sits lower or higher by half the instrument
    // boxes' offset.
    PANE_MEMORY& mem = *f.pMemory;
    const S32 width = f.box.w();
    const S32 height = (S32)pBitmap->pixels_high;
    if (width != mem.nWindowWidth) {
        vSetState(f, SBS_NONE);
        mem.nWindowWidth = width;
    }
    vInitGraphics(f, f.box.l, f.box.b, width, height);
    nvi.nWindowWidth = width;
    nvi.nWindowHeight = height;
    const S32 y0 = T_INFO_s32Instrumentation2_Chart_YOrigin(U_VIEW_eCurrentView(), U_VIEW_eCurrentSplit());
    nvi.CenterOffset.x = f.box.l < 0 ? width / 2 : f.box.l + width / 2;
    nvi.CenterOffset.y = f.box.b + height / 2 + y0 / 2;
    if (y0 != mem.nYOffset) {
        vSetState(f, SBS_NONE);
        mem.nYOffset = y0;
    }
    if (bCursor) {
        H_DATABASE_bUpdateValueS32(FCID("ICPX"), nvi.CenterOffset.x, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ICPY"), nvi.CenterOffset.y, P_NORMAL);
    }
    T_CHART_vSetBorderPixels(nvi.CenterOffset.x - f.box.l, f.box.r + 1 - nvi.CenterOffset.x,
                             nvi.CenterOffset.y, height - nvi.CenterOffset.y);
    f.ptScaleBar = {f.box.l + 2, f.box.b + height / 2};

    vAutoRange(f, k);

    // Vessel offset: the centre pushed ahead of the boat.
    const POINT ptBase = nvi.ptCenterMM;
    bool bOffsetApplied = false;
    float fOffsetAngle = fHeading;
    if (!bCursor) {
        T_CHART_bGetVesselOffsetAngle(u32Orientation != 0 ? TRUE : FALSE, bLeft ? TRUE : FALSE, &fOffsetAngle,
                                      fHeading);
        float fX = 0.0f, fY = 0.0f;
        if (bVesselOffset(nvi, fOffsetAngle, bLeft, nPixelsPerMMMOf(nvi.nChartScale), &fX, &fY)) {
            vMoveCentre(&nvi, ptBase, fX, fY);
            H_DATABASE_bUpdateValueFloat(k.offsetX, fX, P_NORMAL);
            H_DATABASE_bUpdateValueFloat(k.offsetY, fY, P_NORMAL);
            H_DATABASE_bUpdateValueFloat(k.held, fOffsetAngle, P_NORMAL);
            bOffsetApplied = true;
        } else {
            H_DATABASE_bUpdateValueFloat(k.offsetX, 0.0f, P_NORMAL);
            H_DATABASE_bUpdateValueFloat(k.offsetY, 0.0f, P_NORMAL);
            H_DATABASE_bUpdateValueFloat(k.held, CHART_NO_OFFSET_ANGLE, P_NORMAL);
        }
        H_DATABASE_bUpdateValueFloat(k.previous, fHeading, P_NORMAL);
    } else {
        H_DATABASE_bUpdateValueFloat(k.offsetX, 0.0f, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(k.offsetY, 0.0f, P_NORMAL);
    }
    bChartOffset = bApplyChartOffset(&nvi);

    if (layer != s_eView) {
        s_stateMain.bInvalidateSavedBitmap.store(TRUE);
        s_stateLeft.bInvalidateSavedBitmap.store(TRUE);
        s_eView = layer;
    }
    vReuseTest(f);
    bChartOffset = bApplyChartOffset(&nvi) || bChartOffset;

    const bool bReuse = !f.pState->bBitmapUpdateAvailable.load() && bSettled(eState(f));
    if (bReuse) {
        vShowSaved(f);
    } else {
        f.pState->bBitmapUpdateAvailable.store(FALSE);
        const bool bHasOffset = bOffsetApplied || bCursor;
        BOOLEAN bOverzoom = FALSE, bCovered = FALSE, bComplete = FALSE;
        const S32 nRotationAsked = nvi.nChartRotation;
        const S32 nPixelsAsked = nPixelsPerMMMOf(nvi.nChartScale);
        BOOLEAN bFound = calls().pfnRenderingAvailable(&nvi, f.box.l, f.box.b, &bOverzoom, &bCovered, &bComplete,
                                                       bHasOffset ? TRUE : FALSE, bLeft ? 1 : 0);
        if (bFound && bOffsetApplied &&
            (nvi.nChartRotation != nRotationAsked || nvi.nPixelsPerMMM != nPixelsAsked) && nvi.nPixelsPerMMM > 0) {
            // The image is drawn at another rotation or scale than the
            // offset was worked out for: work it out again with the image's.
            float fX = 0.0f, fY = 0.0f;
            if (bVesselOffset(nvi, fOffsetAngle, bLeft, nvi.nPixelsPerMMM, &fX, &fY)) {
                vMoveCentre(&nvi, ptBase, fX, fY);
                H_DATABASE_bUpdateValueFloat(k.offsetX, fX, P_NORMAL);
                H_DATABASE_bUpdateValueFloat(k.offsetY, fY, P_NORMAL);
            }
            bChartOffset = bApplyChartOffset(&nvi);
            bFound = calls().pfnRenderingAvailable(&nvi, f.box.l, f.box.b, &bOverzoom, &bCovered, &bComplete, TRUE,
                                                   bLeft ? 1 : 0);
        }
        vCompose(f, bHasOffset, bFound, bOverzoom, bCovered, bComplete);
        const bool bPublish = !(layer == CHART_PLUS_CHART_VIEW_PRIORITY && ws.drawWindowType != ws.activeWindow);
        vSavePane(f, bPublish);
    }

    const bool bLake = calls().pfnIsChartCardOpen();
    const TEXT_TABLE* l1 = bChartOffset ? &Chart_Map_Offset_Active : nullptr;
    const TEXT_TABLE* l2 = !calls().pfnChartsAvailable() || f.bLakeLoading ? &Chart_Loading_Charts
                           : s_View.bNoChart                                ? &Chart_No_Chart
                                                                            : nullptr;
    const TEXT_TABLE* l3 =
        s_View.bOverzoom && !bLake && !U_CHART_GENERIC_bIsPOSMode() ? &Chart_Overzoom : nullptr;
    T_CHART_vDrawUpperRightStrings(&f.bitmap, psWindowSpec, width, l1, l2, l3);

    const BOOLEAN bRenderCursorWaypoint = !bSplitLayer || ws.drawWindowType == ws.activeWindow ? TRUE : FALSE;
    T_NAV_vDrawChartOverlay(&nvi, bRenderCursorWaypoint, bLeft ? TRUE : FALSE);
}

// ---- The pop-up inset ----

void T_CHART_vEnableChartInPopupWindow(BOOLEAN bEnable)
{
    s_bHasChartInPopupWindow.store(bEnable ? TRUE : FALSE);
    // The chart task renders the inset's images while it is shown.
    const POINT ptCenter = ptUnpack(s_ChartInPopupWindowCenterMM.load());
    T_CHART_vSetChartInPopupWindow(bEnable ? TRUE : FALSE, &ptCenter);
    if (bEnable)
        return;
    T_CHART_PANE_vInvalidateSavedBitmaps();
    T_CHART_vInvalidateChartImages();
}

BOOLEAN T_CHART_PANE_bHasChartInPopupWindow(void) { return s_bHasChartInPopupWindow.load(); }

POINT T_CHART_ptChartInPopupWindowCenter(void) { return ptUnpack(s_ChartInPopupWindowCenterMM.load()); }

void T_CHART_vDrawChartInPopupWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec,
                                     POINT* pChartCenterPosition, const U16* pTwrItemsToShow)
{
    if (!s_bHasChartInPopupWindow.load() || pBitmap == nullptr || psWindowSpec == nullptr ||
        pChartCenterPosition == nullptr)
        return;
    s_ChartInPopupWindowCenterMM.store(u64Pack(*pChartCenterPosition));
    T_CHART_vSetChartInPopupWindow(TRUE, pChartCenterPosition);
    const WINDOW_SPECIFICATION& ws = *psWindowSpec;

    FRAME f;
    f.box = {ws.drawWindow.s32ClipLeft, ws.drawWindow.s32ClipBottom, ws.drawWindow.s32ClipRight,
             ws.drawWindow.s32ClipTop};
    f.pState = &s_stateMain;
    f.pComposer = &s_Popup;
    f.pMemory = &s_PopupPane;
    f.bPopup = true;
    if (f.box.w() <= 0 || f.box.h() <= 0)
        return;

    S32 nScale = 0, nLat = 0, nLon = 0;
    float fHeading = 0.0f;
    if (!bFetchS32(FCID("INCN"), &nScale) || !T_CHART_bCheckErrorConditions(&nLat, &nLon, &fHeading)) {
        vFillBox(pBitmap, f.box);
        return;
    }
    NAV_VIEW_INFO& nvi = f.nvi;
    nvi.ptBoatMM = {nLon, nLat};
    nvi.fBoatHeading = fHeading;
    nvi.fHeading = fHeading;
    nvi.nChartScale = nClampScale(nScale);
    nvi.u32VerticalExaggeration = 1;
    nvi.nCenterTile = -1;
    nvi.ptCenterMM = *pChartCenterPosition;
    vClipBitmap(f, pBitmap);
    bool bChartOffset = bApplyChartOffset(&nvi);
    gr_ResetRotationContext(&nvi.RotContext);
    S32 r = T_CHART_s32GetChartOrientationAngle(FALSE) % 360;
    if (r < 0)
        r += 360;
    nvi.nChartRotation = r;
    if (r != 0)
        gr_SetRotationAngle(&nvi.RotContext, r);

    const S32 w = f.box.w(), h = f.box.h();
    if (w != s_PopupPane.nWindowWidth) {
        vSetState(f, SBS_NONE);
        s_PopupPane.nWindowWidth = w;
    }
    vInitGraphics(f, f.box.l, f.box.b, w, h);
    nvi.CenterOffset = {f.box.l + w / 2, f.box.b + h / 2};
    nvi.nWindowWidth = w;
    nvi.nWindowHeight = h;
    T_CHART_vSetBorderPixels(nvi.CenterOffset.x, f.box.l + w - nvi.CenterOffset.x, nvi.CenterOffset.y,
                             (S32)pBitmap->pixels_high - nvi.CenterOffset.y);
    f.ptScaleBar = {f.box.l + 2, f.box.b + h / 2};

    if (ws.currentLayer != s_eView) {
        s_eView = ws.currentLayer;
        s_stateMain.bInvalidateSavedBitmap.store(FALSE);
        vSetState(f, SBS_NONE);
    }
    vReuseTest(f);
    bChartOffset = bApplyChartOffset(&nvi) || bChartOffset;

    if (!s_stateMain.bBitmapUpdateAvailable.load() && bSettled(eState(f))) {
        vShowSaved(f);
    } else {
        s_stateMain.bBitmapUpdateAvailable.store(FALSE);
        BOOLEAN bOverzoom = FALSE, bCovered = FALSE, bComplete = FALSE;
        const BOOLEAN bFound =
            calls().pfnRenderingAvailable(&nvi, f.box.l, f.box.b, &bOverzoom, &bCovered, &bComplete, FALSE, 0);
        vCompose(f, false, bFound, bOverzoom, bCovered, bComplete);
        vSavePane(f, true);
    }

    const TEXT_TABLE* l1 = bChartOffset ? &Chart_Map_Offset_Active : nullptr;
    const TEXT_TABLE* l2 = !calls().pfnChartsAvailable() ? &Chart_Loading_Charts
                           : s_Popup.bNoChart            ? &Chart_No_Chart
                                                         : nullptr;
    const TEXT_TABLE* l3 = s_Popup.bOverzoom ? &Chart_Overzoom : nullptr;
    T_CHART_vDrawUpperRightStrings(&f.bitmap, psWindowSpec, w, l1, l2, l3);
    T_NAV_vDrawChartTwrSelected(&nvi, pTwrItemsToShow);
}

// ---- Shared state ----

CHART_BITMAP_STATE* T_CHART_pSavedBitmapState(BOOLEAN bLeftPane) { return bLeftPane ? &s_stateLeft : &s_stateMain; }

void T_CHART_PANE_vInvalidateSavedBitmaps(void)
{
    s_stateMain.bInvalidateSavedBitmap.store(TRUE);
    s_stateLeft.bInvalidateSavedBitmap.store(TRUE);
}

void T_CHART_PANE_vSetBitmapUpdateAvailable(void)
{
    s_stateMain.bBitmapUpdateAvailable.store(TRUE);
    s_stateLeft.bBitmapUpdateAvailable.store(TRUE);
}

void T_CHART_PANE_vSetUpdateAutoZoomScale(void) { s_bUpdateAutoZoomScale.store(TRUE); }

void T_CHART_PANE_vInstallCalls(const CHART_PANE_CALLS* pCalls) { s_pCalls.store(pCalls != nullptr ? pCalls : &REAL_CALLS); }

void T_CHART_PANE_vReset(void)
{
    for (CHART_BITMAP_STATE* p : {&s_stateMain, &s_stateLeft}) {
        p->bInvalidateSavedBitmap.store(FALSE);
        p->eSavedBitmapState.store(SBS_NONE);
        p->bBitmapUpdateAvailable.store(FALSE);
    }
    s_bUpdateAutoZoomScale.store(FALSE);
    s_bHasChartInPopupWindow.store(FALSE);
    s_eView = NO_VIEW_PRIORITY;
    s_View = COMPOSER{};
    s_Popup = COMPOSER{};
    s_aPane[0] = s_aPane[1] = PANE_MEMORY{};
    s_PopupPane = PANE_MEMORY{};
    s_ChartInPopupWindowCenterMM.store(u64Pack(POINT{}));
    std::memset(s_au32SavedPixels, 0, sizeof s_au32SavedPixels);
    T_CHART_STATUS_vReset();
}
