// The map view and chart view (see the header). The centre comes from the
// caller, possibly from a position far off the map: sums are taken in 64
// bits and stored back modulo 32 bits, never overflowing.
#include "chart_sdk/engine/ch2mpviw.h"

#include "chart_sdk/engine/ch2calc.h"
#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2mpzom.h"
#include "chart_sdk/engine/ch2range.h"
#include "chart_sdk/geodesy/nv_distn.h"

namespace {

constexpr double VIEW_STEEP_SLOPE = 5729.577893; // tan(89.99 degrees)
// The middle x for a view whose left edge is east and right edge is west of Greenwich, one metre
// inside CH2_HEADER_MAX_X.
constexpr S32 VIEW_EAST_OF_MERIDIAN = 20038299;

// lo..hi with hi raised to lo; *pbClamped when v was outside.
S64 VIEW_slClamp(S64 v, S64 hi, bool* pbClamped)
{
    // When the drawing area is larger than the map, hi comes in negative. Raising it to 0 pins the
    // origin to the map's lower left corner.
    hi = hi > 0 ? hi : 0;
    if (v < 0) {
        *pbClamped = true;
        return 0;
    }
    if (v > hi) {
        *pbClamped = true;
        return hi;
    }
    return v;
}

POINT VIEW_sOffset(POINT p, S64 dx, S64 dy)
{
    return {(S32)(p.x + dx), (S32)(p.y + dy)};
}

} // namespace

// Reads the header and the zoom of psMap, so ch2_CalcMapZoom must have run for the same map. On a
// hard error the origin, range and pixel corners are already new, while the grid fields still
// belong to the previous view.
ERRORCODE ch2_CalcMapView(MAPCONTEXT2* psMap, const POINT* psCentre, SINT iMargin, BOOL* pbCentred)
{
    const MAPHEADER2* h = &psMap->sMapHeader;
    const MAPZOOM2* z = &psMap->sMapZoom;
    MAPVIEW2* v = &psMap->sMapView;
    // Copied before the view is written, so a psCentre that points into this same view (its
    // sPointMiddle, say) still has its old value for the check at the end.
    const POINT centre = *psCentre;
    if (h->iMaxScale == z->iScaling) {
        v->sPointScreenOrg = {0, 0};
        *pbCentred = FALSE;
    } else {
        bool clamped = false;
        // Half the drawing area is taken off the centre to get the origin. With a grid of 16384
        // and an area of 1024, a centre x of 300 gives -212, clamped to 0; 16300 gives 15788,
        // clamped to 15360.
        const S64 x = VIEW_slClamp((S64)centre.x - z->slGCSizeX / 2, (S64)h->slResolutionX - z->slGCSizeX, &clamped);
        const S64 y = VIEW_slClamp((S64)centre.y - z->slGCSizeY / 2, (S64)h->slResolutionY - z->slGCSizeY, &clamped);
        v->sPointScreenOrg = {(S32)x, (S32)y};
        *pbCentred = clamped ? FALSE : TRUE;
    }
    const POINT org = v->sPointScreenOrg;
    v->sPointMiddle = VIEW_sOffset(org, z->slGCSizeX / 2, z->slGCSizeY / 2);
    // The field at scale 0 grows with the grid pixels per screen pixel. ch2_CalcScale inverts this
    // formula, so the two must change together.
    v->fRange = ch2_dSingle(z->fEle * h->fMinField * CH2_RANGE_PER_FIELD);
    // The margin comes in screen pixels and the rectangle is in grid pixels: 10 pixels at fEle 8
    // inset it by 80.
    const S64 m = ch2_iToInt(iMargin * z->fEle);
    v->sPointLeftBottom = VIEW_sOffset(org, m, m);
    v->sPointRightTop = VIEW_sOffset(org, (S64)z->slGCSizeX - m, (S64)z->slGCSizeY - m);
    ERRORCODE e = ch2_PixelToMeter(psMap, &v->sPointLeftBottom, &v->sLeftBottomInMM);
    if (CH2_IsHardError(e))
        return e;
    e = ch2_PixelToMeter(psMap, &v->sPointRightTop, &v->sRightTopInMM);
    if (CH2_IsHardError(e))
        return e;

    v->fGridStep = ch2_RoundGridStep(v->fRange);
    const POINT lb = v->sLeftBottomInMM;
    const POINT rt = v->sRightTopInMM;
    POINT middle;
    // A view across the equator takes the equator itself as its middle; otherwise the mean of both
    // edges is used, summed in 64 bits.
    middle.y = (lb.y < 0) == (rt.y < 0) ? (S32)(((S64)lb.y + rt.y) / 2) : 0;
    if (lb.x < 0 && rt.x >= 0)
        middle.x = 0;
    else if (lb.x >= 0 && rt.x < 0)
        middle.x = VIEW_EAST_OF_MERIDIAN;
    else
        middle.x = (S32)(((S64)lb.x + rt.x) / 2);
    e = nv_MeterToDegr(&middle, &v->sGridMiddle);
    if (CH2_IsHardError(e))
        return e;
    (void)nv_DistCorrection(v->sGridMiddle.lat, &v->fGridKlat);
    // Must follow nv_DistCorrection, which gets the latitude in degrees: from here on sGridMiddle
    // holds minutes of arc, rounded down to a grid line. Latitude 54.33 with step 5 is 3259.8
    // minutes and becomes 3255.
    v->sGridMiddle.lat = std::floor(v->sGridMiddle.lat * 60 / v->fGridStep) * v->fGridStep;
    v->sGridMiddle.lon = std::floor(v->sGridMiddle.lon * 60 / v->fGridStep) * v->fGridStep;
    // Reported last, so the view is complete and usable even with CH2_OUTSIDE_MAP.
    if (centre.x > h->slResolutionX || centre.y > h->slResolutionY)
        return CH2_OUTSIDE_MAP;
    return CH2_OK;
}

