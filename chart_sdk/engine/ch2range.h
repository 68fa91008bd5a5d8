// Ranges of a chart view (nautical miles from the centre to the top of 512
// screen pixels) and the steps they round to.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"

// Minutes of arc between the lines of a lat/lon grid, by the power of two
// of the range (index 0 for 1/8 and below, up to 2^16 and above).
extern const double dglGridStepTable[20];

// The grid step of a range, in minutes of arc.
double ch2_RoundGridStep(double fRange);
// The power of two at or above fRange.
ERRORCODE ch2_RoundRange(double fRange, double* pfOut);
// fValue to the nearest multiple of fStep; a step not above 0 gives 0 and
// CH2_ERR_ROUNDING_STEP.
ERRORCODE ch2_RoundToMileFrac(double fValue, double fStep, double* pfOut);
// The range that shows both a and b (Mercator metres) on a screen of
// iScreenSize pixels, at least fMinRange: a power of two, doubled until the
// screen holds the larger extent. Coincident points give fMinRange and
// CH2_ZERO_EXTENT.
ERRORCODE ch2_AutoRange(POINT a, POINT b, double fMinRange, SINT iScreenSize, double* pfRange);
