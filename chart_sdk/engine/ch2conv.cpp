// Coordinate conversions (see the header). Products are taken in 64 bits:
// a card's map box and grid each fill 32 bits, and their product must not
// overflow before the division.
#include "chart_sdk/engine/ch2conv.h"

#include "chart_sdk/engine/ch2calc.h"

namespace {

// Both edges count as inside: with slResolutionX 500, x 500 is in and 501 is out.
bool CONV_bInsideMap(const MAPHEADER2* h, const POINT* g)
{
    return g->x >= 0 && g->x <= h->slResolutionX && g->y >= 0 && g->y <= h->slResolutionY;
}

// Width of the map in metres, eastward across the 180 degree meridian when
// its left edge lies east of its right edge.
S64 CONV_slWidth(const MAPHEADER2* h)
{
    if (h->slRightInMercatorMeters < h->slLeftInMercatorMeters)
        return (S64)nv_AllAround(h->slRightInMercatorMeters) - nv_AllAround(h->slLeftInMercatorMeters);
    return (S64)h->slRightInMercatorMeters - h->slLeftInMercatorMeters;
}

} // namespace

S64 ch2_RoundedDivision(S64 numerator, S64 divisor, bool bNonNegative)
{
    // With divisor 4, 6 becomes (6 + 2) / 4 = 2 and -6 becomes (-6 - 2) / 4 = -2; without the half
    // they would be cut to 1 and -1.
    const S64 half = divisor / 2;
    return (bNonNegative ? numerator + half : numerator - half) / divisor;
}

// The right shift rounds down, not toward zero: -5 shifted by 1 gives -3. The left shift works on
// the unsigned value, so bits pushed out at the top are dropped without signed overflow.
S64 ch2_ShiftDown(S64 value, SINT s)
{
    if (s >= 0)
        return value >> (s > 31 ? 31 : s);
    // The limit is tested before s is negated, because the smallest int has no positive
    // counterpart.
    const SINT k = s < -31 ? 31 : -s;
    return (S64)((U64)value << k);
}

ERRORCODE ch2_MeterToPixel(const MAPCONTEXT2* psMap, const POINT* psMeters, POINT* psGrid)
{
    const MAPHEADER2* h = &psMap->sMapHeader;
    // Copied before anything is written, so psMeters and psGrid may point to the same POINT.
    const POINT m = *psMeters;
    if (m.y > NV_MAX_Y || m.y < -NV_MAX_Y) {
        *psGrid = {0, 0};
        return CH2_ERR_Y_RANGE;
    }
    if (m.x > NV_MAX_X || m.x < -NV_MAX_X) {
        *psGrid = {0, 0};
        return CH2_ERR_X_RANGE;
    }
    const S64 height = (S64)h->slTopInMercatorMeters - h->slBottomInMercatorMeters;
    S64 dx;
    S64 width;
    if (h->slRightInMercatorMeters >= h->slLeftInMercatorMeters) {
        dx = (S64)m.x - h->slLeftInMercatorMeters;
        width = (S64)h->slRightInMercatorMeters - h->slLeftInMercatorMeters;
    } else {
        // The point and the left edge both go through nv_AllAround, as in CONV_slWidth, so that dx
        // and width are measured on the same scale.
        dx = (S64)nv_AllAround(m.x) - nv_AllAround(h->slLeftInMercatorMeters);
        width = CONV_slWidth(h);
    }
    if (height == 0 || width == 0) {
        *psGrid = {0, 0};
        return CH2_ERR_DIVISION;
    }
    const S64 dy = (S64)m.y - h->slBottomInMercatorMeters;
    // A map 1000 m wide with slResolutionX 500 puts a point 333 m from the left edge at (333 * 500
    // + 500) / 1000 = 167.
    const POINT g = {(S32)ch2_RoundedDivision(dx * h->slResolutionX, width, dx >= 0),
                     (S32)ch2_RoundedDivision(dy * h->slResolutionY, height, dy >= 0)};
    *psGrid = g;
    return CONV_bInsideMap(h, &g) ? CH2_OK : CH2_OUTSIDE_MAP;
}

