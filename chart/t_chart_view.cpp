// View choice and the set-up of the chosen map (see the header).
#include "chart/t_chart_view.h"

#include "chart/t_chart.h"
#include "chart/t_chart_image.h"
#include "chart/u_chart_generic.h"
#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2mphdr.h"
#include "chart_sdk/engine/ch2mpviw.h"
#include "chart_sdk/engine/ch2mpzom.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include <string>
#include <vector>
#include "store/h_database.h"

#include <cstring>

namespace {

// Mercator-metre extent of the range of 512 pixels at scale 0, in
// nautical miles per metre of field and zoom.
constexpr double RANGE_PER_FIELD = 0.00026993904776301513;

// The best map found so far of one kind, named by its chart entry and its index in that chart's
// directory. nBase is 0 or below for covering maps: the distance between best and requested scale,
// negated.
struct CANDIDATE {
    bool bSet = false;
    S32 nChart = 0;
    S32 nMap = 0;
    S32 nScale = 0; // best scale V
    bool bRemovable = false;
    S32 nBase = 0; // base suitability
};

// One world is added or removed at most, which is enough for the difference of two coordinates
// that each lie within half a world of 0. 20038400 becomes -20038200; exactly half a world stays
// as it is.
S64 s64Wrap(S64 v)
{
    if (v > CHART_MERCATOR_HALF_WORLD)
        v -= CHART_MERCATOR_WORLD;
    else if (v < -CHART_MERCATOR_HALF_WORLD)
        v += CHART_MERCATOR_WORLD;
    return v;
}

// A margin in metres: the pane's extent in pixels, at the map's native
// scale shifted to the requested one, over the map's metres per pixel.
S64 s64Margin(S64 extentMM, S32 nBorder, S32 nShift, S32 nResolution)
{
    // A map without a resolution asks for no margin, which also keeps the division below from
    // dividing by zero.
    if (nResolution <= 0)
        return 0;
    // The limit of 40 keeps the shift count below the 64 bits of the value. A border of 100 pixels
    // at shift 1 is 200 map pixels; on a map 40000 m wide with 2000 pixels that gives 4000 m.
    const S64 pixels = nShift >= 0 ? (S64)nBorder << (nShift > 40 ? 40 : nShift) : (S64)nBorder >> (-nShift > 40 ? 40 : -nShift);
    return extentMM * pixels / nResolution;
}

bool bHoldsCentre(const MAPHEADER2& h, const POINT& c)
{
    if (c.y < h.slBottomInMercatorMeters || c.y > h.slTopInMercatorMeters)
        return false;
    // A left edge greater than the right one means that the map crosses the 180 degree meridian;
    // the centre then has to lie beyond either edge, not between them. Points on an edge count as
    // inside.
    if (h.slLeftInMercatorMeters <= h.slRightInMercatorMeters)
        return c.x >= h.slLeftInMercatorMeters && c.x <= h.slRightInMercatorMeters;
    return c.x >= h.slLeftInMercatorMeters || c.x <= h.slRightInMercatorMeters;
}

bool bCovers(const MAPHEADER2& h, const POINT& c, S32 nChartScale, S32 V)
{
    // The same sum that T_CHART_eSetUpMapView passes to ch2_CalcMapZoom, so both must change
    // together. Requested scale 12, best scale 10 and iMaxOvz 2 give 4: one view pixel spans 16
    // map pixels.
    const S32 shift = nChartScale - V + h.sEnvLim.iMaxOvz;
    S64 width = (S64)h.slRightInMercatorMeters - h.slLeftInMercatorMeters;
    if (width < 0)
        width += CHART_MERCATOR_WORLD;
    const S64 height = (S64)h.slTopInMercatorMeters - h.slBottomInMercatorMeters;
    const S64 marginRight = s64Margin(width, T_CHART_nBorderPixelsRight(), shift, h.slResolutionX);
    const S64 marginLeft = s64Margin(width, T_CHART_nBorderPixelsLeft(), shift, h.slResolutionX);
    const S64 marginTop = s64Margin(height, T_CHART_nBorderPixelsTop(), shift, h.slResolutionY);
    const S64 marginBottom = s64Margin(height, T_CHART_nBorderPixelsBottom(), shift, h.slResolutionY);
    // The distances in x are wrapped because centre and edge may lie on different sides of the 180
    // degree meridian. Those in y need no wrap.
    const S64 dRight = s64Wrap((S64)h.slRightInMercatorMeters - c.x);
    const S64 dLeft = s64Wrap((S64)c.x - h.slLeftInMercatorMeters);
    const S64 dTop = (S64)h.slTopInMercatorMeters - c.y;
    const S64 dBottom = (S64)c.y - h.slBottomInMercatorMeters;
    return dRight >= marginRight && dLeft >= marginLeft && dTop >= marginTop && dBottom >= marginBottom;
}

S32 nClampOrigin(S32 centre, S32 size, S32 resolution, S32 maxOvz)
{
    S32 o = centre - size / 2;
    // The upper limit is applied first and 0 last, so a map smaller than the view starts at 0
    // instead of at a negative origin.
    if (o > resolution - size)
        o = resolution - size;
    if (o < 0)
        o = 0;
    const S32 s = maxOvz < 0 ? 0 : maxOvz > 30 ? 30 : maxOvz;
    // Rounds down to a multiple of 2^s; the origin is not negative by now, so the unsigned shift
    // keeps its value. Centre 1001 and size 512 give 745, which becomes 744 for maxOvz 2.
    return (S32)(((U32)o >> s) << s);
}

} // namespace

