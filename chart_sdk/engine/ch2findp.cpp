// Point search: point features by their distance from the search point,
// in nautical miles on the chart's Mercator plane.
#include "chart_sdk/engine/ch2calc.h"
#include "chart_sdk/engine/ch2find.h"

namespace {

// Ranks point features by distance from the search position. ch2_SearchPoints prepares the result
// list and starts the walk; FINDP_eVisit measures each feature it is given and offers those in
// range to the list. It needs no screen point, as both positions are already chart coordinates.
struct PointSearch {
    SEARCHCONTEXT2* s;
    SINT first;
};

ERRORCODE FINDP_eVisit(void* pCtx, MAPCONTEXT2* psMap, LAYERCONTEXT2*, FEATURECONTEXT2* psFeature, BOOL*)
{
    PointSearch* ps = (PointSearch*)pCtx;
    const SEARCHCRITERIA2* crit = &ps->s->sCriteria;
    const FEATUREINFO2* i = &psFeature->sFeatureRecordInfo;
    const POINT a = {i->lLongitudeCoordinates, i->lLatitudeCoordinates};
    const POINT b = {crit->lLongitudeCoordinates, crit->lLatitudeCoordinates};
    double d = 0.0;
    const ERRORCODE e = ch2_LinearDistance(psMap, &a, &b, TRUE, &d);
    if (CH2_IsHardError(e))
        return e;
    // A maximum of 0 means no limit, and the limit itself is in range: with 2.0, a distance of 2.0
    // is kept.
    if (crit->fMaxDistance == 0.0 || d <= crit->fMaxDistance)
        ch2_AddNewNearest(ps->s, ps->first, d, psFeature);
    return CH2_OK;
}

} // namespace

ERRORCODE ch2_SearchPoints(MAPCONTEXT2* psMap, SINT iLayerCode, SEARCHCONTEXT2* psSearch, SINT bFirst,
                           SINT iViewFilter, SINT bAllLayers)
{
    ch2_InitNearest(psSearch, bFirst);
    PointSearch ps = {psSearch, bFirst};
    // The 0 is the point layer type, as 1 and 2 are for the line and area searches.
    return ch2find_detail::FIND_eWalk(psMap, 0, iLayerCode, psSearch, iViewFilter, bAllLayers, FINDP_eVisit, &ps);
}