ERRORCODE ch2_PixelToMeter(const MAPCONTEXT2* psMap, const POINT* psGrid, POINT* psMeters)
{
    const MAPHEADER2* h = &psMap->sMapHeader;
    const POINT g = *psGrid;
    if (h->slResolutionX == 0 || h->slResolutionY == 0) {
        *psMeters = {0, 0};
        return CH2_ERR_DIVISION;
    }
    const S64 height = (S64)h->slTopInMercatorMeters - h->slBottomInMercatorMeters;
    S64 y = h->slBottomInMercatorMeters + ch2_RoundedDivision((S64)g.y * height, h->slResolutionY, g.y >= 0);
    S64 x = h->slLeftInMercatorMeters + ch2_RoundedDivision((S64)g.x * CONV_slWidth(h), h->slResolutionX, g.x >= 0);
    // On a map across the 180 degree meridian, x counted eastward from the left edge can pass
    // NV_MAX_X; one turn of the equator brings it back into range.
    if (x > NV_MAX_X)
        x -= NV_EQUATOR;
    else if (x < -NV_MAX_X)
        x += NV_EQUATOR;
    *psMeters = {(S32)x, (S32)y};
    return CONV_bInsideMap(h, &g) ? CH2_OK : CH2_OUTSIDE_MAP;
}

// The difference is taken in 64 bits before the shift. With origin 1000 and scaling 3, grid 1043
// gives 43 >> 3 = 5.
ERRORCODE ch2_RelativePixels(const MAPCONTEXT2* psMap, const POINT* psGrid, POINT* psScreen)
{
    const POINT o = psMap->sMapView.sPointScreenOrg;
    const SINT s = psMap->sMapZoom.iScaling;
    *psScreen = {(S32)ch2_ShiftDown((S64)psGrid->x - o.x, s), (S32)ch2_ShiftDown((S64)psGrid->y - o.y, s)};
    return CH2_OK;
}

// Undoes ch2_RelativePixels except for the bits its right shift dropped: with origin 1000 and
// scaling 3, screen 5 gives 40 + 1000 = 1040, also for a point that came from 1043.
ERRORCODE ch2_AbsolutePixels(const MAPCONTEXT2* psMap, const POINT* psScreen, POINT* psGrid)
{
    const POINT o = psMap->sMapView.sPointScreenOrg;
    const SINT s = psMap->sMapZoom.iScaling;
    // Shifted out entirely from 32 on: the screen point adds nothing.
    auto up = [s](S32 v) -> S64 {
        if (s >= 32)
            return 0;
        if (s >= 0)
            return (S64)(S32)((U32)v << s);
        return ch2_ShiftDown(v, -s);
    };
    *psGrid = {(S32)(up(psScreen->x) + o.x), (S32)(up(psScreen->y) + o.y)};
    return CH2_OK;
}

// On a hard error of the first step psGrid is not written. A softer result of that step is not
// passed on: the caller gets the result of the map conversion.
ERRORCODE ch2_DegrToPixel(const MAPCONTEXT2* psMap, const POSITION* psPosition, POINT* psGrid)
{
    POINT m;
    const ERRORCODE e = nv_DegrToMeter(psPosition, &m);
    if (CH2_IsHardError(e))
        return e;
    return ch2_MeterToPixel(psMap, &m, psGrid);
}

ERRORCODE ch2_GeographicToPixel(const MAPCONTEXT2* psMap, const SEXAGESIMAL* psPosition, POINT* psGrid)
{
    POINT m;
    const ERRORCODE e = nv_GeographicToMeters(&m, psPosition);
    if (CH2_IsHardError(e))
        return e;
    return ch2_MeterToPixel(psMap, &m, psGrid);
}

ERRORCODE ch2_PixelToDegr(const MAPCONTEXT2* psMap, const POINT* psGrid, POSITION* psPosition)
{
    POINT m;
    const ERRORCODE e = ch2_PixelToMeter(psMap, psGrid, &m);
    if (CH2_IsHardError(e))
        return e;
    return nv_MeterToDegr(&m, psPosition);
}

ERRORCODE ch2_PixelToGeographic(const MAPCONTEXT2* psMap, SEXAGESIMAL* psPosition, const POINT* psGrid)
{
    POINT m;
    const ERRORCODE e = ch2_PixelToMeter(psMap, psGrid, &m);
    if (CH2_IsHardError(e))
        return e;
    return nv_MetersToGeographic(&m, psPosition);
}