ERRORCODE ch2_GetMapView(const MAPCONTEXT2* psMap, MAPVIEW2* psView)
{
    *psView = psMap->sMapView;
    return CH2_OK;
}

ERRORCODE ch2_SetMapView(MAPCONTEXT2* psMap, const MAPVIEW2* psView)
{
    psMap->sMapView = *psView;
    return CH2_OK;
}

ERRORCODE ch2_ClearMapView(MAPCONTEXT2* psMap)
{
    psMap->sMapView = MAPVIEW2{};
    return CH2_OK;
}

// Derives from sMapView and sMapZoom, so it belongs after ch2_CalcMapView and has to be repeated
// whenever either changes.
ERRORCODE ch2_CalcChartView(MAPCONTEXT2* psMap)
{
    CHARTVIEW2* c = &psMap->sChartView;
    const MAPZOOM2* z = &psMap->sMapZoom;
    const SINT ovz = psMap->sMapHeader.sEnvLim.iMaxOvz;
    // The base-two logarithm of the range, rounded to the nearest whole number, plus 3: a range of
    // 4 gives level 5, and 1.5 gives 4.
    c->iZoomLevel = (SINT)((S64)ch2_iToInt(std::floor(std::log2(psMap->sMapView.fRange) + 0.5)) + 3);
    // Shifting the coordinates right by ovz divides them by 2^ovz, so the scale exponent drops by
    // ovz. Scale 5 with overzoom 14 becomes -9.
    c->iScaling = (SINT)((S64)z->iScaling - ovz);
    c->ulViewOrigX = (UINT32)ch2_ShiftDown(psMap->sMapView.sPointScreenOrg.x, ovz);
    c->ulViewOrigY = (UINT32)ch2_ShiftDown(psMap->sMapView.sPointScreenOrg.y, ovz);
    c->ulViewSizeX = (UINT32)ch2_ShiftDown(z->slGCSizeX, ovz);
    c->ulViewSizeY = (UINT32)ch2_ShiftDown(z->slGCSizeY, ovz);
    return CH2_OK;
}

ERRORCODE ch2_ClearChartView(MAPCONTEXT2* psMap)
{
    psMap->sChartView = CHARTVIEW2{};
    return CH2_OK;
}

ERRORCODE ch2_IsPointInsideView(const MAPCONTEXT2* psMap, const POINT* p, SINT iMargin, BOOL* pbInside)
{
    // The rectangle already contains the margin given to ch2_CalcMapView; iMargin comes on top of
    // it, and a negative one widens the test.
    const MAPVIEW2* v = &psMap->sMapView;
    *pbInside = (S64)v->sPointLeftBottom.x + iMargin <= p->x && p->x <= (S64)v->sPointRightTop.x - iMargin &&
                        (S64)v->sPointLeftBottom.y + iMargin <= p->y && p->y <= (S64)v->sPointRightTop.y - iMargin
                    ? TRUE
                    : FALSE;
    return CH2_OK;
}

ERRORCODE ch2_IsSegmentOutsideView(const MAPCONTEXT2* psMap, const POINT* a, const POINT* b, SINT iMargin,
                                   BOOL* pbOutside)
{
    const MAPVIEW2* v = &psMap->sMapView;
    const S64 left = (S64)v->sPointLeftBottom.x + iMargin;
    const S64 right = (S64)v->sPointRightTop.x - iMargin;
    const S64 bottom = (S64)v->sPointLeftBottom.y + iMargin;
    const S64 top = (S64)v->sPointRightTop.y - iMargin;
    // A quick rejection test: a segment that passes a corner diagonally has its ends beyond
    // different edges and gives FALSE although it misses the rectangle.
    const bool outside = (a->x < left && b->x < left) || (a->x > right && b->x > right) ||
                         (a->y < bottom && b->y < bottom) || (a->y > top && b->y > top);
    *pbOutside = outside ? TRUE : FALSE;
    return CH2_OK;
}

ERRORCODE ch2_ViewIntersection(const MAPCONTEXT2* psMap, double fSlope, double fIntercept, POINT* p1, POINT* p2)
{
    const MAPVIEW2* v = &psMap->sMapView;
    const double left = v->sPointLeftBottom.x;
    const double right = v->sPointRightTop.x;
    const double bottom = v->sPointLeftBottom.y;
    const double top = v->sPointRightTop.y;
    POINT* out[2] = {p1, p2};
    int found = 0;
    auto take = [&](double x, double y) {
        // Candidates arrive in the order left, right, bottom, top, and the first two on the
        // rectangle are kept. For a rectangle 0..100 both ways and y = x - 50, left fails at y =
        // -50, right gives (100, 50) and bottom gives (50, 0).
        if (found < 2 && x >= left && x <= right && y >= bottom && y <= top)
            *out[found++] = {ch2_iToInt(x), ch2_iToInt(y)};
    };
    // Nearly vertical lines are met with the bottom and top edges alone.
    if (std::fabs(fSlope) < VIEW_STEEP_SLOPE) {
        take(left, fIntercept + fSlope * left);
        take(right, fIntercept + fSlope * right);
    }
    // A horizontal line cannot be solved for x, since that divides by the slope.
    if (fSlope != 0.0) {
        take((bottom - fIntercept) / fSlope, bottom);
        take((top - fIntercept) / fSlope, top);
    }
    return CH2_OK;
}
