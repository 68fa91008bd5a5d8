// Distances on the chart's Mercator plane, and the number helpers every
// engine module shares: single-precision rounding and checked conversions.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"

#include <cfloat>
#include <climits>
#include <cmath>

// A double rounded to single precision, as the chart's scales were made
// with; beyond the float range, infinite (a plain cast would be undefined).
inline double ch2_dSingle(double v)
{
    if (std::fabs(v) > FLT_MAX)
        return std::isnan(v) ? v : v > 0 ? HUGE_VAL : -HUGE_VAL;
    return (double)(float)v;
}

// A double truncated toward zero into an int, saturating at the int range;
// NaN gives 0. Card data can make any value, and a cast beyond the range is
// undefined.
inline SINT ch2_iToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return (SINT)v;
}

// The ground distance in metres between the northings y1 and y2 (Mercator
// metres), divided by 2^(scaleA - scaleB) and rounded to single precision:
// the field that 512 screen pixels cover. Both northings beyond the
// projection's limit give 0 and CH2_ERR_Y_RANGE.
ERRORCODE ch2_CalcField(SINT y1, SINT y2, SINT scaleA, SINT scaleB, double* pfField);
// a / |b| in single precision; b = 0 gives 0 and CH2_ERR_DIVISION.
ERRORCODE ch2_CalcRatio(double a, SINT b, double* pfRatio);
// Rhumb-line distance in nautical miles between a and b, grid pixels of the
// map unless bInMetres (then Mercator metres, and psMap is not used).
ERRORCODE ch2_LinearDistance(const MAPCONTEXT2* psMap, const POINT* a, const POINT* b, BOOL bInMetres,
                             double* pfNm);
