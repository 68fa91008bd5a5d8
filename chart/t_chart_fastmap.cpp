// Fast map, map borders, lat/lon grid and port symbols (see the header).
#include "chart/t_chart_fastmap.h"

#include "chart/t_chart.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart_sdk/engine/ch2featu.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/gr_pixel.h"
#include "kernel/l_timer.h"
#include "nav/core/g_nav_chart_resources.h"
#include "nav/core/t_nav_views.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include <string>
#include <vector>
#include "nav/data/u_nav_geometry.h"
#include "store/h_database.h"
#include "ui/t_view.h"
#include "util/datum.h"

#include <cmath>
#include <csetjmp>

namespace {

// ---- Fast map ----

constexpr UCHAR FAST_MAP_LAYERS[] = {61, 60, 58}; // land lines and points, lakes
constexpr GL_COLOUR FAST_MAP_COLOUR = 0;
constexpr SINT FEATURES_IN_VIEW = 1;

// The three reader contexts hold the place where a stopped sketch left off. A call with bContinue
// goes on from them and reads usCurrentState to tell how far the last one got; a call without
// bContinue clears all three first.
LAYERCONTEXT2 s_LayerContext;
FEATURECONTEXT2 s_FeatureContext;
VECTORCONTEXT2 s_VectorContext;
TICKS s_FastRenderStartTime = 0;

// ---- Grid ----

constexpr double dLatLonLineSpacingCartography[CHART_GRID_SCALES] = {
    1.0 / 3600, 2.0 / 3600, 3.0 / 3600, 6.0 / 3600, 15.0 / 3600, 30.0 / 3600, 1.0 / 60, 2.0 / 60, 0.05,
    0.1,        0.25,       0.5,        1.0,        2.0,         3.0,         6.0,      15.0,     30.0};
// Both tables are indexed by the chart scale minus CHART_GRID_FIRST_SCALE. Scale 20 gives index
// 12: a line at each whole degree over cartography, but at each quarter degree on an empty
// background.
constexpr double dLatLonLineSpacing[CHART_GRID_SCALES] = {
    0.5 / 3600, 1.0 / 3600, 1.0 / 3600, 2.0 / 3600, 5.0 / 3600, 10.0 / 3600, 15.0 / 3600, 30.0 / 3600, 1.0 / 60,
    2.0 / 60,   5.0 / 60,   10.0 / 60,  0.25,       0.5,        1.0,         2.0,         5.0,         10.0};
// Half a second of arc in degrees, the tolerance within which a stepped value still counts as a
// whole degree or minute.
constexpr double HALF_SECOND = 1.0 / 7200;
constexpr GL_COLOUR GRID_DEGREE = 16, GRID_MINUTE = 17, GRID_OTHER = 18;

// ---- Borders and port symbols ----

constexpr GL_COLOUR BORDER_COLOUR = 24;
// How one kind of site is drawn. nPivot is taken off both pen coordinates, so that this pixel of
// the bitmap lands on the site. nBelowScale is exclusive: a port with limit 16 shows at scale 15
// and not at 16.
struct SITE_SYMBOL {
    SITE_QUALIFIER qualifier;
    BMAPTYPE bitmap;
    S32 nPivot;
    S32 nBelowScale;
};
// The navigation task's site bitmaps leave their background, pixel value
// 0, out; the chart's own symbols leave out 7, which the image's context
// holds while the sites are drawn.
constexpr GL_COLOUR SITE_SYMBOL_BACKGROUND = 0;
// A site whose qualifier has no row here is passed over by T_CHART_eRenderBluePageInfo.
constexpr SITE_SYMBOL SITE_SYMBOLS[] = {
    {TIDE_STATION, NAV_BITMAP_TIDE, 10, CHART_STATION_SCALE_LIMIT},
    {CURRENT_STATION, NAV_BITMAP_CURRENT, 10, CHART_STATION_SCALE_LIMIT},
    {PORT, NAV_BITMAP_PORT, 13, CHART_PORT_SCALE_LIMIT},
};

// Half the side, in metres, of the square around the centre in which grid
// and border lines are drawn: the larger side of the picture.
S32 nHalfSquare(const NAV_VIEW_INFO* pNVI)
{
    // The 0 means that nothing can be drawn. Both callers test for it before they use the result
    // as a square, and the check also guards the division below.
    if (pNVI->nPixelsPerMMM <= 0 || pNVI->pBitmap == nullptr)
        return 0;
    const S64 side = pNVI->pBitmap->pixels_wide > pNVI->pBitmap->pixels_high ? pNVI->pBitmap->pixels_wide
                                                                               : pNVI->pBitmap->pixels_high;
    // nPixelsPerMMM counts pixels per 2^20 metres, hence the shift by 20. A side of 800 pixels at
    // 1024 gives 819200 metres. The 64-bit type is needed because a side of 2048 pixels already
    // reaches 2^31 after the shift.
    const S64 l = (side << 20) / pNVI->nPixelsPerMMM;
    // The cap keeps L, -L and the distance 2 * L between them within 32 bits.
    return l > 0x3FFFFFFF ? 0x3FFFFFFF : (S32)l;
}

// A line between two offsets from the centre (metres), turned and scaled.
void vDrawOffsetLine(NAV_VIEW_INFO* pNVI, POINT a, POINT b)
{
    U_NAV_vConvertMMToPixel(&a, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    U_NAV_vConvertMMToPixel(&b, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    gr_SetAbsPenPos(&pNVI->GrContext, a.x, a.y);
    gr_DrawAbsLine(&pNVI->GrContext, b.x, b.y);
}

// An edge of a map box (offsets) cut to the square, when it can reach it.
void vDrawEdge(NAV_VIEW_INFO* pNVI, POINT a, POINT b, S32 L)
{
    // The square lies north-up and the edges run along its axes, so an edge that is not wholly
    // beyond one side really crosses it. This test has to come before the turn in vDrawOffsetLine,
    // after which the edges are oblique.
    if ((a.x < -L && b.x < -L) || (a.x > L && b.x > L) || (a.y < -L && b.y < -L) || (a.y > L && b.y > L))
        return;
    U_NAV_vClipLineToBox(&a, &b, -L, L);
    vDrawOffsetLine(pNVI, a, b);
}

// The chart passes the chart-source filter of "SCSL" (vector charts only).
bool bPassesSourceFilter(S32 nChartId, U32 u32Source)
{
    // With CHART_SELECT_AUTO all types but the two detail cards pass; with another setting the
    // type must match exactly.
    const CHART_SELECT_FILE_TYPE t = T_CHART_eChartSelectFileType(nChartId);
    if (u32Source == CHART_SELECT_AUTO)
        return t != CHART_SELECT_BOTTOMDETAILCARD && t != CHART_SELECT_TOPDETAILCARD;
    return t == (CHART_SELECT_FILE_TYPE)u32Source;
}

// ---- Fast-map drawing of one vector buffer ----

struct SKETCH {
    NAV_VIEW_INFO* pNVI;
    S32 nUpper;     // U: the visible box is -15 .. U
    POINT ptPrev;
    bool bStarted;  // a point of this element was seen
    bool bVisible;  // the pen stands on ptPrev
};

POINT ptSketchPixel(const NAV_VIEW_INFO* pNVI, SINT x, SINT y)
{
    // Buffer points are taken relative to the centre, turned about it, and then moved to where the
    // centre lies in the pane.
    POINT p{x - pNVI->ptCenterRel.x, y - pNVI->ptCenterRel.y};
    // A north-up pane turns nothing: the rotation would give the point back
    // exactly, so the sketch's many points skip it.
    const GP_ROTCONTEXT& r = pNVI->RotContext;
    // Sine and cosine are integers scaled by 1024, so 0 and 1024 mean an angle of zero.
    if (r.IntSinAngle != 0 || r.IntCosAngle != 1024)
        U_NAV_vRotatePoint(&r, &p, &p);
    return {p.x + pNVI->CenterOffset.x, p.y + pNVI->CenterOffset.y};
}

// Both limits are exclusive. For a picture whose larger side is 800, U is 816 and coordinates from
// -15 to 815 count as inside.
bool bInBox(const POINT& p, S32 U) { return p.x > -16 && p.x < U && p.y > -16 && p.y < U; }

// Feeds one point of an element to the sketch. The first point only sets the state; each later one
// draws the segment from ptPrev, by the shortest path that the state of the pen allows.
void vSketchPoint(SKETCH& s, POINT q)
{
    GR_CONTEXT* gc = &s.pNVI->GrContext;
    if (!s.bStarted) {
        s.bStarted = true;
        s.ptPrev = q;
        s.bVisible = bInBox(q, s.nUpper);
        // An invisible first point needs no pen move, because the clipping path below places the
        // pen itself.
        if (s.bVisible)
            gr_SetAbsPenPos(gc, q.x, q.y);
        return;
    }
    const POINT p = s.ptPrev;
    s.ptPrev = q;
    // The pen already stands on the previous point, so one line call is enough and neither
    // clipping nor a pen move is needed.
    if (s.bVisible && bInBox(q, s.nUpper)) {
        gr_DrawAbsLine(gc, q.x, q.y);
        return;
    }
    const S32 U = s.nUpper;
    // Both ends lie on or beyond the same limit, so nothing shows. With U = 816, a segment from x
    // = -20 to x = -30 ends here. The pen was not moved, so bVisible must be false or the next
    // segment would start from a stale place.
    if ((p.x <= -16 && q.x <= -16) || (p.x >= U && q.x >= U) || (p.y <= -16 && q.y <= -16) ||
        (p.y >= U && q.y >= U)) {
        s.bVisible = false;
        return;
    }
    POINT a = p, b = q;
    U_NAV_vClipLineToBox(&a, &b, -16, U);
    gr_SetAbsPenPos(gc, a.x, a.y);
    gr_DrawAbsLine(gc, b.x, b.y);
    // If clipping cut off the far end, the pen stands on the border and not on q, and the next
    // segment has to go through the clipping again.
    s.bVisible = b.x == q.x && b.y == q.y;
}

// A changed view alone does not stop the sketch while the view is still one that
// T_NAV_bIsMyChartView accepts; the time limit applies in either case.
bool bFastMapMustStop(void)
{
    if (T_VIEW_bViewChangedWhileRendering() && !T_NAV_bIsMyChartView(-3))
        return true;
    // The timer gets a copy, so that whatever it writes to its argument cannot move the start of
    // the slice.
    TICKS t = s_FastRenderStartTime;
    return L_TIMER_GetElapsed(&t) > CHART_FAST_MAP_SLICE;
}

} // namespace

// ---- Fast map ----

ERRORCODE T_CHART_eRenderFastMap(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI, BOOLEAN bContinue)
{
    // A jump out of the chart reads below lands here. The buffer must be armed anew in each call,
    // since one armed by a function that has returned may not be jumped to.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return CH2_OK; // the sketch so far stands
    // Zeroed and handed to the timer to take the start time. This happens for resumed calls too,
    // so each call gets a full slice of its own.
    s_FastRenderStartTime = 0;
    L_TIMER_GetElapsed(&s_FastRenderStartTime);

    ERRORCODE eLayer = CH2_OK;
    bool bReadFeature = true;
    if (!bContinue) {
        // Done for a fresh sketch only: a resumed call relies on getting the same map context with
        // these layers still on.
        for (UCHAR code : FAST_MAP_LAYERS)
            ch2_SetLayerOn(pMapContext, code);
        s_LayerContext = LAYERCONTEXT2{};
        s_FeatureContext = FEATURECONTEXT2{};
        s_VectorContext = VECTORCONTEXT2{};
        eLayer = ch2_GetLayer(pMapContext, &s_LayerContext, 1);
    } else if (s_LayerContext.usCurrentState == LAYERSTATE_ENDOF_LAYER2 ||
               s_LayerContext.usCurrentState == LAYERSTATE_NONESPECIFIED2) {
        // The last call did not stop inside a layer, so a layer has to be fetched before features
        // can be read.
        eLayer = ch2_GetLayer(pMapContext, &s_LayerContext, 1);
    } else {
        // At the end of a record, or with a layer just chosen, the next feature must be read. In
        // any other state the stop came in the middle of a feature; reading a new one would lose
        // the rest of its line.
        bReadFeature = s_LayerContext.usCurrentState == LAYERSTATE_ENDOF_RECORD2 ||
                       s_LayerContext.usCurrentState == LAYERSTATE_LAYERSPECIFIED2;
    }

    const S32 nVideo = pMapContext->sVideoSize.iWidth > pMapContext->sVideoSize.iHeight
                           ? pMapContext->sVideoSize.iWidth
                           : pMapContext->sVideoSize.iHeight;
    // The pen state is new in each call, even a resumed one. The first block of a resumed line
    // repeats its last point, and as bStarted is false that point starts the line again without a
    // gap.
    SKETCH s{pNVI, nVideo + 16, {}, false, false};
    MAPDATA2 buffer;
    while (eLayer == CH2_OK) {
        const UCHAR code = s_LayerContext.sLayerInformation.ucLayerCode;
        if (ch2_IsLayerOn(pMapContext, code)) {
            gr_SetColor(&pNVI->GrContext, FAST_MAP_COLOUR);
            const UCHAR type = ch2_GetLayerTypeFromLayerCode(code);
            // Counted per layer and only for vector blocks, so the first stop check in a layer
            // comes after its 64th block.
            U32 nBlocks = 0;
            ERRORCODE eFeature = bReadFeature ? ch2_GetFeature(pMapContext, &s_LayerContext, &s_FeatureContext,
                                                               FEATURES_IN_VIEW)
                                              : CH2_OK;
            while (s_LayerContext.usCurrentState != LAYERSTATE_ENDOF_LAYER2) {
                if (CH2_IsHardError(eFeature))
                    return eFeature;
                if (type == 0) {
                    const POINT p = ptSketchPixel(pNVI, s_FeatureContext.sFeatureRecordInfo.lxViewCoordinates,
                                                  s_FeatureContext.sFeatureRecordInfo.lyViewCoordinates);
                    gr_SetPixel(&pNVI->GrContext, p.x, p.y);
                } else if (type == 1 || type == 2) {
                    do {
                        // A buffer that goes on a full one starts with its
                        // last point; any other starts an element.
                        const bool bGoesOn = s_LayerContext.usCurrentState == LAYERSTATE_BUFFER_FULL2;
                        // bGoesOn is taken before this call because the call updates
                        // usCurrentState, which the loop condition then reads.
                        const ERRORCODE eVector =
                            ch2_GetVector(pMapContext, &s_LayerContext, &s_FeatureContext, &s_VectorContext, &buffer);
                        if (CH2_IsHardError(eVector))
                            return eVector;
                        if (!bGoesOn)
                            s.bStarted = false;
                        // A hidden block draws nothing and forgets the previous point, so that no
                        // line bridges the gap. In a block that goes on, k starts at 2 to pass
                        // over the repeated x, y pair; k + 1 < iCount leaves out an incomplete
                        // last pair.
                        if (!s_VectorContext.bIsHiddenLine)
                            for (SINT k = bGoesOn && s.bStarted ? 2 : 0; k + 1 < buffer.iCount; k += 2)
                                vSketchPoint(s, ptSketchPixel(pNVI, buffer.iBuf[k], buffer.iBuf[k + 1]));
                        else
                            s.bStarted = false;
                        if (++nBlocks % CHART_FAST_MAP_CHECK_BLOCKS == 0 && bFastMapMustStop())
                            return CHART_RENDER_STOPPED;
                    } while (s_LayerContext.usCurrentState != LAYERSTATE_ENDOF_RECORD2 &&
                             s_LayerContext.usCurrentState != LAYERSTATE_ENDOF_LAYER2);
                }
                eFeature = ch2_GetFeature(pMapContext, &s_LayerContext, &s_FeatureContext, FEATURES_IN_VIEW);
            }
        }
        eLayer = ch2_GetLayer(pMapContext, &s_LayerContext, 0);
        // Only the first layer of a resumed call can begin in the middle of a feature.
        bReadFeature = true;
    }
    // A code that is neither CH2_OK nor a hard error ends the walk and counts as a finished
    // sketch.
    return CH2_IsHardError(eLayer) ? eLayer : CH2_OK;
}

// ---- Map borders ----

void T_CHART_vRenderMapBorders(NAV_VIEW_INFO* pNVI)
{
    // "SCMB" chooses the maps: 0 or unset draws none, 1 only those on a removable device, other
    // values all that pass the source filter.
    U32 u32Borders = 0;
    if (pNVI == nullptr || U_CHART_GENERIC_bIsChartCardOpen() ||
        !H_DATABASE_bFetchU32(FCID("SCMB"), &u32Borders, nullptr, nullptr) || u32Borders == 0)
        return;
    U32 u32Source = CHART_SELECT_AUTO;
    if (!H_DATABASE_bFetchU32(FCID("SCSL"), &u32Source, nullptr, nullptr))
        u32Source = CHART_SELECT_AUTO;
    const S32 L = nHalfSquare(pNVI);
    if (L <= 0)
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetColor(gc, BORDER_COLOUR);
    gr_SetPatternType(gc, NAV_PATTERN_SET);
    gr_SetPatternIndex(gc, 0);
    gr_ResetPattern(gc);
    gr_SetPatternStatus(gc, TRUE);
    const POINT c = pNVI->ptOffsetCenterMM;
    for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
        MAPDIRECTORY2* d = nullptr;
        const S32 id = T_CHART_s32EntryChartId(i);
        if (U_CHART_CACHE_eGetChartFileType(id) != CHART_FILETYPE_NV2 || !T_CHART_bGetMapDirectory(&d, i) ||
            !bPassesSourceFilter(id, u32Source))
            continue;
        for (S32 j = 0; j < d->iNumOfMaps; ++j) {
            const MAPHEADER2& h = d->sMapHeader[j];
            if (u32Borders == 1 && !T_CHART_bChartDeviceIsRemovable(h.iChartDeviceId))
                continue;
            // Restarted for each map, so that the pattern begins at its top left corner and runs
            // on around the four edges.
            gr_ResetPattern(gc);
            // Both sides are wrapped separately, each as a 64-bit difference, since two 32-bit
            // positions can lie further apart than 32 bits hold.
            const S32 left = T_CHART_nWrapX((S64)h.slLeftInMercatorMeters - c.x);
            const S32 right = T_CHART_nWrapX((S64)h.slRightInMercatorMeters - c.x);
            const S64 top64 = (S64)h.slTopInMercatorMeters - c.y;
            const S64 bottom64 = (S64)h.slBottomInMercatorMeters - c.y;
            // The north-south direction does not wrap, so it is limited instead. The bound equals
            // the largest L that nHalfSquare returns, so a limited edge never moves into the
            // square's interior.
            const S32 top = (S32)(top64 > 0x3FFFFFFF ? 0x3FFFFFFF : top64 < -0x3FFFFFFF ? -0x3FFFFFFF : top64);
            const S32 bottom =
                (S32)(bottom64 > 0x3FFFFFFF ? 0x3FFFFFFF : bottom64 < -0x3FFFFFFF ? -0x3FFFFFFF : bottom64);
            vDrawEdge(pNVI, {left, top}, {right, top}, L);
            vDrawEdge(pNVI, {right, top}, {right, bottom}, L);
            vDrawEdge(pNVI, {right, bottom}, {left, bottom}, L);
            vDrawEdge(pNVI, {left, bottom}, {left, top}, L);
        }
    }
    // The pattern is switched off again so that later lines in this context come out solid; the
    // colour stays changed.
    gr_SetPatternStatus(gc, FALSE);
}

// ---- Grid ----

double T_CHART_dGridSpacing(S32 nChartScale, BOOLEAN bHasCartography)
{
    // The 2D view, the pop-up and the perspective view draw the grid below
    // scale 8 too: they take the closest scale's spacing.
    S32 i = nChartScale - CHART_GRID_FIRST_SCALE;
    // Scale 5 gives -3 and takes entry 0, scale 30 gives 22 and takes entry 17.
    i = i < 0 ? 0 : i >= CHART_GRID_SCALES ? CHART_GRID_SCALES - 1 : i;
    return bHasCartography ? dLatLonLineSpacingCartography[i] : dLatLonLineSpacing[i];
}

U32 T_CHART_u32ToMapDatum(POSITION* pPosition)
{
    POSITION& c = *pPosition;
    U32 u32Datum = 0;
    if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr)) {
        double lat = c.lat, lon = c.lon;
        // The results go to locals first, so a failed conversion leaves the position whole. The
        // datum number is returned even then, and callers pass it on to T_CHART_bRenderLatLonPair,
        // which converts back to WGS 84.
        if (WGS84_2_Datum(c.lat, c.lon, &lat, &lon, (DATUM_PLANE)u32Datum)) {
            c.lat = lat;
            c.lon = lon;
        }
    } else {
        u32Datum = 0;
    }
    return u32Datum;
}

