// Distances on the chart's Mercator plane (see the header). The constants
// are the projection's own (sphere radius 6378388 m, latitude factor
// 1.0067642927, 111136.2 m per degree of latitude): fields must match what
// the chart's scales were made for, not a better geodesy.
#include "chart_sdk/engine/ch2calc.h"

#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"

namespace {

constexpr double CALC_INV_RADIUS = 1.5677942451917318e-07;
constexpr double CALC_METRES_PER_DEGREE_LAT = 111136.2;

bool CALC_bOutside(SINT y)
{
    return y < -NV_MAX_Y || y > NV_MAX_Y;
}

// Latitude in radians of a Mercator northing.
double CALC_dLatitude(SINT y)
{
    return std::atan(std::tan(2.0 * std::atan(std::exp(y * CALC_INV_RADIUS)) - NV_HALF_PI) * NV_LAT_FACTOR_INV);
}

} // namespace

ERRORCODE ch2_CalcField(SINT y1, SINT y2, SINT scaleA, SINT scaleB, double* pfField)
{
    if (CALC_bOutside(y1) && CALC_bOutside(y2)) {
        *pfField = 0.0;
        return CH2_ERR_Y_RANGE;
    }
    const double degrees = std::fabs(CALC_dLatitude(y2) * NV_RAD_TO_DEG - CALC_dLatitude(y1) * NV_RAD_TO_DEG);
    S64 shift = (S64)scaleB - scaleA;
    shift = shift < -2000 ? -2000 : shift > 2000 ? 2000 : shift; // beyond either, the double is 0 or infinite
    *pfField = ch2_dSingle(std::ldexp(degrees * CALC_METRES_PER_DEGREE_LAT, (int)shift));
    return CH2_OK;
}

ERRORCODE ch2_CalcRatio(double a, SINT b, double* pfRatio)
{
    if (b == 0) {
        *pfRatio = 0.0;
        return CH2_ERR_DIVISION;
    }
    *pfRatio = ch2_dSingle(a / std::fabs((double)b));
    return CH2_OK;
}

ERRORCODE ch2_LinearDistance(const MAPCONTEXT2* psMap, const POINT* a, const POINT* b, BOOL bInMetres,
                             double* pfNm)
{
    *pfNm = 0.0;
    POINT ma = *a;
    POINT mb = *b;
    if (!bInMetres) {
        (void)ch2_PixelToMeter(psMap, a, &ma);
        (void)ch2_PixelToMeter(psMap, b, &mb);
    }
    double bearing = 0.0;
    (void)nv_RouteAngle(&ma, &mb, &bearing);
    POSITION pa;
    POSITION pb;
    ERRORCODE e = nv_MeterToDegr(&ma, &pa);
    if (CH2_IsHardError(e))
        return e;
    e = nv_MeterToDegr(&mb, &pb);
    if (CH2_IsHardError(e))
        return e;
    e = nv_CalcDistance(&pa, &pb, bearing, pfNm);
    return CH2_IsHardError(e) ? e : CH2_OK;
}
