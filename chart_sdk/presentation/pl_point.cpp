// Point layers (see the header). Symbols of the other point layers are not
// drawn by this module.
#include "chart_sdk/presentation/pl_point.h"

#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "chart_sdk/presentation/pl_rot.h"
#include "chart_sdk/presentation/spotsdg.h"

namespace {

ERRORCODE PT_eSoundings(PLTK_WINDOWINFO* w, const PLT_CONSTDBASE* c, MAPCONTEXT2* m, LAYERCONTEXT2* l)
{
    static thread_local FEATURECONTEXT2 f;
    GR_CONTEXT* gc = w->ptrGC;
    const WL_COLOR ink = c->DispMode == PL_DISPMODE_NIGHT ? 15 : 0;
    const SINT chartUnit = sdg_ChartUnitIndex(l->ucUnitOfMeasure);
    const SINT displayUnit = sdg_DisplayUnitIndex(c->DepthUnit);
    const SINT filter = pl_FeatureFilter(m);
    for (;;) {
        ERRORCODE e = ch2_GetFeature(m, l, &f, filter);
        if (e == CH2_NO_MORE_FEATURES)
            return PL_OK;
        if (CH2_IsHardError(e))
            return e;
        if (e != CH2_OK)
            continue;
        BOOL show = TRUE;
        if (c->ChartDetail == PL_DETAILED) {
            show = w->pltGroupOn[0];
        } else {
            e = pl_ProcessUserChartDetail(m, &f, PL_SOUNDINGS_LAYER, c->ChartDetail, w, &show);
            if (CH2_IsHardError(e))
                return e;
        }
        if (show) {
            POINT at = {f.sFeatureRecordInfo.lxViewCoordinates, f.sFeatureRecordInfo.lyViewCoordinates};
            e = plr_RotatePointOnChartArea(w, &at, TRUE, &at);
            if (e != PL_OK)
                return e;
            SINT whole = 0, tenths = 0;
            UCHAR flags = 0;
            (void)ConvertSpotSoundings(f.sFeatureRecordInfo.fValue, chartUnit, displayUnit, &whole, &tenths, &flags);
            (void)gr_SetColor(gc, ink);
            (void)gr_SetGMode(gc, GR_MODE_REPLACE);
            PrintSpotSoundings(w, at.x, at.y, (flags & SDG_DRYING) ? TRUE : FALSE, whole,
                               (flags & SDG_NO_TENTHS) ? -1 : tenths);
            (void)gr_SetColor(gc, 0);
            (void)gr_SetGMode(gc, GR_MODE_REPLACE);
        }
        if (pl_bCheckpoint(w))
            return PL_STOPPED;
    }
}

} // namespace

ERRORCODE pltr_DrawPointLayer(PLTK_WINDOWINFO* psWindow, const PLT_CONSTDBASE* psConst, MAPCONTEXT2* psMap,
                              LAYERCONTEXT2* psLayer, RESOURCECONTEXT2*)
{
    if (psLayer->sLayerInformation.ucLayerCode != PL_SOUNDINGS_LAYER)
        return PL_OK;
    return PT_eSoundings(psWindow, psConst, psMap, psLayer);
}