U32 T_CHART_u32GridLineColour(double v)
{
    // fmod keeps the sign of its argument, so southern and western values are made positive first.
    v = std::fabs(v);
    const double deg = std::fmod(v, 1.0);
    // Both ends of the remainder are tested because repeated adding can give 12.9999999 for 13.
    // Degrees come before minutes, since a whole degree is a whole minute too: 12.5 gives 17, and
    // 12.5 plus 15 seconds gives 18.
    if (deg < HALF_SECOND || deg > 1.0 - HALF_SECOND)
        return GRID_DEGREE;
    const double min = std::fmod(v, 1.0 / 60);
    if (min < HALF_SECOND || min > 1.0 / 60 - HALF_SECOND)
        return GRID_MINUTE;
    return GRID_OTHER;
}

BOOLEAN T_CHART_bRenderLatLonPair(NAV_VIEW_INFO* pNVI, POSITION posStep, S32 nLimitsMM, U32 Datum)
{
    POSITION w{};
    // A failed conversion reports FALSE just as a pair outside the square does, and so ends the
    // caller's walk.
    if (!Datum_2_WGS84((DATUM_PLANE)Datum, posStep.lat, posStep.lon, &w.lat, &w.lon))
        return FALSE;
    POINT pt;
    if (CH2_IsHardError(nv_DegrToMeter(&w, &pt)))
        return FALSE;
    const S32 L = nLimitsMM;
    GR_CONTEXT* gc = &pNVI->GrContext;
    bool bDrawn = false;
    const S64 dy = (S64)pt.y - pNVI->ptCenterMM.y;
    if (dy >= -L && dy <= L) {
        // The colour follows the value in the map datum, not the converted one, so that its round
        // degrees and minutes stand out.
        gr_SetColor(gc, T_CHART_u32GridLineColour(posStep.lat));
        vDrawOffsetLine(pNVI, {L, (S32)dy}, {-L, (S32)dy});
        bDrawn = true;
    }
    const S32 dx = T_CHART_nWrapX((S64)pt.x - pNVI->ptCenterMM.x);
    if (dx >= -L && dx <= L) {
        gr_SetColor(gc, T_CHART_u32GridLineColour(posStep.lon));
        vDrawOffsetLine(pNVI, {dx, L}, {dx, -L});
        bDrawn = true;
    }
    // One line inside is enough for TRUE. The walk therefore goes on until both the parallel and
    // the meridian have left the square.
    return bDrawn ? TRUE : FALSE;
}

