// Area search: the areas that contain the search point on the screen (even
// and odd crossings, the first ring the outline and the others holes), or
// the first area by the distance to the nearest point of its box.
#include "chart_sdk/engine/ch2calc.h"
#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2vect.h"

namespace {

// Looks for areas at or near a search point. ch2_SearchAreas prepares the result list, turns the
// search position into a screen point and passes both, in an AreaSearch, to FIND_eWalk with
// FINDA_eVisit as the visitor. In mode 0 the visitor asks ch2_PointInsidePolygon and records a hit
// at distance 0; in mode 1 it records the first area it can measure and stops the walk.
struct AreaSearch {
    SEARCHCONTEXT2* s;
    SINT first;
    SINT mode;
    POINT p;
};

// Whether the edge a-b crosses the ray from p to the left.
bool FINDA_bCrosses(double px, double py, double ax, double ay, double bx, double by)
{
    // An end exactly at py counts as not less than py, so a ring passing through the ray at a
    // corner is counted once: with py 10, the edge from y 0 to 10 crosses and the edge from 10 to
    // 20 does not. Level edges also leave here, so the division below has no zero divisor.
    if ((ay < py) == (by < py))
        return false;
    return px > ax + (py - ay) * (bx - ax) / (by - ay);
}

ERRORCODE FINDA_eVisit(void* pCtx, MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature,
                       BOOL* pbStop)
{
    AreaSearch* as = (AreaSearch*)pCtx;
    const FEATURECONTEXT2* f = psFeature;
    if (as->mode == 0) {
        const SINT pt[2] = {as->p.x, as->p.y};
        double inside = -1.0;
        const ERRORCODE e = ch2_PointInsidePolygon(psMap, psLayer, psFeature, pt, &inside);
        if (CH2_IsHardError(e))
            return e;
        if (inside == 0.0)
            ch2_AddNewNearest(as->s, as->first, 0.0, f);
        return CH2_OK;
    }
    const SINT left = f->iLowerLeftLonInPixels;
    const SINT bottom = f->iLowerLeftLatInPixels;
    const SINT right = f->iUpperRightLonInPixels;
    const SINT top = f->iUpperRightLatInPixels;
    POINT q = as->p;
    // Beyond a corner of the box two of the tests below apply and q becomes that corner; inside
    // the box the code is 0 and q stays the search point.
    const SINT code = ch2_CheckPointAgainstRect(q.x, q.y, left, bottom, right, top);
    if (code & CH2_OUT_TOP)
        q.y = top;
    if (code & CH2_OUT_BOTTOM)
        q.y = bottom;
    if (code & CH2_OUT_RIGHT)
        q.x = right;
    if (code & CH2_OUT_LEFT)
        q.x = left;
    POINT grid;
    POINT metres;
    ERRORCODE e = ch2_AbsolutePixels(psMap, &q, &grid);
    if (CH2_IsHardError(e))
        return e;
    e = ch2_PixelToMeter(psMap, &grid, &metres);
    if (CH2_IsHardError(e))
        return e;
    const POINT crit = {as->s->sCriteria.lLongitudeCoordinates, as->s->sCriteria.lLatitudeCoordinates};
    double d = 0.0;
    e = ch2_LinearDistance(psMap, &metres, &crit, TRUE, &d);
    if (CH2_IsHardError(e))
        return e;
    ch2_AddNewNearest(as->s, as->first, d, f);
    *pbStop = TRUE;
    return CH2_OK;
}

} // namespace

ERRORCODE ch2_PointInsidePolygon(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature,
                                 const SINT* piPoint, double* pfResult)
{
    const double px = piPoint[0];
    const double py = piPoint[1];
    *pfResult = -1.0;
    VECTORCONTEXT2 v{};
    MAPDATA2 buf;
    // Must be set before the first ch2_GetVector, since the state left by an earlier feature would
    // otherwise still stand; the same field later tells when the last ring has been read.
    psLayer->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
    bool outline = true;
    for (;;) {
        // One ring: its buffers join at their shared points; the edge back
        // to the ring's start closes it (nothing when the ring is closed).
        bool odd = false;
        bool any = false;
        double fx = 0, fy = 0, lx = 0, ly = 0;
        ERRORCODE e;
        do {
            // A result that is neither CH2_OK nor a hard error means the ring goes on in another
            // buffer, so lx and ly carry the last point over. A shared point repeated there makes
            // an edge of no height, which never crosses.
            e = ch2_GetVector(psMap, psLayer, psFeature, &v, &buf);
            if (CH2_IsHardError(e))
                return e;
            for (SINT k = 0; k + 1 < buf.iCount; k += 2) {
                const double x = buf.iBuf[k];
                const double y = buf.iBuf[k + 1];
                if (!any) {
                    fx = x;
                    fy = y;
                    any = true;
                } else if (FINDA_bCrosses(px, py, lx, ly, x, y)) {
                    odd = !odd;
                }
                lx = x;
                ly = y;
            }
        } while (e != CH2_OK);
        if (any && FINDA_bCrosses(px, py, lx, ly, fx, fy))
            odd = !odd;
        // Outside the outline no hole can matter, so the rest is left unread and the -1 set at the
        // start stands. A ring without points ends here too.
        if (outline && !odd)
            return e;
        if (!outline && odd) {
            *pfResult = -1.0;
            return e;
        }
        outline = false;
        // Tested only after the ring's own crossings, so the last hole can still rule the point
        // out before 0 is reported.
        if (psLayer->usCurrentState == LAYERSTATE_ENDOF_RECORD2) {
            *pfResult = 0.0;
            return e;
        }
    }
}

ERRORCODE ch2_SearchAreas(MAPCONTEXT2* psMap, SINT iLayerCode, SEARCHCONTEXT2* psSearch, SINT bFirst,
                          SINT iViewFilter, SINT bAllLayers, SINT iAreaMode)
{
    ch2_InitNearest(psSearch, bFirst);
    // Only iAreaMode 1 selects the box distance; 2, for example, acts as 0.
    AreaSearch as = {psSearch, bFirst, iAreaMode == 1 ? 1 : 0, {0, 0}};
    const ERRORCODE e = ch2find_detail::FIND_eScreenPoint(psMap, &psSearch->sCriteria, &as.p);
    if (CH2_IsHardError(e))
        return e;
    return ch2find_detail::FIND_eWalk(psMap, 2, iLayerCode, psSearch, iViewFilter, bAllLayers, FINDA_eVisit, &as);
}
