// Line search: line features by their distance on the screen from the
// search point, to their points and (line mode 0) to the perpendicular foot
// on each segment.
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2vect.h"

#include <cmath>

namespace {

struct LineSearch {
    SEARCHCONTEXT2* s;
    SINT first;
    SINT mode;
    POINT p;
};

double FINDL_dDistance(double ax, double ay, double bx, double by)
{
    return std::hypot(ax - bx, ay - by);
}

// The foot of the perpendicular from p to the line through a and b, rounded
// to whole pixels; false when the segment has no length or the foot lies
// outside the segment's x or y range.
bool FINDL_bFoot(const POINT& p, SINT ax, SINT ay, SINT bx, SINT by, double* pfx, double* pfy)
{
    const double dx = (double)ax - bx;
    const double dy = (double)ay - by;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0)
        return false;
    const double t = (dx * ((double)bx - p.x) + dy * ((double)by - p.y)) / len2;
    const double fx = std::round(bx - t * dx);
    const double fy = std::round(by - t * dy);
    const bool inX = fx >= std::fmin(ax, bx) && fx <= std::fmax(ax, bx);
    const bool inY = fy >= std::fmin(ay, by) && fy <= std::fmax(ay, by);
    *pfx = fx;
    *pfy = fy;
    return inX && inY;
}

ERRORCODE FINDL_eVisit(void* pCtx, MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature, BOOL*)
{
    LineSearch* ls = (LineSearch*)pCtx;
    const FEATURECONTEXT2* f = psFeature;
    if (ls->mode == 0 && ch2_CheckPointAgainstRect(ls->p.x, ls->p.y, f->iLowerLeftLonInPixels,
                                                   f->iLowerLeftLatInPixels, f->iUpperRightLonInPixels,
                                                   f->iUpperRightLatInPixels) != 0)
        return CH2_OK;
    double u = -1.0;
    VECTORCONTEXT2 v{};
    MAPDATA2 buf;
    psLayer->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
    for (;;) {
        const ERRORCODE e = ch2_GetVector(psMap, psLayer, f, &v, &buf);
        if (CH2_IsHardError(e))
            return e;
        const SINT n = buf.iCount / 2;
        if (n > 1) {
            for (SINT k = 0; k < n; ++k) {
                const double d = FINDL_dDistance(buf.iBuf[2 * k], buf.iBuf[2 * k + 1], ls->p.x, ls->p.y);
                if (u < 0.0 || d < u)
                    u = d;
            }
            if (ls->mode == 0) {
                for (SINT k = 0; k + 1 < n; ++k) {
                    double fx = 0, fy = 0;
                    if (FINDL_bFoot(ls->p, buf.iBuf[2 * k], buf.iBuf[2 * k + 1], buf.iBuf[2 * k + 2],
                                    buf.iBuf[2 * k + 3], &fx, &fy))
                        u = std::fmin(u, FINDL_dDistance(fx, fy, ls->p.x, ls->p.y));
                }
            }
        }
        if (e == CH2_OK)
            break;
    }
    const double max = ls->s->sCriteria.fMaxDistance;
    if (u >= 0.0 && (max == 0.0 || u <= max))
        ch2_AddNewNearest(ls->s, ls->first, u, f);
    return CH2_OK;
}

} // namespace

ERRORCODE ch2_SearchLines(MAPCONTEXT2* psMap, SINT iLayerCode, SEARCHCONTEXT2* psSearch, SINT bFirst,
                          SINT iViewFilter, SINT bAllLayers, SINT iLineMode)
{
    ch2_InitNearest(psSearch, bFirst);
    LineSearch ls = {psSearch, bFirst, iLineMode == 0 ? 0 : 1, {0, 0}};
    const ERRORCODE e = ch2find_detail::FIND_eScreenPoint(psMap, &psSearch->sCriteria, &ls.p);
    if (CH2_IsHardError(e))
        return e;
    return ch2find_detail::FIND_eWalk(psMap, 1, iLayerCode, psSearch, iViewFilter, bAllLayers, FINDL_eVisit, &ls);
}