void T_CHART_vRenderLatLonLines(NAV_VIEW_INFO* pNVI, BOOLEAN bHasCartography)
{
    if (pNVI == nullptr)
        return;
    const S32 L = nHalfSquare(pNVI);
    POSITION c{};
    if (L <= 0 || CH2_IsHardError(nv_MeterToDegr(&pNVI->ptCenterMM, &c)) || U_CHART_GENERIC_bIsPOSMode())
        return;
    const double s = T_CHART_dGridSpacing(pNVI->nChartScale, bHasCartography);
    const U32 u32Datum = T_CHART_u32ToMapDatum(&c);
    // fmod rounds towards zero: with a step of 0.5, 33.7 starts at 33.5 and -33.7 at -33.5. Either
    // way the start lies less than one step from the centre.
    const double lat0 = c.lat - std::fmod(c.lat, s);
    double lon0 = c.lon - std::fmod(c.lon, s);
    if (lon0 < -180.0)
        lon0 += 360.0;

    double lat = lat0, lon = lon0;
    // Latitude and longitude advance together, one parallel and one meridian a step. Meridians can
    // still be in the square after the parallels have left it, or the other way round.
    while (true) {
        if (lon > 180.0)
            lon -= 360.0;
        if (!T_CHART_bRenderLatLonPair(pNVI, POSITION{lat, lon}, L, u32Datum))
            break;
        lat += s;
        lon += s;
    }
    // The second walk starts one step back, because the first has already drawn the pair at lat0,
    // lon0.
    lat = lat0 - s;
    lon = lon0 - s;
    while (true) {
        if (lon < -180.0)
            lon += 360.0;
        if (!T_CHART_bRenderLatLonPair(pNVI, POSITION{lat, lon}, L, u32Datum))
            break;
        lat -= s;
        lon -= s;
    }
}