S32 T_CHART_nWrapX(S64 x) { return (S32)s64Wrap(x); }

// Reads the view's lower-left corner in metres and iScaling, so zoom and corner must be set before
// the call.
void T_CHART_vConvertMMtoRelPixel(const MAPCONTEXT2* pMapContext, const POINT* pptMM, POINT* pptRel)
{
    const MAPHEADER2& h = pMapContext->sMapHeader;
    const MAPVIEW2& v = pMapContext->sMapView;
    S64 dx = (S64)pptMM->x - v.sLeftBottomInMM.x;
    // A point beyond the 180 degree meridian still gets a small positive distance: from 20038000
    // to -20038000 it is 600 m. For the same reason a point just left of the view comes out far to
    // the right, not negative.
    if (dx < 0)
        dx += CHART_MERCATOR_WORLD;
    S64 width = (S64)h.slRightInMercatorMeters - h.slLeftInMercatorMeters;
    if (width < 0)
        width += CHART_MERCATOR_WORLD;
    const S64 dy = (S64)pptMM->y - v.sLeftBottomInMM.y;
    const S64 height = (S64)h.slTopInMercatorMeters - h.slBottomInMercatorMeters;
    S64 x = width != 0 ? dx * h.slResolutionX / width : 0;
    S64 y = height != 0 ? dy * h.slResolutionY / height : 0;
    const S32 s = pMapContext->sMapZoom.iScaling;
    if (s > 0 && s < 62) {
        // Half a step is added before the shift so that the result is rounded, not cut: 6 map
        // pixels at s = 2 give (6 + 2) >> 2 = 2.
        x = (x + ((S64)1 << (s - 1))) >> s;
        y = (y + ((S64)1 << (s - 1))) >> s;
    }
    pptRel->x = (S32)x;
    pptRel->y = (S32)y;
}

void T_CHART_vInitializeMapContext(MAPCONTEXT2* pMapContext, S32 nSizeX, S32 nSizeY)
{
    ch2_ClearMapHeader(pMapContext);
    ch2_ClearMapZoom(pMapContext);
    pMapContext->sMapView = MAPVIEW2{};
    pMapContext->sChartView = CHARTVIEW2{};
    ch2_SetAllLayersOff(pMapContext);
    // T_CHART_eSetUpMapView takes the pane's size from here when it works out the zoom.
    pMapContext->sVideoSize = {nSizeX, nSizeY};
}

