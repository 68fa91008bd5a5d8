// Graphics-context preparation for one line or fill, the polyline of a
// coordinate buffer, and the conversion of depths between the display unit
// and a chart's unit.
#pragma once

#include "chart_sdk/presentation/pl_types.h"

// Chart units of measure (a layer's or a value's).
constexpr SINT PL_CHART_METRES = 2;
constexpr SINT PL_CHART_FEET = 3;
constexpr SINT PL_CHART_FATHOMS = 4;

// Width 1 selects the pen, any other width the brush of that size; the
// pattern is on unless the index is 99 or type and index are both 0.
ERRORCODE plu_PrepareWLForDrawing(GR_CONTEXT* gc, UCHAR ucMode, UCHAR ucWidth, WL_COLOR colour, PTTRNTYPE type,
                                  PTTRNTABLENDX index);
ERRORCODE plr_PrepareWLForDrawingLines(const LINE_DATA* psLine, GR_CONTEXT* gc);
ERRORCODE plu_ResetWL(GR_CONTEXT* gc);
// A coordinate buffer: a count n of integers, then n / 2 {x, y} pairs.
// Draws consecutive points joined; the first hard error or PL_OK.
ERRORCODE plur_DrawLineBuffer(GR_CONTEXT* gc, const SINT* piBuffer);
// The same over points without the leading count.
ERRORCODE plur_DrawPoints(GR_CONTEXT* gc, const POINT* psPoints, SINT iCount);
// A value in the display unit (1 metres, 2 feet, 3 fathoms) into the chart
// unit (2, 3, 4): value x k / 1024, truncated. PL_BAD_UNIT_PAIR leaves the
// value unchanged.
ERRORCODE pl_ConvertDepthValue(SINT* piValue, SINT iChartUnit, SINT iDisplayUnit);