// ---- Port symbols ----

ERRORCODE T_CHART_eRenderBluePageInfo(NAV_VIEW_INFO* pNVI)
{
    // From scale 19 on, no row of SITE_SYMBOLS is shown, so the tables are not read at all. The
    // last test guards the division below.
    if (pNVI == nullptr || pNVI->nChartScale > 18 || pNVI->nPixelsPerMMM <= 0)
        return CH2_OK;
    // At this distance the offset is 1024 pixels at whatever scale, and offset times nPixelsPerMMM
    // stays within 2^30.
    const S64 limit = ((S64)1 << 30) / pNVI->nPixelsPerMMM;
    const POINT c = pNVI->ptOffsetCenterMM;
    GR_CONTEXT* gc = &pNVI->GrContext;
    const SINT savedFlag = gc->transpflag;
    const GL_COLOUR savedColour = gc->bmpattrib.transpcolour;
    gr_SetTranspAttr(gc, 1, SITE_SYMBOL_BACKGROUND);
    // The sites of both tables of each chart: inside it and its separate
    // port-services file. The reads have their own recovery point, so that
    // the caller's stays armed.
    const bool bRead = T_CHART_bPortReads([&] {
        for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
            for (const BPTABLE* pTable : {T_CHART_pBluePagesTable(i), T_CHART_pBluePagesTable2(i)}) {
                // Filters of a copy: other tasks search the same tables.
                if (pTable == nullptr)
                    continue;
                BPTABLE copy = *pTable;
                BPTABLE* const t = &copy;
                SINT nSites = 0;
                if (bp_SetSiteFilters(t, GENERIC_SITE, ALL_SITES, nullptr) != BP_OK ||
                    bp_GetPortsNumber(t, &nSites) != BP_OK)
                    continue;
                // Sites are numbered from 1, and the last number is nSites itself.
                for (SINT j = 1; j <= nSites; ++j) {
                    SITE_QUALIFIER q = VOID_QUALIFIER;
                    if (bp_GetSiteQualifier(t, j, &q) != BP_OK)
                        continue;
                    const SITE_SYMBOL* sym = nullptr;
                    for (const SITE_SYMBOL& k : SITE_SYMBOLS)
                        if (k.qualifier == q)
                            sym = &k;
                    // Kind and scale are tested before the coordinates are read, which spares a
                    // read for each site that would not show.
                    if (sym == nullptr || pNVI->nChartScale >= sym->nBelowScale)
                        continue;
                    POINT at{};
                    if (bp_GetPortCoord(t, j, &at) != BP_OK)
                        continue;
                    const S64 dx = T_CHART_nWrapX((S64)at.x - c.x);
                    const S64 dy = (S64)at.y - c.y;
                    if (dx <= -limit || dx >= limit || dy <= -limit || dy >= limit)
                        continue;
                    POINT p{(S32)dx, (S32)dy};
                    U_NAV_vConvertMMToPixel(&p, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
                    // A port at pixel (200, 150) puts the pen at (187, 137), as its pivot is 13.
                    gr_SetAbsPenPos(gc, p.x - sym->nPivot, p.y - sym->nPivot);
                    gr_PrintBitmapWithType(gc, sym->bitmap, 0);
                }
            }
        }
    });
    // Put back whether or not the reads succeeded, as later symbols in this context need the
    // transparent value it held before.
    gr_SetTranspAttr(gc, savedFlag, savedColour);
    return bRead ? CH2_OK : CHART_RENDER_STOPPED;
}