// Walks every map of the loaded charts once, keeps up to three candidates and sets up the winner.
// On CHART_NO_MAP the outputs are left untouched.
ERRORCODE T_CHART_eChooseView(CHART_FILETYPE eChartFileType, S32 nChartScale, const POINT* pptCenterMM,
                              MAPCONTEXT2* pMapContext, POINT* pptCenterRel, S32 nAllowedOverzoomLevels,
                              S32* pnSuitability, BOOLEAN* pbCovered)
{
    U32 u32Source = CHART_SELECT_AUTO;
    if (!H_DATABASE_bFetchU32(FCID("SCSL"), &u32Source, nullptr, nullptr))
        u32Source = CHART_SELECT_AUTO;
    const S32 nCharts = T_CHART_s32NumCharts();
    if (nCharts <= 0 || pptCenterMM == nullptr || pMapContext == nullptr)
        return CHART_NO_MAP;
    const POINT c = *pptCenterMM;
    // The user's choice of source counts for NV2 charts only, and only while no chart card is
    // open.
    const bool bFilter = eChartFileType == CHART_FILETYPE_NV2 && !U_CHART_GENERIC_bIsChartCardOpen();

    CANDIDATE lower, higher, notCovered;
    for (S32 i = 0; i < nCharts; ++i) {
        MAPDIRECTORY2* d = nullptr;
        const S32 id = T_CHART_s32EntryChartId(i);
        if (!T_CHART_bGetMapDirectory(&d, i) || T_CHART_s32BestChartScale(i, 0) < 0 ||
            U_CHART_CACHE_eGetChartFileType(id) != eChartFileType)
            continue;
        if (bFilter) {
            // With the automatic choice both detail cards are passed over; otherwise only the
            // chosen source remains.
            const CHART_SELECT_FILE_TYPE t = T_CHART_eChartSelectFileType(id);
            if (u32Source == CHART_SELECT_AUTO
                    ? (t == CHART_SELECT_BOTTOMDETAILCARD || t == CHART_SELECT_TOPDETAILCARD)
                    : t != (CHART_SELECT_FILE_TYPE)u32Source)
                continue;
        }
        for (S32 j = 0; j < d->iNumOfMaps; ++j) {
            const MAPHEADER2& h = d->sMapHeader[j];
            const S32 V = T_CHART_s32BestChartScale(i, j);
            // For a requested scale of 10 and 6 allowed levels, maps up to best scale 16 stay in.
            if (V - nAllowedOverzoomLevels > nChartScale)
                continue;
            // Only a scale strictly between the candidates found so far can improve on them: with
            // lower at 8 and higher at 12, just 9 to 11 are looked at further.
            if ((lower.bSet && V <= lower.nScale) || (higher.bSet && V >= higher.nScale))
                continue;
            if (!bHoldsCentre(h, c))
                continue;
            const bool bRemovable = T_CHART_bChartDeviceIsRemovable(h.iChartDeviceId) != FALSE;
            const CANDIDATE cand{true, i, j, V, bRemovable, 0};
            if (bCovers(h, c, nChartScale, V)) {
                if (V > nChartScale) {
                    // The skip above has already dropped scales that are no closer, so the card
                    // decides here: a map from a removable card does not give way to a built-in
                    // one.
                    if (!(higher.bSet && (higher.nScale <= V || (higher.bRemovable && !bRemovable)))) {
                        higher = cand;
                        higher.nBase = nChartScale - V;
                    }
                } else if (!(lower.bSet && (lower.nScale >= V || (lower.bRemovable && !bRemovable)))) {
                    lower = cand;
                    lower.nBase = V - nChartScale;
                }
            } else if (!notCovered.bSet || V > notCovered.nScale) {
                // Among maps that only hold the centre the greatest best scale wins, whatever
                // device it is on.
                notCovered = cand;
                notCovered.nBase = V - 25;
            }
        }
    }

    CANDIDATE chosen;
    S32 nSuitability = 0;
    BOOLEAN bCovered = TRUE;
    // The offsets rank the kinds. For a requested scale of 10, a built-in lower map at 8 scores -2
    // - 25 = -27, a removable higher one at 13 scores -3 - 50 = -53, and an uncovered one at 8
    // scores -17 - 100 = -117.
    if (lower.bSet) {
        chosen = lower;
        nSuitability = lower.nBase - (lower.bRemovable ? 0 : 25);
    } else if (higher.bSet) {
        chosen = higher;
        nSuitability = higher.nBase - 50 - (higher.bRemovable ? 0 : 25);
    } else if (notCovered.bSet) {
        chosen = notCovered;
        nSuitability = notCovered.nBase - 100;
        bCovered = FALSE;
    } else {
        return CHART_NO_MAP;
    }
    // Written before the set-up, so both values are filled in even if the set-up then fails.
    if (pnSuitability != nullptr)
        *pnSuitability = nSuitability;
    if (pbCovered != nullptr)
        *pbCovered = bCovered;

    MAPDIRECTORY2* d = nullptr;
    T_CHART_bGetMapDirectory(&d, chosen.nChart);
    return T_CHART_eSetUpMapView(pMapContext, &d->sMapHeader[chosen.nMap], chosen.nScale, nChartScale, &c,
                                 pptCenterRel);
}

