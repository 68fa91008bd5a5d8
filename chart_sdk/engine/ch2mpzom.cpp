// The zoom of a map (see the header). Every derived value is rounded to
// single precision, as the chart's scales were computed: a double here
// would move the drawing area by a pixel against the stored data.
#include "chart_sdk/engine/ch2mpzom.h"

#include "chart_sdk/engine/ch2calc.h"

namespace {

// min(the envelope's scale + overzoom, the map's largest scale).
ERRORCODE ZOOM_eLimit(const MAPHEADER2* h, SINT iScale)
{
    // With the default envelope this is 6 + 14 = 20, so a map whose largest scale is 9 is limited
    // to 9 and scale 10 is refused.
    const S64 envelope = (S64)h->sEnvLim.iMaxScale + h->sEnvLim.iMaxOvz;
    const S64 limit = envelope < h->iMaxScale ? envelope : h->iMaxScale;
    if (iScale > limit)
        return CH2_SCALE_ABOVE_LIMIT;
    if (iScale < 0)
        return CH2_SCALE_BELOW_ZERO;
    return CH2_OK;
}

double ZOOM_dPowerOfTwo(SINT s)
{
    // An exponent of 2000 either way is already beyond the range of a double, so the clamp changes
    // no result.
    return ch2_dSingle(std::ldexp(1.0, s < -2000 ? -2000 : s > 2000 ? 2000 : s));
}

} // namespace

// Needs the map header in psMap first. The view and chart view are not touched and must be
// recalculated afterwards.
ERRORCODE ch2_CalcMapZoom(MAPCONTEXT2* psMap, SINT iScale, SINT iWidth, SINT iHeight)
{
    const MAPHEADER2* h = &psMap->sMapHeader;
    if (iWidth == 0)
        iWidth = CH2_WHOLE_MAP_PIXELS;
    if (iHeight == 0)
        iHeight = CH2_WHOLE_MAP_PIXELS;
    if (h->slResolutionX <= 0 || h->slResolutionY <= 0)
        return CH2_ERR_DIVISION;
    MAPZOOM2* z = &psMap->sMapZoom;
    if (iScale < h->iMaxScale) {
        // Scale 3 on an 800 x 600 screen gives fEle 8 and an area of 6400 x 4800 grid pixels.
        z->iScaling = iScale;
        z->fEle = ZOOM_dPowerOfTwo(iScale);
        z->slGCSizeX = ch2_iToInt(z->fEle * iWidth);
        z->slGCSizeY = ch2_iToInt(z->fEle * iHeight);
    } else {
        // A larger request is stored as iMaxScale, which ch2_CalcMapView compares against to show
        // the whole map. The final limit check still gets the requested iScale, so the caller
        // learns that it was too large.
        z->iScaling = h->iMaxScale;
        z->fEle = ZOOM_dPowerOfTwo(h->iMaxScale);
        z->slGCSizeX = ch2_iToInt(z->fEle * CH2_WHOLE_MAP_PIXELS);
        z->slGCSizeY = z->slGCSizeX;
    }
    // A box across the 180 degree meridian has its left edge above its right one; the plain
    // difference would be negative, so both edges go through nv_AllAround first.
    double width = (double)h->slRightInMercatorMeters - h->slLeftInMercatorMeters;
    if (h->slLeftInMercatorMeters > h->slRightInMercatorMeters)
        width = (double)nv_AllAround(h->slRightInMercatorMeters) - nv_AllAround(h->slLeftInMercatorMeters);
    z->fMmPixX = ch2_dSingle(width / h->slResolutionX);
    z->fMmPixY = ch2_dSingle(((double)h->slTopInMercatorMeters - h->slBottomInMercatorMeters) / h->slResolutionY);
    const SINT ovz = h->sEnvLim.iMaxOvz;
    // The default overzoom of 14 gives 256 x 16384 = 4194304; a negative overzoom counts as 0.
    z->slMsize = (SLONG)(U32)((U64)256 << (ovz < 0 ? 0 : ovz > 23 ? 23 : ovz));
    // The left edge in degrees, the degrees covered by one grid pixel, and the right edge in
    // degrees. The edges are taken as stored, so fCvd lies below fCve for a box across the 180
    // degree meridian.
    z->fCve = ch2_dSingle(h->slLeftInMercatorMeters * CH2_DEGREES_PER_METRE);
    z->fCvf = ch2_dSingle(z->fMmPixX * CH2_DEGREES_PER_METRE);
    z->fCvd = ch2_dSingle(h->slRightInMercatorMeters * CH2_DEGREES_PER_METRE);
    return ZOOM_eLimit(h, iScale);
}

ERRORCODE ch2_SetScreenSize(MAPCONTEXT2* psMap, SINT iWidth, SINT iHeight)
{
    MAPZOOM2* z = &psMap->sMapZoom;
    // Uses the fEle of the last ch2_CalcMapZoom: an 800 x 480 screen at fEle 4 gives 3200 x 2048.
    z->slGCSizeX = ch2_iToInt((iWidth > CH2_WHOLE_MAP_PIXELS ? iWidth : CH2_WHOLE_MAP_PIXELS) * z->fEle);
    z->slGCSizeY = ch2_iToInt((iHeight > CH2_WHOLE_MAP_PIXELS ? iHeight : CH2_WHOLE_MAP_PIXELS) * z->fEle);
    return CH2_OK;
}

ERRORCODE ch2_CalcScale(const MAPCONTEXT2* psMap, double fRange, SINT* piScale)
{
    // Nearest is meant in powers of two: if scale 0 has a range of 0.25, a range of 3 is a ratio
    // of 12, log2 3.58, and gives scale 4.
    const double s = std::floor(std::log2(fRange / (psMap->sMapHeader.fMinField * CH2_RANGE_PER_FIELD)) + 0.5);
    // A negative ratio and 0 / 0 both end up as NaN, which has no integer to convert to.
    if (std::isnan(s)) {
        *piScale = 0;
        return CH2_SCALE_BELOW_ZERO;
    }
    *piScale = ch2_iToInt(s);
    return ZOOM_eLimit(&psMap->sMapHeader, *piScale);
}

ERRORCODE ch2_GetMapZoom(const MAPCONTEXT2* psMap, MAPZOOM2* psZoom)
{
    *psZoom = psMap->sMapZoom;
    return CH2_OK;
}

ERRORCODE ch2_SetMapZoom(MAPCONTEXT2* psMap, const MAPZOOM2* psZoom)
{
    psMap->sMapZoom = *psZoom;
    return CH2_OK;
}

ERRORCODE ch2_ClearMapZoom(MAPCONTEXT2* psMap)
{
    psMap->sMapZoom = MAPZOOM2{};
    // Matches scale 0, one grid pixel per screen pixel, so ch2_SetScreenSize gives a usable area
    // on a cleared zoom.
    psMap->sMapZoom.fEle = 1.0;
    return CH2_OK;
}
