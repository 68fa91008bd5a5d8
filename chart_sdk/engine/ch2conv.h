// Conversions between Mercator metres, the map's grid pixels and screen
// pixels of the drawing area, and from and to degrees.
//
// Grid pixel (0, 0) is the map's lower-left corner, (slResolutionX,
// slResolutionY) its upper-right. A map whose left edge lies east of its
// right edge spans the 180 degree meridian and is measured eastward from
// its left edge. Screen pixels are (grid - sPointScreenOrg) >> iScaling.
//
// A point outside the map still converts and reports CH2_OUTSIDE_MAP; a
// point beyond the projection's limits gives (0, 0) and CH2_ERR_Y_RANGE or
// CH2_ERR_X_RANGE; a map whose edges coincide gives CH2_ERR_DIVISION.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"

ERRORCODE ch2_MeterToPixel(const MAPCONTEXT2* psMap, const POINT* psMeters, POINT* psGrid);
ERRORCODE ch2_PixelToMeter(const MAPCONTEXT2* psMap, const POINT* psGrid, POINT* psMeters);
ERRORCODE ch2_RelativePixels(const MAPCONTEXT2* psMap, const POINT* psGrid, POINT* psScreen);
ERRORCODE ch2_AbsolutePixels(const MAPCONTEXT2* psMap, const POINT* psScreen, POINT* psGrid);
ERRORCODE ch2_DegrToPixel(const MAPCONTEXT2* psMap, const POSITION* psPosition, POINT* psGrid);
ERRORCODE ch2_PixelToDegr(const MAPCONTEXT2* psMap, const POINT* psGrid, POSITION* psPosition);
ERRORCODE ch2_GeographicToPixel(const MAPCONTEXT2* psMap, const SEXAGESIMAL* psPosition, POINT* psGrid);
ERRORCODE ch2_PixelToGeographic(const MAPCONTEXT2* psMap, SEXAGESIMAL* psPosition, const POINT* psGrid);

// numerator / divisor rounded half away from zero as the conversions do:
// half the divisor is added when bNonNegative, else subtracted, and the
// quotient truncated. The divisor must not be 0.
S64 ch2_RoundedDivision(S64 numerator, S64 divisor, bool bNonNegative);
// A value shifted right (arithmetic) by s, or left by -s when s < 0; shifts
// beyond 31 count as 31, so any scale from a card is defined.
S64 ch2_ShiftDown(S64 value, SINT s);
