// Spot soundings: a depth turned into the display unit as a whole part and
// a tenths digit, and printed centred on its position, the tenths as a
// subscript and drying heights underlined.
#pragma once

#include "chart_sdk/presentation/pl_types.h"

// Unit indexes: 0 metres, 1 feet, 2 fathoms.
constexpr UCHAR SDG_NO_TENTHS = 0x01; // print the whole part alone
constexpr UCHAR SDG_DRYING = 0x02;    // the depth passed in was negative

ERRORCODE ConvertSpotSoundings(DOUBLE dDepth, SINT iChartUnit, SINT iDisplayUnit, SINT* piWhole, SINT* piTenths,
                               UCHAR* pucFlags);
// iTenths -1 prints no tenths. Stops quietly at a hard error of the
// graphics.
void PrintSpotSoundings(const PLTK_WINDOWINFO* psWindow, SINT x, SINT y, BOOL bUnderline, SINT iWhole, SINT iTenths);
// The sounding unit index of a layer's unit of measure and of a display unit.
SINT sdg_ChartUnitIndex(UCHAR ucUnitOfMeasure);
SINT sdg_DisplayUnitIndex(PL_DEPTHUNIT unit);
