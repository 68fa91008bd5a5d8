// Distances on the chart's Mercator plane (see the header). The constants
// are the projection's own (sphere radius 6378388 m, latitude factor
// 1.0067642927, 111136.2 m per degree of latitude): fields must match what
// the chart's scales were made for, not a better geodesy.
#include "chart_sdk/engine/ch2calc.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double CALC_INV_RADIUS = 1.5677942451917318e-07;
constexpr double CALC_METRES_PER_DEGREE_LAT = 111136.2;

bool CALC_bOutside(SINT y)
{
    return y < -NV_MAX_Y || y > NV_MAX_Y;
}

// A double rounded to single precision; beyond the float range, infinite.
double CALC_dSingle(double v)
{
    if (std::fabs(v) > FLT_MAX)
        return v > 0 ? HUGE_VAL : -HUGE_VAL;
    return (double)(float)v;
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
    *pfField = CALC_dSingle(std::ldexp(degrees * CALC_METRES_PER_DEGREE_LAT, (int)shift));
    return CH2_OK;
}