ERRORCODE T_CHART_eSetUpMapView(MAPCONTEXT2* pMapContext, const MAPHEADER2* pHeader, S32 nBestScale,
                                S32 nChartScale, const POINT* pptCenterMM, POINT* pptCenterRel)
{
    const MAPHEADER2& h = *pHeader;
    const POINT c = *pptCenterMM;
    const S32 ovz = h.sEnvLim.iMaxOvz;
    // The header goes in first: the zoom and the metre-to-pixel conversions below work on this
    // context.
    ch2_SetMapHeader(pMapContext, &h);
    pMapContext->sRecordContext.sChartContext.ChartId = h.iChartDeviceId;
    ERRORCODE e = ch2_CalcMapZoom(pMapContext, nChartScale + ovz - nBestScale, pMapContext->sVideoSize.iWidth,
                                  pMapContext->sVideoSize.iHeight);
    if (CH2_IsHardError(e))
        return e;
    POINT centrePixel;
    e = ch2_MeterToPixel(pMapContext, &c, &centrePixel);
    if (CH2_IsHardError(e))
        return e;

    const MAPZOOM2& z = pMapContext->sMapZoom;
    // Near a map edge the origin is held inside the map, so the centre need not end up in the
    // middle of the pane.
    const S32 x0 = nClampOrigin(centrePixel.x, z.slGCSizeX, h.slResolutionX, ovz);
    const S32 y0 = nClampOrigin(centrePixel.y, z.slGCSizeY, h.slResolutionY, ovz);
    MAPVIEW2& v = pMapContext->sMapView;
    v.sPointScreenOrg = v.sPointLeftBottom = {x0, y0};
    v.sPointRightTop = {x0 + z.slGCSizeX, y0 + z.slGCSizeY};
    v.sPointMiddle = {(2 * x0 + z.slGCSizeX) / 2, (2 * y0 + z.slGCSizeY) / 2};
    v.fRange = (double)(float)(h.fMinField * z.fEle * RANGE_PER_FIELD);
    // The corner in metres must be known before T_CHART_vConvertMMtoRelPixel below, which measures
    // from it.
    if (!CH2_IsHardError(ch2_PixelToMeter(pMapContext, &v.sPointLeftBottom, &v.sLeftBottomInMM)))
        ch2_PixelToMeter(pMapContext, &v.sPointRightTop, &v.sRightTopInMM);

    POINT rel;
    T_CHART_vConvertMMtoRelPixel(pMapContext, &c, &rel);
    if (pptCenterRel != nullptr)
        *pptCenterRel = rel;
    ch2_CalcChartView(pMapContext);
    e = ch2_CountLayers(pMapContext);
    // Only a hard error is passed on; any milder result of the layer count becomes CH2_OK.
    return CH2_IsHardError(e) ? e : CH2_OK;
}
